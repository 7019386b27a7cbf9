#include "panels/shoot_control.h"

CShootControlUI::CShootControlUI(QWidget* parent) : CVerticalLayoutUI(parent) {}

void CShootControlUI::SetUserFolder(const std::string& folder) { userFolder_ = folder; }
void CShootControlUI::SetDefaultFolder(const std::string& folder) { defaultFolder_ = folder; }
void CShootControlUI::Bind() {}
void CShootControlUI::SelectGun(int) {}
void CShootControlUI::SelectBullet(int) {}
