/*
 * Keeps an ordered list of child controls that are also Qt child widgets, and lays them out inside
 * an inset, optionally with a vertical scroll bar. Changes to the list or layout settings post one
 * coalesced LayoutRequest; Relayout then calls the virtual DoLayout, which places the children and
 * returns the content height, and the scroll range, scroll bar and per-child clip masks follow
 * from that height. scrollPos_ shifts every placed child up, and Distribute shares length among
 * the children of the vertical and horizontal layouts. The tab layout shows only its selected
 * item, and the horizontal layout keeps its own horizontal offset to keep one child in view.
 */
#include "panels/toolkit/container.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "panels/toolkit/paint_manager.h"

CContainerUI::CContainerUI(QWidget* parent) : CControlUI(parent) {}

CContainerUI::~CContainerUI() {
  // Children are QWidget children and go with the widget; forget them first
  // so that their removal events find nothing to update.
  items_.clear();
}

// Out-of-range indexes, including -1 from GetItemIndex, give null.
CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[index];
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
  auto it = std::find(items_.begin(), items_.end(), control);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// The target index counts positions after removal: with A, B, C, moving A to 2 gives B, C, A.
bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
  int from = GetItemIndex(control);
  if (from < 0 || index < 0 || index >= GetCount()) return false;
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + index, control);
  NeedUpdate();
  return true;
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
  // index may equal the count, which appends.
  if (!control || index < 0 || index > GetCount()) return false;
  // An item is always a child widget of its container: only then can it be
  // one already (a search on every add would make filling quadratic).
  if (control->parentWidget() == this && GetItemIndex(control) >= 0) return false;
  if (control->parentWidget() != this) control->setParent(this);
  items_.insert(items_.begin() + index, control);
  // With child mouse input off, the new child lets clicks through to the container.
  if (!mouseChildEnabled_) control->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  control->ApplyQtVisibility();
  // The child joins the manager with init set, so a control added after the container was set up
  // still initialises.
  if (manager_) control->SetManager(manager_, this, true);
  // Hook for subclasses, called after the child is placed in the list and the manager is set.
  OnItemAdded(control);
  NeedUpdate();
  return true;
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy) {
  int index = GetItemIndex(control);
  if (index < 0) return false;
  return RemoveAt(index, doNotDestroy);
}

bool CContainerUI::RemoveAt(int index, bool doNotDestroy) {
  CControlUI* control = GetItemAt(index);
  if (!control) return false;
  // Erased before deleting, so the ChildRemoved event from the delete finds nothing left to erase.
  items_.erase(items_.begin() + index);
  if (doNotDestroy) {
    control->hide();
    // Detached and hidden, the control belongs to the caller from here on.
    control->setParent(nullptr);
  } else {
    delete control;
  }
  NeedUpdate();
  return true;
}

void CContainerUI::RemoveAll() {
  // The list is moved out first, so each delete's ChildRemoved event searches an empty list rather
  // than the one being iterated.
  auto items = std::move(items_);
  items_.clear();
  for (CControlUI* c : items) delete c;
  // The scroll position is reset because no content is left to scroll.
  scrollPos_ = 0;
  NeedUpdate();
}

void CContainerUI::SetInset(const QMargins& inset) {
  inset_ = inset;
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
  childPadding_ = padding;
  NeedUpdate();
}

void CContainerUI::SetChildAlign(Qt::Alignment align) {
  childAlign_ = align;
  NeedUpdate();
}

QRect CContainerUI::AlignInCell(const QRect& r, const QRect& cell) const {
  QRect out = r;
  // Centring wins over the right edge: for a 40 px box in a 100 px cell at 0, centring gives left
  // 30 and right alignment gives 99+1-40=60.
  if (childAlign_ & Qt::AlignHCenter) {
    out.moveLeft(cell.left() + (cell.width() - r.width()) / 2);
  } else if (childAlign_ & Qt::AlignRight) {
    out.moveLeft(cell.right() + 1 - r.width());
  }
  if (childAlign_ & Qt::AlignVCenter) {
    out.moveTop(cell.top() + (cell.height() - r.height()) / 2);
  } else if (childAlign_ & Qt::AlignBottom) {
    out.moveTop(cell.bottom() + 1 - r.height());
  }
  return out;
}

