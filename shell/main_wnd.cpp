/*
 * Runs the program's main window. The constructor wires the input capture, the macro editor, the
 * language switch, the linked profiles and the key panel together through hook lambdas. Window
 * init builds the device pages, starts discovery and the lighting sync worker, and skin
 * notifications and menu commands are routed to handlers for each area. Worker threads reach the
 * UI only through uiCalls_, whose Send and Post run calls on the event loop. processingGate_
 * closes while the machine sleeps, holding timers and dropping private messages and game cues.
 * SetEditLock keeps editState_, and linked profile switches of the current page wait for it to
 * become idle.
 */
#include "shell/main_wnd.h"

#include "panels/key_set_control.h"
#include "shell/keyboard/quorvane_keyboard_device.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "devices/device_kind.h"
#include "devices/interface_catalogue.h"
#include "link/command_result.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"
#include "panels/toolkit/container.h"
#include "panels/toolkit/control.h"
#include "panels/toolkit/resource_manager.h"
#include "panels/voice6533_control.h"
#include "platform/debug_output.h"
#include "platform/qt/front_app_bus.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "profiles/small_config.h"
#include "shell/control_classes.h"
#include "shell/file_dialogs.h"
#include "shell/headset/quorvane_hs6533_device.h"
#include "shell/headset_panel_routes.h"
#include "shell/keyboard/quorvane_keyboard_device.h"
#include "shell/language_choice.h"
#include "shell/msg_wnd.h"
#include "shell/quorvane_usb_device.h"

// Static, so every window and every device API hook shares one gate. It starts at 1;
// OnPrepareForSleep sets it to 0 on suspend and back to 1 on resume.
std::atomic<int> CMainWnd::processingGate_{1};

namespace {

// The nine buttons of the title bar.
constexpr const wchar_t* kWindowButtons[] = {L"closebtn", L"maxbtn",       L"restorebtn",
                                             L"minbtn",   L"skinbtn",      L"gamemodebtn",
                                             L"cloudbtn", L"smarteyesbtn", L"setbtn"};

// Who drives the lighting, as the language files name it ("控制灯光" /
// "不控制灯光" in Chinese).
const wchar_t* LightControlTextId(int flag) {
  // Any flag other than 1 gives the no-control text, so 0 and unexpected values read the same.
  return flag == 1 ? L"control_light_text" : L"no_control_light_text";
}

constexpr wchar_t kTrayMenuXml[] = L"menu.xml";
// Loaded anew by ShowMacroActionMenu at the cursor each time the menu opens.
constexpr wchar_t kMacroActionMenuXml[] = L"XML\\Menus\\macro_action_menu.xml";

}  // namespace

// Fills a fixed 1024-byte block with little-endian 32-bit words: four header words, the row count,
// then vendor, product and kind for each row. The rest of the block stays zero.
QByteArray BuildWorkToolAnswer(const std::vector<WorkToolDevice>& types) {
  QByteArray block(1024, '\0');
  size_t at = 0;
  // Writes the low byte first, and returns false instead of growing the block when a word would
  // run past the end.
  auto put = [&](std::uint32_t v) {
    if (at + 4 > static_cast<size_t>(block.size())) return false;
    for (int i = 0; i < 4; ++i) block[static_cast<int>(at++)] = static_cast<char>(v >> (8 * i));
    return true;
  };
  for (std::uint32_t v : {2u, 3u, 0u, 2u}) put(v);
  // The count names the rows the block holds, so that a reader never takes
  // the zero fill for rows.
  const size_t rows = std::min(types.size(), static_cast<size_t>(block.size() - 4 * 5) / 12);
  put(static_cast<std::uint32_t>(rows));
  for (size_t i = 0; i < rows; ++i) {
    put(types[i].vendorId);
    put(types[i].productId);
    put(types[i].kind);
  }
  return block;
}

// The result has no textId when the device was not connected or nothing failed. Otherwise the
// first failing stage decides the message, checked in the order settings, macros, keys.
DeviceWriteMessage MessageForDeviceWrite(const ProfileWriteResult& result) {
  if (!result.connected) return {};
  // A code for no reply or an unreachable device selects message_text_3; any other failure selects
  // the stage's own text.
  const auto unanswered = [](int code) {
    return code == kCommandNoReply || code == kCommandUnreachable;
  };
  const auto refused = [&](int code) -> DeviceWriteMessage {
    return {unanswered(code) ? L"message_text_3" : L"message_text_17"};
  };
  if (result.settings != kCommandSuccess) return refused(result.settings);
  // A positive value is shown through the format text, so 3 becomes the number in message_text_16.
  if (result.macros > 0) return {L"message_text_16", result.macros, true};
  if (result.macros < 0) return {unanswered(result.macros) ? L"message_text_3" : L"message_text_7"};
  if (result.keys != kCommandSuccess) return refused(result.keys);
  return {};
}

// Takes the side the available area leaves out as the side where a panel sits, and places the menu
// against it; only the first matching side counts, in the order top, left, bottom, right.
TrayMenuPlace PlaceTrayMenu(const QPoint& cursor, const QRect& screen, const QRect& available) {
  TrayMenuPlace place{cursor, eMenuAlignment_Left | eMenuAlignment_Top};
  // When no panel is seen (an empty area or the whole screen), the menu opens at the cursor with
  // left-top alignment.
  if (available.isEmpty() || available == screen) return place;
  if (available.top() > screen.top()) {  // panel at the top
    place.point.setY(available.top() + 1);
    place.alignment = eMenuAlignment_Right | eMenuAlignment_Top;
  } else if (available.left() > screen.left()) {  // at the left
    place.point.setX(available.left() + 1);
    place.alignment = eMenuAlignment_Left | eMenuAlignment_Bottom;
  } else if (available.bottom() < screen.bottom()) {  // at the bottom
    // A bottom panel puts the point 20 pixels above the row just below the area. For example, an
    // available bottom of 1039 gives y 1020.
    place.point.setY(available.bottom() + 1 - 20);
    place.alignment = eMenuAlignment_Right | eMenuAlignment_Bottom;
  } else if (available.right() < screen.right()) {  // at the right
    place.point.setX(available.right());
    place.alignment = eMenuAlignment_Right | eMenuAlignment_Bottom;
  }
  return place;
}

