#pragma once
// Plays a sound's samples into the packets at real-time pace: a timer that
// runs only while the source is active wakes on the companion's wake grid
// (every kCompanionWakePeriodUs) and hands on every packet's worth (500
// samples, 10.4 ms) whose last sample is due by then. After a stall the
// packets that were missed are skipped with their audio, so the packets
// stay at the file's real-time position.

#include <pulse/mainloop-api.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "audiorecord/companion.h"
#include "audiorecord/loop_timer.h"

class CFileSource : public IAudioSource {
 public:
  using SampleSink = std::function<void(std::span<const float>)>;

  // samples: mono at 48 kHz.
  CFileSource(pa_mainloop_api* api, std::vector<float> samples, bool loop, SampleSink sink);

  void SetActive(bool active) override;

 private:
  void Tick();
  void Arm();
  void TakeChunk(std::span<float> chunk);

  std::vector<float> samples_;
  bool loop_;
  SampleSink sink_;
  CLoopTimer timer_;
  bool active_ = false;
  uint64_t startUs_ = 0;  // monotonic time of tick 0
  uint64_t ticks_ = 0;    // ticks played since start
  size_t position_ = 0;
  int silentTicksLeft_ = 0;  // after the end without loop: silence so the lights settle
};
