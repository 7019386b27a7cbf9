// The macro editor built from the skin over a temporary device folder:
// recordings fed through RecordKeyEvent/RecordMouseEvent, inserted mouse
// steps, loading and saving the event file, the name operations and their
// failures, and a save killed half-way.

#include "panels/macro_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <memory>
#include <random>

#include "panels/toolkit/button.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "tests/panels/qt_test_env.h"
#include "tests/profiles/read_only.h"
#include "tests/profiles/temp_folder.h"

namespace {

// A stored or expected step.
struct Step {
  int type;
  int button;
  const char* action;
  const char* delay;
  // Compares the texts of action and delay by content, not by pointer, because the pointers of an
  // expected step and of a saved step never coincide.
  bool operator==(const Step& o) const {
    return type == o.type && button == o.button && std::string(action) == o.action &&
           std::string(delay) == o.delay;
  }
};
// Gives googletest a readable form of a step, so a failed comparison of step vectors prints each
// row.
std::ostream& operator<<(std::ostream& os, const Step& s) {
  return os << "{" << s.type << ", " << s.button << ", " << s.action << ", \"" << s.delay << "\"}";
}

// Scan codes of the keys used below.
constexpr uint32_t kScanA = 0x1E;
constexpr uint32_t kScanB = 0x30;
constexpr uint32_t kScanCtrl = 0x1D;
constexpr uint32_t kScanEnter = 0x1C;
constexpr uint32_t kScanCapsLock = 0x3A;

// Each test gets a temporary folder from TempFolderTest, the skin's resources, and one editor over
// the folder's "dev" device directory that Build made.
class MacroControlTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    auto& res = CResourceManager::GetInstance();
    // The skin is read from the source tree, so the control names and styles checked below come
    // from the real layout files.
    res.SetResourcePath(WideFromUtf8(std::string(RUVEMO_SOURCE_DIR) + "/skin/"));
    ASSERT_TRUE(res.LoadResource(L"res.xml"));
    // Registers a creator under "CMacroControlUI" before Build, so the dialog builder can make the
    // editor from its markup.
    CControlFactory::GetInstance()->RegistControl(L"CMacroControlUI",
                                                  [] { return new CMacroControlUI(); });
    Build();
  }
  // Drop runs before the base TearDown so the editor lets go of the folder before that folder is
  // removed.
  void TearDown() override {
    Drop();
    TempFolderTest::TearDown();
  }

  // A new editor over a device folder holding two macros without event
  // files, as the process would have it after start (repeat memories empty).
  void Build() {
    // The repeat memories are shared by the whole process, so without this reset a key left held
    // in one test would be dropped in the next.
    SharedMacroRepeatMemories() = {};
    // Clears the device folder so each Build starts with only the index below and no event files.
    std::filesystem::remove_all(PathOf("dev"));
    WriteDoc("dev/macro.config",
             R"({"MacroInfo": [{"MacroName": "Jump", "Guid": "g0"},
                              {"MacroName": "Reload", "Guid": "g1"}]})");
    host_ = std::make_unique<QWidget>();
    manager_ = std::make_unique<CPaintManagerUI>();
    // The paint manager is bound to the host widget under the editor's name before the builder
    // creates controls against it.
    manager_->Init(host_.get(), L"macro_editor");
    host_->resize(1000, 420);
    CDialogBuilder builder;
    // The cast yields null if the markup builds some other control, which the next assertion turns
    // into a failure.
    editor_ = dynamic_cast<CMacroControlUI*>(
        builder.Create(L"<MacroControl name=\"macro_editor\"/>", L"", nullptr, manager_.get()));
    ASSERT_NE(editor_, nullptr);
    // Parenting to the host makes the host own the editor, which is what lets Drop destroy it by
    // resetting host_.
    editor_->setParent(host_.get());
    editor_->setGeometry(0, 0, 1000, 420);
    host_->show();
    // now_ is reset here because the tick source below reads it; tests move time forward by
    // assigning or adding to now_.
    now_ = 1000;
    editor_->SetFolder(PathOf("dev"));
    // Captures this, so every tick the editor asks for reflects the fixture's current now_.
    editor_->SetTickSource([this] { return now_; });
    // Fills the name list from macro.config; nothing is selected afterwards, as the first test
    // checks.
    editor_->FillMacroList();
  }
  void Drop() {
    host_.reset();  // the editor goes before its paint manager
    manager_.reset();
    // The editor was destroyed with host_, so the raw pointer is cleared to keep it from dangling.
    editor_ = nullptr;
  }
  // Used where a case needs an editor that has never recorded, since recording leaves state behind
  // in the editor.
  void Fresh() {
    Drop();
    Build();
  }

  void Select(int macro) {
    editor_->NameList()->SelectItem(macro, false, false);
    // Selecting a row in the name list alone does not show its steps; LoadSelectedMacro reads the
    // selected macro's event file into the step list.
    editor_->LoadSelectedMacro();
  }
  // Writes the events of macro g0 and shows it.
  void LoadSteps(const std::vector<Step>& steps) {
    // Each step becomes one object under "Events" with its delay stored as text, the form the
    // editor writes. An empty vector leaves "Events" absent, not an empty array.
    Json::Value doc(Json::objectValue);
    for (const Step& s : steps) {
      Json::Value e;
      e["Type"] = s.type;
      e["Button"] = s.button;
      e["Action"] = s.action;
      e["Delay"] = s.delay;
      doc["Events"].append(e);
    }
    // Always writes g0's file and selects macro 0, so later row operations work on "Jump".
    WriteDoc("dev/g0.mac", doc.toStyledString());
    Select(0);
  }
  // Saves through the editor and reads back what reached the disk. The returned steps point into
  // texts_, so they stay valid only until the next call clears it.
  std::vector<Step> Saved(const std::string& guid = "g0") {
    EXPECT_TRUE(editor_->SaveCurrentMacro()) << editor_->LastError();
    const Json::Value events = ReadDoc("dev/" + guid + ".mac")["Events"];
    std::vector<Step> out;
    texts_.clear();
    texts_.reserve(events.size() * 2);
    for (const Json::Value& e : events) {
      texts_.push_back(e["Action"].asString());
      // A delay that is not stored as text becomes a marker, so a saved number never compares
      // equal to an expected text delay.
      texts_.push_back(e["Delay"].isString() ? e["Delay"].asString() : "<not text>");
    }
    // Pointers into texts_ are taken only after it is complete, so no later push_back can move the
    // strings under them.
    for (Json::ArrayIndex i = 0; i < events.size(); ++i)
      out.push_back({events[i]["Type"].asInt(), events[i]["Button"].asInt(), texts_[2 * i].c_str(),
                     texts_[2 * i + 1].c_str()});
    return out;
  }

  // Builds a keyboard record from a scan code; extended sets kKeyFlagExtended, which separates
  // keys sharing a scan code, as keypad Enter does in the recording cases.
  void Key(MacroPlacement p, bool down, uint32_t scan, bool extended = false) {
    KeyEventRecord r;
    r.scanCode = scan;
    r.flags = extended ? kKeyFlagExtended : 0;
    editor_->RecordKeyEvent(p, down ? kMsgKeyDown : kMsgKeyUp, r);
  }
  // The default point lies far off any control, so such clicks are never taken for a click on the
  // stop button.
  void Mouse(MacroPlacement p, unsigned message, uint32_t xButton = 0, QPoint at = {-5000, -5000}) {
    MouseEventRecord r;
    r.x = at.x();
    r.y = at.y();
    // The X button number goes in the high 16 bits of mouseData; 2 becomes 0x20000.
    r.mouseData = xButton << 16;
    editor_->RecordMouseEvent(p, message, r);
  }
  // Asserts the control exists first, so a missing edit fails the test instead of crashing it.
  void SetEdit(const wchar_t* name, const std::wstring& text) {
    CControlUI* edit = editor_->FindSubControl(name);
    ASSERT_NE(edit, nullptr);
    edit->SetText(text);
  }

  std::unique_ptr<QWidget> host_;
  std::unique_ptr<CPaintManagerUI> manager_;
  CMacroControlUI* editor_ = nullptr;
  // The tick value handed to the editor through SetTickSource.
  uint32_t now_ = 1000;
  // Backing store for the action and delay texts of the steps Saved returns.
  std::vector<std::string> texts_;
};

