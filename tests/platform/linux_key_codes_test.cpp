// The Linux key code table: the keys whose codes are easy to mix up, and that
// every key the key table can capture is reached from a Linux key code.

#include "platform/linux_key_codes.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <set>
#include <string>

#include "devices/key_code_table.h"

namespace {

// Each row gives a Linux code, the scan code and extended flag its row must hold, and the
// key-table row that pair must reach.
struct TellingKey {
  int linuxCode;
  int scanCode;
  bool extended;
  const wchar_t* keyTableId;  // the key-table row it must find
};

// Most rows are pairs that share a scan code and differ only in the flag. Enter and Num Enter
// share 0x1C. Pause is unflagged and Num Lock flagged on 0x45. Print Scr is flagged and Num *
// unflagged on 0x37.
const TellingKey kTellingKeys[] = {
    {KEY_ENTER, 0x1C, false, L"keyboard_key_Enter"},
    {KEY_KPENTER, 0x1C, true, L"keyboard_key_Num Enter"},
    {KEY_PAUSE, 0x45, false, L"keyboard_key_Pause"},
    {KEY_NUMLOCK, 0x45, true, L"keyboard_key_Num Lock"},
    {KEY_SYSRQ, 0x37, true, L"keyboard_key_Print Scr"},
    {KEY_KPASTERISK, 0x37, false, L"keyboard_key_Num *"},
    {KEY_SLASH, 0x35, false, L"keyboard_key_/"},
    {KEY_KPSLASH, 0x35, true, L"keyboard_key_Num /"},
    {KEY_LEFTCTRL, 0x1D, false, L"keyboard_key_LCtrl"},
    {KEY_RIGHTCTRL, 0x1D, true, L"keyboard_key_RCtrl"},
    {KEY_RIGHTALT, 0x38, true, L"keyboard_key_RAlt"},
    {KEY_RIGHTSHIFT, 0x36, true, L"keyboard_key_RShift"},
    {KEY_LEFTMETA, 0x5B, true, L"keyboard_key_LWin"},
    {KEY_RIGHTMETA, 0x5C, true, L"keyboard_key_RWin"},
    {KEY_COMPOSE, 0x5D, true, L"keyboard_key_App"},
    {KEY_HOME, 0x47, true, L"keyboard_key_Home"},
    {KEY_KP7, 0x47, false, L"keyboard_key_Num 7"},
    {KEY_DELETE, 0x53, true, L"keyboard_key_Delete"},
    {KEY_KPDOT, 0x53, false, L"keyboard_key_Decimal"},
    {KEY_102ND, 0x56, false, L"keyboard_key_K45"},
    {KEY_RO, 0x73, false, L"keyboard_key_K56"},
    {KEY_YEN, 0x7D, false, L"keyboard_key_K14"},
    {KEY_KPCOMMA, 0x7E, false, L"keyboard_key_K107"},
    {KEY_MUHENKAN, 0x7B, false, L"keyboard_key_K131"},
    {KEY_HENKAN, 0x79, false, L"keyboard_key_K132"},
    {KEY_KATAKANAHIRAGANA, 0x70, false, L"keyboard_key_K133"},
    {KEY_HANJA, 0x71, false, L"keyboard_key_K150"},
    {KEY_HANGEUL, 0x72, false, L"keyboard_key_K151"},
    {KEY_F11, 0x57, false, L"keyboard_key_F11"},
};

// Each key is followed across both tables, from Linux code to scan pair to key-table row, and
// checked by that row's language id.
TEST(LinuxKeyCodes, KeysThatShareAScanCodeAreToldApartByTheExtendedFlag) {
  for (const TellingKey& k : kTellingKeys) {
    SCOPED_TRACE(k.linuxCode);
    const LinuxKeyRow* row = FindLinuxKey(k.linuxCode);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->scanCode, k.scanCode);
    EXPECT_EQ(row->extended, k.extended);
    // A negative result means no row holds this pair.
    const int keyRow = FindKeyRowByScan(row->scanCode, row->extended);
    ASSERT_GE(keyRow, 0);
    EXPECT_EQ(std::wstring(KeyCodeRowAt(keyRow).languageId), k.keyTableId);
  }
}

// Every row some Linux key reaches is gathered first. A -1 from a failed lookup may be inserted
// but never equals a row index.
TEST(LinuxKeyCodes, EveryCapturableKeyOfTheKeyTableHasALinuxKey) {
  int count = 0;
  const LinuxKeyRow* rows = LinuxKeyRows(&count);
  std::set<int> reached;
  for (int i = 0; i < count; ++i)
    reached.insert(FindKeyRowByScan(rows[i].scanCode, rows[i].extended));
  // Only rows below kCapturableKeyRows are required to be reached.
  for (int keyRow = 0; keyRow < kCapturableKeyRows; ++keyRow) {
    const KeyCodeRow& k = KeyCodeRowAt(keyRow);
    // Rows that repeat an earlier row's scan code can never be found by it.
    if (FindKeyRowByScan(k.scanCode, k.extended) != keyRow) continue;
    EXPECT_TRUE(reached.count(keyRow)) << "no Linux key gives row " << keyRow;
  }
}

// Reserved, F24 and a mouse button have no row. Of the codes tried, only Caps, Num and Scroll Lock
// are lock keys.
TEST(LinuxKeyCodes, UnknownCodesAndTheLockKeys) {
  EXPECT_EQ(FindLinuxKey(KEY_RESERVED), nullptr);
  EXPECT_EQ(FindLinuxKey(KEY_F24), nullptr);
  EXPECT_EQ(FindLinuxKey(BTN_LEFT), nullptr);
  for (int code : {KEY_CAPSLOCK, KEY_NUMLOCK, KEY_SCROLLLOCK}) EXPECT_TRUE(IsLinuxLockKey(code));
  for (int code : {KEY_A, KEY_PAUSE, KEY_LEFTSHIFT}) EXPECT_FALSE(IsLinuxLockKey(code));
}

}  // namespace
