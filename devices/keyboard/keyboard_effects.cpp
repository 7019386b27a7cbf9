/*
 * Computes the keyboard's lighting preview one step at a time. RunStep gets a context with the
 * frame, the light and audio records, the shared step counter and the reactive brightness; it
 * hands the base effects to the base's steps and runs the others here, placing keys through the
 * grid, loop, ring and path tables. Key events and spectrum or level input only change stored
 * state (ripple masks, phases, hues, audio buffers), which later steps turn into colour and
 * brightness. StartEffect clears that state and seeds the new effect's hues, counters or masks.
 * The steps, the event and audio entry points and the accessors each hold lock_ while they work.
 */
#include "devices/keyboard/keyboard_effects.h"

#include <algorithm>

#include "devices/keyboard/keyboard_effect_dispatch.h"
#include "devices/keyboard/keyboard_effect_tables.h"
#include "devices/lighting_tables.h"

namespace {

constexpr int kLights = kKeyboardLightCount;

// A key's grid position; -1 in both fields marks a key that appears nowhere in kKeyGrid, and
// SeedRipple and the splash handlers then do nothing.
struct Cell {
  int column = -1;
  int row = -1;
};

// Grid cell of every key, built once from the key grid.
const std::array<Cell, kLights>& KeyCells() {
  // Scans columns, then rows, and keeps the first cell a key appears in, so a key placed twice
  // keeps its leftmost, then topmost, cell; kNoKey cells fail key < kLights and are skipped. The
  // function-local static is built once, on first use.
  static const std::array<Cell, kLights> cells = [] {
    std::array<Cell, kLights> result{};
    for (int c = 0; c < kGridColumns; ++c) {
      for (int r = 0; r < kGridRows; ++r) {
        const uint8_t key = kKeyGrid[c][r];
        if (key < kLights && result[key].column < 0) {
          result[key] = {c, r};
        }
      }
    }
    return result;
  }();
  return cells;
}

// Off-grid coordinates return kNoKey, so the neighbour and fade code can probe past the edges
// without checks of its own.
uint8_t GridKey(int column, int row) {
  if (column < 0 || column >= kGridColumns || row < 0 || row >= kGridRows) {
    return kNoKey;
  }
  return kKeyGrid[column][row];
}

uint8_t Level(const LightInfoRecord& info) {
  // Light levels above 4 use entry 4 of kBrightnessLevels.
  return kBrightnessLevels[std::min<int>(info.Light, 4)];
}

// Scales a 0–255 value by level / 256: level 200 with value 128 gives 100, and 255 with 255 gives
// 254.
uint8_t Scale(int level, int value) { return static_cast<uint8_t>(level * value / 256); }

WheelColour LightingColour(const LightInfoRecord& info) {
  return {info.Red, info.Green, info.Blue};
}

// "Colour": the wheel entry of the hue with multicolour, else the lighting colour.
WheelColour EffectColour(const LightInfoRecord& info, int hue) {
  return info.MultiColor ? kColourWheel[hue & 0xFF] : LightingColour(info);
}

// Indexes past the frame's end are ignored, which also drops any kNoKey or kEmptySlot index beyond
// it.
void Put(PreviewFrame& frame, int light, WheelColour colour, uint8_t brightness) {
  if (light < 0 || static_cast<size_t>(light) >= frame.size()) {
    return;
  }
  frame[light] = {colour.red, colour.green, colour.blue, brightness};
}

// A cyclic counter with limit L: upward 0, 1, ..., L−1, 0; downward from 0 to
// L−1 and then down by one. A value left at or above the limit by another
// effect re-enters the range.
void Cycle(uint8_t& counter, int limit, bool up) {
  // Example with limit 96: upward, 95 becomes 0; downward, 0 becomes 95; a counter of 150 left by
  // another effect becomes 0 going up and 95 going down.
  if (up) {
    counter = counter + 1 >= limit ? 0 : static_cast<uint8_t>(counter + 1);
  } else {
    counter = counter == 0 || counter >= limit ? static_cast<uint8_t>(limit - 1)
                                               : static_cast<uint8_t>(counter - 1);
  }
}

// The counter is reduced into range first, then moved by amount with wrap-around both ways:
// counter 5, limit 192, amount 10 downward gives ((−5 % 192) + 192) % 192 = 187.
void CycleBy(uint8_t& counter, int limit, int amount, bool up) {
  const int value = counter % limit;
  const int next = up ? (value + amount) % limit : ((value - amount) % limit + limit) % limit;
  counter = static_cast<uint8_t>(next);
}

// Turns a spectrum sample into its display value: loud input gives a small
// value. With the 500 rule a sample beyond the full scale counts as 500.
int SampleValue(int64_t sample, bool rule500) {
  // Example: a sample of 0 or below gives 600, 1000 gives 300, 2000 gives 0; 4000 scales to 1200
  // and gives 500 with the rule, −600 without it. The ±100000 clamp bounds the result for huge
  // samples.
  const int64_t scaled = std::max<int64_t>(sample, 0) * 600 / 2000;
  if (rule500 && scaled > 600) {
    return 500;
  }
  return static_cast<int>(600 - std::max<int64_t>(-100000, std::min<int64_t>(scaled, 100000)));
}

// Indexes at or past 170, kNoKey included, count as dark, so a missing neighbour does not hold a
// fade back.
bool Dark(const ReactiveBuffers& reactive, int key) {
  return key >= kLights || reactive.keyBrightness[key] < 10;
}

}  // namespace

CKeyboardEffects::CKeyboardEffects(IBasePreviewSteps& base, RandomSource random)
    : base_(base), random_(std::move(random)) {
  // Every event position starts unmapped, so OnKeyEvent drops events until SetKeyPositionMap
  // installs a map.
  keyForPosition_.fill(kNoKey);
  columnHeld_.fill(false);
}

uint32_t CKeyboardEffects::Random() {
  // When a source was given, its values are used in place of the built-in sequence.
  if (random_) {
    return random_();
  }
  // splitmix32 over an atomic counter: safe from any thread, fixed sequence.
  uint32_t z = seed_.fetch_add(0x9E3779B9u, std::memory_order_relaxed) + 0x9E3779B9u;
  z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
  z = (z ^ (z >> 13)) * 0xC2B2AE35u;
  return z ^ (z >> 16);
}

// Returns the key itself, not its position, when it is one of the 64 loop keys, else kNoKey; the
// ring steps use it only as a membership test, so ring keys outside the loop and kEmptySlot
// padding are not drawn.
uint8_t CKeyboardEffects::KeyInOrder(int key) {
  if (key < 0 || key >= kLights) {
    return kNoKey;
  }
  for (int i = 0; i < kKeyOrderLength; ++i) {
    if (kKeyOrder[i] == key) {
      return static_cast<uint8_t>(key);
    }
  }
  return kNoKey;
}

