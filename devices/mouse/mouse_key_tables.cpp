/*
 * Builds the mouse's button table from the layout's stored table and the profile's assignments,
 * and writes it over the channel in a guarded batch. Also builds and writes the shooting-assist
 * image from kShootBlockCount files. Macro assignments are renumbered to positions in a used-macro
 * list, which the caller writes to the mouse before the table. Each write reads the device info,
 * checks the data's size, then wraps the write between BeginConfig and EndConfig.
 */
#include "devices/mouse/mouse_key_tables.h"

#include <algorithm>

#include "devices/guarded_batch.h"
#include "link/command_result.h"
#include "link/device_channel.h"
#include "profiles/json_access.h"
#include "profiles/json_file.h"
#include "profiles/macro_events.h"

namespace {

// The position of macro in the used list, appended when new.
uint8_t UsedIndex(std::vector<int>& used, int macro) {
  auto it = std::find(used.begin(), used.end(), macro);
  if (it == used.end()) it = used.insert(used.end(), macro);
  return static_cast<uint8_t>(it - used.begin());
}

}  // namespace

MouseKeyTable BuildMouseKeyTable(const MouseLayout& layout,
                                 const std::vector<KeyAssignmentRecord>& keys, int macroCount) {
  MouseKeyTable t;
  // Starting from the layout's table keeps the stored bytes for buttons that are not assigned
  // here.
  t.table = layout.keyTable;
  const int buttons = std::min<int>(kMouseButtonCount, static_cast<int>(keys.size()));
  for (int b = 0; b < buttons; ++b) {
    if (!layout.HasButton(b)) continue;
    AssignmentCode code = keys[b].Normal.code;
    if (code.IsMacro()) {
      // Example: macro 7 seen first becomes 0, and the next new macro becomes 1; a macro at or
      // above macroCount is replaced by the button's default code.
      if (code.p1 < macroCount)
        code.p1 = UsedIndex(t.usedMacros, code.p1);
      else
        code = keys[b].Default.code;
    }
    // Three bytes per position: position 4 writes bytes 12 to 14, and entries past the table's end
    // are skipped.
    const size_t at = static_cast<size_t>(layout.position[b]) * 3;
    if (at + 3 > t.table.size()) continue;
    t.table[at] = code.type;
    t.table[at + 1] = code.p1;
    t.table[at + 2] = code.p2;
  }
  return t;
}

int WriteMouseKeyTable(CDeviceChannel& channel, int page, const MouseLayout& layout,
                       const std::vector<KeyAssignmentRecord>& keys, int macroCount,
                       std::vector<int>* usedMacros) {
  const MouseKeyTable built = BuildMouseKeyTable(layout, keys, macroCount);
  // The used list is filled before the channel check, so callers get it even when the channel is
  // closed.
  if (usedMacros != nullptr) *usedMacros = built.usedMacros;
  if (!channel.IsOpen()) return kCommandNoReply;
  CGuardedBatch batch(channel);
  uint8_t info[kDeviceInfoSize] = {};
  // The info read is the batch's first command; if it fails, its result is returned at once.
  if (!batch.Run([&] { return channel.ReadDeviceInfo(info); })) return batch.Result();
  // The channel sends block size bytes from the table.
  if (built.table.size() < channel.BlockSize() || built.table.empty()) return kCommandBadRange;
  if (!batch.Run([&] { return channel.BeginConfig(); })) return batch.Result();
  batch.Run([&] { return channel.WriteKeyTable(built.table.data(), page); });
  // EndConfig goes through Close after the write.
  batch.Close([&] { return channel.EndConfig(); });
  return batch.Result();
}

std::string ShootFilePath(const std::string& folder, int block) {
  // folder is used as a plain prefix: "x/" with block 2 gives "x/ShootData_2.Shoot".
  return folder + "ShootData_" + std::to_string(block) + ".Shoot";
}

std::vector<uint8_t> BuildShootImage(const std::string& folder) {
  std::vector<Json::Value> blocks;
  for (int n = 0; n < kShootBlockCount; ++n) {
    const Json::Value document = ReadJson(ShootFilePath(folder, n));
    const Json::Value& events = JMember(document, "Events");
    // A missing file or one without an Events array adds an empty block, so the block order stays
    // fixed.
    blocks.push_back(events.isArray() ? events : Json::Value(Json::arrayValue));
  }
  return BuildEventBlock(blocks);
}

int WriteShootImage(CDeviceChannel& channel, const std::string& folder) {
  if (!channel.IsOpen()) return kCommandNoReply;
  CGuardedBatch batch(channel);
  uint8_t info[kDeviceInfoSize] = {};
  if (!batch.Run([&] { return channel.ReadDeviceInfo(info); })) return batch.Result();
  const std::vector<uint8_t> image = BuildShootImage(folder);
  // The image's length field has 16 bits.
  if (image.size() > 0xFFFF) return kCommandBadRange;
  if (!batch.Run([&] { return channel.BeginConfig(); })) return batch.Result();
  batch.Run(
      [&] { return channel.WriteShootData(image.data(), static_cast<uint32_t>(image.size())); });
  batch.Close([&] { return channel.EndConfig(); });
  return batch.Result();
}
