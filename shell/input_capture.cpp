#include "shell/input_capture.h"

#include "panels/toolkit/control.h"
#include "shell/main_wnd.h"

CInputCapture::CInputCapture(CMainWnd& window) : window_(window), hook_(router_) {
  router_.gate = [] { return CMainWnd::ProcessingGateOpen(); };
  hook_.onCaptureChanged = [this](CDeviceHook::Capture capture) { ShowStatus(capture); };
}

CInputCapture::~CInputCapture() {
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

const wchar_t* CInputCapture::StatusTextId(CDeviceHook::Capture capture) {
  switch (capture) {
    case CDeviceHook::Capture::kInWindow:
      return L"capture_in_window_text";
    case CDeviceHook::Capture::kDevices:
      return L"capture_devices_text";
    default:
      return L"";
  }
}

void CInputCapture::ShowStatus(CDeviceHook::Capture capture) {
  CControlUI* label = window_.GetPaintManager().FindControl(kCaptureStatusLabel);
  if (label == nullptr) return;
  label->SetText(StatusTextId(capture));
  label->SetVisible(capture != CDeviceHook::Capture::kNone);
}
