#pragma once
// An evdev event source standing in for a device where no input device
// exists: the test writes input_event records into a pipe, the reader reads
// them from its end. What the reader does to the device (grabs, held keys)
// and the lock keys it passes on are kept in shared state the test waits on.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/input_event_source.h"

struct FakeInputDevice {
  FakeInputDevice() {
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      readFd = fds[0];
      writeFd = fds[1];
    }
  }
  ~FakeInputDevice() {
    if (writeFd >= 0) close(writeFd);
    if (readFd >= 0 && !handedOut) close(readFd);
  }
  // Writes one event and its report end, as a device does.
  bool Feed(int type, int code, int value) {
    input_event ev[2] = {};
    ev[0].type = static_cast<__u16>(type);
    ev[0].code = static_cast<__u16>(code);
    ev[0].value = value;
    ev[1].type = EV_SYN;
    ev[1].code = SYN_REPORT;
    return write(writeFd, ev, sizeof ev) == static_cast<ssize_t>(sizeof ev);
  }
  bool Key(int code, int value) { return Feed(EV_KEY, code, value); }

  bool WaitFor(const std::function<bool()>& done, int timeoutMs = 3000) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
  }
  bool Grabbed() {
    std::lock_guard<std::mutex> lock(m);
    return grabbed;
  }
  int GrabCalls() {
    std::lock_guard<std::mutex> lock(m);
    return grabCalls;
  }
  bool Closed() {
    std::lock_guard<std::mutex> lock(m);
    return closed;
  }

  std::mutex m;
  std::condition_variable cv;
  int readFd = -1;
  int writeFd = -1;
  bool handedOut = false;
  bool grabbed = false;
  int grabCalls = 0;
  bool closed = false;
  std::set<int> down;  // keys and buttons held, as the reader has read them
};

class FakeInputSource : public IInputEventSource {
 public:
  FakeInputSource(std::string name, unsigned classes, std::shared_ptr<FakeInputDevice> device)
      : name_(std::move(name)), classes_(classes), device_(std::move(device)) {
    device_->handedOut = true;
  }
  ~FakeInputSource() override {
    close(device_->readFd);
    std::lock_guard<std::mutex> lock(device_->m);
    device_->closed = true;
    device_->grabbed = false;  // the kernel drops a grab with the descriptor
    device_->cv.notify_all();
  }
  std::string Name() const override { return name_; }
  unsigned Classes() const override { return classes_; }
  int Fd() const override { return device_->readFd; }
  bool Gone() const override { return false; }
  bool Next(input_event* event) override {
    if (read(device_->readFd, event, sizeof *event) != static_cast<ssize_t>(sizeof *event))
      return false;
    if (event->type == EV_KEY) {
      std::lock_guard<std::mutex> lock(device_->m);
      if (event->value != 0)
        device_->down.insert(event->code);
      else
        device_->down.erase(event->code);
    }
    return true;
  }
  bool Grab(bool on) override {
    std::lock_guard<std::mutex> lock(device_->m);
    device_->grabbed = on;
    ++device_->grabCalls;
    device_->cv.notify_all();
    return true;
  }
  bool AnyKeyDown() const override {
    std::lock_guard<std::mutex> lock(device_->m);
    return !device_->down.empty();
  }

 private:
  std::string name_;
  unsigned classes_;
  std::shared_ptr<FakeInputDevice> device_;
};

// The uinput device's stand-in: records what it passed on.
struct FakeLockKeyLog {
  struct Event {
    int type;
    int code;
    int value;
    bool operator==(const Event& o) const {
      return type == o.type && code == o.code && value == o.value;
    }
  };
  std::vector<std::pair<int, int>> Emitted() {
    std::lock_guard<std::mutex> lock(m);
    return emitted;
  }
  std::vector<Event> Pointer() {
    std::lock_guard<std::mutex> lock(m);
    return pointer;
  }
  bool WaitForPointer(size_t n, int timeoutMs = 3000) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [&] { return pointer.size() >= n; });
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<int, int>> emitted;
  std::vector<Event> pointer;
};

class FakeLockKeyOutput : public ILockKeyOutput {
 public:
  explicit FakeLockKeyOutput(std::shared_ptr<FakeLockKeyLog> log) : log_(std::move(log)) {}
  bool Emit(int code, int value) override {
    std::lock_guard<std::mutex> lock(log_->m);
    log_->emitted.emplace_back(code, value);
    return true;
  }
  bool PassPointer(const input_event& event) override {
    std::lock_guard<std::mutex> lock(log_->m);
    log_->pointer.push_back({event.type, event.code, event.value});
    log_->cv.notify_all();
    return true;
  }

 private:
  std::shared_ptr<FakeLockKeyLog> log_;
};
