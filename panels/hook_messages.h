#pragma once
// The messages by which captured keystrokes and mouse buttons reach the main
// window while a key is being captured or a macro recorded: the hook modes,
// the message ids of each mode, the keyboard and mouse window messages that
// travel as wParam, and the two event records that lParam points to. Plain
// data, shared by the input capture, the main window, the key assignment
// panel and the macro editor.

#include <cstddef>
#include <cstdint>

// Hook modes: which messages arrive while capture is active.
enum HookMode : int {
  kHookModeNone = 0,
  kHookModeKeyCapture = 1,    // the key assignment panel's key edit
  kHookModeMacroAppend = 4,   // recording: after the last step
  kHookModeMacroBefore = 8,   // recording: before the selected step
  kHookModeMacroAfter = 16,   // recording: after the selected step
  kHookModeMacroReplace = 32  // recording: replaces the selected step's key or button
};

// Where a recorded event goes in the macro's step list.
enum class MacroPlacement { kAppend, kBefore, kAfter, kReplace };

// Message ids of the captured events (process-wide, fixed).
enum HookMessage : unsigned {
  WM_HOOK_KEY_SINGLEKEY_MSG = 0xC100,
  WM_HOOK_KEY_HITKEY_MSG,
  WM_HOOK_KEY_KBMACRO_MSG,
  WM_HOOK_KEY_KBMACROSINGLE_MSG,
  WM_HOOK_KEY_KBMACROPREVIOUS_MSG,
  WM_HOOK_KEY_KBMACROLATER_MSG,
  WM_HOOK_KEY_MSMACRO_MSG,
  WM_HOOK_KEY_MSMACROSINGLE_MSG,
  WM_HOOK_KEY_MSMACROPREVIOUS_MSG,
  WM_HOOK_KEY_MSMACROLATER_MSG,
};

// Keyboard window messages (wParam of the keyboard messages).
inline constexpr unsigned kMsgKeyDown = 0x0100;
inline constexpr unsigned kMsgKeyUp = 0x0101;
inline constexpr unsigned kMsgSysKeyDown = 0x0104;
inline constexpr unsigned kMsgSysKeyUp = 0x0105;
// Mouse window messages (wParam of the mouse messages).
inline constexpr unsigned kMsgMouseMove = 0x0200;
inline constexpr unsigned kMsgLeftDown = 0x0201;
inline constexpr unsigned kMsgLeftUp = 0x0202;
inline constexpr unsigned kMsgRightDown = 0x0204;
inline constexpr unsigned kMsgRightUp = 0x0205;
inline constexpr unsigned kMsgMiddleDown = 0x0207;
inline constexpr unsigned kMsgMiddleUp = 0x0208;
inline constexpr unsigned kMsgWheel = 0x020A;
inline constexpr unsigned kMsgXDown = 0x020B;
inline constexpr unsigned kMsgXUp = 0x020C;

// A keystroke: virtual key, set-1 scan code, flags (bit 0: the key sends an
// E0 prefix), time in milliseconds, extra information.
struct KeyEventRecord {
  uint32_t virtualKey = 0;
  uint32_t scanCode = 0;
  uint32_t flags = 0;
  uint32_t time = 0;
  uintptr_t extraInfo = 0;
};
inline constexpr uint32_t kKeyFlagExtended = 0x01;
// Further flag bits as the system's keyboard records carry them: an Alt key
// is held (bit 5) and the event is a release (bit 7).
inline constexpr uint32_t kKeyFlagAltDown = 0x20;
inline constexpr uint32_t kKeyFlagUp = 0x80;

// A mouse button event: cursor position in screen coordinates, then at byte
// offset 20 the mouse data word whose high 16 bits hold the X button number
// (1 back, 2 forward).
struct MouseEventRecord {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t window = 0;
  uint32_t hitTest = 0;
  uint32_t extraInfo = 0;
  uint32_t mouseData = 0;
};
static_assert(offsetof(MouseEventRecord, mouseData) == 20, "mouse data at byte 20");

// The keyboard message of a mode (0 for modes without one).
constexpr unsigned KeyboardMessageOfMode(int mode) {
  switch (mode) {
    case kHookModeKeyCapture:
      return WM_HOOK_KEY_SINGLEKEY_MSG;
    case kHookModeMacroAppend:
      return WM_HOOK_KEY_KBMACRO_MSG;
    case kHookModeMacroBefore:
      return WM_HOOK_KEY_KBMACROPREVIOUS_MSG;
    case kHookModeMacroAfter:
      return WM_HOOK_KEY_KBMACROLATER_MSG;
    case kHookModeMacroReplace:
      return WM_HOOK_KEY_KBMACROSINGLE_MSG;
    default:
      return 0;
  }
}

// The mouse message of a mode (0: the mode reports no mouse buttons).
constexpr unsigned MouseMessageOfMode(int mode) {
  switch (mode) {
    case kHookModeMacroAppend:
      return WM_HOOK_KEY_MSMACRO_MSG;
    case kHookModeMacroBefore:
      return WM_HOOK_KEY_MSMACROPREVIOUS_MSG;
    case kHookModeMacroAfter:
      return WM_HOOK_KEY_MSMACROLATER_MSG;
    case kHookModeMacroReplace:
      return WM_HOOK_KEY_MSMACROSINGLE_MSG;
    default:
      return 0;
  }
}

// The placement of a recording message; false for the other messages.
constexpr bool PlacementOfMessage(unsigned msg, MacroPlacement* placement, bool* mouse) {
  switch (msg) {
    case WM_HOOK_KEY_KBMACRO_MSG:
      *placement = MacroPlacement::kAppend;
      *mouse = false;
      return true;
    case WM_HOOK_KEY_KBMACROPREVIOUS_MSG:
      *placement = MacroPlacement::kBefore;
      *mouse = false;
      return true;
    case WM_HOOK_KEY_KBMACROLATER_MSG:
      *placement = MacroPlacement::kAfter;
      *mouse = false;
      return true;
    case WM_HOOK_KEY_KBMACROSINGLE_MSG:
      *placement = MacroPlacement::kReplace;
      *mouse = false;
      return true;
    case WM_HOOK_KEY_MSMACRO_MSG:
      *placement = MacroPlacement::kAppend;
      *mouse = true;
      return true;
    case WM_HOOK_KEY_MSMACROPREVIOUS_MSG:
      *placement = MacroPlacement::kBefore;
      *mouse = true;
      return true;
    case WM_HOOK_KEY_MSMACROLATER_MSG:
      *placement = MacroPlacement::kAfter;
      *mouse = true;
      return true;
    case WM_HOOK_KEY_MSMACROSINGLE_MSG:
      *placement = MacroPlacement::kReplace;
      *mouse = true;
      return true;
    default:
      return false;
  }
}
