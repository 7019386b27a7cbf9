/*
 * Edits a macro library kept in a folder: a name list mirrors the library's entries, each item
 * carrying its name as text and its Guid as user data, and selecting one loads that macro's
 * "Events" array into a step list. Each step row holds its event as compact JSON in its user data,
 * shown by a name label, an action label and a delay edit; saving rebuilds the events from those
 * rows. Every library operation opens a fresh CMacroLibrary on folder_, and writes first re-read
 * the library to check that the list still matches it. Recording runs between BeginRecording and
 * EndRecording: recognised key and mouse events become rows, and the row before each new one takes
 * the delay measured since the previous event.
 */
#include "panels/macro_control.h"

#include "panels/macro_mouse_table.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/label.h"
#include "panels/toolkit/list.h"
#include "platform/debug_output.h"
#include "profiles/json_access.h"
#include "profiles/json_file.h"
#include "profiles/macro_library.h"
#include "profiles/profile_list.h"

namespace {

// Style names of the row labels: the name label's style tells keyboard from mouse, and the action
// label's style tells down, up or plain text.
constexpr wchar_t kKeyboardStyle[] = L"macro_label_keyboard_style";
constexpr wchar_t kMouseStyle[] = L"macro_label_mouse_style";
constexpr wchar_t kDownStyle[] = L"macro_label_down_style";
constexpr wchar_t kUpStyle[] = L"macro_label_up_style";
constexpr wchar_t kTextStyle[] = L"macro_label_text_style";

// The controls that edit steps; enabled while a macro is shown.
constexpr const wchar_t* kToolNames[] = {L"macro_action_layout", L"mouse_move_layout",
                                         L"macro_btn_export", L"macro_btn_name_sub",
                                         L"macro_btn_name_edit"};

// The distance edits of the four movements, by variant.
constexpr const wchar_t* kDistanceEdits[] = {L"mouse_x_left_edit", L"mouse_x_right_edit",
                                             L"mouse_y_up_edit", L"mouse_y_down_edit"};

// Maps a step's action look to its label style; a value outside the three handled cases gets the
// up style.
const wchar_t* ActionStyle(MacroActionLook look) {
  switch (look) {
    case MacroActionLook::kDown:
      return kDownStyle;
    case MacroActionLook::kUp:
      return kUpStyle;
    case MacroActionLook::kText:
      return kTextStyle;
  }
  return kUpStyle;
}

// Writes the value with empty indentation, so the JSON comes out compact; this is the form kept in
// each row's user data.
std::wstring JsonText(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return WideFromUtf8(Json::writeString(writer, value));
}

// A parse failure gives a null value rather than a partial one; callers test isObject and start
// from an empty object instead.
Json::Value ParseJsonText(const std::wstring& text) {
  Json::Value value;
  Json::CharReaderBuilder reader;
  std::string errors;
  const std::string utf8 = Utf8FromWide(text);
  std::unique_ptr<Json::CharReader> r(reader.newCharReader());
  if (!r->parse(utf8.data(), utf8.data() + utf8.size(), &value, &errors)) return Json::Value();
  return value;
}

}  // namespace

CMacroControlUI::CMacroControlUI(QWidget* parent) : CHorizontalLayoutUI(parent) {}

void CMacroControlUI::DoInit() {
  // built_ makes the layout load only once even if DoInit runs again. A failed build is only
  // logged, so every Child lookup then returns null and the methods below return early.
  if (built_) return;
  built_ = true;
  CDialogBuilder builder;
  if (builder.Create(kLayout, L"", nullptr, GetManager(), this) == nullptr)
    DebugOutputF("macro editor: layout not built: %s",
                 Utf8FromWide(builder.GetLastErrorMessage()).c_str());
  // Editing starts enabled, and the step tools stay disabled until a macro is loaded.
  SetEditingEnabled(true);
  SetToolsEnabled(false);
}

CControlUI* CMacroControlUI::Child(const std::wstring& name) const {
  // Found controls are cached by name. A name that is not found is not cached, nor is an entry
  // holding null, so those are searched again on every call.
  auto it = children_.find(name);
  if (it != children_.end() && it->second) return it->second;
  CControlUI* control = FindSubControl(name);
  if (control != nullptr) children_[name] = control;
  return control;
}

// Uses the tick source given to SetTickSource when there is one, else the system tick count;
// recorded delays are measured with it.
uint32_t CMacroControlUI::Now() const { return tick_ ? tick_() : SystemTickCount(); }

