// The application in front where the desktop does not tell: a linked program
// counts as in front from its start until it ends. The kernel reports an open
// of the executable at each execve to an inotify watch on the file; a pidfd
// per process tells its end. Neither needs privileges.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/front_app.h"
#include "platform/front_app_thread.h"
#include "platform/process_exe.h"

namespace {

// An execve opens the file before the process's exe link points at it: when
// a scan right after the open finds nothing new, it is tried again a few
// times, and only then.
constexpr int kRescanMs = 20;
constexpr int kRescans = 10;

// The program a link names, found in PATH or as an absolute path, with the
// symbolic links resolved as /proc shows executables.
std::string ResolveProgram(const std::string& program) {
  if (program.empty()) return {};
  std::vector<std::string> candidates;
  if (program.find('/') != std::string::npos) {
    if (program[0] == '/') candidates.push_back(program);
  } else {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
      if (!folder.empty() && folder[0] == '/') candidates.push_back(folder + "/" + program);
  }
  for (const std::string& candidate : candidates) {
    if (::access(candidate.c_str(), X_OK) != 0) continue;
    char resolved[PATH_MAX];
    if (::realpath(candidate.c_str(), resolved) != nullptr) return resolved;
  }
  return {};
}

// When the process started, in clock ticks since boot (field 22 of stat);
// 0 when it is gone.
unsigned long long StartTime(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // The command name in parentheses may hold spaces: fields count from its end.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  return 0;
}

int PidfdOpen(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

class CProcessFrontAppWatcher : public CFrontAppThread {
 public:
  explicit CProcessFrontAppWatcher(std::vector<DesktopApp> apps) : apps_(std::move(apps)) {}
  ~CProcessFrontAppWatcher() override { Stop(); }
  FrontAppMethod Method() const override { return FrontAppMethod::kProcesses; }
  void SetLinkedApps(const std::vector<std::string>& links) override {
    {
      std::lock_guard<std::mutex> lock(linksMutex_);
      links_ = links;
      linksChanged_ = true;
    }
    Wake();
  }

 protected:
  bool Open() override;
  void Run() override;
  void Close() override;

 private:
  // A linked executable and the identity a front of it reports.
  struct Program {
    std::string link;
    std::string appId;  // the desktop app the link names, else empty
    int watch = -1;
  };
  struct Process {
    int pid = 0;
    int pidfd = -1;
    unsigned long long started = 0;
    std::string path;
  };

  void ApplyLinks(const std::vector<std::string>& links);
  bool Scan();  // true when it found a new process
  void DropEnded(const std::vector<pollfd>& fds);
  void DropProcess(size_t index);
  FrontApp Front() const;

  std::vector<DesktopApp> apps_;
  std::mutex linksMutex_;
  std::vector<std::string> links_;  // guarded by linksMutex_
  bool linksChanged_ = false;       // guarded by linksMutex_

  // The watcher's thread only, from Open() on.
  int inotifyFd_ = -1;
  std::map<std::string, Program> programs_;  // by resolved path
  std::vector<Process> processes_;
};

bool CProcessFrontAppWatcher::Open() {
  inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd_ < 0) {
    DebugOutputF("front app: no inotify: %s", std::strerror(errno));
    return false;
  }
  return true;
}

void CProcessFrontAppWatcher::Close() {
  for (Process& process : processes_) ::close(process.pidfd);
  processes_.clear();
  programs_.clear();
  if (inotifyFd_ >= 0) ::close(inotifyFd_);
  inotifyFd_ = -1;
}

void CProcessFrontAppWatcher::ApplyLinks(const std::vector<std::string>& links) {
  std::map<std::string, Program> wanted;
  for (const std::string& link : links) {
    if (link.empty()) continue;
    std::string program = link;
    std::string appId;
    for (const DesktopApp& app : apps_) {
      if (app.id == link) {
        program = app.program;
        appId = app.id;
        break;
      }
    }
    const std::string path = ResolveProgram(program);
    if (path.empty()) {
      DebugOutputF("front app: no executable for \"%s\"", link.c_str());
      continue;
    }
    wanted.emplace(path, Program{link, appId, -1});
  }
  // Adding a watch again is harmless (same file, same watch) and follows a
  // path that names a new file since.
  std::set<int> kept;
  for (auto& [path, program] : wanted) {
    program.watch = ::inotify_add_watch(inotifyFd_, path.c_str(), IN_OPEN | IN_ATTRIB);
    kept.insert(program.watch);
  }
  for (const auto& [path, program] : programs_)
    if (program.watch >= 0 && kept.count(program.watch) == 0)
      ::inotify_rm_watch(inotifyFd_, program.watch);
  programs_ = std::move(wanted);
  for (size_t i = processes_.size(); i-- > 0;)
    if (programs_.count(processes_[i].path) == 0) DropProcess(i);
}

bool CProcessFrontAppWatcher::Scan() {
  if (programs_.empty()) return false;
  bool found = false;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long number = std::strtol(entry->d_name, &end, 10);
    if (number <= 0 || *end != '\0') continue;
    const int pid = static_cast<int>(number);
    if (std::any_of(processes_.begin(), processes_.end(),
                    [&](const Process& p) { return p.pid == pid; }))
      continue;
    const std::string path = ProcessExePath(pid);
    if (path.empty() || programs_.count(path) == 0) continue;
    // The pidfd first: a start time read after it belongs to this process.
    const int pidfd = PidfdOpen(pid);
    if (pidfd < 0) continue;  // ended meanwhile
    processes_.push_back({pid, pidfd, StartTime(pid), path});
    found = true;
  }
  ::closedir(proc);
  return found;
}

