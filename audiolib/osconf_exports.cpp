// The C entry points of libosconf.so. No exception leaves them: anything
// thrown inside becomes kOsConfInternalError.

#include <exception>

#include "audiolib/osconf_library.h"
#include "platform/debug_output.h"
#include "platform/osconf_abi.h"

// Keeps the entry points unmangled and visible even when the library is built with hidden default
// visibility.
#define OSCONF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Returns call's result; any exception is logged under the entry point's name and becomes
// kOsConfInternalError, which lets the wrapper be noexcept.
template <typename Call>
int Guarded(const char* what, Call call) noexcept {
  try {
    return call();
  } catch (const std::exception& e) {
    DebugOutputF("osconf: %s failed: %s", what, e.what());
  } catch (...) {
    DebugOutputF("osconf: %s failed", what);
  }
  return kOsConfInternalError;
}

}  // namespace

OSCONF_EXPORT int ConfLibInit(void) {
  // Each entry point forwards to the process-wide library, which does its own locking.
  return Guarded("ConfLibInit", [] { return OsConfLibrary().Init(); });
}

OSCONF_EXPORT int ConfLibUnInit(void) {
  return Guarded("ConfLibUnInit", [] { return OsConfLibrary().UnInit(); });
}

OSCONF_EXPORT int CreateDeviceList(void) {
  return Guarded("CreateDeviceList", [] { return OsConfLibrary().CreateDeviceList(); });
}

OSCONF_EXPORT int GetDeviceCount(int flow, int* count) {
  return Guarded("GetDeviceCount", [&] { return OsConfLibrary().GetDeviceCount(flow, count); });
}

OSCONF_EXPORT int GetDeviceById(int flow, int index, DeviceRecord* out) {
  return Guarded("GetDeviceById", [&] { return OsConfLibrary().GetDeviceById(flow, index, out); });
}

// second is accepted for the interface but never passed on.
OSCONF_EXPORT int PropertyControl(DeviceRecord device, const wchar_t* name, void* value,
                                  void* second, int set) {
  (void)second;
  return Guarded("PropertyControl",
                 [&] { return OsConfLibrary().PropertyControl(device, name, value, set); });
}

// Entry points of the interface that this headset has no use for.
OSCONF_EXPORT int RegisterCallbackFunction(void* callback, void* context) { return 0; }
// These return 0 without touching their arguments.
OSCONF_EXPORT int ShowAsioPanel(void) { return 0; }
OSCONF_EXPORT int PlayTestSound(DeviceRecord device) { return 0; }
OSCONF_EXPORT int StopTestSound(DeviceRecord device) { return 0; }
OSCONF_EXPORT int CloseTestSound(DeviceRecord device) { return 0; }
