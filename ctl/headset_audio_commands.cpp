// ruvemoctl headset audio: the headset's audio settings as the audio
// configuration library reports them, and the headset panel's operations on
// them through the headset's audio object, saved into the selected stored
// profile as the panel saves them.

#include <cstdio>
#include <string>

#include "ctl/ctl_commands.h"
#include "ctl/ctl_common.h"
#include "devices/headset/headset_audio.h"
#include "profiles/data_folders.h"
#include "profiles/hs6533_profiledata.h"

namespace {

enum class AudioOp { kMicLevel, kMic, kMonitorLevel, kMonitor, kEqPreset, kVoice, kVoiceChanger };

struct AudioSetter {
  const char* option;
  AudioOp op;
  int min, max;  // a number in min..max, or on|off when max is 0
  const char* what;
};

constexpr AudioSetter kSetters[] = {
    {"--mic-level", AudioOp::kMicLevel, 0, 100, "the microphone level"},
    {"--mic", AudioOp::kMic, 0, 0, "the microphone switch"},
    {"--monitor-level", AudioOp::kMonitorLevel, 0, 100, "the monitor level"},
    {"--monitor", AudioOp::kMonitor, 0, 0, "the monitor switch"},
    {"--eq-preset", AudioOp::kEqPreset, 1, kCustomEqType, "the equaliser"},
    {"--voice", AudioOp::kVoice, 1, 4, "the voice"},
    {"--voice-changer", AudioOp::kVoiceChanger, 0, 0, "the voice changer"},
};

const char* OnOff(int on) { return on != 0 ? "on" : "off"; }

const char* ResultText(int result) {
  switch (result) {
    case kOsConfBadArgument:
      return "a bad argument";
    case kOsConfNotInitialised:
      return "the library is not initialised";
    case kOsConfNoDevice:
      return "no such device";
    case kOsConfUnknownProperty:
      return "no such property";
    case kOsConfNotSupported:
      return "the headset has no such control";
    case kOsConfOutOfRange:
      return "a value out of range";
    case kOsConfDeviceFailed:
      return "the sound card refused it";
    case kOsConfStoreFailed:
      return "its state file could not be written";
    default:
      return "an internal error";
  }
}

// The library's two failure messages go to standard error.
class CStderrAudioMessages : public IHeadsetAudioMessages {
 public:
  void ShowAudioMessage(const std::string& text) override {
    std::fprintf(stderr, "ruvemoctl: the audio configuration library: %s\n", text.c_str());
  }
};

// A switch as on or off, or "none" for a control the headset lacks.
Json::Value SwitchOrNone(bool present, int on) {
  return present ? Json::Value(OnOff(on)) : Json::Value("none");
}
Json::Value LevelOrNone(bool present, int level) {
  return present ? Json::Value(level) : Json::Value("none");
}

int Show(CHeadsetAudio& audio) {
  const HeadsetAudioSettings& s = audio.Settings();
  CCtlRecord out;
  out.Add("microphone", OnOff(s.microphoneOn)).Add("microphone level", s.microphoneLevel);
  const bool monitor = audio.HasMonitorPath();
  out.Add("monitor", SwitchOrNone(monitor, s.monitorOn))
      .Add("monitor level", LevelOrNone(monitor, s.monitorLevel));
  bool equaliserOn = false;
  EqualiserGains gains{};
  if (audio.ReadEqualiser(equaliserOn, gains)) {
    out.Add("equaliser", OnOff(equaliserOn));
    for (int i = 0; i < kEqBandCount; ++i) out.Add("band " + std::to_string(i + 1), gains[i]);
  } else {
    out.Add("equaliser", "unknown");
  }
  const bool changer = audio.HasVoiceChanger();
  out.Add("voice changer", SwitchOrNone(changer, s.voiceChangerOn))
      .Add("voice", LevelOrNone(changer, s.voice));
  return out.Print();
}

// Why the setting cannot be made at all; empty when it can.
std::string Unavailable(CHeadsetAudio& audio, AudioOp op, int value) {
  switch (op) {
    case AudioOp::kMonitorLevel:
    case AudioOp::kMonitor:
      return audio.HasMonitorPath() ? "" : "the headset has no monitor path";
    case AudioOp::kVoice:
    case AudioOp::kVoiceChanger:
      return audio.HasVoiceChanger() ? "" : "the headset has no voice changer";
    case AudioOp::kEqPreset:
      return value == kCustomEqType && audio.CustomNames().empty()
                 ? "the profile has no custom equaliser"
                 : "";
    default:
      return "";
  }
}

// The panel's operation for the setter. A switch already where it is asked
// to be is left alone (the panel's option flips it).
void Apply(CHeadsetAudio& audio, AudioOp op, int value) {
  const HeadsetAudioSettings& s = audio.Settings();
  switch (op) {
    case AudioOp::kMicLevel:
      audio.SetMicrophoneLevel(value);
      break;
    case AudioOp::kMic:
      if (s.microphoneOn != value) audio.ToggleMicrophone();
      break;
    case AudioOp::kMonitorLevel:
      audio.SetMonitorLevel(value);
      break;
    case AudioOp::kMonitor:
      if (s.monitorOn != value) audio.ToggleMonitor();
      break;
    case AudioOp::kEqPreset:
      audio.SelectEqualiserOption(value);
      break;
    case AudioOp::kVoice:
      audio.SelectVoice(value);
      break;
    case AudioOp::kVoiceChanger:
      if (s.voiceChangerOn != value) audio.ToggleVoiceChanger(value != 0);
      break;
  }
}

bool ParseValue(const AudioSetter& setter, const std::string& text, int& value) {
  if (setter.max == 0) {
    if (text != "on" && text != "off") return false;
    value = text == "on" ? 1 : 0;
    return true;
  }
  return ParseCtlIndex(text, setter.max, value) && value >= setter.min;
}

}  // namespace

