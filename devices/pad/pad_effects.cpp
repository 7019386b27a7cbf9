#include "devices/pad/pad_effects.h"

#include <algorithm>

#include "devices/lighting_tables.h"
#include "devices/preview_steps.h"

namespace {

constexpr int kWheelLimit = 192;
constexpr int kRippleLimit = 192;
constexpr int kRipplePulseEvery = 32;
constexpr int kGroupColumns = 8;
constexpr uint8_t kStepThresholds[5] = {8, 6, 4, 2, 1};

uint8_t Scaled(uint8_t level, uint8_t value) {
  return static_cast<uint8_t>(BrightnessOfLevel(level) * value / 256);
}

PreviewColour RippleColour(const LightInfoRecord& info, int step, int index, uint8_t value) {
  const uint8_t brightness = Scaled(info.Light, value);
  if (!info.MultiColor) return {info.Red, info.Green, info.Blue, brightness};
  const WheelColour& c = kColourWheel[(step + 12 * index) % kWheelLimit];
  return {c.red, c.green, c.blue, brightness};
}

// The common part of both ripples: advance the step, feed a pulse every 32
// steps at the column `entry`, and every second pass light the pulsed
// columns and move `columns` of the buffer. Returns whether a pulse sits at
// the leading end.
bool AdvanceRipple(EffectCounters& counters, ReactiveBuffers& reactive, int columns, bool upward,
                   bool stepUpward) {
  counters.step = AdvanceCyclic(counters.step, kRippleLimit, stepUpward);
  const int entry = upward ? 0 : columns - 1;
  if (counters.step % kRipplePulseEvery == 0) reactive.columns[entry] = 1;
  counters.spare = static_cast<uint8_t>(counters.spare ^ 1);
  if (counters.spare != 0) {
    LightPressedColumns(reactive);
    RotateColumnRange(reactive, columns, upward);
    // A pulse that went round leaves the buffer instead of entering again.
    reactive.columns[entry] = 0;
  }
  return reactive.columns[upward ? columns - 1 : 0] != 0;
}

}  // namespace

const std::array<std::array<uint8_t, 2>, kPadLightGroupCount> kPadLightGroups = {{
    {1, 14},
    {2, 13},
    {3, 12},
    {4, 11},
    {5, 10},
    {6, 9},
    {7, 8},
}};

int PadEffectThreshold(int effect, int speed) {
  if (effect < 0 || effect == kPadEffectCustom || effect > kPadEffectOff) return -1;
  return kStepThresholds[std::clamp(speed, 0, 4)];
}

void StepPadWave(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters) {
  const bool multicolour = info.MultiColor != 0;
  const int limit = multicolour ? kWheelLimit : static_cast<int>(kSingleColourWaveCurve.size());
  counters.step = AdvanceCyclic(counters.step, limit, info.Fx != 0);
  const int lights = std::min<int>(kPadLightCount, static_cast<int>(frame.size()));
  for (int i = 0; i < lights; ++i) {
    const int at = counters.step + 1 + 7 * i;
    if (multicolour) {
      const WheelColour& c = kColourWheel[at % kWheelLimit];
      frame[i] = {c.red, c.green, c.blue, BrightnessOfLevel(info.Light)};
    } else {
      const uint8_t value = kSingleColourWaveCurve[at % kSingleColourWaveCurve.size()];
      frame[i] = {info.Red, info.Green, info.Blue, Scaled(info.Light, value)};
    }
  }
}

void StepPadGroupRipple(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters,
                        ReactiveBuffers& reactive) {
  const bool upward = info.Fx == 0;  // against the set direction
  const bool leading = AdvanceRipple(counters, reactive, kGroupColumns, upward, info.Fx != 0);
  for (int g = 0; g < kPadLightGroupCount; ++g) {
    const uint8_t value = DecayKeyBrightness(reactive, g, kPadEffectGroupRipple);
    PreviewColour colour = RippleColour(info, counters.step, g, value);
    const uint8_t first = kPadLightGroups[g][0];
    if (first >= frame.size()) continue;
    if (info.MultiColor && leading) {
      const PreviewColour held = frame[first];
      colour = {held.red, held.green, held.blue, colour.brightness};
    }
    for (uint8_t light : kPadLightGroups[g])
      if (light < frame.size()) frame[light] = colour;
  }
}

void StepPadLightRipple(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters,
                        ReactiveBuffers& reactive) {
  const bool upward = info.Fx != 0;
  AdvanceRipple(counters, reactive, kColumnCount, upward, upward);
  const int lights = std::min<int>(kPadLightCount, static_cast<int>(frame.size()));
  for (int i = 0; i < lights; ++i) {
    const uint8_t value = DecayKeyBrightness(reactive, i, kPadEffectLightRipple);
    frame[i] = RippleColour(info, counters.step, i, value);
  }
}
