/*
 * Parses the command line and hands it to one of four command runners, whose exit status becomes
 * the program's. --json is taken out of the argument list wherever it stands and switches the
 * output mode before any runner starts; the other options stay in the list, so every runner
 * receives them. The first argument that does not start with "--" picks the runner, after "DEVICE
 * profile" has been turned into "profile DEVICE". Once the runner has returned, files that were
 * set aside because they could not be read are reported on standard error, after the command's own
 * output.
 */
#include <cstdio>
#include <string>
#include <utility>

#include "ctl/ctl_commands.h"
#include "ctl/ctl_common.h"
#include "profiles/json_file.h"

// Writes the whole text to standard output, both when help is asked for and after a missing or
// unknown command; only the exit status chosen by main tells the two cases apart.
void PrintUsage() {
  std::fputs(
      "usage: ruvemoctl [--json] [--trace] [--force] COMMAND ...\n"
      "\n"
      "Device link:\n"
      "  list                               every supported interface that is present\n"
      "  info DEVICE                        the device information block, in hex\n"
      "  read-params DEVICE OFFSET LENGTH   parameter memory, in hex\n"
      "  raw DEVICE HEXBYTES                send one packet as given (report id first,\n"
      "                                     zero-padded to 64 bytes), print the reply\n"
      "  keyboard layout                    key count, block size, then per key: key number,\n"
      "                                     device position, LED index\n"
      "  keyboard settings [P]              the settings block of device profile P\n"
      "                                     (default: the active one), decoded\n"
      "  keyboard write-profile [N]         write stored profile N (default: the selected\n"
      "                                     one) as a profile switch on the page does\n"
      "  mouse settings [P]                 the settings block of device profile P\n"
      "                                     (default: the active one), decoded\n"
      "  mouse write-profile [N]            write stored profile N (default: the selected\n"
      "                                     one) as a profile switch on the page does\n"
      "  pad settings [P]                   the settings block of device profile P\n"
      "                                     (default: the active one), decoded\n"
      "  pad write-profile [N] [--device-profile P]\n"
      "                                     write stored profile N's lighting (default: the\n"
      "                                     selected one) to device profile P (default 0) as\n"
      "                                     a lighting change on the page does\n"
      "  headset settings [P]               the settings block of device profile P\n"
      "                                     (default: the active one), decoded\n"
      "  headset write-profile [N] [--device-profile P]\n"
      "                                     write stored profile N's lighting (default: the\n"
      "                                     selected one) into device profile P (default 0)\n"
      "                                     as a lighting change on the page does\n"
      "  headset audio                      the headset's audio settings\n"
      "  headset audio --mic-level N | --mic on|off | --monitor-level N | --monitor on|off |\n"
      "                --eq-preset N | --voice N | --voice-changer on|off\n"
      "                                     set one as the panel does (levels 0 to 100, presets\n"
      "                                     1 to 12, 13 the profile's custom equaliser, voices\n"
      "                                     1 to 4), saved into the selected stored profile\n"
      "\n"
      "Device settings, as the device's page shows and changes them (the selected stored\n"
      "profile; a change is written to the device, then saved into that profile; without\n"
      "options the setting is shown):\n"
      "  DEVICE lighting [--effect N] [--brightness 0-4] [--speed 0-4]\n"
      "                  [--colour R,G,B|#RRGGBB] [--multicolour on|off]\n"
      "                  [--direction left|right]\n"
      "                                     the lighting of keyboard, mouse, pad or headset\n"
      "  keyboard polling [HZ]              polling rate: 1000, 500, 250 or 125\n"
      "  mouse polling [HZ]                 polling rate: 125, 250, 500, 1000 or 2000\n"
      "  keyboard options [--win-lock on|off] [--win-key on|off] [--six-key on|off]\n"
      "                   [--low-latency on|off]\n"
      "                                     the keyboard's system options\n"
      "  mouse dpi [--stage S --value DPI|--colour R,G,B|--enabled on|off]\n"
      "            [--count N] [--active S]\n"
      "                                     DPI stages 0 to 4 (the value in the mouse's\n"
      "                                     steps), the number of enabled stages, the\n"
      "                                     active stage\n"
      "  keyboard keys [KEY [--normal CODE] [--fn CODE]]\n"
      "  mouse keys [BUTTON [--normal CODE]]\n"
      "                                     assignments: CODE is type << 16 | p1 << 8 | p2\n"
      "                                     (0x hexadecimal or decimal) or 'default'\n"
      "  DEVICE profile ...                 the same as profile DEVICE ...\n"
      "\n"
      "Stored data (DEVICE: keyboard, mouse, pad or MousePad, headset or HD):\n"
      "  profile DEVICE list|add|delete N|copy N|rename N NAME|select N|import FILE|\n"
      "                 export N FILE|reset N|link N APP|unlink N\n"
      "                                     link N APP: profile N follows application APP\n"
      "                                     (its desktop id, or its executable's name)\n"
      "  macro DEVICE list|add|rename N NAME|delete N|import FILE|export N FILE|block N...\n"
      "\n"
      "Update:\n"
      "  update check [--url URL]           ask the update server about the application and\n"
      "                                     each connected device; one line per entry: name,\n"
      "                                     installed, offered, status (tab-separated).\n"
      "                                     URL is the update address (scheme, host, port;\n"
      "                                     default: the settings file's UpdateAddress)\n"
      "\n"
      "Troubleshooting:\n"
      "  doctor [--json] [--root DIR]       why a device is not found or cannot be written:\n"
      "                                     one line per finding with what to do; exit 0\n"
      "                                     when nothing is wrong, 1 when something is.\n"
      "                                     DIR stands in for / (/sys, /dev, /proc, udev)\n"
      "\n"
      "DEVICE for the device link is keyboard, mouse, pad or headset.\n"
      "--json: a read prints one JSON document instead of text lines.\n"
      "--trace prints the exchange trace on standard error.\n"
      "Device and macro commands are refused while the program runs (it owns its name\n"
      "on the session bus): both would take each other's replies, or change the same\n"
      "profile, sound card and macro library. --force overrides. The settings\n"
      "(lighting, polling, options, dpi, keys, headset audio) and profile commands\n"
      "then go through the program's scripting interface instead, when it serves one.\n"
      "Exit status: 0 success, 1 device not present, 2 command failed or refused.\n",
      stdout);
}

