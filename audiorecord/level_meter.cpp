/*
 * Turns the incoming sound into fixed-size integer sample packets plus three band levels.
 * CPacketAssembler clamps and scales each sample, and when a packet is full it pushes the float
 * copy into CLevelMeter and hands the sink the packet with the levels computed at that moment.
 * CLevelMeter keeps the last kWindow samples in a ring, applies a Hann window and the radix-2
 * CFft, sums power over bass, mid and treble bins, maps it to 0..255 in decibels and smooths it
 * with a falling envelope.
 */
#include "audiorecord/level_meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

CFft::CFft(size_t size) : size_(size), reversed_(size), cos_(size / 2), sin_(size / 2) {
  int bits = 0;
  while ((size_t{1} << bits) < size) ++bits;
  for (size_t i = 0; i < size; ++i) {
    uint32_t r = 0;
    // Example: size 8, bits 3: index 1 (001) maps to 4 (100) and 6 (110) to 3 (011).
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
    reversed_[i] = r;
  }
  for (size_t k = 0; k < size / 2; ++k) {
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / size;
    cos_[k] = static_cast<float>(std::cos(angle));
    sin_[k] = static_cast<float>(std::sin(angle));
  }
}

void CFft::Transform(std::vector<float>& re, std::vector<float>& im) const {
  for (size_t i = 0; i < size_; ++i) {
    const size_t j = reversed_[i];
    // Swapping only when i < j exchanges each pair once instead of undoing it.
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (size_t span = 2; span <= size_; span <<= 1) {
    const size_t half = span / 2, stride = size_ / span;
    for (size_t start = 0; start < size_; start += span) {
      for (size_t k = 0; k < half; ++k) {
        // Each stage reads the shared table by stride: with size 8 and span 4, stride 2 uses
        // entries 0 and 2.
        const float wr = cos_[k * stride], wi = sin_[k * stride];
        const size_t a = start + k, b = a + half;
        const float br = re[b] * wr - im[b] * wi;
        const float bi = re[b] * wi + im[b] * wr;
        re[b] = re[a] - br;
        im[b] = im[a] - bi;
        re[a] += br;
        im[a] += bi;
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

CLevelMeter::CLevelMeter()
    : ring_(kWindow, 0.0f), hann_(kWindow), fft_(kWindow), re_(kWindow), im_(kWindow) {
  for (int i = 0; i < kWindow; ++i)
    hann_[i] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * i / kWindow);
}

void CLevelMeter::SetStyle(int red, int green, int blue) {
  style_ = {std::clamp(red, 0, 9), std::clamp(green, 0, 9), std::clamp(blue, 0, 9)};
}

void CLevelMeter::SetBackground(int channel, int value) {
  // Channels outside 0..2 are ignored.
  if (channel >= 0 && channel < 3) background_[channel] = std::clamp(value, 0, 255);
}

void CLevelMeter::Push(std::span<const float> mono) {
  for (float s : mono) {
    // head_ always points at the oldest sample, which the next sample overwrites.
    ring_[head_] = s;
    head_ = (head_ + 1) % ring_.size();
  }
}

LevelArray CLevelMeter::Compute() {
  // Oldest sample first: the ring from head_ to its end, then from its start.
  const size_t tail = ring_.size() - head_;
  for (size_t i = 0; i < tail; ++i) re_[i] = ring_[head_ + i] * hann_[i];
  for (size_t i = tail; i < ring_.size(); ++i) re_[i] = ring_[i - tail] * hann_[i];
  std::fill(im_.begin(), im_.end(), 0.0f);
  fft_.Transform(re_, im_);
  const float binHz = static_cast<float>(audiowire::kSampleRate) / kWindow;
  // A full-scale sine through the Hann window puts N/4 into its bin and N/8
  // into each neighbour: 1.5 * (N/4)^2 of power in all.
  const float fullScalePower = 1.5f * (kWindow / 4.0f) * (kWindow / 4.0f);
  LevelArray levels{};
  for (int band = 0; band < 3; ++band) {
    // The first bin is rounded up and never below 1, which leaves out the DC bin; last is
    // exclusive and at most kWindow / 2.
    const int first = std::max(1, static_cast<int>(std::ceil(kBandEdges[band] / binHz)));
    const int last = std::min(kWindow / 2, static_cast<int>(kBandEdges[band + 1] / binHz));
    float power = 0.0f;
    for (int k = first; k < last; ++k) power += re_[k] * re_[k] + im_[k] * im_[k];
    const float db = 10.0f * std::log10(power / fullScalePower + 1e-12f);
    // -60 dB maps to 0, -30 dB to 127 and full scale to 255.
    const int raw = std::clamp(static_cast<int>((db - kFloorDb) * 255.0f / -kFloorDb), 0, 255);
    // The envelope jumps up at once but falls by at most kRelease per Compute.
    envelope_[band] = std::max(raw, envelope_[band] - kRelease);
    levels[kBassIndex + band] = envelope_[band];
    // Example: envelope 180 with style 5 gives 180 * 5 / 9 = 100, raised to a background of 120 if
    // that is set.
    levels[band] = std::max(background_[band], envelope_[band] * style_[band] / 9);
  }
  return levels;
}

void CPacketAssembler::Push(std::span<const float> mono) {
  for (float s : mono) {
    const float clamped = std::clamp(s, -1.0f, 1.0f);
    pendingFloat_[fill_] = clamped;
    pending_[fill_] = static_cast<int32_t>(std::lround(clamped * audiowire::kSampleFullScale));
    // The sink is called once per full packet, with the levels of the window ending at that
    // packet.
    if (++fill_ == pending_.size()) {
      fill_ = 0;
      meter_.Push(pendingFloat_);
      sink_(pending_, meter_.Compute());
    }
  }
}
