// The mouse's page built from the skin, against the simulated mouse by cable
// and through its receiver: its buttons, lights and panels bound, the
// buttons' labels with the key info list (a button the mouse lacks is hidden
// with its row), the mouse's own profile and DPI stage switch shown on the
// UI thread without touching what is stored, and the profile switch.
#include "shell/mouse/quorvane_mouse_device.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "devices/device_kind.h"
#include "link/command_result.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/resource_manager.h"
#include "panels/toolkit/ui_types.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "profiles/macro_library.h"
#include "shell/control_classes.h"
#include "sim/device_layout.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/folder_files.h"
#include "tests/support/reference_key_tables.h"
#include "tests/support/sim_bus.h"
#include "tests/support/stored_mouse_profile.h"

namespace {

constexpr int kDpiShiftButton = 9;  // 16.90.01

// The main window's builder callback.
class SkinCallback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const std::wstring& element) override {
    return CreateMainSkinControl(element, manager);
  }
  CPaintManagerUI* manager = nullptr;
};

std::wstring Text(const wchar_t* id) { return CResourceManager::GetInstance().Translate(id); }

class MousePageTest : public BusFolderTest, public ::testing::WithParamInterface<bool> {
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
    resources.LoadLanguage(L"lan_en.xml");
    host_ = std::make_unique<QWidget>();
    host_->resize(968, 720);
    manager_.Init(host_.get(), L"mouse_page");
    callback_.manager = &manager_;
    sim_ = MakeQuickSimulator(Folder());
    ASSERT_TRUE(sim_->SetConnection(SimProduct::Mouse, Receiver()));
  }
  void TearDown() override {
    host_.reset();  // the page goes with it
    sim_.reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    BusFolderTest::TearDown();
  }
  bool Receiver() const { return GetParam(); }
  // The page as the main window builds it, named and bound.
  CQuorvaneMouseDevice* BuildPage() {
    CDialogBuilder builder;
    CControlUI* root =
        builder.Create(L"XML\\DeviceXml\\mousedevice.xml", L"", &callback_, &manager_);
    auto* page = dynamic_cast<CQuorvaneMouseDevice*>(root);
    EXPECT_NE(page, nullptr);
    if (page == nullptr) {
      delete root;
      return nullptr;
    }
    page->setParent(host_.get());
    page->Core().SetDisplayName("Mouse");
    page->InitPage();
    return page;
  }
  std::string MousePath(const char* collection) {
    return SimCollectionPath(*sim_, SimProduct::Mouse, collection, Receiver());
  }
  // Plugs the simulated mouse and connects the page's object to it as the
  // device list does.
  void Connect(CQuorvaneMouseDevice* page) {
    ASSERT_TRUE(sim_->Plug(SimProduct::Mouse));
    const std::string command = MousePath("&col04");
    ASSERT_FALSE(command.empty());
    ASSERT_TRUE(page->Core().Channel().OpenRecord(Receiver(), command, Receiver() ? 2 : 1));
    page->Core().OnDeviceConnected();
    ASSERT_TRUE(page->Core().AttachListener(MousePath("&col03"),
                                            Receiver() ? kKindMouseReceiver : kKindMouse));
    ASSERT_TRUE(WaitFor([&] { return sim_->ConnectionCount(SimProduct::Mouse, Receiver()) >= 1; }));
  }
  // The row of the key info list for a button.
  CListContainerElementUI* Row(CQuorvaneMouseDevice* page, int button) {
    CListUI* list = page->KeyInfoList();
    if (list == nullptr || button >= list->GetCount()) return nullptr;
    return dynamic_cast<CListContainerElementUI*>(list->GetItemAt(button));
  }

  std::unique_ptr<QWidget> host_;
  CPaintManagerUI manager_;
  SkinCallback callback_;
  std::unique_ptr<CSimulator> sim_;
};

