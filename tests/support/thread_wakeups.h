#pragma once
// The wake-ups of a watcher's thread, found by its name, for tests that check
// that a thread sleeps while nothing changes.

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

// The ids of this process's threads called `name`.
inline std::set<std::string> ThreadsNamed(const std::string& name) {
  std::set<std::string> threads;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return threads;
  while (const dirent* entry = ::readdir(tasks)) {
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string comm_name;
    if (entry->d_name[0] != '.' && std::getline(comm, comm_name) && comm_name == name)
      threads.insert(entry->d_name);
  }
  ::closedir(tasks);
  return threads;
}

// The voluntary context switches of the threads, summed.
inline long ThreadWakeUps(const std::set<std::string>& threads) {
  long total = 0;
  for (const std::string& thread : threads) {
    std::ifstream status("/proc/self/task/" + thread + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::atol(line.c_str() + 24);
  }
  return total;
}
