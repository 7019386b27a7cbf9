#pragma once
// Turns the captured sound into the companion's packets: every 500 mono
// samples (48 kHz) one spectrum packet with the samples and one level packet
// with six levels. docs/MUSIC_LIGHTING.md explains the levels.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "audiorecord/client/audio_wire.h"

// In-place radix-2 FFT of one size (a power of two), with its bit-reversal
// order and twiddle factors worked out once.
class CFft {
 public:
  explicit CFft(size_t size);
  void Transform(std::vector<float>& re, std::vector<float>& im) const;

 private:
  size_t size_;
  std::vector<uint32_t> reversed_;
  std::vector<float> cos_, sin_;  // twiddles for the full size; shorter spans take every k-th
};

using LevelArray = std::array<int32_t, audiowire::kLevelCount>;
using SpectrumArray = std::array<int32_t, audiowire::kSpectrumSampleCount>;

class CLevelMeter {
 public:
  static constexpr int kWindow = 1024;  // 21 ms at 48 kHz
  static constexpr int kBassIndex = 3, kMidIndex = 4, kTrebleIndex = 5;

  CLevelMeter();

  // Style levels 0 to 9 weigh bass, mid and treble into red, green and blue.
  void SetStyle(int red, int green, int blue);
  // The colour shown in silence, per channel 0 to 255.
  void SetBackground(int channel, int value);

  // Adds samples (full scale +-1) to the analysis window.
  void Push(std::span<const float> mono);
  // The six levels of the newest window; the band levels rise at once and
  // fall by kRelease per call, so a beat stays visible for a few frames.
  LevelArray Compute();

  static constexpr int kRelease = 8;

 private:
  std::vector<float> ring_;
  size_t head_ = 0;
  std::vector<float> hann_;
  CFft fft_;
  std::vector<float> re_, im_;
  std::array<int, 3> style_{9, 9, 9};
  std::array<int, 3> background_{0, 0, 0};
  std::array<int, 3> envelope_{0, 0, 0};
};

// Cuts the stream into packets and hands each one on, in order: spectrum,
// then levels.
class CPacketAssembler {
 public:
  using PacketSink = std::function<void(const SpectrumArray&, const LevelArray&)>;
  explicit CPacketAssembler(PacketSink sink) : sink_(std::move(sink)) {}

  CLevelMeter& Meter() { return meter_; }
  void Push(std::span<const float> mono);

 private:
  PacketSink sink_;
  CLevelMeter meter_;
  SpectrumArray pending_{};
  std::array<float, audiowire::kSpectrumSampleCount> pendingFloat_{};
  size_t fill_ = 0;
};
