// The key assignment panel of the keyboard page, end to end: the main window
// built from the skin with the simulated keyboard connected, notifications
// sent as the skin sends them. A key chosen on the picture is edited in the
// panel, stored in the profile, relabelled, and written into the keyboard's
// key tables with its macro renumbered; a macro image too large for the
// keyboard is refused with the overflow message and writes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "devices/keyboard/keyboard_tables.h"
#include "panels/key_set_control.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "profiles/macro_library.h"
#include "shell/control_classes.h"
#include "shell/keyboard/quorvane_keyboard_device.h"
#include "shell/main_wnd.h"
#include "shell/msg_wnd.h"
#include "sim/device_layout.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
#include "tests/shell/test_main_window.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"

namespace {

constexpr int kKeyA = 64;
constexpr int kKeyFn = 110;
constexpr int kLeftCtrlKey = 105;
// Macro 0 has this many events, macro 1 three.
constexpr int kLongMacroEvents = 40;

// The device position of key number key on the simulated keyboard, -1 none.
int SimPosition(int key) {
  const auto& positions = SimKeyboardPositions();
  for (size_t k = 0; k < positions.size(); ++k)
    if (std::equal(kKeyLayoutTable[key].begin(), kKeyLayoutTable[key].end(), positions[k].code))
      return static_cast<int>(k);
  return -1;
}

class KeyPanelTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    StoreMacros();
    sim = MakeQuickSimulator(Folder());
    ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));

    window = NewTestMainWindow();
    ASSERT_TRUE(window->Create(nullptr, L"Brivo75", UI_WNDSTYLE_DIALOG, 0, 0, 0, 1000, 640));
    ASSERT_TRUE(SpinUntil(
        [&] {
          keyboard = dynamic_cast<CQuorvaneKeyboardDevice*>(window->CurrentDevice());
          return keyboard != nullptr && !keyboard->KeyboardCore().Layout().keyTable.empty();
        },
        3000));
    panel = keyboard->KeyPanel();
    ASSERT_NE(panel, nullptr);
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

  static void StoreMacros() {
    CMacroLibrary library(UserDeviceFolder(kKeyboardFolderName));
    for (int events : {kLongMacroEvents, 3}) {
      const int index = library.NewMacro();
      ASSERT_GE(index, 0);
      Json::Value list(Json::arrayValue);
      for (int e = 0; e < events; ++e) {
        Json::Value event;
        event["Delay"] = "5";
        event["Type"] = 1;
        event["Action"] = "down";
        event["Button"] = 4;
        list.append(event);
      }
      ASSERT_TRUE(library.SaveMacroEvents(index, list));
    }
  }

  void Send(const wchar_t* type, CControlUI* sender) {
    ASSERT_NE(sender, nullptr);
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    window->Notify(msg);
  }
  void Click(const std::wstring& name) { Send(L"click", keyboard->FindSubControl(name)); }
  // The user picks item index of a list of the panel.
  void Pick(const wchar_t* list, int index) {
    auto* combo = dynamic_cast<CComboUI*>(panel->FindSubControl(list));
    ASSERT_NE(combo, nullptr);
    combo->SelectItem(index, false, false);
    Send(L"itemselect", combo);
  }
  void PickCategory(int category) {
    Pick(L"keyset_function_combo", panel->ItemOfCategory(category));
  }
  bool EditorShown() const { return panel->EditorLayout()->IsVisible(); }
  bool Pending() const { return panel->FindSubControl(L"key_butt_keysave")->IsEnabled(); }
  std::vector<uint8_t> KeyEntry(SimArea area, int key) const {
    const auto table = sim->Memory(SimProduct::Keyboard, area);
    const size_t at = static_cast<size_t>(SimPosition(key)) * 3;
    return {table[at], table[at + 1], table[at + 2]};
  }
  int StoredAssignment(int key) const {
    const Json::Value doc = ReadJson(keyboard->KeyboardCore().GetProfilePath());
    return doc["Device"][0]["KeyList"][key]["Assignment"].asInt();
  }

  std::unique_ptr<CSimulator> sim;
  CMainWnd* window = nullptr;
  CQuorvaneKeyboardDevice* keyboard = nullptr;
  CKeySetControlUI* panel = nullptr;
  std::vector<std::wstring> messages;
};

