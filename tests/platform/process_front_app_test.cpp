// The process watcher of the application in front, with copies of a small
// program under names of the test's own, started and killed by the test.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/front_app.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/front_app_recorder.h"
#include "tests/support/thread_wakeups.h"

namespace {

// Each test runs copies of /bin/sleep named ruvemo-game, ruvemo-launcher and ruvemo-other, so
// their executable names are known and distinct. The folder goes first on PATH. The watcher knows
// one desktop app, org.example.Launcher, whose program is the launcher copy.
class ProcessFrontAppTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    for (const char* name : {"ruvemo-game", "ruvemo-launcher", "ruvemo-other"})
      std::filesystem::copy_file("/bin/sleep", Folder() + "/" + name);
    // Links name programs as a shell would find them: by PATH.
    const char* path = std::getenv("PATH");
    // getenv returns null when PATH is unset; keeping an empty string gives TearDown something to
    // restore.
    oldPath_ = path != nullptr ? path : "";
    ::setenv("PATH", (Folder() + ":" + oldPath_).c_str(), 1);
    DesktopApp launcher;
    launcher.id = "org.example.Launcher";
    launcher.name = "Launcher";
    launcher.exeName = "ruvemo-launcher";
    launcher.program = Folder() + "/ruvemo-launcher";
    watcher_ = MakeProcessFrontAppWatcher({launcher});
  }
  void TearDown() override {
    // The watcher is destroyed before PATH is restored and the folder torn down.
    watcher_.reset();
    ::setenv("PATH", oldPath_.c_str(), 1);
    BusFolderTest::TearDown();
  }
  std::unique_ptr<Child> Run(const std::string& name) {
    // The argument 60 keeps each copy asleep for a minute, longer than any test. The tests end a
    // copy early by resetting its Child.
    auto child = std::make_unique<Child>(Folder() + "/" + name, std::vector<std::string>{"60"},
                                         std::vector<std::pair<std::string, std::string>>{},
                                         Folder() + "/" + name + ".log");
    EXPECT_TRUE(child->Started());
    return child;
  }
  bool Start() { return watcher_->Start(recorder_.Callback()); }
  std::vector<FrontApp> Seen() { return recorder_.Seen(); }
  // Waits until the last report is the process (0: an empty front).
  bool WaitForFront(int pid) {
    return recorder_.WaitForLast([&](const FrontApp& front) { return front.pid == pid; });
  }

  std::string oldPath_;
  std::unique_ptr<IFrontAppWatcher> watcher_;
  FrontAppRecorder recorder_;
};

TEST_F(ProcessFrontAppTest, TheLatestLinkedProgramRunningIsInFront) {
  std::unique_ptr<Child> game = Run("ruvemo-game");
  // One link is an executable name, one a desktop id, and one names nothing installed; the last
  // must not stop the others.
  watcher_->SetLinkedApps({"ruvemo-game", "org.example.Launcher", "not-installed-anywhere"});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForFront(game->Pid())) << "a linked program that ran before the start";
  EXPECT_EQ(Seen().back().exeName, "ruvemo-game");
  // A link by executable name carries no desktop id. The launcher, linked by id, gets one.
  EXPECT_EQ(Seen().back().appId, "");

  std::unique_ptr<Child> launcher = Run("ruvemo-launcher");
  ASSERT_TRUE(WaitForFront(launcher->Pid()));
  EXPECT_EQ(Seen().back().exeName, "ruvemo-launcher");
  EXPECT_EQ(Seen().back().appId, "org.example.Launcher");

  // An unlinked program changes nothing.
  const size_t calls = Seen().size();
  std::unique_ptr<Child> other = Run("ruvemo-other");
  // Absence of a report cannot be awaited, so a fixed pause is used.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Seen().size(), calls);

  const std::set<std::string> threads = ThreadsNamed("front-app");
  ASSERT_EQ(threads.size(), 1u);
  const long before = ThreadWakeUps(threads);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // At most one wake-up in a second means the watcher waits for events rather than polling.
  EXPECT_LE(ThreadWakeUps(threads) - before, 1) << "the watcher woke while nothing changed";

  launcher.reset();
  // When the newest linked program ends, the front falls back to the older one still running.
  ASSERT_TRUE(WaitForFront(game->Pid())) << "back to the one still running";
  game.reset();
  ASSERT_TRUE(WaitForFront(0));
  EXPECT_TRUE(Seen().back().Empty());
  // No report repeats the one before it.
  for (size_t i = 1; i < Seen().size(); ++i) EXPECT_NE(Seen()[i], Seen()[i - 1]);
}

TEST_F(ProcessFrontAppTest, FollowsTheLinksAsTheyChange) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForFront(0));
  std::unique_ptr<Child> game = Run("ruvemo-game");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The single report so far is the empty front at start; a running program is ignored until it is
  // linked.
  EXPECT_EQ(Seen().size(), 1u) << "nothing linked yet";

  watcher_->SetLinkedApps({"ruvemo-game"});
  ASSERT_TRUE(WaitForFront(game->Pid()));
  watcher_->SetLinkedApps({"org.example.Launcher"});
  // Unlinking a running program clears the front without the program exiting.
  ASSERT_TRUE(WaitForFront(0)) << "unlinked while it runs";

  std::unique_ptr<Child> launcher = Run("ruvemo-launcher");
  ASSERT_TRUE(WaitForFront(launcher->Pid()));
  watcher_->Stop();
  const size_t calls = Seen().size();
  launcher.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // After Stop, the launcher's exit must not reach the callback.
  EXPECT_EQ(Seen().size(), calls) << "no call after Stop";
}

}  // namespace
