// libosconf.so loaded from the build tree's SDK folder, as the program loads
// it, serving the simulated headset of a file in a fresh folder.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/osconf_abi.h"
#include "platform/osconf_loader.h"

namespace {

// A device record that the library never handed out. It lets the refusal tests pass a device that
// no device query returned.
constexpr DeviceRecord kNoDevice{7, 1, 0, 1};

// A file that cannot be opened reads as an empty string, because the iterators start at
// end-of-stream.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // Truncates and writes every byte of the string, embedded NULs included. The damaged-file test
  // depends on this.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

Json::Value ParseJson(const std::string& text) {
  Json::Value v;
  // The parse result is ignored, so callers judge the outcome by the value's type or members
  // instead.
  Json::Reader().parse(text, v);
  return v;
}

// Splits comma-separated wide text and converts each piece with wcstol. For example "5,12" gives
// {5, 12}, an empty text gives {0}, and a trailing comma adds a final 0.
std::vector<long> Numbers(const std::wstring& text) {
  std::vector<long> out;
  size_t start = 0;
  // The `<=` reads the piece after the last comma too, even when that piece is empty.
  while (start <= text.size()) {
    // find returns npos after the last comma. min clamps it to the text size, so the last piece
    // runs to the end.
    const size_t comma = std::min(text.find(L',', start), text.size());
    out.push_back(std::wcstol(text.substr(start, comma - start).c_str(), nullptr, 10));
    start = comma + 1;
  }
  return out;
}

// Each test gets its own temporary folder. The state file and the XDG folders point into it
// through the environment, and the library's function table comes from the loader.
class OsConfLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather than a
    // literal.
    char pattern[] = "/tmp/ruvemo-osconf-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Only the folder is made. The state file itself is left missing for the library to create, or
    // for a test to write first.
    std::filesystem::create_directories(dir_ + "/sim");
    statePath_ = dir_ + "/sim/headset.json";
    ::setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
    // No PipeWire of the desktop is reached, and no drop-in lands in the
    // user's configuration (the private PipeWire test covers the shaping).
    ::setenv("XDG_CONFIG_HOME", (dir_ + "/cfg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    ::unsetenv("PIPEWIRE_RUNTIME_DIR");
    ::unsetenv("PIPEWIRE_REMOTE");
    ::setenv("RUVEMO_AUDIO_STATE", statePath_.c_str(), 1);
    ::unsetenv("RUVEMO_ALSA_CARD");
    // The environment above is in place before the library is loaded and initialised, so every
    // call in the test sees it.
    ASSERT_EQ(loader_.Load(), OsConfLoad::kLoaded) << loader_.Error();
    f_ = loader_.Functions();
  }
  void TearDown() override {
    // This runs even when a test has already called ConfLibUnInit itself, as the device test does.
    if (f_.ConfLibUnInit != nullptr) f_.ConfLibUnInit();
    ::unsetenv("RUVEMO_AUDIO_STATE");
    // Removes the state, the simulated headset file and any configuration the library wrote.
    std::filesystem::remove_all(dir_);
  }

  // ConfLibInit and the device choice of the headset device.
  void Start() {
    // Calling Start again without ConfLibUnInit is how tests model a new start of the program.
    // Values must then come back from the state file.
    ASSERT_EQ(f_.ConfLibInit(), 0);
    ASSERT_EQ(f_.CreateDeviceList(), 0);
    // Index 0 of each flow. out_ and in_ are then the device handles for every Get and Set.
    ASSERT_EQ(f_.GetDeviceById(kOsConfFlowOutput, 0, &out_), 0);
    ASSERT_EQ(f_.GetDeviceById(kOsConfFlowInput, 0, &in_), 0);
  }

  // Returns the library's result code. The text is filled only on success. The channel travels in
  // the first four bytes of the second buffer, and the final 0 asks for a get.
  int Get(DeviceRecord device, const wchar_t* name, std::wstring& text, int32_t channel = -1) {
    alignas(4) unsigned char value[kOsConfValueBufferBytes];
    alignas(4) unsigned char second[kOsConfValueBufferBytes] = {};
    // The 0xAB filler is nonzero in every wchar_t. A reply left without a terminating NUL is
    // therefore caught by the check below.
    std::memset(value, 0xAB, sizeof(value));
    std::memcpy(second, &channel, sizeof(channel));
    const int result = f_.PropertyControl(device, name, value, second, 0);
    text.clear();
    if (result == 0) {
      // The buffer holds wide text. alignas(4) lets it be read as wchar_t, which is four bytes on
      // Linux.
      const wchar_t* w = reinterpret_cast<const wchar_t*>(value);
      const size_t capacity = sizeof(value) / sizeof(wchar_t);
      const size_t length = wcsnlen(w, capacity);
      EXPECT_LT(length, capacity) << "no NUL in the value buffer";
      text.assign(w, length);
    }
    return result;
  }
  // A failed get is recorded as a test failure, but an empty string is still returned so the test
  // goes on.
  std::wstring Text(DeviceRecord device, const wchar_t* name, int32_t channel = -1) {
    std::wstring text;
    EXPECT_EQ(Get(device, name, text, channel), 0) << "get " << Narrow(name);
    return text;
  }
  template <typename T>
  int Set(DeviceRecord device, const wchar_t* name, T v, int32_t channel = -1) {
    alignas(4) unsigned char value[kOsConfValueBufferBytes] = {};
    alignas(4) unsigned char second[kOsConfValueBufferBytes] = {};
    std::memcpy(value, &v, sizeof(v));
    std::memcpy(second, &channel, sizeof(channel));
    return f_.PropertyControl(device, name, value, second, 1);
  }
  // Each wide character is cut to a char. It is used only for ASCII names in failure messages.
  static std::string Narrow(const wchar_t* w) { return std::string(w, w + std::wcslen(w)); }
  // Turns the printed scalar into a whole percentage. For example, 0.29f is printed "0.290000",
  // which times 100 rounds to 29. lround absorbs the float error.
  int Level(DeviceRecord device, const wchar_t* name) {
    return static_cast<int>(std::lround(std::wcstod(Text(device, name).c_str(), nullptr) * 100.0));
  }

  COsConfLoader loader_;
  OsConfFunctions f_;
  std::string dir_;
  std::string statePath_;
  DeviceRecord out_{};
  DeviceRecord in_{};
};

TEST_F(OsConfLibraryTest, LoaderSaysWhyALibraryCannotBeUsed) {
  COsConfLoader missing;
  // A path in the fresh folder, so no file exists there.
  EXPECT_EQ(missing.Load(dir_ + "/SDK/libosconf.so"), OsConfLoad::kNotFound);
  EXPECT_FALSE(missing.Loaded());

  WriteBytes(dir_ + "/libtext.so", "not a library\n");
  COsConfLoader text;
  EXPECT_EQ(text.Load(dir_ + "/libtext.so"), OsConfLoad::kNotLoadable);
  EXPECT_FALSE(text.Error().empty());

  // A real library without the entry points: the C library itself.
  Dl_info info{};
  // dladdr on strlen names the C library's file: a real, loadable library that has none of the
  // entry points.
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&std::strlen), &info), 0);
  COsConfLoader other;
  EXPECT_EQ(other.Load(info.dli_fname), OsConfLoad::kMissingFunction);
  // The error names ConfLibInit, the entry point the loader reports as missing.
  EXPECT_NE(other.Error().find("ConfLibInit"), std::string::npos) << other.Error();
  EXPECT_FALSE(other.Loaded());
  EXPECT_EQ(other.Functions().ConfLibInit, nullptr);
}

