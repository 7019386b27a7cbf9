/*
 * Implements CHidDevice over the backends that HidBackends lists. BeginEnumeration asks each
 * backend for its nodes and turns every top-level collection into one interface path. Open picks
 * the owning backend, opens the shared node, selects the collection named in the path, and
 * publishes a new Link under linkMutex_. Reads and writes work on a copy of the current Link, so a
 * Close from another thread can swap it out, signal that link's shutdown event, and wait up to two
 * seconds for reading_ and writing_ to clear before it drops the buffers. One cancel eventfd
 * serves both directions and is reset by reading it.
 */
#include "link/hid_device.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "link/hid_node.h"
#include "link/hid_path.h"
#include "link/hidraw_backend.h"
#include "link/vhid_backend.h"
#include "platform/data_paths.h"

namespace {

using Clock = std::chrono::steady_clock;

// Longest a Close waits for a woken transfer to leave the interface.
constexpr auto kTransferLeaveWait = std::chrono::milliseconds(2000);
// Each read allocates a buffer of this size. A report longer than the caller's length is cut to
// that length when copied.
constexpr size_t kMaxReportSize = 16 * 1024 + 1;

// A negative fd, from an eventfd that failed to open, is skipped. The write's result is discarded.
void SignalEvent(int fd) {
  const uint64_t one = 1;
  if (fd >= 0) (void)!::write(fd, &one, sizeof one);
}

// Resets an auto-reset event; true if it was set.
bool ConsumeEvent(int fd) {
  // Reading a non-semaphore eventfd returns its counter and resets it to zero. With the counter at
  // zero, the nonblocking read fails with EAGAIN, so this returns false.
  uint64_t value = 0;
  return ::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

// The first backend in HidBackends order that owns the path wins, so hidraw comes before the
// virtual bus. Returns null when none owns it.
IHidBackend* BackendFor(const std::string& nodePath) {
  for (IHidBackend* backend : HidBackends())
    if (backend->Owns(nodePath)) return backend;
  return nullptr;
}

}  // namespace

// The function-local statics are built once, on the first call, with thread-safe initialization.
// The vector's order sets both the enumeration order and which backend has precedence in
// BackendFor.
const std::vector<IHidBackend*>& HidBackends() {
  static CHidrawBackend hidraw;
  static CVhidBackend bus([] { return VhidBusFolder(); });
  static const std::vector<IHidBackend*> backends = {&hidraw, &bus};
  return backends;
}

// Held by shared_ptr. Transfer and BeginReplyWait take their own copies, so the node and
// subscriber outlive a Close that is swapping link_ out.
struct CHidDevice::Link {
  // The node, shared with the process's other interfaces on it, and this
  // interface's subscription to its input reports (null when not reading).
  std::shared_ptr<CHidNode> node;
  std::unique_ptr<CHidNode::Subscriber> subscriber;
  int shutdownEvent = -1;  // set once when the interface is closed, never reset
  uint16_t inputLength = 0;
  bool canRead = false;
  bool canWrite = false;

