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

void CQuorvaneHS6533Device::InitPage() {
  BindLightOnlyPage(L"hs6533_device_key_light", kHeadsetLightCount, kHeadsetLightTableIndex);
  if (core_->DisplayName().empty()) return;
  // ---- The headset panels ----
  // The view adapter over "Voice6533ControlItem" and "MagicControlItem"
  // (both given the main window) is attached here: Audio().SetView(adapter).
  // ShowStateNow fills the panels through it.
  Audio().Start();
}

void CQuorvaneHS6533Device::ShowStateNow() {
  ShowLighting();
  Audio().ShowOnPanels();  // nothing until a view is attached
}

void CQuorvaneHS6533Device::ShowAudioMessage(const std::string& text) {
  const std::wstring wide = WideFromUtf8(text);
  if (messageHook_) {
    messageHook_(wide);
    return;
  }
  const int scale = GetManager() != nullptr ? GetManager()->GetDPI() : 96;
  ShowMessageBox(window(), L"", wide, scale, false, kMsgConfirmOnly);
}
