/*
 * Maps Qt key events to Linux input key codes. LinuxKeyOfQtEvent trusts the native scan code minus
 * the XKB offset of 8 when FindLinuxKey knows the result. Otherwise LinuxKeyOfQtKey derives the
 * code from the Qt key: letters, digits and F1 to F12 by ranges and small tables, and every other
 * key by a linear search of kQtKeys. When the keypad flag is set, a row's keypad code replaces its
 * plain code.
 */
#include "panels/qt_key_codes.h"

#include <linux/input-event-codes.h>

#include <QKeyEvent>

#include "platform/linux_key_codes.h"

namespace {

// Shifted symbols share the row code of the physical key they are typed on. Example: Key_Exclam
// gives KEY_1, and Key_Plus gives KEY_EQUAL.
struct QtKeyRow {
  int qtKey;
  int linuxCode;
  int keypadCode;  // the code when the key came from the keypad, 0: the same
};

// Keys that are not letters or digits (those are computed).
constexpr QtKeyRow kQtKeys[] = {
    {Qt::Key_Escape, KEY_ESC, 0},
    {Qt::Key_Tab, KEY_TAB, 0},
    {Qt::Key_Backtab, KEY_TAB, 0},
    {Qt::Key_Backspace, KEY_BACKSPACE, 0},
    {Qt::Key_Return, KEY_ENTER, 0},
    {Qt::Key_Enter, KEY_KPENTER, KEY_KPENTER},
    {Qt::Key_Insert, KEY_INSERT, KEY_KP0},
    {Qt::Key_Delete, KEY_DELETE, KEY_KPDOT},
    {Qt::Key_Pause, KEY_PAUSE, 0},
    {Qt::Key_Print, KEY_SYSRQ, 0},
    {Qt::Key_SysReq, KEY_SYSRQ, 0},
    {Qt::Key_Home, KEY_HOME, KEY_KP7},
    {Qt::Key_End, KEY_END, KEY_KP1},
    {Qt::Key_Left, KEY_LEFT, KEY_KP4},
    {Qt::Key_Up, KEY_UP, KEY_KP8},
    {Qt::Key_Right, KEY_RIGHT, KEY_KP6},
    {Qt::Key_Down, KEY_DOWN, KEY_KP2},
    {Qt::Key_PageUp, KEY_PAGEUP, KEY_KP9},
    {Qt::Key_PageDown, KEY_PAGEDOWN, KEY_KP3},
    {Qt::Key_Clear, KEY_KP5, KEY_KP5},
    {Qt::Key_Shift, KEY_LEFTSHIFT, 0},
    {Qt::Key_Control, KEY_LEFTCTRL, 0},
    {Qt::Key_Meta, KEY_LEFTMETA, 0},
    {Qt::Key_Super_L, KEY_LEFTMETA, 0},
    {Qt::Key_Super_R, KEY_RIGHTMETA, 0},
    {Qt::Key_Alt, KEY_LEFTALT, 0},
    {Qt::Key_AltGr, KEY_RIGHTALT, 0},
    {Qt::Key_CapsLock, KEY_CAPSLOCK, 0},
    {Qt::Key_NumLock, KEY_NUMLOCK, 0},
    {Qt::Key_ScrollLock, KEY_SCROLLLOCK, 0},
    {Qt::Key_Menu, KEY_COMPOSE, 0},
    {Qt::Key_Space, KEY_SPACE, 0},
    {Qt::Key_Minus, KEY_MINUS, KEY_KPMINUS},
    {Qt::Key_Underscore, KEY_MINUS, 0},
    {Qt::Key_Equal, KEY_EQUAL, 0},
    {Qt::Key_Plus, KEY_EQUAL, KEY_KPPLUS},
    {Qt::Key_BracketLeft, KEY_LEFTBRACE, 0},
    {Qt::Key_BraceLeft, KEY_LEFTBRACE, 0},
    {Qt::Key_BracketRight, KEY_RIGHTBRACE, 0},
    {Qt::Key_BraceRight, KEY_RIGHTBRACE, 0},
    {Qt::Key_Backslash, KEY_BACKSLASH, 0},
    {Qt::Key_Bar, KEY_BACKSLASH, 0},
    {Qt::Key_Semicolon, KEY_SEMICOLON, 0},
    {Qt::Key_Colon, KEY_SEMICOLON, 0},
    {Qt::Key_Apostrophe, KEY_APOSTROPHE, 0},
    {Qt::Key_QuoteDbl, KEY_APOSTROPHE, 0},
    {Qt::Key_QuoteLeft, KEY_GRAVE, 0},
    {Qt::Key_AsciiTilde, KEY_GRAVE, 0},
    {Qt::Key_Comma, KEY_COMMA, KEY_KPCOMMA},
    {Qt::Key_Less, KEY_COMMA, 0},
    {Qt::Key_Period, KEY_DOT, KEY_KPDOT},
    {Qt::Key_Greater, KEY_DOT, 0},
    {Qt::Key_Slash, KEY_SLASH, KEY_KPSLASH},
    {Qt::Key_Question, KEY_SLASH, 0},
    {Qt::Key_Asterisk, KEY_8, KEY_KPASTERISK},
    {Qt::Key_Exclam, KEY_1, 0},
    {Qt::Key_At, KEY_2, 0},
    {Qt::Key_NumberSign, KEY_3, 0},
    {Qt::Key_Dollar, KEY_4, 0},
    {Qt::Key_Percent, KEY_5, 0},
    {Qt::Key_AsciiCircum, KEY_6, 0},
    {Qt::Key_Ampersand, KEY_7, 0},
    {Qt::Key_ParenLeft, KEY_9, 0},
    {Qt::Key_ParenRight, KEY_0, 0},
    {Qt::Key_Henkan, KEY_HENKAN, 0},
    {Qt::Key_Muhenkan, KEY_MUHENKAN, 0},
    {Qt::Key_Hiragana_Katakana, KEY_KATAKANAHIRAGANA, 0},
    {Qt::Key_Hangul, KEY_HANGEUL, 0},
    {Qt::Key_Hangul_Hanja, KEY_HANJA, 0},
    {Qt::Key_yen, KEY_YEN, 0},
    {Qt::Key_VolumeMute, KEY_MUTE, 0},
    {Qt::Key_VolumeDown, KEY_VOLUMEDOWN, 0},
    {Qt::Key_VolumeUp, KEY_VOLUMEUP, 0},
    {Qt::Key_MediaTogglePlayPause, KEY_PLAYPAUSE, 0},
    {Qt::Key_MediaPlay, KEY_PLAYPAUSE, 0},
    {Qt::Key_MediaStop, KEY_STOPCD, 0},
    {Qt::Key_MediaNext, KEY_NEXTSONG, 0},
    {Qt::Key_MediaPrevious, KEY_PREVIOUSSONG, 0},
    {Qt::Key_HomePage, KEY_HOMEPAGE, 0},
    {Qt::Key_LaunchMail, KEY_MAIL, 0},
    {Qt::Key_Search, KEY_SEARCH, 0},
    {Qt::Key_Favorites, KEY_BOOKMARKS, 0},
    {Qt::Key_Back, KEY_BACK, 0},
    {Qt::Key_Forward, KEY_FORWARD, 0},
    {Qt::Key_Refresh, KEY_REFRESH, 0},
    {Qt::Key_Stop, KEY_STOP, 0},
    {Qt::Key_Calculator, KEY_CALC, 0},
    {Qt::Key_PowerOff, KEY_POWER, 0},
    {Qt::Key_Sleep, KEY_SLEEP, 0},
    {Qt::Key_WakeUp, KEY_WAKEUP, 0},
};

// These are tables rather than an offset because the Linux codes of A to Z follow the keyboard's
// rows, and KEY_0 comes after KEY_9. They are indexed by qtKey - Qt::Key_A or qtKey - Qt::Key_0.
constexpr int kLetterCodes[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                  KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                  KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
constexpr int kDigitCodes[10] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4,
                                 KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
constexpr int kKeypadDigitCodes[10] = {KEY_KP0, KEY_KP1, KEY_KP2, KEY_KP3, KEY_KP4,
                                       KEY_KP5, KEY_KP6, KEY_KP7, KEY_KP8, KEY_KP9};

}  // namespace

int LinuxKeyOfQtKey(int qtKey, bool keypad) {
  // Qt reports a letter as its upper-case key whether or not Shift is held, so this one range
  // covers both cases.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return kLetterCodes[qtKey - Qt::Key_A];
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
    return keypad ? kKeypadDigitCodes[qtKey - Qt::Key_0] : kDigitCodes[qtKey - Qt::Key_0];
  // F1 to F10 have consecutive Linux codes, but F11 and F12 do not follow F10, hence the two
  // separate checks. Example: Key_F3 gives KEY_F1 + 2.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F10) return KEY_F1 + (qtKey - Qt::Key_F1);
  if (qtKey == Qt::Key_F11) return KEY_F11;
  if (qtKey == Qt::Key_F12) return KEY_F12;
  // The first row with that Qt key decides. Example: Key_Home gives KEY_KP7 with the keypad flag
  // and KEY_HOME without it. Key_Tab has keypadCode 0, so it stays KEY_TAB either way.
  for (const QtKeyRow& row : kQtKeys) {
    if (row.qtKey != qtKey) continue;
    return keypad && row.keypadCode != 0 ? row.keypadCode : row.linuxCode;
  }
  // A key found in neither the ranges nor the table, such as F13, gives 0.
  return 0;
}

int LinuxKeyOfQtEvent(const QKeyEvent& event) {
  const quint32 native = event.nativeScanCode();
  // A native code below 8, including 0 where the platform gives none, is skipped rather than
  // subtracted. A code FindLinuxKey does not know also falls through to the Qt key. Example:
  // native 38 gives 30.
  if (native >= 8 && FindLinuxKey(static_cast<int>(native - 8)) != nullptr)
    return static_cast<int>(native - 8);
  // Qt::KeypadModifier marks keys from the numeric keypad and selects the table's keypad codes.
  return LinuxKeyOfQtKey(event.key(), (event.modifiers() & Qt::KeypadModifier) != 0);
}
