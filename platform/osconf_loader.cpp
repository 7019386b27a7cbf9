/*
 * Loads the configuration library in three checked steps: a stat of the path, a dlopen, then a
 * lookup of each entry point by name. The first step that fails picks the OsConfLoad result and
 * leaves its reason in error_. handle_ and functions_ change only when every lookup succeeds, so
 * after a failed Load they are as before and a later call may try again. Nothing here calls
 * dlclose on a handle that loaded.
 */
#include "platform/osconf_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/data_paths.h"
#include "platform/debug_output.h"

namespace {

// Looks one symbol up in handle, casts it to the function type and names the symbol in error when
// it is absent. Within the && chain the first missing name stops the lookups and is the name error
// keeps.
template <typename Fn>
bool Resolve(void* handle, const char* name, Fn& out, std::string& error) {
  out = reinterpret_cast<Fn>(::dlsym(handle, name));
  if (out == nullptr) error = std::string("no entry point ") + name;
  return out != nullptr;
}

}  // namespace

std::string OsConfLibraryPath() { return ProgramDataFolder() + "/SDK/libosconf.so"; }

OsConfLoad COsConfLoader::Load(const std::string& path) {
  if (handle_ != nullptr) return OsConfLoad::kLoaded;
  error_.clear();
  struct stat st {};
  // The stat before dlopen tells a missing file apart from one that will not load. ENOENT or
  // ENOTDIR gives kNotFound; any other errno, such as EACCES, gives kNotLoadable.
  if (::stat(path.c_str(), &st) != 0) {
    const int error = errno;
    error_ = path + ": " + std::strerror(error);
    DebugOutputF("osconf: %s", error_.c_str());
    return error == ENOENT || error == ENOTDIR ? OsConfLoad::kNotFound : OsConfLoad::kNotLoadable;
  }
  // RTLD_NOW resolves the library's own dependencies at once, so an unresolved one fails here and
  // not at a later call. RTLD_LOCAL keeps its symbols out of later lookups in other libraries.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    error_ = why != nullptr ? why : path + ": does not load";
    DebugOutputF("osconf: %s", error_.c_str());
    return OsConfLoad::kNotLoadable;
  }
  OsConfFunctions f;
  const bool all =
      Resolve(handle, "ConfLibInit", f.ConfLibInit, error_) &&
      Resolve(handle, "CreateDeviceList", f.CreateDeviceList, error_) &&
      Resolve(handle, "GetDeviceCount", f.GetDeviceCount, error_) &&
      Resolve(handle, "GetDeviceById", f.GetDeviceById, error_) &&
      Resolve(handle, "PropertyControl", f.PropertyControl, error_) &&
      Resolve(handle, "RegisterCallbackFunction", f.RegisterCallbackFunction, error_) &&
      Resolve(handle, "ConfLibUnInit", f.ConfLibUnInit, error_) &&
      Resolve(handle, "ShowAsioPanel", f.ShowAsioPanel, error_) &&
      Resolve(handle, "PlayTestSound", f.PlayTestSound, error_) &&
      Resolve(handle, "StopTestSound", f.StopTestSound, error_) &&
      Resolve(handle, "CloseTestSound", f.CloseTestSound, error_);
  if (!all) {
    DebugOutputF("osconf: %s: %s", path.c_str(), error_.c_str());
    ::dlclose(handle);
    return OsConfLoad::kMissingFunction;
  }
  // These are set only after every step succeeded, so a later Load returns kLoaded at once.
  handle_ = handle;
  functions_ = f;
  return OsConfLoad::kLoaded;
}
