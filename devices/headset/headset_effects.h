#pragma once
// The headset's own lighting: its 13 lights, the preview steps that are its
// own (wave, running, zones) and the light reports a frame goes to the
// headset as.
//
// Lights 0 to 5 run round the left ear cup, 6 is the headband's logo, 7 to 12
// run round the right ear cup; lights n and 12 − n face each other. The zones
// effect lights seven zones as one each: the six facing pairs (0, 12) to
// (5, 7) and the logo on its own. (A pairing of lights 1 to 14 as on the
// mouse pad's 15 lights would reach past the headset's last light.)
//
// Effect numbers: 0 wave, 1 spectrum, 2 breathing, 3 static, 4 blink,
// 6 running, 7 zones, 8 off; 5 and any number above 8 is a custom effect.

#include <array>
#include <cstdint>

#include "devices/light_only_device_core.h"
#include "devices/preview_state.h"
#include "devices/ripple_steps.h"
#include "profiles/profile_records.h"

inline constexpr int kHeadsetLightCount = 13;
inline constexpr int kHeadsetZoneCount = 7;
inline constexpr int kHeadsetEffectRunning = 6;
inline constexpr int kHeadsetEffectZones = 7;

extern const std::array<LightGroup, kHeadsetZoneCount> kHeadsetZones;

// Wave. Multicolour: the step counter cycles over 192 in the direction of
// info.Fx; light i takes the colour wheel at b, where b starts at step + 1
// and grows by 16 per light (by 80 instead while b is 176 to 239, byte
// arithmetic, so it wraps round the wheel's 192 colours), at the brightness
// level. Single colour: the step counter cycles over 96 by steps of 3; light
// i takes the lighting colour at level × wave curve[x] / 256, where x starts
// at the step and grows by 10 per light (goes back by 86 instead while it is
// 86 to 245).
void StepHeadsetWave(PreviewFrame& frame, const LightInfoRecord& info, EffectCounters& counters);

// The twelve light reports of a frame, 17 bytes each: report id 0, 0xFF, the
// target (0x22 or 0x44), the sub-command, data in bytes 4 to 10, zeros after.
// 0xAA, 0xAB, 0xAC carry the red, green, blue of lights 0 to 6, 0xAD, 0xAE,
// 0xAF those of lights 7 to 12; each channel is colour × brightness >> 8,
// capped at 247. Order: red, green, then blue; within each, target 0x22 then
// 0x44, each with its two halves. A light the frame lacks is dark.
inline constexpr size_t kHeadsetLightReportSize = 17;
inline constexpr size_t kHeadsetLightReportCount = 12;
inline constexpr uint8_t kHeadsetChannelCap = 247;
using HeadsetLightReport = std::array<uint8_t, kHeadsetLightReportSize>;
using HeadsetLightReports = std::array<HeadsetLightReport, kHeadsetLightReportCount>;
HeadsetLightReports BuildHeadsetLightReports(const PreviewFrame& frame);
