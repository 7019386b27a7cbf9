/*
 * Connects to the capture companion over a non-blocking SOCK_SEQPACKET socket and exchanges
 * audiowire frames with it. fd_ is the only state: it is -1 when closed, and ReadFrame closes it
 * on a hang-up or an error, so later calls return kClosed. Each send encodes one frame and passes
 * it to SendBytes, which retries on EINTR and, when the socket is full, waits for room up to
 * kSendTimeoutMs at a time. Start and Stop chain three messages with &&, so the first failed send
 * ends the sequence.
 */
#include "audiorecord/client/audio_record_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/debug_output.h"

namespace {
// A send waits this long at most for room in the socket; the companion reads
// its control messages at once, so a full socket means it hangs.
constexpr int kSendTimeoutMs = 200;
}  // namespace

CAudioRecordClient::~CAudioRecordClient() { Close(); }

bool CAudioRecordClient::Connect(const std::string& socketPath) {
  // Any earlier connection is closed first, so a failed Connect leaves the client closed.
  Close();
  std::string path = socketPath;
  if (path.empty()) {
    std::string reason;
    const std::string folder = audiowire::ChannelFolder(&reason);
    if (folder.empty()) {
      DebugOutputF("audio companion: no private folder for its socket: %s", reason.c_str());
      return false;
    }
    path = audiowire::SocketPath(folder);
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must fit sun_path together with its terminating zero, which the memcpy copies.
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // A local connect completes at once or fails (EAGAIN: the companion's
  // backlog is full, which counts as not reachable now).
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void CAudioRecordClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

CAudioRecordClient::ReadResult CAudioRecordClient::ReadFrame(audiowire::Frame* frame) {
  if (fd_ < 0) return ReadResult::kClosed;
  uint8_t buffer[audiowire::kMaxFrameBytes];
  // With MSG_TRUNC, recv returns the datagram's full length. A datagram longer than the buffer
  // therefore shows up as got greater than sizeof(buffer), and the rest of it is discarded.
  const ssize_t got = ::recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT | MSG_TRUNC);
  if (got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return ReadResult::kNothing;
    Close();
    return ReadResult::kClosed;
  }
  // Zero bytes means the companion closed its end.
  if (got == 0) {
    Close();
    return ReadResult::kClosed;
  }
  if (static_cast<size_t>(got) > sizeof(buffer)) return ReadResult::kNothing;  // cut: refused
  auto decoded = audiowire::DecodeFrame({buffer, static_cast<size_t>(got)});
  // A malformed frame gives kNothing, so the caller keeps reading.
  if (!decoded) return ReadResult::kNothing;
  *frame = std::move(*decoded);
  return ReadResult::kFrame;
}

bool CAudioRecordClient::WaitReadable(int timeoutMs, int cancelFd) const {
  if (fd_ < 0) return false;
  // When cancelFd is negative, poll looks only at the first entry. Readiness of the cancel
  // descriptor alone, a timeout or a poll error all give false.
  pollfd fds[2] = {{fd_, POLLIN, 0}, {cancelFd, POLLIN, 0}};
  const int n = ::poll(fds, cancelFd >= 0 ? 2 : 1, timeoutMs);
  return n > 0 && fds[0].revents != 0;
}

bool CAudioRecordClient::SendBytes(const std::vector<uint8_t>& bytes) {
  if (fd_ < 0) return false;
  for (;;) {
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    // Any other result, including a short count or another errno, returns false.
    if (sent == static_cast<ssize_t>(bytes.size())) return true;
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{fd_, POLLOUT, 0};
      // Each wait lasts at most 200 ms, and a timeout ends the send with false.
      if (::poll(&pfd, 1, kSendTimeoutMs) > 0 && (pfd.revents & POLLOUT)) continue;
    }
    return false;
  }
}

bool CAudioRecordClient::SendMessage(int32_t id, int32_t value) {
  return SendBytes(audiowire::EncodeMessage(id, value));
}

bool CAudioRecordClient::SendStyle(int red, int green, int blue) {
  return SendBytes(audiowire::EncodeStyle(red, green, blue));
}

// The hello carries this process's id as its value.
bool CAudioRecordClient::Start() {
  return SendMessage(audiowire::kHello, static_cast<int32_t>(::getpid())) &&
         SendMessage(audiowire::kSubscribe) && SendMessage(audiowire::kCaptureOn);
}

bool CAudioRecordClient::Stop() {
  return SendMessage(audiowire::kUnsubscribe) && SendMessage(audiowire::kCaptureOff) &&
         SendMessage(audiowire::kQuit);
}
