/*
 * Builds the headset's page around a headset core and connects the core's audio settings to the
 * page. The constructor makes the page receive the audio library's messages. InitPage binds the
 * lights, and only when the core has a display name does it create the panels view and start the
 * audio. The destructor detaches that view from the core before the page goes.
 */
#include "shell/headset/quorvane_hs6533_device.h"

#include <memory>

#include "devices/headset/headset_effects.h"
#include "panels/toolkit/paint_manager.h"
#include "profiles/json_file.h"
#include "shell/msg_wnd.h"

CQuorvaneHS6533Device::CQuorvaneHS6533Device(QWidget* parent)
    : CQuorvaneUSBDevice(std::make_unique<CHeadsetDeviceCore>(), parent) {
  SetKeyCount(0);
  SetLightCount(kHeadsetLightCount);
  Audio().SetMessages(this);
}

// The view goes before the core that points at it.
CQuorvaneHS6533Device::~CQuorvaneHS6533Device() { Audio().SetView(nullptr); }

void CQuorvaneHS6533Device::InitPage() {
  BindLightOnlyPage(L"hs6533_device_key_light", kHeadsetLightCount, kHeadsetLightTableIndex);
  // Without a display name, panelsView_ stays empty and the audio is neither given a view nor
  // started.
  if (core_->DisplayName().empty()) return;
  panelsView_ = std::make_unique<CHeadsetPanelsView>(
      dynamic_cast<CVoice6533ControlUI*>(FindSubControl(L"Voice6533ControlItem")),
      dynamic_cast<CMagicControlUI*>(FindSubControl(L"MagicControlItem")),
      [this](const std::string& textId) { ShowText(WideFromUtf8(textId), true); });
  Audio().SetView(panelsView_.get());
  Audio().Start();
}

void CQuorvaneHS6533Device::ShowStateNow() {
  ShowLighting();
  Audio().ShowOnPanels();
}

void CQuorvaneHS6533Device::ShowAudioMessage(const std::string& text) {
  ShowText(WideFromUtf8(text), false);
}

void CQuorvaneHS6533Device::ShowText(const std::wstring& text, bool isLanguageId) {
  // With a hook set, no message box is shown at all.
  if (messageHook_) {
    messageHook_(text);
    return;
  }
  // Without a paint manager, the box is sized for scale 96.
  const int scale = GetManager() != nullptr ? GetManager()->GetDPI() : 96;
  ShowMessageBox(window(), L"", text, scale, isLanguageId, kMsgConfirmOnly);
}
