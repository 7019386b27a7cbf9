// The keyboard's page built from the skin: its key buttons and profile bar
// bound, key labels, the keys of the function-switch modes, the keyboard's
// own profile switches shown on the UI thread without touching what is
// stored, and the frames of the software-driven effects.
#include "shell/keyboard/quorvane_keyboard_device.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/device_kind.h"
#include "link/command_result.h"
#include "link/device_channel.h"
#include "panels/light_control.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/resource_manager.h"
#include "panels/toolkit/ui_types.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "profiles/macro_library.h"
#include "shell/control_classes.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/folder_files.h"
#include "tests/support/reference_key_tables.h"
#include "tests/support/sim_bus.h"

namespace {

// The main window's builder callback.
class SkinCallback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const std::wstring& element) override {
    return CreateMainSkinControl(element, manager);
  }
  CPaintManagerUI* manager = nullptr;
};

class KeyboardPageTest : public BusFolderTest {
 protected:
  static void SetUpTestSuite() {
    TestApp();
    RegisterControlClasses();
  }
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    CResourceManager& resources = CResourceManager::GetInstance();
    resources.SetResourcePath(WideFromUtf8(std::string(RUVEMO_SOURCE_DIR) + "/skin/"));
    ASSERT_TRUE(resources.LoadResource(L"res.xml"));
    host_ = std::make_unique<QWidget>();
    host_->resize(968, 720);
    manager_.Init(host_.get(), L"keyboard_page");
    callback_.manager = &manager_;
  }
  void TearDown() override {
    host_.reset();  // the page goes with it
    sim_.reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    BusFolderTest::TearDown();
  }
  // The page as the main window builds it, named and bound.
  CQuorvaneKeyboardDevice* BuildPage() {
    CDialogBuilder builder;
    CControlUI* root =
        builder.Create(L"XML\\DeviceXml\\keyboarddevice.xml", L"", &callback_, &manager_);
    auto* page = dynamic_cast<CQuorvaneKeyboardDevice*>(root);
    EXPECT_NE(page, nullptr);
    if (page == nullptr) {
      delete root;
      return nullptr;
    }
    page->setParent(host_.get());
    page->Core().SetDisplayName("Keyboard");
    page->InitPage();
    return page;
  }
  std::string KeyboardPath(const char* collection) {
    return SimCollectionPath(*sim_, SimProduct::Keyboard, collection);
  }
  // Plugs the simulated keyboard and connects the page's object to it.
  void Connect(CQuorvaneKeyboardDevice* page) {
    sim_ = MakeQuickSimulator(Folder());
    ASSERT_TRUE(sim_->Plug(SimProduct::Keyboard));
    ASSERT_TRUE(OpenWiredChannel(page->Core().Channel(), KeyboardPath("&col04")));
    page->Core().OnDeviceConnected();
    ASSERT_TRUE(page->Core().AttachListener(KeyboardPath("&col03"), kKindKeyboard));
    ASSERT_TRUE(WaitFor([&] { return sim_->ConnectionCount(SimProduct::Keyboard, false) >= 1; }));
  }

  std::unique_ptr<QWidget> host_;
  CPaintManagerUI manager_;
  SkinCallback callback_;
  std::unique_ptr<CSimulator> sim_;
};

TEST_F(KeyboardPageTest, BuildingThePageFromTheSkinBindsItsKeysAndProfileBar) {
  CQuorvaneKeyboardDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetClass(), L"QuorvaneKeyboardDevice");
  int keys = 0, lights = 0;
  for (int i = 0; i < page->KeyCount(); ++i) keys += page->KeyButton(i) != nullptr;
  for (int i = 0; i < page->LightCount(); ++i) lights += page->LightButton(i) != nullptr;
  EXPECT_EQ(keys, 104);
  EXPECT_EQ(lights, 104);
  ASSERT_NE(page->SelectPanel(), nullptr);
  EXPECT_EQ(page->SelectPanel()->GetName(), L"keyboard_device_key_light");
  EXPECT_EQ(page->KeyName(0), L"Esc");
  // The object follows the profile the bar has selected.
  ASSERT_NE(page->ProfileBar(), nullptr);
  const std::string uuid = page->ProfileBar()->GetCurrentUUID();
  ASSERT_FALSE(uuid.empty());
  EXPECT_EQ(page->KeyboardCore().GetProfilePath(),
            UserDeviceFolder(kKeyboardFolderName) + uuid + ".Json");
}