uint8_t CKeyboardEffects::KeyHue(int key) const {
  // Reads under lock_, like the steps that write these arrays; out-of-range indexes read 0.
  std::lock_guard guard(lock_);
  return key >= 0 && key < kLights ? hue_[key] : 0;
}

uint8_t CKeyboardEffects::KeyPhase(int key) const {
  std::lock_guard guard(lock_);
  return key >= 0 && key < kLights ? phase_[key] : 0;
}

uint8_t CKeyboardEffects::KeyCounter(int key) const {
  std::lock_guard guard(lock_);
  return key >= 0 && key < kLights ? counter_[key] : 0;
}

uint8_t CKeyboardEffects::MaskColumn(Mask mask, int column) const {
  std::lock_guard guard(lock_);
  return column >= 0 && column < kGridColumns ? masks_[mask][column] : 0;
}

uint8_t CKeyboardEffects::PassCounter() const {
  std::lock_guard guard(lock_);
  return pass_;
}

// ---------------------------------------------------------------- lifecycle

void CKeyboardEffects::StartEffect(int effect, EffectCounters& counters,
                                   ReactiveBuffers& reactive) {
  // Reset and initialisation happen under one hold of lock_, so RunStep, which takes the same
  // lock, sees either the old effect's state or the fully prepared new one.
  std::lock_guard guard(lock_);
  ResetLocked(counters, reactive);
  InitialiseLocked(effect);
}

void CKeyboardEffects::ResetEffectState(EffectCounters& counters, ReactiveBuffers& reactive) {
  std::lock_guard guard(lock_);
  ResetLocked(counters, reactive);
}

// Clears the shared step counter, the per-key arrays here, the masks, the audio buffers and the
// reactive brightness; the key-position map is kept, so a new effect still receives key events.
void CKeyboardEffects::ResetLocked(EffectCounters& counters, ReactiveBuffers& reactive) {
  counters.step = 0;
  pass_ = 0;
  hue_.fill(0);
  phase_.fill(0);
  counter_.fill(0);
  pressed_.fill(false);
  reactive.keyBrightness.fill(0);
  for (auto& mask : masks_) {
    mask.fill(0);
  }
  samples_.fill(0);
  levels_.fill(0);
  spectrumTotal_ = 0;
  sampleOffset_ = 0;
  columnHeld_.fill(false);
}

// Drops pending audio only; the running effect's hues, phases, masks and step counter stay as they
// are.
void CKeyboardEffects::ClearAudioBuffers() {
  std::lock_guard guard(lock_);
  samples_.fill(0);
  levels_.fill(0);
  spectrumTotal_ = 0;
  sampleOffset_ = 0;
  columnHeld_.fill(false);
}

// Seeds what the first steps of each effect rely on; effects not listed get the spread hues of the
// default branch.
void CKeyboardEffects::InitialiseLocked(int effect) {
  switch (effect) {
    case 13:
      for (auto& mask : masks_) {
        // Bit 6 lies one row past the grid's six rows, so this seed lights nothing itself; the
        // next ShiftColumns moves it into row 5 of columns 8 and 10, and StepTwoWaySweep re-seeds
        // while the centre column holds only this bit.
        mask[9] |= 0x40;
      }
      break;
    case 16:
      for (auto& mask : masks_) {
        // Row 0 of column 1 in every mask; StepBounce ripples out from here and re-seeds the same
        // bit whenever the combined column holds just that bit.
        mask[1] |= 0x01;
      }
      break;
    case 15:
    case 22:
      // Each grid key starts at its own point of the twinkle curve so that
      // the keys do not twinkle in step; the hue follows the column.
      for (int c = 0; c < kGridColumns; ++c) {
        for (int r = 0; r < kGridRows; ++r) {
          const uint8_t key = kTallKeyGrid[c][r];
          if (key < kLights) {
            counter_[key] = kTwinkleStartValues[c * 6 + r];
            // Example: column 13's keys get hue 91. kTallKeyGrid is read only over its first six
            // rows here, which hold the same keys as kKeyGrid.
            hue_[key] = static_cast<uint8_t>(7 * c);
          }
        }
      }
      break;
    default: {
      // Spread the keys around the colour wheel, 33 entries apart.
      int running = 0;
      for (int key = 0; key < kLights; ++key) {
        running += 33;
        if (running > 192) {
          running -= 192;
        }
        hue_[key] = static_cast<uint8_t>(running);
      }
      break;
    }
  }
}

// ---------------------------------------------------------------- dispatch

bool CKeyboardEffects::RunStep(int effect, const KeyboardEffectContext& context) {
  // Runs under lock_, so key events and audio input wait for the whole step. Base steps are tried
  // first, so effects 4, 5, 6, 20, 23, 26 and 27 never reach the switch; numbers with no step
  // here, such as 0 and 28, return false and leave the frame alone.
  std::lock_guard guard(lock_);
  if (const auto step = BaseStepForEffect(effect)) {
    base_.Run(*step, context.frame, context.info, context.counters, context.nowMs);
    return true;
  }
  switch (effect) {
    case 1:
      StepColumnWave(context);
      break;
    case 2:
      StepColourSweep(context);
      break;
    case 3:
      StepLoopRainbow(context);
      break;
    case 7:
      ReactiveFadeStep(context);
      break;
    case 8:
      StepRippleEffect(context, false);
      break;
    case 9:
      StepRippleEffect(context, true);
      break;
    case 10:
      StepRain(context);
      break;
    case 11:
      StepPerKeyRainbow(context);
      break;
    case 12:
      StepRowRainbow(context);
      break;
    case 13:
      StepTwoWaySweep(context);
      break;
    case 14:
      StepConvergingSweep(context);
      break;
    case 15:
      StepTwinkle(context, 2);
      break;
    case 16:
      StepBounce(context);
      break;
    case 17:
      StepFixedHue(context);
      break;
    case 18:
      StepRings(context);
      break;
    case 19:
      StepCustomColours(context);
      break;
    case 21:
      StepSnake(context);
      break;
    case 22:
      StepTwinkle(context, 1);
      break;
    case 24:
      StepSweep(context);
      break;
    case 25:
      ReactiveFadeStep(context);
      break;
    case 29:
      MusicStep(context);
      break;
    case 30:
      StepSoftwareColour(context);
      break;
    default:
      return false;
  }
  return true;
}

// ---------------------------------------------------------------- shared operations

