// Direct line rasterisation, see line_raster.h.
#include "render/line_raster.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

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

}  // namespace

std::unique_ptr<LineRaster> LineRaster::forPainter(QPainter& painter) {
  QPaintDevice* device = painter.device();
  if (device == nullptr || device->devType() != QInternal::Image || painter.hasClipping()) {
    return nullptr;
  }
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied &&
      image->format() != QImage::Format_RGB32) {
    return nullptr;
  }
  const QTransform t = painter.combinedTransform();
  if (t.type() > QTransform::TxScale || !(t.m11() > 0) || std::abs(t.m11() - t.m22()) > 1e-9) {
    return nullptr;
  }
  return std::unique_ptr<LineRaster>(new LineRaster(*image, t, t.m11()));
}

LineRaster::LineRaster(QImage& image, const QTransform& toDevice, double scale)
    : image_(image),
      toDevice_(toDevice),
      scale_(scale),
      width_(image.width()),
      height_(image.height()),
      coverage_(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()), 0) {}

LineRaster::~LineRaster() = default;

void LineRaster::stroke(const QPolygonF& polyline, double width, const QColor& color) {
  if (polyline.isEmpty() || !(width > 0) || color.alpha() == 0) return;
  const double half = width * scale_ / 2;
  QPointF previous = toDevice_.map(polyline.front());
  if (polyline.size() == 1) addSegment(previous, previous, half);
  for (qsizetype i = 1; i < polyline.size(); ++i) {
    const QPointF next = toDevice_.map(polyline[i]);
    addSegment(previous, next, half);
    previous = next;
  }
  fill(color);
}

void LineRaster::stroke(const QPainterPath& path, double width, const QColor& color) {
  if (path.isEmpty() || !(width > 0) || color.alpha() == 0) return;
  const double half = width * scale_ / 2;
  // Flattened in device pixels, so the chords follow curves to within a fraction of a pixel.
  for (const QPolygonF& part : path.toSubpathPolygons(toDevice_)) {
    if (part.isEmpty()) continue;
    if (part.size() == 1) addSegment(part.front(), part.front(), half);
    for (qsizetype i = 1; i < part.size(); ++i) addSegment(part[i - 1], part[i], half);
  }
  fill(color);
}

namespace {

// Coverage of a pixel whose centre lies `distance` from the line, for the reach half + 0.5.
inline std::uint8_t coverageAt(double reach, double distance) {
  const double c = reach - distance;
  if (c <= 0) return 0;
  return c >= 1 ? 255 : static_cast<std::uint8_t>(c * 255 + 0.5);
}

}  // namespace

void LineRaster::touch(int y, int first, int last) { touched_.push_back({y, y, first, last}); }