TEST_F(KeyboardPageTest, KeyLabelsFollowTheCodesType) {
  CMacroLibrary library(UserDeviceFolder(kKeyboardFolderName));
  ASSERT_EQ(library.NewMacro(), 0);
  CQuorvaneKeyboardDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  const std::wstring macro = page->KeyboardCore().MacroNames().at(0);
  struct Case {
    AssignmentCode code;
    std::wstring label;
  };
  const Case cases[] = {
      {{0x20, 0x00, 0x04}, L"A"},
      {{0x20, 0x01, 0x04}, L"Ctrl+A"},  // left Ctrl with A: both names
      {{0x20, 0x00, 0x00}, L"close_text"},
      {{0xA0, 0x01, 0x00}, L"Fn"},
      {{0x10, 0x04, 0x00}, L"mouse_key_middle"},
      {{0x70, 0x00, 0x00}, macro},
      {{0x71, 0x01, 0x00}, L""},  // no such macro: the key keeps its label
      {{0x30, 0x00, 0xE9}, L""},
      {{0xEE, 0x00, 0x00}, L"关闭"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.type);
    EXPECT_EQ(page->LabelOfCode(c.code), c.label);
  }
  // A key carrying another key's function is marked and says so in its tip.
  page->SetKeyLabel(64, L"B");
  EXPECT_TRUE(page->KeyButton(64)->IsKeySetShown());
  EXPECT_NE(page->KeyButton(64)->GetToolTip().find(L"A"), std::wstring::npos);
  page->SetKeyLabel(64, L"a");
  EXPECT_FALSE(page->KeyButton(64)->IsKeySetShown());
}

TEST_F(KeyboardPageTest, FunctionSwitchModeTwoDisablesTheKeysOfTheLayerShown) {
  CQuorvaneKeyboardDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  struct Case {
    int mode;
    bool fnLayer;
    bool f1, a, fn, leftWindows;  // enabled
  };
  const Case cases[] = {
      {2, true, false, true, true, false},
      {2, false, true, true, false, true},
      {1, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.fnLayer);
    page->KeyboardCore().SetFnLayerShown(c.fnLayer);
    page->SetFunctionSwitchMode(c.mode);
    EXPECT_EQ(page->KeyButton(1)->IsEnabled(), c.f1);
    EXPECT_EQ(page->KeyButton(64)->IsEnabled(), c.a);
    EXPECT_EQ(page->KeyButton(110)->IsEnabled(), c.fn);
    EXPECT_EQ(page->KeyButton(106)->IsEnabled(), c.leftWindows);
  }

  // On the Fn layer every key button whose documented default code is one of
  // the documented 28 is disabled, and no other.
  const auto layout = reference::ParseCodeList(reference::kKeyboardLayout);
  const auto disabledCodes = reference::ParseCodeList(reference::kFnModeDisabled);
  ASSERT_EQ(layout.size(), static_cast<size_t>(reference::kKeyboardLayoutListed));
  std::vector<bool> disabled(layout.size(), false);
  for (const auto& code : disabledCodes) {
    // The first key with that code, as the layout lookup finds it.
    const auto key = std::find_if(layout.begin(), layout.end(), [&](const auto& k) {
      return k.type == code.type && k.p1 == code.p1 && k.p2 == code.p2;
    });
    ASSERT_NE(key, layout.end());
    disabled[static_cast<size_t>(key - layout.begin())] = true;
  }
  page->KeyboardCore().SetFnLayerShown(true);
  page->SetFunctionSwitchMode(2);
  int buttons = 0, off = 0;
  for (int key = 0; key < page->KeyCount(); ++key) {
    CDeviceKeyButtonUI* button = page->KeyButton(key);
    if (button == nullptr) continue;
    ++buttons;
    off += !button->IsEnabled();
    const bool expected = key < static_cast<int>(disabled.size()) && disabled[key];
    EXPECT_EQ(button->IsEnabled(), !expected) << "key " << key;
  }
  EXPECT_EQ(buttons, 104);
  EXPECT_EQ(off, reference::kFnModeDisabledCount);  // the skin has a button for each of them
}

// The key the key panel edits is marked on the picture while the key panel
// is shown, and only that key.
TEST_F(KeyboardPageTest, TheChosenKeyIsMarkedWhileTheKeyPanelShows) {
  CQuorvaneKeyboardDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  auto chosenKeys = [&] {
    std::vector<int> keys;
    for (int key = 0; key < page->KeyCount(); ++key)
      if (page->KeyButton(key) != nullptr && page->KeyButton(key)->IsChosen()) keys.push_back(key);
    return keys;
  };
  page->SetFunctionSwitchMode(2);
  page->SetSelectedKey(64);
  EXPECT_EQ(chosenKeys(), std::vector<int>{64});
  page->SetSelectedKey(65);
  EXPECT_EQ(chosenKeys(), std::vector<int>{65});
  page->SetFunctionSwitchMode(1);  // the lighting panel: no key is being edited
  EXPECT_TRUE(chosenKeys().empty());
  page->SetFunctionSwitchMode(2);
  EXPECT_EQ(chosenKeys(), std::vector<int>{65});
}

