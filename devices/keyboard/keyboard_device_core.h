#pragma once
// CKeyboardDeviceCore: the device side of a keyboard's object (device kind 1).
// It joins the keyboard's protocol and data logic (layout, settings block, key
// tables, macro image, events, custom colours, frames) and its lighting
// preview (effects, custom-effect player, overlay) to the object base and its
// threads. The page (shell/keyboard/quorvane_keyboard_device.h) shows its state.
//
// Threads: everything runs on the UI thread except
//  - the lighting thread: runs the effect steps, the custom-effect player and
//    the overlay pass, and streams the frame of the software-driven effects
//    (29, 30) to the keyboard after each pass; a frame the keyboard refuses is
//    dropped and streaming pauses 200 ms (the thread never sleeps for it);
//  - the listener threads: OnDeviceEvent. A profile switched on the keyboard
//    updates the active profile and settings byte 17 under stateLock_ and
//    has the page show the state (through the sink); nothing of the profile
//    document changes. Key events go to the effects, whose own lock guards
//    the reactive buffers and effect counters against the lighting thread.
// The layout is guarded by layoutLock_ (read by the listener and lighting
// threads), the device state and settings block by stateLock_, the lighting
// parameters by the base's infoLock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "devices/keyboard/keyboard_effects.h"
#include "devices/keyboard/keyboard_layout.h"
#include "devices/keyboard/keyboard_profile_state.h"
#include "devices/keyboard/keyboard_protocol.h"
#include "devices/keyboard/keyboard_settings_block.h"
#include "devices/usb_device_core.h"
#include "profiles/keyboard_profiledata.h"

// The last event code a keyboard listener received (process-wide, kept until
// the next event); -1 before the first.
int LastKeyboardEventCode();

class CKeyboardDeviceCore : public CUsbDeviceCore {
 public:
  // Effects whose frames the program computes and streams to the keyboard.
  static constexpr int kMusicEffect = 29;
  static constexpr int kSoftwareEffect = 30;
  // Pause after a frame the keyboard did not take.
  static constexpr uint64_t kStreamRetryMs = 200;

  CKeyboardDeviceCore();
  ~CKeyboardDeviceCore() override;

  // ---- Operations of the object base ----
  void OnDeviceConnected() override;
  void OnDeviceSyncRequest() override;
  void RefreshPowerStatus() override { ReadPowerStatus(); }
  bool IsWirelessLinkUp() override { return WirelessLinkAnswers(); }
  std::vector<int> CollectUsedMacros() override;
  // Result: kCommandSuccess, a failing command's result, or kCommandNoReply
  // with the channel closed.
  int WriteKeyAssignments(int profile, const std::vector<KeyAssignmentRecord>& keys) override;
  // 0 written (or nothing to write); positive: the image is that many
  // four-byte units (plus one) too large and nothing was sent; negative: the
  // image could not be built or a command failed.
  int WriteMacros(const std::vector<int>& macros) override;
  // Writes the settings block of device profile `profile` with active
  // profile `value`; 1 whatever the commands returned (the device keeps
  // working with what it has). LastSettingsWriteResult() tells the outcome.
  // The bytes the program does not own are the keyboard's: when no block
  // has been read or written yet, the active profile's block is read first
  // (the state and the profile stay as they are), and a failed read fails
  // the write instead of sending zeros in their place.
  int WriteSystemSettings(int profile, int value, int extra) override;
  void OnAudioSpectrum(const float* samples, int count) override;
  void OnAudioLevels(const float* levels, int count) override;

  // ---- Keyboard operations ----
  // Layout discovery: device information, key table, LED index table, maps.
  // Returns ReadKeyboardLayout's result (kCommandNoReply with the channel closed).
  int ReadDeviceLayout();
  // Reads the settings block of the active profile into the state and the
  // profile (saved when that changed it); 1. 0 when nothing was read (the
  // channel closed, a command failed): the state and the profile stay as
  // they are.
  int ReadDeviceSettings(int* activeProfile);
  // The current group's colour table from the keyboard into the group's
  // colours in the profile (see MergeCustomColourTable: a table as last
  // written changes nothing) and the preview, then written back; the
  // profile's colours are shown when it cannot be read. Not saved here.
  int ReadCustomColours();
  // The current group's colours (the preview) scaled by the brightness, to
  // the keyboard, while custom colours run.
  int WriteCustomColours();
  int WriteCustomColoursFromProfile();
  // The lighting panel's custom mode list: group becomes the current custom
  // group and the profile's group index (the light record's byte 12 is the
  // caller's).
  void SelectCustomGroup(int group);
  // After a custom group was chosen: while custom colours run, the group's
  // colours from the profile are shown and written to the keyboard.
  int UpdateCustomGroup();
  // The current group's colour of every light (key number) as the profile
  // holds it.
  std::vector<RgbaColor> CustomColours();
  struct KeyColour {
    int key = 0;  // light (key) number
    RgbaColor colour;
  };
  // Gives the lights their colours in the current group: the group's table
  // goes to the keyboard unscaled, and once the keyboard took it the colours
  // are the profile's (not saved here) and shown while custom colours run.
  // Returns the write's result; a table the keyboard did not take (or a
  // closed channel: kCommandNoReply) changes nothing. Lights outside the
  // group are left out.
  int SetCustomColours(const std::vector<KeyColour>& colours);
  // Paints the lights in the lighting colour (lit) or dark, as
  // SetCustomColours, and saves the profile once the keyboard took them.
  int PaintCustomColours(const std::vector<int>& lights, bool lit);

