// Profiles linked to an application, in the main window against the
// simulated keyboard, with a watcher the test drives: the device follows the
// application in front and returns to the profile chosen by hand, which stays
// stored; the user's edits hold a switch back; a device that comes while a
// linked application is in front takes the linked profile; the watcher runs
// only while a profile is linked.

#include "shell/linked_profiles.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <atomic>
#include <mutex>
#include <thread>

#include "panels/device_profile.h"
#include "platform/qt/program_bus.h"
#include "profiles/json_file.h"
#include "tests/shell/main_wnd_sim_fixture.h"

namespace {

// What the test sees of its watcher, which the window owns.
struct WatcherState {
  std::mutex mutex;
  std::function<void(const FrontApp&)> onChange;
  std::vector<std::string> linked;
  std::atomic<int> starts{0};
  std::atomic<bool> running{false};

  // Reports the application in front from a thread of its own, as a
  // watcher does.
  void Report(const FrontApp& front) {
    std::function<void(const FrontApp&)> call;
    {
      std::lock_guard<std::mutex> lock(mutex);
      call = onChange;
    }
    ASSERT_TRUE(call);
    std::thread([call, front] { call(front); }).join();
  }
};

class FakeWatcher : public IFrontAppWatcher {
 public:
  explicit FakeWatcher(std::shared_ptr<WatcherState> state) : state_(std::move(state)) {}
  ~FakeWatcher() override { Stop(); }
  FrontAppMethod Method() const override { return FrontAppMethod::kX11; }
  bool Start(std::function<void(const FrontApp&)> onChange) override {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->onChange = onChange;
    }
    ++state_->starts;
    state_->running = true;
    onChange(FrontApp{});
    return true;
  }
  void Stop() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->onChange = nullptr;
    state_->running = false;
  }
  void SetLinkedApps(const std::vector<std::string>& links) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->linked = links;
  }

 private:
  std::shared_ptr<WatcherState> state_;
};

FrontApp Program(const std::string& exe) {
  FrontApp front;
  front.pid = 4242;
  front.exeName = exe;
  return front;
}

class LinkedProfilesTest : public MainWndSimTest {
 protected:
  void SetUp() override {
    MainWndSimTest::SetUp();
    watcher = std::make_shared<WatcherState>();
    window->SetFrontWatcherFactory(
        [state = watcher] { return std::make_unique<FakeWatcher>(state); });
  }

  // The keyboard with three profiles, each with its own brightness (the
  // lighting bytes of the settings block tell the device's profile), the
  // first chosen.
  void PlugKeyboard() {
    ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
    keyboard = Connected(1);
    ASSERT_NE(keyboard, nullptr);
    api = window->DeviceApi(keyboard);
    bar = keyboard->ProfileBar();
    ASSERT_NE(bar, nullptr);
    int index = -1;
    while (bar->GetProfileCount() < 3) ASSERT_TRUE(api->AddProfile(index).Ok());
    for (int i = 2; i >= 0; --i) {
      ASSERT_TRUE(api->SelectProfile(i).Ok());
      ASSERT_TRUE(api->SetLighting({{"brightness", i + 1}}).Ok());
      lighting[i] = DeviceLighting();
    }
    ASSERT_NE(lighting[0], lighting[1]);
    ASSERT_NE(lighting[1], lighting[2]);
  }
  std::vector<uint8_t> DeviceLighting() const {
    const std::vector<uint8_t> block = sim->Memory(SimProduct::Keyboard, SimArea::Parameters);
    if (block.size() < 9) return {};
    return std::vector<uint8_t>(block.begin() + 1, block.begin() + 9);
  }
  int StoredSelection() const { return ReadJson(bar->List().ListPath())["profileselect"].asInt(); }
  // The page shows profile `index` and the device took it.
  bool Shows(int index) {
    return SpinUntil(
        [&] {
          return bar->GetSelectedIndex() == index &&
                 keyboard->Core().ProfileUuid() == bar->GetCurrentUUID() &&
                 DeviceLighting() == lighting[index];
        },
        3000);
  }

  std::shared_ptr<WatcherState> watcher;
  std::vector<uint8_t> lighting[3];
  CQuorvaneUSBDevice* keyboard = nullptr;
  CDeviceApi* api = nullptr;
  CDeviceProfileUI* bar = nullptr;
};

TEST_F(LinkedProfilesTest, TheDeviceFollowsTheApplicationInFrontAndReturnsToTheHandChoice) {
  PlugKeyboard();
  ASSERT_TRUE(Shows(0));
  // Nothing is watched while nothing is linked.
  SpinUntil([] { return false; }, 50);
  EXPECT_EQ(watcher->starts, 0);

  ASSERT_TRUE(api->LinkProfile(2, "game").Ok());
  ASSERT_TRUE(api->LinkProfile(1, "game").Ok());
  ASSERT_TRUE(api->LinkProfile(2, "editor").Ok());
  EXPECT_TRUE(watcher->running);
  EXPECT_EQ(watcher->starts, 1);
  EXPECT_EQ(watcher->linked, (std::vector<std::string>{"game", "editor"}));

  struct Step {
    const char* front;
    int shown;
  };
  const Step steps[] = {{"game", 1}, {"editor", 2}, {"browser", 0}, {"game", 1}, {"", 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.front);
    watcher->Report(*step.front ? Program(step.front) : FrontApp{});
    EXPECT_TRUE(Shows(step.shown)) << bar->GetSelectedIndex();
    EXPECT_EQ(bar->HandIndex(), 0);
    EXPECT_EQ(StoredSelection(), 0);
  }
  EXPECT_EQ(window->FrontMethod(), FrontAppMethod::kX11);

  // Where two profiles link one application the first in the list wins.
  ASSERT_TRUE(api->LinkProfile(0, "game").Ok());
  watcher->Report(Program("game"));
  EXPECT_TRUE(Shows(0));
  ASSERT_TRUE(api->UnlinkProfile(0).Ok());
  EXPECT_TRUE(Shows(1));

  // A choice by hand while a linked application is in front is the new
  // hand choice, and the device returns to it.
  ASSERT_TRUE(api->SelectProfile(2).Ok());
  EXPECT_EQ(StoredSelection(), 2);
  watcher->Report(Program("browser"));
  EXPECT_TRUE(Shows(2));
  watcher->Report(Program("game"));
  EXPECT_TRUE(Shows(1));

  // With the last link gone the hand choice comes back and watching ends.
  ASSERT_TRUE(api->UnlinkProfile(1).Ok());
  ASSERT_TRUE(api->UnlinkProfile(2).Ok());
  EXPECT_TRUE(Shows(2));
  EXPECT_FALSE(watcher->running);
  EXPECT_EQ(window->FrontIdentityNow(), "");
}

