/*
 * Shares one connection per node path among read-write opens and routes each input report read
 * from it to the subscribers whose report ids match, each into its own bounded queue. Open looks
 * the node up in a process-wide registry of weak pointers, or opens and records a new one.
 * Subscribe gives each subscriber its own epoll set and wake eventfd. Read waits on that set and,
 * while the subscriber holds the reader role, drains the connection under mutex_ and routes the
 * reports, signalling the other waiting subscribers through their eventfds. TakeReading and
 * PassReading move the node's descriptor between wait sets; BeginReplyWait and EndReplyWait pin
 * that role around a request.
 */
#include "link/hid_node.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;

// buffer_ is allocated at this size in the constructor, and the whole buffer is handed to every
// ReadInput.
constexpr size_t kMaxReportSize = 16 * 1024 + 1;
// Reports kept for a subscriber that does not read (the command interface
// between exchanges); the oldest go first. hidraw keeps as many per file.
constexpr size_t kQueueLimit = 64;
// Reports read in one go before the reader looks at its own queue again.
constexpr int kDrainLimit = 64;

// Stored in epoll_event.data.u32, so Read can tell which descriptor fired without comparing
// descriptors; kNode marks the connection's poll descriptor.
enum Tag : uint32_t { kCancel, kShutdown, kWake, kNode };

// Adds one to the eventfd counter; the write's result is discarded, and the (void)! only silences
// the unused-result warning.
void SignalEvent(int fd) {
  const uint64_t one = 1;
  (void)!::write(fd, &one, sizeof one);
}

// Reading an eventfd that is not in semaphore mode resets its counter to zero; the result is true
// only when a full 8-byte value came back, and false when nothing was pending on a non-blocking
// descriptor or the read failed.
bool ConsumeEvent(int fd) {
  uint64_t value = 0;
  return ::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

// EEXIST counts as success, so adding a descriptor that is already in the set is not an error.
bool AddToSet(int set, int fd, Tag tag) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u32 = tag;
  return ::epoll_ctl(set, EPOLL_CTL_ADD, fd, &event) == 0 || errno == EEXIST;
}

// Nodes opened for reading and writing, by node path.
std::mutex g_registryLock;
// A function-local static built on first use; callers hold g_registryLock around it. The entries
// are weak, so the registry never keeps a node alive; Open prunes the expired ones.
std::map<std::string, std::weak_ptr<CHidNode>>& Registry() {
  static std::map<std::string, std::weak_ptr<CHidNode>> nodes;
  return nodes;
}

}  // namespace

CHidNode::Subscriber::~Subscriber() {
  if (epoll >= 0) ::close(epoll);
  if (wake >= 0) ::close(wake);
}

bool CHidNode::Subscriber::Takes(uint8_t reportId) const {
  return !numbered || std::find(reportIds.begin(), reportIds.end(), reportId) != reportIds.end();
}

std::shared_ptr<CHidNode> CHidNode::Open(IHidBackend& backend, const std::string& nodePath,
                                         bool read, bool write, HidNodeInfo& info) {
  // Opens that are not both read and write bypass the registry, so each of them gets its own
  // unshared node.
  if (!(read && write)) {
    std::unique_ptr<IHidConnection> connection = backend.Open(nodePath, read, write, info);
    if (connection == nullptr) return nullptr;
    return std::make_shared<CHidNode>(std::move(connection), info);
  }
  // Held over the backend's open so that two interfaces of one node opened at
  // the same time still share one connection.
  std::lock_guard<std::mutex> lock(g_registryLock);
  auto& nodes = Registry();
  // Removes entries whose nodes have been destroyed, so the map does not grow with every path ever
  // opened.
  for (auto it = nodes.begin(); it != nodes.end();)
    it = it->second.expired() ? nodes.erase(it) : std::next(it);
  auto found = nodes.find(nodePath);
  if (found != nodes.end()) {
    std::shared_ptr<CHidNode> node = found->second.lock();
    // A node that failed, or whose descriptor reports hang-up or error, is not reused. A fresh
    // connection replaces it below and overwrites the entry, while its current holders keep the
    // old node.
    if (node != nullptr && node->Usable()) {
      // The caller's info is filled from the stored node; the backend is not asked again.
      info = node->info_;
      return node;
    }
  }
  std::unique_ptr<IHidConnection> connection = backend.Open(nodePath, read, write, info);
  if (connection == nullptr) return nullptr;
  auto node = std::make_shared<CHidNode>(std::move(connection), info);
  nodes[nodePath] = node;
  return node;
}

