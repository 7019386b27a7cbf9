#include "audiorecord/level_meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void Fft(std::vector<std::complex<float>>& data) {
  const size_t n = data.size();
  // Bit-reversed order first, then the butterflies from short to long spans.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (size_t span = 2; span <= n; span <<= 1) {
    const float angle = -2.0f * std::numbers::pi_v<float> / static_cast<float>(span);
    const std::complex<float> step(std::cos(angle), std::sin(angle));
    for (size_t start = 0; start < n; start += span) {
      std::complex<float> w(1.0f, 0.0f);
      for (size_t k = 0; k < span / 2; ++k) {
        const std::complex<float> a = data[start + k];
        const std::complex<float> b = data[start + k + span / 2] * w;
        data[start + k] = a + b;
        data[start + k + span / 2] = a - b;
        w *= step;
      }
    }
  }
}

namespace {

// Bands in Hz: bass, mid, treble.
constexpr float kBandEdges[4] = {20.0f, 250.0f, 2000.0f, 16000.0f};
// Levels run from -60 dB (0) to full scale (255).
constexpr float kFloorDb = -60.0f;

}  // namespace

CLevelMeter::CLevelMeter() : ring_(kWindow, 0.0f), hann_(kWindow), work_(kWindow) {
  for (int i = 0; i < kWindow; ++i)
    hann_[i] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * i / kWindow);
}

void CLevelMeter::SetStyle(int red, int green, int blue) {
  style_ = {std::clamp(red, 0, 9), std::clamp(green, 0, 9), std::clamp(blue, 0, 9)};
}

void CLevelMeter::SetBackground(int channel, int value) {
  if (channel >= 0 && channel < 3) background_[channel] = std::clamp(value, 0, 255);
}

void CLevelMeter::Push(std::span<const float> mono) {
  for (float s : mono) {
    ring_[head_] = s;
    head_ = (head_ + 1) % ring_.size();
  }
}

LevelArray CLevelMeter::Compute() {
  for (int i = 0; i < kWindow; ++i) work_[i] = {ring_[(head_ + i) % kWindow] * hann_[i], 0.0f};
  Fft(work_);
  const float binHz = static_cast<float>(audiowire::kSampleRate) / kWindow;
  // A full-scale sine through the Hann window puts N/4 into its bin and N/8
  // into each neighbour: 1.5 * (N/4)^2 of power in all.
  const float fullScalePower = 1.5f * (kWindow / 4.0f) * (kWindow / 4.0f);
  LevelArray levels{};
  for (int band = 0; band < 3; ++band) {
    const int first = std::max(1, static_cast<int>(std::ceil(kBandEdges[band] / binHz)));
    const int last = std::min(kWindow / 2, static_cast<int>(kBandEdges[band + 1] / binHz));
    float power = 0.0f;
    for (int k = first; k < last; ++k) power += std::norm(work_[k]);
    const float db = 10.0f * std::log10(power / fullScalePower + 1e-12f);
    const int raw = std::clamp(static_cast<int>((db - kFloorDb) * 255.0f / -kFloorDb), 0, 255);
    envelope_[band] = std::max(raw, envelope_[band] - kRelease);
    levels[kBassIndex + band] = envelope_[band];
    levels[band] = std::max(background_[band], envelope_[band] * style_[band] / 9);
  }
  return levels;
}

void CPacketAssembler::Push(std::span<const float> mono) {
  for (float s : mono) {
    const float clamped = std::clamp(s, -1.0f, 1.0f);
    pendingFloat_[fill_] = clamped;
    pending_[fill_] = static_cast<int32_t>(std::lround(clamped * audiowire::kSampleFullScale));
    if (++fill_ == pending_.size()) {
      fill_ = 0;
      meter_.Push(pendingFloat_);
      sink_(pending_, meter_.Compute());
    }
  }
}
