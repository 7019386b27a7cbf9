#pragma once
// The main window's part of the macro editor: the notifications and menu
// commands of the editor routed to the editor of the current device page,
// recording with its lock of the device list, the profile bar and the key
// panel, the name operations with what follows them on the key panel and
// the device object, the deletion of a macro with the repair of the key
// assignments of every profile, import and export through the file dialogs,
// and the recorded keystrokes and mouse buttons of the input capture.
//
// The input capture and the key assignment panel are other parts of the
// program; the window connects them through Hooks. A missing hook is
// skipped.

#include <QPointer>
#include <functional>
#include <string>

#include "panels/hook_messages.h"
#include "panels/macro_control.h"
#include "panels/toolkit/paint_manager.h"

class CMainWnd;
class CQuorvaneUSBDevice;
class CDeviceProfileUI;

class CMacroEditorHandlers {
 public:
  struct Hooks {
    // The input capture: start in a hook mode (4, 8, 16, 32; true when it
    // runs) and stop.
    std::function<bool(int mode)> startHook;
    std::function<void()> stopHook;
    // The key assignment panel of the current device.
    std::function<void(bool pending)> setPendingButtons;
    std::function<void(const std::wstring& name)> addMacro;
    std::function<void(int index)> removeMacro;
    std::function<void(int index, const std::wstring& name)> renameMacro;
    // The key panel's Write: the macros and keys to the device.
    std::function<void()> writeKeys;
  };

  explicit CMacroEditorHandlers(CMainWnd& window);
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // The editor's notifications ("click" of its buttons, "itemselect" of
  // "macro_name_list", "killfocus" of a "macro_delay" edit).
  void OnNotify(TNotifyUI& msg);
  // The items of the macro action menu (names compared without case).
  void OnMenuCommand(const std::wstring& name);

  // timeMode 1 measured, 2 fixed, 3 no delays; hookMode 4, 8, 16 or 32.
  void StartRecording(int timeMode, int hookMode);
  void StopRecording();
  // Ends the recording as its stop button does: the steps recorded so far
  // are saved, the lock of the list and the profile bar is released, and
  // the key panel waits for the changed macro to be written.
  void EndRecordingAsStop();
  bool IsRecording() const { return !recordingEditor_.isNull(); }

  // A recorded keystroke or mouse button from the input capture.
  void OnRecordedKey(MacroPlacement placement, unsigned message, const KeyEventRecord& record);
  void OnRecordedMouse(MacroPlacement placement, unsigned message, const MouseEventRecord& record);

  // The operations behind the buttons.
  void AddMacro();
  void RenameMacro();
  void DeleteMacro();
  void ImportMacro();
  void ExportMacro();
  void SaveMacro();

  // The editor of the current device page: a keyboard's or a mouse's, null
  // for other pages or without a current device.
  CMacroControlUI* CurrentEditor() const;

 private:
  static CMacroControlUI* EditorOf(CQuorvaneUSBDevice* device);
  static CDeviceProfileUI* ProfileBarOf(CQuorvaneUSBDevice* device);
  // The main window's edit lock, the profile bar (with the list) and the key
  // panel's pending buttons.
  void Lock(CQuorvaneUSBDevice* device, bool lockList, bool idle);
  // Shows that a write failed (or, with another heading, that an import or
  // export was refused), with the reason.
  void ReportFailure(const std::string& reason,
                     const wchar_t* heading = L"macro_write_failed_text");
  // The device object reads the names again; a keyboard page shows its key
  // captions again when captions is set.
  void RefreshNames(CQuorvaneUSBDevice* device, bool captions);
  // Steps edited by a button or menu item are saved at once.
  void SaveAfterEdit(CMacroControlUI* editor);

  CMainWnd& window_;
  Hooks hooks_;
  QPointer<CMacroControlUI> recordingEditor_;
  QPointer<CQuorvaneUSBDevice> recordingDevice_;
};
