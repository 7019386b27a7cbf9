/*
 * Keeps a mouse's profile, its in-memory copy and the mouse itself in step. LoadProfile and
 * LoadDefaultProfile read the profile document into keys_, stages_, system_, corrections_ and the
 * light records. WriteProfileToDevice sends the settings block, then the macros the buttons use,
 * then the key table, all over channel_. Events from the listener threads go through HandleEvent,
 * which either starts a reactive pulse or moves state_ and block_ under stateLock_ without
 * touching the profile. The lighting thread calls RunEffectStep, RunCustomEffect and
 * RunOverlayPass, which draw into frame_ from passInfo_.
 */
#include "devices/mouse_device_core.h"

#include <algorithm>
#include <cstring>

#include "devices/device_kind.h"
#include "devices/guarded_batch.h"
#include "devices/keyboard_profile_state.h"  // ValidateMacroAssignments
#include "devices/mouse_events.h"
#include "devices/mouse_key_tables.h"
#include "devices/preview_steps.h"
#include "link/command_result.h"
#include "platform/debug_output.h"
#include "profiles/data_folders.h"
#include "profiles/macro_library.h"

namespace {

// Clamps into the 16 bits the settings block holds: -5 gives 0, 70000 gives 65535, 1920 stays
// 1920.
uint16_t ScreenValue(int pixels) { return static_cast<uint16_t>(std::clamp(pixels, 0, 0xFFFF)); }

}  // namespace

// The kind, folder and counts are set before the document asks for the default profile path; the
// effect codes read here turn effect numbers into the mouse's codes when settings are encoded and
// back when they are decoded.
CMouseDeviceCore::CMouseDeviceCore() : player_(baseSteps_) {
  SetProductKind(kKindMouse, 0);
  SetDeviceFolderName(kMouseFolderName);
  SetKeyCount(kMouseButtonCount);
  SetLightCount(kMouseLightCount);
  document_.SetDefaultProfilePath(GetDefaultProfilePath());
  effectCodes_ = MouseEffectCodes(GetDefaultDataFolder());
}

CMouseDeviceCore::~CMouseDeviceCore() {
  // The threads call this class's hooks: they end before its members go.
  StopThreads();
}

// ---- Profile ----

void CMouseDeviceCore::BindProfilePaths() { profilePath_ = BindDocumentPaths(document_); }

std::string CMouseDeviceCore::GetProfilePath() const { return profilePath_; }

void CMouseDeviceCore::SaveProfile() {
  // The default profile is never overwritten.
  SaveDocument(document_, profilePath_, "鼠标配置保存失败 %s\n");
}

void CMouseDeviceCore::SetDeviceIndex(int index) {
  CUsbDeviceCore::SetDeviceIndex(index);
  // A profile file holds one device section, the first.
  document_.SetDeviceIndex(0);
}

void CMouseDeviceCore::TakeProfileState(const MouseProfileState& state) {
  keys_ = state.keys;
  stages_ = state.stages;
  // A stored stage the profile does not have is not shown or sent: the
  // first stands in (the profile keeps its number until a stage is chosen).
  activeDpiStage_ = SentDpiStage(state.activeDpiStage, stages_.size());
  system_ = state.system;
  corrections_ = state.corrections;
  // Only state_ is shared under stateLock_ (with DeviceState and HandleEvent); the profile members
  // above are set without it.
  std::lock_guard<std::mutex> lock(stateLock_);
  state_.activeDpiStage = static_cast<uint8_t>(activeDpiStage_);
}

// With no bound profile the default profile is read and the document's path is then cleared, so it
// is not tied to that file; the light records, overlays and custom steps follow from the document.
// Always returns 1.
int CMouseDeviceCore::LoadProfile() {
  BindProfilePaths();
  const std::string path = profilePath_.empty() ? GetDefaultProfilePath() : profilePath_;
  TakeProfileState(LoadMouseProfile(document_, path));
  if (profilePath_.empty()) document_.SetProfilePath({});
  LoadLightingFromProfile();
  return 1;
}

void CMouseDeviceCore::LoadDefaultProfile() {
  BindProfilePaths();
  if (profilePath_.empty()) {
    // No profile bound: the defaults are shown, and saved nowhere.
    TakeProfileState(LoadMouseProfile(document_, GetDefaultProfilePath()));
    document_.SetProfilePath({});
  } else {
    // The bound profile is replaced by the defaults; a failed save is only logged and the defaults
    // are taken in all the same.
    bool saved = false;
    TakeProfileState(LoadDefaultMouseProfile(document_, profilePath_, &saved));
    if (!saved) DebugOutputF("鼠标默认配置保存失败 %s\n", profilePath_.c_str());
  }
  LoadLightingFromProfile();
  ApplyStateToPage();
}

