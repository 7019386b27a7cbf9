// The watchers of the application in front that the session bus offers, and
// the choice among all watchers.

#include "platform/qt/front_app_bus.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QObject>
#include <QVariantMap>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/debug_output.h"
#include "platform/process_exe.h"

namespace {

// Calls made while a watcher starts or stops wait at most this long.
constexpr int kCallTimeoutMs = 2000;

// The script: reports the window activated now and every later one. KWin 6
// calls windows "windows", KWin 5 "clients".
QString KWinScript(const QString& service) {
  // Fills %1 with this connection's unique bus name and %2 and %3 with the callback's object path
  // and interface, so callDBus reaches CKWinCallback::Activated. With no active window it still
  // reports, with empty strings and pid "0".
  return QString(R"js(function report(window) {
  var cls = "", name = "", id = "", pid = "";
  if (window) {
    cls = String(window.resourceClass || "");
    name = String(window.resourceName || "");
    id = String(window.desktopFileName || "");
    pid = String(window.pid || 0);
  }
  callDBus("%1", "%2", "%3", "Activated", cls, name, id, pid);
}
if (workspace.windowActivated) {
  workspace.windowActivated.connect(report);
  report(workspace.activeWindow);
} else {
  workspace.clientActivated.connect(report);
  report(workspace.activeClient);
}
)js")
      .arg(service, kFrontAppBusPath, kFrontAppBusInterface);
}

// Writes a file only this user can read, replacing one left by an earlier
// run; false when any step fails.
bool WritePrivateFile(const std::string& path, const QByteArray& bytes) {
  ::unlink(path.c_str());
  // The unlink clears a file from an earlier run. O_EXCL then fails if anything recreated the path
  // meanwhile, and O_NOFOLLOW refuses a symbolic link there, so the bytes only go into a new file
  // with mode 0600.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const char* data = bytes.constData();
  size_t left = static_cast<size_t>(bytes.size());
  // write may write less than asked, so the loop advances by what was written. It retries on EINTR
  // and gives up on any other error or on a zero write, which leaves left above 0.
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    left -= static_cast<size_t>(n);
  }
  // A failed close can mean the data never reached the file, so it counts like a short write and
  // the incomplete file is removed.
  const bool closed = ::close(fd) == 0;
  if (left > 0 || !closed) {
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

// The object the KWin script calls. Only the owner of KWin's name is heard:
// any other client of the bus could claim any window.
class CKWinCallback : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.ruvemo.Brivo75.FrontApp")

 public:
  // Start sets this from the owner of KWin's well-known name, and Activated compares each caller
  // with it.
  QString kwin;  // KWin's unique name on the bus
  std::function<void(const FrontApp&)> onActivated;

 public Q_SLOTS:
  Q_SCRIPTABLE void Activated(const QString& resourceClass, const QString& resourceName,
                              const QString& desktopFileName, const QString& pid) {
    // calledFromDBus is false for a direct call, which has no caller to check. Calls from any
    // other sender, or made while no handler is set, are dropped.
    if (!calledFromDBus() || message().service() != kwin || !onActivated) return;
    FrontApp front;
    bool ok = false;
    const int number = pid.toInt(&ok);
    // The script sends the pid as text; text that is not a number, "0" or a negative value all
    // become 0.
    front.pid = ok && number > 0 ? number : 0;
    front.wmClass = resourceClass.toStdString();
    front.wmInstance = resourceName.toStdString();
    front.appId = desktopFileName.toStdString();
    front.exeName = ProcessExeName(front.pid);
    onActivated(front);
  }
};

// Calls back with a front only when it differs from the last one reported.
class CChangeReporter {
 public:
  // Clearing reported_ makes the first Report after a Start go out even when it equals the last
  // front of an earlier run.
  void Reset(std::function<void(const FrontApp&)> onChange) {
    onChange_ = std::move(onChange);
    reported_ = false;
  }
  void Report(const FrontApp& front) {
    if (!onChange_ || (reported_ && front == last_)) return;
    reported_ = true;
    last_ = front;
    onChange_(front);
  }

 private:
  std::function<void(const FrontApp&)> onChange_;
  bool reported_ = false;
  FrontApp last_;
};

class CKWinFrontAppWatcher : public IFrontAppWatcher {
 public:
  explicit CKWinFrontAppWatcher(QDBusConnection bus) : bus_(std::move(bus)) {}
  ~CKWinFrontAppWatcher() override { Stop(); }
  FrontAppMethod Method() const override { return FrontAppMethod::kKWin; }

