// The "Link to application" dialog built from the skin, headless, with lists
// of the test's own: what it lists and filters, the keyboard, the choice it
// returns and what it shows of a linked profile.

#include "shell/applink/app_link_wnd.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "panels/toolkit/edit.h"
#include "panels/toolkit/label.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "tests/shell/qt_app.h"

namespace {

// The source tree, where the skin, the language files and the logo are read from.
const std::string kSource = RUVEMO_SOURCE_DIR;

using Ids = std::vector<std::string>;

DesktopApp App(const char* id, const char* name, const char* icon, const char* exe) {
  DesktopApp app;
  app.id = id;
  app.name = name;
  app.icon = icon;
  app.exeName = exe;
  return app;
}

// The three apps cover a theme icon name, an icon path that does not exist and no icon at all.
// Their executables are calc, firefox-esr and spacegame.
std::vector<DesktopApp> TestApps() {
  return {App("org.example.Calculator", "Calculator", "accessories-calculator", "calc"),
          App("firefox-esr", "Firefox ESR", "/nonexistent/firefox.png", "firefox-esr"),
          App("org.example.SpaceGame", "Space Game", "", "spacegame")};
}

// "spacegame" is both a running program and an app's executable, so one filter can match in both
// lists.
std::vector<RunningProgram> TestPrograms() {
  return {{10, "bash"}, {11, "spacegame"}, {12, "supertux2"}};
}

class AppLinkWndTest : public ::testing::Test {
 protected:
  // Loads the skin and English texts before any window is built, since the dialog takes its layout
  // and words from them.
  void SetUp() override {
    TestApp();
    RegisterControlClasses();
    auto& res = CResourceManager::GetInstance();
    res.SetResourcePath(WideFromUtf8(kSource + "/skin/"));
    ASSERT_TRUE(res.LoadResource(L"res.xml"));
    ASSERT_TRUE(res.LoadLanguage(L"lan_en.xml"));
  }

  // The window gets its lists only through these two callbacks, so the test decides exactly what
  // it shows.
  AppLinkSources Sources() const {
    return {[] { return TestApps(); }, [] { return TestPrograms(); }};
  }
  // Fills in the test's own lists and the profile name "Work" when the caller gives none. It then
  // waits until the window reports the lists loaded, since they arrive after Create returns (see
  // the slow-read test).
  void Open(AppLinkOptions options = {}, AppLinkSources sources = {}) {
    if (!sources.apps) sources = Sources();
    if (options.profileName.empty()) options.profileName = L"Work";
    wnd_ = std::make_unique<CAppLinkWnd>(std::move(options), std::move(sources));
    ASSERT_TRUE(wnd_->Create(nullptr, L"AppLinkWnd", 0, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0,
                             CAppLinkWnd::kWidth, CAppLinkWnd::kHeight));
    wnd_->ShowWindow(true, true);
    wnd_->activateWindow();
    ASSERT_TRUE(SpinUntil([&] { return wnd_->Loaded(); }));
  }
  // Casts the named control to T and records a test failure naming it when it is missing or of
  // another type.
  template <class T = CControlUI>
  T* Find(const std::wstring& name) const {
    auto* c = dynamic_cast<T*>(wnd_->GetPaintManager().FindControl(name));
    EXPECT_NE(c, nullptr) << Utf8FromWide(name);
    return c;
  }
  QLineEdit* Filter() const { return Find<CEditUI>(L"applink_filter_edit")->LineEdit(); }
  // Sends the key to whichever widget has the keyboard focus, as a user's key press would.
  void Key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
  bool LinkEnabled() const { return Find(L"applink_link_btn")->IsEnabled(); }

