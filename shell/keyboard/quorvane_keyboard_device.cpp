/*
 * Shows a keyboard's state on its device page. The constructor gives the page a
 * CKeyboardDeviceCore and its key and light counts. InitPage binds the key buttons, profile bar,
 * key panel, lighting panel and macro editor, and records each key's skin text as its name.
 * ApplyStateToPage then fills the system options and enables or disables keys from the core's
 * state. KeyOfCode links the two sides: it turns a key code into the key number whose default
 * layout code it is, and so into a key button and name.
 */
#include "shell/keyboard/quorvane_keyboard_device.h"

#include <QPlainTextEdit>
#include <memory>

#include "devices/device_kind.h"
#include "devices/keyboard/keyboard_tables.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/progress.h"
#include "panels/toolkit/resource_manager.h"
#include "panels/toolkit/rich_edit.h"
#include "profiles/data_folders.h"
#include "profiles/small_config.h"
#include "shell/notify_routes.h"  // EqualNoCase

namespace {

// The key number whose default code is code, -1 when none.
int KeyOfCode(uint8_t type, uint8_t p1, uint8_t p2) {
  // Linear search over the first kKeyboardWrittenKeys entries of kKeyLayoutTable; the first match
  // wins, so a code listed twice maps to the lower key number.
  for (int key = 0; key < kKeyboardWrittenKeys; ++key) {
    const KeyCode& c = kKeyLayoutTable[static_cast<size_t>(key)];
    if (c[0] == type && c[1] == p1 && c[2] == p2) return key;
  }
  return -1;
}

constexpr int kFnKey = 110;

}  // namespace

CQuorvaneKeyboardDevice::CQuorvaneKeyboardDevice(QWidget* parent)
    : CQuorvaneUSBDevice(std::make_unique<CKeyboardDeviceCore>(), parent) {
  // Counts are set here so the page has its key slots before InitPage; BindKeyboardControls sets
  // them again or zeroes them.
  SetKeyCount(kKeyboardKeyNumbers);
  SetLightCount(kKeyboardKeyNumbers);
}

void CQuorvaneKeyboardDevice::InitPage() {
  ScopeOptionGroups();
  RegisterNotifier();
  BindKeyboardControls();
}

void CQuorvaneKeyboardDevice::BindKeyboardControls() {
  // With no display name, the page shows no keys or lights: both counts become 0, so every loop
  // over KeyCount and LightCount does nothing, and nothing else is bound.
  if (core_->DisplayName().empty()) {
    SetKeyCount(0);
    SetLightCount(0);
    return;
  }
  SetKeyCount(kKeyboardKeyNumbers);
  SetLightCount(kKeyboardKeyNumbers);
  selectPanel_ = nullptr;
  BindButtonsOf(dynamic_cast<CContainerUI*>(FindSubControl(L"keyboard_device_key_light")));
  // Every key starts with an empty name; a key without a button keeps "", which is also what
  // KeyName returns for an out-of-range key.
  keyNames_.assign(static_cast<size_t>(kKeyboardKeyNumbers), std::wstring());
  for (int key = 0; key < KeyCount(); ++key)
    if (CDeviceKeyButtonUI* button = KeyButton(key))
      keyNames_[static_cast<size_t>(key)] = button->GetText();

  BindProfileBar();
  BindKeyPanel();
  // The lighting panel: the keyboard's effect names and which of them show.
  LightingNames names;
  // The light names file is the core's default data folder with "default_light.json" appended,
  // read at the keyboard's light table index.
  ReadDefaultLightNames(core_->GetDefaultDataFolder() + "default_light.json",
                        kKeyboardLightTableIndex, names);
  BindLightPanel(names.modeNames, names.modeVisible);
  BindMacroEditor();
}

