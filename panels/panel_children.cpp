/*
 * Helpers shared by the layout panels: a name cache of QPointer slots in front of FindSubControl,
 * picking one numbered option, swapping a description for a note, building a layout with a debug
 * line on failure, and dimming a disabled group.
 */
#include "panels/panel_children.h"

#include <QGraphicsOpacityEffect>

#include "panels/toolkit/button.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/list.h"
#include "platform/debug_output.h"
#include "profiles/json_file.h"

namespace {

constexpr double kDisabledOpacity = 0.4;

}  // namespace

CControlUI* CPanelChildren::Find(const std::wstring& name) const {
  // operator[] makes an empty slot on first use. A null slot is looked up again on every call,
  // whether it was never filled or was cleared because its control was destroyed.
  QPointer<CControlUI>& slot = cache_[name];
  if (slot.isNull()) slot = panel_.FindSubControl(name);
  return slot.data();
}

void CPanelChildren::ShowNotShapedNote(const std::wstring& description, const std::wstring& note,
                                       bool shown) const {
  if (CControlUI* c = Find(description)) c->SetVisible(!shown);
  if (CControlUI* c = Find(note)) c->SetVisible(shown);
}

int CPanelChildren::ShowOneOf(const std::wstring& prefix, int count, int n) const {
  for (int i = 1; i <= count; ++i)
    if (auto* option = As<COptionUI>(prefix + std::to_wstring(i))) option->Selected(false, false);
  // Every option is deselected first, so an out-of-range number leaves none selected. Example:
  // with count 4, n = 5 returns 0.
  if (n < 1 || n > count) return 0;
  if (auto* option = As<COptionUI>(prefix + std::to_wstring(n))) option->Selected(true, false);
  return n;
}

CListLabelElementUI* NewNameItem(const std::wstring& name, int height) {
  auto* item = new CListLabelElementUI();
  item->SetFixedHeight(height);
  item->SetResourceText(false);
  item->SetText(name);
  item->SetUserData(name);
  return item;
}

void BuildPanelLayout(CContainerUI& panel, const wchar_t* layout, const char* what) {
  CDialogBuilder builder;
  if (builder.Create(layout, L"", nullptr, panel.GetManager(), &panel) == nullptr)
    DebugOutputF("%s: layout %s not built: %s", what, Utf8FromWide(layout).c_str(),
                 Utf8FromWide(builder.GetLastErrorMessage()).c_str());
}

void SetGroupEnabled(CControlUI* group, bool enabled) {
  if (group == nullptr) return;
  group->SetEnabled(enabled);
  if (enabled) {
    group->setGraphicsEffect(nullptr);
  } else if (group->graphicsEffect() == nullptr) {
    auto* dim = new QGraphicsOpacityEffect(group);
    dim->setOpacity(kDisabledOpacity);
    group->setGraphicsEffect(dim);
  }
}
