// The headset's device object against the simulated headset: the light
// reports a frame becomes, what the lighting thread sends and when it stops
// sending, where the settings block is read and written, the listener's
// event, the user's audio levels on arrival, and shutting down with the
// threads running.
#include "devices/headset/headset_device_core.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devices/device_kind.h"
#include "link/command_packet.h"
#include "link/command_result.h"
#include "sim/simulator.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"
#include "tests/support/timer_sink.h"

namespace {

// ---- Light reports ----

TEST(HeadsetLightReports, TwelveReportsInTheHeadsetsOrder) {
  const HeadsetLightReports reports = BuildHeadsetLightReports(PreviewFrame(kHeadsetLightCount));
  const std::pair<uint8_t, uint8_t> order[] = {
      {0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD}, {0x22, 0xAB}, {0x22, 0xAE},
      {0x44, 0xAB}, {0x44, 0xAE}, {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF}};
  for (size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i][0], 0x00);
    EXPECT_EQ(reports[i][1], 0xFF);
    EXPECT_EQ(std::make_pair(reports[i][2], reports[i][3]), order[i]);
  }
}

// Each channel is colour × brightness >> 8, capped at 247; lights 0 to 6 fill
// the first report of a pair, 7 to 12 the second; nothing else is set.
TEST(HeadsetLightReports, ChannelsAreScaledCappedAndPlacedByLight) {
  const struct {
    PreviewColour colour;
    uint8_t red, green, blue;
  } cases[] = {
      {{255, 255, 255, 255}, 247, 247, 247},  // 254 without the cap
      {{255, 128, 0, 128}, 127, 64, 0},
      {{200, 100, 50, 0}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    for (int light : {0, 6, 7, 12}) {
      SCOPED_TRACE(light);
      PreviewFrame frame(kHeadsetLightCount);
      frame[light] = c.colour;
      const HeadsetLightReports reports = BuildHeadsetLightReports(frame);
      const size_t half = light < 7 ? 0 : 1;
      const size_t at = 4 + (light < 7 ? light : light - 7);
      const uint8_t expected[3] = {c.red, c.green, c.blue};
      for (size_t r = 0; r < reports.size(); ++r) {
        for (size_t b = 4; b < kHeadsetLightReportSize; ++b) {
          const bool mine = r % 2 == half && b == at;
          EXPECT_EQ(reports[r][b], mine ? expected[r / 4] : 0) << "report " << r << " byte " << b;
        }
      }
    }
  }
}

TEST(HeadsetLightReports, AShortFrameLeavesTheMissingLightsDark) {
  const HeadsetLightReports reports =
      BuildHeadsetLightReports(PreviewFrame(3, PreviewColour{255, 255, 255, 255}));
  EXPECT_EQ(reports[0][6], 247);  // light 2
  EXPECT_EQ(reports[0][7], 0);    // light 3
  EXPECT_EQ(reports[1][4], 0);    // light 7
}

// ---- The object against the simulated headset ----

// The listener's dispatch, as the listener thread calls it (the headset has
// no event interface of its own on the simulator).
class TestHeadset : public CHeadsetDeviceCore {
 public:
  using CHeadsetDeviceCore::CHeadsetDeviceCore;
  using CHeadsetDeviceCore::OnDeviceEvent;
  // The lighting thread calls the class's hooks: it ends first.
  ~TestHeadset() override { StopThreads(); }
};

// The headset's bytes 9 to 20 that the program does not own.
uint8_t OwnByte(int i) { return static_cast<uint8_t>(0x90 + i); }

class HeadsetDeviceCoreTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (Folder() + "/state").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    audioState_ = Folder() + "/audio.json";
    ::setenv("RUVEMO_AUDIO_STATE", audioState_.c_str(), 1);
    sim_ = MakeQuickSimulator(Folder());
    ASSERT_TRUE(sim_->Plug(SimProduct::Headset));
    core_ = std::make_unique<TestHeadset>(library_);
    core_->SetPageSink(&sink_);
  }
  void TearDown() override {
    core_.reset();
    sim_.reset();
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_STATE_HOME", "RUVEMO_DATA_DIR", "RUVEMO_AUDIO_STATE"})
      ::unsetenv(name);
    BusFolderTest::TearDown();
  }
  void OpenCommandChannel() {
    const std::string path = SimCollectionPath(*sim_, SimProduct::Headset, "&mi_03");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(OpenWiredChannel(core_->Channel(), path));
  }
  void Connect() {
    OpenCommandChannel();
    core_->OnDeviceConnected();
  }
  void SetLight(int effect, int speed, uint8_t red = 255, int fx = 0) {
    LightInfoRecord light = core_->GetLightInfo();
    light.SelectItem = static_cast<uint8_t>(effect);
    light.Speed = static_cast<uint8_t>(speed);
    light.Light = 4;
    light.MultiColor = 0;
    light.Red = red;
    light.Green = 0;
    light.Blue = 0;
    light.Fx = static_cast<uint8_t>(fx);
    uint32_t words[4] = {};
    std::memcpy(words, &light, sizeof(light));
    core_->SetLightInfo(words[0], words[1], words[2], words[3]);
  }
  // Red of light `light` of target 0x22 as the headset shows it.
  uint8_t ShownRed(int light) const { return sim_->HeadsetLastFrame()[light * 3]; }
  std::vector<uint8_t> Parameters() const {
    return sim_->Memory(SimProduct::Headset, SimArea::Parameters);
  }
  size_t Commands(uint8_t command) const {
    return sim_->CommandsReceived(SimProduct::Headset, command);
  }

  CHeadsetAudioLibrary library_;  // the built library, found before RUVEMO_DATA_DIR moves
  std::string audioState_;
  std::unique_ptr<CSimulator> sim_;
  TimerSink sink_;
  std::unique_ptr<TestHeadset> core_;
};

