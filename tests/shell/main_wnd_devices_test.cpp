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
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "panels/controls/device_option.h"
#include "panels/device_profile.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "shell/file_dialogs.h"
#include "shell/main_wnd.h"
#include "shell/quorvane_usb_device.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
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
    TestApp();
    CPaintManagerUI::SetResourcePath(std::wstring(L"" RUVEMO_SOURCE_DIR) + L"/skin/");
    CResourceManager::GetInstance().LoadResource(L"res.xml");
    RegisterControlClasses();
    window = new CMainWnd();
    DiscoveryOptions discovery;
    discovery.watchHidraw = false;  // the machine's own devices stay out
    window->SetDiscoveryOptions(discovery);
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

// The profile bar of the keyboard's page on a folder of its own, with the
// message box and the file dialogs answered by the test.
class ProfileBarTest : public MainWndDevicesTest {
 protected:
  void SetUp() override {
    MainWndDevicesTest::SetUp();
    if (HasFatalFailure()) return;
    folder = Folder() + "-profiles/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "default.json")
        << R"({"profilename":"default","profileUUID":"0","Device":[{}]})";
    ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
    ASSERT_TRUE(SpinUntil([&] { return KeyboardShown(); }, 2000));
    keyboard = window->CurrentDevice();
    ASSERT_NE(keyboard, nullptr);
    bar = dynamic_cast<CDeviceProfileUI*>(keyboard->FindSubControl(L"DeviceProfileItem"));
    ASSERT_NE(bar, nullptr);
    bar->SetFolders(folder, folder + "default.json");
    ASSERT_TRUE(bar->InitProfiles());
    window->SetMessageHook([this](const std::wstring& text, int buttons) {
      messages.push_back(text);
      (void)buttons;
      return answer;
    });
  }
  void TearDown() override {
    SetFileDialogProvider({});
    MainWndDevicesTest::TearDown();
    std::filesystem::remove_all(folder);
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
  ASSERT_TRUE(bar->AddProfile());  // profile2
  struct Case {
    const wchar_t* name;
    const wchar_t* message;
  };
  for (const Case& c : {Case{L"PROFILE2", L"message_text_5"}, Case{L"  ", L"message_text_25"}}) {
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

}  // namespace
