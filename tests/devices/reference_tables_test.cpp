// The keyboard's layout table, the keys of function-switch mode 2, the key
// table and the mouse's button layout, each compared row by row with the
// reference tables of the devices' documented layout (tests/support), which
// were typed in by hand and not taken from the program's tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/key_code_table.h"
#include "devices/keyboard/keyboard_tables.h"
#include "devices/mouse/mouse_tables.h"
#include "tests/support/reference_key_tables.h"

namespace {

std::string Hex(uint8_t type, uint8_t p1, uint8_t p2) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x.%02x.%02x", type, p1, p2);
  return text;
}
std::string Hex(const KeyCode& c) { return Hex(c[0], c[1], c[2]); }
std::string Hex(const reference::ListedCode& c) { return Hex(c.type, c.p1, c.p2); }

TEST(ReferenceTables, EveryKeyNumberCarriesItsDocumentedDefaultCode) {
  const auto listed = reference::ParseCodeList(reference::kKeyboardLayout);
  ASSERT_EQ(listed.size(), static_cast<size_t>(reference::kKeyboardLayoutListed));
  ASSERT_EQ(kKeyboardKeyNumbers, reference::kKeyboardKeyNumbers);
  for (int key = 0; key < reference::kKeyboardKeyNumbers; ++key) {
    // Keys past the listed ones hold 20.00.00.
    reference::ListedCode expected{key, 0x20, 0x00, 0x00};
    if (key < reference::kKeyboardLayoutListed) {
      expected = listed[static_cast<size_t>(key)];
      ASSERT_EQ(expected.number, key) << "reference entry " << key << " does not read";
    }
    EXPECT_EQ(Hex(kKeyLayoutTable[static_cast<size_t>(key)]), Hex(expected)) << "key " << key;
  }
}

TEST(ReferenceTables, FunctionSwitchModeTwoDisablesTheDocumentedKeys) {
  const auto listed = reference::ParseCodeList(reference::kFnModeDisabled);
  ASSERT_EQ(listed.size(), static_cast<size_t>(reference::kFnModeDisabledCount));
  // Which keys are disabled matters, not the order they are listed in.
  std::vector<std::string> expected, actual;
  for (const auto& c : listed) {
    ASSERT_EQ(c.number, -1) << "reference entry does not read";
    expected.push_back(Hex(c));
  }
  for (const KeyCode& c : kFnModeDisabledCodes) actual.push_back(Hex(c));
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(actual, expected);
  // Each of them is found on the keyboard through the layout table.
  for (const KeyCode& c : kFnModeDisabledCodes)
    EXPECT_NE(std::find(kKeyLayoutTable.begin(), kKeyLayoutTable.begin() + kKeyboardWrittenKeys, c),
              kKeyLayoutTable.begin() + kKeyboardWrittenKeys)
        << Hex(c);
}

TEST(ReferenceTables, EveryKeyTableRowMatchesTheDocumentedRow) {
  ASSERT_EQ(kKeyCodeRowCount, reference::kKeyRowCount);
  ASSERT_EQ(kCapturableKeyRows, reference::kCapturableKeyRows);
  for (int row = 0; row < reference::kKeyRowCount; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const reference::KeyRow& expected = reference::kKeyRows[row];
    const KeyCodeRow& actual = KeyCodeRowAt(row);
    EXPECT_EQ(std::wstring(actual.languageId), expected.id);
    EXPECT_EQ(actual.virtualKey, expected.virtualKey);
    EXPECT_EQ(Hex(actual.code.type, actual.code.p1, actual.code.p2),
              Hex(expected.type, expected.p1, expected.p2));
    if (expected.scan < 0) {
      EXPECT_LT(actual.scanCode, 0);
      continue;
    }
    EXPECT_EQ(actual.scanCode, expected.scan);
    EXPECT_EQ(actual.extended, expected.extended);
    // A captured stroke with this scan code and prefix finds this row.
    EXPECT_EQ(FindKeyRowByScan(expected.scan, expected.extended), row);
  }
}

TEST(ReferenceTables, EveryMouseButtonCarriesItsDocumentedDefaultCode) {
  const auto listed = reference::ParseCodeList(reference::kMouseButtonLayout);
  ASSERT_EQ(listed.size(), static_cast<size_t>(kMouseButtonCount));
  for (int button = 0; button < kMouseButtonCount; ++button) {
    const reference::ListedCode& expected = listed[static_cast<size_t>(button)];
    ASSERT_EQ(expected.number, button) << "reference entry " << button << " does not read";
    EXPECT_EQ(Hex(kMouseButtonLayout[static_cast<size_t>(button)]), Hex(expected))
        << "button " << button;
  }
}

}  // namespace
