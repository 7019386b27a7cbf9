// The settings window built from the skin, headless, against an update
// server of the test's own on 127.0.0.1: the consent question, the list's
// statuses, the confirmation, closing during a check, the language list and
// how the main window opens it.

#include "shell/settings/set_wnd.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <fstream>
#include <memory>

#include "panels/controls/hot_frame_list_items.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/container.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "shell/main_wnd.h"
#include "shell/settings/settings_opener.h"
#include "tests/shell/qt_app.h"
#include "tests/support/local_http_server.h"

namespace {

// Root of the source tree. The skin folder and DefaultData/Language.config are read from here, so
// the tests run against the real skin and the real language list.
const std::string kSource = RUVEMO_SOURCE_DIR;

// The request bodies of the entries, by their keys.
constexpr const char* kKeyboardKey = "BK75_KEYBOARD";
constexpr const char* kPadKey = "BP75_MOUSEPAD";
constexpr const char* kAppKey = "APP_RUVEMO";

// Reads the whole file into a string, or returns an empty string when it cannot be opened. The
// consent test uses it to show that the blocking file kept its content.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each test gets its own temporary folder for the settings and update-time files, its own local
// update server and at most one window at a time.
class SetWndTest : public ::testing::Test {
 protected:
  // Loads the skin with English texts, so the tests can compare text ids and English strings. A
  // failed ASSERT here stops the test before any window is built.
  void SetUp() override {
    TestApp();
    ClearProxyEnvironment();
    RegisterControlClasses();
    auto& res = CResourceManager::GetInstance();
    res.SetResourcePath(WideFromUtf8(kSource + "/skin/"));
    ASSERT_TRUE(res.LoadResource(L"res.xml"));
    ASSERT_TRUE(res.LoadLanguage(L"lan_en.xml"));
    ASSERT_TRUE(dir_.isValid());
  }
  // The window goes first, and then English is reloaded. The resource manager is a single shared
  // instance, so a test that switched to Chinese would otherwise leave Chinese loaded for the next
  // test.
  void TearDown() override {
    wnd_.reset();
    CResourceManager::GetInstance().LoadLanguage(L"lan_en.xml");
  }

