#include "panels/macro_references.h"

bool KeyListUsesMacro(const std::vector<KeyAssignmentRecord>& keys, int k) {
  for (const KeyAssignmentRecord& key : keys) {
    if (key.Normal.code.IsMacro() && key.Normal.code.p1 == k) return true;
    if (key.Fn.code.IsMacro() && key.Fn.code.p1 == k) return true;
  }
  return false;
}
