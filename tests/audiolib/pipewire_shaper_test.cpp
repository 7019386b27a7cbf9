// What the shaper does on the running server for each change, with stand-ins
// for pw-dump, pw-cli and ruvemo-sound-chain that log their arguments: the
// decisions are checked on any machine, PipeWire or not.

#include "audiolib/pipewire_shaper.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The ids must match the logs the cases expect: 57 for the equaliser chain and 60 for the voice
// chain.
constexpr const char* kGraphWithChains = R"([
  { "id": 57, "type": "PipeWire:Interface:Node", "info": { "props": {
      "node.name": "ruvemo_headset_equaliser" } } },
  { "id": 60, "type": "PipeWire:Interface:Node", "info": { "props": {
      "node.name": "ruvemo_headset_voice.input" } } }
])";

// Each test gets a fresh temporary directory in which shell scripts take the place of the three
// tools. pw-dump prints graph.json, and pw-cli and the chain tool append one line each to log, so
// the log records every call in order.
class PipeWireShaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so pattern holds the created path afterwards.
    char pattern[] = "/tmp/ruvemo-shaper-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "conf.d");
    // Every test writes graph.json before the shaper reads it, or replaces this script.
    Tool("pw-dump", "cat '" + (dir_ / "graph.json").string() + "'");
    Tool("pw-cli", "echo \"pw-cli $*\" >> '" + (dir_ / "log").string() + "'");
    // Only the basename of the first argument is logged, so the log shows which drop-in file the
    // chain was started with.
    Tool("ruvemo-sound-chain",
         "echo \"host $(basename \"$1\")\" >> '" + (dir_ / "log").string() + "'");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Tool(const std::string& name, const std::string& body) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // fs::permissions replaces the mode by default, and owner_all gives the owner execute
    // permission, which the shaper needs to run the script.
    fs::permissions(path, fs::perms::owner_all);
  }
  CPipeWireShaper Shaper() {
    return CPipeWireShaper((dir_ / "conf.d").string(),
                           PipeWireTools{(dir_ / "pw-dump").string(), (dir_ / "pw-cli").string(),
                                         (dir_ / "ruvemo-sound-chain").string()},
                           [](const Json::Value&) {
                             // The finder ignores the dump, so every chain file targets these two
                             // names whatever the graph holds.
                             return ChainTargets{"headset_out", "headset_in"};
                           });
  }
  // A missing log gives an empty vector, which is what the cases with {} expect.
  std::vector<std::string> Log() const {
    std::ifstream in(dir_ / "log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir_;
};

// band3 goes into bands[2], which is zero-based: Effects(true, 6) sets the third band to 6, and
// other fields keep their defaults.
SoundEffects Effects(bool eqOn, int band3, bool voiceOn = false, int voice = 0) {
  SoundEffects e;
  e.equaliserOn = eqOn;
  e.bands[2] = band3;
  e.voiceChangerOn = voiceOn;
  e.voice = voice;
  return e;
}

TEST_F(PipeWireShaperTest, EachChangeDoesWhatItsChainNeeds) {
  // For band 3 going from 6 to 3 on a running chain, the expected Props list all ten gains, not
  // just the changed one.
  const std::string gains =
      "{ params = [ \"band1:Gain\" 0.0 \"band2:Gain\" 0.0 \"band3:Gain\" 3.0 \"band4:Gain\" 0.0 "
      "\"band5:Gain\" 0.0 \"band6:Gain\" 0.0 \"band7:Gain\" 0.0 \"band8:Gain\" 0.0 "
      "\"band9:Gain\" 0.0 \"band10:Gain\" 0.0 ] }";
  struct Case {
    const char* what;
    bool chainsRunning;
    SoundEffects before;
    SoundEffects now;
    std::vector<std::string> log;
    // The drop-ins after the change, starting from none: a change that
    // does not concern a chain leaves its file alone.
    bool eqFile;
    // Both file flags start from false because each case removes conf.d first.
    bool voiceFile;
  };
  // surround differs from Effects(true, 6) only in surroundOn, so "another effect" must call no
  // tool and write no file.
  SoundEffects surround = Effects(true, 6);
  surround.surroundOn = true;
  const Case cases[] = {
      {"the equaliser on but flat", false, Effects(false, 0), Effects(true, 0), {}, false, false},
      {"a band leaves flat",
       false,
       Effects(true, 0),
       Effects(true, 6),
       {"host ruvemo-headset-equaliser.conf"},
       true,
       false},
      {"a band of a running chain",
       true,
       Effects(true, 6),
       Effects(true, 3),
       {"pw-cli set-param 57 Props " + gains},
       true,
       false},
      {"a band of a chain the server lost",
       false,
       Effects(true, 6),
       Effects(true, 3),
       {"host ruvemo-headset-equaliser.conf"},
       true,
       false},
      {"the last band back to flat",
       true,
       Effects(true, 6),
       Effects(true, 0),
       {"pw-cli destroy 57"},
       false,
       false},
      {"the equaliser off",
       true,
       Effects(true, 6),
       Effects(false, 6),
       {"pw-cli destroy 57"},
       false,
       false},
      {"a band while the equaliser is off",
       true,
       Effects(false, 6),
       Effects(false, 3),
       {},
       false,
       false},
      {"another effect", true, Effects(true, 6), surround, {}, false, false},
      {"the voice changer on",
       false,
       Effects(false, 0),
       Effects(false, 0, true, 2),
       {"host ruvemo-headset-voice.conf"},
       false,
       true},
      {"another voice",
       true,
       Effects(false, 0, true, 2),
       Effects(false, 0, true, 3),
       {"pw-cli destroy 60", "host ruvemo-headset-voice.conf"},
       false,
       true},
      {"a voice chosen while off",
       true,
       Effects(false, 0, false, 2),
       Effects(false, 0, false, 3),
       {},
       false,
       false},
      {"the voice changer off",
       true,
       Effects(false, 0, true, 2),
       Effects(false, 0, false, 2),
       {"pw-cli destroy 60"},
       false,
       false},
  };
  // Each case starts with no log and no drop-ins, and with a fresh shaper, so nothing carries over
  // from the previous case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "log");
    fs::remove_all(dir_ / "conf.d");
    // With "[]" the chain names are not found, so a change must start the chain through the chain
    // tool instead of using set-param or destroy.
    std::ofstream(dir_ / "graph.json") << (c.chainsRunning ? kGraphWithChains : "[]");
    CPipeWireShaper shaper = Shaper();
    // Apply succeeds in every case, including those that do nothing.
    EXPECT_TRUE(shaper.Apply(c.before, c.now));
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(fs::exists(shaper.Files().EqualiserPath()), c.eqFile);
    EXPECT_EQ(fs::exists(shaper.Files().VoicePath()), c.voiceFile);
  }
  // The chains connect to the nodes the finder gave.
  CPipeWireShaper shaper = Shaper();
  // graph.json still holds the chains from the last case, and only the written voice file is
  // inspected.
  ASSERT_TRUE(shaper.Apply(Effects(false, 0), Effects(false, 0, true, 1)));
  std::ifstream in(shaper.Files().VoicePath());
  std::stringstream text;
  text << in.rdbuf();
  // The voice chain targets the finder's source, not its sink.
  EXPECT_NE(text.str().find("target.object = \"headset_in\""), std::string::npos) << text.str();
}

