/*
 * Starts helper programs with posix_spawn and collects their standard output under a deadline.
 * RunProgram connects /dev/null to stdin and stderr and a close-on-exec pipe to stdout. It reads
 * the pipe with poll until end of file, the deadline or the output cap, then reaps the child with
 * non-blocking waitpid and kills it once the same deadline has passed. SpawnProgram resets the
 * child's signal dispositions and mask. FindProgram searches $PATH, testing each candidate with
 * IsProgramFile.
 */
#include "platform/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

// The child gets this process's environment through posix_spawn.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A child killed by a signal maps to 128 plus the signal number, the way shells report it: SIGKILL
// (9) gives 137.
int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

}  // namespace

int SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                 const posix_spawn_file_actions_t* actions, pid_t& pid) {
  // argv[0] is the program path, followed by args. argv points into the strings held by all, so
  // all must outlive the posix_spawn call.
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : all) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigset_t none;
  // Every signal is set back to its default in the child and none is blocked, so signals the
  // caller ignores or blocks for itself are not passed on.
  sigfillset(&defaults);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // pid is -1 unless posix_spawn fills it in.
  pid = -1;
  const int error =
      ::posix_spawn(&pid, program.c_str(), actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return error;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      int timeoutMs, size_t maxOutput) {
  ProgramRun run;
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child; only the dup2 copy on its stdout survives
  // exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = SpawnProgram(program, args, &actions, pid);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // The parent's write end is already closed at this point, so the read end reports end of file
  // once the child closes its stdout. On failure started stays false and status stays -1.
  if (spawned != 0 || pid <= 0) {
    ::close(fds[0]);
    return run;
  }
  run.started = true;
  // One deadline covers both the reading and the waiting below. A timeoutMs of 0 or less gives
  // left <= 0, so reading ends at once as a timeout.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fds[0], POLLIN, 0};
    // 0 means the deadline passed without data; a poll error other than EINTR is also treated as a
    // timeout.
    const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      run.timedOut = true;
      break;
    }
    char chunk[4096];
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child closed its output, mostly by ending
    // Once maxOutput is reached room is 0, and chunks are still read but dropped. Example:
    // maxOutput 10000 with 8192 bytes held keeps 1808 bytes of a 4096-byte chunk.
    const size_t room = maxOutput - run.output.size();
    run.output.append(chunk, std::min(room, static_cast<size_t>(n)));
  }
  ::close(fds[0]);
  // The output is closed: the child ends by itself before the deadline (in
  // short steps, as nothing signals its end here) or is ended then.
  while (!run.timedOut) {
    // This loop runs only after end of file arrived before the deadline. It checks the child every
    // 2 ms until the child is reaped or the deadline passes.
    int raw = 0;
    const pid_t done = ::waitpid(pid, &raw, WNOHANG);
    if (done == pid) {
      run.status = StatusOf(raw);
      return run;
    }
    // A waitpid error other than EINTR (for example ECHILD) returns at once with status -1 and
    // sends no kill.
    if (done < 0 && errno != EINTR) return run;
    if (Clock::now() >= deadline) {
      run.timedOut = true;
    } else {
      ::usleep(2000);
    }
  }
  ::kill(pid, SIGKILL);
  // The killed child is reaped so that no zombie remains; status stays -1 and timedOut is true.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return run;
}

// stat follows symlinks, so a link to an executable regular file counts; access checks execute
// permission for the real user.
bool IsProgramFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  // An unset or empty PATH falls back to /usr/bin:/bin.
  const std::string folders = path != nullptr && *path != '\0' ? path : "/usr/bin:/bin";
  size_t start = 0;
  // <= lets the loop visit the empty field after a trailing colon. Example: "a:b" visits a at 0
  // and b at 2, then start becomes 4 and the loop ends.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    // Empty and relative entries are skipped, so the current directory is never searched.
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = folder + "/" + name;
      if (IsProgramFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}
