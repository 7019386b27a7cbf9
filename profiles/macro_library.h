#pragma once
// A device's macro library: the index file macro.config and one event file
// <Guid>.mac per macro, both in the user device folder. A macro's position in
// "MacroInfo" is the number key assignments use, so the order only changes by
// deletion. Every change re-reads macro.config first. An event file is
// written before the index names it and removed only after the index has
// stopped naming it, so a crash between two writes leaves a consistent
// folder. When a write fails the operation reports it, the index stays as it
// was, and LastError() says which file and why. A "Guid" that is not a
// plain file name is never used as a file name: such a macro reads as one
// without steps, and nothing is written or deleted for it.
//
// Deleting a macro renumbers the later ones, so the key assignments of every
// profile are repaired with it (DeleteMacroEntry). The index write is the
// commit point of that operation: before it, nothing a reader sees has
// changed; after it, the repaired profiles are put in place, and a crash in
// between is completed by FinishInterruptedRemoval, which InitProfiles runs
// before any profile is read. So at every instant each reference names the
// macro it named before, or (for the deleted macro) none.

#include <json/json.h>

#include <string>
#include <vector>

inline constexpr int kMaxMacros = 50;

struct MacroEntry {
  std::wstring name;
  std::string guid;
};

class CMacroLibrary {
 public:
  // folder ends with '/'; the index file is macro.config (tomel_macro.config
  // for the headset and the mouse pad, which only read names).
  explicit CMacroLibrary(std::string folder, std::string indexName = "macro.config");

  std::vector<MacroEntry> ListMacros() const;
  int Count() const;
  // Adds "macro_N" with the smallest unused N (names compared ignoring case).
  // Returns the new index, or -1 when the library already holds 50 macros.
  int NewMacro();
  bool RenameMacroEntry(int index, const std::wstring& name);
  // Removes the entry (later macros move up), then the macro's event file
  // unless another entry names the same file, and repairs the key
  // assignments of the profile files given (every profile of the device, all
  // in the library's folder; a path elsewhere is passed over):
  // an assignment of the macro goes back to the key's default, one of a
  // later macro moves down by one. In order:
  //  1. a journal "<index>.removal" names the macro, its position, the
  //     number of macros and the profiles;
  //  2. every profile that changes gets its repaired copy beside it as
  //     "<profile>.macro-removal";
  //  3. the index without the macro is written: the commit point;
  //  4. the repaired copies are renamed over the profiles, the event file is
  //     removed, then the journal.
  // A failure before 3 removes what 1 and 2 wrote and reports it: nothing has
  // changed. A failure after 3 leaves the journal for
  // FinishInterruptedRemoval and reports it; the macro is gone either way.
  // A profile file that does not read as a document has no assignments to
  // repair and is left as it is.
  bool DeleteMacroEntry(int index, const std::vector<std::string>& profilePaths = {});
  // Completes or undoes a deletion that a crash or a failure interrupted
  // (its journal is still there): after the commit point the repaired copies
  // are put in place, before it they are removed. True when there was
  // nothing to do or it was done; false (LastError) when the journal or the
  // index cannot be read, which leaves everything as it is.
  bool FinishInterruptedRemoval();
  // Writes <Guid>.mac: {"MacroName", "Guid", "Events", "Version": 64}; an
  // empty events array is written without "Events". Each "Delay" is stored
  // as decimal text.
  bool SaveMacroEvents(int index, const Json::Value& events);
  // The "Events" of the macro's file (an empty array when there are none).
  Json::Value LoadMacroEvents(int index) const;
  // Adds a new macro whose event file is a copy of the chosen file. The file
  // must be a JSON object (anything else is refused before a macro is added;
  // a path that is not a regular file with LastError). Returns the new index
  // or -1.
  int ImportMacroFile(const std::string& path);
  // Copies the macro's event file unchanged to path; a macro never saved has
  // no file and gives an empty one. False when the event file exists but
  // cannot be read, something other than a regular file is at path, or path
  // cannot be written.
  bool ExportMacroFile(int index, const std::string& path) const;

  // Why the last operation failed: "<what> <path>: <reason>", or empty when
  // it succeeded or was refused by the library's own rules.
  const std::string& LastError() const { return lastError_; }

  // <folder><Guid>.mac of macro index, empty when the Guid is unusable.
  std::string EventFilePath(int index) const;
  std::string IndexPath() const { return folder_ + indexName_; }
  // The journal of an interrupted deletion, and a profile's repaired copy.
  std::string JournalPath() const { return IndexPath() + ".removal"; }
  static std::string StagedProfilePath(const std::string& profilePath) {
    return profilePath + ".macro-removal";
  }
  const std::string& Folder() const { return folder_; }

 private:
  Json::Value ReadIndex() const;
  std::string EventFileFor(const std::string& guid) const;
  bool WriteIndex(const Json::Value& index) const;
  // NewMacro, with the new macro's event file written first when eventBytes
  // is given.
  int AddMacro(const std::string* eventBytes);
  // The steps of a deletion after its commit point (renames, the event file
  // of guid unless the index still names it, the journal), and the undoing
  // of one before it.
  bool CompleteRemoval(const std::vector<std::string>& profiles, const std::string& guid);
  void UndoRemoval(const std::vector<std::string>& profiles);

  std::string folder_;
  std::string indexName_;
  mutable std::string lastError_;
};

// The macro names of an index file, for the name lists of device objects.
std::vector<std::wstring> ReadMacroNames(const std::string& indexPath);
