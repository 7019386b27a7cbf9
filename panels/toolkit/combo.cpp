/*
 * Implements a combo box whose items are child controls kept hidden inside the combo and drawn
 * only as rows of a separate popup list. Adding, removing and selecting keep the items' own index,
 * owner and selected flags in step with curSel_, and raise "itemselect" through SelectItem.
 * ShowDropDown rebuilds the popup rows on each opening, sizes and places the popup, and
 * ComboRowDelegate paints each row through PaintDropDownRow, which reads the row's container index
 * from Qt::UserRole. Keys in the popup reach eventFilter, and a pick closes the popup before the
 * selection changes.
 */
#include "panels/toolkit/combo.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>

#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/text_fit.h"

namespace {
// Draws the drop-down's rows with the combo's item controls.
class ComboRowDelegate : public QStyledItemDelegate {
 public:
  // Holds the combo by plain pointer; the delegate is parented to the popup, which the combo
  // deletes in its destructor.
  ComboRowDelegate(CComboUI* combo, QObject* parent) : QStyledItemDelegate(parent), combo_(combo) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // Qt::UserRole holds the item's index in the combo, not the row number, because hidden items
    // get no row.
    CControlUI* item = combo_->GetItemAt(index.data(Qt::UserRole).toInt());
    // An index with no item, such as one whose item was removed while the popup was open, falls
    // back to the default painting.
    if (!item) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    combo_->PaintDropDownRow(*painter, option.rect, item,
                             option.state & (QStyle::State_Selected | QStyle::State_MouseOver));
  }

  // Returns the same height that ShowDropDown gave the row, so the view and the delegate agree on
  // row sizes.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    CControlUI* item = combo_->GetItemAt(index.data(Qt::UserRole).toInt());
    return QSize(option.rect.width(), combo_->DropDownRowHeight(item));
  }

 private:
  CComboUI* combo_;
};

// Formats a colour for the popup style sheet, with alpha given as 0 to 255 in the fourth slot.
QString CssColor(std::uint32_t argb) {
  const QColor c = ToQColor(argb);
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alpha());
}
}  // namespace

// StrongFocus puts the combo in the Tab chain and lets a click focus it, which the keyboard
// handling needs.
CComboUI::CComboUI(QWidget* parent) : CContainerUI(parent) { setFocusPolicy(Qt::StrongFocus); }

// The popup is created without a parent, so nothing else would delete it; its delegate goes with
// it as a child.
CComboUI::~CComboUI() { delete dropDown_; }

// Negative starts are clamped to 0; controls that are not list items keep no index and are
// skipped.
void CComboUI::Reindex(int from) {
  for (int i = std::max(from, 0); i < GetCount(); ++i) {
    if (auto* item = dynamic_cast<IListItemUI*>(GetItemAt(i))) item->SetIndex(i);
  }
}

bool CComboUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CComboUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  // Hidden inside the combo, so the combo's own face shows only the selected text while the item
  // draws into popup rows.
  control->SetInternVisible(false);  // items show in the drop-down only
  if (auto* item = dynamic_cast<IListItemUI*>(control)) {
    item->SetOwner(this);
    item->SetSelectedFlag(false);
  }
  // Keeps curSel_ on the same item: with item 2 selected, inserting at 1 moves the selection to 3.
  if (curSel_ >= index && GetCount() > 1) ++curSel_;
  // Only the new item and those after it move: filling a combo item by
  // item stays linear.
  Reindex(index);
  return true;
}

bool CComboUI::Remove(CControlUI* control, bool doNotDestroy) {
  return RemoveAt(GetItemIndex(control), doNotDestroy);
}

bool CComboUI::RemoveAt(int index, bool doNotDestroy) {
  // An index out of range gives no control and the call fails without touching the selection.
  CControlUI* control = GetItemAt(index);
  if (!control) return false;
  if (auto* item = dynamic_cast<IListItemUI*>(control)) item->SetOwner(nullptr);
  // A control handed back to the caller is made visible again so it can be shown elsewhere.
  if (doNotDestroy) control->SetInternVisible(true);
  if (!CContainerUI::RemoveAt(index, doNotDestroy)) return false;
  // Removing the selected item leaves nothing selected and raises no notification; removing one
  // before it shifts curSel_ down by one.
  if (index == curSel_) {
    curSel_ = -1;
  } else if (index < curSel_) {
    --curSel_;
  }
  Reindex(index);
  update();
  return true;
}

