#include "devices/keyboard/keyboard_device_core.h"

#include <algorithm>
#include <cstring>

#include "devices/device_kind.h"
#include "devices/keyboard/keyboard_effect_dispatch.h"
#include "devices/keyboard/keyboard_key_tables.h"
#include "devices/preview_steps.h"
#include "link/command_result.h"
#include "platform/debug_output.h"
#include "profiles/data_folders.h"
#include "profiles/macro_library.h"

namespace {

std::atomic<int> g_lastKeyboardEvent{-1};

constexpr int kEffectOwnHueBuffer = 24;

// Audio input as the effects take it: whole numbers, NaN as silence.
int32_t AudioValue(float value) {
  if (!(value == value)) return 0;
  return static_cast<int32_t>(std::clamp(value, -1.0e6f, 1.0e6f));
}

}  // namespace

int LastKeyboardEventCode() { return g_lastKeyboardEvent.load(); }

CKeyboardDeviceCore::CKeyboardDeviceCore() : effects_(baseSteps_) {
  SetUpDevice(kKindKeyboard, kKeyboardFolderName, kKeyboardKeyNumbers, kKeyboardKeyNumbers,
              KeyboardEffectCodes(GetDefaultDataFolder()));
  // A command or a reopen may change what the keyboard shows: a held frame
  // goes out again.
  channel_.SetOtherTrafficHook([this] {
    if (holding_.exchange(false)) WakeLightingThread();
  });
}

CKeyboardDeviceCore::~CKeyboardDeviceCore() {
  // The threads call this class's hooks: they end before its members go.
  StopThreads();
  channel_.SetOtherTrafficHook(nullptr);
}

// ---- Profile ----

void CKeyboardDeviceCore::LoadProfileState(const std::string& path) {
  TakeProfileState(LoadKeyboardProfile(document_, path));
}

bool CKeyboardDeviceCore::LoadDefaultProfileState(const std::string& path) {
  bool saved = false;
  TakeProfileState(LoadDefaultKeyboardProfile(document_, path, &saved));
  return saved;
}

void CKeyboardDeviceCore::MirrorLightIntoState(const LightInfoRecord& light) {
  std::lock_guard<std::mutex> lock(stateLock_);
  MirrorLight(light, state_);
  state_.alternateMode = light.ZZCCLedMode;
  state_.customGroup = light.CustomGroup;
}

bool CKeyboardDeviceCore::RestartsOnReload(int effect) const {
  return effect == kCustomColourEffect || effect == kEffectOwnHueBuffer;
}

void CKeyboardDeviceCore::TakeProfileState(const KeyboardProfileState& state) {
  keys_ = state.keys;
  stages_ = state.stages;
  fnLayer_ = state.fnLayer;
}

void CKeyboardDeviceCore::ShowColours(const std::vector<RgbaColor>& colours) {
  // At the lighting's brightness, as the custom colour effect shows them
  // (the table written next is scaled by it: 0 would write black).
  const uint8_t brightness = BrightnessOfLevel(GetLightInfo().Light);
  std::lock_guard<std::mutex> frame(frameLock_);
  const size_t count = std::min(colours.size(), frame_.size());
  for (size_t i = 0; i < count; ++i) {
    frame_[i].red = colours[i].Red;
    frame_[i].green = colours[i].Green;
    frame_[i].blue = colours[i].Blue;
  }
  for (PreviewColour& light : frame_) light.brightness = brightness;
  PublishFrame();
}

void CKeyboardDeviceCore::RestartEffect(int effect, bool coloursFromDevice) {
  if (effect == kCustomColourEffect) {
    if (coloursFromDevice) {
      ReadCustomColours();
    } else {
      // A stored group the keyboard does not have addresses nothing: the
      // first group stands in (the profile keeps its number).
      customGroup_ = CustomGroupOf(document_.GetCustomGroupIndex());
      ShowColours(document_.GetCustomLightColors(customGroup_, LightCount()));
      WriteCustomColours();
    }
  }
  effects_.StartEffect(effect, counters_, reactive_);
  WakeLightingThread();
}

void CKeyboardDeviceCore::SetSystemStages(const KbSystemStages& stages) {
  stages_ = stages;
  document_.SetSystemStages(stages);
}

