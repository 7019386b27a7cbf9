/*
 * Runs a mouse pad whose only function is lighting, keeping its 21-byte settings block as the
 * device state. ReadDeviceSettings takes the pad's block into the state and the light record, and
 * WriteSettingsBlock sends the state back with the effect number and speed converted in the copy
 * sent. Before the first write a block is read once so the bytes the program does not own go back
 * as the pad holds them. Only the sync event from the listener reaches the object, arming the sync
 * timer; the lighting thread draws the pad's effects from passInfo_.
 */
#include "devices/pad/pad_device_core.h"

#include <algorithm>
#include <cstring>

#include "devices/device_kind.h"
#include "devices/pad/pad_effects.h"
#include "devices/preview_steps.h"
#include "devices/settings_block.h"
#include "link/command_result.h"
#include "platform/debug_output.h"
#include "profiles/data_folders.h"
#include "profiles/small_config.h"

namespace {

// The pad's row of the default lighting file; the mode values map an effect number (the index) to
// the pad's effect code.
std::vector<int> PadEffectCodes(const std::string& defaultDataFolder) {
  LightingNames names;
  ReadDefaultLightNames(defaultDataFolder + "default_light.json", kPadLightTableIndex, names);
  return names.modeValues;
}

}  // namespace

CPadDeviceCore::CPadDeviceCore() {
  // The pad is set up with no keys and only its lights.
  SetUpDevice(kKindMousePad, kMousePadFolderName, 0, kPadLightCount,
              PadEffectCodes(GetDefaultDataFolder()));
}

CPadDeviceCore::~CPadDeviceCore() {
  // The threads call this class's hooks: they end before its members go.
  StopThreads();
}

// ---- State ----

PadDeviceState CPadDeviceCore::DeviceState() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return state_;
}

PadDeviceState CPadDeviceCore::PreviousDeviceState() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return previousState_;
}

bool CPadDeviceCore::SettingsRead() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return settingsRead_;
}

void CPadDeviceCore::MirrorLightIntoState(const LightInfoRecord& light) {
  std::lock_guard<std::mutex> lock(stateLock_);
  state_[1] = light.SelectItem;
  // Brightness and speed are capped at kMaxLightLevel and multicolour is stored as 0 or 1; bytes
  // 0, 4 and 9 to 20 stay as the pad gave them.
  state_[2] = std::min(light.Light, kMaxLightLevel);
  state_[3] = std::min(light.Speed, kMaxLightLevel);
  state_[5] = light.MultiColor != 0 ? 1 : 0;
  state_[6] = light.Red;
  state_[7] = light.Green;
  state_[8] = light.Blue;
}

void CPadDeviceCore::RestartEffect(int effect) {
  (void)effect;
  {
    // The counters and buffers belong to the lighting thread, which only
    // touches them under frameLock_.
    std::lock_guard<std::mutex> frame(frameLock_);
    // As for the mouse, without any reactive effects object to reset.
    counters_ = EffectCounters{};
    ::ClearReactiveBuffers(reactive_);
  }
  WakeLightingThread();
}

// ---- Device ----

void CPadDeviceCore::ReadDeviceInfoOnly() {
  if (!channel_.IsOpen()) return;
  // The device info is read inside one config session.
  channel_.BeginConfig();
  channel_.ReadDeviceInfo(deviceInfo_.data());
  channel_.EndConfig();
}

int CPadDeviceCore::ReadSettingsBlock(int profile, PadDeviceState& block, uint8_t& active) {
  uint8_t raw[kPadReadSize] = {};
  // Thirty bytes are read; only on success is byte 3 replaced by the decoded speed.
  const int read = ReadParameterBlock(channel_, profile, raw, kPadReadSize, kPadReadStride, active);
  if (read == kCommandSuccess) {
    DeviceLightState decoded;
    DecodeBlockHead(raw, active, effectCodes_, decoded);
    raw[3] = decoded.speed;
  }
  // The first 21 bytes are copied even when the read failed, so block holds whatever the read left
  // in the zeroed buffer.
  std::copy(raw, raw + kPadSettingsSize, block.begin());
  return read;
}

