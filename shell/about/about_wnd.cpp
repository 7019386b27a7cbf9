/*
 * Runs the About window: InitWindow caches the caption buttons found by name, OnClick maps them to
 * closing or to minimise, maximise and restore system commands, and ShowVersion fills the version
 * label. A label of translated text followed by the version is built by LanguageText, which passes
 * an id through the hidden label "text_test" and falls back to the resource manager when the skin
 * lacks it. The message hooks leave every message unhandled.
 */
#include "shell/about/about_wnd.h"

#include "panels/toolkit/control.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "update/update_check.h"

void CAboutWnd::InitWindow() {
  closeBtn_ = m_pm.FindControl(L"closebtn");
  maxBtn_ = m_pm.FindControl(L"maxbtn");
  restoreBtn_ = m_pm.FindControl(L"restorebtn");
  minBtn_ = m_pm.FindControl(L"minbtn");
  menuBtn_ = m_pm.FindControl(L"menubtn");
}

CControlUI* CAboutWnd::CaptionButton(const std::wstring& name) const {
  // Only the cached pointers are searched, so the result is null before InitWindow or for names
  // the skin lacks.
  for (CControlUI* button : {closeBtn_, maxBtn_, restoreBtn_, minBtn_, menuBtn_})
    if (button != nullptr && button->GetName() == name) return button;
  return nullptr;
}

void CAboutWnd::OnClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (sender == nullptr) return;
  // The menu button is cached but a click on it does nothing here.
  if (sender == closeBtn_) {
    Close(0);
  } else if (sender == minBtn_) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (sender == maxBtn_) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (sender == restoreBtn_) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

LRESULT CAboutWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)lParam;
  // Handled stays false after HandleDialogMessage, so the message carries on to the other
  // handlers.
  handled = false;
  HandleDialogMessage(msg, wParam);
  return 0;
}

LRESULT CAboutWnd::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)msg;
  (void)wParam;
  (void)lParam;
  handled = false;
  return 0;
}

std::wstring CAboutWnd::QueryControlText(const std::wstring& id, const std::wstring& type) {
  (void)id;
  (void)type;
  return {};
}

std::wstring CAboutWnd::LanguageText(const std::wstring& id) {
  CControlUI* label = m_pm.FindControl(L"text_test");
  if (label == nullptr) return CResourceManager::GetInstance().Translate(id);
  label->SetText(id);
  return label->GetText();
}

void CAboutWnd::ShowVersion(const std::wstring& version) {
  CControlUI* label = m_pm.FindControl(L"software_ver_label");
  if (label == nullptr) return;
  // Finished text: the version must never be looked up as a language id.
  label->SetResourceText(false);
  label->SetText(LanguageText(L"software_rev_text") + version);
}

std::wstring AboutVersionText() { return WideFromUtf8(InstalledAppVersionText()); }
