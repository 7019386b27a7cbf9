// The skin observer, main.ini and the skin picker over the main window built
// from the real skin: a background chosen in the picker is shown at once and
// again after a restart; a picture that has gone leaves the skin's own.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panels/toolkit/container.h"
#include "panels/toolkit/control.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "profiles/small_config.h"
#include "shell/control_classes.h"
#include "shell/file_dialogs.h"
#include "shell/main_wnd.h"
#include "shell/skins/skin_choice.h"
#include "shell/skins/skin_frame.h"
#include "tests/shell/qt_app.h"

namespace {

// A receiver that notes what it got.
class NoteReceiver : public CSkinReceiver {
 public:
  // Neither owns nor copies the log pointer, so the vector must outlive the receiver; the name
  // tags each entry as "name:bgimage".
  explicit NoteReceiver(std::vector<std::wstring>* log, std::wstring name)
      : log_(log), name_(std::move(name)) {}
  // Appends one entry, then runs onReceive if one is set, so a test can act from inside a
  // broadcast; the return value is always 1.
  int Receive(SkinChangedParam param) override {
    log_->push_back(name_ + L":" + param.bgimage);
    if (onReceive) onReceive();
    return 1;
  }
  // Set by a test to act in the middle of a broadcast, e.g. to remove another receiver.
  std::function<void()> onReceive;

