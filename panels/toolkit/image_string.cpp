/*
 * Turns image strings into ImageSpec values and draws them. Parsing goes through the image cache's
 * memo, which falls back to ParseImageStringNow. Drawing resolves the destination rectangle and
 * asks the cache for a picture made at that size and at the painter's device pixel ratio. The
 * picture is then copied to the painter, either as is with the fade applied or reduced to its
 * alpha shape in a single colour.
 */
#include "panels/toolkit/image_string.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>

#include "panels/toolkit/image_cache.h"
#include "panels/toolkit/ui_types.h"

ImageSpec ParseImageString(const std::wstring& image) {
  return CImageCache::GetInstance().Parse(image);
}

ImageSpec ParseImageStringNow(const std::wstring& image) {
  ImageSpec imageSpec;
  // Without any '=' the whole string is a file name, so "btn.png" needs no key.
  if (image.find(L'=') == std::wstring::npos) {
    imageSpec.file = image;
    return imageSpec;
  }
  // Keys are matched without case; unknown keys are skipped, and a repeated key overrides the
  // earlier one.
  for (const auto& [key, value] : ParseAttributeList(image)) {
    const std::wstring k = ToLower(key);
    if (k == L"file" || k == L"res") {
      imageSpec.file = value;
    } else if (k == L"source") {
      imageSpec.source = ParseRect(value);
    } else if (k == L"dest") {
      imageSpec.dest = ParseRect(value);
    } else if (k == L"corner") {
      imageSpec.corner = ParseMargins(value);
    } else if (k == L"mask") {
      imageSpec.hasMask = true;
      imageSpec.mask = ParseColor(value);
    } else if (k == L"fade") {
      imageSpec.fade = ParseInt(value);
    } else if (k == L"hole") {
      imageSpec.hole = ParseBool(value);
    } else if (k == L"xtiled") {
      imageSpec.xtiled = ParseBool(value);
    } else if (k == L"ytiled") {
      imageSpec.ytiled = ParseBool(value);
    }
  }
  return imageSpec;
}

namespace {
QRect ScaledRect(const QRect& r, int scale) {
  // Position and size are scaled separately and truncated: at scale 120, (10, 10, 30 × 30) becomes
  // (12, 12, 37 × 37).
  return QRect(QPoint(r.left() * scale / 96, r.top() * scale / 96),
               QSize(r.width() * scale / 96, r.height() * scale / 96));
}

// Device pixels per logical pixel where the painter draws: the device's
// ratio times a plain scaling of the painter.
qreal PaintRatio(const QPainter& painter) {
  qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QTransform& t = painter.worldTransform();
  // Only translation and scaling add to the ratio, taking the larger axis: a device ratio of 2
  // under a painter scale of 1.5 gives 3. Rotated or sheared painters keep the device ratio.
  if (t.type() <= QTransform::TxScale) ratio *= std::max(std::abs(t.m11()), std::abs(t.m22()));
  return ratio > 0 ? ratio : 1.0;
}

// The picture an image string names, from the cache at the size it is drawn at, and where it
// goes; a null image when there is nothing to draw.
QImage PictureToDraw(const QPainter& painter, const QRect& rect, const ImageSpec& imageSpec,
                     int scale, QRect& dest) {
  if (imageSpec.file.empty()) return {};
  dest = rect;
  if (!imageSpec.dest.isEmpty())
    dest = ScaledRect(imageSpec.dest, scale).translated(rect.topLeft());
  if (dest.isEmpty()) return {};
  return CImageCache::GetInstance().Picture(imageSpec, dest.size(), scale, PaintRatio(painter));
}
}  // namespace

bool DrawImageSpec(QPainter& painter, const QRect& rect, const ImageSpec& imageSpec, int scale) {
  QRect dest;
  const QImage picture = PictureToDraw(painter, rect, imageSpec, scale, dest);
  if (picture.isNull()) return false;
  painter.save();
  // Fade is clamped to 0–255 and combines with any opacity already set, so fade 128 at full
  // opacity gives about 0.5; save and restore keep it from reaching later drawing.
  painter.setOpacity(painter.opacity() * std::clamp(imageSpec.fade, 0, 255) / 255.0);
  // The picture carries its device pixel ratio, so it lands on the device pixel for pixel.
  painter.drawImage(QRectF(dest), picture);
  painter.restore();
  return true;
}

bool DrawImageSpecInColour(QPainter& painter, const QRect& rect, const ImageSpec& imageSpec,
                           int scale, QRgb colour) {
  QRect dest;
  const QImage picture = PictureToDraw(painter, rect, imageSpec, scale, dest);
  if (picture.isNull()) return false;
  // A fully transparent colour draws nothing but still reports success.
  if (qAlpha(colour) == 0) return true;
  // One buffer serves every call: painting happens on the GUI thread only.
  static QImage shape;
  // The buffer is reallocated only when the picture size changes.
  if (shape.size() != picture.size())
    shape = QImage(picture.size(), QImage::Format_ARGB32_Premultiplied);
  shape.setDevicePixelRatio(picture.devicePixelRatio());
  const int width = picture.width(), height = picture.height();
  for (int y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(shape.scanLine(y));
    // Each pixel is the colour scaled by the picture's alpha: opaque red 0xFFFF0000 over alpha 128
    // gives 0x80800000.
    for (int x = 0; x < width; ++x) out[x] = ScaleByLevel(colour, qAlpha(in[x]));
  }
  painter.drawImage(QRectF(dest), shape);
  return true;
}

bool DrawImageString(QPainter& painter, const QRect& rect, const std::wstring& image, int scale) {
  // An empty string returns false before the cache is consulted.
  if (image.empty()) return false;
  return DrawImageSpec(painter, rect, ParseImageString(image), scale);
}
