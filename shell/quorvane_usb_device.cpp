/*
 * Implements the common device page: it owns a device core, binds the picture's numbered key and
 * light buttons and the profile, key and light panels to that core, and shows the core's state.
 * The constructor makes the core report to the page and send power status to the power control;
 * the destructor stops the core's threads before unhooking them. InitPage scopes the option groups
 * and then binds the controls, and light-only pages use the same binders through
 * BindLightOnlyPage. State shows asked for off the page's thread, and all tab timers, are folded
 * into one queued call each that runs on the page's thread.
 */
#include "shell/quorvane_usb_device.h"

#include <QMetaObject>
#include <QRegion>
#include <QThread>
#include <array>
#include <cwctype>

#include "devices/device_kind.h"
#include "panels/controls/device_key_button.h"
#include "panels/controls/device_option.h"
#include "panels/controls/device_power.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"
#include "panels/key_set_lists.h"
#include "panels/light_control.h"
#include "profiles/small_config.h"
#include "shell/notify_routes.h"  // EqualNoCase

namespace {

// The brightness and speed sliders run over levels 0 to 4.
constexpr int kLightLevels = 4;

}  // namespace

// Splits a name such as "key_12" at its last underscore into the prefix "key_" (underscore kept)
// and the number 12. It fails when there is no underscore, when nothing or more than 9 characters
// follow it, or when any of them is not a decimal digit; at most 9 digits keeps the value within
// int and never negative.
bool SplitNumberedName(const std::wstring& text, std::wstring* prefix, int* number) {
  const size_t underscore = text.rfind(L'_');
  if (underscore == std::wstring::npos) return false;
  const std::wstring digits = text.substr(underscore + 1);
  if (digits.empty() || digits.size() > 9) return false;
  int value = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + (c - L'0');
  }
  *prefix = text.substr(0, underscore + 1);
  *number = value;
  return true;
}

// With no core given, a plain CUsbDeviceCore is made, so core_ is never null after construction.
CQuorvaneUSBDevice::CQuorvaneUSBDevice(std::unique_ptr<CUsbDeviceCore> core, QWidget* parent)
    : CHorizontalLayoutUI(parent),
      core_(core ? std::move(core) : std::make_unique<CUsbDeviceCore>()) {
  core_->SetPageSink(this);
  // The handler reads power_ at each status, so statuses that arrive before SetPowerControl sets a
  // control are not shown.
  core_->SetPowerStatusHandler([this](const PowerStatus& status) {
    if (power_) power_->ShowBattery(status.bytes.data(), status.bytes.size());
  });
}

CQuorvaneUSBDevice::~CQuorvaneUSBDevice() {
  // The threads go first: nothing they use may be freed while they run, and
  // none may call the sink of a page that is going away.
  core_->StopThreads();
  // Cleared only after the threads have stopped, so that the core keeps no pointer into this page.
  core_->SetPageSink(nullptr);
  core_->SetPowerStatusHandler({});
  if (registered_ && GetManager()) GetManager()->RemoveNotifier(this);
}

void CQuorvaneUSBDevice::RegisterNotifier() {
  // Registers at most once; registered_ holds AddNotifier's result, so a registration that failed
  // is tried again on the next call.
  if (!registered_ && GetManager()) registered_ = GetManager()->AddNotifier(this);
}

void CQuorvaneUSBDevice::InitPage() {
  ScopeOptionGroups();
  BindPageControls();
}

// Appends "@pageN" to every non-empty option group among the page's descendants, so a group named
// "rate" on two pages becomes "rate@page1" and "rate@page2", two separate groups. groupsScoped_
// makes it run once per page, even though both InitPage and BindLightOnlyPage call it.
void CQuorvaneUSBDevice::ScopeOptionGroups() {
  if (groupsScoped_) return;
  groupsScoped_ = true;
  // One number a page, for the life of the program (UI thread only).
  static int pages = 0;
  const std::wstring scope = L"@page" + std::to_wstring(++pages);
  for (CControlUI* control : findChildren<CControlUI*>()) {
    auto* option = dynamic_cast<COptionUI*>(control);
    if (option != nullptr && !option->GetGroup().empty())
      option->SetGroup(option->GetGroup() + scope);
  }
}

