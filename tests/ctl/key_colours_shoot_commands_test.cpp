// ruvemoctl keyboard lighting keys and mouse shoot on the direct route,
// against the simulated keyboard and mouse: what a change writes to the
// device and to the stored files, what the read shows, and the refusals and
// failures that leave both as they were.

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/mouse/mouse_key_tables.h"
#include "link/command_packet.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "profiles/keyboard_profiledata.h"
#include "profiles/profile_list.h"
#include "tests/ctl/ctl_sim_fixture.h"
#include "tests/support/folder_files.h"

namespace {

class CtlKeyColoursShootTest : public CtlSimTest {
 protected:
  std::string SelectedKeyboardProfile() const {
    CProfileList list;
    list.SetDeviceType(1);
    list.SetFolders(UserDeviceFolder(kKeyboardFolderName), DefaultProfilePath(kKeyboardFolderName));
    if (!list.InitProfiles()) return {};
    return list.CurrentProfilePath();
  }
  std::vector<RgbaColor> StoredColours() const {
    CKeyboardProfiledata doc;
    const std::string path = SelectedKeyboardProfile();
    doc.SetDefaultProfilePath(DefaultProfilePath(kKeyboardFolderName));
    doc.SetProfilePath(path);
    doc.Load(path);
    return doc.GetCustomLightColors(doc.GetCustomGroupIndex(), 170);
  }
  // The keyboard's light tables; an entry is found by the colour written.
  std::vector<uint8_t> LightTables() const {
    return sim_->Memory(SimProduct::Keyboard, SimArea::LightTables);
  }
  static bool HasTriple(const std::vector<uint8_t>& table, uint8_t r, uint8_t g, uint8_t b) {
    for (size_t i = 0; i + 2 < table.size(); i += 3)
      if (table[i] == r && table[i + 1] == g && table[i + 2] == b) return true;
    return false;
  }
  FolderFiles Stored() const { return ReadFolderFiles(Folder() + "/data"); }
  std::string ShootFile(int gun) const {
    return ShootFilePath(UserDeviceFolder(kMouseFolderName), gun);
  }
  static std::string Bytes(const std::string& path) {
    std::string bytes;
    ReadFileBytes(path, bytes);
    return bytes;
  }
};

TEST_F(CtlKeyColoursShootTest, KeyColoursReachTheKeyboardAndTheProfile) {
  ASSERT_TRUE(sim_->Plug(SimProduct::Keyboard));
  // Key 8 is F8 (its name key_F8), key 64 is A.
  const CtlRun run = Run("keyboard lighting keys key_a '#102030' 8 1,2,3");
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectCtlLines(run, {"key 64 key_A colour 16 32 48\n", "key 8 key_F8 colour 1 2 3\n"});
  const std::vector<uint8_t> table = LightTables();
  EXPECT_TRUE(HasTriple(table, 16, 32, 48));
  EXPECT_TRUE(HasTriple(table, 1, 2, 3));
  const std::vector<RgbaColor> stored = StoredColours();
  ASSERT_GT(stored.size(), 64u);
  EXPECT_EQ(stored[64].Red, 16);
  EXPECT_EQ(stored[64].Blue, 48);
  EXPECT_EQ(stored[8].Green, 2);

  // The read shows what the profile holds; --json names each key.
  const CtlRun read = Run("--json keyboard lighting keys");
  ASSERT_EQ(read.status, 0) << read.err;
  Json::Value doc;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  ASSERT_TRUE(reader->parse(read.out.data(), read.out.data() + read.out.size(), &doc, &errors));
  bool seen = false;
  for (const Json::Value& k : doc["keys"])
    if (k["key"].asInt() == 64) {
      seen = true;
      EXPECT_EQ(k["name"].asString(), "key_A");
      EXPECT_EQ(k["colour"][2].asInt(), 48);
    }
  EXPECT_TRUE(seen) << read.out;
}

TEST_F(CtlKeyColoursShootTest, AShootChangeReachesTheMouseAndTheGunsFile) {
  ASSERT_TRUE(sim_->Plug(SimProduct::Mouse));
  const CtlRun run = Run("mouse shoot 1 3 --x 7 --y 9 --delay 120 --horizontal left --vertical up");
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectCtlLines(run, {"gun 1 bullet 3 left 7 up 9 delay 120\n"});
  EXPECT_EQ(run.out.find("bullet 4"), std::string::npos) << run.out;
  // The bullet's events in the gun's file: the horizontal step "down" (left)
  // with the distance, the vertical one with the delay.
  Json::Value doc = ReadJson(ShootFile(1));
  const Json::Value& events = doc["Events"];
  ASSERT_GE(events.size(), 24u);
  EXPECT_EQ(events[20]["Action"].asString(), "down");
  EXPECT_EQ(events[20]["Button"].asInt(), 7);
  EXPECT_EQ(events[21]["Button"].asInt(), 9);
  EXPECT_EQ(events[21]["Delay"].asInt(), 120);
  // The mouse holds the image of the four files.
  const std::vector<uint8_t> image = BuildShootImage(UserDeviceFolder(kMouseFolderName));
  const std::vector<uint8_t> held = sim_->Memory(SimProduct::Mouse, SimArea::Shoot);
  ASSERT_GE(held.size(), image.size());
  EXPECT_EQ(std::vector<uint8_t>(held.begin(), held.begin() + image.size()), image);

  // A reset puts the shipped gun back, file and mouse.
  ASSERT_EQ(Run("mouse shoot 1 reset").status, 0);
  EXPECT_EQ(Bytes(ShootFile(1)),
            Bytes(std::string(RUVEMO_SOURCE_DIR) + "/DefaultData/ShootData_1.Shoot"));
  const std::vector<uint8_t> reset = BuildShootImage(UserDeviceFolder(kMouseFolderName));
  const std::vector<uint8_t> heldReset = sim_->Memory(SimProduct::Mouse, SimArea::Shoot);
  EXPECT_EQ(std::vector<uint8_t>(heldReset.begin(), heldReset.begin() + reset.size()), reset);

  // A read shows the stored guns without writing anything.
  const FolderFiles stored = Stored();
  const CtlRun read = Run("mouse shoot");
  ASSERT_EQ(read.status, 0) << read.err;
  ExpectCtlLines(read, {"gun 0 bullet 0 ", "gun 3 bullet 29 "});
  EXPECT_EQ(FolderDifference(stored, Stored()), "");
}

TEST_F(CtlKeyColoursShootTest, ARefusedOrFailedChangeLeavesDeviceAndFilesAsTheyWere) {
  struct Case {
    SimProduct product;
    const char* args;
    int failingCommand;  // -1 none
    int status;
  };
  const Case cases[] = {
      {SimProduct::Keyboard, "keyboard lighting keys key_A", -1, 2},
      {SimProduct::Keyboard, "keyboard lighting keys key_Nope 1,2,3", -1, 2},
      {SimProduct::Keyboard, "keyboard lighting keys 8 1,2", -1, 2},
      {SimProduct::Keyboard, "keyboard lighting keys 8 1,2,3 key_F8 4,5,6", -1, 2},
      // A key number the simulated keyboard has no key for.
      {SimProduct::Keyboard, "keyboard lighting keys 150 1,2,3", -1, 2},
      {SimProduct::Keyboard, "keyboard lighting keys 8 1,2,3", kCmdWriteLightTable, 2},
      {SimProduct::Mouse, "mouse shoot 4", -1, 2},
      {SimProduct::Mouse, "mouse shoot 0 30 --x 1", -1, 2},
      {SimProduct::Mouse, "mouse shoot 0 1 --x 256", -1, 2},
      {SimProduct::Mouse, "mouse shoot 0 1 --delay 70000", -1, 2},
      {SimProduct::Mouse, "mouse shoot 0 1 --horizontal up", -1, 2},
      {SimProduct::Mouse, "mouse shoot 0 reset now", -1, 2},
      {SimProduct::Mouse, "mouse shoot 0 1 --y 4", kCmdWriteShootData, 2},
  };
  ASSERT_TRUE(sim_->Plug(SimProduct::Keyboard));
  ASSERT_TRUE(sim_->Plug(SimProduct::Mouse));
  // The stored files exist before: a refusal must leave them as they are.
  ASSERT_EQ(Run("keyboard lighting keys 8 9,9,9").status, 0);
  ASSERT_EQ(Run("mouse shoot 0 1 --x 3").status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    sim_->ClearFaults(c.product);
    if (c.failingCommand >= 0)
      sim_->InjectFault(c.product, {SimFault::Kind::Status, c.failingCommand, 0, -1});
    const FolderFiles stored = Stored();
    const SimArea area = c.product == SimProduct::Keyboard ? SimArea::LightTables : SimArea::Shoot;
    const std::vector<uint8_t> before = sim_->Memory(c.product, area);
    const CtlRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_FALSE(run.err.empty());
    EXPECT_EQ(FolderDifference(stored, Stored()), "");
    EXPECT_EQ(sim_->Memory(c.product, area), before);
    sim_->ClearFaults(c.product);
  }
}

}  // namespace
