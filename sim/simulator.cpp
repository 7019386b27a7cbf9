/*
 * Runs every simulated product on the virtual HID bus: CSimulator owns one CSimDevice per product
 * and publishes a cable node and a receiver node through CVhidNode whenever the plug flags call
 * for them, with Reconcile as the single place that turns flags into nodes. Host messages arrive
 * on node threads in OnHostMessage. Under the one mutex_, it paces them with WaitSlot, traces
 * them, applies injected faults, and then either answers as the receiver or hands them to the
 * device. Nodes taken away are moved into a NodeList so they are destroyed after the lock is
 * released. A node removed from its own thread waits in graveyard_ until Plug, Unplug or the
 * destructor collects it. Device memory is read from the JSON state file at construction and
 * written back through a temporary file and a rename.
 */
#include "sim/simulator.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <json/json.h>

#include "platform/data_paths.h"
#include "platform/debug_output.h"
#include "platform/usb_ids.h"
#include "sim/report_descriptors.h"

namespace {

// Index into Product::links and value of every `which` argument: 0 the cable node, 1 the receiver
// node.
constexpr int kCable = 0;
constexpr int kReceiver = 1;

// Starts every node on interface 1 with the four-collection descriptor; only the headset overrides
// both. Pad and headset ignore `which` because Reconcile never lets them have a receiver. The
// mouse cable node uses a different vendor id from its receiver.
VhidNodeInfo NodeInfo(SimProduct product, int which) {
  VhidNodeInfo info;
  info.reportDescriptor = SimFourCollectionDescriptor();
  info.interfaceNumber = 1;
  switch (product) {
    case SimProduct::Keyboard:
      info.vendorId = kBrivoVendorId;
      info.productId = which == kCable ? kKeyboardProductId : kKeyboardReceiverProductId;
      info.version = which == kCable ? 0x0105 : 0x0100;
      info.name = which == kCable ? "Brivo75 Keyboard" : "Brivo75 Keyboard Receiver";
      break;
    case SimProduct::Mouse:
      info.vendorId = which == kCable ? kMouseVendorId : kBrivoVendorId;
      info.productId = which == kCable ? kMouseProductId : kMouseReceiverProductId;
      info.version = which == kCable ? 0x0212 : 0x0100;
      info.name = which == kCable ? "Brivo75 Mouse" : "Brivo75 Mouse Receiver";
      break;
    case SimProduct::Pad:
      info.vendorId = kBrivoVendorId;
      info.productId = kMousePadProductId;
      info.version = 0x0103;
      info.name = "Brivo75 Mouse Pad";
      break;
    case SimProduct::Headset:
      info.vendorId = kHeadsetVendorId;
      info.productId = kHeadsetProductId;
      info.version = 0x0107;
      info.interfaceNumber = 3;
      info.name = "Brivo75 Headset";
      info.reportDescriptor = SimHeadsetDescriptor();
      break;
  }
  return info;
}

// Only bytes 4–6 of the request are echoed, as far as it reaches: a 5-byte request copies byte 4
// and leaves 5 and 6 zero. The checksum is taken once every other byte is set and bytes 1 and 2
// are still zero. It is then stored low byte first: a sum of 0x1234 gives reply[1] = 0x34 and
// reply[2] = 0x12.
SimReport ReplyTo(const uint8_t* request, size_t size, uint8_t command, uint8_t status) {
  SimReport reply{};
  reply[0] = kSimCommandReportId;
  reply[3] = command;
  for (size_t i = 4; i < 7 && i < size; ++i) reply[i] = request[i];
  reply[7] = status;
  const uint16_t sum = SimChecksum(reply.data());
  reply[1] = static_cast<uint8_t>(sum & 0xFF);
  reply[2] = static_cast<uint8_t>(sum >> 8);
  return reply;
}

// The temporary name sits beside the target and carries the process id, so two processes sharing a
// state file do not write into the same temporary. The rename replaces the target in one step, so
// a reader sees the old file or the new one whole. On any failure the temporary is removed and the
// target is left as it was.
bool WriteTextAtomically(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Devices must exist before LoadState fills their memory. No node is published here; every product
// stays unplugged until Plug. The "e" mode letter is glibc's close-on-exec flag. A file that fails
// to open only sets traceFailed_, which TraceReady reports; construction goes on.
CSimulator::CSimulator(SimulatorOptions options) : options_(std::move(options)) {
  busFolder_ = options_.busFolder.empty() ? VhidBusFolder() : options_.busFolder;
  for (SimProduct product : kAllSimProducts)
    P(product).device = std::make_unique<CSimDevice>(product);
  LoadState();
  // Pairs each FILE* member with its path so both files are opened alike.
  for (auto [file, path] :
       {std::pair{&trace_, &options_.traceFile}, std::pair{&frameLog_, &options_.frameLogFile}}) {
    if (path->empty()) continue;
    *file = std::fopen(path->c_str(), "we");
    if (*file == nullptr) {
      traceFailed_ = true;
      DebugOutputF("sim: cannot open %s", path->c_str());
    }
  }
}

// Clearing both flags makes Reconcile move every live node into `retired`. The unconditional
// SaveLocked then stores state even when Reconcile saved nothing. Graveyard nodes join `retired`
// so that they too are destroyed after the lock.
CSimulator::~CSimulator() {
  NodeList retired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (SimProduct product : kAllSimProducts) {
      P(product).cable = P(product).receiver = false;
      Reconcile(product, retired);
    }
    SaveLocked();
    for (auto& node : graveyard_) retired.push_back(std::move(node));
    graveyard_.clear();
  }
  retired.clear();  // joins the node threads outside the lock
  if (trace_ != nullptr) std::fclose(trace_);
  if (frameLog_ != nullptr) std::fclose(frameLog_);
}

bool CSimulator::TraceReady() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !traceFailed_;
}