void CContainerUI::SetMouseChildEnabled(bool enabled) {
  mouseChildEnabled_ = enabled;
  // A child whose own mouse input is off stays transparent even when child mouse input is enabled.
  for (CControlUI* c : items_)
    c->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled || !c->IsMouseEnabled());
}

QString CContainerUI::ScrollBarStyle(int width, int minHandle) {
  // A slim bar that reads on light and dark skins alike.
  return QStringLiteral(
             "QScrollBar:vertical{background:transparent;border:none;margin:0;width:%1px;}"
             "QScrollBar::handle:vertical{background:rgba(140,146,158,150);border-radius:%2px;"
             "min-height:%3px;margin:0 %4px;}"
             "QScrollBar::handle:vertical:hover,QScrollBar::handle:vertical:pressed{"
             "background:rgba(160,166,178,220);}"
             "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;border:none;"
             "background:none;}"
             "QScrollBar::up-arrow:vertical,QScrollBar::down-arrow:vertical{width:0;height:0;"
             "background:none;}"
             "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}")
      .arg(width)
      .arg(std::max(1, width / 2 - std::max(1, width / 5)))
      .arg(minHandle)
      .arg(std::max(1, width / 5));
}

void CContainerUI::EnableScrollBar(bool vertical) {
  vscroll_ = vertical;
  // The bar is created once, on first enabling; turning it off only hides it.
  if (vertical && !vbar_) {
    vbar_ = new QScrollBar(Qt::Vertical, this);
    vbar_->setFocusPolicy(Qt::NoFocus);
    vbar_->hide();
    // Dragging the bar scrolls through SetScrollPos, which clamps and lays out again.
    QObject::connect(vbar_, &QScrollBar::valueChanged, this, [this](int v) { SetScrollPos(v); });
  }
  if (!vertical && vbar_) vbar_->hide();
  NeedUpdate();
}

// Scaled, but never narrower than 6 px.
int CContainerUI::ScrollBarWidth() const { return std::max(6, Scale(10)); }

QRect CContainerUI::ViewRect() const {
  QRect r = InnerRect();
  // The view excludes the bar only while the bar is shown.
  if (vbar_ && !vbar_->isHidden()) r.setRight(r.right() - ScrollBarWidth());
  return r;
}

void CContainerUI::UpdateScrollBar(const QRect& inner) {
  if (!vbar_) return;
  const bool show = vscroll_ && scrollRange_ > 0;
  if (show) {
    const int w = ScrollBarWidth();
    const QString style = ScrollBarStyle(w, Scale(24));
    // The style sheet is set only when it changes, since setting one repolishes the bar.
    if (vbar_->styleSheet() != style) vbar_->setStyleSheet(style);
    // Blocks valueChanged while the bar is updated, so setValue does not call SetScrollPos and
    // start another layout from inside Relayout.
    const QSignalBlocker quiet(vbar_);
    vbar_->setRange(0, scrollRange_);
    vbar_->setPageStep(std::max(1, inner.height()));
    vbar_->setSingleStep(Scale(30));
    vbar_->setValue(scrollPos_);
    vbar_->setGeometry(inner.right() + 1 - w, inner.top(), w, inner.height());
    vbar_->raise();
  }
  // Visibility is set only when it changes.
  if (show == vbar_->isHidden()) vbar_->setVisible(show);
}

void CContainerUI::SetScrollPos(int pos) {
  // Clamps to 0..scrollRange_; an unchanged position skips the relayout.
  pos = std::clamp(pos, 0, std::max(0, scrollRange_));
  if (pos == scrollPos_) return;
  scrollPos_ = pos;
  Relayout();
}

void CContainerUI::LineUp() { SetScrollPos(scrollPos_ - Scale(30)); }
void CContainerUI::LineDown() { SetScrollPos(scrollPos_ + Scale(30)); }
void CContainerUI::PageUp() { SetScrollPos(scrollPos_ - std::max(1, ViewRect().height())); }
void CContainerUI::PageDown() { SetScrollPos(scrollPos_ + std::max(1, ViewRect().height())); }

// Does nothing unless the container scrolls, has a range, and actually contains the widget.
void CContainerUI::ScrollToShow(QWidget* widget) {
  if (!vscroll_ || scrollRange_ <= 0 || !widget || !isAncestorOf(widget)) return;
  const QRect view = ViewRect();
  const QRect r(widget->mapTo(this, QPoint(0, 0)), widget->size());
  if (r.top() < view.top()) {
    // For a view top of 10 and a widget top of -20, scrolls up by 30 so the widget's top meets the
    // view's top.
    SetScrollPos(scrollPos_ - (view.top() - r.top()));
  } else if (r.bottom() > view.bottom()) {
    // A widget taller than the view shows its top.
    SetScrollPos(scrollPos_ + std::min(r.bottom() - view.bottom(), r.top() - view.top()));
  }
}

