// Direct line rasterisation, see line_raster.h.
#include "render/raster/line_raster.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "layout/dep_routes.h"
#include "render/paint_util.h"
#include "render/raster/pixel_math.h"

namespace render {

namespace {

// floor(v) and ceil(v) held to [lo, hi], without a library call and without casting a value
// beyond an int (a huge zoom can put line ends anywhere).
inline int floorIn(double v, int lo, int hi) {
  if (!(v > lo)) return lo;
  if (v >= hi) return hi;
  const int i = static_cast<int>(v);
  return i - (i > v ? 1 : 0);
}
inline int ceilIn(double v, int lo, int hi) {
  if (!(v > lo)) return lo;
  if (v >= hi) return hi;
  const int i = static_cast<int>(v);
  return i + (i < v ? 1 : 0);
}

// Coverage of a pixel whose centre lies `distance` from the line, for the reach half + 0.5.
inline std::uint8_t coverageAt(double reach, double distance) {
  const double c = reach - distance;
  if (c <= 0) return 0;
  return c >= 1 ? 255 : static_cast<std::uint8_t>(c * 255 + 0.5);
}

// The same from the squared distance: most pixels of a pen lie wholly inside or outside its
// softened edge, and those need no square root.
inline std::uint8_t coverageAtSquared(double reach, double inner2, double reach2, double d2) {
  if (d2 >= reach2) return 0;
  if (d2 <= inner2) return 255;
  return coverageAt(reach, std::sqrt(d2));
}

// At most this many lone segments of one stroke are tested pair by pair for whether they lie
// apart (a route's ends in view are one or two).
constexpr qsizetype kMostLone = 4;

// Whether the segments a-b and c-d lie more than `gap` apart (and so do not cross).
bool segmentsApart(QPointF a, QPointF b, QPointF c, QPointF d, double gap) {
  const auto side = [](QPointF from, QPointF to, QPointF p) {
    return (to.x() - from.x()) * (p.y() - from.y()) - (to.y() - from.y()) * (p.x() - from.x());
  };
  // Crossing segments have each one's ends on opposite sides of the other (or on it).
  const double s0 = side(a, b, c), s1 = side(a, b, d), s2 = side(c, d, a), s3 = side(c, d, b);
  if (!((s0 > 0 && s1 > 0) || (s0 < 0 && s1 < 0)) && !((s2 > 0 && s3 > 0) || (s2 < 0 && s3 < 0))) {
    return false;
  }
  // Otherwise the nearest points include an end of one of them.
  const auto toSegment = [](QPointF p, QPointF from, QPointF to) {
    return distanceToSegment(fromQt(p), fromQt(from), fromQt(to));
  };
  const double nearest = std::min(std::min(toSegment(a, c, d), toSegment(b, c, d)),
                                  std::min(toSegment(c, a, b), toSegment(d, a, b)));
  return nearest > gap;
}

#if defined(__SSE2__)
// 16 bytes of all ones, then 16 of zero: read from 16 - n on, the first n bytes are ones.
alignas(16) constexpr std::uint8_t kLeadingOnes[32] = {255, 255, 255, 255, 255, 255, 255, 255,
                                                       255, 255, 255, 255, 255, 255, 255, 255};
#endif

// row[x] = max(row[x], v) over a run. `room` is how many bytes of the row may be read and
// written from the start (at least count).
inline void raise(std::uint8_t* row, int count, std::uint8_t v, int room = 0) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i value = _mm_set1_epi8(static_cast<char>(v));
  for (; x + 16 <= count; x += 16) {
    auto* at = reinterpret_cast<__m128i*>(row + x);
    _mm_storeu_si128(at, _mm_max_epu8(_mm_loadu_si128(at), value));
  }
  const int rest = count - x;
  if (rest > 0 && room - x >= 16) {
    // The rest in one wide step, the bytes past it raised by zero.
    const __m128i mask =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLeadingOnes + 16 - rest));
    auto* at = reinterpret_cast<__m128i*>(row + x);
    _mm_storeu_si128(at, _mm_max_epu8(_mm_loadu_si128(at), _mm_and_si128(value, mask)));
    return;
  }
#endif
  for (; x < count; ++x) row[x] = std::max(row[x], v);
}

// row[x] = max(row[x], profile[x]) over a run. `room` is how many bytes of the row and of the
// profile may be read and written from the start (the profile is zero past the run).
inline void raise(std::uint8_t* row, int count, const std::uint8_t* profile, int room) {
  int x = 0;
#if defined(__SSE2__)
  if (count <= 16 && room >= 16) {
    // A vertical run is a few pixels a row: one wide step, the bytes past it raised by zero.
    auto* at = reinterpret_cast<__m128i*>(row);
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(profile));
    _mm_storeu_si128(at, _mm_max_epu8(_mm_loadu_si128(at), p));
    return;
  }
  for (; x + 16 <= count; x += 16) {
    auto* at = reinterpret_cast<__m128i*>(row + x);
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(profile + x));
    _mm_storeu_si128(at, _mm_max_epu8(_mm_loadu_si128(at), p));
  }
#endif
  for (; x < count; ++x) row[x] = std::max(row[x], profile[x]);
}

#if defined(__SSE2__)
// row[x] = max(row[x], coverage) for the `count` (at most 16) pixels of a row of a slanted line
// whose centres lie `offset` + x across from it, in pixels along the row, each `across` from the
// line per pixel: the coverage of coverageAt, four pixels at a time. The row must have room for
// 16 bytes.
// The coverage (0 to 255, as coverageAt rounds it) of four pixels whose centres lie x across
// from a slanted line, in pixels along the row, each `perPixel` from the line per pixel.
inline __m128i acrossCoverage(__m128 x, __m128 perPixel, __m128 reach) {
  const __m128 d = _mm_mul_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), x), perPixel);
  const __m128 c = _mm_min_ps(_mm_set1_ps(1), _mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(reach, d)));
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(255)), _mm_set1_ps(0.5f)));
}

inline void raiseAcross(std::uint8_t* row, int count, double offset, double across, double reach) {
  const __m128 per = _mm_set1_ps(static_cast<float>(across));
  const __m128 r = _mm_set1_ps(static_cast<float>(reach));
  __m128 x = _mm_add_ps(_mm_set1_ps(static_cast<float>(offset)), _mm_set_ps(3, 2, 1, 0));
  __m128i lanes[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                      _mm_setzero_si128()};
  for (int k = 0; k * 4 < count; ++k) {
    lanes[k] = acrossCoverage(x, per, r);
    x = _mm_add_ps(x, _mm_set1_ps(4));
  }
  const __m128i bytes =
      _mm_packus_epi16(_mm_packs_epi32(lanes[0], lanes[1]), _mm_packs_epi32(lanes[2], lanes[3]));
  const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLeadingOnes + 16 - count));
  auto* at = reinterpret_cast<__m128i*>(row);
  _mm_storeu_si128(at, _mm_max_epu8(_mm_loadu_si128(at), _mm_and_si128(bytes, mask)));
}
#endif

// The colour, premultiplied, at coverage c of each pixel of a run blended over it, the coverage
// cleared. Rounding as byteMul, so the result is the same with or without SIMD. Made once for a
// stroke: what only depends on the colour is worked out here, not for every row.
class Blend {
 public:
  explicit Blend(QRgb premultiplied) : premultiplied_(premultiplied) {
#if defined(__SSE2__)
    colour_ = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(premultiplied)), zero());
    // Most pixels of a pen lie wholly inside it: what they add and keep is the same for all.
    full_ = four(0xFFFFFFFFu);
#endif
  }

  // The same coverage `cov` of `count` pixels from column `first` blended on every row from top
  // to bottom, the coverage kept: what each group of four adds and keeps is worked out once.
  void rows(uchar* bits, qsizetype stride, int top, int bottom, int first, const std::uint8_t* cov,
            int count) const {
    int x = 0;
#if defined(__SSE2__)
    struct Group {
      int at;
      Four blend;
    };
    Group groups[16];
    while (x + 4 <= count) {
      int n = 0;
      for (; n < 16 && x + 4 <= count; x += 4) {
        std::uint32_t c4;
        std::memcpy(&c4, cov + x, 4);
        if (c4 != 0) groups[n++] = {x, four(c4)};
      }
      for (int y = top; y <= bottom; ++y) {
        auto* pixels =
            reinterpret_cast<std::uint32_t*>(bits + static_cast<qsizetype>(y) * stride) + first;
        for (int k = 0; k < n; ++k) {
          auto* at = reinterpret_cast<__m128i*>(pixels + groups[k].at);
          _mm_storeu_si128(at, over(groups[k].blend, _mm_loadu_si128(at)));
        }
      }
    }
#endif
    for (int y = top; y <= bottom; ++y) {
      auto* pixels =
          reinterpret_cast<std::uint32_t*>(bits + static_cast<qsizetype>(y) * stride) + first;
      for (int i = x; i < count; ++i) {
        if (cov[i] != 0) pixels[i] = one(pixels[i], cov[i]);
      }
    }
  }

  void run(std::uint32_t* pixels, std::uint8_t* cov, int count) const {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= count; x += 4) {
      std::uint32_t c4;
      std::memcpy(&c4, cov + x, 4);
      if (c4 == 0) continue;
      std::memset(cov + x, 0, 4);
      auto* at = reinterpret_cast<__m128i*>(pixels + x);
      const __m128i p = _mm_loadu_si128(at);
      _mm_storeu_si128(at, c4 == 0xFFFFFFFFu ? over(full_, p) : over(four(c4), p));
    }
#endif
    rest(pixels, cov, x, count);
  }

  // The same for a long run, most of whose groups have the coverage of the group before them (a
  // horizontal run's row): what they add and keep is worked out once for each change.
  void runEven(std::uint32_t* pixels, std::uint8_t* cov, int count) const {
    int x = 0;
#if defined(__SSE2__)
    std::uint32_t lastC4 = 0xFFFFFFFFu;
    Four last = full_;
    for (; x + 4 <= count; x += 4) {
      std::uint32_t c4;
      std::memcpy(&c4, cov + x, 4);
      if (c4 == 0) continue;
      std::memset(cov + x, 0, 4);
      if (c4 != lastC4) {
        last = four(c4);
        lastC4 = c4;
      }
      auto* at = reinterpret_cast<__m128i*>(pixels + x);
      _mm_storeu_si128(at, over(last, _mm_loadu_si128(at)));
    }
#endif
    rest(pixels, cov, x, count);
  }

  // A pixel at coverage c.
  std::uint32_t pixel(std::uint32_t p, std::uint32_t c) const { return one(p, c); }
  // `count` pixels at one coverage c.
  void even(std::uint32_t* pixels, int count, std::uint32_t c) const {
    if (c == 0) return;
    if (c >= 255) {
      whole(pixels, count);
      return;
    }
    int x = 0;
#if defined(__SSE2__)
    const Four f = four(c * 0x01010101u);
    for (; x + 4 <= count; x += 4) {
      auto* at = reinterpret_cast<__m128i*>(pixels + x);
      _mm_storeu_si128(at, over(f, _mm_loadu_si128(at)));
    }
#endif
    for (; x < count; ++x) pixels[x] = one(pixels[x], c);
  }
  // `count` pixels wholly covered: an opaque colour is what they become.
  void whole(std::uint32_t* pixels, int count) const {
    int x = 0;
    if (qAlpha(premultiplied_) == 255) {
#if defined(__SSE2__)
      const __m128i solid = _mm_set1_epi32(static_cast<int>(premultiplied_));
      for (; x + 4 <= count; x += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + x), solid);
      }
#endif
      for (; x < count; ++x) pixels[x] = premultiplied_;
      return;
    }