  // Full path of `name` inside this test's temporary folder, which is removed with the fixture.
  std::string Path(const char* name) const {
    return QDir(dir_.path()).filePath(name).toStdString();
  }
  // Keyboard 1.05 and pad 2.00 connected, and the program.
  SetWndOptions Options(const std::string& url) const {
    SetWndOptions options;
    options.languages = ReadLanguageList(kSource + "/DefaultData/Language.config");
    // In the list test, 0x105 shows as V0105 in the keyboard row and 0x200 as V0200 in the pad
    // row.
    options.entries = MakeUpdateEntries({0, 0x105, 0x200});
    options.updateUrl = url;
    options.settingsPath = Path("Brivo75.ini");
    options.updateTimePath = Path("updatetime.config");
    return options;
  }
  // Same options, aimed at the fixture's own server.
  SetWndOptions Options() const { return Options(UpdateUrl(server_.Address())); }
  // Unless the test passes its own hook, URLs are recorded in opened_ instead of being launched.
  // Returning true reports the opening as done.
  void Open(SetWndOptions options, SetWndHooks hooks = {}) {
    if (!hooks.openUrl)
      hooks.openUrl = [this](const std::string& url) {
        opened_.push_back(url);
        return true;
      };
    wnd_ = std::make_unique<CSetWnd>(std::move(options), std::move(hooks));
    ASSERT_TRUE(wnd_->Create(nullptr, L"SetWnd", 0, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0,
                             CSetWnd::kWidth, CSetWnd::kHeight));
    wnd_->ShowWindow(true, false);
    // One pass of the event loop, so the window's "windowinit" handling has run before the test
    // looks at which layouts are visible.
    QCoreApplication::processEvents();  // "windowinit"
  }
  bool CheckEnds() {
    // Waits up to 5 s. Requiring a positive status means a window that has stopped checking but
    // holds no result yet does not count as finished.
    return SpinUntil([&] { return !wnd_->Checking() && wnd_->OverallStatus() > 0; }, 5000);
  }
  template <class T = CControlUI>
  T* Find(const std::wstring& name) const {
    // EXPECT rather than ASSERT: the caller gets nullptr and the test goes on, with a failure that
    // names the control.
    auto* c = dynamic_cast<T*>(wnd_->GetPaintManager().FindControl(name));
    EXPECT_NE(c, nullptr) << Utf8FromWide(name);
    return c;
  }
  // False both for a hidden control and for a missing one; a missing one also records a failure
  // through Find.
  bool Shown(const std::wstring& name) const {
    CControlUI* c = Find(name);
    return c != nullptr && c->IsVisible();
  }
  void Click(const std::wstring& name) {
    // Sends the "click" notification straight through the paint manager, as the skin would after a
    // mouse click, without any real input.
    wnd_->GetPaintManager().SendNotify(Find(name), L"click", 0, 0, false);
  }
  void Tick(CControlUI* box, bool on) {
    auto* option = dynamic_cast<COptionUI*>(box);
    ASSERT_NE(option, nullptr);
    // Changes the selection without its own notification, then sends one "selectchanged" carrying
    // 1 or 0. The window's handler therefore runs exactly once with the new state.
    option->Selected(on, false);
    wnd_->GetPaintManager().SendNotify(option, L"selectchanged", on ? 1 : 0, 0, false);
  }
  CControlUI* RowPart(int row, const wchar_t* name) const {
    auto* list = Find<CListUI>(L"update_list");
    // A row past the end, or an item that is not an update row, gives nullptr.
    if (list == nullptr || row >= list->GetCount()) return nullptr;
    auto* item = dynamic_cast<CUpdateInfoListItemUI*>(list->GetItemAt(row));
    return item != nullptr ? item->FindSubControl(name) : nullptr;
  }
  std::wstring RowText(int row, const wchar_t* name) const {
    CControlUI* part = RowPart(row, name);
    return part != nullptr ? part->GetRawText() : L"<none>";
  }
  int Rows() const { return Find<CListUI>(L"update_list")->GetCount(); }
  // Page 0 is the list and page 1 the confirmation, as the list test shows when it confirms and
  // returns.
  int Page() const { return Find<CTabLayoutUI>(L"get_update_tab_layout")->GetCurSel(); }
  void AnswerTheKeyboardWith(const std::string& path) {
    // The keyboard's answer offers version "106", shown as V106, and the given path is the
    // download page that the OK button may open.
    server_.SetAnswerFor(kKeyboardKey, R"({"name":"k","version":"106","version_name":"1.0.6",)"
                                       R"("path":")" +
                                           path + R"("})");
  }

  // Members are destroyed in reverse order, so wnd_ goes before server_ and dir_ while both still
  // exist.
  QTemporaryDir dir_;
  LocalHttpServer server_;
  std::unique_ptr<CSetWnd> wnd_;
  std::vector<std::string> opened_;
};

TEST_F(SetWndTest, TheQuestionIsAskedOnceAndNothingIsSentBeforeYes) {
  // First opening: the question, nothing sent, nothing stored.
  Open(Options());
  EXPECT_TRUE(Shown(L"update_consent_layout"));
  EXPECT_FALSE(Shown(L"update_check_on_open"));
  EXPECT_FALSE(Shown(L"update_check_btn"));
  // Gives any request that should not be sent 200 ms to reach the server before the count is
  // checked.
  SpinUntil([] { return false; }, 200);
  EXPECT_TRUE(server_.Requests().empty());
  // Nothing is stored until the user answers.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("Brivo75.ini"))));

  // Yes: kept, and the check runs at once.
  Click(L"update_consent_yes");
  EXPECT_EQ(ReadCheckOnOpen(Path("Brivo75.ini")), CheckOnOpen::kYes);
  EXPECT_FALSE(Shown(L"update_consent_layout"));
  EXPECT_TRUE(Shown(L"update_check_on_open"));
  EXPECT_TRUE(Find<COptionUI>(L"update_check_on_open")->IsSelected());
  ASSERT_TRUE(CheckEnds());
  // One request per entry, keyboard, pad and program, so every check adds 3: 3, then 6, then 9.
  EXPECT_EQ(server_.Requests().size(), 3u);

  // Opened again: no question, the check runs by itself.
  wnd_->Close(0);
  Open(Options());
  EXPECT_FALSE(Shown(L"update_consent_layout"));
  ASSERT_TRUE(CheckEnds());
  EXPECT_EQ(server_.Requests().size(), 6u);

  // Unticked: nothing is sent on opening, only when the user asks.
  Tick(Find(L"update_check_on_open"), false);
  EXPECT_EQ(ReadCheckOnOpen(Path("Brivo75.ini")), CheckOnOpen::kNo);
  wnd_->Close(0);
  Open(Options());
  EXPECT_FALSE(Shown(L"update_consent_layout"));
  SpinUntil([] { return false; }, 200);
  EXPECT_EQ(server_.Requests().size(), 6u);
  // GetRawText gives the text id, not the translated text.
  EXPECT_EQ(Find(L"Update_Status_text")->GetRawText(), L"setwnd_not_checked_text");
  Click(L"update_check_btn");
  ASSERT_TRUE(CheckEnds());
  EXPECT_EQ(server_.Requests().size(), 9u);
}

