// The mouse pad's device object against the simulated pad: where its
// settings block is read and written, what a write keeps of the pad's own
// bytes, what a failed read leaves alone, its listener, the effects its
// lighting thread runs, and shutting down with its threads running.
#include "devices/pad/pad_device_core.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/device_kind.h"
#include "devices/pad/pad_effects.h"
#include "link/command_packet.h"
#include "link/command_result.h"
#include "sim/simulator.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/folder_files.h"
#include "tests/support/sim_bus.h"
#include "tests/support/timer_sink.h"

namespace {

// Counts the passes that ran the custom-effect player.
class CountingPad : public CPadDeviceCore {
 public:
  // The lighting thread calls this class's hook: it ends first.
  ~CountingPad() override { StopThreads(); }
  std::atomic<int> customPasses{0};

 protected:
  void RunCustomEffect(uint32_t ticks, uint64_t nowMs) override {
    ++customPasses;
    CPadDeviceCore::RunCustomEffect(ticks, nowMs);
  }
};

// The pad's bytes 4 and 9 to 20 that the program does not own.
constexpr uint8_t kPadByte4 = 0x5A;
uint8_t PadOwnByte(int i) { return static_cast<uint8_t>(0x90 + i); }

class PadDeviceCoreTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    sim_ = MakeQuickSimulator(Folder());
    ASSERT_TRUE(sim_->Plug(SimProduct::Pad));
    core_ = std::make_unique<CountingPad>();
    core_->SetPageSink(&sink_);
  }
  void TearDown() override {
    core_.reset();
    sim_.reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    BusFolderTest::TearDown();
  }
  void OpenCommandChannel() {
    const std::string path = SimCollectionPath(*sim_, SimProduct::Pad, "&col04");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(OpenWiredChannel(core_->Channel(), path));
  }
  void AttachListener() {
    const std::string path = SimCollectionPath(*sim_, SimProduct::Pad, "&col03");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(core_->AttachListener(path, kKindMousePad));
    ASSERT_TRUE(WaitFor([&] { return sim_->ConnectionCount(SimProduct::Pad, false) >= 1; }));
  }
  // The pad's block at `offset`: effect code, brightness, device speed,
  // multicolour and colour, with its own bytes 4 and 9 to 20.
  void StoreBlock(size_t offset, uint8_t code, uint8_t deviceSpeed) {
    std::vector<uint8_t> block(kPadReadSize, 0);
    block[1] = code;
    block[2] = 3;
    block[3] = deviceSpeed;
    block[4] = kPadByte4;
    block[5] = 1;
    block[6] = 10;
    block[7] = 20;
    block[8] = 30;
    for (int i = 9; i < 21; ++i) block[i] = PadOwnByte(i);
    ASSERT_TRUE(sim_->SetMemory(SimProduct::Pad, SimArea::Parameters, offset, block));
  }
  void SetActiveProfile(uint8_t profile) {
    ASSERT_TRUE(sim_->SetMemory(SimProduct::Pad, SimArea::Parameters, 0, {profile}));
  }
  std::vector<uint8_t> Written(int profile) const {
    const std::vector<uint8_t> p = sim_->Memory(SimProduct::Pad, SimArea::Parameters);
    return {p.begin() + profile * 64, p.begin() + profile * 64 + kPadSettingsSize};
  }
  void SetLight(int effect, int speed) {
    LightInfoRecord light = core_->GetLightInfo();
    light.SelectItem = static_cast<uint8_t>(effect);
    light.Speed = static_cast<uint8_t>(speed);
    light.Light = 4;
    uint32_t words[4] = {};
    std::memcpy(words, &light, sizeof(light));
    core_->SetLightInfo(words[0], words[1], words[2], words[3]);
  }
  size_t Commands(uint8_t command) const {
    return sim_->CommandsReceived(SimProduct::Pad, command);
  }

  std::unique_ptr<CSimulator> sim_;
  TimerSink sink_;
  std::unique_ptr<CountingPad> core_;
};