TEST_F(MacroControlTest, TheSkinGivesEveryControlTheEditorUses) {
  for (const wchar_t* name : {L"macro_name_list",
                              L"macro_action_list",
                              L"macro_edit_macroname",
                              L"macro_check_time",
                              L"macro_fixed_time_edit",
                              L"macro_name_tab",
                              L"macro_tab_macroaction_edit",
                              L"macro_tab_macrodelay_edit",
                              L"macro_btn_starredio",
                              L"macro_btn_stopredio",
                              L"macro_action_layout",
                              L"mouse_move_layout",
                              L"macro_btn_export",
                              L"macro_btn_import",
                              L"macro_btn_name_sub",
                              L"macro_btn_name_edit",
                              L"macro_btn_name_add",
                              L"macro_btn_save",
                              L"macro_btn_cancel",
                              L"macro_btn_up",
                              L"macro_btn_down",
                              L"macro_btn_uptop",
                              L"macro_btn_downbottom",
                              L"macro_btn_delete",
                              L"macro_btn_deleteall",
                              L"macro_inset_moveleftkey_btn",
                              L"macro_inset_moverightkey_btn",
                              L"macro_inset_moveupkey_btn",
                              L"macro_inset_movedownkey_btn",
                              L"mouse_x_left_edit",
                              L"mouse_x_right_edit",
                              L"mouse_y_up_edit",
                              L"mouse_y_down_edit"})
    EXPECT_NE(editor_->FindSubControl(name), nullptr)
        << QString::fromWCharArray(name).toStdString();
  // The styles of the step rows come with the editor's layout.
  for (const wchar_t* style :
       {L"macro_label_keyboard_style", L"macro_label_mouse_style", L"macro_label_down_style",
        L"macro_label_up_style", L"macro_label_text_style"})
    EXPECT_FALSE(manager_->GetStyle(style).empty()) << QString::fromWCharArray(style).toStdString();
  // The list follows macro.config's order, and at start no macro is selected and the step tools
  // are disabled.
  EXPECT_EQ(editor_->GetMacroNames(), (std::vector<std::wstring>{L"Jump", L"Reload"}));
  EXPECT_EQ(editor_->SelectedMacroIndex(), -1);
  EXPECT_FALSE(editor_->FindSubControl(L"macro_action_layout")->IsEnabled());
}

