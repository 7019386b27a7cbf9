/*
 * Implements the shooting-assist panel, which holds no bullet data itself: each show reads the
 * current gun's file and each save writes one bullet back. The order of calls is the folder
 * setters, then Bind, then SelectGun and SelectBullet. Bind caches the editor controls in
 * QPointers and makes sure every gun file exists. File operations clear lastError_ first, so a
 * false return with empty text is a refusal. A successful reset or import re-reads the current
 * bullet.
 */
#include "panels/shoot_control.h"

#include <algorithm>
#include <cstdint>

#include "devices/mouse/shoot_assist.h"
#include "panels/panel_children.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/edit.h"
#include "platform/debug_output.h"

namespace {

// Option names are a prefix plus an index counted from 0, for example shoot_gun_op_0.
constexpr const wchar_t* kGunOptionPrefix = L"shoot_gun_op_";
constexpr const wchar_t* kBulletOptionPrefix = L"bullet_op_";
// Looked up once by Bind; each must be there for the panel to work.
constexpr const wchar_t* kRequiredControls[] = {
    L"shootdate_import_btn", L"shootdate_export_btn", L"shootdate_save_btn",
    L"shootdate_reset_btn",  L"bullet_selected_prev", L"bullet_selected_next",
};

// A typed number larger than this is taken as this.
constexpr int64_t kMaxTyped = 0x7FFFFFFF;

// Leading decimal digits of the text (none gives 0).
int64_t TypedNumber(const std::wstring& text) {
  int64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    // Saturating at every digit keeps the product inside int64 and the result inside an int.
    // Example: "99999999999" stops at 2147483647, and a leading sign or space gives 0.
    value = std::min<int64_t>(value * 10 + (c - L'0'), kMaxTyped);
  }
  return value;
}

std::string WithSlash(const std::string& folder) {
  // An empty folder stays empty instead of becoming "/". "a/" is kept as it is, and "a" becomes
  // "a/".
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + '/';
}

}  // namespace

CShootControlUI::CShootControlUI(QWidget* parent) : CVerticalLayoutUI(parent) {}

void CShootControlUI::DoInit() {
  if (built_) return;
  built_ = true;
  BuildPanelLayout(*this, kLayout, "shooting-assist panel");
}

void CShootControlUI::SetUserFolder(const std::string& folder) { userFolder_ = WithSlash(folder); }
void CShootControlUI::SetDefaultFolder(const std::string& folder) {
  defaultFolder_ = WithSlash(folder);
}

std::string CShootControlUI::GunFile(int gun) const { return ShootFilePath(userFolder_, gun); }
std::string CShootControlUI::DefaultGunFile(int gun) const {
  return ShootFilePath(defaultFolder_, gun);
}

COptionUI* CShootControlUI::Option(const std::wstring& name) const {
  return dynamic_cast<COptionUI*>(FindSubControl(name));
}

void CShootControlUI::Bind() {
  // Each pointer is null when its control is missing or of another class. found_ records whether
  // all of them were found, and SaveBullet uses the controls unchecked on the strength of it.
  gunPages_ = dynamic_cast<CTabLayoutUI*>(FindSubControl(L"shoot_image_display_switch"));
  editLayout_ = FindSubControl(L"bullet_edit_layout");
  indexLabel_ = FindSubControl(L"bullet_select_index");
  xCheck_ = Option(L"bullet_x_check");
  yCheck_ = Option(L"bullet_y_check");
  xEdit_ = dynamic_cast<CEditUI*>(FindSubControl(L"bullet_x_eidt"));
  yEdit_ = dynamic_cast<CEditUI*>(FindSubControl(L"bullet_y_eidt"));
  delayEdit_ = dynamic_cast<CEditUI*>(FindSubControl(L"bullet_delay_eidt"));
  // Only the first gun option is required; the other gun options and the bullet options are
  // optional.
  found_ = Option(std::wstring(kGunOptionPrefix) + L"0") != nullptr && gunPages_ && editLayout_ &&
           indexLabel_ && xCheck_ && yCheck_ && xEdit_ && yEdit_ && delayEdit_;
  for (const wchar_t* name : kRequiredControls) found_ = found_ && FindSubControl(name) != nullptr;
  if (!found_) DebugOutput("shooting-assist panel: a control of the layout is missing");

  // This runs even when controls are missing, because the files do not depend on the layout. It
  // needs the folders to be set already.
  lastError_ = EnsureShootGuns(userFolder_, defaultFolder_);
}

// ---------------------------------------------------------------------------
// Selection

