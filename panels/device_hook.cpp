/*
 * Runs one capture at a time. StartHook stops any capture still running, increments the session
 * number, and then either gives the openable input devices to an evdev reader thread or leaves
 * keys to the in-window filter, which also takes the mouse buttons the devices do not cover. The
 * reader calls OnInputKey and OnInputButton on its own thread; each posts a queued call tagged
 * with the session number of that moment, and the UI thread drops the call if StopHook or a newer
 * StartHook has changed the number since. The heartbeat timer runs only while a reader exists.
 */
#include "panels/device_hook.h"

#include <QCursor>
#include <QWidget>

#include "platform/debug_output.h"
#include "platform/evdev_devices.h"

CDeviceHook::CDeviceHook(CHookMessageRouter& router) : router_(router) {
  openDevices_ = [] { return OpenInputDevices(); };
  openLockKeys_ = [] { return OpenLockKeyOutput(); };
  // The interval is a quarter of the watchdog period: 2000 ms gives a beat every 500 ms.
  heartbeat_.setInterval(watchdogMs_ / 4);
  connect(&heartbeat_, &QTimer::timeout, this, [this] {
    if (reader_) reader_->Heartbeat();
  });
}

CDeviceHook::~CDeviceHook() {
  // The callback is cleared first, so the StopHook below reports no kNone to a listener during
  // destruction.
  onCaptureChanged = nullptr;
  StopHook();
}

void CDeviceHook::SetDeviceOpeners(DeviceOpener devices, LockKeyOpener lockKeys) {
  openDevices_ = std::move(devices);
  openLockKeys_ = std::move(lockKeys);
}

void CDeviceHook::SetWatchdogMs(int ms) {
  // The lower bound of 4 keeps the interval at 1 ms or more: 3 becomes 4 with an interval of 1,
  // while 0 would have given an interval of 0.
  watchdogMs_ = ms > 4 ? ms : 4;
  heartbeat_.setInterval(watchdogMs_ / 4);
}

void CDeviceHook::PauseHeartbeat(bool paused) {
  if (paused)
    heartbeat_.stop();
  else if (reader_)
    heartbeat_.start();
}

void CDeviceHook::SetCapture(Capture capture) {
  // An unchanged capture kind is not reported again.
  if (capture_ == capture) return;
  capture_ = capture;
  if (onCaptureChanged) onCaptureChanged(capture);
}

bool CDeviceHook::StartHook(int mode, QWidget* window, bool ownHook, bool library) {
  // One capture at a time: the earlier one ends first.
  if (capture_ != Capture::kNone || reader_) StopHook();
  // The earlier capture has already been stopped here, so a refused start still ends it.
  if (window == nullptr || KeyboardMessageOfMode(mode) == 0) {
    DebugOutputF("StartHook: mode %d refused", mode);
    return false;
  }
  const bool wantButtons = library && MouseMessageOfMode(mode) != 0;
  // Each start gets a new number, so calls queued by the previous capture fail the session check.
  const unsigned session = session_.load() + 1;
  session_ = session;
  mode_ = mode;
  window_ = window;
  router_.SetMode(mode);

  bool keysFromDevices = false;
  bool buttonsFromDevices = false;
  bool everyKeyboardWithheld = true;
  if (ownHook && openDevices_) {
    std::vector<std::unique_ptr<IInputEventSource>> sources = openDevices_();
    for (const auto& s : sources) {
      // The flags are ORed over all sources: one keyboard node is enough for keys from the
      // devices.
      keysFromDevices = keysFromDevices || (s->Classes() & kInputKeyboard) != 0;
      buttonsFromDevices = buttonsFromDevices || (s->Classes() & kInputPointer) != 0;
    }
    if (keysFromDevices) {
      std::unique_ptr<ILockKeyOutput> lockKeys = openLockKeys_ ? openLockKeys_() : nullptr;
      if (!lockKeys) DebugOutput("StartHook: no uinput, lock keys stay with the grab");
      reader_ = std::make_unique<CEvdevReader>(static_cast<IInputEventSink&>(*this), watchdogMs_);
      if (reader_->Start(std::move(sources), std::move(lockKeys))) {
        heartbeat_.start();
        everyKeyboardWithheld = reader_->WithholdsEveryKeyboard();
      } else {
        // If the reader fails to start, both flags are cleared, so the in-window capture takes
        // keys and buttons alike.
        reader_.reset();
        keysFromDevices = false;
        buttonsFromDevices = false;
      }
    } else {
      // Without a keyboard source, the opened sources are not given to any reader, and buttons are
      // left to the window as well.
      buttonsFromDevices = false;
    }
  }
  // The window's own events: reported where the devices do not cover them,
  // and keys withheld from the widgets in any case.
  inWindow_.Start(
      ownHook && !keysFromDevices, wantButtons && !buttonsFromDevices,
      [this](int code, int value, unsigned timeMs) { router_.RouteKey(code, value, timeMs); },
      [this](int button, bool down, int x, int y, unsigned timeMs) {
        router_.RouteButton(button, down, x, y, timeMs);
      });
  DebugOutputF("StartHook: mode %d, %s", mode,
               keysFromDevices ? "input devices" : "inside the window");
  // kDevicesPartial is reported when the reader holds back at least one keyboard from the grab.
  if (!keysFromDevices)
    SetCapture(Capture::kInWindow);
  else
    SetCapture(everyKeyboardWithheld ? Capture::kDevices : Capture::kDevicesPartial);
  return true;
}

void CDeviceHook::StopHook() {
  // The number changes before the reader stops, so calls it queued up to now are dropped on
  // arrival.
  session_ = session_.load() + 1;  // events still queued are dropped
  heartbeat_.stop();
  if (reader_) {
    reader_->Stop();
    reader_.reset();
  }
  inWindow_.Stop();
  router_.SetMode(kHookModeNone);
  mode_ = kHookModeNone;
  SetCapture(Capture::kNone);
}

void CDeviceHook::OnInputKey(int code, int value, uint32_t timeMs) {
  // The number is read on the reader thread when the event is posted; the atomic makes this read
  // safe against the UI thread's writes.
  const unsigned session = session_.load();
  QMetaObject::invokeMethod(
      this,
      [this, session, code, value, timeMs] {
        if (session == session_.load()) router_.RouteKey(code, value, timeMs);
      },
      Qt::QueuedConnection);
}

void CDeviceHook::OnInputButton(int code, int value, uint32_t timeMs) {
  const unsigned session = session_.load();
  QMetaObject::invokeMethod(
      this,
      [this, session, code, value, timeMs] {
        if (session != session_.load()) return;
        // The device gives no position: the pointer's, as the UI thread sees it.
        const QPoint at = QCursor::pos();
        router_.RouteButton(code, value != 0, at.x(), at.y(), timeMs);
      },
      Qt::QueuedConnection);
}
