/*
 * Implements the shared device object around three concerns. A lighting thread steps the preview
 * effect, overlays and custom effect into frame_ and publishes packed colours to preview_.
 * Listener threads read input reports from the wired and receiver interfaces and turn each
 * report's first usage into a device event. The rest binds, loads and saves the profile document.
 * Setters change records under infoLock_ and wake the lighting thread through lighting_.kick.
 * Threads start in their ThreadSlot and stop through StopThread, which the destructor reaches via
 * StopThreads.
 */
#include "devices/usb_device_core.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "devices/device_kind.h"
#include "devices/macro_image_write.h"  // ValidateMacroAssignments
#include "devices/preview_steps.h"
#include "link/command_result.h"
#include "platform/debug_output.h"
#include "platform/thread_name.h"
#include "profiles/basic_profiledata.h"
#include "profiles/data_folders.h"
#include "profiles/macro_library.h"

namespace {

// A sync-reload event sets the flag and the next TakeProfileReloadRequest clears it atomically, so
// one request is taken only once.
std::atomic<bool> g_reloadProfileOnSync{false};

uint64_t SteadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

void RequestProfileReloadOnNextSync() { g_reloadProfileOnSync.store(true); }
bool TakeProfileReloadRequest() { return g_reloadProfileOnSync.exchange(false); }

// clock_ starts out as the steady millisecond clock, which wall-clock changes do not move.
CUsbDeviceCore::CUsbDeviceCore() : clock_(SteadyMs) {}

// The threads capture this object, so they are stopped before its members go away.
CUsbDeviceCore::~CUsbDeviceCore() { StopThreads(); }

// ---- Preview ----

uint32_t CUsbDeviceCore::Pack(const PreviewColour& c) {
  // Red goes in bits 0 to 7, green in 8 to 15, blue in 16 to 23 and brightness in 24 to 31. Unpack
  // reverses it, so {1,2,3,4} packs to 0x04030201.
  return uint32_t{c.red} | uint32_t{c.green} << 8 | uint32_t{c.blue} << 16 |
         uint32_t{c.brightness} << 24;
}

PreviewColour CUsbDeviceCore::Unpack(uint32_t packed) {
  return {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
          static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 24)};
}

// Each wrapper runs the shared step on frame_, passInfo_ and counters_ at the object's clock; the
// lighting thread calls them with frameLock_ held.
void CUsbDeviceCore::StepBreathing() { ::StepBreathing(frame_, passInfo_, counters_, NowMs()); }
void CUsbDeviceCore::StepBreathingFourColour() {
  ::StepBreathingFourColour(frame_, passInfo_, counters_, NowMs());
}
void CUsbDeviceCore::StepStatic() { ::StepStatic(frame_, passInfo_, counters_, NowMs()); }
void CUsbDeviceCore::StepSpectrum() { ::StepSpectrum(frame_, passInfo_, counters_, NowMs()); }
void CUsbDeviceCore::StepBlink() { ::StepBlink(frame_, passInfo_, counters_, NowMs()); }
void CUsbDeviceCore::StepBlinkFourColour() {
  ::StepBlinkFourColour(frame_, passInfo_, counters_, NowMs());
}
void CUsbDeviceCore::StepOff() { ::StepOff(frame_, passInfo_, counters_, NowMs()); }

void CUsbDeviceCore::SetPreviewColour(int light, uint32_t packed) {
  std::lock_guard<std::mutex> lock(previewLock_);
  // A light outside the preview is ignored, and the preview is never resized here.
  if (light < 0 || static_cast<size_t>(light) >= preview_.size()) return;
  preview_[static_cast<size_t>(light)] = packed;
}

uint32_t CUsbDeviceCore::GetPreviewColour(int light) const {
  std::lock_guard<std::mutex> lock(previewLock_);
  // A light that does not exist reads as 0: black at zero brightness.
  if (light < 0 || static_cast<size_t>(light) >= preview_.size()) return 0;
  return preview_[static_cast<size_t>(light)];
}

// The copy is made under the lock, so the page gets one consistent frame while the threads keep
// writing.
PreviewFrame CUsbDeviceCore::PreviewSnapshot() const {
  std::lock_guard<std::mutex> lock(previewLock_);
  PreviewFrame frame;
  frame.reserve(preview_.size());
  for (uint32_t packed : preview_) frame.push_back(Unpack(packed));
  return frame;
}

