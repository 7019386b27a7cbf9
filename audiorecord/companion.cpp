/*
 * Runs the capture companion's end of the channel on a PulseAudio main loop. Open takes an
 * exclusive flock on the lock file, then binds and listens on the socket. Accept adds same-user
 * connections, each with an input event that feeds ReadClient and then Handle. Handle updates the
 * client flags and captureOn_, and UpdateSource keeps the audio source on only while capture is on
 * and some client is subscribed. Packets from the assembler queue in pending_, and Flush sends
 * them to every subscriber. Quit acts once, and quitting_ then stops further reads and source
 * updates.
 */
#include "audiorecord/companion.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/debug_output.h"

namespace {
// A program that reads late finds at most this much waiting: about eight
// packets (80 ms). Later packets are dropped for it, never queued.
constexpr int kSendBufferBytes = 32 * 1024;
// Connections beyond this count are closed as soon as they are accepted.
constexpr size_t kMaxClients = 16;
}  // namespace

// owner lets the static event callback reach the companion, and event is freed in RemoveClient.
struct CCompanion::Client {
  CCompanion* owner = nullptr;
  int fd = -1;
  pa_io_event* event = nullptr;
  bool program = false;     // said hello: the companion lives while one is connected
  bool subscribed = false;  // gets the packets
};

CCompanion::CCompanion(pa_mainloop_api* api)
    : api_(api), assembler_([this](const SpectrumArray& spectrum, const LevelArray& levels) {
        Broadcast(audiowire::EncodeFrame(audiowire::kSpectrumFrame, spectrum),
                  audiowire::EncodeFrame(audiowire::kLevelFrame, levels));
      }) {}

// quitting_ is set first, so RemoveClient neither updates the source nor calls Quit for each
// connection removed.
CCompanion::~CCompanion() {
  quitting_ = true;  // the loop has ended: closing the connections ends nothing more
  while (!clients_.empty()) RemoveClient(clients_.back().get());
  if (listenEvent_) api_->io_free(listenEvent_);
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(socketPath_.c_str());  // ours: the lock is still held here
  }
  if (lockFd_ >= 0) ::close(lockFd_);
}

CCompanion::OpenResult CCompanion::Open(const std::string& folder, std::string* reason) {
  const std::string lockPath = audiowire::LockPath(folder);
  // O_NOFOLLOW refuses a lock path that is a symbolic link. The descriptor stays open for the life
  // of the object, which keeps the lock held.
  lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd_ < 0) {
    *reason = "cannot open " + lockPath + ": " + std::strerror(errno);
    return OpenResult::kFailed;
  }
  // The lock is taken without waiting. EWOULDBLOCK means another process holds it, which is
  // reported as kAlreadyRunning.
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    *reason = held ? "another companion runs in this session"
                   : "cannot lock " + lockPath + ": " + std::strerror(errno);
    ::close(lockFd_);
    lockFd_ = -1;
    return held ? OpenResult::kAlreadyRunning : OpenResult::kFailed;
  }
  // With the lock held, a socket file left there belongs to a companion that died.
  socketPath_ = audiowire::SocketPath(folder);
  ::unlink(socketPath_.c_str());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // After this point a failure returns with the lock and any socket still open, and the destructor
  // closes them.
  if (socketPath_.size() >= sizeof(address.sun_path)) {
    *reason = "socket path too long: " + socketPath_;
    return OpenResult::kFailed;
  }
  std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
  // The socket is bound, restricted to mode 0600, and then listens with a backlog of 8.
  listenFd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0 ||
      ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::chmod(socketPath_.c_str(), 0600) != 0 || ::listen(listenFd_, 8) != 0) {
    *reason = "cannot listen on " + socketPath_ + ": " + std::strerror(errno);
    return OpenResult::kFailed;
  }
  listenEvent_ = api_->io_new(api_, listenFd_, PA_IO_EVENT_INPUT, &OnListenEvent, this);
  return OpenResult::kListening;
}

// sourceActive_ is reset so that UpdateSource turns the new source on if capture is wanted.
void CCompanion::SetSource(IAudioSource* source) {
  source_ = source;
  sourceActive_ = false;
  UpdateSource();
}

void CCompanion::OnSamples(std::span<const float> mono) { assembler_.Push(mono); }

void CCompanion::OnListenEvent(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t,
                               void* self) {
  static_cast<CCompanion*>(self)->Accept();
}

void CCompanion::OnClientEvent(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t flags,
                               void* data) {
  auto* client = static_cast<Client*>(data);
  // On a hang-up or an error, the datagrams still queued are read first. ReadClient returns false
  // when it has already removed the client, so RemoveClient runs only once.
  if (flags & (PA_IO_EVENT_HANGUP | PA_IO_EVENT_ERROR)) {
    // Take what was sent before the hang-up first (a final quit, for example).
    CCompanion* owner = client->owner;
    if (owner->ReadClient(client)) owner->RemoveClient(client);
    return;
  }
  client->owner->ReadClient(client);
}

void CCompanion::Accept() {
  for (;;) {
    // Connections are accepted until accept4 fails, which ends the loop whatever the error.
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // EAGAIN: all taken
    ucred peer{};
    socklen_t length = sizeof(peer);
    // SO_PEERCRED gives the connecting process's uid, and only this user's processes are kept.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid() ||
        clients_.size() >= kMaxClients) {
      DebugOutput("audio companion: connection refused");
      ::close(fd);
      continue;
    }
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof(kSendBufferBytes));
    auto client = std::make_unique<Client>();
    client->owner = this;
    client->fd = fd;
    client->event = api_->io_new(api_, fd, PA_IO_EVENT_INPUT, &OnClientEvent, client.get());
    clients_.push_back(std::move(client));
  }
}

