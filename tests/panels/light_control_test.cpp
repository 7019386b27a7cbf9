// The lighting panel built from the skin: the mode rules of every device
// kind, the lighting record shown and read back, and the audio-lighting
// record with its colour being edited.

#include "panels/light_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panels/toolkit/button.h"
#include "panels/toolkit/color_palette.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/progress.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "tests/panels/qt_test_env.h"

namespace {

// Each test gets one CLightControlUI built from the skin markup inside a 1000x200 host widget, and
// the fixture records the manager's notifications, so a test can check that showing a record fires
// none.
class LightControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& res = CResourceManager::GetInstance();
    res.SetResourcePath(WideFromUtf8(std::string(RUVEMO_SOURCE_DIR) + "/skin/"));
    // Resources come from the skin folder of the source tree; if res.xml fails to load, the test
    // stops before any panel is built.
    ASSERT_TRUE(res.LoadResource(L"res.xml"));
    // The builder can only turn the LightControl markup into a CLightControlUI once this class
    // name is registered, so registration must come before MakePanel.
    CControlFactory::GetInstance()->RegistControl(L"CLightControlUI",
                                                  [] { return new CLightControlUI(); });
    host_ = std::make_unique<QWidget>();
    manager_.Init(host_.get(), L"light_panel");
    host_->resize(1000, 200);
    // The recorder is attached before any panel exists, so notifications from every panel
    // MakePanel builds later go into recorder_.seen.
    manager_.AddNotifier(&recorder_);
    MakePanel();
  }
  void TearDown() override {
    host_.reset();
    panel_ = nullptr;
  }
  // Deletes the previous panel (nothing on the first call, since panel_ starts null) and builds a
  // new one from the markup, so a test can start again from the layout's initial state. ASSERT_NE
  // here ends only MakePanel, not the calling test.
  void MakePanel() {
    delete panel_;
    CDialogBuilder builder;
    panel_ = dynamic_cast<CLightControlUI*>(
        builder.Create(L"<LightControl name=\"LightControlItem\"/>", L"", nullptr, &manager_));
    ASSERT_NE(panel_, nullptr);
    panel_->setParent(host_.get());
  }
  // A missing control is reported as a non-fatal failure and comes back null; Enabled and Visible
  // turn that null into false, so a misspelt name fails the lookup and the check without crashing.
  CControlUI* Find(const wchar_t* name) const {
    CControlUI* c = panel_->FindSubControl(name);
    EXPECT_NE(c, nullptr) << Utf8FromWide(name);
    return c;
  }
  bool Enabled(const wchar_t* name) const {
    CControlUI* c = Find(name);
    return c != nullptr && c->IsEnabled();
  }
  bool Visible(const wchar_t* name) const {
    CControlUI* c = Find(name);
    return c != nullptr && c->IsVisible();
  }
  COptionUI* Option(const wchar_t* name) const { return dynamic_cast<COptionUI*>(Find(name)); }

  std::unique_ptr<QWidget> host_;
  CPaintManagerUI manager_;
  CLightControlUI* panel_ = nullptr;
  NotifyRecorder recorder_;
};

// The groups in the order of the mode tables: seven-colour, colour, palette,
// brightness, speed, direction.
constexpr const wchar_t* kGroups[6] = {L"deng_7color_check",  L"deng_color_layout",
                                       L"colorpallet_layout", L"deng_light_layout",
                                       L"deng_speed_layout",  L"deng_fx_layout"};

// One row of a kind's mode table. groups: E enabled, D disabled, - left as
// it was. also: h speed hidden, c "light_color_layout" disabled, 2 second
// mode list shown, u custom layout shown, a music list shown with the audio
// colour page; fx: the direction checks' texts when not the defaults.
struct RuleRow {
  // Every mode in this list is checked against the same expectations of the row.
  std::vector<int> modes;
  // Six letters, one for each kGroups entry in its order; keyboard mode 4's "DDDEED", for example,
  // wants only the brightness and speed groups enabled.
  const char* groups;
  // Whether deng_same_mode should be visible; it is expected only while the same-mode option is
  // allowed, and kind 5 does not check it.
  bool same;
  const char* also = "";
  // Expected raw language ids of deng_FXL_check and deng_FXR_check; null means the right_to_left
  // and left_to_right defaults.
  const wchar_t* fxLeft = nullptr;
  const wchar_t* fxRight = nullptr;
};

