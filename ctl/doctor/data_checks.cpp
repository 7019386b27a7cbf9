// The doctor's look at the data folder: every stored JSON document parses,
// the profile lists and macro indexes name files that exist, and no
// temporary file of an interrupted write is left behind. Nothing is changed.

#include <dirent.h>
#include <json/json.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "ctl/doctor/doctor_checks.h"
#include "profiles/json_access.h"
#include "profiles/json_file.h"
#include "profiles/macro_library.h"
#include "profiles/profile_list.h"

namespace {

// Scans the data folder and each folder directly inside it, and only reports what it finds.
// CheckDataFolder normalises the path, then runs three checks on every folder in turn: stale
// temporary files, the documents one by one, and the lists. Each check appends DoctorFinding
// values to the caller's vector. Entries supplies sorted names, so findings come out in a stable
// order. The lists are loaded through CProfileList and CMacroLibrary, and each file they name is
// tested with stat.
constexpr auto kProblem = DoctorFinding::Severity::kProblem;
constexpr auto kNote = DoctorFinding::Severity::kNote;

DoctorFinding Finding(DoctorFinding::Severity severity, std::string subject, std::string what,
                      std::string todo) {
  return {severity, "data", std::move(subject), std::move(what), std::move(todo)};
}

bool EndsWith(const std::string& name, const char* end) {
  const size_t n = std::strlen(end);
  // The name must be strictly longer than the ending, so a file called just ".json" does not
  // count: n is 5, "a.json" has 6 > 5, ".json" has 5, which is not more than 5.
  return name.size() > n && name.compare(name.size() - n, n, end) == 0;
}

// The stored documents: the profile list, profiles, macro indexes and
// macros, the small config files, shooting data. (main.ini is an INI file.)
bool IsJsonName(const std::string& name) {
  // The profile list is matched by its full name, because its .ini ending would not pass the
  // extension test below.
  if (name == "ProfileList.ini") return true;
  // Endings are case-sensitive, hence two spellings of .json and .shoot; a name ending in ".JSON"
  // is skipped.
  for (const char* ext : {".Json", ".json", ".config", ".mac", ".Shoot", ".shoot"})
    if (EndsWith(name, ext)) return true;
  return false;
}

// Why text does not parse as JSON; empty when it does.
std::string ParseError(const std::string& text) {
  // A fresh reader with the builder's default settings is made on each call; any std::exception
  // thrown while parsing is returned as its what() text instead of escaping.
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  try {
    if (reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return {};
  } catch (const std::exception& e) {
    return e.what();
  }
  // The first message, on one line.
  errors = errors.substr(0, errors.find('\n', errors.find('\n') + 1));
  // The cut just made keeps text up to the second newline: for "a\nb\nc" the first newline is at 1
  // and the next one from 2 is at 3, so "a\nb" stays and becomes "a b". With no newline both finds
  // give npos, npos + 1 wraps to 0, and the whole text is kept.
  std::replace(errors.begin(), errors.end(), '\n', ' ');
  while (!errors.empty() && errors.back() == ' ') errors.pop_back();
  // A failed parse with no message still yields a reason, so a non-empty result always means the
  // text did not parse.
  return errors.empty() ? "not JSON" : errors;
}

// Gives the sorted names of regular files (folders false) or directories (folders true) in folder.
// folder must end in '/', since names are appended to it directly. lstat is used, so symbolic
// links are neither and are left out. A folder that cannot be opened gives an empty list.
std::vector<std::string> Entries(const std::string& folder, bool folders) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    // An entry that vanishes or cannot be examined between readdir and lstat is skipped.
    if (::lstat((folder + e->d_name).c_str(), &st) != 0) continue;
    if (folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// stat follows links, so a link whose target is missing reads as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Each regular file goes through the tests in order and stops at the first one that reports. The
// two name tests come first, so moved-aside copies and deletion markers are never parsed as
// documents.
void CheckDocuments(const std::string& folder, std::vector<DoctorFinding>& findings) {
  for (const std::string& name : Entries(folder, false)) {
    const std::string path = folder + name;
    if (name.find(".unreadable-") != std::string::npos) {
      findings.push_back(Finding(kNote, path,
                                 "a stored file that did not read was moved aside here",
                                 "the program started that file afresh; look inside for what "
                                 "was lost, then delete it"));
      continue;
    }
    if (EndsWith(name, ".removal") || EndsWith(name, ".macro-removal")) {
      findings.push_back(Finding(kNote, path, "a macro deletion was interrupted",
                                 "the program completes it when it next opens this device's "
                                 "profiles"));
      continue;
    }
    if (!IsJsonName(name)) continue;
    std::string text;
    // A read failure is a problem; its text quotes errno as it stands right after the call.
    if (!ReadFileBytes(path, text)) {
      findings.push_back(Finding(kProblem, path,
                                 "cannot be read (" + std::string(std::strerror(errno)) +
                                     ", or larger than a stored file can be)",
                                 "give it back to your user (sudo chown $USER), or move it away"));
      continue;
    }
    // An empty file gets its own finding and is not sent to the parser.
    if (text.empty()) {
      findings.push_back(Finding(kProblem, path, "is empty",
                                 "the program reads it as missing and starts from its defaults; "
                                 "restore it from a backup, or delete it"));
      continue;
    }
    const std::string error = ParseError(text);
    if (!error.empty())
      findings.push_back(Finding(kProblem, path, "does not parse as JSON: " + error,
                                 "the program moves it aside and starts from its defaults when it "
                                 "next writes it; mend it by hand or restore it from a backup"));
  }
}

// Each name StaleTemporaryFiles returns for this folder becomes one problem, with the folder put
// in front to make its path.
void CheckStaleTemporaryFiles(const std::string& folder, std::vector<DoctorFinding>& findings) {
  for (const std::string& name : StaleTemporaryFiles(folder))
    findings.push_back(Finding(kProblem, folder + name,
                               "a temporary file of a write that did not finish (its writer "
                               "is gone)",
                               "the file it was meant for is as it was before that write; "
                               "delete this one (the program also does at its next save "
                               "in this folder)"));
}

// The profile list names profile files; the macro index names macro files.
void CheckLists(const std::string& folder, std::vector<DoctorFinding>& findings) {
  // Checked only when the list exists. The list is read through CProfileList with this folder and
  // an empty second argument, then each profile index is checked in turn.
  const std::string listPath = folder + "ProfileList.ini";
  if (Exists(listPath)) {
    CProfileList list;
    list.SetFolders(folder, {});
    const int count = list.GetProfileCount();
    for (int i = 0; i < count; ++i) {
      const std::string path = list.GetProfilePathAt(i);
      // Empty paths are skipped. The message quotes index i, so the delete command it suggests
      // names the right profile.
      if (!path.empty() && !Exists(path))
        findings.push_back(Finding(
            kProblem, listPath,
            "stored profile " + std::to_string(i) + " names " + path + ", which does not exist",
            "restore that file from a backup, or delete the profile in "
            "the program (ruvemoctl profile DEVICE delete " +
                std::to_string(i) + ")"));
    }
  }
  // Both macro index names are tried in every folder; a missing index is skipped.
  for (const char* index : {"macro.config", "tomel_macro.config"}) {
    if (!Exists(folder + index)) continue;
    const CMacroLibrary library(folder, index);
    const std::vector<MacroEntry> macros = library.ListMacros();
    for (size_t i = 0; i < macros.size(); ++i) {
      // Only guids that IsPlainFileName accepts become a path folder + guid + ".mac"; any other
      // entry is passed over without a finding.
      if (!IsPlainFileName(macros[i].guid)) continue;
      const std::string path = folder + macros[i].guid + ".mac";
      if (!Exists(path))
        findings.push_back(Finding(kProblem, folder + index,
                                   "macro " + std::to_string(i) + " (" +
                                       Utf8FromWide(macros[i].name) + ") names " + path +
                                       ", which does not exist",
                                   "the macro has no steps; restore the file from a backup, or "
                                   "delete the macro in the program"));
    }
  }
}

}  // namespace

// Nothing is checked when no data folder is configured. The trailing '/' is added first because
// every later path is built by plain concatenation. Only the folder itself and the folders
// directly inside it are visited, one level deep.
void CheckDataFolder(const DoctorInputs& in, std::vector<DoctorFinding>& findings) {
  std::string folder = in.dataFolder;
  if (folder.empty()) return;
  if (folder.back() != '/') folder += '/';
  struct stat st {};
  // A missing data folder gives a note, not a problem, and ends the check.
  if (::stat(folder.c_str(), &st) != 0) {
    findings.push_back(Finding(kNote, folder, "there is no data folder yet",
                               "the program makes it when it first starts"));
    return;
  }
  std::vector<std::string> folders{folder};
  for (const std::string& sub : Entries(folder, true)) folders.push_back(folder + sub + "/");
  for (const std::string& f : folders) {
    CheckStaleTemporaryFiles(f, findings);
    CheckDocuments(f, findings);
    CheckLists(f, findings);
  }
}
