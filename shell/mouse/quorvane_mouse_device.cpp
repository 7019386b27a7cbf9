/*
 * Drives a mouse's page by binding the picture's buttons and lights, the settings pages' second
 * light list and the lighting, key, macro and shooting-assist panels to the mouse core, then
 * showing the core's state on them. Binding runs InitPage, then BindMouseControls, then
 * BindPanels. Showing runs ApplyStateToPage, which shows keys and lighting and then builds a
 * CMouseSettingsControls on the spot. The per-button title and text vectors feed both the buttons'
 * tool tips and the key info list's rows. logoEffectShown_ remembers the effect the logo's tip
 * names, so PushLightFrame rebuilds that tip only after the effect changes.
 */
#include "shell/mouse/quorvane_mouse_device.h"

#include <memory>

#include "devices/key_code_table.h"
#include "devices/mouse/mouse_profile_state.h"
#include "panels/key_set_lists.h"
#include "panels/shoot_control.h"
#include "panels/toolkit/label.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/small_config.h"
#include "shell/mouse/mouse_settings_controls.h"

namespace {

// Effects from this number on are the custom effects.
constexpr int kFirstCustomEffect = 10;
// The key info list's rows: 25 high, the name 200 wide in white, the label
// 180 wide in blue, cut with an ellipsis.
constexpr int kRowHeight = 25;
constexpr int kNameWidth = 200;
constexpr int kLabelWidth = 180;
constexpr uint32_t kNameColour = 0xFFFFFFFF;
constexpr uint32_t kLabelColour = 0xFF0099FF;

// Translates a language id through the resource manager's single instance.
std::wstring Text(const std::wstring& id) { return CResourceManager::GetInstance().Translate(id); }

// The display name of a key-table row with this code, empty when none.
std::wstring KeyRowName(uint8_t type, uint8_t p1, uint8_t p2) {
  // A negative row means the key table has no row for the code, and the name is then empty.
  const int row = FindKeyRowByCode(type, p1, p2);
  return row >= 0 ? Text(KeyCodeRowAt(row).languageId) : std::wstring();
}

}  // namespace

// Indexed by button number, so this order fixes which name ButtonName and the tool-tip titles give
// each of the buttons 0 to 10.
const wchar_t* const CQuorvaneMouseDevice::kButtonNameIds[kMouseButtonCount] = {
    L"mouse_key_left",  L"mouse_key_right",   L"mouse_key_middle",   L"mouse_key_forward",
    L"mouse_key_back",  L"mouse_key_DPI_add", L"mouse_key_DPI_sub",  L"mouse_key_DPI_loop",
    L"keyboard_key_GM", L"mouse_key_M8_key",  L"mouse_key_fire_key",
};

// The core is made here and handed to the base class, and the full key and light counts hold until
// a bind finds no mouse.
CQuorvaneMouseDevice::CQuorvaneMouseDevice(QWidget* parent)
    : CQuorvaneUSBDevice(std::make_unique<CMouseDeviceCore>(), parent) {
  SetKeyCount(kMouseButtonCount);
  SetLightCount(kMouseLightCount);
}

// ---- Binding ----

void CQuorvaneMouseDevice::InitPage() {
  ScopeOptionGroups();
  RegisterNotifier();
  BindMouseControls();
}

