#pragma once
// CMainWnd: the program's main window and the hub of its events. It is built
// from the skin resource "XML_MAIN", receives every notification of that
// skin and every menu command, the messages of other programs (through the
// program bus), the private messages of its own threads, suspend and resume,
// and routes each to the part that deals with it. It owns the worker slots,
// the queue of calls workers make to the UI thread, the tray icon and its menu.

#include <json/json.h>

#include <QPointer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/discovery_sink.h"
#include "devices/discovery_thread.h"
#include "devices/profile_write.h"
#include "devices/sync_lighting.h"
#include "panels/toolkit/menu.h"
#include "panels/toolkit/notify_pump.h"
#include "panels/toolkit/tray_icon.h"
#include "panels/toolkit/window_impl.h"
#include "platform/qt/program_bus.h"
#include "shell/applink/app_link_opener.h"
#include "shell/device_api.h"
#include "shell/device_list.h"
#include "shell/dpi_colour_picker.h"
#include "shell/input_capture.h"
#include "shell/key_panel_handlers.h"
#include "shell/language_switch.h"
#include "shell/lighting_handlers.h"
#include "shell/linked_profiles.h"
#include "shell/macro_editor_handlers.h"
#include "shell/mouse_screen_size.h"
#include "shell/music/music_handlers.h"
#include "shell/notify_routes.h"
#include "shell/settings/settings_opener.h"
#include "shell/shoot_handlers.h"
#include "shell/skins/skin_observer.h"
#include "shell/system_settings_handlers.h"
#include "shell/ui_call_queue.h"
#include "shell/ui_wake.h"
#include "shell/worker_slots.h"

class QScreen;
class CAboutWnd;
class CSkinFrame;
class CDeviceProfileUI;
class CControlUI;

// Private window messages (numbers as the program's threads and windows use them).
enum PrivateMessage : unsigned {
  WM_TRAY_ICON = 1025,
  WM_HOOK_CONTROL = 1054,
  WM_MENU_COMMAND = 1145,
  WM_SHOW_SETTING_PROGRESS = 3072,
  WM_LANGUAGE_CHANGED = 3089,
  WM_DEVICE_ARRIVED = 3090,
  WM_DEVICE_REMOVED = 3091,
  WM_OPEN_SETTINGS = 3093,
  WM_CLEAR_UPDATE_MARK = 3094,
  WM_SHOW_DEVICE_TAB = 3331,
};

// Window timers.
enum MainWndTimer : int {
  kTimerWindowInit = 1011,
  kTimerTrayMenu = 1032,
  kTimerProfileSwitch = 1055,
  kTimerGameLighting = 1066,
};

// The tray icon's id and tooltip.
inline constexpr UINT kTrayIconId = 107;
inline constexpr wchar_t kTrayToolTip[] = L"Brivo75";

// One row of the service tool's answer: a device type of the catalogue.
struct WorkToolDevice {
  std::uint32_t vendorId = 0;
  std::uint32_t productId = 0;
  std::uint32_t kind = 0;
};
// The 1024-byte answer block: 2, 3, 0, 2, the number of device types, then
// vendor id, product id and kind of each (32-bit little-endian values). Rows
// that do not fit are left out.
QByteArray BuildWorkToolAnswer(const std::vector<WorkToolDevice>& types);

// Where the tray menu opens: the point and the menu alignment for the cursor
// position, given the screen and the part of it the desktop panels leave
// free. A panel at the top opens the menu below it (Right|Top), at the left
// beside it (Left|Bottom), at the bottom or right above or beside it
// (Right|Bottom); without a panel the menu's top-left corner is at the cursor.
struct TrayMenuPlace {
  QPoint point;
  int alignment = 0;
};
TrayMenuPlace PlaceTrayMenu(const QPoint& cursor, const QRect& screen, const QRect& available);

// The message for a write to a device that did not go through: a language
// id, and for a format text ("%d") the number it takes. An empty id: nothing
// to say (everything was written, or no device was connected to write to).
// The first failing step decides: a device that did not answer (no reply,
// or the receiver saying it is out of reach) "message_text_3"; macros too
// large "message_text_16" with the number of steps; macros the device did
// not take "message_text_7"; settings or key tables it refused
// "message_text_17".
struct DeviceWriteMessage {
  std::wstring textId;
  int number = 0;
  bool format = false;
};
DeviceWriteMessage MessageForDeviceWrite(const ProfileWriteResult& result);

