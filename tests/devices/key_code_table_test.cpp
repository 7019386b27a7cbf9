/*
 * Tests the key code table's lookups. One test finds rows by scan code and extended flag, checking
 * each hit by its language id. The other reads fixed rows' virtual key and assignment code and
 * finds rows by code, so a row that is moved, mistyped or given the wrong flag fails by its index
 * or id.
 */
#include "devices/key_code_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One scan lookup: the scan code and E0 flag passed in, and the language id expected at the row
// found.
struct ScanCase {
  int scan;
  bool extended;
  const wchar_t* id;
};

// Keys that share a scan code and differ only by the E0 prefix must find
// different rows; a wrong flag in one row makes the capture pick the other key.
TEST(KeyCodeTable, ScanCodeAndExtendedFlagFindTheKey) {
  const ScanCase cases[] = {
      {0x1C, false, L"keyboard_key_Enter"},    {0x1C, true, L"keyboard_key_Num Enter"},
      {0x45, false, L"keyboard_key_Pause"},    {0x45, true, L"keyboard_key_Num Lock"},
      {0x37, true, L"keyboard_key_Print Scr"}, {0x37, false, L"keyboard_key_Num *"},
      {0x1D, false, L"keyboard_key_LCtrl"},    {0x1D, true, L"keyboard_key_RCtrl"},
      {0x36, true, L"keyboard_key_RShift"},    {0x35, true, L"keyboard_key_Num /"},
      {0x35, false, L"keyboard_key_/"},        {0x52, true, L"keyboard_key_Insert"},
      {0x52, false, L"keyboard_key_Num 0"},    {0x56, false, L"keyboard_key_K45"},
      {0x1E, false, L"keyboard_key_A"},        {0x3A, false, L"keyboard_key_Caplk"},
      {0x73, false, L"keyboard_key_K56"},      {0x72, false, L"keyboard_key_K151"},
  };
  for (const ScanCase& c : cases) {
    const int row = FindKeyRowByScan(c.scan, c.extended);
    // ASSERT rather than EXPECT so a -1 result ends the case before it reaches KeyCodeRowAt; the
    // scan code is streamed in hex to name the failing case.
    ASSERT_GE(row, 0) << std::hex << c.scan;
    EXPECT_EQ(std::wstring(KeyCodeRowAt(row).languageId), c.id) << std::hex << c.scan;
  }
  // 0x1E without the flag is A, but no row has it with the flag, so the flag must match too.
  EXPECT_EQ(FindKeyRowByScan(0x1E, true), -1);
  EXPECT_EQ(FindKeyRowByScan(-1, false), -1);  // rows without a scan code never match
}

TEST(KeyCodeTable, RowsCarryTheirCodes) {
  struct Case {
    int row;
    const wchar_t* id;
    uint16_t vk;
    AssignmentCode code;
  };
  const Case cases[] = {
      {0, L"keyboard_key_LCtrl", 0xA2, {0x20, 0x01, 0}},
      {7, L"keyboard_key_RWin", 0x5C, {0x20, 0x80, 0}},
      {8, L"keyboard_key_A", 0x41, {0x20, 0, 0x04}},
      {91, L"keyboard_key_Num Enter", 0x0101, {0x20, 0, 0x58}},
      {103, L"keyboard_key_App", 0x5D, {0x20, 0, 0x65}},
      {104, L"keyboard_key_K45", 0xE2, {0x20, 0, 0x64}},
      {113, L"keyboard_key_K42", 0xBF, {0x20, 0, 0x32}},
      {114, L"keyboard_key_Launch App2", 0xB7, {0x30, 0x92, 0x01}},
      {130, L"wed_stop", 0xA9, {0x30, 0x26, 0x02}},
      {131, L"keyboard_key_Launch Media Select", 0xB5, {0x30, 0x83, 0x01}},
      {132, L"keyboard_key_Power", 0x0103, {0x40, 0x01, 0}},
      {139, L"keyboard_key_M5", 0, {0xD0, 0xA2, 5}},
      {141, L"keyboard_key_GM", 0, {0xA0, 0x1B, 0}},
  };
  for (const Case& c : cases) {
    const KeyCodeRow& r = KeyCodeRowAt(c.row);
    EXPECT_EQ(std::wstring(r.languageId), c.id) << c.row;
    EXPECT_EQ(r.virtualKey, c.vk) << c.row;
    EXPECT_EQ(r.code, c.code) << c.row;
  }
  // Row 113 has virtual key 0xBF and no scan code, so FindKeyRowByScan can never return it.
  EXPECT_EQ(KeyCodeRowAt(113).scanCode, -1);
  EXPECT_EQ(FindKeyRowByCode(0x20, 0, 0x04), 8);
  EXPECT_EQ(FindKeyRowByCode(0x20, 0x10, 0), 4);
  // The same code as row 8, but with a fourth argument of 9 it finds nothing.
  EXPECT_EQ(FindKeyRowByCode(0x20, 0, 0x04, 9), -1);
}

}  // namespace
