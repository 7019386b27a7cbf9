#pragma once
// CHeadsetPanelsView: what the headset's audio settings show, put on the
// page's audio panel and voice changer panel. Either panel may be missing
// (then what it would show is dropped); a panel destroyed before the view is
// noticed. Messages go to the function given, as language ids.

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "devices/headset/headset_audio.h"
#include "panels/magic_control.h"
#include "panels/voice6533_control.h"

class CHeadsetPanelsView : public IHeadsetAudioView {
 public:
  // Shows a message box with the language text of the id.
  using MessageFn = std::function<void(const std::string& textId)>;

  CHeadsetPanelsView(CVoice6533ControlUI* voice, CMagicControlUI* magic, MessageFn showMessage);

  void ShowEqualiserOption(int option) override;
  void EnableCustomEqualiser(bool on) override;
  void SetBand(int band, int gain) override;
  void ShowCustomEqualisers(const std::vector<std::wstring>& names, int selected) override;
  void SelectCustomEqualiser(int index) override;
  void ShowMicrophone(bool on) override;
  void ShowMicrophoneLevel(int level) override;
  void ShowMonitor(bool on) override;
  void ShowMonitorLevel(int level) override;
  void ShowVoiceChanger(bool on) override;
  void ShowVoice(int voice) override;
  void ShowSoundShaped(bool shaped) override;
  void ShowMessage(const std::string& textId) override;

 private:
  QPointer<CVoice6533ControlUI> voice_;
  QPointer<CMagicControlUI> magic_;
  MessageFn showMessage_;
};