// The base page loads and shows the profile but writes nothing, and so reports connected as false.
ProfileWriteResult CQuorvaneUSBDevice::SwitchToProfile(const std::string& uuid) {
  core_->SetProfileUuid(uuid);
  core_->LoadProfile();
  core_->ApplyStateToPage();
  ProfileWriteResult nothingWritten;
  nothingWritten.connected = false;
  return nothingWritten;
}

ProfileWriteResult CQuorvaneUSBDevice::ApplyProfile(const std::string& uuid) {
  CDeviceProfileUI* bar = ProfileBar();
  // An empty uuid falls back to the profile bar's current one, or to an empty id when the page has
  // no bar.
  const std::string id = !uuid.empty() ? uuid : (bar ? bar->GetCurrentUUID() : std::string());
  const ProfileWriteResult result = core_->ApplyProfile(id);
  // The state is shown and the hook told whatever the write's result.
  ShowStateAndTell();
  return result;
}

ProfileWriteResult CQuorvaneUSBDevice::ReloadAfterReset() {
  core_->LoadProfile();
  core_->ApplyStateToPage();
  // The key editor is hidden after the reset, so ReloadKeyPanel leaves the panel alone until the
  // editor is shown again.
  if (CKeySetControlUI* panel = KeyPanel())
    if (CControlUI* editor = panel->EditorLayout()) editor->SetVisible(false);
  return core_->WriteProfileToDevice(true);
}

void CQuorvaneUSBDevice::SetKeyCount(int count) {
  core_->SetKeyCount(count);
  // Each table is sized to the count the core keeps after the call and emptied to null; the
  // binders fill it.
  keyButtons_.assign(static_cast<size_t>(core_->KeyCount()), nullptr);
}

void CQuorvaneUSBDevice::SetLightCount(int count) {
  core_->SetLightCount(count);
  lightButtons_.assign(static_cast<size_t>(core_->LightCount()), nullptr);
}

CDeviceKeyButtonUI* CQuorvaneUSBDevice::KeyButton(int key) const {
  // Out-of-range numbers and slots that no button filled both give null.
  if (key < 0 || key >= KeyCount()) return nullptr;
  return keyButtons_[static_cast<size_t>(key)];
}

CDeviceKeyButtonUI* CQuorvaneUSBDevice::LightButton(int light) const {
  if (light < 0 || light >= LightCount()) return nullptr;
  return lightButtons_[static_cast<size_t>(light)];
}

void CQuorvaneUSBDevice::BindPageControls() {
  // Without a display name the page binds nothing and both button tables are emptied.
  if (core_->DisplayName().empty()) {
    SetKeyCount(0);
    SetLightCount(0);
    return;
  }
  // Slots are nulled so that no button from an earlier binding survives a rebind; only the page's
  // direct children are searched for the first "SelectPanel".
  for (auto& button : keyButtons_) button = nullptr;
  for (auto& button : lightButtons_) button = nullptr;
  selectPanel_ = nullptr;
  auto* panel = [this]() -> CContainerUI* {
    for (int i = 0; i < GetCount(); ++i) {
      CControlUI* child = GetItemAt(i);
      if (child && child->GetClass() == L"SelectPanel") return dynamic_cast<CContainerUI*>(child);
    }
    return nullptr;
  }();
  BindButtonsOf(panel);
}

