/*
 * Checks the arguments of the settings subcommands, applies them to the records they change, and
 * prints what those records hold. ParseCtlOptions turns the flag and value pairs after the device
 * and subcommand into a map, refusing unknown, valueless or repeated flags. Each area (lighting,
 * polling, DPI, keys, keyboard options, key colours, shooting assist) then checks its values and
 * returns the reason for any refusal. Change functions such as ChangeCtlShootBullet call atoi on
 * the text with no checks of their own, so the check must run first. Every Print function writes
 * JSON through PrintCtlJson when CtlJson() is set, else plain text lines.
 */
#include "ctl/settings_view.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "ctl/ctl_common.h"
#include "devices/key_code_table.h"
#include "devices/keyboard/keyboard_tables.h"
#include "devices/settings_block.h"

namespace {

// The number of DPI stages: --stage and --active take 0 to 4, and --count takes 1 to 5.
constexpr int kDpiStages = 5;

// At least six lowercase hex digits after "0x", zero-padded: 0x1a prints as 0x00001a, and a wider
// value simply gets more digits. Sixteen chars hold any unsigned 32-bit value with its prefix and
// terminator.
std::string Hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06x", static_cast<unsigned>(value));
  return text;
}

// A colour as the JSON array [red, green, blue].
Json::Value Colour(uint8_t red, uint8_t green, uint8_t blue) {
  Json::Value colour(Json::arrayValue);
  colour.append(red);
  colour.append(green);
  colour.append(blue);
  return colour;
}

}  // namespace

// Reads args from index `first` in steps of two, each a listed name followed by its value. For
// example, {"mouse","dpi","--stage","1","--value"} with first 2 stores --stage as "1" and then
// fails with "--value needs a value". Pairs read before a failure stay in `options`.
bool ParseCtlOptions(const CtlArgs& args, size_t first, const std::vector<std::string>& known,
                     CtlOptions& options, std::string& why) {
  for (size_t i = first; i < args.size(); i += 2) {
    bool listed = false;
    for (const std::string& k : known) listed = listed || args[i] == k;
    if (!listed) {
      why = "unexpected argument '" + args[i] + "'";
      return false;
    }
    if (i + 1 == args.size()) {
      why = args[i] + " needs a value";
      return false;
    }
    // The emplace reports false when the name is already in the map, so a repeated flag is refused
    // rather than overwritten.
    if (!options.emplace(args[i], args[i + 1]).second) {
      why = args[i] + " is given twice";
      return false;
    }
  }
  return true;
}

// Takes six hex digits with an optional '#', so "#ff8000" gives 255,128,0, or else three decimal
// parts split by commas, each 0 to 255. On a refusal, rgb may already be partly written.
bool ParseCtlColour(const std::string& text, uint8_t rgb[3]) {
  std::string hex = text;
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  if (hex.size() == 6 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
    const unsigned long value = std::strtoul(hex.c_str(), nullptr, 16);
    rgb[0] = static_cast<uint8_t>(value >> 16);
    rgb[1] = static_cast<uint8_t>(value >> 8);
    rgb[2] = static_cast<uint8_t>(value);
    return true;
  }
  size_t start = 0;
  for (int c = 0; c < 3; ++c) {
    const size_t comma = text.find(',', start);
    // The first two parts must each end at a comma, and the last part must have none after it.
    // "1,2" and "1,2,3,4" are both refused.
    if ((c < 2) != (comma != std::string::npos)) return false;
    int value = 0;
    // For the last part the comma position is npos, so the substring runs to the end of the text.
    if (!ParseCtlIndex(text.substr(start, comma - start), 255, value)) return false;
    rgb[c] = static_cast<uint8_t>(value);
    start = comma + 1;
  }
  return true;
}

bool ParseCtlAssignment(const std::string& text, AssignmentCode& code) {
  // strtoul would skip a leading space and accept a sign, negating the value for '-'. Those starts
  // are refused here so that only plain codes pass.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  char* end = nullptr;
  errno = 0;
  // Base 0 follows the C prefixes: "0x0102ff" reads as hex (66303), a leading 0 as octal, and
  // anything else as decimal.
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  // The whole text must be consumed, and the value must fit 0xFFFFFF.
  if (errno != 0 || end == nullptr || *end != '\0' || value > 0xFFFFFFul) return false;
  code = AssignmentCode::Unpack(static_cast<int>(value));
  return true;
}

