/*
 * Routes the macro editor's notifications and menu commands to the CMacroControlUI of the current
 * device page, and runs recording and the macro library operations around it. OnNotify and
 * OnMenuCommand match the sender's name against string tables and call the editor; SaveAfterEdit
 * then saves, and Lock sets the window's edit lock, the profile bar and the key panel's pending
 * buttons. Recording keeps its editor and device in QPointers, which read null once those objects
 * are destroyed, so that stopping and recorded events reach the recording editor even after the
 * current page changed. Library changes reach the key panel through the hooks, and each hook is
 * called only when set. Failures are read from the editor's LastError, logged and shown in a
 * message box.
 */
#include "shell/macro_editor_handlers.h"

#include "panels/device_profile.h"
#include "panels/macro_references.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/ui_types.h"
#include "platform/debug_output.h"
#include "profiles/json_file.h"
#include "profiles/macro_events.h"
#include "profiles/macro_library.h"
#include "shell/file_dialogs.h"
#include "shell/main_wnd.h"
#include "shell/msg_wnd.h"
#include "shell/quorvane_usb_device.h"

namespace {

// Case-insensitive comparison, used for every name match in this file except the movement buttons.
bool Is(const std::wstring& a, const wchar_t* b) { return EqualsNoCase(a, b); }

// The six row operations by button name.
struct RowOperation {
  const wchar_t* button;
  // Called as (editor->*run)() on the current editor, so each entry must be a member function that
  // takes no arguments.
  void (CMacroControlUI::*run)();
};
// Searched by OnNotify only after every named button has failed to match; a hit saves the macro
// and then marks the edit not idle through Lock with lockList false.
constexpr RowOperation kRowOperations[] = {
    {L"macro_btn_up", &CMacroControlUI::MoveStepUp},
    {L"macro_btn_down", &CMacroControlUI::MoveStepDown},
    {L"macro_btn_uptop", &CMacroControlUI::MoveStepToTop},
    {L"macro_btn_downbottom", &CMacroControlUI::MoveStepToBottom},
    {L"macro_btn_delete", &CMacroControlUI::DeleteStep},
    {L"macro_btn_deleteall", &CMacroControlUI::DeleteAllSteps},
};

// The movement buttons (compared with case) and their variant.
constexpr const wchar_t* kMoveButtons[] = {
    L"macro_inset_moveleftkey_btn", L"macro_inset_moverightkey_btn", L"macro_inset_moveupkey_btn",
    L"macro_inset_movedownkey_btn"};

// The mouse items of the action menu: prefix, press and release messages,
// variant.
struct MouseMenuItem {
  const wchar_t* prefix;
  unsigned down;
  unsigned up;
  // Passed to InsertMouseStep together with the message. Forward and back share the X-button
  // messages and differ only here, with 0 and 1.
  int variant;
};
// A menu command is a prefix followed by down, up or click. For example, "back_click" inserts a
// kMsgXDown step and then a kMsgXUp step, both with variant 1.
constexpr MouseMenuItem kMouseMenuItems[] = {
    {L"left_", kMsgLeftDown, kMsgLeftUp, 0},
    {L"right_", kMsgRightDown, kMsgRightUp, 0},
    {L"middle_", kMsgMiddleDown, kMsgMiddleUp, 0},
    {L"forward_", kMsgXDown, kMsgXUp, 0},
    {L"back_", kMsgXDown, kMsgXUp, 1},
};

}  // namespace

// Holds the window by reference, so the window must outlive this object; hooks_ stays empty until
// SetHooks is called.
CMacroEditorHandlers::CMacroEditorHandlers(CMainWnd& window) : window_(window) {}

// Only device kinds 1 and 2 have an editor. The device's own accessor is tried first, and the
// first CMacroControlUI found among its child controls is the fallback, so null means neither way
// found one.
CMacroControlUI* CMacroEditorHandlers::EditorOf(CQuorvaneUSBDevice* device) {
  if (device == nullptr) return nullptr;
  const int kind = device->Core().GetDeviceKind();
  if (kind != 1 && kind != 2) return nullptr;
  if (CMacroControlUI* editor = device->MacroEditor()) return editor;
  for (CControlUI* c : device->findChildren<CControlUI*>())
    if (auto* editor = dynamic_cast<CMacroControlUI*>(c)) return editor;
  return nullptr;
}

