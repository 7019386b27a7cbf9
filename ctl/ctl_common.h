#pragma once
// What ruvemoctl's device command groups share: how a failure is told, how a
// number is read from the command line, and the stored profiles of a
// device's data folder as the profile bar opens them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "profiles/profile_list.h"

// Prints "ruvemoctl: <reason>" on standard error; returns kCtlExitFailed.
int CtlFail(const std::string& reason);
// "<what> failed with result <result>"; returns kCtlExitFailed.
int CtlCommandFailed(const std::string& what, int result);
// A decimal number in 0..max (no sign, no trailing text).
bool ParseCtlIndex(const std::string& text, long max, int& value);
// "on" or "off".
bool ParseCtlSwitch(const std::string& text, bool& on);

// --json: read commands print one JSON document instead of text lines.
void SetCtlJson(bool on);
bool CtlJson();
// Prints `document` on standard output.
void PrintCtlJson(const Json::Value& document);

// What a read command prints: named values in their order, as text lines
// "<name><separator><value>" (a switch as on or off, an array's items
// separated by spaces), or with --json as one JSON object.
class CCtlRecord {
 public:
  explicit CCtlRecord(std::string separator = ": ") : separator_(std::move(separator)) {}
  CCtlRecord& Add(const std::string& name, const Json::Value& value);
  const Json::Value& Document() const { return document_; }
  // Prints the record; returns kCtlExitOk.
  int Print() const;

 private:
  std::string separator_;
  std::vector<std::string> order_;
  Json::Value document_{Json::objectValue};
};

// The lighting bytes 2 to 8 of a settings block: brightness, the page speed
// `speed` (decoded from byte 3), direction, multicolour, red, green, blue.
void AddCtlLightBytes(CCtlRecord& out, const uint8_t* block, int speed);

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
