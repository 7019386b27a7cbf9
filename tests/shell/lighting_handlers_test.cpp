// The lighting handlers of the main window against the simulator's devices:
// a lighting change reaches the keyboard as one settings write, typed colour
// numbers are clipped, the same-mode button shows only with two or more
// devices, the same-mode action gives every device its own mode for the
// common effect, and the music colours follow the music style.

#include "shell/lighting_handlers.h"

#include <gtest/gtest.h>

#include "link/command_packet.h"
#include "panels/light_control.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "profiles/json_file.h"
#include "shell/keyboard/quorvane_keyboard_device.h"
#include "tests/shell/main_wnd_sim_fixture.h"

namespace {

class LightingHandlersTest : public MainWndSimTest {
 protected:
  // The keyboard plugged, connected and the current page.
  void PlugKeyboard() {
    ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
    keyboard = dynamic_cast<CQuorvaneKeyboardDevice*>(Connected(1));
    ASSERT_NE(keyboard, nullptr);
    ASSERT_EQ(window->CurrentDevice(), keyboard);
    panel = LightPanelOf(keyboard);
    ASSERT_NE(panel, nullptr);
  }
  void Send(const wchar_t* type, CControlUI* sender) {
    ASSERT_NE(sender, nullptr);
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    window->Notify(msg);
  }
  // The user picks item `index` of a list of the panel.
  void Pick(const wchar_t* list, int index) {
    auto* combo = dynamic_cast<CComboUI*>(panel->Child(list));
    ASSERT_NE(combo, nullptr);
    combo->SelectItem(index, false, false);
    Send(L"itemselect", combo);
  }
  uint64_t SettingsWrites() const {
    return sim->CommandsReceived(SimProduct::Keyboard, kCmdWriteParameters);
  }

