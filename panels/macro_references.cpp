#include "panels/macro_references.h"

#include "profiles/basic_profiledata.h"
#include "profiles/macro_events.h"

bool KeyListUsesMacro(const std::vector<KeyAssignmentRecord>& keys, int k) {
  for (const KeyAssignmentRecord& key : keys) {
    if (key.Normal.code.IsMacro() && key.Normal.code.p1 == k) return true;
    if (key.Fn.code.IsMacro() && key.Fn.code.p1 == k) return true;
  }
  return false;
}

MacroRepairOutcome RepairProfileMacroReferences(const std::string& profilePath,
                                                const std::string& defaultProfilePath, int k) {
  if (profilePath.empty()) return MacroRepairOutcome::kUnchanged;
  CBasicProfiledata doc;
  doc.SetDefaultProfilePath(defaultProfilePath);
  doc.SetDeviceIndex(0);
  doc.LoadSecondary(profilePath);
  std::vector<KeyAssignmentRecord> keys = doc.GetSecondaryKeyList();
  if (!RepairMacroReferences(keys, k)) return MacroRepairOutcome::kUnchanged;
  doc.SetSecondaryKeyList(keys);
  return doc.SaveSecondary(profilePath) ? MacroRepairOutcome::kRepaired
                                        : MacroRepairOutcome::kFailed;
}