void CKeyboardDeviceCore::SetFnLayerShown(bool shown) {
  fnLayer_ = shown;
  document_.SetFnKeysetFlag(shown);
}

// ---- Device ----

int CKeyboardDeviceCore::ReadDeviceLayout() {
  if (!channel_.IsOpen()) return kCommandNoReply;
  KeyboardLayout layout;
  const int result = ReadKeyboardLayout(channel_, layout);
  std::copy(layout.info.begin(), layout.info.end(), deviceInfo_.begin());
  keyPositions_.assign(layout.position.begin(), layout.position.end());
  ledIndexes_.assign(layout.led.begin(), layout.led.end());
  std::lock_guard<std::mutex> lock(layoutLock_);
  layout_ = std::move(layout);
  return result;
}

KeyboardLayout CKeyboardDeviceCore::Layout() const {
  std::lock_guard<std::mutex> lock(layoutLock_);
  return layout_;
}

KeyboardDeviceState CKeyboardDeviceCore::DeviceState() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return state_;
}

SettingsBlock CKeyboardDeviceCore::LastSettingsBlock() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  return block_;
}

int CKeyboardDeviceCore::ReadDeviceSettings(int* activeProfile) {
  SetLightingPaused(false);
  // Nothing read, nothing changed: the state and the profile keep what they
  // hold until a read succeeds.
  if (!channel_.IsOpen()) return 0;
  SettingsBlock raw{};
  uint8_t active = 0;
  const int begun = channel_.BeginConfig();
  const int read = begun == kCommandSuccess ? ReadSettingsBlock(channel_, -1, raw, active) : begun;
  channel_.EndConfig();
  if (read != kCommandSuccess) {
    DebugOutputF("键盘参数读取失败 %d\n", read);
    return 0;
  }
  const Json::Value stored = document_.Section();
  const LightInfoRecord previous = GetLightInfo();
  const DecodedSettings d = DecodeSettingsBlock(raw, active, effectCodes_, previous, stages_);
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    previousState_ = state_;
    state_ = d.state;
    block_ = d.block;
    blockKnown_ = true;
  }
  SetLightInfoRecord(d.light);
  customGroup_ = CustomGroupOf(d.light.CustomGroup);
  stages_ = d.stages;
  if (d.effectChanged) RestartEffect(d.light.SelectItem, true);
  document_.WriteLightInfo(d.light);
  document_.SetSystemStages(d.stages);
  SaveDocumentIfChanged(document_, stored, profilePath_, "键盘配置保存失败 %s\n");
  if (activeProfile != nullptr) *activeProfile = active;
  return 1;
}

int CKeyboardDeviceCore::ReadBaseBlock() {
  SettingsBlock raw{};
  uint8_t active = 0;
  const int begun = channel_.BeginConfig();
  const int read = begun == kCommandSuccess ? ReadSettingsBlock(channel_, -1, raw, active) : begun;
  channel_.EndConfig();
  if (read != kCommandSuccess) return read;
  const DecodedSettings d = DecodeSettingsBlock(raw, active, effectCodes_, GetLightInfo(), stages_);
  std::lock_guard<std::mutex> lock(stateLock_);
  block_ = d.block;
  blockKnown_ = true;
  return kCommandSuccess;
}

int CKeyboardDeviceCore::WriteSettings(int profile, int active) {
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    known = blockKnown_;
  }
  if (!known && channel_.IsOpen()) {
    if (const int read = ReadBaseBlock(); read != kCommandSuccess) {
      DebugOutputF("键盘参数读取失败 %d\n", read);
      lastSettingsWrite_ = read;
      return read;
    }
  }
  SettingsBlock last;
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    last = block_;
  }
  const SettingsBlock block = EncodeSettingsBlock(last, GetLightInfo(), stages_, effectCodes_,
                                                  static_cast<uint8_t>(active));
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    block_ = block;
    blockKnown_ = true;
  }
  lastSettingsWrite_ = WriteSettingsBlock(channel_, profile, block);
  if (lastSettingsWrite_ != kCommandSuccess)
    DebugOutputF("键盘参数写入失败 %d\n", lastSettingsWrite_);
  return lastSettingsWrite_;
}

