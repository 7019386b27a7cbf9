/*
 * Gives an API over one device page. Reads build plain values from the page's core and profile
 * bar. Setters usually run in this order: Has for the feature, the fields checked through
 * CApiFields, MayChange, a no-op when nothing differs, then a write. ChangeSettingsChecked writes
 * the settings block and saves the profile file, restoring the old record when either step fails.
 * Profile operations go through the bar; WithProfileSelected shows a profile for one operation,
 * and Reselect returns to the one that was shown. Take reduces the state to strings per group, and
 * Announce compares them with announced_ to tell the bus which groups changed.
 */
#include "shell/device_api.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <sstream>

#include "devices/headset/headset_audio.h"
#include "devices/mouse/mouse_device_core.h"
#include "devices/mouse/mouse_settings_block.h"
#include "devices/mouse/shoot_assist.h"
#include "link/device_channel.h"
#include "panels/device_profile.h"
#include "panels/light_control.h"
#include "panels/shoot_control.h"
#include "profiles/hs6533_profiledata.h"
#include "shell/device_list.h"
#include "shell/headset/quorvane_hs6533_device.h"
#include "shell/keyboard/quorvane_keyboard_device.h"
#include "shell/lighting_handlers.h"
#include "shell/mouse/mouse_settings_controls.h"
#include "shell/mouse/quorvane_mouse_device.h"
#include "shell/quorvane_usb_device.h"

namespace {

// The polling rates by the index the profile stores, as the pages list them.
constexpr uint kKeyboardRates[] = {1000, 500, 250, 125};
// A mouse's stored ReportStage indexes this table; for example, index 3 is 1000 Hz.
constexpr uint kMouseRates[] = {125, 250, 500, 1000, 2000};
// Stage count shared with the mouse settings page; GetDpi always lists this many stages.
constexpr int kDpiStages = CMouseSettingsControls::kStages;

// Assignment types a key or button takes (the key panel's categories).
constexpr uint8_t kAssignmentTypes[] = {0x00, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x20, 0x22,
                                        0x23, 0x30, 0x40, 0x70, 0x71, 0x72, 0xA0, 0xD0};

// The keyboard's on/off options of its system page and the field each sets.
struct KeyboardOption {
  const char* key;
  // A pointer to member, so stages.*field reads or writes that flag. One table thus serves
  // GetOptions, SetOptions and Take.
  uint16_t KbSystemStages::*field;
};
// The row order fixes the order of Take's option string, one '0' or '1' per row, and the order of
// asked[] in SetOptions.
constexpr KeyboardOption kKeyboardOptions[] = {
    {"win-lock", &KbSystemStages::WinFlag},
    {"win-key", &KbSystemStages::WFlag},
    {"six-key", &KbSystemStages::Key6Flag},
    {"low-latency", &KbSystemStages::Kyelatency},
};

// A kInvalidArgument failure: the request itself was wrong.
ApiResult Invalid(QString message) {
  return ApiResult::Fail(ApiError::kInvalidArgument, std::move(message));
}

// A kFailed failure: the request was fine but the device or a file did not take it.
ApiResult Failed(QString message) { return ApiResult::Fail(ApiError::kFailed, std::move(message)); }

// Packs the three bytes as type, p1, p2. For example, type 0x20, p1 0x04, p2 0x00 gives 0x200400.
uint Packed(const AssignmentCode& c) { return uint{c.type} << 16 | uint{c.p1} << 8 | c.p2; }

// Inverse of Packed. The casts keep only the low 24 bits, which is why SetKey refuses codes above
// 0xFFFFFF.
AssignmentCode Unpacked(uint code) {
  return {static_cast<uint8_t>(code >> 16), static_cast<uint8_t>(code >> 8),
          static_cast<uint8_t>(code)};
}

// For example, 255, 128, 0 gives 0xFF8000.
uint Rgb(uint8_t r, uint8_t g, uint8_t b) { return uint{r} << 16 | uint{g} << 8 | b; }

// error is the errno the caller saved right after the failing save, before other calls could
// change it.
QString SaveFailure(const CUsbDeviceCore& core, int error) {
  return QString("the profile %1 could not be written: %2")
      .arg(QString::fromStdString(core.GetProfilePath()),
           QString::fromLocal8Bit(std::strerror(error)));
}

// Why a write of a whole profile did not go through, in plain words (the
// first failing step decides); empty when it did.
QString DescribeWrite(const ProfileWriteResult& w) {
  // Steps are checked in write order, so the first failure is the one named. A positive macros
  // value counts the steps too many; a negative one is the device's result.
  if (!w.connected) return "the device is not connected";
  if (w.settings != kCommandSuccess)
    return QString("the device did not take the settings (result %1)").arg(w.settings);
  if (w.macros > 0)
    return QString("the macros the keys use are %1 steps too large for the device").arg(w.macros);
  if (w.macros < 0) return QString("the device did not take the macros (result %1)").arg(w.macros);
  if (w.keys != kCommandSuccess)
    return QString("the device did not take the key table (result %1)").arg(w.keys);
  return {};
}

template <typename Record>
std::string Bytes(const Record& r) {
  // The record's bytes as a string. Snapshots only compare these for equality and never read them
  // back.
  return std::string(reinterpret_cast<const char*>(&r), sizeof(r));
}

// Null for any core that is not a mouse core. The dpi, polling and shoot features follow from it.
CMouseDeviceCore* MouseCoreOf(CQuorvaneUSBDevice& page) {
  return dynamic_cast<CMouseDeviceCore*>(&page.Core());
}

}  // namespace

// Kinds other than these four give an empty name.
QString ApiNameOfKind(int kind) {
  switch (kind) {
    case 1:
      return "keyboard";
    case 2:
      return "mouse";
    case 3:
      return "pad";
    case 7:
      return "headset";
    default:
      return {};
  }
}

namespace {

// What the settings write came to: the keyboard answers 1 whatever its
// commands returned and keeps their outcome apart.
int WriteSettingsBlock(CUsbDeviceCore& core) {
  // For a keyboard the return value is replaced by the result it kept apart.
  const int returned = core.WriteSystemSettings(0, 0, 1);
  if (auto* keyboard = dynamic_cast<CKeyboardDeviceCore*>(&core))
    return keyboard->LastSettingsWriteResult();
  return returned;
}

}  // namespace

// apply changes the core first, because the write sends what the core holds. A refused write
// restores the core. A failed save restores the core and writes again, so the device goes back to
// what the file still holds. errno is read before restore, which could change it.
ApiResult ChangeSettingsChecked(CUsbDeviceCore& core, const std::function<void()>& apply,
                                const std::function<void()>& restore) {
  apply();
  const int written = WriteSettingsBlock(core);
  if (written != kCommandSuccess) {
    restore();
    return Failed(QString("the device did not take the settings (result %1)").arg(written));
  }
  if (!core.SaveBoundProfile()) {
    const int error = errno;
    restore();
    WriteSettingsBlock(core);
    return Failed(SaveFailure(core, error));
  }
  return ApiResult::Success();
}

// ---------------------------------------------------------------------------
// State

CDeviceApi::CDeviceApi(CQuorvaneUSBDevice& page, Hooks hooks)
    : page_(page), hooks_(std::move(hooks)) {
  // The baseline for Announce, so the first announcement reports only changes made after
  // construction.
  announced_ = Take();
}

QString CDeviceApi::Name() const { return ApiNameOfKind(page_.Core().GetDeviceKind()); }

