/*
 * Gathers what the settings window needs from the running program and opens the window modally.
 * ConnectedFirmwareVersions and ProgramSetWndOptions turn the connected devices and the data files
 * into SetWndOptions. Open then creates the window, sizes and places it, and runs it through hook_
 * when one is set. window_ is a guarded pointer, so Open can tell whether the owner deleted the
 * window during the run.
 */
#include "shell/settings/settings_opener.h"

#include <QRect>
#include <QWidget>

#include "devices/interface_catalogue.h"
#include "devices/usb_device_core.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/data_folders.h"
#include "shell/quorvane_usb_device.h"

// Gives one version per kind, in kProductDeviceKinds order. The first open device of that kind
// with a nonzero wired-interface version wins, and 0 means none was found.
std::vector<int> ConnectedFirmwareVersions(const std::vector<CQuorvaneUSBDevice*>& devices) {
  std::vector<int> versions;
  for (int kind : kProductDeviceKinds) {
    int version = 0;
    for (CQuorvaneUSBDevice* device : devices) {
      if (device == nullptr) continue;
      CUsbDeviceCore& core = device->Core();
      if (core.GetDeviceKind() != kind || !core.Channel().IsOpen()) continue;
      version = core.Channel().WiredInterface().Version();
      if (version != 0) break;
    }
    versions.push_back(version);
  }
  return versions;
}

// Matches the toolkit's current language by name; when none matches, 0 selects the first entry.
int ShownLanguageIndex(const std::vector<LanguageEntry>& languages) {
  const std::wstring shown = CResourceManager::GetInstance().GetLanguage();
  for (std::size_t i = 0; i < languages.size(); ++i)
    if (languages[i].name == shown) return static_cast<int>(i);
  return 0;
}

SetWndOptions ProgramSetWndOptions(const std::vector<int>& firmwareVersions) {
  SetWndOptions options;
  options.languages = ReadLanguageList(DefaultDataFolder() + "Language.config");
  options.languageIndex = ShownLanguageIndex(options.languages);
  options.entries = MakeUpdateEntries(firmwareVersions);
  options.settingsPath = SettingsFilePath();
  options.updateUrl = UpdateUrl(ReadUpdateAddress(options.settingsPath));
  options.updateTimePath = AppDataFolder() + "updatetime.config";
  return options;
}

// Puts the window's right edge 30 scaled units in from the owner's right and its top 60 below the
// owner's top; at scale 192 that is 60 and 120 pixels.
QPoint PlaceBesideOwner(const QRect& owner, const QSize& window, int scale) {
  const int right = 30 * scale / 96;
  const int top = 60 * scale / 96;
  return {owner.x() + owner.width() - window.width() - right, owner.y() + top};
}

CSetWnd* CSettingsWindowOpener::Window() const { return static_cast<CSetWnd*>(window_.data()); }

void CSettingsWindowOpener::Close() {
  if (CSetWnd* wnd = Window()) wnd->Close(0);
}

int CSettingsWindowOpener::Open(QWidget* owner, bool centred, int scale, SetWndOptions options,
                                SetWndHooks hooks) {
  // A second Open while a window is open returns -1 and creates nothing.
  if (IsOpen()) return -1;
  auto* wnd = new CSetWnd(std::move(options), std::move(hooks));
  window_ = wnd;
  wnd->Create(owner, L"SetWnd", 0, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0, CSetWnd::kWidth,
              CSetWnd::kHeight);
  wnd->SetDPI(scale);
  if (centred || owner == nullptr)
    wnd->CenterWindow();
  else
    wnd->move(PlaceBesideOwner(owner->frameGeometry(), wnd->frameGeometry().size(), scale));
  // hook_, when set, runs the window in place of ShowModal.
  const int result = hook_ ? hook_(*wnd) : wnd->ShowModal();
  // The owner going away during the run takes the window with it.
  if (window_.isNull()) return 0;
  // Cleared before deleteLater, so Window() returns null and Close does nothing afterwards.
  window_ = nullptr;
  wnd->deleteLater();
  return result;
}
