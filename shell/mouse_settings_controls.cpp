/*
 * Ties a settings view to a page and a mouse core held by reference; the view owns neither, so it
 * must not outlive them.
 */
#include "shell/mouse_settings_controls.h"

#include "devices/mouse_device_core.h"
#include "panels/toolkit/container.h"

CMouseSettingsControls::CMouseSettingsControls(CContainerUI& page, CMouseDeviceCore& core)
    : page_(page), core_(core) {}

// Names are searched among the page's sub-controls, so a name the skin lacks gives whatever
// FindSubControl returns for a missing control.
CControlUI* CMouseSettingsControls::Find(const std::wstring& name) const {
  return page_.FindSubControl(name);
}

void CMouseSettingsControls::ApplyDpiLimits() {}
void CMouseSettingsControls::ShowSettings() {}
void CMouseSettingsControls::SetDpiStageValue(int, int) {}
void CMouseSettingsControls::SetDpiStageEnabled(int, bool) {}
void CMouseSettingsControls::SelectDpiStage(int) {}
bool CMouseSettingsControls::IsDpiStageEnabled(int) const { return false; }
int CMouseSettingsControls::GetDpiSliderValue(int) const { return -1; }
int CMouseSettingsControls::DpiEditToCount(int) const { return 0; }
uint32_t CMouseSettingsControls::DpiStageColour(int) const { return 0; }
void CMouseSettingsControls::SetDpiStageColour(int, uint32_t) {}
int CMouseSettingsControls::SelectPollingRate(int) { return 0; }
int CMouseSettingsControls::PointerSpeed() const { return -1; }
bool CMouseSettingsControls::PointerPrecision() const { return false; }
int CMouseSettingsControls::ScrollSpeed() const { return -1; }
bool CMouseSettingsControls::ScrollsPage() const { return false; }
int CMouseSettingsControls::DoubleClickTime() const { return -1; }
int CMouseSettingsControls::DoubleClickMax() const { return -1; }
void CMouseSettingsControls::SetScrollPair(bool, int) {}
void CMouseSettingsControls::ShowSettingsPage(int) {}
