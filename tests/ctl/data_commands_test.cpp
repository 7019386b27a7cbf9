// ruvemoctl profile and macro commands on a temporary user data folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string SourceDir() { return RUVEMO_SOURCE_DIR; }

std::string BinaryDir() { return RUVEMO_BINARY_DIR; }

// Holds the exit status of one tool run, or -1 when the run did not exit normally, plus its
// standard output and standard error.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Each test gets a fresh folder from `mkdtemp`; the user data goes inside it and the shipped
// defaults come from the source tree.
class DataCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ruvemo-ctl-XXXXXX";
    // An assertion failure in `SetUp` ends the test before its body runs.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", SourceDir().c_str(), 1);
    // A session bus address of the test's own with nothing there: the tool
    // finds no running program, whatever other tests run meanwhile.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_ + "/no-session-bus").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Removes the test's folder and everything the tool wrote there.
    fs::remove_all(dir_);
  }

  // withoutOverride: the tool runs without the capability that lets root
  // write into read-only folders (when the tests run as root).
  Outcome Run(const std::vector<std::string>& args, bool withoutOverride = false) const {
    const std::string tool = BinaryDir() + "/bin/ruvemoctl";
    const std::string outPath = dir_ + "/out", errPath = dir_ + "/err";
    // The child sends standard output and standard error to files in the test folder, truncated on
    // each run, and the parent reads them once the child has been reaped.
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Dropping `CAP_DAC_OVERRIDE` from the bounding set before `execv` means a root tool cannot
      // regain it after exec; exit 126 marks a failed drop.
      if (withoutOverride && ::geteuid() == 0 &&
          ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0)
        ::_exit(126);
      const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(err, 2);
      // argv[0] is the tool's own path, followed by the arguments and the null that `execv` needs.
      std::vector<char*> argv{const_cast<char*>(tool.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(tool.c_str(), argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A tool killed by a signal shows up as status -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(outPath), Slurp(errPath)};
  }
  // Expects exit 0 and shows standard error if not.
  Outcome Ok(const std::vector<std::string>& args) const {
    Outcome o = Run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    return o;
  }
  // Refusals must exit 2 and explain themselves on standard error.
  void Refused(const std::vector<std::string>& args) const {
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, 2) << o.out;
    EXPECT_FALSE(o.err.empty());
  }
  // Each device's data lives in its own folder under data/Brivo75, and the path ends in a slash so
  // file names can be appended.
  std::string Folder(const std::string& device) const {
    return dir_ + "/data/Brivo75/" + device + "/";
  }
  // A file that is missing or not JSON gives a null value.
  Json::Value Read(const std::string& path) const {
    Json::Value v;
    Json::Reader().parse(Slurp(path), v);
    return v;
  }
  void Write(const std::string& path, const std::string& text) const {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // ProfileList.ini holds JSON despite its extension.
  Json::Value List(const std::string& device) const {
    return Read(Folder(device) + "ProfileList.ini");
  }
  // A list with these names; profile files come from the default on first load.
  void MakeList(const std::string& device, const std::vector<std::string>& names, int select = 0) {
    Json::Value list;
    for (size_t i = 0; i < names.size(); ++i) {
      list["profilelist"][static_cast<int>(i)]["profilename"] = names[i];
      list["profilelist"][static_cast<int>(i)]["profileUUID"] = "p" + std::to_string(i);
      Json::Value doc;
      doc["profilename"] = names[i];
      doc["profileUUID"] = "p" + std::to_string(i);
      Write(Folder(device) + "p" + std::to_string(i) + ".Json", doc.toStyledString());
    }
    list["profileselect"] = select;
    Write(Folder(device) + "ProfileList.ini", list.toStyledString());
  }
  std::vector<std::string> Names(const std::string& device) const {
    std::vector<std::string> names;
    const Json::Value entries = List(device)["profilelist"];
    for (const auto& e : entries) names.push_back(e["profilename"].asString());
    return names;
  }

  std::string dir_;
};

// With no data yet, listing creates profile1 with the 170 keys of the default keyboard data.
TEST_F(DataCommandsTest, FirstStartCreatesProfileOne) {
  const Outcome o = Ok({"profile", "keyboard", "list"});
  EXPECT_NE(o.out.find("profile1"), std::string::npos);
  const Json::Value list = List("keyboard");
  ASSERT_EQ(list["profilelist"].size(), 1u);
  const Json::Value profile =
      Read(Folder("keyboard") + list["profilelist"][0]["profileUUID"].asString() + ".Json");
  EXPECT_EQ(profile["profilename"].asString(), "profile1");
  EXPECT_EQ(profile["Device"][0]["KeyList"].size(), 170u);
}

TEST_F(DataCommandsTest, ProfileNameRulesAndLimits) {
  MakeList("mouse", {"profile1", "profile2", "PROFILE3"});
  Ok({"profile", "mouse", "add"});
  // After three entries the added profile is expected to be named profile4.
  EXPECT_EQ(Names("mouse").back(), "profile4");

  MakeList("mouse", {"Game"});
  Ok({"profile", "mouse", "copy", "0"});
  Ok({"profile", "mouse", "copy", "0"});
  // The second copy of "Game" would be "Game copy", which is taken, so it becomes "Game copy
  // copy".
  EXPECT_EQ(Names("mouse"), (std::vector<std::string>{"Game", "Game copy", "Game copy copy"}));
  Refused({"profile", "mouse", "rename", "1", "  "});
  // "GAME" is refused because it clashes with "Game" ignoring case.
  Refused({"profile", "mouse", "rename", "1", "GAME"});
  Ok({"profile", "mouse", "rename", "1", "Work"});
  Write(dir_ + "/in/Work.json", R"({"profilename": "x", "profileUUID": "y", "Device": [{}]})");
  // The imported name comes from the file name; "Work" is taken by the renamed entry, so the first
  // import is "Work(1)" and the second "Work(1)(2)", at indices 3 and 4.
  Ok({"profile", "mouse", "import", dir_ + "/in/Work.json"});
  Ok({"profile", "mouse", "import", dir_ + "/in/Work.json"});
  EXPECT_EQ(Names("mouse")[3], "Work(1)");
  EXPECT_EQ(Names("mouse")[4], "Work(1)(2)");
  // A profile with no UUID and no Device is refused on import.
  Write(dir_ + "/in/Bad.json", R"({"profilename": "x"})");
  Refused({"profile", "mouse", "import", dir_ + "/in/Bad.json"});

  std::vector<std::string> fifty;
  for (int i = 0; i < 50; ++i) fifty.push_back("n" + std::to_string(i));
  MakeList("mouse", fifty);
  // At 50 profiles add is refused, yet copy still goes through, giving 51.
  Refused({"profile", "mouse", "add"});
  Ok({"profile", "mouse", "copy", "3"});
  EXPECT_EQ(List("mouse")["profilelist"].size(), 51u);
  Refused({"profile", "mouse", "delete", "99"});
  Refused({"profile", "nowhere", "list"});
  // An unknown device name and a path-like one are both refused.
  Refused({"profile", "../x", "list"});
}

TEST_F(DataCommandsTest, DeleteKeepsTheSelectionRight) {
  MakeList("keyboard", {"a", "b", "c"}, 0);
  // Deleting the selected first entry keeps the selection at 0 and removes its file.
  Ok({"profile", "keyboard", "delete", "0"});
  EXPECT_EQ(List("keyboard")["profileselect"].asInt(), 0);
  EXPECT_FALSE(fs::exists(Folder("keyboard") + "p0.Json"));
  MakeList("keyboard", {"a", "b", "c"}, 2);
  Ok({"profile", "keyboard", "delete", "2"});
  // Deleting the selected last entry moves the selection to the new last index.
  EXPECT_EQ(List("keyboard")["profileselect"].asInt(), 1);
  Ok({"profile", "keyboard", "delete", "0"});
  // With "b" the only profile left, deleting it is refused.
  Refused({"profile", "keyboard", "delete", "0"});
  EXPECT_EQ(Names("keyboard"), std::vector<std::string>{"b"});
}

TEST_F(DataCommandsTest, LinkAndUnlinkChangeTheLinkFieldsAndListShowsThem) {
  MakeList("keyboard", {"a", "b"}, 1);
  Ok({"profile", "keyboard", "link", "0", "org.example.Game"});
  // The words "keyboard profile" in this order are accepted as well.
  Ok({"keyboard", "profile", "link", "1", "supertux2"});
  Json::Value entries = List("keyboard")["profilelist"];
  EXPECT_EQ(entries[0]["profileislink"].asInt(), 1);
  EXPECT_EQ(entries[0]["profilelinkmame"].asString(), "org.example.Game");
  EXPECT_EQ(entries[1]["profilelinkmame"].asString(), "supertux2");
  // Linking leaves the selection where it was.
  EXPECT_EQ(List("keyboard")["profileselect"].asInt(), 1);

  const Outcome text = Ok({"profile", "keyboard", "list"});
  EXPECT_NE(text.out.find("  0\ta\tp0.Json\tlinked to org.example.Game\n"), std::string::npos)
      << text.out;
  Ok({"profile", "keyboard", "unlink", "1"});
  // `--json` goes before the command and gives the listing as JSON.
  const Outcome listed = Ok({"--json", "profile", "keyboard", "list"});
  Json::Value rows;
  ASSERT_TRUE(Json::Reader().parse(listed.out, rows)) << listed.out;
  EXPECT_TRUE(rows["profiles"][0]["linked"].asBool());
  EXPECT_EQ(rows["profiles"][0]["application"].asString(), "org.example.Game");
  EXPECT_FALSE(rows["profiles"][1]["linked"].asBool());
  EXPECT_EQ(List("keyboard")["profilelist"][1]["profileislink"].asInt(), 0);
  EXPECT_EQ(List("keyboard")["profilelist"][1]["profilelinkmame"].asString(), "");

  const std::string before = Slurp(Folder("keyboard") + "ProfileList.ini");
  // Each of these is refused: index out of range, a blank application, a tab in it, a missing
  // application and a non-numeric index.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"profile", "keyboard", "link", "2", "game"},
        {"profile", "keyboard", "link", "0", " "},
        {"profile", "keyboard", "link", "0", "a\tb"},
        {"profile", "keyboard", "link", "0"},
        {"profile", "keyboard", "unlink", "x"}})
    Refused(args);
  // After the refusals the list file is byte for byte what it was.
  EXPECT_EQ(Slurp(Folder("keyboard") + "ProfileList.ini"), before);
}

