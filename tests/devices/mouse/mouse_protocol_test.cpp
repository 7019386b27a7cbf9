// The mouse's protocol and data logic against the simulated mouse, by cable
// and through its receiver: the settings block both ways, the layout and the
// key table with the buttons the mouse lacks, the shooting-assist image; and
// the pure parts on small tables: DPI conversions, events, the effects, the
// DPI stages a loaded profile carries.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devices/mouse/mouse_effects.h"
#include "devices/mouse/mouse_events.h"
#include "devices/mouse/mouse_key_tables.h"
#include "devices/mouse/mouse_layout.h"
#include "devices/mouse/mouse_profile_state.h"
#include "devices/mouse/mouse_settings_block.h"
#include "devices/mouse/mouse_tables.h"
#include "link/command_result.h"
#include "link/device_channel.h"
#include "profiles/json_file.h"
#include "sim/simulator.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"

namespace {

// Returns the n bytes of area starting at offset at, or an empty vector when that range runs past
// the end, so a short area makes the comparison fail instead of reading out of bounds.
std::vector<uint8_t> Bytes(const std::vector<uint8_t>& area, size_t at, size_t n) {
  if (at + n > area.size()) return {};
  return std::vector<uint8_t>(area.begin() + at, area.begin() + at + n);
}

// The settings of one profile: five stages (the test keeps the first
// `stages`), effect 12, two corrections selected (the first one counts).
MouseSettingsSource SampleSource(size_t stages) {
  // With only ten effect codes in kEffectCodes, effect 12 is past the list and encodes as 0x21,
  // the code of effect 0. The second correction is the first one with CorrectSelect 1, so its 10
  // and 4 become bytes 64 and 65. The screen size 2560 x 1440 is written little-endian in bytes 60
  // to 63: 0x0A00 and 0x05A0.
  MouseSettingsSource s;
  s.light.SelectItem = 12;
  s.light.Light = 3;
  s.light.Speed = 1;
  s.light.Fx = 1;
  s.light.Red = 10;
  s.light.Green = 20;
  s.light.Blue = 30;
  s.system.ReportStage = 2;
  s.activeDpiStage = 1;
  // Each stage is written as nine bytes: StageActive, StageXY, then X and Y DPI as 16-bit
  // little-endian values, then red, green and blue. For example, 0x123 becomes 0x23, 0x01 and 300
  // becomes 0x2C, 0x01.
  s.stages = {{1, 0, 3, 3, 255, 0, 0},
              {1, 1, 7, 0x123, 0, 255, 0},
              {0, 0, 15, 15, 0, 0, 255},
              {1, 0, 31, 31, 1, 2, 3},
              {1, 0, 300, 300, 4, 5, 6}};
  // Truncates the list to the first `stages` entries. Stages not kept are written as nine zero
  // bytes, not left out of the block.
  s.stages.resize(stages);
  s.corrections = {{0, 0, 0, L"mouse_correct_off"},
                   {4, 10, 1, L"mouse_correct_light"},
                   {8, 20, 1, L"mouse_correct_strong"}};
  s.activeProfile = 2;
  s.flag = 1;
  s.screenWidth = 2560;
  s.screenHeight = 1440;
  return s;
}

// Effect number k is sent as code 0x21 + k.
const std::vector<int> kEffectCodes = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A};

// The block of SampleSource(3), byte by byte.
const std::vector<uint8_t> kThreeStageBlock = {
    2, 0x21, 3,    3,    1,    0,    10,  20,  30,  0, 0, 2, 1, 0,  // 0-13
    1, 0,    3,    0,    3,    0,    255, 0,   0,                   // stage 0
    1, 1,    7,    0,    0x23, 0x01, 0,   255, 0,                   // stage 1
    0, 0,    15,   0,    15,   0,    0,   0,   255,                 // stage 2
    0, 0,    0,    0,    0,    0,    0,   0,   0,                   // stage 3
    0, 0,    0,    0,    0,    0,    0,   0,   0,                   // stage 4
    1, 0x00, 0x0A, 0xA0, 0x05, 10,   4,                             // 59-65
    0, 0,    0,    0,    0};                                        // 66-70

