// ruvemoctl mouse as a separate process against the simulated mouse on a
// private HID bus, by cable and through its receiver.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ctl/ctl_sim_fixture.h"
#include "tests/support/stored_mouse_profile.h"

namespace {

class CtlMouseTest : public CtlSimTest {
 protected:
  void Plug(bool receiver) {
    sim_->Unplug(SimProduct::Mouse);
    ASSERT_TRUE(sim_->SetConnection(SimProduct::Mouse, receiver));
    ASSERT_TRUE(sim_->Plug(SimProduct::Mouse));
  }
  std::vector<uint8_t> Area(SimArea area) const { return sim_->Memory(SimProduct::Mouse, area); }
};

TEST_F(CtlMouseTest, SettingsShowsTheBlockOfTheChosenOrActiveProfile) {
  struct Case {
    bool receiver;
    const char* args;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      // Factory profile 2: effect 6, brightness 4, device speed 2, direction 1, blue.
      {false,
       "mouse settings 2",
       {"profile 2\n", "active profile 3\n", "effect code 6\n", "effect 6\n", "brightness 4\n",
        "speed 2\n", "direction 1\n", "blue 255\n", "polling rate 3\n", "active dpi stage 1\n",
        "dpi stage 4 enabled 1 xy 0 x 55 y 55 colour 255 0 255\n", "flag 1\n",
        "screen width 1920\n", "screen height 1080\n", "correction min sq 0\n"}},
      // Without P the active profile 3: effect 4, brightness 2, device speed 3.
      {true,
       "mouse settings",
       {"profile 3\n", "effect code 4\n", "brightness 2\n", "speed 1\n",
        "dpi stage 0 enabled 1 xy 0 x 3 y 3 colour 255 0 0\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Plug(c.receiver);
    ASSERT_TRUE(sim_->SetMemory(SimProduct::Mouse, SimArea::Parameters, 0, {3}));
    const CtlRun run = Run(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectCtlLines(run, c.lines);
  }
}

TEST_F(CtlMouseTest, DpiShowsTheSelectedProfilesStagesInTheMousesSteps) {
  // The shipped profile: counts 7, 15, 31, 47, 63 on a sensor of 100-DPI
  // steps from 100 DPI that counts 200 DPI a step past 48.
  for (const bool receiver : {false, true}) {
    SCOPED_TRACE(receiver);
    Plug(receiver);
    const CtlRun run = Run("mouse dpi");
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectCtlLines(run, {"sensor 13093\n", "step 100\n", "steps 73\n", "minimum 100\n",
                         "stage 0 dpi 800 colour 255 0 0 enabled 1\n",
                         "stage 3 dpi 4800 colour 255 255 0 enabled 1\n",
                         "stage 4 dpi 7900 colour 255 0 255 enabled 1\n", "active stage 1\n"});
  }
}

TEST_F(CtlMouseTest, WriteProfileWritesSettingsKeyTableAndMacrosAsAProfileSwitch) {
  ASSERT_FALSE(StoreMouseProfileWithMacros(3).empty());
  const auto factoryKeys = Area(SimArea::KeyTable);
  for (const bool receiver : {false, true}) {
    SCOPED_TRACE(receiver);
    Plug(receiver);
    // The layout is found by the buttons' default codes: start from them.
    ASSERT_TRUE(sim_->SetMemory(SimProduct::Mouse, SimArea::KeyTable, 0, factoryKeys));
    // Active profile 2 on the mouse, told of a 1280 × 1024 screen.
    ASSERT_TRUE(sim_->SetMemory(SimProduct::Mouse, SimArea::Parameters, 0, {2}));
    ASSERT_TRUE(
        sim_->SetMemory(SimProduct::Mouse, SimArea::Parameters, 2 * 128 + 60, {0, 5, 0, 4}));
    const CtlRun run = Run("mouse write-profile");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote profile 0 (2 macros)\n");
    const auto params = Area(SimArea::Parameters);
    EXPECT_EQ(params[0], 0);   // profile 0, made the active one
    EXPECT_EQ(params[3], 3);   // speed 4 − 1
    EXPECT_EQ(params[6], 99);  // red
    EXPECT_EQ(std::vector<uint8_t>(params.begin() + 59, params.begin() + 71),
              (std::vector<uint8_t>{1, 0, 5, 0, 4, 0, 0, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}));
    const auto keys = Area(SimArea::KeyTable);
    // Back (position 3), forward (4): macros 0 and 1 of the library in the
    // order the buttons use them; fire (6): its default.
    EXPECT_EQ(std::vector<uint8_t>(keys.begin() + 9, keys.begin() + 21),
              (std::vector<uint8_t>{0x71, 1, 0, 0x70, 0, 0, 0x13, 0x03, 0, 0x14, 0x78, 0x02}));
    const auto macro = Area(SimArea::Macro);
    EXPECT_EQ(std::vector<uint8_t>(macro.begin(), macro.begin() + 6),
              (std::vector<uint8_t>{0xAA, 0x55, 52, 0, 2, 0}));
  }
}

TEST_F(CtlMouseTest, ExitStatusSaysWhatWentWrong) {
  enum Mouse { kUnplugged, kCable, kOutOfReach };
  struct Case {
    const char* args;
    Mouse mouse;
    int status;
  };
  const Case cases[] = {
      {"mouse settings", kUnplugged, 1},
      {"mouse dpi", kUnplugged, 1},
      {"mouse write-profile", kUnplugged, 1},
      // The receiver is there, the mouse behind it is not.
      {"mouse settings", kOutOfReach, 1},
      {"mouse dpi", kOutOfReach, 1},
      {"mouse write-profile", kOutOfReach, 1},
      {"mouse settings x", kCable, 2},
      {"mouse settings 9999", kCable, 2},
      {"mouse write-profile 7", kCable, 2},  // one stored profile
      {"mouse frobnicate", kCable, 2},
      {"mouse dpi extra", kCable, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    sim_->Unplug(SimProduct::Mouse);
    if (c.mouse != kUnplugged) Plug(c.mouse == kOutOfReach);
    sim_->SetReachable(SimProduct::Mouse, c.mouse != kOutOfReach);
    const uint64_t written = sim_->CommandsReceived(SimProduct::Mouse, 0x06);
    const CtlRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_FALSE(run.err.empty());
    EXPECT_EQ(sim_->CommandsReceived(SimProduct::Mouse, 0x06), written);
  }
}

}  // namespace
