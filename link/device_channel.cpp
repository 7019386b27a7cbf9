/*
 * Carries command packets to the device over the wired or the receiver HID record and turns
 * replies into result codes. Block reads and writes describe a Transfer, and Chunked sends it
 * chunk by chunk through LockedExchange, which may take the command or light lock. ExchangePacket
 * then holds ioLock_ across the write and the reads until the matching reply arrives or the
 * deadline passes. BeginConfig opens a per-thread batch and EndConfig closes it; the first
 * no-reply or write failure recorded there makes that thread's later exchanges return the same
 * code unsent.
 */
#include "link/device_channel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/debug_output.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wired exchanges wait up to one second; the receiver gets five seconds, or half a second for
// quiet exchanges such as streamed light frames.
constexpr uint32_t kWiredTimeoutMs = 1000;
constexpr uint32_t kDongleTimeoutMs = 5000;
constexpr uint32_t kDongleQuietTimeoutMs = 500;
constexpr auto kEndConfigPause = std::chrono::milliseconds(10);

void TracePacket(const char* title, const uint8_t* bytes, uint32_t length) {
  uint8_t packet[kPacketSize] = {};
  // Copying into a zero-filled packet means a buffer shorter than 64 bytes is traced with zeros
  // after its end.
  std::memcpy(packet, bytes, std::min(length, kPacketSize));
  DebugOutput(title);
  DebugOutput(FormatTraceLine(packet));
  DebugOutput(FormatTraceLine(packet + 32));
}

// Counts an exchange as running for as long as it lives.
class BusyScope {
 public:
  // Every ExchangePacket call holds one of these, so the counter is non-zero while any exchange on
  // any thread is running.
  explicit BusyScope(std::atomic<int>& busy) : busy_(busy) { busy_.fetch_add(1); }
  ~BusyScope() { busy_.fetch_sub(1); }

 private:
  std::atomic<int>& busy_;
};

// The live interface's reply wait for as long as it lives.
class ReplyWait {
 public:
  // The copy operations are deleted so the wait is ended exactly once, by the destructor.
  explicit ReplyWait(CHidDevice& hid) : hid_(hid) { hid_.BeginReplyWait(); }
  ~ReplyWait() { hid_.EndReplyWait(); }
  ReplyWait(const ReplyWait&) = delete;
  ReplyWait& operator=(const ReplyWait&) = delete;

 private:
  CHidDevice& hid_;
};

// Only byte 7 is looked at; any value other than the two error codes counts as success.
int StatusResult(const uint8_t* reply) {
  if (reply[7] == kReplyStatusFF) return kCommandStatusFF;
  if (reply[7] == kReplyStatusFE) return kCommandStatusFE;
  return kCommandSuccess;
}

}  // namespace

CDeviceChannel::~CDeviceChannel() { SetOpen(false); }

bool CDeviceChannel::OpenRecord(bool receiver, const std::string& path, int mode) {
  // Holding ioLock_ keeps a record from being closed and reopened in the middle of another
  // thread's exchange.
  std::lock_guard<std::recursive_mutex> io(ioLock_);
  CHidDevice& record = receiver ? dongle_ : wired_;
  record.Close();
  if (!record.Open(path, true, true, true, false)) return false;
  // A mode of 0 keeps the current connection mode.
  if (mode != 0) SetConnectionMode(mode);
  NoteOtherTraffic();
  SetOpen(true);
  return true;
}

void CDeviceChannel::NoteOtherTraffic() {
  otherTraffic_.fetch_add(1);
  if (otherTrafficHook_) otherTrafficHook_();
}

void CDeviceChannel::SetConnectionMode(int mode) {
  // Only mode 2 selects the receiver with 24-byte payloads; every other value selects wired with
  // 56.
  const bool dongle = mode == 2;
  dongleMode_.store(dongle ? 1 : 0);
  payload_.store(dongle ? kDonglePayload : kWiredPayload);
}

bool CDeviceChannel::SetBlockSize(uint16_t size) {
  // A size above 512 is refused and leaves the current block size unchanged.
  if (size > kMaxBlockSize) return false;
  blockSize_.store(size);
  return true;
}

