#pragma once
// CMacroControlUI: the macro editor of a keyboard or mouse page (toolkit
// class "MacroControl"). Its children come from
// "XML\CustomControlXML\MacroControl.xml": the list of the device's macros,
// the list of the selected macro's steps, the name edit, the recording
// buttons and the step tools. It records keystrokes and mouse buttons handed
// to it by the main window, inserts mouse steps, edits, moves and deletes
// steps, and writes the steps to the macro's event file. The step rows are
// the only copy of the steps in memory (each row's user data is its event
// object as JSON text). A write that fails leaves the files as they were and
// LastError() says why, for the main window to show.

#include <json/json.h>

#include <QPointer>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "panels/hook_messages.h"
#include "panels/macro_steps.h"
#include "panels/toolkit/container.h"

class CListUI;
class CEditUI;
class CListContainerElementUI;

// The result of a rename: index -1 when nothing was done (no selection, a
// blank name); an empty name with an index when the name was refused as a
// duplicate; failed when the library could not be written.
struct MacroRenameResult {
  std::wstring name;
  int index = -1;
  bool failed = false;
};

class CMacroControlUI : public CHorizontalLayoutUI {
 public:
  static constexpr const wchar_t* kLayout = L"XML\\CustomControlXML\\MacroControl.xml";
  static constexpr int kItemHeight = 30;
  static constexpr int kMaxRecordedRows = 4000;
  static constexpr UINT kScrollTimer = 4101;
  static constexpr uint32_t kStartFixedDelay = 50;

  explicit CMacroControlUI(QWidget* parent = nullptr);
  std::wstring GetClass() const override { return L"MacroControl"; }

  // ---- The library ----
  // The user device folder ('/' is added when missing).
  void SetFolder(const std::string& folder);
  const std::string& Folder() const { return folder_; }
  // One item per macro of macro.config, in library order; nothing selected.
  // Nothing happens while the folder is empty.
  void FillMacroList();
  std::vector<std::wstring> GetMacroNames() const { return names_; }
  int SelectedMacroIndex() const;
  // Shows the selected macro's steps (an empty step list when none is selected).
  void LoadSelectedMacro();
  // Writes the rows to the selected macro's event file. True when written or
  // when there was nothing to write (no selection); false when the write
  // failed or the library no longer holds the selected macro (LastError).
  bool SaveCurrentMacro();
  // A new macro "macro_N", selected and shown. Empty when the library is
  // full or the write failed (LastError tells the two apart).
  std::wstring AddNewMacro();
  MacroRenameResult RenameSelectedMacro();
  // Removes the selected macro and its file and repairs the key assignments
  // of the profile files given (CMacroLibrary::DeleteMacroEntry); its index,
  // -1 when none was selected or the deletion failed (LastError). A failure
  // after the library let go of the macro still removes it from the list
  // (and says so in LastError).
  int DeleteSelectedMacro(const std::vector<std::string>& profilePaths = {});
  // A new macro whose steps are a copy of the file at path. Empty when
  // nothing was imported: an empty path, a full library, a file that is not
  // a macro file, or a failed write (LastError).
  std::wstring ImportMacro(const std::string& path);
  // Copies the selected macro's event file to path. False when nothing is
  // selected or a write failed (LastError).
  bool ExportMacro(const std::string& path);
  // Why the last library write failed, empty when it did not.
  const std::string& LastError() const { return lastError_; }

  // ---- Steps ----
  void MoveStepUp();
  void MoveStepDown();
  void MoveStepToTop();
  void MoveStepToBottom();
  void DeleteStep();
  void DeleteAllSteps();
  // A mouse button (message 0x0201 ... 0x020C; for the X buttons variant 0
  // forward, 1 back) or movement (0x0200, variant 0 left, 1 right, 2 up,
  // 3 down, distance from the matching edit) after the selected row.
  void InsertMouseStep(unsigned message, int variant);

  // ---- Recording ----
  // timeMode: 1 measured delays, 2 the fixed delay, 3 no delays.
  void BeginRecording(int timeMode);
  void EndRecording();
  void SetEditingEnabled(bool on);
  bool IsFixedTimeChecked() const;
  void ReadFixedDelay();
  void RecordKeyEvent(MacroPlacement placement, unsigned message, const KeyEventRecord& record);
  void RecordMouseEvent(MacroPlacement placement, unsigned message, const MouseEventRecord& record);
  // Replaces the system tick (tests); an empty function restores it.
  void SetTickSource(MacroTickSource source);

  // ---- State, for the main window and tests ----
  int TimeMode() const { return timeMode_; }
  uint32_t FixedDelay() const { return fixedDelay_; }
  CListUI* NameList() const;
  CListUI* ActionList() const;
  int StepCount() const;
  int SelectedStep() const;
  // The row's event object (its user data), null when there is no such row.
  Json::Value StepEvent(int row) const;
  // The texts of the row's name label (language id), action label and delay edit.
  std::wstring StepName(int row) const;
  std::wstring StepActionText(int row) const;
  std::wstring StepActionStyle(int row) const;
  std::wstring StepDelayText(int row) const;

  void DoTimer(UINT id) override;

 protected:
  void DoInit() override;

 private:
  // The child of that name, looked up once (the layout's controls stay).
  CControlUI* Child(const std::wstring& name) const;
  CListContainerElementUI* MakeRow(const Json::Value& event, const MacroStepLook& look);
  CListContainerElementUI* RowAt(int row) const;
  static CControlUI* RowPart(CListContainerElementUI* row, int part);
  void SetRowDelay(CListContainerElementUI* row, const Json::Value& delay, int shown);
  void SetToolsEnabled(bool on);
  // The Guid of the selected item, empty when none.
  std::string SelectedGuid() const;
  void AddNameItem(const std::wstring& name, const std::string& guid);
  // Selects item index without notification and shows it.
  void SelectAndLoad(int index);
  // Removes row s and puts it, rebuilt from its event, at index to.
  void MoveStep(int to);
  // Places a recognised recorded event (steps 5 to 10 of a recording, or
  // the replacement of the selected row).
  void PlaceRecordedEvent(MacroPlacement placement, const RecognizedMacroEvent& recognized);
  // The screen rectangle of the stop button contains the point.
  bool OnStopButton(int x, int y) const;
  uint32_t Now() const;

  bool built_ = false;
  mutable std::map<std::wstring, QPointer<CControlUI>> children_;
  std::string folder_;
  std::vector<std::wstring> names_;
  std::string lastError_;
  int timeMode_ = 1;
  bool previousStep_ = false;
  uint32_t fixedDelay_ = kStartFixedDelay;
  uint32_t lastTick_ = 0;
  MacroTickSource tick_;
};
