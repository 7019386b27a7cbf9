// The watchers of the application in front that the session bus offers, and
// the choice among the watchers, on a private bus with stand-ins for KWin and
// GNOME Shell.

#include "platform/qt/front_app_bus.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QVariantMap>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process_exe.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/child_process.h"

namespace {

// Builds one QCoreApplication on the first call and keeps it for the rest of the process. argc and
// argv are static because the application object holds on to them, so they must outlive it.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "ruvemo-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// Runs the Qt event loop in slices of up to 5 ms until done holds or timeoutMs passes. It then
// checks done once more, so a condition that is met during the last slice still counts. Replies
// and calls to the test thread's connection only arrive while events are processed here.
bool Spin(const std::function<bool()>& done, int timeoutMs = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// A service of the bus on a connection of its own, answered on a thread of
// its own (the watchers wait for answers on the test's thread). The handler
// returns the reply's arguments, or sets an error name.
class FakeService : public QDBusVirtualObject {
 public:
  using Handler = std::function<QVariantList(const QDBusMessage& call, QString* error)>;

  // Each fake connects under the name "fake-" plus its service. The object is moved to thread_
  // before it is registered, so incoming calls are answered there and not on the test's thread,
  // which may be blocked waiting for them. registered_ is true only when both the path and the
  // service name are taken; the service is not requested if the path fails.
  FakeService(const QString& address, const QString& service, const QString& path, Handler handler)
      : connectionName_("fake-" + service),
        bus_(QDBusConnection::connectToBus(address, connectionName_)),
        handler_(std::move(handler)) {
    thread_.start();
    moveToThread(&thread_);
    registered_ = bus_.registerVirtualObject(path, this) && bus_.registerService(service);
  }
  // Unregisters everything from the root and drops the named connection. Only then does it stop
  // and join the thread that answered calls.
  ~FakeService() override {
    bus_.unregisterObject("/", QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(connectionName_);
    thread_.quit();
    thread_.wait();
  }
  bool Registered() const { return registered_; }
  QDBusConnection& Bus() { return bus_; }
  // Returns a copy taken under the lock, because handleMessage appends from the service thread.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

  QString introspect(const QString&) const override { return {}; }
  // Records the member name before the handler runs, so refused calls are counted too. If the
  // handler sets an error name, the reply becomes an error with the text "refused" and the
  // returned list is dropped. Returning true marks every call as handled.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(message.member().toStdString());
    }
    QString error;
    const QVariantList reply = handler_(message, &error);
    connection.send(error.isEmpty() ? message.createReply(reply)
                                    : message.createErrorReply(error, "refused"));
    return true;
  }

 private:
  QString connectionName_;
  QDBusConnection bus_;
  Handler handler_;
  QThread thread_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
  bool registered_ = false;
};

// Each test gets its own dbus-daemon, listening on a socket in the test's folder.
class FrontAppBusTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    App();
    address_ = QString::fromStdString("unix:path=" + Folder() + "/bus");
    daemon_ = std::make_unique<Child>(
        "/usr/bin/dbus-daemon",
        std::vector<std::string>{"--session", "--nofork", "--nopidfile",
                                 "--address=" + address_.toStdString()},
        std::vector<std::pair<std::string, std::string>>{}, Folder() + "/dbus.log");
    // The socket may be there a moment before the daemon takes connections.
    const bool connected =
        daemon_->Started() &&
        WaitFor(
            [&] {
              // A failed attempt leaves a connection registered under "watcher". connectToBus
              // would hand that same failed connection back on the next try, so it is removed
              // before retrying.
              if (QDBusConnection::connectToBus(address_, "watcher").isConnected()) return true;
              QDBusConnection::disconnectFromBus("watcher");
              return false;
            },
            5000);
    // Skips the test, showing the daemon's stderr, when no bus comes up within 5 s.
    if (!connected) GTEST_SKIP() << "no dbus-daemon: " << daemon_->Stderr();
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection("watcher"));
    ::setenv("XDG_RUNTIME_DIR", Folder().c_str(), 1);
  }
  // Teardown runs from the users of the bus down to the bus: the watcher first, then the fake
  // services, then the test's connections, including "intruder" if a test made one, and the daemon
  // last.
  void TearDown() override {
    watcher_.reset();
    kwin_.reset();
    shell_.reset();
    bus_.reset();
    QDBusConnection::disconnectFromBus("watcher");
    QDBusConnection::disconnectFromBus("intruder");
    daemon_.reset();
    ::unsetenv("XDG_RUNTIME_DIR");
    BusFolderTest::TearDown();
  }

  // The script is expected in the folder that SetUp made XDG_RUNTIME_DIR.
  std::string ScriptPath() const { return Folder() + "/" + kKWinScriptName + ".js"; }

  // A KWin that loads scripts (or refuses them) and, once started, calls back
  // as the script would when a window is activated.
  void StartKWin(bool refuse = false) {
    // The handler runs on the fake's thread. It reads the file named by loadScript's first
    // argument and records its text and permissions under mutex_. It answers loadScript with -1
    // when refusing and 3 otherwise, unloadScript with true, and any other call, such as start,
    // with no arguments.
    kwin_ = std::make_unique<FakeService>(
        address_, kKWinService, kKWinScriptingPath,
        [this, refuse](const QDBusMessage& call, QString*) -> QVariantList {
          if (call.member() == "loadScript") {
            QFile file(call.arguments().value(0).toString());
            if (file.open(QIODevice::ReadOnly)) {
              std::lock_guard<std::mutex> lock(mutex_);
              script_ = file.readAll().toStdString();
              scriptMode_ = std::filesystem::status(file.fileName().toStdString()).permissions();
            }
            return {refuse ? -1 : 3};
          }
          if (call.member() == "unloadScript") return {true};
          return {};
        });
    ASSERT_TRUE(kwin_->Registered());
  }
  // Calls the watcher's callback object as the script does, from `client`.
  void Activated(QDBusConnection client, const QStringList& arguments) {
    // The call is addressed to the unique name of the test's own connection and sent from client,
    // so the watcher sees who sent it. The arguments go in the order wmClass, wmInstance, appId,
    // pid.
    QDBusMessage call = QDBusMessage::createMethodCall(bus_->baseService(), kFrontAppBusPath,
                                                       kFrontAppBusInterface, "Activated");
    for (const QString& argument : arguments) call << argument;
    client.send(call);
  }

  // Every FrontApp the watcher reports is appended to seen_ on the test's thread.
  bool StartWatcher() {
    return watcher_->Start([this](const FrontApp& front) { seen_.push_back(front); });
  }

  QString address_;
  std::unique_ptr<Child> daemon_;
  std::unique_ptr<QDBusConnection> bus_;
  std::unique_ptr<FakeService> kwin_;
  std::unique_ptr<FakeService> shell_;
  std::unique_ptr<IFrontAppWatcher> watcher_;
  std::vector<FrontApp> seen_;
  // Guards script_ and scriptMode_, which the fake KWin writes from its own thread.
  std::mutex mutex_;
  std::string script_;
  std::filesystem::perms scriptMode_{};
};

