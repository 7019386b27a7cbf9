// The companion program as the main program meets it: started as a process,
// reached over its socket, fed from a WAV file or from a private sound server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <thread>

#include "audiorecord/client/audio_record_client.h"
#include "audiorecord/level_meter.h"
#include "audiorecord/wav_file.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kBinDir = std::string(RUVEMO_BINARY_DIR) + "/bin/";
const std::string kDrumLoop = std::string(RUVEMO_BINARY_DIR) + "/share/ruvemo/sounds/drum_loop.wav";

class CompanionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ruvemo_ar_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<Child> StartCompanion(std::vector<std::string> args,
                                        std::vector<std::pair<std::string, std::string>> env = {},
                                        const std::string& errName = "companion.err") {
    env.emplace_back("XDG_RUNTIME_DIR", (dir_ / "run").string());
    return std::make_unique<Child>(kBinDir + "ruvemo-audiorecord", args, env, dir_ / errName);
  }
  std::string Socket() const { return audiowire::SocketPath((dir_ / "run").string()); }

  // Connects, waiting at most five seconds for the companion to listen.
  bool ConnectWhenUp(CAudioRecordClient& client) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!client.Connect(Socket())) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  struct Received {
    std::vector<std::vector<int32_t>> spectra;
    std::vector<LevelArray> levels;
  };
  // Reads what arrives during the given time.
  static Received ReadFor(CAudioRecordClient& client, int ms) {
    Received got;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end && client.IsConnected()) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (!client.WaitReadable(std::max(left, 1))) continue;
      audiowire::Frame frame;
      while (client.ReadFrame(&frame) == CAudioRecordClient::ReadResult::kFrame) {
        if (frame.type == audiowire::kSpectrumFrame) got.spectra.push_back(frame.values);
        if (frame.type == audiowire::kLevelFrame) {
          LevelArray l{};
          std::copy(frame.values.begin(), frame.values.end(), l.begin());
          got.levels.push_back(l);
        }
      }
    }
    return got;
  }

  fs::path dir_;
};

TEST_F(CompanionTest, OnePerSessionAndItEndsWithTheProgramsConnection) {
  auto first = StartCompanion({"--file", kDrumLoop, "--loop"});
  ASSERT_TRUE(first->Started());
  CAudioRecordClient program;
  ASSERT_TRUE(ConnectWhenUp(program)) << first->Stderr();

  auto second = StartCompanion({"--file", kDrumLoop}, {}, "second.err");
  EXPECT_EQ(second->Wait(5000), 0);
  EXPECT_NE(second->Stderr().find("another companion runs"), std::string::npos) << second->Stderr();
  EXPECT_EQ(first->Wait(0), -1) << "the first one keeps running";

  // A client that never said hello (a test tool, a second reader) does not keep it alive
  // or end it; the program's connection does.
  CAudioRecordClient reader;
  ASSERT_TRUE(reader.Connect(Socket()));
  reader.Close();
  ASSERT_TRUE(program.Start());
  EXPECT_EQ(first->Wait(200), -1);
  program.Close();
  EXPECT_EQ(first->Wait(3000), 0) << first->Stderr();
  EXPECT_FALSE(fs::exists(Socket()));

  // The session's lock went with it: a new companion starts.
  auto third = StartCompanion({"--file", kDrumLoop});
  CAudioRecordClient again;
  EXPECT_TRUE(ConnectWhenUp(again)) << third->Stderr();
}

