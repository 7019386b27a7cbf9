// ruvemoctl headset audio: the headset's audio settings as the audio
// configuration library reports them, and the headset panel's operations on
// them through the headset's audio object, saved into the selected stored
// profile as the panel saves them.

#include <cstdio>
#include <string>

#include "ctl/ctl_commands.h"
#include "ctl/ctl_common.h"
#include "ctl/settings_view.h"
#include "devices/headset/headset_audio.h"
#include "profiles/data_folders.h"
#include "profiles/hs6533_profiledata.h"

namespace {

struct AudioSetter {
  const char* option;
  const char* key;  // on the program's scripting interface
  HeadsetAudioField field;
  // For switches min and max are both 0, and ParseValue relies on max == 0 to accept on|off
  // instead of a number.
  int min, max;  // a number in min..max, or on|off when max is 0
  const char* what;
};

// The option names must be unique, since ParseSetter keeps the last match.
constexpr AudioSetter kSetters[] = {
    {"--mic-level", "mic-level", HeadsetAudioField::kMicrophoneLevel, 0, 100,
     "the microphone level"},
    {"--mic", "mic", HeadsetAudioField::kMicrophone, 0, 0, "the microphone switch"},
    {"--monitor-level", "monitor-level", HeadsetAudioField::kMonitorLevel, 0, 100,
     "the monitor level"},
    {"--monitor", "monitor", HeadsetAudioField::kMonitor, 0, 0, "the monitor switch"},
    {"--eq-preset", "eq-preset", HeadsetAudioField::kEqualiserOption, 1, kCustomEqType,
     "the equaliser"},
    {"--voice", "voice", HeadsetAudioField::kVoice, 1, 4, "the voice"},
    {"--voice-changer", "voice-changer", HeadsetAudioField::kVoiceChanger, 0, 0,
     "the voice changer"},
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
  CtlAudioView view;
  view.microphone = s.microphoneOn;
  view.microphoneLevel = s.microphoneLevel;
  view.hasMonitor = audio.HasMonitorPath();
  view.monitor = s.monitorOn;
  view.monitorLevel = s.monitorLevel;
  EqualiserGains gains{};
  view.equaliserKnown = audio.ReadEqualiser(view.equaliserOn, gains);
  view.gains.assign(gains.begin(), gains.end());
  view.hasVoiceChanger = audio.HasVoiceChanger();
  view.voiceChanger = s.voiceChangerOn;
  view.voice = s.voice;
  return PrintCtlHeadsetAudio(view);
}

bool ParseValue(const AudioSetter& setter, const std::string& text, int& value) {
  // A switch accepts exactly "on" or "off" and stores 1 or 0.
  if (setter.max == 0) {
    if (text != "on" && text != "off") return false;
    value = text == "on" ? 1 : 0;
    return true;
  }
  // ParseCtlIndex applies only the upper bound; the lower bound is checked here, so "--voice 0" is
  // rejected because its minimum is 1.
  return ParseCtlIndex(text, setter.max, value) && value >= setter.min;
}

// The setter args name (null for none); false with the reason for anything
// else.
bool ParseSetter(const CtlArgs& args, const AudioSetter*& setter, int& value, std::string& why) {
  setter = nullptr;
  // Two arguments, the command words alone, mean show the settings with no setter.
  if (args.size() == 2) return true;
  if (args.size() != 4) {
    why = "headset audio takes no option or one option and its value";
    return false;
  }
  for (const AudioSetter& s : kSetters)
    if (args[2] == s.option) setter = &s;
  if (setter == nullptr) {
    why = "unknown headset audio option '" + args[2] + "'";
    return false;
  }
  if (!ParseValue(*setter, args[3], value)) {
    why = std::string(setter->option) + " takes " +
          (setter->max == 0 ? std::string("on or off")
                            : "a number from " + std::to_string(setter->min) + " to " +
                                  std::to_string(setter->max));
    return false;
  }
  return true;
}

}  // namespace

bool ParseCtlHeadsetAudio(const CtlArgs& args, std::string& key, int& value, bool& onOff,
                          std::string& why) {
  const AudioSetter* setter = nullptr;
  if (!ParseSetter(args, setter, value, why)) return false;
  key = setter != nullptr ? setter->key : "";
  // onOff tells the caller that the value is a switch rather than a number.
  onOff = setter != nullptr && setter->max == 0;
  return true;
}

