/*
 * Keeps a device's profile list file and its profile files in step, and holds what the profile bar
 * shows: names_ mirrors the list's entries, selected_ and currentUuid_ hold the profile on
 * display, and links_ and hand_ cache the links and the hand choice. InitProfiles must run first:
 * it finishes any interrupted macro deletion, repairs or rebuilds the list and selects an entry.
 * Each later change re-reads the file through ReadListToChange, edits the JSON, writes any new
 * profile file before the list, and commits with WriteList. WriteList refreshes links_ and hand_
 * through Remember only once the write has succeeded. On failure, names_ and the added files are
 * rolled back, so memory and disk keep agreeing.
 */
#include "profiles/profile_list.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>

#include "platform/debug_output.h"
#include "profiles/json_access.h"
#include "profiles/json_file.h"
#include "profiles/macro_library.h"
#include "profiles/unique_id.h"

// Lengths are compared first, so strings of different length never reach the per-character step.
// Each wide character is lowered with towlower under the current C locale, so L"Profile1" and
// L"PROFILE1" match.
bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
      return false;
  return true;
}

// A blank string is refused before the byte scan. Any byte below 0x20 or equal to 0x7f refuses the
// name, so "a\tb" fails, while bytes from 0x80 up (UTF-8 sequences) pass.
bool IsLinkableApp(const std::string& app) {
  if (IsBlank(std::string_view(app))) return false;
  return std::none_of(app.begin(), app.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// Links are tried in list order and the first match wins. An empty inFront function matches
// nothing, so handIndex comes back unchanged, even when it is -1.
int ProfileToShow(const std::vector<ProfileLink>& links, int handIndex,
                  const std::function<bool(const std::string& app)>& inFront) {
  for (size_t i = 0; i < links.size(); ++i)
    if (links[i].linked && inFront && inFront(links[i].app)) return static_cast<int>(i);
  return handIndex;
}

namespace {

std::wstring NameOf(const Json::Value& entry) {
  return WideFromUtf8(JString(JMember(entry, "profilename")));
}

// A list document the operations can work on: an object whose
// "profilelist", when present, is an array.
bool IsListDocument(const Json::Value& list) {
  // A document with no "profilelist" counts as an empty list. {"profilelist": {}} or a top-level
  // array is refused.
  if (!list.isObject()) return false;
  const Json::Value& entries = JMember(list, "profilelist");
  return entries.isNull() || entries.isArray();
}

constexpr char kProfileSuffix[] = ".Json";

// Only '/' separates directories. "/a/My.set.Json" gives "My.set", and a leading dot is kept, so
// ".Json" stays ".Json".
std::string StemOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

// The slash is appended so that folder_ + file forms a path everywhere else. An empty folder stays
// empty, and InitProfiles then skips the macro library.
void CProfileList::SetFolders(const std::string& folder, const std::string& defaultProfilePath) {
  folder_ = folder;
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  defaultProfilePath_ = defaultProfilePath;
}

Json::Value CProfileList::ReadList() const { return ReadJson(ListPath()); }

// On failure, list still holds whatever was read, and callers must return without writing it.
bool CProfileList::ReadListToChange(Json::Value& list) const {
  list = ReadList();
  if (IsListDocument(list)) return true;
  lastError_ = "cannot read the profile list " + ListPath();
  return false;
}

// A folder that cannot be opened yields an empty array, and InitProfiles then creates "profile1".
Json::Value CProfileList::EntriesFromProfileFiles() const {
  struct Found {
    std::string uuid;
    std::wstring name;
  };
  std::vector<Found> found;
  if (DIR* dir = ::opendir(folder_.c_str())) {
    const std::string suffix = kProfileSuffix;
    while (const dirent* e = ::readdir(dir)) {
      const std::string file = e->d_name;
      if (file.size() <= suffix.size() ||
          file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      const std::string uuid = file.substr(0, file.size() - suffix.size());
      // Stems that PathFor rejects are skipped, so a rebuilt list never names an unusable file.
      if (PathFor(uuid).empty()) continue;
      const Json::Value doc = ReadJson(folder_ + file);
      // A profile: an object with its name or its device section.
      if (!doc.isObject() ||
          (!JMember(doc, "profilename").isString() && !JMember(doc, "Device").isArray()))
        continue;
      std::wstring name = WideFromUtf8(JString(JMember(doc, "profilename")));
      // A profile without a usable name is listed under its identifier.
      if (IsBlank(name)) name = WideFromUtf8(uuid);
      found.push_back({uuid, name});
    }
    ::closedir(dir);
  }
  // Identifiers are creation times: their order is the order of creation.
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.uuid < b.uuid; });
  Json::Value entries(Json::arrayValue);
  std::vector<std::wstring> names;
  for (Found& f : found) {
    auto taken = [&](const std::wstring& name) {
      return std::any_of(names.begin(), names.end(),
                         [&](const std::wstring& n) { return SameNameIgnoringCase(n, name); });
    };
    // Suffixes accumulate: a third "A" becomes "A(1)", finds that taken, and ends as "A(1)(2)".
    int k = 1;
    while (taken(f.name)) f.name += L"(" + std::to_wstring(k++) + L")";
    names.push_back(f.name);
    Json::Value entry(Json::objectValue);
    entry["profilename"] = Utf8FromWide(f.name);
    entry["profileUUID"] = f.uuid;
    entry["profileislink"] = 0;
    entry["profilelinkmame"] = "";
    entries.append(entry);
  }
  return entries;
}

// WriteJson returns 0 on success, and errno is read at once, before another call can change it.
bool CProfileList::WriteFile(const std::string& path, const Json::Value& doc) const {
  if (WriteJson(path, doc) == 0) return true;
  lastError_ = "cannot write " + FileErrorText(path, errno);
  return false;
}

// Remember runs only after a successful write, so links_ and hand_ never describe a list that is
// not on disk.
bool CProfileList::WriteList(const Json::Value& list) const {
  if (!WriteFile(ListPath(), list)) return false;
  Remember(list);
  return true;
}

// An entry counts as linked only with an integral flag of 1 and a non-empty application. A flag of
// 1 with an empty name, or the string "1", reads as unlinked with no app.
void CProfileList::Remember(const Json::Value& list) const {
  const Json::Value& entries = JMember(list, "profilelist");
  links_.clear();
  for (Json::ArrayIndex i = 0; i < JSize(entries); ++i) {
    ProfileLink link;
    const Json::Value& flag = JMember(entries[i], "profileislink");
    link.app = JString(JMember(entries[i], "profilelinkmame"));
    link.linked = flag.isIntegral() && JInt(flag) == 1 && !link.app.empty();
    if (!link.linked) link.app.clear();
    links_.push_back(std::move(link));
  }
  hand_ = JInt(JMember(list, "profileselect"), -1);
  // Any hand choice that does not index an entry becomes -1; for example "profileselect" 3 with 3
  // entries.
  if (hand_ < 0 || hand_ >= static_cast<int>(JSize(entries))) hand_ = -1;
}

// Both the identifier and its file name must be plain file names. The empty result is the refusal
// signal every caller checks.
std::string CProfileList::PathFor(const std::string& uuid) const {
  if (!IsPlainFileName(uuid + ".Json") || !IsPlainFileName(uuid)) return {};
  return folder_ + uuid + ".Json";
}

// A candidate is rejected when any entry in the file already uses it, or when anything at all
// exists at <id>.Json.
std::string CProfileList::NewUuid() const {
  const Json::Value list = ReadList();
  return MakeUniqueId([&](const std::string& id) {
    const Json::Value& entries = JMember(list, "profilelist");
    for (Json::ArrayIndex i = 0; i < JSize(entries); ++i)
      if (JString(JMember(entries[i], "profileUUID")) == id) return true;
    struct stat st {};
    return ::stat((folder_ + id + ".Json").c_str(), &st) == 0;
  });
}

// skip leaves out the entry being renamed, so a profile can be renamed to its own name in another
// case.
bool CProfileList::NameTaken(const std::wstring& name, int skip) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (static_cast<int>(i) != skip && SameNameIgnoringCase(names_[i], name)) return true;
  return false;
}

// Callers push the new name onto names_ first, so names_.size() - 1 is the new entry's position. A
// "profilelist" that is not an array is replaced by an empty one.
void CProfileList::AppendEntry(Json::Value& list, const std::wstring& name,
                               const std::string& uuid) const {
  if (!JMember(list, "profilelist").isArray())
    JSetMember(list, "profilelist") = Json::Value(Json::arrayValue);
  Json::Value& entry = JSetElement(JSetMember(list, "profilelist"),
                                   static_cast<Json::ArrayIndex>(names_.size() - 1));
  entry = Json::Value(Json::objectValue);
  entry["profilename"] = Utf8FromWide(name);
  entry["profileUUID"] = uuid;
  entry["profileislink"] = 0;
  entry["profilelinkmame"] = "";
}

// doc is taken by value, so the caller's document keeps its own name and identifier.
bool CProfileList::WriteProfileFile(Json::Value doc, const std::wstring& name,
                                    const std::string& uuid) const {
  const std::string path = PathFor(uuid);
  if (path.empty()) {
    lastError_ = "cannot write the profile '" + uuid + "': not a file name";
    return false;
  }
  JSetMember(doc, "profilename") = Utf8FromWide(name);
  JSetMember(doc, "profileUUID") = uuid;
  return WriteFile(path, doc);
}

bool CProfileList::InitProfiles() {
  lastError_.clear();
  names_.clear();
  selected_ = -1;
  currentUuid_.clear();
  // A macro deletion that a crash interrupted is finished before any
  // profile is read: until then profiles may name macros by old numbers.
  if (!folder_.empty()) {
    CMacroLibrary library(folder_);
    if (!library.FinishInterruptedRemoval())
      DebugOutputF("InitProfiles: %s", library.LastError().c_str());
  }
  Json::Value list;
  // kFailed is a passing read error and leaves the file as it is. The other outcomes continue with
  // list as it was read.
  switch (ReadStoredDocument(ListPath(), list)) {
    case StoredRead::kFailed:
      lastError_ = "cannot read the profile list " + FileErrorText(ListPath(), errno);
      return false;
    case StoredRead::kRead:
      if (IsListDocument(list)) break;
      // An object, but not a list: as unreadable as a broken file.
      if (SetAsideUnreadableFile(ListPath()).empty()) {
        lastError_ =
            "cannot move the damaged profile list aside: " + FileErrorText(ListPath(), errno);
        return false;
      }
      // The list is cleared so that the rebuild below starts from nothing.
      list = Json::Value();
      break;
    default:
      break;
  }
  if (JSize(JMember(list, "profilelist")) == 0) {
    // A list that is gone or empty is made again from the profiles the
    // folder holds, so that none of them is left without an entry.
    Json::Value entries = EntriesFromProfileFiles();
    // The rebuilt list is written only when profile files were found. Otherwise the next block
    // creates "profile1".
    if (entries.size() > 0) {
      list = Json::Value(Json::objectValue);
      list["profilelist"] = std::move(entries);
      list["profileselect"] = 0;
      if (!WriteList(list)) return false;
      DebugOutputF("InitProfiles: %s made again from %u profile files", ListPath().c_str(),
                   list["profilelist"].size());
    }
  }
  if (JSize(JMember(list, "profilelist")) == 0) {
    const std::string uuid = NewUuid();
    // The profile file first, so that the list never names a missing file.
    if (!WriteProfileFile(ReadJson(defaultProfilePath_), L"profile1", uuid)) return false;
    list = Json::Value(Json::objectValue);
    Json::Value entry(Json::objectValue);
    entry["profilename"] = "profile1";
    entry["profileUUID"] = uuid;
    entry["profileislink"] = 0;
    entry["profilelinkmame"] = "";
    list["profilelist"].append(entry);
    list["profileselect"] = 0;
    if (!WriteList(list)) {
      // The new file is removed so that the folder holds no profile that no list names.
      RemoveFile(PathFor(uuid));
      return false;
    }
  } else {
    // An identifier that is not a plain file name never reaches the disk:
    // the entry gets a fresh one, and a profile file from the default profile.
    std::vector<std::string> made;
    bool ok = true;
    Json::Value& entries = list["profilelist"];
    // The loop stops at the first failed write.
    for (Json::ArrayIndex i = 0; ok && i < entries.size(); ++i) {
      if (!PathFor(JString(JMember(entries[i], "profileUUID"))).empty()) continue;
      // Entries already given fresh identifiers in this loop are in entries too, so two bad
      // entries never receive the same one.
      const std::string uuid = MakeUniqueId([&](const std::string& id) {
        for (Json::ArrayIndex k = 0; k < entries.size(); ++k)
          if (JString(JMember(entries[k], "profileUUID")) == id) return true;
        struct stat st {};
        return ::stat((folder_ + id + ".Json").c_str(), &st) == 0;
      });
      const std::wstring name = NameOf(entries[i]);
      JSetMember(entries[i], "profileUUID") = uuid;
      ok = WriteProfileFile(ReadJson(defaultProfilePath_), name, uuid);
      if (ok) made.push_back(uuid);
    }
    // The list is rewritten only when some entry was changed.
    if (ok && !made.empty()) ok = WriteList(list);
    if (!ok) {
      for (const auto& uuid : made) RemoveFile(PathFor(uuid));
      list = ReadList();
    }
  }

  const Json::Value& entries = JMember(list, "profilelist");
  for (Json::ArrayIndex i = 0; i < JSize(entries); ++i) names_.push_back(NameOf(entries[i]));
  Remember(list);
  // names_ and the links are filled before this return, but selected_ stays -1 as set at the
  // start.
  if (!lastError_.empty()) return false;
  int select = JInt(JMember(list, "profileselect"));
  // An out-of-range choice falls back to the first entry; for example "profileselect" 5 with 3
  // entries selects 0.
  if (select < 0 || select >= static_cast<int>(names_.size())) select = 0;
  return SelectIn(list, select);
}

// The identifier comes from the list passed in at position selected_, not from names_.
std::string CProfileList::SelectedUuidFrom(const Json::Value& list) const {
  if (selected_ < 0) return {};
  return JString(
      JMember(JElement(JMember(list, "profilelist"), static_cast<Json::ArrayIndex>(selected_)),
              "profileUUID"));
}

// This uses the identifier captured at selection, so it does not re-read the list.
std::string CProfileList::CurrentProfilePath() const {
  if (selected_ < 0) return {};
  return PathFor(currentUuid_);
}

bool CProfileList::SelectProfile(int index) {
  lastError_.clear();
  // The index is checked against names_, and the file is re-read only after that check.
  if (index < 0 || index >= static_cast<int>(names_.size())) return false;
  Json::Value list;
  if (!ReadListToChange(list)) return false;
  return SelectIn(list, index);
}

bool CProfileList::ShowProfile(int index) {
  lastError_.clear();
  if (index < 0 || index >= static_cast<int>(names_.size())) return false;
  const Json::Value list = ReadList();
  // The file may hold fewer entries than names_, so the index is checked against it too.
  if (!IsListDocument(list) || index >= static_cast<int>(JSize(JMember(list, "profilelist"))))
    return false;
  Remember(list);
  selected_ = index;
  currentUuid_ = SelectedUuidFrom(list);
  return true;
}

bool CProfileList::LinkProfile(int index, const std::string& app) {
  lastError_.clear();
  if (!IsLinkableApp(app)) return false;
  return SetLink(index, true, app);
}

bool CProfileList::UnlinkProfile(int index) {
  lastError_.clear();
  return SetLink(index, false, std::string());
}

// Unlinking stores 0 and an empty application, and leaves every other field of the entry as it is.
bool CProfileList::SetLink(int index, bool linked, const std::string& app) {
  if (index < 0 || index >= static_cast<int>(names_.size())) return false;
  Json::Value list;
  if (!ReadListToChange(list)) return false;
  Json::Value& entries = JSetMember(list, "profilelist");
  if (index >= static_cast<int>(JSize(entries)) || !entries[index].isObject()) return false;
  Json::Value& entry = entries[index];
  entry["profileislink"] = linked ? 1 : 0;
  entry["profilelinkmame"] = app;
  return WriteList(list);
}

// Remember runs before any write, so the cached links follow this list even when no write is
// needed.
bool CProfileList::SelectIn(Json::Value& list, int index) {
  Remember(list);
  const Json::Value& stored = JMember(list, "profileselect");
  // The file is rewritten only when the stored value is not the integer index; a stored "2" string
  // is rewritten as 2. If the write fails, selected_ is left as it was.
  if (!stored.isInt() || stored.asInt() != index) {
    JSetMember(list, "profileselect") = index;
    if (!WriteList(list)) return false;
  }
  selected_ = index;
  currentUuid_ = SelectedUuidFrom(list);
  return true;
}

bool CProfileList::AddProfile() {
  lastError_.clear();
  if (static_cast<int>(names_.size()) >= kMaxProfilesByAdd) return false;
  int n = 1;
  std::wstring name = L"profile1";
  while (NameTaken(name)) name = L"profile" + std::to_wstring(++n);
  Json::Value list;
  if (!ReadListToChange(list)) return false;
  const std::string uuid = NewUuid();
  if (!WriteProfileFile(ReadJson(defaultProfilePath_), name, uuid)) return false;
  names_.push_back(name);
  AppendEntry(list, name, uuid);
  // The new entry becomes the stored hand choice, while selected_ still points at the profile
  // shown.
  JSetMember(list, "profileselect") = static_cast<int>(names_.size() - 1);
  // Undone in reverse order: the name is dropped and the file removed only after the list write
  // has failed.
  if (!WriteList(list)) {
    names_.pop_back();
    RemoveFile(PathFor(uuid));
    return false;
  }
  return true;
}

bool CProfileList::DeleteProfile() {
  lastError_.clear();
  const int sel = selected_;
  // The last remaining profile cannot be deleted.
  if (sel < 0 || names_.size() <= 1) return false;
  Json::Value list;
  if (!ReadListToChange(list)) return false;
  // The entry shown goes. The hand choice stays on its profile; when that is
  // the one deleted, the entry before it (or the first) becomes the choice.
  int newSel = JInt(JMember(list, "profileselect"), sel);
  // With sel 2 and 5 entries: a hand choice of 4 becomes 3, 1 stays 1, and 2 (the deleted entry)
  // becomes 1. With sel 0 and a hand choice of 0, it stays 0.
  if (newSel < 0 || newSel >= static_cast<int>(names_.size()) || newSel == sel)
    newSel = sel == 0 ? 0 : sel - 1;
  else if (newSel > sel)
    --newSel;
  Json::Value& entries = JSetMember(list, "profilelist");
  if (!entries.isArray() || static_cast<Json::ArrayIndex>(sel) >= entries.size()) {
    // The file lost the entry meanwhile; writing would not remove what was meant.
    lastError_ = "cannot read the profile list " + ListPath();
    return false;
  }
  const std::string uuid = JString(JMember(entries[sel], "profileUUID"));
  std::string path = PathFor(uuid);
  Json::Value removed;
  entries.removeIndex(static_cast<Json::ArrayIndex>(sel), &removed);
  // A hand-edited list may give two entries one file; the other still uses it.
  for (Json::ArrayIndex i = 0; i < entries.size(); ++i)
    if (JString(JMember(entries[i], "profileUUID")) == uuid) path.clear();
  JSetMember(list, "profileselect") = newSel;
  if (!WriteList(list)) return false;
  // The list no longer names the file, so it can go. A file that stays
  // behind is unused and harmless.
  if (!path.empty() && !RemoveFile(path))
    DebugOutputF("DeleteProfile: %s stays unused", path.c_str());
  names_.erase(names_.begin() + sel);
  // The deleted profile's identifier must not stay current, or the device
  // would write its file back on the next save.
  selected_ = -1;
  currentUuid_.clear();
  // The deletion is already on disk, so the return value does not depend on this call. If it
  // fails, nothing is selected.
  SelectProfile(newSel);
  return true;
}

bool CProfileList::CopyProfile() {
  lastError_.clear();
  const int sel = selected_;
  if (sel < 0 || sel >= static_cast<int>(names_.size())) return false;
  // Suffixes repeat: "A copy" is taken, so the next is "A copy copy". The copy is neither selected
  // nor stored as the hand choice.
  std::wstring name = names_[sel] + L" copy";
  while (NameTaken(name)) name += L" copy";
  Json::Value list;
  if (!ReadListToChange(list)) return false;
  // The source is the file's entry at selected_, read from disk, not currentUuid_.
  const std::string source = PathFor(SelectedUuidFrom(list));
  const Json::Value doc = source.empty() ? Json::Value() : ReadJson(source);
  if (!doc.isObject()) {
    lastError_ = "cannot read the profile file " + (source.empty() ? folder_ : source);
    return false;
  }
  const std::string uuid = NewUuid();
  if (!WriteProfileFile(doc, name, uuid)) return false;
  names_.push_back(name);
  AppendEntry(list, name, uuid);
  if (!WriteList(list)) {
    names_.pop_back();
    RemoveFile(PathFor(uuid));
    return false;
  }
  return true;
}

RenameResult CProfileList::RenameProfile(const std::wstring& name) {
  lastError_.clear();
  const int sel = selected_;
  // A blank name is reported before the selection is checked.
  if (IsBlank(name)) return RenameResult::kBlank;
  if (sel < 0 || sel >= static_cast<int>(names_.size())) return RenameResult::kRefused;
  if (NameTaken(name, sel)) return RenameResult::kRefused;
  Json::Value list;
  if (!ReadListToChange(list)) return RenameResult::kFailed;
  Json::Value& entry =
      JSetElement(JSetMember(list, "profilelist"), static_cast<Json::ArrayIndex>(sel));
  JSetMember(entry, "profilename") = Utf8FromWide(name);
  const std::string path = PathFor(JString(JMember(entry, "profileUUID")));
  // The name inside the profile file first; the list, which the combo shows,
  // follows. A file that does not read as a profile is left as it is.
  Json::Value before;
  if (!path.empty()) {
    Json::Value doc = ReadJson(path);
    if (doc.isObject()) {
      before = doc;
      JSetMember(doc, "profilename") = Utf8FromWide(name);
      if (!WriteFile(path, doc)) return RenameResult::kFailed;
    }
  }
  if (!WriteList(list)) {
    // The profile file gets its previous content back. The result of that write is not checked.
    if (!before.isNull()) WriteJson(path, before);
    return RenameResult::kFailed;
  }
  names_[sel] = name;
  return RenameResult::kDone;
}

bool CProfileList::ImportProfile(const std::string& path) {
  lastError_.clear();
  if (selected_ < 0) return false;
  // ExchangeFileProblem returns the problem text, and an empty result lets the import go on.
  lastError_ = ExchangeFileProblem(path, true);
  if (!lastError_.empty()) return false;
  Json::Value doc = ReadJson(path);
  if (!doc.isObject() || JMember(doc, "profilename").isNull() ||
      JMember(doc, "profileUUID").isNull())
    return false;
  std::wstring name = WideFromUtf8(StemOf(path));
  if (IsBlank(name)) return false;
  int k = 1;
  while (NameTaken(name)) name += L"(" + std::to_wstring(k++) + L")";
  Json::Value list;
  if (!ReadListToChange(list)) return false;
  const std::string uuid = NewUuid();
  if (!WriteProfileFile(doc, name, uuid)) return false;
  names_.push_back(name);
  AppendEntry(list, name, uuid);
  if (!WriteList(list)) {
    names_.pop_back();
    RemoveFile(PathFor(uuid));
    return false;
  }
  return true;
}

bool CProfileList::ExportProfile(const std::string& path) {
  lastError_.clear();
  if (selected_ < 0 || path.empty()) return false;
  lastError_ = ExchangeFileProblem(path, false);
  if (!lastError_.empty()) return false;
  Json::Value list;
  if (!ReadListToChange(list)) return false;
  const std::string source = PathFor(SelectedUuidFrom(list));
  if (source.empty()) return false;
  const Json::Value doc = ReadJson(source);
  // Only a null result is refused, so any document that parses is exported, not just an object.
  if (doc.isNull()) {
    lastError_ = "cannot read the profile file " + source;
    return false;
  }
  return WriteFile(path, doc);
}

bool CProfileList::ResetProfile() {
  lastError_.clear();
  if (selected_ < 0) return false;
  // The list is read without the list-document check. A missing entry gives an empty path,
  // reported as an unreadable list.
  const Json::Value list = ReadList();
  const Json::Value& entry =
      JElement(JMember(list, "profilelist"), static_cast<Json::ArrayIndex>(selected_));
  const std::string uuid = JString(JMember(entry, "profileUUID"));
  const std::string path = PathFor(uuid);
  if (path.empty()) {
    lastError_ = "cannot read the profile list " + ListPath();
    return false;
  }
  Json::Value doc = ReadJson(defaultProfilePath_);
  JSetMember(doc, "profilename") = JString(JMember(entry, "profilename"));
  JSetMember(doc, "profileUUID") = uuid;
  // On the headset, the two custom equaliser keys are copied from the first "Device" element of
  // the current file into the reset document, each only when present.
  if (deviceType_ == kHeadsetDeviceType) {
    const Json::Value current = ReadJson(path);
    const Json::Value& section = JElement(JMember(current, "Device"), 0);
    Json::Value& target = JSetElement(JSetMember(doc, "Device"), 0);
    for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
      const Json::Value& kept = JMember(section, key);
      if (!kept.isNull()) JSetMember(target, key) = kept;
    }
  }
  return WriteFile(path, doc);
}

// The list is cached in countList_ for GetProfilePathAt. That method reads only this cache, so it
// gives empty paths until this has been called.
int CProfileList::GetProfileCount() {
  countList_ = ReadList();
  return static_cast<int>(JSize(JMember(countList_, "profilelist")));
}

std::string CProfileList::GetProfilePathAt(int i) {
  if (i < 0) return {};
  return PathFor(JString(
      JMember(JElement(JMember(countList_, "profilelist"), static_cast<Json::ArrayIndex>(i)),
              "profileUUID")));
}
