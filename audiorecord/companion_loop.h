#pragma once
// The companion's main loop: a pa_mainloop_api on one thread and ppoll(2).
// libpulse, the sockets and the timers all run on it. Unlike libpulse's own
// loop it is never woken from another thread, so it keeps no wake-up pipe:
// enabling a defer event costs nothing, and the enabled defer events run
// (again while any stays enabled) before the loop polls.
//
// It can pace itself: while the pace says so, the loop handles what is
// pending at once, but before it waits for new events it lets the rest of
// the wake period pass since it last woke. The server sends recorded sound
// in pieces of a few milliseconds; whatever arrived meanwhile is then
// handled in one wake-up. Events that come during the pause are up to one
// period late.
//
// Events freed while the loop dispatches are only marked; the loop lets go
// of them once no dispatch can reach them any more. Destroy callbacks run
// when an event is freed (and for every event left when the loop goes).

#include <poll.h>
#include <pulse/mainloop-api.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CCompanionLoop {
 public:
  CCompanionLoop();
  ~CCompanionLoop();
  CCompanionLoop(const CCompanionLoop&) = delete;
  CCompanionLoop& operator=(const CCompanionLoop&) = delete;

  pa_mainloop_api* Api() { return &api_; }

  // Runs before every wait that may block, once everything pending was
  // handled.
  void SetBeforeWait(std::function<void()> beforeWait) { beforeWait_ = std::move(beforeWait); }
  // While paced() is true, the loop wakes at most once every periodUs.
  void SetPace(uint64_t periodUs, std::function<bool()> paced);

  // Dispatches events until quit is called; returns quit's value (-1 when
  // the wait itself failed).
  int Run();

 private:
  template <typename Callback, typename Destroy>
  struct Event;
  struct IoEvent;
  struct TimeEvent;
  struct DeferEvent;

  static pa_io_event* IoNew(pa_mainloop_api*, int fd, pa_io_event_flags_t, pa_io_event_cb_t, void*);
  static void IoEnable(pa_io_event*, pa_io_event_flags_t);
  static void IoFree(pa_io_event*);
  static pa_time_event* TimeNew(pa_mainloop_api*, const struct timeval*, pa_time_event_cb_t, void*);
  static void TimeRestart(pa_time_event*, const struct timeval*);
  static void TimeFree(pa_time_event*);
  static pa_defer_event* DeferNew(pa_mainloop_api*, pa_defer_event_cb_t, void*);
  static void DeferEnable(pa_defer_event*, int);
  static void DeferFree(pa_defer_event*);
  static void Quit(pa_mainloop_api*, int);
  // Marks a freed event and runs its destroy callback.
  template <typename Kind, typename Handle>
  static void Release(Handle* handle);
  template <typename Kind, typename Handle, typename Destroy>
  static void SetDestroy(Handle* handle, Destroy destroy);

  void SetTime(TimeEvent* event, const struct timeval* when);
  void RunDefers();
  // Microseconds to the next enabled time event, 0 when one is due, -1 for none.
  int64_t NextTimeout() const;
  // Runs beforeWait and waits for io until the next time event, paced;
  // false when the wait failed.
  bool Wait();
  // One ppoll; false when it failed for another reason than a signal.
  bool Poll(int64_t timeoutUs);
  void DispatchTime();
  void DispatchIo();
  void Sweep();

  pa_mainloop_api api_{};
  std::vector<std::unique_ptr<IoEvent>> io_;
  std::vector<std::unique_ptr<TimeEvent>> time_;
  std::vector<std::unique_ptr<DeferEvent>> defer_;
  int enabledDefers_ = 0;
  bool freedSome_ = false;
  // The poll set: rebuilt when an io event changes.
  std::vector<pollfd> pollFds_;
  std::vector<IoEvent*> polled_;
  bool pollFdsStale_ = true;
  int ready_ = 0;                // descriptors the last Poll found ready
  std::vector<TimeEvent*> due_;  // scratch for DispatchTime
  bool quit_ = false;
  int retval_ = 0;
  std::function<void()> beforeWait_;
  std::function<bool()> paced_;
  uint64_t periodUs_ = 0;
  uint64_t lastWakeUs_ = 0;
};