// One recording into macro g0, from an empty list, in each time mode.
TEST_F(MacroControlTest, RecordingsGiveTheRowsAndDelaysOfEachTimeMode) {
  // Every event here appends, so only time mode, fixed delay and event order vary between cases.
  constexpr auto A = MacroPlacement::kAppend;
  struct Event {
    bool mouse;
    unsigned message;  // key: press or release as a keyboard message
    uint32_t scanOrX;
    bool extended;
    uint32_t after;  // milliseconds since the previous event (or the start)
  };
  struct Case {
    const char* what;
    int timeMode;
    const wchar_t* fixed;
    std::vector<Event> events;
    std::vector<Step> rows;
  };
  // In the first case the repeated presses add no rows, and the down row's delay is 500 + 500 +
  // 200 = 1200, the time from the press to the release. In the second, 70000 ms is held to 65535.
  const std::vector<Case> cases = {
      {"A held, auto-repeat dropped, measured",
       1,
       L"50",
       {{false, kMsgKeyDown, kScanA, false, 100},
        {false, kMsgKeyDown, kScanA, false, 500},
        {false, kMsgKeyDown, kScanA, false, 500},
        {false, kMsgKeyUp, kScanA, false, 200}},
       {{10, 4, "down", "1200"}, {10, 4, "up", "0"}}},
      {"held beyond 65535 ms",
       1,
       L"50",
       {{false, kMsgKeyDown, kScanA, false, 0}, {false, kMsgKeyUp, kScanA, false, 70000}},
       {{10, 4, "down", "65535"}, {10, 4, "up", "0"}}},
      {"fixed 20",
       2,
       L"20",
       {{false, kMsgKeyDown, kScanA, false, 5},
        {false, kMsgKeyUp, kScanA, false, 5},
        {false, kMsgKeyDown, kScanB, false, 5}},
       {{10, 4, "down", "20"}, {10, 4, "up", "20"}, {10, 5, "down", "20"}}},
      {"fixed 20, one event",
       2,
       L"20",
       {{false, kMsgKeyDown, kScanA, false, 5}},
       {{10, 4, "down", "0"}}},
      {"ignored",
       3,
       L"50",
       {{false, kMsgKeyDown, kScanA, false, 40}, {false, kMsgKeyUp, kScanA, false, 40}},
       {{10, 4, "down", "0"}, {10, 4, "up", "0"}}},
      {"right Ctrl is a modifier",
       3,
       L"50",
       {{false, kMsgSysKeyDown, kScanCtrl, true, 0}, {false, kMsgSysKeyUp, kScanCtrl, true, 0}},
       {{9, 0x10, "down", "0"}, {9, 0x10, "up", "0"}}},
      {"Enter and keypad Enter",
       3,
       L"50",
       {{false, kMsgKeyDown, kScanEnter, false, 0}, {false, kMsgKeyDown, kScanEnter, true, 0}},
       {{10, 0x28, "down", "0"}, {10, 0x58, "down", "0"}}},
      {"Caps Lock",
       3,
       L"50",
       {{false, kMsgKeyDown, kScanCapsLock, false, 0}},
       {{10, 0x39, "down", "0"}}},
      {"keys without a row and the wheel",
       3,
       L"50",
       {{false, kMsgKeyDown, 0x7E, true, 0},
        {true, kMsgWheel, 0, false, 0},
        {true, kMsgXDown, 3, false, 0}},
       {}},
      {"left click, X buttons 1 and 2, a repeated message",
       2,
       L"7",
       {{true, kMsgLeftDown, 0, false, 0},
        {true, kMsgLeftUp, 0, false, 0},
        {true, kMsgXDown, 1, false, 0},
        {true, kMsgXUp, 1, false, 0},
        {true, kMsgXDown, 2, false, 0},
        {true, kMsgXUp, 2, false, 0},
        {true, kMsgXUp, 2, false, 0}},
       {{1, 1, "down", "7"},
        {1, 1, "up", "7"},
        {1, 8, "down", "7"},
        {1, 8, "up", "7"},
        {1, 16, "down", "7"},
        {1, 16, "up", "7"}}},
  };
  // Each case records into an empty g0, because Build removed the event files and LoadSteps is not
  // called.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();  // the previous-step flag starts cleared
    Select(0);
    SetEdit(L"macro_fixed_time_edit", c.fixed);
    editor_->BeginRecording(c.timeMode);
    for (const Event& e : c.events) {
      // The delay is added before the event is delivered, so the editor reads the new time at that
      // event.
      now_ += e.after;
      if (e.mouse) {
        Mouse(A, e.message, e.scanOrX);
      } else {
        KeyEventRecord r;
        r.scanCode = e.scanOrX;
        r.flags = e.extended ? kKeyFlagExtended : 0;
        editor_->RecordKeyEvent(A, e.message, r);
      }
    }
    editor_->EndRecording();
    // Saved also saves, so this checks both the rows on disk and that the save succeeded.
    EXPECT_EQ(Saved(), c.rows);
    // After a recording the last new row is selected; with no rows this is 0 − 1 = −1, meaning no
    // selection.
    EXPECT_EQ(editor_->SelectedStep(), static_cast<int>(c.rows.size()) - 1);
  }
}

