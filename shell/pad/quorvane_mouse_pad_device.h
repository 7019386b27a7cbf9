#pragma once
// CQuorvaneMousePadDevice: a mouse pad's page (toolkit class
// "QuorvaneMousePadDevice", built from XML/DeviceXml/mousepaddevice.xml). It
// owns a CPadDeviceCore and binds the pad picture "mousepad_device_key_light"
// (15 lights with user data "light_" 0 to 14, light 0 the logo), the profile
// bar and the lighting panel with the pad's nine effects. The pad has no keys
// and no macros: the page shows its lighting only.

#include "devices/pad/pad_device_core.h"
#include "shell/quorvane_usb_device.h"

class CQuorvaneMousePadDevice : public CQuorvaneUSBDevice {
 public:
  explicit CQuorvaneMousePadDevice(QWidget* parent = nullptr);
  std::wstring GetClass() const override { return L"QuorvaneMousePadDevice"; }

  CPadDeviceCore& PadCore() { return static_cast<CPadDeviceCore&>(*core_); }

  // Registers the page with its paint manager as notifier, then binds the
  // picture's lights, the profile bar and the lighting panel.
  void InitPage() override;
  // The main window's profile switch: the profile is loaded and its
  // settings block written (with no pad connected only shown).
  ProfileWriteResult SwitchToProfile(const std::string& uuid) override {
    return ApplyProfile(uuid);
  }

 private:
  void ShowStateNow() override { ShowLighting(); }
};
