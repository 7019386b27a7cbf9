#pragma once
// CEvdevReader: reads keyboards and mice on a thread of its own while input
// capture runs. The thread sleeps in poll() on the sources and on two
// eventfds (cancel, wake) and hands every key and mouse-button event to a
// sink. Every device with letter keys is grabbed, so no other program sees
// its keys; Caps Lock, Num Lock and Scroll Lock are passed on through a
// pass-on output (uinput) when there is one. A keyboard with its own pointer
// (a keyboard with a touch pad or pointing stick, many receivers) is grabbed
// only when that output exists and its pointer moves by relative steps; its
// motion, wheel and buttons are passed on through the output, so its pointer
// goes on working. Otherwise it is read but not grabbed. Mice are read
// without grabbing.
//
// A grab never outlives its need:
// - Stop() releases it (and closing a device drops it in the kernel, so it
//   also ends with the process);
// - the UI thread beats a heartbeat; when no beat came for the watchdog
//   period (2 s), the thread releases every grab by itself. The next beat
//   takes the keyboards again.
// - A keyboard with a key or button held down is grabbed only once all are
//   up, so that the system never sees a press without its release (a key
//   stuck down and repeating in another program).

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/input_event_source.h"

class CEvdevReader {
 public:
  static constexpr int kWatchdogMs = 2000;

  explicit CEvdevReader(IInputEventSink& sink, int watchdogMs = kWatchdogMs);
  ~CEvdevReader();
  CEvdevReader(const CEvdevReader&) = delete;
  CEvdevReader& operator=(const CEvdevReader&) = delete;

  // Takes the sources and the lock-key output (may be null) and starts the
  // thread, which grabs the keyboards. False when the thread or its
  // eventfds cannot be made; the sources are closed then.
  bool Start(std::vector<std::unique_ptr<IInputEventSource>> sources,
             std::unique_ptr<ILockKeyOutput> lockKeys);
  // Ends the thread (bounded: it only waits in poll), releases the grabs and
  // closes the sources. Harmless when not started.
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // From the UI thread: it is answering.
  void Heartbeat();
  // Every keyboard is grabbed at this moment (false without keyboards).
  bool KeyboardsGrabbed() const { return grabbed_.load(); }
  // Set by Start: every keyboard is one the reader grabs (false when a
  // keyboard with its own pointer stays ungrabbed for want of the output).
  bool WithholdsEveryKeyboard() const { return withholdsAll_; }
  // How often the watchdog released the grabs.
  int WatchdogReleases() const { return watchdogReleases_.load(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Source {
    std::unique_ptr<IInputEventSource> source;
    bool keyboard = false;
    bool grabbable = false;  // a keyboard, and its pointer (if any) can be passed on
    bool pointer = false;    // its pointer events are passed on while grabbed
    bool grabbed = false;
    bool wantGrab = false;
    bool dead = false;         // its node failed: out of the poll set
    bool reportOpen = false;   // pointer events passed on since the last report end
    unsigned buttonsDown = 0;  // passed on as pressed, bit n = BTN_MOUSE + n
  };
  void Run();
  void ReadSource(Source& s);
  // A grabbed keyboard's pointer event, on to the system.
  void PassPointer(Source& s, const input_event& ev);
  // The buttons the system saw pressed through the output are released
  // there, with the report end an open report needs.
  void ClosePointer(Source& s);
  // Grabs every keyboard that wants it and has no key down.
  void TakeGrabs();
  void ReleaseGrabs();
  void UpdateGrabbed();
  bool AnyGrabbed() const;
  static bool Signal(int fd);
  static void Drain(int fd);

  IInputEventSink& sink_;
  const std::chrono::milliseconds watchdog_;
  std::vector<Source> sources_;
  bool withholdsAll_ = true;
  std::unique_ptr<ILockKeyOutput> lockKeys_;
  std::thread thread_;
  int cancelFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<Clock::rep> lastBeat_{0};
  std::atomic<bool> released_{false};  // the watchdog released the grabs
  std::atomic<bool> grabbed_{false};
  std::atomic<int> watchdogReleases_{0};
};
