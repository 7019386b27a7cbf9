// ruvemoctl's setting commands while the program runs: they go to the
// program's scripting interface on the session bus, never to the device. A
// stand-in for the program serves the interface on a bus of the test's own
// and answers as the program would.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QMetaObject>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/command_packet.h"
#include "platform/qt/program_bus.h"
#include "tests/ctl/ctl_sim_fixture.h"

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "ctl_settings_bus_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// The program's objects as far as these commands use them: version 1, the
// lighting record, the polling rate, the keyboard's options and the DPI
// stages, each kept as set; a set of brightness 4 answers as for a device
// that is not connected.
class CStandInProgram : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const QString member = m.member();
    calls_.push_back(member.toStdString());
    QDBusMessage reply = m.createReply();
    if (member == "Get" && m.path() == "/org/ruvemo/Brivo75") {
      reply = m.createReply(QVariant::fromValue(QDBusVariant(uint(version_))));
    } else if (member == "GetLighting") {
      reply = m.createReply(QVariant(lighting_));
    } else if (member == "SetLighting") {
      const QVariantMap change = qdbus_cast<QVariantMap>(m.arguments().value(0));
      if (change.value("brightness").toInt() == 4)
        reply = m.createErrorReply(QStringLiteral("org.ruvemo.Brivo75.Error.NoDevice"),
                                   QStringLiteral("the keyboard is not connected"));
      else
        for (auto it = change.begin(); it != change.end(); ++it) lighting_[it.key()] = it.value();
    } else if (member == "GetPollingRate") {
      reply = m.createReply(QVariant(polling_));
    } else if (member == "SetPollingRate") {
      polling_ = m.arguments().value(0).toUInt();
    } else if (member == "GetDpi") {
      QVariantMap dpi;
      dpi["values"] = QVariant::fromValue(QList<uint>{800, 1600, 3200, 4800, 7900});
      dpi["colours"] = QVariant::fromValue(QList<uint>{0xFF0000, 0x00FF00, 0, 0, 0});
      dpi["enabled"] = QVariant::fromValue(QList<bool>{true, true, false, false, false});
      dpi["active"] = 1;
      dpi["count"] = 2;
      dpi["min"] = 100u;
      dpi["max"] = 26000u;
      dpi["step"] = 100u;
      reply = m.createReply(QVariant(dpi));
    } else if (member == "GetOptions") {
      reply = m.createReply(QVariant(options_));
    } else if (member == "SetOptions") {
      const QVariantMap change = qdbus_cast<QVariantMap>(m.arguments().value(0));
      for (auto it = change.begin(); it != change.end(); ++it) options_[it.key()] = it.value();
    } else if (member == "SetDpiStage") {
      stage_ = m.arguments().value(0).toInt();
      stageChange_ = qdbus_cast<QVariantMap>(m.arguments().value(1));
    } else {
      reply =
          m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
    }
    bus.send(reply);
    return true;
  }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  QVariantMap Lighting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lighting_;
  }
  QVariantMap StageChange(int& stage) {
    std::lock_guard<std::mutex> lock(mutex_);
    stage = stage_;
    return stageChange_;
  }
  void SetVersion(int version) {
    std::lock_guard<std::mutex> lock(mutex_);
    version_ = version;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
  int version_ = 1;
  QVariantMap lighting_{{"effect", 2},    {"brightness", 3},     {"speed", 1},
                        {"direction", 1}, {"colour", 0x0A141Eu}, {"multicolour", false}};
  QVariantMap options_{
      {"win-lock", true}, {"win-key", false}, {"six-key", false}, {"low-latency", false}};
  uint polling_ = 500;
  int stage_ = -1;
  QVariantMap stageChange_;
};