void CQuorvaneMouseDevice::BindMouseControls() {
  // Cleared first so a rebind never keeps second-list buttons of an earlier page.
  secondLights_.clear();
  // With an empty display name the page gets no keys or lights and nothing else is bound.
  if (core_->DisplayName().empty()) {
    SetKeyCount(0);
    SetLightCount(0);
    return;
  }
  SetKeyCount(kMouseButtonCount);
  SetLightCount(kMouseLightCount);
  selectPanel_ = nullptr;
  BindButtonsOf(dynamic_cast<CContainerUI*>(FindSubControl(L"mouse_device_key_light")));
  // Only the items of class SelectPanel are bound; other pages are passed over.
  if (auto* pages = dynamic_cast<CContainerUI*>(FindSubControl(L"mouse_device_seting_layout"))) {
    for (CControlUI* page : pages->Items())
      if (page != nullptr && page->GetClass() == L"SelectPanel")
        BindSettingsPanel(dynamic_cast<CContainerUI*>(page));
  }
  // Titles restart as the button names and texts restart empty until SetKeyLabel fills them.
  toolTitles_.assign(kMouseButtonCount, std::wstring());
  toolTexts_.assign(kMouseButtonCount, std::wstring());
  for (int button = 0; button < kMouseButtonCount; ++button)
    toolTitles_[static_cast<size_t>(button)] = ButtonName(button);
  keyInfoList_ = dynamic_cast<CListUI*>(FindSubControl(L"device_setkeyinfo_list"));
  BindPanels();
}

void CQuorvaneMouseDevice::BindSettingsPanel(CContainerUI* panel) {
  if (panel == nullptr) return;
  BindButtonsOf(panel);
  for (CControlUI* child : panel->Items()) {
    auto* button = dynamic_cast<CDeviceKeyButtonUI*>(child);
    if (button == nullptr || button->GetClass() != L"DeviceKeyButton") continue;
    std::wstring prefix;
    int number = 0;
    // Only user data splitting into prefix "light_0_" and a number below LightCount is taken; with
    // 15 lights, "light_0_3" gives slot 3 and "light_0_15" is skipped.
    if (!SplitNumberedName(button->GetUserData(), &prefix, &number) || prefix != L"light_0_" ||
        number >= LightCount())
      continue;
    // The list grows to the highest number plus one, so an unused slot stays null and
    // SecondLightButton returns null for it.
    if (static_cast<size_t>(number) >= secondLights_.size())
      secondLights_.resize(static_cast<size_t>(number) + 1);
    secondLights_[static_cast<size_t>(number)] = button;
    // Each bound button starts white at full brightness and lit until a preview frame repaints it.
    button->SetLightColor(0xFFFFFF);
    button->SetLightBrightness(255);
    button->SetLight(true);
  }
}

void CQuorvaneMouseDevice::BindPanels() {
  CMouseDeviceCore& core = MouseCore();
  BindProfileBar();

  // The lighting panel: the mouse's effects, brightness and speed levels 0
  // to 4. The names also name the effect in the logo's tool tip.
  LightingNames names;
  // Default names are read first, then the custom effect names from the user folder's library
  // config; with an empty stem that file is "tomel_light.config".
  ReadDefaultLightNames(core.GetDefaultDataFolder() + "default_light.json", kMouseLightTableIndex,
                        names);
  const std::string library =
      core.LightLibraryStem().empty() ? std::string("tomel_light") : core.LightLibraryStem();
  ReadCustomEffectNames(core.GetUserDeviceFolder() + library + ".config", kMouseLightTableIndex,
                        names);
  // Copies are kept because LogoToolTip looks effects up by number later.
  effectNames_ = names.modeNames;
  customEffectNames_ = names.customEffectNames;
  BindLightPanel(names.modeNames, names.modeVisible);

  // The macro editor shows the mouse's library.
  macroEditor_ = dynamic_cast<CMacroControlUI*>(FindSubControl(L"mouse_macro_control"));
  if (macroEditor_) {
    macroEditor_->SetFolder(core.GetUserDeviceFolder());
    macroEditor_->FillMacroList();
  }

  BindKeyPanel();

  // The shooting-assist panel keeps its files in the mouse's folder.
  if (auto* shoot = dynamic_cast<CShootControlUI*>(FindSubControl(L"ShootControlItem"))) {
    shoot->SetUserFolder(core.GetUserDeviceFolder());
    shoot->SetDefaultFolder(core.GetDefaultDataFolder());
    shoot->Bind();
    shoot->SelectGun(0);
    shoot->SelectBullet(0);
  }
  // A temporary view over this page and core opens settings page 0.
  CMouseSettingsControls(*this, core).ShowSettingsPage(0);
}