namespace {

// Appends a line that begins with the wall-clock time (CLOCK_REALTIME, so
// that other processes can compare) and flushes it, so that whoever reads
// the file sees it at once. A file that cannot be written is closed and
// counts as failed.
__attribute__((format(printf, 4, 5))) void AppendTimedLine(std::FILE*& file, bool& failed,
                                                           const std::string& path,
                                                           const char* format, ...) {
  if (file == nullptr) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Microseconds come from tv_nsec / 1000, so tv_sec 42 with tv_nsec 5000000 prints "42.005000 ".
  int written =
      std::fprintf(file, "%lld.%06ld ", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
  va_list args;
  va_start(args, format);
  // The body is skipped when the timestamp already failed, but va_start and va_end stay paired.
  if (written >= 0) written = std::vfprintf(file, format, args);
  va_end(args);
  if (written < 0 || std::fflush(file) != 0) {
    DebugOutputF("sim: %s not written; it stops", path.c_str());
    std::fclose(file);
    file = nullptr;
    failed = true;
  }
}

}  // namespace

// Called only when Execute changed the device's frame count. The sum is accumulated in 64 bits so
// a long frame cannot overflow it. Failure is recorded in the same traceFailed_ as the trace.
void CSimulator::FrameLogLocked(SimProduct product, int which) {
  const CSimDevice& device = *P(product).device;
  unsigned long long sum = 0;
  for (uint8_t byte : device.LastLightFrame()) sum += byte;
  AppendTimedLine(frameLog_, traceFailed_, options_.frameLogFile, "%s %s %llu %llu\n",
                  std::string(SimProductName(product)).c_str(),
                  which == kCable ? "cable" : "receiver",
                  static_cast<unsigned long long>(device.LightFrameCount()), sum);
}

// A kind other than the two named ones is printed as two hex digits, for example 0x07 as "07". The
// 4-byte buffers hold two digits and the terminator; "--" stays when the report is empty or
// shorter than 4 bytes.
void CSimulator::TraceLocked(SimProduct product, int which, uint8_t kind, const uint8_t* data,
                             size_t size) {
  if (trace_ == nullptr) return;
  const char* kindName = kind == kVhidOutputReport      ? "output"
                         : kind == kVhidSetOutputReport ? "set-output"
                                                        : nullptr;
  char kindText[8];
  if (kindName == nullptr) {
    std::snprintf(kindText, sizeof(kindText), "%02x", kind);
    kindName = kindText;
  }
  char reportId[4] = "--", command[4] = "--";
  if (size > 0) std::snprintf(reportId, sizeof(reportId), "%02x", data[0]);
  if (size >= 4) std::snprintf(command, sizeof(command), "%02x", data[3]);
  AppendTimedLine(trace_, traceFailed_, options_.traceFile, "%s %s %s %zu %s %s\n",
                  std::string(SimProductName(product)).c_str(),
                  which == kCable ? "cable" : "receiver", kindName, size, reportId, command);
}

// For example prefix "ruvemo-sim" with the keyboard's receiver gives
// "ruvemo-sim-keyboard-receiver".
std::string CSimulator::Stem(SimProduct product, int which) const {
  std::string stem = options_.stemPrefix + "-" + std::string(SimProductName(product));
  if (which == kReceiver) stem += "-receiver";
  return stem;
}

std::string CSimulator::SocketPath(SimProduct product, bool receiver) const {
  return busFolder_ + "/" + Stem(product, receiver ? kReceiver : kCable) + ".sock";
}

// Each node gets a fresh `gone` flag captured by its callback, so a message from a retired node is
// dropped even after a new node has taken the same link. On a failed Start the node is destroyed
// here and the link stays empty. The pacing slots are reset so a new node does not inherit an old
// schedule.
bool CSimulator::StartLink(SimProduct product, int which) {
  Link& link = P(product).links[which];
  auto gone = std::make_shared<std::atomic<bool>>(false);
  auto node = std::make_unique<CVhidNode>(
      busFolder_, Stem(product, which), NodeInfo(product, which),
      [this, product, which, gone](uint8_t kind, const uint8_t* data, size_t size) {
        OnHostMessage(product, which, gone, kind, data, size);
      });
  if (!node->Start()) {
    DebugOutputF("sim: cannot publish %s", Stem(product, which).c_str());
    return false;
  }
  link.node = std::move(node);
  link.gone = gone;
  link.nextOut = link.nextIn = {};
  return true;
}

// `gone` is set and waiters are woken first, so an OnHostMessage asleep in WaitSlot or a Delay on
// this link returns. The node only moves to `retired`. Destroying it while holding mutex_ could
// wait on its thread while that thread waits for mutex_ in OnHostMessage.
void CSimulator::RetireLocked(SimProduct product, int which, NodeList& retired) {
  Link& link = P(product).links[which];
  if (!link.node) return;
  link.gone->store(true);
  wake_.notify_all();
  retired.push_back(std::move(link.node));
}

// A node that fails to start clears its flag, so a flag never claims a node that does not exist,
// and the result turns false. For example a keyboard with cable false and receiver true starts the
// receiver node, retires any cable node, and becomes wireless. A product left with neither link
// and unsaved writes is saved here.
bool CSimulator::Reconcile(SimProduct product, NodeList& retired) {
  Product& p = P(product);
  if (!SimProductHasReceiver(product)) p.receiver = false;
  bool ok = true;
  const bool wanted[2] = {p.cable, p.receiver};
  for (int which = 0; which < 2; ++which) {
    if (wanted[which] && !p.links[which].node) {
      if (!StartLink(product, which)) {
        ok = false;
        (which == kCable ? p.cable : p.receiver) = false;
      }
    } else if (!wanted[which] && p.links[which].node) {
      RetireLocked(product, which, retired);
    }
  }
  p.device->SetWireless(!p.cable && p.receiver);
  if (!p.cable && !p.receiver && p.device->HasUnsavedWrites()) SaveLocked();
  return ok;
}

// Plug only sets a flag and never clears the other one. A product already on its receiver with
// preferReceiver false thus ends up with both links.
bool CSimulator::Plug(SimProduct product) {
  NodeList retired;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Product& p = P(product);
    if (SimProductHasReceiver(product) && p.preferReceiver)
      p.receiver = true;
    else
      p.cable = true;
    ok = Reconcile(product, retired);
    for (auto& node : graveyard_) retired.push_back(std::move(node));
    graveyard_.clear();
  }
  return ok;
}

