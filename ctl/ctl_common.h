#pragma once
// What ruvemoctl's device command groups share: how a failure is told, how a
// number is read from the command line, and the stored profiles of a
// device's data folder as the profile bar opens them.

#include <string>

#include "profiles/profile_list.h"

// Prints "ruvemoctl: <reason>" on standard error; returns kCtlExitFailed.
int CtlFail(const std::string& reason);
// "<what> failed with result <result>"; returns kCtlExitFailed.
int CtlCommandFailed(const std::string& what, int result);
// A decimal number in 0..max (no sign, no trailing text).
bool ParseCtlIndex(const std::string& text, long max, int& value);

// The stored profiles of one device's data folder.
class CCtlStoredProfiles {
 public:
  // Opens the list of the device folder `folderName` (the profile bar's
  // device type `deviceType`), making it as the program does when there is
  // none. An exit status; the reason on standard error.
  int Open(const char* folderName, int deviceType);
  // Stored profile `number` (text from the command line; empty: the selected
  // one) and its file. An exit status; the reason on standard error.
  int Choose(const std::string& number, int& n, std::string& path);

  const std::string& Folder() const { return folder_; }
  const std::string& DefaultProfilePath() const { return defaultPath_; }

 private:
  CProfileList list_;
  std::string folder_;
  std::string defaultPath_;
  int count_ = 0;
};