  // Unsubscribes before the node reference goes, because the subscriber is registered with that
  // node. The shutdown eventfd is closed last.
  ~Link() {
    if (subscriber != nullptr) node->Unsubscribe(*subscriber);
    subscriber.reset();
    node.reset();
    if (shutdownEvent >= 0) ::close(shutdownEvent);
  }
};

// Lives as long as the object, across Close and Open, so SetCancelEvent works even while nothing
// is open. It is nonblocking so that ConsumeEvent never blocks.
CHidDevice::CHidDevice() { cancelEvent_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

CHidDevice::~CHidDevice() {
  Close();
  FreeDevicePaths();
  if (cancelEvent_ >= 0) ::close(cancelEvent_);
}

// Nodes from all backends collect in one list, and any backend's failure clears the paths and
// returns false. A node whose descriptor does not parse is skipped. A node with three collections
// yields collection numbers 1, 2 and 3, one with a single collection yields 0, and one with none
// yields no path.
bool CHidDevice::BeginEnumeration() {
  FreeDevicePaths();
  std::vector<HidNodeInfo> nodes;
  for (IHidBackend* backend : HidBackends())
    if (!backend->Enumerate(nodes)) {
      FreeDevicePaths();
      return false;
    }
  for (const HidNodeInfo& node : nodes) {
    CHidReportDescriptor descriptor;
    if (!descriptor.Parse(node.reportDescriptor)) continue;
    const size_t count = descriptor.Collections().size();
    if (count == 1) {
      paths_.push_back(
          MakeInterfacePath(node.nodePath, node.vendorId, node.productId, node.interfaceNumber, 0));
    } else {
      for (size_t i = 0; i < count; ++i)
        paths_.push_back(MakeInterfacePath(node.nodePath, node.vendorId, node.productId,
                                           node.interfaceNumber, static_cast<uint32_t>(i + 1)));
    }
  }
  return true;
}

std::optional<std::string> CHidDevice::NextDevicePath() {
  if (cursor_ >= paths_.size()) return std::nullopt;
  return paths_[cursor_++];
}

void CHidDevice::FreeDevicePaths() {
  paths_.clear();
  paths_.shrink_to_fit();
  cursor_ = 0;
}

std::shared_ptr<CHidDevice::Link> CHidDevice::CurrentLink() const {
  std::lock_guard<std::mutex> lock(linkMutex_);
  return link_;
}

bool CHidDevice::IsOpen() const { return CurrentLink() != nullptr; }

// The flags are stored before the length check. An overlong path returns before Close, so the
// interface opened earlier stays open.
bool CHidDevice::Open(const std::string& path, bool openForRead, bool openForWrite, bool overlapped,
                      bool exclusive) {
  openForRead_ = openForRead;
  openForWrite_ = openForWrite;
  overlapped_ = overlapped;
  exclusive_ = exclusive;
  if (path.size() > kHidMaxPathLength) return false;
  devicePath_ = path;
  Close();

  const std::string nodePath = NodePathOf(path);
  IHidBackend* backend = BackendFor(nodePath);
  if (backend == nullptr) return false;
  HidNodeInfo info;
  std::shared_ptr<CHidNode> node =
      CHidNode::Open(*backend, nodePath, openForRead, openForWrite, info);
  if (node == nullptr) return false;
  // link_ is already null at this point, so this Close only resets the report data. The node
  // reference is dropped on return.
  if (!ReadDeviceInformation(info)) {
    Close();
    return false;
  }
  auto link = std::make_shared<Link>();
  link->node = std::move(node);
  // Each link gets its own shutdown event, so a Close wakes only the transfers on the link it
  // removed, and a reopened interface starts unsignalled.
  link->shutdownEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (link->shutdownEvent < 0) {
    Close();
    return false;
  }
  // The subscription carries the input report ids of the selected collection and both events, so a
  // blocked node read wakes on a cancel or on Close.
  if (openForRead) {
    // Only the reports of this interface's collection come to it.
    link->subscriber =
        link->node->Subscribe(preparsed_.reportIds[static_cast<int>(HidReportType::Input)],
                              preparsed_.usesReportIds, cancelEvent_, link->shutdownEvent);
    if (link->subscriber == nullptr) {
      Close();
      return false;
    }
  }
  // Copied into the Link so that Transfer's zero-fill uses the length of the link it actually read
  // from, even after Close has reset caps_.
  link->inputLength = caps_.inputReportByteLength;
  link->canRead = openForRead;
  link->canWrite = openForWrite;
  // Published last, under the mutex, so CurrentLink never returns a half-built Link.
  std::lock_guard<std::mutex> lock(linkMutex_);
  link_ = std::move(link);
  return true;
}

bool CHidDevice::ReadDeviceInformation(const HidNodeInfo& info) {
  CHidReportDescriptor descriptor;
  if (!descriptor.Parse(info.reportDescriptor) || descriptor.Collections().empty()) return false;
  const auto& collections = descriptor.Collections();
  // A node with one collection has one path without a collection number;
  // otherwise the paths count the collections from 1.
  const uint32_t collection = ParseHexAfter(devicePath_, "&col");
  size_t index = 0;
  if (collections.size() > 1) {
    if (collection == 0 || collection > collections.size()) return false;
    index = collection - 1;
  } else if (collection > 1) {
    return false;
  }
  preparsed_ = collections[index];
  caps_ = preparsed_.Caps();
  attributes_ = {info.vendorId, info.productId, info.version};

  // For each report type, the buffer is zero-filled to that type's report byte length, and the
  // caps are copied beside the data items.
  for (int t = 0; t < kHidReportTypeCount; ++t) {
    ReportSet& set = reports_[t];
    set.buffer.assign(preparsed_.reportByteLength[t], 0);
    set.buttonCaps = preparsed_.buttonCaps[t];
    set.valueCaps = preparsed_.valueCaps[t];
    set.items = MakeDataItems(preparsed_, static_cast<HidReportType>(t));
  }
  interfaceNumber_ = ParseHexAfter(devicePath_, "&mi_");
  collectionNumber_ = collection;
  return true;
}

// Counts the value usages first so that the reserve is exact. A ranged value caps record with
// usageMin 0x30 and usageMax 0x32 gives three items (0x30, 0x31 and 0x32); a record without a
// range gives one. Each button item's usage list starts zero-filled at its maximum length.
std::vector<HidDataItem> CHidDevice::MakeDataItems(const HidPreparsedData& preparsed,
                                                   HidReportType type) {
  const auto& buttonCaps = preparsed.buttonCaps[static_cast<int>(type)];
  const auto& valueCaps = preparsed.valueCaps[static_cast<int>(type)];
  size_t valueCount = 0;
  for (const auto& v : valueCaps)
    valueCount += v.isRange ? static_cast<size_t>(v.usageMax - v.usageMin) + 1 : 1;
  std::vector<HidDataItem> items;
  items.reserve(buttonCaps.size() + valueCount);
  for (const auto& b : buttonCaps) {
    HidDataItem item;
    item.isButtonData = true;
    item.usagePage = b.usagePage;
    item.reportId = b.reportId;
    item.usageMin = b.usageMin;
    item.usageMax = b.isRange ? b.usageMax : b.usageMin;
    item.maxUsageListLength = HidMaxUsageListLength(preparsed, type, b.usagePage);
    item.usageList.assign(item.maxUsageListLength, 0);
    items.push_back(std::move(item));
  }
  for (const auto& v : valueCaps) {
    const uint32_t last = v.isRange ? v.usageMax : v.usageMin;
    for (uint32_t usage = v.usageMin; usage <= last; ++usage) {
      HidDataItem item;
      item.usagePage = v.usagePage;
      item.reportId = v.reportId;
      item.usage = static_cast<uint16_t>(usage);
      items.push_back(std::move(item));
    }
  }
  return items;
}

// link_ is taken out under linkMutex_, so transfers that start afterwards already see no link. A
// second Close finds null, skips the wait, and only resets the report data again.
void CHidDevice::Close() {
  std::shared_ptr<Link> link;
  {
    std::lock_guard<std::mutex> lock(linkMutex_);
    link = std::move(link_);
    link_.reset();
  }
  if (link != nullptr) {
    // Wake any transfer on the interface and let it leave before the buffers
    // it may be using go away.
    SignalEvent(link->shutdownEvent);
    // The predicate is checked under busyMutex_, the same mutex under which Transfer clears its
    // flag, so the wake-up cannot be lost. After two seconds Close goes on regardless.
    std::unique_lock<std::mutex> lock(busyMutex_);
    transferLeft_.wait_for(lock, kTransferLeaveWait,
                           [this] { return !reading_.load() && !writing_.load(); });
  }
  // devicePath_, attributes_ and the interface and collection numbers are left as they were.
  CloseLocked();
}

void CHidDevice::CloseLocked() {
  for (auto& set : reports_) set = ReportSet();
  preparsed_ = HidPreparsedData();
  caps_ = HidCaps();
}

void CHidDevice::SetCancelEvent() { SignalEvent(cancelEvent_); }

bool CHidDevice::ReadReport(uint8_t* buffer, uint32_t length, uint32_t* bytesTransferred,
                            uint32_t timeoutMs) {
  return Transfer(true, buffer, nullptr, length, bytesTransferred, timeoutMs);
}

bool CHidDevice::WriteReport(const uint8_t* buffer, uint32_t length, uint32_t* bytesTransferred,
                             uint32_t timeoutMs) {
  return Transfer(false, nullptr, buffer, length, bytesTransferred, timeoutMs);
}

// The busy flag is raised before the link is looked up, so a Close that starts now waits for this
// transfer too. With no link, a direction that was not opened, or a null buffer, this returns
// false with 0 bytes and the device is not touched.
bool CHidDevice::Transfer(bool read, uint8_t* buffer, const uint8_t* source, uint32_t length,
                          uint32_t* bytesTransferred, uint32_t timeoutMs) {
  std::atomic<bool>& busy = read ? reading_ : writing_;
  busy.store(true);
  if (bytesTransferred != nullptr) *bytesTransferred = 0;
  uint32_t transferred = 0;
  bool ok = false;
  const std::shared_ptr<Link> link = CurrentLink();
  if (link != nullptr && (read ? link->canRead : link->canWrite) &&
      (read ? buffer != nullptr : source != nullptr)) {
    // kHidInfinite becomes -1 (wait forever). Any other time-out is clamped to INT32_MAX.
    const bool infinite = timeoutMs == kHidInfinite;
    if (read) {
      std::vector<uint8_t> report(kMaxReportSize);
      const int got = link->node->Read(
          *link->subscriber, report.data(), report.size(),
          infinite ? -1 : static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX)));
      if (got > 0) {
        // Example: with inputLength 65, a 10-byte report and length 64, bytes 10 to 63 are zeroed
        // and 64 is reported. An 80-byte report with length 64 is cut to 64.
        const uint32_t copied = std::min<uint32_t>(static_cast<uint32_t>(got), length);
        std::memcpy(buffer, report.data(), copied);
        // Shorter reports read as the full report length, zero-filled.
        const uint32_t full = std::min<uint32_t>(length, link->inputLength);
        if (copied < full) std::memset(buffer + copied, 0, full - copied);
        transferred = std::max(copied, full);
        ok = true;
      }
    } else {
      ok = Write(*link, source, length, timeoutMs);
      if (ok) transferred = length;
    }
  }
  if (bytesTransferred != nullptr) *bytesTransferred = transferred;
  {
    // Under the lock, so that a Close waiting for the transfer to leave can
    // neither miss the wake-up nor return (and let the object go) before the
    // notification is done.
    std::lock_guard<std::mutex> lock(busyMutex_);
    busy.store(false);
    transferLeft_.notify_all();
  }
  return ok;
}

