#pragma once
// The mouse's built-in tables, as plain data.
//
// kMouseButtonLayout: for each of the mouse's 11 button numbers the code the
// button carries by default (type, argument 1, argument 2). The mouse reports
// the code of each of its device key positions; the program finds a button's
// position by looking its default code up there.
//
//   0 left 10.01.00        4 back 10.08.00       8 special key a0.1b.00
//   1 right 10.02.00       5 DPI up 13.01.00     9 DPI shift 16.90.01
//   2 middle 10.04.00      6 DPI down 13.02.00  10 fire 14.78.02
//   3 forward 10.10.00     7 DPI loop 13.03.00
//
// kMouseLightGroups: the 15 lights in 7 mirrored groups (the wave and ripple
// effects light a group as one); group 6 has three lights.
//
// kMouseEffectThresholds: ticks between two steps of the effects 0 to 9 by
// page speed 0 to 4.

#include <array>
#include <cstdint>

#include "devices/keyboard/keyboard_tables.h"  // KeyCode

inline constexpr int kMouseButtonCount = 11;
// Position map entry of a button the mouse does not have.
inline constexpr uint8_t kMouseNoPosition = 170;
inline constexpr int kMouseLightCount = 15;
inline constexpr int kMouseLightGroupCount = 7;
inline constexpr int kMouseEffectCount = 10;

extern const std::array<KeyCode, kMouseButtonCount> kMouseButtonLayout;

struct MouseLightGroup {
  uint8_t count;
  uint8_t lights[3];
};
extern const std::array<MouseLightGroup, kMouseLightGroupCount> kMouseLightGroups;

extern const std::array<std::array<uint8_t, 5>, kMouseEffectCount> kMouseEffectThresholds;