// Datagrams are read until the socket is empty, and the function returns false only when it
// removed the client after zero bytes or an error. The loop stops once quitting_ is set, for
// example after a quit message, leaving the rest unread.
bool CCompanion::ReadClient(Client* client) {
  uint8_t buffer[audiowire::kMaxFrameBytes];
  while (!quitting_) {
    const ssize_t got = ::recv(client->fd, buffer, sizeof(buffer), MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) {
      RemoveClient(client);
      return false;
    }
    // A truncated datagram is skipped and reading continues.
    if (static_cast<size_t>(got) > sizeof(buffer)) continue;  // longer than any frame of ours
    if (auto frame = audiowire::DecodeFrame({buffer, static_cast<size_t>(got)}))
      Handle(client, *frame);
  }
  return true;
}

void CCompanion::Handle(Client* client, const audiowire::Frame& frame) {
  // DecodeFrame has already checked that a style frame has 3 values and a message has 2, so these
  // indexes are in range.
  if (frame.type == audiowire::kStyleFrame) {
    assembler_.Meter().SetStyle(frame.values[0], frame.values[1], frame.values[2]);
    return;
  }
  if (frame.type != audiowire::kMessageFrame) return;
  const int32_t value = frame.values[1];
  switch (frame.values[0]) {
    case audiowire::kHello:
      client->program = true;
      DebugOutputF("audio companion: program %d connected", value);
      break;
    case audiowire::kSubscribe:
      client->subscribed = true;
      break;
    case audiowire::kUnsubscribe:
      client->subscribed = false;
      break;
    case audiowire::kCaptureOn:
      captureOn_ = true;
      break;
    case audiowire::kCaptureOff:
      captureOn_ = false;
      break;
    case audiowire::kQuit:
      Quit("asked to quit");
      return;
    case audiowire::kBackgroundRed:
    case audiowire::kBackgroundGreen:
    case audiowire::kBackgroundBlue:
      // The colour index is the id minus kBackgroundRed: red 0, green 1, blue 2.
      assembler_.Meter().SetBackground(frame.values[0] - audiowire::kBackgroundRed, value);
      break;
    // Unknown ids return without updating the source.
    default:
      return;
  }
  UpdateSource();
}

// erase_if destroys the Client, so only wasProgram, read beforehand, is used afterwards. The
// companion quits when the last connection that said hello leaves, not when other connections
// leave.
void CCompanion::RemoveClient(Client* client) {
  const bool wasProgram = client->program;
  if (client->event) api_->io_free(client->event);
  if (client->fd >= 0) ::close(client->fd);
  client->fd = -1;
  std::erase_if(clients_, [client](const auto& c) { return c.get() == client; });
  if (quitting_) return;
  UpdateSource();
  const bool programLeft =
      std::any_of(clients_.begin(), clients_.end(), [](const auto& c) { return c->program; });
  if (wasProgram && !programLeft) Quit("the program closed its connection");
}

// At most 16 packets, eight pairs, wait in the queue. With 16 waiting, the oldest pair is dropped
// before the new pair is added.
void CCompanion::Broadcast(std::vector<uint8_t> spectrum, std::vector<uint8_t> levels) {
  // More than this many waiting means nobody flushes: the oldest go.
  constexpr size_t kMaxPending = 16;
  if (pending_.size() + 2 > kMaxPending) pending_.erase(pending_.begin(), pending_.begin() + 2);
  pending_.push_back(std::move(spectrum));
  pending_.push_back(std::move(levels));
  if (!batching_) Flush();
}

// While batching, packets accumulate in the queue, and turning batching off sends them all.
void CCompanion::SetBatching(bool batching) {
  batching_ = batching;
  if (!batching_) Flush();
}

void CCompanion::Flush() {
  if (pending_.empty()) return;
  // All packets in one call per subscriber, so a reader finds them together
  // and wakes once.
  std::vector<iovec> parts(pending_.size());
  std::vector<mmsghdr> messages(pending_.size());
  for (size_t i = 0; i < pending_.size(); ++i) {
    parts[i] = {pending_[i].data(), pending_[i].size()};
    messages[i] = {};
    messages[i].msg_hdr.msg_iov = &parts[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  for (const auto& client : clients_) {
    if (!client->subscribed || client->fd < 0) continue;
    // A full socket means the program is behind: what does not fit is
    // dropped for it. Errors show up as a hang-up on its read event.
    ::sendmmsg(client->fd, messages.data(), static_cast<unsigned>(messages.size()),
               MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  pending_.clear();
}

// SetActive is called only when the wanted state differs from the one last set.
void CCompanion::UpdateSource() {
  const bool want =
      !quitting_ && captureOn_ &&
      std::any_of(clients_.begin(), clients_.end(), [](const auto& c) { return c->subscribed; });
  if (source_ && want != sourceActive_) {
    sourceActive_ = want;
    source_->SetActive(want);
  }
}

// Quit stops the source and asks the main loop to end with status 0. The object itself lives on
// until its destructor runs.
void CCompanion::Quit(const char* why) {
  if (quitting_) return;
  DebugOutputF("audio companion: ending, %s", why);
  quitting_ = true;
  if (source_ && sourceActive_) source_->SetActive(false);
  sourceActive_ = false;
  api_->quit(api_, 0);
}
