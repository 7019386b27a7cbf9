/*
 * Rubber-band selection over the panel. A press records the start point, each move rebuilds the
 * rectangle with ordered corners and repaints, and a release after a move applies the rectangle to
 * the DeviceKeyButton children and notifies. pressed_ gates moves and releases, and moved_ tells a
 * drag from a click.
 */
#include "panels/controls/select_panel.h"

#include <QMouseEvent>
#include <QPainter>

#include "panels/controls/device_key_button.h"

CSelectPanelUI::CSelectPanelUI(QWidget* parent) : CVerticalLayoutUI(parent) {}

void CSelectPanelUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  CVerticalLayoutUI::SetAttribute(name, value);
  // This is recomputed after every attribute, since any of them may change the background colour;
  // only full alpha (0xFF) counts as opaque.
  setAttribute(Qt::WA_OpaquePaintEvent, qAlpha(GetBkColor()) == 0xFF);
}

void CSelectPanelUI::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !IsEnabled()) {
    event->ignore();
    return;
  }
  pressed_ = true;
  moved_ = false;
  start_ = event->position().toPoint();
  band_ = QRect();
}

void CSelectPanelUI::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) {
    event->ignore();
    return;
  }
  const QPoint p = event->position().toPoint();
  moved_ = true;
  // For example, a start of (50,40) and a pointer at (10,60) give a band from (10,40) to (50,60).
  band_ = QRect(QPoint(std::min(start_.x(), p.x()), std::min(start_.y(), p.y())),
                QPoint(std::max(start_.x(), p.x()), std::max(start_.y(), p.y())));
  NeedUpdate();
  update();
}

void CSelectPanelUI::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_ || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = false;
  // A click leaves every key's selection untouched; band_ was already cleared at the press.
  if (!moved_) return;
  moved_ = false;
  for (CControlUI* child : items_) {
    if (child->GetClass() != L"DeviceKeyButton") continue;
    auto* key = static_cast<CDeviceKeyButtonUI*>(child);
    // Every key button is overwritten, so keys outside the band lose an earlier selection.
    key->SetSelected(band_.intersects(key->geometry()));
  }
  band_ = QRect();
  NeedUpdate();
  update();
  RaiseNotify(L"click_select_end");
}

void CSelectPanelUI::paintEvent(QPaintEvent* event) {
  CVerticalLayoutUI::paintEvent(event);
  if (band_.isEmpty()) return;
  // The band is drawn over the panel's own drawing (children paint above it).
  QPainter painter(this);
  painter.setPen(QPen(QColor(0x33, 0x99, 0xFF), 1));
  painter.setBrush(QColor(0x33, 0x99, 0xFF, 0x40));
  painter.drawRect(band_);
}