// All four must hold: a visible device tab, an open channel and started frames.
bool PageConnected(CQuorvaneUSBDevice& page) {
  const CDeviceOptionUI* tab = page.GetDeviceTab();
  return tab != nullptr && tab->GetVisibleFlag() && page.Core().Channel().IsOpen() &&
         page.FramesStarted();
}

bool CDeviceApi::Connected() const { return PageConnected(page_); }

// Acts only on a change of state. announced_ is taken again, so the settings a connection brings
// are not reported as changes on the next Announce.
void CDeviceApi::UpdateConnection() {
  const bool connected = Connected();
  if (connected == connectedAnnounced_) return;
  connectedAnnounced_ = connected;
  announced_ = Take();
  if (bus_ != nullptr) bus_->DeviceConnected(Name(), connected);
}

CDeviceProfileUI* CDeviceApi::Bar() const { return page_.ProfileBar(); }

// Features are gathered from which parts the page has. Has and MayChange rely on this list, so a
// feature missing here is refused everywhere.
ApiDeviceState CDeviceApi::State() {
  ApiDeviceState s;
  CUsbDeviceCore& core = page_.Core();
  s.kind = core.GetDeviceKind();
  s.connection = core.Channel().IsDongleMode() ? "receiver" : "wired";
  s.connected = Connected();
  // Battery is read only while connected and when a power status exists. The level is capped at
  // 100, so a byte of 120 reads as 100.
  if (s.connected && core.IsBatteryPresent() && core.HasPowerStatus()) {
    const PowerStatus& power = core.LastPowerStatus();
    s.battery = std::min<int>(power.bytes[0], 100);
    s.charging = power.bytes[1] == 1;
  }
  if (CDeviceProfileUI* bar = Bar()) {
    s.features << "profiles";
    s.currentProfile = bar->GetSelectedIndex();
    s.profileUuid = QString::fromStdString(bar->GetCurrentUUID());
    const auto& names = bar->List().Names();
    // The name is filled only for a selected index inside the name list.
    if (s.currentProfile >= 0 && static_cast<size_t>(s.currentProfile) < names.size())
      s.profileName = QString::fromStdWString(names[static_cast<size_t>(s.currentProfile)]);
  }
  if (page_.LightPanel() != nullptr) s.features << "lighting";
  if (!core.GetKeyAssignments().empty()) s.features << "keys";
  if (dynamic_cast<CQuorvaneKeyboardDevice*>(&page_) != nullptr) {
    s.features << "fnlayer"
               << "polling"
               << "options"
               << "keycolours";
    // push_front reverses the table's order, so the keyboard lists 125, 250, 500, 1000, ascending
    // like the mouse.
    for (uint hz : kKeyboardRates) s.pollingRates.push_front(hz);
  }
  if (MouseCoreOf(page_) != nullptr) {
    s.features << "dpi"
               << "polling"
               << "shoot";
    for (uint hz : kMouseRates) s.pollingRates << hz;
  }
  if (dynamic_cast<CQuorvaneHS6533Device*>(&page_) != nullptr) s.features << "audio";
  return s;
}

// State is rebuilt on each call, so the answer follows the page as it is now.
ApiResult CDeviceApi::Has(const char* feature) {
  if (State().features.contains(feature)) return ApiResult::Success();
  return ApiResult::Fail(ApiError::kNotSupported,
                         QString("the %1 has no %2 settings").arg(Name(), feature));
}

// Checked in this order: the feature, then the processing hook (no hook counts as processing),
// then the connection. A disconnected mouse asked for audio thus gets kNotSupported, not
// kNoDevice.
ApiResult CDeviceApi::MayChange(const char* feature) {
  if (ApiResult r = Has(feature); !r.Ok()) return r;
  if (hooks_.processing && !hooks_.processing())
    return ApiResult::Fail(ApiError::kBusy, "the system is suspended");
  if (!Connected())
    return ApiResult::Fail(ApiError::kNoDevice, QString("the %1 is not connected").arg(Name()));
  return ApiResult::Success();
}

// ---------------------------------------------------------------------------
// Announcements

CDeviceApi::Snapshot CDeviceApi::Take() const {
  // Each group is one string that is only compared, so any change of a byte within it announces
  // the whole group.
  Snapshot s;
  CUsbDeviceCore& core = page_.Core();
  s.lighting = Bytes(core.GetLightInfo()) + Bytes(core.GetAudioLightInfo());
  for (const KeyAssignmentRecord& k : core.GetKeyAssignments())
    s.keys += Bytes(k.Normal.code) + Bytes(k.Fn.code);
  if (auto* keyboard = dynamic_cast<CQuorvaneKeyboardDevice*>(&page_)) {
    for (const RgbaColor& c : keyboard->KeyboardCore().CustomColours()) s.lighting += Bytes(c);
    const KbSystemStages stages = keyboard->KeyboardCore().GetSystemStages();
    s.polling = std::to_string(stages.PollingRate);
    // One character per option; for example, win-lock and low-latency on gives "1001".
    for (const KeyboardOption& o : kKeyboardOptions) s.options += stages.*o.field != 0 ? '1' : '0';
  }
  if (CMouseDeviceCore* mouse = MouseCoreOf(page_)) {
    for (const DpiStageRecord& stage : mouse->GetDpiStages()) s.dpi += Bytes(stage);
    // The active stage is appended, so switching stages alone still changes the dpi group.
    s.dpi += std::to_string(mouse->ActiveDpiStage());
    s.polling = std::to_string(mouse->GetMouseSystemStages().ReportStage);
  }
  if (auto* headset = dynamic_cast<CQuorvaneHS6533Device*>(&page_)) {
    const HeadsetAudioSettings& a = headset->Audio().Settings();
    std::ostringstream out;
    out << a.voiceChangerOn << ' ' << a.voice << ' ' << a.eqOption << ' ' << a.customIndex << ' '
        << a.microphoneOn << ' ' << a.microphoneLevel << ' ' << a.monitorOn << ' '
        << a.monitorLevel;
    for (int gain : a.bands) out << ' ' << gain;
    s.audio = out.str();
  }
  if (CDeviceProfileUI* bar = Bar()) {
    const auto& names = bar->List().Names();
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
      s.profiles +=
          bar->GetProfilePathAt(i) + '\n' + QString::fromStdWString(names[i]).toStdString() + '\n';
    for (const ProfileLink& link : bar->Links())
      s.profiles += (link.linked ? "linked " + link.app : std::string("-")) + '\n';
    // The selection is kept apart and announced as ProfileChanged rather than as a settings group.
    s.selected = bar->GetCurrentUUID();
  }
  return s;
}

void CDeviceApi::AfterCall() {
  // The hook runs before the snapshot, so whatever it changes is announced in the same pass.
  if (hooks_.afterCall) hooks_.afterCall();
  Announce();
}

// announced_ is updated even without a bus, so a bus attached later does not get earlier
// differences.
void CDeviceApi::Announce() {
  const Snapshot now = Take();
  if (bus_ != nullptr) {
    const QString name = Name();
    const std::pair<const char*, std::string Snapshot::*> groups[] = {
        {"lighting", &Snapshot::lighting}, {"keys", &Snapshot::keys},
        {"dpi", &Snapshot::dpi},           {"polling", &Snapshot::polling},
        {"options", &Snapshot::options},   {"audio", &Snapshot::audio},
        {"profiles", &Snapshot::profiles},
    };
    if (now.selected != announced_.selected) {
      CDeviceProfileUI* bar = Bar();
      // The index is -1 when the page has no profile bar.
      bus_->ProfileChanged(name, bar != nullptr ? bar->GetSelectedIndex() : -1,
                           QString::fromStdString(now.selected));
    }
    for (const auto& [what, field] : groups)
      if (now.*field != announced_.*field) bus_->SettingsChanged(name, what);
  }
  announced_ = now;
}