// Mode rules of kind 1, the only kind whose also flags and direction texts are checked; the last
// row lists modes that leave every group disabled, including 200, far outside the list.
const std::vector<RuleRow> kKeyboardRows = {
    {{1, 2}, "EEEEEE", false},
    {{3, 24}, "EEEEEE", false, "", L"light_set_clockwise_text", L"light_set_anticlockwise_text"},
    {{4}, "DDDEED", true, "c"},
    {{5, 23}, "EEEEED", true},
    {{6}, "EEEEDD", true},
    {{7, 8, 9, 10, 13, 14, 15, 22, 25}, "EEEEED", false},
    {{16}, "EEEEDD", false},
    {{11, 26}, "DDDEED", false, "c"},
    {{12}, "DDDEEE", false, "", L"light_set_down_to_up_text", L"light_set_up_to_down_text"},
    {{17}, "DDDEED", false, "hc2"},
    {{18},
     "DDDEDE",
     false,
     "c",
     L"light_set_outside_to_inside_text",
     L"light_set_inside_to_outside_text"},
    {{19}, "DEEEDD", false, "hu"},
    {{20}, "DDDDDD", true},
    {{21}, "EEEEEE", false, "", L"light_set_up_to_down_text", L"light_set_down_to_up_text"},
    {{27}, "DDDEED", false},
    {{29}, "EEEEDE", false, "ha"},
    {{30}, "DDDEDD", false, "c"},
    {{0, 28, 31, 200}, "DDDDDD", false},
};
const std::vector<RuleRow> kMouseRows = {
    {{0, 5}, "EEEEEE", false},   {{1}, "DDDEED", true},     {{2, 4, 6}, "EEEEED", true},
    {{3}, "DEEEDD", true},       {{7, 8}, "DDDEED", false}, {{9}, "DDDDDD", true},
    {{10, 20}, "DDDDDD", false},
};
// Used for kinds 3, 4 and 7 alike, as the kinds array below shows.
const std::vector<RuleRow> kPadRows = {
    {{0}, "EEEEEE", false}, {{1}, "DDDEED", true}, {{2, 4}, "EEEEED", true},
    {{3}, "DEEEDD", true},  {{8}, "DDDDDD", true}, {{5, 6, 7, 9}, "DDDDDD", false},
};
// Every group string ends in '-', so the direction group is compared with the state the test set
// just before applying the mode, not with a fixed value.
const std::vector<RuleRow> kKind5Rows = {
    {{0, 2, 3}, "EEEEE-", false},
    {{1}, "DEEED-", false},
    {{4}, "DDDEE-", false},
    {{5, 8}, "DDDDD-", false},
};

// True when the flag letter appears anywhere in flags; the empty default string gives false for
// every flag.
bool Has(const char* flags, char f) { return std::string(flags).find(f) != std::string::npos; }

