/*
 * Ties the main window's music lighting together: the constructor points the CAudioHelper's hooks
 * at OnFrame, OnConnected and OnLaunchFailed, and UpdateDemand wants the companion while any open
 * keyboard page shows the music or software effect. settings_ holds the parsed settings and style_
 * its clamped style record; background_ keeps the three slider levels, and OnConnected sends both
 * again. Spectrum and level frames are reshaped and handed to the first keyboard the Sources name.
 * After ReleaseAudioHelper, released_ keeps UpdateDemand from wanting the companion again.
 */
#include "shell/music/music_handlers.h"

#include <algorithm>

#include "devices/keyboard/keyboard_device_core.h"
#include "panels/light_control.h"
#include "panels/toolkit/container.h"
#include "panels/toolkit/progress.h"
#include "panels/toolkit/ui_types.h"
#include "platform/debug_output.h"
#include "profiles/data_folders.h"
#include "shell/lighting_handlers.h"
#include "shell/main_wnd.h"
#include "shell/msg_wnd.h"
#include "shell/music/music_wnd.h"
#include "shell/quorvane_usb_device.h"

namespace {

constexpr int kKeyboardKind = 1;
// Index 0, 1, 2 is red, green, blue in these three tables, the same component number
// OnBackgroundSlider stores in background_ and adds to audiowire::kBackgroundRed.
constexpr const wchar_t* kBackgroundSliders[3] = {L"R_light_slider", L"G_light_slider",
                                                  L"B_light_slider"};
constexpr const wchar_t* kBackgroundLabels[3] = {L"R_light_label", L"G_light_label",
                                                 L"B_light_label"};
constexpr const wchar_t* kBackgroundFormats[3] = {L"R %d", L"G %d", L"B %d"};
// The music controls of a keyboard's lighting panel, each shown with the
// effect it acts on: the music styles and the colour in silence weigh and
// fill the companion's colour levels, which the software effect shows; the
// background off is the music effect's own background.
enum class ShownWith { kMusic, kSoftware, kEither, kNotSoftware };
struct MusicControl {
  const wchar_t* name;
  ShownWith with;
};
constexpr MusicControl kMusicControls[] = {
    {L"light_music_buttons", ShownWith::kEither},
    {L"music_setting_btn", ShownWith::kSoftware},
    {L"Close_bkColor_btn", ShownWith::kMusic},
    {L"light_music_layout", ShownWith::kSoftware},
    // What the software effect has no use for gives the colour in silence
    // its place (the panel's mode rules show the speed again).
    {L"deng_fx_layout", ShownWith::kNotSoftware},
    {L"deng_7color_check", ShownWith::kNotSoftware},
};

// For a page that is not a keyboard both music and software are false, so only the kNotSoftware
// controls end up shown.
void ShowMusicControls(CQuorvaneUSBDevice& device) {
  const int effect = device.Core().GetLightInfo().SelectItem;
  const bool keyboard = device.Core().GetDeviceKind() == kKeyboardKind;
  const bool music = keyboard && effect == CKeyboardDeviceCore::kMusicEffect;
  const bool software = keyboard && effect == CKeyboardDeviceCore::kSoftwareEffect;
  for (const MusicControl& c : kMusicControls) {
    CControlUI* control = device.FindSubControl(c.name);
    bool shown = false;
    switch (c.with) {
      case ShownWith::kMusic:
        shown = music;
        break;
      case ShownWith::kSoftware:
        shown = software;
        break;
      case ShownWith::kEither:
        shown = music || software;
        break;
      case ShownWith::kNotSoftware:
        shown = !software;
        break;
    }
    if (control != nullptr && control->IsVisible() != shown) control->SetVisible(shown);
  }
  if (software) {
    if (CControlUI* speed = device.FindSubControl(L"deng_speed_layout")) speed->SetVisible(false);
  }
}

std::string UserAudioFile() { return AppDataFolder() + kAudioFileName; }
std::string ShippedAudioFile() { return DefaultDataFolder() + kAudioFileName; }

// The channel must be open: a page whose profile selects a music effect but whose device is not
// open does not keep the companion wanted.
bool PageUsesMusic(CQuorvaneUSBDevice& device) {
  CUsbDeviceCore& core = device.Core();
  return core.Channel().IsOpen() &&
         UsesMusicEffect(core.GetDeviceKind(), core.GetLightInfo().SelectItem);
}

}  // namespace

// Example: kind 1 with kSoftwareEffect gives true; kind 1 with any other effect, or any other
// kind, gives false.
bool UsesMusicEffect(int kind, int effect) {
  return kind == kKeyboardKind && (effect == CKeyboardDeviceCore::kMusicEffect ||
                                   effect == CKeyboardDeviceCore::kSoftwareEffect);
}

