/*
 * CWindowWnd puts a Windows-style message interface on a frameless QWidget: HandleMessage is the
 * single entry for WM_CLOSE, WM_SYSCOMMAND, WM_DESTROY and WM_TIMER. Closing runs in stages: Close
 * sends WM_CLOSE, DoClose hides the window, sends WM_DESTROY and ends a modal loop, and
 * FinishClose calls OnFinalMessage once. WindowImplBase builds the skin in OnCreate through its
 * paint manager and offers each message to OnSysCommand or OnDestroy, then HandleCustomMessage,
 * then the base. It also drags the window by its caption band, maps caption buttons, Return and
 * Escape to commands and rescales the window for DPI changes.
 */
#include "panels/toolkit/window_impl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "panels/toolkit/control.h"
#include "platform/debug_output.h"

CWindowWnd::CWindowWnd() : QWidget(nullptr) {}

CWindowWnd::~CWindowWnd() {
  // Destroying the window during ShowModal ends its loop; ShowModal then finds its QPointer
  // cleared and returns without touching members.
  if (modalLoop_) modalLoop_->quit();
}

bool CWindowWnd::SetTimer(UINT id, UINT elapse) { return timers_.Set(id, elapse); }

bool CWindowWnd::KillTimer(UINT id) { return timers_.Kill(id); }

bool CWindowWnd::Create(QWidget* parent, const std::wstring& name, UINT style, UINT exStyle, int x,
                        int y, int cx, int cy) {
  (void)style;
  // Create works once; a second call returns false and changes nothing.
  if (created_) return false;
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
  if (exStyle & UI_WNDSTYLE_EX_TOOLWINDOW) flags |= Qt::Tool;
  if (exStyle & UI_WNDSTYLE_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  if (parent) setParent(parent);
  setWindowFlags(flags);
  setWindowTitle(ToQ(name));
  setObjectName(ToQ(GetWindowClassName()));
  setMouseTracking(true);
  // Without a size only the position is set, leaving OnCreate to size the window from its layout.
  if (cx > 0 && cy > 0)
    setGeometry(x, y, cx, cy);
  else
    move(x, y);
  created_ = true;
  // OnCreate runs with created_ already true.
  OnCreate();
  return true;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (!show) {
    hide();
    return;
  }
  // The attribute persists between shows, so it is set on every call to match takeFocus.
  setAttribute(Qt::WA_ShowWithoutActivating, !takeFocus);
  QWidget::show();
  if (takeFocus) activateWindow();
}

int CWindowWnd::ShowModal() {
  int result = 0;
  // A closed window is not shown again; the result is 0.
  if (closed_) return result;
  // The QPointer tells whether this object was deleted while loop.exec() ran.
  QPointer<CWindowWnd> self(this);
  QEventLoop loop;
  modalLoop_ = &loop;
  // result lives on this stack frame; DoClose writes the Close result through modalResult_ before
  // quitting the loop.
  modalResult_ = &result;
  // The run blocks the owner window only; a window without an owner leaves
  // every other window usable.
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::NonModal);
  QWidget::show();
  loop.exec();
  // After deletion no member may be touched; the result stored before deletion is still returned.
  if (!self) return result;
  modalLoop_ = nullptr;
  modalResult_ = nullptr;
  // DoClose skipped the queued FinishClose while the loop ran, so it is called here once the loop
  // has ended.
  FinishClose();  // may delete this
  return result;
}

void CWindowWnd::Close(int result) {
  if (closed_) return;
  // The result travels in wParam; an override of HandleMessage that takes WM_CLOSE without
  // reaching DoClose keeps the window open.
  HandleMessage(WM_CLOSE, static_cast<WPARAM>(result), 0);
}

void CWindowWnd::DoClose(int result) {
  if (closed_) return;
  closed_ = true;
  // Written before hiding, so ShowModal returns the value given to Close.
  if (modalResult_) *modalResult_ = result;
  hide();
  HandleMessage(WM_DESTROY, 0, 0);
  if (modalLoop_) {
    modalLoop_->quit();  // ShowModal finishes the close
    return;
  }
  // Queued, so OnFinalMessage, which may delete this, runs after the caller's stack has unwound.
  QMetaObject::invokeMethod(
      this, [this] { FinishClose(); }, Qt::QueuedConnection);
}

