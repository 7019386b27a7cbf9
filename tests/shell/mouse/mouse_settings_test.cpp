// The mouse's settings controls and their handlers against the simulated
// mouse, by cable and through its receiver: a device page holding a mouse's
// core, built over the mouse's settings and cursor layouts. DPI stages reach
// the profile on disk and the settings block in the mouse's parameter memory
// with one write per change, a drag writes only at its end, the cursor page
// stays in the profile, the last stage switched on stays on, nothing is
// written while the mouse is out of the receiver's reach, and a new screen
// size rewrites the block once.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/device_kind.h"
#include "devices/mouse/mouse_device_core.h"
#include "link/command_packet.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/container.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/progress.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "shell/mouse/mouse_settings_controls.h"
#include "shell/mouse_screen_size.h"
#include "shell/quorvane_usb_device.h"
#include "shell/system_settings_handlers.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"
#include "tests/support/stored_mouse_profile.h"

namespace {

// The simulated mouse's DPI limits: sensor 0x3325, step 100, 73 steps,
// minimum 100 (count 48 shows 4900, each count past it 200 more).
constexpr int kSteps = 73;

constexpr wchar_t kTestPage[] =
    L"<VerticalLayout>"
    L"<Include source=\"XML\\CustomControlXML\\MouseSettings.xml\"/>"
    L"<Include source=\"XML\\CustomControlXML\\MouseCursor.xml\"/>"
    L"</VerticalLayout>";

size_t StageByte(int stage) { return 14 + 9 * static_cast<size_t>(stage); }

class MouseSettingsTest : public BusFolderTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    TestApp();
    CResourceManager::GetInstance().SetResourcePath(std::wstring(L"" RUVEMO_SOURCE_DIR) +
                                                    L"/skin/");
    ASSERT_TRUE(CResourceManager::GetInstance().LoadResource(L"res.xml"));
    RegisterControlClasses();
    host_ = std::make_unique<QWidget>();
    manager_.Init(host_.get(), L"mouse_settings");

    sim = MakeQuickSimulator(Folder());
    ASSERT_TRUE(sim->SetConnection(SimProduct::Mouse, Receiver()));
    ASSERT_TRUE(sim->Plug(SimProduct::Mouse));
    const std::string uuid = StoreMouseProfileWithMacros(1);
    ASSERT_FALSE(uuid.empty());

    page = new CQuorvaneUSBDevice(std::make_unique<CMouseDeviceCore>(), host_.get());
    core = static_cast<CMouseDeviceCore*>(&page->Core());
    CDialogBuilder builder;
    ASSERT_NE(builder.Create(kTestPage, L"", nullptr, &manager_, page), nullptr);
    core->SetScreenSize(1920, 1080);
    core->SetProfileUuid(uuid);
    const std::string path = SimCollectionPath(*sim, SimProduct::Mouse, "&col04", Receiver());
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(core->Channel().OpenRecord(Receiver(), path, Receiver() ? 2 : 1));
    core->OnDeviceConnected();
    ASSERT_EQ(core->DpiLimits().steps, kSteps);
    ASSERT_FALSE(core->GetProfilePath().empty());
    Controls().ApplyDpiLimits();
    Controls().ShowSettings();
    writesBefore_ = sim->CommandsReceived(SimProduct::Mouse, kCmdBeginConfig);
  }
  void TearDown() override {
    delete page;
    host_.reset();
    sim.reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    BusFolderTest::TearDown();
  }
  bool Receiver() const { return GetParam(); }

  CMouseSettingsControls Controls() { return CMouseSettingsControls(*page, *core); }
  template <typename T = CControlUI>
  T* Control(const std::wstring& name) {
    auto* control = dynamic_cast<T*>(page->FindSubControl(name));
    EXPECT_NE(control, nullptr) << Utf8FromWide(name);
    return control;
  }
  template <typename T = CControlUI>
  T* Stage(const wchar_t* prefix, int stage) {
    return Control<T>(prefix + std::to_wstring(stage));
  }
  bool Send(const wchar_t* type, CControlUI* sender) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    return handlers.OnNotify(msg);
  }
  // An option as a click leaves it, then its notification.
  void Click(COptionUI* option, bool selected) {
    option->Selected(selected, false);
    Send(L"selectchanged", option);
  }
  void Slide(CSliderUI* slider, int value, const wchar_t* type = L"valuechanged") {
    slider->SetValue(value);
    Send(type, slider);
  }
  // Settings writes since the set-up: each is one batch (BeginConfig, the
  // block in as many reports as it takes, EndConfig), and nothing else here
  // opens one.
  uint64_t Writes() const {
    return sim->CommandsReceived(SimProduct::Mouse, kCmdBeginConfig) - writesBefore_;
  }
  // The settings block of device profile 0 as the mouse keeps it.
  std::vector<uint8_t> Block() const {
    std::vector<uint8_t> memory = sim->Memory(SimProduct::Mouse, SimArea::Parameters);
    memory.resize(71);
    return memory;
  }
  int BlockWord(size_t at) const {
    const std::vector<uint8_t> block = Block();
    return block[at] | block[at + 1] << 8;
  }
  Json::Value Saved(const char* section) const {
    return ReadJson(core->GetProfilePath())["Device"][0][section];
  }

  std::unique_ptr<CSimulator> sim;
  CQuorvaneUSBDevice* page = nullptr;
  CMouseDeviceCore* core = nullptr;
  CSystemSettingsHandlers handlers{[this] { return page; }};

 private:
  std::unique_ptr<QWidget> host_;
  CPaintManagerUI manager_;
  uint64_t writesBefore_ = 0;
};

