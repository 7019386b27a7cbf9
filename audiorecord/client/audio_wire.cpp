/*
 * Encodes and decodes the channel's frames and locates its socket and lock file. EncodeFrame
 * writes the 8-byte header (type, then count) followed by the values, all copied raw in host byte
 * order. DecodeFrame checks the length against the count and, for known types, the count against
 * ExpectedCount. EncodeMessage and EncodeStyle are fixed-size wrappers around EncodeFrame.
 */
#include "audiorecord/client/audio_wire.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/private_folder.h"

namespace audiowire {

// A message is an id and a value. Returning -1 for an unknown type lets DecodeFrame accept any
// count for it.
int ExpectedCount(uint32_t type) {
  switch (type) {
    case kSpectrumFrame:
      return kSpectrumSampleCount;
    case kLevelFrame:
      return kLevelCount;
    case kStyleFrame:
      return kStyleLevelCount;
    case kMessageFrame:
      return 2;
    default:
      return -1;
  }
}

// For example, a message with id 3 and value 0 encodes to 8 + 2 * 4 = 16 bytes.
std::vector<uint8_t> EncodeFrame(uint32_t type, std::span<const int32_t> values) {
  std::vector<uint8_t> bytes(kHeaderBytes + values.size() * sizeof(int32_t));
  const uint32_t count = static_cast<uint32_t>(values.size());
  std::memcpy(bytes.data(), &type, 4);
  std::memcpy(bytes.data() + 4, &count, 4);
  if (!values.empty()) std::memcpy(bytes.data() + kHeaderBytes, values.data(), values.size() * 4);
  return bytes;
}

std::optional<Frame> DecodeFrame(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  Frame frame;
  uint32_t count = 0;
  std::memcpy(&frame.type, bytes.data(), 4);
  std::memcpy(&count, bytes.data() + 4, 4);
  const size_t payload = bytes.size() - kHeaderBytes;
  // A 16-byte datagram with count 2 passes this check. A 14-byte one, or one with count 4, fails
  // here.
  if (payload % 4 != 0 || payload / 4 != count) return std::nullopt;
  const int expected = ExpectedCount(frame.type);
  if (expected >= 0 && static_cast<uint32_t>(expected) != count) return std::nullopt;
  frame.values.resize(count);
  if (count) std::memcpy(frame.values.data(), bytes.data() + kHeaderBytes, payload);
  return frame;
}

std::vector<uint8_t> EncodeMessage(int32_t id, int32_t value) {
  const int32_t values[2] = {id, value};
  return EncodeFrame(kMessageFrame, values);
}

std::vector<uint8_t> EncodeStyle(int red, int green, int blue) {
  auto level = [](int v) { return static_cast<int32_t>(std::clamp(v, 0, 9)); };
  // Values are clamped first and green is then raised to at least 1: (12, 0, -3) goes out as (9,
  // 1, 0).
  const int32_t values[3] = {level(red), std::max<int32_t>(level(green), 1), level(blue)};
  return EncodeFrame(kStyleFrame, values);
}

// The runtime folder is used only when CheckPrivateFolder reports it usable; otherwise the
// per-user folder under /tmp is prepared. reason is written only when both fail, and it holds the
// last failure.
std::string ChannelFolder(std::string* reason) {
  std::string why;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    if (CheckPrivateFolder(runtime, &why) == PrivateFolderState::Usable) return runtime;
  }
  const std::string fallback = "/tmp/ruvemo-" + std::to_string(getuid());
  if (PreparePrivateFolder(fallback, &why)) return fallback;
  if (reason) *reason = why;
  return {};
}

std::string SocketPath(const std::string& folder) { return folder + "/" + kChannelName + ".sock"; }

std::string LockPath(const std::string& folder) { return folder + "/" + kChannelName + ".lock"; }

}  // namespace audiowire