// Binds the panel's direct children of class DeviceKeyButton. A button named "key_N" (prefix in
// any case) fills key slot N, and one whose user data is "light_N" (exact case) fills light slot
// N, so one button can be both. Numbers at or past the counts are skipped, and when two buttons
// carry the same number the later one wins.
void CQuorvaneUSBDevice::BindButtonsOf(CContainerUI* panel) {
  if (!panel) return;
  if (!selectPanel_) selectPanel_ = panel;
  for (int i = 0; i < panel->GetCount(); ++i) {
    CControlUI* child = panel->GetItemAt(i);
    if (!child || child->GetClass() != L"DeviceKeyButton") continue;
    auto* button = dynamic_cast<CDeviceKeyButtonUI*>(child);
    if (!button) continue;
    std::wstring prefix;
    int number = 0;
    if (SplitNumberedName(button->GetName(), &prefix, &number) && EqualNoCase(prefix, L"key_") &&
        number < KeyCount())
      keyButtons_[static_cast<size_t>(number)] = button;
    if (SplitNumberedName(button->GetUserData(), &prefix, &number) && prefix == L"light_" &&
        number < LightCount()) {
      lightButtons_[static_cast<size_t>(number)] = button;
      // Bound light buttons start lit at full brightness until a frame repaints them.
      button->SetLightColor(0xFFFFFF);
      button->SetLightBrightness(255);
      button->SetLight(true);
    }
  }
}

void CQuorvaneUSBDevice::BindProfileBar() {
  profileBar_ = dynamic_cast<CDeviceProfileUI*>(FindSubControl(L"DeviceProfileItem"));
  if (profileBar_) {
    profileBar_->SetDeviceType(core_->GetDeviceKind());
    profileBar_->SetFolders(core_->GetUserDeviceFolder(), core_->GetDefaultProfilePath());
    profileBar_->InitProfiles();
    // The core's profile follows the bar's current uuid; the name lists are refreshed even when
    // the page has no bar.
    profileBar_->SelectOperationTab(1);
    core_->SetProfileUuid(profileBar_->GetCurrentUUID());
  }
  core_->RefreshNameLists();
}

void CQuorvaneUSBDevice::BindKeyPanel() {
  keyPanel_ = dynamic_cast<CKeySetControlUI*>(FindSubControl(L"KeySetControlItem"));
  if (!keyPanel_) return;
  keyPanel_->Bind();
  keyPanel_->SetDeviceKind(core_->GetDeviceKind());
  // The editor starts hidden; ReloadKeyPanel only refreshes the panel while it is visible.
  if (CControlUI* editor = keyPanel_->EditorLayout()) editor->SetVisible(false);
  keyPanel_->SetMainWindow(MainWindow());
  keyPanel_->FillMacros(core_->MacroNames());
}

void CQuorvaneUSBDevice::BindLightPanel(const std::vector<std::wstring>& modeNames,
                                        const std::vector<bool>& visible) {
  lightPanel_ = dynamic_cast<CLightControlUI*>(FindSubControl(L"LightControlItem"));
  if (!lightPanel_) return;
  lightPanel_->SetDeviceKind(core_->GetDeviceKind());
  lightPanel_->FillModes(modeNames, visible, kLightLevels, kLightLevels);
}

// Binds a page that has lights but no keys: buttons are looked for under the named picture control
// rather than a "SelectPanel", and the mode names are read from default_light.json in the core's
// default data folder at table index lightTableIndex.
void CQuorvaneUSBDevice::BindLightOnlyPage(const wchar_t* picture, int lights,
                                           int lightTableIndex) {
  ScopeOptionGroups();
  RegisterNotifier();
  if (core_->DisplayName().empty()) {
    SetLightCount(0);
    return;
  }
  SetKeyCount(0);
  SetLightCount(lights);
  selectPanel_ = nullptr;
  BindButtonsOf(dynamic_cast<CContainerUI*>(FindSubControl(picture)));
  BindProfileBar();
  LightingNames names;
  ReadDefaultLightNames(core_->GetDefaultDataFolder() + "default_light.json", lightTableIndex,
                        names);
  BindLightPanel(names.modeNames, names.modeVisible);
  ShowLighting();
}

void CQuorvaneUSBDevice::ShowKeysAndLighting() {
  core_->RefreshNameLists();
  RefreshKeyLabels();
  // The panel offers the library's macros and shows the chosen key as the
  // profile now has it.
  if (keyPanel_ && keyPanel_->MacroNames() != core_->MacroNames())
    keyPanel_->FillMacros(core_->MacroNames());
  ReloadKeyPanel();
  ShowLighting();
}

