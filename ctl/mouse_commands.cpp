// ruvemoctl mouse: a device profile's settings block and a stored profile
// written to the mouse as the mouse page writes it on a profile switch, all
// through the device code the program uses (every command behind the
// receiver guard).

#include <cstdio>
#include <string>
#include <vector>

#include "ctl/ctl_commands.h"
#include "ctl/ctl_common.h"
#include "devices/guarded_batch.h"
#include "devices/keyboard/keyboard_layout.h"  // kLayoutTooManyKeys
#include "devices/macro_image_write.h"
#include "devices/mouse/mouse_key_tables.h"
#include "devices/mouse/mouse_layout.h"
#include "devices/mouse/mouse_profile_state.h"
#include "devices/mouse/mouse_settings_block.h"
#include "link/command_result.h"
#include "link/device_channel.h"
#include "profiles/data_folders.h"
#include "profiles/macro_library.h"
#include "profiles/mouse_profiledata.h"

int MouseCommandFailed(CDeviceChannel& channel, const char* what, int result) {
  if (result == kCommandNoReply && channel.IsDongleMode() && !ReceiverLinkUp(channel)) {
    std::fprintf(stderr,
                 "ruvemoctl: %s: no mouse answers through the receiver (switched off or out "
                 "of range)\n",
                 what);
    return kCtlExitNotPresent;
  }
  if (result == kLayoutTooManyKeys)
    return CtlFail(std::string(what) + ": the mouse reports more keys than a key table holds");
  return CtlCommandFailed(what, result);
}