// The four placements around the selected row of a macro that has steps;
// delays in fixed mode (20), recorded by an editor that has not recorded
// before, so the row before the first new one keeps its delay.
TEST_F(MacroControlTest, PlacementsPutTheNewRowsAroundTheSelectedRow) {
  // Existing rows carry buttons 5 to 7 and delay "5", so they are easy to tell from the recorded
  // button-4 rows with delay "20".
  const std::vector<Step> start = {{10, 5, "down", "5"}, {10, 6, "up", "5"}, {10, 7, "down", "5"}};
  struct Case {
    MacroPlacement placement;
    int selected;
    std::vector<Step> rows;
    int selectedAfter;
  };
  // The selected row after recording is the last new one: before row 1, the two new rows take
  // indices 1 and 2, and the old row 1 moves to 3.
  const Case cases[] = {
      {MacroPlacement::kAppend,
       1,
       {start[0], start[1], start[2], {10, 4, "down", "20"}, {10, 4, "up", "20"}},
       4},
      {MacroPlacement::kBefore,
       1,
       {start[0], {10, 4, "down", "20"}, {10, 4, "up", "20"}, start[1], start[2]},
       3},
      {MacroPlacement::kBefore,
       0,
       {{10, 4, "down", "20"}, {10, 4, "up", "20"}, start[0], start[1], start[2]},
       2},
      {MacroPlacement::kAfter,
       1,
       {start[0], start[1], {10, 4, "down", "20"}, {10, 4, "up", "20"}, start[2]},
       3},
      // Replace keeps the row's own action and delay.
      {MacroPlacement::kReplace, 1, {start[0], {10, 4, "up", "5"}, start[2]}, 1},
      // Without a selected row only appending records anything.
      {MacroPlacement::kBefore, -1, start, -1},
      {MacroPlacement::kAfter, -1, start, -1},
      {MacroPlacement::kReplace, -1, start, -1},
  };
  // A fresh editor per case, so no case inherits the recording state or the repeat memories of the
  // one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.placement) << " at " << c.selected);
    Fresh();
    LoadSteps(start);
    // The step row is selected directly, after LoadSteps has shown the macro, so each placement is
    // measured against this row.
    editor_->ActionList()->SelectItem(c.selected, false, false);
    SetEdit(L"macro_fixed_time_edit", L"20");
    editor_->BeginRecording(2);
    Key(c.placement, true, kScanA);
    Key(c.placement, false, kScanA);
    editor_->EndRecording();
    EXPECT_EQ(editor_->SelectedStep(), c.selectedAfter);
    EXPECT_EQ(Saved(), c.rows);
    // Replacing rewrites the row in the list as well as on disk: it shows the new key name but
    // keeps the "up" style of its own action.
    if (c.placement == MacroPlacement::kReplace && c.selected == 1) {
      EXPECT_EQ(editor_->StepName(1), L"keyboard_key_A");
      EXPECT_EQ(editor_->StepActionStyle(1), L"macro_label_up_style");
    }
  }
}

// A second measured recording times the last existing row from the moment that recording starts,
// and each new row from the event that follows it.
TEST_F(MacroControlTest, AMeasuredRecordingAfterAnEarlierOneTimesTheLastExistingRow) {
  LoadSteps({{10, 5, "down", "5"}});
  editor_->BeginRecording(1);
  // Recorded at tick 1000, the start value Build set.
  Key(MacroPlacement::kAppend, true, kScanA);  // the first recorded step of this editor
  editor_->EndRecording();
  ASSERT_TRUE(editor_->SaveCurrentMacro());
  EXPECT_EQ(Saved()[0].delay, std::string("5"));  // no earlier step: the row keeps its delay

  // Timeline: start at 5000, A up at 5300 gives the A down row 300, B down at 5400 gives the A up
  // row 100, and the last row stays 0.
  now_ = 5000;
  editor_->BeginRecording(1);
  now_ = 5300;
  Key(MacroPlacement::kAppend, false, kScanA);
  now_ = 5400;
  Key(MacroPlacement::kAppend, true, kScanB);
  editor_->EndRecording();
  EXPECT_EQ(Saved(), (std::vector<Step>{{10, 5, "down", "5"},
                                        {10, 4, "down", "300"},
                                        {10, 4, "up", "100"},
                                        {10, 5, "down", "0"}}));
}

// The repeat memories are the process's, shared by every editor and kept
// from one recording to the next: a key still held when a recording ended
// is not taken again until it has been released.
TEST_F(MacroControlTest, RepeatMemoriesOutliveTheRecording) {
  // Mode 3 records no timing, as the "ignored" case above shows, so only the row count matters
  // here.
  Select(0);
  editor_->BeginRecording(3);
  Key(MacroPlacement::kAppend, true, kScanA);
  editor_->EndRecording();
  editor_->BeginRecording(3);
  // A was pressed through the append handler in the first recording and never released, so this
  // press counts as a repeat.
  Key(MacroPlacement::kAppend, true, kScanA);  // still the held key: dropped
  // The kAfter handler keeps its own memory and inserts after the row left selected by the first
  // recording.
  Key(MacroPlacement::kAfter, true, kScanA);   // another handler's memory: taken
  Key(MacroPlacement::kAppend, false, kScanA);
  Key(MacroPlacement::kAppend, true, kScanA);
  editor_->EndRecording();
  // 1 row from the first recording, then the kAfter press, the release and the new press: 4 rows.
  EXPECT_EQ(editor_->StepCount(), 4);
}