  std::unique_ptr<CAppLinkWnd> wnd_;
};

TEST_F(AppLinkWndTest, ListsWhatItIsGivenAndFiltersByNameIdAndExecutable) {
  Open();
  // With no filter, every app and program is listed in the order the callbacks gave them.
  EXPECT_EQ(wnd_->ShownApps(),
            (Ids{"org.example.Calculator", "firefox-esr", "org.example.SpaceGame"}));
  EXPECT_EQ(wnd_->ShownPrograms(), (Ids{"bash", "spacegame", "supertux2"}));
  EXPECT_EQ(Find(L"applink_profile_name")->GetText(), L"Work");
  // Nothing typed: the first application is what Return would link.
  EXPECT_EQ(wnd_->Choice(), "org.example.Calculator");

  struct Case {
    const wchar_t* filter;
    Ids apps;
    Ids programs;
    std::string choice;
  };
  // The cases show the filter's rules. Matching ignores case ("FIRE"). Surrounding blanks are
  // trimmed, and each word must match somewhere in a name, id or executable: "example" and "calc"
  // leave only Calculator, though Space Game's id holds "example". "calc" also matches by
  // executable. With no app shown, the first program is the choice ("tux"). With nothing shown,
  // there is no choice.
  const Case cases[] = {
      {L"game", {"org.example.SpaceGame"}, {"spacegame"}, "org.example.SpaceGame"},
      {L"FIRE", {"firefox-esr"}, {}, "firefox-esr"},
      {L"  example   calc ", {"org.example.Calculator"}, {}, "org.example.Calculator"},
      {L"calc", {"org.example.Calculator"}, {}, "org.example.Calculator"},  // by executable too
      {L"tux", {}, {"supertux2"}, "supertux2"},
      {L"nothing-like-it", {}, {}, ""},
      {L"",
       {"org.example.Calculator", "firefox-esr", "org.example.SpaceGame"},
       {"bash", "spacegame", "supertux2"},
       "org.example.Calculator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8FromWide(c.filter));
    // Sets the filter directly, without typing, so only the filtering is tested here.
    wnd_->SetFilter(c.filter);
    EXPECT_EQ(wnd_->ShownApps(), c.apps);
    EXPECT_EQ(wnd_->ShownPrograms(), c.programs);
    EXPECT_EQ(wnd_->Choice(), c.choice);
    // The link button is usable exactly when there is a choice.
    EXPECT_EQ(LinkEnabled(), !c.choice.empty());
  }
}

TEST_F(AppLinkWndTest, TypingArrowsAndReturnLinkFromTheFilter) {
  Open();
  ASSERT_EQ(QApplication::focusWidget(), Filter()) << "the focus starts in the filter";
  // "e" matches all three: Calculator through "example" in its id.
  QTest::keyClicks(Filter(), "e");  // Calculator (example), Firefox ESR, Space Game
  EXPECT_EQ(wnd_->ShownApps().size(), 3u);
  // Two steps down from Calculator reach Space Game at index 2.
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_EQ(wnd_->Choice(), "org.example.SpaceGame");
  Key(Qt::Key_Up);
  EXPECT_EQ(wnd_->Choice(), "firefox-esr");
  EXPECT_EQ(QApplication::focusWidget(), Filter()) << "arrows leave the focus where one types";
  // Return links the current choice and closes the window; the choice stays readable after the
  // close.
  Key(Qt::Key_Return);
  EXPECT_TRUE(wnd_->IsClosed());
  EXPECT_EQ(wnd_->Choice(), "firefox-esr");
}

TEST_F(AppLinkWndTest, EscapeCancelsAndReturnWithoutAChoiceDoesNothing) {
  Open();
  QTest::keyClicks(Filter(), "no such thing");
  // The filter matches nothing, so there is no choice and Return leaves the window open.
  Key(Qt::Key_Return);
  EXPECT_FALSE(wnd_->IsClosed());
  Key(Qt::Key_Escape);
  EXPECT_TRUE(wnd_->IsClosed());
}

TEST_F(AppLinkWndTest, ARunningProgramOrATypedNameIsTheChoice) {
  Open();
  auto* programs = Find<CListUI>(L"applink_program_list");
  // Selecting the third program makes it the choice and clears the app list's selection.
  programs->SelectItem(2, false, true);
  EXPECT_EQ(wnd_->Choice(), "supertux2");
  EXPECT_EQ(Find<CListUI>(L"applink_app_list")->GetCurSel(), -1);

  auto* exe = Find<CEditUI>(L"applink_exe_edit");
  struct Case {
    const char* typed;
    std::string choice;
  };
  for (const Case& c :
       {Case{" mygame.x86_64 ", "mygame.x86_64"}, Case{"/usr/bin/mygame", ""}, Case{"   ", ""}}) {
    SCOPED_TRACE(c.typed);
    exe->LineEdit()->clear();
    QTest::keyClicks(exe->LineEdit(), c.typed);
    EXPECT_EQ(wnd_->Choice(), c.choice);
    EXPECT_EQ(programs->GetCurSel(), -1);
  }
}

TEST_F(AppLinkWndTest, DoubleClickOnARowLinksIt) {
  Open();
  auto* list = Find<CListUI>(L"applink_app_list");
  CControlUI* row = list->GetItemAt(2);
  ASSERT_NE(row, nullptr);
  // A double click both selects the row and links it.
  QTest::mouseDClick(row, Qt::LeftButton);
  EXPECT_TRUE(wnd_->IsClosed());
  EXPECT_EQ(wnd_->Choice(), "org.example.SpaceGame");
}

TEST_F(AppLinkWndTest, UnlinkShowsOnlyForALinkedProfile) {
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked);
    AppLinkOptions options;
    options.linked = linked;
    options.linkedApp = linked ? "supertux2" : "";
    options.method = FrontAppMethod::kX11;
    Open(options);
    EXPECT_EQ(Find(L"applink_unlink_btn")->IsVisible(), linked);
    EXPECT_EQ(Find(L"applink_linked_row")->IsVisible(), linked);
    if (linked) {
      EXPECT_EQ(Find(L"applink_linked_name")->GetText(), L"supertux2");
    }
    // The method note holds the raw text key chosen by the method, here the X11 one.
    EXPECT_EQ(Find(L"applink_method_note")->GetRawText(), L"applink_method_x11");
    // The click closes the window only for a linked profile; when the button is hidden, the same
    // notify does nothing.
    wnd_->GetPaintManager().SendNotify(Find(L"applink_unlink_btn"), L"click", 0, 0, false);
    EXPECT_EQ(wnd_->IsClosed(), linked);
  }
}

