// The application in front on X11: the window manager keeps the active window
// in the root window's _NET_ACTIVE_WINDOW; a PropertyNotify on the root tells
// when it changes.

#include <poll.h>
#include <sys/socket.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/front_app.h"
#include "platform/front_app_thread.h"
#include "platform/process_exe.h"

namespace {

// WM_CLASS and application ids are short; a window that claims more is cut.
constexpr uint32_t kMaxPropertyWords = 256;

// Reports the front application from the active window. Open connects and checks the window
// manager; Run reports once, then again on every _NET_ACTIVE_WINDOW change, until Stopping() or
// WakeFd ends it. Interrupt unblocks a waiting Run, and Close frees the connection.
class CX11FrontAppWatcher : public CFrontAppThread {
 public:
  explicit CX11FrontAppWatcher(std::string display) : display_(std::move(display)) {}
  ~CX11FrontAppWatcher() override { Stop(); }
  FrontAppMethod Method() const override { return FrontAppMethod::kX11; }

 protected:
  bool Open() override;
  void Run() override;
  void Close() override;
  void Interrupt() override;

 private:
  xcb_atom_t Atom(const char* name);
  bool WindowManagerKeepsActiveWindow();
  xcb_window_t ActiveWindow();
  FrontApp ReadWindow(xcb_window_t window);

  std::string display_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  // Interned once in Open and reused for every read.
  xcb_atom_t netSupported_ = XCB_NONE;
  xcb_atom_t netActiveWindow_ = XCB_NONE;
  xcb_atom_t netWmPid_ = XCB_NONE;
  xcb_atom_t gtkApplicationId_ = XCB_NONE;
};

// only_if_exists is 0, so the server creates the atom if it has none; a failed request gives
// XCB_NONE.
xcb_atom_t CX11FrontAppWatcher::Atom(const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
  std::free(reply);
  return atom;
}

bool CX11FrontAppWatcher::WindowManagerKeepsActiveWindow() {
  // Reads at most 4096 atoms of the root's _NET_SUPPORTED list.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, root_, netSupported_, XCB_ATOM_ATOM, 0, 4096),
      nullptr);
  bool found = false;
  if (reply != nullptr && reply->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The value length is in bytes, so dividing by 4 gives the number of 32-bit atoms.
    const int count = xcb_get_property_value_length(reply) / 4;
    for (int i = 0; i < count && !found; ++i) found = atoms[i] == netActiveWindow_;
  }
  std::free(reply);
  return found;
}

bool CX11FrontAppWatcher::Open() {
  // An empty display_ passes null, and xcb then uses $DISPLAY.
  const char* name = display_.empty() ? nullptr : display_.c_str();
  int screenNumber = 0;
  connection_ = xcb_connect(name, &screenNumber);
  // xcb_connect returns an error connection rather than null on failure, and that connection must
  // still be freed, hence Close.
  if (xcb_connection_has_error(connection_) != 0) {
    DebugOutputF("front app: no X display %s", name != nullptr ? name : "(DISPLAY)");
    Close();
    return false;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // screenNumber comes from the display name (":0.1" gives 1), and the roots iterator is stepped
  // that many times.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem <= 0) {
    Close();
    return false;
  }
  root_ = screens.data->root;
  netSupported_ = Atom("_NET_SUPPORTED");
  netActiveWindow_ = Atom("_NET_ACTIVE_WINDOW");
  netWmPid_ = Atom("_NET_WM_PID");
  gtkApplicationId_ = Atom("_GTK_APPLICATION_ID");
  // A window manager that does not list the atom in _NET_SUPPORTED does not keep the property, so
  // no change would ever be reported.
  if (netActiveWindow_ == XCB_NONE || !WindowManagerKeepsActiveWindow()) {
    DebugOutput("front app: the window manager does not keep _NET_ACTIVE_WINDOW");
    Close();
    return false;
  }
  // Selecting PropertyChange on the root makes _NET_ACTIVE_WINDOW changes arrive as PropertyNotify
  // events. The checked request is waited for, so a refusal closes the connection and Open fails.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_generic_error_t* error = xcb_request_check(
      connection_,
      xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask));
  if (error != nullptr) {
    std::free(error);
    Close();
    return false;
  }
  return true;
}

void CX11FrontAppWatcher::Close() {
  // Safe to call twice: connection_ is null afterwards.
  if (connection_ != nullptr) xcb_disconnect(connection_);
  connection_ = nullptr;
}