TEST_F(FrontAppBusTest, KWinScriptCallsBackOnActivation) {
  StartKWin();
  watcher_ = MakeKWinFrontAppWatcher(*bus_);
  ASSERT_TRUE(StartWatcher());
  // Any leftover script is unloaded before the new one is loaded and started.
  EXPECT_EQ(kwin_->Calls(), (std::vector<std::string>{"unloadScript", "loadScript", "start"}));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_NE(script_.find(bus_->baseService().toStdString()), std::string::npos) << script_;
    EXPECT_NE(script_.find("windowActivated"), std::string::npos);
    EXPECT_NE(script_.find("clientActivated"), std::string::npos);
    // The script file must be readable and writable by its owner only.
    EXPECT_EQ(scriptMode_,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  const QString pid = QString::number(::getpid());
  // The pid is the test's own, so exeName can be checked against ProcessExeName.
  Activated(kwin_->Bus(), {"firefox-esr", "Navigator", "firefox-esr", pid});
  ASSERT_TRUE(Spin([&] { return seen_.size() == 1; }));
  EXPECT_EQ(seen_[0].wmClass, "firefox-esr");
  EXPECT_EQ(seen_[0].wmInstance, "Navigator");
  EXPECT_EQ(seen_[0].appId, "firefox-esr");
  EXPECT_EQ(seen_[0].pid, ::getpid());
  EXPECT_EQ(seen_[0].exeName, ProcessExeName(::getpid()));

  // The same window again, and a claim from a client that is not KWin:
  // nothing. Then the desktop with no window active.
  Activated(kwin_->Bus(), {"firefox-esr", "Navigator", "firefox-esr", pid});
  Activated(QDBusConnection::connectToBus(address_, "intruder"),
            {"evil", "evil", "org.example.Evil", "1"});
  Activated(kwin_->Bus(), {"", "", "", "0"});
  ASSERT_TRUE(Spin([&] { return seen_.size() >= 2; }));
  // Waits a further 200 ms so that a late report, such as the intruder's, would also be counted.
  Spin([] { return false; }, 200);  // calls of two clients may come in either order
  EXPECT_EQ(seen_.size(), 2u);
  EXPECT_TRUE(seen_.back().Empty());

  watcher_->Stop();
  EXPECT_EQ(kwin_->Calls().back(), "unloadScript");
  // Stop unloads the script and deletes its file.
  EXPECT_FALSE(std::filesystem::exists(ScriptPath()));
  Activated(kwin_->Bus(), {"kate", "kate", "org.kde.kate", pid});
  Spin([] { return false; }, 200);
  EXPECT_EQ(seen_.size(), 2u) << "no call after Stop";
}

TEST_F(FrontAppBusTest, KWinThatRefusesTheScriptFailsTheStart) {
  StartKWin(/*refuse=*/true);
  watcher_ = MakeKWinFrontAppWatcher(*bus_);
  EXPECT_FALSE(StartWatcher());
  EXPECT_EQ(kwin_->Calls().back(), "unloadScript");
  EXPECT_FALSE(std::filesystem::exists(ScriptPath()));
  // The callback object went with it: a second watcher can start.
  kwin_.reset();
  StartKWin();
  watcher_ = MakeKWinFrontAppWatcher(*bus_);
  EXPECT_TRUE(StartWatcher());
}

TEST_F(FrontAppBusTest, GnomeShellReportsTheActiveApplication) {
  using Apps = QMap<QString, QVariantMap>;
  // Lets the QMap of QVariantMap be marshalled in the fake shell's reply.
  qDBusRegisterMetaType<Apps>();
  std::mutex appsMutex;
  Apps apps{{"org.gnome.Nautilus.desktop", {{"active-on-seats", QStringList{}}}},
            {"firefox-esr.desktop", {{"active-on-seats", QStringList{"seat0"}}}}};
  // The fake shell reads refuse on its own thread, so both refuse and apps change only under
  // appsMutex.
  bool refuse = true;
  shell_ = std::make_unique<FakeService>(address_, kGnomeShellService, kGnomeIntrospectPath,
                                         [&](const QDBusMessage&, QString* error) -> QVariantList {
                                           std::lock_guard<std::mutex> lock(appsMutex);
                                           if (refuse) {
                                             *error = "org.freedesktop.DBus.Error.AccessDenied";
                                             return {};
                                           }
                                           return {QVariant::fromValue(apps)};
                                         });
  ASSERT_TRUE(shell_->Registered());
  watcher_ = MakeGnomeShellFrontAppWatcher(*bus_);
  EXPECT_FALSE(StartWatcher()) << "a shell that refuses this program";

  {
    std::lock_guard<std::mutex> lock(appsMutex);
    refuse = false;
  }
  ASSERT_TRUE(StartWatcher());
  // Start reports the current application at once, without spinning. The entry active on seat0,
  // "firefox-esr.desktop", is reported without its ".desktop" ending.
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].appId, "firefox-esr");

  {
    std::lock_guard<std::mutex> lock(appsMutex);
    apps["firefox-esr.desktop"]["active-on-seats"] = QStringList{};
    apps["org.gnome.Nautilus.desktop"]["active-on-seats"] = QStringList{"seat0"};
  }
  // After the active seat moves to Nautilus, the signal makes the watcher ask again and report the
  // new application.
  shell_->Bus().send(QDBusMessage::createSignal(kGnomeIntrospectPath, kGnomeIntrospectInterface,
                                                "RunningApplicationsChanged"));
  ASSERT_TRUE(Spin([&] { return seen_.size() == 2; }));
  EXPECT_EQ(seen_[1].appId, "org.gnome.Nautilus");
}

