// The main window built from the skin with discovery on a private bus folder:
// the keyboard's tab follows the simulator, other programs can list the
// device pages over the bus, and a shutdown with a keyboard connected ends
// every thread within its bounds.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "link/command_packet.h"
#include "link/command_result.h"
#include "panels/controls/device_option.h"
#include "panels/controls/device_power.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/label.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "profiles/small_config.h"
#include "shell/control_classes.h"
#include "shell/file_dialogs.h"
#include "shell/language_choice.h"
#include "shell/linked_profiles.h"
#include "shell/main_wnd.h"
#include "shell/quorvane_usb_device.h"
#include "shell/settings/settings_opener.h"
#include "sim/simulator.h"
#include "tests/profiles/read_only.h"
#include "tests/shell/qt_app.h"
#include "tests/shell/test_main_window.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"

namespace {

constexpr int kKeyboardTab = 1;

QString TestService() {
  return QString("org.ruvemo.TestDevices.P%1").arg(QCoreApplication::applicationPid());
}

class MainWndDevicesTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    sim = MakeQuickSimulator(Folder());
    CreateWindow();
  }
  void CreateWindow() {
    window = NewTestMainWindow();
    ASSERT_TRUE(window->Create(nullptr, L"Brivo75", UI_WNDSTYLE_DIALOG, 0, 0, 0, 800, 572));
    ASSERT_TRUE(SpinUntil([&] { return window->Devices() != nullptr; }, 2000));
  }
  void TearDown() override {
    if (window != nullptr) {
      window->Shutdown();
      delete window;
      DrainPostedQuit();
    }
    sim.reset();
    BusFolderTest::TearDown();
  }
  bool KeyboardShown() const {
    CDeviceOptionUI* tab = window->Devices()->Tab(kKeyboardTab);
    return tab != nullptr && tab->GetVisibleFlag();
  }

  std::unique_ptr<CSimulator> sim;
  CMainWnd* window = nullptr;
};

TEST_F(MainWndDevicesTest, TheWindowShowsAfterTheFirstScanWithTheMouseAndKeyboardPages) {
  ASSERT_TRUE(SpinUntil([&] { return window->isVisible(); }, 2000));
  EXPECT_TRUE(window->FirstScanDone());
  CDeviceList* list = window->Devices();
  ASSERT_EQ(list->TabCount(), 2);
  EXPECT_EQ(list->Tab(0)->GetKind(), 2);
  EXPECT_EQ(list->Tab(1)->GetKind(), 1);
  EXPECT_EQ(list->VisibleCount(), 0);
  EXPECT_TRUE(window->GetPaintManager().FindControl(L"No_device_Link")->IsVisible());
  EXPECT_EQ(window->CurrentDevice(), nullptr);
}

// A keyboard present at start: its arrival comes during the first scan, and
// the window still waits for the scan's end.
class StartWithKeyboardTest : public MainWndDevicesTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    sim = MakeQuickSimulator(Folder());
    ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
    MainWndDevicesTest::CreateWindow();
  }
};

TEST_F(StartWithKeyboardTest, TheWindowShowsOnlyAfterTheFirstScan) {
  bool shownEarly = false;
  ASSERT_TRUE(SpinUntil(
      [&] {
        if (window->isVisible() && !window->FirstScanDone()) shownEarly = true;
        return window->isVisible();
      },
      2000));
  EXPECT_FALSE(shownEarly);
  EXPECT_TRUE(KeyboardShown());
}

TEST_F(MainWndDevicesTest, PluggingTheKeyboardShowsItsTabAndTheBusListsIt) {
  ASSERT_TRUE(SpinUntil([&] { return window->FirstScanDone(); }, 2000));
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  ASSERT_TRUE(SpinUntil([&] { return KeyboardShown(); }, 2000));
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_EQ(window->CurrentDevice(), window->Devices()->Device(kKeyboardTab));
  EXPECT_FALSE(window->GetPaintManager().FindControl(L"No_device_Link")->IsVisible());

  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  CProgramBus bus(QDBusConnection::sessionBus(), TestService());
  window->AttachProgramBus(&bus);
  ASSERT_EQ(bus.ClaimInstance(), CProgramBus::Claim::kFirst);
  QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "lister");
  QDBusMessage reply;
  std::atomic<bool> done{false};
  std::thread caller([&] {
    reply = other.call(QDBusMessage::createMethodCall(TestService(), kProgramBusPath,
                                                      kProgramBusInterface, "ListDevices"),
                       QDBus::Block, 2000);
    done = true;
  });
  SpinUntil([&] { return done.load(); }, 3000);
  caller.join();
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_EQ(reply.signature(), "a(isb)");
  const BusDeviceList devices = qdbus_cast<BusDeviceList>(reply.arguments().value(0));
  ASSERT_EQ(devices.size(), 2);
  EXPECT_EQ(devices[0].kind, 2);
  EXPECT_FALSE(devices[0].visible);
  EXPECT_EQ(devices[1].kind, 1);
  EXPECT_EQ(devices[1].connection, "wired");
  EXPECT_TRUE(devices[1].visible);
  window->AttachProgramBus(nullptr);
  bus.Release();
  QDBusConnection::disconnectFromBus("lister");
}

