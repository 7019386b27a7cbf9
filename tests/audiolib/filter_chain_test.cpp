// The filter-chain drop-ins of the headset: their text, and how they are
// written and removed as the settings change.

#include "audiolib/filter_chain.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text parses as far as nesting goes: every string is closed and every
// brace and bracket outside strings is matched.
::testing::AssertionResult WellFormed(const std::string& text) {
  // Scans one character at a time, keeping a stack of open braces and brackets. Inside a string a
  // backslash skips the next character, so \" does not close it, and a raw line break fails;
  // outside strings, # skips to the end of the line.
  std::vector<char> open;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // A backslash as the last character steps past the end, and the loop ends with the string
        // unclosed.
        ++i;
      } else if (c == '"') {
        inString = false;
      } else if (c == '\n') {
        return ::testing::AssertionFailure() << "line break inside a string at " << i;
      }
      continue;
    }
    if (c == '#') {
      // A comment on the last line has no line break; npos then ends the scan. Otherwise the
      // loop's ++i steps past the break.
      i = text.find('\n', i);
      if (i == std::string::npos) break;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      open.push_back(c);
    } else if (c == '}' || c == ']') {
      // A closer must match the latest opener, so "{]" fails.
      if (open.empty() || open.back() != (c == '}' ? '{' : '['))
        return ::testing::AssertionFailure() << "unmatched " << c << " at " << i;
      open.pop_back();
    }
  }
  if (inString) return ::testing::AssertionFailure() << "unclosed string";
  if (!open.empty()) return ::testing::AssertionFailure() << open.size() << " left open";
  return ::testing::AssertionSuccess();
}

