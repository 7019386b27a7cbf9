// The profile list and its operations on a temporary user device folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "profiles/basic_profiledata.h"
#include "profiles/json_file.h"
#include "profiles/macro_library.h"
#include "profiles/profile_list.h"
#include "tests/profiles/read_only.h"
#include "tests/profiles/temp_folder.h"

namespace {

// The files of a folder and their contents.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  // Maps each entry name to its bytes. Subfolders appear as "(folder)" and are not entered, so
  // comparing two snapshots shows any file created, removed or changed at this level.
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.is_directory()) {
      files[e.path().filename()] = "(folder)";
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().filename()] = std::string((std::istreambuf_iterator<char>(in)), {});
  }
  return files;
}

// Fixture with a default profile file and an empty user folder that list_ is pointed at.
class ProfileListTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The default profile has Light 4, no custom EQ names and EqType 1; tests use these values to
    // tell a default-based file from a copy.
    WriteDoc("DefaultData/HD.Json", R"({"profilename": "", "profileUUID": "",
      "Device": [{"LightInfo": {"Light": 4}, "CustomEQNameInfo": [],
                  "SystemSetStages": {"EqType": 1}}]})");
    // The trailing slash matters, because paths are formed as folder_ + name.
    folder_ = PathOf("user/");
    std::filesystem::create_directories(folder_);
    list_.SetFolders(folder_, PathOf("DefaultData/HD.Json"));
  }
  Json::Value List() const { return ReadDoc("user/ProfileList.ini"); }
  Json::Value ProfileFile(int i) const {
    // Follows the i-th entry's UUID to its profile file.
    return ReadDoc("user/" + List()["profilelist"][i]["profileUUID"].asString() + ".Json");
  }
  // A list file holding the given names, each with a profile file.
  void MakeList(const std::vector<std::string>& names, int select = 0) {
    // Writes a list with entries id0, id1, ... and a profile file for each, copied from the
    // default with the entry's name and UUID.
    Json::Value list;
    for (size_t i = 0; i < names.size(); ++i) {
      Json::Value e;
      e["profilename"] = names[i];
      e["profileUUID"] = "id" + std::to_string(i);
      list["profilelist"].append(e);
      Json::Value doc = ReadDoc("DefaultData/HD.Json");
      doc["profilename"] = names[i];
      doc["profileUUID"] = e["profileUUID"];
      WriteDoc("user/id" + std::to_string(i) + ".Json", doc.toStyledString());
    }
    list["profileselect"] = select;
    WriteDoc("user/ProfileList.ini", list.toStyledString());
    // InitProfiles rereads the new files so that list_ matches them.
    list_.InitProfiles();
  }
  std::vector<std::wstring> Names() const { return list_.Names(); }
  std::string ReadText(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  std::string folder_;
  CProfileList list_;
};

TEST_F(ProfileListTest, FirstStartMakesProfileOneFromTheDefault) {
  list_.InitProfiles();
  const Json::Value list = List();
  ASSERT_EQ(list["profilelist"].size(), 1u);
  EXPECT_EQ(list["profilelist"][0]["profilename"].asString(), "profile1");
  EXPECT_EQ(list["profileselect"].asInt(), 0);
  // The new entry is unlinked, and its file carries the same name and UUID as the entry.
  EXPECT_EQ(list["profilelist"][0]["profileislink"].asInt(), 0);
  const Json::Value file = ProfileFile(0);
  EXPECT_EQ(file["profilename"].asString(), "profile1");
  EXPECT_EQ(file["profileUUID"].asString(), list_.GetCurrentUUID());
  EXPECT_EQ(file["Device"][0]["LightInfo"]["Light"].asInt(), 4);
  // The current path is folder_ + UUID + ".Json", with no separator added.
  EXPECT_EQ(list_.CurrentProfilePath(), folder_ + list_.GetCurrentUUID() + ".Json");
}

TEST_F(ProfileListTest, BrokenListsAreReplacedAndSelectionBeyondTheListIsZero) {
  // Broken JSON, a non-object, a non-array list and an empty list all end with a fresh list
  // holding only profile1.
  for (const char* text : {"{", "[]", R"({"profilelist": {}})", R"({"profilelist": []})"}) {
    SCOPED_TRACE(text);
    WriteDoc("user/ProfileList.ini", text);
    list_.InitProfiles();
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"profile1"});
  }
  // Selection 7 with two entries is out of range and falls back to 0.
  MakeList({"a", "b"}, 7);
  EXPECT_EQ(list_.GetSelectedIndex(), 0);
  EXPECT_EQ(list_.GetCurrentUUID(), "id0");
}

TEST_F(ProfileListTest, IdentifiersThatAreNotFileNamesAreRepaired) {
  WriteDoc("outside.Json", R"({"keep": true})");
  // The UUIDs are a path out of the folder, an empty string, a number and "..".
  WriteDoc("user/ProfileList.ini", R"({"profileselect": 0, "profilelist": [
      {"profilename": "a", "profileUUID": "../outside"},
      {"profilename": "b", "profileUUID": ""}, {"profilename": "c", "profileUUID": 5},
      {"profilename": "d", "profileUUID": ".."}]})");
  list_.InitProfiles();
  const Json::Value list = List();
  for (Json::ArrayIndex i = 0; i < 4; ++i) {
    const std::string uuid = list["profilelist"][i]["profileUUID"].asString();
    // Each repaired UUID is a plain file name with its own file in the user folder.
    EXPECT_EQ(uuid.find('/'), std::string::npos);
    EXPECT_TRUE(Exists("user/" + uuid + ".Json"));
  }
  ASSERT_EQ(Names().size(), 4u);
  // Deleting and resetting after the repair leave outside.Json untouched.
  EXPECT_TRUE(list_.DeleteProfile());
  EXPECT_TRUE(list_.ResetProfile());
  EXPECT_EQ(ReadDoc("outside.Json")["keep"].asBool(), true);
}