#if defined(__SSE2__)
    for (; x + 4 <= count; x += 4) {
      auto* at = reinterpret_cast<__m128i*>(pixels + x);
      _mm_storeu_si128(at, over(full_, _mm_loadu_si128(at)));
    }
#endif
    for (; x < count; ++x) pixels[x] = one(pixels[x], 255);
  }

#if defined(__SSE2__)
  // A slanted line's pen, for `across`: the distance from it per pixel along a row and the reach
  // of its coverage.
  struct Pen {
    __m128 perPixel;
    __m128 reach;
  };
  static Pen pen(double perPixel, double reach) {
    return {_mm_set1_ps(static_cast<float>(perPixel)), _mm_set1_ps(static_cast<float>(reach))};
  }
  // The `count` pixels of a row of a slanted line whose first centre lies `offset` across from
  // it, in pixels along the row, blended straight from their coverage as raiseAcross works it
  // out (the same rounding, so the same pixels as through the coverage buffer), where nothing
  // else of the stroke reaches the row. `room` is how many pixels the row has from the first on.
  // Inlined into each loop over rows: for a row of a pixel or two, the call and what it sets up
  // cost as much as the blend.
  Q_ALWAYS_INLINE void across(const Pen& pen, std::uint32_t* pixels, int count, double offset,
                              int room) const {
    __m128 x = _mm_add_ps(_mm_set1_ps(static_cast<float>(offset)), _mm_set_ps(3, 2, 1, 0));
    int k = 0;
    for (; k < count; k += 4, x = _mm_add_ps(x, _mm_set1_ps(4))) {
      const __m128i v = acrossCoverage(x, pen.perPixel, pen.reach);
      if (k + 4 > room) {
        // At the image's right edge: pixel by pixel, none past it.
        alignas(16) std::int32_t each[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(each), v);
        for (int i = 0; i < 4 && k + i < room; ++i) {
          if (each[i] != 0) pixels[k + i] = one(pixels[k + i], static_cast<std::uint32_t>(each[i]));
        }
        break;
      }
      // Past the run the coverage is zero, which leaves a pixel as it is.
      atCoverages(pixels + k, v);
    }
  }
  // Four pixels at the coverages (0 to 255) in the 32-bit lanes of v; none leaves a pixel as it
  // is.
  void atCoverages(std::uint32_t* pixels, __m128i v) const {
    const __m128i c16 = _mm_packs_epi32(v, v);
    const __m128i pairs = _mm_unpacklo_epi16(c16, c16);
    const __m128i low = div255(_mm_mullo_epi16(colour_, _mm_unpacklo_epi32(pairs, pairs)));
    const __m128i high = div255(_mm_mullo_epi16(colour_, _mm_unpackhi_epi32(pairs, pairs)));
    auto* at = reinterpret_cast<__m128i*>(pixels);
    _mm_storeu_si128(at, over({low, high, keep(low), keep(high)}, _mm_loadu_si128(at)));
  }
#endif

 private:
  void rest(std::uint32_t* pixels, std::uint8_t* cov, int x, int count) const {
    for (; x < count; ++x) {
      if (cov[x] == 0) continue;
      pixels[x] = one(pixels[x], cov[x]);
      cov[x] = 0;
    }
  }

  std::uint32_t one(std::uint32_t pixel, std::uint32_t c) const {
    const std::uint32_t source = byteMul(premultiplied_, c);
    return source + byteMul(pixel, 255 - qAlpha(source));
  }
#if defined(__SSE2__)
  // What the colour adds to four pixels at their coverages, and how much of each it keeps, as
  // 16-bit channels: two pixels a half.
  struct Four {
    __m128i sourceLow, sourceHigh, keepLow, keepHigh;
  };
  static __m128i zero() { return _mm_setzero_si128(); }
  static __m128i full() { return _mm_set1_epi16(255); }
  // x * a / 255 rounded, for 16-bit products: (t + (t >> 8) + 0x80) >> 8.
  static __m128i div255(__m128i t) {
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
  }
  static __m128i keep(__m128i source) {
    return _mm_sub_epi16(full(), _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, 0xFF), 0xFF));
  }
  Four four(std::uint32_t c4) const {
    __m128i c = _mm_cvtsi32_si128(static_cast<int>(c4));
    c = _mm_unpacklo_epi8(c, c);
    c = _mm_unpacklo_epi16(c, c);  // each coverage byte four times, once per channel
    const __m128i low = div255(_mm_mullo_epi16(colour_, _mm_unpacklo_epi8(c, zero())));
    const __m128i high = div255(_mm_mullo_epi16(colour_, _mm_unpackhi_epi8(c, zero())));
    return {low, high, keep(low), keep(high)};
  }
  static __m128i over(const Four& f, __m128i p) {
    const __m128i low = _mm_add_epi16(
        f.sourceLow, div255(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero()), f.keepLow)));
    const __m128i high = _mm_add_epi16(
        f.sourceHigh, div255(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero()), f.keepHigh)));
    return _mm_packus_epi16(low, high);
  }
  __m128i colour_;
  Four full_;
#endif
  QRgb premultiplied_;
};

}  // namespace

namespace {

// The coverage buffer of the last raster on this thread, kept for the next one: a frame of the
// architecture view makes a raster for each strip and each layer, and a fresh buffer of a
// whole image costs its pages being mapped and zeroed again. Every stroke leaves the buffer at
// zero, so a kept one is ready as it is.
std::vector<std::uint8_t>& spareCoverage() {
  thread_local std::vector<std::uint8_t> spare;
  return spare;
}

std::vector<std::uint8_t> takeCoverage(size_t size) {
  std::vector<std::uint8_t>& spare = spareCoverage();
  if (spare.size() >= size) return std::exchange(spare, {});
  return std::vector<std::uint8_t>(size, 0);
}

void giveCoverage(std::vector<std::uint8_t> coverage) {
  std::vector<std::uint8_t>& spare = spareCoverage();
  if (coverage.size() > spare.size()) spare = std::move(coverage);
}

}  // namespace

// The blend of a stroke whose rows are blended straight from their coverage.
struct LineRaster::Direct {
  Blend blend;
};

std::unique_ptr<LineRaster> LineRaster::forPainter(QPainter& painter) {
  QImage* image = directImage(painter);
  if (image == nullptr) return nullptr;
  const QTransform t = painter.combinedTransform();
  if (t.type() > QTransform::TxScale || !(t.m11() > 0) || std::abs(t.m11() - t.m22()) > 1e-9) {
    return nullptr;
  }
  return std::unique_ptr<LineRaster>(new LineRaster(*image, t, t.m11()));
}

LineRaster::LineRaster(QImage& image, const QTransform& toDevice, double scale)
    : toDevice_(toDevice),
      scale_(scale),
      width_(image.width()),
      height_(image.height()),
      pixels_(image.bits()),
      stride_(image.bytesPerLine()),
      coverage_(
          takeCoverage(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()))) {}

LineRaster::~LineRaster() { giveCoverage(std::move(coverage_)); }

void LineRaster::stroke(const QPolygonF& polyline, double width, const QColor& color) {
  if (polyline.isEmpty() || !(width > 0) || color.alpha() == 0) return;
  const double half = width * scale_ / 2;
  const double reach = half + 0.5;
  points_.clear();
  for (const QPointF& p : polyline) points_.push_back(toDevice_.map(p));
  if (points_.size() == 1) {
    addSegment(points_.front(), points_.front(), half);
    fill(color);
    return;
  }
  const size_t n = points_.size() - 1;
  // A vertical one blends the middle of its rows from one profile (below).
  if (n == 1 && points_[0].x() != points_[1].x()) {
    strokeSegment(points_[0], points_[1], half, color);
    return;
  }
  boxes_.clear();
  for (size_t i = 0; i < n; ++i) boxes_.push_back(boxWithin(points_[i], points_[i + 1], reach));
  columns_.clear();
  spans_.clear();
  // The stretch from `from` to `to` of segment i's rows (upright) or columns (level) whose
  // centres lie along it, less those another part of the polyline reaches; none (from > to) where
  // fewer than `least` are left: a few are not worth the separate blend (the sides of a chip).
  const auto clearStretch = [&](size_t i, bool upright, int from, int to, int least) {
    const Touched& own = boxes_[i];
    for (size_t j = 0; j < n && to - from >= least; ++j) {
      if (j == i) continue;
      const Touched& other = boxes_[j];
      const int lo = upright ? other.top : other.first, hi = upright ? other.bottom : other.last;
      const bool meets = upright ? other.last >= own.first && other.first <= own.last
                                 : other.bottom >= own.top && other.top <= own.bottom;
      if (!meets || hi < from || lo > to) continue;
      if (lo <= from) {
        from = hi + 1;
      } else {
        to = lo - 1;  // past it, if it crosses the middle, the rest stays as usual
      }
    }
    return to - from < least ? std::pair(1, 0) : std::pair(from, to);
  };
  for (size_t i = 0; i < n; ++i) {
    const QPointF a = points_[i], b = points_[i + 1];
    const Touched& own = boxes_[i];
    int top = 1, bottom = 0, first = 1, last = 0;
    if (a.x() == b.x() && std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(b.y())) {
      // Upright: those rows share one coverage per column.
      const double ay = std::min(a.y(), b.y()), by = std::max(a.y(), b.y());
      std::tie(top, bottom) = clearStretch(i, true, ceilIn(ay - 0.5, 0, height_),
                                           floorIn(by - 0.5, -1, height_ - 1), 8);
      if (top <= bottom) columns_.push_back({top, bottom, own.first, own.last, a.x(), reach});
    } else if (a.y() == b.y() && std::isfinite(a.y()) && std::isfinite(a.x()) &&
               std::isfinite(b.x())) {
      // Level: those columns have one coverage down each row.
      const double ax = std::min(a.x(), b.x()), bx = std::max(a.x(), b.x());
      std::tie(first, last) = clearStretch(i, false, ceilIn(ax - 0.5, 0, width_),
                                           floorIn(bx - 0.5, -1, width_ - 1), 16);
      if (own.top > own.bottom) {
        first = 1;
        last = 0;
      }
      if (first <= last) spans_.push_back({own.top, own.bottom, first, last, a.y(), reach});
    }
    addSegment(a, b, half, top, bottom, first, last);
  }
  fill(color);
  blendSpans(color);
  blendColumns(color);
}

void LineRaster::stroke(const QPainterPath& path, double width, const QColor& color, double merge) {
  if (path.isEmpty() || !(width > 0) || color.alpha() == 0) return;
  const double half = width * scale_ / 2;
  // Flattened in device pixels, so the chords follow curves to within a fraction of a pixel.
  QList<QPolygonF> parts = path.toSubpathPolygons(toDevice_);
  if (merge > 0) {
    const double merge2 = merge * merge;
    for (QPolygonF& part : parts) {
      if (part.size() <= 2) continue;
      qsizetype kept = 1;
      for (qsizetype i = 1; i + 1 < part.size(); ++i) {
        const QPointF d = part[i] - part[kept - 1];
        if (d.x() * d.x() + d.y() * d.y() >= merge2) part[kept++] = part[i];
      }
      part[kept++] = part.back();
      part.resize(kept);
    }
  }
  if (parts.size() <= kMostLone &&
      std::all_of(parts.begin(), parts.end(), [](const QPolygonF& p) { return p.size() == 2; })) {
    QPointF a[kMostLone], b[kMostLone];
    for (qsizetype i = 0; i < parts.size(); ++i) {
      a[i] = parts[i][0];
      b[i] = parts[i][1];
    }
    strokeSegments(a, b, parts.size(), half, color);
    return;
  }
  for (const QPolygonF& part : parts) {
    if (part.isEmpty()) continue;
    if (part.size() == 1) addSegment(part.front(), part.front(), half);
    for (qsizetype i = 1; i < part.size(); ++i) addSegment(part[i - 1], part[i], half);
  }
  fill(color);
}