// The lines of text that contain needle, in order.
std::vector<std::string> LinesWith(const std::string& text, const std::string& needle) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line break, so each stored line has none.
  for (std::string line; std::getline(in, line);) {
    if (line.find(needle) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// Band frequencies run 31, 62, 125 up to 16000 Hz, each with Q 1.41. Some expected pieces stop
// after the gain, so the checks match the start of a band's line only.
TEST(FilterChainText, EqualiserHasTenChainedPeakingBandsWithTheGains) {
  const std::array<int, 10> bands = {1, -2, 12, 0, 0, 0, 0, 0, 30, -30};
  const std::string text = EqualiserChainText(bands, "alsa_output.usb-headset");
  ASSERT_TRUE(WellFormed(text)) << text;

  const auto peaks = LinesWith(text, "bq_peaking");
  // Exactly ten lines use bq_peaking, so no other line carries that label.
  ASSERT_EQ(peaks.size(), 10u) << text;
  const char* expected[] = {
      "name = band1 label = bq_peaking control = { \"Freq\" = 31.00 \"Q\" = 1.41 \"Gain\" = 1.00 }",
      "name = band2 label = bq_peaking control = { \"Freq\" = 62.00 \"Q\" = 1.41 \"Gain\" = -2.00 "
      "}",
      "name = band3 label = bq_peaking control = { \"Freq\" = 125.00 \"Q\" = 1.41 \"Gain\" = 12.00",
      "name = band8 label = bq_peaking control = { \"Freq\" = 4000.00 \"Q\" = 1.41 \"Gain\" = 0.00",
      // Gains outside what the headset takes are held at its limits.
      "name = band9 label = bq_peaking control = { \"Freq\" = 8000.00 \"Q\" = 1.41 \"Gain\" = "
      "24.00",
      "name = band10 label = bq_peaking control = { \"Freq\" = 16000.00 \"Q\" = 1.41 \"Gain\" = "
      "-24.00",
  };
  for (const char* e : expected) EXPECT_NE(text.find(e), std::string::npos) << e << "\n" << text;

  // One path through all ten bands, first to last.
  for (int i = 1; i < 10; ++i) {
    // Band i's output feeds band i + 1's input; nine links join the ten bands.
    const std::string link = "output = \"band" + std::to_string(i) + ":Out\" input = \"band" +
                             std::to_string(i + 1) + ":In\"";
    EXPECT_NE(text.find(link), std::string::npos) << link;
  }
  EXPECT_NE(text.find("inputs = [ \"band1:In\" ]"), std::string::npos);
  EXPECT_NE(text.find("outputs = [ \"band10:Out\" ]"), std::string::npos);
  EXPECT_NE(text.find("media.class = Audio/Sink"), std::string::npos);
  EXPECT_NE(text.find("target.object = \"alsa_output.usb-headset\""), std::string::npos);
}

TEST(FilterChainText, ATargetNameCannotBreakOutOfItsString) {
  // The name carries a quote, a closing brace and bracket, a context.exec entry and a trailing
  // backslash and line break. The checks require the quote to come out escaped right after x, so
  // the whole name stays one string on the target.object line.
  const std::string hostile = "x\" } ] context.exec = [ { path = \"/bin/sh\\\n";
  for (const std::string& text : {EqualiserChainText({3}, hostile), VoiceChainText(0, hostile)}) {
    EXPECT_TRUE(WellFormed(text)) << text;
    EXPECT_EQ(LinesWith(text, "context.exec").size(), 1u) << text;
    EXPECT_EQ(LinesWith(text, "context.exec")[0].find("target.object = \"x\\\""), 8u) << text;
  }
}

TEST(FilterChainText, WithoutATargetTheSessionManagerChooses) {
  // With an empty target the key is left out entirely.
  EXPECT_EQ(EqualiserChainText({3}, "").find("target.object"), std::string::npos);
  EXPECT_EQ(VoiceChainText(2, "").find("target.object"), std::string::npos);
}

TEST(FilterChainText, EachVoiceMovesThePitchItsOwnWay) {
  struct Case {
    int voice;
    std::vector<std::string> contains;
  };
  // Monster, cartoon, male, female: the pitch moves down or up.
  const Case cases[] = {
      {0, {"label = rubberband-pitchshifter-mono", "\"Semitones\" = -7.00"}},
      {1, {"label = rubberband-pitchshifter-mono", "\"Semitones\" = 7.00"}},
      {2, {"label = rubberband-pitchshifter-mono", "\"Semitones\" = -4.00"}},
      {3, {"label = rubberband-pitchshifter-mono", "\"Semitones\" = 4.00"}},
      // A value the library never stores falls back to the first voice.
      {7, {"\"Semitones\" = -7.00"}},
      {-1, {"\"Semitones\" = -7.00"}},
  };
  // Voices 0 to 3 shift by -7, 7, -4 and 4 semitones, and 7 or -1 fall back to voice 0's -7. Each
  // voice gives a mono source.
  for (const Case& c : cases) {
    const std::string text = VoiceChainText(c.voice, "alsa_input.usb-headset");
    EXPECT_TRUE(WellFormed(text)) << "voice " << c.voice << "\n" << text;
    for (const std::string& piece : c.contains) {
      EXPECT_NE(text.find(piece), std::string::npos) << "voice " << c.voice << ": " << piece;
    }
    EXPECT_NE(text.find("media.class = Audio/Source"), std::string::npos);
    EXPECT_NE(text.find("audio.position = [ MONO ]"), std::string::npos);
  }
}

class FilterChainFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ruvemo-chain-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Gives 0 when stat fails, so a missing file compares as 0. The tests read a rewrite from a
  // changed inode, so a rewrite must put a new file in place rather than write into the old one.
  static ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  // Fields not set here, such as surroundOn, keep their defaults.
  static SoundEffects Effects(bool eqOn, std::array<int, 10> bands, bool voiceOn, int voice) {
    SoundEffects e;
    e.equaliserOn = eqOn;
    e.bands = bands;
    e.voiceChangerOn = voiceOn;
    e.voice = voice;
    return e;
  }

  std::string dir_;
};

TEST_F(FilterChainFilesTest, FilesFollowTheEffects) {
  // The folder does not exist yet: the first file makes it.
  CFilterChainFiles files(dir_ + "/pipewire.conf.d", {"sink0", "source0"});
  const std::array<int, 10> boost = {0, 0, 12};
  struct Step {
    const char* what;
    SoundEffects effects;
    bool eqFile;
    bool voiceFile;
  };
  // The chain files follow from the effects: with the equaliser on but every band flat no
  // equaliser file is written, and going back to flat removes it while the voice file stays. The
  // voice file exists only while the voice changer is on.
  const Step steps[] = {
      {"nothing on", Effects(false, boost, false, 0), false, false},
      {"equaliser on, bands flat", Effects(true, {}, false, 0), false, false},
      {"equaliser on", Effects(true, boost, false, 0), true, false},
      {"voice changer on too", Effects(true, boost, true, 2), true, true},
      {"bands back to flat", Effects(true, {}, true, 2), false, true},
      {"both off", Effects(false, boost, false, 2), false, false},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(files.Apply(s.effects)) << s.what;
    EXPECT_EQ(std::filesystem::exists(files.EqualiserPath()), s.eqFile) << s.what;
    EXPECT_EQ(std::filesystem::exists(files.VoicePath()), s.voiceFile) << s.what;
    if (s.eqFile) {
      // The first target names the equaliser's sink and the second the voice changer's source.
      EXPECT_EQ(Read(files.EqualiserPath()), EqualiserChainText(s.effects.bands, "sink0"));
    }
    if (s.voiceFile) {
      EXPECT_EQ(Read(files.VoicePath()), VoiceChainText(s.effects.voice, "source0"));
    }
  }
  // Nothing of ours is left behind, not even a temporary file.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/pipewire.conf.d"));
}

TEST_F(FilterChainFilesTest, AFileIsWrittenOnlyWhenItsTextChanges) {
  CFilterChainFiles files(dir_, {"sink0", "source0"});
  const SoundEffects on = Effects(true, {0, 0, 12}, true, 1);
  ASSERT_TRUE(files.Apply(on));
  const ino_t eq = Inode(files.EqualiserPath());
  const ino_t voice = Inode(files.VoicePath());

  // Another effect of the set changed (surround), not the chains.
  SoundEffects surround = on;
  // Surround is not part of either chain's text, so neither file may be rewritten.
  surround.surroundOn = true;
  ASSERT_TRUE(files.Apply(surround));
  EXPECT_EQ(Inode(files.EqualiserPath()), eq);
  EXPECT_EQ(Inode(files.VoicePath()), voice);

  SoundEffects band = on;
  // Changing the fifth band rewrites only the equaliser's file.
  band.bands[4] = -3;
  ASSERT_TRUE(files.Apply(band));
  EXPECT_NE(Inode(files.EqualiserPath()), eq);
  EXPECT_EQ(Inode(files.VoicePath()), voice);
}

TEST_F(FilterChainFilesTest, AFailedWriteOrRemovalIsReportedAndTheOtherChainStillFollows) {
  // A folder with content holds the equaliser file's name, so neither writing nor removing that
  // file can succeed. Apply reports false, yet the voice file is still written and later removed,
  // and the folder is left in place.
  CFilterChainFiles files(dir_, {"", ""});
  // Something that is not a file of ours stands where the equaliser's file goes.
  std::filesystem::create_directories(files.EqualiserPath() + "/inside");

  EXPECT_FALSE(files.Apply(Effects(true, {5}, true, 3)));
  EXPECT_TRUE(std::filesystem::is_directory(files.EqualiserPath() + "/inside"));
  EXPECT_EQ(Read(files.VoicePath()), VoiceChainText(3, ""));

  EXPECT_FALSE(files.Apply(Effects(false, {5}, false, 3)));
  EXPECT_TRUE(std::filesystem::is_directory(files.EqualiserPath() + "/inside"));
  EXPECT_FALSE(std::filesystem::exists(files.VoicePath()));
}

TEST_F(FilterChainFilesTest, AFolderThatCannotBeMadeIsReported) {
  // A plain file stands where a parent folder of the chain folder must go.
  std::ofstream(dir_ + "/plain") << "x";
  CFilterChainFiles files(dir_ + "/plain/pipewire.conf.d", {"", ""});
  EXPECT_FALSE(files.Apply(Effects(true, {5}, false, 0)));
  // With nothing to write, the folder is not needed and Apply succeeds.
  EXPECT_TRUE(files.Apply(Effects(false, {5}, false, 0))) << "nothing to remove";
}

}  // namespace
