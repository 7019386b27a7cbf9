/*
 * Backs the simulated headset's microphone and monitor with the state file's document. The
 * constructor reads every member with a fallback and puts the completed document back in memory
 * through Replace, without writing the file. Reads answer from the in-memory controls. A write
 * builds a changed copy, commits the whole document, and copies the change into memory only after
 * a successful Commit, so a failed write leaves memory as it was. A write that changes nothing
 * returns true without touching the file.
 */
#include "audiolib/simulated_headset.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kMicrophoneKey = "Microphone";
constexpr const char* kMonitorKey = "Monitor";
// Controls wider than this are not a headset's.
constexpr long kLargestRaw = 1 << 20;
// Decibel bounds beyond plus or minus 200, or not finite, are refused by ReadDb, and the control
// keeps its default dB range.
constexpr double kLargestDb = 200.0;
constexpr const char* kSinkKey = "PipeWireSink";
constexpr const char* kSourceKey = "PipeWireSource";
// These names are used when the member is missing or is not a usable name, and DefaultDocument
// writes them into a new file.
constexpr const char* kDefaultSink = "simulated_headset_sink";
constexpr const char* kDefaultSource = "simulated_headset_mic";
// Node names are short; a longer text is not one.
constexpr size_t kLongestNodeName = 255;

// Only a non-empty string of at most kLongestNodeName characters is kept. A number, an empty
// string or a 300-character string gives the fallback.
std::string NodeName(const Json::Value& v, const char* fallback) {
  if (!v.isString() || v.asString().empty() || v.asString().size() > kLongestNodeName)
    return fallback;
  return v.asString();
}

// The microphone default is 80 on a raw range of 0 to 100 over -12 to 30 dB, switched on.
SimulatedControl DefaultMicrophone() {
  SimulatedControl c;
  c.range = ControlRange{0, 100, true, -12.0, 30.0};
  c.value = 80;
  c.on = true;
  return c;
}

// The monitor default is 50 on a raw range of 0 to 100 over -40 to 0 dB, switched off.
SimulatedControl DefaultMonitor() {
  SimulatedControl c;
  c.range = ControlRange{0, 100, true, -40.0, 0.0};
  c.value = 50;
  c.on = false;
  return c;
}

// Only a JSON integer is accepted, so 5.0 or "5" is refused. out is written even when it lies
// beyond plus or minus 2^20, and the false return makes the caller ignore it.
bool ReadLong(const Json::Value& v, long& out) {
  if (!v.isInt()) return false;
  out = v.asInt();
  return out >= -kLargestRaw && out <= kLargestRaw;
}

// Any JSON number is accepted here, whether integer or real.
bool ReadDb(const Json::Value& v, double& out) {
  if (!v.isNumeric()) return false;
  out = v.asDouble();
  return std::isfinite(out) && std::fabs(out) <= kLargestDb;
}

// The control described by object, member by member; what is missing or does
// not fit takes the default.
SimulatedControl ReadControl(const Json::Value& object, const SimulatedControl& defaults) {
  // Anything but an object, such as an array or a string, gives the defaults whole.
  if (!object.isObject()) return defaults;
  SimulatedControl c = defaults;
  ControlRange range = defaults.range;
  // Min and Max are taken only as a pair that IsUsableRange accepts. Min 0 with Max 50 replaces
  // both, while Min alone keeps both defaults, because range is a local copy.
  if (ReadLong(object["Min"], range.min) && ReadLong(object["Max"], range.max) &&
      IsUsableRange(range)) {
    c.range.min = range.min;
    c.range.max = range.max;
  }
  double minDb = 0.0;
  double maxDb = 0.0;
  // The dB bounds are also taken as a pair, and only when max exceeds min. MinDb -10 with MaxDb
  // -10 keeps the defaults.
  if (ReadDb(object["MinDb"], minDb) && ReadDb(object["MaxDb"], maxDb) && maxDb > minDb) {
    c.range.minDb = minDb;
    c.range.maxDb = maxDb;
  }
  long value = 0;
  // The value is clamped into the range that was finally chosen. Value 120 on 0 to 100 becomes
  // 100. A default of 80 with a read range of 0 to 50 becomes 50.
  c.value = ReadLong(object["Value"], value) ? value : defaults.value;
  c.value = std::clamp(c.value, c.range.min, c.range.max);
  if (object["On"].isBool()) c.on = object["On"].asBool();
  return c;
}

// Every member is written, so the file is always rewritten with the whole control.
Json::Value ControlDocument(const SimulatedControl& c) {
  Json::Value v(Json::objectValue);
  v["Min"] = static_cast<Json::Int>(c.range.min);
  v["Max"] = static_cast<Json::Int>(c.range.max);
  v["MinDb"] = c.range.minDb;
  v["MaxDb"] = c.range.maxDb;
  v["Value"] = static_cast<Json::Int>(c.value);
  v["On"] = c.on;
  return v;
}

}  // namespace