// The record is stored under infoLock_ and the lighting thread is woken only after the lock is
// released.
void CMouseDeviceCore::SetLightInfoRecord(const LightInfoRecord& light) {
  {
    std::lock_guard<std::mutex> lock(infoLock_);
    lightInfo_ = light;
  }
  WakeLightingThread();
}

void CMouseDeviceCore::MirrorLightIntoState(const LightInfoRecord& light) {
  std::lock_guard<std::mutex> lock(stateLock_);
  state_.effect = light.SelectItem;
  state_.brightness = light.Light;
  state_.speed = light.Speed;
  state_.direction = light.Fx;
  state_.multicolour = light.MultiColor;
  state_.red = light.Red;
  state_.green = light.Green;
  state_.blue = light.Blue;
}

// The old record is taken first so that a change of effect restarts the animation, while a change
// of colour, speed or brightness alone keeps it running.
void CMouseDeviceCore::SetLightInfo(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  const LightInfoRecord previous = GetLightInfo();
  CUsbDeviceCore::SetLightInfo(w0, w1, w2, w3);
  const LightInfoRecord light = GetLightInfo();
  document_.WriteLightInfo(light);
  MirrorLightIntoState(light);
  if (light.SelectItem != previous.SelectItem) RestartEffect(light.SelectItem);
}

void CMouseDeviceCore::SetAudioLightInfo(uint32_t w0, uint32_t w1, uint32_t w2) {
  const uint32_t words[3] = {w0, w1, w2};
  AudioLightRecord audio;
  // At most the twelve bytes of the three words are copied; a larger record keeps the rest of its
  // bytes as constructed. The lighting thread is not woken here.
  std::memcpy(&audio, words, std::min(sizeof(audio), sizeof(words)));
  {
    std::lock_guard<std::mutex> lock(infoLock_);
    audioLight_ = audio;
  }
  document_.WriteAudioLightInfo(audio);
}

AudioLightRecord CMouseDeviceCore::GetAudioLightInfo() const {
  std::lock_guard<std::mutex> lock(infoLock_);
  return audioLight_;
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
  // The effects' reactive state is reset after frameLock_ is released, then the thread is woken to
  // draw the new effect.
  effects_.ResetReactive();
  WakeLightingThread();
}

int CMouseDeviceCore::LoadLightingFromProfile() {
  const LightInfoRecord previous = GetLightInfo();
  const LightInfoRecord light = document_.ReadLightInfo();
  const AudioLightRecord audio = document_.ReadAudioLightInfo();
  {
    std::lock_guard<std::mutex> lock(infoLock_);
    lightInfo_ = light;
    audioLight_ = audio;
  }
  MirrorLightIntoState(light);
  {
    // Overlays and custom steps have their own recursive locks; the custom player starts again
    // from its first step.
    std::lock_guard<std::recursive_mutex> lock(overlayLock_);
    overlays_ = document_.GetLightList();
    overlay_.Load(overlays_);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(customEffectLock_);
    customSteps_ = document_.GetCustomEffect();
    customStepIndex_ = 0;
    player_.SetSteps(customSteps_);
  }
  // Either branch wakes the lighting thread: RestartEffect does so itself after clearing the
  // counters.
  if (light.SelectItem != previous.SelectItem)
    RestartEffect(light.SelectItem);
  else
    WakeLightingThread();
  return 1;
}

void CMouseDeviceCore::ValidateMacroAssignments() {
  // The names are read first so the check gets the current number of macros in the library.
  RefreshNameLists();
  std::vector<KeyAssignmentRecord> keys = keys_;
  // The check works on a copy; only when it returns true are the keys stored, the names read again
  // and the page updated.
  if (!::ValidateMacroAssignments(keys, static_cast<int>(macroNames_.size()))) return;
  SetKeyAssignments(keys);
  RefreshNameLists();
  ApplyStateToPage();
}

void CMouseDeviceCore::SetKeyAssignments(const std::vector<KeyAssignmentRecord>& keys) {
  keys_ = keys;
  document_.SetKeyList(keys_);
}

