// The message router: which message each mode sends, the keyboard window
// message of each key event (system keys while Alt is held), the mouse
// window message and X button number, and what is not sent.

#include "panels/hook_message_router.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <vector>

namespace {

// Tests the router that turns evdev key and button codes into the hook message of the current
// mode. RouterTest wires the router's three callbacks into a vector of Sent records. For the macro
// callbacks, KeyMessageOf and MouseMessageOf map the placement back to a message id, so each test
// can compare the message, the wParam and the key or mouse record. A mode is set with SetMode
// before routing. With no mode, for codes the router does not know, or while the gate returns
// false, nothing is recorded and the Route calls return false.
struct Sent {
  unsigned message;  // the mode's message id
  unsigned wParam;   // 0 for the key capture, which gets no wParam
  KeyEventRecord key;
  MouseEventRecord mouse;
};

// Placements other than append, before and after map to the SINGLE message, which
// EachModeSendsItsMessages expects for kHookModeMacroReplace.
unsigned KeyMessageOf(MacroPlacement p) {
  switch (p) {
    case MacroPlacement::kAppend:
      return WM_HOOK_KEY_KBMACRO_MSG;
    case MacroPlacement::kBefore:
      return WM_HOOK_KEY_KBMACROPREVIOUS_MSG;
    case MacroPlacement::kAfter:
      return WM_HOOK_KEY_KBMACROLATER_MSG;
    default:
      return WM_HOOK_KEY_KBMACROSINGLE_MSG;
  }
}

// This is the mouse counterpart of KeyMessageOf, with the same fallback to the SINGLE message.
unsigned MouseMessageOf(MacroPlacement p) {
  switch (p) {
    case MacroPlacement::kAppend:
      return WM_HOOK_KEY_MSMACRO_MSG;
    case MacroPlacement::kBefore:
      return WM_HOOK_KEY_MSMACROPREVIOUS_MSG;
    case MacroPlacement::kAfter:
      return WM_HOOK_KEY_MSMACROLATER_MSG;
    default:
      return WM_HOOK_KEY_MSMACROSINGLE_MSG;
  }
}

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key-capture callback gets neither a placement nor a wParam, so its record stores 0 for
    // the wParam.
    router.onKeyCapture = [this](const KeyEventRecord& r) {
      sent.push_back({WM_HOOK_KEY_SINGLEKEY_MSG, 0, r, {}});
    };
    router.onMacroKey = [this](MacroPlacement p, unsigned w, const KeyEventRecord& r) {
      sent.push_back({KeyMessageOf(p), w, r, {}});
    };
    router.onMacroMouse = [this](MacroPlacement p, unsigned w, const MouseEventRecord& r) {
      sent.push_back({MouseMessageOf(p), w, {}, r});
    };
  }
  CHookMessageRouter router;
  std::vector<Sent> sent;
};

TEST_F(RouterTest, EachModeSendsItsMessages) {
  struct Case {
    int mode;
    unsigned keyMessage;
    unsigned mouseMessage;  // 0: the mode reports no mouse buttons
  };
  // Key capture is the only mode whose mouseMessage is 0: its RouteButton returns false and only
  // the key entry is recorded.
  const Case cases[] = {
      {kHookModeKeyCapture, WM_HOOK_KEY_SINGLEKEY_MSG, 0},
      {kHookModeMacroAppend, WM_HOOK_KEY_KBMACRO_MSG, WM_HOOK_KEY_MSMACRO_MSG},
      {kHookModeMacroBefore, WM_HOOK_KEY_KBMACROPREVIOUS_MSG, WM_HOOK_KEY_MSMACROPREVIOUS_MSG},
      {kHookModeMacroAfter, WM_HOOK_KEY_KBMACROLATER_MSG, WM_HOOK_KEY_MSMACROLATER_MSG},
      {kHookModeMacroReplace, WM_HOOK_KEY_KBMACROSINGLE_MSG, WM_HOOK_KEY_MSMACROSINGLE_MSG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    sent.clear();
    router.SetMode(c.mode);
    EXPECT_TRUE(router.RouteKey(KEY_A, 1, 77));
    EXPECT_EQ(router.RouteButton(BTN_LEFT, true, 10, 20, 78), c.mouseMessage != 0);
    // One entry per routed event, so sent[1] exists only when the mode also reports mouse buttons.
    ASSERT_EQ(sent.size(), c.mouseMessage != 0 ? 2u : 1u);
    EXPECT_EQ(sent[0].message, c.keyMessage);
    EXPECT_EQ(sent[0].key.scanCode, 0x1Eu);
    EXPECT_EQ(sent[0].key.virtualKey, static_cast<uint32_t>('A'));
    // The time given to RouteKey, 77, is carried into the record unchanged.
    EXPECT_EQ(sent[0].key.time, 77u);
    if (c.mouseMessage != 0) EXPECT_EQ(sent[1].message, c.mouseMessage);
  }
}

TEST_F(RouterTest, KeysWhileAltIsHeldAreSystemKeysUnlessCtrlIsHeldToo) {
  router.SetMode(kHookModeMacroAppend);
  struct Step {
    int code;
    int value;
    unsigned wParam;
    uint32_t flags;
  };
  // While Left Alt is held, keys become system keys carrying the Alt flag. F10 is a system key
  // without Alt and without the flag. With Right Ctrl held, Right Alt and Delete stay normal keys
  // that still carry the Alt flag. Right-side modifiers, Delete and keypad Enter carry the
  // extended flag.
  const Step steps[] = {
      {KEY_LEFTALT, 1, kMsgSysKeyDown, kKeyFlagAltDown},
      {KEY_TAB, 1, kMsgSysKeyDown, kKeyFlagAltDown},
      {KEY_TAB, 0, kMsgSysKeyUp, kKeyFlagAltDown | kKeyFlagUp},
      {KEY_LEFTALT, 0, kMsgSysKeyUp, kKeyFlagAltDown | kKeyFlagUp},
      {KEY_B, 1, kMsgKeyDown, 0},
      {KEY_B, 2, kMsgKeyDown, 0},  // auto-repeat is a further press
      {KEY_B, 0, kMsgKeyUp, kKeyFlagUp},
      {KEY_F10, 1, kMsgSysKeyDown, 0},
      {KEY_F10, 0, kMsgSysKeyUp, kKeyFlagUp},
      {KEY_RIGHTCTRL, 1, kMsgKeyDown, kKeyFlagExtended},
      {KEY_RIGHTALT, 1, kMsgKeyDown, kKeyFlagExtended | kKeyFlagAltDown},
      {KEY_DELETE, 1, kMsgKeyDown, kKeyFlagExtended | kKeyFlagAltDown},
      {KEY_RIGHTALT, 0, kMsgKeyUp, kKeyFlagExtended | kKeyFlagAltDown | kKeyFlagUp},
      {KEY_RIGHTCTRL, 0, kMsgKeyUp, kKeyFlagExtended | kKeyFlagUp},
      {KEY_KPENTER, 1, kMsgKeyDown, kKeyFlagExtended},
  };
  // Every step produces exactly one message, so sent[i] lines up with steps[i].
  for (const Step& s : steps) router.RouteKey(s.code, s.value, 0);
  ASSERT_EQ(sent.size(), std::size(steps));
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].wParam, steps[i].wParam);
    EXPECT_EQ(sent[i].key.flags, steps[i].flags);
  }
}

