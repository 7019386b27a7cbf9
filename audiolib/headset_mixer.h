#pragma once
// The headset's own controls as the property layer sees them: a level and an
// on/off switch for the microphone and for the monitor (side tone). The ALSA
// backend puts them on the card's mixer controls, the simulated headset on
// its file.

#include "audiolib/control_mapping.h"

enum class MixerPath { kMicrophone, kMonitor };

class IHeadsetMixer {
 public:
  virtual ~IHeadsetMixer() = default;

  // Whether the headset has the path's level control / its switch.
  virtual bool HasLevel(MixerPath path) const = 0;
  virtual bool HasSwitch(MixerPath path) const = 0;
  // The level control's range (meaningful when HasLevel).
  virtual ControlRange Range(MixerPath path) const = 0;

  // False when the control is missing or the device did not answer.
  virtual bool ReadLevel(MixerPath path, long& raw) = 0;
  virtual bool WriteLevel(MixerPath path, long raw) = 0;
  virtual bool ReadSwitch(MixerPath path, bool& on) = 0;
  virtual bool WriteSwitch(MixerPath path, bool on) = 0;

  // dB of a raw value, and the raw value nearest to a dB value; false when
  // the control has no dB range.
  virtual bool DbOfRaw(MixerPath path, long raw, double& db) = 0;
  virtual bool RawOfDb(MixerPath path, double db, long& raw) = 0;
};
