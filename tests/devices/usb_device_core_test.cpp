// The device object core: preview storage, software lighting, the lighting
// thread's schedule and stop, and the listener threads against the simulator.
#include "devices/usb_device_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "devices/device_kind.h"
#include "devices/lighting_tables.h"
#include "link/command_result.h"
#include "sim/simulator.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/debug_capture.h"
#include "tests/support/sim_bus.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts what the lighting thread runs.
class CountingCore : public CUsbDeviceCore {
 public:
  // Stops the threads here because the lighting thread calls the overrides below, and once the
  // base destructor runs, virtual calls no longer reach them.
  ~CountingCore() override { StopThreads(); }
  // Returned as LightingThreshold; the tests read it as the step period in ms, 2 giving a step
  // every 2 ms and 100 one every 100 ms.
  std::atomic<int> threshold{2};
  std::atomic<uint32_t> steps{0};
  std::atomic<uint32_t> passes{0};
  // Sums the ticks each pass was given, so the test can compare them with the elapsed
  // milliseconds.
  std::atomic<uint32_t> ticks{0};
  std::atomic<bool> streams{false};
  std::atomic<bool> holds{false};

 protected:
  int LightingThreshold() const override { return threshold.load(); }
  bool StreamsFrames() const override { return streams.load(); }
  bool HoldsStill() const override { return holds.load(); }
  // Each step also runs StepStatic, so the preview receives the record's colour, which the
  // fast-effect test reads back.
  void RunEffectStep(uint64_t) override {
    ++steps;
    StepStatic();
  }
  void RunOverlayPass(uint32_t passTicks, uint64_t) override {
    ++passes;
    ticks += passTicks;
  }
};

// Records the timers armed by the listener threads.
class RecordingSink : public IDevicePageSink {
 public:
  // Called from the listener threads; it records under the lock and notifies, so WaitForCount in
  // the test thread wakes as soon as a timer is armed.
  void ArmTabTimer(int id, int ms) override {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_.emplace_back(id, ms);
    changed_.notify_all();
  }
  // Returns false after ms without reaching count, so a missing timer fails its assertion instead
  // of hanging the test.
  bool WaitForCount(size_t count, int ms = 2000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return armed_.size() >= count; });
  }
  // Returns a copy taken under the lock, so the caller reads it while the listener may still
  // append.
  std::vector<std::pair<int, int>> Armed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return armed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<int, int>> armed_;
};

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

// Lights are numbered 0 to the light count minus one; any other number is ignored on set and reads
// 0.
TEST(UsbDeviceCore, PreviewColoursStayInRangeAndLightCountClears) {
  CUsbDeviceCore core;
  core.SetLightCount(3);
  core.SetPreviewColour(2, 0x11223344);
  EXPECT_EQ(core.GetPreviewColour(2), 0x11223344u);
  for (int light : {-1, 3, 1000}) {
    core.SetPreviewColour(light, 0xFFFFFFFF);  // ignored
    EXPECT_EQ(core.GetPreviewColour(light), 0u) << light;
  }
  {
    // The overlay records are changed only while holding OverlayLock, the same recursive mutex the
    // core uses.
    std::lock_guard<std::recursive_mutex> lock(core.OverlayLock());
    core.Overlays()[1].valid = 1;
  }
  // Setting a new count clears everything: the colour at light 2 reads 0, every overlay record is
  // invalid again, and the snapshot has five entries.
  core.SetLightCount(5);
  EXPECT_EQ(core.GetPreviewColour(2), 0u);
  ASSERT_EQ(core.Overlays().size(), 5u);
  for (const LightModeRecord& r : core.Overlays()) EXPECT_EQ(r.valid, 0);
  EXPECT_EQ(core.PreviewSnapshot().size(), 5u);
}

TEST(UsbDeviceCore, IdentitySetsTheKind) {
  CUsbDeviceCore core;
  // A fresh core has kind 0 until SetIdentity, index -1, function-switch mode 1, and software
  // lighting and lighting both on.
  EXPECT_EQ(core.GetDeviceKind(), 0);
  InterfaceEntry row;
  row.kind = kKindMouse;
  row.productId = 0x024F;
  core.SetIdentity(row);
  EXPECT_EQ(core.GetDeviceKind(), kKindMouse);
  EXPECT_EQ(core.Identity().productId, 0x024F);
  EXPECT_EQ(core.GetDeviceIndex(), -1);
  EXPECT_EQ(core.GetFunctionSwitchMode(), 1);
  EXPECT_TRUE(core.IsSoftwareLighting());
  EXPECT_TRUE(core.IsLightingEnabled());
}

