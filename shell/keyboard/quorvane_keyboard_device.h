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

#include "devices/keyboard/keyboard_device_core.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"
#include "panels/light_control.h"
#include "panels/macro_control.h"
#include "panels/toolkit/paint_manager.h"
#include "shell/quorvane_usb_device.h"

class CQuorvaneKeyboardDevice : public CQuorvaneUSBDevice {
 public:
  explicit CQuorvaneKeyboardDevice(QWidget* parent = nullptr);
  std::wstring GetClass() const override { return L"QuorvaneKeyboardDevice"; }

  CKeyboardDeviceCore& KeyboardCore() { return static_cast<CKeyboardDeviceCore&>(*core_); }
  const CKeyboardDeviceCore& KeyboardCore() const {
    return static_cast<const CKeyboardDeviceCore&>(*core_);
  }

  // Registers the page with its paint manager as notifier, then binds it.
  void InitPage() override;
  void SetFunctionSwitchMode(int mode) override;

  // The main window's profile switch: load and write, as ApplyProfile. With
  // no keyboard connected there is nothing to write: the profile is loaded
  // and shown, as on any page.
  ProfileWriteResult SwitchToProfile(const std::string& uuid) override {
    return ApplyProfile(uuid);
  }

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

  // A key of the picture chosen: the core remembers it and the key panel
  // shows its assignment on the layer on show.
  void SetSelectedKey(int key) override;
  int SelectedKey() const override { return KeyboardCore().SelectedKey(); }
  bool IsFnLayerShown() const override { return KeyboardCore().IsFnLayerShown(); }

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
  // The on/off options (Super-key lock and shortcuts, six-key mode, low
  // latency) selected as the core's settings hold them, without notification.
  void ShowSystemOptions();
  // Empties the box where the user tries the key repeat.
  void ClearRepeatTest();
  // The lighting panel shows the core's light and audio-light records and
  // its custom group.
  void ShowLighting() override;
  // The selected light buttons' lights are painted lit (the lighting
  // colour) or dark in the current custom group; the core's result.
  int PaintSelectedKeys(bool lit);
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
  // A key's name: its button's text in the skin.
  std::wstring NameOfKeyCode(uint8_t type, uint8_t p1, uint8_t p2) const override;

 private:
  void SetOption(const std::wstring& name, bool selected);
  int SelectOneOf(const std::wstring& prefix, int count, int value);

  std::function<void(const std::vector<std::wstring>&)> macroNamesHandler_;
  std::vector<std::wstring> keyNames_;  // the skin's key cap texts, by key number
};
