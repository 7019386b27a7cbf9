// Synchronised lighting: the mode table per device kind, the effect steps,
// and the thread that shows the effect only while some device is paused.

#include "devices/sync_lighting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devices/lighting_tables.h"
#include "devices/usb_device_core.h"

namespace {

// Each case lists one kind's device modes in the order of the common effects 0 to 4, and both
// directions are checked, so the two functions must be inverses over these five pairs. Kind 1 uses
// its own numbers (5, 6, 23, 4, 20); kinds 2, 3, 4 and 7 share 2, 3, 4, 1 and differ only in the
// last mode, 9 for kind 2 and 8 for the rest.
TEST(SyncLightingModes, EachKindMapsItsModesToTheCommonEffects) {
  struct Case {
    int kind;
    int modes[5];
  };
  for (const Case& c :
       {Case{1, {5, 6, 23, 4, 20}}, Case{2, {2, 3, 4, 1, 9}}, Case{3, {2, 3, 4, 1, 8}},
        Case{4, {2, 3, 4, 1, 8}}, Case{7, {2, 3, 4, 1, 8}}}) {
    for (int effect = 0; effect < 5; ++effect) {
      EXPECT_EQ(SyncEffectOfMode(c.kind, c.modes[effect]), effect) << c.kind;
      EXPECT_EQ(SyncModeOfEffect(c.kind, effect), c.modes[effect]) << c.kind;
    }
  }
  EXPECT_EQ(SyncEffectOfMode(1, 7), -1);  // a keyboard mode without a common effect
  EXPECT_EQ(SyncEffectOfMode(5, 2), -1);  // an unknown kind
  // Only effects 0 to 4 have modes, so effect 5 maps to none.
  EXPECT_EQ(SyncModeOfEffect(2, 5), -1);
}

// The test fixes four points only: speed 0 waits 28, speed 4 waits 7, and speeds 5 and 14 give 0,
// which the name reads as a step on every pass.
TEST(SyncLightingModes, FastSpeedsStepOnEveryPass) {
  EXPECT_EQ(SyncStepInterval(0), 28);
  EXPECT_EQ(SyncStepInterval(4), 7);
  EXPECT_EQ(SyncStepInterval(5), 0);
  EXPECT_EQ(SyncStepInterval(14), 0);
}

// The packed colour holds brightness in the top byte and red, green and blue in bytes 0, 1 and 2;
// blue 7 at full brightness packs as 7 << 16 | 255 << 24.
uint8_t Brightness(uint32_t packed) { return static_cast<uint8_t>(packed >> 24); }

TEST(SyncStepper, BreathingRunsByItsDirectionAndMovesTheWheelAtTheBottom) {
  SyncLightingState state;
  state.effect = SyncLightingState::kBreathing;
  state.brightnessLevel = 4;
  state.direction = 1;
  state.red = 10;
  CSyncStepper forwards;
  forwards.SetState(state);
  // Direction 1 makes the first step read curve entry 1, and brightness level 4 scales by 255, so
  // the top byte is 255 × curve[1] / 256 in integer arithmetic.
  EXPECT_EQ(Brightness(forwards.Step(0)), 255 * kBreathingCurve[1] / 256);
  // Without colourful the low three bytes keep the fixed red 10 while only the brightness moves.
  EXPECT_EQ(forwards.Step(0) & 0xFFFFFF, 10u);  // the fixed colour

  state.direction = 0;
  state.colourful = 1;
  CSyncStepper backwards;
  backwards.SetState(state);
  // From phase 0 backwards to 127, then down to 1, where the wheel moves 16 on.
  EXPECT_EQ(Brightness(backwards.Step(0)), 255 * kBreathingCurve[127] / 256);
  uint32_t packed = 0;
  // After the first backward step at phase 127, these 126 steps run phases 126 down to 1; the last
  // is the bottom, so its colour is the wheel entry the wheel moved to.
  for (int phase = 126; phase >= 1; --phase) packed = backwards.Step(0);
  const WheelColour c = kColourWheel[16];
  EXPECT_EQ(packed & 0xFFFFFF, uint32_t{c.red} | uint32_t{c.green} << 8 | uint32_t{c.blue} << 16);
}

TEST(SyncStepper, BlinkTogglesAfterItsIntervalAndOffIsBlack) {
  SyncLightingState state;
  state.effect = SyncLightingState::kBlink;
  state.brightnessLevel = 2;
  state.speedLevel = 4;  // 700 ms
  state.green = 200;
  CSyncStepper blink;
  blink.SetState(state);
  // The first step at time 1000 starts the blink on, with green 200 in byte 1 and brightness level
  // 2 in the top byte.
  const uint32_t on = blink.Step(1000);
  EXPECT_EQ(on, uint32_t{200} << 8 | uint32_t{kBrightnessLevels[2]} << 24);
  EXPECT_EQ(blink.Step(1699), on);
  // Speed level 4 toggles after 700 ms: 1699 is 699 ms after the first step and still on, 1700 is
  // exactly 700 ms and off.
  EXPECT_EQ(blink.Step(1700), 0u);

  state.effect = SyncLightingState::kOff;
  CSyncStepper off;
  off.SetState(state);
  // Off packs 0 whatever colour fields the state keeps.
  EXPECT_EQ(off.Step(0), 0u);

  state.effect = SyncLightingState::kColourCycle;
  CSyncStepper cycle;
  cycle.SetState(state);
  const WheelColour first = kColourWheel[1];
  // The colour cycle's first step shows wheel entry 1, not entry 0.
  EXPECT_EQ(cycle.Step(0) & 0xFF, first.red);
}

TEST(SyncLightingThread, ShowsTheEffectOnlyOnPausedDevicesAndStopsAtOnce) {
  CUsbDeviceCore paused;
  CUsbDeviceCore own;
  for (CUsbDeviceCore* core : {&paused, &own}) {
    core->SetLightCount(3);
    core->Channel().SetOpen(true);
  }
  paused.Channel().SetLightingPaused(true);
  CSyncLighting sync;
  // The thread runs until RequestStop; Start below hands it the effect and the devices afterwards.
  std::thread thread([&] { sync.Run({}); });

  SyncLightingState state;
  state.effect = SyncLightingState::kSteady;
  state.brightnessLevel = 4;
  state.blue = 7;
  sync.Start(state, {&paused, &own});
  // Steady at brightness level 4 with blue 7 packs as 7 << 16 | 255 << 24.
  const uint32_t expected = uint32_t{7} << 16 | uint32_t{255} << 24;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Waits up to 2 s for the last of the three lights, then checks the first; the device whose
  // channel is not paused stays at 0.
  while (paused.GetPreviewColour(2) != expected && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(paused.GetPreviewColour(0), expected);
  EXPECT_EQ(paused.GetPreviewColour(2), expected);
  EXPECT_EQ(own.GetPreviewColour(0), 0u);

  // Once no device is paused the thread sleeps: no more steps.
  paused.Channel().SetLightingPaused(false);
  // Wake makes the thread see the cleared pause now; the first 100 ms lets a step in flight end
  // before the count is sampled, so the 150 ms after it must add none.
  sync.Wake();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const uint64_t steps = sync.Steps();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(sync.Steps(), steps);

  const auto stopAt = std::chrono::steady_clock::now();
  sync.RequestStop();
  thread.join();
  // The sleeping thread must end within 500 ms of RequestStop.
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::milliseconds(500));
}

}  // namespace