// Looks up the child control named DeviceProfileItem; the result is null for a null device or when
// that control is not a CDeviceProfileUI.
CDeviceProfileUI* CMacroEditorHandlers::ProfileBarOf(CQuorvaneUSBDevice* device) {
  return device ? dynamic_cast<CDeviceProfileUI*>(device->FindSubControl(L"DeviceProfileItem"))
                : nullptr;
}

CMacroControlUI* CMacroEditorHandlers::CurrentEditor() const {
  return EditorOf(window_.CurrentDevice());
}

// With lockList set, the window enables or disables the device list and the current page's bar,
// and this device's bar is set as well, so both follow idle. The key panel's pending buttons are
// always set to the opposite of idle. Recording calls this with (true, false) and later (true,
// true); a button edit calls it with (false, false), which leaves the list enabled but marks the
// edit not idle.
void CMacroEditorHandlers::Lock(CQuorvaneUSBDevice* device, bool lockList, bool idle) {
  window_.SetEditLock(lockList, idle);
  if (lockList)
    if (CDeviceProfileUI* bar = ProfileBarOf(device)) bar->SetEnabled(idle);
  if (hooks_.setPendingButtons) hooks_.setPendingButtons(!idle);
}

// The reason goes to the debug log unchanged, and it is converted from UTF-8 and shown under the
// translated heading in a confirm-only box.
void CMacroEditorHandlers::ReportFailure(const std::string& reason, const wchar_t* heading) {
  DebugOutputF("macro file operation failed: %s", reason.c_str());
  window_.ShowTextMessage(window_.LanguageText(heading) + L"\n" + WideFromUtf8(reason),
                          kMsgConfirmOnly);
}

// Captions are refreshed only when key labels may show a macro name, which is after a rename or
// after a deletion that changed assignments.
void CMacroEditorHandlers::RefreshNames(CQuorvaneUSBDevice* device, bool captions) {
  if (device == nullptr) return;
  device->Core().RefreshNameLists();
  if (captions) device->RefreshKeyLabels();
}

// A failed save is only reported; the editor keeps the steps that the edit left in it.
void CMacroEditorHandlers::SaveAfterEdit(CMacroControlUI* editor) {
  if (!editor->SaveCurrentMacro()) ReportFailure(editor->LastError());
}

// ---------------------------------------------------------------------------
// Routing

void CMacroEditorHandlers::OnNotify(TNotifyUI& msg) {
  CMacroControlUI* editor = CurrentEditor();
  // Nothing is routed when the current page has no editor or when the notification has no sender.
  if (editor == nullptr || msg.pSender == nullptr) return;
  const std::wstring name = msg.pSender->GetName();
  if (msg.sType == L"itemselect") {
    if (Is(name, L"macro_name_list")) editor->LoadSelectedMacro();
    return;
  }
  if (msg.sType == L"killfocus") {
    // Leaving a delay edit saves the macro, so a typed delay reaches the library without a click
    // on save.
    if (Is(name, L"macro_delay")) SaveAfterEdit(editor);
    return;
  }
  if (msg.sType != L"click") return;
  if (Is(name, L"macro_btn_starredio")) {
    // The start button records with measured delays (1) or fixed delays (2), chosen by the
    // editor's check, in kHookModeMacroAppend.
    StartRecording(editor->IsFixedTimeChecked() ? 2 : 1, kHookModeMacroAppend);
  } else if (Is(name, L"macro_btn_stopredio")) {
    // This goes through EndRecordingAsStop rather than StopRecording, so the edit ends up not idle
    // and the key panel waits for the write.
    EndRecordingAsStop();
  } else if (Is(name, L"macro_btn_name_add")) {
    AddMacro();
  } else if (Is(name, L"macro_btn_name_sub")) {
    DeleteMacro();
  } else if (Is(name, L"macro_btn_name_edit")) {
    RenameMacro();
  } else if (Is(name, L"macro_btn_save")) {
    SaveMacro();
  } else if (Is(name, L"macro_btn_cancel")) {
    // Reloads the selected macro from the library, which replaces the steps shown in the editor.
    editor->LoadSelectedMacro();
  } else if (Is(name, L"macro_btn_import")) {
    ImportMacro();
  } else if (Is(name, L"macro_btn_export")) {
    ExportMacro();
  } else {
    for (const RowOperation& op : kRowOperations) {
      if (!Is(name, op.button)) continue;
      (editor->*op.run)();
      SaveAfterEdit(editor);
      // The list stays unlocked, but the key panel's buttons become pending until the keys are
      // written.
      Lock(window_.CurrentDevice(), false, false);
      return;
    }
    // Movement buttons are compared with case, and the index in kMoveButtons is the variant. For
    // example, macro_inset_moveupkey_btn inserts a kMsgMouseMove step with variant 2.
    for (int variant = 0; variant < 4; ++variant) {
      if (name != kMoveButtons[variant]) continue;
      editor->InsertMouseStep(kMsgMouseMove, variant);
      SaveAfterEdit(editor);
      return;
    }
  }
}

