/*
 * Turns the key assignment panel's controls into three-byte assignment codes and back. Show asks
 * ShowControls for the category of a code, which also fills that category's controls, then selects
 * the matching function combo item and tab page. Build reads the controls of the selected category
 * and writes the result into the layer being edited, fn_ or normal_ as EditedValue picks. LoadKey
 * or LoadButton must store the codes before Show or Build run, and Bind must have looked up the
 * controls; missing controls make a step do nothing. CaptureKey writes a captured key straight
 * into the edited layer without going through Build.
 */
#include "panels/key_set_control.h"

#include <algorithm>
#include <cwctype>

#include "devices/key_code_table.h"
#include "panels/hook_messages.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/resource_manager.h"
#include "platform/debug_output.h"
#include "profiles/json_file.h"

namespace {

// Names of the per-category controls in the layout file. A name the layout lacks makes Combo or
// Edit return null, and the step that needs it is skipped.
constexpr const wchar_t* kSwingDirection = L"keyset_mouseswing_combo";
constexpr const wchar_t* kSwingCount = L"keyset_mouseswing_num_edit";
constexpr const wchar_t* kSwingDelay = L"keyset_mouseswing_delay_edit";
constexpr const wchar_t* kSwingSpeed = L"keyset_mouseswing_speed_edit";
constexpr const wchar_t* kWheelDirection = L"keyset_mousewheel_combo";
constexpr const wchar_t* kWheelCount = L"keyset_mousewheel_num_edit";
constexpr const wchar_t* kWheelDelay = L"keyset_mousewheel_delay_edit";
constexpr const wchar_t* kWheelSpeed = L"keyset_mousewheel_speed_edit";
constexpr const wchar_t* kFireInterval = L"keyset_mousefire_interval_edit";
constexpr const wchar_t* kFireCount = L"keyset_mousefire_num_edit";
constexpr const wchar_t* kKeyText = L"keyset_keyboard_text_edit";
constexpr const wchar_t* kMacroList = L"keyset_macro_combo";
constexpr const wchar_t* kRunMode = L"keyset_macro_over_combo";
constexpr const wchar_t* kRepeatLayout = L"keyset_macro_cycle_layout";
constexpr const wchar_t* kRepeatCount = L"keyset_macro_cycle_edit";
constexpr const wchar_t* kGunKeys = L"keyset_gunkey_combo";
constexpr const wchar_t* kFnLayout = L"Keyset_Fn_Layout";

// The modifier option of modifier row k (0 to 7): left and right forms of a
// modifier select the same option (1 Ctrl, 2 Shift, 3 Alt, 4 Win).
int OptionOfModifierRow(int row) { return (row + 1) % 5 + (row + 1) / 5; }

// Keeps the low eight bits only, so 300 becomes 44 and -1 becomes 255.
uint8_t Byte(int value) { return static_cast<uint8_t>(value & 0xFF); }

}  // namespace

CKeySetControlUI::CKeySetControlUI(QWidget* parent) : CHorizontalLayoutUI(parent) {}

// Bind runs right after building, so the control pointers are set as soon as the panel is
// initialized.
void CKeySetControlUI::DoInit() {
  BuildChildren();
  Bind();
}

void CKeySetControlUI::BuildChildren() {
  // With no manager the layout cannot be built yet, and built_ stays false so a later call tries
  // again. Once built_ is set, a failed build is only logged and is not retried.
  if (built_ || GetManager() == nullptr) return;
  built_ = true;
  CDialogBuilder builder;
  if (builder.Create(kLayout, L"", nullptr, GetManager(), this) == nullptr)
    DebugOutputF("key panel: layout %s not built: %s", Utf8FromWide(kLayout).c_str(),
                 Utf8FromWide(builder.GetLastErrorMessage()).c_str());
}

