#pragma once
// The simulated headset: its microphone and monitor are a JSON file (named by
// RUVEMO_AUDIO_STATE), which also holds what the property layer keeps, so
// that the program can be tried and tested without a sound card. The file's
// members (docs/AUDIO_LIBRARY.md):
//   "HasMonitor", "HasVoiceChanger": booleans (default true)
//   "PipeWireSink", "PipeWireSource": the node names on PipeWire that stand
//       for the headset's output and microphone (default
//       "simulated_headset_sink", "simulated_headset_mic")
//   "Microphone", "Monitor": {"Min", "Max", "Value": integers, "MinDb",
//       "MaxDb": numbers, "On": boolean}
//   "Properties": the stored properties by name
// A member that is missing or out of its range reads as its default; the file
// is rewritten whole, with every member, on the next set.

#include <json/json.h>

#include "audiolib/filter_chain.h"
#include "audiolib/headset_mixer.h"
#include "audiolib/state_file.h"

struct SimulatedControl {
  ControlRange range;
  long value = 0;
  bool on = true;
};

class CSimulatedHeadset : public IHeadsetMixer {
 public:
  // file is loaded already; its document is completed with the defaults in
  // memory. The file outlives this object.
  explicit CSimulatedHeadset(CStateFile& file);

  bool HasVoiceChanger() const { return hasVoiceChanger_; }
  // The nodes the headset's filter chains connect to.
  const ChainTargets& Nodes() const { return nodes_; }

  bool HasLevel(MixerPath path) const override;
  bool HasSwitch(MixerPath path) const override;
  ControlRange Range(MixerPath path) const override;
  bool ReadLevel(MixerPath path, long& raw) override;
  bool WriteLevel(MixerPath path, long raw) override;
  bool ReadSwitch(MixerPath path, bool& on) override;
  bool WriteSwitch(MixerPath path, bool on) override;
  bool DbOfRaw(MixerPath path, long raw, double& db) override;
  bool RawOfDb(MixerPath path, double db, long& raw) override;

  // The document of a new file: a headset with monitor and voice changer.
  static Json::Value DefaultDocument();

 private:
  bool Present(MixerPath path) const;
  SimulatedControl& Control(MixerPath path);
  const SimulatedControl& Control(MixerPath path) const;
  bool Store(MixerPath path, const SimulatedControl& changed);

  CStateFile& file_;
  bool hasMonitor_ = true;
  bool hasVoiceChanger_ = true;
  ChainTargets nodes_;
  SimulatedControl microphone_;
  SimulatedControl monitor_;
};
