#pragma once
// CDeviceHook: the input capture of key capture and macro recording. One
// object, owned by the main window; StartHook begins capturing in a hook
// mode, StopHook ends it, and every captured key and mouse button goes
// through the message router as the mode's message.
//
// Two ways of capturing, chosen at StartHook:
// - Devices: when at least one keyboard node under /dev/input can be opened,
//   an evdev reader thread reads every keyboard and mouse the user can open;
//   keyboards are grabbed (no other program sees their keys), Caps Lock, Num
//   Lock and Scroll Lock are passed on through uinput, and so is the pointer
//   of a keyboard that has one; mice are only read.
//   Events reach the UI thread as queued calls, in the order the reader read
//   them; none arrives after StopHook has returned. While the devices are
//   grabbed the UI thread beats a heartbeat; when it has not answered for
//   two seconds the reader releases the keyboards (and takes them again when
//   it answers).
// - In the window: otherwise an application-wide event filter takes the keys
//   and mouse buttons the program's own windows receive (CInWindowCapture).
// In both, keys typed into the program's windows are withheld while a mode
// is active, except the three lock keys; mouse buttons still act.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "panels/hook_message_router.h"
#include "panels/in_window_capture.h"
#include "platform/evdev_reader.h"
#include "platform/input_event_source.h"

class QWidget;

class CDeviceHook : public QObject, private IInputEventSink {
 public:
  // kDevicesPartial: from the devices, but a keyboard with its own pointer
  // is read without being grabbed (there is no uinput to pass its pointer
  // on), so its keys also reach other programs.
  enum class Capture { kNone, kInWindow, kDevices, kDevicesPartial };
  using DeviceOpener = std::function<std::vector<std::unique_ptr<IInputEventSource>>()>;
  using LockKeyOpener = std::function<std::unique_ptr<ILockKeyOutput>()>;

  explicit CDeviceHook(CHookMessageRouter& router);
  ~CDeviceHook() override;

  // Starts capturing in hook mode `mode` (1, 4, 8, 16, 32) for `window`:
  // keys with ownHook, mouse buttons with library (modes that report them).
  // A capture still running is stopped first. False for a mode outside the
  // table or without a window; nothing is stored then.
  bool StartHook(int mode, QWidget* window, bool ownHook, bool library);
  // Ends the capture: the grabs are released, the devices closed, the filter
  // removed. Harmless when nothing runs.
  void StopHook();

  Capture ActiveCapture() const { return capture_; }
  int Mode() const { return mode_; }
  QWidget* Window() const { return window_; }
  // The mode's capture changed (started, stopped, or watchdog).
  std::function<void(Capture)> onCaptureChanged;

  // Where the input devices come from (tests put stand-ins here); by default
  // the event nodes under /dev/input and the uinput lock-key device.
  void SetDeviceOpeners(DeviceOpener devices, LockKeyOpener lockKeys);
  // The watchdog period (2000 ms); the heartbeat beats four times in it.
  void SetWatchdogMs(int ms);
  // The reader while devices are captured (null otherwise), for tests.
  CEvdevReader* Reader() const { return reader_.get(); }
  // Stops and restarts the UI thread's heartbeat (tests: a UI thread that
  // does not answer).
  void PauseHeartbeat(bool paused);

 private:
  // IInputEventSink: on the reader thread.
  void OnInputKey(int code, int value, uint32_t timeMs) override;
  void OnInputButton(int code, int value, uint32_t timeMs) override;
  void SetCapture(Capture capture);

  CHookMessageRouter& router_;
  CInWindowCapture inWindow_;
  std::unique_ptr<CEvdevReader> reader_;
  DeviceOpener openDevices_;
  LockKeyOpener openLockKeys_;
  QTimer heartbeat_;
  int watchdogMs_ = CEvdevReader::kWatchdogMs;
  Capture capture_ = Capture::kNone;
  int mode_ = kHookModeNone;
  QPointer<QWidget> window_;
  // Each capture has its number: queued events of an earlier one are dropped.
  std::atomic<unsigned> session_{0};
};
