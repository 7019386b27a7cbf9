// The headset's filter chains in a private PipeWire (with WirePlumber) whose
// null sink and virtual source stand for the simulated headset: what plays
// through the chain reaches the sink changed as the bands say, and the
// library changes the chains on the running server.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "audiolib/filter_chain.h"
#include "audiolib/pipewire_graph.h"
#include "audiorecord/wav_file.h"
#include "platform/osconf_abi.h"
#include "platform/osconf_loader.h"
#include "platform/run_program.h"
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
           "      node.name = simulated_headset_sink media.class = Audio/Sink\n"
           "      audio.position = [ FL FR ] } }\n"
           // The headset's microphone: what plays into it is what it records.
           "  { factory = adapter args = { factory.name = support.null-audio-sink\n"
           "      node.name = simulated_headset_mic media.class = Audio/Source/Virtual\n"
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
                                   const std::string& source = "simulated_headset_sink") {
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
    if (source == "simulated_headset_sink")
      recordArgs.insert(recordArgs.begin(), {"-P", "{ stream.capture.sink = true }"});
    Child recorder("/usr/bin/pw-record", recordArgs, Env(), dir_ / "pw-record.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The session manager plays nothing into a source: the tone is linked to
    // the microphone by hand.
    const bool intoMic = target == "simulated_headset_mic";
    const std::vector<std::string> playArgs =
        intoMic
            ? std::vector<std::string>{"-P", "{ node.autoconnect = false node.name = ruvemo_tone }",
                                       toneFile}
            : std::vector<std::string>{"--target", target, toneFile};
    Child player("/usr/bin/pw-play", playArgs, Env(), dir_ / "pw-play.err");
    for (int attempt = 0; intoMic && attempt < 50; ++attempt) {
      Child link("/usr/bin/pw-link",
                 {"ruvemo_tone:output_MONO", "simulated_headset_mic:input_MONO"}, Env(),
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

  // The library and the tools it runs reach the private server.
  void UseServerInThisProcess() {
    for (const auto& [name, value] : Env()) ::setenv(name.c_str(), value.c_str(), 1);
    ::unsetenv("PIPEWIRE_REMOTE");
    ::unsetenv("RUVEMO_ALSA_CARD");
    ::setenv("RUVEMO_AUDIO_STATE", (dir_ / "headset.json").c_str(), 1);
  }
  // The id of the node on the private server, -1 when it is not there.
  int NodeId(const std::string& name) {
    const ProgramRun run = RunProgram(FindProgram("pw-dump"), {}, 5000);
    Json::Value dump;
    return ParseDump(run.output, dump) ? NodeIdByName(dump, name) : -1;
  }
  // ruvemo-sound-chain processes that hold one of our drop-ins.
  int ChainHosts() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream in(entry.path() / "cmdline", std::ios::binary);
      std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (line.find("ruvemo-sound-chain") != std::string::npos &&
          line.find(dropIns_.string()) != std::string::npos)
        ++count;
    }
    return count;
  }
  // Waits at most five seconds for done() to hold.
  template <typename Done>
  static bool WaitUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  // The level change at hz through the equaliser, in dB.
  double EqualiserGainDb(double hz) {
    const double flat = Magnitude(PlayAndRecord(hz, "simulated_headset_sink"), hz);
    const double shaped = Magnitude(PlayAndRecord(hz, std::string(kEqualiserNodeName)), hz);
    EXPECT_GT(flat, 0.0) << "nothing reached the sink";
    return 20.0 * std::log10(shaped / flat);
  }

  fs::path dir_;
  fs::path dropIns_;
  std::unique_ptr<Child> server_;
  std::unique_ptr<Child> session_;
  std::unique_ptr<Child> bus_;
};

TEST_F(PipeWireChainTest, TheThirdBandRaises125HzAndLeaves4kHzAlone) {
  CFilterChainFiles files(dropIns_.string(), {"simulated_headset_sink", ""});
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
    EXPECT_NEAR(EqualiserGainDb(hz), gainDb, 1.0) << hz << " Hz";
  }
}

TEST_F(PipeWireChainTest, ThePitchVoicesMoveATonesPitch) {
  struct Case {
    int voice;
    double semitones;
  };
  for (const Case c : {Case{1, 7.0}, Case{2, -4.0}}) {  // cartoon, male
    SCOPED_TRACE("voice " + std::to_string(c.voice));
    CFilterChainFiles files(dropIns_.string(), {"", "simulated_headset_mic"});
    SoundEffects effects;
    effects.voiceChangerOn = true;
    effects.voice = c.voice;
    ASSERT_TRUE(files.Apply(effects));
    if (!fs::exists("/usr/lib/ladspa/ladspa-rubberband.so"))
      GTEST_SKIP() << "no pitch shifter on this machine (rubberband-ladspa, scripts/bootstrap)";
    if (!StartServer()) GTEST_SKIP() << "the private PipeWire did not start";
    const double moved = 440.0 * std::pow(2.0, c.semitones / 12.0);
    const std::vector<float> voice =
        PlayAndRecord(440.0, "simulated_headset_mic", std::string(kVoiceNodeName));
    ASSERT_GT(Magnitude(voice, moved), 0.0) << "nothing came out of the chain";
    EXPECT_GT(Magnitude(voice, moved), 4.0 * Magnitude(voice, 440.0))
        << "the tone should have moved to " << moved << " Hz";
    StopServer();
  }
}