int CKeyboardDeviceCore::WriteSystemSettings(int profile, int value, int extra) {
  (void)extra;
  WriteSettings(profile, value);
  return 1;
}

std::vector<int> CKeyboardDeviceCore::CollectUsedMacros() {
  usedMacros_ = ::CollectUsedMacros(Layout(), keys_, MacroCount());
  return usedMacros_;
}

int CKeyboardDeviceCore::WriteKeyAssignments(int profile,
                                             const std::vector<KeyAssignmentRecord>& keys) {
  if (!channel_.IsOpen()) return kCommandNoReply;
  const int result = WriteKeyTables(channel_, profile, Layout(), keys, MacroCount(), &usedMacros_);
  if (result != kCommandSuccess) DebugOutputF("键盘按键表写入失败 %d\n", result);
  return result;
}

int CKeyboardDeviceCore::WriteMacros(const std::vector<int>& macros) {
  const std::string folder = GetUserDeviceFolder();
  if (folder.empty()) return 0;
  const MacroWriteResult written = ::WriteMacros(channel_, CMacroLibrary(folder), macros);
  if (written.result > 0)
    DebugOutputF("宏数据超出键盘宏空间 %d\n", written.result);
  else if (written.result < 0)
    DebugOutputF("宏数据写入失败 %d\n", written.result);
  return written.result;
}

ProfileWriteResult CKeyboardDeviceCore::WriteProfileToDevice(bool whole) {
  ProfileWriteResult r;
  if (!channel_.IsOpen()) {
    r.connected = false;
    return r;
  }
  // A write that comes before the connect timer has read the key layout
  // reads it first: the key tables are built on it.
  if (Layout().keyTable.empty()) r.settings = ReadDeviceLayout();
  // Device profile 0, made the active one.
  if (r.settings == kCommandSuccess) r.settings = WriteSettings(0, 0);
  if (r.settings != kCommandSuccess && !whole) return r;
  // Macros before the key tables: keys never point at macros the keyboard
  // does not hold. Too large an image leaves the key tables as they were.
  const std::vector<int> used = CollectUsedMacros();
  if (!used.empty()) r.macros = WriteMacros(used);
  if (r.macros > 0 || (r.macros != 0 && !whole)) return r;
  // Without the layout there are no key tables to build.
  r.keys = Layout().keyTable.empty() ? r.settings : WriteCurrentKeyAssignments(0);
  if (whole) WriteCustomColoursFromProfile();
  return r;
}

int CKeyboardDeviceCore::ReadCustomColours() {
  std::vector<RgbaColor> colours = document_.GetCustomLightColors(customGroup_, LightCount());
  std::vector<uint8_t> table;
  const KeyboardLayout layout = Layout();
  const bool read = channel_.IsOpen() &&
                    ReadCustomColourTable(channel_, layout, customGroup_, table) == kCommandSuccess;
  // The keyboard holds the group's colours scaled by the brightness: they
  // are taken back as the colours they were scaled from, so a table read
  // back as it was written leaves the profile as it is.
  if (read &&
      MergeCustomColourTable(table, layout, BrightnessOfLevel(GetLightInfo().Light), colours))
    document_.SetCustomLightColors(colours, customGroup_);
  ShowColours(colours);
  return read ? WriteCustomColours() : 0;
}

int CKeyboardDeviceCore::WriteCustomColours() {
  if (GetLightInfo().SelectItem != kCustomColourEffect || !channel_.IsOpen()) return 0;
  const KeyboardLayout layout = Layout();
  const std::vector<uint8_t> table = BuildCustomColourTable(PreviewSnapshot(), layout, true);
  const int result = WriteCustomColourTable(channel_, layout, customGroup_, table);
  if (result != kCommandSuccess) DebugOutputF("自定义灯光写入失败 %d\n", result);
  return 0;
}

int CKeyboardDeviceCore::WriteCustomColoursFromProfile() {
  ShowColours(document_.GetCustomLightColors(customGroup_, LightCount()));
  return WriteCustomColours();
}

void CKeyboardDeviceCore::SelectCustomGroup(int group) {
  if (group < 0 || group >= kCustomColourGroups) return;
  customGroup_ = group;
  document_.SetCustomGroupIndex(group);
}