TEST_F(ProfileListTest, AddTakesTheSmallestFreeNumberUpToFifty) {
  // PROFILE3 counts as taken regardless of case, so the new profile is profile4.
  MakeList({"profile1", "profile2", "PROFILE3"});
  ASSERT_TRUE(list_.AddProfile());
  EXPECT_EQ(Names().back(), L"profile4");
  // The stored selection now points at the new entry, index 3.
  EXPECT_EQ(List()["profileselect"].asInt(), 3);
  EXPECT_EQ(list_.GetSelectedIndex(), 0);  // the device stays on its profile
  EXPECT_EQ(ProfileFile(3)["profilename"].asString(), "profile4");

  // With profile1 and Profile3 taken, the smallest free number is 2.
  MakeList({"profile1", "Profile3"});
  ASSERT_TRUE(list_.AddProfile());
  EXPECT_EQ(Names().back(), L"profile2");

  while (Names().size() < 50) ASSERT_TRUE(list_.AddProfile());
  // At 50 entries AddProfile refuses, and the file still lists 50.
  EXPECT_FALSE(list_.AddProfile());
  EXPECT_EQ(List()["profilelist"].size(), 50u);
  // Every profile has its own file, even those made within one millisecond.
  std::set<std::string> ids;
  const Json::Value entries = List()["profilelist"];
  for (const auto& e : entries) ids.insert(e["profileUUID"].asString());
  EXPECT_EQ(ids.size(), 50u);
  // Copy and import still add entries beyond 50, bringing the count to 52.
  ASSERT_TRUE(list_.CopyProfile());
  WriteDoc("x.json", R"({"profilename": "x", "profileUUID": "y", "Device": [{}]})");
  ASSERT_TRUE(list_.ImportProfile(PathOf("x.json")));
  EXPECT_EQ(list_.GetProfileCount(), 52);
}

TEST_F(ProfileListTest, DeleteKeepsTheSelectionInRangeAndOnlyRemovesItsFile) {
  struct Case {
    int select;
    int expected;
    std::vector<std::wstring> left;
  };
  // With select 0, b and c remain and 0 stays selected. With select 2 the last entry goes and the
  // selection moves back to 1.
  for (const Case& c : {Case{0, 0, {L"b", L"c"}}, Case{2, 1, {L"a", L"b"}}}) {
    SCOPED_TRACE(c.select);
    MakeList({"a", "b", "c"}, c.select);
    WriteDoc("user/unrelated.mac", "{}");
    ASSERT_TRUE(list_.DeleteProfile());
    EXPECT_EQ(List()["profileselect"].asInt(), c.expected);
    EXPECT_EQ(Names(), c.left);
    EXPECT_EQ(list_.GetSelectedIndex(), c.expected);
    EXPECT_FALSE(Exists("user/id" + std::to_string(c.select) + ".Json"));
    EXPECT_TRUE(Exists("user/unrelated.mac"));
    // Four entries remain: the list, two profile files and unrelated.mac.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 4);
    EXPECT_EQ(list_.GetCurrentUUID(), List()["profilelist"][c.expected]["profileUUID"].asString());
  }
  MakeList({"only"});
  // The only profile cannot be deleted.
  EXPECT_FALSE(list_.DeleteProfile());
  EXPECT_EQ(List()["profilelist"].size(), 1u);

  // A hand-edited list in which two entries share one file: deleting one
  // keeps the file the other still uses.
  MakeList({"a", "b"});
  Json::Value list = List();
  // Entry b now points at id0.Json as well.
  list["profilelist"][1]["profileUUID"] = "id0";
  WriteDoc("user/ProfileList.ini", list.toStyledString());
  list_.InitProfiles();
  ASSERT_TRUE(list_.DeleteProfile());
  EXPECT_TRUE(Exists("user/id0.Json"));
  EXPECT_EQ(List()["profilelist"][0]["profileUUID"].asString(), "id0");
}

TEST_F(ProfileListTest, CopyAppendsCopyAndCarriesTheSettings) {
  MakeList({"Game"});
  Json::Value doc = ReadDoc("user/id0.Json");
  // Light 1 differs from the default's 4, so the copies prove that the source's settings were
  // carried over.
  doc["Device"][0]["LightInfo"]["Light"] = 1;
  WriteDoc("user/id0.Json", doc.toStyledString());
  ASSERT_TRUE(list_.CopyProfile());
  ASSERT_TRUE(list_.CopyProfile());
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Game", L"Game copy", L"Game copy copy"}));
  EXPECT_EQ(ProfileFile(2)["profilename"].asString(), "Game copy copy");
  EXPECT_EQ(ProfileFile(2)["Device"][0]["LightInfo"]["Light"].asInt(), 1);
  EXPECT_NE(List()["profilelist"][1]["profileUUID"], List()["profilelist"][2]["profileUUID"]);
  EXPECT_EQ(List()["profileselect"].asInt(), 0);

  // Without a readable source there is nothing to copy: the copy would
  // silently be the default profile.
  std::filesystem::remove(PathOf("user/id0.Json"));
  // The copy fails with a message, and neither list_ nor the file gains an entry.
  EXPECT_FALSE(list_.CopyProfile());
  EXPECT_FALSE(list_.LastError().empty());
  EXPECT_EQ(Names().size(), 3u);
  EXPECT_EQ(List()["profilelist"].size(), 3u);
}

TEST_F(ProfileListTest, RenameRules) {
  MakeList({"Game", "Work"}, 1);
  // A name of spaces only is blank; GAME clashes with Game regardless of case; renaming Work to
  // its own name succeeds.
  EXPECT_EQ(list_.RenameProfile(L"  "), RenameResult::kBlank);
  EXPECT_EQ(list_.RenameProfile(L"GAME"), RenameResult::kRefused);
  EXPECT_EQ(list_.RenameProfile(L"Work"), RenameResult::kDone);
  EXPECT_EQ(list_.RenameProfile(L"Büro"), RenameResult::kDone);
  // The non-ASCII name is stored as UTF-8 in both the list entry and the profile file.
  EXPECT_EQ(List()["profilelist"][1]["profilename"].asString(), "Büro");
  EXPECT_EQ(ReadDoc("user/id1.Json")["profilename"].asString(), "Büro");
  EXPECT_EQ(Names()[1], L"Büro");
}

