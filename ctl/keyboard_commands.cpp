// ruvemoctl keyboard: the keyboard's layout, its settings blocks, and a
// stored profile written to it as the keyboard page writes it on a profile
// switch, all through the device code the program uses.

#include <cstdio>
#include <string>
#include <vector>

#include "ctl/ctl_commands.h"
#include "ctl/ctl_common.h"
#include "devices/keyboard/keyboard_key_tables.h"
#include "devices/keyboard/keyboard_layout.h"
#include "devices/keyboard/keyboard_profile_state.h"
#include "devices/keyboard/keyboard_settings_block.h"
#include "link/command_result.h"
#include "link/device_channel.h"
#include "profiles/data_folders.h"
#include "profiles/keyboard_profiledata.h"
#include "profiles/macro_library.h"

namespace {

// Handles the keyboard subcommands of ruvemoctl. RunKeyboardCommand checks the subcommand, opens a
// CDeviceChannel and dispatches to layout, settings or write-profile, each working on the channel
// through free device functions. DiscoverLayout wraps the layout read so that a too-many-keys
// result gets its own message. Settings reads are bracketed by BeginConfig and EndConfig, and
// EndConfig runs even when BeginConfig or the read failed. write-profile loads a stored profile,
// reads the layout and the active block, encodes a new block from them, and writes it to device
// profile 0. It then writes the used macros before the key tables, so keys never point at macros
// the keyboard does not hold.
int DiscoverLayout(CDeviceChannel& channel, KeyboardLayout& layout) {
  const int result = ReadKeyboardLayout(channel, layout);
  // Checked before the generic failure so the message can set the reported key count against
  // kMaxKeyboardKeys.
  if (result == kLayoutTooManyKeys)
    return CtlFail("the keyboard reports " + std::to_string(layout.keyCount) +
                   " keys, more than a key table holds (" + std::to_string(kMaxKeyboardKeys) + ")");
  if (result != kCommandSuccess) return CtlCommandFailed("reading the keyboard layout", result);
  return kCtlExitOk;
}

int RunLayout(CDeviceChannel& channel) {
  KeyboardLayout layout;
  const int status = DiscoverLayout(channel, layout);
  if (status != kCtlExitOk) return status;
  // JSON and text carry the same data; only the format differs.
  if (CtlJson()) {
    Json::Value out;
    out["key count"] = layout.keyCount;
    out["block size"] = channel.BlockSize();
    out["keys"] = Json::arrayValue;
    // Walks every key number and skips absent ones, so keys come out in key-number order.
    for (int key = 0; key < kKeyboardKeyNumbers; ++key) {
      if (!layout.HasKey(key)) continue;
      Json::Value entry;
      entry["key"] = key;
      entry["position"] = layout.position[key];
      entry["led"] = layout.led[key];
      out["keys"].append(entry);
    }
    PrintCtlJson(out);
    return kCtlExitOk;
  }
  // Text form: two header lines, then one "key position led" line per present key.
  std::printf("key count %d\nblock size %u\n", layout.keyCount, channel.BlockSize());
  for (int key = 0; key < kKeyboardKeyNumbers; ++key)
    if (layout.HasKey(key)) std::printf("%d %u %u\n", key, layout.position[key], layout.led[key]);
  return kCtlExitOk;
}

// Highest profile whose block ends inside the 16-bit offset range.
constexpr long kMaxSettingsProfile = (0x10000 - kSettingsBlockSize) / kSettingsBlockStride;

int RunSettings(CDeviceChannel& channel, const CtlArgs& args) {
  // Stays -1 when P is omitted; the record then shows the active profile number.
  int profile = -1;
  if (args.size() > 2 && !ParseCtlIndex(args[2], kMaxSettingsProfile, profile))
    return CtlFail("P must be a profile number from 0 to " + std::to_string(kMaxSettingsProfile));
  SettingsBlock block{};
  uint8_t active = 0;
  int result = channel.BeginConfig();
  if (result == kCommandSuccess) result = ReadSettingsBlock(channel, profile, block, active);
  // Called whatever BeginConfig returned; a read error is reported ahead of an EndConfig error.
  const int ended = channel.EndConfig();
  if (result != kCommandSuccess) return CtlCommandFailed("reading the settings", result);
  if (ended != kCommandSuccess) return CtlCommandFailed("EndConfig", ended);
  // The effect codes from the default data folder let the decoder turn byte 1 into an effect name.
  const std::vector<int> codes = KeyboardEffectCodes(DefaultDataFolder());
  const DecodedSettings d = DecodeSettingsBlock(block, active, codes, {}, {});
  const int shown = profile < 0 ? active : profile;
  CCtlRecord out(" ");
  out.Add("profile", shown).Add("active profile", active).Add("effect code", block[1]);
  // The software effect code is labelled directly instead of taking the decoded name.
  if (block[1] == kSoftwareEffectCode)
    out.Add("effect", "software");
  else
    out.Add("effect", d.block[1]);
  AddCtlLightBytes(out, block.data(), d.state.speed);
  // Fixed byte offsets of the settings block; byte 17 is listed raw at the end.
  out.Add("alternate mode", block[18])
      .Add("windows key flag", block[19])
      .Add("six key", block[20])
      .Add("windows key lock", block[21])
      .Add("polling rate", block[22])
      .Add("custom group", block[25])
      .Add("low latency", block[29])
      .Add("byte 17", block[17]);
  return out.Print();
}

int RunWriteProfile(CDeviceChannel& channel, const CtlArgs& args) {
  CCtlStoredProfiles stored;
  int status = stored.Open(kKeyboardFolderName, 1);
  if (status != kCtlExitOk) return status;
  int n = -1;
  std::string path;
  // An empty string is passed when no N is given.
  status = stored.Choose(args.size() > 2 ? args[2] : "", n, path);
  if (status != kCtlExitOk) return status;

  CKeyboardProfiledata document;
  // The default profile path is set before loading so the load can use it.
  document.SetDefaultProfilePath(stored.DefaultProfilePath());
  const KeyboardProfileState state = LoadKeyboardProfile(document, path);

  // The keyboard as the page knows it after connecting: its layout and the
  // settings block it last read (the base of the block written back).
  KeyboardLayout layout;
  status = DiscoverLayout(channel, layout);
  if (status != kCtlExitOk) return status;
  SettingsBlock last{};
  uint8_t active = 0;
  int result = channel.BeginConfig();
  if (result == kCommandSuccess) result = ReadSettingsBlock(channel, -1, last, active);
  // Unlike RunSettings, EndConfig's result is not checked here; only the read's result decides
  // failure.
  channel.EndConfig();
  if (result != kCommandSuccess) return CtlCommandFailed("reading the settings", result);

  // The page writes device profile 0 and makes it the active one.
  const SettingsBlock block = EncodeSettingsBlock(last, state.light, state.stages,
                                                  KeyboardEffectCodes(DefaultDataFolder()), 0);
  // The encoded block goes to device profile 0, matching the key tables written below.
  result = WriteSettingsBlock(channel, 0, block);
  if (result != kCommandSuccess) return CtlCommandFailed("writing the settings block", result);

  // Macros before the key tables: keys never point at macros the keyboard
  // does not hold.
  CMacroLibrary library(stored.Folder());
  // The same macroCount goes to CollectUsedMacros and WriteKeyTables, so both agree on which macro
  // numbers exist.
  const int macroCount = library.Count();
  const std::vector<int> used = CollectUsedMacros(layout, state.keys, macroCount);
  // With no macro in use, macro memory is not touched at all.
  if (!used.empty()) {
    const MacroWriteResult macros = WriteMacros(channel, library, used);
    // A positive result is the shortfall in four-byte units; a negative one is a command error.
    if (macros.result > 0)
      return CtlFail("the macros the keys use need " + std::to_string(macros.result) +
                     " more four-byte units than the keyboard's macro memory holds; nothing was "
                     "written to it and the key tables were left as they were");
    if (macros.result < 0) return CtlCommandFailed("writing the macros", macros.result);
  }
  result = WriteKeyTables(channel, 0, layout, state.keys, macroCount);
  if (result != kCommandSuccess) return CtlCommandFailed("writing the key tables", result);
  // The count printed is of macros the keys use, all written above.
  std::printf("wrote profile %d (%zu macros)\n", n, used.size());
  return kCtlExitOk;
}

}  // namespace

int RunKeyboardCommand(const CtlArgs& args) {
  const std::string sub = args.size() > 1 ? args[1] : "";
  // layout takes no further argument; settings takes an optional P and write-profile an optional
  // N.
  const bool known = (sub == "layout" && args.size() == 2) ||
                     ((sub == "settings" || sub == "write-profile") && args.size() <= 3);
  if (!known) {
    std::fprintf(stderr, "ruvemoctl: unknown keyboard command or wrong arguments\n");
    PrintUsage();
    return kCtlExitFailed;
  }
  // The channel is opened before dispatch, so every subcommand needs the keyboard present.
  CDeviceChannel channel;
  const int opened = OpenDeviceChannel("keyboard", channel);
  if (opened != kCtlExitOk) return opened;
  if (sub == "layout") return RunLayout(channel);
  if (sub == "settings") return RunSettings(channel, args);
  return RunWriteProfile(channel, args);
}
