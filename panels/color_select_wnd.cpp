/*
 * Runs the colour picker dialog. It keeps one current ARGB colour, and whenever the palette, a
 * preset swatch or the three number edits change it, it shows that colour in the preview, the
 * palette and the edits, and stores it in the selected collect slot. InitWindow finds the palette
 * and preview, then loads the presets and collected colours through the user and shipped option
 * paths before showing current_ and the seven-colour state. Notify dispatches by event type and
 * control name, and OnClick ends the modal run with a result code. Preset choices and slot changes
 * are written back to the user file at once; failures go only to debug output.
 */
#include "panels/color_select_wnd.h"

#include <cerrno>

#include "panels/toolkit/button.h"
#include "panels/toolkit/color_palette.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/ui_types.h"
#include "platform/debug_output.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "profiles/small_config.h"

namespace {

constexpr const char* kOptionFile = "color_option_info.config";
constexpr wchar_t kPresetPrefix[] = L"color_option_";
constexpr wchar_t kSlotPrefix[] = L"collect_color_option_";
constexpr wchar_t kSevenColourImage[] = L"common/base1.png";
// Opaque white in 0xAARRGGBB, given to every slot whose user data is not "1".
constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;
constexpr const wchar_t* kEditNames[3] = {L"color_edit_r", L"color_edit_g", L"color_edit_b"};

// Components 0, 1 and 2 shift by 16, 8 and 0, picking red, green and blue. Example: 0xFF336699
// with component 1 gives 0x66, which is 102.
uint32_t Component(uint32_t argb, int component) { return (argb >> (16 - 8 * component)) & 0xFF; }

// An edit's number: its leading decimal digits, none giving 0, held to 255.
uint32_t ReadComponent(const std::wstring& text) {
  uint32_t value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    value = value * 10 + static_cast<uint32_t>(c - L'0');
    // Clamping inside the loop keeps long digit strings from overflowing: "9999" reaches 999 and
    // returns 255.
    if (value > 255) return 255;
  }
  return value;
}

// A null slot counts as empty; only the exact string "1" marks a slot as filled.
bool IsFilled(const COptionUI* slot) { return slot != nullptr && slot->GetUserData() == L"1"; }

}  // namespace

CColorSelectWnd::CColorSelectWnd()
    : userPath_(AppDataFolder() + kOptionFile), shippedPath_(DefaultDataFolder() + kOptionFile) {}

void CColorSelectWnd::SetOptionFiles(const std::string& userPath, const std::string& shippedPath) {
  userPath_ = userPath;
  shippedPath_ = shippedPath;
}

// There is no range check; callers treat a null result as no such swatch.
COptionUI* CColorSelectWnd::Preset(int i) const {
  return dynamic_cast<COptionUI*>(m_pm.FindControl(kPresetPrefix + std::to_wstring(i)));
}

COptionUI* CColorSelectWnd::Slot(int i) const {
  // An index of -1 (no slot current) returns null without a lookup, so StoreInCollectedSlot stores
  // nothing.
  if (i < 0) return nullptr;
  return dynamic_cast<COptionUI*>(m_pm.FindControl(kSlotPrefix + std::to_wstring(i)));
}

CEditUI* CColorSelectWnd::Edit(int component) const {
  // component must be 0 to 2, since it indexes kEditNames unchecked.
  return dynamic_cast<CEditUI*>(m_pm.FindControl(kEditNames[component]));
}

void CColorSelectWnd::InitWindow() {
  palette_ = dynamic_cast<CColorPaletteUI*>(m_pm.FindControl(L"Pallet"));
  preview_ = m_pm.FindControl(L"color_show_btn");
  // palette_ and preview_ must be found before SetCurrentColour and SetSevenColour use them;
  // loading first may replace presetIndex_.
  LoadOptions();
  SetCurrentColour(current_);
  SetSevenColour(sevenColour_);
}

void CColorSelectWnd::LoadOptions() {
  bool seedFailed = false;
  const ColourOptions options = LoadUserColourOptions(userPath_, shippedPath_, &seedFailed);
  // Only a failed seeding is reported, with the errno the load left.
  if (seedFailed) DebugOutputF("colour picker: %s", FileErrorText(userPath_, errno).c_str());
  // The presets keep the layout's colours; nothing is selected on screen.
  if (options.presetSelect >= 0) presetIndex_ = options.presetSelect;
  for (int i = 0; i < kSwatches; ++i) {
    COptionUI* slot = Slot(i);
    if (slot == nullptr) continue;
    // The user data is set first, because IsFilled reads it on the next line.
    slot->SetUserData(options.collectedUserData[static_cast<size_t>(i)]);
    // Only a filled slot takes its stored colour; the value stored for an empty one is ignored.
    const uint32_t colour = IsFilled(slot) ? options.collected[static_cast<size_t>(i)] : kEmptySlot;
    slot->SetBkColor(colour);
    slot->SetSelectedBkColor(colour);
    // Filled slots lose their border, while empty ones keep the layout's.
    if (IsFilled(slot)) slot->SetBorderSize(0);
  }
  // No slot is current until the user picks one.
  collectedIndex_ = -1;
}

