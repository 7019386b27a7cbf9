/*
 * Process-wide cache behind image-string drawing, holding three stores: parsed image strings,
 * finished pictures and SVG renderers. Picture builds a key from everything that changes the
 * pixels and returns the kept picture on a hit. On a miss it calls Render, which loads the file
 * through CResourceManager or renders the SVG, applies the mask and cuts out the source part.
 * Render then stretches that part, draws it in nine parts or tiles it into a transparent buffer at
 * device pixels. Finished pictures are charged by byte size against a capacity, while parsed
 * strings are dropped all at once when their map fills.
 */
#include "panels/toolkit/image_cache.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "panels/toolkit/resource_manager.h"
#include "panels/toolkit/ui_types.h"
#include "platform/debug_output.h"

namespace {
// 64 MiB of picture bytes by default; SetCapacity changes it.
constexpr qint64 kDefaultCapacity = 64LL * 1024 * 1024;

// Pixels of the mask colour become transparent.
QImage ApplyMask(const QImage& image, std::uint32_t mask) {
  // Comparing raw colours needs straight (non-premultiplied) pixels.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  // Only red, green and blue are compared; the alpha of both the mask and the pixel is ignored.
  const QRgb key = mask & 0x00FFFFFF;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      if ((line[x] & 0x00FFFFFF) == key) line[x] = 0;
    }
  }
  // Back to premultiplied, the format the pictures are painted in.
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// 96 is 100 %, so 10 at scale 144 gives 15; the division truncates, so 7 at 120 gives 8.
int ScaleOf(int v, int scale) { return v * scale / 96; }

QRect ScaledSourceRect(const QRect& r, qreal factor) {
  if (factor == 1.0) return r;
  // Rounds outward to whole pixels: (1, 1, 3 × 3) at 1.5 covers 1.5 to 6 and becomes (1, 1, 5 ×
  // 5).
  return QRectF(r.x() * factor, r.y() * factor, r.width() * factor, r.height() * factor)
      .toAlignedRect();
}

// Everything that changes the finished picture (the place and the fade do
// not): the file name, then the numbers as raw 16-bit halves behind a NUL
// (no file name holds one). Every drawn image asks for its picture on every
// paint, so the key is made without formatting numbers.
QString PictureKey(const ImageSpec& s, const QSize& size, int scale, qreal ratio) {
  const int numbers[] = {s.source.x(),
                         s.source.y(),
                         s.source.width(),
                         s.source.height(),
                         s.corner.left(),
                         s.corner.top(),
                         s.corner.right(),
                         s.corner.bottom(),
                         s.hasMask ? 1 : 0,
                         static_cast<int>(s.mask),
                         (s.hole ? 1 : 0) | (s.xtiled ? 2 : 0) | (s.ytiled ? 4 : 0),
                         size.width(),
                         size.height(),
                         scale,
                         qRound(ratio * 100)};
  // A leading NUL, then two units per number, low half first; negative numbers keep their bits
  // through the unsigned cast. The ratio is kept in hundredths, so 1.25 is stored as 125.
  char16_t units[1 + 2 * std::size(numbers)];
  units[0] = 0;
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    const auto n = static_cast<std::uint32_t>(numbers[i]);
    units[1 + 2 * i] = static_cast<char16_t>(n & 0xFFFF);
    units[2 + 2 * i] = static_cast<char16_t>(n >> 16);
  }
  QString key = ToQ(s.file);
  key.append(reinterpret_cast<const QChar*>(units), static_cast<qsizetype>(std::size(units)));
  return key;
}
}  // namespace

CImageCache& CImageCache::GetInstance() {
  static CImageCache instance;
  return instance;
}

CImageCache::CImageCache() { pictures_.setMaxCost(kDefaultCapacity); }

CImageCache::~CImageCache() = default;

ImageSpec CImageCache::Parse(const std::wstring& image) {
  auto it = parsed_.find(image);
  if (it != parsed_.end()) return it->second;
  ++stats_.parses;
  ImageSpec imageSpec = ParseImageStringNow(image);
  // At the limit the whole map is emptied rather than one entry evicted, and parsing starts
  // filling it again.
  if (parsed_.size() >= kMaxParsed) parsed_.clear();
  parsed_.emplace(image, imageSpec);
  return imageSpec;
}

