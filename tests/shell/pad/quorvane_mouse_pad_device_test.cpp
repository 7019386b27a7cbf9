// The mouse pad's page built from the skin, against the simulated pad: its
// lights and panels bound, and the profile switch writing the pad's block
// with the pad's own bytes kept.
#include "shell/pad/quorvane_mouse_pad_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/device_kind.h"
#include "devices/pad/pad_effects.h"
#include "link/command_packet.h"
#include "link/command_result.h"
#include "sim/simulator.h"
#include "tests/shell/skin_page_fixture.h"
#include "tests/support/sim_bus.h"

namespace {

// The page is built from mousepaddevice.xml under the product name "Mouse Pad".
class PadPageTest : public SkinPageTest {
 protected:
  CQuorvaneMousePadDevice* BuildPage() {
    return SkinPageTest::BuildPage<CQuorvaneMousePadDevice>(L"XML\\DeviceXml\\mousepaddevice.xml",
                                                            "Mouse Pad");
  }
  // The pad is plugged in, its &col04 collection is opened as the command channel, the page is
  // told it is connected, and then a listener is attached on &col03. An ASSERT here ends only this
  // helper, not the calling test.
  void Connect(CQuorvaneMousePadDevice* page) {
    ASSERT_TRUE(sim_->Plug(SimProduct::Pad));
    const std::string command = SimCollectionPath(*sim_, SimProduct::Pad, "&col04");
    ASSERT_FALSE(command.empty());
    ASSERT_TRUE(OpenWiredChannel(page->Core().Channel(), command));
    page->Core().OnDeviceConnected();
    ASSERT_TRUE(page->Core().AttachListener(SimCollectionPath(*sim_, SimProduct::Pad, "&col03"),
                                            kKindMousePad));
  }
};

TEST_F(PadPageTest, ThePadsPageBindsItsLightsAndLightingPanel) {
  CQuorvaneMousePadDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  // The pad's page has lights but no keys, so it has no key panel and no macro editor.
  EXPECT_EQ(page->KeyCount(), 0);
  ASSERT_EQ(page->LightCount(), kPadLightCount);
  for (int i = 0; i < kPadLightCount; ++i) EXPECT_NE(page->LightButton(i), nullptr) << i;
  EXPECT_NE(page->LightPanel(), nullptr);
  EXPECT_NE(page->ProfileBar(), nullptr);
  EXPECT_EQ(page->KeyPanel(), nullptr);
  EXPECT_EQ(page->MacroEditor(), nullptr);
}

TEST_F(PadPageTest, TheProfileSwitchWritesTheBlockAndKeepsThePadsOwnBytes) {
  CQuorvaneMousePadDevice* page = BuildPage();
  ASSERT_NE(page, nullptr);
  Connect(page);
  // Bytes 0xA0 to 0xAB are planted at offsets 9 to 20 and 0x33 at offset 4 before the switch.
  // Afterwards they must still be there, while byte 1 takes the page's lighting selection.
  std::vector<uint8_t> own(12);
  for (size_t i = 0; i < own.size(); ++i) own[i] = static_cast<uint8_t>(0xA0 + i);
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Pad, SimArea::Parameters, 9, own));
  ASSERT_TRUE(sim_->SetMemory(SimProduct::Pad, SimArea::Parameters, 4, {0x33}));
  // If there is no profile bar, an empty UUID is passed.
  const std::string uuid = page->ProfileBar() ? page->ProfileBar()->GetCurrentUUID() : "";
  const ProfileWriteResult written = page->SwitchToProfile(uuid);
  EXPECT_TRUE(written.Done());
  // The whole block goes to the pad in exactly one parameter write.
  EXPECT_EQ(sim_->CommandsReceived(SimProduct::Pad, kCmdWriteParameters), 1u);
  const std::vector<uint8_t> p = sim_->Memory(SimProduct::Pad, SimArea::Parameters);
  const LightInfoRecord light = page->Core().GetLightInfo();
  EXPECT_EQ(p[1], light.SelectItem);
  EXPECT_EQ(p[4], 0x33);
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 9, p.begin() + 21), own);
}

}  // namespace
