#pragma once
// A one-shot timer on the monotonic clock for the libpulse main loop: a
// timerfd watched by the loop, so a change of the wall clock does not move it.

#include <pulse/mainloop-api.h>

#include <cstdint>
#include <functional>

class CLoopTimer {
 public:
  CLoopTimer(pa_mainloop_api* api, std::function<void()> onExpiry);
  ~CLoopTimer();
  CLoopTimer(const CLoopTimer&) = delete;
  CLoopTimer& operator=(const CLoopTimer&) = delete;

  // Fires once at the given CLOCK_MONOTONIC time in microseconds (at once
  // when that has passed). Re-arming replaces the previous time.
  void ArmAt(uint64_t monotonicUs);
  void Disarm();

  static uint64_t NowUs();

 private:
  static void OnEvent(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* self);

  pa_mainloop_api* api_;
  std::function<void()> onExpiry_;
  int fd_ = -1;
  pa_io_event* event_ = nullptr;
};
