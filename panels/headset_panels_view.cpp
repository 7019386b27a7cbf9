/*
 * Forwards each headset audio view call to the audio panel or to the voice changer panel. Every
 * call checks its panel first, so it does nothing when that panel was never given or has since
 * been destroyed, because the QPointer then reads null.
 */
#include "panels/headset_panels_view.h"

CHeadsetPanelsView::CHeadsetPanelsView(CVoice6533ControlUI* voice, CMagicControlUI* magic,
                                       MessageFn showMessage)
    : voice_(voice), magic_(magic), showMessage_(std::move(showMessage)) {}

void CHeadsetPanelsView::ShowEqualiserOption(int option) {
  if (voice_) voice_->ShowEqualiserOption(option);
}

void CHeadsetPanelsView::EnableCustomEqualiser(bool on) {
  if (voice_) voice_->EnableCustomEqualiser(on);
}

void CHeadsetPanelsView::SetBand(int band, int gain) {
  if (voice_) voice_->SetBand(band, gain);
}

void CHeadsetPanelsView::ShowCustomEqualisers(const std::vector<std::wstring>& names,
                                              int selected) {
  // Rebuilds the custom list from scratch: the old names go before the new ones are added in
  // order, so selected counts into names as given. Without an audio panel none of it happens.
  if (!voice_) return;
  voice_->RemoveAllCustom();
  for (const std::wstring& name : names) voice_->AddCustomName(name);
  voice_->SelectCustom(selected);
}

void CHeadsetPanelsView::SelectCustomEqualiser(int index) {
  if (voice_) voice_->SelectCustom(index);
}

void CHeadsetPanelsView::ShowMicrophone(bool on) {
  if (voice_) voice_->ShowMicrophone(on);
}

void CHeadsetPanelsView::ShowMicrophoneLevel(int level) {
  if (voice_) voice_->SetMicrophoneLevel(level);
}

void CHeadsetPanelsView::ShowMonitor(bool on) {
  if (voice_) voice_->ShowMonitor(on);
}

void CHeadsetPanelsView::ShowMonitorLevel(int level) {
  if (voice_) voice_->SetMonitorLevel(level);
}

void CHeadsetPanelsView::ShowVoiceChanger(bool on) {
  if (magic_) magic_->ShowVoiceChanger(on);
}

void CHeadsetPanelsView::ShowVoice(int voice) {
  if (magic_) magic_->ShowVoice(voice);
}

// The one setting both panels show; each panel is checked on its own, so a missing panel does not
// stop the other.
void CHeadsetPanelsView::ShowSoundShaped(bool shaped) {
  if (voice_) voice_->ShowSoundShaped(shaped);
  if (magic_) magic_->ShowSoundShaped(shaped);
}

// Without a message function the language id is dropped.
void CHeadsetPanelsView::ShowMessage(const std::string& textId) {
  if (showMessage_) showMessage_(textId);
}
