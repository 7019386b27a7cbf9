/*
 * Holds reference data as plain text lists and constant arrays, plus the one parser that turns the
 * text lists into comparable entries. ParseCodeList reads kKeyboardLayout, kFnModeDisabled and
 * kMouseButtonLayout into ListedCode entries; the counts beside those strings let a test check
 * that the parse produced every entry before comparing rows. kKeyRows and the ListRow arrays are
 * already typed arrays and need no parsing. A test pairs each entry or row by position or key
 * number with the program's own table and reports the first difference by row.
 */
#pragma once
// The keyboard's and the mouse's tables as the devices' documented layout
// gives them, typed in from that documentation by hand and never derived from
// the program's own tables: the tests compare the program's tables with these
// row by row, so a wrong code in either shows up as a named row.
//
// Codes are written as the documentation writes them: type.byte1.byte2 in
// hexadecimal.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace reference {

// One parsed entry of a text list: a key or button number, or a marker for a list without numbers
// or an entry that did not read, and the three bytes of its code.
struct ListedCode {
  int number;  // -1 when the list gives codes only
  // The three hexadecimal fields of "tt.aa.bb" in order; each is cut to its low 8 bits when
  // stored, so a field above ff reads as its low byte rather than failing.
  uint8_t type, p1, p2;
};

// The entries of a comma-separated list of "N tt.aa.bb" or "tt.aa.bb"; an
// entry that does not read has number -2.
inline std::vector<ListedCode> ParseCodeList(const char* text) {
  // Entries keep the order of the text, so entry i of a numbered list normally holds number i, and
  // a caller can compare by index or by number.
  std::vector<ListedCode> entries;
  std::string list(text);
  size_t start = 0;
  // Splits on commas by hand; newlines inside the raw string literals are left in the pieces and
  // skipped later by sscanf's leading whitespace.
  while (start < list.size()) {
    size_t end = list.find(',', start);
    // The last entry has no comma after it, so it runs to the end of the text, and start then
    // passes the size and ends the loop.
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(start, end - start);
    start = end + 1;
    // Skips pieces made only of spaces and newlines, such as one after a trailing comma, so they
    // neither become entries nor count as unreadable; a piece holding a tab is not skipped and
    // reads as -2.
    if (entry.find_first_not_of(" \n") == std::string::npos) continue;
    int number = -1;
    unsigned type = 0, p1 = 0, p2 = 0;
    // Tries the numbered form first; "5 20.00.3e" gives 4 fields: number 5, type 0x20, p1 0x00, p2
    // 0x3e. An unnumbered "20.00.29" stops after %d reads 20, because '.' is not hexadecimal, and
    // returns 1; "a0.1b.00" returns 0 at once.
    if (std::sscanf(entry.c_str(), " %d %x.%x.%x", &number, &type, &p1, &p2) != 4) {
      // The failed first try may already have stored a number, such as 20 from "20.00.29", so it
      // is reset before the unnumbered form is tried.
      number = -1;
      // Only an entry that reads in neither form is marked -2; type, p1 and p2 may then hold
      // partly read values and should not be compared.
      if (std::sscanf(entry.c_str(), " %x.%x.%x", &type, &p1, &p2) != 3) number = -2;
    }
    // Every non-blank piece adds exactly one entry, readable or not, so a count check against the
    // listed total also catches pieces that were merged or split.
    entries.push_back(
        {number, static_cast<uint8_t>(type), static_cast<uint8_t>(p1), static_cast<uint8_t>(p2)});
  }
  return entries;
}

