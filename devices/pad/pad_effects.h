#pragma once
// The mouse pad's own lighting preview effect (the wave) over its 15 lights
// and its light groups. The ripples are devices/ripple_steps.h over these
// groups; the other effects (spectrum, breathing, static, blink, off) are the
// shared steps of devices/preview_steps.h, and the speed table is every
// light-only device's (devices/light_only_device_core.h).
//
// Effect numbers: 0 wave, 1 spectrum, 2 breathing, 3 static, 4 blink,
// 6 per-light ripple, 7 group ripple, 8 off; 5 and any number above 8 is a
// custom effect (the custom-effect player runs on every pass).
//
// Light 0 is the logo; lights 1 to 14 run round the edge, and lights n and
// 15 − n face each other: the group ripple lights the seven pairs as one.

#include <array>
#include <cstdint>

#include "devices/light_only_device_core.h"
#include "devices/preview_state.h"
#include "devices/ripple_steps.h"
#include "profiles/profile_records.h"

inline constexpr int kPadLightCount = 15;
inline constexpr int kPadLightGroupCount = 7;

inline constexpr int kPadEffectWave = kLightEffectWave;
inline constexpr int kPadEffectSpectrum = kLightEffectSpectrum;
inline constexpr int kPadEffectBreathing = kLightEffectBreathing;
inline constexpr int kPadEffectStatic = kLightEffectStatic;
inline constexpr int kPadEffectBlink = kLightEffectBlink;
inline constexpr int kPadEffectCustom = kLightEffectCustom;
inline constexpr int kPadEffectLightRipple = 6;
inline constexpr int kPadEffectGroupRipple = 7;
inline constexpr int kPadEffectOff = kLightEffectOff;

// The two lights of each group of the group ripple.
extern const std::array<LightGroup, kPadLightGroupCount> kPadLightGroups;

// Wave: the step counter cycles (limit 192 multicolour, 96 single colour) in
// the direction of info.Fx; light i shows the colour wheel at
// (step + 1 + 7i) mod 192 at the brightness level, or the lighting colour at
// level × wave curve[(step + 1 + 7i) mod 96] / 256.
void StepPadWave(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters);
