#pragma once
// A private X server (Xvfb) with a window manager (openbox) for tests, and
// top-level windows of the test's own on it: made with a WM_CLASS, mapped,
// and brought to the front with xdotool as a user's click would.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

class X11Desktop {
 public:
  // Waits up to timeoutMs for done, in 10 ms steps.
  static bool WaitFor(const std::function<bool()>& done, int timeoutMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Logs go into folder. Call Start, then StartWindowManager.
  explicit X11Desktop(std::string folder) : folder_(std::move(folder)) {}
  ~X11Desktop() { Stop(); }

  // The X server; false (with why) when it does not start.
  bool Start(std::string& why) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    xvfb_ = std::make_unique<Child>(
        "/usr/bin/Xvfb",
        std::vector<std::string>{"-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                                 "640x480x24", "-nolisten", "tcp"},
        std::vector<std::pair<std::string, std::string>>{}, folder_ + "/xvfb.log");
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
    if (!xvfb_->Started() || number.find('\n') == std::string::npos) {
      why = "Xvfb did not start: " + xvfb_->Stderr();
      return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    connection_ = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_) != 0) {
      why = "cannot connect to " + display_;
      return false;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    return true;
  }

  // Openbox; false (with why) when it does not come up.
  bool StartWindowManager(std::string& why) {
    wm_ = std::make_unique<Child>(
        "/usr/bin/openbox", std::vector<std::string>{"--sm-disable"},
        std::vector<std::pair<std::string, std::string>>{
            {"DISPLAY", display_}, {"HOME", folder_}, {"XDG_CONFIG_HOME", folder_}},
        folder_ + "/openbox.log");
    // Openbox is there once it has listed the windows it found.
    if (wm_->Started() && WaitFor([&] { return HasProperty(root_, "_NET_CLIENT_LIST"); }, 10000))
      return true;
    why = "openbox did not start: " + wm_->Stderr();
    return false;
  }

  // The server and the window manager go; the windows with them.
  void Stop() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
    connection_ = nullptr;
    wm_.reset();
    xvfb_.reset();
  }

  const std::string& Display() const { return display_; }
  xcb_connection_t* Connection() const { return connection_; }
  xcb_window_t Root() const { return root_; }

  xcb_atom_t Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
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

  // A mapped top-level window with WM_CLASS "instance\0class\0" and, when pid
  // is not 0, that _NET_WM_PID.
  xcb_window_t MakeWindow(const std::string& instance, const std::string& cls, uint32_t pid) {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string wmClass = instance + '\0' + cls + '\0';
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, wmClass.size(), wmClass.data());
    if (pid != 0)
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
  // Brings the window to the front as the window manager does for a click.
  bool Activate(xcb_window_t window) {
    Child xdotool("/usr/bin/xdotool", {"windowactivate", "--sync", std::to_string(window)},
                  {{"DISPLAY", display_}}, folder_ + "/xdotool.log");
    return xdotool.Wait(10000) == 0;
  }

 private:
  std::string folder_;
  std::unique_ptr<Child> xvfb_;
  std::unique_ptr<Child> wm_;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
};