void CMouseDeviceCore::StoreSelectedKeyAssignment(const KeyAssignmentRecord& record) {
  // An unselected or out-of-range key changes nothing; otherwise only the three codes are taken
  // and the entry's other fields stay.
  if (selectedKey_ < 0 || static_cast<size_t>(selectedKey_) >= keys_.size()) return;
  KeyAssignmentRecord& entry = keys_[static_cast<size_t>(selectedKey_)];
  entry.Fn.code = record.Fn.code;
  entry.Normal.code = record.Normal.code;
  entry.Default.code = record.Default.code;
  document_.SetKeyList(keys_);
}

void CMouseDeviceCore::SetSecondaryKeyList(const std::vector<KeyAssignmentRecord>& keys) {
  // The secondary list goes only into the document; keys_ and the mouse are not changed.
  document_.SetSecondaryKeyList(keys);
}

void CMouseDeviceCore::SetDpiStages(const std::vector<DpiStageRecord>& stages) {
  stages_ = stages;
  document_.SetDpiStages(stages);
}

int CMouseDeviceCore::ActiveDpiStage() const {
  // The stage the mouse last reported or was last told, which can differ from activeDpiStage_
  // after a mouse event.
  std::lock_guard<std::mutex> lock(stateLock_);
  return state_.activeDpiStage;
}

void CMouseDeviceCore::SelectDpiStage(int stage) {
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
  // Kept unclamped; ScreenValue limits them only when a settings block is built.
  screenWidth_ = width;
  screenHeight_ = height;
}

void CMouseDeviceCore::RefreshNameLists() {
  // The list is cleared first, so with no user device folder it stays empty.
  macroNames_.clear();
  const std::string folder = GetUserDeviceFolder();
  if (folder.empty()) return;
  for (const MacroEntry& entry : CMacroLibrary(folder).ListMacros())
    macroNames_.push_back(entry.name);
}

int CMouseDeviceCore::MacroCount() const {
  const std::string folder = GetUserDeviceFolder();
  // Each call opens the library anew; 0 when there is no user device folder.
  return folder.empty() ? 0 : CMacroLibrary(folder).Count();
}

void CMouseDeviceCore::ApplyStateToPage() {
  if (IDevicePageSink* sink = PageSink()) sink->ShowDeviceState();
}

// ---- Device ----

int CMouseDeviceCore::ReadDeviceLayout() {
  // On a failed read the log gets the result and deviceInfo_, keyPositions_ and layout_ keep their
  // old values.
  MouseLayout layout;
  const int result = ReadMouseLayout(channel_, layout);
  if (result != kCommandSuccess) {
    DebugOutputF("鼠标布局读取失败 %d\n", result);
    return result;
  }
  std::copy(layout.info.begin(), layout.info.end(), deviceInfo_.begin());
  keyPositions_.assign(layout.position.begin(), layout.position.end());
  std::lock_guard<std::mutex> lock(layoutLock_);
  // The layout is moved in last, after info and positions have been copied out of it.
  layout_ = std::move(layout);
  return result;
}

MouseLayout CMouseDeviceCore::Layout() const {
  // A copy is returned so the caller does not hold layoutLock_ while using it.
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
  // The block of the active profile is read (-1); on failure the state, the profile and
  // *activeProfile stay untouched and 0 is returned.
  SetLightingPaused(false);
  MouseSettingsBlock raw{};
  uint8_t active = 0;
  const int read = ReadMouseSettingsBlock(channel_, -1, raw, active);
  if (read != kCommandSuccess) {
    DebugOutputF("鼠标参数读取失败 %d\n", read);
    return 0;
  }
  // The section is taken before the light and stage are written back, so the document is saved
  // only when the mouse's values differ from it.
  const Json::Value stored = document_.Section();
  const LightInfoRecord previous = GetLightInfo();
  const DecodedMouseSettings d = DecodeMouseSettings(raw, active, effectCodes_, previous);
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    previousState_ = state_;
    state_ = d.state;
    block_ = d.block;
  }
  SetLightInfoRecord(d.light);
  // The decoder says whether the effect changed; the counters restart only then.
  if (d.effectChanged) RestartEffect(d.light.SelectItem);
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
  // The block is built from the in-memory profile, not from what the mouse last reported.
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
  const MouseSettingsBlock block = EncodeMouseSettings(source, effectCodes_);
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    // block_ takes the encoded block before the write, so LastSettingsBlock shows what was sent
    // even when the write fails.
    block_ = block;
  }
  lastSettingsWrite_ = WriteMouseSettingsBlock(channel_, profile, block, guardFailed);
  if (lastSettingsWrite_ != kCommandSuccess)
    DebugOutputF("鼠标参数写入失败 %d\n", lastSettingsWrite_);
  return lastSettingsWrite_;
}