void CSimulator::Unplug(SimProduct product) {
  NodeList retired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    P(product).cable = P(product).receiver = false;
    Reconcile(product, retired);
    for (auto& node : graveyard_) retired.push_back(std::move(node));
    graveyard_.clear();
  }
}

// When nothing is plugged, only the preference for the next Plug changes. Moving to the receiver
// pulls the cable; moving to the cable leaves the receiver alone. graveyard_ is not drained here
// but by the next Plug, Unplug or the destructor.
bool CSimulator::SetConnection(SimProduct product, bool viaReceiver) {
  if (!SimProductHasReceiver(product)) return false;
  NodeList retired;
  std::lock_guard<std::mutex> lock(mutex_);
  Product& p = P(product);
  p.preferReceiver = viaReceiver;
  if (!p.cable && !p.receiver) return true;
  if (viaReceiver) {
    p.receiver = true;
    p.cable = false;
  } else {
    p.cable = true;
  }
  const bool ok = Reconcile(product, retired);
  // Nodes are joined when `retired` goes, after the lock: declared first.
  return ok;
}

bool CSimulator::SetReceiverPlugged(SimProduct product, bool plugged) {
  if (!SimProductHasReceiver(product)) return false;
  NodeList retired;
  std::lock_guard<std::mutex> lock(mutex_);
  P(product).receiver = plugged;
  return Reconcile(product, retired);
}