TEST_F(ProfileListTest, ImportNamesTheProfileAfterTheFileAndRefusesNonProfiles) {
  MakeList({"Work"});
  // The file's own name and UUID are not used, and the path-like UUID must not reach outside the
  // folder.
  WriteDoc("in/Work.json", R"({"profilename": "ignored", "profileUUID": "../../etc",
      "Device": [{"LightInfo": {"Light": 2}}]})");
  ASSERT_TRUE(list_.ImportProfile(PathOf("in/Work.json")));
  ASSERT_TRUE(list_.ImportProfile(PathOf("in/Work.json")));
  // A clash adds a number in brackets, so the second import becomes Work(1)(2).
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Work", L"Work(1)", L"Work(1)(2)"}));
  const Json::Value imported = ProfileFile(1);
  EXPECT_EQ(imported["profilename"].asString(), "Work(1)");
  // The imported file gets the UUID of its new list entry.
  EXPECT_EQ(imported["profileUUID"].asString(), List()["profilelist"][1]["profileUUID"].asString());
  EXPECT_EQ(imported["Device"][0]["LightInfo"]["Light"].asInt(), 2);

  // A file must hold an object with both profilename and profileUUID and a non-null name; anything
  // else is refused.
  for (const char* text : {R"({"profilename": "x"})", R"({"profileUUID": "x"})", "[1]", "{",
                           R"({"profilename": null, "profileUUID": "x"})"}) {
    SCOPED_TRACE(text);
    WriteDoc("in/Bad.json", text);
    EXPECT_FALSE(list_.ImportProfile(PathOf("in/Bad.json")));
  }
  WriteDoc("in/.json", R"({"profilename": "x", "profileUUID": "y"})");
  EXPECT_TRUE(list_.ImportProfile(PathOf("in/.json")));  // the name is ".json"
  EXPECT_EQ(Names().size(), 4u);
}

TEST_F(ProfileListTest, ExportWritesTheStoredFile) {
  MakeList({"a"});
  // Export copies the stored profile file.
  ASSERT_TRUE(list_.ExportProfile(PathOf("out.json")));
  EXPECT_EQ(ReadDoc("out.json"), ReadDoc("user/id0.Json"));
  std::filesystem::remove(PathOf("user/id0.Json"));
  // Without the stored file, export fails and writes no output.
  EXPECT_FALSE(list_.ExportProfile(PathOf("out2.json")));
  EXPECT_FALSE(Exists("out2.json"));
}

TEST_F(ProfileListTest, ADamagedListAndProfileAreMovedAsideAndTheListIsMadeAgain) {
  // Three profiles with c selected; draining clears set-aside records from earlier tests.
  MakeList({"a", "b", "c"}, 2);
  TakeSetAsideFiles();
  // The list is cut in half, and profile b no longer reads.
  const std::string list = ReadText("user/ProfileList.ini");
  const std::string half = list.substr(0, list.size() / 2);
  // Half of the list text no longer parses, and id1.Json is cut off as well.
  WriteDoc("user/ProfileList.ini", half);
  const std::string brokenB = R"({"profilename": "b", "Dev)";
  WriteDoc("user/id1.Json", brokenB);

  // InitProfiles rebuilds the list from the profile files that read, so a and c come back while b
  // is left out.
  ASSERT_TRUE(list_.InitProfiles());
  // Every profile file that reads is in the list again, in the order made.
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"a", L"c"}));
  // c keeps its id2 file, and the selection falls back to 0.
  EXPECT_EQ(List()["profilelist"][1]["profileUUID"].asString(), "id2");
  EXPECT_EQ(list_.GetSelectedIndex(), 0);

  // Loading b moves it aside before the default takes its place.
  CBasicProfiledata doc;
  doc.SetDefaultProfilePath(PathOf("DefaultData/HD.Json"));
  doc.Load(PathOf("user/id1.Json"));
  // Load sets b's file aside and writes the default in its place, which shows as the default's
  // Light 4.
  EXPECT_EQ(ReadDoc("user/id1.Json")["Device"][0]["LightInfo"]["Light"].asInt(), 4);

  const std::vector<SetAsideFile> moved = TakeSetAsideFiles();
  // The list was moved aside by InitProfiles and b's file by Load, in that order, and each aside
  // copy keeps its bytes.
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].original, folder_ + "ProfileList.ini");
  EXPECT_EQ(ReadText(moved[0].aside.substr(dir_.size())), half);
  EXPECT_EQ(moved[1].original, folder_ + "id1.Json");
  EXPECT_EQ(ReadText(moved[1].aside.substr(dir_.size())), brokenB);

  // A later start finds b again, now under its file name.
  WriteDoc("user/ProfileList.ini", "[]");
  ASSERT_TRUE(list_.InitProfiles());
  // The entries follow the file order id0, id1, id2.
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"a", L"id1", L"c"}));
  // Two profile files of one name keep apart.
  WriteDoc("user/ProfileList.ini", R"({"profilelist": []})");
  Json::Value copy = ReadDoc("user/id0.Json");
  WriteDoc("user/id3.Json", copy.toStyledString());
  ASSERT_TRUE(list_.InitProfiles());
  // id3 holds a's name, so it is listed as a(1).
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"a", L"id1", L"c", L"a(1)"}));
  EXPECT_EQ(TakeSetAsideFiles().size(), 1u);  // "[]" is no list either
}

TEST_F(ProfileListTest, OperationsLeaveAListThatNoLongerReadsAsItIs) {
  WriteDoc("in/Work.json", R"({"profilename": "w", "profileUUID": "w", "Device": [{}]})");
  const std::string import = PathOf("in/Work.json");
  const std::function<bool(CProfileList&)> ops[] = {
      [](CProfileList& l) { return l.AddProfile(); },
      [](CProfileList& l) { return l.DeleteProfile(); },
      [](CProfileList& l) { return l.CopyProfile(); },
      [](CProfileList& l) { return l.RenameProfile(L"New") == RenameResult::kDone; },
      [&](CProfileList& l) { return l.ImportProfile(import); },
      [](CProfileList& l) { return l.SelectProfile(0); },
  };
  for (const auto& op : ops) {
    MakeList({"a", "b"}, 1);
    // The list on disk breaks after InitProfiles, so list_ still holds a and b in memory; every
    // operation must reread the file and refuse.
    WriteDoc("user/ProfileList.ini", R"({"profilelist": [{"profilename": "a", "prof)");
    const std::map<std::string, std::string> before = Snapshot(folder_);
    EXPECT_FALSE(op(list_));
    // The error names the list file, and the snapshot shows that nothing in the folder changed.
    EXPECT_NE(list_.LastError().find("ProfileList.ini"), std::string::npos);
    EXPECT_EQ(Snapshot(folder_), before);
  }
}

