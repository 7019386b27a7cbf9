// The X11 watcher of the application in front against a private X server
// (Xvfb) with a window manager (openbox) and two windows of the test's own.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/front_app.h"
#include "platform/process_exe.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/thread_wakeups.h"

namespace {

class X11FrontAppTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    xvfb_ = std::make_unique<Child>(
        "/usr/bin/Xvfb",
        std::vector<std::string>{"-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                                 "640x480x24", "-nolisten", "tcp"},
        std::vector<std::pair<std::string, std::string>>{}, Folder() + "/xvfb.log");
    ::close(pipeFds[1]);
    std::string number;
    pollfd fd{pipeFds[0], POLLIN, 0};
    char buffer[32];
    while (::poll(&fd, 1, 10000) > 0) {
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<size_t>(n));
      if (number.find('\n') != std::string::npos) break;
    }
    ::close(pipeFds[0]);
    if (!xvfb_->Started() || number.find('\n') == std::string::npos)
      GTEST_SKIP() << "Xvfb did not start: " << xvfb_->Stderr();
    display_ = ":" + number.substr(0, number.find('\n'));
    connection_ = xcb_connect(display_.c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection_), 0);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  void TearDown() override {
    watcher_.reset();
    if (connection_ != nullptr) xcb_disconnect(connection_);
    wm_.reset();
    xvfb_.reset();
    BusFolderTest::TearDown();
  }

  bool StartWindowManager() {
    wm_ = std::make_unique<Child>(
        "/usr/bin/openbox", std::vector<std::string>{"--sm-disable"},
        std::vector<std::pair<std::string, std::string>>{
            {"DISPLAY", display_}, {"HOME", Folder()}, {"XDG_CONFIG_HOME", Folder()}},
        Folder() + "/openbox.log");
    // Openbox is there once it has listed the windows it found.
    return wm_->Started() && WaitFor([&] { return HasProperty(root_, "_NET_CLIENT_LIST"); }, 10000);
  }
  xcb_atom_t Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
  }
  bool HasProperty(xcb_window_t window, const char* name) {
    auto* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
        nullptr);
    const bool has = reply != nullptr && reply->type != XCB_NONE;
    std::free(reply);
    return has;
  }
  // A mapped top-level window with WM_CLASS "instance\0class\0" and this
  // process as its _NET_WM_PID.
  xcb_window_t MakeWindow(const std::string& instance, const std::string& cls) {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string wmClass = instance + '\0' + cls + '\0';
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, wmClass.size(), wmClass.data());
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    Map(window);
    return window;
  }
  // Maps the window and waits until the window manager took it in. Openbox
  // drops the requests that come while it still starts: they are sent again.
  void Map(xcb_window_t window) {
    bool managed = false;
    for (int attempt = 0; attempt < 20 && !managed; ++attempt) {
      xcb_map_window(connection_, window);
      xcb_flush(connection_);
      managed = WaitFor([&] { return HasProperty(window, "_NET_WM_DESKTOP"); }, 500);
    }
    EXPECT_TRUE(managed);
  }
  bool Activate(xcb_window_t window) {
    Child xdotool("/usr/bin/xdotool", {"windowactivate", "--sync", std::to_string(window)},
                  {{"DISPLAY", display_}}, Folder() + "/xdotool.log");
    return xdotool.Wait(10000) == 0;
  }

  bool StartWatcher() {
    watcher_ = MakeX11FrontAppWatcher(display_);
    return watcher_->Start([this](const FrontApp& front) {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back(front);
    });
  }
  std::vector<FrontApp> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  bool WaitForClass(const std::string& cls) {
    const bool seen = WaitFor(
        [&] {
          const std::vector<FrontApp> seen = Seen();
          return !seen.empty() && seen.back().wmClass == cls;
        },
        5000);
    if (!seen)
      for (const FrontApp& front : Seen())
        ADD_FAILURE() << "seen: pid " << front.pid << " " << front.wmInstance << "/"
                      << front.wmClass << " exe " << front.exeName << " id " << front.appId;
    return seen;
  }

  std::unique_ptr<Child> xvfb_;
  std::unique_ptr<Child> wm_;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  std::unique_ptr<IFrontAppWatcher> watcher_;
  std::mutex mutex_;
  std::vector<FrontApp> seen_;
};

TEST_F(X11FrontAppTest, StartFailsWithoutDisplayOrWindowManager) {
  EXPECT_FALSE(
      MakeX11FrontAppWatcher(Folder() + "/no-such-display:0")->Start([](const FrontApp&) {}));
  EXPECT_FALSE(StartWatcher()) << "Xvfb alone keeps no active window";
  EXPECT_TRUE(Seen().empty());
}

TEST_F(X11FrontAppTest, ReportsEachWindowComingToTheFrontAndSleepsInBetween) {
  if (!StartWindowManager()) GTEST_SKIP() << "openbox did not start: " << wm_->Stderr();
  const xcb_window_t alpha = MakeWindow("alpha", "Alpha");
  const xcb_window_t beta = MakeWindow("beta-game", "BetaGame");
  ASSERT_TRUE(StartWatcher());
  ASSERT_TRUE(WaitFor([&] { return !Seen().empty(); })) << "the front at start";

  ASSERT_TRUE(Activate(alpha));
  ASSERT_TRUE(WaitForClass("Alpha"));
  const FrontApp front = Seen().back();
  EXPECT_EQ(front.wmInstance, "alpha");
  EXPECT_EQ(front.pid, ::getpid());
  EXPECT_EQ(front.exeName, ProcessExeName(::getpid()));

  ASSERT_TRUE(Activate(beta));
  ASSERT_TRUE(WaitForClass("BetaGame"));
  ASSERT_TRUE(Activate(alpha));
  ASSERT_TRUE(WaitForClass("Alpha"));

  // Activating the window in front again changes nothing: no call.
  const size_t calls = Seen().size();
  ASSERT_TRUE(Activate(alpha));
  const std::set<std::string> threads = ThreadsNamed("front-app");
  ASSERT_EQ(threads.size(), 1u);
  const long before = ThreadWakeUps(threads);
  std::this_thread::sleep_for(std::chrono::seconds(1));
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
  EXPECT_EQ(Seen().back().pid, 0);
}

TEST_F(X11FrontAppTest, LostServerReportsAnEmptyFrontOnce) {
  if (!StartWindowManager()) GTEST_SKIP() << "openbox did not start: " << wm_->Stderr();
  ASSERT_TRUE(Activate(MakeWindow("alpha", "Alpha")));
  ASSERT_TRUE(StartWatcher());
  ASSERT_TRUE(WaitForClass("Alpha"));
  xcb_disconnect(connection_);
  connection_ = nullptr;
  wm_.reset();
  xvfb_.reset();
  ASSERT_TRUE(WaitFor([&] { return Seen().back().Empty(); }, 5000));
  const size_t calls = Seen().size();
  watcher_->Stop();
  EXPECT_EQ(Seen().size(), calls);
}

}  // namespace
