// The headset's audio panel and voice changer panel built from the skin: what
// their setters show (without a notification), the fallbacks of a panel
// whose controls are missing, the custom equaliser list, the view that puts
// the audio settings on the two panels, and the panels' controls used from
// the keyboard.

#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "panels/headset_panels_view.h"
#include "panels/magic_control.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/progress.h"
#include "panels/voice6533_control.h"
#include "tests/panels/qt_test_env.h"
#include "tests/support/headset_panels_host.h"

namespace {

class HeadsetPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(panels_.Build(L"headset_panels"));
    panels_.manager.AddNotifier(&recorder_);
    host_ = panels_.host.get();
    voice_ = panels_.voice;
    magic_ = panels_.magic;
  }
  void TearDown() override { panels_.host.reset(); }

  template <class T = CControlUI>
  T* Find(CContainerUI* panel, const std::wstring& name) const {
    auto* c = dynamic_cast<T*>(panel->FindSubControl(name));
    EXPECT_NE(c, nullptr) << Utf8FromWide(name);
    return c;
  }
  bool Selected(CContainerUI* panel, const std::wstring& name) const {
    auto* o = Find<COptionUI>(panel, name);
    return o != nullptr && o->IsSelected();
  }
  std::vector<int> SelectedOptions() const {
    std::vector<int> on;
    for (int n = 1; n <= 13; ++n)
      if (Selected(voice_, L"6533_eq_option_" + std::to_wstring(n))) on.push_back(n);
    return on;
  }
  std::vector<int> SelectedVoices() const {
    std::vector<int> on;
    for (int n = 1; n <= 4; ++n)
      if (Selected(magic_, L"magic_option_" + std::to_wstring(n))) on.push_back(n);
    return on;
  }

  HeadsetPanelsHost panels_;
  QWidget* host_ = nullptr;
  NotifyRecorder recorder_;
  CVoice6533ControlUI* voice_ = nullptr;
  CMagicControlUI* magic_ = nullptr;
};

// A panel whose layout gave it no controls answers the fallbacks, and its
// setters do nothing.
TEST_F(HeadsetPanelsTest, MissingControlsGiveTheFallbacks) {
  CVoice6533ControlUI voice;
  voice.SetBand(0, 7);
  voice.SetMicrophoneLevel(40);
  voice.SetMonitorLevel(40);
  voice.SetNameText(L"Mine");
  voice.AddCustomName(L"Mine");
  voice.ShowMicrophone(true);
  voice.EnableCustomEqualiser(true);
  voice.SelectCustom(0);
  voice.RemoveCustomAt(0);
  voice.RemoveAllCustom();
  voice.ShowEqualiserOption(4);
  EXPECT_EQ(voice.ShownEqualiserOption(), 4);
  EXPECT_EQ(voice.GetBand(0), -1);
  EXPECT_EQ(voice.GetMicrophoneLevel(), -1);
  EXPECT_EQ(voice.GetMonitorLevel(), -1);
  EXPECT_EQ(voice.GetNameText(), L"");
  EXPECT_EQ(voice.SelectedCustom(), -1);
  EXPECT_EQ(voice.CustomCount(), 0);
  EXPECT_EQ(voice.CustomNameAt(0), L"");

  CMagicControlUI magic;
  magic.ShowVoiceChanger(true);
  EXPECT_FALSE(magic.VoiceChangerOn());
  magic.ShowVoice(2);
  EXPECT_EQ(magic.ShownVoice(), 2);

  // A view over no panels drops what it is told, but not its messages.
  std::vector<std::string> messages;
  CHeadsetPanelsView view(nullptr, nullptr, [&](const std::string& id) { messages.push_back(id); });
  view.ShowCustomEqualisers({L"a", L"b"}, 1);
  view.SetBand(3, 5);
  view.ShowVoiceChanger(true);
  view.ShowMessage("message_text_5");
  EXPECT_EQ(messages, std::vector<std::string>{"message_text_5"});
}

