#pragma once
// CInputCapture: the main window's side of input capture. It owns the hook
// bridge (CDeviceHook) and the message router, starts key capture for
// WM_HOOK_CONTROL, offers StartHook and StopHook to the macro recording, and
// shows on every device page which capture is active. The receivers of the
// captured messages are set on Router() (key capture, macro keys, macro
// mouse buttons); nothing reaches them while the system is suspended.
//
// A capture never outlives the user's attention: hiding, minimising or
// leaving the window (it watches the window's own events), hiding the
// current device tab, a suspend and a locked session each end key capture
// and the recording (EndEveryCapture); nothing starts again until the user
// clicks into the key edit or starts a recording.

#include <QObject>
#include <string>

#include "panels/device_hook.h"
#include "panels/hook_message_router.h"

class CMainWnd;

// The label of the keyboard and mouse pages that names the active capture.
inline constexpr wchar_t kCaptureStatusLabel[] = L"capture_status";
// The edit whose focus runs key capture.
inline constexpr wchar_t kKeyCaptureEdit[] = L"keyset_keyboard_text_edit";

class CInputCapture : public QObject {
 public:
  explicit CInputCapture(CMainWnd& window);
  ~CInputCapture() override;

  CHookMessageRouter& Router() { return router_; }
  CDeviceHook& Hook() { return hook_; }

  // WM_HOOK_CONTROL: 1 starts key capture (mode 1, own hook and library),
  // 0 ends it.
  void OnHookControl(bool install);
  // For the macro recording: StartHook(mode, main window, true, true).
  bool StartHook(int mode);
  void StopHook();

  // Ends key capture and a running recording (as its stop button does, the
  // steps so far kept), and takes the focus from the key edit, so that
  // coming back to the window does not start key capture again.
  void EndEveryCapture();
  // The session locked (true) or was unlocked (false).
  void OnSessionLock(bool locked);

  // The language id of the status text ("" while nothing is captured).
  static const wchar_t* StatusTextId(CDeviceHook::Capture capture);

 protected:
  // The main window hidden, minimised or deactivated.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowStatus(CDeviceHook::Capture capture);
  void ReleaseKeyEditFocus();

  CMainWnd& window_;
  CHookMessageRouter router_;
  CDeviceHook hook_;
  bool ending_ = false;
};
