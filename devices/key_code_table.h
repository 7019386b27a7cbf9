#pragma once
// The key table shared by the key assignment panel, the macro editor and the
// device pages: 142 rows, each with the language id of the key's name, its
// virtual-key code, the assignment code it stands for and, for rows 0 to 112,
// the set-1 scan code and extended (E0) flag by which a captured keystroke is
// recognised. Rows 0 to 7 are the modifiers (left Ctrl, Shift, Alt, Win, then
// the right ones), rows 8 to 112 the other keys of a keyboard, row 113 a key
// that cannot be captured, rows 114 to 131 media keys, 132 to 134 system
// keys, 135 to 139 the M keys and 140, 141 the FN and GM keys.

#include <cstdint>

#include "profiles/profile_records.h"

struct KeyCodeRow {
  const wchar_t* languageId;
  uint16_t virtualKey;
  AssignmentCode code;
  int16_t scanCode;  // -1: the row cannot be captured
  bool extended;
};

inline constexpr int kKeyCodeRowCount = 142;
// Rows 0 to 112 carry a scan code.
inline constexpr int kCapturableKeyRows = 113;
// Rows 0 to 7 are the modifiers.
inline constexpr int kModifierKeyRows = 8;

const KeyCodeRow& KeyCodeRowAt(int row);

// The first of rows 0 to 112 with this scan code and extended flag, -1 when none.
int FindKeyRowByScan(int scanCode, bool extended);
// The first row from `from` on with this code type, p1 and p2, -1 when none.
int FindKeyRowByCode(uint8_t type, uint8_t p1, uint8_t p2, int from = 0);
