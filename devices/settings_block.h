#pragma once
// What the device classes' settings blocks have in common. Each device profile
// has a block in the device's parameter memory (parameter offset 0 holds the
// active profile); bytes 0 to 8 are laid out alike:
//
// Byte  meaning                         profile field
//  0    active profile                  —
//  1    effect code                     LightInfo SelectItem via the effect code list
//  2    brightness level 0..4           LightInfo Light
//  3    speed, 4 − page speed           LightInfo Speed
//  4    direction                       LightInfo Fx
//  5    multicolour                     LightInfo MultiColor
//  6-8  red, green, blue                LightInfo Red, Green, Blue
//
// The blocks' strides and sizes differ by class (and a class may read at one
// stride and write at another); the classes' own headers say the rest.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "profiles/profile_records.h"

class CDeviceChannel;

// Highest brightness and speed level.
inline constexpr uint8_t kMaxLightLevel = 4;

// The lighting a device object mirrors from its block.
struct DeviceLightState {
  uint8_t activeProfile = 0;
  uint8_t effect = 0;  // effect number of the page
  uint8_t brightness = 0;
  uint8_t speed = 0;  // page speed
  uint8_t direction = 0;
  uint8_t multicolour = 0;
  uint8_t red = 0, green = 0, blue = 0;
};

// Page speed ↔ device speed (4 − speed); either above 4 counts as 4.
uint8_t SwapSpeed(uint8_t speed);
// The first effect number whose device code is `code`; -1 when none.
int EffectNumberOfCode(int code, const std::vector<int>& effectCodes);

// The block as the object keeps it: byte 0 := the active profile, byte 1
// the effect code turned into the effect number (a code missing from the
// list stays); the state takes them and the lighting of bytes 2 to 8.
void DecodeBlockHead(uint8_t* block, uint8_t activeProfile, const std::vector<int>& effectCodes,
                     DeviceLightState& state);
// Bytes 2 to 8 from the light record: brightness above level 4 as 4, the
// speed swapped, direction and multicolour as 0 or 1.
void EncodeLightBytes(uint8_t* block, const LightInfoRecord& light);
// The state's lighting from bytes 1 to 8 of a block whose byte 1 already
// holds the effect number (a device speed above 4 reads as page speed 0).
void DecodeLightBytes(const uint8_t* block, DeviceLightState& state);
// The light record's effect, brightness, speed, direction, multicolour and
// colour from the state, and the state's from the record.
void LightOfState(const DeviceLightState& state, LightInfoRecord& light);
void MirrorLight(const LightInfoRecord& light, DeviceLightState& state);

// ReadParameters of the active profile (offset 0), then `size` bytes of the
// block of `profile` (the active one when profile < 0) at profile × stride.
// block is zero unless its read succeeded, active 0 unless the first did. Returns
// kCommandSuccess, kCommandNoReply with the channel closed, or the first
// failing result.
int ReadParameterBlock(CDeviceChannel& channel, int profile, uint8_t* block, size_t size,
                       uint32_t stride, uint8_t& activeProfile);
// BeginConfig, WriteParameters of `size` bytes at profile × stride, EndConfig
// (nothing is sent with the channel closed: kCommandNoReply). Returns
// kCommandSuccess or the first failing result.
int WriteParameterBlock(CDeviceChannel& channel, int profile, const uint8_t* block, size_t size,
                        uint32_t stride);
