// ruvemoctl headset: a device profile's settings block, and a stored
// profile's lighting written to the headset as a lighting change on the
// headset page writes it, both through the headset's device object core.

#include <cstdio>
#include <string>

#include "ctl/ctl_commands.h"
#include "ctl/ctl_parse.h"
#include "devices/headset/headset_device_core.h"
#include "link/command_result.h"
#include "profiles/data_folders.h"
#include "profiles/profile_list.h"

namespace {

// Handles the headset subcommands of ruvemoctl. RunHeadsetCommand checks the subcommand and
// argument count, opens the headset channel held by a CHeadsetDeviceCore, and hands that core to
// RunSettings or RunWriteProfile. RunSettings reads one device profile's lighting block, or the
// active one, and prints its bytes by name. RunWriteProfile picks a stored profile from the
// profile list and loads it into the core by its file stem. It then checks that the core resolved
// the same path and has the core write its settings block to a device profile. Device failures are
// reported with their numeric result through CommandFailed.
int CommandFailed(const char* what, int result) {
  return CtlFail(std::string(what) + " failed with result " + std::to_string(result));
}

// Highest profiles whose blocks end inside the 16-bit offset range.
constexpr long kMaxReadProfile = (0x10000 - kLightBlockReadSize) / kLightBlockReadStride;
// Uses the write block size and stride, so write-profile's --device-profile limit is set apart
// from the settings limit.
constexpr long kMaxWriteProfile = (0x10000 - kLightBlockSize) / kLightBlockWriteStride;

int RunSettings(CHeadsetDeviceCore& core, const CtlArgs& args) {
  // Stays -1 when P is omitted; the printout then reports the active profile number that the read
  // filled in.
  int profile = -1;
  if (args.size() > 2 && !ParseCtlIndex(args[2], kMaxReadProfile, profile))
    return CtlFail("P must be a profile number from 0 to " + std::to_string(kMaxReadProfile));
  LightBlockState block{};
  uint8_t active = 0;
  const int result = core.ReadBlockOf(profile, block, active);
  if (result != kCommandSuccess) return CommandFailed("reading the settings", result);
  std::printf("profile: %d\n", profile < 0 ? active : profile);
  std::printf("active profile: %u\n", active);
  std::printf("effect: %u\n", block[1]);
  std::printf("brightness: %u\n", block[2]);
  std::printf("speed: %u\n", block[3]);
  std::printf("direction: %u\n", block[4]);
  std::printf("multicolour: %u\n", block[5]);
  std::printf("red: %u\ngreen: %u\nblue: %u\n", block[6], block[7], block[8]);
  // Bytes from 9 to the block's end have no names here and are printed raw by index.
  for (size_t i = 9; i < block.size(); ++i) std::printf("byte %zu: %u\n", i, block[i]);
  return kCtlExitOk;
}

int RunWriteProfile(CHeadsetDeviceCore& core, const CtlArgs& args) {
  // [N] [--device-profile P], in either order.
  const std::string* number = nullptr;
  // Stays 0 unless --device-profile is given.
  int deviceProfile = 0;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--device-profile") {
      // The i + 1 check catches --device-profile given as the last argument with no value.
      if (i + 1 >= args.size() || !ParseCtlIndex(args[i + 1], kMaxWriteProfile, deviceProfile))
        return CtlFail("--device-profile takes a profile number from 0 to " +
                       std::to_string(kMaxWriteProfile));
      // Skips the value just consumed so it is not taken as N.
      ++i;
    } else if (number == nullptr) {
      // The first argument that is not an option is N; the pointer stays valid because args
      // outlives this function.
      number = &args[i];
    } else {
      return CtlFail("unexpected argument '" + args[i] + "'");
    }
  }
  // An empty folder string is how failure to make the folder is signalled.
  const std::string folder = UserDeviceFolder(kHeadsetFolderName);
  if (folder.empty()) return CtlFail("the headset's data folder cannot be made");
  CProfileList profiles;
  // Kind and folders must be set before InitProfiles reads the list.
  profiles.SetDeviceType(core.GetDeviceKind());
  profiles.SetFolders(folder, DefaultProfilePath(kHeadsetFolderName));
  if (!profiles.InitProfiles())
    return CtlFail("cannot read the profile list: " + profiles.LastError());
  // GetProfileCount reads the list that GetProfilePathAt looks paths up in.
  const int count = profiles.GetProfileCount();
  // Defaults to the selected profile; a given N replaces it.
  int n = profiles.GetSelectedIndex();
  if (number != nullptr && !ParseCtlIndex(*number, count - 1, n))
    return CtlFail("N must be a stored profile number from 0 to " + std::to_string(count - 1));
  // Catches the no-N case when the selected index is negative or past the list, including an empty
  // list.
  if (n < 0 || n >= count) return CtlFail("no profile is selected");
  const std::string path = profiles.GetProfilePathAt(n);
  const std::string suffix = ".Json";
  const size_t slash = path.rfind('/');
  // The suffix match is case-sensitive, so a path ending ".json" is refused.
  if (path.size() <= suffix.size() ||
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
    return CtlFail("stored profile " + std::to_string(n) + " has no file name");
  // Example: "/x/ab.Json" gives slash 2, stem 3, length 10 - 5 - 3 = 2, so the uuid is "ab".
  const size_t stem = slash == std::string::npos ? 0 : slash + 1;
  core.SetProfileUuid(path.substr(stem, path.size() - suffix.size() - stem));
  core.LoadProfile();
  // LoadProfile resolves its own path from the uuid; a different path means the chosen file is not
  // the one the core would load.
  if (core.GetProfilePath() != path)
    return CtlFail("stored profile " + std::to_string(n) + " is not in the headset's folder");

  // The page writes the block after every lighting change, the headset's own
  // bytes as it holds them.
  if (core.WriteSystemSettings(deviceProfile, 0, 1) != 1)
    return CommandFailed("writing the settings block", core.LastSettingsResult());
  std::printf("wrote profile %d to device profile %d\n", n, deviceProfile);
  return kCtlExitOk;
}

}  // namespace

int RunHeadsetCommand(const CtlArgs& args) {
  const std::string sub = args.size() > 1 ? args[1] : "";
  // Limits count args[0] as the device word: settings takes at most P, and write-profile takes at
  // most N plus --device-profile P.
  const bool known =
      (sub == "settings" && args.size() <= 3) || (sub == "write-profile" && args.size() <= 5);
  if (!known) {
    std::fprintf(stderr, "ruvemoctl: unknown headset command or wrong arguments\n");
    PrintUsage();
    return kCtlExitFailed;
  }
  // The channel opens before the subcommands parse their arguments, so a missing device is
  // reported before a bad N or P.
  CHeadsetDeviceCore core;
  const int opened = OpenDeviceChannel("headset", core.Channel());
  if (opened != kCtlExitOk) return opened;
  if (sub == "settings") return RunSettings(core, args);
  return RunWriteProfile(core, args);
}