// Recording items are tried first, and a mouse item is taken only when no recording item matched.
// Either kind sets handled, and only a handled command marks the edit not idle.
void CMacroEditorHandlers::OnMenuCommand(const std::wstring& name) {
  CMacroControlUI* editor = CurrentEditor();
  if (editor == nullptr) return;
  // A timeMode of 0 in the table stands for this value: 2 when the fixed-delay check is on, 1
  // otherwise.
  const int recorded = editor->IsFixedTimeChecked() ? 2 : 1;
  struct RecordingItem {
    const wchar_t* name;
    int timeMode;  // 0: recorded (by the fixed-delay check)
    int hookMode;
  };
  const RecordingItem recordingItems[] = {
      {L"redio_previous_record_time", 0, kHookModeMacroBefore},
      {L"redio_previous_constant_time", 2, kHookModeMacroBefore},
      {L"redio_previous_ignore_time", 3, kHookModeMacroBefore},
      {L"redio_later_record_time", 0, kHookModeMacroAfter},
      {L"redio_later_constant_time", 2, kHookModeMacroAfter},
      {L"redio_later_ignore_time", 3, kHookModeMacroAfter},
      {L"macro_action_edit", 3, kHookModeMacroReplace},
  };
  bool handled = false;
  for (const RecordingItem& item : recordingItems) {
    if (!Is(name, item.name)) continue;
    // For example, redio_later_record_time with the check off starts recording in time mode 1 with
    // kHookModeMacroAfter.
    StartRecording(item.timeMode == 0 ? recorded : item.timeMode, item.hookMode);
    handled = true;
  }
  for (const MouseMenuItem& item : kMouseMenuItems) {
    const std::wstring prefix = item.prefix;
    // The name must be longer than the prefix, so "left_" on its own is skipped; the prefix part
    // is compared without case.
    if (handled || name.size() <= prefix.size() || !Is(name.substr(0, prefix.size()), item.prefix))
      continue;
    const std::wstring what = name.substr(prefix.size());
    if (Is(what, L"down")) {
      editor->InsertMouseStep(item.down, item.variant);
    } else if (Is(what, L"up")) {
      editor->InsertMouseStep(item.up, item.variant);
    } else if (Is(what, L"click")) {
      editor->InsertMouseStep(item.down, item.variant);
      editor->InsertMouseStep(item.up, item.variant);
    } else {
      // An unknown suffix leaves handled false, and the loop tries the next prefix.
      continue;
    }
    SaveAfterEdit(editor);
    handled = true;
  }
  if (handled) Lock(window_.CurrentDevice(), false, false);
}

// ---------------------------------------------------------------------------
// Recording

