/*
 * Passes the kept screen size to mouse cores. GiveTo serves one device, and Change serves all of
 * them while rewriting the settings block of each open mouse. PixelSizeOf turns a screen's logical
 * size into physical pixels.
 */
#include "shell/mouse_screen_size.h"

#include <QScreen>
#include <cmath>

#include "devices/mouse/mouse_device_core.h"
#include "shell/quorvane_usb_device.h"

namespace {

// Null for a null device or for a core that is not a mouse's, so other devices are skipped.
CMouseDeviceCore* MouseCoreOf(CQuorvaneUSBDevice* device) {
  return device != nullptr ? dynamic_cast<CMouseDeviceCore*>(&device->Core()) : nullptr;
}

}  // namespace

void CMouseScreenSize::GiveTo(CQuorvaneUSBDevice& device) const {
  if (CMouseDeviceCore* core = MouseCoreOf(&device)) core->SetScreenSize(width_, height_);
}

bool CMouseScreenSize::Change(int width, int height,
                              const std::vector<CQuorvaneUSBDevice*>& devices) {
  if (width == width_ && height == height_) return false;
  Set(width, height);
  for (CQuorvaneUSBDevice* device : devices) {
    CMouseDeviceCore* core = MouseCoreOf(device);
    if (core == nullptr) continue;
    core->SetScreenSize(width_, height_);
    if (core->Channel().IsOpen()) core->WriteSystemSettings(0, 0, 1);
  }
  return true;
}

void CMouseScreenSize::PixelSizeOf(const QScreen* screen, int* width, int* height) {
  *width = 0;
  *height = 0;
  if (screen == nullptr) return;
  const QSize size = screen->size();
  const qreal ratio = screen->devicePixelRatio();
  *width = static_cast<int>(std::lround(size.width() * ratio));
  *height = static_cast<int>(std::lround(size.height() * ratio));
}
