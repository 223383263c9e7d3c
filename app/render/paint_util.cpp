// Painting helpers shared by the timing-view painters, see paint_util.h.
#include "render/paint_util.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

#include "model/units.h"
#include "render/raster/pixel_math.h"
#include "render/raster/shared_store.h"
#include "render/raster/text_mask.h"
#include "util/number_format.h"

namespace render {

namespace {

constexpr double kPi = 3.14159265358979323846;

QPointF polarQt(QPointF c, double r, double a) { return c + r * dialDirection(a); }

bool finiteRect(const QRectF& r) {
  return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
         std::isfinite(r.height());
}

// Positive-area overlap of two rectangles given by their edges; touching edges do not count.
bool overlapsStrictly(const QRectF& a, const QRectF& b) {
  return a.right() > b.left() && b.right() > a.left() && a.bottom() > b.top() &&
         b.bottom() > a.top();
}

// A dash index from a length, kept inside a range that a qint64 holds.
qint64 dashIndex(double value) {
  if (!(value > 0)) return 0;
  return static_cast<qint64>(std::min(value, 1e15));
}

// The lengths along the segment a-b (of length len, starting at distance d0 of the polyline)
// that lie inside r: Liang-Barsky clipping. False when the segment misses r.
bool clipSegment(QPointF a, QPointF b, double d0, double len, const QRectF& r, double& u0,
                 double& u1) {
  double t0 = 0, t1 = 1;
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  u0 = d0 + t0 * len;
  u1 = d0 + t1 * len;
  return true;
}

}  // namespace

// --- Geometry ------------------------------------------------------------------------------------

QPainterPath toQPainterPath(const geom::Path& path) {
  QPainterPath out;
  for (const geom::Contour& contour : path.contours()) {
    out.moveTo(toQt(contour.start));
    for (const geom::Segment& s : contour.segments) {
      switch (s.kind) {
        case geom::SegmentKind::Line:
          out.lineTo(toQt(s.p[1]));
          break;
        case geom::SegmentKind::Quad:
          out.quadTo(toQt(s.p[1]), toQt(s.p[2]));
          break;
        case geom::SegmentKind::Cubic:
          out.cubicTo(toQt(s.p[1]), toQt(s.p[2]), toQt(s.p[3]));
          break;
      }
    }
    if (contour.closed) out.closeSubpath();
  }
  return out;
}

QPolygonF roundedRectOutline(const QRectF& rect, double radius, int chords) {
  const QRectF r = rect.normalized();
  const double k = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
  chords = std::max(chords, 1);
  QPolygonF outline;
  outline.reserve(4 * (chords + 1) + 1);
  // Corners clockwise from the top left, each from its start on one side to its end on the next;
  // the straight sides join them.
  const QPointF centres[] = {{r.left() + k, r.top() + k},
                             {r.right() - k, r.top() + k},
                             {r.right() - k, r.bottom() - k},
                             {r.left() + k, r.bottom() - k}};
  constexpr double kQuarter = 1.57079632679489661923;
  for (int corner = 0; corner < 4; ++corner) {
    const double from = kQuarter * (corner + 2);  // left of the top-left centre, and so on
    for (int i = 0; i <= chords; ++i) {
      const double a = from + kQuarter * i / chords;
      outline.append(centres[corner] + QPointF(k * std::cos(a), k * std::sin(a)));
    }
  }
  outline.append(outline.front());
  return outline;
}

QPolygonF toQPolygon(const std::vector<geom::Point>& points) {
  QPolygonF out;
  out.reserve(static_cast<qsizetype>(points.size()));
  for (const geom::Point& p : points) out.append(toQt(p));
  return out;
}

void arcTo(QPainterPath& path, QPointF c, double r, double a0, double a1) {
  const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
  const double sweep = std::clamp(a1 - a0, -360.0, 360.0);
  if (path.elementCount() == 0) path.arcMoveTo(box, qtAngle(a0));
  if (sweep == 0 || !std::isfinite(sweep)) {
    path.lineTo(polarQt(c, r, a0));
    return;
  }
  path.arcTo(box, qtAngle(a0), qtSweep(sweep));
  // Qt finds an arc's end through its cubic pieces and may miss by a fifth of a pixel; ending it
  // on the exact point lets what follows join it there.
  path.lineTo(polarQt(c, r, a0 + sweep));
}

QPainterPath arcPath(QPointF c, double r, double a0, double a1) {
  QPainterPath path;
  path.moveTo(polarQt(c, r, a0));
  arcTo(path, c, r, a0, a1);
  return path;
}

QRectF visibleArea(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  if (device == nullptr) return {};
  bool invertible = false;
  const QTransform back = painter.deviceTransform().inverted(&invertible);
  if (!invertible) return {};
  QRectF area = back.mapRect(QRectF(0, 0, device->width(), device->height()));
  if (painter.hasClipping()) area = area.intersected(painter.clipBoundingRect());
  return area;
}

QPointF dialDirection(double a) {
  const double phi = (a - 90.0) * kPi / 180.0;
  return {std::cos(phi), std::sin(phi)};
}

QRectF sectorBounds(QPointF c, double rIn, double rOut, double a0, double a1) {
  if (a1 - a0 >= 360) return {c.x() - rOut, c.y() - rOut, 2 * rOut, 2 * rOut};
  // Each end's direction once: the bounds of thousands of bands and routes are worked out every
  // frame.
  return sectorBounds(c, rIn, rOut, a0, a1, dialDirection(a0), dialDirection(a1));
}

QRectF sectorBounds(QPointF c, double rIn, double rOut, double a0, double a1, QPointF u0,
                    QPointF u1) {
  if (a1 - a0 >= 360) return {c.x() - rOut, c.y() - rOut, 2 * rOut, 2 * rOut};
  double left = std::numeric_limits<double>::infinity(), right = -left, top = left, bottom = -left;
  const auto take = [&](QPointF p) {
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  };
  for (double r : {rIn, rOut}) {
    take(c + r * u0);
    take(c + r * u1);
  }
  // The quarter points of the circle that the range passes through reach furthest out: from
  // the top clockwise, the top, the right, the bottom and the left.
  const double first = std::ceil(a0 / 90.0);
  const QPointF quarters[4] = {{0, -rOut}, {rOut, 0}, {0, rOut}, {-rOut, 0}};
  for (int k = 0; k < 5; ++k) {
    if ((first + k) * 90.0 > a1) break;
    const double turns = std::fmod(first + k, 4.0);
    take(c + quarters[static_cast<int>(turns < 0 ? turns + 4 : turns)]);
  }
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool annulusMeets(QPointF c, double rIn, double rOut, const QRectF& rect) {
  if (rect.isEmpty()) return false;
  const double nx = std::clamp(c.x(), rect.left(), rect.right());
  const double ny = std::clamp(c.y(), rect.top(), rect.bottom());
  const double nearest = std::hypot(nx - c.x(), ny - c.y());
  const double fx = std::max(std::abs(rect.left() - c.x()), std::abs(rect.right() - c.x()));
  const double fy = std::max(std::abs(rect.top() - c.y()), std::abs(rect.bottom() - c.y()));
  const double farthest = std::hypot(fx, fy);
  return nearest <= rOut && farthest >= rIn;
}

namespace {

// Whether the path's current point is p, so that a piece starting at p continues its subpath.
bool endsAt(const QPainterPath& path, QPointF p) {
  if (path.elementCount() == 0) return false;
  const QPointF q = path.currentPosition();
  return std::abs(q.x() - p.x()) < 1e-6 && std::abs(q.y() - p.y()) < 1e-6;
}

// The cycle angles in [0, 360) where the circle crosses the rectangle's edges, ascending.
std::vector<double> edgeCrossings(QPointF c, double r, const QRectF& area) {
  std::vector<double> out;
  const auto add = [&](double x, double y) {
    double a = std::atan2(y - c.y(), x - c.x()) * 180.0 / kPi + 90.0;
    if (a < 0) a += 360;
    if (a >= 360) a -= 360;
    out.push_back(a);
  };
  for (double x : {area.left(), area.right()}) {
    const double d = x - c.x();
    if (std::abs(d) > r) continue;
    const double h = std::sqrt(r * r - d * d);
    for (double y : {c.y() - h, c.y() + h}) {
      if (y >= area.top() && y <= area.bottom()) add(x, y);
    }
  }
  for (double y : {area.top(), area.bottom()}) {
    const double d = y - c.y();
    if (std::abs(d) > r) continue;
    const double h = std::sqrt(r * r - d * d);
    for (double x : {c.x() - h, c.x() + h}) {
      if (x >= area.left() && x <= area.right()) add(x, y);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

namespace {

// The stretches of the arc of radius r about c from cycle angle a0 to a1 (one turn at most) that
// lie in `area`, in the arc's own direction, each as (from, to) in cycle angles along it.
std::vector<std::pair<double, double>> visibleArcStretches(QPointF c, double r, double a0,
                                                           double a1, const QRectF& area) {
  std::vector<std::pair<double, double>> out;
  if (!(r > 0) || !std::isfinite(a0) || !std::isfinite(a1) || area.isEmpty()) return out;
  const double sweep = std::clamp(a1 - a0, -360.0, 360.0);
  if (sweep == 0) return out;
  // Work clockwise from lo to hi, lo within the first turn; a counter-clockwise arc is the same
  // arc walked backwards.
  const double turns = std::floor((sweep > 0 ? a0 : a0 + sweep) / 360.0) * 360.0;
  const double lo = (sweep > 0 ? a0 : a0 + sweep) - turns;
  const double hi = lo + std::abs(sweep);
  const std::vector<double> cuts = edgeCrossings(c, r, area);
  // The circle's stretches between crossings lie wholly inside or outside; collect the inside
  // ones that fall within [lo, hi], each as (from, to) in clockwise order.
  std::vector<std::pair<double, double>> inside;
  const auto keep = [&](double from, double to) {
    // The stretch [from, to] of one turn, shifted by whole turns to meet [lo, hi].
    for (int k = -2; k <= 2; ++k) {
      const double f = std::max(from + 360.0 * k, lo);
      const double t = std::min(to + 360.0 * k, hi);
      if (t > f) inside.emplace_back(f, t);
    }
  };
  if (cuts.empty()) {
    if (area.contains(polarQt(c, r, lo))) keep(lo, hi);
  } else {
    for (size_t i = 0; i < cuts.size(); ++i) {
      const double from = cuts[i];
      const double to = i + 1 < cuts.size() ? cuts[i + 1] : cuts[0] + 360;
      if (to - from < 1e-9) continue;
      if (area.contains(polarQt(c, r, (from + to) / 2))) keep(from, to);
    }
  }
  std::sort(inside.begin(), inside.end());
  // Merge stretches that touch, so that the arc is not cut where it stays in view.
  for (const auto& st : inside) {
    if (!out.empty() && st.first <= out.back().second + 1e-9) {
      out.back().second = std::max(out.back().second, st.second);
    } else {
      out.push_back(st);
    }
  }
  if (sweep < 0) std::reverse(out.begin(), out.end());
  for (auto& [f, t] : out) {
    const double from = (sweep > 0 ? f : t) + turns;
    const double to = (sweep > 0 ? t : f) + turns;
    f = from;
    t = to;
  }
  return out;
}

}  // namespace

std::vector<std::pair<double, double>> visibleArcs(QPointF c, double r, double a0, double a1,
                                                   const QRectF& area) {
  return visibleArcStretches(c, r, a0, a1, area);
}

void addVisibleArc(QPainterPath& path, QPointF c, double r, double a0, double a1,
                   const QRectF& area) {
  for (const auto& [from, to] : visibleArcStretches(c, r, a0, a1, area)) {
    const QPointF start = polarQt(c, r, from);
    if (!endsAt(path, start)) path.moveTo(start);
    arcTo(path, c, r, from, to);
  }
}

std::optional<QLineF> visibleLine(QPointF a, QPointF b, const QRectF& area) {
  const double len = QLineF(a, b).length();
  double u0 = 0, u1 = 0;
  if (!std::isfinite(len) || !clipSegment(a, b, 0, 1, area, u0, u1)) return std::nullopt;
  return QLineF(a + (b - a) * u0, a + (b - a) * u1);
}

void addVisibleLine(QPainterPath& path, QPointF a, QPointF b, const QRectF& area) {
  const std::optional<QLineF> seen = visibleLine(a, b, area);
  if (!seen) return;
  if (!endsAt(path, seen->p1())) path.moveTo(seen->p1());
  path.lineTo(seen->p2());
}

QPainterPath visiblePolyline(const QPolygonF& points, const QRectF& area) {
  QPainterPath path;
  for (qsizetype i = 0; i + 1 < points.size(); ++i) {
    addVisibleLine(path, points[i], points[i + 1], area);
  }
  return path;
}

// --- Colour --------------------------------------------------------------------------------------

QColor atOpacity(quint32 argb, double opacity) {
  QColor c = QColor::fromRgba(argb);
  c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

// --- Texts of numbers ----------------------------------------------------------------------------

QString depTypeText(DepType type, double offsetAngle) {
  switch (type) {
    case DepType::fs:
      return QStringLiteral("FS");
    case DepType::ss:
      return QStringLiteral("SS+") + numfmt::fixedQ(offsetAngle, 0) + QStringLiteral("°");
    case DepType::ff:
      return QStringLiteral("FF");
    case DepType::sf:
      return QStringLiteral("SF");
  }
  return {};
}

QString tickTimeText(TimeUnit unit, double ms) {
  return numfmt::fixedQ(timeValue(unit, ms), unit == TimeUnit::ms ? 0 : 1);
}

// --- Dashes --------------------------------------------------------------------------------------

namespace {

// The dashes of the polyline that meet the area, each handed to `dash` as its points: where it
// starts, the corners it runs round and where it ends.
template <typename Dash>
void eachDash(const QPolygonF& points, double on, double period, const QRectF& visible,
              double margin, Dash&& dash) {
  const qsizetype n = points.size();
  if (n < 2 || !(on > 0) || !(period > 0) || !std::isfinite(period) || visible.isEmpty()) {
    return;
  }
  std::vector<double> at(static_cast<size_t>(n), 0.0);  // distance of each vertex
  for (qsizetype i = 1; i < n; ++i) {
    at[i] = at[i - 1] + QLineF(points[i - 1], points[i]).length();
  }
  const double total = at.back();
  if (!(total > 0) || !std::isfinite(total)) return;

  const auto pointAt = [&](double d, qsizetype& seg) {
    while (seg < n - 2 && at[seg + 1] <= d) ++seg;
    const double len = at[seg + 1] - at[seg];
    const double t = len > 0 ? (d - at[seg]) / len : 0.0;
    return points[seg] + (points[seg + 1] - points[seg]) * t;
  };
  QPointF corners[16];
  const auto addDash = [&](double from, double to) {
    qsizetype seg =
        static_cast<qsizetype>(std::upper_bound(at.begin(), at.end(), from) - at.begin()) - 1;
    seg = std::clamp<qsizetype>(seg, 0, n - 2);
    int count = 0;
    corners[count++] = pointAt(from, seg);
    while (seg < n - 2 && at[seg + 1] < to) {
      // A dash is longer than the polyline's pieces only on a polyline of tiny steps: one that
      // runs round more corners than this is handed on in parts, which join where they meet.
      if (count == 15) {
        corners[count++] = points[seg + 1];
        dash(corners, count);
        corners[0] = corners[count - 1];
        count = 1;
        ++seg;
        continue;
      }
      corners[count++] = points[seg + 1];
      ++seg;
    }
    corners[count++] = pointAt(to, seg);
    dash(corners, count);
  };

  // Only the dashes that reach the visible part are walked: a line a zoom makes millions of
  // dashes long costs what is seen of it, and never more than kMaxDashes.
  const QRectF area = visible.adjusted(-margin, -margin, margin, margin);
  const qint64 lastDash = dashIndex(std::ceil(total / period));
  qint64 next = 0;
  int made = 0;
  for (qsizetype i = 0; i + 1 < n && made < kMaxDashes; ++i) {
    double u0 = 0, u1 = 0;
    if (!clipSegment(points[i], points[i + 1], at[i], at[i + 1] - at[i], area, u0, u1)) continue;
    const qint64 first = std::max(next, dashIndex(std::ceil((u0 - on) / period)));
    const qint64 last = std::min(lastDash, dashIndex(std::floor(u1 / period)));
    for (qint64 k = first; k <= last && made < kMaxDashes; ++k, ++made) {
      const double from = static_cast<double>(k) * period;
      if (from >= total) break;
      addDash(from, std::min(from + on, total));
      next = k + 1;
    }
  }
}

}  // namespace

QPainterPath dashPolyline(const QPolygonF& points, double on, double period, const QRectF& visible,
                          double margin) {
  QPainterPath out;
  eachDash(points, on, period, visible, margin, [&](const QPointF* p, int count) {
    out.moveTo(p[0]);
    for (int i = 1; i < count; ++i) out.lineTo(p[i]);
  });
  return out;
}

QPainterPath dashPath(const QPainterPath& path, double on, double period, const QRectF& visible,
                      double margin) {
  QPainterPath out;
  for (const QPolygonF& contour : path.toSubpathPolygons()) {
    out.addPath(dashPolyline(contour, on, period, visible, margin));
  }
  return out;
}

RoutePiece RoutePiece::line(QPointF from, QPointF to) {
  RoutePiece p;
  p.arc = false;
  p.from = from;
  p.to = to;
  return p;
}

RoutePiece RoutePiece::arcAbout(QPointF centre, double radius, double from, double to) {
  RoutePiece p;
  p.arc = true;
  p.centre = centre;
  p.radius = radius;
  p.a0 = from;
  p.a1 = to;
  p.from = polarQt(centre, radius, from);
  p.to = polarQt(centre, radius, to);
  return p;
}

double RoutePiece::length() const {
  if (!arc) return QLineF(from, to).length();
  return std::abs(radius) * std::abs(std::clamp(a1 - a0, -360.0, 360.0)) * kPi / 180.0;
}

namespace {

// The dashes of the pieces that meet the area; `dash(from, to)` gets each as its distances along
// the route.
template <typename Dash>
void eachPieceDash(const std::vector<RoutePiece>& pieces, const std::vector<double>& at, double on,
                   double period, const QRectF& visible, double margin, Dash&& dash) {
  const double total = at.back();
  // Only the dashes that reach the visible part are made: a route that a zoom makes thousands of
  // dashes long costs what is seen of it, and never more than kMaxDashes.
  const QRectF area = visible.adjusted(-margin, -margin, margin, margin);
  std::vector<std::pair<double, double>> seen;  // stretches of the route in view, by distance
  for (size_t i = 0; i < pieces.size(); ++i) {
    const RoutePiece& p = pieces[i];
    const double len = at[i + 1] - at[i];
    if (!p.arc) {
      double u0 = 0, u1 = 0;
      if (clipSegment(p.from, p.to, at[i], len, area, u0, u1)) seen.emplace_back(u0, u1);
      continue;
    }
    const double degree = std::abs(p.radius) * kPi / 180.0;  // length of a degree of the arc
    for (const auto& [from, to] : visibleArcStretches(p.centre, p.radius, p.a0, p.a1, area)) {
      seen.emplace_back(at[i] + std::abs(from - p.a0) * degree,
                        at[i] + std::abs(to - p.a0) * degree);
    }
  }
  const qint64 lastDash = dashIndex(std::ceil(total / period));
  qint64 next = 0;
  int made = 0;
  for (const auto& [u0, u1] : seen) {
    const qint64 first = std::max(next, dashIndex(std::ceil((u0 - on) / period)));
    const qint64 last = std::min(lastDash, dashIndex(std::floor(u1 / period)));
    for (qint64 k = first; k <= last && made < kMaxDashes; ++k, ++made) {
      const double from = static_cast<double>(k) * period;
      if (from >= total) break;
      dash(from, std::min(from + on, total));
      next = k + 1;
    }
  }
}

// The distance of each piece's start along the route, and the route's length last; none when
// the route has no length worth dashing.
std::vector<double> pieceStarts(const std::vector<RoutePiece>& pieces) {
  std::vector<double> at(pieces.size() + 1, 0.0);
  for (size_t i = 0; i < pieces.size(); ++i) at[i + 1] = at[i] + pieces[i].length();
  if (!(at.back() > 0) || !std::isfinite(at.back())) return {};
  return at;
}

// A piece's angle at distance d along it (an arc), and its point there.
double pieceAngleAt(const RoutePiece& p, double d) {
  const double sweep = std::clamp(p.a1 - p.a0, -360.0, 360.0);
  const double turned = d / std::abs(p.radius) * 180.0 / kPi;
  return p.a0 + (sweep >= 0 ? turned : -turned);
}
QPointF piecePointAt(const RoutePiece& p, double d) {
  if (p.arc) return polarQt(p.centre, p.radius, pieceAngleAt(p, d));
  const double len = QLineF(p.from, p.to).length();
  return len > 0 ? p.from + (p.to - p.from) * (d / len) : p.from;
}

// The stretch [from, to] of the route, piece by piece: `start(point)` where it begins, then
// `line(point)` to the end of each straight part and `arc(piece, from angle, to angle)` along
// each curved one.
template <typename Start, typename Line, typename Arc>
void walkDash(const std::vector<RoutePiece>& pieces, const std::vector<double>& at, double from,
              double to, Start&& start, Line&& line, Arc&& arc) {
  bool started = false;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const double d0 = std::max(from, at[i]), d1 = std::min(to, at[i + 1]);
    if (d1 < d0 || (d1 == d0 && started)) continue;
    const RoutePiece& p = pieces[i];
    if (!started) {
      start(piecePointAt(p, d0 - at[i]));
      started = true;
    }
    if (p.arc) {
      arc(p, pieceAngleAt(p, d0 - at[i]), pieceAngleAt(p, d1 - at[i]));
    } else {
      line(piecePointAt(p, d1 - at[i]));
    }
  }
}

}  // namespace

QPainterPath dashPieces(const std::vector<RoutePiece>& pieces, double on, double period,
                        const QRectF& visible, double margin) {
  QPainterPath out;
  if (pieces.empty() || !(on > 0) || !(period > 0) || !std::isfinite(period) || visible.isEmpty()) {
    return out;
  }
  const std::vector<double> at = pieceStarts(pieces);
  if (at.empty()) return out;
  eachPieceDash(pieces, at, on, period, visible, margin, [&](double from, double to) {
    walkDash(
        pieces, at, from, to, [&](QPointF p) { out.moveTo(p); }, [&](QPointF p) { out.lineTo(p); },
        [&](const RoutePiece& p, double a0, double a1) { arcTo(out, p.centre, p.radius, a0, a1); });
  });
  return out;
}

std::vector<std::pair<double, double>> dashCircleArcs(QPointF c, double r, double on, double period,
                                                      const QRectF& visible, double margin) {
  std::vector<std::pair<double, double>> out;
  if (!(r > 0) || !std::isfinite(r) || !(on > 0) || !(period > 0) ||
      !annulusMeets(c, r - margin, r + margin, visible)) {
    return out;
  }
  const double length = 2 * kPi * r;
  const double degPerUnit = 360.0 / length;
  const QRectF area = visible.adjusted(-margin, -margin, margin, margin);
  for (qint64 k = 0; k < kMaxDashes; ++k) {
    const double from = static_cast<double>(k) * period;
    if (from >= length) break;
    const double a0 = from * degPerUnit;
    const double a1 = std::min(from + on, length) * degPerUnit;
    if (!sectorBounds(c, r, r, a0, a1).intersects(area)) continue;
    out.emplace_back(a0, a1);
  }
  return out;
}

QPainterPath dashCircle(QPointF c, double r, double on, double period, const QRectF& visible,
                        double margin) {
  QPainterPath out;
  for (const auto& [a0, a1] : dashCircleArcs(c, r, on, period, visible, margin)) {
    out.addPath(arcPath(c, r, a0, a1));
  }
  return out;
}

// --- Placement -----------------------------------------------------------------------------------

PlacedBoxes::Cells PlacedBoxes::cellsOf(const QRectF& r) const {
  const auto cellOf = [this](double v) {
    return static_cast<qint64>(std::floor(std::clamp(v / cell_, -1e9, 1e9)));
  };
  return {cellOf(r.left()), cellOf(r.top()), cellOf(r.right()), cellOf(r.bottom())};
}

bool PlacedBoxes::collides(const QRectF& r, double grow) const {
  const auto hit = [&](int index) {
    const QRectF b = boxes_[static_cast<size_t>(index)].adjusted(-grow, -grow, grow, grow);
    return overlapsStrictly(r, b);
  };
  for (int index : huge_) {
    if (hit(index)) return true;
  }
  if (!finiteRect(r)) return false;
  const Cells c = cellsOf(r.adjusted(-grow, -grow, grow, grow));
  if ((c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1) > 4096) {
    for (size_t i = 0; i < boxes_.size(); ++i) {
      if (hit(static_cast<int>(i))) return true;
    }
    return false;
  }
  if (used_ == 0) return false;
  for (qint64 y = c.y0; y <= c.y1; ++y) {
    for (qint64 x = c.x0; x <= c.x1; ++x) {
      for (int e = headOf(keyOf(x, y)); e >= 0; e = entries_[static_cast<size_t>(e)].next) {
        if (hit(entries_[static_cast<size_t>(e)].box)) return true;
      }
    }
  }
  return false;
}

void PlacedBoxes::add(const QRectF& r) {
  const int index = static_cast<int>(boxes_.size());
  boxes_.push_back(r);
  const Cells c = cellsOf(r);
  if (!finiteRect(r) || (c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1) > 64) {
    huge_.push_back(index);
    return;
  }
  for (qint64 y = c.y0; y <= c.y1; ++y) {
    for (qint64 x = c.x0; x <= c.x1; ++x) addTo(keyOf(x, y), index);
  }
}

int PlacedBoxes::headOf(quint64 key) const {
  if (slots_.empty()) return -1;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.head < 0) return -1;
    if (s.key == key) return s.head;
  }
}

void PlacedBoxes::addTo(quint64 key, int box) {
  if (2 * (used_ + 1) > static_cast<int>(slots_.size())) {
    // Grown to twice the size, every cell placed again.
    std::vector<Slot> old(std::max<size_t>(64, 2 * slots_.size()), Slot{0, -1});
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.head < 0) continue;
      size_t i = hashOf(s.key) & mask;
      while (slots_[i].head >= 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }
  const size_t mask = slots_.size() - 1;
  size_t i = hashOf(key) & mask;
  while (slots_[i].head >= 0 && slots_[i].key != key) i = (i + 1) & mask;
  Slot& slot = slots_[i];
  if (slot.head < 0) {
    slot.key = key;
    ++used_;
  }
  entries_.push_back({box, slot.head});
  slot.head = static_cast<int>(entries_.size()) - 1;
}

// --- Text ----------------------------------------------------------------------------------------

QStringList viewFontFamilies() {
  return {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Noto Sans CJK SC")};
}

void drawFirstText() {
  static std::once_flag once;
  std::call_once(once, [] {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font;
    font.setFamilies(viewFontFamilies());
    font.setPixelSize(11);
    painter.setFont(font);
    painter.drawText(QPointF(0, 12), QStringLiteral("0"));
  });
}

namespace {

// Short texts repeated thousands of times (chips, tags): a plain FNV-1a over the UTF-16 units
// hashes them in a fraction of the time of the general string hash.
std::uint64_t fnv(const QString& s, std::uint64_t h = 1469598103934665603ull) {
  for (const QChar c : s) h = (h ^ c.unicode()) * 1099511628211ull;
  return h;
}

struct Fnv {
  size_t operator()(const QString& s) const noexcept { return static_cast<size_t>(fnv(s)); }
};

// A text with the width it is fitted to (and the lines it may take).
struct Fitted {
  QString text;
  double width;
  int lines;
  bool operator==(const Fitted&) const = default;
};

std::uint64_t bitsOf(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

struct FittedHash {
  size_t operator()(const Fitted& f) const noexcept {
    return static_cast<size_t>(
        fnv(f.text, bitsOf(f.width) * 31u + static_cast<std::uint64_t>(f.lines)));
  }
};

// What the texts of one face measure, kept from paint to paint: the views draw the same labels
// frame after frame, and shaping a text to measure, elide or wrap it costs more than drawing it.
// Each thread keeps its own (the canvas paints its strips on several at once), so no lock is
// taken; only strings and numbers are kept, never Qt's font engines, which belong to the thread
// and the moment that made them.
struct Measures {
  std::unordered_map<QString, double, Fnv> widths;
  std::unordered_map<Fitted, QString, FittedHash> elided;
  std::unordered_map<Fitted, WrappedText, FittedHash> wrapped;

  size_t size() const { return widths.size() + elided.size() + wrapped.size(); }
};

// A text as laid on an image: its face, the painter's turn and scale, the sub-pixel place of its
// origin and the image's dpi.
struct Placed {
  QString text;
  int families;
  double px;
  int weight;
  double m11, m12, m21, m22;
  int x64, y64;
  int dotsPerMeterX, dotsPerMeterY;
  bool turned;
  bool operator==(const Placed&) const = default;
};

std::uint64_t hashOf(const Placed& p) {
  std::uint64_t h = (bitsOf(p.px) * 31u + static_cast<std::uint64_t>(p.weight)) * 31u +
                    static_cast<std::uint64_t>(p.families);
  for (const double m : {p.m11, p.m12, p.m21, p.m22}) h = h * 1099511628211ull ^ bitsOf(m);
  h = h * 131u + static_cast<std::uint64_t>(p.x64 * 64 + p.y64) * 2u + (p.turned ? 1u : 0u);
  return fnv(p.text, h);
}

struct PlacedHash {
  size_t operator()(const Placed& p) const noexcept { return static_cast<size_t>(hashOf(p)); }
};

// The key of a line turned and scaled by `t` at (x64 / 64, y64 / 64) of its origin's pixel.
Placed turnedKey(const QString& text, int families, double px, int weight, const QTransform& t,
                 int x64, int y64, int dpmX, int dpmY) {
  return {text, families, px, weight, t.m11(), t.m12(), t.m21(), t.m22(), x64, y64, dpmX, dpmY,
          true};
}

// A text set upright at a scale on an image of the dots per metre given.
struct Upright {
  QString text;
  int families;
  double px;
  int weight;
  double scale;
  int dotsPerMeterX, dotsPerMeterY;
  bool operator==(const Upright&) const = default;
};

struct UprightHash {
  size_t operator()(const Upright& u) const noexcept {
    const std::uint64_t h = ((bitsOf(u.px) * 31u + static_cast<std::uint64_t>(u.weight)) * 31u +
                             static_cast<std::uint64_t>(u.families)) *
                                1099511628211ull ^
                            bitsOf(u.scale);
    return static_cast<size_t>(
        fnv(u.text, h * 131u + static_cast<std::uint64_t>(u.dotsPerMeterX * 7 + u.dotsPerMeterY)));
  }
};

struct FaceKey {
  int families;
  double px;
  int weight;
  double dpi;
  bool operator==(const FaceKey&) const = default;
};


// The masks of laid texts, shared by all threads: the canvas's strips come to any painting
// thread, so masks kept per thread would each be made and held once for every thread. A mask once
// made never changes, and one handed out stays alive while a thread holds it, even if all are
// dropped meanwhile. Each thread keeps its own index of the masks it has laid (see KeptMeasures),
// of the store's generation, so a steady frame takes no lock: the readers' count of a shared
// lock, bounced between the cores at every text, cost a third of a frame's time. Past 48 MB (a
// long session of edits and zooms leaves old texts behind) all are dropped and made again as they
// come.
using KeptMasks =
    SharedStore<Placed, std::shared_ptr<const TextMask>, size_t{48} << 20, PlacedHash>;

KeptMasks& keptMasks() {
  static KeptMasks kept;
  return kept;
}

// The mask kept for the key: the one another thread kept first, else this one.
std::shared_ptr<const TextMask> keepMask(Placed key, std::uint64_t hash, TextMask mask) {
  const size_t bytes = mask.bytes() + static_cast<size_t>(key.text.size()) * 2 + sizeof key;
  return keptMasks().add(std::move(key), hash, std::make_shared<const TextMask>(std::move(mask)),
                         bytes);
}

std::uint64_t faceTextHash(const FaceKey& face, const QString& text) {
  const std::uint64_t h = (bitsOf(face.px) * 31u + static_cast<std::uint64_t>(face.weight)) * 31u +
                          static_cast<std::uint64_t>(face.families);
  return fnv(text, h * 1099511628211ull ^ bitsOf(face.dpi));
}

// The widths measured on any thread, for the texts a thread has not measured itself: the strips
// of a frame come to any painting thread, a lane may land on another thread than it did in
// the last frame, and the labels of a new document are made ready on one thread and laid on
// another; each would shape the text again. A thread looks here only when its own kept widths
// miss, and keeps what it finds.
struct WidthKey {
  FaceKey face;
  QString text;
  bool operator==(const WidthKey&) const = default;
  std::uint64_t hash() const { return faceTextHash(face, text); }
};
using SharedWidths = SharedStore<WidthKey, double, 500000>;

SharedWidths& sharedWidths() {
  static SharedWidths widths;
  return widths;
}

// The texts cut to a width on any thread, for the same reason as the shared widths: a label that
// reaches into two strips of a frame is cut by both, each on its own thread, and cutting shapes
// the whole text.
struct ElidedKey {
  FaceKey face;
  QString text;
  double width;
  bool operator==(const ElidedKey&) const = default;
  std::uint64_t hash() const { return faceTextHash(face, text) * 1099511628211ull ^ bitsOf(width); }
};
using SharedElided = SharedStore<ElidedKey, QString, 250000>;

SharedElided& sharedElided() {
  static SharedElided texts;
  return texts;
}

struct KeptMeasures {
  std::vector<std::pair<FaceKey, std::unique_ptr<Measures>>> faces;
  // The shared masks this thread has laid, of the shared store's generation.
  std::unordered_map<Placed, std::shared_ptr<const TextMask>, PlacedHash> masks;
  std::uint64_t generation = 0;
  int kits = 0;  // text kits alive on the thread, whose faces and masks are pointed into
  // The last texts set upright for turning (see drawTurned), which does not depend on the turn:
  // the cut names on a dial's bands are few texts at thousands of turns. A few small ones are
  // enough (a label at a high zoom is a large picture), and all are let go when there are more.
  static constexpr size_t kMostUprights = 64;
  static constexpr qsizetype kMostUprightBytes = qsizetype{4} << 20;
  std::unordered_map<Upright, QImage, UprightHash> uprights;
  qsizetype uprightBytes = 0;
  // The hashes of the texts set upright once and not kept: a text is kept when it comes again.
  // The labels of a chart's dependencies are each turned once, and each would push the few
  // repeated ones out.
  std::unordered_set<size_t> uprightsOnce;
  static constexpr size_t kMostOnce = 4096;

  // Past this many texts (a long session of edits and zooms leaves old ones behind) all are
  // forgotten at the start of a paint and measured again as they come. A frame of a chart with
  // 20,000 actions asks for some 100,000 (names, their cut forms, tags, at two weights): below
  // that, every frame would forget them all and shape them again.
  static constexpr size_t kMaxTexts = 250000;

  void trim() {
    size_t n = 0;
    for (const auto& f : faces) n += f.second->size();
    if (n > kMaxTexts) faces.clear();
    const std::uint64_t now = keptMasks().generation();
    if (now != generation || masks.size() > kMaxTexts) {
      masks.clear();
      generation = now;
    }
  }

  // The mask of a text as placed, made by `make` where no thread has made it yet. Valid while the
  // thread's kit that asked is alive.
  template <typename Make>
  const TextMask& mask(const Placed& key, Make&& make) {
    const auto found = masks.find(key);
    if (found != masks.end()) return *found->second;
    const std::uint64_t hash = hashOf(key);
    std::shared_ptr<const TextMask> shared = keptMasks().find(key, hash).value_or(nullptr);
    if (shared == nullptr) shared = keepMask(key, hash, make());
    return *masks.emplace(key, std::move(shared)).first->second;
  }
  // The same for a mask made for other threads to lay (see TextKit::prepareTurned): kept by the
  // shared store, not entered in this thread's index, which would only grow with masks it never
  // lays itself.
  template <typename Make>
  std::shared_ptr<const TextMask> shared(const Placed& key, Make&& make) {
    const auto found = masks.find(key);
    if (found != masks.end()) return found->second;
    const std::uint64_t hash = hashOf(key);
    std::shared_ptr<const TextMask> kept = keptMasks().find(key, hash).value_or(nullptr);
    return kept != nullptr ? kept : keepMask(key, hash, make());
  }

  Measures& of(const FaceKey& key) {
    for (auto& f : faces) {
      if (f.first == key) return *f.second;
    }
    faces.emplace_back(key, std::make_unique<Measures>());
    return *faces.back().second;
  }
};

KeptMeasures& keptMeasures() {
  thread_local KeptMeasures kept;
  return kept;
}

}  // namespace

struct TextKit::Face {
  double px;
  int weight;
  QFont font;
  QFontMetricsF metrics;
  Measures* measures;
  FaceKey key;  // what its measures are kept under
  // The line's measures, asked of the metrics once: every question to Qt's metrics takes the
  // lock of the application's font database, which all threads drawing text share.
  double ascent;
  double descent;
  double height;
};

namespace {

// A number for each family list a kit was made with, so that texts set in different families are
// measured and kept apart. Few lists exist (one per kind of view), so a plain list will do.
int familiesKey(const QStringList& families) {
  static std::mutex lock;
  static std::vector<QStringList> known;
  const std::lock_guard guard(lock);
  const auto found = std::find(known.begin(), known.end(), families);
  if (found != known.end()) return static_cast<int>(found - known.begin());
  known.push_back(families);
  return static_cast<int>(known.size()) - 1;
}

}  // namespace

TextKit::TextKit(const QPainter& painter, const QStringList& families)
    : TextKit(painter.device(), families) {}

TextKit::TextKit(QPaintDevice* device, const QStringList& families)
    : device_(device), families_(families), familiesKey_(familiesKey(families)) {
  drawFirstText();
  const int dpi = device_ != nullptr ? device_->logicalDpiY() : 96;
  dpi_ = dpi > 0 ? dpi : 96;
  // Faces of a paint point into the kept measures, so they are only dropped while no other kit
  // of the thread (one paint inside another) holds them.
  KeptMeasures& kept = keptMeasures();
  if (kept.kits == 0) kept.trim();
  ++kept.kits;
  holdScratchPictures();
}

TextKit::~TextKit() {
  --keptMeasures().kits;
  releaseScratchPictures();
}

TextKit::Face& TextKit::face(double px, int weight) {
  for (const auto& f : faces_) {
    if (f->px == px && f->weight == weight) return *f;
  }
  QFont font;
  font.setFamilies(families_);
  // Point sizes take fractions, pixel sizes do not; at the device's dpi they give the same size.
  font.setPointSizeF(px * 72.0 / dpi_);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setHintingPreference(QFont::PreferNoHinting);
  // Measured for the painter's own device, so that widths match what is drawn. Without a device
  // the screen's dpi may differ from the 96 assumed for the sizes: those measures are kept apart.
  QFontMetricsF metrics = device_ != nullptr ? QFontMetricsF(font, device_) : QFontMetricsF(font);
  const FaceKey key{familiesKey_, px, weight, device_ != nullptr ? dpi_ : -1.0};
  Measures& measures = keptMeasures().of(key);
  const double ascent = metrics.ascent(), descent = metrics.descent(), height = metrics.height();
  faces_.push_back(std::make_unique<Face>(
      Face{px, weight, font, metrics, &measures, key, ascent, descent, height}));
  return *faces_.back();
}

const QFont& TextKit::font(double px, int weight) { return face(px, weight).font; }

const QFontMetricsF& TextKit::metrics(double px, int weight) { return face(px, weight).metrics; }

double TextKit::height(double px, int weight) { return face(px, weight).height; }

QString shownText(const QString& text) {
  if (text.size() <= kLongestShownText) return text;
  qsizetype end = kLongestShownText;
  if (text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end) + QChar(0x2026);
}

double TextKit::width(const QString& whole, double px, int weight) {
  const QString text = shownText(whole);
  Face& f = face(px, weight);
  auto& widths = f.measures->widths;
  const auto found = widths.find(text);
  if (found != widths.end()) return found->second;
  WidthKey key{f.key, text};
  const std::uint64_t hash = key.hash();
  if (const std::optional<double> shared = sharedWidths().find(key, hash)) {
    widths.emplace(text, *shared);
    return *shared;
  }
  const double w = f.metrics.horizontalAdvance(text);
  widths.emplace(text, w);
  sharedWidths().add(std::move(key), hash, w);
  return w;
}

std::pair<QString, double> TextKit::elidedWithWidth(const QString& whole, double px, int weight,
                                                    double maxWidth) {
  const QString text = shownText(whole);
  const double w = width(text, px, weight);
  if (w <= maxWidth) return {text, w};
  QString cut = elided(text, px, weight, maxWidth);
  const double cutWidth = width(cut, px, weight);
  return {std::move(cut), cutWidth};
}

std::optional<double> TextKit::knownWidth(Face& f, const QString& text) {
  auto& widths = f.measures->widths;
  const auto found = widths.find(text);
  if (found != widths.end()) return found->second;
  const std::optional<double> shared =
      sharedWidths().find(WidthKey{f.key, text}, faceTextHash(f.key, text));
  if (shared) widths.emplace(text, *shared);
  return shared;
}

QString TextKit::elided(const QString& whole, double px, int weight, double maxWidth) {
  const QString text = shownText(whole);
  Face& f = face(px, weight);
  const std::optional<double> known = knownWidth(f, text);
  if (known && *known <= maxWidth) return text;
  // A text far longer than the room (a name on a short band) is cut without being measured
  // first: cutting measures it as it shapes it, and gives back the text itself when it fits, just
  // as the measure would have decided, for both compare the same shaped width. Only a text with
  // the mark of alternative lengths is cut differently, and is measured first as any other.
  const bool cutAtOnce = !known && static_cast<double>(text.size()) * px * 0.5 > maxWidth &&
                         !text.contains(QChar(0x9c));
  if (!known && !cutAtOnce && width(text, px, weight) <= maxWidth) return text;
  Fitted key{text, maxWidth, 0};
  const auto found = f.measures->elided.find(key);
  if (found != f.measures->elided.end()) return found->second;
  ElidedKey shared{f.key, text, maxWidth};
  const std::uint64_t hash = shared.hash();
  if (std::optional<QString> cut = sharedElided().find(shared, hash)) {
    f.measures->elided.emplace(std::move(key), *cut);
    return *cut;
  }
  QString cut = f.metrics.elidedText(text, Qt::ElideRight, maxWidth);
  f.measures->elided.emplace(std::move(key), cut);
  sharedElided().add(std::move(shared), hash, cut);
  return cut;
}

namespace {

// Breaks `text` into at most maxLines lines of `width`, as wrapText shows them (each trimmed),
// into out.lines; gives the start of the last line laid out and the end of the text it covers.
void layLines(const QString& text, const QFont& font, double width, int maxLines,
              QPaintDevice* device, WrappedText& out, qsizetype& lastStart, qsizetype& end) {
  out.lines.clear();
  lastStart = 0;
  end = 0;
  QTextLayout layout(text, font, device);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (out.lines.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    lastStart = line.textStart();
    end = line.textStart() + line.textLength();
    out.lines.append(text.mid(lastStart, line.textLength()).trimmed());
  }
  layout.endLayout();
}

// The lines of `text` as wrapText gives them, laid out from its first `length` code units only;
// false when that prefix does not show that the lines would be the same for the whole text.
bool wrapPrefix(const QString& text, qsizetype length, const QFont& font,
                const QFontMetricsF& metrics, double width, int maxLines, QPaintDevice* device,
                WrappedText& out);

}  // namespace

WrappedText wrapText(const QString& text, const QFont& font, const QFontMetricsF& metrics,
                     double width, int maxLines, QPaintDevice* device) {
  WrappedText out;
  out.lineHeight = metrics.height();
  if (text.isEmpty()) return out;
  if (maxLines <= 0) {
    out.cut = true;
    return out;
  }
  // A lane header joins the names of every action in its lane, which may run to a million
  // characters of which a few lines show: laying out all of it would cost seconds. Lines break
  // by what comes before, so a prefix that runs well past the last line shown gives the same
  // lines, and a remainder that must be cut anyway is cut at the same place.
  // The first prefix tried holds the lines at one narrow character each, with room to spare for
  // the checks below; laying out more than that costs in proportion (the lane panel lays out its
  // long titles at every width its column asks about).
  const double narrowest = std::max(1.0, metrics.horizontalAdvance(QLatin1Char('i')));
  const qsizetype perLine = static_cast<qsizetype>(std::min(width / narrowest, 4096.0)) + 2;
  for (qsizetype length = perLine * qsizetype(maxLines) + 320; length < text.size() / 2;
       length *= 4) {
    if (wrapPrefix(text, length, font, metrics, width, maxLines, device, out)) return out;
  }
  out.cut = false;
  qsizetype lastStart = 0;
  qsizetype end = 0;
  layLines(text, font, width, maxLines, device, out, lastStart, end);
  if (end < text.size()) {
    out.cut = true;
    out.lines.last() = metrics.elidedText(text.mid(lastStart).trimmed(), Qt::ElideRight, width);
  }
  return out;
}

namespace {

bool wrapPrefix(const QString& text, qsizetype length, const QFont& font,
                const QFontMetricsF& metrics, double width, int maxLines, QPaintDevice* device,
                WrappedText& out) {
  const QString prefix = text.left(length);
  out.cut = true;
  qsizetype lastStart = 0;
  qsizetype end = 0;
  layLines(prefix, font, width, maxLines, device, out, lastStart, end);
  // The last line shown must end well before the prefix does, so that what follows in the
  // whole text could not have moved its break...
  if (out.lines.size() < maxLines || end + 64 >= length) return false;
  // ...and the rest from the last line on must be too long for one line, so that the whole
  // text's rest is cut to the same characters.
  // Cutting looks at the whole of what it is given: four times the last line's length is
  // already far more than one line holds.
  const QString rest =
      prefix.mid(lastStart, std::max<qsizetype>(256, 4 * (end - lastStart))).trimmed();
  const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
  if (elided == rest || elided.size() + 64 >= rest.size()) return false;
  out.lines.last() = elided;
  return true;
}

}  // namespace

WrappedText TextKit::wrap(const QString& whole, double px, int weight, double width,
                          int maxLines) {
  // Lines break by what comes before them, so the shown part of a long text wraps as the whole
  // text does for as many lines as any picture holds.
  const QString text = whole.size() > kLongestShownText * 4 ? whole.left(kLongestShownText * 4)
                                                             : whole;
  Face& f = face(px, weight);
  Fitted key{text, width, maxLines};
  const auto found = f.measures->wrapped.find(key);
  if (found != f.measures->wrapped.end()) return found->second;
  WrappedText wrapped = wrapText(text, f.font, f.metrics, width, maxLines, device_);
  f.measures->wrapped.emplace(std::move(key), wrapped);
  return wrapped;
}

namespace {

// Every setFont() makes the painter a new font for its device, whose engines are then looked up
// again at the next text; most texts of a view follow one of the same size and weight.
void useFont(QPainter& painter, const QFont& font) {
  if (!(painter.font() == font)) painter.setFont(font);
}

// The image the painter lays text on directly, with the painter's transform to it, or none where
// Qt must draw it: another device or format, a clip, an opacity or blend of its own, or text
// without antialiasing.
QImage* maskTarget(QPainter& painter, QTransform& toDevice) {
  QImage* image = directImage(painter);
  if (image == nullptr || painter.opacity() != 1 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
      !painter.testRenderHint(QPainter::TextAntialiasing)) {
    return nullptr;
  }
  toDevice = painter.combinedTransform();
  return image;
}

// The column just past a mask's rightmost ink, from the origin pixel.
int inkRight(const TextMask& mask) {
  int right = 0;
  for (const TextMask::Row& row : mask.rows) {
    if (row.count > 0) right = std::max(right, row.x + row.count);
  }
  return right;
}

// v split into a whole device pixel and 64ths of one, as Qt's fixed-point glyph positions are.
bool splitPixel(double v, int& whole, int& sixtyFourths) {
  if (!(std::abs(v) < 1e8)) return false;
  const double f = std::floor(v);
  int part = static_cast<int>(std::lround((v - f) * 64));
  whole = static_cast<int>(f);
  if (part == 64) {
    part = 0;
    ++whole;
  }
  sixtyFourths = part;
  return true;
}

// Where a line turned and scaled by `t` lies: its origin's pixel in x, y and the 64ths of one in
// x64, y64. False where `t` is more than a turn and a scale alike on both axes, which no turned
// mask is made for.
bool turnedPlace(const QTransform& t, int& x, int& y, int& x64, int& y64) {
  const bool similar = t.type() <= QTransform::TxRotate && std::abs(t.m11() - t.m22()) < 1e-12 &&
                       std::abs(t.m12() + t.m21()) < 1e-12;
  const double scale = std::hypot(t.m11(), t.m12());
  return similar && scale > 0 && splitPixel(t.dx(), x, x64) && splitPixel(t.dy(), y, y64);
}

}  // namespace

void TextKit::draw(QPainter& painter, const QString& whole, QPointF at, const QColor& color,
                   double px, int weight, HAlign align) {
  const QString text = shownText(whole);
  Face& f = face(px, weight);
  double x = at.x();
  if (align != HAlign::left) {
    const double w = width(text, px, weight);
    x -= align == HAlign::center ? w / 2 : w;
  }
  const double top = at.y() - f.height / 2;
  drawLine(painter, f, text, QPointF(x, top + f.ascent), color);
}

const TextMask* TextKit::maskFor(Face& f, const QString& text, QPointF origin,
                                 const QTransform& toDevice, int imageWidth, int imageHeight,
                                 int dpmX, int dpmY, int& x, int& y) {
  const QPointF at = toDevice.map(origin);
  int x64, y64;
  // Laid from a mask only upright, the two axes scaled alike.
  if (toDevice.type() > QTransform::TxScale || !(toDevice.m11() > 0) ||
      toDevice.m11() != toDevice.m22() || !splitPixel(at.x(), x, x64) ||
      !splitPixel(at.y(), y, y64)) {
    return nullptr;
  }
  const double scale = toDevice.m11();
  const Placed key{text,  familiesKey_, f.px, f.weight, scale, 0,    0,
                   scale, x64,          y64,  dpmX,     dpmY,  false};
  static const TextMask kNothing;
  // Nothing to lay where even the text's line box with a generous margin misses the image.
  const double reach = f.height * scale + 4;
  if (at.x() - reach > imageWidth || at.y() - 2 * reach > imageHeight || at.y() + 2 * reach < 0 ||
      (at.x() < -reach && at.x() + width(text, f.px, f.weight) * scale + reach < 0)) {
    return &kNothing;
  }
  return &keptMeasures().mask(key, [&] {
    const auto render = [&](double advance) {
      return makeTextMask(f.font, text, f.ascent, f.descent, advance, scale, x64, y64, dpmX, dpmY);
    };
    const auto measured = f.measures->widths.find(text);
    if (measured != f.measures->widths.end()) return render(measured->second);
    // The advance only bounds the box the text is rendered in, and measuring it shapes the text
    // as much as rendering it does: thousands of labels seen for the first time would each be
    // shaped twice. A box of an em and a quarter a code unit holds the text whatever its glyphs;
    // only ink past that (which no font gives) has it measured and rendered again.
    const double roomy = (1.25 * static_cast<double>(text.size()) + 1) * f.px;
    TextMask mask = render(roomy);
    if (inkRight(mask) < roomy * scale) return mask;
    return render(width(text, f.px, f.weight));
  });
}

void TextKit::drawLine(QPainter& painter, Face& f, const QString& text, QPointF origin,
                       const QColor& color) {
  QTransform toDevice;
  QImage* image = maskTarget(painter, toDevice);
  int x = 0, y = 0;
  const TextMask* mask = image == nullptr
                             ? nullptr
                             : maskFor(f, text, origin, toDevice, image->width(), image->height(),
                                       image->dotsPerMeterX(), image->dotsPerMeterY(), x, y);
  if (mask == nullptr) {
    useFont(painter, f.font);
    painter.setPen(color);
    painter.drawText(origin, text);
    return;
  }
  layTextMask(*image, *mask, x, y, color);
}

void TextKit::prepare(const QTransform& toDevice, QSize image, int dotsPerMeterX, int dotsPerMeterY,
                      const QString& whole, QPointF at, double px, int weight) {
  const QString text = shownText(whole);
  Face& f = face(px, weight);
  const double top = at.y() - f.height / 2;
  int x = 0, y = 0;
  maskFor(f, text, QPointF(at.x(), top + f.ascent), toDevice, image.width(), image.height(),
          dotsPerMeterX, dotsPerMeterY, x, y);
}

void TextKit::drawTurned(QPainter& painter, const QString& whole, const QColor& color, double px,
                         int weight) {
  const QString text = shownText(whole);
  QTransform t;
  QImage* image = maskTarget(painter, t);
  int x = 0, y = 0;
  const TextMask* mask = image == nullptr ? nullptr
                                          : turnedMaskFor(text, t, image->dotsPerMeterX(),
                                                          image->dotsPerMeterY(), px, weight, x, y);
  if (mask == nullptr) {
    draw(painter, text, {0, 0}, color, px, weight, HAlign::center);
    return;
  }
  layTextMask(*image, *mask, x, y, color, MaskBlend::picture);
}

TurnedMask TextKit::prepareTurned(const QTransform& toDevice, int dotsPerMeterX, int dotsPerMeterY,
                                  const QString& whole, QPointF centre, double turn, double px,
                                  int weight) {
  const QString text = shownText(whole);
  // As a painter under `toDevice` has it after translate(centre) and rotate(turn), operation for
  // operation: the kept masks are told apart by the exact transform.
  QTransform t = toDevice;
  t.translate(centre.x(), centre.y());
  t.rotate(turn);
  TurnedMask made{nullptr, t.m11(), t.m12(), 0, 0, dotsPerMeterX, dotsPerMeterY};
  int x = 0, y = 0;
  if (!turnedPlace(t, x, y, made.x64, made.y64)) return made;
  const Placed key = turnedKey(text, familiesKey_, px, weight, t, made.x64, made.y64,
                               dotsPerMeterX, dotsPerMeterY);
  made.mask = keptMeasures().shared(key, [&] {
    return makeTurned(text, t, made.x64, made.y64, dotsPerMeterX, dotsPerMeterY, px, weight);
  });
  return made;
}

bool TextKit::layTurned(QPainter& painter, const TurnedMask& made, QPointF centre, double turn,
                        const QColor& color) {
  if (made.mask == nullptr) return false;
  QTransform t;
  QImage* image = maskTarget(painter, t);
  if (image == nullptr || image->dotsPerMeterX() != made.dpmX ||
      image->dotsPerMeterY() != made.dpmY) {
    return false;
  }
  // As drawTurned() finds it under the painter turned there.
  t.translate(centre.x(), centre.y());
  t.rotate(turn);
  int x, y, x64, y64;
  if (!turnedPlace(t, x, y, x64, y64) || x64 != made.x64 || y64 != made.y64 ||
      t.m11() != made.m11 || t.m12() != made.m12) {
    return false;
  }
  layTextMask(*image, *made.mask, x, y, color, MaskBlend::picture);
  return true;
}

const TextMask* TextKit::turnedMaskFor(const QString& text, const QTransform& t, int dpmX, int dpmY,
                                       double px, int weight, int& x, int& y) {
  int x64, y64;
  if (!turnedPlace(t, x, y, x64, y64)) return nullptr;
  const Placed key = turnedKey(text, familiesKey_, px, weight, t, x64, y64, dpmX, dpmY);
  return &keptMeasures().mask(
      key, [&] { return makeTurned(text, t, x64, y64, dpmX, dpmY, px, weight); });
}

TextMask TextKit::makeTurned(const QString& text, const QTransform& t, int x64, int y64, int dpmX,
                             int dpmY, double px, int weight) {
  const double scale = std::hypot(t.m11(), t.m12());
  // Set upright at twice the device's resolution, where its glyphs come from the glyph cache,
  // then turned and smoothed: glyphs rendered turned are rendered afresh for every angle, and
  // the doubled resolution keeps the sharpness of text drawn turned.
  const double s = scale * 2;
  const double w = width(text, px, weight);
  const double h = height(px, weight);
  constexpr int kPad = 2;
  const int iw = static_cast<int>(std::ceil(w * s)) + 2 * kPad;
  const int ih = static_cast<int>(std::ceil(h * s)) + 2 * kPad;
  const QRectF target(-w / 2 - kPad / s, -h / 2 - kPad / s, iw / s, ih / s);
  const QTransform linear(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
  KeptMeasures& measures = keptMeasures();
  auto& uprights = measures.uprights;
  const Upright uprightKey{text, familiesKey_, px, weight, s, dpmX, dpmY};
  if (const auto kept = uprights.find(uprightKey); kept != uprights.end()) {
    return makeTurnedMask(kept->second, target, linear, x64, y64);
  }
  // Set upright on the thread's scratch picture: the first time only remembered, the second
  // time copied off it to be kept.
  const size_t uprightHash = UprightHash()(uprightKey);
  const bool again = measures.uprightsOnce.erase(uprightHash) > 0;
  if (!again) {
    if (measures.uprightsOnce.size() >= KeptMeasures::kMostOnce) measures.uprightsOnce.clear();
    measures.uprightsOnce.insert(uprightHash);
  }
  ScratchPicture scratch(ScratchPicture::Kind::upright, iw, ih, dpmX, dpmY);
  {
    // Drawn by Qt straight onto the picture, at the place and sixty-fourths of a pixel where
    // draw() would lay the text's mask: the same coverage. That mask costs a picture of its
    // own and a scan of it, and would be laid again only for the same text at another turn;
    // with thousands of labels at turns of their own, most would be laid once and fill the
    // store of masks. The origin is worked out as draw() and drawLine() work it out for the
    // centred text, term by term, so that it falls on the same sixty-fourths.
    Face& f = face(px, weight);
    const QPointF origin(s * (kPad / s + w / 2 - w / 2),
                         s * (kPad / s + h / 2 - f.height / 2 + f.ascent));
    int ux, uy, ux64, uy64;
    QPainter& up = scratch.painter();
    up.setRenderHint(QPainter::TextAntialiasing);
    up.setTransform(QTransform::fromScale(s, s));
    useFont(up, f.font);
    up.setPen(Qt::white);
    if (splitPixel(origin.x(), ux, ux64) && splitPixel(origin.y(), uy, uy64)) {
      up.drawText(QPointF((ux + ux64 / 64.0) / s, (uy + uy64 / 64.0) / s), text);
    }
  }
  QImage upright = scratch.picture();
  const qsizetype bytes = upright.sizeInBytes();
  if (again && bytes * 16 <= KeptMeasures::kMostUprightBytes) {
    if (uprights.size() >= KeptMeasures::kMostUprights ||
        measures.uprightBytes + bytes > KeptMeasures::kMostUprightBytes) {
      uprights.clear();
      measures.uprightBytes = 0;
    }
    upright = upright.copy();  // the scratch picture is the next label's
    uprights.emplace(uprightKey, upright);
    measures.uprightBytes += bytes;
  }
  return makeTurnedMask(upright, target, linear, x64, y64);
}

void TextKit::drawWrapped(QPainter& painter, const WrappedText& text, QPointF topLeft,
                          const QColor& color, double px, int weight) {
  Face& f = face(px, weight);
  for (qsizetype i = 0; i < text.lines.size(); ++i) {
    drawLine(painter, f, text.lines[i],
             {topLeft.x(), topLeft.y() + static_cast<double>(i) * text.lineHeight + f.ascent},
             color);
  }
}

}  // namespace render