void CQuorvaneKeyboardDevice::SetSelectedKey(int key) {
  CKeyboardDeviceCore& core = KeyboardCore();
  core.SetSelectedKey(key);
  ShowChosenKey();
  if (!keyPanel_) return;
  const std::vector<KeyAssignmentRecord> keys = core.GetKeyAssignments();
  CControlUI* editor = keyPanel_->EditorLayout();
  // The key is checked against the profile's assignment list, not against KeyCount, so a key that
  // has a button but no entry hides the editor.
  if (key < 0 || static_cast<size_t>(key) >= keys.size()) {
    // A key the profile has no entry for cannot be assigned.
    if (editor) editor->SetVisible(false);
    return;
  }
  if (editor) editor->SetVisible(true);
  keyPanel_->SetMainWindow(MainWindow());
  const KeyAssignmentRecord& entry = keys[static_cast<size_t>(key)];
  // The panel gets the Fn, normal and default codes together with the layer on show, and picks
  // what to display from them.
  keyPanel_->LoadKey(entry.Fn.code, entry.Normal.code, entry.Default.code, core.IsFnLayerShown());
}

void CQuorvaneKeyboardDevice::ShowLighting() {
  CQuorvaneUSBDevice::ShowLighting();
  if (lightPanel_) lightPanel_->SelectCustomMode(KeyboardCore().CustomGroup());
}

int CQuorvaneKeyboardDevice::PaintSelectedKeys(bool lit) {
  std::vector<int> lights;
  // Only existing, selected light buttons count; their light numbers go to the core, whose result
  // is returned unchanged.
  for (int light = 0; light < LightCount(); ++light)
    if (CDeviceKeyButtonUI* button = LightButton(light); button && button->IsSelected())
      lights.push_back(light);
  return KeyboardCore().PaintCustomColours(lights, lit);
}

void CQuorvaneKeyboardDevice::BindMacroEditor() {
  // The macro editor shows this keyboard's library; the key assignment panel
  // gets the same names for its macro list.
  macroEditor_ = nullptr;
  // The first CMacroControlUI among the page's descendants is used; without one, macroEditor_
  // stays null and the names handler is not called.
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
  // The whole page is shown again because the mode decides which keys ApplyStateToPage enables.
  ApplyStateToPage();
}

// ---- Showing the state ----

std::wstring CQuorvaneKeyboardDevice::KeyName(int key) const {
  if (key < 0 || static_cast<size_t>(key) >= keyNames_.size()) return {};
  return keyNames_[static_cast<size_t>(key)];
}

std::wstring CQuorvaneKeyboardDevice::NameOfKeyCode(uint8_t type, uint8_t p1, uint8_t p2) const {
  const int key = KeyOfCode(type, p1, p2);
  return key >= 0 ? KeyName(key) : std::wstring();
}

void CQuorvaneKeyboardDevice::SetKeyLabel(int key, const std::wstring& label) {
  CDeviceKeyButtonUI* button = KeyButton(key);
  if (!button) return;
  const std::wstring name = KeyName(key);
  button->SetText(label);
  button->SetToolTip(name + L"\n" + label);
  // The compare ignores case: a label equal to the key's own name marks the key unset, and any
  // other label marks it set.
  const bool own = EqualNoCase(label, name);
  button->ShowKeyUnset(own);
  button->ShowKeySet(!own);
}

void CQuorvaneKeyboardDevice::RefreshKeyLabels() {
  const std::vector<KeyAssignmentRecord> keys = KeyboardCore().GetKeyAssignments();
  const bool fn = KeyboardCore().IsFnLayerShown();
  for (size_t i = 0; i < keys.size(); ++i) {
    const AssignmentCode& code = fn ? keys[i].Fn.code : keys[i].Normal.code;
    const std::wstring label = LabelOfCode(code);
    // An empty label leaves that button as it was.
    if (!label.empty()) SetKeyLabel(static_cast<int>(i), label);
  }
}

void CQuorvaneKeyboardDevice::SetOption(const std::wstring& name, bool selected) {
  if (auto* option = dynamic_cast<COptionUI*>(FindSubControl(name)))
    option->Selected(selected, false);
}