// Changes no node; only SendEvent and OnHostMessage read the flag.
void CSimulator::SetReachable(SimProduct product, bool reachable) {
  std::lock_guard<std::mutex> lock(mutex_);
  P(product).reachable = reachable;
}

// The cable wins; the receiver carries the event only while the device is reachable. The event
// changes device state, and is saved if it committed anything, before the report is sent. Code
// 0x1234 goes out as {kSimEventReportId, 0x34, 0x12}.
bool CSimulator::SendEvent(SimProduct product, uint16_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (product == SimProduct::Headset) return false;
  Product& p = P(product);
  int which = -1;
  if (p.cable)
    which = kCable;
  else if (p.receiver && p.reachable)
    which = kReceiver;
  if (which < 0 || !p.links[which].node) return false;
  p.device->ApplyEvent(code);
  if (p.device->CommitPending()) SaveLocked();
  const uint8_t report[3] = {kSimEventReportId, static_cast<uint8_t>(code & 0xFF),
                             static_cast<uint8_t>(code >> 8)};
  return p.links[which].node->SendInput(report, sizeof(report));
}

void CSimulator::SetBattery(SimProduct product, uint8_t level, bool charging) {
  std::lock_guard<std::mutex> lock(mutex_);
  P(product).device->SetBattery(level, charging);
}

void CSimulator::SetPhoneOnPad(uint8_t type) {
  std::lock_guard<std::mutex> lock(mutex_);
  P(SimProduct::Pad).device->SetPhoneOnPad(type);
}

// Appended, so earlier faults are checked first in OnHostMessage.
void CSimulator::InjectFault(SimProduct product, SimFault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  P(product).faults.push_back(fault);
}

void CSimulator::ClearFaults(SimProduct product) {
  std::lock_guard<std::mutex> lock(mutex_);
  P(product).faults.clear();
  wake_.notify_all();
}

// `slot` is the earliest time this direction may carry its next report. Without timing only `gone`
// is reported. wait_until releases mutex_ while sleeping, so anything the caller read before may
// have changed; only `gone` is rechecked. The next slot counts from max(now, slot), so an idle
// link banks no credit. At 4 ms, three reports arriving together go out at 0, 4 and 8 ms. An
// interval of 0 is raised to 1 ms.
bool CSimulator::WaitSlot(std::unique_lock<std::mutex>& lock,
                          std::chrono::steady_clock::time_point& slot, int which,
                          const std::shared_ptr<std::atomic<bool>>& gone) {
  if (!options_.timing) return !gone->load();
  const auto interval =
      std::chrono::milliseconds(which == kCable ? 1 : std::max(1u, options_.receiverIntervalMs));
  if (slot > std::chrono::steady_clock::now())
    wake_.wait_until(lock, slot, [&] { return gone->load(); });
  if (gone->load()) return false;
  slot = std::max(std::chrono::steady_clock::now(), slot) + interval;
  return true;
}

// Does nothing when the link lost its node.
void CSimulator::Send(Link& link, const SimReport& reply) {
  if (link.node) link.node->SendInput(reply.data(), reply.size());
}

