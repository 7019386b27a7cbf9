// ruvemoctl profile ... and ruvemoctl macro ...: the stored data of one
// device folder, changed with the same profile-list and macro-library code as
// the program, in the user data folder ($XDG_DATA_HOME/Brivo75/<DEVICE>/).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ctl/ctl_commands.h"
#include "ctl/ctl_common.h"
#include "ctl/settings_view.h"
#include "platform/debug_output.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "profiles/macro_events.h"
#include "profiles/macro_library.h"
#include "profiles/profile_list.h"

namespace {

struct Product {
  const char* folder;
  const char* alias;
  int deviceType;  // the device kind the profile bar is given
};

constexpr Product kProducts[] = {
    {kKeyboardFolderName, "keyboard", 1},
    {kMouseFolderName, "mouse", 2},
    {kMousePadFolderName, "pad", 3},
    {kHeadsetFolderName, "headset", kHeadsetDeviceType},
};

// The largest macro memory a device can report (one byte of 128-byte units).
constexpr int kDefaultMacroUnits = 255;

// 2 is the failure exit status, the same value as kCtlExitFailed.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "ruvemoctl: %s\n", message.c_str());
  return 2;
}

// Matches the folder name or the alias exactly, letter case included, and returns the first entry
// that matches.
const Product* FindProduct(const std::string& name) {
  for (const Product& p : kProducts)
    if (name == p.folder || name == p.alias) return &p;
  return nullptr;
}