void CContainerUI::ScrollIntoView(QWidget* widget) {
  // Inner containers first, so that the outer ones see the final place.
  for (QWidget* p = widget ? widget->parentWidget() : nullptr; p; p = p->parentWidget()) {
    if (auto* c = dynamic_cast<CContainerUI*>(p)) c->ScrollToShow(widget);
  }
}

CControlUI* CContainerUI::FindSubControl(const std::wstring& name) const {
  if (name.empty()) return nullptr;
  // Qt's own children (edit fields, scroll bars) are not controls.
  for (QWidget* w : findChildren<QWidget*>(ToQ(name))) {
    auto* c = dynamic_cast<CControlUI*>(w);
    if (c && c->GetName() == name) return c;
  }
  return nullptr;
}

void CContainerUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // The name is matched case-insensitively; the base class still receives the name as given.
  const std::wstring n = ToLower(name);
  if (n == L"inset") {
    SetInset(ParseMargins(value));
  } else if (n == L"childpadding") {
    SetChildPadding(ParseInt(value));
  } else if (n == L"mousechild") {
    SetMouseChildEnabled(ParseBool(value));
  } else if (n == L"vscrollbar") {
    EnableScrollBar(ParseBool(value));
  } else if (n == L"childalign") {
    Qt::Alignment h = Qt::AlignLeft;
    if (value == L"center") h = Qt::AlignHCenter;
    if (value == L"right") h = Qt::AlignRight;
    // Horizontal alignment keeps the vertical bits already set; any value other than center or
    // right means left.
    SetChildAlign((childAlign_ & Qt::AlignVertical_Mask) | h);
  } else if (n == L"childvalign") {
    Qt::Alignment v = Qt::AlignTop;
    if (value == L"vcenter" || value == L"center") v = Qt::AlignVCenter;
    if (value == L"bottom") v = Qt::AlignBottom;
    // Vertical alignment keeps the horizontal bits; any value other than vcenter, center or bottom
    // means top.
    SetChildAlign((childAlign_ & Qt::AlignHorizontal_Mask) | v);
  }
  CControlUI::SetAttribute(name, value);
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  // Children first: a container's DoInit may look its children up.
  for (CControlUI* c : items_) c->SetManager(manager, this, init);
  CControlUI::SetManager(manager, parent, init);
}

// Only forwards to the base class.
void CContainerUI::SetEnabled(bool enabled) { CControlUI::SetEnabled(enabled); }

void CContainerUI::NeedUpdate() {
  // One request waits at a time: adding many items lays out once, and the
  // event queue does not grow with them.
  if (layoutPosted_) return;
  layoutPosted_ = true;
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool CContainerUI::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    // The flag is cleared before laying out, so a change made during Relayout posts a fresh
    // request.
    layoutPosted_ = false;
    Relayout();
    return true;
  }
  return CControlUI::event(event);
}

void CContainerUI::resizeEvent(QResizeEvent* event) {
  CControlUI::resizeEvent(event);
  Relayout();
}

void CContainerUI::keyPressEvent(QKeyEvent* event) {
  // Only a scrollable container with no modifier besides the keypad one takes these keys;
  // otherwise the base class sees them.
  if (!vscroll_ || scrollRange_ <= 0 || (event->modifiers() & ~Qt::KeypadModifier)) {
    CControlUI::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Up:
      LineUp();
      break;
    case Qt::Key_Down:
      LineDown();
      break;
    case Qt::Key_PageUp:
      PageUp();
      break;
    case Qt::Key_PageDown:
      PageDown();
      break;
    case Qt::Key_Home:
      SetScrollPos(0);
      break;
    case Qt::Key_End:
      SetScrollPos(scrollRange_);
      break;
    default:
      CControlUI::keyPressEvent(event);
      return;
  }
  event->accept();
}

void CContainerUI::wheelEvent(QWheelEvent* event) {
  if (!vscroll_ || scrollRange_ <= 0) {
    event->ignore();
    return;
  }
  // Each wheel event scrolls one line, whatever the size of its delta.
  if (event->angleDelta().y() > 0) {
    LineUp();
  } else if (event->angleDelta().y() < 0) {
    LineDown();
  }
  event->accept();
}