TEST_F(KeyPanelTest, AMacroKeyIsSavedAndWrittenWithTheKeyboardsMacroNumber) {
  EXPECT_FALSE(EditorShown());
  Click(L"key_" + std::to_wstring(kKeyA));
  ASSERT_TRUE(EditorShown());
  EXPECT_EQ(panel->SelectedCategory(), 0);  // A does what it does by default

  // Each choice is stored at once and the key shows it.
  PickCategory(kCategoryMedia);
  Pick(L"keyset_media_combo", 1);
  EXPECT_EQ(keyboard->KeyboardCore().GetKeyAssignments()[kKeyA].Normal.code,
            (AssignmentCode{0x30, 0xCD, 0x00}));
  EXPECT_EQ(keyboard->KeyButton(kKeyA)->GetText(), window->LanguageText(L"media_play"));
  PickCategory(kCategoryMacro);
  Pick(L"keyset_macro_combo", 1);
  EXPECT_EQ(keyboard->KeyboardCore().GetKeyAssignments()[kKeyA].Normal.code,
            (AssignmentCode{0x70, 1, 0}));
  EXPECT_EQ(keyboard->KeyButton(kKeyA)->GetText(), L"macro_2");
  EXPECT_TRUE(Pending());

  Click(L"key_butt_prosave");
  EXPECT_TRUE(messages.empty());
  // The only macro in use is the keyboard's macro 0.
  EXPECT_EQ(KeyEntry(SimArea::KeyTable, kKeyA), (std::vector<uint8_t>{0x70, 0, 0}));
  const auto macro = sim->Memory(SimProduct::Keyboard, SimArea::Macro);
  EXPECT_EQ(std::vector<uint8_t>(macro.begin(), macro.begin() + 6),
            (std::vector<uint8_t>{0xAA, 0x55, 16 + 2 + 4 + 12, 0, 1, 0}));
  EXPECT_EQ(StoredAssignment(kKeyA), 0x700100);
  EXPECT_FALSE(Pending());
}

TEST_F(KeyPanelTest, AMacroImageTooLargeShowsTheOverflowAndWritesNothing) {
  ASSERT_TRUE(sim->SetMemory(SimProduct::Keyboard, SimArea::Info, 6, {1}));  // 128 bytes
  const auto keysBefore = sim->Memory(SimProduct::Keyboard, SimArea::KeyTable);
  const auto macrosBefore = sim->Memory(SimProduct::Keyboard, SimArea::Macro);
  Click(L"key_" + std::to_wstring(kKeyA));
  PickCategory(kCategoryMacro);
  Pick(L"keyset_macro_combo", 0);
  Click(L"key_butt_prosave");
  // 16 + 6 + 4 × 40 = 182 bytes: 54 too many, 14 four-byte units.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], FormatWithNumber(window->LanguageText(L"message_text_16"), 14));
  EXPECT_NE(messages[0].find(L"14"), std::wstring::npos);
  EXPECT_EQ(sim->Memory(SimProduct::Keyboard, SimArea::KeyTable), keysBefore);
  EXPECT_EQ(sim->Memory(SimProduct::Keyboard, SimArea::Macro), macrosBefore);
  EXPECT_TRUE(Pending());
}

TEST_F(KeyPanelTest, KeyTablesTheKeyboardRefusesAreReportedAndStayPending) {
  SimFault refuse;
  refuse.kind = SimFault::Kind::Status;
  refuse.command = 0x09;  // the main key table
  refuse.times = -1;
  sim->InjectFault(SimProduct::Keyboard, refuse);
  Click(L"key_" + std::to_wstring(kKeyA));
  PickCategory(kCategorySystem);
  Pick(L"keyset_system_combo", 1);
  Click(L"key_butt_prosave");
  EXPECT_EQ(messages, std::vector<std::wstring>{L"message_text_17"});
  EXPECT_TRUE(Pending());
  // The profile file holds the change all the same.
  EXPECT_EQ(StoredAssignment(kKeyA), 0x400200);

  sim->ClearFaults(SimProduct::Keyboard);
  messages.clear();
  Click(L"key_butt_prosave");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(KeyEntry(SimArea::KeyTable, kKeyA), (std::vector<uint8_t>{0x40, 0x02, 0x00}));
  EXPECT_FALSE(Pending());
}

// Macros the keyboard does not take are reported; the key tables and the
// profile are written all the same, and nothing is left pending.
TEST_F(KeyPanelTest, MacrosTheKeyboardRefusesAreReportedAndTheKeysStillWritten) {
  SimFault refuse;
  refuse.kind = SimFault::Kind::Status;
  refuse.command = 0x15;  // the macro data
  refuse.times = -1;
  sim->InjectFault(SimProduct::Keyboard, refuse);
  Click(L"key_" + std::to_wstring(kKeyA));
  PickCategory(kCategoryMacro);
  Pick(L"keyset_macro_combo", 1);
  Click(L"key_butt_prosave");
  EXPECT_EQ(messages, std::vector<std::wstring>{L"message_text_7"});
  EXPECT_EQ(KeyEntry(SimArea::KeyTable, kKeyA), (std::vector<uint8_t>{0x70, 0, 0}));
  EXPECT_EQ(StoredAssignment(kKeyA), 0x700100);
  EXPECT_FALSE(Pending());
}

