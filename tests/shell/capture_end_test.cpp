// A capture never outlives the user's attention: with the main window, a
// simulated keyboard and a stand-in input device that the capture grabs, a
// suspend and a locked session (logind's signals from a stand-in on the
// test's bus), the window hidden, minimised or left, and the current device
// tab hidden each end key capture and a macro recording. The grab ends, the
// recording keeps the steps it had, and the key edit gives up the focus, so
// that coming back to the window starts nothing.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <stdlib.h>

#include <QDBusConnection>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <memory>

#include "panels/macro_control.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "platform/qt/sleep_watcher.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "shell/keyboard/quorvane_keyboard_device.h"
#include "shell/main_wnd.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
#include "tests/shell/test_main_window.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/fake_input_source.h"
#include "tests/support/fake_logind.h"
#include "tests/support/sim_bus.h"

namespace {

constexpr int kKeyboardTab = 1;

enum class Trigger { kSuspend, kLock, kLockedHint, kHide, kMinimise, kDeactivate, kTabHide };
enum class Running { kKeyCapture, kRecording };

struct EndCase {
  const char* name;
  Trigger trigger;
  Running running;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class CaptureEndTest : public BusFolderTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    TestApp();
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    folder_ = UserDeviceFolder(kKeyboardFolderName);
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ + "macro.config")
        << R"({"MacroInfo": [{"MacroName": "Jump", "Guid": "g0"}]})";
    std::ofstream(folder_ + "g0.mac") << R"({"MacroName": "Jump", "Events": []})";
    sim = MakeQuickSimulator(Folder());
    ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
    window = NewTestMainWindow();
    // Every capture opens a fresh stand-in keyboard, as it opens the nodes.
    window->InputCapture().Hook().SetDeviceOpeners(
        [this] {
          device = std::make_shared<FakeInputDevice>();
          std::vector<std::unique_ptr<IInputEventSource>> sources;
          sources.push_back(std::make_unique<FakeInputSource>("keys", kInputKeyboard, device));
          return sources;
        },
        nullptr);
    ASSERT_TRUE(window->Create(nullptr, L"Brivo75", UI_WNDSTYLE_DIALOG, 0, 0, 0, 800, 572));
    ASSERT_TRUE(SpinUntil(
        [&] {
          CDeviceList* devices = window->Devices();
          CDeviceOptionUI* tab = devices != nullptr ? devices->Tab(kKeyboardTab) : nullptr;
          return tab != nullptr && tab->GetVisibleFlag() && window->CurrentDevice() != nullptr;
        },
        10000));
    window->show();
    page = dynamic_cast<CQuorvaneKeyboardDevice*>(window->CurrentDevice());
    ASSERT_NE(page, nullptr);

    // logind as the program follows it.
    logind = std::make_unique<FakeLogind>();
    ASSERT_TRUE(logind->Registered());
    watcher = std::make_unique<CSleepWatcher>(
        QDBusConnection::sessionBus(), [this](bool s) { window->OnPrepareForSleep(s); }, nullptr,
        logind->Service());
    watcher->WatchSessionLock(
        [this](bool locked) { window->InputCapture().OnSessionLock(locked); });
    ASSERT_TRUE(SpinUntil([&] { return !watcher->SessionPath().isEmpty(); }, 10000));
  }
  void TearDown() override {
    watcher.reset();
    logind.reset();
    if (window != nullptr) {
      if (!CMainWnd::ProcessingGateOpen()) window->OnPrepareForSleep(false);
      window->Shutdown();
      delete window;
      DrainPostedQuit();
    }
    sim.reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    BusFolderTest::TearDown();
  }

  void Notify(const wchar_t* type, CControlUI* sender) {
    ASSERT_NE(sender, nullptr);
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    window->Notify(msg);
  }
  CDeviceHook& Hook() { return window->InputCapture().Hook(); }
  CControlUI* StatusLabel() const { return page->FindSubControl(kCaptureStatusLabel); }

  void Fire(Trigger trigger) {
    switch (trigger) {
      case Trigger::kSuspend:
        ASSERT_TRUE(logind->SleepSignal(true));
        break;
      case Trigger::kLock:
        ASSERT_TRUE(logind->SessionSignal("Lock"));
        break;
      case Trigger::kLockedHint:
        ASSERT_TRUE(logind->LockedHint(true));
        break;
      case Trigger::kHide:
        window->hide();  // closed to the tray
        break;
      case Trigger::kMinimise:
        window->showMinimized();
        break;
      case Trigger::kDeactivate: {
        QEvent left(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(window, &left);
        break;
      }
      case Trigger::kTabHide:
        ASSERT_TRUE(window->HandlePrivateMessage(WM_SHOW_DEVICE_TAB, kKeyboardTab, 0));
        break;
    }
  }

  std::unique_ptr<CSimulator> sim;
  CMainWnd* window = nullptr;
  CQuorvaneKeyboardDevice* page = nullptr;
  std::shared_ptr<FakeInputDevice> device;
  std::unique_ptr<FakeLogind> logind;
  std::unique_ptr<CSleepWatcher> watcher;
  std::string folder_;
};