QImage CImageCache::Picture(const ImageSpec& imageSpec, const QSize& logicalSize, int scale,
                            qreal ratio) {
  // Nothing to draw: no file, an empty size or a ratio that is not positive; these calls count as
  // neither hits nor renders.
  if (imageSpec.file.empty() || logicalSize.isEmpty() || ratio <= 0) return QImage();
  const QString key = PictureKey(imageSpec, logicalSize, scale, ratio);
  // The store owns its image; the caller gets its own QImage value.
  if (QImage* held = pictures_.object(key)) {
    ++stats_.hits;
    return *held;
  }
  ++stats_.renders;
  QImage picture = Render(imageSpec, logicalSize, scale, ratio);
  if (!picture.isNull()) {
    // A picture larger than the whole store is drawn but not kept.
    pictures_.insert(key, new QImage(picture), picture.sizeInBytes());
  }
  return picture;
}

QSvgRenderer* CImageCache::Svg(const QString& path) {
  const std::wstring k = FromQ(path);
  // A file that failed to load is stored as a null renderer too, so it is logged once and not
  // retried until Clear.
  auto it = svgs_.find(k);
  if (it != svgs_.end()) return it->second.get();
  auto renderer = std::make_unique<QSvgRenderer>(path);
  if (!renderer->isValid()) {
    DebugOutputF("image %s cannot be read", path.toUtf8().constData());
    renderer.reset();
  }
  // The renderer stays owned by svgs_; the returned pointer lives until Clear.
  return svgs_.emplace(k, std::move(renderer)).first->second.get();
}

