#pragma once
// The application in front on Wayland desktops, through what the compositor
// offers on the session bus, and the choice of the watcher that fits the
// session.
// - KWin (KDE Plasma): a small KWin script, loaded over org.kde.kwin.Scripting,
//   calls the program back on every window activation.
// - GNOME Shell: org.gnome.Shell.Introspect lists the running applications
//   with the seats they are active on; recent versions answer only privileged
//   callers, and the watcher is then not available.
// Their callbacks run on the thread that runs the Qt event loop.

#include <QDBusConnection>
#include <QString>
#include <memory>
#include <vector>

#include "platform/front_app.h"

inline constexpr char kKWinService[] = "org.kde.KWin";
inline constexpr char kKWinScriptingPath[] = "/Scripting";
inline constexpr char kKWinScriptingInterface[] = "org.kde.kwin.Scripting";
// The name the script is loaded under; one at a time.
inline constexpr char kKWinScriptName[] = "ruvemo-front-app";
// The object and method the script calls back:
// Activated(resourceClass, resourceName, desktopFileName, pid), all strings.
inline constexpr char kFrontAppBusPath[] = "/org/ruvemo/Brivo75/FrontApp";
inline constexpr char kFrontAppBusInterface[] = "org.ruvemo.Brivo75.FrontApp";

inline constexpr char kGnomeShellService[] = "org.gnome.Shell";
inline constexpr char kGnomeIntrospectPath[] = "/org/gnome/Shell/Introspect";
inline constexpr char kGnomeIntrospectInterface[] = "org.gnome.Shell.Introspect";

// KWin's scripting: Start fails when KWin is not on the bus or refuses the
// script. The script file lives in $XDG_RUNTIME_DIR while the watcher runs.
std::unique_ptr<IFrontAppWatcher> MakeKWinFrontAppWatcher(QDBusConnection bus);
// GNOME Shell's Introspect interface: Start fails when the shell is not on
// the bus or refuses this program.
std::unique_ptr<IFrontAppWatcher> MakeGnomeShellFrontAppWatcher(QDBusConnection bus);

// The first of the candidates whose Start succeeds does the watching;
// Method() is its method (kNone before Start and when none could start).
// SetLinkedApps reaches every candidate.
std::unique_ptr<IFrontAppWatcher> MakeFrontAppChooser(
    std::vector<std::unique_ptr<IFrontAppWatcher>> candidates);

// The watcher for this session: on X11 (XDG_SESSION_TYPE "x11", or DISPLAY
// without WAYLAND_DISPLAY) the window manager's active window; on Wayland
// KWin, then GNOME Shell; the running linked programs where neither works.
std::unique_ptr<IFrontAppWatcher> MakeFrontAppWatcher(QDBusConnection bus,
                                                      std::vector<DesktopApp> apps);