CMusicHandlers::CMusicHandlers(CMainWnd& window) : window_(window) {
  CAudioHelper::Hooks hooks;
  hooks.onFrame = [this](const audiowire::Frame& frame) { OnFrame(frame); };
  hooks.onConnected = [this] { OnConnected(); };
  hooks.onLaunchFailed = [this] { OnLaunchFailed(); };
  helper_.SetHooks(std::move(hooks));
}

CMusicHandlers::~CMusicHandlers() {
  CloseMusicWindow();
  ReleaseAudioHelper();
}

// ---------------------------------------------------------------------------
// The music settings

void CMusicHandlers::LoadMusicSettings() {
  // The send only reaches a connected companion; otherwise OnConnected delivers style_ when one
  // answers.
  settings_ = LoadAudioFile(UserAudioFile(), ShippedAudioFile());
  style_ = LoadAudioStyle();
  SendStyleToHelper(style_);
}

bool CMusicHandlers::ResetMusicSettings() {
  if (!ResetAudioFile(UserAudioFile(), ShippedAudioFile(), &settings_)) {
    DebugOutputF("music settings: %s not reset", UserAudioFile().c_str());
    return false;
  }
  style_ = LoadAudioStyle();
  // The companion shows the style the settings now hold.
  SendStyleToHelper(style_);
  return true;
}

bool CMusicHandlers::SaveMusicSettings() {
  if (SaveAudioFile(UserAudioFile(), settings_)) return true;
  DebugOutputF("music settings: %s not written", UserAudioFile().c_str());
  return false;
}

// Clamping keeps the record usable as an index and as slider values: a stored selection of 7
// becomes 3 and a level of -2 becomes 0.
AudioStyleRecord CMusicHandlers::LoadAudioStyle() const {
  return ClampAudioStyles(ReadAudioStyles(settings_));
}

void CMusicHandlers::StoreAudioStyle(const AudioStyleRecord& record) {
  style_ = record;
  WriteAudioStyles(settings_, record);
}

void CMusicHandlers::SendStyleToHelper(const AudioStyleRecord& record) {
  // Clamped again because the record may come straight from the music window; the clamped
  // selection keeps the index inside the styles array.
  const AudioStyleRecord held = ClampAudioStyles(record);
  const AudioStyle& s = held.styles[static_cast<size_t>(held.selected)];
  // A green level of 0 goes out as 1 (the wire's style encoding).
  if (helper_.SendStyle(s.red, s.green, s.blue)) DebugOutput("2222222222");
}

// ---------------------------------------------------------------------------
// The music window

MusicWnd* CMusicHandlers::Window() const { return static_cast<MusicWnd*>(musicWnd_.data()); }

void CMusicHandlers::CloseMusicWindow() {
  if (MusicWnd* wnd = Window()) wnd->Close(kMusicWndClosed);
}

// musicWnd_ is set before the modal run so MusicWindowOpen and CloseMusicWindow see the window
// during it; a second call meanwhile returns -1.
int CMusicHandlers::OpenMusicWindow(QWidget* owner, int scale) {
  if (MusicWindowOpen()) return -1;
  auto* wnd = new MusicWnd();
  musicWnd_ = wnd;
  wnd->SetStyles(LoadAudioStyle());
  wnd->Create(owner, L"  ", 0, UI_WNDSTYLE_EX_TOOLWINDOW);
  wnd->SetDPI(scale);
  wnd->CenterWindow();
  const int result = modalHook_ ? modalHook_(*wnd) : wnd->ShowModal();
  // The owner going away during the run takes the window with it.
  if (musicWnd_.isNull()) return kMusicWndClosed;
  const AudioStyleRecord record = wnd->Styles();
  // The pointer is cleared before deleteLater so the window counts as closed at once, while its
  // deletion waits for the event loop.
  musicWnd_ = nullptr;
  wnd->deleteLater();
  // Any other result drops the edited record; on confirmation the companion gets it first, then
  // the settings and the user file, and a failed save only shows a message.
  if (result == kMusicWndConfirmed) {
    SendStyleToHelper(record);
    StoreAudioStyle(record);
    if (!SaveMusicSettings()) window_.ShowMessage(L"message_music_save_failed", kMsgConfirmOnly);
  }
  return result;
}

// ---------------------------------------------------------------------------
// The main window's controls

void CMusicHandlers::OnNotify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName() : std::wstring();
  if (msg.sType == L"click" && name == L"music_setting_btn") {
    OpenMusicWindow(&window_, window_.UiScale());
  } else if (msg.sType == L"click" && name == L"Close_bkColor_btn") {
    ClearAudioBackground();
  } else if (msg.sType == L"valuechanged") {
    for (int c = 0; c < 3; ++c)
      if (name == kBackgroundSliders[c]) OnBackgroundSlider(msg, c);
  }
}

