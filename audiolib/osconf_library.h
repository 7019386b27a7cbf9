#pragma once
// The library behind the C entry points: one headset (the simulated one when
// RUVEMO_AUDIO_STATE names its file, else the USB card found on ALSA) with
// one output and one input device. Where PipeWire runs, the equaliser and
// voice changer settings shape the sound through CPipeWireShaper; elsewhere
// they are only kept. Every call takes the library's lock, so
// the program may call from any thread. Results are OsConfResult values.

#include <memory>
#include <mutex>

#include "audiolib/headset_mixer.h"
#include "audiolib/headset_properties.h"
#include "audiolib/pipewire_shaper.h"
#include "audiolib/state_file.h"
#include "platform/osconf_abi.h"

class COsConfLibrary {
 public:
  // Reads the environment and finds the headset anew.
  int Init();
  // Drops the headset; calls other than Init then fail.
  int UnInit();
  // Finds the headset anew (a card plugged in since, a simulated file edited).
  int CreateDeviceList();
  int GetDeviceCount(int flow, int* count);
  int GetDeviceById(int flow, int index, DeviceRecord* out);
  // value: a buffer of kOsConfValueBufferBytes; second is not read (every
  // channel of a control moves together).
  int PropertyControl(const DeviceRecord& device, const wchar_t* name, void* value, int set);

  // The state file of the stored properties on a real headset:
  // $XDG_STATE_HOME/Brivo75/headset-audio.json.
  static std::string RealHeadsetStatePath();
  // ruvemo-sound-chain beside this library.
  static std::string ChainHostPath();

 private:
  int FindHeadsetLocked();

  std::mutex mutex_;
  bool initialised_ = false;
  std::unique_ptr<CStateFile> store_;
  std::unique_ptr<IHeadsetMixer> mixer_;
  std::unique_ptr<CPipeWireShaper> shaper_;
  std::unique_ptr<CHeadsetProperties> properties_;
};

// The one instance of the process.
COsConfLibrary& OsConfLibrary();
