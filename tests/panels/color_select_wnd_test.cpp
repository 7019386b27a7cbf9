// The colour picker built from the program's skin, headless: colours chosen
// from the palette, a preset or the edits land in the selected collect slot
// and its file; the edits' clipping; collected colours surviving a new
// dialog; the user file seeded from the shipped copy; a failed write; how the
// dialog ends; and the Tab chain.

#include "panels/color_select_wnd.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "panels/toolkit/button.h"
#include "panels/toolkit/color_palette.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "profiles/small_config.h"
#include "tests/panels/qt_test_env.h"
#include "tests/support/debug_capture.h"

namespace {

const std::string kShipped =
    std::string(RUVEMO_SOURCE_DIR) + "/DefaultData/color_option_info.config";

// Each test gets a fresh temporary folder whose user option file does not exist yet, so the dialog
// starts from the shipped copy unless the test stores slots first.
class ColorSelectWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX part of pattern in place, so pattern holds the created folder's
    // name afterwards; a null return means no folder was made.
    char pattern[] = "/tmp/ruvemo-picker-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    user_ = folder_ + "/color_option_info.config";
    // The resource manager is one process-wide instance, so every test points it at the source
    // tree's skin folder again before loading res.xml.
    auto& res = CResourceManager::GetInstance();
    res.SetResourcePath(WideFromUtf8(std::string(RUVEMO_SOURCE_DIR) + "/skin/"));
    ASSERT_TRUE(res.LoadResource(L"res.xml"));
  }
  void TearDown() override {
    // The dialog is destroyed before its folder is removed, so it no longer holds the user file
    // when the file is deleted.
    wnd_.reset();
    std::filesystem::remove_all(folder_);
  }
  // A new dialog over the user file, showing `colour` as the opener does.
  void Open(uint32_t colour, const std::string& user = {}) {
    // The previous dialog, for example the one from the last loop iteration, is destroyed before
    // the new one reads the user file.
    wnd_.reset();
    wnd_ = std::make_unique<CColorSelectWnd>();
    // An empty user argument means the fixture's file; AFailedWriteIsReportedAndTheDialogGoesOn
    // passes a path it cannot write.
    wnd_->SetOptionFiles(user.empty() ? user_ : user, kShipped);
    ASSERT_TRUE(wnd_->Create(nullptr, L"PalletDialog", 0, UI_WNDSTYLE_EX_TOOLWINDOW));
    wnd_->SetCurrentColour(colour);
    wnd_->ShowSevenColour(false);
    wnd_->ShowWindow(true, false);
    // Without this event pass the queued "windowinit" would not have run, and slots and edits
    // would still be unfilled when the test reads them.
    QCoreApplication::processEvents();  // "windowinit"
  }
  // The user file with collect slot `slot` holding `colour`.
  void StoreSlot(int slot, uint32_t colour) {
    // The document is built from the shipped file, not the current user file, so only the named
    // slot differs from the shipped contents.
    Json::Value doc = ReadJson(kShipped);
    Json::Value& s = doc["coloroptioninfo"]["palletDialogcollectcoloroption"][slot];
    s["color"] = FormatArgb(colour);
    // UserData "1" marks a slot as collected; an untouched shipped slot reads back as "00000000/"
    // (see the first test).
    s["UserData"] = "1";
    ASSERT_EQ(WriteJson(user_, doc), 0);
  }
  // EXPECT_NE records a failure naming the control but still hands the null pointer back, whether
  // the name is unknown or the control has another type.
  template <class T = CControlUI>
  T* Find(const std::wstring& name) const {
    auto* c = dynamic_cast<T*>(wnd_->GetPaintManager().FindControl(name));
    EXPECT_NE(c, nullptr) << Utf8FromWide(name);
    return c;
  }
  COptionUI* Slot(int i) const {
    return Find<COptionUI>(L"collect_color_option_" + std::to_wstring(i));
  }
  COptionUI* Preset(int i) const { return Find<COptionUI>(L"color_option_" + std::to_wstring(i)); }
  CEditUI* Edit(const wchar_t* name) const { return Find<CEditUI>(name); }
  uint32_t Preview() const { return Find(L"color_show_btn")->GetBkColor(); }
  // Sends a notification such as "killfocus" straight through the paint manager, so the test needs
  // no real change of focus.
  void Send(CControlUI* control, const wchar_t* type) {
    wnd_->GetPaintManager().SendNotify(control, type, 0, 0, false);
  }
  void SetEdits(const wchar_t* r, const wchar_t* g, const wchar_t* b) {
    Edit(L"color_edit_r")->SetText(r);
    Edit(L"color_edit_g")->SetText(g);
    Edit(L"color_edit_b")->SetText(b);
  }
  // Gives the three edits as "r,g,b", e.g. "17,0,51", for comparing with a case's expected text.
  std::wstring Edits() const {
    return Edit(L"color_edit_r")->GetText() + L"," + Edit(L"color_edit_g")->GetText() + L"," +
           Edit(L"color_edit_b")->GetText();
  }
  // Slot i as the file has it: colour and user data.
  std::string StoredSlot(int i) const {
    // The file is read again on each call, so this shows what the dialog wrote to disk, not what
    // it holds in memory.
    const Json::Value slot =
        ReadJson(user_)["coloroptioninfo"]["palletDialogcollectcoloroption"][i];
    return slot["color"].asString() + "/" + slot["UserData"].asString();
  }

  std::string folder_;
  std::string user_;
  std::unique_ptr<CColorSelectWnd> wnd_;
};

