#pragma once
// CShootControlUI: the mouse page's shooting-assist panel ("ShootControlItem"):
// recoil compensation for four guns of thirty bullets, one ShootData file per
// gun in the mouse's user device folder (devices/mouse/shoot_assist.h).
//
// Its children come from "XML\CustomControlXML\ShootControl.xml" when it
// joins its paint manager. The gun files are the only copy of the data: the
// editor shows the current bullet as read from its gun's file and writes the
// bullet back whole (SaveBullet). Bullet b owns the events 6b to 6b + 5 of
// the file's "Events": the left button's press (10 ms) and release, the
// horizontal step (5 ms), the vertical step with the bullet's delay, and the
// two zero movements that close the bullet. Every other member of the file
// is kept as read.
//
// A file operation that fails leaves the files as they were and returns
// false with LastError() saying why; a refusal (nothing to do) returns false
// with an empty LastError(). Control setters raise no notification.

#include <json/json.h>

#include <QPointer>
#include <string>

#include "devices/mouse/shoot_assist.h"
#include "panels/toolkit/container.h"

class COptionUI;
class CEditUI;
class CTabLayoutUI;

class CShootControlUI : public CVerticalLayoutUI {
 public:
  static constexpr int kGuns = kShootGuns;
  static constexpr int kBullets = kShootBullets;
  static constexpr const wchar_t* kLayout = L"XML\\CustomControlXML\\ShootControl.xml";

  explicit CShootControlUI(QWidget* parent = nullptr);
  std::wstring GetClass() const override { return L"ShootControl"; }

  // The folders, each ending in a slash, set before Bind ('/' is added when
  // missing).
  void SetUserFolder(const std::string& folder);
  void SetDefaultFolder(const std::string& folder);
  const std::string& UserFolder() const { return userFolder_; }
  const std::string& DefaultFolder() const { return defaultFolder_; }
  // Looks up the controls and makes sure every gun has a readable file
  // (a gun whose file is missing or does not read as a JSON object is reset
  // from the default data, the unreadable file moved aside first; a reset
  // that fails is left for LastError()).
  void Bind();
  // Every control the panel works with was found by Bind.
  bool IsBound() const { return found_; }
  void SelectGun(int gun);
  void SelectBullet(int bullet);
  void PreviousBullet();
  void NextBullet();
  int CurrentGun() const { return gun_; }
  // -1 until a bullet was selected.
  int CurrentBullet() const { return bullet_; }

  // Shows the current bullet of the current gun from its file in the editor.
  void ShowBullet();
  // Writes the editor's values into the six events of the current bullet of
  // the current gun's file (a file with fewer events is extended). True when
  // written or when there is nothing to write (no bullet selected); false
  // when the panel is not bound or the write failed (LastError).
  bool SaveBullet();
  // The direction checks' texts from their state (a check changed by the
  // user; nothing is saved).
  void ShowCheckTexts();

  // Copies the default file of the gun over its user file byte for byte,
  // then shows the current bullet again.
  bool ResetGun(int gun);
  // Copies the file at path over the current gun's file (a file that is not
  // a JSON object is refused, one that is not a regular file too), then
  // shows the current bullet again.
  bool ImportGun(const std::string& path);
  // Copies the current gun's file to path (refused when something other than
  // a regular file is there).
  bool ExportGun(const std::string& path);
  const std::string& LastError() const { return lastError_; }

  // "ShootData_<gun>.Shoot" in the user and in the default folder.
  std::string GunFile(int gun) const;
  std::string DefaultGunFile(int gun) const;

  // The check texts by direction.
  static const wchar_t* HorizontalText(bool left) {
    return left ? L"mouse_move_to_left_text" : L"mouse_move_to_right_text";
  }
  static const wchar_t* VerticalText(bool up) {
    return up ? L"mouse_move_to_up_text" : L"mouse_move_to_down_text";
  }

 protected:
  void DoInit() override;

 private:
  COptionUI* Option(const std::wstring& name) const;
  void Refresh();

  std::string userFolder_;
  std::string defaultFolder_;
  std::string lastError_;
  int gun_ = 0;
  int bullet_ = -1;
  bool built_ = false;
  bool found_ = false;
  QPointer<CTabLayoutUI> gunPages_;
  QPointer<CControlUI> editLayout_;
  QPointer<CControlUI> indexLabel_;
  QPointer<COptionUI> xCheck_;
  QPointer<COptionUI> yCheck_;
  QPointer<CEditUI> xEdit_;
  QPointer<CEditUI> yEdit_;
  QPointer<CEditUI> delayEdit_;
};
