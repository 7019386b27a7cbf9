// ruvemoctl DEVICE lighting|polling|options|dpi|keys|shoot: the settings a device
// page offers, read from the selected stored profile as the page shows them,
// and changed as the page changes them: on the device's object with the
// selected profile loaded, the device written the way the page writes it,
// and the profile saved only when the device took the change. A refused
// value changes nothing, neither the device nor the stored files.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ctl/ctl_commands.h"
#include "ctl/ctl_common.h"
#include "ctl/settings_view.h"
#include "devices/headset/headset_device_core.h"
#include "devices/keyboard/keyboard_device_core.h"
#include "devices/mouse/mouse_device_core.h"
#include "devices/mouse/shoot_assist.h"
#include "devices/pad/pad_device_core.h"
#include "devices/setting_change.h"
#include "devices/settings_block.h"
#include "link/command_result.h"
#include "profiles/macro_library.h"
#include "profiles/small_config.h"

namespace {

// ---- The device's object as its page holds it ----

// The object of one device with what its page knows after connecting: the
// command channel open, the selected stored profile loaded, and what the
// device class needs of the device before a write.
class CSettingsTarget {
 public:
  explicit CSettingsTarget(const char* name) : name_(name) {}
  virtual ~CSettingsTarget() = default;
  const char* Name() const { return name_; }
  virtual CUsbDeviceCore& Core() = 0;
  // Whether its keys have an Fn layer of their own.
  virtual bool HasFnLayer() const { return false; }
  // Its row of the lighting names (default_light.json).
  virtual int LightTableIndex() const = 0;

  // Opens the device (when `device`: a change, or a read that needs what
  // the device reports) and loads the selected stored profile. An exit
  // status; the reason on standard error.
  int Open(bool device) {
    CUsbDeviceCore& core = Core();
    int status = device ? OpenDeviceChannel(name_, core.Channel()) : kCtlExitOk;
    if (status != kCtlExitOk) return status;
    status = stored_.Open(core.DeviceFolderName().c_str(), core.GetDeviceKind());
    int n = -1;
    if (status == kCtlExitOk) status = stored_.Choose("", n, path_);
    if (status != kCtlExitOk) return status;
    core.SetProfileUuid(std::filesystem::path(path_).stem().string());
    core.LoadProfile();
    if (core.GetProfilePath() != path_)
      return CtlFail("stored profile " + std::to_string(n) + " is not in the " + name_ +
                     "'s folder");
    return device ? Prepare() : kCtlExitOk;
  }

  // The settings block the object holds, written as the page writes it
  // (device profile 0, the active one), then the profile saved. An exit
  // status; nothing is saved when the device did not take the block.
  int WriteSettings() { return Saved(SettingsWritten(Core().WriteSystemSettings(0, 0, 1))); }

  // The profile saved after the device took a change (`result`).
  int Saved(int result) {
    if (result != kCommandSuccess) return Failed("writing the settings block", result);
    return SaveProfile();
  }

  // The exit status of a device command that did not go through.
  virtual int Failed(const char* what, int result) { return CtlCommandFailed(what, result); }

