/*
 * Edits the four music styles in a modal window. styles_ is filled before the window is built;
 * OnWindowInit pushes it into the sliders, tabs and name edits, and Notify writes each tab switch,
 * slider move and finished name edit back into it. Default names are stored in one fixed form and
 * shown translated. okbtn commits every name and closes with kMusicWndConfirmed, after which the
 * owner reads Styles().
 */
#include "shell/music/music_wnd.h"

#include <algorithm>
#include <array>

#include "panels/toolkit/button.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/progress.h"
#include "panels/toolkit/resource_manager.h"
#include "platform/debug_output.h"

namespace {

constexpr const wchar_t* kSliderNames[3] = {L"audio_r_slider", L"audio_g_slider",
                                            L"audio_b_slider"};
constexpr wchar_t kTabPrefix[] = L"audio_select_tab";
constexpr wchar_t kNamePrefix[] = L"audio_edit_name";

int Level(int value) { return std::clamp(value, 0, MusicWnd::kMaxLevel); }

// Component 0 is red, 1 green, and any other number blue.
int& LevelOf(AudioStyle& style, int component) {
  return component == 0 ? style.red : component == 1 ? style.green : style.blue;
}

// The number after a control name's prefix (1 to 4), 0 otherwise.
int NumberAfter(const std::wstring& name, const wchar_t* prefix) {
  const std::wstring p = prefix;
  // Example: "audio_select_tab3" gives 3; "audio_select_tab12" fails the length check and
  // "audio_select_tab0" the digit check, both giving 0.
  if (name.size() != p.size() + 1 || name.compare(0, p.size(), p) != 0) return 0;
  const wchar_t c = name.back();
  return c >= L'1' && c <= L'4' ? c - L'0' : 0;
}

// Style n's default name as the window shows it, in the language of the texts.
std::wstring ShownDefaultName(int n) {
  // Style 0 reads the text key music_default_name1, style 3 music_default_name4.
  return CResourceManager::GetInstance().Translate(L"music_default_name" + std::to_wstring(n + 1));
}

// The stored name as its edit shows it: a default name in the window's language.
std::wstring ShownName(int n, const std::wstring& stored) {
  return stored == DefaultMusicStyleName(n) ? ShownDefaultName(n) : stored;
}

}  // namespace

const std::wstring& DefaultMusicStyleName(int n) {
  static const std::array<std::wstring, 4> names = {L"第一组", L"第二组", L"第三组", L"第四组"};
  // Out-of-range numbers are clamped: -1 gives the first name and 9 the fourth.
  return names[static_cast<size_t>(std::clamp(n, 0, 3))];
}

AudioStyles ClampAudioStyles(const AudioStyles& styles) {
  AudioStyles held = styles;
  held.selected = std::clamp(held.selected, 0, MusicWnd::kStyles - 1);
  for (AudioStyle& s : held.styles)
    for (int c = 0; c < 3; ++c) LevelOf(s, c) = Level(LevelOf(s, c));
  return held;
}

CSliderUI* MusicWnd::Slider(int component) const {
  return dynamic_cast<CSliderUI*>(m_pm.FindControl(kSliderNames[component]));
}

// The last selected tab wins and none selected gives 0; a missing tab gives -1, which makes
// OnSlider ignore the move.
int MusicWnd::SelectedTab() const {
  int selected = 0;
  for (int n = 1; n <= kStyles; ++n) {
    auto* tab = dynamic_cast<COptionUI*>(m_pm.FindControl(kTabPrefix + std::to_wstring(n)));
    if (tab == nullptr) {
      DebugOutput("GetAudioLightInfo control is NULL");
      return -1;
    }
    if (tab->IsSelected()) selected = n - 1;
  }
  return selected;
}

void MusicWnd::OnWindowInit() {
  for (int c = 0; c < 3; ++c) {
    if (CSliderUI* slider = Slider(c)) {
      slider->SetMinValue(0);
      slider->SetMaxValue(kMaxLevel);
    }
  }
  const std::wstring tab = kTabPrefix + std::to_wstring(styles_.selected + 1);
  if (auto* option = dynamic_cast<COptionUI*>(m_pm.FindControl(tab))) option->Selected(true, false);
  ShowLevels();
  for (int n = 1; n <= kStyles; ++n) {
    if (auto* edit = dynamic_cast<CEditUI*>(m_pm.FindControl(kNamePrefix + std::to_wstring(n))))
      edit->SetText(ShownName(n - 1, styles_.styles[static_cast<size_t>(n - 1)].name));
  }
}

void MusicWnd::ShowLevels() {
  AudioStyle& style = styles_.styles[static_cast<size_t>(styles_.selected)];
  for (int c = 0; c < 3; ++c) {
    if (CSliderUI* slider = Slider(c)) slider->SetValue(LevelOf(style, c));
  }
}

void MusicWnd::OnSlider(CSliderUI& slider) {
  // The tab shown as selected decides which style the level goes to.
  const int style = SelectedTab();
  if (style < 0) return;
  for (int c = 0; c < 3; ++c) {
    if (&slider == Slider(c))
      LevelOf(styles_.styles[static_cast<size_t>(style)], c) = Level(slider.GetValue());
  }
}

void MusicWnd::OnNameEdited(int n) {
  auto* edit = dynamic_cast<CEditUI*>(m_pm.FindControl(kNamePrefix + std::to_wstring(n)));
  if (edit == nullptr) return;
  // An empty name is the style's default name, which is stored in one
  // language whatever the window shows.
  std::wstring name = edit->GetText();
  // An emptied edit is refilled with the translated default; both that and a typed translated
  // default are stored as the fixed default name, so another window language still recognises it.
  if (name.empty()) edit->SetText(ShownDefaultName(n - 1));
  if (name.empty() || name == ShownDefaultName(n - 1)) name = DefaultMusicStyleName(n - 1);
  styles_.styles[static_cast<size_t>(n - 1)].name = name;
}

void MusicWnd::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName() : std::wstring();
  if (msg.sType == L"windowinit") {
    OnWindowInit();
  } else if (msg.sType == L"selectchanged") {
    if (const int n = NumberAfter(name, kTabPrefix); n > 0) {
      // Switching tab moves the sliders to that style's levels.
      styles_.selected = n - 1;
      ShowLevels();
    }
  } else if (msg.sType == L"valuechanged") {
    if (auto* slider = dynamic_cast<CSliderUI*>(msg.pSender)) OnSlider(*slider);
  } else if (msg.sType == L"killfocus") {
    if (const int n = NumberAfter(name, kNamePrefix); n > 0) OnNameEdited(n);
  }
  WindowImplBase::Notify(msg);
}

void MusicWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender != nullptr && msg.pSender->GetName() == L"okbtn") {
    // A name typed but not yet left counts.
    for (int n = 1; n <= kStyles; ++n) OnNameEdited(n);
    Close(kMusicWndConfirmed);
    return;
  }
  WindowImplBase::OnClick(msg);
}

LRESULT MusicWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)lParam;
  // handled stays false so the window's own message handling still runs.
  handled = false;
  HandleDialogMessage(msg, wParam);
  return 0;
}