void CUsbDeviceCore::PublishFrame() {
  std::lock_guard<std::mutex> lock(previewLock_);
  // Only the common length is copied, because the frame and preview are resized under separate
  // locks.
  const size_t count = std::min(preview_.size(), frame_.size());
  for (size_t i = 0; i < count; ++i) preview_[i] = Pack(frame_[i]);
}

// ---- Reactive helpers ----

uint8_t CUsbDeviceCore::DecayKeyBrightness(int position, int mode) {
  return ::DecayKeyBrightness(reactive_, position, mode);
}
void CUsbDeviceCore::LightPressedColumns() { ::LightPressedColumns(reactive_); }
void CUsbDeviceCore::RotateColumns(bool upward) { ::RotateColumns(reactive_, upward); }
void CUsbDeviceCore::ClearReactiveBuffers() { ::ClearReactiveBuffers(reactive_); }
void CUsbDeviceCore::RotateColumnRange(int count, bool upward) {
  ::RotateColumnRange(reactive_, count, upward);
}

// ---- Parameters and identity ----

void CUsbDeviceCore::SetLightInfo(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  // The four words are copied into the record in memory order, so w0 supplies its first four
  // bytes.
  const uint32_t words[4] = {w0, w1, w2, w3};
  uint8_t bytes[sizeof(words)];
  std::memcpy(bytes, words, sizeof(words));
  LightInfoRecord light;
  std::memcpy(&light, bytes, sizeof(light));
  SetLightRecord(light);
}

void CUsbDeviceCore::SetLightRecord(const LightInfoRecord& light) {
  // The old record is read before the new one is stored, so a changed effect can be detected
  // below.
  const LightInfoRecord previous = GetLightInfo();
  SetLightInfoRecord(light);  // effect or speed may have changed
  // The profile document and the mirrored state follow the record. RestartEffect runs only when
  // the effect number changed, so a colour or speed change keeps the running animation.
  if (CBasicProfiledata* document = ProfileDocument()) document->WriteLightInfo(light);
  MirrorLightIntoState(light);
  if (light.SelectItem != previous.SelectItem) RestartEffect(light.SelectItem);
}

void CUsbDeviceCore::SetLightInfoRecord(const LightInfoRecord& light) {
  {
    std::lock_guard<std::mutex> lock(infoLock_);
    lightInfo_ = light;
  }
  // The wake happens after the lock is released; the thread copies the record into passInfo_ on
  // its next pass.
  WakeLightingThread();
}

LightInfoRecord CUsbDeviceCore::GetLightInfo() const {
  std::lock_guard<std::mutex> lock(infoLock_);
  return lightInfo_;
}

void CUsbDeviceCore::SetAudioLightInfo(uint32_t w0, uint32_t w1, uint32_t w2) {
  const uint32_t words[3] = {w0, w1, w2};
  AudioLightRecord audio;
  // Only as many bytes as both hold are copied; if the record is larger, its tail keeps its
  // default.
  std::memcpy(&audio, words, std::min(sizeof(audio), sizeof(words)));
  {
    std::lock_guard<std::mutex> lock(infoLock_);
    audioLight_ = audio;
  }
  if (CBasicProfiledata* document = ProfileDocument()) document->WriteAudioLightInfo(audio);
}

AudioLightRecord CUsbDeviceCore::GetAudioLightInfo() const {
  std::lock_guard<std::mutex> lock(infoLock_);
  return audioLight_;
}

void CUsbDeviceCore::SetUpDevice(int kind, const char* folderName, int keys, int lights,
                                 std::vector<int> effectCodes) {
  // The folder name must be set before GetDefaultProfilePath reads it to build the document's
  // default path.
  SetProductKind(kind, 0);
  SetDeviceFolderName(folderName);
  SetKeyCount(keys);
  SetLightCount(lights);
  if (CBasicProfiledata* document = ProfileDocument())
    document->SetDefaultProfilePath(GetDefaultProfilePath());
  effectCodes_ = std::move(effectCodes);
}

void CUsbDeviceCore::SetKeyCount(int count) { keyCount_ = std::max(count, 0); }

void CUsbDeviceCore::SetLightCount(int count) {
  // Negative counts become 0. The frame, preview and overlay list are each resized under their own
  // lock.
  count = std::max(count, 0);
  {
    std::lock_guard<std::mutex> frame(frameLock_);
    frame_.assign(static_cast<size_t>(count), PreviewColour{});
  }
  {
    std::lock_guard<std::mutex> preview(previewLock_);
    preview_.assign(static_cast<size_t>(count), 0);
  }
  {
    std::lock_guard<std::recursive_mutex> overlay(overlayLock_);
    overlays_.assign(static_cast<size_t>(count), LightModeRecord{});
  }
  // The count is stored last, after every buffer has the new size.
  lightCount_ = count;
}