TEST_F(LinkedProfilesTest, APageTheUserEditsSwitchesOnceTheEditEnds) {
  PlugKeyboard();
  ASSERT_TRUE(api->LinkProfile(1, "game").Ok());
  ASSERT_EQ(window->CurrentDevice(), keyboard);
  window->SetEditLock(true, false);
  watcher->Report(Program("game"));
  SpinUntil([] { return false; }, 200);
  EXPECT_EQ(bar->GetSelectedIndex(), 0);
  EXPECT_EQ(DeviceLighting(), lighting[0]);
  window->SetEditLock(true, true);
  EXPECT_TRUE(Shows(1));
  EXPECT_EQ(StoredSelection(), 0);
}

TEST_F(LinkedProfilesTest, ADeviceThatComesWhileALinkedApplicationIsInFrontTakesTheLinkedProfile) {
  PlugKeyboard();
  ASSERT_TRUE(api->LinkProfile(1, "game").Ok());
  sim->Unplug(SimProduct::Keyboard);
  ASSERT_TRUE(SpinUntil([&] { return !api->State().connected; }, 5000));
  watcher->Report(Program("game"));
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  ASSERT_EQ(Connected(1), keyboard);
  EXPECT_TRUE(Shows(1));
  EXPECT_EQ(StoredSelection(), 0);
}

// Records PropertiesChanged of the program object.
class PropertyRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QVariantMap> seen;
 public Q_SLOTS:
  void OnChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
    if (interface == kApiManagerInterface) seen << changed;
  }
};

TEST_F(LinkedProfilesTest, TheBusShowsTheApplicationInFrontAndTheLinks) {
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  const QString service = QString("org.ruvemo.Test.L%1").arg(QCoreApplication::applicationPid());
  CProgramBus bus(QDBusConnection::sessionBus(), service);
  ASSERT_EQ(bus.ClaimInstance(), CProgramBus::Claim::kFirst);
  window->AttachProgramBus(&bus);
  PropertyRecorder recorder;
  ASSERT_TRUE(QDBusConnection::sessionBus().connect(
      service, kProgramBusPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", &recorder,
      SLOT(OnChanged(QString, QVariantMap, QStringList))));
  PlugKeyboard();

  auto call = [&](const char* method, const QList<QVariant>& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, DeviceObjectPath("keyboard"),
                                                    kApiDeviceInterface, method);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
  };
  ASSERT_EQ(call("LinkProfile", {1, QString("game")}).type(), QDBusMessage::ReplyMessage);
  const QDBusMessage links = call("ProfileLinks");
  ASSERT_EQ(links.type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(links.signature(), "a(bs)");
  ApiProfileLinks rows;
  links.arguments().value(0).value<QDBusArgument>() >> rows;
  ASSERT_EQ(rows.size(), 3);
  EXPECT_TRUE(rows[1].linked);
  EXPECT_EQ(rows[1].app, "game");
  EXPECT_FALSE(rows[0].linked);

  struct Refused {
    QList<QVariant> args;
    const char* error;
  };
  for (const Refused& r : {Refused{{7, QString("game")}, "InvalidArgument"},
                           Refused{{0, QString(" ")}, "InvalidArgument"},
                           Refused{{0, QString("a\nb")}, "InvalidArgument"}}) {
    const QDBusMessage reply = call("LinkProfile", r.args);
    EXPECT_EQ(reply.errorName(), QString("org.ruvemo.Brivo75.Error.") + r.error);
    EXPECT_FALSE(reply.errorMessage().isEmpty());
  }
  EXPECT_EQ(call("UnlinkProfile", {9}).errorName(), "org.ruvemo.Brivo75.Error.InvalidArgument");

  watcher->Report(Program("game"));
  ASSERT_TRUE(Shows(1));
  ASSERT_TRUE(SpinUntil(
      [&] {
        for (const QVariantMap& changed : recorder.seen)
          if (changed.value("ActiveApplication") == "game") return true;
        return false;
      },
      3000));
  EXPECT_EQ(bus.Api().ActiveApplication(), "game");
  QDBusMessage get = QDBusMessage::createMethodCall(service, kProgramBusPath,
                                                    "org.freedesktop.DBus.Properties", "GetAll");
  get.setArguments({QString(kApiManagerInterface)});
  const QDBusMessage all = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
  const QVariantMap props = qdbus_cast<QVariantMap>(all.arguments().value(0));
  EXPECT_EQ(props.value("ApiVersion").toUInt(), 2u);
  EXPECT_EQ(props.value("ActiveApplication").toString(), "game");
  EXPECT_EQ(props.value("FrontAppMethod").toString(), "x11");
  window->AttachProgramBus(nullptr);
}

}  // namespace

#include "linked_profiles_test.moc"
