#pragma once
// CLightControlUI: the lighting editor of a device page ("LightControlItem").
// Its children come from "XML\CustomControlXML\LightControl.xml". It shows a
// device's lighting record (mode, brightness, speed, direction, seven-colour
// cycling, colour, second mode, custom mode) and its audio-lighting record,
// and enables or hides its groups by the mode rules of the device kind
// (panels/light_mode_rules.h). It handles no notification itself: the main
// window's lighting handlers read it and change the device object.
//
// Setters raise no notification. A missing control makes its setter do
// nothing and its getter return the default the getter names.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "panels/panel_children.h"
#include "panels/toolkit/container.h"
#include "profiles/profile_records.h"

class CComboUI;
class COptionUI;
class CSliderUI;
class CColorPaletteUI;

// The lighting record as the four words the device object and the panel
// take (low byte first), and back.
std::array<uint32_t, 4> LightInfoWords(const LightInfoRecord& record);
LightInfoRecord LightInfoOfWords(const std::array<uint32_t, 4>& words);
// The audio-lighting record as word 0, word 1 and byte 8.
std::array<uint32_t, 3> AudioLightWords(const AudioLightRecord& record);

class CLightControlUI : public CVerticalLayoutUI {
 public:
  static constexpr const wchar_t* kLayout = L"XML\\CustomControlXML\\LightControl.xml";
  static constexpr int kItemHeight = 30;
  // An empty palette reads as this colour.
  static constexpr uint32_t kNoColour = 0xFF000000u;

  explicit CLightControlUI(QWidget* parent = nullptr);
  std::wstring GetClass() const override { return L"LightControl"; }

  // ---- Lighting record ----
  void SetDeviceKind(int kind) { kind_ = kind; }
  int GetDeviceKind() const { return kind_; }
  // One combo item per name (its text a language id, its user data the
  // name), shown or hidden by its flag; then the sliders' maximums.
  void FillModes(const std::vector<std::wstring>& names, const std::vector<bool>& visible,
                 int brightnessMax, int speedMax);
  // Words of the lighting record, low byte first: word 0 = bytes 0..3,
  // word 1 = bytes 4..7, word 2 = bytes 8..11.
  void SetLightInfo(uint32_t w0, uint32_t w1, uint32_t w2);
  // Selects the mode (no notification) and applies its rules.
  void SelectMode(int mode);
  // Applies the mode rules of the device kind to the groups.
  void ApplyModeRules(int mode);
  // The custom mode list: its items (language ids) and its selection.
  void FillCustomModes(const std::vector<std::wstring>& names);
  void SelectCustomMode(int index);
  void SetSameModeAllowed(bool allowed);
  bool IsSameModeAllowed() const { return sameAllowed_; }
  // Shows a colour: the edits, the palette and the colour button; the
  // seven-colour check is cleared (a colour chosen ends the cycling).
  void ShowColour(uint32_t argb);
  // Puts the direction checks on left (true) or right.
  void SetDirection(bool left);

  // The effect numbers the mode list offers (its items shown), and the
  // sliders' maximums, as FillModes set them.
  const std::vector<int>& OfferedModes() const { return offeredModes_; }
  int BrightnessMax() const { return brightnessMax_; }
  int SpeedMax() const { return speedMax_; }

  // -1 when the list is missing.
  int GetMode() const;
  int GetCustomMode() const;
  int GetSecondMode() const;
  // 0 when the slider is missing.
  int GetBrightness() const;
  int GetSpeed() const;
  // The text of "deng_edit_R", "_G", "_B" by index 0, 1, 2 (empty otherwise).
  std::wstring GetEditText(int index) const;
  void SetEditText(int index, const std::wstring& text);
  uint32_t GetPaletteColour() const;
  bool IsSevenColour() const;
  // Background colour of "color_option_" + n (0 when there is none).
  uint32_t GetOptionColour(int n) const;

  // ---- Audio-lighting record ----
  // word 0 = bytes 0..3, word 1 = bytes 4..7, byte 8 apart. Does nothing
  // (and says so on the debug output) when one of its controls is missing.
  void SetAudioLightInfo(uint32_t w0, uint32_t w1, uint8_t b8);
  // Reads the record back from the controls (and with takeColour the colour
  // button's colour into the colour being edited), keeps and returns it.
  // With a control missing the kept record is returned unchanged.
  AudioLightRecord GetAudioLightInfo(bool takeColour);
  const AudioLightRecord& AudioRecord() const { return audio_; }
  uint32_t GetAudioPaletteColour() const;
  uint32_t GetAudioOptionColour(int n) const;
  // "deng_audioedit_R", "_G", "_B" by index 0, 1, 2 (empty otherwise).
  std::wstring GetAudioEditText(int index) const;
  void SetAudioEditText(int index, const std::wstring& text);

  // The cached child of that name (looked up the first time; null if none).
  CControlUI* Child(const std::wstring& name) const;

  static uint32_t Argb(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
  }

 protected:
  void DoInit() override;

 private:
  CComboUI* Combo(const wchar_t* name) const;
  CSliderUI* Slider(const wchar_t* name) const;
  COptionUI* Option(const std::wstring& name) const;
  void SetEnabledOf(const wchar_t* name, bool enabled);
  void SetVisibleOf(const wchar_t* name, bool visible);
  void ShowAudioColour(uint32_t argb);

  int kind_ = 0;
  bool sameAllowed_ = false;
  bool built_ = false;
  AudioLightRecord audio_;
  std::vector<int> offeredModes_;
  int brightnessMax_ = 0;
  int speedMax_ = 0;
  CPanelChildren children_{*this};
};
