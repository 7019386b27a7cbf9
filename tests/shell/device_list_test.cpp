// The device list against the simulator on a private bus folder: the
// discovery thread hands its findings to the UI thread the way the main
// window does, and the tabs, pages and channels follow plugging, pulling and
// switching connections.

#include "shell/device_list.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "devices/discovery_thread.h"
#include "panels/controls/device_option.h"
#include "panels/toolkit/container.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "shell/quorvane_usb_device.h"
#include "shell/stop_event.h"
#include "shell/ui_call_queue.h"
#include "shell/ui_wake.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
#include "tests/support/bus_folder_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// The keyboard and mouse answer the link query through their receiver, as
// their device classes do.
class LinkCore : public CUsbDeviceCore {
 public:
  // Stops the core's threads while this class's override is still in place; once a base destructor
  // runs, virtual calls no longer reach IsWirelessLinkUp.
  ~LinkCore() override { StopThreads(); }
  // The checks short-circuit in order, so the link is queried only on an open channel in receiver
  // mode; a closed or wired channel reports no wireless link.
  bool IsWirelessLinkUp() override {
    return Channel().IsOpen() && Channel().IsDongleMode() && Channel().QueryWirelessLink();
  }
};

// Builds the device list's pages: the keyboard and mouse pages get a LinkCore, the pad's page gets
// the default core, and every other element comes from the main skin's creator.
class PageCallback : public IDialogBuilderCallback {
 public:
  // Element names are matched without regard to case, as the skin may write them either way.
  CControlUI* CreateControl(const std::wstring& element) override {
    if (EqualsNoCase(element, L"QuorvaneKeyboardDevice") ||
        EqualsNoCase(element, L"QuorvaneMouseDevice"))
      return new CQuorvaneUSBDevice(std::make_unique<LinkCore>());
    if (EqualsNoCase(element, L"QuorvaneMousePadDevice")) return new CQuorvaneUSBDevice();
    return CreateMainSkinControl(element, manager);
  }
  // Set in SetUp before any page is built, so CreateMainSkinControl is given the fixture's
  // manager.
  CPaintManagerUI* manager = nullptr;
};

// Only the named containers the device list looks up: the tab row, the paging buttons, the two tab
// layouts it switches, and the no-device notice.
constexpr wchar_t kHostXml[] =
    L"<Window><VerticalLayout name=\"root\">"
    L"<HorizontalLayout name=\"device_select_layout\"/>"
    L"<Button name=\"device_select_prev\"/><Button name=\"device_select_next\"/>"
    L"<TabLayout name=\"device_power_switch\"/>"
    L"<TabLayout name=\"device_switch\"/>"
    L"<VerticalLayout name=\"No_device_Link\"/>"
    L"</VerticalLayout></Window>";

// Hands discovery's findings to the UI thread and waits, like the main window.
class UiSink : public IDiscoverySink {
 public:
  // Holds references only; the fixture resets discovery before the list, so no call reaches a list
  // that is gone.
  UiSink(CUiCallQueue& calls, CDeviceList& list) : calls_(calls), list_(list) {}
  // Send queues the attach for the UI thread and waits; stop_ lets a waiting Send give up once
  // stopping was asked, and its result goes back to discovery.
  bool OnInterfaceArrived(int index) override {
    return calls_.Send([this, index] { list_.AttachInterface(index); }, &stop_);
  }
  bool OnInterfaceRemoved(int index) override {
    return calls_.Send([this, index] { list_.DetachInterface(index); }, &stop_);
  }
  void OnFirstScanComplete() override {}
  // Setting the event releases any Send still waiting for a UI thread that may no longer serve the
  // queue.
  void OnStopRequested() override { stop_.Set(); }

 private:
  CUiCallQueue& calls_;
  CDeviceList& list_;
  CStopEvent stop_;
};

// Runs on the private bus folder of BusFolderTest, where each simulator publishes its devices.
class DeviceListTest : public BusFolderTest {
 protected:
  // The two pages SetUp creates, in the order of the first two rows of kDeviceTypes.
  static constexpr int kMouseTab = 0;
  static constexpr int kKeyboardTab = 1;

