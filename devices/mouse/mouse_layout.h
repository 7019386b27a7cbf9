#pragma once
// A mouse's layout as the mouse reports it: its device information block
// (key count, macro memory, sensor and DPI limits), the code stored at each
// device key position, and the map from the program's button numbers to
// device positions (kMouseNoPosition for a button the mouse does not have).
//
// Information block bytes used: 5 key count; 6 macro memory in 128-byte
// units; 9-10 sensor code; 11 DPI step; 12-13 number of DPI steps (the
// slider maximum); 14-15 minimum DPI (16-bit values little-endian).

#include <array>
#include <cstdint>
#include <vector>

#include "devices/mouse/mouse_tables.h"
#include "link/command_packet.h"

class CDeviceChannel;

// What the DPI conversions need from the information block.
struct MouseDpiLimits {
  uint16_t sensor = 0;
  uint8_t step = 0;
  uint16_t steps = 0;  // slider maximum, in step counts
  uint16_t minimum = 0;
};

struct MouseLayout {
  std::array<uint8_t, kDeviceInfoSize> info{};
  int keyCount = 0;
  int macroMemoryUnits = 0;
  std::vector<uint8_t> keyTable;  // keyCount × 3
  std::array<uint8_t, kMouseButtonCount> position{};

  MouseLayout() { Clear(); }
  void Clear() { position.fill(kMouseNoPosition); }
  bool HasButton(int button) const {
    return button >= 0 && button < kMouseButtonCount && position[button] != kMouseNoPosition;
  }
  // Each button takes the first device position whose code equals its
  // layout code; the others keep kMouseNoPosition.
  void RebuildMap();
  MouseDpiLimits Dpi() const;
};

// The DPI limits of an information block.
MouseDpiLimits MouseDpiLimitsOf(const std::array<uint8_t, kDeviceInfoSize>& info);

// Discovery as on connecting, each command behind the receiver guard:
// BeginConfig, ReadDeviceInfo, block size key count × 3, ReadKeyTable,
// EndConfig, then the map. Stops at the first failure without EndConfig.
// Returns kCommandSuccess; kCommandNoReply when the channel is closed or the
// guard failed; kLayoutTooManyKeys when the block size was refused; or the
// failing command's result. The map is built only from a complete read.
int ReadMouseLayout(CDeviceChannel& channel, MouseLayout& layout);