// The setters show a state and raise no notification: one equaliser option
// at most, the voice changer's voices enabled only while it is on, one
// voice at most (0 and numbers outside 1 to 4 show none).
TEST_F(HeadsetPanelsTest, SettersShowWithoutNotifying) {
  struct OptionCase {
    int option;
    int kept;
  };
  for (const OptionCase c : {OptionCase{3, 3}, OptionCase{13, 13}, OptionCase{1, 1},
                             OptionCase{0, 0}, OptionCase{14, 0}, OptionCase{-1, 0}}) {
    voice_->ShowEqualiserOption(7);
    voice_->ShowEqualiserOption(c.option);
    EXPECT_EQ(voice_->ShownEqualiserOption(), c.kept) << c.option;
    EXPECT_EQ(SelectedOptions(), c.kept ? std::vector<int>{c.kept} : std::vector<int>{})
        << c.option;
  }
  for (bool on : {true, false, true}) {
    voice_->EnableCustomEqualiser(on);
    EXPECT_EQ(Find(voice_, L"custom_eq_option_layout")->IsEnabled(), on);
    voice_->ShowMicrophone(on);
    voice_->ShowMonitor(!on);
    EXPECT_EQ(Selected(voice_, L"6533_MicIn_option"), on);
    EXPECT_EQ(Selected(voice_, L"6533_MicMoniter_option"), !on);
    magic_->ShowVoiceChanger(on);
    EXPECT_EQ(magic_->VoiceChangerOn(), on);
    EXPECT_EQ(Find(magic_, L"magic_option_layout")->IsEnabled(), on);
  }
  struct VoiceCase {
    int voice;
    int kept;
  };
  for (const VoiceCase c : {VoiceCase{4, 4}, VoiceCase{1, 1}, VoiceCase{0, 0}, VoiceCase{5, 0}}) {
    magic_->ShowVoice(2);
    magic_->ShowVoice(c.voice);
    EXPECT_EQ(magic_->ShownVoice(), c.kept) << c.voice;
    EXPECT_EQ(SelectedVoices(), c.kept ? std::vector<int>{c.kept} : std::vector<int>{}) << c.voice;
  }
  voice_->SetBand(9, -20);
  voice_->SetMicrophoneLevel(35);
  voice_->SetMonitorLevel(64);
  EXPECT_EQ(voice_->GetBand(9), -20);
  EXPECT_EQ(voice_->GetMicrophoneLevel(), 35);
  EXPECT_EQ(voice_->GetMonitorLevel(), 64);
  EXPECT_EQ(recorder_.seen, std::vector<NotifyRecord>{});
}

// Custom names are list items of 30 pixels shown as typed (a name that is
// also a language id is not translated); choosing one by the panel raises no
// "itemselect" and empties the name edit.
TEST_F(HeadsetPanelsTest, TheCustomListKeepsNamesAsTyped) {
  const std::vector<std::wstring> names = {L"Bass", L"hs_eq_title_text", L"Voix d'été"};
  for (const std::wstring& name : names) voice_->AddCustomName(name);
  auto* list = Find<CComboUI>(voice_, L"custom_eq_name_combo");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(voice_->CustomCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(voice_->CustomNameAt(i), names[i]);
    EXPECT_EQ(list->GetItemAt(i)->GetText(), names[i]);
    EXPECT_EQ(list->GetItemAt(i)->GetFixedHeight(), 30);
  }
  EXPECT_EQ(voice_->SelectedCustom(), -1);

  voice_->SetNameText(L"typed");
  EXPECT_EQ(voice_->GetNameText(), L"typed");
  voice_->SelectCustom(2);
  EXPECT_EQ(voice_->SelectedCustom(), 2);
  EXPECT_EQ(voice_->GetNameText(), L"");
  voice_->SelectCustom(7);
  EXPECT_EQ(voice_->SelectedCustom(), -1);

  voice_->SelectCustom(2);
  voice_->RemoveCustomAt(0);
  voice_->RemoveCustomAt(5);
  EXPECT_EQ(voice_->CustomCount(), 2);
  EXPECT_EQ(voice_->CustomNameAt(0), names[1]);
  EXPECT_EQ(voice_->SelectedCustom(), 1);
  voice_->RemoveAllCustom();
  EXPECT_EQ(voice_->CustomCount(), 0);
  EXPECT_EQ(voice_->SelectedCustom(), -1);
  EXPECT_EQ(voice_->CustomNameAt(0), L"");
  EXPECT_TRUE(recorder_.OfType(L"itemselect").empty());
}

// The view fills the list whole with the selection it is given, and leaves
// a panel destroyed before it alone.
TEST_F(HeadsetPanelsTest, TheViewShowsTheSettingsOnBothPanels) {
  CHeadsetPanelsView view(voice_, magic_, nullptr);
  voice_->AddCustomName(L"old");
  view.ShowCustomEqualisers({L"one", L"two"}, 1);
  EXPECT_EQ(voice_->CustomCount(), 2);
  EXPECT_EQ(voice_->CustomNameAt(0), L"one");
  EXPECT_EQ(voice_->SelectedCustom(), 1);
  view.SelectCustomEqualiser(-1);
  EXPECT_EQ(voice_->SelectedCustom(), -1);
  view.ShowMicrophoneLevel(12);
  view.ShowMonitorLevel(34);
  view.SetBand(4, -6);
  view.ShowEqualiserOption(13);
  view.EnableCustomEqualiser(true);
  view.ShowVoiceChanger(true);
  view.ShowVoice(3);
  EXPECT_EQ(voice_->GetMicrophoneLevel(), 12);
  EXPECT_EQ(voice_->GetMonitorLevel(), 34);
  EXPECT_EQ(voice_->GetBand(4), -6);
  EXPECT_EQ(SelectedOptions(), std::vector<int>{13});
  EXPECT_TRUE(magic_->VoiceChangerOn());
  EXPECT_EQ(SelectedVoices(), std::vector<int>{3});
  view.ShowMessage("message_text_5");  // no message function: nothing
  // Where the sound is not shaped each panel's note stands in place of its
  // description.
  for (const bool shaped : {false, true}) {
    view.ShowSoundShaped(shaped);
    for (auto [panel, description, note] :
         {std::tuple<CContainerUI*, const wchar_t*, const wchar_t*>{voice_, L"hs_eq_desc",
                                                                    L"hs_eq_not_shaped"},
          {magic_, L"hs_magic_desc", L"hs_magic_not_shaped"}}) {
      EXPECT_EQ(Find(panel, description)->isVisibleTo(host_), shaped) << shaped;
      EXPECT_EQ(Find(panel, note)->isVisibleTo(host_), !shaped) << shaped;
    }
  }

  delete magic_;
  magic_ = nullptr;
  view.ShowVoiceChanger(false);
  view.ShowVoice(1);
}