TEST_F(DataCommandsTest, HeadsetResetKeepsCustomEqualisersAndExportWritesTheFile) {
  MakeList("HD", {"a"});
  Write(Folder("HD") + "p0.Json", R"({"profilename": "a", "profileUUID": "p0", "Device": [{
      "CustomEQNameInfo": [{"Name": "Mine"}], "CustomEQHzValueInfo": [[{"value": 3}]],
      "SystemSetStages": {"EqType": 13}}]})");
  // Reset restores the defaults (EqType 13 becomes 5, and entry 12 of EQHzValueInfo gets 10
  // values) but keeps the custom equaliser entries.
  Ok({"profile", "HD", "reset", "0"});
  const Json::Value reset = Read(Folder("HD") + "p0.Json");
  EXPECT_EQ(reset["Device"][0]["CustomEQNameInfo"][0]["Name"].asString(), "Mine");
  EXPECT_EQ(reset["Device"][0]["SystemSetStages"]["EqType"].asInt(), 5);
  EXPECT_EQ(reset["Device"][0]["EQHzValueInfo"][12].size(), 10u);
  // "headset" reaches the same data as the HD folder, since the export must equal the reset file.
  Ok({"profile", "headset", "export", "0", dir_ + "/out.json"});
  EXPECT_EQ(Read(dir_ + "/out.json"), reset);
}

