#pragma once
// CDeviceApi: what a device page does, offered to other programs through its
// object on the session bus (platform/qt/program_api.h, docs/DBUS.md). Each
// operation goes through the code the page's own handlers use, on the UI
// thread, and keeps the page, the stored profile and the device in step: a
// change is put into the device's state, written to the device and saved;
// when the device does not take it or the save fails the old state comes
// back, so that the stored file and the device keep what they had, and the
// call fails with the reason.
//
// The object also tells the bus what changed: Announce() compares the
// device's settings with those it announced last and sends SettingsChanged
// for every group that differs (and ProfileChanged for another selected
// profile), whether the change came through the bus or from the page.

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "devices/profile_write.h"
#include "platform/qt/program_api.h"
#include "profiles/profile_records.h"

class CQuorvaneUSBDevice;
class CDeviceProfileUI;
class CUsbDeviceCore;

// The page's device is there: its tab shown, its channel open and its
// start-up after connecting done.
bool PageConnected(CQuorvaneUSBDevice& page);

// The device's name on the bus by its kind ("keyboard", "mouse", "pad",
// "headset"); empty for another kind.
QString ApiNameOfKind(int kind);

// A change of a device's settings made safely: `apply` puts the new state
// into the core (and its profile document), the settings block is written to
// the device (device profile 0, active profile 0, flag 1) and the profile
// saved. When the device does not take the block, `restore` puts the old
// state back and nothing is saved; when the save fails, the old state comes
// back and is written to the device again. Success when both went through.
ApiResult ChangeSettingsChecked(CUsbDeviceCore& core, const std::function<void()>& apply,
                                const std::function<void()>& restore);

class CDeviceApi : public IDeviceApi {
 public:
  // What the object needs of the main window.
  struct Hooks {
    // False while the system is suspended.
    std::function<bool()> processing;
    // A profile was linked to an application or unlinked (or a linked one
    // deleted): the pages follow the links as they are now.
    std::function<void()> linksChanged;
    // After every call from the bus, before its changes are announced: what
    // follows the devices' settings (the music capture companion runs while
    // a page shows a music effect) follows them.
    std::function<void()> afterCall;
  };

  CDeviceApi(CQuorvaneUSBDevice& page, Hooks hooks);

  // Where SettingsChanged and ProfileChanged go (null: nowhere).
  void SetBus(CProgramApi* bus) { bus_ = bus; }
  // Sends the signals for what changed since the last announcement.
  void Announce();
  // After the device's tab or start-up changed: an arrival or a departure
  // is announced once; changes are counted from what the device brought.
  void UpdateConnection();
  // After every call from the bus: what it changed is announced.
  void AfterCall() override;
  CQuorvaneUSBDevice& Page() const { return page_; }
  QString Name() const;

  ApiDeviceState State() override;
  ApiResult ListProfiles(ApiProfileList& out) override;
  ApiResult SelectProfile(int index) override;
  ApiResult AddProfile(int& index) override;
  ApiResult CopyProfile(int index, int& copy) override;
  ApiResult RenameProfile(int index, const QString& name) override;
  ApiResult DeleteProfile(int index) override;
  ApiResult ImportProfile(const QString& path, int& index) override;
  ApiResult ExportProfile(int index, const QString& path) override;
  ApiResult ResetProfile(int index) override;
  ApiResult LinkProfile(int index, const QString& app) override;
  ApiResult UnlinkProfile(int index) override;
  ApiResult ProfileLinks(ApiProfileLinks& out) override;
  ApiResult GetLighting(QVariantMap& out) override;
  ApiResult SetLighting(const QVariantMap& fields) override;
  ApiResult GetKeys(ApiKeyList& out) override;
  ApiResult SetKey(int key, int layer, uint code) override;
  ApiResult GetDpi(QVariantMap& out) override;
  ApiResult SetDpi(const QVariantMap& fields) override;
  ApiResult SetDpiStage(int stage, const QVariantMap& fields) override;
  ApiResult GetPollingRate(uint& hz) override;
  ApiResult SetPollingRate(uint hz) override;
  ApiResult GetAudio(QVariantMap& out) override;
  ApiResult SetAudio(const QVariantMap& fields) override;
  ApiResult GetOptions(QVariantMap& out) override;
  ApiResult SetOptions(const QVariantMap& fields) override;

  // The keyboard's custom colours and the mouse's shooting assist.
  ApiResult GetKeyColours(ApiKeyColourList& out) override;
  ApiResult SetKeyColours(const ApiKeyColourList& colours) override;
  ApiResult GetShootAssist(int gun, QVariantMap& out) override;
  ApiResult SetShootBullet(int gun, int bullet, const QVariantMap& fields) override;
  ApiResult ResetShootGun(int gun) override;

 private:
  // The settings as announced: one text per group.
  struct Snapshot {
    std::string lighting, keys, dpi, polling, options, audio, profiles, selected;
  };
  Snapshot Take() const;

  // The tab is shown, the channel open and the start-up after connecting
  // done.
  bool Connected() const;
  // Success when a change may be made now: the device has `feature`, the
  // system is not suspended and the device is connected.
  ApiResult MayChange(const char* feature);
  ApiResult Has(const char* feature);
  CDeviceProfileUI* Bar() const;
  ApiResult CheckProfileIndex(int index);
  // Runs `op` with profile `index` selected in the list (not on the device),
  // then selects the profile that was selected before again.
  ApiResult WithProfileSelected(int index, const std::function<ApiResult(CDeviceProfileUI&)>& op);
  // Shows the profile `uuid` again (not as a choice by hand).
  ApiResult Reselect(const std::string& uuid);
  void LinksChanged() const;
  // The device takes the profile the bar has selected (the page's switch).
  ApiResult SwitchDevice();
  // The profile bar's last error, or `refusal` when it has none (a refusal).
  ApiResult BarFailure(const char* refusal);
  // The DPI stages and the active stage as `change` leaves them, checked
  // and written.
  ApiResult SetDpiStages(
      const std::function<ApiResult(std::vector<DpiStageRecord>&, int& active)>& change);
  // A change of one gun's file, written to the mouse with the four guns;
  // the file as it was when the mouse does not take them.
  ApiResult ChangeShootGun(int gun, const std::function<bool(std::string& error)>& change);

  CQuorvaneUSBDevice& page_;
  Hooks hooks_;
  CProgramApi* bus_ = nullptr;
  Snapshot announced_;
  bool connectedAnnounced_ = false;
};