// The settings window's update entries take the firmware version of each
// connected device's wired interface, in the product table's order (mouse,
// keyboard, pad); a device that is not connected gives 0.
TEST_F(MainWndDevicesTest, TheUpdateEntriesTakeTheConnectedDevicesFirmwareVersions) {
  ASSERT_TRUE(SpinUntil([&] { return window->FirstScanDone(); }, 2000));
  EXPECT_EQ(ConnectedFirmwareVersions(window->Devices()->Devices()), (std::vector<int>{0, 0, 0}));
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  ASSERT_TRUE(SpinUntil([&] { return KeyboardShown(); }, 2000));
  ASSERT_TRUE(SpinUntil(
      [&] { return ConnectedFirmwareVersions(window->Devices()->Devices())[1] != 0; }, 2000));
  EXPECT_EQ(ConnectedFirmwareVersions(window->Devices()->Devices()),
            (std::vector<int>{0, 0x0105, 0}));
}

TEST_F(MainWndDevicesTest, ShutdownWithAKeyboardConnectedEndsEveryThread) {
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  ASSERT_TRUE(SpinUntil([&] { return KeyboardShown(); }, 2000));
  CQuorvaneUSBDevice* keyboard = window->Devices()->Device(kKeyboardTab);
  ASSERT_TRUE(SpinUntil([&] { return keyboard->Core().IsListenerAttached(1); }, 2000));
  EXPECT_TRUE(keyboard->Core().IsLightingThreadRunning());

  QElapsedTimer clock;
  clock.start();
  window->Shutdown();
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_TRUE(window->WorkerSlots().Finished(CWorkerSlots::kDiscoverySlot));
  EXPECT_TRUE(window->WorkerSlots().Finished(CWorkerSlots::kSyncLightingSlot));
  for (CQuorvaneUSBDevice* device : window->Devices()->Devices()) {
    EXPECT_FALSE(device->Core().IsLightingThreadRunning());
    EXPECT_FALSE(device->Core().IsListenerAttached(1));
  }
}

TEST_F(MainWndDevicesTest, SameModePausesTheConnectedDevicesAndRunsTheCommonEffect) {
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  ASSERT_TRUE(SpinUntil([&] { return KeyboardShown(); }, 2000));
  CUsbDeviceCore& keyboard = window->CurrentDevice()->Core();
  keyboard.SetLightInfo(23 | 4 << 8 | 1 << 16, 0, 0, 0);  // blink, brightest, speed 1
  window->ApplyLightingToAll();
  EXPECT_TRUE(keyboard.Channel().IsLightingPaused());
  EXPECT_EQ(keyboard.GetLightInfo().SelectItem, 23);
  ASSERT_TRUE(SpinUntil([&] { return window->SyncLighting().Steps() > 0; }, 2000));

  // A mode without a common effect changes nothing.
  keyboard.SetLightingPaused(false);
  keyboard.SetLightInfo(7, 0, 0, 0);
  window->ApplyLightingToAll();
  EXPECT_FALSE(keyboard.Channel().IsLightingPaused());
}

// The battery box shows what the device reported and nothing before: a low
// battery in the warning colour; once the device has gone the window shows
// no battery at all, and a replugged device shows none until it reports.
TEST_F(MainWndDevicesTest, TheBatteryBoxShowsOnlyWhatTheDeviceReported) {
  sim->SetBattery(SimProduct::Keyboard, 15, false);
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  ASSERT_TRUE(SpinUntil([&] { return KeyboardShown(); }, 2000));
  CMpDevicePowerUI* power = window->CurrentDevice()->GetPowerControl();
  ASSERT_NE(power, nullptr);
  CControlUI* powers = window->GetPaintManager().FindControl(L"device_power_switch");
  ASSERT_NE(powers, nullptr);
  ASSERT_TRUE(SpinUntil([&] { return power->HasReport(); }, 2000));
  EXPECT_TRUE(powers->IsVisible());
  EXPECT_TRUE(power->FindSubControl(L"device_power_Layout")->IsVisible());
  EXPECT_EQ(power->FindSubControl(L"device_power_value")->GetText(), L"15%");
  EXPECT_EQ(power->FindSubControl(L"device_Power_progress")->GetBkColor(),
            CMpDevicePowerUI::kLowLevelColour);

  sim->Unplug(SimProduct::Keyboard);
  ASSERT_TRUE(SpinUntil([&] { return !KeyboardShown(); }, 2000));
  EXPECT_FALSE(powers->IsVisible()) << "no device, no battery";
  EXPECT_FALSE(power->HasReport());

  sim->SetBattery(SimProduct::Keyboard, 80, false);
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  ASSERT_TRUE(SpinUntil([&] { return KeyboardShown(); }, 2000));
  ASSERT_TRUE(SpinUntil([&] { return power->HasReport(); }, 2000));
  EXPECT_TRUE(powers->IsVisible());
  EXPECT_EQ(power->FindSubControl(L"device_power_value")->GetText(), L"80%");
  EXPECT_EQ(power->FindSubControl(L"device_Power_progress")->GetBkColor(),
            CMpDevicePowerUI::kLevelColour);
}

