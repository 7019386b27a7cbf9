/*
 * Drives the lighting panel: it fills the mode combos, shows a lighting record in the controls,
 * and enables, disables, shows or hides control groups by the rules of the device kind and the
 * current mode. Lighting records arrive as 32-bit words that ByteOf takes apart byte by byte, and
 * SetLightInfo spreads them over sliders, edits, palette and options. The audio-lighting record is
 * kept in audio_: SetAudioLightInfo loads it, and GetAudioLightInfo updates it from the controls
 * and returns it, so fields without a control keep what was last loaded. Missing controls are
 * skipped.
 */
#include "panels/light_control.h"

#include <cstring>

#include "panels/light_mode_rules.h"
#include "panels/panel_children.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/color_palette.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/progress.h"
#include "platform/debug_output.h"
#include "profiles/json_file.h"

namespace {

// The edits for red, green and blue, in that order. The edit text methods check the index against
// 0 to 2 before using these arrays.
constexpr const wchar_t* kEdits[3] = {L"deng_edit_R", L"deng_edit_G", L"deng_edit_B"};
constexpr const wchar_t* kAudioEdits[3] = {L"deng_audioedit_R", L"deng_audioedit_G",
                                           L"deng_audioedit_B"};
// This audio mode has no colour, so the colour and palette groups are disabled for it.
constexpr int kAudioModeWithoutColour = 3;

// Byte i of the words, counting from the lowest byte of word 0. For example, i = 5 reads bits 8 to
// 15 of words[1], and i = 11 reads bits 24 to 31 of words[2].
uint8_t ByteOf(const uint32_t* words, int i) {
  return static_cast<uint8_t>(words[i / 4] >> ((i % 4) * 8));
}

void FillCombo(CComboUI* combo, const std::vector<std::wstring>& names,
               const std::vector<bool>* visible) {
  // The selection is cleared first, then every item is removed.
  combo->SelectItem(-1, false, false);
  combo->RemoveAll();
  for (size_t i = 0; i < names.size(); ++i) {
    auto* item = new CListLabelElementUI();
    item->SetFixedHeight(CLightControlUI::kItemHeight);
    item->SetText(names[i]);  // a language id, translated on display
    // The language id is also kept as the item's user data.
    item->SetUserData(names[i]);
    combo->Add(item);
    // When a visibility vector is given, items past its end are hidden. Hidden items stay in the
    // combo, so an item's index still equals its mode number, which SelectMode relies on.
    if (visible != nullptr) item->SetVisible(i < visible->size() && (*visible)[i]);
  }
}

}  // namespace

std::array<uint32_t, 4> LightInfoWords(const LightInfoRecord& record) {
  // The record must fit in the four words. Bytes past its size stay zero because words starts
  // zeroed.
  static_assert(sizeof(LightInfoRecord) <= 16);
  std::array<uint32_t, 4> words{};
  std::memcpy(words.data(), &record, sizeof(record));
  return words;
}

LightInfoRecord LightInfoOfWords(const std::array<uint32_t, 4>& words) {
  // Only sizeof(record) bytes are copied back; the rest of the words are ignored.
  LightInfoRecord record;
  std::memcpy(static_cast<void*>(&record), words.data(), sizeof(record));
  return record;
}

std::array<uint32_t, 3> AudioLightWords(const AudioLightRecord& record) {
  // The record is exactly nine bytes: two full words plus one byte of the third, with the
  // remaining bytes zero.
  static_assert(sizeof(AudioLightRecord) == 9);
  std::array<uint32_t, 3> words{};
  std::memcpy(words.data(), &record, sizeof(record));
  return words;
}

CLightControlUI::CLightControlUI(QWidget* parent) : CVerticalLayoutUI(parent) {}

void CLightControlUI::DoInit() {
  // The layout is built only once.
  if (built_) return;
  built_ = true;
  BuildPanelLayout(*this, kLayout, "lighting panel");
}

CControlUI* CLightControlUI::Child(const std::wstring& name) const { return children_.Find(name); }

