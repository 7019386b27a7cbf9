/*
 * Drives the settings window: it fills the language combo, asks for and keeps the update-check
 * consent, runs a check on CCheckWorker's thread and shows the results as list rows, and opens
 * confirmed download pages in the browser. The worker's callbacks only post calls to calls_.
 * Posting wakes wake_, whose callback serves the queue, so OnOverall and OnItem change items_ and
 * the controls on the UI thread. items_ mirrors the list's rows by index: OnItem grows both
 * together, and ConfirmUpdate redraws the rows from items_. overall_ and checking_ decide what
 * ShowUpdateControls and ShowOverallStatus show, and WM_CLOSE stops the worker and closes the
 * queue.
 */
#include "shell/settings/set_wnd.h"

#include <QDesktopServices>
#include <QUrl>

#include "panels/controls/hot_frame_list_items.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/container.h"
#include "panels/toolkit/label.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/resource_manager.h"
#include "platform/debug_output.h"
#include "profiles/json_file.h"

namespace {

// The layout each update row is built from in NewRow; if its root is not a CUpdateInfoListItemUI,
// no row is added.
constexpr wchar_t kItemLayout[] = L"XML\\CustomControlXML\\device_Update_list_item.xml";
// Fixed heights of an update row and of a language entry in the combo.
constexpr int kItemHeight = 40;
constexpr int kLanguageItemHeight = 30;
// The main window's message after it changed the language.
constexpr UINT kLanguageChangedMessage = 3089;

// Text colours of a row's status: blue for rows that wait on the user or on
// an update, grey (white on the dark list) for the others.
constexpr uint32_t kBlueText = 0xFF0099FF;
constexpr uint32_t kBlueDisabledText = 0xFF0078C8;
constexpr uint32_t kGreyText = 0xFFFFFFFF;
constexpr uint32_t kGreyDisabledText = 0xFF666666;

// The language id a row shows for its item. An entry at "up to date" says
// whether the server answered for it, and a confirmed entry that its
// download page was opened: the program itself downloads nothing.
std::wstring StatusTextId(const UpdateItem& item) {
  // An up-to-date entry separates a server answer from no answer, a waiting entry says its page
  // was opened, and every other status uses ItemStatusTextId's shared id.
  if (item.status == kItemUpToDate)
    return item.answered ? L"update_item_current_text" : L"update_item_no_answer_text";
  if (item.status == kItemDownloadWaiting) return L"update_item_page_opened_text";
  return WideFromUtf8(ItemStatusTextId(item.status));
}

// Only entries that need an update are offered: ConfirmUpdate acts on them alone, and the confirm
// button counts only their ticks.
bool Offered(const UpdateItem& item) {
  return item.status == kItemNeedsUpdate || item.status == kItemNeedsUpdateToo;
}

// This is the default openUrl hook. The address is parsed strictly before it goes to the desktop's
// handler, and the result is whether the handler accepted it.
bool OpenInBrowser(const std::string& url) {
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

// Sets literal text: SetResourceText(false) stops the label treating the text as a language id. A
// missing sub-control is skipped.
void SetLabel(CControlUI* label, const std::string& text) {
  if (label == nullptr) return;
  label->SetResourceText(false);
  label->SetText(WideFromUtf8(text));
}

}  // namespace

bool IsHttpsLocation(const std::string& location) {
  const QUrl url(QString::fromStdString(location), QUrl::StrictMode);
  return url.isValid() && url.scheme().compare("https", Qt::CaseInsensitive) == 0 &&
         !url.host().isEmpty();
}

// languageIndex_ is copied from options_ after options_ is initialised, following the member
// order. The queue's wake signals wake_, whose callback drains calls_. An empty openUrl hook falls
// back to the browser.
CSetWnd::CSetWnd(SetWndOptions options, SetWndHooks hooks)
    : options_(std::move(options)),
      hooks_(std::move(hooks)),
      languageIndex_(options_.languageIndex),
      wake_([this] { calls_.Serve(); }) {
  calls_.SetWake([this] { wake_.Signal(); });
  if (!hooks_.openUrl) hooks_.openUrl = OpenInBrowser;
}

// Stops the worker first, so its thread is done before calls_ and wake_ are destroyed.
CSetWnd::~CSetWnd() { StopCheck(); }

CControlUI* CSetWnd::Find(const wchar_t* name) const { return m_pm.FindControl(name); }

// Null when the layout has no "update_list" or it is not a list; callers then do nothing.
CListUI* CSetWnd::List() const { return dynamic_cast<CListUI*>(Find(L"update_list")); }

// ---------------------------------------------------------------------------
// Start and the language list

void CSetWnd::OnWindowInit() {
  // The languages are filled in both builds. A build without the check hides the update controls,
  // shows the off note and never reads the stored answer.
  FillLanguages();
  if (!options_.checkBuilt) {
    // Updates come from the distribution: nothing of the check is offered.
    for (const wchar_t* name :
         {L"update_consent_layout", L"update_status_layout", L"get_update_tab_layout",
          L"update_check_on_open", L"update_fw_and_ap"})
      if (CControlUI* c = Find(name)) c->SetVisible(false);
    if (CControlUI* off = Find(L"update_off_note")) off->SetVisible(true);
    return;
  }
  // The stored answer decides whether consent is asked; a stored yes starts the check as soon as
  // the window opens.
  checkOnOpen_ = ReadCheckOnOpen(options_.settingsPath);
  ShowUpdateControls();
  if (checkOnOpen_ == CheckOnOpen::kYes) StartCheck();
}

void CSetWnd::FillLanguages() {
  auto* combo = dynamic_cast<CComboUI*>(Find(L"Language_combox_info"));
  if (combo == nullptr) return;
  // Cleared first, so filling again adds no duplicate entries.
  combo->RemoveAll();
  for (const LanguageEntry& language : options_.languages) {
    auto* item = new CListLabelElementUI();
    item->SetFixedHeight(kLanguageItemHeight);
    item->SetText(language.text);  // a language id, shown in the current language
    combo->Add(item);
  }
  combo->SelectItem(languageIndex_, false, false);
}

void CSetWnd::OnLanguageSelected(int index) {
  // A negative index or the language already shown is ignored, so choosing it again does not call
  // the hook again.
  if (index < 0 || index == languageIndex_) return;
  languageIndex_ = index;
  if (hooks_.languageChosen) hooks_.languageChosen(index);
  // The overall text with the date is finished text: it is made again in
  // the new language.
  if (overall_ == kOverallUpToDate) ShowOverallStatus(overall_);
  if (CControlUI* root = GetRoot()) root->NeedUpdate();
}

// ---------------------------------------------------------------------------
// Consent and the check-on-open setting

void CSetWnd::ShowUpdateControls() {
  // kNotAsked shows only the consent question. Once it is answered, the status area, the box and
  // the check button show; the status area also shows while a check runs.
  const bool asked = checkOnOpen_ != CheckOnOpen::kNotAsked;
  if (CControlUI* consent = Find(L"update_consent_layout")) consent->SetVisible(!asked);
  if (CControlUI* status = Find(L"update_status_layout")) status->SetVisible(asked || checking_);
  if (auto* box = dynamic_cast<COptionUI*>(Find(L"update_check_on_open"))) {
    box->SetVisible(asked);
    box->Selected(checkOnOpen_ == CheckOnOpen::kYes, false);
  }
  if (CControlUI* button = Find(L"update_check_btn")) {
    button->SetVisible(asked);
    // Disabled while checking, so a second press cannot start another check.
    button->SetEnabled(!checking_);
  }
  // overall_ below zero means no check has reported yet. The ring and image are hidden, and the
  // text reads "not checked", or stays empty while consent is pending.
  if (overall_ < 0 && !checking_) {
    // Nothing asked of the server yet.
    for (const wchar_t* name : {L"update_status_ring", L"update_status_image"})
      if (CControlUI* c = Find(name)) c->SetVisible(false);
    if (CControlUI* text = Find(L"Update_Status_text")) {
      text->SetResourceText(true);
      text->SetText(asked ? L"setwnd_not_checked_text" : L"");
    }
  }
}

void CSetWnd::KeepCheckOnOpen(bool check) {
  // The answer is kept in memory even when the write fails. FileErrorText runs straight after the
  // write, while errno still holds its failure.
  checkOnOpen_ = check ? CheckOnOpen::kYes : CheckOnOpen::kNo;
  if (WriteCheckOnOpen(options_.settingsPath, check)) return;
  const std::string reason = FileErrorText(options_.settingsPath, errno);
  DebugOutputF("settings: %s", reason.c_str());
  ShowNote(CResourceManager::GetInstance().Translate(L"setwnd_setting_not_kept_text") + L" " +
           WideFromUtf8(reason));
}

void CSetWnd::AnswerConsent(bool check) {
  // Set before StartCheck, so the ShowUpdateControls call inside it already treats the question as
  // answered.
  checkOnOpen_ = check ? CheckOnOpen::kYes : CheckOnOpen::kNo;
  // The check clears the note first; an answer that cannot be kept is said after it.
  if (check) StartCheck();
  KeepCheckOnOpen(check);
  ShowUpdateControls();
}

void CSetWnd::OnCheckOnOpenChanged(bool check) {
  // Ignored before consent and when the box already matches the stored answer, so the file is
  // written only on a real change.
  if (checkOnOpen_ == CheckOnOpen::kNotAsked) return;
  if (check == (checkOnOpen_ == CheckOnOpen::kYes)) return;
  KeepCheckOnOpen(check);
}

// ---------------------------------------------------------------------------
// The check

void CSetWnd::StartCheck() {
  if (!options_.checkBuilt || checking_) return;
  // The last check's thread may still be at its very end: it is joined.
  worker_.Stop();
  // The date is kept before the worker may rewrite the file; ShowOverallStatus falls back to it
  // when the file gives no date.
  keptDate_ = KeptUpdateDate(options_.updateTimePath);
  // Items and rows are cleared together so their indexes keep matching; the page, button and note
  // are reset too.
  items_.clear();
  if (CListUI* list = List()) list->RemoveAll();
  ShowPage(0);
  UpdateConfirmButton();
  ShowNote(L"");
  CCheckWorker::Callbacks callbacks;
  // Both callbacks run on the worker's thread and only post calls. The item is captured by value,
  // so each posted call holds its own copy.
  callbacks.overall = [this](int overall) { calls_.Post([this, overall] { OnOverall(overall); }); };
  callbacks.item = [this](std::size_t index, const UpdateItem& item) {
    calls_.Post([this, index, item] { OnItem(index, item); });
  };
  // If the worker cannot start, checking_ stays false and the status is unchanged, so the check
  // button stays usable.
  if (!worker_.Start(options_.updateUrl, options_.entries, options_.updateTimePath,
                     std::move(callbacks)))
    return;
  checking_ = true;
  ShowOverallStatus(kOverallChecking);
  ShowUpdateControls();
}

void CSetWnd::StopCheck() {
  // Cancels the request in progress; the worker's thread ends at once.
  worker_.Stop();
  checking_ = false;
}

void CSetWnd::OnOverall(int overall) {
  if (overall == kOverallChecking) return;  // shown when the check started
  // Any result other than checking ends the check; an up-to-date result also tells the opener
  // through allUpToDate.
  checking_ = false;
  ShowOverallStatus(overall);
  ShowUpdateControls();
  if (overall == kOverallUpToDate && hooks_.allUpToDate) hooks_.allUpToDate();
}

void CSetWnd::ShowOverallStatus(int overall) {
  // Stored so that a language change can rebuild the up-to-date text.
  overall_ = overall;
  if (CControlUI* ring = Find(L"update_status_ring")) ring->SetVisible(overall == kOverallChecking);
  if (CControlUI* image = Find(L"update_status_image"))
    image->SetVisible(overall != kOverallChecking);
  CControlUI* text = Find(L"Update_Status_text");
  if (text == nullptr) return;
  // The other statuses are language ids the toolkit translates; only the dated up-to-date text is
  // built here, which is why language changes rebuild it.
  if (overall != kOverallUpToDate) {
    text->SetResourceText(true);
    text->SetText(WideFromUtf8(OverallStatusTextId(overall)));
    return;
  }
  // The date of the check just made (the worker wrote it), else the date
  // kept when the check started.
  std::string date = ReadUpdateDate(options_.updateTimePath);
  if (date.empty()) date = keptDate_;
  text->SetResourceText(false);
  text->SetText(CResourceManager::GetInstance().Translate(L"UpdateIsLastText") +
                WideFromUtf8(date));
}

// ---------------------------------------------------------------------------
// The list

CUpdateInfoListItemUI* CSetWnd::Row(std::size_t index) const {
  CListUI* list = List();
  // An index past the list, or a row of another type, gives null.
  if (list == nullptr || index >= static_cast<std::size_t>(list->GetCount())) return nullptr;
  return dynamic_cast<CUpdateInfoListItemUI*>(list->GetItemAt(static_cast<int>(index)));
}

CUpdateInfoListItemUI* CSetWnd::NewRow() {
  CDialogBuilder builder;
  // Built into this window's paint manager. A layout whose root is not an update row is deleted
  // and reported.
  CControlUI* built = builder.Create(kItemLayout, L"", this, &m_pm);
  auto* row = dynamic_cast<CUpdateInfoListItemUI*>(built);
  if (row == nullptr) {
    DebugOutput("update list: the item layout gives no update row");
    delete built;
    return nullptr;
  }
  row->SetFixedHeight(kItemHeight);
  return row;
}

void CSetWnd::OnItem(std::size_t index, const UpdateItem& item) {
  CListUI* list = List();
  if (list == nullptr) return;
  // Rows are appended up to the index: a report for entry 3 into an empty list adds rows 0 to 3
  // with empty items, which fill when their own reports come. If a row cannot be built, the report
  // is dropped and items_ still matches the list.
  while (items_.size() <= index) {
    CUpdateInfoListItemUI* row = NewRow();
    if (row == nullptr) return;
    list->Add(row);
    items_.emplace_back();
  }
  items_[index] = item;
  if (CUpdateInfoListItemUI* row = Row(index)) ShowItem(*row, item);
  UpdateConfirmButton();
}

void CSetWnd::ShowItem(CUpdateInfoListItemUI& row, const UpdateItem& item) {
  SetLabel(row.FindSubControl(L"update_name"), item.name);
  SetLabel(row.FindSubControl(L"update_cur_rev"), item.installedText);
  // The offered version is hidden when nothing is offered.
  if (CControlUI* offered = row.FindSubControl(L"updateRev")) {
    SetLabel(offered, item.offeredText);
    offered->SetVisible(!item.offeredText.empty());
  }
  // The row's user data carries the download location that ConfirmUpdate opens.
  row.SetUserData(WideFromUtf8(item.userData));
  if (auto* tick = dynamic_cast<COptionUI*>(row.FindSubControl(L"check_name_select"))) {
    tick->Selected(item.ticked, false);
    tick->SetEnabled(item.tickEnabled);
  }
  // Only older and up-to-date entries are grey; needs-update, downloading and waiting entries, for
  // example, are blue.
  const bool blue = item.status != kItemOlder && item.status != kItemUpToDate;
  if (auto* status = dynamic_cast<CLabelUI*>(row.FindSubControl(L"update_status_text"))) {
    status->SetResourceText(true);
    status->SetText(StatusTextId(item));
    status->SetTextColor(blue ? kBlueText : kGreyText);
    status->SetDisabledTextColor(blue ? kBlueDisabledText : kGreyDisabledText);
  }
  // The progress ring and percentage show only while downloading or updating, and the percentage
  // always restarts at "0%".
  const bool inProgress = item.status == kItemDownloading || item.status == kItemUpdating;
  if (CControlUI* progress = row.FindSubControl(L"update_status_ing"))
    progress->SetVisible(inProgress);
  if (CControlUI* value = row.FindSubControl(L"update_progress_value")) {
    value->SetVisible(inProgress);
    SetLabel(value, "0%");
  }
  if (CControlUI* done = row.FindSubControl(L"update_status_ok"))
    done->SetVisible(item.status == kItemDownloaded);
}

void CSetWnd::UpdateConfirmButton() {
  bool any = false;
  // The button shows only while at least one entry is both offered and ticked.
  for (const UpdateItem& item : items_) any = any || (Offered(item) && item.ticked);
  if (CControlUI* button = Find(L"update_fw_and_ap")) {
    button->SetVisible(any);
    button->SetEnabled(any);
  }
}

void CSetWnd::OnTickChanged(CControlUI* tick) {
  auto* box = dynamic_cast<COptionUI*>(tick);
  // Walks up from the tick to its row. The row's index in the list is the item's index in items_,
  // which OnItem keeps equal.
  for (CControlUI* c = tick; c != nullptr; c = c->GetParent()) {
    auto* row = dynamic_cast<CUpdateInfoListItemUI*>(c);
    if (row == nullptr) continue;
    const int index = row->GetIndex();
    // A sender that is not an option, or an index out of range, changes nothing, but the button is
    // still refreshed.
    if (box != nullptr && index >= 0 && static_cast<std::size_t>(index) < items_.size())
      items_[static_cast<std::size_t>(index)].ticked = box->IsSelected();
    break;
  }
  UpdateConfirmButton();
}

void CSetWnd::ConfirmUpdate() {
  std::wstring notOpened;
  // Every offered entry loses and disables its tick whether or not it was ticked, so nothing is
  // confirmed twice; only ticked entries are opened.
  for (std::size_t k = 0; k < items_.size(); ++k) {
    UpdateItem& item = items_[k];
    if (!Offered(item)) continue;
    item.tickEnabled = false;
    if (item.ticked) {
      // The hook is called only for an https location. A refused or failed open leaves the status
      // as it was and adds the name to the note, as in "A, B".
      if (IsHttpsLocation(item.userData) && hooks_.openUrl(item.userData)) {
        item.status = kItemDownloadWaiting;
      } else {
        DebugOutputF("update: download location \"%s\" of %s not opened", item.userData.c_str(),
                     item.name.c_str());
        notOpened += (notOpened.empty() ? L"" : L", ") + WideFromUtf8(item.name);
      }
    }
    item.ticked = false;
    if (CUpdateInfoListItemUI* row = Row(k)) ShowItem(*row, item);
  }
  UpdateConfirmButton();
  ShowPage(0);
  // An empty text hides the note; otherwise the note shows the translated prefix followed by the
  // names.
  ShowNote(notOpened.empty()
               ? std::wstring()
               : CResourceManager::GetInstance().Translate(L"setwnd_page_not_opened_text") + L" " +
                     notOpened);
}

void CSetWnd::ShowNote(const std::wstring& text) {
  CControlUI* note = Find(L"update_note");
  if (note == nullptr) return;
  note->SetResourceText(false);
  note->SetText(text);
  note->SetVisible(!text.empty());
}

void CSetWnd::ShowPage(int page) {
  if (auto* tab = dynamic_cast<CTabLayoutUI*>(Find(L"get_update_tab_layout")))
    tab->SelectItem(page);
}

// ---------------------------------------------------------------------------
// Notifications and messages

void CSetWnd::Notify(TNotifyUI& msg) {
  // A notification without a sender gets an empty name, which matches none of the names below.
  const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName() : std::wstring();
  if (msg.sType == L"windowinit") {
    OnWindowInit();
  } else if (msg.sType == L"itemselect" && EqualsNoCase(name, L"Language_combox_info")) {
    // The chosen item's index arrives in wParam.
    OnLanguageSelected(static_cast<int>(msg.wParam));
  } else if (msg.sType == L"selectchanged" && EqualsNoCase(name, L"check_name_select")) {
    OnTickChanged(msg.pSender);
  } else if (msg.sType == L"selectchanged" && EqualsNoCase(name, L"update_check_on_open")) {
    // A nonzero wParam is taken as the box being ticked.
    OnCheckOnOpenChanged(msg.wParam != 0);
  }
  // Every notification, handled here or not, also goes to the base class.
  WindowImplBase::Notify(msg);
}

void CSetWnd::OnClick(TNotifyUI& msg) {
  const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName() : std::wstring();
  // Button names are compared without regard to letter case.
  if (EqualsNoCase(name, L"laterbtn")) {
    Close(0);
  } else if (EqualsNoCase(name, L"update_consent_yes")) {
    AnswerConsent(true);
  } else if (EqualsNoCase(name, L"update_consent_no")) {
    AnswerConsent(false);
  } else if (EqualsNoCase(name, L"update_check_btn")) {
    StartCheck();
  } else if (EqualsNoCase(name, L"update_fw_and_ap")) {
    ShowPage(1);
  } else if (EqualsNoCase(name, L"update_back_btn")) {
    ShowPage(0);
  } else if (EqualsNoCase(name, L"update_OK_btn")) {
    ConfirmUpdate();
  } else {
    WindowImplBase::OnClick(msg);  // "closebtn" and the caption buttons
  }
}

LRESULT CSetWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)lParam;
  // handled stays false, so the base handling still runs for every message, WM_CLOSE included.
  handled = false;
  if (msg == WM_CLOSE) {
    // Every way of closing comes here; the window never waits on the network,
    // and what the check reported but the window has not shown yet is dropped.
    StopCheck();
    calls_.Close();
  } else if (msg == kLanguageChangedMessage && overall_ == kOverallUpToDate) {
    ShowOverallStatus(overall_);
  }
  HandleDialogMessage(msg, wParam);
  return 0;
}
