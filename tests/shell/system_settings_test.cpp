// The keyboard's system page through the main window, against the simulated
// keyboard: each option reaches the profile on disk and, when the keyboard
// keeps it, the settings block in the keyboard's parameter memory; key repeat
// stays in the profile; the repeat test box, the Fn layer on show, and the
// handlers' silence without a keyboard.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "link/command_packet.h"
#include "panels/controls/device_key_button.h"
#include "panels/controls/device_option.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/progress.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "shell/keyboard/quorvane_keyboard_device.h"
#include "shell/main_wnd.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
#include "tests/shell/test_main_window.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"

namespace {

constexpr int kMouseTab = 0;
constexpr int kKeyboardTab = 1;

class SystemSettingsTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    sim = MakeQuickSimulator(Folder());
    window = NewTestMainWindow();
    ASSERT_TRUE(window->Create(nullptr, L"Brivo75", UI_WNDSTYLE_DIALOG, 0, 0, 0, 800, 572));
    ASSERT_TRUE(SpinUntil([&] { return window->Devices() != nullptr; }, 2000));
    page = dynamic_cast<CQuorvaneKeyboardDevice*>(window->Devices()->Device(kKeyboardTab));
    ASSERT_NE(page, nullptr);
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
  // The keyboard plugged in, its tab the current one and its start-up done.
  void PlugKeyboard() {
    ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
    ASSERT_TRUE(SpinUntil([&] { return window->CurrentDevice() == page; }, 2000));
    ASSERT_TRUE(SpinUntil([&] { return page->FramesStarted(); }, 2000));
    ASSERT_FALSE(page->KeyboardCore().GetProfilePath().empty());
  }
  template <typename T>
  T* Control(const wchar_t* name) {
    auto* control = dynamic_cast<T*>(page->FindSubControl(name));
    EXPECT_NE(control, nullptr) << Utf8FromWide(name);
    return control;
  }
  void Send(const wchar_t* type, CControlUI* sender) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    window->Notify(msg);
  }
  // The option set as a click leaves it, then its notification.
  void SelectOption(COptionUI* option, bool selected) {
    option->Selected(selected, false);
    Send(L"selectchanged", option);
  }
  // The keyboard's settings block of device profile 0, as the keyboard keeps it.
  std::vector<uint8_t> SettingsBlock() const {
    std::vector<uint8_t> memory = sim->Memory(SimProduct::Keyboard, SimArea::Parameters);
    memory.resize(30);
    return memory;
  }
  uint64_t SettingsWrites() const {
    return sim->CommandsReceived(SimProduct::Keyboard, kCmdWriteParameters);
  }
  // SystemStages of the profile file as saved.
  Json::Value SavedStages() const {
    return ReadJson(page->KeyboardCore().GetProfilePath())["Device"][0]["SystemStages"];
  }

  std::unique_ptr<CSimulator> sim;
  CMainWnd* window = nullptr;
  CQuorvaneKeyboardDevice* page = nullptr;
};

