/*
 * Lists and their items. Text items and container rows both implement IListItemUI and point back
 * to an owning CListUI. The list keeps each item's index and tracks the current item in curSel_,
 * alongside the items' own selected flags. Items turn mouse and keyboard input into selection
 * requests that go through their owner, so a single-select list can clear the other items. They
 * also raise "itemclick", "itemactivate" and "menu" notifications. TListInfoUI holds the item
 * colours, images, font and padding set once on the list and read by every item when it paints.
 */
#include "panels/toolkit/list.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "panels/toolkit/image_string.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "panels/toolkit/text_fit.h"

// Returns true only for the item* names it takes, so the list's SetAttribute knows to stop there.
bool TListInfoUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  const std::wstring n = ToLower(name);
  if (n == L"itemfont") {
    font = ParseInt(value);
  } else if (n == L"itemalign") {
    // Checked first, "center" wins over "right"; every choice centres vertically.
    if (value.find(L"center") != std::wstring::npos) {
      align = Qt::AlignHCenter | Qt::AlignVCenter;
    } else if (value.find(L"right") != std::wstring::npos) {
      align = Qt::AlignRight | Qt::AlignVCenter;
    } else {
      align = Qt::AlignLeft | Qt::AlignVCenter;
    }
  } else if (n == L"itemtextpadding") {
    textPadding = ParseMargins(value);
  } else if (n == L"itemtextcolor") {
    textColor = ParseColor(value);
  } else if (n == L"itembkcolor") {
    bkColor = ParseColor(value);
  } else if (n == L"itembkimage") {
    bkImage = value;
  } else if (n == L"itemselectedtextcolor") {
    selectedTextColor = ParseColor(value);
  } else if (n == L"itemselectedbkcolor") {
    selectedBkColor = ParseColor(value);
  } else if (n == L"itemselectedimage") {
    selectedImage = value;
  } else if (n == L"itemhottextcolor") {
    hotTextColor = ParseColor(value);
  } else if (n == L"itemhotbkcolor") {
    hotBkColor = ParseColor(value);
  } else if (n == L"itemhotimage") {
    hotImage = value;
  } else if (n == L"itemdisabledtextcolor") {
    disabledTextColor = ParseColor(value);
  } else if (n == L"itemlinecolor") {
    lineColor = ParseColor(value);
  } else {
    return false;
  }
  return true;
}

bool IListItemUI::Select(bool select, bool triggerEvent) {
  // With no owner yet, as while the item's own attributes are read, only the flag changes; AddAt
  // later turns it into the list's selection.
  if (!owner_) {
    selected_ = select;
    return true;
  }
  // With an owner the list makes the change, so a single-select list drops the previous selection
  // and curSel_ follows.
  if (select) return owner_->SelectItem(index_, false, triggerEvent);
  return owner_->UnSelectItem(index_);
}

bool IListItemUI::SelectMulti(bool select) {
  if (!owner_) {
    selected_ = select;
    return true;
  }
  if (select) return owner_->SelectMultiItem(index_);
  return owner_->UnSelectItem(index_);
}

