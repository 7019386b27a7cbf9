#pragma once
// CSkinFrame: the skin picker, a small borderless window that opens under the
// main window's background button (skin.xml). It offers pictures
// ("skin_image_btn", the picture in its user data), plain colours
// ("skin_color_btn", its background colour) on the pages of "skin_tab"
// ("skin_image" and "skin_color" switch them), the skin's own background
// ("skin_reset") and a picture of the user's ("skin_Custom", through the
// open-file dialog). Each choice is broadcast through the skin observer and
// kept in main.ini, so that the next start shows it too.
//
// The frame closes when it loses the focus (or on Escape) and deletes
// itself; each click on the button makes a new one.

#include <QPointer>
#include <functional>
#include <string>

#include "panels/toolkit/window_impl.h"
#include "shell/skins/skin_observer.h"

// Tells the user about a choice that could not be taken or kept: a language
// id and the detail under it (a file and the reason).
using SkinReport = std::function<void(const std::wstring& textId, const std::string& detail)>;

// The focus left the window.
inline constexpr UINT WM_KILLFOCUS = 0x0008;

class CSkinFrame final : public WindowImplBase {
 public:
  // Creates and shows the frame under `skinButton` (a control of `owner`'s
  // skin), at the owner's scale. The frame belongs to nobody.
  CSkinFrame(QWidget* owner, CControlUI* skinButton, SkinReport report = {});

  std::wstring GetWindowClassName() const override { return L"UISkinFrame"; }
  std::wstring GetSkinFile() override { return L"skin.xml"; }
  void OnClick(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

  // Where the frame goes for a button whose bottom-right corner is at
  // `buttonBottomRight` (screen coordinates): its top-right corner there,
  // moved inside `screen` where it would stick out.
  static QPoint PlaceUnder(const QPoint& buttonBottomRight, const QSize& frame,
                           const QRect& screen);

 protected:
  void OnFinalMessage() override { deleteLater(); }
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Shows the choice and keeps it.
  void Choose(const SkinChangedParam& choice);
  void ChooseCustomPicture();
  void ShowPage(int page);

  QPointer<QWidget> owner_;
  QPointer<CControlUI> skinButton_;
  SkinReport report_;
  bool pickingFile_ = false;
};
