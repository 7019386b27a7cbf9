// ruvemoctl pad: a device profile's settings block read as a sync request
// reads it, and a stored profile's lighting written to the pad as a lighting
// change on the pad's page writes it, both through the pad's device object.

#include <cstdio>
#include <filesystem>
#include <string>

#include "ctl/ctl_commands.h"
#include "ctl/ctl_common.h"
#include "devices/pad/pad_device_core.h"
#include "link/command_result.h"
#include "profiles/data_folders.h"

namespace {

// Highest device profile whose block ends inside the 16-bit offset range.
constexpr long kMaxReadProfile = (0x10000 - kPadReadSize) / kPadReadStride;
constexpr long kMaxWriteProfile = (0x10000 - kPadSettingsSize) / kPadWriteStride;

int RunSettings(CPadDeviceCore& pad, const CtlArgs& args) {
  int profile = -1;
  if (args.size() > 2 && !ParseCtlIndex(args[2], kMaxReadProfile, profile))
    return CtlFail("P must be a profile number from 0 to " + std::to_string(kMaxReadProfile));
  PadDeviceState block{};
  uint8_t active = 0;
  const int result = pad.ReadSettingsBlock(profile, block, active);
  if (result != kCommandSuccess) return CtlCommandFailed("reading the settings", result);
  std::printf("profile: %d\n", profile < 0 ? active : profile);
  std::printf("active profile: %u\n", block[0]);
  std::printf("effect: %u\n", block[1]);
  std::printf("brightness: %u\n", block[2]);
  std::printf("speed: %u\n", block[3]);
  std::printf("multicolour: %u\n", block[5]);
  std::printf("red: %u\ngreen: %u\nblue: %u\n", block[6], block[7], block[8]);
  // The pad's own bytes, as it keeps them.
  std::printf("byte 4: %u\n", block[4]);
  for (size_t i = 9; i < block.size(); ++i) std::printf("byte %zu: %u\n", i, block[i]);
  return kCtlExitOk;
}

int RunWriteProfile(CPadDeviceCore& pad, const CtlArgs& args) {
  std::string number;
  int deviceProfile = 0;  // the page writes device profile 0
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--device-profile") {
      if (i + 1 == args.size() || !ParseCtlIndex(args[i + 1], kMaxWriteProfile, deviceProfile))
        return CtlFail("--device-profile takes a profile number from 0 to " +
                       std::to_string(kMaxWriteProfile));
      ++i;
    } else if (number.empty()) {
      number = args[i];
    } else {
      return CtlFail("unexpected argument '" + args[i] + "'");
    }
  }
  CCtlStoredProfiles stored;
  int status = stored.Open(kMousePadFolderName, 3);
  if (status != kCtlExitOk) return status;
  int n = -1;
  std::string path;
  status = stored.Choose(number, n, path);
  if (status != kCtlExitOk) return status;

  // The page's object after a switch to stored profile n: its lighting, and
  // the pad's own bytes read before the first write.
  pad.SetProfileUuid(std::filesystem::path(path).stem().string());
  pad.LoadProfile();
  const int result = pad.WriteSettingsBlock(deviceProfile);
  if (result != kCommandSuccess) return CtlCommandFailed("writing the settings block", result);
  std::printf("wrote profile %d to device profile %d\n", n, deviceProfile);
  return kCtlExitOk;
}

}  // namespace

int RunPadCommand(const CtlArgs& args) {
  const std::string sub = args.size() > 1 ? args[1] : "";
  const bool known = (sub == "settings" && args.size() <= 3) || sub == "write-profile";
  if (!known) {
    std::fprintf(stderr, "ruvemoctl: unknown pad command or wrong arguments\n");
    PrintUsage();
    return kCtlExitFailed;
  }
  CPadDeviceCore pad;
  const int opened = OpenDeviceChannel("pad", pad.Channel());
  if (opened != kCtlExitOk) return opened;
  if (sub == "settings") return RunSettings(pad, args);
  return RunWriteProfile(pad, args);
}
