#pragma once
// What a device page does with a setting the user changed, on the device's
// object, so that every caller (the pages, ruvemoctl) writes the device
// alike. Saving the profile is the caller's: the pages save whatever the
// device answered, ruvemoctl only what the device took.

#include "devices/profile_write.h"
#include "profiles/profile_records.h"

class CUsbDeviceCore;

// The lighting panel's change: the object takes the record (the profile
// document and the device state follow, a new effect restarts the preview),
// the lighting is reloaded from the document (overlays and custom steps with
// it) and the settings block goes to the device as device profile 0, the
// active one. Returns WriteSystemSettings's result.
int ApplyLightRecord(CUsbDeviceCore& core, const LightInfoRecord& record);

// The key panel's write of the assignments the object holds: the macros
// the keys use first (an image too large for the device sends nothing, and
// the key tables are then left as they are), then the key tables of device
// profile 0. A macro write that failed otherwise is told and the key tables
// go out all the same.
ProfileWriteResult WriteKeyChange(CUsbDeviceCore& core);