// shutdown rather than close leaves the descriptor to xcb, which Close later frees through
// xcb_disconnect.
void CX11FrontAppWatcher::Interrupt() {
  // A reply the thread waits for never comes from a server that hangs: with
  // the socket shut, xcb returns at once.
  ::shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);
}

xcb_window_t CX11FrontAppWatcher::ActiveWindow() {
  // Asks for one WINDOW-typed word. A missing property, a property of another type or an empty
  // value gives XCB_NONE.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, root_, netActiveWindow_, XCB_ATOM_WINDOW, 0, 1),
      nullptr);
  xcb_window_t window = XCB_NONE;
  if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return window;
}

FrontApp CX11FrontAppWatcher::ReadWindow(xcb_window_t window) {
  FrontApp front;
  // No active window gives an empty FrontApp.
  if (window == XCB_NONE) return front;
  // All three requests go out before the first reply is awaited. A window
  // gone meanwhile answers with errors: what is missing stays empty.
  const xcb_get_property_cookie_t pidCookie =
      xcb_get_property(connection_, 0, window, netWmPid_, XCB_ATOM_CARDINAL, 0, 1);
  const xcb_get_property_cookie_t classCookie = xcb_get_property(
      connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, kMaxPropertyWords);
  const xcb_get_property_cookie_t idCookie = xcb_get_property(
      connection_, 0, window, gtkApplicationId_, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxPropertyWords);
  // Only 8-bit properties are taken as text, so a value of any other format gives "". Each reply
  // is freed here.
  auto text = [&](xcb_get_property_cookie_t cookie) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
    std::string value;
    if (reply != nullptr && reply->format == 8)
      value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                   static_cast<size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
  };
  xcb_get_property_reply_t* pidReply = xcb_get_property_reply(connection_, pidCookie, nullptr);
  if (pidReply != nullptr && pidReply->format == 32 &&
      xcb_get_property_value_length(pidReply) >= 4) {
    const uint32_t pid = *static_cast<const uint32_t*>(xcb_get_property_value(pidReply));
    // Pid 0 and values beyond the int range are rejected, leaving front.pid as FrontApp sets it.
    if (pid > 0 && pid <= 0x7fffffff) front.pid = static_cast<int>(pid);
  }
  std::free(pidReply);
  // "instance\0class\0"; either part may be missing.
  const std::string wmClass = text(classCookie);
  // Example: "term\0Term\0" gives instance "term" and class "Term". Without a NUL the whole text
  // is the instance and the class stays empty.
  const size_t nul = wmClass.find('\0');
  front.wmInstance = wmClass.substr(0, nul);
  if (nul != std::string::npos) {
    const std::string rest = wmClass.substr(nul + 1);
    front.wmClass = rest.substr(0, rest.find('\0'));
  }
  const std::string appId = text(idCookie);
  // The id is cut at the first NUL if the property carries one.
  front.appId = appId.substr(0, appId.find('\0'));
  front.exeName = ProcessExeName(front.pid);
  return front;
}

void CX11FrontAppWatcher::Run() {
  // The current front application is reported once before waiting, so listeners need not wait for
  // the first change.
  Report(ReadWindow(ActiveWindow()));
  pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {WakeFd(), POLLIN, 0}};
  while (!Stopping()) {
    bool activeChanged = false;
    // The queue is drained completely, so several notifications lead to a single read of the
    // active window.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      // The top bit marks events sent through SendEvent, so it is masked off.
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        activeChanged |= notify->window == root_ && notify->atom == netActiveWindow_;
      }
      std::free(event);
    }
    // A broken connection ends the loop, and the code after it reports an empty front app.
    if (xcb_connection_has_error(connection_) != 0) break;
    if (activeChanged) {
      Report(ReadWindow(ActiveWindow()));
      // Replies may have brought events along: read them before sleeping.
      continue;
    }
    // Queued requests are flushed before sleeping so they reach the server.
    xcb_flush(connection_);
    // Waits with no timeout on both the X socket and the wake descriptor; on EINTR the loop simply
    // goes round again.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    // A wake-up on WakeFd leaves the loop.
    if ((fds[1].revents & POLLIN) != 0) break;
  }
  // When the loop ended without Stopping() (lost connection or poll error), listeners get an empty
  // FrontApp.
  if (!Stopping()) {
    DebugOutput("front app: the X connection was lost");
    Report(FrontApp{});
  }
}

}  // namespace

// Nothing connects until Open runs; an empty display means $DISPLAY.
std::unique_ptr<IFrontAppWatcher> MakeX11FrontAppWatcher(const std::string& display) {
  return std::make_unique<CX11FrontAppWatcher>(display);
}