TEST_F(DataCommandsTest, MacroNamesLimitsRepairAndBlock) {
  const std::string folder = Folder("keyboard");
  Write(folder + "macro.config", R"({"MacroInfo": [{"MacroName": "macro_1", "Guid": "g0"},
      {"MacroName": "MACRO_2", "Guid": "g1"}]})");
  // The added macro is expected to be named macro_3 after the two existing ones.
  Ok({"macro", "keyboard", "add"});
  const Json::Value index = Read(folder + "macro.config");
  EXPECT_EQ(index["MacroInfo"][2]["MacroName"].asString(), "macro_3");

  Write(folder + "g0.mac", R"({"Events": [
      {"Type": 10, "Action": "down", "Button": 4, "Delay": "300"},
      {"Type": 10, "Action": "up", "Button": 4, "Delay": "70000"},
      {"Type": 1, "Action": "down", "Button": 1, "Delay": "0"}]})");
  // Prints the hex bytes of the block for macro 0, checked against a fixed expected output.
  const Outcome block = Ok({"macro", "keyboard", "block", "0", "1"});
  EXPECT_EQ(block.out,
            "AA 55 28 00 02 00 00 00 00 00 00 00 00 00 00 00\n"
            "14 00 24 00 03 00 00 00 2C 01 8A 04 70 11 0A 04\n"
            "00 00 81 01 00 00 00 00\n");
  const Outcome small = Run({"macro", "keyboard", "block", "0", "--units=0"});
  EXPECT_EQ(small.status, 2);
  // 16 + 2 + 4 + 12 = 34 bytes against none: 34 / 4 + 1.
  EXPECT_NE(small.err.find(": 9"), std::string::npos) << small.err;

  // Keys running macro 1 fall back to their default; macro 2 becomes 1.
  MakeList("keyboard", {"a", "b"});
  Ok({"profile", "keyboard", "list"});
  for (const char* name : {"p0.Json", "p1.Json"}) {
    Json::Value doc = Read(SourceDir() + "/DefaultData/keyboard.Json");
    doc["Device"][0]["KeyList"][0]["Assignment"] = 0x700100;
    doc["Device"][0]["KeyList"][1]["FnAssignment"] = 0x700200;
    Write(folder + name, doc.toStyledString());
  }
  Write(folder + "g1.mac", "{}");
  // Deletes index 1, the macro stored as g1.mac; its file goes and g0.mac stays.
  Ok({"macro", "keyboard", "delete", "1"});
  EXPECT_FALSE(fs::exists(folder + "g1.mac"));
  EXPECT_TRUE(fs::exists(folder + "g0.mac"));
  // The key rewrite must have happened in each profile file, not only the selected one.
  for (const char* name : {"p0.Json", "p1.Json"}) {
    const Json::Value keys = Read(folder + name)["Device"][0]["KeyList"];
    EXPECT_EQ(keys[0]["Assignment"].asInt(), 0x200029) << name;
    EXPECT_EQ(keys[1]["FnAssignment"].asInt(), 0x700100) << name;
  }

  Json::Value full = Read(folder + "macro.config");
  // Pads the index to 50 entries with only a Guid, so add and import hit the limit.
  for (int i = full["MacroInfo"].size(); i < 50; ++i)
    full["MacroInfo"][i]["Guid"] = "f" + std::to_string(i);
  Write(folder + "macro.config", full.toStyledString());
  Refused({"macro", "keyboard", "add"});
  Write(dir_ + "/in.mac", R"({"Events": []})");
  Refused({"macro", "keyboard", "import", dir_ + "/in.mac"});
  Refused({"macro", "keyboard", "rename", "60", "x"});
  // Renaming still works at the limit; index 60 was refused because it is out of range.
  Ok({"macro", "keyboard", "rename", "0", "Jump"});
  Ok({"macro", "keyboard", "export", "0", dir_ + "/jump.mac"});
  EXPECT_EQ(Read(dir_ + "/jump.mac")["Events"].size(), 3u);
}

