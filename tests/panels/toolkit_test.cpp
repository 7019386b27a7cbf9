// The toolkit layer: building from layouts, lookup, attributes, notifications,
// timers, language texts, menus, modal windows and the tray icon.

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <functional>

#include "panels/toolkit/button.h"
#include "panels/toolkit/color_palette.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/menu.h"
#include "panels/toolkit/progress.h"
#include "panels/toolkit/resource_manager.h"
#include "panels/toolkit/rich_edit.h"
#include "panels/toolkit/text_fit.h"
#include "panels/toolkit/tray_icon.h"
#include "panels/toolkit/window_impl.h"
#include "tests/panels/qt_test_env.h"

namespace {

// The message id the tray icon is made with; the tray test expects the window to receive it with
// the icon's id.
constexpr UINT kTrayMessage = WM_USER + 1;

// A window whose overrides only record what the base class asks of it and sends to it. The tests
// then check those records.
class TestWnd : public WindowImplBase {
 public:
  std::wstring GetWindowClassName() const override { return L"TestWnd"; }
  std::wstring GetSkinFile() override { return L"XML_TEST"; }
  // Every element name passes through here. Only MyPanel, in any case, is answered, with a
  // horizontal layout. nullptr leaves the rest to the toolkit's own classes.
  CControlUI* CreateControl(const std::wstring& className) override {
    askedFor.push_back(className);
    if (EqualsNoCase(className, L"MyPanel")) return new CHorizontalLayoutUI();
    return nullptr;
  }
  // True only if ok_btn already exists when InitWindow runs, so the layout must be built before
  // the call.
  void InitWindow() override { initWindowRan = m_pm.FindControl(L"ok_btn") != nullptr; }
  void OnMenuCommand(const MenuCmd& cmd) override { menuCommands.push_back(cmd); }
  // Every message is recorded. Messages from WM_USER up are marked handled, and so is WM_CLOSE
  // while refuseClose is set, which the refusal test uses to block closing.
  LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM l, bool& handled) override {
    messages.push_back({msg, w, l});
    handled = msg >= WM_USER || (msg == WM_CLOSE && refuseClose);
    return 0;
  }
  // Counted so the tests can see destruction happen exactly once. handled stays false so the
  // base's own handling still runs.
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, bool& handled) override {
    ++destroyed;
    handled = false;
    return 0;
  }
  void OnFinalMessage() override { ++finals; }

  std::vector<std::wstring> askedFor;
  bool initWindowRan = false;
  std::vector<MenuCmd> menuCommands;
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> messages;
  int destroyed = 0;
  int finals = 0;
  bool refuseClose = false;
};

// The resource manager is shared across tests. SetUp clears its texts and reloads the English
// table, so a test that loaded another language does not change the next one.
class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFixtureSkin();
    auto& res = CResourceManager::GetInstance();
    res.ClearTexts();
    res.LoadLanguage(L"lan_en.xml");
    wnd = std::make_unique<TestWnd>();
    ASSERT_TRUE(wnd->Create(nullptr, L"test"));
    pm = &wnd->GetPaintManager();
    pm->AddNotifier(&recorder);
  }
  // The recorder is removed from the manager before the window that owns the manager is destroyed.
  void TearDown() override {
    if (pm) pm->RemoveNotifier(&recorder);
    wnd.reset();
  }
  void Show() {
    wnd->ShowWindow();
    // Tests that click, drag or read geometry need the window actually shown; this waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));
    QCoreApplication::processEvents();
  }
  // nullptr when the name is missing or the control has another type.
  template <class T>
  T* Find(const wchar_t* name) {
    return dynamic_cast<T*>(pm->FindControl(name));
  }
  // The centre in the control's own coordinates, as the QTest mouse calls expect.
  static QPoint Center(CControlUI* c) { return c->rect().center(); }

  std::unique_ptr<TestWnd> wnd;
  CPaintManagerUI* pm = nullptr;
  NotifyRecorder recorder;
};

TEST_F(ToolkitTest, BuildsTheLayoutWithCallbackFactoryIncludesAndWindowSettings) {
  EXPECT_TRUE(wnd->initWindowRan);
  // Both values come from the skin; the caption height sets the band the drag test moves the
  // window by.
  EXPECT_EQ(wnd->size(), QSize(400, 300));
  EXPECT_EQ(pm->GetCaptionRect().bottom(), 30);
  // The callback is asked first, for every element, including the toolkit's own.
  EXPECT_NE(std::find(wnd->askedFor.begin(), wnd->askedFor.end(), L"Button"), wnd->askedFor.end());
  struct Case {
    const wchar_t* name;
    const wchar_t* className;
  } cases[] = {
      {L"root", L"VerticalLayout"},  {L"caption", L"HorizontalLayout"},
      {L"title", L"Label"},          {L"ok_btn", L"Button"},
      {L"tab_a", L"Option"},         {L"check_a", L"CheckBox"},
      {L"num_edit", L"Edit"},        {L"mode_combo", L"Combo"},
      {L"speed_slider", L"Slider"},  {L"power", L"Progress"},
      {L"pages", L"TabLayout"},      {L"names", L"List"},
      {L"n1", L"ListLabelElement"},  {L"custom", L"HorizontalLayout"},
      {L"included_label", L"Label"},
  };
  for (const auto& c : cases) {
    CControlUI* control = pm->FindControl(c.name);
    ASSERT_NE(control, nullptr) << QString::fromWCharArray(c.name).toStdString();
    EXPECT_EQ(control->GetClass(), c.className);
    EXPECT_EQ(control->GetManager(), pm);
  }
  EXPECT_EQ(pm->FindControl(L"nothing"), nullptr);
  EXPECT_EQ(pm->FindControl(L"missing"), nullptr);
  // The included file's controls sit inside the root, after the custom panel.
  auto* root = dynamic_cast<CContainerUI*>(pm->GetRoot());
  ASSERT_NE(root, nullptr);
  // The included file's content ends up as the root's last child.
  EXPECT_EQ(root->GetItemAt(root->GetCount() - 1)->GetName(), L"included");
  // FindSubControlByName searches only under the given control: closebtn lies inside the caption,
  // ok_btn does not.
  EXPECT_EQ(pm->FindSubControlByName(pm->FindControl(L"caption"), L"closebtn"),
            pm->FindControl(L"closebtn"));
  EXPECT_EQ(pm->FindSubControlByName(pm->FindControl(L"caption"), L"ok_btn"), nullptr);
  // Lookups by class see controls only, never Qt's own widgets inside them
  // (the edit's line edit, the list's scroll bar).
  EXPECT_EQ(pm->FindSubControlsByClass(root, L"Edit"),
            std::vector<CControlUI*>{pm->FindControl(L"num_edit")});
  // Five in all, counting the list's items and the combo's.
  EXPECT_EQ(pm->FindSubControlsByClass(root, L"ListLabelElement").size(), 5u);  // list and combo
}

