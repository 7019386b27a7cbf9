#include "shell/key_panel_handlers.h"

#include <string>

#include "devices/device_kind.h"
#include "devices/setting_change.h"
#include "link/command_result.h"
#include "panels/key_set_control.h"
#include "panels/toolkit/combo.h"
#include "platform/debug_output.h"
#include "shell/main_wnd.h"
#include "shell/msg_wnd.h"
#include "shell/notify_routes.h"
#include "shell/quorvane_usb_device.h"

CQuorvaneUSBDevice* CKeyPanelHandlers::CurrentPage() const {
  CQuorvaneUSBDevice* page = window_.CurrentDevice();
  return page != nullptr && page->KeyPanel() != nullptr ? page : nullptr;
}

CKeySetControlUI* CKeyPanelHandlers::CurrentPanel() const {
  CQuorvaneUSBDevice* page = CurrentPage();
  return page ? page->KeyPanel() : nullptr;
}

void CKeyPanelHandlers::SetPending(bool pending) {
  // The edit lock sets the pending buttons of the current page's panel.
  window_.SetEditLock(false, !pending);
}

void CKeyPanelHandlers::OnKeyButton(int number) {
  if (CQuorvaneUSBDevice* page = CurrentPage()) page->SetSelectedKey(number);
}

void CKeyPanelHandlers::OnNotify(TNotifyUI& msg) {
  CKeySetControlUI* panel = CurrentPanel();
  if (panel == nullptr || msg.pSender == nullptr) return;
  const std::wstring name = msg.pSender->GetName();
  if (msg.sType == L"click") {
    if (EqualNoCase(name, L"key_butt_keysave")) {
      Save();
    } else if (EqualNoCase(name, L"key_butt_keycancel")) {
      // Back to what is stored for the layer being edited (on the Fn layer
      // that is the Fn code, which the next Save would otherwise overwrite
      // with the normal one).
      panel->ShowEditedLayer();
      SetPending(false);
    } else if (EqualNoCase(name, L"key_butt_keydefalut")) {
      // A keyboard's key takes its default at once; a mouse's button shows
      // it, to be saved and written by the user.
      panel->ShowDefault();
      if (CurrentPage()->Core().GetDeviceKind() == kKindKeyboard && Save()) Write();
      SetPending(true);
    } else if (EqualNoCase(name, L"key_butt_prosave")) {
      Write();
    }
    return;
  }
  if (msg.sType == L"selectchanged") {
    const SplitName split = SplitNameNumber(name);
    if (!EqualNoCase(split.prefix, CKeySetControlUI::kModifierPrefix) || split.number < 0) return;
    panel->SetModifier(split.number);
    Save();
    return;
  }
  if (msg.sType == L"itemselect") {
    if (EqualNoCase(name, L"keyset_function_combo")) {
      const int category = panel->SelectedCategory();
      panel->ShowPage(category);
      panel->PrepareChoices(category);
      if (category == kCategoryKeyboard) {
        panel->SetKeyText({});
        panel->SetModifier(-1);
      }
    } else if (EqualNoCase(name, L"keyset_macro_over_combo")) {
      const auto* runMode = dynamic_cast<CComboUI*>(msg.pSender);
      panel->SetRepeatVisible(runMode != nullptr &&
                              runMode->GetCurSel() == CKeySetControlUI::kRepeatRunMode);
    }
    Save();
    return;
  }
  if (msg.sType == L"killfocus") Save();
}

void CKeyPanelHandlers::OnCapturedKey(const KeyEventRecord& record) {
  CKeySetControlUI* panel = CurrentPanel();
  if (panel == nullptr) return;
  if (panel->CaptureKey(record.scanCode, record.flags)) Save();
}

bool CKeyPanelHandlers::Save() {
  CQuorvaneUSBDevice* page = CurrentPage();
  CKeySetControlUI* panel = page ? page->KeyPanel() : nullptr;
  if (panel == nullptr) return false;
  const int key = page->SelectedKey();
  if (key < 0 || static_cast<size_t>(key) >= page->GetKeyAssignments().size()) return false;
  page->StoreSelectedKeyAssignment(panel->Build(page->IsFnLayerShown()));
  page->RefreshKeyLabels();
  SetPending(true);
  return true;
}

bool CKeyPanelHandlers::Write() {
  CQuorvaneUSBDevice* page = CurrentPage();
  CKeySetControlUI* panel = page ? page->KeyPanel() : nullptr;
  if (panel == nullptr) return false;
  CUsbDeviceCore& core = page->Core();
  // Macros first: too large an image leaves the device as it is, so no key
  // points at a macro the device does not hold.
  ProfileWriteResult written = WriteKeyChange(core);
  if (written.macros > 0) {
    window_.ReportDeviceWrite(written);
    return false;
  }
  // Macros the device did not take are reported; the key tables and the
  // profile are written all the same.
  const bool macrosTaken = written.macros == 0;
  if (!macrosTaken) {
    ProfileWriteResult macros;
    macros.macros = written.macros;
    window_.ReportDeviceWrite(macros);
    written.macros = 0;
  }
  core.SaveProfile();
  if (written.keys != kCommandSuccess) {
    // The profile holds the change; the device does not: the change stays
    // pending so that it can be written again.
    window_.ReportDeviceWrite(written);
    return false;
  }
  SetPending(false);
  return macrosTaken;
}
