#pragma once
// CMagicControlUI: the headset page's voice changer panel ("MagicControlItem"):
// the voice changer switch and the four voices. Its children come from
// "XML\CustomControlXML\MagicControl.xml" when it joins its paint manager;
// the controls are looked up there by name.

#include "panels/toolkit/container.h"

class CMagicControlUI : public CHorizontalLayoutUI {
 public:
  static constexpr const wchar_t* kLayout = L"XML\\CustomControlXML\\MagicControl.xml";

  explicit CMagicControlUI(QWidget* parent = nullptr);
  std::wstring GetClass() const override { return L"MagicControl"; }

 protected:
  void DoInit() override;

 private:
  bool built_ = false;
};