TEST_F(OsConfLibraryTest, OneOutputAndOneInputDevice) {
  Start();
  int count = -1;
  EXPECT_EQ(f_.GetDeviceCount(kOsConfFlowOutput, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(f_.GetDeviceCount(kOsConfFlowInput, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(out_.type, 1);
  EXPECT_EQ(out_.state, 1);
  EXPECT_EQ(in_.type, 2);

  DeviceRecord record{};
  EXPECT_NE(f_.GetDeviceById(kOsConfFlowOutput, 1, &record), 0);
  EXPECT_NE(f_.GetDeviceById(kOsConfFlowInput, -1, &record), 0);
  // 2 is neither flow, so it is refused, as is flow 5 further down.
  EXPECT_NE(f_.GetDeviceById(2, 0, &record), 0);
  EXPECT_NE(f_.GetDeviceById(kOsConfFlowInput, 0, nullptr), 0);
  EXPECT_NE(f_.GetDeviceCount(kOsConfFlowInput, nullptr), 0);
  EXPECT_NE(f_.GetDeviceCount(5, &count), 0);

  // The entry points the program never calls are there and succeed.
  EXPECT_EQ(f_.RegisterCallbackFunction(nullptr, nullptr), 0);
  EXPECT_EQ(f_.ShowAsioPanel(), 0);
  EXPECT_EQ(f_.PlayTestSound(out_), 0);
  EXPECT_EQ(f_.StopTestSound(out_), 0);
  EXPECT_EQ(f_.CloseTestSound(out_), 0);
  EXPECT_EQ(f_.ConfLibUnInit(), 0);
  // After ConfLibUnInit, queries fail until the next ConfLibInit.
  EXPECT_NE(f_.GetDeviceCount(kOsConfFlowInput, &count), 0);
}

TEST_F(OsConfLibraryTest, NewSimulatedHeadsetStartsFromItsDefaults) {
  Start();
  // Start alone creates the state file, with defaults, where none existed.
  const Json::Value file = ParseJson(ReadBytes(statePath_));
  ASSERT_TRUE(file.isObject()) << "the missing file is created";
  EXPECT_TRUE(file["HasMonitor"].asBool());
  EXPECT_TRUE(file["HasVoiceChanger"].asBool());
  EXPECT_EQ(file["Properties"]["EQ_Slider10"].asInt(), 0);

  struct Reading {
    bool input;
    const wchar_t* name;
    const wchar_t* text;
  } readings[] = {
      {true, L"MuteControl", L"0"},          {true, L"VolumeScalarControl", L"0.800000"},
      {true, L"VolumeControl", L"21.60"},    {true, L"GetMaxVol", L"30.00"},
      {true, L"GetMinVol", L"-12.00"},       {true, L"GetVolStep", L"0.42"},
      {true, L"AAMuteControl", L"1"},        {true, L"AAVolumeScalarControl", L"0.500000"},
      {true, L"AAVolumeControl", L"-20.00"}, {true, L"GetAAMaxVol", L"0.00"},
      {true, L"GetAAMinVol", L"-40.00"},     {true, L"GetAAVolStep", L"0.40"},
      {true, L"Enable_MAGICVOICE", L"0"},    {true, L"MagicVoice_Selection", L"0"},
      {true, L"Enable_MICECHO", L"0"},       {true, L"Enable_ENC_LFX", L"0"},
      {false, L"Enable_EQ_GFX", L"0"},       {false, L"EQ_Slider1", L"0"},
      {false, L"EQ_Slider10", L"0"},         {false, L"VirtualSurroundEffectControl", L"0"},
      {false, L"RFX_ROOMSIZE", L"0"},
  };
  // Scalars print six decimals, dB values two. VolumeControl 21.60 is -12 + 0.8 × 42, and
  // AAVolumeControl -20.00 is -40 + 0.5 × 40.
  for (const Reading& r : readings) {
    EXPECT_EQ(Text(r.input ? in_ : out_, r.name), r.text) << Narrow(r.name);
  }

  for (const DeviceRecord device : {in_, out_}) {
    // GetSupportFeature is a comma-separated list of numbers on both devices.
    const std::vector<long> features = Numbers(Text(device, L"GetSupportFeature"));
    EXPECT_GE(features.size(), 7u);
  }
  EXPECT_NE(Numbers(Text(in_, L"GetSupportFeature"))[0] & kOsConfFeatureVoiceChanger, 0);
}

TEST_F(OsConfLibraryTest, LevelsSetAsFloatsReadBackAsSet) {
  Start();
  // Every percentage from 0 to 100 must survive the round trip through float and text. The monitor
  // level is set on channel 0.
  for (int level = 0; level <= 100; ++level) {
    const float scalar = static_cast<float>(level) / 100.0f;
    ASSERT_EQ(Set(in_, L"VolumeScalarControl", scalar, -1), 0) << level;
    EXPECT_EQ(Level(in_, L"VolumeScalarControl"), level);
    ASSERT_EQ(Set(in_, L"AAVolumeScalarControl", scalar, 0), 0) << level;
    EXPECT_EQ(Level(in_, L"AAVolumeScalarControl"), level);
  }
  ASSERT_EQ(Set(in_, L"VolumeScalarControl", 0.29f), 0);
  ASSERT_EQ(Set(in_, L"AAVolumeScalarControl", 0.57f, 0), 0);
  EXPECT_EQ(Text(in_, L"VolumeControl", -1), L"0.18");  // -12 + 0.29 × 42

  // The simulated controls keep what was set across starts.
  Start();
  EXPECT_EQ(Level(in_, L"VolumeScalarControl"), 29);
  EXPECT_EQ(Level(in_, L"AAVolumeScalarControl"), 57);
}

TEST_F(OsConfLibraryTest, CoarseControlReadsBackTheLevelSetUntilTheNextStart) {
  // A microphone with only 32 steps, 0 to 31, with which the file replaces the default range.
  WriteBytes(statePath_, R"({"Microphone": {"Min": 0, "Max": 31, "Value": 0, "On": true}})");
  Start();
  ASSERT_EQ(Set(in_, L"VolumeScalarControl", 0.5f), 0);
  EXPECT_EQ(Text(in_, L"VolumeScalarControl"), L"0.500000");
  // 0.5 × 31 = 15.5 is stored as step 16.
  EXPECT_EQ(ParseJson(ReadBytes(statePath_))["Microphone"]["Value"].asInt(), 16);
  Start();
  // Until the restart the set level is reported unchanged. Afterwards it is 16 / 31 = 0.516129.
  EXPECT_EQ(Text(in_, L"VolumeScalarControl"), L"0.516129");  // 16 of 31
}

TEST_F(OsConfLibraryTest, SettingsKeepWhatWasSetAcrossStarts) {
  Start();
  ASSERT_EQ(Set(in_, L"MuteControl", 1), 0);
  ASSERT_EQ(Set(in_, L"AAMuteControl", 0), 0);
  ASSERT_EQ(Set(out_, L"Enable_EQ_GFX", 1), 0);
  const int gains[10] = {7, 11, 2, -3, -1, 4, 9, 12, 9, 5};
  for (int i = 0; i < 10; ++i) {
    const std::wstring name = L"EQ_Slider" + std::to_wstring(i + 1);
    ASSERT_EQ(Set(out_, name.c_str(), gains[i]), 0);
  }
  ASSERT_EQ(Set(in_, L"Enable_MAGICVOICE", 1), 0);
  ASSERT_EQ(Set(in_, L"MagicVoice_Selection", 3), 0);
  ASSERT_EQ(Set(out_, L"VirtualSurroundEffectControl", 1), 0);

  Start();
  EXPECT_EQ(Text(in_, L"MuteControl"), L"1");
  EXPECT_EQ(Text(in_, L"AAMuteControl"), L"0");
  EXPECT_EQ(Text(out_, L"Enable_EQ_GFX"), L"1");
  for (int i = 0; i < 10; ++i) {
    const std::wstring name = L"EQ_Slider" + std::to_wstring(i + 1);
    EXPECT_EQ(Text(out_, name.c_str()), std::to_wstring(gains[i]));
  }
  EXPECT_EQ(Text(in_, L"Enable_MAGICVOICE"), L"1");
  EXPECT_EQ(Text(in_, L"MagicVoice_Selection"), L"3");
  EXPECT_EQ(Text(out_, L"VirtualSurroundEffectControl"), L"1");
  const Json::Value file = ParseJson(ReadBytes(statePath_));
  // MuteControl 1 is stored as the microphone switch off. AAMuteControl 0 leaves the monitor
  // switch on.
  EXPECT_FALSE(file["Microphone"]["On"].asBool()) << "muted is the switch off";
  EXPECT_TRUE(file["Monitor"]["On"].asBool());
}

TEST_F(OsConfLibraryTest, RefusedCallsChangeNothing) {
  Start();
  // A byte snapshot taken before any refused call, to compare with afterwards.
  const std::string before = ReadBytes(statePath_);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  alignas(4) unsigned char buffer[kOsConfValueBufferBytes] = {};
  struct Case {
    const char* what;
    int result;
  } cases[] = {
      {"unknown name", Set(out_, L"EQ_Slider11", 1)},
      {"input property on the output", Set(out_, L"MuteControl", 1)},
      {"output property on the input", Set(in_, L"Enable_EQ_GFX", 1)},
      {"feature list is read-only", Set(in_, L"GetSupportFeature", 1)},
      {"reading is read-only", Set(in_, L"GetMaxVol", 1.0f)},
      {"voice 4", Set(in_, L"MagicVoice_Selection", 4)},
      {"voice -1", Set(in_, L"MagicVoice_Selection", -1)},
      {"gain 25", Set(out_, L"EQ_Slider1", 25)},
      {"mute 2", Set(in_, L"MuteControl", 2)},
      {"level 1.5", Set(in_, L"VolumeScalarControl", 1.5f)},
      {"level NaN", Set(in_, L"AAVolumeScalarControl", nan, 0)},
      {"device the library never gave", Set(kNoDevice, L"Enable_EQ_GFX", 1)},
      {"non-ASCII name", Set(out_, L"Enable_EQ_GFX\u00e9", 1)},
      {"name too long", Set(out_, std::wstring(300, L'A').c_str(), 1)},
      {"null name", f_.PropertyControl(out_, nullptr, buffer, nullptr, 1)},
      {"null value", f_.PropertyControl(out_, L"Enable_EQ_GFX", nullptr, nullptr, 0)},
      {"neither get nor set", f_.PropertyControl(out_, L"Enable_EQ_GFX", buffer, nullptr, 2)},
  };
  // The calls above all ran while the array was built, in order. Only their results are checked
  // here.
  for (const Case& c : cases) EXPECT_NE(c.result, 0) << c.what;
  std::wstring text;
  EXPECT_NE(Get(in_, L"NoSuchProperty", text), 0);
  // No refused call may rewrite the state file, not even with the same values.
  EXPECT_EQ(ReadBytes(statePath_), before);
  EXPECT_EQ(Text(in_, L"MagicVoice_Selection"), L"0");
  EXPECT_EQ(Text(in_, L"VolumeScalarControl"), L"0.800000");
}

TEST_F(OsConfLibraryTest, HeadsetWithoutMonitorPath) {
  WriteBytes(statePath_, R"({"HasMonitor": false})");
  Start();
  std::wstring text;
  for (const wchar_t* name : {L"GetAAMaxVol", L"GetAAMinVol", L"GetAAVolStep", L"AAVolumeControl",
                              L"AAMuteControl", L"AAVolumeScalarControl"}) {
    // Monitor properties fail on any channel when the file says the headset has no monitor path.
    EXPECT_NE(Get(in_, name, text, 1), 0) << Narrow(name);
  }
  EXPECT_NE(Set(in_, L"AAMuteControl", 0), 0);
  EXPECT_NE(Set(in_, L"AAVolumeScalarControl", 0.5f, 0), 0);
  EXPECT_EQ(Set(in_, L"VolumeScalarControl", 0.3f), 0);
  EXPECT_EQ(Level(in_, L"VolumeScalarControl"), 30);
  EXPECT_EQ(Numbers(Text(in_, L"GetSupportFeature"))[0] & 0xC, 0) << "no monitor features";
}

TEST_F(OsConfLibraryTest, HeadsetWithoutVoiceChanger) {
  WriteBytes(statePath_, R"({"HasVoiceChanger": false})");
  Start();
  EXPECT_EQ(Numbers(Text(in_, L"GetSupportFeature"))[0] & kOsConfFeatureVoiceChanger, 0);
  std::wstring text;
  EXPECT_NE(Get(in_, L"Enable_MAGICVOICE", text), 0);
  EXPECT_NE(Set(in_, L"Enable_MAGICVOICE", 1), 0);
  EXPECT_NE(Set(in_, L"MagicVoice_Selection", 2), 0);
  // The microphone echo does not depend on the voice changer.
  EXPECT_EQ(Set(in_, L"Enable_MICECHO", 1), 0);
  EXPECT_EQ(Text(in_, L"Enable_MICECHO"), L"1");
}

TEST_F(OsConfLibraryTest, DamagedFileReadsAsDefaultsAndStaysUntilASet) {
  // Four kinds of damage: truncated JSON, JSON that is not an object, binary bytes, and an empty
  // file.
  const std::string damaged[] = {
      R"({"HasMonitor": false, "Properties": {"EQ_Slider1": 4)",  // truncated
      "[1, 2, 3]",
      std::string("\x00\xff\x13 garbage", 11),
      "",
  };
  // Each round starts the library again over the previous start, with no ConfLibUnInit between.
  for (const std::string& bytes : damaged) {
    WriteBytes(statePath_, bytes);
    Start();
    EXPECT_EQ(Text(out_, L"EQ_Slider1"), L"0");
    EXPECT_EQ(Text(in_, L"VolumeScalarControl"), L"0.800000");
    // The truncated text said HasMonitor false, but the whole file is dropped, so the monitor is
    // there.
    EXPECT_EQ(Text(in_, L"GetAAMaxVol"), L"0.00") << "the default headset has a monitor";
    // A gain of 99 is refused. This shows that a refused set leaves the damaged bytes in place.
    EXPECT_NE(Set(out_, L"EQ_Slider1", 99), 0);
    EXPECT_EQ(ReadBytes(statePath_), bytes) << "a damaged file is left as it is";

    // The first accepted set replaces the damaged file with a full state. That is why the
    // microphone's default 80 appears in it.
    ASSERT_EQ(Set(out_, L"EQ_Slider2", -6), 0);
    const Json::Value file = ParseJson(ReadBytes(statePath_));
    EXPECT_EQ(file["Properties"]["EQ_Slider2"].asInt(), -6);
    EXPECT_EQ(file["Microphone"]["Value"].asInt(), 80);
  }
}

TEST_F(OsConfLibraryTest, ValuesOutOfRangeInTheFileReadAsDefaults) {
  // The Microphone range 10 to 5 is inverted and the non-numeric MinDb is dropped, so the default
  // 0 to 100 range and -12 to 30 dB readings are used. Monitor 1000 is clamped, voice 9 is reset,
  // and the string "1" is not a switch value.
  WriteBytes(statePath_, R"({"Microphone": {"Min": 10, "Max": 5, "Value": 3, "MinDb": "x"},
                             "Monitor": {"Value": 1000},
                             "Properties": {"MagicVoice_Selection": 9, "EQ_Slider3": -5,
                                            "Enable_EQ_GFX": "1"}})");
  Start();
  EXPECT_EQ(Text(in_, L"GetMaxVol"), L"30.00");
  EXPECT_EQ(Text(in_, L"VolumeScalarControl"), L"0.030000");    // value 3 of 0..100
  EXPECT_EQ(Text(in_, L"AAVolumeScalarControl"), L"1.000000");  // clamped to the range
  EXPECT_EQ(Text(in_, L"MagicVoice_Selection"), L"0");
  // -5 lies inside the band range, so it is kept as written.
  EXPECT_EQ(Text(out_, L"EQ_Slider3"), L"-5");
  EXPECT_EQ(Text(out_, L"Enable_EQ_GFX"), L"0");
}

TEST_F(OsConfLibraryTest, FailedWriteIsReportedAndKeepsTheOldValue) {
  Start();
  // The file's folder becomes a plain file: nothing can be written there.
  std::filesystem::rename(dir_ + "/sim", dir_ + "/sim-away");
  // A plain file now sits where the folder was, so no state file can be written under it.
  WriteBytes(dir_ + "/sim", "");
  // The failed store is reported with its own code, and the value read back stays the old one.
  EXPECT_EQ(Set(out_, L"EQ_Slider1", 5), kOsConfStoreFailed);
  EXPECT_EQ(Text(out_, L"EQ_Slider1"), L"0");
  EXPECT_NE(Set(in_, L"MuteControl", 1), 0);
  EXPECT_EQ(Text(in_, L"MuteControl"), L"0");
  EXPECT_NE(Set(in_, L"VolumeScalarControl", 0.1f), 0);
  EXPECT_EQ(Text(in_, L"VolumeScalarControl"), L"0.800000");
}

// The program calls from its user-interface thread and from ruvemoctl's;
// calls from two threads at once each see a whole state.
TEST_F(OsConfLibraryTest, CallsFromTwoThreadsAtOnce) {
  Start();
  constexpr int kRounds = 40;
  // Each thread counts into its own element, so no counter is shared between threads.
  int failures[2] = {0, 0};
  std::thread microphone([&] {
    for (int i = 0; i < kRounds; ++i) {
      std::wstring text;
      // i % 101 keeps each level within 0 to 1.
      if (Set(in_, L"VolumeScalarControl", static_cast<float>(i % 101) / 100.0f) != 0 ||
          Get(in_, L"MuteControl", text) != 0) {
        ++failures[0];
      }
    }
  });
  std::thread equaliser([&] {
    for (int i = 0; i < kRounds; ++i) {
      std::wstring text;
      if (Set(out_, L"EQ_Slider1", i % 20 - 10) != 0 || Get(out_, L"EQ_Slider2", text) != 0) {
        ++failures[1];
      }
    }
  });
  microphone.join();
  equaliser.join();
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
  const Json::Value file = ParseJson(ReadBytes(statePath_));
  // The last microphone set is i = 39, a level of 0.39, stored as 39 on the default 0 to 100
  // range.
  EXPECT_EQ(file["Microphone"]["Value"].asInt(), kRounds - 1);
  // The last band gain is 39 % 20 - 10 = 9.
  EXPECT_EQ(file["Properties"]["EQ_Slider1"].asInt(), (kRounds - 1) % 20 - 10);
}

// With no state file and an ALSA card that does not exist, no headset is found.
TEST_F(OsConfLibraryTest, NoHeadsetGivesNoDevicesAndWritesNothing) {
  ::unsetenv("RUVEMO_AUDIO_STATE");
  ::setenv("RUVEMO_ALSA_CARD", "ruvemo-no-such-card", 1);
  EXPECT_EQ(f_.ConfLibInit(), 0);
  EXPECT_EQ(f_.CreateDeviceList(), 0);
  int count = -1;
  EXPECT_EQ(f_.GetDeviceCount(kOsConfFlowOutput, &count), 0);
  EXPECT_EQ(count, 0);
  DeviceRecord record{};
  EXPECT_NE(f_.GetDeviceById(kOsConfFlowInput, 0, &record), 0);
  std::wstring text;
  // A record built by hand, since no device could be fetched.
  EXPECT_NE(Get(DeviceRecord{2, 2, 1, 1}, L"MuteControl", text), 0);
  // No headset means the library creates not even the state folder.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/state"));
  ::unsetenv("RUVEMO_ALSA_CARD");
}

TEST_F(OsConfLibraryTest, WithoutPipeWireTheEffectsAreKeptButWriteNoDropIn) {
  Start();
  // The L"" prefix turns the narrow property name into a wide literal. With no reachable PipeWire,
  // the value reads 0 on both devices.
  EXPECT_EQ(Text(out_, L"" OSCONF_PROPERTY_SOUND_SHAPING), L"0");
  EXPECT_EQ(Text(in_, L"" OSCONF_PROPERTY_SOUND_SHAPING), L"0");
  EXPECT_EQ(Set(out_, L"" OSCONF_PROPERTY_SOUND_SHAPING, 1), kOsConfBadArgument) << "it only reads";
  ASSERT_EQ(Set(out_, L"Enable_EQ_GFX", 1), 0);
  ASSERT_EQ(Set(out_, L"EQ_Slider3", 12), 0);
  ASSERT_EQ(Set(in_, L"Enable_MAGICVOICE", 1), 0);
  EXPECT_EQ(Text(out_, L"EQ_Slider3"), L"12");
  EXPECT_EQ(Text(in_, L"Enable_MAGICVOICE"), L"1");
  // The settings are kept, but no PipeWire drop-in folder appears in the private configuration.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/cfg/pipewire"));
}

}  // namespace
