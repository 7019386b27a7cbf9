// The device pages' scripting operations in the program's own process,
// against the simulated keyboard: a change whose save fails is taken back
// from the device as well, the profile list operations on an index leave
// the selected profile (and the device) as they were, and a change made on
// the page is announced on the bus.

#include "shell/device_api.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QDBusConnection>
#include <QStringList>

#include "devices/keyboard/keyboard_device_core.h"
#include "link/command_packet.h"
#include "panels/device_profile.h"
#include "panels/light_control.h"
#include "panels/toolkit/combo.h"
#include "platform/qt/program_bus.h"
#include "shell/lighting_handlers.h"
#include "tests/shell/main_wnd_sim_fixture.h"

namespace {

// Records the change signals of the device objects.
class ChangeRecorder : public QObject {
  Q_OBJECT
 public:
  QStringList seen;
 public Q_SLOTS:
  void OnSettingsChanged(const QString& what) { seen << what; }
};

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DeviceApiTest : public MainWndSimTest {
 protected:
  void SetUp() override {
    MainWndSimTest::SetUp();
    ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
    keyboard = Connected(1);
    ASSERT_NE(keyboard, nullptr);
    api = window->DeviceApi(keyboard);
    ASSERT_NE(api, nullptr);
    ASSERT_TRUE(api->State().connected);
  }

  CQuorvaneUSBDevice* keyboard = nullptr;
  CDeviceApi* api = nullptr;
};

TEST_F(DeviceApiTest, AChangeThatCannotBeSavedIsTakenBackFromTheDevice) {
  const std::string path = keyboard->Core().GetProfilePath();
  ASSERT_FALSE(path.empty());
  const std::string stored = FileText(path);
  const LightInfoRecord before = keyboard->Core().GetLightInfo();
  const std::vector<uint8_t> block = sim->Memory(SimProduct::Keyboard, SimArea::Parameters);

  // The profile's folder is away for the save (renaming it works for root too).
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const std::filesystem::path away = folder.string() + "-away";
  std::filesystem::rename(folder, away);
  const ApiResult result = api->SetLighting({{"brightness", before.Light == 1 ? 3 : 1}});
  std::filesystem::rename(away, folder);

  EXPECT_EQ(result.error, ApiError::kFailed);
  EXPECT_TRUE(result.message.contains(QString::fromStdString(path)))
      << result.message.toStdString();
  EXPECT_EQ(keyboard->Core().GetLightInfo().Light, before.Light);
  // The lighting bytes of the block (1 to 8) are back as they were.
  const std::vector<uint8_t> after = sim->Memory(SimProduct::Keyboard, SimArea::Parameters);
  ASSERT_GE(after.size(), 9u);
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 1, after.begin() + 9),
            std::vector<uint8_t>(block.begin() + 1, block.begin() + 9));
  EXPECT_EQ(FileText(path), stored);
}

TEST_F(DeviceApiTest, ProfileOperationsOnAnIndexKeepTheSelectedProfile) {
  CDeviceProfileUI* bar = keyboard->ProfileBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetProfileCount(), 1);
  const std::string selected = keyboard->Core().ProfileUuid();
  const auto names = [&] {
    ApiProfileList list;
    EXPECT_TRUE(api->ListProfiles(list).Ok());
    QStringList out;
    for (const ApiProfileEntry& p : list) out << p.name + (p.selected ? "*" : "");
    return out;
  };
  const QString first = names().value(0);

  int added = -1, copy = -1, imported = -1;
  ASSERT_TRUE(api->AddProfile(added).Ok());
  ASSERT_TRUE(api->CopyProfile(0, copy).Ok());
  EXPECT_EQ(added, 1);
  EXPECT_EQ(copy, 2);
  EXPECT_TRUE(api->RenameProfile(2, "Copied").Ok());
  EXPECT_EQ(api->RenameProfile(1, "copied").error, ApiError::kRefused);
  EXPECT_EQ(api->RenameProfile(1, "  ").error, ApiError::kRefused);
  const std::string exported = Folder() + "/exported.json";
  ASSERT_TRUE(api->ExportProfile(2, QString::fromStdString(exported)).Ok());
  ASSERT_TRUE(api->DeleteProfile(2).Ok());
  ASSERT_TRUE(api->ImportProfile(QString::fromStdString(exported), imported).Ok());
  EXPECT_EQ(imported, 2);
  EXPECT_EQ(names().value(0), first);
  // An imported profile is named after its file.
  EXPECT_EQ(names().value(2), "exported");
  EXPECT_EQ(bar->GetSelectedIndex(), 0);
  EXPECT_EQ(keyboard->Core().ProfileUuid(), selected);

  // Choosing one switches the device to it; deleting the chosen one moves it
  // on to the profile the list selects then.
  ASSERT_TRUE(api->SelectProfile(2).Ok());
  EXPECT_EQ(names().value(2), "exported*");
  EXPECT_EQ(keyboard->Core().ProfileUuid(), bar->GetCurrentUUID());
  ASSERT_TRUE(api->DeleteProfile(2).Ok());
  EXPECT_EQ(bar->GetProfileCount(), 2);
  EXPECT_EQ(keyboard->Core().ProfileUuid(), bar->GetCurrentUUID());
  EXPECT_EQ(api->SelectProfile(5).error, ApiError::kInvalidArgument);
}

