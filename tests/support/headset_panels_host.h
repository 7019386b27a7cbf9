#pragma once
// The headset's two panels built from the program's skin (English texts) in
// a window of their own, with the paint manager they notify through.

#include <QWidget>

#include <memory>
#include <string>

#include "panels/magic_control.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "panels/voice6533_control.h"
#include "profiles/json_file.h"

struct HeadsetPanelsHost {
  // False when the skin or a panel did not build.
  bool Build(const wchar_t* managerName) {
    auto& res = CResourceManager::GetInstance();
    res.SetResourcePath(WideFromUtf8(std::string(RUVEMO_SOURCE_DIR) + "/skin/"));
    if (!res.LoadResource(L"res.xml") || !res.LoadLanguage(L"lan_en.xml")) return false;
    auto* factory = CControlFactory::GetInstance();
    factory->RegistControl(L"CVoice6533ControlUI", [] { return new CVoice6533ControlUI(); });
    factory->RegistControl(L"CMagicControlUI", [] { return new CMagicControlUI(); });
    host = std::make_unique<QWidget>();
    host->resize(1000, 700);
    manager.Init(host.get(), managerName);
    voice = Panel<CVoice6533ControlUI>(L"<Voice6533Control name=\"Voice6533ControlItem\"/>");
    magic = Panel<CMagicControlUI>(L"<MagicControl name=\"MagicControlItem\"/>");
    if (voice == nullptr || magic == nullptr) return false;
    voice->setGeometry(0, 0, 1000, 400);
    magic->setGeometry(0, 400, 1000, 300);
    return true;
  }

  template <class T>
  T* Panel(const wchar_t* xml) {
    CDialogBuilder builder;
    auto* panel = dynamic_cast<T*>(builder.Create(xml, L"", nullptr, &manager));
    if (panel != nullptr) panel->setParent(host.get());
    return panel;
  }

  std::unique_ptr<QWidget> host;
  CPaintManagerUI manager;
  CVoice6533ControlUI* voice = nullptr;
  CMagicControlUI* magic = nullptr;
};