  // Writes the loaded profile as device profile 0, made the active one: the
  // settings block, the macros the keys use, then both key tables with the
  // macro numbers of the device; whole (a reset) goes on after a failed step
  // (except a macro image too large, which leaves the key tables as they
  // are) and writes the custom colours of the profile too.
  ProfileWriteResult WriteProfileToDevice(bool whole) override;

  // ---- State for the page ----
  KeyboardLayout Layout() const;
  KeyboardDeviceState DeviceState() const;
  SettingsBlock LastSettingsBlock() const;
  int LastSettingsWriteResult() const { return lastSettingsWrite_; }
  KbSystemStages GetSystemStages() const { return stages_; }
  void SetSystemStages(const KbSystemStages& stages);
  bool IsFnLayerShown() const { return fnLayer_; }
  void SetFnLayerShown(bool shown);
  int CustomGroup() const { return customGroup_; }
  CKeyboardProfiledata& Document() { return document_; }
  CKeyboardEffects& Effects() { return effects_; }
  // Frames sent to and refused by the keyboard so far.
  uint64_t StreamedFrames() const { return streamedFrames_.load(); }
  uint64_t DroppedFrames() const { return droppedFrames_.load(); }

 protected:
  CBasicProfiledata* ProfileDocument() override { return &document_; }
  void LoadProfileState(const std::string& path) override;
  bool LoadDefaultProfileState(const std::string& path) override;
  void MirrorLightIntoState(const LightInfoRecord& light) override;
  void RestartEffect(int effect) override { RestartEffect(effect, false); }
  // Custom colours (their table may differ) and the effect with its own hue
  // buffer start again on every reload.
  bool RestartsOnReload(int effect) const override;
  bool KeepsMacros() const override { return true; }
  const char* DebugName() const override { return "键盘"; }
  int LightingThreshold() const override;
  void RunEffectStep(uint64_t nowMs) override;
  // The software-driven effects (29, 30) stream their frames to the keyboard.
  bool StreamsFrames() const override;
  void OnFramePublished(uint64_t nowMs) override;
  bool HoldsStill() const override;
  const char* LightingExitLine() const override { return "KB灯光线程设定退出"; }
  void OnDeviceEvent(int code) override;

 private:
  // Resets the effect's state and runs its initialiser (custom colours first
  // load their table: from the keyboard, or from the profile).
  void RestartEffect(int effect, bool coloursFromDevice);
  // Writes the colours into the working frame and publishes it.
  void ShowColours(const std::vector<RgbaColor>& colours);
  void TakeProfileState(const KeyboardProfileState& state);
  int WriteSettings(int profile, int active);
  // The active profile's block as the base of the first write (see
  // WriteSystemSettings); kCommandSuccess or the failing result.
  int ReadBaseBlock();

  CKeyboardEffects effects_;
  CKeyboardProfiledata document_;

  mutable std::mutex layoutLock_;
  KeyboardLayout layout_;

  KeyboardDeviceState state_;
  KeyboardDeviceState previousState_;
  SettingsBlock block_{};
  bool blockKnown_ = false;  // block_ holds a block read or written (under stateLock_)

  KbSystemStages stages_;
  bool fnLayer_ = false;
  int customGroup_ = 0;
  int lastSettingsWrite_ = 1;

  uint64_t streamResumeMs_ = 0;  // lighting thread only
  // The last frame the keyboard took whole, and the channel's other traffic
  // then (lighting thread only).
  std::vector<uint8_t> shownFrame_;
  uint64_t shownFrameTraffic_ = 0;
  bool shownFrameKnown_ = false;
  // Set while the lighting thread sleeps on a held frame; the channel's
  // traffic hook clears it and wakes the thread.
  mutable std::atomic<bool> holding_{false};
  std::atomic<uint64_t> streamedFrames_{0};
  std::atomic<uint64_t> droppedFrames_{0};
};
