// The headset's page built from the skin, against the simulated headset: its
// lights and panels bound, and the profile switch writing the headset's
// block with the headset's own bytes kept.
#include "shell/headset/quorvane_hs6533_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/headset/headset_effects.h"
#include "link/command_packet.h"
#include "sim/simulator.h"
#include "tests/shell/skin_page_fixture.h"
#include "tests/support/sim_bus.h"

namespace {

// Fixture that builds the headset page from its skin and records every message the page reports,
// so tests can check what the user would have been told.
class HeadsetPageTest : public SkinPageTest {
 protected:
  // Returns null when the skin does not build; the message hook is set only on a built page, and
  // callers assert on the result.
  CQuorvaneHS6533Device* BuildPage() {
    CQuorvaneHS6533Device* page = SkinPageTest::BuildPage<CQuorvaneHS6533Device>(
        L"XML\\DeviceXml\\hs6533device.xml", "Headset");
    if (page != nullptr)
      page->SetMessageHook([this](const std::wstring& text) { messages_.push_back(text); });
    return page;
  }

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
  // Twelve distinct bytes, 0xA0 to 0xAB, placed at offset 9 of the parameter area stand for data
  // only the headset writes.
  std::vector<uint8_t> own(12);
  for (size_t i = 0; i < own.size(); ++i) own[i] = static_cast<uint8_t>(0xA0 + i);
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Headset, SimArea::Parameters, 9, own));
  // With no profile bar the switch is asked for the empty UUID.
  const std::string uuid = page->ProfileBar() ? page->ProfileBar()->GetCurrentUUID() : "";
  const ProfileWriteResult written = page->SwitchToProfile(uuid);
  EXPECT_TRUE(written.Done());
  EXPECT_EQ(sim_->CommandsReceived(SimProduct::Headset, kCmdWriteParameters), 1u);
  const std::vector<uint8_t> p = sim_->Memory(SimProduct::Headset, SimArea::Parameters);
  // Byte 1 of the written block carries the lighting selection.
  EXPECT_EQ(p[1], page->Core().GetLightInfo().SelectItem);
  // Offsets 9 to 20 (twelve bytes) must come back unchanged after the profile write.
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 9, p.begin() + 21), own);
}

}  // namespace
