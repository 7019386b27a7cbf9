#pragma once
// Runs a helper program as a child process and waits for it, never longer than
// a bound: arguments as a vector (no shell), standard input from /dev/null,
// standard error dropped, standard output kept up to a limit. A child that
// has not ended by the deadline is killed and waited for, so none is left
// behind.

#include <spawn.h>

#include <string>
#include <vector>

// Starts program (an absolute path) with args and the process's environment,
// the standard streams as actions sets them, every signal at its default and
// none blocked whatever the caller set for itself. Returns posix_spawn's
// error (0 when started), pid the child's.
int SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                 const posix_spawn_file_actions_t* actions, pid_t& pid);

struct ProgramRun {
  bool started = false;  // false: the program could not be started
  bool timedOut = false;
  int status = -1;  // the exit status when it ended by itself, else -1
  std::string output;
};

// program: an absolute path. Output beyond maxOutput bytes is read and
// dropped (the child never blocks on a full pipe).
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      int timeoutMs, size_t maxOutput = 4 * 1024 * 1024);

// Whether path is an executable regular file.
bool IsProgramFile(const std::string& path);

// The program of that name in the folders of $PATH (or a fallback of
// /usr/bin:/bin), empty when there is none.
std::string FindProgram(const std::string& name);