void LineRaster::stroke(const QLineF* lines, qsizetype count, double width, const QColor& color) {
  if (count <= 0 || !(width > 0) || color.alpha() == 0) return;
  const double half = width * scale_ / 2;
  if (count > kMostLone) {
    // Many pieces (the dashes of a line): one union of them all, as a path of them strokes.
    for (qsizetype i = 0; i < count; ++i) {
      addSegment(toDevice_.map(lines[i].p1()), toDevice_.map(lines[i].p2()), half);
    }
    fill(color);
    return;
  }
  QPointF a[kMostLone], b[kMostLone];
  for (qsizetype i = 0; i < count; ++i) {
    a[i] = toDevice_.map(lines[i].p1());
    b[i] = toDevice_.map(lines[i].p2());
  }
  strokeSegments(a, b, count, half, color);
}

void LineRaster::strokeDashed(const QPolygonF& polyline, double on, double period, double width,
                              const QColor& color) {
  double total = 0;
  for (qsizetype i = 1; i < polyline.size(); ++i) {
    total += QLineF(polyline[i - 1], polyline[i]).length();
  }
  const DashedRun run{polyline, 0};
  strokeDashed(&run, 1, total, on, period, width, color);
}

void LineRaster::strokeDashed(const DashedRun* runs, qsizetype count, double total, double on,
                              double period, double width, const QColor& color) {
  if (count <= 0 || !(width > 0) || color.alpha() == 0 || !(on > 0) || !(period > 0)) return;
  // Lengths in device pixels: the scale is the same on both axes, so these are the route's own
  // lengths scaled, and so are the dashes.
  Dashes dashes;
  dashes.on = on * scale_;
  dashes.period = period * scale_;
  dashes.total = total * scale_;
  if (!(dashes.total > 0) || !std::isfinite(dashes.total) || !(dashes.period > 0) ||
      !std::isfinite(dashes.period)) {
    return;
  }
  dashes.half = width * scale_ / 2;
  dashes.reach = dashes.half + 0.5;
  dashes.reach2 = dashes.reach * dashes.reach;
  dashes.inner2 = dashes.half > 0.5 ? (dashes.half - 0.5) * (dashes.half - 0.5) : -1;
  // Dashes finer than this are far beyond what a pixel shows: the line they make.
  const bool fine = dashes.total / dashes.period > 1e12;
  // Every segment in device pixels with where it starts along the route and what it can reach.
  struct Piece {
    QPointF from, to;
    double along, len;
  };
  std::vector<Piece> pieces;
  boxes_.clear();
  for (qsizetype r = 0; r < count; ++r) {
    const QPolygonF& points = runs[r].points;
    double along = runs[r].start * scale_;
    QPointF from = toDevice_.map(points.value(0));
    for (qsizetype i = 1; i < points.size(); ++i) {
      const QPointF to = toDevice_.map(points[i]);
      const double len = QLineF(from, to).length();
      if (len > 0 && std::isfinite(len)) {
        pieces.push_back({from, to, along, len});
        boxes_.push_back(boxWithin(from, to, dashes.reach));
      }
      along += len;
      from = to;
    }
  }
  dashes.premultiplied = qPremultiply(color.rgba());
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    if (fine) {
      addSegment(p.from, p.to, dashes.half);
    } else {
      addDashedSegment(p.from, p.to, p.along, p.len, dashes, i);
    }
  }
  fill(color);
}

// The pieces of the dashes on one segment of the polyline, which runs from `along` to
// `along + len` of it: each pixel within reach takes the coverage of its distance to the nearest
// piece, raised into the coverage so that the pieces of a dash that runs round a corner and its
// neighbours make one union.
void LineRaster::addDashedSegment(QPointF a, QPointF b, double along, double len, const Dashes& d,
                                  size_t self) {
  const Touched box = boxes_[self];
  if (box.last < box.first || box.bottom < box.top) return;
  const QPointF dir = (b - a) / len;
  // The piece of dash k on the segment, from s to e along it; none when s > e.
  const auto piece = [&](qint64 k, double& s, double& e) {
    const double start = static_cast<double>(k) * d.period;
    s = std::max(start - along, 0.0);
    e = std::min({start + d.on - along, len, d.total - along});
    return k >= 0 && start < d.total && s <= e;
  };
  // The squared distance along the segment from t to the nearest piece, or infinity.
  const auto gap2 = [&](double t) {
    const double tc = std::clamp(t, 0.0, len);
    const qint64 k = static_cast<qint64>(std::floor((along + tc) / d.period));
    double best = std::numeric_limits<double>::infinity();
    for (qint64 c = k - 1; c <= k + 1; ++c) {
      double s = 0, e = 0;
      if (!piece(c, s, e)) continue;
      const double g = t < s ? s - t : t > e ? t - e : 0;
      best = std::min(best, g * g);
    }
    return best;
  };
  // The same, quicker for a t on the segment: the nearest piece is the dash whose period holds t
  // (if it reaches the segment) or the next one (if it starts on it).
  const double perPeriod = 1 / d.period;
  const auto gapAlong2 = [&](double t) {
    if (!(t >= 0 && t <= len)) return gap2(t);
    const double u = along + t;  // never negative: the whole part is the period's number
    const double start = static_cast<double>(static_cast<qint64>(u * perPeriod)) * d.period;
    const double end = start + d.on;
    if (u <= end && u <= d.total && u >= start) return 0.0;
    double g = std::numeric_limits<double>::infinity();
    if (end >= along && start < d.total) g = u - std::min(end, d.total);
    const double next = start + d.period;
    if (next <= along + len && next < d.total) g = std::min(g, next - u);
    return g * g;
  };
  // Whether no other segment of the stroke reaches the rows and columns given: then a piece
  // there is the only part of the stroke its pixels take colour from.
  const auto alone = [&](int top, int bottom, int first, int last) {
    for (size_t i = 0; i < boxes_.size(); ++i) {
      const Touched& o = boxes_[i];
      if (i == self || o.last < o.first || o.bottom < o.top) continue;
      if (o.bottom >= top && o.top <= bottom && o.last >= first && o.first <= last) return false;
    }
    return true;
  };
  const bool level = a.y() == b.y(), upright = a.x() == b.x();
  if (level) {
    // Rows along a level segment: each piece's middle takes the row's coverage at once, only the
    // pixels about its ends are worked out one by one; the rows are blended in one go after.
    touched_.push_back(box);
    const double sign = dir.x();
    const qint64 first = static_cast<qint64>(std::floor(along / d.period));
    const qint64 last = static_cast<qint64>(std::floor((along + len) / d.period));
    // The dashes whose pieces reach the columns in the box.
    const double lo = (sign > 0 ? box.first - d.reach - a.x() : a.x() - box.last - 1 - d.reach);
    const double hi = (sign > 0 ? box.last + 1 + d.reach - a.x() : a.x() - box.first + d.reach);
    const qint64 from =
        std::max(first, static_cast<qint64>(std::floor((along + lo - d.on) / d.period)));
    const qint64 to = std::min(last, static_cast<qint64>(std::floor((along + hi) / d.period)));
    for (int y = box.top; y <= box.bottom; ++y) {
      const double outY = std::abs(y + 0.5 - a.y());
      if (outY >= d.reach) continue;
      std::uint8_t* row = coverage_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
      const std::uint8_t middle = coverageAt(d.reach, outY);
      const double outY2 = outY * outY;
      for (qint64 k = from; k <= to; ++k) {
        double s = 0, e = 0;
        if (!piece(k, s, e)) continue;
        const double x0 = sign > 0 ? a.x() + s : a.x() - e;
        const double x1 = sign > 0 ? a.x() + e : a.x() - s;
        // Columns whose centres lie within the piece, and those about its ends within reach.
        const int m0 = ceilIn(x0 - 0.5, box.first, box.last + 1);
        const int m1 = floorIn(x1 - 0.5, box.first - 1, box.last);
        if (m0 <= m1) raise(row + m0, m1 - m0 + 1, middle, width_ - m0);
        const int c0 = ceilIn(x0 - d.reach - 0.5, box.first, box.last + 1);
        const int c1 = floorIn(x1 + d.reach - 0.5, box.first - 1, box.last);
        const auto ends = [&](int from, int to) {
          for (int x = from; x <= to; ++x) {
            const double cx = x + 0.5;
            const double outX = cx < x0 ? x0 - cx : cx - x1;
            const std::uint8_t v =
                coverageAtSquared(d.reach, d.inner2, d.reach2, outX * outX + outY2);
            if (v > row[x]) row[x] = v;
          }
        };
        if (m0 <= m1) {
          ends(c0, std::min(c1, m0 - 1));
          ends(std::max(c0, m1 + 1), c1);
        } else {
          ends(c0, c1);
        }
      }
    }
    return;
  }
  if (upright) {
    // Rows of an upright segment, dash by dash. The rows across a piece's middle share one
    // coverage a column: where no other part of the stroke reaches them they are blended straight
    // from it, the rows about the piece's ends go through the coverage.
    std::uint8_t across[64] = {};
    const int columns = box.last - box.first + 1;
    const bool profile = columns <= 48;
    for (int x = 0; profile && x < columns; ++x) {
      across[x] = coverageAt(d.reach, std::abs(box.first + x + 0.5 - a.x()));
    }
    const double sign = dir.y();
    // Row y's centre lies t = (y + 0.5 - a.y) sign along the segment.
    const auto rowAt = [&](double t) { return a.y() + t * sign - 0.5; };
    // The rows from y0 to y1 through the coverage, each at its distance along the segment to the
    // piece from s to e.
    const auto throughCoverage = [&](int y0, int y1, double s, double e) {
      if (y0 > y1) return;
      touched_.push_back({y0, y1, box.first, box.last});
      for (int y = y0; y <= y1; ++y) {
        std::uint8_t* row = coverage_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        const double t = (y + 0.5 - a.y()) * sign;
        const double g = t < s ? s - t : t > e ? t - e : 0;
        if (!(g < d.reach)) continue;
        if (g == 0 && profile) {
          raise(row + box.first, columns, across, 0);
          continue;
        }
        for (int x = box.first; x <= box.last; ++x) {
          const double outX = x + 0.5 - a.x();
          const std::uint8_t v =
              coverageAtSquared(d.reach, d.inner2, d.reach2, outX * outX + g * g);
          if (v > row[x]) row[x] = v;
        }
      }
    };
    // The dashes whose pieces reach the rows of the box.
    const double tTop = (box.top - d.reach - a.y()) * sign;
    const double tBottom = (box.bottom + 1 + d.reach - a.y()) * sign;
    const double lo = std::min(tTop, tBottom), hi = std::max(tTop, tBottom);
    const qint64 from =
        std::max<qint64>(0, static_cast<qint64>(std::floor((along + lo - d.on) / d.period)));
    const qint64 to = static_cast<qint64>(std::floor((along + std::min(hi, len)) / d.period));
    for (qint64 k = from; k <= to; ++k) {
      double s = 0, e = 0;
      if (!piece(k, s, e)) continue;
      // The rows whose centres lie inside the piece, and those within reach of it, in screen
      // order.
      const double ys = rowAt(s), ye = rowAt(e);
      const int in0 = ceilIn(std::min(ys, ye), box.top, box.bottom + 1);
      const int in1 = floorIn(std::max(ys, ye), box.top - 1, box.bottom);
      const int out0 = ceilIn(std::min(ys, ye) - d.reach, box.top, box.bottom + 1);
      const int out1 = floorIn(std::max(ys, ye) + d.reach, box.top - 1, box.bottom);
      // The middle rows, a reach away from the segment's own ends, where it turns.
      const int mid0 =
          std::max(in0, ceilIn(std::min(a.y(), b.y()) + d.reach - 0.5, box.top, box.bottom + 1));
      const int mid1 =
          std::min(in1, floorIn(std::max(a.y(), b.y()) - d.reach - 0.5, box.top - 1, box.bottom));
      if (profile && mid0 <= mid1 && alone(mid0, mid1, box.first, box.last)) {
        Blend(d.premultiplied).rows(pixels_, stride_, mid0, mid1, box.first, across, columns);
        throughCoverage(out0, mid0 - 1, s, e);
        throughCoverage(mid1 + 1, out1, s, e);
      } else {
        throughCoverage(out0, out1, s, e);
      }
    }
    return;
  }
  // Slanted: along each row, only the pixels within reach of the segment's line, each with its
  // distance across the line and along it to the nearest piece.
  const double nx = -dir.y(), ny = dir.x();
  // A row's pixels span a short stretch along the segment, from lo to hi: most rows lie wholly
  // inside one piece (every pixel at no distance along) or wholly in a gap out of every piece's
  // reach (nothing to lay), and only the rest need each pixel's distance along. The margins keep
  // a pixel that rounding puts a hair the other side to the pixel-by-pixel answer.
  enum class Along { inside, outside, mixed };
  const auto rowAlong = [&](double lo, double hi) {
    if (!(lo >= 0 && hi <= len)) return Along::mixed;
    const double uLo = along + lo, uHi = along + hi;
    const qint64 k = static_cast<qint64>(uLo * perPeriod);
    if (static_cast<qint64>(uHi * perPeriod) != k) return Along::mixed;
    const double start = static_cast<double>(k) * d.period;
    const double end = start + d.on;
    const double cap = std::min(end, d.total);
    if (uLo >= start + 1e-9 && uHi <= cap - 1e-9) return Along::inside;
    if (!(uLo > cap)) return Along::mixed;
    // Past the piece, before the next: the nearest either can come is at the row's ends.
    double g = std::numeric_limits<double>::infinity();
    if (end >= along && start < d.total) g = uLo - cap;
    const double next = start + d.period;
    if (next <= along + len && next < d.total) g = std::min(g, next - uHi);
    return g >= d.reach + 1e-9 ? Along::outside : Along::mixed;
  };
  for (int y = box.top; y <= box.bottom; ++y) {
    std::uint8_t* row = coverage_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    const double cy = y + 0.5 - a.y();
    int x0 = box.first, x1 = box.last;
    if (std::abs(nx) > 1e-9) {
      // The columns whose centres lie within the reach across the line: (cx - a.x) nx + cy ny.
      const double mid = a.x() - cy * ny / nx;
      const double spread = std::abs(d.reach / nx);
      x0 = std::max(x0, ceilIn(mid - spread - 0.5, box.first, box.last + 1));
      x1 = std::min(x1, floorIn(mid + spread - 0.5, box.first - 1, box.last));
    }
    if (x0 > x1) continue;
    const double t0 = (x0 + 0.5 - a.x()) * dir.x() + cy * dir.y();
    const double t1 = (x1 + 0.5 - a.x()) * dir.x() + cy * dir.y();
    const Along kind = rowAlong(std::min(t0, t1), std::max(t0, t1));
    if (kind == Along::outside) continue;
    touched_.push_back({y, y, x0, x1});
    for (int x = x0; x <= x1; ++x) {
      const double cx = x + 0.5 - a.x();
      const double across = cx * nx + cy * ny;
      const double a2 = across * across;
      if (!(a2 < d.reach2)) continue;
      const double g2 = kind == Along::inside ? 0.0 : gapAlong2(cx * dir.x() + cy * dir.y());
      const std::uint8_t v = coverageAtSquared(d.reach, d.inner2, d.reach2, a2 + g2);
      if (v > row[x]) row[x] = v;
    }
  }
}

