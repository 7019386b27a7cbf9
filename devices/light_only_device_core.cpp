/*
 * Keeps the device's 21-byte lighting block as the object's device state, reads it from parameter
 * memory and writes a converted copy back. ReadDeviceSettings, also reached through
 * OnDeviceSyncRequest, decodes a fresh block into state_ and moves the old one to previousState_,
 * then updates the in-memory light record. WriteSystemSettings first fills the bytes the program
 * does not own from one raw read when no read has happened yet, then sends a copy with the effect
 * code and the device speed. stateLock_ guards the state, and frameLock_ guards the lighting
 * thread's counters and buffers. The lighting thread waits LightOnlyEffectThreshold ticks between
 * the steps RunEffectStep picks.
 */
#include "devices/light_only_device_core.h"

#include <algorithm>

#include "devices/preview_steps.h"
#include "devices/settings_block.h"
#include "link/command_result.h"
#include "platform/debug_output.h"

namespace {

// Indexed by page speed after clamping: speed 0 waits 8 ticks, speed 4 waits 1.
constexpr uint8_t kStepThresholds[5] = {8, 6, 4, 2, 1};

}  // namespace

int LightOnlyEffectThreshold(int effect, int speed) {
  // Negative numbers, the custom effect 5 and anything past off (8) give -1, while 6 and 7 pass;
  // for example effect 3 at speed 7 clamps to 4 and returns 1.
  if (effect < 0 || effect == kLightEffectCustom || effect > kLightEffectOff) return -1;
  return kStepThresholds[std::clamp(speed, 0, 4)];
}

CLightOnlyDeviceCore::CLightOnlyDeviceCore(const Traits& traits) : traits_(traits) {}

// ---- State ----

LightBlockState CLightOnlyDeviceCore::DeviceState() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return state_;
}

LightBlockState CLightOnlyDeviceCore::PreviousDeviceState() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return previousState_;
}

bool CLightOnlyDeviceCore::SettingsRead() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return settingsRead_;
}

void CLightOnlyDeviceCore::MirrorLightIntoState(const LightInfoRecord& light) {
  std::lock_guard<std::mutex> lock(stateLock_);
  state_[1] = light.SelectItem;
  // Light and Speed are capped at kMaxLightLevel; byte 3 keeps the page speed and is converted
  // only in the copy that is sent.
  state_[2] = std::min(light.Light, kMaxLightLevel);
  state_[3] = std::min(light.Speed, kMaxLightLevel);
  // Without directionInBlock byte 4 is left alone, so it keeps the device's value.
  if (traits_.directionInBlock) state_[4] = light.Fx != 0 ? 1 : 0;
  state_[5] = light.MultiColor != 0 ? 1 : 0;
  state_[6] = light.Red;
  state_[7] = light.Green;
  state_[8] = light.Blue;
}

void CLightOnlyDeviceCore::RestartEffect(int effect) {
  (void)effect;
  {
    // The counters and buffers belong to the lighting thread, which only
    // touches them under frameLock_.
    std::lock_guard<std::mutex> frame(frameLock_);
    counters_ = EffectCounters{};
    ::ClearReactiveBuffers(reactive_);
  }
  // Called after frameLock_ is released, so the woken thread can take the lock.
  WakeLightingThread();
}

// ---- Device ----

int CLightOnlyDeviceCore::ReadRawBlock(int profile, uint8_t* block, uint8_t& active) {
  return ReadParameterBlock(channel_, profile, block, kLightBlockReadSize, kLightBlockReadStride,
                            active);
}

int CLightOnlyDeviceCore::ReadBlockOf(int profile, LightBlockState& block, uint8_t& active) {
  uint8_t raw[kLightBlockReadSize] = {};
  const int read = ReadRawBlock(profile, raw, active);
  // Cleared before the result is checked, so a failed read hands back an all-zero block.
  block.fill(0);
  if (read != kCommandSuccess) return read;
  DeviceLightState decoded;
  DecodeBlockHead(raw, active, effectCodes_, decoded);
  // DecodeBlockHead puts the page speed in decoded.speed; writing it back here means all of the
  // first 21 bytes (of the 30 read) are in the object's numbering.
  raw[3] = decoded.speed;  // byte 0 is now the active profile, byte 1 the effect number
  std::copy(raw, raw + kLightBlockSize, block.begin());
  return read;
}