QImage CImageCache::Render(const ImageSpec& imageSpec, const QSize& logicalSize, int scale,
                           qreal ratio) {
  auto& res = CResourceManager::GetInstance();
  const QString path = ToQ(res.ResolveImagePath(imageSpec.file));
  // SVG is chosen by file extension, in any letter case.
  const bool svg = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
  const bool plain = imageSpec.corner.isNull() && !imageSpec.xtiled && !imageSpec.ytiled;

  // Logical size times ratio, rounded, never below one pixel: 100 × 20 at ratio 1.5 gives 150 ×
  // 30. The ratio set on the buffer lets painters work in logical units.
  const QSize pixels(std::max(1, qRound(logicalSize.width() * ratio)),
                     std::max(1, qRound(logicalSize.height() * ratio)));
  QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(ratio);
  out.fill(Qt::transparent);
  const QRect dest(QPoint(0, 0), logicalSize);

  if (svg && plain) {
    // Rendered straight at the pixel size it is shown at.
    QSvgRenderer* renderer = Svg(path);
    if (!renderer) return QImage();
    const QRectF natural(QPointF(0, 0), renderer->defaultSize());
    const QRectF source =
        imageSpec.source.isEmpty() ? natural : QRectF(imageSpec.source).intersected(natural);
    if (source.isEmpty()) return QImage();
    // The whole SVG is drawn scaled so that the source part fills the destination. Source (10, 0,
    // 20 × 20) shown at 40 × 40 gives sx = sy = 2, and the SVG is placed at (-20, 0); the clip
    // cuts away the rest.
    const qreal sx = logicalSize.width() / source.width();
    const qreal sy = logicalSize.height() / source.height();
    QPainter p(&out);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setClipRect(dest);
    renderer->render(&p, QRectF(-source.x() * sx, -source.y() * sy, natural.width() * sx,
                                natural.height() * sy));
    p.end();
    return imageSpec.hasMask ? ApplyMask(out, imageSpec.mask) : out;
  }

  // The source picture: a raster file as decoded, an SVG rendered at the
  // scale its corners and tiles are drawn at. factor: its pixels per unit
  // of the image string's source and corner numbers.
  QImage image;
  qreal factor = 1.0;
  if (svg) {
    QSvgRenderer* renderer = Svg(path);
    if (!renderer) return QImage();
    // Source pixels per image-string unit: UI scale 144 at ratio 2 gives 1.5 × 2 = 3. A raster
    // file keeps 1, so its numbers are file pixels.
    factor = scale / 96.0 * ratio;
    const QSize size(
        std::max(1, static_cast<int>(std::ceil(renderer->defaultSize().width() * factor))),
        std::max(1, static_cast<int>(std::ceil(renderer->defaultSize().height() * factor))));
    image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
  } else {
    image = res.LoadImage(imageSpec.file);
    if (image.isNull()) return QImage();
  }
  // The mask is applied to the whole image before the source part is cut out.
  if (imageSpec.hasMask) image = ApplyMask(image, imageSpec.mask);
  const QRect source = imageSpec.source.isEmpty()
                           ? image.rect()
                           : ScaledSourceRect(imageSpec.source, factor).intersected(image.rect());
  if (source.isEmpty()) return QImage();

  QPainter painter(&out);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QMargins& c = imageSpec.corner;
  if (!c.isNull()) {
    // Nine-part drawing: the corners keep their (scaled) size, the edges and
    // the middle stretch.
    const QMargins d(ScaleOf(c.left(), scale), ScaleOf(c.top(), scale), ScaleOf(c.right(), scale),
                     ScaleOf(c.bottom(), scale));
    const QMargins sc(qRound(c.left() * factor), qRound(c.top() * factor),
                      qRound(c.right() * factor), qRound(c.bottom() * factor));
    // Column and row edges of the nine parts, with right() + 1 because QRect's right edge is
    // inclusive: a 30-pixel source at x 0 with corners 5 and 5 gives {0, 5, 25, 30}.
    const int sx[4] = {source.left(), source.left() + sc.left(), source.right() + 1 - sc.right(),
                       source.right() + 1};
    const int sy[4] = {source.top(), source.top() + sc.top(), source.bottom() + 1 - sc.bottom(),
                       source.bottom() + 1};
    const int dx[4] = {dest.left(), dest.left() + d.left(), dest.right() + 1 - d.right(),
                       dest.right() + 1};
    const int dy[4] = {dest.top(), dest.top() + d.top(), dest.bottom() + 1 - d.bottom(),
                       dest.bottom() + 1};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        if (imageSpec.hole && row == 1 && col == 1) continue;
        QRect s(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1));
        QRect t(QPoint(dx[col], dy[row]), QPoint(dx[col + 1] - 1, dy[row + 1] - 1));
        // Parts of zero size, such as the middle when the corners fill the rectangle, are skipped.
        if (!s.isEmpty() && !t.isEmpty()) painter.drawImage(t, image, s);
      }
    }
  } else if (imageSpec.xtiled || imageSpec.ytiled) {
    // Tiles keep the size of the source part (as before the scale).
    const int tw = imageSpec.xtiled ? std::max(1, qRound(source.width() / factor)) : dest.width();
    const int th = imageSpec.ytiled ? std::max(1, qRound(source.height() / factor)) : dest.height();
    // The last row and column may run past the destination; the buffer's edge cuts them off.
    for (int y = dest.top(); y <= dest.bottom(); y += th) {
      for (int x = dest.left(); x <= dest.right(); x += tw) {
        painter.drawImage(QRect(x, y, tw, th), image, source);
      }
    }
  } else {
    painter.drawImage(dest, image, source);
  }
  return out;
}

void CImageCache::Clear() {
  pictures_.clear();
  parsed_.clear();
  svgs_.clear();
}

// A negative capacity becomes 0, which keeps no pictures.
void CImageCache::SetCapacity(qint64 bytes) { pictures_.setMaxCost(std::max<qint64>(0, bytes)); }

CImageCache::Stats CImageCache::GetStats() const {
  Stats s = stats_;
  s.pictures = static_cast<int>(pictures_.count());
  // Picture count and bytes are read live from the store; the other figures are the running
  // counters.
  s.bytes = pictures_.totalCost();
  return s;
}

void CImageCache::ResetStats() { stats_ = Stats(); }