TEST_F(ProfileListTest, ImportAndExportTakeOnlyRegularFiles) {
  MakeList({"a"});
  WriteDoc("user/macro.config", R"({"MacroInfo": [{"MacroName": "m", "Guid": "g0"}]})");
  WriteDoc("user/g0.mac", R"({"Events": []})");
  ASSERT_EQ(::mkfifo(PathOf("pipe.json").c_str(), 0600), 0);
  CMacroLibrary library(folder_);
  const std::string pipe = PathOf("pipe.json");
  const std::map<std::string, std::string> before = Snapshot(folder_);
  struct Case {
    const char* name;
    std::function<bool()> run;
    std::function<std::string()> error;
  };
  const Case cases[] = {
      {"profile export", [&] { return list_.ExportProfile(pipe); },
       [&] { return list_.LastError(); }},
      {"profile import", [&] { return list_.ImportProfile(pipe); },
       [&] { return list_.LastError(); }},
      {"macro export", [&] { return library.ExportMacroFile(0, pipe); },
       [&] { return library.LastError(); }},
      {"macro import", [&] { return library.ImportMacroFile(pipe) >= 0; },
       [&] { return library.LastError(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.run());
    // Every path refuses with the same message, and the pipe and the folder stay as they were.
    EXPECT_EQ(c.error(), pipe + ": not a regular file");
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_EQ(Snapshot(folder_), before);
  }
}

TEST_F(ProfileListTest, LinksOutOfTheFolderAreNeverWrittenThrough) {
  MakeList({"a", "b"});
  // The list and a profile file stand for files outside the data folder.
  WriteDoc("outside/list", List().toStyledString());
  WriteDoc("outside/profile", ReadDoc("user/id0.Json").toStyledString());
  const std::string listBytes = ReadText("outside/list");
  const std::string profileBytes = ReadText("outside/profile");
  std::filesystem::remove(PathOf("user/ProfileList.ini"));
  std::filesystem::remove(PathOf("user/id0.Json"));
  std::filesystem::create_symlink(PathOf("outside/list"), PathOf("user/ProfileList.ini"));
  std::filesystem::create_symlink(PathOf("outside/profile"), PathOf("user/id0.Json"));

  // Init, select, load and save all run on links that point out of the folder.
  ASSERT_TRUE(list_.InitProfiles());
  ASSERT_TRUE(list_.SelectProfile(1));
  CBasicProfiledata doc;
  doc.Load(PathOf("user/id0.Json"));
  ASSERT_TRUE(doc.SaveSection(Json::Value(Json::objectValue), PathOf("user/id0.Json")));
  // The outside files keep their bytes, because the writes replaced the links with regular files.
  EXPECT_EQ(ReadText("outside/list"), listBytes);
  EXPECT_EQ(ReadText("outside/profile"), profileBytes);
  EXPECT_EQ(List()["profileselect"].asInt(), 1);
  EXPECT_FALSE(std::filesystem::is_symlink(PathOf("user/ProfileList.ini")));
  EXPECT_FALSE(std::filesystem::is_symlink(PathOf("user/id0.Json")));
}

TEST_F(ProfileListTest, HeadsetResetKeepsTheCustomEqualisers) {
  list_.SetDeviceType(kHeadsetDeviceType);
  MakeList({"a", "mine"}, 1);
  Json::Value doc = ReadDoc("user/id1.Json");
  // Custom EQ name and values, plus a light and an EQ type that differ from the default.
  doc["Device"][0]["CustomEQNameInfo"][0]["Name"] = "Bass";
  doc["Device"][0]["CustomEQHzValueInfo"][1][0]["value"] = 6;
  doc["Device"][0]["LightInfo"]["Light"] = 1;
  doc["Device"][0]["SystemSetStages"]["EqType"] = 13;
  WriteDoc("user/id1.Json", doc.toStyledString());
  ASSERT_TRUE(list_.ResetProfile());
  const Json::Value reset = ReadDoc("user/id1.Json");
  EXPECT_EQ(reset["profilename"].asString(), "mine");
  EXPECT_EQ(reset["profileUUID"].asString(), "id1");
  // Reset keeps the name, the UUID and both custom EQ members, but takes Light and EqType from the
  // default.
  EXPECT_EQ(reset["Device"][0]["CustomEQNameInfo"][0]["Name"].asString(), "Bass");
  EXPECT_EQ(reset["Device"][0]["CustomEQHzValueInfo"][1][0]["value"].asInt(), 6);
  EXPECT_EQ(reset["Device"][0]["LightInfo"]["Light"].asInt(), 4);
  EXPECT_EQ(reset["Device"][0]["SystemSetStages"]["EqType"].asInt(), 1);

  // For another device type the custom EQ names also come from the default, which has none.
  list_.SetDeviceType(1);
  ASSERT_TRUE(list_.ResetProfile());
  EXPECT_EQ(ReadDoc("user/id1.Json")["Device"][0]["CustomEQNameInfo"].size(), 0u);
}

TEST_F(ProfileListTest, FailedWritesAreReportedAndChangeNothing) {
  struct Op {
    const char* name;
    std::function<bool(CProfileList&)> run;
  };
  WriteDoc("in/Work.json", R"({"profilename": "w", "profileUUID": "w", "Device": [{}]})");
  const std::string import = PathOf("in/Work.json");
  const Op ops[] = {
      {"add", [](CProfileList& l) { return l.AddProfile(); }},
      {"delete", [](CProfileList& l) { return l.DeleteProfile(); }},
      {"copy", [](CProfileList& l) { return l.CopyProfile(); }},
      {"rename", [](CProfileList& l) { return l.RenameProfile(L"New") != RenameResult::kFailed; }},
      {"import", [&](CProfileList& l) { return l.ImportProfile(import); }},
      {"reset", [](CProfileList& l) { return l.ResetProfile(); }},
      {"select", [](CProfileList& l) { return l.SelectProfile(0); }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    MakeList({"a", "b"}, 1);
    const std::map<std::string, std::string> before = Snapshot(folder_);
    {
      // ReadOnlyFolder keeps the folder unwritable while it lives; where that has no effect, as
      // for root, the test is skipped.
      ReadOnlyFolder readOnly(folder_);
      if (!readOnly.Effective()) GTEST_SKIP() << "cannot make a folder read-only here";
      EXPECT_FALSE(op.run(list_));
      // The error names the folder in which the write failed.
      EXPECT_NE(list_.LastError().find(folder_), std::string::npos) << list_.LastError();
    }
    // Once the folder is writable again, nothing has changed, either on disk or in list_.
    EXPECT_EQ(Snapshot(folder_), before);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(list_.GetSelectedIndex(), 1);
    EXPECT_EQ(list_.GetCurrentUUID(), "id1");

    // The folder is gone altogether.
    std::filesystem::rename(folder_, PathOf("away"));
    EXPECT_FALSE(op.run(list_));
    EXPECT_FALSE(list_.LastError().empty());
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"a", L"b"}));
    std::filesystem::rename(PathOf("away"), folder_);
  }
  // Without a folder there is no first profile either.
  std::filesystem::remove_all(folder_);
  // InitProfiles fails, leaving no names and selection -1.
  EXPECT_FALSE(list_.InitProfiles());
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(list_.GetSelectedIndex(), -1);
}

