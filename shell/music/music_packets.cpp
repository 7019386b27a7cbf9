/*
 * Turns each spectrum packet into 25 band levels: per sample, the absolute change from the
 * previous packet, capped at 1,000,000; per band, the old level plus four of those changes, over
 * 4. Every third call copies the levels out.
 */
#include "shell/music/music_packets.h"

#include <cstdlib>

bool CMusicPackets::ProcessSpectrumPacket(std::span<const int32_t> samples, Output* out) {
  ++count_;
  std::array<int32_t, kSamples> difference{};
  for (size_t i = 0; i < kSamples; ++i) {
    const int32_t sample = i < samples.size() ? samples[i] : 0;
    // Differences of samples far beyond the companion's scale stay in range.
    const int64_t d = std::llabs(static_cast<int64_t>(sample) - previous_[i]);
    difference[i] = static_cast<int32_t>(d > 1'000'000 ? 1'000'000 : d);
    previous_[i] = sample;
  }
  for (size_t j = 0; j < kBands; ++j) {
    const size_t k = 5 * j;
    const int64_t sum = static_cast<int64_t>(levels_[j]) + difference[k] + difference[k + 1] +
                        difference[k + 2] + difference[k + 3];
    // Example: level 0 and differences 100, 200, 300, 400 give 1000 / 4 = 250.
    levels_[j] = static_cast<int32_t>(sum / 4);
  }
  if (count_ < kPacketsPerHandOver) return false;
  count_ = 0;
  out->fill(0.0f);
  for (size_t j = 0; j < kBands; ++j) (*out)[j] = static_cast<float>(levels_[j]);
  return true;
}
