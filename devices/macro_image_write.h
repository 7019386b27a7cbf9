#pragma once
// Writing the macro image of a keyboard or a mouse: the macros the keys use,
// packed in used-macro-list order (profiles/macro_events.h builds the image),
// checked against the device's macro memory and written with WriteMacroData
// in one BeginConfig/EndConfig batch.

#include <cstddef>
#include <functional>
#include <vector>

#include "profiles/profile_records.h"

class CDeviceChannel;
class CMacroLibrary;

struct MacroWriteResult {
  // 0 written, or nothing to write (no macros used, or no readable library),
  // or a guard that failed (guardFailed); a positive number: the image is
  // that many four-byte units (plus one) too large and nothing was sent; -1
  // the image could not be built; another value ≤ 0: the failing command's
  // result.
  int result = 0;
  size_t imageLength = 0;
  int command = 1;  // kCommandSuccess or the first failing command's result
  bool guardFailed = false;
};

// ReadDeviceInfo (byte 6: macro memory in 128-byte units), the image, then
// BeginConfig, WriteMacroData, EndConfig. An image that does not fit writes
// nothing. guard, when given, is asked before every command: false ends the
// write there with result 0 and nothing more is sent (the receiver guard of
// the mouse, devices/guarded_batch.h).
MacroWriteResult WriteMacros(CDeviceChannel& channel, const CMacroLibrary& library,
                             const std::vector<int>& usedMacros,
                             const std::function<bool()>& guard = {});

// A main-layer macro assignment of a macro at or past macroCount becomes the
// key's default. True when any key changed (the caller stores the list).
bool ValidateMacroAssignments(std::vector<KeyAssignmentRecord>& keys, int macroCount);