void CColorSelectWnd::ShowPreview(uint32_t argb) {
  if (preview_ == nullptr) return;
  preview_->SetBkColor(argb);
  preview_->update();
}

void CColorSelectWnd::SelectInPalette(uint32_t argb) {
  if (palette_ != nullptr) palette_->SetSelectColor(argb);
}

void CColorSelectWnd::ShowComponents(uint32_t argb) {
  for (int c = 0; c < 3; ++c) {
    if (CEditUI* edit = Edit(c)) edit->SetText(std::to_wstring(Component(argb, c)));
  }
}

void CColorSelectWnd::SetCurrentColour(uint32_t argb) {
  // The picture is cleared so the colour shows, but sevenColour_ itself is left unchanged.
  if (preview_ != nullptr) preview_->SetBkImage(L"");
  ShowPreview(argb);
  SelectInPalette(argb);
  current_ = argb;
  ShowComponents(argb);
}

void CColorSelectWnd::ShowSevenColour(bool on) {
  auto* option = dynamic_cast<COptionUI*>(m_pm.FindControl(L"7color"));
  if (option != nullptr) {
    option->SetEnabled(on);
    if (!on) option->Selected(false, false);
  }
  if (CControlUI* row = m_pm.FindControl(L"7color_layout")) row->SetVisible(on);
}

void CColorSelectWnd::SetSevenColour(bool on) {
  sevenColour_ = on;
  if (auto* option = dynamic_cast<COptionUI*>(m_pm.FindControl(L"7color")))
    option->Selected(on, false);
  if (preview_ != nullptr) preview_->SetBkImage(on ? kSevenColourImage : L"");
}

void CColorSelectWnd::StoreInCollectedSlot() {
  COptionUI* slot = Slot(collectedIndex_);
  // A current index is needed and that slot must still be selected; otherwise nothing is stored or
  // saved. The preview shows current_ and seven-colour mode ends either way.
  if (slot != nullptr && slot->IsSelected()) {
    slot->SetBkColor(current_);
    slot->SetSelectedBkColor(current_);
    slot->SetUserData(L"1");
    slot->SetBorderSize(0);
    slot->update();
    SaveCollectedColours();
  }
  ShowPreview(current_);
  SetSevenColour(false);
}

void CColorSelectWnd::SaveColourOptions() {
  ColourOptions options;
  for (int i = 0; i < kSwatches; ++i) {
    const COptionUI* preset = Preset(i);
    // A missing preset control is written as 0; only the preset fields and the preset index are
    // filled here.
    options.presets[static_cast<size_t>(i)] = preset != nullptr ? preset->GetBkColor() : 0;
  }
  options.presetSelect = presetIndex_;
  if (!SaveColourPresets(userPath_, options))
    DebugOutputF("colour picker: presets not stored: %s", FileErrorText(userPath_, errno).c_str());
}

void CColorSelectWnd::SaveCollectedColours() {
  ColourOptions options;
  for (int i = 0; i < kSwatches; ++i) {
    const COptionUI* slot = Slot(i);
    if (slot == nullptr) continue;
    // A missing slot leaves ColourOptions' default in both arrays.
    options.collected[static_cast<size_t>(i)] = slot->GetBkColor();
    options.collectedUserData[static_cast<size_t>(i)] = slot->GetUserData();
  }
  options.collectedSelect = collectedIndex_;
  // Qualified with :: to call the free function and not this member.
  if (!::SaveCollectedColours(userPath_, options))
    DebugOutputF("colour picker: collected colours not stored: %s",
                 FileErrorText(userPath_, errno).c_str());
}

void CColorSelectWnd::OnPreset(int n) {
  const COptionUI* preset = Preset(n);
  if (preset == nullptr) return;
  presetIndex_ = n;
  // The preset index is saved before the colour changes; the colour then goes to the current
  // collect slot, as a palette pick does.
  SaveColourOptions();
  current_ = preset->GetBkColor();
  SelectInPalette(current_);
  StoreInCollectedSlot();
  ShowComponents(current_);
}

void CColorSelectWnd::OnCollectSlot(int n) {
  COptionUI* slot = Slot(n);
  if (slot == nullptr) return;
  collectedIndex_ = n;
  if (!IsFilled(slot)) return;  // an empty slot waits for the next colour
  // Saving here records the new collectedIndex_ as the selected slot.
  SaveCollectedColours();
  current_ = slot->GetBkColor();
  ShowPreview(current_);
  SetSevenColour(false);
  SelectInPalette(current_);
  ShowComponents(current_);
}

