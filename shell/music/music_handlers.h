#pragma once
// The main window's music lighting: the capture companion (started while a
// device shows a music effect, fed the selected style and the background
// levels, its packets turned into what the first keyboard's music effects
// draw), the music styles of AudioFile.json, the music window, and the
// main-window controls "music_setting_btn", "Close_bkColor_btn" and the
// background sliders "R_light_slider", "G_light_slider", "B_light_slider"
// with their labels.
//
// Everything here runs on the UI thread.

#include <json/json.h>

#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "profiles/small_config.h"
#include "shell/music/audio_helper.h"
#include "shell/music/music_packets.h"

class CMainWnd;
class CQuorvaneUSBDevice;
class CUsbDeviceCore;
class MusicWnd;
class QWidget;
struct TNotifyUI;

// The music styles as the main window keeps them: the selected style, the
// four names and their red, green and blue levels.
using AudioStyleRecord = AudioStyles;

// The effects whose lighting follows the music: the keyboard's music effect
// (its audio modes) and its software effect, which shows the companion's
// colour levels.
bool UsesMusicEffect(int kind, int effect);

class CMusicHandlers {
 public:
  // The first keyboard device object (null when none), the current device
  // page, and every device page.
  struct Sources {
    std::function<CUsbDeviceCore*()> firstKeyboard;
    std::function<CQuorvaneUSBDevice*()> currentDevice;
    std::function<std::vector<CQuorvaneUSBDevice*>()> devices;
  };
  // Stands in for the music window's modal run (tests): gets the window,
  // built, filled and centred, and returns the run's result.
  using ModalHook = std::function<int(MusicWnd& window)>;

  explicit CMusicHandlers(CMainWnd& window);
  ~CMusicHandlers();

  void SetSources(Sources sources) { sources_ = std::move(sources); }
  void SetModalHook(ModalHook hook) { modalHook_ = std::move(hook); }
  CAudioHelper& Helper() { return helper_; }

  // A notification of the music controls (the routes of music lighting).
  void OnNotify(TNotifyUI& msg);

  // The user copy of AudioFile.json ("Device" object; rebuilt from the
  // shipped copy when missing or broken) becomes the settings; its style is
  // loaded and sent to the companion.
  void LoadMusicSettings();
  // The user copy becomes the shipped copy again; its style is loaded and
  // sent to the companion. False (nothing changed) when that failed.
  bool ResetMusicSettings();
  // The settings into the user copy; false when the file was not written.
  bool SaveMusicSettings();
  // The style record of the settings (selection 0 to 3, levels 0 to 9).
  AudioStyleRecord LoadAudioStyle() const;
  // The record becomes the kept one and is written into the settings.
  void StoreAudioStyle(const AudioStyleRecord& record);
  // The selected style's levels to the companion (when it is connected).
  void SendStyleToHelper(const AudioStyleRecord& record);
  const AudioStyleRecord& Style() const { return style_; }
  const Json::Value& Settings() const { return settings_; }

  // The music window over the main window (nothing while one is open). On
  // confirmation its record is sent, kept, stored and saved. Returns the
  // run's result, -1 when none was opened.
  int OpenMusicWindow(QWidget* owner, int scale);
  bool MusicWindowOpen() const { return !musicWnd_.isNull(); }
  void CloseMusicWindow();
  // The open music window (null when none).
  MusicWnd* Window() const;

  // Starts or stops the companion as the devices' effects now ask, and
  // shows the music controls on the current page while it shows a music
  // effect. Every device page seen here asks again whenever it shows its
  // device's state anew (connected, read again, another profile loaded).
  // Nothing after ReleaseAudioHelper.
  void UpdateDemand();
  // Tells the companion to stop and waits for it (bounded); it is not
  // started again.
  void ReleaseAudioHelper();

  // A packet of the companion.
  void OnFrame(const audiowire::Frame& frame);
  // The background level (0 to 255) of component 0, 1, 2 (red, green, blue).
  int Background(int component) const { return background_[static_cast<size_t>(component)]; }

 private:
  void OnLaunchFailed();
  void OnConnected();
  void OnBackgroundSlider(TNotifyUI& msg, int component);
  void ClearAudioBackground();
  void ProcessSpectrumPacket(const std::vector<int32_t>& samples);
  void ProcessLevelPacket(const std::vector<int32_t>& levels);

  CMainWnd& window_;
  Sources sources_;
  ModalHook modalHook_;
  CAudioHelper helper_;
  CMusicPackets packets_;
  Json::Value settings_;
  AudioStyleRecord style_;
  std::array<int, 3> background_{};
  QPointer<QWidget> musicWnd_;
  bool released_ = false;
  // The pages' state-shown hooks hold it weakly: a page that outlives these
  // handlers calls nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