void LineRaster::strokeSegments(const QPointF* a, const QPointF* b, qsizetype count, double half,
                                const QColor& color) {
  // Segments that lie further apart than twice the reach share no pixel (a route whose middle
  // runs out of view leaves its two ends), so each goes straight into the pixels.
  const double gap = 2 * (half + 0.5);
  bool apart = true;
  for (qsizetype i = 0; apart && i < count; ++i) {
    for (qsizetype j = 0; apart && j < i; ++j) apart = segmentsApart(a[i], b[i], a[j], b[j], gap);
  }
  if (apart) {
    for (qsizetype i = 0; i < count; ++i) strokeSegment(a[i], b[i], half, color);
    return;
  }
  for (qsizetype i = 0; i < count; ++i) addSegment(a[i], b[i], half);
  fill(color);
}

void LineRaster::fillRoundedRect(const QRectF& rect, double radius, const QColor& color) {
  const QRectF r = toDevice_.mapRect(rect).normalized();
  double round = radius * scale_;
  if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.right()) ||
      !std::isfinite(r.bottom()) || !std::isfinite(round) || r.isEmpty() || color.alpha() == 0) {
    return;
  }
  if (r.bottom() + 0.5 < 0 || r.top() - 0.5 > height_ || r.right() + 0.5 < 0 ||
      r.left() - 0.5 > width_) {
    return;
  }
  const double left = r.left(), right = r.right(), top = r.top(), bottom = r.bottom();
  const double halfW = r.width() / 2, halfH = r.height() / 2;
  round = std::clamp(round, 0.0, std::min(halfW, halfH));
  // Corners of less than half a pixel show as square ones.
  if (round < 0.5) round = 0;
  const double cx = r.center().x(), cy = r.center().y();
  // The box less the corners' radius: a corner's pixel centre lies `round` plus its distance
  // from it outside the edge.
  const double innerW = halfW - round, innerH = halfH - round;
  // The share of the pixel about p that lies between lo and hi.
  const auto overlap = [](double lo, double hi, double p) {
    return std::clamp(std::min(hi, p + 0.5) - std::max(lo, p - 0.5), 0.0, 1.0);
  };
  const auto level = [](double cover) {
    return cover <= 0 ? 0u : cover >= 1 ? 255u : static_cast<std::uint32_t>(cover * 255 + 0.5);
  };
  const Blend blend(qPremultiply(color.rgba()));
  const int y0 = floorIn(top - 0.5, 0, height_ - 1), y1 = ceilIn(bottom - 0.5, 0, height_ - 1);
  const int x0 = floorIn(left - 0.5, 0, width_ - 1), x1 = ceilIn(right - 0.5, 0, width_ - 1);
  // The columns wholly inside across, and of those the ones clear of the corners: a row between
  // the corners, or a row's part between them, has one coverage there.
  const int s0 = std::max(x0, ceilIn(left, 0, width_));
  const int s1 = std::min(x1, floorIn(right - 1, -1, width_ - 1));
  const int m0 = std::max(s0, ceilIn(cx - innerW - 0.5, 0, width_));
  const int m1 = std::min(s1, floorIn(cx + innerW - 0.5, -1, width_ - 1));
  for (int y = y0; y <= y1; ++y) {
    const double py = y + 0.5;
    const double dy = std::abs(py - cy) - innerH;
    const double down = overlap(top, bottom, py);
    auto* pixels = reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<qsizetype>(y) * stride_);
    const auto edge = [&](int from, int to) {
      for (int x = from; x <= to; ++x) {
        const double px = x + 0.5;
        const double dx = std::abs(px - cx) - innerW;
        // In a corner, from the distance to its arc; elsewhere the share of the pixel inside.
        const double cover = round > 0 && dx > 0 && dy > 0
                                 ? 0.5 + round - std::sqrt(dx * dx + dy * dy)
                                 : overlap(left, right, px) * down;
        const std::uint32_t v = level(cover);
        if (v != 0) pixels[x] = blend.pixel(pixels[x], v);
      }
    };
    const int evenFrom = dy <= 0 ? s0 : m0, evenTo = dy <= 0 ? s1 : m1;
    if (evenFrom > evenTo) {
      edge(x0, x1);
      continue;
    }
    edge(x0, evenFrom - 1);
    blend.even(pixels + evenFrom, evenTo - evenFrom + 1, level(down));
    edge(evenTo + 1, x1);
  }
}

void LineRaster::strokeRoundedRect(const QRectF& rect, double radius, double width,
                                   const QColor& color) {
  const QRectF r = toDevice_.mapRect(rect).normalized();
  const double half = width * scale_ / 2;
  double round = radius * scale_;
  if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.right()) ||
      !std::isfinite(r.bottom()) || !std::isfinite(round) || !(half > 0) || !std::isfinite(half) ||
      color.alpha() == 0) {
    return;
  }
  const double reach = half + 0.5;
  const double left = r.left(), right = r.right(), top = r.top(), bottom = r.bottom();
  if (bottom + reach < 0 || top - reach > height_ || right + reach < 0 || left - reach > width_) {
    return;
  }
  round = std::clamp(round, 0.0, std::min(r.width(), r.height()) / 2);
  const double cx = r.center().x(), cy = r.center().y();
  const double innerW = r.width() / 2 - round, innerH = r.height() / 2 - round;
  // The distance of a pixel centre from the outline: from the rounded box's signed distance,
  // outside and inside alike.
  const auto distance = [&](double px, double py) {
    const double qx = std::abs(px - cx) - innerW, qy = std::abs(py - cy) - innerH;
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    const double out = std::sqrt(ox * ox + oy * oy);
    return std::abs(out + std::min(std::max(qx, qy), 0.0) - round);
  };
  const Blend blend(qPremultiply(color.rgba()));
  const int y0 = floorIn(top - reach, 0, height_ - 1), y1 = ceilIn(bottom + reach, 0, height_ - 1);
  const int x0 = floorIn(left - reach, 0, width_ - 1), x1 = ceilIn(right + reach, 0, width_ - 1);
  // The columns near the left and right sides; between them a row clear of the top and bottom
  // sides and of the corners has nothing to draw.
  const int l1 = ceilIn(left + reach, x0, x1 + 1), r0 = floorIn(right - reach, x0 - 1, x1);
  const auto run = [&](std::uint32_t* pixels, double py, int from, int to) {
    for (int x = from; x <= to; ++x) {
      const std::uint8_t v = coverageAt(reach, distance(x + 0.5, py));
      if (v != 0) pixels[x] = blend.pixel(pixels[x], v);
    }
  };
  for (int y = y0; y <= y1; ++y) {
    auto* pixels = reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<qsizetype>(y) * stride_);
    const double py = y + 0.5;
    const bool sides = std::abs(py - cy) <= innerH && py - top >= reach && bottom - py >= reach;
    if (sides && l1 <= r0) {
      run(pixels, py, x0, l1);
      run(pixels, py, r0, x1);
    } else {
      run(pixels, py, x0, x1);
    }
  }
}