void CMacroControlUI::SetTickSource(MacroTickSource source) { tick_ = std::move(source); }

CListUI* CMacroControlUI::NameList() const {
  return dynamic_cast<CListUI*>(Child(L"macro_name_list"));
}

CListUI* CMacroControlUI::ActionList() const {
  return dynamic_cast<CListUI*>(Child(L"macro_action_list"));
}

// ---------------------------------------------------------------------------
// The library

void CMacroControlUI::SetFolder(const std::string& folder) {
  folder_ = folder;
  // The trailing '/' lets folder_ + guid + ".mac" form a path, so "macros" becomes "macros/". An
  // empty folder stays empty, and FillMacroList, AddNewMacro and ImportMacro then do nothing.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

void CMacroControlUI::AddNameItem(const std::wstring& name, const std::string& guid) {
  CListUI* list = NameList();
  if (list == nullptr) return;
  auto* item = new CListLabelElementUI();
  item->SetFixedHeight(kItemHeight);
  // names_ is kept parallel to the list items by index; rename and delete update both.
  item->SetResourceText(false);  // a name shows as typed, never translated
  item->SetText(name);
  item->SetUserData(WideFromUtf8(guid));
  list->Add(item);
  names_.push_back(name);
}

void CMacroControlUI::FillMacroList() {
  if (folder_.empty()) return;
  CListUI* list = NameList();
  if (list == nullptr) return;
  // Clears the selection before removing the items, then refills the list in the library's order.
  // The steps are cleared and the tools disabled because no macro is selected afterwards.
  list->SelectItem(-1, false, false);
  list->RemoveAll();
  names_.clear();
  for (const MacroEntry& entry : CMacroLibrary(folder_).ListMacros())
    AddNameItem(entry.name, entry.guid);
  if (CListUI* steps = ActionList()) steps->RemoveAll();
  SetToolsEnabled(false);
}

int CMacroControlUI::SelectedMacroIndex() const {
  CListUI* list = NameList();
  return list ? list->GetCurSel() : -1;
}

std::string CMacroControlUI::SelectedGuid() const {
  CListUI* list = NameList();
  const int sel = SelectedMacroIndex();
  if (list == nullptr || sel < 0) return {};
  CControlUI* item = list->GetItemAt(sel);
  // The Guid is the item's user data converted back to UTF-8; it is empty when there is no list or
  // no selection.
  return item ? Utf8FromWide(item->GetUserData()) : std::string();
}

void CMacroControlUI::SetToolsEnabled(bool on) {
  for (const wchar_t* name : kToolNames)
    if (CControlUI* c = Child(name)) c->SetEnabled(on);
}

void CMacroControlUI::SelectAndLoad(int index) {
  if (CListUI* list = NameList()) list->SelectItem(index, false, false);
  LoadSelectedMacro();
}

void CMacroControlUI::LoadSelectedMacro() {
  CListUI* steps = ActionList();
  if (steps == nullptr) return;
  // With no selection the steps are cleared. An empty Guid returns with the steps and tools left
  // as they were.
  if (SelectedMacroIndex() < 0) {
    steps->RemoveAll();
    return;
  }
  const std::string guid = SelectedGuid();
  if (guid.empty()) return;
  // The tools are enabled and the steps cleared before the file-name check, so a Guid that fails
  // the check shows an empty step list with the tools enabled.
  SetToolsEnabled(true);
  steps->RemoveAll();
  // A Guid that is no plain file name names no file of the folder.
  if (!IsPlainFileName(guid)) return;
  const Json::Value doc = ReadJson(folder_ + guid + ".mac");
  const Json::Value& events = JMember(doc, "Events");
  for (Json::ArrayIndex i = 0; i < JSize(events); ++i)
    steps->Add(MakeRow(events[i], DescribeMacroEvent(events[i])));
}

bool CMacroControlUI::SaveCurrentMacro() {
  lastError_.clear();
  const int index = SelectedMacroIndex();
  const std::string guid = SelectedGuid();
  // Having nothing selected counts as success, because there is nothing to save.
  if (index < 0 || guid.empty()) return true;
  Json::Value events(Json::arrayValue);
  for (int i = 0; i < StepCount(); ++i) {
    CListContainerElementUI* row = RowAt(i);
    const std::wstring data = row->GetUserData();
    // The first row with empty user data ends the loop, and no later row is saved.
    if (data.empty()) break;
    CControlUI* edit = RowPart(row, 2);
    const std::string delay =
        std::to_string(EditedDelayValue(edit ? edit->GetText() : std::wstring()));
    Json::Value event = ParseJsonText(data);
    if (!event.isObject()) event = Json::Value(Json::objectValue);
    event["Delay"] = delay;
    events.append(event);
    row->SetUserData(JsonText(event));
  }
  CMacroLibrary library(folder_);
  // The list shows the library as it was read; a library changed on disk
  // since then must not get these steps under another macro's name.
  const std::vector<MacroEntry> entries = library.ListMacros();
  // The library is addressed by index, so both the index and the Guid must still match the entry
  // shown before anything is written.
  if (static_cast<size_t>(index) >= entries.size() || entries[index].guid != guid) {
    lastError_ = "the macro library " + library.IndexPath() + " no longer holds this macro";
    return false;
  }
  if (library.SaveMacroEvents(index, events)) return true;
  lastError_ = library.LastError();
  return false;
}

std::wstring CMacroControlUI::AddNewMacro() {
  lastError_.clear();
  CListUI* list = NameList();
  // Returns an empty name when there is no list, no folder, or the list already holds kMaxMacros
  // items; an empty name with lastError_ set means the library failed.
  if (list == nullptr || folder_.empty() || list->GetCount() >= kMaxMacros) return {};
  CMacroLibrary library(folder_);
  const int index = library.NewMacro();
  if (index < 0) {
    lastError_ = library.LastError();
    return {};
  }
  const std::vector<MacroEntry> entries = library.ListMacros();
  if (static_cast<size_t>(index) >= entries.size()) return {};
  // The list follows the library: a library changed on disk shows as it is.
  if (index != list->GetCount()) {
    FillMacroList();
  } else {
    AddNameItem(entries[index].name, entries[index].guid);
  }
  SelectAndLoad(index);
  return entries[index].name;
}

MacroRenameResult CMacroControlUI::RenameSelectedMacro() {
  lastError_.clear();
  MacroRenameResult result;
  CListUI* list = NameList();
  const int index = SelectedMacroIndex();
  if (list == nullptr || index < 0) return result;
  CControlUI* edit = Child(L"macro_edit_macroname");
  const std::wstring name = edit ? edit->GetText() : std::wstring();
  if (IsBlank(name)) return result;
  // The index is set before the duplicate check, so a name already in the list, compared ignoring
  // case and including the selected item's own name, returns the index with no name and failed
  // still false.
  result.index = index;
  for (int i = 0; i < list->GetCount(); ++i)
    if (SameNameIgnoringCase(list->GetItemAt(i)->GetText(), name)) return result;
  CMacroLibrary library(folder_);
  if (!library.RenameMacroEntry(index, name)) {
    lastError_ = library.LastError();
    result.failed = true;
    return result;
  }
  // The list item, names_ and the edit change only after the library rename succeeded.
  list->GetItemAt(index)->SetText(name);
  if (static_cast<size_t>(index) < names_.size()) names_[static_cast<size_t>(index)] = name;
  edit->SetText(L"");
  result.name = name;
  return result;
}

int CMacroControlUI::DeleteSelectedMacro(const std::vector<std::string>& profilePaths) {
  lastError_.clear();
  CListUI* list = NameList();
  const int index = SelectedMacroIndex();
  if (list == nullptr || index < 0) return -1;
  CMacroLibrary library(folder_);
  // The list shows the library as it was read; a library changed on disk
  // since then must not lose another macro than the one shown.
  const std::vector<MacroEntry> entries = library.ListMacros();
  // The selection is checked against the library by Guid, as SaveCurrentMacro does, before an
  // index is passed to the delete.
  if (static_cast<size_t>(index) >= entries.size() || entries[index].guid != SelectedGuid()) {
    lastError_ = "the macro library " + library.IndexPath() + " no longer holds this macro";
    return -1;
  }
  const int before = static_cast<int>(entries.size());
  if (!library.DeleteMacroEntry(index, profilePaths)) {
    lastError_ = library.LastError();
    if (lastError_.empty())
      lastError_ =
          "the macro library " + library.IndexPath() + " has no macro " + std::to_string(index);
    // Past its commit point the macro is gone, whatever failed after.
    if (library.Count() == before) return -1;
  }
  list->SelectItem(-1, false, false);
  list->RemoveAt(index);
  if (static_cast<size_t>(index) < names_.size()) names_.erase(names_.begin() + index);
  if (CListUI* steps = ActionList()) steps->RemoveAll();
  // After removal the first macro is selected and loaded, and the tools are disabled once the list
  // is empty.
  SelectAndLoad(0);
  if (list->GetCount() == 0) SetToolsEnabled(false);
  return index;
}

std::wstring CMacroControlUI::ImportMacro(const std::string& path) {
  lastError_.clear();
  CListUI* list = NameList();
  if (path.empty() || list == nullptr || folder_.empty() || list->GetCount() >= kMaxMacros)
    return {};
  CMacroLibrary library(folder_);
  const int index = library.ImportMacroFile(path);
  if (index < 0) {
    lastError_ = library.LastError();
    return {};
  }
  const std::vector<MacroEntry> entries = library.ListMacros();
  if (static_cast<size_t>(index) >= entries.size()) return {};
  // The same rule as AddNewMacro: an index past the shown list's end means the list is read again.
  if (index != list->GetCount()) {
    FillMacroList();
  } else {
    AddNameItem(entries[index].name, entries[index].guid);
  }
  SelectAndLoad(index);
  return entries[index].name;
}

bool CMacroControlUI::ExportMacro(const std::string& path) {
  lastError_.clear();
  const int index = SelectedMacroIndex();
  if (index < 0 || path.empty()) return false;
  CMacroLibrary library(folder_);
  // Exports by the selected index alone, with no Guid check against the library.
  if (library.ExportMacroFile(index, path)) return true;
  lastError_ = library.LastError();
  return false;
}

// ---------------------------------------------------------------------------
// Step rows

CListContainerElementUI* CMacroControlUI::RowAt(int row) const {
  CListUI* steps = ActionList();
  // Null for an index out of range or for an item that is not a row container.
  if (steps == nullptr || row < 0 || row >= steps->GetCount()) return nullptr;
  return dynamic_cast<CListContainerElementUI*>(steps->GetItemAt(row));
}

CControlUI* CMacroControlUI::RowPart(CListContainerElementUI* row, int part) {
  // Parts by position, as MakeRow adds them: 0 the name label, 1 the action label, 2 the delay
  // edit.
  return row && part < row->GetCount() ? row->GetItemAt(part) : nullptr;
}

CListContainerElementUI* CMacroControlUI::MakeRow(const Json::Value& event,
                                                  const MacroStepLook& look) {
  auto* row = new CListContainerElementUI();
  row->SetManager(GetManager(), nullptr, false);
  row->SetName(L"macro_action");
  row->SetFixedHeight(kItemHeight);
  row->SetAttribute(L"childvalign", L"vcenter");
  row->SetAttribute(L"inset", L"12,0,12,0");
  row->SetAttribute(L"childpadding", L"8");

  auto* name = new CLabelUI();
  row->Add(name);
  // The name label's text is look.nameId; only the action label is set to show its text
  // untranslated.
  name->SetAttribute(L"style", look.mouse ? kMouseStyle : kKeyboardStyle);
  name->SetText(look.nameId);

  auto* action = new CLabelUI();
  row->Add(action);
  action->SetAttribute(L"style", ActionStyle(look.action));
  action->SetResourceText(false);
  action->SetText(look.actionText);

  auto* delay = new CEditUI();
  row->Add(delay);
  delay->SetName(L"macro_delay");
  delay->SetAttribute(L"style", kTextStyle);
  delay->SetBkColor(0xFF444444);
  delay->SetFixedHeight(25);
  // The delay edit takes at most 6 characters, digits only, from 0 to 65535.
  delay->SetMaxChar(6);
  delay->SetNumberOnly(true);
  delay->SetMinValue(0);
  delay->SetMaxValue(65535);
  delay->SetText(std::to_wstring(look.delay));

  // The row's user data, not its labels, is what SaveCurrentMacro and MoveStep read back.
  row->SetUserData(JsonText(event));
  return row;
}

void CMacroControlUI::SetRowDelay(CListContainerElementUI* row, const Json::Value& delay,
                                  int shown) {
  if (row == nullptr) return;
  Json::Value event = ParseJsonText(row->GetUserData());
  if (!event.isObject()) event = Json::Value(Json::objectValue);
  // The JSON Delay and the shown number are passed separately; PlaceRecordedEvent passes the same
  // d as a string and as an int.
  event["Delay"] = delay;
  row->SetUserData(JsonText(event));
  if (CControlUI* edit = RowPart(row, 2)) edit->SetText(std::to_wstring(shown));
}

int CMacroControlUI::StepCount() const {
  CListUI* steps = ActionList();
  return steps ? steps->GetCount() : 0;
}

int CMacroControlUI::SelectedStep() const {
  CListUI* steps = ActionList();
  return steps ? steps->GetCurSel() : -1;
}

Json::Value CMacroControlUI::StepEvent(int row) const {
  CListContainerElementUI* r = RowAt(row);
  return r ? ParseJsonText(r->GetUserData()) : Json::Value();
}

std::wstring CMacroControlUI::StepName(int row) const {
  CControlUI* part = RowPart(RowAt(row), 0);
  return part ? part->GetRawText() : std::wstring();
}

std::wstring CMacroControlUI::StepActionText(int row) const {
  CControlUI* part = RowPart(RowAt(row), 1);
  return part ? part->GetRawText() : std::wstring();
}

std::wstring CMacroControlUI::StepActionStyle(int row) const {
  CControlUI* part = RowPart(RowAt(row), 1);
  return part ? part->GetAttribute(L"style") : std::wstring();
}

std::wstring CMacroControlUI::StepDelayText(int row) const {
  CControlUI* part = RowPart(RowAt(row), 2);
  return part ? part->GetText() : std::wstring();
}

void CMacroControlUI::MoveStep(int to) {
  CListUI* steps = ActionList();
  const int s = SelectedStep();
  CListContainerElementUI* row = RowAt(s);
  if (steps == nullptr || row == nullptr) return;
  // The row is rebuilt from its JSON rather than moved. With 5 rows and row 1 selected, removing
  // it leaves 4 rows, and AddAt(..., 4) puts the new row at the end.
  const Json::Value event = ParseJsonText(row->GetUserData());
  steps->SelectItem(-1, false, false);
  steps->RemoveAt(s);
  steps->AddAt(MakeRow(event, DescribeMacroEvent(event)), to);
  steps->SelectItem(to, false, false);
  steps->EnsureVisible(to);
}

void CMacroControlUI::MoveStepUp() {
  const int s = SelectedStep();
  // Up and to-top need a selected row that is not first; down and to-bottom need one that is not
  // last.
  if (s > 0) MoveStep(s - 1);
}

void CMacroControlUI::MoveStepDown() {
  const int s = SelectedStep();
  if (s != -1 && s < StepCount() - 1) MoveStep(s + 1);
}

void CMacroControlUI::MoveStepToTop() {
  const int s = SelectedStep();
  if (s > 0) MoveStep(0);
}

void CMacroControlUI::MoveStepToBottom() {
  const int s = SelectedStep();
  if (s != -1 && s < StepCount() - 1) MoveStep(StepCount() - 1);
}

void CMacroControlUI::DeleteStep() {
  CListUI* steps = ActionList();
  const int s = SelectedStep();
  if (steps == nullptr || s < 0) return;
  // The selection is cleared before the row is removed, as in every removal here.
  steps->SelectItem(-1, false, false);
  steps->RemoveAt(s);
}

void CMacroControlUI::DeleteAllSteps() {
  CListUI* steps = ActionList();
  if (steps == nullptr) return;
  steps->SelectItem(-1, false, false);
  steps->RemoveAll();
}

void CMacroControlUI::InsertMouseStep(unsigned message, int variant) {
  CListUI* steps = ActionList();
  // The row comes from the mouse table by message and variant; for a movement, variant indexes
  // kDistanceEdits, so it must be 0 to 3.
  const int row = FindInsertedMouseRow(message, variant);
  if (steps == nullptr || row < 0) return;
  const MacroMouseRow& m = MacroMouseRowAt(row);
  int button = m.p1;
  const bool movement = message == kMsgMouseMove;
  if (movement) {
    CControlUI* edit = Child(kDistanceEdits[variant]);
    // A movement's Button field holds the distance, cut to its low byte: "300" gives 300 & 0xFF =
    // 44.
    button = static_cast<int>(LeadingDigits(edit ? edit->GetText() : std::wstring()) & 0xFF);
  }
  Json::Value event(Json::objectValue);
  // The event byte's low 7 bits are the Type and its high bit chooses down or up: 0x81 gives Type
  // 1 with Action "down".
  event["Type"] = m.eventByte & 0x7F;
  event["Action"] = (m.eventByte & 0x80) != 0 ? "down" : "up";
  event["Button"] = button;
  event["Delay"] = std::to_string(fixedDelay_);
  MacroStepLook look;
  look.nameId = m.languageId;
  look.mouse = true;
  look.action = movement                    ? MacroActionLook::kText
                : (m.eventByte & 0x80) != 0 ? MacroActionLook::kDown
                                            : MacroActionLook::kUp;
  if (movement) look.actionText = std::to_wstring(button);
  look.delay = static_cast<int>(fixedDelay_);

  int s = SelectedStep();
  // The new row goes after the selected row, or after row 0 when nothing is selected, and at 0 in
  // an empty list. In that last case s + 1 equals the count, so nothing is selected.
  if (s < 0) s = 0;
  steps->SelectItem(-1, false, false);
  const int at = steps->GetCount() == 0 ? 0 : s + 1;
  steps->AddAt(MakeRow(event, look), at);
  if (s + 1 < steps->GetCount()) steps->SelectItem(s + 1, false, false);
  steps->LineDown();
}

// ---------------------------------------------------------------------------
// Recording

void CMacroControlUI::SetEditingEnabled(bool on) {
  // While recording (on false) the name tab and step list take no mouse input, the edits are
  // disabled and the stop button replaces the start button.
  for (const wchar_t* name : {L"macro_name_tab", L"macro_action_list"}) {
    CControlUI* c = Child(name);
    if (c == nullptr) continue;
    c->SetMouseEnabled(on);
    if (auto* container = dynamic_cast<CContainerUI*>(c)) container->SetMouseChildEnabled(on);
  }
  for (const wchar_t* name : {L"macro_tab_macroaction_edit", L"macro_tab_macrodelay_edit"})
    if (CControlUI* c = Child(name)) c->SetEnabled(on);
  if (CControlUI* start = Child(L"macro_btn_starredio")) start->SetVisible(on);
  if (CControlUI* stop = Child(L"macro_btn_stopredio")) stop->SetVisible(!on);
}

bool CMacroControlUI::IsFixedTimeChecked() const {
  auto* check = dynamic_cast<COptionUI*>(Child(L"macro_check_time"));
  return check != nullptr && check->IsSelected();
}

void CMacroControlUI::ReadFixedDelay() {
  auto* edit = dynamic_cast<CEditUI*>(Child(L"macro_fixed_time_edit"));
  if (edit == nullptr) return;
  uint32_t value = LeadingDigits(edit->GetText());
  // An unchanged value leaves the edit alone; otherwise the value is capped and the edit
  // rewritten: "70000ms" becomes 65535, and the caret is put at the end.
  if (value == fixedDelay_) return;
  if (value > 65535) value = 65535;
  const std::wstring text = std::to_wstring(value);
  edit->SetText(text);
  const int end = static_cast<int>(text.size());
  edit->SetSel(end, end);
  fixedDelay_ = value;
}

void CMacroControlUI::BeginRecording(int timeMode) {
  // Time mode 2 uses the fixed delay, 1 measures between events, and any other value gives delay
  // 0. lastTick_ starts now, so the first measured gap counts from here.
  timeMode_ = timeMode;
  lastTick_ = Now();
  if (timeMode == 2) ReadFixedDelay();
  SetEditingEnabled(false);
}

void CMacroControlUI::EndRecording() { SetEditingEnabled(true); }

bool CMacroControlUI::OnStopButton(int x, int y) const {
  CControlUI* stop = Child(L"macro_btn_stopredio");
  if (stop == nullptr) return false;
  // x and y are screen coordinates, so the button's local rectangle is mapped to the screen before
  // the test.
  const QRect screen(stop->mapToGlobal(QPoint(0, 0)), stop->size());
  return screen.contains(x, y);
}

void CMacroControlUI::RecordKeyEvent(MacroPlacement placement, unsigned message,
                                     const KeyEventRecord& record) {
  RecognizedMacroEvent recognized;
  // The repeat memory is chosen by placement; events the recogniser rejects are dropped.
  if (!RecognizeKeyEvent(message, record, SharedMacroRepeatMemories().Key(placement), &recognized))
    return;
  PlaceRecordedEvent(placement, recognized);
}

void CMacroControlUI::RecordMouseEvent(MacroPlacement placement, unsigned message,
                                       const MouseEventRecord& record) {
  RecognizedMacroEvent recognized;
  if (!RecognizeMouseEvent(message, record.mouseData, SharedMacroRepeatMemories().Mouse(placement),
                           &recognized))
    return;
  // The click that ends the recording is not part of it.
  if ((message == kMsgLeftDown || message == kMsgLeftUp) && OnStopButton(record.x, record.y))
    return;
  PlaceRecordedEvent(placement, recognized);
}

void CMacroControlUI::PlaceRecordedEvent(MacroPlacement placement,
                                         const RecognizedMacroEvent& recognized) {
  CListUI* steps = ActionList();
  if (steps == nullptr) return;
  const int s = SelectedStep();
  // Every placement except append needs a selected row.
  if (placement != MacroPlacement::kAppend && s < 0) return;

  // Replace keeps the row's Action and Delay, takes only Type and Button, and adds no row, so
  // neither the delays nor previousStep_ change.
  if (placement == MacroPlacement::kReplace) {
    CListContainerElementUI* row = RowAt(s);
    if (row == nullptr) return;
    Json::Value event = ParseJsonText(row->GetUserData());
    if (!event.isObject()) event = Json::Value(Json::objectValue);
    event["Type"] = recognized.event["Type"];
    event["Button"] = recognized.event["Button"];
    row->SetUserData(JsonText(event));
    if (CControlUI* name = RowPart(row, 0)) {
      name->SetAttribute(L"style", recognized.mouse ? kMouseStyle : kKeyboardStyle);
      name->SetText(recognized.nameId);
    }
    if (CControlUI* action = RowPart(row, 1)) {
      const bool down = JString(JMember(event, "Action")) == "down";
      action->SetAttribute(L"style", down ? kDownStyle : kUpStyle);
      action->SetText(L"");
    }
    return;
  }

  // Recording stops adding rows at kMaxRecordedRows.
  if (steps->GetCount() >= kMaxRecordedRows) return;
  const int at = placement == MacroPlacement::kAppend   ? steps->GetCount()
                 : placement == MacroPlacement::kBefore ? s
                                                        : s + 1;
  // d is the gap charged to the previous row. In measured mode, events at 100, 350 and 500 ms
  // after the start give row 0 a delay of 250 and row 1 a delay of 150; the first gap of 100 is
  // dropped.
  uint32_t d = 0;
  if (timeMode_ == 2) {
    d = fixedDelay_;
  } else if (timeMode_ == 1) {
    const uint32_t now = Now();
    d = MeasuredDelay(now, lastTick_);
    lastTick_ = now;
  }

  Json::Value event = recognized.event;
  MacroStepLook look;
  look.nameId = recognized.nameId;
  look.mouse = recognized.mouse;
  look.action =
      JString(JMember(event, "Action")) == "down" ? MacroActionLook::kDown : MacroActionLook::kUp;
  if (at == 0) {
    // The first row: nothing comes before it to take a delay.
    event["Delay"] = 0;
    look.delay = 0;
  } else {
    // A new row's own delay stays at 0, or at the fixed delay in mode 2, until a later step sets
    // it.
    const int own = timeMode_ == 2 ? static_cast<int>(fixedDelay_) : 0;
    event["Delay"] = std::to_string(own);
    look.delay = own;
  }
  steps->SelectItem(-1, false, false);
  steps->AddAt(MakeRow(event, look), at);
  // A step's delay is the time to the next one: the row before the new one
  // takes d, once the editor has recorded a step before.
  if (at > 0 && previousStep_)
    SetRowDelay(RowAt(at - 1), Json::Value(std::to_string(d)), static_cast<int>(d));
  previousStep_ = true;

  // For kBefore the originally selected row, now shifted to at + 1, stays selected, so later
  // events keep landing above it in order; otherwise the new row is selected.
  steps->SelectItem(placement == MacroPlacement::kBefore ? at + 1 : at, false, false);
  // Scrolling waits for the timer, so EnsureVisible runs after the list has taken the new row.
  SetTimer(kScrollTimer, 50);
}

void CMacroControlUI::DoTimer(UINT id) {
  // Other timer ids go to the base class; this one is killed on its first tick, so it fires once
  // per placed row.
  if (id != kScrollTimer) {
    CHorizontalLayoutUI::DoTimer(id);
    return;
  }
  KillTimer(kScrollTimer);
  if (CListUI* steps = ActionList()) {
    const int s = steps->GetCurSel();
    if (s >= 0) steps->EnsureVisible(s);
  }
}