// Each case sets the session variables and says whether a fake KWin runs, and which method the
// watcher should settle on.
TEST_F(FrontAppBusTest, ChoosesTheWatcherThatFitsTheSession) {
  struct SessionCase {
    const char* what;
    const char* type;     // XDG_SESSION_TYPE
    const char* display;  // DISPLAY
    const char* wayland;  // WAYLAND_DISPLAY
    bool kwin;
    FrontAppMethod method;
  };
  const std::vector<SessionCase> cases = {
      {"Plasma on Wayland", "wayland", nullptr, "wayland-0", true, FrontAppMethod::kKWin},
      {"another Wayland desktop", "wayland", nullptr, "wayland-0", false,
       FrontAppMethod::kProcesses},
      {"no session type, Wayland", nullptr, ":7", "wayland-0", true, FrontAppMethod::kKWin},
      {"X11 without a window manager", "x11", "/nonexistent:9", nullptr, true,
       FrontAppMethod::kProcesses},
      {"no session type, X11 only", nullptr, "/nonexistent:9", nullptr, true,
       FrontAppMethod::kProcesses},
  };
  for (const SessionCase& c : cases) {
    auto set = [](const char* name, const char* value) {
      if (value != nullptr)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    };
    set("XDG_SESSION_TYPE", c.type);
    set("DISPLAY", c.display);
    set("WAYLAND_DISPLAY", c.wayland);
    if (c.kwin) StartKWin();
    watcher_ = MakeFrontAppWatcher(*bus_, {});
    // No method is chosen until Start runs.
    EXPECT_EQ(watcher_->Method(), FrontAppMethod::kNone) << c.what;
    EXPECT_TRUE(StartWatcher()) << c.what;
    EXPECT_EQ(watcher_->Method(), c.method) << c.what;
    if (c.kwin) {
      EXPECT_EQ(kwin_->Calls().empty(), c.method != FrontAppMethod::kKWin) << c.what;
    }
    // Both are dropped each round, so the next case builds a fresh watcher and can register KWin
    // again.
    watcher_.reset();
    kwin_.reset();
  }
  ::unsetenv("XDG_SESSION_TYPE");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
