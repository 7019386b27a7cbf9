// ruvemoctl update check: asks the update server, as the settings window
// does, about the application and each connected device.

#include <cstdio>
#include <string>
#include <vector>

#include "ctl/ctl_commands.h"
#include "ctl/ctl_common.h"
#include "platform/debug_output.h"
#include "profiles/data_folders.h"
#include "update/update_check.h"

// Runs ruvemoctl update check: it sorts the options out of the arguments, asks the update server
// once for each entry built from the wired firmware versions, and prints one row per entry as
// tab-separated text or as a JSON object with an entries array. Every row is printed before any
// failure is reported. An unreachable server outranks entries left unanswered, and either one
// makes the exit kCtlExitFailed.
int RunUpdateCommand(const CtlArgs& all) {
  CtlArgs args;
  std::string address;
  bool haveUrl = false;
  // --trace, --force and --url ADDRESS may come anywhere; --force is consumed with no effect here,
  // and every other word is kept in args in its order.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == "--trace") {
      SetDebugOutputEnabled(true);
    } else if (all[i] == "--force") {
    } else if (all[i] == "--url") {
      if (i + 1 == all.size()) {
        std::fputs("ruvemoctl: --url needs the update address\n", stderr);
        return kCtlExitFailed;
      }
      address = all[++i];
      haveUrl = true;
    } else {
      args.push_back(all[i]);
    }
  }
  // Only args[1] is checked, so exactly two words must remain once the options are gone, the
  // second being check.
  if (args.size() != 2 || args[1] != "check") {
    PrintUsage();
    return kCtlExitFailed;
  }
  if (!kUpdateCheckBuilt) {
    std::fputs("ruvemoctl: the update check is left out of this build\n", stderr);
    return kCtlExitFailed;
  }
  // Without --url, the address comes from the settings file.
  if (!haveUrl) address = ReadUpdateAddress(SettingsFilePath());
  const std::string url = UpdateUrl(address);

  bool unreachable = false;
  std::string reason;
  std::vector<std::string> unanswered;
  Json::Value out;
  out["entries"] = Json::arrayValue;
  for (const UpdateEntry& entry : MakeUpdateEntries(WiredFirmwareVersions())) {
    CheckResult result = CheckEntry(url, AppKey(entry), entry.installed, entry.Hexadecimal());
    // An unreachable server is turned into a blank result, so the entry is also listed as
    // unanswered; the reason kept is the text of the last such failure.
    if (result.name == kNoLinkServer) {
      unreachable = true;
      reason = HttpLastErrorText();
      result = CheckResult{};
    }
    if (result.name.empty()) {
      unanswered.push_back(entry.displayName);
      // The row still shows the installed version, taken from the entry itself.
      result.installedText = InstalledText(entry);
    }
    if (CtlJson()) {
      Json::Value row;
      row["name"] = entry.displayName;
      row["installed"] = result.installedText;
      row["offered"] = result.offeredText;
      row["status"] = result.status;
      out["entries"].append(row);
    } else {
      std::printf("%s\t%s\t%s\t%d\n", entry.displayName.c_str(), result.installedText.c_str(),
                  result.offeredText.c_str(), result.status);
    }
  }
  if (CtlJson()) PrintCtlJson(out);
  std::fflush(stdout);
  if (unreachable) {
    std::fprintf(stderr, "ruvemoctl: the update server %s could not be reached: %s\n", url.c_str(),
                 reason.c_str());
    return kCtlExitFailed;
  }
  if (!unanswered.empty()) {
    std::string names;
    for (const auto& name : unanswered) names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "ruvemoctl: the update server %s gave no answer for %s\n", url.c_str(),
                 names.c_str());
    return kCtlExitFailed;
  }
  return kCtlExitOk;
}
