// Text laid from rendered coverage, see text_mask.h.
#include "render/raster/text_mask.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "render/paint_util.h"
#include "render/raster/pixel_math.h"

namespace render {

namespace {

// How the raster engine blends partly covered text pixels onto opaque ones: in linear light of
// the platform's font-smoothing gamma, so that thin strokes keep their weight on light and dark
// grounds alike. Qt does not tell the gamma, so it is read off Qt's own text once: the same
// glyphs laid black on white and as plain coverage on nothing.
class TextGamma {
 public:
  static const TextGamma& get() {
    static const TextGamma gamma;
    return gamma;
  }

  bool linear() const { return linear_; }
  std::uint32_t toLinear(std::uint32_t v) const { return toLinear_[v]; }
  // From 16-bit linear light, through a table of 4097 steps that stays in the first-level cache.
  std::uint32_t fromLinear(std::uint32_t l) const { return fromLinear_[(l + 8) >> 4]; }

 private:
  TextGamma() {
    const double g = measure();
    linear_ = std::abs(g - 1) < 0.05;
    for (int i = 0; i < 256; ++i) {
      toLinear_[i] = static_cast<std::uint16_t>(std::lround(std::pow(i / 255.0, g) * 65535));
    }
    for (int i = 0; i <= 4096; ++i) {
      const double l = std::min(1.0, i * 16 / 65535.0);
      fromLinear_[i] = static_cast<std::uint8_t>(std::lround(std::pow(l, 1 / g) * 255));
    }
  }

