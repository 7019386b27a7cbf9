#include "shell/input_capture.h"

#include <QEvent>

#include "panels/toolkit/control.h"
#include "platform/debug_output.h"
#include "shell/device_list.h"
#include "shell/main_wnd.h"
#include "shell/quorvane_usb_device.h"

CInputCapture::CInputCapture(CMainWnd& window) : window_(window), hook_(router_) {
  router_.gate = [] { return CMainWnd::ProcessingGateOpen(); };
  hook_.onCaptureChanged = [this](CDeviceHook::Capture capture) { ShowStatus(capture); };
  window_.installEventFilter(this);
}

CInputCapture::~CInputCapture() {
  window_.removeEventFilter(this);
  hook_.onCaptureChanged = nullptr;
  hook_.StopHook();
}

void CInputCapture::OnHookControl(bool install) {
  if (install)
    StartHook(kHookModeKeyCapture);
  else
    StopHook();
}

bool CInputCapture::StartHook(int mode) { return hook_.StartHook(mode, &window_, true, true); }

void CInputCapture::StopHook() { hook_.StopHook(); }

void CInputCapture::EndEveryCapture() {
  if (ending_) return;  // the recording's end may show a message box
  ending_ = true;
  ReleaseKeyEditFocus();
  if (hook_.ActiveCapture() != CDeviceHook::Capture::kNone)
    DebugOutputF("input capture in mode %d ended", hook_.Mode());
  hook_.StopHook();
  if (window_.MacroEditor().IsRecording()) window_.MacroEditor().EndRecordingAsStop();
  ending_ = false;
}

void CInputCapture::OnSessionLock(bool locked) {
  if (locked) EndEveryCapture();
}

void CInputCapture::ReleaseKeyEditFocus() {
  // The window's focus widget, active or not: an edit control's text field
  // or the control itself.
  QWidget* focus = window_.focusWidget();
  for (QWidget* w = focus; w != nullptr && w != &window_; w = w->parentWidget()) {
    auto* control = dynamic_cast<CControlUI*>(w);
    if (control == nullptr) continue;
    if (control->GetName() == kKeyCaptureEdit) focus->clearFocus();
    return;
  }
}

bool CInputCapture::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    const QEvent::Type type = event->type();
    // Whatever runs: the key edit's own focus-out may have ended key capture
    // already, and its focus must still go, or coming back would restart it.
    if (type == QEvent::Hide || type == QEvent::WindowDeactivate ||
        (type == QEvent::WindowStateChange && window_.isMinimized()))
      EndEveryCapture();
  }
  return QObject::eventFilter(watched, event);
}

const wchar_t* CInputCapture::StatusTextId(CDeviceHook::Capture capture) {
  switch (capture) {
    case CDeviceHook::Capture::kInWindow:
      return L"capture_in_window_text";
    case CDeviceHook::Capture::kDevices:
      return L"capture_devices_text";
    case CDeviceHook::Capture::kDevicesPartial:
      return L"capture_devices_partial_text";
    default:
      return L"";
  }
}

void CInputCapture::ShowStatus(CDeviceHook::Capture capture) {
  CDeviceList* devices = window_.Devices();
  if (devices == nullptr) return;
  // How to capture beyond the window, where the capture stays inside it.
  const wchar_t* tip = capture == CDeviceHook::Capture::kInWindow ? L"capture_how_text" : L"";
  for (CQuorvaneUSBDevice* device : devices->Devices()) {
    CControlUI* label = device->FindSubControl(kCaptureStatusLabel);
    if (label == nullptr) continue;
    label->SetText(StatusTextId(capture));
    label->SetToolTip(tip);
    label->SetVisible(capture != CDeviceHook::Capture::kNone);
  }
}
