/*
 * Implements the base control that the skin's layout attributes drive. Setters store a value and
 * then either repaint with update() for looks, or call NeedParentUpdate for sizes, padding, float
 * and visibility, so the parent lays out again. SetAttribute turns skin strings into those setters
 * and records every pair for GetAttribute. SetManager registers the control with a paint manager
 * and runs DoInit once. Notifications go through that manager, or straight to the control's own
 * handlers when there is none. Painting follows DoPaint's fixed order: background colour,
 * background image, status image, text, then border.
 */
#include "panels/toolkit/control.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include "panels/toolkit/container.h"
#include "panels/toolkit/image_string.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"

CControlUI::CControlUI(QWidget* parent) : QWidget(parent) {}

CControlUI::~CControlUI() {
  // The manager keeps a registry of its controls; unregistering here keeps it from holding a
  // pointer to a destroyed widget.
  if (manager_) manager_->UnregisterControl(this);
}

void CControlUI::SetName(const std::wstring& name) {
  name_ = name;
  setObjectName(ToQ(name));
}

std::wstring CControlUI::GetText() const {
  // Only a non-empty text with the flag on is translated; text_ keeps the id, so GetRawText and
  // GetAttribute("text") answer the id.
  if (resourceText_ && !text_.empty()) return CResourceManager::GetInstance().Translate(text_);
  return text_;
}

void CControlUI::SetText(const std::wstring& text) {
  // An unchanged text skips the repaint; a text change never asks for a relayout.
  if (text_ == text) return;
  text_ = text;
  update();
}

void CControlUI::SetResourceText(bool on) {
  resourceText_ = on;
  update();
}

void CControlUI::SetToolTip(const std::wstring& text) {
  toolTip_ = text;
  setToolTip(ToQ(CResourceManager::GetInstance().Translate(text)));
}

void CControlUI::ApplyQtVisibility() {
  // Both flags must be true: a visible control whose owner cleared internVisible_, such as a combo
  // item, stays hidden.
  const bool show = visible_ && internVisible_;
  // A control is never a window of its own: without a parent it only keeps
  // the flag until a container or window takes it.
  if (show && !parentWidget()) return;
  if (show != !isHidden()) QWidget::setVisible(show);
}

void CControlUI::SetVisible(bool visible) {
  // Returns only when the flag is unchanged and Qt's state already matches both flags, so a call
  // after SetInternVisible still brings the widget in line.
  if (visible_ == visible && isHidden() == !(visible && internVisible_)) return;
  visible_ = visible;
  ApplyQtVisibility();
  // Showing or hiding gives or takes room in the parent's layout.
  NeedParentUpdate();
}

void CControlUI::SetInternVisible(bool visible) {
  internVisible_ = visible;
  // Unlike SetVisible, no relayout is asked for.
  ApplyQtVisibility();
}

void CControlUI::SetEnabled(bool enabled) {
  enabled_ = enabled;
  // IsEnabled answers enabled_ alone, while Qt's isEnabled (used by paintEvent) also turns false
  // under a disabled ancestor.
  QWidget::setEnabled(enabled);
  update();
}

void CControlUI::SetMouseEnabled(bool enabled) {
  mouseEnabled_ = enabled;
  // Transparent for the mouse, clicks reach the widget beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
  AllowFocus(enabled);
}

void CControlUI::AllowFocus(bool allowed) {
  // Needed for the restore: a second AllowFocus(false) would otherwise save NoFocus over the
  // class's policy, and allowing would then restore NoFocus.
  if (allowed == focusAllowed_) return;
  focusAllowed_ = allowed;
  if (!allowed) {
    wantedFocus_ = focusPolicy();
    setFocusPolicy(Qt::NoFocus);
  } else {
    setFocusPolicy(wantedFocus_);
  }
}

void CControlUI::SetFixedWidth(int cx) {
  // Negative sizes clamp to 0, which means stretch, so "width=-5" stretches.
  fixedSize_.setWidth(std::max(cx, 0));
  NeedParentUpdate();
}
void CControlUI::SetFixedHeight(int cy) {
  fixedSize_.setHeight(std::max(cy, 0));
  NeedParentUpdate();
}
void CControlUI::SetMinWidth(int cx) {
  minSize_.setWidth(std::max(cx, 0));
  NeedParentUpdate();
}
void CControlUI::SetMinHeight(int cy) {
  minSize_.setHeight(std::max(cy, 0));
  NeedParentUpdate();
}
void CControlUI::SetMaxWidth(int cx) {
  maxSize_.setWidth(std::max(cx, 0));
  NeedParentUpdate();
}
void CControlUI::SetMaxHeight(int cy) {
  maxSize_.setHeight(std::max(cy, 0));
  NeedParentUpdate();
}
void CControlUI::SetPadding(const QMargins& padding) {
  padding_ = padding;
  NeedParentUpdate();
}
void CControlUI::SetFloat(bool on) {
  float_ = on;
  NeedParentUpdate();
}