std::wstring CQuorvaneUSBDevice::LabelOfCode(const AssignmentCode& code) const {
  const uint8_t p1 = code.p1;
  const uint8_t p2 = code.p2;
  switch (code.type) {
    case 0x00:
    case 0x20: {
      // 20.00.00 is "no key" (the layout table's spare numbers carry it).
      if (p1 == 0 && p2 == 0) return LabelText(L"close_text");
      // When the whole code has no name, the label is built from p1's modifier bits, lowest bit
      // first, and then the key in p2. For p1 = 0x05 the names of 20.01.00 and 20.04.00 are joined
      // by "+", followed by the name of 20.00.p2; unnamed parts are skipped, so the result can be
      // empty.
      std::wstring label = NameOfKeyCode(0x20, p1, p2);
      if (!label.empty()) return label;
      // Modifiers and a key: their names joined by "+".
      for (int bit = 0; bit < 8; ++bit) {
        if ((p1 & (1 << bit)) == 0) continue;
        const std::wstring modifier = NameOfKeyCode(0x20, static_cast<uint8_t>(1 << bit), 0);
        if (modifier.empty()) continue;
        if (!label.empty()) label += L"+";
        label += modifier;
      }
      const std::wstring key = p2 != 0 ? NameOfKeyCode(0x20, 0, p2) : std::wstring();
      if (!key.empty()) label += (label.empty() ? L"" : L"+") + key;
      return label;
    }
    case 0x10:
      switch (p1) {
        case 0x01:
          return LabelText(L"mouse_key_left");
        case 0x04:
          return LabelText(L"mouse_key_middle");
        case 0x02:
          return LabelText(L"mouse_key_right");
        case 0x10:
          return LabelText(L"mouse_key_forward");
        case 0x08:
          return LabelText(L"mouse_key_back");
        default:
          return {};
      }
    case 0x11:
      return LabelText((p2 & 0x80) ? L"mouse_key_right_Swing" : L"mouse_key_left_Swing");
    case 0x12:
      return LabelText((p2 & 0x80) ? L"mouse_key_down_Swing" : L"mouse_key_up_Swing");
    case 0x13:
      return p1 == 1   ? LabelText(L"mouse_key_DPI_add")
             : p1 == 2 ? LabelText(L"mouse_key_DPI_sub")
             : p1 == 3 ? LabelText(L"mouse_key_DPI_loop")
                       : L"";
    case 0x14:
      return LabelText(L"mouse_key_fire_key");
    case 0x16:
      return LabelText(L"mouse_key_DPI_shift");
    case 0x23:
      return p1 == 0 && p2 == 0 ? LabelText(L"show_window") : L"";
    case 0x40:
      return p1 == 1   ? LabelText(L"system_power")
             : p1 == 2 ? LabelText(L"system_sleep")
             : p1 == 4 ? LabelText(L"system_wake_up")
                       : L"";
    case 0x70:
    case 0x71: {
      // p1 indexes the core's macro names; an index past the end gives an empty label.
      const auto& names = core_->MacroNames();
      return p1 < names.size() ? names[p1] : L"";
    }
    case 0xA0:
    case 0xD0:
      // Only p1 values 2 and 0 of type 0xA0 have fixed labels; the other 0xA0 codes and every 0xD0
      // code are named by NameOfKeyCode.
      if (code.type == 0xA0 && p1 == 2) return LabelText(L"mouse_key_smart_key");
      if (code.type == 0xA0 && p1 == 0) return LabelText(L"close_text");
      return NameOfKeyCode(code.type, p1, p2);
    case 0x22:
    case 0x30: {
      // Type 0x22 is looked up among the shortcut rows and 0x30 among the media rows; a code found
      // in neither gives an empty label.
      const auto rows = code.type == 0x22 ? ShortcutRows() : MediaRows();
      const int row = FindListRow(rows, code);
      return row >= 0 ? LabelText(rows[static_cast<size_t>(row)].languageId) : L"";
    }
    case 0x15:
    case 0x21:
    case 0x50:
    case 0x60:
    case 0xB0:
    case 0xC0:
      // An empty label leaves the button with the label it already has.
      return {};
    default:
      return L"关闭";
  }
}