// Each page keeps its own operation tab and settings strip highlighted: the
// pages share the window's paint manager, and a choice on one page must not
// clear the highlight of another.
TEST_F(MainWndDevicesTest, EachPageKeepsItsOwnSubTabHighlighted) {
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  ASSERT_TRUE(sim->Plug(SimProduct::Mouse));
  CDeviceList* list = window->Devices();
  ASSERT_TRUE(SpinUntil([&] { return list->VisibleCount() == 2; }, 3000));
  CQuorvaneUSBDevice* keyboard = list->Device(kKeyboardTab);
  CQuorvaneUSBDevice* mouse = list->Device(0);
  auto option = [](CQuorvaneUSBDevice* page, const wchar_t* name) {
    return dynamic_cast<COptionUI*>(page->FindSubControl(name));
  };
  ASSERT_NE(option(mouse, L"deng_Op_tab"), nullptr);
  ASSERT_NE(option(mouse, L"mouse_device_seting_option_0"), nullptr);

  // The keyboard's page in use: its tabs change.
  list->ShowDeviceTab(kKeyboardTab, true, true);
  for (const wchar_t* tab : {L"key_Op_tab", L"system_Op_tab", L"deng_Op_tab"}) {
    TNotifyUI msg;
    msg.sType = L"selectchanged";
    msg.pSender = option(keyboard, tab);
    window->Notify(msg);
  }
  // The mouse's page on its first visit: its first tab and first settings
  // page are the highlighted ones.
  list->ShowDeviceTab(0, true, true);
  EXPECT_TRUE(option(mouse, L"deng_Op_tab")->IsSelected());
  EXPECT_TRUE(option(mouse, L"mouse_device_seting_option_0")->IsSelected());
  EXPECT_TRUE(option(keyboard, L"deng_Op_tab")->IsSelected());

  // Replugged, the mouse's page still shows which tab is open.
  sim->Unplug(SimProduct::Mouse);
  ASSERT_TRUE(SpinUntil([&] { return list->VisibleCount() == 1; }, 2000));
  TNotifyUI msg;
  msg.sType = L"selectchanged";
  msg.pSender = option(keyboard, L"macro_Op_tab");
  window->Notify(msg);
  ASSERT_TRUE(sim->Plug(SimProduct::Mouse));
  ASSERT_TRUE(SpinUntil([&] { return list->VisibleCount() == 2; }, 2000));
  list->ShowDeviceTab(0, true, true);
  EXPECT_TRUE(option(mouse, L"deng_Op_tab")->IsSelected());
  EXPECT_TRUE(option(mouse, L"mouse_device_seting_option_0")->IsSelected());
}

// The operation tabs of the profile bar switch the keyboard page between
// the picture with the lighting or key panel, the macro editor and the
// system page.
TEST_F(MainWndDevicesTest, OperationTabsShowTheirFunctionPage) {
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  ASSERT_TRUE(SpinUntil([&] { return KeyboardShown(); }, 2000));
  CQuorvaneUSBDevice* page = window->CurrentDevice();
  auto* functions = dynamic_cast<CTabLayoutUI*>(page->FindSubControl(L"device_function_switch"));
  auto* keyPages = dynamic_cast<CTabLayoutUI*>(page->FindSubControl(L"device_key_function_switch"));
  auto* bar = dynamic_cast<CDeviceProfileUI*>(page->FindSubControl(L"DeviceProfileItem"));
  ASSERT_TRUE(functions != nullptr && keyPages != nullptr && bar != nullptr);
  struct Case {
    const wchar_t* tab;
    int functionPage;
    int keyPage;  // -1: not shown
  };
  const Case cases[] = {{L"key_Op_tab", 0, 1},
                        {L"macro_Op_tab", 1, -1},
                        {L"system_Op_tab", 3, -1},
                        {L"deng_Op_tab", 0, 0}};
  for (const Case& c : cases) {
    auto* tab = dynamic_cast<COptionUI*>(bar->FindSubControl(c.tab));
    ASSERT_NE(tab, nullptr);
    TNotifyUI msg;
    msg.sType = L"selectchanged";
    msg.pSender = tab;
    window->Notify(msg);
    EXPECT_EQ(functions->GetCurSel(), c.functionPage)
        << QString::fromWCharArray(c.tab).toStdString();
    if (c.keyPage >= 0) {
      EXPECT_EQ(keyPages->GetCurSel(), c.keyPage);
    }
    EXPECT_TRUE(tab->IsSelected());
  }
}