void CSimulator::OnHostMessage(SimProduct product, int which,
                               const std::shared_ptr<std::atomic<bool>>& gone, uint8_t kind,
                               const uint8_t* data, size_t size) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Checked before counting, so messages from a retired node are not counted; packets counts even
  // those later dropped by pacing or as non-command reports.
  if (gone->load()) return;
  Product& p = P(product);
  Link& link = p.links[which];
  ++p.packets;
  if (!WaitSlot(lock, link.nextOut, which, gone)) return;
  TraceLocked(product, which, kind, data, size);

  // A headset set-output report with id 0 is a light report: the device takes it, and no reply is
  // sent.
  if (product == SimProduct::Headset && kind == kVhidSetOutputReport && size > 0 &&
      data[0] == 0x00) {
    if (!p.device->HandleLightReport(data, size))
      DebugOutputF("sim headset: light report of %zu bytes ignored", size);
    return;
  }
  if (size < 4 || data[0] != kSimCommandReportId) return;  // e.g. the keyboard's LED report
  const uint8_t command = data[3];
  ++p.commands[command];
  // At the limit the oldest half is dropped: 4096 entries become 2048, then this command makes
  // 2049.
  if (p.commandLog.size() >= kCommandLogLimit)
    p.commandLog.erase(p.commandLog.begin(), p.commandLog.begin() + kCommandLogLimit / 2);
  p.commandLog.push_back(command);

  // A fault on the link strikes before the receiver or the device sees the report.
  SimFault strike;
  bool struck = false;
  // Only the first fault watching this command decides. While it still has skips it consumes one
  // and the report runs normally; later faults are not consulted. With skip 2 and times 1 the
  // third watched report is struck and the fault is dropped. A times of -1 never reaches zero, so
  // such a fault stays.
  for (auto it = p.faults.begin(); it != p.faults.end(); ++it) {
    if (it->command >= 0 && it->command != command) continue;
    if (it->skip > 0) {
      --it->skip;
      break;
    }
    strike = *it;
    struck = true;
    if (it->times > 0 && --it->times == 0) p.faults.erase(it);
    break;
  }
  if (struck) {
    switch (strike.kind) {
      case SimFault::Kind::NoReply:
        return;
      case SimFault::Kind::Status: {
        // Status takes a pacing slot and replies without running the command on the device.
        if (!WaitSlot(lock, link.nextIn, which, gone)) return;
        Send(link, ReplyTo(data, size, command, strike.status));
        return;
      }
      case SimFault::Kind::Remove: {
        DebugOutputF("sim %s: %s pulled during command %02x",
                     std::string(SimProductName(product)).c_str(),
                     which == kCable ? "cable" : "receiver", command);
        (which == kCable ? p.cable : p.receiver) = false;
        gone->store(true);
        link.node->Remove();  // on the node's own thread: joined later
        graveyard_.push_back(std::move(link.node));
        p.device->SetWireless(!p.cable && p.receiver);
        if (p.device->HasUnsavedWrites()) SaveLocked();
        wake_.notify_all();
        return;
      }
      case SimFault::Kind::Delay:
        // The delay releases mutex_ and ends early only when the link goes. The report is then
        // handled normally and still waits for its own pacing slot.
        wake_.wait_for(lock, std::chrono::milliseconds(strike.delayMs),
                       [&] { return gone->load(); });
        if (gone->load()) return;
        break;
      case SimFault::Kind::WrongEcho:
        break;
      case SimFault::Kind::LoseLink:
        // Clearing reachable sends this report, and the ones after it, into the no-device receiver
        // branch below.
        p.reachable = false;
        break;
    }
  }

  SimReport reply;
  // The link query keeps status 0x01. Byte 8 is 0xFF only with the cable out and the device
  // reachable. The checksum is redone because byte 8 changed after ReplyTo.
  if (which == kReceiver && command == 0xAA) {
    // The receiver answers the link query itself.
    reply = ReplyTo(data, size, 0xAA, 0x01);
    reply[8] = (!p.cable && p.reachable) ? 0xFF : 0x00;
    const uint16_t sum = SimChecksum(reply.data());
    reply[1] = static_cast<uint8_t>(sum & 0xFF);
    reply[2] = static_cast<uint8_t>(sum >> 8);
  } else if (which == kReceiver && (p.cable || !p.reachable)) {
    reply = ReplyTo(data, size, 0xAA, 0x00);  // no device behind the receiver
    reply[4] = reply[5] = reply[6] = 0;
  } else {
    const uint64_t framesBefore = p.device->LightFrameCount();
    reply = p.device->Execute(data, size);
    if (p.device->LightFrameCount() != framesBefore) FrameLogLocked(product, which);
  }
  if (struck && strike.kind == SimFault::Kind::WrongEcho) {
    SimReport wrong = reply;
    // 0xEA becomes 0xEB; any other command has bit 0x40 flipped, so 0x02 becomes 0x42. The wrong
    // reply uses its own slot, and the correct one follows in a further slot only with
    // thenCorrect.
    wrong[3] = command == 0xEA ? 0xEB : static_cast<uint8_t>(command ^ 0x40);
    if (!WaitSlot(lock, link.nextIn, which, gone)) return;
    Send(link, wrong);
    if (!strike.thenCorrect) return;
  }
  if (!WaitSlot(lock, link.nextIn, which, gone)) return;
  Send(link, reply);
  // Saving comes after Send, so the file write does not delay the reply.
  if (p.device->CommitPending()) SaveLocked();
}