void CKeyboardEffects::StepRipple(const LightInfoRecord& info, ReactiveBuffers& reactive) {
  // Gives full reactive brightness to every grid cell whose row bit is set in any of the four
  // masks; the masks are not changed, so callers shift them afterwards.
  for (int c = 0; c < kGridColumns; ++c) {
    const uint8_t bits =
        masks_[kMaskA][c] | masks_[kMaskB][c] | masks_[kMaskC][c] | masks_[kMaskD][c];
    for (int r = 0; r < kGridRows; ++r) {
      const uint8_t key = kKeyGrid[c][r];
      if ((bits & (1 << r)) == 0 || key >= kLights) {
        continue;
      }
      reactive.keyBrightness[key] = 255;
      if (info.MultiColor) {
        hue_[key] = static_cast<uint8_t>(Random() % 192);
      }
    }
  }
}

void CKeyboardEffects::ShiftColumns() {
  auto& a = masks_[kMaskA];
  auto& b = masks_[kMaskB];
  auto& c = masks_[kMaskC];
  auto& d = masks_[kMaskD];
  // The old masks are copied first, so each mask moves only from its previous positions and no bit
  // moves twice in one shift.
  const auto oldA = a, oldB = b, oldC = c, oldD = d;
  const int last = kGridColumns - 1;
  a.fill(0);
  b.fill(0);
  c.fill(0);
  d.fill(0);
  // A moves one column left and one bit lower, D left and higher, B right and lower, C right and
  // higher: a bit at row 3 of column 9 becomes rows 2 and 4 in columns 8 and 10. Bits pushed past
  // bit 7 or below bit 0 vanish, and D has no edge rule, so its bits leave at column 0.
  for (int col = 0; col < last; ++col) {
    a[col] |= static_cast<uint8_t>(oldA[col + 1] >> 1);
    d[col] |= static_cast<uint8_t>(oldD[col + 1] << 1);
    b[col + 1] |= static_cast<uint8_t>(oldB[col] >> 1);
    c[col + 1] |= static_cast<uint8_t>(oldC[col] << 1);
  }
  // At the edges the rows keep moving in place.
  a[0] |= static_cast<uint8_t>(oldA[0] >> 1);
  b[last] |= static_cast<uint8_t>(oldB[last] >> 1);
  c[last] |= static_cast<uint8_t>(oldC[last] << 1);
}

// Sets the key's row bit in its column in all four masks, so the next StepRipple lights the key
// and later shifts spread it four ways; keys not on the grid are ignored.
void CKeyboardEffects::SeedRipple(int key) {
  if (key < 0 || key >= kLights) {
    return;
  }
  const Cell cell = KeyCells()[key];
  if (cell.column < 0) {
    return;
  }
  for (auto& mask : masks_) {
    mask[cell.column] |= static_cast<uint8_t>(1 << cell.row);
  }
}

// The colour is the key's hue with multicolour, else the lighting colour; the brightness is the
// reactive value scaled by the level.
void CKeyboardEffects::ShowKeyBrightness(const KeyboardEffectContext& context, int key) {
  Put(context.frame, key, EffectColour(context.info, hue_[key]),
      Scale(Level(context.info), context.reactive.keyBrightness[key]));
}

// flag goes to the base's decay unchanged; the callers here pass their own effect number.
void CKeyboardEffects::DecayAndShowAll(const KeyboardEffectContext& context, int flag) {
  for (int key = 0; key < kLights; ++key) {
    base_.DecayKeyBrightness(context.reactive, key, flag);
    ShowKeyBrightness(context, key);
  }
}

// Only the 64 loop keys are decayed and drawn; other lights keep whatever the frame already holds.
void CKeyboardEffects::DecayAndShowOrder(const KeyboardEffectContext& context, int flag) {
  for (int i = 0; i < kKeyOrderLength; ++i) {
    const int key = kKeyOrder[i];
    base_.DecayKeyBrightness(context.reactive, key, flag);
    ShowKeyBrightness(context, key);
  }
}

// ---------------------------------------------------------------- effect steps

void CKeyboardEffects::StepColumnWave(const KeyboardEffectContext& context) {
  const auto& info = context.info;
  uint8_t& step = context.counters.step;
  const int level = Level(info);
  // Multicolour cycles through 192 wheel entries, otherwise through the 96-entry wave curve; Fx
  // sets the direction.
  Cycle(step, info.MultiColor ? 192 : 96, info.Fx != 0);
  for (int c = 0; c < kGridColumns; ++c) {
    WheelColour colour = LightingColour(info);
    uint8_t brightness = 0;
    if (info.MultiColor) {
      // Neighbouring columns sit 7 entries apart: step 10 puts column 3 at entry 32.
      colour = kColourWheel[(step + 1 + 7 * c) % 192];
      brightness = static_cast<uint8_t>(level);
    } else {
      brightness = Scale(level, kWaveCurve[(step + 1 + 7 * c) % 96]);
    }
    for (int r = 0; r < kGridRows; ++r) {
      Put(context.frame, kKeyGrid[c][r], colour, brightness);
    }
  }
}

void CKeyboardEffects::StepColourSweep(const KeyboardEffectContext& context) {
  const auto& info = context.info;
  uint8_t& step = context.counters.step;
  const int level = Level(info);
  // Single colour cycles 128 and reads only the first 128 entries of the twinkle curve, whose zero
  // tail from index 88 gives the dark part of the sweep.
  Cycle(step, info.MultiColor ? 192 : 128, info.Fx != 0);
  for (int c = 0; c < kGridColumns; ++c) {
    WheelColour colour = LightingColour(info);
    uint8_t brightness = 0;
    // Multicolour spaces the columns 2 wheel entries apart, single colour 7 curve entries apart.
    if (info.MultiColor) {
      colour = kColourWheel[(step + 2 * c) % 192];
      brightness = static_cast<uint8_t>(level);
    } else {
      brightness = Scale(level, kTwinkleCurve[(step + 7 * c) % 128]);
    }
    for (int r = 0; r < kGridRows; ++r) {
      Put(context.frame, kKeyGrid[c][r], colour, brightness);
    }
  }
}

void CKeyboardEffects::StepLoopRainbow(const KeyboardEffectContext& context) {
  const auto& info = context.info;
  uint8_t& step = context.counters.step;
  const int level = Level(info);
  const int limit = info.MultiColor ? 192 : 96;
  Cycle(step, limit, info.Fx != 0);
  // a starts at the step and moves 5 entries per loop key, wrapping at the limit: with limit 96
  // and step 94, the first keys read 94, 3 and 8.
  int a = step;
  for (int i = 0; i < kKeyOrderLength; ++i) {
    if (info.MultiColor) {
      Put(context.frame, kKeyOrder[i], kColourWheel[a], static_cast<uint8_t>(level));
    } else {
      Put(context.frame, kKeyOrder[i], LightingColour(info), Scale(level, kWaveCurve[a]));
    }
    a = (a + 5) % limit;
  }
}

