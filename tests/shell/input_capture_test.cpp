// Input capture inside the main window (no input device can be opened):
// key and mouse events sent into the window while a hook mode is active
// reach the receivers as the mode's messages with scan code, extended flag
// and X button number, keys are withheld from the widgets except the lock
// keys, mouse buttons still act, nothing is captured without a mode, and the
// keyboard and mouse pages say which capture runs. Key capture follows the focus of
// "keyset_keyboard_text_edit".

#include "shell/input_capture.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <vector>

#include "panels/toolkit/control.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "shell/control_classes.h"
#include "shell/main_wnd.h"
#include "shell/quorvane_usb_device.h"
#include "tests/shell/qt_app.h"
#include "tests/shell/test_main_window.h"
#include "tests/support/bus_folder_fixture.h"

namespace {

// A widget of the window that records what reaches it.
class InputSpy : public QWidget {
 public:
  explicit InputSpy(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    resize(100, 40);
    move(30, 200);
  }
  std::vector<int> keys;  // Qt keys pressed
  int mousePresses = 0;

 protected:
  void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
  void mousePressEvent(QMouseEvent*) override { ++mousePresses; }
};

struct Sent {
  unsigned wParam;  // 0 for key capture
  uint32_t scanCode;
  uint32_t flags;
};

class InputCaptureTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    window = NewTestMainWindow();
    // The machine's own input devices stay out: capture inside the window.
    window->InputCapture().Hook().SetDeviceOpeners(
        [] { return std::vector<std::unique_ptr<IInputEventSource>>(); }, nullptr);
    ASSERT_TRUE(window->Create(nullptr, L"Brivo75", UI_WNDSTYLE_DIALOG, 0, 0, 0, 800, 572));
    ASSERT_TRUE(SpinUntil([&] { return window->Devices() != nullptr; }, 2000));
    CHookMessageRouter& router = window->InputCapture().Router();
    router.onKeyCapture = [this](const KeyEventRecord& r) {
      captured.push_back({0, r.scanCode, r.flags});
    };
    router.onMacroKey = [this](MacroPlacement p, unsigned w, const KeyEventRecord& r) {
      placements.push_back(p);
      macroKeys.push_back({w, r.scanCode, r.flags});
    };
    router.onMacroMouse = [this](MacroPlacement, unsigned w, const MouseEventRecord& r) {
      macroMouse.push_back(r);
      mouseMessages.push_back(w);
    };
    spy = new InputSpy(window);
    spy->show();
  }
  void TearDown() override {
    if (window != nullptr) {
      window->Shutdown();
      delete window;
      DrainPostedQuit();
    }
    BusFolderTest::TearDown();
  }

  // A key as xcb and Wayland deliver it: native scan code = Linux code + 8.
  void Key(QEvent::Type type, int qtKey, int linuxCode, Qt::KeyboardModifiers mods = {}) {
    QKeyEvent e(type, qtKey, mods, static_cast<quint32>(linuxCode != 0 ? linuxCode + 8 : 0), 0, 0);
    QCoreApplication::sendEvent(spy, &e);
  }
  void Press(int qtKey, int linuxCode, Qt::KeyboardModifiers mods = {}) {
    Key(QEvent::KeyPress, qtKey, linuxCode, mods);
  }
  void Mouse(QEvent::Type type, Qt::MouseButton button) {
    const QPointF local(5, 6);
    QMouseEvent e(type, local, spy->mapToGlobal(local), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QCoreApplication::sendEvent(spy, &e);
  }
  // The status labels of the device pages (the keyboard's and the mouse's).
  std::vector<CControlUI*> StatusLabels() const {
    std::vector<CControlUI*> labels;
    for (CQuorvaneUSBDevice* device : window->Devices()->Devices())
      if (CControlUI* label = device->FindSubControl(kCaptureStatusLabel)) labels.push_back(label);
    return labels;
  }
  // Every page's label shows `textId`, or none shows ("").
  void ExpectStatus(const wchar_t* textId) const {
    const std::vector<CControlUI*> labels = StatusLabels();
    ASSERT_EQ(labels.size(), 2u);
    for (CControlUI* label : labels) {
      EXPECT_EQ(label->IsVisible(), *textId != 0);
      if (*textId != 0) EXPECT_EQ(label->GetText(), window->LanguageText(textId));
    }
  }

  CMainWnd* window = nullptr;
  InputSpy* spy = nullptr;
  std::vector<Sent> captured;
  std::vector<Sent> macroKeys;
  std::vector<MacroPlacement> placements;
  std::vector<MouseEventRecord> macroMouse;
  std::vector<unsigned> mouseMessages;
};