// While recording, the stop button replaces the start button, and a left press and release on it
// must not become steps.
TEST_F(MacroControlTest, TheClickOnTheStopButtonIsNotRecorded) {
  Select(0);
  editor_->BeginRecording(3);
  CControlUI* stop = editor_->FindSubControl(L"macro_btn_stopredio");
  ASSERT_TRUE(stop->IsVisible());
  ASSERT_FALSE(editor_->FindSubControl(L"macro_btn_starredio")->IsVisible());
  // Lets Qt finish the layout so the stop button has a real size and position on screen.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  ASSERT_GT(stop->width(), 0);
  // Mouse records carry screen coordinates, so the button's centre is mapped to global
  // coordinates.
  const QPoint centre = stop->mapToGlobal(QPoint(stop->width() / 2, stop->height() / 2));
  Mouse(MacroPlacement::kAppend, kMsgLeftDown, 0, centre);
  Mouse(MacroPlacement::kAppend, kMsgLeftUp, 0, centre);
  EXPECT_EQ(editor_->StepCount(), 0);
  // A right press at the same point is recorded, type 1 button 2, and comes first in the saved
  // rows.
  Mouse(MacroPlacement::kAppend, kMsgRightDown, 0, centre);  // only the left button is the click
  // Left press and release at the default far point, away from the button, are recorded as
  // ordinary clicks.
  Mouse(MacroPlacement::kAppend, kMsgLeftDown);
  Mouse(MacroPlacement::kAppend, kMsgLeftUp);
  editor_->EndRecording();
  EXPECT_TRUE(editor_->FindSubControl(L"macro_btn_starredio")->IsVisible());
  EXPECT_EQ(Saved(),
            (std::vector<Step>{{1, 2, "down", "0"}, {1, 1, "down", "0"}, {1, 1, "up", "0"}}));
}

// The recording limit is kMaxRecordedRows, which this test expects to be 4000.
TEST_F(MacroControlTest, RecordingStopsAt4000RowsAndScrollsToTheNewRow) {
  // A macro two steps short of the limit; the recording brings three.
  LoadSteps(std::vector<Step>(CMacroControlUI::kMaxRecordedRows - 2, Step{10, 5, "down", "1"}));
  // With no row selected, appended rows go to the end of the list.
  editor_->ActionList()->SelectItem(-1, false, false);
  editor_->BeginRecording(3);
  Key(MacroPlacement::kAppend, true, kScanA);
  Key(MacroPlacement::kAppend, false, kScanA);
  Key(MacroPlacement::kAppend, true, kScanA);
  editor_->EndRecording();
  // 3998 + 2 = 4000, so the second A press is dropped and the A up row is the last one.
  EXPECT_EQ(editor_->StepCount(), 4000);
  EXPECT_EQ(editor_->SelectedStep(), 3999);
  EXPECT_EQ(editor_->StepEvent(3999)["Action"].asString(), "up");
  // The jump to the new row happens on a timer, so the scroll position is checked only after that
  // timer ends.
  EXPECT_TRUE(editor_->HasTimer(CMacroControlUI::kScrollTimer));
  QElapsedTimer clock;
  clock.start();
  // Runs the event loop for up to two seconds, until the editor drops the scroll timer.
  while (editor_->HasTimer(CMacroControlUI::kScrollTimer) && clock.elapsed() < 2000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(editor_->HasTimer(CMacroControlUI::kScrollTimer));
  EXPECT_GT(editor_->ActionList()->GetScrollPos(), 0);
  // Buttons and menu items are not limited.
  editor_->InsertMouseStep(kMsgLeftDown, 0);
  EXPECT_EQ(editor_->StepCount(), 4001);
}

TEST_F(MacroControlTest, InsertedMouseStepsFollowTheSelectedRow) {
  Select(0);
  // The menu's "left_click" on an empty list, fixed delay at its start value.
  editor_->InsertMouseStep(kMsgLeftDown, 0);
  EXPECT_EQ(editor_->SelectedStep(), -1);
  editor_->InsertMouseStep(kMsgLeftUp, 0);
  EXPECT_EQ(editor_->SelectedStep(), 1);
  EXPECT_EQ(Saved(), (std::vector<Step>{{1, 1, "down", "50"}, {1, 1, "up", "50"}}));

  struct Case {
    unsigned message;
    int variant;
    const wchar_t* edit;
    const wchar_t* distance;
    Step step;
  };
  // The distance edits give the button: "300" gives 44, which is 300 mod 256; "12px" gives 12; an
  // empty edit gives 0. Left and up moves are "down", right and down moves are "up".
  const Case cases[] = {
      {kMsgMouseMove, 1, L"mouse_x_right_edit", L"300", {4, 44, "up", "50"}},
      {kMsgMouseMove, 0, L"mouse_x_left_edit", L"12px", {4, 12, "down", "50"}},
      {kMsgMouseMove, 2, L"mouse_y_up_edit", L"", {5, 0, "down", "50"}},
      {kMsgMouseMove, 3, L"mouse_y_down_edit", L"255", {5, 255, "up", "50"}},
      {kMsgXDown, 0, nullptr, nullptr, {1, 16, "down", "50"}},
      {kMsgXUp, 1, nullptr, nullptr, {1, 8, "up", "50"}},
      {kMsgMiddleDown, 0, nullptr, nullptr, {1, 4, "down", "50"}},
      {kMsgRightUp, 0, nullptr, nullptr, {1, 2, "up", "50"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.message << "/" << c.variant);
    editor_->DeleteAllSteps();
    // Only the edit named in the case is set; the other distance edits keep whatever earlier cases
    // left.
    if (c.edit) SetEdit(c.edit, c.distance);
    editor_->InsertMouseStep(c.message, c.variant);
    ASSERT_EQ(Saved(), std::vector<Step>{c.step});
    if (c.message == kMsgMouseMove) {
      // Move rows show their distance as text in the text style, not a key name.
      EXPECT_EQ(editor_->StepActionText(0), std::to_wstring(c.step.button));
      EXPECT_EQ(editor_->StepActionStyle(0), L"macro_label_text_style");
    }
  }
  // Between rows: after the selected one, which then is the new row.
  LoadSteps({{10, 4, "down", "1"}, {10, 4, "up", "2"}});
  editor_->ActionList()->SelectItem(0, false, false);
  editor_->InsertMouseStep(kMsgLeftDown, 0);
  EXPECT_EQ(editor_->SelectedStep(), 1);
  EXPECT_EQ(Saved()[1], (Step{1, 1, "down", "50"}));
  // The wheel never becomes a step.
  editor_->InsertMouseStep(kMsgWheel, 0);
  EXPECT_EQ(editor_->StepCount(), 3);
}

// The fixed-delay edit is read only when a fixed-mode recording starts, and is held to 65535.
TEST_F(MacroControlTest, TheFixedDelayIsTakenWhenAFixedRecordingStarts) {
  SetEdit(L"macro_fixed_time_edit", L"70000");
  editor_->BeginRecording(1);  // measured: the edit is not read
  editor_->EndRecording();
  // Mode 1 leaves the delay at its start value of 50.
  EXPECT_EQ(editor_->FixedDelay(), 50u);
  editor_->BeginRecording(2);
  editor_->EndRecording();
  // The held value is written back into the edit, so the edit and the stored delay agree.
  EXPECT_EQ(editor_->FixedDelay(), 65535u);
  EXPECT_EQ(editor_->FindSubControl(L"macro_fixed_time_edit")->GetText(), L"65535");
}

// Stored delays are limited to 0..65535 when loaded: "70000" and "-3" both show as 65535, "12abc"
// as 12, and a number or an empty text as 0.
TEST_F(MacroControlTest, LoadingShowsStoredDelaysWithinRangeAndSavingWritesThem) {
  WriteDoc("dev/g0.mac", R"({"Events": [
      {"Type": 10, "Action": "down", "Button": 4, "Delay": "70000"},
      {"Type": 9, "Action": "up", "Button": 16, "Delay": "-3"},
      {"Type": 1, "Action": "down", "Button": 8, "Delay": 0},
      {"Type": 4, "Action": "down", "Button": 30, "Delay": "12abc"},
      {"Type": 5, "Action": "up", "Button": 7, "Delay": ""}]})");
  Select(0);
  EXPECT_TRUE(editor_->FindSubControl(L"macro_action_layout")->IsEnabled());
  const std::vector<std::wstring> names = {L"keyboard_key_A", L"keyboard_key_RCtrl",
                                           L"mouse_key_back", L"mouse_move_to_left_text",
                                           L"mouse_move_to_down_text"};
  // These are the texts shown after loading, and the save below writes the same values back as
  // text.
  const std::vector<std::wstring> delays = {L"65535", L"65535", L"0", L"12", L"0"};
  ASSERT_EQ(editor_->StepCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(editor_->StepName(i), names[i]) << i;
    EXPECT_EQ(editor_->StepDelayText(i), delays[i]) << i;
  }
  EXPECT_EQ(editor_->StepActionText(3), L"30");
  EXPECT_EQ(editor_->StepActionStyle(0), L"macro_label_down_style");
  EXPECT_EQ(editor_->StepActionStyle(1), L"macro_label_up_style");
  // After a save every delay on disk is text within range, including the one stored as the number
  // 0.
  EXPECT_EQ(Saved(), (std::vector<Step>{{10, 4, "down", "65535"},
                                        {9, 16, "up", "65535"},
                                        {1, 8, "down", "0"},
                                        {4, 30, "down", "12"},
                                        {5, 7, "up", "0"}}));

  // A broken file shows no steps; nothing selected empties the list.
  WriteDoc("dev/g1.mac", "{ not json");
  // Selecting the macro with the broken file empties the list instead of keeping g0's rows.
  Select(1);
  EXPECT_EQ(editor_->StepCount(), 0);
  Select(0);
  // Clearing the name list selection and loading again leaves an empty step list.
  editor_->NameList()->SelectItem(-1, false, false);
  editor_->LoadSelectedMacro();
  EXPECT_EQ(editor_->StepCount(), 0);
}

