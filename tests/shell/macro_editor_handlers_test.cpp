// The macro editor through the main window with a simulated keyboard: the
// editor's buttons, menu items and recorded events routed to the keyboard
// page's editor, the recording lock, the deletion of a macro that keys use
// with the repair of every profile, and the name and file operations with
// their messages and dialogs.

#include "shell/macro_editor_handlers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "devices/keyboard/keyboard_device_core.h"
#include "panels/device_profile.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "shell/file_dialogs.h"
#include "shell/keyboard/quorvane_keyboard_device.h"
#include "shell/main_wnd.h"
#include "sim/simulator.h"
#include "tests/profiles/read_only.h"
#include "tests/shell/qt_app.h"
#include "tests/shell/test_main_window.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"

namespace {

// Index of the keyboard's tab in the window's device list; SetUp waits for this tab to become
// visible before it takes the current device page.
constexpr int kKeyboardTab = 1;

Json::Value ReadDocument(const std::string& path) { return ReadJson(path); }

// Runs a simulated keyboard with a main window on it. Hooks record every message box, file dialog
// and editor hook call, so tests check them afterwards without real input, real dialogs or a real
// input hook.
class MacroEditorHandlersTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    // Resets the shared macro repeat memories, so state left by one test does not carry into the
    // next.
    SharedMacroRepeatMemories() = {};
    folder_ = UserDeviceFolder(kKeyboardFolderName);
    // Three macros with the guids g0, g1 and g2 are written before the window starts. The editor
    // therefore loads exactly three names, and the tests read each macro's saved events back as
    // <guid>.mac in this folder.
    WriteFile(folder_ + "macro.config", R"({"MacroInfo": [{"MacroName": "Jump", "Guid": "g0"},
        {"MacroName": "Reload", "Guid": "g1"}, {"MacroName": "Dash", "Guid": "g2"}]})");
    sim = MakeQuickSimulator(Folder());
    ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
    window = NewTestMainWindow();
    ASSERT_TRUE(window->Create(nullptr, L"Brivo75", UI_WNDSTYLE_DIALOG, 0, 0, 0, 800, 572));
    // The device list and the keyboard page only appear once events are processed, so SpinUntil
    // polls first for the list and then for a visible keyboard tab with a chosen current device,
    // each under a timeout.
    ASSERT_TRUE(SpinUntil([&] { return window->Devices() != nullptr; }, 2000));
    ASSERT_TRUE(SpinUntil(
        [&] {
          CDeviceOptionUI* tab = window->Devices()->Tab(kKeyboardTab);
          return tab != nullptr && tab->GetVisibleFlag() && window->CurrentDevice() != nullptr;
        },
        3000));
    // The dynamic_cast yields null for any page that is not the keyboard page, and the assertion
    // then stops the test before any pointer is used.
    page = dynamic_cast<CQuorvaneKeyboardDevice*>(window->CurrentDevice());
    ASSERT_NE(page, nullptr);
    editor = window->MacroEditor().CurrentEditor();
    ASSERT_NE(editor, nullptr);
    // The handlers' current editor must be the page's own editor, so clicks routed through the
    // window reach the object the tests inspect.
    ASSERT_EQ(editor, page->MacroEditor());
    ASSERT_EQ(editor->GetMacroNames().size(), 3u);
    // No message box is shown: each text is recorded and answered from the front of answers. An
    // empty queue answers 0, which the deletion test uses as a refusal.
    window->SetMessageHook([this](const std::wstring& text, int buttons) {
      (void)buttons;
      messages.push_back(text);
      if (answers.empty()) return 0;
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
    // Every file dialog records its kind, checks that it was asked for the macro filter and
    // returns dialogPath as the chosen file.
    SetFileDialogProvider([this](FileDialogKind kind, const QString& filter, QWidget*) {
      dialogs.push_back(kind);
      EXPECT_EQ(filter, kMacroFilter);
      return dialogPath;
    });
    // Each hook only records its call. startHook returns true so recording proceeds, and the
    // fields below collect modes, stops, the pending flag and the added, removed and renamed
    // macros.
    CMacroEditorHandlers::Hooks hooks;
    hooks.startHook = [this](int mode) {
      hookModes.push_back(mode);
      return true;
    };
    hooks.stopHook = [this] { ++hookStops; };
    // this-> is needed because the parameter shadows the member of the same name.
    hooks.setPendingButtons = [this](bool pending) { this->pending = pending; };
    hooks.addMacro = [this](const std::wstring& name) { added.push_back(name); };
    hooks.removeMacro = [this](int index) { removed.push_back(index); };
    hooks.renameMacro = [this](int index, const std::wstring& name) {
      renamed.push_back(std::to_wstring(index) + L":" + name);
    };
    // Counts how often the keys would be written; the deletion test expects one write per
    // completed removal.
    hooks.writeKeys = [this] { ++writes; };
    window->MacroEditor().SetHooks(std::move(hooks));
  }
  // Resets the dialog provider first, because its lambda captures this. It then shuts down and
  // deletes the window, drains its posted quit, and only then releases the simulator the window
  // talks to.
  void TearDown() override {
    SetFileDialogProvider({});
    if (window != nullptr) {
      window->Shutdown();
      delete window;
      DrainPostedQuit();
    }
    sim.reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    BusFolderTest::TearDown();
  }
  static void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Builds a click notification whose sender is the named editor subcontrol and hands it to the
  // window's Notify; an unknown name fails the test at the assertion.
  void Click(const wchar_t* name) {
    CControlUI* control = editor->FindSubControl(name);
    ASSERT_NE(control, nullptr);
    TNotifyUI msg;
    msg.sType = L"click";
    msg.pSender = control;
    window->Notify(msg);
  }
  // Sends a menu command carrying only the item name to the window's menu handler.
  void Menu(const wchar_t* name) {
    MenuCmd cmd;
    cmd.szName = name;
    window->OnMenuCommand(cmd);
  }
  // Selecting a row does not load it by itself; LoadSelectedMacro makes the editor show that
  // macro, which later clicks and menu items act on.
  void SelectMacro(int index) {
    editor->NameList()->SelectItem(index, false, false);
    editor->LoadSelectedMacro();
  }
  CDeviceProfileUI* Bar() const { return page->ProfileBar(); }
  CControlUI* DeviceList() const {
    return window->GetPaintManager().FindControl(L"device_select_layout");
  }

  std::unique_ptr<CSimulator> sim;
  CMainWnd* window = nullptr;
  CQuorvaneKeyboardDevice* page = nullptr;
  CMacroControlUI* editor = nullptr;
  std::string folder_;
  std::vector<std::wstring> messages;
  std::deque<int> answers;
  std::vector<FileDialogKind> dialogs;
  // Path every file dialog returns; when it is left empty, the import test treats it as a
  // cancelled dialog.
  QString dialogPath;
  std::vector<int> hookModes;
  int hookStops = 0;
  bool pending = false;
  std::vector<std::wstring> added;
  std::vector<int> removed;
  std::vector<std::wstring> renamed;
  int writes = 0;
};