void CUsbDeviceCore::SetProductKind(int kind, int variant) {
  deviceKind_.store(kind);
  kindVariant_ = variant;
}

void CUsbDeviceCore::SetIdentity(const InterfaceEntry& identity) {
  identity_ = identity;
  deviceKind_.store(identity.kind);
}

void CUsbDeviceCore::SetStatusText(const std::string& text) {
  // Status text is kept only for devices with a battery; otherwise the call does nothing.
  if (batteryPresent_) statusText_ = text;
}

// Binds the uuid, loads the profile and its lighting, then writes the settings block and returns
// that step's report.
ProfileWriteResult CUsbDeviceCore::ApplyProfile(const std::string& uuid) {
  SetProfileUuid(uuid);
  LoadProfile();
  return WriteProfileToDevice(false);
}

ProfileWriteResult CUsbDeviceCore::WriteProfileToDevice(bool whole) {
  // The settings block is the only step here: there is nothing for `whole`
  // to go on to after it.
  (void)whole;
  ProfileWriteResult r;
  r.connected = channel_.IsOpen();
  if (!r.connected) return r;
  // 1: the device took the block. Anything else is reported, never taken
  // for success.
  const int written = WriteSystemSettings(0, 0, 1);
  // Only a result of 1 maps to kCommandSuccess; any other value, 0 included, is reported as
  // kCommandNoReply.
  r.settings = written == 1 ? kCommandSuccess : kCommandNoReply;
  return r;
}

int CUsbDeviceCore::SetSoftwareLighting(int on) {
  softwareLighting_.store(on);
  // Only a keyboard gets the enable command; other kinds, and turning software lighting off,
  // return 1 without talking to the device.
  if (on != 0 && deviceKind_.load() == kKindKeyboard) return channel_.EnableSoftwareLighting();
  return 1;
}

std::string CUsbDeviceCore::GetUserDeviceFolder() const {
  return UserDeviceFolder(deviceFolderName_);
}
std::string CUsbDeviceCore::GetDefaultDataFolder() const { return DefaultDataFolder(); }
std::string CUsbDeviceCore::GetDefaultProfilePath() const {
  return DefaultProfilePath(deviceFolderName_);
}

void CUsbDeviceCore::ArmTabTimer(int id, int ms) {
  // The sink is loaded atomically, and with no page attached no timer is armed.
  if (IDevicePageSink* sink = sink_.load()) sink->ArmTabTimer(id, ms);
}

// ---- Stopping threads ----

void CUsbDeviceCore::StopThread(ThreadSlot& slot, int waitMs, CHidDevice* cancel) {
  // A slot whose thread never started or was already joined has nothing to stop.
  if (!slot.thread.joinable()) return;
  bool ended = false;
  {
    std::unique_lock<std::mutex> lock(slot.mutex);
    // stop is set under the slot mutex, so a thread testing it in a wait predicate cannot miss the
    // notify.
    slot.stop = true;
    slot.wake.notify_all();
  }
  // A blocking read never sees stop, so the cancel event is what makes it return.
  if (cancel) cancel->SetCancelEvent();  // a pending read returns
  {
    std::unique_lock<std::mutex> lock(slot.mutex);
    // done is the thread body's last step, and this first wait is bounded by waitMs.
    ended = slot.wake.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return slot.done; });
  }
  DebugOutput(ended ? "线程退出：：对象处于激发状态\n" : "线程退出：：对象处于非激发状态，超时\n");
  // Every wait inside the threads is bounded or cancelled, so waiting on is
  // enough; a thread is never abandoned while it may hold a lock.
  while (!ended && cancel) {
    // Each round cancels again, in case the earlier cancel arrived before the read began, then
    // waits another waitMs.
    std::unique_lock<std::mutex> lock(slot.mutex);
    if (slot.done) break;
    lock.unlock();
    cancel->SetCancelEvent();
    lock.lock();
    ended = slot.wake.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return slot.done; });
  }
  // Without a cancel handle, join waits as long as the thread takes after the first bounded wait.
  slot.thread.join();
}

void CUsbDeviceCore::StopThreads() {
  // The lighting thread stops first, then both listener slots; each DetachListener also closes its
  // interface.
  StopThread(lighting_, LightingStopWaitMs(), nullptr);
  DetachListener(kKindKeyboard);
  DetachListener(kKindKeyboardReceiver);
}

