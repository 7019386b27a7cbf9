// The macro library files, the device event records and macro block, and the
// repair of key assignments after a deletion.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "profiles/macro_events.h"
#include "profiles/macro_library.h"
#include "profiles/profile_list.h"
#include "tests/profiles/temp_folder.h"

namespace {

// Fixture with a CMacroLibrary over the temporary folder; the library is built after the base
// SetUp so that dir_ is already set.
class MacroLibraryTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    lib_ = std::make_unique<CMacroLibrary>(dir_);
  }
  // Parses an event array from text for the save calls.
  static Json::Value Events(const std::string& json) { return Parse(json); }
  std::string Text(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // Builds n button events that alternate down (even i) and up (odd i), all for button 4 with
  // delay 300.
  static Json::Value Steps(int n) {
    Json::Value events(Json::arrayValue);
    for (int i = 0; i < n; ++i) {
      Json::Value e;
      e["Type"] = 10;
      e["Action"] = i % 2 ? "up" : "down";
      e["Button"] = 4;
      e["Delay"] = 300;
      events.append(e);
    }
    return events;
  }
  std::unique_ptr<CMacroLibrary> lib_;
};

TEST_F(MacroLibraryTest, NewMacroTakesTheSmallestFreeNameUpToFifty) {
  // The index already uses macro_1 and MACRO_2. The upper-case name still takes number 2, so the
  // new macro becomes macro_3 at index 2.
  WriteDoc("macro.config", R"({"MacroInfo": [{"MacroName": "macro_1", "Guid": "g1"},
      {"MacroName": "MACRO_2", "Guid": "g2"}]})");
  EXPECT_EQ(lib_->NewMacro(), 2);
  const auto list = lib_->ListMacros();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].name, L"macro_3");
  // A new macro has only an index entry; its event file appears on the first save.
  EXPECT_FALSE(Exists(list[2].guid + ".mac"));
  while (lib_->Count() < kMaxMacros) ASSERT_GE(lib_->NewMacro(), 0);
  // At kMaxMacros (50) entries NewMacro refuses with -1 and the count stays at 50.
  EXPECT_EQ(lib_->NewMacro(), -1);
  EXPECT_EQ(lib_->Count(), 50);
  std::set<std::string> guids;
  for (const auto& m : lib_->ListMacros()) guids.insert(m.guid);
  // All 50 Guids differ, so no two macros share an event file.
  EXPECT_EQ(guids.size(), 50u);
}

TEST_F(MacroLibraryTest, SaveRenameAndDeleteWorkOnTheirOwnFilesOnly) {
  ASSERT_EQ(lib_->NewMacro(), 0);
  ASSERT_EQ(lib_->NewMacro(), 1);
  // A numeric Delay of 0 and an empty-string Delay are both stored as the string "0" in the event
  // file.
  ASSERT_TRUE(lib_->SaveMacroEvents(0, Events(R"([{"Type": 10, "Action": "down", "Button": 4,
      "Delay": 0}, {"Type": 10, "Action": "up", "Button": 4, "Delay": ""}])")));
  const std::string guid0 = lib_->ListMacros()[0].guid;
  const Json::Value file = ReadDoc(guid0 + ".mac");
  EXPECT_EQ(file["Version"].asInt(), 64);
  EXPECT_EQ(file["Events"][0]["Delay"].asString(), "0");
  EXPECT_EQ(file["Events"][1]["Delay"].asString(), "0");
  // Saving an empty array writes a file without an Events member, and loading that file gives no
  // events.
  EXPECT_TRUE(lib_->SaveMacroEvents(1, Json::Value(Json::arrayValue)));
  EXPECT_FALSE(ReadDoc(lib_->ListMacros()[1].guid + ".mac").isMember("Events"));
  EXPECT_EQ(lib_->LoadMacroEvents(1).size(), 0u);

  // Renaming changes only the index entry; the event file keeps the name it was saved with.
  ASSERT_TRUE(lib_->RenameMacroEntry(0, L"Jump"));
  EXPECT_EQ(lib_->ListMacros()[0].name, L"Jump");
  EXPECT_EQ(ReadDoc(guid0 + ".mac")["MacroName"].asString(), "macro_1");
  // Index 5 is beyond the two entries, so the rename is refused.
  EXPECT_FALSE(lib_->RenameMacroEntry(5, L"x"));

  // A ProfileList.ini in the folder must survive the deletion, because only the macro's own event
  // file is removed.
  WriteDoc("ProfileList.ini", "{}");
  ASSERT_TRUE(lib_->DeleteMacroEntry(0));
  EXPECT_FALSE(Exists(guid0 + ".mac"));
  EXPECT_TRUE(Exists("ProfileList.ini"));
  ASSERT_EQ(lib_->Count(), 1);
  // The remaining entry moves to index 0, so index 1 is now out of range.
  EXPECT_EQ(lib_->ListMacros()[0].name, L"macro_2");
  EXPECT_FALSE(lib_->DeleteMacroEntry(1));
}