void CMacroEditorHandlers::StartRecording(int timeMode, int hookMode) {
  // A second start while recording is ignored, so the first editor and its capture stay in place.
  if (IsRecording()) return;
  CQuorvaneUSBDevice* device = window_.CurrentDevice();
  CMacroControlUI* editor = EditorOf(device);
  if (editor == nullptr) return;
  editor->BeginRecording(timeMode);
  // The editor and device are stored before the capture starts, so IsRecording is already true and
  // the first recorded event reaches this editor.
  recordingEditor_ = editor;
  recordingDevice_ = device;
  // Without the capture the recording still runs: nothing arrives, and the
  // stop button ends it as usual.
  if (hooks_.startHook && !hooks_.startHook(hookMode))
    DebugOutputF("macro recording: input capture in mode %d not started", hookMode);
  // Lock(true, false) disables the device list and the profile bars for the whole recording.
  Lock(device, true, false);
}

void CMacroEditorHandlers::StopRecording() {
  // When a remembered object is gone, or nothing was recorded, the current page's editor and
  // device are used instead.
  CMacroControlUI* editor = recordingEditor_ ? recordingEditor_.data() : CurrentEditor();
  CQuorvaneUSBDevice* device = recordingDevice_ ? recordingDevice_.data() : window_.CurrentDevice();
  // Both pointers are cleared before any further call, so IsRecording is false while the capture
  // stops and the result is saved.
  recordingEditor_ = nullptr;
  recordingDevice_ = nullptr;
  if (editor == nullptr) return;
  editor->EndRecording();
  if (hooks_.stopHook) hooks_.stopHook();
  // The list and the bars are enabled again (idle) before the save, so a failed save does not
  // leave them locked.
  Lock(device, true, true);
  SaveAfterEdit(editor);
}

void CMacroEditorHandlers::EndRecordingAsStop() {
  // The device is read before StopRecording clears recordingDevice_. The second Lock then marks
  // the edit not idle, so the key panel waits for the changed macro to be written.
  CQuorvaneUSBDevice* device = recordingDevice_ ? recordingDevice_.data() : window_.CurrentDevice();
  StopRecording();
  Lock(device, false, false);
}

void CMacroEditorHandlers::OnRecordedKey(MacroPlacement placement, unsigned message,
                                         const KeyEventRecord& record) {
  // An event that arrives after recording has ended goes to the current page's editor, if there is
  // one.
  CMacroControlUI* editor = recordingEditor_ ? recordingEditor_.data() : CurrentEditor();
  if (editor != nullptr) editor->RecordKeyEvent(placement, message, record);
}

void CMacroEditorHandlers::OnRecordedMouse(MacroPlacement placement, unsigned message,
                                           const MouseEventRecord& record) {
  CMacroControlUI* editor = recordingEditor_ ? recordingEditor_.data() : CurrentEditor();
  if (editor != nullptr) editor->RecordMouseEvent(placement, message, record);
}

// ---------------------------------------------------------------------------
// The library

void CMacroEditorHandlers::AddMacro() {
  CMacroControlUI* editor = CurrentEditor();
  if (editor == nullptr) return;
  // An empty name means nothing was added.
  const std::wstring name = editor->AddNewMacro();
  if (name.empty()) {
    // A full library adds nothing, silently; a failed write is shown.
    if (!editor->LastError().empty()) ReportFailure(editor->LastError());
    return;
  }
  // The key panel learns the new name before the device reads its name lists again.
  if (hooks_.addMacro) hooks_.addMacro(name);
  RefreshNames(window_.CurrentDevice(), false);
}

void CMacroEditorHandlers::RenameMacro() {
  CMacroControlUI* editor = CurrentEditor();
  if (editor == nullptr) return;
  const MacroRenameResult r = editor->RenameSelectedMacro();
  if (r.failed) {
    ReportFailure(editor->LastError());
    return;
  }
  // A negative index means no rename is reported, and nothing is shown.
  if (r.index < 0) return;
  // A valid index with an empty name is refused with message_text_5.
  if (r.name.empty()) {
    window_.ShowMessage(L"message_text_5", kMsgConfirmOnly);
    return;
  }
  if (hooks_.renameMacro) hooks_.renameMacro(r.index, r.name);
  RefreshNames(window_.CurrentDevice(), true);
}

