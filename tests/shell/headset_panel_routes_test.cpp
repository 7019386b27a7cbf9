// The headset's panels driven end to end: the real panels built from the
// skin, the main window's routing of their notifications, and the headset's
// audio settings on the stand-in audio library, whose property writes are
// read back from the loaded library. What the user does is done to the
// controls themselves (options and buttons activated, sliders moved with the
// keys, a list item chosen).

#include "shell/headset_panel_routes.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/headset/headset_audio.h"
#include "panels/headset_panels_view.h"
#include "panels/magic_control.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/progress.h"
#include "panels/voice6533_control.h"
#include "profiles/json_file.h"
#include "shell/notify_routes.h"
#include "tests/shell/qt_app.h"
#include "tests/support/headset_panels_host.h"

namespace {

// The last value the audio settings wrote to a property of the stand-in
// library (none when it was never written).
std::optional<int> Written(const wchar_t* property) {
  void* library = ::dlopen(RUVEMO_FAKE_OSCONF_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return std::nullopt;
  using LastSet = int (*)(const wchar_t*, int*);
  auto lastSet = reinterpret_cast<LastSet>(::dlsym(library, "FakeOsConfLastSet"));
  int value = 0;
  const bool found = lastSet != nullptr && lastSet(property, &value) == 1;
  ::dlclose(library);
  return found ? std::optional<int>(value) : std::nullopt;
}

// The main window's part: every notification of the panels goes through the
// routing tables to the headset routing, as for the current page of kind.
class Router : public INotifyUI {
 public:
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == L"timer" || msg.pSender == nullptr) return;
    const RouteResult route = RouteNotify(msg.sType, msg.pSender->GetName());
    if (RouteHeadsetPanel(msg, route, kind, audio, voice)) ++routed;
  }
  int kind = 7;
  CHeadsetAudio* audio = nullptr;
  const CVoice6533ControlUI* voice = nullptr;
  int routed = 0;
};

class HeadsetPanelRoutesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TestApp(); }
  void SetUp() override {
    char pattern[] = "/tmp/ruvemo-hspanels-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ::unsetenv("RUVEMO_FAKE_OSCONF");
    ASSERT_TRUE(panels_.Build(L"headset_routes"));
    voice_ = panels_.voice;
    magic_ = panels_.magic;

    profile_.SetDefaultProfilePath(std::string(RUVEMO_SOURCE_DIR) + "/DefaultData/HD.Json");
    profile_.SetProfilePath(ProfilePath());
    profile_.Load(ProfilePath());
    audio_ = std::make_unique<CHeadsetAudio>(profile_, library_);
    view_ = std::make_unique<CHeadsetPanelsView>(
        voice_, magic_, [this](const std::string& id) { messages_.push_back(id); });
    audio_->SetView(view_.get());
    audio_->LoadFromProfile();
    ASSERT_TRUE(audio_->Start());
    audio_->ShowOnPanels();

    router_.audio = audio_.get();
    router_.voice = voice_;
    panels_.manager.AddNotifier(&router_);
  }
  void TearDown() override {
    panels_.manager.RemoveNotifier(&router_);
    audio_->SetView(nullptr);
    panels_.host.reset();
    std::filesystem::remove_all(dir_);
  }

  std::string ProfilePath() const { return dir_ + "/HD.Json"; }
  template <class T = CControlUI>
  T* Find(CContainerUI* panel, const std::wstring& name) const {
    auto* c = dynamic_cast<T*>(panel->FindSubControl(name));
    EXPECT_NE(c, nullptr) << Utf8FromWide(name);
    return c;
  }
  // The user clicks an option or a button.
  void Click(CContainerUI* panel, const std::wstring& name) {
    if (CControlUI* c = Find(panel, name)) c->Activate();
  }
  // The user moves a slider by one step with a key.
  void Nudge(const std::wstring& name, Qt::Key key) {
    if (auto* slider = Find<CSliderUI>(voice_, name)) QTest::keyClick(slider, key);
  }
  void SaveAs(const std::wstring& name) {
    voice_->SetNameText(name);
    Click(voice_, L"hs_EQ_btn_save");
  }
  bool CustomControlsEnabled() const {
    return voice_->FindSubControl(L"custom_eq_option_layout")->IsEnabled();
  }
  std::vector<int> Bands() const {
    std::vector<int> bands;
    for (int i = 0; i < 10; ++i) bands.push_back(voice_->GetBand(i));
    return bands;
  }
  static std::vector<int> Preset(int n) {
    const EqualiserGains& g = HeadsetPresetGains(n);
    return {g.begin(), g.end()};
  }

  std::string dir_;
  HeadsetPanelsHost panels_;
  CVoice6533ControlUI* voice_ = nullptr;
  CMagicControlUI* magic_ = nullptr;
  CHs6533Profiledata profile_;
  CHeadsetAudioLibrary library_{RUVEMO_FAKE_OSCONF_LIBRARY};
  std::unique_ptr<CHeadsetAudio> audio_;
  std::unique_ptr<CHeadsetPanelsView> view_;
  std::vector<std::string> messages_;
  Router router_;
};

