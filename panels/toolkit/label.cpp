/*
 * Label painting and attributes. Alignment, padding, wrapping, shrink-to-fit and elision settings
 * are stored by their setters or from skin attributes. DrawText applies them when the text is
 * painted inside the scaled padding. CTextUI is the same control set up for wrapped text anchored
 * at the top left.
 */
#include "panels/toolkit/label.h"

#include <QPainter>
#include <algorithm>

#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/text_fit.h"

CLabelUI::CLabelUI(QWidget* parent) : CControlUI(parent) {}

void CLabelUI::SetTextAlign(Qt::Alignment align) {
  align_ = align;
  update();
}

void CLabelUI::SetTextPadding(const QMargins& padding) {
  textPadding_ = padding;
  update();
}

void CLabelUI::SetWordWrap(bool on) {
  wordWrap_ = on;
  update();
}

void CLabelUI::SetEndEllipsis(bool on) {
  endEllipsis_ = on;
  update();
}

void CLabelUI::SetFitFontPercent(int percent) {
  // Zero or less becomes 1, and anything above 100 becomes 100, which turns shrinking off.
  fitFontPercent_ = std::clamp(percent, 1, 100);
  update();
}

void CLabelUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  const std::wstring n = ToLower(name);
  if (n == L"align") {
    Qt::Alignment h = Qt::AlignLeft;
    if (value.find(L"center") != std::wstring::npos) h = Qt::AlignHCenter;
    // Checked later, "right" wins when a value holds both words; the vertical flags are kept.
    if (value.find(L"right") != std::wstring::npos) h = Qt::AlignRight;
    align_ = (align_ & Qt::AlignVertical_Mask) | h;
  } else if (n == L"valign") {
    Qt::Alignment v = Qt::AlignVCenter;
    if (value.find(L"top") != std::wstring::npos) v = Qt::AlignTop;
    if (value.find(L"bottom") != std::wstring::npos) v = Qt::AlignBottom;
    // Likewise "bottom" wins over "top", and the horizontal flags are kept.
    align_ = (align_ & Qt::AlignHorizontal_Mask) | v;
  } else if (n == L"textpadding") {
    SetTextPadding(ParseMargins(value));
  } else if (n == L"disabledtextcolor") {
    SetDisabledTextColor(ParseColor(value));
  } else if (n == L"wordwrap" || n == L"multiline") {
    SetWordWrap(ParseBool(value));
  } else if (n == L"endellipsis") {
    SetEndEllipsis(ParseBool(value));
  } else if (n == L"fitfont") {
    SetFitFontPercent(ParseInt(value));
  }
  CControlUI::SetAttribute(name, value);
}

void CLabelUI::DrawText(QPainter& painter, const std::wstring& text, std::uint32_t color) {
  if (text.empty()) return;
  const QMargins pad(Scale(textPadding_.left()), Scale(textPadding_.top()),
                     Scale(textPadding_.right()), Scale(textPadding_.bottom()));
  int flags = static_cast<int>(align_);
  if (wordWrap_) flags |= Qt::TextWordWrap;
  const QRect box = rect().marginsRemoved(pad);
  QString shown = ToQ(text);
  QFont font = ResolveFont();
  if (!wordWrap_) {
    // Shrinking runs first so that elision measures the text in the font actually used; wrapped
    // text is neither shrunk nor elided.
    if (fitFontPercent_ < 100) font = ShrinkToWidth(font, shown, box.width(), fitFontPercent_);
    if (endEllipsis_) shown = ElideToWidth(font, shown, box.width());
  }
  painter.setFont(font);
  // A colour of 0 means none was set and paints black.
  painter.setPen(color ? ToQColor(color) : QColor(Qt::black));
  painter.drawText(box, flags, shown);
}

void CLabelUI::PaintText(QPainter& painter) {
  std::uint32_t color = textColor_;
  // The disabled colour applies only when one has been set.
  if (!IsEnabled() && disabledTextColor_) color = disabledTextColor_;
  DrawText(painter, GetText(), color);
}

CTextUI::CTextUI(QWidget* parent) : CLabelUI(parent) {
  wordWrap_ = true;
  align_ = Qt::AlignLeft | Qt::AlignTop;
}