  int SaveProfile() {
    errno = 0;
    if (Core().SaveBoundProfile()) return kCtlExitOk;
    const int error = errno;
    return CtlFail("the profile " + path_ + " could not be written" +
                   (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
  }

  // kCommandSuccess when the device took the settings write that returned
  // `returned`, else the failing result.
  virtual int SettingsWritten(int returned) = 0;
  // Whether the device has key or button `key` (its layout read).
  virtual bool HasKey(int key) const {
    (void)key;
    return false;
  }
  // The stored polling rate option (an index of CtlPollingRates).
  virtual int PollingRate() const { return -1; }
  virtual void SetPollingRate(int option) { (void)option; }

 protected:
  // What the page reads from the device on connecting. An exit status.
  virtual int Prepare() { return kCtlExitOk; }

 private:
  const char* name_;
  CCtlStoredProfiles stored_;
  std::string path_;
};

class CKeyboardTarget : public CSettingsTarget {
 public:
  CKeyboardTarget() : CSettingsTarget("keyboard") {}
  CUsbDeviceCore& Core() override { return core_; }
  int LightTableIndex() const override { return kKeyboardLightTableIndex; }
  CKeyboardDeviceCore& Keyboard() { return core_; }
  bool HasFnLayer() const override { return true; }
  int SettingsWritten(int) override { return core_.LastSettingsWriteResult(); }
  bool HasKey(int key) const override { return core_.Layout().HasKey(key); }
  int PollingRate() const override { return core_.GetSystemStages().PollingRate; }
  void SetPollingRate(int option) override {
    KbSystemStages stages = core_.GetSystemStages();
    stages.PollingRate = static_cast<uint16_t>(option);
    core_.SetSystemStages(stages);
  }

 protected:
  int Prepare() override {
    const int result = core_.ReadDeviceLayout();
    return result == kCommandSuccess ? kCtlExitOk
                                     : CtlCommandFailed("reading the keyboard layout", result);
  }

 private:
  CKeyboardDeviceCore core_;
};

class CMouseTarget : public CSettingsTarget {
 public:
  CMouseTarget() : CSettingsTarget("mouse") {}
  CUsbDeviceCore& Core() override { return core_; }
  int LightTableIndex() const override { return kMouseLightTableIndex; }
  CMouseDeviceCore& Mouse() { return core_; }
  // 0: the receiver guard failed (the mouse does not answer on the link).
  int SettingsWritten(int returned) override {
    return returned == 0 ? kCommandNoReply : core_.LastSettingsWriteResult();
  }
  bool HasKey(int key) const override { return core_.Layout().HasButton(key); }
  int Failed(const char* what, int result) override {
    return MouseCommandFailed(core_.Channel(), what, result);
  }
  int PollingRate() const override { return core_.GetMouseSystemStages().ReportStage; }
  void SetPollingRate(int option) override {
    MouseSystemStages system = core_.GetMouseSystemStages();
    system.ReportStage = static_cast<uint16_t>(option);
    core_.SetMouseSystemStages(system);
  }

 protected:
  // The layout, and the screen size the mouse holds for its active profile
  // (the program keeps the mouse told of the screen; this tool has none).
  int Prepare() override {
    int result = core_.ReadDeviceLayout();
    if (result != kCommandSuccess) return Failed("reading the mouse layout", result);
    MouseSettingsBlock last{};
    uint8_t active = 0;
    result = ReadMouseSettingsBlock(core_.Channel(), -1, last, active);
    if (result != kCommandSuccess) return Failed("reading the settings", result);
    core_.SetScreenSize(last[60] | last[61] << 8, last[62] | last[63] << 8);
    return kCtlExitOk;
  }

 private:
  CMouseDeviceCore core_;
};

// The pad and the headset: lighting only.
template <typename DeviceCore>
class CLightOnlyTarget : public CSettingsTarget {
 public:
  CLightOnlyTarget(const char* name, int lightTableIndex)
      : CSettingsTarget(name), lightTableIndex_(lightTableIndex) {}
  CUsbDeviceCore& Core() override { return core_; }
  int LightTableIndex() const override { return lightTableIndex_; }
  int SettingsWritten(int returned) override {
    if (returned == 1) return kCommandSuccess;
    const int result = core_.LastSettingsResult();
    return result != kCommandSuccess ? result : kCommandNoReply;
  }

 private:
  DeviceCore core_;
  int lightTableIndex_;
};

std::unique_ptr<CSettingsTarget> MakeTarget(const std::string& device) {
  if (device == "keyboard") return std::make_unique<CKeyboardTarget>();
  if (device == "mouse") return std::make_unique<CMouseTarget>();
  if (device == "pad")
    return std::make_unique<CLightOnlyTarget<CPadDeviceCore>>("pad", kPadLightTableIndex);
  if (device == "headset")
    return std::make_unique<CLightOnlyTarget<CHeadsetDeviceCore>>("headset",
                                                                  kHeadsetLightTableIndex);
  return nullptr;
}

// ---- lighting ----

int RunLighting(CSettingsTarget& target, const CtlArgs& args) {
  CtlOptions options;
  std::string why;
  if (!ParseCtlOptions(args, 2, kCtlLightingOptions, options, why)) return CtlFail(why);
  CUsbDeviceCore& core = target.Core();
  LightInfoRecord record = core.GetLightInfo();
  if (!ChangeCtlLight(options, record, why)) return CtlFail(why);
  // The effects the page's mode list offers (the modes it shows).
  LightingNames names;
  ReadDefaultLightNames(core.GetDefaultDataFolder() + "default_light.json",
                        target.LightTableIndex(), names);
  const size_t effect = record.SelectItem;
  if (options.count("--effect") &&
      (effect >= names.modeVisible.size() || !names.modeVisible[effect]))
    return CtlFail("effect " + std::to_string(effect) + " is not one the " + target.Name() +
                   "'s page offers");
  int status = target.Open(!options.empty());
  if (status != kCtlExitOk) return status;
  if (!options.empty()) {
    record = core.GetLightInfo();
    ChangeCtlLight(options, record, why);
    core.SetLightingPaused(false);
    status = target.Saved(target.SettingsWritten(ApplyLightRecord(core, record)));
    if (status != kCtlExitOk) return status;
  }
  return PrintCtlLighting(core.GetLightInfo());
}

// ---- polling ----

int RunPolling(CSettingsTarget& target, const CtlArgs& args) {
  const std::vector<int> rates = CtlPollingRates(target.Name());
  int option = -1;
  std::string why;
  if (args.size() == 3) {
    option = CtlPollingOption(target.Name(), args[2], why);
    if (option < 0) return CtlFail(why);
  } else if (args.size() != 2) {
    return CtlFail("polling takes no argument or a rate in Hz");
  }
  int status = target.Open(option >= 0);
  if (status != kCtlExitOk) return status;
  if (option >= 0) {
    target.SetPollingRate(option);
    status = target.WriteSettings();
    if (status != kCtlExitOk) return status;
  }
  // A stored option the page does not have shows as its first.
  const int stored = target.PollingRate();
  return PrintCtlPolling(
      rates[stored >= 0 && static_cast<size_t>(stored) < rates.size() ? stored : 0]);
}

// ---- options (the keyboard's system page) ----

int RunKeyboardOptions(CKeyboardTarget& target, const CtlArgs& args) {
  CtlOptions options;
  std::string why;
  if (!ParseCtlKeyboardOptions(args, options, why)) return CtlFail(why);
  int status = target.Open(!options.empty());
  if (status != kCtlExitOk) return status;
  CKeyboardDeviceCore& core = target.Keyboard();
  if (!options.empty()) {
    KbSystemStages stages = core.GetSystemStages();
    for (const CtlKeyboardOption& o : kCtlKeyboardOptions)
      if (auto it = options.find(o.option); it != options.end())
        stages.*o.field = it->second == "on" ? 1 : 0;
    core.SetSystemStages(stages);
    status = target.WriteSettings();
    if (status != kCtlExitOk) return status;
  }
  const KbSystemStages stages = core.GetSystemStages();
  std::vector<bool> on;
  for (const CtlKeyboardOption& o : kCtlKeyboardOptions) on.push_back(stages.*o.field != 0);
  return PrintCtlKeyboardOptions(on);
}

// ---- dpi (the mouse) ----

std::vector<CtlDpiStage> DpiStagesOf(const std::vector<DpiStageRecord>& stages,
                                     const MouseDpiLimits& limits) {
  std::vector<CtlDpiStage> view;
  for (size_t s = 0; s < stages.size() && s < kMouseDpiStages; ++s)
    view.push_back({DpiCountToValue(stages[s].StageDPIX, limits), stages[s].StageColorR,
                    stages[s].StageColorG, stages[s].StageColorB, stages[s].StageActive != 0});
  return view;
}

int ShowDpi(CMouseDeviceCore& core) {
  const MouseDpiLimits limits = core.DpiLimits();
  CtlDpiView view;
  view.sensor = limits.sensor;
  view.step = limits.step;
  view.steps = limits.steps;
  view.minimum = limits.minimum;
  view.stages = DpiStagesOf(core.GetDpiStages(), limits);
  view.active = core.ActiveDpiStage();
  return PrintCtlDpi(view);
}

// Applies the checked options to the object as the page's stage controls
// do; false with the reason for a value this mouse does not take.
bool ChangeDpi(CMouseDeviceCore& core, const CtlOptions& options, std::string& why) {
  std::vector<DpiStageRecord> stages = core.GetDpiStages();
  const MouseDpiLimits limits = core.DpiLimits();
  int stage = -1;
  if (options.count("--stage")) ParseCtlIndex(options.at("--stage"), kMouseDpiStages - 1, stage);
  // Entry `s` of the list, which first grows with zeroed entries up to it.
  const auto grown = [&stages](int s) -> DpiStageRecord& {
    if (stages.size() <= static_cast<size_t>(s)) stages.resize(static_cast<size_t>(s) + 1);
    return stages[static_cast<size_t>(s)];
  };
  if (auto it = options.find("--value"); it != options.end()) {
    const int value = std::atoi(it->second.c_str());
    const int low = DpiCountToValue(0, limits);
    const int high = DpiCountToValue(limits.steps, limits);
    if (value < low || value > high) {
      why = "--value takes a DPI value from " + std::to_string(low) + " to " +
            std::to_string(high) + " on this mouse";
      return false;
    }
    grown(stage).StageDPIX = static_cast<uint16_t>(DpiValueToCount(value, limits));
  }
  if (auto it = options.find("--colour"); it != options.end()) {
    uint8_t rgb[3] = {};
    ParseCtlColour(it->second, rgb);
    DpiStageRecord& s = grown(stage);
    s.StageColorR = rgb[0];
    s.StageColorG = rgb[1];
    s.StageColorB = rgb[2];
  }
  if (auto it = options.find("--enabled"); it != options.end())
    grown(stage).StageActive = it->second == "on" ? 1 : 0;
  if (auto it = options.find("--count"); it != options.end()) {
    const int count = std::atoi(it->second.c_str());
    for (int s = 0; s < kMouseDpiStages; ++s) grown(s).StageActive = s < count ? 1 : 0;
  }
  int active = core.ActiveDpiStage();
  if (auto it = options.find("--active"); it != options.end())
    active = std::atoi(it->second.c_str());
  why = CtlDpiStagesRefusal(DpiStagesOf(stages, limits), active);
  if (!why.empty()) return false;
  core.SetDpiStages(stages);
  if (options.count("--active")) core.SelectDpiStage(active);
  return true;
}

int RunDpi(CMouseTarget& target, const CtlArgs& args) {
  CtlOptions options;
  std::string why;
  if (!ParseCtlOptions(args, 2, kCtlDpiOptions, options, why) || !CheckCtlDpiOptions(options, why))
    return CtlFail(why);
  // The DPI values need the mouse's step: a read opens the mouse as well.
  int status = target.Open(true);
  if (status != kCtlExitOk) return status;
  CMouseDeviceCore& core = target.Mouse();
  if (!options.empty()) {
    if (!ChangeDpi(core, options, why)) return CtlFail(why);
    status = target.WriteSettings();
    if (status != kCtlExitOk) return status;
  }
  return ShowDpi(core);
}

// ---- keys ----

int ShowKeys(CSettingsTarget& target, int only) {
  const std::vector<KeyAssignmentRecord> keys = target.Core().GetKeyAssignments();
  std::vector<CtlKeyView> view;
  for (size_t k = 0; k < keys.size(); ++k) {
    const int key = static_cast<int>(k);
    if ((only >= 0 && key != only) || !target.HasKey(key)) continue;
    view.push_back(
        {key, keys[k].Normal.code.Pack(), keys[k].Fn.code.Pack(), keys[k].Default.code.Pack()});
  }
  return PrintCtlKeys(view, target.HasFnLayer());
}

int RunKeys(CSettingsTarget& target, const CtlArgs& args) {
  int key = -1;
  std::vector<CtlKeyChange> changes;
  std::string why;
  if (!ParseCtlKeyArgs(args, target.HasFnLayer(), key, changes, why)) return CtlFail(why);
  // The key numbers the device has come from its layout: a read opens it too.
  int status = target.Open(true);
  if (status != kCtlExitOk) return status;
  CUsbDeviceCore& core = target.Core();
  if (key >= 0 &&
      (!target.HasKey(key) || static_cast<size_t>(key) >= core.GetKeyAssignments().size()))
    return CtlFail(std::string("the ") + target.Name() + " has no key " + std::to_string(key));
  if (!changes.empty()) {
    KeyAssignmentRecord record = core.GetKeyAssignments()[static_cast<size_t>(key)];
    const int macros = CMacroLibrary(core.GetUserDeviceFolder()).Count();
    for (const CtlKeyChange& change : changes) {
      const AssignmentCode code =
          change.code < 0 ? record.Default.code : AssignmentCode::Unpack(change.code);
      if (code.IsMacro() && code.p1 >= macros)
        return CtlFail("the macro library holds no macro " + std::to_string(code.p1));
      (change.layer == 1 ? record.Fn : record.Normal).code = code;
    }
    core.SetSelectedKey(key);
    core.StoreSelectedKeyAssignment(record);
    const ProfileWriteResult written = WriteKeyChange(core);
    if (written.macros > 0)
      return CtlFail("the macros the keys use need " + std::to_string(written.macros) +
                     " more four-byte units than the device's macro memory holds; nothing was "
                     "written to it");
    if (written.macros < 0) return target.Failed("writing the macros", written.macros);
    if (written.keys != kCommandSuccess)
      return target.Failed("writing the key tables", written.keys);
    status = target.SaveProfile();
    if (status != kCtlExitOk) return status;
  }
  return ShowKeys(target, key);
}

// ---- key colours (the keyboard's custom lighting) ----

int ShowKeyColours(CKeyboardDeviceCore& core) {
  const KeyboardLayout layout = core.Layout();
  const std::vector<RgbaColor> colours = core.CustomColours();
  std::vector<CtlKeyColour> view;
  for (size_t k = 0; k < colours.size(); ++k)
    if (layout.HasKey(static_cast<int>(k)))
      view.push_back({static_cast<int>(k), uint32_t{colours[k].Red} << 16 |
                                               uint32_t{colours[k].Green} << 8 | colours[k].Blue});
  return PrintCtlKeyColours(view);
}

int RunKeyColours(CKeyboardTarget& target, const CtlArgs& args) {
  std::vector<CtlKeyColour> changes;
  std::string why;
  if (!ParseCtlKeyColours(args, changes, why)) return CtlFail(why);
  // The keys the keyboard has come from its layout: a read opens it too.
  int status = target.Open(true);
  if (status != kCtlExitOk) return status;
  CKeyboardDeviceCore& core = target.Keyboard();
  std::vector<CKeyboardDeviceCore::KeyColour> colours;
  for (const CtlKeyColour& c : changes) {
    if (!core.Layout().HasKey(c.key))
      return CtlFail("the keyboard has no key " + std::to_string(c.key));
    colours.push_back(
        {c.key, RgbaColor{static_cast<uint8_t>(c.colour >> 16), static_cast<uint8_t>(c.colour >> 8),
                          static_cast<uint8_t>(c.colour), 255}});
  }
  if (!colours.empty()) {
    const int result = core.SetCustomColours(colours);
    if (result != kCommandSuccess) return target.Failed("writing the key colours", result);
    status = target.SaveProfile();
    if (status != kCtlExitOk) return status;
  }
  return ShowKeyColours(core);
}

// ---- shooting assist (the mouse) ----

int RunShoot(CMouseTarget& target, const CtlArgs& args) {
  CtlShootArgs asked;
  std::string why;
  if (!ParseCtlShootArgs(args, asked, why)) return CtlFail(why);
  const bool change = asked.reset || !asked.options.empty();
  int status = target.Open(change);
  if (status != kCtlExitOk) return status;
  CMouseDeviceCore& core = target.Mouse();
  const std::string folder = core.GetUserDeviceFolder();
  const std::string defaults = core.GetDefaultDataFolder();
  if (change) {
    why = EnsureShootGuns(folder, defaults);
    if (!why.empty()) return CtlFail(why);
    ShootBullet bullet;
    if (!asked.reset) {
      bullet = ReadShootBullets(folder, defaults, asked.gun)[static_cast<size_t>(asked.bullet)];
      ChangeCtlShootBullet(asked.options, bullet);
    }
    const int result = ChangeShootGunChecked(
        folder, asked.gun,
        [&](std::string& error) {
          return asked.reset ? ResetShootGun(folder, defaults, asked.gun, error)
                             : WriteShootBullet(folder, asked.gun, asked.bullet, bullet, error);
        },
        [&core] { return core.WriteShootingAssist(); }, why);
    if (result == kShootFileFailed) return CtlFail(why);
    if (result != kCommandSuccess) {
      std::fprintf(stderr, "ruvemoctl: %s\n", why.c_str());
      return target.Failed("writing the shooting-assist data", result);
    }
  }
  CtlShootGuns guns;
  for (int gun = 0; gun < kShootGuns; ++gun)
    if (asked.gun < 0 || gun == asked.gun)
      guns.push_back({gun, ReadShootBullets(folder, defaults, gun)});
  return PrintCtlShoot(guns, asked.reset ? -1 : asked.bullet);
}

}  // namespace

bool IsSettingsCommand(const CtlArgs& args) { return CtlSettingName(args) != nullptr; }

int RunSettingsCommand(const CtlArgs& args) {
  const char* name = CtlSettingName(args);
  std::unique_ptr<CSettingsTarget> target = name ? MakeTarget(args[0]) : nullptr;
  if (target == nullptr) {
    PrintUsage();
    return kCtlExitFailed;
  }
  const std::string sub = name;
  if (sub == "lighting" && args.size() >= 3 && args[2] == "keys" && args[0] == "keyboard")
    return RunKeyColours(static_cast<CKeyboardTarget&>(*target), args);
  if (sub == "lighting") return RunLighting(*target, args);
  if (sub == "shoot") return RunShoot(static_cast<CMouseTarget&>(*target), args);
  if (sub == "polling") return RunPolling(*target, args);
  if (sub == "options") return RunKeyboardOptions(static_cast<CKeyboardTarget&>(*target), args);
  if (sub == "dpi") return RunDpi(static_cast<CMouseTarget&>(*target), args);
  return RunKeys(*target, args);
}
