#pragma once
// The checks of `ruvemoctl doctor`: why a device is not found or cannot be
// written, looked at from the outside (sysfs, device nodes, udev rule
// folders, /proc, the data folder, the sound server's sockets). Each check
// reads only the places DoctorInputs names, so that a test can set up each
// fault in a small folder; nothing is changed anywhere.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "ctl/doctor/file_access.h"

struct DoctorFinding {
  enum class Severity { kNote, kProblem };
  Severity severity = Severity::kProblem;
  std::string area;     // "device", "access", "rule", "busy", "link", "input", "data", "sound"
  std::string subject;  // the device, file or node it is about
  std::string what;     // what is wrong, in plain words
  std::string todo;     // what to do about it
};

// Whether the user has an active session at a seat (what uaccess gives
// access to).
enum class SeatSession { kYes, kNo, kUnknown };

// The answer of a receiver to the link query.
enum class ReceiverLink { kLinked, kUnlinked, kNotAsked };

struct DoctorInputs {
  // Prefix of /sys, /dev, /proc, /etc/udev, /usr/lib/udev, /lib/udev and
  // /usr/local; empty for the machine's own.
  std::string root;
  // The app data folder (…/Brivo75); it is read, never made.
  std::string dataFolder;
  // The input event nodes of key capture.
  std::string inputFolder;
  // $XDG_RUNTIME_DIR, and the sound servers' environment.
  std::string runtimeFolder;
  std::string pipewireRuntimeFolder;  // $PIPEWIRE_RUNTIME_DIR
  std::string pipewireRemote;         // $PIPEWIRE_REMOTE
  std::string pulseServer;            // $PULSE_SERVER
  std::string alsaCard;               // $RUVEMO_ALSA_CARD
  // The user whose access counts.
  UserCredentials user;
  // This process: its own open nodes never count as another holder.
  pid_t self = 0;
  // The HID nodes of the virtual bus too (empty: the bus is not looked at).
  std::string vhidFolder;
  // Asked only when a node cannot be opened; null: kUnknown.
  std::function<SeatSession()> seatSession;
  // Asked for "keyboard" and "mouse" when only their receiver is present;
  // null: kNotAsked.
  std::function<ReceiverLink(const std::string& device)> receiverLink;
};

std::vector<DoctorFinding> RunDoctorChecks(const DoctorInputs& inputs);

// The single checks RunDoctorChecks runs, in its order.
void CheckDevices(const DoctorInputs& inputs, std::vector<DoctorFinding>& findings);
void CheckUdevRule(const DoctorInputs& inputs, std::vector<DoctorFinding>& findings);
void CheckInputCapture(const DoctorInputs& inputs, std::vector<DoctorFinding>& findings);
void CheckDataFolder(const DoctorInputs& inputs, std::vector<DoctorFinding>& findings);
void CheckSound(const DoctorInputs& inputs, std::vector<DoctorFinding>& findings);

// Whether the headset has a HID node (its sound card is looked at then).
bool HeadsetPresent(const DoctorInputs& inputs);

// Whether any finding is a problem.
bool HasProblem(const std::vector<DoctorFinding>& findings);

// loginctl's view: an active, local session at a seat of uid. `loginctl` is
// the program to run (found on PATH when it has no '/'); kUnknown when it
// cannot be run or does not answer within two seconds.
SeatSession AskLoginctl(const std::string& loginctl, uid_t uid);

// The processes that hold `node` (a path as the system names it, e.g.
// /dev/hidraw3) open, from <root>/proc/*/fd, other than `self`.
struct NodeHolder {
  pid_t pid = 0;
  std::string command;  // the process's comm
};
std::vector<NodeHolder> FindNodeHolders(const std::string& root, const std::string& node,
                                        pid_t self);
