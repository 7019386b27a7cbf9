// The ALSA backend: finding the headset's card by its USB id; the library on
// a fake card (an ALSA control plug-in of the tests, with the controls a
// headset's card has, or hostile ones); and on a real card (RUVEMO_ALSA_CARD
// names it, for example "Dummy" after `modprobe snd-dummy`, or the first card
// of the machine), skipped where the machine has no sound card.

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audiolib/alsa_card.h"
#include "platform/osconf_abi.h"
#include "platform/osconf_loader.h"

namespace {

// Makes a fresh folder under /tmp when constructed and deletes it with everything inside when
// destroyed. Path() is empty if mkdtemp failed, so each user asserts it is non-empty before
// writing.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/ruvemo-alsa-XXXXXX";
    // mkdtemp rewrites the XXXXXX of pattern in place with the name it created, so path_ gets the
    // real folder; on failure path_ stays empty.
    if (::mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }
  // Parent folders are made first, so a name such as "card3/usbid" works without creating the card
  // folder separately; the temporary ofstream is flushed and closed at the end of the statement.
  void Write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(path_ + "/" + name).parent_path());
    std::ofstream(path_ + "/" + name) << text;
  }

 private:
  std::string path_;
};

// Builds a fake /proc/asound tree in a temporary folder. card1 has no usbid file, card3 matches
// with upper-case hex, and card12 matches too, yet 3 is expected: the id match must ignore hex
// case, and of two matches the lower card number wins. The "cards" file and the non-numeric
// "cardx" folder must not be taken for cards.
TEST(AlsaCard, HeadsetCardIsFoundByItsUsbId) {
  TempDir asound;
  ASSERT_FALSE(asound.Path().empty());
  // An empty tree gives -1, the result for no matching card.
  EXPECT_EQ(FindUsbCard(asound.Path(), "0c76:1630"), -1);
  asound.Write("card0/usbid", "046d:0a44\n");
  asound.Write("card1/id", "Headset\n");  // not a USB card
  asound.Write("card3/usbid", "0C76:1630\n");
  asound.Write("card12/usbid", "0c76:1630\n");
  asound.Write("cards", "0 [PCH ]: HDA-Intel\n");
  asound.Write("cardx/usbid", "0c76:1630\n");
  EXPECT_EQ(FindUsbCard(asound.Path(), "0c76:1630"), 3);
  // A root that does not exist also yields -1 rather than an error.
  EXPECT_EQ(FindUsbCard(asound.Path() + "/missing", "0c76:1630"), -1);
}

// Returns the leading number of /proc/asound/cards, the first card's number, as text.
std::string FirstCard() {
  std::ifstream cards("/proc/asound/cards");
  int number = -1;
  // The read fails on a missing file or on text that does not start with an integer, and a
  // negative number is refused; all of these give an empty string.
  if (cards >> number && number >= 0) return std::to_string(number);
  return {};
}

// The card to test on: RUVEMO_ALSA_CARD, else the machine's first card, else
// the dummy card of snd-dummy where the module can be loaded (as root, with
// modprobe). Empty with the reason in why when there is none.
std::string TestCard(std::string& why) {
  // A non-empty variable wins even when no such card exists; an empty value counts as unset.
  const char* chosen = std::getenv("RUVEMO_ALSA_CARD");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  std::string card = FirstCard();
  if (!card.empty()) return card;
  // Each failing check leaves card empty and stores its own reason in why, for the skip message of
  // the real-card test.
  if (::geteuid() != 0) {
    why = "no ALSA sound card, and only root may load snd-dummy";
  } else if (std::system("command -v modprobe >/dev/null 2>&1") != 0) {
    why = "no ALSA sound card, and no modprobe to load snd-dummy (a container?)";
  } else if (std::system("modprobe snd-dummy >/dev/null 2>&1") != 0) {
    why = "no ALSA sound card, and snd-dummy does not load here";
  } else {
    // After the module loads, the card list is read again, and the newly visible card becomes the
    // test card.
    card = FirstCard();
    if (card.empty()) why = "snd-dummy loaded, but ALSA shows no card";
  }
  return card;
}