TEST_F(HeadsetPanelRoutesTest, MovingABandOffAPresetMakesTheEqualiserCustom) {
  Click(voice_, L"6533_eq_option_3");
  EXPECT_EQ(voice_->ShownEqualiserOption(), 3);
  EXPECT_FALSE(CustomControlsEnabled());
  EXPECT_EQ(Bands(), Preset(3));
  EXPECT_EQ(Written(L"EQ_Slider1"), 10);
  EXPECT_EQ(Written(L"Enable_EQ_GFX"), 1);

  Nudge(L"6533_eq_hz_slider_4", Qt::Key_Up);
  EXPECT_EQ(voice_->ShownEqualiserOption(), 13);
  EXPECT_TRUE(Find<COptionUI>(voice_, L"6533_eq_option_13")->IsSelected());
  EXPECT_FALSE(Find<COptionUI>(voice_, L"6533_eq_option_3")->IsSelected());
  EXPECT_EQ(voice_->SelectedCustom(), -1);
  EXPECT_TRUE(CustomControlsEnabled());
  EXPECT_EQ(audio_->Settings().eqOption, 13);
  EXPECT_EQ(audio_->Settings().bands[4], -3);
  EXPECT_EQ(Written(L"EQ_Slider5"), -3);
}

TEST_F(HeadsetPanelRoutesTest, CustomEqualisersAreSavedChosenAndDeleted) {
  Click(voice_, L"6533_eq_option_13");
  ASSERT_TRUE(CustomControlsEnabled());
  Nudge(L"6533_eq_hz_slider_0", Qt::Key_Up);
  SaveAs(L"Mine");
  EXPECT_EQ(voice_->CustomCount(), 1);
  EXPECT_EQ(voice_->CustomNameAt(0), L"Mine");
  EXPECT_EQ(voice_->SelectedCustom(), 0);
  EXPECT_EQ(voice_->GetNameText(), L"");
  EXPECT_TRUE(audio_->LastSaveOk());
  EXPECT_EQ(profile_.GetCustomEqNames(), std::vector<std::wstring>{L"Mine"});

  // A name already in the list, in another case: the message once.
  SaveAs(L"MINE");
  EXPECT_EQ(messages_, std::vector<std::string>{"message_text_5"});
  EXPECT_EQ(voice_->CustomCount(), 1);

  // The list takes 20; a 21st does nothing and says nothing.
  for (int n = 2; n <= 20; ++n) SaveAs(L"EQ " + std::to_wstring(n));
  ASSERT_EQ(voice_->CustomCount(), 20);
  SaveAs(L"Extra");
  EXPECT_EQ(voice_->CustomCount(), 20);
  EXPECT_EQ(audio_->CustomNames().size(), 20u);
  EXPECT_EQ(messages_.size(), 1u);

  // Choosing one in the list plays it.
  Nudge(L"6533_eq_hz_slider_9", Qt::Key_Down);
  SaveAs(L"");  // the shown gains into the selected one (the 20th)
  auto* list = Find<CComboUI>(voice_, L"custom_eq_name_combo");
  ASSERT_NE(list, nullptr);
  list->SelectItem(0, false, true);
  EXPECT_EQ(audio_->Settings().customIndex, 0);
  EXPECT_EQ(voice_->GetBand(0), 1);
  EXPECT_EQ(voice_->GetBand(9), 0);
  EXPECT_EQ(Written(L"EQ_Slider1"), 1);
  list->SelectItem(19, false, true);
  EXPECT_EQ(voice_->GetBand(9), -1);
  EXPECT_EQ(Written(L"EQ_Slider10"), -1);

  // Deleting the last one left returns to the first preset.
  while (voice_->CustomCount() > 1) Click(voice_, L"hs_EQ_btn_delete");
  EXPECT_EQ(voice_->ShownEqualiserOption(), 13);
  EXPECT_EQ(voice_->SelectedCustom(), 0);
  Click(voice_, L"hs_EQ_btn_delete");
  EXPECT_EQ(voice_->CustomCount(), 0);
  EXPECT_EQ(voice_->ShownEqualiserOption(), 1);
  EXPECT_TRUE(Find<COptionUI>(voice_, L"6533_eq_option_1")->IsSelected());
  EXPECT_FALSE(CustomControlsEnabled());
  EXPECT_EQ(Bands(), Preset(1));
  EXPECT_EQ(Written(L"EQ_Slider10"), 5);
  EXPECT_EQ(profile_.GetCustomEqNames(), std::vector<std::wstring>{});
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(HeadsetPanelRoutesTest, VoiceChangerMicrophoneAndMonitor) {
  Click(magic_, L"magic_enable_option");
  EXPECT_TRUE(magic_->VoiceChangerOn());
  EXPECT_TRUE(magic_->FindSubControl(L"magic_option_layout")->IsEnabled());
  EXPECT_EQ(audio_->Settings().voiceChangerOn, 1);
  EXPECT_EQ(Written(L"Enable_MAGICVOICE"), 1);
  EXPECT_EQ(Written(L"Enable_MICECHO"), 0);

  Click(magic_, L"magic_option_4");
  EXPECT_EQ(Written(L"MagicVoice_Selection"), 3);
  EXPECT_EQ(audio_->Settings().voice, 4);
  EXPECT_EQ(magic_->ShownVoice(), 4);

  Click(magic_, L"magic_enable_option");
  EXPECT_FALSE(magic_->VoiceChangerOn());
  EXPECT_FALSE(magic_->FindSubControl(L"magic_option_layout")->IsEnabled());
  EXPECT_EQ(Written(L"Enable_MAGICVOICE"), 0);

  const int micOn = audio_->Settings().microphoneOn;
  Click(voice_, L"6533_MicIn_option");
  EXPECT_EQ(audio_->Settings().microphoneOn, 1 - micOn);
  EXPECT_EQ(Written(L"MuteControl"), micOn);
  EXPECT_EQ(Find<COptionUI>(voice_, L"6533_MicIn_option")->IsSelected(), micOn == 0);
  const int monitorOn = audio_->Settings().monitorOn;
  Click(voice_, L"6533_MicMoniter_option");
  EXPECT_EQ(audio_->Settings().monitorOn, 1 - monitorOn);
  EXPECT_EQ(Written(L"AAMuteControl"), monitorOn);

  const int mic = voice_->GetMicrophoneLevel(), monitor = voice_->GetMonitorLevel();
  Nudge(L"6533_MicIn_slider", Qt::Key_Right);
  Nudge(L"6533_MicMoniter_slider", Qt::Key_Right);
  EXPECT_EQ(audio_->Settings().microphoneLevel, mic + 1);
  EXPECT_EQ(audio_->Settings().monitorLevel, monitor + 1);
  EXPECT_EQ(messages_, std::vector<std::string>{});
}

// Another kind of page, or a page without its audio settings: nothing runs.
TEST_F(HeadsetPanelRoutesTest, OnlyAHeadsetPageIsActedOn) {
  const int before = router_.routed;
  std::string stored;
  ASSERT_TRUE(ReadFileBytes(ProfilePath(), stored));
  for (int kind : {0, 1, 2, 3, 6, 9}) {
    router_.kind = kind;
    Click(voice_, L"6533_eq_option_2");
    Click(magic_, L"magic_enable_option");
    EXPECT_EQ(audio_->Settings().eqOption, 5) << kind;
    EXPECT_EQ(audio_->Settings().voiceChangerOn, 0) << kind;
  }
  router_.kind = 7;
  router_.audio = nullptr;
  Click(voice_, L"6533_eq_option_4");
  EXPECT_EQ(router_.routed, before);
  EXPECT_EQ(audio_->Settings().eqOption, 5);
  std::string after;
  ASSERT_TRUE(ReadFileBytes(ProfilePath(), after));
  EXPECT_EQ(after, stored);
}

}  // namespace
