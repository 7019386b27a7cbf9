// Data folders and the small configuration files.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "profiles/small_config.h"
#include "tests/profiles/temp_folder.h"

namespace {

// Adds no members of its own; every test builds its paths inside the folder that TempFolderTest
// provides.
class SmallConfigTest : public TempFolderTest {};

// The three variables point the user data, the shipped data and the update folder at subfolders of
// the test folder, so every path below is known in advance.
TEST_F(SmallConfigTest, FoldersAreMadeOnFirstUseAndNamesStayInside) {
  ::setenv("XDG_DATA_HOME", PathOf("data").c_str(), 1);
  ::setenv("RUVEMO_DATA_DIR", PathOf("share").c_str(), 1);
  ::setenv("TMPDIR", PathOf("tmp").c_str(), 1);
  // Asking for the folder also makes it, as the next line checks: with XDG_DATA_HOME at
  // <test>/data the answer is <test>/data/Brivo75/, with a trailing slash.
  EXPECT_EQ(AppDataFolder(), PathOf("data/Brivo75/"));
  EXPECT_TRUE(std::filesystem::is_directory(PathOf("data/Brivo75")));
  EXPECT_EQ(UserDeviceFolder("keyboard"), PathOf("data/Brivo75/keyboard/"));
  EXPECT_TRUE(std::filesystem::is_directory(PathOf("data/Brivo75/keyboard")));
  // The update folder follows TMPDIR, not the data home.
  EXPECT_EQ(UpdateFolder(), PathOf("tmp/UpdateData/"));
  EXPECT_TRUE(std::filesystem::is_directory(PathOf("tmp/UpdateData")));
  // The shipped folders are only computed, never checked on disk: nothing here writes under share.
  EXPECT_EQ(DefaultDataFolder(), PathOf("share/DefaultData/"));
  // The profile name gains the suffix ".Json" with a capital J, so "HD" gives
  // share/DefaultData/HD.Json.
  EXPECT_EQ(DefaultProfilePath("HD"), PathOf("share/DefaultData/HD.Json"));
  // Each refused name is empty, a dot entry or holds either kind of separator, and both calls
  // answer such a name with an empty string rather than a path.
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(UserDeviceFolder(bad), "");
    EXPECT_EQ(DefaultProfilePath(bad), "");
  }
  // "../x" taken from data/Brivo75/ would land on data/x, so its absence shows the refused name
  // made no folder.
  EXPECT_FALSE(std::filesystem::exists(PathOf("data/x")));
  // The user's data is the user's alone: folders made for it are 0700.
  for (const char* made : {"data", "data/Brivo75", "data/Brivo75/keyboard", "tmp/UpdateData"}) {
    SCOPED_TRACE(made);
    struct stat st {};
    // ASSERT stops this case before st is read if stat failed.
    ASSERT_EQ(::stat(PathOf(made).c_str(), &st), 0);
    // Masking with 0777 keeps the permission bits and drops the file-type bits that st_mode also
    // holds.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  ::unsetenv("TMPDIR");
}

TEST_F(SmallConfigTest, LightingNamesReplaceOnlyWhatTheFilesHold) {
  // The table index passed below picks the second inner list of DefaultLightName. The visible
  // value 1 reads as true, while the value "8" is a string and reads as 0, not 8.
  WriteDoc("default_light.json", R"({"DefaultLightName": [[{"LightName": "m0", "visible": true,
      "value": 0}], [{"LightName": "k0", "visible": false, "value": 7},
      {"LightName": "k1", "visible": 1, "value": "8"}]],
      "AreaLightName": [null, [{"LightName": "Logo"}]]})");
  // LightInfo has only index 0, so with index 1 the custom effect names are left as they are.
  WriteDoc("tomel_light.config", R"({"LightInfo": [[{"LightName": "mine", "Guid": "g"}]]})");
  WriteDoc("macro.config", R"({"MacroInfo": [{"MacroName": "Jump", "Guid": "g"}]})");
  LightingNames names;
  names.modeNames = {L"old"};
  names.customEffectNames = {L"keep"};
  // Index 1 and false (not the headset or pad), so macro names come from macro.config.
  RefreshLightingNames(dir_, dir_, 1, false, names);
  EXPECT_EQ(names.macroNames, std::vector<std::wstring>{L"Jump"});
  // "old" is replaced, not extended: the mode lists take exactly what DefaultLightName[1] holds.
  EXPECT_EQ(names.modeNames, (std::vector<std::wstring>{L"k0", L"k1"}));
  EXPECT_EQ(names.modeVisible, (std::vector<bool>{false, true}));
  // 7 from the number, and 0 from the string "8".
  EXPECT_EQ(names.modeValues, (std::vector<int>{7, 0}));
  EXPECT_EQ(names.areaNames, std::vector<std::wstring>{L"Logo"});
  EXPECT_EQ(names.customEffectNames, std::vector<std::wstring>{L"keep"});  // no LightInfo[1]

  // A light table index beyond the file leaves the mode lists as they are;
  // the headset and pad read tomel_macro.config, which nothing writes.
  RefreshLightingNames(dir_, dir_, 5, true, names);
  EXPECT_EQ(names.modeNames.size(), 2u);
  // A missing tomel_macro.config empties the macro list, unlike the mode lists.
  EXPECT_TRUE(names.macroNames.empty());
  // Index 0: LightInfo[0] gives "mine", while AreaLightName[0] is null and leaves the area names
  // from the earlier call.
  RefreshLightingNames(dir_, dir_, 0, false, names);
  EXPECT_EQ(names.customEffectNames, std::vector<std::wstring>{L"mine"});
  EXPECT_EQ(names.areaNames, std::vector<std::wstring>{L"Logo"});
}