// Key number → default code, key numbers 0 to 125; keys 126 to 169 all hold
// 20.00.00.
inline constexpr const char kKeyboardLayout[] = R"(
0 20.00.29, 1 20.00.3a, 2 20.00.3b, 3 20.00.3c, 4 20.00.3d, 5 20.00.3e,
6 20.00.3f, 7 20.00.40, 8 20.00.41, 9 20.00.42, 10 20.00.43, 11 20.00.44,
12 20.00.45, 13 20.00.46, 14 20.00.47, 15 20.00.48, 16 a0.1b.00, 17 a0.24.00,
18 20.00.00, 19 20.00.00, 20 20.00.00, 21 20.00.35, 22 20.00.1e, 23 20.00.1f,
24 20.00.20, 25 20.00.21, 26 20.00.22, 27 20.00.23, 28 20.00.24, 29 20.00.25,
30 20.00.26, 31 20.00.27, 32 20.00.2d, 33 20.00.2e, 34 20.00.2a, 35 20.00.49,
36 20.00.4a, 37 20.00.4b, 38 20.00.53, 39 20.00.54, 40 20.00.55, 41 20.00.56,
42 20.00.2b, 43 20.00.14, 44 20.00.1a, 45 20.00.08, 46 20.00.15, 47 20.00.17,
48 20.00.1c, 49 20.00.18, 50 20.00.0c, 51 20.00.12, 52 20.00.13, 53 20.00.2f,
54 20.00.30, 55 20.00.31, 56 20.00.4c, 57 20.00.4d, 58 20.00.4e, 59 20.00.5f,
60 20.00.60, 61 20.00.61, 62 20.00.32, 63 20.00.39, 64 20.00.04, 65 20.00.16,
66 20.00.07, 67 20.00.09, 68 20.00.0a, 69 20.00.0b, 70 20.00.0d, 71 20.00.0e,
72 20.00.0f, 73 20.00.33, 74 20.00.34, 75 20.00.28, 76 20.00.5c, 77 20.00.5d,
78 20.00.5e, 79 20.00.8a, 80 20.00.8b, 81 20.00.90, 82 20.00.91, 83 20.00.88,
84 20.02.00, 85 20.00.1d, 86 20.00.1b, 87 20.00.06, 88 20.00.19, 89 20.00.05,
90 20.00.11, 91 20.00.10, 92 20.00.36, 93 20.00.37, 94 20.00.38, 95 20.20.00,
96 20.00.52, 97 20.00.59, 98 20.00.5a, 99 20.00.5b, 100 20.00.87, 101 20.00.89,
102 20.00.64, 103 20.00.85, 104 20.00.00, 105 20.01.00, 106 20.08.00, 107 20.04.00,
108 20.00.2c, 109 20.40.00, 110 a0.01.00, 111 20.00.65, 112 20.10.00, 113 20.00.50,
114 20.00.51, 115 20.00.4f, 116 20.00.62, 117 20.00.63, 118 20.00.58, 119 20.00.57,
120 d0.a2.01, 121 d0.a2.02, 122 d0.a2.03, 123 d0.a2.04, 124 d0.a2.05, 125 20.80.00
)";
// The number of entries kKeyboardLayout must parse to, key numbers 0 to 125.
inline constexpr int kKeyboardLayoutListed = 126;
// Key numbers run 0 to 169, so the 170 - 126 = 44 keys beyond the listed ones are the ones the
// comment above gives as 20.00.00.
inline constexpr int kKeyboardKeyNumbers = 170;

// The keys whose buttons are disabled while the Fn layer is shown in
// function-switch mode 2: Esc, F1 to F12, `, 1 to 4, Delete, \, Left, Down,
// Right, Up, -, =, Space and left Windows.
inline constexpr const char kFnModeDisabled[] = R"(
20.00.29,
20.00.3a, 20.00.3b, 20.00.3c, 20.00.3d, 20.00.3e, 20.00.3f,
20.00.40, 20.00.41, 20.00.42, 20.00.43, 20.00.44, 20.00.45,
20.00.35, 20.00.1e, 20.00.1f, 20.00.20, 20.00.21, 20.00.4c, 20.00.31,
20.00.50, 20.00.51, 20.00.4f, 20.00.52, 20.00.2d, 20.00.2e, 20.00.2c, 20.08.00
)";
// The number of codes in kFnModeDisabled: 1 + 6 + 6 + 7 + 8 per text line, 28 in all, which a test
// can check against the parsed count.
inline constexpr int kFnModeDisabledCount = 28;

// The mouse's button number → default code, buttons 0 to 10.
inline constexpr const char kMouseButtonLayout[] = R"(
0 10.01.00, 1 10.02.00, 2 10.04.00, 3 10.10.00, 4 10.08.00, 5 13.01.00,
6 13.02.00, 7 13.03.00, 8 a0.1b.00, 9 16.90.01, 10 14.78.02
)";

