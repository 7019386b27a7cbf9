#pragma once
// CShootControlUI: the mouse page's shooting-assist panel ("ShootControlItem"):
// recoil compensation for four guns of thirty bullets, one ShootData file per
// gun in the mouse's user device folder.

#include <string>

#include "panels/toolkit/container.h"

class CShootControlUI : public CVerticalLayoutUI {
 public:
  static constexpr int kGuns = 4;
  static constexpr int kBullets = 30;

  explicit CShootControlUI(QWidget* parent = nullptr);
  std::wstring GetClass() const override { return L"ShootControl"; }

  // The folders, each ending in a slash, set before Bind.
  void SetUserFolder(const std::string& folder);
  void SetDefaultFolder(const std::string& folder);
  // Looks up the controls and makes sure every gun has a readable file
  // (a gun whose file does not read is reset from the default data).
  void Bind();
  void SelectGun(int gun);
  void SelectBullet(int bullet);

 private:
  std::string userFolder_;
  std::string defaultFolder_;
};
