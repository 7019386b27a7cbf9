/*
 * Loads a keyboard profile document and copies its key list, lighting, audio lighting, system
 * stages, Fn-layer flag and custom group into one plain state value.
 */
#include "devices/keyboard/keyboard_profile_state.h"

#include "profiles/small_config.h"

namespace {

KeyboardProfileState TakeState(CKeyboardProfiledata& document) {
  KeyboardProfileState s;
  s.keys = document.GetKeyList();
  s.light = document.ReadLightInfo();
  s.audioLight = document.ReadAudioLightInfo();
  s.stages = document.GetSystemStages();
  s.fnLayer = document.GetFnKeysetFlag();
  s.customGroup = document.GetCustomGroupIndex();
  return s;
}

}  // namespace

KeyboardProfileState LoadKeyboardProfile(CKeyboardProfiledata& document,
                                         const std::string& profilePath) {
  // The path is set before loading, so the document refers to this profile afterwards.
  document.SetProfilePath(profilePath);
  document.Load(profilePath);
  return TakeState(document);
}

KeyboardProfileState LoadDefaultKeyboardProfile(CKeyboardProfiledata& document,
                                                const std::string& profilePath, bool* saved) {
  // The defaults are read and taken first, then the path switches so SaveProfile writes them under
  // profilePath.
  document.Load(document.GetDefaultProfilePath());
  KeyboardProfileState s = TakeState(document);
  document.SetProfilePath(profilePath);
  const bool ok = document.SaveProfile();
  if (saved != nullptr) *saved = ok;
  return s;
}

std::vector<int> KeyboardEffectCodes(const std::string& defaultDataFolder) {
  LightingNames names;
  // The folder and file name are joined directly, so the folder string must end with a separator.
  ReadDefaultLightNames(defaultDataFolder + "default_light.json", kKeyboardLightTableIndex, names);
  return names.modeValues;
}
