/*
 * Gives the libpulse main loop a one-shot timer on the monotonic clock. A non-blocking timerfd is
 * registered as an input event, and ArmAt and Disarm set or clear its absolute deadline. At expiry
 * the loop finds the descriptor readable and OnEvent calls onExpiry_. If timerfd_create fails,
 * nothing is registered and ArmAt and Disarm return at once.
 */
#include "audiorecord/loop_timer.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

CLoopTimer::CLoopTimer(pa_mainloop_api* api, std::function<void()> onExpiry)
    : api_(api), onExpiry_(std::move(onExpiry)) {
  fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ >= 0) event_ = api_->io_new(api_, fd_, PA_IO_EVENT_INPUT, &OnEvent, this);
}

CLoopTimer::~CLoopTimer() {
  if (event_) api_->io_free(event_);
  if (fd_ >= 0) ::close(fd_);
}

uint64_t CLoopTimer::NowUs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

void CLoopTimer::ArmAt(uint64_t monotonicUs) {
  if (fd_ < 0) return;
  itimerspec due{};
  // A zero time would disarm the timer: a time in the past fires at once.
  const uint64_t at = monotonicUs == 0 ? 1 : monotonicUs;
  due.it_value.tv_sec = static_cast<time_t>(at / 1000000);
  due.it_value.tv_nsec = static_cast<long>(at % 1000000) * 1000;
  ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &due, nullptr);
}

void CLoopTimer::Disarm() {
  if (fd_ < 0) return;
  const itimerspec off{};
  ::timerfd_settime(fd_, 0, &off, nullptr);
}

void CLoopTimer::OnEvent(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
  uint64_t expirations = 0;
  // Reading the expiry count clears the readable state so the loop stops reporting it; a failed or
  // short read skips the callback.
  if (::read(fd, &expirations, sizeof(expirations)) != sizeof(expirations)) return;
  static_cast<CLoopTimer*>(self)->onExpiry_();
}