TEST_F(MacroLibraryTest, GuidsThatAreNotFileNamesAreNeverFollowed) {
  // victim.mac lies outside lib. The first Guid would reach it through .., and the others are
  // empty, a number or absent.
  WriteDoc("outside/victim.mac", R"({"Events": [{"Type": 1}]})");
  WriteDoc("lib/macro.config", R"({"MacroInfo": [{"MacroName": "a", "Guid": "../outside/victim"},
      {"MacroName": "b", "Guid": ""}, {"MacroName": "c", "Guid": 17}, {"MacroName": "d"}]})");
  CMacroLibrary lib(PathOf("lib"));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // None of these entries has an event file path, so loading gives nothing and saving fails.
    EXPECT_EQ(lib.EventFilePath(i), "");
    EXPECT_EQ(lib.LoadMacroEvents(i).size(), 0u);
    EXPECT_FALSE(lib.SaveMacroEvents(i, Steps(1)));
  }
  // Deleting entry 0 drops its index entry but removes no file outside the folder.
  ASSERT_TRUE(lib.DeleteMacroEntry(0));
  EXPECT_TRUE(Exists("outside/victim.mac"));
  EXPECT_EQ(lib.Count(), 3);
}

TEST_F(MacroLibraryTest, ImportNamesTheMacroLikeANewOneAndExportCopiesTheFile) {
  WriteDoc("in.mac", R"({"MacroName": "Imported", "Guid": "x", "Events": [{"Type": 1,
      "Action": "down", "Button": 1, "Delay": "5"}], "Version": 64})");
  // Import names the new entry by the NewMacro rule and ignores the file's own MacroName and Guid.
  ASSERT_EQ(lib_->ImportMacroFile(PathOf("in.mac")), 0);
  EXPECT_EQ(lib_->ListMacros()[0].name, L"macro_1");
  EXPECT_EQ(lib_->LoadMacroEvents(0).size(), 1u);
  ASSERT_TRUE(lib_->ExportMacroFile(0, PathOf("out.mac")));
  // Both export and import copy files byte for byte, so the stored copy equals in.mac.
  EXPECT_EQ(Text("out.mac"), Text("in.mac"));
  EXPECT_EQ(Text(lib_->ListMacros()[0].guid + ".mac"), Text("in.mac"));

  WriteDoc("bad.mac", "[1, 2]");
  // An array is not a macro file and an empty path names nothing: both give -1 and add no entry.
  EXPECT_EQ(lib_->ImportMacroFile(PathOf("bad.mac")), -1);
  EXPECT_EQ(lib_->ImportMacroFile(""), -1);
  EXPECT_EQ(lib_->Count(), 1);

  ASSERT_EQ(lib_->NewMacro(), 1);  // never saved: no file, an empty copy
  WriteDoc("empty.mac", "old");
  // Exporting a macro that has no event file writes an empty file, replacing the old content.
  ASSERT_TRUE(lib_->ExportMacroFile(1, PathOf("empty.mac")));
  EXPECT_TRUE(Exists("empty.mac"));
  EXPECT_EQ(Text("empty.mac"), "");
  // An empty target path is refused.
  EXPECT_FALSE(lib_->ExportMacroFile(1, ""));

  // A file the editor cannot read is still copied as it is.
  const std::string odd = "{\"Events\": [1, 2\n";
  // The event file is overwritten with text that does not parse, and export must still copy it
  // unchanged.
  WriteDoc(lib_->ListMacros()[1].guid + ".mac", odd);
  ASSERT_TRUE(lib_->ExportMacroFile(1, PathOf("odd.mac")));
  EXPECT_EQ(Text("odd.mac"), odd);
  // A copy that cannot be written, or an event file that cannot be read, is
  // reported.
  EXPECT_FALSE(lib_->ExportMacroFile(1, PathOf("no/such/folder.mac")));
  // Failing to write the copy leaves a message in LastError.
  EXPECT_FALSE(lib_->LastError().empty());
  std::filesystem::remove(PathOf(lib_->ListMacros()[1].guid + ".mac"));
  // A folder where the event file should be makes the source unreadable, and no target is created.
  std::filesystem::create_directory(PathOf(lib_->ListMacros()[1].guid + ".mac"));
  EXPECT_FALSE(lib_->ExportMacroFile(1, PathOf("dir.mac")));
  EXPECT_FALSE(Exists("dir.mac"));
}