TEST_F(ToolkitTest, FactoryClassesAreFoundByShortNameAndUnknownOnesGiveNothing) {
  // Registered as CGaugeUI but requested as Gauge. The user data set in the factory shows the
  // factory made the control, and the text shows the element's attributes were still applied.
  CControlFactory::GetInstance()->RegistControl(L"CGaugeUI", [] {
    auto* c = new CLabelUI();
    c->SetUserData(L"from factory");
    return c;
  });
  CDialogBuilder builder;
  CControlUI* gauge = builder.Create(L"<Gauge name=\"g\" text=\"x\"/>", L"", nullptr, pm, nullptr);
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->GetUserData(), L"from factory");
  EXPECT_EQ(gauge->GetText(), L"x");
  EXPECT_EQ(pm->FindControl(L"g"), gauge);
  // Deleting the control also removes its name from the manager's lookup.
  delete gauge;
  EXPECT_EQ(pm->FindControl(L"g"), nullptr);

  EXPECT_EQ(builder.Create(L"<NoSuchThing/>", L"", nullptr, pm), nullptr);
  // A broken layout file gives nullptr and leaves an error message. A missing file also gives
  // nullptr.
  EXPECT_EQ(builder.Create(L"broken.xml", L"", nullptr, pm), nullptr);
  EXPECT_FALSE(builder.GetLastErrorMessage().empty());
  EXPECT_EQ(builder.Create(L"no_such_file.xml", L"", nullptr, pm), nullptr);
}

TEST_F(ToolkitTest, AttributesDefaultsAndStyles) {
  auto* styled = Find<CLabelUI>(L"styled");
  ASSERT_NE(styled, nullptr);
  EXPECT_EQ(styled->GetFixedHeight(), 40);       // from the style
  EXPECT_EQ(styled->GetBkColor(), 0xFF00FF00u);  // from the style
  EXPECT_EQ(styled->GetUserData(), L"ud");
  EXPECT_EQ(styled->GetTag(), 7u);
  EXPECT_EQ(styled->GetToolTip(), L"tip_text");
  EXPECT_EQ(styled->GetAttribute(L"mydata"), L"kept");                 // unknown names are kept
  EXPECT_EQ(Find<CButtonUI>(L"ok_btn")->GetTextColor(), 0xFF112233u);  // class default
  EXPECT_EQ(Find<CButtonUI>(L"ok_btn")->GetPadding(), QMargins(5, 0, 5, 0));
  EXPECT_FALSE(pm->FindControl(L"str_test")->IsVisible());

  // Attributes set later take effect at once, just as when parsed from the layout.
  styled->SetAttribute(L"bkcolor", L"#FF102030");
  styled->SetAttribute(L"visible", L"false");
  styled->SetAttribute(L"width", L"25");
  EXPECT_EQ(styled->GetBkColor(), 0xFF102030u);
  EXPECT_FALSE(styled->IsVisible());
  EXPECT_EQ(styled->GetFixedWidth(), 25);

  // A control made by the program finds its style before it joins a window.
  CLabelUI loose;
  loose.SetAttribute(L"style", L"big_label");
  EXPECT_EQ(loose.GetFixedHeight(), 40);

  auto* pages = Find<CTabLayoutUI>(L"pages");
  EXPECT_EQ(pages->GetCurSel(), 1);
  EXPECT_TRUE(pm->FindControl(L"page0")->isHidden());
  EXPECT_FALSE(pm->FindControl(L"page1")->isHidden());
  // Selecting page 2 fails and leaves page 0 chosen; the tab has only pages 0 and 1.
  EXPECT_TRUE(pages->SelectItem(0));
  EXPECT_FALSE(pages->SelectItem(2));
  EXPECT_EQ(pages->GetCurSel(), 0);
  EXPECT_TRUE(pm->FindControl(L"page1")->isHidden());
  // The page keeps its own visibility flag while the tab hides it.
  EXPECT_TRUE(pm->FindControl(L"page1")->IsVisible());

  auto* combo = Find<CComboUI>(L"mode_combo");
  EXPECT_EQ(combo->GetCount(), 2);
  // The combo starts with nothing selected (-1) even though it has items.
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_EQ(combo->GetItemAt(1)->GetUserData(), L"2");
}