// Each test runs twice, by cable (false) and through the receiver (true). Each run opens the
// "&col04" collection of a freshly plugged simulated mouse.
class MouseSimTest : public BusFolderTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    sim_ = MakeQuickSimulator(Folder());
    const bool receiver = GetParam();
    ASSERT_TRUE(sim_->SetConnection(SimProduct::Mouse, receiver));
    ASSERT_TRUE(sim_->Plug(SimProduct::Mouse));
    const std::string path = SimCollectionPath(*sim_, SimProduct::Mouse, "&col04", receiver);
    ASSERT_FALSE(path.empty());
    // The receiver flag, the collection path and 2 for the receiver or 1 for the cable go to
    // OpenRecord.
    ASSERT_TRUE(channel_.OpenRecord(receiver, path, receiver ? 2 : 1));
  }
  void TearDown() override {
    // Both interfaces are closed before the simulator is destroyed, so no open handle outlives the
    // simulated device.
    channel_.WiredInterface().Close();
    channel_.DongleInterface().Close();
    sim_.reset();
    BusFolderTest::TearDown();
  }
  std::vector<uint8_t> Area(SimArea area) const { return sim_->Memory(SimProduct::Mouse, area); }

  std::unique_ptr<CSimulator> sim_;
  CDeviceChannel channel_;
};