void LineRaster::fillTriangle(QPointF a, QPointF b, QPointF c, const QColor& color) {
  const QPointF p[3] = {toDevice_.map(a), toDevice_.map(b), toDevice_.map(c)};
  for (const QPointF& q : p) {
    if (!std::isfinite(q.x()) || !std::isfinite(q.y())) return;
  }
  const double area =
      (p[1].x() - p[0].x()) * (p[2].y() - p[0].y()) - (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
  if (!(std::abs(area) > 1e-9) || color.alpha() == 0) return;
  // Each edge's outward distance, ex * (x - fx) + ey * (y - fy): taken from a point of the edge,
  // so that a triangle moved by whole pixels covers its pixels as before, bit for bit.
  double ex[3], ey[3], fx[3], fy[3];
  for (int i = 0; i < 3; ++i) {
    const QPointF& from = p[i];
    const QPointF& to = p[(i + 1) % 3];
    const double dx = to.x() - from.x(), dy = to.y() - from.y();
    const double length = std::hypot(dx, dy);
    if (!(length > 0)) return;
    // Outward: to the right of an edge walked counter-clockwise on screen (area > 0 there).
    const double sign = area > 0 ? 1 : -1;
    ex[i] = sign * dy / length;
    ey[i] = -sign * dx / length;
    fx[i] = from.x();
    fy[i] = from.y();
  }
  const double left = std::min({p[0].x(), p[1].x(), p[2].x()}) - 0.5;
  const double right = std::max({p[0].x(), p[1].x(), p[2].x()}) + 0.5;
  const double top = std::min({p[0].y(), p[1].y(), p[2].y()}) - 0.5;
  const double bottom = std::max({p[0].y(), p[1].y(), p[2].y()}) + 0.5;
  if (bottom < 0 || top > height_ || right < 0 || left > width_) return;
  const int x0 = floorIn(left, 0, width_ - 1), x1 = ceilIn(right, 0, width_ - 1);
  const int y0 = floorIn(top, 0, height_ - 1), y1 = ceilIn(bottom, 0, height_ - 1);
  const Blend blend(qPremultiply(color.rgba()));
  for (int y = y0; y <= y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<qsizetype>(y) * stride_);
    const double cy = y + 0.5;
    for (int x = x0; x <= x1; ++x) {
      const double cx = x + 0.5;
      double outside = -1e300;
      for (int i = 0; i < 3; ++i)
        outside = std::max(outside, ex[i] * (cx - fx[i]) + ey[i] * (cy - fy[i]));
      const std::uint8_t v = coverageAt(0.5, outside);
      if (v != 0) row[x] = blend.pixel(row[x], v);
    }
  }
}

void LineRaster::fillConvex(const QPolygonF& polygon, const QColor& color) {
  std::vector<QPointF> p;
  p.reserve(static_cast<size_t>(polygon.size()));
  for (const QPointF& q : polygon) {
    const QPointF d = toDevice_.map(q);
    if (!std::isfinite(d.x()) || !std::isfinite(d.y())) return;
    // A closing point that repeats the first, and repeated points, make no edge.
    if (!p.empty() && (d == p.back() || (d == p.front() && &q == &polygon.back()))) continue;
    p.push_back(d);
  }
  const size_t n = p.size();
  if (n < 3 || color.alpha() == 0) return;
  double area = 0;
  for (size_t i = 0; i < n; ++i) {
    const QPointF& a = p[i];
    const QPointF& b = p[(i + 1) % n];
    area += a.x() * b.y() - b.x() * a.y();
  }
  if (!(std::abs(area) > 1e-9)) return;
  const double sign = area > 0 ? 1 : -1;
  // Each edge's outward distance, ex * x + ey * y + e0, as fillTriangle has it.
  std::vector<double> ex(n), ey(n), e0(n);
  for (size_t i = 0; i < n; ++i) {
    const QPointF& from = p[i];
    const QPointF& to = p[(i + 1) % n];
    const QPointF& next = p[(i + 2) % n];
    const double dx = to.x() - from.x(), dy = to.y() - from.y();
    // Convex: every corner turns the same way (or not at all).
    if (sign * (dx * (next.y() - to.y()) - dy * (next.x() - to.x())) < -1e-9) return;
    const double length = std::hypot(dx, dy);
    if (!(length > 0)) return;
    ex[i] = sign * dy / length;
    ey[i] = -sign * dx / length;
    e0[i] = -(ex[i] * from.x() + ey[i] * from.y());
  }
  double left = p[0].x(), right = left, top = p[0].y(), bottom = top;
  for (const QPointF& q : p) {
    left = std::min(left, q.x());
    right = std::max(right, q.x());
    top = std::min(top, q.y());
    bottom = std::max(bottom, q.y());
  }
  if (bottom + 0.5 < 0 || top - 0.5 > height_ || right + 0.5 < 0 || left - 0.5 > width_) return;
  const int x0 = floorIn(left - 0.5, 0, width_ - 1), x1 = ceilIn(right + 0.5, 0, width_ - 1);
  const int y0 = floorIn(top - 0.5, 0, height_ - 1), y1 = ceilIn(bottom + 0.5, 0, height_ - 1);
  const Blend blend(qPremultiply(color.rgba()));
  for (int y = y0; y <= y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<qsizetype>(y) * stride_);
    const double cy = y + 0.5;
    // Along a row every edge's distance is linear in x: the centres within half a pixel inside
    // all edges are wholly covered, those beyond half a pixel outside any edge not at all.
    double anyLo = x0, anyHi = x1 + 1.0, fullLo = x0, fullHi = x1 + 1.0;
    for (size_t i = 0; i < n; ++i) {
      const double c = ey[i] * cy + e0[i];
      if (ex[i] > 1e-12) {
        anyHi = std::min(anyHi, (0.5 - c) / ex[i]);
        fullHi = std::min(fullHi, (-0.5 - c) / ex[i]);
      } else if (ex[i] < -1e-12) {
        anyLo = std::max(anyLo, (0.5 - c) / ex[i]);
        fullLo = std::max(fullLo, (-0.5 - c) / ex[i]);
      } else {
        if (c >= 0.5) anyHi = anyLo - 1;
        if (c > -0.5) fullHi = fullLo - 1;
      }
    }
    const int a0 = std::max(x0, ceilIn(anyLo - 0.5, x0, x1 + 1) - 1);
    const int a1 = std::min(x1, floorIn(anyHi - 0.5, x0 - 1, x1) + 1);
    int f0 = ceilIn(fullLo - 0.5, x0, x1 + 1), f1 = floorIn(fullHi - 0.5, x0 - 1, x1);
    if (f0 > f1) {
      f0 = a1 + 1;
      f1 = a1;
    }
    const auto edge = [&](int from, int to) {
      for (int x = from; x <= to; ++x) {
        const double cx = x + 0.5;
        double outside = -1e300;
        for (size_t i = 0; i < n; ++i) outside = std::max(outside, ex[i] * cx + ey[i] * cy + e0[i]);
        const std::uint8_t v = coverageAt(0.5, outside);
        if (v != 0) row[x] = blend.pixel(row[x], v);
      }
    };
    edge(a0, std::min(a1, f0 - 1));
    if (f0 <= f1) blend.even(row + f0, f1 - f0 + 1, 255);
    edge(std::max(a0, f1 + 1), a1);
  }
}

namespace {

// An ellipse in device pixels, with the distance of a point from its edge (negative inside),
// estimated as the value of its equation over the length of its gradient.
struct Ellipse {
  double cx, cy, a, b;

  double distance(double x, double y) const {
    const double dx = x - cx, dy = y - cy;
    const double u = dx / a, v = dy / b;
    const double k = std::sqrt(u * u + v * v);
    const double gx = dx / (a * a), gy = dy / (b * b);
    const double g = std::sqrt(gx * gx + gy * gy);
    if (!(g > 0)) return -std::min(a, b);
    return (k - 1) * k / g;
  }
  // The distance to the nearest point of the ellipse found by a few steps of the evolute
  // iteration, for a pen wide enough that the estimate above would stray at its edges.
  double exactDistance(double x, double y) const {
    const double px = std::abs(x - cx), py = std::abs(y - cy);
    double tx = 0.70710678, ty = 0.70710678;
    for (int i = 0; i < 3; ++i) {
      const double ex = (a * a - b * b) * tx * tx * tx / a;
      const double ey = (b * b - a * a) * ty * ty * ty / b;
      const double rx = a * tx - ex, ry = b * ty - ey;
      const double qx = px - ex, qy = py - ey;
      const double r = std::sqrt(rx * rx + ry * ry), q = std::sqrt(qx * qx + qy * qy);
      if (!(q > 0)) break;
      tx = std::clamp((qx * r / q + ex) / a, 0.0, 1.0);
      ty = std::clamp((qy * r / q + ey) / b, 0.0, 1.0);
      const double t = std::sqrt(tx * tx + ty * ty);
      tx /= t;
      ty /= t;
    }
    const double dx = px - a * tx, dy = py - b * ty;
    const double d = std::sqrt(dx * dx + dy * dy);
    const double u = px / a, v = py / b;
    return u * u + v * v < 1 ? -d : d;
  }
  // The smallest radius of curvature, at the ends of the long axis.
  double bend() const { return std::min(a, b) * std::min(a, b) / std::max(a, b); }
  // The columns whose centres lie inside the ellipse of the half axes grown by `d` on the row
  // through y, as a pair of x; none (first > second) where the row misses it.
  std::pair<double, double> across(double y, double d) const {
    const double ra = a + d, rb = b + d;
    if (!(ra > 0) || !(rb > 0)) return {1, 0};
    const double v = (y - cy) / rb;
    if (v * v >= 1) return {1, 0};
    const double h = ra * std::sqrt(1 - v * v);
    return {cx - h, cx + h};
  }
};

}  // namespace

void LineRaster::fillEllipse(const QRectF& rect, const QColor& color) {
  const QRectF r = toDevice_.mapRect(rect).normalized();
  if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.right()) ||
      !std::isfinite(r.bottom()) || r.isEmpty() || color.alpha() == 0) {
    return;
  }
  if (r.bottom() + 1 < 0 || r.top() - 1 > height_ || r.right() + 1 < 0 || r.left() - 1 > width_) {
    return;
  }
  const Ellipse e{r.center().x(), r.center().y(), r.width() / 2, r.height() / 2};
  const bool sharp = e.bend() < 0.5;
  const Blend blend(qPremultiply(color.rgba()));
  const int y0 = floorIn(r.top() - 1, 0, height_ - 1), y1 = ceilIn(r.bottom() + 1, 0, height_ - 1);
  for (int y = y0; y <= y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<qsizetype>(y) * stride_);
    const double cy = y + 0.5;
    const auto [lo, hi] = e.across(cy, 1);
    if (lo > hi) continue;
    const int a0 = floorIn(lo - 0.5, 0, width_ - 1), a1 = ceilIn(hi - 0.5, 0, width_ - 1);
    // Well inside, every pixel is covered.
    auto [flo, fhi] = e.across(cy, -1.5);
    int f0 = a1 + 1, f1 = a1;
    if (flo <= fhi) {
      f0 = std::max(a0, ceilIn(flo - 0.5, 0, width_));
      f1 = std::min(a1, floorIn(fhi - 0.5, -1, width_ - 1));
    }
    const auto edge = [&](int from, int to) {
      for (int x = from; x <= to; ++x) {
        const double d = sharp ? e.exactDistance(x + 0.5, cy) : e.distance(x + 0.5, cy);
        const std::uint8_t v = coverageAt(0.5, d);
        if (v != 0) row[x] = blend.pixel(row[x], v);
      }
    };
    if (f0 > f1) {
      edge(a0, a1);
      continue;
    }
    edge(a0, f0 - 1);
    blend.even(row + f0, f1 - f0 + 1, 255);
    edge(f1 + 1, a1);
  }
}

