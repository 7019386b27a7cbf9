#pragma once
// The headset's sound effects as PipeWire filter chains: the equaliser in
// front of the headset's sink and the voice changer behind its source, each
// kept as a configuration drop-in of the user so that it lasts across restarts
// of the desktop. A chain whose effect is off (or, for the equaliser, flat)
// has no file.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "audiolib/headset_properties.h"

// The ten band centres in Hz, band 1 first, and the width of every band.
inline constexpr std::array<int, 10> kEqualiserBandHz = {31,   62,   125,  250,  500,
                                                         1000, 2000, 4000, 8000, 16000};
inline constexpr double kEqualiserBandQ = 1.41;

// The four voices of "MagicVoice_Selection", as the voice changer's panel
// names them: monster, cartoon, male, female.
enum class Voice { kMonster = 0, kCartoon = 1, kMale = 2, kFemale = 3 };
// Each voice moves the pitch by this many semitones, in that order.
inline constexpr std::array<int, 4> kVoiceSemitones = {-7, 7, -4, 4};

// The node names the chains give themselves, so that they can be found on the
// running server.
inline constexpr std::string_view kEqualiserNodeName = "ruvemo_headset_equaliser";
inline constexpr std::string_view kVoiceNodeName = "ruvemo_headset_voice";

// Where the chains of the headset connect: the node names of its sink and
// source on the server. Empty: the session manager chooses (the default
// device).
struct ChainTargets {
  std::string sink;
  std::string source;
};

// The drop-in of the equaliser: ten peaking biquads (gains clamped to -24..24
// dB) on two channels, a virtual sink that plays into targets.sink.
std::string EqualiserChainText(const std::array<int, 10>& bandsDb, const std::string& targetSink);
// The drop-in of the voice changer for voice 0..3 (anything else is voice 0):
// a virtual source that records from targets.source, mono.
std::string VoiceChainText(int voice, const std::string& targetSource);

// Keeps the two drop-ins in folder (by default
// $XDG_CONFIG_HOME/pipewire/pipewire.conf.d) in step with the settings: a
// file is written (whole, temporary file then rename) only when its text
// changes, and removed when its effect is off or flat.
class CFilterChainFiles {
 public:
  CFilterChainFiles(std::string folder, ChainTargets targets);

  // The folder PipeWire reads the user's drop-ins from.
  static std::string DefaultFolder();

  std::string EqualiserPath() const;
  std::string VoicePath() const;

  // False when a file could not be written or removed; the file stays as it
  // was.
  bool Apply(const SoundEffects& effects);

  // Where the chains connect from the next write on.
  void SetTargets(ChainTargets targets) { targets_ = std::move(targets); }

 private:
  bool Keep(const std::string& path, const std::string& text);

  std::string folder_;
  ChainTargets targets_;
};