// Re-selecting the selected key makes the panel reload its assignment; nothing happens while the
// editor is hidden or no key is selected.
void CQuorvaneUSBDevice::ReloadKeyPanel() {
  CKeySetControlUI* panel = KeyPanel();
  if (panel == nullptr || panel->EditorLayout() == nullptr || !panel->EditorLayout()->IsVisible())
    return;
  if (SelectedKey() < 0) return;
  SetSelectedKey(SelectedKey());
}

void CQuorvaneUSBDevice::ShowLighting() {
  CLightControlUI* panel = LightPanel();
  if (panel == nullptr) return;
  // Of the four words only the first three go to the panel.
  const std::array<uint32_t, 4> words = LightInfoWords(core_->GetLightInfo());
  panel->SetLightInfo(words[0], words[1], words[2]);
  const std::array<uint32_t, 3> audio = AudioLightWords(core_->GetAudioLightInfo());
  panel->SetAudioLightInfo(audio[0], audio[1], static_cast<uint8_t>(audio[2]));
}

void CQuorvaneUSBDevice::ReloadProfileList() {
  CDeviceProfileUI* bar = ProfileBar();
  if (bar == nullptr) return;
  bar->InitProfiles();
  core_->SetProfileUuid(bar->GetCurrentUUID());
}

void CQuorvaneUSBDevice::PushLightFrame() {
  if (core_->IsSoftwareLighting()) {
    // When the picture shows no preview (ShowsLightPreview false), a frame of default colours, one
    // per light button, is painted instead of the core's snapshot.
    const PreviewFrame frame =
        ShowsLightPreview() ? core_->PreviewSnapshot() : PreviewFrame(lightButtons_.size());
    const size_t count = std::min(frame.size(), lightButtons_.size());
    // The caps whose colour or brightness changed are repainted together,
    // with one update of the picture they lie on: a few caps as their own
    // rects, many (an animated effect) as the span they cover, so that the
    // window flushes one rect rather than one per cap.
    constexpr int kMostSeparateRects = 8;
    QWidget* picture = nullptr;
    QRegion changed;  // the first few caps' rects; beyond them only the span counts
    QRect span;
    int changedCount = 0;
    for (size_t i = 0; i < count; ++i) {
      CDeviceKeyButtonUI* button = lightButtons_[i];
      if (!button || !button->IsVisible()) continue;
      const PreviewColour& c = frame[i];
      // The button packs red | blue << 8 | green << 16.
      if (!button->SetLightState(uint32_t{c.red} | uint32_t{c.blue} << 8 | uint32_t{c.green} << 16,
                                 c.brightness))
        continue;
      QWidget* parent = button->parentWidget();
      if (picture == nullptr) picture = parent;
      // The picture is the parent of the first changed button; changed buttons on any other parent
      // repaint on their own.
      if (parent != nullptr && parent == picture) {
        span |= button->geometry();
        if (++changedCount <= kMostSeparateRects) changed |= button->geometry();
      } else {
        button->update();
      }
    }
    if (picture != nullptr && changedCount > 0) {
      // For example 3 changed caps update as a region of 3 rects, while 20 changed caps update the
      // one rectangle that covers them all.
      if (changedCount <= kMostSeparateRects)
        picture->update(changed);
      else
        picture->update(span);
    }
  }
  // The core's frame is pushed on every call, with software lighting or without.
  core_->PushLightFrame();
}

void CQuorvaneUSBDevice::ShowChosenKey() {
  // The chosen key is only marked in mode 2; -1 matches no key, so every mark is cleared in the
  // other modes.
  const int chosen = core_->GetFunctionSwitchMode() == 2 ? SelectedKey() : -1;
  for (int key = 0; key < KeyCount(); ++key)
    if (CDeviceKeyButtonUI* button = KeyButton(key)) button->SetChosen(key == chosen);
}

