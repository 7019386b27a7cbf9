#pragma once
// CQuorvaneHS6533Device: a headset's page (toolkit class
// "QuorvaneHS6533Device", built from XML/DeviceXml/hs6533device.xml). It
// owns a CHeadsetDeviceCore and binds the headset picture
// "hs6533_device_key_light" (13 lights with user data "light_" 0 to 12), the
// profile bar and the lighting panel with the headset's nine effects. The
// headset has no keys and no macros. Its audio settings are the core's
// CHeadsetAudio (Audio()); the library's failure messages are shown in the
// message box.

#include <functional>
#include <memory>
#include <string>

#include "devices/headset/headset_audio_library.h"
#include "devices/headset/headset_device_core.h"
#include "panels/headset_panels_view.h"
#include "shell/quorvane_usb_device.h"

class CQuorvaneHS6533Device : public CQuorvaneUSBDevice, public IHeadsetAudioMessages {
 public:
  explicit CQuorvaneHS6533Device(QWidget* parent = nullptr);
  ~CQuorvaneHS6533Device() override;
  std::wstring GetClass() const override { return L"QuorvaneHS6533Device"; }

  CHeadsetDeviceCore& HeadsetCore() { return static_cast<CHeadsetDeviceCore&>(*core_); }
  CHeadsetAudio& Audio() { return HeadsetCore().Audio(); }

  // Registers the page with its paint manager as notifier, binds the
  // picture's lights, the profile bar and the lighting panel, and starts the
  // audio settings (the library, the headset's defaults and settings).
  void InitPage() override;
  // The main window's profile switch: the profile is loaded and its
  // settings block written (with no headset connected only shown).
  ProfileWriteResult SwitchToProfile(const std::string& uuid) override {
    return ApplyProfile(uuid);
  }

  // IHeadsetAudioMessages: the text in the message box (the library says
  // each of its failures once a process).
  void ShowAudioMessage(const std::string& text) override;
  // Tests: where the messages go instead of the message box (the library's
  // texts as they stand, the panels' as language ids).
  void SetMessageHook(std::function<void(const std::wstring&)> hook) {
    messageHook_ = std::move(hook);
  }

 private:
  void ShowStateNow() override;
  void ShowText(const std::wstring& text, bool isLanguageId);

  std::function<void(const std::wstring&)> messageHook_;
  // What the audio settings show, on "Voice6533ControlItem" and
  // "MagicControlItem".
  std::unique_ptr<CHeadsetPanelsView> panelsView_;
};