TEST_F(SetWndTest, NoIsKeptAndSendsNothing) {
  Open(Options());
  Click(L"update_consent_no");
  EXPECT_EQ(ReadCheckOnOpen(Path("Brivo75.ini")), CheckOnOpen::kNo);
  EXPECT_FALSE(Shown(L"update_consent_layout"));
  EXPECT_TRUE(Shown(L"update_check_btn"));
  EXPECT_FALSE(Find<COptionUI>(L"update_check_on_open")->IsSelected());
  SpinUntil([] { return false; }, 200);
  EXPECT_TRUE(server_.Requests().empty());
  // No update time is written when no check has run.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("updatetime.config"))));
}

TEST_F(SetWndTest, AnAnswerThatCannotBeKeptIsSaidAndTheFileIsLeftAlone) {
  // The settings file's folder is a plain file: nothing can be written there.
  {
    // A plain file named "config" makes "config/Brivo75.ini" impossible to create.
    std::ofstream blocker(Path("config"));
    blocker << "not a folder";
  }
  SetWndOptions options = Options();
  options.settingsPath = Path("config") + "/Brivo75.ini";
  Open(std::move(options));
  Click(L"update_consent_yes");
  EXPECT_TRUE(Shown(L"update_note"));
  // rfind with position 0 returns 0 only when the note starts with this prefix.
  EXPECT_EQ(Find(L"update_note")->GetText().rfind(L"The choice could not be saved:", 0), 0u);
  EXPECT_EQ(ReadText(Path("config")), "not a folder");
  // The user's yes still holds for this opening.
  ASSERT_TRUE(CheckEnds());
  EXPECT_FALSE(server_.Requests().empty());
}

TEST_F(SetWndTest, TheListShowsNewerEqualAndUnansweredEntries) {
  ASSERT_TRUE(WriteCheckOnOpen(Path("Brivo75.ini"), true));
  AnswerTheKeyboardWith("https://example.org/kb");
  server_.SetAnswerFor(kPadKey, R"({"name":"p","version":"200","path":"https://example.org/p"})");
  // nullopt has the server close the connection, so the program entry gets no answer.
  server_.SetAnswerFor(kAppKey, std::nullopt);  // the connection closes without an answer
  Open(Options());
  ASSERT_TRUE(CheckEnds());
  EXPECT_EQ(wnd_->OverallStatus(), kOverallUpdatesAvailable);
  EXPECT_EQ(Find(L"Update_Status_text")->GetRawText(), L"HaveUpdateInfoText");
  ASSERT_EQ(Rows(), 3);

  struct Expected {
    const wchar_t* name;
    const wchar_t* installed;
    const wchar_t* offered;  // empty: hidden
    const wchar_t* status;
    bool tick;
  };
  // The program's installed version comes from the build's RUVEMO_VERSION with a "V" prefix.
  const std::wstring app = L"V" + WideFromUtf8(RUVEMO_VERSION);
  // Keyboard 0105 against 106 is newer, so it is ticked. Pad 0200 against "200" is equal, and the
  // program is unanswered; neither row offers a version or a tick.
  const Expected rows[] = {
      {L"Brivo75 Keyboard", L"V0105", L"V106", L"NeedUpdateText", true},
      {L"Brivo75 Mouse Pad", L"V0200", L"", L"update_item_current_text", false},
      {L"AP", app.c_str(), L"", L"update_item_no_answer_text", false},
  };
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const Expected& e = rows[k];
    EXPECT_EQ(RowText(k, L"update_name"), e.name);
    EXPECT_EQ(RowText(k, L"update_cur_rev"), e.installed);
    // `*e.offered != 0` tests for an empty string, which marks a hidden offered version.
    EXPECT_EQ(RowPart(k, L"updateRev")->IsVisible(), *e.offered != 0);
    if (*e.offered != 0) EXPECT_EQ(RowText(k, L"updateRev"), e.offered);
    EXPECT_EQ(RowText(k, L"update_status_text"), e.status);
    auto* tick = dynamic_cast<COptionUI*>(RowPart(k, L"check_name_select"));
    ASSERT_NE(tick, nullptr);
    // Only a row with an offer has an enabled, selected tick.
    EXPECT_EQ(tick->IsEnabled(), e.tick);
    EXPECT_EQ(tick->IsSelected(), e.tick);
  }
  EXPECT_TRUE(Shown(L"update_fw_and_ap"));
  // Unticking the only offer takes the button away, ticking brings it back.
  Tick(RowPart(0, L"check_name_select"), false);
  EXPECT_FALSE(Shown(L"update_fw_and_ap"));
  Tick(RowPart(0, L"check_name_select"), true);
  EXPECT_TRUE(Shown(L"update_fw_and_ap"));

  // Confirmed: the download page opens in the browser, and the window can
  // still be closed.
  Click(L"update_fw_and_ap");
  EXPECT_EQ(Page(), 1);
  Click(L"update_OK_btn");
  // Only the ticked keyboard's path is opened.
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.org/kb"});
  EXPECT_EQ(Page(), 0);
  // Once opened, the row turns to "page opened" and its tick is disabled. With no offer left
  // ticked, the update button disappears.
  EXPECT_EQ(RowText(0, L"update_status_text"), L"update_item_page_opened_text");
  EXPECT_FALSE(RowPart(0, L"check_name_select")->IsEnabled());
  EXPECT_FALSE(Shown(L"update_fw_and_ap"));
  EXPECT_FALSE(Shown(L"update_note"));
  Click(L"laterbtn");
  EXPECT_TRUE(wnd_->IsClosed());
}