// A new document has no "Properties" member.
Json::Value CSimulatedHeadset::DefaultDocument() {
  Json::Value doc(Json::objectValue);
  doc["HasMonitor"] = true;
  doc["HasVoiceChanger"] = true;
  doc[kSinkKey] = kDefaultSink;
  doc[kSourceKey] = kDefaultSource;
  doc[kMicrophoneKey] = ControlDocument(DefaultMicrophone());
  doc[kMonitorKey] = ControlDocument(DefaultMonitor());
  return doc;
}

CSimulatedHeadset::CSimulatedHeadset(CStateFile& file) : file_(file) {
  Json::Value doc = file_.Doc();
  if (doc["HasMonitor"].isBool()) hasMonitor_ = doc["HasMonitor"].asBool();
  if (doc["HasVoiceChanger"].isBool()) hasVoiceChanger_ = doc["HasVoiceChanger"].asBool();
  nodes_.sink = NodeName(doc[kSinkKey], kDefaultSink);
  nodes_.source = NodeName(doc[kSourceKey], kDefaultSource);
  microphone_ = ReadControl(doc[kMicrophoneKey], DefaultMicrophone());
  monitor_ = ReadControl(doc[kMonitorKey], DefaultMonitor());
  // The completed values go back into a copy of the file's document, so members this class does
  // not read, such as "Properties", are kept.
  doc["HasMonitor"] = hasMonitor_;
  doc["HasVoiceChanger"] = hasVoiceChanger_;
  doc[kSinkKey] = nodes_.sink;
  doc[kSourceKey] = nodes_.source;
  doc[kMicrophoneKey] = ControlDocument(microphone_);
  doc[kMonitorKey] = ControlDocument(monitor_);
  file_.Replace(doc);
}

// The microphone is always present, and the monitor only when hasMonitor_ is set. Every mixer
// method below checks this first and returns false for an absent monitor.
bool CSimulatedHeadset::Present(MixerPath path) const {
  return path == MixerPath::kMicrophone || hasMonitor_;
}

// Any path other than the microphone selects the monitor.
SimulatedControl& CSimulatedHeadset::Control(MixerPath path) {
  return path == MixerPath::kMicrophone ? microphone_ : monitor_;
}

const SimulatedControl& CSimulatedHeadset::Control(MixerPath path) const {
  return path == MixerPath::kMicrophone ? microphone_ : monitor_;
}

// The document is taken from the file, so the other members stay. The in-memory control changes
// only after Commit succeeds, so on false both the file and the control are as before.
bool CSimulatedHeadset::Store(MixerPath path, const SimulatedControl& changed) {
  Json::Value doc = file_.Doc();
  doc[path == MixerPath::kMicrophone ? kMicrophoneKey : kMonitorKey] = ControlDocument(changed);
  if (!file_.Commit(doc)) return false;
  Control(path) = changed;
  return true;
}

bool CSimulatedHeadset::HasLevel(MixerPath path) const { return Present(path); }

bool CSimulatedHeadset::HasSwitch(MixerPath path) const { return Present(path); }

ControlRange CSimulatedHeadset::Range(MixerPath path) const { return Control(path).range; }

bool CSimulatedHeadset::ReadLevel(MixerPath path, long& raw) {
  if (!Present(path)) return false;
  raw = Control(path).value;
  return true;
}

// The raw value is clamped before comparing: raw 150 on 0 to 100 stores 100. If that equals the
// current value, nothing is written.
bool CSimulatedHeadset::WriteLevel(MixerPath path, long raw) {
  if (!Present(path)) return false;
  SimulatedControl changed = Control(path);
  changed.value = std::clamp(raw, changed.range.min, changed.range.max);
  return changed.value == Control(path).value || Store(path, changed);
}

bool CSimulatedHeadset::ReadSwitch(MixerPath path, bool& on) {
  if (!Present(path)) return false;
  on = Control(path).on;
  return true;
}

// Setting the switch to its current state returns true without writing.
bool CSimulatedHeadset::WriteSwitch(MixerPath path, bool on) {
  if (!Present(path)) return false;
  SimulatedControl changed = Control(path);
  changed.on = on;
  return changed.on == Control(path).on || Store(path, changed);
}

// The raw value is converted over the control's range with the linear helper, without being
// clamped here.
bool CSimulatedHeadset::DbOfRaw(MixerPath path, long raw, double& db) {
  if (!Present(path)) return false;
  db = LinearDbOfRaw(raw, Control(path).range);
  return true;
}

bool CSimulatedHeadset::RawOfDb(MixerPath path, double db, long& raw) {
  if (!Present(path)) return false;
  raw = LinearRawOfDb(db, Control(path).range);
  return true;
}
