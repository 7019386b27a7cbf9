// The headset's audio settings against the built libosconf.so serving a
// simulated headset from a file in a fresh folder, and against a hostile
// stand-in library for what the real one never does.

#include "devices/headset/headset_audio.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/folder_files.h"
#include "tests/support/read_json_file.h"

namespace {

// The stream is a temporary, so it is flushed and closed at the end of this statement; the file is
// complete before any later read of it.
void WriteJson(const std::string& path, const Json::Value& v) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << Json::StyledWriter().write(v);
}

// The simulated headset's file.
struct SimHeadset {
  // These defaults are relied on elsewhere: the monitor's 50 and off are what a refused monitor
  // change leaves, and the microphone's 80 is the level that stays when the library is missing.
  bool hasMonitor = true;
  bool hasVoiceChanger = true;
  int micMax = 100;
  int micValue = 80;
  bool micOn = true;
  int monitorValue = 50;
  bool monitorOn = false;
  Json::Value properties{Json::objectValue};

  // Both ranges start at 0 and only the microphone's top can vary, so a level read back is value
  // divided by micMax. Properties is copied as a whole, which lets a test seed effect keys such as
  // "EQ_Slider1" or "Enable_MICECHO".
  Json::Value ToJson() const {
    Json::Value v;
    v["HasMonitor"] = hasMonitor;
    v["HasVoiceChanger"] = hasVoiceChanger;
    v["Microphone"]["Min"] = 0;
    v["Microphone"]["Max"] = micMax;
    v["Microphone"]["Value"] = micValue;
    v["Microphone"]["On"] = micOn;
    v["Monitor"]["Min"] = 0;
    v["Monitor"]["Max"] = 100;
    v["Monitor"]["Value"] = monitorValue;
    v["Monitor"]["On"] = monitorOn;
    v["Properties"] = properties;
    return v;
  }
};

// What the panels were told, last value of each.
class FakeView : public IHeadsetAudioView {
 public:
  // Each override only records its last argument. SetBand uses at(), so a band index outside the
  // gains array throws instead of writing past it.
  void ShowEqualiserOption(int option) override { option_ = option; }
  void EnableCustomEqualiser(bool on) override { customEnabled_ = on; }
  void SetBand(int band, int gain) override { bands_.at(band) = gain; }
  void ShowCustomEqualisers(const std::vector<std::wstring>& names, int selected) override {
    names_ = names;
    selected_ = selected;
  }
  void SelectCustomEqualiser(int index) override { selected_ = index; }
  void ShowMicrophone(bool on) override { micOn_ = on; }
  void ShowMicrophoneLevel(int level) override { micLevel_ = level; }
  void ShowMonitor(bool on) override { monitorOn_ = on; }
  void ShowMonitorLevel(int level) override { monitorLevel_ = level; }
  void ShowVoiceChanger(bool on) override { voiceChanger_ = on; }
  void ShowVoice(int voice) override { voice_ = voice; }
  void ShowSoundShaped(bool shaped) override { shaped_ = shaped; }
  void ShowMessage(const std::string& id) override { messages_.push_back(id); }

  // The starting values are ones no call sends, so a test can tell "never told" apart. selected_
  // starts at -2 because -1 is a real value meaning no custom equaliser is selected. shaped_ is an
  // int so that -1 (not told) differs from 0 (told not shaped).
  int option_ = -1;
  bool customEnabled_ = false;
  EqualiserGains bands_{};
  std::vector<std::wstring> names_;
  int selected_ = -2;
  bool micOn_ = false;
  int micLevel_ = -1;
  bool monitorOn_ = false;
  int monitorLevel_ = -1;
  bool voiceChanger_ = false;
  int voice_ = -1;
  int shaped_ = -1;
  std::vector<std::string> messages_;
};