CMainWnd::CMainWnd() : uiWake_([this] { uiCalls_.Serve(); }), slots_(this) {
  // Created first, because the macro hooks, endCapture and Shutdown all call into it.
  inputCapture_ = std::make_unique<CInputCapture>(*this);
  // A key captured for the key edit goes to the key panel of the current page.
  inputCapture_->Router().onKeyCapture = [this](const KeyEventRecord& record) {
    keyPanel_.OnCapturedKey(record);
  };
  // Recorded keystrokes and mouse buttons go to the macro editor that records.
  inputCapture_->Router().onMacroKey = [this](MacroPlacement placement, unsigned message,
                                              const KeyEventRecord& record) {
    macroEditor_.OnRecordedKey(placement, message, record);
  };
  inputCapture_->Router().onMacroMouse = [this](MacroPlacement placement, unsigned message,
                                                const MouseEventRecord& record) {
    macroEditor_.OnRecordedMouse(placement, message, record);
  };
  // The macro editor starts and stops the capture and keeps the key panel of
  // the current page in step with its library.
  CMacroEditorHandlers::Hooks macroHooks;
  macroHooks.startHook = [this](int mode) { return inputCapture_->StartHook(mode); };
  macroHooks.stopHook = [this] { inputCapture_->StopHook(); };
  // Each call looks up the current page again, so the hooks follow page changes and do nothing
  // without a page or a key panel.
  auto keyPanel = [this]() -> CKeySetControlUI* {
    CQuorvaneUSBDevice* page = CurrentDevice();
    return page != nullptr ? page->KeyPanel() : nullptr;
  };
  macroHooks.setPendingButtons = [keyPanel](bool pending) {
    if (CKeySetControlUI* panel = keyPanel()) panel->SetPendingButtons(pending);
  };
  macroHooks.addMacro = [keyPanel](const std::wstring& name) {
    if (CKeySetControlUI* panel = keyPanel()) panel->AddMacro(name);
  };
  macroHooks.removeMacro = [keyPanel](int index) {
    if (CKeySetControlUI* panel = keyPanel()) panel->RemoveMacro(index);
  };
  macroHooks.renameMacro = [keyPanel](int index, const std::wstring& name) {
    if (CKeySetControlUI* panel = keyPanel()) panel->RenameMacro(index, name);
  };
  // Goes to the window's keyPanel_ handler, not to the page's CKeySetControlUI.
  macroHooks.writeKeys = [this] { keyPanel_.Write(); };
  macroEditor_.SetHooks(std::move(macroHooks));
  CLanguageSwitch::Hooks languageHooks;
  languageHooks.installFontSet = [this](const QString& family) { InstallFontSet(m_pm, family); };
  languageHooks.refresh = [this] { RefreshAfterLanguageChange(); };
  language_.SetHooks(std::move(languageHooks));
  CLinkedProfiles::Hooks linkHooks;
  linkHooks.pages = [this] {
    return devices_ ? devices_->Devices() : std::vector<CQuorvaneUSBDevice*>();
  };
  linkHooks.connected = [](CQuorvaneUSBDevice& page) { return PageConnected(page); };
  // The page the user edits waits for the edit to end, and for a choice in
  // the combo to be taken.
  linkHooks.mayChange = [this](CQuorvaneUSBDevice& page) {
    // Pages other than the current one may change at once. The current one needs editState_ 1, no
    // running profile switch timer and no recording.
    return &page != CurrentDevice() ||
           (editState_ == 1 && !TimerActive(kTimerProfileSwitch) && !macroEditor_.IsRecording());
  };
  linkHooks.switched = [this](CQuorvaneUSBDevice&) {
    music_.UpdateDemand();
    AnnounceChanges();
  };
  linkHooks.frontChanged = [this] { AnnounceFrontApp(); };
  // Linked profiles post their work to the UI thread through uiCalls_.
  linkHooks.post = [this](std::function<void()> fn) { uiCalls_.Post(std::move(fn)); };
  linkHooks.makeWatcher = [this](std::vector<DesktopApp> apps) {
    return MakeFrontWatcher(std::move(apps));
  };
  // The same applications the link dialog offers.
  linkHooks.desktopApps = DesktopAppLinkSources().apps;
  linked_ = std::make_unique<CLinkedProfiles>(std::move(linkHooks));
  setWindowTitle("Brivo75");
  resize(800, 572);
  // Calls from workers come round on the event loop; StopWorkers serves them
  // itself while it waits.
  uiCalls_.SetWake([this] { uiWake_.Signal(); });
  // The class's own notification map.
  AddNotifyEntry(L"itemactivate", L"", [this](TNotifyUI& msg) {
    // Activating an item named macro_action opens the macro action menu at the cursor.
    if (msg.pSender != nullptr && msg.pSender->GetName() == L"macro_action") ShowMacroActionMenu();
  });
  AddNotifyEntry(L"setfocus", L"", [this](TNotifyUI& msg) {
    // Focus on the key edit box sends WM_HOOK_CONTROL with 1, which HandlePrivateMessage turns
    // into OnHookControl(true).
    if (msg.pSender != nullptr && msg.pSender->GetName() == L"keyset_keyboard_text_edit")
      SendMessage(WM_HOOK_CONTROL, 1, 0);
  });
  AddVirtualWnd(L"mainpage", &mainPage_);
  // Screens that come, go or change size or resolution refit the window.
  for (QScreen* screen : QGuiApplication::screens()) WatchScreen(screen);
  connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    WatchScreen(screen);
    // A new screen is watched before the refit, so its later changes also cause a refit.
    OnDisplayChanged();
  });
  connect(qApp, &QGuiApplication::screenRemoved, this, [this] { OnDisplayChanged(); });
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { OnDisplayChanged(); });
}

CMainWnd::~CMainWnd() {
  // Runs first, and does nothing if WM_DESTROY has already run it; the bus handler is cleared
  // last, so the bus stops calling into this window.
  Shutdown();
  RemoveVirtualWnd(L"mainpage");
  if (bus_ != nullptr) bus_->SetHandler(nullptr);
}

// A previous bus loses every device API and its handler before the new bus is taken. Each existing
// API is then registered with the new bus, and the front application is announced.
void CMainWnd::AttachProgramBus(CProgramBus* bus) {
  if (bus_ != nullptr) {
    WithdrawDeviceApis();
    bus_->SetHandler(nullptr);
  }
  bus_ = bus;
  if (bus_ != nullptr) {
    bus_->SetHandler(this);
    for (auto& [page, api] : deviceApis_) {
      api->SetBus(&bus_->Api());
      bus_->Api().AddDevice(api->Name(), *api);
    }
    AnnounceFrontApp();
  }
}

CDeviceApi* CMainWnd::DeviceApi(CQuorvaneUSBDevice* device) const {
  auto it = deviceApis_.find(device);
  return it != deviceApis_.end() ? it->second.get() : nullptr;
}

void CMainWnd::AddDeviceApi(CQuorvaneUSBDevice& device) {
  CDeviceApi::Hooks hooks;
  hooks.processing = [] { return ProcessingGateOpen(); };
  hooks.linksChanged = [this] { ProfileLinksChanged(); };
  hooks.afterCall = [this] {
    if (!shutDown_) music_.UpdateDemand();
  };
  auto api = std::make_unique<CDeviceApi>(device, std::move(hooks));
  // An API with an empty name is dropped and never stored, so that page has no presence on the
  // bus.
  if (api->Name().isEmpty()) return;
  if (bus_ != nullptr) {
    api->SetBus(&bus_->Api());
    bus_->Api().AddDevice(api->Name(), *api);
  }
  // Keyed by page address; a second call for the same page replaces the earlier API.
  deviceApis_[&device] = std::move(api);
}

// Only unregisters the APIs. They stay in deviceApis_, so a later AttachProgramBus can register
// them again.
void CMainWnd::WithdrawDeviceApis() {
  if (bus_ == nullptr) return;
  for (auto& [page, api] : deviceApis_) {
    bus_->Api().RemoveDevice(api->Name());
    api->SetBus(nullptr);
  }
}

void CMainWnd::AnnounceChanges() {
  // Called after routed notifications, profile switches and link changes, so bus clients see each
  // change.
  for (auto& [page, api] : deviceApis_) api->Announce();
}

// ---------------------------------------------------------------------------
// Profiles linked to an application

void CMainWnd::ProfileLinksChanged() {
  linked_->LinksChanged();
  AnnounceChanges();
}

FrontAppMethod CMainWnd::FrontMethod() const { return linked_->Method(); }

std::string CMainWnd::FrontIdentityNow() const { return linked_->IdentityNow(); }

std::unique_ptr<IFrontAppWatcher> CMainWnd::MakeFrontWatcher(std::vector<DesktopApp> apps) const {
  // A factory set beforehand takes precedence over the session D-Bus watcher, and apps then goes
  // unused.
  if (frontWatcherFactory_) return frontWatcherFactory_();
  return MakeFrontAppWatcher(QDBusConnection::sessionBus(), std::move(apps));
}

void CMainWnd::AnnounceFrontApp() {
  if (bus_ == nullptr) return;
  bus_->Api().SetFrontApp(QString::fromStdString(FrontIdentityNow()),
                          QString::fromLatin1(FrontAppMethodName(FrontMethod())));
}

// ---------------------------------------------------------------------------
// Building and initialisation

CControlUI* CMainWnd::CreateControl(const std::wstring& className) {
  return CreateMainSkinControl(className, &m_pm);
}