// Each record is four bytes. The first two are the delay's low 16 bits, low byte first; then comes
// the type with 0x80 added for down; then the button's low byte. For example, 300 = 0x012C gives
// 0x2C 0x01, type 10 down gives 0x8A, and button 258 = 0x102 gives 0x02.
TEST(MacroEventTest, EncodesDelayTypeAndButton) {
  struct Case {
    const char* event;
    std::array<uint8_t, 4> record;
  };
  const Case cases[] = {
      {R"({"Type": 10, "Action": "down", "Button": 4, "Delay": "300"})", {0x2C, 0x01, 0x8A, 0x04}},
      {R"({"Type": 10, "Action": "up", "Button": 4, "Delay": "70000"})", {0x70, 0x11, 0x0A, 0x04}},
      {R"({"Type": 1, "Action": "down", "Button": 258, "Delay": 0})", {0, 0, 0x81, 0x02}},
      {R"({"Type": 5, "Action": "up", "Button": 20, "Delay": "12ms"})", {12, 0, 0x05, 20}},
      {R"({"Type": "9", "Action": 1, "Button": [], "Delay": {}})", {0, 0, 0, 0}},
      {R"({"Delay": "-5"})", {0, 0, 0, 0}},
      {"7", {0, 0, 0, 0}},
  };
  // Wrong member types, a negative delay or a non-object event all yield four zero bytes, while a
  // delay of "12ms" uses its leading 12.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    Json::Value event;
    Json::Reader().parse(c.event, event);
    EXPECT_EQ(EncodeMacroEvent(event), c.record);
  }
  // 70000 = 0x11170, whose low 16 bits are 0x1170 = 4464, so the second record begins 0x70 0x11.
  EXPECT_EQ(MacroEventDelay(Json::Value("70000")) & 0xFFFF, 4464u);
}