// Walks every mode of every table on one panel per kind and checks each group, the same-mode
// button and, for keyboards, the extra layouts and direction texts.
TEST_F(LightControlTest, ModeRulesOfEveryKindFollowItsTable) {
  struct KindCase {
    int kind;
    const std::vector<RuleRow>* rows;
  };
  const KindCase kinds[] = {{1, &kKeyboardRows}, {2, &kMouseRows}, {3, &kPadRows},
                            {4, &kPadRows},      {7, &kPadRows},   {5, &kKind5Rows}};
  for (const KindCase& k : kinds) {
    // Rows run in table order on one panel, so that what a mode shows must
    // be put back by the next one.
    MakePanel();
    panel_->SetDeviceKind(k.kind);
    // Each table runs twice, so the same-mode button must appear for a same row only in the
    // allowed pass.
    for (bool allowed : {true, false}) {
      panel_->SetSameModeAllowed(allowed);
      for (const RuleRow& row : *k.rows) {
        for (int mode : row.modes) {
          const std::string where = "kind " + std::to_string(k.kind) + " mode " +
                                    std::to_string(mode) + (allowed ? " allowed" : "");
          // Kind 5 leaves the direction group and the same-mode button
          // alone: they keep what they had.
          const bool keptFx = (mode % 2) == 0;
          Find(L"deng_fx_layout")->SetEnabled(keptFx);
          Find(L"deng_same_mode")->SetVisible(keptFx);
          // ApplyModeRules is the only panel call between the setup above and the checks below, so
          // every check reads what it set.
          panel_->ApplyModeRules(mode);
          for (int g = 0; g < 6; ++g) {
            const char want = row.groups[g];
            // '-' expects the kept state, 'E' enabled and 'D' disabled.
            const bool expected = want == '-' ? keptFx : want == 'E';
            EXPECT_EQ(Enabled(kGroups[g]), expected) << where << " " << Utf8FromWide(kGroups[g]);
          }
          // The effect layout must stay enabled whatever the mode.
          EXPECT_TRUE(Enabled(L"lighteffect_layout")) << where;
          // For kind 5 the same-mode button must keep its earlier state whatever row.same says.
          if (k.kind == 5) {
            EXPECT_EQ(Visible(L"deng_same_mode"), keptFx) << where;
            continue;
          }
          EXPECT_EQ(Visible(L"deng_same_mode"), row.same && allowed) << where;
          if (k.kind != 1) continue;
          EXPECT_EQ(Visible(L"deng_speed_layout"), !Has(row.also, 'h')) << where;
          EXPECT_EQ(Enabled(L"light_color_layout"), !Has(row.also, 'c')) << where;
          EXPECT_EQ(Visible(L"light_combo_ZZCCmodeSelectLayout"), Has(row.also, '2')) << where;
          EXPECT_EQ(Visible(L"lightcustom_layout"), Has(row.also, 'u')) << where;
          EXPECT_EQ(Visible(L"light_combo_AudiomodeSelectLayout"), Has(row.also, 'a')) << where;
          // The colour tab must show page 1 exactly for rows flagged 'a' (keyboard mode 29) and
          // page 0 for every other mode.
          auto* tab = dynamic_cast<CTabLayoutUI*>(Find(L"light_color_tablayout"));
          ASSERT_NE(tab, nullptr);
          EXPECT_EQ(tab->GetCurSel(), Has(row.also, 'a') ? 1 : 0) << where;
          // Raw text is compared, so these are language ids rather than translated words.
          EXPECT_EQ(Find(L"deng_FXL_check")->GetRawText(),
                    row.fxLeft ? row.fxLeft : L"light_set_right_to_left_text")
              << where;
          EXPECT_EQ(Find(L"deng_FXR_check")->GetRawText(),
                    row.fxRight ? row.fxRight : L"light_set_left_to_right_text")
              << where;
        }
      }
    }
  }
}

// Keyboard mode 20 is a same row, so with the mode already selected, toggling the option alone
// must show and hide the button.
TEST_F(LightControlTest, SameModeAllowedReappliesTheSelectedMode) {
  panel_->SetDeviceKind(1);
  // Thirty-one placeholder names, all shown, with brightness and speed maxima of 4.
  panel_->FillModes(std::vector<std::wstring>(31, L"light_mode_off"), std::vector<bool>(31, true),
                    4, 4);
  panel_->SelectMode(20);
  EXPECT_FALSE(Visible(L"deng_same_mode"));
  panel_->SetSameModeAllowed(true);
  EXPECT_TRUE(Visible(L"deng_same_mode"));
  panel_->SetSameModeAllowed(false);
  EXPECT_FALSE(Visible(L"deng_same_mode"));
}

