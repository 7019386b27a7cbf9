#pragma once
// CShootHandlers: the main window's handling of the shooting-assist panel
// ("ShootControlItem") of the current device page, for a mouse only (a page
// whose core is a CMouseDeviceCore): the gun and bullet options, the bullet
// editor (saved when one of its edits loses the focus; a direction check
// only changes its text), the file buttons (reset, import and export through
// the file dialogs) and the save button, which writes the four guns to the
// mouse as its shooting-assist image.
//
// A failed file operation or write to the mouse is shown in a message box:
// the text is a language id, followed by the reason for a file.

#include <functional>
#include <string>

struct TNotifyUI;
class QWidget;
class CQuorvaneUSBDevice;
class CShootControlUI;
class CMouseDeviceCore;

class CShootHandlers {
 public:
  // The main window's current device (null when no device tab is selected).
  using CurrentDeviceFn = std::function<CQuorvaneUSBDevice*()>;
  // A message box with the text of a language id and, when not empty, the
  // detail (a file and the reason) under it.
  using MessageFn = std::function<void(const std::wstring& textId, const std::string& detail)>;

  CShootHandlers(CurrentDeviceFn currentDevice, MessageFn showMessage,
                 QWidget* dialogOwner = nullptr);

  // A notification the routing tables give the shooting-assist panel.
  // False when nothing took it (no mouse, no panel, a name it does not know).
  bool OnNotify(TNotifyUI& msg);

  // The operations behind the buttons; false when they failed (the message
  // box said so) or there was nothing to act on.
  bool SaveToMouse();
  bool ResetGun();
  bool ImportGun();
  bool ExportGun();

  // The panel of the current page when the current device is a mouse.
  CShootControlUI* CurrentPanel() const;

 private:
  CMouseDeviceCore* CurrentMouse() const;
  // Shows the panel's LastError() when the operation failed with one.
  bool Report(CShootControlUI& panel, bool ok);

  CurrentDeviceFn currentDevice_;
  MessageFn showMessage_;
  QWidget* dialogOwner_;
};
