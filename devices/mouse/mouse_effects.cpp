/*
 * Implements the mouse's own preview steps (wave, ripple and reactive fade), which paint a
 * PreviewFrame from a LightInfoRecord, plus the speed-threshold lookup. Wave and ripple are static
 * and keep their position in the caller's EffectCounters and ReactiveBuffers, so the lighting
 * thread owns that state. The fade keeps each light's phase, brightness and hue inside the object
 * under lock_, because StartPulse runs on a listener thread while the steps run on the lighting
 * thread.
 */
#include "devices/mouse/mouse_effects.h"

#include <algorithm>

#include "devices/lighting_tables.h"
#include "devices/preview_steps.h"

namespace {

constexpr int kWheelLimit = 192;
constexpr int kRippleLimit = 192;
// A pulse enters at steps 0, 32, 64 and so on, six per 192-step cycle.
constexpr int kRipplePulseEvery = 32;
// From StartPulse's 255, the first fade step stays at 255 and turns to falling; 17 more steps of
// 15 then reach 0.
constexpr uint8_t kReactiveStep = 15;

void PaintGroup(PreviewFrame& frame, int group, const PreviewColour& colour) {
  const MouseLightGroup& g = kMouseLightGroups[group];
  for (int i = 0; i < g.count; ++i)
    if (g.lights[i] < frame.size()) frame[g.lights[i]] = colour;
}

uint8_t Scaled(uint8_t level, uint8_t value) {
  // Example: value 128 gives half of the level's brightness, rounded down.
  return static_cast<uint8_t>(BrightnessOfLevel(level) * value / 256);
}

}  // namespace

int MouseEffectThreshold(int effect, int speed) {
  if (effect < 0 || effect >= kMouseEffectCount) return -1;
  // Speed is clamped, so 7 reads as 4 and -1 as 0.
  return kMouseEffectThresholds[effect][std::clamp(speed, 0, 4)];
}

void CMouseEffects::StepWave(PreviewFrame& frame, const LightInfoRecord& info,
                             EffectCounters& counters) {
  const bool multicolour = info.MultiColor != 0;
  const int limit = multicolour ? kWheelLimit : static_cast<int>(kSingleColourWaveCurve.size());
  // info.Fx picks the direction in which the counter cycles.
  counters.step = AdvanceCyclic(counters.step, limit, info.Fx != 0);
  for (int g = 0; g < kMouseLightGroupCount; ++g) {
    // Groups are 7 steps apart: at step 10, group 2 reads index 25.
    const int at = counters.step + 1 + 7 * g;
    if (multicolour) {
      const WheelColour& c = kColourWheel[at % kWheelLimit];
      PaintGroup(frame, g, {c.red, c.green, c.blue, BrightnessOfLevel(info.Light)});
    } else {
      const uint8_t value = kSingleColourWaveCurve[at % kSingleColourWaveCurve.size()];
      PaintGroup(frame, g, {info.Red, info.Green, info.Blue, Scaled(info.Light, value)});
    }
  }
}

void CMouseEffects::StepRipple(PreviewFrame& frame, const LightInfoRecord& info,
                               EffectCounters& counters, ReactiveBuffers& reactive) {
  const bool upward = info.Fx != 0;
  counters.step = AdvanceCyclic(counters.step, kRippleLimit, upward);
  // The pulse enters at the start end of the chosen direction.
  if (counters.step % kRipplePulseEvery == 0)
    reactive.columns[upward ? 0 : kMouseLightGroupCount - 1] = 1;
  LightPressedColumns(reactive);
  RotateColumns(reactive, upward);
  // A pulse that went round leaves the buffer instead of entering again.
  reactive.columns[upward ? 0 : kColumnCount - 1] = 0;
  for (int g = 0; g < kMouseLightGroupCount; ++g) {
    const uint8_t value = DecayKeyBrightness(reactive, g, kMouseEffectRipple);
    PreviewColour colour{info.Red, info.Green, info.Blue, Scaled(info.Light, value)};
    if (info.MultiColor) {
      // Groups are 12 wheel steps apart in the ripple.
      const WheelColour& c = kColourWheel[(counters.step + 12 * g) % kWheelLimit];
      colour = {c.red, c.green, c.blue, colour.brightness};
    }
    PaintGroup(frame, g, colour);
  }
}

void CMouseEffects::StepReactiveFade(PreviewFrame& frame, const LightInfoRecord& info) {
  std::lock_guard<std::mutex> lock(lock_);
  for (size_t i = 0; i < lights_.size() && i < frame.size(); ++i) {
    MouseReactiveLight& light = lights_[i];
    if (light.phase == 1) {
      light.brightness = static_cast<uint8_t>(std::min(255, light.brightness + kReactiveStep));
      // Reaching 255 switches the light to falling.
      if (light.brightness == 255) light.phase = 2;
    } else if (light.phase == 2) {
      light.brightness = light.brightness > kReactiveStep
                             ? static_cast<uint8_t>(light.brightness - kReactiveStep)
                             : 0;
      // Reaching 0 returns the light to idle.
      if (light.brightness == 0) light.phase = 0;
    }
    PreviewColour colour{info.Red, info.Green, info.Blue, Scaled(info.Light, light.brightness)};
    if (info.MultiColor) {
      const WheelColour& c = kColourWheel[light.hue];
      colour = {c.red, c.green, c.blue, colour.brightness};
    }
    frame[i] = colour;
  }
}

void CMouseEffects::StartPulse(const std::function<uint8_t(int)>& hue) {
  std::lock_guard<std::mutex> lock(lock_);
  for (size_t i = 0; i < lights_.size(); ++i)
    lights_[i] = {1, 255, static_cast<uint8_t>(hue(static_cast<int>(i)) % kWheelLimit)};
}

void CMouseEffects::ResetReactive() {
  std::lock_guard<std::mutex> lock(lock_);
  lights_.fill({});
}

std::array<MouseReactiveLight, kMouseLightCount> CMouseEffects::ReactiveLights() const {
  std::lock_guard<std::mutex> lock(lock_);
  return lights_;
}
