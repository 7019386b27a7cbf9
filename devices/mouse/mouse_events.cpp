/*
 * Turns a 16-bit event code into a MouseEvent. Fixed codes are checked first, then the
 * profile-switch layouts keyed on the high byte.
 */
#include "devices/mouse/mouse_events.h"

namespace {

constexpr uint16_t kSyncRequest = 1025;

}  // namespace

MouseEvent DecodeMouseEvent(uint16_t code, bool fromCable) {
  MouseEvent e;
  if (code == kSyncRequest) {
    e.kind = MouseEventKind::kSyncRequest;
    return e;
  }
  if (code == kMouseEventReactivePulse) {
    if (fromCable) e.kind = MouseEventKind::kReactivePulse;
    return e;
  }
  // Any other code below 1025 means nothing.
  if (code < kSyncRequest) return e;
  const uint8_t h = static_cast<uint8_t>(code >> 8);
  const uint8_t l = static_cast<uint8_t>(code & 0xFF);
  if (h == 0x10 || h == 0x11) {
    e.kind = MouseEventKind::kProfileChanged;
    e.activeProfile = l & 0x0F;
    // Example: 0x1123 gives profile 3 and DPI stage 2.
    if (h == 0x11) e.dpiStage = l >> 4;
  } else if ((h & 0x80) != 0) {
    e.kind = MouseEventKind::kProfileChanged;
    e.activeProfile = h & 0x0F;
    if (((h >> 4) & 7) == 2 && (l & 0x80) == 0) e.dpiStage = l & 0x7F;
  }
  return e;
}
