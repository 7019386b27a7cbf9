// The mouse's device object against the simulated mouse, by cable and
// through its receiver: connecting, reading the settings, the profile
// switch, the mouse's own events, the receiver guard of every operation when
// the mouse drops out of reach in the middle, and shutting down with every
// thread running.
#include "devices/mouse/mouse_device_core.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/device_kind.h"
#include "devices/mouse/mouse_key_tables.h"
#include "link/command_packet.h"
#include "link/command_result.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "sim/simulator.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/folder_files.h"
#include "tests/support/sim_bus.h"
#include "tests/support/stored_mouse_profile.h"

namespace {

// Counts the state shown to the page.
class CountingSink : public IDevicePageSink {
 public:
  void ArmTabTimer(int id, int) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (id == kSyncTimer) ++syncs_;
  }
  void ShowDeviceState() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++shown_;
  }
  int Shown() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }
  int Syncs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return syncs_;
  }

 private:
  std::mutex mutex_;
  int shown_ = 0;
  int syncs_ = 0;
};

class MouseDeviceCoreTest : public BusFolderTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    sim_ = MakeQuickSimulator(Folder());
    ASSERT_TRUE(sim_->SetConnection(SimProduct::Mouse, Receiver()));
    ASSERT_TRUE(sim_->Plug(SimProduct::Mouse));
    core_ = std::make_unique<CMouseDeviceCore>();
    core_->SetPageSink(&sink_);
    core_->SetScreenSize(1600, 900);
  }
  void TearDown() override {
    core_.reset();
    sim_.reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    BusFolderTest::TearDown();
  }
  bool Receiver() const { return GetParam(); }
  void OpenCommandChannel() {
    const std::string path = SimCollectionPath(*sim_, SimProduct::Mouse, "&col04", Receiver());
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(core_->Channel().OpenRecord(Receiver(), path, Receiver() ? 2 : 1));
  }
  void AttachListener() {
    const std::string path = SimCollectionPath(*sim_, SimProduct::Mouse, "&col03", Receiver());
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(core_->AttachListener(path, Receiver() ? kKindMouseReceiver : kKindMouse));
    ASSERT_TRUE(WaitFor([&] { return sim_->ConnectionCount(SimProduct::Mouse, Receiver()) >= 1; }));
  }
  std::vector<uint8_t> Area(SimArea area) const { return sim_->Memory(SimProduct::Mouse, area); }
  void SetEffect(int effect) {
    LightInfoRecord light = core_->GetLightInfo();
    light.SelectItem = static_cast<uint8_t>(effect);
    light.Light = 4;
    uint32_t words[4] = {};
    std::memcpy(words, &light, sizeof(light));
    core_->SetLightInfo(words[0], words[1], words[2], words[3]);
  }

  std::unique_ptr<CSimulator> sim_;
  CountingSink sink_;
  std::unique_ptr<CMouseDeviceCore> core_;
};

INSTANTIATE_TEST_SUITE_P(CableAndReceiver, MouseDeviceCoreTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Receiver" : "Cable"; });

TEST_P(MouseDeviceCoreTest, ConnectingReadsTheLayoutAndTheSyncReadsTheActiveProfilesSettings) {
  OpenCommandChannel();
  core_->OnDeviceConnected();
  const MouseLayout layout = core_->Layout();
  for (int b = 0; b < kMouseButtonCount; ++b) EXPECT_TRUE(layout.HasButton(b)) << b;
  EXPECT_EQ(core_->DpiLimits().sensor, 0x3325);
  EXPECT_EQ(core_->GetKeyAssignments().size(), 11u);
  EXPECT_EQ(core_->GetDpiStages().size(), 5u);  // the shipped profile's
  // The settings are not read on connecting.
  EXPECT_EQ(sim_->CommandsReceived(SimProduct::Mouse, kCmdReadParameters), 0u);
  EXPECT_GE(sink_.Shown(), 1);

  // Profile 3 active on the mouse: factory effect code 4, brightness 2,
  // device speed 3, yellow, DPI stage 1; the page's effect 4 has code 4.
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Mouse, SimArea::Parameters, 0, {3}));
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Mouse, SimArea::Parameters, 3 * 128 + 12, {4}));
  core_->OnDeviceSyncRequest();
  const MouseDeviceState state = core_->DeviceState();
  EXPECT_EQ(state.activeProfile, 3);
  EXPECT_EQ(state.effect, 4);
  EXPECT_EQ(state.brightness, 2);
  EXPECT_EQ(state.speed, 1);
  EXPECT_EQ(core_->ActiveDpiStage(), 4);
  EXPECT_EQ(core_->GetLightInfo().SelectItem, 4);
  EXPECT_EQ(core_->Document().GetActiveDpiStage(), 4);
  EXPECT_EQ(core_->LastSettingsBlock()[66], 0xA5);
}