// ---------------------------------------------------------------------------
// Profiles

ApiResult CDeviceApi::CheckProfileIndex(int index) {
  CDeviceProfileUI* bar = Bar();
  // Without a bar the "profiles" feature is absent, so Has gives the kNotSupported failure.
  if (bar == nullptr) return Has("profiles");
  if (index < 0 || index >= bar->GetProfileCount())
    return Invalid(
        QString("there is no profile %1 (the list has %2)").arg(index).arg(bar->GetProfileCount()));
  return ApiResult::Success();
}

// Needs a bar. An empty LastError means the bar refused without a write failing, which gives
// kRefused with the given text; otherwise the bar's own message is returned as kFailed.
ApiResult CDeviceApi::BarFailure(const char* refusal) {
  const std::string& error = Bar()->LastError();
  if (error.empty()) return ApiResult::Fail(ApiError::kRefused, refusal);
  return Failed(QString::fromStdString(error));
}

// The match is on the path's end, "/<uuid>.Json". For example, "abc" matches ".../abc.Json" but
// not ".../xabc.Json". A uuid no longer in the list, such as a deleted profile's, leaves the
// selection as it is and still succeeds.
ApiResult CDeviceApi::Reselect(const std::string& uuid) {
  CDeviceProfileUI& bar = *Bar();
  if (bar.GetCurrentUUID() == uuid) return ApiResult::Success();
  const std::string file = "/" + uuid + ".Json";
  for (int i = 0; i < bar.GetProfileCount(); ++i) {
    const std::string path = bar.GetProfilePathAt(i);
    if (path.size() >= file.size() &&
        path.compare(path.size() - file.size(), file.size(), file) == 0)
      return bar.ShowProfile(i) ? ApiResult::Success() : BarFailure("the selection was not kept");
  }
  return ApiResult::Success();
}

// The operation's failure wins. When the operation succeeds, a failed return to the kept profile
// is what the caller gets.
ApiResult CDeviceApi::WithProfileSelected(int index,
                                          const std::function<ApiResult(CDeviceProfileUI&)>& op) {
  CDeviceProfileUI& bar = *Bar();
  const std::string keep = bar.GetCurrentUUID();
  // Shown for the operation only: the choice by hand stays as it is.
  if (bar.GetSelectedIndex() != index && !bar.ShowProfile(index))
    return BarFailure("the profile cannot be chosen");
  ApiResult result = op(bar);
  ApiResult kept = Reselect(keep);
  return result.Ok() ? kept : result;
}

ApiResult CDeviceApi::SwitchDevice() {
  // Sends the profile the bar shows now to the device; any failing step becomes the message.
  const QString why = DescribeWrite(page_.SwitchToProfile(Bar()->GetCurrentUUID()));
  return why.isEmpty() ? ApiResult::Success() : Failed(why);
}

// The uuid is the file name without ".Json"; for example, ".../abc.Json" gives "abc". The loop
// stops at the shorter of the profile count and the name list.
ApiResult CDeviceApi::ListProfiles(ApiProfileList& out) {
  CDeviceProfileUI* bar = Bar();
  if (bar == nullptr) return Has("profiles");
  const auto& names = bar->List().Names();
  for (int i = 0; i < bar->GetProfileCount() && static_cast<size_t>(i) < names.size(); ++i) {
    QString uuid = QString::fromStdString(bar->GetProfilePathAt(i));
    uuid = uuid.mid(uuid.lastIndexOf('/') + 1);
    if (uuid.endsWith(".Json")) uuid.chop(5);
    out.push_back({uuid, QString::fromStdWString(names[static_cast<size_t>(i)]),
                   i == bar->GetSelectedIndex()});
  }
  return ApiResult::Success();
}

ApiResult CDeviceApi::SelectProfile(int index) {
  if (ApiResult r = MayChange("profiles"); !r.Ok()) return r;
  if (ApiResult r = CheckProfileIndex(index); !r.Ok()) return r;
  CDeviceProfileUI& bar = *Bar();
  const bool shown = bar.GetSelectedIndex() == index;
  // Already shown and already the choice by hand: nothing to do.
  if (shown && bar.HandIndex() == index) return ApiResult::Success();
  const std::string keep = bar.GetCurrentUUID();
  const int keepHand = bar.HandIndex();
  // A choice by hand, also of the profile a link shows now.
  if (!bar.SelectProfile(index, false)) return BarFailure("the profile cannot be chosen");
  // A profile that was already shown is already on the device, so no switch is needed.
  if (shown) return ApiResult::Success();
  ApiResult switched = SwitchDevice();
  // On a failed switch, the earlier choice by hand is restored when there was one, the kept
  // profile is shown again and sent back to the device. The switch's failure is still what is
  // returned.
  if (!switched.Ok()) {
    // The device goes back to the profile it had, and so does the list.
    if (keepHand >= 0) bar.SelectProfile(keepHand, false);
    Reselect(keep);
    SwitchDevice();
  }
  return switched;
}

// A new profile goes at the end of the list, and the selection returns to the kept one.
ApiResult CDeviceApi::AddProfile(int& index) {
  if (ApiResult r = MayChange("profiles"); !r.Ok()) return r;
  CDeviceProfileUI& bar = *Bar();
  const std::string keep = bar.GetCurrentUUID();
  if (!bar.AddProfile()) return BarFailure("a device keeps at most 50 profiles");
  index = bar.GetProfileCount() - 1;
  return Reselect(keep);
}

ApiResult CDeviceApi::CopyProfile(int index, int& copy) {
  if (ApiResult r = MayChange("profiles"); !r.Ok()) return r;
  if (ApiResult r = CheckProfileIndex(index); !r.Ok()) return r;
  ApiResult r = WithProfileSelected(index, [this](CDeviceProfileUI& bar) {
    return bar.CopyProfile() ? ApiResult::Success() : BarFailure("the profile cannot be copied");
  });
  // The copy is appended, so it is the last index.
  if (r.Ok()) copy = Bar()->GetProfileCount() - 1;
  return r;
}

ApiResult CDeviceApi::RenameProfile(int index, const QString& name) {
  if (ApiResult r = MayChange("profiles"); !r.Ok()) return r;
  if (ApiResult r = CheckProfileIndex(index); !r.Ok()) return r;
  return WithProfileSelected(index, [this, &name](CDeviceProfileUI& bar) {
    switch (bar.RenameProfile(name.toStdWString())) {
      case RenameResult::kDone:
        return ApiResult::Success();
      case RenameResult::kBlank:
        return ApiResult::Fail(ApiError::kRefused, "a profile name cannot be blank");
      case RenameResult::kRefused:
        return ApiResult::Fail(ApiError::kRefused,
                               QString("another profile is named '%1'").arg(name));
      case RenameResult::kFailed:
        // kFailed is the only case that reaches the bar's error.
        break;
    }
    return BarFailure("the profile was not renamed");
  });
}

