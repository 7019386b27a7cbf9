/*
 * Connects the profile bar's widgets to the profile list object list_, which holds the names, the
 * selection, the links and the device folder. Most operations first require the combo and a folder
 * (through HasFolder), then call list_, then call SyncCombo. SyncCombo copies the list's names and
 * selection into the combo and the name edit, then refreshes the link marks and the link button's
 * tool tip. Controls are found by name: the combo and the link button are kept once found, and the
 * others are looked up on each call. InitProfiles also hides and shows operation tabs for the
 * device type, using a fixed table.
 */
#include "panels/device_profile.h"

#include <QEvent>

#include "panels/panel_children.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/resource_manager.h"
#include "platform/debug_output.h"
#include "profiles/json_file.h"

namespace {

// Which tabs the device type code hides and shows at the end of InitProfiles.
struct TabRule {
  // Matched against deviceType_; a type with no entry, or with empty lists such as 2 and 6, leaves
  // every tab as it is.
  int type;
  std::vector<const wchar_t*> hidden;
  std::vector<const wchar_t*> shown;
};

const std::vector<TabRule>& TabRules() {
  static const std::vector<TabRule> rules = {
      {1, {L"cursor_Op_tab"}, {}},
      {2, {}, {}},
      {6, {}, {}},
      {3, {L"cursor_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"key_Op_tab"}, {}},
      {5, {L"cursor_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"key_Op_tab"}, {}},
      {4, {L"cursor_Op_tab", L"macro_Op_tab", L"key_Op_tab"}, {}},
      {7,
       {L"cursor_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"key_Op_tab"},
       {L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab"}},
  };
  return rules;
}

// The mark of a linked profile in the combo's list, at the right of the item
// (the list keeps room for it in its item text padding).
constexpr wchar_t kLinkMark[] = L"file='common/icons/link.svg' dest='156,8,170,22'";

}  // namespace

// kNone and any value the switch does not name fall through to the "none" text id.
const wchar_t* FrontAppMethodTextId(FrontAppMethod method) {
  switch (method) {
    case FrontAppMethod::kX11:
      return L"applink_method_x11";
    case FrontAppMethod::kKWin:
      return L"applink_method_kwin";
    case FrontAppMethod::kGnomeShell:
      return L"applink_method_gnome";
    case FrontAppMethod::kProcesses:
      return L"applink_method_processes";
    case FrontAppMethod::kNone:
      break;
  }
  return L"applink_method_none";
}

CDeviceProfileUI::CDeviceProfileUI(QWidget* parent) : CHorizontalLayoutUI(parent) {}

void CDeviceProfileUI::DoInit() {
  // The layout is built at most once, even if DoInit runs again.
  if (built_) return;
  built_ = true;
  CDialogBuilder builder;
  // A failed build is only logged: Combo() then stays null, so every operation that checks it
  // returns false.
  if (builder.Create(kLayout, L"", nullptr, GetManager(), this) == nullptr)
    DebugOutputF("profile bar: layout %s not built: %s", Utf8FromWide(kLayout).c_str(),
                 Utf8FromWide(builder.GetLastErrorMessage()).c_str());
}

CControlUI* CDeviceProfileUI::Child(const std::wstring& name) const { return FindSubControl(name); }

bool CDeviceProfileUI::HasFolder(const char* operation) const {
  // An empty folder is the single test for "no device folder", here and in CanDeleteProfile and
  // GetProfilePathAt.
  if (!list_.Folder().empty()) return true;
  // A page whose device has no folder yet: nothing may be written anywhere
  // else (the working folder least of all).
  DebugOutputF("profile bar: %s ignored, the bar has no device folder", operation);
  return false;
}

CComboUI* CDeviceProfileUI::Combo() {
  // Only a found combo is kept; a null result is looked up again on the next call.
  if (combo_ == nullptr) combo_ = dynamic_cast<CComboUI*>(Child(L"device_profile_combo"));
  return combo_;
}

void CDeviceProfileUI::SetDeviceType(int type) {
  deviceType_ = type;
  list_.SetDeviceType(type);
}

void CDeviceProfileUI::SetFolders(const std::string& folder,
                                  const std::string& defaultProfilePath) {
  list_.SetFolders(folder, defaultProfilePath);
}

void CDeviceProfileUI::SyncCombo() {
  CComboUI* combo = Combo();
  if (combo == nullptr) return;
  const std::vector<std::wstring>& names = list_.Names();
  // Items are rebuilt only when the count or a text differs position by position, so the same
  // names in another order also rebuild, while an unchanged list keeps its items.
  bool same = combo->GetCount() == static_cast<int>(names.size());
  for (int i = 0; same && i < combo->GetCount(); ++i)
    same = combo->GetItemAt(i)->GetText() == names[i];
  if (!same) {
    // The selection is cleared before the items are removed, so the combo never points at a
    // removed item.
    combo->SelectItem(-1, false, false);
    combo->RemoveAll();
    // A name is shown as typed, never translated.
    for (const std::wstring& name : names) combo->Add(NewNameItem(name, kItemHeight));
  }
  const int sel = list_.GetSelectedIndex();
  if (combo->GetCurSel() != sel) combo->SelectItem(sel, false, false);
  // With no selection (-1), the name edit is emptied.
  SetNameEditText(sel >= 0 ? names[sel] : std::wstring());
  ShowLinks();
  combo->Invalidate();
}

void CDeviceProfileUI::ShowLinks() {
  CComboUI* combo = Combo();
  if (combo == nullptr) return;
  const std::vector<ProfileLink>& links = list_.Links();
  const CResourceManager& texts = CResourceManager::GetInstance();
  for (int i = 0; i < combo->GetCount(); ++i) {
    CControlUI* item = combo->GetItemAt(i);
    // Items beyond the end of the links vector count as unlinked and get no mark or tool tip.
    const bool linked = i < static_cast<int>(links.size()) && links[i].linked;
    item->SetBkImage(linked ? kLinkMark : L"");
    item->SetToolTip(linked ? texts.Translate(L"applink_linked_text") + L": " +
                                  WideFromUtf8(links[i].app)
                            : std::wstring());
  }
  // The event filter is installed once, on the first call that finds the button.
  if (linkButton_ == nullptr) {
    linkButton_ = Child(L"device_link_btn");
    if (linkButton_ != nullptr) linkButton_->installEventFilter(this);
  }
  if (linkButton_ != nullptr) linkButton_->SetToolTip(LinkToolTip());
}

std::wstring CDeviceProfileUI::LinkToolTip() const {
  const CResourceManager& texts = CResourceManager::GetInstance();
  const std::vector<ProfileLink>& links = list_.Links();
  const int sel = list_.GetSelectedIndex();
  std::wstring tip;
  if (sel >= 0 && sel < static_cast<int>(links.size()) && links[sel].linked)
    tip = texts.Translate(L"applink_linked_text") + L": " + WideFromUtf8(links[sel].app);
  else
    tip = texts.Translate(L"tooltip_profile_not_linked");
  // Without a front-app method the tip has one line; with one, a second line names the method
  // through FrontAppMethodTextId.
  if (!frontMethod_) return tip;
  return tip + L"\n" + texts.Translate(FrontAppMethodTextId(*frontMethod_));
}

bool CDeviceProfileUI::eventFilter(QObject* watched, QEvent* event) {
  // The tip is rebuilt just before Qt shows it, so a method set after the last ShowLinks still
  // appears.
  if (watched == linkButton_ && event->type() == QEvent::ToolTip)
    linkButton_->SetToolTip(LinkToolTip());
  return CHorizontalLayoutUI::eventFilter(watched, event);
}

bool CDeviceProfileUI::InitProfiles() {
  if (Combo() == nullptr || !HasFolder("InitProfiles")) return false;
  const bool ok = list_.InitProfiles();
  SyncCombo();
  ApplyTabVisibility();
  return ok;
}

bool CDeviceProfileUI::SelectProfile(int index, bool notify) {
  CComboUI* combo = Combo();
  if (combo == nullptr || !HasFolder("SelectProfile")) return false;
  // A refused selection still syncs, which puts the combo back on the list's own selection.
  if (!list_.SelectProfile(index)) {
    SyncCombo();
    return false;
  }
  SyncCombo();
  if (notify) {
    // The item is already selected; raise the notification the user's pick
    // would have raised.
    combo->SelectItem(-1, false, false);
    combo->SelectItem(index, true, true);
  }
  return true;
}

bool CDeviceProfileUI::ShowProfile(int index) {
  if (Combo() == nullptr || !HasFolder("ShowProfile")) return false;
  const bool ok = list_.ShowProfile(index);
  SyncCombo();
  return ok;
}

bool CDeviceProfileUI::LinkProfile(int index, const std::string& app) {
  // Without a folder, list_ is never called (short-circuit), but ShowLinks runs in both cases.
  const bool ok = HasFolder("LinkProfile") && list_.LinkProfile(index, app);
  ShowLinks();
  return ok;
}

bool CDeviceProfileUI::UnlinkProfile(int index) {
  const bool ok = HasFolder("UnlinkProfile") && list_.UnlinkProfile(index);
  ShowLinks();
  return ok;
}

int CDeviceProfileUI::GetSelectedIndex() const {
  // This reads the combo's selection rather than list_'s, and looks the combo up again instead of
  // using the cached one.
  auto* combo = dynamic_cast<CComboUI*>(Child(L"device_profile_combo"));
  return combo ? combo->GetCurSel() : -1;
}

bool CDeviceProfileUI::AddProfile() {
  if (Combo() == nullptr || !HasFolder("AddProfile")) return false;
  const bool ok = list_.AddProfile();
  // The list names the new profile as selected: the combo shows it too, so
  // that the file and what the page shows never disagree.
  if (ok) list_.SelectProfile(static_cast<int>(list_.Names().size()) - 1);
  SyncCombo();
  return ok;
}

bool CDeviceProfileUI::CanDeleteProfile() const {
  // At least two profiles are needed, so the last one can never be deleted; unlike HasFolder, this
  // check logs nothing.
  return !list_.Folder().empty() && list_.GetSelectedIndex() >= 0 && list_.Names().size() > 1;
}

bool CDeviceProfileUI::DeleteProfile() {
  if (Combo() == nullptr || !HasFolder("DeleteProfile")) return false;
  const bool ok = list_.DeleteProfile();
  SyncCombo();
  return ok;
}

bool CDeviceProfileUI::CopyProfile() {
  if (Combo() == nullptr || !HasFolder("CopyProfile")) return false;
  const bool ok = list_.CopyProfile();
  SyncCombo();
  return ok;
}

RenameResult CDeviceProfileUI::RenameProfile(const std::wstring& name) {
  if (Combo() == nullptr || !HasFolder("RenameProfile")) return RenameResult::kRefused;
  const RenameResult result = list_.RenameProfile(name);
  SyncCombo();
  return result;
}

bool CDeviceProfileUI::ImportProfile(const std::string& path) {
  if (Combo() == nullptr || !HasFolder("ImportProfile")) return false;
  const bool ok = list_.ImportProfile(path);
  SyncCombo();
  return ok;
}

bool CDeviceProfileUI::ExportProfile(const std::string& path) {
  if (Combo() == nullptr || !HasFolder("ExportProfile")) return false;
  // Exporting changes no names or selection, so the combo is not synced.
  return list_.ExportProfile(path);
}

bool CDeviceProfileUI::ResetProfile() {
  if (Combo() == nullptr || !HasFolder("ResetProfile")) return false;
  return list_.ResetProfile();
}

std::wstring CDeviceProfileUI::GetNameEditText() const {
  CControlUI* edit = Child(L"device_profile_name_edit");
  return edit ? edit->GetText() : std::wstring();
}

void CDeviceProfileUI::SetNameEditText(const std::wstring& text) {
  if (CControlUI* edit = Child(L"device_profile_name_edit")) edit->SetText(text);
}

void CDeviceProfileUI::ShowProfileMenu(bool show) {
  if (CControlUI* menu = Child(L"profile_menu_layout")) menu->SetVisible(show);
}

bool CDeviceProfileUI::IsProfileMenuVisible() const {
  CControlUI* menu = Child(L"profile_menu_layout");
  return menu && menu->IsVisible();
}

void CDeviceProfileUI::ApplyTabVisibility() {
  for (const TabRule& rule : TabRules()) {
    // Every rule for the type is applied, hidden names first, then shown names; a tab that is not
    // found is skipped.
    if (rule.type != deviceType_) continue;
    for (const wchar_t* name : rule.hidden)
      if (CControlUI* tab = Child(name)) tab->SetVisible(false);
    for (const wchar_t* name : rule.shown)
      if (CControlUI* tab = Child(name)) tab->SetVisible(true);
  }
}

void CDeviceProfileUI::SelectOperationTab(int n) {
  // All eight tabs must exist; if any is missing, the function returns before changing any of
  // them.
  COptionUI* tabs[8];
  for (int i = 0; i < 8; ++i) {
    tabs[i] = dynamic_cast<COptionUI*>(Child(kTabNames[i]));
    if (tabs[i] == nullptr) return;
  }
  // n is 1-based: n = 1 selects the first tab, and n = 0 or n > 8 leaves all eight unselected.
  for (int i = 0; i < 8; ++i) tabs[i]->Selected(i + 1 == n, false);
}

int CDeviceProfileUI::GetProfileCount() {
  // Without a folder, the count is 0 and the call is logged.
  return HasFolder("GetProfileCount") ? list_.GetProfileCount() : 0;
}

std::string CDeviceProfileUI::GetProfilePathAt(int i) {
  // Without a folder, the path is empty and nothing is logged.
  return list_.Folder().empty() ? std::string() : list_.GetProfilePathAt(i);
}