// The profile bar of the keyboard's page, its data folder in the test's
// folder, with the message box and the file dialogs answered by the test.
class ProfileBarTest : public MainWndDevicesTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    sim = MakeQuickSimulator(Folder());
    CreateWindow();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
    ASSERT_TRUE(SpinUntil(
        [&] {
          keyboard = window->CurrentDevice();
          return keyboard != nullptr && keyboard->FramesStarted();
        },
        3000));
    bar = dynamic_cast<CDeviceProfileUI*>(keyboard->FindSubControl(L"DeviceProfileItem"));
    ASSERT_NE(bar, nullptr);
    folder = keyboard->Core().GetUserDeviceFolder();
    ASSERT_FALSE(folder.empty());
    window->SetMessageHook([this](const std::wstring& text, int buttons) {
      messages.push_back(text);
      (void)buttons;
      return answer;
    });
  }
  void TearDown() override {
    SetFileDialogProvider({});
    MainWndDevicesTest::TearDown();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
  }
  // Key A does something else, in the profile and on the keyboard;
  // *defaultA is what it does by default.
  static constexpr int kKeyA = 64;
  void ChangeKeyA(AssignmentCode* defaultA) {
    std::vector<KeyAssignmentRecord> keys = keyboard->GetKeyAssignments();
    ASSERT_GT(keys.size(), static_cast<size_t>(kKeyA));
    *defaultA = keys[kKeyA].Default.code;
    keys[kKeyA].Normal.code = kChangedA;
    keyboard->SetKeyAssignments(keys);
    ASSERT_TRUE(keyboard->SaveProfileDocument());
    ASSERT_EQ(keyboard->Core().WriteCurrentKeyAssignments(0), kCommandSuccess);
  }
  static constexpr AssignmentCode kChangedA = {0x40, 0x02, 0x00};
  int StoredSelection() const {
    return ReadJson(folder + "ProfileList.ini")["profileselect"].asInt();
  }
  // A click on a button of the bar, as the skin sends it.
  void Click(const wchar_t* name) {
    CControlUI* button = bar->FindSubControl(name);
    ASSERT_NE(button, nullptr);
    TNotifyUI msg;
    msg.sType = L"click";
    msg.pSender = button;
    window->Notify(msg);
  }
  void ChooseFile(const std::string& path) {
    SetFileDialogProvider(
        [path](FileDialogKind, const QString&, QWidget*) { return QString::fromStdString(path); });
  }

  std::string folder;
  CQuorvaneUSBDevice* keyboard = nullptr;
  CDeviceProfileUI* bar = nullptr;
  std::vector<std::wstring> messages;
  int answer = 1;
};

TEST_F(ProfileBarTest, RenameRefusalsShowTheirMessages) {
  ASSERT_TRUE(bar->AddProfile());  // profile2, now the selected one
  struct Case {
    const wchar_t* name;
    const wchar_t* message;
  };
  for (const Case& c : {Case{L"PROFILE1", L"message_text_5"}, Case{L"  ", L"message_text_25"}}) {
    messages.clear();
    bar->SetNameEditText(c.name);
    Click(L"device_profile_edit_save_btn");
    EXPECT_EQ(messages, std::vector<std::wstring>{c.message});
  }
}

TEST_F(ProfileBarTest, ImportTakesOnlyProfileDocuments) {
  const int before = bar->GetProfileCount();
  std::ofstream(folder + "stray.json") << R"({"profilename":"stray"})";
  ChooseFile(folder + "stray.json");
  Click(L"device_import_btn");
  EXPECT_EQ(bar->GetProfileCount(), before);
  EXPECT_TRUE(messages.empty());

  std::ofstream(folder + "Work.json") << R"({"profilename":"w","profileUUID":"1","Device":[{}]})";
  ChooseFile(folder + "Work.json");
  Click(L"device_import_btn");
  EXPECT_EQ(bar->GetProfileCount(), before + 1);

  // Export writes the selected profile where the dialog says.
  ChooseFile(folder + "out.json");
  Click(L"device_export_btn");
  EXPECT_TRUE(std::filesystem::exists(folder + "out.json"));
}

TEST_F(ProfileBarTest, PipesAndDeviceNodesAreNeitherImportedNorReplacedByAnExport) {
  ASSERT_EQ(::mkfifo((folder + "pipe.json").c_str(), 0600), 0);
  const int before = bar->GetProfileCount();
  struct Case {
    const wchar_t* button;
    const wchar_t* heading;
  };
  for (const Case& c : {Case{L"device_export_btn", L"message_text_9"},
                        Case{L"device_import_btn", L"message_text_8"}}) {
    messages.clear();
    ChooseFile(folder + "pipe.json");
    Click(c.button);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(window->LanguageText(c.heading), 0), 0u);
    EXPECT_NE(messages[0].find(L"not a regular file"), std::wstring::npos);
    EXPECT_TRUE(std::filesystem::is_fifo(folder + "pipe.json"));
  }
  EXPECT_EQ(bar->GetProfileCount(), before);
  // Typed without an extension, the export gets the filter's.
  ChooseFile(folder + "export_profile1");
  Click(L"device_export_btn");
  EXPECT_TRUE(std::filesystem::exists(folder + "export_profile1.json"));
}