// A settings read that fails changes nothing in the object or on disk; one
// that finds what the profile holds (a sync after the profile switch) rewrites
// no file.
TEST_P(MouseDeviceCoreTest, AFailedSettingsReadChangesNothingAndASyncRewritesNothing) {
  const std::string uuid = StoreMouseProfileWithMacros(1);
  ASSERT_FALSE(uuid.empty());
  OpenCommandChannel();
  ASSERT_TRUE(core_->ApplyProfile(uuid).Done());
  const std::string data = Folder() + "/data";
  const FolderFiles written = ReadFolderFiles(data);
  core_->OnDeviceSyncRequest();
  EXPECT_EQ(FolderDifference(written, ReadFolderFiles(data)), "");

  ASSERT_TRUE(sim_->SetMemory(SimProduct::Mouse, SimArea::Parameters, 6, {77}));
  const std::function<void()> failures[] = {
      [&] { core_->Channel().SetOpen(false); },
      [&] {
        sim_->InjectFault(SimProduct::Mouse, {SimFault::Kind::Status, kCmdReadParameters, 1});
      },
  };
  for (const auto& fail : failures) {
    fail();
    int active = -1;
    EXPECT_EQ(core_->ReadDeviceSettings(&active), 0);
    EXPECT_EQ(active, -1);
    core_->Channel().SetOpen(true);
    sim_->ClearFaults(SimProduct::Mouse);
    EXPECT_EQ(core_->GetLightInfo().Red, 99);
    EXPECT_EQ(FolderDifference(written, ReadFolderFiles(data)), "");
  }
}