ApiResult CDeviceApi::DeleteProfile(int index) {
  if (ApiResult r = MayChange("profiles"); !r.Ok()) return r;
  if (ApiResult r = CheckProfileIndex(index); !r.Ok()) return r;
  CDeviceProfileUI& bar = *Bar();
  if (!bar.CanDeleteProfile() || bar.GetProfileCount() < 2)
    return ApiResult::Fail(ApiError::kRefused, "the only profile cannot be deleted");
  // The link is read before the delete, which removes that index's entry.
  const bool linked = Bar()->Links().size() > static_cast<size_t>(index) &&
                      Bar()->Links()[static_cast<size_t>(index)].linked;
  ApiResult r;
  // Deleting the shown profile moves the selection, and the device gets the new one. Any other
  // index is deleted while shown briefly, and the selection then returns.
  if (bar.GetSelectedIndex() == index) {
    // The device takes the profile the list selects now, as on the page.
    if (!bar.DeleteProfile()) return BarFailure("the profile cannot be deleted");
    r = SwitchDevice();
  } else {
    r = WithProfileSelected(index, [this](CDeviceProfileUI& b) {
      return b.DeleteProfile() ? ApiResult::Success() : BarFailure("the profile cannot be deleted");
    });
  }
  // The links hook runs whatever the result, since a linked profile may have gone.
  if (linked) LinksChanged();
  return r;
}

void CDeviceApi::LinksChanged() const {
  if (hooks_.linksChanged) hooks_.linksChanged();
}

ApiResult CDeviceApi::LinkProfile(int index, const QString& app) {
  if (ApiResult r = MayChange("profiles"); !r.Ok()) return r;
  if (ApiResult r = CheckProfileIndex(index); !r.Ok()) return r;
  // An app that cannot be linked is refused before the bar is touched.
  if (!IsLinkableApp(app.toStdString()))
    return Invalid(QString("'%1' cannot name an application: it is blank or holds control "
                           "characters")
                       .arg(app));
  if (!Bar()->LinkProfile(index, app.toStdString()))
    return BarFailure("the profile was not linked");
  LinksChanged();
  return ApiResult::Success();
}

ApiResult CDeviceApi::UnlinkProfile(int index) {
  if (ApiResult r = MayChange("profiles"); !r.Ok()) return r;
  if (ApiResult r = CheckProfileIndex(index); !r.Ok()) return r;
  if (!Bar()->UnlinkProfile(index)) return BarFailure("the profile was not unlinked");
  LinksChanged();
  return ApiResult::Success();
}

ApiResult CDeviceApi::ProfileLinks(ApiProfileLinks& out) {
  CDeviceProfileUI* bar = Bar();
  if (bar == nullptr) return Has("profiles");
  for (const ProfileLink& link : bar->Links())
    out.push_back({link.linked, QString::fromStdString(link.app)});
  return ApiResult::Success();
}

// Import counts as failed even when the bar reports success but the count did not grow. The kept
// selection is restored in both cases.
ApiResult CDeviceApi::ImportProfile(const QString& path, int& index) {
  if (ApiResult r = MayChange("profiles"); !r.Ok()) return r;
  CDeviceProfileUI& bar = *Bar();
  const std::string keep = bar.GetCurrentUUID();
  const int before = bar.GetProfileCount();
  if (!bar.ImportProfile(path.toStdString()) || bar.GetProfileCount() == before) {
    ApiResult failed = BarFailure("the file is not a profile of this device");
    Reselect(keep);
    return failed;
  }
  index = bar.GetProfileCount() - 1;
  return Reselect(keep);
}

ApiResult CDeviceApi::ExportProfile(int index, const QString& path) {
  // Has rather than MayChange: exporting changes nothing, so it needs no connection or processing
  // check.
  if (ApiResult r = Has("profiles"); !r.Ok()) return r;
  if (ApiResult r = CheckProfileIndex(index); !r.Ok()) return r;
  return WithProfileSelected(index, [this, &path](CDeviceProfileUI& bar) {
    return bar.ExportProfile(path.toStdString()) ? ApiResult::Success()
                                                 : BarFailure("the profile was not exported");
  });
}

ApiResult CDeviceApi::ResetProfile(int index) {
  if (ApiResult r = MayChange("profiles"); !r.Ok()) return r;
  if (ApiResult r = CheckProfileIndex(index); !r.Ok()) return r;
  // Read before the operation. Only when the reset profile is the one the device holds does the
  // page reload it and write it out.
  const bool selected = Bar()->GetSelectedIndex() == index;
  ApiResult r = WithProfileSelected(index, [this](CDeviceProfileUI& bar) {
    return bar.ResetProfile() ? ApiResult::Success() : BarFailure("the profile cannot be reset");
  });
  if (!r.Ok() || !selected) return r;
  const QString why = DescribeWrite(page_.ReloadAfterReset());
  return why.isEmpty() ? ApiResult::Success() : Failed(why);
}

// ---------------------------------------------------------------------------
// Lighting

ApiResult CDeviceApi::GetLighting(QVariantMap& out) {
  // "lighting" is a feature only when LightPanel is not null, so the panel is there for the
  // offered effects.
  if (ApiResult r = Has("lighting"); !r.Ok()) return r;
  const LightInfoRecord r = page_.Core().GetLightInfo();
  out["effect"] = int{r.SelectItem};
  out["brightness"] = int{r.Light};
  out["speed"] = int{r.Speed};
  out["direction"] = int{r.Fx};
  out["colour"] = Rgb(r.Red, r.Green, r.Blue);
  out["multicolour"] = r.MultiColor != 0;
  out["effects"] = QVariant::fromValue(QList<int>(page_.LightPanel()->OfferedModes().begin(),
                                                  page_.LightPanel()->OfferedModes().end()));
  return ApiResult::Success();
}

// All fields are checked before MayChange, so bad arguments are reported even while the device is
// away. Brightness and speed are bounded by the panel's maxima.
ApiResult CDeviceApi::SetLighting(const QVariantMap& fields) {
  if (ApiResult r = Has("lighting"); !r.Ok()) return r;
  const CLightControlUI& panel = *page_.LightPanel();
  CApiFields f(fields);
  const auto effect = f.TakeInt("effect", 0, 255);
  const auto brightness = f.TakeInt("brightness", 0, panel.BrightnessMax());
  const auto speed = f.TakeInt("speed", 0, panel.SpeedMax());
  const auto direction = f.TakeInt("direction", 0, 1);
  const auto colour = f.TakeInt("colour", 0, 0xFFFFFF);
  const auto multicolour = f.TakeBool("multicolour");
  f.RefuseKey("effects");
  if (ApiResult r = f.Finish(); !r.Ok()) return r;
  const std::vector<int>& offered = panel.OfferedModes();
  // The effect must be one the panel offers, not just any value from 0 to 255.
  if (effect && std::find(offered.begin(), offered.end(), *effect) == offered.end())
    return Invalid(QString("effect %1 is not one the %2 offers").arg(*effect).arg(Name()));
  if (ApiResult r = MayChange("lighting"); !r.Ok()) return r;

  CUsbDeviceCore& core = page_.Core();
  const LightInfoRecord old = core.GetLightInfo();
  LightInfoRecord record = old;
  if (effect) record.SelectItem = static_cast<uint8_t>(*effect);
  if (brightness) record.Light = static_cast<uint8_t>(*brightness);
  if (speed) record.Speed = static_cast<uint8_t>(*speed);
  if (direction) record.Fx = static_cast<uint8_t>(*direction);
  // A colour switches multicolour off unless the same call also sets it. For example, colour
  // 0xFF0000 with multicolour true stores red with MultiColor 1.
  if (colour) {
    record.Red = static_cast<uint8_t>(*colour >> 16);
    record.Green = static_cast<uint8_t>(*colour >> 8);
    record.Blue = static_cast<uint8_t>(*colour);
    record.MultiColor = 0;
  }
  if (multicolour) record.MultiColor = *multicolour ? 1 : 0;
  // An identical record means no device write and no save.
  if (std::memcmp(&record, &old, sizeof(record)) == 0) return ApiResult::Success();
  // The record goes into the core, and the core's lighting is then loaded from it again.
  const auto store = [&core](const LightInfoRecord& r) {
    core.SetLightRecord(r);
    core.LoadLightingFromProfile();
  };
  ApiResult result = ChangeSettingsChecked(
      core,
      [&] {
        core.SetLightingPaused(false);
        store(record);
      },
      [&] { store(old); });
  // The panel shows what the core holds afterwards, whether that is the new record or the restored
  // one.
  page_.ShowLighting();
  return result;
}