// The language id naming each of the mouse's buttons 0 to 10 (key labels and
// tool tips).
inline constexpr const wchar_t* kMouseButtonNames[11] = {
    L"mouse_key_left",  L"mouse_key_right",   L"mouse_key_middle",   L"mouse_key_forward",
    L"mouse_key_back",  L"mouse_key_DPI_add", L"mouse_key_DPI_sub",  L"mouse_key_DPI_loop",
    L"keyboard_key_GM", L"mouse_key_M8_key",  L"mouse_key_fire_key",
};

// One row of the key table: language id, virtual key, code, and for rows 0
// to 112 the set-1 scan code and whether it comes with the E0 prefix
// (scan -1: the row cannot be captured).
struct KeyRow {
  // Language id of the key's label, used to match the row to the program's row.
  const wchar_t* id;
  // Virtual key of the row; 0 for the M1 to M5, FN and GM rows, which have none.
  uint16_t virtualKey;
  uint8_t type, p1, p2;
  // Set-1 scan code of the key, or -1 for rows that cannot be captured; only rows below
  // kCapturableKeyRows carry one.
  int scan;
  // True when the scan code comes with the E0 prefix; always false where scan is -1.
  bool extended;
};
// The row count the array is sized with, rows 0 to 141 as the index comments inside it mark.
inline constexpr int kKeyRowCount = 142;
// Rows 0 to 112 carry a scan code; row 113 onward have -1, so a capture test walks only the first
// 113 rows.
inline constexpr int kCapturableKeyRows = 113;

