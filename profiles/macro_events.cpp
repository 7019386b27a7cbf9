/*
 * Turns macro event objects into the device's little-endian byte image, and keeps key assignments
 * in step with the macro list. BuildMacroBlock loads each chosen macro's events from the library
 * and sizes the block with EventBlockLength. Only when that size fits the device's capacity does
 * it let BuildEventBlock fill the block, one record per event through EncodeMacroEvent.
 * CollectUsedMacros picks the macros to send. RepairMacroReferences renumbers assignments after a
 * deletion, and its section variant writes back only the entries that changed.
 */
#include "profiles/macro_events.h"

#include <new>

#include "profiles/basic_profiledata.h"
#include "profiles/json_access.h"
#include "profiles/json_file.h"
#include "profiles/macro_library.h"

uint64_t MacroEventDelay(const Json::Value& delay) {
  if (delay.isString()) {
    uint64_t value = 0;
    for (const char c : delay.asString()) {
      if (c < '0' || c > '9') break;
      // Once value is above (UINT64_MAX - 9) / 10, one more digit could wrap, so the value sticks
      // at UINT64_MAX; twenty nines give UINT64_MAX, not a wrapped number.
      value =
          value > (UINT64_MAX - 9) / 10 ? UINT64_MAX : value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
  }
  const int64_t value = JInt64(delay);
  return value < 0 ? 0 : static_cast<uint64_t>(value);
}

std::array<uint8_t, 4> EncodeMacroEvent(const Json::Value& event) {
  // The cast keeps the low 16 bits, so a delay of 70000 is sent as 4464 and a saturated delay as
  // 0xFFFF.
  const auto delay = static_cast<uint16_t>(MacroEventDelay(JMember(event, "Delay")));
  auto type = static_cast<uint8_t>(JInt(JMember(event, "Type")));
  // For example, Type 3 with Action "down" gives 0x83, and with any other Action gives 0x03.
  if (JString(JMember(event, "Action")) == "down") type |= 0x80;
  return {static_cast<uint8_t>(delay & 0xFF), static_cast<uint8_t>(delay >> 8), type,
          static_cast<uint8_t>(JInt(JMember(event, "Button")))};
}

size_t EventBlockLength(const std::vector<Json::Value>& eventArrays) {
  // For two arrays of 3 and 1 events: 16 + 2·2 + (4 + 12) + (4 + 4) = 44 bytes.
  size_t total = 16 + 2 * eventArrays.size();
  for (const auto& events : eventArrays) total += 4 + 4 * static_cast<size_t>(JSize(events));
  return total;
}

namespace {

void PutU16(std::vector<uint8_t>& out, size_t at, size_t value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  // Only the low 16 bits are stored; BuildMacroBlock keeps the total length within 0xFFFF before
  // building.
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::vector<uint8_t> BuildEventBlock(const std::vector<Json::Value>& eventArrays) {
  std::vector<uint8_t> block(EventBlockLength(eventArrays), 0);
  block[0] = 0xAA;
  block[1] = 0x55;
  PutU16(block, 2, block.size());
  PutU16(block, 4, eventArrays.size());
  // Records start right after the offset table; in the 44-byte example, array 0 starts at 20 and
  // array 1 at 36.
  size_t at = 16 + 2 * eventArrays.size();
  for (size_t j = 0; j < eventArrays.size(); ++j) {
    const Json::Value& events = eventArrays[j];
    PutU16(block, 16 + 2 * j, at);
    // Bytes at + 2 and at + 3 stay zero from the vector's initial fill.
    PutU16(block, at, JSize(events));
    at += 4;
    for (Json::ArrayIndex e = 0; e < JSize(events); ++e) {
      const auto record = EncodeMacroEvent(events[e]);
      for (const uint8_t byte : record) block[at++] = byte;
    }
  }
  return block;
}

MacroBlockResult BuildMacroBlock(const CMacroLibrary& library, const std::vector<int>& indexes,
                                 int capacityUnits) {
  MacroBlockResult out;
  if (library.Count() == 0 || indexes.empty()) return out;
  std::vector<Json::Value> arrays;
  arrays.reserve(indexes.size());
  for (const int index : indexes) arrays.push_back(library.LoadMacroEvents(index));
  const size_t total = EventBlockLength(arrays);
  // The length field has 16 bits, so no block may be longer than that.
  size_t capacity = static_cast<size_t>(capacityUnits < 0 ? 0 : capacityUnits) * 128;
  if (capacity > 0xFFFF) capacity = 0xFFFF;
  // For example, capacityUnits 4 gives 512 bytes; a total of 530 gives result (530 − 512) / 4 + 1
  // = 5.
  if (total > capacity) {
    const size_t over = (total - capacity) / 4 + 1;
    out.result = over > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(over);
    return out;
  }
  try {
    out.block = BuildEventBlock(arrays);
  } catch (const std::bad_alloc&) {
    out.result = -1;
  }
  return out;
}

std::vector<int> CollectUsedMacros(const std::vector<KeyAssignmentRecord>& keys, int macroCount) {
  std::vector<int> used;
  auto note = [&](const AssignmentCode& code) {
    // Non-macro codes and indexes at or past macroCount are skipped; the linear scan drops
    // repeats, so the first use fixes the order.
    if (!code.IsMacro() || code.p1 >= macroCount) return;
    for (const int u : used)
      if (u == code.p1) return;
    used.push_back(code.p1);
  };
  for (const auto& key : keys) {
    note(key.Normal.code);
    note(key.Fn.code);
  }
  return used;
}

bool RepairMacroReferences(std::vector<KeyAssignmentRecord>& keys, int k) {
  bool changed = false;
  for (auto& key : keys) {
    for (KeyValue* value : {&key.Normal, &key.Fn}) {
      if (!value->code.IsMacro()) continue;
      // With k = 2: macro 2 becomes the key's default, macro 5 becomes 4, macro 1 stays.
      if (value->code.p1 == k) {
        value->code = key.Default.code;
        changed = true;
      } else if (value->code.p1 > k) {
        --value->code.p1;
        changed = true;
      }
    }
  }
  return changed;
}

bool RepairMacroReferencesInSection(Json::Value& section, int k) {
  std::vector<KeyAssignmentRecord> keys = CBasicProfiledata::ReadKeyList(section);
  // The copy as read lets the loop below find the entries that differ, so only those members of
  // KeyList are rewritten and every other stored member stays.
  const std::vector<KeyAssignmentRecord> before = keys;
  if (!RepairMacroReferences(keys, k)) return false;
  Json::Value& list = JSetMember(section, "KeyList");
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto at = static_cast<Json::ArrayIndex>(i);
    if (!(keys[i].Normal.code == before[i].Normal.code))
      JSetMember(JSetElement(list, at), "Assignment") = keys[i].Normal.code.Pack();
    if (!(keys[i].Fn.code == before[i].Fn.code))
      JSetMember(JSetElement(list, at), "FnAssignment") = keys[i].Fn.code.Pack();
  }
  return true;
}