  static double measure() {
    QFont font;
    font.setFamilies(viewFontFamilies());
    font.setPixelSize(14);
    font.setWeight(QFont::Bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QString sample = QStringLiteral("动作 SS+13° 上料 Wg");
    QImage coverage(240, 32, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    QImage laid(240, 32, QImage::Format_ARGB32_Premultiplied);
    laid.fill(Qt::white);
    for (QImage* image : {&coverage, &laid}) {
      QPainter p(image);
      p.setFont(font);
      p.setPen(image == &coverage ? Qt::white : Qt::black);
      p.drawText(QPointF(4, 22), sample);
    }
    // Black over white by coverage c gives (1 - c)^(1 / g) where the blend is in linear light.
    double xx = 0, xy = 0;
    for (int y = 0; y < coverage.height(); ++y) {
      for (int x = 0; x < coverage.width(); ++x) {
        const int c = qAlpha(coverage.pixel(x, y));
        const int v = qRed(laid.pixel(x, y));
        if (c < 24 || c > 232 || v == 0) continue;
        const double lx = std::log(1 - c / 255.0);
        xx += lx * lx;
        xy += lx * std::log(v / 255.0);
      }
    }
    if (!(xy > 0)) return 1;
    return std::clamp(xx / xy, 0.5, 3.0);
  }

  bool linear_ = true;
  std::array<std::uint16_t, 256> toLinear_{};
  std::array<std::uint8_t, 4097> fromLinear_{};
};

// A picture a thread keeps for the pictures masks are read off, with a painter that stays on it
// while a hold lives on the thread. Each use takes its top-left corner, cleared and clipped to:
// what a painter draws there is what it draws on a picture of the corner's size, and the
// system does not hand out and clear fresh pages for every label of a frame of thousands.
class KeptCanvas {
 public:
  // Large enough for a label at a high zoom, set upright at twice the device's resolution; only
  // the rows and columns used are ever touched.
  static constexpr int kWidth = 2048;
  static constexpr int kHeight = 1024;

  KeptCanvas() = default;
  KeptCanvas(const KeptCanvas&) = delete;
  KeptCanvas& operator=(const KeptCanvas&) = delete;
  ~KeptCanvas() { end(); }

  // The painter on the top-left w × h pixels, transparent, clipped to them and without a
  // transform; none where they do not fit or the canvas is taken already.
  QPainter* take(int w, int h, int dotsPerMeterX, int dotsPerMeterY) {
    if (busy_ || w <= 0 || h <= 0 || w > kWidth || h > kHeight) return nullptr;
    if (image_.isNull() || image_.dotsPerMeterX() != dotsPerMeterX ||
        image_.dotsPerMeterY() != dotsPerMeterY) {
      end();
      // Not cleared here: each use clears what it takes.
      if (!memory_) memory_.reset(new std::uint32_t[size_t{kWidth} * size_t{kHeight}]);
      image_ = QImage(reinterpret_cast<uchar*>(memory_.get()), kWidth, kHeight, kWidth * 4,
                      QImage::Format_ARGB32_Premultiplied);
      image_.setDotsPerMeterX(dotsPerMeterX);
      image_.setDotsPerMeterY(dotsPerMeterY);
    }
    for (int y = 0; y < h; ++y) std::fill_n(memory_.get() + size_t(y) * kWidth, w, 0u);
    if (!painter_.isActive() && !painter_.begin(&image_)) return nullptr;
    painter_.resetTransform();
    painter_.setClipRect(QRect(0, 0, w, h));
    busy_ = true;
    return &painter_;
  }
  // The w × h pixels taken, as a picture over the canvas's memory.
  QImage taken(int w, int h) const {
    QImage picture(reinterpret_cast<const uchar*>(memory_.get()), w, h, kWidth * 4,
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDotsPerMeterX(image_.dotsPerMeterX());
    picture.setDotsPerMeterY(image_.dotsPerMeterY());
    return picture;
  }
  // Done with what was taken; the painter stays on while the thread holds the canvases.
  void give(bool held) {
    busy_ = false;
    if (!held) end();
  }
  void end() {
    if (!busy_ && painter_.isActive()) painter_.end();
  }

 private:
  std::unique_ptr<std::uint32_t[]> memory_;
  QImage image_;
  QPainter painter_;
  bool busy_ = false;
};

// The thread's canvases, one of each kind of picture.
struct ThreadCanvases {
  KeptCanvas canvases[2];
  int holds = 0;
  KeptCanvas& operator[](ScratchPicture::Kind kind) { return canvases[static_cast<int>(kind)]; }
};

ThreadCanvases& threadCanvases() {
  thread_local ThreadCanvases kept;
  return kept;
}

}  // namespace

ScratchPicture::ScratchPicture(Kind kind, int w, int h, int dotsPerMeterX, int dotsPerMeterY)
    : kind_(kind) {
  KeptCanvas& canvas = threadCanvases()[kind];
  painter_ = canvas.take(w, h, dotsPerMeterX, dotsPerMeterY);
  if (painter_ != nullptr) {
    picture_ = canvas.taken(w, h);
    return;
  }
  picture_ = blankPicture(std::max(w, 1), std::max(h, 1), dotsPerMeterX, dotsPerMeterY);
  own_ = std::make_unique<QPainter>(&picture_);
  painter_ = own_.get();
}

ScratchPicture::~ScratchPicture() {
  if (own_ != nullptr) return;
  ThreadCanvases& kept = threadCanvases();
  kept[kind_].give(kept.holds > 0);
}

void holdScratchPictures() { ++threadCanvases().holds; }

void releaseScratchPictures() {
  ThreadCanvases& kept = threadCanvases();
  if (--kept.holds > 0) return;
  for (KeptCanvas& canvas : kept.canvases) canvas.end();
}

namespace {

// The covered pixels of a premultiplied picture as a mask about its pixel (ox, oy).
TextMask maskOf(const QImage& picture, int ox, int oy) {
  // The covered span of every row first, then their coverage copied into a list of the exact
  // size: a mask is kept for the rest of the session, and growing it byte by byte cost more than
  // the rendering of a short label.
  struct Span {
    int x0, x1;
  };
  std::vector<Span> spans(static_cast<size_t>(std::max(picture.height(), 0)));
  int firstRow = -1, lastRow = -1;
  size_t bytes = 0;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    int x0 = 0, x1 = picture.width() - 1;
    while (x0 <= x1 && qAlpha(row[x0]) == 0) ++x0;
    while (x1 >= x0 && qAlpha(row[x1]) == 0) --x1;
    spans[static_cast<size_t>(y)] = {x0, x1};
    if (x0 > x1) continue;
    if (firstRow < 0) firstRow = y;
    lastRow = y;
    bytes += static_cast<size_t>(x1 - x0 + 1);
  }
  TextMask mask;
  if (firstRow < 0) return mask;
  mask.top = firstRow - oy;
  mask.rows.reserve(static_cast<size_t>(lastRow - firstRow + 1));
  mask.coverage.resize(bytes);
  std::uint8_t* out = mask.coverage.data();
  for (int y = firstRow; y <= lastRow; ++y) {
    const auto [x0, x1] = spans[static_cast<size_t>(y)];
    if (x0 > x1) {
      mask.rows.push_back({0, 0, 0});
      continue;
    }
    mask.rows.push_back({x0 - ox, x1 - x0 + 1, static_cast<int>(out - mask.coverage.data())});
    const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = x0; x <= x1; ++x) *out++ = static_cast<std::uint8_t>(qAlpha(row[x]));
  }
  return mask;
}

}  // namespace

TextMask makeTextMask(const QFont& font, const QString& text, double ascent, double descent,
                      double advance, double scale, int x64, int y64, int dotsPerMeterX,
                      int dotsPerMeterY) {
  TextMask mask;
  if (text.isEmpty() || !(scale > 0)) return mask;
  // Ink may reach past the advance and the line box (overhangs, accents): a margin of a quarter
  // of the line around it.
  const double line = (ascent + descent) * scale;
  const int margin = 2 + static_cast<int>(std::ceil(line * 0.25));
  const int up = static_cast<int>(std::ceil(ascent * scale));
  const int w = static_cast<int>(std::ceil(advance * scale)) + 2 * margin + 2;
  const int h = static_cast<int>(std::ceil(line)) + 2 * margin + 2;
  ScratchPicture sprite(ScratchPicture::Kind::upright, w, h, dotsPerMeterX, dotsPerMeterY);
  QPainter& p = sprite.painter();
  p.setRenderHint(QPainter::TextAntialiasing);
  if (!(p.font() == font)) p.setFont(font);
  p.setPen(Qt::white);
  p.setTransform(QTransform::fromScale(scale, scale));
  p.drawText(QPointF((margin + x64 / 64.0) / scale, (margin + up + y64 / 64.0) / scale), text);
  return maskOf(sprite.picture(), margin, margin + up);
}

TextMask makeTurnedMask(const QImage& picture, const QRectF& target, const QTransform& linear,
                        int x64, int y64) {
  TextMask mask;
  if (picture.isNull() || target.isEmpty()) return mask;
  // The turned box's corners lie within `reachX` and `reachY` of the centre across and down:
  // the mask's image holds that much around it, and a pixel more for the smoothing. Not a
  // square about the largest of them: a label turned a little lies long and low, and every
  // pixel of the image is cleared, turned onto and scanned.
  double reachX = 0, reachY = 0;
  for (const QPointF& corner :
       {target.topLeft(), target.topRight(), target.bottomLeft(), target.bottomRight()}) {
    const QPointF q = linear.map(corner);
    reachX = std::max(reachX, std::abs(q.x()));
    reachY = std::max(reachY, std::abs(q.y()));
  }
  if (!(reachX < 4096) || !(reachY < 4096)) return mask;
  const int cx = static_cast<int>(std::ceil(reachX)) + 2;
  const int cy = static_cast<int>(std::ceil(reachY)) + 2;
  ScratchPicture turned(ScratchPicture::Kind::turned, 2 * cx, 2 * cy, picture.dotsPerMeterX(),
                        picture.dotsPerMeterY());
  QPainter& p = turned.painter();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setTransform(linear * QTransform::fromTranslate(cx + x64 / 64.0, cy + y64 / 64.0));
  p.drawImage(target, picture, QRectF(picture.rect()));
  return maskOf(turned.picture(), cx, cy);
}

void layTextMask(QImage& image, const TextMask& mask, int x, int y, const QColor& colour,
                 MaskBlend blend) {
  if (mask.rows.empty() || colour.alpha() == 0) return;
  const TextGamma& gamma = TextGamma::get();
  const bool linear = blend == MaskBlend::picture || gamma.linear();
  const std::uint32_t src = qPremultiply(colour.rgba());
  const std::uint32_t srcKeep = 255 - qAlpha(src);
  const bool opaque = srcKeep == 0;
  const std::uint32_t sr = gamma.toLinear(qRed(src)), sg = gamma.toLinear(qGreen(src)),
                      sb = gamma.toLinear(qBlue(src));
  const std::int64_t width = image.width();
  const std::int64_t height = image.height();
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (size_t r = 0; r < mask.rows.size(); ++r) {
    const TextMask::Row& row = mask.rows[r];
    const std::int64_t py = static_cast<std::int64_t>(y) + mask.top + static_cast<std::int64_t>(r);
    if (row.count == 0 || py < 0 || py >= height) continue;
    const std::int64_t left = static_cast<std::int64_t>(x) + row.x;
    const std::int64_t from = std::max<std::int64_t>(0, -left);
    const std::int64_t to = std::min<std::int64_t>(row.count, width - left);
    if (from >= to) continue;
    const std::uint8_t* cov = mask.coverage.data() + row.offset;
    auto* pixels = reinterpret_cast<std::uint32_t*>(bits + py * stride) + left;
    for (std::int64_t i = from; i < to; ++i) {
      const std::uint32_t c = cov[i];
      if (c == 0) continue;
      const std::uint32_t d = pixels[i];
      if (c == 255) {
        pixels[i] = opaque ? src : src + byteMul(d, srcKeep);
        continue;
      }
      if (linear || qAlpha(d) != 255) {
        const std::uint32_t s = byteMul(src, c);
        pixels[i] = s + byteMul(d, 255 - qAlpha(s));
        continue;
      }
      // Between the ground and the colour laid over it, in linear light.
      const std::uint32_t s = opaque ? src : src + byteMul(d, srcKeep);
      const std::uint32_t k = 255 - c;
      const auto mix = [&](std::uint32_t sl, std::uint32_t dv) {
        return gamma.fromLinear((sl * c + gamma.toLinear(dv) * k + 127) / 255);
      };
      const std::uint32_t red = mix(opaque ? sr : gamma.toLinear(qRed(s)), qRed(d));
      const std::uint32_t green = mix(opaque ? sg : gamma.toLinear(qGreen(s)), qGreen(d));
      const std::uint32_t blue = mix(opaque ? sb : gamma.toLinear(qBlue(s)), qBlue(d));
      pixels[i] = 0xff000000u | (red << 16) | (green << 8) | blue;
    }
  }
}

}  // namespace render