enum class Source { kPalette, kPreset, kEdits };
enum class SlotChoice { kFilled, kEmpty, kNone };

// Runs all nine pairs of source and slot choice; each pair stores slot 3, opens a new dialog and
// removes the user file at the end.
TEST_F(ColorSelectWndTest, AChosenColourGoesIntoTheSelectedSlotAndItsFileOrOnlyIntoThePreview) {
  constexpr uint32_t kKept = 0xFF123456;
  // Slot 3 starts filled with kKept; slot 7 starts empty and is shown white, 0xFFFFFFFF.
  constexpr int kFilled = 3, kEmpty = 7;
  for (Source source : {Source::kPalette, Source::kPreset, Source::kEdits}) {
    for (SlotChoice choice : {SlotChoice::kFilled, SlotChoice::kEmpty, SlotChoice::kNone}) {
      SCOPED_TRACE(testing::Message() << "source " << static_cast<int>(source) << ", slot "
                                      << static_cast<int>(choice));
      StoreSlot(kFilled, kKept);
      Open(0xFF000000);
      ASSERT_EQ(Slot(kFilled)->GetBkColor(), kKept);
      ASSERT_EQ(Slot(kEmpty)->GetBkColor(), 0xFFFFFFFFu);
      // For kNone slot is still set to kEmpty, but it is read only on the paths where a slot was
      // chosen.
      const int slot = choice == SlotChoice::kFilled ? kFilled : kEmpty;
      if (choice != SlotChoice::kNone) {
        ASSERT_TRUE(Slot(slot)->Activate());
        // A filled slot shows its colour; an empty one changes nothing yet.
        EXPECT_EQ(Preview(), choice == SlotChoice::kFilled ? kKept : 0xFF000000u);
      }

      uint32_t chosen = 0;
      switch (source) {
        case Source::kPalette: {
          auto* palette = Find<CColorPaletteUI>(L"Pallet");
          // The palette is resized so that (150, 40) lies inside it; the expected colour is read
          // at that point before the click, so it does not depend on the palette image.
          palette->resize(200, 180);
          const QPoint at(150, 40);
          chosen = palette->ColorAt(at);
          QTest::mouseClick(palette, Qt::LeftButton, {}, at);
          break;
        }
        case Source::kPreset:
          chosen = Preset(9)->GetBkColor();
          ASSERT_TRUE(Preset(9)->Activate());
          break;
        case Source::kEdits:
          // 10, 20 and 30 are 0x0A, 0x14 and 0x1E, with alpha 0xFF.
          chosen = 0xFF0A141E;
          SetEdits(L"10", L"20", L"30");
          Send(Edit(L"color_edit_b"), L"killfocus");
          break;
      }
      EXPECT_EQ(Preview(), chosen);
      // Each channel is shown in decimal: 0xFF0A141E gives "10,20,30".
      EXPECT_EQ(Edits(), std::to_wstring(chosen >> 16 & 0xFF) + L"," +
                             std::to_wstring(chosen >> 8 & 0xFF) + L"," +
                             std::to_wstring(chosen & 0xFF));
      if (choice == SlotChoice::kNone) {
        EXPECT_EQ(Slot(kFilled)->GetBkColor(), kKept);
        EXPECT_EQ(Slot(kEmpty)->GetBkColor(), 0xFFFFFFFFu);
        EXPECT_EQ(StoredSlot(kFilled), FormatArgb(kKept) + "/1");
        // An untouched empty slot stays "00000000" with no user data on disk even though it is
        // shown white.
        EXPECT_EQ(StoredSlot(kEmpty), "00000000/");
      } else {
        EXPECT_EQ(Slot(slot)->GetBkColor(), chosen);
        EXPECT_EQ(Slot(slot)->GetSelectedBkColor(), chosen);
        EXPECT_EQ(Slot(slot)->GetUserData(), L"1");
        EXPECT_EQ(StoredSlot(slot), FormatArgb(chosen) + "/1");
        // Only the chosen slot changes; the other keeps its starting colour.
        const int other = slot == kFilled ? kEmpty : kFilled;
        EXPECT_EQ(Slot(other)->GetBkColor(), other == kFilled ? kKept : 0xFFFFFFFFu);
      }
      // What the preview shows is what "okbtn" confirms.
      ASSERT_TRUE(Find(L"okbtn")->Activate());
      EXPECT_EQ(wnd_->ResultColour(), chosen);
      std::filesystem::remove(user_);
    }
  }
}