int RunHeadsetAudioCommand(const CtlArgs& args) {
  const AudioSetter* setter = nullptr;
  int value = 0;
  if (args.size() == 4) {
    for (const AudioSetter& s : kSetters)
      if (args[2] == s.option) setter = &s;
    if (setter == nullptr) return CtlFail("unknown headset audio option '" + args[2] + "'");
    if (!ParseValue(*setter, args[3], value))
      return CtlFail(std::string(setter->option) + " takes " +
                     (setter->max == 0 ? std::string("on or off")
                                       : "a number from " + std::to_string(setter->min) + " to " +
                                             std::to_string(setter->max)));
  } else if (args.size() != 2) {
    std::fprintf(stderr, "ruvemoctl: headset audio takes no option or one option and its value\n");
    PrintUsage();
    return kCtlExitFailed;
  }

  // A change is saved into the selected stored profile, as the panel saves it.
  CHs6533Profiledata profile;
  CCtlStoredProfiles stored;
  std::string path;
  if (setter != nullptr) {
    int status = stored.Open(kHeadsetFolderName, kHeadsetDeviceType);
    int n = -1;
    if (status == kCtlExitOk) status = stored.Choose("", n, path);
    if (status != kCtlExitOk) return status;
    profile.SetDefaultProfilePath(stored.DefaultProfilePath());
    profile.SetProfilePath(path);
    profile.Load(path);
  }

  CStderrAudioMessages messages;
  CHeadsetAudio audio(profile);
  audio.SetMessages(&messages);
  if (setter != nullptr) audio.LoadFromProfile();
  if (!audio.Start()) {
    const CHeadsetAudioLibrary& library = CHeadsetAudioLibrary::Process();
    if (!library.Loaded())
      std::fprintf(stderr, "ruvemoctl: the audio configuration library did not load (%s)\n",
                   library.LoadError().c_str());
    else
      std::fprintf(stderr, "ruvemoctl: no headset is present\n");
    return kCtlExitNotPresent;
  }
  if (setter == nullptr) return Show(audio);

  const std::string missing = Unavailable(audio, setter->op, value);
  if (!missing.empty()) return CtlFail(std::string(setter->what) + ": " + missing);
  Apply(audio, setter->op, value);
  if (const int result = audio.LastSetResult(); result != kOsConfOk) {
    // The microphone and the monitor keep their setting when the headset
    // refuses; the equaliser and the voice keep the choice in the profile, as
    // the panel does.
    const bool kept = setter->op == AudioOp::kEqPreset || setter->op == AudioOp::kVoice ||
                      setter->op == AudioOp::kVoiceChanger;
    return CtlFail("the headset refused " + std::string(setter->what) + ": " + ResultText(result) +
                   " (result " + std::to_string(result) + ")" +
                   (kept ? "; the profile holds the choice" : "; nothing was changed"));
  }
  if (!audio.LastSaveOk()) return CtlFail("the profile " + path + " could not be written");
  return Show(audio);
}
