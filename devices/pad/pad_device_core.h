#pragma once
// CPadDeviceCore: the device side of a mouse pad's object (device kind 3, by
// cable only). The pad has no keys and no macros, only lighting: it keeps a
// 21-byte device state that mirrors the profile's lighting and is written to
// the pad as its settings block, previews its nine effects on 15 lights and
// listens on its wired event interface.
//
// Settings block (the device state):
//
// Byte   meaning                   source when written
//  0     active profile            as last read
//  1     effect code               the state's effect number via the effect codes
//  2     brightness level          LightInfo Light
//  3     speed, 4 − page speed     LightInfo Speed
//  4     the pad's own             as read
//  5     multicolour               LightInfo MultiColor
//  6-8   red, green, blue          LightInfo Red, Green, Blue
//  9-20  the pad's own             as read
//
// In the object byte 1 holds the effect number and byte 3 the page speed;
// both are converted only in the copy that is sent. The block is read at
// parameter offset active profile × 31 and written at profile × 64.
//
// The bytes the program does not own are the pad's: before the first write
// the object reads the block once (when no sync has read it yet), so that the
// write gives them back as the pad holds them instead of zeros.
//
// Threads: everything runs on the UI thread except the lighting thread (the
// pad's steps, the custom-effect player, the overlay; nothing is streamed to
// the pad) and the listener thread (event 1025 arms the sync timer). The
// device state is guarded by stateLock_.

#include <array>
#include <cstdint>

#include "devices/usb_device_core.h"
#include "profiles/basic_profiledata.h"

inline constexpr size_t kPadSettingsSize = 21;
// The pad's settings block lies at active profile × 31 for reading and at
// profile × 64 for writing.
inline constexpr uint32_t kPadReadStride = 31;
inline constexpr uint32_t kPadWriteStride = 64;
inline constexpr size_t kPadReadSize = 30;
inline constexpr int kPadSyncTimerMs = 500;
// The pad's row of the default lighting file and of the light library.
inline constexpr int kPadLightTableIndex = 2;

using PadDeviceState = std::array<uint8_t, kPadSettingsSize>;

class CPadDeviceCore : public CUsbDeviceCore {
 public:
  CPadDeviceCore();
  ~CPadDeviceCore() override;

  // ---- Operations of the object base ----
  void OnDeviceConnected() override;
  // Reads the settings, then the page shows the state.
  void OnDeviceSyncRequest() override;
  // Writes the device state as the block of `profile` (the other arguments
  // are not used). 1 when the pad took it, 0 otherwise.
  int WriteSystemSettings(int profile, int value, int extra) override;

  // ---- Pad operations ----
  // BeginConfig, ReadDeviceInfo, EndConfig (nothing with the channel closed).
  void ReadDeviceInfoOnly();
  // Reads the active profile and its block into the device state; the light
  // record follows in memory, the profile document is not touched. 1, or 0
  // when a read failed (the state is kept then). *activeProfile: the active
  // profile read (0 when its read failed).
  int ReadDeviceSettings(int* activeProfile);
  // Reads the block of device profile `profile` (the active one when < 0) as
  // the object keeps its state (byte 0 the active profile, byte 1 the effect
  // number, byte 3 the page speed), without taking it in. kCommandSuccess or
  // the failing result (block and active as ReadParameterBlock leaves them).
  int ReadSettingsBlock(int profile, PadDeviceState& block, uint8_t& active);
  // WriteSystemSettings telling why: kCommandSuccess, or the result of the
  // read before the first write or of the write that failed.
  int WriteSettingsBlock(int profile);

  // ---- State for the page and the tests ----
  PadDeviceState DeviceState() const;
  PadDeviceState PreviousDeviceState() const;
  // Whether the block has been read from the pad since the object was made.
  bool SettingsRead() const;
  CBasicProfiledata& Document() { return document_; }

 protected:
  CBasicProfiledata* ProfileDocument() override { return &document_; }
  void MirrorLightIntoState(const LightInfoRecord& light) override;
  // The counters and the reactive buffers start again.
  void RestartEffect(int effect) override;
  const char* DebugName() const override { return "鼠标垫"; }
  int LightingThreshold() const override;
  void RunEffectStep(uint64_t nowMs) override;
  // Only 1025: the sync timer with 500 ms.
  void OnDeviceEvent(int code) override;
  int SyncTimerDelayMs() const override { return kPadSyncTimerMs; }
  int ListenerStopWaitMs() const override { return 1000; }

 private:
  CBasicProfiledata document_;
  PadDeviceState state_{};
  PadDeviceState previousState_{};
  bool settingsRead_ = false;  // under stateLock_
};