void CContainerUI::childEvent(QChildEvent* event) {
  if (event->type() == QEvent::ChildRemoved) {
    // A child deleted directly (not through Remove) leaves the item list.
    QObject* gone = event->child();
    auto it = std::find_if(items_.begin(), items_.end(),
                           [gone](CControlUI* c) { return static_cast<QObject*>(c) == gone; });
    if (it != items_.end()) {
      items_.erase(it);
      NeedUpdate();
    }
  }
  CControlUI::childEvent(event);
}

void CContainerUI::Relayout() {
  // Guards against reentry from calls made while children are being placed.
  if (laying_) return;
  laying_ = true;
  QRect inner = InnerRect();
  int content = DoLayout(inner);
  // For an inner height of 200 and content 300 the range is 100; after narrowing for the bar the
  // content may grow to 320 and the range to 120.
  int range = vscroll_ ? std::max(0, content - inner.height()) : 0;
  if (range > 0 && vbar_) {
    // The bar takes its width from the content, which may then grow taller.
    inner.setRight(inner.right() - ScrollBarWidth());
    content = DoLayout(inner);
    range = std::max(0, content - inner.height());
  }
  scrollRange_ = range;
  // Content that shrank below the old position is laid out again at the clamped position.
  if (scrollPos_ > range) {
    scrollPos_ = range;
    DoLayout(inner);
  }
  // The bar sits at the right edge of the whole inner rect, not of the narrowed one.
  UpdateScrollBar(InnerRect());
  if (vscroll_) ClipToView();
  laying_ = false;
  update();
}

void CContainerUI::ClipToView() {
  // Children scrolled partly out of the view would otherwise show (and take
  // clicks) in the inset around it.
  const QRect view = ViewRect();
  for (CControlUI* c : items_) {
    if (c->isHidden()) continue;
    const QRect g = c->geometry();
    const QRect shown = g & view;
    // A child wholly inside the view loses any old mask; one partly inside is masked to the
    // visible part, in its own coordinates.
    if (shown == g) {
      if (!c->mask().isEmpty()) c->clearMask();
    } else {
      // A child wholly outside gets a one-pixel region outside itself, which leaves nothing of it
      // shown or clickable.
      c->setMask(shown.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(shown.translated(-g.topLeft())));
    }
  }
}

QRect CContainerUI::InnerRect() const {
  // The inset is stored unscaled and scaled on each use.
  QMargins in(Scale(inset_.left()), Scale(inset_.top()), Scale(inset_.right()),
              Scale(inset_.bottom()));
  return rect().marginsRemoved(in);
}

void CContainerUI::PlaceFloat(CControlUI* child, const QRect& inner) {
  (void)inner;
  // Float positions are relative to the container, scaled, and shifted only vertically by the
  // scroll position.
  const QRect p = child->GetFloatPos();
  child->setGeometry(Scale(p.left()), Scale(p.top()) - scrollPos_, Scale(p.width()),
                     Scale(p.height()));
}

QRect CContainerUI::PlaceInCell(CControlUI* child, const QRect& cell) const {
  const QMargins pad(Scale(child->GetPadding().left()), Scale(child->GetPadding().top()),
                     Scale(child->GetPadding().right()), Scale(child->GetPadding().bottom()));
  QRect r = cell.marginsRemoved(pad);
  const QRect padded = r;
  // A positive estimated width or height replaces the padded cell's; zero keeps the cell's, and
  // the result is aligned in the padded cell.
  QSize sz = child->EstimateSize(r.size());
  if (sz.width() > 0) r.setWidth(sz.width());
  if (sz.height() > 0) r.setHeight(sz.height());
  return AlignInCell(r, padded);
}

// Places every non-float child in the same inner cell, one over another, and returns the lowest
// bottom measured from the unscrolled inner top; float children add nothing to the content height.
int CContainerUI::DoLayout(const QRect& inner) {
  int bottom = 0;
  for (CControlUI* c : items_) {
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      PlaceFloat(c, inner);
      continue;
    }
    QRect r = PlaceInCell(c, inner).translated(0, -scrollPos_);
    c->setGeometry(r);
    bottom = std::max(bottom, r.bottom() + 1 + scrollPos_ - inner.top());
  }
  return bottom;
}