TEST_F(ToolkitTest, LayoutKeepsFixedSizesSharesTheRestAndPlacesFloats) {
  Show();
  auto* caption = Find<CHorizontalLayoutUI>(L"caption");
  caption->Relayout();
  // The caption is as wide as the 400-pixel window. The title keeps its fixed 100, and the two
  // 30-wide buttons sit at the right end: 400 - 60 = 340 and 370.
  EXPECT_EQ(pm->FindControl(L"title")->geometry(), QRect(0, 0, 100, 30));
  EXPECT_EQ(pm->FindControl(L"minbtn")->geometry(), QRect(340, 0, 30, 30));
  EXPECT_EQ(pm->FindControl(L"closebtn")->geometry(), QRect(370, 0, 30, 30));
  auto* ok = pm->FindControl(L"ok_btn");
  EXPECT_EQ(ok->geometry(), QRect(5, 0, 80, 30));  // padding 5 each side

  auto* floating = new CButtonUI();
  floating->SetFloat(true);
  // QRect built from two corners includes both, so (10,5) to (29,14) is 20 by 10, and a float
  // child keeps exactly that place.
  floating->SetPos(QRect(QPoint(10, 5), QPoint(29, 14)));
  caption->Add(floating);
  caption->Relayout();
  EXPECT_EQ(floating->geometry(), QRect(10, 5, 20, 10));

  // Children lower than their row are placed by "childvalign".
  auto* row = new CHorizontalLayoutUI();
  row->SetAttribute(L"childvalign", L"vcenter");
  row->setGeometry(0, 0, 100, 30);
  auto* small = new CLabelUI();
  small->SetFixedWidth(20);
  small->SetFixedHeight(10);
  row->Add(small);
  row->Relayout();
  // vcenter puts the 10-high child at (30 - 10) / 2 = 10.
  EXPECT_EQ(small->geometry(), QRect(0, 10, 20, 10));
  delete row;

  // Scale 144: fixed sizes grow by half.
  pm->SetDPI(144);
  caption->Relayout();
  EXPECT_EQ(pm->FindControl(L"title")->geometry().width(), 150);
  pm->SetDPI(96);
}

// A row wider than its room (the device tabs with every device plugged)
// shows the child kept in view whole, and no unused room at its end.
TEST_F(ToolkitTest, ARowWiderThanItsRoomKeepsTheChosenChildInView) {
  CHorizontalLayoutUI row;
  row.SetAttribute(L"childpadding", L"10");
  row.setGeometry(0, 0, 100, 30);
  std::vector<CLabelUI*> tabs;
  // Four 40-wide tabs with three 10-pixel gaps make 190, in a row only 100 wide.
  for (int i = 0; i < 4; ++i) {  // 40 wide each: 190 in all
    tabs.push_back(new CLabelUI());
    tabs.back()->SetFixedWidth(40);
    row.Add(tabs.back());
  }
  auto left = [&](int i) {
    row.Relayout();
    return tabs[i]->geometry().left();
  };
  EXPECT_EQ(left(0), 0);  // nothing kept: from the start
  row.KeepInView(tabs[3]);
  // Tab 3 starts at 150 in the full run, so the run is shifted by 90 to end at 100, and 150 - 90 =
  // 60.
  EXPECT_EQ(left(3), 60);  // the last one ends at the row's end
  row.KeepInView(tabs[0]);
  EXPECT_EQ(left(0), 0);
  row.KeepInView(tabs[2]);
  // Starting from no shift, tab 2 ends at 140, so a shift of 40 puts its start, 100, at 60.
  EXPECT_EQ(left(2), 60);      // moved only as far as needed
  // With tab 3 hidden the run is 140 wide; the same shift of 40 ends it exactly at the row's end,
  // so tab 2 stays at 60.
  tabs[3]->SetVisible(false);  // 140 in all: still ends at the row's end
  EXPECT_EQ(left(2), 60);
  row.setGeometry(0, 0, 300, 30);  // room for all
  EXPECT_EQ(left(0), 0);
}

// Fonts are kept once built: a font asked for again follows a changed skin
// font, a new scale and a cleared skin.
TEST_F(ToolkitTest, FontsFollowTheSkinsFontsAndTheScale) {
  // Adding id 41 again replaces it: the next GetFont gives the new size and weight, not the
  // earlier 12.
  pm->AddFont(41, L"DejaVu Sans", 12, false, false, false);
  EXPECT_EQ(pm->GetFont(41).pixelSize(), 12);
  pm->AddFont(41, L"DejaVu Sans", 20, true, false, false);
  EXPECT_EQ(pm->GetFont(41).pixelSize(), 20);
  EXPECT_TRUE(pm->GetFont(41).bold());
  pm->SetDPI(144);
  // 20 at 144 DPI is 20 * 1.5 = 30. Going back to 96 gives 20 again, so the scale is applied to
  // the font's own size each time.
  EXPECT_EQ(pm->GetFont(41).pixelSize(), 30);
  pm->SetDPI(96);
  EXPECT_EQ(pm->GetFont(41).pixelSize(), 20);
  pm->RemoveAllFonts();
  EXPECT_EQ(pm->GetFont(41).pixelSize(), 12);  // no font of the skin: the default size
  EXPECT_FALSE(pm->GetFont(41).bold());
}

