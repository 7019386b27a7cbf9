// The equaliser's drop-in in a private PipeWire (with WirePlumber) whose null
// sink stands for the headset: what plays through the chain reaches the sink
// changed as the bands say.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "audiolib/filter_chain.h"
#include "audiorecord/wav_file.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;

// The magnitude of the frequency hz in the whole of samples (a single-bin
// Fourier sum, so the tone's length counts as well as its level).
double Magnitude(const std::vector<float>& samples, double hz) {
  std::complex<double> sum;
  const double w = 2.0 * std::numbers::pi * hz / kRate;
  for (size_t i = 0; i < samples.size(); ++i) sum += double(samples[i]) * std::polar(1.0, -w * i);
  return std::abs(sum);
}

class PipeWireChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"/usr/bin/pipewire", "/usr/bin/wireplumber", "/usr/bin/pw-play",
                                "/usr/bin/pw-record", "/usr/bin/pw-link", "/usr/bin/dbus-daemon"}) {
      if (!fs::exists(program))
        GTEST_SKIP() << program << " is missing: no PipeWire on this machine (scripts/bootstrap)";
    }
    dir_ = fs::temp_directory_path() /
           ("ruvemo_pw_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    dropIns_ = dir_ / "cfg" / "pipewire" / "pipewire.conf.d";
    fs::create_directories(dropIns_);
    fs::create_directories(dir_ / "state");
    std::ofstream(dropIns_ / "00-headset.conf")
        << "context.objects = [\n"
           "  { factory = adapter args = { factory.name = support.null-audio-sink\n"
           "      node.name = headset_sink media.class = Audio/Sink\n"
           "      audio.position = [ FL FR ] } }\n"
           // The headset's microphone: what plays into it is what it records.
           "  { factory = adapter args = { factory.name = support.null-audio-sink\n"
           "      node.name = headset_mic media.class = Audio/Source/Virtual\n"
           "      audio.position = [ MONO ] } }\n"
           "]\n";
  }
  void TearDown() override {
    StopServer();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::vector<std::pair<std::string, std::string>> Env() const {
    return {{"HOME", dir_.string()},
            {"XDG_CONFIG_HOME", (dir_ / "cfg").string()},
            {"XDG_STATE_HOME", (dir_ / "state").string()},
            {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
            {"PIPEWIRE_RUNTIME_DIR", (dir_ / "run").string()},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "bus").string()}};
  }

  // Starts the server with the drop-ins as they are; false when it does not
  // come up.
  bool StartServer() {
    // Sockets a previous start left must not pass for the new ones.
    fs::remove(dir_ / "bus");
    fs::remove(dir_ / "run" / "pipewire-0");
    // WirePlumber ends without a session bus; a private one keeps the
    // desktop's out of the test.
    bus_ = std::make_unique<Child>(
        "/usr/bin/dbus-daemon",
        std::vector<std::string>{"--session", "--nofork", "--nopidfile",
                                 "--address=unix:path=" + (dir_ / "bus").string()},
        Env(), dir_ / "dbus.err");
    if (!WaitFor(dir_ / "bus", *bus_)) return false;
    server_ = std::make_unique<Child>("/usr/bin/pipewire", std::vector<std::string>{}, Env(),
                                      dir_ / "pipewire.err");
    if (!WaitFor(dir_ / "run" / "pipewire-0", *server_)) return false;
    session_ = std::make_unique<Child>("/usr/bin/wireplumber", std::vector<std::string>{}, Env(),
                                       dir_ / "wireplumber.err");
    // The session manager links the chain's output to the sink once it has
    // looked at the graph.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return session_->Wait(0) == -1 && server_->Wait(0) == -1;
  }
  // Waits at most ten seconds for the socket a child makes.
  static bool WaitFor(const fs::path& socket, Child& child) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(socket) && std::chrono::steady_clock::now() < end && child.Wait(0) == -1)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(socket);
  }
  void StopServer() {
    for (auto* child : {&session_, &server_, &bus_}) {
      if (*child) {
        (*child)->Signal(SIGTERM);
        (*child)->Wait(3000);
        child->reset();
      }
    }
  }

  // Plays a tone of a second and a half into target and returns what was
  // recorded from source (a sink: its monitor).
  std::vector<float> PlayAndRecord(double hz, const std::string& target,
                                   const std::string& source = "headset_sink") {
    MonoSound tone{kRate, std::vector<float>(kRate * 3 / 2)};
    for (size_t i = 0; i < tone.samples.size(); ++i)
      tone.samples[i] = 0.1f * float(std::sin(2.0 * std::numbers::pi * hz * i / kRate));
    const std::string toneFile = (dir_ / "tone.wav").string();
    const std::string recording = (dir_ / "recording.wav").string();
    std::string error;
    EXPECT_TRUE(WriteWavFile(toneFile, tone, &error)) << error;
    std::vector<std::string> recordArgs = {"--target",   source, "--rate",   std::to_string(kRate),
                                           "--channels", "1",    "--format", "s16",
                                           recording};
    if (source == "headset_sink")
      recordArgs.insert(recordArgs.begin(), {"-P", "{ stream.capture.sink = true }"});
    Child recorder("/usr/bin/pw-record", recordArgs, Env(), dir_ / "pw-record.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The session manager plays nothing into a source: the tone is linked to
    // the microphone by hand.
    const bool intoMic = target == "headset_mic";
    const std::vector<std::string> playArgs =
        intoMic
            ? std::vector<std::string>{"-P", "{ node.autoconnect = false node.name = ruvemo_tone }",
                                       toneFile}
            : std::vector<std::string>{"--target", target, toneFile};
    Child player("/usr/bin/pw-play", playArgs, Env(), dir_ / "pw-play.err");
    for (int attempt = 0; intoMic && attempt < 50; ++attempt) {
      Child link("/usr/bin/pw-link", {"ruvemo_tone:output_MONO", "headset_mic:input_MONO"}, Env(),
                 dir_ / "pw-link.err");
      if (link.Wait(3000) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(player.Wait(10000), 0) << player.Stderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    recorder.Signal(SIGINT);
    // pw-record ends with status 1 when stopped by a signal; the file is complete.
    EXPECT_NE(recorder.Wait(3000), -1) << "pw-record did not stop\n" << recorder.Stderr();
    MonoSound got;
    EXPECT_TRUE(ReadWavFile(recording, &got, &error)) << error;
    return got.samples;
  }

  fs::path dir_;
  fs::path dropIns_;
  std::unique_ptr<Child> server_;
  std::unique_ptr<Child> session_;
  std::unique_ptr<Child> bus_;
};

TEST_F(PipeWireChainTest, TheThirdBandRaises125HzAndLeaves4kHzAlone) {
  CFilterChainFiles files(dropIns_.string(), {"headset_sink", ""});
  SoundEffects effects;
  effects.equaliserOn = true;
  effects.bands[2] = 12;
  ASSERT_TRUE(files.Apply(effects));
  if (!StartServer()) {
    GTEST_SKIP() << "the private PipeWire did not start:\n"
                 << (server_ ? server_->Stderr() : "") << (session_ ? session_->Stderr() : "");
  }
  for (const auto& [hz, gainDb] : {std::pair{125.0, 12.0}, std::pair{4000.0, 0.0}}) {
    // Straight to the sink, as with the equaliser flat (preset 5: no chain),
    // then through the chain.
    const double flat = Magnitude(PlayAndRecord(hz, "headset_sink"), hz);
    const double shaped = Magnitude(PlayAndRecord(hz, std::string(kEqualiserNodeName)), hz);
    ASSERT_GT(flat, 0.0) << "nothing reached the sink";
    EXPECT_NEAR(20.0 * std::log10(shaped / flat), gainDb, 1.0) << hz << " Hz";
  }
}

TEST_F(PipeWireChainTest, ThePitchVoicesMoveATonesPitch) {
  struct Case {
    int voice;
    double semitones;
  };
  for (const Case c : {Case{1, 4.0}, Case{0, -4.0}}) {
    SCOPED_TRACE("voice " + std::to_string(c.voice));
    CFilterChainFiles files(dropIns_.string(), {"", "headset_mic"});
    SoundEffects effects;
    effects.voiceChangerOn = true;
    effects.voice = c.voice;
    ASSERT_TRUE(files.Apply(effects));
    if (!fs::exists("/usr/lib/ladspa/ladspa-rubberband.so"))
      GTEST_SKIP() << "no pitch shifter on this machine (rubberband-ladspa, scripts/bootstrap)";
    if (!StartServer()) GTEST_SKIP() << "the private PipeWire did not start";
    const double moved = 440.0 * std::pow(2.0, c.semitones / 12.0);
    const std::vector<float> voice =
        PlayAndRecord(440.0, "headset_mic", std::string(kVoiceNodeName));
    ASSERT_GT(Magnitude(voice, moved), 0.0) << "nothing came out of the chain";
    EXPECT_GT(Magnitude(voice, moved), 4.0 * Magnitude(voice, 440.0))
        << "the tone should have moved to " << moved << " Hz";
    StopServer();
  }
}

}  // namespace
