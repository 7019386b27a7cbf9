// The input reader with stand-in devices: keyboards grabbed and mice only
// read, lock keys passed on, a keyboard with its own pointer grabbed with its
// pointer passed on (or only read without the output), grabs released on
// Stop and by the watchdog when the UI thread stops answering, and no grab
// while a key or button is held.

#include "platform/evdev_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/fake_input_source.h"

namespace {

// For the reader's own flags, which it sets just after it acts on a device.
bool Eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!done() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

struct Seen {
  bool button;
  int code;
  int value;
  bool operator==(const Seen& o) const {
    return button == o.button && code == o.code && value == o.value;
  }
};

class RecordingSink : public IInputEventSink {
 public:
  void OnInputKey(int code, int value, uint32_t) override { Add({false, code, value}); }
  void OnInputButton(int code, int value, uint32_t) override { Add({true, code, value}); }
  bool WaitForCount(size_t n) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(3), [&] { return seen_.size() >= n; });
  }
  std::vector<Seen> All() {
    std::lock_guard<std::mutex> lock(m_);
    return seen_;
  }

 private:
  void Add(Seen s) {
    std::lock_guard<std::mutex> lock(m_);
    seen_.push_back(s);
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Seen> seen_;
};

class EvdevReaderTest : public ::testing::Test {
 protected:
  bool Start(CEvdevReader& reader) {
    std::vector<std::unique_ptr<IInputEventSource>> sources;
    sources.push_back(std::make_unique<FakeInputSource>("keyboard", kInputKeyboard, keyboard));
    sources.push_back(std::make_unique<FakeInputSource>("mouse", kInputPointer, mouse));
    return reader.Start(std::move(sources), std::make_unique<FakeLockKeyOutput>(lockLog));
  }
  std::shared_ptr<FakeInputDevice> keyboard = std::make_shared<FakeInputDevice>();
  std::shared_ptr<FakeInputDevice> mouse = std::make_shared<FakeInputDevice>();
  std::shared_ptr<FakeLockKeyLog> lockLog = std::make_shared<FakeLockKeyLog>();
  RecordingSink sink;
};

TEST_F(EvdevReaderTest, KeyboardsAreGrabbedMiceOnlyReadAndLockKeysPassedOn) {
  CEvdevReader reader(sink);
  ASSERT_TRUE(Start(reader));
  ASSERT_TRUE(keyboard->WaitFor([&] { return keyboard->grabbed; }));
  EXPECT_TRUE(Eventually([&] { return reader.KeyboardsGrabbed(); }));

  ASSERT_TRUE(keyboard->Key(KEY_A, 1));
  ASSERT_TRUE(keyboard->Key(KEY_A, 0));
  ASSERT_TRUE(keyboard->Key(KEY_CAPSLOCK, 1));
  ASSERT_TRUE(keyboard->Key(KEY_CAPSLOCK, 0));
  ASSERT_TRUE(sink.WaitForCount(4));
  ASSERT_TRUE(mouse->Key(BTN_SIDE, 1));
  ASSERT_TRUE(mouse->Feed(EV_REL, REL_X, 5));  // movement is not a button
  ASSERT_TRUE(mouse->Key(BTN_SIDE, 0));
  ASSERT_TRUE(sink.WaitForCount(6));

  const std::vector<Seen> expected = {{false, KEY_A, 1},        {false, KEY_A, 0},
                                      {false, KEY_CAPSLOCK, 1}, {false, KEY_CAPSLOCK, 0},
                                      {true, BTN_SIDE, 1},      {true, BTN_SIDE, 0}};
  EXPECT_EQ(sink.All(), expected);
  // Only the lock key went on to the system; the mouse was never grabbed.
  const std::vector<std::pair<int, int>> passed = {{KEY_CAPSLOCK, 1}, {KEY_CAPSLOCK, 0}};
  EXPECT_EQ(lockLog->Emitted(), passed);
  EXPECT_EQ(mouse->GrabCalls(), 0);

  reader.Stop();
  EXPECT_FALSE(keyboard->Grabbed());
  EXPECT_TRUE(keyboard->Closed());
  EXPECT_TRUE(mouse->Closed());
  EXPECT_FALSE(reader.Running());
  reader.Stop();  // a second stop is harmless
}

TEST_F(EvdevReaderTest, TheWatchdogReleasesTheGrabWhenTheUiThreadStopsAnsweringAndTakesItBack) {
  CEvdevReader reader(sink, 100);
  ASSERT_TRUE(Start(reader));
  ASSERT_TRUE(keyboard->WaitFor([&] { return keyboard->grabbed; }));
  // No heartbeat: within the period the keyboard is free again.
  ASSERT_TRUE(keyboard->WaitFor([&] { return !keyboard->grabbed; }));
  EXPECT_EQ(reader.WatchdogReleases(), 1);
  EXPECT_TRUE(Eventually([&] { return !reader.KeyboardsGrabbed(); }));
  // The UI thread answers again: the keyboard is taken again.
  reader.Heartbeat();
  EXPECT_TRUE(keyboard->WaitFor([&] { return keyboard->grabbed; }));
}