// Reads a property through PropertyControl in mode 0. The second buffer carries the channel -1 in
// its first four bytes, and on success value holds a wide string. text is assigned only on
// success, so a failed read leaves the caller's text as it was.
int Get(const OsConfFunctions& f, DeviceRecord d, const wchar_t* name, std::wstring& text) {
  // Zero-filled buffers keep the wide string terminated even if the library writes fewer bytes;
  // alignas(4) lets the bytes be read as int32_t or as wchar_t, which is four bytes on Linux.
  alignas(4) unsigned char value[kOsConfValueBufferBytes] = {};
  alignas(4) unsigned char second[kOsConfValueBufferBytes] = {};
  const int32_t channel = -1;
  std::memcpy(second, &channel, sizeof(channel));
  const int result = f.PropertyControl(d, name, value, second, 0);
  if (result == 0) text = reinterpret_cast<const wchar_t*>(value);
  return result;
}

// Writes a property in mode 1 by copying the raw bytes of v into the front of the value buffer.
// The type of v therefore decides the bits sent: callers pass int32_t for mutes and sliders and
// float for levels and dB.
template <typename T>
int Set(const OsConfFunctions& f, DeviceRecord d, const wchar_t* name, T v) {
  alignas(4) unsigned char value[kOsConfValueBufferBytes] = {};
  alignas(4) unsigned char second[kOsConfValueBufferBytes] = {};
  std::memcpy(value, &v, sizeof(v));
  return f.PropertyControl(d, name, value, second, 1);
}

// The library on the fake card of a scenario (tests/support/fake_alsa_ctl.cpp).
class FakeCardTest : public ::testing::Test {
 protected:
  // Writes an ALSA configuration that registers the tests' control plug-in as type ruvemo_fake and
  // declares one ctl.ruvemo_<scenario> device per scenario. Those names can then be opened like
  // card names. It then moves the library's state under the temporary folder and loads the
  // library.
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    std::string config =
        std::string("ctl_type.ruvemo_fake { lib \"") + RUVEMO_FAKE_ALSA_CTL + "\" }\n";
    // For "sidetone" this adds: ctl.ruvemo_sidetone { type ruvemo_fake scenario "sidetone" }.
    for (const char* scenario : {"sidetone", "micplayback", "nomonitor", "hostile"}) {
      config += std::string("ctl.ruvemo_") + scenario + " { type ruvemo_fake scenario \"" +
                scenario + "\" }\n";
    }
    // Every scenario is declared in the one file, because the configuration of a later test's
    // folder may never be read.
    dir_.Write("asound.conf", config);
    // The ALSA configuration is read once per process, on first use.
    ::setenv("ALSA_CONFIG_PATH", (dir_.Path() + "/asound.conf").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir_.Path() + "/state").c_str(), 1);
    ::unsetenv("RUVEMO_AUDIO_STATE");
    ASSERT_EQ(loader_.Load(), OsConfLoad::kLoaded) << loader_.Error();
  }
  // Releases the library so the next test's ConfLibInit starts afresh, and drops the card variable
  // so later tests do not inherit a fake card.
  void TearDown() override {
    loader_.Functions().ConfLibUnInit();
    ::unsetenv("RUVEMO_ALSA_CARD");
  }

  // Starts the library on the card; false when it offers no devices.
  bool Start(const std::string& card) {
    ::setenv("RUVEMO_ALSA_CARD", card.c_str(), 1);
    // Start may run twice in one test; the state-file test relies on the second init reading back
    // what the first stored.
    EXPECT_EQ(f().ConfLibInit(), 0);
    int count = 0;
    EXPECT_EQ(f().GetDeviceCount(kOsConfFlowInput, &count), 0);
    // With no devices it returns before asking for any, leaving in_ and out_ zeroed.
    if (count == 0) return false;
    EXPECT_EQ(f().GetDeviceById(kOsConfFlowInput, 0, &in_), 0);
    EXPECT_EQ(f().GetDeviceById(kOsConfFlowOutput, 0, &out_), 0);
    return true;
  }
  const OsConfFunctions& f() const { return loader_.Functions(); }
  // Expects the read to succeed. On failure the message names the property, copying the wide name
  // into bytes one character at a time, which suits the ASCII names used here.
  std::wstring Text(DeviceRecord d, const wchar_t* name) {
    std::wstring text;
    EXPECT_EQ(Get(f(), d, name, text), 0) << std::string(name, name + std::wcslen(name));
    return text;
  }
  // Both channels of a control, read past the library.
  std::vector<long> CardValues(const std::string& card, const char* control) {
    snd_ctl_t* ctl = nullptr;
    std::vector<long> values;
    if (snd_ctl_open(&ctl, card.c_str(), 0) < 0) return values;
    snd_ctl_elem_value_t* v;
    snd_ctl_elem_value_alloca(&v);
    snd_ctl_elem_value_set_interface(v, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_value_set_name(v, control);
    if (snd_ctl_elem_read(ctl, v) == 0) {
      values = {snd_ctl_elem_value_get_integer(v, 0), snd_ctl_elem_value_get_integer(v, 1)};
    }
    snd_ctl_close(ctl);
    return values;
  }

  // dir_ is declared before loader_, so it outlives the loader when the fixture is destroyed.
  TempDir dir_;
  COsConfLoader loader_;
  DeviceRecord in_{};
  DeviceRecord out_{};
};