TEST_F(PipeWireShaperTest, AServerThatDoesNotAnswerKeepsTheFilesAndSaysSo) {
  Tool("pw-dump", "exit 1");
  CPipeWireShaper shaper = Shaper();
  // With pw-dump failing, Apply reports failure and calls neither pw-cli nor the chain tool, but
  // the equaliser drop-in (band 3 leaving flat) is still written.
  EXPECT_FALSE(shaper.Apply(Effects(true, 0), Effects(true, 6)));
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(fs::exists(shaper.Files().EqualiserPath()));
  // A chain that does not load is a failure too.
  std::ofstream(dir_ / "graph.json") << "[]";
  Tool("pw-dump", "cat '" + (dir_ / "graph.json").string() + "'");
  Tool("ruvemo-sound-chain", "exit 1");
  // The graph is empty, so the voice chain has to be started, and the failing chain tool makes
  // Apply return false.
  EXPECT_FALSE(Shaper().Apply(Effects(false, 0), Effects(false, 0, true, 1)));
}

TEST_F(PipeWireShaperTest, AHeadsetThatGoesTakesItsChainsOutOfTheGraph) {
  std::ofstream(dir_ / "graph.json") << kGraphWithChains;
  Shaper().RemoveLiveChains();
  // Both live chains are destroyed, the equaliser before the voice chain.
  EXPECT_EQ(Log(), (std::vector<std::string>{"pw-cli destroy 57", "pw-cli destroy 60"}));
}

}  // namespace
