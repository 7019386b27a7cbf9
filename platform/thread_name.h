#pragma once
// Names the calling thread as /proc/PID/task/TID/comm, top and debuggers show
// it (at most 15 characters; longer names are cut).

#include <pthread.h>

#include <cstring>

inline void NameThisThread(const char* name) {
  char shortName[16] = {};
  std::strncpy(shortName, name, sizeof(shortName) - 1);
  pthread_setname_np(pthread_self(), shortName);
}