void LineRaster::strokeEllipse(const QRectF& rect, double width, const QColor& color) {
  const QRectF r = toDevice_.mapRect(rect).normalized();
  const double half = width * scale_ / 2;
  if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.right()) ||
      !std::isfinite(r.bottom()) || !(half > 0) || !std::isfinite(half) || color.alpha() == 0) {
    return;
  }
  const double reach = half + 0.5;
  if (r.bottom() + reach < 0 || r.top() - reach > height_ || r.right() + reach < 0 ||
      r.left() - reach > width_) {
    return;
  }
  const Ellipse e{r.center().x(), r.center().y(), r.width() / 2, r.height() / 2};
  if (!(e.a > 0) || !(e.b > 0)) return;
  // A small ellipse has no hole worth finding; the estimate of the distance strays where the pen
  // is wide or reaches past the centre of the sharpest bend.
  enum class Hole { none, shrunk, searched };
  const Hole hole = std::min(e.a, e.b) <= 2 * reach + 2 ? Hole::none
                    : e.bend() >= reach + 1.5           ? Hole::shrunk
                                                        : Hole::searched;
  const bool wide = reach > 1.5 || e.bend() < reach;
  const Blend blend(qPremultiply(color.rgba()));
  const int y0 = floorIn(r.top() - reach - 1, 0, height_ - 1);
  const int y1 = ceilIn(r.bottom() + reach + 1, 0, height_ - 1);
  for (int y = y0; y <= y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<qsizetype>(y) * stride_);
    const double cy = y + 0.5;
    const auto [lo, hi] = e.across(cy, reach + 1);
    if (lo > hi) continue;
    const int a0 = floorIn(lo - 0.5, 0, width_ - 1), a1 = ceilIn(hi - 0.5, 0, width_ - 1);
    // The hole inside the pen has nothing to draw. Where the ellipse bends gently it holds the
    // ellipse shrunk by more than the reach; where the pen reaches near the centre of its
    // sharpest bend, the hole is where the distance stays beyond the reach, which inside a
    // convex curve falls along a row from its middle outwards: found by halving.
    int h0 = a1 + 1, h1 = a1;
    if (hole == Hole::shrunk) {
      const auto [hlo, hhi] = e.across(cy, -reach - 1.5);
      if (hlo <= hhi) {
        h0 = std::max(a0, ceilIn(hlo - 0.5, 0, width_));
        h1 = std::min(a1, floorIn(hhi - 0.5, -1, width_ - 1));
      }
    } else if (hole == Hole::searched && -e.exactDistance(e.cx, cy) > reach + 0.5) {
      double in = e.cx, out = e.cx + e.a;
      for (int i = 0; i < 12; ++i) {
        const double mid = (in + out) / 2;
        (-e.exactDistance(mid, cy) > reach + 0.5 ? in : out) = mid;
      }
      h0 = std::max(a0, ceilIn(2 * e.cx - in - 0.5, 0, width_));
      h1 = std::min(a1, floorIn(in - 0.5, -1, width_ - 1));
    }
    const auto ring = [&](int from, int to) {
      for (int x = from; x <= to; ++x) {
        const double d = wide ? e.exactDistance(x + 0.5, cy) : e.distance(x + 0.5, cy);
        const std::uint8_t v = coverageAt(reach, std::abs(d));
        if (v != 0) row[x] = blend.pixel(row[x], v);
      }
    };
    if (h0 > h1) {
      ring(a0, a1);
    } else {
      ring(a0, h0 - 1);
      ring(h1 + 1, a1);
    }
  }
}

void LineRaster::fillDots(const std::vector<QPointF>& centres, double radius, const QColor& color) {
  const double r = radius * scale_;
  if (!(r > 0) || !std::isfinite(r) || color.alpha() == 0) return;
  const Blend blend(qPremultiply(color.rgba()));
  const double reach = r + 0.5;
  for (const QPointF& centre : centres) {
    const QPointF c = toDevice_.map(centre);
    if (!(c.x() + reach > 0 && c.x() - reach < width_ && c.y() + reach > 0 &&
          c.y() - reach < height_)) {
      continue;
    }
    const int x0 = floorIn(c.x() - reach, 0, width_ - 1), x1 = ceilIn(c.x() + reach, 0, width_ - 1);
    const int y0 = floorIn(c.y() - reach, 0, height_ - 1),
              y1 = ceilIn(c.y() + reach, 0, height_ - 1);
    for (int y = y0; y <= y1; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<qsizetype>(y) * stride_);
      const double dy = y + 0.5 - c.y();
      for (int x = x0; x <= x1; ++x) {
        const double dx = x + 0.5 - c.x();
        const std::uint8_t v = coverageAt(reach, std::sqrt(dx * dx + dy * dy));
        if (v != 0) row[x] = blend.pixel(row[x], v);
      }
    }
  }
}

void LineRaster::fillSector(QPointF centre, double inner, double outer, double from, double to,
                            double round, const QColor& color) {
  const Direct direct{Blend(qPremultiply(color.rgba()))};
  direct_ = &direct;
  addSector(centre, inner, outer, from, to, round);
  direct_ = nullptr;
}

void LineRaster::strokeSegment(QPointF a, QPointF b, double half, const QColor& color) {
  // Nothing else of the stroke reaches its rows, so those between its ends need no union.
  const Direct direct{Blend(qPremultiply(color.rgba()))};
  direct_ = &direct;
  addSegment(a, b, half);
  direct_ = nullptr;
  fill(color);
}

void LineRaster::fillRings(QPointF centre, const std::vector<Ring>& rings) {
  const QPointF c = toDevice_.map(centre);
  if (!std::isfinite(c.x()) || !std::isfinite(c.y())) return;
  // Each ring as fillSector has it: covered by half a pixel beyond its radii.
  struct Each {
    double innerEdge;
    double inner;
    double outer;
    Blend blend;
    bool opaque;
  };
  std::vector<Each> each;
  each.reserve(rings.size());
  double ro = 0, ri = std::numeric_limits<double>::infinity();
  for (const Ring& ring : rings) {
    const double inner = ring.inner * scale_, outer = ring.outer * scale_;
    if (!std::isfinite(inner) || !std::isfinite(outer) || inner < 0 || !(outer > inner)) continue;
    each.push_back({inner > 0 ? inner : -std::numeric_limits<double>::infinity(), inner, outer,
                    Blend(qPremultiply(ring.color.rgba())), ring.color.alpha() == 255});
    ro = std::max(ro, outer + 0.5);
    ri = std::min(ri, std::max(0.0, inner - 0.5));
  }
  if (each.empty()) return;
  // Radii where one opaque ring covers wholly and no ring after it reaches: its colour is what
  // those pixels become. The widest such stretch, if any.
  double plainIn = 1, plainOut = 0;
  const Each* plain = nullptr;
  for (size_t k = 0; k < each.size(); ++k) {
    if (!each[k].opaque) continue;
    double lo = each[k].inner > 0 ? each[k].inner + 0.5 : 0, hi = each[k].outer - 0.5;
    for (size_t j = k + 1; j < each.size() && lo < hi; ++j) {
      const double zlo = each[j].inner > 0 ? each[j].inner - 0.5 : -1, zhi = each[j].outer + 0.5;
      if (zhi <= lo || zlo >= hi) continue;
      // What is left on either side; the wider of the two.
      if (zlo - lo >= hi - zhi) {
        hi = zlo;
      } else {
        lo = zhi;
      }
    }
    if (hi - lo > plainOut - plainIn) {
      plainIn = lo;
      plainOut = hi;
      plain = &each[k];
    }
  }
  if (c.y() - ro > height_ || c.y() + ro < 0 || c.x() - ro > width_ || c.x() + ro < 0) return;
  const int y0 = floorIn(c.y() - ro, 0, height_ - 1), y1 = ceilIn(c.y() + ro, 0, height_ - 1);
  for (int y = y0; y <= y1; ++y) {
    const double vy = y + 0.5 - c.y();
    if (std::abs(vy) >= ro) continue;
    const double vy2 = vy * vy;
    auto* pixels = reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<qsizetype>(y) * stride_);
    // The offsets within reach of the rings on this row, and those of the plain stretch, each on
    // the left and on the right of the centre.
    const double xo = std::sqrt(ro * ro - vy2);
    const double xi = std::abs(vy) < ri ? std::sqrt(ri * ri - vy2) : 0;
    double po = -1, pi = 0;
    if (plain != nullptr && std::abs(vy) < plainOut) {
      po = std::sqrt(plainOut * plainOut - vy2);
      pi = std::abs(vy) < plainIn ? std::sqrt(plainIn * plainIn - vy2) : 0;
    }
    const auto rings = [&](int from, int to) {
      for (int x = from; x <= to; ++x) {
        const double vx = x + 0.5 - c.x();
        const double d = std::sqrt(vx * vx + vy2);
        std::uint32_t p = pixels[x];
        for (const Each& e : each) {
          const double cover = 0.5 - std::max(e.innerEdge - d, d - e.outer);
          if (cover <= 0) continue;
          p = e.blend.pixel(p, cover >= 1 ? 255 : static_cast<std::uint32_t>(cover * 255 + 0.5));
        }
        pixels[x] = p;
      }
    };
    int done = -1;
    // Offsets from `from` to `to`, of which those from plainFrom to plainTo are plain.
    const auto span = [&](double from, double to, double plainFrom, double plainTo) {
      const int xa = std::max(done + 1, ceilIn(c.x() + from - 0.5, 0, width_));
      const int xb = floorIn(c.x() + to - 0.5, -1, width_ - 1);
      if (xa > xb) return;
      done = xb;
      int pa = xb + 1, pb = xb;
      if (po >= 0) {
        pa = std::max(xa, ceilIn(c.x() + plainFrom - 0.5, 0, width_));
        pb = std::min(xb, floorIn(c.x() + plainTo - 0.5, -1, width_ - 1));
      }
      if (pa > pb) {
        rings(xa, xb);
        return;
      }
      rings(xa, pa - 1);
      plain->blend.whole(pixels + pa, pb - pa + 1);
      rings(pb + 1, xb);
    };
    span(-xo, -xi, -po, -pi);
    span(xi, xo, pi, po);
  }
}

LineRaster::Touched LineRaster::boxWithin(QPointF a, QPointF b, double reach) const {
  if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) ||
      !std::isfinite(b.y())) {
    return {1, 0, 1, 0};
  }
  const double ax = std::min(a.x(), b.x()), bx = std::max(a.x(), b.x());
  const double ay = std::min(a.y(), b.y()), by = std::max(a.y(), b.y());
  return {floorIn(ay - reach - 0.5, -1, height_ - 1) + 1, ceilIn(by + reach - 0.5, 0, height_) - 1,
          floorIn(ax - reach - 0.5, -1, width_ - 1) + 1, ceilIn(bx + reach - 0.5, 0, width_) - 1};
}

void LineRaster::touch(int y, int first, int last) { touched_.push_back({y, y, first, last}); }

