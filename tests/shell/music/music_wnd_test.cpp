// The music window built from the skin, headless: the selected style's
// levels on the sliders, slider changes kept in the selected style, the
// default names (shown in the window's language, stored as "第一组" ...),
// and how the modal run ends.

#include "shell/music/music_wnd.h"

#include <gtest/gtest.h>

#include <memory>

#include "panels/toolkit/button.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/progress.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "tests/shell/qt_app.h"

namespace {

// Style s gets the name "name" plus s + 1 and the three levels s, s + 1 and s + 2, so index 1
// holds 1, 2 and 3, which the slider test reads after SelectTab(2).
AudioStyles FourStyles() {
  AudioStyles styles;
  styles.selected = 3;
  for (int s = 0; s < 4; ++s) {
    styles.styles[static_cast<size_t>(s)] = {L"name" + std::to_wstring(s + 1), s, s + 1, s + 2};
  }
  return styles;
}

// Each test loads the skin's resources and the English language; TearDown destroys the window
// first and then reloads English, so a test that switched to Chinese leaves no other language
// behind for the next test.
class MusicWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    auto& res = CResourceManager::GetInstance();
    // The skin is read from the source tree, so res.xml and the language files are found without
    // being installed.
    res.SetResourcePath(WideFromUtf8(std::string(RUVEMO_SOURCE_DIR) + "/skin/"));
    ASSERT_TRUE(res.LoadResource(L"res.xml"));
    ASSERT_TRUE(res.LoadLanguage(L"lan_en.xml"));
  }
  void TearDown() override {
    wnd_.reset();
    CResourceManager::GetInstance().LoadLanguage(L"lan_en.xml");
  }
  // The styles are set before Create, so the new window fills its controls from them; each call
  // replaces the window of the previous call.
  void Open(const AudioStyles& styles) {
    wnd_ = std::make_unique<MusicWnd>();
    wnd_->SetStyles(styles);
    ASSERT_TRUE(wnd_->Create(nullptr, L"  ", 0, UI_WNDSTYLE_EX_TOOLWINDOW));
    wnd_->ShowWindow(true, false);
    QCoreApplication::processEvents();  // "windowinit"
  }
  // The dynamic_cast also gives nullptr when the control exists but has another type; the
  // EXPECT_NE failure names the control, yet nullptr is still returned to the caller.
  template <class T = CControlUI>
  T* Find(const std::wstring& name) const {
    auto* c = dynamic_cast<T*>(wnd_->GetPaintManager().FindControl(name));
    EXPECT_NE(c, nullptr) << Utf8FromWide(name);
    return c;
  }
  std::vector<int> Sliders() const {
    return {Find<CSliderUI>(L"audio_r_slider")->GetValue(),
            Find<CSliderUI>(L"audio_g_slider")->GetValue(),
            Find<CSliderUI>(L"audio_b_slider")->GetValue()};
  }
  // A notification is fed in by hand, as if the control had raised it, so the window's handlers
  // run without any mouse or keyboard input.
  void Send(CControlUI* control, const wchar_t* type) {
    wnd_->GetPaintManager().SendNotify(control, type, 0, 0, false);
  }
  // The option's state is changed without notifying, and then selectchanged is sent explicitly.
  // Tabs are numbered from 1 while style indices start at 0, so SelectTab(2) selects styles[1].
  void SelectTab(int n) {
    auto* tab = Find<COptionUI>(L"audio_select_tab" + std::to_wstring(n));
    tab->Selected(true, false);
    Send(tab, L"selectchanged");
  }
  // The name edits are numbered from 1, like the tabs.
  CEditUI* NameEdit(int n) const { return Find<CEditUI>(L"audio_edit_name" + std::to_wstring(n)); }

  std::unique_ptr<MusicWnd> wnd_;
};

