#pragma once
// Loads the headset's audio configuration library (libosconf.so in the SDK
// folder of the program data) and resolves its eleven entry points by name.
// A library that loaded stays loaded for the life of the process, also after
// its loader is gone: it keeps its headset and ALSA its configuration, which
// the program relies on between pages and calls.

#include <string>

#include "platform/osconf_abi.h"

// <program data folder>/SDK/libosconf.so
std::string OsConfLibraryPath();

enum class OsConfLoad {
  kLoaded,           // every entry point resolved
  kNotFound,         // no file at the path
  kNotLoadable,      // the file is there but does not load (Error() says why)
  kMissingFunction,  // it loaded, but an entry point is missing (Error() names it)
};

struct OsConfFunctions {
  ConfLibInitFn ConfLibInit = nullptr;
  CreateDeviceListFn CreateDeviceList = nullptr;
  GetDeviceCountFn GetDeviceCount = nullptr;
  GetDeviceByIdFn GetDeviceById = nullptr;
  PropertyControlFn PropertyControl = nullptr;
  RegisterCallbackFunctionFn RegisterCallbackFunction = nullptr;
  ConfLibUnInitFn ConfLibUnInit = nullptr;
  ShowAsioPanelFn ShowAsioPanel = nullptr;
  PlayTestSoundFn PlayTestSound = nullptr;
  StopTestSoundFn StopTestSound = nullptr;
  CloseTestSoundFn CloseTestSound = nullptr;
};

class COsConfLoader {
 public:
  COsConfLoader() = default;
  ~COsConfLoader() = default;
  COsConfLoader(const COsConfLoader&) = delete;
  COsConfLoader& operator=(const COsConfLoader&) = delete;

  // Loads the library at path (a loaded one is kept: a second call returns
  // kLoaded at once). On any failure nothing stays loaded and every function
  // pointer is null.
  OsConfLoad Load(const std::string& path = OsConfLibraryPath());

  bool Loaded() const { return handle_ != nullptr; }
  // Valid while Loaded().
  const OsConfFunctions& Functions() const { return functions_; }
  // Why the last Load failed, for the debug output.
  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  OsConfFunctions functions_;
  std::string error_;
};