// The generator names the two instances "Receiver" and "Cable" instead of 1 and 0.
INSTANTIATE_TEST_SUITE_P(CableAndReceiver, MouseSimTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Receiver" : "Cable"; });

// The five-stage block is the three-stage block with bytes 41 to 58 filled in. 41 is 14 + 3 * 9,
// the start of stage 3.
TEST(MouseSettingsBlockTest, ThreeAndFiveStagesEncodeAsTheBlockLaysThemOut) {
  const MouseSettingsBlock three = EncodeMouseSettings(SampleSource(3), kEffectCodes);
  EXPECT_EQ(std::vector<uint8_t>(three.begin(), three.end()), kThreeStageBlock);
  const MouseSettingsBlock five = EncodeMouseSettings(SampleSource(5), kEffectCodes);
  std::vector<uint8_t> expected = kThreeStageBlock;
  const std::vector<uint8_t> stages34 = {1, 0, 31,   0,    31,   0,    1, 2, 3,
                                         1, 0, 0x2C, 0x01, 0x2C, 0x01, 4, 5, 6};
  std::copy(stages34.begin(), stages34.end(), expected.begin() + 41);
  EXPECT_EQ(std::vector<uint8_t>(five.begin(), five.end()), expected);
}

TEST(MouseSettingsBlockTest, EffectNumbersPastNineAndNoSelectedCorrection) {
  struct Case {
    int effect;
    bool correction;
    uint8_t code, minSq, pixThresh;
  };
  // Effect 9 is the last index of the ten codes, so it gets 0x2A. Effects 10 and 12 are past it
  // and both get 0x21.
  const Case cases[] = {
      {9, true, 0x2A, 10, 4},   // the last effect of the list
      {10, true, 0x21, 10, 4},  // past nine: effect 0
      {12, false, 0x21, 0, 0},  // and no correction selected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    MouseSettingsSource s = SampleSource(5);
    s.light.SelectItem = static_cast<uint8_t>(c.effect);
    // With no correction selected, bytes 64 and 65 are both 0.
    if (!c.correction)
      for (auto& correction : s.corrections) correction.CorrectSelect = 0;
    const MouseSettingsBlock b = EncodeMouseSettings(s, kEffectCodes);
    EXPECT_EQ(b[1], c.code);
    EXPECT_EQ(b[64], c.minSq);
    EXPECT_EQ(b[65], c.pixThresh);
  }
}

// A stored value outside the range the mouse knows is not sent as it is:
// an active stage of 99 would select a stage the mouse does not have.
TEST(MouseSettingsBlockTest, StoredValuesOutsideTheirRangeAreNotSent) {
  struct Case {
    const char* field;
    void (*set)(MouseSettingsSource&);
    size_t byte;
    uint8_t expected;
  };
  // Each case pins one clamp. Brightness above 4 is held to 4. Direction 5 and multicolour 2
  // become 1. Polling rate 4 is kept but 7 becomes 0. With three stages, only active stages 0 to 2
  // survive; 3, 99 and -1 all become 0. With 10 DPI steps, an X count of 15 is held to 10 while a
  // Y count of 9 passes unchanged.
  const Case cases[] = {
      {"brightness above 4", [](MouseSettingsSource& s) { s.light.Light = 9; }, 2, 4},
      {"direction", [](MouseSettingsSource& s) { s.light.Fx = 5; }, 4, 1},
      {"multicolour", [](MouseSettingsSource& s) { s.light.MultiColor = 2; }, 5, 1},
      {"polling rate 4", [](MouseSettingsSource& s) { s.system.ReportStage = 4; }, 11, 4},
      {"polling rate 7", [](MouseSettingsSource& s) { s.system.ReportStage = 7; }, 11, 0},
      {"active stage 2", [](MouseSettingsSource& s) { s.activeDpiStage = 2; }, 12, 2},
      {"active stage 99", [](MouseSettingsSource& s) { s.activeDpiStage = 99; }, 12, 0},
      {"active stage 3 of 3", [](MouseSettingsSource& s) { s.activeDpiStage = 3; }, 12, 0},
      {"active stage -1", [](MouseSettingsSource& s) { s.activeDpiStage = -1; }, 12, 0},
      {"stage switched on", [](MouseSettingsSource& s) { s.stages[1].StageActive = 5; }, 23, 1},
      {"separate X and Y", [](MouseSettingsSource& s) { s.stages[0].StageXY = 3; }, 15, 1},
      {"DPI count above the steps",
       [](MouseSettingsSource& s) {
         s.dpiSteps = 10;
         s.stages[2].StageDPIX = 15;
       },
       34, 10},
      {"DPI count within the steps",
       [](MouseSettingsSource& s) {
         s.dpiSteps = 10;
         s.stages[2].StageDPIY = 9;
       },
       36, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Each case starts from a fresh three-stage source, so one case's change never carries into
    // the next.
    MouseSettingsSource s = SampleSource(3);
    c.set(s);
    EXPECT_EQ(EncodeMouseSettings(s, kEffectCodes)[c.byte], c.expected);
  }
}

TEST_P(MouseSimTest, SettingsBlockIsWrittenAsSixtySixBytesAndReadBackAsSeventyOne) {
  const MouseSettingsBlock block = EncodeMouseSettings(SampleSource(3), kEffectCodes);
  // This starts as true so that the false checked below shows the write cleared it.
  bool guardFailed = true;
  // Writes to profile 1, whose block starts at byte 128 of the simulated parameter memory. That is
  // 128 bytes per profile, the same stride as the 3 * 128 + 12 used by the device-core test.
  ASSERT_EQ(WriteMouseSettingsBlock(channel_, 1, block, &guardFailed), kCommandSuccess);
  EXPECT_FALSE(guardFailed);
  const auto params = Area(SimArea::Parameters);
  EXPECT_EQ(Bytes(params, 128, 66), Bytes(kThreeStageBlock, 0, 66));
  // The mouse's own bytes stay as they were.
  EXPECT_EQ(Bytes(params, 128 + 66, 5), std::vector<uint8_t>(5, 0xA5));

  MouseSettingsBlock raw{};
  // 9 is a value no successful read leaves behind, so the check below shows the read set it.
  uint8_t active = 9;
  ASSERT_EQ(ReadMouseSettingsBlock(channel_, 1, raw, active), kCommandSuccess);
  EXPECT_EQ(active, 0);  // factory: profile 0 is the active one
  LightInfoRecord previous;
  previous.SelectItem = 4;
  previous.Fx = 0;
  // previous has effect 4 and direction 0. The block carries code 0x21, so the decoded effect is 0
  // and effectChanged is set. Direction keeps the previous 0 even though byte 4 holds 1.
  const DecodedMouseSettings d = DecodeMouseSettings(raw, active, kEffectCodes, previous);
  EXPECT_EQ(d.state.effect, 0);  // code 0x21
  EXPECT_EQ(d.light.SelectItem, 0);
  EXPECT_TRUE(d.effectChanged);
  // Byte 3 is 3 for the encoded Speed 1, and it reads back as speed 1.
  EXPECT_EQ(d.state.speed, 1);
  EXPECT_EQ(d.light.Light, 3);
  EXPECT_EQ(d.light.Fx, 0);  // direction is only written
  EXPECT_EQ(d.state.activeDpiStage, 1);
  EXPECT_EQ(d.block[0], 0);
  EXPECT_EQ(d.block[66], 0xA5);
}

TEST(MouseDpiTest, CountsAndTypedValuesConvert) {
  // plain gives 100 + 50 per count: count 10 is 600. wide gives 100 + 100 per count up to count
  // 48, that is 4900, then 200 per count: count 49 is 5100 and count 50 is 5300. The same limits
  // with sensor 0x1234 stay at 100 per count, so count 50 is 5100. The jump therefore depends on
  // kDpiWideSensor.
  const MouseDpiLimits plain{0x1234, 50, 100, 100};
  const MouseDpiLimits wide{kDpiWideSensor, 100, 73, 100};
  struct ToValue {
    MouseDpiLimits limits;
    int count, value;
  };
  const ToValue toValue[] = {
      {plain, 10, 600}, {plain, 0, 100},  {wide, 48, 4900},
      {wide, 49, 5100}, {wide, 50, 5300}, {{0x1234, 100, 73, 100}, 50, 5100},
  };
  for (const ToValue& c : toValue) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(DpiCountToValue(c.count, c.limits), c.value);
  }
  struct ToCount {
    MouseDpiLimits limits;
    int value, count;
  };
  // Values between two counts round down: 620 on plain becomes 10, and 5000 on wide (between 4900
  // and 5100) becomes 48. Values below the minimum give 0, and values past the range are held to
  // the last count.
  const ToCount toCount[] = {
      {plain, 50, 0},                                           // below the minimum
      {plain, 620, 10},                                         // rounded down
      {plain, 99999, 100},                                      // held to the number of steps
      {wide, 4900, 48},    {wide, 5000, 48}, {wide, 5300, 50},  // the value count 50 shows
      {wide, 5299, 49},
  };
  for (const ToCount& c : toCount) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(DpiValueToCount(c.value, c.limits), c.count);
  }
  // Typing the value a count shows gives that count back, on both sides of 48.
  for (int count = 0; count <= wide.steps; ++count)
    EXPECT_EQ(DpiValueToCount(DpiCountToValue(count, wide), wide), count) << count;
}

