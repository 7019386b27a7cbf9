/*
 * Turns a loaded mouse profile document into a MouseProfileState, and that state into a settings
 * block source. Both load paths load into the caller's document and then copy out the keys,
 * lighting, DPI stages, system stages and corrections through TakeState. The default path then
 * saves the document under the caller's path, which changes the document's own path.
 * MouseEffectCodes reads the mouse's effect code list from the default lighting file.
 */
#include "devices/mouse/mouse_profile_state.h"

#include "profiles/json_access.h"
#include "profiles/small_config.h"

namespace {

// Reads only what the document holds now, so it must follow a Load.
MouseProfileState TakeState(CMouseProfiledata& document) {
  MouseProfileState s;
  s.keys = document.GetKeyList();
  s.light = document.ReadLightInfo();
  s.audioLight = document.ReadAudioLightInfo();
  s.stages = ProfileDpiStages(document);
  // This profile's own active stage (0 when it has none), not one kept from
  // an earlier profile.
  s.activeDpiStage = JInt(JMember(JMember(document.Section(), "DPIStages"), "StageActive"));
  s.system = document.GetMouseSystemStages();
  s.corrections = document.GetCorrectList();
  return s;
}

}  // namespace

std::vector<DpiStageRecord> ProfileDpiStages(CMouseProfiledata& document) {
  std::vector<DpiStageRecord> stages = document.GetDpiStages();
  const Json::Value& list = JMember(JMember(document.Section(), "DPIStages"), "StageDPIs");
  // A missing or non-array StageDPIs counts as no stages of its own and empties the list; if the
  // document still holds 5 stages and the array has 3, the first 3 are kept.
  const size_t own = list.isArray() ? JSize(list) : 0;
  if (stages.size() > own) stages.resize(own);
  return stages;
}

MouseProfileState LoadMouseProfile(CMouseProfiledata& document, const std::string& profilePath) {
  document.SetProfilePath(profilePath);
  document.Load(profilePath);
  return TakeState(document);
}

MouseProfileState LoadDefaultMouseProfile(CMouseProfiledata& document,
                                          const std::string& profilePath, bool* saved) {
  // The state is taken while the document still holds the default profile.
  document.Load(document.GetDefaultProfilePath());
  MouseProfileState s = TakeState(document);
  // Switched only after the state is taken, so SaveProfile writes the default contents to
  // profilePath.
  document.SetProfilePath(profilePath);
  const bool ok = document.SaveProfile();
  // saved may be null; the state is returned whether or not the save succeeded.
  if (saved != nullptr) *saved = ok;
  return s;
}

// dpiSteps keeps its default of 0, so the encoder caps no DPI count unless the caller sets it
// afterwards.
MouseSettingsSource MouseSettingsSourceOf(const MouseProfileState& state, uint8_t activeProfile,
                                          uint8_t flag, uint16_t screenWidth,
                                          uint16_t screenHeight) {
  MouseSettingsSource s;
  s.light = state.light;
  s.stages = state.stages;
  s.activeDpiStage = state.activeDpiStage;
  s.system = state.system;
  s.corrections = state.corrections;
  s.activeProfile = activeProfile;
  s.flag = flag;
  s.screenWidth = screenWidth;
  s.screenHeight = screenHeight;
  return s;
}

std::vector<int> MouseEffectCodes(const std::string& defaultDataFolder) {
  LightingNames names;
  // The folder is joined to the file name with no separator added, so it must end in one.
  ReadDefaultLightNames(defaultDataFolder + "default_light.json", kMouseLightTableIndex, names);
  return names.modeValues;
}
