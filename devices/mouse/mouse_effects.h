#pragma once
// The mouse's own lighting preview effects over its 15 lights and the speed
// table its lighting thread runs them by. The other effects (spectrum,
// breathing, static, blink, the four-colour ones, off) are the shared steps
// of devices/preview_steps.h.
//
// Effect numbers: 0 wave, 1 spectrum, 2 breathing, 3 static, 4 blink,
// 5 ripple, 6 reactive fade, 7 four-colour breathing, 8 four-colour blink,
// 9 off; any other number is a custom effect (the custom-effect player runs
// on every pass).
//
// Threads: the steps run on the lighting thread. The reactive pulse starts
// on the wired listener thread (event 1027); the per-light reactive state is
// guarded by the object's own lock.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "devices/mouse/mouse_tables.h"
#include "devices/preview_state.h"
#include "profiles/profile_records.h"

inline constexpr int kMouseEffectWave = 0;
inline constexpr int kMouseEffectSpectrum = 1;
inline constexpr int kMouseEffectBreathing = 2;
inline constexpr int kMouseEffectStatic = 3;
inline constexpr int kMouseEffectBlink = 4;
inline constexpr int kMouseEffectRipple = 5;
inline constexpr int kMouseEffectReactive = 6;
inline constexpr int kMouseEffectBreathingFour = 7;
inline constexpr int kMouseEffectBlinkFour = 8;
inline constexpr int kMouseEffectOff = 9;

// Ticks (1 ms) between two steps of effect at page speed (a speed above 4
// reads as 4); -1 for an effect without a row (the custom-effect player).
int MouseEffectThreshold(int effect, int speed);

// Per light of the reactive fade.
struct MouseReactiveLight {
  uint8_t phase = 0;  // 0 idle, 1 rising, 2 falling
  uint8_t brightness = 0;
  uint8_t hue = 0;
};

class CMouseEffects {
 public:
  // Wave: the step counter cycles (limit 192 multicolour, 96 single colour)
  // in the direction of info.Fx; group g shows the colour wheel at
  // (step + 1 + 7g) mod 192 at the brightness level, or the lighting colour
  // at level × wave curve[(step + 1 + 7g) mod 96] / 256.
  static void StepWave(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters);
  // Ripple: the step counter cycles with limit 192; every 32 steps a pulse
  // enters the column buffer at the end the direction starts from. Each step
  // lights the pulsed columns, moves the buffer one place (a pulse that
  // went round leaves it) and fades each
  // group (DecayKeyBrightness of group g); group g shows the colour wheel at
  // (step + 12g) mod 192 with multicolour, else the lighting colour, at
  // level × group value / 256.
  static void StepRipple(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters,
                         ReactiveBuffers& reactive);
  // Reactive fade: a light in phase 1 brightens by 15 up to 255 and then
  // falls (phase 2) by 15 to 0; colour the wheel at its hue with multicolour,
  // else the lighting colour; brightness level × its brightness / 256.
  void StepReactiveFade(PreviewFrame& frame, const LightInfoRecord& info);
  // Every light starts its pulse: phase 1, brightness 255, a hue 0 to 191
  // from hue(light).
  void StartPulse(const std::function<uint8_t(int)>& hue);
  // Every light back to idle.
  void ResetReactive();
  std::array<MouseReactiveLight, kMouseLightCount> ReactiveLights() const;

 private:
  mutable std::mutex lock_;
  std::array<MouseReactiveLight, kMouseLightCount> lights_{};
};