TEST_F(SetWndTest, OnlyAnHttpsDownloadPageIsOpened) {
  ASSERT_TRUE(WriteCheckOnOpen(Path("Brivo75.ini"), true));
  // An http path is refused: nothing opens, the row keeps NeedUpdateText and the note names the
  // entry.
  AnswerTheKeyboardWith("http://example.org/kb");
  Open(Options());
  ASSERT_TRUE(CheckEnds());
  Click(L"update_fw_and_ap");
  Click(L"update_OK_btn");
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(RowText(0, L"update_status_text"), L"NeedUpdateText");
  ASSERT_TRUE(Shown(L"update_note"));
  EXPECT_NE(Find(L"update_note")->GetText().find(L"Brivo75 Keyboard"), std::wstring::npos);
}

TEST(HttpsLocation, OnlyHttpsUrlsWithAHostAreOpened) {
  struct Case {
    const char* location;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.org/fw.bin", true}, {"HTTPS://example.org:8443/a?b=c", true},
      {"http://example.org/fw.bin", false}, {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},       {"https:///nohost", false},
      {"https://exa mple.org/", false},     {"", false},
      {"example.org/fw.bin", false},
  };
  // The location is printed with each failure, so the failing case can be identified.
  for (const Case& c : cases) EXPECT_EQ(IsHttpsLocation(c.location), c.opened) << c.location;
}

TEST_F(SetWndTest, AnUnreachableServerLeavesEveryEntryUnansweredAndSaysSo) {
  ASSERT_TRUE(WriteCheckOnOpen(Path("Brivo75.ini"), true));
  // The server is created and destroyed, which leaves an address where nothing listens any more.
  std::string dead;
  {
    LocalHttpServer gone;
    dead = UpdateUrl(gone.Address());
  }
  Open(Options(dead));
  ASSERT_TRUE(CheckEnds());
  // With no answer at all, the window reports no update information rather than up to date, and
  // offers nothing.
  EXPECT_EQ(wnd_->OverallStatus(), kOverallNoUpdateInfo);
  EXPECT_EQ(Find(L"Update_Status_text")->GetRawText(), L"NoUpdateInfoText");
  ASSERT_EQ(Rows(), 3);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(RowText(k, L"update_status_text"), L"update_item_no_answer_text") << k;
  EXPECT_FALSE(Shown(L"update_fw_and_ap"));
}

