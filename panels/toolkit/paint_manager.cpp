/*
 * Implements the per-window hub of the toolkit: each manager enters a process-wide list on
 * construction, so SetAllDPI can reach every live window. Controls get rising sequence numbers
 * when registered, and name lookups walk them in that order. Notifications reach the sender's own
 * handlers and then the notifiers, either at once or queued on the event loop. Fonts are built
 * from skin entries scaled by the DPI and cached per requested id until the fonts or the scale
 * change.
 */
#include "panels/toolkit/paint_manager.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "panels/toolkit/control.h"
#include "panels/toolkit/resource_manager.h"

int CPaintManagerUI::resourceType_ = 1;

// A function-local static is built on first call, so a manager constructed during another file's
// static initialisation still finds the list.
static std::vector<CPaintManagerUI*>& AllManagers() {
  static std::vector<CPaintManagerUI*> managers;
  return managers;
}

CPaintManagerUI::CPaintManagerUI() { AllManagers().push_back(this); }

CPaintManagerUI::~CPaintManagerUI() {
  // Leaving the list first keeps SetAllDPI from reaching a destroyed manager.
  auto& all = AllManagers();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  // Controls that outlive the manager forget it.
  for (auto& [seq, control] : controls_) control->manager_ = nullptr;
}

void CPaintManagerUI::Init(QWidget* paintWindow, const std::wstring& name) {
  paintWindow_ = paintWindow;
  name_ = name;
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  // root_ is replaced even by nullptr, so a null call detaches the old root and returns false.
  root_ = root;
  if (root) root->SetManager(this, nullptr, true);
  return root != nullptr;
}

void CPaintManagerUI::RegisterControl(CControlUI* control) {
  // A second registration is ignored and the first sequence number stays; numbers are never
  // reused.
  if (controlSeq_.count(control)) return;
  const std::uint64_t seq = nextSeq_++;
  // controlSeq_ finds a control's number, while controls_ is ordered by it, so iteration follows
  // registration order.
  controlSeq_[control] = seq;
  controls_[seq] = control;
}

void CPaintManagerUI::UnregisterControl(CControlUI* control) {
  auto it = controlSeq_.find(control);
  if (it == controlSeq_.end()) return;
  // Removal also clears the control from every option group and from root_. An unregistered
  // control returns early and touches neither.
  controls_.erase(it->second);
  controlSeq_.erase(it);
  for (auto& [group, members] : optionGroups_)
    members.erase(std::remove(members.begin(), members.end(), control), members.end());
  if (root_ == control) root_ = nullptr;
}

CControlUI* CPaintManagerUI::FindControl(const std::wstring& name) const {
  // An empty name never matches, even among unnamed controls. Example: A (seq 0) and B (seq 1)
  // both named "ok" gives A.
  if (name.empty()) return nullptr;
  for (const auto& [seq, control] : controls_) {
    if (control->GetName() == name) return control;
  }
  return nullptr;
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent,
                                                  const std::wstring& name) const {
  if (!parent || name.empty()) return nullptr;
  const QString qname = ToQ(name);
  // Candidates are descendants whose Qt object name equals the name, and GetName must also match.
  for (CControlUI* c : parent->findChildren<CControlUI*>(qname, Qt::FindChildrenRecursively)) {
    if (c->GetName() == name) return c;
  }
  return nullptr;
}

std::vector<CControlUI*> CPaintManagerUI::FindSubControlsByClass(
    CControlUI* parent, const std::wstring& className) const {
  std::vector<CControlUI*> out;
  if (!parent) return out;
  // All descendants are searched, and the class is compared case-sensitively, unlike the
  // lowercased class defaults.
  for (CControlUI* c : parent->findChildren<CControlUI*>()) {
    if (c->GetClass() == className) out.push_back(c);
  }
  return out;
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* parent,
                                                   const std::wstring& className, int index) const {
  auto all = FindSubControlsByClass(parent, className);
  // index counts among the matches in findChildren order. Example: three matches with index 3
  // gives nullptr.
  if (index < 0 || index >= static_cast<int>(all.size())) return nullptr;
  return all[index];
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  if (!notifier) return false;
  // Null and duplicate notifiers are refused, so each one is called at most once per notification.
  if (std::find(notifiers_.begin(), notifiers_.end(), notifier) != notifiers_.end()) return false;
  notifiers_.push_back(notifier);
  return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  auto it = std::find(notifiers_.begin(), notifiers_.end(), notifier);
  if (it == notifiers_.end()) return false;
  notifiers_.erase(it);
  return true;
}