void LineRaster::addSegment(QPointF a, QPointF b, double half, int skipTop, int skipBottom,
                            int skipLeft, int skipRight) {
  if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) ||
      !std::isfinite(b.y())) {
    return;
  }
  // Pixels whose centre lies within half + 0.5 of the segment get some coverage; those within
  // half - 0.5 get all of it.
  const double reach = half + 0.5;
  const double reach2 = reach * reach;
  const double inner2 = half > 0.5 ? (half - 0.5) * (half - 0.5) : -1;
  const double top = std::min(a.y(), b.y()) - reach;
  const double bottom = std::max(a.y(), b.y()) + reach;
  const double left = std::min(a.x(), b.x()) - reach;
  const double right = std::max(a.x(), b.x()) + reach;
  if (bottom < 0 || top > height_ || right < 0 || left > width_) return;
  const double dx = b.x() - a.x(), dy = b.y() - a.y();

  if (dx == 0 || dy == 0) {
    // Axis-aligned, as every bar-view route is. A pixel's distance to the segment comes from how
    // far its centre lies outside the segment's span in x and in y. The rows whose centres lie
    // inside the y span (all of a vertical run's middle) share one coverage per column, the
    // columns inside the x span (all of a horizontal run's middle) one per row.
    const double ax = std::min(a.x(), b.x()), bx = std::max(a.x(), b.x());
    const double ay = std::min(a.y(), b.y()), by = std::max(a.y(), b.y());
    // Only the rows and columns whose centres lie within the reach: the box is blended as a
    // whole, and a row of no coverage along a long horizontal run is many empty pixels.
    const Touched box = boxWithin(a, b, reach);
    const int x0 = box.first, x1 = box.last, y0 = box.top, y1 = box.bottom;
    if (x1 < x0 || y1 < y0) return;
    // Columns x with ax <= x + 0.5 <= bx.
    const int m0 = ceilIn(ax - 0.5, x0, x1 + 1);
    const int m1 = floorIn(bx - 0.5, x0 - 1, x1);
    const auto outside = [&](int x) {
      const double cx = x + 0.5;
      return cx < ax ? ax - cx : cx > bx ? cx - bx : 0.0;
    };
    // Only a run that spans rows shares a profile; along a horizontal one at most one row's
    // centre lies on it.
    const bool tall = by - ay >= 1;
    if (tall) {
      profile_.assign(static_cast<size_t>(x1 - x0 + 1 + 16), 0);
      for (int x = x0; x <= x1; ++x) {
        profile_[static_cast<size_t>(x - x0)] = coverageAt(reach, outside(x));
      }
    }
    for (int y = y0; y <= y1; ++y) {
      if (y == skipTop && skipTop <= skipBottom) {
        y = skipBottom;  // blended by blendColumns
        continue;
      }
      const double cy = y + 0.5;
      const double outY = cy < ay ? ay - cy : cy > by ? cy - by : 0;
      std::uint8_t* row = coverage_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
      if (outY == 0 && tall) {
        raise(row + x0, x1 - x0 + 1, profile_.data(), width_ - x0);
        continue;
      }
      if (outY >= reach) continue;
      const auto corner = [&](int from, int to) {
        for (int x = from; x <= to; ++x) {
          const double outX = outside(x);
          const std::uint8_t v =
              coverageAt(reach, outY == 0 ? outX : std::sqrt(outX * outX + outY * outY));
          if (v > row[x]) row[x] = v;
        }
      };
      corner(x0, std::min(x1, m0 - 1));
      const std::uint8_t middle = coverageAt(reach, outY);
      if (skipLeft <= skipRight) {
        // The columns from skipLeft to skipRight are blended by blendSpans.
        if (m0 < skipLeft) raise(row + m0, skipLeft - m0, middle, width_ - m0);
        if (skipRight < m1)
          raise(row + skipRight + 1, m1 - skipRight, middle, width_ - skipRight - 1);
      } else if (m0 <= m1) {
        raise(row + m0, m1 - m0 + 1, middle, width_ - m0);
      }
      corner(std::max(x0, m1 + 1), x1);
    }
    if (skipTop <= skipBottom && skipTop >= y0 && skipBottom <= y1) {
      if (y0 < skipTop) touched_.push_back({y0, skipTop - 1, x0, x1});
      if (skipBottom < y1) touched_.push_back({skipBottom + 1, y1, x0, x1});
    } else if (skipLeft <= skipRight) {
      if (x0 < skipLeft) even_.push_back({y0, y1, x0, skipLeft - 1});
      if (skipRight < x1) even_.push_back({y0, y1, skipRight + 1, x1});
    } else {
      (dy == 0 ? even_ : touched_).push_back({y0, y1, x0, x1});
    }
    return;
  }

  const int y0 = floorIn(top, 0, height_ - 1);
  const int y1 = ceilIn(bottom, 0, height_ - 1);
  const double inverse = 1 / (dx * dx + dy * dy);
  const double step = dx * inverse;
  const double perRow = 1 / dy;  // only bounds the columns, which have the reach to spare
  // Where a row's centres within reach all project onto the segment between its ends (most rows
  // of a long segment), the distance is the one across it, which grows by a fixed step along
  // the row: the pixels within the pen less its softening are wholly covered, those at its
  // edges need no square root. The centre of the row's run moves by a fixed step per row.
  const double slope = dx * perRow;                         // of the line's x per row
  const double across = std::abs(dy) * std::sqrt(inverse);  // distance per pixel along a row
  const double reachRun = reach / across, fullRun = (half - 0.5) / across;
  double middle = a.x() + (y0 + 0.5 - a.y()) * slope;  // where the line crosses the row's centre
  // A row's run projects onto the segment from (cy - a.y) / dy less to more than `spread`: the
  // rows between the ends so far are known at once, less one at each side for rounding; those
  // near the ends are tried one by one.
  const double spread = std::abs(reachRun * step);
  int sureTop = y1 + 1, sureBottom = y0 - 1;
  if (spread <= 0.5) {
    const double c0 = a.y() + spread * dy, c1 = a.y() + (1 - spread) * dy;
    sureTop = ceilIn(std::min(c0, c1) - 0.5, y0 - 1, y1 + 1) + 1;
    sureBottom = floorIn(std::max(c0, c1) - 0.5, y0 - 1, y1 + 1) - 1;
  }
#if defined(__SSE2__)
  const Blend::Pen pen = Blend::pen(across, reach);
#endif
  for (int y = y0; y <= y1; ++y, middle += slope) {
#if defined(__SSE2__)
    if (direct_ != nullptr && y == sureTop && sureTop <= sureBottom) {
      // The rows between the ends, straight into the pixels.
      for (; y <= sureBottom; ++y, middle += slope) {
        const double lo = middle - reachRun, hi = middle + reachRun;
        if (hi < 0 || lo > width_) continue;
        const int xa = ceilIn(lo - 0.5, 0, width_ - 1), xb = floorIn(hi - 0.5, 0, width_ - 1);
        if (xa > xb) continue;
        auto* pixels =
            reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<qsizetype>(y) * stride_) + xa;
        direct_->blend.across(pen, pixels, xb - xa + 1, xa + 0.5 - middle, width_ - xa);
      }
      if (y > y1) break;
    }
#endif
    const double cy = y + 0.5;
    {
      const double lo = middle - reachRun, hi = middle + reachRun;
      const auto between = [&] {
        const double along = ((lo - a.x()) * dx + (cy - a.y()) * dy) * inverse;
        const double alongHi = along + (hi - lo) * step;
        return std::min(along, alongHi) >= 0 && std::max(along, alongHi) <= 1;
      };
      if ((y >= sureTop && y <= sureBottom) || between()) {
        if (hi < 0 || lo > width_) continue;
        const int xa = ceilIn(lo - 0.5, 0, width_ - 1), xb = floorIn(hi - 0.5, 0, width_ - 1);
        if (xa > xb) continue;
#if defined(__SSE2__)
        if (direct_ != nullptr) {
          auto* pixels =
              reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<qsizetype>(y) * stride_);
          direct_->blend.across(pen, pixels + xa, xb - xa + 1, xa + 0.5 - middle, width_ - xa);
          continue;
        }
#endif
        std::uint8_t* row = coverage_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
#if defined(__SSE2__)
        if (xb - xa < 16 && width_ - xa >= 16) {
          raiseAcross(row + xa, xb - xa + 1, xa + 0.5 - middle, across, reach);
          touch(y, xa, xb);
          continue;
        }
#endif
        int fa = xb + 1, fb = xb;
        if (fullRun > 0) {
          fa = std::max(xa, ceilIn(middle - fullRun - 0.5, xa, xb + 1));
          fb = std::min(xb, floorIn(middle + fullRun - 0.5, xa - 1, xb));
        }
        const auto edge = [&](int from, int to) {
          for (int x = from; x <= to; ++x) {
            const std::uint8_t v = coverageAt(reach, std::abs(x + 0.5 - middle) * across);
            if (v > row[x]) row[x] = v;
          }
        };
        if (fa <= fb) {
          edge(xa, fa - 1);
          raise(row + fa, fb - fa + 1, 255, width_ - fa);
          edge(fb + 1, xb);
        } else {
          edge(xa, xb);
        }
        touch(y, xa, xb);
        continue;
      }
    }
    // The segment's columns over the rows within reach of this one, widened by the reach.
    double t0 = (cy - reach - a.y()) * perRow, t1 = (cy + reach - a.y()) * perRow;
    if (t0 > t1) std::swap(t0, t1);
    t0 = std::clamp(t0, 0.0, 1.0);
    t1 = std::clamp(t1, 0.0, 1.0);
    const double xa = a.x() + t0 * dx, xb = a.x() + t1 * dx;
    const double lo = std::min(xa, xb) - reach, hi = std::max(xa, xb) + reach;
    if (hi < 0 || lo > width_) continue;
    const int x0 = floorIn(lo, 0, width_ - 1);
    const int x1 = ceilIn(hi, 0, width_ - 1);
    std::uint8_t* row = coverage_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    int first = width_, last = -1;
    const double py = cy - a.y();
    // Along the row the projection onto the segment grows by a fixed step.
    double px = x0 + 0.5 - a.x();
    double along = (px * dx + py * dy) * inverse;
    for (int x = x0; x <= x1; ++x, px += 1, along += step) {
      const double t = std::clamp(along, 0.0, 1.0);
      const double ex = px - t * dx, ey = py - t * dy;
      const std::uint8_t v = coverageAtSquared(reach, inner2, reach2, ex * ex + ey * ey);
      if (v == 0) continue;
      if (v > row[x]) row[x] = v;
      if (first > x) first = x;
      last = x;
    }
    if (last >= 0) touch(y, first, last);
  }
}

