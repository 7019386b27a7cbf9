#pragma once
// The ripple effects of the devices whose lights run round a strip (the mouse
// pad's edge, the headset's ear cups): pulses travel through the column
// buffer and light the lights they reach, which then fade.
//
// The step counter cycles with limit 192 and every 32 steps a pulse enters
// the column buffer. Every second pass the pulsed columns light their
// positions and the buffer moves one place. Multicolour takes the colour
// wheel advanced by 12 per group or light, else the lighting colour;
// brightness level × value / 256. `mode` is the effect number, which picks
// the fade rule of DecayKeyBrightness.

#include <array>
#include <cstdint>
#include <span>

#include "devices/preview_state.h"
#include "profiles/profile_records.h"

// The lights of one group, lit as one (a group of one light names it twice).
using LightGroup = std::array<uint8_t, 2>;

// Group ripple: over 8 columns against the set direction; group g fades with
// value g and its lights take one colour (a group keeps its first light's
// colour while a pulse sits at the buffer's leading end). Lights outside the
// frame are left out.
void StepGroupRipple(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters,
                     ReactiveBuffers& reactive, std::span<const LightGroup> groups, int mode);
// Per-light ripple: over 23 columns in the set direction, lights 0 to
// `lights` − 1 (at most the frame's) each on its own with value i.
void StepLightRipple(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters,
                     ReactiveBuffers& reactive, int lights, int mode);