// rename follows the editor's rules: a blank name, or the name of any macro
// of the library in any letter case (the renamed one's own included), is
// refused with exit 2 and the library stays as it was.
TEST_F(DataCommandsTest, MacroRenameFollowsTheEditorsNameRules) {
  const std::string folder = Folder("keyboard");
  const std::string index = R"({"MacroInfo": [{"MacroName": "Jump", "Guid": "g0"},
      {"MacroName": "Reload", "Guid": "g1"}]})";
  Write(folder + "macro.config", index);
  const Json::Value before = Read(folder + "macro.config");
  struct Case {
    const char* name;
    const char* why;  // part of the message on standard error
  };
  const Case refused[] = {
      {"", "blank"},          {" \t ", "blank"},  {"jump", "'Jump'"},
      {"RELOAD", "'Reload'"}, {"Jump", "'Jump'"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const Outcome o = Run({"macro", "keyboard", "rename", "0", c.name});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(c.why), std::string::npos) << o.err;
    // After each refusal the index must be exactly as before.
    EXPECT_EQ(Read(folder + "macro.config"), before);
  }
  // A name that only contains an existing one is accepted.
  Ok({"macro", "keyboard", "rename", "0", "Jump twice"});
  EXPECT_EQ(Read(folder + "macro.config")["MacroInfo"][0]["MacroName"].asString(), "Jump twice");
}

TEST_F(DataCommandsTest, FoldersAndOtherNonFilesAreRefusedAsImports) {
  Ok({"profile", "keyboard", "list"});
  for (const char* kind : {"profile", "macro"}) {
    SCOPED_TRACE(kind);
    // Importing a folder must fail with an error that names the path.
    const Outcome o = Run({kind, "keyboard", "import", "/tmp"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("/tmp"), std::string::npos) << o.err;
  }
  // Nothing was added: the list still holds only the profile1 from the first listing.
  EXPECT_EQ(Names("keyboard"), std::vector<std::string>{"profile1"});
}

// Maps each entry of the folder, not its subfolders, to its contents.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename()] = Slurp(e.path());
  return files;
}