int CDeviceChannel::Exchange(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                             uint32_t replyLength, uint32_t* bytesRead) {
  return ExchangePacket(request, requestLength, reply, replyLength, bytesRead, false);
}

int CDeviceChannel::ExchangeQuiet(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                  uint32_t replyLength, uint32_t* bytesRead) {
  return ExchangePacket(request, requestLength, reply, replyLength, bytesRead, true);
}

int CDeviceChannel::ExchangePacket(const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                                   uint32_t replyLength, uint32_t* bytesRead, bool quiet) {
  BusyScope busy(busy_);
  // bytesRead is cleared first so every early return reports no bytes read.
  if (bytesRead != nullptr) *bytesRead = 0;
  if (!IsOpen() || request == nullptr || reply == nullptr || replyLength == 0)
    return kCommandNoReply;

  uint8_t packet[kPacketSize] = {};
  // A shorter request is padded with zeros to a full packet; anything past 64 bytes is ignored.
  std::memcpy(packet, request, std::min(requestLength, kPacketSize));
  const uint8_t command = packet[3];
  // Streamed light frames are not counted as other traffic; every other command is.
  if (command != kCmdStreamLightFrame) NoteOtherTraffic();
  // The reply is zeroed before the batch check, so even a stopped exchange leaves no stale bytes
  // in it.
  std::memset(reply, 0, replyLength);
  // If this thread's batch has already stopped, the recorded failure is returned and nothing is
  // written.
  if (const int stopped = StoppedBatchResult(); stopped != kCommandSuccess) return stopped;
  if (!quiet) TracePacket("命令", packet, kPacketSize);

  const bool dongle = IsDongleMode();
  const uint32_t timeout =
      dongle ? (quiet ? kDongleQuietTimeoutMs : kDongleTimeoutMs) : kWiredTimeoutMs;
  int result = kCommandNoReply;
  {
    // The write and its reply reads stay together: another thread's request
    // must not slip in between and take this request's reply.
    std::lock_guard<std::recursive_mutex> io(ioLock_);
    CHidDevice& hid = LiveInterface();
    // What came before the request cannot be its reply; what comes after it
    // is read here, waking no other thread that reads the node.
    ReplyWait wait(hid);
    if (!hid.WriteReport(packet, kPacketSize, nullptr, timeout)) {
      NoteExchangeResult(kCommandWriteFailed, command);
      return kCommandWriteFailed;
    }
    // One time-out for the whole wait, however many strays come meanwhile.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    uint8_t answer[kPacketSize];
    for (;;) {
      // Rounding up keeps a remainder under a millisecond from becoming 0, so the last fraction of
      // the wait still gets a read.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      std::memset(answer, 0, sizeof answer);
      uint32_t got = 0;
      if (!hid.ReadReport(answer, kPacketSize, &got, static_cast<uint32_t>(left))) break;
      // A report echoing bytes 3 to 6 is the reply. This test runs first, so the wireless-link
      // query, whose code is also 0xAA, is matched here and never taken as unreachable.
      if (ReplyAnswers(packet, answer)) {
        result = kCommandSuccess;
      } else if (dongle && answer[3] == kDongleNoDevice && command != kDongleNoDevice) {
        // The receiver answers for a device it cannot reach.
        result = kCommandUnreachable;
      } else {
        DebugOutputF(
            "channel: discarded a report %02x len %u offset %u while waiting for %02x "
            "len %u offset %u",
            answer[3], answer[4], answer[5] | (answer[6] << 8), command, packet[4],
            packet[5] | (packet[6] << 8));
        // The stray is dropped and the loop reads again with whatever time is left.
        continue;
      }
      // At most 64 bytes are copied, and bytesRead is capped at replyLength. Example: 64 bytes got
      // with a 34-byte buffer reports 34.
      std::memcpy(reply, answer, std::min(replyLength, kPacketSize));
      if (bytesRead != nullptr) *bytesRead = std::min(got, replyLength);
      break;
    }
  }
  // The result is still kCommandNoReply here when the deadline passed or a read failed before a
  // matching report.
  NoteExchangeResult(result, command);
  if (!quiet) TracePacket("返回", reply, replyLength);
  return result;
}

