#pragma once
// The mouse events of the macro editor: 15 rows, each with the mouse window
// message it is recognised by, the assignment code type and p1 it stands for,
// the macro event byte ("Type", with bit 7 set for a press) and the language
// id of its name. Rows 0 to 9 are the five buttons (press and release), rows
// 10 to 13 the movements left, right, up and down (chosen by direction, not by
// message), row 14 the wheel, which never becomes a step. Plain data.

#include <cstdint>

struct MacroMouseRow {
  unsigned message;
  uint8_t codeType;
  uint8_t p1;
  uint8_t eventByte;
  const wchar_t* languageId;
};

inline constexpr int kMacroMouseRowCount = 15;
// The first movement row (left); right, up and down follow.
inline constexpr int kMacroMouseMoveRow = 10;
inline constexpr int kMacroMouseWheelRow = 14;

const MacroMouseRow& MacroMouseRowAt(int row);

// The row of a recorded button event: the first of rows 0 to 5 with this
// message, or for the X button messages the forward rows (X button 2) or the
// back rows (X button 1) by the number in the high 16 bits of mouseData.
// -1 for any other message or number.
int FindRecordedMouseRow(unsigned message, uint32_t mouseData);

// The row of an inserted step: movement (0x0200) takes row 10 + variant
// (0 left, 1 right, 2 up, 3 down); the X button messages take the forward
// rows for variant 0 and the back rows for variant 1; other button messages
// the first row with that message. -1 for anything else (the wheel included).
int FindInsertedMouseRow(unsigned message, int variant);

// The first button row (0 to 9) whose p1 is button (a stored step of
// "Type" 1), -1 when none.
int FindMouseRowByButton(int button);

// The row whose event byte is eventByte (a stored movement step), -1 when none.
int FindMouseRowByEventByte(int eventByte);