void LineRaster::addSector(QPointF centre, double inner, double outer, double from, double to,
                           double round) {
  const QPointF c = toDevice_.map(centre);
  inner *= scale_;
  outer *= scale_;
  round *= scale_;
  const double sweep = to - from;
  if (!std::isfinite(c.x()) || !std::isfinite(c.y()) || !std::isfinite(inner) ||
      !std::isfinite(outer) || !std::isfinite(round) || !std::isfinite(sweep) || inner < 0 ||
      outer < inner || round < 0 || sweep < 0 || (sweep == 0 && round == 0) ||
      (outer == inner && round == 0)) {
    return;
  }
  constexpr double kTurn = 6.283185307179586;
  const bool whole = sweep >= kTurn;
  const bool narrow = sweep <= kTurn / 2;  // the angles between the ends form one wedge
  // Coverage from the pixel centre's signed distance to the ring sector (negative inside), for
  // the shape that reaches `round` beyond it, softened over one pixel.
  const double reach = round + 0.5;
  const double ro = outer + reach, ri = std::max(0.0, inner - reach);
  // A sector from the centre has no inner edge to soften: its centre is as covered as the rest.
  const double innerEdge = inner > 0 ? inner : -std::numeric_limits<double>::infinity();
  // Wholly covered: within the radii less the softening, and far enough inside both ends.
  const double fullIn = inner > 0 ? std::max(0.0, inner - round + 0.5) : 0;
  const double fullOut = outer + round - 0.5;
  const double fullIn2 = fullIn * fullIn, fullOut2 = fullOut > 0 ? fullOut * fullOut : -1;

  // The box of the sector grown by the reach: its corners and the quarter points it passes.
  double left = c.x() - ro, right = c.x() + ro, top = c.y() - ro, bottom = c.y() + ro;
  const double u0x = std::cos(from), u0y = std::sin(from), u1x = std::cos(to), u1y = std::sin(to);
  if (!whole) {
    left = top = std::numeric_limits<double>::infinity();
    right = bottom = -left;
    const auto take = [&](double x, double y) {
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    };
    for (const double r : {inner, outer}) {
      take(c.x() + r * u0x, c.y() + r * u0y);
      take(c.x() + r * u1x, c.y() + r * u1y);
    }
    // From the x axis towards the y axis: the right, the bottom, the left and the top.
    const double first = std::ceil(from / (kTurn / 4));
    const double quarters[4][2] = {{outer, 0}, {0, outer}, {-outer, 0}, {0, -outer}};
    for (int k = 0; k < 5; ++k) {
      if ((first + k) * (kTurn / 4) > to) break;
      const double turns = std::fmod(first + k, 4.0);
      const double* q = quarters[static_cast<int>(turns < 0 ? turns + 4 : turns)];
      take(c.x() + q[0], c.y() + q[1]);
    }
    left -= reach;
    right += reach;
    top -= reach;
    bottom += reach;
  }
  if (bottom < 0 || top > height_ || right < 0 || left > width_) return;
  const int y0 = floorIn(top, 0, height_ - 1), y1 = ceilIn(bottom, 0, height_ - 1);
  const int bx0 = floorIn(left, 0, width_ - 1), bx1 = ceilIn(right, 0, width_ - 1);

  // The distance from v to the end at unit direction u, a piece of the ray from inner to outer.
  const auto toEnd = [=](double vx, double vy, double ux, double uy) {
    const double along = std::clamp(vx * ux + vy * uy, inner, outer);
    const double ex = vx - along * ux, ey = vy - along * uy;
    return std::sqrt(ex * ex + ey * ey);
  };
  // A pixel centre's coverage, as the reach less its distance to the sector: first anywhere,
  // then where both ends lie far enough away to cover fully, so that only the radii count.
  const auto anywhere = [=](double vx, double vy) {
    const double d2 = vx * vx + vy * vy;
    // How far inside each end the centre lies (across its ray), and whether it lies between
    // them.
    const double s0 = u0x * vy - u0y * vx, s1 = vx * u1y - vy * u1x;
    const bool between = whole || (narrow ? s0 >= 0 && s1 >= 0 : s0 >= 0 || s1 >= 0);
    if (!between) return reach - std::min(toEnd(vx, vy, u0x, u0y), toEnd(vx, vy, u1x, u1y));
    const double ends = whole ? -1e300 : narrow ? -std::min(s0, s1) : -std::max(s0, s1);
    if (d2 >= fullIn2 && d2 <= fullOut2 && ends <= round - 0.5) return 2 * reach;
    const double d = std::sqrt(d2);
    return reach - std::max(std::max(innerEdge - d, d - outer), ends);
  };
  const auto radial = [=](double vx, double vy2) {
    const double d = std::sqrt(vx * vx + vy2);
    return reach - std::max(innerEdge - d, d - outer);
  };
  const Blend* direct = direct_ != nullptr ? &direct_->blend : nullptr;
  // A wholly covered middle of a few pixels a row is not worth finding.
  const bool thin = fullOut - fullIn < 4;
  // Whether the box reaches the columns left and right of the centre.
  const bool onLeft = bx0 <= c.x(), onRight = bx1 + 1 >= c.x();
  // Along a row each end's distance across its ray is linear: a + b vx.
  const double m = std::max(0.0, 0.5 - round);
  for (int y = y0; y <= y1; ++y) {
    const double vy = y + 0.5 - c.y();
    if (std::abs(vy) >= ro) continue;
    const double vy2 = vy * vy;
    std::uint8_t* row = coverage_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    // A lone sector's pixels are blended as they are covered, each once: `done` is the last
    // column blended on the row, where two spans meet at a pixel centre.
    auto* pixels =
        direct == nullptr
            ? nullptr
            : reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<qsizetype>(y) * stride_);
    int done = -1;
    // The columns whose centres lie within the ring's reach on this row: one run through the
    // middle where the row passes the hole's edge, else one on each side.
    const double xo = std::sqrt(ro * ro - vy2);
    const double xi = std::abs(vy) < ri ? std::sqrt(ri * ri - vy2) : -1;
    // The offsets from the centre that lie between the softened radii.
    const double fo = !thin && fullOut > std::abs(vy) ? std::sqrt(fullOut2 - vy2) : -1;
    const double fi = !thin && std::abs(vy) < fullIn ? std::sqrt(fullIn2 - vy2) : 0;
    // The offsets that lie inside both ends by enough that the ends cover them fully (from lo
    // to hi), and, for a sector within half a turn, that lie within the reach of both ends'
    // lines at all (from cutLo to cutHi): such a sector lies wholly on the inner side of each
    // end's line. A wider sector's points are tried one by one.
    double lo = -ro, hi = ro, cutLo = -ro, cutHi = ro;
    if (!whole) {
      bool none = !narrow;
      // Where a + b vx >= at, as the offsets from `from` to `to`.
      const auto within = [&](double a, double b, double at, double& from, double& to) {
        if (b > 0) from = std::max(from, (at - a) / b);
        if (b < 0) to = std::min(to, (at - a) / b);
        if (b == 0 && a < at) none = true;
      };
      within(u0x * vy, -u0y, m, lo, hi);
      within(-vy * u1x, u1y, m, lo, hi);
      if (none) {
        lo = 1;
        hi = -1;
      }
      if (narrow) {
        within(u0x * vy, -u0y, -reach, cutLo, cutHi);
        within(-vy * u1x, u1y, -reach, cutLo, cutHi);
      }
    }
    // The row's spans as offsets from the centre, each with the offsets wholly covered.
    struct Span {
      double from, to, fullFrom, fullTo;
    };
    Span spans[3];
    int count = 0;
    if (xi >= 0) {
      // A side of the centre that the sector's box leaves out has nothing to try.
      if (onLeft) spans[count++] = {-xo, -xi, -fo, -fi};
      if (onRight) spans[count++] = {xi, xo, fi, fo};
    } else if (fi > 0) {
      // The row passes within the softened inner edge but not the reach: no full middle.
      spans[count++] = {-xo, -fi, -fo, -fi};
      spans[count++] = {-fi, fi, 1, -1};
      spans[count++] = {fi, xo, fi, fo};
    } else {
      spans[count++] = {-xo, xo, -fo, fo};
    }
    for (int k = 0; k < count; ++k) {
      const Span& span = spans[k];
      const int xa = std::max(std::max(bx0, done + 1),
                              ceilIn(c.x() + std::max(span.from, cutLo) - 0.5, 0, width_));
      const int xb = std::min(bx1, floorIn(c.x() + std::min(span.to, cutHi) - 0.5, -1, width_ - 1));
      if (xa > xb) continue;
      if (pixels != nullptr) done = xb;
      // From xa: pixels tried one by one, then those between the ends (ra to rb) with their
      // wholly covered middle (fa to fb), then again one by one to xb.
      int ra = std::max(xa, ceilIn(c.x() + lo - 0.5, 0, width_));
      int rb = std::min(xb, floorIn(c.x() + hi - 0.5, -1, width_ - 1));
      if (ra > rb) {
        ra = xb + 1;
        rb = xb;
      }
      int fa = rb + 1, fb = rb;
      if (fo >= 0 && ra <= rb) {
        const int a = std::max(ra, ceilIn(c.x() + std::max(span.fullFrom, lo) - 0.5, 0, width_));
        const int b =
            std::min(rb, floorIn(c.x() + std::min(span.fullTo, hi) - 0.5, -1, width_ - 1));
        if (a <= b) {
          fa = a;
          fb = b;
        }
      }
      const int cuts[6] = {xa, ra, fa, fb + 1, rb + 1, xb + 1};
      int first = width_, last = -1;
      for (int part = 0; part < 5; ++part) {
        const int from = cuts[part], to = cuts[part + 1] - 1;
        if (from > to) continue;
        if (part == 2) {
          if (pixels != nullptr) {
            direct->whole(pixels + from, to - from + 1);
          } else {
            raise(row + from, to - from + 1, 255, width_ - from);
            first = std::min(first, from);
            last = std::max(last, to);
          }
          continue;
        }
        const bool between = part == 1 || part == 3;
        int x = from;
#if defined(__SSE2__)
        if (between && pixels != nullptr && to - from >= 1) {
          // Four at a time, in the same arithmetic as one by one below.
          const __m128d cx = _mm_set1_pd(c.x()), vy2s = _mm_set1_pd(vy2);
          const __m128d edgeIn = _mm_set1_pd(innerEdge), edgeOut = _mm_set1_pd(outer);
          const __m128d reaches = _mm_set1_pd(reach);
          const auto pair = [&](double centre) {
            const __m128d vx = _mm_sub_pd(_mm_set_pd(centre + 1, centre), cx);
            const __m128d d = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(vx, vx), vy2s));
            __m128d cover =
                _mm_sub_pd(reaches, _mm_max_pd(_mm_sub_pd(edgeIn, d), _mm_sub_pd(d, edgeOut)));
            cover = _mm_min_pd(_mm_max_pd(cover, _mm_setzero_pd()), _mm_set1_pd(1));
            return _mm_cvttpd_epi32(
                _mm_add_pd(_mm_mul_pd(cover, _mm_set1_pd(255)), _mm_set1_pd(0.5)));
          };
          for (; x <= to && x + 4 <= width_; x += 4) {
            __m128i v = _mm_unpacklo_epi64(pair(x + 0.5), pair(x + 2.5));
            // None past the part: the next one blends its own.
            v = _mm_and_si128(
                v, _mm_cmplt_epi32(_mm_set_epi32(3, 2, 1, 0), _mm_set1_epi32(to - x + 1)));
            direct->atCoverages(pixels + x, v);
          }
        }
#endif
        for (; x <= to; ++x) {
          const double vx = x + 0.5 - c.x();
          const double cover = between ? radial(vx, vy2) : anywhere(vx, vy);
          if (cover <= 0) continue;
          const std::uint8_t v = cover >= 1 ? 255 : static_cast<std::uint8_t>(cover * 255 + 0.5);
          if (pixels != nullptr) {
            pixels[x] = direct->pixel(pixels[x], v);
            continue;
          }
          if (v > row[x]) row[x] = v;
          first = std::min(first, x);
          last = x;
        }
      }
      if (last >= 0) touch(y, first, last);
    }
  }
}

void LineRaster::blendSpans(const QColor& color) {
  if (spans_.empty()) return;
  const Blend blend(qPremultiply(color.rgba()));
  for (const Column& s : spans_) {
    for (int y = s.top; y <= s.bottom; ++y) {
      auto* pixels =
          reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<qsizetype>(y) * stride_);
      blend.even(pixels + s.first, s.last - s.first + 1,
                 coverageAt(s.reach, std::abs(y + 0.5 - s.x)));
    }
  }
  spans_.clear();
}

void LineRaster::blendColumns(const QColor& color) {
  if (columns_.empty()) return;
  const Blend blend(qPremultiply(color.rgba()));
  for (const Column& c : columns_) {
    // The coverage of every row, from the columns' distance to the segment, over whole groups of
    // four where the row has room (the columns added have none).
    const int first = c.first & ~3;
    const int last = (c.last | 3) < width_ ? (c.last | 3) : c.last;
    if (last < first) continue;
    profile_.assign(static_cast<size_t>(last - first + 1), 0);
    for (int x = c.first; x <= c.last; ++x) {
      profile_[static_cast<size_t>(x - first)] = coverageAt(c.reach, std::abs(x + 0.5 - c.x));
    }
    blend.rows(pixels_, stride_, c.top, c.bottom, first, profile_.data(), last - first + 1);
  }
  columns_.clear();
}

void LineRaster::fill(const QColor& color) {
  const Blend blend(qPremultiply(color.rgba()));
  // Parts of a polyline overlap, so a pixel can be listed twice; its coverage is cleared at the
  // first visit and the second blends nothing. Runs are widened to whole groups of four from the
  // row's start, so that short runs (a vertical line is a few pixels a row) need no pixel-by-pixel
  // remainder: the pixels added have no coverage but this stroke's, which they would take on their
  // own visit anyway.
  const int groups = width_ & ~3;
  const auto each = [&](const std::vector<Touched>& runs, auto&& blendRun) {
    for (const Touched& t : runs) {
      const int first = t.first & ~3;
      const int last = (t.last | 3) < groups ? (t.last | 3) : t.last;
      for (int y = t.top; y <= t.bottom; ++y) {
        std::uint8_t* cov = coverage_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        auto* pixels =
            reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<qsizetype>(y) * stride_);
        blendRun(pixels + first, cov + first, last - first + 1);
      }
    }
  };
  each(touched_, [&](std::uint32_t* p, std::uint8_t* c, int n) { blend.run(p, c, n); });
  each(even_, [&](std::uint32_t* p, std::uint8_t* c, int n) { blend.runEven(p, c, n); });
  even_.clear();
  touched_.clear();
}

}  // namespace render
