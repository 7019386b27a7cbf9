// Profiles linked to an application on a real desktop: the program runs as
// its own process on a private X server with a window manager, against the
// simulated keyboard; a profile of the keyboard is linked to one of two test
// windows by its WM_CLASS (through ruvemoctl), and activating the windows in
// turn switches the keyboard to the linked profile and back to the one
// chosen by hand, on the page (D-Bus) and on the device (the simulator's
// settings block). Then the program sleeps while nothing changes.

#include <dirent.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/qt/program_api.h"
#include "platform/qt/program_bus.h"
#include "sim/simulator.h"
#include "tests/shell/program_process.h"
#include "tests/shell/qt_app.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/read_json_file.h"
#include "tests/support/sim_bus.h"
#include "tests/support/x11_desktop.h"

namespace {

constexpr char kKeyboard[] = "/org/ruvemo/Brivo75/devices/keyboard";

// Voluntary and involuntary context switches of each thread of a process,
// by "id name": each is a time the thread stopped running, so a sleeping
// process gains none.
std::map<std::string, long> ContextSwitches(qint64 pid) {
  std::map<std::string, long> threads;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return threads;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + entry->d_name;
    std::ifstream comm(task + "/comm");
    std::string name;
    std::getline(comm, name);
    std::ifstream status(task + "/status");
    std::string line;
    long total = 0;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::atol(line.c_str() + line.find(':') + 1);
    threads[std::string(entry->d_name) + " " + name] = total;
  }
  ::closedir(dir);
  return threads;
}

// The switches gained from before to after, summed, and the threads that
// gained them.
long Gained(const std::map<std::string, long>& before, const std::map<std::string, long>& after,
            std::string& who) {
  long sum = 0;
  for (const auto& [thread, count] : after) {
    auto it = before.find(thread);
    const long gained = count - (it != before.end() ? it->second : 0);
    if (gained > 0) who += thread + ": " + std::to_string(gained) + "\n";
    sum += gained;
  }
  return sum;
}

class LinkedProfilesDesktopTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    TestApp();
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kProgramBusService))
        << "a program already runs on this bus";
    if (!std::filesystem::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is missing";
    desktop = std::make_unique<X11Desktop>(Folder());
    std::string why;
    if (!desktop->Start(why) || !desktop->StartWindowManager(why)) GTEST_SKIP() << why;
    home = Folder() + "-home";
    std::filesystem::create_directories(home);
    sim = MakeQuickSimulator(Folder());
  }

  void TearDown() override {
    EndProgramProcess(program, log);
    if (HasFailure()) std::cerr << log.right(6000).toStdString() << "\n";
    sim.reset();
    desktop.reset();
    if (!home.empty()) std::filesystem::remove_all(home);
    BusFolderTest::TearDown();
  }

  void StartProgram() {
    QProcessEnvironment env = ProgramEnvironment(Folder(), home);
    env.insert("QT_QPA_PLATFORM", "xcb");
    // libxkbcommon-x11 hands strndup a length past the end of a string it
    // holds whole (a strict string check counts that as an overflow).
    env.insert(
        "ASAN_OPTIONS",
        env.value("ASAN_OPTIONS").replace("strict_string_checks=1", "strict_string_checks=0"));
    env.insert("DISPLAY", QString::fromStdString(desktop->Display()));
    env.insert("XDG_DATA_DIRS", QString::fromStdString(home + "/no-apps"));
    StartProgramProcess(program, env, log);
  }

  QDBusMessage Call(const char* path, const char* interface, const char* method,
                    const QVariantList& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(kProgramBusService, path, interface, method);
    call.setArguments(args);
    QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    log += program.readAllStandardError();
    return reply;
  }
  void Ok(const char* method, const QVariantList& args = {}) {
    const QDBusMessage reply = Call(kKeyboard, kApiDeviceInterface, method, args);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method << ": " << reply.errorMessage().toStdString();
  }
  QVariant Property(const char* path, const char* interface, const char* name) {
    const QDBusMessage reply =
        Call(path, "org.freedesktop.DBus.Properties", "Get", {interface, name});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }
  int CurrentProfile() {
    const QVariant v = Property(kKeyboard, kApiDeviceInterface, "CurrentProfile");
    return v.isValid() ? v.toInt() : -2;
  }
  std::vector<uint8_t> DeviceLighting() const {
    const std::vector<uint8_t> block = sim->Memory(SimProduct::Keyboard, SimArea::Parameters);
    if (block.size() < 9) return {};
    return std::vector<uint8_t>(block.begin() + 1, block.begin() + 9);
  }
  // The stored hand choice of the keyboard's list.
  int StoredSelection() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home + "/data"))
      if (entry.path().filename() == "ProfileList.ini")
        return ReadJsonFile(entry.path().string())["profileselect"].asInt();
    return -1;
  }
  int Ctl(const QStringList& args) {
    QProcess ctl;
    ctl.start(QCoreApplication::applicationDirPath() + "/ruvemoctl", args);
    if (!ctl.waitForFinished(30000)) {
      ctl.kill();
      ctl.waitForFinished(5000);
      return -1;
    }
    log += ctl.readAllStandardError();
    return ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
  }

  std::unique_ptr<X11Desktop> desktop;
  std::unique_ptr<CSimulator> sim;
  std::string home;
  QProcess program;
  QByteArray log;
};

