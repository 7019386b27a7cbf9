#include "shell/music/audio_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/data_paths.h"
#include "platform/debug_output.h"
#include "platform/run_program.h"

extern char** environ;

namespace {

constexpr int kFirstConnectDelayMs = 20;
constexpr int kMaxConnectDelayMs = 640;

// Waits at most ms for the process behind pidfd to end (-1: no pidfd, no wait).
bool WaitForEnd(int pidfd, int ms) {
  if (pidfd < 0) return false;
  pollfd p{pidfd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, ms);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

}  // namespace

CAudioHelper::CAudioHelper(QObject* parent) : QObject(parent) {
  program_ = ExecutableFolder() + "/ruvemo-audiorecord";
  connectTimer_.setSingleShot(true);
  restartTimer_.setSingleShot(true);
  connect(&connectTimer_, &QTimer::timeout, this, [this] { OnConnectTimer(); });
  connect(&restartTimer_, &QTimer::timeout, this, [this] { OnRestartTimer(); });
}

CAudioHelper::~CAudioHelper() {
  if (wanted_ || child_ > 0 || Connected()) ReleaseAudioHelper();
}

void CAudioHelper::SetProgram(std::string path, std::vector<std::string> args) {
  program_ = std::move(path);
  args_ = std::move(args);
}

void CAudioHelper::SetWanted(bool wanted) {
  if (wanted == wanted_) return;
  wanted_ = wanted;
  if (wanted) {
    DebugOutput("music lighting: the capture companion is needed");
    restartDelayMs_ = kFirstRestartDelayMs;
    Bring();
    return;
  }
  DebugOutput("music lighting: no device needs the capture companion; it stops");
  restartTimer_.stop();
  connectTimer_.stop();
  if (Connected()) {
    client_.Stop();
    Disconnect();
  } else if (child_ > 0) {
    // Started but not answering yet: it ends on SIGTERM as on quit.
    ::kill(child_, SIGTERM);
  }
}

void CAudioHelper::Bring() {
  if (Connected() || child_ > 0 || restartTimer_.isActive()) return;
  if (!ConnectAudioHelper()) LaunchAudioHelper();
}

bool CAudioHelper::LaunchAudioHelper() {
  if (child_ > 0) return true;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The child starts with no signal blocked (ours may be, for the quit
  // handling) and every signal at its default.
  pid_t pid = -1;
  const int error = SpawnProgram(program_, args_, &actions, pid);
  posix_spawn_file_actions_destroy(&actions);
  ++launches_;
  if (error != 0) {
    DebugOutputF("Record open failed! %s: %s", program_.c_str(), std::strerror(error));
    if (!failureReported_) {
      failureReported_ = true;
      if (hooks_.onLaunchFailed) hooks_.onLaunchFailed();
    }
    // The hook may have run a modal loop in which the wish went away.
    if (wanted_) ScheduleRestart();
    return false;
  }
  child_ = pid;
  childStarted_ = std::chrono::steady_clock::now();
  // glibc's pidfd_open header has no C linkage for C++: the system call itself.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd_ >= 0) {
    ::fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
    childNotifier_ = std::make_unique<QSocketNotifier>(pidfd_, QSocketNotifier::Read);
    connect(childNotifier_.get(), &QSocketNotifier::activated, this, [this] { OnChildEnded(); });
  } else {
    DebugOutputF("music lighting: no pidfd for the companion (%s)", std::strerror(errno));
  }
  DebugOutputF("music lighting: companion %d started", static_cast<int>(pid));
  connectDelayMs_ = kFirstConnectDelayMs;
  connectTimer_.start(connectDelayMs_);
  return true;
}

bool CAudioHelper::ConnectAudioHelper() {
  if (Connected()) return true;
  if (!client_.Connect(socketPath_)) return false;
  if (!client_.Start()) {
    client_.Close();
    return false;
  }
  connectTimer_.stop();
  failureReported_ = false;
  socketNotifier_ = std::make_unique<QSocketNotifier>(client_.Fd(), QSocketNotifier::Read);
  connect(socketNotifier_.get(), &QSocketNotifier::activated, this, [this] { OnReadable(); });
  DebugOutput("music lighting: connected to the capture companion");
  if (hooks_.onConnected) hooks_.onConnected();
  return true;
}

void CAudioHelper::OnConnectTimer() {
  if (Connected() || child_ <= 0 || !wanted_) return;
  if (ConnectAudioHelper()) return;
  const auto waited = std::chrono::steady_clock::now() - childStarted_;
  if (waited >= std::chrono::milliseconds(kAnswerTimeoutMs)) {
    DebugOutputF("music lighting: companion %d does not answer; it is ended",
                 static_cast<int>(child_));
    ::kill(child_, SIGTERM);
    return;  // its end comes through the pidfd
  }
  connectDelayMs_ = std::min(connectDelayMs_ * 2, kMaxConnectDelayMs);
  connectTimer_.start(connectDelayMs_);
}

void CAudioHelper::OnReadable() {
  audiowire::Frame frame;
  // The notifier is level-triggered: what is left over comes round again.
  for (int i = 0; i < 64; ++i) {
    const CAudioRecordClient::ReadResult r = client_.ReadFrame(&frame);
    if (r == CAudioRecordClient::ReadResult::kFrame) {
      if (hooks_.onFrame) hooks_.onFrame(frame);
      if (!Connected()) return;  // the hook released the companion
      continue;
    }
    if (r == CAudioRecordClient::ReadResult::kClosed) {
      DebugOutput("music lighting: the capture companion hung up");
      Disconnect();
      // Our own child's end comes through its pidfd; another program's
      // companion is replaced by ours.
      if (child_ <= 0 && wanted_) ScheduleRestart();
    }
    return;
  }
}

void CAudioHelper::Disconnect() {
  socketNotifier_.reset();
  client_.Close();
}

bool CAudioHelper::ReapChild(int* status) {
  if (child_ <= 0) return false;
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    // Not our child any more (reaped elsewhere): nothing left to wait for.
    *status = -1;
    return true;
  }
  if (info.si_pid == 0) return false;
  *status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  return true;
}