namespace {
// Event handling shared by text items and container rows.
void ItemPress(CControlUI* self, IListItemUI* item, QMouseEvent* event) {
  if (!self->IsEnabled() || event->button() != Qt::LeftButton) return;
  IListOwnerUI* owner = item->GetOwner();
  // Ctrl+click in a multi-select list toggles this item and leaves the others; any other left
  // click makes it the one selection.
  if (owner && owner->IsMultiSelect() && (event->modifiers() & Qt::ControlModifier)) {
    if (item->IsSelected()) {
      owner->UnSelectItem(item->GetIndex());
    } else {
      owner->SelectMultiItem(item->GetIndex());
    }
  } else {
    item->Select(true);
  }
  self->update();
}

void ItemRelease(CControlUI* self, QMouseEvent* event) {
  if (!self->IsEnabled() || event->button() != Qt::LeftButton) return;
  // The click is reported on release, after the press has selected the item.
  self->RaiseNotify(L"itemclick");
}

void ItemContextMenu(CControlUI* self, QContextMenuEvent* event) {
  if (!self->IsContextMenuUsed() || !self->IsEnabled()) return;
  const QPoint p = event->pos();
  // x goes in the low 16 bits and y in the high 16: (10, 20) gives 0x0014000A.
  self->RaiseNotify(L"menu", static_cast<WPARAM>(event->modifiers()),
                    static_cast<LPARAM>((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16)));
}

void PaintItemBackground(CControlUI* self, IListItemUI* item, QPainter& painter) {
  TListInfoUI* info = item->GetOwner() ? item->GetOwner()->GetListInfo() : nullptr;
  if (!info) return;
  std::uint32_t color = info->bkColor;
  // Selected beats hot, and a colour of 0 counts as unset; when all are 0, nothing is filled.
  if (item->IsSelected() && info->selectedBkColor) {
    color = info->selectedBkColor;
  } else if (item->IsHot() && info->hotBkColor) {
    color = info->hotBkColor;
  }
  if (color) painter.fillRect(self->rect(), ToQColor(color));
}

// The current item of a list that has the keyboard focus shows the focus frame.
void PaintItemFocus(CControlUI* self, IListItemUI* item, QPainter& painter) {
  auto* list = dynamic_cast<CListUI*>(item->GetOwner());
  if (list && list->HasKeyboardFocus() && list->GetCurSel() == item->GetIndex())
    self->DrawFocusFrame(painter, self->rect());
}

void PaintItemImage(CControlUI* self, IListItemUI* item, QPainter& painter) {
  TListInfoUI* info = item->GetOwner() ? item->GetOwner()->GetListInfo() : nullptr;
  if (!info) return;
  // Each state image falls through to the next when it is empty or not drawn, ending at the plain
  // item image.
  if (item->IsSelected() && self->DrawImage(painter, info->selectedImage)) return;
  if (item->IsHot() && self->DrawImage(painter, info->hotImage)) return;
  self->DrawImage(painter, info->bkImage);
}
}  // namespace

// Items take no focus of their own: a click focuses the list around them.
CListElementUI::CListElementUI(QWidget* parent) : CControlUI(parent) {}

bool CListElementUI::Activate() {
  // Notifies only when the base class lets the activation happen.
  if (!CControlUI::Activate()) return false;
  RaiseNotify(L"itemactivate");
  return true;
}

void CListElementUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // Selects without a notification; before the item has an owner, this sets only the flag.
  if (EqualsNoCase(name, L"selected")) IListItemUI::Select(ParseBool(value), false);
  CControlUI::SetAttribute(name, value);
}

void CListElementUI::mousePressEvent(QMouseEvent* event) { ItemPress(this, this, event); }
void CListElementUI::mouseReleaseEvent(QMouseEvent* event) { ItemRelease(this, event); }
void CListElementUI::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!IsEnabled() || event->button() != Qt::LeftButton) return;
  // A double click on an unselected item selects it first, so the activated item is the selected
  // one.
  if (!selected_) Select(true);
  Activate();
}
void CListElementUI::enterEvent(QEnterEvent* event) {
  (void)event;
  // Disabled items never turn hot, but leaving always clears the state.
  if (IsEnabled()) hot_ = true;
  update();
}
void CListElementUI::leaveEvent(QEvent* event) {
  (void)event;
  hot_ = false;
  update();
}
void CListElementUI::keyPressEvent(QKeyEvent* event) {
  // Return activates the item; every other key goes to the base handler.
  if (event->key() == Qt::Key_Return && IsEnabled()) {
    Activate();
    return;
  }
  CControlUI::keyPressEvent(event);
}
void CListElementUI::contextMenuEvent(QContextMenuEvent* event) { ItemContextMenu(this, event); }
void CListElementUI::DoPaint(QPainter& painter) {
  CControlUI::DoPaint(painter);
  // The focus frame is drawn last, over the item's background, images and text.
  PaintItemFocus(this, this, painter);
}
void CListElementUI::PaintBkColor(QPainter& painter) {
  CControlUI::PaintBkColor(painter);
  PaintItemBackground(this, this, painter);
}
void CListElementUI::PaintStatusImage(QPainter& painter) { PaintItemImage(this, this, painter); }

