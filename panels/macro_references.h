#pragma once
// Key assignments name macros by their position in the library, so deleting
// macro k touches every profile of the device: an assignment of macro k goes
// back to the key's default, one of a later macro moves down by one. These
// helpers tell whether a key list uses a macro and repair one stored profile,
// reporting a write that failed.

#include <string>
#include <vector>

#include "profiles/profile_records.h"

// True when a Normal or Fn value of the list is a macro assignment of macro k.
bool KeyListUsesMacro(const std::vector<KeyAssignmentRecord>& keys, int k);

enum class MacroRepairOutcome { kUnchanged, kRepaired, kFailed };

// Repairs the "KeyList" of the profile file at path (through a profile
// document's secondary section) for the removal of macro k and saves it when
// anything changed. kFailed when that write failed (errno says why); the
// file then stays as it was.
MacroRepairOutcome RepairProfileMacroReferences(const std::string& profilePath,
                                                const std::string& defaultProfilePath, int k);
