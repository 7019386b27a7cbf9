#pragma once
// The 6-byte status block a device with a battery reports (the keyboard, the
// mouse and the headset read it alike).

#include <array>
#include <cstddef>
#include <cstdint>

class CDeviceChannel;

inline constexpr size_t kPowerStatusSize = 6;

struct PowerStatus {
  std::array<uint8_t, kPowerStatusSize> bytes{};  // byte 3: 1 through the receiver, 0 wired
  uint8_t batteryLow = 0;                         // byte 4, for the main window's message
};

// With the channel open and the wireless link up: ReadStatus of 6 bytes at
// offset 0, byte 3 replaced by the connection the channel uses. False when
// nothing was read.
bool ReadPowerStatus(CDeviceChannel& channel, PowerStatus& status);