int CMouseDeviceCore::WriteSystemSettings(int profile, int active, int flag, int screenWidth,
                                          int screenHeight) {
  bool guardFailed = false;
  WriteSettings(profile, active, flag, screenWidth, screenHeight, &guardFailed);
  // Only a failed receiver guard gives 0; any other failing result is kept in lastSettingsWrite_
  // and logged.
  return guardFailed ? 0 : 1;
}

int CMouseDeviceCore::WriteSystemSettings(int profile, int value, int extra) {
  // value becomes the active profile and extra the flag; the screen size is the one last given to
  // SetScreenSize.
  return WriteSystemSettings(profile, value, extra, screenWidth_, screenHeight_);
}

std::vector<int> CMouseDeviceCore::CollectUsedMacros() {
  // The key table is built only to learn which macros the buttons use; nothing is sent.
  usedMacros_ = BuildMouseKeyTable(Layout(), keys_, MacroCount()).usedMacros;
  return usedMacros_;
}

int CMouseDeviceCore::WriteKeyAssignments(int profile,
                                          const std::vector<KeyAssignmentRecord>& keys) {
  // The write brings usedMacros_ up to date through the pointer.
  const int result =
      WriteMouseKeyTable(channel_, profile, Layout(), keys, MacroCount(), &usedMacros_);
  if (result != kCommandSuccess) DebugOutputF("鼠标按键表写入失败 %d\n", result);
  return result;
}

int CMouseDeviceCore::WriteCurrentKeyAssignments(int profile) {
  return WriteKeyAssignments(profile, keys_);
}

int CMouseDeviceCore::WriteMacros(const std::vector<int>& macros) {
  const std::string folder = GetUserDeviceFolder();
  // The result is cleared first, so with no user device folder lastMacroWrite_ holds an empty
  // result and 0 is returned.
  lastMacroWrite_ = MacroWriteResult{};
  if (folder.empty()) return 0;
  lastMacroWrite_ = ::WriteMacros(channel_, CMacroLibrary(folder), macros,
                                  [this] { return ReceiverLinkUp(channel_); });
  const int result = lastMacroWrite_.result;
  // A positive result means the macros do not fit in the mouse; a negative one or a failed guard
  // means the write failed.
  if (result > 0)
    DebugOutputF("宏数据超出鼠标宏空间 %d\n", result);
  else if (result < 0 || lastMacroWrite_.guardFailed)
    DebugOutputF("宏数据写入失败 %d\n", lastMacroWrite_.command);
  return result;
}

int CMouseDeviceCore::WriteShootingAssist() {
  const std::string folder = GetUserDeviceFolder();
  // Without a user device folder there are no gun files to send.
  if (folder.empty()) return kCommandNoReply;
  const int result = WriteShootImage(channel_, folder);
  if (result != kCommandSuccess) DebugOutputF("压枪数据写入失败 %d\n", result);
  return result;
}

ProfileWriteResult CMouseDeviceCore::ApplyProfile(const std::string& uuid) {
  // The profile of that uuid is loaded and sent without whole, so the first failing part ends the
  // write.
  SetProfileUuid(uuid);
  LoadProfile();
  return WriteProfileToDevice(false);
}

ProfileWriteResult CMouseDeviceCore::WriteProfileToDevice(bool whole) {
  ProfileWriteResult r;
  if (!channel_.IsOpen()) {
    // With the channel closed only connected tells anything; nothing is read or written.
    r.connected = false;
    return r;
  }
  // A failed receiver guard is the receiver saying the mouse is out of
  // reach: it must not read as success.
  if (Layout().keyTable.empty()) r.settings = ReadDeviceLayout();
  // When the layout had to be read its result stands in for the settings, so a failed layout read
  // skips the settings write.
  if (r.settings == kCommandSuccess) {
    bool guardFailed = false;
    r.settings = WriteSettings(0, 0, 1, screenWidth_, screenHeight_, &guardFailed);
    if (guardFailed) r.settings = kCommandUnreachable;
  }
  // Without whole a failed settings write ends here; with whole the macros and keys are still
  // tried.
  if (r.settings != kCommandSuccess && !whole) return r;
  // Macros before the key table: buttons never point at macros the mouse
  // does not hold.
  const std::vector<int> used = CollectUsedMacros();
  if (!used.empty()) {
    r.macros = WriteMacros(used);
    if (lastMacroWrite_.guardFailed) r.macros = kCommandUnreachable;
  }
  // Macros that do not fit always stop the key table: e.g. result 3 returns at once. A failed
  // macro write stops it only without whole.
  if (r.macros > 0 || (r.macros != 0 && !whole)) return r;
  // With no key table known the keys take the settings result, which then holds the layout read's
  // failure.
  r.keys = Layout().keyTable.empty() ? r.settings : WriteCurrentKeyAssignments(0);
  return r;
}