TEST_F(ProfileBarTest, FilesMovedAsideAreNamedInOneMessage) {
  SpinUntil([] { return false; }, 50);
  messages.clear();
  TakeSetAsideFiles();
  // Two damaged lists in one go (a reload after each): one message names both.
  std::vector<std::string> moved;
  for (int i = 0; i < 2; ++i) {
    std::ofstream(folder + "ProfileList.ini") << R"({"profilelist": [{"profilena)";
    ASSERT_TRUE(bar->InitProfiles());
  }
  ASSERT_TRUE(SpinUntil([&] { return !messages.empty(); }, 2000));
  SpinUntil([] { return false; }, 50);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind(window->LanguageText(L"message_files_set_aside"), 0), 0u);
  size_t named = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("ProfileList.ini.unreadable-", 0) != 0) continue;
    ++named;
    EXPECT_NE(messages[0].find(e.path().wstring()), std::wstring::npos) << name;
  }
  EXPECT_EQ(named, 2u);
  // Nothing more to say afterwards.
  SpinUntil([] { return false; }, 50);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(ProfileBarTest, AFailedWriteSaysWhy) {
  // The list file cannot be written where a folder stands in its place.
  std::filesystem::remove(folder + "ProfileList.ini");
  std::filesystem::create_directory(folder + "ProfileList.ini");
  Click(L"device_add_btn");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(L"The profile could not be saved"), std::wstring::npos);
  EXPECT_GT(messages[0].size(), std::wstring(L"The profile could not be saved:").size() + 1);
}

TEST_F(ProfileBarTest, SwitchingGivesTheDeviceTheSelectedProfileAfterTheTimer) {
  ASSERT_TRUE(bar->AddProfile());
  ASSERT_TRUE(bar->SelectProfile(1, false));
  TNotifyUI msg;
  msg.sType = L"itemselect";
  msg.pSender = bar->Combo();
  window->Notify(msg);
  EXPECT_TRUE(window->TimerActive(kTimerProfileSwitch));
  ASSERT_TRUE(SpinUntil([&] { return !window->TimerActive(kTimerProfileSwitch); }, 2000));
  EXPECT_EQ(keyboard->Core().ProfileStem(), bar->GetCurrentUUID());
  EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : Utf8FromWide(messages[0]));
}

TEST_F(ProfileBarTest, ResetAsksFirst) {
  const std::string path = bar->GetCurrentProfilePath();
  std::ofstream(path) << R"({"profilename":"profile1","profileUUID":"changed","Device":[{}]})";
  answer = 0;
  TNotifyUI msg;
  msg.sType = L"click";
  msg.pSender = bar->FindSubControl(L"device_reset_btn");
  ASSERT_NE(msg.pSender, nullptr);
  window->Notify(msg);
  EXPECT_EQ(messages, std::vector<std::wstring>{L"message_text_22"});
  EXPECT_EQ(ReadJson(path)["profileUUID"].asString(), "changed");
  answer = 1;
  window->Notify(msg);
  EXPECT_EQ(ReadJson(path)["profileUUID"].asString(), bar->GetCurrentUUID());
  EXPECT_EQ(keyboard->Core().ProfileStem(), bar->GetCurrentUUID());
}

// A profile added is the profile shown and the profile the device has; the
// list file names it as selected, so that a restart shows the same.
TEST_F(ProfileBarTest, AnAddedProfileIsShownAndTakenByTheDevice) {
  const std::string first = bar->GetCurrentUUID();
  Click(L"device_add_btn");
  EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : Utf8FromWide(messages[0]));
  ASSERT_EQ(bar->Combo()->GetCount(), 2);
  EXPECT_EQ(bar->GetSelectedIndex(), 1);
  EXPECT_EQ(StoredSelection(), 1);
  EXPECT_NE(bar->GetCurrentUUID(), first);
  EXPECT_EQ(keyboard->Core().ProfileUuid(), bar->GetCurrentUUID());
  EXPECT_EQ(bar->GetNameEditText(), L"profile2");
}

// Deleting asks first; the device then takes the profile the list selects
// now, and nothing writes the deleted profile's file again.
TEST_F(ProfileBarTest, DeletingAsksFirstAndTheDeviceTakesTheProfileLeftSelected) {
  Click(L"device_add_btn");
  const std::string added = bar->GetCurrentUUID();
  ASSERT_EQ(keyboard->Core().ProfileUuid(), added);
  const std::string addedPath = folder + added + ".Json";
  ASSERT_TRUE(std::filesystem::exists(addedPath));

  messages.clear();
  answer = 0;
  Click(L"device_sub_btn");
  EXPECT_EQ(messages, std::vector<std::wstring>{L"message_text_12"});
  EXPECT_EQ(bar->Combo()->GetCount(), 2);
  EXPECT_TRUE(std::filesystem::exists(addedPath));

  messages.clear();
  answer = 1;
  Click(L"device_sub_btn");
  EXPECT_EQ(messages, std::vector<std::wstring>{L"message_text_12"});
  ASSERT_EQ(bar->Combo()->GetCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(addedPath));
  EXPECT_EQ(StoredSelection(), 0);
  EXPECT_EQ(keyboard->Core().ProfileUuid(), bar->GetCurrentUUID());
  ASSERT_TRUE(keyboard->SaveProfileDocument());
  EXPECT_FALSE(std::filesystem::exists(addedPath));

  // The last profile stays, without a question.
  messages.clear();
  Click(L"device_sub_btn");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(bar->Combo()->GetCount(), 1);
}