// There is no upper bound here; callers check n against the list or library. At most six digits
// keeps the value below 1,000,000, so int cannot overflow. Example: "0042" gives 42.
bool ParseIndex(const std::string& text, int& out) {
  if (text.empty() || text.size() > 6) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

// The message for a refused or failed operation: the file error when a write
// failed, else the rule that refused it.
int Fail(const std::string& lastError, const std::string& refusal) {
  return Refuse(lastError.empty() ? refusal : lastError);
}

class ProfileCommand {
 public:
  // InitProfiles runs once here. A failure is kept in ready_ and reported only when Run is called,
  // using the list's last error.
  ProfileCommand(const Product& product, std::string folder) : folder_(std::move(folder)) {
    list_.SetDeviceType(product.deviceType);
    list_.SetFolders(folder_, DefaultProfilePath(product.folder));
    ready_ = list_.InitProfiles();
  }

  int Run(const std::vector<std::string>& a) {
    if (!ready_) return Fail(list_.LastError(), "the profile list could not be opened");
    // rest always has at least one item, because RunDataCommand requires three arguments before it
    // builds rest.
    const std::string& op = a[0];
    int n = -1;
    std::string why;
    if (!ParseCtlProfileArgs(a, n, why)) return Refuse(why);
    if (op == "list") return List();
    if (op == "add")
      return list_.AddProfile() ? List()
                                : Fail(list_.LastError(), "a device keeps at most 50 profiles");
    if (op == "import")
      return list_.ImportProfile(a[1])
                 ? List()
                 : Fail(list_.LastError(), "'" + a[1] + "' is not a profile file");
    // Only numbered operations reach this line (list, add and import have already returned), and
    // ParseIndex gave them n of 0 or more, so only the upper bound is left to check.
    if (n >= static_cast<int>(list_.Names().size())) return Refuse(CtlProfileNumberRefusal(op));
    if (op == "link")
      return list_.LinkProfile(n, a[2])
                 ? List()
                 : Fail(list_.LastError(), "'" + a[2] +
                                               "' cannot name an application: it is blank or "
                                               "holds control characters");
    if (op == "unlink")
      return list_.UnlinkProfile(n) ? List()
                                    : Fail(list_.LastError(), "the profile was not unlinked");
    // select changes the selection for good; every later operation selects n only to act on it,
    // then puts this identifier back through Reselect.
    const std::string keep = list_.GetCurrentUUID();
    if (!list_.SelectProfile(n)) return Fail(list_.LastError(), "the profile cannot be selected");
    if (op == "select") return List();
    int status = 2;
    if (op == "delete") {
      if (!list_.DeleteProfile()) {
        status = Fail(list_.LastError(), "the last profile cannot be deleted");
        // The selection is restored even after a failed delete, but the delete's own message is
        // the one returned.
        Reselect(keep);
        return status;
      }
      // When the deleted profile was the kept one, Reselect finds no file for it and returns true,
      // leaving whatever selection the list made.
      return Reselect(keep) ? List() : Fail(list_.LastError(), "the selection was not kept");
    }
    if (op == "copy") {
      status = list_.CopyProfile() ? 0 : Fail(list_.LastError(), "the profile cannot be copied");
    } else if (op == "rename") {
      switch (list_.RenameProfile(WideFromUtf8(a[2]))) {
        case RenameResult::kDone:
          status = 0;
          break;
        case RenameResult::kBlank:
          status = Refuse("a profile name cannot be blank");
          break;
        case RenameResult::kRefused:
          status = Refuse("another profile is named '" + a[2] + "'");
          break;
        case RenameResult::kFailed:
          status = Fail(list_.LastError(), "the profile was not renamed");
          break;
      }
    } else if (op == "export") {
      status = list_.ExportProfile(a[2])
                   ? 0
                   : Fail(list_.LastError(), "the profile could not be written to '" + a[2] + "'");
    } else {
      // reset is the only operation left here: ParseCtlProfileArgs admits no other name, and every
      // other one has returned or been handled above.
      status = list_.ResetProfile() ? 0 : Fail(list_.LastError(), "the profile could not be reset");
    }
    // A failed reselect replaces the status only when the operation itself succeeded, so the first
    // failure is the one reported.
    if (!Reselect(keep) && status == 0)
      status = Fail(list_.LastError(), "the selection was not kept");
    return status == 0 ? List() : status;
  }

 private:
  // Selects the profile with this identifier again (the one selected before
  // the command). False when that write failed.
  bool Reselect(const std::string& uuid) {
    // Matches by file path, folder_ + uuid + ".Json", because the index of the kept profile can
    // shift after delete or copy.
    for (int i = 0; i < list_.GetProfileCount(); ++i)
      if (list_.GetProfilePathAt(i) == folder_ + uuid + ".Json") return list_.SelectProfile(i);
    return true;
  }

  int List() {
    const int count = list_.GetProfileCount();
    const auto& names = list_.Names();
    const auto& links = list_.Links();
    std::vector<CtlProfileRow> rows;
    // Bounded by both the count and the names vector, so a mismatch between them never indexes
    // past names.
    for (int i = 0; i < count && i < static_cast<int>(names.size()); ++i) {
      std::string path = list_.GetProfilePathAt(i);
      const size_t slash = path.find_last_of('/');
      // Only the file name after the last slash is shown.
      if (slash != std::string::npos) path = path.substr(slash + 1);
      const size_t at = static_cast<size_t>(i);
      // links is indexed by position; a profile past its end prints with no link.
      rows.push_back({Utf8FromWide(names[i]), path, i == list_.GetSelectedIndex(),
                      at < links.size() ? links[at].app : std::string()});
    }
    return PrintCtlProfiles(rows);
  }

  std::string folder_;
  CProfileList list_;
  bool ready_ = false;
};

class MacroCommand {
 public:
  MacroCommand(const Product& product, std::string folder)
      : product_(product), folder_(std::move(folder)), library_(folder_) {}

  int Run(const std::vector<std::string>& a) {
    const std::string& op = a[0];
    // Each operation checks its own argument count. A wrong count falls through to the number
    // check below and ends in a refusal.
    if (op == "list" && a.size() == 1) return List();
    if (op == "add" && a.size() == 1)
      return library_.NewMacro() >= 0
                 ? List()
                 : Fail(library_.LastError(), "a device keeps at most 50 macros");
    if (op == "import" && a.size() == 2)
      return library_.ImportMacroFile(a[1]) >= 0
                 ? List()
                 : Fail(library_.LastError(),
                        "'" + a[1] + "' is not a macro file, or the library is full");
    if (op == "block") return Block(a);
    int n = -1;
    // n must name an existing macro: 0 up to Count() - 1.
    if (a.size() < 2 || !ParseIndex(a[1], n) || n >= library_.Count())
      return Refuse("'" + op + "' needs the number of a macro from 'list'");
    if (op == "rename" && a.size() == 3) {
      // The editor's name rules: not blank, and no macro of the library (the
      // renamed one included) has the name in any letter case.
      if (IsBlank(a[2])) return Refuse("a macro name cannot be blank");
      const std::wstring name = WideFromUtf8(a[2]);
      for (const MacroEntry& entry : library_.ListMacros())
        if (SameNameIgnoringCase(entry.name, name))
          return Refuse("a macro is already named '" + Utf8FromWide(entry.name) + "'");
      return library_.RenameMacroEntry(n, name)
                 ? List()
                 : Fail(library_.LastError(), "the macro was not renamed");
    }
    if (op == "delete") {
      // Keys refer to macros by position: every profile is repaired with it.
      CProfileList profiles;
      profiles.SetDeviceType(product_.deviceType);
      profiles.SetFolders(folder_, DefaultProfilePath(product_.folder));
      if (!profiles.InitProfiles())
        return Fail(profiles.LastError(), "the profile list could not be opened");
      std::vector<std::string> paths;
      for (int i = 0; i < profiles.GetProfileCount(); ++i)
        paths.push_back(profiles.GetProfilePathAt(i));
      // paths holds every stored profile, so DeleteMacroEntry can shift the macro positions in
      // each of them.
      return library_.DeleteMacroEntry(n, paths)
                 ? List()
                 : Fail(library_.LastError(), "the macro was not deleted");
    }
    // A successful export prints nothing and returns 0.
    if (op == "export" && a.size() == 3)
      return library_.ExportMacroFile(n, a[2])
                 ? 0
                 : Fail(library_.LastError(), "the macro could not be written to '" + a[2] + "'");
    return Refuse("unknown macro command '" + op + "'");
  }

 private:
  // Text mode prints number, name and guid separated by tabs, and prints nothing for an empty
  // library. JSON mode prints {"macros": []} for an empty library.
  int List() {
    const auto macros = library_.ListMacros();
    Json::Value out;
    out["macros"] = Json::arrayValue;
    for (size_t i = 0; i < macros.size(); ++i) {
      if (CtlJson()) {
        Json::Value entry;
        entry["number"] = static_cast<Json::UInt>(i);
        entry["name"] = Utf8FromWide(macros[i].name);
        entry["guid"] = macros[i].guid;
        out["macros"].append(entry);
      } else {
        std::printf("%zu\t%s\t%s\n", i, Utf8FromWide(macros[i].name).c_str(),
                    macros[i].guid.c_str());
      }
    }
    if (CtlJson()) PrintCtlJson(out);
    return 0;
  }

  // --units=N may appear anywhere among the numbers, and the last one wins. Example: "block 0 2
  // --units=64" builds macros 0 and 2 with 64 units instead of the default 255.
  int Block(const std::vector<std::string>& a) {
    int units = kDefaultMacroUnits;
    std::vector<int> indexes;
    for (size_t i = 1; i < a.size(); ++i) {
      int value = 0;
      if (a[i].rfind("--units=", 0) == 0) {
        if (!ParseIndex(a[i].substr(8), units)) return Refuse("--units takes a number");
        continue;
      }
      if (!ParseIndex(a[i], value)) return Refuse("'" + a[i] + "' is not a macro number");
      indexes.push_back(value);
    }
    if (indexes.empty()) return Refuse("'block' needs the numbers of the macros");
    const MacroBlockResult r = BuildMacroBlock(library_, indexes, units);
    // A positive result is refused as not fitting, and the number is shown in the message.
    if (r.result > 0)
      return Refuse("the macro block does not fit the device's macro memory: " +
                    std::to_string(r.result));
    if (r.result < 0) return Refuse("the macro block could not be built");
    // Uppercase hex, 16 bytes a line. Example: 20 bytes print 16 on the first line and 4 on the
    // second, which ends with a newline. An empty block prints nothing.
    for (size_t i = 0; i < r.block.size(); ++i)
      std::printf("%02X%c", r.block[i], (i + 1) % 16 == 0 || i + 1 == r.block.size() ? '\n' : ' ');
    return 0;
  }

  // Refers to an entry of kProducts, a namespace-scope constant array, so it outlives the command
  // object.
  const Product& product_;
  std::string folder_;
  CMacroLibrary library_;
};

}  // namespace

