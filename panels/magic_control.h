#pragma once
// CMagicControlUI: the headset page's voice changer panel ("MagicControlItem"):
// the voice changer switch and the four voices, which can be chosen only
// while the switch is on. Its children come from
// "XML\CustomControlXML\MagicControl.xml" when it joins its paint manager;
// each control is looked up there by name the first time it is used.
//
// It handles no notification itself (the main window hands them to the
// headset's audio settings). Setters raise no notification; a missing
// control makes its setter do nothing.

#include <string>

#include "panels/panel_children.h"
#include "panels/toolkit/container.h"

class COptionUI;

class CMagicControlUI : public CHorizontalLayoutUI {
 public:
  static constexpr const wchar_t* kLayout = L"XML\\CustomControlXML\\MagicControl.xml";
  static constexpr int kVoiceCount = 4;

  explicit CMagicControlUI(QWidget* parent = nullptr);
  std::wstring GetClass() const override { return L"MagicControl"; }

  // The switch, and the voices ("magic_option_layout") enabled with it.
  void ShowVoiceChanger(bool on);
  // The switch's state (false when it is missing).
  bool VoiceChangerOn() const;
  // Deselects every voice, then selects voice 1 to 4 and keeps it; any other
  // number leaves none selected and keeps 0.
  void ShowVoice(int voice);
  int ShownVoice() const { return voice_; }
  // Whether the voice changer reaches the microphone's sound; where it does
  // not, a note ("headset_sound_not_shaped") stands in place of the panel's
  // description.
  void ShowSoundShaped(bool shaped);

 protected:
  void DoInit() override;

 private:
  COptionUI* Option(const std::wstring& name) const;

  CPanelChildren children_{*this};
  int voice_ = 0;
  bool built_ = false;
};
