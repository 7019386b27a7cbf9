#include "shell/system_settings_handlers.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "devices/device_kind.h"
#include "devices/mouse/mouse_device_core.h"
#include "panels/macro_steps.h"
#include "panels/toolkit/control.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/progress.h"
#include "profiles/profile_records.h"
#include "shell/keyboard/quorvane_keyboard_device.h"
#include "shell/mouse/mouse_settings_controls.h"
#include "shell/notify_routes.h"

namespace {

// Which device a row acts on, besides the kinds of device_kind.h.
// kAnyKind: controls that only one kind's page has (the mouse page's DPI and
// cursor controls), the handler checks the page's core itself. kNoDevice:
// controls of the main skin, handled with or without a current device.
constexpr int kAnyKind = 0;
constexpr int kNoDevice = -1;

// What a handler gets: the current device's page (null only for kNoDevice
// rows), the control that raised the notification, its name and the number
// after its prefix (-1 for names without one).
struct SettingsCall {
  CQuorvaneUSBDevice* page;
  CControlUI* sender;
  std::wstring_view name;
  int number;
};
using Handler = void (*)(const SettingsCall& call);

struct SettingsRow {
  std::wstring_view type;
  std::wstring_view name;
  bool numbered;  // name is a prefix followed by a number
  int kind;
  Handler handler;
};

// ---- Keyboard ----

// The keyboard's settings after a change: stored in the object and its
// profile, the profile saved, and the settings block written to the
// keyboard when it holds the value (profile 0, active profile 0).
void StoreKeyboardStages(CQuorvaneKeyboardDevice& page, const KbSystemStages& stages,
                         bool writeDevice) {
  CKeyboardDeviceCore& core = page.KeyboardCore();
  core.SetSystemStages(stages);
  core.SaveProfile();
  if (writeDevice) core.WriteSystemSettings(0, 0, 1);
}

// Runs a keyboard handler on a keyboard page (the row's kind has been
// checked; the page class is checked as well).
template <void (*F)(CQuorvaneKeyboardDevice&, std::wstring_view, int)>
void OnKeyboard(const SettingsCall& call) {
  if (auto* keyboard = dynamic_cast<CQuorvaneKeyboardDevice*>(call.page))
    F(*keyboard, call.name, call.number);
}

void KeyboardPollingRate(CQuorvaneKeyboardDevice& page, std::wstring_view, int number) {
  KbSystemStages stages = page.KeyboardCore().GetSystemStages();
  stages.PollingRate = static_cast<uint16_t>(page.SelectPollingRate(number));
  StoreKeyboardStages(page, stages, true);
}

// The keyboard's on/off options and the field each sets (selected 1, not 0).
struct KeyboardFlag {
  std::wstring_view option;
  uint16_t KbSystemStages::*field;
};
constexpr KeyboardFlag kKeyboardFlags[] = {
    {L"winlockflag_option", &KbSystemStages::WinFlag},
    {L"wflag_option", &KbSystemStages::WFlag},
    {L"6flag_option", &KbSystemStages::Key6Flag},
    {L"key_uitra_low_latency", &KbSystemStages::Kyelatency},
};

void KeyboardFlagOption(CQuorvaneKeyboardDevice& page, std::wstring_view name, int) {
  for (const KeyboardFlag& flag : kKeyboardFlags) {
    if (!EqualNoCase(flag.option, name)) continue;
    KbSystemStages stages = page.KeyboardCore().GetSystemStages();
    // The state as the page shows it, not as the notification carries it.
    stages.*flag.field = page.IsOptionSelected(std::wstring(flag.option)) ? 1 : 0;
    StoreKeyboardStages(page, stages, true);
    return;
  }
}

void KeyboardRepeatDelay(CQuorvaneKeyboardDevice& page, std::wstring_view, int number) {
  KbSystemStages stages = page.KeyboardCore().GetSystemStages();
  stages.RepeatDelay = static_cast<uint16_t>(page.SelectRepeatDelay(number));
  StoreKeyboardStages(page, stages, false);
}

void KeyboardRepeatRate(CQuorvaneKeyboardDevice& page, std::wstring_view, int) {
  const int value = page.SliderValue(L"repeat_rate_slider");
  if (value < 0) return;
  KbSystemStages stages = page.KeyboardCore().GetSystemStages();
  stages.Repeat = static_cast<uint16_t>(value);
  StoreKeyboardStages(page, stages, false);
}

void KeyboardResetRepeatTest(CQuorvaneKeyboardDevice& page, std::wstring_view, int) {
  page.ClearRepeatTest();
}

// The Fn layer on show: the key labels, the keys enabled in function-switch
// mode 2 and the layer the key panel edits follow it.
void KeyboardFnLayer(CQuorvaneKeyboardDevice& page, std::wstring_view, int) {
  CKeyboardDeviceCore& core = page.KeyboardCore();
  core.SetFnLayerShown(!core.IsFnLayerShown());
  core.SaveProfile();
  page.ApplyStateToPage();
}

// ---- Mouse ----

// A mouse page: a device page whose core is a mouse's. Its handlers get a
// view over the page's settings controls and the core.
struct MouseCall {
  CMouseSettingsControls& controls;
  CMouseDeviceCore& core;
  int number;
};

template <void (*F)(const MouseCall&)>
void OnMouse(const SettingsCall& call) {
  auto* core = dynamic_cast<CMouseDeviceCore*>(&call.page->Core());
  if (core == nullptr) return;
  CMouseSettingsControls controls(*call.page, *core);
  F({controls, *core, call.number});
}

// The DPI stage handlers act on stages 0 to 4 only.
template <void (*F)(const MouseCall&)>
void OnMouseStage(const SettingsCall& call) {
  if (call.number >= 0 && call.number < CMouseSettingsControls::kStages) OnMouse<F>(call);
}

// Saved, and written to the mouse (device profile 0, active profile 0, flag 1
// and the screen size the core holds). A failed write shows nothing: the
// profile keeps the value and the next write carries it.
void SaveAndWrite(CMouseDeviceCore& core) {
  core.SaveProfile();
  core.WriteSystemSettings(0, 0, 1);
}

// Entry `stage` of the list, which first grows with zeroed entries up to it.
DpiStageRecord& GrownStage(std::vector<DpiStageRecord>& stages, int stage) {
  if (stages.size() <= static_cast<size_t>(stage)) stages.resize(static_cast<size_t>(stage) + 1);
  return stages[static_cast<size_t>(stage)];
}

void MouseStageSwitch(const MouseCall& c) {
  const bool on = c.controls.IsDpiStageEnabled(c.number);
  c.controls.SetDpiStageEnabled(c.number, on);
  std::vector<DpiStageRecord> stages = c.core.GetDpiStages();
  if (static_cast<size_t>(c.number) < stages.size())
    stages[static_cast<size_t>(c.number)].StageActive = on ? 1 : 0;
  c.core.SetDpiStages(stages);
  SaveAndWrite(c.core);
}

// The stage becomes the active one; every stage is shown again from its
// slider (the thumbs and enable checks follow the active stage) and all five
// slider values go into the list, so that one write carries them all.
void MouseStageSelect(const MouseCall& c) {
  c.controls.SelectDpiStage(c.number);
  std::vector<DpiStageRecord> stages = c.core.GetDpiStages();
  for (int i = 0; i < CMouseSettingsControls::kStages; ++i) {
    const int count = c.controls.GetDpiSliderValue(i);
    if (count < 0) continue;
    c.controls.SetDpiStageValue(i, count);
    GrownStage(stages, i).StageDPIX = static_cast<uint16_t>(count);
  }
  c.core.SetDpiStages(stages);
  SaveAndWrite(c.core);
}

void MouseStageSliderMoved(const MouseCall& c) {
  const int count = c.controls.GetDpiSliderValue(c.number);
  if (count >= 0) c.controls.SetDpiStageValue(c.number, count);
}

void MouseStageSliderChanged(const MouseCall& c) {
  const int count = c.controls.GetDpiSliderValue(c.number);
  if (count < 0) return;
  c.controls.SetDpiStageValue(c.number, count);
  std::vector<DpiStageRecord> stages = c.core.GetDpiStages();
  GrownStage(stages, c.number).StageDPIX = static_cast<uint16_t>(count);
  c.core.SetDpiStages(stages);
  SaveAndWrite(c.core);
}

void MouseStageEdit(const MouseCall& c) {
  const int count = c.controls.DpiEditToCount(c.number);
  c.controls.SetDpiStageValue(c.number, count);
  std::vector<DpiStageRecord> stages = c.core.GetDpiStages();
  if (static_cast<size_t>(c.number) < stages.size())
    stages[static_cast<size_t>(c.number)].StageDPIX = static_cast<uint16_t>(count);
  c.core.SetDpiStages(stages);
  SaveAndWrite(c.core);
}

void MousePollingRate(const MouseCall& c) {
  MouseSystemStages system = c.core.GetMouseSystemStages();
  system.ReportStage = static_cast<uint16_t>(c.controls.SelectPollingRate(c.number));
  c.core.SetMouseSystemStages(system);
  SaveAndWrite(c.core);
}

// The cursor page's values live in the profile only: neither the mouse nor
// the desktop's own pointer settings are changed.
void StoreCursor(CMouseDeviceCore& core, const MouseSystemStages& system) {
  core.SetMouseSystemStages(system);
  core.SaveProfile();
}

void MousePointerPrecision(const MouseCall& c) {
  MouseSystemStages system = c.core.GetMouseSystemStages();
  system.PointerPrecision = c.controls.PointerPrecision() ? 1 : 0;
  StoreCursor(c.core, system);
}

void MousePointerSpeed(const MouseCall& c) {
  const int speed = c.controls.PointerSpeed();
  if (speed < 0) return;
  MouseSystemStages system = c.core.GetMouseSystemStages();
  system.MouseSpeed = static_cast<uint16_t>(speed);
  StoreCursor(c.core, system);
}

void MouseDoubleClick(const MouseCall& c) {
  const int time = c.controls.DoubleClickTime();
  if (time < 0) return;
  MouseSystemStages system = c.core.GetMouseSystemStages();
  system.DoubleClickTime = static_cast<uint16_t>(time);
  StoreCursor(c.core, system);
}

// Scrolling by lines or by pages: moving the lines slider switches page-wise
// scrolling off.
void StoreScrollPair(const MouseCall& c, bool pageWise) {
  const int lines = c.controls.ScrollSpeed();
  if (lines < 0) return;
  c.controls.SetScrollPair(pageWise, lines);
  MouseSystemStages system = c.core.GetMouseSystemStages();
  system.WheelScorlllinse = static_cast<uint16_t>(lines);
  system.ScorllPage = pageWise ? 1 : 0;
  StoreCursor(c.core, system);
}

void MouseScrollLines(const MouseCall& c) { StoreScrollPair(c, false); }

void MouseScrollsPage(const MouseCall& c) { StoreScrollPair(c, c.controls.ScrollsPage()); }

void MouseSettingsPage(const MouseCall& c) { c.controls.ShowSettingsPage(c.number); }

// ---- The main skin's DPI slider and edit pairs ----

constexpr int kSkinDpiMin = 200;
constexpr int kSkinDpiMax = 6500;

CControlUI* PartnerOf(const SettingsCall& call, const wchar_t* prefix) {
  CPaintManagerUI* manager = call.sender->GetManager();
  return manager != nullptr ? manager->FindControl(prefix + std::to_wstring(call.number)) : nullptr;
}

void SkinDpiSliderMoved(const SettingsCall& call) {
  auto* slider = dynamic_cast<CSliderUI*>(call.sender);
  CControlUI* edit = PartnerOf(call, L"tomel_DPI_edit_");
  if (slider != nullptr && edit != nullptr) edit->SetText(std::to_wstring(slider->GetValue()));
}

void SkinDpiEdit(const SettingsCall& call) {
  const uint32_t typed = LeadingDigits(call.sender->GetText());
  const int value = static_cast<int>(
      std::clamp<uint32_t>(typed, static_cast<uint32_t>(kSkinDpiMin), kSkinDpiMax));
  call.sender->SetText(std::to_wstring(value));
  if (auto* slider = dynamic_cast<CSliderUI*>(PartnerOf(call, L"tomel_DPI_slider_")))
    slider->SetValue(value);
}

constexpr SettingsRow kRows[] = {
    {L"selectchanged", L"polling_rate_option_", true, kKindKeyboard,
     &OnKeyboard<KeyboardPollingRate>},
    {L"selectchanged", L"winlockflag_option", false, kKindKeyboard,
     &OnKeyboard<KeyboardFlagOption>},
    {L"selectchanged", L"wflag_option", false, kKindKeyboard, &OnKeyboard<KeyboardFlagOption>},
    {L"selectchanged", L"6flag_option", false, kKindKeyboard, &OnKeyboard<KeyboardFlagOption>},
    {L"selectchanged", L"key_uitra_low_latency", false, kKindKeyboard,
     &OnKeyboard<KeyboardFlagOption>},
    {L"selectchanged", L"repeat_delay_check_", true, kKindKeyboard,
     &OnKeyboard<KeyboardRepeatDelay>},
    {L"valuechanged", L"repeat_rate_slider", false, kKindKeyboard, &OnKeyboard<KeyboardRepeatRate>},
    {L"click", L"reset_repeat_btn", false, kKindKeyboard, &OnKeyboard<KeyboardResetRepeatTest>},
    {L"selectchanged", L"keyset_fn", false, kKindKeyboard, &OnKeyboard<KeyboardFnLayer>},
    // The mouse page's controls.
    {L"selectchanged", L"DPI_enable_check_", true, kAnyKind, &OnMouseStage<MouseStageSwitch>},
    {L"selectchanged", L"DPI_select_check_", true, kAnyKind, &OnMouseStage<MouseStageSelect>},
    {L"valuechanged", L"DPI_slider_", true, kAnyKind, &OnMouseStage<MouseStageSliderChanged>},
    {L"movevaluechanged", L"DPI_slider_", true, kAnyKind, &OnMouseStage<MouseStageSliderMoved>},
    {L"killfocus", L"DPI_edit_", true, kAnyKind, &OnMouseStage<MouseStageEdit>},
    {L"selectchanged", L"polling_rate_option_", true, kKindMouse, &OnMouse<MousePollingRate>},
    {L"selectchanged", L"pointer_precision_check", false, kAnyKind,
     &OnMouse<MousePointerPrecision>},
    {L"valuechanged", L"pointer_speed_slider", false, kAnyKind, &OnMouse<MousePointerSpeed>},
    {L"valuechanged", L"double_click_slider", false, kAnyKind, &OnMouse<MouseDoubleClick>},
    {L"valuechanged", L"scroll_speed_slider", false, kAnyKind, &OnMouse<MouseScrollLines>},
    {L"selectchanged", L"scrolls_page_check", false, kAnyKind, &OnMouse<MouseScrollsPage>},
    {L"selectchanged", L"mouse_device_seting_option_", true, kAnyKind, &OnMouse<MouseSettingsPage>},
    // The main skin's DPI pairs, with or without a device.
    {L"movevaluechanged", L"tomel_DPI_slider_", true, kNoDevice, &SkinDpiSliderMoved},
    {L"killfocus", L"tomel_DPI_edit_", true, kNoDevice, &SkinDpiEdit},
};

}  // namespace

CSystemSettingsHandlers::CSystemSettingsHandlers(CurrentDeviceFn currentDevice)
    : currentDevice_(std::move(currentDevice)) {}

bool CSystemSettingsHandlers::OnNotify(const TNotifyUI& msg) {
  if (msg.pSender == nullptr) return false;
  const std::wstring name = msg.pSender->GetName();
  const SplitName split = SplitNameNumber(name);
  CQuorvaneUSBDevice* page = currentDevice_ ? currentDevice_() : nullptr;
  const int kind =
      page != nullptr ? WiredKindOf(static_cast<uint16_t>(page->Core().GetDeviceKind())) : 0;
  for (const SettingsRow& row : kRows) {
    if (row.type != msg.sType) continue;
    if (row.numbered ? !EqualNoCase(row.name, split.prefix) : !EqualNoCase(row.name, name))
      continue;
    if (row.kind != kNoDevice) {
      if (page == nullptr) return false;
      if (row.kind != kAnyKind && row.kind != kind) continue;
    }
    row.handler({page, msg.pSender, name, row.numbered ? split.number : -1});
    return true;
  }
  return false;
}