// Returns the table's own static name, so the pointer outlives the call. Null means fewer than two
// arguments, or a subcommand the named device does not offer; "pad polling" gives null.
const char* CtlSettingName(const CtlArgs& args) {
  struct Row {
    const char* name;
    bool keyboard, mouse, pad, headset;
  };
  static constexpr Row kRows[] = {
      {"lighting", true, true, true, true},   {"polling", true, true, false, false},
      {"options", true, false, false, false}, {"dpi", false, true, false, false},
      {"keys", true, true, false, false},     {"shoot", false, true, false, false},
  };
  if (args.size() < 2) return nullptr;
  const std::string& d = args[0];
  for (const Row& row : kRows)
    if (args[1] == row.name && ((d == "keyboard" && row.keyboard) || (d == "mouse" && row.mouse) ||
                                (d == "pad" && row.pad) || (d == "headset" && row.headset)))
      return row.name;
  return nullptr;
}

// ---- lighting ----

const std::vector<std::string> kCtlLightingOptions = {"--effect", "--brightness",  "--speed",
                                                      "--colour", "--multicolour", "--direction"};

// Options are applied one by one into `r`. A bad value stops with its reason, but options already
// applied stay in the record.
bool ChangeCtlLight(const CtlOptions& options, LightInfoRecord& r, std::string& why) {
  for (const auto& [option, text] : options) {
    int value = 0;
    bool on = false;
    uint8_t rgb[3] = {};
    if (option == "--effect") {
      if (!ParseCtlIndex(text, 255, value)) {
        why = "--effect takes an effect number";
        return false;
      }
      r.SelectItem = static_cast<uint8_t>(value);
    } else if (option == "--brightness" || option == "--speed") {
      if (!ParseCtlIndex(text, kMaxLightLevel, value)) {
        why = option + " takes a level from 0 to " + std::to_string(kMaxLightLevel);
        return false;
      }
      (option == "--brightness" ? r.Light : r.Speed) = static_cast<uint8_t>(value);
    } else if (option == "--colour") {
      if (!ParseCtlColour(text, rgb)) {
        why = "--colour takes R,G,B (each 0 to 255) or #RRGGBB";
        return false;
      }
      r.Red = rgb[0];
      r.Green = rgb[1];
      r.Blue = rgb[2];
      // A colour chosen ends the multicolour mode, as on the panel.
      if (options.count("--multicolour") == 0) r.MultiColor = 0;
    } else if (option == "--multicolour") {
      if (!ParseCtlSwitch(text, on)) {
        why = "--multicolour takes on or off";
        return false;
      }
      r.MultiColor = on ? 1 : 0;
    } else if (option == "--direction") {
      if (text != "left" && text != "right") {
        why = "--direction takes left or right";
        return false;
      }
      // Fx 1 means left and 0 means right; PrintCtlLighting reads it back the same way.
      r.Fx = text == "left" ? 1 : 0;
    }
  }
  return true;
}

int PrintCtlLighting(const LightInfoRecord& r) {
  return CCtlRecord()
      .Add("effect", r.SelectItem)
      .Add("brightness", r.Light)
      .Add("speed", r.Speed)
      .Add("direction", r.Fx != 0 ? "left" : "right")
      .Add("multicolour", r.MultiColor != 0)
      .Add("colour", Colour(r.Red, r.Green, r.Blue))
      .Print();
}

// ---- polling ----

std::vector<int> CtlPollingRates(const std::string& device) {
  // The options of the keyboard's system page and of the mouse's settings.
  if (device == "keyboard") return {1000, 500, 250, 125};
  // A stored polling option is an index into these lists. The keyboard's list runs downward and
  // the mouse's runs upward, so option 0 is 1000 Hz on the keyboard but 125 Hz on the mouse.
  if (device == "mouse") return {125, 250, 500, 1000, 2000};
  return {};
}

