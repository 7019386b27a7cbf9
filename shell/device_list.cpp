/*
 * Keeps one tab, one page and one battery indicator per device, and follows the device interfaces
 * as they arrive and leave. AttachInterface and DetachInterface ask the planning functions what an
 * interface change means. When no page matches yet, they build one from the interface table with
 * CreateDevicePage; then they open, switch or close the device's channel and show or hide its tab.
 * ShowDeviceTab, HideDeviceTab and the arrows keep current_ on a visible tab, with the page and
 * battery layouts showing that tab's items. Each tab carries its timers: the connect timer starts
 * the repaint, power and link-watch timers, and UpdatePreviewVisibility stops or restarts
 * repainting as the window or the current tab changes.
 */
#include "shell/device_list.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "devices/device_kind.h"
#include "devices/interface_catalogue.h"
#include "panels/controls/device_option.h"
#include "panels/controls/device_power.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/container.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/paint_manager.h"
#include "platform/debug_output.h"
#include "profiles/json_file.h"
#include "shell/quorvane_usb_device.h"

namespace {

constexpr wchar_t kTabList[] = L"device_select_layout";
constexpr wchar_t kPageLayout[] = L"device_switch";
constexpr wchar_t kPowerLayout[] = L"device_power_switch";
constexpr wchar_t kNotice[] = L"No_device_Link";
constexpr wchar_t kPowerXml[] = L"XML\\CustomControlXML\\MpDevicePower.xml";

constexpr int kEventRole = 0xFF;

// Rows of these two kinds look up their device type under a mapped kind and take their identity
// from the partner row when there is one (see CreateDevicePage and DeviceOfRow).
bool IsReceiverRowKind(int kind) { return kind == 6 || kind == 9; }

// Calls `changed` when the watched window is shown, hidden, minimised or
// restored.
class WindowStateWatch : public QObject {
 public:
  explicit WindowStateWatch(std::function<void()> changed) : changed_(std::move(changed)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::WindowStateChange:
        changed_();
        break;
      default:
        break;
    }
    // The base filter returns false, so the event is never consumed and the window still handles
    // it as usual.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> changed_;
};

}  // namespace

CDeviceList::CDeviceList(CPaintManagerUI& pm, IDialogBuilderCallback* callback, QWidget* window)
    : pm_(pm), callback_(callback), window_(window) {
  // Without a window there is no watch, and preview visibility changes only through the list's own
  // calls.
  if (window_ != nullptr) {
    // The watch goes with the list; the window drops a deleted filter itself.
    windowWatch_ = std::make_unique<WindowStateWatch>([this] { UpdatePreviewVisibility(); });
    window_->installEventFilter(windowWatch_.get());
  }
}

CDeviceList::~CDeviceList() {
  // Each device's threads end before the pages go with the window.
  for (CQuorvaneUSBDevice* device : Devices()) device->Core().StopThreads();
}

CControlUI* CDeviceList::Find(const wchar_t* name) const { return pm_.FindControl(name); }

// 0 when the layout has no tab list container, so every loop over the tabs then does nothing.
int CDeviceList::TabCount() const {
  auto* list = dynamic_cast<CContainerUI*>(Find(kTabList));
  return list != nullptr ? list->GetCount() : 0;
}

// Null for an index out of range, including -1 (current_ with no current tab), or for an item that
// is not a device tab.
CDeviceOptionUI* CDeviceList::Tab(int index) const {
  auto* list = dynamic_cast<CContainerUI*>(Find(kTabList));
  if (list == nullptr || index < 0 || index >= list->GetCount()) return nullptr;
  return dynamic_cast<CDeviceOptionUI*>(list->GetItemAt(index));
}

CQuorvaneUSBDevice* CDeviceList::Device(int index) const {
  CDeviceOptionUI* tab = Tab(index);
  return tab != nullptr ? tab->GetDeviceAs<CQuorvaneUSBDevice>() : nullptr;
}

// Tabs without a device are skipped, so positions in the result need not match tab indexes.
std::vector<CQuorvaneUSBDevice*> CDeviceList::Devices() const {
  std::vector<CQuorvaneUSBDevice*> out;
  for (int i = 0; i < TabCount(); ++i)
    if (CQuorvaneUSBDevice* d = Device(i)) out.push_back(d);
  return out;
}