void CComboUI::RemoveAll() {
  // The selection is cleared before the base class deletes the items, so curSel_ never points past
  // the end.
  curSel_ = -1;
  CContainerUI::RemoveAll();
  update();
}

std::wstring CComboUI::GetText() const {
  // With no selection GetItemAt returns null and the text is empty.
  CControlUI* item = GetItemAt(curSel_);
  return item ? item->GetText() : std::wstring();
}

bool CComboUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  (void)takeFocus;
  // Accepts -1 to clear the selection; reselecting the current index succeeds without a
  // notification.
  if (index < -1 || index >= GetCount()) return false;
  if (index == curSel_) return true;
  const int old = curSel_;
  if (auto* prev = dynamic_cast<IListItemUI*>(GetItemAt(old))) prev->SetSelectedFlag(false);
  curSel_ = index;
  if (auto* item = dynamic_cast<IListItemUI*>(GetItemAt(index))) item->SetSelectedFlag(true);
  update();
  // The notification carries the new index as wParam and the previous one, possibly -1, as lParam.
  if (triggerEvent) RaiseNotify(L"itemselect", static_cast<WPARAM>(index), old);
  return true;
}

bool CComboUI::Activate() {
  // When the base activation refuses, nothing opens.
  if (!CControlUI::Activate()) return false;
  ShowDropDown();
  return true;
}

int CComboUI::DropDownRowHeight(CControlUI* item) const {
  if (item) {
    // A positive estimated height wins; for example, with a 16 px font and text padding 2 and 2 at
    // scale 1, the fallback is 16+4+8=28, above the 24 minimum.
    const int fixed = item->EstimateSize(QSize(width(), 0)).height();
    if (fixed > 0) return fixed;
  }
  const QFont f = manager_ ? manager_->GetFont(info_.font) : font();
  const int text =
      QFontMetrics(f).height() + Scale(info_.textPadding.top()) + Scale(info_.textPadding.bottom());
  return std::max(Scale(24), text + Scale(8));
}

void CComboUI::PaintDropDownRow(QPainter& painter, const QRect& r, CControlUI* item, bool hot) {
  // The item paints itself as a row of this size, with the hot flag of the
  // row and the selected flag of the combo's choice.
  auto* face = dynamic_cast<IListItemUI*>(item);
  // The item's own hot and selected flags are saved here and restored after rendering, so drawing
  // a row leaves the item's state as it was.
  const bool wasHot = face && face->IsHot();
  const bool wasSelected = face && face->IsSelected();
  if (face) {
    face->SetHotFlag(hot);
    face->SetSelectedFlag(face->GetIndex() == curSel_);
  }
  // Resized only on change, to avoid a relayout of the item on every row paint.
  if (item->size() != r.size()) item->resize(r.size());
  item->render(&painter, r.topLeft(), QRegion(), QWidget::DrawChildren);
  if (face) {
    face->SetHotFlag(wasHot);
    face->SetSelectedFlag(wasSelected);
  }
}

