// ruvemoctl pad as a separate process against the simulated pad on a private
// HID bus.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/command_packet.h"
#include "profiles/basic_profiledata.h"
#include "profiles/data_folders.h"
#include "profiles/profile_list.h"
#include "tests/ctl/ctl_sim_fixture.h"

namespace {

class CtlPadTest : public CtlSimTest {
 protected:
  void SetUp() override {
    CtlSimTest::SetUp();
    ASSERT_TRUE(sim_->Plug(SimProduct::Pad));
  }
  std::vector<uint8_t> Parameters() const {
    return sim_->Memory(SimProduct::Pad, SimArea::Parameters);
  }
  // A pad block at `offset`: effect code, brightness 3, device speed,
  // multicolour, red 10, green 20, blue 30 and the pad's own bytes 4 and 9
  // to 20 (0x40 + byte number).
  void StoreBlock(size_t offset, uint8_t code, uint8_t deviceSpeed) {
    std::vector<uint8_t> block(30, 0);
    block[1] = code;
    block[2] = 3;
    block[3] = deviceSpeed;
    block[5] = 1;
    block[6] = 10;
    block[7] = 20;
    block[8] = 30;
    block[4] = 0x44;
    for (int i = 9; i < 21; ++i) block[i] = static_cast<uint8_t>(0x40 + i);
    ASSERT_TRUE(sim_->SetMemory(SimProduct::Pad, SimArea::Parameters, offset, block));
  }
  void SetActiveProfile(uint8_t profile) {
    ASSERT_TRUE(sim_->SetMemory(SimProduct::Pad, SimArea::Parameters, 0, {profile}));
  }
  // Two stored pad profiles, the first selected: effect 3 (static), speed 1,
  // red 99, then effect 7, speed 4, blue 77.
  void StoreProfiles() {
    CProfileList list;
    list.SetDeviceType(3);
    list.SetFolders(UserDeviceFolder(kMousePadFolderName), DefaultProfilePath(kMousePadFolderName));
    ASSERT_TRUE(list.InitProfiles());
    ASSERT_TRUE(list.AddProfile());
    ASSERT_TRUE(list.SelectProfile(0));
    ASSERT_EQ(list.GetProfileCount(), 2);  // GetProfilePathAt reads this list
    const struct { uint8_t effect, speed, red, blue; } lights[] = {{3, 1, 99, 0}, {7, 4, 0, 77}};
    for (int i = 0; i < 2; ++i) {
      const std::string path = list.GetProfilePathAt(i);
      CBasicProfiledata doc;
      doc.SetDefaultProfilePath(DefaultProfilePath(kMousePadFolderName));
      doc.SetProfilePath(path);
      doc.Load(path);
      LightInfoRecord light = doc.ReadLightInfo();
      light.SelectItem = lights[i].effect;
      light.Speed = lights[i].speed;
      light.Red = lights[i].red;
      light.Blue = lights[i].blue;
      doc.WriteLightInfo(light);
      ASSERT_TRUE(doc.SaveProfile());
    }
  }
};

TEST_F(CtlPadTest, SettingsShowsTheBlockOfTheChosenOrActiveProfile) {
  struct Case {
    const char* args;
    std::vector<const char*> lines;
  };
  // Active profile 1, its block at 31: group ripple, device speed 1. Profile
  // 2's block at 62: static, device speed 4.
  const Case cases[] = {
      {"pad settings",
       {"profile: 1\n", "active profile: 1\n", "effect: 7\n", "brightness: 3\n", "speed: 3\n",
        "multicolour: 1\n", "red: 10\n", "green: 20\n", "blue: 30\n", "byte 4: 68\n",
        "byte 9: 73\n", "byte 20: 84\n"}},
      {"pad settings 2", {"profile: 2\n", "active profile: 1\n", "effect: 3\n", "speed: 0\n"}},
  };
  StoreBlock(31, 7, 1);
  StoreBlock(62, 3, 4);
  SetActiveProfile(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CtlRun run = Run(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectCtlLines(run, c.lines);
  }
  EXPECT_EQ(sim_->CommandsReceived(SimProduct::Pad, kCmdWriteParameters), 0u);
}

// The stored profile's lighting goes to device profile P × 64, with the
// pad's own bytes as it holds them for its active profile.
TEST_F(CtlPadTest, WriteProfileWritesTheStoredLightingAtTheDeviceProfileTimes64) {
  StoreProfiles();
  struct Case {
    const char* args;
    size_t offset;
    uint8_t effect, deviceSpeed, red, blue;
  };
  const Case cases[] = {
      {"pad write-profile", 0, 3, 3, 99, 0},
      {"pad write-profile 1 --device-profile 2", 128, 7, 0, 0, 77},
      {"pad write-profile --device-profile 1 0", 64, 3, 3, 99, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    StoreBlock(31, 7, 1);
    SetActiveProfile(1);
    const CtlRun run = Run(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> p = Parameters();
    EXPECT_EQ(p[c.offset], 1);  // the active profile, as read
    EXPECT_EQ(p[c.offset + 1], c.effect);
    EXPECT_EQ(p[c.offset + 3], c.deviceSpeed);
    EXPECT_EQ(p[c.offset + 4], 0x44);
    EXPECT_EQ(p[c.offset + 6], c.red);
    EXPECT_EQ(p[c.offset + 8], c.blue);
    EXPECT_EQ(p[c.offset + 20], 0x40 + 20);
  }
}

TEST_F(CtlPadTest, ExitStatusSaysWhatWentWrong) {
  StoreProfiles();
  struct Case {
    const char* args;
    bool plugged;
    int failingCommand;  // -1 none
    int status;
  };
  const Case cases[] = {
      {"pad settings", false, -1, 1},
      {"pad write-profile", false, -1, 1},
      {"pad settings", true, kCmdReadParameters, 2},
      {"pad write-profile", true, kCmdReadParameters, 2},  // the read before the write
      {"pad write-profile", true, kCmdWriteParameters, 2},
      {"pad settings x", true, -1, 2},
      {"pad settings 9999", true, -1, 2},
      {"pad write-profile 2", true, -1, 2},  // two stored profiles
      {"pad write-profile --device-profile", true, -1, 2},
      {"pad write-profile --device-profile 1024", true, -1, 2},
      {"pad write-profile 0 1", true, -1, 2},
      {"pad frobnicate", true, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    sim_->Unplug(SimProduct::Pad);
    if (c.plugged) ASSERT_TRUE(sim_->Plug(SimProduct::Pad));
    sim_->ClearFaults(SimProduct::Pad);
    if (c.failingCommand >= 0)
      sim_->InjectFault(SimProduct::Pad, {SimFault::Kind::Status, c.failingCommand, 0, -1});
    const std::vector<uint8_t> before = Parameters();
    const CtlRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_FALSE(run.err.empty());
    EXPECT_EQ(Parameters(), before);
  }
}

}  // namespace
