#include "panels/shoot_control.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>

#include "devices/mouse/mouse_key_tables.h"
#include "panels/panel_children.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/edit.h"
#include "platform/debug_output.h"
#include "profiles/json_access.h"
#include "profiles/json_file.h"
#include "profiles/macro_events.h"

namespace {

constexpr const wchar_t* kGunOptionPrefix = L"shoot_gun_op_";
constexpr const wchar_t* kBulletOptionPrefix = L"bullet_op_";
// Looked up once by Bind; each must be there for the panel to work.
constexpr const wchar_t* kRequiredControls[] = {
    L"shootdate_import_btn", L"shootdate_export_btn", L"shootdate_save_btn",
    L"shootdate_reset_btn",  L"bullet_selected_prev", L"bullet_selected_next",
};

// Event types of a bullet: the left button, horizontal and vertical movement.
constexpr int kTypeButton = 1;
constexpr int kTypeHorizontal = 4;
constexpr int kTypeVertical = 5;
constexpr int kLeftButton = 1;
constexpr int kPressDelay = 10;
constexpr int kHorizontalDelay = 5;
// A typed number larger than this is taken as this.
constexpr int64_t kMaxTyped = 0x7FFFFFFF;

Json::Value Event(const char* action, int64_t button, int64_t delay, int type) {
  Json::Value event(Json::objectValue);
  event["Action"] = action;
  event["Button"] = static_cast<Json::Int64>(button);
  event["Delay"] = static_cast<Json::Int64>(delay);
  event["Type"] = type;
  return event;
}

// The six events of one bullet. A check selected is "down": left for the
// horizontal step, up for the vertical one.
struct BulletValues {
  bool left = false;
  bool up = false;
  int64_t x = 0;
  int64_t y = 0;
  int64_t delay = 0;
};

Json::Value BulletEvent(int slot, const BulletValues& v) {
  const char* horizontal = v.left ? "down" : "up";
  const char* vertical = v.up ? "down" : "up";
  switch (slot) {
    case 0:
      return Event("down", kLeftButton, kPressDelay, kTypeButton);
    case 1:
      return Event("up", kLeftButton, 0, kTypeButton);
    case 2:
      return Event(horizontal, v.x, kHorizontalDelay, kTypeHorizontal);
    case 3:
      return Event(vertical, v.y, v.delay, kTypeVertical);
    case 4:
      return Event(horizontal, 0, 0, kTypeHorizontal);
    default:
      return Event(vertical, 0, 0, kTypeVertical);
  }
}

// Leading decimal digits of the text (none gives 0).
int64_t TypedNumber(const std::wstring& text) {
  int64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    value = std::min<int64_t>(value * 10 + (c - L'0'), kMaxTyped);
  }
  return value;
}

bool IsJsonObjectText(const std::string& bytes) {
  // Checked as the readers see it: up to the first zero byte.
  Json::Value doc;
  try {
    if (!Json::Reader().parse(bytes.substr(0, bytes.find('\0')), doc, false)) return false;
  } catch (const std::exception&) {
    return false;
  }
  return doc.isObject();
}

std::string WithSlash(const std::string& folder) {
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
  gunPages_ = dynamic_cast<CTabLayoutUI*>(FindSubControl(L"shoot_image_display_switch"));
  editLayout_ = FindSubControl(L"bullet_edit_layout");
  indexLabel_ = FindSubControl(L"bullet_select_index");
  xCheck_ = Option(L"bullet_x_check");
  yCheck_ = Option(L"bullet_y_check");
  xEdit_ = dynamic_cast<CEditUI*>(FindSubControl(L"bullet_x_eidt"));
  yEdit_ = dynamic_cast<CEditUI*>(FindSubControl(L"bullet_y_eidt"));
  delayEdit_ = dynamic_cast<CEditUI*>(FindSubControl(L"bullet_delay_eidt"));
  found_ = Option(std::wstring(kGunOptionPrefix) + L"0") != nullptr && gunPages_ && editLayout_ &&
           indexLabel_ && xCheck_ && yCheck_ && xEdit_ && yEdit_ && delayEdit_;
  for (const wchar_t* name : kRequiredControls) found_ = found_ && FindSubControl(name) != nullptr;
  if (!found_) DebugOutput("shooting-assist panel: a control of the layout is missing");

  std::string failures;
  for (int gun = 0; gun < kGuns; ++gun) {
    // A file that does not read is moved aside before the default takes its
    // place; one that cannot be read just now is left alone.
    Json::Value doc;
    const StoredRead read = ReadStoredDocument(GunFile(gun), doc);
    if (read == StoredRead::kRead) continue;
    if (read == StoredRead::kFailed) {
      failures +=
          (failures.empty() ? "" : "; ") + ("cannot read " + FileErrorText(GunFile(gun), errno));
      continue;
    }
    DebugOutputF("shooting-assist panel: gun %d is reset from the default data", gun);
    if (!CopyFile(DefaultGunFile(gun), GunFile(gun), false))
      failures += (failures.empty() ? "" : "; ") + lastError_;
  }
  lastError_ = failures;
}

Json::Value CShootControlUI::ReadGun(int gun) const {
  Json::Value doc = ReadJson(GunFile(gun));
  return doc.isObject() ? doc : Json::Value();
}

// ---------------------------------------------------------------------------
// Selection