void CMusicHandlers::OnBackgroundSlider(TNotifyUI& msg, int component) {
  auto* slider = dynamic_cast<CSliderUI*>(msg.pSender);
  if (slider == nullptr) return;
  // Example: a slider value of 300 is kept and sent as 255; the level is stored even while no
  // companion is connected, for OnConnected to send later.
  const int value = std::clamp(slider->GetValue(), 0, 255);
  background_[static_cast<size_t>(component)] = value;
  helper_.SendMessage(audiowire::kBackgroundRed + component, value);
  // The label beside the slider, on the slider's page.
  auto* row = dynamic_cast<CContainerUI*>(slider->GetParent());
  // The label is looked up in the slider's own row, so with several device pages the one beside
  // this slider changes.
  CControlUI* label = row != nullptr ? row->FindSubControl(kBackgroundLabels[component]) : nullptr;
  if (label != nullptr) label->SetText(FormatWithNumber(kBackgroundFormats[component], value));
}

void CMusicHandlers::ClearAudioBackground() {
  // Needs both a current device and its light panel; it zeroes the background of the panel's audio
  // lighting record and stores that, leaving background_ and the sliders untouched.
  CQuorvaneUSBDevice* device = sources_.currentDevice ? sources_.currentDevice() : nullptr;
  CLightControlUI* panel = LightPanelOf(device);
  if (device == nullptr || panel == nullptr) return;
  AudioLightRecord record = panel->GetAudioLightInfo(true);
  record.BkColorR = 0;
  record.BkColorG = 0;
  record.BkColorB = 0;
  StoreAudioLighting(*device, *panel, record);
}

// ---------------------------------------------------------------------------
// The companion

void CMusicHandlers::OnLaunchFailed() {
  window_.ShowTextMessage(L"Record open failed!", kMsgConfirmOnly);
}

void CMusicHandlers::OnConnected() {
  // A companion that was started again knows nothing of what was chosen.
  SendStyleToHelper(style_);
  for (int c = 0; c < 3; ++c)
    helper_.SendMessage(audiowire::kBackgroundRed + c, background_[static_cast<size_t>(c)]);
}

void CMusicHandlers::UpdateDemand() {
  if (released_) return;
  bool wanted = false;
  if (sources_.devices) {
    // Every page is visited, not only the current one, so each gets its hook once and its controls
    // updated on every scan.
    for (CQuorvaneUSBDevice* device : sources_.devices()) {
      // A device loads its profile when it connects, and reads it again on
      // the device's or another program's word, without a notification.
      if (!device->HasStateShownHook()) {
        device->SetStateShownHook([this, alive = std::weak_ptr<int>(alive_)] {
          if (!alive.expired()) UpdateDemand();
        });
      }
      // Once one page wants music, PageUsesMusic is skipped for the rest, but ShowMusicControls
      // still runs for each.
      wanted = wanted || PageUsesMusic(*device);
      ShowMusicControls(*device);
    }
  }
  helper_.SetWanted(wanted);
}

void CMusicHandlers::ReleaseAudioHelper() {
  // released_ is set first so a state-shown hook firing later cannot reach SetWanted(true).
  released_ = true;
  helper_.ReleaseAudioHelper();
}

void CMusicHandlers::OnFrame(const audiowire::Frame& frame) {
  if (frame.type == audiowire::kSpectrumFrame) ProcessSpectrumPacket(frame.values);
  if (frame.type == audiowire::kLevelFrame) ProcessLevelPacket(frame.values);
}

void CMusicHandlers::ProcessSpectrumPacket(const std::vector<int32_t>& samples) {
  CMusicPackets::Output bands;
  if (!packets_.ProcessSpectrumPacket(samples, &bands)) return;
  // The keyboard gets all 500 floats, the 25 band levels first and zeros after; with no keyboard
  // the levels are dropped, though packets_ has already counted the packet.
  if (CUsbDeviceCore* keyboard = sources_.firstKeyboard ? sources_.firstKeyboard() : nullptr)
    keyboard->OnAudioSpectrum(bands.data(), static_cast<int>(bands.size()));
}

void CMusicHandlers::ProcessLevelPacket(const std::vector<int32_t>& levels) {
  std::array<float, audiowire::kLevelCount> values{};
  for (size_t i = 0; i < values.size() && i < levels.size(); ++i)
    values[i] = static_cast<float>(levels[i]);
  if (CUsbDeviceCore* keyboard = sources_.firstKeyboard ? sources_.firstKeyboard() : nullptr)
    keyboard->OnAudioLevels(values.data(), static_cast<int>(values.size()));
}
