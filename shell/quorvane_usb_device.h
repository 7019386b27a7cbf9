#pragma once
// CQuorvaneUSBDevice: a connected device's page in the main window. It is a
// horizontal layout whose children come from the device kind's page file and
// a notify pump for the page's notifications, and it owns the device's core
// (devices/usb_device_core.h), which talks to the device and computes the
// lighting preview on its own threads. The page binds the key and light
// buttons of its "SelectPanel", shows the preview on them when the device
// tab's frame timer calls PushLightFrame, drives the function-switch pages
// and carries the core's requests (tab timers) over to the UI thread.
//
// The device classes derive from it (and their cores from CUsbDeviceCore).
// What their pages do alike is here: registering as the page's notifier,
// binding the profile bar, the key assignment panel and the lighting panel,
// the profile switch, saving the profile, the battery indicator, and the
// label a key assignment shows on its key.
// Everything here runs on the UI thread except the sink's calls
// (ArmTabTimer, ShowDeviceState).

#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/device_page_sink.h"
#include "devices/usb_device_core.h"
#include "panels/controls/device_key_button.h"
#include "panels/controls/device_option.h"
#include "panels/controls/device_power.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"
#include "panels/light_control.h"
#include "panels/macro_control.h"
#include "panels/toolkit/container.h"
#include "panels/toolkit/notify_pump.h"
#include "panels/toolkit/paint_manager.h"
#include "profiles/profile_records.h"

// Splits text at its last underscore into the prefix (up to and including
// the underscore) and the decimal number after it. False when there is no
// underscore or no plain decimal number after it.
bool SplitNumberedName(const std::wstring& text, std::wstring* prefix, int* number);