// ---- Lighting thread ----

bool CUsbDeviceCore::NeedsEveryPass() const { return overlay_.Animated(); }

void CUsbDeviceCore::RunCustomEffect(uint32_t ticks, uint64_t nowMs) {
  (void)ticks;  // the player times its steps by the clock
  // Draws into frame_ after the effect steps; the lighting thread holds frameLock_ and
  // customEffectLock_ around this call.
  player_.Play(frame_, nowMs);
}

void CUsbDeviceCore::RunOverlayPass(uint32_t ticks, uint64_t nowMs) {
  (void)ticks;
  overlay_.Apply(frame_, nowMs);
}

// Frame period: 50 ms through the receiver, 10 ms wired.
uint32_t CUsbDeviceCore::FramePeriodMs() { return channel_.IsDongleMode() ? 50 : 10; }

void CUsbDeviceCore::StartLightingThread() {
  // A thread that is still running is left alone; a finished one is joined before a new one
  // starts.
  if (lighting_.thread.joinable()) {
    std::lock_guard<std::mutex> lock(lighting_.mutex);
    if (!lighting_.done) return;
  }
  if (lighting_.thread.joinable()) lighting_.thread.join();
  {
    std::lock_guard<std::mutex> lock(lighting_.mutex);
    // The flags are reset before the new thread exists, so it cannot see a stop left over from the
    // last run.
    lighting_.stop = false;
    lighting_.done = false;
    lighting_.kick = false;
    lighting_.input = false;
    lighting_.holding = false;
  }
  lighting_.thread = std::thread([this] {
    NameThisThread("lighting");
    LightingThreadBody();
  });
}

bool CUsbDeviceCore::IsLightingThreadRunning() const {
  std::lock_guard<std::mutex> lock(lighting_.mutex);
  // Joinable but done means the body has returned and the thread is waiting to be joined.
  return lighting_.thread.joinable() && !lighting_.done;
}

void CUsbDeviceCore::WakeLightingThread() {
  {
    std::lock_guard<std::mutex> lock(lighting_.mutex);
    lighting_.kick = true;
  }
  // Notified once the lock is free: a thread woken while it is held would
  // only wait for it, a second wake-up.
  lighting_.wake.notify_all();
}

void CUsbDeviceCore::NoteLightingInput() {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(lighting_.mutex);
    lighting_.input = true;
    // Input is always recorded, but only a thread holding still is woken for it.
    wake = lighting_.holding;
  }
  if (wake) lighting_.wake.notify_all();
}

void CUsbDeviceCore::SetPreviewVisible(bool visible) {
  // exchange returns the old value, so only a real change wakes the thread.
  if (previewVisible_.exchange(visible) != visible) WakeLightingThread();
}

void CUsbDeviceCore::SetLightingPaused(bool paused) {
  // The pause flag lives in the channel; the wake lets the thread go idle or resume at once.
  channel_.SetLightingPaused(paused);
  WakeLightingThread();
}

