#pragma once
// Records what a watcher of the application in front reports, from whatever
// thread it calls on.

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/front_app.h"

class FrontAppRecorder {
 public:
  std::function<void(const FrontApp&)> Callback() {
    return [this](const FrontApp& front) {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back(front);
    };
  }
  std::vector<FrontApp> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // Waits until the last report holds `last`; false after timeoutMs.
  bool WaitForLast(const std::function<bool(const FrontApp&)>& last, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      const std::vector<FrontApp> seen = Seen();
      if (!seen.empty() && last(seen.back())) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  std::mutex mutex_;
  std::vector<FrontApp> seen_;
};
