/*
 * Turns a profile's per-key assignments into the keyboard's main and Fn key tables and writes them
 * over the device channel. Both tables start as copies of the key table the keyboard reported, so
 * positions that are not written keep their codes. BuildKeyTables renumbers each in-range macro
 * assignment to its place in the used macro list, which grows in order of first use.
 * WriteKeyTables builds the tables and then sends them inside one BeginConfig/EndConfig session.
 */
#include "devices/keyboard/keyboard_key_tables.h"

#include <algorithm>

#include "link/command_result.h"
#include "link/device_channel.h"
#include "profiles/macro_events.h"

namespace {

// The position of macro in the used list, appended when new.
uint8_t UsedIndex(std::vector<int>& used, int macro) {
  // Linear lookup; for example, with used {7, 3}, macro 3 gives 1 and macro 9 is appended and
  // gives 2.
  auto it = std::find(used.begin(), used.end(), macro);
  if (it == used.end()) it = used.insert(used.end(), macro);
  return static_cast<uint8_t>(it - used.begin());
}

void Put(std::vector<uint8_t>& table, int position, const AssignmentCode& code) {
  // Each device position owns three bytes, so position 5 fills bytes 15 to 17; an entry that would
  // run past the table end is dropped.
  const size_t at = static_cast<size_t>(position) * 3;
  if (at + 3 > table.size()) return;
  table[at] = code.type;
  table[at + 1] = code.p1;
  table[at + 2] = code.p2;
}

// Stops at whichever comes first, the written-key limit or the end of the profile's list.
int WrittenKeys(const std::vector<KeyAssignmentRecord>& keys) {
  return std::min<int>(kKeyboardWrittenKeys, static_cast<int>(keys.size()));
}

}  // namespace

KeyboardKeyTables BuildKeyTables(const KeyboardLayout& layout,
                                 const std::vector<KeyAssignmentRecord>& keys, int macroCount) {
  KeyboardKeyTables t;
  t.main = layout.keyTable;
  t.fn = layout.keyTable;
  for (int i = 0; i < WrittenKeys(keys); ++i) {
    if (!layout.HasKey(i)) continue;
    const KeyAssignmentRecord& key = keys[i];
    AssignmentCode normal = key.Normal.code;
    // The main layer is numbered before the Fn layer for the same key, so a macro on both layers
    // takes its index from the first key and layer that uses it.
    if (normal.IsMacro()) {
      if (normal.p1 < macroCount)
        normal.p1 = UsedIndex(t.usedMacros, normal.p1);
      else
        normal = key.Default.code;
    }
    AssignmentCode fn = key.Fn.code;
    if (fn.IsMacro()) {
      if (fn.p1 < macroCount)
        fn.p1 = UsedIndex(t.usedMacros, fn.p1);
      else
        fn = AssignmentCode{};
    }
    // An Fn value equal to the key's default leaves the Fn layer empty there.
    if (fn == key.Default.code) fn = AssignmentCode{};
    Put(t.fn, layout.position[i], fn);
    Put(t.main, layout.position[i], normal);
  }
  return t;
}

std::vector<int> CollectUsedMacros(const KeyboardLayout& layout,
                                   const std::vector<KeyAssignmentRecord>& keys, int macroCount) {
  // Only keys inside the written range that the layout has are passed to the profile-wide helper.
  std::vector<KeyAssignmentRecord> present;
  for (int i = 0; i < WrittenKeys(keys); ++i)
    if (layout.HasKey(i)) present.push_back(keys[i]);
  return ::CollectUsedMacros(present, macroCount);
}

int WriteKeyTables(CDeviceChannel& channel, int page, const KeyboardLayout& layout,
                   const std::vector<KeyAssignmentRecord>& keys, int macroCount,
                   std::vector<int>* usedMacros) {
  if (!channel.IsOpen()) return kCommandNoReply;
  uint8_t info[kDeviceInfoSize] = {};
  // The device information is read before anything is built, and its result is kept as the first
  // result.
  int first = channel.ReadDeviceInfo(info);
  const KeyboardKeyTables tables = BuildKeyTables(layout, keys, macroCount);
  // The used list is handed back even when the information read failed and nothing is sent.
  if (usedMacros != nullptr) *usedMacros = tables.usedMacros;
  if (first != kCommandSuccess) return first;
  // The channel sends block size bytes from each table.
  if (tables.main.size() < channel.BlockSize()) return kCommandBadRange;
  // Keeps the first failing result but lets every later command run, so EndConfig is still sent
  // after a failed table write.
  auto note = [&first](int result) {
    if (first == kCommandSuccess) first = result;
  };
  note(channel.BeginConfig());
  note(channel.WriteKeyTable(tables.main.data(), page));
  note(channel.WriteFnKeyTable(tables.fn.data(), page));
  note(channel.EndConfig());
  return first;
}
