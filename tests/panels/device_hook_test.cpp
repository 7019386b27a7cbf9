// The hook bridge with stand-in input devices: which capture it chooses,
// keyboards grabbed while a mode is active and released on StopHook, by the
// destructor and when the UI thread's heartbeat stops; events handed to the
// UI thread as the mode's messages; a second StartHook; StopHook alone.

#include "panels/device_hook.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <vector>

#include "tests/panels/qt_test_env.h"
#include "tests/support/fake_input_source.h"

namespace {

bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

class DeviceHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    router.onKeyCapture = [this](const KeyEventRecord& r) { captured.push_back(r.scanCode); };
    router.onMacroKey = [this](MacroPlacement p, unsigned w, const KeyEventRecord& r) {
      macroKeys.push_back({p, w, r.scanCode});
    };
    router.onMacroMouse = [this](MacroPlacement p, unsigned w, const MouseEventRecord& r) {
      macroMouse.push_back({p, w, r.mouseData});
    };
    UseDevices(true);
  }
  // The stand-ins the next StartHook opens: a keyboard and a mouse (or only
  // the mouse), fresh each time as real nodes are.
  void UseDevices(bool withKeyboard) {
    hook.SetDeviceOpeners(
        [this, withKeyboard] {
          std::vector<std::unique_ptr<IInputEventSource>> out;
          keyboard = std::make_shared<FakeInputDevice>();
          mouse = std::make_shared<FakeInputDevice>();
          if (withKeyboard)
            out.push_back(std::make_unique<FakeInputSource>("kb", kInputKeyboard, keyboard));
          out.push_back(std::make_unique<FakeInputSource>("mouse", kInputPointer, mouse));
          return out;
        },
        [this] { return std::make_unique<FakeLockKeyOutput>(lockLog); });
  }

  struct Seen {
    MacroPlacement placement;
    unsigned wParam;
    uint32_t data;
    bool operator==(const Seen& o) const {
      return placement == o.placement && wParam == o.wParam && data == o.data;
    }
  };
  CHookMessageRouter router;
  CDeviceHook hook{router};
  QWidget window;
  std::shared_ptr<FakeInputDevice> keyboard;
  std::shared_ptr<FakeInputDevice> mouse;
  std::shared_ptr<FakeLockKeyLog> lockLog = std::make_shared<FakeLockKeyLog>();
  std::vector<uint32_t> captured;
  std::vector<Seen> macroKeys;
  std::vector<Seen> macroMouse;
};

TEST_F(DeviceHookTest, OpenableKeyboardsAreGrabbedWhileAModeIsActive) {
  ASSERT_TRUE(hook.StartHook(kHookModeMacroAfter, &window, true, true));
  EXPECT_EQ(hook.ActiveCapture(), CDeviceHook::Capture::kDevices);
  EXPECT_EQ(hook.Mode(), kHookModeMacroAfter);
  ASSERT_TRUE(keyboard->WaitFor([&] { return keyboard->grabbed; }));
  EXPECT_EQ(mouse->GrabCalls(), 0);

  ASSERT_TRUE(keyboard->Key(KEY_RIGHTCTRL, 1));
  ASSERT_TRUE(keyboard->Key(KEY_NUMLOCK, 1));
  ASSERT_TRUE(mouse->Key(BTN_EXTRA, 1));
  ASSERT_TRUE(SpinUntil([&] { return macroKeys.size() == 2 && macroMouse.size() == 1; }));
  const std::vector<Seen> keys = {{MacroPlacement::kAfter, kMsgKeyDown, 0x1D},
                                  {MacroPlacement::kAfter, kMsgKeyDown, 0x45}};
  EXPECT_EQ(macroKeys, keys);
  EXPECT_EQ(macroMouse[0], (Seen{MacroPlacement::kAfter, kMsgXDown, 2u << 16}));
  // Num Lock went on to the system through uinput.
  EXPECT_EQ(lockLog->Emitted(), (std::vector<std::pair<int, int>>{{KEY_NUMLOCK, 1}}));

  hook.StopHook();
  EXPECT_FALSE(keyboard->Grabbed());
  EXPECT_TRUE(keyboard->Closed());
  EXPECT_EQ(hook.ActiveCapture(), CDeviceHook::Capture::kNone);
  EXPECT_EQ(hook.Reader(), nullptr);
}