// clang-format off
inline constexpr KeyRow kKeyRows[kKeyRowCount] = {
    // Modifiers: left Ctrl, Shift, Alt, Win, then the right ones.
    {L"keyboard_key_LCtrl",  0xA2, 0x20, 0x01, 0x00, 0x1D, false},  // 0
    {L"keyboard_key_LShift", 0xA0, 0x20, 0x02, 0x00, 0x2A, false},
    {L"keyboard_key_LAlt",   0xA4, 0x20, 0x04, 0x00, 0x38, false},
    {L"keyboard_key_LWin",   0x5B, 0x20, 0x08, 0x00, 0x5B, true},
    {L"keyboard_key_RCtrl",  0xA3, 0x20, 0x10, 0x00, 0x1D, true},
    {L"keyboard_key_RShift", 0xA1, 0x20, 0x20, 0x00, 0x36, true},
    {L"keyboard_key_RAlt",   0xA5, 0x20, 0x40, 0x00, 0x38, true},
    {L"keyboard_key_RWin",   0x5C, 0x20, 0x80, 0x00, 0x5C, true},
    // Letters.
    {L"keyboard_key_A", 0x41, 0x20, 0x00, 0x04, 0x1E, false},  // 8
    {L"keyboard_key_B", 0x42, 0x20, 0x00, 0x05, 0x30, false},
    {L"keyboard_key_C", 0x43, 0x20, 0x00, 0x06, 0x2E, false},
    {L"keyboard_key_D", 0x44, 0x20, 0x00, 0x07, 0x20, false},
    {L"keyboard_key_E", 0x45, 0x20, 0x00, 0x08, 0x12, false},
    {L"keyboard_key_F", 0x46, 0x20, 0x00, 0x09, 0x21, false},
    {L"keyboard_key_G", 0x47, 0x20, 0x00, 0x0A, 0x22, false},
    {L"keyboard_key_H", 0x48, 0x20, 0x00, 0x0B, 0x23, false},
    {L"keyboard_key_I", 0x49, 0x20, 0x00, 0x0C, 0x17, false},
    {L"keyboard_key_J", 0x4A, 0x20, 0x00, 0x0D, 0x24, false},
    {L"keyboard_key_K", 0x4B, 0x20, 0x00, 0x0E, 0x25, false},
    {L"keyboard_key_L", 0x4C, 0x20, 0x00, 0x0F, 0x26, false},
    {L"keyboard_key_M", 0x4D, 0x20, 0x00, 0x10, 0x32, false},
    {L"keyboard_key_N", 0x4E, 0x20, 0x00, 0x11, 0x31, false},
    {L"keyboard_key_O", 0x4F, 0x20, 0x00, 0x12, 0x18, false},
    {L"keyboard_key_P", 0x50, 0x20, 0x00, 0x13, 0x19, false},
    {L"keyboard_key_Q", 0x51, 0x20, 0x00, 0x14, 0x10, false},
    {L"keyboard_key_R", 0x52, 0x20, 0x00, 0x15, 0x13, false},
    {L"keyboard_key_S", 0x53, 0x20, 0x00, 0x16, 0x1F, false},
    {L"keyboard_key_T", 0x54, 0x20, 0x00, 0x17, 0x14, false},
    {L"keyboard_key_U", 0x55, 0x20, 0x00, 0x18, 0x16, false},
    {L"keyboard_key_V", 0x56, 0x20, 0x00, 0x19, 0x2F, false},
    {L"keyboard_key_W", 0x57, 0x20, 0x00, 0x1A, 0x11, false},
    {L"keyboard_key_X", 0x58, 0x20, 0x00, 0x1B, 0x2D, false},
    {L"keyboard_key_Y", 0x59, 0x20, 0x00, 0x1C, 0x15, false},
    {L"keyboard_key_Z", 0x5A, 0x20, 0x00, 0x1D, 0x2C, false},
    // Digits 1 to 9, 0.
    {L"keyboard_key_1", 0x31, 0x20, 0x00, 0x1E, 0x02, false},  // 34
    {L"keyboard_key_2", 0x32, 0x20, 0x00, 0x1F, 0x03, false},
    {L"keyboard_key_3", 0x33, 0x20, 0x00, 0x20, 0x04, false},
    {L"keyboard_key_4", 0x34, 0x20, 0x00, 0x21, 0x05, false},
    {L"keyboard_key_5", 0x35, 0x20, 0x00, 0x22, 0x06, false},
    {L"keyboard_key_6", 0x36, 0x20, 0x00, 0x23, 0x07, false},
    {L"keyboard_key_7", 0x37, 0x20, 0x00, 0x24, 0x08, false},
    {L"keyboard_key_8", 0x38, 0x20, 0x00, 0x25, 0x09, false},
    {L"keyboard_key_9", 0x39, 0x20, 0x00, 0x26, 0x0A, false},
    {L"keyboard_key_0", 0x30, 0x20, 0x00, 0x27, 0x0B, false},
    // Enter to Caps Lock.
    {L"keyboard_key_Enter",     0x0D, 0x20, 0x00, 0x28, 0x1C, false},  // 44
    {L"keyboard_key_Esc",       0x1B, 0x20, 0x00, 0x29, 0x01, false},
    {L"keyboard_key_BackSpace", 0x08, 0x20, 0x00, 0x2A, 0x0E, false},
    {L"keyboard_key_Tab",       0x09, 0x20, 0x00, 0x2B, 0x0F, false},
    {L"keyboard_key_Space",     0x20, 0x20, 0x00, 0x2C, 0x39, false},
    {L"keyboard_key_-",         0xBD, 0x20, 0x00, 0x2D, 0x0C, false},
    {L"keyboard_key_=",         0xBB, 0x20, 0x00, 0x2E, 0x0D, false},
    {L"keyboard_key_[",         0xDB, 0x20, 0x00, 0x2F, 0x1A, false},
    {L"keyboard_key_]",         0xDD, 0x20, 0x00, 0x30, 0x1B, false},
    {L"keyboard_key_xiegang",   0xDC, 0x20, 0x00, 0x31, 0x2B, false},
    {L"keyboard_key_;",         0xBA, 0x20, 0x00, 0x33, 0x27, false},
    {L"keyboard_key_'",         0xDE, 0x20, 0x00, 0x34, 0x28, false},
    {L"keyboard_key_`",         0xC0, 0x20, 0x00, 0x35, 0x29, false},
    {L"keyboard_key_<",         0xBC, 0x20, 0x00, 0x36, 0x33, false},
    {L"keyboard_key_.",         0xBE, 0x20, 0x00, 0x37, 0x34, false},
    {L"keyboard_key_/",         0xBF, 0x20, 0x00, 0x38, 0x35, false},
    {L"keyboard_key_Caplk",     0x14, 0x20, 0x00, 0x39, 0x3A, false},
    // F1 to F12.
    {L"keyboard_key_F1",  0x70, 0x20, 0x00, 0x3A, 0x3B, false},  // 61
    {L"keyboard_key_F2",  0x71, 0x20, 0x00, 0x3B, 0x3C, false},
    {L"keyboard_key_F3",  0x72, 0x20, 0x00, 0x3C, 0x3D, false},
    {L"keyboard_key_F4",  0x73, 0x20, 0x00, 0x3D, 0x3E, false},
    {L"keyboard_key_F5",  0x74, 0x20, 0x00, 0x3E, 0x3F, false},
    {L"keyboard_key_F6",  0x75, 0x20, 0x00, 0x3F, 0x40, false},
    {L"keyboard_key_F7",  0x76, 0x20, 0x00, 0x40, 0x41, false},
    {L"keyboard_key_F8",  0x77, 0x20, 0x00, 0x41, 0x42, false},
    {L"keyboard_key_F9",  0x78, 0x20, 0x00, 0x42, 0x43, false},
    {L"keyboard_key_F10", 0x79, 0x20, 0x00, 0x43, 0x44, false},
    {L"keyboard_key_F11", 0x7A, 0x20, 0x00, 0x44, 0x57, false},
    {L"keyboard_key_F12", 0x7B, 0x20, 0x00, 0x45, 0x58, false},
    // Print Screen to Up.
    {L"keyboard_key_Print Scr",   0x2C, 0x20, 0x00, 0x46, 0x37, true},  // 73
    {L"keyboard_key_Scroll Lock", 0x91, 0x20, 0x00, 0x47, 0x46, false},
    {L"keyboard_key_Pause",       0x13, 0x20, 0x00, 0x48, 0x45, false},
    {L"keyboard_key_Insert",      0x2D, 0x20, 0x00, 0x49, 0x52, true},
    {L"keyboard_key_Home",        0x24, 0x20, 0x00, 0x4A, 0x47, true},
    {L"keyboard_key_Page Up",     0x21, 0x20, 0x00, 0x4B, 0x49, true},
    {L"keyboard_key_Delete",      0x2E, 0x20, 0x00, 0x4C, 0x53, true},
    {L"keyboard_key_End",         0x23, 0x20, 0x00, 0x4D, 0x4F, true},
    {L"keyboard_key_Page Down",   0x22, 0x20, 0x00, 0x4E, 0x51, true},
    {L"keyboard_key_Right",       0x27, 0x20, 0x00, 0x4F, 0x4D, true},
    {L"keyboard_key_Left",        0x25, 0x20, 0x00, 0x50, 0x4B, true},
    {L"keyboard_key_Down",        0x28, 0x20, 0x00, 0x51, 0x50, true},
    {L"keyboard_key_Up",          0x26, 0x20, 0x00, 0x52, 0x48, true},
    // Number pad.
    {L"keyboard_key_Num Lock",  0x0090, 0x20, 0x00, 0x53, 0x45, true},  // 86
    {L"keyboard_key_Num /",     0x006F, 0x20, 0x00, 0x54, 0x35, true},
    {L"keyboard_key_Num *",     0x006A, 0x20, 0x00, 0x55, 0x37, false},
    {L"keyboard_key_Num -",     0x006D, 0x20, 0x00, 0x56, 0x4A, false},
    {L"keyboard_key_Num +",     0x006B, 0x20, 0x00, 0x57, 0x4E, false},
    {L"keyboard_key_Num Enter", 0x0101, 0x20, 0x00, 0x58, 0x1C, true},
    {L"keyboard_key_Num 1",     0x0061, 0x20, 0x00, 0x59, 0x4F, false},
    {L"keyboard_key_Num 2",     0x0062, 0x20, 0x00, 0x5A, 0x50, false},
    {L"keyboard_key_Num 3",     0x0063, 0x20, 0x00, 0x5B, 0x51, false},
    {L"keyboard_key_Num 4",     0x0064, 0x20, 0x00, 0x5C, 0x4B, false},
    {L"keyboard_key_Num 5",     0x0065, 0x20, 0x00, 0x5D, 0x4C, false},
    {L"keyboard_key_Num 6",     0x0066, 0x20, 0x00, 0x5E, 0x4D, false},
    {L"keyboard_key_Num 7",     0x0067, 0x20, 0x00, 0x5F, 0x47, false},
    {L"keyboard_key_Num 8",     0x0068, 0x20, 0x00, 0x60, 0x48, false},
    {L"keyboard_key_Num 9",     0x0069, 0x20, 0x00, 0x61, 0x49, false},
    {L"keyboard_key_Num 0",     0x0060, 0x20, 0x00, 0x62, 0x52, false},
    {L"keyboard_key_Decimal",   0x006E, 0x20, 0x00, 0x63, 0x53, false},
    // Menu key and the keys of other national layouts.
    {L"keyboard_key_App",  0x5D, 0x20, 0x00, 0x65, 0x5D, true},  // 103
    {L"keyboard_key_K45",  0xE2, 0x20, 0x00, 0x64, 0x56, false},
    {L"keyboard_key_K56",  0xC1, 0x20, 0x00, 0x87, 0x73, false},
    {L"keyboard_key_K14",  0xFF, 0x20, 0x00, 0x89, 0x7D, false},
    {L"keyboard_key_K107", 0xC2, 0x20, 0x00, 0x85, 0x7E, false},
    {L"keyboard_key_K131", 0xEB, 0x20, 0x00, 0x8B, 0x7B, false},
    {L"keyboard_key_K132", 0xFF, 0x20, 0x00, 0x8A, 0x79, false},
    {L"keyboard_key_K133", 0xFF, 0x20, 0x00, 0x88, 0x70, false},
    {L"keyboard_key_K150", 0xE9, 0x20, 0x00, 0x91, 0x71, false},
    {L"keyboard_key_K151", 0xFF, 0x20, 0x00, 0x90, 0x72, false},
    {L"keyboard_key_K42",  0xBF, 0x20, 0x00, 0x32, -1, false},  // 113
    // Media keys: Consumer usage low byte in p1, high byte in p2.
    {L"keyboard_key_Launch App2",          0xB7, 0x30, 0x92, 0x01, -1, false},  // 114
    {L"keyboard_key_Browaer Home",         0xAC, 0x30, 0x23, 0x02, -1, false},
    {L"keyboard_key_Media Play Pause",     0xB3, 0x30, 0xCD, 0x00, -1, false},
    {L"keyboard_key_Browser Search",       0xAA, 0x30, 0x21, 0x02, -1, false},
    {L"keyboard_key_Launch Mail",          0xB4, 0x30, 0x8A, 0x01, -1, false},
    {L"keyboard_key_Volume Up",            0xAF, 0x30, 0xE9, 0x00, -1, false},
    {L"keyboard_key_Volume Mute",          0xAD, 0x30, 0xE2, 0x00, -1, false},
    {L"keyboard_key_Media Stop",           0xB2, 0x30, 0xB7, 0x00, -1, false},
    {L"keyboard_key_Volume Down",          0xAE, 0x30, 0xEA, 0x00, -1, false},
    {L"keyboard_key_Browser Favorites",    0xAB, 0x30, 0x2A, 0x02, -1, false},
    {L"keyboard_key_Browser ForWard",      0xA7, 0x30, 0x25, 0x02, -1, false},
    {L"keyboard_key_Browser Back",         0xA6, 0x30, 0x24, 0x02, -1, false},
    {L"keyboard_key_Media Prev Track",     0xB1, 0x30, 0xB6, 0x00, -1, false},
    {L"keyboard_key_Media Next Track",     0xB0, 0x30, 0xB5, 0x00, -1, false},
    {L"keyboard_key_Computer",             0xB6, 0x30, 0x94, 0x01, -1, false},
    {L"keyboard_key_Browser Refresh",      0xA8, 0x30, 0x27, 0x02, -1, false},
    {L"wed_stop",                          0xA9, 0x30, 0x26, 0x02, -1, false},
    {L"keyboard_key_Launch Media Select",  0xB5, 0x30, 0x83, 0x01, -1, false},
    // System keys.
    {L"keyboard_key_Power",  0x0103, 0x40, 0x01, 0x00, -1, false},  // 132
    {L"keyboard_key_Sleep",  0x0104, 0x40, 0x02, 0x00, -1, false},
    {L"keyboard_key_Wakeup", 0x0105, 0x40, 0x04, 0x00, -1, false},
    // M1 to M5, FN, GM.
    {L"keyboard_key_M1", 0, 0xD0, 0xA2, 0x01, -1, false},  // 135
    {L"keyboard_key_M2", 0, 0xD0, 0xA2, 0x02, -1, false},
    {L"keyboard_key_M3", 0, 0xD0, 0xA2, 0x03, -1, false},
    {L"keyboard_key_M4", 0, 0xD0, 0xA2, 0x04, -1, false},
    {L"keyboard_key_M5", 0, 0xD0, 0xA2, 0x05, -1, false},
    {L"keyboard_key_FN", 0, 0xA0, 0x01, 0x00, -1, false},
    {L"keyboard_key_GM", 0, 0xA0, 0x1B, 0x00, -1, false},  // 141
};
// clang-format on

