// ruvemoctl mouse: a device profile's settings block, the DPI stages as the
// mouse page shows them, and a stored profile written to the mouse as the
// mouse page writes it on a profile switch, all through the device code the
// program uses (every command behind the receiver guard).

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

namespace {

// A command that did not go through. Through the receiver a result of 0 may
// mean the mouse stopped answering (switched off, out of range): that is a
// mouse that is not there.
int CommandFailed(CDeviceChannel& channel, const char* what, int result) {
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
  if (result != kCommandSuccess) return CommandFailed(channel, "reading the settings", result);
  const DecodedMouseSettings d =
      DecodeMouseSettings(block, active, MouseEffectCodes(DefaultDataFolder()), {});
  std::printf("profile %d\n", profile < 0 ? active : profile);
  std::printf("active profile %u\n", active);
  std::printf("effect code %u\neffect %u\n", block[1], d.block[1]);
  std::printf("brightness %u\nspeed %u\ndirection %u\nmulticolour %u\n", block[2], d.state.speed,
              block[4], block[5]);
  std::printf("red %u\ngreen %u\nblue %u\n", block[6], block[7], block[8]);
  std::printf("polling rate %u\nactive dpi stage %u\n", block[11], block[12]);
  for (int s = 0; s < kMouseDpiStages; ++s) {
    const size_t at = kMouseDpiStageOffset + kMouseDpiStageSize * s;
    std::printf("dpi stage %d enabled %u xy %u x %u y %u colour %u %u %u\n", s, block[at],
                block[at + 1], U16(block, at + 2), U16(block, at + 4), block[at + 6], block[at + 7],
                block[at + 8]);
  }
  std::printf("flag %u\nscreen width %u\nscreen height %u\n", block[59], U16(block, 60),
              U16(block, 62));
  std::printf("correction min sq %u\ncorrection pix thresh %u\n", block[64], block[65]);
  return kCtlExitOk;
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
  return result == kCommandSuccess ? kCtlExitOk
                                   : CommandFailed(channel, "reading the mouse layout", result);
}

// The selected stored profile's stages as the page shows them after
// connecting: DPI values from the mouse's own step, minimum and sensor.
int RunDpi(CDeviceChannel& channel) {
  CCtlStoredProfiles stored;
  int status = stored.Open(kMouseFolderName, 2);
  if (status != kCtlExitOk) return status;
  int n = -1;
  CMouseProfiledata document;
  MouseProfileState state;
  status = LoadStoredProfile(stored, "", n, document, state);
  if (status != kCtlExitOk) return status;
  MouseLayout layout;
  status = DiscoverLayout(channel, layout);
  if (status != kCtlExitOk) return status;
  const MouseDpiLimits limits = layout.Dpi();
  std::printf("sensor %u\nstep %u\nsteps %u\nminimum %u\n", limits.sensor, limits.step,
              limits.steps, limits.minimum);
  for (size_t s = 0; s < state.stages.size() && s < kMouseDpiStages; ++s) {
    const DpiStageRecord& stage = state.stages[s];
    std::printf("stage %zu dpi %d colour %u %u %u enabled %u\n", s,
                DpiCountToValue(stage.StageDPIX, limits), stage.StageColorR, stage.StageColorG,
                stage.StageColorB, stage.StageActive);
  }
  std::printf("active stage %d\n", state.activeDpiStage);
  return kCtlExitOk;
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
  if (result != kCommandSuccess) return CommandFailed(channel, "reading the settings", result);

  // The page writes device profile 0, made the active one, with flag 1.
  MouseSettingsSource source = MouseSettingsSourceOf(state, 0, 1, U16(last, 60), U16(last, 62));
  source.dpiSteps = layout.Dpi().steps;
  const MouseSettingsBlock block =
      EncodeMouseSettings(source, MouseEffectCodes(DefaultDataFolder()));
  result = WriteMouseSettingsBlock(channel, 0, block);
  if (result != kCommandSuccess)
    return CommandFailed(channel, "writing the settings block", result);

  // Macros before the key table: buttons never point at macros the mouse
  // does not hold.
  CMacroLibrary library(stored.Folder());
  const int macroCount = library.Count();
  const std::vector<int> used = BuildMouseKeyTable(layout, state.keys, macroCount).usedMacros;
  if (!used.empty()) {
    const MacroWriteResult macros =
        WriteMacros(channel, library, used, [&] { return ReceiverLinkUp(channel); });
    if (macros.guardFailed) return CommandFailed(channel, "writing the macros", kCommandNoReply);
    if (macros.result > 0)
      return CtlFail("the macros the buttons use need " + std::to_string(macros.result) +
                     " more four-byte units than the mouse's macro memory holds; nothing was "
                     "written to it and the key table was left as it was");
    if (macros.result < 0) return CommandFailed(channel, "writing the macros", macros.result);
  }
  result = WriteMouseKeyTable(channel, 0, layout, state.keys, macroCount);
  if (result != kCommandSuccess) return CommandFailed(channel, "writing the key table", result);
  std::printf("wrote profile %d (%zu macros)\n", n, used.size());
  return kCtlExitOk;
}

}  // namespace

int RunMouseCommand(const CtlArgs& args) {
  const std::string sub = args.size() > 1 ? args[1] : "";
  const bool known = (sub == "dpi" && args.size() == 2) ||
                     ((sub == "settings" || sub == "write-profile") && args.size() <= 3);
  if (!known) {
    std::fprintf(stderr, "ruvemoctl: unknown mouse command or wrong arguments\n");
    PrintUsage();
    return kCtlExitFailed;
  }
  CDeviceChannel channel;
  const int opened = OpenDeviceChannel("mouse", channel);
  if (opened != kCtlExitOk) return opened;
  if (sub == "settings") return RunSettings(channel, args);
  if (sub == "dpi") return RunDpi(channel);
  return RunWriteProfile(channel, args);
}
