#include "audiorecord/file_source.h"

#include <algorithm>

namespace {
constexpr uint64_t kChunk = audiowire::kSpectrumSampleCount;
// Microseconds from the start to the time chunk n is due: when its last
// sample has played (exact, no drift).
uint64_t TickTimeUs(uint64_t n) { return n * kChunk * 1000000 / audiowire::kSampleRate; }
// More than this many chunks late counts as a stall: the missed audio is dropped.
constexpr uint64_t kMaxLateTicks = 3;
// Silence played after the end of a file played once (about a third of a second).
constexpr int kSettleTicks = 32;
}  // namespace

CFileSource::CFileSource(pa_mainloop_api* api, std::vector<float> samples, bool loop,
                         SampleSink sink)
    : samples_(std::move(samples)),
      loop_(loop),
      sink_(std::move(sink)),
      timer_(api, [this] { Tick(); }),
      silentTicksLeft_(kSettleTicks) {}

void CFileSource::SetActive(bool active) {
  active_ = active;
  if (!active) {
    timer_.Disarm();
    return;
  }
  startUs_ = CLoopTimer::NowUs();
  ticks_ = 0;
  Arm();
}

// The next wake-up: the first point of the companion's wake grid at which
// the next chunk is due.
void CFileSource::Arm() {
  const uint64_t period = kCompanionWakePeriodUs;
  const uint64_t next = TickTimeUs(ticks_ + 1);
  timer_.ArmAt(startUs_ + (next + period - 1) / period * period);
}

void CFileSource::TakeChunk(std::span<float> chunk) {
  std::fill(chunk.begin(), chunk.end(), 0.0f);
  size_t filled = 0;
  while (filled < chunk.size()) {
    if (position_ >= samples_.size()) {
      if (!loop_ || samples_.empty()) return;
      position_ = 0;
    }
    const size_t n = std::min(chunk.size() - filled, samples_.size() - position_);
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position_), n,
                chunk.begin() + static_cast<std::ptrdiff_t>(filled));
    position_ += n;
    filled += n;
  }
}

void CFileSource::Tick() {
  if (!active_) return;
  const uint64_t now = CLoopTimer::NowUs();
  const uint64_t due =
      now > startUs_ ? (now - startUs_) * audiowire::kSampleRate / kChunk / 1000000 : 0;
  if (due > ticks_ + kMaxLateTicks) {
    // Stalled: skip the audio of the missed chunks but the last.
    const uint64_t skipped = due - ticks_ - 1;
    if (!samples_.empty()) {
      const uint64_t target = position_ + skipped * kChunk;
      position_ = loop_ ? static_cast<size_t>(target % samples_.size())
                        : static_cast<size_t>(std::min<uint64_t>(target, samples_.size()));
    }
    ticks_ += skipped;
  }
  // Every chunk due by now: one or two on the wake grid.
  std::vector<float> chunks;
  while (ticks_ < due) {
    const bool ended = !loop_ && position_ >= samples_.size();
    if (ended && silentTicksLeft_-- <= 0) {
      // Played once and settled: nothing more to send.
      if (!chunks.empty()) sink_(chunks);
      return;
    }
    chunks.resize(chunks.size() + kChunk);
    TakeChunk(std::span<float>(chunks.data() + chunks.size() - kChunk, kChunk));
    ++ticks_;
  }
  Arm();  // before handing on, so a slow receiver does not shift the pace
  if (!chunks.empty()) sink_(chunks);
}