void CControlUI::SetPos(const QRect& pos) {
  // A float control keeps the whole rectangle as its position; any other keeps only the positive
  // sides as fixed size, so width 120 and height 0 sets the fixed width to 120 and keeps the fixed
  // height.
  if (float_) {
    floatPos_ = pos;
  } else {
    if (pos.width() > 0) fixedSize_.setWidth(pos.width());
    if (pos.height() > 0) fixedSize_.setHeight(pos.height());
  }
  NeedParentUpdate();
}

void CControlUI::SetBkColor(std::uint32_t argb) {
  bkColor_ = argb;
  update();
}
void CControlUI::SetBorderColor(std::uint32_t argb) {
  borderColor_ = argb;
  update();
}
void CControlUI::SetBorderSize(int size) {
  borderSize_ = size;
  update();
}
void CControlUI::SetBkImage(const std::wstring& image) {
  bkImage_ = image;
  update();
}
void CControlUI::SetFont(int id) {
  font_ = id;
  update();
}
void CControlUI::SetTextColor(std::uint32_t argb) {
  textColor_ = argb;
  update();
}

void CControlUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // The pair is stored under the lower-cased name before dispatch, unknown names too, and the
  // value as written, not parsed.
  attributes_[ToLower(name)] = value;
  const std::wstring n = ToLower(name);
  if (n == L"name") {
    SetName(value);
  } else if (n == L"text") {
    SetText(value);
  } else if (n == L"resourcetext") {
    SetResourceText(ParseBool(value));
  } else if (n == L"tooltip") {
    SetToolTip(value);
  } else if (n == L"visible") {
    SetVisible(ParseBool(value));
  } else if (n == L"enabled") {
    SetEnabled(ParseBool(value));
  } else if (n == L"mouse") {
    SetMouseEnabled(ParseBool(value));
  } else if (n == L"menu") {
    SetContextMenuUsed(ParseBool(value));
  } else if (n == L"userdata") {
    SetUserData(value);
  } else if (n == L"tag") {
    SetTag(static_cast<std::uintptr_t>(ParseInt(value)));
  } else if (n == L"width") {
    SetFixedWidth(ParseInt(value));
  } else if (n == L"height") {
    SetFixedHeight(ParseInt(value));
  } else if (n == L"minwidth") {
    SetMinWidth(ParseInt(value));
  } else if (n == L"minheight") {
    SetMinHeight(ParseInt(value));
  } else if (n == L"maxwidth") {
    SetMaxWidth(ParseInt(value));
  } else if (n == L"maxheight") {
    SetMaxHeight(ParseInt(value));
  } else if (n == L"padding") {
    SetPadding(ParseMargins(value));
  } else if (n == L"float") {
    SetFloat(ParseBool(value));
  } else if (n == L"pos") {
    SetPos(ParseRect(value));
  } else if (n == L"bkcolor") {
    SetBkColor(ParseColor(value));
  } else if (n == L"bordercolor") {
    SetBorderColor(ParseColor(value));
  } else if (n == L"bordersize") {
    SetBorderSize(ParseInt(value));
  } else if (n == L"bkimage") {
    SetBkImage(value);
  } else if (n == L"font") {
    SetFont(ParseInt(value));
  } else if (n == L"textcolor") {
    SetTextColor(ParseColor(value));
  } else if (n == L"style") {
    // A control made by the program may meet its style before its window:
    // then any window's style of that name serves.
    std::wstring list = manager_ ? manager_->GetStyle(value) : std::wstring();
    // Each registered manager is tried in turn until one has the style; the first non-empty list
    // wins.
    for (CPaintManagerUI* m : CPaintManagerUI::GetPaintManagers()) {
      if (!list.empty()) break;
      list = m->GetStyle(value);
    }
    ApplyAttributeList(list);
  }
}