class CQuorvaneUSBDevice : public CHorizontalLayoutUI,
                           public CNotifyPump,
                           public INotifyUI,
                           public IDevicePageSink {
 public:
  // core: the device side (a plain CUsbDeviceCore when null). The core's
  // status blocks go to the battery indicator (they are read on the UI
  // thread, by the power timer).
  explicit CQuorvaneUSBDevice(std::unique_ptr<CUsbDeviceCore> core = nullptr,
                              QWidget* parent = nullptr);
  // Stops the core's threads before anything is freed, and leaves the paint
  // manager's notifiers.
  ~CQuorvaneUSBDevice() override;
  // INotifyUI: the page's own notifications go through its notify pump.
  void Notify(TNotifyUI& msg) override { NotifyPump(msg); }
  std::wstring GetClass() const override { return L"QuorvaneUSBDevice"; }

  CUsbDeviceCore& Core() { return *core_; }
  const CUsbDeviceCore& Core() const { return *core_; }

  // Binds the page buttons; the device classes first register the page with
  // the paint manager as a notifier, then call BindPageControls.
  virtual void InitPage();
  // Shows the preview on the visible bound light buttons (nothing while
  // software lighting is off; dark while ShowsLightPreview() says no),
  // repainting only the buttons whose colour or brightness changed, then
  // lets the core send the frame to the device.
  virtual void PushLightFrame();
  // Stores the mode and shows the matching pages of "device_function_switch"
  // and "device_key_function_switch".
  virtual void SetFunctionSwitchMode(int mode);
  int GetFunctionSwitchMode() const { return core_->GetFunctionSwitchMode(); }

  // Makes profile `uuid` the device's profile, reloads it into the device's
  // state and writes it to the device; the result says what the device took
  // (not connected: nothing was written). Base: names the profile, loads and
  // shows it (the device classes add their writes).
  virtual ProfileWriteResult SwitchToProfile(const std::string& uuid);
  // The profile switch of a device that takes its profile whenever it is
  // chosen: the profile bar's current profile (or uuid) loaded and written
  // to the device (CUsbDeviceCore::ApplyProfile's result), then shown.
  ProfileWriteResult ApplyProfile(const std::string& uuid);
  // After the profile file was reset: the profile is loaded again and shown,
  // the key panel's editor hidden, and the whole profile written to the
  // device (every step, also after one failed).
  ProfileWriteResult ReloadAfterReset();

  // ---- What the main window's panel handlers work on ----
  // The keyboard's and the mouse's pages have a key assignment panel, a
  // lighting panel, a macro editor and a profile bar, and keep a key
  // assignment list; the handlers reach them through these on whichever of
  // the two is current. Base: none of them (null, empty, nothing done).
  virtual CKeySetControlUI* KeyPanel() const { return keyPanel_; }
  virtual CLightControlUI* LightPanel() const { return lightPanel_; }
  virtual CMacroControlUI* MacroEditor() const { return macroEditor_; }
  virtual CDeviceProfileUI* ProfileBar() const { return profileBar_; }
  // A key (or button) of the picture chosen: the core remembers it and the
  // key panel shows its assignment.
  virtual void SetSelectedKey(int key) { core_->SetSelectedKey(key); }
  // The chosen key, -1 when none.
  virtual int SelectedKey() const { return -1; }
  // Marks the key chosen for an assignment on the picture, while the key
  // panel is the one shown (function page 2); no other key is marked.
  void ShowChosenKey();
  // Every key's label from the key assignment list.
  virtual void RefreshKeyLabels() {}
  // The label (display text) an assignment code shows on its key; empty: the
  // key keeps its label.
  virtual std::wstring LabelOfCode(const AssignmentCode& code) const;
  // The key assignment list of the profile shown.
  std::vector<KeyAssignmentRecord> GetKeyAssignments() const { return core_->GetKeyAssignments(); }
  // Replaces the list in the object and the profile (not saved).
  void SetKeyAssignments(const std::vector<KeyAssignmentRecord>& keys) {
    core_->SetKeyAssignments(keys);
  }
  // The chosen key's entry takes the three codes (the profile follows, not
  // saved).
  virtual void StoreSelectedKeyAssignment(const KeyAssignmentRecord& record) {
    core_->StoreSelectedKeyAssignment(record);
  }
  // Whether the key panel edits the keyboard's Fn layer.
  virtual bool IsFnLayerShown() const { return false; }
  // Writes the profile document to its file; false when the write failed
  // (errno tells why). Nothing to write (no profile file bound) is true.
  virtual bool SaveProfileDocument() { return core_->SaveBoundProfile(); }

  // The page shows its state again, its composed texts in the language just
  // loaded.
  void RefreshTexts() { ShowStateNow(); }
  // The key panel shows the chosen key's stored codes again (after the layer
  // or the profile changed); nothing while the panel is hidden or no key is
  // chosen.
  void ReloadKeyPanel();
  // The lighting panel shows the core's light and audio-light records
  // (nothing without a lighting panel).
  virtual void ShowLighting();

  // Resizes the button lists (and the core's counts; the light count also
  // clears the preview and the overlays).
  void SetKeyCount(int count);
  void SetLightCount(int count);
  int KeyCount() const { return static_cast<int>(keyButtons_.size()); }
  int LightCount() const { return static_cast<int>(lightButtons_.size()); }
  // Bound buttons (null when none is bound at that number).
  CDeviceKeyButtonUI* KeyButton(int key) const;
  CDeviceKeyButtonUI* LightButton(int light) const;
  CControlUI* SelectPanel() const { return selectPanel_; }

  // Set by the device list once the device's start-up is done and its frames
  // may be shown; cleared when its channel closes.
  void SetFramesStarted(bool started) { framesStarted_ = started; }
  bool FramesStarted() const { return framesStarted_; }

  void SetDeviceTab(CDeviceOptionUI* tab) { tab_ = tab; }
  CDeviceOptionUI* GetDeviceTab() const { return tab_; }
  // Setting the control also passes it whether a battery is present.
  void SetPowerControl(CMpDevicePowerUI* power);
  CMpDevicePowerUI* GetPowerControl() const { return power_; }
  void SetBatteryPresent(bool present);
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }
  QWidget* MainWindow() const { return mainWindow_; }

  // IDevicePageSink, from any thread. Each is carried over to the UI thread
  // by at most one queued call per kind, whatever the rate of the calls: a
  // call while one is queued only adds to what that one does (the timers
  // asked for, each with its latest time; the state shown once).
  void ArmTabTimer(int id, int ms) override;
  void ShowDeviceState() override;
  // Called on the UI thread each time the page has shown the core's state
  // anew (the device connected or was read again, another profile was
  // loaded): what the core now holds may start or end what depends on it.
  void SetStateShownHook(std::function<void()> hook) { stateShownHook_ = std::move(hook); }
  bool HasStateShownHook() const { return static_cast<bool>(stateShownHook_); }
  // The profile bar reads its list again and the object follows its current
  // profile (nothing without a profile bar).
  void ReloadProfileList() override;

 protected:
  void BindPageControls();
  // Registers the page with its paint manager as a notifier (once).
  void RegisterNotifier();
  // The profile bar "DeviceProfileItem": the device kind's profiles, the
  // first operation tab, and the object bound to the profile it has
  // selected; then the core's name lists are refilled.
  void BindProfileBar();
  // The key assignment panel "KeySetControlItem": the device's categories,
  // hidden until a key is chosen, the library's macros to choose from.
  void BindKeyPanel();
  // The lighting panel "LightControlItem" with the device's effect names
  // and which of them show, brightness and speed levels 0 to 4.
  void BindLightPanel(const std::vector<std::wstring>& modeNames, const std::vector<bool>& visible);
  // The part of showing the state every page with keys has: the name lists,
  // the key labels, the key panel's macros and chosen key, the lighting.
  void ShowKeysAndLighting();
  // The name of the key a code stands for (empty when none) and the text a
  // label id shows (base: the id, which the key's button translates).
  virtual std::wstring NameOfKeyCode(uint8_t type, uint8_t p1, uint8_t p2) const {
    (void)type;
    (void)p1;
    (void)p2;
    return {};
  }
  virtual std::wstring LabelText(const wchar_t* id) const { return id; }
  // Shows the core's state on the page (UI thread); ShowDeviceState ends
  // here. Base: nothing.
  virtual void ShowStateNow() {}
  // Whether the light buttons show the preview now (else they are dark).
  // Base: always.
  virtual bool ShowsLightPreview() const { return true; }
  // Makes the option groups of this page its own: pages share the window's
  // paint manager, and a group name shared with another page (the operation
  // tabs, the mouse's settings strip) lets a choice there clear this page's
  // selected option. Runs once, first thing in InitPage.
  void ScopeOptionGroups();
  // The binding of a page whose device has only lighting (a mouse pad, a
  // headset): the lights of the picture `picture`, the profile bar and the
  // lighting panel with the effects of row `lightTableIndex` of the default
  // lighting file, then the lighting shown. A page without a display name
  // binds no lights.
  void BindLightOnlyPage(const wchar_t* picture, int lights, int lightTableIndex);
  // Binds the "DeviceKeyButton" children of panel ("key_" in the name,
  // "light_" in the user data; a bound light starts white, brightness 255,
  // on) and makes it the select panel when none is set yet.
  void BindButtonsOf(CContainerUI* panel);

  std::unique_ptr<CUsbDeviceCore> core_;
  std::vector<QPointer<CDeviceKeyButtonUI>> keyButtons_;
  std::vector<QPointer<CDeviceKeyButtonUI>> lightButtons_;
  QPointer<CControlUI> selectPanel_;
  QPointer<CDeviceOptionUI> tab_;
  QPointer<CMpDevicePowerUI> power_;
  QPointer<CDeviceProfileUI> profileBar_;
  QPointer<CKeySetControlUI> keyPanel_;
  QPointer<CLightControlUI> lightPanel_;
  QPointer<CMacroControlUI> macroEditor_;
  QPointer<QWidget> mainWindow_;
  QPointer<CTabLayoutUI> functionSwitch_;
  QPointer<CTabLayoutUI> keyFunctionSwitch_;
  bool switchesLooked_ = false;
  bool framesStarted_ = false;

 private:
  void ArmQueuedTimers();
  // ShowStateNow, then the state-shown hook.
  void ShowStateAndTell();

  std::mutex timersLock_;
  std::map<int, int> queuedTimers_;  // id → ms, armed by the one queued call
  bool timersQueued_ = false;
  std::atomic<bool> showQueued_{false};
  std::function<void()> stateShownHook_;
  bool groupsScoped_ = false;
  bool registered_ = false;
};