INSTANTIATE_TEST_SUITE_P(CableAndReceiver, MouseSettingsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Receiver" : "Cable"; });

TEST_P(MouseSettingsTest, ThePageShowsTheProfileAndTheMousesLimits) {
  // The shipped profile: five stages of counts 7, 15, 31, 47, 63 in red,
  // green, blue, yellow, magenta; stage 1 in use; polling stage 3.
  const int counts[] = {7, 15, 31, 47, 63};
  const wchar_t* dpis[] = {L"800", L"1600", L"3200", L"4800", L"7900"};
  const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF};
  for (int i = 0; i < CMouseSettingsControls::kStages; ++i) {
    SCOPED_TRACE(i);
    auto* slider = Stage<CSliderUI>(L"DPI_slider_", i);
    auto* edit = Stage<CEditUI>(L"DPI_edit_", i);
    ASSERT_TRUE(slider != nullptr && edit != nullptr);
    EXPECT_EQ(slider->GetValue(), counts[i]);
    EXPECT_EQ(slider->GetMaxValue(), kSteps);
    EXPECT_EQ(edit->GetText(), dpis[i]);
    EXPECT_EQ(edit->GetMinValue(), 100);
    EXPECT_EQ(edit->GetMaxValue(), 4900 + (kSteps - 48) * 200);  // the top count's DPI
    EXPECT_EQ(Controls().DpiStageColour(i), colours[i]);
    EXPECT_TRUE(Controls().IsDpiStageEnabled(i));
    EXPECT_EQ(Stage<COptionUI>(L"DPI_select_check_", i)->IsSelected(), i == 1);
    EXPECT_EQ(Stage(L"DPI_enable_check_", i)->IsEnabled(), i != 1);
    EXPECT_EQ(slider->GetAttribute(L"thumbimage"),
              i == 1 ? CMouseSettingsControls::kActiveThumb : CMouseSettingsControls::kStageThumb);
  }
  for (int i = 0; i < CMouseSettingsControls::kPollingRates; ++i)
    EXPECT_EQ(Control<COptionUI>(L"polling_rate_option_" + std::to_wstring(i))->IsSelected(),
              i == 3);
  EXPECT_EQ(Controls().PointerSpeed(), 10);
  EXPECT_TRUE(Controls().PointerPrecision());
  EXPECT_EQ(Controls().ScrollSpeed(), 3);
  EXPECT_FALSE(Controls().ScrollsPage());
  EXPECT_EQ(Controls().DoubleClickTime(), 500);
  EXPECT_EQ(Controls().DoubleClickMax(), 900);

  // The option strip chooses the settings page; a page the layout lacks
  // shows page 0.
  auto* pages = Control<CTabLayoutUI>(L"mouse_device_seting_layout");
  auto* dpiOption = Control<COptionUI>(L"mouse_device_seting_option_0");
  auto* shootOption = Control<COptionUI>(L"mouse_device_seting_option_1");
  ASSERT_TRUE(pages != nullptr && dpiOption != nullptr && shootOption != nullptr);
  Controls().ShowSettingsPage(7);
  EXPECT_EQ(pages->GetCurSel(), 0);
  EXPECT_TRUE(dpiOption->IsSelected());
  EXPECT_FALSE(shootOption->IsSelected());
  Click(shootOption, true);
  EXPECT_EQ(pages->GetCurSel(), pages->GetCount() > 1 ? 1 : 0);
  EXPECT_NE(dpiOption->IsSelected(), shootOption->IsSelected());
  EXPECT_EQ(Writes(), 0u);
}