// The keyboard's own profile switches (codes 0x10xx, 0x11xx and those with
// bit 15) move the keyboard's active profile and settings byte 17, and the
// page shows its state again: the profile bar keeps its selection, the page
// its profile, and every stored file stays as it was.
TEST_F(KeyboardPageTest, TheKeyboardsProfileEventsChangeNothingStored) {
  CQuorvaneKeyboardDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  CDeviceProfileUI* bar = page->ProfileBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->AddProfile());
  ASSERT_TRUE(bar->AddProfile());
  ASSERT_TRUE(bar->AddProfile());
  ASSERT_TRUE(bar->SelectProfile(0, false));
  page->KeyboardCore().SetProfileUuid(bar->GetCurrentUUID());
  Connect(page);
  const std::string uuid = page->KeyboardCore().ProfileUuid();
  const std::string data = Folder() + "/data";
  const FolderFiles stored = ReadFolderFiles(data);
  QueuedCallCounter counter;
  page->installEventFilter(&counter);

  struct Case {
    uint16_t code;
    int profile;
    int byte17;  // -1: as it was
  };
  const Case cases[] = {
      {0x1001, 1, -1},
      {0x1122, 2, 2},
      {0xA305, 3, 5},   // bit 15, (h >> 4) & 7 = 2, l bit 7 clear
      {0x8285, 2, -1},  // bit 15, l bit 7 set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    CKeyboardDeviceCore& core = page->KeyboardCore();
    const int byte17 = c.byte17 >= 0 ? c.byte17 : core.LastSettingsBlock()[17];
    const int calls = counter.calls;
    ASSERT_TRUE(sim_->SendEvent(SimProduct::Keyboard, c.code));
    // Handled, and the page's call carried over to the UI thread has run.
    EXPECT_TRUE(SpinUntil([&] {
      return core.DeviceState().activeProfile == c.profile &&
             core.LastSettingsBlock()[17] == byte17 && counter.calls > calls;
    }));
    EXPECT_EQ(bar->GetSelectedIndex(), 0);
    EXPECT_EQ(core.ProfileUuid(), uuid);
    EXPECT_EQ(FolderDifference(stored, ReadFolderFiles(data)), "");
  }
  page->removeEventFilter(&counter);
}

// A keyboard flooding profile events and sync requests: however many arrive
// before the UI thread comes round, the page waits on one queued call for
// its state and one for its timers.
TEST_F(KeyboardPageTest, AnEventFloodQueuesOneCallOfEachKind) {
  CQuorvaneKeyboardDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  Connect(page);
  QCoreApplication::processEvents();
  QueuedCallCounter counter;
  page->installEventFilter(&counter);
  for (int i = 0; i < 1000; ++i) {
    const auto code = static_cast<uint16_t>(i % 10 == 9 ? 1025 : 0x1100 | (i % 4) << 4 | (i % 3));
    // A full event queue drops the report: the flood waits for room.
    ASSERT_TRUE(WaitFor([&] { return sim_->SendEvent(SimProduct::Keyboard, code); }));
  }
  ASSERT_TRUE(sim_->SendEvent(SimProduct::Keyboard, 0x1173));
  CKeyboardDeviceCore& core = page->KeyboardCore();
  ASSERT_TRUE(WaitFor(
      [&] { return core.DeviceState().activeProfile == 3 && core.LastSettingsBlock()[17] == 7; }));
  QCoreApplication::processEvents();
  EXPECT_GE(counter.calls, 1);
  EXPECT_LE(counter.calls, 2);
  page->removeEventFilter(&counter);
}