void CQuorvaneMouseDevice::SetFunctionSwitchMode(int mode) {
  CQuorvaneUSBDevice::SetFunctionSwitchMode(mode);
  // The notice is hidden after the base class has handled the mode.
  if (CControlUI* notice = FindSubControl(L"device_tishi_info")) notice->SetVisible(false);
}

CDeviceKeyButtonUI* CQuorvaneMouseDevice::SecondLightButton(int light) const {
  if (light < 0 || light >= SecondLightCount()) return nullptr;
  return secondLights_[static_cast<size_t>(light)];
}

void CQuorvaneMouseDevice::PushLightFrame() {
  CQuorvaneUSBDevice::PushLightFrame();
  // The logo's tool tip names the effect: it follows a change of effect.
  if (core_->GetLightInfo().SelectItem != logoEffectShown_) ShowLogoToolTip();
  // The second list is painted only when it has buttons and the core runs software lighting.
  if (secondLights_.empty() || !core_->IsSoftwareLighting()) return;
  const PreviewFrame frame = core_->PreviewSnapshot();
  // Frame and list can differ in length; only the shorter count is painted.
  const size_t count = std::min(frame.size(), secondLights_.size());
  for (size_t i = 0; i < count; ++i) {
    CDeviceKeyButtonUI* button = secondLights_[i];
    if (!button || !button->IsVisible()) continue;
    const PreviewColour& c = frame[i];
    // The button packs red | blue << 8 | green << 16.
    if (button->SetLightState(uint32_t{c.red} | uint32_t{c.blue} << 8 | uint32_t{c.green} << 16,
                              c.brightness))
      button->update();
  }
}

// ---- The key panel ----

void CQuorvaneMouseDevice::StoreSelectedKeyAssignment(const KeyAssignmentRecord& record) {
  CMouseDeviceCore& core = MouseCore();
  const std::vector<KeyAssignmentRecord> keys = core.GetKeyAssignments();
  const int key = core.SelectedKey();
  // With no selected key, or one past the profile's entries, nothing is stored.
  if (key < 0 || static_cast<size_t>(key) >= keys.size()) return;
  KeyAssignmentRecord entry = record;
  // The Fn code is copied from the stored entry so the record's own Fn never reaches the profile.
  entry.Fn = keys[static_cast<size_t>(key)].Fn;
  core.StoreSelectedKeyAssignment(entry);
}

void CQuorvaneMouseDevice::SetSelectedKey(int key) {
  CMouseDeviceCore& core = MouseCore();
  const std::vector<KeyAssignmentRecord> keys = core.GetKeyAssignments();
  // A button the profile has no entry for, or the mouse lacks, cannot be
  // assigned: nothing is chosen then.
  const bool usable = key >= 0 && static_cast<size_t>(key) < keys.size() && HasButton(key);
  // -1 clears the choice, so ShowChosenKey shows no button as chosen.
  core.SetSelectedKey(usable ? key : -1);
  ShowChosenKey();
  if (!keyPanel_) return;
  CControlUI* editor = keyPanel_->EditorLayout();
  if (!usable) {
    if (editor) editor->SetVisible(false);
    return;
  }
  if (editor) editor->SetVisible(true);
  // The panel gets the main window before LoadButton shows the entry's Normal and Default codes.
  keyPanel_->SetMainWindow(MainWindow());
  const KeyAssignmentRecord& entry = keys[static_cast<size_t>(key)];
  keyPanel_->LoadButton(entry.Normal.code, entry.Default.code);
}

// ---- Showing the state ----