int CLightOnlyDeviceCore::ReadDeviceSettings(int* activeProfile) {
  SetLightingPaused(false);
  LightBlockState raw{};
  uint8_t active = 0;
  const int read = ReadBlockOf(-1, raw, active);
  // Stored before the check, so LastSettingsResult also reports a failed read.
  lastSettingsResult_.store(read);
  if (activeProfile != nullptr) *activeProfile = active;
  if (read != kCommandSuccess) {
    // Nothing the device said: the state and the profile stay as they are.
    DebugOutputF((std::string(DebugName()) + "参数读取失败 %d\n").c_str(), read);
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    // previousState_ is the block before this read and changes only when a read succeeds.
    previousState_ = state_;
    state_ = raw;
    settingsRead_ = true;
  }
  // The preview shows what the device shows; the profile is not changed.
  LightInfoRecord light = GetLightInfo();
  const uint8_t previousEffect = light.SelectItem;
  light.SelectItem = raw[1];
  light.Light = raw[2];
  light.Speed = raw[3];
  if (traits_.directionInBlock) light.Fx = raw[4];
  light.MultiColor = raw[5];
  light.Red = raw[6];
  light.Green = raw[7];
  light.Blue = raw[8];
  SetLightInfoRecord(light);
  // The effect restarts only when the device's effect number differs from the record's.
  if (light.SelectItem != previousEffect) RestartEffect(light.SelectItem);
  return 1;
}

int CLightOnlyDeviceCore::WriteSystemSettings(int profile, int value, int extra) {
  (void)value;
  (void)extra;
  // The raw read happens at most once, and only with an open channel; otherwise state_ is sent as
  // it stands.
  if (!SettingsRead() && channel_.IsOpen()) {
    // The bytes the program does not own come from the device, never zeros.
    uint8_t raw[kLightBlockReadSize] = {};
    uint8_t active = 0;
    const int read = ReadRawBlock(-1, raw, active);
    lastSettingsResult_.store(read);
    if (read != kCommandSuccess) {
      DebugOutputF((std::string(DebugName()) + "参数读取失败 %d\n").c_str(), read);
      return 0;
    }
    std::lock_guard<std::mutex> lock(stateLock_);
    state_[0] = active;
    // Byte 0 takes the active profile read, and byte 4 (when it is not the direction) and bytes 9
    // to 20 take the device's values.
    if (!traits_.directionInBlock) state_[4] = raw[4];
    std::copy(raw + 9, raw + kLightBlockSize, state_.begin() + 9);
    settingsRead_ = true;
  }
  LightBlockState sent = DeviceState();
  // For example, with lastWrittenEffect 4, effect 6 is sent as effect 0.
  if (traits_.lastWrittenEffect >= 0 && sent[1] > traits_.lastWrittenEffect) sent[1] = 0;
  // A number past the end of the code list is sent as the number itself.
  if (sent[1] < effectCodes_.size()) sent[1] = static_cast<uint8_t>(effectCodes_[sent[1]]);
  // Only the copy is converted, so state_ keeps the page speed and two writes send the same bytes.
  sent[3] = SwapSpeed(sent[3]);
  const int result =
      WriteParameterBlock(channel_, profile, sent.data(), sent.size(), kLightBlockWriteStride);
  lastSettingsResult_.store(result);
  if (result != kCommandSuccess) {
    DebugOutputF((std::string(DebugName()) + "参数写入失败 %d\n").c_str(), result);
    return 0;
  }
  return 1;
}

void CLightOnlyDeviceCore::OnDeviceSyncRequest() {
  int active = 0;
  ReadDeviceSettings(&active);
  // Runs whatever the read returned; after a failure the page gets the unchanged state.
  ApplyStateToPage();
}

// ---- Listener ----

void CLightOnlyDeviceCore::OnDeviceEvent(int code) {
  // Every other code is ignored.
  if (code != kEventSync) return;
  DebugOutput("接收到自动添加设备的同步信息要求");
  ArmTabTimer(IDevicePageSink::kSyncTimer, SyncTimerDelayMs());
}

// ---- Lighting thread ----

int CLightOnlyDeviceCore::LightingThreshold() const {
  return LightOnlyEffectThreshold(passInfo_.SelectItem, passInfo_.Speed);
}

void CLightOnlyDeviceCore::RunEffectStep(uint64_t nowMs) {
  (void)nowMs;
  switch (passInfo_.SelectItem) {
    case kLightEffectSpectrum:
      StepSpectrum();
      break;
    case kLightEffectBreathing:
      StepBreathing();
      break;
    case kLightEffectStatic:
      StepStatic();
      break;
    case kLightEffectBlink:
      StepBlink();
      break;
    case kLightEffectOff:
      StepOff();
      break;
    default:
      // Every number without a case of its own, including 0, 6 and 7, goes to the class.
      RunOwnStep(passInfo_.SelectItem);
      break;
  }
}
