/*
 * Turns the lighting panel's notifications into changes of a device's light or audio-light record.
 * OnNotify routes each notification by its type and sender name. The handlers read the panel's
 * controls, and ChangeLighting or StoreAudioLighting give the record to the device core and save
 * the profile. SameMode copies the current device's effect to the connected devices whose column
 * maps it, pausing their own lighting. UpdateSameModeAllowed keeps sameAllowed_ and the panels in
 * step with the count of open channels. OnLightSelection reloads a mouse's profile once every
 * light key is chosen.
 */
#include "shell/lighting_handlers.h"

#include "devices/setting_change.h"
#include "devices/sync_lighting.h"
#include "panels/controls/device_key_button.h"
#include "panels/light_control.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/paint_manager.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "shell/keyboard/quorvane_keyboard_device.h"
#include "shell/main_wnd.h"
#include "shell/notify_routes.h"
#include "shell/quorvane_usb_device.h"

namespace {

// Only devices of this kind take the second (ZZCC) mode.
constexpr int kKeyboardKind = 1;

// The kinds whose devices take the modes of a kind's column of the
// same-mode table: mouse pads (3), kind 4 and headsets (7) share one.
bool SharesModes(int column, int kind) {
  const auto padLike = [](int k) { return k == 3 || k == 4 || k == 7; };
  // Example: column 3 matches kinds 3, 4 and 7; column 2 matches kind 2 alone.
  return column == kind || (padLike(column) && padLike(kind));
}

void SetColour(AudioLightRecord& record, bool foreground, uint32_t argb) {
  // Bytes of a 0xAARRGGBB word: for 0xFF102030, r is 0x10, g 0x20 and b 0x30, and the alpha byte
  // is dropped by the casts.
  const uint8_t r = static_cast<uint8_t>(argb >> 16), g = static_cast<uint8_t>(argb >> 8),
                b = static_cast<uint8_t>(argb);
  if (foreground) {
    record.FgColorR = r;
    record.FgColorG = g;
    record.FgColorB = b;
  } else {
    record.BkColorR = r;
    record.BkColorG = g;
    record.BkColorB = b;
  }
}

}  // namespace

CLightControlUI* LightPanelOf(CQuorvaneUSBDevice* device) {
  if (device == nullptr) return nullptr;
  // The page's own panel pointer is used first; the lookup by control name covers pages that hold
  // none.
  if (CLightControlUI* panel = device->LightPanel()) return panel;
  return dynamic_cast<CLightControlUI*>(device->FindSubControl(L"LightControlItem"));
}

uint8_t ColourEditValue(const std::wstring& text) {
  int value = 0;
  for (wchar_t c : text) {
    // Stops at the first non-digit, so "12a5" gives 12 and "", "-3" or "a1" give 0.
    if (c < L'0' || c > L'9') break;
    value = value * 10 + (c - L'0');
    // Checked after each digit, so long input cannot overflow the int: "300" reaches 300 at its
    // third digit and returns 255.
    if (value > 255) return 255;
  }
  return static_cast<uint8_t>(value);
}

void StoreAudioLighting(CQuorvaneUSBDevice& device, CLightControlUI& panel,
                        const AudioLightRecord& record) {
  CUsbDeviceCore& core = device.Core();
  // The record packed into three words; the panel gets the third one cut to a byte.
  const std::array<uint32_t, 3> w = AudioLightWords(record);
  core.SetAudioLightInfo(w[0], w[1], w[2]);
  panel.SetAudioLightInfo(w[0], w[1], static_cast<uint8_t>(w[2]));
  // Saved first, then the lighting is reloaded from the profile just written.
  core.SaveProfile();
  core.LoadLightingFromProfile();
}

void ChangeLighting(CQuorvaneUSBDevice& device, const std::function<void(LightInfoRecord&)>& change,
                    bool resumeLighting) {
  CUsbDeviceCore& core = device.Core();
  // Starts from the device's stored record, so the fields the change leaves alone keep their
  // values.
  LightInfoRecord record = core.GetLightInfo();
  change(record);
  // Mode, brightness, speed and colour changes clear the paused flag that SameMode sets; the
  // second-mode change leaves it.
  if (resumeLighting) core.SetLightingPaused(false);
  ApplyLightRecord(core, record);
  core.SaveProfile();
}

