#include "ctl/ctl_common.h"

#include <cstdio>
#include <cstdlib>

#include "ctl/ctl_commands.h"
#include "profiles/data_folders.h"

int CtlFail(const std::string& reason) {
  std::fprintf(stderr, "ruvemoctl: %s\n", reason.c_str());
  return kCtlExitFailed;
}

int CtlCommandFailed(const std::string& what, int result) {
  return CtlFail(what + " failed with result " + std::to_string(result));
}

bool ParseCtlIndex(const std::string& text, long max, int& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || parsed > max) return false;
  value = static_cast<int>(parsed);
  return true;
}

int CCtlStoredProfiles::Open(const char* folderName, int deviceType) {
  folder_ = UserDeviceFolder(folderName);
  defaultPath_ = ::DefaultProfilePath(folderName);
  if (folder_.empty())
    return CtlFail(std::string("the data folder ") + folderName + " cannot be made");
  list_.SetDeviceType(deviceType);
  list_.SetFolders(folder_, defaultPath_);
  if (!list_.InitProfiles()) return CtlFail("cannot read the profile list: " + list_.LastError());
  // GetProfileCount reads the list that GetProfilePathAt looks paths up in.
  count_ = list_.GetProfileCount();
  return kCtlExitOk;
}

int CCtlStoredProfiles::Choose(const std::string& number, int& n, std::string& path) {
  n = list_.GetSelectedIndex();
  if (!number.empty() && !ParseCtlIndex(number, count_ - 1, n))
    return CtlFail("N must be a stored profile number from 0 to " + std::to_string(count_ - 1));
  if (n < 0 || n >= count_) return CtlFail("no profile is selected");
  path = list_.GetProfilePathAt(n);
  if (path.empty()) return CtlFail("stored profile " + std::to_string(n) + " has no file name");
  return kCtlExitOk;
}
