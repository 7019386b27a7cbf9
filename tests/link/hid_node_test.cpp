// One reader per node: the command interface and the event interface of one
// node share the process's connection, and each report wakes only the thread
// that waits for it.

#include "link/hid_node.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/device_channel.h"
#include "link/hid_device.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/hostile_node.h"

namespace {

using Clock = std::chrono::steady_clock;
using Report = HostileNode::Report;
using Answers = std::vector<HostileNode::Answer>;

const std::vector<uint8_t> kEvent = {3, 0x01, 0x04};  // event 0x0401 on the consumer collection

// Context switches of one thread of this process so far.
long SwitchesOf(pid_t tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  long total = 0;
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      total += std::stol(line.substr(line.find(':') + 1));
  return total;
}

// A thread reading the event interface as the device's listener does: with
// no time-out, until its read fails.
class EventReader {
 public:
  explicit EventReader(CHidDevice& record) : record_(record) {
    thread_ = std::thread([this] {
      tid_ = ::gettid();
      started_ = true;
      uint8_t report[64];
      uint32_t got = 0;
      while (record_.ReadReport(report, sizeof report, &got, kHidInfinite))
        if (report[0] == 3) ++events_;
      ended_ = true;
    });
    while (!started_) std::this_thread::yield();
  }
  ~EventReader() { Stop(); }
  void Stop() {
    if (!thread_.joinable()) return;
    while (!ended_) {
      record_.SetCancelEvent();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
  }
  pid_t Tid() const { return tid_; }
  int Events() const { return events_; }
  bool Ended() const { return ended_; }

 private:
  CHidDevice& record_;
  std::thread thread_;
  std::atomic<pid_t> tid_{0};
  std::atomic<bool> started_{false};
  std::atomic<bool> ended_{false};
  std::atomic<int> events_{0};
};

class HidNodeTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    node_ = std::make_unique<HostileNode>(Folder(), HostileNode::Sound);
    ASSERT_TRUE(node_->Start());
    command_ = node_->CollectionPath("&col04");
    event_ = node_->CollectionPath("&col03");
    ASSERT_FALSE(command_.empty());
    ASSERT_FALSE(event_.empty());
    ASSERT_TRUE(channel_.OpenRecord(false, command_, 1));
    ASSERT_TRUE(listener_.Open(event_, true, true, true, false));
  }
  void TearDown() override {
    listener_.Close();
    channel_.WiredInterface().Close();
    node_.reset();
    BusFolderTest::TearDown();
  }

  std::unique_ptr<HostileNode> node_;
  std::string command_, event_;
  CDeviceChannel channel_;
  CHidDevice listener_;
};

TEST_F(HidNodeTest, RepliesDoNotWakeTheListener) {
  EventReader reader(listener_);
  // Let the reader settle into its wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const long before = SwitchesOf(reader.Tid());
  uint8_t status[6];
  for (int i = 0; i < 300; ++i) ASSERT_EQ(channel_.ReadStatus(status, 6, 0), kCommandSuccess);
  // Each reply woke it before: 300 and more.
  EXPECT_LE(SwitchesOf(reader.Tid()) - before, 10);
  EXPECT_EQ(reader.Events(), 0);

  // With no exchange running the listener reads the node again.
  ASSERT_TRUE(node_->Send(kEvent));
  EXPECT_TRUE(WaitFor([&] { return reader.Events() == 1; }, 1000));
}

TEST_F(HidNodeTest, EventsThatComeDuringAnExchangeReachTheListener) {
  node_->SetScript([](const Report& r) {
    Report event{};
    std::copy(kEvent.begin(), kEvent.end(), event.begin());
    return Answers{{event, 0}, {HostileNode::Reply(r), 0}, {event, 0}};
  });
  EventReader reader(listener_);
  uint8_t status[6];
  // Fewer than the 64 reports a subscriber's queue keeps, however late the
  // listener runs.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(channel_.ReadStatus(status, 6, 0), kCommandSuccess);
  EXPECT_TRUE(WaitFor([&] { return reader.Events() == 40; }, 2000)) << reader.Events();
}

