#include "panels/magic_control.h"

#include "panels/toolkit/dialog_builder.h"
#include "platform/debug_output.h"
#include "profiles/json_file.h"

CMagicControlUI::CMagicControlUI(QWidget* parent) : CHorizontalLayoutUI(parent) {}

void CMagicControlUI::DoInit() {
  if (built_) return;
  built_ = true;
  CDialogBuilder builder;
  if (builder.Create(kLayout, L"", nullptr, GetManager(), this) == nullptr)
    DebugOutputF("voice changer panel: layout %s not built: %s", Utf8FromWide(kLayout).c_str(),
                 Utf8FromWide(builder.GetLastErrorMessage()).c_str());
}