void CLightingHandlers::OnNotify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName() : std::wstring();
  // Handled before the device check, because OnLightSelection finds its mouse from the sender, not
  // from the current device.
  if (msg.sType == L"click_select_end") {
    OnLightSelection(msg.pSender);
    return;
  }
  CQuorvaneUSBDevice* device = window_.CurrentDevice();
  CLightControlUI* panel = LightPanelOf(device);
  // Every other route needs the current device and its panel; without either the notification is
  // dropped.
  if (device == nullptr || panel == nullptr) return;
  const RouteResult route = RouteNotify(msg.sType, name);
  using T = NotifyTarget;
  switch (route.target) {
    case T::kLightingMode:
    case T::kLightingSlider:
    case T::kLightingPanelSelect:
    case T::kLightingPanelClick:
      OnLightingSelect(*device, *panel, name, msg);
      break;
    case T::kLightingColour:
      // The palette colour clears the paused flag; a swatch click below leaves it set.
      OnColour(*device, *panel, panel->GetPaletteColour(), true);
      break;
    case T::kColourSwatch:
      // A swatch that is not the panel's (another window's) is not ours.
      if (panel->Child(name) == msg.pSender && panel->GetOptionColour(route.number) != 0)
        OnColour(*device, *panel, panel->GetOptionColour(route.number), false);
      break;
    case T::kLightingColourEdit:
      // The channel comes from the edit's last letter: R gives 0, G gives 1, any other letter 2
      // (blue).
      OnColourEdit(*device, *panel, name.back() == L'R' ? 0 : name.back() == L'G' ? 1 : 2);
      break;
    case T::kAudioColourSwatch:
      if (panel->Child(name) == msg.pSender)
        OnAudio(*device, *panel, msg.sType, name, route.number);
      break;
    case T::kAudioLightingMode:
    case T::kAudioLightingSelect:
    case T::kAudioLightingColour:
    case T::kAudioColourEdit:
      OnAudio(*device, *panel, msg.sType, name, route.number);
      break;
    default:
      break;
  }
}

void CLightingHandlers::OnLightingSelect(CQuorvaneUSBDevice& device, CLightControlUI& panel,
                                         const std::wstring& name, TNotifyUI& msg) {
  const int kind = device.Core().GetDeviceKind();
  auto* keyboard = dynamic_cast<CQuorvaneKeyboardDevice*>(&device);
  if (name == L"light_combo_modeSelect") {
    const int mode = panel.GetMode();
    // A negative mode means the combo has no choice; the record is left alone.
    if (mode < 0) return;
    panel.SelectMode(mode);
    ChangeLighting(
        device, [mode](LightInfoRecord& r) { r.SelectItem = static_cast<uint8_t>(mode); }, true);
  } else if (name == L"light_combo_custommodeSelect") {
    const int group = panel.GetCustomMode();
    // Custom groups exist only on keyboards.
    if (keyboard == nullptr || group < 0) return;
    CKeyboardDeviceCore& core = keyboard->KeyboardCore();
    core.SelectCustomGroup(group);
    // The custom group bypasses ChangeLighting: the keyboard core selects the group, stores it in
    // the record, saves, writes its system settings and refreshes the group, without touching the
    // paused flag.
    LightInfoRecord record = core.GetLightInfo();
    record.CustomGroup = static_cast<uint8_t>(group);
    core.SetLightRecord(record);
    core.SaveProfile();
    core.WriteSystemSettings(0, 0, 1);
    core.UpdateCustomGroup();
  } else if (name == L"light_combo_ZZCCmodeSelect") {
    const int second = panel.GetSecondMode();
    // Applies to kind 1 only.
    if (kind != kKeyboardKind || second < 0) return;
    ChangeLighting(
        device, [second](LightInfoRecord& r) { r.ZZCCLedMode = static_cast<uint8_t>(second); },
        false);
  } else if (name == L"deng_light_slider") {
    const int level = panel.GetBrightness();
    ChangeLighting(
        device, [level](LightInfoRecord& r) { r.Light = static_cast<uint8_t>(level); }, true);
  } else if (name == L"deng_speed_slider") {
    const int speed = panel.GetSpeed();
    ChangeLighting(
        device, [speed](LightInfoRecord& r) { r.Speed = static_cast<uint8_t>(speed); }, true);
  } else if (name == L"deng_7color_check") {
    const bool on = panel.IsSevenColour();
    ChangeLighting(
        device, [on](LightInfoRecord& r) { r.MultiColor = on ? 1 : 0; }, true);
  } else if (name == L"deng_FXL_check" || name == L"deng_FXR_check") {
    // Only the check that became selected counts (the other one's release
    // comes with it).
    auto* check = dynamic_cast<COptionUI*>(msg.pSender);
    if (check == nullptr || !check->IsSelected()) return;
    const bool left = name == L"deng_FXL_check";
    panel.SetDirection(left);
    ChangeLighting(
        device, [left](LightInfoRecord& r) { r.Fx = left ? 1 : 0; }, true);
  } else if (name == L"custom_bright_color_btn" || name == L"custom_off_color_btn") {
    // The bright button paints the selected keys with true, the off button with false; only
    // keyboards take this.
    if (keyboard != nullptr) keyboard->PaintSelectedKeys(name == L"custom_bright_color_btn");
  }
}

