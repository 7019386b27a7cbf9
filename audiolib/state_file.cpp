/*
 * Reads and writes one JSON state file of the library. Load resets the document to an empty object
 * and clears both flags first. It then marks the file missing or unreadable according to how
 * reading fails, and keeps the parsed document only when it is a JSON object. Commit writes a
 * given document, and only after success adopts it and clears both flags.
 */
#include "audiolib/state_file.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/debug_output.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"

namespace {

// The library's files are a few hundred bytes.
constexpr size_t kMaxStateFileSize = 256 * 1024;

// This is everything before the last slash: "/a/b.json" gives "/a". A bare name, or one whose only
// slash is the first character, gives empty, and Commit then makes no folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void CStateFile::Load() {
  doc_ = Json::Value(Json::objectValue);
  missing_ = false;
  unreadable_ = false;
  std::string bytes;
  // The read is limited to kMaxStateFileSize. ENOENT counts as a quiet "missing", and any other
  // failure is logged as unreadable.
  if (!ReadFileBytes(path_, bytes, kMaxStateFileSize)) {
    if (errno == ENOENT) {
      missing_ = true;
    } else {
      unreadable_ = true;
      DebugOutputF("osconf: %s does not read (%s); defaults until the next change", path_.c_str(),
                   std::strerror(errno));
    }
    return;
  }
  Json::Value parsed;
  bool parsedOk = false;
  // The reader throws on nesting deeper than it allows; such a file is as
  // unusable as any other that does not parse.
  try {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    parsedOk = reader->parse(bytes.data(), bytes.data() + bytes.size(), &parsed, &errors);
  } catch (const std::exception&) {
    parsedOk = false;
  }
  // Valid JSON that is not an object, such as an array, is treated like text that does not parse.
  if (!parsedOk || !parsed.isObject()) {
    unreadable_ = true;
    DebugOutputF("osconf: %s is not a JSON object; defaults until the next change", path_.c_str());
    return;
  }
  doc_ = std::move(parsed);
}

bool CStateFile::Commit(const Json::Value& doc) {
  const std::string folder = FolderOf(path_);
  if (!folder.empty() && !MakeFolders(folder)) {
    DebugOutputF("osconf: cannot make %s", folder.c_str());
    return false;
  }
  // On failure, doc_ and both flags keep their earlier values.
  if (WriteJson(path_, doc) != 0) {
    DebugOutputF("osconf: cannot write %s (%s)", path_.c_str(), std::strerror(errno));
    return false;
  }
  doc_ = doc;
  missing_ = false;
  unreadable_ = false;
  return true;
}
