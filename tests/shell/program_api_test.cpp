// A script's view of the scripting interface: the program runs as its own
// process on the test run's private session bus, against simulated devices
// on a private bus folder and a simulated headset sound card, with its data
// folder in a temporary folder. Changes made over the bus reach the device's
// memory and the stored profile; bad arguments, a device that refuses and a
// device that is not connected come back as D-Bus errors and change nothing;
// a change is announced with a signal.

#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "devices/mouse/mouse_key_tables.h"
#include "link/command_packet.h"
#include "platform/qt/program_api.h"
#include "platform/qt/program_bus.h"
#include "sim/simulator.h"
#include "tests/shell/program_process.h"
#include "tests/shell/qt_app.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/read_json_file.h"
#include "tests/support/sim_bus.h"

namespace {

constexpr char kKeyboard[] = "/org/ruvemo/Brivo75/devices/keyboard";
constexpr char kMouse[] = "/org/ruvemo/Brivo75/devices/mouse";
constexpr char kHeadset[] = "/org/ruvemo/Brivo75/devices/headset";

// Records the Device1 signals of the program.
class SignalRecorder : public QObject {
  Q_OBJECT
 public:
  QStringList seen;
 public Q_SLOTS:
  void OnSettingsChanged(const QString& what) { seen << "settings " + what; }
  void OnProfileChanged(int index, const QString&) { seen << QString("profile %1").arg(index); }
  void OnDeviceArrived(const QDBusObjectPath& path, const QString& name) {
    seen << "arrived " + path.path() + " " + name;
  }
  void OnDeviceLeft(const QDBusObjectPath& path, const QString& name) {
    seen << "left " + path.path() + " " + name;
  }
};

// The process id of the music capture companion that the process `parent`
// started, or -1.
pid_t CompanionOf(qint64 parent) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    qint64 ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && line.substr(open + 1, close - open - 1) == "ruvemo-audiorec")
      return static_cast<pid_t>(std::stol(line.substr(0, open)));
  }
  return -1;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// How often the three bytes appear at a 3-byte boundary of a key table.
int CountTriples(const std::vector<uint8_t>& table, uint8_t a, uint8_t b, uint8_t c) {
  int n = 0;
  for (size_t i = 0; i + 2 < table.size(); i += 3)
    if (table[i] == a && table[i + 1] == b && table[i + 2] == c) ++n;
  return n;
}

class ProgramApiTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    TestApp();
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    ASSERT_FALSE(NameOwned()) << "a program already runs on this bus";
    sim = MakeQuickSimulator(Folder());
    home = Folder() + "-home";
    std::filesystem::create_directories(home);
  }

  void TearDown() override {
    EndProgramProcess(program, log);
    if (HasFailure()) std::cerr << log.right(6000).toStdString() << "\n";
    sim.reset();
    std::filesystem::remove_all(home);
    BusFolderTest::TearDown();
  }

  static bool NameOwned() { return ProgramNameOwned(); }

  void StartProgram() {
    QProcessEnvironment env = ProgramEnvironment(Folder(), home);
    env.insert("RUVEMO_AUDIO_STATE", QString::fromStdString(AudioState()));
    // A session of its own for the music capture companion (one per session).
    const std::string runtime = home + "/run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    StartProgramProcess(program, env, log);
  }

  std::string AudioState() const { return home + "/headset-audio.json"; }

  QDBusMessage Call(const char* path, const char* method, const QVariantList& args = {},
                    const char* interface = kApiDeviceInterface) {
    QDBusMessage call = QDBusMessage::createMethodCall(kProgramBusService, path, interface, method);
    call.setArguments(args);
    // The program's trace goes on while it works: it is read meanwhile, so
    // that a full pipe never holds the program up.
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 10000);
    SpinUntil(
        [&] {
          log += program.readAllStandardError();
          return pending.isFinished();
        },
        11000);
    log += program.readAllStandardError();
    return pending.reply();
  }

  // A call that must succeed; its first output.
  QVariant Ok(const char* path, const char* method, const QVariantList& args = {}) {
    const QDBusMessage reply = Call(path, method, args);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method << ": " << reply.errorName().toStdString() << ": "
        << reply.errorMessage().toStdString();
    return reply.arguments().value(0);
  }

  QVariantMap Map(const char* path, const char* method) {
    return qdbus_cast<QVariantMap>(Ok(path, method));
  }

  // Waits until the device's object says it is connected.
  bool WaitConnected(const char* path) {
    return SpinUntil(
        [&] {
          QDBusMessage get = QDBusMessage::createMethodCall(
              kProgramBusService, path, "org.freedesktop.DBus.Properties", "Get");
          get.setArguments({kApiDeviceInterface, "Connected"});
          const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 2000);
          log += program.readAllStandardError();
          return reply.type() == QDBusMessage::ReplyMessage &&
                 reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
        },
        20000);
  }

  // The stored file of the device's selected profile.
  std::string SelectedProfileFile(const char* path) {
    const QDBusArgument rows = Ok(path, "ListProfiles").value<QDBusArgument>();
    ApiProfileList profiles;
    rows >> profiles;
    for (const ApiProfileEntry& p : profiles) {
      if (!p.selected) continue;
      const std::string name = p.uuid.toStdString() + ".Json";
      for (const auto& entry : std::filesystem::recursive_directory_iterator(home + "/data"))
        if (entry.path().filename() == name) return entry.path().string();
    }
    return {};
  }

  // A call that must come back as an error whose name holds `error`.
  struct ErrorCase {
    const char* what;
    const char* path;
    const char* method;
    QVariantList args;
    const char* error;
  };
  void ExpectErrors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
      SCOPED_TRACE(c.what);
      const QDBusMessage reply = Call(c.path, c.method, c.args);
      ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
      EXPECT_TRUE(reply.errorName().contains(c.error)) << reply.errorName().toStdString();
      EXPECT_FALSE(reply.errorMessage().isEmpty());
    }
  }

  struct CtlRun {
    int status = -1;
    std::string out, err;
  };
  // Runs the ruvemoctl of the build against the program. It is given a data
  // folder and a device folder of its own, so that only a command that went
  // through the program reaches the program's files and devices.
  CtlRun Ctl(const QStringList& args) {
    QProcess ctl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QString::fromStdString(home + "/ctl-data"));
    env.insert("RUVEMO_VHID_DIR", QString::fromStdString(home + "/ctl-devices"));
    env.insert("RUVEMO_AUDIO_STATE", QString::fromStdString(home + "/ctl-audio.json"));
    ctl.setProcessEnvironment(env);
    ctl.start(QCoreApplication::applicationDirPath() + "/ruvemoctl", args);
    CtlRun run;
    if (!ctl.waitForFinished(30000)) {
      ctl.kill();
      ctl.waitForFinished(5000);
      return run;
    }
    log += program.readAllStandardError();
    run.status = ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
    run.out = ctl.readAllStandardOutput().toStdString();
    run.err = ctl.readAllStandardError().toStdString();
    return run;
  }

  std::unique_ptr<CSimulator> sim;
  std::string home;
  QProcess program;
  QByteArray log;
};

