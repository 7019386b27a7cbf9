#pragma once
// What the main window makes of the capture companion's spectrum packets for
// the keyboard's music effects: 25 band levels, each the running average of
// its own last value and four sample-to-sample differences, handed on with
// every third packet.

#include <array>
#include <cstdint>
#include <span>

class CMusicPackets {
 public:
  static constexpr int kSamples = 500;
  static constexpr int kBands = 25;
  // Packets taken before the band levels are handed on.
  static constexpr int kPacketsPerHandOver = 3;

  using Output = std::array<float, kSamples>;

  // Takes one spectrum packet (500 samples; fewer count as zeros after them).
  // True when the band levels are due: *out then holds the 25 levels first
  // and zeros after them.
  bool ProcessSpectrumPacket(std::span<const int32_t> samples, Output* out);
  const std::array<int32_t, kBands>& Levels() const { return levels_; }

 private:
  std::array<int32_t, kSamples> previous_{};
  std::array<int32_t, kBands> levels_{};
  int count_ = 0;
};