TEST_F(MacroLibraryTest, BlockOfAThreeStepAndAnEmptyMacro) {
  ASSERT_EQ(lib_->NewMacro(), 0);
  ASSERT_EQ(lib_->NewMacro(), 1);
  ASSERT_TRUE(lib_->SaveMacroEvents(0, Steps(3)));
  // The block is a 16-byte header starting 0xAA 0x55 with 40 (the total size) and 2 (the macro
  // count), then a 2-byte offset per macro, then per macro a 4-byte event count and its records.
  // Macro 0 starts at 16 + 4 = 20 and takes 4 + 3 * 4 = 16 bytes, so the empty macro 1 starts at
  // 36 with only a zero count, ending at 40.
  const MacroBlockResult r = BuildMacroBlock(*lib_, {0, 1}, 1);
  ASSERT_EQ(r.result, 0);
  const std::vector<uint8_t> expected = {
      0xAA, 0x55, 40, 0, 2,    0,    0,    0, 0,    0,    0,    0, 0,    0,    0,    0,  // header
      20,   0,    36, 0,                                                                 // offsets
      3,    0,    0,  0, 0x2C, 0x01, 0x8A, 4, 0x2C, 0x01, 0x0A, 4, 0x2C, 0x01, 0x8A, 4, 0, 0, 0, 0};
  EXPECT_EQ(r.block, expected);

  // The list order decides the record order.
  const MacroBlockResult swapped = BuildMacroBlock(*lib_, {1, 0}, 1);
  // Swapped, the empty macro comes first at 20 and the three-step one follows at 20 + 4 = 24.
  ASSERT_EQ(swapped.result, 0);
  EXPECT_EQ(swapped.block[16], 20);
  EXPECT_EQ(swapped.block[18], 24);
}

TEST_F(MacroLibraryTest, BlockCapacityAndEmptyLibraries) {
  // With no macros in the library nothing is built: the result is 0 and the block is empty.
  EXPECT_EQ(BuildMacroBlock(*lib_, {0}, 4).result, 0);  // no library
  EXPECT_TRUE(BuildMacroBlock(*lib_, {0}, 4).block.empty());
  ASSERT_EQ(lib_->NewMacro(), 0);
  // An empty use list likewise succeeds.
  EXPECT_EQ(BuildMacroBlock(*lib_, {}, 4).result, 0);
  ASSERT_TRUE(lib_->SaveMacroEvents(0, Steps(60)));  // 16 + 2 + 4 + 240 = 262 bytes
  struct Case {
    int units;
    int result;
  };
  // Capacity is units * 128 bytes. When the 262 bytes do not fit, the result is the excess in
  // 4-byte steps plus one. For example, 1 unit gives (262 - 128) / 4 + 1 = 34, while 3 units (384
  // bytes) fit with result 0.
  for (const Case c : {Case{3, 0}, Case{2, (262 - 256) / 4 + 1}, Case{1, (262 - 128) / 4 + 1},
                       Case{0, 262 / 4 + 1}}) {
    SCOPED_TRACE(c.units);
    // A block is returned only when it fits.
    const MacroBlockResult r = BuildMacroBlock(*lib_, {0}, c.units);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.block.empty(), c.result != 0);
  }
  // A used index beyond the library counts as an empty macro.
  EXPECT_EQ(BuildMacroBlock(*lib_, {0, 9}, 3).block.size(), 16u + 4 + 4 + 240 + 4);
}

// Builds a key record from three codes, for the normal layer, the Fn layer and the default.
KeyAssignmentRecord Key(AssignmentCode normal, AssignmentCode fn, AssignmentCode def) {
  KeyAssignmentRecord k;
  k.Normal.code = normal;
  k.Fn.code = fn;
  k.Default.code = def;
  return k;
}

