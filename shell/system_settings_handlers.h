#pragma once
// CSystemSettingsHandlers: the main window's handlers of the settings that
// live on the device pages but reach the main window as notifications: the
// keyboard's system page (polling rate, Super-key lock and shortcuts,
// six-key mode, low latency, key repeat and its test box, the Fn layer on
// show); the mouse's DPI stages, polling rate, cursor page and settings
// pages; the main skin's DPI slider and edit pairs ("tomel_DPI_").
//
// Each handler takes the current device, checks its kind, brings the page in
// line, reads the whole settings record, changes one field and hands the
// record back, saves the profile and, for the values the device itself
// keeps, writes the device's settings block. Key repeat and cursor values go
// into the profile only. Nothing happens without a current device or for a
// device of another kind.
//
// Rows are looked up by notification type, control name (a name of prefix
// and number split at its last non-digit) and the device kind they act on:
// rows of kind 1 for the keyboard's page, a row of kind 2 for the mouse's
// polling rate, rows of any kind for the controls only the mouse page has
// (DPI stages, cursor page, settings pages; their handler acts when the
// page's core is a mouse's, through CMouseSettingsControls), and rows without
// a device for the main skin's "tomel_DPI_" controls.

#include <functional>

struct TNotifyUI;
class CQuorvaneUSBDevice;

class CSystemSettingsHandlers {
 public:
  // The main window's current device (null when no device tab is selected).
  using CurrentDeviceFn = std::function<CQuorvaneUSBDevice*()>;
  explicit CSystemSettingsHandlers(CurrentDeviceFn currentDevice);

  // A notification the main window routes to the settings handlers. False
  // when no row took it (no current device, another kind, a name no row
  // lists).
  bool OnNotify(const TNotifyUI& msg);

 private:
  CurrentDeviceFn currentDevice_;
};