bool CSimulator::CablePlugged(SimProduct product) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return P(product).cable;
}

bool CSimulator::ReceiverPlugged(SimProduct product) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return P(product).receiver;
}

std::vector<uint8_t> CSimulator::Memory(SimProduct product, SimArea area) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return P(product).device->Memory().Area(area);
}

// Writes straight into device memory without command handling and without a save.
bool CSimulator::SetMemory(SimProduct product, SimArea area, size_t offset,
                           const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& target = P(product).device->Memory().Area(area);
  if (offset + bytes.size() > target.size()) return false;
  std::copy(bytes.begin(), bytes.end(), target.begin() + static_cast<long>(offset));
  return true;
}

std::vector<uint8_t> CSimulator::LastLightFrame(SimProduct product) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return P(product).device->LastLightFrame();
}

uint64_t CSimulator::LightFrameCount(SimProduct product) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return P(product).device->LightFrameCount();
}

uint64_t CSimulator::SoftwareLightingRequests(SimProduct product) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return P(product).device->SoftwareLightingRequests();
}

std::vector<uint8_t> CSimulator::HeadsetLastFrame() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return P(SimProduct::Headset).device->HeadsetLastFrame();
}

uint64_t CSimulator::HeadsetFrameCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return P(SimProduct::Headset).device->HeadsetFrameCount();
}

uint64_t CSimulator::PacketsReceived(SimProduct product) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return P(product).packets;
}

uint64_t CSimulator::CommandsReceived(SimProduct product, uint8_t command) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto& commands = P(product).commands;
  const auto it = commands.find(command);
  // A command never seen counts 0.
  return it == commands.end() ? 0 : it->second;
}

std::vector<uint8_t> CSimulator::CommandLog(SimProduct product) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return P(product).commandLog;
}

void CSimulator::ClearCommandLog(SimProduct product) {
  std::lock_guard<std::mutex> lock(mutex_);
  P(product).commandLog.clear();
}

size_t CSimulator::ConnectionCount(SimProduct product, bool receiver) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Link& link = P(product).links[receiver ? kReceiver : kCable];
  return link.node ? link.node->ConnectionCount() : 0;
}

bool CSimulator::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  return SaveLocked();
}

// Every device is marked saved before any writing. The unsaved flag is thus cleared even without a
// state file or after a failed write. Each product's memory is stored under its product name,
// indented by two spaces, with a trailing newline. The caller must hold mutex_.
bool CSimulator::SaveLocked() {
  for (SimProduct product : kAllSimProducts) P(product).device->MarkSaved();
  if (options_.stateFile.empty()) return true;
  Json::Value root(Json::objectValue);
  for (SimProduct product : kAllSimProducts)
    root[std::string(SimProductName(product))] = P(product).device->Memory().ToJson();
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  if (!WriteTextAtomically(options_.stateFile, Json::writeString(builder, root) + "\n")) {
    DebugOutputF("sim: cannot write state file %s", options_.stateFile.c_str());
    return false;
  }
  return true;
}

// Runs in the constructor before any node exists. A missing file silently keeps factory memory, an
// unparsable one is logged, and a product absent from the file keeps its factory memory.
void CSimulator::LoadState() {
  if (options_.stateFile.empty()) return;
  std::ifstream in(options_.stateFile, std::ios::binary);
  if (!in) return;
  Json::Value root;
  std::string errors;
  if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errors) || !root.isObject()) {
    DebugOutputF("sim: state file %s unreadable, starting from factory state",
                 options_.stateFile.c_str());
    return;
  }
  for (SimProduct product : kAllSimProducts) {
    const std::string name(SimProductName(product));
    if (root.isMember(name)) P(product).device->Memory().FromJson(root[name]);
  }
}