TEST_F(CompanionTest, EndsOnQuitMessageAndOnSignals) {
  const struct {
    const char* how;
    int signal;  // 0: the quit message
  } cases[] = {{"quit message", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
  for (const auto& c : cases) {
    auto companion = StartCompanion({"--file", kDrumLoop, "--loop"});
    CAudioRecordClient client;
    ASSERT_TRUE(ConnectWhenUp(client)) << c.how << ": " << companion->Stderr();
    ASSERT_TRUE(client.Start());
    if (c.signal)
      companion->Signal(c.signal);
    else
      ASSERT_TRUE(client.Stop());
    EXPECT_EQ(companion->Wait(3000), 0) << c.how << ": " << companion->Stderr();
    EXPECT_FALSE(fs::exists(Socket())) << c.how;
    // The program sees the hang-up on its channel.
    audiowire::Frame frame;
    CAudioRecordClient::ReadResult result = CAudioRecordClient::ReadResult::kFrame;
    while (result == CAudioRecordClient::ReadResult::kFrame) result = client.ReadFrame(&frame);
    EXPECT_EQ(result, CAudioRecordClient::ReadResult::kClosed) << c.how;
  }
}

TEST_F(CompanionTest, FilePlaysAtRealTimePaceWithLoudAndSilentPassages) {
  auto companion = StartCompanion({"--file", kDrumLoop, "--loop"});
  CAudioRecordClient client;
  ASSERT_TRUE(ConnectWhenUp(client)) << companion->Stderr();
  ASSERT_TRUE(client.SendStyle(9, 0, 9));
  ASSERT_TRUE(client.SendMessage(audiowire::kBackgroundBlue, 30));
  ASSERT_TRUE(client.Start());

  const auto start = Clock::now();
  const Received got = ReadFor(client, 4200);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // 48000 / 500 = 96 packets a second.
  const double rate = static_cast<double>(got.spectra.size()) / seconds;
  EXPECT_GT(rate, 96 * 0.85);
  EXPECT_LT(rate, 96 * 1.1);
  ASSERT_EQ(got.spectra.size(), got.levels.size());

  int loud = 0, silent = 0;
  for (size_t i = 0; i < got.spectra.size(); ++i) {
    int peak = 0;
    for (int32_t s : got.spectra[i]) peak = std::max(peak, std::abs(s));
    const LevelArray& l = got.levels[i];
    if (peak > 800 && l[CLevelMeter::kBassIndex] > 150) ++loud;
    if (peak == 0 && l[3] == 0 && l[4] == 0 && l[5] == 0) {
      ++silent;
      // Silence shows the background; green stays at zero without a background.
      EXPECT_EQ(l[0], 0);
      EXPECT_EQ(l[1], 0);
      EXPECT_EQ(l[2], 30);
    }
    EXPECT_GE(l[2], 30);
  }
  // Four seconds of the loop hold two loud and two silent seconds.
  EXPECT_GT(loud, 20);
  EXPECT_GT(silent, 60);

  // Capture off: the packets stop.
  ASSERT_TRUE(client.SendMessage(audiowire::kCaptureOff));
  ReadFor(client, 100);
  EXPECT_TRUE(ReadFor(client, 300).spectra.empty());
}

// A private PulseAudio with two null outputs stands in for the desktop's server.
class SoundServerTest : public CompanionTest {
 protected:
  void SetUp() override {
    CompanionTest::SetUp();
    const fs::path server = "/usr/bin/pulseaudio";
    if (!fs::exists(server)) GTEST_SKIP() << "no sound server on this machine (pulseaudio)";
    fs::create_directories(dir_ / "pa");
    fs::permissions(dir_ / "pa", fs::perms::owner_all, fs::perm_options::replace);
    socket_ = (dir_ / "pa" / "native").string();
    std::ofstream(dir_ / "server.pa")
        << "load-module module-null-sink sink_name=speakers\n"
        << "load-module module-null-sink sink_name=headphones\n"
        << "load-module module-native-protocol-unix socket=" << socket_ << " auth-anonymous=1\n"
        << "set-default-sink speakers\n";
    server_ = std::make_unique<Child>(
        server.string(),
        std::vector<std::string>{"-n", "-F", (dir_ / "server.pa").string(), "--daemonize=no",
                                 "--exit-idle-time=-1", "--use-pid-file=no", "--system=no",
                                 "--disable-shm=yes", "--log-target=stderr"},
        ServerEnv(), dir_ / "server.err");
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!fs::exists(socket_) && Clock::now() < end && server_->Wait(0) == -1)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!fs::exists(socket_))
      GTEST_SKIP() << "the private sound server did not start:\n" << server_->Stderr();
    // Silence at a short latency keeps both outputs running in small blocks,
    // as a desktop's outputs run while anything plays; an idle null output
    // would first render up to two seconds late.
    for (const char* output : {"speakers", "headphones"})
      silence_.push_back(std::make_unique<Child>(
          "/usr/bin/pacat",
          std::vector<std::string>{"--playback", "--raw", "--latency-msec=10",
                                   std::string("--device=") + output, "/dev/zero"},
          ServerEnv(), dir_ / (std::string(output) + ".err")));
  }
  void TearDown() override {
    silence_.clear();
    if (server_) {
      server_->Signal(SIGTERM);
      server_->Wait(3000);
      server_.reset();
    }
    CompanionTest::TearDown();
  }
  std::vector<std::pair<std::string, std::string>> ServerEnv() const {
    return {{"HOME", dir_.string()},
            {"XDG_CONFIG_HOME", (dir_ / "cfg").string()},
            {"XDG_RUNTIME_DIR", (dir_ / "pa").string()},
            {"PULSE_RUNTIME_PATH", (dir_ / "pa").string()},
            {"PULSE_STATE_PATH", (dir_ / "pa").string()},
            {"PULSE_SERVER", "unix:" + socket_},
            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
  }
  // Plays a tone of two seconds into one output (or the default when empty).
  std::unique_ptr<Child> Play(float hz, const std::string& output) {
    MonoSound tone{48000, std::vector<float>(96000)};
    for (size_t i = 0; i < tone.samples.size(); ++i)
      tone.samples[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * hz * i / 48000.0f);
    const std::string file = (dir_ / ("tone" + std::to_string(int(hz)) + ".wav")).string();
    std::string error;
    EXPECT_TRUE(WriteWavFile(file, tone, &error)) << error;
    // A null output renders in blocks of the latency its players ask for
    // (two seconds by default): a short one, as a music player's, keeps the
    // monitor flowing.
    std::vector<std::string> args = {"--latency-msec=20", file};
    if (!output.empty()) args.insert(args.begin(), "--device=" + output);
    return std::make_unique<Child>("/usr/bin/paplay", args, ServerEnv(), dir_ / "paplay.err");
  }
  int Pactl(const std::vector<std::string>& args) {
    Child pactl("/usr/bin/pactl", args, ServerEnv(), dir_ / "pactl.err");
    return pactl.Wait(5000);
  }
  // The packets of a tone in a band: the band's level is high and stands above the others.
  static int PacketsCarrying(const Received& got, int band) {
    int n = 0;
    for (size_t i = 0; i < got.levels.size() && i < got.spectra.size(); ++i) {
      int peak = 0;
      for (int32_t s : got.spectra[i]) peak = std::max(peak, std::abs(s));
      const LevelArray& l = got.levels[i];
      bool above = l[band] > 180;
      for (int other = CLevelMeter::kBassIndex; other <= CLevelMeter::kTrebleIndex; ++other)
        if (other != band) above &= l[other] + 60 < l[band];
      if (above && peak > 700) ++n;  // a 0.5 tone peaks near 1024
    }
    return n;
  }

  std::string socket_;
  std::unique_ptr<Child> server_;
  std::vector<std::unique_ptr<Child>> silence_;
};

TEST_F(SoundServerTest, CapturesTheDefaultOutputAndFollowsItWhenItChanges) {
  auto env = ServerEnv();
  std::erase_if(env, [](const auto& e) { return e.first == "XDG_RUNTIME_DIR"; });
  auto companion = StartCompanion({}, env);
  CAudioRecordClient client;
  ASSERT_TRUE(ConnectWhenUp(client)) << companion->Stderr();
  ASSERT_TRUE(client.Start());
  // The packets flow (silence) before anything plays.
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (ReadFor(client, 100).levels.empty()) ASSERT_LT(Clock::now(), end) << companion->Stderr();

  auto tone = Play(1000, "speakers");
  const Received mid = ReadFor(client, 1500);
  EXPECT_GT(PacketsCarrying(mid, CLevelMeter::kMidIndex), 20)
      << mid.levels.size() << " level packets\n"
      << companion->Stderr();
  EXPECT_EQ(tone->Wait(5000), 0) << tone->Stderr();

  ASSERT_EQ(Pactl({"set-default-sink", "headphones"}), 0);
  ReadFor(client, 200);  // the move takes a moment
  auto bass = Play(100, "headphones");
  const Received low = ReadFor(client, 1500);
  EXPECT_GT(PacketsCarrying(low, CLevelMeter::kBassIndex), 20)
      << low.levels.size() << " level packets\n"
      << companion->Stderr();
  // What plays on the output that is no longer the default is not captured.
  bass->Wait(5000);
  auto other = Play(9000, "speakers");
  const Received elsewhere = ReadFor(client, 1000);
  EXPECT_EQ(PacketsCarrying(elsewhere, CLevelMeter::kTrebleIndex), 0);
  other->Wait(5000);

  ASSERT_TRUE(client.Stop());
  EXPECT_EQ(companion->Wait(3000), 0);
}

TEST_F(CompanionTest, WaitsForASoundServerWithoutSpinning) {
  auto companion = StartCompanion({}, {{"PULSE_SERVER", "unix:" + (dir_ / "none").string()}});
  CAudioRecordClient client;
  ASSERT_TRUE(ConnectWhenUp(client)) << companion->Stderr();
  ASSERT_TRUE(client.Start());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Said once, though it tried again in between.
  const std::string err = companion->Stderr();
  const auto first = err.find("no sound server");
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find("no sound server", first + 1), std::string::npos) << err;
  // Asleep, not spinning: far less than a tenth of a second of CPU in 1.5 s.
  std::ifstream stat("/proc/" + std::to_string(companion->Pid()) + "/stat");
  std::string field;
  for (int i = 0; i < 13 && stat >> field; ++i) {
  }
  long utime = 0, stime = 0;
  stat >> utime >> stime;
  EXPECT_LT(utime + stime, sysconf(_SC_CLK_TCK) / 10);
  ASSERT_TRUE(client.Stop());
  EXPECT_EQ(companion->Wait(3000), 0);
}

}  // namespace
