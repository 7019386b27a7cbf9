#pragma once
// A stored mouse profile for tests that write a profile to the simulated
// mouse: a macro library of two macros (eventsPerMacro key-down events of
// 5 ms each) and the selected profile of the mouse's data folder, whose
// buttons 3 (forward) and 4 (back) use macros 1 and 0, whose button 10 (fire)
// uses macro 9 (not in the library) and whose lighting has speed 1 and red 99.

#include <string>

#include "profiles/data_folders.h"
#include "profiles/macro_library.h"
#include "profiles/mouse_profiledata.h"
#include "profiles/profile_list.h"

// Returns the profile's id, or empty text when something could not be stored.
inline std::string StoreMouseProfileWithMacros(int eventsPerMacro) {
  const std::string folder = UserDeviceFolder(kMouseFolderName);
  if (folder.empty()) return {};
  CMacroLibrary library(folder);
  for (int m = 0; m < 2; ++m) {
    const int index = library.NewMacro();
    if (index < 0) return {};
    Json::Value events(Json::arrayValue);
    for (int e = 0; e < eventsPerMacro; ++e) {
      Json::Value event;
      event["Delay"] = "5";
      event["Type"] = 1;
      event["Action"] = "down";
      event["Button"] = 4;
      events.append(event);
    }
    if (!library.SaveMacroEvents(index, events)) return {};
  }
  CProfileList profiles;
  profiles.SetDeviceType(2);
  profiles.SetFolders(folder, DefaultProfilePath(kMouseFolderName));
  if (!profiles.InitProfiles()) return {};
  CMouseProfiledata doc;
  doc.SetDefaultProfilePath(DefaultProfilePath(kMouseFolderName));
  doc.SetProfilePath(profiles.CurrentProfilePath());
  doc.Load(profiles.CurrentProfilePath());
  auto keys = doc.GetKeyList();
  if (keys.size() < 11) return {};
  keys[3].Normal.code = {0x70, 1, 0};
  keys[4].Normal.code = {0x71, 0, 0};
  keys[10].Normal.code = {0x70, 9, 0};
  doc.SetKeyList(keys);
  LightInfoRecord light = doc.ReadLightInfo();
  light.Speed = 1;
  light.Red = 99;
  doc.WriteLightInfo(light);
  if (!doc.SaveProfile()) return {};
  return profiles.GetCurrentUUID();
}