  CQuorvaneKeyboardDevice* keyboard = nullptr;
  CLightControlUI* panel = nullptr;
};

TEST_F(LightingHandlersTest, AModeChangeWritesTheSettingsBlockOnce) {
  PlugKeyboard();
  const uint64_t before = SettingsWrites();
  Pick(L"light_combo_modeSelect", 5);
  EXPECT_EQ(SettingsWrites(), before + 1);
  EXPECT_EQ(keyboard->Core().GetLightInfo().SelectItem, 5);
  EXPECT_EQ(sim->Memory(SimProduct::Keyboard, SimArea::Parameters).at(1), 5);  // effect code
  EXPECT_EQ(keyboard->KeyboardCore().Document().ReadLightInfo().SelectItem, 5);
  // The panel applied the mode's rules: breathing has no direction.
  EXPECT_FALSE(panel->Child(L"deng_fx_layout")->IsEnabled());
}

// Each list's pick lands in its byte of the settings block; only the effect
// itself resumes the keyboard's own lighting after same mode paused it.
TEST_F(LightingHandlersTest, ListPicksReachTheSettingsBlock) {
  PlugKeyboard();
  struct Case {
    const wchar_t* list;
    int index;
    size_t settingsByte;
    bool resumes;
  };
  const Case cases[] = {{L"light_combo_ZZCCmodeSelect", 3, 18, false},
                        {L"light_combo_custommodeSelect", 2, 25, false},
                        {L"light_combo_modeSelect", 17, 1, true}};
  for (const Case& c : cases) {
    const std::string where = Utf8FromWide(c.list);
    keyboard->Core().SetLightingPaused(true);
    const uint64_t before = SettingsWrites();
    Pick(c.list, c.index);
    EXPECT_EQ(SettingsWrites(), before + 1) << where;
    EXPECT_EQ(sim->Memory(SimProduct::Keyboard, SimArea::Parameters).at(c.settingsByte), c.index)
        << where;
    EXPECT_EQ(keyboard->Core().Channel().IsLightingPaused(), !c.resumes) << where;
  }
  CKeyboardDeviceCore& core = keyboard->KeyboardCore();
  EXPECT_EQ(core.CustomGroup(), 2);
  EXPECT_EQ(core.Document().GetCustomGroupIndex(), 2);
  EXPECT_EQ(core.GetLightInfo().CustomGroup, 2);
  EXPECT_EQ(core.GetLightInfo().ZZCCLedMode, 3);
  // The hue effect shows its list and hides the speed.
  EXPECT_TRUE(panel->Child(L"light_combo_ZZCCmodeSelectLayout")->IsVisible());
  EXPECT_FALSE(panel->Child(L"deng_speed_layout")->IsVisible());
}

TEST_F(LightingHandlersTest, TypedColourNumbersAreClippedAndEndTheColourCycling) {
  PlugKeyboard();
  struct Case {
    const wchar_t* edit;
    const wchar_t* typed;
    const wchar_t* shown;
    uint8_t value;
  };
  const Case cases[] = {{L"deng_edit_G", L"300", L"255", 255},
                        {L"deng_edit_R", L"", L"0", 0},
                        {L"deng_edit_B", L"12", L"12", 12}};
  for (const Case& c : cases) {
    // Seven-colour cycling on first: a typed colour turns it off.
    auto* seven = dynamic_cast<COptionUI*>(panel->Child(L"deng_7color_check"));
    seven->Selected(true, false);
    Send(L"selectchanged", seven);
    ASSERT_EQ(keyboard->Core().GetLightInfo().MultiColor, 1);

    CControlUI* edit = panel->Child(c.edit);
    ASSERT_NE(edit, nullptr);
    edit->SetText(c.typed);
    const uint64_t before = SettingsWrites();
    Send(L"killfocus", edit);
    const std::string where = Utf8FromWide(c.edit) + " " + Utf8FromWide(c.typed);
    EXPECT_EQ(edit->GetText(), c.shown) << where;
    const LightInfoRecord record = keyboard->Core().GetLightInfo();
    const uint8_t got = c.edit[10] == L'R'   ? record.Red
                        : c.edit[10] == L'G' ? record.Green
                                             : record.Blue;
    EXPECT_EQ(got, c.value) << where;
    EXPECT_EQ(record.MultiColor, 0) << where;
    EXPECT_FALSE(panel->IsSevenColour()) << where;
    EXPECT_EQ(panel->Child(L"deng_colordp_btn")->GetBkColor(),
              CLightControlUI::Argb(record.Red, record.Green, record.Blue))
        << where;
    EXPECT_EQ(SettingsWrites(), before + 1) << where;
  }
  EXPECT_EQ(sim->Memory(SimProduct::Keyboard, SimArea::Parameters).at(7), 255);  // green
}

TEST_F(LightingHandlersTest, SameModeShowsOnlyWithTwoConnectedDevices) {
  PlugKeyboard();
  EXPECT_FALSE(window->Lighting().SameModeAllowed());
  for (int mode = 0; mode <= 30; ++mode) {
    Pick(L"light_combo_modeSelect", mode);
    EXPECT_FALSE(panel->Child(L"deng_same_mode")->IsVisible()) << mode;
  }
  Pick(L"light_combo_modeSelect", 20);
  ASSERT_TRUE(sim->Plug(SimProduct::Mouse));
  CQuorvaneUSBDevice* mouse = Connected(2);
  ASSERT_NE(mouse, nullptr);
  EXPECT_TRUE(window->Lighting().SameModeAllowed());
  EXPECT_TRUE(panel->Child(L"deng_same_mode")->IsVisible());

  // The mouse goes: same mode ends and every device runs its own lighting.
  keyboard->Core().SetLightingPaused(true);
  mouse->Core().SetLightingPaused(true);
  sim->Unplug(SimProduct::Mouse);
  ASSERT_TRUE(SpinUntil([&] { return !mouse->Core().Channel().IsOpen(); }, 3000));
  EXPECT_FALSE(window->Lighting().SameModeAllowed());
  EXPECT_FALSE(panel->Child(L"deng_same_mode")->IsVisible());
  EXPECT_FALSE(keyboard->Core().Channel().IsLightingPaused());
  EXPECT_FALSE(mouse->Core().Channel().IsLightingPaused());
}

TEST_F(LightingHandlersTest, SameModeGivesEveryDeviceItsModeOfTheCommonEffect) {
  PlugKeyboard();
  for (SimProduct p : {SimProduct::Mouse, SimProduct::Pad, SimProduct::Headset})
    ASSERT_TRUE(sim->Plug(p));
  struct Receiver {
    int kind;
    int mode;
  };
  const Receiver receivers[] = {{1, 20}, {2, 9}, {3, 8}, {7, 8}};
  for (const Receiver& r : receivers) ASSERT_NE(Connected(r.kind), nullptr) << r.kind;
  ASSERT_EQ(window->CurrentDevice(), keyboard);

  // The keyboard: lights off (mode 20) with its own brightness, speed,
  // direction and colour.
  Pick(L"light_combo_modeSelect", 20);
  LightInfoRecord mine = keyboard->Core().GetLightInfo();
  mine.Light = 3;
  mine.Speed = 1;
  mine.Fx = 1;
  mine.Red = 9;
  mine.Green = 99;
  mine.Blue = 199;
  const std::array<uint32_t, 4> w = LightInfoWords(mine);
  keyboard->Core().SetLightInfo(w[0], w[1], w[2], w[3]);
  const uint64_t before = SettingsWrites();
  Send(L"click", panel->Child(L"deng_same_mode"));

  for (const Receiver& r : receivers) {
    CUsbDeviceCore& core = Connected(r.kind)->Core();
    const LightInfoRecord got = core.GetLightInfo();
    EXPECT_EQ(got.SelectItem, r.mode) << r.kind;
    EXPECT_EQ(got.Light, 3) << r.kind;
    EXPECT_EQ(got.Speed, 1) << r.kind;
    EXPECT_EQ(got.Fx, 1) << r.kind;
    EXPECT_EQ(got.Red, 9) << r.kind;
    EXPECT_EQ(got.Green, 99) << r.kind;
    EXPECT_EQ(got.Blue, 199) << r.kind;
    EXPECT_TRUE(core.Channel().IsLightingPaused()) << r.kind;
  }
  // The keyboard stored and sent its record; its panel shows it.
  EXPECT_EQ(SettingsWrites(), before + 1);
  EXPECT_EQ(keyboard->KeyboardCore().Document().ReadLightInfo().Green, 99);
  EXPECT_EQ(panel->GetMode(), 20);
  EXPECT_EQ(panel->GetEditText(2), L"199");
  ASSERT_TRUE(SpinUntil([&] { return window->SyncLighting().Steps() > 0; }, 2000));

  // A lighting change of the user's own resumes that device's lighting.
  Pick(L"light_combo_modeSelect", 5);
  EXPECT_FALSE(keyboard->Core().Channel().IsLightingPaused());
  EXPECT_TRUE(Connected(2)->Core().Channel().IsLightingPaused());
}

TEST_F(LightingHandlersTest, MusicStyleThreeDisablesTheMusicColours) {
  PlugKeyboard();
  for (int style : {3, 1}) {
    Pick(L"light_combo_audiomodeSelect", style);
    EXPECT_EQ(keyboard->Core().GetAudioLightInfo().AudioMode, style);
    EXPECT_EQ(keyboard->KeyboardCore().Document().ReadAudioLightInfo().AudioMode, style);
    EXPECT_EQ(panel->Child(L"light_audiocolor_layout")->IsEnabled(), style != 3) << style;
    EXPECT_EQ(panel->Child(L"audiocolorpallet_layout")->IsEnabled(), style != 3) << style;
  }
  // A swatch while the foreground is edited: its colour, cycling off.
  auto* fg = dynamic_cast<COptionUI*>(panel->Child(L"audio_FgColor_check"));
  fg->Selected(true, false);
  Send(L"selectchanged", fg);
  Send(L"click", panel->Child(L"audiocolor_option_4"));
  const AudioLightRecord audio = keyboard->Core().GetAudioLightInfo();
  EXPECT_EQ(audio.ColorTypeFlags, 1);
  EXPECT_EQ(CLightControlUI::Argb(audio.FgColorR, audio.FgColorG, audio.FgColorB),
            panel->GetAudioOptionColour(4));
  EXPECT_EQ(audio.SevenColorFlags, 0);
  EXPECT_EQ(panel->GetAudioPaletteColour(), panel->GetAudioOptionColour(4));
}

}  // namespace