void CKeyboardEffects::ReactiveFadeStep(const KeyboardEffectContext& context) {
  auto& brightness = context.reactive.keyBrightness;
  for (int key = 0; key < kLights; ++key) {
    // Phase 1 brightens by 15 up to 255, phase 2 dims by 5 down to 0, phase 0 holds: from 0 a
    // rising key is full after 17 steps, and a falling one from 255 is dark after 51.
    if (phase_[key] == 1) {
      brightness[key] = static_cast<uint8_t>(std::min(255, brightness[key] + 15));
    } else if (phase_[key] == 2) {
      brightness[key] = static_cast<uint8_t>(std::max(0, brightness[key] - 5));
    }
    ShowKeyBrightness(context, key);
  }
}

void CKeyboardEffects::StepRippleEffect(const KeyboardEffectContext& context, bool trail) {
  // The masked cells are lit before the masks move, so a freshly seeded key lights at its own cell
  // before the ripple spreads.
  StepRipple(context.info, context.reactive);
  if (trail) {
    // Only B survives, moving one column on without changing rows.
    auto& b = masks_[kMaskB];
    for (int c = kGridColumns - 1; c > 0; --c) {
      b[c] = b[c - 1];
    }
    b[0] = 0;
    masks_[kMaskA].fill(0);
    masks_[kMaskC].fill(0);
    masks_[kMaskD].fill(0);
  } else {
    ShiftColumns();
  }
  for (int key = 0; key < kLights; ++key) {
    // Every key, lit or not, decays and moves 7 hue entries on each step.
    base_.DecayKeyBrightness(context.reactive, key, trail ? 9 : 8);
    hue_[key] = static_cast<uint8_t>((hue_[key] + 7) % 192);
    ShowKeyBrightness(context, key);
  }
}

void CKeyboardEffects::StepRain(const KeyboardEffectContext& context) {
  for (int drop = 0; drop < 6; ++drop) {
    // Six drops per step; r has 126 values and 62 of them land on order index 0, so about half the
    // drops fall on the first loop key.
    const uint32_t r = Random() % 126;
    // The random list is read as its 64 entries followed by 62 zeros.
    const int orderIndex = r < kRandomKeyList.size() ? kRandomKeyList[r] : 0;
    const uint8_t key = kKeyOrder[orderIndex];
    // The hue is drawn even when the key is not lit, so each drop uses two random values.
    const auto hue = static_cast<uint8_t>(Random() % 192);
    if (key < kLights) {
      hue_[key] = hue;
      context.reactive.keyBrightness[key] = 255;
    }
  }
  DecayAndShowAll(context, 10);
}

void CKeyboardEffects::StepPerKeyRainbow(const KeyboardEffectContext& context) {
  const auto level = Level(context.info);
  for (int key = 0; key < kLights; ++key) {
    // Each key moves one wheel entry per step from the spread the default initialiser gave it, so
    // neighbouring keys keep their offsets.
    hue_[key] = static_cast<uint8_t>((hue_[key] + 1) % 192);
    Put(context.frame, key, kColourWheel[hue_[key]], level);
  }
}

void CKeyboardEffects::StepRowRainbow(const KeyboardEffectContext& context) {
  const auto& info = context.info;
  uint8_t& step = context.counters.step;
  Cycle(step, 192, info.Fx != 0);
  for (int r = 0; r < kGridRows; ++r) {
    // Rows sit 24 wheel entries apart: step 5 puts row 2 at entry 54.
    const WheelColour colour = kColourWheel[(step + 1 + 24 * r) % 192];
    for (int c = 0; c < kGridColumns; ++c) {
      Put(context.frame, kKeyGrid[c][r], colour, Level(info));
    }
  }
}

void CKeyboardEffects::StepTwoWaySweep(const KeyboardEffectContext& context) {
  const uint8_t centre =
      masks_[kMaskA][9] | masks_[kMaskB][9] | masks_[kMaskC][9] | masks_[kMaskD][9];
  // When the combined centre column has come back to just one seed bit, that bit is written into
  // all four masks again, which restarts the sweep in both directions.
  if (centre == 0x01 || centre == 0x40) {
    for (auto& mask : masks_) {
      mask[9] |= centre;
    }
  }
  // Marking and shifting run on every other pass only, while decay and drawing run every pass, so
  // the sweep moves at half the step rate; pass_ wraps at 256 without breaking the parity.
  if (pass_++ % 2 == 0) {
    StepRipple(context.info, context.reactive);
    ShiftColumns();
  }
  DecayAndShowAll(context, 13);
}

void CKeyboardEffects::StepConvergingSweep(const KeyboardEffectContext& context) {
  uint8_t& s = context.counters.step;
  auto light = [&](uint8_t key) {
    if (key >= kLights) {
      return;
    }
    context.reactive.keyBrightness[key] = 255;
    if (context.info.MultiColor) {
      hue_[key] = static_cast<uint8_t>(Random() % 192);
    }
  };
  // pass_ holds the phase: 0 sweeps in over rows 0 to 19 of kSweepInRows, 1 lights pairs for s
  // from 0 to 30 and then waits for key 72 to go dark, 2 seeds a ripple at key 52, and 3 and above
  // let it run out.
  switch (pass_) {
    case 0:
      // s is clamped to 19 in case it was left larger; the phase ends on the step that lights row
      // 19, after 20 steps in all.
      for (uint8_t key : kSweepInRows[std::min<int>(s, 19)]) {
        light(key);
      }
      if (s >= 19) {
        s = 0;
        pass_ = 1;
      } else {
        ++s;
      }
      break;
    case 1:
      if (s <= 30) {
        // s % 16 walks the 16 pairs nearly twice over 31 steps; the empty rows light nothing.
        for (uint8_t key : kSweepPairs[s % 16]) {
          light(key);
        }
        ++s;
      } else if (context.reactive.keyBrightness[72] == 0) {
        pass_ = 2;
        s = 0;
      }
      break;
    case 2:
      SeedRipple(52);
      pass_ = 3;
      break;
    default: {
      StepRipple(context.info, context.reactive);
      ShiftColumns();
      // The ripple ends once every mask has run off the grid; then the sweep
      // starts again.
      bool empty = true;
      for (const auto& mask : masks_) {
        for (uint8_t bits : mask) {
          empty = empty && bits == 0;
        }
      }
      if (empty) {
        pass_ = 0;
        s = 0;
      }
      break;
    }
  }
  DecayAndShowAll(context, 14);
}