// Crash tests: a child process runs one operation and ends itself (as a
// crash or a kill would) at the n-th step of a file write or removal, for
// every n until the operation completes. After every ending the folder must
// be consistent, and the next write must remove the temporary file the child
// left.
int stepsLeft = 0;
// Counts stepsLeft down at each step of a file write or removal. _exit ends the child at once,
// without destructors or flushing, as a crash would, with status 0 so the parent can tell it from
// kCompleted.
void EndAtThisStep() {
  if (--stepsLeft == 0) ::_exit(0);
}
// Exit status of a child whose operation ran to its end.
constexpr int kCompleted = 42;

class CrashTest : public ProfileListTest {
 protected:
  // Returns the number of steps the operation took.
  int CrashAtEveryStep(const std::function<void()>& setUp, const std::function<void()>& op,
                       const std::function<void()>& check) {
    // Failures from earlier in the test must not stop this loop at once; only new ones do.
    const bool failedBefore = HasFailure();
    // Tries the ending at step 1, 2, ... in turn until the operation completes, up to step 199.
    for (int n = 1; n < 200; ++n) {
      SCOPED_TRACE("ended at step " + std::to_string(n));
      // Each round starts from the same folder state.
      setUp();
      const pid_t child = ::fork();
      if (child == 0) {
        stepsLeft = n;
        // The hook is set only in the child, after the fork, so the parent's writes are never
        // counted or ended.
        SetFileStepHook(&EndAtThisStep);
        op();
        ::_exit(kCompleted);
      }
      int status = 0;
      // Being killed by a signal, or fork or waitpid failing, is not an ending this test expects.
      if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        ADD_FAILURE() << "the child did not end normally";
        return n;
      }
      // The check sees the folder exactly as the child left it.
      check();
      // The child's pid is gone, so this write must remove any temporary file the child left;
      // afterwards no name in the folder contains tmp.
      EXPECT_EQ(WriteJson(folder_ + "probe.json", Json::Value(1)), 0);
      std::filesystem::remove(folder_ + "probe.json");
      for (const auto& e : std::filesystem::directory_iterator(folder_))
        EXPECT_EQ(e.path().filename().string().find("tmp"), std::string::npos) << e.path();
      // The child ran the whole operation without reaching step n, so every ending has been tried.
      if (WEXITSTATUS(status) == kCompleted) return n;
      // Stops at the first round that added a failure, so one broken step is not reported over and
      // over.
      if (!failedBefore && HasFailure()) return n;
    }
    // 200 means the operation never completed within the tried steps.
    return 200;
  }

  // Every entry names a complete profile file of its own identifier.
  void ExpectEveryEntryHasItsFile() const {
    const Json::Value list = ReadDoc("user/ProfileList.ini");
    ASSERT_GE(list["profilelist"].size(), 1u);
    for (const auto& e : list["profilelist"]) {
      const std::string uuid = e["profileUUID"].asString();
      const Json::Value file = ReadDoc("user/" + uuid + ".Json");
      // The file carries the same UUID as its entry and has a device object, so it is complete.
      EXPECT_EQ(file["profileUUID"].asString(), uuid);
      EXPECT_TRUE(file["Device"][0].isObject()) << uuid;
      // The sources carry Light 9; only a reset or a new profile has the
      // default's 4 (a copy never does).
      const std::string name = e["profilename"].asString();
      if (name != "reset" && name.rfind("profile", 0) != 0) {
        EXPECT_EQ(file["Device"][0]["LightInfo"]["Light"].asInt(), 9) << uuid;
      }
    }
  }
  void MakeMarkedList() {
    // Three profiles with b selected; every file gets Light 9 so that a copy can be told from the
    // default.
    MakeList({"a", "b", "reset"}, 1);
    for (int i = 0; i < 3; ++i) {
      Json::Value doc = ReadDoc("user/id" + std::to_string(i) + ".Json");
      doc["Device"][0]["LightInfo"]["Light"] = 9;
      WriteDoc("user/id" + std::to_string(i) + ".Json", doc.toStyledString());
    }
  }
};

TEST_F(CrashTest, ProfileOperationsLeaveAConsistentFolderAtEveryStep) {
  WriteDoc("in/Work.json", R"({"profilename": "w", "profileUUID": "w",
      "Device": [{"LightInfo": {"Light": 9}}]})");
  const std::string import = PathOf("in/Work.json");
  struct Op {
    const char* name;
    int select;
    std::function<void(CProfileList&)> run;
  };
  // reset runs with index 2 selected, the entry named reset, which may therefore hold the
  // default's Light 4.
  const Op ops[] = {
      {"copy", 1, [](CProfileList& l) { l.CopyProfile(); }},
      {"rename", 1, [](CProfileList& l) { l.RenameProfile(L"renamed"); }},
      {"reset", 2, [](CProfileList& l) { l.ResetProfile(); }},
      {"delete", 1, [](CProfileList& l) { l.DeleteProfile(); }},
      {"add", 1, [](CProfileList& l) { l.AddProfile(); }},
      {"import", 1, [&](CProfileList& l) { l.ImportProfile(import); }},
      {"select", 1, [](CProfileList& l) { l.SelectProfile(0); }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    const int steps = CrashAtEveryStep(
        [&] {
          MakeMarkedList();
          // The parent's list_ stores the selection that the operation should act on.
          list_.SelectProfile(op.select);
        },
        [&] {
          // The child builds a new list from the folder, as a fresh start would, so the result
          // depends only on the files.
          CProfileList list;
          list.SetFolders(folder_, PathOf("DefaultData/HD.Json"));
          list.InitProfiles();
          op.run(list);
        },
        [&] { ExpectEveryEntryHasItsFile(); });
    // More than one step means that ending the child at step 1 was reached, so at least one crash
    // point was actually tried.
    EXPECT_GT(steps, 1);
  }
  // A first start, from an empty folder.
  CrashAtEveryStep(
      [&] {
        // Each round starts with an empty user folder.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
      },
      [&] {
        CProfileList list;
        list.SetFolders(folder_, PathOf("DefaultData/HD.Json"));
        list.InitProfiles();
      },
      [&] {
        const Json::Value list = ReadDoc("user/ProfileList.ini");
        // Whatever entries the list holds, each has a profile file with a device object.
        for (const auto& e : list["profilelist"])
          EXPECT_TRUE(
              ReadDoc("user/" + e["profileUUID"].asString() + ".Json")["Device"][0].isObject());
      });
}

