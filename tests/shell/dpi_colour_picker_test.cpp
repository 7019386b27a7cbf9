// A DPI stage's colour through the colour picker, against the simulated
// mouse: the picker starts with the stage's colour; closing it changes
// nothing; confirming stores the colour in the profile's stage (growing a
// short stage list), saves the profile and writes the settings block once;
// and the picker opens only for a mouse page, one at a time.

#include "shell/dpi_colour_picker.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>

#include "devices/mouse/mouse_device_core.h"
#include "devices/mouse/mouse_settings_block.h"
#include "link/command_packet.h"
#include "panels/color_select_wnd.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "shell/quorvane_usb_device.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"
#include "tests/support/stored_mouse_profile.h"

namespace {

class DpiColourPickerTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    TestApp();
    CPaintManagerUI::SetResourcePath(std::wstring(L"" RUVEMO_SOURCE_DIR) + L"/skin/");
    CResourceManager::GetInstance().LoadResource(L"res.xml");
    sim = MakeQuickSimulator(Folder());
    ASSERT_TRUE(sim->Plug(SimProduct::Mouse));

    uuid = StoreMouseProfileWithMacros(1);
    ASSERT_FALSE(uuid.empty());
    profilePath = UserDeviceFolder(kMouseFolderName) + uuid + ".Json";
    Prepare();
  }
  // The stored profile with two DPI stages only (stage 1 teal), and a mouse
  // page whose device has it loaded and its channel open.
  void Prepare() {
    page.reset();
    Json::Value doc = ReadJson(profilePath);
    Json::Value& stages = doc["Device"][0]["DPIStages"]["StageDPIs"];
    ASSERT_GE(stages.size(), 2u);
    stages.resize(2);
    stages[1]["StageColorR"] = 0;
    stages[1]["StageColorG"] = 0x80;
    stages[1]["StageColorB"] = 0x80;
    ASSERT_EQ(WriteJson(profilePath, doc), 0);

    auto owned = std::make_unique<CMouseDeviceCore>();
    core = owned.get();
    page = std::make_unique<CQuorvaneUSBDevice>(std::move(owned));
    core->SetScreenSize(1600, 900);
    core->SetProfileUuid(uuid);
    core->LoadProfile();
    ASSERT_EQ(core->GetDpiStages().size(), 2u);
    ASSERT_TRUE(
        OpenWiredChannel(core->Channel(), SimCollectionPath(*sim, SimProduct::Mouse, "&col04")));
  }
  void TearDown() override {
    page.reset();
    sim.reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    BusFolderTest::TearDown();
  }
  // Write batches the mouse received (each a BeginConfig ... EndConfig) and
  // the reports of settings data in them.
  uint64_t Batches() const { return sim->CommandsReceived(SimProduct::Mouse, kCmdBeginConfig); }
  uint64_t SettingsWrites() const {
    return sim->CommandsReceived(SimProduct::Mouse, kCmdWriteParameters);
  }
  // The stage's colour in the saved profile as "r,g,b" (empty: no such stage).
  std::string SavedStage(int stage) const {
    const Json::Value s = ReadJson(profilePath)["Device"][0]["DPIStages"]["StageDPIs"][stage];
    if (s.isNull()) return {};
    return std::to_string(s["StageColorR"].asInt()) + "," +
           std::to_string(s["StageColorG"].asInt()) + "," +
           std::to_string(s["StageColorB"].asInt());
  }
  // The stage's colour in the mouse's settings block of profile 0.
  std::string SentStage(int stage) const {
    const auto memory = sim->Memory(SimProduct::Mouse, SimArea::Parameters);
    const size_t at = kMouseDpiStageOffset + kMouseDpiStageSize * static_cast<size_t>(stage) + 6;
    return std::to_string(memory[at]) + "," + std::to_string(memory[at + 1]) + "," +
           std::to_string(memory[at + 2]);
  }
  static void Click(CColorSelectWnd& picker, const wchar_t* name) {
    CControlUI* control = picker.GetPaintManager().FindControl(name);
    ASSERT_NE(control, nullptr) << Utf8FromWide(name);
    control->Activate();
  }

  std::unique_ptr<CSimulator> sim;
  std::unique_ptr<CQuorvaneUSBDevice> page;
  CMouseDeviceCore* core = nullptr;
  std::string uuid;
  std::string profilePath;
  CDpiColourPicker picker;
};