TEST_F(ProgramApiTest, ChangesReachTheDeviceAndTheStoredProfile) {
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  ASSERT_TRUE(sim->Plug(SimProduct::Mouse));
  ASSERT_TRUE(sim->Plug(SimProduct::Headset));
  StartProgram();
  ASSERT_TRUE(WaitConnected(kKeyboard));
  ASSERT_TRUE(WaitConnected(kMouse));
  ASSERT_TRUE(WaitConnected(kHeadset));

  QDBusMessage version = QDBusMessage::createMethodCall(kProgramBusService, kProgramBusPath,
                                                        "org.freedesktop.DBus.Properties", "Get");
  version.setArguments({kApiManagerInterface, "ApiVersion"});
  EXPECT_EQ(QDBusConnection::sessionBus()
                .call(version)
                .arguments()
                .value(0)
                .value<QDBusVariant>()
                .variant()
                .toUInt(),
            kApiVersion);

  const QDBusMessage devices = Call(kProgramBusPath, "GetDevices", {}, kApiManagerInterface);
  ApiDeviceRows rows;
  devices.arguments().value(0).value<QDBusArgument>() >> rows;
  QStringList connected;
  for (const ApiDeviceRow& row : rows)
    if (row.connected) connected << row.name + " " + QString::number(row.kind);
  connected.sort();
  EXPECT_EQ(connected, (QStringList{"headset 7", "keyboard 1", "mouse 2"}))
      << devices.errorMessage().toStdString();

  SignalRecorder recorder;
  ASSERT_TRUE(QDBusConnection::sessionBus().connect(kProgramBusService, kKeyboard,
                                                    kApiDeviceInterface, "SettingsChanged",
                                                    &recorder, SLOT(OnSettingsChanged(QString))));

  // Lighting: brightness and colour land in the settings block (bytes 2 and
  // 6 to 8) and in the profile's LightInfo.
  {
    const std::string file = SelectedProfileFile(kKeyboard);
    ASSERT_FALSE(file.empty());
    QVariantMap fields{{"brightness", 2}, {"colour", QVariant::fromValue(uint(0x123456))}};
    Ok(kKeyboard, "SetLighting", {fields});
    const std::vector<uint8_t> block = sim->Memory(SimProduct::Keyboard, SimArea::Parameters);
    ASSERT_GE(block.size(), 9u);
    EXPECT_EQ(block[2], 2);
    EXPECT_EQ(block[6], 0x12);
    EXPECT_EQ(block[7], 0x34);
    EXPECT_EQ(block[8], 0x56);
    const Json::Value light = ReadJsonFile(file)["Device"][0]["LightInfo"];
    EXPECT_EQ(light["Light"].asInt(), 2);
    EXPECT_EQ(light["Red"].asInt(), 0x12);
    EXPECT_EQ(light["Blue"].asInt(), 0x56);
    const QVariantMap read = Map(kKeyboard, "GetLighting");
    EXPECT_EQ(read["colour"].toUInt(), 0x123456u);
    EXPECT_FALSE(read["multicolour"].toBool());
    EXPECT_TRUE(SpinUntil([&] { return recorder.seen.contains("settings lighting"); }, 3000))
        << recorder.seen.join(", ").toStdString();
  }

  // A key: the first main-layer key that types a letter other than B now
  // types B (0x20 00 05); the key table and the profile's KeyList follow.
  {
    const std::string file = SelectedProfileFile(kKeyboard);
    ApiKeyList keys;
    Ok(kKeyboard, "GetKeys").value<QDBusArgument>() >> keys;
    int key = -1;
    for (const ApiKeyEntry& k : keys)
      if (k.main >> 8 == 0x2000 && (k.main & 0xFF) >= 0x04 && (k.main & 0xFF) <= 0x1D &&
          k.main != 0x200005) {
        key = k.key;
        break;
      }
    ASSERT_GE(key, 0);
    const int before =
        CountTriples(sim->Memory(SimProduct::Keyboard, SimArea::KeyTable), 0x20, 0, 5);
    Ok(kKeyboard, "SetKey", {key, 0, uint(0x200005)});
    EXPECT_EQ(CountTriples(sim->Memory(SimProduct::Keyboard, SimArea::KeyTable), 0x20, 0, 5),
              before + 1);
    EXPECT_EQ(ReadJsonFile(file)["Device"][0]["KeyList"][key]["Assignment"].asInt(), 0x200005);
    EXPECT_EQ(Ok(kKeyboard, "GetKey", {key, 0}).toUInt(), 0x200005u);
  }

  // A DPI stage: stage 1's value and colour in the mouse's block (stage s at
  // 14 + 9s: enabled, X/Y flag, X, Y, red, green, blue) and in the profile.
  {
    const std::string file = SelectedProfileFile(kMouse);
    const QVariantMap limits = Map(kMouse, "GetDpi");
    const uint value = limits["min"].toUInt() + 10 * limits["step"].toUInt();
    ASSERT_GT(limits["step"].toUInt(), 0u);
    QVariantMap fields{{"value", QVariant::fromValue(value)},
                       {"colour", QVariant::fromValue(uint(0x00FF80))}};
    Ok(kMouse, "SetDpiStage", {1, fields});
    const std::vector<uint8_t> block = sim->Memory(SimProduct::Mouse, SimArea::Parameters);
    ASSERT_GE(block.size(), 32u);
    const Json::Value stage = ReadJsonFile(file)["Device"][0]["DPIStages"]["StageDPIs"][1];
    EXPECT_EQ(block[14 + 9 + 2] | block[14 + 9 + 3] << 8, stage["StageDPIX"].asInt());
    EXPECT_EQ(block[14 + 9 + 6], 0x00);
    EXPECT_EQ(block[14 + 9 + 7], 0xFF);
    EXPECT_EQ(block[14 + 9 + 8], 0x80);
    EXPECT_EQ(stage["StageColorG"].asInt(), 0xFF);
    const QVariantMap dpi = Map(kMouse, "GetDpi");
    EXPECT_EQ(qdbus_cast<QList<uint>>(dpi["values"]).value(1), value);
  }

  // The headset's microphone level: on the sound card and in the profile.
  {
    const std::string file = SelectedProfileFile(kHeadset);
    Ok(kHeadset, "SetAudio", {QVariantMap{{"mic-level", 70}}});
    EXPECT_EQ(ReadJsonFile(AudioState())["Microphone"]["Value"].asInt(), 70);
    EXPECT_EQ(ReadJsonFile(file)["Device"][0]["SystemSetStages"]["MicInValue"].asInt(), 70);
    EXPECT_EQ(Map(kHeadset, "GetAudio")["mic-level"].toInt(), 70);
  }
}

