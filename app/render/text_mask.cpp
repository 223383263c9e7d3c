// Text laid from rendered coverage, see text_mask.h.
#include "render/text_mask.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "render/paint_util.h"

namespace render {

namespace {

// Each of the four bytes of x times a / 255, rounded, two bytes at a time.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
  std::uint32_t t = (x & 0xff00ffu) * a;
  t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
  x = ((x >> 8) & 0xff00ffu) * a;
  x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
  return x | t;
}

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
  QImage sprite(w, h, QImage::Format_ARGB32_Premultiplied);
  sprite.setDotsPerMeterX(dotsPerMeterX);
  sprite.setDotsPerMeterY(dotsPerMeterY);
  sprite.fill(Qt::transparent);
  {
    QPainter p(&sprite);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(Qt::white);
    p.setTransform(QTransform::fromScale(scale, scale));
    p.drawText(QPointF((margin + x64 / 64.0) / scale, (margin + up + y64 / 64.0) / scale), text);
  }
  int x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(sprite.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (qAlpha(row[x]) == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = y;
    }
  }
  if (x1 < 0) return mask;
  mask.left = x0 - margin;
  mask.top = y0 - margin - up;
  mask.width = x1 - x0 + 1;
  mask.height = y1 - y0 + 1;
  mask.coverage.resize(static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height));
  for (int y = 0; y < mask.height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(sprite.constScanLine(y0 + y)) + x0;
    std::uint8_t* out = mask.coverage.data() + static_cast<size_t>(y) * mask.width;
    for (int x = 0; x < mask.width; ++x) out[x] = static_cast<std::uint8_t>(qAlpha(row[x]));
  }
  return mask;
}

void layTextMask(QImage& image, const TextMask& mask, int x, int y, const QColor& colour) {
  if (mask.coverage.empty() || colour.alpha() == 0) return;
  const std::int64_t left = static_cast<std::int64_t>(x) + mask.left;
  const std::int64_t top = static_cast<std::int64_t>(y) + mask.top;
  const std::int64_t fromX = std::max<std::int64_t>(0, -left);
  const std::int64_t toX = std::min<std::int64_t>(mask.width, image.width() - left);
  const std::int64_t fromY = std::max<std::int64_t>(0, -top);
  const std::int64_t toY = std::min<std::int64_t>(mask.height, image.height() - top);
  if (fromX >= toX || fromY >= toY) return;

  const TextGamma& gamma = TextGamma::get();
  const std::uint32_t src = qPremultiply(colour.rgba());
  const std::uint32_t srcKeep = 255 - qAlpha(src);
  const bool opaque = srcKeep == 0;
  const std::uint32_t sr = gamma.toLinear(qRed(src)), sg = gamma.toLinear(qGreen(src)),
                      sb = gamma.toLinear(qBlue(src));
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (std::int64_t my = fromY; my < toY; ++my) {
    const std::uint8_t* cov = mask.coverage.data() + my * mask.width;
    auto* pixels = reinterpret_cast<std::uint32_t*>(bits + (top + my) * stride) + left;
    for (std::int64_t mx = fromX; mx < toX; ++mx) {
      const std::uint32_t c = cov[mx];
      if (c == 0) continue;
      const std::uint32_t d = pixels[mx];
      if (c == 255) {
        pixels[mx] = opaque ? src : src + byteMul(d, srcKeep);
        continue;
      }
      if (gamma.linear() || qAlpha(d) != 255) {
        const std::uint32_t s = byteMul(src, c);
        pixels[mx] = s + byteMul(d, 255 - qAlpha(s));
        continue;
      }
      // Between the ground and the colour laid over it, in linear light.
      const std::uint32_t s = opaque ? src : src + byteMul(d, srcKeep);
      const std::uint32_t k = 255 - c;
      const auto mix = [&](std::uint32_t sl, std::uint32_t dv) {
        return gamma.fromLinear((sl * c + gamma.toLinear(dv) * k + 127) / 255);
      };
      const std::uint32_t r = mix(opaque ? sr : gamma.toLinear(qRed(s)), qRed(d));
      const std::uint32_t g = mix(opaque ? sg : gamma.toLinear(qGreen(s)), qGreen(d));
      const std::uint32_t b = mix(opaque ? sb : gamma.toLinear(qBlue(s)), qBlue(d));
      pixels[mx] = 0xff000000u | (r << 16) | (g << 8) | b;
    }
  }
}

}  // namespace render