INSTANTIATE_TEST_SUITE_P(CableAndReceiver, MousePageTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Receiver" : "Cable"; });

TEST_P(MousePageTest, BuildingThePageBindsItsButtonsLightsAndPanels) {
  CQuorvaneMouseDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetClass(), L"QuorvaneMouseDevice");
  for (int i = 0; i < kMouseButtonCount; ++i) EXPECT_NE(page->KeyButton(i), nullptr) << i;
  for (int i = 0; i < kMouseLightCount; ++i) EXPECT_NE(page->LightButton(i), nullptr) << i;
  ASSERT_NE(page->SelectPanel(), nullptr);
  EXPECT_EQ(page->SelectPanel()->GetName(), L"mouse_device_key_light");
  ASSERT_NE(page->ProfileBar(), nullptr);
  EXPECT_EQ(page->MouseCore().GetProfilePath(),
            UserDeviceFolder(kMouseFolderName) + page->ProfileBar()->GetCurrentUUID() + ".Json");
  ASSERT_NE(page->KeyPanel(), nullptr);
  EXPECT_EQ(page->KeyPanel()->DeviceKind(), kKindMouse);
  EXPECT_FALSE(page->KeyPanel()->EditorLayout()->IsVisible());
  // Its hint speaks of the mouse's picture, not of a keyboard.
  CControlUI* hint = page->KeyPanel()->FindSubControl(L"keyset_hint");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->GetRawText(), L"keyset_hint_mouse_text");
  ASSERT_NE(page->MacroEditor(), nullptr);
  EXPECT_EQ(page->MacroEditor()->GetName(), L"mouse_macro_control");
  // The lighting panel offers the mouse's ten effects.
  ASSERT_NE(page->LightPanel(), nullptr);
  EXPECT_EQ(page->LightPanel()->GetDeviceKind(), kKindMouse);
  auto* modes = dynamic_cast<CComboUI*>(page->LightPanel()->Child(L"light_combo_modeSelect"));
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->GetCount(), 10);
  // The notice goes once a function page is chosen, whichever.
  CControlUI* notice = page->FindSubControl(L"device_tishi_info");
  ASSERT_NE(notice, nullptr);
  page->SetFunctionSwitchMode(3);
  EXPECT_FALSE(notice->IsVisible());
  auto* pages = dynamic_cast<CTabLayoutUI*>(page->FindSubControl(L"device_function_switch"));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->GetCurSel(), 1);
}

TEST_P(MousePageTest, ButtonLabelsFollowTheirCodes) {
  CMacroLibrary library(UserDeviceFolder(kMouseFolderName));
  ASSERT_EQ(library.NewMacro(), 0);
  CQuorvaneMouseDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  const std::wstring macro = page->MouseCore().MacroNames().at(0);
  struct Case {
    AssignmentCode code;
    std::wstring label;
  };
  const Case cases[] = {
      {{0x10, 0x04, 0x00}, Text(L"mouse_key_middle")},
      {{0x13, 0x03, 0x00}, Text(L"mouse_key_DPI_loop")},
      {{0x20, 0x00, 0x04}, Text(L"keyboard_key_A")},
      {{0x20, 0x01, 0x04}, Text(L"keyboard_key_LCtrl") + L"+" + Text(L"keyboard_key_A")},
      {{0x20, 0x00, 0x00}, Text(L"close_text")},
      {{0x72, 0x02, 0x00}, Text(L"gun_3_txt")},
      {{0x72, 0x04, 0x00}, L""},
      {{0x70, 0x00, 0x00}, macro},
      {{0x71, 0x01, 0x00}, L""},  // no such macro: the button keeps its label
      {{0xA0, 0x1B, 0x00}, Text(L"keyboard_key_GM")},
      {{0xEE, 0x00, 0x00}, L"关闭"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.type);
    EXPECT_EQ(page->LabelOfCode(c.code), c.label);
  }
}

