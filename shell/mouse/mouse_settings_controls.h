#pragma once
// CMouseSettingsControls: the mouse page's settings controls (DPI stages,
// polling rate, cursor page and the settings pages) as a view over the page
// and the mouse's core. It keeps no state of its own: the page's controls
// show, and the core's profile holds, everything it changes, so the page and
// the main window's handlers make one whenever they need it. A control the
// skin lacks makes its setter do nothing and its getter return what it names.
//
// A DPI stage row: "DPI_select_check_" n (the active stage), "DPI_enable_check_"
// n (the stage is in the mouse's cycle), "DPI_slider_" n (the step count),
// "DPI_edit_" n (the DPI the count gives) and the swatch "DPI_color_option_" n,
// all inside "DPI_layout_" n. A stage that is switched off keeps its enable
// check usable and disables the rest of its row; the active stage's enable
// check is disabled (it cannot be switched off), and so is the enable check of
// the only stage still switched on.

#include <cstdint>
#include <string>

class CContainerUI;
class CControlUI;
class CMouseDeviceCore;

class CMouseSettingsControls {
 public:
  static constexpr int kStages = 5;        // "DPI_..._" 0 to 4
  static constexpr int kPollingRates = 5;  // "polling_rate_option_" 0 to 4

  // The slider thumbs of the active stage and of the others.
  static constexpr wchar_t kActiveThumb[] = L"file='common/system/slider_thumb.svg'";
  static constexpr wchar_t kStageThumb[] = L"file='common/system/slider_thumb_idle.svg'";

  CMouseSettingsControls(CContainerUI& page, CMouseDeviceCore& core);

  // The DPI sliders' and edits' ranges from the mouse's DPI limits (after
  // its layout was read).
  void ApplyDpiLimits();
  // The profile's DPI stages with their colours, the polling rate and the
  // cursor values on the page (the end of the page's ApplyStateToPage).
  void ShowSettings();

  // ---- DPI stages ----
  void SetDpiStageValue(int stage, int count);
  void SetDpiStageEnabled(int stage, bool on);
  void SelectDpiStage(int stage);
  bool IsDpiStageEnabled(int stage) const;
  int GetDpiSliderValue(int stage) const;
  int DpiEditToCount(int stage) const;
  // The stage's swatch "DPI_color_option_" + stage (ARGB; 0 without one).
  uint32_t DpiStageColour(int stage) const;
  void SetDpiStageColour(int stage, uint32_t argb);

  // ---- Polling rate, cursor page, settings pages ----
  // Selects option `rate` of 0 to 4 (any other value selects 0) without
  // notification; returns the option selected.
  int SelectPollingRate(int rate);
  int PointerSpeed() const;
  bool PointerPrecision() const;
  int ScrollSpeed() const;
  bool ScrollsPage() const;
  int DoubleClickTime() const;
  int DoubleClickMax() const;
  // The scroll pair on the page, without notification.
  void SetScrollPair(bool pageWise, int lines);
  // Page n of "mouse_device_seting_layout" (0 when n is out of range) and
  // its option of "mouse_option_layout".
  void ShowSettingsPage(int page);

 private:
  CControlUI* Find(const std::wstring& name) const;
  CControlUI* StageControl(const wchar_t* prefix, int stage) const;
  int SliderValue(const wchar_t* name) const;
  void SetSliderValue(const wchar_t* name, int value);
  bool OptionSelected(const wchar_t* name) const;
  void SetOption(const std::wstring& name, bool selected);
  // The enabled state of every stage's controls from the enable checks and
  // the active stage (see the top of this file).
  void RefreshStageLocks();

  CContainerUI& page_;
  CMouseDeviceCore& core_;
};