void CAudioHelper::ForgetChild() {
  childNotifier_.reset();
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  child_ = -1;
}

void CAudioHelper::OnChildEnded() {
  int status = 0;
  if (!ReapChild(&status)) return;
  const pid_t pid = child_;
  const auto lived = std::chrono::steady_clock::now() - childStarted_;
  ForgetChild();
  connectTimer_.stop();
  DebugOutputF("music lighting: companion %d ended with %d", static_cast<int>(pid), status);
  if (Connected()) Disconnect();
  if (!wanted_) return;
  // A healthy companion that ended is started again at once-ish; one that
  // keeps dying waits longer each time.
  if (lived >= std::chrono::milliseconds(kMaxRestartDelayMs))
    restartDelayMs_ = kFirstRestartDelayMs;
  // Status 0 at once: another companion runs in this session; use it.
  if (status == 0 && ConnectAudioHelper()) return;
  ScheduleRestart();
}

void CAudioHelper::ScheduleRestart() {
  if (restartTimer_.isActive()) return;
  DebugOutputF("music lighting: the companion starts again in %d ms", restartDelayMs_);
  restartTimer_.start(restartDelayMs_);
  restartDelayMs_ = std::min(restartDelayMs_ * 2, kMaxRestartDelayMs);
}

void CAudioHelper::OnRestartTimer() {
  if (wanted_) Bring();
}

void CAudioHelper::ReleaseAudioHelper(int waitMs) {
  wanted_ = false;
  restartTimer_.stop();
  connectTimer_.stop();
  if (Connected()) {
    client_.Stop();
    Disconnect();
  }
  if (child_ > 0) {
    int status = 0;
    if (!(WaitForEnd(pidfd_, waitMs) && ReapChild(&status))) {
      DebugOutputF("music lighting: companion %d still runs; it is terminated",
                   static_cast<int>(child_));
      ::kill(child_, SIGTERM);
      if (!(WaitForEnd(pidfd_, 1000) && ReapChild(&status))) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, &status, 0);  // a killed process ends at once
      }
    }
    ForgetChild();
  }
  DebugOutput("AudioDaemonThreadPrc stop");
}

bool CAudioHelper::SendMessage(int32_t id, int32_t value) {
  return Connected() && client_.SendMessage(id, value);
}

bool CAudioHelper::SendStyle(int red, int green, int blue) {
  return Connected() && client_.SendStyle(red, green, blue);
}
