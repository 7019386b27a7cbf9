#pragma once
// The main window with the repository's skin, headless, before Create: the
// skin's resources and control classes are loaded, and discovery leaves the
// machine's own hidraw nodes out, so only a test's simulator is found.

#include <string>

#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "shell/control_classes.h"
#include "shell/main_wnd.h"
#include "tests/shell/qt_app.h"

inline CMainWnd* NewTestMainWindow() {
  TestApp();
  CPaintManagerUI::SetResourcePath(std::wstring(L"" RUVEMO_SOURCE_DIR) + L"/skin/");
  CResourceManager::GetInstance().LoadResource(L"res.xml");
  RegisterControlClasses();
  auto* window = new CMainWnd();
  DiscoveryOptions discovery;
  discovery.watchHidraw = false;
  window->SetDiscoveryOptions(discovery);
  return window;
}
