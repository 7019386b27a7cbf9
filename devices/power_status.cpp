/*
 * Reads a battery device's status block over its channel and records in it whether the channel
 * goes through the receiver.
 */
#include "devices/power_status.h"

#include "link/command_result.h"
#include "link/device_channel.h"

bool ReadPowerStatus(CDeviceChannel& channel, PowerStatus& status) {
  if (!channel.IsOpen() || !channel.QueryWirelessLink()) return false;
  std::array<uint8_t, kPowerStatusSize> bytes{};
  if (channel.ReadStatus(bytes.data(), kPowerStatusSize, 0) != kCommandSuccess) return false;
  // Byte 3 comes from the channel's mode and replaces whatever the device reported there.
  bytes[3] = channel.IsDongleMode() ? 1 : 0;
  status.bytes = bytes;
  status.batteryLow = bytes[4];
  return true;
}