TEST_F(MacroEditorHandlersTest, RecordingLocksThePageAndSavesWhenStopped) {
  SelectMacro(0);
  // The star button starts recording in append mode, disables the device list and the profile bar,
  // marks the keys pending and sets time mode 1, while EditState stays 0.
  Click(L"macro_btn_starredio");
  EXPECT_EQ(hookModes, std::vector<int>{kHookModeMacroAppend});
  EXPECT_TRUE(window->MacroEditor().IsRecording());
  EXPECT_FALSE(DeviceList()->IsEnabled());
  EXPECT_FALSE(Bar()->IsEnabled());
  EXPECT_TRUE(pending);
  EXPECT_EQ(window->EditState(), 0);
  EXPECT_EQ(editor->TimeMode(), 1);

  // A key down and up plus one right button press, all in append placement, leave three steps in
  // the macro.
  KeyEventRecord a;
  a.scanCode = 0x1E;
  window->MacroEditor().OnRecordedKey(MacroPlacement::kAppend, kMsgKeyDown, a);
  window->MacroEditor().OnRecordedKey(MacroPlacement::kAppend, kMsgKeyUp, a);
  MouseEventRecord right;
  right.x = right.y = -5000;
  window->MacroEditor().OnRecordedMouse(MacroPlacement::kAppend, kMsgRightDown, right);
  EXPECT_EQ(editor->StepCount(), 3);

  Click(L"macro_btn_stopredio");
  EXPECT_FALSE(window->MacroEditor().IsRecording());
  EXPECT_EQ(hookStops, 1);
  EXPECT_TRUE(DeviceList()->IsEnabled());
  EXPECT_TRUE(Bar()->IsEnabled());
  // The stop button is an edit of its own: the keys wait to be written.
  EXPECT_TRUE(pending);
  EXPECT_EQ(window->EditState(), 0);
  // Stopping saves the macro at once under its guid: three events, of which the third, the mouse
  // press, is checked for Type 1, and the name is still Jump.
  const Json::Value saved = ReadDocument(folder_ + "g0.mac");
  ASSERT_EQ(saved["Events"].size(), 3u);
  EXPECT_EQ(saved["Events"][2]["Type"].asInt(), 1);
  EXPECT_EQ(saved["MacroName"].asString(), "Jump");

  // The menu's recordings: the time mode by item, fixed when checked.
  struct Case {
    const wchar_t* item;
    bool fixedChecked;
    int timeMode;
    int hookMode;
  };
  // Each row gives the menu item, the fixed-time box state, the expected time mode and the hook
  // placement. For example, the same "previous" item gives mode 1 with the box clear and 2 with it
  // checked.
  const Case cases[] = {
      {L"redio_previous_record_time", false, 1, kHookModeMacroBefore},
      {L"redio_previous_record_time", true, 2, kHookModeMacroBefore},
      {L"REDIO_LATER_CONSTANT_TIME", false, 2, kHookModeMacroAfter},
      {L"redio_later_ignore_time", false, 3, kHookModeMacroAfter},
      {L"macro_action_edit", true, 3, kHookModeMacroReplace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromWCharArray(c.item).toStdString());
    dynamic_cast<COptionUI*>(editor->FindSubControl(L"macro_check_time"))
        ->Selected(c.fixedChecked, false);
    Menu(c.item);
    EXPECT_EQ(editor->TimeMode(), c.timeMode);
    EXPECT_EQ(hookModes.back(), c.hookMode);
    // Stops each recording so that the next menu item starts from a stopped editor.
    window->MacroEditor().StopRecording();
  }
}