// The two trailing arguments become the brightness and speed slider maxima, as the checks below
// show; an item marked not shown stays in the list, only hidden.
TEST_F(LightControlTest, FillModesListsTheNamesAndSetsTheSliderRanges) {
  panel_->FillModes({L"light_mode_wave", L"light_mode_custom_play", L"light_mode_static"},
                    {true, false, true}, 4, 3);
  auto* combo = dynamic_cast<CComboUI*>(Find(L"light_combo_modeSelect"));
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->GetCount(), 3);
  const bool shown[3] = {true, false, true};
  for (int i = 0; i < 3; ++i) {
    CControlUI* item = combo->GetItemAt(i);
    // Each item's raw text equals its user data.
    EXPECT_EQ(item->GetRawText(), item->GetUserData());
    EXPECT_EQ(item->GetFixedHeight(), CLightControlUI::kItemHeight);
    EXPECT_EQ(item->IsVisible(), shown[i]) << i;
  }
  EXPECT_EQ(dynamic_cast<CSliderUI*>(Find(L"deng_light_slider"))->GetMaxValue(), 4);
  EXPECT_EQ(dynamic_cast<CSliderUI*>(Find(L"deng_speed_slider"))->GetMaxValue(), 3);
  // Filling again replaces the list.
  panel_->FillModes({L"light_mode_wave"}, {true}, 4, 4);
  // One item rather than four: a new fill replaces the old list.
  EXPECT_EQ(combo->GetCount(), 1);
}

TEST_F(LightControlTest, TheLightRecordIsShownWithoutNotificationsAndReadBack) {
  panel_->SetDeviceKind(1);
  panel_->FillModes(std::vector<std::wstring>(31, L"light_mode_off"), std::vector<bool>(31, true),
                    4, 4);
  // The record goes through LightInfoWords, and only the first three of its four words reach
  // SetLightInfo.
  LightInfoRecord record;
  record.SelectItem = 21;
  record.Light = 3;
  record.Speed = 2;
  record.Fx = 0;
  record.MultiColor = 1;
  record.Red = 10;
  record.Green = 20;
  record.Blue = 30;
  record.ZZCCLedMode = 2;
  std::array<uint32_t, 4> w = LightInfoWords(record);
  // Clearing just before the call means any notification seen after it came from SetLightInfo.
  recorder_.seen.clear();
  panel_->SetLightInfo(w[0], w[1], w[2]);
  EXPECT_TRUE(recorder_.seen.empty());
  EXPECT_EQ(panel_->GetMode(), 21);
  EXPECT_EQ(panel_->GetBrightness(), 3);
  EXPECT_EQ(panel_->GetSpeed(), 2);
  EXPECT_TRUE(panel_->IsSevenColour());
  EXPECT_EQ(panel_->GetSecondMode(), 2);
  // Edits 0 to 2 show red, green and blue in decimal; edit 3 stays empty.
  EXPECT_EQ(panel_->GetEditText(0), L"10");
  EXPECT_EQ(panel_->GetEditText(1), L"20");
  EXPECT_EQ(panel_->GetEditText(2), L"30");
  EXPECT_EQ(panel_->GetEditText(3), L"");
  // 10, 20 and 30 are 0x0A, 0x14 and 0x1E, giving 0xFF0A141E with full alpha in front.
  EXPECT_EQ(panel_->GetPaletteColour(), 0xFF0A141Eu);
  EXPECT_EQ(Find(L"deng_colordp_btn")->GetBkColor(), 0xFF0A141Eu);
  // Fx 0 selects the right check and Fx 1 the left; under mode 21 the left check carries the
  // up_to_down text from the keyboard table.
  EXPECT_FALSE(Option(L"deng_FXL_check")->IsSelected());
  EXPECT_TRUE(Option(L"deng_FXR_check")->IsSelected());
  EXPECT_EQ(Find(L"deng_FXL_check")->GetRawText(), L"light_set_up_to_down_text");

  record.Fx = 1;
  w = LightInfoWords(record);
  panel_->SetLightInfo(w[0], w[1], w[2]);
  EXPECT_TRUE(Option(L"deng_FXL_check")->IsSelected());
  EXPECT_FALSE(Option(L"deng_FXR_check")->IsSelected());
  // The second mode survives packing into words and unpacking again.
  EXPECT_EQ(LightInfoOfWords(w).ZZCCLedMode, 2);

  // A colour chosen ends the cycling and shows everywhere.
  panel_->ShowColour(0xFF00FF80u);
  EXPECT_FALSE(panel_->IsSevenColour());
  EXPECT_EQ(panel_->GetEditText(1), L"255");
  EXPECT_EQ(panel_->GetPaletteColour(), 0xFF00FF80u);
  EXPECT_NE(panel_->GetOptionColour(0), 0u);
  // Index 0 has an option colour, while an index past the options gives 0.
  EXPECT_EQ(panel_->GetOptionColour(99), 0u);
}

