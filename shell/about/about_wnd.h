#pragma once
// CAboutWnd: the About window (AboutWnd.xml), run modally over the main
// window. It shows the program's version in "software_ver_label" and has the
// caption buttons "closebtn", "minbtn", "maxbtn" and "restorebtn" (those the
// skin gives it). The system's close (the window manager, Alt+F4) closes the
// window only; the program goes on. The opener owns the object.

#include <string>

#include "panels/toolkit/window_impl.h"

class CAboutWnd : public WindowImplBase,
                  public IMessageFilterUI,
                  public IQueryControlText,
                  public IToolTipCallBack {
 public:
  CAboutWnd() = default;

  std::wstring GetWindowClassName() const override { return L"AboutWnd"; }
  std::wstring GetSkinFile() override { return L"AboutWnd.xml"; }
  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  std::wstring QueryControlText(const std::wstring& id, const std::wstring& type) override;

  // "software_ver_label": the text of "software_rev_text" followed by
  // `version`.
  void ShowVersion(const std::wstring& version);
  // A language id as display text, through the hidden label "text_test".
  std::wstring LanguageText(const std::wstring& id);
  // The caption button of that name as looked up after the build (null when
  // the skin has none).
  CControlUI* CaptionButton(const std::wstring& name) const;

 private:
  CControlUI* closeBtn_ = nullptr;
  CControlUI* maxBtn_ = nullptr;
  CControlUI* restoreBtn_ = nullptr;
  CControlUI* minBtn_ = nullptr;
  CControlUI* menuBtn_ = nullptr;
};

// The version the About window shows: "V" and this build's version.
std::wstring AboutVersionText();