// Collects each library failure text, so a test can count how often it was shown and to which
// object.
class Messages : public IHeadsetAudioMessages {
 public:
  void ShowAudioMessage(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

class HeadsetAudioTest : public ::testing::Test {
 protected:
  // A fresh folder per test holds the simulated headset file and the profiles. The XDG paths point
  // under it and the PipeWire variables are removed, so the library finds no PipeWire.
  // RUVEMO_AUDIO_STATE points the library at the simulated file, and RUVEMO_FAKE_OSCONF is cleared
  // so no fake mode leaks in from outside.
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/ruvemo-hsaudio-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/profiles");
    simPath_ = dir_ + "/headset.json";
    profilePath_ = dir_ + "/profiles/HD.Json";
    ::setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
    // No PipeWire: the library keeps the effects and shapes nothing.
    ::setenv("XDG_CONFIG_HOME", (dir_ + "/cfg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    ::unsetenv("PIPEWIRE_RUNTIME_DIR");
    ::unsetenv("PIPEWIRE_REMOTE");
    ::setenv("RUVEMO_AUDIO_STATE", simPath_.c_str(), 1);
    ::unsetenv("RUVEMO_ALSA_CARD");
    ::unsetenv("RUVEMO_FAKE_OSCONF");
  }
  // The variables that point into the folder are unset before the folder is deleted.
  void TearDown() override {
    ::unsetenv("RUVEMO_AUDIO_STATE");
    ::unsetenv("RUVEMO_FAKE_OSCONF");
    std::filesystem::remove_all(dir_);
  }

  void WriteSim(const SimHeadset& sim) { WriteJson(simPath_, sim.ToJson()); }
  Json::Value Sim() const { return ReadJsonFile(simPath_); }
  // The stored profile's first device section holds the settings block that these tests check.
  Json::Value StoredBlock() const {
    return ReadJsonFile(profilePath_)["Device"][0]["SystemSetStages"];
  }

  // A profile from the shipped default, stored; edit may change it first.
  void MakeProfile(CHs6533Profiledata& p,
                   const std::function<void(CHs6533Profiledata&)>& edit = nullptr) {
    // Both paths are set before Load. Without edit nothing is saved here. The ASSERT inside this
    // void helper only returns from the helper; the test still fails, but the caller goes on.
    p.SetDefaultProfilePath(std::string(RUVEMO_SOURCE_DIR) + "/DefaultData/HD.Json");
    p.SetProfilePath(profilePath_);
    p.Load(profilePath_);
    if (edit) {
      edit(p);
      ASSERT_TRUE(p.SaveProfile());
    }
  }

  // One profile, library, view and message sink per test; StartWith reuses them on each loop pass.
  std::string dir_, simPath_, profilePath_;
  CHs6533Profiledata profile_;
  CHeadsetAudioLibrary library_;
  FakeView view_;
  Messages messages_;
};

// A headset started with the simulated file of sim and the stored profile.
class HeadsetAudioStarted : public HeadsetAudioTest {
 protected:
  // Order matters: the simulated file is written before Start reads the headset, and the profile
  // is loaded before LoadFromProfile. The view and message sink are attached before Start and
  // ShowOnPanels, so the panels receive what they show. In a loop each call replaces audio_ with a
  // new object on the same profile_ and library_.
  void StartWith(const SimHeadset& sim,
                 const std::function<void(CHs6533Profiledata&)>& edit = nullptr) {
    WriteSim(sim);
    MakeProfile(profile_, edit);
    audio_ = std::make_unique<CHeadsetAudio>(profile_, library_);
    audio_->SetView(&view_);
    audio_->SetMessages(&messages_);
    audio_->LoadFromProfile();
    ASSERT_TRUE(audio_->Start());
    audio_->ShowOnPanels();
  }
  std::unique_ptr<CHeadsetAudio> audio_;
};

// --- Reading levels --------------------------------------------------------

TEST_F(HeadsetAudioStarted, LevelsReadBackRoundToTheNearestStep) {
  // The monitor value is computed with integer division, so for 9 of 31 it is 900 / 31 = 29. The
  // microphone level read back must round: 9 / 31 × 100 is 29.03, giving 29, and 0.29 × 100 is
  // just under 29, which truncation would make 28.
  struct Case {
    int max, value, expected;
  };
  // 0.29 and 0.57 times 100 fall a hair short of 29 and 57; 9 of 31 is 0.2903.
  for (const Case c : {Case{100, 29, 29}, Case{100, 57, 57}, Case{31, 9, 29}, Case{100, 100, 100},
                       Case{100, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.value) + " of " + std::to_string(c.max));
    SimHeadset sim;
    sim.micMax = c.max;
    sim.micValue = c.value;
    sim.monitorValue = c.value * 100 / c.max;
    StartWith(sim);
    EXPECT_EQ(audio_->Settings().microphoneLevel, c.expected);
    EXPECT_EQ(view_.micLevel_, c.expected);
  }
}

// MagicVoice_Selection 2 on the headset reads as voice 3 in the settings. The same offset of one
// appears in VoiceSelection, where voice 4 goes to the library as 3.
TEST_F(HeadsetAudioStarted, StartReadsTheHeadsetAndStoresNothing) {
  SimHeadset sim;
  sim.micValue = 33;
  sim.micOn = false;
  sim.monitorValue = 44;
  sim.monitorOn = true;
  sim.properties["MagicVoice_Selection"] = 2;
  sim.properties["Enable_MAGICVOICE"] = 1;
  WriteSim(sim);
  MakeProfile(profile_);
  // The profiles folder is snapshotted before the object exists, so the final comparison shows
  // that construction, LoadFromProfile and Start together wrote nothing.
  const FolderFiles before = ReadFolderFiles(dir_ + "/profiles");
  CHeadsetAudio audio(profile_, library_);
  audio.LoadFromProfile();
  ASSERT_TRUE(audio.Start());
  const HeadsetAudioSettings& s = audio.Settings();
  EXPECT_EQ(s.microphoneOn, 0);
  EXPECT_EQ(s.microphoneLevel, 33);
  EXPECT_EQ(s.monitorOn, 1);
  EXPECT_EQ(s.monitorLevel, 44);
  EXPECT_EQ(s.voice, 3);
  EXPECT_EQ(s.voiceChangerOn, 1);
  EXPECT_TRUE(audio.HasVoiceChanger());
  EXPECT_EQ(FolderDifference(before, ReadFolderFiles(dir_ + "/profiles")), "");
}

// --- Arrival ---------------------------------------------------------------

TEST_F(HeadsetAudioTest, ArrivalPutsTheUsersLevelsOnTheHeadset) {
  // In the fourth case the headset lacks a monitor path, so its monitor stays at 44 and on, while
  // the settings keep the profile's 27 and muted. In the fifth case the microphone takes the
  // headset's 33 because nothing was set by the user.
  struct Case {
    const char* name;
    bool micSetByUser, monitorSetByUser, hasMonitor;
    // Expected on the headset and in the settings afterwards.
    int micValue;
    bool micOn;
    int monitorValue;
    bool monitorOn;
    int settingsMonitorLevel, settingsMonitorOn;
  };
  // The headset holds mic 33 muted, monitor 44 on; the profile mic 61 on,
  // monitor 27 muted.
  const Case cases[] = {
      {"fresh profile: the headset's values win", false, false, true, 33, false, 44, true, 44, 1},
      {"both set by the user", true, true, true, 61, true, 27, false, 27, 0},
      {"only the microphone set", true, false, true, 61, true, 44, true, 44, 1},
      {"no monitor path keeps the profile's monitor", true, true, false, 61, true, 44, true, 27, 0},
      {"no monitor path, fresh profile", false, false, false, 33, false, 44, true, 27, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimHeadset sim;
    sim.hasMonitor = c.hasMonitor;
    sim.micValue = 33;
    sim.micOn = false;
    sim.monitorValue = 44;
    sim.monitorOn = true;
    WriteSim(sim);
    CHs6533Profiledata profile;
    // The profile file is removed so that each case starts from the shipped default, not from the
    // edit the previous case saved.
    std::filesystem::remove(profilePath_);
    MakeProfile(profile, [&](CHs6533Profiledata& p) {
      p.SetSystemSetStages(0, 1, 5, 0, 1, 61, 0, 27);
      if (c.micSetByUser) p.MarkMicrophoneSetByUser();
      if (c.monitorSetByUser) p.MarkMonitorSetByUser();
    });
    const FolderFiles before = ReadFolderFiles(dir_ + "/profiles");
    // Each case gets its own library, and OnArrival is called without Start.
    CHeadsetAudioLibrary library;
    CHeadsetAudio audio(profile, library);
    audio.OnArrival();
    const Json::Value after = Sim();
    EXPECT_EQ(after["Microphone"]["Value"].asInt(), c.micValue);
    EXPECT_EQ(after["Microphone"]["On"].asBool(), c.micOn);
    EXPECT_EQ(after["Monitor"]["Value"].asInt(), c.monitorValue);
    EXPECT_EQ(after["Monitor"]["On"].asBool(), c.monitorOn);
    EXPECT_EQ(audio.Settings().microphoneLevel, c.micValue);
    EXPECT_EQ(audio.Settings().microphoneOn, c.micOn ? 1 : 0);
    EXPECT_EQ(audio.Settings().monitorLevel, c.settingsMonitorLevel);
    EXPECT_EQ(audio.Settings().monitorOn, c.settingsMonitorOn);
    // Arrival changes the headset and the settings but never the stored profile.
    EXPECT_EQ(FolderDifference(before, ReadFolderFiles(dir_ + "/profiles")), "");
  }
}

// --- Microphone and monitor ------------------------------------------------

TEST_F(HeadsetAudioStarted, LevelAndMuteChangesReachHeadsetAndProfile) {
  // The defaults have the microphone on and the monitor off, so each toggle flips them. Each
  // change is sent to the simulated file and stored in the profile, where it also sets that
  // level's SetByUser flag to 1.
  StartWith(SimHeadset{});
  audio_->SetMicrophoneLevel(42);
  audio_->ToggleMicrophone();  // was on
  audio_->SetMonitorLevel(17);
  audio_->ToggleMonitor();  // was off
  const Json::Value sim = Sim();
  EXPECT_EQ(sim["Microphone"]["Value"].asInt(), 42);
  EXPECT_FALSE(sim["Microphone"]["On"].asBool());
  EXPECT_EQ(sim["Monitor"]["Value"].asInt(), 17);
  EXPECT_TRUE(sim["Monitor"]["On"].asBool());
  const Json::Value block = StoredBlock();
  EXPECT_EQ(block["MicInValue"].asInt(), 42);
  EXPECT_EQ(block["MicInSelect"].asInt(), 0);
  EXPECT_EQ(block["MicMoniterValue"].asInt(), 17);
  EXPECT_EQ(block["MicMoniterSelect"].asInt(), 1);
  EXPECT_EQ(block["MicInSetByUser"].asInt(), 1);
  EXPECT_EQ(block["MicMoniterSetByUser"].asInt(), 1);
  EXPECT_FALSE(view_.micOn_);
  EXPECT_TRUE(view_.monitorOn_);
  EXPECT_TRUE(audio_->LastSaveOk());
}

// With no monitor on the headset, both the level change and the toggle are refused. Settings and
// view keep the defaults 50 and off, and nothing is written to the profile.
TEST_F(HeadsetAudioStarted, RefusedMonitorChangeKeepsTheSetting) {
  SimHeadset sim;
  sim.hasMonitor = false;
  StartWith(sim);
  const FolderFiles before = ReadFolderFiles(dir_ + "/profiles");
  audio_->SetMonitorLevel(90);
  audio_->ToggleMonitor();
  EXPECT_EQ(audio_->Settings().monitorLevel, 50);
  EXPECT_EQ(audio_->Settings().monitorOn, 0);
  EXPECT_EQ(view_.monitorLevel_, 50);
  EXPECT_FALSE(view_.monitorOn_);
  EXPECT_EQ(FolderDifference(before, ReadFolderFiles(dir_ + "/profiles")), "");
}

// --- Equaliser -------------------------------------------------------------

TEST_F(HeadsetAudioStarted, PresetsSetEveryBandAndTurnTheEqualiserOn) {
  // The headset starts with the equaliser off and every slider at 3, and the profile at option 7,
  // so every value checked here must have been written by the selection. Option 5 has all gains at
  // 0.
  struct Case {
    int option;
    EqualiserGains gains;
  };
  for (const Case& c :
       {Case{5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, Case{2, {7, 11, 6, -3, -11, -1, 6, 13, 6, 13}}}) {
    SCOPED_TRACE(c.option);
    SimHeadset sim;
    sim.properties["Enable_EQ_GFX"] = 0;
    for (int i = 1; i <= 10; ++i) sim.properties["EQ_Slider" + std::to_string(i)] = 3;
    StartWith(sim, [](CHs6533Profiledata& p) { p.SetSystemSetStages(0, 1, 7, 0, 1, 80, 0, 50); });
    audio_->SelectEqualiserOption(c.option);
    const Json::Value props = Sim()["Properties"];
    EXPECT_EQ(props["Enable_EQ_GFX"].asInt(), 1);
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(props["EQ_Slider" + std::to_string(i + 1)].asInt(), c.gains[i]) << "band " << i;
    EXPECT_EQ(view_.bands_, c.gains);
    EXPECT_EQ(view_.option_, c.option);
    EXPECT_FALSE(view_.customEnabled_);
    EXPECT_EQ(StoredBlock()["EqType"].asInt(), c.option);
  }
}

// Options 0, 14 and -1 are all ignored. eqOption keeps the default profile's 5 and no file
// changes.
TEST_F(HeadsetAudioStarted, OptionsOutsideTheListDoNothing) {
  StartWith(SimHeadset{});
  const FolderFiles before = ReadFolderFiles(dir_ + "/profiles");
  for (int option : {0, 14, -1}) audio_->SelectEqualiserOption(option);
  EXPECT_EQ(audio_->Settings().eqOption, 5);
  EXPECT_EQ(FolderDifference(before, ReadFolderFiles(dir_ + "/profiles")), "");
}

// Band index 3 is the slider key "EQ_Slider4", because the keys count from 1. Under a preset, the
// move switches to custom with none selected (-1) and is sent to the headset only.
TEST_F(HeadsetAudioStarted, MovingABandUnderAPresetSwitchesToCustom) {
  StartWith(SimHeadset{});
  const FolderFiles before = ReadFolderFiles(dir_ + "/profiles");
  audio_->SetEqualiserBand(3, -7);
  EXPECT_EQ(audio_->Settings().eqOption, kCustomEqType);
  EXPECT_EQ(view_.option_, kCustomEqType);
  EXPECT_EQ(view_.selected_, -1);
  EXPECT_TRUE(view_.customEnabled_);
  EXPECT_EQ(Sim()["Properties"]["EQ_Slider4"].asInt(), -7);
  // A slider's move alone is not stored.
  EXPECT_EQ(FolderDifference(before, ReadFolderFiles(dir_ + "/profiles")), "");
}

// --- Custom equalisers -----------------------------------------------------

TEST_F(HeadsetAudioStarted, SavingCustomEqualisers) {
  // The first save stores a new entry, selects it (index 0) and lists it. Names are compared
  // without regard to case, so "bASS" is refused with message_text_5 and nothing is written.
  StartWith(SimHeadset{});
  audio_->SetEqualiserBand(0, 9);
  ASSERT_EQ(audio_->SaveCustomEqualiser(L"Bass"), CustomEqualiserSave::kStored);
  EXPECT_EQ(audio_->SelectedCustom(), 0);
  EXPECT_EQ(view_.names_, std::vector<std::wstring>{L"Bass"});
  EXPECT_EQ(profile_.GetCustomEqBands(0)[0], 9);

  const FolderFiles before = ReadFolderFiles(dir_ + "/profiles");
  EXPECT_EQ(audio_->SaveCustomEqualiser(L"bASS"), CustomEqualiserSave::kNameTaken);
  EXPECT_EQ(view_.messages_, std::vector<std::string>{"message_text_5"});
  EXPECT_EQ(FolderDifference(before, ReadFolderFiles(dir_ + "/profiles")), "");

  // An empty name stores the sliders into the selected one.
  audio_->SetEqualiserBand(1, -4);
  // With an empty name and Bass selected, band 1's -4 overwrites that entry's second value in the
  // stored profile.
  EXPECT_EQ(audio_->SaveCustomEqualiser(L""), CustomEqualiserSave::kStored);
  EXPECT_EQ(ReadJsonFile(profilePath_)["Device"][0]["CustomEQHzValueInfo"][0][1]["value"].asInt(),
            -4);

  // Saves fill the list up to kMaxCustomEqualisers. One more returns kNothing, shows no message
  // (the count stays 1), changes no file, and leaves 20 stored names.
  for (int i = 1; i < kMaxCustomEqualisers; ++i)
    ASSERT_EQ(audio_->SaveCustomEqualiser(L"eq" + std::to_wstring(i)),
              CustomEqualiserSave::kStored);
  const FolderFiles full = ReadFolderFiles(dir_ + "/profiles");
  EXPECT_EQ(audio_->SaveCustomEqualiser(L"one too many"), CustomEqualiserSave::kNothing);
  EXPECT_EQ(view_.messages_.size(), 1u);
  EXPECT_EQ(FolderDifference(full, ReadFolderFiles(dir_ + "/profiles")), "");
  EXPECT_EQ(ReadJsonFile(profilePath_)["Device"][0]["CustomEQNameInfo"].size(), 20u);
}

// An empty name is only a save into the selected entry, so with none selected it has nothing to
// do.
TEST_F(HeadsetAudioStarted, EmptyNameWithNoneSelectedDoesNothing) {
  StartWith(SimHeadset{});
  const FolderFiles before = ReadFolderFiles(dir_ + "/profiles");
  EXPECT_EQ(audio_->SaveCustomEqualiser(L""), CustomEqualiserSave::kNothing);
  EXPECT_EQ(FolderDifference(before, ReadFolderFiles(dir_ + "/profiles")), "");
}

// Three entries are saved with band 0 at 10, 11 and 12. Deleting the selected eq0 keeps index 0
// selected, which is now eq1, and applies its 11 to the view and the headset. After the reload,
// index 1 is eq2 with its own 12.
TEST_F(HeadsetAudioStarted, DeletingCustomEqualisers) {
  StartWith(SimHeadset{});
  for (int i = 0; i < 3; ++i) {
    audio_->SetEqualiserBand(0, 10 + i);
    ASSERT_EQ(audio_->SaveCustomEqualiser(L"eq" + std::to_wstring(i)),
              CustomEqualiserSave::kStored);
  }
  // Deleting the first: the others keep their own gains.
  audio_->ApplyCustomEqualiser(0);
  audio_->DeleteCustomEqualiser();
  EXPECT_EQ(view_.names_, (std::vector<std::wstring>{L"eq1", L"eq2"}));
  EXPECT_EQ(audio_->SelectedCustom(), 0);
  EXPECT_EQ(view_.bands_[0], 11);
  EXPECT_EQ(Sim()["Properties"]["EQ_Slider1"].asInt(), 11);
  CHs6533Profiledata stored;
  stored.Load(profilePath_);
  EXPECT_EQ(stored.GetCustomEqBands(1)[0], 12);

  // After three deletes the list is empty, and the object falls back to preset 1 with the custom
  // panel disabled.
  audio_->DeleteCustomEqualiser();
  audio_->DeleteCustomEqualiser();
  // The last one gone: back to option 1, on the panel, the headset and the profile.
  EXPECT_EQ(view_.option_, 1);
  EXPECT_FALSE(view_.customEnabled_);
  EXPECT_EQ(view_.bands_, HeadsetPresetGains(1));
  EXPECT_EQ(Sim()["Properties"]["EQ_Slider1"].asInt(), HeadsetPresetGains(1)[0]);
  const Json::Value section = ReadJsonFile(profilePath_)["Device"][0];
  EXPECT_EQ(section["SystemSetStages"]["EqType"].asInt(), 1);
  EXPECT_EQ(section["CustomEQNameInfo"].size(), 0u);

  // Nothing selected: nothing happens.
  const FolderFiles before = ReadFolderFiles(dir_ + "/profiles");
  audio_->DeleteCustomEqualiser();
  EXPECT_EQ(FolderDifference(before, ReadFolderFiles(dir_ + "/profiles")), "");
}

// --- Voice changer ---------------------------------------------------------

TEST_F(HeadsetAudioStarted, VoiceSelection) {
  // The profile starts at voice 1 and the headset at 1. Voices 0 and 5 are refused: the headset,
  // the profile and the view are all untouched. Voice 4 goes to the headset as 3 and voice 1 as 0,
  // while the profile keeps the voice number itself.
  struct Case {
    int voice;
    int libraryValue;  // -1: untouched
    int stored;
  };
  for (const Case c : {Case{0, -1, 1}, Case{5, -1, 1}, Case{4, 3, 4}, Case{1, 0, 1}}) {
    SCOPED_TRACE(c.voice);
    SimHeadset sim;
    sim.properties["MagicVoice_Selection"] = 1;
    StartWith(sim, [](CHs6533Profiledata& p) { p.SetSystemSetStages(0, 1, 5, 0, 1, 80, 0, 50); });
    const int shownBefore = view_.voice_;
    audio_->SelectVoice(c.voice);
    EXPECT_EQ(Sim()["Properties"]["MagicVoice_Selection"].asInt(),
              c.libraryValue < 0 ? 1 : c.libraryValue);
    EXPECT_EQ(StoredBlock()["MagicType"].asInt(), c.stored);
    EXPECT_EQ(view_.voice_, c.libraryValue < 0 ? shownBefore : c.voice);
  }
}

// The headset starts with echo on; turning the voice changer on clears it, and the on state is
// stored as MagicEnable.
TEST_F(HeadsetAudioStarted, TurningTheVoiceChangerOnTurnsEchoOff) {
  SimHeadset sim;
  sim.properties["Enable_MICECHO"] = 1;
  StartWith(sim);
  audio_->ToggleVoiceChanger(true);
  EXPECT_EQ(Sim()["Properties"]["Enable_MAGICVOICE"].asInt(), 1);
  EXPECT_EQ(Sim()["Properties"]["Enable_MICECHO"].asInt(), 0);
  EXPECT_EQ(StoredBlock()["MagicEnable"].asInt(), 1);
  EXPECT_TRUE(view_.voiceChanger_);
}

// The headset reports no voice changer, so the profile's on state and voice 3 are kept rather than
// replaced by the headset's values.
TEST_F(HeadsetAudioStarted, WithoutVoiceChangerTheProfilesChoiceStays) {
  SimHeadset sim;
  sim.hasVoiceChanger = false;
  StartWith(sim, [](CHs6533Profiledata& p) { p.SetSystemSetStages(1, 3, 5, 0, 1, 80, 0, 50); });
  EXPECT_FALSE(audio_->HasVoiceChanger());
  EXPECT_EQ(audio_->Settings().voiceChangerOn, 1);
  EXPECT_EQ(audio_->Settings().voice, 3);
}

// --- The library itself ----------------------------------------------------

// Without PipeWire the library keeps the effects without shaping the sound:
// the panels are told so, and the settings still work.
TEST_F(HeadsetAudioStarted, ThePanelsAreToldWhenTheSoundIsNotShaped) {
  // Without PipeWire, SoundShaped is false and the panel is told 0. An equaliser change still
  // returns 0 and reaches the simulated file.
  SimHeadset sim;
  StartWith(sim);
  EXPECT_FALSE(audio_->SoundShaped());
  EXPECT_EQ(view_.shaped_, 0);
  audio_->SelectEqualiserOption(3);
  EXPECT_EQ(audio_->LastSetResult(), 0);
  EXPECT_EQ(Sim()["Properties"]["Enable_EQ_GFX"].asInt(), 1);
}

// The library path names a file that does not exist in the fresh folder, so Start fails without
// showing a message. Level changes are then ignored, leaving 80 as loaded, while a voice choice is
// still stored in the profile.
TEST_F(HeadsetAudioTest, WithoutTheLibraryThePageWorksWithoutAudio) {
  WriteSim(SimHeadset{});
  MakeProfile(profile_);
  CHeadsetAudioLibrary missing(dir_ + "/SDK/libosconf.so");
  CHeadsetAudio audio(profile_, missing);
  audio.SetMessages(&messages_);
  audio.SetView(&view_);
  audio.LoadFromProfile();
  EXPECT_FALSE(audio.Start());
  EXPECT_FALSE(missing.Loaded());
  EXPECT_TRUE(messages_.shown.empty());
  audio.SetMicrophoneLevel(10);
  EXPECT_EQ(audio.Settings().microphoneLevel, 80);
  audio.SelectVoice(2);
  EXPECT_EQ(StoredBlock()["MagicType"].asInt(), 2);
}

// Each mode is read by the fake library through RUVEMO_FAKE_OSCONF, and each case gets a new
// library. Object a starts twice and b once on the same library, yet only a's first Start shows
// the text, and b is shown nothing.
TEST_F(HeadsetAudioTest, LibraryFailuresAreShownOncePerProcess) {
  struct Case {
    const char* mode;
    const char* text;
  };
  for (const Case c : {Case{"init_fails", kConfLibInitFailedText},
                       Case{"short_features", kFeatureListFailedText}}) {
    SCOPED_TRACE(c.mode);
    ::setenv("RUVEMO_FAKE_OSCONF", c.mode, 1);
    MakeProfile(profile_);
    CHeadsetAudioLibrary library(RUVEMO_FAKE_OSCONF_LIBRARY);
    Messages first, second;
    CHeadsetAudio a(profile_, library), b(profile_, library);
    a.SetMessages(&first);
    b.SetMessages(&second);
    a.Start();
    a.Start();
    b.Start();
    EXPECT_EQ(first.shown, std::vector<std::string>{c.text});
    EXPECT_TRUE(second.shown.empty());
  }
}

// Start is called on the library directly. The output is chosen by type and active state, and the
// input by type alone; the feature values are whatever the fake reports for its input.
TEST_F(HeadsetAudioTest, DevicesAreChosenByTypeAndState) {
  ::setenv("RUVEMO_FAKE_OSCONF", "many_devices", 1);
  CHeadsetAudioLibrary library(RUVEMO_FAKE_OSCONF_LIBRARY);
  const HeadsetAudioDevices d = library.Start(nullptr);
  ASSERT_TRUE(d.present);
  EXPECT_EQ(d.output.id, 14);  // type 12 and active, before 7 and 4
  EXPECT_EQ(d.input.id, 22);   // type 2, whatever its state
  EXPECT_EQ(d.inputFeatures[0], 131075);
  EXPECT_EQ(d.inputFeatures[1], 4);
  EXPECT_EQ(d.inputFeatures[2], 1);
  EXPECT_TRUE(d.HasVoiceChanger());
}

// Headset objects of several pages start and work at once on the one library.
TEST_F(HeadsetAudioTest, ObjectsOnSeveralThreadsShareTheLibrary) {
  // Each thread has its own profile file, HD0 to HD3, but all share the fixture's library_. Each
  // thread writes only its own element of started, and every thread is joined before the checks.
  // The levels 10·t + i and the options 1 to 12 differ across threads.
  WriteSim(SimHeadset{});
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<CHs6533Profiledata>> profiles;
  for (int t = 0; t < kThreads; ++t) {
    auto p = std::make_unique<CHs6533Profiledata>();
    p->SetDefaultProfilePath(std::string(RUVEMO_SOURCE_DIR) + "/DefaultData/HD.Json");
    const std::string path = dir_ + "/profiles/HD" + std::to_string(t) + ".Json";
    p->SetProfilePath(path);
    p->Load(path);
    profiles.push_back(std::move(p));
  }
  std::vector<std::thread> threads;
  std::vector<int> started(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      CHeadsetAudio audio(*profiles[t], library_);
      started[t] = audio.Start() ? 1 : 0;
      for (int i = 0; i < 5; ++i) {
        audio.SetMicrophoneLevel(10 * t + i);
        audio.SelectEqualiserOption(1 + (t + i) % 12);
        audio.OnArrival();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(started, std::vector<int>(kThreads, 1));
  EXPECT_TRUE(library_.Loaded());
}

}  // namespace
