/*
 * Decodes the keyboard's 16-bit event codes and converts colours between the preview's per-key
 * frame and the device's per-LED byte tables. ForEachLitKey maps each key number through the
 * layout's LED map to a 3-byte offset. BuildCustomColourTable, MergeCustomColourTable and
 * BuildLightFrame all use it. The read and write functions move tables of key count × 3 bytes
 * through the channel.
 */
#include "devices/keyboard/keyboard_protocol.h"

#include <algorithm>

#include "devices/keyboard/keyboard_settings_block.h"
#include "link/command_result.h"
#include "link/device_channel.h"

KeyboardEvent DecodeKeyboardEvent(uint16_t code, const KeyboardLayout& layout) {
  KeyboardEvent e;
  if (code == kEventSyncRequest) {
    e.kind = KeyboardEventKind::kSyncRequest;
    return e;
  }
  if (code == kEventReloadRequest) {
    e.kind = KeyboardEventKind::kReloadRequest;
    return e;
  }
  // Any other code below 1026 stays kNone.
  if (code < kEventReloadRequest) return e;
  const uint8_t h = static_cast<uint8_t>(code >> 8);
  const uint8_t l = static_cast<uint8_t>(code & 0xFF);
  // The profile sits in the low nibble; for example, 0x1132 gives profile 2, and because the high
  // byte is 0x11, byte 17 becomes 3.
  if (h == 0x10 || h == 0x11) {
    e.kind = KeyboardEventKind::kProfileChanged;
    e.activeProfile = l & 0x0F;
    if (h == 0x11) e.settingsByte17 = l >> 4;
    return e;
  }
  // For example, 0xA205: the profile is 2, (0xA2 >> 4) & 7 is 2 and the low byte's top bit is
  // clear, so byte 17 becomes 5.
  if ((h & 0x80) != 0) {
    e.kind = KeyboardEventKind::kProfileChanged;
    e.activeProfile = h & 0x0F;
    if (((h >> 4) & 7) == 2 && (l & 0x80) == 0) e.settingsByte17 = l & 0x7F;
    return e;
  }
  // A position with no key number still yields the event, with keyNumber -1; every other high byte
  // stays kNone.
  if (h == 0x05 || h == 0x06) {
    e.kind = h == 0x05 ? KeyboardEventKind::kKeyPress : KeyboardEventKind::kKeyEvent;
    e.position = l;
    e.keyNumber = layout.KeyAtPosition(l);
  }
  return e;
}

namespace {

// Calls put(led, light) for every key with an LED whose entry fits size bytes.
template <typename Put>
void ForEachLitKey(const KeyboardLayout& layout, size_t lights, size_t size, Put put) {
  for (size_t key = 0; key < lights && key < kKeyboardKeyNumbers; ++key) {
    const uint8_t led = layout.led[key];
    // Keys without an LED, or whose LED entry would run past size, are skipped, so the callback
    // never writes out of range.
    if (led == kNoKeyPosition || static_cast<size_t>(led) * 3 + 3 > size) continue;
    put(static_cast<size_t>(led) * 3, key);
  }
}

}  // namespace

std::vector<uint8_t> BuildCustomColourTable(const PreviewFrame& lights,
                                            const KeyboardLayout& layout, bool scaled) {
  // Always 512 bytes whatever the key count, zero where no key's LED lands.
  std::vector<uint8_t> table(kLightTableStride, 0);
  ForEachLitKey(layout, lights.size(), table.size(), [&](size_t at, size_t key) {
    const PreviewColour& c = lights[key];
    table[at] = scaled ? ScaleChannel(c.red, c.brightness) : c.red;
    table[at + 1] = scaled ? ScaleChannel(c.green, c.brightness) : c.green;
    table[at + 2] = scaled ? ScaleChannel(c.blue, c.brightness) : c.blue;
  });
  return table;
}

uint8_t StoredChannelOf(uint8_t read, uint8_t stored, uint8_t brightness) {
  // For example, stored 200 at brightness 128 scales to 100, so a read of 100 keeps 200.
  if (read == stored || ScaleChannel(stored, brightness) == read) return stored;
  if (brightness == 0) return read;
  // The smallest v with (v × brightness) >> 8 == read.
  const int value = (read * 256 + brightness - 1) / brightness;
  return static_cast<uint8_t>(std::min(value, 255));
}

bool MergeCustomColourTable(const std::vector<uint8_t>& table, const KeyboardLayout& layout,
                            uint8_t brightness, std::vector<RgbaColor>& colours) {
  bool changed = false;
  ForEachLitKey(layout, colours.size(), table.size(), [&](size_t at, size_t key) {
    RgbaColor& c = colours[key];
    const RgbaColor merged{StoredChannelOf(table[at], c.Red, brightness),
                           StoredChannelOf(table[at + 1], c.Green, brightness),
                           StoredChannelOf(table[at + 2], c.Blue, brightness), c.Alpha};
    // Alpha is carried over and never counts as a change.
    changed |= merged.Red != c.Red || merged.Green != c.Green || merged.Blue != c.Blue;
    c = merged;
  });
  return changed;
}

int WriteCustomColourTable(CDeviceChannel& channel, const KeyboardLayout& layout, int group,
                           const std::vector<uint8_t>& table) {
  const uint32_t length = static_cast<uint32_t>(layout.keyCount) * 3;
  // The table must hold at least key count × 3 bytes, because that many are sent from it.
  if (group < 0 || group >= kCustomColourGroups || table.size() < length) return kCommandBadRange;
  return channel.WriteLightTable(table.data(), length, static_cast<uint32_t>(group),
                                 kLightTableStride);
}

int ReadCustomColourTable(CDeviceChannel& channel, const KeyboardLayout& layout, int group,
                          std::vector<uint8_t>& table) {
  const uint32_t length = static_cast<uint32_t>(layout.keyCount) * 3;
  if (group < 0 || group >= kCustomColourGroups) return kCommandBadRange;
  std::vector<uint8_t> read(length, 0);
  const int result =
      channel.ReadLightTable(read.data(), length, static_cast<uint32_t>(group), kLightTableStride);
  // On failure the caller's table is left as it was.
  if (result == kCommandSuccess) table = std::move(read);
  return result;
}

std::vector<uint8_t> BuildLightFrame(const PreviewFrame& lights, const KeyboardLayout& layout) {
  // Sized by key count, so an LED at or past keyCount has no room and its key is left out.
  std::vector<uint8_t> frame(static_cast<size_t>(layout.keyCount) * 3, 0);
  ForEachLitKey(layout, lights.size(), frame.size(), [&](size_t at, size_t key) {
    const PreviewColour& c = lights[key];
    frame[at] = ScaleChannel(c.red, c.brightness);
    frame[at + 1] = ScaleChannel(c.green, c.brightness);
    frame[at + 2] = ScaleChannel(c.blue, c.brightness);
  });
  return frame;
}