void CUsbDeviceCore::LightingThreadBody() {
  // The schedule counts from now. It is reset again after each idle stretch, so time spent waiting
  // is not made up in a burst of steps.
  schedule_.Reset(NowMs());
  bool idle = false;
  bool stepped = false;  // a step ran since the last change woke the thread
  bool resumed = false;  // woken from holding still
  std::unique_lock<std::mutex> lock(lighting_.mutex);
  while (!lighting_.stop) {
    // A kick or new input may change the frame, so a step must run before the thread may hold
    // still again.
    if (lighting_.kick || lighting_.input) stepped = false;
    lighting_.kick = false;
    lighting_.input = false;
    if (!channel_.IsOpen() || channel_.IsLightingPaused()) {
      // Nothing to compute until the device connects or the pause ends.
      idle = true;
      // Only stop or kick ends this wait; input alone does not resume a device that is closed or
      // paused.
      lighting_.wake.wait(lock, [&] { return lighting_.stop || lighting_.kick; });
      continue;
    }
    if (idle) {
      schedule_.Reset(NowMs());
      idle = false;
    }
    // The slot lock is released for the pass, so setters and StopThread are not blocked while a
    // frame is computed.
    lock.unlock();
    uint64_t nextWake = 0;
    bool unseen = false;
    bool mayHold = false;
    {
      std::lock_guard<std::mutex> frame(frameLock_);
      {
        std::lock_guard<std::mutex> info(infoLock_);
        // The steps work on a per-pass copy and so see one record for the whole pass; infoLock_ is
        // taken inside frameLock_.
        passInfo_ = lightInfo_;
      }
      // Nobody sees the preview and nothing goes to the device: sleep until
      // the page shows again or the effect changes (both wake the thread).
      unseen = !previewVisible_.load() && !StreamsFrames();
    }
    if (unseen) {
      lock.lock();
      idle = true;
      if (!lighting_.stop && !lighting_.kick) {
        lighting_.wake.wait(lock, [&] { return lighting_.stop || lighting_.kick; });
      }
      continue;
    }
    {
      std::lock_guard<std::mutex> frame(frameLock_);
      const uint64_t now = NowMs();
      const int threshold = LightingThreshold();
      // Streaming to the device uses the frame period; a preview alone runs no faster than the
      // larger of that period and kPreviewPeriodMs.
      const uint32_t period =
          StreamsFrames() ? FramePeriodMs() : std::max(FramePeriodMs(), kPreviewPeriodMs);
      const bool everyPass = NeedsEveryPass();
      // The plan gives the number of effect steps due, the ticks for the custom and overlay
      // passes, and the time to wake next.
      LightingPlan plan = schedule_.Plan(now, threshold, period, everyPass);
      // A held frame changes only in a step: what woke the thread shows at
      // once, not a frame period later.
      if (resumed && threshold >= 0 && plan.steps == 0) plan.steps = 1;
      // resumed applies to one pass only; when no step is due after a hold, the block above forces
      // one.
      resumed = false;
      // Every due step runs at the same now, so a late pass catches up several steps at once.
      for (uint32_t i = 0; i < plan.steps; ++i) RunEffectStep(now);
      if (plan.steps > 0) stepped = true;
      // Holding still needs a step since the last wake, a stepped effect (threshold 0 or more) and
      // nothing that must run every pass.
      mayHold = stepped && threshold >= 0 && !everyPass;
      // A negative threshold marks a custom effect, which the player draws on every pass instead
      // of by steps.
      if (threshold < 0) {
        std::lock_guard<std::recursive_mutex> custom(customEffectLock_);
        RunCustomEffect(plan.ticks, now);
      }
      {
        std::lock_guard<std::recursive_mutex> overlay(overlayLock_);
        // Overlays go on after the effect and custom passes, so they draw over them; the frame is
        // then published whole.
        RunOverlayPass(plan.ticks, now);
      }
      PublishFrame();
      nextWake = plan.nextWakeMs;
    }
    // The pass is counted and reported with neither frameLock_ nor the slot lock held.
    lightingPasses_.fetch_add(1);
    OnFramePublished(NowMs());
    // HoldsStill is asked only when mayHold is already true.
    const bool still = mayHold && HoldsStill();
    lock.lock();
    if (still) {
      // Nothing changes until something wakes the thread; it then counts
      // afresh, as after a pause.
      idle = true;
      resumed = true;
      // holding tells NoteLightingInput that input must wake the thread now.
      lighting_.holding = true;
      lighting_.wake.wait(lock,
                          [&] { return lighting_.stop || lighting_.kick || lighting_.input; });
      lighting_.holding = false;
      continue;
    }
    const uint64_t now = NowMs();
    // Sleeps until the plan's next wake. A kick or stop cuts the sleep short, and a due time
    // already past skips it.
    if (nextWake > now && !lighting_.stop && !lighting_.kick)
      lighting_.wake.wait_for(lock, std::chrono::milliseconds(nextWake - now),
                              [&] { return lighting_.stop || lighting_.kick; });
  }
  lock.unlock();
  // The exit line is written without the lock. done is set last and notified, which ends
  // StopThread's wait.
  DebugOutput(LightingExitLine());
  lock.lock();
  lighting_.done = true;
  lighting_.wake.notify_all();
}

// ---- Listener threads ----

CUsbDeviceCore::ListenerSlot CUsbDeviceCore::SlotOfKind(int kind) {
  // Receiver kinds use the receiver slot, and every other kind shares the wired slot.
  return IsReceiverKind(static_cast<uint16_t>(kind)) ? kReceiverListener : kWiredListener;
}

std::recursive_mutex& CUsbDeviceCore::LockOfSlot(ListenerSlot slot) {
  return slot == kReceiverListener ? listener_.DongleOpenLock() : listener_.IoLock();
}

CHidDevice& CUsbDeviceCore::RecordOfSlot(ListenerSlot slot) {
  return slot == kReceiverListener ? listener_.DongleInterface() : listener_.WiredInterface();
}

