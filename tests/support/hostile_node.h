#pragma once
// A keyboard's interface on the virtual HID bus whose answers a test writes:
// every request the host writes goes to the test's script, which returns the
// input reports to send back, each after a pause of its own (none, a wrong
// one, two, late ones). The node has the keyboard's four collections, so the
// channel opens its &col04 and a listener its &col03 as on the real device.
//
// Answer() is what a sound device sends: the echo of command, length and
// offset, status 0, and for reads data byte i of a chunk at offset o equal to
// (o + i) & 0xFF, so that a test sees which offset a stored byte came from.

#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/command_packet.h"
#include "link/hid_device.h"
#include "sim/report_descriptors.h"
#include "sim/vhid_node.h"

class HostileNode {
 public:
  using Report = std::array<uint8_t, kPacketSize>;
  struct Answer {
    Report report;
    int delayMs = 0;  // pause before sending it
  };
  using Script = std::function<std::vector<Answer>(const Report& request)>;

  HostileNode(const std::string& folder, Script script) : script_(std::move(script)) {
    VhidNodeInfo info;
    info.vendorId = 0x1A2B;
    info.productId = 0x5055;
    info.version = 1;
    info.interfaceNumber = 1;
    info.name = "hostile keyboard";
    info.reportDescriptor = SimFourCollectionDescriptor();
    node_ = std::make_unique<CVhidNode>(
        folder, "hostile", info,
        [this](uint8_t kind, const uint8_t* data, size_t size) { Take(kind, data, size); });
  }
  ~HostileNode() { node_->Remove(); }
  HostileNode(const HostileNode&) = delete;
  HostileNode& operator=(const HostileNode&) = delete;

  bool Start() { return node_->Start(); }
  void SetScript(Script script) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = std::move(script);
  }
  void Remove() { node_->Remove(); }

  // The path of one collection ("&col04") of the node, as enumeration lists it.
  std::string CollectionPath(const char* collection) const {
    CHidDevice enumerator;
    if (!enumerator.BeginEnumeration()) return {};
    while (auto p = enumerator.NextDevicePath())
      if (p->rfind(node_->SocketPath() + "?", 0) == 0 && p->find(collection) != std::string::npos)
        return *p;
    return {};
  }

  // Requests taken so far, all commands or one.
  size_t Requests(int command = -1) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const Report& r : requests_) n += command < 0 || r[3] == command;
    return n;
  }

  // Sends an input report of the node (an event report, id 3, for example).
  bool Send(const std::vector<uint8_t>& report) {
    return node_->SendInput(report.data(), report.size());
  }

  static Report Reply(const Report& request) {
    Report reply{};
    reply[0] = kCommandReportId;
    std::memcpy(&reply[3], &request[3], 4);
    const bool read = request[3] == kCmdReadDeviceInfo || request[3] == kCmdReadParameters ||
                      request[3] == kCmdReadKeyTable || request[3] == kCmdReadLightTable ||
                      request[3] == kCmdReadStatus || request[3] == kCmdReadLedIndexTable;
    const unsigned offset = request[5] | (request[6] << 8);
    for (unsigned i = 0; read && i < request[4] && i < kPacketSize - kPacketDataOffset; ++i)
      reply[kPacketDataOffset + i] = static_cast<uint8_t>(offset + i);
    return reply;
  }
  // The sound answer, sent at once.
  static std::vector<Answer> Sound(const Report& request) { return {{Reply(request), 0}}; }
  // The sound answer with bytes 3 to 6 changed by the given amounts.
  static Report Shifted(const Report& request, int command, int length, int offset) {
    Report r = Reply(request);
    r[3] = static_cast<uint8_t>(r[3] + command);
    r[4] = static_cast<uint8_t>(r[4] + length);
    const unsigned o = (r[5] | (r[6] << 8)) + offset;
    r[5] = static_cast<uint8_t>(o & 0xFF);
    r[6] = static_cast<uint8_t>(o >> 8);
    return r;
  }

 private:
  void Take(uint8_t kind, const uint8_t* data, size_t size) {
    if (kind != kVhidOutputReport || size == 0) return;
    Report request{};
    std::memcpy(request.data(), data, std::min(size, request.size()));
    Script script;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
      script = script_;
    }
    // On the node's own thread: a pause holds only this node.
    for (const Answer& a : script(request)) {
      if (a.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
      node_->SendInput(a.report.data(), a.report.size());
    }
  }

  Script script_;
  std::unique_ptr<CVhidNode> node_;
  mutable std::mutex mutex_;
  std::vector<Report> requests_;
};
