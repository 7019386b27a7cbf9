#pragma once
// CHookMessageRouter: turns captured keys and mouse buttons into the
// messages of the active hook mode and hands them to the receivers the main
// window sets. Both ways of capturing (device nodes, or the program's own
// window) deliver through it, so they give the same messages: the message id
// of the mode, wParam = the keyboard or mouse window message, and the event
// record. Runs on the UI thread; no Qt.

#include <cstdint>
#include <functional>

#include "panels/hook_messages.h"

class CHookMessageRouter {
 public:
  // WM_HOOK_KEY_SINGLEKEY_MSG (mode 1): a keystroke for the key capture.
  std::function<void(const KeyEventRecord&)> onKeyCapture;
  // The recording modes' keyboard and mouse messages, by placement.
  std::function<void(MacroPlacement, unsigned wParam, const KeyEventRecord&)> onMacroKey;
  std::function<void(MacroPlacement, unsigned wParam, const MouseEventRecord&)> onMacroMouse;
  // When set and false, nothing is sent (the system is suspended).
  std::function<bool()> gate;

  // The active hook mode (0: none). A new mode forgets the held modifiers.
  void SetMode(int mode);
  int Mode() const { return mode_; }

  // A key by Linux key code: value 1 press, 0 release, 2 auto-repeat (a
  // further press). False when nothing was sent: no mode, or a key the
  // scan-code table does not know.
  bool RouteKey(int linuxCode, int value, uint32_t timeMs);
  // A mouse button by Linux button code (BTN_LEFT, BTN_RIGHT, BTN_MIDDLE,
  // BTN_SIDE or BTN_BACK = X button 1, BTN_EXTRA or BTN_FORWARD = X button 2)
  // at a screen position. False when nothing was sent: a mode without mouse
  // messages, or another button.
  bool RouteButton(int button, bool down, int screenX, int screenY, uint32_t timeMs);

  // The record and keyboard message of a key event as they would be sent,
  // given the modifiers held before it; false for an unknown key.
  static bool MakeKeyRecord(int linuxCode, bool down, bool altHeld, bool ctrlHeld, uint32_t timeMs,
                            KeyEventRecord* record, unsigned* wParam);
  // The mouse message and X button number of a button event; false for
  // another button.
  static bool MouseMessageOf(int button, bool down, unsigned* wParam, unsigned* xButton);

 private:
  int mode_ = kHookModeNone;
  unsigned altHeld_ = 0;   // bit 0 left Alt, bit 1 right Alt
  unsigned ctrlHeld_ = 0;  // bit 0 left Ctrl, bit 1 right Ctrl
};