  // Each failure undoes what came before it. KWin's owner is resolved, the script file written and
  // the callback registered. Only then is running_ set, so Stop can unload the script and clean up
  // if KWin does not load or start it.
  bool Start(std::function<void(const FrontApp&)> onChange) override {
    if (running_ || !onChange || !bus_.isConnected() || bus_.interface() == nullptr) return false;
    // serviceOwner returns KWin's unique name, or an error when nobody owns the name, meaning KWin
    // is not running.
    const QDBusReply<QString> owner = bus_.interface()->serviceOwner(kKWinService);
    if (!owner.isValid()) return false;  // no KWin
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime != '/') {
      DebugOutput("front app: no XDG_RUNTIME_DIR for the KWin script");
      return false;
    }
    scriptPath_ = std::string(runtime) + "/" + kKWinScriptName + ".js";
    if (!WritePrivateFile(scriptPath_, KWinScript(bus_.baseService()).toUtf8())) {
      DebugOutputF("front app: cannot write %s", scriptPath_.c_str());
      return false;
    }
    reporter_.Reset(std::move(onChange));
    callback_.kwin = owner.value();
    // Every activation passes through the reporter, so repeated activations of the same window are
    // reported once.
    callback_.onActivated = [this](const FrontApp& front) { reporter_.Report(front); };
    if (!bus_.registerObject(kFrontAppBusPath, &callback_,
                             QDBusConnection::ExportScriptableSlots)) {
      DebugOutput("front app: the KWin callback object could not be registered");
      Cleanup();
      return false;
    }
    running_ = true;
    // A script of an earlier run that ended without unloading it holds the
    // name: it goes first.
    Scripting("unloadScript", {QString(kKWinScriptName)});
    const QDBusMessage loaded =
        Scripting("loadScript", {QString::fromStdString(scriptPath_), QString(kKWinScriptName)});
    // loadScript answers with the script's number. An error reply, a reply with no arguments or a
    // negative number all mean the script did not load.
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty() ||
        loaded.arguments().first().toInt() < 0) {
      DebugOutputF("front app: KWin did not load the script: %s",
                   qPrintable(loaded.errorMessage()));
      Stop();
      return false;
    }
    const QDBusMessage started = Scripting("start", {});
    if (started.type() != QDBusMessage::ReplyMessage) {
      DebugOutputF("front app: KWin did not start the script: %s",
                   qPrintable(started.errorMessage()));
      Stop();
      return false;
    }
    return true;
  }

  void Stop() override {
    if (!running_) return;
    running_ = false;
    Scripting("unloadScript", {QString(kKWinScriptName)});
    Cleanup();
  }

 private:
  // Each call blocks for up to kCallTimeoutMs. In Stop, the unload is therefore answered or timed
  // out before Cleanup removes the file.
  QDBusMessage Scripting(const char* method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kKWinService, kKWinScriptingPath,
                                                       kKWinScriptingInterface, method);
    call.setArguments(arguments);
    return bus_.call(call, QDBus::Block, kCallTimeoutMs);
  }
  // Undoes Start's registration and handler. Afterwards Activated drops every call and the
  // reporter reports nothing.
  void Cleanup() {
    bus_.unregisterObject(kFrontAppBusPath);
    callback_.onActivated = nullptr;
    reporter_.Reset(nullptr);
    if (!scriptPath_.empty()) ::unlink(scriptPath_.c_str());
    scriptPath_.clear();
  }

  QDBusConnection bus_;
  CKWinCallback callback_;
  CChangeReporter reporter_;
  std::string scriptPath_;
  bool running_ = false;
};

using RunningApplications = QMap<QString, QVariantMap>;

// The application GNOME Shell has active on a seat: its id without
// ".desktop"; an empty front when none is.
FrontApp ActiveApplication(const RunningApplications& apps) {
  // apps is a QMap, so entries come in key order. When several report seats, the first by id wins;
  // when none does, the front stays empty.
  FrontApp front;
  for (auto it = apps.begin(); it != apps.end(); ++it) {
    if (it.value().value("active-on-seats").toStringList().isEmpty()) continue;
    QString id = it.key();
    // chop(8) drops exactly the eight characters of ".desktop", so "org.gnome.Terminal.desktop"
    // becomes "org.gnome.Terminal".
    if (id.endsWith(".desktop")) id.chop(8);
    front.appId = id.toStdString();
    break;
  }
  return front;
}

class CGnomeShellFrontAppWatcher : public QObject, public IFrontAppWatcher {
  Q_OBJECT

 public:
  explicit CGnomeShellFrontAppWatcher(QDBusConnection bus) : bus_(std::move(bus)) {
    // qdbus_cast in Apply can only demarshal this map type once it is registered with Qt D-Bus.
    qDBusRegisterMetaType<RunningApplications>();
  }
  ~CGnomeShellFrontAppWatcher() override { Stop(); }
  FrontAppMethod Method() const override { return FrontAppMethod::kGnomeShell; }

  bool Start(std::function<void(const FrontApp&)> onChange) override {
    if (running_ || !onChange || !bus_.isConnected() || bus_.interface() == nullptr) return false;
    if (!bus_.interface()->isServiceRegistered(kGnomeShellService).value()) return false;
    QDBusMessage reply = bus_.call(ReadCall(), QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
      // Recent shells answer AccessDenied to programs they do not trust.
      DebugOutputF("front app: GNOME Shell refused: %s", qPrintable(reply.errorMessage()));
      return false;
    }
    if (!bus_.connect(kGnomeShellService, kGnomeIntrospectPath, kGnomeIntrospectInterface,
                      "RunningApplicationsChanged", this, SLOT(OnChanged())))
      return false;
    // The reporter gets its handler before Apply runs, because Report drops any front while it has
    // no handler.
    running_ = true;
    reporter_.Reset(std::move(onChange));
    Apply(reply);
    return true;
  }

