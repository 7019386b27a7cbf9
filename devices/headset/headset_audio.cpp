/*
 * Keeps the headset's audio settings in step between the audio configuration library, the
 * profile's headset block and the panels. Reads and writes go through GetText/GetNumber and
 * SetInt/SetLevel, which pack values into fixed byte buffers for the library, and each write that
 * fails records its result in lastSetResult_ only if no earlier write of the operation did. Start
 * and OnArrival fill settings_ from the profile and the headset, and ShowOnPanels pushes settings_
 * to the view. A panel operation calls BeginOperation first, changes the headset, then usually
 * runs StoreBlock and Save so the profile follows. The view is optional, and each use of it is
 * guarded by a null check.
 */
#include "devices/headset/headset_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

// Passed as the second buffer's integer with the microphone's volume properties.
constexpr int kMicrophoneChannel = -1;
constexpr int kMonitorSetChannel = 0;
// Used only for the monitor's dB read-back, while sets use kMonitorSetChannel.
constexpr int kMonitorReadChannel = 1;
// Voices are 1 to 4 in settings_ and 0 to 3 on the library.
constexpr int kVoiceCount = 4;

// Twelve rows of ten band gains, indexed by preset number minus one; row 5 is all zeros.
constexpr EqualiserGains kPresets[kHeadsetPresetCount] = {
    {7, 11, 2, -3, -1, 4, 9, 12, 9, 5},   {7, 11, 6, -3, -11, -1, 6, 13, 6, 13},
    {10, 4, 0, -3, -4, -3, -2, -1, 0, 0}, {2, 1, -2, -3, -5, -7, 0, 4, 9, 8},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},       {7, 14, -13, -6, -1, 8, 13, 7, 2, 6},
    {14, 10, 4, 0, -4, -3, -1, 1, 2, 3},  {2, 1, -2, -3, -5, -1, 7, 11, 15, 13},
    {8, 2, -4, -8, 1, 3, 8, 11, 14, 16},  {-3, 4, 10, 0, -11, 3, 9, 13, 6, 0},
    {18, 14, 8, 2, -3, -6, -1, 2, 5, 6},  {2, 1, -2, -4, -8, 4, 12, 16, 18, 15},
};

// Library property names of bands 0 to 9, in the order of EqualiserGains.
const wchar_t* const kBandNames[kEqBandCount] = {
    L"EQ_Slider1", L"EQ_Slider2", L"EQ_Slider3", L"EQ_Slider4", L"EQ_Slider5",
    L"EQ_Slider6", L"EQ_Slider7", L"EQ_Slider8", L"EQ_Slider9", L"EQ_Slider10"};

// A level of the library (0.0 to 1.0) as the panel's 0 to 100, to the nearest
// step: 0.29 is 29, though 0.29 × 100 is a hair below it.
int LevelFromScalar(double scalar) {
  // The clamp keeps out-of-range readings on the panel's scale: 1.2 becomes 100 and -0.1 becomes
  // 0.
  return static_cast<int>(std::clamp<long>(std::lround(scalar * 100.0), 0, 100));
}

// Differing lengths fail before any character is compared; towlower then makes "Bass" equal
// "BASS".
bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}

// Copies at most ten values: a shorter vector leaves the remaining bands 0, a longer one is cut
// off.
EqualiserGains GainsOf(const std::vector<int>& bands) {
  EqualiserGains gains{};
  for (size_t i = 0; i < bands.size() && i < gains.size(); ++i) gains[i] = bands[i];
  return gains;
}

}  // namespace

const EqualiserGains& HeadsetPresetGains(int preset) {
  // Out-of-range presets are clamped rather than refused: 0 gives preset 1's row, 14 gives preset
  // 12's.
  return kPresets[std::clamp(preset, 1, kHeadsetPresetCount) - 1];
}

CHeadsetAudio::CHeadsetAudio(CHs6533Profiledata& profile, CHeadsetAudioLibrary& library)
    : profile_(profile), library_(library) {}

// --- Property calls --------------------------------------------------------