int CQuorvaneKeyboardDevice::SelectOneOf(const std::wstring& prefix, int count, int value) {
  // An out-of-range value falls back to 0. For example, a count of 4 and a value of 7 selects
  // prefix+"0", deselects 1 to 3, and returns 0.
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
  return slider != nullptr ? slider->GetValue() : -1;
}

int CQuorvaneKeyboardDevice::SelectPollingRate(int rate) {
  return SelectOneOf(L"polling_rate_option_", kPollingRates, rate);
}

int CQuorvaneKeyboardDevice::SelectRepeatDelay(int delay) {
  delay = SelectOneOf(L"repeat_delay_check_", kRepeatDelays, delay);
  if (CControlUI* label = FindSubControl(L"repeat_delay_time_label1")) {
    label->SetResourceText(false);  // the text is composed here, not an id
    // The delay is 250 ms per option step plus 250: option 0 is 250ms and option 3 is 1000ms.
    label->SetText(CResourceManager::GetInstance().Translate(L"Repeat_Delay_Time") +
                   std::to_wstring(delay * 250 + 250) + L"ms");
  }
  return delay;
}

void CQuorvaneKeyboardDevice::ClearRepeatTest() {
  if (CControlUI* box = FindSubControl(L"repeat_input_richedit")) box->SetText(L"");
}

void CQuorvaneKeyboardDevice::ShowSystemOptions() {
  const KbSystemStages stages = KeyboardCore().GetSystemStages();
  SetOption(L"winlockflag_option", stages.WinFlag != 0);
  SetOption(L"wflag_option", stages.WFlag != 0);
  SetOption(L"6flag_option", stages.Key6Flag != 0);
  SetOption(L"key_uitra_low_latency", stages.Kyelatency != 0);
}

void CQuorvaneKeyboardDevice::ApplyStateToPage() {
  CKeyboardDeviceCore& core = KeyboardCore();
  ShowKeysAndLighting();
  // System options, where the page has them.
  const KbSystemStages stages = core.GetSystemStages();
  ShowSystemOptions();
  if (auto* slider = dynamic_cast<CSliderUI*>(FindSubControl(L"repeat_rate_slider")))
    slider->SetValue(stages.Repeat);
  SelectRepeatDelay(stages.RepeatDelay);
  // The test box is emptied and gets the translated placeholder every time the state is shown.
  if (auto* box = dynamic_cast<CRichEditUI*>(FindSubControl(L"repeat_input_richedit"))) {
    box->SetText(L"");
    box->TextEdit()->setPlaceholderText(
        QString::fromStdWString(CResourceManager::GetInstance().Translate(L"Repeat_input_text")));
  }
  SelectPollingRate(stages.PollingRate);
  SetOption(L"keyset_fn", core.IsFnLayerShown());

  // Keys: in mode 2 the Fn layer disables the keys the keyboard keeps for
  // itself, the main layer only the Fn key.
  const int mode = core.GetFunctionSwitchMode();
  const bool fn = core.IsFnLayerShown();
  // All keys start enabled, and they stay so outside mode 2.
  std::vector<bool> disabled(static_cast<size_t>(KeyCount()), false);
  if (mode == 2 && fn) {
    for (const KeyCode& code : kFnModeDisabledCodes) {
      // Codes that are not in the layout table, or that map beyond KeyCount, are skipped.
      const int key = KeyOfCode(code[0], code[1], code[2]);
      if (key >= 0 && key < KeyCount()) disabled[static_cast<size_t>(key)] = true;
    }
  } else if (mode == 2 && kFnKey < KeyCount()) {
    // On the main layer in mode 2, only kFnKey is disabled, and only when the page has that many
    // keys.
    disabled[kFnKey] = true;
  }
  for (int key = 0; key < KeyCount(); ++key)
    if (CDeviceKeyButtonUI* button = KeyButton(key))
      button->SetEnabled(!disabled[static_cast<size_t>(key)]);
}