bool CKeySetControlUI::Bind() {
  // Building first lets Bind be called before DoInit. Each call looks every pointer up afresh.
  BuildChildren();
  layout_ = Child(L"keyset_layout");
  // A control that exists under the name but has another type casts to null and counts as missing.
  functionCombo_ = dynamic_cast<CComboUI*>(Child(L"keyset_function_combo"));
  defaultButton_ = dynamic_cast<CButtonUI*>(Child(L"key_butt_keydefalut"));
  saveButton_ = dynamic_cast<CButtonUI*>(Child(L"key_butt_keysave"));
  cancelButton_ = dynamic_cast<CButtonUI*>(Child(L"key_butt_keycancel"));
  writeButton_ = dynamic_cast<CButtonUI*>(Child(L"key_butt_prosave"));
  pages_ = dynamic_cast<CTabLayoutUI*>(Child(L"function_switch_tablayout"));
  macroCombo_ = Combo(kMacroList);
  return layout_ && functionCombo_ && defaultButton_ && saveButton_ && cancelButton_ &&
         writeButton_ && pages_ && macroCombo_;
}

void CKeySetControlUI::SetDeviceKind(int kind) {
  kind_ = kind;
  // Keyboards have no DPI stages and no shooting assist.
  if (functionCombo_) {
    // Only the DPI and gun-key items are touched. A keyboard (kind 1) hides them and any other
    // kind shows them again, so switching kinds restores them.
    for (int i = 0; i < functionCombo_->GetCount(); ++i) {
      const int category = CategoryOfItem(i);
      if (category == kCategoryDpi || category == kCategoryGunKey)
        functionCombo_->GetItemAt(i)->SetVisible(kind != 1);
    }
  }
  // The Fn layer controls show only for keyboards.
  for (const wchar_t* name : {kFnLayout, L"keyset_fn_divider"})
    if (CControlUI* fn = Child(name)) fn->SetVisible(kind == 1);
  // The hint names the picture the key is chosen on.
  if (CControlUI* hint = Child(L"keyset_hint"))
    hint->SetText(kind == 2 ? L"keyset_hint_mouse_text" : L"keyset_hint_text");
}

// ---- Controls ----

CComboUI* CKeySetControlUI::Combo(const wchar_t* name) const {
  return dynamic_cast<CComboUI*>(Child(name));
}

CEditUI* CKeySetControlUI::Edit(const wchar_t* name) const {
  return dynamic_cast<CEditUI*>(Child(name));
}

COptionUI* CKeySetControlUI::ModifierOption(int n) const {
  // The name is the prefix plus the option number; option 3 is key_ComBox_check_3.
  return dynamic_cast<COptionUI*>(Child(kModifierPrefix + std::to_wstring(n)));
}

int CKeySetControlUI::ReadNumber(const wchar_t* editName) const {
  const CEditUI* edit = Edit(editName);
  if (edit == nullptr) return 0;
  // Leading decimal digits; none reads as 0. Long runs stop growing before
  // they overflow: the fields take at most a byte anyway.
  int value = 0;
  // For example, "12a5" reads 12, "abc" reads 0, and a long run of digits stays at 1000000 because
  // every step is clamped.
  for (wchar_t c : edit->GetText()) {
    if (c < L'0' || c > L'9') break;
    value = std::min(value * 10 + (c - L'0'), 1000000);
  }
  return value;
}

void CKeySetControlUI::WriteNumber(const wchar_t* editName, int value) {
  if (CEditUI* edit = Edit(editName)) edit->SetText(std::to_wstring(value));
}

void CKeySetControlUI::SelectQuietly(CComboUI* combo, int index) {
  if (combo == nullptr) return;
  // Any index outside -1 to count-1 becomes -1, so a stored value the list does not have clears
  // the selection instead of selecting some other row.
  if (index < -1 || index >= combo->GetCount()) index = -1;
  combo->SelectItem(index, false, false);
}

void CKeySetControlUI::SetRepeatVisible(bool visible) {
  if (CControlUI* repeat = Child(kRepeatLayout)) repeat->SetVisible(visible);
}