int PrintCtlHeadsetAudio(const CtlAudioView& view) {
  CCtlRecord out;
  out.Add("microphone", OnOff(view.microphone)).Add("microphone level", view.microphoneLevel);
  out.Add("monitor", SwitchOrNone(view.hasMonitor, view.monitor))
      .Add("monitor level", LevelOrNone(view.hasMonitor, view.monitorLevel));
  if (view.equaliserKnown) {
    out.Add("equaliser", OnOff(view.equaliserOn));
    for (size_t i = 0; i < view.gains.size(); ++i)
      out.Add("band " + std::to_string(i + 1), view.gains[i]);
  } else {
    out.Add("equaliser", "unknown");
  }
  out.Add("voice changer", SwitchOrNone(view.hasVoiceChanger, view.voiceChanger))
      .Add("voice", LevelOrNone(view.hasVoiceChanger, view.voice));
  return out.Print();
}

int RunHeadsetAudioCommand(const CtlArgs& args) {
  const AudioSetter* setter = nullptr;
  int value = 0;
  std::string why;
  if (!ParseSetter(args, setter, value, why)) {
    // With an option and a value the parse error is reported alone; any other argument count also
    // prints the usage.
    if (args.size() == 4) return CtlFail(why);
    std::fprintf(stderr, "ruvemoctl: %s\n", why.c_str());
    PrintUsage();
    return kCtlExitFailed;
  }

  // A change is saved into the selected stored profile, as the panel saves it.
  CHs6533Profiledata profile;
  CCtlStoredProfiles stored;
  std::string path;
  // The stored profile is opened only for a change; a plain show runs on an empty profile and does
  // not touch the stored ones.
  if (setter != nullptr) {
    int status = stored.Open(kHeadsetFolderName, kHeadsetDeviceType);
    int n = -1;
    // Choose runs only when Open succeeded, and it fills path with the profile file that the
    // change is saved into.
    if (status == kCtlExitOk) status = stored.Choose("", n, path);
    if (status != kCtlExitOk) return status;
    profile.SetDefaultProfilePath(stored.DefaultProfilePath());
    profile.SetProfilePath(path);
    profile.Load(path);
  }

  CStderrAudioMessages messages;
  CHeadsetAudio audio(profile);
  audio.SetMessages(&messages);
  // The profile's values are loaded before Start, so the audio object begins from the saved
  // choices.
  if (setter != nullptr) audio.LoadFromProfile();
  if (!audio.Start()) {
    const CHeadsetAudioLibrary& library = CHeadsetAudioLibrary::Process();
    // The failure is put down to a library that failed to load when it did not load, and to a
    // missing headset otherwise.
    if (!library.Loaded())
      std::fprintf(stderr, "ruvemoctl: the audio configuration library did not load (%s)\n",
                   library.LoadError().c_str());
    else
      std::fprintf(stderr, "ruvemoctl: no headset is present\n");
    return kCtlExitNotPresent;
  }
  if (setter == nullptr) return Show(audio);

  // An empty string means the field and the value can be used; otherwise it gives the reason they
  // cannot.
  const std::string missing = audio.FieldUnavailable(setter->field, value);
  if (!missing.empty()) return CtlFail(std::string(setter->what) + ": " + missing);
  audio.SetField(setter->field, value);
  if (const int result = audio.LastSetResult(); result != kOsConfOk) {
    // The microphone and the monitor keep their setting when the headset
    // refuses; the equaliser and the voice keep the choice in the profile, as
    // the panel does.
    const bool kept = !CHeadsetAudio::SetOnSoundCard(setter->field);
    return CtlFail("the headset refused " + std::string(setter->what) + ": " + ResultText(result) +
                   " (result " + std::to_string(result) + ")" +
                   (kept ? "; the profile holds the choice" : "; nothing was changed"));
  }
  // The change reached the headset, but the profile file was not written.
  if (!audio.LastSaveOk()) return CtlFail("the profile " + path + " could not be written");
  // The settings are shown again so that the output reflects the applied change.
  return Show(audio);
}