int CKeyboardDeviceCore::UpdateCustomGroup() {
  if (GetLightInfo().SelectItem != kCustomColourEffect) return 0;
  return WriteCustomColoursFromProfile();
}

std::vector<RgbaColor> CKeyboardDeviceCore::CustomColours() {
  return document_.GetCustomLightColors(customGroup_, LightCount());
}

int CKeyboardDeviceCore::SetCustomColours(const std::vector<KeyColour>& changes) {
  std::vector<RgbaColor> colours = CustomColours();
  for (const KeyColour& change : changes)
    if (change.key >= 0 && static_cast<size_t>(change.key) < colours.size())
      colours[static_cast<size_t>(change.key)] = change.colour;
  if (!channel_.IsOpen()) return kCommandNoReply;
  // Painted keys go to the keyboard as they are, not scaled by the brightness.
  PreviewFrame frame(colours.size());
  for (size_t i = 0; i < colours.size(); ++i)
    frame[i] = {colours[i].Red, colours[i].Green, colours[i].Blue, 255};
  const KeyboardLayout layout = Layout();
  const int result = WriteCustomColourTable(channel_, layout, customGroup_,
                                            BuildCustomColourTable(frame, layout, false));
  if (result != kCommandSuccess) {
    DebugOutputF("自定义灯光写入失败 %d\n", result);
    return result;
  }
  document_.SetCustomLightColors(colours, customGroup_);
  if (GetLightInfo().SelectItem == kCustomColourEffect) ShowColours(colours);
  return result;
}

int CKeyboardDeviceCore::PaintCustomColours(const std::vector<int>& lights, bool lit) {
  const LightInfoRecord info = GetLightInfo();
  const RgbaColor colour =
      lit ? RgbaColor{info.Red, info.Green, info.Blue, 255} : RgbaColor{0, 0, 0, 255};
  std::vector<KeyColour> changes;
  for (int light : lights) changes.push_back({light, colour});
  const int result = SetCustomColours(changes);
  if (result == kCommandSuccess) SaveProfile();
  return result;
}

// ---- Connecting ----

void CKeyboardDeviceCore::OnDeviceConnected() {
  ReadDeviceLayout();
  LoadProfile();
  int active = 0;
  ReadDeviceSettings(&active);
  ApplyStateToPage();
  StartLightingThread();
  WakeLightingThread();
}

void CKeyboardDeviceCore::OnDeviceSyncRequest() {
  const bool reloadFlag = TakeProfileReloadRequest();
  if (LastKeyboardEventCode() == kEventSyncReload || reloadFlag) {
    if (IDevicePageSink* sink = PageSink()) sink->ReloadProfileList();
    LoadProfile();
  }
  int active = 0;
  ReadDeviceSettings(&active);
  ApplyStateToPage();
}

// ---- Audio ----

void CKeyboardDeviceCore::OnAudioSpectrum(const float* samples, int count) {
  std::vector<int32_t> values;
  for (int i = 0; samples != nullptr && i < count && i < kSpectrumSampleCount; ++i)
    values.push_back(AudioValue(samples[i]));
  const LightInfoRecord info = GetLightInfo();
  const AudioLightRecord audio = GetAudioLightInfo();
  effects_.OnAudioSpectrum(values.data(), static_cast<int>(values.size()), info.SelectItem, audio,
                           info, reactive_);
}

void CKeyboardDeviceCore::OnAudioLevels(const float* levels, int count) {
  std::vector<int32_t> values;
  for (int i = 0; levels != nullptr && i < count && i < kAudioLevelCount; ++i)
    values.push_back(AudioValue(levels[i]));
  // Only the software colour effect shows the levels.
  if (effects_.OnAudioLevels(values.data(), static_cast<int>(values.size())) &&
      GetLightInfo().SelectItem == kSoftwareEffect)
    NoteLightingInput();
}

// ---- Listener threads ----