int CPadDeviceCore::ReadDeviceSettings(int* activeProfile) {
  SetLightingPaused(false);
  PadDeviceState block{};
  uint8_t active = 0;
  const int read = ReadSettingsBlock(-1, block, active);
  // The active profile is handed out even when the read failed.
  if (activeProfile != nullptr) *activeProfile = active;
  if (read != kCommandSuccess) {
    // Nothing the pad said: the state and the profile stay as they are.
    DebugOutputF("鼠标垫参数读取失败 %d\n", read);
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    previousState_ = state_;
    state_ = block;
    settingsRead_ = true;
  }
  // The preview shows what the pad shows; the profile is not changed.
  LightInfoRecord light = GetLightInfo();
  // The effect number before the block is kept so a change of effect restarts the counters.
  const uint8_t previousEffect = light.SelectItem;
  light.SelectItem = block[1];
  light.Light = block[2];
  light.Speed = block[3];
  light.MultiColor = block[5];
  light.Red = block[6];
  light.Green = block[7];
  light.Blue = block[8];
  SetLightInfoRecord(light);
  if (light.SelectItem != previousEffect) RestartEffect(light.SelectItem);
  return 1;
}

int CPadDeviceCore::WriteSystemSettings(int profile, int value, int extra) {
  (void)value;
  (void)extra;
  // Any result other than kCommandSuccess gives 0.
  return WriteSettingsBlock(profile) == kCommandSuccess ? 1 : 0;
}

int CPadDeviceCore::WriteSettingsBlock(int profile) {
  // Only before the first successful read, and only with the channel open; a failing read ends the
  // write with its result.
  if (!SettingsRead() && channel_.IsOpen()) {
    // The bytes the program does not own come from the pad, never zeros.
    PadDeviceState read{};
    uint8_t active = 0;
    const int result = ReadSettingsBlock(-1, read, active);
    if (result != kCommandSuccess) {
      DebugOutputF("鼠标垫参数读取失败 %d\n", result);
      return result;
    }
    std::lock_guard<std::mutex> lock(stateLock_);
    // Only bytes 0, 4 and 9 to 20 are taken from the pad; the lighting bytes keep the state's
    // values from the profile.
    state_[0] = active;
    state_[4] = read[4];
    std::copy(read.begin() + 9, read.end(), state_.begin() + 9);
    settingsRead_ = true;
  }
  PadDeviceState sent = DeviceState();
  // An effect number past the table is sent unchanged; e.g. number 2 is sent as effectCodes_[2].
  if (sent[1] < effectCodes_.size()) sent[1] = static_cast<uint8_t>(effectCodes_[sent[1]]);
  // The pad's speed runs the other way from the page's, so the copy sent gets SwapSpeed's value.
  sent[3] = SwapSpeed(sent[3]);
  const int result =
      WriteParameterBlock(channel_, profile, sent.data(), sent.size(), kPadWriteStride);
  if (result != kCommandSuccess) DebugOutputF("鼠标垫参数写入失败 %d\n", result);
  return result;
}

// ---- Connecting ----

void CPadDeviceCore::OnDeviceConnected() {
  ReadDeviceInfoOnly();
  LoadProfile();
  ApplyStateToPage();
  StartLightingThread();
  WakeLightingThread();
}

void CPadDeviceCore::OnDeviceSyncRequest() {
  int active = 0;
  ReadDeviceSettings(&active);
  ApplyStateToPage();
}

// ---- Listener ----

void CPadDeviceCore::OnDeviceEvent(int code) {
  // Every code other than the sync event is ignored; the sync itself runs when the timer fires.
  if (code != kEventSync) return;
  DebugOutput("接收到自动添加设备的同步信息要求");
  ArmTabTimer(IDevicePageSink::kSyncTimer, SyncTimerDelayMs());
}

// ---- Lighting thread ----

int CPadDeviceCore::LightingThreshold() const {
  return PadEffectThreshold(passInfo_.SelectItem, passInfo_.Speed);
}

void CPadDeviceCore::RunEffectStep(uint64_t nowMs) {
  (void)nowMs;
  switch (passInfo_.SelectItem) {
    case kPadEffectWave:
      StepPadWave(frame_, passInfo_, counters_);
      break;
    case kPadEffectSpectrum:
      StepSpectrum();
      break;
    case kPadEffectBreathing:
      StepBreathing();
      break;
    case kPadEffectStatic:
      StepStatic();
      break;
    case kPadEffectBlink:
      StepBlink();
      break;
    case kPadEffectLightRipple:
      StepPadLightRipple(frame_, passInfo_, counters_, reactive_);
      break;
    case kPadEffectGroupRipple:
      StepPadGroupRipple(frame_, passInfo_, counters_, reactive_);
      break;
    default:
      // An effect number with no case turns the lights off.
      StepOff();
      break;
  }
}
