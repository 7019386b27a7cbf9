/*
 * Implements the mouse's device object on top of CUsbDeviceCore. It keeps the loaded profile's
 * keys, DPI stages, system options and corrections in members. It reads the layout and settings
 * block over channel_ and writes the settings, macros, key table and shooting-assist image back.
 * WriteProfileToDevice runs these in order: the layout if none is held, then the settings, the
 * macros the buttons use, and the key table. Listener events either switch the profile or DPI
 * stage in state_ and block_ under stateLock_, or start reactive pulses for the lighting thread,
 * whose RunEffectStep dispatches on passInfo_.SelectItem.
 */
#include "devices/mouse/mouse_device_core.h"

#include <algorithm>
#include <cstring>

#include "devices/device_kind.h"
#include "devices/guarded_batch.h"
#include "devices/mouse/mouse_events.h"
#include "devices/mouse/mouse_key_tables.h"
#include "devices/preview_steps.h"
#include "link/command_result.h"
#include "platform/debug_output.h"
#include "profiles/data_folders.h"
#include "profiles/macro_library.h"

namespace {

// Clamps a pixel count into the block's 16-bit field, so -5 becomes 0 and 70000 becomes 65535
// instead of wrapping in the cast.
uint16_t ScreenValue(int pixels) { return static_cast<uint16_t>(std::clamp(pixels, 0, 0xFFFF)); }

}  // namespace

CMouseDeviceCore::CMouseDeviceCore() {
  // The effect codes are looked up once here, from the default data folder.
  SetUpDevice(kKindMouse, kMouseFolderName, kMouseButtonCount, kMouseLightCount,
              MouseEffectCodes(GetDefaultDataFolder()));
}

CMouseDeviceCore::~CMouseDeviceCore() {
  // The threads call this class's hooks: they end before its members go.
  StopThreads();
}

// ---- Profile ----

void CMouseDeviceCore::LoadProfileState(const std::string& path) {
  // The profile at path is parsed through document_, and TakeProfileState copies its state into
  // the members.
  TakeProfileState(LoadMouseProfile(document_, path));
}

bool CMouseDeviceCore::LoadDefaultProfileState(const std::string& path) {
  bool saved = false;
  // saved is filled by the loader and handed back to the base; the members are taken over whether
  // it is set or not.
  TakeProfileState(LoadDefaultMouseProfile(document_, path, &saved));
  return saved;
}

// The profile members are written here without a lock. Only state_ is shared with the listener
// threads and the page, so only its DPI byte is written under stateLock_.
void CMouseDeviceCore::TakeProfileState(const MouseProfileState& state) {
  keys_ = state.keys;
  stages_ = state.stages;
  // A stored stage the profile does not have is not shown or sent: the
  // first stands in (the profile keeps its number until a stage is chosen).
  activeDpiStage_ = SentDpiStage(state.activeDpiStage, stages_.size());
  system_ = state.system;
  corrections_ = state.corrections;
  std::lock_guard<std::mutex> lock(stateLock_);
  state_.activeDpiStage = static_cast<uint8_t>(activeDpiStage_);
}

void CMouseDeviceCore::MirrorLightIntoState(const LightInfoRecord& light) {
  std::lock_guard<std::mutex> lock(stateLock_);
  // MirrorLight writes the lighting fields into state_ under the lock DeviceState copies with, so
  // a reader never sees a partly written record.
  MirrorLight(light, state_);
}

void CMouseDeviceCore::RestartEffect(int effect) {
  (void)effect;
  {
    // The counters and buffers belong to the lighting thread, which only
    // touches them under frameLock_.
    std::lock_guard<std::mutex> frame(frameLock_);
    counters_ = EffectCounters{};
    ::ClearReactiveBuffers(reactive_);
  }
  // The per-light reactive state is guarded by effects_' own lock, so it is reset after frameLock_
  // has been released.
  effects_.ResetReactive();
  // Wakes the lighting thread so the next frame is drawn from the reset counters.
  WakeLightingThread();
}

void CMouseDeviceCore::SetSecondaryKeyList(const std::vector<KeyAssignmentRecord>& keys) {
  // Only the document changes; keys_ and the table written to the mouse stay as they are.
  document_.SetSecondaryKeyList(keys);
}

void CMouseDeviceCore::SetDpiStages(const std::vector<DpiStageRecord>& stages) {
  // stages_ is what WriteSettings encodes; document_ is what gets saved.
  stages_ = stages;
  document_.SetDpiStages(stages);
}

