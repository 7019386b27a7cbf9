#pragma once
// The real input devices of capture, through libevdev: the event nodes
// under /dev/input this user can open, classified as keyboards and pointers,
// and the uinput device that passes lock keys (and the pointer of a keyboard
// that has one) on while keyboards are grabbed. No Qt.

#include <memory>
#include <string>
#include <vector>

#include "platform/input_event_source.h"

// The name of this program's own uinput device (never captured).
inline constexpr char kLockKeyDeviceName[] = "Ruvemo lock keys";

// The folder of the input event nodes: $RUVEMO_INPUT_DIR when set (tests set
// it to a folder without devices so that the machine's own keyboards are
// never grabbed; users can set it to keep capture inside the window), else
// /dev/input.
std::string InputDeviceFolder();

// Every keyboard and pointer among folder/event* that can be opened for
// reading. Nodes that cannot be opened are left out (the usual case for an
// account outside the input group).
std::vector<std::unique_ptr<IInputEventSource>> OpenInputDevices(
    const std::string& folder = InputDeviceFolder());

// The pass-on output on /dev/uinput (the lock keys, and the pointer of a
// grabbed keyboard that has one); null when it cannot be opened or when
// $RUVEMO_INPUT_DIR moves input away from the machine's devices.
std::unique_ptr<ILockKeyOutput> OpenLockKeyOutput();
