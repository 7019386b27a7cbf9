#pragma once
// The command groups of ruvemoctl. Each takes the arguments after the program
// name and returns the exit status: 0 success, 1 device not present, 2 a
// command failed or was refused (the reason on standard error).

#include <string>
#include <vector>

using CtlArgs = std::vector<std::string>;

class CDeviceChannel;

inline constexpr int kCtlExitOk = 0;
inline constexpr int kCtlExitNotPresent = 1;
inline constexpr int kCtlExitFailed = 2;

// list, info, read-params, raw, keyboard, mouse, pad, headset (device
// commands). Refused
// while the program runs, unless --force is given.
int RunDeviceCommand(const CtlArgs& args);

// keyboard layout|settings [P]|write-profile [N]; args[0] is "keyboard".
int RunKeyboardCommand(const CtlArgs& args);

// mouse settings [P]|write-profile [N]; args[0] is "mouse".
int RunMouseCommand(const CtlArgs& args);

// A mouse command that did not go through: through the receiver a result of
// 0 with the link down is a mouse that is not there (switched off, out of
// range; kCtlExitNotPresent), else kCtlExitFailed. The reason on standard
// error.
int MouseCommandFailed(CDeviceChannel& channel, const char* what, int result);

// pad settings [P]|write-profile [N] [--device-profile P]; args[0] is "pad".
int RunPadCommand(const CtlArgs& args);

// headset SUBCOMMAND ...: the group kHeadsetCommands (device_commands.cpp)
// names for args[1]; args[0] is "headset".
int RunHeadsetCommand(const CtlArgs& args);
// headset audio [--OPTION VALUE]; args[1] is "audio".
int RunHeadsetAudioCommand(const CtlArgs& args);
// headset settings [P]|write-profile [N] [--device-profile P]; args[1] is
// the subcommand.
int RunHeadsetBlockCommand(const CtlArgs& args);

// DEVICE lighting|polling|options|dpi|keys ...: the settings a device page
// offers (settings_commands.cpp). IsSettingsCommand: whether args (args[0]
// the device) name one the device has.
bool IsSettingsCommand(const CtlArgs& args);
int RunSettingsCommand(const CtlArgs& args);
// The same through the running program's scripting interface on the
// session bus (settings_bus.cpp). `served` false: the program does not
// serve this command (no such interface, or a setting it does not offer),
// and nothing was done.
int RunSettingsOverBus(const CtlArgs& args, bool& served);
// profile DEVICE OPERATION ... through the running program: `operation` is
// what follows the device (bus name `device`); `served` as above.
int RunProfileOverBus(const std::string& device, const CtlArgs& operation, bool& served);

// Opens the command interface of device (keyboard, mouse, pad, headset) on
// the channel: the wired one when present, else the receiver's. Returns an
// exit status; the reason of a failure is on standard error.
int OpenDeviceChannel(const std::string& device, CDeviceChannel& channel);

// The HID version numbers of the wired command interfaces of the product
// table's devices, in its order; 0 for one that is not present or cannot be
// opened.
std::vector<int> WiredFirmwareVersions();

// update check [--url URL]: asks the update server about the application and
// each connected device.
int RunUpdateCommand(const CtlArgs& args);

// Non-empty (why) while the program owns its name on the session bus; empty
// when it does not, or when there is no session bus to ask.
std::string ProgramRunningReason();

// profile, macro (stored data of a device folder). While the program runs,
// profile commands go through it and macro commands are refused, unless
// --force is given.
int RunDataCommand(const CtlArgs& args);

// doctor [--json] [--root DIR]: why a device is not found or not writable.
// 0 when nothing is wrong, 1 when something is.
int RunDoctorCommand(const CtlArgs& args);

void PrintUsage();