TEST_F(PadDeviceCoreTest, ConnectingReadsTheInformationAndTheProfileButNotTheSettings) {
  OpenCommandChannel();
  core_->OnDeviceConnected();
  EXPECT_EQ(Commands(kCmdReadDeviceInfo), 1u);
  EXPECT_EQ(Commands(kCmdReadParameters), 0u);
  EXPECT_EQ(core_->LightCount(), kPadLightCount);
  EXPECT_TRUE(core_->IsLightingThreadRunning());
}

class PadStrideTest : public PadDeviceCoreTest, public ::testing::WithParamInterface<uint8_t> {};

INSTANTIATE_TEST_SUITE_P(ActiveProfile, PadStrideTest, ::testing::Values(0, 1),
                         [](const auto& info) { return "Profile" + std::to_string(info.param); });

// The block is read at active profile × 31 and written at profile × 64.
TEST_P(PadStrideTest, TheBlockIsReadAtTheActiveProfileTimes31AndWrittenAtTimes64) {
  const uint8_t active = GetParam();
  OpenCommandChannel();
  StoreBlock(active * 31u, kPadEffectGroupRipple, 1);  // page speed 3
  SetActiveProfile(active);
  int read = -1;
  ASSERT_EQ(core_->ReadDeviceSettings(&read), 1);
  EXPECT_EQ(read, active);
  const PadDeviceState state = core_->DeviceState();
  EXPECT_EQ(state[0], active);
  EXPECT_EQ(state[1], kPadEffectGroupRipple);  // the effect number
  EXPECT_EQ(state[3], 3);                      // the page speed
  EXPECT_EQ(state[4], kPadByte4);
  EXPECT_EQ(core_->GetLightInfo().SelectItem, kPadEffectGroupRipple);

  ASSERT_EQ(core_->WriteSystemSettings(active, 0, 0), 1);
  const std::vector<uint8_t> sent = Written(active);
  EXPECT_EQ(sent[0], active);
  EXPECT_EQ(sent[1], kPadEffectGroupRipple);
  EXPECT_EQ(sent[3], 1);  // the device speed
  EXPECT_EQ(sent[4], kPadByte4);
  EXPECT_EQ(sent[20], PadOwnByte(20));
  EXPECT_EQ(Commands(kCmdReadParameters), 2u);  // no second read before the write
}

// Before the first write the block is read once, so the pad's own bytes go
// back as it holds them; the object keeps the effect number and the page
// speed, so every write sends the same codes.
TEST_F(PadDeviceCoreTest, TheFirstWriteReadsOnceAndEveryWriteSendsTheSameBlock) {
  OpenCommandChannel();
  StoreBlock(0, 3, 4);
  core_->OnDeviceConnected();
  SetLight(kPadEffectGroupRipple, 1);
  for (int write = 0; write < 2; ++write) {
    SCOPED_TRACE(write);
    ASSERT_EQ(core_->WriteSystemSettings(0, 0, 0), 1);
    EXPECT_EQ(Commands(kCmdReadParameters), 2u);  // the active profile, then the block
    const std::vector<uint8_t> sent = Written(0);
    EXPECT_EQ(sent[1], kPadEffectGroupRipple);
    EXPECT_EQ(sent[2], 4);
    EXPECT_EQ(sent[3], 3);  // 4 − page speed 1
    EXPECT_EQ(sent[4], kPadByte4);
    for (int i = 9; i < 21; ++i) EXPECT_EQ(sent[i], PadOwnByte(i)) << i;
  }
  EXPECT_EQ(core_->DeviceState()[1], kPadEffectGroupRipple);
  EXPECT_EQ(core_->DeviceState()[3], 1);
}

