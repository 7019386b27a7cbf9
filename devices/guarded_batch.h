#pragma once
// The receiver guard of the mouse's device accesses, and a batch of commands
// run under it.
//
// Through its receiver a mouse may be switched off or out of range while the
// receiver itself still answers. Every command to such a device first asks
// the receiver whether the device is linked (QueryWirelessLink, which is
// true at once on a cable); when it is not, the operation ends with result 0
// (kCommandNoReply) and nothing more is sent, not even the EndConfig of a
// batch already begun.

#include "link/command_result.h"
#include "link/device_channel.h"

// The channel is open and the device behind it answers now.
inline bool ReceiverLinkUp(CDeviceChannel& channel) {
  return channel.IsOpen() && channel.QueryWirelessLink();
}

// Runs commands one after the other, each behind the guard, until one fails.
class CGuardedBatch {
 public:
  explicit CGuardedBatch(CDeviceChannel& channel) : channel_(channel) {}

  // Checks the guard, then runs command (a callable returning a command
  // result). False, and nothing run, once the guard or a command has failed.
  template <typename Command>
  bool Run(Command&& command) {
    if (!Guard()) return false;
    result_ = command();
    return result_ == kCommandSuccess;
  }
  // The guard alone, for the steps between commands that must not go on
  // without the device.
  bool Guard() {
    if (result_ != kCommandSuccess) return false;
    if (!ReceiverLinkUp(channel_)) {
      result_ = kCommandNoReply;
      guardFailed_ = true;
      return false;
    }
    return true;
  }
  // Closes a batch (EndConfig): runs behind the guard even after a failed
  // command, but not after a failed guard. The first failure stays the result.
  template <typename Command>
  void Close(Command&& command) {
    if (guardFailed_) return;
    if (!ReceiverLinkUp(channel_)) {
      result_ = kCommandNoReply;
      guardFailed_ = true;
      return;
    }
    const int closed = command();
    if (result_ == kCommandSuccess) result_ = closed;
  }
  // kCommandSuccess, kCommandNoReply after a failed guard, or the failing
  // command's result.
  int Result() const { return result_; }
  bool GuardFailed() const { return guardFailed_; }
  CDeviceChannel& Channel() { return channel_; }

 private:
  CDeviceChannel& channel_;
  int result_ = kCommandSuccess;
  bool guardFailed_ = false;
};
