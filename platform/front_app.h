#pragma once
// The application in front of the desktop, for profiles that follow it, and
// the applications a profile can be linked to. No Qt.
//
// A profile names the application it follows by an identity: the desktop
// file id of the application without ".desktop" ("org.example.Game",
// "firefox-esr"), or, for a program without a desktop entry, the name of its
// executable ("supertux2").

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What is known of the window in front. Every field may be empty: a watcher
// fills what its source tells.
struct FrontApp {
  int pid = 0;             // its process, 0 when unknown
  std::string exeName;     // file name of the process's executable
  std::string wmInstance;  // X11 WM_CLASS, first part
  std::string wmClass;     // X11 WM_CLASS, second part
  std::string appId;       // _GTK_APPLICATION_ID, or the compositor's app id
  bool Empty() const {
    return pid == 0 && exeName.empty() && wmInstance.empty() && wmClass.empty() && appId.empty();
  }
  bool operator==(const FrontApp&) const = default;
};

// An application of the desktop, from its desktop file.
struct DesktopApp {
  std::string id;       // desktop file id without ".desktop"
  std::string name;     // Name, in the user's language where the file has it
  std::string icon;     // Icon: a theme icon name or an absolute path
  std::string exeName;  // file name of TryExec, else of Exec's program
  std::string wmClass;  // StartupWMClass
  std::string program;  // TryExec, else Exec's program, as written (a path or a name)
};

// A program running now under this user.
struct RunningProgram {
  int pid = 0;
  std::string exeName;  // file name of its executable
};

// The applications of XDG_DATA_HOME/applications and of each folder of
// XDG_DATA_DIRS (defaults as the desktop entry rules give them), the user's
// first; for one id the first file wins. Entries that are hidden, not shown
// in menus or not applications are left out. Sorted by name. locale is the
// user's language ("zh_CN", "en_US"); empty reads only Name.
std::vector<DesktopApp> ListDesktopApps(const std::string& locale);

// The programs this user runs now, one per executable name, sorted by name;
// kernel threads and processes without an executable are left out.
std::vector<RunningProgram> ListRunningPrograms();

// Whether the application in front is the one a link names: its desktop id,
// its executable's name, or an application whose desktop entry matches the
// window (application id, StartupWMClass or WM_CLASS, executable).
bool FrontMatches(const std::string& link, const FrontApp& front,
                  const std::vector<DesktopApp>& apps);

// The identity a link would name for the application in front: the id of
// the desktop app that matches it, else its executable's name, else its
// WM_CLASS class or application id; empty for an empty front.
std::string FrontIdentity(const FrontApp& front, const std::vector<DesktopApp>& apps);

// How the program learns which application is in front.
enum class FrontAppMethod {
  kNone,        // it cannot: linked profiles do not switch
  kX11,         // the window manager's _NET_ACTIVE_WINDOW
  kKWin,        // a KWin script calling the program over D-Bus
  kGnomeShell,  // GNOME Shell's D-Bus interface
  kProcesses,   // a linked program counts as in front while it runs
};
// "none", "x11", "kwin", "gnome-shell", "processes".
const char* FrontAppMethodName(FrontAppMethod method);

// Watches the application in front. The callback runs on the watcher's own
// thread, or on the thread that runs the Qt event loop for watchers built on
// D-Bus; it gets the application in front when the watcher starts and then at
// every change, never twice the same in a row.
class IFrontAppWatcher {
 public:
  virtual ~IFrontAppWatcher() = default;
  virtual FrontAppMethod Method() const = 0;
  // False when the source cannot be had; nothing is called then.
  virtual bool Start(std::function<void(const FrontApp&)> onChange) = 0;
  // Stops watching; returns once the callback can no longer run. Bounded.
  virtual void Stop() = 0;
  // The identities the linked profiles name. Watchers that see every window
  // ignore them; the process watcher watches only these programs.
  virtual void SetLinkedApps(const std::vector<std::string>& links) { (void)links; }
};

// X11: the display's window manager (display name as for XOpenDisplay; empty
// takes DISPLAY). Start fails without a display or a window manager that
// keeps _NET_ACTIVE_WINDOW.
std::unique_ptr<IFrontAppWatcher> MakeX11FrontAppWatcher(const std::string& display);
// Process start and end of the linked programs, without privileges.
std::unique_ptr<IFrontAppWatcher> MakeProcessFrontAppWatcher(std::vector<DesktopApp> apps);