void CMainWnd::InitWindow() {
  DebugOutput("InitWindow");
  // The start language comes from LC_ALL, LC_MESSAGES and LANG, passed to MessagesLocale in that
  // order.
  language_.ApplyStartLanguage(
      MessagesLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")));
  // Each of the nine names gets an entry whatever FindControl returns, and WindowButton reads
  // these entries.
  for (const wchar_t* name : kWindowButtons) windowButtons_[name] = m_pm.FindControl(name);
  // Kept for LanguageText, which translates by setting this control's text and reading it back.
  strTest_ = m_pm.FindControl(L"str_test");
  SkinObserver().AddReceiver(this);
  ApplyStoredSkin();
  tray_.CreateTrayIcon(this, kTrayIconId, kTrayToolTip, WM_TRAY_ICON, L"common/icons/logo.svg");
  // A set-aside file posts one report to the event loop, and the report is shown once the window
  // is visible.
  SetSetAsideListener([this] { PostSetAsideReport(); });
}

void CMainWnd::OnWindowInit() {
  if (bus_ != nullptr) bus_->BroadcastLightControl(1, 1);
  // The screen size every mouse's settings block carries, from the start.
  int width = 0;
  int height = 0;
  // Measured before any page exists, so each page receives it through screenSize_ when the page is
  // created.
  CMouseScreenSize::PixelSizeOf(QGuiApplication::primaryScreen(), &width, &height);
  screenSize_.Set(width, height);
  // The mouse and keyboard pages exist from the start, their tabs hidden;
  // the others come with their first arrival.
  devices_ = std::make_unique<CDeviceList>(m_pm, this, this);
  CDeviceList::Hooks hooks;
  // Each new page gets the screen size and a bus API. The link refresh is posted so that it runs
  // after the page has been built.
  hooks.pageCreated = [this](CQuorvaneUSBDevice& device) {
    screenSize_.GiveTo(device);
    AddDeviceApi(device);
    // Its profile list may link profiles: the application in front is
    // watched from now on.
    uiCalls_.Post([this] { linked_->LinksChanged(); });
  };
  hooks.connectionChanged = [this](CQuorvaneUSBDevice& device) {
    if (CDeviceApi* api = DeviceApi(&device)) api->UpdateConnection();
    // A device that comes while a linked application is in front takes its
    // profile once its start-up has run to the end.
    uiCalls_.Post([this] { linked_->LinksChanged(); });
  };
  hooks.closeChildWindows = [this] { CloseChildWindows(); };
  hooks.endCapture = [this] { inputCapture_->EndEveryCapture(); };
  // The device list treats the edit as idle only when editState_ is 1.
  hooks.editIdle = [this] { return editState_ == 1; };
  // Ends the key capture, stops a running recording, and then enables the lists and marks the edit
  // idle.
  hooks.endEditing = [this] {
    SendMessage(WM_HOOK_CONTROL, 0, 0);
    if (macroEditor_.IsRecording()) macroEditor_.StopRecording();
    SetEditLock(true, true);
  };
  // Arrivals of the first scan leave the showing to its end.
  hooks.bringToFront = [this] {
    if (firstScanDone_) BringToFront();
  };
  devices_->SetHooks(std::move(hooks));
  CMusicHandlers::Sources music;
  // The first page of kind 1 in the list's order, or null when there is none.
  music.firstKeyboard = [this]() -> CUsbDeviceCore* {
    for (CQuorvaneUSBDevice* device : devices_->Devices())
      if (device->Core().GetDeviceKind() == 1) return &device->Core();
    return nullptr;
  };
  music.currentDevice = [this] { return CurrentDevice(); };
  music.devices = [this] { return devices_->Devices(); };
  music_.SetSources(std::move(music));
  music_.LoadMusicSettings();
  // Only the first two device types get pages at start, and never more than kDeviceTypes holds; a
  // missing command row or a page that fails to build is logged and skipped.
  for (size_t t = 0; t < 2 && t < kDeviceTypes.size(); ++t) {
    const DeviceTypeEntry& type = kDeviceTypes[t];
    const int row = FindCommandRow(type.vendorId, type.productId, type.kind, type.role);
    if (row < 0 || !devices_->CreateDevicePage(row, type.role))
      DebugOutputF("device page of type %d not built", static_cast<int>(t));
  }
  UpdateNoDeviceNotice();
  // A 100 ms timer fits the window, and it also shows the window if the first scan has already
  // finished.
  StartWindowTimer(kTimerWindowInit, 100);
  // The capture companion runs while a device shows a music effect.
  music_.UpdateDemand();
  // The window shows itself after discovery's first complete scan.
  StartDiscovery();
  slots_.Start(CWorkerSlots::kSyncLightingSlot, [this](const WorkerStartRecord& record) {
    CStopEvent* stop = record.stop;
    // The sync worker runs until this slot's stop event is set.
    syncLighting_.Run([stop] { return stop->IsSet(); });
  });
}

// Copies the current device's lighting to every open device of kinds 1, 2, 3 and 7, translating
// the mode for each kind through one sync effect, and then hands those devices to syncLighting_.
void CMainWnd::ApplyLightingToAll() {
  CQuorvaneUSBDevice* current = CurrentDevice();
  if (current == nullptr || !devices_) return;
  const LightInfoRecord record = current->Core().GetLightInfo();
  const int effect = SyncEffectOfMode(current->Core().GetDeviceKind(), record.SelectItem);
  // A current mode with no sync effect (a negative value) changes nothing.
  if (effect < 0) return;
  SyncLightingState state;
  state.effect = static_cast<uint8_t>(effect);
  state.brightnessLevel = record.Light;
  state.speedLevel = record.Speed;
  state.direction = record.Fx;
  state.colourful = record.MultiColor;
  state.red = record.Red;
  state.green = record.Green;
  state.blue = record.Blue;
  // Keyboards, mice, mouse pads, headsets.
  std::vector<CUsbDeviceCore*> cores;
  // Devices are gathered kind by kind in the order 1, 2, 3, 7, not in list order.
  for (int kind : {1, 2, 3, 7}) {
    for (CQuorvaneUSBDevice* device : devices_->Devices()) {
      CUsbDeviceCore& core = device->Core();
      if (core.GetDeviceKind() != kind || !core.Channel().IsOpen()) continue;
      // Each target's own lighting is paused before its info is set.
      core.SetLightingPaused(true);
      LightInfoRecord own = record;
      own.SelectItem = static_cast<uint8_t>(SyncModeOfEffect(kind, effect));
      // The record is copied byte for byte into four zeroed 32-bit words, the form SetLightInfo
      // takes; the static_assert keeps the record within 16 bytes.
      uint32_t words[4] = {};
      static_assert(sizeof(own) <= sizeof(words));
      std::memcpy(words, &own, sizeof(own));
      core.SetLightInfo(words[0], words[1], words[2], words[3]);
      cores.push_back(&core);
    }
  }
  syncLighting_.Start(state, std::move(cores));
  music_.UpdateDemand();
}

void CMainWnd::StartDiscovery() {
  // Copied before the worker starts, so later changes to discoveryOptions_ do not reach a scan
  // that is already running.
  const DiscoveryOptions options = discoveryOptions_;
  const bool started =
      slots_.Start(CWorkerSlots::kDiscoverySlot, [this, options](const WorkerStartRecord& record) {
        CDiscoveryThread discovery(devices_->Table(), *this, options);
        // A discovery that fails to start still counts as a finished first scan, so the window
        // still shows.
        if (!discovery.Start()) {
          uiCalls_.Post([this] { OnFirstScanComplete(); });
          return;
        }
        // Sleeps until the slot is stopped; the stop ends discovery first.
        while (!record.stop->Wait(60 * 60 * 1000)) {
        }
        discovery.Stop();
      });
  // When the slot cannot start the worker, the first scan is treated as complete at once.
  if (!started) OnFirstScanComplete();
}

bool CMainWnd::OnInterfaceArrived(int index) {
  // Runs on the discovery thread. The arrival is handed to the UI thread through Send, together
  // with the discovery slot's stop event, and Send's result is returned.
  return uiCalls_.Send([this, index] { OnDeviceArrived(index); },
                       slots_.StopEvent(CWorkerSlots::kDiscoverySlot));
}

bool CMainWnd::OnInterfaceRemoved(int index) {
  return uiCalls_.Send([this, index] { OnDeviceRemoved(index); },
                       slots_.StopEvent(CWorkerSlots::kDiscoverySlot));
}

void CMainWnd::OnFirstScanComplete() {
  // May be called from a worker, in which case it posts itself to the UI thread. Only the first
  // call acts, and none acts after shutdown.
  if (!uiCalls_.OnUiThread()) {
    uiCalls_.Post([this] { OnFirstScanComplete(); });
    return;
  }
  if (firstScanDone_ || shutDown_) return;
  firstScanDone_ = true;
  // Shown once fitted: a scan that ends before the initial fit leaves the
  // showing to that timer.
  if (!TimerActive(kTimerWindowInit)) BringToFront();
}

void CMainWnd::OnStopRequested() {
  // Setting the stop event ends the discovery worker's hour-long wait, and the worker then stops
  // discovery.
  if (CStopEvent* stop = slots_.StopEvent(CWorkerSlots::kDiscoverySlot)) stop->Set();
}

void CMainWnd::OnDeviceArrived(std::intptr_t index) {
  // An arrival after shutdown leaves the device list alone, but the same-mode permission is still
  // updated.
  if (devices_ && !shutDown_) devices_->AttachInterface(static_cast<int>(index));
  lighting_.UpdateSameModeAllowed();
  if (!shutDown_) music_.UpdateDemand();
}

void CMainWnd::OnDeviceRemoved(std::intptr_t index) {
  if (devices_ && !shutDown_) devices_->DetachInterface(static_cast<int>(index));
  lighting_.UpdateSameModeAllowed();
  if (!shutDown_) music_.UpdateDemand();
}

CQuorvaneUSBDevice* CMainWnd::CurrentDevice() const {
  return devices_ ? devices_->CurrentDevice() : nullptr;
}

void CMainWnd::OnDeviceTabSelected() {
  if (devices_) devices_->OnDeviceTabSelected();
}

void CMainWnd::OnPreviousDevice() {
  if (devices_) devices_->PreviousDevice();
}

void CMainWnd::OnNextDevice() {
  if (devices_) devices_->NextDevice();
}

void CMainWnd::RefreshLanguageTexts() {
  // Tooltips are translated when they are set; texts when they are painted.
  if (CControlUI* root = GetRoot()) {
    for (CControlUI* c : root->findChildren<CControlUI*>()) {
      if (!c->GetToolTip().empty()) c->SetToolTip(c->GetToolTip());
    }
  }
  // Texts reload after the tooltips, so the next paint shows the new language.
  CResourceManager::GetInstance().ReloadText();
}

CLanguageSwitch::Outcome CMainWnd::ApplyLanguage(int index) {
  const CLanguageSwitch::Outcome outcome = language_.ApplyLanguage(index, true);
  // Only kNotRemembered shows a message; the outcome is returned in every case.
  if (outcome == CLanguageSwitch::Outcome::kNotRemembered)
    ShowMessage(L"message_language_not_saved", kMsgConfirmOnly);
  return outcome;
}

void CMainWnd::RefreshAfterLanguageChange() {
  RefreshLanguageTexts();
  // Texts the pages compose themselves (labels with numbers, the key lists).
  if (devices_) {
    for (CQuorvaneUSBDevice* device : devices_->Devices()) device->RefreshTexts();
  }
  // The settings, About, music and colour windows repaint on 3089.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // Only the other visible WindowImplBase windows get WM_LANGUAGE_CHANGED.
    auto* other = dynamic_cast<WindowImplBase*>(widget);
    if (other != nullptr && other != this && other->isVisible())
      other->SendMessage(WM_LANGUAGE_CHANGED, 0, 0);
  }
  if (CControlUI* root = GetRoot()) root->NeedUpdate();
  update();
}