void CPaintManagerUI::Deliver(TNotifyUI& msg) {
  if (msg.pSender) msg.pSender->CallNotifyHandlers(msg);
  // A notifier may add or remove notifiers (or close the window) while it runs:
  // walk a copy and skip the ones removed meanwhile.
  QPointer<CPaintManagerUI> guard(this);
  const auto notifiers = notifiers_;
  for (INotifyUI* n : notifiers) {
    // QPointer on this QObject turns null once the manager is destroyed, so the loop stops before
    // reading a freed notifiers_. Notifiers added during delivery only see later notifications,
    // since the copy predates them.
    if (!guard) return;
    if (std::find(notifiers_.begin(), notifiers_.end(), n) == notifiers_.end()) continue;
    n->Notify(msg);
  }
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
  // No pointer position: asking the X server for it costs a round trip per
  // notification (every frame of an animated page), and the parameters carry
  // whatever a notification needs.
  msg.dwTimestamp = static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch());
  if (!async) {
    Deliver(msg);
    return;
  }
  QPointer<CControlUI> sender(msg.pSender);
  // hadSender separates "sent without a sender", which is still delivered, from "sender destroyed
  // before delivery", which is dropped.
  const bool hadSender = msg.pSender != nullptr;
  // The lambda holds its own copy, because the caller's msg may be gone when the queued call runs.
  TNotifyUI copy = msg;
  // With this manager as context, Qt discards the queued call if the manager is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this, sender, hadSender, copy]() mutable {
        if (hadSender && !sender) return;
        Deliver(copy);
      },
      Qt::QueuedConnection);
}

void CPaintManagerUI::SendNotify(CControlUI* control, const std::wstring& type, WPARAM wParam,
                                 LPARAM lParam, bool async) {
  // sVirtualWnd stays empty in messages built here.
  TNotifyUI msg;
  msg.sType = type;
  msg.pSender = control;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, async);
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapse) {
  // A null control gives false; the timer itself belongs to the control.
  return control && control->SetTimer(id, elapse);
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
  return control && control->KillTimer(id);
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
  if (control) control->KillTimer();
}

void CPaintManagerUI::AddOptionGroup(const std::wstring& group, CControlUI* option) {
  auto& members = optionGroups_[group];
  // The group is created on first use, and an option is never listed twice.
  if (std::find(members.begin(), members.end(), option) == members.end()) members.push_back(option);
}

void CPaintManagerUI::RemoveOptionGroup(const std::wstring& group, CControlUI* option) {
  auto it = optionGroups_.find(group);
  if (it == optionGroups_.end()) return;
  auto& m = it->second;
  // An unknown group is a no-op; an emptied group stays in the map.
  m.erase(std::remove(m.begin(), m.end(), option), m.end());
}

std::vector<CControlUI*> CPaintManagerUI::GetOptionGroup(const std::wstring& group) const {
  auto it = optionGroups_.find(group);
  return it == optionGroups_.end() ? std::vector<CControlUI*>() : it->second;
}

void CPaintManagerUI::SetResourcePath(const std::wstring& path) {
  CResourceManager::GetInstance().SetResourcePath(path);
}

std::wstring CPaintManagerUI::GetResourcePath() {
  return CResourceManager::GetInstance().GetResourcePath();
}

std::wstring CPaintManagerUI::GetInstancePath() {
  QString dir = QCoreApplication::applicationDirPath();
  // Example: "/opt/app" becomes "/opt/app/".
  if (!dir.endsWith('/')) dir += '/';
  return FromQ(dir);
}

void CPaintManagerUI::SetDPI(int dpi) {
  // Non-positive or unchanged values are ignored.
  if (dpi <= 0 || dpi == dpi_) return;
  dpi_ = dpi;
  // Cached fonts carry the old pixel sizes: at 144 a size-12 font becomes 18 px.
  fontCache_.clear();
  ResetDPIAssets();
  for (auto& [seq, control] : controls_) {
    // NeedUpdate is called before update for every registered control.
    control->NeedUpdate();
    control->update();
  }
}

