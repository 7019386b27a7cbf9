// The X11 watcher of the application in front against a private X server
// (Xvfb) with a window manager (openbox) and two windows of the test's own.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/front_app.h"
#include "platform/process_exe.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/front_app_recorder.h"
#include "tests/support/thread_wakeups.h"
#include "tests/support/x11_desktop.h"

namespace {

// Each test gets its own Xvfb in the bus folder and is skipped, not failed, when it cannot start.
// The window manager is started only by tests that need an active window.
class X11FrontAppTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    desktop_ = std::make_unique<X11Desktop>(Folder());
    std::string why;
    if (!desktop_->Start(why)) GTEST_SKIP() << why;
    display_ = desktop_->Display();
    connection_ = desktop_->Connection();
    root_ = desktop_->Root();
  }
  void TearDown() override {
    // The watcher goes first, while its X server still runs, then the desktop.
    watcher_.reset();
    desktop_.reset();
    BusFolderTest::TearDown();
  }

  bool StartWindowManager(std::string& why) { return desktop_->StartWindowManager(why); }
  // A mapped top-level window with WM_CLASS "instance\0class\0" and this
  // process as its _NET_WM_PID.
  xcb_window_t MakeWindow(const std::string& instance, const std::string& cls) {
    // Reports can then be checked against getpid() and this binary's executable name.
    return desktop_->MakeWindow(instance, cls, static_cast<uint32_t>(::getpid()));
  }
  void Map(xcb_window_t window) { desktop_->Map(window); }
  bool Activate(xcb_window_t window) { return desktop_->Activate(window); }

  bool StartWatcher() {
    // A new watcher is made on each call, bound to the display string rather than this fixture's
    // connection.
    watcher_ = MakeX11FrontAppWatcher(display_);
    return watcher_->Start(recorder_.Callback());
  }
  std::vector<FrontApp> Seen() { return recorder_.Seen(); }
  bool WaitForClass(const std::string& cls) {
    const bool seen =
        recorder_.WaitForLast([&](const FrontApp& front) { return front.wmClass == cls; });
    // On failure, every report seen is printed, so the output shows what came instead.
    if (!seen)
      for (const FrontApp& front : Seen())
        ADD_FAILURE() << "seen: pid " << front.pid << " " << front.wmInstance << "/"
                      << front.wmClass << " exe " << front.exeName << " id " << front.appId;
    return seen;
  }

  std::unique_ptr<X11Desktop> desktop_;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  std::unique_ptr<IFrontAppWatcher> watcher_;
  FrontAppRecorder recorder_;
};

TEST_F(X11FrontAppTest, StartFailsWithoutDisplayOrWindowManager) {
  // A display path that does not exist makes Start return false.
  EXPECT_FALSE(
      MakeX11FrontAppWatcher(Folder() + "/no-such-display:0")->Start([](const FrontApp&) {}));
  // Without StartWindowManager, Start fails and the callback is never called.
  EXPECT_FALSE(StartWatcher()) << "Xvfb alone keeps no active window";
  EXPECT_TRUE(Seen().empty());
}

TEST_F(X11FrontAppTest, ReportsEachWindowComingToTheFrontAndSleepsInBetween) {
  if (std::string why; !StartWindowManager(why)) GTEST_SKIP() << why;
  const xcb_window_t alpha = MakeWindow("alpha", "Alpha");
  const xcb_window_t beta = MakeWindow("beta-game", "BetaGame");
  ASSERT_TRUE(StartWatcher());
  // A first report arrives right after Start, whatever window is in front.
  ASSERT_TRUE(WaitFor([&] { return !Seen().empty(); })) << "the front at start";

  ASSERT_TRUE(Activate(alpha));
  ASSERT_TRUE(WaitForClass("Alpha"));
  const FrontApp front = Seen().back();
  EXPECT_EQ(front.wmInstance, "alpha");
  EXPECT_EQ(front.pid, ::getpid());
  // The pid comes from the window's _NET_WM_PID, and the executable name is looked up from that
  // pid.
  EXPECT_EQ(front.exeName, ProcessExeName(::getpid()));

  ASSERT_TRUE(Activate(beta));
  ASSERT_TRUE(WaitForClass("BetaGame"));
  ASSERT_TRUE(Activate(alpha));
  ASSERT_TRUE(WaitForClass("Alpha"));

  // Activating the window in front again changes nothing: no call.
  const size_t calls = Seen().size();
  // The window is already in front, so the manager's response must not yield a report.
  ASSERT_TRUE(Activate(alpha));
  const std::set<std::string> threads = ThreadsNamed("front-app");
  ASSERT_EQ(threads.size(), 1u);
  const long before = ThreadWakeUps(threads);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // At most one wake-up over a second: the watcher sleeps until the X server sends something.
  EXPECT_LE(ThreadWakeUps(threads) - before, 1) << "the watcher woke while nothing changed";
  EXPECT_EQ(Seen().size(), calls);
  for (size_t i = 1; i < Seen().size(); ++i) EXPECT_NE(Seen()[i], Seen()[i - 1]);

  // A window without WM_CLASS or pid is reported with what it has.
  const xcb_window_t bare = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, bare, root_, 0, 0, 50, 50, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  Map(bare);
  ASSERT_TRUE(Activate(bare));
  ASSERT_TRUE(WaitForClass(""));
  // A pid of 0 marks the missing _NET_WM_PID.
  EXPECT_EQ(Seen().back().pid, 0);
}

TEST_F(X11FrontAppTest, LostServerReportsAnEmptyFrontOnce) {
  if (std::string why; !StartWindowManager(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(Activate(MakeWindow("alpha", "Alpha")));
  ASSERT_TRUE(StartWatcher());
  ASSERT_TRUE(WaitForClass("Alpha"));
  // Stopping the desktop takes the X server away under the running watcher.
  desktop_->Stop();
  // The fixture's connection died with the server, so it is dropped.
  connection_ = nullptr;
  ASSERT_TRUE(recorder_.WaitForLast([](const FrontApp& front) { return front.Empty(); }));
  const size_t calls = Seen().size();
  watcher_->Stop();
  // Stop after the loss adds no second empty report.
  EXPECT_EQ(Seen().size(), calls);
}

}  // namespace
