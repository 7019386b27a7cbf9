#pragma once
// What the watchers of the application in front that run a thread of their
// own share: the thread, the wake-up descriptor that stops it, and a report
// that calls back only when the application in front changed. The thread is
// named "front-app".

#include <atomic>
#include <functional>
#include <thread>

#include "platform/front_app.h"

class CFrontAppThread : public IFrontAppWatcher {
 public:
  CFrontAppThread();
  ~CFrontAppThread() override;
  CFrontAppThread(const CFrontAppThread&) = delete;
  CFrontAppThread& operator=(const CFrontAppThread&) = delete;

  // Open() prepares the source on the caller's thread; false fails Start.
  bool Start(std::function<void(const FrontApp&)> onChange) override;
  // Not from the callback: it joins the thread that runs it.
  void Stop() override;

 protected:
  // Sets up the source; false when it cannot be had.
  virtual bool Open() = 0;
  // Watches until Stopping(); polls WakeFd() among its descriptors.
  virtual void Run() = 0;
  // Releases the source once the thread has ended.
  virtual void Close() = 0;
  // Called by Stop() after the wake-up: breaks a wait the source may be in.
  virtual void Interrupt() {}

  // Readable once Stop() or Wake() was called; Drain() clears it.
  int WakeFd() const { return wakeFd_; }
  void Wake();
  void DrainWake();
  bool Stopping() const { return stopping_.load(); }
  // Calls back when front differs from what was reported last (the first
  // report always calls), never once Stop() began.
  void Report(const FrontApp& front);

 private:
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::function<void(const FrontApp&)> onChange_;
  bool reported_ = false;
  FrontApp last_;
};
