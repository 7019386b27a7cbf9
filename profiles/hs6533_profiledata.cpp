/*
 * Reads and edits the headset's parts of the in-memory section_ inherited from CBasicProfiledata:
 * the SystemSetStages object, the preset and custom equaliser band tables, and the custom
 * equaliser names. Reads go through JMember and JElement, whose results the code checks for null
 * when a part is absent. Writes go through JSetMember and JSetElement, which create whatever they
 * reach. Nothing here touches the file, so SaveProfile must follow any change. GetSystemSetStages
 * also keeps its result for CurrentSystemSetStages.
 */
#include "profiles/hs6533_profiledata.h"

#include "profiles/json_access.h"
#include "profiles/json_file.h"

// A section without SystemSetStages gives a default-constructed record and leaves the section
// unchanged.
HsSystemSetStages CHs6533Profiledata::GetSystemSetStages() {
  HsSystemSetStages r;
  const Json::Value& s = JMember(section_, "SystemSetStages");
  if (!s.isNull()) {
    r.MagicEnable = JInt(JMember(s, "MagicEnable"));
    r.MagicType = JInt(JMember(s, "MagicType"));
    r.EqType = JInt(JMember(s, "EqType"));
    r.CustomEqSeletIndex = JInt(JMember(s, "CustomEqSeletIndex"));
    r.MicInSelect = JInt(JMember(s, "MicInSelect"));
    r.MicInValue = JInt(JMember(s, "MicInValue"));
    r.MicMoniterSelect = JInt(JMember(s, "MicMoniterSelect"));
    r.MicMoniterValue = JInt(JMember(s, "MicMoniterValue"));
  }
  systemSetStages_ = r;
  return r;
}

// Overwrites the eight keys in place and creates SystemSetStages when it is absent; other keys
// there, such as the SetByUser flags, are kept.
void CHs6533Profiledata::SetSystemSetStages(int magicEnable, int magicType, int eqType,
                                            int customEqSeletIndex, int micInSelect, int micInValue,
                                            int micMoniterSelect, int micMoniterValue) {
  Json::Value& s = JSetMember(section_, "SystemSetStages");
  JSetMember(s, "MagicEnable") = magicEnable;
  JSetMember(s, "MagicType") = magicType;
  JSetMember(s, "EqType") = eqType;
  JSetMember(s, "CustomEqSeletIndex") = customEqSeletIndex;
  JSetMember(s, "MicInSelect") = micInSelect;
  JSetMember(s, "MicInValue") = micInValue;
  JSetMember(s, "MicMoniterSelect") = micMoniterSelect;
  JSetMember(s, "MicMoniterValue") = micMoniterValue;
}

// Examples: 13 gives -1 (no slot), 5 gives 5, and 0 or 20 gives 1.
int CHs6533Profiledata::EqSlotOf(int eqType) {
  if (eqType == kCustomEqType) return -1;
  if (eqType >= 1 && eqType <= 12) return eqType;
  return 1;
}

// Reads kEqBandCount bands from section_[key][index][band]["value"]. A missing band is written
// into the section as 0, so even a read can change the document that SaveProfile later writes. A
// negative index, which EqSlotOf gives for the custom type, yields an empty list.
std::vector<int> CHs6533Profiledata::ReadBands(const char* key, int index) {
  std::vector<int> bands;
  if (index < 0) return bands;
  const auto slot = static_cast<Json::ArrayIndex>(index);
  for (int b = 0; b < kEqBandCount; ++b) {
    const auto band = static_cast<Json::ArrayIndex>(b);
    const Json::Value& e = JElement(JElement(JMember(section_, key), slot), band);
    if (e.isNull()) {
      JSetMember(JSetElement(JSetElement(JSetMember(section_, key), slot), band), "value") = 0;
      bands.push_back(0);
    } else {
      bands.push_back(JInt(JMember(e, "value")));
    }
  }
  return bands;
}

// Writes at most kEqBandCount values. A shorter list leaves the remaining bands as they were, and
// a negative index writes nothing.
void CHs6533Profiledata::WriteBands(const char* key, int index, const std::vector<int>& bands) {
  if (index < 0) return;
  Json::Value& slot = JSetElement(JSetMember(section_, key), static_cast<Json::ArrayIndex>(index));
  for (size_t b = 0; b < bands.size() && b < kEqBandCount; ++b)
    JSetMember(JSetElement(slot, static_cast<Json::ArrayIndex>(b)), "value") = bands[b];
}

std::vector<int> CHs6533Profiledata::GetEqBands(int eqType) {
  return ReadBands("EQHzValueInfo", EqSlotOf(eqType));
}

void CHs6533Profiledata::SetEqBands(int eqType, const std::vector<int>& bands) {
  WriteBands("EQHzValueInfo", EqSlotOf(eqType), bands);
}

// Each element's Name is stored as UTF-8 and converted to a wide string. The list position matches
// the CustomEQHzValueInfo slot, which RemoveCustomEq keeps aligned.
std::vector<std::wstring> CHs6533Profiledata::GetCustomEqNames() const {
  std::vector<std::wstring> names;
  const Json::Value& array = JMember(section_, "CustomEQNameInfo");
  for (Json::ArrayIndex i = 0; i < JSize(array); ++i)
    names.push_back(WideFromUtf8(JString(JMember(array[i], "Name"))));
  return names;
}

// Replaces the whole name array, so any old names past the new list's end are dropped, while
// CustomEQHzValueInfo keeps all its entries.
void CHs6533Profiledata::SetCustomEqNames(const std::vector<std::wstring>& names) {
  Json::Value array(Json::arrayValue);
  for (const auto& name : names) {
    Json::Value e(Json::objectValue);
    e["Name"] = Utf8FromWide(name);
    array.append(e);
  }
  JSetMember(section_, "CustomEQNameInfo") = array;
}

std::vector<int> CHs6533Profiledata::GetCustomEqBands(int index) {
  return ReadBands("CustomEQHzValueInfo", index);
}

void CHs6533Profiledata::SetCustomEqBands(int index, const std::vector<int>& bands) {
  WriteBands("CustomEQHzValueInfo", index, bands);
}

// Rebuilds each array without the element at that index. Each array is checked on its own, so an
// index that exists in only one of the two arrays is removed from that one alone.
void CHs6533Profiledata::RemoveCustomEq(int index) {
  if (index < 0) return;
  const auto at = static_cast<Json::ArrayIndex>(index);
  for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
    const Json::Value& array = JMember(section_, key);
    if (!array.isArray() || at >= array.size()) continue;
    Json::Value kept(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < array.size(); ++i)
      if (i != at) kept.append(array[i]);
    JSetMember(section_, key) = kept;
  }
}

// Only the value 1 counts as set.
bool CHs6533Profiledata::MicrophoneSetByUser() const {
  return JInt(JMember(JMember(section_, "SystemSetStages"), "MicInSetByUser")) == 1;
}

bool CHs6533Profiledata::MonitorSetByUser() const {
  return JInt(JMember(JMember(section_, "SystemSetStages"), "MicMoniterSetByUser")) == 1;
}

// Nothing here clears the flag, and SetSystemSetStages does not touch it, so it survives later
// edits of the stages.
void CHs6533Profiledata::MarkMicrophoneSetByUser() {
  JSetMember(JSetMember(section_, "SystemSetStages"), "MicInSetByUser") = 1;
}

void CHs6533Profiledata::MarkMonitorSetByUser() {
  JSetMember(JSetMember(section_, "SystemSetStages"), "MicMoniterSetByUser") = 1;
}