namespace {
// Shares length among the children of a row or a column: fixed sizes are
// kept, the remainder is split evenly among the rest (within their limits).
struct Slot {
  // The child this slot sizes.
  CControlUI* control;
  // Fixed length from the child's estimate; 0 makes the child stretch.
  int fixed;  // 0 = stretch
  // Lower limit for a stretching child, already scaled.
  int minimum;
  // Upper limit for a stretching child, already scaled.
  int maximum;
  // Output length set by Distribute.
  int size = 0;
};

// Fixed sizes may exceed the room; the room left over is then 0 and stretching children get only
// what their limits demand.
void Distribute(std::vector<Slot>& cells, int available) {
  int used = 0;
  int stretch = 0;
  for (auto& s : cells) {
    if (s.fixed > 0) {
      s.size = s.fixed;
      used += s.fixed;
    } else {
      ++stretch;
    }
  }
  int remain = std::max(0, available - used);
  // Stretch children bound by their limits take those first, the rest share.
  bool changed = true;
  std::vector<bool> done(cells.size(), false);
  // With 200 left over for two stretching cells, one with a maximum of 60: the share of 100 is
  // clamped to 60, leaving 140; the next pass gives the other cell a share of 140 within its
  // limits, so the loop ends.
  while (changed && stretch > 0) {
    changed = false;
    const int share = remain / stretch;
    for (size_t i = 0; i < cells.size(); ++i) {
      auto& s = cells[i];
      if (s.fixed > 0 || done[i]) continue;
      // A maximum below the minimum is raised to the minimum.
      int bounded = std::clamp(share, s.minimum, std::max(s.minimum, s.maximum));
      if (bounded != share) {
        s.size = bounded;
        remain = std::max(0, remain - bounded);
        --stretch;
        done[i] = true;
        changed = true;
      }
    }
  }
  if (stretch > 0) {
    const int share = remain / stretch;
    int extra = remain - share * stretch;
    for (size_t i = 0; i < cells.size(); ++i) {
      auto& s = cells[i];
      if (s.fixed > 0 || done[i]) continue;
      // The pixels left by integer division go one each to the first cells: 7 over 3 cells gives
      // 3, 2, 2.
      s.size = share + (extra-- > 0 ? 1 : 0);
    }
  }
}
}  // namespace

int CVerticalLayoutUI::DoLayout(const QRect& inner) {
  std::vector<Slot> cells;
  int paddingTotal = 0;
  for (CControlUI* c : items_) {
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      PlaceFloat(c, inner);
      continue;
    }
    const QSize est = c->EstimateSize(inner.size());
    cells.push_back(
        Slot{c, est.height(), Scale(c->GetMinSize().height()),
             c->GetMaxSize().height() >= 9999 ? 1 << 20 : Scale(c->GetMaxSize().height())});
    paddingTotal += Scale(c->GetPadding().top() + c->GetPadding().bottom());
  }
  if (cells.empty()) return 0;
  // One child gap sits between each pair of placed children, none at the ends.
  paddingTotal += Scale(childPadding_) * static_cast<int>(cells.size() - 1);
  Distribute(cells, inner.height() - paddingTotal);
  int y = inner.top() - scrollPos_;
  for (auto& s : cells) {
    CControlUI* c = s.control;
    const QMargins pad = c->GetPadding();
    y += Scale(pad.top());
    const QRect full(inner.left() + Scale(pad.left()), y,
                     inner.width() - Scale(pad.left() + pad.right()), s.size);
    QRect cell = full;
    // A positive estimated width narrows the cell, which is then aligned across the full width;
    // its height is always the distributed size.
    const QSize est = c->EstimateSize(inner.size());
    if (est.width() > 0) cell.setWidth(est.width());
    cell = AlignInCell(cell, full);
    cell.moveTop(y);
    c->setGeometry(cell);
    y += s.size + Scale(pad.bottom()) + Scale(childPadding_);
  }
  // Returns the content height: the end of the last child without the trailing gap, taken back out
  // of scrolling.
  return y - Scale(childPadding_) + scrollPos_ - inner.top();
}