void CProcessFrontAppWatcher::DropProcess(size_t index) {
  ::close(processes_[index].pidfd);
  processes_.erase(processes_.begin() + static_cast<std::ptrdiff_t>(index));
}

void CProcessFrontAppWatcher::DropEnded(const std::vector<pollfd>& fds) {
  // fds holds the pidfds from index 2 on, in the order of processes_.
  for (size_t i = processes_.size(); i-- > 0;)
    if (i + 2 < fds.size() && fds[i + 2].revents != 0) DropProcess(i);
}

FrontApp CProcessFrontAppWatcher::Front() const {
  const Process* latest = nullptr;
  for (const Process& process : processes_)
    if (latest == nullptr || process.started > latest->started ||
        (process.started == latest->started && process.pid > latest->pid))
      latest = &process;
  FrontApp front;
  if (latest == nullptr) return front;
  front.pid = latest->pid;
  front.exeName = PathFileName(latest->path);
  const auto program = programs_.find(latest->path);
  if (program != programs_.end()) front.appId = program->second.appId;
  return front;
}

void CProcessFrontAppWatcher::Run() {
  int rescans = 0;
  bool relink = true;  // the links as Start finds them, and what runs already
  while (!Stopping()) {
    if (relink) {
      std::vector<std::string> links;
      {
        std::lock_guard<std::mutex> lock(linksMutex_);
        links = links_;
        linksChanged_ = false;
      }
      ApplyLinks(links);
      Scan();
      Report(Front());
      relink = false;
    }
    std::vector<pollfd> fds = {{WakeFd(), POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
    for (const Process& process : processes_) fds.push_back({process.pidfd, POLLIN, 0});
    const int ready =
        ::poll(fds.data(), static_cast<nfds_t>(fds.size()), rescans > 0 ? kRescanMs : -1);
    if (ready < 0 && errno != EINTR) break;
    if (Stopping()) break;
    if ((fds[0].revents & POLLIN) != 0) {
      DrainWake();
      std::lock_guard<std::mutex> lock(linksMutex_);
      relink = linksChanged_;
    }
    DropEnded(fds);
    bool executed = ready == 0;  // a rescan is due
    if ((fds[1].revents & POLLIN) != 0) {
      alignas(inotify_event) char buffer[4096];
      ssize_t n;
      while ((n = ::read(inotifyFd_, buffer, sizeof buffer)) > 0) {
        for (ssize_t offset = 0; offset < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
          offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          if ((event->mask & IN_OPEN) != 0) executed = true;
          // Replaced or removed (an update): watch what the path names now.
          if ((event->mask & (IN_ATTRIB | IN_IGNORED | IN_Q_OVERFLOW)) != 0) relink = true;
        }
      }
    }
    if (executed) {
      if (Scan())
        rescans = 0;
      else
        rescans = ready == 0 ? rescans - 1 : kRescans;
    }
    Report(Front());
  }
}

}  // namespace

std::unique_ptr<IFrontAppWatcher> MakeProcessFrontAppWatcher(std::vector<DesktopApp> apps) {
  return std::make_unique<CProcessFrontAppWatcher>(std::move(apps));
}
