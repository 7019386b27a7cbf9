/*
 * A label-based control that hosts a borderless, transparent QLineEdit filling its padded text
 * area, so the skin images painted by the label show behind the typed text. The inner edit owns
 * the text and the focus. An event filter on it turns focus changes into "setfocus" and
 * "killfocus" notifications, and its signals become "textchanged" and "return". Leaving the field
 * clamps a numeric entry to the minvalue/maxvalue range. The hot, focused and disabled states pick
 * which status image is painted.
 */
#include "panels/toolkit/edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "panels/toolkit/container.h"
#include "panels/toolkit/paint_manager.h"

CEditUI::CEditUI(QWidget* parent) : CLabelUI(parent), edit_(new QLineEdit(this)) {
  resourceText_ = false;
  edit_->setFrame(false);
  edit_->setMaxLength(maxChar_);
  // Both the attribute and the style sheet keep the edit from painting its own background over the
  // status image.
  edit_->setAttribute(Qt::WA_TranslucentBackground);
  edit_->setStyleSheet("QLineEdit{background:transparent;}");
  // Lets eventFilter see the inner edit's focus events, which the outer control would not
  // otherwise get.
  edit_->installEventFilter(this);
  // Focus comes from a click, Tab or the program; the window keeps it on
  // activation (see CWindowWnd::showEvent).
  edit_->setFocusPolicy(Qt::StrongFocus);
  // Focus asked of the control itself is passed on to the inner edit.
  setFocusProxy(edit_);
  // textEdited fires only for edits by the user, so SetText raises no "textchanged".
  QObject::connect(edit_, &QLineEdit::textEdited, this, [this] { RaiseNotify(L"textchanged"); });
  QObject::connect(edit_, &QLineEdit::returnPressed, this, [this] { RaiseNotify(L"return"); });
}

// The text is read back from the inner edit, not from text_, so it includes what the user typed.
std::wstring CEditUI::GetText() const { return FromQ(edit_->text()); }

void CEditUI::SetText(const std::wstring& text) {
  text_ = text;
  edit_->setText(ToQ(text));
  // Text put in from the program shows from its start (a long name is read
  // from its beginning, not its end).
  edit_->setCursorPosition(0);
}

void CEditUI::SetEnabled(bool enabled) {
  CLabelUI::SetEnabled(enabled);
  edit_->setEnabled(enabled);
}

void CEditUI::SetNumberOnly(bool on) {
  numberOnly_ = on;
  if (on) {
    // Digits only, with the empty text allowed; the validator is parented to the edit so it goes
    // away with it.
    edit_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit_));
  } else {
    edit_->setValidator(nullptr);
  }
}

void CEditUI::SetMaxChar(int count) {
  maxChar_ = count;
  // A count of zero or less is stored as given but gives the edit a limit of 32767.
  edit_->setMaxLength(count > 0 ? count : 32767);
}

void CEditUI::SetReadOnly(bool on) {
  readOnly_ = on;
  edit_->setReadOnly(on);
}

void CEditUI::SetPasswordMode(bool on) {
  edit_->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void CEditUI::SetSel(int start, int end) {
  // A negative end means the end of the text: on "hello", SetSel(2, -1) selects "llo".
  if (end < 0) end = static_cast<int>(edit_->text().size());
  edit_->setSelection(start, end - start);
}

void CEditUI::SetFocusNow() { edit_->setFocus(Qt::OtherFocusReason); }

void CEditUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  const std::wstring n = ToLower(name);
  if (n == L"numberonly") {
    SetNumberOnly(ParseBool(value));
  } else if (n == L"maxchar") {
    SetMaxChar(ParseInt(value));
  } else if (n == L"readonly") {
    SetReadOnly(ParseBool(value));
  } else if (n == L"password") {
    SetPasswordMode(ParseBool(value));
  } else if (n == L"minvalue") {
    SetMinValue(ParseInt(value));
  } else if (n == L"maxvalue") {
    SetMaxValue(ParseInt(value));
  } else if (n == L"normalimage") {
    normalImage_ = value;
  } else if (n == L"hotimage") {
    hotImage_ = value;
  } else if (n == L"focusedimage") {
    focusedImage_ = value;
  } else if (n == L"disabledimage") {
    disabledImage_ = value;
  } else if (n == L"textcolor") {
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Text, ToQColor(ParseColor(value)));
    edit_->setPalette(pal);
  }
  // Every attribute also reaches the label, including the ones handled above.
  CLabelUI::SetAttribute(name, value);
  // Runs after the label has updated align_ from the "align" value, so the edit copies the new
  // alignment.
  if (n == L"align") edit_->setAlignment(align_);
}

void CEditUI::ClipToRange() {
  // A range whose maximum is not above its minimum turns clipping off; an empty field is also left
  // alone.
  if (maxValue_ <= minValue_) return;
  const QString text = edit_->text();
  if (text.isEmpty()) return;
  const int v = ParseInt(FromQ(text));
  const int clipped = std::clamp(v, minValue_, maxValue_);
  // With range 1 to 10, "25" becomes "10"; the text is also rewritten when it differs from the
  // plain decimal form of the value, so the field ends as that number.
  if (clipped != v || QString::number(clipped) != text) edit_->setText(QString::number(clipped));
}

bool CEditUI::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    if (event->type() == QEvent::FocusIn) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Only keyboard navigation scrolls the control into view; a click reaches a control that is
      // already visible.
      if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        CContainerUI::ScrollIntoView(this);
      // Repaints so PaintStatusImage switches to or from the focused image.
      update();
      RaiseNotify(L"setfocus");
    } else if (event->type() == QEvent::FocusOut) {
      // Clipping before the notification lets "killfocus" handlers read the final value.
      ClipToRange();
      update();
      RaiseNotify(L"killfocus");
    }
  }
  return CLabelUI::eventFilter(watched, event);
}

void CEditUI::resizeEvent(QResizeEvent* event) {
  CLabelUI::resizeEvent(event);
  // The edit sits inside the text padding, scaled like the label's own text box, and takes the
  // label's resolved font.
  const QMargins pad(Scale(textPadding_.left()), Scale(textPadding_.top()),
                     Scale(textPadding_.right()), Scale(textPadding_.bottom()));
  edit_->setGeometry(rect().marginsRemoved(pad));
  edit_->setFont(ResolveFont());
}

void CEditUI::PaintStatusImage(QPainter& painter) {
  // Priority runs disabled, then focused, then hot; when the chosen state image is empty or not
  // drawn, the normal image is used.
  bool drawn = false;
  if (!IsEnabled()) {
    drawn = DrawImage(painter, disabledImage_);
  } else if (edit_->hasFocus()) {
    drawn = DrawImage(painter, focusedImage_);
  } else if (hot_) {
    drawn = DrawImage(painter, hotImage_);
  }
  if (!drawn) DrawImage(painter, normalImage_);
}

void CEditUI::enterEvent(QEnterEvent* event) {
  (void)event;
  hot_ = true;
  update();
}

void CEditUI::leaveEvent(QEvent* event) {
  (void)event;
  hot_ = false;
  update();
}