void CWindowWnd::FinishClose() {
  // finalized_ makes OnFinalMessage run at most once, whichever path reaches here.
  if (finalized_) return;
  finalized_ = true;
  OnFinalMessage();
}

void CWindowWnd::CenterWindow() {
  QRect area;
  // Centres over the owner's top-level window when it is visible, else over the available area of
  // this window's screen or the primary screen.
  QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  if (owner && owner->isVisible()) {
    area = owner->frameGeometry();
  } else {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) area = screen->availableGeometry();
  }
  // With no area found the position is left unchanged.
  if (area.isEmpty()) return;
  QRect r = frameGeometry();
  r.moveCenter(area.center());
  move(r.topLeft());
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (QThread::currentThread() == thread()) return HandleMessage(msg, wParam, lParam);
  LRESULT result = 0;
  // From another thread the call blocks until the UI thread runs the lambda, which is why
  // capturing result by reference is sound; the UI thread must keep handling events meanwhile, as
  // WaitWithMessages does.
  QMetaObject::invokeMethod(
      this, [&] { result = HandleMessage(msg, wParam, lParam); }, Qt::BlockingQueuedConnection);
  return result;
}

void CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  QMetaObject::invokeMethod(
      this, [this, msg, wParam, lParam] { HandleMessage(msg, wParam, lParam); },
      Qt::QueuedConnection);
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  // The base reacts only to WM_CLOSE and returns 0 for every message.
  if (msg == WM_CLOSE) DoClose(static_cast<int>(wParam));
  return 0;
}

void CWindowWnd::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  // A close from the system (window manager, Alt+F4, the application
  // quitting) is the close command; the event is accepted when that closed
  // the window, so that a quit goes on to the other windows.
  HandleMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  // When the SC_CLOSE handling refused, closed_ stays false and the event is ignored, so the
  // window stays open.
  event->setAccepted(closed_);
}

void CWindowWnd::showEvent(QShowEvent* event) {
  if (!focusWidget()) setFocus(Qt::OtherFocusReason);
  QWidget::showEvent(event);
}

bool CWindowWnd::focusNextPrevChild(bool next) {
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus != this && isAncestorOf(focus) &&
      (!focus->isVisibleTo(this) || !focus->isEnabled())) {
    setFocus(Qt::OtherFocusReason);
    return true;
  }
  return QWidget::focusNextPrevChild(next);
}

WindowImplBase::WindowImplBase() = default;

// The window stops receiving notifications before its paint manager is destroyed with the members.
WindowImplBase::~WindowImplBase() { m_pm.RemoveNotifier(this); }

