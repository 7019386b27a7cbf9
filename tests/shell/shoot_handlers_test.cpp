// The main window's handlers of the shooting-assist panel on a mouse page
// whose core is the mouse's, against the simulated mouse: the panel's
// notifications as the skin sends them, the file buttons through the file
// dialogs, and the save button, which writes the four guns to the mouse by
// cable and says so when the mouse behind its receiver is out of reach.

#include "shell/shoot_handlers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devices/mouse/mouse_device_core.h"
#include "devices/mouse/mouse_key_tables.h"
#include "link/command_packet.h"
#include "panels/shoot_control.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/data_folders.h"
#include "profiles/json_access.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "shell/file_dialogs.h"
#include "shell/quorvane_usb_device.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"

namespace {

struct Shown {
  std::wstring textId;
  std::string detail;
};

std::string Bytes(const std::string& path) {
  std::string bytes;
  ReadFileBytes(path, bytes);
  return bytes;
}

class ShootHandlersTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    sim = MakeQuickSimulator(Folder());
    TestApp();
    CPaintManagerUI::SetResourcePath(std::wstring(L"" RUVEMO_SOURCE_DIR) + L"/skin/");
    CResourceManager::GetInstance().LoadResource(L"res.xml");
    RegisterControlClasses();
    host = std::make_unique<QWidget>();
    manager.Init(host.get(), L"mouse_page");
    mouse = MakePage(std::make_unique<CMouseDeviceCore>());
    // The mouse page's start: folders, Bind, gun 0, bullet 0.
    panel = dynamic_cast<CShootControlUI*>(mouse->FindSubControl(L"ShootControlItem"));
    ASSERT_NE(panel, nullptr);
    panel->SetUserFolder(mouse->Core().GetUserDeviceFolder());
    panel->SetDefaultFolder(DefaultDataFolder());
    panel->Bind();
    ASSERT_TRUE(panel->IsBound());
    panel->SelectGun(0);
    panel->SelectBullet(0);
    current = mouse;
    SetFileDialogProvider([this](FileDialogKind kind, const QString& filter, QWidget*) {
      dialogs.push_back({kind, filter});
      return chosen;
    });
  }
  void TearDown() override {
    SetFileDialogProvider({});
    host.reset();  // the pages go before their paint manager
    sim.reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    BusFolderTest::TearDown();
  }

  // A page with the shooting-assist panel, as the mouse page places it.
  CQuorvaneUSBDevice* MakePage(std::unique_ptr<CUsbDeviceCore> core) {
    auto* page = new CQuorvaneUSBDevice(std::move(core), host.get());
    CDialogBuilder builder;
    CControlUI* made =
        builder.Create(L"<ShootControl name=\"ShootControlItem\"/>", L"", nullptr, &manager);
    EXPECT_NE(made, nullptr);
    if (made != nullptr) page->Add(made);
    return page;
  }

  // The mouse by cable or through its receiver, its command channel open.
  void Connect(bool receiver) {
    ASSERT_TRUE(sim->SetConnection(SimProduct::Mouse, receiver));
    ASSERT_TRUE(sim->Plug(SimProduct::Mouse));
    const std::string path = SimCollectionPath(*sim, SimProduct::Mouse, "&col04", receiver);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(mouse->Core().Channel().OpenRecord(receiver, path, receiver ? 2 : 1));
  }

  bool Send(const wchar_t* type, const wchar_t* name) {
    CControlUI* sender = panel->FindSubControl(name);
    EXPECT_NE(sender, nullptr) << Utf8FromWide(name);
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    return handlers.OnNotify(msg);
  }
  template <typename T>
  T* Find(const wchar_t* name) const {
    auto* c = dynamic_cast<T*>(panel->FindSubControl(name));
    EXPECT_NE(c, nullptr) << Utf8FromWide(name);
    return c;
  }
  std::string Gun(int gun) const { return panel->GunFile(gun); }
  std::vector<uint8_t> MouseImage(size_t size) const {
    std::vector<uint8_t> memory = sim->Memory(SimProduct::Mouse, SimArea::Shoot);
    memory.resize(size);
    return memory;
  }

  struct Dialog {
    FileDialogKind kind;
    QString filter;
  };
  std::unique_ptr<CSimulator> sim;
  std::unique_ptr<QWidget> host;
  CPaintManagerUI manager;
  CQuorvaneUSBDevice* mouse = nullptr;
  CShootControlUI* panel = nullptr;
  CQuorvaneUSBDevice* current = nullptr;
  std::vector<Shown> shown;
  std::vector<Dialog> dialogs;
  QString chosen;
  CShootHandlers handlers{[this] { return current; },
                          [this](const std::wstring& textId, const std::string& detail) {
                            shown.push_back({textId, detail});
                          }};
};

