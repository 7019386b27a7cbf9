#include "devices/keyboard/keyboard_settings_block.h"

#include <algorithm>

#include "link/command_result.h"
#include "link/device_channel.h"

namespace {

constexpr uint8_t kCustomColourEffect = 19;

uint8_t Flag(int value) { return value != 0 ? 1 : 0; }
// An entry of a list of count: itself when in the list, else the first.
uint8_t Entry(int value, int count) {
  return static_cast<uint8_t>(value >= 0 && value < count ? value : 0);
}

}  // namespace

SettingsBlock EncodeSettingsBlock(const SettingsBlock& last, const LightInfoRecord& light,
                                  const KbSystemStages& stages, const std::vector<int>& effectCodes,
                                  uint8_t activeProfile) {
  SettingsBlock b = last;
  b[19] = Flag(stages.WFlag);
  b[20] = Flag(stages.Key6Flag);
  b[21] = Flag(stages.WinFlag);
  b[22] = Entry(stages.PollingRate, kKeyboardPollingRates);
  b[29] = Flag(stages.Kyelatency);
  // An effect without a code of its own (a custom effect of the light
  // library) is the keyboard's custom effect, effect 0. Without a list the
  // codes are the effect numbers.
  const size_t effects = effectCodes.empty() ? kKeyboardEffectNumbers : effectCodes.size();
  const size_t effect = light.SelectItem < effects ? light.SelectItem : 0;
  const int code = effectCodes.empty() ? static_cast<int>(effect) : effectCodes[effect];
  b[1] = static_cast<uint8_t>(code);
  EncodeLightBytes(b.data(), light);
  b[18] = Entry(light.ZZCCLedMode, kAlternateModes);
  b[25] = static_cast<uint8_t>(CustomGroupOf(light.CustomGroup));
  b[16] = 0;
  b[27] = 0;
  b[0] = activeProfile;
  // The two software-driven effects run on the host; the device is told so.
  if (code == 29 || code == 30) b[1] = kSoftwareEffectCode;
  return b;
}

DecodedSettings DecodeSettingsBlock(const SettingsBlock& raw, uint8_t activeProfile,
                                    const std::vector<int>& effectCodes,
                                    const LightInfoRecord& previousLight,
                                    const KbSystemStages& profileStages) {
  DecodedSettings d;
  d.block = raw;
  d.block[16] = 0;
  DecodeBlockHead(d.block.data(), activeProfile, effectCodes, d.state);
  const SettingsBlock& b = d.block;
  KeyboardDeviceState& s = d.state;
  s.alternateMode = b[18];
  s.customGroup = b[25];
  if (s.effect == kSoftwareEffectCode) s.effect = previousLight.SelectItem;

  d.light = previousLight;
  LightOfState(s, d.light);
  d.light.ZZCCLedMode = s.alternateMode;
  d.light.CustomGroup = s.customGroup;
  d.effectChanged = s.effect != previousLight.SelectItem || s.effect == kCustomColourEffect;

  d.stages = profileStages;
  d.stages.Key6Flag = b[20];
  d.stages.WinFlag = b[21];
  d.stages.WFlag = b[19];
  d.stages.Kyelatency = b[29];
  return d;
}

int ReadSettingsBlock(CDeviceChannel& channel, int profile, SettingsBlock& raw,
                      uint8_t& activeProfile) {
  return ReadParameterBlock(channel, profile, raw.data(), kSettingsBlockSize, kSettingsBlockStride,
                            activeProfile);
}

int WriteSettingsBlock(CDeviceChannel& channel, int profile, const SettingsBlock& block) {
  return WriteParameterBlock(channel, profile, block.data(), kSettingsBlockSize,
                             kSettingsBlockStride);
}