// The library against the running server, as the program uses it: each change
// of a setting reaches the sound at once, and nothing is left when an effect
// goes off, the headset goes or the server ends.
TEST_F(PipeWireChainTest, TheLibraryChangesTheChainsOnTheRunningServer) {
  COsConfLoader loader;
  const std::string host = fs::path(OsConfLibraryPath()).parent_path() / "ruvemo-sound-chain";
  if (!fs::exists(host)) GTEST_SKIP() << host << " is not built (libpipewire-0.3-dev missing)";
  if (!fs::exists("/usr/lib/ladspa/ladspa-rubberband.so"))
    GTEST_SKIP() << "no pitch shifter for the voices (rubberband-ladspa, scripts/bootstrap)";
  if (!StartServer()) GTEST_SKIP() << "the private PipeWire did not start";
  UseServerInThisProcess();
  ASSERT_EQ(loader.Load(), OsConfLoad::kLoaded) << loader.Error();
  const OsConfFunctions f = loader.Functions();
  DeviceRecord out{};
  DeviceRecord in{};
  auto start = [&] {
    ASSERT_EQ(f.ConfLibInit(), 0);
    ASSERT_EQ(f.GetDeviceById(kOsConfFlowOutput, 0, &out), 0);
    ASSERT_EQ(f.GetDeviceById(kOsConfFlowInput, 0, &in), 0);
  };
  auto set = [&](DeviceRecord device, const wchar_t* name, int32_t v) {
    alignas(4) unsigned char value[kOsConfValueBufferBytes] = {};
    std::memcpy(value, &v, sizeof(v));
    return f.PropertyControl(device, name, value, nullptr, 1);
  };
  auto shaping = [&] {
    alignas(4) wchar_t value[kOsConfValueBufferBytes / sizeof(wchar_t)] = {};
    EXPECT_EQ(f.PropertyControl(out, L"" OSCONF_PROPERTY_SOUND_SHAPING, value, nullptr, 0), 0);
    return std::wstring(value);
  };
  const fs::path eqFile = dropIns_ / "ruvemo-headset-equaliser.conf";
  const fs::path voiceFile = dropIns_ / "ruvemo-headset-voice.conf";
  const std::string eqNode(kEqualiserNodeName);
  const std::string voiceNode(kVoiceNodeName);

  start();
  EXPECT_EQ(shaping(), L"1");
  // The equaliser on but flat: no chain.
  ASSERT_EQ(set(out, L"Enable_EQ_GFX", 1), 0);
  EXPECT_FALSE(fs::exists(eqFile));
  EXPECT_EQ(NodeId(eqNode), -1);

  ASSERT_EQ(set(out, L"EQ_Slider3", 12), 0);
  EXPECT_TRUE(fs::exists(eqFile));
  const int eqId = NodeId(eqNode);
  ASSERT_GE(eqId, 0) << "the chain appears without restarting the server";
  EXPECT_NEAR(EqualiserGainDb(125.0), 12.0, 1.0);
  // A band moves the running filter: the same node, the new gain.
  ASSERT_EQ(set(out, L"EQ_Slider3", 6), 0);
  EXPECT_EQ(NodeId(eqNode), eqId);
  EXPECT_NEAR(EqualiserGainDb(125.0), 6.0, 1.0);

  // The voice changer, then another voice.
  ASSERT_EQ(set(in, L"MagicVoice_Selection", 2), 0);
  EXPECT_FALSE(fs::exists(voiceFile)) << "the voice changer is off";
  ASSERT_EQ(set(in, L"Enable_MAGICVOICE", 1), 0);
  EXPECT_TRUE(fs::exists(voiceFile));
  EXPECT_GE(NodeId(voiceNode), 0);
  ASSERT_EQ(set(in, L"MagicVoice_Selection", 3), 0);
  EXPECT_TRUE(WaitUntil([&] { return NodeId(voiceNode) >= 0; }));

  // The equaliser off: its node, its process and its file go; the voice stays.
  ASSERT_EQ(set(out, L"Enable_EQ_GFX", 0), 0);
  EXPECT_FALSE(fs::exists(eqFile));
  EXPECT_TRUE(WaitUntil([&] { return NodeId(eqNode) == -1; }));
  EXPECT_GE(NodeId(voiceNode), 0);
  EXPECT_TRUE(WaitUntil([&] { return ChainHosts() == 1; }));

  // The headset goes: its chains leave the graph; the settings stay.
  ::unsetenv("RUVEMO_AUDIO_STATE");
  ::setenv("RUVEMO_ALSA_CARD", "ruvemo-no-such-card", 1);
  ASSERT_EQ(f.CreateDeviceList(), 0);
  EXPECT_TRUE(WaitUntil([&] { return NodeId(voiceNode) == -1 && ChainHosts() == 0; }));
  EXPECT_TRUE(fs::exists(voiceFile));
  ASSERT_EQ(f.ConfLibUnInit(), 0);

  // A start writes nothing, even where a file of the settings is missing.
  fs::remove(voiceFile);
  UseServerInThisProcess();
  start();
  EXPECT_FALSE(fs::exists(voiceFile));
  EXPECT_FALSE(fs::exists(eqFile));

  // The server ends: so does the process that held a chain for it.
  ASSERT_EQ(set(out, L"Enable_EQ_GFX", 1), 0);
  ASSERT_EQ(set(out, L"EQ_Slider1", -6), 0);
  EXPECT_GE(NodeId(eqNode), 0);
  EXPECT_EQ(ChainHosts(), 1);
  ASSERT_EQ(f.ConfLibUnInit(), 0);
  EXPECT_EQ(ChainHosts(), 1) << "the chain outlasts the program";
  StopServer();
  EXPECT_TRUE(WaitUntil([&] { return ChainHosts() == 0; }));
}

}  // namespace