int CMouseDeviceCore::ActiveDpiStage() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  // The device state's stage, which a DPI switch on the mouse can change while activeDpiStage_
  // keeps the profile's value.
  return state_.activeDpiStage;
}

void CMouseDeviceCore::SelectDpiStage(int stage) {
  // All three copies are set: the member that WriteSettings encodes, the document, and the state
  // the page reads.
  activeDpiStage_ = stage;
  document_.SetActiveDpiStage(stage);
  std::lock_guard<std::mutex> lock(stateLock_);
  state_.activeDpiStage = static_cast<uint8_t>(stage);
}

void CMouseDeviceCore::SetMouseSystemStages(const MouseSystemStages& stages) {
  system_ = stages;
  document_.SetMouseSystemStages(stages);
}

void CMouseDeviceCore::SetScreenSize(int width, int height) {
  // Stored for WriteProfileToDevice and the three-argument WriteSystemSettings; the values are
  // clamped only when encoded.
  screenWidth_ = width;
  screenHeight_ = height;
}

// ---- Device ----

int CMouseDeviceCore::ReadDeviceLayout() {
  MouseLayout layout;
  const int result = ReadMouseLayout(channel_, layout);
  // On failure, deviceInfo_, keyPositions_ and layout_ all keep the values from the last
  // successful read.
  if (result != kCommandSuccess) {
    DebugOutputF("鼠标布局读取失败 %d\n", result);
    return result;
  }
  std::copy(layout.info.begin(), layout.info.end(), deviceInfo_.begin());
  keyPositions_.assign(layout.position.begin(), layout.position.end());
  // layout_ is replaced last, under the lock Layout() copies with. A non-empty keyTable is what
  // WriteProfileToDevice treats as a layout already read.
  std::lock_guard<std::mutex> lock(layoutLock_);
  layout_ = std::move(layout);
  return result;
}

MouseLayout CMouseDeviceCore::Layout() const {
  std::lock_guard<std::mutex> lock(layoutLock_);
  return layout_;
}

MouseDeviceState CMouseDeviceCore::DeviceState() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return state_;
}

MouseSettingsBlock CMouseDeviceCore::LastSettingsBlock() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return block_;
}

int CMouseDeviceCore::ReadDeviceSettings(int* activeProfile) {
  SetLightingPaused(false);
  MouseSettingsBlock raw{};
  uint8_t active = 0;
  // active receives the mouse's active profile number.
  const int read = ReadMouseSettingsBlock(channel_, -1, raw, active);
  if (read != kCommandSuccess) {
    DebugOutputF("鼠标参数读取失败 %d\n", read);
    // Returns 0 rather than the command result, and leaves state_, block_ and the profile
    // untouched.
    return 0;
  }
  // Snapshot taken before any change, so SaveDocumentIfChanged writes the file only when this read
  // altered the profile.
  const Json::Value stored = document_.Section();
  const LightInfoRecord previous = GetLightInfo();
  // The current light record is passed in so decoding can compare against it and set
  // d.effectChanged.
  const DecodedMouseSettings d = DecodeMouseSettings(raw, active, effectCodes_, previous);
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    // previousState_ keeps the state from before this read.
    previousState_ = state_;
    state_ = d.state;
    block_ = d.block;
  }
  SetLightInfoRecord(d.light);
  // Restarts the effect only when it changed, so an unchanged effect keeps its counters.
  if (d.effectChanged) RestartEffect(d.light.SelectItem);
  // Unlike a listener event, a full read also moves the profile's active stage to the device's
  // stage.
  activeDpiStage_ = d.state.activeDpiStage;
  document_.WriteLightInfo(d.light);
  document_.SetActiveDpiStage(activeDpiStage_);
  SaveDocumentIfChanged(document_, stored, profilePath_, "鼠标配置保存失败 %s\n");
  if (activeProfile != nullptr) *activeProfile = active;
  return 1;
}