bool CQuorvaneMouseDevice::HasButton(int button) const {
  if (button < 0 || button >= kMouseButtonCount) return false;
  const MouseLayout layout = MouseCore().Layout();
  // An empty key table means the layout is not read yet, so every button counts as present.
  return layout.keyTable.empty() || layout.HasButton(button);
}

std::wstring CQuorvaneMouseDevice::ButtonName(int button) const {
  if (button < 0 || button >= kMouseButtonCount) return {};
  return Text(kButtonNameIds[button]);
}

std::wstring CQuorvaneMouseDevice::ToolTitle(int button) const {
  if (button < 0 || static_cast<size_t>(button) >= toolTitles_.size()) return {};
  return toolTitles_[static_cast<size_t>(button)];
}

std::wstring CQuorvaneMouseDevice::ToolText(int button) const {
  if (button < 0 || static_cast<size_t>(button) >= toolTexts_.size()) return {};
  return toolTexts_[static_cast<size_t>(button)];
}

std::wstring CQuorvaneMouseDevice::NameOfKeyCode(uint8_t type, uint8_t p1, uint8_t p2) const {
  return KeyRowName(type, p1, p2);
}

std::wstring CQuorvaneMouseDevice::LabelText(const wchar_t* id) const { return Text(id); }

std::wstring CQuorvaneMouseDevice::LabelOfCode(const AssignmentCode& code) const {
  // Code type 0x72 names a gun by p1, with 0 to 3 giving gun 1 to 4; any higher p1 gives empty
  // text, so the button keeps its label.
  if (code.type == 0x72) {
    static const wchar_t* const kGuns[] = {L"gun_1_txt", L"gun_2_txt", L"gun_3_txt", L"gun_4_txt"};
    return code.p1 < 4 ? Text(kGuns[code.p1]) : L"";
  }
  return CQuorvaneUSBDevice::LabelOfCode(code);
}

CListContainerElementUI* CQuorvaneMouseDevice::KeyInfoRow(int button) {
  if (!keyInfoList_ || button < 0) return nullptr;
  // Rows are appended until the index exists; with 3 rows, button 5 adds rows 3, 4 and 5. Each new
  // row holds a name label and a text label and takes no mouse input.
  while (keyInfoList_->GetCount() <= button) {
    auto* row = new CListContainerElementUI();
    row->SetFixedHeight(kRowHeight);
    row->SetMouseEnabled(false);
    auto* name = new CLabelUI();
    name->SetFixedWidth(kNameWidth);
    name->SetFont(3);
    name->SetTextColor(kNameColour);
    name->SetTextPadding(QMargins(8, 0, 4, 0));
    auto* label = new CLabelUI();
    label->SetFixedWidth(kLabelWidth);
    label->SetFont(3);
    label->SetTextColor(kLabelColour);
    label->SetEndEllipsis(true);
    row->Add(name);
    row->Add(label);
    keyInfoList_->Add(row);
  }
  // Null when the item at that index is not a list container element.
  return dynamic_cast<CListContainerElementUI*>(keyInfoList_->GetItemAt(button));
}

void CQuorvaneMouseDevice::ShowKeyInfoRow(int button) {
  CListContainerElementUI* row = KeyInfoRow(button);
  // A row needs its two labels; a row with fewer is left untouched.
  if (row == nullptr || row->GetCount() < 2) return;
  row->GetItemAt(0)->SetText(ToolTitle(button));
  row->GetItemAt(1)->SetText(ToolText(button));
  CDeviceKeyButtonUI* key = KeyButton(button);
  // The row follows its key button's visibility, so a button hidden by RefreshKeyLabels hides its
  // row too.
  row->SetVisible(key != nullptr && key->IsVisible());
}