void CShootControlUI::SelectGun(int gun) {
  for (int n = 0; n < kGuns; ++n)
    if (COptionUI* option = Option(kGunOptionPrefix + std::to_wstring(n)))
      option->Selected(false, false);
  // An out-of-range gun is clamped rather than refused. Example: SelectGun(7) shows gun kGuns - 1.
  gun_ = std::clamp(gun, 0, kGuns - 1);
  if (COptionUI* option = Option(kGunOptionPrefix + std::to_wstring(gun_)))
    option->Selected(true, false);
  if (gunPages_) gunPages_->SelectItem(gun_);
}

void CShootControlUI::SelectBullet(int bullet) {
  for (int n = 0; n < kBullets; ++n)
    if (COptionUI* option = Option(kBulletOptionPrefix + std::to_wstring(n)))
      option->Selected(false, false);
  // Clamping keeps PreviousBullet at bullet 0 and NextBullet at the last bullet. Example: 0 - 1 =
  // -1 is clamped to 0.
  bullet_ = std::clamp(bullet, 0, kBullets - 1);
  if (COptionUI* option = Option(kBulletOptionPrefix + std::to_wstring(bullet_)))
    option->Selected(true, false);
  // The label counts from 1, while bullet_ counts from 0.
  if (indexLabel_) indexLabel_->SetText(std::to_wstring(bullet_ + 1));
  ShowBullet();
}

void CShootControlUI::PreviousBullet() { SelectBullet(bullet_ - 1); }
void CShootControlUI::NextBullet() { SelectBullet(bullet_ + 1); }

// ---------------------------------------------------------------------------
// The editor

void CShootControlUI::ShowBullet() {
  // Because SelectBullet clamps to 0 or above, bullet_ is -1 only before the first selection.
  if (bullet_ < 0) return;
  // The file is read again on every show, so changes from a reset or import appear with no cached
  // copy to update.
  const ShootBullet b = ShootBulletOf(ReadShootGun(userFolder_, gun_), bullet_);
  if (xCheck_) xCheck_->Selected(b.left, false);
  if (yCheck_) yCheck_->Selected(b.up, false);
  ShowCheckTexts();
  if (xEdit_) xEdit_->SetText(std::to_wstring(b.x));
  if (yEdit_) yEdit_->SetText(std::to_wstring(b.y));
  if (delayEdit_) delayEdit_->SetText(std::to_wstring(b.delay));
}

void CShootControlUI::ShowCheckTexts() {
  if (xCheck_) xCheck_->SetText(HorizontalText(xCheck_->IsSelected()));
  if (yCheck_) yCheck_->SetText(VerticalText(yCheck_->IsSelected()));
}

bool CShootControlUI::SaveBullet() {
  lastError_.clear();
  // No selection counts as success, with nothing written.
  if (bullet_ < 0) return true;
  if (!found_) return false;
  ShootBullet values;
  values.left = xCheck_->IsSelected();
  values.up = yCheck_->IsSelected();
  // Typed text is read as its leading digits. Example: "12px" saves 12, and "-5" saves 0.
  values.x = TypedNumber(xEdit_->GetText());
  values.y = TypedNumber(yEdit_->GetText());
  values.delay = TypedNumber(delayEdit_->GetText());
  return WriteShootBullet(userFolder_, gun_, bullet_, values, lastError_);
}

// ---------------------------------------------------------------------------
// Files

void CShootControlUI::Refresh() { SelectBullet(std::max(bullet_, 0)); }

bool CShootControlUI::ResetGun(int gun) {
  lastError_.clear();
  // A gun outside 0 to kGuns - 1 is a refusal: false with an empty LastError.
  if (gun < 0 || gun >= kGuns) return false;
  const bool copied = ResetShootGun(userFolder_, defaultFolder_, gun, lastError_);
  // Only a successful copy re-reads. Refresh turns no selection (-1) into bullet 0, so after a
  // reset the editor shows a bullet even if none was chosen.
  if (copied) Refresh();
  return copied;
}

bool CShootControlUI::ImportGun(const std::string& path) {
  lastError_.clear();
  // An empty path is a refusal and leaves lastError_ empty.
  if (path.empty()) return false;
  const bool copied = ImportShootGun(path, userFolder_, gun_, lastError_);
  if (copied) Refresh();
  return copied;
}

bool CShootControlUI::ExportGun(const std::string& path) {
  lastError_.clear();
  if (path.empty()) return false;
  // There is no Refresh here, because exporting changes only the file at path.
  return ExportShootGun(userFolder_, gun_, path, lastError_);
}