int CMouseDeviceCore::WriteSettings(int profile, int active, int flag, int width, int height,
                                    bool* guardFailed) {
  MouseSettingsSource source;
  source.light = GetLightInfo();
  source.stages = stages_;
  source.activeDpiStage = activeDpiStage_;
  source.system = system_;
  source.corrections = corrections_;
  source.activeProfile = static_cast<uint8_t>(active);
  source.flag = static_cast<uint8_t>(flag);
  source.screenWidth = ScreenValue(width);
  source.screenHeight = ScreenValue(height);
  source.dpiSteps = DpiLimits().steps;
  // The block is stored before it is sent, so LastSettingsBlock shows what was attempted even if
  // the write fails.
  const MouseSettingsBlock block = EncodeMouseSettings(source, effectCodes_);
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    block_ = block;
  }
  // Keeps the command outcome for LastSettingsWriteResult; a guard failure is reported only
  // through guardFailed.
  lastSettingsWrite_ = WriteMouseSettingsBlock(channel_, profile, block, guardFailed);
  if (lastSettingsWrite_ != kCommandSuccess)
    DebugOutputF("鼠标参数写入失败 %d\n", lastSettingsWrite_);
  return lastSettingsWrite_;
}

int CMouseDeviceCore::WriteSystemSettings(int profile, int active, int flag, int screenWidth,
                                          int screenHeight) {
  bool guardFailed = false;
  WriteSettings(profile, active, flag, screenWidth, screenHeight, &guardFailed);
  // A failed command still returns 1; only a failed guard gives 0, and the command result stays in
  // lastSettingsWrite_.
  return guardFailed ? 0 : 1;
}

int CMouseDeviceCore::WriteSystemSettings(int profile, int value, int extra) {
  // value and extra are passed on as active and flag.
  return WriteSystemSettings(profile, value, extra, screenWidth_, screenHeight_);
}

std::vector<int> CMouseDeviceCore::CollectUsedMacros() {
  // Builds the whole table just for its macro list. Macros numbered at or above MacroCount() are
  // left out, because the table falls back to those buttons' default codes.
  usedMacros_ = BuildMouseKeyTable(Layout(), keys_, MacroCount()).usedMacros;
  return usedMacros_;
}

int CMouseDeviceCore::WriteKeyAssignments(int profile,
                                          const std::vector<KeyAssignmentRecord>& keys) {
  const int result =
      WriteMouseKeyTable(channel_, profile, Layout(), keys, MacroCount(), &usedMacros_);
  if (result != kCommandSuccess) DebugOutputF("鼠标按键表写入失败 %d\n", result);
  return result;
}

int CMouseDeviceCore::WriteMacros(const std::vector<int>& macros) {
  const std::string folder = GetUserDeviceFolder();
  lastMacroWrite_ = MacroWriteResult{};
  // With no user folder, the result is 0 and lastMacroWrite_ is cleared, so guardFailed reads
  // false.
  if (folder.empty()) return 0;
  lastMacroWrite_ = ::WriteMacros(channel_, CMacroLibrary(folder), macros,
                                  [this] { return ReceiverLinkUp(channel_); });
  const int result = lastMacroWrite_.result;
  if (result > 0)
    DebugOutputF("宏数据超出鼠标宏空间 %d\n", result);
  else if (result < 0 || lastMacroWrite_.guardFailed)
    DebugOutputF("宏数据写入失败 %d\n", lastMacroWrite_.command);
  return result;
}

int CMouseDeviceCore::WriteShootingAssist() {
  const std::string folder = GetUserDeviceFolder();
  // No user folder gives kCommandNoReply, and nothing is sent.
  if (folder.empty()) return kCommandNoReply;
  const int result = WriteShootImage(channel_, folder);
  if (result != kCommandSuccess) DebugOutputF("压枪数据写入失败 %d\n", result);
  return result;
}

ProfileWriteResult CMouseDeviceCore::WriteProfileToDevice(bool whole) {
  ProfileWriteResult r;
  if (!channel_.IsOpen()) {
    r.connected = false;
    return r;
  }
  // A failed receiver guard is the receiver saying the mouse is out of
  // reach: it must not read as success.
  if (Layout().keyTable.empty()) r.settings = ReadDeviceLayout();
  if (r.settings == kCommandSuccess) {
    bool guardFailed = false;
    // Device profile 0, active profile 0, flag 1.
    r.settings = WriteSettings(0, 0, 1, screenWidth_, screenHeight_, &guardFailed);
    if (guardFailed) r.settings = kCommandUnreachable;
  }
  // Without whole, a failed settings step ends here, and the macro and key results keep their
  // defaults.
  if (r.settings != kCommandSuccess && !whole) return r;
  // Macros before the key table: buttons never point at macros the mouse
  // does not hold.
  const std::vector<int> used = CollectUsedMacros();
  if (!used.empty()) {
    r.macros = WriteMacros(used);
    if (lastMacroWrite_.guardFailed) r.macros = kCommandUnreachable;
  }
  // A positive macro result (image too large) always stops, even with whole, so the key table
  // never points at macros the mouse lacks. Other failures stop only without whole.
  if (r.macros > 0 || (r.macros != 0 && !whole)) return r;
  // With no layout there is no table to build, so r.keys repeats the settings result.
  r.keys = Layout().keyTable.empty() ? r.settings : WriteCurrentKeyAssignments(0);
  return r;
}