std::wstring CKeySetControlUI::DisplayText(const std::wstring& languageId) const {
  // Walks up the Qt parent chain and uses the first container that has a text_test label. Setting
  // the language id on that label and reading its text back gives the display text; containers
  // without the label are passed over.
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    auto* container = dynamic_cast<CContainerUI*>(w);
    if (container == nullptr) continue;
    if (CControlUI* label = container->FindSubControl(L"text_test")) {
      label->SetText(languageId);
      return label->GetText();
    }
  }
  // When no ancestor has the label, the resource manager's translation is used.
  return CResourceManager::GetInstance().Translate(languageId);
}

// ---- Macros ----

void CKeySetControlUI::FillMacros(const std::vector<std::wstring>& names) {
  if (macroCombo_ == nullptr) return;
  // The selection is cleared before the items are removed and again after the refill.
  macroCombo_->SelectItem(-1, false, false);
  macroCombo_->RemoveAll();
  for (const std::wstring& name : names) AddMacro(name);
  macroCombo_->SelectItem(-1, false, false);
}

void CKeySetControlUI::AddMacro(const std::wstring& name) {
  // An empty name adds no item, which shifts the combo index of every later name by one.
  if (macroCombo_ == nullptr || name.empty()) return;
  auto* item = new CListLabelElementUI();
  item->SetFixedHeight(kItemHeight);
  item->SetResourceText(false);  // a macro's name is shown as typed
  item->SetText(name);
  macroCombo_->Add(item);
}

void CKeySetControlUI::RemoveMacro(int index) {
  if (macroCombo_ == nullptr || index < 0 || index >= macroCombo_->GetCount()) return;
  macroCombo_->RemoveAt(index);
}

void CKeySetControlUI::RenameMacro(int index, const std::wstring& name) {
  if (macroCombo_ == nullptr || name.empty() || index < 0 || index >= macroCombo_->GetCount())
    return;
  macroCombo_->GetItemAt(index)->SetText(name);
  // update() asks Qt to repaint the combo so the new text shows.
  macroCombo_->update();
}

std::vector<std::wstring> CKeySetControlUI::MacroNames() const {
  std::vector<std::wstring> names;
  // Goes through MacroCount, so a missing combo gives an empty list. Combo order is the macro
  // index that Build stores in p1 of codes 0x70 and 0x71.
  for (int i = 0; i < MacroCount(); ++i) names.push_back(macroCombo_->GetItemAt(i)->GetText());
  return names;
}

int CKeySetControlUI::MacroCount() const { return macroCombo_ ? macroCombo_->GetCount() : 0; }

// ---- Modifier options, key text, buttons, categories ----

void CKeySetControlUI::SetModifier(int n) {
  // Every option is cleared first. An n that names no option, such as -1, therefore leaves all of
  // them cleared.
  for (int i = 0; i < kModifierOptions; ++i)
    if (COptionUI* option = ModifierOption(i)) option->Selected(false, false);
  if (COptionUI* option = ModifierOption(n)) option->Selected(true, false);
}

int CKeySetControlUI::GetModifier() const {
  // Options are checked from 0 upward, so the lowest-numbered selected option wins.
  for (int i = 0; i < kModifierOptions; ++i) {
    const COptionUI* option = ModifierOption(i);
    if (option && option->IsSelected()) return i;
  }
  return -1;
}

int CKeySetControlUI::ModifierBits() const {
  // Options 1 to 4 become bits 1, 2, 4 and 8; for example Alt (option 3) gives 1 << 2 = 4. Option
  // 0 and -1 give 0.
  const int option = GetModifier();
  return option >= 1 && option <= 4 ? 1 << (option - 1) : 0;
}

void CKeySetControlUI::SetKeyText(const std::wstring& languageId) {
  // An empty id clears the edit without any lookup.
  if (CEditUI* edit = Edit(kKeyText))
    edit->SetText(languageId.empty() ? std::wstring() : DisplayText(languageId));
}

