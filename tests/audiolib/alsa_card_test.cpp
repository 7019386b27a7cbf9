// The ALSA backend: finding the headset's card by its USB id, and the
// library on a real card (RUVEMO_ALSA_CARD names it, for example "Dummy"
// after `modprobe snd-dummy`, or the first card of the machine), skipped
// where the machine has no sound card.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

#include "audiolib/alsa_card.h"
#include "platform/osconf_abi.h"
#include "platform/osconf_loader.h"

namespace {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/ruvemo-alsa-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }
  void Write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(path_ + "/" + name).parent_path());
    std::ofstream(path_ + "/" + name) << text;
  }

 private:
  std::string path_;
};

TEST(AlsaCard, HeadsetCardIsFoundByItsUsbId) {
  TempDir asound;
  ASSERT_FALSE(asound.Path().empty());
  EXPECT_EQ(FindUsbCard(asound.Path(), "0c76:1630"), -1);
  asound.Write("card0/usbid", "046d:0a44\n");
  asound.Write("card1/id", "Headset\n");  // not a USB card
  asound.Write("card3/usbid", "0C76:1630\n");
  asound.Write("card12/usbid", "0c76:1630\n");
  asound.Write("cards", "0 [PCH ]: HDA-Intel\n");
  asound.Write("cardx/usbid", "0c76:1630\n");
  EXPECT_EQ(FindUsbCard(asound.Path(), "0c76:1630"), 3);
  EXPECT_EQ(FindUsbCard(asound.Path() + "/missing", "0c76:1630"), -1);
}

// The card to test on: RUVEMO_ALSA_CARD, else the machine's first card.
std::string TestCard() {
  const char* chosen = std::getenv("RUVEMO_ALSA_CARD");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  std::ifstream cards("/proc/asound/cards");
  int number = -1;
  if (cards >> number && number >= 0) return std::to_string(number);
  return {};
}

int Get(const OsConfFunctions& f, DeviceRecord d, const wchar_t* name, std::wstring& text) {
  alignas(4) unsigned char value[kOsConfValueBufferBytes] = {};
  alignas(4) unsigned char second[kOsConfValueBufferBytes] = {};
  const int32_t channel = -1;
  std::memcpy(second, &channel, sizeof(channel));
  const int result = f.PropertyControl(d, name, value, second, 0);
  if (result == 0) text = reinterpret_cast<const wchar_t*>(value);
  return result;
}

template <typename T>
int Set(const OsConfFunctions& f, DeviceRecord d, const wchar_t* name, T v) {
  alignas(4) unsigned char value[kOsConfValueBufferBytes] = {};
  alignas(4) unsigned char second[kOsConfValueBufferBytes] = {};
  std::memcpy(value, &v, sizeof(v));
  return f.PropertyControl(d, name, value, second, 1);
}

// Levels and mutes on a real card; every control is put back as it was.
TEST(AlsaCard, LibraryWorksOnARealCard) {
  const std::string card = TestCard();
  if (card.empty()) {
    GTEST_SKIP() << "no ALSA sound card on this machine (no /proc/asound/cards); load snd-dummy "
                    "(modprobe snd-dummy) or plug in the headset, or name a card in "
                    "RUVEMO_ALSA_CARD";
  }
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
  if (count == 0) GTEST_SKIP() << "card " << card << " has no microphone or monitor control";
  DeviceRecord in{};
  ASSERT_EQ(f.GetDeviceById(kOsConfFlowInput, 0, &in), 0);
  EXPECT_EQ(in.type, 2);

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
      for (const int32_t muted : {1 - was, was}) {
        ASSERT_EQ(Set(f, in, p.mute, muted), 0);
        ASSERT_EQ(Get(f, in, p.mute, text), 0);
        EXPECT_EQ(std::wcstol(text.c_str(), nullptr, 10), muted);
      }
    }
    if (Get(f, in, p.level, text) == 0) {
      const float was = std::wcstof(text.c_str(), nullptr);
      EXPECT_EQ(Get(f, in, p.maxDb, text), 0) << "a level control has its readings";
      for (const float level : {0.0f, 0.29f, 1.0f}) {
        ASSERT_EQ(Set(f, in, p.level, level), 0);
        ASSERT_EQ(Get(f, in, p.level, text), 0);
        EXPECT_EQ(std::lround(std::wcstod(text.c_str(), nullptr) * 100.0),
                  std::lround(level * 100.0f));
      }
      Set(f, in, p.level, was);
    }
  }
  f.ConfLibUnInit();
  ::unsetenv("RUVEMO_ALSA_CARD");
}

}  // namespace
