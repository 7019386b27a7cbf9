/*
 * Drives the keyboard's device page. The constructor sizes the page and hooks battery status;
 * InitPage binds the key picture, profile bar, key panel, lighting panel and macro editor;
 * ApplyStateToPage redraws everything from the CKeyboardDeviceCore. Key labels come from
 * LabelOfCode, which turns each assignment code into a printed key name, a name combination or a
 * language id, using printed names captured from the buttons once at bind time. Profile switches
 * and function-mode changes both end in ApplyStateToPage, which also decides which key buttons are
 * enabled. The destructor stops the core's threads before detaching the page.
 */
#include "shell/quorvane_keyboard_device.h"

#include <QPlainTextEdit>
#include <cwctype>
#include <memory>

#include "devices/device_kind.h"
#include "devices/keyboard_tables.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/progress.h"
#include "panels/toolkit/resource_manager.h"
#include "panels/toolkit/rich_edit.h"
#include "profiles/data_folders.h"
#include "profiles/small_config.h"

namespace {

// Case-insensitive comparison used by SetKeyLabel to tell whether a label is the key's own printed
// name.
bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// The key number whose default code is code, -1 when none.
int KeyOfCode(uint8_t type, uint8_t p1, uint8_t p2) {
  // Only the first kKeyboardWrittenKeys table entries are searched, and the first hit wins, so a
  // code listed twice resolves to the lower key number.
  for (int key = 0; key < kKeyboardWrittenKeys; ++key) {
    const KeyCode& c = kKeyLayoutTable[static_cast<size_t>(key)];
    if (c[0] == type && c[1] == p1 && c[2] == p2) return key;
  }
  return -1;
}

// The single key number disabled on the main layer in function-switch mode 2.
constexpr int kFnKey = 110;
// The brightness and speed sliders run over levels 0 to 4.
constexpr int kLightLevels = 4;

}  // namespace

CQuorvaneKeyboardDevice::CQuorvaneKeyboardDevice(QWidget* parent)
    : CQuorvaneUSBDevice(std::make_unique<CKeyboardDeviceCore>(), parent) {
  SetKeyCount(kKeyboardKeyNumbers);
  SetLightCount(kKeyboardKeyNumbers);
  // Status blocks are read on the UI thread (the power timer): the battery
  // indicator shows them at once.
  KeyboardCore().SetPowerStatusHandler([this](const PowerStatus& status) {
    // Status can arrive before the battery indicator is bound, so a missing indicator simply drops
    // the reading.
    if (power_) power_->ShowBattery(status.bytes.data(), status.bytes.size());
  });
}

// Teardown order matters. Threads stop first, so no callback runs while the sink and power handler
// are being cleared. Only then is the notifier removed, and only if InitPage actually registered
// it.
CQuorvaneKeyboardDevice::~CQuorvaneKeyboardDevice() {
  // The core's threads may still hand calls to this page: they end first.
  core_->StopThreads();
  core_->SetPageSink(nullptr);
  KeyboardCore().SetPowerStatusHandler({});
  if (registered_ && GetManager()) GetManager()->RemoveNotifier(this);
}

// The registered_ flag keeps a repeated InitPage from adding the page to the manager's notifiers a
// second time.
void CQuorvaneKeyboardDevice::InitPage() {
  ScopeOptionGroups();
  if (!registered_ && GetManager()) registered_ = GetManager()->AddNotifier(this);
  BindKeyboardControls();
}