void CDeviceChannel::OpenBatch() {
  std::lock_guard<std::mutex> lock(batchLock_);
  const auto self = std::this_thread::get_id();
  // A thread has at most one batch; opening it again clears an earlier failure instead of adding
  // an entry.
  for (Batch& b : batches_)
    if (b.thread == self) {
      b.failure = kCommandSuccess;
      return;
    }
  batches_.push_back({self, kCommandSuccess});
}

int CDeviceChannel::CloseBatch() {
  std::lock_guard<std::mutex> lock(batchLock_);
  const auto self = std::this_thread::get_id();
  for (auto it = batches_.begin(); it != batches_.end(); ++it)
    if (it->thread == self) {
      // Closing hands back the batch's first recorded failure and removes the batch; a thread
      // without a batch gets success.
      const int failure = it->failure;
      batches_.erase(it);
      return failure;
    }
  return kCommandSuccess;
}

int CDeviceChannel::StoppedBatchResult() {
  std::lock_guard<std::mutex> lock(batchLock_);
  const auto self = std::this_thread::get_id();
  for (const Batch& b : batches_)
    if (b.thread == self) return b.failure;
  return kCommandSuccess;
}

void CDeviceChannel::NoteExchangeResult(int result, uint8_t command) {
  // Only a missing reply or a failed write stops a batch; error statuses and unreachable results
  // do not.
  if (result != kCommandNoReply && result != kCommandWriteFailed) return;
  std::lock_guard<std::mutex> lock(batchLock_);
  const auto self = std::this_thread::get_id();
  for (Batch& b : batches_)
    if (b.thread == self && b.failure == kCommandSuccess) {
      b.failure = result;
      DebugOutputF("channel: command %02x %s; the rest of its batch is not sent", command,
                   result == kCommandNoReply ? "got no reply" : "could not be sent");
    }
}

int CDeviceChannel::LockedExchange(LockKind lock, const uint8_t* request, uint8_t* reply,
                                   bool quiet) {
  // With LockKind::None, held stays empty and the exchange runs under neither lock. The locks are
  // recursive, so a thread that already holds one can re-enter.
  std::unique_lock<std::recursive_mutex> held;
  if (lock == LockKind::Command)
    held = std::unique_lock<std::recursive_mutex>(commandLock_);
  else if (lock == LockKind::Light)
    held = std::unique_lock<std::recursive_mutex>(lightLock_);
  return quiet ? ExchangeQuiet(request, kPacketSize, reply, kPacketSize, nullptr)
               : Exchange(request, kPacketSize, reply, kPacketSize, nullptr);
}

int CDeviceChannel::SinglePacket(uint8_t command, uint8_t* reply, uint8_t length, uint16_t offset) {
  const CommandPacket request = MakeRequest(command, length, offset);
  uint8_t local[kPacketSize] = {};
  // A null reply still needs somewhere to land for the status check, so a local buffer takes it.
  uint8_t* answer = reply != nullptr ? reply : local;
  const int result = LockedExchange(LockKind::Command, request.data(), answer, false);
  // A transport failure is returned as is; only a received reply has its status byte checked.
  if (result != kCommandSuccess) return result;
  return StatusResult(answer);
}

CDeviceChannel::Transfer CDeviceChannel::MakeTransfer(uint8_t command, uint32_t total,
                                                      uint64_t base) const {
  Transfer t;
  t.command = command;
  t.total = total;
  t.step = PayloadPerPacket();
  t.base = base;
  return t;
}