void CKeyboardEffects::StepTwinkle(const KeyboardEffectContext& context, int advance) {
  const int level = Level(context.info);
  for (int i = 0; i < kKeyOrderLength; ++i) {
    const int key = kKeyOrder[i];
    // advance is 2 for effect 15 and 1 for effect 22; on reaching 192 the counter restarts at 0
    // with a new random hue, e.g. 191 + 2 goes to 0.
    int next = counter_[key] + advance;
    if (next >= 192) {
      next = 0;
      hue_[key] = static_cast<uint8_t>(Random() % 192);
    }
    counter_[key] = static_cast<uint8_t>(next);
    Put(context.frame, key, EffectColour(context.info, hue_[key]),
        Scale(level, kTwinkleCurve[next]));
  }
}

void CKeyboardEffects::StepBounce(const KeyboardEffectContext& context) {
  auto together = [&](int column) {
    return static_cast<uint8_t>(masks_[kMaskA][column] | masks_[kMaskB][column] |
                                masks_[kMaskC][column] | masks_[kMaskD][column]);
  };
  // The seeds from InitialiseLocked are applied again whenever the combined column has come back
  // to exactly that bit, so the bounce keeps running; a column that also holds other bits is left
  // alone.
  if (together(1) == 0x01) {
    for (auto& mask : masks_) {
      mask[1] |= 0x01;
    }
  }
  if (together(kGridColumns - 1) == 0x40) {
    for (auto& mask : masks_) {
      mask[kGridColumns - 1] |= 0x40;
    }
  }
  StepRipple(context.info, context.reactive);
  ShiftColumns();
  DecayAndShowOrder(context, 16);
}

void CKeyboardEffects::StepFixedHue(const KeyboardEffectContext& context) {
  // ZZCCLedMode 1 to 3 pick fixed wheel entries, and every other value uses 174; all lights share
  // that colour at the plain level.
  int entry = 174;
  switch (context.info.ZZCCLedMode) {
    case 1:
      entry = 25;
      break;
    case 2:
      entry = 70;
      break;
    case 3:
      entry = 95;
      break;
    default:
      break;
  }
  for (int light = 0; light < kLights; ++light) {
    Put(context.frame, light, kColourWheel[entry], Level(context.info));
  }
}

void CKeyboardEffects::StepRings(const KeyboardEffectContext& context) {
  uint8_t& step = context.counters.step;
  Cycle(step, 192, context.info.Fx != 0);
  for (int r = 0; r < static_cast<int>(kRings.size()); ++r) {
    // Ring r reads wheel entry step + 7(r + 1): at step 0 the centre ring takes entry 7 and the
    // next ring 14.
    const WheelColour colour = kColourWheel[(step + 7 * (r + 1)) % 192];
    for (uint8_t key : kRings[r]) {
      if (KeyInOrder(key) != kNoKey) {
        Put(context.frame, key, colour, Level(context.info));
      }
    }
  }
}

void CKeyboardEffects::StepCustomColours(const KeyboardEffectContext& context) {
  // The colours come from the keyboard's custom colour table; only the
  // brightness follows the level.
  const size_t count = std::min<size_t>(context.frame.size(), kLights);
  // count is bounded by the frame's size, so a shorter frame is not written past.
  for (size_t light = 0; light < count; ++light) {
    context.frame[light].brightness = Level(context.info);
  }
}

void CKeyboardEffects::StepSnake(const KeyboardEffectContext& context) {
  uint8_t& step = context.counters.step;
  auto light = [&](int index) {
    const uint8_t key = kSnakePath[index];
    if (key < kLights) {
      context.reactive.keyBrightness[key] = 254;
    }
  };
  // With Fx non-zero the step walks the path up from 0 to 169, then spends one step resetting to
  // 0; otherwise it walks down to 1 and, on reaching 0, jumps back to 169 in a step that lights
  // nothing. Lit keys get 254.
  if (context.info.Fx != 0) {
    if (step > 169) {
      step = 0;
    } else {
      light(step);
      ++step;
    }
  } else {
    if (step == 0) {
      step = 169;
    } else {
      // min keeps a step above 169, left by another effect, inside the path.
      light(std::min<int>(step, 169));
      --step;
    }
  }
  DecayAndShowOrder(context, 21);
}

void CKeyboardEffects::StepSweep(const KeyboardEffectContext& context) {
  const auto& info = context.info;
  uint8_t& step = context.counters.step;
  auto& brightness = context.reactive.keyBrightness;
  Cycle(step, 52, info.Fx != 0);
  for (uint8_t key : kSweepPattern[step]) {
    if (key < kLights) {
      brightness[key] = 255;
      // A lit key restarts its hue at 0; the hue then climbs 3 per step and stops at 255 after 85
      // steps, while the brightness drops 5 per step.
      hue_[key] = 0;
    }
  }
  const int level = Level(info);
  for (int key = 0; key < kLights; ++key) {
    brightness[key] = static_cast<uint8_t>(std::max(0, brightness[key] - 5));
    if (hue_[key] != 255) {
      hue_[key] = static_cast<uint8_t>(std::min(255, hue_[key] + 3));
    }
    // Multicolour shows the climbing hue at the plain level and ignores the brightness; single
    // colour shows the fading brightness in the lighting colour.
    if (info.MultiColor) {
      Put(context.frame, key, kColourWheel[hue_[key]], static_cast<uint8_t>(level));
    } else {
      Put(context.frame, key, LightingColour(info), Scale(level, brightness[key]));
    }
  }
}

void CKeyboardEffects::StepSoftwareColour(const KeyboardEffectContext& context) {
  // The colour comes from the first three audio levels and is the same for every light.
  const WheelColour colour = LevelColour();
  for (int light = 0; light < kLights; ++light) {
    Put(context.frame, light, colour, Level(context.info));
  }
}

// ---------------------------------------------------------------- key events

void CKeyboardEffects::SetKeyPositionMap(const std::array<uint8_t, 256>& keyForPosition) {
  std::lock_guard guard(lock_);
  // Maps each of the 256 event positions to a light number; an entry of 170 or more drops that
  // position's events.
  keyForPosition_ = keyForPosition;
}

void CKeyboardEffects::OnKeyEvent(int position, int kind, int effect, const LightInfoRecord& info,
                                  ReactiveBuffers& reactive) {
  std::lock_guard guard(lock_);
  if (position < 0 || position >= static_cast<int>(keyForPosition_.size())) {
    return;
  }
  const uint8_t key = keyForPosition_[position];
  if (key >= kLights) {
    return;
  }
  DispatchLocked(key, kind, effect, info, reactive);
}

