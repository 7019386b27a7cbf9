// The keyboard's panel handlers on the mouse's page, end to end: the main
// window built from the skin with the simulated mouse connected by cable or
// through its receiver, notifications sent as the skin sends them. A button
// chosen on the picture takes a macro, which reaches the mouse's key table
// as the mouse's own macro number; a lighting change writes the mouse's
// settings block once.

#include <gtest/gtest.h>

#include "link/command_packet.h"
#include "panels/key_set_control.h"
#include "panels/key_set_lists.h"
#include "panels/light_control.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "shell/main_wnd.h"
#include "shell/mouse/quorvane_mouse_device.h"
#include "sim/device_layout.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
#include "tests/shell/test_main_window.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"
#include "tests/support/stored_mouse_profile.h"

namespace {

constexpr int kMiddle = 2;  // 10.04.00

// The device position of a button's default code on the simulated mouse.
size_t SimPosition(uint8_t type, uint8_t p1) {
  const auto& positions = SimMousePositions();
  for (size_t p = 0; p < positions.size(); ++p)
    if (positions[p].code[0] == type && positions[p].code[1] == p1) return p;
  return positions.size();
}

class MousePanelsTest : public BusFolderTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    // Two macros of two events; the stored profile's buttons 3 and 4 use
    // them, button 10 one the library does not have.
    ASSERT_FALSE(StoreMouseProfileWithMacros(2).empty());
    sim = MakeQuickSimulator(Folder());
    ASSERT_TRUE(sim->SetConnection(SimProduct::Mouse, GetParam()));
    ASSERT_TRUE(sim->Plug(SimProduct::Mouse));

    window = NewTestMainWindow();
    ASSERT_TRUE(window->Create(nullptr, L"Brivo75", UI_WNDSTYLE_DIALOG, 0, 0, 0, 1000, 640));
    ASSERT_TRUE(SpinUntil(
        [&] {
          mouse = dynamic_cast<CQuorvaneMouseDevice*>(window->CurrentDevice());
          return mouse != nullptr && mouse->FramesStarted() &&
                 !mouse->MouseCore().Layout().keyTable.empty();
        },
        4000));
    keyPanel = mouse->KeyPanel();
    lightPanel = mouse->LightPanel();
    ASSERT_NE(keyPanel, nullptr);
    ASSERT_NE(lightPanel, nullptr);
    window->SetMessageHook([this](const std::wstring& text, int) {
      messages.push_back(text);
      return 1;
    });
  }
  void TearDown() override {
    if (window != nullptr) {
      window->Shutdown();
      delete window;
      DrainPostedQuit();
    }
    sim.reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    BusFolderTest::TearDown();
  }

  void Send(const wchar_t* type, CControlUI* sender) {
    ASSERT_NE(sender, nullptr);
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    window->Notify(msg);
  }
  void Click(const std::wstring& name) { Send(L"click", mouse->FindSubControl(name)); }
  void Pick(CContainerUI* panel, const wchar_t* list, int index) {
    auto* combo = dynamic_cast<CComboUI*>(panel->FindSubControl(list));
    ASSERT_NE(combo, nullptr);
    combo->SelectItem(index, false, false);
    Send(L"itemselect", combo);
  }
  std::vector<uint8_t> KeyEntry(size_t position) const {
    const auto table = sim->Memory(SimProduct::Mouse, SimArea::KeyTable);
    const size_t at = position * 3;
    return {table.at(at), table.at(at + 1), table.at(at + 2)};
  }

  std::unique_ptr<CSimulator> sim;
  CMainWnd* window = nullptr;
  CQuorvaneMouseDevice* mouse = nullptr;
  CKeySetControlUI* keyPanel = nullptr;
  CLightControlUI* lightPanel = nullptr;
  std::vector<std::wstring> messages;
};