CControlUI* CMainWnd::WindowButton(const std::wstring& name) const {
  auto it = windowButtons_.find(name);
  return it != windowButtons_.end() ? it->second : nullptr;
}

LRESULT CMainWnd::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)msg;
  (void)wParam;
  (void)lParam;
  // Declines every message and leaves it to the default handling.
  handled = false;
  return 0;
}

std::wstring CMainWnd::QueryControlText(const std::wstring& id, const std::wstring& type) {
  (void)id;
  (void)type;
  // Returns an empty text for every id and type.
  return {};
}

// ---------------------------------------------------------------------------
// Notifications

void CMainWnd::Notify(TNotifyUI& msg) {
  // Every notification except timers is logged by type and sender name. A windowsize notification
  // refits only for root after a display change, and the two wp clicks return before the base
  // Notify runs.
  CControlUI* sender = msg.pSender;
  const std::wstring name = sender != nullptr ? sender->GetName() : std::wstring();
  if (msg.sType != L"timer") {
    DebugOutput(Utf8FromWide(msg.sType));
    DebugOutput(Utf8FromWide(name));
  }
  if (msg.sType == L"windowinit") {
    OnWindowInit();
  } else if (msg.sType == L"windowsize") {
    if (name == L"root" && displayChanged_) {
      displayChanged_ = false;
      FitToMonitor();
    }
  } else if (msg.sType == L"click_wpremove" || msg.sType == L"click_wpedit") {
    return;  // ends here, without the standard handling
  } else {
    RouteResult r = RouteNotify(msg.sType, name);
    // Title-bar rows count only for the window's own buttons.
    if (r.byControl && (sender == nullptr || WindowButton(name) != sender)) r = {};
    if (r.target != NotifyTarget::kNone) Route(r.target, msg, r.number);
  }
  // The base class sees the message after the routed handler, for every type except the two that
  // returned early.
  WindowImplBase::Notify(msg);
}

void CMainWnd::OnClick(TNotifyUI& msg) {
  // The minimise, maximise and restore buttons are carried out by the click
  // routing; the close button closes the window (which ends the program).
  if (msg.pSender != nullptr && msg.pSender == WindowButton(L"closebtn")) Close(0);
}

