/*
 * Applies a changed lighting record or key assignments to a device object and writes them to
 * device profile 0, reporting each write's result.
 */
#include "devices/setting_change.h"

#include "devices/usb_device_core.h"

int ApplyLightRecord(CUsbDeviceCore& core, const LightInfoRecord& record) {
  core.SetLightRecord(record);
  core.LoadLightingFromProfile();
  return core.WriteSystemSettings(0, 0, 1);
}

ProfileWriteResult WriteKeyChange(CUsbDeviceCore& core) {
  ProfileWriteResult written;
  written.macros = core.WriteMacros(core.CollectUsedMacros());
  // A positive count means the macro image is too large, so the key tables are left unwritten.
  if (written.macros > 0) return written;
  written.keys = core.WriteCurrentKeyAssignments(0);
  return written;
}