// The key assignment panel's fixed lists, row i = item i of the list's combo.
struct ListRow {
  // Language id of the combo item's text.
  const wchar_t* id;
  // The code the item writes when chosen, compared byte for byte with the program's list.
  uint8_t type, p1, p2;
};
// clang-format off
inline constexpr ListRow kMouseButtonList[] = {
    {L"mouse_key_left", 0x10, 0x01, 0}, {L"mouse_key_middle", 0x10, 0x04, 0},
    {L"mouse_key_right", 0x10, 0x02, 0}, {L"mouse_key_forward", 0x10, 0x10, 0},
    {L"mouse_key_back", 0x10, 0x08, 0},
};
// Item order is the combo's item order, so index i must equal the program's item i; the codes
// equal those of mouse buttons 5 to 7 in kMouseButtonLayout.
inline constexpr ListRow kDpiList[] = {
    {L"mouse_key_DPI_add", 0x13, 1, 0}, {L"mouse_key_DPI_sub", 0x13, 2, 0},
    {L"mouse_key_DPI_loop", 0x13, 3, 0},
};
// Ctrl (right-hand bit 0x10) with O, N, Z, S, C, X, V, F, A, minus, equals.
inline constexpr ListRow kShortcutList[] = {
    {L"custem_open", 0x20, 0x10, 0x12},  {L"custem_new", 0x20, 0x10, 0x11},
    {L"custem_undo", 0x20, 0x10, 0x1D},  {L"custem_save", 0x20, 0x10, 0x16},
    {L"custem_copy", 0x20, 0x10, 0x06},  {L"custem_cut", 0x20, 0x10, 0x1B},
    {L"custem_paste", 0x20, 0x10, 0x19}, {L"custem_find", 0x20, 0x10, 0x09},
    {L"custem_select_all", 0x20, 0x10, 0x04}, {L"custem_narrow", 0x20, 0x10, 0x2D},
    {L"custem_magnify", 0x20, 0x10, 0x2E},
};
// Consumer usages 0x0183, 0x00CD, 0x00B7, 0x00B6, 0x00B5, 0x00EA, 0x00E9,
// 0x00E2, 0x0223, 0x0227, 0x0226, 0x0224, 0x0225, 0x022A, 0x0221, 0x0194,
// 0x0192, 0x018A.
inline constexpr ListRow kMediaList[] = {
    {L"media_text", 0x30, 0x83, 0x01},   {L"media_play", 0x30, 0xCD, 0x00},
    {L"media_stop", 0x30, 0xB7, 0x00},   {L"media_prev", 0x30, 0xB6, 0x00},
    {L"media_next", 0x30, 0xB5, 0x00},   {L"media_vol_sub", 0x30, 0xEA, 0x00},
    {L"media_vol_add", 0x30, 0xE9, 0x00}, {L"media_mute", 0x30, 0xE2, 0x00},
    {L"web_text", 0x30, 0x23, 0x02},     {L"web_refresh", 0x30, 0x27, 0x02},
    {L"wed_stop", 0x30, 0x26, 0x02},     {L"wed_back", 0x30, 0x24, 0x02},
    {L"wed_forward", 0x30, 0x25, 0x02},  {L"wed_favorite", 0x30, 0x2A, 0x02},
    {L"web_search", 0x30, 0x21, 0x02},   {L"media_mypc", 0x30, 0x94, 0x01},
    {L"media_calc", 0x30, 0x92, 0x01},   {L"media_mail", 0x30, 0x8A, 0x01},
};
// The same three codes as the Power, Sleep and Wakeup rows 132 to 134 of kKeyRows, in the same
// order.
inline constexpr ListRow kSystemList[] = {
    {L"system_power", 0x40, 0x01, 0}, {L"system_sleep", 0x40, 0x02, 0},
    {L"system_wake_up", 0x40, 0x04, 0},
};
// clang-format on

}  // namespace reference
