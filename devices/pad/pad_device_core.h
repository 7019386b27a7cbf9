#pragma once
// CPadDeviceCore: the device side of a mouse pad's object (device kind 3, by
// cable only). The pad has no keys and no macros, only lighting: its settings
// block, sync and listener are those of every light-only device
// (devices/light_only_device_core.h); byte 4 of its block is the pad's own.
// It previews its nine effects on 15 lights.
//
// Connecting reads the device information only; the settings are read by a
// sync request.
//
// Threads: everything runs on the UI thread except the lighting thread (the
// pad's steps, the custom-effect player, the overlay; nothing is streamed to
// the pad) and the listener thread (event 1025 arms the sync timer).

#include <cstdint>

#include "devices/light_only_device_core.h"
#include "profiles/basic_profiledata.h"

inline constexpr size_t kPadSettingsSize = kLightBlockSize;
inline constexpr size_t kPadReadSize = kLightBlockReadSize;
// The pad's row of the default lighting file and of the light library.
inline constexpr int kPadLightTableIndex = 2;

using PadDeviceState = LightBlockState;

class CPadDeviceCore : public CLightOnlyDeviceCore {
 public:
  CPadDeviceCore();
  ~CPadDeviceCore() override;

  // ---- Operations of the object base ----
  void OnDeviceConnected() override;

  // ---- Pad operations ----
  // BeginConfig, ReadDeviceInfo, EndConfig (nothing with the channel closed).
  void ReadDeviceInfoOnly();

  CBasicProfiledata& Document() { return document_; }

 protected:
  CBasicProfiledata* ProfileDocument() override { return &document_; }
  const char* DebugName() const override { return "鼠标垫"; }
  void RunOwnStep(int effect) override;

 private:
  CBasicProfiledata document_;
};
