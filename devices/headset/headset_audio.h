#pragma once
// CHeadsetAudio: the headset's audio settings (microphone and monitor level
// and mute, the ten-band equaliser with its twelve presets and the user's
// custom equalisers, the voice changer) kept in step with the audio
// configuration library and the profile's headset block. The headset device
// owns one; the panels reach it through the main window and are told what to
// show through IHeadsetAudioView. It knows no UI and no device channel.
//
// One object is used from one thread (the page's); the library state it
// shares with the other headset objects (CHeadsetAudioLibrary) is
// thread-safe.

#include <array>
#include <string>
#include <vector>

#include "devices/headset/headset_audio_library.h"
#include "profiles/hs6533_profiledata.h"

// What the headset's audio and voice changer panels show.
class IHeadsetAudioView {
 public:
  virtual ~IHeadsetAudioView() = default;
  // Equaliser option 1 to 13 selected without notification (0: none).
  virtual void ShowEqualiserOption(int option) = 0;
  // The custom equaliser controls (list, name, save, delete) enabled or not.
  virtual void EnableCustomEqualiser(bool on) = 0;
  virtual void SetBand(int band, int gain) = 0;  // band 0 to 9
  // The custom equalisers' names in order, with the one selected (-1 none);
  // a selection empties the name edit.
  virtual void ShowCustomEqualisers(const std::vector<std::wstring>& names, int selected) = 0;
  virtual void SelectCustomEqualiser(int index) = 0;  // -1: none selected
  virtual void ShowMicrophone(bool on) = 0;
  virtual void ShowMicrophoneLevel(int level) = 0;
  virtual void ShowMonitor(bool on) = 0;
  virtual void ShowMonitorLevel(int level) = 0;
  // The voice changer's option, and its voice list enabled accordingly.
  virtual void ShowVoiceChanger(bool on) = 0;
  virtual void ShowVoice(int voice) = 0;  // 1 to 4, 0 none
  // Whether the equaliser and the voice changer change the sound on this
  // system (false: they are only kept; the panels say so).
  virtual void ShowSoundShaped(bool shaped) = 0;
  // A message box with the language text of id.
  virtual void ShowMessage(const std::string& textId) = 0;
};

inline constexpr int kHeadsetPresetCount = 12;
inline constexpr int kMaxCustomEqualisers = 20;
// Shown when a custom equaliser's name is already in the list.
inline constexpr char kDuplicateEqualiserNameText[] = "message_text_5";

using EqualiserGains = std::array<int, kEqBandCount>;

// The gains of fixed preset 1 to 12 (5 is flat).
const EqualiserGains& HeadsetPresetGains(int preset);

// The audio settings of the headset block ("SystemSetStages") and the gains shown.
struct HeadsetAudioSettings {
  int voiceChangerOn = 0;
  int voice = 1;     // 1 to 4
  int eqOption = 5;  // 1 to 12 presets, 13 custom
  int customIndex = 0;
  int microphoneOn = 1;
  int microphoneLevel = 80;
  int monitorOn = 0;
  int monitorLevel = 50;
  EqualiserGains bands{};
};

// What SaveCustomEqualiser did.
enum class CustomEqualiserSave {
  kStored,     // stored (and the profile saved, see LastSaveOk)
  kNameTaken,  // the name is already in the list; "message_text_5" shown
  kNothing,    // nothing to do: no name and none selected, or the list is full
};

// One audio setting as the panels set it (ruvemoctl headset audio and the
// scripting interface's SetAudio name them alike).
enum class HeadsetAudioField {
  kMicrophone,       // on (1) or off (0)
  kMicrophoneLevel,  // 0 to 100
  kMonitor,          // on (1) or off (0)
  kMonitorLevel,     // 0 to 100
  kEqualiserOption,  // 1 to 13
  kVoiceChanger,     // on (1) or off (0)
  kVoice,            // 1 to 4
};

class CHeadsetAudio {
 public:
  explicit CHeadsetAudio(CHs6533Profiledata& profile,
                         CHeadsetAudioLibrary& library = CHeadsetAudioLibrary::Process());
  CHeadsetAudio(const CHeadsetAudio&) = delete;
  CHeadsetAudio& operator=(const CHeadsetAudio&) = delete;

  void SetView(IHeadsetAudioView* view) { view_ = view; }
  void SetMessages(IHeadsetAudioMessages* messages) { messages_ = messages; }