std::wstring CControlUI::GetAttribute(const std::wstring& name) const {
  // These names answer the live fields, so direct setter calls show; other names answer only what
  // SetAttribute stored, so SetFixedWidth does not change GetAttribute("width").
  const std::wstring n = ToLower(name);
  if (n == L"name") return name_;
  if (n == L"text") return text_;
  if (n == L"userdata") return userData_;
  if (n == L"bkimage") return bkImage_;
  if (n == L"visible") return visible_ ? L"true" : L"false";
  if (n == L"enabled") return enabled_ ? L"true" : L"false";
  auto it = attributes_.find(n);
  return it == attributes_.end() ? std::wstring() : it->second;
}

bool CControlUI::HasAttribute(const std::wstring& name) const {
  return attributes_.count(ToLower(name)) != 0;
}

void CControlUI::ApplyAttributeList(const std::wstring& list) {
  // Pairs go through the virtual SetAttribute in list order, so subclasses see them and a later
  // pair of the same name wins.
  for (const auto& [name, value] : ParseAttributeList(list)) SetAttribute(name, value);
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  (void)parent;
  // The registry changes only when the manager does; calling again with the same one can still run
  // DoInit.
  if (manager_ != manager) {
    if (manager_) manager_->UnregisterControl(this);
    manager_ = manager;
    if (manager_) manager_->RegisterControl(this);
  }
  // inited_ is set before DoInit, so a DoInit that calls SetManager again does not run DoInit
  // twice; with init false or no manager it waits for a later call.
  if (init && manager_ && !inited_) {
    inited_ = true;
    DoInit();
  }
}

// Null when the parent is a plain QWidget or there is none.
CControlUI* CControlUI::GetParent() const { return dynamic_cast<CControlUI*>(parentWidget()); }

// With the base IsEnabled and IsVisible this checks the own flags, not a parent's.
bool CControlUI::Activate() { return IsEnabled() && IsVisible(); }

void CControlUI::RaiseNotify(const std::wstring& type, WPARAM wParam, LPARAM lParam, bool async) {
  if (manager_) {
    manager_->SendNotify(this, type, wParam, lParam, async);
    return;
  }
  // Without a manager only the control's own handlers hear it.
  TNotifyUI msg;
  // Without a manager async is not used: the handlers run at once.
  msg.sType = type;
  msg.pSender = this;
  msg.wParam = wParam;
  msg.lParam = lParam;
  CallNotifyHandlers(msg);
}

void CControlUI::AddNotifyHandler(std::function<void(TNotifyUI&)> handler) {
  notifyHandlers_.push_back(std::move(handler));
}

void CControlUI::CallNotifyHandlers(TNotifyUI& msg) {
  // The copy keeps the loop valid when a handler adds another; the added one hears from the next
  // notification.
  auto handlers = notifyHandlers_;
  for (auto& h : handlers) h(msg);
}

bool CControlUI::SetTimer(UINT id, UINT elapse) { return timers_.Set(id, elapse); }

bool CControlUI::KillTimer(UINT id) { return timers_.Kill(id); }

void CControlUI::KillTimer() { timers_.KillAll(); }

bool CControlUI::HasTimer(UINT id) const { return timers_.Has(id); }

void CControlUI::DoTimer(UINT id) { RaiseNotify(L"timer", id, 0); }

void CControlUI::NeedParentUpdate() {
  // A container takes the request through its NeedUpdate, which keeps one
  // waiting at a time; a queue search per request would make filling a
  // list quadratic.
  if (auto* container = dynamic_cast<CContainerUI*>(parentWidget()))
    container->NeedUpdate();
  else if (QWidget* p = parentWidget())
    QCoreApplication::postEvent(p, new QEvent(QEvent::LayoutRequest));
  update();
}

void CControlUI::NeedUpdate() {
  // The base posts a request on every call; CContainerUI overrides this to keep one waiting.
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

// Without a manager values stay unscaled, as at 96, which is 100 %.
int CControlUI::Scale(int v) const { return manager_ ? manager_->ScaleValue(v) : v; }
int CControlUI::GetScale() const { return manager_ ? manager_->GetDPI() : 96; }

QSize CControlUI::EstimateSize(const QSize& available) const {
  (void)available;
  // The available size is ignored; a fixed dimension of 0 stays 0, which asks the layout to
  // stretch.
  return QSize(Scale(fixedSize_.width()), Scale(fixedSize_.height()));
}

bool CControlUI::DrawImage(QPainter& painter, const std::wstring& image,
                           const std::wstring& modify) {
  if (image.empty()) return false;
  ImageSpec imageSpec = ParseImageString(image);
  if (!modify.empty()) {
    // The "file=''" prefix lets the extra pairs parse as an image string; only fields they set
    // replace the image's, and a fade of 255 counts as unset.
    ImageSpec extra = ParseImageString(L"file='' " + modify);
    if (!extra.dest.isEmpty()) imageSpec.dest = extra.dest;
    if (!extra.source.isEmpty()) imageSpec.source = extra.source;
    if (extra.fade != 255) imageSpec.fade = extra.fade;
  }
  // The image is placed in the whole control rectangle at the manager's DPI.
  return DrawImageSpec(painter, rect(), imageSpec, GetScale());
}

QFont CControlUI::ResolveFont() const {
  if (manager_) return manager_->GetFont(font_);
  return font();
}

void CControlUI::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  // Qt's isEnabled also turns false under a disabled ancestor, so such a control fades through its
  // parent too.
  if (!isEnabled() && FadesWhenDisabled()) painter.setOpacity(kDisabledOpacity);
  DoPaint(painter);
}

