#include "panels/voice6533_control.h"

#include "panels/toolkit/dialog_builder.h"
#include "platform/debug_output.h"
#include "profiles/json_file.h"

CVoice6533ControlUI::CVoice6533ControlUI(QWidget* parent) : CHorizontalLayoutUI(parent) {}

void CVoice6533ControlUI::DoInit() {
  if (built_) return;
  built_ = true;
  CDialogBuilder builder;
  if (builder.Create(kLayout, L"", nullptr, GetManager(), this) == nullptr)
    DebugOutputF("audio panel: layout %s not built: %s", Utf8FromWide(kLayout).c_str(),
                 Utf8FromWide(builder.GetLastErrorMessage()).c_str());
}
