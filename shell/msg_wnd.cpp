/*
 * Runs the message box window and two helpers. ShowMessageBox creates the box, fills its title,
 * text and buttons, sets its scale, centres it and runs it modally. The result is 1 for the
 * confirm button and 0 for close or cancel. MessageBoxScale keeps the scale within the values the
 * box takes, and FormatWithNumber fills a number into a format string.
 */
#include "shell/msg_wnd.h"

#include <QPointer>

#include "panels/toolkit/control.h"
#include "panels/toolkit/paint_manager.h"
#include "platform/debug_output.h"

int MessageBoxScale(int requested) {
  switch (requested) {
    // Only multiples of 24 from 48 to 192 pass; any other value is logged and replaced by 96, so a
    // request of 100 gives 96.
    case 48:
    case 72:
    case 96:
    case 120:
    case 144:
    case 168:
    case 192:
      return requested;
    default:
      DebugOutput("MSG_WND DPI SET ERROR");
      return 96;
  }
}

void CMsgWnd::InitWindow() { closeBtn_ = m_pm.FindControl(L"closebtn"); }

void CMsgWnd::OnClick(TNotifyUI& msg) {
  // A null sender gives an empty name, which matches no button, so the box stays open.
  const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName() : std::wstring();
  if (EqualsNoCase(name, L"closebtn") || EqualsNoCase(name, L"cancel_btn")) {
    Close(0);
  } else if (EqualsNoCase(name, L"confirm_btn")) {
    Close(1);
  }
}

LRESULT CMsgWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)lParam;
  // Handled stays false, so even a DPI change still reaches default processing after
  // ApplyDpiChange.
  handled = false;
  if (msg == WM_DPICHANGED) {
    ApplyDpiChange(wParam);
  }
  return 0;
}

LRESULT CMsgWnd::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)msg;
  (void)wParam;
  (void)lParam;
  handled = false;
  return 0;
}

std::wstring CMsgWnd::QueryControlText(const std::wstring& id, const std::wstring& type) {
  (void)id;
  (void)type;
  return {};
}

void CMsgWnd::SetContent(const std::wstring& title, const std::wstring& text, bool textIsResource,
                         int buttons) {
  // An empty title or text leaves what the skin shows.
  if (!title.empty()) {
    if (CControlUI* c = m_pm.FindControl(L"MessageTitle")) c->SetText(title);
  }
  if (!text.empty()) {
    if (CControlUI* c = m_pm.FindControl(L"MessageText")) {
      c->SetResourceText(textIsResource);
      c->SetText(text);
    }
  }
  CControlUI* confirm = m_pm.FindControl(L"confirm_btn");
  CControlUI* cancel = m_pm.FindControl(L"cancel_btn");
  // Any other buttons value leaves both buttons as the skin has them.
  if (buttons == kMsgConfirmOnly || buttons == kMsgConfirmCancel) {
    if (confirm != nullptr) confirm->SetVisible(true);
    if (cancel != nullptr) cancel->SetVisible(buttons == kMsgConfirmCancel);
  }
}

int CMsgWnd::SetScale(int scale) {
  // A scale equal to the current DPI returns at once, with no resize.
  if (scale == m_pm.GetDPI()) return scale;
  const int taken = MessageBoxScale(scale);
  // The scale goes through the static SetAllDPI, not through this box's manager alone; the box is
  // then resized from its initial size scaled.
  CPaintManagerUI::SetAllDPI(taken);
  const QSize size = m_pm.GetInitSize();
  if (!size.isEmpty()) resize(m_pm.ScaleValue(size.width()), m_pm.ScaleValue(size.height()));
  return taken;
}

// The window deletes itself after its final message, so ShowMessageBox needs no cleanup of the
// box.
void CMsgWnd::OnFinalMessage() { deleteLater(); }

int ShowMessageBox(QWidget* owner, const std::wstring& title, const std::wstring& text, int scale,
                   bool textIsResource, int buttons) {
  auto* box = new CMsgWnd();
  box->Create(owner, L"msgwnd", 0, UI_WNDSTYLE_EX_TOOLWINDOW);
  box->SetContent(title, text, textIsResource, buttons);
  box->SetScale(scale);
  box->CenterWindow();
  // The run blocks the owner only; a box without an owner leaves the other
  // windows usable.
  return box->ShowModal();
}

std::wstring FormatWithNumber(const std::wstring& format, int n) {
  std::wstring out;
  bool filled = false;
  for (size_t i = 0; i < format.size(); ++i) {
    // "%%" gives one "%" and only the first "%d" gives n; a later "%d" and a trailing lone "%" are
    // copied as they are, so "%d of %d%%" with 3 gives "3 of %d%".
    if (format[i] == L'%' && i + 1 < format.size()) {
      if (format[i + 1] == L'%') {
        out += L'%';
        ++i;
        continue;
      }
      if (format[i + 1] == L'd' && !filled) {
        out += std::to_wstring(n);
        filled = true;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}
