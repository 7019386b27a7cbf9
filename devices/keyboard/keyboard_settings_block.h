#pragma once
// The keyboard's 30-byte settings block (one per device profile, in parameter
// memory at profile × 31; parameter offset 0 holds the active profile) and
// its translation to and from the profile's LightInfo and SystemStages.
// Bytes 0 to 8 are those of every device (devices/settings_block.h); effect
// codes 29 and 30 are sent as 0xFE.
//
// Byte  meaning                         profile field
// 16    zero on read and write          —
// 18    alternate mode                  LightInfo ZZCCLedMode
// 19    Windows-key related flag        SystemStages WFlag
// 20    six-key flag                    SystemStages Key6Flag
// 21    Windows-key lock                SystemStages WinFlag
// 22    polling rate (written only)     SystemStages PollingRate
// 25    custom lighting group           LightInfo CustomGroup
// 27    zero on write                   —
// 29    low latency                     SystemStages Kyelatency
// Bytes 9-15, 17, 23, 24, 26 and 28 are written back as last read; byte 17
// also follows the keyboard's profile events.
//
// Stored values outside the range the keyboard knows are never sent: an
// effect number outside the effect code list goes as effect 0 (the custom
// effect the keyboard plays itself, as for every custom effect), brightness
// and speed above level 4 as level 4, an alternate mode, polling rate or
// custom group outside its list as the first entry, and a flag as 0 or 1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/settings_block.h"
#include "profiles/profile_records.h"

class CDeviceChannel;

inline constexpr size_t kSettingsBlockSize = 30;
inline constexpr uint32_t kSettingsBlockStride = 31;
inline constexpr uint8_t kSoftwareEffectCode = 0xFE;
// Effect numbers with a device effect (0 to 30); the others are custom
// effects of the light library.
inline constexpr size_t kKeyboardEffectNumbers = 31;
// Highest brightness and speed level.
inline constexpr uint8_t kKeyboardMaxLevel = kMaxLightLevel;
// Custom lighting groups (each a colour table of the keyboard's light memory).
inline constexpr int kCustomColourGroups = 4;
// Entries of the alternate mode list and of the polling rate options.
inline constexpr int kAlternateModes = 4;
inline constexpr int kKeyboardPollingRates = 4;

// The custom group a stored (or read) group number stands for: itself when
// it is one of the keyboard's groups, else the first.
inline int CustomGroupOf(int group) {
  return group >= 0 && group < kCustomColourGroups ? group : 0;
}

using SettingsBlock = std::array<uint8_t, kSettingsBlockSize>;

// What the device object mirrors from the block.
struct KeyboardDeviceState : DeviceLightState {
  uint8_t alternateMode = 0;
  uint8_t customGroup = 0;
};

// The block to write: last block read, the profile's lighting and system
// options (range-checked as above), byte 0 = activeProfile. effectCodes maps
// the page's effect number (SelectItem) to the device's code.
SettingsBlock EncodeSettingsBlock(const SettingsBlock& last, const LightInfoRecord& light,
                                  const KbSystemStages& stages, const std::vector<int>& effectCodes,
                                  uint8_t activeProfile);

struct DecodedSettings {
  SettingsBlock block{};  // byte 0 the active profile, byte 1 the effect number, byte 16 zero
  KeyboardDeviceState state;
  LightInfoRecord light;       // previous LightInfo with the block's values
  KbSystemStages stages;       // previous stages with the block's flags
  bool effectChanged = false;  // the effect's state must be reset (changed, or custom colours)
};

// A block as read: effect code → effect number (the first list entry with
// that code; an unknown code stays), effect number 0xFE keeps the previous
// LightInfo effect, speed back to the page's numbering (a device speed above
// 4 reads as page speed 0, as on the mouse). Repeat, RepeatDelay and
// PollingRate keep their profile values.
DecodedSettings DecodeSettingsBlock(const SettingsBlock& raw, uint8_t activeProfile,
                                    const std::vector<int>& effectCodes,
                                    const LightInfoRecord& previousLight,
                                    const KbSystemStages& profileStages);

// ReadParameters of the active profile (offset 0) and then of the block of
// profile (the active one when profile < 0). The block is zero and active 0
// when the channel is closed. Returns kCommandSuccess or the first failure.
int ReadSettingsBlock(CDeviceChannel& channel, int profile, SettingsBlock& raw,
                      uint8_t& activeProfile);

// BeginConfig, WriteParameters of 30 bytes at profile × 31, EndConfig (nothing
// is sent with the channel closed). Returns kCommandSuccess or the first
// failing result; the device object reports success whatever it is, callers
// that must know (ruvemoctl) use it.
int WriteSettingsBlock(CDeviceChannel& channel, int profile, const SettingsBlock& block);