void CKeyboardEffects::DispatchKeyEvent(int key, int kind, int effect, const LightInfoRecord& info,
                                        ReactiveBuffers& reactive) {
  std::lock_guard guard(lock_);
  DispatchLocked(key, kind, effect, info, reactive);
}

void CKeyboardEffects::DispatchLocked(int key, int kind, int effect, const LightInfoRecord& info,
                                      ReactiveBuffers& reactive) {
  (void)info;
  // Kinds other than 1 and 2 are ignored. For effect 7 the kind becomes the key's phase, which
  // ReactiveFadeStep brightens (1) or dims (2); effects 8 and 9 seed a ripple on kind 1 only;
  // effect 25 splashes; all other effects ignore key events.
  if (key < 0 || key >= kLights || (kind != 1 && kind != 2)) {
    return;
  }
  switch (effect) {
    case 25:
      if (kind == 1) {
        SplashPress(key, reactive);
      } else {
        SplashRelease(key, reactive);
      }
      break;
    case 8:
    case 9:
      if (kind == 1) {
        SeedRipple(key);
      }
      break;
    case 7:
      ReactivePress(key, kind, reactive);
      break;
    default:
      break;
  }
}

void CKeyboardEffects::ReactivePress(int key, int kind, ReactiveBuffers& reactive) {
  phase_[key] = static_cast<uint8_t>(kind);
  // The key is full at once; phase 1 then keeps it at 255, and phase 2 lets it dim.
  reactive.keyBrightness[key] = 255;
  hue_[key] = static_cast<uint8_t>(Random() % 192);
}

namespace {

enum class Ring { Near, Middle, Far };

// Calls visit(column, row, ring) for every cell of the splash neighbourhood of
// (column, row) that lies inside the grid and holds a key.
template <typename Visit>
void ForSplashNeighbours(int column, int row, Visit visit) {
  struct Offset {
    int dc;
    int dr;
    Ring ring;
  };
  // Near: the four orthogonal neighbours; Middle: two rows up or down and the four diagonals; Far:
  // two columns left or right.
  static constexpr Offset kOffsets[] = {
      {0, -1, Ring::Near},   {0, 1, Ring::Near},   {-1, 0, Ring::Near},    {1, 0, Ring::Near},
      {0, -2, Ring::Middle}, {0, 2, Ring::Middle}, {-1, -1, Ring::Middle}, {-1, 1, Ring::Middle},
      {1, -1, Ring::Middle}, {1, 1, Ring::Middle}, {-2, 0, Ring::Far},     {2, 0, Ring::Far},
  };
  for (const Offset& offset : kOffsets) {
    const int c = column + offset.dc;
    const int r = row + offset.dr;
    if (GridKey(c, r) < kLights) {
      visit(c, r, offset.ring);
    }
  }
}

}  // namespace

// A cell counts as held when its own key or any key in its splash neighbourhood is still pressed.
bool CKeyboardEffects::CellHeld(int column, int row) const {
  auto pressedAt = [&](int c, int r) {
    const uint8_t key = GridKey(c, r);
    return key < kLights && pressed_[key];
  };
  if (pressedAt(column, row)) {
    return true;
  }
  bool held = false;
  ForSplashNeighbours(column, row, [&](int c, int r, Ring) { held = held || pressedAt(c, r); });
  return held;
}

void CKeyboardEffects::SplashPress(int key, ReactiveBuffers& reactive) {
  const Cell cell = KeyCells()[key];
  if (cell.column < 0) {
    return;
  }
  auto& brightness = reactive.keyBrightness;
  phase_[key] = 1;
  brightness[key] = 255;
  pressed_[key] = true;
  // Neighbours gain 150, 90 or 60 by ring, capped at 255, and start rising: a near neighbour at
  // 200 goes to 255, a far one at 0 to 60.
  ForSplashNeighbours(cell.column, cell.row, [&](int c, int r, Ring ring) {
    const uint8_t neighbour = kKeyGrid[c][r];
    const int add = ring == Ring::Near ? 150 : ring == Ring::Middle ? 90 : 60;
    phase_[neighbour] = 1;
    brightness[neighbour] = static_cast<uint8_t>(std::min(255, brightness[neighbour] + add));
  });
}

void CKeyboardEffects::SplashRelease(int key, ReactiveBuffers& reactive) {
  const Cell cell = KeyCells()[key];
  if (cell.column < 0) {
    return;
  }
  auto& brightness = reactive.keyBrightness;
  pressed_[key] = false;
  // The released key starts fading only when nothing near it is still pressed, so a splash next to
  // a held key keeps rising.
  if (!CellHeld(cell.column, cell.row)) {
    phase_[key] = 2;
  }
  ForSplashNeighbours(cell.column, cell.row, [&](int c, int r, Ring ring) {
    if (CellHeld(c, r)) {
      return;
    }
    const uint8_t neighbour = kKeyGrid[c][r];
    // Neighbours of a held cell are skipped; the rest lose 15 (near) or 90 (middle and far) at
    // once and start fading: a near neighbour at 150 drops to 135.
    const int loss = ring == Ring::Near ? 15 : 90;
    phase_[neighbour] = 2;
    brightness[neighbour] = static_cast<uint8_t>(std::max(0, brightness[neighbour] - loss));
  });
}

// ---------------------------------------------------------------- audio input

void CKeyboardEffects::OnAudioSpectrum(const int32_t* samples, int count, int effect,
                                       const AudioLightRecord& audio, const LightInfoRecord& info,
                                       ReactiveBuffers& reactive) {
  std::lock_guard guard(lock_);
  (void)info;
  (void)reactive;
  // A null buffer or a negative count stores nothing, samples past kSpectrumSampleCount are
  // dropped, negative samples count as 0, and the rest of the buffer is zeroed.
  const int kept = samples == nullptr ? 0 : std::clamp(count, 0, kSpectrumSampleCount);
  samples_.fill(0);
  for (int i = 0; i < kept; ++i) {
    samples_[i] = std::max(samples[i], 0);
  }
  // Only audio mode 2 of effect 29 uses the samples here; otherwise they wait for MusicStep to
  // take them.
  if (audio.AudioMode != 2 || effect != 29) {
    return;
  }
  // The audio ripple is seeded here: the louder the input, the sooner the
  // running score reaches the threshold that starts a ripple at key 51.
  const auto taken = TakeSamples();
  int sum = 0;
  for (int32_t sample : taken) {
    sum += SampleValue(sample, true);
  }
  const int average = sum / kSpectrumSampleCount;
  // Each buffer adds 0 to 25: silence gives an average of 600 and adds 0, input at full scale
  // averages 0 and adds 25, so three loud buffers reach 75 ≥ 71 and seed a ripple.
  spectrumTotal_ += 25 - average * 25 / 600;
  if (spectrumTotal_ >= 71) {
    spectrumTotal_ = 0;
    SeedRipple(51);
  }
}