TEST_P(MouseSettingsTest, SelectingAStageMakesItActiveAndOneWriteCarriesEverySlider) {
  // Stage 4's slider moved without its notification: the selection takes
  // every slider's value as it stands.
  Stage<CSliderUI>(L"DPI_slider_", 4)->SetValue(50);
  Click(Stage<COptionUI>(L"DPI_select_check_", 2), true);

  EXPECT_EQ(core->ActiveDpiStage(), 2);
  EXPECT_EQ(Saved("DPIStages")["StageActive"].asInt(), 2);
  EXPECT_EQ(Saved("DPIStages")["StageDPIs"][4]["StageDPIX"].asInt(), 50);
  const int counts[] = {7, 15, 31, 47, 50};
  for (int i = 0; i < CMouseSettingsControls::kStages; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Stage(L"DPI_enable_check_", i)->IsEnabled(), i != 2);
    EXPECT_EQ(Stage<COptionUI>(L"DPI_select_check_", i)->IsSelected(), i == 2);
    EXPECT_EQ(Stage(L"DPI_slider_", i)->GetAttribute(L"thumbimage"),
              i == 2 ? CMouseSettingsControls::kActiveThumb : CMouseSettingsControls::kStageThumb);
    EXPECT_EQ(BlockWord(StageByte(i) + 2), counts[i]);
  }
  EXPECT_EQ(Stage(L"DPI_edit_", 4)->GetText(), L"5300");
  EXPECT_EQ(Writes(), 1u);
  EXPECT_EQ(Block()[12], 2);
}

TEST_P(MouseSettingsTest, ADragShowsOnThePageAndWritesOnceAtItsEnd) {
  auto* slider = Stage<CSliderUI>(L"DPI_slider_", 1);
  ASSERT_NE(slider, nullptr);
  Slide(slider, 10, L"movevaluechanged");
  Slide(slider, 20, L"movevaluechanged");
  EXPECT_EQ(Stage(L"DPI_edit_", 1)->GetText(), L"2100");
  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(Saved("DPIStages")["StageDPIs"][1]["StageDPIX"].asInt(), 15);

  Slide(slider, 20);
  EXPECT_EQ(Writes(), 1u);
  EXPECT_EQ(Saved("DPIStages")["StageDPIs"][1]["StageDPIX"].asInt(), 20);
  EXPECT_EQ(BlockWord(StageByte(1) + 2), 20);
}

TEST_P(MouseSettingsTest, ATypedDpiBecomesACountOnTheSliderInTheProfileAndOnTheMouse) {
  struct Case {
    const wchar_t* typed;
    int count;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {L"850", 7, L"800"},          // rounded down to a step
      {L"5300", 50, L"5300"},       // past count 48 in steps of 200
      {L"50", 0, L"100"},           // below the minimum
      {L"", 0, L"100"},             // nothing typed
      {L"x12", 0, L"100"},          // no leading digits
      {L"99999", kSteps, L"9900"},  // held to the mouse's steps
  };
  auto* edit = Stage<CEditUI>(L"DPI_edit_", 3);
  ASSERT_NE(edit, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8FromWide(c.typed));
    const uint64_t before = Writes();
    edit->SetText(c.typed);
    Send(L"killfocus", edit);
    EXPECT_EQ(Stage<CSliderUI>(L"DPI_slider_", 3)->GetValue(), c.count);
    EXPECT_EQ(edit->GetText(), c.shown);
    EXPECT_EQ(Saved("DPIStages")["StageDPIs"][3]["StageDPIX"].asInt(), c.count);
    EXPECT_EQ(BlockWord(StageByte(3) + 2), c.count);
    EXPECT_EQ(Writes(), before + 1);
  }
}

