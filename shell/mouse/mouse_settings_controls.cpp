/*
 * Ties the controls of a mouse device page to the mouse core. Controls are found by name on the
 * page container, and each DPI stage's controls are named by a prefix plus the stage index.
 * ApplyDpiLimits sets the slider and edit ranges from the core's limits, and ShowSettings fills
 * the stages, polling rate and cursor settings from the core's current profile. The getters read
 * the controls back and give -1, 0 or false when a control is missing or of another type. Every
 * method that changes an enable check or the selected stage calls RefreshStageLocks itself, so the
 * locks follow each change.
 */
#include "shell/mouse/mouse_settings_controls.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "devices/mouse/mouse_device_core.h"
#include "panels/macro_steps.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/container.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/progress.h"
#include "panels/toolkit/ui_types.h"

namespace {

// Each stage control's name is its prefix with the stage number appended; "DPI_slider_" for stage
// 2 becomes "DPI_slider_2".
constexpr wchar_t kSelectCheck[] = L"DPI_select_check_";
constexpr wchar_t kEnableCheck[] = L"DPI_enable_check_";
constexpr wchar_t kSlider[] = L"DPI_slider_";
constexpr wchar_t kEdit[] = L"DPI_edit_";
constexpr wchar_t kSwatch[] = L"DPI_color_option_";
constexpr wchar_t kPollingOption[] = L"polling_rate_option_";
constexpr wchar_t kSettingsLayout[] = L"mouse_device_seting_layout";
constexpr wchar_t kSettingsOptions[] = L"mouse_option_layout";
constexpr wchar_t kSettingsOption[] = L"mouse_device_seting_option_";

// Any stage method given a stage outside 0 to kStages - 1 finds no control and does nothing.
bool ValidStage(int stage) { return stage >= 0 && stage < CMouseSettingsControls::kStages; }

// Packs the stage colour as ARGB with full alpha: R 0x12, G 0x34 and B 0x56 give 0xFF123456.
uint32_t StageArgb(const DpiStageRecord& r) {
  return 0xFF000000u | (uint32_t{r.StageColorR} << 16) | (uint32_t{r.StageColorG} << 8) |
         r.StageColorB;
}

}  // namespace

CMouseSettingsControls::CMouseSettingsControls(CContainerUI& page, CMouseDeviceCore& core)
    : page_(page), core_(core) {}

CControlUI* CMouseSettingsControls::Find(const std::wstring& name) const {
  return page_.FindSubControl(name);
}

CControlUI* CMouseSettingsControls::StageControl(const wchar_t* prefix, int stage) const {
  return ValidStage(stage) ? Find(prefix + std::to_wstring(stage)) : nullptr;
}

// Gives -1 when the control is missing or is not a slider, which no slider position can be.
int CMouseSettingsControls::SliderValue(const wchar_t* name) const {
  const auto* slider = dynamic_cast<const CSliderUI*>(Find(name));
  return slider != nullptr ? slider->GetValue() : -1;
}

void CMouseSettingsControls::SetSliderValue(const wchar_t* name, int value) {
  if (auto* slider = dynamic_cast<CSliderUI*>(Find(name))) slider->SetValue(value);
}

bool CMouseSettingsControls::OptionSelected(const wchar_t* name) const {
  const auto* option = dynamic_cast<const COptionUI*>(Find(name));
  return option != nullptr && option->IsSelected();
}

void CMouseSettingsControls::SetOption(const std::wstring& name, bool selected) {
  if (auto* option = dynamic_cast<COptionUI*>(Find(name))) option->Selected(selected, false);
}

// ---- Ranges and the whole page ----

void CMouseSettingsControls::ApplyDpiLimits() {
  // A step count of 0 means the mouse has not reported its limits yet.
  const MouseDpiLimits limits = core_.DpiLimits();
  // Before the mouse told its limits the skin's ranges stay.
  if (limits.steps == 0) return;
  // The edit takes what the slider can show, from the minimum to the DPI of
  // the top count (on the wide sensor more than steps × step).
  const int lowest = DpiCountToValue(0, limits);
  // The slider works in counts from 0 to steps, while the edit works in DPI values converted from
  // the same range.
  const int highest = DpiCountToValue(limits.steps, limits);
  for (int i = 0; i < kStages; ++i) {
    if (auto* slider = dynamic_cast<CSliderUI*>(StageControl(kSlider, i))) {
      slider->SetMinValue(0);
      slider->SetMaxValue(limits.steps);
    }
    if (auto* edit = dynamic_cast<CEditUI*>(StageControl(kEdit, i))) {
      edit->SetMinValue(lowest);
      edit->SetMaxValue(highest);
    }
  }
}