TEST_F(KeyPanelTest, CapturedKeysBecomeTheKeysAssignmentAndDefaultPutsItBack) {
  // The Fn key keeps its function: nothing to edit.
  Click(L"key_" + std::to_wstring(kKeyFn));
  EXPECT_FALSE(EditorShown());

  Click(L"key_" + std::to_wstring(kKeyA));
  PickCategory(kCategoryKeyboard);
  EXPECT_EQ(panel->KeyText(), L"");
  EXPECT_EQ(panel->GetModifier(), -1);
  // Right Ctrl alone ends as left Ctrl with no key.
  KeyEventRecord stroke;
  stroke.virtualKey = 0xA3;
  stroke.scanCode = 0x1D;
  stroke.flags = kKeyFlagExtended;
  window->KeyPanel().OnCapturedKey(stroke);
  EXPECT_EQ(keyboard->KeyboardCore().GetKeyAssignments()[kKeyA].Normal.code,
            (AssignmentCode{0x20, 0x01, 0x00}));
  EXPECT_EQ(keyboard->KeyButton(kKeyA)->GetText(), keyboard->KeyName(kLeftCtrlKey));
  // Then S joins it.
  stroke = {0x53, 0x1F, 0, 0, 0};
  window->KeyPanel().OnCapturedKey(stroke);
  EXPECT_EQ(keyboard->KeyboardCore().GetKeyAssignments()[kKeyA].Normal.code,
            (AssignmentCode{0x20, 0x01, 0x16}));
  // A modifier option chosen by the user replaces Ctrl.
  Send(L"selectchanged", panel->FindSubControl(L"key_ComBox_check_2"));
  EXPECT_EQ(panel->GetModifier(), 2);
  EXPECT_EQ(keyboard->KeyboardCore().GetKeyAssignments()[kKeyA].Normal.code,
            (AssignmentCode{0x20, 0x02, 0x16}));
  Click(L"key_butt_prosave");
  EXPECT_EQ(KeyEntry(SimArea::KeyTable, kKeyA), (std::vector<uint8_t>{0x20, 0x02, 0x16}));

  // Default: shown, stored and written at once.
  Click(L"key_butt_keydefalut");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(panel->SelectedCategory(), 0);
  EXPECT_EQ(KeyEntry(SimArea::KeyTable, kKeyA), (std::vector<uint8_t>{0x20, 0x00, 0x04}));
  EXPECT_EQ(StoredAssignment(kKeyA), 0x200004);
}

TEST_F(KeyPanelTest, OnTheFnLayerTheKeyGetsItsFnAssignment) {
  // The layer flips with the key chosen: the panel follows it.
  Click(L"key_" + std::to_wstring(kKeyA));
  keyboard->KeyboardCore().SetFnLayerShown(true);
  keyboard->ApplyStateToPage();
  EXPECT_TRUE(dynamic_cast<COptionUI*>(panel->FindSubControl(L"keyset_fn"))->IsSelected());
  ASSERT_TRUE(EditorShown());
  PickCategory(kCategoryMedia);
  Pick(L"keyset_media_combo", 7);
  const KeyAssignmentRecord stored = keyboard->KeyboardCore().GetKeyAssignments()[kKeyA];
  EXPECT_EQ(stored.Fn.code, (AssignmentCode{0x30, 0xE2, 0x00}));
  EXPECT_EQ(stored.Normal.code, (AssignmentCode{0x20, 0x00, 0x04}));
  Click(L"key_butt_prosave");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(KeyEntry(SimArea::FnKeyTable, kKeyA), (std::vector<uint8_t>{0x30, 0xE2, 0x00}));
  EXPECT_EQ(KeyEntry(SimArea::KeyTable, kKeyA), (std::vector<uint8_t>{0x20, 0x00, 0x04}));

  // Back on the normal layer the panel shows the normal assignment.
  keyboard->KeyboardCore().SetFnLayerShown(false);
  keyboard->ApplyStateToPage();
  EXPECT_EQ(panel->SelectedCategory(), 0);
}

}  // namespace
