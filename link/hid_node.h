#pragma once
// One HID node as this process has it open, and the one place its input
// reports are read.
//
// A node (one hidraw file, one virtual bus connection) carries the reports of
// all its top-level collections: on the keyboard the command replies and the
// event reports arrive on the same node. Every interface that this process
// opens on a node for reading and writing shares one connection to it, and
// each reading interface subscribes with the report ids of its collection.
// Whoever reads the node hands every report to the subscribers it belongs to
// (a bounded queue each) and wakes the one that waits for it, if any; nobody
// else wakes.
//
// At most one waiting thread reads the node at a time: its reader. A thread
// that waits with a time-out (a command waiting for its reply) takes that
// part over from one that waits without (an event listener) by moving the
// node's descriptor from the listener's wait set into its own, which does not
// wake the listener; when the command is done the descriptor goes back, and
// the listener wakes only if a report is there. So a command reply wakes the
// thread that waits for it, and an event report the listener, whichever of
// the two read it.
//
// Opens for reading only (discovery's probes) get a connection of their own
// that nobody shares, as does anything opened after the shared connection
// failed (the node went away; a node that comes back is a new connection).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/hid_backend.h"

class CHidNode {
 public:
  // One reading interface's part of the node; only the node touches it.
  class Subscriber {
   public:
    Subscriber() = default;
    ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

   private:
    friend class CHidNode;
    bool Takes(uint8_t reportId) const;

    std::vector<uint8_t> reportIds;
    bool numbered = false;
    int cancelFd = -1;
    int shutdownFd = -1;
    int epoll = -1;  // cancel, shutdown, wake, and the node while this one reads it
    int wake = -1;   // eventfd: a report was queued while its thread waits
    std::deque<std::vector<uint8_t>> queue;
    bool waiting = false;
    bool timed = false;      // the wait has a time-out
    bool watching = false;   // the node is in the wait set
    bool replyWait = false;  // keeps the node's reading between reads
  };

  // The node this process has open at nodePath for reading and writing, or a
  // new connection through backend; info receives the node's identity. Null
  // when the node cannot be opened.
  static std::shared_ptr<CHidNode> Open(IHidBackend& backend, const std::string& nodePath,
                                        bool read, bool write, HidNodeInfo& info);

  CHidNode(std::unique_ptr<IHidConnection> connection, const HidNodeInfo& info);
  ~CHidNode();
  CHidNode(const CHidNode&) = delete;
  CHidNode& operator=(const CHidNode&) = delete;

  // For writes; reads go through Read.
  IHidConnection& Connection() { return *connection_; }

  // Subscribes to the reports whose first byte is one of reportIds, or to
  // every report when numbered is false (a node without report ids). A wait
  // of the subscriber ends when cancelFd (an auto-reset event: consumed) or
  // shutdownFd (left set) becomes readable. Null when the node is out of
  // descriptors.
  std::unique_ptr<Subscriber> Subscribe(const std::vector<uint8_t>& reportIds, bool numbered,
                                        int cancelFd, int shutdownFd);
  // Before the subscriber goes; no read of it may be running.
  void Unsubscribe(Subscriber& subscriber);

  // The subscriber's next report into buffer (at most length bytes): its
  // size; 0 when none came within timeoutMs (negative: no time-out); -1 when
  // the node failed or the wait was cancelled or shut down.
  int Read(Subscriber& subscriber, uint8_t* buffer, size_t length, int timeoutMs);
  // For a request whose answer the subscriber reads next: drops its reports
  // that have come so far (those still in the node included; the others' are
  // handed on) and keeps the node's reading with it, reads or not, until
  // EndReplyWait, so that the answer wakes no other waiting thread even when
  // it comes before the read begins.
  void BeginReplyWait(Subscriber& subscriber);
  void EndReplyWait(Subscriber& subscriber);

  // Subscribers now (for tests).
  size_t SubscriberCount() const;

 private:
  bool Usable();
  void TakeReading(Subscriber& s);
  void PassReading(Subscriber& s);
  void Watch(Subscriber& s);
  void Unwatch(Subscriber& s);
  void DrainLocked(bool hangUp, const Subscriber* drainer);
  void Route(const uint8_t* report, size_t size, const Subscriber* drainer);
  void FailLocked(const Subscriber* drainer);

  std::unique_ptr<IHidConnection> connection_;
  HidNodeInfo info_;
  mutable std::mutex mutex_;  // guards everything below; held for no wait
  std::vector<Subscriber*> subscribers_;
  Subscriber* reader_ = nullptr;
  bool failed_ = false;
  std::vector<uint8_t> buffer_;
};