namespace {

// Only the four device-link names are listed; the stored-data aliases MousePad and HD are not, so
// "MousePad profile list" is not rewritten and reaches the unknown-command branch.
bool IsDeviceName(const std::string& name) {
  return name == "keyboard" || name == "mouse" || name == "pad" || name == "headset";
}

}  // namespace

// Exit statuses follow the usage text: 0 success, 1 device not present, 2 failure; a bad command
// line also exits 2.
int main(int argc, char* argv[]) {
  CtlArgs args;
  // Starts at 1 to skip the program's own name; --json is consumed even after the command, while
  // --trace and --force are kept for the runners to read.
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--json")
      SetCtlJson(true);
    else
      args.emplace_back(argv[i]);
  }
  // Only the very first remaining argument is checked, so "list --help" goes to the device runner.
  // With no arguments at all the usage is an error (2), while asking for it is a success (0).
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    PrintUsage();
    return args.empty() ? 2 : 0;
  }
  // first skips leading options such as --trace or --force, but they stay in args; each runner
  // gets the whole list, options included.
  size_t first = 0;
  while (first < args.size() && args[first].rfind("--", 0) == 0) ++first;
  // Options with no command, e.g. "--trace" alone, print the usage and exit 2.
  if (first == args.size()) {
    PrintUsage();
    return 2;
  }
  // DEVICE profile ... is profile DEVICE ...
  if (first + 1 < args.size() && IsDeviceName(args[first]) && args[first + 1] == "profile")
    std::swap(args[first], args[first + 1]);
  // command is a reference into args, so it sees the swapped order: for "mouse profile list" it is
  // "profile", and the data runner finds "mouse" after it.
  const std::string& command = args[first];
  // Starts at 2 so the unknown-command branch, which sets nothing, exits as a failed command.
  int status = 2;
  if (command == "profile" || command == "macro") {
    // The stored-data commands get the full list, leading options included.
    status = RunDataCommand(args);
  } else if (command == "update") {
    status = RunUpdateCommand(args);
  } else if (command == "doctor") {
    status = RunDoctorCommand(args);
  } else if (command == "list" || command == "info" || command == "read-params" ||
             command == "raw" || command == "keyboard" || command == "mouse" || command == "pad" ||
             command == "headset") {
    // The device names double as command names here, so "keyboard settings" reaches the device
    // runner with "keyboard" as its command.
    status = RunDeviceCommand(args);
  } else {
    // The error goes to standard error, and the usage that follows goes to standard output.
    std::fprintf(stderr, "ruvemoctl: unknown command '%s'\n", command.c_str());
    PrintUsage();
  }
  // Stored files that did not read were moved aside before anything was
  // written in their place.
  for (const SetAsideFile& file : TakeSetAsideFiles())
    std::fprintf(stderr, "ruvemoctl: %s could not be read; it was moved to %s\n",
                 file.original.c_str(), file.aside.c_str());
  // The set-aside report does not change the status: a command that succeeded still exits 0.
  return status;
}
