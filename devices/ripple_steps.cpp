#include "devices/ripple_steps.h"

#include <algorithm>

#include "devices/lighting_tables.h"
#include "devices/preview_steps.h"

namespace {

constexpr int kWheelLimit = 192;
constexpr int kRippleLimit = 192;
constexpr int kRipplePulseEvery = 32;
constexpr int kGroupColumns = 8;

PreviewColour RippleColour(const LightInfoRecord& info, int step, int index, uint8_t value) {
  const auto brightness = static_cast<uint8_t>(BrightnessOfLevel(info.Light) * value / 256);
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

void StepGroupRipple(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters,
                     ReactiveBuffers& reactive, std::span<const LightGroup> groups, int mode) {
  const bool upward = info.Fx == 0;  // against the set direction
  const bool leading = AdvanceRipple(counters, reactive, kGroupColumns, upward, info.Fx != 0);
  for (size_t g = 0; g < groups.size(); ++g) {
    const uint8_t value = DecayKeyBrightness(reactive, static_cast<int>(g), mode);
    PreviewColour colour = RippleColour(info, counters.step, static_cast<int>(g), value);
    const uint8_t first = groups[g][0];
    if (first >= frame.size()) continue;
    if (info.MultiColor && leading) {
      const PreviewColour held = frame[first];
      colour = {held.red, held.green, held.blue, colour.brightness};
    }
    for (uint8_t light : groups[g])
      if (light < frame.size()) frame[light] = colour;
  }
}

void StepLightRipple(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters,
                     ReactiveBuffers& reactive, int lights, int mode) {
  const bool upward = info.Fx != 0;
  AdvanceRipple(counters, reactive, kColumnCount, upward, upward);
  lights = std::min<int>(lights, static_cast<int>(frame.size()));
  for (int i = 0; i < lights; ++i) {
    const uint8_t value = DecayKeyBrightness(reactive, i, mode);
    frame[i] = RippleColour(info, counters.step, i, value);
  }
}