// Each user action and the notifications it must raise, in order.
TEST_F(ToolkitTest, EachControlRaisesItsNotificationsWithSenderAndParameters) {
  Show();
  // A left click at the control's centre. Used for buttons, options, checks and list items alike.
  auto click = [this](const wchar_t* name) {
    CControlUI* c = pm->FindControl(name);
    QTest::mouseClick(c, Qt::LeftButton, {}, Center(c));
  };
  auto slider = [this]() { return pm->FindControl(L"speed_slider"); };
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<NotifyRecord> expected;
  } cases[] = {
      {"button click", [&] { click(L"ok_btn"); }, {{L"click", L"ok_btn", 0, 0}}},
      {"option in a group selects and only it reports",
       [&] { click(L"tab_b"); },
       {{L"click", L"tab_b", 0, 0}, {L"selectchanged", L"tab_b", 1, 0}}},
      {"selected option in a group clicked again",
       [&] { click(L"tab_b"); },
       {{L"click", L"tab_b", 0, 0}}},
      {"check box toggles",
       [&] { click(L"check_a"); },
       {{L"click", L"check_a", 0, 0},
        {L"selectchanged", L"check_a", 1, 0},
        {L"checkclick", L"check_a", 1, 0}}},
      {"check box toggles back",
       [&] { click(L"check_a"); },
       {{L"click", L"check_a", 0, 0},
        {L"selectchanged", L"check_a", 0, 0},
        {L"checkclick", L"check_a", 0, 0}}},
      {"combo selection",
       [&] { Find<CComboUI>(L"mode_combo")->SelectItem(1); },
       {{L"itemselect", L"mode_combo", 1, -1}}},
      {"combo opened and an entry picked; hidden items are not offered",
       [&] {
         auto* combo = Find<CComboUI>(L"mode_combo");
         // SelectItem1 with both flags false changes the selection silently, as its own case below
         // checks. It puts the combo at item 0 so the pick below reports 1 and 0.
         combo->SelectItem1(0, false, false);
         combo->GetItemAt(0)->SetVisible(false);
         click(L"mode_combo");
         ASSERT_TRUE(combo->IsDropDownOpen());
         QListWidget* list = combo->DropDown();
         // Item 0 is hidden, so the drop-down lists only item 1 ("mode_b") as its single row.
         ASSERT_EQ(list->count(), 1);
         EXPECT_EQ(list->item(0)->text(), QString("mode_b"));
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->item(0)).center());
         EXPECT_FALSE(combo->IsDropDownOpen());
         combo->GetItemAt(0)->SetVisible(true);
       },
       {{L"dropdown", L"mode_combo", 0, 0}, {L"itemselect", L"mode_combo", 1, 0}}},
      {"combo selection without notification",
       [&] { Find<CComboUI>(L"mode_combo")->SelectItem1(0, false, false); },
       {}},
      {"list item pressed and released",
       [&] { click(L"n1"); },
       {{L"itemselect", L"names", 1, -1}, {L"itemclick", L"n1", 0, 0}}},
      {"list item double clicked",
       [&] {
         CControlUI* c = pm->FindControl(L"n0");
         QTest::mouseDClick(c, Qt::LeftButton, {}, Center(c));
       },
       {{L"itemselect", L"names", 0, 1}, {L"itemactivate", L"n0", 0, 0}}},
      {"list select and activate",
       [&] { Find<CListUI>(L"names")->SelectItemActivate(2); },
       {{L"itemselect", L"names", 2, 0}, {L"itemactivate", L"n2", 0, 0}}},
      {"slider dragged",
       [&] {
         CControlUI* s = slider();
         // Press and move each raise movevaluechanged, and release raises valuechanged; that gives
         // the three records expected.
         QTest::mousePress(s, Qt::LeftButton, {}, QPoint(5, 5));
         QTest::mouseMove(s, QPoint(s->width() - 5, 5));
         QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(s->width() - 5, 5));
       },
       {{L"movevaluechanged", L"speed_slider", 0, 0},
        {L"movevaluechanged", L"speed_slider", 0, 0},
        {L"valuechanged", L"speed_slider", 0, 0}}},
      {"edit focus, typing, return and focus leaving",
       [&] {
         auto* edit = Find<CEditUI>(L"num_edit");
         edit->SetFocusNow();
         QTest::keyClicks(edit->LineEdit(), "7");
         QTest::keyClick(edit->LineEdit(), Qt::Key_Return);
         pm->FindControl(L"ok_btn")->setFocus();
       },
       {{L"setfocus", L"num_edit", 0, 0},
        {L"textchanged", L"num_edit", 0, 0},
        {L"return", L"num_edit", 0, 0},
        {L"killfocus", L"num_edit", 0, 0}}},
      {"context request on an item that uses a menu",
       [&] {
         CControlUI* c = pm->FindControl(L"n0");
         // The lParam expected packs x in the low 16 bits and y above them: 3 | (4 << 16) is
         // 262147. wParam carries the keyboard modifiers.
         QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(3, 4), c->mapToGlobal(QPoint(3, 4)),
                             Qt::ControlModifier);
         QCoreApplication::sendEvent(c, &e);
       },
       {{L"menu", L"n0", WPARAM(Qt::ControlModifier), 3 | (4 << 16)}}},
      {"context request on an item without one",
       [&] {
         CControlUI* c = pm->FindControl(L"n1");
         QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(3, 4), c->mapToGlobal(QPoint(3, 4)));
         QCoreApplication::sendEvent(c, &e);
       },
       {}},
      {"palette picked with the mouse",
       [&] {
         CControlUI* c = pm->FindControl(L"Pallet");
         QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(0, 0) + QPoint(1, 1));
       },
       {{L"colorchanged", L"Pallet", Find<CColorPaletteUI>(L"Pallet")->ColorAt(QPoint(1, 1)), 0}}},
      {"palette set by the program",
       [&] { Find<CColorPaletteUI>(L"Pallet")->SetSelectColor(0xFF00FF00); },
       {}},
      {"disabled button",
       [&] {
         pm->FindControl(L"ok_btn")->SetEnabled(false);
         click(L"ok_btn");
         pm->FindControl(L"ok_btn")->SetEnabled(true);
       },
       {}},
  };
  // Flushes notifications posted while the window was set up, so the first case's records hold
  // only its own.
  QCoreApplication::processEvents();
  for (auto& c : cases) {
    recorder.seen.clear();
    c.act();
    EXPECT_EQ(recorder.seen, c.expected) << c.what;
  }
  // Selecting tab_b in the option group cleared tab_a.
  EXPECT_FALSE(Find<COptionUI>(L"tab_a")->IsSelected());
  // Colours set by the program read back exactly, including pure black and white.
  for (std::uint32_t color : {0xFF00FF00u, 0xFFFF0000u, 0xFF102030u, 0xFF000000u, 0xFFFFFFFFu}) {
    Find<CColorPaletteUI>(L"Pallet")->SetSelectColor(color);
    EXPECT_EQ(Find<CColorPaletteUI>(L"Pallet")->GetSelectColor(), color) << std::hex << color;
  }
  // The value the drag to the slider's right end left behind.
  EXPECT_EQ(Find<CSliderUI>(L"speed_slider")->GetValue(), 10);
}

