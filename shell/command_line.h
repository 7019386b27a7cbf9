#pragma once
// The program's own command-line options. --help and --version are answered
// before anything else starts (no display, no session bus needed); Qt's
// options (-platform, -style, ...) are taken out by QApplication before the
// rest is read, so anything left that is not ours is an error.

#include <string>
#include <vector>

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  std::string screenshotFolder;  // --screenshot FOLDER
  std::string showMessage;       // --show-message TEXT_ID (tests: a box open from the start)
  std::string musicFile;         // --music-file SOUND.wav (music lighting from a file)
  std::string error;             // kError: what was wrong
};

// args: the arguments after the program's name. --help (or -h) and
// --version win over anything else on the line, errors included.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// What --help prints: the options, then how to try the program without
// hardware.
std::string UsageText();
// What --version prints: "ruvemo <version>".
std::string VersionText();
