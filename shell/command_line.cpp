/*
 * Turns the arguments after the program's name into a CommandLine and supplies the --help and
 * --version texts. --help, -h and --version return at once with nothing else set. Value options
 * take the next argument whole, and the first error is kept while the rest of the line is scanned
 * only for help or version.
 */
#include "shell/command_line.h"

// RUVEMO_VERSION comes from the project's version in CMakeLists.txt.

namespace {

// A fresh line, so values and errors gathered earlier do not go along with help or version.
CommandLine OnlyAction(CommandLine::Action action) {
  CommandLine line;
  line.action = action;
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // For example, ["--bogus", "-h"] first sets an error, then -h returns kHelp.
    if (arg == "--help" || arg == "-h") return OnlyAction(CommandLine::Action::kHelp);
    if (arg == "--version") return OnlyAction(CommandLine::Action::kVersion);
    // After an error, later arguments are skipped except for help and version, so the first
    // error's message is the one reported.
    if (line.action == CommandLine::Action::kError) continue;  // a later --help still wins
    // --screenshot FOLDER, and the hidden --show-message TEXT_ID of the tests.
    if (arg == "--screenshot" || arg == "--show-message" || arg == "--music-file") {
      // A missing or empty value is an error. For example, ["--screenshot"] and ["--screenshot",
      // ""] both give "--screenshot needs a folder".
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        line.action = CommandLine::Action::kError;
        line.error = arg == "--screenshot"   ? "--screenshot needs a folder"
                     : arg == "--music-file" ? "--music-file needs a sound file"
                                             : "--show-message needs a text id";
        continue;
      }
      // A reference to the field the option fills. A repeated option keeps its last value, and the
      // value is taken even when it starts with '-': ["--music-file", "--help"] sets musicFile to
      // "--help".
      std::string& value = arg == "--screenshot"   ? line.screenshotFolder
                           : arg == "--music-file" ? line.musicFile
                                                   : line.showMessage;
      value = args[++i];
      continue;
    }
    line.action = CommandLine::Action::kError;
    // Anything else is an error: text starting with '-' is called an option, and any other text is
    // an unexpected argument.
    line.error = arg.starts_with("-") ? "unknown option " + arg : "unexpected argument " + arg;
  }
  return line;
}

// --show-message is not in the text. The other three value options and the environment variables
// are listed.
std::string UsageText() {
  return "Usage: ruvemo [OPTION]...\n"
         "Configures the Brivo75 keyboard, mouse, mouse pad and headset: key and button\n"
         "assignments, macros, lighting, DPI stages, polling rate and profiles.\n"
         "\n"
         "Options:\n"
         "  -h, --help             print this help and exit\n"
         "  --version              print the version and exit\n"
         "  --screenshot FOLDER    take the documentation's pictures of the windows into\n"
         "                         FOLDER, then end\n"
         "  --music-file SOUND.wav the music lighting follows this WAV file, played in a\n"
         "                         loop, instead of what the desktop plays\n"
         "Qt's own options (for example -platform offscreen) are accepted too.\n"
         "\n"
         "One instance runs at a time: starting it again brings the running window\n"
         "forward. Closing the window ends the program.\n"
         "\n"
         "Environment:\n"
         "  RUVEMO_DEBUG=1         diagnostic lines on standard error\n"
         "  RUVEMO_VHID_DIR        the virtual HID bus folder of the device simulator\n"
         "                         (default $XDG_RUNTIME_DIR/ruvemo-vhid)\n"
         "  RUVEMO_INPUT_DIR       where key capture looks for input devices\n"
         "  RUVEMO_DATA_DIR        the shipped data (skin, default profiles)\n"
         "\n"
         "Without hardware: start the simulator in another terminal with the same bus\n"
         "folder, for example 'ruvemo-sim keyboard mouse', then start ruvemo.\n";
}

std::string VersionText() { return std::string("ruvemo ") + RUVEMO_VERSION + "\n"; }