namespace {

// Highest profile whose block ends inside the 16-bit offset range.
constexpr long kMaxSettingsProfile = (0x10000 - kMouseSettingsSize) / kMouseSettingsStride;

uint16_t U16(const MouseSettingsBlock& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

int RunSettings(CDeviceChannel& channel, const CtlArgs& args) {
  int profile = -1;
  if (args.size() > 2 && !ParseCtlIndex(args[2], kMaxSettingsProfile, profile))
    return CtlFail("P must be a profile number from 0 to " + std::to_string(kMaxSettingsProfile));
  MouseSettingsBlock block{};
  uint8_t active = 0;
  const int result = ReadMouseSettingsBlock(channel, profile, block, active);
  if (result != kCommandSuccess) return MouseCommandFailed(channel, "reading the settings", result);
  const DecodedMouseSettings d =
      DecodeMouseSettings(block, active, MouseEffectCodes(DefaultDataFolder()), {});
  CCtlRecord out(" ");
  out.Add("profile", profile < 0 ? active : profile)
      .Add("active profile", active)
      .Add("effect code", block[1])
      .Add("effect", d.block[1]);
  AddCtlLightBytes(out, block.data(), d.state.speed);
  out.Add("polling rate", block[11]).Add("active dpi stage", block[12]);
  // Each stage on one line: enabled, xy, x, y, colour.
  for (int s = 0; s < kMouseDpiStages; ++s) {
    const size_t at = kMouseDpiStageOffset + kMouseDpiStageSize * s;
    Json::Value stage;
    if (CtlJson()) {
      stage["enabled"] = block[at];
      stage["xy"] = block[at + 1];
      stage["x"] = U16(block, at + 2);
      stage["y"] = U16(block, at + 4);
      for (size_t c = 6; c < 9; ++c) stage["colour"].append(block[at + c]);
    } else {
      char line[96];
      std::snprintf(line, sizeof line, "enabled %u xy %u x %u y %u colour %u %u %u", block[at],
                    block[at + 1], U16(block, at + 2), U16(block, at + 4), block[at + 6],
                    block[at + 7], block[at + 8]);
      stage = line;
    }
    out.Add("dpi stage " + std::to_string(s), stage);
  }
  out.Add("flag", block[59])
      .Add("screen width", U16(block, 60))
      .Add("screen height", U16(block, 62))
      .Add("correction min sq", block[64])
      .Add("correction pix thresh", block[65]);
  return out.Print();
}

// Stored profile `number` (empty: the selected one) loaded as the page loads
// it.
int LoadStoredProfile(CCtlStoredProfiles& stored, const std::string& number, int& n,
                      CMouseProfiledata& document, MouseProfileState& state) {
  std::string path;
  const int status = stored.Choose(number, n, path);
  if (status != kCtlExitOk) return status;
  document.SetDefaultProfilePath(stored.DefaultProfilePath());
  state = LoadMouseProfile(document, path);
  return kCtlExitOk;
}

int DiscoverLayout(CDeviceChannel& channel, MouseLayout& layout) {
  const int result = ReadMouseLayout(channel, layout);
  return result == kCommandSuccess
             ? kCtlExitOk
             : MouseCommandFailed(channel, "reading the mouse layout", result);
}

int RunWriteProfile(CDeviceChannel& channel, const CtlArgs& args) {
  CCtlStoredProfiles stored;
  int status = stored.Open(kMouseFolderName, 2);
  if (status != kCtlExitOk) return status;
  int n = -1;
  CMouseProfiledata document;
  MouseProfileState state;
  status = LoadStoredProfile(stored, args.size() > 2 ? args[2] : "", n, document, state);
  if (status != kCtlExitOk) return status;

  // The mouse as the page knows it after connecting: its layout. The screen
  // size is the one the mouse holds for its active profile (the program
  // keeps the mouse told of the screen; this tool has none of its own).
  MouseLayout layout;
  status = DiscoverLayout(channel, layout);
  if (status != kCtlExitOk) return status;
  MouseSettingsBlock last{};
  uint8_t active = 0;
  int result = ReadMouseSettingsBlock(channel, -1, last, active);
  if (result != kCommandSuccess) return MouseCommandFailed(channel, "reading the settings", result);

  // The page writes device profile 0, made the active one, with flag 1.
  MouseSettingsSource source = MouseSettingsSourceOf(state, 0, 1, U16(last, 60), U16(last, 62));
  source.dpiSteps = layout.Dpi().steps;
  const MouseSettingsBlock block =
      EncodeMouseSettings(source, MouseEffectCodes(DefaultDataFolder()));
  result = WriteMouseSettingsBlock(channel, 0, block);
  if (result != kCommandSuccess)
    return MouseCommandFailed(channel, "writing the settings block", result);

  // Macros before the key table: buttons never point at macros the mouse
  // does not hold.
  CMacroLibrary library(stored.Folder());
  const int macroCount = library.Count();
  const std::vector<int> used = BuildMouseKeyTable(layout, state.keys, macroCount).usedMacros;
  if (!used.empty()) {
    const MacroWriteResult macros =
        WriteMacros(channel, library, used, [&] { return ReceiverLinkUp(channel); });
    if (macros.guardFailed)
      return MouseCommandFailed(channel, "writing the macros", kCommandNoReply);
    if (macros.result > 0)
      return CtlFail("the macros the buttons use need " + std::to_string(macros.result) +
                     " more four-byte units than the mouse's macro memory holds; nothing was "
                     "written to it and the key table was left as it was");
    if (macros.result < 0) return MouseCommandFailed(channel, "writing the macros", macros.result);
  }
  result = WriteMouseKeyTable(channel, 0, layout, state.keys, macroCount);
  if (result != kCommandSuccess)
    return MouseCommandFailed(channel, "writing the key table", result);
  std::printf("wrote profile %d (%zu macros)\n", n, used.size());
  return kCtlExitOk;
}

}  // namespace

int RunMouseCommand(const CtlArgs& args) {
  const std::string sub = args.size() > 1 ? args[1] : "";
  const bool known = (sub == "settings" || sub == "write-profile") && args.size() <= 3;
  if (!known) {
    std::fprintf(stderr, "ruvemoctl: unknown mouse command or wrong arguments\n");
    PrintUsage();
    return kCtlExitFailed;
  }
  CDeviceChannel channel;
  const int opened = OpenDeviceChannel("mouse", channel);
  if (opened != kCtlExitOk) return opened;
  if (sub == "settings") return RunSettings(channel, args);
  return RunWriteProfile(channel, args);
}
