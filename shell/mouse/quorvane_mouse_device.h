#pragma once
// CQuorvaneMouseDevice: a mouse's page (toolkit class "QuorvaneMouseDevice",
// built from XML/DeviceXml/mousedevice.xml). It owns a CMouseDeviceCore and
// binds the mouse picture "mouse_device_key_light" (buttons "key_" 0 to 10,
// lights with user data "light_" 0 to 14, the last the logo), the select
// panels of the settings pages "mouse_device_seting_layout" (whose "light_0_"
// buttons show the same lights again), the profile bar, the lighting panel,
// the key assignment panel, the macro editor "mouse_macro_control" and the
// shooting-assist panel "ShootControlItem". It shows the core's state: the
// buttons' labels in their tool tips and in the list "device_setkeyinfo_list"
// (buttons the mouse lacks are hidden with their rows), the logo's tool tip,
// the lighting, and the DPI and settings controls (CMouseSettingsControls).
// A profile or DPI stage switched on the mouse arrives from a listener
// thread and is shown on the UI thread; it moves the mouse's state only.

#include <QPointer>
#include <string>
#include <vector>

#include "devices/mouse/mouse_device_core.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"
#include "panels/light_control.h"
#include "panels/macro_control.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/paint_manager.h"
#include "shell/quorvane_usb_device.h"

class CQuorvaneMouseDevice : public CQuorvaneUSBDevice {
 public:
  // The logo's light number.
  static constexpr int kLogoLight = 14;
  // The language ids that name buttons 0 to 10.
  static const wchar_t* const kButtonNameIds[kMouseButtonCount];

  explicit CQuorvaneMouseDevice(QWidget* parent = nullptr);
  std::wstring GetClass() const override { return L"QuorvaneMouseDevice"; }

  CMouseDeviceCore& MouseCore() { return static_cast<CMouseDeviceCore&>(*core_); }
  const CMouseDeviceCore& MouseCore() const { return static_cast<const CMouseDeviceCore&>(*core_); }

  // Registers the page with its paint manager as notifier, then binds it.
  void InitPage() override;
  // As every page, then the notice "device_tishi_info" is hidden.
  void SetFunctionSwitchMode(int mode) override;
  // The preview on the picture's lights and on the second light list.
  void PushLightFrame() override;

  // The main window's profile switch: ApplyProfile; with no mouse connected
  // the profile is loaded and shown, and nothing is written.
  ProfileWriteResult SwitchToProfile(const std::string& uuid) override {
    return ApplyProfile(uuid);
  }

  // Shows every page control from the core's state: the name lists, the key
  // labels, the lighting panel, then the DPI and settings controls (their
  // ranges first when the mouse's DPI limits changed, as after its layout
  // was read on connecting).
  void ApplyStateToPage();
  // Every button's label from its assignment, the rows of the key info list
  // and the logo's tool tip.
  void RefreshKeyLabels() override;
  // Button `button` gets its name as tool-tip title and the label as tool-tip
  // text; its row in the key info list shows both.
  void SetKeyLabel(int button, const std::wstring& label);
  // The display name of a button (its entry of kButtonNameIds).
  std::wstring ButtonName(int button) const;
  // The label (display text) an assignment code shows, the gun of a
  // shooting-assist key too; empty: the button keeps its label.
  std::wstring LabelOfCode(const AssignmentCode& code) const override;
  // The tool-tip title and text a button has now.
  std::wstring ToolTitle(int button) const;
  std::wstring ToolText(int button) const;
  // Whether the mouse has the button (true for all before its layout is read).
  bool HasButton(int button) const;
  // The logo light's tool tip: "Logo" and the current effect's name.
  std::wstring LogoToolTip() const;

  // ---- Panels (the main window's handlers work on them) ----
  CListUI* KeyInfoList() const { return keyInfoList_; }
  // A button of the picture chosen: the key panel shows its assignment
  // (hidden for a button the profile or the mouse does not have).
  void SetSelectedKey(int key) override;
  int SelectedKey() const override { return MouseCore().SelectedKey(); }
  // The Normal and Default codes; the mouse has no Fn layer, so the entry's
  // Fn code stays as the profile has it.
  void StoreSelectedKeyAssignment(const KeyAssignmentRecord& record) override;

  // The buttons of the second light list ("light_0_" n), null when none.
  CDeviceKeyButtonUI* SecondLightButton(int light) const;
  int SecondLightCount() const { return static_cast<int>(secondLights_.size()); }

 private:
  void BindMouseControls();
  // Binds the "DeviceKeyButton" children of a select panel of the settings
  // pages: "key_", "light_" and the second light list's "light_0_".
  void BindSettingsPanel(CContainerUI* panel);
  void BindPanels();
  // The core's ApplyStateToPage and the mouse's own events end here.
  void ShowStateNow() override { ApplyStateToPage(); }
  // Names and labels as the page shows them: translated, a key by its row
  // of the key code table.
  std::wstring NameOfKeyCode(uint8_t type, uint8_t p1, uint8_t p2) const override;
  std::wstring LabelText(const wchar_t* id) const override;
  // Row `button` of the key info list, appending the missing rows up to it.
  CListContainerElementUI* KeyInfoRow(int button);
  void ShowKeyInfoRow(int button);
  void ShowLogoToolTip();

  QPointer<CListUI> keyInfoList_;
  std::vector<QPointer<CDeviceKeyButtonUI>> secondLights_;
  std::vector<std::wstring> toolTitles_;         // by button
  std::vector<std::wstring> toolTexts_;          // by button
  std::vector<std::wstring> effectNames_;        // the page's effect name list (ids)
  std::vector<std::wstring> customEffectNames_;  // effects from number 10 on
  MouseDpiLimits dpiLimitsShown_;
  bool dpiLimitsApplied_ = false;
  int logoEffectShown_ = -1;  // the effect the logo's tool tip names
};
