/*
 * Provides setters and getters for the audio panel's child controls, which are found by name
 * through children_ once DoInit has built the layout from kLayout. Each accessor looks up its
 * control through Option, Slider, List or children_.Find on every call, and falls back when the
 * lookup gives null. The class itself holds only option_ and built_; every other value lives in
 * the controls.
 */
#include "panels/voice6533_control.h"

#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/progress.h"

namespace {

constexpr const wchar_t* kOptionPrefix = L"6533_eq_option_";
constexpr const wchar_t* kBandPrefix = L"6533_eq_hz_slider_";
constexpr const wchar_t* kCustomLayout = L"custom_eq_option_layout";
constexpr const wchar_t* kCustomList = L"custom_eq_name_combo";
constexpr const wchar_t* kNameEdit = L"custom_eq_name_edit";
constexpr const wchar_t* kMicrophoneOption = L"6533_MicIn_option";
constexpr const wchar_t* kMicrophoneSlider = L"6533_MicIn_slider";
constexpr const wchar_t* kMonitorOption = L"6533_MicMoniter_option";
constexpr const wchar_t* kMonitorSlider = L"6533_MicMoniter_slider";

}  // namespace

CVoice6533ControlUI::CVoice6533ControlUI(QWidget* parent) : CHorizontalLayoutUI(parent) {}

void CVoice6533ControlUI::DoInit() {
  if (built_) return;
  // Set before building, so a second DoInit call never builds the layout again.
  built_ = true;
  BuildPanelLayout(*this, kLayout, "audio panel");
}

COptionUI* CVoice6533ControlUI::Option(const std::wstring& name) const {
  return children_.As<COptionUI>(name);
}
CSliderUI* CVoice6533ControlUI::Slider(const std::wstring& name) const {
  return children_.As<CSliderUI>(name);
}
CComboUI* CVoice6533ControlUI::List() const { return children_.As<CComboUI>(kCustomList); }

// ---- Equaliser ----

void CVoice6533ControlUI::ShowEqualiserOption(int option) {
  // option_ keeps whatever ShowOneOf returns, and ShownEqualiserOption reports that value without
  // looking at the controls.
  option_ = children_.ShowOneOf(kOptionPrefix, kOptionCount, option);
}

void CVoice6533ControlUI::ShowSoundShaped(bool shaped) {
  children_.ShowNotShapedNote(L"hs_eq_desc", L"hs_eq_not_shaped", !shaped);
}

void CVoice6533ControlUI::EnableCustomEqualiser(bool on) {
  SetGroupEnabled(children_.Find(kCustomLayout), on);
}

void CVoice6533ControlUI::SetBand(int band, int gain) {
  // A slider's name is the prefix followed by the band in decimal, so band 3 looks up
  // "6533_eq_hz_slider_3". A band with no such slider changes nothing.
  if (CSliderUI* s = Slider(kBandPrefix + std::to_wstring(band))) s->SetValue(gain);
}

int CVoice6533ControlUI::GetBand(int band) const {
  const CSliderUI* s = Slider(kBandPrefix + std::to_wstring(band));
  return s != nullptr ? s->GetValue() : -1;
}

// ---- Microphone and monitor ----

void CVoice6533ControlUI::ShowMicrophone(bool on) {
  if (COptionUI* o = Option(kMicrophoneOption)) o->Selected(on, false);
}
void CVoice6533ControlUI::ShowMonitor(bool on) {
  if (COptionUI* o = Option(kMonitorOption)) o->Selected(on, false);
}
void CVoice6533ControlUI::SetMicrophoneLevel(int level) {
  if (CSliderUI* s = Slider(kMicrophoneSlider)) s->SetValue(level);
}
void CVoice6533ControlUI::SetMonitorLevel(int level) {
  if (CSliderUI* s = Slider(kMonitorSlider)) s->SetValue(level);
}
int CVoice6533ControlUI::GetMicrophoneLevel() const {
  const CSliderUI* s = Slider(kMicrophoneSlider);
  return s != nullptr ? s->GetValue() : -1;
}
int CVoice6533ControlUI::GetMonitorLevel() const {
  const CSliderUI* s = Slider(kMonitorSlider);
  return s != nullptr ? s->GetValue() : -1;
}

// ---- Custom equalisers ----

void CVoice6533ControlUI::SetNameText(const std::wstring& text) {
  // The edit is found as a plain CControlUI, so only its text is touched.
  if (CControlUI* edit = children_.Find(kNameEdit)) edit->SetText(text);
}

std::wstring CVoice6533ControlUI::GetNameText() const {
  const CControlUI* edit = children_.Find(kNameEdit);
  return edit != nullptr ? edit->GetText() : std::wstring();
}

void CVoice6533ControlUI::AddCustomName(const std::wstring& name) {
  CComboUI* list = List();
  if (list == nullptr) return;
  // Each name becomes an item built by NewNameItem with the fixed kItemHeight row height.
  list->Add(NewNameItem(name, kItemHeight));
}

int CVoice6533ControlUI::SelectedCustom() const {
  const CComboUI* list = List();
  return list != nullptr ? list->GetCurSel() : -1;
}

int CVoice6533ControlUI::CustomCount() const {
  const CComboUI* list = List();
  return list != nullptr ? list->GetCount() : 0;
}

void CVoice6533ControlUI::SelectCustom(int index) {
  // An index outside 0 to count-1 becomes -1, so with 4 items both 4 and -2 clear the selection.
  // The name edit is emptied afterwards even when the list is missing.
  if (CComboUI* list = List())
    list->SelectItem(index >= 0 && index < list->GetCount() ? index : -1, false, false);
  SetNameText(std::wstring());
}

void CVoice6533ControlUI::RemoveCustomAt(int index) {
  CComboUI* list = List();
  // Out-of-range indices, negatives included, are ignored rather than passed to RemoveAt.
  if (list != nullptr && index >= 0 && index < list->GetCount()) list->RemoveAt(index);
}

void CVoice6533ControlUI::RemoveAllCustom() {
  if (CComboUI* list = List()) {
    // The selection is cleared first, before the items it could point at are removed.
    list->SelectItem(-1, false, false);
    list->RemoveAll();
  }
}

std::wstring CVoice6533ControlUI::CustomNameAt(int index) const {
  const CComboUI* list = List();
  // Bounds are checked here, so GetItemAt only ever sees indices inside the list.
  if (list == nullptr || index < 0 || index >= list->GetCount()) return {};
  const CControlUI* item = list->GetItemAt(index);
  // The name comes from the item's user data, not its displayed text.
  return item != nullptr ? item->GetUserData() : std::wstring();
}
