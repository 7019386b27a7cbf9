#pragma once
// The lighting panel's mode rules: for each device kind, which groups of the
// panel a lighting mode enables, disables, shows or hides, as plain tables.
// CLightControlUI applies them (panels/light_control.h).

#include <vector>

// What a rule does with a group: leave it, enable it or disable it.
enum class LightGroupState { kKeep, kEnabled, kDisabled };

struct LightModeRule {
  std::vector<int> modes;                                    // empty: every mode no other row lists
  LightGroupState sevenColour = LightGroupState::kDisabled;  // "deng_7color_check"
  LightGroupState colour = LightGroupState::kDisabled;       // "deng_color_layout"
  LightGroupState palette = LightGroupState::kDisabled;      // "colorpallet_layout"
  LightGroupState brightness = LightGroupState::kDisabled;   // "deng_light_layout"
  LightGroupState speed = LightGroupState::kDisabled;        // "deng_speed_layout"
  LightGroupState fx = LightGroupState::kDisabled;           // "deng_fx_layout"
  bool same = false;                  // "deng_same_mode" shown while same mode is allowed
  bool speedHidden = false;           // "deng_speed_layout" hidden
  bool colourLayoutDisabled = false;  // "light_color_layout" disabled
  bool secondModeShown = false;       // "light_combo_ZZCCmodeSelectLayout" shown
  bool customShown = false;           // "lightcustom_layout" shown
  bool audioShown = false;  // "light_combo_AudiomodeSelectLayout" shown, audio colour page
  const wchar_t* fxLeftText = nullptr;  // language ids of the two direction checks
  const wchar_t* fxRightText = nullptr;
};

struct LightKindRules {
  std::vector<int> kinds;
  // Kind 1 first puts every group back to its start (see LightControl).
  bool resetAll = false;
  // First hide "deng_same_mode" and enable the direction group.
  bool resetSameAndFx = false;
  std::vector<LightModeRule> rules;
};

// The rules of a device kind (null: the kind has none).
const LightKindRules* LightRulesOfKind(int kind);
// The row of a mode (the catch-all row when no row lists it).
const LightModeRule& LightRuleOfMode(const LightKindRules& rules, int mode);
