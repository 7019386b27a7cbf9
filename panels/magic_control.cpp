/*
 * Builds the voice changer panel's children from its layout once, and works each control through
 * CPanelChildren, which looks it up by name and caches it, so a missing control makes its setter
 * do nothing. ShowVoice keeps whatever number ShowOneOf returns, so ShownVoice is 0 whenever the
 * request was out of range.
 */
#include "panels/magic_control.h"

#include "panels/toolkit/button.h"

namespace {

constexpr const wchar_t* kSwitch = L"magic_enable_option";
constexpr const wchar_t* kVoices = L"magic_option_layout";
constexpr const wchar_t* kVoicePrefix = L"magic_option_";

}  // namespace

CMagicControlUI::CMagicControlUI(QWidget* parent) : CHorizontalLayoutUI(parent) {}

void CMagicControlUI::DoInit() {
  // DoInit can run again when the panel rejoins a paint manager; the flag keeps the layout from
  // being built a second time.
  if (built_) return;
  built_ = true;
  BuildPanelLayout(*this, kLayout, "voice changer panel");
}

COptionUI* CMagicControlUI::Option(const std::wstring& name) const {
  return children_.As<COptionUI>(name);
}

void CMagicControlUI::ShowVoiceChanger(bool on) {
  if (COptionUI* o = Option(kSwitch)) o->Selected(on, false);
  SetGroupEnabled(children_.Find(kVoices), on);
}

bool CMagicControlUI::VoiceChangerOn() const {
  const COptionUI* o = Option(kSwitch);
  return o != nullptr && o->IsSelected();
}

void CMagicControlUI::ShowSoundShaped(bool shaped) {
  children_.ShowNotShapedNote(L"hs_magic_desc", L"hs_magic_not_shaped", !shaped);
}

void CMagicControlUI::ShowVoice(int voice) {
  voice_ = children_.ShowOneOf(kVoicePrefix, kVoiceCount, voice);
}
