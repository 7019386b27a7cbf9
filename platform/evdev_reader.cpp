#include "platform/evdev_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/debug_output.h"
#include "platform/linux_key_codes.h"

namespace {

uint32_t EventTimeMs(const input_event& ev) {
  const uint64_t ms = static_cast<uint64_t>(ev.input_event_sec) * 1000u +
                      static_cast<uint64_t>(ev.input_event_usec) / 1000u;
  return static_cast<uint32_t>(ms);
}

}  // namespace

CEvdevReader::CEvdevReader(IInputEventSink& sink, int watchdogMs)
    : sink_(sink), watchdog_(watchdogMs) {}

CEvdevReader::~CEvdevReader() { Stop(); }

bool CEvdevReader::Signal(int fd) {
  if (fd < 0) return false;
  const uint64_t one = 1;
  return write(fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
}

void CEvdevReader::Drain(int fd) {
  uint64_t count = 0;
  while (read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
  }
}

bool CEvdevReader::Start(std::vector<std::unique_ptr<IInputEventSource>> sources,
                         std::unique_ptr<ILockKeyOutput> lockKeys) {
  Stop();
  cancelFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (cancelFd_ < 0 || wakeFd_ < 0) {
    DebugOutputF("input reader: eventfd failed (errno %d)", errno);
    Stop();
    return false;
  }
  lockKeys_ = std::move(lockKeys);
  withholdsAll_ = true;
  for (auto& source : sources) {
    if (!source) continue;
    Source s;
    const unsigned classes = source->Classes();
    s.keyboard = (classes & kInputKeyboard) != 0;
    // A keyboard with a pointer of its own: the grab takes the pointer too,
    // so its motion and buttons must have a way on to the system. Without
    // one (or for a pointer that reports positions, which the output does
    // not carry) it is read but not grabbed rather than leaving the user
    // without a pointer, and so without the button that ends the capture.
    s.pointer = s.keyboard && (classes & kInputPointer) != 0;
    s.grabbable =
        s.keyboard && (!s.pointer || (lockKeys_ != nullptr && (classes & kInputAbsolute) == 0));
    if (s.keyboard && !s.grabbable) {
      withholdsAll_ = false;
      DebugOutputF("input reader: %s has a pointer that cannot be passed on: read, not grabbed",
                   source->Name().c_str());
    }
    s.wantGrab = s.grabbable;
    s.source = std::move(source);
    sources_.push_back(std::move(s));
  }
  lastBeat_ = Clock::now().time_since_epoch().count();
  released_ = false;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    DebugOutputF("input reader: thread not started: %s", e.what());
    Stop();
    return false;
  }
  return true;
}