TEST_F(CrashTest, MacroImportAndDeleteLeaveAConsistentFolderAtEveryStep) {
  WriteDoc("in.mac", R"({"Events": [{"Type": 1, "Action": "down", "Button": 1, "Delay": "5"}]})");
  // Two macros with one event each; every index entry must keep an event file holding that one
  // event.
  auto setUp = [&] {
    std::filesystem::remove_all(folder_);
    WriteDoc("user/macro.config", R"({"MacroInfo": [{"MacroName": "macro_1", "Guid": "g0"},
        {"MacroName": "macro_2", "Guid": "g1"}]})");
    WriteDoc("user/g0.mac", R"({"Events": [{"Type": 1}]})");
    WriteDoc("user/g1.mac", R"({"Events": [{"Type": 1}]})");
  };
  auto check = [&] {
    const Json::Value index = ReadDoc("user/macro.config");
    ASSERT_TRUE(index["MacroInfo"].isArray());
    for (const auto& e : index["MacroInfo"])
      EXPECT_EQ(ReadDoc("user/" + e["Guid"].asString() + ".mac")["Events"].size(), 1u)
          << e["Guid"].asString();
  };
  // Both import and delete take more than one step.
  EXPECT_GT(CrashAtEveryStep(
                setUp, [&] { CMacroLibrary(folder_).ImportMacroFile(PathOf("in.mac")); }, check),
            1);
  EXPECT_GT(CrashAtEveryStep(
                setUp, [&] { CMacroLibrary(folder_).DeleteMacroEntry(0); }, check),
            1);
}

// Three macros g0, g1, g2 and three profiles whose keys run them: key 0
// macro 0, key 1 macro 1 (default 0x200004), key 2 on its Fn layer macro 2,
// key 3 no macro. Deleting macro 1 must leave every key naming the macro it
// named (by Guid) or, for macro 1 only, its default.
class MacroDeletionTest : public CrashTest {
 protected:
  // Builds three profiles with b selected, three macros g0 to g2 with empty event files, and the
  // keys described above in every profile.
  void MakeFolder() {
    std::filesystem::remove_all(folder_);
    MakeList({"a", "b", "c"}, 1);
    WriteDoc("user/macro.config", R"({"MacroInfo": [{"MacroName": "m0", "Guid": "g0"},
        {"MacroName": "m1", "Guid": "g1"}, {"MacroName": "m2", "Guid": "g2"}]})");
    for (const char* guid : {"g0", "g1", "g2"})
      WriteDoc(std::string("user/") + guid + ".mac", R"({"Events": []})");
    for (int i = 0; i < 3; ++i) {
      const std::string name = "user/id" + std::to_string(i) + ".Json";
      Json::Value doc = ReadDoc(name);
      Json::Value& keys = doc["Device"][0]["KeyList"];
      keys[0]["Assignment"] = 0x700000;
      // Key 1 runs macro 1 and falls back to 0x200004 when that macro is deleted.
      keys[1]["Assignment"] = 0x700100;
      keys[1]["DefaultAssignment"] = 0x200004;
      // Key 2's Fn layer names macro 2 as 0x710200; after the deletion it must read 0x710100.
      keys[2]["FnAssignment"] = 0x710200;
      keys[3]["Assignment"] = 0x200006;
      WriteDoc(name, doc.toStyledString());
    }
  }
  std::vector<std::string> ProfilePaths() {
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) paths.push_back(folder_ + "id" + std::to_string(i) + ".Json");
    return paths;
  }
  // The folder as the next start sees it, after InitProfiles.
  void ExpectEveryKeyNamesItsMacro() {
    CProfileList next;
    next.SetFolders(folder_, PathOf("DefaultData/HD.Json"));
    // InitProfiles on a new list sees whatever the interrupted deletion left, and it must still
    // succeed.
    ASSERT_TRUE(next.InitProfiles()) << next.LastError();
    std::vector<std::string> guids;
    const Json::Value index = ReadDoc("user/macro.config");
    for (const auto& e : index["MacroInfo"]) guids.push_back(e["Guid"].asString());
    // The index is either untouched or without g1, never anything in between.
    ASSERT_TRUE(guids == (std::vector<std::string>{"g0", "g1", "g2"}) ||
                guids == (std::vector<std::string>{"g0", "g2"}));
    const bool deleted = guids.size() == 2;
    EXPECT_EQ(Exists("user/g1.mac"), !deleted);
    // No marker of an unfinished removal remains after the next start.
    EXPECT_FALSE(Exists("user/macro.config.removal"));
    // Maps an assignment value to the Guid that p1 indexes in the current index, so a reference is
    // right when it names the same Guid before and after the shift.
    auto names = [&](int value) -> std::string {
      const AssignmentCode code = AssignmentCode::Unpack(value);
      if (!code.IsMacro()) return "none";
      return code.p1 < guids.size() ? guids[code.p1] : "beyond";
    };
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("profile " + std::to_string(i));
      EXPECT_FALSE(Exists("user/id" + std::to_string(i) + ".Json.macro-removal"));
      const Json::Value keys =
          ReadDoc("user/id" + std::to_string(i) + ".Json")["Device"][0]["KeyList"];
      EXPECT_EQ(names(keys[0]["Assignment"].asInt()), "g0");
      if (deleted) {
        EXPECT_EQ(keys[1]["Assignment"].asInt(), 0x200004);
      } else {
        EXPECT_EQ(names(keys[1]["Assignment"].asInt()), "g1");
      }
      EXPECT_EQ(names(keys[2]["FnAssignment"].asInt()), "g2");
      EXPECT_EQ(keys[3]["Assignment"].asInt(), 0x200006);
      EXPECT_EQ(keys[0]["FnAssignment"], Json::Value());  // untouched values stay absent
    }
  }
};

