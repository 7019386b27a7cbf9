/*
 * Fits one line of text into a width: ElideToWidth cuts it with Qt's right-side elision, and
 * ShrinkToWidth tries smaller pixel sizes of the font one pixel at a time until the text fits or a
 * lower bound is reached.
 */
#include "panels/toolkit/text_fit.h"

#include <QFontMetrics>
#include <algorithm>

namespace {

constexpr int kSmallestPixelSize = 6;

bool Fits(const QFont& font, const QString& text, int width) {
  return QFontMetrics(font).horizontalAdvance(text) <= width;
}

}  // namespace

QString ElideToWidth(const QFont& font, const QString& text, int width) {
  // Text with a line break comes back whole; a negative width is clamped to 0 before eliding.
  if (text.contains(QLatin1Char('\n')) || Fits(font, text, width)) return text;
  return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
}

QFont ShrinkToWidth(const QFont& font, const QString& text, int width, int minimumPercent) {
  if (text.isEmpty() || Fits(font, text, width)) return font;
  const int size = font.pixelSize();
  if (size <= 0) return font;  // a point-sized font is left to eliding
  const int smallest =
      std::max(kSmallestPixelSize, size * std::clamp(minimumPercent, 1, 100) / 100);
  QFont smaller = font;
  for (int pixels = size - 1; pixels >= smallest; --pixels) {
    smaller.setPixelSize(pixels);
    if (Fits(smaller, text, width)) return smaller;
  }
  // No size fitted, so this is the last size tried; when the loop never ran (size - 1 below the
  // bound) it is still the original font.
  return smaller;
}
