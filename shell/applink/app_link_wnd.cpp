/*
 * Runs the dialog that picks what a profile is linked to. InitWindow fills the fixed fields and
 * starts one worker thread that reads the application and program lists. The result comes back
 * through calls_, woken by wake_, to OnRead, which builds one row widget per entry and applies the
 * filter. ApplyFilter, OnListSelect and SetChoice keep the visible rows, the selections of the two
 * lists and choice_ in step; the Link button is enabled only while choice_ is non-empty. Clicks,
 * notifications and keys end in Close with one of the AppLinkResult values.
 */
#include "shell/applink/app_link_wnd.h"

#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>
#include <algorithm>
#include <cwctype>

#include "panels/device_profile.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/resource_manager.h"
#include "platform/debug_output.h"
#include "profiles/json_file.h"

namespace {

// Row heights and the icon's edge, in logical units that PaintText scales. (44 - 28) / 2 = 8 puts
// the icon 8 units from the top, the same place as the dest of kGenericIcon.
constexpr int kAppRowHeight = 44;
constexpr int kProgramRowHeight = 28;
constexpr int kIconSize = 28;
// The icon of an application whose own icon cannot be had, where the row
// paints the icon (logical units: 10 in, centred in the row's height).
constexpr wchar_t kGenericIcon[] = L"file='common/icons/app.svg' dest='10,8,38,36'";

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Splits on white space after lower-casing, with runs of spaces giving no empty words. For
// example, "  Fire  Fox " gives "fire" and "fox".
std::vector<std::wstring> Words(const std::wstring& text) {
  std::vector<std::wstring> words;
  std::wstring word;
  for (wchar_t c : Lower(text)) {
    if (std::iswspace(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Each word of the filter must be a substring of at least one field, and different words may come
// from different fields. For example, "fire org" matches the name "firefox" with the id
// "org.mozilla.firefox". An empty or blank filter has no words, so it matches every row. Only the
// filter is lowered here, so callers lower the fields themselves.
bool HoldsEveryWord(const std::vector<std::wstring>& fields, const std::wstring& filter) {
  for (const std::wstring& word : Words(filter)) {
    const bool found = std::any_of(fields.begin(), fields.end(), [&](const std::wstring& field) {
      return field.find(word) != std::wstring::npos;
    });
    if (!found) return false;
  }
  return true;
}

// An application row: its icon, its name and, below in grey, its desktop id.
// One widget per row, painted whole, so that hundreds of rows stay cheap; the
// icon is looked up the first time the row is painted.
class CAppLinkItemUI : public CListLabelElementUI {
 public:
  // The row keeps its own copy of the DesktopApp. The name falls back to the id when empty, and
  // the id is also the tooltip.
  explicit CAppLinkItemUI(const DesktopApp& app) : app_(app) {
    SetResourceText(false);
    SetText(WideFromUtf8(app.name.empty() ? app.id : app.name));
    SetToolTip(WideFromUtf8(app.id));
    SetFixedHeight(kAppRowHeight);
  }
  const DesktopApp& App() const { return app_; }

 protected:
  // Name in the upper half and id in the lower half, both starting right of the icon. At scale 1
  // that is iconRect.right() = 10 + 28 - 1 = 37, plus the pad, so the text starts at 47. The grey
  // id is elided on the right with an 8-unit margin.
  void PaintText(QPainter& painter) override {
    const int pad = Scale(10);
    const QRect iconRect(pad, Scale((kAppRowHeight - kIconSize) / 2), Scale(kIconSize),
                         Scale(kIconSize));
    PaintIcon(painter, iconRect);
    const int textLeft = iconRect.right() + pad;
    const int half = height() / 2;
    DrawItemText(painter, QRect(textLeft, 0, width() - textLeft, half + Scale(4)), GetText());
    // Font index secondaryFont_ from the paint manager, or the widget's own font when no manager
    // is set.
    painter.setFont(manager_ != nullptr ? manager_->GetFont(secondaryFont_) : font());
    painter.setPen(QColor(0x8C, 0x94, 0xA3));
    painter.drawText(
        QRect(textLeft, half, width() - textLeft - Scale(8), half), Qt::AlignLeft | Qt::AlignTop,
        painter.fontMetrics().elidedText(QString::fromStdString(app_.id), Qt::ElideRight,
                                         width() - textLeft - Scale(8)));
  }

 private:
  // looked_ is set before the lookup, so an icon that cannot be found is not searched for again on
  // each paint. A name starting with '/' is loaded as a file; any other name is looked up in the
  // icon theme. An empty name leaves icon_ null.
  void PaintIcon(QPainter& painter, const QRect& r) {
    if (!looked_) {
      looked_ = true;
      const QString name = QString::fromStdString(app_.icon);
      if (!name.isEmpty()) icon_ = name.startsWith('/') ? QIcon(name) : QIcon::fromTheme(name);
    }
    // The pixmap is asked for at the device's pixel ratio so that it stays sharp on scaled
    // screens. A null icon or pixmap falls through to the generic image.
    const QPixmap pixmap =
        icon_.isNull() ? QPixmap() : icon_.pixmap(r.size(), painter.device()->devicePixelRatioF());
    if (!pixmap.isNull()) {
      painter.drawPixmap(r, pixmap);
      return;
    }
    DrawImage(painter, kGenericIcon);
  }

  DesktopApp app_;
  QIcon icon_;
  bool looked_ = false;
  int secondaryFont_ = 3;
};

// A running program's row: only its executable name, in a shorter row, with no icon and no second
// line.
class CProgramItemUI : public CListLabelElementUI {
 public:
  explicit CProgramItemUI(const RunningProgram& program) : exeName_(program.exeName) {
    SetResourceText(false);
    SetText(WideFromUtf8(program.exeName));
    SetFixedHeight(kProgramRowHeight);
  }
  const std::string& ExeName() const { return exeName_; }

 private:
  std::string exeName_;
};

}  // namespace

// The fields are lowered here because HoldsEveryWord lowers only the filter.
bool AppMatchesFilter(const DesktopApp& app, const std::wstring& filter) {
  return HoldsEveryWord({Lower(WideFromUtf8(app.name)), Lower(WideFromUtf8(app.id)),
                         Lower(WideFromUtf8(app.exeName))},
                        filter);
}

// wake_ serves the call queue when signalled, and the queue signals wake_ when a call is posted.
// Together they carry the worker's Post over to OnRead.
CAppLinkWnd::CAppLinkWnd(AppLinkOptions options, AppLinkSources sources)
    : options_(std::move(options)),
      sources_(std::move(sources)),
      wake_([this] { calls_.Serve(); }) {
  calls_.SetWake([this] { wake_.Signal(); });
}

// The queue is closed before the join, so only the read itself is waited for. A std::thread that
// is still joinable when destroyed ends the program through std::terminate, so the join is needed.
CAppLinkWnd::~CAppLinkWnd() {
  calls_.Close();
  if (reader_.joinable()) reader_.join();
}

CControlUI* CAppLinkWnd::Find(const wchar_t* name) const { return m_pm.FindControl(name); }
CListUI* CAppLinkWnd::AppList() const { return dynamic_cast<CListUI*>(Find(L"applink_app_list")); }
CListUI* CAppLinkWnd::ProgramList() const {
  return dynamic_cast<CListUI*>(Find(L"applink_program_list"));
}
CEditUI* CAppLinkWnd::FilterEdit() const {
  return dynamic_cast<CEditUI*>(Find(L"applink_filter_edit"));
}

// The linked row and the Unlink button show only while the profile is linked. Names are set with
// SetResourceText(false), while the method note is given the text id from FrontAppMethodTextId.
void CAppLinkWnd::InitWindow() {
  if (CControlUI* name = Find(L"applink_profile_name")) {
    name->SetResourceText(false);
    name->SetText(options_.profileName);
  }
  if (CControlUI* row = Find(L"applink_linked_row")) row->SetVisible(options_.linked);
  if (CControlUI* linked = Find(L"applink_linked_name")) {
    linked->SetResourceText(false);
    linked->SetText(WideFromUtf8(options_.linkedApp));
  }
  if (CControlUI* unlink = Find(L"applink_unlink_btn")) unlink->SetVisible(options_.linked);
  if (CEditUI* filter = FilterEdit()) {
    filter->LineEdit()->setPlaceholderText(
        QString::fromStdWString(CResourceManager::GetInstance().Translate(L"applink_filter_text")));
  }
  if (CControlUI* method = Find(L"applink_method_note")) {
    method->SetText(FrontAppMethodTextId(options_.method));
  }
  // Starts with no choice, which also disables Link until the lists or the name field give one.
  SetChoice({});
  StartReading();
}

void CAppLinkWnd::showEvent(QShowEvent* event) {
  WindowImplBase::showEvent(event);
  // The focus goes to the filter after the base show, so typing filters at once.
  if (CEditUI* filter = FilterEdit()) filter->SetFocusNow();
}

// ---------------------------------------------------------------------------
// Reading the lists

void CAppLinkWnd::StartReading() {
  // Guards against a second worker; reader_ is assigned once per dialog.
  if (reader_.joinable()) return;
  // The worker gets copies of the sources: the window may go while it reads.
  reader_ = std::thread([this, apps = sources_.apps, programs = sources_.programs] {
    // An empty source function gives an empty list rather than a call.
    std::vector<DesktopApp> readApps = apps ? apps() : std::vector<DesktopApp>();
    std::vector<RunningProgram> readPrograms =
        programs ? programs() : std::vector<RunningProgram>();
    // The lists are moved into the posted call, so the worker keeps no data the UI thread reads.
    calls_.Post([this, a = std::move(readApps), p = std::move(readPrograms)]() mutable {
      OnRead(std::move(a), std::move(p));
    });
  });
}

// Replaces the rows of both lists wholesale and hides the loading text. It then applies whatever
// filter was typed during the read, which also preselects the first row that shows.
void CAppLinkWnd::OnRead(std::vector<DesktopApp> apps, std::vector<RunningProgram> programs) {
  apps_ = std::move(apps);
  programs_ = std::move(programs);
  if (CListUI* list = AppList()) {
    list->RemoveAll();
    for (const DesktopApp& app : apps_) list->Add(new CAppLinkItemUI(app));
  }
  if (CListUI* list = ProgramList()) {
    list->RemoveAll();
    for (const RunningProgram& program : programs_) list->Add(new CProgramItemUI(program));
  }
  if (CControlUI* loading = Find(L"applink_loading_text")) loading->SetVisible(false);
  loaded_ = true;
  ApplyFilter();
}

// ---------------------------------------------------------------------------
// Filter and choice

void CAppLinkWnd::SetFilter(const std::wstring& text) {
  // ApplyFilter is called directly after SetText rather than left to a text-change notification.
  if (CEditUI* filter = FilterEdit()) filter->SetText(text);
  ApplyFilter();
}

// Rows of another type than the two row classes stay visible.
void CAppLinkWnd::ApplyFilter() {
  const std::wstring filter = FilterEdit() != nullptr ? FilterEdit()->GetText() : std::wstring();
  for (CListUI* list : {AppList(), ProgramList()}) {
    if (list == nullptr) continue;
    for (int i = 0; i < list->GetCount(); ++i) {
      CControlUI* row = list->GetItemAt(i);
      bool show = true;
      if (auto* app = dynamic_cast<CAppLinkItemUI*>(row)) {
        show = AppMatchesFilter(app->App(), filter);
      } else if (auto* program = dynamic_cast<CProgramItemUI*>(row)) {
        // Programs match on their lowered executable name only.
        show = HoldsEveryWord({Lower(WideFromUtf8(program->ExeName()))}, filter);
      }
      row->SetVisible(show);
      // A chosen row the filter hides is no longer the choice.
      if (!show && list->GetCurSel() == i) list->SelectItem(-1, false, false);
    }
  }
  // A typed executable name is the choice, so no list row is preselected over it.
  if (Find(L"applink_exe_edit") != nullptr && !Find(L"applink_exe_edit")->GetText().empty()) return;
  // The first row that shows is what Return links, so that typing a few
  // letters and Return is enough.
  CListUI* list = KeyList();
  // Only an empty selection is filled, so a row the user picked and the filter still shows stays
  // chosen.
  if (list != nullptr && list->GetCurSel() < 0) {
    for (int i = 0; i < list->GetCount(); ++i) {
      if (list->GetItemAt(i)->IsVisible()) {
        list->SelectItem(i, false, false);
        break;
      }
    }
  }
  // Recomputes the choice from the key list. When the filter hides every row, this leaves the
  // choice empty and Link disabled.
  OnListSelect(list);
}

// A selected program row wins over a selected application row. Without any selection, the first
// list that shows a row is used, applications before programs. For example, a filter that hides
// every application but shows one program gives the program list. With nothing shown, the
// application list is returned, and it may be null.
CListUI* CAppLinkWnd::KeyList() const {
  CListUI* apps = AppList();
  CListUI* programs = ProgramList();
  if (programs != nullptr && programs->GetCurSel() >= 0) return programs;
  if (apps != nullptr && apps->GetCurSel() >= 0) return apps;
  for (CListUI* list : {apps, programs}) {
    if (list == nullptr) continue;
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetItemAt(i)->IsVisible()) return list;
  }
  return apps;
}

// Picking in one list clears the other's selection. An application row gives its desktop id and a
// program row gives its executable name. A sender that is neither list gives an empty choice.
void CAppLinkWnd::OnListSelect(CControlUI* sender) {
  CListUI* apps = AppList();
  CListUI* programs = ProgramList();
  std::string choice;
  if (sender != nullptr && sender == apps) {
    if (programs != nullptr) programs->SelectItem(-1, false, false);
    if (auto* row = dynamic_cast<CAppLinkItemUI*>(apps->GetItemAt(apps->GetCurSel())))
      choice = row->App().id;
  } else if (sender != nullptr && sender == programs) {
    if (apps != nullptr) apps->SelectItem(-1, false, false);
    if (auto* row = dynamic_cast<CProgramItemUI*>(programs->GetItemAt(programs->GetCurSel())))
      choice = row->ExeName();
  }
  SetChoice(choice);
}

// Link is enabled exactly when the choice is non-empty, and the shown name follows the choice.
void CAppLinkWnd::SetChoice(const std::string& choice) {
  choice_ = choice;
  if (CControlUI* link = Find(L"applink_link_btn")) link->SetEnabled(!choice_.empty());
  if (CControlUI* shown = Find(L"applink_choice_name")) {
    shown->SetResourceText(false);
    shown->SetText(WideFromUtf8(choice_));
  }
}

// The ids of the rows the filter leaves visible, in list order; ShownPrograms does the same with
// executable names.
std::vector<std::string> CAppLinkWnd::ShownApps() const {
  std::vector<std::string> shown;
  if (CListUI* list = AppList()) {
    for (int i = 0; i < list->GetCount(); ++i) {
      auto* row = dynamic_cast<CAppLinkItemUI*>(list->GetItemAt(i));
      if (row != nullptr && row->IsVisible()) shown.push_back(row->App().id);
    }
  }
  return shown;
}

std::vector<std::string> CAppLinkWnd::ShownPrograms() const {
  std::vector<std::string> shown;
  if (CListUI* list = ProgramList()) {
    for (int i = 0; i < list->GetCount(); ++i) {
      auto* row = dynamic_cast<CProgramItemUI*>(list->GetItemAt(i));
      if (row != nullptr && row->IsVisible()) shown.push_back(row->ExeName());
    }
  }
  return shown;
}

// Does nothing while there is no choice, so Return or a double-click with nothing chosen leaves
// the dialog open.
void CAppLinkWnd::Link() {
  if (choice_.empty()) return;
  Close(kAppLinkLink);
}

// ---------------------------------------------------------------------------
// Notifications and keys

void CAppLinkWnd::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName() : std::wstring();
  if (msg.sType == L"textchanged" && name == L"applink_filter_edit") {
    ApplyFilter();
  } else if (msg.sType == L"textchanged" && name == L"applink_exe_edit") {
    // A typed name is the choice; the lists' selections give way to it.
    const std::wstring typed = msg.pSender->GetText();
    if (CListUI* apps = AppList()) apps->SelectItem(-1, false, false);
    if (CListUI* programs = ProgramList()) programs->SelectItem(-1, false, false);
    // Spaces are trimmed at both ends, so "  firefox " gives "firefox". Any '/' empties the
    // choice, so "/usr/bin/firefox" disables Link.
    std::wstring trimmed = typed;
    while (!trimmed.empty() && std::iswspace(trimmed.back())) trimmed.pop_back();
    while (!trimmed.empty() && std::iswspace(trimmed.front())) trimmed.erase(0, 1);
    // An executable's name is a file name: a path is not one.
    if (trimmed.find(L'/') != std::wstring::npos) trimmed.clear();
    SetChoice(Utf8FromWide(trimmed));
  } else if (msg.sType == L"itemselect" &&
             (name == L"applink_app_list" || name == L"applink_program_list")) {
    // A picked row empties the name field, so the typed name gives way to the row.
    if (CControlUI* exe = Find(L"applink_exe_edit")) exe->SetText(L"");
    OnListSelect(msg.pSender);
  } else if (msg.sType == L"itemactivate") {
    // A double-clicked row links; Link checks that a choice exists.
    Link();
  }
  // The base handler sees every notification, including the ones handled above.
  WindowImplBase::Notify(msg);
}

void CAppLinkWnd::OnClick(TNotifyUI& msg) {
  const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName() : std::wstring();
  if (name == L"applink_link_btn") {
    Link();
    return;
  }
  if (name == L"applink_unlink_btn") {
    // Unlink closes the dialog only for a linked profile, even if the button were somehow clicked
    // while hidden.
    if (options_.linked) Close(kAppLinkUnlink);
    return;
  }
  if (name == L"applink_cancel_btn") {
    Close(kAppLinkCancelled);
    return;
  }
  WindowImplBase::OnClick(msg);
}

void CAppLinkWnd::keyPressEvent(QKeyEvent* event) {
  // Plain means no modifier other than the keypad one. Keypad Enter still links, while Shift+Down
  // reaches switch case 0 and goes to the base handler.
  const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
  switch (plain ? event->key() : 0) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // From the filter or the name field: the list moves as if it had the
      // focus, and the focus stays where the user types.
      if (CListUI* list = KeyList()) {
        // A copy is sent synchronously to the list, and the original is accepted so it goes no
        // further.
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QCoreApplication::sendEvent(list, &copy);
        event->accept();
        return;
      }
      // With no list to move in, the key goes on to the base handler.
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Link();
      event->accept();
      return;
    case Qt::Key_Escape:
      Close(kAppLinkCancelled);
      event->accept();
      return;
    default:
      break;
  }
  WindowImplBase::keyPressEvent(event);
}

LRESULT CAppLinkWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)lParam;
  handled = false;
  // On WM_CLOSE the queue is closed, so rows still being read are not delivered to a closing
  // window. handled stays false, so the message is still processed normally.
  if (msg == WM_CLOSE) calls_.Close();
  HandleDialogMessage(msg, wParam);
  return 0;
}
