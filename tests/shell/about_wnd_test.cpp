// The About window over the main window built from the real skin, and the
// caption buttons: each one the user can see does something.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "panels/toolkit/control.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "shell/about/about_wnd.h"
#include "shell/control_classes.h"
#include "shell/main_wnd.h"
#include "shell/notify_routes.h"
#include "tests/shell/qt_app.h"

namespace {

class AboutWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    TestApp();
    RegisterControlClasses();
    CPaintManagerUI::SetResourcePath(std::wstring(L"" RUVEMO_SOURCE_DIR) + L"/skin/");
    CResourceManager::GetInstance().LoadResource(L"res.xml");
    window = new CMainWnd();
    ASSERT_TRUE(window->Create(nullptr, L"Brivo75", UI_WNDSTYLE_DIALOG, 0, 0, 0, 800, 572));
  }
  void TearDown() override {
    window->Shutdown();
    delete window;
    DrainPostedQuit();
    ::unsetenv("RUVEMO_DATA_DIR");
  }
  // Opens the About window from the tray menu; `during` runs inside its
  // modal run (the window is then open). Returns when the window has closed.
  void OpenAboutFromMenu(const std::function<void(CAboutWnd&)>& during) {
    QTimer::singleShot(0, [&] {
      CAboutWnd* about = window->AboutWindow();
      ASSERT_NE(about, nullptr);
      during(*about);
    });
    MenuCmd about;
    about.szName = L"about_menu";
    window->OnMenuCommand(about);
  }

  CMainWnd* window = nullptr;
};

TEST_F(AboutWndTest, TheMenuOpensItOnceWithTheVersionAndItsCloseEndsOnlyTheWindow) {
  bool checked = false;
  OpenAboutFromMenu([&](CAboutWnd& about) {
    CControlUI* version = about.GetPaintManager().FindControl(L"software_ver_label");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->GetText(), about.LanguageText(L"software_rev_text") + AboutVersionText());
    EXPECT_EQ(AboutVersionText(), L"V" RUVEMO_VERSION_TEXT);
    EXPECT_NE(about.LanguageText(L"software_rev_text"), L"software_rev_text");
    // A second opening while it runs does nothing.
    window->OpenAboutWindow();
    EXPECT_EQ(window->AboutWindow(), &about);
    // The system's close (Alt+F4, the window manager).
    about.close();
    checked = true;
  });
  EXPECT_TRUE(checked);
  EXPECT_EQ(window->AboutWindow(), nullptr);
  EXPECT_FALSE(window->IsClosed()) << "the program ended with the About window";
  // No quit was posted: a loop runs until its own end.
  QEventLoop loop;
  QTimer::singleShot(100, &loop, [&] { loop.exit(7); });
  EXPECT_EQ(loop.exec(), 7) << "the program was told to quit";

  // Its close button, and the main window closing its children.
  OpenAboutFromMenu([](CAboutWnd& about) {
    ASSERT_NE(about.CaptionButton(L"closebtn"), nullptr);
    EXPECT_TRUE(about.CaptionButton(L"closebtn")->Activate());
  });
  EXPECT_EQ(window->AboutWindow(), nullptr);
  OpenAboutFromMenu([&](CAboutWnd&) { window->CloseChildWindows(); });
  EXPECT_EQ(window->AboutWindow(), nullptr);
}

TEST_F(AboutWndTest, EveryCaptionButtonTheUserCanSeeDoesSomething) {
  for (const wchar_t* name : {L"closebtn", L"maxbtn", L"restorebtn", L"minbtn", L"skinbtn",
                              L"gamemodebtn", L"cloudbtn", L"smarteyesbtn", L"setbtn"}) {
    SCOPED_TRACE(QString::fromWCharArray(name).toStdString());
    CControlUI* button = window->WindowButton(name);
    ASSERT_NE(button, nullptr);
    const NotifyTarget target = RouteNotify(L"click", name).target;
    const bool dead = target == NotifyTarget::kNone || target == NotifyTarget::kNothing;
    EXPECT_FALSE(dead && button->IsVisible());
  }
  // The tray menu's items too.
  for (const wchar_t* item : {L"setwnd_menu", L"about_menu", L"exit"}) {
    const NotifyTarget target = RouteMenuCommand(item).target;
    EXPECT_NE(target, NotifyTarget::kNone) << QString::fromWCharArray(item).toStdString();
    EXPECT_NE(target, NotifyTarget::kNothing) << QString::fromWCharArray(item).toStdString();
  }
}

}  // namespace