void CQuorvaneMouseDevice::SetKeyLabel(int button, const std::wstring& label) {
  if (button < 0 || button >= kMouseButtonCount) return;
  // The vectors are grown here when no bind has sized them, so the indexing below stays in range.
  if (toolTitles_.size() < kMouseButtonCount) {
    toolTitles_.resize(kMouseButtonCount);
    toolTexts_.resize(kMouseButtonCount);
  }
  const std::wstring name = ButtonName(button);
  toolTitles_[static_cast<size_t>(button)] = name;
  toolTexts_[static_cast<size_t>(button)] = label;
  if (CDeviceKeyButtonUI* key = KeyButton(button)) {
    key->SetToolTip(name + L"\n" + label);
    // The mark says the button does something other than its own function.
    const bool own = label == name;
    key->ShowKeyUnset(own);
    key->ShowKeySet(!own);
  }
  ShowKeyInfoRow(button);
}

std::wstring CQuorvaneMouseDevice::LogoToolTip() const {
  const int effect = core_->GetLightInfo().SelectItem;
  std::wstring name;
  // Effects below 10 index effectNames_, and later ones index the custom list from 0, so effect 12
  // reads customEffectNames_[2]. A negative effect casts to a huge size and leaves the name empty.
  if (effect < kFirstCustomEffect) {
    if (static_cast<size_t>(effect) < effectNames_.size())
      name = Text(effectNames_[static_cast<size_t>(effect)]);
  } else if (static_cast<size_t>(effect - kFirstCustomEffect) < customEffectNames_.size()) {
    name = Text(customEffectNames_[static_cast<size_t>(effect - kFirstCustomEffect)]);
  }
  // The effect's name is appended directly after the translated "Overall_Light_Set" text, with no
  // separator.
  return Text(L"Light_Set") + L"\n" + Text(L"Overall_Light_Set") + name;
}

void CQuorvaneMouseDevice::RefreshKeyLabels() {
  // Buttons the mouse lacks are hidden, and their rows with them.
  for (int button = 0; button < KeyCount(); ++button)
    if (CDeviceKeyButtonUI* key = KeyButton(button)) key->SetVisible(HasButton(button));
  const std::vector<KeyAssignmentRecord> keys = MouseCore().GetKeyAssignments();
  for (size_t i = 0; i < keys.size() && i < static_cast<size_t>(kMouseButtonCount); ++i) {
    const std::wstring label = LabelOfCode(keys[i].Normal.code);
    // An empty label skips SetKeyLabel, so the button keeps the label it had.
    if (!label.empty()) SetKeyLabel(static_cast<int>(i), label);
  }
  // Every row is refreshed, even for buttons whose label did not change, so row visibility follows
  // the visibility set above.
  for (int button = 0; button < kMouseButtonCount; ++button) ShowKeyInfoRow(button);
  ShowLogoToolTip();
}

void CQuorvaneMouseDevice::ShowLogoToolTip() {
  // Recorded before the tip is set, so PushLightFrame's comparison sees the effect now shown.
  logoEffectShown_ = core_->GetLightInfo().SelectItem;
  if (CDeviceKeyButtonUI* logo = LightButton(kLogoLight))
    logo->SetToolTip(L"Logo\n" + LogoToolTip());
}

void CQuorvaneMouseDevice::ApplyStateToPage() {
  CMouseDeviceCore& core = MouseCore();
  ShowKeysAndLighting();
  CMouseSettingsControls settings(*this, core);
  const MouseDpiLimits limits = core.DpiLimits();
  // The first call always applies the limits. Later calls apply them only when a field changed,
  // and always before ShowSettings, so stage values are set within the new ranges.
  if (!dpiLimitsApplied_ || limits.sensor != dpiLimitsShown_.sensor ||
      limits.step != dpiLimitsShown_.step || limits.steps != dpiLimitsShown_.steps ||
      limits.minimum != dpiLimitsShown_.minimum) {
    // The mouse's layout was read (on connecting): the DPI controls take
    // its ranges before they show the stages.
    settings.ApplyDpiLimits();
    dpiLimitsShown_ = limits;
    dpiLimitsApplied_ = true;
  }
  settings.ShowSettings();
}
