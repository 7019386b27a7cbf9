#pragma once
// The local channel between the program and its music capture companion
// (ruvemo-audiorecord): a Unix SOCK_SEQPACKET socket in the user's private
// runtime folder, one datagram per frame. A frame is a 32-bit type, a 32-bit
// count and that many signed 32-bit values, all in the machine's byte order
// (both ends run on the same machine). docs/MUSIC_LIGHTING.md describes the
// frames and what the companion does with each message.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace audiowire {

// The identity of the companion: the name of its socket and of its lock file.
inline constexpr char kChannelName[] = "Brivo75AudioRecord";

inline constexpr int kSampleRate = 48000;         // rate of the samples in spectrum packets
inline constexpr int kSpectrumSampleCount = 500;  // samples per spectrum packet (10.4 ms)
inline constexpr int kLevelCount = 6;
inline constexpr int kStyleLevelCount = 3;
// Spectrum samples are the mono mix scaled so that full scale is +-2048.
inline constexpr int kSampleFullScale = 2048;
inline constexpr size_t kHeaderBytes = 8;
// Longer than any frame of ours: a datagram longer than this is cut and refused.
inline constexpr size_t kMaxFrameBytes = 4096;

enum FrameType : uint32_t {
  kSpectrumFrame = 1,   // companion -> program: 500 samples
  kLevelFrame = 2,      // companion -> program: six levels
  kStyleFrame = 10,     // program -> companion: red, green, blue level of the style (0 to 9)
  kMessageFrame = 100,  // program -> companion: message id and value
};

// Message ids (the value travels beside the id).
enum Message : int32_t {
  kHello = 0,          // value: the program's process id; the sender is the program
  kCaptureOn = 1,      // capture may run
  kUnsubscribe = 2,    // stop sending packets to this connection
  kSubscribe = 3,      // send packets to this connection
  kCaptureOff = 4,     // stop capturing (nothing shows as recording)
  kQuit = 5,           // the companion ends
  kBackgroundRed = 6,  // value 0 to 255: the colour shown in silence
  kBackgroundGreen = 7,
  kBackgroundBlue = 8,
};

struct Frame {
  uint32_t type = 0;
  std::vector<int32_t> values;
};

// The number of values a frame of this type carries; -1 for a type we do not know.
int ExpectedCount(uint32_t type);

std::vector<uint8_t> EncodeFrame(uint32_t type, std::span<const int32_t> values);

// Nothing when the datagram is shorter than its header, its length does not
// match its count, or a known type carries the wrong number of values.
// Frames of unknown types are returned so that the receiver can skip them.
std::optional<Frame> DecodeFrame(std::span<const uint8_t> bytes);

std::vector<uint8_t> EncodeMessage(int32_t id, int32_t value);

// Style levels are 0 to 9 (clamped); a green level of 0 goes out as 1, so that
// a style never loses its green channel entirely.
std::vector<uint8_t> EncodeStyle(int red, int green, int blue);

// The folder of the socket and the lock: $XDG_RUNTIME_DIR when it is a private
// folder of this user, else /tmp/ruvemo-<uid> (made private when missing).
// Empty, with the reason, when neither can be used.
std::string ChannelFolder(std::string* reason);
std::string SocketPath(const std::string& folder);
std::string LockPath(const std::string& folder);

}  // namespace audiowire
