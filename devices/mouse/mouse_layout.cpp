/*
 * Reads a mouse's layout over the channel and derives the button-to-position map and the DPI
 * limits from it. ReadMouseLayout runs BeginConfig and ReadDeviceInfo through a guarded batch and
 * takes the key count and macro memory from the information block. It then sizes the channel's
 * block to key count × 3 before reading the key table, so the read fits the table. Last, it
 * rebuilds the map and ends the configuration.
 */
#include "devices/mouse/mouse_layout.h"

#include <algorithm>
#include <cstring>

#include "devices/guarded_batch.h"
#include "devices/keyboard/keyboard_layout.h"  // kLayoutTooManyKeys

namespace {

// Little-endian: the bytes 0x25, 0x33 give 0x3325.
uint16_t U16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

}  // namespace

void MouseLayout::RebuildMap() {
  Clear();
  // Bounded by both the key count and the bytes actually held: a key count of 12 with a 30-byte
  // table scans 10 positions.
  const int positions = std::min<int>(keyCount, static_cast<int>(keyTable.size() / 3));
  for (int button = 0; button < kMouseButtonCount; ++button) {
    for (int k = 0; k < positions; ++k) {
      // All three code bytes must match; a code reported at two positions maps to the lower one
      // because of the break.
      if (std::memcmp(&keyTable[k * 3], kMouseButtonLayout[button].data(), 3) == 0) {
        position[button] = static_cast<uint8_t>(k);
        break;
      }
    }
  }
}

MouseDpiLimits MouseDpiLimitsOf(const std::array<uint8_t, kDeviceInfoSize>& info) {
  MouseDpiLimits d;
  d.sensor = U16(&info[9]);
  d.step = info[11];
  d.steps = U16(&info[12]);
  d.minimum = U16(&info[14]);
  return d;
}

MouseDpiLimits MouseLayout::Dpi() const { return MouseDpiLimitsOf(info); }

int ReadMouseLayout(CDeviceChannel& channel, MouseLayout& layout) {
  // Cleared before any early return, so a failed read leaves every button unmapped.
  layout.Clear();
  if (!channel.IsOpen()) return kCommandNoReply;
  CGuardedBatch batch(channel);
  std::array<uint8_t, kDeviceInfoSize> info{};
  if (!batch.Run([&] { return channel.BeginConfig(); })) return batch.Result();
  if (!batch.Run([&] { return channel.ReadDeviceInfo(info.data()); })) return batch.Result();
  layout.info = info;
  layout.keyCount = info[5];
  layout.macroMemoryUnits = info[6];
  // The key count comes from one byte, so at most 255 × 3 = 765 bytes are asked for; a refusal
  // returns without EndConfig.
  if (!channel.SetBlockSize(static_cast<uint16_t>(layout.keyCount * 3))) return kLayoutTooManyKeys;
  std::vector<uint8_t> keys(static_cast<size_t>(layout.keyCount) * 3);
  // A key count of 0 skips the read and leaves an empty table, so no button gets a position.
  if (!keys.empty() && !batch.Run([&] { return channel.ReadKeyTable(keys.data()); }))
    return batch.Result();
  layout.keyTable = std::move(keys);
  layout.RebuildMap();
  // The map is already built, so it stands even when EndConfig fails; that failure is still what
  // Result reports.
  batch.Run([&] { return channel.EndConfig(); });
  return batch.Result();
}
