#include "devices/pad/pad_device_core.h"

#include "devices/device_kind.h"
#include "devices/pad/pad_effects.h"
#include "devices/ripple_steps.h"
#include "profiles/data_folders.h"
#include "profiles/small_config.h"

namespace {

std::vector<int> PadEffectCodes(const std::string& defaultDataFolder) {
  LightingNames names;
  ReadDefaultLightNames(defaultDataFolder + "default_light.json", kPadLightTableIndex, names);
  return names.modeValues;
}

}  // namespace

CPadDeviceCore::CPadDeviceCore() : CLightOnlyDeviceCore(Traits{}) {
  SetUpDevice(kKindMousePad, kMousePadFolderName, 0, kPadLightCount,
              PadEffectCodes(GetDefaultDataFolder()));
}

CPadDeviceCore::~CPadDeviceCore() {
  // The threads call this class's hooks: they end before its members go.
  StopThreads();
}

void CPadDeviceCore::ReadDeviceInfoOnly() {
  if (!channel_.IsOpen()) return;
  channel_.BeginConfig();
  channel_.ReadDeviceInfo(deviceInfo_.data());
  channel_.EndConfig();
}

void CPadDeviceCore::OnDeviceConnected() {
  ReadDeviceInfoOnly();
  LoadProfile();
  ApplyStateToPage();
  StartLightingThread();
  WakeLightingThread();
}

void CPadDeviceCore::RunOwnStep(int effect) {
  switch (effect) {
    case kPadEffectWave:
      StepPadWave(frame_, passInfo_, counters_);
      break;
    case kPadEffectLightRipple:
      StepLightRipple(frame_, passInfo_, counters_, reactive_, kPadLightCount, effect);
      break;
    case kPadEffectGroupRipple:
      StepGroupRipple(frame_, passInfo_, counters_, reactive_, kPadLightGroups, effect);
      break;
    default:
      break;
  }
}
