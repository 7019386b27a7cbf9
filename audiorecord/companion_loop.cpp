/*
 * Implements a single-threaded pa_mainloop_api on ppoll: libpulse and the companion create io,
 * time and defer events through the function table in api_, and each event lives in its own heap
 * struct owned by one of three vectors, whose address is handed out as the opaque handle. Run
 * repeats one round: Sweep, the enabled defer callbacks, Wait (pacing and the before-wait hook),
 * then due time callbacks and ready io callbacks, checking quit_ after each stage. Freeing only
 * marks an event dead and runs its destroy callback; Sweep deletes dead events at the top of the
 * next round, when no dispatch still holds a pointer to them.
 */
#include "audiorecord/companion_loop.h"

#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "audiorecord/loop_timer.h"

namespace {
// libpulse marks a time on the monotonic clock with this bit in tv_usec
// (pa_context_rttime_new and friends); other times are wall-clock times.
constexpr suseconds_t kTimevalMonotonic = static_cast<suseconds_t>(1) << 30;

// Used only to turn a wall-clock timeval into a distance from now.
int64_t WallNowUs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Hang-up and error are never requested: ppoll reports them whether asked for or not.
short ToPollEvents(pa_io_event_flags_t flags) {
  return static_cast<short>(((flags & PA_IO_EVENT_INPUT) ? POLLIN : 0) |
                            ((flags & PA_IO_EVENT_OUTPUT) ? POLLOUT : 0));
}

pa_io_event_flags_t FromPollEvents(short revents) {
  return static_cast<pa_io_event_flags_t>(
      ((revents & POLLIN) ? PA_IO_EVENT_INPUT : 0) |
      ((revents & POLLOUT) ? PA_IO_EVENT_OUTPUT : 0) |
      ((revents & POLLHUP) ? PA_IO_EVENT_HANGUP : 0) |
      // A descriptor closed behind the loop's back is an error, not silence.
      ((revents & (POLLERR | POLLNVAL)) ? PA_IO_EVENT_ERROR : 0));
}
}  // namespace

// What every kind of event holds.
template <typename Callback, typename Destroy>
struct CCompanionLoop::Event {
  CCompanionLoop* loop;
  Callback callback;
  void* userdata;
  Destroy destroy = nullptr;
  // Set by Release; the struct stays allocated until Sweep, so handles still held by a running
  // dispatch point at live memory.
  bool dead = false;
};

struct CCompanionLoop::IoEvent : Event<pa_io_event_cb_t, pa_io_event_destroy_cb_t> {
  int fd;
  // Zero means the descriptor is kept in the poll set as fd -1, so ppoll ignores it.
  pa_io_event_flags_t events;
};

struct CCompanionLoop::TimeEvent : Event<pa_time_event_cb_t, pa_time_event_destroy_cb_t> {
  bool enabled = false;
  timeval when{};      // as it was set, handed back to the callback
  uint64_t dueUs = 0;  // CLOCK_MONOTONIC
};

struct CCompanionLoop::DeferEvent : Event<pa_defer_event_cb_t, pa_defer_event_destroy_cb_t> {
  // Starts enabled, which is why DeferNew counts it in enabledDefers_ at once.
  bool enabled = true;
};

namespace {
template <typename Kind, typename Handle>
Kind* From(Handle* handle) {
  // Handles are the event structs themselves, so this is only valid for handles this loop created.
  return reinterpret_cast<Kind*>(handle);
}
}  // namespace

template <typename Kind, typename Handle>
void CCompanionLoop::Release(Handle* handle) {
  auto* event = From<Kind>(handle);
  // Marked dead before the destroy callback runs, so anything the callback does on the loop
  // already sees the event as gone; freedSome_ asks the next Sweep to delete it.
  event->dead = true;
  event->loop->freedSome_ = true;
  if (event->destroy) event->destroy(&event->loop->api_, handle, event->userdata);
}

template <typename Kind, typename Handle, typename Destroy>
void CCompanionLoop::SetDestroy(Handle* handle, Destroy destroy) {
  // One template fills all three set_destroy slots of the table; Destroy is deduced from each
  // slot's function pointer type.
  From<Kind>(handle)->destroy = destroy;
}