CHidNode::CHidNode(std::unique_ptr<IHidConnection> connection, const HidNodeInfo& info)
    : connection_(std::move(connection)), info_(info), buffer_(kMaxReportSize) {}

CHidNode::~CHidNode() = default;

bool CHidNode::Usable() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return false;
  }
  // A zero-timeout poll checks the connection without blocking. POLLHUP, POLLERR or POLLNVAL marks
  // the node failed and wakes its waiters, so their reads return -1.
  pollfd fd{connection_->PollFd(), 0, 0};
  if (::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    FailLocked(nullptr);
    return false;
  }
  return true;
}

std::unique_ptr<CHidNode::Subscriber> CHidNode::Subscribe(const std::vector<uint8_t>& reportIds,
                                                          bool numbered, int cancelFd,
                                                          int shutdownFd) {
  auto s = std::make_unique<Subscriber>();
  s->reportIds = reportIds;
  s->numbered = numbered;
  s->cancelFd = cancelFd;
  s->shutdownFd = shutdownFd;
  s->epoll = ::epoll_create1(EPOLL_CLOEXEC);
  s->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // On any failure the returned null drops s, and its destructor closes whatever descriptors were
  // created; only a subscriber that is fully set up is registered.
  if (s->epoll < 0 || s->wake < 0 || !AddToSet(s->epoll, cancelFd, kCancel) ||
      !AddToSet(s->epoll, shutdownFd, kShutdown) || !AddToSet(s->epoll, s->wake, kWake))
    return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  // Only a raw pointer is kept, so Unsubscribe must run before the subscriber is destroyed.
  subscribers_.push_back(s.get());
  return s;
}

void CHidNode::Unsubscribe(Subscriber& subscriber) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The reader role is handed to another waiting subscriber first, so that subscriber does not go
  // on sleeping without the node in its set.
  if (reader_ == &subscriber) PassReading(subscriber);
  subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), &subscriber),
                     subscribers_.end());
}

size_t CHidNode::SubscriberCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return subscribers_.size();
}

void CHidNode::Watch(Subscriber& s) {
  // watching records whether the node's descriptor is in s.epoll, which makes Watch and Unwatch
  // idempotent; a failed add leaves it false, so the next Watch tries again.
  if (s.watching) return;
  s.watching = AddToSet(s.epoll, connection_->PollFd(), kNode);
}

void CHidNode::Unwatch(Subscriber& s) {
  if (!s.watching) return;
  ::epoll_ctl(s.epoll, EPOLL_CTL_DEL, connection_->PollFd(), nullptr);
  s.watching = false;
}

void CHidNode::TakeReading(Subscriber& s) {
  // Called with mutex_ held. Example: a listener waiting without a time-out holds the node, and a
  // command calls Read with 500 ms. The listener is unwatched and the command becomes reader. An
  // untimed newcomer never displaces anyone.
  if (reader_ == &s) return;
  if (reader_ != nullptr) {
    // A wait with a time-out takes the node from one without; the other
    // keeps waiting on its queue, unwoken.
    if (reader_->timed || reader_->replyWait || !s.timed) return;
    Unwatch(*reader_);
  }
  reader_ = &s;
  Watch(s);
}

void CHidNode::PassReading(Subscriber& s) {
  Unwatch(s);
  reader_ = nullptr;
  Subscriber* next = nullptr;
  for (Subscriber* t : subscribers_)
    if (t != &s && t->waiting && (next == nullptr || (t->timed && !next->timed))) next = t;
  if (next == nullptr) return;
  // Its wait wakes now only if a report is already there.
  reader_ = next;
  Watch(*next);
}

// Every waiting subscriber but the one draining (it looks at its queue next)
// is woken: the reader too when another thread drains, for it may have lost
// the node's readiness to that drain and would otherwise sleep on with the
// report in its queue.
void CHidNode::Route(const uint8_t* report, size_t size, const Subscriber* drainer) {
  for (Subscriber* t : subscribers_) {
    // Route is only called with got > 0, so report[0] is always in range; unnumbered subscribers
    // take every report.
    if (!t->Takes(report[0])) continue;
    if (t->queue.size() >= kQueueLimit) t->queue.pop_front();
    t->queue.emplace_back(report, report + size);
    if (t->waiting && t != drainer) SignalEvent(t->wake);
  }
}

