// ruvemoctl DEVICE lighting|polling|options|dpi|keys as a separate process
// against the simulated devices on a private HID bus: what a set writes to
// the device and to the selected stored profile, what the read shows after
// it, the refusals that leave both as they were, and --json.

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/command_packet.h"
#include "profiles/data_folders.h"
#include "profiles/keyboard_profiledata.h"
#include "profiles/mouse_profiledata.h"
#include "profiles/profile_list.h"
#include "tests/ctl/ctl_sim_fixture.h"
#include "tests/support/folder_files.h"

namespace {

// Runs the command-line tool as a separate process against the simulated devices and checks what
// each command leaves behind. Product pairs a simulator device with the profile folder and device
// type that a CProfileList is set up with. The fixture snapshots simulator memory areas and the
// data folder, finds the selected stored profile, and parses --json output; Load opens a stored
// profile document from a path. Tests plug a device, run the tool, then compare parameter or
// key-table bytes, printed lines and stored profile fields.
struct Product {
  SimProduct sim;
  const char* folder;
  int deviceType;
};
constexpr Product kKeyboard{SimProduct::Keyboard, kKeyboardFolderName, 1};
constexpr Product kMouse{SimProduct::Mouse, kMouseFolderName, 2};
constexpr Product kPad{SimProduct::Pad, kMousePadFolderName, 3};
constexpr Product kHeadset{SimProduct::Headset, kHeadsetFolderName, kHeadsetDeviceType};

class CtlSettingsTest : public CtlSimTest {
 protected:
  // Returns the area as the simulator holds it at the moment of the call, so a copy taken before a
  // run can be compared with one taken after.
  std::vector<uint8_t> Area(const Product& p, SimArea area) const {
    return sim_->Memory(p.sim, area);
  }
  // The selected stored profile's file of the product's folder.
  std::string SelectedProfile(const Product& p) const {
    CProfileList list;
    list.SetDeviceType(p.deviceType);
    list.SetFolders(UserDeviceFolder(p.folder), DefaultProfilePath(p.folder));
    // An empty path means the list could not be set up; callers assert it is not empty before
    // opening the file.
    if (!list.InitProfiles()) return {};
    return list.CurrentProfilePath();
  }
  // Snapshots the files under the fixture folder's data directory; FolderDifference of two
  // snapshots is the empty string when no file changed.
  FolderFiles Stored() const { return ReadFolderFiles(Folder() + "/data"); }
  static Json::Value Parse(const std::string& text) {
    Json::Value value;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    // A parse failure is recorded as a non-fatal failure with the parser's errors and the text,
    // and the partly filled value is still returned, so the callers' own checks on its shape also
    // fail.
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
      ADD_FAILURE() << errors << text;
    return value;
  }
};

// Document is one of the profile data classes these tests read; the default profile path is set
// before the profile path and the load, and the load's result is not checked, so a missing file
// shows up only as wrong field values.
template <typename Document>
Document Load(const Product& p, const std::string& path) {
  Document doc;
  doc.SetDefaultProfilePath(DefaultProfilePath(p.folder));
  doc.SetProfilePath(path);
  doc.Load(path);
  return doc;
}

TEST_F(CtlSettingsTest, ASetWritesTheDeviceAndTheSelectedProfileAndTheReadShowsIt) {
  struct Case {
    Product product;
    const char* set;
    // Each pair is an offset into the parameter memory and the value expected there after the set.
    std::vector<std::pair<size_t, uint8_t>> bytes;  // parameter memory (device profile 0)
    const char* read;
    std::vector<const char*> lines;
    std::function<void(const std::string& path)> stored;
  };
  const Case cases[] = {
      {kKeyboard,
       "keyboard lighting --effect 3 --brightness 2 --speed 1 --colour 10,20,30 --direction left",
       {{0, 0}, {2, 2}, {3, 3}, {4, 1}, {5, 0}, {6, 10}, {7, 20}, {8, 30}},
       "keyboard lighting",
       {"effect: 3\n", "brightness: 2\n", "speed: 1\n", "direction: left\n", "multicolour: off\n",
        "colour: 10 20 30\n"},
       [](const std::string& path) {
         // In the stored record, Light holds the brightness (2) and Fx the speed (1) given on the
         // command line.
         const LightInfoRecord l = Load<CBasicProfiledata>(kKeyboard, path).ReadLightInfo();
         EXPECT_EQ(l.SelectItem, 3);
         EXPECT_EQ(l.Light, 2);
         EXPECT_EQ(l.Fx, 1);
         EXPECT_EQ(l.Blue, 30);
       }},
      {kKeyboard,
       "keyboard polling 250",
       {{22, 2}},
       "keyboard polling",
       {"polling rate: 250\n"},
       [](const std::string& path) {
         // 250 is held as 2 both in parameter byte 22 and in the stored PollingRate.
         EXPECT_EQ(Load<CKeyboardProfiledata>(kKeyboard, path).GetSystemStages().PollingRate, 2);
       }},
      {kKeyboard,
       "keyboard options --win-lock on --six-key on",
       {{20, 1}, {21, 1}},
       "keyboard options",
       {"windows key lock: on\n", "six key: on\n", "low latency: off\n"},
       [](const std::string& path) {
         const KbSystemStages s = Load<CKeyboardProfiledata>(kKeyboard, path).GetSystemStages();
         EXPECT_EQ(s.WinFlag, 1);
         EXPECT_EQ(s.Key6Flag, 1);
       }},
      {kMouse,
       "mouse lighting --brightness 1 --colour '#0a0b0c'",
       {{2, 1}, {6, 10}, {7, 11}, {8, 12}},
       "mouse lighting",
       {"brightness: 1\n", "colour: 10 11 12\n"},
       [](const std::string& path) {
         EXPECT_EQ(Load<CBasicProfiledata>(kMouse, path).ReadLightInfo().Green, 11);
       }},
      {kMouse,
       "mouse polling 2000",
       {{11, 4}},
       "mouse polling",
       {"polling rate: 2000\n"},
       [](const std::string& path) {
         // 2000 is held as 4 both in parameter byte 11 and in the stored ReportStage.
         EXPECT_EQ(Load<CMouseProfiledata>(kMouse, path).GetMouseSystemStages().ReportStage, 4);
       }},
      // Stage 1 (bytes 23 to 31): 1600 DPI is count 15 on the mouse's
      // 100-DPI steps from 100.
      {kMouse,
       "mouse dpi --stage 1 --value 1600 --colour 1,2,3",
       {{25, 15}, {27, 15}, {29, 1}, {30, 2}, {31, 3}},
       "mouse dpi",
       {"stage 1 dpi 1600 colour 1 2 3 enabled 1\n"},
       [](const std::string& path) {
         const auto stages = Load<CMouseProfiledata>(kMouse, path).GetDpiStages();
         ASSERT_GT(stages.size(), 1u);
         // (1600 − 100) / 100 = 15, the same count written to bytes 25 and 27.
         EXPECT_EQ(stages[1].StageDPIX, 15);
         EXPECT_EQ(stages[1].StageColorB, 3);
       }},
      {kMouse,
       "mouse dpi --count 3 --active 2",
       {{12, 2}, {14, 1}, {23, 1}, {32, 1}, {41, 0}, {50, 0}},
       "mouse dpi",
       {"stage 1 dpi 1600 ", "stage 3 dpi 4800 colour 255 255 0 enabled 0\n", "active stage 2\n"},
       [](const std::string& path) {
         // With --count 3 the first byte of each nine-byte stage block (14, 23, 32, 41, 50) turns
         // stages 0 to 2 on and 3 and 4 off, and byte 12 takes the --active value 2; the stored
         // stages follow the same split.
         const auto stages = Load<CMouseProfiledata>(kMouse, path).GetDpiStages();
         ASSERT_EQ(stages.size(), 5u);
         EXPECT_EQ(stages[2].StageActive, 1);
         EXPECT_EQ(stages[3].StageActive, 0);
       }},
      {kPad,
       "pad lighting --brightness 3 --speed 4 --colour 5,6,7",
       {{2, 3}, {3, 0}, {6, 5}, {7, 6}, {8, 7}},
       "pad lighting",
       {"brightness: 3\n", "speed: 4\n", "colour: 5 6 7\n"},
       [](const std::string& path) {
         // Byte 3 holds 0 for --speed 4 while the read shows 4: the pad's device byte runs
         // opposite to the shown speed, 4 − speed for the values these tests use (4 gives 0, 1
         // gives 3).
         EXPECT_EQ(Load<CBasicProfiledata>(kPad, path).ReadLightInfo().Red, 5);
       }},
      {kHeadset,
       "headset lighting --direction left --multicolour on",
       {{4, 1}, {5, 1}},
       "headset lighting",
       {"direction: left\n", "multicolour: on\n"},
       [](const std::string& path) {
         // Direction left is byte 4 set to 1 and multicolour on is byte 5 set to 1, as in the
         // keyboard case.
         EXPECT_EQ(Load<CBasicProfiledata>(kHeadset, path).ReadLightInfo().MultiColor, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    sim_->Unplug(c.product.sim);
    ASSERT_TRUE(sim_->Plug(c.product.sim));
    const CtlRun set = Run(c.set);
    ASSERT_EQ(set.status, 0) << set.err;
    const std::vector<uint8_t> p = Area(c.product, SimArea::Parameters);
    // at() rather than [] turns an offset past the end of the memory into a failed case instead of
    // an out-of-range read.
    for (const auto& [at, value] : c.bytes) EXPECT_EQ(p.at(at), value) << "byte " << at;
    const CtlRun read = Run(c.read);
    ASSERT_EQ(read.status, 0) << read.err;
    ExpectCtlLines(read, c.lines);
    // The path is looked up after the set, so it is the profile selected at that moment, which is
    // where the set must have saved.
    const std::string path = SelectedProfile(c.product);
    ASSERT_FALSE(path.empty());
    c.stored(path);
  }
}

// The device's own bytes stay as it holds them: the first write of the
// keyboard's block starts from the block the keyboard holds.
TEST_F(CtlSettingsTest, AKeyboardSetKeepsTheBytesTheProgramDoesNotOwn) {
  ASSERT_TRUE(sim_->Plug(SimProduct::Keyboard));
  // Byte 10 is not among the bytes a lighting set writes; putting a marker there before the run
  // shows whether the tool read the device's block and kept its other bytes.
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Keyboard, SimArea::Parameters, 10, {0x5A}));
  const CtlRun run = Run("keyboard lighting --brightness 1");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Area(kKeyboard, SimArea::Parameters)[10], 0x5A);
}

TEST_F(CtlSettingsTest, AKeySetWritesTheKeyTableAndTheProfile) {
  struct Case {
    Product product;
    const char* set;
    int key;
  };
  const Case cases[] = {
      {kKeyboard, "keyboard keys 0 --normal 0x20002a", 0},
      {kMouse, "mouse keys 3 --normal 0x20002a", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_TRUE(sim_->Plug(c.product.sim));
    const std::vector<uint8_t> before = Area(c.product, SimArea::KeyTable);
    const CtlRun run = Run(c.set);
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectCtlLines(run, {"normal 0x20002a"});
    // Exactly the key's entry changed, to the new code.
    const std::vector<uint8_t> after = Area(c.product, SimArea::KeyTable);
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    // The key table is read as three-byte entries; a trailing piece shorter than three bytes is
    // not compared.
    for (size_t at = 0; at + 3 <= after.size(); at += 3) {
      if (std::equal(after.begin() + at, after.begin() + at + 3, before.begin() + at)) continue;
      ++changed;
      // The code 0x20002a lands as its three bytes from the highest: 0x20, 0x00, 0x2a.
      EXPECT_EQ(std::vector<uint8_t>(after.begin() + at, after.begin() + at + 3),
                (std::vector<uint8_t>{0x20, 0x00, 0x2a}));
    }
    // One changed entry, and only one, shows the set touched no other key.
    EXPECT_EQ(changed, 1);
    const auto keys = Load<CBasicProfiledata>(c.product, SelectedProfile(c.product)).GetKeyList();
    ASSERT_GT(keys.size(), static_cast<size_t>(c.key));
    // The stored key at the same index must pack to the code that was written to the device.
    EXPECT_EQ(keys[c.key].Normal.code.Pack(), 0x20002a);
  }
}

TEST_F(CtlSettingsTest, ARefusedOrFailedSetChangesNothing) {
  struct Case {
    Product product;
    const char* args;
    bool plugged;
    int failingCommand;  // -1 none
    int status;
  };
  const Case cases[] = {
      {kKeyboard, "keyboard lighting --brightness 5", true, -1, 2},
      {kKeyboard, "keyboard lighting --colour 1,2", true, -1, 2},
      {kKeyboard, "keyboard lighting --colour 1,2,256", true, -1, 2},
      {kKeyboard, "keyboard lighting --direction up", true, -1, 2},
      {kKeyboard, "keyboard lighting --effect 99", true, -1, 2},
      // Effects the page's mode list hides.
      {kKeyboard, "keyboard lighting --effect 28", true, -1, 2},
      {kPad, "pad lighting --effect 5", true, -1, 2},
      {kKeyboard, "keyboard lighting --brightness", true, -1, 2},
      {kKeyboard, "keyboard lighting --brightness 1 --brightness 2", true, -1, 2},
      {kKeyboard, "keyboard lighting --bogus 1", true, -1, 2},
      {kKeyboard, "keyboard polling 300", true, -1, 2},
      {kKeyboard, "keyboard options --win-lock maybe", true, -1, 2},
      {kKeyboard, "keyboard keys 0 --normal 0x1000000", true, -1, 2},
      {kKeyboard, "keyboard keys 200 --normal 1", true, -1, 2},
      {kMouse, "mouse keys 3 --fn 1", true, -1, 2},
      {kMouse, "mouse dpi --value 800", true, -1, 2},
      {kMouse, "mouse dpi --stage 5 --value 800", true, -1, 2},
      {kMouse, "mouse dpi --stage 0 --value 99999", true, -1, 2},
      {kMouse, "mouse dpi --count 0", true, -1, 2},
      // The active stage stays switched on.
      {kMouse, "mouse dpi --count 2 --active 3", true, -1, 2},
      {kPad, "pad polling 1000", true, -1, 2},
      {kHeadset, "headset lighting --speed 9", true, -1, 2},
      // No device: nothing to write, nothing saved.
      {kPad, "pad lighting --brightness 1", false, -1, 1},
      {kKeyboard, "keyboard polling 500", false, -1, 1},
      // The device does not take the block: the profile keeps what it held.
      {kPad, "pad lighting --brightness 1", true, kCmdWriteParameters, 2},
      {kMouse, "mouse polling 500", true, kCmdWriteParameters, 2},
      {kKeyboard, "keyboard lighting --brightness 1", true, kCmdWriteParameters, 2},
  };
  // The stored profiles exist before: a refusal must leave them as they are.
  for (const Product& p : {kKeyboard, kMouse, kPad, kHeadset}) {
    ASSERT_TRUE(sim_->Plug(p.sim));
    // Each product must already have a selected profile file, so the snapshots below cover real
    // files and a refusal that rewrote one would show as a difference.
    ASSERT_FALSE(SelectedProfile(p).empty());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    sim_->Unplug(c.product.sim);
    // The device is unplugged first in every case and plugged again only when the case needs it,
    // so the no-device cases run with nothing on the bus.
    if (c.plugged) {
      ASSERT_TRUE(sim_->Plug(c.product.sim));
    }
    // Faults from an earlier case are cleared so only this case's injected failure applies.
    sim_->ClearFaults(c.product.sim);
    if (c.failingCommand >= 0)
      sim_->InjectFault(c.product.sim, {SimFault::Kind::Status, c.failingCommand, 0, -1});
    const FolderFiles stored = Stored();
    const std::vector<uint8_t> before = Area(c.product, SimArea::Parameters);
    const CtlRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_FALSE(run.err.empty());
    EXPECT_EQ(FolderDifference(stored, Stored()), "");
    // With an injected fault the device memory is not compared; only the stored profiles must be
    // unchanged.
    if (c.failingCommand < 0) {
      EXPECT_EQ(Area(c.product, SimArea::Parameters), before);
    }
    // Cleared again so no fault stays on the device after the last case.
    sim_->ClearFaults(c.product.sim);
  }
}

TEST_F(CtlSettingsTest, JsonPrintsOneDocumentForEveryRead) {
  struct Case {
    Product product;
    const char* args;
    const char* member;  // a member of the document
  };
  const Case cases[] = {
      {kKeyboard, "--json keyboard lighting", "brightness"},
      {kKeyboard, "keyboard polling --json", "polling rate"},
      {kKeyboard, "--json keyboard options", "six key"},
      {kKeyboard, "--json keyboard keys", "keys"},
      {kKeyboard, "--json keyboard settings", "polling rate"},
      {kKeyboard, "--json keyboard layout", "keys"},
      {kKeyboard, "--json keyboard profile list", "profiles"},
      {kKeyboard, "--json macro keyboard list", "macros"},
      {kKeyboard, "--json info keyboard", "bytes"},
      {kKeyboard, "--json list", "interfaces"},
      {kMouse, "--json mouse dpi", "stages"},
      {kMouse, "--json mouse settings", "dpi stage 4"},
      {kPad, "--json pad settings", "byte 20"},
      {kHeadset, "--json headset lighting", "colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_TRUE(sim_->Plug(c.product.sim));
    const CtlRun run = Run(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole standard output must parse as one JSON document, so any extra text on it fails the
    // case.
    const Json::Value document = Parse(run.out);
    ASSERT_TRUE(document.isObject()) << run.out;
    EXPECT_TRUE(document.isMember(c.member)) << run.out;
  }
  // Arrays and switches keep their types.
  const Json::Value dpi = Parse(Run("--json mouse dpi").out);
  // All five stages are listed, and stage 0 reads 800 DPI.
  ASSERT_EQ(dpi["stages"].size(), 5u);
  EXPECT_EQ(dpi["stages"][0]["dpi"].asInt(), 800);
  EXPECT_TRUE(dpi["stages"][0]["enabled"].isBool());
  const Json::Value light = Parse(Run("--json pad lighting").out);
  EXPECT_EQ(light["colour"].size(), 3u);
  // colour is an array of three channels, and multicolour a JSON boolean rather than a number.
  EXPECT_TRUE(light["multicolour"].isBool());
}

// Both spellings of the profile commands act on the same list.
TEST_F(CtlSettingsTest, DeviceFirstProfileCommandsAreTheProfileCommands) {
  ASSERT_EQ(Run("pad profile add").status, 0);
  const CtlRun deviceFirst = Run("pad profile list");
  ASSERT_EQ(deviceFirst.status, 0) << deviceFirst.err;
  // After the add, the list shows a line starting " 1\t", the second profile's entry.
  EXPECT_NE(deviceFirst.out.find(" 1\t"), std::string::npos) << deviceFirst.out;
  // The other spelling must print the same list, character for character.
  EXPECT_EQ(Run("profile pad list").out, deviceFirst.out);
}

}  // namespace
