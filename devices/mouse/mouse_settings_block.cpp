/*
 * Encodes and decodes the mouse's 71-byte settings block and moves it over the channel.
 * EncodeMouseSettings builds a block from a MouseSettingsSource and holds the effect, polling
 * rate, active stage and DPI counts to the ranges the mouse knows. DecodeMouseSettings turns a
 * block as read into device state and an updated LightInfo, using the shared head helpers. The DPI
 * functions convert between the step counts that stages carry and the values the page shows. The
 * read runs its commands through a guarded batch and takes the active profile from parameter
 * offset 0 before the block; the write guards each command itself.
 */
#include "devices/mouse/mouse_settings_block.h"

#include <algorithm>

#include "devices/guarded_batch.h"
#include "link/command_result.h"
#include "link/device_channel.h"

namespace {

// Highest effect number the page has; a higher SelectItem is sent as effect 0.
constexpr int kMaxEffectNumber = 9;

void Put16(MouseSettingsBlock& b, size_t at, uint16_t value) {
  b[at] = static_cast<uint8_t>(value & 0xFF);
  b[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Any non-zero stored value, such as 2 or -1, becomes 1.
uint8_t Flag(int value) { return value != 0 ? 1 : 0; }

}  // namespace

// Stage 3 with 2 stages gives 0; stage 4 with 7 stages gives 4; stage 5 gives 0 because only five
// stages are sent.
int SentDpiStage(int stage, size_t stages) {
  const size_t sent = std::min<size_t>(stages, kMouseDpiStages);
  return stage >= 0 && static_cast<size_t>(stage) < sent ? stage : 0;
}

MouseSettingsBlock EncodeMouseSettings(const MouseSettingsSource& s,
                                       const std::vector<int>& effectCodes) {
  MouseSettingsBlock b{};
  b[0] = s.activeProfile;
  const int effect = s.light.SelectItem > kMaxEffectNumber ? 0 : s.light.SelectItem;
  // The effect number indexes the code list; when the list is too short the number itself is sent,
  // so effect 3 with 2 codes sends 3.
  const int code = static_cast<size_t>(effect) < effectCodes.size() ? effectCodes[effect] : effect;
  b[1] = static_cast<uint8_t>(code);
  // Fills the lighting bytes shared with the other devices.
  EncodeLightBytes(b.data(), s.light);
  b[11] =
      static_cast<uint8_t>(s.system.ReportStage < kMousePollingRates ? s.system.ReportStage : 0);
  b[12] = static_cast<uint8_t>(SentDpiStage(s.activeDpiStage, s.stages.size()));
  // With 100 steps known, a stored 120 goes as 100; with dpiSteps 0 the count goes unchanged.
  const auto count = [&s](uint16_t value) {
    return s.dpiSteps > 0 ? std::min(value, s.dpiSteps) : value;
  };
  const size_t stages = std::min<size_t>(s.stages.size(), kMouseDpiStages);
  for (size_t i = 0; i < stages; ++i) {
    const DpiStageRecord& stage = s.stages[i];
    // Stage i starts at byte 14 + 9i, so stage 4 fills bytes 50 to 58, just before the flag at 59.
    const size_t at = kMouseDpiStageOffset + kMouseDpiStageSize * i;
    b[at] = Flag(stage.StageActive);
    b[at + 1] = Flag(stage.StageXY);
    Put16(b, at + 2, count(stage.StageDPIX));
    Put16(b, at + 4, count(stage.StageDPIY));
    b[at + 6] = stage.StageColorR;
    b[at + 7] = stage.StageColorG;
    b[at + 8] = stage.StageColorB;
  }
  b[59] = s.flag;
  Put16(b, 60, s.screenWidth);
  Put16(b, 62, s.screenHeight);
  // Only the first entry with CorrectSelect set is sent; with none, bytes 64 and 65 stay zero.
  for (const CorrectRecord& c : s.corrections) {
    if (c.CorrectSelect == 0) continue;
    b[64] = c.CorrectMinSq;
    b[65] = c.CorrectPixThresh;
    break;
  }
  return b;
}

DecodedMouseSettings DecodeMouseSettings(const MouseSettingsBlock& raw, uint8_t activeProfile,
                                         const std::vector<int>& effectCodes,
                                         const LightInfoRecord& previousLight) {
  DecodedMouseSettings d;
  d.block = raw;
  d.block[9] = 0;
  // Works on the kept copy, so whatever the head decoding writes back lands in d.block.
  DecodeBlockHead(d.block.data(), activeProfile, effectCodes, d.state);
  const MouseSettingsBlock& b = d.block;
  MouseDeviceState& s = d.state;
  s.direction = previousLight.Fx;  // not read: the mouse's byte 4 is written only
  // Taken as read, with none of the range holding the encoder applies.
  s.activeDpiStage = b[12];
  s.pollingRate = b[11];

  d.light = previousLight;
  LightOfState(s, d.light);
  // An unknown code left as it is compares as that raw code, so it counts as a change.
  d.effectChanged = s.effect != previousLight.SelectItem;
  return d;
}

// With step 50 and minimum 100, count 10 gives 600. On the wide sensor, count 50 gives 50 × 48 + 2
// × 200 + 100 = 2900. A negative count reads as 0.
int DpiCountToValue(int count, const MouseDpiLimits& limits) {
  count = std::max(count, 0);
  if (limits.sensor == kDpiWideSensor && count > kDpiWideFromCount)
    return limits.step * kDpiWideFromCount + (count - kDpiWideFromCount) * kDpiWideStep +
           limits.minimum;
  return count * limits.step + limits.minimum;
}

// The inverse of the wide example: 2900 gives above = 2800 and wideFrom = 2400, so the count is
// 400 / 200 + 48 = 50. A step of 0 leaves the count 0 and never divides by it.
int DpiValueToCount(int value, const MouseDpiLimits& limits) {
  value = std::max(value, static_cast<int>(limits.minimum));
  const int above = value - limits.minimum;
  // The value count 48 shows: past it each count is worth 200 DPI.
  const int wideFrom = limits.step * kDpiWideFromCount;
  int count = 0;
  if (limits.sensor == kDpiWideSensor && above > wideFrom)
    count = (above - wideFrom) / kDpiWideStep + kDpiWideFromCount;
  else if (limits.step > 0)
    count = above / limits.step;
  if (limits.steps > 0) count = std::min(count, static_cast<int>(limits.steps));
  return count;
}

int ReadMouseSettingsBlock(CDeviceChannel& channel, int profile, MouseSettingsBlock& raw,
                           uint8_t& activeProfile) {
  // Cleared before the open check, so every failure leaves zero outputs.
  raw.fill(0);
  activeProfile = 0;
  if (!channel.IsOpen()) return kCommandNoReply;
  CGuardedBatch batch(channel);
  uint8_t active = 0;
  if (!batch.Run([&] { return channel.ReadParameters(&active, 1, 0); })) return batch.Result();
  // A negative profile uses the active one: active 2 reads from offset 256.
  const uint32_t which = profile < 0 ? active : static_cast<uint32_t>(profile);
  MouseSettingsBlock block{};
  if (!batch.Run([&] {
        return channel.ReadParameters(block.data(), kMouseSettingsSize,
                                      which * kMouseSettingsStride);
      }))
    return batch.Result();
  // The outputs are set only after both reads have succeeded.
  raw = block;
  activeProfile = active;
  return kCommandSuccess;
}

int WriteMouseSettingsBlock(CDeviceChannel& channel, int profile, const MouseSettingsBlock& block,
                            bool* guardFailed) {
  if (guardFailed != nullptr) *guardFailed = false;
  // On a cable the commands go out whatever the channel (closed, they return
  // 0); through the receiver each waits for the device to answer.
  auto guard = [&]() {
    if (!channel.IsDongleMode() || ReceiverLinkUp(channel)) return true;
    if (guardFailed != nullptr) *guardFailed = true;
    return false;
  };
  int first = kCommandSuccess;
  // Only the first non-success result is kept, and later commands still run, so EndConfig follows
  // a failed write.
  auto note = [&first](int result) {
    if (first == kCommandSuccess) first = result;
  };
  if (!guard()) return kCommandNoReply;
  note(channel.BeginConfig());
  if (!guard()) return kCommandNoReply;
  // Only the first 66 bytes go out; bytes 66 to 70 are never written.
  note(channel.WriteParameters(block.data(), kMouseSettingsWritten,
                               static_cast<uint32_t>(profile) * kMouseSettingsStride));
  if (!guard()) return kCommandNoReply;
  note(channel.EndConfig());
  return first;
}
