#pragma once
// The keyboard's smaller exchanges and their data: device events, the power
// status block, per-key custom colours and software lighting frames. Colours
// come per key number (the preview's lights); the device takes them per LED
// index through the layout's LED map.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/keyboard/keyboard_layout.h"
#include "devices/power_status.h"
#include "devices/preview_state.h"
#include "profiles/profile_records.h"

class CDeviceChannel;

// ---- Device events ----

inline constexpr uint16_t kEventSyncRequest = 1025;
inline constexpr uint16_t kEventReloadRequest = 1026;

enum class KeyboardEventKind {
  kNone,            // a code the keyboard gives no meaning
  kSyncRequest,     // 1025: read the settings again
  kReloadRequest,   // 1026: also reload the profile list and the profile
  kProfileChanged,  // the keyboard switched profile (activeProfile, maybe byte 17)
  kKeyPress,        // 0x5xx: a key went down at a device position
  kKeyEvent,        // 0x6xx: the second kind of key event
};

struct KeyboardEvent {
  KeyboardEventKind kind = KeyboardEventKind::kNone;
  int activeProfile = -1;
  int settingsByte17 = -1;  // new value of settings byte 17, -1 unchanged
  int position = -1;        // device key position of a key event
  int keyNumber = -1;       // its key number, -1 when the position has none
};

// What an event code means. The device object acts on it: a profile change
// updates the active profile and byte 17 and shows them, a key event with a
// key number goes to the reactive effects once.
KeyboardEvent DecodeKeyboardEvent(uint16_t code, const KeyboardLayout& layout);

// ---- Custom colours and lighting frames ----

inline constexpr uint32_t kLightTableStride = 512;
inline constexpr int kCustomColourEffect = 19;

// One channel value scaled by brightness: the high byte of the 16-bit product.
inline uint8_t ScaleChannel(uint8_t value, uint8_t brightness) {
  return static_cast<uint8_t>((value * brightness) >> 8);
}

// A 512-byte custom colour table: entry c (LED index c) = the colour of the
// key lit by that LED, scaled by its brightness when scaled is set. Keys
// whose LED lies past the table are left out.
std::vector<uint8_t> BuildCustomColourTable(const PreviewFrame& lights,
                                            const KeyboardLayout& layout, bool scaled);

// One byte of a custom colour table read back from the keyboard as the
// stored colour channel it stands for. The keyboard holds the stored colours
// scaled by the brightness (WriteCustomColours) or, for keys just painted,
// as they are: a stored value the byte matches either way stays. Any other
// byte takes the smallest value that scaled gives it back (255 when none
// does; the byte itself at brightness 0, where every value scales to 0), so
// that writing the result again sends the same byte.
uint8_t StoredChannelOf(uint8_t read, uint8_t stored, uint8_t brightness);

// The stored colours (per key number) that a custom colour table read from
// the keyboard gives: StoredChannelOf for each channel of a key with an LED
// entry in the table; other keys and every alpha stay. True when any colour
// changed.
bool MergeCustomColourTable(const std::vector<uint8_t>& table, const KeyboardLayout& layout,
                            uint8_t brightness, std::vector<RgbaColor>& colours);

// WriteLightTable of key count × 3 bytes of the table for group (stride 512).
// A group that is not one of the keyboard's (0 to 3) is refused with
// kCommandBadRange, nothing sent.
int WriteCustomColourTable(CDeviceChannel& channel, const KeyboardLayout& layout, int group,
                           const std::vector<uint8_t>& table);
// ReadLightTable of key count × 3 bytes for group (refused as above).
int ReadCustomColourTable(CDeviceChannel& channel, const KeyboardLayout& layout, int group,
                          std::vector<uint8_t>& table);

// A software lighting frame: key count × 3 bytes, entry c = the scaled colour
// of the key lit by LED c.
std::vector<uint8_t> BuildLightFrame(const PreviewFrame& lights, const KeyboardLayout& layout);