TEST_F(SmallConfigTest, ColourOptionsAreSeededFromTheShippedCopyAndKeptAsHex) {
  ColourOptions shipped;
  // Each preset is its index over an opaque alpha, e.g. i = 10 gives 0xFF00000A.
  for (int i = 0; i < kColourOptionCount; ++i) shipped.presets[i] = 0xFF000000u + i;
  shipped.presetSelect = 3;
  WriteJson(PathOf("shipped.config"), ColourOptionsDocument(shipped));
  // Colours are stored as eight upper-case hex digits, ARGB order: 0xFF00000A becomes "FF00000A".
  EXPECT_EQ(ReadDoc("shipped.config")["coloroptioninfo"]["palletDialogcoloroption"][10]["color"],
            "FF00000A");

  // With no user file, the shipped copy is read and the user file written from it. Slot 19 is
  // 0xFF000013, since 19 is 0x13.
  ColourOptions user = LoadUserColourOptions(PathOf("user.config"), PathOf("shipped.config"));
  EXPECT_TRUE(Exists("user.config"));
  EXPECT_EQ(user.presets[19], 0xFF000013u);
  EXPECT_EQ(user.presetSelect, 3);

  user.collected[2] = 0xFFABCDEFu;
  user.collectedUserData[2] = L"slot";
  user.collectedSelect = 2;
  ASSERT_TRUE(SaveCollectedColours(PathOf("user.config"), user));
  ColourOptions again;
  // Saving the collected colours keeps the presets in the file, as slot 1 shows.
  ASSERT_TRUE(ReadColourOptions(PathOf("user.config"), again));
  EXPECT_EQ(again.collected[2], 0xFFABCDEFu);
  EXPECT_EQ(again.collectedUserData[2], L"slot");
  EXPECT_EQ(again.presets[1], 0xFF000001u);

  // An unreadable user file falls back to the shipped values again: slot 5 is 0xFF000005.
  WriteText("user.config", "{broken");
  EXPECT_EQ(LoadUserColourOptions(PathOf("user.config"), PathOf("shipped.config")).presets[5],
            0xFF000005u);
  // Lower-case hex is accepted.
  EXPECT_EQ(ParseArgb("ff00ff00"), 0xFF00FF00u);
  EXPECT_EQ(ParseArgb("xyz"), 0u);
  // Text that is not hex and nine digits, which cannot fit in 32 bits, both give 0; no partial
  // value is returned.
  EXPECT_EQ(ParseArgb("123456789"), 0u);
}