// The text must equal a listed rate exactly: "500" on the mouse gives option 2, while "0500" or
// "500Hz" fail. A failure returns -1 with the accepted rates in `why`.
int CtlPollingOption(const std::string& device, const std::string& text, std::string& why) {
  const std::vector<int> rates = CtlPollingRates(device);
  std::string list;
  for (size_t i = 0; i < rates.size(); ++i) {
    if (text == std::to_string(rates[i])) return static_cast<int>(i);
    list += (list.empty() ? "" : ", ") + std::to_string(rates[i]);
  }
  why = "the " + device + "'s polling rate is one of " + list + " (Hz)";
  return -1;
}

int PrintCtlPolling(int hz) { return CCtlRecord().Add("polling rate", hz).Print(); }

// ---- dpi ----

const std::vector<std::string> kCtlDpiOptions = {"--stage",   "--value", "--colour",
                                                 "--enabled", "--count", "--active"};

// A single chain in which the first broken rule sets `why`. --value, --colour and --enabled need
// --stage, and --stage alone is refused. --value is only checked as a number up to 0xFFFFFF here;
// the range a given mouse takes is checked against its limits in ChangeDpi.
bool CheckCtlDpiOptions(const CtlOptions& options, std::string& why) {
  const long lastStage = kDpiStages - 1;
  const bool perStage =
      options.count("--value") + options.count("--colour") + options.count("--enabled") > 0;
  int value = 0;
  uint8_t rgb[3] = {};
  bool on = false;
  if (perStage && options.count("--stage") == 0) {
    why = "--value, --colour and --enabled need --stage";
  } else if (options.count("--stage") && !ParseCtlIndex(options.at("--stage"), lastStage, value)) {
    why = "--stage takes a stage from 0 to " + std::to_string(lastStage);
  } else if (options.count("--stage") && !perStage) {
    why = "--stage needs --value, --colour or --enabled";
  } else if (options.count("--value") && !ParseCtlIndex(options.at("--value"), 0xFFFFFF, value)) {
    why = "--value takes a DPI value";
  } else if (options.count("--colour") && !ParseCtlColour(options.at("--colour"), rgb)) {
    why = "--colour takes R,G,B (each 0 to 255) or #RRGGBB";
  } else if (options.count("--enabled") && !ParseCtlSwitch(options.at("--enabled"), on)) {
    why = "--enabled takes on or off";
  } else if (options.count("--count") &&
             (!ParseCtlIndex(options.at("--count"), kDpiStages, value) || value < 1)) {
    why = "--count takes a number of stages from 1 to " + std::to_string(kDpiStages);
  } else if (options.count("--active") &&
             !ParseCtlIndex(options.at("--active"), lastStage, value)) {
    why = "--active takes a stage from 0 to " + std::to_string(lastStage);
  } else {
    return true;
  }
  return false;
}

// An empty string means the stages are accepted. With stage 0 on, stage 1 off and active 1, the
// answer is "the active DPI stage 1 must be switched on". An empty list fails the first test.
std::string CtlDpiStagesRefusal(const std::vector<CtlDpiStage>& stages, int active) {
  bool anyOn = false;
  for (const CtlDpiStage& s : stages) anyOn = anyOn || s.enabled;
  if (!anyOn) return "at least one DPI stage stays switched on";
  if (active < 0 || static_cast<size_t>(active) >= stages.size() ||
      !stages[static_cast<size_t>(active)].enabled)
    return "the active DPI stage " + std::to_string(active) + " must be switched on";
  return {};
}

// Sensor and steps are left out when negative, in both JSON and text. The stages print in list
// order, numbered from 0.
int PrintCtlDpi(const CtlDpiView& view) {
  if (CtlJson()) {
    Json::Value out;
    if (view.sensor >= 0) out["sensor"] = view.sensor;
    out["step"] = view.step;
    if (view.steps >= 0) out["steps"] = view.steps;
    out["minimum"] = view.minimum;
    out["stages"] = Json::arrayValue;
    for (const CtlDpiStage& s : view.stages) {
      Json::Value stage;
      stage["dpi"] = s.dpi;
      stage["colour"] = Colour(s.red, s.green, s.blue);
      stage["enabled"] = s.enabled;
      out["stages"].append(stage);
    }
    out["active stage"] = view.active;
    PrintCtlJson(out);
    return kCtlExitOk;
  }
  if (view.sensor >= 0) std::printf("sensor %d\n", view.sensor);
  std::printf("step %d\n", view.step);
  if (view.steps >= 0) std::printf("steps %d\n", view.steps);
  std::printf("minimum %d\n", view.minimum);
  for (size_t s = 0; s < view.stages.size(); ++s) {
    const CtlDpiStage& stage = view.stages[s];
    std::printf("stage %zu dpi %d colour %u %u %u enabled %u\n", s, stage.dpi, stage.red,
                stage.green, stage.blue, stage.enabled ? 1u : 0u);
  }
  std::printf("active stage %d\n", view.active);
  return kCtlExitOk;
}