void CListLabelElementUI::DrawItemText(QPainter& painter, const QRect& r,
                                       const std::wstring& text) {
  if (text.empty()) return;
  TListInfoUI* info = owner_ ? owner_->GetListInfo() : nullptr;
  // Items with no owner paint with default list settings.
  TListInfoUI fallback;
  if (!info) info = &fallback;
  // Precedence runs disabled, then selected, then hot, then the item's own colour or the list's; 0
  // means unset at each step.
  std::uint32_t color = textColor_ ? textColor_ : info->textColor;
  if (!IsEnabled() && info->disabledTextColor) {
    color = info->disabledTextColor;
  } else if (selected_ && info->selectedTextColor) {
    color = info->selectedTextColor;
  } else if (hot_ && info->hotTextColor) {
    color = info->hotTextColor;
  }
  // The item's own font index wins when it is 0 or more; without a paint manager, the widget's
  // font is used.
  QFont f = manager_ ? manager_->GetFont(font_ >= 0 ? font_ : info->font) : font();
  painter.setFont(f);
  painter.setPen(color ? ToQColor(color) : QColor(Qt::black));
  const QMargins& tp = info->textPadding;
  const QRect box = r.marginsRemoved(
      QMargins(Scale(tp.left()), Scale(tp.top()), Scale(tp.right()), Scale(tp.bottom())));
  // Item text is always cut to fit with an ellipsis and drawn in the list's alignment.
  painter.drawText(box, static_cast<int>(info->align), ElideToWidth(f, ToQ(text), box.width()));
}

void CListLabelElementUI::PaintText(QPainter& painter) { DrawItemText(painter, rect(), GetText()); }

std::wstring CListTextElementUI::GetText(int column) const {
  // Column 0 is the label's text; a column that was never set reads as empty.
  if (column == 0) return GetRawText();
  if (column < 0 || column >= static_cast<int>(columns_.size())) return std::wstring();
  return columns_[column];
}

void CListTextElementUI::SetText(int column, const std::wstring& text) {
  if (column < 0) return;
  // Setting column 5 on an item with two columns grows columns_ to six, with the new ones empty.
  if (column >= static_cast<int>(columns_.size())) columns_.resize(column + 1);
  columns_[column] = text;
  // Column 0 is stored in both places, so the plain label text matches it.
  if (column == 0) CListLabelElementUI::SetText(text);
  update();
}

void CListTextElementUI::PaintText(QPainter& painter) {
  const int count = std::max<int>(1, static_cast<int>(columns_.size()));
  // Columns share the width equally: 300 pixels over 3 columns gives 100 each, and pixels left by
  // the division stay unpainted. With no columns set, the whole width is used.
  const int w = width() / count;
  for (int i = 0; i < count; ++i) {
    std::wstring t = i == 0 ? CListLabelElementUI::GetText() : columns_[i];
    // Columns after the first are translated here when the item is marked as resource text.
    if (resourceText_ && i > 0) t = CResourceManager::GetInstance().Translate(t);
    DrawItemText(painter, QRect(i * w, 0, w, height()), t);
  }
}

CListContainerElementUI::CListContainerElementUI(QWidget* parent) : CHorizontalLayoutUI(parent) {}

bool CListContainerElementUI::Activate() {
  if (!CControlUI::Activate()) return false;
  RaiseNotify(L"itemactivate");
  return true;
}

void CListContainerElementUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (EqualsNoCase(name, L"selected")) IListItemUI::Select(ParseBool(value), false);
  CHorizontalLayoutUI::SetAttribute(name, value);
}