bool CUsbDeviceCore::IsListenerAttached(int kind) const {
  return listeners_[SlotOfKind(kind)].thread.joinable();
}

bool CUsbDeviceCore::AttachListener(const std::string& path, int kind) {
  const ListenerSlot index = SlotOfKind(kind);
  ThreadSlot& slot = listeners_[index];
  // A running listener is not started twice; the call reports whether its interface is open.
  if (slot.thread.joinable()) return RecordOfSlot(index).IsOpen();
  bool opened = false;
  {
    std::lock_guard<std::recursive_mutex> lock(LockOfSlot(index));
    CHidDevice& record = RecordOfSlot(index);
    // The record is closed and reopened under the slot's interface lock, and the result is kept in
    // listenerOpen_.
    record.Close();
    opened = record.Open(path, true, true, true, false);
    listenerOpen_[index].store(opened);
  }
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.stop = false;
    slot.done = false;
    slot.kick = false;
  }
  // The thread starts even when the open failed; it then waits for a kick or stop.
  slot.thread = std::thread([this, index] {
    NameThisThread(index == kReceiverListener ? "listen-dongle" : "listen-wired");
    ListenerThreadBody(index);
  });
  return opened;
}

bool CUsbDeviceCore::ReattachListener(const std::string& path, int kind) {
  // The old thread is stopped and its record closed before the new one starts, so the two never
  // share the record.
  DetachListener(kind);
  return AttachListener(path, kind);
}

void CUsbDeviceCore::DetachListener(int kind) {
  const ListenerSlot index = SlotOfKind(kind);
  // Passing the record lets StopThread cancel a blocking read.
  StopThread(listeners_[index], ListenerStopWaitMs(), &RecordOfSlot(index));
  // The record is closed under the interface lock, after the thread has been joined.
  std::lock_guard<std::recursive_mutex> lock(LockOfSlot(index));
  listenerOpen_[index].store(false);
  RecordOfSlot(index).Close();
}

void CUsbDeviceCore::ListenerThreadBody(ListenerSlot index) {
  ThreadSlot& slot = listeners_[index];
  CHidDevice& record = RecordOfSlot(index);
  std::vector<uint8_t> report;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(slot.mutex);
      if (slot.stop) break;
      if (!record.IsOpen()) {
        // Closed: nothing to read until the record is attached again.
        slot.wake.wait(lock, [&] { return slot.stop || slot.kick; });
        slot.kick = false;
        continue;
      }
    }
    // The buffer is resized each round to the interface's input report length, at least one byte,
    // since a reopen may change it.
    report.assign(std::max<size_t>(record.InputReportByteLength(), 1), 0);
    uint32_t length = 0;
    // kHidInfinite makes the read block until a report arrives or the cancel event fires.
    if (!record.ReadReport(report.data(), static_cast<uint32_t>(report.size()), &length,
                           kHidInfinite)) {
      // Cancelled, or the interface went away: the discovery code detaches
      // or reattaches it. Wait a little (or for the stop) before reading again
      // so a dead interface does not spin.
      std::unique_lock<std::mutex> lock(slot.mutex);
      slot.wake.wait_for(lock, std::chrono::milliseconds(100),
                         [&] { return slot.stop || slot.kick; });
      slot.kick = false;
      continue;
    }
    int code = -1;
    {
      // Parsing uses the record's preparsed data under the interface lock, so the record cannot be
      // closed during the parse.
      std::lock_guard<std::recursive_mutex> lock(LockOfSlot(index));
      if (record.InputItemCount() > 0 &&
          CHidDevice::UnpackInputReport(report.data(), length, HidReportType::Input,
                                        record.InputDataItems(), record.InputItemCount(),
                                        record.PreparsedData())) {
        const HidDataItem& item = record.InputDataItems()[0];
        // Only the first usage of the first data item becomes the event code.
        if (!item.usageList.empty()) code = item.usageList[0];
      }
    }
    if (code <= 0) continue;  // no usage on: not an event
    DebugOutput("接收到自动添加设备的同步信息要求  TEST");
    OnListenerEvent(index, code);
  }
  DebugOutput(ListenerExitLine());
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.done = true;
  slot.wake.notify_all();
}