TEST(MacroUseTest, CollectsDistinctMacrosInOrderOfFirstUse) {
  const std::vector<KeyAssignmentRecord> keys = {
      Key({0x20, 0, 4}, {0x70, 2, 0}, {}), Key({0x71, 0, 3}, {0x70, 2, 0}, {}),
      Key({0x70, 7, 0}, {0x70, 0, 1}, {}), Key({0x70, 1, 0}, {0x30, 1, 0}, {})};
  // Tracing the layers: key 0 Fn names 2, key 1 normal names 0, and key 3 normal names 1. Key 2's
  // normal 7 is not below the limit 5, and repeats count once, giving {2, 0, 1}. With limit 1 only
  // macro 0 is left.
  EXPECT_EQ(CollectUsedMacros(keys, 5), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(CollectUsedMacros(keys, 1), (std::vector<int>{0}));
}

TEST_F(MacroLibraryTest, DeletingMacroOneRepairsEveryProfile) {
  // SetFolders below needs a default profile file.
  WriteDoc("DefaultData/keyboard.Json", R"({"Device": [{"KeyList": []}]})");
  const std::string keyList = R"({"Device": [{"KeyList": [
      {"Assignment": 7340288, "FnAssignment": 7340544, "DefaultAssignment": 2097156},
      {"Assignment": 7340544, "FnAssignment": 7406080, "DefaultAssignment": 2097157},
      {"Assignment": 2097158, "FnAssignment": 7340032, "DefaultAssignment": 2097158}]}]})";
  // 0x700100 runs macro 1, 0x700200 macro 2, 0x710200 macro 2, 0x700000 macro 0.
  WriteDoc("ProfileList.ini", R"({"profileselect": 0, "profilelist": [
      {"profilename": "a", "profileUUID": "p0"}, {"profilename": "b", "profileUUID": "p1"}]})");
  // Both profiles get the same keys, so both must be repaired alike.
  WriteDoc("p0.Json", keyList);
  WriteDoc("p1.Json", keyList);
  // Three macros make indexes 0 to 2 valid, with 1 in the middle.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(lib_->NewMacro(), i);

  CProfileList profiles;
  profiles.SetFolders(dir_, PathOf("DefaultData/keyboard.Json"));
  profiles.InitProfiles();
  std::vector<std::string> paths;
  for (int i = 0; i < profiles.GetProfileCount(); ++i)
    paths.push_back(profiles.GetProfilePathAt(i));
  // Given the profile paths, deleting macro 1 also rewrites every key that names macro 1 or a
  // later one.
  ASSERT_TRUE(lib_->DeleteMacroEntry(1, paths));
  EXPECT_EQ(lib_->Count(), 2);
  for (const char* name : {"p0.Json", "p1.Json"}) {
    SCOPED_TRACE(name);
    const Json::Value keys = ReadDoc(name)["Device"][0]["KeyList"];
    EXPECT_EQ(keys[0]["Assignment"].asInt(), 0x200004);    // ran macro 1: default
    EXPECT_EQ(keys[0]["FnAssignment"].asInt(), 0x700100);  // ran macro 2: now 1
    EXPECT_EQ(keys[1]["Assignment"].asInt(), 0x700100);
    EXPECT_EQ(keys[1]["FnAssignment"].asInt(), 0x710100);
    EXPECT_EQ(keys[2]["FnAssignment"].asInt(), 0x700000);  // macro 0 stays
    // DefaultAssignment values name no macro and stay unchanged.
    EXPECT_EQ(keys[1]["DefaultAssignment"].asInt(), 0x200005);
  }
  // Only the values that changed are written; a profile without macros is
  // left as it was.
  Json::Value section = ReadDoc("p0.Json")["Device"][0];
  const Json::Value kept = section;
  // Index 5 is above every macro named in the section, so nothing changes: the function returns
  // false and the section still equals its copy.
  EXPECT_FALSE(RepairMacroReferencesInSection(section, 5));
  EXPECT_EQ(section, kept);
}

TEST_F(MacroLibraryTest, NameListsComeFromTheIndexFile) {
  // A non-string name and a non-object entry each give an empty name, so the list keeps one name
  // per entry.
  WriteDoc("macro.config", R"({"MacroInfo": [{"MacroName": "Ä"}, {"MacroName": 3}, 5]})");
  EXPECT_EQ(ReadMacroNames(PathOf("macro.config")), (std::vector<std::wstring>{L"Ä", L"", L""}));
  // A file that does not exist gives an empty list.
  EXPECT_TRUE(ReadMacroNames(PathOf("tomel_macro.config")).empty());
}

}  // namespace
