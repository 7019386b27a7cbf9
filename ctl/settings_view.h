#pragma once
// What ruvemoctl's setting commands share whichever way they reach the
// device (directly, or through the running program on the session bus):
// the options they take and how each is checked, and what a read prints.

#include <map>
#include <string>
#include <vector>

#include "ctl/ctl_commands.h"
#include "profiles/profile_records.h"

// The --OPTION VALUE pairs of a set.
using CtlOptions = std::map<std::string, std::string>;

// Reads args[first..] as --OPTION VALUE pairs of the options `known`. False,
// with the reason, for anything else, an option without its value or an
// option given twice.
bool ParseCtlOptions(const CtlArgs& args, size_t first, const std::vector<std::string>& known,
                     CtlOptions& options, std::string& why);
// A colour as R,G,B (each 0 to 255) or as six hexadecimal digits (#RRGGBB).
bool ParseCtlColour(const std::string& text, uint8_t rgb[3]);
// An assignment code: a number up to 0xFFFFFF (decimal or 0x hexadecimal),
// type << 16 | p1 << 8 | p2 as the profile stores it.
bool ParseCtlAssignment(const std::string& text, AssignmentCode& code);

// The setting commands and the devices that have them: lighting (every
// device), polling and keys (keyboard, mouse), options (keyboard), dpi
// (mouse). Null when args (args[0] the device, args[1] the command) name
// none.
const char* CtlSettingName(const CtlArgs& args);

// ---- lighting ----
extern const std::vector<std::string> kCtlLightingOptions;
// The change the options ask for, applied to `r` as the lighting panel
// applies each; false with the reason for a value the panel does not offer
// (whether it offers the effect is the caller's to check).
bool ChangeCtlLight(const CtlOptions& options, LightInfoRecord& r, std::string& why);
int PrintCtlLighting(const LightInfoRecord& r);

// ---- polling ----
// The device's polling rate options in Hz, in the order of its page's
// options (the stored option is an index into it).
std::vector<int> CtlPollingRates(const std::string& device);
// The rate option `text` (Hz) names; -1, with the reason in `why`, when the
// device has no such option.
int CtlPollingOption(const std::string& device, const std::string& text, std::string& why);
int PrintCtlPolling(int hz);

// ---- dpi ----
extern const std::vector<std::string> kCtlDpiOptions;
// False with the reason for an option value the page does not offer (the
// DPI value is checked against the mouse's range once that is known).
bool CheckCtlDpiOptions(const CtlOptions& options, std::string& why);
struct CtlDpiStage {
  int dpi = 0;
  uint8_t red = 0, green = 0, blue = 0;
  bool enabled = false;
};
struct CtlDpiView {
  // The mouse's limits: sensor and steps (-1: not known on this route),
  // step and minimum DPI.
  int sensor = -1, step = 0, steps = -1, minimum = 0;
  std::vector<CtlDpiStage> stages;
  int active = 0;
};
int PrintCtlDpi(const CtlDpiView& view);
// Why the stages cannot be so: the active stage switched off, or none on;
// empty when they can.
std::string CtlDpiStagesRefusal(const std::vector<CtlDpiStage>& stages, int active);

// ---- keys ----
struct CtlKeyView {
  int key = 0;
  int normal = 0, fn = 0, defaultCode = 0;
};
// keys [KEY [--normal CODE] [--fn CODE]] (--fn only withFn): the key (-1
// when none is given) and the codes asked for; false with the reason for
// anything else.
struct CtlKeyChange {
  int layer = 0;  // 0 the main layer, 1 the Fn layer
  int code = -1;  // type << 16 | p1 << 8 | p2; -1: the key's default
};
bool ParseCtlKeyArgs(const CtlArgs& args, bool withFn, int& key, std::vector<CtlKeyChange>& changes,
                     std::string& why);
// One line per key: number, main code, Fn code (withFn), default code.
int PrintCtlKeys(const std::vector<CtlKeyView>& keys, bool withFn);

// ---- options (the keyboard's system page) ----
struct CtlKeyboardOption {
  const char* option;  // on the command line
  const char* name;    // as printed
  uint16_t KbSystemStages::*field;
};
extern const std::vector<CtlKeyboardOption> kCtlKeyboardOptions;
// options [--OPTION on|off ...]: false with the reason for anything else.
bool ParseCtlKeyboardOptions(const CtlArgs& args, CtlOptions& options, std::string& why);
// One line per option of kCtlKeyboardOptions; on[i] is the i-th one's state.
int PrintCtlKeyboardOptions(const std::vector<bool>& on);

// ---- profiles (the profile bar's list) ----
struct CtlProfileRow {
  std::string name;  // as typed
  std::string file;  // the stored file's name (its uuid and ".Json")
  bool selected = false;
  std::string link;  // the application the profile follows, empty for none
};
// One line per profile: a mark for the selected one, its number, name, file,
// and for a linked profile the application it follows.
int PrintCtlProfiles(const std::vector<CtlProfileRow>& rows);
// The operation `a` (a[0] the operation, then its arguments) names a
// profile command with the right number of arguments and, where it takes
// one, a profile number (`n`, else -1); false with the reason otherwise.
bool ParseCtlProfileArgs(const std::vector<std::string>& a, int& n, std::string& why);
// Why operation `op` cannot take profile number n (beyond the list).
std::string CtlProfileNumberRefusal(const std::string& op);

// ---- headset audio ----
// headset audio [--OPTION VALUE]: the bus key of the one option given (empty
// for none) and its value (a switch, onOff, as 1 or 0); false with the
// reason for anything else.
bool ParseCtlHeadsetAudio(const CtlArgs& args, std::string& key, int& value, bool& onOff,
                          std::string& why);
struct CtlAudioView {
  int microphone = 0, microphoneLevel = 0;
  bool hasMonitor = false;
  int monitor = 0, monitorLevel = 0;
  bool equaliserKnown = false, equaliserOn = false;
  std::vector<int> gains;
  bool hasVoiceChanger = false;
  int voiceChanger = 0, voice = 0;
};
int PrintCtlHeadsetAudio(const CtlAudioView& view);
