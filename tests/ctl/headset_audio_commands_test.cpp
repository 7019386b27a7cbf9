// ruvemoctl headset audio as a separate process, with the audio configuration
// library built in the tree serving a simulated headset from a file.

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/ctl/ctl_run.h"
#include "tests/support/folder_files.h"
#include "tests/support/read_json_file.h"

namespace {

class CtlHeadsetAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ruvemo-ctl-audio-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    simPath_ = dir_ + "/headset.json";
    ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
    ::setenv("RUVEMO_AUDIO_STATE", simPath_.c_str(), 1);
    ::unsetenv("RUVEMO_ALSA_CARD");
    // The tool's own data folder: the build tree's, with the library in SDK/.
    ::unsetenv("RUVEMO_DATA_DIR");
    bus_ = "unix:path=" + dir_ + "/session-bus";
    std::filesystem::create_directories(dir_ + "/run");
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("RUVEMO_AUDIO_STATE");
    ::unsetenv("RUVEMO_DATA_DIR");
    std::filesystem::remove_all(dir_);
  }
  // Standard error goes through a file of its own folder, so that the folders
  // the tool may change are compared without it.
  CtlRun Run(const std::string& arguments) { return RunCtl(dir_ + "/run", bus_, arguments); }
  FolderFiles Stored() const { return ReadFolderFiles(dir_ + "/data"); }
  std::string SimText() const {
    std::ifstream in(simPath_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The simulated headset: microphone 80 on, monitor 50 off, equaliser on
  // with band 1 at 6 and band 10 at -4, voice 3 with the changer on.
  void WriteSim(bool monitor, bool voiceChanger) {
    Json::Value v;
    v["HasMonitor"] = monitor;
    v["HasVoiceChanger"] = voiceChanger;
    v["Microphone"]["Value"] = 80;
    v["Microphone"]["On"] = true;
    v["Monitor"]["Value"] = 50;
    v["Monitor"]["On"] = false;
    v["Properties"]["Enable_EQ_GFX"] = 1;
    v["Properties"]["EQ_Slider1"] = 6;
    v["Properties"]["EQ_Slider10"] = -4;
    v["Properties"]["Enable_MAGICVOICE"] = 1;
    v["Properties"]["MagicVoice_Selection"] = 2;
    std::ofstream(simPath_, std::ios::binary | std::ios::trunc) << Json::StyledWriter().write(v);
  }
  Json::Value Sim() const { return ReadJsonFile(simPath_); }
  // The block of the selected stored headset profile.
  Json::Value StoredBlock() const {
    const std::string folder = dir_ + "/data/Brivo75/HD/";
    const Json::Value list = ReadJsonFile(folder + "ProfileList.ini");
    const int selected = list["profileselect"].asInt();
    const std::string uuid = list["profilelist"][selected]["profileUUID"].asString();
    return ReadJsonFile(folder + uuid + ".Json")["Device"][0]["SystemSetStages"];
  }

  std::string dir_, simPath_, bus_;
};

TEST_F(CtlHeadsetAudioTest, ShowPrintsWhatTheLibraryReports) {
  struct Case {
    bool monitor, voiceChanger;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {true,
       true,
       {"microphone: on\n", "microphone level: 80\n", "monitor: off\n", "monitor level: 50\n",
        "equaliser: on\n", "band 1: 6\n", "band 2: 0\n", "band 10: -4\n", "voice changer: on\n",
        "voice: 3\n"}},
      {false, false, {"monitor: none\n", "monitor level: none\n", "voice changer: none\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.monitor);
    WriteSim(c.monitor, c.voiceChanger);
    const CtlRun run = Run("headset audio");
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectCtlLines(run, c.lines);
  }
  // Showing stores nothing of the program's.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/data/Brivo75/HD"));
}

// Each setter reaches the headset and the selected stored profile.
TEST_F(CtlHeadsetAudioTest, ASetterChangesTheHeadsetAndSavesTheProfile) {
  struct Case {
    const char* args;
    std::function<bool(const Json::Value& sim)> onHeadset;
    const char* key;  // in the stored block
    int stored;
  };
  const Case cases[] = {
      {"--mic-level 30", [](const Json::Value& s) { return s["Microphone"]["Value"] == 30; },
       "MicInValue", 30},
      {"--mic off", [](const Json::Value& s) { return s["Microphone"]["On"] == false; },
       "MicInSelect", 0},
      {"--monitor-level 20", [](const Json::Value& s) { return s["Monitor"]["Value"] == 20; },
       "MicMoniterValue", 20},
      {"--monitor on", [](const Json::Value& s) { return s["Monitor"]["On"] == true; },
       "MicMoniterSelect", 1},
      {"--eq-preset 1",
       [](const Json::Value& s) {
         return s["Properties"]["EQ_Slider1"] == 7 && s["Properties"]["EQ_Slider10"] == 5;
       },
       "EqType", 1},
      {"--voice 4",
       [](const Json::Value& s) { return s["Properties"]["MagicVoice_Selection"] == 3; },
       "MagicType", 4},
      {"--voice-changer off",
       [](const Json::Value& s) { return s["Properties"]["Enable_MAGICVOICE"] == 0; },
       "MagicEnable", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    WriteSim(true, true);
    const CtlRun run = Run(std::string("headset audio ") + c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(c.onHeadset(Sim())) << Sim().toStyledString();
    EXPECT_EQ(StoredBlock()[c.key].asInt(), c.stored) << StoredBlock().toStyledString();
  }
}

// A set the headset cannot take, or that it refuses, changes neither the
// headset nor the profile.
TEST_F(CtlHeadsetAudioTest, ARefusedSetChangesNothing) {
  const std::string folder = dir_ + "/state-folder";
  std::filesystem::create_directories(folder);
  struct Case {
    const char* args;
    const char* reason;
    bool stateIsFolder;  // the library's file cannot be written: every set fails
  };
  const Case cases[] = {
      {"--monitor on", "no monitor path", false},
      {"--monitor-level 20", "no monitor path", false},
      {"--voice 2", "no voice changer", false},
      {"--eq-preset 13", "no custom equaliser", false},
      {"--mic-level 30", "refused the microphone level", true},
  };
  WriteSim(false, false);
  ASSERT_EQ(Run("profile headset list").status, 0);
  const FolderFiles stored = Stored();
  const std::string sim = SimText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ::setenv("RUVEMO_AUDIO_STATE", c.stateIsFolder ? folder.c_str() : simPath_.c_str(), 1);
    const CtlRun run = Run(std::string("headset audio ") + c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(FolderDifference(stored, Stored()), "");
    EXPECT_EQ(SimText(), sim);
  }
  // The defaults such a headset does not take at the start are no refusal of
  // a switch that is already where it is asked to be.
  ::setenv("RUVEMO_AUDIO_STATE", simPath_.c_str(), 1);
  const CtlRun run = Run("headset audio --mic on");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FolderDifference(stored, Stored()), "");
}

TEST_F(CtlHeadsetAudioTest, ExitStatusSaysWhatWentWrong) {
  WriteSim(true, true);
  // A data folder without the library.
  const std::string bare = dir_ + "/bare";
  std::filesystem::create_directories(bare);
  struct Case {
    const char* args;
    std::function<void()> setUp;
    int status;
  };
  const Case cases[] = {
      {"headset audio", [&] { ::setenv("RUVEMO_DATA_DIR", bare.c_str(), 1); }, 1},
      // No simulated headset and no sound card of the headset's.
      {"headset audio",
       [&] {
         ::unsetenv("RUVEMO_AUDIO_STATE");
         ::setenv("RUVEMO_ALSA_CARD", "nonexistent-card", 1);
       },
       1},
      {"headset audio --mic-level 101", nullptr, 2},
      {"headset audio --mic maybe", nullptr, 2},
      {"headset audio --eq-preset 0", nullptr, 2},
      {"headset audio --voice 5", nullptr, 2},
      {"headset audio --mic", nullptr, 2},
      {"headset audio --loud 1", nullptr, 2},
      {"headset frobnicate", nullptr, 2},
      {"headset", nullptr, 2},
  };
  const std::string sim = SimText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    if (c.setUp) c.setUp();
    const CtlRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_FALSE(run.err.empty());
    ::unsetenv("RUVEMO_DATA_DIR");
    ::unsetenv("RUVEMO_ALSA_CARD");
    ::setenv("RUVEMO_AUDIO_STATE", simPath_.c_str(), 1);
  }
  EXPECT_EQ(SimText(), sim);
}

}  // namespace