void CUsbDeviceCore::OnDeviceEvent(int code) {
  // Only the two sync codes are acted on; every other code is ignored.
  if (code != kEventSync && code != kEventSyncReload) return;
  DebugOutput("接收到自动添加设备的同步信息要求");
  if (code == kEventSyncReload) RequestProfileReloadOnNextSync();
  // The page runs the sync when its timer fires after SyncTimerDelayMs, and any reload request is
  // left for it to take.
  ArmTabTimer(IDevicePageSink::kSyncTimer, SyncTimerDelayMs());
}

std::string CUsbDeviceCore::BindDocumentPaths(CBasicProfiledata& document) const {
  const std::string folder = GetUserDeviceFolder();
  document.SetDefaultProfilePath(GetDefaultProfilePath());
  const std::string& stem = ProfileStem();
  // No path is bound when the stem or folder is empty, or when the stem holds '/'; the empty
  // return tells callers nothing is bound.
  if (stem.empty() || folder.empty() || stem.find('/') != std::string::npos) return {};
  // The folder is joined without adding a separator, so folder "d/" and stem "p1" give
  // "d/p1.Json".
  const std::string path = folder + stem + ".Json";
  document.SetProfilePath(path);
  // The light library is the device's, not the profile's: <folder><stem>.config.
  if (!LightLibraryStem().empty())
    document.SetLightLibraryPath(folder + LightLibraryStem() + ".config");
  return path;
}

void CUsbDeviceCore::SaveDocument(CBasicProfiledata& document, const std::string& path,
                                  const char* failureLine) {
  if (path.empty()) return;
  // A failed save is only logged, with the path filled into the caller's format line.
  if (!document.SaveProfile()) DebugOutputF(failureLine, path.c_str());
}

void CUsbDeviceCore::SaveDocumentIfChanged(CBasicProfiledata& document, const Json::Value& before,
                                           const std::string& path, const char* failureLine) {
  // Saves only when the document's section differs from the snapshot taken before the change.
  if (document.Section() == before) return;
  SaveDocument(document, path, failureLine);
}

// ---- Profile ----

void CUsbDeviceCore::BindProfilePaths() {
  if (CBasicProfiledata* document = ProfileDocument()) profilePath_ = BindDocumentPaths(*document);
}

void CUsbDeviceCore::SaveProfile() {
  CBasicProfiledata* document = ProfileDocument();
  if (document == nullptr) return;
  const std::string line = std::string(DebugName()) + "配置保存失败 %s\n";
  SaveDocument(*document, profilePath_, line.c_str());
}

bool CUsbDeviceCore::SaveBoundProfile() {
  CBasicProfiledata* document = ProfileDocument();
  // With no document or no bound path there is nothing to save, which counts as success.
  if (document == nullptr || profilePath_.empty()) return true;
  return document->SaveProfile();
}

void CUsbDeviceCore::SetDeviceIndex(int index) {
  deviceIndex_ = index;
  // The document always gets index 0, whatever index the device has.
  if (CBasicProfiledata* document = ProfileDocument()) document->SetDeviceIndex(0);
}

void CUsbDeviceCore::LoadProfileState(const std::string& path) {
  CBasicProfiledata* document = ProfileDocument();
  // Callers here check for a missing document before calling, since this uses it without a check.
  document->SetProfilePath(path);
  document->Load(path);
}

bool CUsbDeviceCore::LoadDefaultProfileState(const std::string& path) {
  CBasicProfiledata* document = ProfileDocument();
  // Loads the defaults, then retargets the document, so SaveProfile writes them over the bound
  // profile's file.
  document->Load(document->GetDefaultProfilePath());
  document->SetProfilePath(path);
  return document->SaveProfile();
}

int CUsbDeviceCore::LoadProfile() {
  CBasicProfiledata* document = ProfileDocument();
  if (document == nullptr) return 0;
  BindProfilePaths();
  // Without a bound path the defaults are loaded, and the path is cleared afterwards so a later
  // save does not overwrite the default file.
  LoadProfileState(profilePath_.empty() ? GetDefaultProfilePath() : profilePath_);
  if (profilePath_.empty()) document->SetProfilePath({});
  LoadLightingFromProfile();
  return 1;
}

void CUsbDeviceCore::LoadDefaultProfile() {
  CBasicProfiledata* document = ProfileDocument();
  if (document == nullptr) return;
  BindProfilePaths();
  if (profilePath_.empty()) {
    // No profile bound: the defaults are shown, and saved nowhere (the
    // document would otherwise write them over the file it last named).
    LoadProfileState(GetDefaultProfilePath());
    document->SetProfilePath({});
  } else if (!LoadDefaultProfileState(profilePath_)) {
    const std::string line = std::string(DebugName()) + "默认配置保存失败 %s\n";
    DebugOutputF(line.c_str(), profilePath_.c_str());
  }
  LoadLightingFromProfile();
  // The page is redrawn only after the lighting has been reloaded.
  ApplyStateToPage();
}

