#pragma once
// CInputCapture: the main window's side of input capture. It owns the hook
// bridge (CDeviceHook) and the message router, starts key capture for
// WM_HOOK_CONTROL, offers StartHook and StopHook to the macro recording, and
// shows on the keyboard page which capture is active. The receivers of the
// captured messages are set on Router() (key capture, macro keys, macro
// mouse buttons); nothing reaches them while the system is suspended.

#include <string>

#include "panels/device_hook.h"
#include "panels/hook_message_router.h"

class CMainWnd;

// The label of the keyboard page that names the active capture.
inline constexpr wchar_t kCaptureStatusLabel[] = L"keyboard_capture_status";

class CInputCapture {
 public:
  explicit CInputCapture(CMainWnd& window);
  ~CInputCapture();

  CHookMessageRouter& Router() { return router_; }
  CDeviceHook& Hook() { return hook_; }

  // WM_HOOK_CONTROL: 1 starts key capture (mode 1, own hook and library),
  // 0 ends it.
  void OnHookControl(bool install);
  // For the macro recording: StartHook(mode, main window, true, true).
  bool StartHook(int mode);
  void StopHook();

  // The language id of the status text ("" while nothing is captured).
  static const wchar_t* StatusTextId(CDeviceHook::Capture capture);

 private:
  void ShowStatus(CDeviceHook::Capture capture);

  CMainWnd& window_;
  CHookMessageRouter router_;
  CDeviceHook hook_;
};