// Linear search; -1 when the tab is not in the list.
int CDeviceList::IndexOfTab(const CDeviceOptionUI* tab) const {
  for (int i = 0; i < TabCount(); ++i)
    if (Tab(i) == tab) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// Building a page

bool CDeviceList::CreateDevicePage(int row, int role) {
  // Fails without adding anything when the row is unknown, no device type matches or any of the
  // three layouts does not build. Each tree stays in a unique_ptr until every check has passed, so
  // a failure frees them.
  if (!table_.Contains(row)) return false;
  int source = row;
  int kind = table_.Row(row).kind;
  if (IsReceiverRowKind(kind)) {
    // Receiver rows are looked up under a mapped kind: 6 becomes 2 and 9 becomes 1.
    kind = kind == 6 ? 2 : 1;
    // The identity, and so the vendor and product used for the type lookup, comes from the partner
    // row when that row is in the table.
    if (table_.Row(row).hasPartner != 0 && table_.Contains(table_.Row(row).partnerIndex))
      source = table_.Row(row).partnerIndex;
  }
  const InterfaceEntry& identity = table_.Row(source);
  const int type = FindDeviceType(identity.vendorId, identity.productId,
                                  static_cast<uint16_t>(kind), static_cast<uint16_t>(role));
  if (type < 0) return false;
  // One type index picks the row in both tables, so the two tables must be indexed alike.
  const DeviceTypeEntry& typeRow = kDeviceTypes[static_cast<size_t>(type)];
  const DevicePageEntry& pageRow = kDevicePages[static_cast<size_t>(type)];

  // Logs the layout name and returns null when the builder yields nothing; the callers turn that
  // null into failure.
  auto build = [this](const std::wstring& layout) -> CControlUI* {
    CDialogBuilder builder;
    CControlUI* made = builder.Create(layout, L"", callback_, &pm_, nullptr);
    if (made == nullptr)
      DebugOutputF("device page: %s yields nothing", Utf8FromWide(layout).c_str());
    return made;
  };
  std::unique_ptr<CControlUI> powerTree(build(kPowerXml));
  auto* power = dynamic_cast<CMpDevicePowerUI*>(powerTree.get());
  if (power == nullptr) return false;
  std::unique_ptr<CControlUI> tabTree(build(WideFromUtf8(typeRow.tabLayout)));
  auto* tab = dynamic_cast<CDeviceOptionUI*>(tabTree.get());
  if (tab == nullptr) return false;
  std::unique_ptr<CControlUI> pageTree(build(WideFromUtf8(pageRow.pageLayout)));
  auto* device = dynamic_cast<CQuorvaneUSBDevice*>(pageTree.get());
  if (device == nullptr) return false;

  auto* powers = dynamic_cast<CContainerUI*>(Find(kPowerLayout));
  auto* pages = dynamic_cast<CContainerUI*>(Find(kPageLayout));
  auto* tabs = dynamic_cast<CContainerUI*>(Find(kTabList));
  if (powers == nullptr || pages == nullptr || tabs == nullptr) return false;

  // The battery indicator.
  powers->Add(powerTree.release());
  power->SetKind(kind, role);

  // The device object.
  device->SetMainWindow(window_);
  device->SetKeyCount(pageRow.keyButtonCount);
  device->SetLightCount(pageRow.lightPointCount);
  CUsbDeviceCore& core = device->Core();
  core.SetDeviceIndex(type);
  core.SetDisplayName(typeRow.deviceName);
  core.SetLightLibraryStem(pageRow.lightLibraryName);
  device->SetPowerControl(power);
  device->SetBatteryPresent(pageRow.batteryIndicator != 0);
  core.SetIdentity(identity);
  // The hook sees the page after its core has been configured, but before the page is added and
  // before InitPage runs.
  if (hooks_.pageCreated) hooks_.pageCreated(*device);
  pages->Add(pageTree.release());
  tabs->Add(tabTree.release());
  device->InitPage();
  core.StartLightingThread();

  // The tab.
  tab->ShowSynchronise(false);
  tab->SetGroup(WideFromUtf8(typeRow.tabGroup));
  // Each of the page and the indicator was just appended, so its index is the last one in its
  // layout; the tab keeps these indexes to select them later.
  tab->BindTab(kPageLayout, pages->GetCount() - 1);
  tab->SetBattery(kPowerLayout, powers->GetCount() - 1);
  tab->SetKind(kind, role);
  // New tabs start hidden; they show when a channel opens in AttachInterface or when the wireless
  // link comes up.
  tab->SetVisible(false);
  if (CControlUI* name = tab->NameLabel()) name->SetText(WideFromUtf8(typeRow.deviceName));
  tab->SetDevice(device);
  device->SetDeviceTab(tab);
  core.SetPreviewVisible(false);  // the tab is hidden
  // The guard goes null if the tab is deleted, so a timer message that arrives afterwards is
  // dropped.
  QPointer<CDeviceOptionUI> guard(tab);
  tab->AddNotifyHandler([this, guard](TNotifyUI& msg) {
    if (msg.sType == L"timer" && guard) OnTabTimer(guard, static_cast<int>(msg.wParam));
  });
  return true;
}

// ---------------------------------------------------------------------------
// Visible and current tabs

int CDeviceList::VisibleCount(int* first) const {
  int count = 0;
  if (first != nullptr) *first = -1;
  for (int i = 0; i < TabCount(); ++i) {
    CDeviceOptionUI* tab = Tab(i);
    if (tab == nullptr || !tab->GetVisibleFlag()) continue;
    if (count == 0 && first != nullptr) *first = i;
    ++count;
  }
  return count;
}

void CDeviceList::UpdateNotice() {
  const bool any = VisibleCount() > 0;
  if (CControlUI* notice = Find(kNotice)) notice->SetVisible(!any);
  // Nothing to page through without a device.
  for (const wchar_t* arrow : {L"device_select_prev", L"device_select_next"}) {
    if (CControlUI* c = Find(arrow)) c->SetVisible(any);
  }
  if (any) return;
  // With no visible device, both layouts go back to their first item.
  for (const wchar_t* name : {kPowerLayout, kPageLayout}) {
    if (auto* layout = dynamic_cast<CTabLayoutUI*>(Find(name)))
      if (layout->GetCount() > 0) layout->SelectItem(0);
  }
  // Without a device there is no battery to show.
  if (CControlUI* powers = Find(kPowerLayout)) powers->SetVisible(false);
}

void CDeviceList::ShowDeviceTab(int index, bool visible, bool makeCurrent) {
  CDeviceOptionUI* tab = Tab(index);
  if (tab == nullptr) return;
  const bool wasVisible = tab->GetVisibleFlag();
  tab->SetVisible(visible);
  // A device that went away shows no battery until it reports again.
  if (!visible)
    if (CQuorvaneUSBDevice* device = Device(index))
      if (CMpDevicePowerUI* power = device->GetPowerControl()) power->ShowNoReport();
  // Selects the tab's page, and shows the battery layout only when the tab has an indicator index
  // of 0 or more.
  if (makeCurrent) {
    if (auto* pages = dynamic_cast<CTabLayoutUI*>(Find(tab->BoundLayout().c_str())))
      pages->SelectItem(tab->BoundIndex());
    if (auto* powers = dynamic_cast<CTabLayoutUI*>(Find(kPowerLayout))) {
      powers->SetVisible(tab->BatteryIndex() >= 0);
      if (tab->BatteryIndex() >= 0) powers->SelectItem(tab->BatteryIndex());
    }
    tab->Select(true);
    current_ = index;
    KeepCurrentTabInView();
  }
  // The hook fires only when the visibility actually changed, so showing a tab that is already
  // visible does not announce it again.
  if (visible != wasVisible && hooks_.connectionChanged)
    if (CQuorvaneUSBDevice* device = Device(index)) hooks_.connectionChanged(*device);
  int visibleTabs = 0;
  int synchronised = 0;
  for (int i = 0; i < TabCount(); ++i) {
    CDeviceOptionUI* t = Tab(i);
    if (t == nullptr || !t->GetVisibleFlag()) continue;
    ++visibleTabs;
    if (t->IsSynchronised()) ++synchronised;
  }
  UpdateNotice();
  // Synchronised lighting needs two devices at least.
  if (visibleTabs < 2) {
    for (CQuorvaneUSBDevice* device : Devices()) device->Core().SetLightingPaused(false);
  }
  // Only visible tabs are counted, but the flag is cleared on every synchronised tab. For example,
  // a single visible synchronised tab loses its flag.
  if (synchronised < 2) {
    for (int i = 0; i < TabCount(); ++i)
      if (CDeviceOptionUI* t = Tab(i); t != nullptr && t->IsSynchronised())
        t->SetSynchronised(false);
  }
  UpdatePreviewVisibility();
}

void CDeviceList::HideDeviceTab(int index) {
  CDeviceOptionUI* tab = Tab(index);
  if (tab == nullptr) return;
  int next = -1;
  // Only hiding the current, visible tab closes child windows, ends capture and editing, and picks
  // the next tab. That tab is the first visible one by index, not the nearest.
  if (tab->GetVisibleFlag() && current_ == index) {
    if (hooks_.closeChildWindows) hooks_.closeChildWindows();
    if (hooks_.endCapture) hooks_.endCapture();
    // Editing ends only when both hooks are set and editIdle returns true.
    if (hooks_.editIdle && hooks_.editIdle() && hooks_.endEditing) hooks_.endEditing();
    for (int i = 0; i < TabCount(); ++i) {
      if (i != index && Tab(i) != nullptr && Tab(i)->GetVisibleFlag()) {
        next = i;
        break;
      }
    }
    // Reset before the calls below, so that with no other visible tab current_ stays -1.
    current_ = -1;
  }
  ShowDeviceTab(index, false, false);
  if (next >= 0) ShowDeviceTab(next, true, true);
}

// The first selected tab in index order becomes current. Its battery layout is found by the tab's
// own container name rather than by kPowerLayout.
void CDeviceList::OnDeviceTabSelected() {
  for (int i = 0; i < TabCount(); ++i) {
    CDeviceOptionUI* tab = Tab(i);
    if (tab == nullptr || !tab->IsSelected()) continue;
    current_ = i;
    KeepCurrentTabInView();
    // The tab's page shows: the current device is the one on show.
    if (auto* pages = dynamic_cast<CTabLayoutUI*>(Find(tab->BoundLayout().c_str())))
      pages->SelectItem(tab->BoundIndex());
    if (auto* powers = dynamic_cast<CTabLayoutUI*>(Find(tab->BatteryContainer().c_str()))) {
      powers->SetVisible(tab->BatteryIndex() >= 0);
      if (tab->BatteryIndex() >= 0) powers->SelectItem(tab->BatteryIndex());
    }
    UpdatePreviewVisibility();
    return;
  }
}

void CDeviceList::KeepCurrentTabInView() {
  // With more tabs than the bar has room for, the arrows page through them.
  if (auto* row = dynamic_cast<CHorizontalLayoutUI*>(Find(kTabList)))
    row->KeepInView(Tab(current_));
}

// When current_ is -1 the loop does not run, so neither arrow moves without a current tab.
void CDeviceList::PreviousDevice() {
  for (int i = current_ - 1; i >= 0; --i) {
    if (Tab(i) != nullptr && Tab(i)->GetVisibleFlag()) {
      ShowDeviceTab(i, true, true);
      return;
    }
  }
}

void CDeviceList::NextDevice() {
  if (current_ < 0) return;
  for (int i = current_ + 1; i < TabCount(); ++i) {
    if (Tab(i) != nullptr && Tab(i)->GetVisibleFlag()) {
      ShowDeviceTab(i, true, true);
      return;
    }
  }
}

// Queued on context_, so the show or hide runs later from the event loop and not inside the timer
// or switch that asked for it. The index is checked again only when the message runs.
void CDeviceList::PostShowTab(int index, bool show) {
  QMetaObject::invokeMethod(
      &context_, [this, index, show] { OnShowTabMessage(index, show); }, Qt::QueuedConnection);
}

void CDeviceList::OnShowTabMessage(int index, bool show) {
  CDeviceOptionUI* tab = Tab(index);
  if (tab == nullptr) return;
  if (!show) {
    DebugOutput("2.4gcesvdfherhue 1");
    HideDeviceTab(index);
    return;
  }
  if (tab->GetVisibleFlag()) return;
  // A tab that is shown this way becomes current only when no tab is visible yet.
  ShowDeviceTab(index, true, VisibleCount() == 0);
}

// ---------------------------------------------------------------------------
// Arrival, removal, switch

CQuorvaneUSBDevice* CDeviceList::DeviceOfRow(int row, int* tabIndex) const {
  if (!table_.Contains(row)) return nullptr;
  const InterfaceEntry& entry = table_.Row(row);
  const InterfaceEntry* partner = entry.hasPartner != 0 && table_.Contains(entry.partnerIndex)
                                      ? &table_.Row(entry.partnerIndex)
                                      : nullptr;
  for (int i = 0; i < TabCount(); ++i) {
    CQuorvaneUSBDevice* device = Device(i);
    if (device == nullptr) continue;
    const InterfaceEntry& id = device->Core().Identity();
    if (SameInterface(id, entry) || (partner != nullptr && SameInterface(id, *partner))) {
      if (tabIndex != nullptr) *tabIndex = i;
      return device;
    }
  }
  return nullptr;
}

void CDeviceList::AttachInterface(int index) {
  const ArrivalPlan plan = PlanArrival(table_, index);
  if (plan.action == ArrivalAction::Ignore) return;
  // A copy of the row, taken before a page may be built.
  const InterfaceEntry row = table_.Row(index);
  // A page is built, with role 0, only when no device has the identity row yet and the plan names
  // a source row. The lookup below then finds the new page.
  if (DeviceOfRow(plan.identityRow) == nullptr && plan.pageSourceRow >= 0)
    CreateDevicePage(plan.pageSourceRow, 0);
  int tabIndex = -1;
  CQuorvaneUSBDevice* device = DeviceOfRow(plan.identityRow, &tabIndex);
  switch (plan.action) {
    case ArrivalAction::OpenEventListener:
      if (device != nullptr) device->Core().AttachListener(row.path, row.kind);
      break;
    case ArrivalAction::SwitchConnection:
      SwitchConnection(index);
      break;
    case ArrivalAction::OpenChannel:
      // An arrival for a device whose channel is already open changes nothing here.
      if (device != nullptr && !device->Core().Channel().IsOpen()) {
        OpenChannel(device, plan, row.path);
        if (CDeviceOptionUI* tab = Tab(tabIndex)) {
          // The tab is shown, and becomes current only when no other tab is visible. The connect
          // timer finishes the connection after 500 ms.
          if (plan.showTab && !tab->GetVisibleFlag())
            ShowDeviceTab(tabIndex, true, VisibleCount() == 0);
          tab->SetTimer(IDevicePageSink::kConnectTimer, 500);
        }
      }
      break;
    case ArrivalAction::None:
    case ArrivalAction::Ignore:
      break;
  }
  // Runs for every arrival that the plan does not ignore.
  if (hooks_.bringToFront) hooks_.bringToFront();
}

void CDeviceList::OpenChannel(CQuorvaneUSBDevice* device, const ArrivalPlan& plan,
                              const std::string& path) {
  CUsbDeviceCore& core = device->Core();
  CDeviceChannel& channel = core.Channel();
  // On failure the identity is not updated and the lighting thread is not woken.
  if (!channel.OpenRecord(plan.record == ChannelRecord::Receiver, path, plan.connectionMode)) {
    DebugOutputF("device channel: %s does not open", path.c_str());
    return;
  }
  core.SetIdentity(table_.Row(plan.identityRow));
  core.WakeLightingThread();
}

void CDeviceList::SwitchConnection(int index) {
  int tabIndex = -1;
  CQuorvaneUSBDevice* device = DeviceOfRow(index, &tabIndex);
  if (device == nullptr) return;
  CUsbDeviceCore& core = device->Core();
  CDeviceChannel& channel = core.Channel();
  const SwitchPlan plan = PlanSwitch(table_, index, channel.IsDongleMode());
  if (!plan.valid) return;
  bool opened = false;
  {
    // Closing and reopening happen under one hold of the I/O lock, so no other holder of that lock
    // uses the channel in between.
    std::lock_guard<std::recursive_mutex> io(channel.IoLock());
    channel.SetOpen(false);
    opened = channel.OpenRecord(plan.reopen == ChannelRecord::Receiver, plan.newPath,
                                plan.connectionMode);
  }
  // After a failed open the channel stays marked closed.
  if (!opened) {
    DebugOutputF("device channel: switch to %s failed", plan.newPath.c_str());
    return;
  }
  core.WakeLightingThread();
  CDeviceOptionUI* tab = Tab(tabIndex);
  if (plan.toReceiver) {
    // The link query runs from a timer, a try every pause, so the UI thread
    // never waits out the whole retry time.
    if (device->GetPowerControl() != nullptr)
      TryWirelessLink(device, linkTries_);
    else
      FinishReceiverSwitch(device);
  } else {
    // Back to wired: the connect timer runs after 500 ms, the tab is shown through a queued
    // message and the battery is refreshed at once.
    if (tab != nullptr) tab->SetTimer(IDevicePageSink::kConnectTimer, 500);
    PostShowTab(tabIndex, true);
    if (device->GetPowerControl() != nullptr) core.RefreshPowerStatus();
  }
}

void CDeviceList::TryWirelessLink(CQuorvaneUSBDevice* device, int triesLeft) {
  QPointer<CQuorvaneUSBDevice> guard(device);
  CDeviceChannel& channel = device->Core().Channel();
  if (!channel.IsOpen() || !channel.IsDongleMode()) return;  // switched again meanwhile
  // The query runs on every try. With 3 tries, it runs once, then once with 2 tries left and once
  // with 1, each after linkPauseMs_. The third call finishes the switch whether the link answered
  // or not.
  if (channel.QueryWirelessLink() || triesLeft <= 1) {
    FinishReceiverSwitch(device);
    return;
  }
  DebugOutput("获取2.4G模式失败");
  // The timer is tied to context_, and the guard drops the retry if the device has been deleted.
  QTimer::singleShot(linkPauseMs_, &context_, [this, guard, triesLeft] {
    if (guard) TryWirelessLink(guard, triesLeft - 1);
  });
}

void CDeviceList::FinishReceiverSwitch(CQuorvaneUSBDevice* device) {
  CUsbDeviceCore& core = device->Core();
  core.OnDeviceConnected();
  core.Channel().BeginConfig();
  // Two seconds later the link-watch timer shows or hides the tab by the link's state.
  if (CDeviceOptionUI* tab = device->GetDeviceTab())
    tab->SetTimer(IDevicePageSink::kLinkWatchTimer, 2000);
}

void CDeviceList::DetachInterface(int index) {
  const RemovalPlan plan = PlanRemoval(table_, index);
  if (plan.action == RemovalAction::Ignore) return;
  if (plan.lostMessage != nullptr) DebugOutput(plan.lostMessage);
  int tabIndex = -1;
  CQuorvaneUSBDevice* device = DeviceOfRow(plan.identityRow, &tabIndex);
  switch (plan.action) {
    case RemovalAction::CloseEventListener:
      if (device != nullptr) device->Core().DetachListener(table_.Row(index).kind);
      break;
    case RemovalAction::SwitchConnection:
      SwitchConnection(index);
      break;
    // Both interfaces are closed under the I/O lock. The lighting thread is woken after the lock
    // is released.
    case RemovalAction::CloseChannel:
      if (device != nullptr) {
        CDeviceChannel& channel = device->Core().Channel();
        {
          std::lock_guard<std::recursive_mutex> io(channel.IoLock());
          channel.SetOpen(false);
          channel.WiredInterface().Close();
          channel.DongleInterface().Close();
        }
        device->Core().WakeLightingThread();
        // Frames stop, and hiding the tab moves current_ to the first other visible tab, if there
        // is one.
        device->SetFramesStarted(false);
        HideDeviceTab(tabIndex);
      }
      break;
    case RemovalAction::None:
    case RemovalAction::Ignore:
      break;
  }
}

// One entry for each tab that has a device, hidden tabs included, with their visibility given in
// the entry.
std::vector<DeviceSummary> CDeviceList::Summaries() const {
  std::vector<DeviceSummary> out;
  for (int i = 0; i < TabCount(); ++i) {
    CDeviceOptionUI* tab = Tab(i);
    CQuorvaneUSBDevice* device = Device(i);
    if (tab == nullptr || device == nullptr) continue;
    DeviceSummary s;
    s.kind = tab->GetKind();
    s.connection = device->Core().Channel().IsDongleMode() ? "receiver" : "wired";
    s.visible = tab->GetVisibleFlag();
    out.push_back(s);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Tab timers

bool CDeviceList::PageRepaintAllowed(CQuorvaneUSBDevice* device) const {
  // Without a window only the tab test applies. With one, a hidden or minimised window allows no
  // repaint.
  if (window_ != nullptr && (!window_->isVisible() || window_->isMinimized())) return false;
  CDeviceOptionUI* tab = device->GetDeviceTab();
  return tab != nullptr && IndexOfTab(tab) == current_ && tab->GetVisibleFlag();
}

// The frame timer is killed while the page is unseen. It restarts at 1 ms only when frames were
// started, the channel is open and no frame timer is pending, so a timer that is already running
// keeps its period.
void CDeviceList::UpdatePreviewVisibility() {
  for (CQuorvaneUSBDevice* device : Devices()) {
    const bool seen = PageRepaintAllowed(device);
    device->Core().SetPreviewVisible(seen);
    CDeviceOptionUI* tab = device->GetDeviceTab();
    if (tab == nullptr) continue;
    if (!seen) {
      // Nothing to repaint; the frames a keyboard is sent come from the
      // lighting thread and keep their rate.
      tab->KillTimer(IDevicePageSink::kFrameTimer);
    } else if (device->FramesStarted() && device->Core().Channel().IsOpen() &&
               !tab->HasTimer(IDevicePageSink::kFrameTimer)) {
      tab->SetTimer(IDevicePageSink::kFrameTimer, 1);  // shows the current frame at once
    }
  }
}

void CDeviceList::OnTabTimer(CDeviceOptionUI* tab, int id) {
  // Every timer is one-shot: it is killed here and armed again by its own case below.
  tab->KillTimer(static_cast<UINT>(id));
  auto* device = tab->GetDeviceAs<CQuorvaneUSBDevice>();
  if (device == nullptr) return;
  CUsbDeviceCore& core = device->Core();
  CDeviceChannel& channel = core.Channel();
  // -1 when the tab has left the list; the queued show or hide then finds no tab and does nothing.
  const int index = IndexOfTab(tab);
  switch (id) {
    case IDevicePageSink::kConnectTimer: {
      // In receiver mode with the link down, the failure is counted, a visible tab is hidden and
      // the connect step is tried again after 3 s. A wired device, or one whose link is up,
      // connects at once.
      if (channel.IsDongleMode() && channel.IsOpen()) {
        if (!core.IsWirelessLinkUp()) {
          tab->CountLinkFailure();
          if (tab->GetVisibleFlag()) PostShowTab(index, false);
          tab->SetTimer(IDevicePageSink::kConnectTimer, 3000);
          return;
        }
        PostShowTab(index, true);
      }
      core.OnDeviceConnected();
      tab->ResetLinkFailures();
      device->SetFramesStarted(true);
      if (hooks_.connectionChanged) hooks_.connectionChanged(*device);
      // When the page cannot be seen yet, UpdatePreviewVisibility starts the frame timer later,
      // because frames are now marked as started.
      if (PageRepaintAllowed(device)) tab->SetTimer(IDevicePageSink::kFrameTimer, 5);
      if (device->GetPowerControl() != nullptr && channel.IsOpen())
        tab->SetTimer(IDevicePageSink::kPowerTimer, 50);
      if (channel.IsDongleMode()) tab->SetTimer(IDevicePageSink::kLinkWatchTimer, 2000);
      break;
    }
    case IDevicePageSink::kFrameTimer:
      if (!channel.IsOpen()) {  // the timer stops with the channel
        device->SetFramesStarted(false);
        return;
      }
      // The timer repaints the page and runs only while the page can be
      // seen (UpdatePreviewVisibility starts it again); the frames streamed
      // to a keyboard come from its lighting thread and keep their rate.
      if (!PageRepaintAllowed(device)) return;
      device->PushLightFrame();
      tab->SetTimer(IDevicePageSink::kFrameTimer,
                    channel.IsDongleMode() ? kReceiverRepaintPeriodMs : kRepaintPeriodMs);
      break;
    case IDevicePageSink::kPowerTimer:
      core.RefreshPowerStatus();
      if (device->GetPowerControl() != nullptr && channel.IsOpen())
        tab->SetTimer(IDevicePageSink::kPowerTimer, 5000);
      break;
    case IDevicePageSink::kLinkWatchTimer: {
      // The watch stops, without being armed again, once the channel has left receiver mode.
      if (!channel.IsDongleMode()) return;
      const bool up = core.IsWirelessLinkUp();
      // The tab follows the link: a link that comes up shows the tab and refreshes the battery,
      // and a link that drops hides it. The watch runs again every 3 s while the channel is open.
      if (up && !tab->GetVisibleFlag()) {
        PostShowTab(index, true);
        core.RefreshPowerStatus();
      } else if (!up && tab->GetVisibleFlag()) {
        PostShowTab(index, false);
      }
      if (channel.IsOpen()) tab->SetTimer(IDevicePageSink::kLinkWatchTimer, 3000);
      break;
    }
    case IDevicePageSink::kSyncTimer:
      // Not armed again; each sync request needs a new timer.
      core.OnDeviceSyncRequest();
      break;
    case 1003:
      core.HookOperation1();
      break;
    case 1004:
      core.HookOperation2();
      break;
    default:
      break;
  }
}