bool CMouseDeviceCore::ReadPowerStatus() {
  // While the hold is set no query is made and false is returned; a failed read keeps power_ and
  // does not call the handler.
  if (powerQueryHold_) return false;
  PowerStatus status;
  if (!::ReadPowerStatus(channel_, status)) return false;
  power_ = status;
  if (powerHandler_) powerHandler_(power_);
  return true;
}

void CMouseDeviceCore::RefreshPowerStatus() { ReadPowerStatus(); }

bool CMouseDeviceCore::IsWirelessLinkUp() {
  // The link is queried only when the channel is open and in dongle mode.
  return channel_.IsOpen() && channel_.IsDongleMode() && channel_.QueryWirelessLink();
}

// ---- Connecting ----

void CMouseDeviceCore::OnDeviceConnected() {
  // The layout comes first so the key table is known before the profile is taken in and the
  // lighting thread starts.
  ReadDeviceLayout();
  LoadProfile();
  ApplyStateToPage();
  StartLightingThread();
  WakeLightingThread();
}

void CMouseDeviceCore::OnDeviceSyncRequest() {
  int active = 0;
  ReadDeviceSettings(&active);
  ApplyStateToPage();
}

// ---- Listener threads ----

void CMouseDeviceCore::OnListenerEvent(ListenerSlot slot, int code) {
  // Events from the wired listener count as coming by cable; the other slot's do not.
  HandleEvent(code, slot == kWiredListener);
}

void CMouseDeviceCore::OnDeviceEvent(int code) { HandleEvent(code, true); }

void CMouseDeviceCore::HandleEvent(int code, bool fromCable) {
  // Codes outside 16 bits are dropped before decoding.
  if (code < 0 || code > 0xFFFF) return;
  const MouseEvent event = DecodeMouseEvent(static_cast<uint16_t>(code), fromCable);
  if (event.kind == MouseEventKind::kSyncRequest) {
    // A sync request goes to the base object, which handles the sync.
    CUsbDeviceCore::OnDeviceEvent(code);
    return;
  }
  if (event.kind == MouseEventKind::kNone || !channel_.IsOpen()) return;
  if (event.kind == MouseEventKind::kReactivePulse) {
    // A pulse is drawn only while the reactive effect is selected; the hue comes from pulseHue_
    // when set, else a random value from 0 to 191.
    if (GetLightInfo().SelectItem != kMouseEffectReactive) return;
    if (pulseHue_) {
      effects_.StartPulse(pulseHue_);
    } else {
      std::uniform_int_distribution<int> hue(0, 191);
      effects_.StartPulse([&](int) { return static_cast<uint8_t>(hue(random_)); });
    }
    WakeLightingThread();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    state_.activeProfile = static_cast<uint8_t>(event.activeProfile);
    // Byte 0 of the block holds the active profile and byte 12 the DPI stage; a negative dpiStage
    // leaves both the stage byte and state_'s stage as they are.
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
  // Uses passInfo_, the light record of the current lighting pass, not lightInfo_.
  return MouseEffectThreshold(passInfo_.SelectItem, passInfo_.Speed);
}

void CMouseDeviceCore::RunEffectStep(uint64_t nowMs) {
  (void)nowMs;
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
      effects_.StepReactiveFade(frame_, passInfo_);
      break;
    case kMouseEffectBreathingFour:
      StepBreathingFourColour();
      break;
    case kMouseEffectBlinkFour:
      StepBlinkFourColour();
      break;
    default:
      // An effect number with no case turns the lights off.
      StepOff();
      break;
  }
}

void CMouseDeviceCore::RunCustomEffect(uint32_t ticks, uint64_t nowMs) {
  (void)ticks;  // the player times its steps by the clock
  player_.Play(frame_, nowMs);
}

// Only an animated overlay needs a pass on every tick.
bool CMouseDeviceCore::NeedsEveryPass() const { return overlay_.Animated(); }

void CMouseDeviceCore::RunOverlayPass(uint32_t ticks, uint64_t nowMs) {
  (void)ticks;
  // The overlays are drawn into frame_ at the time of the pass.
  overlay_.Apply(frame_, nowMs);
}