// Each pass recomputes the time left with a ceiling, so a fraction of a millisecond still waits
// rather than polling with 0 too early. EINTR retries with what remains.
bool CHidDevice::Write(Link& link, const uint8_t* source, uint32_t length, uint32_t timeoutMs) {
  IHidConnection& connection = link.node->Connection();
  const bool infinite = timeoutMs == kHidInfinite;
  const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
  for (;;) {
    int waitMs = -1;
    if (!infinite) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      waitMs = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left, INT32_MAX)));
    }
    pollfd fds[3] = {{cancelEvent_, POLLIN, 0},
                     {link.shutdownEvent, POLLIN, 0},
                     {connection.PollFd(), POLLOUT, 0}};
    const int n = ::poll(fds, 3, waitMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;  // time-out
    // The cancel is consumed only if it is still set; when the other direction has taken it first,
    // the loop goes on.
    if ((fds[0].revents & POLLIN) && ConsumeEvent(cancelEvent_)) return false;
    if (fds[1].revents & POLLIN) return false;  // closed meanwhile
    if (fds[2].revents & POLLNVAL) return false;
    if (fds[2].revents == 0) continue;  // the cancel event was taken by the other direction
    if (fds[2].revents & (POLLHUP | POLLERR)) return false;
    // A result of 0 polls again. Any positive count returns true, and Transfer then reports the
    // whole length.
    const int sent = connection.WriteOutput(source, length);
    if (sent < 0) return false;
    if (sent > 0) return true;
  }
}