// A change made on the page is announced on the bus as well, once.
TEST_F(DeviceApiTest, AChangeOnThePageIsAnnounced) {
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  const QString service = QString("org.ruvemo.Test.D%1").arg(QCoreApplication::applicationPid());
  CProgramBus bus(QDBusConnection::sessionBus(), service);
  ASSERT_EQ(bus.ClaimInstance(), CProgramBus::Claim::kFirst);
  window->AttachProgramBus(&bus);
  ChangeRecorder recorder;
  ASSERT_TRUE(QDBusConnection::sessionBus().connect(service, DeviceObjectPath("keyboard"),
                                                    kApiDeviceInterface, "SettingsChanged",
                                                    &recorder, SLOT(OnSettingsChanged(QString))));

  CLightControlUI* panel = LightPanelOf(keyboard);
  ASSERT_NE(panel, nullptr);
  auto* combo = dynamic_cast<CComboUI*>(panel->Child(L"light_combo_modeSelect"));
  ASSERT_NE(combo, nullptr);
  const int mode = keyboard->Core().GetLightInfo().SelectItem == 2 ? 3 : 2;
  combo->SelectItem(mode, false, false);
  TNotifyUI msg;
  msg.sType = L"itemselect";
  msg.pSender = combo;
  window->Notify(msg);
  EXPECT_TRUE(SpinUntil([&] { return !recorder.seen.isEmpty(); }, 3000));
  SpinUntil([] { return false; }, 100);
  EXPECT_EQ(recorder.seen, QStringList{"lighting"});
  window->AttachProgramBus(nullptr);
}

// Key colours that cannot be saved: the keyboard gets the key's old colour
// back, and the profile keeps it.
TEST_F(DeviceApiTest, KeyColoursThatCannotBeSavedAreTakenBackFromTheKeyboard) {
  auto& core = static_cast<CKeyboardDeviceCore&>(keyboard->Core());
  const std::string path = core.GetProfilePath();
  const std::string stored = FileText(path);
  ApiKeyColourList before;
  ASSERT_TRUE(api->GetKeyColours(before).Ok());
  ASSERT_FALSE(before.isEmpty());
  const ApiKeyColour key = before.value(0);

  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const std::filesystem::path away = folder.string() + "-away";
  std::filesystem::rename(folder, away);
  const ApiResult result = api->SetKeyColours({{key.key, key.colour ^ 0x808080u}});
  std::filesystem::rename(away, folder);

  EXPECT_EQ(result.error, ApiError::kFailed);
  ApiKeyColourList after;
  ASSERT_TRUE(api->GetKeyColours(after).Ok());
  EXPECT_EQ(after.value(0).colour, key.colour);
  EXPECT_EQ(FileText(path), stored);
  const std::vector<uint8_t> tables = sim->Memory(SimProduct::Keyboard, SimArea::LightTables);
  const size_t at = static_cast<size_t>(core.CustomGroup()) * 512 +
                    size_t{core.Layout().led[static_cast<size_t>(key.key)]} * 3;
  ASSERT_LT(at + 2, tables.size());
  EXPECT_EQ((uint{tables[at]} << 16) | (uint{tables[at + 1]} << 8) | tables[at + 2], key.colour);
}

// A shooting-assist change the mouse refuses: the gun's file gets its old
// content back.
TEST_F(DeviceApiTest, AShootChangeTheMouseRefusesLeavesTheGunsFile) {
  ASSERT_TRUE(sim->Plug(SimProduct::Mouse));
  CQuorvaneUSBDevice* mouse = Connected(2);
  ASSERT_NE(mouse, nullptr);
  CDeviceApi* mouseApi = window->DeviceApi(mouse);
  ASSERT_NE(mouseApi, nullptr);
  ASSERT_TRUE(mouseApi->SetShootBullet(1, 2, {{"x", 9}}).Ok());
  const std::string file = mouse->Core().GetUserDeviceFolder() + "ShootData_1.Shoot";
  const std::string stored = FileText(file);
  const std::vector<uint8_t> held = sim->Memory(SimProduct::Mouse, SimArea::Shoot);

  SimFault refuse;
  refuse.kind = SimFault::Kind::Status;
  refuse.command = kCmdWriteShootData;
  refuse.times = -1;
  sim->InjectFault(SimProduct::Mouse, refuse);
  const ApiResult result = mouseApi->SetShootBullet(1, 2, {{"x", 10}});
  sim->ClearFaults(SimProduct::Mouse);

  EXPECT_EQ(result.error, ApiError::kFailed);
  EXPECT_FALSE(result.message.isEmpty());
  EXPECT_EQ(FileText(file), stored);
  EXPECT_EQ(sim->Memory(SimProduct::Mouse, SimArea::Shoot), held);
}

}  // namespace

#include "device_api_test.moc"
