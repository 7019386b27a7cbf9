/*
 * Plays a custom lighting effect, a list of steps, onto a preview frame, with one Play call per
 * frame tick. Each step becomes a LightInfoRecord handed to the shared base preview steps, except
 * the wave, which is drawn here. Every member is guarded by lock_. SetSteps replaces the list and
 * restarts from step 0 with cleared counters, and a step's clock starts at the first Play after
 * that.
 */
#include "devices/custom_effect_player.h"

#include <algorithm>
#include <array>

#include "devices/keyboard/keyboard_effect_tables.h"
#include "devices/lighting_tables.h"

namespace {

// Passes between renders for speeds 0 to 4: at speed 0 a steady step redraws on every eighth Play,
// at speed 4 on each one.
constexpr std::array<uint8_t, 5> kSteadyThresholds = {8, 6, 4, 2, 1};
constexpr std::array<uint8_t, 5> kSpectrumThresholds = {10, 8, 5, 3, 1};

}  // namespace

CCustomEffectPlayer::CCustomEffectPlayer(IBasePreviewSteps& base) : base_(base) {}

void CCustomEffectPlayer::SetSteps(std::vector<EffectStepRecord> steps) {
  std::lock_guard guard(lock_);
  steps_ = std::move(steps);
  index_ = 0;
  started_ = false;
  pass_ = 0;
  counters_ = {};
}

size_t CCustomEffectPlayer::StepIndex() const {
  std::lock_guard guard(lock_);
  return index_;
}

void CCustomEffectPlayer::Play(PreviewFrame& frame, uint64_t nowMs) {
  std::lock_guard guard(lock_);
  if (steps_.empty()) {
    base_.Run(BaseStep::Off, frame, LightInfoRecord{}, counters_, nowMs);
    return;
  }
  if (!started_) {
    started_ = true;
    stepStartMs_ = nowMs;
  }
  const EffectStepRecord step = steps_[index_];
  LightInfoRecord info;
  info.SelectItem = step.mode;
  info.Light = step.brightness;
  info.Speed = step.speed;
  info.Fx = step.direction;
  info.MultiColor = step.multicolour;
  info.Red = step.red;
  info.Green = step.green;
  info.Blue = step.blue;
  // Speeds above 4 use the fastest threshold.
  const int speed = std::min<int>(step.speed, 4);

  // pass_ is reset only when a render is due, so it carries over from one step to the next; Blink
  // (mode 2) ignores it and runs on every call.
  ++pass_;
  auto due = [&](const std::array<uint8_t, 5>& thresholds) {
    if (pass_ < thresholds[speed]) {
      return false;
    }
    pass_ = 0;
    return true;
  };
  switch (step.mode) {
    case 0:
      if (due(kSteadyThresholds)) {
        base_.Run(BaseStep::Breathing, frame, info, counters_, nowMs);
      }
      break;
    case 1:
      if (due(kSteadyThresholds)) {
        base_.Run(BaseStep::Static, frame, info, counters_, nowMs);
      }
      break;
    case 2:
      base_.Run(BaseStep::Blink, frame, info, counters_, nowMs);
      break;
    case 4:
      if (due(kSteadyThresholds)) {
        RenderWave(frame, info);
      }
      break;
    case 5:
      if (due(kSpectrumThresholds)) {
        base_.Run(BaseStep::Spectrum, frame, info, counters_, nowMs);
      }
      break;
    default:
      // Kinds without a rendering leave the lights as they are.
      break;
  }

  // A clock that went back counts as no time elapsed, and a negative Time advances at once. For
  // example, Time 500 begun at 1000 ms moves on at the first Play at or after 1500 ms, and the
  // last step wraps to step 0.
  const uint64_t elapsed = nowMs >= stepStartMs_ ? nowMs - stepStartMs_ : 0;
  if (elapsed >= static_cast<uint64_t>(std::max(step.Time, 0))) {
    index_ = (index_ + 1) % steps_.size();
    stepStartMs_ = nowMs;
  }
}

void CCustomEffectPlayer::RenderWave(PreviewFrame& frame, const LightInfoRecord& info) {
  // The position lives in counters_.step, the same counters the base steps are given. A non-zero
  // Fx counts up, wrapping from limit-1 to 0; Fx 0 counts down, wrapping from 0 (or an
  // out-of-range value) to limit-1.
  const int limit = info.MultiColor ? 192 : 96;
  uint8_t& position = counters_.step;
  if (info.Fx != 0) {
    position = position + 1 >= limit ? 0 : static_cast<uint8_t>(position + 1);
  } else {
    position = position == 0 || position >= limit ? static_cast<uint8_t>(limit - 1)
                                                  : static_cast<uint8_t>(position - 1);
  }
  const int level = kBrightnessLevels[std::min<int>(info.Light, 4)];
  for (size_t light = 0; light < frame.size(); ++light) {
    // Neighbouring lights sit 12 entries apart: at position 10 with limit 96, light 3 reads entry
    // 46.
    const int index = static_cast<int>((position + 12 * light) % limit);
    if (info.MultiColor) {
      const WheelColour colour = kColourWheel[index];
      frame[light] = {colour.red, colour.green, colour.blue, static_cast<uint8_t>(level)};
    } else {
      // A single colour keeps its hue, and only its brightness follows the wave curve, scaled by
      // kWaveCurve[index] out of 256.
      frame[light] = {info.Red, info.Green, info.Blue,
                      static_cast<uint8_t>(level * kWaveCurve[index] / 256)};
    }
  }
}