TEST_P(MouseSimTest, LayoutFindsTheButtonsAndTheKeyTableLeavesOutThoseTheMouseLacks) {
  // A mouse of 8 positions: DPI down, DPI shift and the special key are
  // past its end (the simulated mouse lists them last).
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Mouse, SimArea::Info, 5, {8}));
  const auto factory = Area(SimArea::KeyTable);
  MouseLayout layout;
  ASSERT_EQ(ReadMouseLayout(channel_, layout), kCommandSuccess);
  EXPECT_EQ(channel_.BlockSize(), 24);
  const std::array<uint8_t, kMouseButtonCount> expected = {0, 1, 2, 4, 3, 7, 170, 5, 170, 170, 6};
  EXPECT_EQ(layout.position, expected);
  const MouseDpiLimits dpi = layout.Dpi();
  EXPECT_EQ(dpi.sensor, 0x3325);
  EXPECT_EQ(dpi.step, 100);
  EXPECT_EQ(dpi.steps, 73);
  EXPECT_EQ(dpi.minimum, 100);

  // Every button starts with its entry from kMouseButtonLayout as both the normal and the default
  // code. The lines below then override some of them.
  std::vector<KeyAssignmentRecord> keys(kMouseButtonCount);
  for (int b = 0; b < kMouseButtonCount; ++b) {
    const KeyCode& c = kMouseButtonLayout[b];
    keys[b].Normal.code = keys[b].Default.code = {c[0], c[1], c[2]};
  }
  keys[0].Normal.code = {0x70, 3, 0};
  keys[1].Normal.code = {0x71, 1, 0};
  keys[2].Normal.code = {0x70, 3, 0};
  keys[3].Normal.code = {0x71, 7, 0};     // no such macro: its default
  keys[6].Normal.code = {0x20, 0, 0x04};  // not on this mouse
  keys[10].Normal.code = {0x20, 0x02, 0x04};
  // used lists the library macros in order of first use. A macro's index in this list is its
  // written slot: macro 3 (buttons 0 and 2) becomes 0x70 0 and macro 1 becomes 0x71 1. Macro 7,
  // with 5 passed as the fifth argument, is treated as missing, so position 4 gets its default
  // code. Button 6 has no position and is not written at all.
  std::vector<int> used;
  ASSERT_EQ(WriteMouseKeyTable(channel_, 0, layout, keys, 5, &used), kCommandSuccess);
  EXPECT_EQ(used, (std::vector<int>{3, 1}));
  const auto table = Area(SimArea::KeyTable);
  const std::vector<uint8_t> written = {
      0x70, 0,    0,    0x71, 1,    0, 0x70, 0,    0,  // left, right, middle
      0x10, 0x08, 0,    0x10, 0x10, 0, 0x13, 0x03, 0,  // back, forward, DPI loop
      0x20, 0x02, 0x04, 0x13, 0x01, 0};                // fire, DPI up
  EXPECT_EQ(Bytes(table, 0, 24), written);
  // The nine bytes past the 24 written stay as the factory image had them.
  EXPECT_EQ(Bytes(table, 24, 9), Bytes(factory, 24, 9));
  // Only page 0 exists.
  EXPECT_EQ(WriteMouseKeyTable(channel_, 1, layout, keys, 5), kCommandBadPage);
}

