#pragma once
// How the main window opens the settings window: one at a time, modal over
// the main window at its scale, either beside it (the caption's "setbtn") or
// centred (the menu item "setwnd_menu" and message 3093), with the update
// entries of the program and of the connected devices.

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "shell/settings/set_wnd.h"

class CQuorvaneUSBDevice;
class QWidget;

// The firmware version of each device row of the product table, in table
// order: the version number of the wired interface of a connected device of
// the row's kind whose command channel is open, else 0.
std::vector<int> ConnectedFirmwareVersions(const std::vector<CQuorvaneUSBDevice*>& devices);

// The index in languages of the language the resource manager shows (by
// "Language_name"), 0 when none matches.
int ShownLanguageIndex(const std::vector<LanguageEntry>& languages);

// The window's options from the program's files: Language.config, the
// settings file (its update address and the check-on-open answer),
// updatetime.config, and the entries for the given firmware versions.
SetWndOptions ProgramSetWndOptions(const std::vector<int>& firmwareVersions);

// Where the window opens beside its owner: its right edge 30 units in from
// the owner's, its top 60 units below the owner's (units at the scale).
QPoint PlaceBesideOwner(const QRect& owner, const QSize& window, int scale);

class CSettingsWindowOpener {
 public:
  // Stands in for the modal run (tests): gets the window, built and placed,
  // and returns the run's result.
  using ModalHook = std::function<int(CSetWnd& window)>;
  void SetModalHook(ModalHook hook) { hook_ = std::move(hook); }

  // Runs the settings window over owner and returns when it closed; -1 at
  // once when one is open already.
  int Open(QWidget* owner, bool centred, int scale, SetWndOptions options, SetWndHooks hooks);
  bool IsOpen() const { return !window_.isNull(); }
  // The open window (null when none).
  CSetWnd* Window() const;
  // Closes an open window as its close button does.
  void Close();

 private:
  QPointer<QWidget> window_;
  ModalHook hook_;
};