TEST_F(ToolkitTest, DraggingTheCaptionMovesTheWindowButNotFromBelowIt) {
  Show();
  CControlUI* title = pm->FindControl(L"title");  // a label in the caption band
  const QPoint before = wnd->pos();
  // The window moves by the drag's distance, (40,30) - (10,10) = (30,20), because the title lies
  // in the caption band.
  QTest::mousePress(title, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(title, QPoint(40, 30));
  QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(40, 30));
  QCoreApplication::processEvents();
  EXPECT_EQ(wnd->pos() - before, QPoint(30, 20));

  const QPoint moved = wnd->pos();
  // The same drag on a control below the 30-pixel caption band leaves the window where it was.
  CControlUI* styled = pm->FindControl(L"styled");  // below the caption
  QTest::mousePress(styled, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(styled, QPoint(40, 30));
  QTest::mouseRelease(styled, Qt::LeftButton, {}, QPoint(40, 30));
  QCoreApplication::processEvents();
  EXPECT_EQ(wnd->pos(), moved);
}

TEST_F(ToolkitTest, WindowInitIsPostedAndWindowSizeFollowsResizes) {
  // windowinit is posted, not sent, so it has not arrived right after Create; it arrives once
  // after Show, with the root as sender.
  EXPECT_TRUE(recorder.OfType(L"windowinit").empty());  // not yet: posted
  Show();
  EXPECT_EQ(recorder.OfType(L"windowinit"),
            (std::vector<NotifyRecord>{{L"windowinit", L"root", 0, 0}}));
  recorder.seen.clear();
  // A resize raises exactly one windowsize, and the root follows the window's new size.
  wnd->resize(500, 320);
  EXPECT_EQ(recorder.OfType(L"windowsize").size(), 1u);
  EXPECT_EQ(pm->GetRoot()->size(), QSize(500, 320));
}

TEST_F(ToolkitTest, PostedNotificationsArriveLaterAndDieWithTheirSender) {
  QCoreApplication::processEvents();
  recorder.seen.clear();
  auto* extra = new CButtonUI();
  extra->SetName(L"extra");
  Find<CContainerUI>(L"root")->Add(extra);
  // The final true posts the notification instead of delivering it at once, so nothing is recorded
  // before events are processed.
  pm->SendNotify(extra, L"menu", 3, 4, true);
  pm->SendNotify(pm->FindControl(L"ok_btn"), L"dbclick", 5, 6, true);
  EXPECT_TRUE(recorder.seen.empty());
  // The sender is deleted before the queue runs, so its menu notification is dropped and only
  // ok_btn's arrives.
  delete extra;
  QCoreApplication::processEvents();
  EXPECT_EQ(recorder.seen, (std::vector<NotifyRecord>{{L"dbclick", L"ok_btn", 5, 6}}));
}

TEST_F(ToolkitTest, ControlTimersRaiseTimerWithTheirIdUntilKilled) {
  auto* ok = pm->FindControl(L"ok_btn");
  auto* title = pm->FindControl(L"title");
  int okTicks = 0;
  // The handler kills its own timer on the third tick, which checks that a timer can be killed
  // from inside its notification.
  ok->AddNotifyHandler([&](TNotifyUI& msg) {
    if (msg.sType == L"timer" && msg.wParam == 1001 && ++okTicks == 3) ok->KillTimer(1001);
  });
  // One timer is set through the manager and one through the control itself; both report to the
  // manager's notifiers.
  ASSERT_TRUE(pm->SetTimer(ok, 1001, 1));
  ASSERT_TRUE(title->SetTimer(1055, 1));
  EXPECT_TRUE(title->HasTimer(1055));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return okTicks >= 3 && !recorder.OfType(L"timer").empty(); }, 2000));
  EXPECT_EQ(okTicks, 3);
  EXPECT_FALSE(ok->HasTimer(1001));
  EXPECT_TRUE(pm->KillTimer(title, 1055));
  // A second kill of the same id finds no timer and returns false.
  EXPECT_FALSE(pm->KillTimer(title, 1055));
  // A short wait after the kill shows no fourth tick arrived.
  QTest::qWait(20);
  EXPECT_EQ(okTicks, 3);
  bool sawTitle = false;
  // Every timer record carries its control's own id; none is mixed up with the other control's.
  for (const auto& r : recorder.OfType(L"timer")) {
    EXPECT_TRUE((r.sender == L"ok_btn" && r.wParam == 1001) ||
                (r.sender == L"title" && r.wParam == 1055));
    sawTitle |= r.sender == L"title";
  }
  EXPECT_TRUE(sawTitle);
}

TEST_F(ToolkitTest, HiddenLabelTranslatesLanguageIds) {
  auto* strTest = pm->FindControl(L"str_test");
  auto lookup = [&](const std::wstring& id) {
    // Text set on this control is looked up as a language id. An id not in the table is shown as
    // it stands.
    strTest->SetText(id);
    return strTest->GetText();
  };
  EXPECT_EQ(lookup(L"message_text_5"), L"The name is already in use");
  EXPECT_EQ(lookup(L"no_such_id"), L"no_such_id");
  EXPECT_EQ(pm->FindControl(L"title")->GetText(), L"Brivo75 test");

  auto& res = CResourceManager::GetInstance();
  ASSERT_TRUE(res.LoadLanguage(L"lan_cn.xml"));
  // ReloadText applies the new table to controls already built, such as ok_btn.
  res.ReloadText();
  EXPECT_EQ(pm->FindControl(L"ok_btn")->GetText(), L"确定");
  EXPECT_EQ(lookup(L"message_text_5"), L"message_text_5");  // the new table replaces the old
  // A language file that cannot be loaded returns false and leaves the current texts in place.
  EXPECT_FALSE(res.LoadLanguage(L"missing.xml"));
  EXPECT_EQ(pm->FindControl(L"ok_btn")->GetText(), L"确定");  // kept

  // A control whose text is finished text shows it as it is.
  strTest->SetResourceText(false);
  EXPECT_EQ(lookup(L"ok_text"), L"ok_text");
  // Edits never translate what is typed.
  CEditUI edit;
  edit.SetText(L"ok_text");
  EXPECT_EQ(edit.GetText(), L"ok_text");
}