// Before the mouse is connected every button of the profile shows with its
// row; the
// simulated mouse here lacks the DPI shift button, which then goes with its
// row. Each row shows its button's name (the documented one) and label.
TEST_P(MousePageTest, KeyInfoRowsShowTheButtonsTheMouseHas) {
  CQuorvaneMouseDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->ProfileBar(), nullptr);
  EXPECT_FALSE(page->SwitchToProfile(page->ProfileBar()->GetCurrentUUID()).connected);
  ASSERT_NE(page->KeyInfoList(), nullptr);
  ASSERT_EQ(page->KeyInfoList()->GetCount(), kMouseButtonCount);
  for (int b = 0; b < kMouseButtonCount; ++b) {
    SCOPED_TRACE(b);
    ASSERT_NE(Row(page, b), nullptr);
    EXPECT_TRUE(Row(page, b)->IsVisible());
    EXPECT_EQ(page->ButtonName(b), Text(reference::kMouseButtonNames[b]));
    EXPECT_EQ(Row(page, b)->GetItemAt(0)->GetText(), page->ButtonName(b));
    EXPECT_EQ(Row(page, b)->GetItemAt(1)->GetText(), page->ToolText(b));
  }
  EXPECT_EQ(page->ToolText(0), Text(L"mouse_key_left"));
  EXPECT_EQ(page->ToolText(kDpiShiftButton), Text(L"mouse_key_DPI_shift"));
  EXPECT_NE(page->KeyButton(0)->GetToolTip().find(Text(L"mouse_key_left")), std::wstring::npos);
  // The logo says which effect runs.
  const std::wstring logo = page->LightButton(CQuorvaneMouseDevice::kLogoLight)->GetToolTip();
  EXPECT_EQ(logo.rfind(L"Logo\n", 0), 0u);
  EXPECT_NE(logo.find(Text(L"light_mode_wave")), std::wstring::npos);  // the default effect

  // The mouse keeps something else where the DPI shift button would be.
  const auto& positions = SimMousePositions();
  size_t at = positions.size();
  for (size_t p = 0; p < positions.size(); ++p)
    if (positions[p].code[0] == 0x16) at = p;
  ASSERT_LT(at, positions.size());
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Mouse, SimArea::KeyTable, at * 3, {0x20, 0x00, 0x05}));
  Connect(page);
  EXPECT_FALSE(page->HasButton(kDpiShiftButton));
  EXPECT_FALSE(page->KeyButton(kDpiShiftButton)->IsVisible());
  EXPECT_FALSE(Row(page, kDpiShiftButton)->IsVisible());
  EXPECT_TRUE(page->KeyButton(0)->IsVisible());
  EXPECT_TRUE(Row(page, 0)->IsVisible());
  // It cannot be chosen for assignment either.
  page->SetSelectedKey(kDpiShiftButton);
  EXPECT_FALSE(page->KeyPanel()->EditorLayout()->IsVisible());
  EXPECT_EQ(page->SelectedKey(), -1);
  page->SetSelectedKey(0);
  EXPECT_TRUE(page->KeyPanel()->EditorLayout()->IsVisible());
}

// The mouse's own profile and DPI stage switches (codes 0x10xx, 0x11xx and
// those with bit 15), told on a listener thread: the mouse's active profile
// and stage move and the page shows the stage, while the profile bar keeps
// its selection, the page its profile and every stored file stays as it was.
TEST_P(MousePageTest, TheMousesProfileEventsShowTheStageAndChangeNothingStored) {
  CQuorvaneMouseDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  CDeviceProfileUI* bar = page->ProfileBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->AddProfile());
  ASSERT_TRUE(bar->AddProfile());
  ASSERT_TRUE(bar->AddProfile());
  ASSERT_TRUE(bar->SelectProfile(0, false));
  page->MouseCore().SetProfileUuid(bar->GetCurrentUUID());
  Connect(page);
  CMouseDeviceCore& core = page->MouseCore();
  const std::string uuid = core.ProfileUuid();
  const int profileStage = core.Document().GetActiveDpiStage();
  const std::string data = Folder() + "/data";
  const FolderFiles stored = ReadFolderFiles(data);

  struct Case {
    uint16_t code;
    int profile;
    int stage;  // -1: as it was
  };
  const Case cases[] = {
      {0x1001, 1, -1},
      {0x1132, 2, 3},
      {0xA304, 3, 4},   // bit 15, (h >> 4) & 7 = 2, l bit 7 clear
      {0x8282, 2, -1},  // bit 15, l bit 7 set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const int stage = c.stage >= 0 ? c.stage : core.ActiveDpiStage();
    ASSERT_TRUE(sim_->SendEvent(SimProduct::Mouse, c.code));
    EXPECT_TRUE(SpinUntil([&] {
      auto* check = dynamic_cast<COptionUI*>(
          page->FindSubControl(L"DPI_select_check_" + std::to_wstring(stage)));
      return core.DeviceState().activeProfile == c.profile && core.ActiveDpiStage() == stage &&
             check != nullptr && check->IsSelected();
    }));
    EXPECT_EQ(bar->GetSelectedIndex(), 0);
    EXPECT_EQ(core.ProfileUuid(), uuid);
    EXPECT_EQ(core.Document().GetActiveDpiStage(), profileStage);
    EXPECT_EQ(FolderDifference(stored, ReadFolderFiles(data)), "");
  }
}