// Each case reloads the three rows and selects one directly, then checks the selection and the
// saved order.
TEST_F(MacroControlTest, RowOperationsMoveTheSelectedRow) {
  const std::vector<Step> s = {{10, 4, "down", "1"}, {10, 5, "down", "2"}, {10, 6, "down", "3"}};
  struct Case {
    const char* what;
    // A plain function pointer, so each case's lambda must capture nothing.
    void (*op)(CMacroControlUI&);
    int selected;
    std::vector<Step> rows;
    int selectedAfter;
  };
  // Moves stop at the list's ends without changing anything; a moved row stays selected, a deleted
  // one leaves no selection.
  const Case cases[] = {
      {"up", [](CMacroControlUI& e) { e.MoveStepUp(); }, 2, {s[0], s[2], s[1]}, 1},
      {"up at the top", [](CMacroControlUI& e) { e.MoveStepUp(); }, 0, s, 0},
      {"down", [](CMacroControlUI& e) { e.MoveStepDown(); }, 0, {s[1], s[0], s[2]}, 1},
      {"down at the bottom", [](CMacroControlUI& e) { e.MoveStepDown(); }, 2, s, 2},
      {"to top", [](CMacroControlUI& e) { e.MoveStepToTop(); }, 2, {s[2], s[0], s[1]}, 0},
      {"to bottom", [](CMacroControlUI& e) { e.MoveStepToBottom(); }, 0, {s[1], s[2], s[0]}, 2},
      {"to bottom without a selection", [](CMacroControlUI& e) { e.MoveStepToBottom(); }, -1, s,
       -1},
      {"delete", [](CMacroControlUI& e) { e.DeleteStep(); }, 1, {s[0], s[2]}, -1},
      {"delete all", [](CMacroControlUI& e) { e.DeleteAllSteps(); }, 1, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadSteps(s);
    editor_->ActionList()->SelectItem(c.selected, false, false);
    // Runs the operation on the editor shown; Saved then writes the result to g0's file.
    c.op(*editor_);
    EXPECT_EQ(editor_->SelectedStep(), c.selectedAfter);
    EXPECT_EQ(Saved(), c.rows);
  }
}

// Each name operation changes macro.config and the name list together.
TEST_F(MacroControlTest, NewRenameAndDeleteKeepTheListInStepWithTheLibrary) {
  // The new macro is appended to both, and the guid written to the index is the one stored on its
  // list item.
  EXPECT_EQ(editor_->AddNewMacro(), L"macro_1");
  EXPECT_EQ(editor_->SelectedMacroIndex(), 2);
  EXPECT_EQ(editor_->GetMacroNames().back(), L"macro_1");
  const Json::Value index = ReadDoc("dev/macro.config");
  ASSERT_EQ(index["MacroInfo"].size(), 3u);
  EXPECT_EQ(WideFromUtf8(index["MacroInfo"][2]["Guid"].asString()),
            editor_->NameList()->GetItemAt(2)->GetUserData());

  struct Case {
    const wchar_t* text;
    std::wstring name;
    int index;
  };
  Select(0);
  // Names are compared regardless of letter case, against every macro including the selected one;
  // blank text gives index −1.
  const Case cases[] = {
      {L"   ", L"", -1},    // blank: nothing, no message
      {L"JUMP", L"", 0},    // its own name in other letters: refused
      {L"reload", L"", 0},  // another macro's name: refused
      {L"Dash", L"Dash", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromWCharArray(c.text).toStdString());
    SetEdit(L"macro_edit_macroname", c.text);
    const MacroRenameResult r = editor_->RenameSelectedMacro();
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.index, c.index);
    // Refusals are not failures; failed is kept for writes that did not reach the disk.
    EXPECT_FALSE(r.failed);
  }
  EXPECT_EQ(ReadDoc("dev/macro.config")["MacroInfo"][0]["MacroName"].asString(), "Dash");
  // The name edit is empty once the rename to "Dash" has gone through.
  EXPECT_EQ(editor_->FindSubControl(L"macro_edit_macroname")->GetText(), L"");
  editor_->NameList()->SelectItem(-1, false, false);
  SetEdit(L"macro_edit_macroname", L"Other");
  // With no macro selected there is nothing to rename, whatever the edit holds.
  EXPECT_EQ(editor_->RenameSelectedMacro().index, -1);

  // Deleting selects the first macro; the last one gone disables the tools.
  WriteDoc("dev/g1.mac", R"({"Events": [{"Type": 10, "Action": "down", "Button": 4}]})");
  Select(0);
  // Deleting returns the index now selected, 0, and removes the macro's event file along with its
  // index entry.
  EXPECT_EQ(editor_->DeleteSelectedMacro(), 0);
  EXPECT_FALSE(Exists("dev/g0.mac"));
  EXPECT_EQ(editor_->SelectedMacroIndex(), 0);
  // The newly selected macro's steps are loaded at once: g1 was written with one step above.
  EXPECT_EQ(editor_->StepCount(), 1);  // Reload's step
  EXPECT_EQ(editor_->GetMacroNames(), (std::vector<std::wstring>{L"Reload", L"macro_1"}));
  EXPECT_EQ(editor_->DeleteSelectedMacro(), 0);
  EXPECT_EQ(editor_->DeleteSelectedMacro(), 0);
  // Three macros give three deletions returning 0; the fourth finds none and returns −1.
  EXPECT_EQ(editor_->DeleteSelectedMacro(), -1);
  EXPECT_EQ(ReadDoc("dev/macro.config")["MacroInfo"].size(), 0u);
  EXPECT_FALSE(editor_->FindSubControl(L"macro_action_layout")->IsEnabled());
  EXPECT_FALSE(editor_->FindSubControl(L"macro_btn_export")->IsEnabled());
}