void CListContainerElementUI::mousePressEvent(QMouseEvent* event) { ItemPress(this, this, event); }
void CListContainerElementUI::mouseReleaseEvent(QMouseEvent* event) { ItemRelease(this, event); }
void CListContainerElementUI::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!IsEnabled() || event->button() != Qt::LeftButton) return;
  if (!selected_) Select(true);
  Activate();
}
void CListContainerElementUI::enterEvent(QEnterEvent* event) {
  (void)event;
  if (IsEnabled()) hot_ = true;
  update();
}
void CListContainerElementUI::leaveEvent(QEvent* event) {
  (void)event;
  hot_ = false;
  update();
}
void CListContainerElementUI::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return && IsEnabled()) {
    Activate();
    return;
  }
  CHorizontalLayoutUI::keyPressEvent(event);
}
void CListContainerElementUI::contextMenuEvent(QContextMenuEvent* event) {
  ItemContextMenu(this, event);
}
void CListContainerElementUI::DoPaint(QPainter& painter) {
  CHorizontalLayoutUI::DoPaint(painter);
  PaintItemFocus(this, this, painter);
}
void CListContainerElementUI::PaintBkColor(QPainter& painter) {
  CHorizontalLayoutUI::PaintBkColor(painter);
  PaintItemBackground(this, this, painter);
}
void CListContainerElementUI::PaintStatusImage(QPainter& painter) {
  PaintItemImage(this, this, painter);
}

CListUI::CListUI(QWidget* parent) : CVerticalLayoutUI(parent) {
  // Strong focus lets the list itself take the keyboard for navigation.
  EnableScrollBar(true);
  setFocusPolicy(Qt::StrongFocus);
}

int CListUI::NextSelectable(int index, int step) const {
  // The start index is skipped, so -1 begins at the first item and the count at the last.
  // Non-items and hidden or disabled items are passed over, and -1 means none was found.
  for (int i = index + step; i >= 0 && i < GetCount(); i += step) {
    CControlUI* c = GetItemAt(i);
    if (ItemFace(i) && c->IsVisible() && c->IsEnabled()) return i;
  }
  return -1;
}

void CListUI::keyPressEvent(QKeyEvent* event) {
  // Any key press on the list sets keyboard focus, before the key is handled or passed on.
  SetKeyboardFocus(true);
  // A key forwarded to the current item and passed back up goes to the base handler rather than
  // being forwarded again; keys with Ctrl, Alt or Meta are not list navigation.
  if (forwardingKey_ ||
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    CVerticalLayoutUI::keyPressEvent(event);
    return;
  }
  const int count = GetCount();
  int target = -1;
  switch (event->key()) {
    case Qt::Key_Up:
      // With nothing current, Up starts from the end and picks the last selectable item, while
      // Down from -1 picks the first.
      target = NextSelectable(curSel_ < 0 ? count : curSel_, -1);
      break;
    case Qt::Key_Down:
      target = NextSelectable(curSel_, 1);
      break;
    case Qt::Key_Home:
      target = NextSelectable(-1, 1);
      break;
    case Qt::Key_End:
      target = NextSelectable(count, -1);
      break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      // As many items as fit in the view, or at least one.
      const int step = event->key() == Qt::Key_PageDown ? 1 : -1;
      CControlUI* current = GetItemAt(curSel_);
      // The current item's height is the row height, or 30 scaled when nothing is current: a
      // 300-pixel view over 30-pixel rows moves 10 items.
      const int row = std::max(1, current ? current->height() : Scale(30));
      int moves = std::max(1, ViewRect().height() / row);
      // With nothing current, the move begins on the first (or last) selectable item and the loop
      // moves on from there.
      target = curSel_ < 0 ? NextSelectable(step > 0 ? -1 : count, step) : curSel_;
      // Stops early at the end of the list, leaving target on the last selectable item found.
      for (int next = target; moves > 0 && next >= 0; --moves) {
        next = NextSelectable(target, step);
        if (next >= 0) target = next;
      }
      break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The current item answers Return as it would with the focus itself.
      if (CControlUI* item = GetItemAt(curSel_)) {
        forwardingKey_ = true;
        // A fresh copy is sent so the item's acceptance can be read back and passed on to the
        // original event.
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QCoreApplication::sendEvent(item, &copy);
        forwardingKey_ = false;
        event->setAccepted(copy.isAccepted());
        return;
      }
      event->ignore();
      return;
    default:
      CVerticalLayoutUI::keyPressEvent(event);
      return;
  }
  // Keyboard moves notify but leave focus where it is; landing on the current item does nothing.
  if (target >= 0 && target != curSel_) SelectItem(target, false, true);
  event->accept();
}

