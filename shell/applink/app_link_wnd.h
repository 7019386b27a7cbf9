#pragma once
// CAppLinkWnd: the "Link to application" dialog of a profile
// ("applinkwnd.xml"). It shows the profile's name and what it is linked to,
// a filter, the desktop's applications (icon, name, desktop id), the programs
// running now and a field for an executable name, and says how the program
// learns which application is in front. The user picks one of them and
// presses "Link" (or Return, or double-clicks a row); "Unlink" shows only
// while the profile is linked. The dialog changes no file: its result says
// what the user chose, and the opener carries it out on the profile bar.
//
// Keyboard: the focus starts in the filter; typing filters both lists, Up and
// Down (Page Up, Page Down) move in the list that holds the choice, Return
// links, Escape cancels.
//
// Reading the desktop files takes a while on a desktop with hundreds of
// them, so both lists are read on a worker thread of the dialog's own; the
// rows arrive on the UI thread through the dialog's call queue. Closing the
// dialog while they are read waits only for that read to end.

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "panels/toolkit/window_impl.h"
#include "platform/front_app.h"
#include "shell/ui_call_queue.h"
#include "shell/ui_wake.h"

class CListUI;
class CEditUI;

// Where the dialog's lists come from (DesktopAppLinkSources: the desktop's
// own); an empty function gives an empty list.
struct AppLinkSources {
  std::function<std::vector<DesktopApp>()> apps;
  std::function<std::vector<RunningProgram>()> programs;
};

// The profile the dialog is opened for.
struct AppLinkOptions {
  std::wstring profileName;
  bool linked = false;
  std::string linkedApp;  // the identity it is linked to
  FrontAppMethod method = FrontAppMethod::kNone;
};

// The dialog's results (ShowModal, Close).
enum AppLinkResult { kAppLinkCancelled = 0, kAppLinkLink = 1, kAppLinkUnlink = 2 };

// Whether an application row answers a filter: its name, id or executable
// holds every word of the filter, ignoring case.
bool AppMatchesFilter(const DesktopApp& app, const std::wstring& filter);

class CAppLinkWnd : public WindowImplBase {
 public:
  static constexpr int kWidth = 560;
  static constexpr int kHeight = 680;

  CAppLinkWnd(AppLinkOptions options, AppLinkSources sources);
  ~CAppLinkWnd() override;

  std::wstring GetWindowClassName() const override { return L"AppLinkWnd"; }
  std::wstring GetSkinFile() override { return L"applinkwnd.xml"; }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

  // The identity the user chose: a desktop id, a running program's or a
  // typed executable name; empty while nothing is chosen.
  const std::string& Choice() const { return choice_; }
  // Whether the lists have been read.
  bool Loaded() const { return loaded_; }
  // The rows as shown (after the filter): desktop ids and executable names.
  std::vector<std::string> ShownApps() const;
  std::vector<std::string> ShownPrograms() const;
  // The filter as the user types it.
  void SetFilter(const std::wstring& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void StartReading();
  void OnRead(std::vector<DesktopApp> apps, std::vector<RunningProgram> programs);
  void ApplyFilter();
  void OnListSelect(CControlUI* list);
  void SetChoice(const std::string& choice);
  void Link();
  CControlUI* Find(const wchar_t* name) const;
  CListUI* AppList() const;
  CListUI* ProgramList() const;
  CEditUI* FilterEdit() const;
  // The list Up and Down move in: the one that holds the choice, else the
  // first that shows a row.
  CListUI* KeyList() const;

  AppLinkOptions options_;
  AppLinkSources sources_;
  std::vector<DesktopApp> apps_;
  std::vector<RunningProgram> programs_;
  std::string choice_;
  bool loaded_ = false;
  // Declared before the reader, so that the reader has ended before the
  // queue it posts to goes.
  CUiCallQueue calls_;
  CUiWake wake_;
  std::thread reader_;
};