// Does nothing when there is no link or it has no subscriber. The link is kept so that
// EndReplyWait ends the wait on the same node even if the interface has been reopened.
void CHidDevice::BeginReplyWait() {
  const std::shared_ptr<Link> link = CurrentLink();
  if (link == nullptr || link->subscriber == nullptr) return;
  link->node->BeginReplyWait(*link->subscriber);
  replyWaitLink_ = link;
}

void CHidDevice::EndReplyWait() {
  // The link the wait began on, even when the interface was reopened since.
  const std::shared_ptr<Link> link = std::move(replyWaitLink_);
  replyWaitLink_.reset();
  if (link != nullptr) link->node->EndReplyWait(*link->subscriber);
}

// Goes straight to the connection, outside Transfer, so no busy flag is set and Close does not
// wait for it. The link copy keeps the node alive meanwhile.
bool CHidDevice::SetOutputReport(const uint8_t* buffer, uint32_t length) {
  const std::shared_ptr<Link> link = CurrentLink();
  if (link == nullptr || buffer == nullptr || length == 0 || !link->canWrite) return false;
  return link->node->Connection().SetOutputReport(buffer, length);
}

bool CHidDevice::UnpackInputReport(const uint8_t* report, uint32_t length, HidReportType type,
                                   HidDataItem* items, uint32_t itemCount,
                                   const HidPreparsedData* preparsed) {
  // report[0] is taken as the report id. Items of other ids keep their old data and isDataSet. A
  // value item whose raw read fails returns false at once, leaving the later items untouched.
  if (report == nullptr || length == 0 || preparsed == nullptr) return false;
  const uint8_t reportId = report[0];
  std::vector<uint16_t> usages;
  for (uint32_t i = 0; i < itemCount; ++i) {
    HidDataItem& item = items[i];
    if (item.reportId != reportId) continue;
    if (item.isButtonData) {
      item.status = HidGetUsages(*preparsed, type, item.usagePage, report, length, usages);
      // Only the item's own range, compacted to the front, 0 after the last.
      size_t out = 0;
      for (uint16_t usage : usages) {
        if (usage < item.usageMin || usage > item.usageMax) continue;
        if (out >= item.usageList.size()) break;
        item.usageList[out++] = usage;
      }
      if (out < item.usageList.size()) item.usageList[out] = 0;
    } else {
      item.status = HidGetUsageValue(*preparsed, type, item.usagePage, item.usage, report, length,
                                     item.value);
      if (item.status != HidStatus::Success) return false;
      int32_t scaled = 0;
      HidGetScaledUsageValue(*preparsed, type, item.usagePage, item.usage, report, length, scaled);
      item.scaledValue = scaled;
    }
    item.isDataSet = true;
  }
  return true;
}