void CLightingHandlers::OnColour(CQuorvaneUSBDevice& device, CLightControlUI& panel, uint32_t argb,
                                 bool resumeLighting) {
  panel.ShowColour(argb);
  ChangeLighting(
      device,
      [argb](LightInfoRecord& r) {
        r.Red = static_cast<uint8_t>(argb >> 16);
        r.Green = static_cast<uint8_t>(argb >> 8);
        r.Blue = static_cast<uint8_t>(argb);
        // A single chosen colour turns the seven-colour mode off.
        r.MultiColor = 0;
      },
      resumeLighting);
}

void CLightingHandlers::OnColourEdit(CQuorvaneUSBDevice& device, CLightControlUI& panel,
                                     int component) {
  // Example: 300 typed into the G edit gives 255, so the green channel becomes 255 on the panel
  // and the device.
  const uint8_t value = ColourEditValue(panel.GetEditText(component));
  LightInfoRecord record = device.Core().GetLightInfo();
  // This copy only feeds the panel; ChangeLighting rereads the device's record and sets the same
  // channel in it.
  uint8_t* channels[3] = {&record.Red, &record.Green, &record.Blue};
  *channels[component] = value;
  // The edit shows the number taken; the other edits keep the record's.
  panel.ShowColour(CLightControlUI::Argb(record.Red, record.Green, record.Blue));
  ChangeLighting(
      device,
      [component, value](LightInfoRecord& r) {
        uint8_t* c[3] = {&r.Red, &r.Green, &r.Blue};
        *c[component] = value;
        r.MultiColor = 0;
      },
      true);
}

void CLightingHandlers::OnAudio(CQuorvaneUSBDevice& device, CLightControlUI& panel,
                                const std::wstring& type, const std::wstring& name, int number) {
  // Mode and seven-colour changes pass the panel's record read with true; the colour-type checks
  // read it with false.
  if (name == L"light_combo_audiomodeSelect" || name == L"deng_7audiocolor_check") {
    StoreAudioLighting(device, panel, panel.GetAudioLightInfo(true));
  } else if (name == L"audio_BkColor_check" || name == L"audio_FgColor_check") {
    StoreAudioLighting(device, panel, panel.GetAudioLightInfo(false));
  } else if (type == L"colorchanged") {
    AudioLightRecord record = panel.GetAudioLightInfo(true);
    const AudioLightRecord before = record;
    // ColorTypeFlags 1 selects the foreground colour, any other value the background.
    const bool foreground = record.ColorTypeFlags == 1;
    SetColour(record, foreground, panel.GetAudioPaletteColour());
    // Seven-colour is cleared only when the foreground actually changed, so a background colour
    // leaves it on.
    if (record.FgColorR != before.FgColorR || record.FgColorG != before.FgColorG ||
        record.FgColorB != before.FgColorB)
      record.SevenColorFlags = 0;
    StoreAudioLighting(device, panel, record);
  } else if (type == L"click") {
    const uint32_t colour = panel.GetAudioOptionColour(number);
    // A swatch holding 0 is empty and changes nothing.
    if (colour == 0) return;
    AudioLightRecord record = panel.GetAudioLightInfo(true);
    const bool foreground = record.ColorTypeFlags == 1;
    SetColour(record, foreground, colour);
    // A foreground swatch clears seven-colour even when it holds the colour already shown.
    if (foreground) record.SevenColorFlags = 0;
    StoreAudioLighting(device, panel, record);
  } else if (type == L"killfocus") {
    // Same rule as the light edits: R gives 0, G gives 1, else blue.
    const int component = name.back() == L'R' ? 0 : name.back() == L'G' ? 1 : 2;
    AudioLightRecord record = panel.GetAudioLightInfo(false);
    const bool foreground = record.ColorTypeFlags == 1;
    const uint8_t value = ColourEditValue(panel.GetAudioEditText(component));
    uint8_t* fg[3] = {&record.FgColorR, &record.FgColorG, &record.FgColorB};
    uint8_t* bk[3] = {&record.BkColorR, &record.BkColorG, &record.BkColorB};
    *(foreground ? fg : bk)[component] = value;
    if (foreground) record.SevenColorFlags = 0;
    StoreAudioLighting(device, panel, record);
  }
}

std::vector<CQuorvaneUSBDevice*> CLightingHandlers::ConnectedDevicesOfKind(int kind) const {
  std::vector<CQuorvaneUSBDevice*> found;
  if (CDeviceList* list = window_.Devices()) {
    for (CQuorvaneUSBDevice* device : list->Devices()) {
      CUsbDeviceCore& core = device->Core();
      // A listed device whose channel is closed is skipped.
      if (SharesModes(kind, core.GetDeviceKind()) && core.Channel().IsOpen())
        found.push_back(device);
    }
  }
  return found;
}