void CShootControlUI::SelectGun(int gun) {
  for (int n = 0; n < kGuns; ++n)
    if (COptionUI* option = Option(kGunOptionPrefix + std::to_wstring(n)))
      option->Selected(false, false);
  gun_ = std::clamp(gun, 0, kGuns - 1);
  if (COptionUI* option = Option(kGunOptionPrefix + std::to_wstring(gun_)))
    option->Selected(true, false);
  if (gunPages_) gunPages_->SelectItem(gun_);
}

void CShootControlUI::SelectBullet(int bullet) {
  for (int n = 0; n < kBullets; ++n)
    if (COptionUI* option = Option(kBulletOptionPrefix + std::to_wstring(n)))
      option->Selected(false, false);
  bullet_ = std::clamp(bullet, 0, kBullets - 1);
  if (COptionUI* option = Option(kBulletOptionPrefix + std::to_wstring(bullet_)))
    option->Selected(true, false);
  if (indexLabel_) indexLabel_->SetText(std::to_wstring(bullet_ + 1));
  ShowBullet();
}

void CShootControlUI::PreviousBullet() { SelectBullet(bullet_ - 1); }
void CShootControlUI::NextBullet() { SelectBullet(bullet_ + 1); }

// ---------------------------------------------------------------------------
// The editor

void CShootControlUI::ShowBullet() {
  if (bullet_ < 0) return;
  const Json::Value doc = ReadGun(gun_);
  const Json::Value& events = JMember(doc, "Events");
  const auto first = static_cast<Json::ArrayIndex>(bullet_ * kEventsPerBullet);
  const Json::Value& horizontal = JElement(events, first + 2);
  const Json::Value& vertical = JElement(events, first + 3);
  if (xCheck_) xCheck_->Selected(JString(JMember(horizontal, "Action")) == "down", false);
  if (yCheck_) yCheck_->Selected(JString(JMember(vertical, "Action")) == "down", false);
  ShowCheckTexts();
  if (xEdit_) xEdit_->SetText(std::to_wstring(JInt64(JMember(horizontal, "Button"))));
  if (yEdit_) yEdit_->SetText(std::to_wstring(JInt64(JMember(vertical, "Button"))));
  if (delayEdit_) delayEdit_->SetText(std::to_wstring(MacroEventDelay(JMember(vertical, "Delay"))));
}

void CShootControlUI::ShowCheckTexts() {
  if (xCheck_) xCheck_->SetText(HorizontalText(xCheck_->IsSelected()));
  if (yCheck_) yCheck_->SetText(VerticalText(yCheck_->IsSelected()));
}

bool CShootControlUI::SaveBullet() {
  lastError_.clear();
  if (bullet_ < 0) return true;
  if (!found_) return false;
  BulletValues values;
  values.left = xCheck_->IsSelected();
  values.up = yCheck_->IsSelected();
  values.x = TypedNumber(xEdit_->GetText());
  values.y = TypedNumber(yEdit_->GetText());
  values.delay = TypedNumber(delayEdit_->GetText());

  // A file that no longer reads is moved aside and written anew.
  const std::string path = GunFile(gun_);
  Json::Value doc;
  if (ReadStoredDocument(path, doc) == StoredRead::kFailed) {
    lastError_ = "cannot read " + FileErrorText(path, errno);
    return false;
  }
  if (!doc.isObject()) doc = Json::Value(Json::objectValue);
  Json::Value& events = JSetMember(doc, "Events");
  const auto first = static_cast<Json::ArrayIndex>(bullet_ * kEventsPerBullet);
  // The bullets before this one that the file lacks become bullets without
  // movement, so that the events keep their places.
  for (Json::ArrayIndex i = JSize(events); i < first; ++i)
    JSetElement(events, i) = BulletEvent(static_cast<int>(i % kEventsPerBullet), BulletValues{});
  for (int slot = 0; slot < kEventsPerBullet; ++slot)
    JSetElement(events, first + static_cast<Json::ArrayIndex>(slot)) = BulletEvent(slot, values);
  if (WriteJson(path, doc) == 0) return true;
  lastError_ = "cannot write " + FileErrorText(path, errno);
  return false;
}

// ---------------------------------------------------------------------------
// Files

bool CShootControlUI::CopyFile(const std::string& from, const std::string& to,
                               bool mustBeDocument) {
  lastError_.clear();
  std::string bytes;
  if (!ReadFileBytes(from, bytes)) {
    lastError_ = "cannot read " + FileErrorText(from, errno);
    return false;
  }
  if (mustBeDocument && !IsJsonObjectText(bytes)) {
    lastError_ = from + ": not a shooting-assist file";
    return false;
  }
  if (WriteFileAtomic(to, bytes) == 0) return true;
  lastError_ = "cannot write " + FileErrorText(to, errno);
  return false;
}

void CShootControlUI::Refresh() { SelectBullet(std::max(bullet_, 0)); }

bool CShootControlUI::ResetGun(int gun) {
  lastError_.clear();
  if (gun < 0 || gun >= kGuns) return false;
  const bool copied = CopyFile(DefaultGunFile(gun), GunFile(gun), false);
  if (copied) Refresh();
  return copied;
}

bool CShootControlUI::ImportGun(const std::string& path) {
  lastError_.clear();
  if (path.empty()) return false;
  lastError_ = ExchangeFileProblem(path, true);
  if (!lastError_.empty()) return false;
  const bool copied = CopyFile(path, GunFile(gun_), true);
  if (copied) Refresh();
  return copied;
}

bool CShootControlUI::ExportGun(const std::string& path) {
  lastError_.clear();
  if (path.empty()) return false;
  lastError_ = ExchangeFileProblem(path, false);
  if (!lastError_.empty()) return false;
  return CopyFile(GunFile(gun_), path, false);
}
