/*
 * Builds, once, the per-device-kind tables that say which panel groups each lighting mode enables,
 * disables or leaves alone, and answers lookups into them. MakeRules assembles four kind groups
 * from rows made by Row and changed by Same, NoColourLayout and FxTexts. LightRulesOfKind picks
 * the group of a kind, and LightRuleOfMode picks the row of a mode within that group, falling back
 * to the group's catch-all row.
 */
#include "panels/light_mode_rules.h"

namespace {

// Single-letter aliases keep each table row on one line; only the kind 5 group uses K, for its
// direction group.
constexpr LightGroupState E = LightGroupState::kEnabled;
constexpr LightGroupState D = LightGroupState::kDisabled;
constexpr LightGroupState K = LightGroupState::kKeep;

// Rows: modes, seven-colour, colour, palette, brightness, speed, direction,
// then what else the mode changes.
LightModeRule Row(std::vector<int> modes, LightGroupState c7, LightGroupState col,
                  LightGroupState pal, LightGroupState bri, LightGroupState spd,
                  LightGroupState fx) {
  // Fields not set here keep the defaults of LightModeRule: every flag false and no direction
  // texts.
  LightModeRule r;
  r.modes = std::move(modes);
  r.sevenColour = c7;
  r.colour = col;
  r.palette = pal;
  r.brightness = bri;
  r.speed = spd;
  r.fx = fx;
  return r;
}

// The three helpers take the row by value and return the changed copy, so they nest, as in
// Same(NoColourLayout(Row(...))).
LightModeRule Same(LightModeRule r) {
  r.same = true;
  return r;
}
LightModeRule NoColourLayout(LightModeRule r) {
  r.colourLayoutDisabled = true;
  return r;
}
LightModeRule FxTexts(LightModeRule r, const wchar_t* left, const wchar_t* right) {
  r.fxLeftText = left;
  r.fxRightText = right;
  return r;
}

// Each group ends with a row that lists no modes, and LightRuleOfMode uses that row for any mode
// no other row lists; for example keyboard mode 28 appears in no row and gets the all-disabled
// row.
std::vector<LightKindRules> MakeRules() {
  std::vector<LightKindRules> all;

  LightKindRules keyboard;
  keyboard.kinds = {1};
  keyboard.resetAll = true;
  {
    auto& r = keyboard.rules;
    r.push_back(Row({1, 2}, E, E, E, E, E, E));
    r.push_back(FxTexts(Row({3, 24}, E, E, E, E, E, E), L"light_set_clockwise_text",
                        L"light_set_anticlockwise_text"));
    // Keyboard mode 4 traced: seven-colour, colour and palette are disabled, brightness and speed
    // enabled, direction disabled, "light_color_layout" disabled, and the same-mode button shown
    // while same mode is allowed.
    r.push_back(Same(NoColourLayout(Row({4}, D, D, D, E, E, D))));
    r.push_back(Same(Row({5, 23}, E, E, E, E, E, D)));
    r.push_back(Same(Row({6}, E, E, E, E, D, D)));
    r.push_back(Row({7, 8, 9, 10, 13, 14, 15, 22, 25}, E, E, E, E, E, D));
    r.push_back(Row({16}, E, E, E, E, D, D));
    r.push_back(NoColourLayout(Row({11, 26}, D, D, D, E, E, D)));
    r.push_back(FxTexts(Row({12}, D, D, D, E, E, E), L"light_set_down_to_up_text",
                        L"light_set_up_to_down_text"));
    LightModeRule second = NoColourLayout(Row({17}, D, D, D, E, E, D));
    second.speedHidden = true;
    second.secondModeShown = true;
    r.push_back(second);
    r.push_back(FxTexts(NoColourLayout(Row({18}, D, D, D, E, D, E)),
                        L"light_set_outside_to_inside_text", L"light_set_inside_to_outside_text"));
    LightModeRule custom = Row({19}, D, E, E, E, D, D);
    custom.speedHidden = true;
    custom.customShown = true;
    r.push_back(custom);
    r.push_back(Same(Row({20}, D, D, D, D, D, D)));
    // Mode 21 passes the same two texts as mode 12 but in the opposite order, so its left and
    // right checks read the other way round.
    r.push_back(FxTexts(Row({21}, E, E, E, E, E, E), L"light_set_up_to_down_text",
                        L"light_set_down_to_up_text"));
    r.push_back(Row({27}, D, D, D, E, E, D));
    LightModeRule music = Row({29}, E, E, E, E, D, E);
    music.speedHidden = true;
    music.audioShown = true;
    r.push_back(music);
    r.push_back(NoColourLayout(Row({30}, D, D, D, E, D, D)));
    r.push_back(Row({}, D, D, D, D, D, D));
  }
  all.push_back(keyboard);

  LightKindRules mouse;
  mouse.kinds = {2};
  mouse.resetSameAndFx = true;
  {
    auto& r = mouse.rules;
    r.push_back(Row({0, 5}, E, E, E, E, E, E));
    r.push_back(Same(Row({1}, D, D, D, E, E, D)));
    r.push_back(Same(Row({2, 4, 6}, E, E, E, E, E, D)));
    r.push_back(Same(Row({3}, D, E, E, E, D, D)));
    r.push_back(Row({7, 8}, D, D, D, E, E, D));
    r.push_back(Same(Row({9}, D, D, D, D, D, D)));
    r.push_back(Row({}, D, D, D, D, D, D));
  }
  all.push_back(mouse);

  LightKindRules pads;
  // Kinds 3, 4 and 7 share one group, so a change to these rows affects all three.
  pads.kinds = {3, 4, 7};
  pads.resetSameAndFx = true;
  {
    auto& r = pads.rules;
    r.push_back(Row({0}, E, E, E, E, E, E));
    r.push_back(Same(Row({1}, D, D, D, E, E, D)));
    r.push_back(Same(Row({2, 4}, E, E, E, E, E, D)));
    r.push_back(Same(Row({3}, D, E, E, E, D, D)));
    r.push_back(Same(Row({8}, D, D, D, D, D, D)));
    r.push_back(Row({}, D, D, D, D, D, D));
  }
  all.push_back(pads);

  // Kind 5 leaves the same-mode button and the direction group as they are.
  LightKindRules kind5;
  kind5.kinds = {5};
  {
    auto& r = kind5.rules;
    r.push_back(Row({0, 2, 3}, E, E, E, E, E, K));
    r.push_back(Row({1}, D, E, E, E, D, K));
    r.push_back(Row({4}, D, D, D, E, E, K));
    r.push_back(Row({}, D, D, D, D, D, K));
  }
  all.push_back(kind5);
  return all;
}

}  // namespace

const LightKindRules* LightRulesOfKind(int kind) {
  // The function-local static is built on the first call and kept, and C++ runs its initialisation
  // once even when first calls are concurrent. The first group listing the kind wins; a kind no
  // group lists, such as 6, gives null.
  static const std::vector<LightKindRules> all = MakeRules();
  for (const LightKindRules& k : all) {
    for (int listed : k.kinds)
      if (listed == kind) return &k;
  }
  return nullptr;
}

const LightModeRule& LightRuleOfMode(const LightKindRules& rules, int mode) {
  // Starts at the last row and moves to each row with no modes as the scan passes it, so the last
  // empty row is the fallback. The first row listing the mode returns at once, so a mode listed
  // twice takes its earlier row.
  const LightModeRule* other = &rules.rules.back();
  for (const LightModeRule& r : rules.rules) {
    if (r.modes.empty()) other = &r;
    for (int m : r.modes)
      if (m == mode) return r;
  }
  return *other;
}
