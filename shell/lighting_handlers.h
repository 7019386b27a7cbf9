#pragma once
// The lighting handlers of the main window: every notification of a device
// page's lighting panel (CLightControlUI) changes the current device's light
// or audio-light record and has the device store and send it; the same-mode
// action gives every connected device the current device's effect; and the
// same-mode button shows only while two or more devices are connected.
//
// Everything here runs on the UI thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "profiles/profile_records.h"

class CMainWnd;
class CUsbDeviceCore;
class CQuorvaneUSBDevice;
class CLightControlUI;
class CControlUI;
struct TNotifyUI;

// The lighting panel of a device page (null when the page has none).
CLightControlUI* LightPanelOf(CQuorvaneUSBDevice* device);

// A number typed into a colour edit: its leading decimal digits (none gives
// 0), limited to 255.
uint8_t ColourEditValue(const std::wstring& text);

// The audio-light record goes to the device (stored, the profile saved, the
// lighting reloaded) and to its panel.
void StoreAudioLighting(CQuorvaneUSBDevice& device, CLightControlUI& panel,
                        const AudioLightRecord& record);

// The common lighting change: the device's record with the change applied,
// the lighting-paused flag cleared when asked, then stored, reloaded and
// written to the device (ApplyLightRecord), and the profile saved.
void ChangeLighting(CQuorvaneUSBDevice& device, const std::function<void(LightInfoRecord&)>& change,
                    bool resumeLighting);

class CLightingHandlers {
 public:
  explicit CLightingHandlers(CMainWnd& window) : window_(window) {}

  // A lighting-panel notification (the routes of the lighting panel).
  void OnNotify(TNotifyUI& msg);
  // "deng_same_mode": every connected device takes the current device's
  // record with its own mode for the common effect, pauses its own lighting
  // and shows it on its panel; then the synchronised lighting runs.
  void SameMode();
  // The devices whose channel is open, of the kinds that take the modes of
  // `kind`'s column (kinds 3, 4 and 7 share theirs).
  std::vector<CQuorvaneUSBDevice*> ConnectedDevicesOfKind(int kind) const;
  // After the device list changed: same mode is allowed while two or more
  // devices are connected; every panel is told, and when it stops being
  // allowed every device's lighting-paused flag is cleared.
  void UpdateSameModeAllowed();
  bool SameModeAllowed() const { return sameAllowed_; }

 private:
  void OnLightingSelect(CQuorvaneUSBDevice& device, CLightControlUI& panel,
                        const std::wstring& name, TNotifyUI& msg);
  void OnColourEdit(CQuorvaneUSBDevice& device, CLightControlUI& panel, int component);
  void OnColour(CQuorvaneUSBDevice& device, CLightControlUI& panel, uint32_t argb,
                bool resumeLighting);
  void OnAudio(CQuorvaneUSBDevice& device, CLightControlUI& panel, const std::wstring& type,
               const std::wstring& name, int number);
  void OnLightSelection(CControlUI* sender);

  CMainWnd& window_;
  bool sameAllowed_ = false;
};