TEST_F(AppLinkWndTest, ClosingWhileTheListsAreReadWaitsOnlyForTheRead) {
  std::atomic<bool> release{false};
  // The apps callback blocks until release is set, so the read stays pending while the window is
  // closed.
  AppLinkSources slow{[&] {
                        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                        return TestApps();
                      },
                      [] { return TestPrograms(); }};
  wnd_ = std::make_unique<CAppLinkWnd>(AppLinkOptions{}, std::move(slow));
  // Built without Open, which would wait for a load that cannot finish yet.
  ASSERT_TRUE(wnd_->Create(nullptr, L"AppLinkWnd", 0, UI_WNDSTYLE_EX_TOOLWINDOW));
  wnd_->ShowWindow(true, true);
  QApplication::processEvents();
  EXPECT_FALSE(wnd_->Loaded());
  EXPECT_TRUE(Find(L"applink_loading_text")->IsVisible());
  // Cancels while the apps are still being read.
  wnd_->Close(kAppLinkCancelled);
  // Lets the read finish 50 ms later, from another thread, while the main thread is inside the
  // reset below.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
  });
  // Destroying the window waits for the pending read to return; it cannot return until the
  // releaser sets the flag.
  wnd_.reset();  // the rows that arrive after the close are dropped
  releaser.join();
}