 private:
  std::vector<std::wstring>* log_;
  std::wstring name_;
};

// Checks that receivers are called in the order they joined, that a null receiver adds nothing,
// and that destroyed or removed receivers are not called.
TEST(SkinObserver, ReceiversHearBroadcastsInJoiningOrderUntilTheyLeaveOrAreGone) {
  CSkinObserver observer;
  std::vector<std::wstring> log;
  NoteReceiver first(&log, L"a");
  auto second = std::make_unique<NoteReceiver>(&log, L"b");
  NoteReceiver third(&log, L"c");
  observer.AddReceiver(&first);
  // A null receiver yields no log entry: the first broadcast logs only a, b and c.
  observer.AddReceiver(nullptr);
  observer.AddReceiver(second.get());
  observer.AddReceiver(&third);
  SkinChangedParam param;
  param.bgimage = L"1";
  observer.Broadcast(param);
  EXPECT_EQ(log, (std::vector<std::wstring>{L"a:1", L"b:1", L"c:1"}));

  // A receiver that is destroyed leaves; one that leaves while the broadcast
  // runs is not called after it.
  second.reset();
  // first runs before third, so third leaves during this broadcast and must not hear it; second
  // was destroyed by the reset above and is gone as well.
  first.onReceive = [&] { third.RemoveObserver(); };
  log.clear();
  param.bgimage = L"2";
  observer.Broadcast(param);
  EXPECT_EQ(log, (std::vector<std::wstring>{L"a:2"}));
  EXPECT_FALSE(observer.Holds(&third));
  EXPECT_TRUE(observer.Holds(&first));
}

// A plain path, even one with spaces, is returned unchanged. A path with '=' is wrapped as
// file='…', or as file="…" when it holds a single quote. With both kinds of quote the result is
// empty.
TEST(SkinPictureString, QuotesANameThatWouldReadAsImageAttributes) {
  struct Case {
    const wchar_t* file;
    const wchar_t* image;
  };
  const Case cases[] = {
      {L"common/skins/dusk.png", L"common/skins/dusk.png"},
      {L"/home/u/my pictures/x.png", L"/home/u/my pictures/x.png"},
      {L"/home/u/a=b.png", L"file='/home/u/a=b.png'"},
      {L"/home/u/it's=1.png", L"file=\"/home/u/it's=1.png\""},
      {L"/home/u/\"it's\"=1.png", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(SkinPictureString(c.file), c.image);
}

// Runs an event loop until done() holds or timeoutMs passed: a window that
// deletes itself does so only from a running loop.
bool LoopUntil(const std::function<bool()>& done, int timeoutMs) {
  // Polls done() every 5 ms and quits on success, or when the single-shot timer fires at
  // timeoutMs. done() is evaluated once more after exec, so the result reflects the state when the
  // loop ended.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

// Sets up the app, the registered control classes and the skin from the source tree's skin folder,
// then loads res.xml after the resource path is set.
void UseSourceSkin() {
  TestApp();
  RegisterControlClasses();
  CPaintManagerUI::SetResourcePath(std::wstring(L"" RUVEMO_SOURCE_DIR) + L"/skin/");
  CResourceManager::GetInstance().LoadResource(L"res.xml");
}

// A small picture file of the user's.
bool WritePicture(const QString& path) {
  // An 8 by 8 picture of one colour, saved as PNG; returns whether the save worked so callers can
  // assert on it.
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(QColor(40, 60, 90));
  return image.save(path, "PNG");
}

class SkinChoiceTest : public ::testing::Test {
 protected:
  // Points XDG_DATA_HOME at the temporary folder and RUVEMO_DATA_DIR at the source tree before the
  // skin is loaded; ini_ is taken only after both variables are set.
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    ::setenv("XDG_DATA_HOME", folder_.path().toUtf8().constData(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    UseSourceSkin();
    ini_ = SkinIniPath();
  }
  // Clears the file dialog provider so no lambda capturing a finished test's locals is left
  // behind, and closes any window the test left open.
  void TearDown() override {
    SetFileDialogProvider({});
    if (window_ != nullptr) CloseWindow();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
  }
  // Replaces main.ini with exactly the given text, for files the picker did not write.
  void WriteIni(const std::string& text) {
    std::ofstream out(ini_, std::ios::trunc);
    out << text;
  }
  // The main window as the program starts it.
  CMainWnd& StartWindow() {
    // window_ is a raw owning pointer, freed only in CloseWindow; the window is created at 800 by
    // 572.
    window_ = new CMainWnd();
    EXPECT_TRUE(window_->Create(nullptr, L"Brivo75", UI_WNDSTYLE_DIALOG, 0, 0, 0, 800, 572));
    return *window_;
  }
  // Shutdown runs before delete, and DrainPostedQuit runs after it, before the next window is
  // made.
  void CloseWindow() {
    window_->Shutdown();
    delete window_;
    window_ = nullptr;
    DrainPostedQuit();
  }
  // Closes the window and starts a fresh one, so the choice is read back from main.ini as at
  // program start.
  void Restart() {
    CloseWindow();
    StartWindow();
  }
  // Dereferences FindControl directly; needs a started window whose skin has a control named root.
  CControlUI& Root() { return *window_->GetPaintManager().FindControl(L"root"); }
  // The picker the background button opens.
  CSkinFrame& OpenPicker() {
    // Activating skinbtn makes the window hold a picker, returned as SkinFrame().
    EXPECT_TRUE(window_->WindowButton(L"skinbtn")->Activate());
    EXPECT_NE(window_->SkinFrame(), nullptr);
    return *window_->SkinFrame();
  }
  // Walks every descendant of the picker's root and keeps those whose name matches without regard
  // to case, in findChildren order; callers index into that order.
  static std::vector<CControlUI*> Named(CSkinFrame& frame, const std::wstring& name) {
    std::vector<CControlUI*> out;
    for (CControlUI* c : frame.GetRoot()->findChildren<CControlUI*>())
      if (EqualsNoCase(c->GetName(), name)) out.push_back(c);
    return out;
  }

  QTemporaryDir folder_;
  std::string ini_;
  CMainWnd* window_ = nullptr;
};

// StoreSkinChoice keeps every choice. ReadSkinChoice gives nothing for a picture that is missing,
// a file that is no picture, or a folder.
TEST_F(SkinChoiceTest, AStoredChoiceReadsBackAndAnUnusableOneLeavesTheSkinsOwn) {
  const QString picture = folder_.path() + "/a=b.png";
  ASSERT_TRUE(WritePicture(picture));
  struct Case {
    const char* what;
    SkinChangedParam choice;
    bool readsBack;
  };
  // Each choice is {bColor, bkcolor, bgimage}. The user's picture is named with '=' so that it
  // needs quoting.
  const Case cases[] = {
      {"a picture of the skin", {false, 0, L"common/skins/ember.png"}, true},
      {"the skin's own", {false, 0, L"common/background.png"}, true},
      {"a colour", {true, 0xFF1B2233u, L""}, true},
      {"a picture of the user's", {false, 0, FromQ(picture)}, true},
      {"a picture that is not there", {false, 0, L"common/skins/none.png"}, false},
      {"a file that is no picture", {false, 0, L"skin.xml"}, false},
      {"a folder", {false, 0, FromQ(folder_.path())}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(StoreSkinChoice(ini_, c.choice));
    const std::optional<SkinChangedParam> read = ReadSkinChoice(ini_);
    ASSERT_EQ(read.has_value(), c.readsBack);
    if (!read) continue;
    EXPECT_EQ(read->bColor, c.choice.bColor);
    EXPECT_EQ(read->bkcolor, c.choice.bkcolor);
    EXPECT_EQ(read->bgimage, c.choice.bgimage);
  }
  // The loop ended by storing the folder, and FLAGS reads "1". Storing the skin's own picture
  // afterwards gives "0".
  EXPECT_EQ(ReadSkinImage(ini_).flags, "1");
  ASSERT_TRUE(StoreSkinChoice(ini_, {false, 0, L"common/background.png"}));
  EXPECT_EQ(ReadSkinImage(ini_).flags, "0");

  // Files the picker did not write.
  for (const char* text : {"", "[SKINIMAGE]\nFLAGS=7\nIMAGE=common/background.png\n",
                           "[SKINIMAGE]\nFLAGS=2\nCOLOR=red\n", "[SKINIMAGE]\nFLAGS=1\n"}) {
    WriteIni(text);
    EXPECT_FALSE(ReadSkinChoice(ini_).has_value()) << text;
  }
}

TEST_F(SkinChoiceTest, TheBackgroundChosenInThePickerIsShownAgainAfterARestart) {
  StartWindow();
  // The skin's declared background, taken before any choice, to compare with what comes back at
  // the end.
  const std::wstring declaredImage = Root().GetBkImage();
  const std::uint32_t declaredColour = Root().GetBkColor();
  EXPECT_EQ(declaredImage, L"common/background.png");

  // A picture of the skin.
  CSkinFrame* frame = &OpenPicker();
  const std::vector<CControlUI*> pictures = Named(*frame, L"skin_image_btn");
  ASSERT_GE(pictures.size(), 2u);
  // A picture button carries its image name as user data, so it is what the root shows once the
  // button is clicked.
  const std::wstring chosen = pictures[1]->GetUserData();
  ASSERT_TRUE(pictures[1]->Activate());
  EXPECT_EQ(Root().GetBkImage(), chosen);
  // Choosing a picture clears the colour to 0.
  EXPECT_EQ(Root().GetBkColor(), 0u);
  Restart();
  EXPECT_EQ(Root().GetBkImage(), chosen);

  // A colour, from the picker's second page.
  frame = &OpenPicker();
  // skin_color switches the picker's tab to page 1, where the swatches are.
  ASSERT_TRUE(Named(*frame, L"skin_color").front()->Activate());
  auto* tab = dynamic_cast<CTabLayoutUI*>(frame->GetPaintManager().FindControl(L"skin_tab"));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->GetCurSel(), 1);
  // The third swatch; its own background colour is the colour it applies.
  CControlUI* swatch = Named(*frame, L"skin_color_btn").at(2);
  const std::uint32_t colour = swatch->GetBkColor();
  ASSERT_TRUE(swatch->Activate());
  Restart();
  EXPECT_EQ(Root().GetBkColor(), colour);
  // A colour choice leaves no image.
  EXPECT_EQ(Root().GetBkImage(), L"");

  // A picture of the user's, which then goes away: the skin's own comes back.
  const QString picture = folder_.path() + "/mine.png";
  ASSERT_TRUE(WritePicture(picture));
  // The provider returns the picture without showing a dialog.
  SetFileDialogProvider([&](FileDialogKind, const QString&, QWidget*) { return picture; });
  ASSERT_TRUE(Named(OpenPicker(), L"skin_Custom").front()->Activate());
  EXPECT_EQ(Root().GetBkImage(), FromQ(picture));
  // Picking a custom picture closes the picker.
  EXPECT_EQ(window_->SkinFrame(), nullptr);
  Restart();
  EXPECT_EQ(Root().GetBkImage(), FromQ(picture));
  // With the stored picture gone, the restart falls back to both the declared image and the
  // declared colour.
  ASSERT_TRUE(QFile::remove(picture));
  Restart();
  EXPECT_EQ(Root().GetBkImage(), declaredImage);
  EXPECT_EQ(Root().GetBkColor(), declaredColour);
}

// A cancelled dialog (empty string) writes no main.ini and keeps the background. Reset writes
// FLAGS 0 with the skin's own picture even though nothing had changed.
TEST_F(SkinChoiceTest, ResetIsStoredEvenWhenNothingWasChangedAndACancelChangesNothing) {
  StartWindow();
  SetFileDialogProvider([](FileDialogKind, const QString&, QWidget*) { return QString(); });
  ASSERT_TRUE(Named(OpenPicker(), L"skin_Custom").front()->Activate());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(ini_)));
  EXPECT_EQ(Root().GetBkImage(), L"common/background.png");

  ASSERT_TRUE(Named(OpenPicker(), L"skin_reset").front()->Activate());
  const SkinImage stored = ReadSkinImage(ini_);
  EXPECT_EQ(stored.flags, "0");
  EXPECT_EQ(stored.image, "common/background.png");
}

// A directory at the main.ini path makes the store fail. The picture is still shown, and the
// message hook gets text naming that path. The report may come after Activate returns, so the test
// waits for it.
TEST_F(SkinChoiceTest, AChoiceThatCannotBeKeptOrShownIsReported) {
  StartWindow();
  std::vector<std::wstring> shown;
  window_->SetMessageHook([&](const std::wstring& text, int) {
    shown.push_back(text);
    return 1;
  });
  // main.ini cannot be written: the choice is shown, the user told.
  ASSERT_EQ(::mkdir(ini_.c_str(), 0700), 0);
  ASSERT_TRUE(Named(OpenPicker(), L"skin_image_btn").front()->Activate());
  EXPECT_NE(Root().GetBkImage(), L"common/background.png");
  ASSERT_TRUE(SpinUntil([&] { return shown.size() == 1; }, 1000));
  // Removing the directory leaves no main.ini, which the last check relies on.
  EXPECT_NE(shown[0].find(WideFromUtf8(ini_)), std::wstring::npos);
  ::rmdir(ini_.c_str());

  // A file of the user's that is no picture: nothing changes.
  const std::wstring before = Root().GetBkImage();
  const QString notPicture = folder_.path() + "/notes.png";
  {
    QFile file(notPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A .png name with text inside, so only decoding can tell it is no picture.
    file.write("not a picture");
  }
  SetFileDialogProvider([&](FileDialogKind, const QString&, QWidget*) { return notPicture; });
  ASSERT_TRUE(Named(OpenPicker(), L"skin_Custom").front()->Activate());
  ASSERT_TRUE(SpinUntil([&] { return shown.size() == 2; }, 1000));
  EXPECT_NE(shown[1].find(notPicture.toStdWString()), std::wstring::npos);
  EXPECT_EQ(Root().GetBkImage(), before);
  // A rejected picture is not stored either.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(ini_)));
}

// On losing focus, or on Escape, the picker deletes itself, which needs a running loop. The
// QPointer turns null when that happens. A second OpenPicker deletes the first picker and keeps
// the new one.
TEST_F(SkinChoiceTest, ThePickerClosesWhenItLosesTheFocusOrOnEscape) {
  StartWindow();
  QPointer<CSkinFrame> frame(&OpenPicker());
  EXPECT_TRUE(frame->isVisible());
  frame->SendMessage(WM_KILLFOCUS, 0, 0);
  EXPECT_TRUE(LoopUntil([&] { return frame.isNull(); }, 1000)) << "not deleted";
  EXPECT_EQ(window_->SkinFrame(), nullptr);

  frame = &OpenPicker();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(frame.data(), &escape);
  EXPECT_TRUE(LoopUntil([&] { return frame.isNull(); }, 1000));

  // A second click makes a new picker in place of the first.
  frame = &OpenPicker();
  QPointer<CSkinFrame> second(&OpenPicker());
  EXPECT_TRUE(LoopUntil([&] { return frame.isNull(); }, 1000));
  EXPECT_FALSE(second.isNull());
}

// The frame's right edge meets the corner's x, clamped inside the screen. 1500 − 340 = 1160. 200 −
// 340 would be negative, so x becomes 0. 1000 + 284 > 1080, so y becomes 1080 − 284 = 796.
TEST(SkinFramePlace, UnderTheButtonAndInsideTheScreen) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize frame(340, 284);
  struct Case {
    QPoint corner;
    QPoint at;
  };
  const Case cases[] = {
      {{1500, 100}, {1160, 100}},   // right edges meet, below the button
      {{200, 100}, {0, 100}},       // would stick out on the left
      {{1500, 1000}, {1160, 796}},  // would stick out at the bottom
  };
  for (const Case& c : cases) EXPECT_EQ(CSkinFrame::PlaceUnder(c.corner, frame, screen), c.at);
}

}  // namespace