CComboUI* CLightControlUI::Combo(const wchar_t* name) const {
  return dynamic_cast<CComboUI*>(Child(name));
}
CSliderUI* CLightControlUI::Slider(const wchar_t* name) const {
  return dynamic_cast<CSliderUI*>(Child(name));
}
COptionUI* CLightControlUI::Option(const std::wstring& name) const {
  return dynamic_cast<COptionUI*>(Child(name));
}

void CLightControlUI::SetEnabledOf(const wchar_t* name, bool enabled) {
  SetGroupEnabled(Child(name), enabled);
}
void CLightControlUI::SetVisibleOf(const wchar_t* name, bool visible) {
  if (CControlUI* c = Child(name)) c->SetVisible(visible);
}

// ---- Lighting record ----

void CLightControlUI::FillModes(const std::vector<std::wstring>& names,
                                const std::vector<bool>& visible, int brightnessMax, int speedMax) {
  if (CComboUI* combo = Combo(L"light_combo_modeSelect")) FillCombo(combo, names, &visible);
  // offeredModes_ holds the indexes of the visible modes; visibility {true, false, true} gives {0,
  // 2}.
  offeredModes_.clear();
  for (size_t i = 0; i < names.size(); ++i)
    if (i < visible.size() && visible[i]) offeredModes_.push_back(static_cast<int>(i));
  // The maxima are both stored and applied to the two sliders.
  brightnessMax_ = brightnessMax;
  speedMax_ = speedMax;
  if (CSliderUI* s = Slider(L"deng_light_slider")) s->SetMaxValue(brightnessMax);
  if (CSliderUI* s = Slider(L"deng_speed_slider")) s->SetMaxValue(speedMax);
}

void CLightControlUI::FillCustomModes(const std::vector<std::wstring>& names) {
  if (CComboUI* combo = Combo(L"light_combo_custommodeSelect")) FillCombo(combo, names, nullptr);
}

void CLightControlUI::SelectCustomMode(int index) {
  // Unlike SelectMode, this applies no mode rules.
  if (CComboUI* combo = Combo(L"light_combo_custommodeSelect"))
    combo->SelectItem(index, false, false);
}

void CLightControlUI::SelectMode(int mode) {
  // The rules follow the selection so that the enabled groups match the mode. They are applied
  // even when the combo is missing.
  if (CComboUI* combo = Combo(L"light_combo_modeSelect")) combo->SelectItem(mode, false, false);
  ApplyModeRules(mode);
}

void CLightControlUI::SetLightInfo(uint32_t w0, uint32_t w1, uint32_t w2) {
  const uint32_t words[3] = {w0, w1, w2};
  // Byte 0 is the mode. It is selected first so the rules run before any values are filled; byte 1
  // is the brightness and byte 2 the speed.
  SelectMode(ByteOf(words, 0));
  if (CSliderUI* s = Slider(L"deng_light_slider")) s->SetValue(ByteOf(words, 1));
  if (CSliderUI* s = Slider(L"deng_speed_slider")) s->SetValue(ByteOf(words, 2));
  // Bytes 5, 6 and 7 are red, green and blue. Byte 4 is the seven-colour flag, byte 3 the
  // direction (non-zero means left), and byte 11 the second mode's index. Bytes 8 to 10 are not
  // read.
  const uint8_t r = ByteOf(words, 5), g = ByteOf(words, 6), b = ByteOf(words, 7);
  const uint8_t rgb[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) SetEditText(i, std::to_wstring(rgb[i]));
  const uint32_t argb = Argb(r, g, b);
  if (auto* palette = dynamic_cast<CColorPaletteUI*>(Child(L"deng_Color_Pallet")))
    palette->SetSelectColor(argb);
  if (CControlUI* button = Child(L"deng_colordp_btn")) button->SetBkColor(argb);
  if (COptionUI* seven = Option(L"deng_7color_check"))
    seven->Selected(ByteOf(words, 4) != 0, false);
  if (CComboUI* second = Combo(L"light_combo_ZZCCmodeSelect"))
    second->SelectItem(ByteOf(words, 11), false, false);
  SetDirection(ByteOf(words, 3) != 0);
}

void CLightControlUI::SetDirection(bool left) {
  // Both options are set, so exactly one of the two ends up selected.
  if (COptionUI* l = Option(L"deng_FXL_check")) l->Selected(left, false);
  if (COptionUI* r = Option(L"deng_FXR_check")) r->Selected(!left, false);
}

