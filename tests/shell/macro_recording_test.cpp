// Recording a macro from real input, end to end: the main window with a
// simulated keyboard, the recording started from the editor's button or its
// action menu, keystrokes and mouse buttons arriving as Qt events inside the
// window or from an input device (an event source standing in for one), and
// the macro file the stop button saves.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <stdlib.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <filesystem>
#include <fstream>

#include "panels/macro_control.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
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
#include "tests/support/sim_bus.h"

namespace {

constexpr int kKeyboardTab = 1;

// One expected step of the saved macro.
struct Step {
  int type;
  int button;
  const char* action;
  const char* delay;
};

enum class Source { kWindow, kDevice };

struct RecordingCase {
  const char* name;
  Source source;
  bool fixedDelays;            // "macro_check_time" selected, fixed delay 20
  const wchar_t* start;        // the start button or a menu item
  std::vector<Step> existing;  // the macro's steps before the recording
  int selectedRow;             // selected before the start (-1: none)
  std::vector<Step> expected;
};

void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.name; }

class MacroRecordingTest : public BusFolderTest,
                           public ::testing::WithParamInterface<RecordingCase> {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    SharedMacroRepeatMemories() = {};
    folder_ = UserDeviceFolder(kKeyboardFolderName);
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ + "macro.config")
        << R"({"MacroInfo": [{"MacroName": "Jump", "Guid": "g0"}]})";
    WriteSteps(GetParam().existing);
    sim = MakeQuickSimulator(Folder());
    ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
    window = NewTestMainWindow();
    device = std::make_shared<FakeInputDevice>();
    const bool fromDevice = GetParam().source == Source::kDevice;
    window->InputCapture().Hook().SetDeviceOpeners(
        [this, fromDevice] {
          std::vector<std::unique_ptr<IInputEventSource>> sources;
          if (fromDevice)
            sources.push_back(std::make_unique<FakeInputSource>("keys", kInputKeyboard, device));
          return sources;
        },
        nullptr);
    ASSERT_TRUE(window->Create(nullptr, L"Brivo75", UI_WNDSTYLE_DIALOG, 0, 0, 0, 800, 572));
    ASSERT_TRUE(SpinUntil([&] { return window->Devices() != nullptr; }, 2000));
    ASSERT_TRUE(SpinUntil(
        [&] {
          CDeviceOptionUI* tab = window->Devices()->Tab(kKeyboardTab);
          return tab != nullptr && tab->GetVisibleFlag() && window->CurrentDevice() != nullptr;
        },
        3000));
    auto* page = dynamic_cast<CQuorvaneKeyboardDevice*>(window->CurrentDevice());
    ASSERT_NE(page, nullptr);
    editor = page->MacroEditor();
    ASSERT_NE(editor, nullptr);
  }
  void TearDown() override {
    if (window != nullptr) {
      window->Shutdown();
      delete window;
      DrainPostedQuit();
    }
    sim.reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    BusFolderTest::TearDown();
  }

  void WriteSteps(const std::vector<Step>& steps) {
    Json::Value doc;
    doc["MacroName"] = "Jump";
    doc["Events"] = Json::Value(Json::arrayValue);
    for (const Step& s : steps) {
      Json::Value e;
      e["Type"] = s.type;
      e["Button"] = s.button;
      e["Action"] = s.action;
      e["Delay"] = s.delay;
      doc["Events"].append(e);
    }
    std::ofstream(folder_ + "g0.mac") << doc.toStyledString();
  }
  void Notify(const wchar_t* type, CControlUI* sender) {
    ASSERT_NE(sender, nullptr);
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    window->Notify(msg);
  }
  void Start(const wchar_t* what) {
    if (std::wstring(what) == L"macro_btn_starredio") {
      Notify(L"click", editor->FindSubControl(what));
    } else {
      MenuCmd cmd;
      cmd.szName = what;
      window->OnMenuCommand(cmd);
    }
  }
  // A key pressed and released inside the window, as xcb or Wayland
  // delivers it (native scan code = Linux key code + 8).
  void WindowKey(int qtKey, int linuxCode) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent e(type, qtKey, Qt::NoModifier, static_cast<quint32>(linuxCode + 8), 0, 0);
      QCoreApplication::sendEvent(window, &e);
    }
  }
  // A left click inside the window, away from the stop button.
  void WindowClick() {
    const QPointF local(3, 3);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, local, window->mapToGlobal(local), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                    Qt::NoModifier);
      QCoreApplication::sendEvent(window, &e);
    }
  }

  std::unique_ptr<CSimulator> sim;
  CMainWnd* window = nullptr;
  CMacroControlUI* editor = nullptr;
  std::shared_ptr<FakeInputDevice> device;
  std::string folder_;
};

