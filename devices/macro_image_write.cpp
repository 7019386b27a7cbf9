/*
 * Packs the used macros into one image, sized for the device's macro memory as reported by
 * ReadDeviceInfo, and sends it in a single configuration batch. ValidateMacroAssignments
 * separately resets keys whose macro index is no longer in the library.
 */
#include "devices/macro_image_write.h"

#include "link/command_packet.h"
#include "link/command_result.h"
#include "link/device_channel.h"
#include "profiles/macro_events.h"
#include "profiles/macro_library.h"

MacroWriteResult WriteMacros(CDeviceChannel& channel, const CMacroLibrary& library,
                             const std::vector<int>& usedMacros,
                             const std::function<bool()>& guard) {
  MacroWriteResult r;
  // True when the next command may go: a failed guard ends the write with 0.
  auto allowed = [&]() {
    if (!guard || guard()) return true;
    r.guardFailed = true;
    r.command = kCommandNoReply;
    r.result = 0;
    return false;
  };
  uint8_t info[kDeviceInfoSize] = {};
  if (!allowed()) return r;
  // With the channel closed info stays zero and nothing is read.
  if (channel.IsOpen()) {
    r.command = channel.ReadDeviceInfo(info);
    if (r.command != kCommandSuccess) {
      r.result = r.command;
      return r;
    }
  }
  const MacroBlockResult block = BuildMacroBlock(library, usedMacros, info[6]);
  r.imageLength = block.block.size();
  if (block.result != 0 || block.block.empty()) {
    r.result = block.result;
    return r;
  }
  // With the channel closed the image is built, imageLength is set, and result stays 0.
  if (!channel.IsOpen()) return r;
  auto note = [&r](int result) {
    // Keeps only the first failing result; the remaining commands are still sent.
    if (r.command == kCommandSuccess) r.command = result;
    return result == kCommandSuccess;
  };
  if (!allowed()) return r;
  note(channel.BeginConfig());
  if (!allowed()) return r;
  note(channel.WriteMacroData(block.block.data(), static_cast<uint32_t>(block.block.size())));
  if (!allowed()) return r;
  note(channel.EndConfig());
  // A failing positive command result becomes -1, since a positive result means the image was too
  // large.
  if (r.command != kCommandSuccess) r.result = r.command <= 0 ? r.command : -1;
  return r;
}

bool ValidateMacroAssignments(std::vector<KeyAssignmentRecord>& keys, int macroCount) {
  bool changed = false;
  for (auto& key : keys) {
    // Only the Normal layer is checked; p1 is the macro index.
    if (key.Normal.code.IsMacro() && key.Normal.code.p1 >= macroCount) {
      key.Normal.code = key.Default.code;
      changed = true;
    }
  }
  return changed;
}