TEST_F(MacroDeletionTest, EveryReferenceNamesItsMacroOrNoneWhereverTheDeletionEnds) {
  const int steps = CrashAtEveryStep([&] { MakeFolder(); },
                                     [&] {
                                       CProfileList list;
                                       list.SetFolders(folder_, PathOf("DefaultData/HD.Json"));
                                       list.InitProfiles();
                                       CMacroLibrary(folder_).DeleteMacroEntry(1, ProfilePaths());
                                     },
                                     [&] { ExpectEveryKeyNamesItsMacro(); });
  // The deletion rewrites three profiles and the index, so it takes many steps.
  EXPECT_GT(steps, 10);
  // Completed: the macro is gone and the keys moved.
  const Json::Value keys = ReadDoc("user/id2.Json")["Device"][0]["KeyList"];
  EXPECT_EQ(keys[2]["FnAssignment"].asInt(), 0x710100);
}

TEST_F(MacroDeletionTest, ADeletionThatFailsBeforeItsCommitChangesNothing) {
  struct Case {
    const char* name;
    std::function<bool()> block;  // false: cannot be arranged here
  };
  // Held outside the lambda so that the read-only mode lasts through the deletion; it is reset
  // after each case.
  std::unique_ptr<ReadOnlyFolder> readOnly;
  const Case cases[] = {
      {"a repaired copy cannot be written",
       [&] {
         // A folder at the name of a repaired copy makes writing that copy fail.
         std::filesystem::create_directory(folder_ + "id2.Json.macro-removal");
         return true;
       }},
      {"the index cannot be written",
       [&] {
         // The index lives in a folder that refuses new files.
         std::filesystem::create_directory(folder_ + "sub");
         std::filesystem::rename(folder_ + "macro.config", folder_ + "sub/macro.config");
         // The link stays inside the folder, so writes go through it to sub/macro.config, and with
         // sub read-only those writes fail.
         std::filesystem::create_symlink("sub/macro.config", folder_ + "macro.config");
         readOnly = std::make_unique<ReadOnlyFolder>(folder_ + "sub");
         return readOnly->Effective();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFolder();
    if (!c.block()) {
      // Nothing could be arranged, so sub's mode is restored and the case is skipped.
      readOnly.reset();
      continue;
    }
    const std::map<std::string, std::string> before = Snapshot(folder_);
    CMacroLibrary library(folder_);
    // The deletion fails, names the folder in its error and leaves every file as it was.
    EXPECT_FALSE(library.DeleteMacroEntry(1, ProfilePaths()));
    EXPECT_NE(library.LastError().find(folder_), std::string::npos) << library.LastError();
    EXPECT_EQ(Snapshot(folder_), before);
    // Restores sub's mode before the next case or TearDown.
    readOnly.reset();
  }
}

TEST_F(ProfileListTest, LinkAndUnlinkChangeOnlyTheirEntrysTwoFields) {
  MakeList({"a", "b", "c"}, 2);
  // Members the program does not know stay as they are.
  Json::Value stored = List();
  stored["future"] = "kept";
  stored["profilelist"][1]["extra"] = 5;
  WriteDoc("user/ProfileList.ini", stored.toStyledString());
  list_.InitProfiles();

  // Linking sets exactly profileislink and profilelinkmame on entry 1, and everything else,
  // unknown members included, compares equal.
  ASSERT_TRUE(list_.LinkProfile(1, "org.example.Game"));
  Json::Value expected = stored;
  expected["profilelist"][1]["profileislink"] = 1;
  expected["profilelist"][1]["profilelinkmame"] = "org.example.Game";
  EXPECT_EQ(List(), expected);
  EXPECT_EQ(list_.Links(), (std::vector<ProfileLink>{{}, {true, "org.example.Game"}, {}}));

  // Unlinking sets the two fields to 0 and "" and leaves the rest alone.
  ASSERT_TRUE(list_.UnlinkProfile(1));
  expected["profilelist"][1]["profileislink"] = 0;
  expected["profilelist"][1]["profilelinkmame"] = "";
  EXPECT_EQ(List(), expected);
  EXPECT_EQ(list_.Links(), std::vector<ProfileLink>(3));

  const std::string before = ReadText("user/ProfileList.ini");
  struct Refused {
    int index;
    std::string app;
  };
  // Out-of-range indexes, an empty or blank name, or a name with a line feed or DEL are refused;
  // LastError stays empty and the file unchanged.
  for (const Refused& r : {Refused{-1, "game"}, Refused{3, "game"}, Refused{0, ""},
                           Refused{0, " \t"}, Refused{0, "ga\nme"}, Refused{0, "a\x7f"}}) {
    SCOPED_TRACE(r.app);
    EXPECT_FALSE(list_.LinkProfile(r.index, r.app));
    EXPECT_TRUE(list_.LastError().empty());
  }
  EXPECT_FALSE(list_.UnlinkProfile(3));
  EXPECT_EQ(ReadText("user/ProfileList.ini"), before);
}

TEST_F(ProfileListTest, LinksAreReadOnlyWhenBothFieldsSayLinked) {
  WriteDoc("user/ProfileList.ini", R"({"profileselect": 0, "profilelist": [
      {"profilename": "a", "profileUUID": "a", "profileislink": 1, "profilelinkmame": "game"},
      {"profilename": "b", "profileUUID": "b", "profileislink": 1, "profilelinkmame": ""},
      {"profilename": "c", "profileUUID": "c", "profileislink": 0, "profilelinkmame": "game"},
      {"profilename": "d", "profileUUID": "d", "profileislink": "1", "profilelinkmame": "x"},
      {"profilename": "e", "profileUUID": "e", "profileislink": 1, "profilelinkmame": 7},
      {"profilename": "f", "profileUUID": "f", "profileislink": 2, "profilelinkmame": "x"},
      {"profilename": "g", "profileUUID": "g"}]})");
  for (const char* id : {"a", "b", "c", "d", "e", "f", "g"})
    WriteDoc(std::string("user/") + id + ".Json", R"({"profilename": "x", "Device": [{}]})");
  ASSERT_TRUE(list_.InitProfiles());
  // Only entry a has profileislink equal to the number 1 together with a non-empty string name, so
  // every other combination reads as unlinked.
  std::vector<ProfileLink> expected(7);
  expected[0] = {true, "game"};
  EXPECT_EQ(list_.Links(), expected);
}