void CComboUI::ShowDropDown() {
  // The popup and its connections are built once; only its rows are rebuilt on each opening.
  if (!dropDown_) {
    dropDown_ = new QListWidget();
    dropDown_->setWindowFlags(Qt::Popup);
    dropDown_->setItemDelegate(new ComboRowDelegate(this, dropDown_));
    dropDown_->setMouseTracking(true);
    dropDown_->setSelectionMode(QAbstractItemView::SingleSelection);
    dropDown_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dropDown_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    dropDown_->installEventFilter(this);
    QObject::connect(dropDown_, &QListWidget::itemClicked, this,
                     [this](QListWidgetItem*) { PickFromDropDown(); });
    // The row under the mouse is the one the keys move from.
    QObject::connect(dropDown_, &QListWidget::itemEntered, this,
                     [this](QListWidgetItem* it) { dropDown_->setCurrentItem(it); });
  }
  // Rows are rebuilt on each opening so that items added, hidden or disabled since the last one
  // show correctly.
  dropDown_->clear();
  // A drop box width of 0 makes the popup as wide as the combo.
  const int w = dropBox_.width() > 0 ? Scale(dropBox_.width()) : width();
  int rows = 0;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible()) continue;
    auto* row = new QListWidgetItem(ToQ(c->GetText()), dropDown_);
    row->setData(Qt::UserRole, i);
    row->setSizeHint(QSize(w, DropDownRowHeight(c)));
    rows += row->sizeHint().height();
    // Disabled items still show, but cannot be picked or selected.
    if (!c->IsEnabled()) row->setFlags(row->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    if (i == curSel_) dropDown_->setCurrentItem(row);
  }
  // With no selected row shown, the keys start from the first row.
  if (!dropDown_->currentItem() && dropDown_->count() > 0) dropDown_->setCurrentRow(0);

  // Colour 0 means unset: the background takes info_ first, the border takes the combo's own
  // colour first, and each falls back to a fixed grey or the palette base.
  const std::uint32_t back = info_.bkColor ? info_.bkColor : bkColor_;
  const std::uint32_t line = borderColor_ ? borderColor_ : info_.lineColor;
  const int bar = std::max(6, Scale(10));
  dropDown_->setStyleSheet(
      QStringLiteral("QListWidget{border:1px solid %1;background:%2;outline:none;}")
          .arg(line ? CssColor(line) : QStringLiteral("rgba(128,128,128,160)"))
          .arg(back ? CssColor(back) : QStringLiteral("palette(base)")) +
      ScrollBarStyle(bar, Scale(24)));

  // As tall as the rows, at most the drop box; below the combo, or above
  // it when the screen has no room below.
  const int frame = 2;
  // With a drop box height of 150 at scale 1: five 24 px rows give min(122, 150)=122 and no scroll
  // bar; ten rows give min(242, 150)=150, with a scroll bar.
  const int limit = dropBox_.height() > 0 ? Scale(dropBox_.height()) : rows + frame;
  const int h = std::min(rows + frame, std::max(limit, Scale(24)));
  QPoint at = mapToGlobal(QPoint(0, height()));
  if (const QScreen* s = screen()) {
    const QRect avail = s->availableGeometry();
    const QPoint top = mapToGlobal(QPoint(0, 0));
    // Flips above only when the rows overflow the bottom of the screen and there is more room
    // above the combo than below it.
    if (at.y() + h > avail.bottom() + 1 && top.y() - avail.top() > avail.bottom() + 1 - at.y())
      at.setY(top.y() - h);
    // Keeps the popup inside the screen horizontally; on a screen narrower than the popup it
    // starts at the left edge.
    at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - w)));
  }
  dropDown_->setGeometry(QRect(at, QSize(w, h)));
  dropDown_->show();
  // Focus moves to the popup so its key presses reach eventFilter.
  dropDown_->setFocus(Qt::PopupFocusReason);
  // Scrolled after show, when the view knows its final height.
  if (dropDown_->currentItem()) dropDown_->scrollToItem(dropDown_->currentItem());
  RaiseNotify(L"dropdown");
}

void CComboUI::PickFromDropDown() {
  QListWidgetItem* it = dropDown_ ? dropDown_->currentItem() : nullptr;
  // A click or Return on a disabled row does nothing and leaves the popup open.
  if (it && !(it->flags() & Qt::ItemIsEnabled)) return;
  const int index = it ? it->data(Qt::UserRole).toInt() : -1;
  // Closed before selecting, so "itemselect" handlers see the popup already closed.
  CloseDropDown();
  if (index >= 0) SelectItem(index, false, true);
}

int CComboUI::NextShown(int index, int step) const {
  // Starts one step past index, so -1 with step 1 finds the first usable item and GetCount() with
  // step -1 the last; hidden and disabled items are skipped.
  for (int i = index + step; i >= 0 && i < GetCount(); i += step) {
    CControlUI* c = GetItemAt(i);
    if (c->IsVisible() && c->IsEnabled()) return i;
  }
  return -1;
}

void CComboUI::keyPressEvent(QKeyEvent* event) {
  SetKeyboardFocus(true);
  const int key = event->key();
  // The keypad flag is dropped so keypad arrows and Home/End act like the main keys.
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  if (!IsEnabled()) {
    CContainerUI::keyPressEvent(event);
    return;
  }
  if (key == Qt::Key_F4 || (key == Qt::Key_Space && !mods) ||
      ((key == Qt::Key_Down || key == Qt::Key_Up) && mods == Qt::AltModifier)) {
    Activate();
    return;
  }
  if (mods) {
    CContainerUI::keyPressEvent(event);
    return;
  }
  const int count = GetCount();
  int target = -1;
  switch (key) {
    case Qt::Key_Up:
      // With nothing selected, Up starts from past the end and picks the last shown item; Down
      // starts from -1 and picks the first.
      target = NextShown(curSel_ < 0 ? count : curSel_, -1);
      break;
    case Qt::Key_Down:
      target = NextShown(curSel_, 1);
      break;
    case Qt::Key_Home:
    case Qt::Key_PageUp:
      target = NextShown(-1, 1);
      break;
    case Qt::Key_End:
    case Qt::Key_PageDown:
      target = NextShown(count, -1);
      break;
    default:
      CContainerUI::keyPressEvent(event);
      return;
  }
  // At either end NextShown returns -1, the selection stays, and the key is still accepted so it
  // does not move focus.
  if (target >= 0) SelectItem(target, false, true);
  event->accept();
}