TEST_F(DataCommandsTest, WritesIntoAReadOnlyFolderFailWithTheReason) {
  MakeList("keyboard", {"a", "b"}, 0);
  Ok({"profile", "keyboard", "list"});  // profile files filled from the default
  Ok({"macro", "keyboard", "add"});
  Write(dir_ + "/in/Work.json", R"({"profilename": "x", "profileUUID": "y", "Device": [{}]})");
  Write(dir_ + "/in.mac", R"({"Events": []})");
  const std::string folder = Folder("keyboard");
  const auto before = Snapshot(folder);
  ::chmod(folder.c_str(), 0555);
  // Root writes anyway unless it can give up the capability to.
  const pid_t probe = ::fork();
  // The probe drops the same capability as `Run` and tries a mkdir; exit 0 means the folder is
  // still writable, and an exec failure counts the same way, so the test is skipped.
  if (probe == 0) {
    if (::geteuid() == 0) ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    const std::string path = folder + "probe";
    ::execl("/bin/mkdir", "mkdir", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(0);  // no probe: take the folder as writable
  }
  int probeStatus = 0;
  ::waitpid(probe, &probeStatus, 0);
  if (!WIFEXITED(probeStatus) || WEXITSTATUS(probeStatus) == 0) {
    ::chmod(folder.c_str(), 0700);
    fs::remove(folder + "probe");
    GTEST_SKIP() << "cannot make a folder read-only here";
  }
  const std::vector<std::vector<std::string>> commands = {
      {"profile", "keyboard", "add"},
      {"profile", "keyboard", "delete", "0"},
      {"profile", "keyboard", "delete", "1"},
      {"profile", "keyboard", "copy", "0"},
      {"profile", "keyboard", "rename", "0", "New"},
      {"profile", "keyboard", "select", "1"},
      {"profile", "keyboard", "reset", "0"},
      {"profile", "keyboard", "import", dir_ + "/in/Work.json"},
      {"macro", "keyboard", "add"},
      {"macro", "keyboard", "rename", "0", "m"},
      {"macro", "keyboard", "delete", "0"},
      {"macro", "keyboard", "import", dir_ + "/in.mac"},
  };
  for (const auto& command : commands) {
    // The trace reads like "add profile".
    SCOPED_TRACE(command[2] + " " + command[0]);
    const Outcome o = Run(command, true);
    EXPECT_EQ(o.status, 2) << o.out;
    // Each failing write must name the folder in its error.
    EXPECT_NE(o.err.find(folder), std::string::npos) << o.err;
  }
  // Reading still works, and nothing changed.
  const Outcome list = Run({"profile", "keyboard", "list"}, true);
  EXPECT_EQ(list.status, 0) << list.err;
  ::chmod(folder.c_str(), 0700);
  // The mode is restored first, so `TearDown` can clean up even if this check fails.
  EXPECT_EQ(Snapshot(folder), before);
}

TEST_F(DataCommandsTest, CraftedFilesStayInsideTheFolder) {
  const std::string folder = Folder("MousePad");
  Write(dir_ + "/data/Brivo75/victim.Json", R"({"keep": 1})");
  Write(dir_ + "/data/Brivo75/victim.mac", R"({"keep": 1})");
  // "../victim" as a UUID or Guid points one level up at the victim files; the non-string name,
  // UUID and selection must be dealt with without a crash.
  Write(folder + "ProfileList.ini", R"({"profileselect": "x", "profilelist": [
      {"profilename": "a", "profileUUID": "../victim"}, {"profilename": 5, "profileUUID": [1]}]})");
  Write(folder + "macro.config", R"({"MacroInfo": [{"MacroName": "m", "Guid": "../victim"}]})");
  Ok({"profile", "MousePad", "list"});
  Ok({"profile", "MousePad", "delete", "0"});
  Ok({"profile", "MousePad", "reset", "0"});
  Ok({"macro", "MousePad", "delete", "0"});
  // Both victim files one level up must survive listing, delete, reset and macro delete.
  EXPECT_EQ(Read(dir_ + "/data/Brivo75/victim.Json")["keep"].asInt(), 1);
  EXPECT_EQ(Read(dir_ + "/data/Brivo75/victim.mac")["keep"].asInt(), 1);
  // Apart from device folders, only the victim files may be in Brivo75, so no file landed beside
  // them.
  for (const auto& e : fs::directory_iterator(dir_ + "/data/Brivo75"))
    EXPECT_TRUE(e.is_directory() || e.path().filename().string().rfind("victim", 0) == 0)
        << e.path();
}

}  // namespace