void WindowImplBase::OnCreate() {
  m_pm.Init(this, GetWindowClassName());
  std::wstring skin = GetSkinFile();
  const std::wstring folder = GetSkinFolder();
  // For example folder "skins" and file "main.xml" give "skins/main.xml".
  if (!folder.empty()) skin = folder + L"/" + skin;
  CDialogBuilder builder;
  CControlUI* root = builder.Create(skin, L"", this, &m_pm);
  if (!root) {
    DebugOutputF("window %s: layout %s gave no controls",
                 QString::fromStdWString(GetWindowClassName()).toUtf8().constData(),
                 QString::fromStdWString(skin).toUtf8().constData());
    // An empty control stands in, so the rest of the setup always has a root.
    root = new CControlUI();
  }
  root->setParent(this);
  root->ApplyQtVisibility();
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  const QSize initial = m_pm.GetInitSize();
  // The layout's initial size, scaled to the DPI, is applied only when Create gave no usable size.
  if (width() <= 1 || height() <= 1 || !testAttribute(Qt::WA_Resized)) {
    if (!initial.isEmpty())
      resize(m_pm.ScaleValue(initial.width()), m_pm.ScaleValue(initial.height()));
  }
  if (!m_pm.GetMinInfo().isEmpty())
    setMinimumSize(m_pm.ScaleValue(m_pm.GetMinInfo().width()),
                   m_pm.ScaleValue(m_pm.GetMinInfo().height()));
  root->setGeometry(rect());
  InitWindow();
  // Sent after InitWindow, so handlers see the window's own setup done.
  m_pm.SendNotify(root, L"windowinit", 0, 0, true);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  NotifyPump(msg);
  // The pump table runs first; a "click" then also reaches OnClick.
  if (msg.sType == L"click") OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? msg.pSender->GetName() : std::wstring();
  if (name == L"closebtn") {
    Close(0);
  } else if (name == L"minbtn") {
    // Sent through HandleMessage, so an override of OnSysCommand or HandleCustomMessage sees
    // caption buttons as system commands.
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == L"maxbtn") {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn") {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

CControlUI* WindowImplBase::CreateControl(const std::wstring& className) {
  (void)className;
  return nullptr;
}

void WindowImplBase::ApplyDpiChange(WPARAM wParam) {
  // Only the low 16 bits count: wParam 0x00780078 gives 120.
  m_pm.SetDPI(static_cast<int>(wParam & 0xFFFF));
  m_pm.ResetDPIAssets();
  const QSize size = m_pm.GetInitSize();
  // The window returns to its layout's initial size at the new scale, dropping any size the user
  // gave it.
  if (!size.isEmpty()) resize(m_pm.ScaleValue(size.width()), m_pm.ScaleValue(size.height()));
  if (CControlUI* root = m_pm.GetRoot()) root->NeedUpdate();
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Order: the built-in switch, then HandleCustomMessage, then CWindowWnd's handling of WM_CLOSE.
  bool handled = false;
  LRESULT result = 0;
  switch (msg) {
    case WM_SYSCOMMAND:
      result = OnSysCommand(msg, wParam, lParam, handled);
      break;
    case WM_DESTROY:
      result = OnDestroy(msg, wParam, lParam, handled);
      break;
    default:
      break;
  }
  if (handled) return result;
  result = HandleCustomMessage(msg, wParam, lParam, handled);
  if (handled) return result;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)msg;
  (void)wParam;
  (void)lParam;
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)msg;
  (void)lParam;
  handled = true;
  // The low four bits of a system command are masked off, so SC_CLOSE with any of them set still
  // closes.
  switch (wParam & 0xFFF0) {
    case SC_CLOSE:
      Close(0);
      break;
    case SC_MINIMIZE:
      showMinimized();
      break;
    case SC_MAXIMIZE:
      showMaximized();
      break;
    case SC_RESTORE:
      showNormal();
      break;
    default:
      // Other commands stay unhandled and go on to HandleCustomMessage.
      handled = false;
  }
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)msg;
  (void)wParam;
  (void)lParam;
  handled = false;
  return 0;
}

void WindowImplBase::resizeEvent(QResizeEvent* event) {
  CWindowWnd::resizeEvent(event);
  if (CControlUI* root = m_pm.GetRoot()) {
    // The root is kept filling the client area, then "windowsize" is sent.
    root->setGeometry(rect());
    m_pm.SendNotify(root, L"windowsize", 0, 0, false);
  }
}

bool WindowImplBase::InCaption(const QPoint& point) const {
  const QMargins c = m_pm.GetCaptionRect();
  // A caption bottom of 0 or less means no caption. Example: caption 0,0,0,30 at 100% in a
  // 400-pixel-wide window gives x 0 to 399, y 0 to 29.
  if (c.bottom() <= 0) return false;
  const QRect band(
      QPoint(m_pm.ScaleValue(c.left()), m_pm.ScaleValue(c.top())),
      QPoint(width() - 1 - m_pm.ScaleValue(c.right()), m_pm.ScaleValue(c.bottom()) - 1));
  return band.contains(point);
}

void WindowImplBase::mousePressEvent(QMouseEvent* event) {
  // Presses that no control took; inside the caption they move the window.
  if (event->button() == Qt::LeftButton && InCaption(event->position().toPoint())) {
    // The system move is tried first; when it is not available the window is moved by hand in
    // mouseMoveEvent.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    // Kept relative to the frame's corner so the window does not jump under the pointer.
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    return;
  }
  CWindowWnd::mousePressEvent(event);
}