// ---- keys ----

bool ParseCtlKeyArgs(const CtlArgs& args, bool withFn, int& key, std::vector<CtlKeyChange>& changes,
                     std::string& why) {
  // With only the device and subcommand given, `key` stays -1 and there are no changes; the key
  // command then lists every key.
  key = -1;
  if (args.size() <= 2) return true;
  // Only the number's form is checked here, up to 0xFFFF. Whether the device has that key is
  // checked after it is opened.
  if (!ParseCtlIndex(args[2], 0xFFFF, key)) {
    why = "KEY must be a key number";
    return false;
  }
  std::vector<std::string> known = {"--normal"};
  // --fn is accepted only for a device whose keys have an Fn layer; elsewhere it counts as an
  // unexpected argument.
  if (withFn) known.push_back("--fn");
  CtlOptions options;
  if (!ParseCtlOptions(args, 3, known, options, why)) return false;
  for (const auto& [option, text] : options) {
    AssignmentCode code;
    if (text != "default" && !ParseCtlAssignment(text, code)) {
      why = option + " takes an assignment code (0 to 0xFFFFFF) or 'default'";
      return false;
    }
    // Layer 1 is Fn and layer 0 is normal. 'default' goes in as -1, which the key command replaces
    // with the key's default assignment.
    changes.push_back({option == "--fn" ? 1 : 0, text == "default" ? -1 : code.Pack()});
  }
  return true;
}

// Text mode shows codes as hex through Hex, while JSON gives them as integers. The fn column
// appears only when `withFn` is set.
int PrintCtlKeys(const std::vector<CtlKeyView>& keys, bool withFn) {
  if (CtlJson()) {
    Json::Value out;
    out["keys"] = Json::arrayValue;
    for (const CtlKeyView& k : keys) {
      Json::Value entry;
      entry["key"] = k.key;
      entry["normal"] = k.normal;
      if (withFn) entry["fn"] = k.fn;
      entry["default"] = k.defaultCode;
      out["keys"].append(entry);
    }
    PrintCtlJson(out);
    return kCtlExitOk;
  }
  for (const CtlKeyView& k : keys) {
    std::printf("key %d normal %s", k.key, Hex(k.normal).c_str());
    if (withFn) std::printf(" fn %s", Hex(k.fn).c_str());
    std::printf(" default %s\n", Hex(k.defaultCode).c_str());
  }
  return kCtlExitOk;
}

// ---- options ----

const std::vector<CtlKeyboardOption> kCtlKeyboardOptions = {
    {"--win-lock", "windows key lock", &KbSystemStages::WinFlag},
    {"--win-key", "windows key flag", &KbSystemStages::WFlag},
    {"--six-key", "six key", &KbSystemStages::Key6Flag},
    {"--low-latency", "low latency", &KbSystemStages::Kyelatency},
};

// Flag names come from kCtlKeyboardOptions. Each value is only checked with ParseCtlSwitch, and
// the map keeps the text as given.
bool ParseCtlKeyboardOptions(const CtlArgs& args, CtlOptions& options, std::string& why) {
  std::vector<std::string> known;
  for (const CtlKeyboardOption& o : kCtlKeyboardOptions) known.push_back(o.option);
  if (!ParseCtlOptions(args, 2, known, options, why)) return false;
  for (const auto& [option, text] : options) {
    bool on = false;
    if (!ParseCtlSwitch(text, on)) {
      why = option + " takes on or off";
      return false;
    }
  }
  return true;
}

int PrintCtlKeyboardOptions(const std::vector<bool>& on) {
  CCtlRecord out;
  for (size_t i = 0; i < kCtlKeyboardOptions.size(); ++i)
    out.Add(kCtlKeyboardOptions[i].name, i < on.size() && on[i]);
  return out.Print();
}