// Fifty macros fill the library: adding and importing both return an empty name.
TEST_F(MacroControlTest, AFullLibraryTakesNoNewOrImportedMacro) {
  Json::Value index;
  // Guids g0..g49 include the fixture's g0 and g1, but only the index is read here.
  for (int i = 0; i < 50; ++i) {
    index["MacroInfo"][i]["MacroName"] = "m" + std::to_string(i);
    index["MacroInfo"][i]["Guid"] = "g" + std::to_string(i);
  }
  WriteDoc("dev/macro.config", index.toStyledString());
  WriteDoc("in.mac", R"({"Events": []})");
  editor_->FillMacroList();
  EXPECT_EQ(editor_->AddNewMacro(), L"");
  EXPECT_EQ(editor_->ImportMacro(PathOf("in.mac")), L"");
  // A full library is not an error, so no message is set.
  EXPECT_TRUE(editor_->LastError().empty());
  // The index is left exactly as written.
  EXPECT_EQ(ReadDoc("dev/macro.config"), index);
}

// Importing copies the chosen file into the library as a new macro; exporting copies the selected
// macro's event file back out.
TEST_F(MacroControlTest, ImportAndExportCopyTheEventFile) {
  const std::string text = R"({"MacroName": "Elsewhere", "Events": [
      {"Type": 10, "Action": "down", "Button": 4, "Delay": "9"}]})";
  WriteDoc("in.mac", text);
  // An empty path imports nothing.
  EXPECT_EQ(editor_->ImportMacro(""), L"");
  // The name comes from the editor's own numbering, not from the file's "MacroName", and the new
  // macro is selected with its one step.
  EXPECT_EQ(editor_->ImportMacro(PathOf("in.mac")), L"macro_1");
  EXPECT_EQ(editor_->SelectedMacroIndex(), 2);
  EXPECT_EQ(editor_->StepCount(), 1);
  // Not a macro file: nothing is added.
  WriteDoc("bad.mac", "[1, 2]");
  EXPECT_EQ(editor_->ImportMacro(PathOf("bad.mac")), L"");
  EXPECT_EQ(editor_->GetMacroNames().size(), 3u);

  // The imported macro is still selected, so its file is the one written out.
  ASSERT_TRUE(editor_->ExportMacro(PathOf("out.mac")));
  std::string copied;
  ASSERT_TRUE(ReadFileBytes(PathOf("out.mac"), copied));
  // Equal byte for byte, so neither import nor export rewrote the text.
  EXPECT_EQ(copied, text);
  editor_->NameList()->SelectItem(-1, false, false);
  // With no macro selected, export fails and creates no file.
  EXPECT_FALSE(editor_->ExportMacro(PathOf("none.mac")));
  EXPECT_FALSE(Exists("none.mac"));
}