// ---------------------------------------------------------------------------
// Keys

ApiResult CDeviceApi::GetKeys(ApiKeyList& out) {
  // Key numbers are positions in the assignment list. Buttons the mouse lacks are skipped but do
  // not renumber the rest. Fn codes are 0 without an Fn layer.
  if (ApiResult r = Has("keys"); !r.Ok()) return r;
  auto* mouse = dynamic_cast<CQuorvaneMouseDevice*>(&page_);
  const bool fn = State().features.contains("fnlayer");
  const std::vector<KeyAssignmentRecord> keys = page_.Core().GetKeyAssignments();
  for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
    if (mouse != nullptr && !mouse->HasButton(i)) continue;
    const KeyAssignmentRecord& k = keys[static_cast<size_t>(i)];
    out.push_back({i, Packed(k.Normal.code), fn ? Packed(k.Fn.code) : 0u, Packed(k.Default.code)});
  }
  return ApiResult::Success();
}

// GetKeys checks the feature and gives the keys that may be set. A type outside the known list is
// accepted only as the key's own default code.
ApiResult CDeviceApi::SetKey(int key, int layer, uint code) {
  ApiKeyList listed;
  if (ApiResult r = GetKeys(listed); !r.Ok()) return r;
  if (layer != 0 && layer != 1)
    return Invalid(QString("layer %1 is neither 0 (main) nor 1 (Fn)").arg(layer));
  if (layer == 1 && !State().features.contains("fnlayer"))
    return ApiResult::Fail(ApiError::kNotSupported, QString("the %1 has no Fn layer").arg(Name()));
  const auto entry = std::find_if(listed.begin(), listed.end(),
                                  [key](const ApiKeyEntry& e) { return e.key == key; });
  if (entry == listed.end()) return Invalid(QString("the %1 has no key %2").arg(Name()).arg(key));
  CUsbDeviceCore& core = page_.Core();
  const AssignmentCode wanted = Unpacked(code);
  const bool knownType = std::find(std::begin(kAssignmentTypes), std::end(kAssignmentTypes),
                                   wanted.type) != std::end(kAssignmentTypes);
  if (code > 0xFFFFFF || (!knownType && code != entry->defaultCode))
    return Invalid(QString("0x%1 is not an assignment code the %2 takes")
                       .arg(code, 6, 16, QLatin1Char('0'))
                       .arg(Name()));
  // A macro code names a library entry by p1. For example, 0x700300 needs at least four macros.
  if ((wanted.type == 0x70 || wanted.type == 0x71) && wanted.p1 >= core.MacroNames().size())
    return Invalid(QString("the macro library holds no macro %1").arg(wanted.p1));
  if (ApiResult r = MayChange("keys"); !r.Ok()) return r;

  const std::vector<KeyAssignmentRecord> old = core.GetKeyAssignments();
  std::vector<KeyAssignmentRecord> keys = old;
  KeyValue& value =
      layer == 0 ? keys[static_cast<size_t>(key)].Normal : keys[static_cast<size_t>(key)].Fn;
  // Setting the code a key already has writes nothing.
  if (Packed(value.code) == code) return ApiResult::Success();
  value.code = wanted;
  // As the key panel writes: the macros the keys use, then the key tables;
  // the profile is saved once the device holds them.
  core.SetKeyAssignments(keys);
  ProfileWriteResult written;
  written.macros = core.WriteMacros(core.CollectUsedMacros());
  if (written.macros == 0) written.keys = core.WriteCurrentKeyAssignments(0);
  QString why = DescribeWrite(written);
  // A failed save puts the old assignments back in the core and on the device. A failed write puts
  // back only the core.
  if (why.isEmpty() && !core.SaveBoundProfile()) {
    why = SaveFailure(core, errno);
    core.SetKeyAssignments(old);
    core.WriteMacros(core.CollectUsedMacros());
    core.WriteCurrentKeyAssignments(0);
  } else if (!why.isEmpty()) {
    core.SetKeyAssignments(old);
  }
  // Labels and panel are refreshed in every outcome, showing whatever the core holds.
  page_.RefreshKeyLabels();
  page_.ReloadKeyPanel();
  return why.isEmpty() ? ApiResult::Success() : Failed(why);
}

// ---------------------------------------------------------------------------
// DPI and polling rate

ApiResult CDeviceApi::GetDpi(QVariantMap& out) {
  // Stages the core lacks are listed as zeroed records, so every list has kDpiStages entries. The
  // top value is the last step converted.
  if (ApiResult r = Has("dpi"); !r.Ok()) return r;
  CMouseDeviceCore& core = *MouseCoreOf(page_);
  const MouseDpiLimits limits = core.DpiLimits();
  const std::vector<DpiStageRecord> stages = core.GetDpiStages();
  QList<uint> values, colours;
  QList<bool> enabled;
  int count = 0;
  for (int i = 0; i < kDpiStages; ++i) {
    const DpiStageRecord s =
        static_cast<size_t>(i) < stages.size() ? stages[static_cast<size_t>(i)] : DpiStageRecord{};
    values << static_cast<uint>(DpiCountToValue(s.StageDPIX, limits));
    colours << Rgb(s.StageColorR, s.StageColorG, s.StageColorB);
    enabled << (s.StageActive != 0);
    if (s.StageActive != 0) ++count;
  }
  out["values"] = QVariant::fromValue(values);
  out["colours"] = QVariant::fromValue(colours);
  out["enabled"] = QVariant::fromValue(enabled);
  out["active"] = core.ActiveDpiStage();
  out["count"] = count;
  out["min"] = static_cast<uint>(limits.minimum);
  out["max"] = static_cast<uint>(DpiCountToValue(limits.steps, limits));
  out["step"] = static_cast<uint>(limits.step);
  return ApiResult::Success();
}

// change edits copies of the stages and the active index. The active stage must exist and be
// switched on after the change. Unchanged stages and index write nothing, and the page is redrawn
// from the core in every other outcome.
ApiResult CDeviceApi::SetDpiStages(
    const std::function<ApiResult(std::vector<DpiStageRecord>&, int& active)>& change) {
  if (ApiResult r = Has("dpi"); !r.Ok()) return r;
  CMouseDeviceCore& core = *MouseCoreOf(page_);
  const std::vector<DpiStageRecord> old = core.GetDpiStages();
  const int oldActive = core.ActiveDpiStage();
  std::vector<DpiStageRecord> stages = old;
  int active = oldActive;
  if (ApiResult r = change(stages, active); !r.Ok()) return r;
  if (static_cast<size_t>(active) >= stages.size() ||
      stages[static_cast<size_t>(active)].StageActive == 0)
    return Invalid(QString("the active stage %1 must stay switched on").arg(active));
  if (ApiResult r = MayChange("dpi"); !r.Ok()) return r;
  if (active == oldActive && stages.size() == old.size() &&
      std::equal(stages.begin(), stages.end(), old.begin(),
                 [](const DpiStageRecord& a, const DpiStageRecord& b) {
                   return std::memcmp(&a, &b, sizeof(a)) == 0;
                 }))
    return ApiResult::Success();
  ApiResult result = ChangeSettingsChecked(
      core,
      [&] {
        core.SetDpiStages(stages);
        core.SelectDpiStage(active);
      },
      [&] {
        core.SetDpiStages(old);
        core.SelectDpiStage(oldActive);
      });
  CMouseSettingsControls(page_, core).ShowSettings();
  return result;
}