  void Stop() override {
    if (!running_) return;
    running_ = false;
    ++generation_;  // answers still on their way are dropped
    bus_.disconnect(kGnomeShellService, kGnomeIntrospectPath, kGnomeIntrospectInterface,
                    "RunningApplicationsChanged", this, SLOT(OnChanged()));
    reporter_.Reset(nullptr);
  }

 private Q_SLOTS:
  void OnChanged() {
    if (!running_) return;
    // Read without blocking the event loop; only the latest answer counts.
    const unsigned generation = ++generation_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(ReadCall(), kCallTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* call) {
              call->deleteLater();
              if (generation == generation_ && !call->isError()) Apply(call->reply());
            });
  }

 private:
  static QDBusMessage ReadCall() {
    return QDBusMessage::createMethodCall(kGnomeShellService, kGnomeIntrospectPath,
                                          kGnomeIntrospectInterface, "GetRunningApplications");
  }
  void Apply(const QDBusMessage& reply) {
    if (reply.arguments().isEmpty()) return;
    const RunningApplications apps =
        qdbus_cast<RunningApplications>(reply.arguments().first().value<QDBusArgument>());
    reporter_.Report(ActiveApplication(apps));
  }

  QDBusConnection bus_;
  CChangeReporter reporter_;
  unsigned generation_ = 0;
  bool running_ = false;
};

// Forwards to one candidate at a time. The first that starts becomes active_ and Method reports
// it; the others stay idle but remain owned here.
class CFrontAppChooser : public IFrontAppWatcher {
 public:
  explicit CFrontAppChooser(std::vector<std::unique_ptr<IFrontAppWatcher>> candidates)
      : candidates_(std::move(candidates)) {}
  ~CFrontAppChooser() override { Stop(); }
  FrontAppMethod Method() const override {
    return active_ != nullptr ? active_->Method() : FrontAppMethod::kNone;
  }
  bool Start(std::function<void(const FrontApp&)> onChange) override {
    if (active_ != nullptr || !onChange) return false;
    for (const auto& candidate : candidates_) {
      // Candidates are tried in the order given. When one's Start returns false, the next is tried
      // with the same onChange.
      if (candidate->Start(onChange)) {
        active_ = candidate.get();
        DebugOutputF("front app: watching by %s", FrontAppMethodName(Method()));
        return true;
      }
    }
    return false;
  }
  void Stop() override {
    if (active_ != nullptr) active_->Stop();
    active_ = nullptr;
  }
  void SetLinkedApps(const std::vector<std::string>& links) override {
    // Links go to every candidate, active or not, so each has them if it is started later.
    for (const auto& candidate : candidates_) candidate->SetLinkedApps(links);
  }

 private:
  std::vector<std::unique_ptr<IFrontAppWatcher>> candidates_;
  IFrontAppWatcher* active_ = nullptr;
};

// XDG_SESSION_TYPE decides when it is set to anything but "tty": "x11" gives true and "wayland"
// gives false. Otherwise DISPLAY=":0" with WAYLAND_DISPLAY unset or empty gives true, and with
// both set it gives false.
bool IsX11Session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  if (type != nullptr && *type != '\0' && std::string(type) != "tty")
    return std::string(type) == "x11";
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return display != nullptr && *display != '\0' && (wayland == nullptr || *wayland == '\0');
}

}  // namespace

std::unique_ptr<IFrontAppWatcher> MakeKWinFrontAppWatcher(QDBusConnection bus) {
  return std::make_unique<CKWinFrontAppWatcher>(std::move(bus));
}

std::unique_ptr<IFrontAppWatcher> MakeGnomeShellFrontAppWatcher(QDBusConnection bus) {
  return std::make_unique<CGnomeShellFrontAppWatcher>(std::move(bus));
}

std::unique_ptr<IFrontAppWatcher> MakeFrontAppChooser(
    std::vector<std::unique_ptr<IFrontAppWatcher>> candidates) {
  return std::make_unique<CFrontAppChooser>(std::move(candidates));
}

std::unique_ptr<IFrontAppWatcher> MakeFrontAppWatcher(QDBusConnection bus,
                                                      std::vector<DesktopApp> apps) {
  std::vector<std::unique_ptr<IFrontAppWatcher>> candidates;
  // On X11 the X11 watcher comes first. Elsewhere KWin comes first and GNOME Shell second; each
  // returns false from Start at once when its service is absent. The process watcher comes last in
  // both cases, as it needs no desktop service.
  if (IsX11Session()) {
    candidates.push_back(MakeX11FrontAppWatcher(""));
  } else {
    candidates.push_back(MakeKWinFrontAppWatcher(bus));
    candidates.push_back(MakeGnomeShellFrontAppWatcher(bus));
  }
  candidates.push_back(MakeProcessFrontAppWatcher(std::move(apps)));
  return MakeFrontAppChooser(std::move(candidates));
}

#include "front_app_bus.moc"