std::wstring CKeySetControlUI::KeyText() const {
  const CEditUI* edit = Edit(kKeyText);
  return edit ? edit->GetText() : std::wstring();
}

void CKeySetControlUI::SetPendingButtons(bool enabled) {
  // defaultButton_ is left alone; only the save, cancel and write buttons follow pending changes.
  for (CButtonUI* button : {saveButton_, cancelButton_, writeButton_})
    if (button) button->SetEnabled(enabled);
}

int CKeySetControlUI::CategoryOfItem(int index) const {
  if (functionCombo_ == nullptr) return -1;
  const CControlUI* item = functionCombo_->GetItemAt(index);
  if (item == nullptr) return -1;
  const std::wstring data = item->GetUserData();
  // User data must be one to four decimal digits. "7" and "007" give 7, while "12345", "-1" and ""
  // give -1. The length limit keeps std::stoi within int range.
  if (data.empty() ||
      !std::all_of(data.begin(), data.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    return -1;
  return data.size() > 4 ? -1 : std::stoi(data);
}

int CKeySetControlUI::ItemOfCategory(int category) const {
  if (functionCombo_ == nullptr) return -1;
  for (int i = 0; i < functionCombo_->GetCount(); ++i)
    if (CategoryOfItem(i) == category) return i;
  return -1;
}

int CKeySetControlUI::SelectedCategory() const {
  // Reads the category of the combo's current selection.
  return functionCombo_ ? CategoryOfItem(functionCombo_->GetCurSel()) : -1;
}

void CKeySetControlUI::ShowPage(int category) {
  // The page index is the category number, so the tab layout's pages must be in KeySetCategory
  // order.
  if (pages_) pages_->SelectItem(category);
}

void CKeySetControlUI::PrepareChoices(int category) {
  // Only the swing, wheel and macro pages have such a list; other categories do nothing. A list
  // that already has a selection keeps it.
  const wchar_t* name = category == kCategorySwing   ? kSwingDirection
                        : category == kCategoryWheel ? kWheelDirection
                        : category == kCategoryMacro ? kRunMode
                                                     : nullptr;
  CComboUI* list = name ? Combo(name) : nullptr;
  if (list != nullptr && list->GetCurSel() < 0) SelectQuietly(list, 0);
}

// ---- Loading, building, showing ----

void CKeySetControlUI::LoadKey(const AssignmentCode& fn, const AssignmentCode& normal,
                               const AssignmentCode& def, bool onFnLayer) {
  // All three codes are stored so that Build can return them. The Fn code is shown only on a
  // keyboard (kind 1) that is editing its Fn layer.
  fn_ = fn;
  normal_ = normal;
  default_ = def;
  editingFn_ = onFnLayer;
  Show(onFnLayer && kind_ == 1 ? fn_ : normal_);
}

// Mice have no Fn layer: editingFn_ is cleared and fn_ keeps whatever it last held, which Build
// still returns.
void CKeySetControlUI::LoadButton(const AssignmentCode& normal, const AssignmentCode& def) {
  normal_ = normal;
  default_ = def;
  editingFn_ = false;
  Show(normal_);
}

KeyAssignmentRecord CKeySetControlUI::Build(bool onFnLayer) {
  // onFnLayer replaces the stored layer choice. On anything but a keyboard, EditedValue still
  // picks normal_.
  editingFn_ = onFnLayer;
  AssignmentCode& target = EditedValue();
  // Works on a copy of the stored code. A case that sets nothing keeps the stored value, and
  // fields a case does not set, such as p2 on the keyboard page, carry over.
  AssignmentCode code = target;
  const int category = SelectedCategory();
  switch (category) {
    case kCategoryMouseButton:
    case kCategoryDpi:
    case kCategoryMedia:
    case kCategorySystem:
    case kCategoryShortcut: {
      // No selected row: the stored value stays.
      const auto rows = RowsOfCategory(category);
      const CComboUI* list = Combo(ListNameOfCategory(category));
      const int row = list ? list->GetCurSel() : -1;
      // Item i of the list combo is row i of the fixed table, and a missing combo reads as no row.
      if (row >= 0 && static_cast<size_t>(row) < rows.size())
        code = rows[static_cast<size_t>(row)].code;
      break;
    }
    case kCategorySwing:
    case kCategoryWheel: {
      const bool swing = category == kCategorySwing;
      const int delay = ReadNumber(swing ? kSwingDelay : kWheelDelay);
      const int speed = ReadNumber(swing ? kSwingSpeed : kWheelSpeed);
      const int count = ReadNumber(swing ? kSwingCount : kWheelCount);
      const CComboUI* direction = Combo(swing ? kSwingDirection : kWheelDirection);
      // No direction chosen reads as the first direction.
      const bool second = direction != nullptr && direction->GetCurSel() == 1;
      code.type = swing ? 0x11 : 0x12;
      // Example: a swing with delay 3, speed 5, count 10 and the second direction gives p1 = 3 *
      // 16 + 5 = 53 (0x35) and p2 = 10 | 0x80 = 138. Delay and speed keep their low four bits (20
      // becomes 4), and the count keeps its low seven bits (200 becomes 72).
      code.p1 = Byte((delay & 15) * 16 + (speed & 15));
      // The high bit of p2 marks the second direction. Swing keeps the count below that bit, while
      // the wheel stores 128 - count instead: count 10 gives 118 | 0x80 = 246, and ShowControls
      // turns this back into 128 - (246 & 127) = 10. The double modulo keeps the value within 0 to
      // 255 for counts above 128.
      if (!second)
        code.p2 = Byte(count & 127);
      else if (swing)
        code.p2 = Byte((count & 127) | 0x80);
      else
        code.p2 = Byte(((128 - count) % 256 + 256) % 256 | 0x80);
      break;
    }
    case kCategoryFire:
      code = {0x14, Byte(ReadNumber(kFireInterval)), Byte(ReadNumber(kFireCount))};
      break;
    case kCategoryKeyboard:
      // A modifier with no key keeps its bits in p1 and 0 in p2; Alt alone gives {0x20, 4, 0}.
      code.type = 0x20;
      code.p1 = Byte(ModifierBits());
      // The key itself comes from key capture and Show only.
      if (KeyText().empty()) code.p2 = 0;
      break;
    case kCategoryMacro: {
      const int macro = macroCombo_ ? macroCombo_->GetCurSel() : -1;
      if (MacroCount() == 0 || macro < 0) break;  // no macro chosen: the stored value stays
      const CComboUI* runMode = Combo(kRunMode);
      const int mode = runMode ? runMode->GetCurSel() : -1;
      // Run mode 4 gives type 0x71 with the repeat count in p2. Any other mode gives 0x70 with the
      // mode index in p2, and no mode reads as 0, so macro 2 in mode 1 gives {0x70, 2, 1}.
      if (mode == kRepeatRunMode)
        code = {0x71, Byte(macro), Byte(ReadNumber(kRepeatCount))};
      else
        code = {0x70, Byte(macro), Byte(std::max(mode, 0))};
      break;
    }
    case kCategoryGunKey: {
      const CComboUI* guns = Combo(kGunKeys);
      const int gun = guns ? guns->GetCurSel() : -1;
      // With no gun selected the stored value stays; p2 is always 0 for this type.
      if (gun >= 0) code = {0x72, Byte(gun), 0};
      break;
    }
    default:  // the Default category, or none
      // The edited layer takes the key's default code.
      code = default_;
      break;
  }
  // Writes through the reference into fn_ or normal_ before the record is filled. The record
  // therefore carries the new code in its layer and the other two codes unchanged.
  target = code;
  KeyAssignmentRecord record;
  record.Fn.code = fn_;
  record.Normal.code = normal_;
  record.Default.code = default_;
  return record;
}

void CKeySetControlUI::ShowKeyboardKey(const AssignmentCode& code) {
  // A modifier alone or with a key: the option of the modifier row that has
  // this bit (several bits match no row: option 0), then the key's name.
  int option = 0;
  // Rows 0 to 3 map to options 1 to 4, and rows 4 to 7 map to 1 to 4 again; row 5 gives 6 % 5 + 6
  // / 5 = 2. Every row is checked, so the last row whose p1 matches wins.
  for (int row = 0; row < kModifierKeyRows; ++row)
    if (KeyCodeRowAt(row).code.p1 == code.p1) option = OptionOfModifierRow(row);
  SetModifier(option);
  // A p2 of 0 is a modifier with no key, so the key text is cleared.
  if (code.p2 == 0) {
    SetKeyText({});
    return;
  }
  // If the key's usage is not found, the key text stays as it was.
  const int row = FindKeyRowByCode(0x20, 0, code.p2, kModifierKeyRows);
  if (row >= 0) SetKeyText(KeyCodeRowAt(row).languageId);
}

int CKeySetControlUI::ShowControls(const AssignmentCode& code) {
  // The FN, GM and M keys keep their function: there is nothing to choose,
  // also when it is the key's default (the Fn layer must stay reachable).
  if (code.type == 0xA0 || code.type == 0xD0) return -1;
  // This comparison comes before the type switch, so a code equal to the default shows under
  // Default even when it also fits a specific category.
  if (code == default_) return kCategoryDefault;
  switch (code.type) {
    case 0x10:
    case 0x13:
    case 0x30:
    case 0x40: {
      // The type picks the fixed list, and FindListRow matches p1 and p2. A code that is not in
      // the list shows the category with no row selected, and Build then keeps the stored value.
      const int category = code.type == 0x10   ? kCategoryMouseButton
                           : code.type == 0x13 ? kCategoryDpi
                           : code.type == 0x30 ? kCategoryMedia
                                               : kCategorySystem;
      SelectQuietly(Combo(ListNameOfCategory(category)),
                    FindListRow(RowsOfCategory(category), code));
      return category;
    }
    case 0x11:
    case 0x12: {
      const bool swing = code.type == 0x11;
      // This reverses Build: p1 = 0x35 shows delay 3 and speed 5.
      WriteNumber(swing ? kSwingDelay : kWheelDelay, code.p1 / 16);
      WriteNumber(swing ? kSwingSpeed : kWheelSpeed, code.p1 % 16);
      const bool second = (code.p2 & 0x80) != 0;
      int count = code.p2;
      if (second) count = swing ? code.p2 & 127 : 128 - (code.p2 & 127);
      WriteNumber(swing ? kSwingCount : kWheelCount, count);
      SelectQuietly(Combo(swing ? kSwingDirection : kWheelDirection), second ? 1 : 0);
      return swing ? kCategorySwing : kCategoryWheel;
    }
    case 0x14:
      WriteNumber(kFireInterval, code.p1);
      WriteNumber(kFireCount, code.p2);
      return kCategoryFire;
    case 0x20:
      // A modifier byte of 0 is a plain key, shown as option 0 with the key's name.
      if (code.p1 == 0) {
        const int row = FindKeyRowByCode(0x20, 0, code.p2);
        if (row >= 0) {
          SetModifier(0);
          SetKeyText(KeyCodeRowAt(row).languageId);
        } else {
          // A usage the key table does not know is shown, and kept, as no
          // key. Only the layer on show is touched: showing the Fn layer
          // must not change the key's normal assignment.
          SetModifier(-1);
          SetKeyText({});
          EditedValue() = {0x20, 0, 0};
        }
        return kCategoryKeyboard;
      }
      if (code.p1 == 0x10) {
        // Right Ctrl with a key: its shortcut row, or the shortcut page with
        // no row chosen when it is none of them, so that a Save keeps the
        // code as it is (the keyboard page would make it left Ctrl).
        SelectQuietly(Combo(ListNameOfCategory(kCategoryShortcut)),
                      FindListRow(ShortcutRows(), code));
        return kCategoryShortcut;
      }
      // Modifier bytes up to 128 go through ShowKeyboardKey. Larger ones show the keyboard page
      // with its controls left as they were.
      if (code.p1 <= 128) ShowKeyboardKey(code);
      return kCategoryKeyboard;
    case 0x70:
    case 0x71: {
      // p1 is the macro's combo index. An index past the list shows no macro and no run mode and
      // hides the repeat count.
      const bool known = code.p1 < MacroCount();
      SelectQuietly(macroCombo_, known ? code.p1 : -1);
      if (code.type == 0x70 || !known) {
        SelectQuietly(Combo(kRunMode), known ? code.p2 : -1);
        SetRepeatVisible(false);
      } else {
        // Type 0x71 selects the repeat run mode and shows its count from p2.
        SelectQuietly(Combo(kRunMode), kRepeatRunMode);
        WriteNumber(kRepeatCount, code.p2);
        SetRepeatVisible(true);
      }
      return kCategoryMacro;
    }
    case 0x72:
      // A gun index past the list clears the selection through SelectQuietly.
      SelectQuietly(Combo(kGunKeys), code.p1);
      return kCategoryGunKey;
    case 0xB0:
      // Type 0xB0 shows the shortcut page with no row, so Build keeps it unchanged while no row is
      // chosen.
      SelectQuietly(Combo(ListNameOfCategory(kCategoryShortcut)), -1);
      return kCategoryShortcut;
    default:
      return -1;
  }
}

void CKeySetControlUI::Show(const AssignmentCode& code) {
  const AssignmentCode shown = code;  // code may be one of the stored values
  // The copy is needed because ShowControls can overwrite EditedValue() when a key usage is
  // unknown, and that may be the very object passed in.
  const int category = ShowControls(shown);
  // A category the combo does not offer (hidden on this kind of device, or
  // none) leaves nothing to edit: the editor hides.
  const int item = category >= 0 ? ItemOfCategory(category) : -1;
  const CControlUI* entry = functionCombo_ ? functionCombo_->GetItemAt(item) : nullptr;
  if (entry == nullptr || !entry->IsVisible()) {
    if (layout_) layout_->SetVisible(false);
    return;
  }
  if (layout_) layout_->SetVisible(true);
  // The combo item is selected only after the page's controls have been filled, and the tab page
  // follows from the category.
  functionCombo_->SelectItem(item, false, false);
  ShowPage(category);
}

// ---- Key capture ----

bool CKeySetControlUI::CaptureKey(uint32_t scanCode, uint32_t flags) {
  // Bit 0 of flags selects the extended form of the scan code, so keys that share a scan code are
  // told apart.
  const int row = FindKeyRowByScan(static_cast<int>(scanCode), (flags & kKeyFlagExtended) != 0);
  if (row < 0) return false;
  const AssignmentCode rowCode = KeyCodeRowAt(row).code;
  // Table rows of any other type are not keyboard keys, so the stroke is refused.
  if (rowCode.type != 0x20) return false;
  // The first kModifierKeyRows rows of the key table are the modifiers. Such a row's own code,
  // with modifier bits in p1 and no key, becomes the edited value unchanged.
  if (row < kModifierKeyRows) {
    SetModifier(OptionOfModifierRow(row));
    SetKeyText({});
    EditedValue() = rowCode;
    return true;
  }
  // A key with no modifier selected gets option 0 and counts as plain; otherwise the selected
  // modifier stays. With Ctrl selected, a key of usage u gives {0x20, 1, u}.
  if (GetModifier() < 0) SetModifier(0);
  SetKeyText(KeyCodeRowAt(row).languageId);
  EditedValue() = {0x20, Byte(ModifierBits()), rowCode.p2};
  return true;
}