void CLightControlUI::ShowColour(uint32_t argb) {
  // Red comes from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, so 0xFF336699 shows 51,
  // 102 and 153.
  const uint8_t rgb[3] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                          static_cast<uint8_t>(argb)};
  for (int i = 0; i < 3; ++i) SetEditText(i, std::to_wstring(rgb[i]));
  if (auto* palette = dynamic_cast<CColorPaletteUI*>(Child(L"deng_Color_Pallet")))
    palette->SetSelectColor(argb | 0xFF000000u);
  if (CControlUI* button = Child(L"deng_colordp_btn")) button->SetBkColor(argb | 0xFF000000u);
  // A single colour is shown, so the seven-colour option is cleared.
  if (COptionUI* seven = Option(L"deng_7color_check")) seven->Selected(false, false);
}

void CLightControlUI::SetSameModeAllowed(bool allowed) {
  sameAllowed_ = allowed;
  // The rules are re-applied for the current mode, which is -1 when the combo has no selection.
  ApplyModeRules(GetMode());
}

void CLightControlUI::ApplyModeRules(int mode) {
  // A device kind with no rules leaves every group as it is.
  const LightKindRules* rules = LightRulesOfKind(kind_);
  if (rules == nullptr) return;
  // resetAll first puts every group back in a base state: the custom, same-mode, second-mode and
  // audio layouts hidden, and colour tab 0 selected. The mode's rule then only has to state what
  // differs.
  if (rules->resetAll) {
    SetVisibleOf(L"lightcustom_layout", false);
    SetVisibleOf(L"deng_same_mode", false);
    SetEnabledOf(L"deng_fx_layout", true);
    SetVisibleOf(L"deng_speed_layout", true);
    SetVisibleOf(L"light_combo_ZZCCmodeSelectLayout", false);
    SetEnabledOf(L"light_color_layout", true);
    if (CControlUI* l = Child(L"deng_FXL_check")) l->SetText(L"light_set_right_to_left_text");
    if (CControlUI* r = Child(L"deng_FXR_check")) r->SetText(L"light_set_left_to_right_text");
    SetVisibleOf(L"light_combo_AudiomodeSelectLayout", false);
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(Child(L"light_color_tablayout")))
      tab->SelectItem(0);
  }
  // A narrower reset that covers only the same-mode option and the direction group.
  if (rules->resetSameAndFx) {
    SetVisibleOf(L"deng_same_mode", false);
    SetEnabledOf(L"deng_fx_layout", true);
  }
  const LightModeRule& rule = LightRuleOfMode(*rules, mode);
  // The effect layout is enabled before the rule's groups are applied.
  SetEnabledOf(L"lighteffect_layout", true);
  const std::pair<const wchar_t*, LightGroupState> groups[] = {
      {L"deng_7color_check", rule.sevenColour}, {L"deng_color_layout", rule.colour},
      {L"colorpallet_layout", rule.palette},    {L"deng_light_layout", rule.brightness},
      {L"deng_speed_layout", rule.speed},       {L"deng_fx_layout", rule.fx},
  };
  for (const auto& [name, state] : groups) {
    // kKeep leaves a group as the reset or the previous mode left it. For a kind with no reset, a
    // group's state can therefore depend on the mode shown before.
    if (state != LightGroupState::kKeep) SetEnabledOf(name, state == LightGroupState::kEnabled);
  }
  // The same-mode option shows only when both the rule and SetSameModeAllowed permit it.
  if (rule.same && sameAllowed_) SetVisibleOf(L"deng_same_mode", true);
  if (rule.speedHidden) SetVisibleOf(L"deng_speed_layout", false);
  if (rule.colourLayoutDisabled) SetEnabledOf(L"light_color_layout", false);
  if (rule.secondModeShown) SetVisibleOf(L"light_combo_ZZCCmodeSelectLayout", true);
  if (rule.customShown) SetVisibleOf(L"lightcustom_layout", true);
  // Audio modes show the audio mode combo and switch the colour tab to page 1.
  if (rule.audioShown) {
    SetVisibleOf(L"light_combo_AudiomodeSelectLayout", true);
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(Child(L"light_color_tablayout")))
      tab->SelectItem(1);
  }
  // A rule's own direction texts replace the texts set by the reset, and the right text is taken
  // together with the left one.
  if (rule.fxLeftText != nullptr) {
    if (CControlUI* l = Child(L"deng_FXL_check")) l->SetText(rule.fxLeftText);
    if (CControlUI* r = Child(L"deng_FXR_check")) r->SetText(rule.fxRightText);
  }
}

