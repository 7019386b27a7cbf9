#pragma once
// The mouse's key table built from a profile's key list, and its shooting-
// assist image.
//
// The key list is indexed by button number (0 to 10). Only the buttons the
// mouse has are written; every other device position keeps the code the
// mouse reported for it. A macro assignment (types 0x70 and 0x71) names a
// macro of the library in the profile; on the device it names the macro's
// place in the used macro list (the macros the buttons use, in order of
// first use). The mouse has one layer: FnAssignment is not written.

#include <cstdint>
#include <string>
#include <vector>

#include "devices/mouse/mouse_layout.h"
#include "profiles/profile_records.h"

class CDeviceChannel;

struct MouseKeyTable {
  std::vector<uint8_t> table;  // key count × 3
  std::vector<int> usedMacros;
};

// Each button with a position takes its Assignment; a macro at or past
// macroCount becomes the DefaultAssignment.
MouseKeyTable BuildMouseKeyTable(const MouseLayout& layout,
                                 const std::vector<KeyAssignmentRecord>& keys, int macroCount);

// Behind the receiver guard: ReadDeviceInfo, then BeginConfig, WriteKeyTable
// of the page, EndConfig. The channel's block size must be key count × 3 (as
// ReadMouseLayout leaves it). Returns kCommandSuccess, kCommandNoReply
// (channel closed or guard failed) or the first failing command's result;
// usedMacros receives the list the table refers to.
int WriteMouseKeyTable(CDeviceChannel& channel, int page, const MouseLayout& layout,
                       const std::vector<KeyAssignmentRecord>& keys, int macroCount,
                       std::vector<int>* usedMacros = nullptr);

// ---- Shooting assist ----
inline constexpr int kShootBlockCount = 4;

// "ShootData_<n>.Shoot" in the folder, n = 0 to 3.
std::string ShootFilePath(const std::string& folder, int block);

// The image of the four files' "Events" (a missing or unreadable file gives
// a block without events): the macro image's layout with four blocks,
// 16 + 24 + 4 × (sum of events) bytes.
std::vector<uint8_t> BuildShootImage(const std::string& folder);

// Behind the receiver guard: ReadDeviceInfo, the image, then BeginConfig,
// WriteShootData, EndConfig. Returns kCommandSuccess, kCommandNoReply
// (channel closed or guard failed), kCommandBadRange when the image is too
// large to address, or the first failing command's result.
int WriteShootImage(CDeviceChannel& channel, const std::string& folder);
