#pragma once
// How the main window opens the "Link to application" dialog: for the
// selected profile of a profile bar, modally over the main window at its
// scale, and what the user chose carried out on that bar (LinkProfile,
// UnlinkProfile). A failed write leaves the list file and the bar as they
// were; the bar's LastError() says why, for the main window to show.

#include <functional>

#include "shell/applink/app_link_wnd.h"

class CDeviceProfileUI;
class QWidget;

// The desktop's applications in the user's language and the programs
// running now.
AppLinkSources DesktopAppLinkSources();

// What became of an opening.
enum class AppLinkChange {
  kNone,     // cancelled, or nothing to open it for
  kChanged,  // the profile was linked or unlinked
  kFailed,   // the write failed (the bar's LastError())
};

class CAppLinkOpener {
 public:
  // Stands in for the modal run (tests): gets the dialog, built and placed,
  // and returns its result.
  using ModalHook = std::function<int(CAppLinkWnd& dialog)>;
  void SetModalHook(ModalHook hook) { hook_ = std::move(hook); }
  // Where the lists come from (tests); empty: the desktop's.
  void SetSources(AppLinkSources sources) { sources_ = std::move(sources); }

  // Runs the dialog for the bar's selected profile over owner and carries out
  // the choice on the profile it was opened for. Nothing when the bar has no
  // selection, a dialog is open, or the bar went during the run.
  AppLinkChange Open(QWidget* owner, int scale, CDeviceProfileUI& bar);
  bool IsOpen() const { return open_; }

 private:
  ModalHook hook_;
  AppLinkSources sources_;
  bool open_ = false;
};