int CHorizontalLayoutUI::DoLayout(const QRect& inner) {
  std::vector<Slot> cells;
  int paddingTotal = 0;
  for (CControlUI* c : items_) {
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      PlaceFloat(c, inner);
      continue;
    }
    const QSize est = c->EstimateSize(inner.size());
    cells.push_back(
        Slot{c, est.width(), Scale(c->GetMinSize().width()),
             c->GetMaxSize().width() >= 9999 ? 1 << 20 : Scale(c->GetMaxSize().width())});
    paddingTotal += Scale(c->GetPadding().left() + c->GetPadding().right());
  }
  if (cells.empty()) return 0;
  paddingTotal += Scale(childPadding_) * static_cast<int>(cells.size() - 1);
  Distribute(cells, inner.width() - paddingTotal);
  // A row wider than its room starts left of it, far enough for the child
  // kept in view to show whole, and never leaves room unused at its end.
  int total = 0;
  // Start and end, in row coordinates, of the child to keep in view; -1 when it is not among the
  // placed children.
  int keptStart = -1, keptEnd = -1;
  for (const auto& s : cells) {
    const QMargins pad = s.control->GetPadding();
    total += Scale(pad.left());
    if (s.control == inView_) keptStart = total, keptEnd = total + s.size;
    total += s.size + Scale(pad.right()) + Scale(childPadding_);
  }
  total -= Scale(childPadding_);
  // The offset is clamped so the row's end never leaves room unused: a 500 px row in 300 px allows
  // offsets 0 to 200.
  offset_ = std::clamp(offset_, 0, std::max(0, total - inner.width()));
  if (keptStart >= 0 && total > inner.width()) {
    if (keptStart < offset_) offset_ = keptStart;
    // With offset 0 and a kept child at 350 to 420, the offset becomes 420-300=120.
    if (keptEnd > offset_ + inner.width()) offset_ = keptEnd - inner.width();
  }
  int x = inner.left() - offset_;
  int bottom = 0;
  for (auto& s : cells) {
    CControlUI* c = s.control;
    const QMargins pad = c->GetPadding();
    x += Scale(pad.left());
    const QRect full(x, inner.top() + Scale(pad.top()) - scrollPos_, s.size,
                     inner.height() - Scale(pad.top() + pad.bottom()));
    QRect cell = full;
    const QSize est = c->EstimateSize(inner.size());
    // A positive estimated height shortens the cell, which is then aligned within the full height.
    if (est.height() > 0) cell.setHeight(est.height());
    cell = AlignInCell(cell, full);
    cell.moveLeft(x);
    c->setGeometry(cell);
    bottom = std::max(bottom, cell.bottom() + 1 + scrollPos_ - inner.top());
    x += s.size + Scale(pad.right()) + Scale(childPadding_);
  }
  return bottom;
}

void CHorizontalLayoutUI::KeepInView(CControlUI* child) {
  inView_ = child;
  // Clearing the kept child also resets the offset, so the row starts at its left edge again.
  if (child == nullptr) offset_ = 0;
  NeedUpdate();
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  // The first page added becomes the selection; an index already set, even one out of range, is
  // kept.
  if (curSel_ < 0) curSel_ = 0;
  ApplySelection();
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* control, bool doNotDestroy) {
  // The index is taken before removal, as the shift test below needs it.
  int index = GetItemIndex(control);
  if (!CContainerUI::Remove(control, doNotDestroy)) return false;
  if (GetCount() == 0) {
    curSel_ = -1;
  } else if (index < curSel_ || curSel_ >= GetCount()) {
    curSel_ = std::max(0, curSel_ - 1);
  }
  ApplySelection();
  return true;
}

void CTabLayoutUI::RemoveAll() {
  CContainerUI::RemoveAll();
  curSel_ = -1;
}

bool CTabLayoutUI::SelectItem(int index) {
  // Out-of-range indexes fail and leave the selection as it was.
  if (index < 0 || index >= GetCount()) return false;
  if (index == curSel_) return true;
  curSel_ = index;
  ApplySelection();
  return true;
}

// A control that is not a page gives -1, which fails.
bool CTabLayoutUI::SelectItem(CControlUI* control) { return SelectItem(GetItemIndex(control)); }

void CTabLayoutUI::ApplySelection() {
  // Only the selected page is shown; with curSel_ out of range, no page is.
  for (int i = 0; i < GetCount(); ++i) items_[i]->SetInternVisible(i == curSel_);
  NeedUpdate();
}

void CTabLayoutUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (EqualsNoCase(name, L"selectedid")) {
    int index = ParseInt(value);
    if (!SelectItem(index)) curSel_ = index;  // pages come later in the build
  }
  CContainerUI::SetAttribute(name, value);
}
