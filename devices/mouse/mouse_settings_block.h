#pragma once
// The mouse's settings block (one per device profile, in parameter memory at
// profile × 128; 71 bytes are read, the first 66 written; parameter offset 0
// holds the active profile) and its translation to and from the profile, and
// the DPI values the page shows for the step counts the block carries.
// Bytes 0 to 8 are those of every device (devices/settings_block.h), except
// that an effect number above 9 is sent as effect 0 and the direction (byte
// 4) is written only.
//
// Byte    meaning                               profile field
//  9, 10  0                                     —
// 11      polling rate index (written only)     ReportStages StageActive
// 12      active DPI stage                      DPIStages StageActive
// 13      0                                     —
// 14+9s   DPI stage s (0 to 4): enabled, X/Y    DPIStages StageDPIs[s]
//  ..     flag, DPI X (16-bit), DPI Y (16-bit), (written only; zero for
// 22+9s   red, green, blue                      stages the profile lacks)
// 59      the caller's flag (the page passes 1) —
// 60-61   screen width in pixels (16-bit)       —
// 62-63   screen height in pixels (16-bit)      —
// 64      CorrectMinSq    } of the first CorrectInfo entry with
// 65      CorrectPixThresh} CorrectSelect set, else 0
// 66-70   read, not used                        —
//
// Stored values outside the range the mouse knows are never sent: brightness
// and speed above level 4 go as level 4, a polling rate outside the five
// options and an active DPI stage the block does not carry as the first, a
// DPI count above the mouse's number of steps (once known) as that number,
// and a flag as 0 or 1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/mouse/mouse_layout.h"
#include "devices/settings_block.h"
#include "profiles/profile_records.h"

class CDeviceChannel;

inline constexpr size_t kMouseSettingsSize = 71;
inline constexpr size_t kMouseSettingsWritten = 66;
inline constexpr uint32_t kMouseSettingsStride = 128;
inline constexpr int kMouseDpiStages = 5;
inline constexpr size_t kMouseDpiStageOffset = 14;
inline constexpr size_t kMouseDpiStageSize = 9;
inline constexpr int kMousePollingRates = 5;

using MouseSettingsBlock = std::array<uint8_t, kMouseSettingsSize>;

// What the device object mirrors from the block.
struct MouseDeviceState : DeviceLightState {
  uint8_t activeDpiStage = 0;
  uint8_t pollingRate = 0;
};

// What a settings block is built from: the profile and the caller's values.
struct MouseSettingsSource {
  LightInfoRecord light;
  std::vector<DpiStageRecord> stages;  // the profile's stages; the first five are sent
  int activeDpiStage = 0;
  MouseSystemStages system;
  std::vector<CorrectRecord> corrections;
  uint8_t activeProfile = 0;
  uint8_t flag = 1;
  uint16_t screenWidth = 0;
  uint16_t screenHeight = 0;
  uint16_t dpiSteps = 0;  // the mouse's number of DPI steps; 0: not known
};

// The active DPI stage a block of `stages` stages (at most five) can carry:
// itself when the block has that stage, else the first.
int SentDpiStage(int stage, size_t stages);

// The block to write (all 71 bytes; the last five zero), range-checked as
// above.
MouseSettingsBlock EncodeMouseSettings(const MouseSettingsSource& source,
                                       const std::vector<int>& effectCodes);

struct DecodedMouseSettings {
  MouseSettingsBlock block{};  // byte 0 the active profile, byte 1 the effect number, byte 9 zero
  MouseDeviceState state;
  LightInfoRecord light;  // previous LightInfo with the block's lighting
  bool effectChanged = false;
};

// A block as read: effect code → effect number (the first list entry with
// that code; an unknown code stays as it is), speed back to the page's
// numbering (a device speed above 4 reads as page speed 0). Direction is not
// read: the state and the LightInfo keep the previous one.
DecodedMouseSettings DecodeMouseSettings(const MouseSettingsBlock& raw, uint8_t activeProfile,
                                         const std::vector<int>& effectCodes,
                                         const LightInfoRecord& previousLight);

// ---- DPI values ----
// Stages carry step counts. The page shows count × step + minimum; the
// sensor kDpiWideSensor counts each step above 48 as 200 DPI.
inline constexpr uint16_t kDpiWideSensor = 0x3325;
inline constexpr int kDpiWideFromCount = 48;
inline constexpr int kDpiWideStep = 200;

int DpiCountToValue(int count, const MouseDpiLimits& limits);
// The inverse for a typed value: below the minimum reads as the minimum; on
// the wide sensor a value past the one of count 48 counts the rest in steps
// of 200; the count is rounded down and held to 0..steps (when the limits
// give a number of steps).
int DpiValueToCount(int value, const MouseDpiLimits& limits);

// ---- Transfers, each command behind the receiver guard ----

// ReadParameters of the active profile (offset 0), then 71 bytes of the block
// of profile (the active one when profile < 0). raw is zero and active 0
// unless both reads succeeded. Returns kCommandSuccess, kCommandNoReply
// (channel closed or guard failed) or the failing command's result.
int ReadMouseSettingsBlock(CDeviceChannel& channel, int profile, MouseSettingsBlock& raw,
                           uint8_t& activeProfile);

// BeginConfig, WriteParameters of the first 66 bytes at profile × 128,
// EndConfig. A failed guard ends the batch at once, without EndConfig
// (guardFailed set, result kCommandNoReply); a failed command does not, and
// the first failing result is returned.
int WriteMouseSettingsBlock(CDeviceChannel& channel, int profile, const MouseSettingsBlock& block,
                            bool* guardFailed = nullptr);
