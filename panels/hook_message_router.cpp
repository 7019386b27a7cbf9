/*
 * Turns a Linux key or button code into a keyboard or mouse window message plus an event record.
 * The active mode's message id decides where it goes: to the key capture receiver, or through its
 * placement to a macro receiver. RouteKey keeps the Alt and Ctrl held state across calls, and
 * SetMode clears it. MakeKeyRecord reads that state as it was before the current event.
 */
#include "panels/hook_message_router.h"

#include <linux/input-event-codes.h>

#include "platform/linux_key_codes.h"

// Clearing the held bits makes a modifier pressed before the switch count as up until its next
// press.
void CHookMessageRouter::SetMode(int mode) {
  mode_ = mode;
  altHeld_ = 0;
  ctrlHeld_ = 0;
}

bool CHookMessageRouter::MakeKeyRecord(int linuxCode, bool down, bool altHeld, bool ctrlHeld,
                                       uint32_t timeMs, KeyEventRecord* record, unsigned* wParam) {
  const LinuxKeyRow* row = FindLinuxKey(linuxCode);
  if (row == nullptr) return false;
  const bool isAlt = linuxCode == KEY_LEFTALT || linuxCode == KEY_RIGHTALT;
  // System-key messages: the Alt key itself and keys while Alt is held, and
  // F10, unless a Ctrl key is held (Ctrl+Alt combinations are plain keys).
  const bool system = !ctrlHeld && (isAlt || altHeld || linuxCode == KEY_F10);
  *wParam = down ? (system ? kMsgSysKeyDown : kMsgKeyDown) : (system ? kMsgSysKeyUp : kMsgKeyUp);
  KeyEventRecord r;
  r.virtualKey = row->virtualKey;
  r.scanCode = row->scanCode;
  // Example: left Alt pressed with nothing held gives kMsgSysKeyDown with kKeyFlagAltDown. Its
  // release, seeing altHeld from before, keeps kKeyFlagAltDown and adds kKeyFlagUp.
  r.flags = (row->extended ? kKeyFlagExtended : 0) | (down ? 0 : kKeyFlagUp) |
            ((altHeld || (isAlt && down)) ? kKeyFlagAltDown : 0);
  r.time = timeMs;
  *record = r;
  return true;
}

bool CHookMessageRouter::MouseMessageOf(int button, bool down, unsigned* wParam,
                                        unsigned* xButton) {
  *xButton = 0;
  switch (button) {
    case BTN_LEFT:
      *wParam = down ? kMsgLeftDown : kMsgLeftUp;
      return true;
    case BTN_RIGHT:
      *wParam = down ? kMsgRightDown : kMsgRightUp;
      return true;
    case BTN_MIDDLE:
      *wParam = down ? kMsgMiddleDown : kMsgMiddleUp;
      return true;
    case BTN_SIDE:
    case BTN_BACK:
      *wParam = down ? kMsgXDown : kMsgXUp;
      *xButton = 1;
      return true;
    case BTN_EXTRA:
    case BTN_FORWARD:
      *wParam = down ? kMsgXDown : kMsgXUp;
      *xButton = 2;
      return true;
    default:
      return false;
  }
}

bool CHookMessageRouter::RouteKey(int linuxCode, int value, uint32_t timeMs) {
  const unsigned message = KeyboardMessageOfMode(mode_);
  if (message == 0) return false;
  // Auto-repeat (2) counts as a press, like 1.
  const bool down = value != 0;
  KeyEventRecord record;
  unsigned wParam = 0;
  // Called before the tracking below, so the record sees the modifiers as they were before this
  // event.
  const bool known =
      MakeKeyRecord(linuxCode, down, altHeld_ != 0, ctrlHeld_ != 0, timeMs, &record, &wParam);
  // The held modifiers follow every key, known to the table or not.
  auto track = [down](unsigned& held, unsigned bit) { held = down ? (held | bit) : (held & ~bit); };
  // Left and right have their own bits, so releasing one Alt while the other is still down leaves
  // altHeld_ nonzero.
  if (linuxCode == KEY_LEFTALT) track(altHeld_, 1);
  if (linuxCode == KEY_RIGHTALT) track(altHeld_, 2);
  if (linuxCode == KEY_LEFTCTRL) track(ctrlHeld_, 1);
  if (linuxCode == KEY_RIGHTCTRL) track(ctrlHeld_, 2);
  // The tracking above runs before this check, so an unknown key or a closed gate still updates
  // the held state.
  if (!known || (gate && !gate())) return false;
  if (message == WM_HOOK_KEY_SINGLEKEY_MSG) {
    if (onKeyCapture) onKeyCapture(record);
    return true;
  }
  MacroPlacement placement{};
  bool mouse = false;
  // Every recording mode's keyboard message has a placement, so this only fails for a message
  // outside the recording set.
  if (!PlacementOfMessage(message, &placement, &mouse)) return false;
  if (onMacroKey) onMacroKey(placement, wParam, record);
  return true;
}

bool CHookMessageRouter::RouteButton(int button, bool down, int screenX, int screenY,
                                     uint32_t timeMs) {
  (void)timeMs;  // the mouse record carries no time
  const unsigned message = MouseMessageOfMode(mode_);
  if (message == 0) return false;
  unsigned wParam = 0;
  unsigned xButton = 0;
  // Unknown buttons and a closed gate are refused before any placement or record is made.
  if (!MouseMessageOf(button, down, &wParam, &xButton) || (gate && !gate())) return false;
  MacroPlacement placement{};
  bool mouse = false;
  if (!PlacementOfMessage(message, &placement, &mouse)) return false;
  MouseEventRecord record;
  record.x = screenX;
  record.y = screenY;
  // Example: BTN_EXTRA gives 2 << 16 = 0x20000; left, right and middle leave 0.
  record.mouseData = xButton << 16;
  if (onMacroMouse) onMacroMouse(placement, wParam, record);
  return true;
}