void CListUI::focusInEvent(QFocusEvent* event) {
  CVerticalLayoutUI::focusInEvent(event);
  // Repaints the current item so its focus frame follows the list's focus.
  if (CControlUI* current = GetItemAt(curSel_)) current->update();
}

void CListUI::focusOutEvent(QFocusEvent* event) {
  CVerticalLayoutUI::focusOutEvent(event);
  if (CControlUI* current = GetItemAt(curSel_)) current->update();
}

IListItemUI* CListUI::ItemFace(int index) const {
  return dynamic_cast<IListItemUI*>(GetItemAt(index));
}

void CListUI::Reindex(int from) {
  for (int i = std::max(from, 0); i < GetCount(); ++i) {
    if (IListItemUI* item = ItemFace(i)) item->SetIndex(i);
  }
}

bool CListUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CListUI::AddAt(CControlUI* control, int index) {
  if (!CVerticalLayoutUI::AddAt(control, index)) return false;
  IListItemUI* item = dynamic_cast<IListItemUI*>(control);
  if (item) item->SetOwner(this);
  // An item appended at the end needs only its own index. An insertion renumbers everything after
  // it and shifts curSel_: current 3, insert at 1 gives current 4.
  if (index == GetCount() - 1) {
    if (item) item->SetIndex(index);
  } else {
    Reindex(index);
    if (curSel_ >= index) ++curSel_;
  }
  // An item that arrives selected (its "selected" attribute) becomes the
  // list's selection, without a notification.
  if (item && item->IsSelected()) {
    // Cleared first because SelectMultiItem returns early for an item already flagged selected.
    item->SetSelectedFlag(false);
    if (multiSelect_) {
      SelectMultiItem(index, false);
    } else {
      SelectItem(index, false, false);
    }
  }
  return true;
}

bool CListUI::Remove(CControlUI* control, bool doNotDestroy) {
  return RemoveAt(GetItemIndex(control), doNotDestroy);
}

bool CListUI::RemoveAt(int index, bool doNotDestroy) {
  if (!GetItemAt(index)) return false;
  if (IListItemUI* item = ItemFace(index)) {
    // The item is detached and unflagged before removal, so a kept (not destroyed) item is no
    // longer tied to this list.
    item->SetOwner(nullptr);
    item->SetSelectedFlag(false);
  }
  if (!CVerticalLayoutUI::RemoveAt(index, doNotDestroy)) return false;
  // Removing the current item leaves nothing current, even when other items of a multi-selection
  // stay flagged; an earlier removal shifts curSel_ down.
  if (index == curSel_) {
    curSel_ = -1;
  } else if (index < curSel_) {
    --curSel_;
  }
  Reindex(index);
  return true;
}

void CListUI::RemoveAll() {
  // Reset before the base clears the items, so curSel_ points at no removed item.
  curSel_ = -1;
  CVerticalLayoutUI::RemoveAll();
}