void CPaintManagerUI::SetAllDPI(int dpi) {
  for (CPaintManagerUI* m : AllManagers()) m->SetDPI(dpi);
}

void CPaintManagerUI::ResetDPIAssets() {
  CResourceManager::GetInstance().ResetImages();
  Invalidate();
}

void CPaintManagerUI::AddFont(int id, const std::wstring& family, int size, bool bold,
                              bool underline, bool italic, bool isDefault) {
  fonts_[id] = FontEntry{family, size, bold, underline, italic};
  // The first font added becomes the default unless a later one passes isDefault.
  if (isDefault || defaultFont_ < 0) defaultFont_ = id;
  // Any cached id may have resolved through the default, so the whole cache goes.
  fontCache_.clear();
}

QFont CPaintManagerUI::GetFont(int id) const {
  // Every text control asks on every paint: the built font is kept until
  // the skin's fonts or the scale change.
  if (auto held = fontCache_.find(id); held != fontCache_.end()) return held->second;
  QFont font = BuildFont(id);
  // The cache is keyed by the asked id, so an unknown id caches the default font's result.
  fontCache_.emplace(id, font);
  return font;
}

QFont CPaintManagerUI::BuildFont(int id) const {
  auto it = fonts_.find(id);
  // An unknown id falls back to the default font; with neither, the application font at size 12 is
  // used.
  if (it == fonts_.end()) it = fonts_.find(defaultFont_);
  QFont font = QApplication::font();
  int size = 12;
  if (it != fonts_.end()) {
    if (!it->second.family.empty()) font.setFamily(ToQ(it->second.family));
    size = it->second.size;
    font.setBold(it->second.bold);
    font.setUnderline(it->second.underline);
    font.setItalic(it->second.italic);
  }
  // Integer scaling truncates, and the result is clamped to at least 1 px. Example: size 14 at DPI
  // 120 gives 1680/96 = 17 px.
  font.setPixelSize(std::max(1, ScaleValue(size)));
  return font;
}

QFont CPaintManagerUI::GetDefaultFont() const { return GetFont(defaultFont_); }

void CPaintManagerUI::RemoveAllFonts() {
  fonts_.clear();
  // With the default reset to -1, the next AddFont becomes the default.
  defaultFont_ = -1;
  fontCache_.clear();
}

void CPaintManagerUI::AddDefaultAttributeList(const std::wstring& className,
                                              const std::wstring& list) {
  // Class names are lowercased on store and lookup, so "Button" and "button" share one list; style
  // names are not.
  defaults_[ToLower(className)] = list;
}

std::wstring CPaintManagerUI::GetDefaultAttributeList(const std::wstring& className) const {
  auto it = defaults_.find(ToLower(className));
  return it == defaults_.end() ? std::wstring() : it->second;
}

void CPaintManagerUI::AddStyle(const std::wstring& name, const std::wstring& list) {
  styles_[name] = list;
}

std::wstring CPaintManagerUI::GetStyle(const std::wstring& name) const {
  auto it = styles_.find(name);
  return it == styles_.end() ? std::wstring() : it->second;
}

void CPaintManagerUI::SetWindowAttribute(const std::wstring& name, const std::wstring& value) {
  // Attribute names match case-insensitively, and unknown names are silently ignored.
  const std::wstring n = ToLower(name);
  if (n == L"size") {
    initSize_ = ParseSize(value);
  } else if (n == L"caption") {
    caption_ = ParseMargins(value);
  } else if (n == L"sizebox") {
    sizeBox_ = ParseMargins(value);
  } else if (n == L"mininfo") {
    minInfo_ = ParseSize(value);
  } else if (n == L"maxinfo") {
    maxInfo_ = ParseSize(value);
  }
}

void CPaintManagerUI::Invalidate() {
  if (paintWindow_) paintWindow_->update();
  for (auto& [seq, control] : controls_) control->update();
}

int CPaintManagerUI::MessageLoop() { return QApplication::exec(); }

const std::vector<CPaintManagerUI*>& CPaintManagerUI::GetPaintManagers() { return AllManagers(); }

void PostQuitMessage(int exitCode) {
  // Queued on qApp, the exit takes effect after the current handler returns, and exec then returns
  // exitCode.
  QMetaObject::invokeMethod(
      qApp, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}