TEST_P(MouseDeviceCoreTest, ProfileSwitchWritesProfileZeroMacrosAndTheRemappedKeyTable) {
  const std::string uuid = StoreMouseProfileWithMacros(3);
  ASSERT_FALSE(uuid.empty());
  OpenCommandChannel();
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Mouse, SimArea::Parameters, 0, {2}));
  EXPECT_TRUE(core_->ApplyProfile(uuid).Done());
  const auto params = Area(SimArea::Parameters);
  EXPECT_EQ(params[0], 0);       // profile 0, made the active one
  EXPECT_EQ(params[3], 3);       // speed 4 − 1
  EXPECT_EQ(params[6], 99);      // red
  EXPECT_EQ(params[12], 1);      // the shipped profile's active stage
  EXPECT_EQ(params[14 + 2], 7);  // stage 0, 7 steps
  EXPECT_EQ(params[59], 1);
  EXPECT_EQ(params[60] | params[61] << 8, 1600);
  EXPECT_EQ(params[62] | params[63] << 8, 900);
  // Forward (position 4) and back (position 3) use macros 1 and 0, fire
  // (position 6) a macro the library lacks: its default.
  const auto keys = Area(SimArea::KeyTable);
  EXPECT_EQ(std::vector<uint8_t>(keys.begin() + 9, keys.begin() + 15),
            (std::vector<uint8_t>{0x71, 1, 0, 0x70, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(keys.begin() + 18, keys.begin() + 21),
            (std::vector<uint8_t>{0x14, 0x78, 0x02}));
  const auto macro = Area(SimArea::Macro);
  EXPECT_EQ(std::vector<uint8_t>(macro.begin(), macro.begin() + 6),
            (std::vector<uint8_t>{0xAA, 0x55, 52, 0, 2, 0}));
}

// A stored active stage the profile does not have ("StageActive" 99) is
// neither shown nor sent as settings byte 12: the first stage stands in.
TEST_P(MouseDeviceCoreTest, AStoredActiveStagePastTheStagesIsNotSent) {
  const std::string uuid = StoreMouseProfileWithMacros(1);
  ASSERT_FALSE(uuid.empty());
  const std::string path = UserDeviceFolder(kMouseFolderName) + uuid + ".Json";
  Json::Value doc = ReadJson(path);
  doc["Device"][0]["DPIStages"]["StageActive"] = 99;
  ASSERT_EQ(WriteJson(path, doc), 0);
  OpenCommandChannel();
  EXPECT_TRUE(core_->ApplyProfile(uuid).Done());
  EXPECT_EQ(Area(SimArea::Parameters)[12], 0);
  EXPECT_EQ(core_->ActiveDpiStage(), 0);
}

TEST_P(MouseDeviceCoreTest, EventsMoveTheProfileAndTheDpiStageAndTheCableStartsThePulse) {
  OpenCommandChannel();
  ASSERT_EQ(core_->ReadDeviceLayout(), kCommandSuccess);
  core_->SetPulseHue([](int) { return 7; });  // before the listener thread starts
  AttachListener();
  SetEffect(kMouseEffectReactive);
  const int shown = sink_.Shown();
  ASSERT_TRUE(sim_->SendEvent(SimProduct::Mouse, 1027));
  ASSERT_TRUE(sim_->SendEvent(SimProduct::Mouse, 0x1132));
  ASSERT_TRUE(WaitFor([&] { return core_->ActiveDpiStage() == 3; }));
  EXPECT_EQ(core_->DeviceState().activeProfile, 2);
  EXPECT_EQ(core_->LastSettingsBlock()[12], 3);
  EXPECT_EQ(core_->LastSettingsBlock()[0], 2);
  EXPECT_GT(sink_.Shown(), shown);
  // The events came in order: the pulse (cable only) was handled before.
  const auto lights = core_->Effects().ReactiveLights();
  for (const MouseReactiveLight& light : lights) {
    EXPECT_EQ(light.phase, Receiver() ? 0 : 1);
    if (!Receiver()) {
      EXPECT_EQ(light.hue, 7);
    }
  }
  // The simulated mouse keeps what it reported.
  EXPECT_EQ(Area(SimArea::Parameters)[2 * 128 + 12], 3);
  // 1025 asks for a sync; 1026 means nothing to the mouse.
  ASSERT_TRUE(sim_->SendEvent(SimProduct::Mouse, 1026));
  ASSERT_TRUE(sim_->SendEvent(SimProduct::Mouse, 1025));
  ASSERT_TRUE(WaitFor([&] { return sink_.Syncs() == 1; }));
  EXPECT_FALSE(TakeProfileReloadRequest());
}

// The guard asks the receiver: these run through it only.
class MouseReceiverGuardTest : public MouseDeviceCoreTest {};
INSTANTIATE_TEST_SUITE_P(Receiver, MouseReceiverGuardTest, ::testing::Values(true));

// Every operation that reaches the mouse, each ending with 0 and no further
// command once the mouse behind the receiver stops answering at any of its
// guard points.
TEST_P(MouseReceiverGuardTest, EveryOperationEndsWithZeroWhenTheReceiverLosesTheMouse) {
  const std::string uuid = StoreMouseProfileWithMacros(2);
  ASSERT_FALSE(uuid.empty());
  core_->SetProfileUuid(uuid);
  OpenCommandChannel();
  core_->OnDeviceConnected();
  ASSERT_TRUE(core_->Layout().HasButton(3));
  const std::string shoot = ShootFilePath(core_->GetUserDeviceFolder(), 0);
  ASSERT_EQ(
      WriteJson(shoot, ReadJson(std::string(RUVEMO_SOURCE_DIR) + "/DefaultData/ShootData_0.Shoot")),
      0);
  int active = 0;
  // Each command is one guard point: the mouse is asked for before it.
  struct Operation {
    const char* name;
    std::function<int()> run;
    int success;
    int guards;
  };
  const Operation operations[] = {
      // BeginConfig, ReadDeviceInfo, ReadKeyTable, EndConfig
      {"ReadDeviceLayout", [&] { return core_->ReadDeviceLayout(); }, 1, 4},
      // the active profile, its block
      {"ReadDeviceSettings", [&] { return core_->ReadDeviceSettings(&active); }, 1, 2},
      // BeginConfig, WriteParameters, EndConfig
      {"WriteSystemSettings", [&] { return core_->WriteSystemSettings(0, 0, 1, 1920, 1080); }, 1,
       3},
      // ReadDeviceInfo, BeginConfig, WriteKeyTable, EndConfig
      {"WriteKeyAssignments", [&] { return core_->WriteCurrentKeyAssignments(0); }, 1, 4},
      // ReadDeviceInfo, BeginConfig, WriteMacroData, EndConfig
      {"WriteMacros", [&] { return core_->WriteMacros(core_->CollectUsedMacros()); }, 0, 4},
      // ReadDeviceInfo, BeginConfig, WriteShootData, EndConfig
      {"WriteShootingAssist", [&] { return core_->WriteShootingAssist(); }, 1, 4},
  };
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    sim_->SetReachable(SimProduct::Mouse, true);
    sim_->ClearCommandLog(SimProduct::Mouse);
    ASSERT_EQ(op.run(), op.success);
    const auto full = sim_->CommandLog(SimProduct::Mouse);
    const auto guards = std::count(full.begin(), full.end(), kCmdQueryWirelessLink);
    ASSERT_EQ(guards, op.guards);
    // The mouse drops out of reach just before the guard's k-th question.
    for (int k = 0; k < guards; ++k) {
      SCOPED_TRACE(k);
      sim_->SetReachable(SimProduct::Mouse, true);
      sim_->ClearCommandLog(SimProduct::Mouse);
      SimFault lose;
      lose.kind = SimFault::Kind::LoseLink;
      lose.command = kCmdQueryWirelessLink;
      lose.skip = static_cast<unsigned>(k);
      sim_->InjectFault(SimProduct::Mouse, lose);
      EXPECT_EQ(op.run(), 0);
      const auto log = sim_->CommandLog(SimProduct::Mouse);
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(std::count(log.begin(), log.end(), kCmdQueryWirelessLink), k + 1);
      // Nothing after the question that found the mouse gone: no EndConfig
      // either.
      EXPECT_EQ(log.back(), kCmdQueryWirelessLink);
      // Up to there the operation sent what it sends when all goes well.
      EXPECT_TRUE(std::equal(log.begin(), log.end(), full.begin()));
      sim_->ClearFaults(SimProduct::Mouse);
    }
  }
  sim_->SetReachable(SimProduct::Mouse, true);
  EXPECT_TRUE(core_->LastMacroWrite().guardFailed);
}