int CDeviceChannel::Chunked(const Transfer& t) {
  // An empty transfer succeeds without any traffic. In the range check, base 0xFFC0 with total
  // 0x40 ends exactly at 0x10000 and passes, while total 0x41 is refused.
  if (t.total == 0) return kCommandSuccess;
  // Offsets past 0xFFFF would wrap to 0 and touch the start of the device's
  // memory instead.
  if (t.base + t.total > kOffsetLimit) return kCommandBadRange;
  const uint64_t base = t.base;
  const std::vector<CommandPacket> requests = BuildChunkRequests(
      t.command, t.source, t.total, t.step,
      [base](uint32_t position) { return static_cast<uint16_t>(base + position); });
  // The same layout again gives each request's position and length for copying its reply data.
  // Example: 34 bytes with a step of 24 go as {0,24} then {24,10}.
  const std::vector<ChunkSpan> chunks = ChunkLayout(t.total, t.step);
  uint8_t reply[kPacketSize];
  for (size_t i = 0; i < requests.size(); ++i) {
    // A skipped chunk is never sent, only counted, and the remaining chunks are still tried.
    if (t.skipWhileBusy && IsBusy()) {
      // Another exchange is running: this chunk of the frame is dropped.
      DebugOutput("放弃灯光数据");
      if (t.skipped != nullptr) ++*t.skipped;
      continue;
    }
    const int result = LockedExchange(t.lock, requests[i].data(), reply, t.quiet);
    // The first failed chunk ends the transfer. Chunks already sent stay written, and reply data
    // already copied stays in destination.
    if (result != kCommandSuccess) return result;
    const int status = StatusResult(reply);
    if (status != kCommandSuccess) return status;
    if (t.destination != nullptr)
      std::memcpy(t.destination + chunks[i].position, reply + kPacketDataOffset, chunks[i].length);
  }
  return kCommandSuccess;
}

int CDeviceChannel::BeginConfig() {
  // The batch opens before the begin command is sent, so a time-out on that command already stops
  // the batch.
  OpenBatch();
  return SinglePacket(kCmdBeginConfig);
}

int CDeviceChannel::EndConfig() {
  // A stopped batch returns its failure and the end command is not sent. The batch is removed
  // either way, so the end command itself runs outside any batch.
  if (const int stopped = CloseBatch(); stopped != kCommandSuccess) return stopped;
  std::this_thread::sleep_for(kEndConfigPause);
  return SinglePacket(kCmdEndConfig);
}

int CDeviceChannel::ReadDeviceInfo(uint8_t* destination) {
  if (destination == nullptr) return kCommandNoReply;
  // Collected apart and handed over only when every chunk arrived.
  uint8_t block[kDeviceInfoSize] = {};
  Transfer t = MakeTransfer(kCmdReadDeviceInfo, kDeviceInfoSize);
  t.destination = block;
  const int result = Chunked(t);
  if (result == kCommandSuccess) std::memcpy(destination, block, kDeviceInfoSize);
  return result;
}

int CDeviceChannel::ReadParameters(uint8_t* destination, uint32_t length, uint32_t base) {
  if (destination == nullptr) return kCommandNoReply;
  Transfer t = MakeTransfer(kCmdReadParameters, length, base);
  t.destination = destination;
  return Chunked(t);
}

int CDeviceChannel::WriteParameters(const uint8_t* source, uint32_t length, uint32_t base) {
  if (source == nullptr) return kCommandNoReply;
  Transfer t = MakeTransfer(kCmdWriteParameters, length, base);
  t.source = source;
  return Chunked(t);
}

int CDeviceChannel::ReadKeyTable(uint8_t* destination) {
  if (destination == nullptr) return kCommandNoReply;
  Transfer t = MakeTransfer(kCmdReadKeyTable, BlockSize());
  t.destination = destination;
  return Chunked(t);
}

int CDeviceChannel::WriteKeyTableCommand(uint8_t command, const uint8_t* source, int page) {
  if (page != 0) return kCommandBadPage;
  if (source == nullptr) return kCommandNoReply;
  // Only page 0 gets past the check above, so the base is always 0.
  Transfer t = MakeTransfer(command, BlockSize(), static_cast<uint64_t>(page) * 512);
  t.source = source;
  return Chunked(t);
}

int CDeviceChannel::WriteKeyTable(const uint8_t* source, int page) {
  return WriteKeyTableCommand(kCmdWriteKeyTable, source, page);
}

int CDeviceChannel::WriteFnKeyTable(const uint8_t* source, int page) {
  return WriteKeyTableCommand(kCmdWriteFnKeyTable, source, page);
}