void WindowImplBase::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    move(event->globalPosition().toPoint() - dragOffset_);
    return;
  }
  CWindowWnd::mouseMoveEvent(event);
}

void WindowImplBase::mouseReleaseEvent(QMouseEvent* event) {
  // Any button release ends a manual drag.
  dragging_ = false;
  CWindowWnd::mouseReleaseEvent(event);
}

void WindowImplBase::mouseDoubleClickEvent(QMouseEvent* event) {
  CWindowWnd::mouseDoubleClickEvent(event);
}

void WindowImplBase::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    // Keeps "maxbtn" and "restorebtn" showing opposite to the window's maximized state.
    CControlUI* maxBtn = m_pm.FindControl(L"maxbtn");
    CControlUI* restoreBtn = m_pm.FindControl(L"restorebtn");
    const bool maximized = isMaximized();
    if (maxBtn) maxBtn->SetVisible(!maximized);
    if (restoreBtn) restoreBtn->SetVisible(maximized);
  }
  CWindowWnd::changeEvent(event);
}

void WindowImplBase::HandleDialogMessage(UINT msg, WPARAM wParam) {
  constexpr UINT kLanguageChanged = 3089;
  if (msg == WM_DPICHANGED) {
    ApplyDpiChange(wParam);
  } else if (msg == kLanguageChanged) {
    if (CControlUI* root = m_pm.GetRoot()) {
      root->NeedUpdate();
      root->update();
    }
    update();
  }
}

int WindowImplBase::SetDPI(int dpi) {
  // Setting the current value again returns before the value is checked.
  if (dpi == m_pm.GetDPI()) return dpi;
  int taken = dpi;
  switch (dpi) {
    case 48:
    case 72:
    case 96:
    case 120:
    case 144:
    case 168:
    case 192:
      break;
    default:
      DebugOutput("SET_WND DPI SET ERROR");
      taken = 96;
      break;
  }
  // A rejected value such as 100 becomes 96; when 96 is already current nothing is resized.
  if (taken == m_pm.GetDPI()) return taken;
  m_pm.SetDPI(taken);
  const QSize size = m_pm.GetInitSize();
  if (!size.isEmpty()) resize(m_pm.ScaleValue(size.width()), m_pm.ScaleValue(size.height()));
  if (CControlUI* root = m_pm.GetRoot()) root->NeedUpdate();
  return taken;
}

CControlUI* WindowImplBase::FindDefaultButton() const {
  CControlUI* root = m_pm.GetRoot();
  if (!root) return nullptr;
  // The first qualifying control in the order findChildren returns wins.
  for (QWidget* w : root->findChildren<QWidget*>()) {
    auto* c = dynamic_cast<CControlUI*>(w);
    if (c && c->HasAttribute(L"default") && ParseBool(c->GetAttribute(L"default")) &&
        c->isVisibleTo(const_cast<WindowImplBase*>(this)) && c->IsEnabled())
      return c;
  }
  return nullptr;
}

void WindowImplBase::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Only the keypad modifier is allowed, so the keypad's Enter counts as Return.
  const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
  if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    if (CControlUI* button = FindDefaultButton()) {
      button->Activate();
      return;
    }
  } else if (plain && key == Qt::Key_Escape && IsDialog()) {
    CControlUI* close = m_pm.FindControl(L"closebtn");
    if (close && close->isVisibleTo(this) && close->IsEnabled()) {
      close->Activate();
    } else {
      // Without a usable "closebtn" Escape takes the same path as a system close, which
      // OnSysCommand may refuse.
      HandleMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    return;
  }
  CWindowWnd::keyPressEvent(event);
}

bool WaitWithMessages(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    // The time limit is checked before each round; with timeoutMs 0 the result is false unless
    // done() is already true.
    if (clock.elapsed() >= timeoutMs) return false;
    // Events are handled for up to 5 ms, then the thread sleeps 1 ms, so the wait keeps the UI
    // responsive without spinning.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}
