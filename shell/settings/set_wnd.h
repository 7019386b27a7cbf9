#pragma once
// CSetWnd: the settings window ("setwnd.xml"). It offers the language list
// ("Language_combox_info", the languages of Language.config) and the update
// page: a list with one row per update entry (the program and each connected
// device) showing its name, installed and offered version and status, the
// overall status, and the way to a download page the user confirmed.
//
// The update server is asked only with the user's consent: the first time
// the window opens it asks, inside the window, whether to check each time it
// opens ("update_consent_layout") and keeps the answer in the settings file;
// until the user says yes or presses "update_check_btn", nothing is sent. A
// build without the update check shows "update_off_note" instead (updates
// come from the distribution).
//
// The check runs on CCheckWorker's thread; what it reports reaches the
// window through the window's own call queue, so the window's controls are
// only touched on the UI thread. Closing the window (its buttons, Escape or
// the window manager's close) cancels a request in progress and returns at
// once. The window downloads and runs nothing: a confirmed entry's download
// page opens in the user's browser, and only an https location is opened.

#include <functional>
#include <string>
#include <vector>

#include "panels/toolkit/window_impl.h"
#include "profiles/small_config.h"
#include "shell/ui_call_queue.h"
#include "shell/ui_wake.h"
#include "update/update_check.h"

class CUpdateInfoListItemUI;
class CListUI;

// What the window works with.
struct SetWndOptions {
  std::vector<LanguageEntry> languages;
  int languageIndex = 0;  // the language shown now
  std::vector<UpdateEntry> entries;
  std::string updateUrl;       // where the entries are asked about
  std::string settingsPath;    // keeps whether to check when the window opens
  std::string updateTimePath;  // updatetime.config
  bool checkBuilt = kUpdateCheckBuilt;
};

// What the window asks of its opener.
struct SetWndHooks {
  // The user chose another language (its index in the list).
  std::function<void(int index)> languageChosen;
  // A check found every entry up to date (the main window clears its mark).
  std::function<void()> allUpToDate;
  // Opens a download page in the user's browser; false when it could not.
  // Empty: the desktop's handler of https addresses.
  std::function<bool(const std::string& url)> openUrl;
};

// An address the window may hand to the browser: an https URL with a host.
bool IsHttpsLocation(const std::string& location);

class CSetWnd : public WindowImplBase {
 public:
  static constexpr int kWidth = 630;
  static constexpr int kHeight = 500;

  CSetWnd(SetWndOptions options, SetWndHooks hooks);
  ~CSetWnd() override;

  std::wstring GetWindowClassName() const override { return L"SetWnd"; }
  std::wstring GetSkinFile() override { return L"setwnd.xml"; }
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

  // Starts a check of the entries ("update_check_btn", the consent's yes, or
  // the window's start when the user chose to check on opening); nothing
  // while one runs or in a build without the check.
  void StartCheck();
  bool Checking() const { return checking_; }
  // The overall status of the last check, -1 before any.
  int OverallStatus() const { return overall_; }
  // The list's items as shown, in entry order.
  const std::vector<UpdateItem>& Items() const { return items_; }
  // "update_OK_btn": the ticked entries that offer an update open their
  // download page and are marked; the list page shows again.
  void ConfirmUpdate();
  int LanguageIndex() const { return languageIndex_; }

 private:
  void OnWindowInit();
  void FillLanguages();
  void OnLanguageSelected(int index);
  // The consent question, the check-on-open box and the check button as
  // the stored answer and the check's state have them.
  void ShowUpdateControls();
  void AnswerConsent(bool check);
  void OnCheckOnOpenChanged(bool check);
  // Keeps whether to check on opening; a failed write is said in the note.
  void KeepCheckOnOpen(bool check);
  void StopCheck();
  // From the worker, on the UI thread.
  void OnOverall(int overall);
  void OnItem(std::size_t index, const UpdateItem& item);
  void ShowOverallStatus(int overall);
  void ShowItem(CUpdateInfoListItemUI& row, const UpdateItem& item);
  CUpdateInfoListItemUI* Row(std::size_t index) const;
  CUpdateInfoListItemUI* NewRow();
  // "update_fw_and_ap" shown and enabled while an offered entry is ticked.
  void UpdateConfirmButton();
  void OnTickChanged(CControlUI* tick);
  void ShowNote(const std::wstring& text);
  void ShowPage(int page);
  CControlUI* Find(const wchar_t* name) const;
  CListUI* List() const;

  SetWndOptions options_;
  SetWndHooks hooks_;
  int languageIndex_ = 0;
  CheckOnOpen checkOnOpen_ = CheckOnOpen::kNotAsked;
  std::vector<UpdateItem> items_;
  int overall_ = -1;
  bool checking_ = false;
  std::string keptDate_;
  // Declared before the worker, so that the worker has stopped before the
  // queue it posts to goes.
  CUiCallQueue calls_;
  CUiWake wake_;
  CCheckWorker worker_;
};