// Every case opens at 0xFF112233, which is 17,34,51: an empty edit reads as 0, while 300 and 999
// are clipped to 255.
TEST_F(ColorSelectWndTest, EditsAreClippedAndAnEmptyEditReadsAsZero) {
  struct Case {
    const wchar_t* edit;
    const wchar_t* text;
    const wchar_t* shown;  // all three edits afterwards
    uint32_t colour;
  };
  const Case cases[] = {
      {L"color_edit_g", L"", L"17,0,51", 0xFF110033},
      {L"color_edit_r", L"300", L"255,34,51", 0xFFFF2233},
      {L"color_edit_b", L"999", L"17,34,255", 0xFF1122FF},
      {L"color_edit_g", L"0", L"17,0,51", 0xFF110033},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8FromWide(c.edit) + " = '" + Utf8FromWide(c.text) + "'");
    Open(0xFF112233);
    Edit(c.edit)->SetText(c.text);
    Send(Edit(c.edit), L"killfocus");
    EXPECT_EQ(Edits(), c.shown);
    EXPECT_EQ(wnd_->CurrentColour(), c.colour);
    EXPECT_EQ(Preview(), c.colour);
  }
}

// Slot 5 receives preset 2's yellow and slot 6 receives 1,2,3 from the edits; the dialog is then
// closed with closebtn rather than confirmed.
TEST_F(ColorSelectWndTest, CollectedColoursAndThePresetSurviveANewDialogWithNoSlotCurrent) {
  Open(0xFF000000);
  ASSERT_TRUE(Slot(5)->Activate());
  ASSERT_TRUE(Preset(2)->Activate());  // yellow into slot 5
  ASSERT_TRUE(Slot(6)->Activate());
  SetEdits(L"1", L"2", L"3");
  Send(Edit(L"color_edit_r"), L"killfocus");
  ASSERT_TRUE(Find(L"closebtn")->Activate());

  Open(0xFF000000);
  // The colours were stored although the dialog was not confirmed; a slot that is not current has
  // no border.
  EXPECT_EQ(Slot(5)->GetBkColor(), 0xFFFFFF00u);
  EXPECT_EQ(Slot(5)->GetBorderSize(), 0);
  EXPECT_EQ(Slot(6)->GetBkColor(), 0xFF010203u);
  EXPECT_EQ(Slot(6)->GetUserData(), L"1");
  EXPECT_EQ(Slot(7)->GetBkColor(), 0xFFFFFFFFu);
  // The preset choice is remembered across dialogs, while no collect slot is current.
  EXPECT_EQ(wnd_->PresetIndex(), 2);
  EXPECT_EQ(wnd_->CollectedIndex(), -1);
  for (int i = 0; i < CColorSelectWnd::kSwatches; ++i) EXPECT_FALSE(Slot(i)->IsSelected()) << i;
  // With no slot current a preset changes no slot.
  ASSERT_TRUE(Preset(0)->Activate());
  EXPECT_EQ(Slot(5)->GetBkColor(), 0xFFFFFF00u);
  EXPECT_EQ(StoredSlot(5), "FFFFFF00/1");
  // Choosing preset 0 is written to the file at once, even though no slot took its colour.
  EXPECT_EQ(ReadJson(user_)["coloroptioninfo"]["palletDialogcoloroption_selectitem"].asInt(), 0);
}

