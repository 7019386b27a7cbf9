/*
 * Maps each property name of the output and input device to where its value lives. Input-device
 * names in kMixerProperties go to the IHeadsetMixer, and names in kStored go to the "Properties"
 * object of the CStateFile. The constructor rebuilds that object so that every stored name holds
 * an in-range integer. Get and Set look a name up in the mixer table first, then in the stored
 * table. A Set that changes a stored value commits the document and then hands the whole
 * SoundEffects, before and after, to the shaper. A level written as a scalar is kept per path in
 * lastLevel_ and passed to LevelOfRaw on the next scalar read; a dB write clears it.
 */
#include "audiolib/headset_properties.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/debug_output.h"
#include "platform/osconf_abi.h"

namespace {

// Key of the object in the state document that holds every stored property.
constexpr const char* kPropertiesKey = "Properties";

// A property kept in the state file.
struct StoredProperty {
  const char* name;
  int deviceType;
  int min;
  int max;
  bool needsVoiceChanger;
};

// Each row gives the name, the device type it belongs to, its inclusive range, and whether it
// exists only on a headset with a voice changer; FindStored returns the first row matching both
// name and type.
constexpr StoredProperty kStored[] = {
    {"Enable_EQ_GFX", kOsConfTypeOutput, 0, 1, false},
    {"EQ_Slider1", kOsConfTypeOutput, -24, 24, false},
    {"EQ_Slider2", kOsConfTypeOutput, -24, 24, false},
    {"EQ_Slider3", kOsConfTypeOutput, -24, 24, false},
    {"EQ_Slider4", kOsConfTypeOutput, -24, 24, false},
    {"EQ_Slider5", kOsConfTypeOutput, -24, 24, false},
    {"EQ_Slider6", kOsConfTypeOutput, -24, 24, false},
    {"EQ_Slider7", kOsConfTypeOutput, -24, 24, false},
    {"EQ_Slider8", kOsConfTypeOutput, -24, 24, false},
    {"EQ_Slider9", kOsConfTypeOutput, -24, 24, false},
    {"EQ_Slider10", kOsConfTypeOutput, -24, 24, false},
    {"VirtualSurroundEffectControl", kOsConfTypeOutput, 0, 1, false},
    {"Enable_RFX_GFX", kOsConfTypeOutput, 0, 1, false},
    {"RFX_ENVIRONMENT", kOsConfTypeOutput, 0, 100, false},
    {"RFX_ROOMSIZE", kOsConfTypeOutput, 0, 100, false},
    {"Enable_MAGICVOICE", kOsConfTypeInput, 0, 1, true},
    {"MagicVoice_Selection", kOsConfTypeInput, 0, 3, true},
    {"Enable_MICECHO", kOsConfTypeInput, 0, 1, false},
    {"Enable_ENC_LFX", kOsConfTypeInput, 0, 1, false},
    {"ENC_SELFCALIB", kOsConfTypeInput, 0, 1, false},
};

// What a mixer property reads or sets.
enum MixerKind { kMute, kScalar, kDb, kMaxDb, kMinDb, kStepDb };

// One mixer-backed name: the path it reaches and which reading or setting of that path it stands
// for.
struct MixerProperty {
  const char* name;
  MixerPath path;
  MixerKind kind;
};

// Names with the "AA" prefix reach the monitor path, the others the microphone; the kMaxDb, kMinDb
// and kStepDb rows are readings that SetMixer refuses.
constexpr MixerProperty kMixerProperties[] = {
    {"MuteControl", MixerPath::kMicrophone, kMute},
    {"VolumeScalarControl", MixerPath::kMicrophone, kScalar},
    {"VolumeControl", MixerPath::kMicrophone, kDb},
    {"GetMaxVol", MixerPath::kMicrophone, kMaxDb},
    {"GetMinVol", MixerPath::kMicrophone, kMinDb},
    {"GetVolStep", MixerPath::kMicrophone, kStepDb},
    {"AAMuteControl", MixerPath::kMonitor, kMute},
    {"AAVolumeScalarControl", MixerPath::kMonitor, kScalar},
    {"AAVolumeControl", MixerPath::kMonitor, kDb},
    {"GetAAMaxVol", MixerPath::kMonitor, kMaxDb},
    {"GetAAMinVol", MixerPath::kMonitor, kMinDb},
    {"GetAAVolStep", MixerPath::kMonitor, kStepDb},
};

// Feature bits of the first number of "GetSupportFeature" (the voice changer
// bit is the one the program relies on; the others say what else the
// headset offers).
constexpr long kOutEqualiser = 0x1;
constexpr long kOutSurround = 0x2;
constexpr long kOutRoom = 0x4;
// Input bits are a set of their own, so 0x1 means equaliser on the output device but microphone
// level on the input device.
constexpr long kInMicLevel = 0x1;
constexpr long kInMicMute = 0x2;
constexpr long kInMonitorLevel = 0x4;
constexpr long kInMonitorMute = 0x8;
constexpr long kInEcho = 0x10;
constexpr long kInNoiseReduction = 0x20;
// kBands or kVoices fills the fifth number of the feature list, and kInterfaceVersion the seventh.
constexpr long kBands = 10;
constexpr long kVoices = 4;
constexpr long kInterfaceVersion = 1;

// A name asked on the wrong device type counts as unknown, so "EQ_Slider1" on the input device
// gives null.
const StoredProperty* FindStored(int deviceType, std::string_view name) {
  for (const StoredProperty& p : kStored) {
    if (p.deviceType == deviceType && name == p.name) return &p;
  }
  return nullptr;
}

// Mixer names exist only on the input device; on output every name falls through to the stored
// table.
const MixerProperty* FindMixer(int deviceType, std::string_view name) {
  if (deviceType != kOsConfTypeInput) return nullptr;
  for (const MixerProperty& p : kMixerProperties) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

// std::to_chars ignores the locale, so -12.5 with 2 decimals gives "-12.50"; NaN and infinity
// print as 0 with the decimals, and a conversion error gives "0".
std::wstring FixedText(double value, int decimals) {
  if (!std::isfinite(value)) value = 0.0;
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return L"0";
  return std::wstring(buffer, end);
}

// Takes the four bytes as an int32 in host byte order; memcpy avoids reading through a cast
// pointer.
int32_t IntOf(const unsigned char (&value)[4]) {
  int32_t v;
  std::memcpy(&v, value, sizeof(v));
  return v;
}

// Same for a float, used by the scalar and dB properties.
float FloatOf(const unsigned char (&value)[4]) {
  float v;
  std::memcpy(&v, value, sizeof(v));
  return v;
}

// Index into lastLevel_: 0 for the microphone, 1 for the monitor.
int PathIndex(MixerPath path) { return path == MixerPath::kMicrophone ? 0 : 1; }

}  // namespace

CHeadsetProperties::CHeadsetProperties(IHeadsetMixer& mixer, CStateFile& store,
                                       HeadsetTraits traits, ISoundShaper* shaper)
    : mixer_(mixer), store_(store), traits_(traits), shaper_(shaper) {
  // Values that are missing or outside their range read as their defaults;
  // the file itself changes only with the next set.
  Json::Value doc = store_.Doc();
  // A missing or non-object "Properties" makes every stored name start at 0.
  const Json::Value& stored = doc[kPropertiesKey];
  Json::Value clean(Json::objectValue);
  // The rebuilt object holds exactly the names of kStored: other names in the file are dropped,
  // and non-integer or out-of-range values become 0, so EQ_Slider3 stored as 30 reads 0.
  for (const StoredProperty& p : kStored) {
    int value = 0;
    if (stored.isObject() && stored[p.name].isInt()) {
      const int v = stored[p.name].asInt();
      if (v >= p.min && v <= p.max) value = v;
    }
    clean[p.name] = value;
  }
  doc[kPropertiesKey] = clean;
  store_.Replace(doc);
}

// A missing or non-integer entry gives fallback.
int CHeadsetProperties::StoredValue(std::string_view name, int fallback) const {
  const Json::Value& v = store_.Doc()[kPropertiesKey][std::string(name)];
  return v.isInt() ? v.asInt() : fallback;
}

// The voice changer reads as off on a headset without one, whatever is stored.
SoundEffects CHeadsetProperties::Effects() const {
  SoundEffects e;
  e.equaliserOn = StoredValue("Enable_EQ_GFX", 0) != 0;
  for (size_t i = 0; i < e.bands.size(); ++i) {
    // bands[i] comes from EQ_Slider(i+1), so bands[0] is EQ_Slider1.
    e.bands[i] = StoredValue("EQ_Slider" + std::to_string(i + 1), 0);
  }
  e.surroundOn = StoredValue("VirtualSurroundEffectControl", 0) != 0;
  e.voiceChangerOn = traits_.voiceChanger && StoredValue("Enable_MAGICVOICE", 0) != 0;
  e.voice = StoredValue("MagicVoice_Selection", 0);
  e.echoOn = StoredValue("Enable_MICECHO", 0) != 0;
  e.noiseReductionOn = StoredValue("Enable_ENC_LFX", 0) != 0;
  e.roomOn = StoredValue("Enable_RFX_GFX", 0) != 0;
  e.roomEnvironment = StoredValue("RFX_ENVIRONMENT", 0);
  e.roomSize = StoredValue("RFX_ROOMSIZE", 0);
  return e;
}

// Every device type other than output gets the input list; unused numbers stay 0.
std::wstring CHeadsetProperties::FeatureList(int deviceType) const {
  std::vector<long> numbers(7, 0);
  if (deviceType == kOsConfTypeOutput) {
    numbers[0] = kOutEqualiser | kOutSurround | kOutRoom;
    numbers[4] = kBands;
  } else {
    // Echo and noise reduction are always offered since they are stored; the four mixer bits
    // follow what the mixer reports it has.
    long bits = kInEcho | kInNoiseReduction;
    if (mixer_.HasLevel(MixerPath::kMicrophone)) bits |= kInMicLevel;
    if (mixer_.HasSwitch(MixerPath::kMicrophone)) bits |= kInMicMute;
    if (mixer_.HasLevel(MixerPath::kMonitor)) bits |= kInMonitorLevel;
    if (mixer_.HasSwitch(MixerPath::kMonitor)) bits |= kInMonitorMute;
    if (traits_.voiceChanger) bits |= kOsConfFeatureVoiceChanger;
    numbers[0] = bits;
    numbers[4] = traits_.voiceChanger ? kVoices : 0;
  }
  numbers[6] = kInterfaceVersion;
  return FeatureListText(numbers);
}

int CHeadsetProperties::Get(int deviceType, std::string_view name, std::wstring& text) {
  if (name == "GetSupportFeature") {
    text = FeatureList(deviceType);
    return kOsConfOk;
  }
  // Reads "1" only when a shaper was given.
  if (name == OSCONF_PROPERTY_SOUND_SHAPING) {
    text = shaper_ != nullptr ? L"1" : L"0";
    return kOsConfOk;
  }
  if (const MixerProperty* m = FindMixer(deviceType, name)) return GetMixer(m->path, m->kind, text);
  const StoredProperty* p = FindStored(deviceType, name);
  if (p == nullptr) return kOsConfUnknownProperty;
  // Voice changer names are refused on a headset without one, though the table holds them.
  if (p->needsVoiceChanger && !traits_.voiceChanger) return kOsConfNotSupported;
  text = std::to_wstring(StoredValue(p->name, 0));
  return kOsConfOk;
}

int CHeadsetProperties::Set(int deviceType, std::string_view name,
                            const unsigned char (&value)[4]) {
  if (name == "GetSupportFeature" || name == OSCONF_PROPERTY_SOUND_SHAPING)
    return kOsConfBadArgument;
  if (const MixerProperty* m = FindMixer(deviceType, name))
    return SetMixer(m->path, m->kind, value);
  const StoredProperty* p = FindStored(deviceType, name);
  if (p == nullptr) return kOsConfUnknownProperty;
  if (p->needsVoiceChanger && !traits_.voiceChanger) return kOsConfNotSupported;
  // Range check on the raw int32, so only 0 and 1 pass for Enable_EQ_GFX.
  const int32_t v = IntOf(value);
  if (v < p->min || v > p->max) return kOsConfOutOfRange;
  // An unchanged value writes nothing and does not reach the shaper.
  if (StoredValue(p->name, 0) == v) return kOsConfOk;
  // Effects reads the store, so the before state must be taken ahead of the commit.
  const SoundEffects before = Effects();
  Json::Value doc = store_.Doc();
  doc[kPropertiesKey][p->name] = v;
  // A failed commit returns before the shaper is told.
  if (!store_.Commit(doc)) return kOsConfStoreFailed;
  // A shaper failure is only logged; the value stays stored and the call still reports success.
  if (shaper_ != nullptr && !shaper_->Apply(before, Effects())) {
    DebugOutputF("osconf: %s stored, but the sound could not be shaped", p->name);
  }
  return kOsConfOk;
}

// Mute reads the switch through MutedFromSwitch; the three range readings need no device access,
// and only kDb and kScalar read the level.
int CHeadsetProperties::GetMixer(MixerPath path, int kind, std::wstring& text) {
  if (kind == kMute) {
    bool on = false;
    if (!mixer_.HasSwitch(path)) return kOsConfNotSupported;
    if (!mixer_.ReadSwitch(path, on)) return kOsConfDeviceFailed;
    text = MutedFromSwitch(on) ? L"1" : L"0";
    return kOsConfOk;
  }
  if (!mixer_.HasLevel(path)) return kOsConfNotSupported;
  const ControlRange range = mixer_.Range(path);
  // Without a dB range the readings are in the control's own steps.
  auto dbOf = [&](long raw) {
    // Keeps the raw value when the mixer has no dB range or cannot convert it.
    double db = static_cast<double>(raw);
    if (range.hasDb && !mixer_.DbOfRaw(path, raw, db)) db = static_cast<double>(raw);
    return db;
  };
  switch (kind) {
    case kMaxDb:
      // Without a dB range the bounds are given in raw steps, so a range of 0 to 31 reads "31.00".
      text = FixedText(range.hasDb ? range.maxDb : static_cast<double>(range.max), 2);
      return kOsConfOk;
    case kMinDb:
      text = FixedText(range.hasDb ? range.minDb : static_cast<double>(range.min), 2);
      return kOsConfOk;
    case kStepDb:
      text = FixedText(DbStep(range), 2);
      return kOsConfOk;
    default:
      break;
  }
  long raw = 0;
  if (!mixer_.ReadLevel(path, raw)) return kOsConfDeviceFailed;
  if (kind == kDb) {
    text = FixedText(dbOf(raw), 2);
  } else {
    // The path's remembered level is passed to LevelOfRaw along with the raw reading.
    text = FixedText(LevelOfRaw(raw, range, lastLevel_[PathIndex(path)]), 6);
  }
  return kOsConfOk;
}

int CHeadsetProperties::SetMixer(MixerPath path, int kind, const unsigned char (&value)[4]) {
  if (kind == kMute) {
    const int32_t muted = IntOf(value);
    // Checked before the switch is looked for, so 2 gives out-of-range even on a headset without
    // the switch.
    if (muted != 0 && muted != 1) return kOsConfOutOfRange;
    if (!mixer_.HasSwitch(path)) return kOsConfNotSupported;
    return mixer_.WriteSwitch(path, SwitchFromMuted(muted != 0)) ? kOsConfOk : kOsConfDeviceFailed;
  }
  if (kind != kScalar && kind != kDb) return kOsConfBadArgument;  // readings only
  if (!mixer_.HasLevel(path)) return kOsConfNotSupported;
  const ControlRange range = mixer_.Range(path);
  // Both settable level kinds take the buffer as a float.
  const float v = FloatOf(value);
  long raw = 0;
  if (kind == kScalar) {
    // RawFromScalar decides which scalars are valid; an empty result means out of range.
    const std::optional<long> r = RawFromScalar(v, range);
    if (!r) return kOsConfOutOfRange;
    raw = *r;
  } else {
    // NaN and infinity are refused before any conversion.
    if (!std::isfinite(v)) return kOsConfOutOfRange;
    if (!range.hasDb) {
      // Clamped to the raw range, then rounded half away from zero, so 40.6 on 0 to 31 writes 31
      // and 12.5 writes 13.
      raw = std::lround(
          std::fmin(std::fmax(v, static_cast<float>(range.min)), static_cast<float>(range.max)));
    } else if (!mixer_.RawOfDb(path, v, raw)) {
      return kOsConfDeviceFailed;
    }
  }
  // Nothing is remembered when the write fails.
  if (!mixer_.WriteLevel(path, raw)) return kOsConfDeviceFailed;
  if (kind == kScalar) {
    // The scalar is stored clamped to 0 to 1 next to the raw value written, so 1.3 is kept as 1.0.
    lastLevel_[PathIndex(path)] =
        RememberedLevel{raw, std::clamp(static_cast<double>(v), 0.0, 1.0)};
  } else {
    // After a dB write, LevelOfRaw gets no remembered level on the next scalar read.
    lastLevel_[PathIndex(path)].reset();
  }
  return kOsConfOk;
}
