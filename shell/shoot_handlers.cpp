/*
 * Routes the notifications of the current page's shooting-assist panel to the panel's gun and
 * bullet operations and to the reset, import, export and save operations. Every entry point looks
 * the panel up again through the current-device function, so nothing is kept between calls.
 * CurrentPanel and CurrentMouse both need the page's core to be a CMouseDeviceCore. A failed panel
 * operation goes through Report, which logs the panel's LastError and shows it under the
 * file-failure text. A failed write to the mouse shows the write-failure text with no detail.
 */
#include "shell/shoot_handlers.h"

#include "devices/mouse/mouse_device_core.h"
#include "link/command_result.h"
#include "panels/shoot_control.h"
#include "panels/toolkit/paint_manager.h"
#include "platform/debug_output.h"
#include "shell/file_dialogs.h"
#include "shell/notify_routes.h"
#include "shell/quorvane_usb_device.h"

namespace {

constexpr const wchar_t* kPanelName = L"ShootControlItem";
constexpr const wchar_t* kWriteFailedText = L"shoot_write_failed_text";
constexpr const wchar_t* kFileFailedText = L"shoot_file_failed_text";

}  // namespace

CShootHandlers::CShootHandlers(CurrentDeviceFn currentDevice, MessageFn showMessage,
                               QWidget* dialogOwner)
    : currentDevice_(std::move(currentDevice)),
      showMessage_(std::move(showMessage)),
      dialogOwner_(dialogOwner) {}

CMouseDeviceCore* CShootHandlers::CurrentMouse() const {
  CQuorvaneUSBDevice* device = currentDevice_ ? currentDevice_() : nullptr;
  // The cast gives null when the page's core is not a mouse core, so a keyboard page never reaches
  // the write.
  return device ? dynamic_cast<CMouseDeviceCore*>(&device->Core()) : nullptr;
}

CShootControlUI* CShootHandlers::CurrentPanel() const {
  CQuorvaneUSBDevice* device = currentDevice_ ? currentDevice_() : nullptr;
  if (device == nullptr || dynamic_cast<CMouseDeviceCore*>(&device->Core()) == nullptr)
    return nullptr;
  // Null when the page has no control of that name or the control is not a CShootControlUI.
  return dynamic_cast<CShootControlUI*>(device->FindSubControl(kPanelName));
}

bool CShootHandlers::Report(CShootControlUI& panel, bool ok) {
  // A failure with an empty LastError is neither logged nor shown. Report hands ok back so that
  // callers can return its result directly.
  if (!ok && !panel.LastError().empty()) {
    DebugOutputF("shooting-assist file: %s", panel.LastError().c_str());
    if (showMessage_) showMessage_(kFileFailedText, panel.LastError());
  }
  return ok;
}

bool CShootHandlers::OnNotify(TNotifyUI& msg) {
  CShootControlUI* panel = CurrentPanel();
  if (panel == nullptr || msg.pSender == nullptr) return false;
  const std::wstring name = msg.pSender->GetName();
  if (msg.sType == L"selectchanged") {
    // A name without a number gets a negative number, so such a name matches neither numbered
    // branch and falls through to false.
    const SplitName split = SplitNameNumber(name);
    if (EqualNoCase(split.prefix, L"shoot_gun_op_") && split.number >= 0) {
      panel->SelectGun(split.number);
      panel->ShowBullet();
    } else if (EqualNoCase(split.prefix, L"bullet_op_") && split.number >= 0) {
      panel->SelectBullet(split.number);
    } else if (EqualNoCase(name, L"bullet_x_check") || EqualNoCase(name, L"bullet_y_check")) {
      // Only the text follows; the bullet is saved when an edit loses the focus.
      panel->ShowCheckTexts();
    } else {
      return false;
    }
    // True tells the routing tables the notification was taken, so no other handler acts on it.
    return true;
  }
  if (msg.sType == L"killfocus") {
    // Focus leaving any other control is left to other handlers.
    if (!EqualNoCase(name, L"bullet_x_eidt") && !EqualNoCase(name, L"bullet_y_eidt") &&
        !EqualNoCase(name, L"bullet_delay_eidt"))
      return false;
    Report(*panel, panel->SaveBullet());
    return true;
  }
  // Any notification type other than selectchanged, killfocus or click is not taken.
  if (msg.sType != L"click") return false;
  if (EqualNoCase(name, L"bullet_selected_prev")) {
    panel->PreviousBullet();
  } else if (EqualNoCase(name, L"bullet_selected_next")) {
    panel->NextBullet();
  } else if (EqualNoCase(name, L"shootdate_save_btn")) {
    SaveToMouse();
  } else if (EqualNoCase(name, L"shootdate_reset_btn")) {
    ResetGun();
  } else if (EqualNoCase(name, L"shootdate_import_btn")) {
    ImportGun();
  } else if (EqualNoCase(name, L"shootdate_export_btn")) {
    ExportGun();
  } else {
    return false;
  }
  return true;
}

bool CShootHandlers::SaveToMouse() {
  CShootControlUI* panel = CurrentPanel();
  CMouseDeviceCore* mouse = CurrentMouse();
  if (panel == nullptr || mouse == nullptr) return false;
  // What the editor shows is what the mouse gets, also a direction changed
  // without an edit losing the focus since.
  if (panel->IsBound() && !Report(*panel, panel->SaveBullet())) return false;
  const int result = mouse->WriteShootingAssist();
  // Any result other than kCommandSuccess is logged with its code, and the message box gets no
  // detail.
  if (result == kCommandSuccess) return true;
  DebugOutputF("shooting-assist image not written: %d", result);
  if (showMessage_) showMessage_(kWriteFailedText, {});
  return false;
}

bool CShootHandlers::ResetGun() {
  CShootControlUI* panel = CurrentPanel();
  if (panel == nullptr) return false;
  // Acts on the gun the panel has selected at the moment of the click.
  return Report(*panel, panel->ResetGun(panel->CurrentGun()));
}

bool CShootHandlers::ImportGun() {
  CShootControlUI* panel = CurrentPanel();
  if (panel == nullptr) return false;
  QString path;
  // A cancelled dialog or an empty path returns false without a message.
  if (!ShowOpenFileDialog(kShootFilter, dialogOwner_, path) || path.isEmpty()) return false;
  // The dialog may have run the event loop: the page may be gone.
  panel = CurrentPanel();
  if (panel == nullptr) return false;
  return Report(*panel, panel->ImportGun(path.toStdString()));
}

bool CShootHandlers::ExportGun() {
  CShootControlUI* panel = CurrentPanel();
  if (panel == nullptr) return false;
  QString path;
  if (!ShowSaveFileDialog(kShootFilter, dialogOwner_, path) || path.isEmpty()) return false;
  // Looked up again after the dialog, as in ImportGun.
  panel = CurrentPanel();
  if (panel == nullptr) return false;
  return Report(*panel, panel->ExportGun(path.toStdString()));
}