TEST_P(MouseSettingsTest, TheLastStageSwitchedOnCannotBeSwitchedOff) {
  // Stage 1 is in use: switching the others off leaves it alone, and each
  // stage switched off keeps its enable check (to switch it on again) while
  // the rest of its row is disabled.
  for (int i : {0, 2, 3, 4}) Click(Stage<COptionUI>(L"DPI_enable_check_", i), false);
  for (int i = 0; i < CMouseSettingsControls::kStages; ++i) {
    SCOPED_TRACE(i);
    const bool on = i == 1;
    EXPECT_EQ(Controls().IsDpiStageEnabled(i), on);
    EXPECT_EQ(Stage(L"DPI_enable_check_", i)->IsEnabled(), !on);
    EXPECT_EQ(Stage(L"DPI_slider_", i)->IsEnabled(), on);
    EXPECT_EQ(Stage(L"DPI_select_check_", i)->IsEnabled(), on);
    EXPECT_EQ(Saved("DPIStages")["StageDPIs"][i]["StageActive"].asInt(), on ? 1 : 0);
    EXPECT_EQ(Block()[StageByte(i)], on ? 1 : 0);
  }
  EXPECT_EQ(Writes(), 4u);

  Click(Stage<COptionUI>(L"DPI_enable_check_", 3), true);
  EXPECT_TRUE(Stage(L"DPI_slider_", 3)->IsEnabled());
  EXPECT_EQ(Block()[StageByte(3)], 1);

  // A profile whose only stage switched on is not the one in use (stage 1):
  // that stage's enable check is disabled all the same.
  std::vector<DpiStageRecord> stages = core->GetDpiStages();
  for (size_t i = 0; i < stages.size(); ++i) stages[i].StageActive = i == 3 ? 1 : 0;
  core->SetDpiStages(stages);
  Controls().ShowSettings();
  EXPECT_FALSE(Stage(L"DPI_enable_check_", 3)->IsEnabled());
  EXPECT_TRUE(Stage(L"DPI_enable_check_", 0)->IsEnabled());
}

