#pragma once
// CMouseDeviceCore: the device side of a mouse's object (device kind 2, by
// cable or through its receiver, kind 6). It joins the mouse's protocol and
// data logic (layout, settings block with the DPI stages, key table, macro
// and shooting-assist images, events) and its lighting preview (the mouse's
// effects, the shared steps, the custom-effect player, the overlay) to the
// object base and its threads. The page shows its state: it builds the DPI
// stage controls from DpiLimits(), DpiStages() and DeviceState(), the key
// labels from GetKeyAssignments() and the layout, and is told through the
// page sink (IDevicePageSink::ShowDeviceState) when the state changed.
//
// The receiver guard: every device access first needs the channel open and,
// through the receiver, the mouse answering the link query at that moment;
// when it does not, the operation ends with result 0 and sends nothing more
// (devices/guarded_batch.h).
//
// Threads: everything runs on the UI thread except
//  - the lighting thread: the effect steps, the custom-effect player and the
//    overlay pass (the mouse's frames are never sent to the mouse);
//  - the listener threads: OnDeviceEvent. A profile or DPI stage switched on
//    the mouse updates the active profile and settings bytes 0 and 12 (the
//    active DPI stage of the device state) under stateLock_ and has the page
//    show the state (ShowDeviceState); nothing of the profile document
//    changes. Event 1027 from the cable starts the reactive pulse (the
//    effects' own lock).
// The layout is guarded by layoutLock_, the device state and settings block
// by stateLock_, the lighting parameters by the base's infoLock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "devices/macro_image_write.h"
#include "devices/mouse/mouse_effects.h"
#include "devices/mouse/mouse_layout.h"
#include "devices/mouse/mouse_profile_state.h"
#include "devices/mouse/mouse_settings_block.h"
#include "devices/usb_device_core.h"
#include "profiles/mouse_profiledata.h"

class CMouseDeviceCore : public CUsbDeviceCore {
 public:
  CMouseDeviceCore();
  ~CMouseDeviceCore() override;

  // ---- Operations of the object base ----
  void OnDeviceConnected() override;
  void OnDeviceSyncRequest() override;
  void RefreshPowerStatus() override { ReadPowerStatus(); }
  bool IsWirelessLinkUp() override { return WirelessLinkAnswers(); }
  std::vector<int> CollectUsedMacros() override;
  // Result: kCommandSuccess; 0 with the channel closed or the guard failed;
  // or the failing command's result.
  int WriteKeyAssignments(int profile, const std::vector<KeyAssignmentRecord>& keys) override;
  // 0 written (or nothing to write, or the guard failed: LastMacroWrite()
  // tells); positive: the image is that many four-byte units (plus one) too
  // large and nothing was sent; negative: the image could not be built or a
  // command failed.
  int WriteMacros(const std::vector<int>& macros) override;
  // WriteSystemSettings(profile, active, flag) with the screen size last set.
  int WriteSystemSettings(int profile, int value, int extra) override;

  // ---- Mouse operations ----
  // Device information, key table and the button position map. Returns
  // ReadMouseLayout's result (0 with the channel closed or the guard failed).
  int ReadDeviceLayout();
  // Reads the active profile and its settings block into the state and the
  // profile (LightInfo, active DPI stage; saved when that changed it). 1, or
  // 0 when a read failed or the guard did (the state and the profile are kept
  // then).
  int ReadDeviceSettings(int* activeProfile);
  // The settings block of device profile `profile` with active profile
  // `active`, the caller's flag and the screen size, built from the profile
  // and written. 1, or 0 when the receiver guard failed at one of the three
  // steps (on a cable the commands go out even with the channel closed and
  // the result is 1). LastSettingsWriteResult() tells the commands' outcome.
  int WriteSystemSettings(int profile, int active, int flag, int screenWidth, int screenHeight);
  // The shooting-assist image of the four ShootData files of the user device
  // folder. kCommandSuccess; 0 with the channel closed or the guard failed;
  // or the failing result.
  int WriteShootingAssist();

  // Writes the loaded profile as device profile 0, made the active one: the
  // settings block (flag 1, the screen size last set), the macros the
  // buttons use, then the key table with the macro numbers of the device. A
  // failed receiver guard counts as kCommandUnreachable. whole (a reset) goes
  // on after a failed step, except a macro image too large, which leaves
  // the key table as it is.
  ProfileWriteResult WriteProfileToDevice(bool whole) override;

  // The primary screen's size the settings block carries (the main window
  // keeps it and sets it again when the display changes).
  void SetScreenSize(int width, int height);

  // ---- State for the page ----
  MouseLayout Layout() const;
  MouseDpiLimits DpiLimits() const { return Layout().Dpi(); }
  MouseDeviceState DeviceState() const;
  MouseSettingsBlock LastSettingsBlock() const;
  int LastSettingsWriteResult() const { return lastSettingsWrite_; }
  const MacroWriteResult& LastMacroWrite() const { return lastMacroWrite_; }
  // Writes the list into the profile's secondary section.
  void SetSecondaryKeyList(const std::vector<KeyAssignmentRecord>& keys);
  // The profile's DPI stages and active stage, and the system options.
  std::vector<DpiStageRecord> GetDpiStages() const { return stages_; }
  void SetDpiStages(const std::vector<DpiStageRecord>& stages);
  int ActiveDpiStage() const;
  // The active DPI stage becomes `stage` in the state and the profile.
  void SelectDpiStage(int stage);
  MouseSystemStages GetMouseSystemStages() const { return system_; }
  void SetMouseSystemStages(const MouseSystemStages& stages);
  const std::vector<CorrectRecord>& Corrections() const { return corrections_; }
  CMouseProfiledata& Document() { return document_; }
  CMouseEffects& Effects() { return effects_; }
  // Hue of each light's reactive pulse (tests fix it); default: random 0..191.
  void SetPulseHue(std::function<uint8_t(int)> hue) { pulseHue_ = std::move(hue); }

 protected:
  CBasicProfiledata* ProfileDocument() override { return &document_; }
  void LoadProfileState(const std::string& path) override;
  bool LoadDefaultProfileState(const std::string& path) override;
  void MirrorLightIntoState(const LightInfoRecord& light) override;
  // The counters and the reactive buffers start again.
  void RestartEffect(int effect) override;
  bool KeepsMacros() const override { return true; }
  const char* DebugName() const override { return "鼠标"; }
  int LightingThreshold() const override;
  void RunEffectStep(uint64_t nowMs) override;
  void OnDeviceEvent(int code) override;
  void OnListenerEvent(ListenerSlot slot, int code) override;

 private:
  void HandleEvent(int code, bool fromCable);
  void TakeProfileState(const MouseProfileState& state);
  MouseProfileState CurrentProfileState() const;
  int WriteSettings(int profile, int active, int flag, int width, int height, bool* guardFailed);
  int activeDpiStage_ = 0;  // the profile's (UI thread)

  CMouseEffects effects_;
  CMouseProfiledata document_;

  mutable std::mutex layoutLock_;
  MouseLayout layout_;

  MouseDeviceState state_;
  MouseDeviceState previousState_;
  MouseSettingsBlock block_{};

  std::vector<DpiStageRecord> stages_;
  MouseSystemStages system_;
  std::vector<CorrectRecord> corrections_;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  int lastSettingsWrite_ = 1;
  MacroWriteResult lastMacroWrite_;
  std::function<uint8_t(int)> pulseHue_;
  std::mt19937 random_{std::random_device{}()};  // listener thread only
};