bool CHeadsetAudio::GetText(const DeviceRecord& device, const wchar_t* name, int channel,
                            std::wstring& out) {
  // Zero-filled so any text the library writes short of the end stays terminated.
  alignas(int32_t) unsigned char value[kOsConfValueBufferBytes] = {};
  alignas(int32_t) unsigned char second[kOsConfValueBufferBytes] = {};
  const int32_t c = channel;
  // The channel travels as a 32-bit integer at the start of the second buffer.
  std::memcpy(second, &c, sizeof c);
  if (library_.Property(device, name, value, second, false) != 0) return false;
  auto* text = reinterpret_cast<wchar_t*>(value);
  // Forces a terminator in the last wide character, so the copy into out never reads past the
  // buffer.
  text[kOsConfValueBufferBytes / sizeof(wchar_t) - 1] = L'\0';
  out = text;
  return true;
}

bool CHeadsetAudio::GetNumber(const DeviceRecord& device, const wchar_t* name, int channel,
                              double& out) {
  std::wstring text;
  if (!GetText(device, name, channel, text)) return false;
  wchar_t* end = nullptr;
  const double v = std::wcstod(text.c_str(), &end);
  // Fails when the text has no leading number ("abc") or parses to an infinity or NaN; "0.5" gives
  // 0.5.
  if (end == text.c_str() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool CHeadsetAudio::SetInt(const DeviceRecord& device, const wchar_t* name, int value,
                           const int* second, size_t secondCount) {
  alignas(int32_t) unsigned char v[kOsConfValueBufferBytes] = {};
  alignas(int32_t) unsigned char s[kOsConfValueBufferBytes] = {};
  const int32_t i = value;
  std::memcpy(v, &i, sizeof i);
  // The extra integers are packed back to back; secondCount times four bytes must fit in the
  // buffer.
  for (size_t k = 0; k < secondCount; ++k) {
    const int32_t e = second[k];
    std::memcpy(s + k * sizeof e, &e, sizeof e);
  }
  // With no extra integers the library gets a null second argument instead of a zero buffer.
  const int result = library_.Property(device, name, v, secondCount > 0 ? s : nullptr, true);
  // Only the first refusal since BeginOperation is kept; later ones do not overwrite it.
  if (result != kOsConfOk && lastSetResult_ == kOsConfOk) lastSetResult_ = result;
  return result == kOsConfOk;
}

bool CHeadsetAudio::SetLevel(const DeviceRecord& device, const wchar_t* name, float value,
                             int channel) {
  alignas(int32_t) unsigned char v[kOsConfValueBufferBytes] = {};
  alignas(int32_t) unsigned char s[kOsConfValueBufferBytes] = {};
  // The level is passed as the raw bytes of a float, 0.0 to 1.0.
  std::memcpy(v, &value, sizeof value);
  const int32_t c = channel;
  std::memcpy(s, &c, sizeof c);
  const int result = library_.Property(device, name, v, s, true);
  if (result != kOsConfOk && lastSetResult_ == kOsConfOk) lastSetResult_ = result;
  return result == kOsConfOk;
}

void CHeadsetAudio::BeginOperation() {
  lastSetResult_ = kOsConfOk;
  lastSaveOk_ = true;
}

// --- Start and arrival -----------------------------------------------------

bool CHeadsetAudio::Start() {
  // The library returns the chosen devices; present is false when it did not load or lists no
  // output.
  devices_ = library_.Start(messages_);
  if (!devices_.present) return false;
  // Defaults go in before ReadSettings so the settings read reflect any defaults just written.
  ReadSoundShaping();
  GiveDefaults();
  ReadSettings();
  // A default the headset did not take is no operation's failure.
  lastSetResult_ = kOsConfOk;
  return true;
}

void CHeadsetAudio::GiveDefaults() {
  // Each property that does not read gets its default; one that reads keeps
  // what the headset holds.
  std::wstring text;
  const auto fill = [&](const DeviceRecord& d, const wchar_t* name, int value,
                        std::initializer_list<int> second) {
    const int getChannel = second.size() > 0 ? *second.begin() : 0;
    // The get uses the first extra integer as its channel (0 when none); a property that reads is
    // left untouched.
    if (GetText(d, name, getChannel, text)) return;
    SetInt(d, name, value, second.begin(), second.size());
  };
  const DeviceRecord& in = devices_.input;
  const DeviceRecord& out = devices_.output;
  fill(in, L"VolumeControl", 0, {kMicrophoneChannel});
  fill(out, L"Enable_EQ_GFX", 0, {});
  for (const wchar_t* band : kBandNames) fill(out, band, 0, {});
  fill(out, L"Enable_RFX_GFX", 0, {});
  fill(out, L"RFX_ENVIRONMENT", 0, {});
  fill(out, L"RFX_ROOMSIZE", 0, {});
  fill(in, L"MuteControl", 0, {});
  fill(in, L"VolumeScalarControl", 0, {kMicrophoneChannel});
  fill(in, L"AAVolumeControl", 0, {kMonitorSetChannel});
  fill(in, L"AAMuteControl", 0, {});
  fill(in, L"AAVolumeScalarControl", 0, {kMonitorSetChannel});
  fill(in, L"Enable_MAGICVOICE", 0, {});
  fill(in, L"MagicVoice_Selection", 0, {});
  // The three integers are passed to the library unchanged.
  fill(out, L"VirtualSurroundEffectControl", 0, {4, -1, 0});
  fill(in, L"Enable_ENC_LFX", 0, {});
}

void CHeadsetAudio::ReadSoundShaping() {
  double v = 1;
  // Sound counts as shaped unless the property reads and is exactly 0. The L"" prefix makes the
  // macro's literal concatenate as a wide string.
  soundShaped_ = !GetNumber(devices_.output, L"" OSCONF_PROPERTY_SOUND_SHAPING, 0, v) || v != 0;
}

bool CHeadsetAudio::HasMonitorPath() {
  double unused = 0;
  // Asked of the library on every call, not cached, so the answer follows the current input
  // device.
  return GetNumber(devices_.input, L"GetAAMaxVol", 0, unused);
}

std::string CHeadsetAudio::FieldUnavailable(HeadsetAudioField field, int value) {
  switch (field) {
    case HeadsetAudioField::kMonitorLevel:
    case HeadsetAudioField::kMonitor:
      return HasMonitorPath() ? "" : "the headset has no monitor path";
    case HeadsetAudioField::kVoice:
    case HeadsetAudioField::kVoiceChanger:
      return HasVoiceChanger() ? "" : "the headset has no voice changer";
    case HeadsetAudioField::kEqualiserOption:
      // Only the custom option (13) with an empty name list is refused; presets 1 to 12 always
      // pass.
      return value == kCustomEqType && customNames_.empty() ? "the profile has no custom equaliser"
                                                            : "";
    default:
      return "";
  }
}

bool CHeadsetAudio::SetField(HeadsetAudioField field, int value) {
  const bool on = value != 0;
  switch (field) {
    case HeadsetAudioField::kMicrophoneLevel:
      SetMicrophoneLevel(value);
      break;
    case HeadsetAudioField::kMicrophone:
      // The switch is compared as a boolean, so any non-zero value means on; asking for the state
      // it already has runs nothing.
      if ((settings_.microphoneOn != 0) == on) return false;
      ToggleMicrophone();
      break;
    case HeadsetAudioField::kMonitorLevel:
      SetMonitorLevel(value);
      break;
    case HeadsetAudioField::kMonitor:
      if ((settings_.monitorOn != 0) == on) return false;
      ToggleMonitor();
      break;
    case HeadsetAudioField::kEqualiserOption:
      SelectEqualiserOption(value);
      break;
    case HeadsetAudioField::kVoice:
      SelectVoice(value);
      break;
    case HeadsetAudioField::kVoiceChanger:
      if ((settings_.voiceChangerOn != 0) == on) return false;
      ToggleVoiceChanger(on);
      break;
  }
  return true;
}

bool CHeadsetAudio::SetOnSoundCard(HeadsetAudioField field) {
  return field == HeadsetAudioField::kMicrophone || field == HeadsetAudioField::kMicrophoneLevel ||
         field == HeadsetAudioField::kMonitor || field == HeadsetAudioField::kMonitorLevel;
}

bool CHeadsetAudio::ReadEqualiser(bool& on, EqualiserGains& gains) {
  double v = 0;
  if (!GetNumber(devices_.output, L"Enable_EQ_GFX", 0, v)) return false;
  on = v != 0;
  for (int i = 0; i < kEqBandCount; ++i) {
    if (!GetNumber(devices_.output, kBandNames[i], 0, v)) return false;
    gains[i] = static_cast<int>(std::lround(v));
  }
  return true;
}

void CHeadsetAudio::ReadSettings() {
  const DeviceRecord& in = devices_.input;
  double v = 0;
  // The library reports mute, so 0 means the microphone is on.
  if (GetNumber(in, L"MuteControl", 0, v)) settings_.microphoneOn = v == 0 ? 1 : 0;
  if (GetNumber(in, L"VolumeScalarControl", kMicrophoneChannel, v))
    settings_.microphoneLevel = LevelFromScalar(v);
  // Without a monitor path the profile's monitor values stay.
  if (HasMonitorPath()) {
    if (GetNumber(in, L"AAMuteControl", 0, v)) settings_.monitorOn = v == 0 ? 1 : 0;
    if (GetNumber(in, L"AAVolumeScalarControl", kMonitorSetChannel, v))
      settings_.monitorLevel = LevelFromScalar(v);
  }
  if (devices_.HasVoiceChanger() && GetNumber(in, L"Enable_MAGICVOICE", 0, v))
    settings_.voiceChangerOn = v != 0 ? 1 : 0;
  // Accepts only whole numbers 0 to 3: 2.0 becomes voice 3, while 2.5 or 4 leave the voice as it
  // was.
  if (GetNumber(in, L"MagicVoice_Selection", 0, v) && v >= 0 && v < kVoiceCount &&
      v == std::floor(v))
    settings_.voice = static_cast<int>(v) + 1;
}

void CHeadsetAudio::LoadFromProfile() {
  const HsSystemSetStages s = profile_.GetSystemSetStages();
  settings_.voiceChangerOn = s.MagicEnable != 0 ? 1 : 0;
  // Out-of-range profile values fall back to 1 instead of being clamped.
  settings_.voice = s.MagicType >= 1 && s.MagicType <= kVoiceCount ? s.MagicType : 1;
  settings_.eqOption = s.EqType >= 1 && s.EqType <= kCustomEqType ? s.EqType : 1;
  settings_.customIndex = std::max(0, s.CustomEqSeletIndex);
  settings_.microphoneOn = s.MicInSelect != 0 ? 1 : 0;
  settings_.microphoneLevel = std::clamp(s.MicInValue, 0, 100);
  settings_.monitorOn = s.MicMoniterSelect != 0 ? 1 : 0;
  settings_.monitorLevel = std::clamp(s.MicMoniterValue, 0, 100);
  customNames_ = profile_.GetCustomEqNames();
  if (settings_.eqOption != kCustomEqType) {
    // A preset's gains come from the profile's stored bands for that option, not from the preset
    // table.
    settings_.bands = GainsOf(profile_.GetEqBands(settings_.eqOption));
  } else if (settings_.customIndex < static_cast<int>(customNames_.size())) {
    settings_.bands = GainsOf(profile_.GetCustomEqBands(settings_.customIndex));
  }
  // The panel selection is -1 when the stored custom index names no equaliser.
  selectedCustom_ =
      settings_.customIndex < static_cast<int>(customNames_.size()) ? settings_.customIndex : -1;
}

void CHeadsetAudio::ApplyUserLevels() {
  const DeviceRecord& in = devices_.input;
  if (profile_.MicrophoneSetByUser()) {
    // Mute is the inverse of on: microphoneOn 1 writes MuteControl 0.
    SetInt(in, L"MuteControl", settings_.microphoneOn != 0 ? 0 : 1, nullptr, 0);
    // Level 80 becomes 0.8f on the library's 0.0 to 1.0 scale.
    SetLevel(in, L"VolumeScalarControl", static_cast<float>(settings_.microphoneLevel) / 100.0f,
             kMicrophoneChannel);
  }
  if (profile_.MonitorSetByUser() && HasMonitorPath()) {
    SetInt(in, L"AAMuteControl", settings_.monitorOn != 0 ? 0 : 1, nullptr, 0);
    SetLevel(in, L"AAVolumeScalarControl", static_cast<float>(settings_.monitorLevel) / 100.0f,
             kMonitorSetChannel);
  }
}

void CHeadsetAudio::OnArrival() {
  // The profile is loaded first because ApplyUserLevels writes the profile's values to the
  // headset.
  LoadFromProfile();
  devices_ = library_.Start(messages_);
  if (!devices_.present) return;
  ReadSoundShaping();
  ApplyUserLevels();
  // What the headset holds now: the values just put there, or its own where
  // the profile has none of the user's or the headset refused them.
  ReadSettings();
  lastSetResult_ = kOsConfOk;
}

void CHeadsetAudio::ShowOnPanels() {
  // Without a view this does nothing; settings_ is not changed either way.
  if (view_ == nullptr) return;
  view_->ShowVoiceChanger(settings_.voiceChangerOn != 0);
  view_->ShowVoice(settings_.voice);
  view_->ShowMicrophone(settings_.microphoneOn != 0);
  view_->ShowMicrophoneLevel(settings_.microphoneLevel);
  view_->ShowMonitor(settings_.monitorOn != 0);
  view_->ShowMonitorLevel(settings_.monitorLevel);
  view_->ShowEqualiserOption(settings_.eqOption);
  view_->ShowCustomEqualisers(customNames_, selectedCustom_);
  view_->EnableCustomEqualiser(settings_.eqOption == kCustomEqType);
  for (int i = 0; i < kEqBandCount; ++i) view_->SetBand(i, settings_.bands[i]);
  view_->ShowSoundShaped(soundShaped_);
}

// --- Storing ---------------------------------------------------------------

void CHeadsetAudio::StoreBlock() {
  const HeadsetAudioSettings& s = settings_;
  // Only the scalar settings go into the block; the gains are stored separately through the custom
  // equaliser calls.
  profile_.SetSystemSetStages(s.voiceChangerOn, s.voice, s.eqOption, s.customIndex, s.microphoneOn,
                              s.microphoneLevel, s.monitorOn, s.monitorLevel);
}

// The result is kept for LastSaveOk rather than returned.
void CHeadsetAudio::Save() { lastSaveOk_ = profile_.SaveProfile(); }

// --- Microphone and monitor ------------------------------------------------

void CHeadsetAudio::SetMicrophoneLevel(int level) {
  BeginOperation();
  // Out-of-range requests are clamped, so 150 sets 100.
  level = std::clamp(level, 0, 100);
  const DeviceRecord& in = devices_.input;
  if (!SetLevel(in, L"VolumeScalarControl", static_cast<float>(level) / 100.0f,
                kMicrophoneChannel)) {
    // On a refusal the panel is put back to the level still held, and the profile is not touched.
    if (view_ != nullptr) view_->ShowMicrophoneLevel(settings_.microphoneLevel);
    return;
  }
  double db = 0;
  GetNumber(in, L"VolumeControl", kMicrophoneChannel, db);  // the dB reading is not kept
  settings_.microphoneLevel = level;
  // Marked so that OnArrival later puts this level back on the headset.
  profile_.MarkMicrophoneSetByUser();
  StoreBlock();
  Save();
}

void CHeadsetAudio::ToggleMicrophone() {
  BeginOperation();
  // The new state is computed from settings_, not from a reading of the headset.
  const int on = settings_.microphoneOn != 0 ? 0 : 1;
  if (SetInt(devices_.input, L"MuteControl", on != 0 ? 0 : 1, nullptr, 0)) {
    settings_.microphoneOn = on;
    profile_.MarkMicrophoneSetByUser();
    StoreBlock();
    Save();
  }
  // Shown whether or not the set succeeded, so a refused toggle visibly snaps back.
  if (view_ != nullptr) view_->ShowMicrophone(settings_.microphoneOn != 0);
}

void CHeadsetAudio::SetMonitorLevel(int level) {
  BeginOperation();
  level = std::clamp(level, 0, 100);
  const DeviceRecord& in = devices_.input;
  if (!SetLevel(in, L"AAVolumeScalarControl", static_cast<float>(level) / 100.0f,
                kMonitorSetChannel)) {
    if (view_ != nullptr) view_->ShowMonitorLevel(settings_.monitorLevel);
    return;
  }
  double db = 0;
  // Reads the dB value on the read channel, while the level was set on the set channel.
  GetNumber(in, L"AAVolumeControl", kMonitorReadChannel, db);  // the dB reading is not kept
  settings_.monitorLevel = level;
  profile_.MarkMonitorSetByUser();
  StoreBlock();
  Save();
}

void CHeadsetAudio::ToggleMonitor() {
  BeginOperation();
  const int on = settings_.monitorOn != 0 ? 0 : 1;
  if (SetInt(devices_.input, L"AAMuteControl", on != 0 ? 0 : 1, nullptr, 0)) {
    settings_.monitorOn = on;
    profile_.MarkMonitorSetByUser();
    StoreBlock();
    Save();
  }
  if (view_ != nullptr) view_->ShowMonitor(settings_.monitorOn != 0);
}

// --- Equaliser -------------------------------------------------------------

void CHeadsetAudio::SetBandsEverywhere(const EqualiserGains& gains) {
  // The equaliser's results are not checked: a library without it keeps the
  // page's choice all the same.
  SetInt(devices_.output, L"Enable_EQ_GFX", 1, nullptr, 0);
  // Settings and view follow the gains even where the library refuses a band.
  for (int i = 0; i < kEqBandCount; ++i) {
    settings_.bands[i] = gains[i];
    if (view_ != nullptr) view_->SetBand(i, gains[i]);
    SetInt(devices_.output, kBandNames[i], gains[i], nullptr, 0);
  }
}

void CHeadsetAudio::SetEqualiserBand(int band, int gain) {
  BeginOperation();
  // BeginOperation has already run, so a band outside 0 to 9 still clears the previous operation's
  // results.
  if (band < 0 || band >= kEqBandCount) return;
  if (settings_.eqOption != kCustomEqType) {
    // Moving one band turns the option into an unnamed custom curve with no list selection.
    settings_.eqOption = kCustomEqType;
    selectedCustom_ = -1;
    if (view_ != nullptr) {
      view_->ShowEqualiserOption(kCustomEqType);
      view_->SelectCustomEqualiser(-1);
      view_->EnableCustomEqualiser(true);
    }
  }
  settings_.bands[band] = gain;
  // The gain is neither range-checked nor stored in the profile or saved.
  SetInt(devices_.output, kBandNames[band], gain, nullptr, 0);
}

void CHeadsetAudio::ApplyPreset(int option) {
  SetBandsEverywhere(HeadsetPresetGains(option));
  // Stores the option as given; callers pass only 1 to 12, as HeadsetPresetGains would otherwise
  // clamp it.
  settings_.eqOption = option;
  if (view_ != nullptr) {
    view_->ShowEqualiserOption(option);
    view_->EnableCustomEqualiser(false);
  }
}

void CHeadsetAudio::SelectEqualiserOption(int option) {
  BeginOperation();
  if (option < 1 || option > kCustomEqType) return;
  if (option == kCustomEqType) {
    settings_.eqOption = kCustomEqType;
    if (view_ != nullptr) {
      view_->ShowEqualiserOption(kCustomEqType);
      view_->EnableCustomEqualiser(true);
    }
    // If the stored index is past the list, ApplyCustom changes nothing and the old gains stay
    // with option 13.
    ApplyCustom(settings_.customIndex);
  } else {
    ApplyPreset(option);
  }
  StoreBlock();
  Save();
}

void CHeadsetAudio::ApplyCustom(int index) {
  // Indexes outside the list are ignored without touching the headset or settings.
  if (index < 0 || index >= static_cast<int>(customNames_.size())) return;
  SetBandsEverywhere(GainsOf(profile_.GetCustomEqBands(index)));
  settings_.customIndex = index;
  selectedCustom_ = index;
  if (view_ != nullptr) view_->SelectCustomEqualiser(index);
}

void CHeadsetAudio::ApplyCustomEqualiser(int index) {
  BeginOperation();
  if (index < 0 || index >= static_cast<int>(customNames_.size())) return;
  ApplyCustom(index);
  StoreBlock();
  Save();
}

CustomEqualiserSave CHeadsetAudio::SaveCustomEqualiser(const std::wstring& name) {
  BeginOperation();
  // Saves the gains currently held, which may include unsaved band moves.
  const std::vector<int> gains(settings_.bands.begin(), settings_.bands.end());
  if (name.empty()) {
    // No name overwrites the selected custom equaliser; with none selected there is nothing to
    // store.
    if (selectedCustom_ < 0) return CustomEqualiserSave::kNothing;
    profile_.SetCustomEqBands(selectedCustom_, gains);
    settings_.customIndex = selectedCustom_;
    StoreBlock();
    Save();
    return CustomEqualiserSave::kStored;
  }
  // At 20 names a new one is refused before the duplicate check.
  if (static_cast<int>(customNames_.size()) >= kMaxCustomEqualisers)
    return CustomEqualiserSave::kNothing;
  for (const auto& listed : customNames_) {
    if (SameNameIgnoringCase(listed, name)) {
      if (view_ != nullptr) view_->ShowMessage(kDuplicateEqualiserNameText);
      return CustomEqualiserSave::kNameTaken;
    }
  }
  // New names go at the end, so the new index is the old size.
  customNames_.push_back(name);
  const int index = static_cast<int>(customNames_.size()) - 1;
  profile_.SetCustomEqNames(customNames_);
  profile_.SetCustomEqBands(index, gains);
  settings_.customIndex = index;
  selectedCustom_ = index;
  if (view_ != nullptr) view_->ShowCustomEqualisers(customNames_, index);
  StoreBlock();
  Save();
  return CustomEqualiserSave::kStored;
}

void CHeadsetAudio::DeleteCustomEqualiser() {
  BeginOperation();
  if (selectedCustom_ < 0 || selectedCustom_ >= static_cast<int>(customNames_.size())) return;
  // The name and its gains leave together, so the ones after it keep theirs.
  profile_.RemoveCustomEq(selectedCustom_);
  customNames_.erase(customNames_.begin() + selectedCustom_);
  selectedCustom_ = -1;
  // Reset before the list is shown again, then ApplyCustom(0) selects the first remaining
  // equaliser, if any.
  settings_.customIndex = 0;
  if (view_ != nullptr) view_->ShowCustomEqualisers(customNames_, -1);
  if (customNames_.empty()) {
    // What the panel shows is what the headset plays: preset 1.
    ApplyPreset(1);
  } else {
    ApplyCustom(0);
  }
  StoreBlock();
  Save();
}

// --- Voice changer ---------------------------------------------------------

void CHeadsetAudio::ToggleVoiceChanger(bool on) {
  BeginOperation();
  // The results are not checked: the setting and the profile follow the request either way.
  SetInt(devices_.input, L"Enable_MAGICVOICE", on ? 1 : 0, nullptr, 0);
  // Turning the voice changer on also writes 0 to Enable_MICECHO; turning it off leaves that
  // property alone.
  if (on) SetInt(devices_.input, L"Enable_MICECHO", 0, nullptr, 0);
  settings_.voiceChangerOn = on ? 1 : 0;
  if (view_ != nullptr) view_->ShowVoiceChanger(on);
  StoreBlock();
  Save();
}

void CHeadsetAudio::SelectVoice(int voice) {
  BeginOperation();
  if (voice < 1 || voice > kVoiceCount) return;
  // Converted to the library's zero-based numbering: voice 1 is selection 0.
  SetInt(devices_.input, L"MagicVoice_Selection", voice - 1, nullptr, 0);
  settings_.voice = voice;
  if (view_ != nullptr) view_->ShowVoice(voice);
  StoreBlock();
  Save();
}
