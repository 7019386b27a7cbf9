/*
 * Holds the mouse's built-in data: each button's default code, the mirrored light groups and the
 * effect speed thresholds. RebuildMap looks these button codes up among the codes the mouse
 * reports, to find each button's position.
 */
#include "devices/mouse/mouse_tables.h"

// clang-format off
const std::array<KeyCode, kMouseButtonCount> kMouseButtonLayout = {{
    {0x10, 0x01, 0x00}, {0x10, 0x02, 0x00}, {0x10, 0x04, 0x00}, {0x10, 0x10, 0x00},  // 0
    {0x10, 0x08, 0x00}, {0x13, 0x01, 0x00}, {0x13, 0x02, 0x00}, {0x13, 0x03, 0x00},  // 4
    {0xa0, 0x1b, 0x00}, {0x16, 0x90, 0x01}, {0x14, 0x78, 0x02},                      // 8
}};

// Only the first count entries of a group are lights: group 0 pairs lights 0 and 13, and group 6
// joins lights 6, 14 and 7.
const std::array<MouseLightGroup, kMouseLightGroupCount> kMouseLightGroups = {{
    {2, {0, 13, 0}}, {2, {1, 12, 0}}, {2, {2, 11, 0}}, {2, {3, 10, 0}},
    {2, {4, 9, 0}},  {2, {5, 8, 0}},  {3, {6, 14, 7}},
}};

// wave, spectrum, breathing, static, blink, ripple, reactive fade,
// four-colour breathing, four-colour blink, off
const std::array<std::array<uint8_t, 5>, kMouseEffectCount> kMouseEffectThresholds = {{
    {8, 6, 4, 2, 1}, {8, 6, 4, 2, 1}, {8, 6, 4, 2, 1}, {8, 6, 4, 2, 1}, {8, 6, 4, 2, 1},
    {16, 12, 8, 4, 2}, {8, 6, 4, 2, 1}, {8, 6, 4, 2, 1}, {8, 6, 4, 2, 1}, {8, 6, 4, 2, 1},
}};
// clang-format on