bool CComboUI::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dropDown_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only these keys are taken from the popup; arrows and the others fall through to the list's
    // own handling.
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        PickFromDropDown();
        return true;
      case Qt::Key_Escape:
      case Qt::Key_F4:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        CloseDropDown();
        return true;
      default:
        break;
    }
  }
  return CContainerUI::eventFilter(watched, event);
}

void CComboUI::CloseDropDown() {
  if (dropDown_) dropDown_->hide();
}

bool CComboUI::IsDropDownOpen() const { return dropDown_ && dropDown_->isVisible(); }

void CComboUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  const std::wstring n = ToLower(name);
  // Attributes known to the list info are taken there; every attribute, matched or not, also goes
  // to the container.
  if (info_.SetAttribute(name, value)) {
  } else if (n == L"normalimage") {
    normalImage_ = value;
  } else if (n == L"hotimage") {
    hotImage_ = value;
  } else if (n == L"pushedimage") {
    pushedImage_ = value;
  } else if (n == L"disabledimage") {
    disabledImage_ = value;
  } else if (n == L"dropboxsize") {
    dropBox_ = ParseSize(value);
  } else if (n == L"textpadding") {
    textPadding_ = ParseMargins(value);
  }
  CContainerUI::SetAttribute(name, value);
  update();
}

void CComboUI::mousePressEvent(QMouseEvent* event) {
  // Ignored presses go to the parent; only a left press on an enabled combo arms pushed_.
  if (event->button() != Qt::LeftButton || !IsEnabled()) {
    event->ignore();
    return;
  }
  pushed_ = true;
  update();
}

void CComboUI::mouseReleaseEvent(QMouseEvent* event) {
  if (!pushed_) {
    event->ignore();
    return;
  }
  pushed_ = false;
  update();
  // Opening needs the release inside the combo, so dragging off cancels the press.
  if (rect().contains(event->position().toPoint())) Activate();
}

void CComboUI::enterEvent(QEnterEvent* event) {
  (void)event;
  // A disabled combo never turns hot.
  hot_ = IsEnabled();
  update();
}

void CComboUI::leaveEvent(QEvent* event) {
  (void)event;
  hot_ = false;
  update();
}

// The wheel never changes the selection; it passes to the parent, so a scrolling panel under the
// mouse keeps scrolling.
void CComboUI::wheelEvent(QWheelEvent* event) { event->ignore(); }

// The items live hidden inside the combo and are never placed; a content height of 0 keeps the
// container's scroll range at 0.
int CComboUI::DoLayout(const QRect& inner) {
  (void)inner;
  return 0;
}

void CComboUI::PaintStatusImage(QPainter& painter) {
  bool drawn = false;
  if (!IsEnabled()) {
    drawn = DrawImage(painter, disabledImage_);
  } else if (pushed_) {
    drawn = DrawImage(painter, pushedImage_);
  } else if (hot_) {
    drawn = DrawImage(painter, hotImage_);
  }
  // When the state image draws nothing, the normal image is used instead.
  if (!drawn) DrawImage(painter, normalImage_);
  PaintFocusFrame(painter, rect());
}

void CComboUI::PaintText(QPainter& painter) {
  const std::wstring text = GetText();
  if (text.empty()) return;
  const QFont font = ResolveFont();
  painter.setFont(font);
  // Colour 0 means unset: the combo's own colour wins, then the list info's, then black.
  const std::uint32_t color = textColor_ ? textColor_ : info_.textColor;
  painter.setPen(color ? ToQColor(color) : QColor(Qt::black));
  const QMargins pad(Scale(textPadding_.left()), Scale(textPadding_.top()),
                     Scale(textPadding_.right()), Scale(textPadding_.bottom()));
  const QRect box = rect().marginsRemoved(pad);
  // The text is elided to the padded width so long item texts never overflow the combo's face.
  painter.drawText(box, static_cast<int>(info_.align), ElideToWidth(font, ToQ(text), box.width()));
}
