#pragma once
// The property layer of the library: every property name of the two devices
// (output type 1, input type 2), its values and where it lives. Microphone
// and monitor go to the headset's mixer (IHeadsetMixer); everything the card
// has no control for (equaliser, voice changer, echo, noise reduction,
// surround, room effects) is kept in the "Properties" object of a state file
// so that it reads back what was set, and handed to a sound shaper, when
// there is one, after every change (and only then: not at start, not on a
// read, not when a value is set to what it is).

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "audiolib/headset_mixer.h"
#include "audiolib/state_file.h"

// The settings a sound shaper (a filter chain in front of the headset's sink
// and behind its source) turns into sound.
struct SoundEffects {
  bool equaliserOn = false;
  std::array<int, 10> bands{};  // dB, band 1 first
  bool surroundOn = false;
  bool voiceChangerOn = false;
  int voice = 0;  // 0 to 3
  bool echoOn = false;
  bool noiseReductionOn = false;
  bool roomOn = false;
  int roomEnvironment = 0;
  int roomSize = 0;
};

class ISoundShaper {
 public:
  virtual ~ISoundShaper() = default;
  // Called after every change of a stored setting, with the whole set before
  // and after it; false when the sound could not be shaped (the setting
  // stays stored).
  virtual bool Apply(const SoundEffects& before, const SoundEffects& now) = 0;
};

// What the headset has beyond microphone and monitor.
struct HeadsetTraits {
  bool voiceChanger = true;
};

class CHeadsetProperties {
 public:
  // store holds the "Properties" object (values outside their range read as
  // defaults); mixer and store outlive this object; shaper may be null.
  CHeadsetProperties(IHeadsetMixer& mixer, CStateFile& store, HeadsetTraits traits,
                     ISoundShaper* shaper);

  // deviceType 1 or 2. Results are OsConfResult values; a get writes the
  // value as text (integers in decimal, levels and dB with six or two
  // decimals, '.' as the separator whatever the locale).
  int Get(int deviceType, std::string_view name, std::wstring& text);
  // value: the first 32 bits of the value buffer (an integer, or a float for
  // the level properties and "VolumeControl"/"AAVolumeControl" in dB).
  int Set(int deviceType, std::string_view name, const unsigned char (&value)[4]);

  // The numbers of "GetSupportFeature" of a device (seven).
  std::wstring FeatureList(int deviceType) const;

  SoundEffects Effects() const;

 private:
  int GetMixer(MixerPath path, int kind, std::wstring& text);
  int SetMixer(MixerPath path, int kind, const unsigned char (&value)[4]);
  int StoredValue(std::string_view name, int fallback) const;

  IHeadsetMixer& mixer_;
  CStateFile& store_;
  HeadsetTraits traits_;
  ISoundShaper* shaper_;
  std::optional<RememberedLevel> lastLevel_[2];
};
