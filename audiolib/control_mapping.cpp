/*
 * Converts between level scalars, raw control values and dB for a ControlRange, and picks the
 * headset's control names from a card's list, keeping no state. ScalarFromRaw and RawFromScalar
 * are the two directions of one linear map, and LevelOfRaw, LinearDbOfRaw and LinearRawOfDb build
 * on them.
 */
#include "audiolib/control_mapping.h"

#include <algorithm>
#include <cmath>

namespace {

// How far past 0.0 or 1.0 RawFromScalar still accepts a scalar before clamping it to the end.
constexpr double kScalarSlack = 1e-6;

bool Has(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool IsUsableRange(const ControlRange& range) { return range.max > range.min; }

std::optional<long> RawFromScalar(double scalar, const ControlRange& range) {
  if (!IsUsableRange(range) || !std::isfinite(scalar)) return std::nullopt;
  if (scalar < -kScalarSlack || scalar > 1.0 + kScalarSlack) return std::nullopt;
  scalar = std::clamp(scalar, 0.0, 1.0);
  const double span = static_cast<double>(range.max) - static_cast<double>(range.min);
  // On range 0..127, a scalar of 0.5 gives 0.5 × 127 = 63.5, which rounds to 64.
  const long raw = range.min + std::lround(scalar * span);
  return std::clamp(raw, range.min, range.max);
}

double ScalarFromRaw(long raw, const ControlRange& range) {
  if (!IsUsableRange(range)) return 0.0;
  raw = std::clamp(raw, range.min, range.max);
  // On 0..127, a raw 64 gives 64/127 ≈ 0.504 rather than 0.5, which is why LevelOfRaw prefers a
  // remembered level.
  return (static_cast<double>(raw) - static_cast<double>(range.min)) /
         (static_cast<double>(range.max) - static_cast<double>(range.min));
}

double LevelOfRaw(long raw, const ControlRange& range, const std::optional<RememberedLevel>& last) {
  if (last && last->raw == raw) return last->scalar;
  return ScalarFromRaw(raw, range);
}

double LinearDbOfRaw(long raw, const ControlRange& range) {
  return range.minDb + ScalarFromRaw(raw, range) * (range.maxDb - range.minDb);
}

long LinearRawOfDb(double db, const ControlRange& range) {
  if (!IsUsableRange(range)) return range.min;
  // Without a finite dB value or a rising dB range, only the two ends remain: a value above minDb
  // gives max, and anything else, NaN included, gives min.
  if (!std::isfinite(db) || range.maxDb <= range.minDb) {
    return db > range.minDb ? range.max : range.min;
  }
  const double scalar = std::clamp((db - range.minDb) / (range.maxDb - range.minDb), 0.0, 1.0);
  return RawFromScalar(scalar, range).value_or(range.min);
}

double DbStep(const ControlRange& range) {
  if (!range.hasDb || !IsUsableRange(range)) return 1.0;
  // A dB range of -12..0 over 0..127 gives about 0.094 dB per step.
  return (range.maxDb - range.minDb) /
         (static_cast<double>(range.max) - static_cast<double>(range.min));
}

HeadsetControlNames ChooseHeadsetControls(const std::vector<std::string>& cardControlNames) {
  HeadsetControlNames chosen;
  if (Has(cardControlNames, "Mic Capture Volume")) chosen.micVolume = "Mic Capture Volume";
  if (Has(cardControlNames, "Mic Capture Switch")) chosen.micSwitch = "Mic Capture Switch";
  // Either side-tone control is enough to select the side-tone pair, so volume and switch always
  // come from the same path.
  const bool sidetone = Has(cardControlNames, "Sidetone Playback Volume") ||
                        Has(cardControlNames, "Sidetone Playback Switch");
  const char* prefix = sidetone ? "Sidetone Playback " : "Mic Playback ";
  const std::string volume = std::string(prefix) + "Volume";
  const std::string onOff = std::string(prefix) + "Switch";
  if (Has(cardControlNames, volume.c_str())) chosen.monitorVolume = volume;
  if (Has(cardControlNames, onOff.c_str())) chosen.monitorSwitch = onOff;
  return chosen;
}

std::wstring FeatureListText(const std::vector<long>& numbers) {
  std::wstring text;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += L',';
    text += std::to_wstring(numbers[i]);
  }
  return text;
}