// Every text of a fixed width (the field names and the buttons) is read
// whole in each language at its control's font.
TEST_F(AppLinkWndTest, FixedWidthTextsFitInEveryLanguage) {
  CResourceManager& resources = CResourceManager::GetInstance();
  AppLinkOptions linked;
  // A linked profile, so the unlink button and the linked row's texts are measured too.
  linked.linked = true;
  linked.linkedApp = "supertux2";
  for (const wchar_t* file :
       {L"lan_en.xml", L"lan_cn.xml", L"lan_tw.xml", L"lan_ja.xml", L"lan_ko.xml", L"lan_de.xml",
        L"lan_fr.xml", L"lan_es.xml", L"lan_pt_br.xml", L"lan_ru.xml"}) {
    SCOPED_TRACE(Utf8FromWide(file));
    ASSERT_TRUE(resources.LoadLanguage(file));
    // A fresh window for each language, so every text is that language's.
    Open(linked);
    CPaintManagerUI& pm = wnd_->GetPaintManager();
    int checked = 0;
    for (CLabelUI* label : wnd_->findChildren<CLabelUI*>()) {
      // Only labels with a fixed width and text from the language file are measured; edits hold
      // what the user types.
      if (label->GetFixedWidth() <= 0 || !label->IsResourceText() ||
          dynamic_cast<CEditUI*>(label) != nullptr || label->GetText().empty())
        continue;
      const QMargins pad = label->GetTextPadding();
      // The room is the fixed width less both paddings, scaled as the paint manager scales: a
      // width of 100 with 5 on each side leaves 90 before scaling.
      const int room = pm.ScaleValue(label->GetFixedWidth() - pad.left() - pad.right());
      const QString text = QString::fromStdWString(label->GetText());
      EXPECT_LE(QFontMetrics(pm.GetFont(label->GetFont())).horizontalAdvance(text), room)
          << Utf8FromWide(label->GetName()) << ": " << text.toStdString();
      ++checked;
    }
    // At least seven labels must be measured, so the check cannot pass by measuring nothing.
    EXPECT_GE(checked, 7);
  }
  // The resource manager is shared, so English is restored for the tests that follow.
  resources.LoadLanguage(L"lan_en.xml");
}

// Saves pictures of the dialog for a linked profile, in English and in
// Simplified Chinese, when RUVEMO_SCREENSHOT_DIR names a folder (for the
// documentation; best under a headless X server).
TEST_F(AppLinkWndTest, DialogPictures) {
  const QByteArray dir = qgetenv("RUVEMO_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "RUVEMO_SCREENSHOT_DIR not set";
  const std::string logo = kSource + "/skin/common/icons/logo.svg";
  // logo is captured by value, so the callback keeps its own copy of the path.
  AppLinkSources sources{[logo] {
                           return std::vector<DesktopApp>{
                               App("org.example.ImageViewer", "Image Viewer", "", "imageviewer"),
                               App("org.example.RacingDeluxe", "Racing Deluxe", "", "racing"),
                               App("org.ruvemo.Ruvemo", "Ruvemo", logo.c_str(), "ruvemo"),
                               App("org.example.SpaceGame", "Space Game", "", "spacegame"),
                               App("org.example.Terminal", "Terminal", "", "terminal"),
                               App("org.example.TextEditor", "Text Editor", "", "texteditor")};
                         },
                         [] {
                           return std::vector<RunningProgram>{
                               {10, "bash"}, {11, "racing"}, {12, "spacegame"}, {13, "supertux2"}};
                         }};
  AppLinkOptions options;
  options.profileName = L"Space Game";
  options.linked = true;
  options.linkedApp = "org.example.SpaceGame";
  options.method = FrontAppMethod::kX11;
  for (const char* language : {"en", "cn"}) {
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(
        WideFromUtf8(std::string("lan_") + language + ".xml")));
    Open(options, sources);
    // Selects the second app row, so the picture shows a selection.
    Find<CListUI>(L"applink_app_list")->SelectItem(1, false, true);
    // The condition never holds, so events run for the whole 200 before the picture is taken.
    SpinUntil([] { return false; }, 200);
    const QString file =
        QString("applink_dialog_%1.png").arg(std::string(language) == "cn" ? "zh" : "en");
    EXPECT_TRUE(wnd_->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(file)))
        << file.toStdString();
    // Destroys this window, so the next Open builds one with the next language's texts.
    wnd_.reset();
  }
  CResourceManager::GetInstance().LoadLanguage(L"lan_en.xml");
}

}  // namespace
