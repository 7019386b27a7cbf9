/*
 * Drives synchronised lighting across several devices. A worker thread in CSyncLighting::Run asks
 * a CSyncStepper for one packed colour per step and writes it into every light of each paused
 * device's preview. Start, Wake and RequestStop set flags under the mutex and then notify the
 * condition variable. Run takes up a new state only when changed_ is set, which also restarts its
 * timing. Step intervals follow the speed level, and a table per device kind maps page effects to
 * device mode numbers in both directions.
 */
#include "devices/sync_lighting.h"

#include <algorithm>
#include <chrono>

#include "devices/lighting_tables.h"
#include "devices/usb_device_core.h"
#include "platform/debug_output.h"

namespace {

// Mode numbers of the common effects (breathing, steady, blink, colour
// cycle, off) per device kind. Kind 4 shares the mode table of kinds 3 and 7.
struct KindModes {
  int kind;
  int modes[5];
};
constexpr KindModes kModes[] = {
    {1, {5, 6, 23, 4, 20}}, {2, {2, 3, 4, 1, 9}}, {3, {2, 3, 4, 1, 8}},
    {4, {2, 3, 4, 1, 8}},   {7, {2, 3, 4, 1, 8}},
};

const KindModes* ModesOf(int kind) {
  for (const KindModes& k : kModes)
    if (k.kind == kind) return &k;
  return nullptr;
}

// Milliseconds between steps for speed levels 0 to 4. Blink multiplies the value by 100 for its
// toggle period, so level 0 toggles every 2800 ms.
constexpr int kStepIntervals[5] = {28, 23, 18, 13, 7};

// Red goes in the low byte and brightness in the top byte, the same layout as
// CUsbDeviceCore::Pack.
uint32_t Pack(uint8_t r, uint8_t g, uint8_t b, uint8_t brightness) {
  return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{brightness} << 24;
}

uint64_t SteadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

int SyncEffectOfMode(int kind, int mode) {
  const KindModes* k = ModesOf(kind);
  if (k == nullptr) return -1;
  for (int e = 0; e < 5; ++e)
    if (k->modes[e] == mode) return e;
  return -1;
}

int SyncModeOfEffect(int kind, int effect) {
  const KindModes* k = ModesOf(kind);
  if (k == nullptr || effect < 0 || effect > 4) return -1;
  return k->modes[effect];
}

int SyncStepInterval(int speedLevel) {
  // Levels outside 0 to 4 give 0; Run then waits at least 1 ms per step.
  return speedLevel >= 0 && speedLevel < 5 ? kStepIntervals[speedLevel] : 0;
}

uint32_t CSyncStepper::Step(uint64_t nowMs) {
  // A brightness level above 4 uses level 4's value.
  const uint8_t level = kBrightnessLevels[std::min<size_t>(state_.brightnessLevel, 4)];
  const WheelColour fixed{state_.red, state_.green, state_.blue};
  switch (state_.effect) {
    case SyncLightingState::kBreathing: {
      // The phase cycles through 0 to 127, forward or backward by direction; going backward from 0
      // gives 127.
      if (state_.direction != 0)
        phase_ = (phase_ + 1) % 128;
      else
        phase_ = phase_ == 0 ? 127 : phase_ - 1;
      WheelColour c = fixed;
      if (state_.colourful != 0) {
        // Both phase 0 and phase 1 advance the wheel, so it moves 32 places per breathing cycle.
        if (phase_ == 0 || phase_ == 1) wheel_ = (wheel_ + 16) % 192;
        c = kColourWheel[static_cast<size_t>(wheel_)];
      }
      const auto brightness =
          static_cast<uint8_t>(level * kBreathingCurve[static_cast<size_t>(phase_)] / 256);
      return Pack(c.red, c.green, c.blue, brightness);
    }
    case SyncLightingState::kSteady:
      return Pack(fixed.red, fixed.green, fixed.blue, level);
    case SyncLightingState::kBlink: {
      const uint64_t period = static_cast<uint64_t>(SyncStepInterval(state_.speedLevel)) * 100;
      // The light toggles once a full period has passed; a period of 0 toggles it on every step.
      if (nowMs - lastToggleMs_ >= period) {
        blinkOn_ = !blinkOn_;
        lastToggleMs_ = nowMs;
        // The wheel moves 14 places per toggle and restarts at 0, not at the remainder, once it
        // reaches 192.
        wheel_ += 14;
        if (wheel_ >= 192) wheel_ = 0;
      }
      // While the blink is off, every light gets colour 0 with zero brightness.
      if (!blinkOn_) return 0;
      const WheelColour c =
          state_.colourful != 0 ? kColourWheel[static_cast<size_t>(wheel_)] : fixed;
      return Pack(c.red, c.green, c.blue, level);
    }
    case SyncLightingState::kColourCycle: {
      wheel_ = (wheel_ + 1) % 192;
      const WheelColour c = kColourWheel[static_cast<size_t>(wheel_)];
      return Pack(c.red, c.green, c.blue, level);
    }
    default:
      return 0;
  }
}

void CSyncLighting::Start(const SyncLightingState& state, std::vector<CUsbDeviceCore*> devices) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
    // Only the pointers are stored, so the devices must outlive the run.
    devices_ = std::move(devices);
    changed_ = true;
  }
  wake_.notify_all();
}

void CSyncLighting::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_ = true;
  }
  wake_.notify_all();
}

void CSyncLighting::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

uint64_t CSyncLighting::Steps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return steps_;
}

bool CSyncLighting::Active() const {
  // Run steps only while some device is open with its lighting paused, the same paused test that
  // picks the devices it writes.
  return std::any_of(devices_.begin(), devices_.end(), [](CUsbDeviceCore* d) {
    return d->Channel().IsOpen() && d->Channel().IsLightingPaused();
  });
}

void CSyncLighting::Run(const std::function<bool()>& stopRequested) {
  CSyncStepper stepper;
  std::unique_lock<std::mutex> lock(mutex_);
  // Stops on RequestStop or on the owner's callback; the callback is checked only when the loop
  // comes round.
  auto stopping = [&] { return stop_ || (stopRequested && stopRequested()); };
  uint64_t nextDue = 0;
  while (!stopping()) {
    if (changed_) {
      changed_ = false;
      stepper.SetState(state_);
      // A new state restarts the timing, so its first step is due at once.
      nextDue = SteadyMs();
    }
    if (!Active()) {
      // Nothing to show: sleep until Start(), Wake() or RequestStop(). The
      // bound only lets an owner that sets its stop event without calling
      // RequestStop() be seen at all.
      wake_.wait_for(lock, std::chrono::seconds(10), [&] { return stop_ || changed_; });
      continue;
    }
    const uint64_t now = SteadyMs();
    if (now < nextDue) {
      wake_.wait_for(lock, std::chrono::milliseconds(nextDue - now),
                     [&] { return stop_ || changed_; });
      continue;
    }
    // The next step is due one interval later, and at least 1 ms later, so an interval of 0 cannot
    // make the loop spin.
    nextDue = now + static_cast<uint64_t>(std::max(1, SyncStepInterval(state_.speedLevel)));
    const uint32_t colour = stepper.Step(now);
    ++steps_;
    for (CUsbDeviceCore* device : devices_) {
      // Devices whose lighting is not paused keep their own preview colours.
      if (!device->Channel().IsLightingPaused()) continue;
      for (int light = 0; light < device->LightCount(); ++light)
        device->SetPreviewColour(light, colour);
    }
  }
  DebugOutput("同步灯光线程设定退出");
}