// A reset writes every part of the profile even when the keyboard refuses
// one, says which, hides the key editor, ends the pending edit and puts the
// music settings back to the shipped ones.
TEST_F(ProfileBarTest, ResetWritesEveryPartAndEndsTheEdit) {
  // Key A does something else, in the profile and on the keyboard, and the
  // user is editing it.
  AssignmentCode defaultA{};
  ASSERT_NO_FATAL_FAILURE(ChangeKeyA(&defaultA));
  const auto keyTable = sim->Memory(SimProduct::Keyboard, SimArea::KeyTable);
  keyboard->SetSelectedKey(kKeyA);
  CKeySetControlUI* panel = keyboard->KeyPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->EditorLayout()->IsVisible());
  window->SetEditLock(false, false);
  ASSERT_TRUE(panel->FindSubControl(L"key_butt_keysave")->IsEnabled());
  const std::string music = AppDataFolder() + kAudioFileName;
  std::ofstream(music) << R"({"Device":{"AudioLightInfo":{"nAudioStyle":3}}})";

  SimFault refuse;
  refuse.kind = SimFault::Kind::Status;
  refuse.command = kCmdWriteParameters;
  refuse.times = -1;
  sim->InjectFault(SimProduct::Keyboard, refuse);
  Click(L"device_reset_btn");
  sim->ClearFaults(SimProduct::Keyboard);

  EXPECT_EQ(messages, (std::vector<std::wstring>{L"message_text_22", L"message_text_17"}));
  EXPECT_EQ(keyboard->GetKeyAssignments()[kKeyA].Normal.code, defaultA);
  EXPECT_NE(sim->Memory(SimProduct::Keyboard, SimArea::KeyTable), keyTable);
  EXPECT_FALSE(panel->EditorLayout()->IsVisible());
  EXPECT_FALSE(panel->FindSubControl(L"key_butt_keysave")->IsEnabled());
  EXPECT_EQ(window->EditState(), 1);
  EXPECT_EQ(ReadJson(music), ReadJson(DefaultDataFolder() + kAudioFileName));
}

// Without a device page the caption's game mode button has no profile to
// link: nothing opens.
TEST_F(MainWndDevicesTest, TheGameModeButtonOpensNothingWithoutADevicePage) {
  int opened = 0;
  window->AppLinkDialog().SetModalHook([&](CAppLinkWnd&) {
    ++opened;
    return static_cast<int>(kAppLinkCancelled);
  });
  TNotifyUI msg;
  msg.sType = L"click";
  msg.pSender = window->WindowButton(L"gamemodebtn");
  ASSERT_NE(msg.pSender, nullptr);
  window->Notify(msg);
  EXPECT_EQ(opened, 0);
}

// The link dialog of the selected profile, opened from the bar's button and
// from the caption's "gamemodebtn", with lists of the test's own; its run is
// answered by the test.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A window manager whose window in front never changes.
class StillFrontWatcher : public IFrontAppWatcher {
 public:
  FrontAppMethod Method() const override { return FrontAppMethod::kX11; }
  bool Start(std::function<void(const FrontApp&)> onChange) override {
    (void)onChange;
    return true;
  }
  void Stop() override {}
};

class AppLinkTest : public ProfileBarTest {
 protected:
  void SetUp() override {
    ProfileBarTest::SetUp();
    if (HasFatalFailure()) return;
    window->SetFrontWatcherFactory([] { return std::make_unique<StillFrontWatcher>(); });
    window->AppLinkDialog().SetSources({[] {
                                          DesktopApp game;
                                          game.id = "org.example.Game";
                                          game.name = "Game";
                                          return std::vector<DesktopApp>{game};
                                        },
                                        [] {
                                          return std::vector<RunningProgram>{{42, "supertux2"}};
                                        }});
    window->AppLinkDialog().SetModalHook([this](CAppLinkWnd& dialog) {
      ++opened;
      EXPECT_TRUE(SpinUntil([&] { return dialog.Loaded(); }));
      auto text = [&](const wchar_t* name) {
        CControlUI* c = dialog.GetPaintManager().FindControl(name);
        return c != nullptr && c->IsVisible() ? Utf8FromWide(c->GetText()) : std::string();
      };
      shownProfile = text(L"applink_profile_name");
      shownLink = text(L"applink_linked_name");
      CControlUI* method = dialog.GetPaintManager().FindControl(L"applink_method_note");
      shownMethod = method != nullptr ? method->GetRawText() : std::wstring();
      dialog.SetFilter(filter);
      return result;
    });
  }
  ProfileLink StoredLink(int i) const {
    const Json::Value entry = ReadJson(folder + "ProfileList.ini")["profilelist"][i];
    return {entry["profileislink"].asInt() == 1, entry["profilelinkmame"].asString()};
  }
  void ClickCaption(const wchar_t* name) {
    TNotifyUI msg;
    msg.sType = L"click";
    msg.pSender = window->WindowButton(name);
    ASSERT_NE(msg.pSender, nullptr);
    window->Notify(msg);
  }