// A keyboard with a pointer of its own (a touch pad, a receiver) is grabbed
// where uinput can pass its pointer on; without it, it is only read and the
// capture says not every keyboard is withheld. Its buttons are reported
// either way.
TEST_F(DeviceHookTest, AKeyboardWithItsOwnPointerIsGrabbedWhereItsPointerCanGoOn) {
  struct Case {
    bool output;
    CDeviceHook::Capture capture;
  };
  const Case cases[] = {{true, CDeviceHook::Capture::kDevices},
                        {false, CDeviceHook::Capture::kDevicesPartial}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::shared_ptr<FakeInputDevice> combo;
    CDeviceHook::LockKeyOpener output;
    if (c.output) output = [this] { return std::make_unique<FakeLockKeyOutput>(lockLog); };
    hook.SetDeviceOpeners(
        [&] {
          combo = std::make_shared<FakeInputDevice>();
          std::vector<std::unique_ptr<IInputEventSource>> out;
          out.push_back(
              std::make_unique<FakeInputSource>("combo", kInputKeyboard | kInputPointer, combo));
          return out;
        },
        output);
    macroMouse.clear();
    ASSERT_TRUE(hook.StartHook(kHookModeMacroAppend, &window, true, true));
    EXPECT_EQ(hook.ActiveCapture(), c.capture);
    if (c.output) ASSERT_TRUE(combo->WaitFor([&] { return combo->grabbed; }));
    ASSERT_TRUE(combo->Key(BTN_RIGHT, 1));
    ASSERT_TRUE(SpinUntil([&] { return macroMouse.size() == 1; }));
    EXPECT_EQ(macroMouse[0], (Seen{MacroPlacement::kAppend, kMsgRightDown, 0}));
    if (!c.output) EXPECT_EQ(combo->GrabCalls(), 0);
    hook.StopHook();
    EXPECT_FALSE(combo->Grabbed());
  }
}

TEST_F(DeviceHookTest, TheGrabEndsWhenTheUiThreadStopsAnsweringAndReturnsWithIt) {
  hook.SetWatchdogMs(120);
  ASSERT_TRUE(hook.StartHook(kHookModeKeyCapture, &window, true, true));
  ASSERT_TRUE(keyboard->WaitFor([&] { return keyboard->grabbed; }));
  // A UI thread that beats keeps the grab past several periods.
  QElapsedTimer clock;
  clock.start();
  SpinUntil([&] { return clock.elapsed() > 400; }, 1000);
  EXPECT_TRUE(keyboard->Grabbed());
  // A UI thread that does not answer (here: busy, processing nothing).
  hook.PauseHeartbeat(true);
  EXPECT_TRUE(keyboard->WaitFor([&] { return !keyboard->grabbed; }));
  hook.PauseHeartbeat(false);
  EXPECT_TRUE(SpinUntil([&] { return keyboard->Grabbed(); }));
}

TEST_F(DeviceHookTest, ASecondStartHookEndsTheFirstCapture) {
  ASSERT_TRUE(hook.StartHook(kHookModeMacroAppend, &window, true, true));
  auto first = keyboard;
  ASSERT_TRUE(first->WaitFor([&] { return first->grabbed; }));
  ASSERT_TRUE(hook.StartHook(kHookModeKeyCapture, &window, true, true));
  EXPECT_TRUE(first->Closed());
  EXPECT_FALSE(first->Grabbed());
  ASSERT_TRUE(keyboard->WaitFor([&] { return keyboard->grabbed; }));
  ASSERT_TRUE(keyboard->Key(KEY_KPENTER, 1));
  ASSERT_TRUE(mouse->Key(BTN_LEFT, 1));  // mode 1 reports no mouse buttons
  ASSERT_TRUE(SpinUntil([&] { return !captured.empty(); }));
  EXPECT_EQ(captured, std::vector<uint32_t>{0x1C});
  EXPECT_TRUE(macroKeys.empty());
  EXPECT_TRUE(macroMouse.empty());
}

TEST_F(DeviceHookTest, StopHookAloneIsHarmlessAndTheDestructorReleasesTheGrab) {
  hook.StopHook();
  EXPECT_EQ(hook.ActiveCapture(), CDeviceHook::Capture::kNone);
  std::shared_ptr<FakeInputDevice> grabbed;
  {
    CHookMessageRouter other;
    CDeviceHook local(other);
    local.SetDeviceOpeners(
        [&] {
          grabbed = std::make_shared<FakeInputDevice>();
          std::vector<std::unique_ptr<IInputEventSource>> out;
          out.push_back(std::make_unique<FakeInputSource>("kb", kInputKeyboard, grabbed));
          return out;
        },
        nullptr);
    ASSERT_TRUE(local.StartHook(kHookModeMacroAppend, &window, true, true));
    ASSERT_TRUE(grabbed->WaitFor([&] { return grabbed->grabbed; }));
  }
  EXPECT_FALSE(grabbed->Grabbed());
  EXPECT_TRUE(grabbed->Closed());
}

TEST_F(DeviceHookTest, WithoutAnOpenableKeyboardCaptureHappensInTheWindow) {
  UseDevices(false);
  ASSERT_TRUE(hook.StartHook(kHookModeMacroAppend, &window, true, true));
  EXPECT_EQ(hook.ActiveCapture(), CDeviceHook::Capture::kInWindow);
  EXPECT_EQ(hook.Reader(), nullptr);
  EXPECT_TRUE(mouse->Closed());  // nothing is read from the devices then
}

TEST_F(DeviceHookTest, AModeOutsideTheTableOrNoWindowIsRefused) {
  std::vector<CDeviceHook::Capture> changes;
  hook.onCaptureChanged = [&](CDeviceHook::Capture c) { changes.push_back(c); };
  EXPECT_FALSE(hook.StartHook(2, &window, true, true));
  EXPECT_FALSE(hook.StartHook(kHookModeMacroAppend, nullptr, true, true));
  EXPECT_EQ(hook.ActiveCapture(), CDeviceHook::Capture::kNone);
  EXPECT_EQ(hook.Mode(), kHookModeNone);
  EXPECT_TRUE(changes.empty());
}

}  // namespace
