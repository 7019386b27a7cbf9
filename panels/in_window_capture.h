#pragma once
// CInWindowCapture: input capture inside the program's own windows, for
// desktops where the input devices cannot be opened (an account outside the
// input group, or Wayland, which gives no global hook). While it runs, an
// application-wide event filter takes every key event the program receives
// (Tab, Escape, Alt and shortcuts included) and withholds it from the
// widgets; only Caps Lock, Num Lock and Scroll Lock go on. Mouse buttons
// (left, right, middle, back, forward) are reported and still act, so the
// buttons that end a capture or a recording stay usable.

#include <QObject>
#include <QPointer>

#include <functional>

class QEvent;

class CInWindowCapture : public QObject {
 public:
  // Linux key code (0 when unknown), value 1 press / 0 release / 2 repeat.
  using KeyHandler = std::function<void(int linuxCode, int value, unsigned timeMs)>;
  // Linux button code, press or release, screen position.
  using ButtonHandler = std::function<void(int button, bool down, int x, int y, unsigned timeMs)>;

  CInWindowCapture();
  ~CInWindowCapture() override;

  // Installs the filter. reportKeys / reportButtons: whether keys and buttons
  // are handed on (keys are withheld either way while it runs).
  void Start(bool reportKeys, bool reportButtons, KeyHandler onKey, ButtonHandler onButton);
  void Stop();
  bool Running() const { return running_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // True when this delivery is the one event already reported, handed on:
  // Qt gives a key or button first to the window, then to the widget under
  // focus or pointer, then to its parents while none takes it.
  bool SeenBefore(QObject* receiver, const QEvent* event, int code, quint64 timestamp);

  bool running_ = false;
  bool reportKeys_ = false;
  bool reportButtons_ = false;
  KeyHandler onKey_;
  ButtonHandler onButton_;
  QPointer<QObject> lastReceiver_;
  int lastType_ = 0;
  int lastCode_ = 0;
  quint64 lastTimestamp_ = 0;
};
