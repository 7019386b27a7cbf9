/*
 * Wraps a QPlainTextEdit child that fills the control's padded text area and turns its activity
 * into toolkit notifications. Changes made through SetText, AppendText and the "text" attribute
 * run with settingText_ raised, so they raise no "textchanged". The event filter turns the inner
 * editor's focus changes into "setfocus" and "killfocus". resizeEvent and the "textpadding"
 * attribute keep the editor's geometry on TextRect.
 */
#include "panels/toolkit/rich_edit.h"

#include <QEvent>
#include <QPalette>
#include <QPlainTextEdit>

#include "panels/toolkit/paint_manager.h"

CRichEditUI::CRichEditUI(QWidget* parent) : CControlUI(parent), edit_(new QPlainTextEdit(this)) {
  resourceText_ = false;
  edit_->setFrameShape(QFrame::NoFrame);
  // The control's own background shows through, as under the one-line edit.
  edit_->setStyleSheet("QPlainTextEdit{background:transparent;}");
  edit_->installEventFilter(this);
  edit_->setFocusPolicy(Qt::StrongFocus);
  edit_->setTabChangesFocus(true);
  setFocusProxy(edit_);
  // textChanged also fires for setPlainText and insertPlainText; the settingText_ flag set around
  // those calls keeps changes made from code silent.
  QObject::connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
    if (!settingText_) RaiseNotify(L"textchanged");
  });
}

std::wstring CRichEditUI::GetText() const { return FromQ(edit_->toPlainText()); }

void CRichEditUI::SetText(const std::wstring& text) {
  settingText_ = true;
  // text_ is stored as well, but GetText reads the editor's contents, so edits typed by the user
  // show there and not in text_.
  text_ = text;
  edit_->setPlainText(ToQ(text));
  settingText_ = false;
}

void CRichEditUI::AppendText(const std::wstring& text) {
  settingText_ = true;
  edit_->moveCursor(QTextCursor::End);
  edit_->insertPlainText(ToQ(text));
  settingText_ = false;
}

void CRichEditUI::SetReadOnly(bool on) { edit_->setReadOnly(on); }

void CRichEditUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // Every attribute except "text" also falls through to CControlUI::SetAttribute after being
  // handled here.
  if (EqualsNoCase(name, L"readonly")) SetReadOnly(ParseBool(value));
  if (EqualsNoCase(name, L"textcolor")) {
    QColor colour = ToQColor(ParseColor(value));
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Text, colour);
    // Placeholder text takes the same colour at half its alpha, for example 255 becomes 127 and
    // 200 becomes 100.
    colour.setAlpha(colour.alpha() / 2);
    palette.setColor(QPalette::PlaceholderText, colour);
    edit_->setPalette(palette);
  }
  if (EqualsNoCase(name, L"textpadding")) {
    textPadding_ = ParseMargins(value);
    // Applied at once, so a padding change shows without waiting for the next resize.
    edit_->setGeometry(TextRect());
  }
  if (EqualsNoCase(name, L"text")) {
    SetText(value);
    // "text" returns before the base SetAttribute, so it is recorded in attributes_ here instead.
    attributes_[L"text"] = value;
    return;
  }
  CControlUI::SetAttribute(name, value);
}

bool CRichEditUI::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    // Focus events are only observed here; they still pass on through the base filter to the
    // editor.
    if (event->type() == QEvent::FocusIn) RaiseNotify(L"setfocus");
    if (event->type() == QEvent::FocusOut) RaiseNotify(L"killfocus");
  }
  return CControlUI::eventFilter(watched, event);
}

QRect CRichEditUI::TextRect() const {
  // Padding is kept unscaled; Scale converts each side before it is removed from rect().
  return rect().marginsRemoved(QMargins(Scale(textPadding_.left()), Scale(textPadding_.top()),
                                        Scale(textPadding_.right()), Scale(textPadding_.bottom())));
}

void CRichEditUI::resizeEvent(QResizeEvent* event) {
  CControlUI::resizeEvent(event);
  edit_->setGeometry(TextRect());
  // The font is resolved again on each resize, along with the geometry.
  edit_->setFont(ResolveFont());
}