TEST_F(LightControlTest, AudioRecordShowsTheColourBeingEditedAndModeThreeDisablesColours) {
  AudioLightRecord audio;
  audio.BkColorR = 1;
  audio.BkColorG = 2;
  audio.BkColorB = 3;
  audio.FgColorR = 200;
  audio.FgColorG = 100;
  audio.FgColorB = 50;
  audio.SevenColorFlags = 1;
  struct Case {
    uint8_t mode;
    // 1 edits the foreground, 0 the background.
    uint8_t editing;  // byte 8: 1 foreground
    uint32_t shown;
    bool coloursEnabled;
  };
  // The shown colour is the edited one: foreground 200, 100, 50 is 0xFFC86432, background 1, 2, 3
  // is 0xFF010203; only mode 3 disables the colour layouts.
  const Case cases[] = {{0, 1, 0xFFC86432u, true},
                        {2, 0, 0xFF010203u, true},
                        {3, 1, 0xFFC86432u, false},
                        {6, 0, 0xFF010203u, true}};
  for (const Case& c : cases) {
    audio.AudioMode = c.mode;
    audio.ColorTypeFlags = c.editing;
    const std::array<uint32_t, 3> w = AudioLightWords(audio);
    recorder_.seen.clear();
    // The third word is narrowed to its low byte for the call.
    panel_->SetAudioLightInfo(w[0], w[1], static_cast<uint8_t>(w[2]));
    const std::string where = "mode " + std::to_string(c.mode);
    EXPECT_TRUE(recorder_.seen.empty()) << where;
    EXPECT_EQ(dynamic_cast<CComboUI*>(Find(L"light_combo_audiomodeSelect"))->GetCurSel(), c.mode);
    EXPECT_EQ(panel_->GetAudioPaletteColour(), c.shown) << where;
    EXPECT_EQ(Find(L"deng_audiocolordp_btn")->GetBkColor(), c.shown) << where;
    // Edit 0 shows the red of the shown colour; for 0xFFC86432 that is 0xC8, 200.
    EXPECT_EQ(panel_->GetAudioEditText(0), std::to_wstring((c.shown >> 16) & 0xFF)) << where;
    EXPECT_EQ(Option(L"audio_FgColor_check")->IsSelected(), c.editing == 1) << where;
    EXPECT_EQ(Option(L"audio_BkColor_check")->IsSelected(), c.editing == 0) << where;
    EXPECT_EQ(Enabled(L"light_audiocolor_layout"), c.coloursEnabled) << where;
    EXPECT_EQ(Enabled(L"audiocolorpallet_layout"), c.coloursEnabled) << where;
  }
}