// ---- key colours ----

std::string CtlKeyName(int key) {
  // Numbers outside the keyboard's key range have no name.
  if (key < 0 || key >= kKeyboardKeyNumbers) return {};
  const KeyCode& code = kKeyLayoutTable[static_cast<size_t>(key)];
  // A layout entry holding exactly this code gets no name.
  if (code == KeyCode{0x20, 0x00, 0x00}) return {};
  const int row = FindKeyRowByCode(code[0], code[1], code[2]);
  if (row < 0) return {};
  std::wstring id = KeyCodeRowAt(row).languageId;
  const std::wstring prefix = L"keyboard_";
  // The "keyboard_" prefix is dropped from the language id, and each wide character is narrowed to
  // one char.
  if (id.compare(0, prefix.size(), prefix) == 0) id.erase(0, prefix.size());
  return std::string(id.begin(), id.end());
}

namespace {

// A key number, or a key's name in any letter case; -1 for neither.
int CtlKeyOf(const std::string& text) {
  int key = -1;
  // A number wins over a name, so any text that parses as a key number is never looked up as a
  // name.
  if (ParseCtlIndex(text, kKeyboardKeyNumbers - 1, key)) return key;
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // Names are compared in lower case and the first key whose name matches is taken. Every call
  // rebuilds the names of all keys.
  for (int k = 0; k < kKeyboardKeyNumbers; ++k) {
    const std::string name = CtlKeyName(k);
    if (!name.empty() && lower(name) == lower(text)) return k;
  }
  return -1;
}

}  // namespace

bool ParseCtlKeyColours(const CtlArgs& args, std::vector<CtlKeyColour>& changes, std::string& why) {
  // The device, "lighting" and "keys" come first, then KEY and COLOUR pairs, so the count is odd:
  // "keyboard lighting keys 5 #ff0000" has five arguments. With three arguments there are no
  // changes, and the colours are only shown.
  if (args.size() % 2 != 1) {
    why = "lighting keys takes pairs of KEY and COLOUR";
    return false;
  }
  for (size_t i = 3; i + 1 < args.size(); i += 2) {
    const int key = CtlKeyOf(args[i]);
    uint8_t rgb[3] = {};
    if (key < 0) {
      why = "'" + args[i] + "' is neither a key number nor a key's name";
    } else if (!ParseCtlColour(args[i + 1], rgb)) {
      why = "the colour of key " + args[i] + " takes R,G,B (each 0 to 255) or #RRGGBB";
    } else if (std::any_of(changes.begin(), changes.end(),
                           [key](const CtlKeyColour& c) { return c.key == key; })) {
      why = "key " + args[i] + " is given twice";
    } else {
      // The colour is packed as 0xRRGGBB; 255,128,0 becomes 0xff8000.
      changes.push_back({key, uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]});
      continue;
    }
    return false;
  }
  return true;
}

int PrintCtlKeyColours(const std::vector<CtlKeyColour>& keys) {
  const auto red = [](uint32_t c) { return static_cast<uint8_t>(c >> 16); };
  const auto green = [](uint32_t c) { return static_cast<uint8_t>(c >> 8); };
  const auto blue = [](uint32_t c) { return static_cast<uint8_t>(c); };
  if (CtlJson()) {
    Json::Value out;
    out["keys"] = Json::arrayValue;
    for (const CtlKeyColour& k : keys) {
      Json::Value entry;
      entry["key"] = k.key;
      entry["name"] = CtlKeyName(k.key);
      entry["colour"] = Colour(red(k.colour), green(k.colour), blue(k.colour));
      out["keys"].append(entry);
    }
    PrintCtlJson(out);
    return kCtlExitOk;
  }
  for (const CtlKeyColour& k : keys) {
    const std::string name = CtlKeyName(k.key);
    // A key without a name prints "-" in text mode; in JSON, CtlKeyName's empty string is printed
    // as it is.
    std::printf("key %d %s colour %u %u %u\n", k.key, name.empty() ? "-" : name.c_str(),
                red(k.colour), green(k.colour), blue(k.colour));
  }
  return kCtlExitOk;
}

// ---- shooting assist ----

