/*
 * Resolves the program's folders from environment variables, falling back to the executable's
 * location, the home folder or /tmp. Each call reads the environment afresh.
 */
#include "platform/data_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // A variable set to the empty string counts as unset, so the fallback is used.
  return (value != nullptr && *value != '\0') ? std::string(value) : fallback;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  // Without HOME, the password entry of the real user id is asked; when both fail, /tmp is used.
  const passwd* pw = ::getpwuid(::getuid());
  return (pw != nullptr && pw->pw_dir != nullptr) ? pw->pw_dir : "/tmp";
}

}  // namespace

std::string ExecutableFolder() {
  std::vector<char> buffer(4096);
  // One byte is held back because readlink writes no terminator, and the string is built from the
  // returned length. For "/opt/r/bin/app" the result is "/opt/r/bin".
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return ".";
  std::string path(buffer.data(), static_cast<size_t>(n));
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string ProgramDataFolder() {
  return EnvOr("RUVEMO_DATA_DIR", ExecutableFolder() + "/../share/ruvemo");
}

std::string LocalAppDataFolder() { return EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share"); }

std::string ConfigFolder() { return EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config"); }

std::string StateFolder() { return EnvOr("XDG_STATE_HOME", HomeFolder() + "/.local/state"); }

std::string TempFolder() { return EnvOr("TMPDIR", "/tmp"); }

std::string VhidBusFolder() {
  const char* explicitDir = std::getenv("RUVEMO_VHID_DIR");
  if (explicitDir != nullptr && *explicitDir != '\0') return explicitDir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return std::string(runtime) + "/ruvemo-vhid";
  // The uid suffix gives each user a separate folder under the shared /tmp.
  return "/tmp/ruvemo-vhid-" + std::to_string(::getuid());
}