TEST_F(LightControlTest, ReadingTheAudioRecordDecidesTheColourBeingEdited) {
  struct Case {
    uint8_t previous;  // byte 8 before
    bool background, foreground;
    uint8_t expected;
  };
  // The two options are one group: at most one of them is selected.
  const Case cases[] = {
      {1, true, false, 0},   // the background was chosen while the foreground was edited
      {0, true, false, 0},   // the background stays chosen
      {0, false, true, 1},   // the foreground was chosen
      {1, false, false, 1},  // neither: the foreground
  };
  for (const Case& c : cases) {
    AudioLightRecord audio;
    audio.AudioMode = 4;
    audio.ColorTypeFlags = c.previous;
    const std::array<uint32_t, 3> w = AudioLightWords(audio);
    panel_->SetAudioLightInfo(w[0], w[1], static_cast<uint8_t>(w[2]));
    Option(L"audio_BkColor_check")->Selected(c.background, false);
    Option(L"audio_FgColor_check")->Selected(c.foreground, false);
    Option(L"deng_7audiocolor_check")->Selected(true, false);
    // The palette button's colour is what gets read into the edited colour: red 0x11 and blue
    // 0x33, while the other colour stays 0 from the fresh record.
    Find(L"deng_audiocolordp_btn")->SetBkColor(0xFF112233u);
    const AudioLightRecord read = panel_->GetAudioLightInfo(true);
    const std::string where = std::to_string(c.previous) + " " + std::to_string(c.background) +
                              std::to_string(c.foreground);
    EXPECT_EQ(read.ColorTypeFlags, c.expected) << where;
    EXPECT_EQ(read.AudioMode, 4) << where;
    EXPECT_EQ(read.SevenColorFlags, 1) << where;
    const uint8_t* taken = c.expected == 1 ? &read.FgColorR : &read.BkColorR;
    const uint8_t* other = c.expected == 1 ? &read.BkColorR : &read.FgColorR;
    EXPECT_EQ(taken[0], 0x11) << where;
    EXPECT_EQ(taken[2], 0x33) << where;
    EXPECT_EQ(other[0], 0) << where;
    // Reading also stores the chosen edited colour in the panel's own audio record.
    EXPECT_EQ(panel_->AudioRecord().ColorTypeFlags, c.expected) << where;
  }
}

// A panel without its layout: setters change nothing, getters give their
// defaults, and the audio record stays as it was.
TEST(LightControlWithoutLayout, SettersDoNothingAndGettersGiveDefaults) {
  // Built directly, with no markup and no manager, so no sub-controls exist.
  CLightControlUI panel;
  panel.SetDeviceKind(1);
  panel.FillModes({L"light_mode_wave"}, {true}, 4, 4);
  panel.SetLightInfo(0x01020304u, 0x05060708u, 0);
  panel.ApplyModeRules(20);
  panel.SetSameModeAllowed(true);
  EXPECT_EQ(panel.GetMode(), -1);
  EXPECT_EQ(panel.GetCustomMode(), -1);
  EXPECT_EQ(panel.GetSecondMode(), -1);
  EXPECT_EQ(panel.GetBrightness(), 0);
  EXPECT_EQ(panel.GetSpeed(), 0);
  EXPECT_EQ(panel.GetEditText(0), L"");
  EXPECT_EQ(panel.GetPaletteColour(), CLightControlUI::kNoColour);
  EXPECT_FALSE(panel.IsSevenColour());
  EXPECT_EQ(panel.GetOptionColour(0), 0u);
  // The audio record keeps its default mode 0 despite the words passed in.
  panel.SetAudioLightInfo(0x04030201u, 0x08070605u, 1);
  EXPECT_EQ(panel.AudioRecord().AudioMode, 0);
  EXPECT_EQ(panel.GetAudioLightInfo(true).FgColorR, 0);
  EXPECT_EQ(panel.GetAudioPaletteColour(), CLightControlUI::kNoColour);
  EXPECT_EQ(panel.GetAudioOptionColour(0), 0u);
  EXPECT_EQ(panel.GetAudioEditText(1), L"");
}

}  // namespace