TEST_F(MusicWndTest, TheSlidersShowTheSelectedStyleAndChangeOnlyIt) {
  Open(FourStyles());
  EXPECT_TRUE(Find<COptionUI>(L"audio_select_tab4")->IsSelected());
  // The slider ceiling of 9 is also what larger stored levels are held to in the next test.
  EXPECT_EQ(Find<CSliderUI>(L"audio_b_slider")->GetMaxValue(), 9);
  // Style 4 (index 3): red 3, green 4, blue 5.
  EXPECT_EQ(Sliders(), (std::vector<int>{3, 4, 5}));
  // Names are filled in for every style, not only for the selected one.
  EXPECT_EQ(NameEdit(2)->GetText(), L"name2");

  SelectTab(2);
  EXPECT_EQ(Sliders(), (std::vector<int>{1, 2, 3}));
  auto* blue = Find<CSliderUI>(L"audio_b_slider");
  blue->SetValue(8);
  // The value change reaches the window only through this notification; it lands in styles[1]
  // alone, and styles[3] keeps its blue of 5.
  Send(blue, L"valuechanged");
  EXPECT_EQ(wnd_->Styles().selected, 1);
  EXPECT_EQ(wnd_->Styles().styles[1].blue, 8);
  EXPECT_EQ(wnd_->Styles().styles[3].blue, 5);
  SelectTab(4);
  EXPECT_EQ(Sliders(), (std::vector<int>{3, 4, 5}));
}

// A selection of 7 is held to the last index, 3, and the levels -4, 12 and 9 become 0, 9 and 9.
TEST_F(MusicWndTest, StoredLevelsAndSelectionOutOfRangeAreHeld) {
  AudioStyles styles = FourStyles();
  styles.selected = 7;
  styles.styles[3] = {L"x", -4, 12, 9};
  Open(styles);
  EXPECT_EQ(wnd_->Styles().selected, 3);
  EXPECT_EQ(Sliders(), (std::vector<int>{0, 9, 9}));
}

TEST_F(MusicWndTest, AnEmptiedNameShowsTheDefaultInTheWindowsLanguageAndStoresItInChinese) {
  struct Case {
    const wchar_t* language;
    const wchar_t* shown;
  };
  // The language is loaded before Open, so the window is built in it; the stored name is expected
  // to be the same in both cases.
  for (const Case& c : {Case{L"lan_en.xml", L"Group 3"}, Case{L"lan_cn.xml", L"第三组"}}) {
    SCOPED_TRACE(Utf8FromWide(c.language));
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(c.language));
    Open(FourStyles());
    NameEdit(3)->SetText(L"");
    // Clearing the text only has an effect once the edit loses focus.
    Send(NameEdit(3), L"killfocus");
    EXPECT_EQ(NameEdit(3)->GetText(), c.shown);
    EXPECT_EQ(wnd_->Styles().styles[2].name, L"第三组");
    // Confirming with the default still shown keeps it stored as the default.
    Send(Find(L"okbtn"), L"click");
    EXPECT_EQ(wnd_->Styles().styles[2].name, L"第三组");
    // The other styles' names are left as they were.
    EXPECT_EQ(wnd_->Styles().styles[0].name, L"name1");
  }
  // A stored default name opens in the window's language.
  ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(L"lan_en.xml"));
  AudioStyles styles = FourStyles();
  styles.styles[0].name = L"第一组";
  Open(styles);
  EXPECT_EQ(NameEdit(1)->GetText(), L"Group 1");
}

TEST_F(MusicWndTest, OkEndsWithOneTakingATypedNameAndCloseEndsWithZero) {
  for (const wchar_t* button : {L"okbtn", L"closebtn"}) {
    SCOPED_TRACE(Utf8FromWide(button));
    Open(FourStyles());
    // No killfocus is sent, so the typed name is still only in the edit when the button is
    // clicked.
    NameEdit(1)->SetText(L"Club");  // typed, the focus still in the edit
    int result = -1;
    // ShowModal blocks, so the click is posted with a zero timer and runs from inside the modal
    // loop.
    QTimer::singleShot(0, [&] { Send(Find(button), L"click"); });
    result = wnd_->ShowModal();
    const bool ok = std::wstring(button) == L"okbtn";
    EXPECT_EQ(result, ok ? kMusicWndConfirmed : kMusicWndClosed);
    // In the close case the name is not checked.
    if (ok) EXPECT_EQ(wnd_->Styles().styles[0].name, L"Club");
  }
}

}  // namespace
