#pragma once
// The events a mouse sends on its event interfaces (16-bit codes; h the high
// byte, l the low byte):
//   1025          read the settings again (the object base's sync request)
//   h 0x10, 0x11  the mouse switched to profile l & 0x0F; 0x11 also to DPI
//                 stage l >> 4
//   h bit 7 set   profile h & 0x0F; when (h >> 4) & 7 is 2 and bit 7 of l is
//                 clear also DPI stage l & 0x7F
//   1027          a button went down: the reactive pulse (on the cable's
//                 event interface only)
// Every other code, 1026 included, means nothing to the mouse.

#include <cstdint>

inline constexpr uint16_t kMouseEventReactivePulse = 1027;

enum class MouseEventKind {
  kNone,
  kSyncRequest,     // 1025
  kProfileChanged,  // activeProfile, maybe dpiStage
  kReactivePulse,   // 1027 from the cable
};

struct MouseEvent {
  MouseEventKind kind = MouseEventKind::kNone;
  int activeProfile = -1;
  int dpiStage = -1;  // the new active DPI stage (settings byte 12), -1 unchanged
};

// fromCable: the code came from the mouse's own event interface (not the
// receiver's).
MouseEvent DecodeMouseEvent(uint16_t code, bool fromCable);
