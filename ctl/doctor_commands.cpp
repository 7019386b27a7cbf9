// ruvemoctl doctor: why a device is not found or cannot be written, one
// line per finding with what to do about it.

#include <json/json.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ctl/ctl_commands.h"
#include "ctl/ctl_common.h"
#include "ctl/doctor/doctor_checks.h"
#include "link/device_channel.h"
#include "platform/data_paths.h"
#include "platform/debug_output.h"
#include "platform/evdev_devices.h"

namespace {

// An unset variable and one set to an empty string both give "", and every caller treats the two
// alike.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

const char* SeverityName(DoctorFinding::Severity severity) {
  return severity == DoctorFinding::Severity::kProblem ? "problem" : "note";
}

void PrintText(const std::vector<DoctorFinding>& findings) {
  int problems = 0;
  for (const DoctorFinding& f : findings) {
    if (f.severity == DoctorFinding::Severity::kProblem) ++problems;
    // The area field is left out of the text line; only the JSON output carries it.
    std::printf("%s: %s: %s - %s\n", SeverityName(f.severity), f.subject.c_str(), f.what.c_str(),
                f.todo.c_str());
  }
  if (problems == 0)
    std::printf("no problems found\n");
  else
    std::printf("%d problem%s found\n", problems, problems == 1 ? "" : "s");
}

void PrintJson(const std::vector<DoctorFinding>& findings) {
  Json::Value root(Json::objectValue);
  Json::Value& list = root["findings"] = Json::Value(Json::arrayValue);
  int problems = 0;
  for (const DoctorFinding& f : findings) {
    if (f.severity == DoctorFinding::Severity::kProblem) ++problems;
    Json::Value item(Json::objectValue);
    item["severity"] = SeverityName(f.severity);
    item["area"] = f.area;
    item["subject"] = f.subject;
    item["what"] = f.what;
    item["todo"] = f.todo;
    list.append(item);
  }
  // The problem count lets a script decide without walking the list.
  root["problems"] = problems;
  std::fputs(root.toStyledString().c_str(), stdout);
}

}  // namespace

int RunDoctorCommand(const CtlArgs& all) {
  bool json = CtlJson();
  DoctorInputs in;
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string& a = all[i];
    // The command word itself and --force are accepted and ignored.
    if (a == "doctor" || a == "--force") continue;
    if (a == "--trace") {
      SetDebugOutputEnabled(true);
    } else if (a == "--json") {
      json = true;
    } else if (a == "--root" && i + 1 < all.size()) {
      in.root = all[++i];
      while (!in.root.empty() && in.root.back() == '/') in.root.pop_back();  // "/" is ""
    } else {
      std::fprintf(stderr, "ruvemoctl: doctor takes only --json and --root DIR\n");
      return kCtlExitFailed;
    }
  }
  in.dataFolder = LocalAppDataFolder() + "/Brivo75";
  const std::string inputDir = Env("RUVEMO_INPUT_DIR");
  // RUVEMO_INPUT_DIR takes precedence over --root; with neither set, InputDeviceFolder() supplies
  // the folder.
  in.inputFolder =
      !inputDir.empty() || in.root.empty() ? InputDeviceFolder() : in.root + "/dev/input";
  in.runtimeFolder = Env("XDG_RUNTIME_DIR");
  in.pipewireRuntimeFolder = Env("PIPEWIRE_RUNTIME_DIR");
  in.pipewireRemote = Env("PIPEWIRE_REMOTE");
  in.pulseServer = Env("PULSE_SERVER");
  in.alsaCard = Env("RUVEMO_ALSA_CARD");
  in.user = InvokingUser();
  in.self = ::getpid();
  in.vhidFolder = VhidBusFolder();
  const uid_t uid = in.user.uid;
  // loginctl is found on PATH, and it is run only when a check asks for the seat session.
  in.seatSession = [uid] { return AskLoginctl("loginctl", uid); };

  // A receiver is asked whether its device answers only while the program
  // does not run: both asking one device would take each other's replies.
  std::string running;
  bool runningAsked = false, linkSkipped = false;
  // The lambda holds references to locals of this function, so it must not be called after
  // RunDoctorChecks returns.
  in.receiverLink = [&](const std::string& device) {
    // ProgramRunningReason is asked at most once; a non-empty reason means the program runs and no
    // receiver is queried.
    if (!runningAsked) running = ProgramRunningReason(), runningAsked = true;
    if (!running.empty()) {
      linkSkipped = true;
      return ReceiverLink::kNotAsked;
    }
    CDeviceChannel channel;
    // A device channel that cannot be opened gives kNotAsked, not kUnlinked.
    if (OpenDeviceChannel(device, channel) != kCtlExitOk) return ReceiverLink::kNotAsked;
    return channel.QueryWirelessLink() ? ReceiverLink::kLinked : ReceiverLink::kUnlinked;
  };

  std::vector<DoctorFinding> findings = RunDoctorChecks(in);
  // A single note covers every receiver that was skipped, added after all the checks have run.
  if (linkSkipped)
    findings.push_back({DoctorFinding::Severity::kNote, "link", "receivers",
                        running + "; whether the devices behind the receivers answer was not asked",
                        "the program's device page shows it"});
  json ? PrintJson(findings) : PrintText(findings);
  // Notes alone still exit with kCtlExitOk; any problem makes the exit code 1.
  return HasProblem(findings) ? 1 : kCtlExitOk;
}