// The picture shows the lighting on the lighting page only; on the key,
// macro and system pages its lights are dark (the keyboard keeps showing
// its lighting, see the core's frames).
TEST_F(KeyboardPageTest, ThePictureIsLitOnTheLightingPageOnly) {
  CQuorvaneKeyboardDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  CDeviceKeyButtonUI* esc = page->LightButton(0);
  ASSERT_NE(esc, nullptr);
  page->Core().SetPreviewColour(0, 10u | 20u << 8 | 30u << 16 | 200u << 24);
  struct Case {
    int mode;
    uint32_t colour;
    int brightness;
  };
  const Case cases[] = {{1, 10u | 30u << 8 | 20u << 16, 200},
                        {2, 0, 0},
                        {3, 0, 0},
                        {4, 0, 0},
                        {1, 10u | 30u << 8 | 20u << 16, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    page->SetFunctionSwitchMode(c.mode);
    page->PushLightFrame();
    EXPECT_EQ(esc->GetLightColor(), c.colour);
    EXPECT_EQ(esc->GetLightBrightness(), c.brightness);
  }
}

TEST_F(KeyboardPageTest, ProfileSwitchWritesDeviceProfileZero) {
  CQuorvaneKeyboardDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->ApplyProfile({}).connected);
  Connect(page);
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Keyboard, SimArea::Parameters, 0, {3}));
  EXPECT_TRUE(page->ApplyProfile({}).Done());
  EXPECT_EQ(sim_->Memory(SimProduct::Keyboard, SimArea::Parameters)[0], 0);
}

// The lighting panel lists the keyboard's effects (hidden where the shipped
// names say so) and shows the profile's lighting whenever the page shows a
// profile, also without a keyboard connected.
TEST_F(KeyboardPageTest, TheLightingPanelShowsTheProfileWithTheKeyboardsEffects) {
  CQuorvaneKeyboardDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  CLightControlUI* panel = page->LightPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetDeviceKind(), 1);
  auto* modes = dynamic_cast<CComboUI*>(panel->Child(L"light_combo_modeSelect"));
  ASSERT_NE(modes, nullptr);
  ASSERT_EQ(modes->GetCount(), 31);
  EXPECT_FALSE(modes->GetItemAt(0)->IsVisible());
  EXPECT_TRUE(modes->GetItemAt(20)->IsVisible());
  EXPECT_FALSE(modes->GetItemAt(28)->IsVisible());

  // No keyboard: switching loads and shows the profile, and says so.
  ASSERT_NE(page->ProfileBar(), nullptr);
  EXPECT_FALSE(page->SwitchToProfile(page->ProfileBar()->GetCurrentUUID()).connected);
  const LightInfoRecord light = page->Core().GetLightInfo();
  EXPECT_EQ(panel->GetMode(), light.SelectItem);
  EXPECT_EQ(panel->GetBrightness(), light.Light);
  EXPECT_EQ(panel->GetEditText(0), std::to_wstring(light.Red));
}

// The custom colour buttons paint the selected keys in the lighting colour
// or dark, in the profile and in the keyboard's table of the group.
TEST_F(KeyboardPageTest, PaintingSelectedKeysStoresAndWritesTheirColours) {
  CQuorvaneKeyboardDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  Connect(page);
  LightInfoRecord light = page->Core().GetLightInfo();
  light.SelectItem = 19;
  light.Red = 10;
  light.Green = 20;
  light.Blue = 30;
  const std::array<uint32_t, 4> w = LightInfoWords(light);
  page->Core().SetLightInfo(w[0], w[1], w[2], w[3]);
  CKeyboardDeviceCore& core = page->KeyboardCore();
  const int group = core.CustomGroup();
  const std::vector<RgbaColor> before = core.Document().GetCustomLightColors(group, 170);
  for (int key : {0, 21}) page->LightButton(key)->SetSelected(true);

  struct Case {
    bool lit;
    uint8_t red, green, blue;
  };
  for (const Case& c : {Case{true, 10, 20, 30}, Case{false, 0, 0, 0}}) {
    EXPECT_EQ(page->PaintSelectedKeys(c.lit), kCommandSuccess) << c.lit;
    const std::vector<RgbaColor> colours = core.Document().GetCustomLightColors(group, 170);
    const std::vector<uint8_t> table = sim_->Memory(SimProduct::Keyboard, SimArea::LightTables);
    for (int key : {0, 21}) {
      EXPECT_EQ(colours[key].Red, c.red) << key;
      EXPECT_EQ(colours[key].Blue, c.blue) << key;
      const size_t led = core.Layout().led[static_cast<size_t>(key)];
      ASSERT_LT(led, 171u);
      const size_t at = static_cast<size_t>(group) * 512 + led * 3;
      ASSERT_LT(at + 2, table.size());
      EXPECT_EQ(table[at], c.red) << key;
      EXPECT_EQ(table[at + 1], c.green) << key;
      EXPECT_EQ(table[at + 2], c.blue) << key;
    }
    EXPECT_EQ(colours[1].Red, before[1].Red);  // an unselected key keeps its colour
  }
}

}  // namespace
