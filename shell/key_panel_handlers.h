#pragma once
// The main window's handling of the key assignment panel: the key buttons of
// the device picture, the panel's lists, edits, modifier options and
// buttons, and the key strokes captured for the key text edit. Each acts on
// the panel of the current device page. Save stores the panel's codes for
// the selected key in the active profile and relabels the keys; Write puts
// the macros the keys use and the key tables into the device (a keyboard's
// both layers, a mouse's one table) and saves the profile file. The current
// page is a keyboard's or a mouse's; other pages have no key panel.

#include "panels/hook_messages.h"
#include "panels/toolkit/paint_manager.h"

class CMainWnd;
class CKeySetControlUI;
class CQuorvaneUSBDevice;

class CKeyPanelHandlers {
 public:
  explicit CKeyPanelHandlers(CMainWnd& window) : window_(window) {}

  // "key_" + number clicked on the device picture.
  void OnKeyButton(int number);
  // A notification the routing tables give the key panel.
  void OnNotify(TNotifyUI& msg);
  // A key stroke captured while the key text edit has the focus: the panel
  // takes it as the key (or modifier) of the assignment, then Save.
  void OnCapturedKey(const KeyEventRecord& record);

  // False when there is no key panel or no chosen key to store into.
  bool Save();
  // False when the device did not take everything (the message box said
  // why). The panel's pending buttons stay enabled unless the key tables
  // were written.
  bool Write();

 private:
  // The current page when it has a key panel.
  CQuorvaneUSBDevice* CurrentPage() const;
  CKeySetControlUI* CurrentPanel() const;
  void SetPending(bool pending);

  CMainWnd& window_;
};