void CEvdevReader::Stop() {
  if (thread_.joinable()) {
    if (!Signal(cancelFd_)) DebugOutput("input reader: cancel signal failed");
    thread_.join();
  }
  ReleaseGrabs();
  sources_.clear();
  lockKeys_.reset();
  for (int* fd : {&cancelFd_, &wakeFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  released_ = false;
}

void CEvdevReader::Heartbeat() {
  lastBeat_ = Clock::now().time_since_epoch().count();
  // Only a released grab needs the thread woken; the common beat is a store.
  if (released_.load() && !Signal(wakeFd_)) DebugOutput("input reader: wake signal failed");
}

bool CEvdevReader::AnyGrabbed() const {
  for (const Source& s : sources_)
    if (s.grabbed) return true;
  return false;
}

void CEvdevReader::UpdateGrabbed() {
  bool all = false;
  for (const Source& s : sources_) {
    if (!s.keyboard || s.dead || s.source->Gone()) continue;
    if (!s.grabbed) {
      all = false;
      break;
    }
    all = true;
  }
  grabbed_ = all;
}

void CEvdevReader::TakeGrabs() {
  for (Source& s : sources_) {
    if (!s.wantGrab || s.grabbed || s.dead || s.source->Gone() || s.source->AnyKeyDown()) continue;
    if (s.source->Grab(true)) {
      s.grabbed = true;
      DebugOutputF("input reader: grabbed %s", s.source->Name().c_str());
    } else {
      DebugOutputF("input reader: grab of %s refused", s.source->Name().c_str());
    }
    s.wantGrab = false;  // one try per request: a refusal is not retried on every event
  }
  UpdateGrabbed();
}

void CEvdevReader::ReleaseGrabs() {
  for (Source& s : sources_) {
    s.wantGrab = false;
    if (!s.grabbed) continue;
    ClosePointer(s);
    if (!s.source->Grab(false))
      DebugOutputF("input reader: release of %s failed", s.source->Name().c_str());
    s.grabbed = false;
  }
  grabbed_ = false;
}

void CEvdevReader::PassPointer(Source& s, const input_event& ev) {
  if (!lockKeys_->PassPointer(ev))
    DebugOutputF("input reader: pointer event %d/%d not passed on", ev.type, ev.code);
  s.reportOpen = ev.type != EV_SYN;
  if (ev.type == EV_KEY) {
    const unsigned bit = 1u << (ev.code - BTN_MOUSE);
    s.buttonsDown = ev.value != 0 ? (s.buttonsDown | bit) : (s.buttonsDown & ~bit);
  }
}

void CEvdevReader::ClosePointer(Source& s) {
  if (!s.pointer || !lockKeys_ || (s.buttonsDown == 0 && !s.reportOpen)) return;
  input_event ev{};
  ev.type = EV_KEY;
  ev.value = 0;
  for (unsigned n = 0; n < BTN_JOYSTICK - BTN_MOUSE; ++n) {
    if ((s.buttonsDown & (1u << n)) == 0) continue;
    ev.code = static_cast<__u16>(BTN_MOUSE + n);
    PassPointer(s, ev);
  }
  ev.type = EV_SYN;
  ev.code = SYN_REPORT;
  PassPointer(s, ev);
}

void CEvdevReader::ReadSource(Source& s) {
  input_event ev{};
  const bool passPointer = s.grabbed && s.pointer && lockKeys_;
  while (s.source->Next(&ev)) {
    if (passPointer) {
      // The grab took the device's pointer from the system: it goes on
      // through the output.
      if (ev.type == EV_REL ||
          (ev.type == EV_KEY && ev.code >= BTN_MOUSE && ev.code < BTN_JOYSTICK))
        PassPointer(s, ev);
      else if (ev.type == EV_SYN && ev.code == SYN_REPORT && s.reportOpen)
        PassPointer(s, ev);
    }
    if (ev.type != EV_KEY) continue;
    const uint32_t time = EventTimeMs(ev);
    if (ev.code < BTN_MISC) {
      // A grabbed keyboard's lock keys still reach the system.
      if (s.grabbed && IsLinuxLockKey(ev.code) && lockKeys_ && !lockKeys_->Emit(ev.code, ev.value))
        DebugOutputF("input reader: lock key %d not passed on", ev.code);
      sink_.OnInputKey(ev.code, ev.value, time);
    } else if (ev.code >= BTN_MOUSE && ev.code < BTN_JOYSTICK) {
      sink_.OnInputButton(ev.code, ev.value, time);
    }
  }
}

void CEvdevReader::Run() {
  TakeGrabs();
  std::vector<pollfd> fds;
  std::vector<Source*> polled;
  for (;;) {
    fds.clear();
    polled.clear();
    fds.push_back({cancelFd_, POLLIN, 0});
    fds.push_back({wakeFd_, POLLIN, 0});
    const bool anyGrabbed = AnyGrabbed();
    for (Source& s : sources_) {
      if (s.dead || s.source->Gone()) continue;
      fds.push_back({s.source->Fd(), POLLIN, 0});
      polled.push_back(&s);
    }
    // While a keyboard is grabbed the thread also wakes when the UI
    // thread's heartbeat is due to have come.
    int timeoutMs = -1;
    if (anyGrabbed) {
      const auto lastBeat = Clock::time_point(Clock::duration(lastBeat_.load()));
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(lastBeat + watchdog_ - Clock::now());
      timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    const int n = poll(fds.data(), fds.size(), timeoutMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      DebugOutputF("input reader: poll failed (errno %d)", errno);
      break;
    }
    if (fds[0].revents != 0) break;  // cancelled
    if (fds[1].revents != 0) {
      Drain(wakeFd_);
      if (released_.load() &&
          Clock::now() - Clock::time_point(Clock::duration(lastBeat_.load())) < watchdog_) {
        released_ = false;
        DebugOutput("input reader: the UI thread answers again, keyboards grabbed again");
        for (Source& s : sources_) s.wantGrab = s.grabbable;
      }
    }
    for (size_t i = 0; i < polled.size(); ++i) {
      const short revents = fds[i + 2].revents;
      if (revents == 0) continue;
      ReadSource(*polled[i]);
      if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && !polled[i]->source->Gone()) {
        // The node is unusable; leave it out of the poll set from now on.
        DebugOutputF("input reader: %s went away", polled[i]->source->Name().c_str());
        polled[i]->dead = true;
      }
    }
    TakeGrabs();
    const auto beat = Clock::time_point(Clock::duration(lastBeat_.load()));
    if (AnyGrabbed() && Clock::now() - beat >= watchdog_) {
      // Marked first, so that a beat arriving meanwhile wakes the thread.
      released_ = true;
      ++watchdogReleases_;
      ReleaseGrabs();
      DebugOutput("input reader: the UI thread does not answer, keyboards released");
    }
  }
}
