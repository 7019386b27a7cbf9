// The headset's page built from the skin, against the simulated headset: its
// lights and panels bound, and the profile switch writing the headset's
// block with the headset's own bytes kept.
#include "shell/headset/quorvane_hs6533_device.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/headset/headset_effects.h"
#include "link/command_packet.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/resource_manager.h"
#include "panels/toolkit/ui_types.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"

namespace {

class SkinCallback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const std::wstring& element) override {
    return CreateMainSkinControl(element, manager);
  }
  CPaintManagerUI* manager = nullptr;
};

class HeadsetPageTest : public BusFolderTest {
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
    manager_.Init(host_.get(), L"headset_page");
    callback_.manager = &manager_;
    sim_ = MakeQuickSimulator(Folder());
  }
  void TearDown() override {
    host_.reset();  // the page goes with it
    sim_.reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    BusFolderTest::TearDown();
  }
  CQuorvaneHS6533Device* BuildPage() {
    CDialogBuilder builder;
    CControlUI* root =
        builder.Create(L"XML\\DeviceXml\\hs6533device.xml", L"", &callback_, &manager_);
    auto* page = dynamic_cast<CQuorvaneHS6533Device*>(root);
    EXPECT_NE(page, nullptr);
    if (page == nullptr) {
      delete root;
      return nullptr;
    }
    page->setParent(host_.get());
    page->SetMessageHook([this](const std::wstring& text) { messages_.push_back(text); });
    page->Core().SetDisplayName("Headset");
    page->InitPage();
    return page;
  }

  std::unique_ptr<QWidget> host_;
  CPaintManagerUI manager_;
  SkinCallback callback_;
  std::unique_ptr<CSimulator> sim_;
  std::vector<std::wstring> messages_;
};

TEST_F(HeadsetPageTest, TheHeadsetsPageBindsItsLightsAndLightingPanel) {
  CQuorvaneHS6533Device* page = BuildPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Core().GetDeviceKind(), 7);
  EXPECT_EQ(page->KeyCount(), 0);
  ASSERT_EQ(page->LightCount(), kHeadsetLightCount);
  for (int i = 0; i < kHeadsetLightCount; ++i) EXPECT_NE(page->LightButton(i), nullptr) << i;
  ASSERT_NE(page->LightPanel(), nullptr);
  EXPECT_NE(page->ProfileBar(), nullptr);
  EXPECT_EQ(page->KeyPanel(), nullptr);
  EXPECT_EQ(page->MacroEditor(), nullptr);
  EXPECT_TRUE(messages_.empty());  // no library in the source tree: nothing to report
}

TEST_F(HeadsetPageTest, TheProfileSwitchWritesTheBlockAndKeepsTheHeadsetsOwnBytes) {
  CQuorvaneHS6533Device* page = BuildPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(sim_->Plug(SimProduct::Headset));
  const std::string command = SimCollectionPath(*sim_, SimProduct::Headset, "&mi_03");
  ASSERT_FALSE(command.empty());
  ASSERT_TRUE(OpenWiredChannel(page->Core().Channel(), command));
  page->Core().OnDeviceConnected();
  std::vector<uint8_t> own(12);
  for (size_t i = 0; i < own.size(); ++i) own[i] = static_cast<uint8_t>(0xA0 + i);
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Headset, SimArea::Parameters, 9, own));
  const std::string uuid = page->ProfileBar() ? page->ProfileBar()->GetCurrentUUID() : "";
  const ProfileWriteResult written = page->SwitchToProfile(uuid);
  EXPECT_TRUE(written.Done());
  EXPECT_EQ(sim_->CommandsReceived(SimProduct::Headset, kCmdWriteParameters), 1u);
  const std::vector<uint8_t> p = sim_->Memory(SimProduct::Headset, SimArea::Parameters);
  EXPECT_EQ(p[1], page->Core().GetLightInfo().SelectItem);
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 9, p.begin() + 21), own);
}

}  // namespace
