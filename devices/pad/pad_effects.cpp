/*
 * Computes the mouse pad's wave preview and holds the light pairs used by its group ripple. Each
 * call advances the shared step counter, then fills up to 15 lights from the colour wheel or from
 * the single-colour wave curve. Each light is offset by 7 places, so the pattern moves along the
 * edge.
 */
#include "devices/pad/pad_effects.h"

#include <algorithm>

#include "devices/lighting_tables.h"
#include "devices/preview_steps.h"

namespace {

// Size of the colour wheel: the step counter and each wheel lookup wrap at 192.
constexpr int kWheelLimit = 192;

// The level's brightness times the curve value, over 256: brightness 255 and value 128 give 127.
uint8_t Scaled(uint8_t level, uint8_t value) {
  return static_cast<uint8_t>(BrightnessOfLevel(level) * value / 256);
}

}  // namespace

const std::array<LightGroup, kPadLightGroupCount> kPadLightGroups = {{
    {1, 14},
    {2, 13},
    {3, 12},
    {4, 11},
    {5, 10},
    {6, 9},
    {7, 8},
}};

void StepPadWave(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters) {
  const bool multicolour = info.MultiColor != 0;
  const int limit = multicolour ? kWheelLimit : static_cast<int>(kSingleColourWaveCurve.size());
  counters.step = AdvanceCyclic(counters.step, limit, info.Fx != 0);
  // At most 15 lights and never more than the frame holds, so a shorter frame is not overrun.
  const int lights = std::min<int>(kPadLightCount, static_cast<int>(frame.size()));
  for (int i = 0; i < lights; ++i) {
    // For example, step 10 and light 2 give 25, so multicolour shows wheel entry 25.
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