void CHidNode::FailLocked(const Subscriber* drainer) {
  // Runs once. Waiters other than the drainer are woken so they see failed_ and return -1; the
  // drainer sees it on its next pass of the loop.
  if (failed_) return;
  failed_ = true;
  for (Subscriber* t : subscribers_)
    if (t->waiting && t != drainer) SignalEvent(t->wake);
}

void CHidNode::DrainLocked(bool hangUp, const Subscriber* drainer) {
  // At most kDrainLimit reads per call; any input left keeps the descriptor readable, so the next
  // epoll_wait returns at once.
  for (int i = 0; i < kDrainLimit; ++i) {
    const int got = connection_->ReadInput(buffer_.data(), buffer_.size());
    // A read of 0 means nothing was pending, except after a hang-up event, where it ends the node.
    if (got < 0 || (got == 0 && hangUp)) {
      FailLocked(drainer);
      return;
    }
    if (got == 0) return;
    Route(buffer_.data(), static_cast<size_t>(got), drainer);
  }
}

int CHidNode::Read(Subscriber& s, uint8_t* buffer, size_t length, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // For a negative timeout the deadline is now. That matters only with replyWait, where an empty
  // queue then returns 0 at once.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  s.waiting = true;
  s.timed = timeoutMs >= 0 || s.replyWait;
  int result = 0;
  for (;;) {
    if (!s.queue.empty()) {
      const std::vector<uint8_t>& report = s.queue.front();
      // A report longer than length is cut to length and the rest of it is lost; the return value
      // is the number of bytes copied.
      const size_t size = std::min(report.size(), length);
      std::memcpy(buffer, report.data(), size);
      s.queue.pop_front();
      result = static_cast<int>(size);
      break;
    }
    if (failed_) {
      result = -1;
      break;
    }
    int waitMs = -1;
    if (s.timed) {
      // ceil rounds a sub-millisecond remainder up to 1 ms, so the wait never spins at 0. Example:
      // 0.3 ms left gives waitMs 1, and left <= 0 ends the read with 0.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      waitMs = static_cast<int>(std::min<int64_t>(left, INT32_MAX));
    }
    // Taken again on every pass, because another thread may have taken or passed the role while
    // the lock was released.
    TakeReading(s);
    lock.unlock();
    epoll_event events[4];
    const int n = ::epoll_wait(s.epoll, events, 4, waitMs);
    // errno is saved before lock(), which may change it.
    const int error = errno;
    lock.lock();
    if (n < 0) {
      // Retried; the remaining time is worked out again on the next pass.
      if (error == EINTR) continue;
      result = -1;
      break;
    }
    bool stop = false;
    bool nodeReady = false;
    bool hangUp = false;
    for (int i = 0; i < n; ++i) {
      switch (events[i].data.u32) {
        case kCancel:
          // Auto-reset: a writer of the same interface may have taken it.
          if (ConsumeEvent(s.cancelFd)) stop = true;
          break;
        case kShutdown:
          stop = true;
          break;
        case kWake:
          // Only clears the eventfd; the loop then looks at the queue and failed_ again.
          ConsumeEvent(s.wake);
          break;
        case kNode:
          nodeReady = true;
          hangUp = (events[i].events & (EPOLLHUP | EPOLLERR)) != 0;
          break;
      }
    }
    if (stop) {
      result = -1;
      break;
    }
    // Only the current reader drains; if the role moved during the wait, the readiness is left to
    // the new reader.
    if (nodeReady && reader_ == &s) DrainLocked(hangUp, &s);
  }
  s.waiting = false;
  // During a reply wait the role stays until EndReplyWait, so a reply that arrives between reads
  // is not drained by another thread.
  if (reader_ == &s && !s.replyWait) PassReading(s);
  return result;
}

void CHidNode::BeginReplyWait(Subscriber& s) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reports already waiting in the node are routed first (other subscribers are woken for theirs),
  // then this queue is emptied, so only reports arriving later remain. timed lets TakeReading
  // displace an untimed reader.
  if (!failed_) DrainLocked(false, &s);
  s.queue.clear();
  s.replyWait = true;
  s.timed = true;
  TakeReading(s);
}

void CHidNode::EndReplyWait(Subscriber& s) {
  std::lock_guard<std::mutex> lock(mutex_);
  s.replyWait = false;
  // If a Read of this subscriber is still waiting, it keeps the role and passes it on when it
  // returns, since replyWait is now false.
  if (reader_ == &s && !s.waiting) PassReading(s);
}
