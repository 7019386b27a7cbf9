#pragma once
// Fitting one line of text into the width it is given: a line too long ends
// in "…" instead of being cut at the control's edge, and text that must be
// read whole (a key cap's legend) first takes a smaller font.

#include <QFont>
#include <QString>

// The text as it fits `width` in `font`: whole when it fits, else cut and
// ended with "…". Text with a line break is returned as it is.
QString ElideToWidth(const QFont& font, const QString& text, int width);

// The font in which `text` fits `width`: `font` itself when the text fits,
// else the largest smaller pixel size down to minimumPercent of the font's
// size (never below 6 pixels) at which it fits, else that smallest size.
QFont ShrinkToWidth(const QFont& font, const QString& text, int width, int minimumPercent);
