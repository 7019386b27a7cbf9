#pragma once
// CQuorvaneKeyboardDevice: a keyboard's page (toolkit class
// "QuorvaneKeyboardDevice", built from XML/DeviceXml/keyboarddevice.xml). It
// owns a CKeyboardDeviceCore, binds the key buttons of the keyboard picture
// "keyboard_device_key_light" and the profile bar "DeviceProfileItem", and
// shows the core's state: key labels and tool tips, the system options, the
// enabled keys of the function-switch modes. It re-shows the state the core
// asks for (also after the keyboard's own profile switches, which move the
// keyboard's state only), carried from the listener threads over to the UI
// thread.

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "devices/keyboard_device_core.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"
#include "panels/light_control.h"
#include "panels/macro_control.h"
#include "panels/toolkit/paint_manager.h"
#include "shell/quorvane_usb_device.h"

class CQuorvaneKeyboardDevice : public CQuorvaneUSBDevice, public INotifyUI {
 public:
  explicit CQuorvaneKeyboardDevice(QWidget* parent = nullptr);
  ~CQuorvaneKeyboardDevice() override;
  std::wstring GetClass() const override { return L"QuorvaneKeyboardDevice"; }

  CKeyboardDeviceCore& KeyboardCore() { return static_cast<CKeyboardDeviceCore&>(*core_); }
  const CKeyboardDeviceCore& KeyboardCore() const {
    return static_cast<const CKeyboardDeviceCore&>(*core_);
  }

  // Registers the page with its paint manager as notifier, then binds it.
  void InitPage() override;
  void SetFunctionSwitchMode(int mode) override;
  // INotifyUI: the page's own notifications go through its notify pump.
  void Notify(TNotifyUI& msg) override { NotifyPump(msg); }

  // The profile switch the main window asks for: the profile bar's current
  // profile (or uuid) loaded and written to the keyboard; see
  // CKeyboardDeviceCore::ApplyProfile for the result. The page shows it.
  ProfileWriteResult ApplyProfile(const std::string& uuid);
  // The main window's profile switch: load and write, as ApplyProfile. With
  // no keyboard connected there is nothing to write: the profile is loaded
  // and shown, as on any page.
  ProfileWriteResult SwitchToProfile(const std::string& uuid) override;

  // Shows every page control from the core's state (the core's
  // ApplyStateToPage arrives here).
  void ApplyStateToPage();
  // Every key button's label from the key assignment list (the layer on show).
  void RefreshKeyLabels() override;
  // The key's button gets its name as tool-tip title, name and label as
  // tool-tip text, and its own-function mark when the label is its name.
  void SetKeyLabel(int key, const std::wstring& label);
  // The name of a key: the text its button has in the skin.
  std::wstring KeyName(int key) const;
  // The label a key code shows (empty: the button keeps its label).
  std::wstring LabelOfCode(const AssignmentCode& code) const;
  CDeviceProfileUI* ProfileBar() const override { return profileBar_; }
  // The key assignment panel "KeySetControlItem" (null when the page has none).
  CKeySetControlUI* KeyPanel() const override { return keyPanel_; }

  // A key of the picture chosen: the core remembers it and the key panel
  // shows its assignment on the layer on show.
  void SetSelectedKey(int key) override;
  int SelectedKey() const override { return KeyboardCore().SelectedKey(); }
  std::vector<KeyAssignmentRecord> GetKeyAssignments() const override {
    return KeyboardCore().GetKeyAssignments();
  }
  void SetKeyAssignments(const std::vector<KeyAssignmentRecord>& keys) override {
    KeyboardCore().SetKeyAssignments(keys);
  }
  void StoreSelectedKeyAssignment(const KeyAssignmentRecord& record) override {
    KeyboardCore().StoreSelectedKeyAssignment(record);
  }
  bool IsFnLayerShown() const override { return KeyboardCore().IsFnLayerShown(); }
  bool SaveProfileDocument() override;

  // ---- The system page's controls ----
  static constexpr int kPollingRates = 4;  // "polling_rate_option_" 0 to 3
  static constexpr int kRepeatDelays = 4;  // "repeat_delay_check_" 0 to 3
  // Whether the page's option (or check box) of that name is selected; false
  // when the page has none.
  bool IsOptionSelected(const std::wstring& name) const;
  // The value of the page's slider of that name; -1 when the page has none.
  int SliderValue(const std::wstring& name) const;
  // Selects polling-rate option `rate` and deselects the others, without
  // notification; a rate outside 0 to 3 selects option 0. Returns the
  // option selected.
  int SelectPollingRate(int rate);
  // The same for the repeat-delay options; the delay label follows
  // ("Repeat delay: 500ms" for option 1).
  int SelectRepeatDelay(int delay);
  // Empties the box where the user tries the key repeat.
  void ClearRepeatTest();
  CLightControlUI* LightPanel() const override { return lightPanel_; }
  // The lighting panel shows the core's light and audio-light records and
  // its custom group.
  void ShowLighting() override;
  // The selected light buttons' lights are painted lit (the lighting
  // colour) or dark in the current custom group; the core's result.
  int PaintSelectedKeys(bool lit);
  // The macro editor of the page (null when the page has none).
  CMacroControlUI* MacroEditor() const override { return macroEditor_; }
  // Called with the editor's macro names each time the page binds them, for
  // the key assignment panel's list of macros.
  void SetMacroNamesHandler(std::function<void(const std::vector<std::wstring>&)> handler) {
    macroNamesHandler_ = std::move(handler);
  }

 protected:
  void BindKeyboardControls();
  void BindMacroEditor();
  // The core's ApplyStateToPage and the keyboard's own events end here.
  void ShowStateNow() override { ApplyStateToPage(); }
  // The picture shows the lighting on the lighting page (function-switch
  // mode 1) only; on the key, macro and system pages its keys are for
  // choosing and stay dark. The keyboard itself shows the lighting all along.
  bool ShowsLightPreview() const override { return GetFunctionSwitchMode() == 1; }

 private:
  void SetOption(const std::wstring& name, bool selected);
  int SelectOneOf(const std::wstring& prefix, int count, int value);

  QPointer<CDeviceProfileUI> profileBar_;
  QPointer<CKeySetControlUI> keyPanel_;
  QPointer<CLightControlUI> lightPanel_;
  QPointer<CMacroControlUI> macroEditor_;
  std::function<void(const std::vector<std::wstring>&)> macroNamesHandler_;
  std::vector<std::wstring> keyNames_;  // the skin's key cap texts, by key number
  bool registered_ = false;
};