void CQuorvaneKeyboardDevice::BindKeyboardControls() {
  // With no device name, both counts drop to zero and nothing is bound, so later loops over keys
  // and lights do nothing.
  if (core_->DisplayName().empty()) {
    SetKeyCount(0);
    SetLightCount(0);
    return;
  }
  SetKeyCount(kKeyboardKeyNumbers);
  SetLightCount(kKeyboardKeyNumbers);
  selectPanel_ = nullptr;
  BindButtonsOf(dynamic_cast<CContainerUI*>(FindSubControl(L"keyboard_device_key_light")));
  // Printed names are read from the button texts before any label is written. SetKeyLabel later
  // overwrites those texts, so binding again after labels are shown would capture labels instead
  // of names.
  keyNames_.assign(static_cast<size_t>(kKeyboardKeyNumbers), std::wstring());
  for (int key = 0; key < KeyCount(); ++key)
    if (CDeviceKeyButtonUI* button = KeyButton(key))
      keyNames_[static_cast<size_t>(key)] = button->GetText();

  // The profile bar: its list of this kind's profiles, the first operation
  // tab, and the object bound to the profile it has selected.
  profileBar_ = dynamic_cast<CDeviceProfileUI*>(FindSubControl(L"DeviceProfileItem"));
  if (profileBar_) {
    profileBar_->SetDeviceType(core_->GetDeviceKind());
    profileBar_->SetFolders(core_->GetUserDeviceFolder(), core_->GetDefaultProfilePath());
    profileBar_->InitProfiles();
    // The profile bar starts on operation tab 1, and the core is told the UUID of the profile the
    // bar has selected.
    profileBar_->SelectOperationTab(1);
    KeyboardCore().SetProfileUuid(profileBar_->GetCurrentUUID());
  }
  KeyboardCore().RefreshNameLists();

  // The key panel: keyboard categories, hidden until a key is chosen, the
  // library's macros to choose from.
  keyPanel_ = dynamic_cast<CKeySetControlUI*>(FindSubControl(L"KeySetControlItem"));
  if (keyPanel_) {
    keyPanel_->Bind();
    keyPanel_->SetDeviceKind(core_->GetDeviceKind());
    // The editor stays hidden until SetSelectedKey finds an assignment record for a chosen key.
    if (CControlUI* editor = keyPanel_->EditorLayout()) editor->SetVisible(false);
    keyPanel_->SetMainWindow(MainWindow());
    keyPanel_->FillMacros(KeyboardCore().MacroNames());
  }
  // The lighting panel: the keyboard's effect names and which of them show.
  lightPanel_ = dynamic_cast<CLightControlUI*>(FindSubControl(L"LightControlItem"));
  if (lightPanel_) {
    lightPanel_->SetDeviceKind(core_->GetDeviceKind());
    LightingNames names;
    ReadDefaultLightNames(core_->GetDefaultDataFolder() + "default_light.json",
                          kKeyboardLightTableIndex, names);
    // Brightness and speed sliders both get kLightLevels as their top level.
    lightPanel_->FillModes(names.modeNames, names.modeVisible, kLightLevels, kLightLevels);
  }
  BindMacroEditor();
}

void CQuorvaneKeyboardDevice::SetSelectedKey(int key) {
  CKeyboardDeviceCore& core = KeyboardCore();
  core.SetSelectedKey(key);
  ShowChosenKey();
  if (!keyPanel_) return;
  const std::vector<KeyAssignmentRecord> keys = core.GetKeyAssignments();
  CControlUI* editor = keyPanel_->EditorLayout();
  // Negative keys and keys at or beyond the number of assignment records hide the editor; for
  // example, key 5 with 5 records is out.
  if (key < 0 || static_cast<size_t>(key) >= keys.size()) {
    // A key the profile has no entry for cannot be assigned.
    if (editor) editor->SetVisible(false);
    return;
  }
  if (editor) editor->SetVisible(true);
  keyPanel_->SetMainWindow(MainWindow());
  const KeyAssignmentRecord& entry = keys[static_cast<size_t>(key)];
  // The panel gets the Fn, main and default codes of the key, plus which layer is shown, so it can
  // present the right one.
  keyPanel_->LoadKey(entry.Fn.code, entry.Normal.code, entry.Default.code, core.IsFnLayerShown());
}

bool CQuorvaneKeyboardDevice::SaveProfileDocument() {
  // No profile file bound: the default profile is never overwritten.
  if (KeyboardCore().GetProfilePath().empty()) return true;
  return KeyboardCore().Document().SaveProfile();
}

void CQuorvaneKeyboardDevice::ShowLighting() {
  CQuorvaneUSBDevice::ShowLighting();
  // The base class shows the shared lighting state first, then the keyboard's custom group is
  // selected on the panel.
  if (lightPanel_) lightPanel_->SelectCustomMode(KeyboardCore().CustomGroup());
}