namespace {

// Stage `stage` of the list, which first grows with zeroed stages up to it.
DpiStageRecord& StageAt(std::vector<DpiStageRecord>& stages, int stage) {
  // For example, with three stages, asking for stage 5 grows the list to six, and stages 3 and 4
  // are zeroed.
  if (stages.size() <= static_cast<size_t>(stage)) stages.resize(static_cast<size_t>(stage) + 1);
  return stages[static_cast<size_t>(stage)];
}

void SetStageColour(DpiStageRecord& s, uint colour) {
  s.StageColorR = static_cast<uint8_t>(colour >> 16);
  s.StageColorG = static_cast<uint8_t>(colour >> 8);
  s.StageColorB = static_cast<uint8_t>(colour);
}

}  // namespace

// Ranges come from the mouse's own DPI limits. The four refused keys are read-only fields of
// GetDpi.
ApiResult CDeviceApi::SetDpi(const QVariantMap& fields) {
  if (ApiResult r = Has("dpi"); !r.Ok()) return r;
  const MouseDpiLimits limits = MouseCoreOf(page_)->DpiLimits();
  const uint min = limits.minimum;
  const uint max = static_cast<uint>(DpiCountToValue(limits.steps, limits));
  CApiFields f(fields);
  const auto active = f.TakeInt("active", 0, kDpiStages - 1);
  const auto count = f.TakeInt("count", 1, kDpiStages);
  const auto values = f.TakeUIntList("values", kDpiStages, min, max);
  const auto colours = f.TakeUIntList("colours", kDpiStages, 0, 0xFFFFFF);
  for (const char* key : {"enabled", "min", "max", "step"}) f.RefuseKey(key);
  if (ApiResult r = f.Finish(); !r.Ok()) return r;
  return SetDpiStages([&](std::vector<DpiStageRecord>& stages, int& act) {
    // count switches on the first count stages and switches off the rest that exist. For example,
    // with four stages and count 2, stages 0 and 1 are on and 2 and 3 are off, and no stage is
    // added past the fourth.
    if (count)
      for (int i = 0; i < kDpiStages; ++i)
        if (i < *count || static_cast<size_t>(i) < stages.size())
          StageAt(stages, i).StageActive = i < *count ? 1 : 0;
    // Values and colours fill the stages from 0 upward, as many as the lists hold.
    if (values)
      for (int i = 0; i < values->size(); ++i)
        StageAt(stages, i).StageDPIX =
            static_cast<uint16_t>(DpiValueToCount(static_cast<int>((*values)[i]), limits));
    if (colours)
      for (int i = 0; i < colours->size(); ++i) SetStageColour(StageAt(stages, i), (*colours)[i]);
    if (active) act = *active;
    return ApiResult::Success();
  });
}

ApiResult CDeviceApi::SetDpiStage(int stage, const QVariantMap& fields) {
  if (ApiResult r = Has("dpi"); !r.Ok()) return r;
  if (stage < 0 || stage >= kDpiStages)
    return Invalid(QString("stage %1 is outside 0 to %2").arg(stage).arg(kDpiStages - 1));
  const MouseDpiLimits limits = MouseCoreOf(page_)->DpiLimits();
  CApiFields f(fields);
  const auto value = f.TakeInt("value", limits.minimum, DpiCountToValue(limits.steps, limits));
  const auto colour = f.TakeInt("colour", 0, 0xFFFFFF);
  const auto enabled = f.TakeBool("enabled");
  if (ApiResult r = f.Finish(); !r.Ok()) return r;
  return SetDpiStages([&](std::vector<DpiStageRecord>& stages, int&) {
    // Counted before the change. Switching off the active stage while others are on is caught
    // afterwards by SetDpiStages.
    const bool onlyOneOn = std::count_if(stages.begin(), stages.end(), [](const DpiStageRecord& s) {
                             return s.StageActive != 0;
                           }) <= 1;
    if (enabled && !*enabled && onlyOneOn)
      return Invalid("the last stage switched on cannot be switched off");
    DpiStageRecord& s = StageAt(stages, stage);
    if (value) s.StageDPIX = static_cast<uint16_t>(DpiValueToCount(*value, limits));
    if (colour) SetStageColour(s, static_cast<uint>(*colour));
    if (enabled) s.StageActive = *enabled ? 1 : 0;
    return ApiResult::Success();
  });
}

// A stored index outside the table reads as the table's first rate; for example, keyboard index 7
// reads as 1000 Hz.
ApiResult CDeviceApi::GetPollingRate(uint& hz) {
  if (ApiResult r = Has("polling"); !r.Ok()) return r;
  if (auto* keyboard = dynamic_cast<CQuorvaneKeyboardDevice*>(&page_)) {
    const int index = keyboard->KeyboardCore().GetSystemStages().PollingRate;
    hz = index >= 0 && index < 4 ? kKeyboardRates[index] : kKeyboardRates[0];
  } else {
    const int index = MouseCoreOf(page_)->GetMouseSystemStages().ReportStage;
    hz = index >= 0 && index < 5 ? kMouseRates[index] : kMouseRates[0];
  }
  return ApiResult::Success();
}

ApiResult CDeviceApi::SetPollingRate(uint hz) {
  if (ApiResult r = Has("polling"); !r.Ok()) return r;
  const QList<uint> rates = State().pollingRates;
  // The rate must be in State's list, so the find below always lands inside the table.
  if (!rates.contains(hz)) {
    QStringList names;
    for (uint r : rates) names << QString::number(r);
    return Invalid(QString("%1 Hz is not one of %2").arg(hz).arg(names.join(", ")));
  }
  if (ApiResult r = MayChange("polling"); !r.Ok()) return r;
  if (auto* keyboard = dynamic_cast<CQuorvaneKeyboardDevice*>(&page_)) {
    CKeyboardDeviceCore& core = keyboard->KeyboardCore();
    const KbSystemStages old = core.GetSystemStages();
    KbSystemStages stages = old;
    // The stored value is the rate's position in the table; for example, 250 Hz on a keyboard is
    // index 2.
    stages.PollingRate =
        static_cast<uint16_t>(std::find(std::begin(kKeyboardRates), std::end(kKeyboardRates), hz) -
                              std::begin(kKeyboardRates));
    if (stages.PollingRate == old.PollingRate) return ApiResult::Success();
    ApiResult r = ChangeSettingsChecked(
        core, [&] { core.SetSystemStages(stages); }, [&] { core.SetSystemStages(old); });
    // The page is set from the core afterwards, which holds the new rate or the restored one.
    keyboard->SelectPollingRate(core.GetSystemStages().PollingRate);
    return r;
  }
  CMouseDeviceCore& core = *MouseCoreOf(page_);
  const MouseSystemStages old = core.GetMouseSystemStages();
  MouseSystemStages system = old;
  // For example, 500 Hz on a mouse is index 2.
  system.ReportStage = static_cast<uint16_t>(
      std::find(std::begin(kMouseRates), std::end(kMouseRates), hz) - std::begin(kMouseRates));
  if (system.ReportStage == old.ReportStage) return ApiResult::Success();
  ApiResult r = ChangeSettingsChecked(
      core, [&] { core.SetMouseSystemStages(system); }, [&] { core.SetMouseSystemStages(old); });
  CMouseSettingsControls(page_, core).ShowSettings();
  return r;
}

// ---------------------------------------------------------------------------
// Headset audio