TEST_F(MacroEditorHandlersTest, MenuAndButtonInsertionsAreSavedAtOnce) {
  SelectMacro(1);
  Menu(L"left_click");
  Menu(L"back_down");
  editor->FindSubControl(L"mouse_x_right_edit")->SetText(L"300");
  Click(L"macro_inset_moverightkey_btn");
  // The two menu items and the button each add steps that are saved at once, so the file already
  // holds four events without any explicit save.
  const Json::Value events = ReadDocument(folder_ + "g1.mac")["Events"];
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0]["Action"].asString(), "down");
  EXPECT_EQ(events[1]["Action"].asString(), "up");
  EXPECT_EQ(events[2]["Button"].asInt(), 8);
  EXPECT_EQ(events[3]["Type"].asInt(), 4);
  EXPECT_EQ(events[3]["Button"].asInt(), 44);
  EXPECT_EQ(events[3]["Delay"].asString(), "50");
  // A row operation saves too.
  editor->ActionList()->SelectItem(3, false, false);
  Click(L"macro_btn_uptop");
  EXPECT_EQ(ReadDocument(folder_ + "g1.mac")["Events"][0]["Type"].asInt(), 4);
}

// Macro 1 of three is deleted: keys that ran it get their default back and
// keys of macro 2 now run macro 1, in every profile. Declining the second
// question (the current profile uses the macro) changes no profile at all.
TEST_F(MacroEditorHandlersTest, DeletingAUsedMacroRepairsEveryProfile) {
  CKeyboardDeviceCore& core = page->KeyboardCore();
  ASSERT_TRUE(Bar()->AddProfile());
  ASSERT_TRUE(Bar()->SelectProfile(0, false));  // back to the profile the keyboard has
  ASSERT_EQ(Bar()->GetProfileCount(), 2);
  const std::string other = Bar()->GetProfilePathAt(1);
  ASSERT_NE(other, Bar()->GetCurrentProfilePath());
  // The second profile is written from the default data with three keys edited. After macro 1
  // goes, the test expects key 0 back at default0, key 1's Fn value lowered from 0x710200 to
  // 0x710100, and key 2 unchanged.
  Json::Value doc = ReadJson(std::string(RUVEMO_SOURCE_DIR) + "/DefaultData/keyboard.Json");
  Json::Value& list = doc["Device"][0]["KeyList"];
  list[0]["Assignment"] = 0x700100;
  list[1]["FnAssignment"] = 0x710200;
  list[2]["Assignment"] = 0x700000;
  WriteFile(other, doc.toStyledString());
  const int default0 = list[0]["DefaultAssignment"].asInt();

  // Waits until the core has loaded more than six keys, because keys 5 and 6 are edited next.
  ASSERT_TRUE(SpinUntil([&] { return core.GetKeyAssignments().size() > 6; }, 3000));
  std::vector<KeyAssignmentRecord> keys = core.GetKeyAssignments();
  // In the current profile key 5's code has 1 as its second field and key 6's Fn code has 2. The
  // deletion turns these into key 5's default and 1.
  keys[5].Normal.code = AssignmentCode{0x70, 1, 0};
  keys[6].Fn.code = AssignmentCode{0x70, 2, 3};
  core.SetKeyAssignments(keys);
  core.SaveProfile();
  const Json::Value currentBefore = ReadJson(core.GetProfilePath());

  SelectMacro(1);
  // The first answer confirms the deletion; the second declines the question about the current
  // profile. Neither profile, the in-memory keys, the names nor the remove hook may change.
  answers = {1, 0};
  Click(L"macro_btn_name_sub");
  EXPECT_EQ(messages, (std::vector<std::wstring>{L"message_text_4", L"message_text_2"}));
  EXPECT_EQ(ReadJson(other), doc);
  EXPECT_EQ(ReadJson(core.GetProfilePath()), currentBefore);
  EXPECT_EQ(core.GetKeyAssignments()[5].Normal.code, (AssignmentCode{0x70, 1, 0}));
  EXPECT_EQ(editor->GetMacroNames().size(), 3u);
  EXPECT_TRUE(removed.empty());

  messages.clear();
  // Confirming both questions repairs both profiles. The stored value 0x700103 is how the expected
  // AssignmentCode{0x70, 1, 3} of key 6 appears in the file.
  answers = {1, 1};
  Click(L"macro_btn_name_sub");
  EXPECT_EQ(messages.size(), 2u);
  const Json::Value repaired = ReadJson(other)["Device"][0]["KeyList"];
  EXPECT_EQ(repaired[0]["Assignment"].asInt(), default0);
  EXPECT_EQ(repaired[1]["FnAssignment"].asInt(), 0x710100);
  EXPECT_EQ(repaired[2]["Assignment"].asInt(), 0x700000);
  const std::vector<KeyAssignmentRecord> now = core.GetKeyAssignments();
  EXPECT_EQ(now[5].Normal.code, keys[5].Default.code);
  EXPECT_EQ(now[6].Fn.code, (AssignmentCode{0x70, 1, 3}));
  const Json::Value stored = ReadJson(core.GetProfilePath())["Device"][0]["KeyList"];
  EXPECT_EQ(stored[6]["FnAssignment"].asInt(), 0x700103);
  EXPECT_EQ(editor->GetMacroNames(), (std::vector<std::wstring>{L"Jump", L"Dash"}));
  EXPECT_EQ(core.MacroNames(), editor->GetMacroNames());
  EXPECT_EQ(removed, std::vector<int>{1});
  EXPECT_EQ(writes, 1);

  // A macro no key of the current profile uses: one question; the key of
  // the later macro still moves down and the keys are written.
  messages.clear();
  // Jump is used by no key of the current profile, so only one question is asked. Key 6's second
  // field still drops from 1 to 0, and the keys are written a second time.
  answers = {1};
  SelectMacro(0);
  Click(L"macro_btn_name_sub");
  EXPECT_EQ(messages, std::vector<std::wstring>{L"message_text_4"});
  EXPECT_EQ(editor->GetMacroNames(), std::vector<std::wstring>{L"Dash"});
  EXPECT_EQ(core.GetKeyAssignments()[6].Fn.code, (AssignmentCode{0x70, 0, 3}));
  EXPECT_EQ(writes, 2);
  // Declining the first question, or nothing selected, changes nothing.
  messages.clear();
  // Answering 0 to the first question keeps the last macro. With no row selected, even a yes
  // leaves the count at one.
  answers = {0};
  Click(L"macro_btn_name_sub");
  EXPECT_EQ(editor->GetMacroNames().size(), 1u);
  editor->NameList()->SelectItem(-1, false, false);
  answers = {1};
  Click(L"macro_btn_name_sub");
  EXPECT_EQ(editor->GetMacroNames().size(), 1u);
}