TEST_F(InputCaptureTest, KeyCaptureTakesEveryKeyWithItsScanCodeAndWithholdsIt) {
  ASSERT_TRUE(window->HandlePrivateMessage(WM_HOOK_CONTROL, 1, 0));
  EXPECT_EQ(window->InputCapture().Hook().ActiveCapture(), CDeviceHook::Capture::kInWindow);
  ExpectStatus(L"capture_in_window_text");
  // Where the capture stays inside the window, the label says how to widen it.
  EXPECT_EQ(StatusLabels()[0]->GetToolTip(), L"capture_how_text");

  struct Case {
    int qtKey;
    int linuxCode;  // 0: no native code (offscreen): from the Qt key
    Qt::KeyboardModifiers mods;
    uint32_t scanCode;
    bool extended;
  };
  const Case cases[] = {
      {Qt::Key_Enter, KEY_KPENTER, Qt::KeypadModifier, 0x1C, true},
      {Qt::Key_Return, KEY_ENTER, {}, 0x1C, false},
      {Qt::Key_Tab, KEY_TAB, {}, 0x0F, false},
      {Qt::Key_Escape, KEY_ESC, {}, 0x01, false},
      {Qt::Key_Control, KEY_RIGHTCTRL, {}, 0x1D, true},
      {Qt::Key_Super_L, KEY_LEFTMETA, {}, 0x5B, true},
      {Qt::Key_Print, KEY_SYSRQ, {}, 0x37, true},
      {Qt::Key_A, 0, {}, 0x1E, false},
      {Qt::Key_Asterisk, 0, Qt::KeypadModifier, 0x37, false},
      {Qt::Key_Pause, 0, {}, 0x45, false},
  };
  for (const Case& c : cases) Press(c.qtKey, c.linuxCode, c.mods);
  ASSERT_EQ(captured.size(), std::size(cases));
  for (size_t i = 0; i < captured.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(captured[i].scanCode, cases[i].scanCode);
    EXPECT_EQ((captured[i].flags & kKeyFlagExtended) != 0, cases[i].extended);
  }
  EXPECT_TRUE(spy->keys.empty()) << "a captured key reached a widget";
  EXPECT_TRUE(macroKeys.empty());

  // Mode 1 reports no mouse buttons; the click still acts.
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton);
  EXPECT_TRUE(macroMouse.empty());
  EXPECT_EQ(spy->mousePresses, 1);

  ASSERT_TRUE(window->HandlePrivateMessage(WM_HOOK_CONTROL, 0, 0));
  EXPECT_EQ(window->InputCapture().Hook().ActiveCapture(), CDeviceHook::Capture::kNone);
  ExpectStatus(L"");
  Press(Qt::Key_B, KEY_B);
  EXPECT_EQ(captured.size(), std::size(cases));
  EXPECT_EQ(spy->keys, std::vector<int>{Qt::Key_B});
}