ApiResult CDeviceApi::GetAudio(QVariantMap& out) {
  if (ApiResult r = Has("audio"); !r.Ok()) return r;
  CHeadsetAudio& audio = static_cast<CQuorvaneHS6533Device&>(page_).Audio();
  const HeadsetAudioSettings& s = audio.Settings();
  out["mic"] = s.microphoneOn != 0;
  out["mic-level"] = s.microphoneLevel;
  // Monitor fields appear only when the headset is there and has a monitor path.
  if (audio.HeadsetPresent() && audio.HasMonitorPath()) {
    out["monitor"] = s.monitorOn != 0;
    out["monitor-level"] = s.monitorLevel;
  }
  out["eq-preset"] = s.eqOption;
  out["voice-changer"] = s.voiceChangerOn != 0;
  out["voice"] = s.voice;
  out["bands"] = QVariant::fromValue(QList<int>(s.bands.begin(), s.bands.end()));
  out["present"] = audio.HeadsetPresent();
  out["has-voice-changer"] = audio.HeadsetPresent() && audio.HasVoiceChanger();
  bool equaliserOn = false;
  EqualiserGains gains{};
  // Equaliser fields appear only when the equaliser could be read.
  if (audio.HeadsetPresent() && audio.ReadEqualiser(equaliserOn, gains)) {
    out["equaliser"] = equaliserOn;
    out["equaliser-gains"] = QVariant::fromValue(QList<int>(gains.begin(), gains.end()));
  }
  return ApiResult::Success();
}

// An unavailable equaliser preset is an invalid argument and is checked before MayChange. The
// other fields are checked afterwards as unsupported. All of them are checked before any is set.
ApiResult CDeviceApi::SetAudio(const QVariantMap& fields) {
  if (ApiResult r = Has("audio"); !r.Ok()) return r;
  CHeadsetAudio& audio = static_cast<CQuorvaneHS6533Device&>(page_).Audio();
  CApiFields f(fields);
  const auto mic = f.TakeBool("mic");
  const auto micLevel = f.TakeInt("mic-level", 0, 100);
  const auto monitor = f.TakeBool("monitor");
  const auto monitorLevel = f.TakeInt("monitor-level", 0, 100);
  const auto eqPreset = f.TakeInt("eq-preset", 1, kCustomEqType);
  const auto voiceChanger = f.TakeBool("voice-changer");
  const auto voice = f.TakeInt("voice", 1, 4);
  f.RefuseKey("bands");
  if (ApiResult r = f.Finish(); !r.Ok()) return r;
  if (eqPreset)
    if (const std::string why =
            audio.FieldUnavailable(HeadsetAudioField::kEqualiserOption, *eqPreset);
        !why.empty())
      return Invalid(QString::fromStdString(why));
  if (ApiResult r = MayChange("audio"); !r.Ok()) return r;
  if (!audio.HeadsetPresent())
    return ApiResult::Fail(ApiError::kNoDevice, "the headset's sound card is not there");

  // One panel operation after the other, in the table's order.
  struct Step {
    const char* what;
    HeadsetAudioField field;
    std::optional<int> value;
  };
  // Turns an optional switch into the 0 or 1 that SetField takes.
  const auto asInt = [](const std::optional<bool>& on) {
    return on ? std::optional<int>(*on ? 1 : 0) : std::nullopt;
  };
  const Step steps[] = {
      {"mic", HeadsetAudioField::kMicrophone, asInt(mic)},
      {"mic-level", HeadsetAudioField::kMicrophoneLevel, micLevel},
      {"monitor", HeadsetAudioField::kMonitor, asInt(monitor)},
      {"monitor-level", HeadsetAudioField::kMonitorLevel, monitorLevel},
      {"eq-preset", HeadsetAudioField::kEqualiserOption, eqPreset},
      {"voice-changer", HeadsetAudioField::kVoiceChanger, asInt(voiceChanger)},
      {"voice", HeadsetAudioField::kVoice, voice},
  };
  for (const Step& step : steps)
    if (step.value && step.field != HeadsetAudioField::kEqualiserOption)
      if (const std::string why = audio.FieldUnavailable(step.field, *step.value); !why.empty())
        return ApiResult::Fail(ApiError::kNotSupported, QString::fromStdString(why));
  // The steps run in table order, and a step whose SetField returns false is skipped. A failing
  // step returns at once, and the steps already done stay set.
  for (const Step& step : steps) {
    if (!step.value || !audio.SetField(step.field, *step.value)) continue;
    if (CHeadsetAudio::SetOnSoundCard(step.field) && audio.LastSetResult() != 0)
      return Failed(QString("%1: the sound card refused it (result %2)")
                        .arg(step.what)
                        .arg(audio.LastSetResult()));
    if (!audio.LastSaveOk())
      return Failed(QString("%1: the profile %2 could not be written")
                        .arg(step.what, QString::fromStdString(page_.Core().GetProfilePath())));
  }
  return ApiResult::Success();
}

// ---------------------------------------------------------------------------
// The keyboard's system options

ApiResult CDeviceApi::GetOptions(QVariantMap& out) {
  if (ApiResult r = Has("options"); !r.Ok()) return r;
  const KbSystemStages stages =
      static_cast<CQuorvaneKeyboardDevice&>(page_).KeyboardCore().GetSystemStages();
  // An option is on when its field is non-zero.
  for (const KeyboardOption& o : kKeyboardOptions) out[o.key] = stages.*o.field != 0;
  return ApiResult::Success();
}

ApiResult CDeviceApi::SetOptions(const QVariantMap& fields) {
  if (ApiResult r = Has("options"); !r.Ok()) return r;
  CApiFields f(fields);
  // One slot per table row, in the table's order.
  std::optional<bool> asked[std::size(kKeyboardOptions)];
  for (size_t i = 0; i < std::size(kKeyboardOptions); ++i)
    asked[i] = f.TakeBool(kKeyboardOptions[i].key);
  if (ApiResult r = f.Finish(); !r.Ok()) return r;
  // An empty map is accepted before MayChange, so it succeeds even while the keyboard is away.
  if (fields.isEmpty()) return ApiResult::Success();
  if (ApiResult r = MayChange("options"); !r.Ok()) return r;
  auto& keyboard = static_cast<CQuorvaneKeyboardDevice&>(page_);
  CKeyboardDeviceCore& core = keyboard.KeyboardCore();
  const KbSystemStages old = core.GetSystemStages();
  KbSystemStages stages = old;
  bool changed = false;
  for (size_t i = 0; i < std::size(kKeyboardOptions); ++i) {
    if (!asked[i]) continue;
    uint16_t& field = stages.*kKeyboardOptions[i].field;
    // Only a real change of some flag leads to a write; asking for the state a flag already has
    // writes nothing.
    changed |= (field != 0) != *asked[i];
    field = *asked[i] ? 1 : 0;
  }
  if (!changed) return ApiResult::Success();
  ApiResult r = ChangeSettingsChecked(
      core, [&] { core.SetSystemStages(stages); }, [&] { core.SetSystemStages(old); });
  keyboard.ShowSystemOptions();
  return r;
}

// ---------------------------------------------------------------------------
// The keyboard's custom colours

ApiResult CDeviceApi::GetKeyColours(ApiKeyColourList& out) {
  // Keys the layout does not have are left out, so key numbers can have gaps.
  if (ApiResult r = Has("keycolours"); !r.Ok()) return r;
  CKeyboardDeviceCore& core = static_cast<CQuorvaneKeyboardDevice&>(page_).KeyboardCore();
  const KeyboardLayout layout = core.Layout();
  const std::vector<RgbaColor> colours = core.CustomColours();
  for (int key = 0; key < static_cast<int>(colours.size()); ++key) {
    if (!layout.HasKey(key)) continue;
    const RgbaColor& c = colours[static_cast<size_t>(key)];
    out.push_back({key, Rgb(c.Red, c.Green, c.Blue)});
  }
  return ApiResult::Success();
}