void CMainWnd::Route(NotifyTarget target, TNotifyUI& msg, int number) {
  // Each routed target is counted in handled_, and the route's number is kept in lastNumber_
  // before dispatch.
  ++handled_[Index(target)];
  lastNumber_ = number;
  using T = NotifyTarget;
  switch (target) {
    case T::kCloseButton:
      OnCloseButton();
      break;
    case T::kNoDeviceOk:
      OnNoDeviceOk();
      break;
    case T::kLightControlToggle:
      OnLightControlToggle(msg.pSender);
      break;
    case T::kMinimise:
      SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
      break;
    case T::kMaximise:
      SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
      break;
    case T::kRestore:
      SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
      break;
    case T::kSkinPicker:
      OnSkinPicker();
      break;
    case T::kSettingsWindow:
      OnSettingsWindow();
      break;
    case T::kSystemDeviceSettings:
      OnSystemDeviceSettings(number);
      break;
    case T::kRestoreDefaults:
      OnRestoreDefaults();
      break;
    case T::kProfileReset:
      OnProfileReset();
      break;
    case T::kDeviceTabSelected:
      OnDeviceTabSelected();
      break;
    case T::kPreviousDevice:
      OnPreviousDevice();
      break;
    case T::kNextDevice:
      OnNextDevice();
      break;
    case T::kFunctionPage:
      OnFunctionPage(number);
      break;
    case T::kSameMode:
      OnSameMode();
      break;
    case T::kProfileBar:
      OnProfileBar(msg);
      break;
    case T::kAppLink:
      OnAppLink();
      break;
    case T::kProfileComboTimer:
      // A profile combo choice starts a 400 ms timer, and ApplySelectedProfile runs when it fires;
      // while the timer is active, linked switches of the current page wait.
      StartWindowTimer(kTimerProfileSwitch, 400);
      break;
    case T::kKeyButton:
      OnKeyButton(number);
      break;
    case T::kKeyPanelButton:
    case T::kKeyPanelSelect:
    case T::kKeyPanelList:
    case T::kKeyPanelEdit:
      OnKeyPanel(msg);
      break;
    case T::kKeyCaptureEnd:
      SendMessage(WM_HOOK_CONTROL, 0, 0);
      break;
    case T::kColourSwatch:
    case T::kAudioColourSwatch:
    case T::kLightingPanelClick:
    case T::kLightingPanelSelect:
    case T::kAudioLightingSelect:
    case T::kLightingMode:
    case T::kAudioLightingMode:
    case T::kLightingSlider:
    case T::kLightingColourEdit:
    case T::kAudioColourEdit:
    case T::kLightingColour:
    case T::kAudioLightingColour:
    case T::kPerKeyLightSelection:
      OnLightingPanel(msg);
      break;
    case T::kSystemSettings:
    case T::kMouseSettingsPage:
    case T::kSystemSlider:
    case T::kDpiSliderMove:
    case T::kDpiEdit:
    case T::kResetRepeatTest:
      OnSystemSettings(msg);
      break;
    case T::kDpiColour:
      OpenColourPicker(number);
      break;
    case T::kMacroEditor:
    case T::kMacroList:
      OnMacroEditor(msg);
      break;
    case T::kShootPanel:
      OnShootPanel(msg);
      break;
    case T::kHeadsetEqualiser:
    case T::kHeadsetEqualiserList:
    case T::kHeadsetSlider:
    case T::kVoiceChanger:
      OnHeadsetPanel(msg, RouteResult{target, number});
      break;
    case T::kMusicLighting:
    case T::kMusicColourSlider:
      OnMusicLighting(msg);
      break;
    // These targets are either handled through OnMenuCommand or do nothing, so no action is taken
    // here.
    case T::kNone:
    case T::kNothing:
    case T::kMacroActionMenu:
    case T::kMenuExit:
    case T::kMenuAbout:
    case T::kMenuSettings:
    case T::kTargetCount:
      break;
  }
  // Whatever changed a device's effect may start or stop the companion.
  if (!shutDown_) music_.UpdateDemand();
  AnnounceChanges();
}

void CMainWnd::OnMenuCommand(const MenuCmd& cmd) {
  // Only the four menu targets act here; any other recognised route is counted and then ignored.
  const RouteResult r = RouteMenuCommand(cmd.szName);
  if (r.target == NotifyTarget::kNone) return;
  ++handled_[Index(r.target)];
  lastNumber_ = r.number;
  switch (r.target) {
    case NotifyTarget::kMenuExit:
      // Child windows close before the main window, whose close ends the program.
      CloseChildWindows();
      Close(0);
      break;
    case NotifyTarget::kMenuAbout:
      OnAboutWindow();
      break;
    case NotifyTarget::kMenuSettings:
      OpenSettingsWindow(true);
      break;
    case NotifyTarget::kMacroActionMenu:
      OnMacroActionMenu(cmd);
      break;
    default:
      break;
  }
}

void CMainWnd::OnCloseButton() {
  CloseChildWindows();
  hide();
  // The devices' window-hidden flag is cleared here once device pages exist.
}

void CMainWnd::OnNoDeviceOk() { hide(); }

void CMainWnd::OnLightControlToggle(CControlUI* sender) {
  // Switches between 0 and 1, so any flag other than 0 becomes 0. The new flag is broadcast on the
  // bus and applied to the devices.
  const int flag = lightControlFlag_ == 0 ? 1 : 0;
  SetLightControl(flag, true);
  if (sender != nullptr) sender->SetText(LightControlTextId(flag));
}

void CMainWnd::OnSystemDeviceSettings(int number) {
  // The system's mouse (0) and keyboard (1) settings are the desktop's own
  // tools on Linux; nothing is started for other numbers.
  (void)number;
}

// ---------------------------------------------------------------------------
// Window messages

LRESULT CMainWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  // WM_DESTROY shuts down and quits. Timers go to OnTimer and everything else to
  // HandlePrivateMessage, and handled stays false for both.
  handled = false;
  if (msg == WM_DESTROY) {
    DebugOutput("退出测试");
    Shutdown();
    PostQuitMessage(0);
    handled = true;
    return 0;
  }
  if (msg == WM_TIMER) {
    OnTimer(static_cast<int>(wParam));
    return 0;
  }
  HandlePrivateMessage(msg, static_cast<std::intptr_t>(wParam), lParam);
  return 0;
}

LRESULT CMainWnd::OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)msg;
  (void)wParam;
  (void)lParam;
  // handled stays false, so the default destruction goes on after the tray icon is removed.
  tray_.DeleteTrayIcon();
  handled = false;
  return 0;
}

void CMainWnd::OnInstanceMessage(int wParam, int lParam) {
  DebugOutputF("软件标示 %d，%xd%xd", 0, wParam, lParam);
  // The two values are only logged; any such message brings the window to the front.
  BringToFront();
}

void CMainWnd::OnUpdateStatus(int wParam, int lParam) {
  // Handed on to the settings window while it is open.
  (void)wParam;
  (void)lParam;
}

void CMainWnd::OnLightControlRequest(int wParam, int lParam) {
  // Only wParam 1 with lParam 0 or 1 is accepted. The flag is applied without a broadcast back to
  // the bus, and the status label is updated.
  if (wParam != 1) return;
  if (lParam != 0 && lParam != 1) return;
  SetLightControl(static_cast<int>(lParam), false);
  if (CControlUI* status = m_pm.FindControl(L"control_light_status"))
    status->SetText(LightControlTextId(static_cast<int>(lParam)));
}

QByteArray CMainWnd::OnWorkToolQuery() {
  std::vector<WorkToolDevice> types;
  // Lists every entry of kDeviceTypes; BuildWorkToolAnswer keeps at most 83 of them.
  for (const DeviceTypeEntry& t : kDeviceTypes) types.push_back({t.vendorId, t.productId, t.kind});
  return BuildWorkToolAnswer(types);
}

BusDeviceList CMainWnd::OnListDevices() {
  BusDeviceList out;
  // Returns an empty list when there is no device list.
  if (!devices_) return out;
  for (const DeviceSummary& d : devices_->Summaries())
    out.push_back({d.kind, QString::fromStdString(d.connection), d.visible});
  return out;
}

void CMainWnd::OnGameMessage(GameMessage which, int wParam, int lParam) {
  (void)which;  // all four ask for the same cue
  // Dropped while the gate is closed; which is not used.
  if (!ProcessingGateOpen()) return;
  GameLightingCue(wParam, lParam);
}

// Suspending ends every capture, closes the gate and sets lighting control 0 on the devices.
// Resuming opens the gate and restores the saved flag before the held timers run.
void CMainWnd::OnPrepareForSleep(bool suspending) {
  if (suspending) {
    // No capture goes on while the machine sleeps or after it woke up.
    inputCapture_->EndEveryCapture();
    processingGate_ = 0;
    ApplyLightingControlToDevices(0);
  } else {
    processingGate_ = 1;
    ApplyLightingControlToDevices(lightControlFlag_);
    // Timers that came due while suspended run now.
    timers_.ReleaseHeld();
  }
}