int CLightControlUI::GetMode() const {
  CComboUI* c = Combo(L"light_combo_modeSelect");
  return c ? c->GetCurSel() : -1;
}
int CLightControlUI::GetCustomMode() const {
  CComboUI* c = Combo(L"light_combo_custommodeSelect");
  return c ? c->GetCurSel() : -1;
}
int CLightControlUI::GetSecondMode() const {
  CComboUI* c = Combo(L"light_combo_ZZCCmodeSelect");
  return c ? c->GetCurSel() : -1;
}
int CLightControlUI::GetBrightness() const {
  CSliderUI* s = Slider(L"deng_light_slider");
  return s ? s->GetValue() : 0;
}
int CLightControlUI::GetSpeed() const {
  CSliderUI* s = Slider(L"deng_speed_slider");
  return s ? s->GetValue() : 0;
}

std::wstring CLightControlUI::GetEditText(int index) const {
  if (index < 0 || index > 2) return {};
  CControlUI* edit = Child(kEdits[index]);
  return edit ? edit->GetText() : std::wstring();
}

void CLightControlUI::SetEditText(int index, const std::wstring& text) {
  if (index < 0 || index > 2) return;
  if (CControlUI* edit = Child(kEdits[index])) edit->SetText(text);
}

uint32_t CLightControlUI::GetPaletteColour() const {
  auto* palette = dynamic_cast<CColorPaletteUI*>(Child(L"deng_Color_Pallet"));
  // Alpha is forced to 0xFF. With no palette the result is kNoColour.
  return palette ? palette->GetSelectColor() | 0xFF000000u : kNoColour;
}

bool CLightControlUI::IsSevenColour() const {
  COptionUI* seven = Option(L"deng_7color_check");
  return seven != nullptr && seven->IsSelected();
}

uint32_t CLightControlUI::GetOptionColour(int n) const {
  CControlUI* option = Child(L"color_option_" + std::to_wstring(n));
  return option ? option->GetBkColor() : 0;
}

// ---- Audio-lighting record ----

void CLightControlUI::ShowAudioColour(uint32_t argb) {
  const uint8_t rgb[3] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                          static_cast<uint8_t>(argb)};
  for (int i = 0; i < 3; ++i) SetAudioEditText(i, std::to_wstring(rgb[i]));
  // The audio palette and button get argb exactly as given, whereas ShowColour forces alpha.
  if (auto* palette = dynamic_cast<CColorPaletteUI*>(Child(L"deng_audioColor_Pallet")))
    palette->SetSelectColor(argb);
  if (CControlUI* button = Child(L"deng_audiocolordp_btn")) button->SetBkColor(argb);
}