TEST_F(ColorSelectWndTest, AMissingOrBrokenUserFileIsReplacedByTheShippedCopy) {
  // nullptr stands for a missing file; the others are unparsable text, an empty object and a wrong
  // type under "coloroptioninfo".
  const char* contents[] = {nullptr, "not json {", "{}", "{\"coloroptioninfo\": 3}"};
  for (const char* content : contents) {
    SCOPED_TRACE(content != nullptr ? content : "(missing)");
    std::filesystem::remove(user_);
    if (content != nullptr) {
      ASSERT_EQ(WriteFileAtomic(user_, content), 0);
    }
    Open(0xFF000000);
    EXPECT_EQ(ReadJson(user_), ReadJson(kShipped));
    // Slot 0 of the shipped copy is empty, so it is shown white.
    EXPECT_EQ(Slot(0)->GetBkColor(), 0xFFFFFFFFu);
  }
}

TEST_F(ColorSelectWndTest, AFailedWriteIsReportedAndTheDialogGoesOn) {
  // The parent folder does not exist, so every write to this path fails.
  const std::string unwritable = folder_ + "/no-such-folder/color_option_info.config";
  DebugCapture debug;
  Open(0xFF000000, unwritable);
  // Opening already tries to store the shipped copy, and that failed write is logged.
  EXPECT_TRUE(debug.Contains("colour picker"));
  ASSERT_TRUE(Slot(0)->Activate());
  ASSERT_TRUE(Preset(1)->Activate());
  EXPECT_TRUE(debug.Contains("presets not stored"));
  EXPECT_TRUE(debug.Contains("collected colours not stored"));
  // Although nothing could be written, the slot and preview still take the preset's colour.
  EXPECT_EQ(Slot(0)->GetBkColor(), Preset(1)->GetBkColor());
  EXPECT_EQ(Preview(), Preset(1)->GetBkColor());
  EXPECT_FALSE(std::filesystem::exists(unwritable));
}

