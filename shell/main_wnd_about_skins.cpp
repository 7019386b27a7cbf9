// The main window's About window, skin picker and background.

#include <QPointer>
#include <QTimer>

#include "panels/toolkit/control.h"
#include "platform/debug_output.h"
#include "shell/about/about_wnd.h"
#include "shell/main_wnd.h"
#include "shell/skins/skin_choice.h"
#include "shell/skins/skin_frame.h"

int CMainWnd::Receive(SkinChangedParam param) {
  CControlUI* root = m_pm.FindControl(L"root");
  if (root == nullptr) return 1;
  if (param.bColor) {
    root->SetBkColor(param.bkcolor);
    root->SetBkImage(L"");
  } else {
    root->SetBkColor(0);
    root->SetBkImage(SkinPictureString(param.bgimage));
  }
  root->update();
  return 1;
}

void CMainWnd::ApplyStoredSkin() {
  // Without a stored choice, or when its picture has gone, the skin's own
  // background stays.
  if (const std::optional<SkinChangedParam> choice = ReadSkinChoice(SkinIniPath()))
    Receive(*choice);
}

void CMainWnd::OnSkinPicker() {
  if (skinFrame_ != nullptr) skinFrame_->Close(0);
  // Messages wait until the frame has gone, so that they never take its
  // place under the mouse.
  QPointer<CMainWnd> self(this);
  auto report = [self](const std::wstring& textId, const std::string& detail) {
    if (self == nullptr) return;
    QTimer::singleShot(0, self.data(), [self, textId, detail] {
      if (self != nullptr) self->ShowDetailMessage(textId, detail);
    });
  };
  skinFrame_ = new CSkinFrame(this, WindowButton(L"skinbtn"), std::move(report));
}

CSkinFrame* CMainWnd::SkinFrame() const {
  // A closed frame is on its way out (it deletes itself from the event loop).
  return skinFrame_ != nullptr && !skinFrame_->IsClosed() ? skinFrame_.data() : nullptr;
}

void CMainWnd::OpenAboutWindow() {
  if (aboutWnd_ != nullptr) return;
  auto* about = new CAboutWnd();
  aboutWnd_ = about;
  about->Create(this, L"  ", 0, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0, 800, 572);
  about->SetDPI(uiScale_);
  about->ShowVersion(AboutVersionText());
  about->CenterWindow();
  about->ShowModal();
  // The main window going away during the run takes the About window with it.
  if (aboutWnd_ == nullptr) return;
  aboutWnd_ = nullptr;
  about->deleteLater();
}

CAboutWnd* CMainWnd::AboutWindow() const { return aboutWnd_.data(); }

void CMainWnd::CloseAboutAndSkinPicker() {
  if (aboutWnd_ != nullptr) aboutWnd_->Close(0);
  if (skinFrame_ != nullptr) skinFrame_->Close(0);
}