TEST_F(MacroEditorHandlersTest, NamesImportAndExportThroughTheWindow) {
  // Export with nothing selected: not even the dialog.
  Click(L"macro_btn_export");
  EXPECT_TRUE(dialogs.empty());

  // Adding a macro gives it the name macro_1 and puts that name in both the editor and the
  // keyboard core.
  Click(L"macro_btn_name_add");
  EXPECT_EQ(added, std::vector<std::wstring>{L"macro_1"});
  EXPECT_EQ(page->KeyboardCore().MacroNames().back(), L"macro_1");

  SelectMacro(0);
  // Renaming to "dash" while a macro named "Dash" exists yields message_text_5 and no rename;
  // "Leap" is accepted and reaches the core as name 0.
  editor->FindSubControl(L"macro_edit_macroname")->SetText(L"dash");
  Click(L"macro_btn_name_edit");
  EXPECT_EQ(messages, std::vector<std::wstring>{L"message_text_5"});
  editor->FindSubControl(L"macro_edit_macroname")->SetText(L"Leap");
  Click(L"macro_btn_name_edit");
  EXPECT_EQ(renamed, std::vector<std::wstring>{L"0:Leap"});
  EXPECT_EQ(page->KeyboardCore().MacroNames()[0], L"Leap");

  // A cancelled dialog does nothing; a file that is no macro file is refused
  // with a message.
  messages.clear();
  // An empty dialog path counts as cancelled: the dialog is recorded, but the names stay at four,
  // the original three plus macro_1.
  dialogPath.clear();
  Click(L"macro_btn_import");
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(editor->GetMacroNames().size(), 4u);
  // Text that is not a macro document is refused with message_text_8 and adds no macro.
  WriteFile(Folder() + "/not.mac", "plain text");
  dialogPath = QString::fromStdString(Folder() + "/not.mac");
  Click(L"macro_btn_import");
  EXPECT_EQ(messages, std::vector<std::wstring>{L"message_text_8"});
  // A valid file becomes a new macro named macro_2 holding its single event, which the export
  // below writes back out through a save dialog.
  WriteFile(Folder() + "/in.mac", R"({"Events": [{"Type": 1, "Action": "down", "Button": 2}]})");
  dialogPath = QString::fromStdString(Folder() + "/in.mac");
  Click(L"macro_btn_import");
  EXPECT_EQ(added.back(), L"macro_2");
  EXPECT_EQ(editor->StepCount(), 1);

  dialogPath = QString::fromStdString(Folder() + "/out.mac");
  Click(L"macro_btn_export");
  EXPECT_EQ(dialogs.back(), FileDialogKind::kSave);
  EXPECT_EQ(ReadJson(Folder() + "/out.mac")["Events"][0]["Button"].asInt(), 2);
}

TEST_F(MacroEditorHandlersTest, AFailedSaveIsShownWithItsReason) {
  SelectMacro(0);
  // The test is skipped where the folder cannot actually be made read-only, because the refused
  // write is what the test needs.
  ReadOnlyFolder readOnly(folder_);
  if (!readOnly.Effective()) GTEST_SKIP() << "writes cannot be refused here";
  // Inserting a step tries to save at once. The refused write must produce exactly one message
  // naming the failure text and g0.mac, and must leave no file behind.
  Menu(L"right_down");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(window->LanguageText(L"macro_write_failed_text")), std::wstring::npos);
  EXPECT_NE(messages[0].find(L"g0.mac"), std::wstring::npos);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "g0.mac"));
}

}  // namespace
