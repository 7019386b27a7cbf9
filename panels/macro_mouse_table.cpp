#include "panels/macro_mouse_table.h"

#include <array>

#include "panels/hook_messages.h"

namespace {

const std::array<MacroMouseRow, kMacroMouseRowCount> kRows = {{
    {kMsgLeftDown, 0x10, 0x01, 0x81, L"mouse_key_left"},      // 0
    {kMsgLeftUp, 0x10, 0x01, 0x01, L"mouse_key_left"},        // 1
    {kMsgRightDown, 0x10, 0x02, 0x81, L"mouse_key_right"},    // 2
    {kMsgRightUp, 0x10, 0x02, 0x01, L"mouse_key_right"},      // 3
    {kMsgMiddleDown, 0x10, 0x04, 0x81, L"mouse_key_middle"},  // 4
    {kMsgMiddleUp, 0x10, 0x04, 0x01, L"mouse_key_middle"},    // 5
    {kMsgXDown, 0x10, 0x10, 0x81, L"mouse_key_forward"},      // 6
    {kMsgXUp, 0x10, 0x10, 0x01, L"mouse_key_forward"},        // 7
    {kMsgXDown, 0x10, 0x08, 0x81, L"mouse_key_back"},         // 8
    {kMsgXUp, 0x10, 0x08, 0x01, L"mouse_key_back"},           // 9
    {0x0004, 0x15, 0x00, 0x84, L"mouse_move_to_left_text"},   // 10
    {0x0004, 0x15, 0x00, 0x04, L"mouse_move_to_right_text"},  // 11
    {0x0005, 0x15, 0x00, 0x85, L"mouse_move_to_up_text"},     // 12
    {0x0005, 0x15, 0x00, 0x05, L"mouse_move_to_down_text"},   // 13
    {kMsgWheel, 0x12, 0x00, 0x00, L"mouse_cursor_text"},      // 14
}};

constexpr int kForwardRow = 6;
constexpr int kBackRow = 8;

// The forward or back pair for an X button message, by X button number
// (2 forward, 1 back); -1 for another number.
int XButtonRow(unsigned message, int number) {
  const int pair = number == 2 ? kForwardRow : number == 1 ? kBackRow : -1;
  if (pair < 0) return -1;
  return message == kMsgXDown ? pair : pair + 1;
}

}  // namespace

const MacroMouseRow& MacroMouseRowAt(int row) {
  if (row < 0 || row >= kMacroMouseRowCount) row = kMacroMouseWheelRow;
  return kRows[static_cast<size_t>(row)];
}

int FindRecordedMouseRow(unsigned message, uint32_t mouseData) {
  for (int row = 0; row < 6; ++row)
    if (kRows[static_cast<size_t>(row)].message == message) return row;
  if (message == kMsgXDown || message == kMsgXUp)
    return XButtonRow(message, static_cast<int>(mouseData >> 16));
  return -1;
}

int FindInsertedMouseRow(unsigned message, int variant) {
  if (message == kMsgMouseMove)
    return variant >= 0 && variant < 4 ? kMacroMouseMoveRow + variant : -1;
  if (message == kMsgXDown || message == kMsgXUp)
    return variant == 0 || variant == 1 ? XButtonRow(message, variant == 0 ? 2 : 1) : -1;
  for (int row = 0; row < 6; ++row)
    if (kRows[static_cast<size_t>(row)].message == message) return row;
  return -1;
}

int FindMouseRowByButton(int button) {
  // Only the button rows: the movement rows carry no button.
  for (int row = 0; row < kMacroMouseMoveRow; ++row)
    if (kRows[static_cast<size_t>(row)].p1 == button) return row;
  return -1;
}

int FindMouseRowByEventByte(int eventByte) {
  for (int row = 0; row < kMacroMouseRowCount; ++row)
    if (kRows[static_cast<size_t>(row)].eventByte == eventByte) return row;
  return -1;
}
