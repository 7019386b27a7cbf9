// The thread of a watcher of the application in front.

#include "platform/front_app_thread.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

CFrontAppThread::CFrontAppThread() { wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

CFrontAppThread::~CFrontAppThread() {
  // A derived watcher stops in its own destructor, while Close() still exists.
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool CFrontAppThread::Start(std::function<void(const FrontApp&)> onChange) {
  if (wakeFd_ < 0 || thread_.joinable() || !onChange) return false;
  if (!Open()) return false;
  DrainWake();
  stopping_ = false;
  reported_ = false;
  last_ = FrontApp{};
  onChange_ = std::move(onChange);
  thread_ = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "front-app");
    Run();
  });
  return true;
}

void CFrontAppThread::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  Wake();
  Interrupt();
  thread_.join();
  Close();
  onChange_ = nullptr;
}

void CFrontAppThread::Wake() {
  const uint64_t one = 1;
  while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void CFrontAppThread::DrainWake() {
  uint64_t count = 0;
  while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

void CFrontAppThread::Report(const FrontApp& front) {
  if (Stopping() || (reported_ && front == last_)) return;
  reported_ = true;
  last_ = front;
  onChange_(front);
}
