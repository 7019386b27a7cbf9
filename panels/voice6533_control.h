#pragma once
// CVoice6533ControlUI: the headset page's audio panel ("Voice6533ControlItem"):
// the equaliser options (1 to 12 fixed presets, 13 custom), the ten band
// sliders, the custom equaliser list with its name edit, and the microphone
// and monitor switches and levels. Its children come from
// "XML\CustomControlXML\Voice6533Control.xml" when it joins its paint
// manager; each control is looked up there by name the first time it is
// used.
//
// It handles no notification itself: the main window hands them to the
// headset's audio settings, which show their state through the setters.
// Setters raise no notification. A missing control makes its setter do
// nothing and its getter return the fallback the getter names.

#include <string>

#include "panels/panel_children.h"
#include "panels/toolkit/container.h"

class CComboUI;
class COptionUI;
class CSliderUI;

class CVoice6533ControlUI : public CHorizontalLayoutUI {
 public:
  static constexpr const wchar_t* kLayout = L"XML\\CustomControlXML\\Voice6533Control.xml";
  static constexpr int kOptionCount = 13;  // 1 to 12 presets, 13 custom
  static constexpr int kBandCount = 10;
  static constexpr int kItemHeight = 30;

  explicit CVoice6533ControlUI(QWidget* parent = nullptr);
  std::wstring GetClass() const override { return L"Voice6533Control"; }

  // Deselects every option, then selects option 1 to 13 and keeps it; any
  // other number leaves none selected and keeps 0.
  void ShowEqualiserOption(int option);
  int ShownEqualiserOption() const { return option_; }
  // The custom equaliser controls ("custom_eq_option_layout").
  void EnableCustomEqualiser(bool on);
  // Whether the equaliser reaches the sound; where it does not, a note
  // ("headset_sound_not_shaped") stands in place of its description.
  void ShowSoundShaped(bool shaped);

  // Band 0 to 9; GetBand answers -1 when the slider is missing.
  void SetBand(int band, int gain);
  int GetBand(int band) const;

  void ShowMicrophone(bool on);
  void ShowMonitor(bool on);
  void SetMicrophoneLevel(int level);
  void SetMonitorLevel(int level);
  // -1 when the slider is missing.
  int GetMicrophoneLevel() const;
  int GetMonitorLevel() const;

  // The name edit of a new custom equaliser (empty when missing).
  void SetNameText(const std::wstring& text);
  std::wstring GetNameText() const;

  // The custom equaliser list. A name is shown as typed, never translated.
  void AddCustomName(const std::wstring& name);
  // -1 when none is selected or the list is missing.
  int SelectedCustom() const;
  // 0 when the list is missing.
  int CustomCount() const;
  // Selects the item (an index outside the list: none) and empties the name
  // edit.
  void SelectCustom(int index);
  void RemoveCustomAt(int index);
  void RemoveAllCustom();
  // Empty when there is no such item.
  std::wstring CustomNameAt(int index) const;

 protected:
  void DoInit() override;

 private:
  COptionUI* Option(const std::wstring& name) const;
  CSliderUI* Slider(const std::wstring& name) const;
  CComboUI* List() const;

  CPanelChildren children_{*this};
  int option_ = 0;
  bool built_ = false;
};