void CMacroEditorHandlers::DeleteMacro() {
  CQuorvaneUSBDevice* device = window_.CurrentDevice();
  CMacroControlUI* editor = EditorOf(device);
  if (editor == nullptr) return;
  // Only an answer of 1 goes on, and the user is asked before the selection is read.
  if (window_.ShowMessage(L"message_text_4", kMsgConfirmCancel) != 1) return;
  const int k = editor->SelectedMacroIndex();
  if (k < 0) return;

  // The current key list is asked about before any profile changes, so that
  // declining leaves every profile pointing at the macros it had.
  const std::vector<KeyAssignmentRecord> before = device->GetKeyAssignments();
  // The second question is asked only when this device's key list in memory uses macro k.
  if (KeyListUsesMacro(before, k) && window_.ShowMessage(L"message_text_2", kMsgConfirmCancel) != 1)
    return;

  // Every profile of the profile bar, the current one included: the library
  // repairs their files with the deletion, in an order that a failure or a
  // crash at any instant leaves each reference naming its macro or none.
  std::vector<std::string> profiles;
  if (CDeviceProfileUI* bar = ProfileBarOf(device))
    for (int i = 0; i < bar->GetProfileCount(); ++i) profiles.push_back(bar->GetProfilePathAt(i));
  // The device's own profile path is added after the bar's paths; it is the only path when the
  // page has no profile bar.
  profiles.push_back(device->Core().GetProfilePath());
  const int deleted = editor->DeleteSelectedMacro(profiles);
  // An error is shown whatever deleted is; only a negative result stops the repair in memory
  // below.
  if (!editor->LastError().empty()) ReportFailure(editor->LastError());
  if (deleted < 0) return;

  // The current key list in memory follows its file.
  std::vector<KeyAssignmentRecord> keys = before;
  // The copy taken before the deletion is repaired for index k, and it is stored back on the
  // device only when a reference changed.
  const bool changed = RepairMacroReferences(keys, k);
  if (changed) device->SetKeyAssignments(keys);
  if (hooks_.removeMacro) hooks_.removeMacro(k);
  RefreshNames(device, changed);
  // Only when assignments changed are the captions refreshed and the key panel asked to write
  // macros and keys to the device.
  if (changed && hooks_.writeKeys) hooks_.writeKeys();
}

void CMacroEditorHandlers::ImportMacro() {
  CMacroControlUI* editor = CurrentEditor();
  if (editor == nullptr) return;
  QString path;
  if (!ShowOpenFileDialog(kMacroFilter, &window_, path) || path.isEmpty()) return;
  CListUI* list = editor->NameList();
  // Fullness is read before the import, so an import refused for a full library stays silent
  // instead of being reported as a file that is not a macro.
  const bool full = list != nullptr && list->GetCount() >= kMaxMacros;
  const std::wstring name = editor->ImportMacro(path.toStdString());
  if (name.empty()) {
    if (!editor->LastError().empty())
      ReportFailure(editor->LastError(), L"message_text_8");
    else if (!full)
      window_.ShowMessage(L"message_text_8", kMsgConfirmOnly);  // not a macro file
    return;
  }
  if (hooks_.addMacro) hooks_.addMacro(name);
  RefreshNames(window_.CurrentDevice(), false);
}

void CMacroEditorHandlers::ExportMacro() {
  CMacroControlUI* editor = CurrentEditor();
  // Export needs a selected macro; a cancelled dialog or an empty path returns quietly.
  if (editor == nullptr || editor->SelectedMacroIndex() < 0) return;
  QString path;
  if (!ShowSaveFileDialog(kMacroFilter, &window_, path) || path.isEmpty()) return;
  if (!editor->ExportMacro(path.toStdString()))
    ReportFailure(editor->LastError(), L"message_text_9");
}

void CMacroEditorHandlers::SaveMacro() {
  if (CMacroControlUI* editor = CurrentEditor()) SaveAfterEdit(editor);
}