bool ParseCtlProfileArgs(const std::vector<std::string>& a, int& n, std::string& why) {
  struct Operation {
    const char* name;
    size_t arguments;
    bool numbered;  // the first argument is a profile number
  };
  // arguments counts the operation name itself, so "rename 2 New" is 3 items.
  static constexpr Operation kOperations[] = {
      {"list", 1, false},  {"add", 1, false}, {"import", 2, false}, {"select", 2, true},
      {"delete", 2, true}, {"copy", 2, true}, {"rename", 3, true},  {"export", 3, true},
      {"reset", 2, true},  {"link", 3, true}, {"unlink", 2, true},
  };
  n = -1;
  const std::string op = a.empty() ? "" : a[0];
  for (const Operation& o : kOperations) {
    if (op != o.name) continue;
    // The number is checked before the count, so "select" alone gets the number refusal rather
    // than "unknown".
    if (o.numbered && (a.size() < 2 || !ParseIndex(a[1], n))) {
      why = CtlProfileNumberRefusal(op);
      return false;
    }
    if (a.size() == o.arguments) return true;
    // A known name with the wrong count, such as "select 1 x", breaks out of the loop and is
    // reported as an unknown profile command.
    break;
  }
  why = "unknown profile command '" + op + "'";
  return false;
}

