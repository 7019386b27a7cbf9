/*
 * Shows the skin picker under the background button, turns each click into a background choice,
 * and closes on focus loss or Escape. Choose first broadcasts the choice through the skin observer
 * so that the main window shows it, then stores it in main.ini. When storing fails, the error is
 * reported through report_. While the file dialog runs, pickingFile_ keeps focus loss from closing
 * the frame. Close leads to OnFinalMessage, where the frame deletes itself.
 */
#include "shell/skins/skin_frame.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <cerrno>

#include "panels/toolkit/container.h"
#include "panels/toolkit/control.h"
#include "panels/toolkit/ui_types.h"
#include "platform/debug_output.h"
#include "profiles/json_file.h"
#include "profiles/small_config.h"
#include "shell/file_dialogs.h"
#include "shell/skins/skin_choice.h"

CSkinFrame::CSkinFrame(QWidget* owner, CControlUI* skinButton, SkinReport report)
    : owner_(owner), skinButton_(skinButton), report_(std::move(report)) {
  Create(nullptr, L"skinframe", 0, UI_WNDSTYLE_EX_TOOLWINDOW | UI_WNDSTYLE_EX_TOPMOST);
  // The frame takes its scale from the manager of the button's skin.
  if (skinButton != nullptr && skinButton->GetManager() != nullptr)
    SetDPI(skinButton->GetManager()->GetDPI());
  if (skinButton != nullptr) {
    const QPoint corner =
        skinButton->mapToGlobal(QPoint(skinButton->width(), skinButton->height()));
    // Without any screen the rectangle is empty and PlaceUnder leaves the position unclamped.
    const QScreen* screen = QGuiApplication::screenAt(corner);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    move(PlaceUnder(corner, size(), screen != nullptr ? screen->availableGeometry() : QRect()));
  }
  ShowWindow(true, true);
}

QPoint CSkinFrame::PlaceUnder(const QPoint& buttonBottomRight, const QSize& frame,
                              const QRect& screen) {
  // Example: with a corner at (1900, 900), a 300×400 frame and a 1920×1080 screen, x is 1600 and y
  // is min(900, 1080-400) = 680. The +1 is there because QRect's right() and bottom() are
  // inclusive.
  QPoint at(buttonBottomRight.x() - frame.width(), buttonBottomRight.y());
  if (screen.isEmpty()) return at;
  at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - frame.width())));
  at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - frame.height())));
  return at;
}

void CSkinFrame::OnClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  const std::wstring name = sender != nullptr ? sender->GetName() : std::wstring();
  if (EqualsNoCase(name, L"skin_image_btn")) {
    SkinChangedParam choice;
    choice.bgimage = sender->GetUserData();
    // A picture button with empty user data does nothing.
    if (!choice.bgimage.empty()) Choose(choice);
  } else if (EqualsNoCase(name, L"skin_color_btn")) {
    SkinChangedParam choice;
    choice.bColor = true;
    choice.bkcolor = sender->GetBkColor();
    Choose(choice);
  } else if (EqualsNoCase(name, L"skin_color")) {
    ShowPage(1);
  } else if (EqualsNoCase(name, L"skin_image")) {
    ShowPage(0);
  } else if (EqualsNoCase(name, L"skin_reset")) {
    SkinChangedParam choice;
    choice.bgimage = WideFromUtf8(kResetSkinImage);
    Choose(choice);
  } else if (EqualsNoCase(name, L"skin_Custom")) {
    ChooseCustomPicture();
  }
}

void CSkinFrame::ShowPage(int page) {
  if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"skin_tab"))) tab->SelectItem(page);
}

void CSkinFrame::Choose(const SkinChangedParam& choice) {
  SkinObserver().Broadcast(choice);
  const std::string path = SkinIniPath();
  if (StoreSkinChoice(path, choice)) return;
  // errno is read right after the failed store. The broadcast has already happened, so the window
  // shows a choice that the next start will not show.
  const std::string reason = FileErrorText(path, errno);
  DebugOutputF("skin choice not stored: %s", reason.c_str());
  if (report_) report_(L"message_skin_not_stored", reason);
}

void CSkinFrame::ChooseCustomPicture() {
  QString path;
  // The dialog takes the focus; the frame stays until it returns.
  pickingFile_ = true;
  const bool chosen = ShowOpenFileDialog(kPictureFilter, nullptr, path);
  pickingFile_ = false;
  if (chosen) {
    SkinChangedParam choice;
    choice.bgimage = FromQ(path);
    // These are the checks ReadSkinChoice applies, so an accepted picture is shown again at the
    // next start.
    if (SkinPictureReadable(choice.bgimage) && !SkinPictureString(choice.bgimage).empty()) {
      Choose(choice);
    } else if (report_) {
      report_(L"message_skin_picture_unreadable", path.toStdString());
    }
  }
  // The frame closes whether or not a picture was chosen.
  Close(0);
}

LRESULT CSkinFrame::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)lParam;
  handled = false;
  // Focus loss while the open-file dialog runs is ignored; at any other time it closes the frame.
  if (msg == WM_KILLFOCUS && !pickingFile_) {
    Close(0);
    handled = true;
  } else {
    // handled stays false, so the base window goes on with the message.
    HandleDialogMessage(msg, wParam);
  }
  return 0;
}

void CSkinFrame::changeEvent(QEvent* event) {
  WindowImplBase::changeEvent(event);
  // Qt's activation change is fed in as WM_KILLFOCUS, so it takes the same closing path as
  // HandleCustomMessage.
  if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
    HandleMessage(WM_KILLFOCUS, 0, 0);
}

void CSkinFrame::keyPressEvent(QKeyEvent* event) {
  // Escape with any modifier held goes to the base class like any other key.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    Close(0);
    return;
  }
  WindowImplBase::keyPressEvent(event);
}