TEST(UsbDeviceCore, StatusTextNeedsABattery) {
  CUsbDeviceCore core;
  // Without a battery the text is dropped, not kept, so it must be set again once the battery is
  // present.
  core.SetStatusText("42%");
  EXPECT_EQ(core.StatusText(), "");
  core.SetBatteryPresent(true);
  core.SetStatusText("42%");
  EXPECT_EQ(core.StatusText(), "42%");
}

// A device whose only profile step is its settings block reports what the
// block's write came to, whole or not: a block the device did not take is
// not a written profile.
TEST(UsbDeviceCore, ProfileWriteReportsTheSettingsBlocksOutcome) {
  class SettingsOnlyCore : public CUsbDeviceCore {
   public:
    int answer = 1;
    int writes = 0;
    int WriteSystemSettings(int, int, int) override {
      ++writes;
      return answer;
    }
  };
  struct Case {
    bool open;
    int answer;
    bool whole;
    int writes;
    int settings;
    bool done;
  };
  // Answer 1 succeeds whether whole or not; answer 0 gives kCommandNoReply and is not done; a
  // closed channel never calls WriteSystemSettings, leaves settings at kCommandSuccess, yet is not
  // done, so Done also needs the connection.
  for (const Case& c : {Case{true, 1, false, 1, kCommandSuccess, true},
                        Case{true, 1, true, 1, kCommandSuccess, true},
                        Case{true, 0, false, 1, kCommandNoReply, false},
                        Case{true, 0, true, 1, kCommandNoReply, false},
                        Case{false, 1, true, 0, kCommandSuccess, false}}) {
    SettingsOnlyCore core;
    core.Channel().SetOpen(c.open);
    core.answer = c.answer;
    const ProfileWriteResult r = core.WriteProfileToDevice(c.whole);
    EXPECT_EQ(r.connected, c.open);
    EXPECT_EQ(core.writes, c.writes);
    EXPECT_EQ(r.settings, c.settings) << c.answer << "/" << c.whole;
    EXPECT_EQ(r.Done(), c.done) << c.answer << "/" << c.whole;
  }
}

TEST(UsbDeviceCore, LightInfoWordsAreTheRecordsBytes) {
  CUsbDeviceCore core;
  // The four words are the record's 16 bytes, low byte first: word 0 fills SelectItem, Light,
  // Speed and Fx with 0x11 to 0x44, the top byte of word 1 is Blue at byte 7, and the low byte of
  // word 3 is CustomGroup at byte 12.
  core.SetLightInfo(0x44332211, 0x88776655, 0, 0x0000000C);  // bytes 12-15: group at 12
  const LightInfoRecord info = core.GetLightInfo();
  EXPECT_EQ(info.SelectItem, 0x11);
  EXPECT_EQ(info.Light, 0x22);
  EXPECT_EQ(info.Speed, 0x33);
  EXPECT_EQ(info.Fx, 0x44);
  EXPECT_EQ(info.Blue, 0x88);
  EXPECT_EQ(info.CustomGroup, 0x0C);
}

