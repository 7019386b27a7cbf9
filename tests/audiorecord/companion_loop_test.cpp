// The companion's own main loop, through the pa_mainloop_api that libpulse
// and the companion use.

#include "audiorecord/companion_loop.h"

#include <gtest/gtest.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// libpulse's mark for a time on the monotonic clock (tv_usec bit 30).
constexpr suseconds_t kMonotonicMark = static_cast<suseconds_t>(1) << 30;

// pa_timeval_store splits now + us into seconds and microseconds; the mark then tells the loop to
// compare against the monotonic clock. For example, us = 5000 means 5 ms after pa_rtclock_now().
timeval MonotonicIn(pa_usec_t us) {
  timeval tv{};
  pa_timeval_store(&tv, pa_rtclock_now() + us);
  tv.tv_usec |= kMonotonicMark;
  return tv;
}

// Gives the same kind of delay against the wall clock, without the mark; pa_timeval_add returns
// its argument, so the dereference copies tv.
timeval WallClockIn(pa_usec_t us) {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  return *pa_timeval_add(&tv, us);
}

// -1 marks a closed end, so the destructor and CloseWriter skip it. Closing the writer is what
// makes the reader report a hang-up.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    CloseWriter();
    if (fds[0] >= 0) ::close(fds[0]);
  }
  void Write() { ASSERT_EQ(::write(fds[1], "x", 1), 1); }
  void CloseWriter() {
    if (fds[1] >= 0) ::close(fds[1]);
    fds[1] = -1;
  }
  int reader() const { return fds[0]; }
};

// Every callback of these tests: a std::function behind the userdata.
using Action = std::function<void(pa_mainloop_api*, void* event)>;
using IoAction = std::function<void(pa_mainloop_api*, pa_io_event*, pa_io_event_flags_t)>;

// Each trampoline casts the userdata back to the test's std::function, which must outlive the
// event. The fd argument is unused.
void OnIo(pa_mainloop_api* api, pa_io_event* e, int, pa_io_event_flags_t flags, void* action) {
  (*static_cast<IoAction*>(action))(api, e, flags);
}
void OnTime(pa_mainloop_api* api, pa_time_event* e, const timeval*, void* action) {
  (*static_cast<Action*>(action))(api, e);
}
void OnDefer(pa_mainloop_api* api, pa_defer_event* e, void* action) {
  (*static_cast<Action*>(action))(api, e);
}

// Destroy callbacks count here.
int destroyed = 0;
// Tests that read destroyed reset it first, because it is global.
void CountIo(pa_mainloop_api*, pa_io_event*, void*) { ++destroyed; }
void CountTime(pa_mainloop_api*, pa_time_event*, void*) { ++destroyed; }
void CountDefer(pa_mainloop_api*, pa_defer_event*, void*) { ++destroyed; }