TEST_F(ProfileListTest, EveryOperationKeepsTheOtherEntriesLinks) {
  WriteDoc("in/Work.json", R"({"profilename": "w", "profileUUID": "w", "Device": [{}]})");
  const std::string import = PathOf("in/Work.json");
  struct Op {
    const char* name;
    std::function<bool(CProfileList&)> run;
    // The links after the operation, in list order ("" unlinked).
    std::vector<std::string> links;
  };
  // After add, copy or import, the new last entry is unlinked; deleting the selected entry 0 drops
  // its link ga.
  const Op ops[] = {
      {"add", [](CProfileList& l) { return l.AddProfile(); }, {"ga", "", "gc", ""}},
      {"copy of a linked one",
       [](CProfileList& l) { return l.CopyProfile(); },
       {"ga", "", "gc", ""}},
      {"import", [&](CProfileList& l) { return l.ImportProfile(import); }, {"ga", "", "gc", ""}},
      {"delete", [](CProfileList& l) { return l.DeleteProfile(); }, {"", "gc"}},
      {"rename",
       [](CProfileList& l) { return l.RenameProfile(L"new") == RenameResult::kDone; },
       {"ga", "", "gc"}},
      {"select", [](CProfileList& l) { return l.SelectProfile(1); }, {"ga", "", "gc"}},
      {"show", [](CProfileList& l) { return l.ShowProfile(2); }, {"ga", "", "gc"}},
      {"reset", [](CProfileList& l) { return l.ResetProfile(); }, {"ga", "", "gc"}},
      {"init", [](CProfileList& l) { return l.InitProfiles(); }, {"ga", "", "gc"}},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    MakeList({"a", "b", "c"});
    // Entries 0 and 2 are linked before each operation runs.
    ASSERT_TRUE(list_.LinkProfile(0, "ga"));
    ASSERT_TRUE(list_.LinkProfile(2, "gc"));
    ASSERT_TRUE(op.run(list_));
    const Json::Value entries = List()["profilelist"];
    ASSERT_EQ(entries.size(), op.links.size());
    for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
      const bool linked = !op.links[i].empty();
      EXPECT_EQ(entries[i]["profileislink"].asInt(), linked ? 1 : 0) << i;
      EXPECT_EQ(entries[i]["profilelinkmame"].asString(), op.links[i]) << i;
      EXPECT_EQ(list_.Links()[i], (ProfileLink{linked, op.links[i]})) << i;
    }
  }
}

TEST_F(ProfileListTest, ShowingAProfileLeavesTheHandChoiceStored) {
  MakeList({"a", "b", "c"}, 1);
  // The hand choice is the stored profileselect, while ShowProfile changes only the selection in
  // memory.
  EXPECT_EQ(list_.HandIndex(), 1);
  const std::string before = ReadText("user/ProfileList.ini");
  ASSERT_TRUE(list_.ShowProfile(2));
  EXPECT_EQ(list_.GetSelectedIndex(), 2);
  EXPECT_EQ(list_.GetCurrentUUID(), "id2");
  EXPECT_EQ(list_.HandIndex(), 1);
  // Showing a profile leaves the list file untouched.
  EXPECT_EQ(ReadText("user/ProfileList.ini"), before);
  // Out-of-range indexes are refused, and the shown profile stays 2.
  EXPECT_FALSE(list_.ShowProfile(3));
  EXPECT_FALSE(list_.ShowProfile(-1));
  EXPECT_EQ(list_.GetSelectedIndex(), 2);

  // The hand choice survives a restart of the program.
  CProfileList again;
  again.SetFolders(folder_, PathOf("DefaultData/HD.Json"));
  ASSERT_TRUE(again.InitProfiles());
  // A restart selects the stored hand choice 1, not the shown 2.
  EXPECT_EQ(again.GetSelectedIndex(), 1);

  // A selection by hand makes the new hand choice.
  ASSERT_TRUE(list_.SelectProfile(0));
  // SelectProfile sets both the hand choice and the stored selection.
  EXPECT_EQ(list_.HandIndex(), 0);
  EXPECT_EQ(List()["profileselect"].asInt(), 0);
}

TEST_F(ProfileListTest, DeletingAShownProfileKeepsTheHandChoiceOnItsProfile) {
  struct Case {
    int hand;
    int shown;
    int handAfter;  // index after the deletion
  };
  // With hand 0, deleting the shown c keeps 0. With hand 2, deleting the shown b moves c to index
  // 1. With hand and shown both b, b is deleted and the choice falls to 0.
  for (const Case& c : {Case{0, 2, 0}, Case{2, 1, 1}, Case{1, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.hand << " " << c.shown);
    MakeList({"a", "b", "c"}, c.hand);
    ASSERT_TRUE(list_.ShowProfile(c.shown));
    ASSERT_TRUE(list_.DeleteProfile());
    EXPECT_EQ(List()["profileselect"].asInt(), c.handAfter);
    EXPECT_EQ(list_.HandIndex(), c.handAfter);
    EXPECT_EQ(list_.GetSelectedIndex(), c.handAfter);
    EXPECT_FALSE(Exists("user/id" + std::to_string(c.shown) + ".Json"));
  }
}

TEST(ProfileToShowTest, FirstLinkedEntryInFrontElseTheHandChoice) {
  const std::vector<ProfileLink> links = {
      {}, {true, "game"}, {false, ""}, {true, "editor"}, {true, "game"}};
  struct Case {
    std::vector<std::string> front;
    int hand;
    int expected;
  };
  const Case cases[] = {
      {{}, 2, 2},                  // nothing linked in front
      {{"game"}, 0, 1},            // the first of two links to one application
      {{"editor"}, 0, 3},          //
      {{"editor", "game"}, 3, 1},  // several in front: list order decides
      {{"browser"}, 4, 4},         // an application no link names
      {{"game"}, -1, 1},           // no hand choice yet
  };
  for (const Case& c : cases) {
    auto inFront = [&](const std::string& app) {
      return std::find(c.front.begin(), c.front.end(), app) != c.front.end();
    };
    EXPECT_EQ(ProfileToShow(links, c.hand, inFront), c.expected) << c.hand;
  }
  // With no links the hand choice is returned, and a null inFront callback also gives the hand
  // choice.
  EXPECT_EQ(ProfileToShow({}, 0, [](const std::string&) { return true; }), 0);
  EXPECT_EQ(ProfileToShow(links, 0, nullptr), 0);
}

TEST_F(ProfileListTest, CountAndPathsFollowTheFile) {
  MakeList({"a", "b"});
  EXPECT_EQ(list_.GetProfileCount(), 2);
  // Each path is folder_ + UUID + ".Json".
  EXPECT_EQ(list_.GetProfilePathAt(1), folder_ + "id1.Json");
  // Indexes outside the list give an empty path.
  EXPECT_EQ(list_.GetProfilePathAt(2), "");
  EXPECT_EQ(list_.GetProfilePathAt(-1), "");
}

}  // namespace
