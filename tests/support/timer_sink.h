#pragma once
// A page sink that records the tab timers a device object arms, in order.

#include <mutex>
#include <utility>
#include <vector>

#include "devices/device_page_sink.h"

class TimerSink : public IDevicePageSink {
 public:
  void ArmTabTimer(int id, int ms) override {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.push_back({id, ms});
  }
  std::vector<std::pair<int, int>> Timers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<int, int>> timers_;
};