class CtlSettingsBusTest : public CtlSimTest {
 protected:
  void SetUp() override {
    CtlSimTest::SetUp();
    App();
    ASSERT_TRUE(StartSessionBus());
    QDBusConnection program =
        QDBusConnection::connectToBus(QString::fromStdString(bus_), QStringLiteral("program"));
    ASSERT_TRUE(program.isConnected());
    ASSERT_TRUE(program.registerVirtualObject(QStringLiteral("/org/ruvemo/Brivo75"), &program_,
                                              QDBusConnection::SubPath));
    ASSERT_TRUE(program.registerService(QString::fromLatin1(kProgramBusService)));
    ASSERT_TRUE(sim_->Plug(SimProduct::Keyboard));
    ASSERT_TRUE(sim_->Plug(SimProduct::Mouse));
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("program"));
    CtlSimTest::TearDown();
  }
  // Runs the tool while this thread's event loop serves the stand-in.
  CtlRun RunServed(const std::string& arguments) {
    QEventLoop loop;
    CtlRun run;
    std::thread tool([&] {
      run = Run(arguments);
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    tool.join();
    return run;
  }
  uint64_t DeviceBatches() const {
    return sim_->CommandsReceived(SimProduct::Keyboard, 0x01) +
           sim_->CommandsReceived(SimProduct::Mouse, 0x01);
  }

  CStandInProgram program_;
};

TEST_F(CtlSettingsBusTest, SettingsGoThroughTheProgramWithTheDirectRoutesOutput) {
  struct Case {
    const char* args;
    int status;
    std::vector<const char*> lines;  // on standard output, or on standard error
    std::vector<std::string> calls;  // the methods called
  };
  const Case cases[] = {
      {"keyboard lighting",
       0,
       {"effect: 2\n", "brightness: 3\n", "speed: 1\n", "direction: left\n", "multicolour: off\n",
        "colour: 10 20 30\n"},
       {"Get", "GetLighting"}},
      {"keyboard lighting --colour 1,2,3 --speed 2",
       0,
       {"speed: 2\n", "colour: 1 2 3\n"},
       {"Get", "SetLighting", "GetLighting"}},
      // The program's refusal: a device that is not connected.
      {"keyboard lighting --brightness 4", 1, {"not connected"}, {"Get", "SetLighting"}},
      // Refused here, as on the direct route: the program is not asked.
      {"keyboard lighting --brightness 9", 2, {"--brightness"}, {}},
      {"mouse polling 1000",
       0,
       {"polling rate: 1000\n"},
       {"Get", "SetPollingRate", "GetPollingRate"}},
      {"mouse dpi --stage 1 --value 1600 --colour 0,255,0",
       0,
       {"step 100\n", "minimum 100\n", "stage 1 dpi 1600 colour 0 255 0 enabled 1\n",
        "active stage 1\n"},
       {"Get", "SetDpiStage", "GetDpi"}},
      {"keyboard options --six-key on",
       0,
       {"windows key lock: on\n", "six key: on\n", "low latency: off\n"},
       {"Get", "SetOptions", "GetOptions"}},
      // No route through the program: refused while it runs.
      {"macro keyboard list", 2, {"program is running", "--force"}, {}},
  };
  const uint64_t batches = DeviceBatches();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const size_t before = program_.Calls().size();
    const CtlRun run = RunServed(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    ExpectCtlLines(c.status == 0 ? run : CtlRun{run.status, run.err, ""}, c.lines);
    const std::vector<std::string> calls = program_.Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()),
              c.calls);
  }
  EXPECT_EQ(DeviceBatches(), batches);
  // What the sets handed over, typed as the interface takes them.
  const QVariantMap lighting = program_.Lighting();
  EXPECT_EQ(lighting.value("colour").toUInt(), 0x010203u);
  EXPECT_EQ(lighting.value("colour").userType(), QMetaType::UInt);
  EXPECT_EQ(lighting.value("speed").toInt(), 2);
  int stage = -1;
  const QVariantMap change = program_.StageChange(stage);
  EXPECT_EQ(stage, 1);
  EXPECT_EQ(change.value("value").toUInt(), 1600u);
  EXPECT_EQ(change.value("colour").toUInt(), 0x00FF00u);
}

// A program without the scripting interface leaves the devices to the
// program and the tool refuses, as before.
TEST_F(CtlSettingsBusTest, AProgramWithoutTheInterfaceIsLeftAlone) {
  program_.SetVersion(0);
  const uint64_t batches = DeviceBatches();
  const CtlRun run = RunServed("keyboard lighting --brightness 1");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("program is running"), std::string::npos) << run.err;
  EXPECT_EQ(DeviceBatches(), batches);
  // --force goes to the device.
  EXPECT_EQ(RunServed("--force keyboard lighting --brightness 1").status, 0);
}

}  // namespace