std::string CtlProfileNumberRefusal(const std::string& op) {
  return "'" + op + "' needs the number of a profile from 'list'";
}

int PrintCtlProfiles(const std::vector<CtlProfileRow>& rows) {
  Json::Value out;
  out["profiles"] = Json::arrayValue;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (CtlJson()) {
      Json::Value entry;
      // number is the row's position in rows, the same number the numbered operations take.
      entry["number"] = static_cast<Json::UInt>(i);
      entry["name"] = rows[i].name;
      entry["file"] = rows[i].file;
      entry["selected"] = rows[i].selected;
      entry["linked"] = !rows[i].link.empty();
      entry["application"] = rows[i].link;
      out["profiles"].append(entry);
    } else {
      // '*' marks the selected profile in the first column, and a space marks every other one.
      std::printf("%c %zu\t%s\t%s", rows[i].selected ? '*' : ' ', i, rows[i].name.c_str(),
                  rows[i].file.c_str());
      if (!rows[i].link.empty()) std::printf("\tlinked to %s", rows[i].link.c_str());
      std::printf("\n");
    }
  }
  if (CtlJson()) PrintCtlJson(out);
  return 0;
}

int RunDataCommand(const CtlArgs& args) {
  size_t first = 0;
  bool force = false;
  // Options are read only before the group word. The first argument not starting with "--" ends
  // them, and any other "--" word is skipped silently.
  while (first < args.size() && args[first].rfind("--", 0) == 0) {
    if (args[first] == "--trace") SetDebugOutputEnabled(true);
    if (args[first] == "--force") force = true;
    ++first;
  }
  const std::vector<std::string> a(args.begin() + static_cast<long>(first), args.end());
  // Needs the group (profile or macro), the device and at least the operation.
  if (a.size() < 3) {
    PrintUsage();
    return 2;
  }
  // a[1] names the device; the operation and its arguments follow in rest.
  const Product* product = FindProduct(a[1]);
  if (product == nullptr)
    return Refuse("unknown device '" + a[1] +
                  "' (keyboard, mouse, pad or MousePad, headset or HD)");
  const std::vector<std::string> rest(a.begin() + 2, a.end());
  // While the program runs its pages hold these files: a profile change goes
  // through it, so that the page, the files and the device stay in step.
  if (!force) {
    // Empty when the program does not own its bus name, or when there is no session bus, and in
    // those cases the folder is changed directly.
    const std::string owner = ProgramRunningReason();
    if (!owner.empty()) {
      bool served = false;
      if (a[0] == "profile") {
        // Only profile commands can go through the program. Macro commands, and profile commands
        // it does not serve, fall through to the refusal.
        const int status = RunProfileOverBus(product->alias, rest, served);
        if (served) return status;
      }
      // a[0] + "s" gives "profiles" or "macros" in the message.
      return Refuse(owner + "; its pages hold the " + a[0] +
                    "s, and a change made here would not reach them. Quit it first, or pass "
                    "--force.");
    }
  }
  // ProfileCommand and MacroCommand each read this folder again on construction, so each run
  // starts from what is on disk.
  const std::string folder = UserDeviceFolder(product->folder);
  if (a[0] == "profile") return ProfileCommand(*product, folder).Run(rest);
  return MacroCommand(*product, folder).Run(rest);
}