// ruvemoctl while the program runs: its profile, headset audio and keyboard
// option commands go through the program, which writes its files and the
// devices; a value the program refuses exits with 2 and changes nothing.
TEST_F(ProgramApiTest, RuvemoctlChangesGoThroughTheProgram) {
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  ASSERT_TRUE(sim->Plug(SimProduct::Headset));
  StartProgram();
  ASSERT_TRUE(WaitConnected(kKeyboard));
  ASSERT_TRUE(WaitConnected(kHeadset));
  const auto profiles = [&] {
    ApiProfileList list;
    Ok(kKeyboard, "ListProfiles").value<QDBusArgument>() >> list;
    return list;
  };
  const int count = static_cast<int>(profiles().size());

  // A profile added and selected: the program's list, its page's selection
  // and the stored file follow; the output is the direct route's list.
  CtlRun run = Ctl({"keyboard", "profile", "add"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(profiles().size(), count + 1);
  const std::string added = profiles().back().uuid.toStdString();
  EXPECT_NE(run.out.find(std::to_string(count) + "\t"), std::string::npos) << run.out;
  run = Ctl({"profile", "keyboard", "select", QString::number(count)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("* " + std::to_string(count) + "\t"), std::string::npos) << run.out;
  EXPECT_TRUE(profiles().back().selected);
  const std::string file = SelectedProfileFile(kKeyboard);
  EXPECT_NE(file.find(added), std::string::npos) << file;

  // A keyboard option: byte 20 of the keyboard's settings block and the
  // selected (new) profile's SystemStages.
  const bool sixKey = !Map(kKeyboard, "GetOptions")["six-key"].toBool();
  run = Ctl({"keyboard", "options", "--six-key", sixKey ? "on" : "off"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(std::string("six key: ") + (sixKey ? "on" : "off")), std::string::npos)
      << run.out;
  const std::vector<uint8_t> block = sim->Memory(SimProduct::Keyboard, SimArea::Parameters);
  ASSERT_GT(block.size(), 20u);
  EXPECT_EQ(block[20], sixKey ? 1 : 0);
  EXPECT_EQ(ReadJsonFile(file)["Device"][0]["SystemStages"]["Key6Flag"].asInt(), sixKey ? 1 : 0);

  // A headset level: on the sound card and in the headset's profile.
  const std::string headsetFile = SelectedProfileFile(kHeadset);
  run = Ctl({"headset", "audio", "--mic-level", "55"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("microphone level: 55"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("equaliser: "), std::string::npos) << run.out;
  EXPECT_EQ(ReadJsonFile(AudioState())["Microphone"]["Value"].asInt(), 55);
  EXPECT_EQ(ReadJsonFile(headsetFile)["Device"][0]["SystemSetStages"]["MicInValue"].asInt(), 55);

  // The program refuses a blank name: exit 2, files and device as they were.
  const std::string stored = FileText(file);
  const std::vector<uint8_t> before = sim->Memory(SimProduct::Keyboard, SimArea::Parameters);
  const ApiProfileList list = profiles();
  run = Ctl({"profile", "keyboard", "rename", QString::number(count), " "});
  EXPECT_EQ(run.status, 2) << run.out;
  EXPECT_NE(run.err.find("blank"), std::string::npos) << run.err;
  EXPECT_EQ(FileText(file), stored);
  EXPECT_EQ(sim->Memory(SimProduct::Keyboard, SimArea::Parameters), before);
  ASSERT_EQ(profiles().size(), list.size());
  EXPECT_EQ(profiles().back().name, list.back().name);

  // The macro library has no route through the program.
  run = Ctl({"macro", "keyboard", "add"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(home + "/ctl-data"));
}

TEST_F(ProgramApiTest, BadCallsAreErrorsAndChangeNothing) {
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  StartProgram();
  ASSERT_TRUE(WaitConnected(kKeyboard));
  const std::string file = SelectedProfileFile(kKeyboard);
  ASSERT_FALSE(file.empty());
  const std::string stored = FileText(file);
  const std::vector<uint8_t> block = sim->Memory(SimProduct::Keyboard, SimArea::Parameters);
  const std::vector<uint8_t> keyTable = sim->Memory(SimProduct::Keyboard, SimArea::KeyTable);

  const std::vector<ErrorCase> cases = {
      {"brightness out of range",
       kKeyboard,
       "SetLighting",
       {QVariantMap{{"brightness", 9}, {"speed", 1}}},
       "InvalidArgument"},
      {"a field of the wrong type",
       kKeyboard,
       "SetLighting",
       {QVariantMap{{"colour", "red"}}},
       "InvalidArgument"},
      {"an unknown field", kKeyboard, "SetLighting", {QVariantMap{{"hue", 3}}}, "InvalidArgument"},
      {"a read-only field",
       kKeyboard,
       "SetLighting",
       {QVariantMap{{"effects", QVariant::fromValue(QList<int>{1})}}},
       "InvalidArgument"},
      {"an effect the list does not offer",
       kKeyboard,
       "SetLighting",
       {QVariantMap{{"effect", 250}}},
       "InvalidArgument"},
      {"a key the keyboard lacks",
       kKeyboard,
       "SetKey",
       {100000, 0, uint(0x200005)},
       "InvalidArgument"},
      {"a layer that does not exist",
       kKeyboard,
       "SetKey",
       {4, 2, uint(0x200005)},
       "InvalidArgument"},
      {"an assignment type nobody knows",
       kKeyboard,
       "SetKey",
       {4, 0, uint(0xEE0000)},
       "InvalidArgument"},
      {"a polling rate not offered", kKeyboard, "SetPollingRate", {uint(300)}, "InvalidArgument"},
      {"a profile that does not exist", kKeyboard, "SelectProfile", {7}, "InvalidArgument"},
      {"the only profile deleted", kKeyboard, "DeleteProfile", {0}, "Refused"},
      {"DPI on the keyboard",
       kKeyboard,
       "SetDpiStage",
       {0, QVariantMap{{"value", 800}}},
       "NotSupported"},
      {"audio on the keyboard", kKeyboard, "GetAudio", {}, "NotSupported"},
      {"an option the keyboard lacks",
       kKeyboard,
       "SetOptions",
       {QVariantMap{{"six-key", true}, {"turbo", true}}},
       "InvalidArgument"},
      {"an option that is not a switch",
       kKeyboard,
       "SetOptions",
       {QVariantMap{{"six-key", "on"}}},
       "InvalidArgument"},
      {"options on the mouse", kMouse, "GetOptions", {}, "NotSupported"},
      {"a mouse that is not connected", kMouse, "SetPollingRate", {uint(1000)}, "NoDevice"},
      {"arguments of the wrong signature",
       kKeyboard,
       "SetKey",
       {"4", 0, uint(0x200005)},
       "org.freedesktop.DBus.Error"},
  };
  ExpectErrors(cases);

  // The keyboard refuses the settings block: the change is an error, and
  // the stored profile and the program's record stay as they were.
  const QVariantMap lighting = Map(kKeyboard, "GetLighting");
  SimFault refuse;
  refuse.kind = SimFault::Kind::Status;
  refuse.command = kCmdWriteParameters;
  refuse.times = -1;
  sim->InjectFault(SimProduct::Keyboard, refuse);
  const QDBusMessage refused =
      Call(kKeyboard, "SetLighting",
           {QVariantMap{{"brightness", lighting["brightness"].toInt() == 1 ? 3 : 1}}});
  sim->ClearFaults(SimProduct::Keyboard);
  ASSERT_EQ(refused.type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(refused.errorName(), ApiErrorName(ApiError::kFailed));
  EXPECT_EQ(Map(kKeyboard, "GetLighting")["brightness"], lighting["brightness"]);

  EXPECT_EQ(FileText(file), stored);
  EXPECT_EQ(sim->Memory(SimProduct::Keyboard, SimArea::Parameters), block);
  EXPECT_EQ(sim->Memory(SimProduct::Keyboard, SimArea::KeyTable), keyTable);
}

// The keyboard's key colours and the mouse's shooting assist, by a script
// and by ruvemoctl: the device's memory and the stored files follow; bad
// arguments and a mouse that refuses are errors that change nothing.
TEST_F(ProgramApiTest, KeyColoursAndShootAssistGoThroughTheProgram) {
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  ASSERT_TRUE(sim->Plug(SimProduct::Mouse));
  StartProgram();
  ASSERT_TRUE(WaitConnected(kKeyboard));
  ASSERT_TRUE(WaitConnected(kMouse));
  RegisterApiTypes();
  const auto lightTableHas = [&](uint8_t r, uint8_t g, uint8_t b) {
    const std::vector<uint8_t> t = sim->Memory(SimProduct::Keyboard, SimArea::LightTables);
    for (size_t i = 0; i + 2 < t.size(); i += 3)
      if (t[i] == r && t[i + 1] == g && t[i + 2] == b) return true;
    return false;
  };
  const auto colourOf = [&](int key) {
    ApiKeyColourList colours;
    Ok(kKeyboard, "GetKeyColours").value<QDBusArgument>() >> colours;
    for (const ApiKeyColour& c : colours)
      if (c.key == key) return static_cast<int64_t>(c.colour);
    return int64_t{-1};
  };

  // Key 64 (A): the light table and the profile's colours of the group.
  {
    const std::string file = SelectedProfileFile(kKeyboard);
    Ok(kKeyboard, "SetKeyColours", {QVariant::fromValue(ApiKeyColourList{{64, 0x132435}})});
    EXPECT_TRUE(lightTableHas(0x13, 0x24, 0x35));
    EXPECT_EQ(colourOf(64), 0x132435);
    const Json::Value custom = ReadJsonFile(file)["Device"][0]["CustomLightMode"];
    const Json::Value stored =
        custom["LightColorInfo"][custom["CustomLightModeGroupIndex"].asInt()][64];
    EXPECT_EQ(stored["Red"].asInt(), 0x13);
    EXPECT_EQ(stored["Blue"].asInt(), 0x35);
    CtlRun run = Ctl({"keyboard", "lighting", "keys", "key_a", "#0a0b0c"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("key 64 key_A colour 10 11 12\n"), std::string::npos) << run.out;
    EXPECT_TRUE(lightTableHas(10, 11, 12));
    EXPECT_EQ(colourOf(64), 0x0A0B0C);
  }

  // Gun 2, bullet 0 of the mouse: its file and the mouse's shooting data.
  {
    const QVariantMap fields{{"x", 12}, {"y", 34}, {"delay", 56}, {"left", true}};
    Ok(kMouse, "SetShootBullet", {2, 0, fields});
    const QVariantMap gun = qdbus_cast<QVariantMap>(Ok(kMouse, "GetShootAssist", {2}));
    EXPECT_EQ(qdbus_cast<QList<uint>>(gun["x"]).value(0), 12u);
    EXPECT_EQ(qdbus_cast<QList<uint>>(gun["delay"]).value(0), 56u);
    EXPECT_TRUE(qdbus_cast<QList<bool>>(gun["left"]).value(0));
    const std::vector<uint8_t> held = sim->Memory(SimProduct::Mouse, SimArea::Shoot);
    std::string shootFile;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home + "/data"))
      if (entry.path().filename() == "ShootData_2.Shoot") shootFile = entry.path().string();
    ASSERT_FALSE(shootFile.empty());
    const Json::Value events = ReadJsonFile(shootFile)["Events"];
    EXPECT_EQ(events[2]["Button"].asInt(), 12);
    EXPECT_EQ(events[3]["Delay"].asInt(), 56);
    const std::vector<uint8_t> image =
        BuildShootImage(std::filesystem::path(shootFile).parent_path().string() + "/");
    ASSERT_GE(held.size(), image.size());
    EXPECT_EQ(std::vector<uint8_t>(held.begin(), held.begin() + image.size()), image);

    const CtlRun run = Ctl({"mouse", "shoot", "2", "0", "--y", "40", "--vertical", "up"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("gun 2 bullet 0 left 12 up 40 delay 56\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(ReadJsonFile(shootFile)["Events"][3]["Button"].asInt(), 40);

    // The mouse refuses the data: an error, the file as it was.
    const std::string stored = FileText(shootFile);
    SimFault refuse;
    refuse.kind = SimFault::Kind::Status;
    refuse.command = kCmdWriteShootData;
    refuse.times = -1;
    sim->InjectFault(SimProduct::Mouse, refuse);
    const QDBusMessage refused = Call(kMouse, "SetShootBullet", {2, 0, QVariantMap{{"x", 1}}});
    sim->ClearFaults(SimProduct::Mouse);
    ASSERT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), ApiErrorName(ApiError::kFailed));
    EXPECT_EQ(FileText(shootFile), stored);
  }

  const std::vector<ErrorCase> cases = {
      {"a key the keyboard lacks",
       kKeyboard,
       "SetKeyColours",
       {QVariant::fromValue(ApiKeyColourList{{64, 0x010101}, {5000, 0}})},
       "InvalidArgument"},
      {"a colour past 0xFFFFFF",
       kKeyboard,
       "SetKeyColours",
       {QVariant::fromValue(ApiKeyColourList{{64, 0x1000000}})},
       "InvalidArgument"},
      {"key colours on the mouse", kMouse, "GetKeyColours", {}, "NotSupported"},
      {"a gun that does not exist", kMouse, "GetShootAssist", {4}, "InvalidArgument"},
      {"a bullet that does not exist",
       kMouse,
       "SetShootBullet",
       {0, 30, QVariantMap{{"x", 1}}},
       "InvalidArgument"},
      {"a distance the mouse cannot hold",
       kMouse,
       "SetShootBullet",
       {0, 1, QVariantMap{{"x", 256}}},
       "InvalidArgument"},
      {"an unknown field",
       kMouse,
       "SetShootBullet",
       {0, 1, QVariantMap{{"z", 1}}},
       "InvalidArgument"},
      {"shooting assist on the keyboard", kKeyboard, "ResetShootGun", {0}, "NotSupported"},
  };
  const std::string keyboardFile = FileText(SelectedProfileFile(kKeyboard));
  const std::vector<uint8_t> lights = sim->Memory(SimProduct::Keyboard, SimArea::LightTables);
  const std::vector<uint8_t> shoot = sim->Memory(SimProduct::Mouse, SimArea::Shoot);
  ExpectErrors(cases);
  // ruvemoctl's refusal through the program: exit 2.
  EXPECT_EQ(Ctl({"keyboard", "lighting", "keys", "150", "1,2,3"}).status, 2);
  EXPECT_EQ(FileText(SelectedProfileFile(kKeyboard)), keyboardFile);
  EXPECT_EQ(sim->Memory(SimProduct::Keyboard, SimArea::LightTables), lights);
  EXPECT_EQ(sim->Memory(SimProduct::Mouse, SimArea::Shoot), shoot);
}

// Devices that come and go are announced to scripts, and an effect set over
// the bus starts and stops the music capture companion as the page's own
// choice of it does.
TEST_F(ProgramApiTest, ArrivalsAreAnnouncedAndAMusicEffectSetOverTheBusBringsTheCompanion) {
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  ASSERT_TRUE(sim->Plug(SimProduct::Mouse));
  StartProgram();
  ASSERT_TRUE(WaitConnected(kKeyboard));
  ASSERT_TRUE(WaitConnected(kMouse));
  const auto spin = [&](const std::function<bool()>& done) {
    return SpinUntil(
        [&] {
          log += program.readAllStandardError();
          return done();
        },
        8000);
  };

  qRegisterMetaType<QDBusObjectPath>();
  SignalRecorder recorder;
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.connect(kProgramBusService, kProgramBusPath, kApiManagerInterface,
                          "DeviceArrived", &recorder,
                          SLOT(OnDeviceArrived(QDBusObjectPath, QString))));
  ASSERT_TRUE(bus.connect(kProgramBusService, kProgramBusPath, kApiManagerInterface, "DeviceLeft",
                          &recorder, SLOT(OnDeviceLeft(QDBusObjectPath, QString))));
  sim->Unplug(SimProduct::Mouse);
  EXPECT_TRUE(spin([&] { return recorder.seen.contains(QString("left ") + kMouse + " mouse"); }))
      << recorder.seen.join(", ").toStdString();
  ASSERT_TRUE(sim->Plug(SimProduct::Mouse));
  EXPECT_TRUE(spin([&] { return recorder.seen.contains(QString("arrived ") + kMouse + " mouse"); }))
      << recorder.seen.join(", ").toStdString();

  const qint64 pid = program.processId();
  ASSERT_LT(CompanionOf(pid), 0);
  Ok(kKeyboard, "SetLighting", {QVariantMap{{"effect", 30}}});
  EXPECT_TRUE(spin([&] { return CompanionOf(pid) > 0; }));
  Ok(kKeyboard, "SetLighting", {QVariantMap{{"effect", 1}}});
  EXPECT_TRUE(spin([&] { return CompanionOf(pid) < 0; }));
}

}  // namespace

#include "program_api_test.moc"