int CDeviceChannel::ReadLightTable(uint8_t* destination, uint32_t length, uint32_t index,
                                   uint32_t stride) {
  if (destination == nullptr) return kCommandNoReply;
  // The product is formed in 64 bits, so it cannot wrap before Chunked's range check. Example:
  // index 3 with stride 200 starts at offset 600.
  Transfer t = MakeTransfer(kCmdReadLightTable, length, uint64_t{index} * stride);
  t.destination = destination;
  return Chunked(t);
}

int CDeviceChannel::WriteLightTable(const uint8_t* source, uint32_t length, uint32_t index,
                                    uint32_t stride) {
  if (source == nullptr) return kCommandNoReply;
  Transfer t = MakeTransfer(kCmdWriteLightTable, length, uint64_t{index} * stride);
  t.source = source;
  // This is the same light lock that StreamLightFrame takes for its chunks.
  t.lock = LockKind::Light;
  return Chunked(t);
}

int CDeviceChannel::StreamLightFrame(const uint8_t* source, uint32_t length, bool* whole) {
  if (whole != nullptr) *whole = false;
  if (source == nullptr) return kCommandNoReply;
  Transfer t = MakeTransfer(kCmdStreamLightFrame, length);
  uint32_t skipped = 0;
  t.source = source;
  t.lock = LockKind::Light;
  // Quiet exchanges are not traced and, on the receiver, wait only half a second.
  t.quiet = true;
  t.skipWhileBusy = true;
  t.skipped = &skipped;
  const int result = Chunked(t);
  // whole is true only when no chunk was skipped and every chunk succeeded; a dropped chunk gives
  // success with whole false.
  if (whole != nullptr) *whole = result == kCommandSuccess && skipped == 0;
  return result;
}

int CDeviceChannel::WriteMacroData(const uint8_t* source, uint32_t length) {
  if (source == nullptr) return kCommandNoReply;
  Transfer t = MakeTransfer(kCmdWriteMacroData, length);
  t.source = source;
  return Chunked(t);
}

int CDeviceChannel::WriteShootData(const uint8_t* source, uint32_t length) {
  if (source == nullptr) return kCommandNoReply;
  Transfer t = MakeTransfer(kCmdWriteShootData, length);
  t.source = source;
  t.step = kShootChunkSize;  // whatever the connection
  t.lock = LockKind::None;
  return Chunked(t);
}

int CDeviceChannel::ReadStatus(uint8_t* destination, uint32_t length, uint16_t offset) {
  if (destination == nullptr) return kCommandNoReply;
  // One packet carries at most 56 data bytes.
  length = std::min<uint32_t>(length, kPacketSize - kPacketDataOffset);
  uint8_t reply[kPacketSize] = {};
  // Example: a length of 80 is cut to 56, which goes out as the chunk length byte.
  const int result = SinglePacket(kCmdReadStatus, reply, static_cast<uint8_t>(length), offset);
  if (result == kCommandSuccess) std::memcpy(destination, reply + kPacketDataOffset, length);
  return result;
}

int CDeviceChannel::ReadLedIndexTable(uint8_t* destination) {
  if (destination == nullptr) return kCommandNoReply;
  // Integer division: a block size of 512 reads 170 bytes.
  Transfer t = MakeTransfer(kCmdReadLedIndexTable, BlockSize() / 3u);
  t.destination = destination;
  return Chunked(t);
}

int CDeviceChannel::EnableSoftwareLighting() { return SinglePacket(kCmdEnableSoftwareLighting); }

bool CDeviceChannel::QueryWirelessLink() {
  // On the wired connection this reports true without sending anything.
  if (!IsDongleMode()) return true;
  // After a time-out the receiver is not asked again within the same batch.
  if (StoppedBatchResult() != kCommandSuccess) {
    // The stopped batch is closed here, so a later EndConfig does not see its failure.
    CloseBatch();
    return false;
  }
  uint8_t reply[kPacketSize] = {};
  if (SinglePacket(kCmdQueryWirelessLink, reply) != kCommandSuccess) return false;
  // The link counts as up only when the first data byte of the reply is 0xFF.
  return reply[kPacketDataOffset] == 0xFF;
}
