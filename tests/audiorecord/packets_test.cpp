// The companion's frames, levels and WAV reading, without any process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "audiorecord/client/audio_wire.h"
#include "audiorecord/level_meter.h"
#include "audiorecord/wav_file.h"

namespace {

// Builds `count` samples of a sine at `hz`, taking a 48 kHz rate; at 440 Hz that is about 48000 /
// 440 ≈ 109 samples per cycle, and `amplitude` sets the peak.
std::vector<float> Tone(float hz, float amplitude, size_t count) {
  std::vector<float> out(count);
  for (size_t i = 0; i < count; ++i)
    out[i] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * hz * i / 48000.0f);
  return out;
}

TEST(AudioWire, FramesRoundTripAndMalformedOnesAreRefused) {
  std::vector<int32_t> samples(500);
  for (int i = 0; i < 500; ++i) samples[i] = i * 7 - 1700;
  const auto bytes = audiowire::EncodeFrame(audiowire::kSpectrumFrame, samples);
  // An encoded frame is an 8-byte header followed by four bytes per value: 8 + 500 × 4 = 2008
  // bytes.
  ASSERT_EQ(bytes.size(), 8u + 2000u);
  const auto frame = audiowire::DecodeFrame(bytes);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->type, audiowire::kSpectrumFrame);
  EXPECT_EQ(frame->values, samples);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Dropping the last byte leaves the final value one byte short of its four.
  auto truncated = bytes;
  truncated.pop_back();
  const int32_t five[5] = {};
  // Level frames are built here with six values, so a frame of five (`five`) is the wrong count
  // for that type.
  auto lying = audiowire::EncodeFrame(audiowire::kLevelFrame, std::vector<int32_t>(6));
  lying[4] = 7;  // count says 7, six values follow
  // Every case must be refused; the message is printed beside a failing case.
  const Case bad[] = {
      {"shorter than the header", {1, 0, 0}},
      {"cut in a value", truncated},
      {"count differs from the length", lying},
      {"known type, wrong count", audiowire::EncodeFrame(audiowire::kLevelFrame, five)},
      {"message without its value", audiowire::EncodeFrame(audiowire::kMessageFrame, {five, 1})},
  };
  // `DecodeFrame` returns something testable as a boolean, and it is empty on refusal.
  for (const auto& c : bad) EXPECT_FALSE(audiowire::DecodeFrame(c.bytes)) << c.what;
  // Types of later versions still decode, so a receiver can skip them.
  EXPECT_TRUE(audiowire::DecodeFrame(audiowire::EncodeFrame(77, five)));
}

// `EncodeStyle` clamps each level into 0..9, and a green of 0 goes out as 1.
TEST(AudioWire, StyleSendsGreenZeroAsOneAndClampsLevels) {
  struct Case {
    int r, g, b;
    std::vector<int32_t> sent;
  };
  // Worked cases: (12, -4, 40) clamps to (9, 0, 9), and the green 0 then becomes 1, giving {9, 1,
  // 9}; (-1, 5, 0) clamps only red, giving {0, 5, 0}.
  const Case cases[] = {
      {3, 0, 7, {3, 1, 7}}, {0, 0, 0, {0, 1, 0}},    {9, 9, 9, {9, 9, 9}},
      {2, 1, 5, {2, 1, 5}}, {12, -4, 40, {9, 1, 9}}, {-1, 5, 0, {0, 5, 0}},
  };
  for (const auto& c : cases) {
    const auto frame = audiowire::DecodeFrame(audiowire::EncodeStyle(c.r, c.g, c.b));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->type, audiowire::kStyleFrame);
    EXPECT_EQ(frame->values, c.sent) << c.r << "," << c.g << "," << c.b;
  }
}