void CMouseSettingsControls::ShowSettings() {
  const std::vector<DpiStageRecord> stages = core_.GetDpiStages();
  // Stages the profile lacks show as switched off at count 0: the mouse gets
  // zeros for them.
  for (int i = 0; i < kStages; ++i) {
    // A stage index past the end of the profile's list falls back to a zeroed record.
    const bool has = static_cast<size_t>(i) < stages.size();
    const DpiStageRecord stage = has ? stages[static_cast<size_t>(i)] : DpiStageRecord{};
    SetDpiStageEnabled(i, stage.StageActive != 0);
    SetDpiStageValue(i, stage.StageDPIX);
    // Only stages the profile has get a colour; the others keep the swatch's current colour.
    if (has) SetDpiStageColour(i, StageArgb(stage));
  }
  const MouseSystemStages system = core_.GetMouseSystemStages();
  // An out-of-range report stage is shown as rate 0 by SelectPollingRate.
  SelectPollingRate(system.ReportStage);
  SetSliderValue(L"pointer_speed_slider", system.MouseSpeed);
  SetOption(L"pointer_precision_check", system.PointerPrecision != 0);
  SetScrollPair(system.ScorllPage != 0, system.WheelScorlllinse);
  SetSliderValue(L"double_click_slider", system.DoubleClickTime);
}

// ---- DPI stages ----

void CMouseSettingsControls::SetDpiStageValue(int stage, int count) {
  if (!ValidStage(stage)) return;
  // The active stage gets its own thumb image so it stands out on its slider.
  const bool active = stage == core_.ActiveDpiStage();
  if (auto* slider = dynamic_cast<CSliderUI*>(StageControl(kSlider, stage))) {
    slider->SetValue(count);
    const wchar_t* thumb = active ? kActiveThumb : kStageThumb;
    // All three thumb attributes are rewritten and the slider redrawn only when the image actually
    // changes.
    if (slider->GetAttribute(L"thumbimage") != thumb) {
      slider->SetAttribute(L"thumbimage", thumb);
      slider->SetAttribute(L"thumbhotimage", thumb);
      slider->SetAttribute(L"thumbpushedimage", thumb);
      slider->Invalidate();
    }
  }
  // The edit shows the DPI value of the count, not the count itself.
  if (CControlUI* edit = StageControl(kEdit, stage))
    edit->SetText(std::to_wstring(DpiCountToValue(count, core_.DpiLimits())));
  SetOption(kSelectCheck + std::to_wstring(stage), active);
  RefreshStageLocks();
}

void CMouseSettingsControls::SetDpiStageEnabled(int stage, bool on) {
  if (!ValidStage(stage)) return;
  SetOption(kEnableCheck + std::to_wstring(stage), on);
  RefreshStageLocks();
}

void CMouseSettingsControls::SelectDpiStage(int stage) {
  if (!ValidStage(stage)) return;
  // The core is told first, so that RefreshStageLocks reads the new stage from ActiveDpiStage.
  core_.SelectDpiStage(stage);
  for (int i = 0; i < kStages; ++i) SetOption(kSelectCheck + std::to_wstring(i), i == stage);
  RefreshStageLocks();
}

void CMouseSettingsControls::RefreshStageLocks() {
  // A stage without an enable check counts as switched on.
  bool on[kStages];
  // Counts the stages that are on, so that the last one left can be kept from being switched off.
  int onCount = 0;
  for (int i = 0; i < kStages; ++i) {
    const auto* check = dynamic_cast<const COptionUI*>(StageControl(kEnableCheck, i));
    on[i] = check == nullptr || check->IsSelected();
    onCount += on[i] ? 1 : 0;
  }
  const int active = core_.ActiveDpiStage();
  for (int i = 0; i < kStages; ++i) {
    // The row itself stays enabled: a disabled row would take its enable
    // check with it, and the stage could never be switched on again.
    for (const wchar_t* prefix : {kSelectCheck, kSlider, kEdit, kSwatch}) {
      if (CControlUI* c = StageControl(prefix, i); c != nullptr && c->IsEnabled() != on[i])
        c->SetEnabled(on[i]);
    }
    if (CControlUI* check = StageControl(kEnableCheck, i)) {
      // An enable check is locked when its stage is the active one, or when it is the only stage
      // still on. With stages 0 and 3 on and stage 0 active, check 0 is locked, check 3 stays
      // usable, and every other check is usable so that its stage can be switched on.
      const bool usable = i != active && !(on[i] && onCount == 1);
      if (check->IsEnabled() != usable) check->SetEnabled(usable);
    }
  }
}