TEST_F(SystemSettingsTest, EachSettingReachesTheProfileAndTheKeyboardKeepsOnlyItsOwn) {
  PlugKeyboard();
  // A control the page does not have, for a polling rate outside 0 to 3.
  COptionUI pollingSeven;
  pollingSeven.SetName(L"polling_rate_option_7");

  struct Case {
    const char* what;
    const wchar_t* control;  // on the page, or the polling option above
    int value;               // option: selected 1 / 0; slider: its value
    const char* field;       // SystemStages member in the profile
    int stored;              // the field's value afterwards
    int byte;                // settings block byte; -1: the keyboard is not written
  };
  const Case cases[] = {
      {"Super key lock on", L"winlockflag_option", 1, "WinFlag", 1, 21},
      {"Super key lock off", L"winlockflag_option", 0, "WinFlag", 0, 21},
      {"Super shortcuts on", L"wflag_option", 1, "WFlag", 1, 19},
      {"Super shortcuts off", L"wflag_option", 0, "WFlag", 0, 19},
      {"six-key mode on", L"6flag_option", 1, "Key6Flag", 1, 20},
      {"six-key mode off", L"6flag_option", 0, "Key6Flag", 0, 20},
      {"low latency on", L"key_uitra_low_latency", 1, "Kyelatency", 1, 29},
      {"low latency off", L"key_uitra_low_latency", 0, "Kyelatency", 0, 29},
      {"polling rate 3", L"polling_rate_option_3", 1, "PollingRate", 3, 22},
      {"polling rate 2", L"polling_rate_option_2", 1, "PollingRate", 2, 22},
      {"polling rate out of range", L"polling_rate_option_7", 1, "PollingRate", 0, 22},
      {"repeat delay 2", L"repeat_delay_check_2", 1, "RepeatDelay", 2, -1},
      {"repeat rate", L"repeat_rate_slider", 20, "Repeat", 20, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t writesBefore = SettingsWrites();
    CControlUI* control =
        c.control == pollingSeven.GetName() ? &pollingSeven : page->FindSubControl(c.control);
    ASSERT_NE(control, nullptr);
    if (auto* slider = dynamic_cast<CSliderUI*>(control)) {
      slider->SetValue(c.value);
      Send(L"valuechanged", slider);
    } else {
      SelectOption(dynamic_cast<COptionUI*>(control), c.value != 0);
    }
    EXPECT_EQ(SavedStages()[c.field].asInt(), c.stored);
    if (c.byte >= 0) {
      EXPECT_EQ(SettingsWrites(), writesBefore + 1);
      EXPECT_EQ(SettingsBlock()[static_cast<size_t>(c.byte)], c.stored);
    } else {
      EXPECT_EQ(SettingsWrites(), writesBefore);
    }
  }
  // The page shows what was stored: polling option 0 replaced option 2.
  EXPECT_TRUE(Control<COptionUI>(L"polling_rate_option_0")->IsSelected());
  EXPECT_FALSE(Control<COptionUI>(L"polling_rate_option_2")->IsSelected());
  const std::wstring delay = Control<CControlUI>(L"repeat_delay_time_label1")->GetText();
  EXPECT_EQ(delay, CResourceManager::GetInstance().Translate(L"Repeat_Delay_Time") + L"750ms");
}

TEST_F(SystemSettingsTest, ClearEmptiesTheRepeatTestBox) {
  PlugKeyboard();
  CControlUI* box = Control<CControlUI>(L"repeat_input_richedit");
  ASSERT_NE(box, nullptr);
  box->SetText(L"aaaaaaaa");
  Send(L"click", Control<CControlUI>(L"reset_repeat_btn"));
  EXPECT_EQ(box->GetText(), L"");
}

TEST_F(SystemSettingsTest, TheFnSwitchShowsTheFnLayerOnTheKeys) {
  PlugKeyboard();
  CKeyboardDeviceCore& core = page->KeyboardCore();
  // Key 22 ("1") gives F1 with Fn held.
  std::vector<KeyAssignmentRecord> keys = core.GetKeyAssignments();
  ASSERT_GT(keys.size(), 22u);
  keys[22].Normal.code = {0x20, 0x00, 0x1e};
  keys[22].Fn.code = {0x20, 0x00, 0x3a};
  core.SetKeyAssignments(keys);
  page->ApplyStateToPage();
  ASSERT_FALSE(core.IsFnLayerShown());
  EXPECT_EQ(page->KeyButton(22)->GetText(), L"1");

  auto* fn = Control<COptionUI>(L"keyset_fn");
  ASSERT_NE(fn, nullptr);
  SelectOption(fn, true);
  EXPECT_TRUE(core.IsFnLayerShown());
  EXPECT_TRUE(ReadJson(core.GetProfilePath())["Device"][0]["FnKeysetFlag"].asBool());
  EXPECT_EQ(page->KeyButton(22)->GetText(), L"F1");

  SelectOption(fn, false);
  EXPECT_FALSE(core.IsFnLayerShown());
  EXPECT_FALSE(ReadJson(core.GetProfilePath())["Device"][0]["FnKeysetFlag"].asBool());
  EXPECT_EQ(page->KeyButton(22)->GetText(), L"1");
  EXPECT_FALSE(fn->IsSelected());
}

// Without a current device, or with a mouse as the current device, the
// keyboard's handlers do nothing.
TEST_F(SystemSettingsTest, KeyboardHandlersNeedACurrentKeyboard) {
  auto* lock = Control<COptionUI>(L"winlockflag_option");
  auto* fn = Control<COptionUI>(L"keyset_fn");
  ASSERT_TRUE(lock != nullptr && fn != nullptr);

  ASSERT_EQ(window->CurrentDevice(), nullptr);
  SelectOption(lock, true);
  SelectOption(fn, true);
  EXPECT_EQ(page->KeyboardCore().GetSystemStages().WinFlag, 0);
  EXPECT_FALSE(page->KeyboardCore().IsFnLayerShown());

  ASSERT_TRUE(sim->Plug(SimProduct::Mouse));
  ASSERT_TRUE(SpinUntil(
      [&] { return window->CurrentDevice() == window->Devices()->Device(kMouseTab); }, 2000));
  SelectOption(lock, true);
  SelectOption(fn, true);
  EXPECT_EQ(page->KeyboardCore().GetSystemStages().WinFlag, 0);
  EXPECT_FALSE(page->KeyboardCore().IsFnLayerShown());
  EXPECT_EQ(sim->CommandsReceived(SimProduct::Mouse, kCmdWriteParameters), 0u);
}

}  // namespace
