#pragma once
// MusicWnd: the modal window in which the user edits the four music styles
// ("music.xml"): the tabs "audio_select_tab1" to "audio_select_tab4" choose
// the style, the sliders "audio_r_slider", "audio_g_slider", "audio_b_slider"
// (0 to 9) set its red, green and blue levels, the edits "audio_edit_name1"
// to "audio_edit_name4" hold the names. "okbtn" ends the modal run with 1,
// "closebtn" (and the window manager's close) with 0; the record edited is
// Styles() either way, and the caller takes it only on 1.

#include <string>

#include "panels/toolkit/window_impl.h"
#include "profiles/small_config.h"

class CSliderUI;

// Results of the modal run.
inline constexpr int kMusicWndClosed = 0;
inline constexpr int kMusicWndConfirmed = 1;

// The name stored for style n (0 to 3) when its edit is left empty:
// "第一组" ... "第四组".
const std::wstring& DefaultMusicStyleName(int n);

// The record held to its ranges: selection 0 to 3, levels 0 to 9.
AudioStyles ClampAudioStyles(const AudioStyles& styles);

class MusicWnd : public WindowImplBase {
 public:
  static constexpr int kStyles = 4;
  static constexpr int kMaxLevel = 9;

  // The styles to edit (before Create), held to their ranges.
  void SetStyles(const AudioStyles& styles) { styles_ = ClampAudioStyles(styles); }
  const AudioStyles& Styles() const { return styles_; }

  std::wstring GetWindowClassName() const override { return L"MusicWnd"; }
  std::wstring GetSkinFile() override { return L"music.xml"; }
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  void OnWindowInit();
  // The sliders show the selected style's levels.
  void ShowLevels();
  void OnSlider(CSliderUI& slider);
  void OnNameEdited(int n);
  CSliderUI* Slider(int component) const;
  // The style whose tab is selected; -1 when a tab is missing.
  int SelectedTab() const;

  AudioStyles styles_;
};
