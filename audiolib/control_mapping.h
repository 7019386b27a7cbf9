#pragma once
// How the library's property values map onto a sound card's mixer controls,
// without the card: level scalars onto a control's integer range and back,
// dB readings, switches, the choice of controls among a card's names, and the
// feature list text. Pure functions, tested on their own.

#include <optional>
#include <string>
#include <vector>

// The integer range of a volume control and, when the card gives one, the
// dB range that range spans.
struct ControlRange {
  long min = 0;
  long max = 0;
  bool hasDb = false;
  double minDb = 0.0;
  double maxDb = 0.0;
};

// A valid range has max above min (a control with one value cannot carry a level).
bool IsUsableRange(const ControlRange& range);

// The raw value for a level from 0.0 to 1.0, rounded to the nearest step.
// Nothing for a value that is not a number or lies outside 0.0 to 1.0 (a
// rounding error of 1e-6 past either end is taken as the end).
std::optional<long> RawFromScalar(double scalar, const ControlRange& range);

// The level of a raw value, from 0.0 to 1.0 (clamped to the range).
double ScalarFromRaw(long raw, const ControlRange& range);

// The last level set on a control and the raw value it became. A control
// coarser than the hundredths the program uses would otherwise read back
// 0.516 for a level set as 0.5; while the control still holds that raw value
// the level reads as it was set.
struct RememberedLevel {
  long raw = 0;
  double scalar = 0.0;
};
double LevelOfRaw(long raw, const ControlRange& range, const std::optional<RememberedLevel>& last);

// dB of a raw value on a control whose dB range is linear in its steps (the
// simulated headset's controls; a real card converts with its own table).
double LinearDbOfRaw(long raw, const ControlRange& range);
// The raw value nearest to a dB value on such a control, clamped to the range.
long LinearRawOfDb(double db, const ControlRange& range);
// dB per step: (maxDb - minDb) / (max - min), or 1 step when there is no dB range.
double DbStep(const ControlRange& range);

// A card's switch is on when the path is live: on means not muted.
inline bool MutedFromSwitch(bool on) { return !on; }
inline bool SwitchFromMuted(bool muted) { return !muted; }

// The mixer controls the library uses on a headset's card, chosen by name.
// An empty name: the card has no such control.
struct HeadsetControlNames {
  std::string micVolume;
  std::string micSwitch;
  std::string monitorVolume;
  std::string monitorSwitch;
};

// Microphone: "Mic Capture Volume" and "Mic Capture Switch". Monitor (side
// tone): "Sidetone Playback Volume"/"Switch"; where the card has neither,
// "Mic Playback Volume"/"Switch". A pair is taken as a pair: a card with
// "Sidetone Playback Switch" and "Mic Playback Volume" uses the side-tone
// switch alone, never a switch of one path with the level of another.
HeadsetControlNames ChooseHeadsetControls(const std::vector<std::string>& cardControlNames);

// The feature list of "GetSupportFeature": the numbers separated by commas,
// in decimal.
std::wstring FeatureListText(const std::vector<long>& numbers);