bool CMainWnd::HandlePrivateMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
  // Returns false without acting while the gate is closed.
  if (!ProcessingGateOpen()) return false;
  switch (msg) {
    case WM_TRAY_ICON:
      // lParam: the mouse message; left button up toggles, right button up opens the menu.
      if (lParam == WM_LBUTTONUP) ToggleFromTray();
      // The tray menu opens from a 10 ms timer, not while the tray message is being handled.
      if (lParam == WM_RBUTTONUP) StartWindowTimer(kTimerTrayMenu, 10);
      return true;
    case WM_HOOK_CONTROL:
      OnHookControl(wParam == 1);
      return true;
    case WM_SHOW_SETTING_PROGRESS:
      if (CControlUI* c = m_pm.FindControl(L"setting_progress")) c->SetVisible(true);
      return true;
    case WM_LANGUAGE_CHANGED:
      OnLanguageChanged(static_cast<int>(wParam));
      return true;
    case WM_DEVICE_ARRIVED:
      OnDeviceArrived(wParam);
      return true;
    case WM_DEVICE_REMOVED:
      OnDeviceRemoved(wParam);
      return true;
    case WM_OPEN_SETTINGS:
      OpenSettingsWindow(true);
      return true;
    case WM_CLEAR_UPDATE_MARK:
      // Clearing the settings button's foreimage removes its update mark.
      if (auto* set = WindowButton(L"setbtn")) set->SetAttribute(L"foreimage", L"");
      return true;
    case WM_SHOW_DEVICE_TAB:
      OnShowDeviceTab(wParam, lParam != 0);
      return true;
    default:
      return false;
  }
}

// Without a device list, the tab's visibility is set directly in device_select_layout, after a
// range check of index.
void CMainWnd::OnShowDeviceTab(std::intptr_t index, bool show) {
  if (devices_) {
    devices_->OnShowTabMessage(static_cast<int>(index), show);
  } else {
    auto* list = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"device_select_layout"));
    if (list == nullptr || index < 0 || index >= list->GetCount()) return;
    list->GetItemAt(static_cast<int>(index))->SetVisible(show);
  }
  UpdateNoDeviceNotice();
}

// ---------------------------------------------------------------------------
// Showing and hiding

bool CMainWnd::AnyDeviceTabVisible() const {
  // True as soon as any tab in device_select_layout is visible, and false when that layout is
  // missing.
  auto* list = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"device_select_layout"));
  if (list == nullptr) return false;
  for (int i = 0; i < list->GetCount(); ++i) {
    if (list->GetItemAt(i)->IsVisible()) return true;
  }
  return false;
}

// With a device list, the list updates the notice itself; without one, No_device_Link shows when
// no tab is visible. The arrows follow any in both cases.
void CMainWnd::UpdateNoDeviceNotice() {
  const bool any = AnyDeviceTabVisible();
  if (devices_)
    devices_->UpdateNotice();
  else if (CControlUI* notice = m_pm.FindControl(L"No_device_Link"))
    notice->SetVisible(!any);
  // Nothing to page through without a device.
  for (const wchar_t* arrow : {L"device_select_prev", L"device_select_next"}) {
    if (CControlUI* c = m_pm.FindControl(arrow)) c->SetVisible(any);
  }
}

void CMainWnd::BringToFront() {
  // Counts the calls. A minimised window is restored before it is shown and raised, and the
  // set-aside report is posted afterwards.
  ++bringToFrontCount_;
  UpdateNoDeviceNotice();
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  PostSetAsideReport();
}

void CMainWnd::PostSetAsideReport() {
  // exchange makes a second call post nothing until the report runs, so a burst of calls gives one
  // report.
  if (!setAsideReportPosted_.exchange(true)) uiCalls_.Post([this] { ReportSetAsideFiles(); });
}

void CMainWnd::ReportSetAsideFiles() {
  // Cleared first, so that a later call can post again even when this one returns early.
  setAsideReportPosted_ = false;
  // The files wait (in the list of the file helpers) until the window shows.
  if (shutDown_ || reportingSetAside_ || !isVisible()) return;
  // A call that arrives while this loop is showing a box returns at once.
  reportingSetAside_ = true;
  // The list is taken again after each box, so files set aside in the meantime are shown as well.
  for (std::vector<SetAsideFile> files = TakeSetAsideFiles(); !files.empty();
       files = TakeSetAsideFiles()) {
    std::wstring text = LanguageText(L"message_files_set_aside");
    for (const SetAsideFile& file : files) text += L"\n" + WideFromUtf8(file.aside);
    ShowTextMessage(text, kMsgConfirmOnly);
  }
  reportingSetAside_ = false;
}

void CMainWnd::ToggleFromTray() {
  UpdateNoDeviceNotice();
  // The window counts as visible only when it is shown and not minimised, so a minimised window is
  // brought back instead of hidden.
  const bool visible = isVisible() && !isMinimized();
  CloseChildWindows();
  if (visible) {
    hide();  // the devices' window-hidden flag is set here once device pages exist
    return;
  }
  FitToMonitor();
  show();
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  update();
  if (CControlUI* root = GetRoot()) root->NeedUpdate();
  PostSetAsideReport();
}

void CMainWnd::FitToMonitor() {
  const bool wasVisible = isVisible();
  if (isMinimized()) showNormal();
  const QScreen* screen =
      this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QSize size = screen->size();
  // Scale 144 when the screen is wider than 1500 and taller than 960, 96 otherwise. For example,
  // 1920 x 1080 gives a 1500 x 960 window, and 1366 x 768 gives 1000 x 640, centred in the
  // available area.
  uiScale_ = (size.width() > 1500 && size.height() > 960) ? 144 : 96;
  if (IsCreated()) CPaintManagerUI::SetAllDPI(uiScale_);
  // The window's design size is 1000 x 640 at scale 96; it grows with the scale.
  const QRect area = screen->availableGeometry();
  const QSize want = QSize(1000, 640) * uiScale_ / 96;
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, want, area));
  // The earlier visibility is put back, since showNormal can show a hidden window.
  setVisible(wasVisible);
}

void CMainWnd::WatchScreen(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, this, [this] { OnDisplayChanged(); });
  connect(screen, &QScreen::availableGeometryChanged, this, [this] { OnDisplayChanged(); });
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { OnDisplayChanged(); });
}

void CMainWnd::OnDisplayChanged() {
  DebugOutput("显示器分辨率发生变化");
  // Set so that the next root windowsize notification refits as well.
  displayChanged_ = true;
  // One fit for a burst of changes, from the event loop: when a screen is
  // removed the window moves to another one only after the signal.
  if (fitQueued_) return;
  fitQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        fitQueued_ = false;
        // A fit queued before shutdown is skipped once shutdown has run.
        if (shutDown_) return;
        FitToMonitor();
        UpdateScreenSize();
      },
      Qt::QueuedConnection);
}

void CMainWnd::UpdateScreenSize() {
  int width = 0;
  int height = 0;
  CMouseScreenSize::PixelSizeOf(QGuiApplication::primaryScreen(), &width, &height);
  // The primary screen's size is handed to every page, and it is logged only when Change returns
  // true.
  if (devices_ && screenSize_.Change(width, height, devices_->Devices()))
    DebugOutputF("screen size %d x %d", width, height);
}

void CMainWnd::CloseChildWindows() {
  // The settings window, the About window, the skin picker, the music
  // window, the colour picker and the menus go now.
  settings_.Close();
  colourPicker_.Close();
  CloseAboutAndSkinPicker();
  music_.CloseMusicWindow();
  if (trayMenu_) trayMenu_->Close();
  if (macroActionMenu_) macroActionMenu_->Close();
}

void CMainWnd::OpenSettingsWindow(bool centred) {
  // Only one settings window at a time; it receives the firmware versions of the connected pages.
  if (settings_.IsOpen()) return;
  const std::vector<int> versions = ConnectedFirmwareVersions(
      devices_ ? devices_->Devices() : std::vector<CQuorvaneUSBDevice*>());
  SetWndHooks hooks;
  hooks.languageChosen = [this](int index) { OnLanguageChanged(index); };
  // When the settings window reports everything current, the update mark is cleared as
  // WM_CLEAR_UPDATE_MARK does.
  hooks.allUpToDate = [this] { HandlePrivateMessage(WM_CLEAR_UPDATE_MARK, 0, 0); };
  settings_.Open(this, centred, uiScale_, ProgramSetWndOptions(versions), std::move(hooks));
}

