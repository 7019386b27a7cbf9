/*
 * Converts between a device's settings-block bytes and the page's light record and mirrored state,
 * and reads and writes whole blocks over a device channel. A read takes the active profile first,
 * then the chosen profile's block at profile × stride. DecodeBlockHead turns the raw code in byte
 * 1 into the effect number before DecodeLightBytes copies bytes 1 to 8 into the state. A write
 * puts its single parameter write between BeginConfig and EndConfig.
 */
#include "devices/settings_block.h"

#include <algorithm>
#include <cstring>

#include "link/command_result.h"
#include "link/device_channel.h"

namespace {

uint8_t Flag(int value) { return value != 0 ? 1 : 0; }

}  // namespace

uint8_t SwapSpeed(uint8_t speed) {
  // The clamp comes first, so the subtraction never goes below zero: 1 becomes 3, and 9 becomes 0.
  return static_cast<uint8_t>(kMaxLightLevel - std::min(speed, kMaxLightLevel));
}

int EffectNumberOfCode(int code, const std::vector<int>& effectCodes) {
  for (size_t k = 0; k < effectCodes.size(); ++k)
    if (effectCodes[k] == code) return static_cast<int>(k);
  return -1;
}

void EncodeLightBytes(uint8_t* b, const LightInfoRecord& light) {
  b[2] = std::min(light.Light, kMaxLightLevel);
  b[3] = SwapSpeed(light.Speed);
  b[4] = Flag(light.Fx);
  b[5] = Flag(light.MultiColor);
  b[6] = light.Red;
  b[7] = light.Green;
  b[8] = light.Blue;
}

void DecodeLightBytes(const uint8_t* b, DeviceLightState& s) {
  s.effect = b[1];
  s.brightness = b[2];
  // A raw device speed above 4 decodes as 0, where SwapSpeed would treat it as 4 and also give 0.
  s.speed = b[3] > kMaxLightLevel ? 0 : SwapSpeed(b[3]);
  s.direction = b[4];
  s.multicolour = b[5];
  s.red = b[6];
  s.green = b[7];
  s.blue = b[8];
}

void DecodeBlockHead(uint8_t* block, uint8_t activeProfile, const std::vector<int>& effectCodes,
                     DeviceLightState& state) {
  block[0] = activeProfile;
  // An unknown code stays in byte 1 as it is, so state.effect then holds the device code.
  if (const int effect = EffectNumberOfCode(block[1], effectCodes); effect >= 0)
    block[1] = static_cast<uint8_t>(effect);
  state.activeProfile = activeProfile;
  DecodeLightBytes(block, state);
}

void LightOfState(const DeviceLightState& s, LightInfoRecord& light) {
  light.SelectItem = s.effect;
  light.Light = s.brightness;
  light.Speed = s.speed;
  light.Fx = s.direction;
  light.MultiColor = s.multicolour;
  light.Red = s.red;
  light.Green = s.green;
  light.Blue = s.blue;
}

void MirrorLight(const LightInfoRecord& light, DeviceLightState& s) {
  s.effect = light.SelectItem;
  s.brightness = light.Light;
  s.speed = light.Speed;
  s.direction = light.Fx;
  s.multicolour = light.MultiColor;
  s.red = light.Red;
  s.green = light.Green;
  s.blue = light.Blue;
}

int ReadParameterBlock(CDeviceChannel& channel, int profile, uint8_t* block, size_t size,
                       uint32_t stride, uint8_t& activeProfile) {
  std::memset(block, 0, size);
  activeProfile = 0;
  if (!channel.IsOpen()) return kCommandNoReply;
  uint8_t active = 0;
  int result = channel.ReadParameters(&active, 1, 0);
  if (result != kCommandSuccess) return result;
  activeProfile = active;
  // A negative profile picks the active one just read: active 2 with stride 64 reads at offset
  // 128.
  const uint32_t which = profile < 0 ? active : static_cast<uint32_t>(profile);
  std::vector<uint8_t> read(size, 0);
  result = channel.ReadParameters(read.data(), static_cast<uint32_t>(size), which * stride);
  if (result == kCommandSuccess) std::memcpy(block, read.data(), size);
  return result;
}

int WriteParameterBlock(CDeviceChannel& channel, int profile, const uint8_t* block, size_t size,
                        uint32_t stride) {
  if (!channel.IsOpen()) return kCommandNoReply;
  int first = channel.BeginConfig();
  const int written = channel.WriteParameters(block, static_cast<uint32_t>(size),
                                              static_cast<uint32_t>(profile) * stride);
  // EndConfig runs even after a failed write, and the first failure among the three calls is the
  // one returned.
  if (first == kCommandSuccess) first = written;
  const int ended = channel.EndConfig();
  if (first == kCommandSuccess) first = ended;
  return first;
}