// Collects the indices of selected light buttons in ascending order and returns whatever the
// core's painting call returns.
int CQuorvaneKeyboardDevice::PaintSelectedKeys(bool lit) {
  std::vector<int> lights;
  for (int light = 0; light < LightCount(); ++light)
    if (CDeviceKeyButtonUI* button = LightButton(light); button && button->IsSelected())
      lights.push_back(light);
  return KeyboardCore().PaintCustomColours(lights, lit);
}

void CQuorvaneKeyboardDevice::BindMacroEditor() {
  // The macro editor shows this keyboard's library; the key assignment panel
  // gets the same names for its macro list.
  macroEditor_ = nullptr;
  // Takes the first CMacroControlUI found among the page's descendants; the handler receives the
  // names only when an editor was found and a handler is set.
  for (CControlUI* c : findChildren<CControlUI*>()) {
    if (auto* editor = dynamic_cast<CMacroControlUI*>(c)) {
      macroEditor_ = editor;
      break;
    }
  }
  if (!macroEditor_) return;
  macroEditor_->SetFolder(core_->GetUserDeviceFolder());
  macroEditor_->FillMacroList();
  if (macroNamesHandler_) macroNamesHandler_(macroEditor_->GetMacroNames());
}

void CQuorvaneKeyboardDevice::SetFunctionSwitchMode(int mode) {
  CQuorvaneUSBDevice::SetFunctionSwitchMode(mode);
  // Enabled keys depend on the mode, so the whole page is redrawn after the base class stores it.
  ApplyStateToPage();
}

ProfileWriteResult CQuorvaneKeyboardDevice::ApplyProfile(const std::string& uuid) {
  // An empty UUID falls back to the profile bar's current selection, and to an empty string when
  // there is no bar.
  const std::string id =
      !uuid.empty() ? uuid : (profileBar_ ? profileBar_->GetCurrentUUID() : std::string());
  const ProfileWriteResult result = KeyboardCore().ApplyProfile(id);
  ApplyStateToPage();
  return result;
}

ProfileWriteResult CQuorvaneKeyboardDevice::SwitchToProfile(const std::string& uuid) {
  // With no keyboard connected nothing is written: the profile is loaded and
  // shown, as on any page.
  return ApplyProfile(uuid);
}

// ---- Showing the state ----

std::wstring CQuorvaneKeyboardDevice::KeyName(int key) const {
  if (key < 0 || static_cast<size_t>(key) >= keyNames_.size()) return {};
  return keyNames_[static_cast<size_t>(key)];
}