bool CKeyboardEffects::OnAudioLevels(const int32_t* levels, int count) {
  std::lock_guard guard(lock_);
  // Clamped like the spectrum. The return tells whether the colour built from levels 0 to 2
  // changed: levels 300, 10, −4 give the same colour as 255, 10, 0.
  const int kept = levels == nullptr ? 0 : std::clamp(count, 0, kAudioLevelCount);
  const WheelColour previous = LevelColour();
  levels_.fill(0);
  for (int i = 0; i < kept; ++i) {
    levels_[i] = levels[i];
  }
  return LevelColour() != previous;
}

WheelColour CKeyboardEffects::LevelColour() const {
  auto channel = [&](int i) { return static_cast<uint8_t>(std::clamp(levels_[i], 0, 255)); };
  return {channel(0), channel(1), channel(2)};
}

std::array<int32_t, kSpectrumSampleCount> CKeyboardEffects::TakeSamples() {
  // Copy, then clear, so each buffer is used once: a second take before new input returns zeros.
  const auto taken = samples_;
  samples_.fill(0);
  return taken;
}

// ---------------------------------------------------------------- music effect

void CKeyboardEffects::MusicShow(const KeyboardEffectContext& context, int key, bool lit,
                                 uint8_t hue) {
  const auto& audio = context.audio;
  auto& brightness = context.reactive.keyBrightness;
  const int level = Level(context.info);
  // A non-zero SevenColorFlags takes the colour from the wheel by hue; otherwise the record's
  // foreground colour is used whatever the hue.
  auto foreground = [&](int h) {
    return audio.SevenColorFlags ? kColourWheel[h & 0xFF]
                                 : WheelColour{audio.FgColorR, audio.FgColorG, audio.FgColorB};
  };
  // Lit keys take full brightness and the given hue; fading keys brighter than 9 keep the hue they
  // were lit with; the rest show the background colour at the plain level.
  if (lit) {
    brightness[key] = 255;
    hue_[key] = hue;
    Put(context.frame, key, foreground(hue), Scale(level, 255));
  } else if (brightness[key] > 9) {
    Put(context.frame, key, foreground(hue_[key]), Scale(level, brightness[key]));
  } else {
    Put(context.frame, key, {audio.BkColorR, audio.BkColorG, audio.BkColorB},
        static_cast<uint8_t>(level));
  }
}

void CKeyboardEffects::MusicFadeUnless(const KeyboardEffectContext& context, int key, int neighbour,
                                       bool always) {
  // A key fades only when always is set or its neighbour further out along the bar is dark, so
  // bars shrink from their outer end inward.
  if (always || Dark(context.reactive, neighbour)) {
    base_.DecayKeyBrightness(context.reactive, key, 29);
  }
}

void CKeyboardEffects::MusicStep(const KeyboardEffectContext& context) {
  // Samples are taken on every step, whatever the mode, so each spectrum is shown at most once.
  // Mode 3 moves its step by its own amount, the other modes by one, and modes above 6 draw
  // nothing.
  const auto samples = TakeSamples();
  const int mode = context.audio.AudioMode;
  const bool up = context.info.Fx != 0;
  if (mode != 3) {
    Cycle(context.counters.step, 192, up);
  }
  switch (mode) {
    case 0:
      MusicVerticalBars(context, samples, false);
      break;
    case 1:
      MusicMirroredRows(context, samples);
      break;
    case 2:
      MusicRipple(context);
      break;
    case 3:
      MusicRings(context, samples);
      break;
    case 4:
      MusicVerticalBars(context, samples, true);
      break;
    case 5:
      MusicRowBars(context, samples);
      break;
    case 6:
      MusicAlternatingBars(context, samples);
      break;
    default:
      break;
  }
}

// Mode 0: a bar per column growing up from the bottom row. Mode 4 ("dropping"):
// the bar of column c follows sample c + 1; once a bar is lit it is left to
// fall away from the top and the column lights again only after its lowest
// key has gone dark; each key keeps the hue it was lit with.
void CKeyboardEffects::MusicVerticalBars(const KeyboardEffectContext& context,
                                         const std::array<int32_t, kSpectrumSampleCount>& samples,
                                         bool dropping) {
  const uint8_t step = context.counters.step;
  for (int c = 0; c < kGridColumns; ++c) {
    const int sample =
        dropping ? samples[(1 + c) % kSpectrumSampleCount] : samples[c % kSpectrumSampleCount];
    // height is the first lit row: sample 0 gives 7 and lights nothing, 1000 gives 4 (rows 4 and
    // 5), 2000 gives 1, and 4000, without the 500 rule, gives −5 and lights the whole column.
    const int height = (SampleValue(sample, false) + 100) * 6 / 600;
    // Columns sit 10 hue entries apart.
    const auto hue = static_cast<uint8_t>((step + 10 * (c + 1)) % 192);
    bool lightColumn = true;
    if (dropping) {
      int lowest = -1;
      for (int r = 0; r < kGridRows; ++r) {
        if (kKeyGrid[c][r] < kLights) {
          lowest = r;
        }
      }
      if (lowest < 0) {
        continue;
      }
      // A held column is released once its lowest key has faded below 10; it lights again only
      // when the new height reaches that lowest key.
      if (columnHeld_[c] && Dark(context.reactive, kKeyGrid[c][lowest])) {
        columnHeld_[c] = false;
      }
      lightColumn = !columnHeld_[c] && height <= lowest;
      if (lightColumn) {
        columnHeld_[c] = true;
      }
    }
    for (int r = 0; r < kGridRows; ++r) {
      const uint8_t key = kKeyGrid[c][r];
      if (key >= kLights) {
        continue;
      }
      const bool lit = lightColumn && r >= height;
      if (!lit) {
        // Row 0 always fades; the other rows fade only once the key above them is dark.
        MusicFadeUnless(context, key, r == 0 ? kNoKey : kKeyGrid[c][r - 1], r == 0);
      }
      MusicShow(context, key, lit, hue);
    }
  }
}

