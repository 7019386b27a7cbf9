#pragma once
// What the device command groups of ruvemoctl share: the failure message and
// the reading of a number argument.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ctl/ctl_commands.h"

// Prints the reason on standard error; the exit status of a failure.
inline int CtlFail(const std::string& reason) {
  std::fprintf(stderr, "ruvemoctl: %s\n", reason.c_str());
  return kCtlExitFailed;
}

// A decimal number in 0..max (no sign, no trailing text).
inline bool ParseCtlIndex(const std::string& text, long max, int& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || parsed > max) return false;
  value = static_cast<int>(parsed);
  return true;
}