TEST_F(HeadsetDeviceCoreTest, ConnectingLoadsTheProfileAndStartsTheLights) {
  Connect();
  EXPECT_EQ(core_->GetDeviceKind(), kKindHeadset);
  EXPECT_EQ(core_->LightCount(), kHeadsetLightCount);
  EXPECT_TRUE(core_->IsLightingThreadRunning());
  EXPECT_EQ(Commands(kCmdReadParameters), 0u);  // the settings wait for a sync
  ASSERT_TRUE(WaitFor([&] { return sim_->HeadsetFrameCount() >= 1; }));
}

// A static colour reaches the headset once, and the thread then sleeps;
// a change sends one new frame, and so does a reconnection of the same one.
TEST_F(HeadsetDeviceCoreTest, AStaticColourSendsOneFrameUntilSomethingChanges) {
  core_->SetProfileUuid("headset-profile");
  OpenCommandChannel();
  core_->LoadProfile();
  SetLight(kLightEffectStatic, 4, 200);
  core_->SaveProfile();
  core_->OnDeviceConnected();
  ASSERT_TRUE(WaitFor([&] { return sim_->HeadsetFrameCount() == 1 && ShownRed(0) == 199; }));
  const uint64_t passes = core_->LightingPasses();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(sim_->HeadsetFrameCount(), 1u);
  EXPECT_LE(core_->LightingPasses(), passes + 1);

  SetLight(kLightEffectStatic, 4, 100);
  ASSERT_TRUE(WaitFor([&] { return ShownRed(12) == 99; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sim_->HeadsetFrameCount(), 2u);

  core_->SaveProfile();
  core_->OnDeviceConnected();
  ASSERT_TRUE(WaitFor([&] { return sim_->HeadsetFrameCount() == 3; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sim_->HeadsetFrameCount(), 3u);
  EXPECT_EQ(core_->RefusedLightFrames(), 0u);
}

// An animated effect streams, but never faster than the 10 ms frame period.
TEST_F(HeadsetDeviceCoreTest, AnAnimatedEffectStreamsAtMostOneFrameAPeriod) {
  Connect();
  SetLight(kLightEffectSpectrum, 4);  // a new colour every tick
  ASSERT_TRUE(WaitFor([&] { return sim_->HeadsetFrameCount() >= 3; }));
  const uint64_t before = sim_->HeadsetFrameCount();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint64_t sent = sim_->HeadsetFrameCount() - before;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  EXPECT_GT(sent, 2u);
  EXPECT_LE(sent, static_cast<uint64_t>(elapsed / 10 + 2));
}

// The block is read at active profile × 31 and written at profile × 64; the
// object keeps the effect number, so a second write sends the same code.
TEST_F(HeadsetDeviceCoreTest, TheBlockIsReadAt31AndWrittenAt64WithTheSameCodeEachTime) {
  OpenCommandChannel();
  std::vector<uint8_t> block(kLightBlockReadSize, 0);
  block[1] = kHeadsetEffectZones;
  block[2] = 3;
  block[3] = 1;  // page speed 3
  block[4] = 1;
  for (int i = 9; i < 21; ++i) block[i] = OwnByte(i);
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Headset, SimArea::Parameters, 31, block));
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Headset, SimArea::Parameters, 0, {1}));
  int active = -1;
  ASSERT_EQ(core_->ReadDeviceSettings(&active), 1);
  EXPECT_EQ(active, 1);
  EXPECT_EQ(core_->GetLightInfo().SelectItem, kHeadsetEffectZones);
  EXPECT_EQ(core_->GetLightInfo().Speed, 3);
  EXPECT_EQ(core_->GetLightInfo().Fx, 1);

  for (int write = 0; write < 2; ++write) {
    SCOPED_TRACE(write);
    ASSERT_EQ(core_->WriteSystemSettings(1, 0, 1), 1);
    const std::vector<uint8_t> p = Parameters();
    EXPECT_EQ(p[64], 1);  // the active profile as read
    EXPECT_EQ(p[65], kHeadsetEffectZones);
    EXPECT_EQ(p[67], 1);  // the device speed
    EXPECT_EQ(p[68], 1);  // the direction
    for (int i = 9; i < 21; ++i) EXPECT_EQ(p[64 + i], OwnByte(i)) << i;
  }
  EXPECT_EQ(Commands(kCmdReadParameters), 2u);  // no second read before the writes
}