TEST_F(ColorSelectWndTest, TheDialogEndsWithItsResult) {
  struct Case {
    const char* what;
    std::function<void(CColorSelectWnd&)> act;
    int result;
  };
  // The returned action activates the named control without checking that it was found.
  auto click = [](const wchar_t* name) {
    return [name](CColorSelectWnd& w) { w.GetPaintManager().FindControl(name)->Activate(); };
  };
  auto key = [](Qt::Key k) { return [k](CColorSelectWnd& w) { QTest::keyClick(&w, k); }; };
  const Case cases[] = {
      {"okbtn", click(L"okbtn"), kColourPickerConfirmed},
      {"closebtn", click(L"closebtn"), kColourPickerClosed},
      {"laterbtn", click(L"laterbtn"), kColourPickerClosed},
      {"Return", key(Qt::Key_Return), kColourPickerConfirmed},
      {"Escape", key(Qt::Key_Escape), kColourPickerClosed},
      {"window manager", [](CColorSelectWnd& w) { w.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); },
       kColourPickerClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(0xFF336699);
    // A zero time-out queues the action so that it runs inside ShowModal's event loop; called
    // directly, it would run before the loop starts.
    QTimer::singleShot(0, wnd_.get(), [&] { c.act(*wnd_); });
    EXPECT_EQ(wnd_->ShowModal(), c.result);
    // A confirmed dialog returns the opening colour unchanged; any other ending gives 0.
    EXPECT_EQ(wnd_->ResultColour(), c.result == kColourPickerConfirmed ? 0xFF336699u : 0u);
  }
  // Return in an edit takes the typed number before it confirms.
  Open(0xFF336699);
  // "1" replaces red 0x33, so 0xFF336699 becomes 0xFF016699 only if the edit is read before
  // confirming.
  QTimer::singleShot(0, wnd_.get(), [&] {
    CEditUI* red = Edit(L"color_edit_r");
    red->SetText(L"1");
    QTest::keyClick(red->LineEdit(), Qt::Key_Return);
  });
  EXPECT_EQ(wnd_->ShowModal(), kColourPickerConfirmed);
  EXPECT_EQ(wnd_->ResultColour(), 0xFF016699u);
}

TEST_F(ColorSelectWndTest, TabReachesTheSwatchesTheSlotsAndTheEdits) {
  Open(0xFF000000);
  // The window must be shown and active before key clicks reach the focused widget.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd_.get()));
  wnd_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(wnd_.get()));
  std::set<std::wstring> reached;
  // Each Tab is followed by a walk up from the focused widget to the nearest named control, since
  // focus may rest on an inner widget such as an edit's line edit.
  for (int i = 0; i < 80; ++i) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : wnd_.get(), Qt::Key_Tab);
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
      if (auto* c = dynamic_cast<CControlUI*>(w); c != nullptr && !c->GetName().empty()) {
        reached.insert(c->GetName());
        break;
      }
    }
  }
  // Only the first and last of each row of twenty are checked, along with the three edits and two
  // buttons.
  for (const wchar_t* name :
       {L"color_edit_r", L"color_edit_g", L"color_edit_b", L"color_option_0", L"color_option_19",
        L"collect_color_option_0", L"collect_color_option_19", L"okbtn", L"laterbtn"})
    EXPECT_TRUE(reached.count(name)) << Utf8FromWide(name);
}

// Open passes false to ShowSevenColour, so the option starts disabled and its layout hidden.
TEST_F(ColorSelectWndTest, TheSevenColourOptionShowsOnlyWhenOfferedAndAnyColourClearsIt) {
  Open(0xFF000000);
  auto* option = Find<COptionUI>(L"7color");
  EXPECT_FALSE(option->IsEnabled());
  EXPECT_FALSE(Find(L"7color_layout")->IsVisible());
  wnd_->ShowSevenColour(true);
  ASSERT_TRUE(option->Activate());
  EXPECT_TRUE(wnd_->SevenColour());
  EXPECT_EQ(Find(L"color_show_btn")->GetBkImage(), L"common/base1.png");
  ASSERT_TRUE(Preset(3)->Activate());
  EXPECT_FALSE(wnd_->SevenColour());
  EXPECT_FALSE(option->IsSelected());
  EXPECT_EQ(Find(L"color_show_btn")->GetBkImage(), L"");
}

// 144 is 1.5 × 96, so the window grows by 3/2; 100 is refused with an error message, and the
// dialog falls back to 96 and its base size.
TEST_F(ColorSelectWndTest, OnlyTheKnownScalesAreTaken) {
  Open(0xFF000000);
  const QSize base = wnd_->size();
  EXPECT_EQ(wnd_->SetDPI(144), 144);
  EXPECT_EQ(wnd_->size(), base * 3 / 2);
  DebugCapture debug;
  EXPECT_EQ(wnd_->SetDPI(100), 96);
  EXPECT_TRUE(debug.Contains("SET_WND DPI SET ERROR"));
  EXPECT_EQ(wnd_->size(), base);
}

}  // namespace