TEST(UsbDeviceCoreThreads, FastEffectIsCoalescedPerFrameAtTheCountersSpeed) {
  CountingCore core;
  core.SetLightCount(2);
  // Word 0's 0x03 lands in byte 1, the Light field read as the brightness level; word 1 puts 0x0A,
  // 0x14 and 0x1E in bytes 5 to 7, red 10, green 20 and blue 30.
  core.SetLightInfo(0x0300, 0x1E140A00, 0, 0);  // level 3, colour 10,20,30
  core.Channel().SetOpen(true);
  core.StartLightingThread();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const uint32_t steps = core.steps.load();
  const uint32_t passes = core.passes.load();
  const long elapsed = ElapsedMs(start);
  // Threshold 2: one step every 2 ms, run in batches at the 10 ms frame period.
  // The last batch may lag by a few frame periods on a loaded machine (the
  // thread is not scheduled at once); a wrong speed is off by far more.
  constexpr long kLagMs = 100;
  // At about 500 ms this asks for 200 to 251 steps, at most 53 passes and at least 400 ticks.
  EXPECT_GE(steps, static_cast<uint32_t>((elapsed - kLagMs) / 2));
  EXPECT_LE(steps, static_cast<uint32_t>(elapsed / 2 + 1));
  EXPECT_LE(passes, static_cast<uint32_t>(elapsed / 10 + 3));
  EXPECT_GE(core.ticks.load(), static_cast<uint32_t>(elapsed - kLagMs));
  // Light 1 shows 0x1E140A, blue high and red low, with brightness level 3 in the top byte.
  EXPECT_EQ(core.GetPreviewColour(1), 0x001E140Au | uint32_t{kBrightnessLevels[3]} << 24);
  // The capture starts before the stop so it holds the strings the stop writes; the join must take
  // under 200 ms.
  DebugCapture capture;
  const auto stopAt = Clock::now();
  core.StopThreads();
  EXPECT_LT(ElapsedMs(stopAt), 200);
  EXPECT_TRUE(capture.Contains("MS灯光线程设定退出"));
  EXPECT_TRUE(capture.Contains("线程退出：：对象处于激发状态\n"));
  EXPECT_FALSE(core.IsLightingThreadRunning());
}

TEST(UsbDeviceCoreThreads, SlowEffectWakesOnlyWhenAStepIsDue) {
  CountingCore core;
  // A 100 ms period over 450 ms allows 3 to 5 steps, and at most one pass for each step plus one.
  core.threshold = 100;
  core.SetLightCount(1);
  core.Channel().SetOpen(true);
  core.StartLightingThread();
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  EXPECT_GE(core.steps.load(), 3u);
  EXPECT_LE(core.steps.load(), 5u);
  EXPECT_LE(core.passes.load(), 6u);  // one wake per step, not one per frame
}

