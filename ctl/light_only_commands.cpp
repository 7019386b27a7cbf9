// ruvemoctl pad and headset settings|write-profile: a device profile's
// settings block read as a sync request reads it, and a stored profile's
// lighting written as a lighting change on the device's page writes it, both
// through the device's object. The pad and the headset share the block; only
// byte 4 differs (the headset's direction, the pad's own byte).

#include <cstdio>
#include <filesystem>
#include <string>

#include "ctl/ctl_commands.h"
#include "ctl/ctl_common.h"
#include "devices/headset/headset_device_core.h"
#include "devices/pad/pad_device_core.h"
#include "link/command_result.h"
#include "profiles/data_folders.h"

namespace {

// Highest device profile whose block ends inside the 16-bit offset range.
constexpr long kMaxReadProfile = (0x10000 - kLightBlockReadSize) / kLightBlockReadStride;
constexpr long kMaxWriteProfile = (0x10000 - kLightBlockSize) / kLightBlockWriteStride;

struct LightOnlyDevice {
  const char* name;        // the device on the command line
  const char* folderName;  // its data folder
  bool directionInBlock;   // byte 4 is the direction, else the device's own
};

int RunSettings(CLightOnlyDeviceCore& core, const LightOnlyDevice& device, const CtlArgs& args) {
  int profile = -1;
  if (args.size() > 2 && !ParseCtlIndex(args[2], kMaxReadProfile, profile))
    return CtlFail("P must be a profile number from 0 to " + std::to_string(kMaxReadProfile));
  LightBlockState block{};
  uint8_t active = 0;
  const int result = core.ReadBlockOf(profile, block, active);
  if (result != kCommandSuccess) return CtlCommandFailed("reading the settings", result);
  CCtlRecord out;
  out.Add("profile", profile < 0 ? active : profile)
      .Add("active profile", active)
      .Add("effect", block[1])
      .Add("brightness", block[2])
      .Add("speed", block[3]);
  if (device.directionInBlock) out.Add("direction", block[4]);
  out.Add("multicolour", block[5])
      .Add("red", block[6])
      .Add("green", block[7])
      .Add("blue", block[8]);
  // The device's own bytes, as it keeps them.
  if (!device.directionInBlock) out.Add("byte 4", block[4]);
  for (size_t i = 9; i < block.size(); ++i) out.Add("byte " + std::to_string(i), block[i]);
  return out.Print();
}

int RunWriteProfile(CLightOnlyDeviceCore& core, const LightOnlyDevice& device,
                    const CtlArgs& args) {
  // [N] [--device-profile P], in either order.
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
  int status = stored.Open(device.folderName, core.GetDeviceKind());
  if (status != kCtlExitOk) return status;
  int n = -1;
  std::string path;
  status = stored.Choose(number, n, path);
  if (status != kCtlExitOk) return status;

  // The page's object after a switch to stored profile n: its lighting, and
  // the device's own bytes read before the first write.
  core.SetProfileUuid(std::filesystem::path(path).stem().string());
  core.LoadProfile();
  if (core.GetProfilePath() != path)
    return CtlFail("stored profile " + std::to_string(n) + " is not in the " + device.name +
                   "'s folder");
  if (core.WriteSystemSettings(deviceProfile, 0, 1) != 1)
    return CtlCommandFailed("writing the settings block", core.LastSettingsResult());
  std::printf("wrote profile %d to device profile %d\n", n, deviceProfile);
  return kCtlExitOk;
}

int RunLightOnlyCommand(CLightOnlyDeviceCore& core, const LightOnlyDevice& device,
                        const CtlArgs& args) {
  const std::string sub = args.size() > 1 ? args[1] : "";
  const bool known =
      (sub == "settings" && args.size() <= 3) || (sub == "write-profile" && args.size() <= 5);
  if (!known) {
    std::fprintf(stderr, "ruvemoctl: unknown %s command or wrong arguments\n", device.name);
    PrintUsage();
    return kCtlExitFailed;
  }
  const int opened = OpenDeviceChannel(device.name, core.Channel());
  if (opened != kCtlExitOk) return opened;
  if (sub == "settings") return RunSettings(core, device, args);
  return RunWriteProfile(core, device, args);
}

}  // namespace

int RunPadCommand(const CtlArgs& args) {
  CPadDeviceCore pad;
  return RunLightOnlyCommand(pad, {"pad", kMousePadFolderName, false}, args);
}

int RunHeadsetBlockCommand(const CtlArgs& args) {
  CHeadsetDeviceCore headset;
  return RunLightOnlyCommand(headset, {"headset", kHeadsetFolderName, true}, args);
}