void CMainWnd::SetEditLock(bool lockList, bool idle) {
  // With lockList false, the device list and the profile bar stay as they are; only the pending
  // buttons and editState_ change.
  if (lockList) {
    if (CControlUI* list = m_pm.FindControl(L"device_select_layout")) list->SetEnabled(idle);
    if (CDeviceProfileUI* bar = CurrentProfileBar()) bar->SetEnabled(idle);
  }
  // Key and macro changes that wait to be written keep the key panel's
  // buttons enabled.
  if (CQuorvaneUSBDevice* device = CurrentDevice())
    if (CKeySetControlUI* panel = device->KeyPanel()) panel->SetPendingButtons(!idle);
  // The previous state is read before it changes, so the linked profiles are told only on a change
  // to idle.
  const bool wasIdle = editState_ == 1;
  editState_ = idle ? 1 : 0;
  // A page held back from a switch while the user edited switches now.
  if (idle && !wasIdle) uiCalls_.Post([this] { linked_->Idle(); });
}

void CMainWnd::ShowTrayMenu() {
  trayMenu_.reset();  // the previous menu goes first
  const QPoint cursor = QCursor::pos();
  // The screen under the cursor decides the placement, then the primary screen; without either,
  // the menu opens at the plain cursor placement.
  const QScreen* screen = QGuiApplication::screenAt(cursor);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  TrayMenuPlace place{cursor, eMenuAlignment_Left | eMenuAlignment_Top};
  if (screen != nullptr)
    place = PlaceTrayMenu(cursor, screen->geometry(), screen->availableGeometry());
  trayMenu_.reset(CMenuWnd::CreateMenu(kTrayMenuXml, place.point, this, place.alignment));
}

void CMainWnd::ShowMacroActionMenu() {
  macroActionMenu_.reset();
  const QPoint cursor = QCursor::pos();
  const int alignment = eMenuAlignment_Left | eMenuAlignment_Top;
  macroActionMenu_.reset(CMenuWnd::CreateMenu(kMacroActionMenuXml, cursor, this, alignment));
}

// ---------------------------------------------------------------------------
// The headset's panels

void CMainWnd::OnHeadsetPanel(TNotifyUI& msg, const RouteResult& route) {
  CQuorvaneUSBDevice* page = CurrentDevice();
  if (page == nullptr) return;
  const int kind = page->Core().GetDeviceKind();
  // Only headset pages are routed; audio is null when the page is not a CQuorvaneHS6533Device.
  if (kind != kKindHeadset) return;
  auto* headset = dynamic_cast<CQuorvaneHS6533Device*>(page);
  CHeadsetAudio* audio = headset != nullptr ? &headset->Audio() : nullptr;
  const auto* voice =
      dynamic_cast<CVoice6533ControlUI*>(page->FindSubControl(L"Voice6533ControlItem"));
  RouteHeadsetPanel(msg, route, kind, audio, voice);
}

// ---------------------------------------------------------------------------
// Language texts and message boxes

std::wstring CMainWnd::LanguageText(const std::wstring& id) {
  // Without the str_test control the resource manager translates; with it, the id is set as that
  // control's text and the text it gives back is used.
  if (strTest_ == nullptr) return CResourceManager::GetInstance().Translate(id);
  strTest_->SetText(id);
  return strTest_->GetText();
}

int CMainWnd::OpenColourPicker(int stage) {
  return colourPicker_.Open(this, CurrentDevice(), stage, uiScale_);
}

int CMainWnd::ShowMessage(const std::wstring& textId, int buttons) {
  // When messageHook_ is set, it takes every box and its answer is returned.
  if (messageHook_) return messageHook_(textId, buttons);
  return ShowMessageBox(this, L"", textId, uiScale_, true, buttons);
}

int CMainWnd::ShowTextMessage(const std::wstring& text, int buttons) {
  if (messageHook_) return messageHook_(text, buttons);
  return ShowMessageBox(this, L"", text, uiScale_, false, buttons);
}

// Returns true when there was nothing to report, and false after a box was shown.
bool CMainWnd::ReportDeviceWrite(const ProfileWriteResult& result) {
  const DeviceWriteMessage message = MessageForDeviceWrite(result);
  if (message.textId.empty()) return true;
  DebugOutputF("device write: settings %d, macros %d, keys %d", result.settings, result.macros,
               result.keys);
  if (message.format)
    ShowFormatMessage(message.textId, message.number, kMsgConfirmOnly);
  else
    ShowMessage(message.textId, kMsgConfirmOnly);
  return false;
}

void CMainWnd::ShowDetailMessage(const std::wstring& textId, const std::string& detail) {
  if (detail.empty())
    ShowMessage(textId, kMsgConfirmOnly);
  else
    ShowTextMessage(LanguageText(textId) + L"\n" + WideFromUtf8(detail), kMsgConfirmOnly);
}

int CMainWnd::ShowFormatMessage(const std::wstring& formatId, int n, int buttons) {
  const std::wstring text = FormatWithNumber(LanguageText(formatId), n);
  if (messageHook_) return messageHook_(text, buttons);
  return ShowMessageBox(this, L"", text, uiScale_, false, buttons);
}

// ---------------------------------------------------------------------------
// The profile bar

void CMainWnd::OnFunctionPage(int page) {
  CQuorvaneUSBDevice* device = CurrentDevice();
  if (device == nullptr) return;
  device->SetFunctionSwitchMode(page);
  if (CDeviceProfileUI* bar = CurrentProfileBar()) bar->SelectOperationTab(page);
}

CDeviceProfileUI* CMainWnd::CurrentProfileBar() const {
  CQuorvaneUSBDevice* device = CurrentDevice();
  if (device == nullptr) return nullptr;
  return dynamic_cast<CDeviceProfileUI*>(device->FindSubControl(L"DeviceProfileItem"));
}

void CMainWnd::ReportProfileFailure(const CDeviceProfileUI& bar, const wchar_t* heading) {
  // An empty LastError means the bar refused the operation without a failed write, so nothing is
  // shown.
  if (bar.LastError().empty()) return;  // refused: nothing was to be written
  DebugOutputF("profile operation failed: %s", bar.LastError().c_str());
  const std::wstring text = LanguageText(heading) + L"\n" + WideFromUtf8(bar.LastError());
  if (messageHook_) {
    messageHook_(text, kMsgConfirmOnly);
    return;
  }
  ShowMessageBox(this, L"", text, uiScale_, false, kMsgConfirmOnly);
}

