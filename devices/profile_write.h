#pragma once
// What writing a profile into a keyboard or a mouse came to, step by step, so
// that the page can tell the user which part the device did not take and why.

#include "link/command_result.h"

struct ProfileWriteResult {
  // False: the channel was closed and nothing was sent.
  bool connected = true;
  // The key layout read (when none was read yet) and the settings block: a
  // command result (kCommandSuccess, or the first failing command's code).
  int settings = kCommandSuccess;
  // The macro image: 0 written or nothing to write; > 0 the image is that
  // many steps too large for the device and nothing of it was sent; < 0 the
  // failing command's result.
  int macros = 0;
  // The key tables: a command result.
  int keys = kCommandSuccess;

  bool Done() const {
    return connected && settings == kCommandSuccess && macros == 0 && keys == kCommandSuccess;
  }
};
