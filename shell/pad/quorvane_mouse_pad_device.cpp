/*
 * Sets up the mouse pad page with no keys and kPadLightCount lights, and binds its light-only
 * picture using the pad's light table.
 */
#include "shell/pad/quorvane_mouse_pad_device.h"

#include <memory>

#include "devices/pad/pad_effects.h"

CQuorvaneMousePadDevice::CQuorvaneMousePadDevice(QWidget* parent)
    : CQuorvaneUSBDevice(std::make_unique<CPadDeviceCore>(), parent) {
  SetKeyCount(0);
  SetLightCount(kPadLightCount);
}

void CQuorvaneMousePadDevice::InitPage() {
  BindLightOnlyPage(L"mousepad_device_key_light", kPadLightCount, kPadLightTableIndex);
}