// Writes that fail are reported and leave the files as they were.
TEST_F(MacroControlTest, FailedWritesAreReportedAndChangeNothing) {
  WriteDoc("dev/g0.mac",
           R"({"Events": [{"Type": 10, "Action": "down", "Button": 4, "Delay": "1"}]})");
  Select(0);
  const Json::Value index = ReadDoc("dev/macro.config");
  const Json::Value events = ReadDoc("dev/g0.mac");
  // Makes the device folder read-only for the rest of the test; some environments still allow
  // writes, hence the check below.
  ReadOnlyFolder readOnly(PathOf("dev"));
  if (!readOnly.Effective()) GTEST_SKIP() << "writes cannot be refused here";

  // The inserted row is only in memory until a save tries to write it.
  editor_->InsertMouseStep(kMsgLeftDown, 0);
  EXPECT_FALSE(editor_->SaveCurrentMacro());
  // The error message names the event file that could not be written.
  EXPECT_NE(editor_->LastError().find("g0.mac"), std::string::npos) << editor_->LastError();
  EXPECT_EQ(editor_->AddNewMacro(), L"");
  EXPECT_FALSE(editor_->LastError().empty());
  SetEdit(L"macro_edit_macroname", L"Dash");
  const MacroRenameResult r = editor_->RenameSelectedMacro();
  EXPECT_TRUE(r.failed);
  // A failed rename leaves the old name on the list row.
  EXPECT_EQ(editor_->NameList()->GetItemAt(0)->GetText(), L"Jump");
  EXPECT_EQ(editor_->DeleteSelectedMacro(), -1);
  EXPECT_FALSE(editor_->LastError().empty());
  EXPECT_EQ(editor_->GetMacroNames(), (std::vector<std::wstring>{L"Jump", L"Reload"}));
  // The index and g0's event file read back exactly as they were before the folder was made
  // read-only.
  EXPECT_EQ(ReadDoc("dev/macro.config"), index);
  EXPECT_EQ(ReadDoc("dev/g0.mac"), events);
}

// A save goes through the library's writer, which replaces the file whole:
// a process killed at any moment of a save leaves the old or the new file.
TEST_F(MacroControlTest, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  // An explicit save first writes the file in the editor's own format, so every later state on
  // disk comes from a complete save.
  LoadSteps({{10, 4, "down", "100"}, {10, 4, "up", "0"}});
  ASSERT_TRUE(editor_->SaveCurrentMacro());
  // Static so the captureless lambda can count without capturing anything.
  static int steps = 0;
  SetFileStepHook([] { ++steps; });
  ASSERT_TRUE(editor_->SaveCurrentMacro());
  SetFileStepHook(nullptr);
  // At least four hook calls in one save.
  EXPECT_GE(steps, 4);  // temporary file, written, flushed, renamed

  // Each save in the child writes the delay set through this control, which flips between "100"
  // and "200".
  CControlUI* delay = editor_->FindSubControl(L"macro_delay");
  ASSERT_NE(delay, nullptr);
  // A fixed seed, so the kill times repeat from run to run.
  std::mt19937 random(12345);
  for (int round = 0; round < 20; ++round) {
    // The child shares the editor and files at the moment of the fork and saves without end until
    // the parent kills it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves this loop, so it never returns into the test; SIGKILL is its only way
    // out.
    if (child == 0) {
      for (int i = 0;; ++i) {
        delay->SetText(i % 2 ? L"100" : L"200");
        editor_->SaveCurrentMacro();
      }
    }
    ::usleep(std::uniform_int_distribution<int>(200, 20000)(random));
    ::kill(child, SIGKILL);
    // Waiting reaps the child before the file is read, so no save is still under way.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Whatever moment the kill hit, the file must parse as a whole document.
    const Json::Value doc = ReadDoc("dev/g0.mac");
    // A torn write would fail to parse as an object or lose events.
    ASSERT_TRUE(doc.isObject()) << "round " << round;
    ASSERT_EQ(doc["Events"].size(), 2u) << "round " << round;
    const std::string first = doc["Events"][0]["Delay"].asString();
    // Either the text of an earlier save or of the latest one; nothing else can appear.
    EXPECT_TRUE(first == "100" || first == "200") << first;
    // The saved file also carries the macro's name.
    EXPECT_EQ(doc["MacroName"].asString(), "Jump");
  }
}

}  // namespace