// Every entry is checked before anything is written. A key given twice or outside the layout
// refuses the whole list. Colours are stored with alpha 255.
ApiResult CDeviceApi::SetKeyColours(const ApiKeyColourList& colours) {
  if (ApiResult r = Has("keycolours"); !r.Ok()) return r;
  auto& keyboard = static_cast<CQuorvaneKeyboardDevice&>(page_);
  CKeyboardDeviceCore& core = keyboard.KeyboardCore();
  const KeyboardLayout layout = core.Layout();
  const std::vector<RgbaColor> old = core.CustomColours();
  std::vector<CKeyboardDeviceCore::KeyColour> changes;
  QList<int> seen;
  for (const ApiKeyColour& c : colours) {
    if (!layout.HasKey(c.key) || static_cast<size_t>(c.key) >= old.size())
      return Invalid(QString("the keyboard has no key %1").arg(c.key));
    if (c.colour > 0xFFFFFF)
      return Invalid(
          QString("colour 0x%1 of key %2 is above 0xFFFFFF").arg(c.colour, 0, 16).arg(c.key));
    if (seen.contains(c.key)) return Invalid(QString("key %1 is given twice").arg(c.key));
    seen << c.key;
    changes.push_back(
        {c.key, RgbaColor{static_cast<uint8_t>(c.colour >> 16), static_cast<uint8_t>(c.colour >> 8),
                          static_cast<uint8_t>(c.colour), 255}});
  }
  if (changes.empty()) return ApiResult::Success();
  if (ApiResult r = MayChange("keycolours"); !r.Ok()) return r;
  const int written = core.SetCustomColours(changes);
  if (written != kCommandSuccess)
    return Failed(QString("the keyboard did not take the colours (result %1)").arg(written));
  // A failed save writes back the old colours of only the changed keys.
  if (!core.SaveBoundProfile()) {
    const int error = errno;
    std::vector<CKeyboardDeviceCore::KeyColour> back;
    for (const CKeyboardDeviceCore::KeyColour& c : changes)
      back.push_back({c.key, old[static_cast<size_t>(c.key)]});
    core.SetCustomColours(back);
    return Failed(SaveFailure(core, error));
  }
  return ApiResult::Success();
}

// ---------------------------------------------------------------------------
// The mouse's shooting assist

namespace {

CShootControlUI* ShootPanelOf(CQuorvaneUSBDevice& page) {
  // Null when the page has no shoot panel.
  return dynamic_cast<CShootControlUI*>(page.FindSubControl(L"ShootControlItem"));
}

ApiResult CheckGun(int gun) {
  if (gun >= 0 && gun < kShootGuns) return ApiResult::Success();
  return Invalid(QString("gun %1 is outside 0 to %2").arg(gun).arg(kShootGuns - 1));
}

}  // namespace

// Bullets are read from the user folder, with the default folder passed as well.
ApiResult CDeviceApi::GetShootAssist(int gun, QVariantMap& out) {
  if (ApiResult r = Has("shoot"); !r.Ok()) return r;
  if (ApiResult r = CheckGun(gun); !r.Ok()) return r;
  const CMouseDeviceCore& core = *MouseCoreOf(page_);
  QList<uint> x, y, delay;
  QList<bool> left, up;
  for (const ShootBullet& b :
       ReadShootBullets(core.GetUserDeviceFolder(), core.GetDefaultDataFolder(), gun)) {
    x << static_cast<uint>(b.x);
    y << static_cast<uint>(b.y);
    delay << static_cast<uint>(b.delay);
    left << b.left;
    up << b.up;
  }
  out["x"] = QVariant::fromValue(x);
  out["y"] = QVariant::fromValue(y);
  out["delay"] = QVariant::fromValue(delay);
  out["left"] = QVariant::fromValue(left);
  out["up"] = QVariant::fromValue(up);
  return ApiResult::Success();
}

// The guns' files are set up first, and the change goes through ChangeShootGunChecked together
// with the device write. The panel reloads its bullet in every outcome. Snapshot has no shoot
// group, so the change is announced here directly.
ApiResult CDeviceApi::ChangeShootGun(int gun,
                                     const std::function<bool(std::string& error)>& change) {
  if (ApiResult r = MayChange("shoot"); !r.Ok()) return r;
  CMouseDeviceCore& core = *MouseCoreOf(page_);
  const std::string folder = core.GetUserDeviceFolder();
  std::string error = EnsureShootGuns(folder, core.GetDefaultDataFolder());
  int result = kShootFileFailed;
  if (error.empty())
    result = ChangeShootGunChecked(
        folder, gun, change, [&core] { return core.WriteShootingAssist(); }, error);
  // The panel shows its bullet from the file again.
  if (CShootControlUI* panel = ShootPanelOf(page_); panel != nullptr && panel->CurrentBullet() >= 0)
    panel->SelectBullet(panel->CurrentBullet());
  if (result != kCommandSuccess) return Failed(QString::fromStdString(error));
  if (bus_ != nullptr) bus_->SettingsChanged(Name(), "shoot");
  return ApiResult::Success();
}

ApiResult CDeviceApi::SetShootBullet(int gun, int bullet, const QVariantMap& fields) {
  if (ApiResult r = Has("shoot"); !r.Ok()) return r;
  if (ApiResult r = CheckGun(gun); !r.Ok()) return r;
  if (bullet < 0 || bullet >= kShootBullets)
    return Invalid(QString("bullet %1 is outside 0 to %2").arg(bullet).arg(kShootBullets - 1));
  CApiFields f(fields);
  const auto x = f.TakeInt("x", 0, kShootMaxDistance);
  const auto y = f.TakeInt("y", 0, kShootMaxDistance);
  const auto delay = f.TakeInt("delay", 0, kShootMaxDelay);
  const auto left = f.TakeBool("left");
  const auto up = f.TakeBool("up");
  if (ApiResult r = f.Finish(); !r.Ok()) return r;
  // An empty map changes nothing and writes nothing.
  if (fields.isEmpty()) return ApiResult::Success();
  const CMouseDeviceCore& core = *MouseCoreOf(page_);
  // The bullet is read as stored and only the fields given are changed.
  ShootBullet b = ReadShootBullets(core.GetUserDeviceFolder(), core.GetDefaultDataFolder(),
                                   gun)[static_cast<size_t>(bullet)];
  if (x) b.x = *x;
  if (y) b.y = *y;
  if (delay) b.delay = *delay;
  if (left) b.left = *left;
  if (up) b.up = *up;
  const std::string folder = core.GetUserDeviceFolder();
  return ChangeShootGun(
      gun, [&](std::string& error) { return WriteShootBullet(folder, gun, bullet, b, error); });
}

ApiResult CDeviceApi::ResetShootGun(int gun) {
  if (ApiResult r = Has("shoot"); !r.Ok()) return r;
  if (ApiResult r = CheckGun(gun); !r.Ok()) return r;
  const CMouseDeviceCore& core = *MouseCoreOf(page_);
  const std::string folder = core.GetUserDeviceFolder();
  const std::string defaults = core.GetDefaultDataFolder();
  // ::ResetShootGun names the free function, not this member of the same name.
  return ChangeShootGun(
      gun, [&](std::string& error) { return ::ResetShootGun(folder, defaults, gun, error); });
}