// Input for the effect (the music's levels) shows only in a step: a thread
// that sleeps until its next step is left to sleep, one that holds still
// with no step planned wakes and steps at once.
TEST(UsbDeviceCoreThreads, EffectInputWakesOnlyAThreadThatHoldsStill) {
  for (const bool holds : {false, true}) {
    SCOPED_TRACE(holds);
    CountingCore core;
    core.threshold = 100;
    core.holds = holds;
    core.SetLightCount(1);
    core.Channel().SetOpen(true);
    core.StartLightingThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // a step ran
    const uint32_t steps = core.steps.load();
    const uint32_t passes = core.passes.load();
    if (!holds) {
      // Inputs every 5 ms for 200 ms; with a 100 ms period the thread is already waiting for a
      // step, so it only runs the steps that fall due.
      for (int i = 0; i < 40; ++i) {
        core.NoteLightingInput();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // About two steps in 200 ms, each its own pass: not a pass per input.
      EXPECT_LE(core.passes.load() - passes, 4u);
      continue;
    }
    // A holding thread with no step planned runs no pass until input arrives.
    EXPECT_EQ(core.passes.load(), passes);  // holding: no pass by itself
    core.NoteLightingInput();
    const auto start = Clock::now();
    while (core.steps.load() == steps && ElapsedMs(start) < 1000)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(core.steps.load(), steps);
    // Under 80 ms, below the 100 ms period, shows the input woke it rather than its schedule.
    EXPECT_LT(ElapsedMs(start), 80);  // at once, not a step period later
  }
}

TEST(UsbDeviceCoreThreads, AnUnseenPreviewRunsNoPassesUnlessItsFramesAreStreamed) {
  struct Case {
    bool streams;
    bool runsUnseen;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.streams);
    CountingCore core;
    core.streams = c.streams;
    core.SetLightCount(1);
    core.Channel().SetOpen(true);
    core.StartLightingThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GT(core.LightingPasses(), 0u);
    core.SetPreviewVisible(false);  // the page went out of sight
    // The 30 ms lets a pass in flight end before sampling; in the next 150 ms a streaming core at
    // its 10 ms frame period adds at least 5 passes, a plain one none.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint64_t unseen = core.LightingPasses();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    if (c.runsUnseen)
      EXPECT_GE(core.LightingPasses(), unseen + 5);  // the frame period keeps its rate
    else
      EXPECT_EQ(core.LightingPasses(), unseen);
    // Shown again: the thread wakes at once and runs the effect again.
    const uint32_t steps = core.steps.load();
    core.SetPreviewVisible(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_GT(core.steps.load(), steps);
    const auto stopAt = Clock::now();
    core.StopThreads();
    EXPECT_LT(ElapsedMs(stopAt), 200);
  }
}

TEST(UsbDeviceCoreThreads, IdleWhileClosedOrPausedUntilWoken) {
  CountingCore core;
  core.SetLightCount(1);
  // The channel is still closed, so the thread runs no pass during the first 100 ms.
  core.StartLightingThread();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(core.passes.load(), 0u);
  core.Channel().SetOpen(true);
  // The thread is woken after the channel opens, so the next check sees it open.
  core.WakeLightingThread();  // the device connected
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GT(core.steps.load(), 0u);
  // Pausing leaves 30 ms for the pass in flight, after which 100 ms adds no pass; clearing the
  // pause resumes passes within 60 ms.
  core.SetLightingPaused(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const uint32_t paused = core.passes.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(core.passes.load(), paused);
  core.SetLightingPaused(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_GT(core.passes.load(), paused);
  // Stopping an idle thread is prompt too.
  core.SetLightingPaused(true);
  const auto stopAt = Clock::now();
  core.StopThreads();
  EXPECT_LT(ElapsedMs(stopAt), 200);
}

class UsbDeviceCoreSimTest : public SimBusTest {
 protected:
  // The path of one collection of the keyboard's cable node.
  std::string KeyboardPath(const char* collection) {
    // Each call plugs the keyboard and expects success, so a test that calls it in every case
    // needs Plug to succeed again on a keyboard already plugged.
    EXPECT_TRUE(sim_->Plug(SimProduct::Keyboard));
    return SimCollectionPath(*sim_, SimProduct::Keyboard, collection);
  }
  bool OpenCommandChannel(CUsbDeviceCore& core) {
    return OpenWiredChannel(core.Channel(), KeyboardPath("&col04"));
  }
};

TEST_F(UsbDeviceCoreSimTest, SoftwareLightingIsAnnouncedOnlyByAKeyboard) {
  struct Case {
    int kind;
    int on;
    uint64_t requests;
  };
  // Only a keyboard turned on sends a request to the device; off, a mouse or kind 0 send none, yet
  // each returns 1 and updates IsSoftwareLighting.
  for (const Case& c : {Case{kKindKeyboard, 1, 1}, Case{kKindKeyboard, 0, 0},
                        Case{kKindMouse, 1, 0}, Case{0, 1, 0}}) {
    CUsbDeviceCore core;
    ASSERT_TRUE(OpenCommandChannel(core));
    core.SetProductKind(c.kind, 0);
    const uint64_t before = sim_->SoftwareLightingRequests(SimProduct::Keyboard);
    EXPECT_EQ(core.SetSoftwareLighting(c.on), 1);
    EXPECT_EQ(core.IsSoftwareLighting(), c.on != 0);
    EXPECT_EQ(sim_->SoftwareLightingRequests(SimProduct::Keyboard) - before, c.requests)
        << c.kind << "/" << c.on;
  }
}

TEST_F(UsbDeviceCoreSimTest, SyncEventsArmTheSyncTimer) {
  RecordingSink sink;
  CUsbDeviceCore core;
  core.SetPageSink(&sink);
  const std::string path = KeyboardPath("&col03");
  ASSERT_FALSE(path.empty());
  DebugCapture capture;
  SetDebugOutputEnabled(true);
  ASSERT_TRUE(core.AttachListener(path, kKindKeyboard));
  EXPECT_TRUE(core.IsListenerOpen(CUsbDeviceCore::kWiredListener));
  ASSERT_TRUE(WaitFor([&] { return sim_->ConnectionCount(SimProduct::Keyboard, false) >= 1; }));
  // Clears any reload request already pending, so the checks below see only what the events ask
  // for.
  TakeProfileReloadRequest();

  // Event 1025 arms the sync timer without asking for a profile reload.
  ASSERT_TRUE(sim_->SendEvent(SimProduct::Keyboard, 1025));
  ASSERT_TRUE(sink.WaitForCount(1));
  EXPECT_FALSE(TakeProfileReloadRequest());
  // 0x0777 arms nothing, so the second timer below comes from 1026, which also asks for a reload;
  // both arm the sync timer with 50 ms.
  ASSERT_TRUE(sim_->SendEvent(SimProduct::Keyboard, 0x0777));  // not a common code
  ASSERT_TRUE(sim_->SendEvent(SimProduct::Keyboard, 1026));
  ASSERT_TRUE(sink.WaitForCount(2));
  EXPECT_TRUE(TakeProfileReloadRequest());
  const auto armed = sink.Armed();
  ASSERT_EQ(armed.size(), 2u);
  for (const auto& [id, ms] : armed) {
    EXPECT_EQ(id, IDevicePageSink::kSyncTimer);
    EXPECT_EQ(ms, 50);
  }
  EXPECT_TRUE(capture.Contains("接收到自动添加设备的同步信息要求"));

  // The thread is blocked in its read: detaching cancels it at once.
  const auto start = Clock::now();
  // The listener is blocked in its read, yet detaching must finish in under 200 ms and leave it
  // neither attached nor open.
  core.DetachListener(kKindKeyboard);
  EXPECT_LT(ElapsedMs(start), 200);
  EXPECT_FALSE(core.IsListenerAttached(kKindKeyboard));
  EXPECT_FALSE(core.IsListenerOpen(CUsbDeviceCore::kWiredListener));
  EXPECT_TRUE(capture.Contains("MS 设备同步线程设定退出"));
  EXPECT_TRUE(capture.Contains("线程退出：：对象处于激发状态\n"));
}

TEST_F(UsbDeviceCoreSimTest, ListenerOnAMissingInterfaceIdlesAndStopsPromptly) {
  CUsbDeviceCore core;
  // On a missing path the attach fails but an idle thread stays attached for the receiver kind
  // only.
  EXPECT_FALSE(core.AttachListener(Folder() + "/nothing-here", kKindKeyboardReceiver));
  EXPECT_TRUE(core.IsListenerAttached(kKindKeyboardReceiver));
  EXPECT_FALSE(core.IsListenerAttached(kKindKeyboard));
  // Reattaching on a real path replaces the idle thread.
  const std::string path = KeyboardPath("&col03");
  // Reattaching on a real path opens the receiver listener in place of the idle thread.
  EXPECT_TRUE(core.ReattachListener(path, kKindKeyboardReceiver));
  EXPECT_TRUE(core.IsListenerOpen(CUsbDeviceCore::kReceiverListener));
  const auto start = Clock::now();
  core.StopThreads();
  EXPECT_LT(ElapsedMs(start), 200);
  EXPECT_FALSE(core.IsListenerAttached(kKindKeyboardReceiver));
}

TEST_F(UsbDeviceCoreSimTest, DestroyingTheCoreStopsEveryThread) {
  const std::string path = KeyboardPath("&col03");
  const auto start = Clock::now();
  {
    CountingCore core;
    core.SetLightCount(4);
    core.Channel().SetOpen(true);
    core.StartLightingThread();
    core.AttachListener(path, kKindKeyboard);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  // Building, running and destroying the core with both threads, including the 30 ms sleep, must
  // take under 400 ms.
  EXPECT_LT(ElapsedMs(start), 400);
}

TEST(UsbDeviceCoreThreads, AThreadPastItsStopWaitIsReportedAndStillWaitedFor) {
  class SlowCore : public CUsbDeviceCore {
   public:
    ~SlowCore() override { StopThreads(); }
    std::atomic<bool> inStep{false};
    std::atomic<bool> stepEnded{false};

   protected:
    // A threshold of 1 keeps a step due at once, so the thread soon enters the slow step.
    int LightingThreshold() const override { return 1; }
    void RunEffectStep(uint64_t) override {
      // Only the first step sleeps; after it the thread returns at once and can see the stop.
      if (stepEnded) return;
      inStep = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // beyond the 1000 ms wait
      stepEnded = true;
    }
  };
  SlowCore core;
  core.SetLightCount(1);
  core.Channel().SetOpen(true);
  core.StartLightingThread();
  while (!core.inStep) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  DebugCapture capture;
  // The stop waits past its limit, writes the string checked below, and still joins, so the slow
  // step has finished when it returns.
  core.StopThreads();
  EXPECT_TRUE(core.stepEnded);  // never abandoned mid-step
  EXPECT_TRUE(capture.Contains("线程退出：：对象处于非激发状态，超时\n"));
  EXPECT_FALSE(core.IsLightingThreadRunning());
}