// Returns either a printed key name or a language id. An empty result means the caller leaves the
// button's text as it is.
std::wstring CQuorvaneKeyboardDevice::LabelOfCode(const AssignmentCode& code) const {
  const uint8_t p1 = code.p1;
  const uint8_t p2 = code.p2;
  switch (code.type) {
    case 0x00:
    case 0x20: {
      // 20.00.00 is "no key" (the layout table's spare numbers carry it).
      if (p1 == 0 && p2 == 0) return L"close_text";
      // Type 0x00 is looked up as 0x20 too. A whole code that is itself a listed key returns that
      // key's name alone, before any modifier splitting.
      const int key = KeyOfCode(0x20, p1, p2);
      if (key >= 0) return KeyName(key);
      std::wstring label;
      // Each set bit of p1 is looked up as its own 20.bit.00 code. For example, p1 0x05 and p2
      // 0x04 look up 20.01.00, 20.04.00 and then 20.00.04, and the names found are joined with
      // "+"; bits or usages missing from the table are skipped.
      for (int bit = 0; bit < 8; ++bit) {
        if ((p1 & (1 << bit)) == 0) continue;
        const int modifier = KeyOfCode(0x20, static_cast<uint8_t>(1 << bit), 0);
        if (modifier < 0) continue;
        if (!label.empty()) label += L"+";
        label += KeyName(modifier);
      }
      const int usage = p2 != 0 ? KeyOfCode(0x20, 0, p2) : -1;
      if (usage >= 0) label += (label.empty() ? L"" : L"+") + KeyName(usage);
      return label;
    }
    case 0x10:
      switch (p1) {
        case 0x01:
          return L"mouse_key_left";
        case 0x04:
          return L"mouse_key_middle";
        case 0x02:
          return L"mouse_key_right";
        case 0x10:
          return L"mouse_key_forward";
        case 0x08:
          return L"mouse_key_back";
        default:
          return {};
      }
    case 0x11:
      // Bit 0x80 of p2 picks the direction, so 0x11 with p2 0x81 gives the right swing.
      return (p2 & 0x80) ? L"mouse_key_right_Swing" : L"mouse_key_left_Swing";
    case 0x12:
      return (p2 & 0x80) ? L"mouse_key_down_Swing" : L"mouse_key_up_Swing";
    case 0x13:
      return p1 == 1   ? L"mouse_key_DPI_add"
             : p1 == 2 ? L"mouse_key_DPI_sub"
             : p1 == 3 ? L"mouse_key_DPI_loop"
                       : L"";
    case 0x14:
      return L"mouse_key_fire_key";
    case 0x16:
      return L"mouse_key_DPI_shift";
    case 0x23:
      return p1 == 0 && p2 == 0 ? L"show_window" : L"";
    case 0x40:
      return p1 == 1   ? L"system_power"
             : p1 == 2 ? L"system_sleep"
             : p1 == 4 ? L"system_wake_up"
                       : L"";
    case 0x70:
    case 0x71: {
      const auto& names = KeyboardCore().MacroNames();
      // p1 indexes the core's macro names; an index past the list gives an empty label, leaving
      // the button text unchanged.
      return p1 < names.size() ? names[p1] : L"";
    }
    case 0xA0:
    case 0xD0: {
      // Two 0xA0 values are handled before the table lookup: p1 2 gives the smart-key id and p1 0
      // the same id as "no key".
      if (code.type == 0xA0 && p1 == 2) return L"mouse_key_smart_key";
      if (code.type == 0xA0 && p1 == 0) return L"close_text";
      const int key = KeyOfCode(code.type, p1, p2);
      return key >= 0 ? KeyName(key) : L"";
    }
    case 0x22:
    case 0x30: {
      // Type 0x22 searches the shortcut rows and 0x30 the media rows; the label is the matching
      // row's language id.
      const auto rows = code.type == 0x22 ? ShortcutRows() : MediaRows();
      const int row = FindListRow(rows, code);
      return row >= 0 ? rows[static_cast<size_t>(row)].languageId : L"";
    }
    case 0x15:
    case 0x21:
    case 0x50:
    case 0x60:
    case 0xB0:
    case 0xC0:
      // These types keep the button's current text; any type not listed gets the default branch's
      // fixed text instead, which does replace it.
      return {};
    default:
      return L"关闭";
  }
}

void CQuorvaneKeyboardDevice::SetKeyLabel(int key, const std::wstring& label) {
  CDeviceKeyButtonUI* button = KeyButton(key);
  if (!button) return;
  const std::wstring name = KeyName(key);
  button->SetText(label);
  button->SetToolTip(name + L"\n" + label);
  // A label equal to the printed name, ignoring case, shows the key as unset; any other label
  // shows it as set.
  const bool own = EqualNoCase(label, name);
  button->ShowKeyUnset(own);
  button->ShowKeySet(!own);
}

void CQuorvaneKeyboardDevice::RefreshKeyLabels() {
  const std::vector<KeyAssignmentRecord> keys = KeyboardCore().GetKeyAssignments();
  const bool fn = KeyboardCore().IsFnLayerShown();
  // The record index is used as the key number, and the shown layer decides whether the Fn or the
  // main code is labelled.
  for (size_t i = 0; i < keys.size(); ++i) {
    const AssignmentCode& code = fn ? keys[i].Fn.code : keys[i].Normal.code;
    const std::wstring label = LabelOfCode(code);
    if (!label.empty()) SetKeyLabel(static_cast<int>(i), label);
  }
}

void CQuorvaneKeyboardDevice::SetOption(const std::wstring& name, bool selected) {
  // Selects without the trailing notification, so redrawing the page does not route back into the
  // settings handlers; missing options are ignored.
  if (auto* option = dynamic_cast<COptionUI*>(FindSubControl(name)))
    option->Selected(selected, false);
}

int CQuorvaneKeyboardDevice::SelectOneOf(const std::wstring& prefix, int count, int value) {
  // Out-of-range values fall back to option 0. For example, count 4 and value 7 select "prefix0",
  // clear the other three, and return 0.
  if (value < 0 || value >= count) value = 0;
  for (int i = 0; i < count; ++i) SetOption(prefix + std::to_wstring(i), i == value);
  return value;
}