TEST_F(DpiColourPickerTest, ConfirmingStoresTheColourInTheStageAndWritesTheMouseOnce) {
  struct Case {
    const char* what;
    int stage;
    uint32_t startColour;   // what the picker shows first
    const wchar_t* preset;  // chosen before the button (null: none)
    const wchar_t* button;
    int result;
    std::string saved;  // the stage in the profile afterwards
  };
  const Case cases[] = {
      {"closed", 1, 0xFF008080, L"color_option_0", L"closebtn", kColourPickerClosed, "0,128,128"},
      {"later", 1, 0xFF008080, L"color_option_0", L"laterbtn", kColourPickerClosed, "0,128,128"},
      {"confirmed", 1, 0xFF008080, L"color_option_0", L"okbtn", kColourPickerConfirmed, "255,0,0"},
      {"confirmed unchanged", 1, 0xFF008080, nullptr, L"okbtn", kColourPickerConfirmed,
       "0,128,128"},
      {"a stage past the list", 4, 0xFF000000, L"color_option_8", L"okbtn", kColourPickerConfirmed,
       "0,0,255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare();
    const uint64_t writes = SettingsWrites();
    const uint64_t batches = Batches();
    uint32_t shown = 0;
    picker.SetModalHook([&](CColorSelectWnd& dialog) {
      shown = dialog.CurrentColour();
      EXPECT_TRUE(picker.IsOpen());
      if (c.preset != nullptr) Click(dialog, c.preset);
      Click(dialog, c.button);
      return c.result;
    });
    EXPECT_EQ(picker.Open(nullptr, page.get(), c.stage, 96), c.result);
    EXPECT_FALSE(picker.IsOpen());
    EXPECT_EQ(shown, c.startColour);
    EXPECT_EQ(SavedStage(c.stage),
              c.stage < 2 || c.result == kColourPickerConfirmed ? c.saved : "");
    if (c.result == kColourPickerConfirmed) {
      EXPECT_EQ(Batches(), batches + 1);
      EXPECT_GT(SettingsWrites(), writes);
      EXPECT_EQ(SentStage(c.stage), c.saved);
      // A grown list: the stages between are zeroed, the earlier ones kept.
      EXPECT_EQ(core->GetDpiStages().size(), static_cast<size_t>(std::max(2, c.stage + 1)));
      if (c.stage == 4) EXPECT_EQ(SavedStage(3), "0,0,0");
    } else {
      EXPECT_EQ(Batches(), batches);
      EXPECT_EQ(SettingsWrites(), writes);
      EXPECT_EQ(core->GetDpiStages().size(), 2u);
    }
    EXPECT_FALSE(SavedStage(0).empty());
  }
}

TEST_F(DpiColourPickerTest, ThePickerOpensOnlyForAMouseStageAndOneAtATime) {
  int runs = 0;
  int nested = 0;
  picker.SetModalHook([&](CColorSelectWnd&) {
    ++runs;
    nested = picker.Open(nullptr, page.get(), 0, 96);  // a second click meanwhile
    return kColourPickerClosed;
  });
  EXPECT_EQ(picker.Open(nullptr, page.get(), 0, 96), kColourPickerClosed);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(nested, -1);

  CQuorvaneUSBDevice keyboardLike;  // a page whose device is no mouse
  for (auto [what, target, stage] :
       {std::tuple{"no device", static_cast<CQuorvaneUSBDevice*>(nullptr), 0},
        std::tuple{"not a mouse", &keyboardLike, 0}, std::tuple{"stage 5", page.get(), 5},
        std::tuple{"stage -1", page.get(), -1}}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(picker.Open(nullptr, target, stage, 96), -1);
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(SettingsWrites(), 0u);
}

}  // namespace