CCompanionLoop::CCompanionLoop() {
  // The static callbacks receive only the api pointer and recover the loop from this userdata.
  api_.userdata = this;
  api_.io_new = &IoNew;
  api_.io_enable = &IoEnable;
  api_.io_free = &IoFree;
  api_.io_set_destroy = &SetDestroy<IoEvent>;
  api_.time_new = &TimeNew;
  api_.time_restart = &TimeRestart;
  api_.time_free = &TimeFree;
  api_.time_set_destroy = &SetDestroy<TimeEvent>;
  api_.defer_new = &DeferNew;
  api_.defer_enable = &DeferEnable;
  api_.defer_free = &DeferFree;
  api_.defer_set_destroy = &SetDestroy<DeferEvent>;
  api_.quit = &Quit;
}

CCompanionLoop::~CCompanionLoop() {
  // By index: a destroy callback may free (or even make) other events.
  for (size_t i = 0; i < io_.size(); ++i)
    if (!io_[i]->dead) IoFree(reinterpret_cast<pa_io_event*>(io_[i].get()));
  // Events already freed are skipped, so no destroy callback runs twice.
  for (size_t i = 0; i < time_.size(); ++i)
    if (!time_[i]->dead) TimeFree(reinterpret_cast<pa_time_event*>(time_[i].get()));
  for (size_t i = 0; i < defer_.size(); ++i)
    if (!defer_[i]->dead) DeferFree(reinterpret_cast<pa_defer_event*>(defer_[i].get()));
}

void CCompanionLoop::SetPace(uint64_t periodUs, std::function<bool()> paced) {
  periodUs_ = periodUs;
  paced_ = std::move(paced);
}

// --- io events

pa_io_event* CCompanionLoop::IoNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t events,
                                   pa_io_event_cb_t callback, void* userdata) {
  auto* loop = static_cast<CCompanionLoop*>(api->userdata);
  loop->io_.push_back(std::make_unique<IoEvent>(IoEvent{{loop, callback, userdata}, fd, events}));
  loop->pollFdsStale_ = true;
  // The address stays valid when io_ grows, because the vector holds unique_ptrs rather than the
  // structs.
  return reinterpret_cast<pa_io_event*>(loop->io_.back().get());
}

void CCompanionLoop::IoEnable(pa_io_event* handle, pa_io_event_flags_t events) {
  auto* event = From<IoEvent>(handle);
  // An unchanged set returns early so the poll set is not rebuilt for nothing.
  if (event->events == events) return;
  event->events = events;
  event->loop->pollFdsStale_ = true;
}

void CCompanionLoop::IoFree(pa_io_event* handle) {
  // The next Poll rebuilds without this descriptor; until then DispatchIo skips it through its
  // dead flag.
  From<IoEvent>(handle)->loop->pollFdsStale_ = true;
  Release<IoEvent>(handle);
}

// --- time events

pa_time_event* CCompanionLoop::TimeNew(pa_mainloop_api* api, const struct timeval* when,
                                       pa_time_event_cb_t callback, void* userdata) {
  auto* loop = static_cast<CCompanionLoop*>(api->userdata);
  loop->time_.push_back(std::make_unique<TimeEvent>(TimeEvent{{loop, callback, userdata}}));
  TimeEvent* event = loop->time_.back().get();
  // The event is created disabled and SetTime enables it only when when is not null.
  loop->SetTime(event, when);
  return reinterpret_cast<pa_time_event*>(event);
}

void CCompanionLoop::TimeRestart(pa_time_event* handle, const struct timeval* when) {
  auto* event = From<TimeEvent>(handle);
  event->loop->SetTime(event, when);
}

void CCompanionLoop::TimeFree(pa_time_event* handle) {
  // Disabled before it is marked dead, so NextTimeout and DispatchTime stop counting it either
  // way.
  From<TimeEvent>(handle)->enabled = false;
  Release<TimeEvent>(handle);
}

void CCompanionLoop::SetTime(TimeEvent* event, const struct timeval* when) {
  // A null time disables the event, as time_restart with null does.
  event->enabled = when != nullptr;
  if (!when) return;
  event->when = *when;
  const int64_t usec = static_cast<int64_t>(when->tv_usec & ~kTimevalMonotonic);
  const int64_t at = static_cast<int64_t>(when->tv_sec) * 1000000 + usec;
  // Example: tv_sec 5 and tv_usec carrying the flag plus 250000 give usec 250000 and dueUs
  // 5250000, used as is.
  if (when->tv_usec & kTimevalMonotonic) {
    event->dueUs = at < 0 ? 0 : static_cast<uint64_t>(at);
    return;
  }
  // A wall-clock time is taken as the same distance from now on the
  // monotonic clock, so a later change of the wall clock does not move it.
  const int64_t due = static_cast<int64_t>(CLoopTimer::NowUs()) + (at - WallNowUs());
  // Example: a wall time 2000000 µs ahead of WallNowUs becomes monotonic now plus 2000000; a past
  // wall time lands before now and fires at the next DispatchTime.
  event->dueUs = due < 0 ? 0 : static_cast<uint64_t>(due);
}

