/*
 * Tests, without any card, the mapping between the library's levels, decibels and mutes and the
 * values of ALSA controls. RawFromScalar and ScalarFromRaw convert a 0..1 level to and from a
 * min..max range, and LevelOfRaw prefers a remembered level while the control still holds the raw
 * value written. The linear dB helpers use the dB bounds a range carries, and
 * ChooseHeadsetControls picks microphone and monitor element names from a card's control list.
 */
#include "audiolib/control_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Traced: 0.5 on 0..31 is 15.5, rounded to 16, and 0.5 on -20..10 is -20 + 15 = -5. The float
// 0.29f is just under 0.29, so 28.99999 must round, not truncate, to 29. Values a hair outside
// 0..1 snap to the ends, while 1.01, negatives, NaN, infinity and a range with no span give no raw
// value.
TEST(ControlMapping, LevelsMapOntoTheControlRangeAndRefuseWhatIsNoLevel) {
  const ControlRange percent{0, 100};
  const ControlRange coarse{0, 31};
  const ControlRange offset{-20, 10};
  struct Case {
    ControlRange range;
    double scalar;
    std::optional<long> raw;
  } cases[] = {
      {percent, 0.0, 0},
      {percent, 1.0, 100},
      {percent, 0.29f, 29},  // the float the program sends for 29
      {coarse, 0.5, 16},
      {coarse, 1.0, 31},
      {offset, 0.0, -20},
      {offset, 0.5, -5},
      {offset, 1.0, 10},
      {percent, 1.0 + 1e-7, 100},  // rounding past the end is the end
      {percent, -1e-7, 0},
      {percent, 1.01, std::nullopt},
      {percent, -0.5, std::nullopt},
      {percent, std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {percent, std::numeric_limits<double>::infinity(), std::nullopt},
      {ControlRange{5, 5}, 0.5, std::nullopt},  // one value carries no level
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RawFromScalar(c.scalar, c.range), c.raw)
        << c.scalar << " on " << c.range.min << ".." << c.range.max;
  }
  // -5 on -20..10 is 15 / 30 = 0.5.
  EXPECT_DOUBLE_EQ(ScalarFromRaw(-5, offset), 0.5);
  EXPECT_DOUBLE_EQ(ScalarFromRaw(99, offset), 1.0);  // a value past the range is clamped
}

// Every level 0 to 100 reads back as set, on a control as fine as the
// program's hundredths and on a coarse one while it holds the value set.
TEST(ControlMapping, EveryPercentReadsBackAsSet) {
  // Ranges finer than, equal to and coarser than hundredths.
  for (const ControlRange range :
       {ControlRange{0, 100}, ControlRange{0, 31}, ControlRange{0, 8065}}) {
    for (int level = 0; level <= 100; ++level) {
      const float sent = static_cast<float>(level) / 100.0f;
      // value() throws if a level has no raw value, so every hundredth from 0 to 1 must map.
      const long raw = RawFromScalar(sent, range).value();
      // With the remembered level even the coarse range reads back exactly: level 1 gives raw
      // round(0.31) = 0, and 0 / 31 alone would read 0.
      const double read = LevelOfRaw(raw, range, RememberedLevel{raw, sent});
      EXPECT_EQ(std::lround(read * 100.0), level) << "range 0.." << range.max;
    }
  }
}

TEST(ControlMapping, RememberedLevelHoldsOnlyWhileTheControlKeepsItsValue) {
  const ControlRange coarse{0, 31};
  const RememberedLevel last{16, 0.5};
  EXPECT_DOUBLE_EQ(LevelOfRaw(16, coarse, last), 0.5);
  // Someone else moved the control: the card's own value counts.
  EXPECT_DOUBLE_EQ(LevelOfRaw(31, coarse, last), 1.0);
  // With nothing remembered, raw 16 reads 16 / 31.
  EXPECT_DOUBLE_EQ(LevelOfRaw(16, coarse, std::nullopt), 16.0 / 31.0);
}

TEST(ControlMapping, LinearDecibels) {
  const ControlRange mic{0, 100, true, -12.0, 30.0};
  EXPECT_DOUBLE_EQ(LinearDbOfRaw(0, mic), -12.0);
  EXPECT_DOUBLE_EQ(LinearDbOfRaw(100, mic), 30.0);
  // 80 of 0..100 is -12 + 0.8 * 42 = 21.6 dB, and the step is 42 / 100 = 0.42; dB beyond either
  // end clamps to it, and NaN gives raw 0.
  EXPECT_NEAR(LinearDbOfRaw(80, mic), 21.6, 1e-9);
  EXPECT_EQ(LinearRawOfDb(21.6, mic), 80);
  EXPECT_EQ(LinearRawOfDb(-99.0, mic), 0);
  EXPECT_EQ(LinearRawOfDb(99.0, mic), 100);
  EXPECT_EQ(LinearRawOfDb(std::numeric_limits<double>::quiet_NaN(), mic), 0);
  EXPECT_NEAR(DbStep(mic), 0.42, 1e-9);
  EXPECT_DOUBLE_EQ(DbStep(ControlRange{0, 31}), 1.0);  // no dB range: one step
}

TEST(ControlMapping, SwitchOnMeansNotMuted) {
  EXPECT_FALSE(MutedFromSwitch(true));
  EXPECT_TRUE(MutedFromSwitch(false));
  EXPECT_TRUE(SwitchFromMuted(false));
  EXPECT_FALSE(SwitchFromMuted(true));
}

// Names must match exactly ("Mic Volume" is not taken), and side-tone is preferred over Mic
// Playback when a card has both. A monitor volume and switch come from the same family: with only
// the side-tone switch, the Mic Playback Volume is not paired with it and the monitor volume stays
// empty.
TEST(ControlMapping, ControlsAreChosenByNameAndPairsStayPairs) {
  const std::string kMicVol = "Mic Capture Volume", kMicSw = "Mic Capture Switch";
  const std::string kSideVol = "Sidetone Playback Volume", kSideSw = "Sidetone Playback Switch";
  const std::string kPlayVol = "Mic Playback Volume", kPlaySw = "Mic Playback Switch";
  struct Case {
    const char* what;
    std::vector<std::string> card;
    HeadsetControlNames want;
  } cases[] = {
      {"side tone",
       {"PCM Playback Volume", kMicVol, kMicSw, kSideVol, kSideSw, kPlayVol, kPlaySw},
       {kMicVol, kMicSw, kSideVol, kSideSw}},
      {"mic playback", {kMicVol, kMicSw, kPlayVol, kPlaySw}, {kMicVol, kMicSw, kPlayVol, kPlaySw}},
      {"side-tone switch only", {kMicVol, kSideSw, kPlayVol}, {kMicVol, "", "", kSideSw}},
      {"no monitor", {kMicVol, kMicSw, "Speaker Playback Volume"}, {kMicVol, kMicSw, "", ""}},
      {"nothing", {"Master Volume", "Mic Volume"}, {}},
  };
  for (const Case& c : cases) {
    const HeadsetControlNames got = ChooseHeadsetControls(c.card);
    EXPECT_EQ(got.micVolume, c.want.micVolume) << c.what;
    EXPECT_EQ(got.micSwitch, c.want.micSwitch) << c.what;
    EXPECT_EQ(got.monitorVolume, c.want.monitorVolume) << c.what;
    EXPECT_EQ(got.monitorSwitch, c.want.monitorSwitch) << c.what;
  }
}

}  // namespace