TEST_F(RouterTest, MouseButtonsGiveTheirMessagesAndXButtonNumbers) {
  router.SetMode(kHookModeMacroReplace);
  struct Case {
    int button;
    bool down;
    unsigned wParam;
    uint32_t mouseData;
  };
  // The X buttons put their number in the high word of mouseData: Side and Back give 1 << 16,
  // Extra and Forward give 2 << 16.
  const Case cases[] = {
      {BTN_LEFT, true, kMsgLeftDown, 0},      {BTN_LEFT, false, kMsgLeftUp, 0},
      {BTN_RIGHT, true, kMsgRightDown, 0},    {BTN_RIGHT, false, kMsgRightUp, 0},
      {BTN_MIDDLE, true, kMsgMiddleDown, 0},  {BTN_MIDDLE, false, kMsgMiddleUp, 0},
      {BTN_SIDE, true, kMsgXDown, 1u << 16},  {BTN_BACK, false, kMsgXUp, 1u << 16},
      {BTN_EXTRA, true, kMsgXDown, 2u << 16}, {BTN_FORWARD, false, kMsgXUp, 2u << 16},
  };
  // The coordinates, including the negative x, are passed through unchanged.
  for (const Case& c : cases) EXPECT_TRUE(router.RouteButton(c.button, c.down, -5, 1200, 0));
  ASSERT_EQ(sent.size(), std::size(cases));
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].message, WM_HOOK_KEY_MSMACROSINGLE_MSG);
    EXPECT_EQ(sent[i].wParam, cases[i].wParam);
    EXPECT_EQ(sent[i].mouse.mouseData, cases[i].mouseData);
    EXPECT_EQ(sent[i].mouse.x, -5);
    EXPECT_EQ(sent[i].mouse.y, 1200);
  }
}

TEST_F(RouterTest, NothingIsSentWithoutAModeForUnknownInputOrWhileSuspended) {
  EXPECT_FALSE(router.RouteKey(KEY_A, 1, 0));
  EXPECT_FALSE(router.RouteButton(BTN_LEFT, true, 0, 0, 0));
  router.SetMode(kHookModeMacroAppend);
  // KEY_F24 and BTN_TASK are codes the router has no message for, even with a mode set.
  EXPECT_FALSE(router.RouteKey(KEY_F24, 1, 0));
  EXPECT_FALSE(router.RouteButton(BTN_TASK, true, 0, 0, 0));
  bool open = false;
  // A closed gate blocks everything; opening it lets the same key through, which is the one entry
  // recorded.
  router.gate = [&] { return open; };
  EXPECT_FALSE(router.RouteKey(KEY_A, 1, 0));
  EXPECT_FALSE(router.RouteButton(BTN_LEFT, true, 0, 0, 0));
  EXPECT_TRUE(sent.empty());
  open = true;
  EXPECT_TRUE(router.RouteKey(KEY_A, 1, 0));
  EXPECT_EQ(sent.size(), 1u);
}

}  // namespace
