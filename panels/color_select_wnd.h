#pragma once
// CColorSelectWnd: the modal dialog in which the user chooses one colour
// (for a mouse's DPI stage). It is built from the skin file
// "PalletDialog.xml": the palette "Pallet", 20 preset swatches
// "color_option_" 0 to 19 (colours from the layout), 20 collect slots
// "collect_color_option_" 0 to 19 in which the user keeps colours, the edits
// "color_edit_r", "color_edit_g", "color_edit_b", the preview
// "color_show_btn", the seven-colour option "7color" in "7color_layout", and
// "okbtn", "closebtn", "laterbtn" with the window buttons.
//
// The collected colours and the last preset live in the user's
// color_option_info.config, which is seeded from the shipped copy when it is
// missing or broken and rewritten on every preset choice and every change of
// a selected collect slot. A write that fails is reported to the debug output
// and the dialog goes on.
//
// A collect slot is current once the user selected it; while one is, every
// change of the colour (palette, preset, edits) is kept in it. A slot holds a
// colour when its user data is "1"; an empty slot is white.
//
// The modal run ends with 1 (confirmed; ResultColour() is the preview's
// colour), 0 (closed, also by Escape or the window manager) or 2 (confirmed
// in a layout without a palette).

#include <cstdint>
#include <string>

#include "panels/toolkit/window_impl.h"

class CColorPaletteUI;
class COptionUI;
class CEditUI;

// Results of the modal run.
inline constexpr int kColourPickerClosed = 0;
inline constexpr int kColourPickerConfirmed = 1;
inline constexpr int kColourPickerNoPalette = 2;

// The language-changed message the main window passes on to its dialogs.
inline constexpr UINT kColourPickerLanguageChanged = 3089;

class CColorSelectWnd : public WindowImplBase {
 public:
  static constexpr int kSwatches = 20;
  static constexpr int kDefaultPresetIndex = 4;

  // The option files: the user's copy in the app data folder and the shipped
  // one in the DefaultData folder.
  CColorSelectWnd();
  // Other option files (before Create).
  void SetOptionFiles(const std::string& userPath, const std::string& shippedPath);

  std::wstring GetWindowClassName() const override { return L"ColorSelectWnd"; }
  std::wstring GetSkinFile() override { return L"PalletDialog.xml"; }
  // Looks up the controls and loads the presets and collected colours.
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

  // The preview, the palette and the edits show `argb`; it becomes the
  // current colour (no collect slot takes it).
  void SetCurrentColour(uint32_t argb);
  uint32_t CurrentColour() const { return current_; }
  // "7color" enabled and its row shown, or disabled, hidden and cleared.
  void ShowSevenColour(bool on);
  // The seven-colour flag, the option's state (without notification) and
  // the preview's seven-colour picture.
  void SetSevenColour(bool on);
  bool SevenColour() const { return sevenColour_; }

  // The colour confirmed with "okbtn" (0 before).
  uint32_t ResultColour() const { return result_; }
  int PresetIndex() const { return presetIndex_; }
  // The collect slot chosen last; -1 while none is (after loading).
  int CollectedIndex() const { return collectedIndex_; }
  const std::string& UserOptionPath() const { return userPath_; }

 private:
  void LoadOptions();
  void OnPreset(int n);
  void OnCollectSlot(int n);
  void OnPaletteColour(uint32_t argb);
  // Reads the three edits (clipped to 0..255, shown as read) into the
  // current colour and keeps it in the current slot.
  void ApplyEdits();
  // True when the edits show another colour than the current one.
  bool EditsDiffer() const;
  // The current colour into the current collect slot (when one is
  // selected); the preview shows it either way.
  void StoreInCollectedSlot();
  void SaveColourOptions();
  void SaveCollectedColours();
  void ShowComponents(uint32_t argb);
  void ShowPreview(uint32_t argb);
  void SelectInPalette(uint32_t argb);
  COptionUI* Preset(int i) const;
  COptionUI* Slot(int i) const;
  CEditUI* Edit(int component) const;

  std::string userPath_;
  std::string shippedPath_;
  uint32_t current_ = 0xFF000000u;
  uint32_t result_ = 0;
  int presetIndex_ = kDefaultPresetIndex;
  int collectedIndex_ = 0;
  bool sevenColour_ = false;
  CColorPaletteUI* palette_ = nullptr;
  CControlUI* preview_ = nullptr;
};