  int opened = 0;
  int result = kAppLinkCancelled;
  std::wstring filter;
  std::string shownProfile;
  std::string shownLink;
  std::wstring shownMethod;
};

TEST_F(AppLinkTest, LinkAndUnlinkReachTheListFileFromTheBarAndTheCaption) {
  ASSERT_TRUE(bar->AddProfile());  // profile2, the selected one
  EXPECT_TRUE(window->WindowButton(L"gamemodebtn")->IsVisible());

  // Cancelled: nothing changes.
  filter = L"game";
  Click(L"device_link_btn");
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(shownProfile, "profile2");
  EXPECT_EQ(StoredLink(1), ProfileLink{});

  EXPECT_EQ(shownMethod, L"applink_method_x11");
  EXPECT_FALSE(window->LinkedProfiles().Watching());

  // Linked: the application in front is watched from now on.
  result = kAppLinkLink;
  Click(L"device_link_btn");
  EXPECT_EQ(StoredLink(1), (ProfileLink{true, "org.example.Game"}));
  EXPECT_EQ(StoredLink(0), ProfileLink{});
  EXPECT_EQ(bar->Links()[1], (ProfileLink{true, "org.example.Game"}));
  EXPECT_TRUE(window->LinkedProfiles().Watching());

  // The caption's button opens it for the same profile, which shows its link.
  result = kAppLinkUnlink;
  ClickCaption(L"gamemodebtn");
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(shownProfile, "profile2");
  EXPECT_EQ(shownLink, "org.example.Game");
  EXPECT_EQ(StoredLink(1), ProfileLink{});
  EXPECT_FALSE(window->LinkedProfiles().Watching());
  EXPECT_TRUE(messages.empty());
}

TEST_F(AppLinkTest, AFailedWriteIsReportedAndChangesNothing) {
  result = kAppLinkLink;
  filter = L"supertux";
  const std::string before = ReadText(folder + "ProfileList.ini");
  {
    ReadOnlyFolder readOnly(folder);
    if (!readOnly.Effective()) GTEST_SKIP() << "cannot make a folder read-only here";
    Click(L"device_link_btn");
  }
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(Utf8FromWide(messages[0]).find(folder), std::string::npos);
  EXPECT_EQ(ReadText(folder + "ProfileList.ini"), before);
  EXPECT_FALSE(bar->Links().at(0).linked);
  EXPECT_FALSE(window->LinkedProfiles().Watching());
}

}  // namespace

namespace {

// "default_btn": after the question the keyboard takes its default profile,
// in the profile file and on the device; a cancelled question changes
// nothing.
TEST_F(ProfileBarTest, RestoreDefaultsAsksFirstThenWritesTheDefaultKeys) {
  AssignmentCode defaultA{};
  ASSERT_NO_FATAL_FAILURE(ChangeKeyA(&defaultA));
  const auto changedTable = sim->Memory(SimProduct::Keyboard, SimArea::KeyTable);
  const std::string path = bar->GetCurrentProfilePath();
  const Json::Value changedFile = ReadJson(path);

  auto* button = new CButtonUI();
  button->SetName(L"default_btn");
  static_cast<CContainerUI*>(window->GetRoot())->Add(button);
  TNotifyUI msg;
  msg.sType = L"click";
  msg.pSender = button;
  answer = 0;
  window->Notify(msg);
  EXPECT_EQ(messages, std::vector<std::wstring>{L"message_text_22"});
  EXPECT_EQ(keyboard->GetKeyAssignments()[kKeyA].Normal.code, kChangedA);
  EXPECT_EQ(ReadJson(path), changedFile);
  EXPECT_EQ(sim->Memory(SimProduct::Keyboard, SimArea::KeyTable), changedTable);

  answer = 1;
  messages.clear();
  window->Notify(msg);
  EXPECT_EQ(messages, std::vector<std::wstring>{L"message_text_22"});  // nothing failed
  EXPECT_EQ(keyboard->GetKeyAssignments()[kKeyA].Normal.code, defaultA);
  EXPECT_NE(ReadJson(path), changedFile);
  EXPECT_NE(sim->Memory(SimProduct::Keyboard, SimArea::KeyTable), changedTable);
}

// A window that counts the language-changed messages it is sent, as the
// settings, About and music windows get them.
class CLanguageWatchWnd : public WindowImplBase {
 public:
  std::wstring GetSkinFile() override { return L"msgwnd.xml"; }
  std::wstring GetWindowClassName() const override { return L"LanguageWatch"; }
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
    if (msg == WM_LANGUAGE_CHANGED) ++changes;
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
  }
  int changes = 0;
};

class LanguageWindowTest : public MainWndDevicesTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_CONFIG_HOME", (Folder() + "/config").c_str(), 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    sim = MakeQuickSimulator(Folder());
    CreateWindow();
  }
  void TearDown() override {
    MainWndDevicesTest::TearDown();
    ::unsetenv("XDG_CONFIG_HOME");
    CResourceManager::GetInstance().LoadLanguage(L"lan_en.xml");
  }
  int IndexOf(int id) const {
    const std::vector<LanguageEntry> languages = window->Language().Languages();
    for (size_t i = 0; i < languages.size(); ++i)
      if (languages[i].id == id) return static_cast<int>(i);
    return -1;
  }
  std::string Settings() const { return Folder() + "/config/Brivo75/Brivo75.ini"; }
};