TEST_F(EvdevReaderTest, ABeatingHeartKeepsTheGrab) {
  CEvdevReader reader(sink, 100);
  ASSERT_TRUE(Start(reader));
  ASSERT_TRUE(keyboard->WaitFor([&] { return keyboard->grabbed; }));
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  while (std::chrono::steady_clock::now() < end) {
    reader.Heartbeat();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(keyboard->Grabbed());
  EXPECT_EQ(reader.WatchdogReleases(), 0);
}

TEST_F(EvdevReaderTest, AKeyboardWithAKeyHeldIsGrabbedOnlyOnceItIsReleased) {
  keyboard->down.insert(KEY_TAB);  // Tab that moved the focus is still down
  CEvdevReader reader(sink);
  ASSERT_TRUE(Start(reader));
  ASSERT_TRUE(mouse->Key(BTN_LEFT, 1));  // the thread has run its first grab pass
  ASSERT_TRUE(sink.WaitForCount(1));
  EXPECT_FALSE(keyboard->Grabbed());
  ASSERT_TRUE(keyboard->Key(KEY_TAB, 0));
  EXPECT_TRUE(keyboard->WaitFor([&] { return keyboard->grabbed; }));
}

TEST_F(EvdevReaderTest, AKeyboardWithItsOwnPointerIsGrabbedAndItsPointerPassedOn) {
  auto combo = std::make_shared<FakeInputDevice>();
  combo->down.insert(BTN_LEFT);  // the click into the key edit is still down
  CEvdevReader reader(sink);
  std::vector<std::unique_ptr<IInputEventSource>> sources;
  sources.push_back(
      std::make_unique<FakeInputSource>("combo", kInputKeyboard | kInputPointer, combo));
  ASSERT_TRUE(reader.Start(std::move(sources), std::make_unique<FakeLockKeyOutput>(lockLog)));
  EXPECT_TRUE(reader.WithholdsEveryKeyboard());
  ASSERT_TRUE(combo->Key(BTN_LEFT, 0));
  ASSERT_TRUE(combo->WaitFor([&] { return combo->grabbed; }));

  ASSERT_TRUE(combo->Feed(EV_REL, REL_X, 3));
  ASSERT_TRUE(combo->Key(BTN_RIGHT, 1));
  ASSERT_TRUE(combo->Key(KEY_B, 1));
  ASSERT_TRUE(sink.WaitForCount(3));
  const std::vector<Seen> expected = {{true, BTN_LEFT, 0}, {true, BTN_RIGHT, 1}, {false, KEY_B, 1}};
  EXPECT_EQ(sink.All(), expected);
  // The release before the grab was the system's own; motion and the right
  // button after it went on through the output, each report with its end.
  using E = FakeLockKeyLog::Event;
  const std::vector<E> passed = {
      {EV_REL, REL_X, 3}, {EV_SYN, SYN_REPORT, 0}, {EV_KEY, BTN_RIGHT, 1}, {EV_SYN, SYN_REPORT, 0}};
  ASSERT_TRUE(lockLog->WaitForPointer(passed.size()));
  EXPECT_EQ(lockLog->Pointer(), passed);

  // Stopping with the right button down: the system sees it released.
  reader.Stop();
  EXPECT_FALSE(combo->Grabbed());
  std::vector<E> all = passed;
  all.push_back({EV_KEY, BTN_RIGHT, 0});
  all.push_back({EV_SYN, SYN_REPORT, 0});
  EXPECT_EQ(lockLog->Pointer(), all);
}

// Without the output, or for a pointer that reports positions (which the
// output does not carry), the keyboard stays free; the others are grabbed.
TEST_F(EvdevReaderTest, AKeyboardWhosePointerCannotGoOnIsOnlyRead) {
  struct Case {
    unsigned classes;
    bool output;
  };
  const Case cases[] = {{kInputKeyboard | kInputPointer, false},
                        {kInputKeyboard | kInputPointer | kInputAbsolute, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    auto plain = std::make_shared<FakeInputDevice>();
    auto combo = std::make_shared<FakeInputDevice>();
    RecordingSink seen;
    CEvdevReader reader(seen);
    std::vector<std::unique_ptr<IInputEventSource>> sources;
    sources.push_back(std::make_unique<FakeInputSource>("keyboard", kInputKeyboard, plain));
    sources.push_back(std::make_unique<FakeInputSource>("combo", c.classes, combo));
    std::unique_ptr<ILockKeyOutput> output;
    if (c.output) output = std::make_unique<FakeLockKeyOutput>(lockLog);
    ASSERT_TRUE(reader.Start(std::move(sources), std::move(output)));
    EXPECT_FALSE(reader.WithholdsEveryKeyboard());
    ASSERT_TRUE(plain->WaitFor([&] { return plain->grabbed; }));
    ASSERT_TRUE(combo->Key(KEY_B, 1));
    ASSERT_TRUE(seen.WaitForCount(1));
    EXPECT_EQ(combo->GrabCalls(), 0);
    EXPECT_FALSE(reader.KeyboardsGrabbed());
  }
}

TEST_F(EvdevReaderTest, DestroyingTheReaderReleasesTheGrab) {
  {
    CEvdevReader reader(sink);
    ASSERT_TRUE(Start(reader));
    ASSERT_TRUE(keyboard->WaitFor([&] { return keyboard->grabbed; }));
  }
  EXPECT_FALSE(keyboard->Grabbed());
  EXPECT_TRUE(keyboard->Closed());
}

}  // namespace