TEST_P(MouseSimTest, ShootingAssistImageHoldsFourBlocksOfTheFilesEvents) {
  const std::string folder = Folder() + "/";
  // Writes a shoot file for one block, with events alternating down and up on button 2 and delays
  // counting up from 300.
  auto store = [&](int block, int events) {
    Json::Value doc;
    doc["Events"] = Json::Value(Json::arrayValue);
    for (int e = 0; e < events; ++e) {
      Json::Value event;
      event["Delay"] = 300 + e;
      event["Type"] = 1;
      event["Action"] = e % 2 == 0 ? "down" : "up";
      event["Button"] = 2;
      doc["Events"].append(event);
    }
    ASSERT_EQ(WriteJson(ShootFilePath(folder, block), doc), 0);
  };
  store(0, 2);  // block 1 has no file
  store(2, 3);
  store(3, 1);
  const std::vector<uint8_t> image = BuildShootImage(folder);
  ASSERT_EQ(image.size(), 16u + 24u + 4u * 6u);
  // The header holds 0xAA 0x55, the image size 64 as a 16-bit value, and the block count 4,
  // followed by ten zero bytes.
  EXPECT_EQ(Bytes(image, 0, 6), (std::vector<uint8_t>{0xAA, 0x55, 64, 0, 4, 0}));
  EXPECT_EQ(Bytes(image, 6, 10), std::vector<uint8_t>(10, 0));
  // Block offsets: 24, then 24 + 4 + 8, 36 + 4, 40 + 4 + 12.
  EXPECT_EQ(Bytes(image, 16, 8), (std::vector<uint8_t>{24, 0, 36, 0, 40, 0, 56, 0}));
  // A block is a four-byte event count followed by four bytes per event: the 16-bit delay, then
  // 0x81 for a down or 0x01 for an up of type 1, then the button. Block 1 has no file, so it is
  // just a zero count.
  EXPECT_EQ(Bytes(image, 24, 12),
            (std::vector<uint8_t>{2, 0, 0, 0, 0x2C, 0x01, 0x81, 2, 0x2D, 0x01, 0x01, 2}));
  EXPECT_EQ(Bytes(image, 36, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Bytes(image, 56, 4), (std::vector<uint8_t>{1, 0, 0, 0}));

  ASSERT_EQ(WriteShootImage(channel_, folder), kCommandSuccess);
  EXPECT_EQ(Bytes(Area(SimArea::Shoot), 0, image.size()), image);
}

TEST(MouseEventTest, CodesGiveProfileStageOrPulse) {
  struct Case {
    uint16_t code;
    bool fromCable;
    MouseEventKind kind;
    int profile, stage;
  };
  // The same profile and stage codes decode alike from either link. Only code 1027, the reactive
  // pulse, depends on fromCable: it is ignored unless it comes from the cable.
  const Case cases[] = {
      {0x1132, true, MouseEventKind::kProfileChanged, 2, 3},
      {0x1132, false, MouseEventKind::kProfileChanged, 2, 3},
      {0x1004, true, MouseEventKind::kProfileChanged, 4, -1},
      {0xA205, true, MouseEventKind::kProfileChanged, 2, 5},
      {0xA285, true, MouseEventKind::kProfileChanged, 2, -1},  // bit 7 of l
      {0x9305, true, MouseEventKind::kProfileChanged, 3, -1},  // (h >> 4) & 7 is 1
      {1027, true, MouseEventKind::kReactivePulse, -1, -1},
      {1027, false, MouseEventKind::kNone, -1, -1},  // only from the cable
      {1025, false, MouseEventKind::kSyncRequest, -1, -1},
      {1026, true, MouseEventKind::kNone, -1, -1},
      {0x0512, true, MouseEventKind::kNone, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const MouseEvent e = DecodeMouseEvent(c.code, c.fromCable);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.activeProfile, c.profile);
    EXPECT_EQ(e.dpiStage, c.stage);
  }
}

TEST(MouseEffectsTest, WaveLightsTheMirroredGroupsTogether) {
  LightInfoRecord info;
  info.Light = 4;
  info.Fx = 1;
  info.Red = 200;
  PreviewFrame frame(kMouseLightCount);
  EffectCounters counters;
  // The counters carry the wave's step between calls, so the second call below is step 2. Each
  // light's brightness is 255 times the curve value over 256.
  CMouseEffects::StepWave(frame, info, counters);  // step 1: group g at curve[2 + 7g]
  EXPECT_EQ(frame[0], (PreviewColour{200, 0, 0, 255 * 27 / 256}));
  // Lights 0 and 13 form one group, and 6, 7 and 14 another, so each group member is checked
  // against its first light.
  EXPECT_EQ(frame[13], frame[0]);
  EXPECT_EQ(frame[6], (PreviewColour{200, 0, 0, 255 * 234 / 256}));
  EXPECT_EQ(frame[14], frame[6]);
  EXPECT_EQ(frame[7], frame[6]);
  // With multicolour set, the colour comes from the wheel at full brightness instead of from Red.
  info.MultiColor = 1;
  CMouseEffects::StepWave(frame, info, counters);         // step 2: the wheel at 3 + 7g
  EXPECT_EQ(frame[1], (PreviewColour{255, 38, 0, 255}));  // wheel entry 10
  EXPECT_EQ(frame[12], frame[1]);
}

TEST(MouseEffectsTest, ReactivePulseRisesThenFallsToIdle) {
  CMouseEffects effects;
  // The hue callback gets the light index, so light 9 gets hue 180.
  effects.StartPulse([](int light) { return static_cast<uint8_t>(light * 20); });
  LightInfoRecord info;
  info.Light = 4;
  info.MultiColor = 1;
  PreviewFrame frame(kMouseLightCount);
  // The pulse starts at 255, so the first step already falls: the phase becomes 2 and the frame
  // shows 254. Sixteen more steps bring it to 15, and the step after that returns it to phase 0
  // with brightness 0.
  effects.StepReactiveFade(frame, info);  // at 255: falls from now on
  EXPECT_EQ(effects.ReactiveLights()[3].phase, 2);
  EXPECT_EQ(frame[0].brightness, 254);
  EXPECT_EQ(effects.ReactiveLights()[9].hue, 180);
  for (int i = 0; i < 16; ++i) effects.StepReactiveFade(frame, info);
  EXPECT_EQ(effects.ReactiveLights()[0].brightness, 15);
  effects.StepReactiveFade(frame, info);
  EXPECT_EQ(effects.ReactiveLights()[0].phase, 0);
  EXPECT_EQ(frame[0].brightness, 0);
}

class MouseProfileStateTest : public BusFolderTest {};

// A five-stage profile is loaded first and then a three-stage one into the same document. This
// checks that no stage of the first load survives into the second.
TEST_F(MouseProfileStateTest, AProfileWithThreeStagesSendsNoneOfAnEarlierProfilesFourthAndFifth) {
  const std::string shipped = std::string(RUVEMO_SOURCE_DIR) + "/DefaultData/mouse.Json";
  Json::Value five = ReadJson(shipped);
  ASSERT_EQ(five["Device"][0]["DPIStages"]["StageDPIs"].size(), 5u);
  Json::Value three = five;
  // The copy keeps three stages, and active stage 2 is still within them, so it is kept as byte
  // 12.
  three["Device"][0]["DPIStages"]["StageDPIs"].resize(3);
  three["Device"][0]["DPIStages"]["StageActive"] = 2;
  const std::string fivePath = Folder() + "/five.Json";
  const std::string threePath = Folder() + "/three.Json";
  ASSERT_EQ(WriteJson(fivePath, five), 0);
  ASSERT_EQ(WriteJson(threePath, three), 0);

  CMouseProfiledata document;
  document.SetDefaultProfilePath(shipped);
  EXPECT_EQ(LoadMouseProfile(document, fivePath).stages.size(), 5u);
  const MouseProfileState state = LoadMouseProfile(document, threePath);
  EXPECT_EQ(state.stages.size(), 3u);
  EXPECT_EQ(state.activeDpiStage, 2);
  const MouseSettingsBlock b =
      EncodeMouseSettings(MouseSettingsSourceOf(state, 0, 1, 1920, 1080), {});
  // Bytes 41 to 58, stages 3 and 4, are all zero after the three-stage load. An empty code list is
  // enough here, since only the stage bytes and byte 12 are checked.
  EXPECT_EQ(Bytes(std::vector<uint8_t>(b.begin(), b.end()), 41, 18), std::vector<uint8_t>(18, 0));
  EXPECT_EQ(b[12], 2);
}

}  // namespace
