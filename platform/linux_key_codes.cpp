#include "platform/linux_key_codes.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <iterator>

namespace {

constexpr bool E0 = true;
constexpr bool No = false;

// Sorted by Linux key code. Most codes below 89 are the set-1 scan code
// itself; the keys that send E0 live above 95. Two rows follow the key table
// rather than the keyboard's own bytes: Pause is 0x45 without E0 (the
// keyboard sends E1 1D 45, which the table keeps apart from Num Lock's
// E0 45) and right Shift carries the extended flag, as the table has it.
constexpr LinuxKeyRow kRows[] = {
    {KEY_ESC, 0x01, No, 0x1B},
    {KEY_1, 0x02, No, '1'},
    {KEY_2, 0x03, No, '2'},
    {KEY_3, 0x04, No, '3'},
    {KEY_4, 0x05, No, '4'},
    {KEY_5, 0x06, No, '5'},
    {KEY_6, 0x07, No, '6'},
    {KEY_7, 0x08, No, '7'},
    {KEY_8, 0x09, No, '8'},
    {KEY_9, 0x0A, No, '9'},
    {KEY_0, 0x0B, No, '0'},
    {KEY_MINUS, 0x0C, No, 0xBD},
    {KEY_EQUAL, 0x0D, No, 0xBB},
    {KEY_BACKSPACE, 0x0E, No, 0x08},
    {KEY_TAB, 0x0F, No, 0x09},
    {KEY_Q, 0x10, No, 'Q'},
    {KEY_W, 0x11, No, 'W'},
    {KEY_E, 0x12, No, 'E'},
    {KEY_R, 0x13, No, 'R'},
    {KEY_T, 0x14, No, 'T'},
    {KEY_Y, 0x15, No, 'Y'},
    {KEY_U, 0x16, No, 'U'},
    {KEY_I, 0x17, No, 'I'},
    {KEY_O, 0x18, No, 'O'},
    {KEY_P, 0x19, No, 'P'},
    {KEY_LEFTBRACE, 0x1A, No, 0xDB},
    {KEY_RIGHTBRACE, 0x1B, No, 0xDD},
    {KEY_ENTER, 0x1C, No, 0x0D},
    {KEY_LEFTCTRL, 0x1D, No, 0xA2},
    {KEY_A, 0x1E, No, 'A'},
    {KEY_S, 0x1F, No, 'S'},
    {KEY_D, 0x20, No, 'D'},
    {KEY_F, 0x21, No, 'F'},
    {KEY_G, 0x22, No, 'G'},
    {KEY_H, 0x23, No, 'H'},
    {KEY_J, 0x24, No, 'J'},
    {KEY_K, 0x25, No, 'K'},
    {KEY_L, 0x26, No, 'L'},
    {KEY_SEMICOLON, 0x27, No, 0xBA},
    {KEY_APOSTROPHE, 0x28, No, 0xDE},
    {KEY_GRAVE, 0x29, No, 0xC0},
    {KEY_LEFTSHIFT, 0x2A, No, 0xA0},
    {KEY_BACKSLASH, 0x2B, No, 0xDC},
    {KEY_Z, 0x2C, No, 'Z'},
    {KEY_X, 0x2D, No, 'X'},
    {KEY_C, 0x2E, No, 'C'},
    {KEY_V, 0x2F, No, 'V'},
    {KEY_B, 0x30, No, 'B'},
    {KEY_N, 0x31, No, 'N'},
    {KEY_M, 0x32, No, 'M'},
    {KEY_COMMA, 0x33, No, 0xBC},
    {KEY_DOT, 0x34, No, 0xBE},
    {KEY_SLASH, 0x35, No, 0xBF},
    {KEY_RIGHTSHIFT, 0x36, E0, 0xA1},
    {KEY_KPASTERISK, 0x37, No, 0x6A},
    {KEY_LEFTALT, 0x38, No, 0xA4},
    {KEY_SPACE, 0x39, No, 0x20},
    {KEY_CAPSLOCK, 0x3A, No, 0x14},
    {KEY_F1, 0x3B, No, 0x70},
    {KEY_F2, 0x3C, No, 0x71},
    {KEY_F3, 0x3D, No, 0x72},
    {KEY_F4, 0x3E, No, 0x73},
    {KEY_F5, 0x3F, No, 0x74},
    {KEY_F6, 0x40, No, 0x75},
    {KEY_F7, 0x41, No, 0x76},
    {KEY_F8, 0x42, No, 0x77},
    {KEY_F9, 0x43, No, 0x78},
    {KEY_F10, 0x44, No, 0x79},
    {KEY_NUMLOCK, 0x45, E0, 0x90},
    {KEY_SCROLLLOCK, 0x46, No, 0x91},
    {KEY_KP7, 0x47, No, 0x67},
    {KEY_KP8, 0x48, No, 0x68},
    {KEY_KP9, 0x49, No, 0x69},
    {KEY_KPMINUS, 0x4A, No, 0x6D},
    {KEY_KP4, 0x4B, No, 0x64},
    {KEY_KP5, 0x4C, No, 0x65},
    {KEY_KP6, 0x4D, No, 0x66},
    {KEY_KPPLUS, 0x4E, No, 0x6B},
    {KEY_KP1, 0x4F, No, 0x61},
    {KEY_KP2, 0x50, No, 0x62},
    {KEY_KP3, 0x51, No, 0x63},
    {KEY_KP0, 0x52, No, 0x60},
    {KEY_KPDOT, 0x53, No, 0x6E},
    {KEY_102ND, 0x56, No, 0xE2},
    {KEY_F11, 0x57, No, 0x7A},
    {KEY_F12, 0x58, No, 0x7B},
    {KEY_RO, 0x73, No, 0xC1},
    {KEY_HENKAN, 0x79, No, 0x1C},
    {KEY_KATAKANAHIRAGANA, 0x70, No, 0xF2},
    {KEY_MUHENKAN, 0x7B, No, 0x1D},
    {KEY_KPENTER, 0x1C, E0, 0x0D},
    {KEY_RIGHTCTRL, 0x1D, E0, 0xA3},
    {KEY_KPSLASH, 0x35, E0, 0x6F},
    {KEY_SYSRQ, 0x37, E0, 0x2C},
    {KEY_RIGHTALT, 0x38, E0, 0xA5},
    {KEY_HOME, 0x47, E0, 0x24},
    {KEY_UP, 0x48, E0, 0x26},
    {KEY_PAGEUP, 0x49, E0, 0x21},
    {KEY_LEFT, 0x4B, E0, 0x25},
    {KEY_RIGHT, 0x4D, E0, 0x27},
    {KEY_END, 0x4F, E0, 0x23},
    {KEY_DOWN, 0x50, E0, 0x28},
    {KEY_PAGEDOWN, 0x51, E0, 0x22},
    {KEY_INSERT, 0x52, E0, 0x2D},
    {KEY_DELETE, 0x53, E0, 0x2E},
    {KEY_MUTE, 0x20, E0, 0xAD},
    {KEY_VOLUMEDOWN, 0x2E, E0, 0xAE},
    {KEY_VOLUMEUP, 0x30, E0, 0xAF},
    {KEY_POWER, 0x5E, E0, 0x00},
    {KEY_PAUSE, 0x45, No, 0x13},
    {KEY_KPCOMMA, 0x7E, No, 0xC2},
    {KEY_HANGEUL, 0x72, No, 0x15},
    {KEY_HANJA, 0x71, No, 0x19},
    {KEY_YEN, 0x7D, No, 0xDC},
    {KEY_LEFTMETA, 0x5B, E0, 0x5B},
    {KEY_RIGHTMETA, 0x5C, E0, 0x5C},
    {KEY_COMPOSE, 0x5D, E0, 0x5D},
    {KEY_STOP, 0x68, E0, 0xA9},
    {KEY_CALC, 0x21, E0, 0xB7},
    {KEY_SLEEP, 0x5F, E0, 0x5F},
    {KEY_WAKEUP, 0x63, E0, 0x00},
    {KEY_MAIL, 0x6C, E0, 0xB4},
    {KEY_BOOKMARKS, 0x66, E0, 0xAB},
    {KEY_COMPUTER, 0x6B, E0, 0xB6},
    {KEY_BACK, 0x6A, E0, 0xA6},
    {KEY_FORWARD, 0x69, E0, 0xA7},
    {KEY_NEXTSONG, 0x19, E0, 0xB0},
    {KEY_PLAYPAUSE, 0x22, E0, 0xB3},
    {KEY_PREVIOUSSONG, 0x10, E0, 0xB1},
    {KEY_STOPCD, 0x24, E0, 0xB2},
    {KEY_HOMEPAGE, 0x32, E0, 0xAC},
    {KEY_REFRESH, 0x67, E0, 0xA8},
    {KEY_SEARCH, 0x65, E0, 0xAA},
    {KEY_MEDIA, 0x6D, E0, 0xB5},
};

constexpr bool SortedByCode() {
  for (size_t i = 1; i < std::size(kRows); ++i)
    if (kRows[i - 1].linuxCode >= kRows[i].linuxCode) return false;
  return true;
}
static_assert(SortedByCode(), "rows sorted by Linux key code, each code once");

}  // namespace

const LinuxKeyRow* FindLinuxKey(int linuxCode) {
  auto it = std::lower_bound(
      std::begin(kRows), std::end(kRows), linuxCode,
      [](const LinuxKeyRow& row, int code) { return static_cast<int>(row.linuxCode) < code; });
  if (it == std::end(kRows) || it->linuxCode != linuxCode) return nullptr;
  return &*it;
}

const LinuxKeyRow* LinuxKeyRows(int* count) {
  *count = static_cast<int>(std::size(kRows));
  return kRows;
}

bool IsLinuxLockKey(int linuxCode) {
  return linuxCode == KEY_CAPSLOCK || linuxCode == KEY_NUMLOCK || linuxCode == KEY_SCROLLLOCK;
}