TEST_F(InputCaptureTest, RecordingSendsSystemKeysForAltAndMouseButtonsWithTheirNumbers) {
  ASSERT_TRUE(window->InputCapture().StartHook(kHookModeMacroBefore));
  Press(Qt::Key_Alt, KEY_LEFTALT);
  Key(QEvent::KeyRelease, Qt::Key_Alt, KEY_LEFTALT);
  Press(Qt::Key_A, KEY_A);
  Key(QEvent::KeyRelease, Qt::Key_A, KEY_A);
  const std::vector<unsigned> wParams = {kMsgSysKeyDown, kMsgSysKeyUp, kMsgKeyDown, kMsgKeyUp};
  ASSERT_EQ(macroKeys.size(), wParams.size());
  for (size_t i = 0; i < wParams.size(); ++i) EXPECT_EQ(macroKeys[i].wParam, wParams[i]);
  EXPECT_EQ(placements.front(), MacroPlacement::kBefore);
  EXPECT_TRUE(spy->keys.empty());

  Mouse(QEvent::MouseButtonPress, Qt::BackButton);
  Mouse(QEvent::MouseButtonRelease, Qt::BackButton);
  Mouse(QEvent::MouseButtonPress, Qt::ForwardButton);
  Mouse(QEvent::MouseButtonDblClick, Qt::RightButton);  // a double click's press is a press
  const std::vector<unsigned> mouse = {kMsgXDown, kMsgXUp, kMsgXDown, kMsgRightDown};
  EXPECT_EQ(mouseMessages, mouse);
  ASSERT_EQ(macroMouse.size(), 4u);
  EXPECT_EQ(macroMouse[0].mouseData, 1u << 16);
  EXPECT_EQ(macroMouse[2].mouseData, 2u << 16);
  const QPoint screen = spy->mapToGlobal(QPoint(5, 6));
  EXPECT_EQ(macroMouse[0].x, screen.x());
  EXPECT_EQ(macroMouse[0].y, screen.y());
  EXPECT_EQ(spy->mousePresses, 3);  // buttons still act

  window->InputCapture().StopHook();
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton);
  EXPECT_EQ(macroMouse.size(), 4u);
}

TEST_F(InputCaptureTest, LockKeysAreReportedAndStillAct) {
  ASSERT_TRUE(window->InputCapture().StartHook(kHookModeMacroAppend));
  Press(Qt::Key_CapsLock, KEY_CAPSLOCK);
  Press(Qt::Key_NumLock, KEY_NUMLOCK);
  Press(Qt::Key_ScrollLock, KEY_SCROLLLOCK);
  Press(Qt::Key_Z, KEY_Z);
  EXPECT_EQ(spy->keys, (std::vector<int>{Qt::Key_CapsLock, Qt::Key_NumLock, Qt::Key_ScrollLock}));
  ASSERT_EQ(macroKeys.size(), 4u);
  EXPECT_EQ(macroKeys[0].scanCode, 0x3Au);
  EXPECT_EQ(macroKeys[1].scanCode, 0x45u);
  EXPECT_EQ(macroKeys[1].flags & kKeyFlagExtended, kKeyFlagExtended);
  EXPECT_EQ(macroKeys[2].scanCode, 0x46u);
}

TEST_F(InputCaptureTest, NothingIsCapturedWithoutAModeOrWhileSuspended) {
  Press(Qt::Key_A, KEY_A);
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton);
  EXPECT_TRUE(captured.empty());
  EXPECT_TRUE(macroMouse.empty());
  EXPECT_EQ(spy->keys, std::vector<int>{Qt::Key_A});
  ExpectStatus(L"");

  window->OnPrepareForSleep(true);
  ASSERT_TRUE(window->InputCapture().StartHook(kHookModeMacroAppend));
  Press(Qt::Key_A, KEY_A);
  EXPECT_TRUE(macroKeys.empty());
  window->OnPrepareForSleep(false);
  Press(Qt::Key_A, KEY_A);
  EXPECT_EQ(macroKeys.size(), 1u);
}

TEST_F(InputCaptureTest, TheKeyEditsFocusStartsAndEndsKeyCapture) {
  auto* edit = new CEditUI();
  edit->SetName(L"keyset_keyboard_text_edit");
  TNotifyUI msg;
  msg.pSender = edit;
  msg.sType = L"setfocus";
  window->Notify(msg);
  EXPECT_EQ(window->InputCapture().Hook().Mode(), kHookModeKeyCapture);
  msg.sType = L"killfocus";
  window->Notify(msg);
  EXPECT_EQ(window->InputCapture().Hook().Mode(), kHookModeNone);
  delete edit;
}

}  // namespace
