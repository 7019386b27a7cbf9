// The spectrum packets turned into the keyboard's 25 band levels: handed on
// after three packets and then every third, each level the integer average
// of its old value and four sample differences, and samples far beyond the
// companion's scale kept in range.

#include "shell/music/music_packets.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

std::vector<int32_t> Packet(int32_t firstFour) {
  std::vector<int32_t> samples(CMusicPackets::kSamples, 0);
  for (int i = 0; i < 4; ++i) samples[static_cast<size_t>(i)] = firstFour;
  return samples;
}

TEST(MusicPacketsTest, ThreePacketsAreNeededThenEveryThird) {
  CMusicPackets packets;
  CMusicPackets::Output out;
  std::vector<bool> due;
  for (int i = 0; i < 9; ++i) due.push_back(packets.ProcessSpectrumPacket(Packet(i * 10), &out));
  EXPECT_EQ(due, (std::vector<bool>{false, false, true, false, false, true, false, false, true}));
}

TEST(MusicPacketsTest, ALevelAveragesItsOldValueWithFourDifferences) {
  CMusicPackets packets;
  CMusicPackets::Output out;
  // Differences 8, 8, 8, 8 (sample 4 of each band is not used): (0 + 32) / 4.
  std::vector<int32_t> first = Packet(8);
  first[4] = 1000;
  packets.ProcessSpectrumPacket(first, &out);
  EXPECT_EQ(packets.Levels()[0], 8);
  EXPECT_EQ(packets.Levels()[1], 0);
  // No change: (8 + 0) / 4; then differences of 3 each: (2 + 12) / 4, integer.
  packets.ProcessSpectrumPacket(Packet(8), &out);
  EXPECT_EQ(packets.Levels()[0], 2);
  ASSERT_TRUE(packets.ProcessSpectrumPacket(Packet(5), &out));
  EXPECT_EQ(packets.Levels()[0], 3);
  EXPECT_EQ(out[0], 3.0f);
  for (size_t i = CMusicPackets::kBands; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(MusicPacketsTest, ShortAndExtremePacketsStayInRange) {
  CMusicPackets packets;
  CMusicPackets::Output out;
  packets.ProcessSpectrumPacket(std::vector<int32_t>(3, INT_MAX), &out);
  packets.ProcessSpectrumPacket(std::vector<int32_t>(500, INT_MIN), &out);
  ASSERT_TRUE(packets.ProcessSpectrumPacket({}, &out));
  // Differences are held to a million: a level, the average of itself and
  // four of them, never passes four thirds of that.
  for (int32_t level : packets.Levels()) {
    EXPECT_GE(level, 0);
    EXPECT_LE(level, 1'333'334);
  }
}

}  // namespace
