/*
 * Carries what ruvemoctl's device command groups share. Failures go to standard error and return
 * kCtlExitFailed, and number and switch arguments are parsed strictly. A process-wide --json flag
 * is read by every printer. CCtlRecord collects named values in the order they were first added
 * and prints them either as text lines or as one JSON object. CCtlStoredProfiles wraps a
 * CProfileList: Open must succeed before Choose, because Choose checks numbers against the count
 * that Open recorded.
 */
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

// The first-character test rejects a sign or leading space, which strtol would otherwise accept.
// Examples with max 4: "3" gives 3, "03" also gives 3, "5" fails the max test, and "3x" fails at
// *end. A negative max, such as count_ - 1 with no profiles, refuses every number.
bool ParseCtlIndex(const std::string& text, long max, int& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || parsed > max) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool ParseCtlSwitch(const std::string& text, bool& on) {
  if (text != "on" && text != "off") return false;
  on = text == "on";
  return true;
}

namespace {
// One flag for the whole process, read through CtlJson by every record and list printer, so
// SetCtlJson has to run before anything is printed.
bool jsonOutput = false;
}  // namespace

void SetCtlJson(bool on) { jsonOutput = on; }
bool CtlJson() { return jsonOutput; }

void PrintCtlJson(const Json::Value& document) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  const std::string text = Json::writeString(builder, document);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

// A repeated name keeps its first position in order_ but takes the new value, so Print never shows
// a name twice.
CCtlRecord& CCtlRecord::Add(const std::string& name, const Json::Value& value) {
  if (!document_.isMember(name)) order_.push_back(name);
  document_[name] = value;
  return *this;
}

int CCtlRecord::Print() const {
  if (CtlJson()) {
    PrintCtlJson(document_);
    return kCtlExitOk;
  }
  // Booleans print as on or off, the same words ParseCtlSwitch reads back; numbers and strings go
  // through asString.
  const auto text = [](const Json::Value& v) {
    return v.isBool() ? std::string(v.asBool() ? "on" : "off") : v.asString();
  };
  for (const std::string& name : order_) {
    const Json::Value& v = document_[name];
    std::string line;
    if (v.isArray())
      for (Json::ArrayIndex i = 0; i < v.size(); ++i) line += (i > 0 ? " " : "") + text(v[i]);
    else
      line = text(v);
    std::printf("%s%s%s\n", name.c_str(), separator_.c_str(), line.c_str());
  }
  return kCtlExitOk;
}

// Byte 3 is skipped because the caller passes the speed already decoded, so block must hold at
// least 9 bytes.
void AddCtlLightBytes(CCtlRecord& out, const uint8_t* block, int speed) {
  out.Add("brightness", block[2])
      .Add("speed", speed)
      .Add("direction", block[4])
      .Add("multicolour", block[5])
      .Add("red", block[6])
      .Add("green", block[7])
      .Add("blue", block[8]);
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

// n starts as the selected index, so an empty number keeps the selection. With count_ 3, "2" gives
// 2 and "3" is refused by max 2. A selected index outside 0..count_-1 is refused by the second
// check.
int CCtlStoredProfiles::Choose(const std::string& number, int& n, std::string& path) {
  n = list_.GetSelectedIndex();
  if (!number.empty() && !ParseCtlIndex(number, count_ - 1, n))
    return CtlFail("N must be a stored profile number from 0 to " + std::to_string(count_ - 1));
  if (n < 0 || n >= count_) return CtlFail("no profile is selected");
  path = list_.GetProfilePathAt(n);
  if (path.empty()) return CtlFail("stored profile " + std::to_string(n) + " has no file name");
  return kCtlExitOk;
}