TEST_F(SmallConfigTest, UpdateDateAndSkinImage) {
  ASSERT_TRUE(WriteUpdateDate(PathOf("updatetime.config"), 2025, 3, 5));
  // Month and day are written without leading zeros.
  EXPECT_EQ(ReadUpdateDate(PathOf("updatetime.config")), "2025-3-5");
  // A missing file gives an empty string.
  EXPECT_EQ(ReadUpdateDate(PathOf("none.config")), "");

  // Both sections hold FLAGS, so the check below shows that only the [SKINIMAGE] key is replaced.
  WriteText("main.ini", "[OTHER]\nFLAGS=9\n[SKINIMAGE]\nFLAGS=0\nX=1\n");
  ASSERT_TRUE(WriteSkinImage(PathOf("main.ini"), {"1", "/home/u/p.png"}));
  const SkinImage skin = ReadSkinImage(PathOf("main.ini"));
  EXPECT_EQ(skin.flags, "1");
  EXPECT_EQ(skin.image, "/home/u/p.png");
  std::ifstream in(PathOf("main.ini"));
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // FLAGS changes in place, X stays, and the new IMAGE key goes at the end of its section.
  EXPECT_EQ(text, "[OTHER]\nFLAGS=9\n[SKINIMAGE]\nFLAGS=1\nX=1\nIMAGE=/home/u/p.png\n");
  // The file does not exist yet. The reset value reads back as the built-in background.
  ASSERT_TRUE(WriteSkinImage(PathOf("new.ini"), {"0", kResetSkinImage}));
  EXPECT_EQ(ReadSkinImage(PathOf("new.ini")).image, "common/background.png");
  // An image holding a line break and a section header is refused, since it would add keys to the
  // file.
  EXPECT_FALSE(WriteSkinImage(PathOf("new.ini"), {"1", "a\n[X]"}));
  // A colour goes beside them; a later choice without one keeps it in place.
  ASSERT_TRUE(WriteSkinImage(PathOf("new.ini"), {"2", "", "FF203040"}));
  ASSERT_TRUE(WriteSkinImage(PathOf("new.ini"), {"1", "x.png"}));
  const SkinImage colour = ReadSkinImage(PathOf("new.ini"));
  EXPECT_EQ(colour.flags, "1");
  EXPECT_EQ(colour.image, "x.png");
  EXPECT_EQ(colour.color, "FF203040");
  // A colour ending in CR LF is refused for the same reason.
  EXPECT_FALSE(WriteSkinImage(PathOf("new.ini"), {"2", "", "FF\r\n"}));

  // main.ini is replaced like every stored file: through a link, keeping its
  // mode, with nothing left beside it.
  std::filesystem::create_directory(PathOf("ini"));
  WriteText("ini/real.ini", "[SKINIMAGE]\nFLAGS=0\n");
  ::chmod(PathOf("ini/real.ini").c_str(), 0640);
  // main.ini is a symbolic link to real.ini, which has mode 0640.
  std::filesystem::create_symlink(PathOf("ini/real.ini"), PathOf("ini/main.ini"));
  ASSERT_TRUE(WriteSkinImage(PathOf("ini/main.ini"), {"1", "p.png"}));
  // The link is written through, not replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(PathOf("ini/main.ini")));
  EXPECT_EQ(ReadSkinImage(PathOf("ini/real.ini")).image, "p.png");
  struct stat st {};
  ASSERT_EQ(::stat(PathOf("ini/real.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Only real.ini and the link remain, so no temporary file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(PathOf("ini")), {}), 2);
}

TEST_F(SmallConfigTest, IniValuesReplaceTheirKeysAndKeepEverythingElse) {
  struct Case {
    const char* what;
    const char* before;  // nullptr: no file
    IniValues values;
    const char* after;
  };
  // In the cases, section and key names match regardless of case, and keys around "=" are trimmed,
  // so "a = 5" is a repeat of A and is dropped. Missing keys go at their section's end in the
  // given order. A missing section goes at the file's end. Lines before any section are kept.
  const Case cases[] = {
      {"new file", nullptr, {{"A", "1"}}, "[General]\nA=1\n"},
      {"key replaced in place, other sections kept",
       "[X]\nA=9\n[general]\nB=2\nA=0\nC=3\n",
       {{"A", "1"}},
       "[X]\nA=9\n[general]\nB=2\nA=1\nC=3\n"},
      {"missing keys at the section's end",
       "[General]\nB=2\n[Y]\nZ=1\n",
       {{"A", "1"}, {"C", "3"}},
       "[General]\nB=2\nA=1\nC=3\n[Y]\nZ=1\n"},
      {"a key twice keeps its first place",
       "[General]\nA=0\nB=2\na = 5\n",
       {{"A", "1"}},
       "[General]\nA=1\nB=2\n"},
      {"missing section at the end",
       "LANGUAGE=520\n[Y]\nZ=1\n",
       {{"A", "1"}},
       "LANGUAGE=520\n[Y]\nZ=1\n[General]\nA=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("conf/sub/settings.ini");
    // Each case starts with no conf folder. In the "new file" case WriteIniValues must make
    // conf/sub itself.
    std::filesystem::remove_all(PathOf("conf"));
    if (c.before != nullptr) {
      std::filesystem::create_directories(PathOf("conf/sub"));
      WriteText("conf/sub/settings.ini", c.before);
    }
    ASSERT_TRUE(WriteIniValues(path, "General", c.values));
    std::string text;
    ASSERT_TRUE(ReadFileBytes(path, text));
    EXPECT_EQ(text, c.after);
  }
  // A value with a line break would add keys; a file that cannot be read is
  // not replaced by the new keys alone.
  WriteText("kept.ini", "[General]\nA=0\n");
  // The value holds a line break, so the write is refused. The check at the end shows kept.ini
  // unchanged.
  EXPECT_FALSE(WriteIniValues(PathOf("kept.ini"), "General", {{"A", "1\n[Other]"}}));
  std::filesystem::create_directory(PathOf("folder.ini"));
  // A folder at the path cannot be read, so the write fails and the folder is left alone.
  EXPECT_FALSE(WriteIniValues(PathOf("folder.ini"), "General", {{"A", "1"}}));
  EXPECT_TRUE(std::filesystem::is_directory(PathOf("folder.ini")));
  std::string text;
  ASSERT_TRUE(ReadFileBytes(PathOf("kept.ini"), text));
  EXPECT_EQ(text, "[General]\nA=0\n");
}

TEST_F(SmallConfigTest, AudioFileIsRebuiltFromTheShippedCopy) {
  // The name key counts from one more than the colour keys of the same slot: nStyleName2 and
  // nStyleR1 both land in styles[1]. The string "x" for green reads as 0.
  WriteDoc("shipped.json", R"({"Device": {"AudioLightInfo": {"nAudioStyle": 1,
      "nStyleName2": "Warm", "nStyleR1": 9, "nStyleG1": "x"}}})");
  // No user.json exists, so the device object comes from the shipped copy.
  Json::Value device = LoadAudioFile(PathOf("user.json"), PathOf("shipped.json"));
  AudioStyles styles = ReadAudioStyles(device);
  EXPECT_EQ(styles.selected, 1);
  EXPECT_EQ(styles.styles[1].name, L"Warm");
  EXPECT_EQ(styles.styles[1].red, 9);
  EXPECT_EQ(styles.styles[1].green, 0);
  // Fields are name, red, green, blue: blue is 3.
  styles.styles[3] = {L"Cool", 1, 2, 3};
  WriteAudioStyles(device, styles);
  ASSERT_TRUE(SaveAudioFile(PathOf("user.json"), device));
  // With an empty shipped path, the saved user file alone is read back.
  EXPECT_EQ(ReadAudioStyles(LoadAudioFile(PathOf("user.json"), "")).styles[3].blue, 3);
}

}  // namespace