// The first three of the six levels are colour channels and `kBassIndex`..`kTrebleIndex` are the
// bands; a tone must drive its own band above 200 and keep every other band more than 80 below it.
TEST(LevelMeter, ToneLightsItsBand) {
  struct Case {
    float hz;
    int band;  // index into the six levels
  };
  const Case cases[] = {{60, CLevelMeter::kBassIndex},     {180, CLevelMeter::kBassIndex},
                        {440, CLevelMeter::kMidIndex},     {1500, CLevelMeter::kMidIndex},
                        {3000, CLevelMeter::kTrebleIndex}, {9000, CLevelMeter::kTrebleIndex}};
  for (const auto& c : cases) {
    CLevelMeter meter;
    meter.SetStyle(9, 9, 9);
    // Exactly one analysis window of samples, so `Compute` sees a full window.
    meter.Push(Tone(c.hz, 0.5f, CLevelMeter::kWindow));
    const LevelArray levels = meter.Compute();
    for (int band = CLevelMeter::kBassIndex; band <= CLevelMeter::kTrebleIndex; ++band) {
      if (band == c.band)
        EXPECT_GT(levels[band], 200) << c.hz << " Hz";
      else
        EXPECT_LT(levels[band], levels[c.band] - 80) << c.hz << " Hz, band " << band;
    }
    // With every style level at 9 the colour follows the bands one to one.
    EXPECT_EQ(levels[c.band - CLevelMeter::kBassIndex], levels[c.band]) << c.hz << " Hz";
  }
}

// `SetBackground(channel, value)` sets a colour channel's floor, which is all that shows on
// silence; 300 is clamped to 255.
TEST(LevelMeter, SilenceShowsTheBackgroundAndStyleWeighsTheColour) {
  CLevelMeter meter;
  meter.SetBackground(0, 40);
  meter.SetBackground(2, 300);  // clamped to 255
  meter.Push(std::vector<float>(CLevelMeter::kWindow, 0.0f));
  EXPECT_EQ(meter.Compute(), (LevelArray{40, 0, 255, 0, 0, 0}));

  CLevelMeter styled;
  // Style (0, 3, 9) switches red off and leaves blue at full weight, so blue then equals the
  // treble band exactly.
  styled.SetStyle(0, 3, 9);
  styled.Push(Tone(60, 0.9f, CLevelMeter::kWindow));
  const LevelArray bass = styled.Compute();
  EXPECT_EQ(bass[0], 0);  // red (from the bass) is off in this style
  styled.Push(Tone(9000, 0.9f, CLevelMeter::kWindow));
  const LevelArray treble = styled.Compute();
  EXPECT_EQ(treble[2], treble[CLevelMeter::kTrebleIndex]);
}

// After a loud window a silent one lowers the bass by exactly `kRelease`, not straight to zero.
TEST(LevelMeter, BeatFadesOutOverSeveralPackets) {
  CLevelMeter meter;
  meter.Push(Tone(100, 0.9f, CLevelMeter::kWindow));
  const int peak = meter.Compute()[CLevelMeter::kBassIndex];
  meter.Push(std::vector<float>(CLevelMeter::kWindow, 0.0f));
  const int next = meter.Compute()[CLevelMeter::kBassIndex];
  EXPECT_EQ(next, peak - CLevelMeter::kRelease);
}

// The assembler calls back once per 500 samples and keeps the remainder between `Push` calls: 700
// gives one packet and leaves 200; 200 + 550 = 750 gives a second packet and leaves 250.
TEST(PacketAssembler, EveryFiveHundredSamplesGiveOneScaledPacket) {
  int packets = 0;
  SpectrumArray last{};
  CPacketAssembler assembler([&](const SpectrumArray& spectrum, const LevelArray&) {
    ++packets;
    last = spectrum;
  });
  std::vector<float> input(1250);
  // Even indices hold -0.5 and odd ones 1.5, so the second packet (samples 500..999) starts with
  // -0.5.
  for (size_t i = 0; i < input.size(); ++i) input[i] = (i % 2) ? 1.5f : -0.5f;  // 1.5 clamps
  assembler.Push({input.data(), 700});
  EXPECT_EQ(packets, 1);
  assembler.Push({input.data() + 700, 550});
  EXPECT_EQ(packets, 2);
  // -0.5 maps to -1024, so full scale is 2048, and 1.5 is clamped to 1.0 before scaling.
  EXPECT_EQ(last[0], -1024);  // sample 500: -0.5
  EXPECT_EQ(last[1], 2048);   // sample 501: 1.5, clamped to full scale
}

class WavFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the folders of concurrent test runs apart.
    dir_ = std::filesystem::temp_directory_path() / ("ruvemo_wav_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Builds a 44-byte PCM header in little-endian order, with the data chunk holding `dataBytes`
  // bytes that the caller appends.
  static std::vector<uint8_t> Header(uint16_t format, uint16_t channels, uint32_t rate,
                                     uint16_t bits, uint32_t dataBytes) {
    std::vector<uint8_t> h;
    auto put32 = [&h](uint32_t v) {
      for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&h](uint16_t v) {
      h.push_back(static_cast<uint8_t>(v));
      h.push_back(static_cast<uint8_t>(v >> 8));
    };
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    // 36 counts the bytes after this size field up to the sample data: 4 for "WAVE", 8 + 16 for
    // the fmt chunk and 8 for the data chunk header.
    put32(36 + dataBytes);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(format);
    put16(channels);
    put32(rate);
    // Byte rate; 22050 Hz stereo at 16 bits gives 22050 × 2 × 16 / 8 = 88200.
    put32(rate * channels * bits / 8);
    put16(static_cast<uint16_t>(channels * bits / 8));
    put16(bits);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put32(dataBytes);
    return h;
  }
  std::filesystem::path dir_;
};

TEST_F(WavFiles, DrumLoopRoundTripsAndStereoIsMixedDown) {
  // The round trip is checked only to within 1e-4, and only at every 997th sample.
  const MonoSound loop = MakeDrumLoop(48000);
  const auto path = (dir_ / "loop.wav").string();
  std::string error;
  ASSERT_TRUE(WriteWavFile(path, loop, &error)) << error;
  MonoSound read;
  ASSERT_TRUE(ReadWavFile(path, &read, &error)) << error;
  EXPECT_EQ(read.rate, 48000);
  ASSERT_EQ(read.samples.size(), loop.samples.size());
  for (size_t i = 0; i < loop.samples.size(); i += 997)
    EXPECT_NEAR(read.samples[i], loop.samples[i], 1e-4);

  // Eight data bytes make two stereo frames of 16-bit samples.
  auto stereo = Header(1, 2, 22050, 16, 8);
  stereo.insert(stereo.end(),
                {0x00, 0x40, 0x00, 0x00, 0x00, 0xC0, 0x00, 0xC0});  // (0.5,0) (-0.5,-0.5)
  ASSERT_TRUE(ReadWavFile(Write("stereo.wav", stereo), &read, &error)) << error;
  EXPECT_EQ(read.rate, 22050);
  // Each frame is mixed down to the mean of its two channels: (0.5 + 0) / 2 = 0.25 and (-0.5 -
  // 0.5) / 2 = -0.5.
  EXPECT_EQ(read.samples, (std::vector<float>{0.25f, -0.5f}));
}

TEST_F(WavFiles, DamagedOrUnsupportedFilesAreRefused) {
  auto hugeFmt = Header(1, 1, 48000, 16, 0);
  // Bytes 16 and 17 are the low half of the fmt chunk's size field, which becomes 65535.
  hugeFmt[16] = 0xFF;  // fmt chunk claims more bytes than the file holds
  hugeFmt[17] = 0xFF;
  auto noData = Header(1, 1, 48000, 16, 0);
  // 36 bytes is the 12-byte RIFF header plus the 24-byte fmt chunk.
  noData.resize(36);  // ends after the format chunk
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"too short", {'R', 'I', 'F', 'F'}},
      {"not RIFF", std::vector<uint8_t>(64, 'x')},
      {"no data chunk", noData},
      {"fmt longer than file", hugeFmt},
      {"compressed", Header(2, 1, 48000, 4, 0)},
      {"zero channels", Header(1, 0, 48000, 16, 0)},
      {"zero rate", Header(1, 1, 0, 16, 0)},
      {"12-bit", Header(1, 1, 48000, 12, 0)},
  };
  for (const auto& c : cases) {
    MonoSound sound;
    std::string error;
    // Every case reuses the same file name; each refusal must also give a reason.
    EXPECT_FALSE(ReadWavFile(Write("bad.wav", c.bytes), &sound, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  MonoSound sound;
  std::string error;
  // A file that does not exist is refused as well.
  EXPECT_FALSE(ReadWavFile((dir_ / "missing.wav").string(), &sound, &error));
}

TEST_F(WavFiles, FailedWriteLeavesTheOldFile) {
  const auto path = Write("keep.wav", {1, 2, 3});
  // A folder at `path + ".tmp"` blocks the temporary that the write goes through.
  std::filesystem::create_directory(path + ".tmp");  // the temporary cannot be made
  std::string error;
  EXPECT_FALSE(WriteWavFile(path, MakeDrumLoop(8000), &error));
  // The old three-byte file must still be there unchanged.
  EXPECT_EQ(std::filesystem::file_size(path), 3u);
}

}  // namespace
