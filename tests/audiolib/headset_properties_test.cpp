// The property layer's hand-over to a sound shaper, the part a filter chain
// will build on.

#include "audiolib/headset_properties.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audiolib/simulated_headset.h"
#include "platform/osconf_abi.h"

namespace {

class RecordingShaper : public ISoundShaper {
 public:
  bool Apply(const SoundEffects& before, const SoundEffects& now) override {
    befores.push_back(before);
    applied.push_back(now);
    return true;
  }
  std::vector<SoundEffects> befores;
  std::vector<SoundEffects> applied;
};

class ShaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ruvemo-shaper-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static int SetInt(CHeadsetProperties& p, int type, const char* name, int32_t v) {
    unsigned char bits[4];
    std::memcpy(bits, &v, sizeof(bits));
    return p.Set(type, name, bits);
  }

  std::string dir_;
};

TEST_F(ShaperTest, EveryStoredChangeHandsTheWholeSetOver) {
  CStateFile file(dir_ + "/headset.json");
  file.Load();
  CSimulatedHeadset headset(file);
  RecordingShaper shaper;
  CHeadsetProperties properties(headset, file, HeadsetTraits{true}, &shaper);
  // Nothing is shaped at start: the chains of the settings as they are
  // already exist (or were removed by the user).
  ASSERT_EQ(shaper.applied.size(), 0u);

  ASSERT_EQ(SetInt(properties, kOsConfTypeOutput, "Enable_EQ_GFX", 1), 0);
  ASSERT_EQ(SetInt(properties, kOsConfTypeOutput, "EQ_Slider3", -4), 0);
  ASSERT_EQ(SetInt(properties, kOsConfTypeInput, "Enable_MAGICVOICE", 1), 0);
  ASSERT_EQ(SetInt(properties, kOsConfTypeInput, "MagicVoice_Selection", 2), 0);
  ASSERT_EQ(shaper.applied.size(), 4u);
  EXPECT_FALSE(shaper.befores[0].equaliserOn);
  EXPECT_TRUE(shaper.applied[0].equaliserOn);
  EXPECT_EQ(shaper.befores[3].voice, 0);
  const SoundEffects& last = shaper.applied.back();
  EXPECT_TRUE(last.equaliserOn);
  EXPECT_EQ(last.bands[2], -4);
  EXPECT_EQ(last.bands[0], 0);
  EXPECT_TRUE(last.voiceChangerOn);
  EXPECT_EQ(last.voice, 2);

  // Refused, unchanged and mixer values are not the shaper's business.
  EXPECT_NE(SetInt(properties, kOsConfTypeOutput, "EQ_Slider3", 40), 0);
  EXPECT_EQ(SetInt(properties, kOsConfTypeOutput, "EQ_Slider3", -4), 0);
  EXPECT_EQ(SetInt(properties, kOsConfTypeInput, "MuteControl", 1), 0);
  std::wstring text;
  EXPECT_EQ(properties.Get(kOsConfTypeOutput, "EQ_Slider3", text), 0);
  EXPECT_EQ(shaper.applied.size(), 4u);
}

TEST_F(ShaperTest, FailedStoreHandsNothingOver) {
  CStateFile file(dir_ + "/sub/headset.json");
  file.Load();
  CSimulatedHeadset headset(file);
  RecordingShaper shaper;
  CHeadsetProperties properties(headset, file, HeadsetTraits{true}, &shaper);
  // The file's folder cannot be made: a plain file holds its name.
  std::ofstream(dir_ + "/sub") << "";
  EXPECT_EQ(SetInt(properties, kOsConfTypeOutput, "Enable_EQ_GFX", 1), kOsConfStoreFailed);
  EXPECT_EQ(shaper.applied.size(), 0u);
  EXPECT_FALSE(properties.Effects().equaliserOn);
}

}  // namespace