namespace {

const std::vector<std::string> kCtlShootOptions = {"--x", "--y", "--delay", "--horizontal",
                                                   "--vertical"};

}  // namespace

bool ParseCtlShootArgs(const CtlArgs& args, CtlShootArgs& out, std::string& why) {
  // args[2] is the gun, from 0 to kShootGuns - 1.
  if (args.size() >= 3 && !ParseCtlIndex(args[2], kShootGuns - 1, out.gun)) {
    why = "GUN takes a gun from 0 to " + std::to_string(kShootGuns - 1);
    return false;
  }
  // "reset" must be the last argument, so "shoot 2 reset" is accepted and "shoot 2 reset --x 1" is
  // refused.
  if (args.size() >= 4 && args[3] == "reset") {
    out.reset = args.size() == 4;
    if (!out.reset) why = "shoot GUN reset takes nothing more";
    return out.reset;
  }
  // args[3] is the bullet, and the options follow from index 4.
  if (args.size() >= 4 && !ParseCtlIndex(args[3], kShootBullets - 1, out.bullet)) {
    why = "BULLET takes a bullet from 0 to " + std::to_string(kShootBullets - 1);
    return false;
  }
  // With three arguments, reading starts past the end and no options are stored.
  if (!ParseCtlOptions(args, 4, kCtlShootOptions, out.options, why)) return false;
  int value = 0;
  for (const auto& [option, text] : out.options) {
    const bool distance = option == "--x" || option == "--y";
    // Values are range-checked here and then dropped; ChangeCtlShootBullet parses them again with
    // atoi and relies on this check.
    if ((distance || option == "--delay") &&
        !ParseCtlIndex(text, distance ? kShootMaxDistance : kShootMaxDelay, value)) {
      why = option + " takes a number from 0 to " +
            std::to_string(distance ? kShootMaxDistance : kShootMaxDelay);
      return false;
    }
    if (option == "--horizontal" && text != "left" && text != "right") {
      why = "--horizontal takes left or right";
      return false;
    }
    if (option == "--vertical" && text != "up" && text != "down") {
      why = "--vertical takes up or down";
      return false;
    }
  }
  return true;
}

// Only the options given change the bullet. left is set true only for "left", and up only for
// "up".
void ChangeCtlShootBullet(const CtlOptions& options, ShootBullet& bullet) {
  for (const auto& [option, text] : options) {
    if (option == "--x") bullet.x = std::atoi(text.c_str());
    if (option == "--y") bullet.y = std::atoi(text.c_str());
    if (option == "--delay") bullet.delay = std::atoi(text.c_str());
    if (option == "--horizontal") bullet.left = text == "left";
    if (option == "--vertical") bullet.up = text == "up";
  }
}

// A `bullet` of 0 or more keeps only that index in each gun; -1 keeps all. Text lines print as
// each bullet is reached, while the JSON tree is always built but printed only in JSON mode.
int PrintCtlShoot(const CtlShootGuns& guns, int bullet) {
  Json::Value out;
  out["guns"] = Json::arrayValue;
  for (const auto& [gun, bullets] : guns) {
    Json::Value entry;
    entry["gun"] = gun;
    entry["bullets"] = Json::arrayValue;
    for (size_t b = 0; b < bullets.size(); ++b) {
      if (bullet >= 0 && static_cast<int>(b) != bullet) continue;
      const ShootBullet& s = bullets[b];
      const char* horizontal = s.left ? "left" : "right";
      const char* vertical = s.up ? "up" : "down";
      if (!CtlJson()) {
        std::printf("gun %d bullet %zu %s %lld %s %lld delay %lld\n", gun, b, horizontal,
                    static_cast<long long>(s.x), vertical, static_cast<long long>(s.y),
                    static_cast<long long>(s.delay));
        continue;
      }
      Json::Value row;
      row["bullet"] = static_cast<int>(b);
      row["horizontal"] = horizontal;
      row["x"] = static_cast<Json::Int64>(s.x);
      row["vertical"] = vertical;
      row["y"] = static_cast<Json::Int64>(s.y);
      row["delay"] = static_cast<Json::Int64>(s.delay);
      entry["bullets"].append(row);
    }
    out["guns"].append(entry);
  }
  if (CtlJson()) PrintCtlJson(out);
  return kCtlExitOk;
}