bool CQuorvaneKeyboardDevice::IsOptionSelected(const std::wstring& name) const {
  const auto* option = dynamic_cast<const COptionUI*>(FindSubControl(name));
  return option != nullptr && option->IsSelected();
}

int CQuorvaneKeyboardDevice::SliderValue(const std::wstring& name) const {
  const auto* slider = dynamic_cast<const CSliderUI*>(FindSubControl(name));
  // -1 tells a missing slider apart from any real slider value.
  return slider != nullptr ? slider->GetValue() : -1;
}

int CQuorvaneKeyboardDevice::SelectPollingRate(int rate) {
  return SelectOneOf(L"polling_rate_option_", kPollingRates, rate);
}

int CQuorvaneKeyboardDevice::SelectRepeatDelay(int delay) {
  delay = SelectOneOf(L"repeat_delay_check_", kRepeatDelays, delay);
  if (CControlUI* label = FindSubControl(L"repeat_delay_time_label1")) {
    // Turning off resource text makes the composed string show as written rather than be treated
    // as a resource id.
    label->SetResourceText(false);  // the text is composed here, not an id
    label->SetText(CResourceManager::GetInstance().Translate(L"Repeat_Delay_Time") +
                   std::to_wstring(delay * 250 + 250) + L"ms");
  }
  return delay;
}

void CQuorvaneKeyboardDevice::ClearRepeatTest() {
  if (CControlUI* box = FindSubControl(L"repeat_input_richedit")) box->SetText(L"");
}

void CQuorvaneKeyboardDevice::ApplyStateToPage() {
  CKeyboardDeviceCore& core = KeyboardCore();
  // Name lists are refreshed first because LabelOfCode reads the macro names for macro
  // assignments.
  core.RefreshNameLists();
  RefreshKeyLabels();
  // The panel offers the library's macros and shows the chosen key as the
  // profile now has it.
  if (keyPanel_ && keyPanel_->MacroNames() != core.MacroNames())
    keyPanel_->FillMacros(core.MacroNames());
  ReloadKeyPanel();
  ShowLighting();
  // System options, where the page has them.
  const KbSystemStages stages = core.GetSystemStages();
  SetOption(L"winlockflag_option", stages.WinFlag != 0);
  SetOption(L"wflag_option", stages.WFlag != 0);
  SetOption(L"6flag_option", stages.Key6Flag != 0);
  if (auto* slider = dynamic_cast<CSliderUI*>(FindSubControl(L"repeat_rate_slider")))
    slider->SetValue(stages.Repeat);
  SelectRepeatDelay(stages.RepeatDelay);
  if (auto* box = dynamic_cast<CRichEditUI*>(FindSubControl(L"repeat_input_richedit"))) {
    box->SetText(L"");
    box->TextEdit()->setPlaceholderText(
        QString::fromStdWString(CResourceManager::GetInstance().Translate(L"Repeat_input_text")));
  }
  SelectPollingRate(stages.PollingRate);
  SetOption(L"key_uitra_low_latency", stages.Kyelatency != 0);
  SetOption(L"keyset_fn", core.IsFnLayerShown());

  // Keys: in mode 2 the Fn layer disables the keys the keyboard keeps for
  // itself, the main layer only the Fn key.
  const int mode = core.GetFunctionSwitchMode();
  const bool fn = core.IsFnLayerShown();
  // Every key starts enabled, and the loop at the end re-enables any key that an earlier mode 2
  // pass disabled.
  std::vector<bool> disabled(static_cast<size_t>(KeyCount()), false);
  if (mode == 2 && fn) {
    for (const KeyCode& code : kFnModeDisabledCodes) {
      // Listed codes absent from the layout table, or mapping beyond KeyCount, are skipped.
      const int key = KeyOfCode(code[0], code[1], code[2]);
      if (key >= 0 && key < KeyCount()) disabled[static_cast<size_t>(key)] = true;
    }
  } else if (mode == 2 && kFnKey < KeyCount()) {
    disabled[kFnKey] = true;
  }
  for (int key = 0; key < KeyCount(); ++key)
    if (CDeviceKeyButtonUI* button = KeyButton(key))
      button->SetEnabled(!disabled[static_cast<size_t>(key)]);
}