int CUsbDeviceCore::LoadLightingFromProfile() {
  CBasicProfiledata* document = ProfileDocument();
  if (document == nullptr) return 0;
  // The old record is read before the profile's record replaces it, to decide below whether to
  // restart.
  const LightInfoRecord previous = GetLightInfo();
  const LightInfoRecord light = document->ReadLightInfo();
  const AudioLightRecord audio = document->ReadAudioLightInfo();
  {
    std::lock_guard<std::mutex> lock(infoLock_);
    // Light and audio records change together under one lock, so readers see both from the same
    // profile.
    lightInfo_ = light;
    audioLight_ = audio;
  }
  MirrorLightIntoState(light);
  {
    std::lock_guard<std::recursive_mutex> lock(overlayLock_);
    overlays_ = document->GetLightList();
    overlay_.Load(overlays_);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(customEffectLock_);
    customSteps_ = document->GetCustomEffect();
    // The custom effect starts again from its first step.
    customStepIndex_ = 0;
    player_.SetSteps(customSteps_);
  }
  // A new effect starts again, and so does one whose state comes from the
  // profile; any other goes on with the new parameters.
  const int effect = light.SelectItem;
  if (effect != previous.SelectItem || RestartsOnReload(effect))
    RestartEffect(effect);
  else
    WakeLightingThread();
  return 1;
}

void CUsbDeviceCore::ApplyStateToPage() {
  if (IDevicePageSink* sink = PageSink()) sink->ShowDeviceState();
}

// ---- Key assignments and macros ----

void CUsbDeviceCore::RefreshNameLists() {
  // Only devices that keep macros have name lists.
  if (!KeepsMacros()) return;
  macroNames_.clear();
  const std::string folder = GetUserDeviceFolder();
  if (folder.empty()) return;
  for (const MacroEntry& entry : CMacroLibrary(folder).ListMacros())
    macroNames_.push_back(entry.name);
}

int CUsbDeviceCore::MacroCount() const {
  const std::string folder = GetUserDeviceFolder();
  return folder.empty() ? 0 : CMacroLibrary(folder).Count();
}

void CUsbDeviceCore::ValidateMacroAssignments() {
  if (!KeepsMacros()) return;
  RefreshNameLists();
  std::vector<KeyAssignmentRecord> keys = keys_;
  // When the validation returns false, keys_ and the page are left as they were, because the check
  // ran on a copy.
  if (!::ValidateMacroAssignments(keys, static_cast<int>(macroNames_.size()))) return;
  SetKeyAssignments(keys);
  RefreshNameLists();
  ApplyStateToPage();
}

void CUsbDeviceCore::SetKeyAssignments(const std::vector<KeyAssignmentRecord>& keys) {
  keys_ = keys;
  if (CBasicProfiledata* document = ProfileDocument()) document->SetKeyList(keys_);
}

void CUsbDeviceCore::StoreSelectedKeyAssignment(const KeyAssignmentRecord& record) {
  // With no key selected or the index out of range, nothing is stored.
  if (selectedKey_ < 0 || static_cast<size_t>(selectedKey_) >= keys_.size()) return;
  KeyAssignmentRecord& entry = keys_[static_cast<size_t>(selectedKey_)];
  // Only the three codes are copied; the entry's other fields stay as they were.
  entry.Fn.code = record.Fn.code;
  entry.Normal.code = record.Normal.code;
  entry.Default.code = record.Default.code;
  if (CBasicProfiledata* document = ProfileDocument()) document->SetKeyList(keys_);
}

// ---- Power ----

bool CUsbDeviceCore::ReadPowerStatus() {
  // While the hold is set no read is tried, and the last status stays.
  if (powerQueryHold_) return false;
  PowerStatus status;
  if (!::ReadPowerStatus(channel_, status)) return false;
  power_ = status;
  powerRead_ = true;
  // The handler runs only after a successful read and is given the stored copy.
  if (powerHandler_) powerHandler_(power_);
  return true;
}

bool CUsbDeviceCore::WirelessLinkAnswers() {
  // Needs an open channel in dongle mode; a wired channel returns false without querying the link.
  return channel_.IsOpen() && channel_.IsDongleMode() && channel_.QueryWirelessLink();
}