void CControlUI::DoPaint(QPainter& painter) {
  PaintBkColor(painter);
  PaintBkImage(painter);
  PaintStatusImage(painter);
  PaintText(painter);
  PaintBorder(painter);
}

void CControlUI::PaintBkColor(QPainter& painter) {
  // A colour of 0 means no background.
  if (bkColor_ != 0) painter.fillRect(rect(), ToQColor(bkColor_));
}

void CControlUI::PaintBkImage(QPainter& painter) { DrawImage(painter, bkImage_); }

void CControlUI::PaintBorder(QPainter& painter) {
  if (borderSize_ <= 0 || borderColor_ == 0) return;
  QPen pen(ToQColor(borderColor_));
  pen.setWidth(Scale(borderSize_));
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Half the pen width plus one pixel on the right and bottom keeps the stroke inside: border 2 at
  // 100 % on a 100-pixel-wide control gives a rectangle from x 1 to 97.
  const int half = pen.width() / 2;
  painter.drawRect(rect().adjusted(half, half, -half - 1, -half - 1));
}

void CControlUI::contextMenuEvent(QContextMenuEvent* event) {
  if (!contextMenuUsed_ || !IsEnabled()) {
    // Ignored, the request goes on to the parent.
    event->ignore();
    return;
  }
  const QPoint p = event->pos();
  // Each coordinate is masked to 16 bits: the point (10, 20) gives 10 | 20 << 16 = 1310730.
  RaiseNotify(L"menu", static_cast<WPARAM>(event->modifiers()),
              static_cast<LPARAM>((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16)));
}

void CControlUI::focusInEvent(QFocusEvent* event) {
  // Only Tab and Shift+Tab count; focus from a click shows no frame until a key is pressed.
  const bool fromKeys =
      event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  SetKeyboardFocus(fromKeys);
  if (fromKeys) CContainerUI::ScrollIntoView(this);
  QWidget::focusInEvent(event);
}

void CControlUI::focusOutEvent(QFocusEvent* event) {
  SetKeyboardFocus(false);
  QWidget::focusOutEvent(event);
}

void CControlUI::keyPressEvent(QKeyEvent* event) {
  // Any key while focused turns the frame on, even after click focus.
  SetKeyboardFocus(true);
  QWidget::keyPressEvent(event);
}

void CControlUI::SetKeyboardFocus(bool on) {
  // Repaints only on a change.
  if (keyboardFocus_ == on) return;
  keyboardFocus_ = on;
  update();
}

void CControlUI::PaintFocusFrame(QPainter& painter, const QRect& r) const {
  if (HasKeyboardFocus()) DrawFocusFrame(painter, r);
}

void CControlUI::DrawFocusFrame(QPainter& painter, const QRect& r) const {
  // Rectangles under 4 pixels in either side get no frame.
  if (r.width() < 4 || r.height() < 4) return;
  painter.save();
  QPen pen(palette().color(QPalette::Highlight));
  pen.setWidth(std::max(1, Scale(2)));
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Insetting by half the pen keeps the whole stroke inside r; QRectF keeps the half pixel of an
  // odd width.
  const qreal in = pen.width() / 2.0;
  painter.drawRect(QRectF(r).adjusted(in, in, -in, -in));
  painter.restore();
}

bool CControlUI::event(QEvent* event) {
  // Translated again just before showing, so a language change made after SetToolTip shows.
  if (event->type() == QEvent::ToolTip && !toolTip_.empty())
    setToolTip(ToQ(CResourceManager::GetInstance().Translate(toolTip_)));
  return QWidget::event(event);
}
