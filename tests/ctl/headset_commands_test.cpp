// ruvemoctl headset as a separate process against the simulated headset on
// a private HID bus.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/simulator.h"
#include "tests/ctl/ctl_sim_fixture.h"

namespace {

// Command code of a parameter write; the tests count it on the headset and inject a fault on it,
// so reads and refused writes can be shown to send none.
constexpr uint8_t kWriteParameters = 0x06;

// Adds one helper to CtlSimTest, which supplies sim_ and Run: a snapshot of the headset's
// Parameters area, compared before and after a run.
class CtlHeadsetTest : public CtlSimTest {
 protected:
  std::vector<uint8_t> Parameters() const {
    return sim_->Memory(SimProduct::Headset, SimArea::Parameters);
  }
};

TEST_F(CtlHeadsetTest, SettingsShowsTheBlockOfTheChosenOrActiveProfileDecoded) {
  ASSERT_TRUE(sim_->Plug(SimProduct::Headset));
  // Device profile 1's block at 31: effect 7, device speed 3, direction 1, green.
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Headset, SimArea::Parameters, 31,
                              {0, 7, 2, 3, 1, 0, 0, 200, 0, 42}));
  const struct {
    const char* args;
    std::string out;
  } cases[] = {
      // Factory profile 0, the active one: effect 1, brightness 4, device speed 2, red.
      {"headset settings",
       "profile: 0\nactive profile: 0\neffect: 1\nbrightness: 4\nspeed: 2\ndirection: 0\n"
       "multicolour: 1\nred: 255\ngreen: 0\nblue: 0\nbyte 9: "},
      {"headset settings 1",
       "profile: 1\nactive profile: 0\neffect: 7\nbrightness: 2\nspeed: 1\ndirection: 1\n"
       "multicolour: 0\nred: 0\ngreen: 200\nblue: 0\nbyte 9: 42\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CtlRun run = Run(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    // rfind with position 0 is a prefix test, so the first case passes whatever value follows
    // "byte 9: " and whatever lines come after it.
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
  }
  // Showing settings only reads, so not one parameter write may reach the headset.
  EXPECT_EQ(sim_->CommandsReceived(SimProduct::Headset, kWriteParameters), 0u);
}

// The stored profile (made from the default one) goes to device profile 2
// with the headset's own bytes as it holds them.
TEST_F(CtlHeadsetTest, WriteProfileWritesTheLightingIntoTheChosenDeviceProfile) {
  ASSERT_TRUE(sim_->Plug(SimProduct::Headset));
  std::vector<uint8_t> own(12);
  // Distinct bytes 0xB0 to 0xBB, so that a shifted or dropped byte shows up in the comparison at
  // 137.
  for (size_t i = 0; i < own.size(); ++i) own[i] = static_cast<uint8_t>(0xB0 + i);
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Headset, SimArea::Parameters, 9, own));
  const CtlRun run = Run("headset write-profile --device-profile 2");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "wrote profile 0 to device profile 2\n");
  const std::vector<uint8_t> p = Parameters();
  // Effect 0, brightness 4, page speed 2, direction 0, multicolour, red.
  const std::vector<uint8_t> lighting = {0, 0, 4, 2, 0, 1, 255, 0, 0};
  // Device profile 2's block starts at 128: nine lighting bytes at 128 to 136, then the twelve
  // bytes set at offset 9 must come back unchanged at 137 to 148.
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 128, p.begin() + 137), lighting);
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 137, p.begin() + 149), own);
}

TEST_F(CtlHeadsetTest, ExitStatusSaysWhatWentWrong) {
  const struct {
    const char* args;
    bool plugged;
    bool refuseWrites;
    int status;
  } cases[] = {
      {"headset settings", false, false, 1},
      {"headset write-profile", false, false, 1},
      {"headset settings x", true, false, 2},
      {"headset settings 9999", true, false, 2},
      {"headset write-profile 7", true, false, 2},  // one stored profile
      {"headset write-profile --device-profile", true, false, 2},
      {"headset write-profile --device-profile 5000", true, false, 2},
      {"headset write-profile", true, true, 2},
      {"headset frobnicate", true, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Each case starts unplugged and with its faults cleared, so a plug or a refusal from the case
    // before cannot carry over.
    sim_->Unplug(SimProduct::Headset);
    if (c.plugged) ASSERT_TRUE(sim_->Plug(SimProduct::Headset));
    sim_->ClearFaults(SimProduct::Headset);
    // A status fault on the parameter-write command turns write-profile into a device refusal,
    // which must exit with status 2.
    if (c.refuseWrites)
      sim_->InjectFault(SimProduct::Headset,
                        {SimFault::Kind::Status, kWriteParameters, 0, -1, 0xFF, 0, false});
    const std::vector<uint8_t> before = Parameters();
    const CtlRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_FALSE(run.err.empty());
    // Refused or failed, a run leaves the Parameters area byte for byte as it was, with no partial
    // write.
    EXPECT_EQ(Parameters(), before);
  }
}

}  // namespace