// The virtual window "mainpage" of the notification pump; it handles nothing.
class CMainPage : public CNotifyPump {};

class CMainWnd : public WindowImplBase,
                 public IMessageFilterUI,
                 public IQueryControlText,
                 public IToolTipCallBack,
                 public IProgramBusHandler,
                 public IDiscoverySink,
                 public CSkinReceiver {
 public:
  CMainWnd();
  ~CMainWnd() override;

  // WindowImplBase
  std::wstring GetWindowClassName() const override { return L"MainWnd"; }
  std::wstring GetSkinFile() override { return L"XML_MAIN"; }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  // The builder callback of the main skin.
  CControlUI* CreateControl(const std::wstring& className) override;
  void OnMenuCommand(const MenuCmd& cmd) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

  // IMessageFilterUI, IQueryControlText
  LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  std::wstring QueryControlText(const std::wstring& id, const std::wstring& type) override;

  // The program bus this window answers on (may be null: no bus). Its
  // scripting interface gets an object for every device page.
  void AttachProgramBus(CProgramBus* bus);
  // The scripting interface's object of a device page (null when none).
  CDeviceApi* DeviceApi(CQuorvaneUSBDevice* device) const;

  // IProgramBusHandler
  void OnInstanceMessage(int wParam, int lParam) override;
  void OnUpdateStatus(int wParam, int lParam) override;
  void OnLightControlRequest(int wParam, int lParam) override;
  QByteArray OnWorkToolQuery() override;
  BusDeviceList OnListDevices() override;
  void OnGameMessage(GameMessage which, int wParam, int lParam) override;

  // IDiscoverySink: from the discovery thread; arrivals and removals run on
  // the UI thread while the thread waits, the stop request releases it.
  bool OnInterfaceArrived(int index) override;
  bool OnInterfaceRemoved(int index) override;
  void OnFirstScanComplete() override;
  void OnStopRequested() override;
  // How discovery watches for devices (set before the window is built).
  void SetDiscoveryOptions(const DiscoveryOptions& options) { discoveryOptions_ = options; }
  // The device tabs and pages (null before "windowinit").
  CDeviceList* Devices() const { return devices_.get(); }
  // The device of the current tab (null when none).
  CQuorvaneUSBDevice* CurrentDevice() const;
  // "deng_same_mode": every connected device takes the current device's
  // effect (as far as the kinds share it) and pauses its own lighting; the
  // synchronised lighting thread shows it on all of them.
  void ApplyLightingToAll();
  CSyncLighting& SyncLighting() { return syncLighting_; }
  CLightingHandlers& Lighting() { return lighting_; }
  // Music lighting: the capture companion, the music styles and window.
  CMusicHandlers& Music() { return music_; }
  // Whether the first complete scan has shown the window.
  bool FirstScanDone() const { return firstScanDone_; }

  // Profiles linked to an application: after a link was made or removed the
  // pages switch as the links now say, and the application in front is
  // watched while any page has a link.
  void ProfileLinksChanged();
  // How the application in front is learnt ("none" while no profile is
  // linked), and its identity now ("" when unknown or not watched).
  FrontAppMethod FrontMethod() const;
  std::string FrontIdentityNow() const;
  // The watcher of the application in front (tests give a fake one; set
  // before the first link is read). Empty: the desktop's own.
  using FrontWatcherFactory = std::function<std::unique_ptr<IFrontAppWatcher>()>;
  void SetFrontWatcherFactory(FrontWatcherFactory factory) {
    frontWatcherFactory_ = std::move(factory);
  }
  CLinkedProfiles& LinkedProfiles() { return *linked_; }

  // logind: true before the system sleeps, false after resume.
  void OnPrepareForSleep(bool suspending);
  // The private messages; false when the message is not one of them or the
  // processing gate is closed.
  bool HandlePrivateMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam);

  // Operations offered to the other parts of the program.
  void BringToFront();
  void ToggleFromTray();
  void FitToMonitor();
  void CloseChildWindows();
  void SetEditLock(bool lockList, bool idle);
  // The tray menu from "menu.xml" at the cursor, placed by the desktop
  // panel's edge; a menu still open is deleted first.
  void ShowTrayMenu();
  // Shows the texts and tooltips of the skin in the language just loaded.
  void RefreshLanguageTexts();
  // Shows language `index` of Language.config in every open window and
  // remembers the choice (the settings window's language list and message
  // 3089 come here). The language shown already changes nothing.
  CLanguageSwitch::Outcome ApplyLanguage(int index);
  CLanguageSwitch& Language() { return language_; }
  // A language id as display text, through the hidden label "str_test".
  std::wstring LanguageText(const std::wstring& id);
  // A message box owned by this window, at its scale; 1 when confirmed.
  int ShowMessage(const std::wstring& textId, int buttons);
  // A format text (a language id with one "%d") filled with n and shown.
  int ShowFormatMessage(const std::wstring& formatId, int n, int buttons = 0);
  // Replaces the message box (tests): gets the text as shown (a language id
  // for ShowMessage) and returns the answer. Empty: the message box again.
  using MessageHook = std::function<int(const std::wstring& text, int buttons)>;
  void SetMessageHook(MessageHook hook) { messageHook_ = std::move(hook); }
  // A message box with finished text (not a language id); 1 when confirmed.
  int ShowTextMessage(const std::wstring& text, int buttons);
  // Shows the message of a device write that did not go through
  // (MessageForDeviceWrite); false when one was shown.
  bool ReportDeviceWrite(const ProfileWriteResult& result);
  // A message box with the language id's text and the detail under it.
  void ShowDetailMessage(const std::wstring& textId, const std::string& detail);
  // The shooting-assist panel's handlers.
  CShootHandlers& ShootPanel() { return shoot_; }
  // The macro editor's handlers (recording, name operations, hook messages).
  CMacroEditorHandlers& MacroEditor() { return macroEditor_; }
  // "DPI_color_option_" + stage: the colour picker for that DPI stage of the
  // current device, when it is a mouse and no picker is open; a confirmed
  // colour goes to the stage's swatch, the profile and the mouse. Returns
  // the picker's result, or -1 when none was opened.
  int OpenColourPicker(int stage);
  // The DPI stage colour picker (its modal run can be replaced in tests).
  CDpiColourPicker& ColourPicker() { return colourPicker_; }
  // The settings window with the update entries of the program and the
  // connected devices: beside this window ("setbtn") or centred (the menu
  // and message 3093); nothing while it is open.
  void OpenSettingsWindow(bool centred);
  // The settings window's opener (its modal run can be replaced in tests).
  CSettingsWindowOpener& SettingsWindow() { return settings_; }
  // The "Link to application" dialog's opener (its modal run and its lists
  // can be replaced in tests).
  CAppLinkOpener& AppLinkDialog() { return appLink_; }

  // The skin observer's broadcast: "root" shows the colour or the picture.
  // Returns 1.
  int Receive(SkinChangedParam param) override;
  // The background kept in main.ini, shown at start when it can be.
  void ApplyStoredSkin();
  // The About window, run modally; nothing while it is open already.
  void OpenAboutWindow();
  // The open About window and skin picker (null when none).
  CAboutWnd* AboutWindow() const;
  CSkinFrame* SkinFrame() const;

  // Stops the worker threads (bounded, serving their calls to the UI
  // thread). Safe to call more than once; the first call does the work.
  void StopWorkers();
  // The whole shutdown of the window: child windows, workers, tray icon.
  // Runs once, whether the window closed or the program was told to quit.
  void Shutdown();

  // The key assignment panel's handlers (also the way in for captured keys).
  CKeyPanelHandlers& KeyPanel() { return keyPanel_; }
  CWorkerSlots& WorkerSlots() { return slots_; }
  CUiCallQueue& UiCalls() { return uiCalls_; }
  // Key capture and macro recording: the hook bridge, its message router
  // (the receivers of captured keys and buttons) and StartHook/StopHook.
  CInputCapture& InputCapture() { return *inputCapture_; }
  CTrayIcon& TrayIcon() { return tray_; }
  CMenuWnd* TrayMenu() const { return trayMenu_.get(); }
  CMenuWnd* MacroActionMenu() const { return macroActionMenu_.get(); }

  // The primary screen's size the mice's settings blocks carry.
  const CMouseScreenSize& ScreenSize() const { return screenSize_; }

  // The processing gate (process-wide): 0 while the system is suspended.
  static bool ProcessingGateOpen() { return processingGate_.load() != 0; }
  int LightControlFlag() const { return lightControlFlag_; }
  int UiScale() const { return uiScale_; }
  // The window timer is set (running, or held while the system is suspended).
  bool TimerActive(int id) const { return HasTimer(static_cast<UINT>(id)); }
  // Its expiry came while the system was suspended; it runs after resume.
  bool TimerHeld(int id) const { return timers_.IsHeld(static_cast<UINT>(id)); }
  // How often the window timer's expiry was handled.
  int TimerRunCount(int id) const {
    auto it = timerRuns_.find(id);
    return it != timerRuns_.end() ? it->second : 0;
  }
  unsigned BringToFrontCount() const { return bringToFrontCount_; }
  int EditState() const { return editState_; }
  // How often each routed handler ran and the number it got last (for the
  // debug output and tests).
  int HandledCount(NotifyTarget target) const { return handled_[Index(target)]; }
  int LastNumber() const { return lastNumber_; }
  // The title-bar button of that name as looked up after the build.
  CControlUI* WindowButton(const std::wstring& name) const;

 private:
  static size_t Index(NotifyTarget t) { return static_cast<size_t>(t); }
  void OnWindowInit();
  void Route(NotifyTarget target, TNotifyUI& msg, int number);
  void UpdateNoDeviceNotice();
  bool AnyDeviceTabVisible() const;
  void ShowMacroActionMenu();
  void StartWindowTimer(int id, int ms);
  void OnTimer(int id);
  // A screen came, went or changed: the window is fitted to its monitor again.
  void WatchScreen(QScreen* screen);
  void OnDisplayChanged();
  // The primary screen's size again: a new one goes to every mouse and is
  // written to the connected ones.
  void UpdateScreenSize();
  void SetLightControl(int flag, bool broadcast);
  void GameLightingCue(int wParam, int lParam);
  void RestoreGameLighting();

  // Window and title bar.
  void OnCloseButton();
  void OnNoDeviceOk();
  void OnLightControlToggle(CControlUI* sender);
  // Handlers of later parts of the program (device list, devices, panels):
  // each is reached through the routing tables and waits for its part.
  void OnSkinPicker();
  void CloseAboutAndSkinPicker();
  void OnSettingsWindow() { OpenSettingsWindow(false); }
  void OnSystemDeviceSettings(int number);
  // "default_btn": after a confirmation the current device takes its
  // default profile and writes its keys and settings.
  void OnRestoreDefaults();
  void OnProfileReset();
  void OnDeviceTabSelected();
  void OnPreviousDevice();
  void OnNextDevice();
  // An operation tab: the current device shows function page `page` (1 to
  // 8) and its profile bar marks the tab.
  void OnFunctionPage(int page);
  void OnSameMode() { lighting_.SameMode(); }
  void OnProfileBar(TNotifyUI& msg);
  // "gamemodebtn" and the bar's "device_link_btn": the link dialog of the
  // current device's selected profile; nothing without a device page.
  void OnAppLink();
  // The profile bar of the current device page (null when none).
  CDeviceProfileUI* CurrentProfileBar() const;
  // A write of the bar failed: the message box says why under the heading
  // (a language id; nothing for a refusal).
  void ReportProfileFailure(const CDeviceProfileUI& bar,
                            const wchar_t* heading = L"message_text_profile_write");
  // Stored files that did not read were moved aside: one message names all
  // of them once the window shows (queued, so that any number of files moved
  // in one go give one message).
  void PostSetAsideReport();
  void ReportSetAsideFiles();
  // The scripting interface: a page's object made and offered on the bus;
  // all of them withdrawn; the signals for what changed on every page.
  void AddDeviceApi(CQuorvaneUSBDevice& device);
  void WithdrawDeviceApis();
  void AnnounceChanges();
  // The current device takes the bar's selected profile and writes it.
  void ReloadCurrentProfile();
  void OnKeyButton(int number) { keyPanel_.OnKeyButton(number); }
  void OnKeyPanel(TNotifyUI& msg) { keyPanel_.OnNotify(msg); }
  void OnLightingPanel(TNotifyUI& msg) { lighting_.OnNotify(msg); }
  void OnSystemSettings(TNotifyUI& msg) { systemSettings_.OnNotify(msg); }
  void OnMacroEditor(TNotifyUI& msg) { macroEditor_.OnNotify(msg); }
  void OnShootPanel(TNotifyUI& msg) { shoot_.OnNotify(msg); }
  // The headset's audio and voice changer panels of the current page.
  void OnHeadsetPanel(TNotifyUI& msg, const RouteResult& route);
  void OnMusicLighting(TNotifyUI& msg) { music_.OnNotify(msg); }
  void OnMacroActionMenu(const MenuCmd& cmd) { macroEditor_.OnMenuCommand(cmd.szName); }
  void OnAboutWindow() { OpenAboutWindow(); }
  void ApplyLightingControlToDevices(int flag) { (void)flag; }
  void OnDeviceArrived(std::intptr_t index);
  void OnDeviceRemoved(std::intptr_t index);
  void StartDiscovery();
  void OnShowDeviceTab(std::intptr_t index, bool show);
  void OnHookControl(bool install) { inputCapture_->OnHookControl(install); }
  void OnLanguageChanged(int index) { ApplyLanguage(index); }
  // The pages, the main window and the other open windows show the texts
  // of the language just loaded.
  void RefreshAfterLanguageChange();
  void ApplySelectedProfile();
  // The application in front and the method, as the bus shows them.
  void AnnounceFrontApp();
  std::unique_ptr<IFrontAppWatcher> MakeFrontWatcher(std::vector<DesktopApp> apps) const;

  static std::atomic<int> processingGate_;
  CUiCallQueue uiCalls_;
  CUiWake uiWake_;
  CWorkerSlots slots_;
  CMainPage mainPage_;
  CProgramBus* bus_ = nullptr;
  CTrayIcon tray_;
  std::unique_ptr<CMenuWnd> trayMenu_;
  std::unique_ptr<CMenuWnd> macroActionMenu_;
  std::map<std::wstring, CControlUI*> windowButtons_;
  CControlUI* strTest_ = nullptr;
  std::array<int, static_cast<size_t>(NotifyTarget::kTargetCount)> handled_{};
  std::map<int, int> timerRuns_;
  int lastNumber_ = -1;
  int lightControlFlag_ = 1;
  int uiScale_ = 96;
  int editState_ = 1;
  bool displayChanged_ = false;
  bool fitQueued_ = false;
  unsigned bringToFrontCount_ = 0;
  std::unique_ptr<CDeviceList> devices_;
  // The scripting interface of each device page; the bus's objects are
  // withdrawn before these go.
  std::map<CQuorvaneUSBDevice*, std::unique_ptr<CDeviceApi>> deviceApis_;
  MessageHook messageHook_;
  CMacroEditorHandlers macroEditor_{*this};
  CSyncLighting syncLighting_;
  CSystemSettingsHandlers systemSettings_{[this] { return CurrentDevice(); }};
  CMouseScreenSize screenSize_;
  CLightingHandlers lighting_{*this};
  CMusicHandlers music_{*this};
  DiscoveryOptions discoveryOptions_;
  bool firstScanDone_ = false;
  std::atomic<bool> setAsideReportPosted_{false};
  bool reportingSetAside_ = false;
  bool workersStopped_ = false;
  bool shutDown_ = false;
  CKeyPanelHandlers keyPanel_{*this};
  // The message: the language id's text, and the detail under it.
  CShootHandlers shoot_{[this] { return CurrentDevice(); },
                        [this](const std::wstring& textId, const std::string& detail) {
                          ShowDetailMessage(textId, detail);
                        },
                        this};
  CDpiColourPicker colourPicker_;
  QPointer<CAboutWnd> aboutWnd_;
  QPointer<CSkinFrame> skinFrame_;
  CSettingsWindowOpener settings_;
  CAppLinkOpener appLink_;
  std::unique_ptr<CInputCapture> inputCapture_;
  CLanguageSwitch language_;
  FrontWatcherFactory frontWatcherFactory_;
  std::unique_ptr<CLinkedProfiles> linked_;
};