bool CMouseSettingsControls::IsDpiStageEnabled(int stage) const {
  const auto* check = dynamic_cast<const COptionUI*>(StageControl(kEnableCheck, stage));
  // A missing enable check counts as off here, although RefreshStageLocks counts it as on.
  return check != nullptr && check->IsSelected();
}

int CMouseSettingsControls::GetDpiSliderValue(int stage) const {
  const auto* slider = dynamic_cast<const CSliderUI*>(StageControl(kSlider, stage));
  return slider != nullptr ? slider->GetValue() : -1;
}

int CMouseSettingsControls::DpiEditToCount(int stage) const {
  const CControlUI* edit = StageControl(kEdit, stage);
  // A missing edit reads as 0, and the typed number is capped at INT_MAX so the cast to int cannot
  // turn negative.
  const uint32_t typed = edit != nullptr ? LeadingDigits(edit->GetText()) : 0;
  const int value = static_cast<int>(std::min<uint32_t>(typed, INT_MAX));
  return DpiValueToCount(value, core_.DpiLimits());
}

uint32_t CMouseSettingsControls::DpiStageColour(int stage) const {
  const CControlUI* swatch = StageControl(kSwatch, stage);
  // A missing swatch reads as colour 0.
  return swatch != nullptr ? swatch->GetBkColor() : 0;
}

void CMouseSettingsControls::SetDpiStageColour(int stage, uint32_t argb) {
  if (CControlUI* swatch = StageControl(kSwatch, stage)) swatch->SetBkColor(argb);
}

// ---- Polling rate, cursor page, settings pages ----

int CMouseSettingsControls::SelectPollingRate(int rate) {
  // An out-of-range rate is shown as rate 0, and the caller gets back the rate actually shown.
  if (rate < 0 || rate >= kPollingRates) rate = 0;
  for (int i = 0; i < kPollingRates; ++i) SetOption(kPollingOption + std::to_wstring(i), i == rate);
  return rate;
}

int CMouseSettingsControls::PointerSpeed() const { return SliderValue(L"pointer_speed_slider"); }

bool CMouseSettingsControls::PointerPrecision() const {
  return OptionSelected(L"pointer_precision_check");
}

int CMouseSettingsControls::ScrollSpeed() const { return SliderValue(L"scroll_speed_slider"); }

bool CMouseSettingsControls::ScrollsPage() const { return OptionSelected(L"scrolls_page_check"); }

int CMouseSettingsControls::DoubleClickTime() const { return SliderValue(L"double_click_slider"); }

int CMouseSettingsControls::DoubleClickMax() const {
  const auto* slider = dynamic_cast<const CSliderUI*>(Find(L"double_click_slider"));
  return slider != nullptr ? slider->GetMaxValue() : -1;
}

void CMouseSettingsControls::SetScrollPair(bool pageWise, int lines) {
  SetOption(L"scrolls_page_check", pageWise);
  SetSliderValue(L"scroll_speed_slider", lines);
}

void CMouseSettingsControls::ShowSettingsPage(int page) {
  auto* pages = dynamic_cast<CTabLayoutUI*>(Find(kSettingsLayout));
  if (pages == nullptr) return;
  // An out-of-range page shows the first page instead.
  if (page < 0 || page >= pages->GetCount()) page = 0;
  pages->SelectItem(page);
  auto* options = dynamic_cast<CContainerUI*>(Find(kSettingsOptions));
  if (options == nullptr) return;
  const std::wstring wanted = kSettingsOption + std::to_wstring(page);
  // The option whose name matches the page, ignoring case, is selected and every other option is
  // deselected.
  for (CControlUI* child : options->Items()) {
    if (auto* option = dynamic_cast<COptionUI*>(child))
      option->Selected(EqualsNoCase(option->GetName(), wanted), false);
  }
}