void CKeyboardEffects::MusicMirroredRows(const KeyboardEffectContext& context,
                                         const std::array<int32_t, kSpectrumSampleCount>& samples) {
  // The left half's sample moves on by one each step, while the right half's stays fixed for each
  // row.
  Cycle(sampleOffset_, kSpectrumSampleCount, true);
  for (int r = 0; r < kGridRows; ++r) {
    const int left = samples[(sampleOffset_ + 3 * (r + 1)) % kSpectrumSampleCount];
    const int right = samples[(2 * r + 1) % kSpectrumSampleCount];
    // Lengths run from 2 (value 0) to 14 (value 600): loud input lights columns 2 to 8 on the left
    // and 9 to 19 on the right, and silence lights neither half.
    const int leftLength = (SampleValue(left, true) + 100) * 12 / 600;
    const int rightLength = (SampleValue(right, true) + 100) * 12 / 600;
    int hue = context.counters.step;
    for (int c = 0; c < kGridColumns; ++c) {
      // The hue moves 7 per column, even over cells that hold no key.
      hue = (hue + 7) % 192;
      const uint8_t key = kKeyGrid[c][r];
      if (key >= kLights) {
        continue;
      }
      bool lit = false;
      if (c <= 8) {
        lit = c >= leftLength;
        if (!lit) {
          MusicFadeUnless(context, key, GridKey(c - 1, r), c == 0);
        }
      } else {
        lit = c - 9 <= 12 - rightLength;
        if (!lit) {
          MusicFadeUnless(context, key, GridKey(c + 1, r), c > 20);
        }
      }
      MusicShow(context, key, lit, static_cast<uint8_t>(hue));
    }
  }
}

void CKeyboardEffects::MusicRipple(const KeyboardEffectContext& context) {
  // The ripple itself is seeded by OnAudioSpectrum; this step only spreads, decays and recolours
  // it, moving every hue 9 entries on.
  StepRipple(context.info, context.reactive);
  ShiftColumns();
  for (int key = 0; key < kLights; ++key) {
    base_.DecayKeyBrightness(context.reactive, key, 29);
    hue_[key] = static_cast<uint8_t>((hue_[key] + 9) % 192);
    MusicShow(context, key, false, hue_[key]);
  }
}

void CKeyboardEffects::MusicRings(const KeyboardEffectContext& context,
                                  const std::array<int32_t, kSpectrumSampleCount>& samples) {
  int sum = 0;
  for (int32_t sample : samples) {
    sum += SampleValue(sample, true);
  }
  // limit runs from 0 (loud) to 20 (silence) and does two jobs: the step moves by it, and rings
  // below 20 − limit are lit; an average value of 300 gives 10 and lights rings 0 to 9.
  const int limit = sum / kSpectrumSampleCount * 20 / 600;
  uint8_t& step = context.counters.step;
  CycleBy(step, 192, limit, context.info.Fx != 0);
  auto& brightness = context.reactive.keyBrightness;
  const int level = Level(context.info);
  for (int r = 0; r < static_cast<int>(kRings.size()); ++r) {
    const auto hue = static_cast<uint8_t>((step + 9 * (r + 1)) % 192);
    for (uint8_t key : kRings[r]) {
      // Padding and keys outside the loop are skipped, as in StepRings.
      if (KeyInOrder(key) == kNoKey) {
        continue;
      }
      if (r < 20 - limit) {
        brightness[key] = 255;
        hue_[key] = hue;
      } else {
        base_.DecayKeyBrightness(context.reactive, key, 0);
      }
      Put(context.frame, key, kColourWheel[hue_[key]], Scale(level, brightness[key]));
    }
  }
}

namespace {

// Band values: consecutive runs of samples from sample 0, each run's sum ÷ 3.
std::array<int, 6> Bands(const std::array<int32_t, kSpectrumSampleCount>& samples,
                         const std::array<int, 6>& sizes) {
  // Sums consecutive runs from sample 0 (24 samples for the row bars, 21 for the alternating
  // bars), divides each sum by 3 and caps it at 2^24.
  std::array<int, 6> bands{};
  int at = 0;
  for (size_t b = 0; b < sizes.size(); ++b) {
    int64_t sum = 0;
    for (int i = 0; i < sizes[b]; ++i) {
      sum += samples[at++];
    }
    bands[b] = static_cast<int>(std::min<int64_t>(sum / 3, 1 << 24));
  }
  return bands;
}

}  // namespace

void CKeyboardEffects::MusicRowBars(const KeyboardEffectContext& context,
                                    const std::array<int32_t, kSpectrumSampleCount>& samples) {
  const auto bands = Bands(samples, {2, 3, 3, 4, 5, 7});
  for (int r = 0; r < kGridRows; ++r) {
    // Row r shows band 5 − r, so row 0 shows the widest band.
    const int v = SampleValue(bands[5 - r], true);
    // Example: v of 600 (silence) gives −3 and lights nothing, 500 lights column 0 only, and 0
    // lights columns 0 to 20.
    const int length = 23 - (v * 23 + 2300) / 600;
    int hue = context.counters.step;
    for (int c = 0; c < kGridColumns; ++c) {
      hue = (hue + 3) % 192;
      const uint8_t key = kKeyGrid[c][r];
      if (key >= kLights) {
        continue;
      }
      const bool lit = c <= length;
      if (!lit) {
        MusicFadeUnless(context, key, GridKey(c + 1, r), c > 20);
      }
      MusicShow(context, key, lit, static_cast<uint8_t>(hue));
    }
  }
}

void CKeyboardEffects::MusicAlternatingBars(
    const KeyboardEffectContext& context,
    const std::array<int32_t, kSpectrumSampleCount>& samples) {
  const auto bands = Bands(samples, {2, 2, 3, 4, 5, 5});
  for (int r = 0; r < kGridRows; ++r) {
    // length runs from 0 (loud) to 23 (silence); even rows light the columns from length up, odd
    // rows columns 0 to 23 − length, so loud input fills both and silence leaves only column 0 of
    // the odd rows.
    const int length = SampleValue(bands[r], true) * 23 / 600;
    int hue = context.counters.step;
    for (int c = 0; c < kGridColumns; ++c) {
      const uint8_t key = kKeyGrid[c][r];
      if (key >= kLights) {
        continue;
      }
      const bool odd = r % 2 == 1;
      const bool lit = odd ? c <= 23 - length : c >= length;
      if (lit) {
        // The hue moves on only at lit keys, 2 entries per key.
        hue = (hue + 2) % 192;
      } else if (odd) {
        MusicFadeUnless(context, key, GridKey(c + 1, r), c > 20);
      } else {
        // Even rows fade toward column 0 and always fade in columns 0 and 1; odd rows fade toward
        // the right edge and always fade past column 20.
        MusicFadeUnless(context, key, GridKey(c - 1, r), c < 2);
      }
      MusicShow(context, key, lit, static_cast<uint8_t>(hue));
    }
  }
}