bool CListUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  // -1 clears the selection; any other index outside the items, or a control that is not an item,
  // fails.
  if (index < -1 || index >= GetCount()) return false;
  if (index >= 0 && !ItemFace(index)) return false;
  // Already current and flagged, or -1 with nothing current, raises no notification.
  if (index == curSel_ && (index < 0 || ItemFace(index)->IsSelected())) {
    // Already current; with multi-select the others are still cleared.
    if (multiSelect_) UnSelectItem(index, true);
    return true;
  }
  const int old = curSel_;
  // Every flag is cleared, not just the old current one, which also ends any multi-selection.
  for (int i = 0; i < GetCount(); ++i) {
    if (IListItemUI* item = ItemFace(i); item && item->IsSelected()) {
      item->SetSelectedFlag(false);
      GetItemAt(i)->update();
    }
  }
  curSel_ = index;
  if (index >= 0) {
    ItemFace(index)->SetSelectedFlag(true);
    CControlUI* control = GetItemAt(index);
    control->update();
    if (takeFocus) setFocus(Qt::OtherFocusReason);
    EnsureVisible(index);
  }
  // Reports the new index as WPARAM and the old one as LPARAM, either of which is -1 when nothing
  // is or was selected.
  if (triggerEvent) RaiseNotify(L"itemselect", static_cast<WPARAM>(index), old);
  return true;
}

bool CListUI::SelectItemActivate(int index) {
  // Takes focus, then activates; the result is false when the selection failed or the item refused
  // activation.
  if (!SelectItem(index, true)) return false;
  CControlUI* control = GetItemAt(index);
  return control && control->Activate();
}

bool CListUI::SelectMultiItem(int index, bool triggerEvent) {
  // Outside multi-select, this is an ordinary single selection.
  if (!multiSelect_) return SelectItem(index, false, triggerEvent);
  IListItemUI* item = ItemFace(index);
  if (!item) return false;
  // An item already selected stays as it is and raises no notification, and curSel_ does not move
  // to it.
  if (item->IsSelected()) return true;
  const int old = curSel_;
  item->SetSelectedFlag(true);
  curSel_ = index;
  GetItemAt(index)->update();
  if (triggerEvent) RaiseNotify(L"itemselect", static_cast<WPARAM>(index), old);
  return true;
}

bool CListUI::UnSelectItem(int index, bool others) {
  // Clears every item except index; index itself and curSel_ are left as they are.
  if (others) {
    for (int i = 0; i < GetCount(); ++i) {
      if (i == index) continue;
      if (IListItemUI* item = ItemFace(i); item && item->IsSelected()) {
        item->SetSelectedFlag(false);
        GetItemAt(i)->update();
      }
    }
    return true;
  }
  IListItemUI* item = ItemFace(index);
  if (!item) return false;
  item->SetSelectedFlag(false);
  GetItemAt(index)->update();
  if (curSel_ == index) {
    curSel_ = -1;
    // The current item passes to the selected item with the highest index, or to -1: with {1, 4,
    // 6} selected and 6 current, unselecting 6 makes 4 current.
    for (int i = 0; i < GetCount(); ++i) {
      if (IListItemUI* other = ItemFace(i); other && other->IsSelected()) curSel_ = i;
    }
  }
  return true;
}

void CListUI::SetMultiSelect(bool on) {
  multiSelect_ = on;
  // Turning multi-select off keeps only the current item selected.
  if (!on && curSel_ >= 0) UnSelectItem(curSel_, true);
}

std::vector<int> CListUI::GetSelectedItems() const {
  std::vector<int> out;
  for (int i = 0; i < GetCount(); ++i) {
    if (IListItemUI* item = ItemFace(i); item && item->IsSelected()) out.push_back(i);
  }
  return out;
}

void CListUI::EnsureVisible(int index) {
  CControlUI* control = GetItemAt(index);
  if (!control) return;
  // Layout runs first so the item's geometry is up to date before the scroll is worked out.
  Relayout();
  ScrollToShow(control);
}

void CListUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (info_.SetAttribute(name, value)) {
    // item* attributes bypass the layout classes and go straight to CControlUI, then the list
    // repaints.
    CControlUI::SetAttribute(name, value);
    update();
    return;
  }
  if (EqualsNoCase(name, L"multiselect")) SetMultiSelect(ParseBool(value));
  // multiselect is also passed on to the vertical layout, like every other name.
  CVerticalLayoutUI::SetAttribute(name, value);
}
