#include "shell/system_settings_handlers.h"

#include <utility>

#include "devices/device_kind.h"
#include "panels/toolkit/control.h"
#include "panels/toolkit/paint_manager.h"
#include "profiles/profile_records.h"
#include "shell/notify_routes.h"
#include "shell/quorvane_keyboard_device.h"

namespace {

// Which device a row acts on, besides the kinds of device_kind.h.
// kAnyKind: controls that only one kind's page has (the mouse page's DPI and
// cursor controls), the handler finds its page class itself. kNoDevice:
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
