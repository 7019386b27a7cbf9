#pragma once
// CLightOnlyDeviceCore: what the device classes without keys and macros share
// (the mouse pad, the headset). Such a device has only lighting: a 21-byte
// settings block per device profile that the object keeps as its device
// state, nine effects whose speed table is the same for every row, and one
// wired event interface whose event 1025 asks for a sync.
//
// Settings block (the device state):
//
// Byte   meaning                   source when written
//  0     active profile            as last read
//  1     effect code               the state's effect number via the effect codes
//  2     brightness level          LightInfo Light
//  3     speed, 4 − page speed     LightInfo Speed
//  4     direction, or the device's own (Traits::directionInBlock)
//  5     multicolour               LightInfo MultiColor
//  6-8   red, green, blue          LightInfo Red, Green, Blue
//  9-20  the device's own          as read
//
// In the object byte 1 holds the effect number and byte 3 the page speed;
// both are converted only in the copy that is sent, so writing twice sends
// the same block twice. The block is read at parameter offset active
// profile × 31 (30 bytes) and written at profile × 64 (21 bytes).
//
// The bytes the program does not own are the device's: before the first
// write the object reads the block once (when no sync has read it yet), so
// that the write gives them back as the device holds them instead of zeros.
// A read never changes the stored profile; a read or write that fails
// returns 0 and leaves the state as it was.
//
// Effects: 0 wave, 1 spectrum, 2 breathing, 3 static, 4 blink, 6 and 7 the
// class's own, 8 off, with thresholds 8, 6, 4, 2, 1 ticks by page speed; 5
// and any number above 8 run the custom-effect player. The class steps 0, 6
// and 7 (RunOwnStep).
//
// Threads: everything runs on the UI thread except the lighting thread and
// the listener thread (event 1025 arms the sync timer with 500 ms). The
// device state is guarded by stateLock_.

#include <array>
#include <atomic>
#include <cstdint>

#include "devices/usb_device_core.h"

inline constexpr size_t kLightBlockSize = 21;
inline constexpr uint32_t kLightBlockReadStride = 31;
inline constexpr uint32_t kLightBlockWriteStride = 64;
inline constexpr size_t kLightBlockReadSize = 30;
inline constexpr int kLightOnlySyncTimerMs = 500;

// Effect numbers every light-only class shares.
inline constexpr int kLightEffectWave = 0;
inline constexpr int kLightEffectSpectrum = 1;
inline constexpr int kLightEffectBreathing = 2;
inline constexpr int kLightEffectStatic = 3;
inline constexpr int kLightEffectBlink = 4;
inline constexpr int kLightEffectCustom = 5;
inline constexpr int kLightEffectOff = 8;

using LightBlockState = std::array<uint8_t, kLightBlockSize>;

// Ticks (1 ms) between two steps of `effect` at page speed (a speed above 4
// reads as 4); -1 for the custom effect (5 and above 8).
int LightOnlyEffectThreshold(int effect, int speed);

class CLightOnlyDeviceCore : public CUsbDeviceCore {
 public:
  struct Traits {
    // Byte 4 carries LightInfo Fx (else it is the device's own).
    bool directionInBlock = false;
    // An effect number above it is written as effect 0; -1: every number is
    // written as it is (through the effect codes where it has one).
    int lastWrittenEffect = -1;
  };

  explicit CLightOnlyDeviceCore(const Traits& traits);

  // ---- Operations of the object base ----
  // Reads the settings, then the page shows the state.
  void OnDeviceSyncRequest() override;
  // Writes the device state as the block of `profile` (the other arguments
  // are not used). 1 when the device took it, 0 otherwise.
  int WriteSystemSettings(int profile, int value, int extra) override;

  // Reads the active profile and its block into the device state; the light
  // record follows in memory, the profile document is not touched. 1, or 0
  // when a read failed (the state is kept then). *activeProfile: the active
  // profile read (0 when its read failed).
  int ReadDeviceSettings(int* activeProfile);
  // The block of `profile` (the active one when negative) as the device
  // holds it, decoded as a sync decodes it (effect number, page speed), and
  // the active profile; nothing in the object changes. kCommandSuccess or
  // the failing result.
  int ReadBlockOf(int profile, LightBlockState& block, uint8_t& active);

  // The result of the last settings read or write: kCommandSuccess or the
  // first command that failed (kCommandNoReply with the channel closed).
  int LastSettingsResult() const { return lastSettingsResult_.load(); }

  // ---- State for the page and the tests ----
  LightBlockState DeviceState() const;
  LightBlockState PreviousDeviceState() const;
  // Whether the block has been read from the device since the object was made.
  bool SettingsRead() const;

 protected:
  void MirrorLightIntoState(const LightInfoRecord& light) override;
  // The counters and the reactive buffers start again.
  void RestartEffect(int effect) override;
  int LightingThreshold() const override;
  void RunEffectStep(uint64_t nowMs) override;
  // The class's own steps: wave (0) and effects 6 and 7.
  virtual void RunOwnStep(int effect) = 0;
  // Only 1025: the sync timer with 500 ms.
  void OnDeviceEvent(int code) override;
  int SyncTimerDelayMs() const override { return kLightOnlySyncTimerMs; }
  const char* ListenerExitLine() const override { return "MS设备同步线程设定退出"; }
  int ListenerStopWaitMs() const override { return 1000; }

 private:
  // The raw block of `profile` (-1: the active one): 30 bytes, zero unless
  // read. kCommandSuccess or the failing result.
  int ReadRawBlock(int profile, uint8_t* block, uint8_t& active);

  Traits traits_;
  LightBlockState state_{};
  LightBlockState previousState_{};
  bool settingsRead_ = false;  // under stateLock_
  std::atomic<int> lastSettingsResult_{0};
};