// One line too long for its width ends in "…" and fits; text that must be
// read whole takes a smaller font first, down to the limit it is given.
TEST(TextFit, LongLinesAreElidedAndWholeTextShrinksToFit) {
  // Pixel size 13 sets the widths the cases are built from, measured with the same metrics.
  QFont font("DejaVu Sans");
  font.setPixelSize(13);
  const QFontMetrics metrics(font);
  const QString name = "A profile name far too long for its box";
  struct Case {
    QString text;
    int width;
    bool elided;
  } cases[] = {
      {"Short", 200, false},     {name, metrics.horizontalAdvance(name), false},  // exactly fits
      {name, 120, true},         {"Greeting", metrics.horizontalAdvance("Greeting") - 4, true},
      {"two\nlines", 10, false},  // wrapped text is left to the label
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const QString shown = ElideToWidth(font, c.text, c.width);
    EXPECT_EQ(shown != c.text, c.elided);
    if (c.elided) {
      // An elided result ends in the single ellipsis character U+2026 and fits the width given.
      EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
      EXPECT_LE(metrics.horizontalAdvance(shown), c.width);
    }
  }

  // "Greeting" on a cap a little too narrow: a smaller font holds it whole.
  const int cap = metrics.horizontalAdvance("Greeting") - 6;
  // The last argument is the smallest size allowed, as a percentage: 13 * 70 / 100 is 9 in integer
  // arithmetic, so the result must lie between 9 and 12.
  const QFont fitted = ShrinkToWidth(font, "Greeting", cap, 70);
  EXPECT_LT(fitted.pixelSize(), 13);
  EXPECT_GE(fitted.pixelSize(), 13 * 70 / 100);
  EXPECT_LE(QFontMetrics(fitted).horizontalAdvance("Greeting"), cap);
  EXPECT_EQ(ElideToWidth(fitted, "Greeting", cap), "Greeting");
  // Far too narrow: the smallest size allowed, then elided.
  const QFont smallest = ShrinkToWidth(font, name, 40, 70);
  EXPECT_EQ(smallest.pixelSize(), 13 * 70 / 100);
  EXPECT_NE(ElideToWidth(smallest, name, 40), name);
  // Text that already fits returns the font unchanged.
  EXPECT_EQ(ShrinkToWidth(font, "Short", 200, 70), font);
}

