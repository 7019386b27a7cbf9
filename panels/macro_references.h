#pragma once
// Key assignments name macros by their position in the library, so deleting
// macro k touches every profile of the device (CMacroLibrary::DeleteMacroEntry
// repairs them). This tells whether a key list uses a macro, for the question
// asked before the current profile loses one.

#include <vector>

#include "profiles/profile_records.h"

// True when a Normal or Fn value of the list is a macro assignment of macro k.
bool KeyListUsesMacro(const std::vector<KeyAssignmentRecord>& keys, int k);