// Before the first write the block is read, so the headset's own bytes go
// back as it holds them; an effect number above 8 goes as effect 0.
TEST_F(HeadsetDeviceCoreTest, TheFirstWriteKeepsTheHeadsetsBytesAndSendsAKnownEffect) {
  OpenCommandChannel();
  std::vector<uint8_t> own(12);
  for (int i = 9; i < 21; ++i) own[i - 9] = OwnByte(i);
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Headset, SimArea::Parameters, 9, own));
  SetLight(12, 0, 10, 1);
  ASSERT_EQ(core_->WriteSystemSettings(0, 0, 1), 1);
  const std::vector<uint8_t> p = Parameters();
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[3], 4);  // page speed 0
  EXPECT_EQ(p[4], 1);
  EXPECT_EQ(p[6], 10);
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 9, p.begin() + 21), own);
}

// A write the headset does not take, or whose first read fails, reports 0
// and leaves the headset's block as it was.
TEST_F(HeadsetDeviceCoreTest, AFailedWriteReportsFailure) {
  OpenCommandChannel();
  const std::vector<uint8_t> before = Parameters();
  const SimFault faults[] = {{SimFault::Kind::Status, kCmdReadParameters, 0, -1},
                             {SimFault::Kind::Status, kCmdWriteParameters, 0, -1},
                             {SimFault::Kind::NoReply, kCmdWriteParameters, 0, -1}};
  for (const SimFault& fault : faults) {
    sim_->InjectFault(SimProduct::Headset, fault);
    EXPECT_EQ(core_->WriteSystemSettings(0, 0, 1), 0);
    EXPECT_NE(core_->LastSettingsResult(), kCommandSuccess);
    sim_->ClearFaults(SimProduct::Headset);
    EXPECT_EQ(Parameters(), before);
  }
  core_->Channel().SetOpen(false);
  EXPECT_EQ(core_->WriteSystemSettings(0, 0, 1), 0);
}

TEST_F(HeadsetDeviceCoreTest, OnlyEvent1025ArmsTheSyncTimerWith500Ms) {
  for (int code : {1026, 1027, 1025}) core_->OnDeviceEvent(code);
  const std::vector<std::pair<int, int>> expected = {{IDevicePageSink::kSyncTimer, 500}};
  EXPECT_EQ(sink_.Timers(), expected);
}

Json::Value ReadAudioState(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Json::Value v;
  Json::Reader().parse(std::string(std::istreambuf_iterator<char>(in), {}), v);
  return v;
}

// The microphone level the user set in the profile is put on the headset
// when it arrives; the headset's own level stood elsewhere.
TEST_F(HeadsetDeviceCoreTest, ArrivalPutsTheUsersLevelsOnTheHeadset) {
  Json::Value audio;
  audio["HasMonitor"] = true;
  audio["HasVoiceChanger"] = true;
  audio["Microphone"]["Min"] = 0;
  audio["Microphone"]["Max"] = 100;
  audio["Microphone"]["Value"] = 30;
  audio["Microphone"]["On"] = true;
  audio["Monitor"]["Min"] = 0;
  audio["Monitor"]["Max"] = 100;
  audio["Monitor"]["Value"] = 50;
  audio["Monitor"]["On"] = false;
  std::ofstream(audioState_, std::ios::binary) << Json::StyledWriter().write(audio);
  core_->SetProfileUuid("headset-profile");
  core_->LoadProfile();
  core_->Document().SetSystemSetStages(0, 1, 5, 0, 1, 70, 0, 50);
  core_->Document().MarkMicrophoneSetByUser();
  core_->SaveProfile();

  Connect();
  EXPECT_EQ(ReadAudioState(audioState_)["Microphone"]["Value"].asInt(), 70);
  EXPECT_EQ(core_->Audio().Settings().microphoneLevel, 70);
}

TEST_F(HeadsetDeviceCoreTest, DestroyingTheConnectedHeadsetStopsItsThreadsWithinTheirBounds) {
  Connect();
  SetLight(kHeadsetEffectRunning, 4);
  ASSERT_TRUE(WaitFor([&] { return sim_->HeadsetFrameCount() > 2; }));
  const auto start = std::chrono::steady_clock::now();
  core_.reset();  // joins the lighting thread
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

}  // namespace