TEST_P(MouseDeviceCoreTest, OnACableTheSettingsGoOutEvenWithTheChannelClosed) {
  if (Receiver()) {
    // Through the receiver a closed channel fails the guard.
    core_->Channel().SetConnectionMode(2);
    EXPECT_EQ(core_->WriteSystemSettings(0, 0, 1, 1920, 1080), 0);
    return;
  }
  EXPECT_EQ(core_->WriteSystemSettings(0, 0, 1, 1920, 1080), 1);
  EXPECT_EQ(core_->LastSettingsWriteResult(), kCommandNoReply);
  EXPECT_EQ(core_->ReadDeviceLayout(), kCommandNoReply);
}

TEST_P(MouseDeviceCoreTest, DestroyingTheConnectedMouseStopsEveryThreadWhilePulsesArrive) {
  OpenCommandChannel();
  core_->OnDeviceConnected();
  AttachListener();
  SetEffect(kMouseEffectReactive);
  ASSERT_TRUE(WaitFor([&] { return core_->LightingPasses() > 2; }));
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(sim_->SendEvent(SimProduct::Mouse, 1027));
    ASSERT_TRUE(sim_->SendEvent(SimProduct::Mouse, static_cast<uint16_t>(0x1100 | (i % 5))));
  }
  ASSERT_TRUE(WaitFor([&] { return core_->DeviceState().activeProfile == 4; }));
  SetEffect(kMouseEffectWave);
  core_.reset();  // joins the lighting thread and both listeners
  SUCCEED();
}

}  // namespace