TEST_P(MousePageTest, TheProfileSwitchWritesTheProfileOrShowsItWithoutAMouse) {
  const std::string uuid = StoreMouseProfileWithMacros(2);
  ASSERT_FALSE(uuid.empty());
  CQuorvaneMouseDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  // No mouse: loaded and shown, nothing written.
  EXPECT_FALSE(page->SwitchToProfile(uuid).connected);
  EXPECT_EQ(page->MouseCore().GetLightInfo().Red, 99);
  EXPECT_EQ(page->LightPanel()->GetEditText(0), L"99");
  EXPECT_EQ(page->ToolText(3), L"macro_2");

  Connect(page);
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Mouse, SimArea::Parameters, 0, {3}));
  EXPECT_TRUE(page->SwitchToProfile(uuid).Done());
  const auto parameters = sim_->Memory(SimProduct::Mouse, SimArea::Parameters);
  EXPECT_EQ(parameters[0], 0);   // device profile 0, the active one
  EXPECT_EQ(parameters[6], 99);  // red of device profile 0
  // Buttons 3 and 4 use the library's macros 1 and 0: the mouse's 0 and 1.
  const auto keys = sim_->Memory(SimProduct::Mouse, SimArea::KeyTable);
  const auto& positions = SimMousePositions();
  for (size_t p = 0; p < positions.size(); ++p) {
    if (positions[p].code[0] == 0x10 && positions[p].code[1] == 0x10) EXPECT_EQ(keys[p * 3], 0x70);
  }
}

// The settings pages may hold select panels of their own: their "light_0_"
// buttons are a second list of the same lights, shown with each frame.
class MouseSettingsLightsTest : public MousePageTest {
 protected:
  void SetUp() override {
    MousePageTest::SetUp();
    char pattern[] = "/tmp/ruvemo-skin-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    skin_ = pattern;
    std::filesystem::copy(std::string(RUVEMO_SOURCE_DIR) + "/skin", skin_,
                          std::filesystem::copy_options::recursive);
    std::ofstream settings(skin_ + "/XML/CustomControlXML/MouseSettings.xml");
    settings << "<VerticalLayout><TabLayout name=\"mouse_device_seting_layout\">"
                "<SelectPanel name=\"settings_lights\">";
    for (int n = 0; n <= kMouseLightCount; ++n)  // one more than the mouse has
      settings << "<DeviceKeyButton name=\"second_light_" << n << "\" userdata=\"light_0_" << n
               << "\" float=\"true\" pos=\"" << n * 10 << ",0," << n * 10 + 8 << ",8\"/>";
    settings << "</SelectPanel></TabLayout></VerticalLayout>\n";
    settings.close();
    CResourceManager::GetInstance().SetResourcePath(WideFromUtf8(skin_ + "/"));
  }
  void TearDown() override {
    MousePageTest::TearDown();
    if (!skin_.empty()) std::filesystem::remove_all(skin_);
  }
  std::string skin_;
};
INSTANTIATE_TEST_SUITE_P(Cable, MouseSettingsLightsTest, ::testing::Values(false));

TEST_P(MouseSettingsLightsTest, SecondLightsAreBoundAndShowTheFrame) {
  CQuorvaneMouseDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->SecondLightCount(), kMouseLightCount);
  for (int n = 0; n < kMouseLightCount; ++n) {
    ASSERT_NE(page->SecondLightButton(n), nullptr) << n;
    EXPECT_EQ(page->SecondLightButton(n)->GetName(), L"second_light_" + std::to_wstring(n));
  }
  EXPECT_EQ(page->SecondLightButton(kMouseLightCount), nullptr);
  // The picture keeps its own buttons.
  EXPECT_EQ(page->SelectPanel()->GetName(), L"mouse_device_key_light");
  EXPECT_EQ(page->LightButton(3)->GetName(), L"mouse_light_3");

  page->Core().SetPreviewColour(3, 10u | 20u << 8 | 30u << 16 | 200u << 24);
  page->PushLightFrame();
  for (CDeviceKeyButtonUI* button : {page->LightButton(3), page->SecondLightButton(3)}) {
    SCOPED_TRACE(Utf8FromWide(button->GetName()));
    EXPECT_EQ(button->GetLightColor(), 10u | 30u << 8 | 20u << 16);
    EXPECT_EQ(button->GetLightBrightness(), 200);
  }
}

}  // namespace