TEST_F(LinkedProfilesDesktopTest, ActivatingTheLinkedWindowSwitchesTheKeyboardAndBack) {
  const xcb_window_t game = desktop->MakeWindow("ruvemo-game", "RuvemoGame", 0);
  const xcb_window_t editor = desktop->MakeWindow("ruvemo-editor", "RuvemoEditor", 0);
  ASSERT_TRUE(desktop->Activate(editor));
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  StartProgram();
  ASSERT_TRUE(SpinUntil(
      [&] { return Property(kKeyboard, kApiDeviceInterface, "Connected").toBool(); }, 20000));
  // In the background, as while the user plays: a page in view repaints its
  // preview at its own rate, linked or not.
  Child minimize("/usr/bin/xdotool",
                 {"search", "--sync", "--name", "^Brivo75$", "windowminimize", "--sync"},
                 {{"DISPLAY", desktop->Display()}}, Folder() + "/minimize.log");
  ASSERT_EQ(minimize.Wait(10000), 0) << minimize.Stderr();

  // Two profiles with a static colour of their own brightness, which the
  // page's preview does not animate; the first stays the hand choice.
  Ok("AddProfile");
  std::vector<uint8_t> lighting[2];
  for (int i = 1; i >= 0; --i) {
    Ok("SelectProfile", {i});
    Ok("SetLighting", {QVariantMap{{"effect", 6}, {"brightness", i + 2}}});
    lighting[i] = DeviceLighting();
  }
  ASSERT_NE(lighting[0], lighting[1]);
  // The method is known before anything is linked; what is in front is
  // watched only once a profile is linked.
  EXPECT_EQ(Property(kProgramBusPath, kApiManagerInterface, "FrontAppMethod").toString(), "x11");
  EXPECT_EQ(Property(kProgramBusPath, kApiManagerInterface, "ActiveApplication").toString(), "");

  ASSERT_EQ(Ctl({"profile", "keyboard", "link", "1", "RuvemoGame"}), 0);

  struct Step {
    xcb_window_t window;
    int profile;
    const char* identity;
  };
  for (const Step& step : {Step{game, 1, "RuvemoGame"}, Step{editor, 0, "RuvemoEditor"},
                           Step{game, 1, "RuvemoGame"}, Step{editor, 0, "RuvemoEditor"}}) {
    SCOPED_TRACE(step.identity);
    ASSERT_TRUE(desktop->Activate(step.window));
    EXPECT_TRUE(SpinUntil(
        [&] {
          return CurrentProfile() == step.profile && DeviceLighting() == lighting[step.profile];
        },
        3000))
        << "page " << CurrentProfile();
    EXPECT_EQ(Property(kProgramBusPath, kApiManagerInterface, "ActiveApplication")
                  .toString()
                  .toStdString(),
              step.identity);
    EXPECT_EQ(StoredSelection(), 0);
  }

  // Nothing changes from now on: the program sleeps. Two switches are
  // allowed for what the last calls leave behind (the D-Bus connection's
  // thread finishing a reply, the kernel preempting a thread that was
  // just going to sleep on a machine shared with other builds); a timer or
  // a poll would show tens in the second.
  SpinUntil([] { return false; }, 500);
  const std::map<std::string, long> before = ContextSwitches(program.processId());
  SpinUntil([] { return false; }, 1000);
  std::string who;
  const long gained = Gained(before, ContextSwitches(program.processId()), who);
  ASSERT_FALSE(before.empty());
  EXPECT_LE(gained, 2) << "the program woke while nothing changed:\n" << who;
  EXPECT_EQ(CurrentProfile(), 0);
}

}  // namespace