// A read that fails leaves the state, the light record and the stored
// profile as they were; a write whose first read fails sends nothing, so
// the pad's bytes are never replaced by zeros.
TEST_F(PadDeviceCoreTest, AFailedReadChangesNothingAndAWriteWithoutTheReadSendsNothing) {
  OpenCommandChannel();
  StoreBlock(0, 2, 0);
  core_->SetProfileUuid("pad-profile");
  core_->OnDeviceConnected();
  ASSERT_FALSE(core_->GetProfilePath().empty());
  const std::string data = Folder() + "/data";
  const FolderFiles stored = ReadFolderFiles(data);
  const PadDeviceState state = core_->DeviceState();
  const LightInfoRecord light = core_->GetLightInfo();

  const std::function<void()> failures[] = {
      [&] { core_->Channel().SetOpen(false); },
      [&] {
        sim_->InjectFault(SimProduct::Pad, {SimFault::Kind::Status, kCmdReadParameters, 0, -1});
      },
      [&] {  // the active profile reads, the block does not
        sim_->InjectFault(SimProduct::Pad, {SimFault::Kind::Status, kCmdReadParameters, 1, -1});
      },
  };
  for (const auto& fail : failures) {
    fail();
    EXPECT_EQ(core_->ReadDeviceSettings(nullptr), 0);
    EXPECT_EQ(core_->WriteSystemSettings(0, 0, 0), 0);
    core_->Channel().SetOpen(true);
    sim_->ClearFaults(SimProduct::Pad);
    EXPECT_EQ(core_->DeviceState(), state);
    const LightInfoRecord now = core_->GetLightInfo();
    EXPECT_EQ(std::memcmp(&light, &now, sizeof(light)), 0);
    EXPECT_FALSE(core_->SettingsRead());
    EXPECT_EQ(FolderDifference(stored, ReadFolderFiles(data)), "");
  }
  EXPECT_EQ(Commands(kCmdWriteParameters), 0u);
  EXPECT_EQ(Written(0)[4], kPadByte4);

  // A read that works changes the state, never the stored profile.
  ASSERT_EQ(core_->ReadDeviceSettings(nullptr), 1);
  EXPECT_EQ(core_->DeviceState()[1], 2);
  EXPECT_EQ(FolderDifference(stored, ReadFolderFiles(data)), "");
}

TEST_F(PadDeviceCoreTest, OnlyEvent1025ArmsTheSyncTimerWith500Ms) {
  OpenCommandChannel();
  AttachListener();
  ASSERT_TRUE(sim_->SendEvent(SimProduct::Pad, 1026));
  ASSERT_TRUE(sim_->SendEvent(SimProduct::Pad, 1027));
  ASSERT_TRUE(sim_->SendEvent(SimProduct::Pad, 1025));
  ASSERT_TRUE(WaitFor([&] { return !sink_.Timers().empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::vector<std::pair<int, int>> expected = {{IDevicePageSink::kSyncTimer, 500}};
  EXPECT_EQ(sink_.Timers(), expected);
}

// Effect 5 and every number above 8 run the custom-effect player; the
// built-in effects do not.
TEST_F(PadDeviceCoreTest, Effect5AndNumbersAbove8RunTheCustomEffectPlayer) {
  OpenCommandChannel();
  core_->OnDeviceConnected();
  const struct {
    int effect;
    bool custom;
  } cases[] = {{kPadEffectCustom, true},
               {9, true},
               {200, true},
               {kPadEffectStatic, false},
               {kPadEffectGroupRipple, false},
               {kPadEffectOff, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effect);
    SetLight(c.effect, 4);
    const uint64_t passes = core_->LightingPasses();
    ASSERT_TRUE(WaitFor([&] { return core_->LightingPasses() > passes + 1; }));
    const int before = core_->customPasses.load();
    const uint64_t later = core_->LightingPasses();
    ASSERT_TRUE(WaitFor([&] { return core_->LightingPasses() > later + 2; }));
    EXPECT_EQ(core_->customPasses.load() > before, c.custom);
  }
}

TEST_F(PadDeviceCoreTest, DestroyingTheConnectedPadStopsItsThreadsWithinTheirBounds) {
  OpenCommandChannel();
  core_->OnDeviceConnected();
  AttachListener();
  SetLight(kPadEffectLightRipple, 4);
  ASSERT_TRUE(WaitFor([&] { return core_->LightingPasses() > 2; }));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(sim_->SendEvent(SimProduct::Pad, 1025));
  const auto start = std::chrono::steady_clock::now();
  core_.reset();  // joins the lighting thread and the listener
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

}  // namespace