void LineRaster::addSegment(QPointF a, QPointF b, double half) {
  if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) ||
      !std::isfinite(b.y())) {
    return;
  }
  // Pixels whose centre lies within half + 0.5 of the segment get some coverage.
  const double reach = half + 0.5;
  const double top = std::min(a.y(), b.y()) - reach;
  const double bottom = std::max(a.y(), b.y()) + reach;
  const double left = std::min(a.x(), b.x()) - reach;
  const double right = std::max(a.x(), b.x()) + reach;
  if (bottom < 0 || top > height_ || right < 0 || left > width_) return;
  const int y0 = std::max(0, static_cast<int>(std::floor(top)));
  const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(bottom)));
  const double dx = b.x() - a.x(), dy = b.y() - a.y();

  if (dx == 0 || dy == 0) {
    // Axis-aligned, as every bar-view route is. A pixel's distance to the segment comes from how
    // far its centre lies outside the segment's span in x and in y; the columns whose centres lie
    // inside the x span (all of a horizontal run's middle) share one value per row.
    const int x0 = std::max(0, static_cast<int>(std::floor(left)));
    const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(right)));
    const double ax = std::min(a.x(), b.x()), bx = std::max(a.x(), b.x());
    const double ay = std::min(a.y(), b.y()), by = std::max(a.y(), b.y());
    // Columns x with ax <= x + 0.5 <= bx.
    const int m0 = std::max(x0, static_cast<int>(std::ceil(ax - 0.5)));
    const int m1 = std::min(x1, static_cast<int>(std::floor(bx - 0.5)));
    for (int y = y0; y <= y1; ++y) {
      const double cy = y + 0.5;
      const double outY = cy < ay ? ay - cy : cy > by ? cy - by : 0;
      std::uint8_t* row = coverage_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
      const auto side = [&](int from, int to) {
        for (int x = from; x <= to; ++x) {
          const double cx = x + 0.5;
          const double outX = cx < ax ? ax - cx : cx - bx;
          const std::uint8_t v =
              coverageAt(reach, outY == 0 ? outX : std::sqrt(outX * outX + outY * outY));
          if (v > row[x]) row[x] = v;
        }
      };
      side(x0, std::min(x1, m0 - 1));
      if (m0 <= m1) {
        const std::uint8_t v = coverageAt(reach, outY);
        for (int x = m0; x <= m1; ++x) row[x] = std::max(row[x], v);
      }
      side(std::max(x0, m1 + 1), x1);
    }
    touched_.push_back({y0, y1, x0, x1});
    return;
  }

  const double inverse = 1 / (dx * dx + dy * dy);
  for (int y = y0; y <= y1; ++y) {
    const double cy = y + 0.5;
    // The segment's columns over the rows within reach of this one, widened by the reach.
    double t0 = (cy - reach - a.y()) / dy, t1 = (cy + reach - a.y()) / dy;
    if (t0 > t1) std::swap(t0, t1);
    t0 = std::clamp(t0, 0.0, 1.0);
    t1 = std::clamp(t1, 0.0, 1.0);
    const double xa = a.x() + t0 * dx, xb = a.x() + t1 * dx;
    const double lo = std::min(xa, xb) - reach, hi = std::max(xa, xb) + reach;
    if (hi < 0 || lo > width_) continue;
    const int x0 = std::max(0, static_cast<int>(std::floor(lo)));
    const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(hi)));
    std::uint8_t* row = coverage_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    int first = width_, last = -1;
    const double py = cy - a.y();
    for (int x = x0; x <= x1; ++x) {
      const double px = x + 0.5 - a.x();
      const double t = std::clamp((px * dx + py * dy) * inverse, 0.0, 1.0);
      const double ex = px - t * dx, ey = py - t * dy;
      const std::uint8_t v = coverageAt(reach, std::sqrt(ex * ex + ey * ey));
      if (v == 0) continue;
      if (v > row[x]) row[x] = v;
      if (first > x) first = x;
      last = x;
    }
    if (last >= 0) touch(y, first, last);
  }
}

void LineRaster::fill(const QColor& color) {
  // The colour at every coverage, and what of the pixel below stays, ready for the loop.
  const QRgb premultiplied = qPremultiply(color.rgba());
  std::uint32_t source[256];
  std::uint32_t keep[256];
  for (std::uint32_t c = 0; c < 256; ++c) {
    source[c] = byteMul(premultiplied, c);
    keep[c] = 255 - qAlpha(source[c]);
  }
  // Parts of a polyline overlap, so a pixel can be listed twice; its coverage is cleared at the
  // first visit.
  for (const Touched& t : touched_) {
    for (int y = t.top; y <= t.bottom; ++y) {
      std::uint8_t* cov = coverage_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
      auto* pixels = reinterpret_cast<std::uint32_t*>(image_.scanLine(y));
      for (int x = t.first; x <= t.last; ++x) {
        const std::uint32_t c = cov[x];
        if (c == 0) continue;
        cov[x] = 0;
        pixels[x] = source[c] + byteMul(pixels[x], keep[c]);
      }
    }
  }
  touched_.clear();
}

}  // namespace render
