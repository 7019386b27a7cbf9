// The keyboard's preview effects, stepped and checked against values worked
// out from the effect tables (grid, key order, rings, curves, colour wheel).

#include "devices/keyboard/keyboard_effects.h"

#include <gtest/gtest.h>

#include <deque>

#include "devices/keyboard/keyboard_effect_tables.h"
#include "devices/lighting_tables.h"
#include "tests/devices/fake_base_steps.h"

namespace {

// Builds the expected preview colour. Brightness is narrowed to uint8_t, so callers pass a value
// already scaled, such as Level() * curve / 256.
PreviewColour Shown(WheelColour colour, int brightness) {
  return {colour.red, colour.green, colour.blue, static_cast<uint8_t>(brightness)};
}

class KeyboardEffectsTest : public ::testing::Test {
 protected:
  // The effects object draws its random numbers through this lambda. The 170-light frame is larger
  // than any key index the tests use.
  KeyboardEffectsTest() : frame(170), effects(base, [this] { return NextRandom(); }) {
    info.Light = 4;  // level 255
    // The three channels differ, so a mix-up between red, green and blue fails any comparison made
    // with Lighting().
    info.Red = 10;
    info.Green = 20;
    info.Blue = 30;
  }

  // Hands out the queued values in order and returns 0 once the queue is empty. Tests that queue
  // nothing get zeros, and the rain test relies on that for its later drops.
  uint32_t NextRandom() {
    if (randoms.empty()) {
      return 0;
    }
    const uint32_t value = randoms.front();
    randoms.pop_front();
    return value;
  }

  // Start and Step pass the fixture's own counters and reactive buffers, so the state StartEffect
  // sets up is the state each RunStep sees.
  void Start(int effect) { effects.StartEffect(effect, counters, reactive); }
  bool Step(int effect) {
    return effects.RunStep(effect, {frame, info, audio, counters, reactive, nowMs});
  }
  // Sends 25 samples and names effect 29, the music effect, unless told otherwise; the mode comes
  // from audio.AudioMode.
  void Spectrum(const std::array<int32_t, 25>& samples, int effect = 29) {
    effects.OnAudioSpectrum(samples.data(), 25, effect, audio, info, reactive);
  }
  int Level() const { return kBrightnessLevels[info.Light]; }
  // The expected single-colour lighting, read straight from the record's channels.
  WheelColour Lighting() const { return {info.Red, info.Green, info.Blue}; }

