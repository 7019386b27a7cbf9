/*
 * Turns a headset panel's notification into one call on the headset's audio settings.
 * RouteHeadsetPanel first checks the device kind, the audio object, the sender, and that the route
 * target is one of the four headset targets. It then dispatches by notification type to a handler
 * that matches the sender's name case-insensitively. Numbered controls take route.number as the
 * equaliser option, voice or band index. Every handler returns false when the name or the sender's
 * control type does not match, so the caller can keep routing.
 */
#include "shell/headset_panel_routes.h"

#include <string>

#include "devices/device_kind.h"
#include "devices/headset/headset_audio.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/progress.h"
#include "panels/voice6533_control.h"
#include "shell/notify_routes.h"

namespace {

// The option raised it because it became selected (in a group only that one
// raises it; without a group a deselection must not choose anything).
bool BecameSelected(const TNotifyUI& msg) {
  // A sender that is not an option fails the cast and counts as not selected.
  const auto* option = dynamic_cast<const COptionUI*>(msg.pSender);
  return option != nullptr && option->IsSelected();
}

bool OnClick(const std::wstring& name, CHeadsetAudio& audio, const CVoice6533ControlUI* voice) {
  if (EqualNoCase(name, L"hs_EQ_btn_save")) {
    // Without the audio panel there is no name text to save, so the click stays unhandled.
    if (voice == nullptr) return false;
    // A name already taken is shown through the audio settings' view.
    audio.SaveCustomEqualiser(voice->GetNameText());
    return true;
  }
  if (EqualNoCase(name, L"hs_EQ_btn_delete")) {
    audio.DeleteCustomEqualiser();
    return true;
  }
  return false;
}

bool OnSelectChanged(const TNotifyUI& msg, const std::wstring& name, int number,
                     CHeadsetAudio& audio) {
  // The two switches toggle on every selectchanged, whichever way the option went, so each
  // notification flips the state once.
  if (EqualNoCase(name, L"6533_MicIn_option")) {
    audio.ToggleMicrophone();
    return true;
  }
  if (EqualNoCase(name, L"6533_MicMoniter_option")) {
    audio.ToggleMonitor();
    return true;
  }
  if (EqualNoCase(name, L"magic_enable_option")) {
    const auto* option = dynamic_cast<const COptionUI*>(msg.pSender);
    if (option == nullptr) return false;
    // The voice changer takes the option's own state instead of toggling.
    audio.ToggleVoiceChanger(option->IsSelected());
    return true;
  }
  // From here on a deselection is ignored, so in a group only the newly selected option picks an
  // equaliser or voice.
  if (!BecameSelected(msg)) return false;
  // Only the name's prefix is compared; the index comes from route.number.
  const std::wstring_view prefix = SplitNameNumber(name).prefix;
  if (EqualNoCase(prefix, L"6533_eq_option_")) {
    audio.SelectEqualiserOption(number);
    return true;
  }
  if (EqualNoCase(prefix, L"magic_option_")) {
    audio.SelectVoice(number);
    return true;
  }
  return false;
}

bool OnValueChanged(const TNotifyUI& msg, const std::wstring& name, int number,
                    CHeadsetAudio& audio) {
  const auto* slider = dynamic_cast<const CProgressUI*>(msg.pSender);
  if (slider == nullptr) return false;
  // The value is read once and goes to whichever slider matched; band sliders also pass
  // route.number as the band.
  const int value = slider->GetValue();
  if (EqualNoCase(name, L"6533_MicIn_slider")) {
    audio.SetMicrophoneLevel(value);
  } else if (EqualNoCase(name, L"6533_MicMoniter_slider")) {
    audio.SetMonitorLevel(value);
  } else if (EqualNoCase(SplitNameNumber(name).prefix, L"6533_eq_hz_slider_")) {
    audio.SetEqualiserBand(number, value);
  } else {
    return false;
  }
  return true;
}

bool OnItemSelect(const TNotifyUI& msg, const std::wstring& name, CHeadsetAudio& audio) {
  const auto* list = dynamic_cast<const CComboUI*>(msg.pSender);
  // The combo's selected index is passed as the custom equaliser to apply.
  if (list == nullptr || !EqualNoCase(name, L"custom_eq_name_combo")) return false;
  audio.ApplyCustomEqualiser(list->GetCurSel());
  return true;
}

}  // namespace

bool RouteHeadsetPanel(const TNotifyUI& msg, const RouteResult& route, int deviceKind,
                       CHeadsetAudio* audio, const CVoice6533ControlUI* voice) {
  // Any other device kind, or missing audio settings, leaves the notification to other routes.
  if (deviceKind != kKindHeadset || audio == nullptr || msg.pSender == nullptr) return false;
  using T = NotifyTarget;
  if (route.target != T::kHeadsetEqualiser && route.target != T::kHeadsetEqualiserList &&
      route.target != T::kHeadsetSlider && route.target != T::kVoiceChanger)
    return false;
  const std::wstring name = msg.pSender->GetName();
  // The type is compared exactly, unlike the control names.
  if (msg.sType == L"click") return OnClick(name, *audio, voice);
  if (msg.sType == L"selectchanged") return OnSelectChanged(msg, name, route.number, *audio);
  if (msg.sType == L"valuechanged") return OnValueChanged(msg, name, route.number, *audio);
  if (msg.sType == L"itemselect") return OnItemSelect(msg, name, *audio);
  return false;
}