TEST_F(SetWndTest, ClosingDuringACheckCancelsItAndReturnsAtOnce) {
  ASSERT_TRUE(WriteCheckOnOpen(Path("Brivo75.ini"), true));
  // Each way of closing is tried in turn on a freshly opened window.
  struct Way {
    const char* what;
    std::function<void(CSetWnd&)> close;
  };
  const Way ways[] = {
      {"close button",
       [](CSetWnd& w) {
         w.GetPaintManager().SendNotify(w.GetPaintManager().FindControl(L"closebtn"), L"click", 0,
                                        0, false);
       }},
      {"later button",
       [](CSetWnd& w) {
         w.GetPaintManager().SendNotify(w.GetPaintManager().FindControl(L"laterbtn"), L"click", 0,
                                        0, false);
       }},
      // The window manager's close closes this window, not the program.
      {"system close", [](CSetWnd& w) { w.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    // A new server for each way, set never to answer, so the check stays in progress until it is
    // cancelled.
    LocalHttpServer silent;
    silent.SetMode(LocalHttpServer::Mode::kNeverAnswer);
    Open(Options(UpdateUrl(silent.Address())));
    // Waits for the first request, so the window is closed while a request is outstanding.
    ASSERT_TRUE(SpinUntil([&] { return !silent.Requests().empty(); }, 5000));
    ASSERT_TRUE(wnd_->Checking());
    QElapsedTimer timer;
    timer.start();
    way.close(*wnd_);
    EXPECT_TRUE(SpinUntil([&] { return wnd_->IsClosed() && !wnd_->isVisible(); }, 1000));
    // Closing within 200 ms shows the close does not wait for a request timeout.
    EXPECT_LT(timer.elapsed(), 200);
    EXPECT_FALSE(wnd_->Checking());
    // Nothing the cancelled check had queued reaches the closed window.
    SpinUntil([] { return false; }, 50);
    // The status stays at checking because no result reaches the window after it closed.
    EXPECT_EQ(wnd_->OverallStatus(), kOverallChecking);
    // The window goes before `silent` leaves scope at the end of the iteration.
    wnd_.reset();
  }
}

TEST_F(SetWndTest, ABuildWithoutTheCheckPointsToTheDistribution) {
  ASSERT_TRUE(WriteCheckOnOpen(Path("Brivo75.ini"), true));
  SetWndOptions options = Options();
  // With the check left out, the off note replaces every update layout.
  options.checkBuilt = false;
  Open(std::move(options));
  EXPECT_TRUE(Shown(L"update_off_note"));
  for (const wchar_t* hidden : {L"update_consent_layout", L"update_status_layout",
                                L"get_update_tab_layout", L"update_check_on_open"})
    EXPECT_FALSE(Shown(hidden)) << Utf8FromWide(hidden);
  // Even an explicit start sends nothing.
  wnd_->StartCheck();
  SpinUntil([] { return false; }, 200);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(SetWndTest, TheLanguageListSwitchesOnlyToAnotherLanguage) {
  ASSERT_TRUE(WriteCheckOnOpen(Path("Brivo75.ini"), true));
  // Every entry answers version "0", which is no newer than what is installed, so the check ends
  // up to date.
  server_.SetAnswer(R"({"name":"n","version":"0","version_name":"0"})");
  std::vector<int> chosen;
  int upToDate = 0;
  SetWndHooks hooks;
  // The hook loads the Chinese texts for index 1 and English otherwise; the window redraws its
  // texts from the resource manager.
  hooks.languageChosen = [&](int index) {
    chosen.push_back(index);
    CResourceManager::GetInstance().LoadLanguage(index == 1 ? L"lan_cn.xml" : L"lan_en.xml");
  };
  hooks.allUpToDate = [&] { ++upToDate; };
  Open(Options(), std::move(hooks));
  auto* combo = Find<CComboUI>(L"Language_combox_info");
  // Ten languages come from Language.config.
  ASSERT_EQ(combo->GetCount(), 10);  // every language offered
  EXPECT_EQ(combo->GetCurSel(), 0);
  ASSERT_TRUE(CheckEnds());
  EXPECT_EQ(wnd_->OverallStatus(), kOverallUpToDate);
  EXPECT_EQ(upToDate, 1);
  // The date is the one the check wrote to updatetime.config, and the status line shows it.
  const std::wstring date = WideFromUtf8(ReadUpdateDate(Path("updatetime.config")));
  ASSERT_FALSE(date.empty());
  EXPECT_EQ(Find(L"Update_Status_text")->GetText(),
            L"Everything is up to date. Last checked: " + date);

  // Choosing the language already shown does not call the hook.
  combo->SelectItem(0);  // the language shown already
  EXPECT_TRUE(chosen.empty());
  combo->SelectItem(1);
  EXPECT_EQ(chosen, std::vector<int>{1});
  EXPECT_EQ(wnd_->LanguageIndex(), 1);
  // After switching, the same date appears in the Chinese status text.
  EXPECT_EQ(Find(L"Update_Status_text")->GetText(), L"已是最新版本。上次检查：" + date);
}

TEST(SettingsPlace, BesideTheOwnersRightEdgeAtItsScale) {
  const QRect owner(100, 50, 1000, 640);
  // At 96 dpi the window sits 30 px in from the owner's right edge and 60 px below its top: x =
  // 440, y = 50 + 60 = 110. At 144 dpi both margins scale by 1.5, giving 45 and 90: x = 100 + 1000
  // - 945 - 45 = 10, y = 140.
  EXPECT_EQ(PlaceBesideOwner(owner, QSize(630, 500), 96), QPoint(100 + 1000 - 630 - 30, 110));
  EXPECT_EQ(PlaceBesideOwner(owner, QSize(945, 750), 144), QPoint(100 + 1000 - 945 - 45, 140));
}

TEST_F(SetWndTest, TheMainWindowOpensOneSettingsWindowAndClosesItWithItsChildren) {
  // The program's own files of this test.
  qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit() + "/config");
  qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit() + "/data");
  CMainWnd main;
  int runs = 0;
  // Stands in for the modal run and is called once for each opening. It closes the window itself
  // and returns 0.
  main.SettingsWindow().SetModalHook([&](CSetWnd& wnd) {
    ++runs;
    SpinUntil([] { return false; }, 50);  // "windowinit"
    EXPECT_TRUE(main.SettingsWindow().IsOpen());
    // A second request while the window is open adds no run.
    main.OpenSettingsWindow(true);  // open already: nothing
    main.CloseChildWindows();
    EXPECT_TRUE(wnd.IsClosed());
    return 0;
  });
  // A private message and the menu command each open the window once, hence runs 1 and then 2.
  EXPECT_TRUE(main.HandlePrivateMessage(WM_OPEN_SETTINGS, 0, 0));
  EXPECT_EQ(runs, 1);
  main.OnMenuCommand(MenuCmd{L"setwnd_menu", L"", L"", false});
  EXPECT_EQ(runs, 2);
  // After CloseChildWindows the main window no longer holds an open settings window.
  EXPECT_FALSE(main.SettingsWindow().IsOpen());
  // The first opening asked the question; nothing was stored or sent.
  EXPECT_FALSE(QFile::exists(dir_.path() + "/config/Brivo75/Brivo75.ini"));
}

// Pictures of the window for the documentation, when RUVEMO_SCREENSHOT_DIR
// names a folder.
TEST_F(SetWndTest, Pictures) {
  const QByteArray folder = qgetenv("RUVEMO_SCREENSHOT_DIR");
  // Skipped unless a folder for the pictures is named.
  if (folder.isEmpty()) GTEST_SKIP() << "RUVEMO_SCREENSHOT_DIR not set";
  auto save = [&](const char* file) {
    // Marks the whole window for repainting and waits 100 ms for the paint, so the grab shows
    // current content.
    wnd_->GetRoot()->NeedUpdate();
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(wnd_->grab().toImage().save(QDir(QString::fromLocal8Bit(folder)).filePath(file)))
        << file;
  };
  // The question of the first opening.
  Open(Options());
  save("settings_consent_en.png");
  wnd_->Close(0);

  // With the consent stored, the next openings go straight to a check and its list.
  ASSERT_TRUE(WriteCheckOnOpen(Path("Brivo75.ini"), true));
  AnswerTheKeyboardWith("https://example.org/kb");
  server_.SetAnswerFor(kPadKey, R"({"name":"p","version":"200"})");
  server_.SetAnswer(R"({"name":"a","version":"11","version_name":"1.1"})");
  for (const char* language : {"en", "zh"}) {
    const bool zh = std::string(language) == "zh";
    // The texts are loaded before opening and the matching index is passed, so the language list
    // and the texts agree in each picture.
    CResourceManager::GetInstance().LoadLanguage(zh ? L"lan_cn.xml" : L"lan_en.xml");
    SetWndOptions options = Options();
    options.languageIndex = zh ? 1 : 0;
    Open(std::move(options));
    ASSERT_TRUE(CheckEnds());
    save((std::string("settings_updates_") + language + ".png").c_str());
    wnd_->Close(0);
  }
}

}  // namespace