void CQuorvaneUSBDevice::SetFunctionSwitchMode(int mode) {
  // The core keeps the mode as asked for; the remap of 4 to 7 below only affects which tabs are
  // shown.
  core_->SetFunctionSwitchMode(mode);
  ShowChosenKey();
  if (!switchesLooked_) {
    functionSwitch_ = dynamic_cast<CTabLayoutUI*>(FindSubControl(L"device_function_switch"));
    keyFunctionSwitch_ = dynamic_cast<CTabLayoutUI*>(FindSubControl(L"device_key_function_switch"));
    // The lookup is repeated on later calls until at least one of the two tabs has been found.
    switchesLooked_ = functionSwitch_ || keyFunctionSwitch_;
  }
  auto show = [](CTabLayoutUI* tab, int page) {
    if (tab) tab->SelectItem(page);
  };
  const int kind = core_->GetDeviceKind();
  // Mode 4 shows tab 3 only for keyboards and mice; other kinds show the pages of mode 7 instead.
  if (mode == 4 && kind != kKindKeyboard && kind != kKindMouse) mode = 7;
  switch (mode) {
    case 2:
    case 6:
      show(functionSwitch_, 0);
      show(keyFunctionSwitch_, 1);
      break;
    case 3:
    case 8:
      show(functionSwitch_, 1);
      break;
    case 4:
      show(functionSwitch_, 3);
      break;
    case 7:
      show(functionSwitch_, 0);
      show(keyFunctionSwitch_, 2);
      break;
    case 5:
      show(functionSwitch_, 2);
      break;
    default:
      show(functionSwitch_, 0);
      show(keyFunctionSwitch_, 0);
      break;
  }
}

void CQuorvaneUSBDevice::SetPowerControl(CMpDevicePowerUI* power) {
  power_ = power;
  if (power_) power_->ShowLayout(core_->IsBatteryPresent());
}

void CQuorvaneUSBDevice::SetBatteryPresent(bool present) {
  core_->SetBatteryPresent(present);
  if (power_) power_->ShowLayout(present);
}

// Callable from any thread. Timers are collected by id, a later ms replacing an earlier one, and
// only the first call since the last drain queues a call. ArmTabTimer(1,100), (2,50), (1,200)
// before the drain give one queued call that arms timer 1 at 200 ms and timer 2 at 50 ms.
void CQuorvaneUSBDevice::ArmTabTimer(int id, int ms) {
  {
    std::lock_guard<std::mutex> lock(timersLock_);
    queuedTimers_[id] = ms;
    if (timersQueued_) return;
    timersQueued_ = true;
  }
  // Queued to this page's thread; a call still queued when the page goes is
  // dropped with it.
  QMetaObject::invokeMethod(
      this, [this] { ArmQueuedTimers(); }, Qt::QueuedConnection);
}

void CQuorvaneUSBDevice::ArmQueuedTimers() {
  std::map<int, int> timers;
  {
    std::lock_guard<std::mutex> lock(timersLock_);
    // Swapping under the lock hands the batch over and resets timersQueued_, so timers armed while
    // this loop runs queue a fresh call; without a tab_ the drained timers are dropped.
    timers.swap(queuedTimers_);
    timersQueued_ = false;
  }
  if (!tab_) return;
  for (const auto& [id, ms] : timers) tab_->SetTimer(static_cast<UINT>(id), static_cast<UINT>(ms));
}

void CQuorvaneUSBDevice::ShowStateAndTell() {
  ShowStateNow();
  if (stateShownHook_) stateShownHook_();
}

void CQuorvaneUSBDevice::ShowDeviceState() {
  // On the page's own thread the state is shown at once.
  if (QThread::currentThread() == thread()) {
    ShowStateAndTell();
    return;
  }
  // One queued call shows whatever arrived until it runs; it is dropped
  // with the page if the page goes first.
  if (showQueued_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The flag is cleared before showing, so a request that arrives during the show queues
        // another call and is not lost.
        showQueued_.store(false);
        ShowStateAndTell();
      },
      Qt::QueuedConnection);
}
