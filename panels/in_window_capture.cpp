/*
 * Captures keys and mouse buttons inside the program's own windows through an application-wide
 * event filter. It turns Qt events into Linux key and button codes and reports them to the
 * handlers given to Start. Qt may deliver one input to a window and then a widget, or pass it up
 * to parents, so SeenBefore drops these repeats. Keys other than the lock keys are withheld from
 * the application and shortcuts are suppressed. Mouse buttons are reported but still reach their
 * widgets.
 */
#include "panels/in_window_capture.h"

#include <linux/input-event-codes.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "panels/qt_key_codes.h"
#include "platform/linux_key_codes.h"

namespace {

// Back and Forward become BTN_SIDE and BTN_EXTRA, which CHookMessageRouter reads as X buttons 1
// and 2. A 0 marks a button without a code, which is never reported.
int ButtonCode(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return BTN_LEFT;
    case Qt::RightButton:
      return BTN_RIGHT;
    case Qt::MiddleButton:
      return BTN_MIDDLE;
    case Qt::BackButton:
      return BTN_SIDE;
    case Qt::ForwardButton:
      return BTN_EXTRA;
    default:
      return 0;
  }
}

}  // namespace

CInWindowCapture::CInWindowCapture() = default;

CInWindowCapture::~CInWindowCapture() { Stop(); }

// May be called while running to swap flags and handlers; the filter is installed once. The repeat
// memory is cleared, so the first event after Start is never taken for a repeat.
void CInWindowCapture::Start(bool reportKeys, bool reportButtons, KeyHandler onKey,
                             ButtonHandler onButton) {
  reportKeys_ = reportKeys;
  reportButtons_ = reportButtons;
  onKey_ = std::move(onKey);
  onButton_ = std::move(onButton);
  lastReceiver_ = nullptr;
  // Without an application instance nothing is installed and running_ stays false.
  if (!running_ && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->installEventFilter(this);
    running_ = true;
  }
}

void CInWindowCapture::Stop() {
  if (running_ && QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeEventFilter(this);
  running_ = false;
  onKey_ = nullptr;
  onButton_ = nullptr;
}

// An event is a repeat when the last one had the same type, code and timestamp. The new receiver
// must also be a widget whose window is the last receiver, or an ancestor of the last widget.
// Every call stores the current event as the last, so each step of a window, widget, parent chain
// is compared with the step before it.
bool CInWindowCapture::SeenBefore(QObject* receiver, const QEvent* event, int code,
                                  quint64 timestamp) {
  bool handedOn = false;
  if (lastReceiver_ && event->type() == lastType_ && code == lastCode_ &&
      timestamp == lastTimestamp_) {
    if (auto* widget = qobject_cast<QWidget*>(receiver)) {
      // From the window to a widget in it, or from a widget to a parent.
      if (auto* window = qobject_cast<QWindow*>(lastReceiver_.data()))
        handedOn = widget->window()->windowHandle() == window;
      else if (auto* last = qobject_cast<QWidget*>(lastReceiver_.data()))
        for (QWidget* p = last->parentWidget(); p != nullptr && !handedOn; p = p->parentWidget())
          handedOn = p == widget;
    }
  }
  lastReceiver_ = receiver;
  lastType_ = event->type();
  lastCode_ = code;
  lastTimestamp_ = timestamp;
  return handedOn;
}

bool CInWindowCapture::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // Accepted, the key goes to the widget as a key press instead of
      // triggering a shortcut, and is withheld there.
      auto* key = static_cast<QKeyEvent*>(event);
      // Lock keys are not accepted here, so they go through normal shortcut handling.
      if (IsLinuxLockKey(LinuxKeyOfQtEvent(*key))) return false;
      event->accept();
      return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      const int code = LinuxKeyOfQtEvent(*key);
      const bool lock = IsLinuxLockKey(code);
      if (reportKeys_ && onKey_ && code != 0 &&
          !SeenBefore(watched, event, code, key->timestamp())) {
        // Same encoding RouteKey expects: release 0, auto-repeat 2, first press 1.
        const int value = event->type() == QEvent::KeyRelease ? 0 : (key->isAutoRepeat() ? 2 : 1);
        onKey_(code, value, static_cast<unsigned>(key->timestamp()));
      }
      return !lock;  // the lock keys still act
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    // A double click is reported as a press.
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const int code = ButtonCode(mouse->button());
      if (reportButtons_ && onButton_ && code != 0 &&
          !SeenBefore(watched, event, code, mouse->timestamp())) {
        const QPoint at = mouse->globalPosition().toPoint();
        onButton_(code, event->type() != QEvent::MouseButtonRelease, at.x(), at.y(),
                  static_cast<unsigned>(mouse->timestamp()));
      }
      // Not filtered, so the click still reaches its widget.
      return false;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