// --- defer events

pa_defer_event* CCompanionLoop::DeferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback,
                                         void* userdata) {
  auto* loop = static_cast<CCompanionLoop*>(api->userdata);
  loop->defer_.push_back(std::make_unique<DeferEvent>(DeferEvent{{loop, callback, userdata}}));
  ++loop->enabledDefers_;
  return reinterpret_cast<pa_defer_event*>(loop->defer_.back().get());
}

void CCompanionLoop::DeferEnable(pa_defer_event* handle, int enable) {
  auto* event = From<DeferEvent>(handle);
  // enabledDefers_ counts only enabled, live defers: a freed event cannot change it, and repeating
  // the current state returns before the counter moves.
  if (event->dead || event->enabled == (enable != 0)) return;
  event->enabled = enable != 0;
  event->loop->enabledDefers_ += event->enabled ? 1 : -1;
}

void CCompanionLoop::DeferFree(pa_defer_event* handle) {
  // Disabling first lowers enabledDefers_; a dead event left counted would keep RunDefers looping
  // while it skips that event.
  DeferEnable(handle, 0);
  Release<DeferEvent>(handle);
}

void CCompanionLoop::Quit(pa_mainloop_api* api, int retval) {
  auto* loop = static_cast<CCompanionLoop*>(api->userdata);
  // Only records the request; Run checks quit_ between its stages and returns retval_.
  loop->quit_ = true;
  loop->retval_ = retval;
}

// --- the loop

int CCompanionLoop::Run() {
  while (!quit_) {
    // Sweep runs first in a round, the one point where no dispatch loop holds raw event pointers.
    Sweep();
    // Enabled defers run before the wait, so they never sit behind a blocking ppoll.
    RunDefers();
    if (quit_) break;
    if (!Wait()) {
      std::fprintf(stderr, "ruvemo-audiorecord: waiting for events failed: %s\n",
                   std::strerror(errno));
      return -1;
    }
    if (quit_) break;
    DispatchTime();
    if (quit_) break;
    DispatchIo();
  }
  return retval_;
}

void CCompanionLoop::RunDefers() {
  // By index: callbacks may add events; freed ones stay in place till Sweep.
  while (enabledDefers_ > 0 && !quit_) {
    // Passes repeat until the callbacks disable every defer or quit is called.
    for (size_t i = 0; i < defer_.size() && !quit_; ++i) {
      DeferEvent* event = defer_[i].get();
      if (event->enabled && !event->dead)
        event->callback(&api_, reinterpret_cast<pa_defer_event*>(event), event->userdata);
    }
  }
}

int64_t CCompanionLoop::NextTimeout() const {
  bool any = false;
  uint64_t next = 0;
  for (const auto& event : time_) {
    if (!event->enabled || event->dead) continue;
    // The earliest dueUs among enabled live events; example: earliest 1005000 with now 1000000
    // returns 5000.
    if (!any || event->dueUs < next) next = event->dueUs;
    any = true;
  }
  if (!any) return -1;
  const uint64_t now = CLoopTimer::NowUs();
  return next <= now ? 0 : static_cast<int64_t>(next - now);
}

bool CCompanionLoop::Wait() {
  ready_ = 0;
  int64_t timeoutUs = NextTimeout();
  // A timer is already due: poll without blocking so ready io is still dispatched in this round.
  if (timeoutUs == 0) return Poll(0);
  const bool paced = paced_ && paced_();
  if (paced) {
    // Pending events first, without waiting.
    if (!Poll(0)) return false;
    if (ready_ > 0) return true;
  }
  // Reached only when nothing was pending, so the hook runs just before a wait that may block.
  if (beforeWait_) {
    beforeWait_();
    // It may have ended the loop, enabled a defer event or set a timer.
    if (quit_ || enabledDefers_ > 0) return true;
    timeoutUs = NextTimeout();
    if (timeoutUs == 0) return Poll(0);
  }
  if (!paced) return Poll(timeoutUs);
  // Example: period 20000, last wake 100000, now 108000: the loop sleeps 12000, and a timeout of
  // 15000 shrinks to 3000; -1 stays -1 and still blocks.
  const uint64_t now = CLoopTimer::NowUs();
  const uint64_t due = lastWakeUs_ + periodUs_;
  if (now < due) {
    const uint64_t pause = due - now;
    const timespec wait{static_cast<time_t>(pause / 1000000),
                        static_cast<long>(pause % 1000000) * 1000};
    ::clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, nullptr);
    if (timeoutUs > 0) timeoutUs = std::max<int64_t>(0, timeoutUs - static_cast<int64_t>(pause));
  }
  const bool ok = Poll(timeoutUs);
  // Taken after ppoll returns, so the next pause is measured from this wake-up.
  lastWakeUs_ = CLoopTimer::NowUs();
  return ok;
}

