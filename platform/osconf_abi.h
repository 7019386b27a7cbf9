#pragma once
// The C interface of the headset's audio configuration library, libosconf.so,
// which the program loads at run time from the SDK folder of its data folder
// (platform/osconf_loader.h). Both sides include this header; the library
// (audiolib/) defines the functions, the program only resolves them by name.
//
// Results: 0 is success, anything else a failure (OsConfResult). Wide text is
// wchar_t (32 bits on Linux) and NUL-terminated. A property call's value
// buffer is at least kOsConfValueBufferBytes long: a set takes the value from
// its first 32 bits, a get writes the value there as wide text.

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

// One audio device of the headset, passed by value.
typedef struct DeviceRecord {
  int32_t id;     // the library's number of the device, never 0 for a real one
  int32_t type;   // 1 the headset's output, 2 its input
  int32_t flow;   // 0 output, 1 input
  int32_t state;  // 1 active
} DeviceRecord;

enum { kOsConfValueBufferBytes = 1024 };

enum OsConfFlow { kOsConfFlowOutput = 0, kOsConfFlowInput = 1 };
enum OsConfDeviceType { kOsConfTypeOutput = 1, kOsConfTypeInput = 2 };

enum OsConfResult {
  kOsConfOk = 0,
  kOsConfBadArgument = -1,      // a null pointer, an unknown flow, a set of 2 or more
  kOsConfNotInitialised = -2,   // ConfLibInit has not succeeded
  kOsConfNoDevice = -3,         // no such device (index, or a record the library did not give)
  kOsConfUnknownProperty = -4,  // no property of that name on that device
  kOsConfNotSupported = -5,     // the headset has no such control (no monitor path ...)
  kOsConfOutOfRange = -6,       // a value the property does not take
  kOsConfDeviceFailed = -7,     // the sound card refused or could not be reached
  kOsConfStoreFailed = -8,      // the state file could not be written; nothing changed
  kOsConfInternalError = -9,
};

// The headset's first feature number on the input device: bit 0x20000 says
// that it has the voice changer.
enum { kOsConfFeatureVoiceChanger = 0x20000 };

// A property of both devices that only reads: "1" when the library shapes
// the sound with the equaliser and voice changer settings (PipeWire runs),
// "0" when it only keeps them.
#define OSCONF_PROPERTY_SOUND_SHAPING "SoundShaping"

typedef int (*ConfLibInitFn)(void);
typedef int (*ConfLibUnInitFn)(void);
typedef int (*CreateDeviceListFn)(void);
typedef int (*GetDeviceCountFn)(int flow, int* count);
typedef int (*GetDeviceByIdFn)(int flow, int index, DeviceRecord* out);
typedef int (*PropertyControlFn)(DeviceRecord device, const wchar_t* name, void* value,
                                 void* second, int set);
typedef int (*RegisterCallbackFunctionFn)(void* callback, void* context);
typedef int (*ShowAsioPanelFn)(void);
typedef int (*PlayTestSoundFn)(DeviceRecord device);
typedef int (*StopTestSoundFn)(DeviceRecord device);
typedef int (*CloseTestSoundFn)(DeviceRecord device);

#ifdef __cplusplus
}
#endif
