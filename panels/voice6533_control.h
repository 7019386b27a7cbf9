#pragma once
// CVoice6533ControlUI: the headset page's audio panel ("Voice6533ControlItem"):
// the equaliser options (1 to 12 fixed presets, 13 custom), the ten band
// sliders, the custom equaliser list with its name edit, and the microphone
// and monitor switches and levels. Its children come from
// "XML\CustomControlXML\Voice6533Control.xml" when it joins its paint
// manager; the controls are looked up there by name.

#include "panels/toolkit/container.h"

class CVoice6533ControlUI : public CHorizontalLayoutUI {
 public:
  static constexpr const wchar_t* kLayout = L"XML\\CustomControlXML\\Voice6533Control.xml";

  explicit CVoice6533ControlUI(QWidget* parent = nullptr);
  std::wstring GetClass() const override { return L"Voice6533Control"; }

 protected:
  void DoInit() override;

 private:
  bool built_ = false;
};