// Tab reaches every option, slider and the list of the panels (the custom
// controls and the voices only while they are enabled); Space chooses the
// focused option and the arrows move the focused slider, with the
// notifications the mouse gives.
TEST_F(HeadsetPanelsTest, ThePanelsWorkFromTheKeyboard) {
  host_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host_));
  auto reached = [&](CControlUI* from) {
    std::set<std::wstring> names;
    from->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 80; ++i) {
      QWidget* focus = host_->focusWidget();
      if (focus == nullptr) break;
      // An edit's focus is on its line edit.
      QWidget* w = focus;
      while (w != nullptr && qobject_cast<CControlUI*>(w) == nullptr) w = w->parentWidget();
      if (w != nullptr) names.insert(qobject_cast<CControlUI*>(w)->GetName());
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    return names;
  };
  std::vector<std::wstring> always = {L"6533_MicIn_option", L"6533_MicIn_slider",
                                      L"6533_MicMoniter_option", L"6533_MicMoniter_slider",
                                      L"magic_enable_option"};
  for (int n = 1; n <= 13; ++n) always.push_back(L"6533_eq_option_" + std::to_wstring(n));
  for (int i = 0; i < 10; ++i) always.push_back(L"6533_eq_hz_slider_" + std::to_wstring(i));
  const std::vector<std::wstring> custom = {L"custom_eq_name_combo", L"hs_EQ_btn_save",
                                            L"hs_EQ_btn_delete"};
  const std::vector<std::wstring> voices = {L"magic_option_1", L"magic_option_4"};

  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "enabled" : "disabled");
    voice_->EnableCustomEqualiser(on);
    magic_->ShowVoiceChanger(on);
    const std::set<std::wstring> names = reached(Find(voice_, L"6533_eq_option_1"));
    for (const std::wstring& name : always) EXPECT_EQ(names.count(name), 1u) << Utf8FromWide(name);
    for (const std::wstring& name : custom)
      EXPECT_EQ(names.count(name), on ? 1u : 0u) << Utf8FromWide(name);
    for (const std::wstring& name : voices)
      EXPECT_EQ(names.count(name), on ? 1u : 0u) << Utf8FromWide(name);
  }

  recorder_.seen.clear();
  auto* option = Find(voice_, L"6533_eq_option_5");
  option->setFocus(Qt::TabFocusReason);
  QTest::keyClick(option, Qt::Key_Space);
  EXPECT_EQ(SelectedOptions(), std::vector<int>{5});
  auto* voiceOption = Find(magic_, L"magic_option_2");
  voiceOption->setFocus(Qt::TabFocusReason);
  QTest::keyClick(voiceOption, Qt::Key_Space);
  auto* band = Find<CSliderUI>(voice_, L"6533_eq_hz_slider_2");
  band->setFocus(Qt::TabFocusReason);
  QTest::keyClick(band, Qt::Key_Up);
  EXPECT_EQ(band->GetValue(), 1);
  auto* level = Find<CSliderUI>(voice_, L"6533_MicIn_slider");
  const int before = level->GetValue();
  level->setFocus(Qt::TabFocusReason);
  QTest::keyClick(level, Qt::Key_Right);
  EXPECT_EQ(level->GetValue(), before + 1);

  std::vector<std::wstring> selected, moved;
  for (const NotifyRecord& r : recorder_.OfType(L"selectchanged")) selected.push_back(r.sender);
  for (const NotifyRecord& r : recorder_.OfType(L"valuechanged")) moved.push_back(r.sender);
  EXPECT_EQ(selected, (std::vector<std::wstring>{L"6533_eq_option_5", L"magic_option_2"}));
  EXPECT_EQ(moved, (std::vector<std::wstring>{L"6533_eq_hz_slider_2", L"6533_MicIn_slider"}));
}

}  // namespace