TEST_F(FakeCardTest, MicrophoneAndSidetoneGoToTheirControls) {
  const std::string card = "ruvemo_sidetone";
  ASSERT_TRUE(Start(card));
  // Microphone: 20 of 0..31 spanning -12 to 34.5 dB, switch on.
  EXPECT_EQ(Text(in_, L"VolumeScalarControl"), L"0.645161");
  // The step is (34.5 - -12) / 31 = 1.50 dB, so raw 20 reads -12 + 20 * 1.5 = 18.00 dB, and the
  // scalar is 20 / 31 = 0.645161.
  EXPECT_EQ(Text(in_, L"GetMaxVol"), L"34.50");
  EXPECT_EQ(Text(in_, L"GetMinVol"), L"-12.00");
  EXPECT_EQ(Text(in_, L"GetVolStep"), L"1.50");
  EXPECT_EQ(Text(in_, L"VolumeControl"), L"18.00");
  EXPECT_EQ(Text(in_, L"MuteControl"), L"0");

  // 0.29f * 31 = 8.99 rounds to raw 9, written to both channels.
  ASSERT_EQ(Set(f(), in_, L"VolumeScalarControl", 0.29f), 0);
  EXPECT_EQ(CardValues(card, "Mic Capture Volume"), (std::vector<long>{9, 9}));
  // This reads 0.290000 rather than 9 / 31 = 0.290323 because the level set is remembered while
  // the card still holds 9; the dB reading is -12 + 9 * 1.5 = 1.50.
  EXPECT_EQ(Text(in_, L"VolumeScalarControl"), L"0.290000");
  EXPECT_EQ(Text(in_, L"VolumeControl"), L"1.50");
  // Muting turns the switch off, so both channels read 0.
  ASSERT_EQ(Set(f(), in_, L"MuteControl", 1), 0);
  EXPECT_EQ(CardValues(card, "Mic Capture Switch"), (std::vector<long>{0, 0}));
  EXPECT_EQ(Text(in_, L"MuteControl"), L"1");
  // VolumeControl takes dB as a float: -12 dB is the bottom of the range, raw 0.
  ASSERT_EQ(Set(f(), in_, L"VolumeControl", -12.0f), 0);
  EXPECT_EQ(CardValues(card, "Mic Capture Volume"), (std::vector<long>{0, 0}));

  // Monitor: the side-tone controls (0..8, -24 to 0 dB, switch off), not Mic Playback.
  EXPECT_EQ(Text(in_, L"GetAAMaxVol"), L"0.00");
  EXPECT_EQ(Text(in_, L"GetAAMinVol"), L"-24.00");
  // (0 - -24) / 8 = 3.00 dB per step, and AAMuteControl 1 reflects the switch being off.
  EXPECT_EQ(Text(in_, L"GetAAVolStep"), L"3.00");
  EXPECT_EQ(Text(in_, L"AAMuteControl"), L"1");
  ASSERT_EQ(Set(f(), in_, L"AAMuteControl", 0), 0);
  ASSERT_EQ(Set(f(), in_, L"AAVolumeScalarControl", 1.0f), 0);
  EXPECT_EQ(CardValues(card, "Sidetone Playback Switch"), (std::vector<long>{1, 1}));
  EXPECT_EQ(CardValues(card, "Sidetone Playback Volume"), (std::vector<long>{8, 8}));
  // Mic Playback must keep its values, which shows the side-tone pair was the one written.
  EXPECT_EQ(CardValues(card, "Mic Playback Volume"), (std::vector<long>{0, 0}));
  EXPECT_EQ(CardValues(card, "Mic Playback Switch"), (std::vector<long>{1, 1}));
  // Raw 8 reads -24 + 8 * 3 = 0.00 dB.
  EXPECT_EQ(Text(in_, L"AAVolumeControl"), L"0.00");

  // Another mixer moves the control: the card's value counts.
  snd_ctl_t* ctl = nullptr;
  ASSERT_EQ(snd_ctl_open(&ctl, card.c_str(), 0), 0);
  snd_ctl_elem_value_t* v;
  snd_ctl_elem_value_alloca(&v);
  snd_ctl_elem_value_set_interface(v, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_value_set_name(v, "Sidetone Playback Volume");
  snd_ctl_elem_value_set_integer(v, 0, 2);
  snd_ctl_elem_value_set_integer(v, 1, 2);
  // snd_ctl_elem_write returns a non-negative count on success, not only 0.
  ASSERT_GE(snd_ctl_elem_write(ctl, v), 0);
  snd_ctl_close(ctl);
  // Raw 2 differs from the remembered 8, so the card's own value counts: 2 / 8 = 0.25.
  EXPECT_EQ(Text(in_, L"AAVolumeScalarControl"), L"0.250000");
}

TEST_F(FakeCardTest, MonitorFallsBackToMicPlayback) {
  const std::string card = "ruvemo_micplayback";
  ASSERT_TRUE(Start(card));
  EXPECT_EQ(Text(in_, L"GetAAMinVol"), L"-30.00");
  // On the -10..10 range a level of 0.5 is -10 + 0.5 * 20 = raw 0.
  ASSERT_EQ(Set(f(), in_, L"AAVolumeScalarControl", 0.5f), 0);
  EXPECT_EQ(CardValues(card, "Mic Playback Volume"), (std::vector<long>{0, 0}));  // -10..10
  // Muting the monitor turns the Mic Playback switch off.
  ASSERT_EQ(Set(f(), in_, L"AAMuteControl", 1), 0);
  EXPECT_EQ(CardValues(card, "Mic Playback Switch"), (std::vector<long>{0, 0}));
}

TEST_F(FakeCardTest, CardWithoutMonitorFailsTheMonitorAlone) {
  ASSERT_TRUE(Start("ruvemo_nomonitor"));
  std::wstring text;
  EXPECT_NE(Get(f(), in_, L"GetAAMaxVol", text), 0);
  EXPECT_NE(Get(f(), in_, L"AAMuteControl", text), 0);
  EXPECT_NE(Set(f(), in_, L"AAVolumeScalarControl", 0.5f), 0);
  EXPECT_EQ(Set(f(), in_, L"VolumeScalarControl", 0.5f), 0);
  // The microphone still works, and 0.5 reads back exactly through the remembered level.
  EXPECT_EQ(Text(in_, L"VolumeScalarControl"), L"0.500000");
}

TEST_F(FakeCardTest, ControlsOfTheWrongKindAreNotUsedAndRefusedWritesFail) {
  ASSERT_TRUE(Start("ruvemo_hostile"));
  std::wstring text;
  // A "volume" that is a switch, and a volume with a single value, carry no level.
  EXPECT_NE(Get(f(), in_, L"VolumeScalarControl", text), 0);
  EXPECT_NE(Get(f(), in_, L"GetAAMaxVol", text), 0);
  // The switch that refuses every write: the failure is reported and the
  // reading stays.
  EXPECT_EQ(Text(in_, L"MuteControl"), L"0");
  // A refused write must give kOsConfDeviceFailed specifically, not just any non-zero status.
  EXPECT_EQ(Set(f(), in_, L"MuteControl", 1), kOsConfDeviceFailed);
  EXPECT_EQ(Text(in_, L"MuteControl"), L"0");
}

TEST_F(FakeCardTest, WhatTheCardCannotDoIsKeptInTheStateFile) {
  ASSERT_TRUE(Start("ruvemo_sidetone"));
  // The state file lies under the XDG_STATE_HOME set in SetUp.
  const std::string file = dir_.Path() + "/state/Brivo75/headset-audio.json";
  EXPECT_EQ(Text(out_, L"EQ_Slider4"), L"0");
  EXPECT_EQ(Text(in_, L"Enable_MAGICVOICE"), L"0");
  // Values with no card control read as 0 by default, and neither starting nor reading creates the
  // file.
  EXPECT_FALSE(std::filesystem::exists(file)) << "starting and reading write nothing";
  ASSERT_EQ(Set(f(), out_, L"EQ_Slider4", -3), 0);
  ASSERT_EQ(Set(f(), in_, L"MagicVoice_Selection", 2), 0);
  // A second start must recover both stored values from the state file.
  ASSERT_TRUE(Start("ruvemo_sidetone"));
  EXPECT_EQ(Text(out_, L"EQ_Slider4"), L"-3");
  EXPECT_EQ(Text(in_, L"MagicVoice_Selection"), L"2");
  std::ifstream in(file);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The exact text, including the spaces around the colon, is searched, so a change in the file's
  // formatting fails this check.
  EXPECT_NE(bytes.find("\"EQ_Slider4\" : -3"), std::string::npos) << bytes;
}

// A card that cannot be opened still lets ConfLibInit return 0; it only leaves the device count at
// 0.
TEST_F(FakeCardTest, CardThatIsNotThereGivesNoDevices) {
  EXPECT_FALSE(Start("ruvemo_no_such_card"));
}

// Levels and mutes on a real card; every control is put back as it was.
TEST(AlsaCard, LibraryWorksOnARealCard) {
  std::string why;
  // TestCard may load snd-dummy as a side effect when run as root.
  const std::string card = TestCard(why);
  if (card.empty()) {
    GTEST_SKIP() << why
                 << "; plug in the headset, load snd-dummy or name a card in "
                    "RUVEMO_ALSA_CARD to run this test";
  }
  // A fresh state folder keeps this run away from the user's stored settings.
  TempDir state;
  ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
  ::unsetenv("RUVEMO_AUDIO_STATE");
  ::setenv("RUVEMO_ALSA_CARD", card.c_str(), 1);
  COsConfLoader loader;
  ASSERT_EQ(loader.Load(), OsConfLoad::kLoaded) << loader.Error();
  const OsConfFunctions& f = loader.Functions();
  ASSERT_EQ(f.ConfLibInit(), 0);
  int count = 0;
  ASSERT_EQ(f.GetDeviceCount(kOsConfFlowInput, &count), 0);
  // A card without the controls is skipped rather than failed.
  if (count == 0) GTEST_SKIP() << "card " << card << " has no microphone or monitor control";
  DeviceRecord in{};
  ASSERT_EQ(f.GetDeviceById(kOsConfFlowInput, 0, &in), 0);
  EXPECT_EQ(in.type, 2);

  // The property names of the microphone path and of the monitor (AA) path. A path whose mute or
  // level read fails is skipped, since a card may lack either.
  struct Path {
    const wchar_t* mute;
    const wchar_t* level;
    const wchar_t* maxDb;
  } paths[] = {{L"MuteControl", L"VolumeScalarControl", L"GetMaxVol"},
               {L"AAMuteControl", L"AAVolumeScalarControl", L"GetAAMaxVol"}};
  for (const Path& p : paths) {
    std::wstring text;
    if (Get(f, in, p.mute, text) == 0) {
      const int32_t was = std::wcstol(text.c_str(), nullptr, 10);
      // Sets the opposite value and then the original, e.g. 0 gives 1 then 0, so the switch ends
      // as found; this assumes the reading is 0 or 1.
      for (const int32_t muted : {1 - was, was}) {
        ASSERT_EQ(Set(f, in, p.mute, muted), 0);
        ASSERT_EQ(Get(f, in, p.mute, text), 0);
        EXPECT_EQ(std::wcstol(text.c_str(), nullptr, 10), muted);
      }
    }
    if (Get(f, in, p.level, text) == 0) {
      const float was = std::wcstof(text.c_str(), nullptr);
      EXPECT_EQ(Get(f, in, p.maxDb, text), 0) << "a level control has its readings";
      // Compared in hundredths: 0.29f * 100 is 28.99999..., which lround makes 29 on both sides.
      for (const float level : {0.0f, 0.29f, 1.0f}) {
        ASSERT_EQ(Set(f, in, p.level, level), 0);
        ASSERT_EQ(Get(f, in, p.level, text), 0);
        EXPECT_EQ(std::lround(std::wcstod(text.c_str(), nullptr) * 100.0),
                  std::lround(level * 100.0f));
      }
      // Puts the original level back; the status of this write is not checked.
      Set(f, in, p.level, was);
    }
  }
  // Later tests in the process must not see this card named.
  f.ConfLibUnInit();
  ::unsetenv("RUVEMO_ALSA_CARD");
}

}  // namespace
