/*
 * Holds the headset's zone table, its wave step and the conversion of a preview frame into the
 * twelve reports the headset takes. The wave advances the shared step counter and fills each light
 * from the colour wheel or the single-colour curve; the report builder first scales each light
 * into three capped channel arrays, then slices them by channel, target and half.
 */
#include "devices/headset/headset_effects.h"

#include <algorithm>

#include "devices/lighting_tables.h"
#include "devices/preview_steps.h"

namespace {

constexpr int kWheelLimit = 192;
constexpr uint8_t kTargets[2] = {0x22, 0x44};
// Sub-command bytes; the channel index 0 to 2 is added, so red, green, blue are 0xAA to 0xAC here.
constexpr uint8_t kFirstHalf = 0xAA;   // + channel: lights 0 to 6
constexpr uint8_t kSecondHalf = 0xAD;  // + channel: lights 7 to 12
constexpr int kFirstHalfLights = 7;

}  // namespace

// Each group is a pair of facing lights; {6, 6} is the logo alone.
const std::array<LightGroup, kHeadsetZoneCount> kHeadsetZones = {{
    {0, 12},
    {1, 11},
    {2, 10},
    {3, 9},
    {4, 8},
    {5, 7},
    {6, 6},
}};

void StepHeadsetWave(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters) {
  const int lights = std::min<int>(kHeadsetLightCount, static_cast<int>(frame.size()));
  const uint8_t level = BrightnessOfLevel(info.Light);
  if (info.MultiColor != 0) {
    counters.step = AdvanceCyclic(counters.step, kWheelLimit, info.Fx != 0);
    auto b = static_cast<uint8_t>(counters.step + 1);
    for (int i = 0; i < lights; ++i) {
      const WheelColour& c = kColourWheel[b];
      frame[i] = {c.red, c.green, c.blue, level};
      // Byte arithmetic: 176 + 80 wraps to 0, so b jumps back to the wheel's start.
      b = static_cast<uint8_t>(b >= 176 && b <= 239 ? b + 80 : b + 16);
    }
    return;
  }
  const int limit = static_cast<int>(kSingleColourWaveCurve.size());
  // A step left by another effect is clamped into the curve's range before it advances.
  counters.step = static_cast<uint8_t>(std::min<int>(counters.step, limit - 1));
  counters.step = static_cast<uint8_t>((counters.step + 3) % limit);
  uint8_t x = counters.step;
  for (int i = 0; i < lights; ++i) {
    const uint8_t value = kSingleColourWaveCurve[x % limit];
    // Level 255 with curve value 128 gives brightness 127.
    frame[i] = {info.Red, info.Green, info.Blue, static_cast<uint8_t>(level * value / 256)};
    // For example 86 goes to 0 and 80 to 90.
    x = static_cast<uint8_t>(x >= 86 && x <= 245 ? x - 86 : x + 10);
  }
}

HeadsetLightReports BuildHeadsetLightReports(const PreviewFrame& frame) {
  std::array<std::array<uint8_t, kHeadsetLightCount>, 3> channels{};
  const int lights = std::min<int>(kHeadsetLightCount, static_cast<int>(frame.size()));
  for (int i = 0; i < lights; ++i) {
    const PreviewColour& c = frame[i];
    const uint8_t values[3] = {c.red, c.green, c.blue};
    for (int k = 0; k < 3; ++k)
      channels[k][i] =
          static_cast<uint8_t>(std::min<int>(values[k] * c.brightness >> 8, kHeadsetChannelCap));
  }
  HeadsetLightReports reports{};
  size_t n = 0;
  for (int k = 0; k < 3; ++k) {
    for (uint8_t target : kTargets) {
      for (int half = 0; half < 2; ++half) {
        // n runs 0 to 11: three channels, two targets, two halves.
        HeadsetLightReport& r = reports[n++];
        r[0] = 0x00;
        r[1] = 0xFF;
        r[2] = target;
        r[3] = static_cast<uint8_t>((half == 0 ? kFirstHalf : kSecondHalf) + k);
        const int first = half == 0 ? 0 : kFirstHalfLights;
        const int count = half == 0 ? kFirstHalfLights : kHeadsetLightCount - kFirstHalfLights;
        // The second half carries six lights, so its byte 10 stays zero.
        for (int i = 0; i < count; ++i) r[4 + i] = channels[k][first + i];
      }
    }
  }
  return reports;
}
