#pragma once
// The mouse pad's own lighting preview effects over its 15 lights and the
// speed table its lighting thread runs them by. The other effects (spectrum,
// breathing, static, blink, off) are the shared steps of
// devices/preview_steps.h.
//
// Effect numbers: 0 wave, 1 spectrum, 2 breathing, 3 static, 4 blink,
// 6 per-light ripple, 7 group ripple, 8 off; 5 and any number above 8 is a
// custom effect (the custom-effect player runs on every pass).
//
// Light 0 is the logo; lights 1 to 14 run round the edge, and lights n and
// 15 − n face each other: the group ripple lights the seven pairs as one.

#include <array>
#include <cstdint>

#include "devices/preview_state.h"
#include "profiles/profile_records.h"

inline constexpr int kPadLightCount = 15;
inline constexpr int kPadLightGroupCount = 7;

inline constexpr int kPadEffectWave = 0;
inline constexpr int kPadEffectSpectrum = 1;
inline constexpr int kPadEffectBreathing = 2;
inline constexpr int kPadEffectStatic = 3;
inline constexpr int kPadEffectBlink = 4;
inline constexpr int kPadEffectCustom = 5;
inline constexpr int kPadEffectLightRipple = 6;
inline constexpr int kPadEffectGroupRipple = 7;
inline constexpr int kPadEffectOff = 8;

// The two lights of each group of the group ripple.
extern const std::array<std::array<uint8_t, 2>, kPadLightGroupCount> kPadLightGroups;

// Ticks (1 ms) between two steps of `effect` at page speed (a speed above 4
// reads as 4); -1 for the custom effect (5 and above 8).
int PadEffectThreshold(int effect, int speed);

// Wave: the step counter cycles (limit 192 multicolour, 96 single colour) in
// the direction of info.Fx; light i shows the colour wheel at
// (step + 1 + 7i) mod 192 at the brightness level, or the lighting colour at
// level × wave curve[(step + 1 + 7i) mod 96] / 256.
void StepPadWave(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters);

// The ripples: the step counter cycles with limit 192 and every 32 steps a
// pulse enters the column buffer. Every second pass the pulsed columns light
// their positions and the buffer moves one place. Group ripple: over 8
// columns against the set direction, each group fading as one (group g uses
// value g); per-light ripple: over 23 columns in the set direction, each
// light on its own. Multicolour takes the colour wheel advanced by 12 per
// group or light (a group keeps its first light's colour while a pulse sits
// at the buffer's leading end), else the lighting colour; brightness
// level × value / 256.
void StepPadGroupRipple(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters,
                        ReactiveBuffers& reactive);
void StepPadLightRipple(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters,
                        ReactiveBuffers& reactive);