TEST_F(ShootHandlersTest, TheSaveButtonWritesTheFourGunsToTheMouseByCable) {
  Connect(false);
  // A direction turned and the bullet not yet saved: the save takes it.
  panel->SelectBullet(4);
  auto* x = Find<COptionUI>(L"bullet_x_check");
  const bool turned = !x->IsSelected();
  const std::string before = Bytes(Gun(0));
  x->Selected(turned, false);
  EXPECT_TRUE(Send(L"selectchanged", L"bullet_x_check"));
  EXPECT_EQ(x->GetRawText(), CShootControlUI::HorizontalText(turned));
  EXPECT_EQ(Bytes(Gun(0)), before);

  EXPECT_TRUE(Send(L"click", L"shootdate_save_btn"));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(JString(ReadJson(Gun(0))["Events"][26]["Action"]), turned ? "down" : "up");
  const std::vector<uint8_t> image = BuildShootImage(mouse->Core().GetUserDeviceFolder());
  ASSERT_EQ(image.size(), 16u + 24u + 4u * 720u);
  EXPECT_EQ(MouseImage(image.size()), image);
}

TEST_F(ShootHandlersTest, ThroughTheReceiverAMouseOutOfReachIsReportedAndGetsNothing) {
  Connect(true);
  sim->SetReachable(SimProduct::Mouse, false);
  const std::vector<uint8_t> untouched = MouseImage(64);
  EXPECT_FALSE(handlers.SaveToMouse());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].textId, L"shoot_write_failed_text");
  EXPECT_EQ(sim->CommandsReceived(SimProduct::Mouse, kCmdWriteShootData), 0u);
  EXPECT_EQ(MouseImage(64), untouched);
  // Back in reach, the same button works.
  sim->SetReachable(SimProduct::Mouse, true);
  EXPECT_TRUE(handlers.SaveToMouse());
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ShootHandlersTest, ThePanelsNotificationsReachItsOperations) {
  EXPECT_TRUE(Send(L"selectchanged", L"shoot_gun_op_2"));
  EXPECT_EQ(panel->CurrentGun(), 2);
  EXPECT_TRUE(Send(L"selectchanged", L"bullet_op_5"));
  EXPECT_EQ(panel->CurrentBullet(), 5);
  EXPECT_TRUE(Send(L"click", L"bullet_selected_next"));
  EXPECT_TRUE(Send(L"click", L"bullet_selected_next"));
  EXPECT_TRUE(Send(L"click", L"bullet_selected_prev"));
  EXPECT_EQ(panel->CurrentBullet(), 6);

  // An edit that loses the focus saves the bullet into gun 2's file.
  Find<CEditUI>(L"bullet_delay_eidt")->SetText(L"321");
  EXPECT_TRUE(Send(L"killfocus", L"bullet_delay_eidt"));
  EXPECT_EQ(ReadJson(Gun(2))["Events"][6 * 6 + 3]["Delay"].asInt(), 321);

  // Reset gives gun 2 its default back.
  const std::string defaults = Bytes(DefaultDataFolder() + "ShootData_2.Shoot");
  EXPECT_TRUE(Send(L"click", L"shootdate_reset_btn"));
  EXPECT_EQ(Bytes(Gun(2)), defaults);
  EXPECT_EQ(Find<CEditUI>(L"bullet_delay_eidt")->GetText(), L"130");

  // Export and import through the dialogs with the shooting filter.
  chosen = QString::fromStdString(Folder() + "/gun2.shoot");
  EXPECT_TRUE(Send(L"click", L"shootdate_export_btn"));
  EXPECT_EQ(Bytes(Folder() + "/gun2.shoot"), defaults);
  EXPECT_TRUE(Send(L"selectchanged", L"shoot_gun_op_0"));
  EXPECT_TRUE(Send(L"click", L"shootdate_import_btn"));
  EXPECT_EQ(Bytes(Gun(0)), defaults);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].kind, FileDialogKind::kSave);
  EXPECT_EQ(dialogs[1].kind, FileDialogKind::kOpen);
  for (const Dialog& d : dialogs) EXPECT_EQ(d.filter, QString("Shoot Files(*.shoot)"));
  EXPECT_TRUE(shown.empty());

  // A cancelled dialog does nothing; a file that cannot be read is shown.
  chosen.clear();
  EXPECT_TRUE(Send(L"click", L"shootdate_import_btn"));
  EXPECT_TRUE(shown.empty());
  chosen = QString::fromStdString(Folder() + "/none.shoot");
  EXPECT_TRUE(Send(L"click", L"shootdate_import_btn"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].textId, L"shoot_file_failed_text");
  EXPECT_NE(shown[0].detail.find("none.shoot"), std::string::npos) << shown[0].detail;
  EXPECT_EQ(Bytes(Gun(0)), defaults);
}

TEST_F(ShootHandlersTest, APageThatIsNoMouseIsLeftAlone) {
  current = MakePage(std::make_unique<CUsbDeviceCore>());
  const std::string before = Bytes(Gun(0));
  EXPECT_FALSE(Send(L"selectchanged", L"shoot_gun_op_3"));
  EXPECT_FALSE(Send(L"click", L"shootdate_reset_btn"));
  EXPECT_FALSE(handlers.SaveToMouse());
  current = nullptr;
  EXPECT_FALSE(Send(L"click", L"bullet_selected_next"));
  EXPECT_EQ(panel->CurrentGun(), 0);
  EXPECT_EQ(panel->CurrentBullet(), 0);
  EXPECT_EQ(Bytes(Gun(0)), before);
  EXPECT_TRUE(dialogs.empty());
}

}  // namespace