INSTANTIATE_TEST_SUITE_P(CableAndReceiver, MousePanelsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Receiver" : "Cable"; });

TEST_P(MousePanelsTest, AButtonsMacroIsWrittenWithTheMousesMacroNumber) {
  // The profile's buttons 3 and 4 use library macros 1 and 0; the middle
  // button takes macro 1 as well.
  const AssignmentCode fnBefore = mouse->GetKeyAssignments().at(kMiddle).Fn.code;
  Click(L"key_" + std::to_wstring(kMiddle));
  ASSERT_TRUE(keyPanel->EditorLayout()->IsVisible());
  Pick(keyPanel, L"keyset_function_combo", keyPanel->ItemOfCategory(kCategoryMacro));
  Pick(keyPanel, L"keyset_macro_combo", 1);
  const KeyAssignmentRecord stored = mouse->GetKeyAssignments().at(kMiddle);
  EXPECT_EQ(stored.Normal.code, (AssignmentCode{0x70, 1, 0}));
  EXPECT_EQ(stored.Fn.code, fnBefore);  // the mouse has no Fn layer to edit
  EXPECT_EQ(mouse->ToolText(kMiddle), mouse->MouseCore().MacroNames().at(1));

  Click(L"key_butt_prosave");
  EXPECT_TRUE(messages.empty());
  // In button order the mouse holds library macro 1 as its 0 and macro 0 as
  // its 1; button 10's macro 9 does not exist and falls back to its default.
  EXPECT_EQ(KeyEntry(SimPosition(0x10, 0x04)), (std::vector<uint8_t>{0x70, 0, 0}));
  EXPECT_EQ(KeyEntry(SimPosition(0x10, 0x10)), (std::vector<uint8_t>{0x70, 0, 0}));
  EXPECT_EQ(KeyEntry(SimPosition(0x10, 0x08)), (std::vector<uint8_t>{0x71, 1, 0}));
  EXPECT_EQ(KeyEntry(SimPosition(0x14, 0x78)), (std::vector<uint8_t>{0x14, 0x78, 0x02}));
  const auto macro = sim->Memory(SimProduct::Mouse, SimArea::Macro);
  EXPECT_EQ(std::vector<uint8_t>(macro.begin(), macro.begin() + 6),
            (std::vector<uint8_t>{0xAA, 0x55, 16 + 2 * 6 + 4 * 4, 0, 2, 0}));
  const Json::Value doc = ReadJson(mouse->MouseCore().GetProfilePath());
  EXPECT_EQ(doc["Device"][0]["KeyList"][kMiddle]["Assignment"].asInt(), 0x700100);
  EXPECT_FALSE(keyPanel->FindSubControl(L"key_butt_keysave")->IsEnabled());
}

// On a mouse, Default only shows the button's default: the user saves and
// writes it (a keyboard's key takes it at once).
TEST_P(MousePanelsTest, DefaultShowsTheButtonsDefaultWithoutStoringOrWriting) {
  Click(L"key_" + std::to_wstring(kMiddle));
  Pick(keyPanel, L"keyset_function_combo", keyPanel->ItemOfCategory(kCategoryMacro));
  Pick(keyPanel, L"keyset_macro_combo", 1);
  Click(L"key_butt_prosave");
  ASSERT_TRUE(messages.empty());
  const Json::Value stored = ReadJson(mouse->MouseCore().GetProfilePath());
  const auto keyTable = sim->Memory(SimProduct::Mouse, SimArea::KeyTable);
  sim->ClearCommandLog(SimProduct::Mouse);

  Click(L"key_butt_keydefalut");
  EXPECT_EQ(keyPanel->SelectedCategory(), 0);
  EXPECT_EQ(mouse->GetKeyAssignments().at(kMiddle).Normal.code, (AssignmentCode{0x70, 1, 0}));
  EXPECT_EQ(ReadJson(mouse->MouseCore().GetProfilePath()), stored);
  EXPECT_EQ(sim->Memory(SimProduct::Mouse, SimArea::KeyTable), keyTable);
  for (uint8_t command : sim->CommandLog(SimProduct::Mouse))
    EXPECT_TRUE(command != kCmdWriteKeyTable && command != kCmdWriteMacroData &&
                command != kCmdWriteParameters)
        << int{command};
  EXPECT_TRUE(keyPanel->FindSubControl(L"key_butt_keysave")->IsEnabled());
}

TEST_P(MousePanelsTest, ALightingModeChangeWritesTheMousesSettingsBlockOnce) {
  sim->ClearCommandLog(SimProduct::Mouse);
  Pick(lightPanel, L"light_combo_modeSelect", 2);
  // One batch: the 66 bytes in as many reports as the connection needs
  // (through the receiver each step asks first whether the mouse is linked).
  std::vector<uint8_t> log = sim->CommandLog(SimProduct::Mouse);
  std::erase(log, static_cast<uint8_t>(kCmdQueryWirelessLink));
  const size_t chunks = GetParam() ? 3 : 2;  // 24 or 56 bytes a report
  std::vector<uint8_t> expected{kCmdBeginConfig};
  expected.insert(expected.end(), chunks, kCmdWriteParameters);
  expected.push_back(kCmdEndConfig);
  EXPECT_EQ(log, expected);
  EXPECT_EQ(mouse->Core().GetLightInfo().SelectItem, 2);
  const auto parameters = sim->Memory(SimProduct::Mouse, SimArea::Parameters);
  EXPECT_EQ(parameters.at(1), 2);  // breathing's effect code, device profile 0
  EXPECT_EQ(mouse->MouseCore().Document().ReadLightInfo().SelectItem, 2);
  // The logo names the effect now running once the page shows a frame.
  CControlUI* logo = mouse->LightButton(CQuorvaneMouseDevice::kLogoLight);
  ASSERT_NE(logo, nullptr);
  const std::wstring breathing = window->LanguageText(L"light_mode_breathing");
  EXPECT_TRUE(
      SpinUntil([&] { return logo->GetToolTip().find(breathing) != std::wstring::npos; }, 2000));
}

}  // namespace
