#include "shell/pad/quorvane_mouse_pad_device.h"

#include <memory>

#include "devices/pad/pad_effects.h"
#include "profiles/small_config.h"

CQuorvaneMousePadDevice::CQuorvaneMousePadDevice(QWidget* parent)
    : CQuorvaneUSBDevice(std::make_unique<CPadDeviceCore>(), parent) {
  SetKeyCount(0);
  SetLightCount(kPadLightCount);
}

void CQuorvaneMousePadDevice::InitPage() {
  ScopeOptionGroups();
  RegisterNotifier();
  if (core_->DisplayName().empty()) {
    SetLightCount(0);
    return;
  }
  SetKeyCount(0);
  SetLightCount(kPadLightCount);
  selectPanel_ = nullptr;
  BindButtonsOf(dynamic_cast<CContainerUI*>(FindSubControl(L"mousepad_device_key_light")));
  BindProfileBar();
  LightingNames names;
  ReadDefaultLightNames(core_->GetDefaultDataFolder() + "default_light.json", kPadLightTableIndex,
                        names);
  BindLightPanel(names.modeNames, names.modeVisible);
  ShowLighting();
}