TEST_P(MouseSettingsTest, ThePollingRateLandsInSettingsByte11) {
  COptionUI loose;  // a polling option outside 0 to 4
  loose.SetName(L"polling_rate_option_7");
  struct Case {
    COptionUI* option;
    int rate;
  };
  const Case cases[] = {
      {Control<COptionUI>(L"polling_rate_option_4"), 4},
      {Control<COptionUI>(L"polling_rate_option_1"), 1},
      {&loose, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    ASSERT_NE(c.option, nullptr);
    const uint64_t before = Writes();
    Click(c.option, true);
    EXPECT_EQ(Saved("ReportStages")["StageActive"].asInt(), c.rate);
    EXPECT_EQ(Block()[11], c.rate);
    EXPECT_EQ(Writes(), before + 1);
    EXPECT_TRUE(
        Control<COptionUI>(L"polling_rate_option_" + std::to_wstring(c.rate))->IsSelected());
  }
}

TEST_P(MouseSettingsTest, CursorValuesLandOnlyInTheProfile) {
  auto* scrollsPage = Control<COptionUI>(L"scrolls_page_check");
  auto* lines = Control<CSliderUI>(L"scroll_speed_slider");
  ASSERT_TRUE(scrollsPage != nullptr && lines != nullptr);
  const std::vector<uint8_t> block = Block();

  Slide(Control<CSliderUI>(L"pointer_speed_slider"), 15);
  Slide(Control<CSliderUI>(L"double_click_slider"), 700);
  Click(Control<COptionUI>(L"pointer_precision_check"), false);
  lines->SetValue(5);
  Click(scrollsPage, true);
  Json::Value saved = Saved("SystemStages");
  EXPECT_EQ(saved["MouseSpeed"].asInt(), 15);
  EXPECT_EQ(saved["DoubleClickTime"].asInt(), 700);
  EXPECT_EQ(saved["PointerPrecision"].asInt(), 0);
  EXPECT_EQ(saved["ScorllPage"].asInt(), 1);
  EXPECT_EQ(saved["WheelScorlllinse"].asInt(), 5);

  // Moving the lines slider switches page-wise scrolling off.
  Slide(lines, 7);
  EXPECT_FALSE(scrollsPage->IsSelected());
  saved = Saved("SystemStages");
  EXPECT_EQ(saved["ScorllPage"].asInt(), 0);
  EXPECT_EQ(saved["WheelScorlllinse"].asInt(), 7);

  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(Block(), block);
}

TEST_P(MouseSettingsTest, ANewScreenSizeRewritesTheBlockOnce) {
  CQuorvaneUSBDevice other;  // a page of another kind is left alone
  CMouseScreenSize size;
  size.Set(1920, 1080);
  size.GiveTo(*page);
  const std::vector<CQuorvaneUSBDevice*> devices = {&other, page};
  EXPECT_FALSE(size.Change(1920, 1080, devices));
  EXPECT_EQ(Writes(), 0u);

  EXPECT_TRUE(size.Change(2560, 1440, devices));
  EXPECT_FALSE(size.Change(2560, 1440, devices));
  EXPECT_EQ(Writes(), 1u);
  EXPECT_EQ(BlockWord(60), 2560);
  EXPECT_EQ(BlockWord(62), 1440);
  // Later writes carry the new size too.
  Slide(Stage<CSliderUI>(L"DPI_slider_", 0), 9);
  EXPECT_EQ(BlockWord(60), 2560);
}

// Through the receiver only: the mouse out of reach.
class MouseOutOfReachTest : public MouseSettingsTest {};
INSTANTIATE_TEST_SUITE_P(Receiver, MouseOutOfReachTest, ::testing::Values(true));

TEST_P(MouseOutOfReachTest, NothingIsWrittenAndTheProfileKeepsTheChanges) {
  sim->SetReachable(SimProduct::Mouse, false);
  Click(Stage<COptionUI>(L"DPI_select_check_", 3), true);
  Slide(Stage<CSliderUI>(L"DPI_slider_", 0), 12);
  Click(Control<COptionUI>(L"polling_rate_option_2"), true);
  CMouseScreenSize size;
  EXPECT_TRUE(size.Change(1280, 720, {page}));

  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(core->ActiveDpiStage(), 3);
  EXPECT_EQ(Saved("DPIStages")["StageActive"].asInt(), 3);
  EXPECT_EQ(Saved("DPIStages")["StageDPIs"][0]["StageDPIX"].asInt(), 12);
  EXPECT_EQ(Saved("ReportStages")["StageActive"].asInt(), 2);

  // Back in reach, the next change carries everything.
  sim->SetReachable(SimProduct::Mouse, true);
  Slide(Stage<CSliderUI>(L"DPI_slider_", 1), 16);
  EXPECT_EQ(Writes(), 1u);
  EXPECT_EQ(Block()[12], 3);
  EXPECT_EQ(Block()[11], 2);
  EXPECT_EQ(BlockWord(StageByte(0) + 2), 12);
  EXPECT_EQ(BlockWord(60), 1280);
}

// The handlers without a mouse: another kind's page, and the main skin's DPI
// pair, which needs no device at all.
TEST(MouseSettingsHandlers, OtherPagesAreLeftAloneAndTheSkinsDpiPairNeedsNoDevice) {
  TestApp();
  CQuorvaneUSBDevice* current = nullptr;
  CSystemSettingsHandlers handlers([&] { return current; });
  auto send = [&](const wchar_t* type, CControlUI* sender) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    return handlers.OnNotify(msg);
  };

  QWidget host;
  CPaintManagerUI manager;
  manager.Init(&host, L"main_skin");
  CDialogBuilder builder;
  auto* root = dynamic_cast<CContainerUI*>(builder.Create(
      L"<VerticalLayout><Slider name=\"tomel_DPI_slider_2\" min=\"200\" max=\"6500\"/>"
      L"<Edit name=\"tomel_DPI_edit_2\"/><Slider name=\"DPI_slider_0\"/></VerticalLayout>",
      L"", nullptr, &manager));
  ASSERT_NE(root, nullptr);
  root->setParent(&host);
  auto* slider = dynamic_cast<CSliderUI*>(manager.FindControl(L"tomel_DPI_slider_2"));
  auto* edit = manager.FindControl(L"tomel_DPI_edit_2");
  ASSERT_TRUE(slider != nullptr && edit != nullptr);

  slider->SetValue(1234);
  EXPECT_TRUE(send(L"movevaluechanged", slider));
  EXPECT_EQ(edit->GetText(), L"1234");
  struct Case {
    const wchar_t* typed;
    int value;
  };
  for (const Case& c : {Case{L"800", 800}, Case{L"abc", 200}, Case{L"90000", 6500}}) {
    SCOPED_TRACE(Utf8FromWide(c.typed));
    edit->SetText(c.typed);
    EXPECT_TRUE(send(L"killfocus", edit));
    EXPECT_EQ(edit->GetText(), std::to_wstring(c.value));
    EXPECT_EQ(slider->GetValue(), c.value);
  }

  // A stage slider's notification without a current device, and on a page
  // whose core is not a mouse's: nothing happens.
  auto* stageSlider = manager.FindControl(L"DPI_slider_0");
  EXPECT_FALSE(send(L"valuechanged", stageSlider));
  CQuorvaneUSBDevice other;
  current = &other;
  send(L"valuechanged", stageSlider);
  send(L"movevaluechanged", stageSlider);
}

}  // namespace
