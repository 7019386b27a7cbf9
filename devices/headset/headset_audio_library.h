#pragma once
// The headset's audio configuration library as the program holds it: loaded
// once per process, initialised, and the headset's output and input devices
// chosen with their feature numbers. One CHeadsetAudioLibrary is shared by all
// headset objects of the program (Process()); every member is safe to call
// from several threads. Property calls go to the library itself, which takes
// its own lock.

#include <mutex>
#include <string>

#include "platform/osconf_abi.h"
#include "platform/osconf_loader.h"

// Where the library's two failure messages go (a message box of the page).
class IHeadsetAudioMessages {
 public:
  virtual ~IHeadsetAudioMessages() = default;
  virtual void ShowAudioMessage(const std::string& text) = 0;
};

inline constexpr char kConfLibInitFailedText[] = "ConfLibInit called failed!";
inline constexpr char kFeatureListFailedText[] = "UpdateAPOAvailable failed!";

// The headset's devices as chosen at the last start.
struct HeadsetAudioDevices {
  bool present = false;  // an output and an input device were found
  DeviceRecord output{};
  DeviceRecord input{};
  // Fields 0, 4 and 6 of each device's "GetSupportFeature" list.
  int outputFeatures[3] = {0, 0, 0};
  int inputFeatures[3] = {0, 0, 0};

  bool HasVoiceChanger() const { return (inputFeatures[0] & kOsConfFeatureVoiceChanger) != 0; }
};

class CHeadsetAudioLibrary {
 public:
  // The library at path (by default the program's SDK folder).
  explicit CHeadsetAudioLibrary(std::string path = OsConfLibraryPath());
  CHeadsetAudioLibrary(const CHeadsetAudioLibrary&) = delete;
  CHeadsetAudioLibrary& operator=(const CHeadsetAudioLibrary&) = delete;

  // The program's one instance.
  static CHeadsetAudioLibrary& Process();

  // The start of a headset page: loads the library (the first time only; a
  // library that is not there is not looked for again), ConfLibInit until it
  // has succeeded once, CreateDeviceList, then chooses the devices and reads
  // their feature lists. Each of the two failure messages goes to messages
  // (when not null) once for the life of this object, whichever object's
  // start meets it. Without the library no call is made and the result has
  // present false.
  HeadsetAudioDevices Start(IHeadsetAudioMessages* messages);

  bool Loaded() const;
  // Why the library did not load (empty when it did or was not tried).
  std::string LoadError() const;
  // The devices of the last Start.
  HeadsetAudioDevices Devices() const;

  // PropertyControl; kOsConfNotInitialised without the library.
  int Property(const DeviceRecord& device, const wchar_t* name, void* value, void* second,
               bool set) const;

 private:
  HeadsetAudioDevices ChooseDevicesLocked(IHeadsetAudioMessages* messages);
  bool ReadFeaturesLocked(const DeviceRecord& device, int features[3]);
  void ReportOnceLocked(bool& shown, const char* text, IHeadsetAudioMessages* messages);

  const std::string path_;
  mutable std::mutex mutex_;
  bool tried_ = false;
  COsConfLoader loader_;
  OsConfFunctions functions_;
  bool loaded_ = false;
  bool initialised_ = false;
  bool initMessageShown_ = false;
  bool featureMessageShown_ = false;
  HeadsetAudioDevices devices_;
};