  FakeBaseSteps base;
  std::deque<uint32_t> randoms;
  PreviewFrame frame;
  LightInfoRecord info;
  AudioLightRecord audio;
  EffectCounters counters;
  ReactiveBuffers reactive;
  uint64_t nowMs = 0;
  CKeyboardEffects effects;
};

// ------------------------------------------------------------ colour patterns

TEST_F(KeyboardEffectsTest, ColumnWaveMulticolourMovesUpTheWheelByColumn) {
  // With MultiColor and Fx set, one step moves the counter to 1. Column c then shows wheel entry
  // (2 + 7c) % 192 at full level, so column 13 shows entry 93.
  info.MultiColor = 1;
  info.Fx = 1;
  Start(1);
  // RunStep returns true for the effects it handles, and the shared-steps test shows it returns
  // false for the rest.
  ASSERT_TRUE(Step(1));
  EXPECT_EQ(counters.step, 1);
  for (int c = 0; c < 14; ++c) {
    for (int r = 0; r < 5; ++r) {
      const uint8_t key = kKeyGrid[c][r];
      if (key != kNoKey) {
        EXPECT_EQ(frame[key], Shown(kColourWheel[(2 + 7 * c) % 192], Level())) << int(key);
      }
    }
  }
}

TEST_F(KeyboardEffectsTest, ColumnWaveSingleColourRunsDownTheWaveCurve) {
  info.Light = 2;
  Start(1);
  Step(1);
  EXPECT_EQ(counters.step, 95);  // downward from 0 wraps to the limit − 1
  // Column c reads wave entry (96 + 7c) % 96 scaled by the level over 256. Column 5 reads entry 35
  // and column 13 reads 91, at the lower level that Light 2 gives.
  for (int c : {0, 5, 13}) {
    EXPECT_EQ(frame[kKeyGrid[c][0]],
              Shown(Lighting(), Level() * kWaveCurve[(96 + 7 * c) % 96] / 256))
        << c;
  }
}

TEST_F(KeyboardEffectsTest, ColourSweepSingleColourUsesTwinkleCurve) {
  info.Fx = 1;
  Start(2);
  Step(2);
  // The key at column 3, row 1 reads twinkle entry 22, which is the step, 1, plus 7 × 3 for its
  // column.
  EXPECT_EQ(frame[kKeyGrid[3][1]], Shown(Lighting(), Level() * kTwinkleCurve[1 + 21] / 256));
}

TEST_F(KeyboardEffectsTest, LoopRainbowAdvancesFivePerKeyOfTheLoop) {
  info.MultiColor = 1;
  info.Fx = 1;
  Start(3);
  Step(3);
  // Loop position i shows wheel entry (1 + 5i) % 192. Position 63 gives 316 % 192 = 124, so the
  // colours keep wrapping round the wheel.
  for (int i = 0; i < kKeyOrderLength; ++i) {
    EXPECT_EQ(frame[kKeyOrder[i]], Shown(kColourWheel[(1 + 5 * i) % 192], Level())) << i;
  }
}

TEST_F(KeyboardEffectsTest, RowRainbowAndRings) {
  info.Fx = 1;
  Start(12);
  Step(12);
  // Key 105 lies in row 4 and key 34 in row 0. The expected entries, 98 and 2, fit 24 wheel
  // entries per row on top of the step's 2.
  EXPECT_EQ(frame[105], Shown(kColourWheel[(2 + 24 * 4) % 192], Level()));
  EXPECT_EQ(frame[34], Shown(kColourWheel[2], Level()));

  Start(18);
  Step(18);
  // Key 70 is the first entry of ring 0, key 69 belongs to ring 1 and key 84 to ring 9. Each ring
  // n reads entry 1 + 7(n + 1), so ring 9 reads 71.
  EXPECT_EQ(frame[70], Shown(kColourWheel[1 + 7], Level()));
  EXPECT_EQ(frame[69], Shown(kColourWheel[1 + 14], Level()));
  EXPECT_EQ(frame[84], Shown(kColourWheel[1 + 70], Level()));
}

TEST_F(KeyboardEffectsTest, PerKeyRainbowInitialiserSpreadsHues) {
  Start(11);
  struct Case {
    int key;
    int hue;
  } cases[] = {{0, 33}, {1, 66}, {5, 6}, {63, 192}, {64, 33}};
  for (const auto& c : cases) {
    EXPECT_EQ(effects.KeyHue(c.key), c.hue) << c.key;
  }
  // One step adds 1 to every hue, so key 0 moves from 33 to 34.
  Step(11);
  EXPECT_EQ(frame[0], Shown(kColourWheel[34], Level()));
  EXPECT_EQ(frame[63], Shown(kColourWheel[1], Level()));  // 192 + 1 wraps to 1
}

TEST_F(KeyboardEffectsTest, FixedHueByAlternateMode) {
  struct Case {
    int mode;
    int entry;
  } cases[] = {{0, 174}, {1, 25}, {2, 70}, {3, 95}, {9, 174}};
  for (const auto& c : cases) {
    info.ZZCCLedMode = static_cast<uint8_t>(c.mode);
    Step(17);
    for (int light : {0, 77, 169}) {
      EXPECT_EQ(frame[light], Shown(kColourWheel[c.entry], Level())) << c.mode;
    }
  }
}

TEST_F(KeyboardEffectsTest, CustomColoursOnlySetTheBrightness) {
  info.Light = 1;
  frame[5] = {7, 8, 9, 200};
  // Effect 19 keeps each light's colour and replaces only its brightness, which becomes 80 at
  // Light 1.
  Step(19);
  EXPECT_EQ(frame[5], (PreviewColour{7, 8, 9, 80}));
}

// The lighting thread is woken only for levels that change the colour shown.
TEST_F(KeyboardEffectsTest, LevelsCountAsChangedOnlyWhenTheirColourChanges) {
  struct Case {
    const char* what;
    std::array<int32_t, 6> levels;
    bool changed;
  };
  // The cases run in order against one object, so each result is compared with the case before it.
  // From the results, 300 and 999 both give 255, and -5 and -90 both give 0. The last three values
  // never count.
  const Case cases[] = {
      {"first levels", {200, 100, 300, 9, 9, 9}, true},
      {"the same again", {200, 100, 300, 9, 9, 9}, false},
      {"only the band levels move", {200, 100, 300, 250, 0, 77}, false},
      {"above full scale either way", {200, 100, 999, 250, 0, 77}, false},
      {"one channel moves", {201, 100, 999, 250, 0, 77}, true},
      {"below zero is dark either way", {-5, 100, 255, 0, 0, 0}, true},
      {"darker still", {-90, 100, 255, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(effects.OnAudioLevels(c.levels.data(), 6), c.changed);
  }
}

TEST_F(KeyboardEffectsTest, SoftwareColourShowsTheFirstThreeAudioLevels) {
  const int32_t levels[6] = {200, 100, 300, 9, 9, 9};
  effects.OnAudioLevels(levels, 6);
  info.Light = 3;
  Step(30);
  // The first three levels appear on every light, with 300 clamped to 255, at the Light 3 level of
  // 195.
  EXPECT_EQ(frame[0], (PreviewColour{200, 100, 255, 195}));
  EXPECT_EQ(frame[169], (PreviewColour{200, 100, 255, 195}));
}

// ------------------------------------------------------------ twinkle

TEST_F(KeyboardEffectsTest, TwinkleSingleColourFollowsTheCurveFromEachCellsStart) {
  Start(22);
  Step(22);
  // Key 0 sits in column 0, row 0 (start 72); key 34 in column 13, row 0
  // (start 192, which restarts at once with a new hue).
  EXPECT_EQ(effects.KeyCounter(0), 73);
  EXPECT_EQ(frame[0], Shown(Lighting(), Level() * kTwinkleCurve[73] / 256));
  EXPECT_EQ(effects.KeyCounter(34), 0);
  EXPECT_EQ(frame[34], Shown(Lighting(), 0));
  // In single-colour mode every loop key keeps the lighting colour, and only its brightness
  // varies.
  for (int i = 0; i < kKeyOrderLength; ++i) {
    const PreviewColour& light = frame[kKeyOrder[i]];
    EXPECT_EQ(Shown(Lighting(), light.brightness), light) << i;
  }
}

TEST_F(KeyboardEffectsTest, FastTwinkleAdvancesByTwoAndTakesARandomHueOnRestart) {
  info.MultiColor = 1;
  Start(15);
  // Hues start at 7 × column, so column 4 gets 28 and column 6 gets 42.
  EXPECT_EQ(effects.KeyHue(kKeyGrid[4][2]), 28);  // 7 × column
  randoms = {100};
  Step(15);
  // Key 34 restarts on this step, so it takes the one queued random, 100, as its new hue.
  EXPECT_EQ(effects.KeyCounter(34), 0);
  EXPECT_EQ(effects.KeyHue(34), 100);
  // This key's start is 0, and fast twinkle moves it 2 along the curve in one step.
  const uint8_t key = kKeyGrid[6][2];  // start 0
  EXPECT_EQ(effects.KeyCounter(key), 2);
  EXPECT_EQ(frame[key], Shown(kColourWheel[42], Level() * kTwinkleCurve[2] / 256));
}

// ------------------------------------------------------------ reactive effects

TEST_F(KeyboardEffectsTest, ReactivePulseRisesWhilePressedAndFadesAfterRelease) {
  std::array<uint8_t, 256> map;
  map.fill(kNoKey);
  // The position map turns raw position 0x12 into key 70, and every other position into kNoKey.
  map[0x12] = 70;
  effects.SetKeyPositionMap(map);
  info.MultiColor = 1;
  Start(7);
  randoms = {400};
  // Event 1 is a press. It sets phase 1 and a hue of 400 % 192 = 16, taken from the queued random.
  effects.OnKeyEvent(0x12, 1, 7, info, reactive);
  EXPECT_EQ(effects.KeyPhase(70), 1);
  EXPECT_EQ(effects.KeyHue(70), 400 % 192);
  Step(7);
  EXPECT_EQ(frame[70], Shown(kColourWheel[400 % 192], Level() * 255 / 256));
  // Event 2 is a release and sets phase 2. The two steps after it bring the brightness down to
  // 245.
  effects.OnKeyEvent(0x12, 2, 7, info, reactive);
  EXPECT_EQ(effects.KeyPhase(70), 2);
  Step(7);
  Step(7);
  EXPECT_EQ(reactive.keyBrightness[70], 245);
}

TEST_F(KeyboardEffectsTest, KeyEventForAnUnmappedPositionChangesNothing) {
  std::array<uint8_t, 256> map;
  map.fill(kNoKey);
  map[3] = 70;
  effects.SetKeyPositionMap(map);
  Start(7);
  const auto before = reactive.keyBrightness;
  // Position 4 is unmapped, and -1 and 400 fall outside the 256-entry map. None of them may change
  // any brightness or any of the 170 phases.
  effects.OnKeyEvent(4, 1, 7, info, reactive);
  effects.OnKeyEvent(-1, 1, 7, info, reactive);
  effects.OnKeyEvent(400, 1, 7, info, reactive);
  EXPECT_EQ(reactive.keyBrightness, before);
  for (int key = 0; key < 170; ++key) {
    EXPECT_EQ(effects.KeyPhase(key), 0);
  }
}

TEST_F(KeyboardEffectsTest, RipplePressSpreadsDiagonallyFromTheKeysCell) {
  Start(8);
  effects.DispatchKeyEvent(70, 1, 8, info, reactive);  // column 7, row 2
  for (auto mask : {CKeyboardEffects::kMaskA, CKeyboardEffects::kMaskB, CKeyboardEffects::kMaskC,
                    CKeyboardEffects::kMaskD}) {
    // A press sets bit 2, its row, in column 7 of all four masks.
    EXPECT_EQ(effects.MaskColumn(mask, 7), 1 << 2);
  }
  effects.DispatchKeyEvent(71, 2, 8, info, reactive);  // releases do not seed
  EXPECT_EQ(effects.MaskColumn(CKeyboardEffects::kMaskA, 8), 0);

  Step(8);
  // Decay comes from the fake, so the expected fades follow FakeBaseSteps rather than fixed
  // numbers.
  EXPECT_EQ(reactive.keyBrightness[70], FakeBaseSteps::Decay(255, 8));
  EXPECT_EQ(frame[70], Shown(Lighting(), Level() * FakeBaseSteps::Decay(255, 8) / 256));
  Step(8);
  // One column to each side, one row up or down.
  for (int key : {kKeyGrid[6][1], kKeyGrid[6][3], kKeyGrid[8][1], kKeyGrid[8][3]}) {
    EXPECT_EQ(reactive.keyBrightness[key], FakeBaseSteps::Decay(255, 8)) << key;
  }
  EXPECT_EQ(reactive.keyBrightness[70], FakeBaseSteps::Decay(FakeBaseSteps::Decay(255, 8), 8));
}

TEST_F(KeyboardEffectsTest, RippleTrailKeepsOnlyTheRowMovingRight) {
  Start(9);
  effects.DispatchKeyEvent(70, 1, 9, info, reactive);
  Step(9);
  Step(9);
  // After two steps only the rightward trail remains: key 71 is lit and key 69 stays dark. Mask
  // A's column 6 is empty, and mask B has moved on to column 9.
  EXPECT_EQ(reactive.keyBrightness[71], FakeBaseSteps::Decay(255, 9));
  EXPECT_EQ(reactive.keyBrightness[69], 0);
  EXPECT_EQ(effects.MaskColumn(CKeyboardEffects::kMaskA, 6), 0);
  EXPECT_EQ(effects.MaskColumn(CKeyboardEffects::kMaskB, 9), 1 << 2);
}

TEST_F(KeyboardEffectsTest, SplashPressLightsNeighboursByDistanceAndReleaseRespectsHeldKeys) {
  Start(25);
  effects.DispatchKeyEvent(70, 1, 25, info, reactive);  // column 7, row 2
  struct Case {
    int key;
    int brightness;
  } pressed[] = {{70, 255}, {49, 150}, {90, 150}, {69, 150}, {71, 150}, {28, 90}, {48, 90},
                 {89, 90},  {50, 90},  {91, 90},  {68, 60},  {72, 60},  {0, 0},   {29, 0}};
  for (const auto& c : pressed) {
    EXPECT_EQ(reactive.keyBrightness[c.key], c.brightness) << c.key;
    EXPECT_EQ(effects.KeyPhase(c.key), c.brightness ? 1 : 0) << c.key;
  }
  effects.DispatchKeyEvent(72, 1, 25, info, reactive);  // column 9, row 2
  effects.DispatchKeyEvent(70, 2, 25, info, reactive);
  // Key 72 is still down: cells within its neighbourhood stay.
  EXPECT_EQ(effects.KeyPhase(70), 1);  // 72 is a far cell of 70
  EXPECT_EQ(effects.KeyPhase(71), 1);  // near 72
  EXPECT_EQ(effects.KeyPhase(49), 2);  // (7,1): not near 72
  // A released cell outside the held key's reach goes to phase 2 and loses part of its value at
  // once: 150 drops to 135 and 90 drops to 0.
  EXPECT_EQ(reactive.keyBrightness[49], 150 - 15);
  EXPECT_EQ(effects.KeyPhase(48), 2);
  EXPECT_EQ(reactive.keyBrightness[48], 0);  // 90 − 90
  Step(25);
  // One step takes key 49 from 135 to 130, while the held key 72 stays at 255.
  EXPECT_EQ(reactive.keyBrightness[49], 130);
  EXPECT_EQ(reactive.keyBrightness[72], 255);
}

TEST_F(KeyboardEffectsTest, RainDropsKeysFromTheRandomListAndFades) {
  info.MultiColor = 1;
  Start(10);
  // First drop: place 5 of the list (7) → key order entry 7 (key 27), hue 50.
  // Second: a place past the list's 64 entries reads 0 → key 34, hue 60.
  // The other four draw 0: place 0 of the list (37) → key 45, hue 0.
  randoms = {5, 50, 100, 60};
  // Each drop draws a place and then a hue, so the four queued values cover the first two drops.
  Step(10);
  EXPECT_EQ(effects.KeyHue(27), 50);
  EXPECT_EQ(effects.KeyHue(34), 60);
  EXPECT_EQ(reactive.keyBrightness[34], FakeBaseSteps::Decay(255, 10));
  EXPECT_EQ(reactive.keyBrightness[45], FakeBaseSteps::Decay(255, 10));
  // Key 33 stays dark because no drop landed on it.
  EXPECT_EQ(reactive.keyBrightness[33], 0);
  EXPECT_EQ(reactive.keyBrightness[27], FakeBaseSteps::Decay(255, 10));
  EXPECT_EQ(frame[27], Shown(kColourWheel[50], Level() * FakeBaseSteps::Decay(255, 10) / 256));
}

TEST_F(KeyboardEffectsTest, SnakeFollowsItsPathBothWays) {
  info.Fx = 1;
  Start(21);
  for (int i = 0; i < 17; ++i) {
    Step(21);
  }
  // With Fx the counter climbs by one per step.
  EXPECT_EQ(counters.step, 17);
  // Key 0 (entry 0) has faded on each of the 16 later steps; entry 16 is key 17.
  uint8_t faded = 254;
  for (int i = 0; i < 17; ++i) {
    faded = FakeBaseSteps::Decay(faded, 21);
  }
  EXPECT_EQ(reactive.keyBrightness[0], faded);
  // Path entry 13 (key 13) is not in the loop, so its brightness is left.
  EXPECT_EQ(reactive.keyBrightness[13], 254);

  info.Fx = 0;
  // Without Fx the path runs backwards. Start resets the counter, and the first step wraps it to
  // 169, the last path index, before counting down.
  Start(21);
  Step(21);
  EXPECT_EQ(counters.step, 169);
  Step(21);
  EXPECT_EQ(counters.step, 168);
  EXPECT_EQ(reactive.keyBrightness[0], FakeBaseSteps::Decay(254, 21));
}

TEST_F(KeyboardEffectsTest, SweepLightsPatternRowsAndShiftsTheirHue) {
  info.MultiColor = 1;
  info.Fx = 1;
  Start(24);
  Step(24);
  // Row 1 of the pattern holds key 0.
  EXPECT_EQ(reactive.keyBrightness[0], 250);
  // In multicolour the sweep moves key 0's hue to 3.
  EXPECT_EQ(effects.KeyHue(0), 3);
  EXPECT_EQ(frame[0], Shown(kColourWheel[3], Level()));
  // Switching to single colour mid-run, the next step shows the lighting colour at brightness 245.
  info.MultiColor = 0;
  Step(24);
  EXPECT_EQ(frame[0], Shown(Lighting(), Level() * 245 / 256));
}

// ------------------------------------------------------------ mask effects

TEST_F(KeyboardEffectsTest, TwoWaySweepShiftsOnEverySecondStep) {
  Start(13);
  // Start seeds bit 0x40 in mask A's column 9.
  EXPECT_EQ(effects.MaskColumn(CKeyboardEffects::kMaskA, 9), 0x40);
  Step(13);
  EXPECT_EQ(effects.PassCounter(), 1);
  // The first step moves mask A one column left and one bit down, and fills masks B and C in
  // column 10. The pass counter then reads 1.
  EXPECT_EQ(effects.MaskColumn(CKeyboardEffects::kMaskA, 8), 0x20);
  EXPECT_EQ(effects.MaskColumn(CKeyboardEffects::kMaskB, 10), 0x20);
  EXPECT_EQ(effects.MaskColumn(CKeyboardEffects::kMaskC, 10), 0x80);
  Step(13);
  EXPECT_EQ(effects.MaskColumn(CKeyboardEffects::kMaskA, 8), 0x20);  // no shift on this step
}

TEST_F(KeyboardEffectsTest, BounceReseedsColumnOne) {
  Start(16);
  Step(16);
  // Key 43 (column 1, row 0) lit by the seed, then faded once.
  EXPECT_EQ(reactive.keyBrightness[22], FakeBaseSteps::Decay(255, 16));
  // After the seed step, mask D's column 0 holds bit 0x02.
  EXPECT_EQ(effects.MaskColumn(CKeyboardEffects::kMaskD, 0), 0x02);
}

TEST_F(KeyboardEffectsTest, ConvergingSweepRunsItsPhasesAndStartsAgain) {
  Start(14);
  Step(14);
  EXPECT_EQ(reactive.keyBrightness[0], FakeBaseSteps::Decay(255, 14));  // sweep-in row 0
  for (int i = 1; i < 20; ++i) {
    Step(14);
  }
  // Twenty steps finish the sweep-in phase, which sets the pass counter to 1 and resets the step
  // to 0.
  EXPECT_EQ(effects.PassCounter(), 1);
  EXPECT_EQ(counters.step, 0);
  Step(14);  // pair 0 is empty
  Step(14);  // pair 1: keys 48 and 92
  EXPECT_EQ(reactive.keyBrightness[48], FakeBaseSteps::Decay(255, 14));
  EXPECT_EQ(reactive.keyBrightness[92], FakeBaseSteps::Decay(255, 14));
  int guard = 0;
  // The guard of 200 steps ends the loop even if a phase never finishes, so the test fails instead
  // of hanging.
  while (effects.PassCounter() == 1 && guard++ < 200) {
    Step(14);
  }
  EXPECT_EQ(effects.PassCounter(), 2);
  EXPECT_EQ(reactive.keyBrightness[72], 0);
  Step(14);
  EXPECT_EQ(effects.PassCounter(), 3);
  // Phase 3 starts by seeding mask A at key 52's cell.
  EXPECT_EQ(effects.MaskColumn(CKeyboardEffects::kMaskA, 10), 1 << 1);  // key 52: column 10, row 1
  guard = 0;
  while (effects.PassCounter() == 3 && guard++ < 200) {
    Step(14);
  }
  // After phase 3 the effect returns to pass 0 with the step at 0, ready to start again.
  EXPECT_EQ(effects.PassCounter(), 0);
  EXPECT_EQ(counters.step, 0);
}

// ------------------------------------------------------------ base steps

TEST_F(KeyboardEffectsTest, SharedEffectsRunTheBaseSteps) {
  struct Case {
    int effect;
    BaseStep step;
  } cases[] = {{4, BaseStep::Spectrum},        {5, BaseStep::Breathing},
               {6, BaseStep::Static},          {20, BaseStep::Off},
               {23, BaseStep::Blink},          {26, BaseStep::BreathingFourColour},
               {27, BaseStep::BlinkFourColour}};
  nowMs = 1234;
  // Each shared effect makes exactly one base call with the expected step and the given nowMs, and
  // leaves the fake's marker in frame[0].
  for (const auto& c : cases) {
    base.calls.clear();
    ASSERT_TRUE(Step(c.effect));
    ASSERT_EQ(base.calls.size(), 1u) << c.effect;
    EXPECT_EQ(base.calls[0].step, c.step) << c.effect;
    EXPECT_EQ(base.calls[0].nowMs, 1234u);
    EXPECT_EQ(frame[0], base.marker);
  }
  base.calls.clear();
  frame[0] = {};
  // Effects without a step, including out-of-range numbers, return false. They make no base call
  // and leave the frame as it was.
  for (int effect : {0, 28, 31, 255, -3}) {
    EXPECT_FALSE(Step(effect)) << effect;
  }
  EXPECT_TRUE(base.calls.empty());
  EXPECT_EQ(frame[0], PreviewColour{});
}

// ------------------------------------------------------------ music

std::array<int32_t, 25> Samples(int32_t value) {
  std::array<int32_t, 25> samples;
  samples.fill(value);
  return samples;
}

TEST_F(KeyboardEffectsTest, MusicVerticalBarsGrowWithLoudness) {
  // The values 1, 2, 3 come back as the background and 200, 150, 100 as the bar colour, as the
  // checks below read them.
  audio = {0, 1, 2, 3, 200, 150, 100, 0, 0};
  Start(29);
  auto samples = Samples(0);
  samples[0] = 2000;  // v = 0, height 1: rows 1 to 5 lit
  samples[2] = 1000;  // v = 300, height 4: row 4 lit
  Spectrum(samples);
  Step(29);
  // Bars are drawn at 255/256 of the level, while the background stays at the full level.
  const PreviewColour fg = Shown({200, 150, 100}, Level() * 255 / 256);
  const PreviewColour bg = Shown({1, 2, 3}, Level());
  for (int key : {42, 63, 84, 105, 107}) {
    EXPECT_EQ(frame[key], fg) << key;
  }
  // Lit bar keys take hue (step + 10) % 192.
  EXPECT_EQ(effects.KeyHue(42), (counters.step + 10) % 192);
  for (int key : {0, 22, 43, 23, 85}) {
    EXPECT_EQ(frame[key], bg) << key;
  }
  // The store is emptied by the step: a step without input lets the bars
  // fade, from the top down.
  Step(29);
  EXPECT_EQ(reactive.keyBrightness[42], FakeBaseSteps::Decay(255, 29));
  // Key 63, lower in the bar, is still at 255 while key 42 above it has faded once.
  EXPECT_EQ(reactive.keyBrightness[63], 255);
}

TEST_F(KeyboardEffectsTest, MusicSevenColourUsesTheWheel) {
  // This flag replaces the fixed bar colour with wheel entry (step + 10) % 192.
  audio.SevenColorFlags = 1;
  Start(29);
  Spectrum(Samples(2000));
  Step(29);
  EXPECT_EQ(frame[42], Shown(kColourWheel[(counters.step + 10) % 192], Level() * 255 / 256));
}

TEST_F(KeyboardEffectsTest, MusicRippleIsSeededByLoudInput) {
  audio.AudioMode = 2;
  Start(29);
  Spectrum(Samples(2000));  // score 25 per packet
  Spectrum(Samples(2000));
  EXPECT_EQ(effects.MaskColumn(CKeyboardEffects::kMaskA, 9), 0);
  // The score carries across packets until it reaches the threshold.
  Spectrum(Samples(2000));  // 75 reaches 71: ripple at key 51 (column 9, row 1)
  EXPECT_EQ(effects.MaskColumn(CKeyboardEffects::kMaskA, 9), 1 << 1);
  Spectrum(Samples(0));  // quiet input scores nothing
  EXPECT_EQ(effects.MaskColumn(CKeyboardEffects::kMaskA, 9), 1 << 1);
  Step(29);
  EXPECT_EQ(reactive.keyBrightness[51], FakeBaseSteps::Decay(255, 29));

  // Other effects or modes only store the samples.
  effects.ClearAudioBuffers();
  // After the buffers are cleared, effect 8 only stores loud samples, and four packets seed no
  // ripple.
  Start(8);
  for (int i = 0; i < 4; ++i) {
    Spectrum(Samples(2000), 8);
  }
  EXPECT_EQ(effects.MaskColumn(CKeyboardEffects::kMaskA, 9), 0);
}

TEST_F(KeyboardEffectsTest, MusicRingsLightAllRingsWhenLoudAndNoneWhenQuiet) {
  audio.AudioMode = 3;
  info.Fx = 1;
  Start(29);
  Spectrum(Samples(2000));  // average v 0: limit 0, every ring lit, step stays
  // Loud input keeps the step at 0 and lights every ring in its wheel colour: key 70 shows entry 9
  // and key 0 shows entry 90.
  Step(29);
  EXPECT_EQ(counters.step, 0);
  EXPECT_EQ(frame[70], Shown(kColourWheel[9], Level() * 255 / 256));
  EXPECT_EQ(frame[0], Shown(kColourWheel[90], Level() * 255 / 256));
  Step(29);  // no input: v 600, limit 20, nothing lit, step + 20
  EXPECT_EQ(counters.step, 20);
  // Unlit rings keep fading by the fake's decay.
  EXPECT_EQ(reactive.keyBrightness[70], FakeBaseSteps::Decay(255, 0));
  EXPECT_EQ(frame[70], Shown(kColourWheel[9], Level() * FakeBaseSteps::Decay(255, 0) / 256));
}

TEST_F(KeyboardEffectsTest, MusicDroppingBarsWaitForTheColumnToGoDark) {
  audio.AudioMode = 4;
  Start(29);
  auto samples = Samples(0);
  samples[1] = 2000;  // column 0 follows sample 1
  Spectrum(samples);
  Step(29);
  // The column lights from the bottom up to key 42, and key 0 at the top stays dark.
  EXPECT_EQ(reactive.keyBrightness[105], 255);
  EXPECT_EQ(reactive.keyBrightness[42], 255);
  EXPECT_EQ(reactive.keyBrightness[0], 0);
  // Still loud, but the column is held until its lowest key has gone dark.
  Spectrum(samples);
  Step(29);
  EXPECT_EQ(reactive.keyBrightness[42], FakeBaseSteps::Decay(255, 29));
  int guard = 0;
  // The loop waits until the column's lowest key falls below 10; the guard of 400 stops it if that
  // never happens.
  while (reactive.keyBrightness[105] >= 10 && guard++ < 400) {
    Spectrum(samples);
    Step(29);
  }
  Spectrum(samples);
  Step(29);
  // Once the column has gone dark, loud input lights key 42 again.
  EXPECT_EQ(reactive.keyBrightness[42], 255);
}

TEST_F(KeyboardEffectsTest, MusicRowBarsFromBands) {
  audio.AudioMode = 5;
  Start(29);
  auto samples = Samples(0);
  // Band 5 (samples 17 to 23) drives row 0: 7 × 2000 ÷ 3 is beyond full
  // scale, so v = 500 and the bar reaches column 23 − (500 × 23 + 2300) ÷ 600 = 0.
  for (int i = 17; i < 24; ++i) {
    samples[i] = 2000;
  }
  // Band 0 (samples 0, 1) drives row 5 (no keys); band 4 (12 to 16) row 1.
  for (int i = 12; i < 17; ++i) {
    samples[i] = 300;  // sum ÷ 3 = 500, v = 450, L = 23 − 21 = 2
  }
  Spectrum(samples);
  Step(29);
  EXPECT_EQ(reactive.keyBrightness[0], 255);
  EXPECT_EQ(reactive.keyBrightness[22], 0);
  // Row 1 has length 2 and lights keys 42, 43 and 44, leaving key 45 dark.
  EXPECT_EQ(reactive.keyBrightness[42], 255);
  EXPECT_EQ(reactive.keyBrightness[43], 255);
  EXPECT_EQ(reactive.keyBrightness[44], 255);
  EXPECT_EQ(reactive.keyBrightness[45], 0);
}

TEST_F(KeyboardEffectsTest, MusicAlternatingRowsLightFromOppositeEnds) {
  audio.AudioMode = 6;
  Start(29);
  Step(29);  // quiet: v 600, L = 23: odd rows lit in columns 0 to 0, even rows none
  EXPECT_EQ(reactive.keyBrightness[42], 255);  // row 1, column 0
  EXPECT_EQ(reactive.keyBrightness[43], 0);
  EXPECT_EQ(reactive.keyBrightness[0], 0);     // row 0
  EXPECT_EQ(reactive.keyBrightness[84], 255);  // row 3, column 0
}

TEST_F(KeyboardEffectsTest, MusicMirroredRowsLightFromTheMiddleOut) {
  audio.AudioMode = 1;
  Start(29);
  Spectrum(Samples(2000));  // v 0: lengths 2; left columns 2 to 8, right 9 to 19
  Step(29);
  // Column 1 stays dark, while columns 2 and 13 are lit from the middle outwards.
  EXPECT_EQ(reactive.keyBrightness[kKeyGrid[1][0]], 0);
  EXPECT_EQ(reactive.keyBrightness[kKeyGrid[2][0]], 255);
  EXPECT_EQ(reactive.keyBrightness[kKeyGrid[13][0]], 255);
}

TEST_F(KeyboardEffectsTest, ShortOrMissingAudioInputIsSafe) {
  Start(29);
  const int32_t few[3] = {2000, 2000, 2000};
  effects.OnAudioSpectrum(few, 3, 29, audio, info, reactive);
  effects.OnAudioSpectrum(nullptr, 25, 29, audio, info, reactive);
  effects.OnAudioLevels(nullptr, 6);
  const int32_t huge[25] = {INT32_MAX, -5};
  // The first sample is INT32_MAX, the second -5 and the rest are zero.
  effects.OnAudioSpectrum(huge, 25, 29, audio, info, reactive);
  // Every audio mode from 0 to 7 gets the extreme input and a step. SUCCEED only records that the
  // run reached the end.
  for (int mode = 0; mode <= 7; ++mode) {
    audio.AudioMode = static_cast<uint8_t>(mode);
    effects.OnAudioSpectrum(huge, 25, 29, audio, info, reactive);
    Step(29);
  }
  SUCCEED();
}

TEST_F(KeyboardEffectsTest, EveryEffectStaysInsideASmallerFrame) {
  info.MultiColor = 1;
  for (int lights : {0, 10}) {
    // Frames of 0 and 10 lights meet every effect from 0 to 31 with a key press, loud audio and
    // three steps.
    frame.assign(lights, PreviewColour{});
    for (int effect = 0; effect <= 31; ++effect) {
      Start(effect);
      effects.DispatchKeyEvent(70, 1, effect, info, reactive);
      Spectrum(Samples(2000));
      for (int i = 0; i < 3; ++i) {
        Step(effect);
      }
    }
    // The effects must never resize the frame they are given.
    EXPECT_EQ(frame.size(), static_cast<size_t>(lights));
  }
}

}  // namespace