  // The start of the page: the library (loaded once per process), the
  // devices, the defaults of properties that do not read, then the settings
  // read from the headset. True when a headset answered.
  bool Start();
  // The settings, gains and custom equaliser names of the loaded profile.
  void LoadFromProfile();
  // The headset arrived (or came back from suspend): the profile is taken in
  // (LoadFromProfile), the microphone's and the monitor's level and mute are
  // put on the headset where the user set them in this profile, then the
  // settings are read from the headset. A profile that holds only the shipped
  // defaults takes the headset's values instead; nothing is saved.
  void OnArrival();
  // Fills the panels from the settings.
  void ShowOnPanels();

  // The panels' operations. Each but SetEqualiserBand ends by writing the
  // headset block into the profile and saving it, unless it changed nothing;
  // LastSaveOk() says whether that save succeeded. A microphone or monitor
  // change the headset refuses changes no setting; the panel is shown the
  // setting as it stays.
  void SetMicrophoneLevel(int level);
  void ToggleMicrophone();
  void SetMonitorLevel(int level);
  void ToggleMonitor();
  void SetEqualiserBand(int band, int gain);
  void SelectEqualiserOption(int option);
  void ApplyCustomEqualiser(int index);
  void ToggleVoiceChanger(bool on);
  void SelectVoice(int voice);
  CustomEqualiserSave SaveCustomEqualiser(const std::wstring& name);
  void DeleteCustomEqualiser();

  // Why `field` cannot be set to `value` on this headset (no monitor path,
  // no voice changer, the custom equaliser without one in the profile);
  // empty when it can.
  std::string FieldUnavailable(HeadsetAudioField field, int value);
  // The panel's operation for the field. A switch already where it is asked
  // to be is left alone (the panel's option flips it): false, nothing run.
  bool SetField(HeadsetAudioField field, int value);
  // Whether the field is set on the sound card, which keeps the old setting
  // when it refuses; the equaliser and the voice changer keep the choice in
  // the profile whatever the sound card said.
  static bool SetOnSoundCard(HeadsetAudioField field);

  // The equaliser as the library holds it: on, and the ten gains. False when
  // one of them does not read.
  bool ReadEqualiser(bool& on, EqualiserGains& gains);
  // Whether the headset has a monitor path ("GetAAMaxVol" reads).
  bool HasMonitorPath();

  const HeadsetAudioSettings& Settings() const { return settings_; }
  const std::vector<std::wstring>& CustomNames() const { return customNames_; }
  int SelectedCustom() const { return selectedCustom_; }
  bool HeadsetPresent() const { return devices_.present; }
  bool HasVoiceChanger() const { return devices_.HasVoiceChanger(); }
  // False when the library says that the effects do not reach the sound
  // (no PipeWire); a library that does not say is taken to shape it.
  bool SoundShaped() const { return soundShaped_; }
  bool LastSaveOk() const { return lastSaveOk_; }
  // The first result other than success among the library sets of the last
  // panel operation (OsConfResult), 0 when the library took every one or
  // none has run (Start and OnArrival leave 0). The panels
  // go on where a set of the equaliser or the voice changer was not taken;
  // this says that it was not.
  int LastSetResult() const { return lastSetResult_; }

 private:
  bool GetText(const DeviceRecord& device, const wchar_t* name, int channel, std::wstring& out);
  bool GetNumber(const DeviceRecord& device, const wchar_t* name, int channel, double& out);
  bool SetInt(const DeviceRecord& device, const wchar_t* name, int value, const int* second,
              size_t secondCount);
  bool SetLevel(const DeviceRecord& device, const wchar_t* name, float value, int channel);
  void GiveDefaults();
  void ReadSoundShaping();
  void ReadSettings();
  // A panel operation starts: nothing refused, nothing saved yet.
  void BeginOperation();
  void ApplyUserLevels();
  void SetBandsEverywhere(const EqualiserGains& gains);
  void ApplyPreset(int option);
  void ApplyCustom(int index);
  void StoreBlock();
  void Save();

  CHs6533Profiledata& profile_;
  CHeadsetAudioLibrary& library_;
  IHeadsetAudioView* view_ = nullptr;
  IHeadsetAudioMessages* messages_ = nullptr;
  HeadsetAudioDevices devices_;
  HeadsetAudioSettings settings_;
  std::vector<std::wstring> customNames_;
  int selectedCustom_ = -1;  // the custom equaliser selected in the panel's list
  bool lastSaveOk_ = true;
  int lastSetResult_ = 0;
  bool soundShaped_ = true;
};