TEST_P(CaptureEndTest, EndsTheDeviceCaptureAndStartsNothingAgain) {
  const EndCase& c = GetParam();
  CMacroControlUI* editor = page->MacroEditor();
  ASSERT_NE(editor, nullptr);
  auto* keyEdit = dynamic_cast<CEditUI*>(page->FindSubControl(kKeyCaptureEdit));
  ASSERT_NE(keyEdit, nullptr);
  if (c.running == Running::kKeyCapture) {
    // The key edit takes the focus (the window need not be active: the
    // focus is the window's own until it is).
    keyEdit->LineEdit()->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(window->focusWidget(), static_cast<QWidget*>(keyEdit->LineEdit()));
    if (Hook().Mode() != kHookModeKeyCapture) Notify(L"setfocus", keyEdit);
    ASSERT_EQ(Hook().Mode(), kHookModeKeyCapture);
  } else {
    editor->NameList()->SelectItem(0, false, false);
    editor->LoadSelectedMacro();
    Notify(L"click", editor->FindSubControl(L"macro_btn_starredio"));
    ASSERT_TRUE(window->MacroEditor().IsRecording());
  }
  ASSERT_TRUE(device->WaitFor([&] { return device->grabbed; }));
  EXPECT_EQ(Hook().ActiveCapture(), CDeviceHook::Capture::kDevices);
  ASSERT_NE(StatusLabel(), nullptr);
  EXPECT_TRUE(StatusLabel()->IsVisible());
  if (c.running == Running::kRecording) {
    ASSERT_TRUE(device->Key(KEY_A, 1));
    ASSERT_TRUE(device->Key(KEY_A, 0));
    ASSERT_TRUE(SpinUntil([&] { return editor->StepCount() == 2; }));
  }

  Fire(c.trigger);
  ASSERT_TRUE(SpinUntil([&] { return Hook().ActiveCapture() == CDeviceHook::Capture::kNone; }));
  EXPECT_TRUE(device->Closed());
  EXPECT_FALSE(device->Grabbed());
  EXPECT_FALSE(StatusLabel()->IsVisible());
  EXPECT_FALSE(window->MacroEditor().IsRecording());
  // Coming back to the window does not give the key edit the focus again.
  EXPECT_NE(window->focusWidget(), static_cast<QWidget*>(keyEdit->LineEdit()));
  if (c.running == Running::kRecording) {
    // Ended as the stop button ends it: the steps so far are in the file.
    EXPECT_EQ(ReadJson(folder_ + "g0.mac")["Events"].size(), 2u);
    EXPECT_EQ(window->EditState(), 0);  // the changed macro waits to be written
  }
  if (c.trigger == Trigger::kSuspend) {
    ASSERT_TRUE(logind->SleepSignal(false));
    ASSERT_TRUE(SpinUntil([] { return CMainWnd::ProcessingGateOpen(); }));
    EXPECT_EQ(Hook().ActiveCapture(), CDeviceHook::Capture::kNone);
  }
}

const EndCase kCases[] = {
    {"SuspendEndsKeyCapture", Trigger::kSuspend, Running::kKeyCapture},
    {"SuspendEndsRecording", Trigger::kSuspend, Running::kRecording},
    {"LockEndsKeyCapture", Trigger::kLock, Running::kKeyCapture},
    {"LockEndsRecording", Trigger::kLock, Running::kRecording},
    {"LockedHintEndsKeyCapture", Trigger::kLockedHint, Running::kKeyCapture},
    {"HideEndsKeyCapture", Trigger::kHide, Running::kKeyCapture},
    {"HideEndsRecording", Trigger::kHide, Running::kRecording},
    {"MinimiseEndsKeyCapture", Trigger::kMinimise, Running::kKeyCapture},
    {"MinimiseEndsRecording", Trigger::kMinimise, Running::kRecording},
    {"DeactivateEndsKeyCapture", Trigger::kDeactivate, Running::kKeyCapture},
    {"DeactivateEndsRecording", Trigger::kDeactivate, Running::kRecording},
    {"TabHideEndsKeyCapture", Trigger::kTabHide, Running::kKeyCapture},
    {"TabHideEndsRecording", Trigger::kTabHide, Running::kRecording},
};

INSTANTIATE_TEST_SUITE_P(Triggers, CaptureEndTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