bool CCompanionLoop::Poll(int64_t timeoutUs) {
  // polled_ is built in step with pollFds_, so index i of both names the same event.
  if (pollFdsStale_) {
    pollFds_.clear();
    polled_.clear();
    for (const auto& event : io_) {
      if (event->dead) continue;
      const short wanted = ToPollEvents(event->events);
      // An event that wants nothing is not polled: a hung-up descriptor
      // would otherwise report itself on every round.
      pollFds_.push_back({event->events ? event->fd : -1, wanted, 0});
      polled_.push_back(event.get());
    }
    pollFdsStale_ = false;
  }
  timespec timeout{};
  // Example: 1500000 µs gives 1 s and 500000000 ns; 0 leaves the timespec zero and ppoll returns
  // at once, while negative passes null and blocks until an event.
  if (timeoutUs > 0) {
    timeout.tv_sec = static_cast<time_t>(timeoutUs / 1000000);
    timeout.tv_nsec = static_cast<long>(timeoutUs % 1000000) * 1000;
  }
  const int ready =
      ::ppoll(pollFds_.data(), pollFds_.size(), timeoutUs < 0 ? nullptr : &timeout, nullptr);
  if (ready < 0) {
    ready_ = 0;
    return errno == EINTR || errno == EAGAIN;  // a signal: its handler's pipe tells the rest
  }
  ready_ = ready;
  return true;
}

void CCompanionLoop::DispatchTime() {
  // now is fixed for the whole pass: a timer restarted by a callback to a later time is not run
  // again in this pass.
  const uint64_t now = CLoopTimer::NowUs();
  due_.clear();
  for (const auto& event : time_)
    if (event->enabled && !event->dead && event->dueUs <= now) due_.push_back(event.get());
  if (due_.empty()) return;
  // The stable sort runs equal due times in the order the events were made.
  std::stable_sort(due_.begin(), due_.end(),
                   [](const TimeEvent* a, const TimeEvent* b) { return a->dueUs < b->dueUs; });
  for (TimeEvent* event : due_) {
    if (quit_) return;
    // An earlier callback may have freed, stopped or moved this one.
    if (event->dead || !event->enabled || event->dueUs > now) continue;
    // Firing disables the event; its callback can restart it.
    event->enabled = false;
    // The callback gets a copy, so restarting the event inside it does not change the time it was
    // handed.
    const timeval when = event->when;
    event->callback(&api_, reinterpret_cast<pa_time_event*>(event), &when, event->userdata);
  }
}

void CCompanionLoop::DispatchIo() {
  if (ready_ <= 0) return;
  ready_ = 0;
  // The poll set is not rebuilt before the next Poll, so polled_ stays
  // valid while callbacks add or free events.
  for (size_t i = 0; i < pollFds_.size() && !quit_; ++i) {
    IoEvent* event = polled_[i];
    const short revents = pollFds_[i].revents;
    // Zero events means the descriptor was not polled, or a callback has since stopped watching
    // it.
    if (revents == 0 || event->dead || event->events == 0) continue;
    // What an earlier callback stopped watching is not reported.
    const auto flags = static_cast<pa_io_event_flags_t>(
        FromPollEvents(revents) & (event->events | PA_IO_EVENT_HANGUP | PA_IO_EVENT_ERROR));
    if (flags == 0) continue;
    event->callback(&api_, reinterpret_cast<pa_io_event*>(event), event->fd, flags,
                    event->userdata);
  }
}

void CCompanionLoop::Sweep() {
  if (!freedSome_) return;
  freedSome_ = false;
  // Erasing destroys the structs, so this may only happen where no pointer into them is held; the
  // poll set is then rebuilt because polled_ may name erased events.
  std::erase_if(io_, [](const auto& event) { return event->dead; });
  std::erase_if(time_, [](const auto& event) { return event->dead; });
  std::erase_if(defer_, [](const auto& event) { return event->dead; });
  pollFdsStale_ = true;
}