TEST_F(HidNodeTest, RemovalEndsEveryWaitAndAReturningNodeIsANewConnection) {
  EventReader reader(listener_);
  node_->SetScript([](const Report&) { return Answers{}; });
  std::atomic<int> result{kCommandSuccess};
  std::thread command([&] {
    uint8_t status[6];
    result = channel_.ReadStatus(status, 6, 0);
  });
  ASSERT_TRUE(WaitFor([&] { return node_->Requests(kCmdReadStatus) == 1; }));
  const auto start = Clock::now();
  node_->Remove();
  command.join();
  EXPECT_EQ(result.load(), kCommandNoReply);
  EXPECT_TRUE(WaitFor([&] { return reader.Ended(); }, 500));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  reader.Stop();

  node_->SetScript(HostileNode::Sound);
  ASSERT_TRUE(node_->Start());
  uint8_t status[6];
  EXPECT_NE(channel_.ReadStatus(status, 6, 0), kCommandSuccess);  // still the old connection
  ASSERT_TRUE(channel_.OpenRecord(false, command_, 1));
  EXPECT_EQ(channel_.ReadStatus(status, 6, 0), kCommandSuccess);
}

TEST_F(HidNodeTest, ClosingOneInterfaceLeavesTheOther) {
  {
    EventReader reader(listener_);
    listener_.Close();  // wakes its read
    EXPECT_TRUE(WaitFor([&] { return reader.Ended(); }, 500));
  }
  uint8_t status[6];
  EXPECT_EQ(channel_.ReadStatus(status, 6, 0), kCommandSuccess);
  ASSERT_TRUE(listener_.Open(event_, true, true, true, false));
  EventReader reader(listener_);
  ASSERT_TRUE(node_->Send(kEvent));
  EXPECT_TRUE(WaitFor([&] { return reader.Events() == 1; }, 1000));
}

// A connection whose reports are there to read but whose descriptor never
// shows them: as when another thread took them from the node before the
// sleeping listener got to run (its wait then finds the node empty).
class TakenConnection : public IHidConnection {
 public:
  TakenConnection() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~TakenConnection() override { ::close(fd_); }
  void Put(std::vector<uint8_t> report) {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back(std::move(report));
  }
  int PollFd() const override { return fd_; }
  int ReadInput(uint8_t* buffer, size_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reports_.empty()) return 0;
    const size_t size = std::min(length, reports_.front().size());
    std::memcpy(buffer, reports_.front().data(), size);
    reports_.pop_front();
    return static_cast<int>(size);
  }
  int WriteOutput(const uint8_t*, size_t) override { return 1; }
  bool SetOutputReport(const uint8_t*, size_t) override { return true; }

 private:
  int fd_;
  std::mutex mutex_;
  std::deque<std::vector<uint8_t>> reports_;
};

TEST(HidNodeDrain, AnEventTakenByACommandsDrainWakesTheSleepingListener) {
  auto owned = std::make_unique<TakenConnection>();
  TakenConnection& connection = *owned;
  CHidNode node(std::move(owned), HidNodeInfo{});
  const int cancel = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  const int shutdown = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  auto listener = node.Subscribe({3}, true, cancel, shutdown);
  auto command = node.Subscribe({4}, true, cancel, shutdown);
  ASSERT_NE(listener, nullptr);
  ASSERT_NE(command, nullptr);

  std::promise<std::vector<uint8_t>> read;
  std::thread thread([&] {
    uint8_t buffer[64];
    const int got = node.Read(*listener, buffer, sizeof buffer, -1);
    read.set_value(got > 0 ? std::vector<uint8_t>(buffer, buffer + got) : std::vector<uint8_t>{});
  });
  std::this_thread::sleep_for(
      std::chrono::milliseconds(50));  // the listener waits, reading the node

  connection.Put(kEvent);
  node.BeginReplyWait(*command);  // the command's drain takes the event
  node.EndReplyWait(*command);

  std::future<std::vector<uint8_t>> result = read.get_future();
  const bool woke = result.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
  if (!woke) {
    const uint64_t one = 1;
    (void)!::write(shutdown, &one, sizeof one);
  }
  thread.join();
  EXPECT_TRUE(woke);
  if (woke) EXPECT_EQ(result.get(), kEvent);
  node.Unsubscribe(*listener);
  node.Unsubscribe(*command);
  ::close(cancel);
  ::close(shutdown);
}

}  // namespace
