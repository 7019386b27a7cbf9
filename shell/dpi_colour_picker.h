#pragma once
// The colour of a mouse's DPI stage, chosen in the colour picker: the main
// window's CDpiColourPicker opens the picker (one at a time) for the stage's
// swatch "DPI_color_option_" + stage of a mouse page and, once the user
// confirmed a colour, StoreDpiStageColour puts it on the swatch and in the
// profile's stage, saves the profile and writes the mouse's settings.

#include <QPointer>
#include <cstdint>
#include <functional>

class CColorSelectWnd;
class CContainerUI;
class CMouseDeviceCore;
class CQuorvaneUSBDevice;
class QWidget;

// The stage's colour as the page shows it (ARGB); without a swatch on the
// page, the profile's colour of that stage (opaque black when the profile
// has no such stage).
uint32_t ShownDpiStageColour(CContainerUI& page, CMouseDeviceCore& core, int stage);

// The confirmed colour: the swatch takes it; the profile's DPI stage list
// (grown with zeroed stages up to `stage` when shorter) takes its red, green
// and blue and is stored back; the profile is saved and the settings block
// written (profile 0, active profile 0, flag 1). Returns the write's result;
// 0 without doing anything for a stage outside 0 to 4.
int StoreDpiStageColour(CContainerUI& page, CMouseDeviceCore& core, int stage, uint32_t argb);

class CDpiColourPicker {
 public:
  // Stands in for the picker's modal run (tests): gets the picker, built,
  // filled and centred, and returns the run's result.
  using ModalHook = std::function<int(CColorSelectWnd& picker)>;
  void SetModalHook(ModalHook hook) { hook_ = std::move(hook); }

  // Opens the picker over `owner` for the stage of the mouse page, at the
  // owner's scale, and stores the colour the user confirmed. Nothing happens
  // (result -1) while a picker is open, without a page, for a page whose
  // device is not a mouse, or for a stage outside 0 to 4. Otherwise returns
  // the picker's result (1 confirmed, 0 closed, 2 confirmed without a palette).
  int Open(QWidget* owner, CQuorvaneUSBDevice* page, int stage, int scale);
  bool IsOpen() const { return !picker_.isNull(); }
  // The open picker (null when none).
  CColorSelectWnd* Picker() const;
  // Closes an open picker as its close button does.
  void Close();

 private:
  QPointer<QWidget> picker_;
  ModalHook hook_;
};