  // The base fixture comes first, since Folder() is needed by the simulators; the control classes
  // must be registered before the skin is built.
  void SetUp() override {
    BusFolderTest::SetUp();
    TestApp();
    RegisterControlClasses();
    // The skin with a stand-in page for the mouse pad, whose page file is
    // not part of the skin yet.
    char pattern[] = "/tmp/ruvemo-skin-XXXXXX";
    // mkdtemp fills in the Xs in place with a new folder's name and returns null on failure.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    skin = pattern;
    std::filesystem::copy(std::string(RUVEMO_SOURCE_DIR) + "/skin", skin,
                          std::filesystem::copy_options::recursive);
    std::ofstream(skin + "/XML/DeviceXml/mousepaddevice.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuorvaneMousePadDevice/>\n";
    CResourceManager& resources = CResourceManager::GetInstance();
    // The resource path ends with '/', as the skin's file names are appended to it.
    resources.SetResourcePath(WideFromUtf8(skin + "/"));
    ASSERT_TRUE(resources.LoadResource(L"res.xml"));
    host = std::make_unique<QWidget>();
    manager.Init(host.get(), L"device_list_test");
    callback.manager = &manager;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(kHostXml, L"", &callback, &manager);
    ASSERT_NE(root, nullptr);
    root->setParent(host.get());
    manager.AttachDialog(root);
    list = std::make_unique<CDeviceList>(manager, &callback, host.get());
    list->SetLinkRetry(3, 5);
    // The queue's wake hook signals this wake, which serves the queue, so a call sent from the
    // discovery thread runs once the UI thread spins its event loop, as SpinUntil does.
    wake = std::make_unique<CUiWake>([this] { calls.Serve(); });
    calls.SetWake([this] { wake->Signal(); });
    // The mouse and keyboard pages exist from the start, as at "windowinit".
    for (int t = 0; t < 2; ++t) {
      // Rows 0 and 1 of the device types: the mouse page lands at tab 0, the keyboard page at tab
      // 1.
      const DeviceTypeEntry& type = kDeviceTypes[static_cast<size_t>(t)];
      ASSERT_TRUE(list->CreateDevicePage(
          FindCommandRow(type.vendorId, type.productId, type.kind, type.role), 0));
    }
    // Made last, as it needs the list.
    sink = std::make_unique<UiSink>(calls, *list);
  }
  // Discovery is stopped first because its sink still calls into the list; the simulators go
  // before the list, and the copied skin is removed before the base fixture's folder.
  void TearDown() override {
    if (discovery) discovery->Stop();
    discovery.reset();
    sims.clear();
    list.reset();
    host.reset();
    if (!skin.empty()) std::filesystem::remove_all(skin);
    BusFolderTest::TearDown();
  }

  // Every simulator shares the test's bus folder; a distinct stem prefix lets two publish the same
  // product side by side. The vector holds unique_ptrs, so the returned reference stays valid as
  // more are added.
  CSimulator& Sim(const std::string& prefix = "ruvemo-sim") {
    SimulatorOptions options;
    options.busFolder = Folder();
    options.timing = false;
    options.stemPrefix = prefix;
    sims.push_back(std::make_unique<CSimulator>(options));
    return *sims.back();
  }
  // Tests start discovery either before plugging, to see arrivals, or after, to see the first scan
  // pick up what is already there.
  void StartDiscovery() {
    DiscoveryOptions options;
    options.watchHidraw = false;
    discovery = std::make_unique<CDiscoveryThread>(list->Table(), *sink, options);
    ASSERT_TRUE(discovery->Start());
  }
  bool TabVisible(int i) const { return list->Tab(i) != nullptr && list->Tab(i)->GetVisibleFlag(); }
  // kHostXml always holds this control, so the lookup is not checked.
  bool Notice() const { return manager.FindControl(L"No_device_Link")->IsVisible(); }

  std::string skin;
  std::unique_ptr<QWidget> host;
  CPaintManagerUI manager;
  PageCallback callback;
  CUiCallQueue calls;
  std::unique_ptr<CUiWake> wake;
  std::unique_ptr<CDeviceList> list;
  std::unique_ptr<UiSink> sink;
  std::unique_ptr<CDiscoveryThread> discovery;
  std::vector<std::unique_ptr<CSimulator>> sims;
};

// Discovery never starts here, so both pages stay hidden.
TEST_F(DeviceListTest, WithoutADeviceTheNoticeShowsAndPagesZeroAreSelected) {
  list->UpdateNotice();
  EXPECT_EQ(list->TabCount(), 2);
  EXPECT_EQ(list->VisibleCount(), 0);
  EXPECT_TRUE(Notice());
  for (const wchar_t* name : {L"device_switch", L"device_power_switch"})
    EXPECT_EQ(static_cast<CTabLayoutUI*>(manager.FindControl(name))->GetCurSel(), 0);
  // Paging with nothing visible does nothing.
  list->NextDevice();
  list->PreviousDevice();
  // -1 stands for no current tab, and paging leaves it so.
  EXPECT_EQ(list->CurrentIndex(), -1);
}

TEST_F(DeviceListTest, PluggingTheKeyboardShowsItsTabAndUnpluggingHidesIt) {
  StartDiscovery();
  CSimulator& sim = Sim();
  // The spin allows 2000 ms, but the tab must show within 1000 ms of the plug.
  const auto plugged = Clock::now();
  ASSERT_TRUE(sim.Plug(SimProduct::Keyboard));
  ASSERT_TRUE(SpinUntil([&] { return TabVisible(kKeyboardTab); }, 2000));
  EXPECT_LT(Clock::now() - plugged, std::chrono::milliseconds(1000));
  EXPECT_FALSE(Notice());
  EXPECT_TRUE(manager.FindControl(L"device_select_next")->IsVisible());
  // With no other device shown, the newly visible tab becomes current.
  EXPECT_EQ(list->CurrentIndex(), kKeyboardTab);
  CQuorvaneUSBDevice* keyboard = list->Device(kKeyboardTab);
  EXPECT_TRUE(keyboard->Core().Channel().IsOpen());
  const auto summaries = list->Summaries();
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[kKeyboardTab].kind, 1);
  EXPECT_EQ(summaries[kKeyboardTab].connection, "wired");
  EXPECT_TRUE(summaries[kKeyboardTab].visible);
  // The start-up timer starts the frames: the repaint timer runs only while
  // the page can be seen, and the lighting thread is told whether it is.
  CDeviceOptionUI* tab = list->Tab(kKeyboardTab);
  ASSERT_TRUE(SpinUntil([&] { return keyboard->FramesStarted(); }, 2000));
  // Timer 1000 is the frame timer; the host has not been shown yet.
  EXPECT_FALSE(tab->HasTimer(1000));  // the window was never shown
  EXPECT_FALSE(keyboard->Core().IsPreviewVisible());
  struct Step {
    const char* what;
    std::function<void()> act;
    bool seen;
  };
  // The steps run in order, each starting from the window state the one before left.
  const Step steps[] = {
      {"shown", [&] { host->show(); }, true},
      {"minimised", [&] { host->showMinimized(); }, false},
      {"restored", [&] { host->showNormal(); }, true},
      {"hidden to the tray", [&] { host->hide(); }, false},
      {"shown again", [&] { host->show(); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(list->PageRepaintAllowed(keyboard), step.seen);
    EXPECT_EQ(keyboard->Core().IsPreviewVisible(), step.seen);
    EXPECT_EQ(tab->HasTimer(1000), step.seen);
  }
  // The frame timer keeps itself going while seen, and a tick after the
  // window went away does not start it again.
  list->OnTabTimer(tab, 1000);
  EXPECT_TRUE(tab->HasTimer(1000));
  host->hide();
  list->OnTabTimer(tab, 1000);
  EXPECT_FALSE(tab->HasTimer(1000));
  // Shown again so the unplugging below runs with a visible window.
  host->show();

  sim.Unplug(SimProduct::Keyboard);
  ASSERT_TRUE(SpinUntil([&] { return !TabVisible(kKeyboardTab); }, 2000));
  EXPECT_FALSE(keyboard->Core().Channel().IsOpen());
  EXPECT_TRUE(Notice());
  EXPECT_FALSE(manager.FindControl(L"device_select_next")->IsVisible());
  // The frame timer ends with the channel.
  EXPECT_TRUE(SpinUntil([&] { return !list->Tab(kKeyboardTab)->HasTimer(1000); }, 500));

  // A new plug reuses the same page.
  ASSERT_TRUE(sim.Plug(SimProduct::Keyboard));
  ASSERT_TRUE(SpinUntil([&] { return TabVisible(kKeyboardTab); }, 2000));
  // The page and its device object are the same ones as before the unplug.
  EXPECT_EQ(list->Device(kKeyboardTab), keyboard);
  EXPECT_EQ(list->TabCount(), 2);
}

// Both the cable and the receiver are present before discovery starts, so the first scan finds the
// wired channel.
TEST_F(DeviceListTest, PullingTheCableMovesTheChannelToTheReceiverAndBack) {
  CSimulator& sim = Sim();
  ASSERT_TRUE(sim.Plug(SimProduct::Keyboard));
  ASSERT_TRUE(sim.SetReceiverPlugged(SimProduct::Keyboard, true));
  StartDiscovery();
  ASSERT_TRUE(SpinUntil([&] { return TabVisible(kKeyboardTab); }, 2000));
  // Held across the switches: the same channel changes its mode rather than being replaced.
  CDeviceChannel& channel = list->Device(kKeyboardTab)->Core().Channel();
  EXPECT_FALSE(channel.IsDongleMode());

  ASSERT_TRUE(sim.SetConnection(SimProduct::Keyboard, true));  // the cable is pulled
  ASSERT_TRUE(SpinUntil([&] { return channel.IsDongleMode() && channel.IsOpen(); }, 2000));
  // A wait with nothing to wait for, letting any late arrival land before checking that no second
  // tab was made.
  SpinUntil([] { return false; }, 200);
  EXPECT_TRUE(TabVisible(kKeyboardTab));
  EXPECT_EQ(list->TabCount(), 2);
  EXPECT_EQ(list->Summaries()[kKeyboardTab].connection, "receiver");

  ASSERT_TRUE(sim.SetConnection(SimProduct::Keyboard, false));  // plugged in again
  ASSERT_TRUE(SpinUntil([&] { return !channel.IsDongleMode() && channel.IsOpen(); }, 2000));
  EXPECT_TRUE(TabVisible(kKeyboardTab));
  EXPECT_EQ(list->TabCount(), 2);
}

TEST_F(DeviceListTest, AnUnreachableDeviceBehindItsReceiverKeepsItsTabHiddenUntilItAnswers) {
  CSimulator& sim = Sim();
  ASSERT_TRUE(sim.SetConnection(SimProduct::Keyboard, true));
  sim.SetReachable(SimProduct::Keyboard, false);
  StartDiscovery();
  ASSERT_TRUE(sim.Plug(SimProduct::Keyboard));
  // The page exists from SetUp, so its channel can be taken before the device shows.
  CDeviceChannel& channel = list->Device(kKeyboardTab)->Core().Channel();
  ASSERT_TRUE(SpinUntil([&] { return channel.IsOpen() && channel.IsDongleMode(); }, 2000));
  // The start-up timer asked and got no answer.
  ASSERT_TRUE(SpinUntil([&] { return list->Tab(kKeyboardTab)->LinkFailures() > 0; }, 2000));
  EXPECT_FALSE(TabVisible(kKeyboardTab));
  // Timer 1001 is the link retry the tab keeps while the device stays silent.
  EXPECT_TRUE(list->Tab(kKeyboardTab)->HasTimer(1001));  // probed again later

  sim.SetReachable(SimProduct::Keyboard, true);
  // Calling the retry directly skips its delay.
  list->OnTabTimer(list->Tab(kKeyboardTab), 1001);  // the retry, without its 3 s
  ASSERT_TRUE(SpinUntil([&] { return TabVisible(kKeyboardTab); }, 2000));
}

TEST_F(DeviceListTest, TwoIdenticalPadsMakeOnePage) {
  CSimulator& first = Sim("first");
  CSimulator& second = Sim("second");
  ASSERT_TRUE(first.Plug(SimProduct::Pad));
  ASSERT_TRUE(second.Plug(SimProduct::Pad));
  StartDiscovery();
  // Three tabs: the two from SetUp and one for both pads together.
  ASSERT_TRUE(SpinUntil([&] { return list->TabCount() == 3 && TabVisible(2); }, 2000));
  SpinUntil([] { return false; }, 200);
  EXPECT_EQ(list->TabCount(), 3);
  EXPECT_EQ(list->Tab(2)->GetKind(), 3);
}

TEST_F(DeviceListTest, WithoutItsPageLayoutADeviceIsOnlyRecordedInTheTable) {
  // Removed before discovery, so no page can be built for the pad.
  std::filesystem::remove(skin + "/XML/DeviceXml/mousepaddevice.xml");
  CSimulator& sim = Sim();
  ASSERT_TRUE(sim.Plug(SimProduct::Pad));
  StartDiscovery();
  // Gives discovery time to find and claim the pad before it is stopped.
  SpinUntil([] { return false; }, 500);
  discovery->Stop();  // the table is read once discovery has ended
  // The pad's interfaces are claimed in the table even though no page was made for them.
  EXPECT_EQ(list->Table().ClaimedRows(), (std::vector<int>{8, 9}));
  EXPECT_EQ(list->TabCount(), 2);
  EXPECT_EQ(list->VisibleCount(), 0);
}

TEST_F(DeviceListTest, ASecondDeviceDoesNotTakeTheCurrentTabAndNextStopsAtTheLast) {
  CSimulator& sim = Sim();
  StartDiscovery();
  ASSERT_TRUE(sim.Plug(SimProduct::Keyboard));
  ASSERT_TRUE(SpinUntil([&] { return TabVisible(kKeyboardTab); }, 2000));
  ASSERT_TRUE(sim.Plug(SimProduct::Pad));
  ASSERT_TRUE(SpinUntil([&] { return list->TabCount() == 3 && TabVisible(2); }, 2000));
  EXPECT_EQ(list->CurrentIndex(), kKeyboardTab);
  EXPECT_EQ(list->VisibleCount(), 2);

  // Paging moves only across visible tabs and stops at either end instead of wrapping.
  list->NextDevice();
  EXPECT_EQ(list->CurrentIndex(), 2);
  list->NextDevice();  // the last visible tab: nothing happens
  EXPECT_EQ(list->CurrentIndex(), 2);
  list->PreviousDevice();
  EXPECT_EQ(list->CurrentIndex(), kKeyboardTab);
  list->PreviousDevice();  // the mouse tab is hidden
  EXPECT_EQ(list->CurrentIndex(), kKeyboardTab);

  // Choosing a tab shows its device's page: the current device is on show.
  auto* pages = dynamic_cast<CTabLayoutUI*>(manager.FindControl(L"device_switch"));
  ASSERT_NE(pages, nullptr);
  // BoundIndex is the page of device_switch that belongs to the tab.
  EXPECT_EQ(pages->GetCurSel(), list->Tab(kKeyboardTab)->BoundIndex());
  list->Tab(2)->Select(true, false);
  // Selecting the option alone does not switch pages; the list follows only when
  // OnDeviceTabSelected is called.
  list->OnDeviceTabSelected();
  EXPECT_EQ(list->CurrentIndex(), 2);
  EXPECT_EQ(pages->GetCurSel(), list->Tab(2)->BoundIndex());
  list->Tab(kKeyboardTab)->Select(true, false);
  list->OnDeviceTabSelected();
  EXPECT_EQ(pages->GetCurSel(), list->Tab(kKeyboardTab)->BoundIndex());

  // Losing the current device makes the other one current.
  sim.Unplug(SimProduct::Keyboard);
  ASSERT_TRUE(SpinUntil([&] { return !TabVisible(kKeyboardTab); }, 2000));
  // With the current device gone, the remaining visible tab becomes current and the notice stays
  // hidden.
  EXPECT_EQ(list->CurrentIndex(), 2);
  EXPECT_FALSE(Notice());
}

}  // namespace
