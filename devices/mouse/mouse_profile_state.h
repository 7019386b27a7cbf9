#pragma once
// The mouse's profile operations as data: what LoadProfile and
// LoadDefaultProfile take from the profile document, and the settings block
// source they give, without the page.

#include <string>
#include <vector>

#include "devices/mouse/mouse_settings_block.h"
#include "profiles/mouse_profiledata.h"
#include "profiles/profile_records.h"

// Light table index of the mouse in default_light.json.
inline constexpr int kMouseLightTableIndex = 0;

struct MouseProfileState {
  std::vector<KeyAssignmentRecord> keys;  // KeyList, indexed by button number
  LightInfoRecord light;
  AudioLightRecord audioLight;
  std::vector<DpiStageRecord> stages;  // the profile's own stages
  int activeDpiStage = 0;
  MouseSystemStages system;
  std::vector<CorrectRecord> corrections;
};

// The DPI stages the loaded profile holds. The document keeps stages of an
// earlier profile past the end of a shorter list; those are not this
// profile's and are left out.
std::vector<DpiStageRecord> ProfileDpiStages(CMouseProfiledata& document);

// Loads the document at profilePath (the document falls back to the default
// profile when the file lacks the device) and takes its state.
MouseProfileState LoadMouseProfile(CMouseProfiledata& document, const std::string& profilePath);

// Loads the default profile, takes its state and saves it as the profile at
// profilePath. saved tells whether that write succeeded.
MouseProfileState LoadDefaultMouseProfile(CMouseProfiledata& document,
                                          const std::string& profilePath, bool* saved);

// The settings block source of a profile state and the caller's values.
MouseSettingsSource MouseSettingsSourceOf(const MouseProfileState& state, uint8_t activeProfile,
                                          uint8_t flag, uint16_t screenWidth,
                                          uint16_t screenHeight);

// The device's effect code for each effect number of the mouse's page, from
// default_light.json in the DefaultData folder.
std::vector<int> MouseEffectCodes(const std::string& defaultDataFolder);