void CLightingHandlers::SameMode() {
  CQuorvaneUSBDevice* current = window_.CurrentDevice();
  if (current == nullptr) return;
  const LightInfoRecord record = current->Core().GetLightInfo();
  const int effect = SyncEffectOfMode(current->Core().GetDeviceKind(), record.SelectItem);
  // A negative effect means the current mode has no common effect, so nothing is synchronised.
  if (effect < 0) return;
  // One list per column of the table: keyboards, mice, then pads and headsets.
  for (int column : {1, 2, 3}) {
    const int mode = SyncModeOfEffect(column, effect);
    // Each column maps the effect to its own mode number; a column without one is skipped.
    if (mode < 0) continue;
    for (CQuorvaneUSBDevice* device : ConnectedDevicesOfKind(column)) {
      CUsbDeviceCore& core = device->Core();
      // A copy of the current record with only the mode replaced, so colour, speed and brightness
      // follow the current device.
      LightInfoRecord own = record;
      own.SelectItem = static_cast<uint8_t>(mode);
      // ChangeLighting with resumeLighting, or UpdateSameModeAllowed when same mode stops being
      // allowed, clears this flag again.
      core.SetLightingPaused(true);
      if (CLightControlUI* panel = LightPanelOf(device)) {
        const std::array<uint32_t, 4> w = LightInfoWords(own);
        // The panel takes the first three words; the fourth is not passed.
        panel->SetLightInfo(w[0], w[1], w[2]);
      }
      core.SetLightRecord(own);
      core.SaveProfile();
      core.LoadLightingFromProfile();
      core.WriteSystemSettings(0, 0, 1);
    }
  }
  // The synchronised lighting shows the common effect on the paused devices.
  window_.ApplyLightingToAll();
}

void CLightingHandlers::UpdateSameModeAllowed() {
  CDeviceList* list = window_.Devices();
  if (list == nullptr) return;
  int connected = 0;
  for (CQuorvaneUSBDevice* device : list->Devices())
    if (device->Core().Channel().IsOpen()) ++connected;
  // Example: with two open channels same mode is allowed; when one closes, connected is 1, stopped
  // is true and every device's paused flag is cleared.
  const bool allowed = connected >= 2;
  const bool stopped = sameAllowed_ && !allowed;
  sameAllowed_ = allowed;
  for (CQuorvaneUSBDevice* device : list->Devices()) {
    if (stopped) device->Core().SetLightingPaused(false);
    if (CLightControlUI* panel = LightPanelOf(device)) {
      // Only panels whose state differs are set.
      if (panel->IsSameModeAllowed() != allowed) panel->SetSameModeAllowed(allowed);
    }
  }
}

void CLightingHandlers::OnLightSelection(CControlUI* sender) {
  // The keyboard's selection only marks keys for the custom colours.
  if (sender == nullptr || sender->GetName() != L"mouse_device_key_light") return;
  CQuorvaneUSBDevice* mouse = nullptr;
  // The mouse page is the sender's nearest parent that is a device.
  for (QObject* p = sender->parent(); p != nullptr && mouse == nullptr; p = p->parent())
    mouse = dynamic_cast<CQuorvaneUSBDevice*>(p);
  if (mouse == nullptr) return;
  const int lights = mouse->LightCount();
  std::vector<bool> chosen(static_cast<size_t>(lights), false);
  bool anySelected = false;
  for (CDeviceKeyButtonUI* button : sender->findChildren<CDeviceKeyButtonUI*>()) {
    int number = -1;
    std::wstring prefix;
    bool isLight = false;
    // A button is light N when its name or, failing that, its user data splits into the prefix
    // light_ and a number below LightCount.
    for (const std::wstring& text : {button->GetName(), button->GetUserData()}) {
      if (!isLight && SplitNumberedName(text, &prefix, &number) && prefix == L"light_" &&
          number < lights)
        isLight = true;
    }
    if (!isLight) continue;
    if (button->IsSelected()) anySelected = true;
    // Hidden light buttons count as chosen, so only the visible ones need selecting: with three
    // lights and light_2 hidden, selecting light_0 and light_1 completes the set.
    if (button->IsSelected() || !button->IsVisible()) chosen[static_cast<size_t>(number)] = true;
  }
  for (bool c : chosen)
    if (!c) return;
  // With every light hidden and none selected, nothing is reloaded.
  if (!anySelected) return;
  CUsbDeviceCore& core = mouse->Core();
  const std::string path = AppDataFolder() + core.DeviceFolderName() + ".json";
  // When the device's JSON file in the app data folder reads as null, nothing is reloaded.
  if (ReadJson(path).isNull()) return;
  // Order kept: the profile is loaded, shown on the page and written as system settings, then the
  // lighting is reloaded from it.
  core.LoadProfile();
  core.ApplyStateToPage();
  core.WriteSystemSettings(0, 0, 1);
  core.LoadLightingFromProfile();
}
