// The capture companion as the main window runs it, with the real
// ruvemo-audiorecord playing the demo drum loop: started when wanted, started
// again with growing delays when it is killed, stopped (no process left)
// when no longer wanted or released; a program that cannot start is reported
// once while the retries go on; a companion that never answers is ended
// within the release's bound.

#include "shell/music/audio_helper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QElapsedTimer>
#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/shell/qt_app.h"

namespace {

const std::string kCompanion = std::string(RUVEMO_BINARY_DIR) + "/bin/ruvemo-audiorecord";
const std::string kDrumLoop = std::string(RUVEMO_BINARY_DIR) + "/share/ruvemo/sounds/drum_loop.wav";

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

class AudioHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    char pattern[] = "/tmp/ruvemo-music-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // The companion's socket and lock in a private runtime folder of our own.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr) savedRuntime_ = runtime;
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    helper_ = std::make_unique<CAudioHelper>();
    helper_->SetProgram(kCompanion, {"--file", kDrumLoop, "--loop"});
    CAudioHelper::Hooks hooks;
    hooks.onFrame = [this](const audiowire::Frame&) { ++frames_; };
    hooks.onLaunchFailed = [this] { ++failures_; };
    helper_->SetHooks(std::move(hooks));
  }
  void TearDown() override {
    helper_.reset();
    if (savedRuntime_.empty())
      ::unsetenv("XDG_RUNTIME_DIR");
    else
      ::setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    std::filesystem::remove_all(folder_);
  }
  // Waits for a connected companion other than `previous`; its pid, -1 on time-out.
  pid_t WaitForCompanion(pid_t previous, int ms) {
    const bool up = SpinUntil(
        [&] {
          return helper_->Connected() && helper_->ChildPid() > 0 && helper_->ChildPid() != previous;
        },
        ms);
    return up ? helper_->ChildPid() : -1;
  }

  std::string folder_;
  std::string savedRuntime_;
  std::unique_ptr<CAudioHelper> helper_;
  int frames_ = 0;
  int failures_ = 0;
};

TEST_F(AudioHelperTest, AKilledCompanionIsStartedAgainWithGrowingDelaysAndStopsWhenNotWanted) {
  helper_->SetWanted(true);
  const pid_t first = WaitForCompanion(-1, 5000);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(SpinUntil([&] { return frames_ > 10; }, 2000));

  // Killed twice in a row: the first new start waits a second, the next two.
  pid_t killed = first;
  for (int expectedMs : {1000, 2000}) {
    SCOPED_TRACE(expectedMs);
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    const pid_t next = WaitForCompanion(killed, expectedMs + 5000);
    ASSERT_GT(next, 0);
    EXPECT_GE(clock.elapsed(), expectedMs - 100);
    EXPECT_TRUE(ProcessGone(killed));  // reaped, no zombie left
    killed = next;
  }
  EXPECT_EQ(helper_->NextRestartDelayMs(), 4000);

  // Nobody needs it any more: told to stop, it ends and is not started again.
  helper_->SetWanted(false);
  ASSERT_TRUE(SpinUntil([&] { return helper_->ChildPid() < 0; }, 3000));
  EXPECT_TRUE(ProcessGone(killed));
  EXPECT_FALSE(helper_->RestartPending());
  EXPECT_FALSE(helper_->Connected());
}

TEST_F(AudioHelperTest, ReleaseEndsTheCompanionAndLeavesNoProcess) {
  helper_->SetWanted(true);
  const pid_t pid = WaitForCompanion(-1, 5000);
  ASSERT_GT(pid, 0);
  helper_->ReleaseAudioHelper();
  EXPECT_EQ(helper_->ChildPid(), -1);
  EXPECT_TRUE(ProcessGone(pid));
}

TEST_F(AudioHelperTest, ACompanionThatNeverAnswersIsEndedWithinTheReleaseBound) {
  // Stands in for a companion that hangs: it never listens and ignores the socket.
  helper_->SetProgram("/bin/sleep", {"60"});
  helper_->SetWanted(true);
  const pid_t pid = helper_->ChildPid();
  ASSERT_GT(pid, 0);
  QElapsedTimer clock;
  clock.start();
  helper_->ReleaseAudioHelper(200);
  EXPECT_LT(clock.elapsed(), 1500);
  EXPECT_TRUE(ProcessGone(pid));
}

TEST_F(AudioHelperTest, AProgramThatCannotStartIsReportedOnceWhileTheRetriesGoOn) {
  helper_->SetProgram(folder_ + "/missing-companion");
  helper_->SetWanted(true);
  EXPECT_EQ(failures_, 1);
  EXPECT_TRUE(helper_->RestartPending());
  // Retries after 1 s and 2 s more.
  ASSERT_TRUE(SpinUntil([&] { return helper_->LaunchCount() >= 3; }, 5000));
  EXPECT_EQ(failures_, 1);
  EXPECT_EQ(helper_->NextRestartDelayMs(), 8000);
  helper_->SetWanted(false);
  EXPECT_FALSE(helper_->RestartPending());
}

}  // namespace