TEST_P(MacroRecordingTest, RecordedInputBecomesTheMacrosSteps) {
  const RecordingCase& c = GetParam();
  editor->NameList()->SelectItem(0, false, false);
  editor->LoadSelectedMacro();
  ASSERT_EQ(editor->StepCount(), static_cast<int>(c.existing.size()));
  if (c.selectedRow >= 0) editor->ActionList()->SelectItem(c.selectedRow, false, false);
  auto* fixed = dynamic_cast<COptionUI*>(editor->FindSubControl(L"macro_check_time"));
  ASSERT_NE(fixed, nullptr);
  fixed->Selected(c.fixedDelays, false);
  editor->FindSubControl(L"macro_fixed_time_edit")->SetText(L"20");

  Start(c.start);
  ASSERT_TRUE(window->MacroEditor().IsRecording());
  const int before = editor->StepCount();
  if (c.source == Source::kWindow) {
    WindowKey(Qt::Key_A, KEY_A);
    WindowClick();
    WindowKey(Qt::Key_Enter, KEY_KPENTER);
  } else {
    ASSERT_TRUE(device->WaitFor([&] { return device->grabbed; }));
    for (int code : {KEY_A, KEY_KPENTER}) {
      ASSERT_TRUE(device->Key(code, 1));
      ASSERT_TRUE(device->Key(code, 2));  // auto-repeat: dropped
      ASSERT_TRUE(device->Key(code, 0));
    }
  }
  // Events from a device come round through the UI thread's queue: wait for
  // the last one (the keypad Enter's release) to be in the list.
  const int last = static_cast<int>(c.expected.size()) - 1;
  ASSERT_TRUE(SpinUntil(
      [&] {
        int row = last;
        if (c.start == std::wstring(L"macro_action_edit")) row = c.selectedRow;
        if (c.start == std::wstring(L"redio_later_ignore_time")) row = last - 1;
        if (c.start == std::wstring(L"redio_previous_constant_time")) row = last - 1;
        return editor->StepCount() == static_cast<int>(c.expected.size()) &&
               editor->StepEvent(row)["Button"].asInt() == 0x58;
      },
      3000))
      << editor->StepCount() - before;
  Notify(L"click", editor->FindSubControl(L"macro_btn_stopredio"));
  EXPECT_FALSE(window->MacroEditor().IsRecording());
  if (c.source == Source::kDevice) {
    EXPECT_FALSE(device->Grabbed());
  }

  const Json::Value events = ReadJson(folder_ + "g0.mac")["Events"];
  ASSERT_EQ(events.size(), c.expected.size());
  for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
    const Step& s = c.expected[i];
    EXPECT_EQ(events[i]["Type"].asInt(), s.type) << i;
    EXPECT_EQ(events[i]["Button"].asInt(), s.button) << i;
    EXPECT_EQ(events[i]["Action"].asString(), s.action) << i;
    EXPECT_EQ(events[i]["Delay"].asString(), s.delay) << i;
  }
}

// A is Type 10 Button 4, the keypad Enter Type 10 Button 0x58 (the main
// Enter would be 0x28), the left button Type 1 Button 1.
const RecordingCase kCases[] = {
    {"WindowFixedAppend",
     Source::kWindow,
     true,
     L"macro_btn_starredio",
     {},
     -1,
     {{10, 4, "down", "20"},
      {10, 4, "up", "20"},
      {1, 1, "down", "20"},
      {1, 1, "up", "20"},
      {10, 0x58, "down", "20"},
      {10, 0x58, "up", "20"}}},
    {"WindowIgnoredAfterTheSelectedStep",
     Source::kWindow,
     false,
     L"redio_later_ignore_time",
     {{10, 5, "down", "7"}, {10, 5, "up", "9"}},
     0,
     // The selected step keeps its delay: the editor had recorded nothing
     // before, so no earlier step waits for one.
     {{10, 5, "down", "7"},
      {10, 4, "down", "0"},
      {10, 4, "up", "0"},
      {1, 1, "down", "0"},
      {1, 1, "up", "0"},
      {10, 0x58, "down", "0"},
      {10, 0x58, "up", "0"},
      {10, 5, "up", "9"}}},
    {"DeviceFixedBeforeTheSelectedStep",
     Source::kDevice,
     true,
     L"redio_previous_constant_time",
     {{10, 5, "down", "7"}},
     0,
     {{10, 4, "down", "20"},
      {10, 4, "up", "20"},
      {10, 0x58, "down", "20"},
      {10, 0x58, "up", "20"},
      {10, 5, "down", "7"}}},
    {"DeviceReplacesTheSelectedStepsKey",
     Source::kDevice,
     false,
     L"macro_action_edit",
     {{10, 5, "down", "7"}, {1, 2, "up", "9"}},
     1,
     {{10, 5, "down", "7"}, {10, 0x58, "up", "9"}}},
};

INSTANTIATE_TEST_SUITE_P(Recordings, MacroRecordingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RecordingCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