void CLightControlUI::SetAudioLightInfo(uint32_t w0, uint32_t w1, uint8_t b8) {
  CComboUI* mode = Combo(L"light_combo_audiomodeSelect");
  COptionUI* fg = Option(L"audio_FgColor_check");
  COptionUI* bk = Option(L"audio_BkColor_check");
  COptionUI* seven = Option(L"deng_7audiocolor_check");
  CControlUI* colourLayout = Child(L"light_audiocolor_layout");
  CControlUI* paletteLayout = Child(L"audiocolorpallet_layout");
  // Every control is checked before audio_ is touched, so a failed call leaves both the record and
  // the controls as they were.
  bool complete = mode && fg && bk && seven && colourLayout && paletteLayout &&
                  Child(L"deng_audioColor_Pallet") && Child(L"deng_audiocolordp_btn");
  for (const wchar_t* edit : kAudioEdits) complete = complete && Child(edit) != nullptr;
  if (!complete) {
    DebugOutput(" SetAudioLightInfo control is NULL");
    return;
  }
  const uint32_t words[2] = {w0, w1};
  // The record's first eight bytes are copied from the two words as they lie in memory. The ninth
  // byte, ColorTypeFlags, comes from b8.
  std::memcpy(static_cast<void*>(&audio_), words, 8);
  audio_.ColorTypeFlags = b8;
  mode->SelectItem(audio_.AudioMode, false, false);
  // A flag of 1 shows the foreground colour and selects the foreground option; any other value
  // shows the background colour. The seven-colour option is set only in the foreground case and
  // otherwise keeps its state.
  if (b8 == 1) {
    ShowAudioColour(Argb(audio_.FgColorR, audio_.FgColorG, audio_.FgColorB));
    fg->Selected(true, false);
    bk->Selected(false, false);
    seven->Selected(audio_.SevenColorFlags != 0, false);
  } else {
    ShowAudioColour(Argb(audio_.BkColorR, audio_.BkColorG, audio_.BkColorB));
    bk->Selected(true, false);
    fg->Selected(false, false);
  }
  // The colour and palette groups are enabled for every audio mode except mode 3.
  const bool colours = audio_.AudioMode != kAudioModeWithoutColour;
  SetEnabledOf(L"light_audiocolor_layout", colours);
  SetEnabledOf(L"audiocolorpallet_layout", colours);
}

AudioLightRecord CLightControlUI::GetAudioLightInfo(bool takeColour) {
  CComboUI* mode = Combo(L"light_combo_audiomodeSelect");
  COptionUI* fg = Option(L"audio_FgColor_check");
  COptionUI* bk = Option(L"audio_BkColor_check");
  COptionUI* seven = Option(L"deng_7audiocolor_check");
  CControlUI* button = Child(L"deng_audiocolordp_btn");
  // If a control is missing, the stored record is returned unchanged.
  if (!(mode && fg && bk && seven && button)) {
    DebugOutput("GetAudioLightInfo control is NULL");
    return audio_;
  }
  // With no mode selected, the stored mode stays.
  if (mode->GetCurSel() >= 0) audio_.AudioMode = static_cast<uint8_t>(mode->GetCurSel());
  audio_.SevenColorFlags = seven->IsSelected() ? 1 : 0;
  // Background wins when only its option is selected, or when both are selected and the stored
  // type was foreground. Stored 1 with both checked gives background (0); stored 0 with both
  // checked gives foreground (1); neither checked gives foreground.
  const bool background = bk->IsSelected() && (audio_.ColorTypeFlags == 1 || !fg->IsSelected());
  audio_.ColorTypeFlags = background ? 0 : 1;
  // takeColour copies the colour button's red, green and blue into the background or foreground
  // triple that was chosen; alpha is dropped.
  if (takeColour) {
    const uint32_t c = button->GetBkColor();
    const uint8_t r = static_cast<uint8_t>(c >> 16), g = static_cast<uint8_t>(c >> 8),
                  b = static_cast<uint8_t>(c);
    if (background) {
      audio_.BkColorR = r;
      audio_.BkColorG = g;
      audio_.BkColorB = b;
    } else {
      audio_.FgColorR = r;
      audio_.FgColorG = g;
      audio_.FgColorB = b;
    }
  }
  return audio_;
}

uint32_t CLightControlUI::GetAudioPaletteColour() const {
  auto* palette = dynamic_cast<CColorPaletteUI*>(Child(L"deng_audioColor_Pallet"));
  return palette ? palette->GetSelectColor() | 0xFF000000u : kNoColour;
}

uint32_t CLightControlUI::GetAudioOptionColour(int n) const {
  CControlUI* option = Child(L"audiocolor_option_" + std::to_wstring(n));
  return option ? option->GetBkColor() : 0;
}

std::wstring CLightControlUI::GetAudioEditText(int index) const {
  if (index < 0 || index > 2) return {};
  CControlUI* edit = Child(kAudioEdits[index]);
  // A missing edit is logged and reads as empty text.
  if (edit == nullptr) {
    DebugOutput("GetLightAudioColor control is NULL");
    return {};
  }
  return edit->GetText();
}

void CLightControlUI::SetAudioEditText(int index, const std::wstring& text) {
  if (index < 0 || index > 2) return;
  if (CControlUI* edit = Child(kAudioEdits[index])) edit->SetText(text);
}