// Controls the user acts on look disabled when they are, or when a parent
// is: drawn faded, unless the layout gives them an image for that state.
TEST_F(ToolkitTest, DisabledButtonsSlidersAndCombosAreDrawnFaded) {
  // The control's blue over its parent's black: full blue unless faded.
  auto blueAt = [](QWidget& parent) { return QColor(parent.grab().toImage().pixel(5, 5)).blue(); };
  struct Case {
    const char* what;
    std::function<CControlUI*(CContainerUI&)> make;
    bool fades;
  };
  const Case cases[] = {
      {"button", [](CContainerUI& p) { return new CButtonUI(&p); }, true},
      {"option", [](CContainerUI& p) { return new COptionUI(&p); }, true},
      {"slider", [](CContainerUI& p) { return new CSliderUI(&p); }, true},
      {"combo", [](CContainerUI& p) { return new CComboUI(&p); }, true},
      {"button with its own disabled image",
       [](CContainerUI& p) {
         auto* b = new CButtonUI(&p);
         // Giving a disabled image, even a file that cannot be found, turns off the fading.
         b->SetDisabledImage(L"file='missing.png'");
         return b;
       },
       false},
      {"label", [](CContainerUI& p) { return new CLabelUI(&p); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each control is checked twice, once disabled itself and once through a disabled parent. A
    // fresh parent each pass keeps one pass's state out of the other.
    for (bool throughParent : {false, true}) {
      CContainerUI parent;
      parent.resize(40, 40);
      parent.SetBkColor(0xFF000000);
      CControlUI* control = c.make(parent);
      control->resize(40, 40);
      control->SetBkColor(0xFF0000FF);
      EXPECT_EQ(blueAt(parent), 255);
      if (throughParent)
        parent.SetEnabled(false);
      else
        control->SetEnabled(false);
      const int blue = blueAt(parent);
      if (c.fades)
        EXPECT_LT(blue, 128) << (throughParent ? "through its parent" : "itself");
      else
        EXPECT_EQ(blue, 255);
    }
  }
}

// A rich edit on a dark skin: the skin's background shows under the text
// (no white box of its own), the text takes the skin's colour and padding.
TEST_F(ToolkitTest, RichEditShowsTheSkinUnderItsTextInTheSkinsColourAndPadding) {
  CRichEditUI box;
  box.SetAttribute(L"textcolor", L"#FFF2F4F8");
  box.SetAttribute(L"textpadding", L"12,10,12,4");
  box.resize(200, 40);
  box.show();
  // textpadding is left, top, right, bottom: 200 - 12 - 12 = 176 wide and 40 - 10 - 4 = 26 high.
  EXPECT_EQ(box.TextEdit()->geometry(), QRect(12, 10, 176, 26));
  EXPECT_EQ(box.TextEdit()->palette().color(QPalette::Text), QColor(0xF2, 0xF4, 0xF8));
  QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  box.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  // A point inside the text area stays fully transparent after rendering onto a transparent image,
  // so the edit draws no opaque box of its own.
  EXPECT_EQ(image.pixelColor(100, 30).alpha(), 0);
}

TEST_F(ToolkitTest, NumberOnlyEditTakesDigitsAndClipsToItsRange) {
  Show();
  auto* edit = Find<CEditUI>(L"num_edit");
  struct Case {
    const char* typed;
    std::wstring after;
  } cases[] = {
      {"12a3", L"123"}, {"9999", L"500"}, {"0", L"1"}, {"77777", L"500"}, {"", L""},
  };
  for (const auto& c : cases) {
    edit->SetText(L"");
    edit->SetFocusNow();
    QTest::keyClicks(edit->LineEdit(), c.typed);
    // Moving focus to ok_btn makes the edit lose focus before its text is checked.
    pm->FindControl(L"ok_btn")->setFocus();
    EXPECT_EQ(edit->GetText(), c.after) << c.typed;
  }
}

TEST_F(ToolkitTest, ContainersAddInsertRemoveAndForgetDeletedChildren) {
  auto* list = Find<CListUI>(L"names");
  auto* extra = new CListLabelElementUI();
  extra->SetName(L"n_extra");
  // The list starts with three items; inserting at 0 shifts the others, so the old third item now
  // reports index 3.
  ASSERT_TRUE(list->AddAt(extra, 0));
  EXPECT_EQ(list->GetCount(), 4);
  EXPECT_EQ(extra->GetIndex(), 0);
  EXPECT_EQ(dynamic_cast<IListItemUI*>(list->GetItemAt(3))->GetIndex(), 3);
  EXPECT_EQ(pm->FindControl(L"n_extra"), extra);
  // Index 2 now holds n1; after removing index 0 the selection follows n1 to index 1.
  list->SelectItem(2, false, false);
  ASSERT_TRUE(list->RemoveAt(0));
  EXPECT_EQ(list->GetCurSel(), 1);  // follows its item
  EXPECT_EQ(list->GetItemAt(1)->GetName(), L"n1");
  // Deleting an item directly, not through RemoveAt, also takes it out of the list's count and
  // order.
  delete list->GetItemAt(0);  // deleted directly
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetItemAt(0)->GetName(), L"n1");
  EXPECT_FALSE(list->RemoveAt(5));
  auto* preselected = new CListLabelElementUI();
  preselected->SetAttribute(L"selected", L"true");
  recorder.seen.clear();
  // An item added already selected becomes the selection, at index 2, without any notification.
  list->Add(preselected);
  EXPECT_EQ(list->GetCurSel(), 2);  // arrives selected, silently
  EXPECT_TRUE(recorder.seen.empty());
  list->RemoveAll();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_EQ(pm->FindControl(L"n1"), nullptr);

  // A combo, too, gives every item its position as items come and go, its
  // selection follows its item, and an item is added only once.
  auto* combo = Find<CComboUI>(L"mode_combo");
  auto indexes = [combo] {
    std::vector<int> out;
    for (int i = 0; i < combo->GetCount(); ++i)
      out.push_back(dynamic_cast<IListItemUI*>(combo->GetItemAt(i))->GetIndex());
    return out;
  };
  // The combo selects item 1 (user data "2"). Inserting at 1 pushes it to 2, and adding the same
  // item again is refused.
  combo->SelectItem(1, false, false);
  auto* middle = new CListLabelElementUI();
  ASSERT_TRUE(combo->AddAt(middle, 1));
  EXPECT_FALSE(combo->Add(middle));
  ASSERT_TRUE(combo->Add(new CListLabelElementUI()));
  EXPECT_EQ(indexes(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ(combo->GetItemAt(2)->GetUserData(), L"2");
  // Removing item 0 brings the selection back to 1 and renumbers the items 0 to 2.
  ASSERT_TRUE(combo->RemoveAt(0));
  EXPECT_EQ(indexes(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(combo->GetCurSel(), 1);
}

TEST_F(ToolkitTest, MenuCommandsReachTheWindowAfterTheMenuCloses) {
  std::vector<std::wstring> handled;
  // The menu is placed at (100,100) with alignment 6, and every command also goes to the given
  // callback.
  std::unique_ptr<CMenuWnd> menu(
      CMenuWnd::CreateMenu(L"menu.xml", QPoint(100, 100), wnd.get(), 6,
                           [&](const MenuCmd& cmd) { handled.push_back(cmd.szName); }));
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->FindItem(L"setwnd_menu"), nullptr);  // nested item
  EXPECT_EQ(menu->FindItem(L"about_menu")->text(), QString("About"));
  // The window gets the command only once events are processed, that is after Trigger returns and
  // the menu is done.
  EXPECT_TRUE(menu->Trigger(L"setwnd_menu"));
  EXPECT_TRUE(wnd->menuCommands.empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(wnd->menuCommands.size(), 1u);
  EXPECT_EQ(wnd->menuCommands[0].szName, L"setwnd_menu");
  EXPECT_EQ(wnd->menuCommands[0].szUserData, L"s");
  EXPECT_EQ(handled, std::vector<std::wstring>{L"setwnd_menu"});
  EXPECT_TRUE(menu->Trigger(L"exit"));
  QCoreApplication::processEvents();
  ASSERT_EQ(wnd->menuCommands.size(), 2u);
  // exit starts checked in the menu, so the command it sends says unchecked.
  EXPECT_FALSE(wnd->menuCommands[1].bChecked);  // triggering a checked item unchecks it
  EXPECT_FALSE(menu->Trigger(L"more_missing"));
  EXPECT_EQ(CMenuWnd::CreateMenu(L"missing_menu.xml", QPoint(), wnd.get()), nullptr);

  struct Place {
    int align;
    QPoint topLeft;
  } places[] = {{6, {100, 100}}, {12, {60, 100}}, {18, {100, 80}}, {24, {60, 80}}};
  // For a 40 by 20 menu at (100,100): 6 puts the top-left at the point, 12 moves it left by the
  // width, 18 up by the height, and 24 both.
  for (const auto& p : places)
    EXPECT_EQ(CMenuWnd::PlaceMenu(QPoint(100, 100), QSize(40, 20), p.align), p.topLeft) << p.align;
}

TEST_F(ToolkitTest, ShowModalReturnsTheCloseResultAndDestroysOnce) {
  // The zero-delay timer fires inside the modal loop. Close(7) sends WM_CLOSE with wParam 7 and
  // ends the run with that result.
  QTimer::singleShot(0, wnd.get(), [this] { wnd->Close(7); });
  EXPECT_EQ(wnd->ShowModal(), 7);
  EXPECT_EQ(wnd->destroyed, 1);
  EXPECT_EQ(wnd->finals, 1);
  EXPECT_EQ(wnd->messages.front(), std::make_tuple(WM_CLOSE, WPARAM(7), LPARAM(0)));
  // A second Close after the window is gone does not destroy it again.
  wnd->Close(3);
  QCoreApplication::processEvents();
  EXPECT_EQ(wnd->destroyed, 1);
}

TEST_F(ToolkitTest, AModalRunBlocksItsOwnerOnly) {
  Show();
  for (bool owned : {false, true}) {
    TestWnd box;
    box.Create(owned ? wnd.get() : nullptr, L"box");
    bool ownerBlocked = true;
    QTimer::singleShot(0, &box, [&] {
      // Read while the box runs modal: a modal widget exists only when the box has an owner.
      ownerBlocked = QApplication::activeModalWidget() != nullptr;
      box.Close(1);
    });
    EXPECT_EQ(box.ShowModal(), 1);
    EXPECT_EQ(ownerBlocked, owned);
  }
}

TEST_F(ToolkitTest, WaitingWithMessagesLetsAWorkerSendToTheWindow) {
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    // SendMessage waits for the UI thread. The wait below must keep handling messages meanwhile,
    // or the worker never finishes.
    wnd->SendMessage(WM_USER + 9, 0, 0);  // needs the UI thread
    finished = true;
  });
  EXPECT_TRUE(WaitWithMessages([&] { return finished.load(); }, 2000));
  worker.join();
  // A condition that never becomes true gives false once the 10 ms run out.
  EXPECT_FALSE(WaitWithMessages([] { return false; }, 10));
}

TEST_F(ToolkitTest, AWindowMayRefuseToClose) {
  wnd->refuseClose = true;
  QTimer::singleShot(0, wnd.get(), [this] {
    // WM_CLOSE is marked handled while refuseClose is set, so both this Close and Qt's close leave
    // the window open.
    wnd->Close(4);               // refused
    EXPECT_FALSE(wnd->close());  // the window manager's close: refused too
    EXPECT_FALSE(wnd->IsClosed());
    wnd->refuseClose = false;
    wnd->Close(5);
  });
  EXPECT_EQ(wnd->ShowModal(), 5);
  EXPECT_EQ(wnd->destroyed, 1);
}

TEST_F(ToolkitTest, CloseButtonAndSystemCloseEndTheModalRunWithZero) {
  QTimer::singleShot(0, wnd.get(), [this] {
    CControlUI* close = pm->FindControl(L"closebtn");
    // The skin's close button ends the modal run with 0.
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  });
  EXPECT_EQ(wnd->ShowModal(), 0);

  TestWnd other;
  other.Create(nullptr, L"other");
  // The window manager's close; Qt learns that the window closed (a quit of
  // the application goes on to the next window).
  bool accepted = false;
  // The window manager's close is accepted, ends the run with 0, and destroys the window once.
  QTimer::singleShot(0, &other, [&] { accepted = other.close(); });
  EXPECT_EQ(other.ShowModal(), 0);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(other.destroyed, 1);
}

TEST_F(ToolkitTest, MessagesReachTheWindowSentPostedFromThreadsAndFromTheTray) {
  // A send is handled before it returns; the post stays queued until events are processed.
  wnd->SendMessage(WM_USER + 5, 1, 2);
  ASSERT_EQ(wnd->messages.size(), 1u);
  wnd->PostMessage(WM_USER + 6, 3, 4);
  EXPECT_EQ(wnd->messages.size(), 1u);
  // A send from another thread is delivered through the UI thread's event loop, after the queued
  // post.
  std::thread worker([&] { wnd->SendMessage(WM_USER + 7, 5, 6); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return wnd->messages.size() >= 3; }, 2000));
  worker.join();
  ASSERT_EQ(wnd->messages.size(), 3u);
  EXPECT_EQ(wnd->messages[1], std::make_tuple(WM_USER + 6, WPARAM(3), LPARAM(4)));
  EXPECT_EQ(wnd->messages[2], std::make_tuple(WM_USER + 7, WPARAM(5), LPARAM(6)));

  // Window timers arrive as WM_TIMER with the id; killing one in its handler stops it.
  wnd->messages.clear();
  ASSERT_TRUE(wnd->SetTimer(1032, 1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !wnd->messages.empty(); }, 2000));
  EXPECT_TRUE(wnd->KillTimer(1032));
  EXPECT_FALSE(wnd->KillTimer(1032));
  ASSERT_FALSE(wnd->messages.empty());
  // The first recorded message after clearing is the timer's WM_TIMER, with the timer id as wParam
  // and 0 as lParam.
  EXPECT_EQ(wnd->messages[0], std::make_tuple(WM_TIMER, WPARAM(1032), LPARAM(0)));

  CTrayIcon tray;
  ASSERT_TRUE(tray.CreateTrayIcon(wnd.get(), 107, L"Brivo75", kTrayMessage));
  EXPECT_EQ(tray.GetTooltipText(), L"Brivo75");
  // A simulated right click reaches the window as kTrayMessage, with the icon's id 107 as wParam
  // and the mouse message as lParam.
  tray.SimulateClick(WM_RBUTTONUP);
  QCoreApplication::processEvents();
  EXPECT_EQ(wnd->messages.back(), std::make_tuple(kTrayMessage, WPARAM(107), LPARAM(WM_RBUTTONUP)));
  tray.DeleteTrayIcon();
  EXPECT_FALSE(tray.IsCreated());
}

}  // namespace