// The callback quits the loop, so Run returns only after it has run; if it never ran, seen would
// stay 0 and fail expectSet.
TEST(CompanionLoopTest, IoReadinessAndHangUpReachTheCallback) {
  enum class Do { kWrite, kCloseWriter, kWatchWriter };
  const struct {
    const char* name;
    Do action;
    pa_io_event_flags_t watch;
    int expectSet;    // flags that must be reported
    int expectClear;  // flags that must not be
  } cases[] = {
      {"readable", Do::kWrite, PA_IO_EVENT_INPUT, PA_IO_EVENT_INPUT, PA_IO_EVENT_HANGUP},
      {"hung up", Do::kCloseWriter, PA_IO_EVENT_INPUT, PA_IO_EVENT_HANGUP, PA_IO_EVENT_OUTPUT},
      {"writable", Do::kWatchWriter, PA_IO_EVENT_OUTPUT, PA_IO_EVENT_OUTPUT, PA_IO_EVENT_INPUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CCompanionLoop loop;
    pa_mainloop_api* api = loop.Api();
    Pipe pipe;
    int fd = pipe.reader();
    if (c.action == Do::kWrite) pipe.Write();
    if (c.action == Do::kCloseWriter) pipe.CloseWriter();
    // Watching the write end for OUTPUT must report it as writable and must not report INPUT.
    if (c.action == Do::kWatchWriter) fd = pipe.fds[1];
    int seen = 0;
    IoAction onIo = [&](pa_mainloop_api* a, pa_io_event*, pa_io_event_flags_t flags) {
      seen = flags;
      a->quit(a, 0);
    };
    // An event that watches nothing is never reported, even on a hung-up pipe.
    Pipe idle;
    idle.CloseWriter();
    IoAction never = [&](pa_mainloop_api*, pa_io_event*, pa_io_event_flags_t) {
      ADD_FAILURE() << "an event without flags was reported";
    };
    pa_io_event* quiet = api->io_new(api, idle.reader(), PA_IO_EVENT_INPUT, &OnIo, &never);
    // quiet is created for INPUT, then all of its flags are cleared; its pipe has hung up, so a
    // loop that reported hang-ups regardless of flags would call never.
    api->io_enable(quiet, PA_IO_EVENT_NULL);
    api->io_new(api, fd, c.watch, &OnIo, &onIo);
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_EQ(seen & c.expectSet, c.expectSet);
    EXPECT_EQ(seen & c.expectClear, 0);
  }
}

TEST(CompanionLoopTest, TimeEventsFireInOrderOnEitherClock) {
  CCompanionLoop loop;
  pa_mainloop_api* api = loop.Api();
  std::string order;
  std::vector<std::pair<pa_usec_t, pa_usec_t>> lateness;  // (due, fired) monotonic
  struct Timer {
    char name;
    pa_usec_t inUs;
    bool monotonic;
  };
  // With d disabled and e moved to 50 ms, the due times are b 10, f 15, c 20, a 30, f again at
  // about 35 and e 50 ms, which gives "bfcafe". b and f use the wall clock, so both clocks must be
  // ordered together.
  const Timer timers[] = {{'a', 30000, true}, {'b', 10000, false}, {'c', 20000, true},
                          {'d', 5000, true},  {'e', 1000, true},   {'f', 15000, false}};
  std::vector<Action> actions;
  // Each event's userdata is &actions.back(), and without the reserve a later push_back could
  // reallocate and leave earlier pointers dangling.
  actions.reserve(std::size(timers));
  std::vector<pa_time_event*> events;
  const pa_usec_t start = pa_rtclock_now();
  bool fRestarted = false;
  for (const Timer& t : timers) {
    actions.push_back([&, t](pa_mainloop_api* a, void* e) {
      order += t.name;
      // f's second firing is recorded with its first delay of 15 ms, which the lower bound below
      // still accepts.
      lateness.emplace_back(t.inUs, pa_rtclock_now() - start);
      if (t.name == 'f' && !fRestarted) {
        // Restarted from its own callback: fires again.
        fRestarted = true;
        const timeval again = MonotonicIn(20000);
        a->time_restart(static_cast<pa_time_event*>(e), &again);
      }
      if (t.name == 'e') a->quit(a, 3);
    });
    const timeval when = t.monotonic ? MonotonicIn(t.inUs) : WallClockIn(t.inUs);
    events.push_back(api->time_new(api, &when, &OnTime, &actions.back()));
  }
  api->time_restart(events[3], nullptr);  // d: disabled, never fires
  const timeval eLater = MonotonicIn(50000);
  // e quits with 3, so Run returns 3 only if e fired last.
  api->time_restart(events[4], &eLater);  // e: moved behind all others
  EXPECT_EQ(loop.Run(), 3);
  EXPECT_EQ(order, "bfcafe");
  for (const auto& [due, fired] : lateness)
    if (due != 1000) EXPECT_GE(fired + 1000, due) << "fired early";  // ms-rounded clocks aside
}

TEST(CompanionLoopTest, DeferEventsRunUntilDisabledBeforeTheLoopPolls) {
  CCompanionLoop loop;
  pa_mainloop_api* api = loop.Api();
  Pipe pipe;
  // The pipe is readable from the start, so 'i' logged last shows that the defer events were
  // drained before any poll.
  pipe.Write();  // a poll in between would report it at once
  std::string log;
  int runs = 0;
  pa_defer_event* second = nullptr;
  Action secondAction = [&](pa_mainloop_api* a, void* e) {
    log += 'S';
    // second switches itself off, so it runs once.
    a->defer_enable(static_cast<pa_defer_event*>(e), 0);
  };
  Action first = [&](pa_mainloop_api* a, void* e) {
    log += 'F';
    if (++runs == 2) a->defer_enable(second, 1);
    // On its third run, first switches itself off, which lets the loop poll.
    if (runs == 3) a->defer_enable(static_cast<pa_defer_event*>(e), 0);
  };
  IoAction onIo = [&](pa_mainloop_api* a, pa_io_event*, pa_io_event_flags_t) {
    log += 'i';
    a->quit(a, 0);
  };
  api->io_new(api, pipe.reader(), PA_IO_EVENT_INPUT, &OnIo, &onIo);
  api->defer_new(api, &OnDefer, &first);
  second = api->defer_new(api, &OnDefer, &secondAction);
  // defer_new leaves the event enabled, so second is switched off until first's second run enables
  // it again.
  api->defer_enable(second, 0);
  EXPECT_EQ(loop.Run(), 0);
  // The second one, enabled during a round, runs in that round or the next,
  // and nothing is polled while either is enabled.
  EXPECT_EQ(log, "FFSFi");
}

TEST(CompanionLoopTest, EventsFreedFromCallbacksAreNeverTouchedAgain) {
  CCompanionLoop loop;
  pa_mainloop_api* api = loop.Api();
  destroyed = 0;
  std::string log;

  // Two readable pipes: the first callback frees itself and the second.
  Pipe one, two;
  one.Write();
  two.Write();
  pa_io_event* ioOne = nullptr;
  pa_io_event* ioTwo = nullptr;
  // Whichever io event runs first frees both, so "io " must appear once.
  IoAction freeBoth = [&](pa_mainloop_api* a, pa_io_event*, pa_io_event_flags_t) {
    log += "io ";
    a->io_free(ioOne);
    a->io_free(ioTwo);
  };
  ioOne = api->io_new(api, one.reader(), PA_IO_EVENT_INPUT, &OnIo, &freeBoth);
  ioTwo = api->io_new(api, two.reader(), PA_IO_EVENT_INPUT, &OnIo, &freeBoth);

  // Two due time events: the first frees the second.
  pa_time_event* timeTwo = nullptr;
  // The first time event to run frees the other one and itself, so "time " must appear once.
  Action freeOther = [&](pa_mainloop_api* a, void* e) {
    log += "time ";
    a->time_free(timeTwo);
    a->time_free(static_cast<pa_time_event*>(e));
  };
  const timeval now = MonotonicIn(0);
  api->time_new(api, &now, &OnTime, &freeOther);
  timeTwo = api->time_new(api, &now, &OnTime, &freeOther);

  // A defer event that frees itself.
  Action freeSelf = [&](pa_mainloop_api* a, void* e) {
    log += "defer ";
    a->defer_free(static_cast<pa_defer_event*>(e));
  };
  api->defer_new(api, &OnDefer, &freeSelf);

  // Destroy callbacks run once for each event, when it is freed.
  api->io_set_destroy(ioOne, &CountIo);
  api->io_set_destroy(ioTwo, &CountIo);
  api->time_set_destroy(timeTwo, &CountTime);

  Action stop = [](pa_mainloop_api* a, void*) { a->quit(a, 0); };
  const timeval later = MonotonicIn(20000);
  // The stop timer at 20 ms ends the run after the other events have run.
  api->time_new(api, &later, &OnTime, &stop);

  EXPECT_EQ(loop.Run(), 0);
  // Each kind of event runs once, in the order defer, time, io.
  EXPECT_EQ(log, "defer time io ");
  // Three events have a destroy callback (ioOne, ioTwo, timeTwo), and each must be counted once.
  EXPECT_EQ(destroyed, 3);
}

TEST(CompanionLoopTest, QuitEndsTheRunWithItsValueAndFreesWhatIsLeft) {
  destroyed = 0;
  Action quit = [](pa_mainloop_api* a, void*) { a->quit(a, 7); };
  {
    CCompanionLoop loop;
    pa_mainloop_api* api = loop.Api();
    // Quitting from a defer event that stays enabled still ends the run.
    pa_defer_event* e = api->defer_new(api, &OnDefer, &quit);
    api->defer_set_destroy(e, &CountDefer);
    EXPECT_EQ(loop.Run(), 7);
    // Quitting frees nothing; destroying the loop at the end of the scope does.
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1) << "the loop frees the events left when it goes";
}

TEST(CompanionLoopTest, PacedLoopWakesOncePerPeriodAndFlushesBeforeEachWait) {
  const struct {
    bool paced;
    int minFires, maxFires;
  } cases[] = {{false, 15, 1000}, {true, 2, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paced ? "paced" : "unpaced");
    CCompanionLoop loop;
    pa_mainloop_api* api = loop.Api();
    int fires = 0, waits = 0;
    loop.SetPace(40000, [&] { return c.paced; });
    loop.SetBeforeWait([&] { ++waits; });
    // A timer every 5 ms for 200 ms.
    Action tick = [&](pa_mainloop_api* a, void* e) {
      ++fires;
      const timeval next = MonotonicIn(5000);
      // Each tick re-arms the timer 5 ms after it fires, so every firing needs a fresh wake.
      a->time_restart(static_cast<pa_time_event*>(e), &next);
    };
    Action stop = [](pa_mainloop_api* a, void*) { a->quit(a, 0); };
    const timeval first = MonotonicIn(5000), end = MonotonicIn(200000);
    api->time_new(api, &first, &OnTime, &tick);
    api->time_new(api, &end, &OnTime, &stop);
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_GE(fires, c.minFires);
    EXPECT_LE(fires, c.maxFires);
    // Each firing follows a wait, so waits must be at least fires.
    EXPECT_GE(waits, fires) << "the flush runs before every wait";
  }
}

}  // namespace