TEST_F(LanguageWindowTest, SwitchingRedrawsEveryOpenWindowAndChoosingTheCurrentOneDoesNothing) {
  ASSERT_EQ(window->Language().CurrentIndex(), IndexOf(kEnglishLanguageId));
  CLanguageWatchWnd other;
  ASSERT_TRUE(other.Create(nullptr, L"other", UI_WNDSTYLE_DIALOG, 0, 0, 0, 300, 200));
  other.show();
  CQuorvaneUSBDevice* keyboard = window->Devices()->Devices().back();
  ASSERT_EQ(keyboard->Core().GetDeviceKind(), 1);
  CControlUI* delay = keyboard->FindSubControl(L"repeat_delay_time_label1");
  ASSERT_NE(delay, nullptr);

  // The settings window's way: message 3089 with the index.
  const int japanese = IndexOf(kJapaneseLanguageId);
  ASSERT_GE(japanese, 0);
  ASSERT_TRUE(window->HandlePrivateMessage(WM_LANGUAGE_CHANGED, japanese, 0));
  EXPECT_EQ(window->Language().CurrentIndex(), japanese);
  EXPECT_EQ(window->LanguageText(L"menu_exit_text"), L"終了");
  EXPECT_EQ(other.changes, 1);
  // The page's composed text follows.
  EXPECT_EQ(delay->GetText().rfind(L"リピート遅延", 0), 0u) << Utf8FromWide(delay->GetText());
  EXPECT_EQ(ReadStoredLanguageId(Settings()), kJapaneseLanguageId);
  if (QFontDatabase::hasFamily("Noto Sans CJK JP")) {
    EXPECT_EQ(window->GetPaintManager().GetFont(1).family(), "Noto Sans CJK JP");
  }

  // The language shown already: no redraw, no write.
  ASSERT_TRUE(std::filesystem::remove(Settings()));
  EXPECT_EQ(window->ApplyLanguage(japanese), CLanguageSwitch::Outcome::kUnchanged);
  EXPECT_EQ(other.changes, 1);
  EXPECT_FALSE(std::filesystem::exists(Settings()));

  // German takes the Latin family again and is remembered.
  EXPECT_EQ(window->ApplyLanguage(IndexOf(kGermanLanguageId)), CLanguageSwitch::Outcome::kApplied);
  EXPECT_EQ(window->LanguageText(L"menu_exit_text"), L"Beenden");
  EXPECT_EQ(other.changes, 2);
  EXPECT_EQ(ReadStoredLanguageId(Settings()), kGermanLanguageId);
  EXPECT_NE(window->GetPaintManager().GetFont(1).family(), "Noto Sans CJK JP");
  other.Close(0);
}

// Every one-line text of a fixed width on the main window and the pages and
// panels of all four devices is read whole in every language, at the font
// that language shows: a translation never needs eliding or a smaller font.
TEST_F(LanguageWindowTest, TextsOfFixedWidthFitTheirControlsInEveryLanguage) {
  // The pad's and the headset's pages come with their first arrival.
  ASSERT_TRUE(sim->Plug(SimProduct::Pad));
  ASSERT_TRUE(sim->Plug(SimProduct::Headset));
  ASSERT_TRUE(SpinUntil([&] { return window->Devices()->Devices().size() >= 4; }, 5000));
  CPaintManagerUI& manager = window->GetPaintManager();
  const std::vector<LanguageEntry> languages = window->Language().Languages();
  ASSERT_GE(languages.size(), 10u);
  std::vector<CLabelUI*> labels;
  for (CControlUI* c : window->GetRoot()->findChildren<CControlUI*>()) {
    auto* label = dynamic_cast<CLabelUI*>(c);
    if (label == nullptr || label->IsWordWrap() || !label->IsResourceText() ||
        label->GetFixedWidth() <= 0 || label->GetRawText().empty())
      continue;
    labels.push_back(label);
  }
  ASSERT_GT(labels.size(), 50u);
  CResourceManager& resources = CResourceManager::GetInstance();
  for (size_t i = 0; i < languages.size(); ++i) {
    window->ApplyLanguage(static_cast<int>(i));
    ASSERT_EQ(window->Language().CurrentIndex(), static_cast<int>(i));
    for (CLabelUI* label : labels) {
      const std::wstring* text = resources.FindText(label->GetRawText());
      if (text == nullptr) continue;
      const QMargins pad = label->GetTextPadding();
      const int room = manager.ScaleValue(label->GetFixedWidth() - pad.left() - pad.right());
      const int needed = QFontMetrics(manager.GetFont(label->GetFont()))
                             .horizontalAdvance(QString::fromStdWString(*text));
      EXPECT_LE(needed, room) << Utf8FromWide(languages[i].file) << ": "
                              << Utf8FromWide(label->GetRawText()) << " \"" << Utf8FromWide(*text)
                              << "\" in " << Utf8FromWide(label->GetName());
    }
  }
}

}  // namespace