void CColorSelectWnd::OnPaletteColour(uint32_t argb) {
  current_ = argb;
  StoreInCollectedSlot();
  ShowComponents(current_);
}

bool CColorSelectWnd::EditsDiffer() const {
  for (int c = 0; c < 3; ++c) {
    const CEditUI* edit = Edit(c);
    // The text is compared exactly with the decimal component, so "07" differs from 7 and is
    // applied again.
    if (edit != nullptr && edit->GetText() != std::to_wstring(Component(current_, c))) return true;
  }
  return false;
}

void CColorSelectWnd::ApplyEdits() {
  // Alpha is always 0xFF. Example: edits "300", "" and "12a" give 255, 0 and 12, and so
  // 0xFFFF000C.
  uint32_t colour = 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    CEditUI* edit = Edit(c);
    // A missing edit keeps the current component.
    const uint32_t value =
        edit != nullptr ? ReadComponent(edit->GetText()) : Component(current_, c);
    // The edit shows the number taken: "255" for more, "0" for nothing.
    if (edit != nullptr && edit->GetText() != std::to_wstring(value))
      edit->SetText(std::to_wstring(value));
    colour |= value << (16 - 8 * c);
  }
  current_ = colour;
  SelectInPalette(current_);
  StoreInCollectedSlot();
}

void CColorSelectWnd::Notify(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  const std::wstring name = sender != nullptr ? sender->GetName() : std::wstring();
  std::wstring prefix;
  int number = -1;
  const bool numbered = SplitNumberedName(name, prefix, number);
  if (msg.sType == L"selectchanged" && numbered) {
    auto* option = dynamic_cast<COptionUI*>(sender);
    // Only a newly selected option acts; a deselection does nothing here.
    if (option != nullptr && option->IsSelected()) {
      if (EqualsNoCase(prefix, kPresetPrefix))
        OnPreset(number);
      else if (EqualsNoCase(prefix, kSlotPrefix))
        OnCollectSlot(number);
    }
  } else if (msg.sType == L"colorchanged" && EqualsNoCase(name, L"Pallet")) {
    // The palette's own selected colour is preferred to the message's wParam.
    OnPaletteColour(palette_ != nullptr ? palette_->GetSelectColor()
                                        : static_cast<uint32_t>(msg.wParam));
  } else if ((msg.sType == L"killfocus" || msg.sType == L"return") &&
             (EqualsNoCase(name, kEditNames[0]) || EqualsNoCase(name, kEditNames[1]) ||
              EqualsNoCase(name, kEditNames[2]))) {
    // Return commits the numbers before it confirms the dialog; the focus
    // leaving an edit of a closed dialog changes nothing any more.
    if (!IsClosed() && (msg.sType == L"killfocus" || EditsDiffer())) ApplyEdits();
  } else if (msg.sType == L"checkclick" && EqualsNoCase(name, L"7color")) {
    auto* option = dynamic_cast<COptionUI*>(sender);
    // Only the flag and the preview picture change; the current colour and the slots are
    // untouched.
    sevenColour_ = option != nullptr && option->IsSelected();
    if (preview_ != nullptr) preview_->SetBkImage(sevenColour_ ? kSevenColourImage : L"");
  }
  // The base class receives every notification, handled here or not.
  WindowImplBase::Notify(msg);
}

void CColorSelectWnd::OnClick(TNotifyUI& msg) {
  const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName() : std::wstring();
  if (EqualsNoCase(name, L"okbtn")) {
    // Numbers typed but not yet taken (the focus still in an edit) count.
    if (EditsDiffer()) ApplyEdits();
    // Without a palette the run ends with kColourPickerNoPalette and result_ keeps its earlier
    // value.
    if (palette_ == nullptr) {
      Close(kColourPickerNoPalette);
      return;
    }
    // The preview's background is read, and every colour change sets it to current_.
    result_ = preview_ != nullptr ? preview_->GetBkColor() : 0;
    Close(kColourPickerConfirmed);
  } else if (EqualsNoCase(name, L"closebtn") || EqualsNoCase(name, L"laterbtn")) {
    Close(kColourPickerClosed);
  } else if (EqualsNoCase(name, L"minbtn")) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (EqualsNoCase(name, L"maxbtn")) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (EqualsNoCase(name, L"restorebtn")) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

LRESULT CColorSelectWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                             bool& handled) {
  (void)lParam;
  handled = false;
  // Every custom message goes to HandleDialogMessage, and handled is always left false.
  HandleDialogMessage(msg, wParam);
  return 0;
}