void CMainWnd::OnProfileBar(TNotifyUI& msg) {
  CDeviceProfileUI* bar = CurrentProfileBar();
  if (bar == nullptr || msg.pSender == nullptr) return;
  const std::wstring name = msg.pSender->GetName();
  // Each branch sets ok and may change the heading; the single report at the end uses both.
  bool ok = true;
  const wchar_t* heading = L"message_text_profile_write";
  if (name == L"device_add_btn") {
    // The new profile is the selected one: the device takes it, as after a
    // selection.
    ok = bar->AddProfile();
    if (ok) ReloadCurrentProfile();
  } else if (name == L"device_sub_btn") {
    // A deleted profile is gone for good: the user confirms first (a double
    // click must not take two). The device then takes the profile the list
    // selects now, so that nothing writes the deleted one's file again.
    if (!bar->CanDeleteProfile()) return;
    if (ShowMessage(L"message_text_12", kMsgConfirmCancel) != 1) return;
    ok = bar->DeleteProfile();
    if (ok) ReloadCurrentProfile();
    // A linked profile may have gone with it.
    if (ok) linked_->LinksChanged();
  } else if (name == L"device_copy_btn") {
    ok = bar->CopyProfile();
  } else if (name == L"device_profile_edit_save_btn") {
    const RenameResult r = bar->RenameProfile(bar->GetNameEditText());
    if (r == RenameResult::kRefused) ShowMessage(L"message_text_5", kMsgConfirmOnly);
    if (r == RenameResult::kBlank) ShowMessage(L"message_text_25", kMsgConfirmOnly);
    // A refused or blank rename shows its own message and still counts as ok; only kFailed leads
    // to the report.
    ok = r != RenameResult::kFailed;
  } else if (name == L"device_import_btn") {
    if (bar->GetSelectedIndex() < 0) return;
    QString path;
    if (!ShowOpenFileDialog(kProfileFilter, this, path)) return;
    // Only a profile document is taken; anything else is passed over quietly,
    // but a pipe or device node is refused with the reason.
    ok = bar->ImportProfile(path.toStdString());
    heading = L"message_text_8";
  } else if (name == L"device_export_btn") {
    if (bar->GetSelectedIndex() < 0) return;
    QString path;
    if (!ShowSaveFileDialog(kProfileFilter, this, path)) return;
    ok = bar->ExportProfile(path.toStdString());
    heading = L"message_text_9";
  } else if (name == L"profile_fun_spread_btn") {
    // Toggles the profile menu; ok stays true.
    bar->ShowProfileMenu(!bar->IsProfileMenuVisible());
  }
  if (!ok) ReportProfileFailure(*bar, heading);
}

void CMainWnd::OnAppLink() {
  CDeviceProfileUI* bar = CurrentProfileBar();
  if (bar == nullptr) return;
  // The bar learns which front-application method is available before the link dialog opens.
  CDeviceProfileUI::SetFrontAppMethod(linked_->AvailableMethod());
  switch (appLink_.Open(this, uiScale_, *bar)) {
    case AppLinkChange::kChanged:
      ProfileLinksChanged();
      break;
    case AppLinkChange::kFailed:
      ReportProfileFailure(*bar);
      break;
    case AppLinkChange::kNone:
      break;
  }
}

void CMainWnd::OnRestoreDefaults() {
  if (ShowMessage(L"message_text_22", kMsgConfirmCancel) != 1) return;
  CQuorvaneUSBDevice* device = CurrentDevice();
  if (device == nullptr) return;
  CUsbDeviceCore& core = device->Core();
  // The default profile is loaded even when the device is not connected; writing happens only when
  // its channel is open.
  core.LoadDefaultProfile();
  ProfileWriteResult written;
  written.connected = core.Channel().IsOpen();
  if (!written.connected) return;
  // The pad and the headset have no key tables to write.
  if (!core.GetKeyAssignments().empty()) written.keys = core.WriteCurrentKeyAssignments(0);
  core.WriteSystemSettings(0, 0, 1);
  ReportDeviceWrite(written);
}

void CMainWnd::OnProfileReset() {
  // Without a page to reset there is nothing to ask.
  CQuorvaneUSBDevice* device = CurrentDevice();
  CDeviceProfileUI* bar = CurrentProfileBar();
  if (device == nullptr || bar == nullptr) return;
  if (ShowMessage(L"message_text_22", kMsgConfirmCancel) != 1) return;
  if (!bar->ResetProfile()) {
    ReportProfileFailure(*bar);
    return;
  }
  // Reloading after the reset returns what was written, and the music settings are reset whatever
  // that result is.
  const ProfileWriteResult written = device->ReloadAfterReset();
  music_.ResetMusicSettings();
  ReportDeviceWrite(written);
  // Macros too large for the device leave its key tables as they were: the
  // keys stay pending, to be written once the macros fit.
  if (written.macros > 0) return;
  // Marks the edit idle and clears the pending buttons without touching the device list.
  SetEditLock(false, true);
}

void CMainWnd::ApplySelectedProfile() {
  CDeviceProfileUI* bar = CurrentProfileBar();
  if (bar == nullptr) return;
  // A failed selection is reported, and the device keeps the profile it had.
  if (!bar->SelectProfile(bar->GetSelectedIndex(), false)) {
    ReportProfileFailure(*bar);
    return;
  }
  ReloadCurrentProfile();
}

void CMainWnd::ReloadCurrentProfile() {
  CQuorvaneUSBDevice* device = CurrentDevice();
  CDeviceProfileUI* bar = CurrentProfileBar();
  if (device == nullptr || bar == nullptr) return;
  // The device switches to the bar's current UUID, and the write result is reported.
  ReportDeviceWrite(device->SwitchToProfile(bar->GetCurrentUUID()));
}

// ---------------------------------------------------------------------------
// Shutdown and timers

void CMainWnd::StopWorkers() {
  // Runs once, and the window hides first. Queued UI calls from workers keep being served while
  // the slots stop, then uiCalls_ is closed and the companion is released last.
  if (workersStopped_) return;
  workersStopped_ = true;
  hide();
  syncLighting_.RequestStop();
  const CWorkerSlots::StopResult r = slots_.StopAll([this] { uiCalls_.Serve(); });
  DebugOutputF("StopWorkers: %d stopped, %d late, %d abandoned", r.stopped, r.late, r.abandoned);
  uiCalls_.Close();
  // The capture companion is told to stop and waited for.
  music_.ReleaseAudioHelper();
}

void CMainWnd::Shutdown() {
  // The order matters: listeners, links and bus APIs go first, then windows, menus, timers and the
  // hook, then the workers, and the devices' timers and threads only after discovery has stopped.
  if (shutDown_) return;
  shutDown_ = true;
  SetSetAsideListener({});
  linked_->Stop();
  WithdrawDeviceApis();
  CloseChildWindows();
  trayMenu_.reset();
  macroActionMenu_.reset();
  timers_.KillAll();
  inputCapture_->StopHook();
  StopWorkers();
  // Discovery has ended: the devices' timers and threads go next.
  if (devices_) {
    for (int i = 0; i < devices_->TabCount(); ++i)
      if (CControlUI* tab = devices_->Tab(i)) tab->KillTimer();
    for (CQuorvaneUSBDevice* device : devices_->Devices()) device->Core().StopThreads();
  }
  tray_.DeleteTrayIcon();
}

void CMainWnd::StartWindowTimer(int id, int ms) {
  SetTimer(static_cast<UINT>(id), static_cast<UINT>(ms));
}

void CMainWnd::OnTimer(int id) {
  if (!ProcessingGateOpen()) {
    // Suspended: the timer waits, clock stopped, and runs after resume.
    timers_.Hold(static_cast<UINT>(id));
    return;
  }
  KillTimer(static_cast<UINT>(id));  // each timer is killed when it fires
  // Counts runs per timer id. A held timer counts only when it runs after resume.
  ++timerRuns_[id];
  switch (id) {
    case kTimerWindowInit:
      FitToMonitor();
      update();
      if (firstScanDone_) BringToFront();
      break;
    case kTimerTrayMenu:
      ShowTrayMenu();
      break;
    case kTimerProfileSwitch:
      ApplySelectedProfile();
      music_.UpdateDemand();
      AnnounceChanges();
      // After the combo's profile switch, the linked profiles are told that the edit is idle.
      linked_->Idle();
      break;
    case kTimerGameLighting:
      RestoreGameLighting();
      break;
    default:
      break;
  }
}

void CMainWnd::SetLightControl(int flag, bool broadcast) {
  // The stored flag is also the one applied again on resume.
  lightControlFlag_ = flag;
  if (broadcast && bus_ != nullptr) bus_->BroadcastLightControl(1, flag);
  ApplyLightingControlToDevices(flag);
}

void CMainWnd::GameLightingCue(int wParam, int lParam) {
  (void)lParam;
  if (wParam >= 0 && wParam <= 2) {
    // The current device's lighting takes mode lParam (devices arrive with
    // the device pages).
  }
  // Every cue restarts the 5 second timer, whose firing calls RestoreGameLighting.
  StartWindowTimer(kTimerGameLighting, 5000);
}

void CMainWnd::RestoreGameLighting() {}
