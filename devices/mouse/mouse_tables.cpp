#include "devices/mouse/mouse_tables.h"

// clang-format off
const std::array<KeyCode, kMouseButtonCount> kMouseButtonLayout = {{
    {0x10, 0x01, 0x00}, {0x10, 0x02, 0x00}, {0x10, 0x04, 0x00}, {0x10, 0x10, 0x00},  // 0
    {0x10, 0x08, 0x00}, {0x13, 0x01, 0x00}, {0x13, 0x02, 0x00}, {0x13, 0x03, 0x00},  // 4
    {0xa0, 0x1b, 0x00}, {0x16, 0x90, 0x01}, {0x14, 0x78, 0x02},                      // 8
}};

const std::array<MouseLightGroup, kMouseLightGroupCount> kMouseLightGroups = {{
    {2, {0, 13, 0}}, {2, {1, 12, 0}}, {2, {2, 11, 0}}, {2, {3, 10, 0}},
    {2, {4, 9, 0}},  {2, {5, 8, 0}},  {3, {6, 14, 7}},
}};

const std::array<uint8_t, 96> kMouseWaveCurve = {
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255,
    255, 248, 241, 234, 227, 220, 213, 206, 200, 194, 188, 182, 176, 170, 164, 158,
    152, 146, 140, 134, 129, 124, 119, 114, 109, 104, 99,  94,  89,  85,  81,  77,
    73,  69,  65,  61,  57,  53,  49,  45,  42,  39,  36,  33,  30,  27,  24,  22,
};

// wave, spectrum, breathing, static, blink, ripple, reactive fade,
// four-colour breathing, four-colour blink, off
const std::array<std::array<uint8_t, 5>, kMouseEffectCount> kMouseEffectThresholds = {{
    {8, 6, 4, 2, 1}, {8, 6, 4, 2, 1}, {8, 6, 4, 2, 1}, {8, 6, 4, 2, 1}, {8, 6, 4, 2, 1},
    {16, 12, 8, 4, 2}, {8, 6, 4, 2, 1}, {8, 6, 4, 2, 1}, {8, 6, 4, 2, 1}, {8, 6, 4, 2, 1},
}};
// clang-format on