// ---- Connecting ----

void CMouseDeviceCore::OnDeviceConnected() {
  // The layout is read before the profile loads and the page is filled; the lighting thread starts
  // after both.
  ReadDeviceLayout();
  LoadProfile();
  ApplyStateToPage();
  StartLightingThread();
  WakeLightingThread();
}

void CMouseDeviceCore::OnDeviceSyncRequest() {
  int active = 0;
  // The active profile number is read but not passed on.
  ReadDeviceSettings(&active);
  ApplyStateToPage();
}

// ---- Listener threads ----

void CMouseDeviceCore::OnListenerEvent(ListenerSlot slot, int code) {
  // Only the wired slot counts as the cable, so a 1027 from the receiver is ignored.
  HandleEvent(code, slot == kWiredListener);
}

// Codes arriving here are always treated as coming from the cable.
void CMouseDeviceCore::OnDeviceEvent(int code) { HandleEvent(code, true); }

void CMouseDeviceCore::HandleEvent(int code, bool fromCable) {
  // Codes outside 16 bits are dropped before the cast.
  if (code < 0 || code > 0xFFFF) return;
  const MouseEvent event = DecodeMouseEvent(static_cast<uint16_t>(code), fromCable);
  if (event.kind == MouseEventKind::kSyncRequest) {
    // The sync request is handled before the IsOpen check, so it reaches the base even with the
    // channel closed.
    CUsbDeviceCore::OnDeviceEvent(code);
    return;
  }
  if (event.kind == MouseEventKind::kNone || !channel_.IsOpen()) return;
  if (event.kind == MouseEventKind::kReactivePulse) {
    // A pulse is started only while the reactive effect is selected.
    if (GetLightInfo().SelectItem != kMouseEffectReactive) return;
    if (pulseHue_) {
      effects_.StartPulse(pulseHue_);
    } else {
      // Hues 0..191 match the 192-entry colour wheel.
      std::uniform_int_distribution<int> hue(0, 191);
      effects_.StartPulse([&](int) { return static_cast<uint8_t>(hue(random_)); });
    }
    WakeLightingThread();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    // Example: code 0xA205 has bit 7 set and (0xA2 >> 4) & 7 == 2, so profile 2 and stage 5 give
    // block bytes 0 and 12 the values 2 and 5.
    state_.activeProfile = static_cast<uint8_t>(event.activeProfile);
    block_[0] = state_.activeProfile;
    if (event.dpiStage >= 0) {
      block_[12] = static_cast<uint8_t>(event.dpiStage);
      state_.activeDpiStage = block_[12];
    }
  }
  // Only the mouse's state moves: the program's profile and its stored
  // files stay as they are.
  ApplyStateToPage();
}

// ---- Lighting thread ----

int CMouseDeviceCore::LightingThreshold() const {
  // -1 for an effect number without a row, such as a custom effect.
  return MouseEffectThreshold(passInfo_.SelectItem, passInfo_.Speed);
}

void CMouseDeviceCore::RunEffectStep(uint64_t nowMs) {
  (void)nowMs;
  // Numbers outside 0..9, custom effects included, fall to StepOff here.
  switch (passInfo_.SelectItem) {
    case kMouseEffectWave:
      CMouseEffects::StepWave(frame_, passInfo_, counters_);
      break;
    case kMouseEffectSpectrum:
      StepSpectrum();
      break;
    case kMouseEffectBreathing:
      StepBreathing();
      break;
    case kMouseEffectStatic:
      StepStatic();
      break;
    case kMouseEffectBlink:
      StepBlink();
      break;
    case kMouseEffectRipple:
      CMouseEffects::StepRipple(frame_, passInfo_, counters_, reactive_);
      break;
    case kMouseEffectReactive:
      // The only step that takes effects_' lock, because listener threads start pulses into the
      // same state.
      effects_.StepReactiveFade(frame_, passInfo_);
      break;
    case kMouseEffectBreathingFour:
      StepBreathingFourColour();
      break;
    case kMouseEffectBlinkFour:
      StepBlinkFourColour();
      break;
    default:
      StepOff();
      break;
  }
}
