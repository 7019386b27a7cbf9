/*
 * Keeps a folder of macros: an index document that lists each macro's name and Guid, plus one
 * ".mac" event file per Guid. Every read goes back to the index file, so the only state is the
 * folder, the index name and lastError_. The public methods that change or copy files clear
 * lastError_ on entry and fill it with the reason when they fail. Deleting a macro also rewrites
 * the profiles that use it. A journal, staged profile copies and the index write as the commit
 * point let FinishInterruptedRemoval, which AddMacro and DeleteMacroEntry run first, undo or
 * complete an interrupted deletion. Import and export copy event-file bytes unchanged.
 */
#include "profiles/macro_library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "platform/debug_output.h"
#include "profiles/json_access.h"
#include "profiles/json_file.h"
#include "profiles/macro_events.h"
#include "profiles/profile_list.h"
#include "profiles/unique_id.h"

CMacroLibrary::CMacroLibrary(std::string folder, std::string indexName)
    : folder_(std::move(folder)), indexName_(std::move(indexName)) {
  // The trailing slash lets folder_ + name form paths and makes the prefix test in
  // DeleteMacroEntry compare a whole folder; an empty folder stays empty.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

// Rereads the file on every call; a missing or broken index reads as a null document.
Json::Value CMacroLibrary::ReadIndex() const { return ReadJson(IndexPath()); }

std::string CMacroLibrary::EventFileFor(const std::string& guid) const {
  // An empty path is what callers take as "no event file".
  if (!IsPlainFileName(guid)) return {};
  return folder_ + guid + ".mac";
}

std::vector<MacroEntry> CMacroLibrary::ListMacros() const {
  std::vector<MacroEntry> list;
  const Json::Value index = ReadIndex();
  const Json::Value& info = JMember(index, "MacroInfo");
  for (Json::ArrayIndex i = 0; i < JSize(info); ++i)
    list.push_back(
        {WideFromUtf8(JString(JMember(info[i], "MacroName"))), JString(JMember(info[i], "Guid"))});
  return list;
}

int CMacroLibrary::Count() const {
  return static_cast<int>(JSize(JMember(ReadIndex(), "MacroInfo")));
}

std::string CMacroLibrary::EventFilePath(int index) const {
  if (index < 0) return {};
  const Json::Value idx = ReadIndex();
  return EventFileFor(JString(
      JMember(JElement(JMember(idx, "MacroInfo"), static_cast<Json::ArrayIndex>(index)), "Guid")));
}

bool CMacroLibrary::WriteIndex(const Json::Value& index) const {
  if (WriteJson(IndexPath(), index) == 0) return true;
  // errno is read right after the failed write, which set it.
  lastError_ = "cannot write " + FileErrorText(IndexPath(), errno);
  return false;
}

int CMacroLibrary::NewMacro() { return AddMacro(nullptr); }

int CMacroLibrary::AddMacro(const std::string* eventBytes) {
  lastError_.clear();
  // Runs first, so the index read below already reflects a completed or undone deletion.
  if (!FinishInterruptedRemoval()) return -1;
  // An index that does not read is moved aside rather than written over.
  Json::Value index;
  // kMissing and kSetAside carry on with a null index, so the library starts anew; only kFailed
  // stops.
  if (ReadStoredDocument(IndexPath(), index) == StoredRead::kFailed) {
    lastError_ = "cannot read " + FileErrorText(IndexPath(), errno);
    return -1;
  }
  const Json::Value& info = JMember(index, "MacroInfo");
  const Json::ArrayIndex count = JSize(info);
  // A full library returns -1 with lastError_ left empty.
  if (count >= static_cast<Json::ArrayIndex>(kMaxMacros)) return -1;
  auto taken = [&](const std::wstring& name) {
    for (Json::ArrayIndex i = 0; i < count; ++i)
      if (SameNameIgnoringCase(WideFromUtf8(JString(JMember(info[i], "MacroName"))), name))
        return true;
    return false;
  };
  int n = 1;
  while (taken(L"macro_" + std::to_wstring(n))) ++n;
  // An id is refused when the index uses it or a ".mac" file of that name already exists, so a
  // leftover event file is never overwritten.
  const std::string guid = MakeUniqueId([&](const std::string& id) {
    for (Json::ArrayIndex i = 0; i < count; ++i)
      if (JString(JMember(info[i], "Guid")) == id) return true;
    struct stat st {};
    return ::stat((folder_ + id + ".mac").c_str(), &st) == 0;
  });
  const std::string file = EventFileFor(guid);
  // The event file is written before the index, so a failure leaves at most an unused file.
  // NewMacro passes nullptr: the macro has no event file until SaveMacroEvents.
  if (eventBytes != nullptr && WriteFileAtomic(file, *eventBytes) != 0) {
    lastError_ = "cannot write " + FileErrorText(file, errno);
    return -1;
  }
  // A null index or a non-array MacroInfo is replaced by an empty array before the append.
  if (!JMember(index, "MacroInfo").isArray())
    JSetMember(index, "MacroInfo") = Json::Value(Json::arrayValue);
  Json::Value entry(Json::objectValue);
  entry["MacroName"] = "macro_" + std::to_string(n);
  entry["Guid"] = guid;
  // Appended at position count, which is the index returned.
  index["MacroInfo"][count] = entry;
  if (!WriteIndex(index)) {
    // Takes back the event file so that no file is left that the index does not name.
    if (eventBytes != nullptr) RemoveFile(file);
    return -1;
  }
  return static_cast<int>(count);
}

bool CMacroLibrary::RenameMacroEntry(int index, const std::wstring& name) {
  lastError_.clear();
  Json::Value idx = ReadIndex();
  const Json::Value& info = JMember(idx, "MacroInfo");
  if (index < 0 || static_cast<Json::ArrayIndex>(index) >= JSize(info)) return false;
  JSetMember(idx["MacroInfo"][index], "MacroName") = Utf8FromWide(name);
  return WriteIndex(idx);
}

bool CMacroLibrary::DeleteMacroEntry(int index, const std::vector<std::string>& profilePaths) {
  lastError_.clear();
  if (!FinishInterruptedRemoval()) return false;
  Json::Value idx = ReadIndex();
  const Json::ArrayIndex count = JSize(JMember(idx, "MacroInfo"));
  if (index < 0 || static_cast<Json::ArrayIndex>(index) >= count) return false;
  const std::string guid = JString(JMember(idx["MacroInfo"][index], "Guid"));
  Json::Value removed;
  // Only the copy in memory loses the entry; the file changes at the commit write below.
  idx["MacroInfo"].removeIndex(static_cast<Json::ArrayIndex>(index), &removed);

  // The device's profiles lie in the library's folder; the journal names
  // them by file name only.
  std::vector<std::string> profiles;
  for (const std::string& path : profilePaths) {
    // With folder "/p/", the path "/p/a.json" gives "a.json". Paths outside the folder are logged
    // and skipped, and duplicates are dropped.
    const std::string name = path.substr(std::min(path.size(), folder_.size()));
    if (path.compare(0, folder_.size(), folder_) != 0 || !IsPlainFileName(name)) {
      if (!path.empty()) DebugOutputF("DeleteMacroEntry: %s is not in the folder", path.c_str());
      continue;
    }
    if (std::find(profiles.begin(), profiles.end(), path) == profiles.end())
      profiles.push_back(path);
  }
  // The journal, which holds the count before removal, is written before any staged copy, so an
  // interruption always leaves a record to undo or complete.
  if (!profiles.empty()) {
    Json::Value journal(Json::objectValue);
    journal["Guid"] = guid;
    journal["Index"] = index;
    journal["Count"] = count;
    Json::Value& names = journal["Profiles"] = Json::Value(Json::arrayValue);
    for (const std::string& path : profiles) names.append(path.substr(folder_.size()));
    if (WriteJson(JournalPath(), journal) != 0) {
      lastError_ = "cannot write " + FileErrorText(JournalPath(), errno);
      return false;
    }
    for (const std::string& path : profiles) {
      Json::Value doc = ReadJson(path);
      // A profile that does not read as an object is left as it is.
      if (!doc.isObject()) continue;
      Json::Value& section = JSetElement(JSetMember(doc, "Device"), 0);
      // A profile with no affected reference gets no staged copy, and CompleteRemoval then skips
      // it.
      if (!RepairMacroReferencesInSection(section, index)) continue;
      const std::string staged = StagedProfilePath(path);
      if (WriteJson(staged, doc) != 0) {
        lastError_ = "cannot write " + FileErrorText(staged, errno);
        // Removes the staged copies and the journal; the index is untouched, so the macro stays.
        UndoRemoval(profiles);
        return false;
      }
    }
  }
  // The commit point.
  if (!WriteIndex(idx)) {
    UndoRemoval(profiles);
    return false;
  }
  // False here means the macro is deleted but not every profile is in place yet.
  return CompleteRemoval(profiles, guid);
}

bool CMacroLibrary::CompleteRemoval(const std::vector<std::string>& profiles,
                                    const std::string& guid) {
  for (const std::string& path : profiles) {
    const std::string staged = StagedProfilePath(path);
    struct stat st {};
    // lstat rather than stat, so a staged path that is a link counts as present and is renamed,
    // not followed.
    if (::lstat(staged.c_str(), &st) != 0) continue;  // in place already, or unchanged
    // The journal stays on failure, so the next FinishInterruptedRemoval sees one macro fewer and
    // repeats the completion.
    if (!RenameFile(staged, path)) {
      lastError_ = "cannot replace " + FileErrorText(path, errno) +
                   "; the macro is deleted and its profiles are repaired at the next start";
      return false;
    }
  }
  // The index no longer names the event file (unless a hand-edited index
  // gives two entries one file), so it can go; one left behind is unused.
  const std::string file = EventFileFor(guid);
  bool named = false;
  // Rereads the index written at the commit.
  const Json::Value idx = ReadIndex();
  const Json::Value& info = JMember(idx, "MacroInfo");
  for (Json::ArrayIndex i = 0; i < JSize(info); ++i)
    named = named || JString(JMember(info[i], "Guid")) == guid;
  if (!file.empty() && !named && !RemoveFile(file))
    DebugOutputF("DeleteMacroEntry: %s stays unused", file.c_str());
  // The journal goes last, after every staged copy is in place, so an interruption before this
  // point repeats the completion.
  if (!profiles.empty() && !RemoveFile(JournalPath()))
    DebugOutputF("DeleteMacroEntry: %s stays; the deletion is complete", JournalPath().c_str());
  return true;
}

void CMacroLibrary::UndoRemoval(const std::vector<std::string>& profiles) {
  // Results are ignored; a staged copy that cannot be removed is not renamed into place.
  for (const std::string& path : profiles) RemoveFile(StagedProfilePath(path));
  // Without the journal the copies are unknown; it goes last.
  if (!profiles.empty()) RemoveFile(JournalPath());
}

bool CMacroLibrary::FinishInterruptedRemoval() {
  struct stat st {};
  // With no journal there is nothing to finish.
  if (::lstat(JournalPath().c_str(), &st) != 0) return true;
  const Json::Value journal = ReadJson(JournalPath());
  const Json::Value idx = ReadIndex();
  const Json::Value& count = JMember(journal, "Count");
  // lastError_ is set, and AddMacro and DeleteMacroEntry refuse to run while this holds.
  if (!journal.isObject() || !count.isIntegral() || !idx.isObject()) {
    lastError_ = "cannot finish the deletion that " + JournalPath() +
                 " describes: it or the macro index does not read";
    return false;
  }
  std::vector<std::string> profiles;
  const Json::Value& names = JMember(journal, "Profiles");
  // Names that fail IsPlainFileName are skipped.
  for (Json::ArrayIndex i = 0; i < JSize(names); ++i)
    if (IsPlainFileName(JString(names[i]))) profiles.push_back(folder_ + JString(names[i]));
  // Every change of the library finishes a deletion first, so the index has
  // either all the macros it had or one less.
  const Json::ArrayIndex now = JSize(JMember(idx, "MacroInfo"));
  // With journal Count 5: an index of 5 macros means no commit, so undo; 4 means committed, so
  // complete; any other count is refused.
  if (now == count.asLargestUInt()) {
    DebugOutputF("a macro deletion interrupted before its commit is undone (%s)",
                 JournalPath().c_str());
    UndoRemoval(profiles);
    return true;
  }
  if (now + 1 == count.asLargestUInt()) {
    DebugOutputF("a macro deletion interrupted after its commit is completed (%s)",
                 JournalPath().c_str());
    return CompleteRemoval(profiles, JString(JMember(journal, "Guid")));
  }
  lastError_ = "cannot finish the deletion that " + JournalPath() +
               " describes: the macro index has changed since";
  return false;
}

bool CMacroLibrary::SaveMacroEvents(int index, const Json::Value& events) {
  lastError_.clear();
  const Json::Value idx = ReadIndex();
  const Json::Value& entry =
      JElement(JMember(idx, "MacroInfo"), static_cast<Json::ArrayIndex>(index < 0 ? 0 : index));
  if (index < 0 || entry.isNull()) return false;
  const std::string guid = JString(JMember(entry, "Guid"));
  const std::string file = EventFileFor(guid);
  if (file.empty()) return false;
  Json::Value doc(Json::objectValue);
  doc["MacroName"] = JString(JMember(entry, "MacroName"));
  doc["Guid"] = guid;
  // With no events the document gets no "Events" member, and LoadMacroEvents then returns an empty
  // array.
  if (JSize(events) > 0) {
    Json::Value& out = doc["Events"];
    out = Json::Value(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
      // A non-object element is stored as an object holding only Delay; Delay is rewritten as
      // decimal text, e.g. -5 becomes "0" and "12ms" becomes "12".
      Json::Value e = events[i].isObject() ? events[i] : Json::Value(Json::objectValue);
      e["Delay"] = std::to_string(MacroEventDelay(JMember(events[i], "Delay")));
      out.append(e);
    }
  }
  doc["Version"] = 64;
  if (WriteJson(file, doc) == 0) return true;
  lastError_ = "cannot write " + FileErrorText(file, errno);
  return false;
}

Json::Value CMacroLibrary::LoadMacroEvents(int index) const {
  const std::string file = EventFilePath(index);
  // An index with no event file gives a null document and so an empty array.
  const Json::Value doc = file.empty() ? Json::Value() : ReadJson(file);
  const Json::Value& events = JMember(doc, "Events");
  return events.isArray() ? events : Json::Value(Json::arrayValue);
}

int CMacroLibrary::ImportMacroFile(const std::string& path) {
  lastError_.clear();
  if (path.empty()) return -1;
  // A problem with the chosen file becomes the error text as it is.
  lastError_ = ExchangeFileProblem(path, true);
  if (!lastError_.empty()) return -1;
  std::string bytes;
  // A failed read returns -1 with lastError_ left empty.
  if (!ReadFileBytes(path, bytes)) return -1;
  // Checked as the reader will see it (up to a zero byte), stored unchanged.
  Json::Value doc;
  try {
    // Parses without comments; a parser exception counts as a failed parse.
    if (!Json::Reader().parse(bytes.substr(0, bytes.find('\0')), doc, false)) return -1;
  } catch (const std::exception&) {
    return -1;
  }
  if (!doc.isObject()) return -1;
  // The new macro gets a fresh "macro_<n>" name in the index, whatever MacroName the file holds.
  return AddMacro(&bytes);
}

bool CMacroLibrary::ExportMacroFile(int index, const std::string& path) const {
  lastError_.clear();
  if (path.empty() || index < 0) return false;
  lastError_ = ExchangeFileProblem(path, false);
  if (!lastError_.empty()) return false;
  const Json::Value idx = ReadIndex();
  const Json::Value& entry =
      JElement(JMember(idx, "MacroInfo"), static_cast<Json::ArrayIndex>(index));
  if (entry.isNull()) return false;
  const std::string file = EventFileFor(JString(JMember(entry, "Guid")));
  // A macro never saved (or one whose Guid names no file) has no event file:
  // its copy is empty.
  std::string bytes;
  // A missing event file (ENOENT) gives an empty copy; any other read error is reported.
  if (!file.empty() && !ReadFileBytes(file, bytes) && errno != ENOENT) {
    lastError_ = "cannot read " + FileErrorText(file, errno);
    return false;
  }
  if (WriteFileAtomic(path, bytes) == 0) return true;
  lastError_ = "cannot write " + FileErrorText(path, errno);
  return false;
}

// Needs no library object; a missing or broken index gives an empty list.
std::vector<std::wstring> ReadMacroNames(const std::string& indexPath) {
  std::vector<std::wstring> names;
  const Json::Value index = ReadJson(indexPath);
  const Json::Value& info = JMember(index, "MacroInfo");
  for (Json::ArrayIndex i = 0; i < JSize(info); ++i)
    names.push_back(WideFromUtf8(JString(JMember(info[i], "MacroName"))));
  return names;
}