void CKeyboardDeviceCore::OnDeviceEvent(int code) {
  g_lastKeyboardEvent.store(code);
  if (code == kEventSync || code == kEventSyncReload) {
    CUsbDeviceCore::OnDeviceEvent(code);
    return;
  }
  if (!channel_.IsOpen() || code < 0 || code > 0xFFFF) return;
  KeyboardEvent event;
  {
    std::lock_guard<std::mutex> lock(layoutLock_);
    event = DecodeKeyboardEvent(static_cast<uint16_t>(code), layout_);
  }
  switch (event.kind) {
    case KeyboardEventKind::kProfileChanged: {
      {
        std::lock_guard<std::mutex> lock(stateLock_);
        state_.activeProfile = static_cast<uint8_t>(event.activeProfile);
        block_[0] = state_.activeProfile;
        if (event.settingsByte17 >= 0) block_[17] = static_cast<uint8_t>(event.settingsByte17);
      }
      // Only the keyboard's state moves: the program's profile and its
      // stored files stay as they are.
      ApplyStateToPage();
      break;
    }
    case KeyboardEventKind::kKeyPress:
    case KeyboardEventKind::kKeyEvent: {
      if (event.keyNumber < 0) break;
      const LightInfoRecord info = GetLightInfo();
      effects_.DispatchKeyEvent(event.keyNumber, event.kind == KeyboardEventKind::kKeyPress ? 1 : 2,
                                info.SelectItem, info, reactive_);
      break;
    }
    default:
      break;
  }
}

// ---- Lighting thread ----

int CKeyboardDeviceCore::LightingThreshold() const {
  const EffectSchedule schedule = KeyboardEffectSchedule(passInfo_.SelectItem, passInfo_.Speed);
  if (schedule.source == EffectSource::CustomPlayer) return -1;
  return schedule.threshold;
}

void CKeyboardDeviceCore::RunEffectStep(uint64_t nowMs) {
  const AudioLightRecord audio = GetAudioLightInfo();
  KeyboardEffectContext context{frame_, passInfo_, audio, counters_, reactive_, nowMs};
  effects_.RunStep(passInfo_.SelectItem, context);
}

bool CKeyboardDeviceCore::StreamsFrames() const {
  return passInfo_.SelectItem == kMusicEffect || passInfo_.SelectItem == kSoftwareEffect;
}

bool CKeyboardDeviceCore::HoldsStill() const {
  // Effect 30's frame is the colour of its levels alone. Once the keyboard
  // took it whole, nothing changes until new levels, a change of the lighting
  // or another command to the keyboard wakes the thread.
  if (passInfo_.SelectItem != kSoftwareEffect || !shownFrameKnown_) return false;
  holding_.store(true);
  // Traffic after the frame went out, before holding_ was set, kicked nobody.
  if (channel_.OtherTraffic() == shownFrameTraffic_) return true;
  holding_.store(false);
  return false;
}

void CKeyboardDeviceCore::OnFramePublished(uint64_t nowMs) {
  const int effect = passInfo_.SelectItem;
  if (effect != kMusicEffect && effect != kSoftwareEffect) return;
  if (!IsSoftwareLighting() || !channel_.IsOpen() || nowMs < streamResumeMs_) return;
  std::vector<uint8_t> frame;
  {
    std::lock_guard<std::mutex> lock(layoutLock_);
    if (layout_.keyCount <= 0) return;
    // The keyboard shows the effect whichever page is open: only the page's
    // own picture goes dark outside the lighting page.
    frame = BuildLightFrame(PreviewSnapshot(), layout_);
  }
  // The keyboard keeps showing the last frame it took: one equal to it is not
  // sent again while only frames have gone to the keyboard since it went
  // through whole (a reopen or any other command may have changed what it
  // shows, and a chunk skipped while the channel was busy left it partly old).
  const uint64_t traffic = channel_.OtherTraffic();
  if (shownFrameKnown_ && traffic == shownFrameTraffic_ && frame == shownFrame_) return;
  bool whole = false;
  if (channel_.StreamLightFrame(frame.data(), static_cast<uint32_t>(frame.size()), &whole) ==
      kCommandSuccess) {
    streamedFrames_.fetch_add(1);
    shownFrameKnown_ = whole && channel_.OtherTraffic() == traffic;
    if (shownFrameKnown_) {
      shownFrame_ = std::move(frame);
      shownFrameTraffic_ = traffic;
    }
    return;
  }
  shownFrameKnown_ = false;
  // Dropped: the next frame waits so a keyboard that does not take frames is
  // not flooded.
  droppedFrames_.fetch_add(1);
  streamResumeMs_ = nowMs + kStreamRetryMs;
}
