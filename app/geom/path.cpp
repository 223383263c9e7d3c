// Path construction (lines, Béziers, arcs as cubics), bounds, flattening and the
// arc-length metrics used for markers along a path and for dashing.
#include "geom/path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace geom {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Arcs are cut into sections of at most 45°. The classic 4/3·tan(θ/4) cubic is off the true
// circle by about 2.7e-4·r at 90° but only 4e-6·r at 45°; with drawings measured in
// millimetres a 1000 mm radius would otherwise already miss by more than a flattening
// tolerance.
constexpr double kMaxArcSection = kPi / 4;

// Keeps a silly tolerance (zero, negative, NaN) or huge coordinates from asking for
// millions of points from one curve.
constexpr double kMinTolerance = 1e-6;
constexpr double kMaxCurveSections = 1 << 14;

double usableTolerance(double tolerance) {
  return tolerance >= kMinTolerance ? tolerance : kMinTolerance;
}

// Wang's formula: with n uniform parameter steps the chord of each step stays within
// max|B''| / (8 n²) of the curve, and |B''| is bounded by the second differences of the
// control points. Cheap, no recursion, and good enough for the curves drawings contain.
int curveSections(const Segment& s, double tolerance) {
  double dd = 0;
  switch (s.kind) {
    case SegmentKind::Line:
      return 1;
    case SegmentKind::Quad:
      dd = 0.25 * (s.p[0] - 2 * s.p[1] + s.p[2]).distance();
      break;
    case SegmentKind::Cubic:
      dd = 0.75 * std::max((s.p[0] - 2 * s.p[1] + s.p[2]).distance(),
                           (s.p[1] - 2 * s.p[2] + s.p[3]).distance());
      break;
  }
  const double n = std::ceil(std::sqrt(dd / tolerance));
  if (!(n >= 1)) return 1;  // also catches NaN from non-finite control points
  return static_cast<int>(std::min(n, kMaxCurveSections));
}

std::size_t pointCount(SegmentKind kind) { return static_cast<std::size_t>(kind) + 2; }

// Real roots of a·t² + b·t + c = 0, written to avoid cancellation; returns how many.
int solveQuadratic(double a, double b, double c, double roots[2]) {
  const double scale = std::abs(a) + std::abs(b) + std::abs(c);
  if (scale == 0) return 0;
  if (std::abs(a) <= 1e-12 * scale) {
    if (b == 0) return 0;
    roots[0] = -c / b;
    return 1;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return 0;
  const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
  int n = 0;
  roots[n++] = q / a;
  if (q != 0) roots[n++] = c / q;
  return n;
}

// Parameters in (0, 1) where the curve turns around in x or in y; with the end points
// these are the only candidates for the extremes of the curve.
int curveExtrema(const Segment& s, double out[4]) {
  int n = 0;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) out[n++] = t;
  };
  if (s.kind == SegmentKind::Quad) {
    const Offset d0 = s.p[1] - s.p[0];
    const Offset d1 = s.p[2] - s.p[1];
    if (d0.x != d1.x) keep(d0.x / (d0.x - d1.x));
    if (d0.y != d1.y) keep(d0.y / (d0.y - d1.y));
  } else if (s.kind == SegmentKind::Cubic) {
    const Offset a = s.p[1] - s.p[0];
    const Offset b = s.p[2] - s.p[1];
    const Offset c = s.p[3] - s.p[2];
    double roots[2];
    for (int k = solveQuadratic(a.x - 2 * b.x + c.x, 2 * (b.x - a.x), a.x, roots); k-- > 0;)
      keep(roots[k]);
    for (int k = solveQuadratic(a.y - 2 * b.y + c.y, 2 * (b.y - a.y), a.y, roots); k-- > 0;)
      keep(roots[k]);
  }
  return n;
}

// The speed |B'(t)| of one segment, its control points' differences taken once: the metrics
// ask for it five times a length and measure a length up to four times a position. The
// arithmetic is Segment::derivativeAt's, step for step, so the values are the same.
struct Speed {
  explicit Speed(const Segment& s)
      : kind(s.kind), d0(s.p[1] - s.p[0]), d1(s.p[2] - s.p[1]), d2(s.p[3] - s.p[2]) {}
  double at(double t) const {
    const double mt = 1 - t;
    switch (kind) {
      case SegmentKind::Line:
        return d0.distance();
      case SegmentKind::Quad:
        return (2 * (d0 * mt + d1 * t)).distance();
      case SegmentKind::Cubic:
        return (3 * (d0 * (mt * mt) + d1 * (2 * mt * t) + d2 * (t * t))).distance();
    }
    return 0;
  }
  SegmentKind kind;
  Offset d0, d1, d2;
};

// Five-point Gauss–Legendre on the speed |B'(t)|. Over the short spans the metrics use,
// the speed is smooth enough that this is far more accurate than summing chords.
double arcLength(const Speed& speed, double t0, double t1) {
  static constexpr double kNodes[5] = {0.0, -0.5384693101056831, 0.5384693101056831,
                                       -0.9061798459386640, 0.9061798459386640};
  static constexpr double kWeights[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                         0.2369268850561891, 0.2369268850561891};
  const double half = (t1 - t0) / 2;
  const double mid = (t0 + t1) / 2;
  double sum = 0;
  for (int i = 0; i < 5; ++i) sum += kWeights[i] * speed.at(mid + half * kNodes[i]);
  return sum * half;
}

Offset currentOf(const Contour& c) {
  return c.segments.empty() ? c.start : c.segments.back().end();
}

template <typename Map>
Path mapPoints(const std::vector<Contour>& contours, Map map) {
  Path out;
  for (const Contour& c : contours) {
    out.moveTo(map(c.start));
    for (const Segment& s : c.segments) {
      switch (s.kind) {
        case SegmentKind::Line:
          out.lineTo(map(s.p[1]));
          break;
        case SegmentKind::Quad:
          out.quadTo(map(s.p[1]), map(s.p[2]));
          break;
        case SegmentKind::Cubic:
          out.cubicTo(map(s.p[1]), map(s.p[2]), map(s.p[3]));
          break;
      }
    }
    if (c.closed) out.close();
  }
  return out;
}

void appendSegment(Path& path, const Segment& s) {
  switch (s.kind) {
    case SegmentKind::Line:
      path.lineTo(s.p[1]);
      break;
    case SegmentKind::Quad:
      path.quadTo(s.p[1], s.p[2]);
      break;
    case SegmentKind::Cubic:
      path.cubicTo(s.p[1], s.p[2], s.p[3]);
      break;
  }
}

}  // namespace

// ---- Segment ---------------------------------------------------------------------------

// Bernstein form rather than repeated lerps: it returns the end points bit-exactly at
// t = 0 and t = 1, which keeps neighbouring sections joined.
Offset Segment::pointAt(double t) const {
  const double mt = 1 - t;
  switch (kind) {
    case SegmentKind::Line:
      return p[0] * mt + p[1] * t;
    case SegmentKind::Quad:
      return p[0] * (mt * mt) + p[1] * (2 * mt * t) + p[2] * (t * t);
    case SegmentKind::Cubic:
      return p[0] * (mt * mt * mt) + p[1] * (3 * mt * mt * t) + p[2] * (3 * mt * t * t) +
             p[3] * (t * t * t);
  }
  return p[0];
}

Offset Segment::derivativeAt(double t) const {
  const double mt = 1 - t;
  switch (kind) {
    case SegmentKind::Line:
      return p[1] - p[0];
    case SegmentKind::Quad:
      return 2 * ((p[1] - p[0]) * mt + (p[2] - p[1]) * t);
    case SegmentKind::Cubic:
      return 3 *
             ((p[1] - p[0]) * (mt * mt) + (p[2] - p[1]) * (2 * mt * t) + (p[3] - p[2]) * (t * t));
  }
  return {};
}

// The inner control points of the section [t0, t1] are blossom values of the curve
// (de Casteljau with a different parameter per level); the ends come from pointAt().
Segment Segment::sub(double t0, double t1) const {
  Segment out;
  out.kind = kind;
  out.p[0] = pointAt(t0);
  switch (kind) {
    case SegmentKind::Line:
      out.p[1] = pointAt(t1);
      break;
    case SegmentKind::Quad:
      out.p[1] = lerp(lerp(p[0], p[1], t0), lerp(p[1], p[2], t0), t1);
      out.p[2] = pointAt(t1);
      break;
    case SegmentKind::Cubic: {
      auto blossom = [this](double u, double v, double w) {
        const Offset a = lerp(p[0], p[1], u);
        const Offset b = lerp(p[1], p[2], u);
        const Offset c = lerp(p[2], p[3], u);
        return lerp(lerp(a, b, v), lerp(b, c, v), w);
      };
      out.p[1] = blossom(t0, t0, t1);
      out.p[2] = blossom(t0, t1, t1);
      out.p[3] = pointAt(t1);
      break;
    }
  }
  return out;
}

// ---- Path: building --------------------------------------------------------------------

// The contour new segments go into. Like a canvas: drawing on a fresh path starts at
// (0,0), and drawing after close() starts a new contour where the closed one began.
// A contour that never got a segment is reused, so only the last contour can be empty.
Contour& Path::drawingContour() {
  if (contours_.empty()) {
    contours_.emplace_back();
  } else if (contours_.back().closed) {
    if (contours_.back().segments.empty()) {
      contours_.back().closed = false;
    } else {
      const Offset start = contours_.back().start;
      contours_.push_back(Contour{start, {}, false});
    }
  }
  return contours_.back();
}

void Path::moveTo(Offset p) {
  if (!contours_.empty() && contours_.back().segments.empty()) {
    contours_.back().start = p;
    contours_.back().closed = false;
    return;
  }
  contours_.push_back(Contour{p, {}, false});
}

void Path::lineTo(Offset p) {
  Contour& c = drawingContour();
  Segment s;
  s.kind = SegmentKind::Line;
  s.p[0] = currentOf(c);
  s.p[1] = p;
  c.segments.push_back(s);
}

void Path::quadTo(Offset ctrl, Offset p) {
  Contour& c = drawingContour();
  Segment s;
  s.kind = SegmentKind::Quad;
  s.p[0] = currentOf(c);
  s.p[1] = ctrl;
  s.p[2] = p;
  c.segments.push_back(s);
}

void Path::cubicTo(Offset c1, Offset c2, Offset p) {
  Contour& c = drawingContour();
  Segment s;
  s.kind = SegmentKind::Cubic;
  s.p[0] = currentOf(c);
  s.p[1] = c1;
  s.p[2] = c2;
  s.p[3] = p;
  c.segments.push_back(s);
}

void Path::close() {
  if (!contours_.empty()) contours_.back().closed = true;
}

std::optional<Offset> Path::currentPoint() const {
  if (contours_.empty()) return std::nullopt;
  const Contour& c = contours_.back();
  return c.closed ? c.start : currentOf(c);
}

void Path::appendArc(Offset center, double rx, double ry, double rotation, double startAngle,
                     double sweep, std::optional<Offset> exactEnd) {
  if (sweep == 0 || !std::isfinite(sweep)) return;
  Contour& c = drawingContour();
  const int sections =
      std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / kMaxArcSection - 1e-9)));
  const double step = sweep / sections;
  // Control arm length for a unit circle section of angle `step`; its sign follows the sweep.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  const double cosR = std::cos(rotation);
  const double sinR = std::sin(rotation);
  auto map = [&](double u, double v) {
    return Offset{center.x + rx * u * cosR - ry * v * sinR,
                  center.y + rx * u * sinR + ry * v * cosR};
  };

  Offset from = currentOf(c);
  double a = startAngle;
  for (int i = 0; i < sections; ++i) {
    const bool last = i == sections - 1;
    const double b = last ? startAngle + sweep : startAngle + step * (i + 1);
    const double ca = std::cos(a), sa = std::sin(a);
    const double cb = std::cos(b), sb = std::sin(b);
    Segment s;
    s.kind = SegmentKind::Cubic;
    s.p[0] = from;
    s.p[1] = map(ca - k * sa, sa + k * ca);
    s.p[2] = map(cb + k * sb, sb - k * cb);
    s.p[3] = (last && exactEnd) ? *exactEnd : map(cb, sb);
    c.segments.push_back(s);
    from = s.p[3];
    a = b;
  }
}

// Endpoint-to-centre conversion as SVG describes it: work in the ellipse's own frame,
// grow the radii if the end point is out of reach, then pick the centre on the side
// the two flags ask for.
void Path::arcToPoint(Offset end, double rx, double ry, double rotationDeg, bool largeArc,
                      bool clockwise) {
  const Offset from = currentOf(drawingContour());
  if (from == end) return;  // SVG drops an arc whose end points coincide
  rx = std::abs(rx);
  ry = std::abs(ry);
  if (rx == 0 || ry == 0 || !std::isfinite(rx) || !std::isfinite(ry)) {
    lineTo(end);
    return;
  }

  const double phi = rotationDeg * kPi / 180;
  const double cosP = std::cos(phi);
  const double sinP = std::sin(phi);
  const Offset half = (from - end) / 2;
  const double x1 = cosP * half.x + sinP * half.y;
  const double y1 = -sinP * half.x + cosP * half.y;

  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    const double grow = std::sqrt(lambda);
    rx *= grow;
    ry *= grow;
  }

  const double rx2 = rx * rx, ry2 = ry * ry;
  const double num = rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1;
  const double den = rx2 * y1 * y1 + ry2 * x1 * x1;
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  if (largeArc == clockwise) coef = -coef;
  const double cx1 = coef * rx * y1 / ry;
  const double cy1 = -coef * ry * x1 / rx;

  const Offset mid = (from + end) / 2;
  const Offset center{cosP * cx1 - sinP * cy1 + mid.x, sinP * cx1 + cosP * cy1 + mid.y};

  const double theta1 = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
  const double theta2 = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx);
  double sweep = theta2 - theta1;
  if (clockwise && sweep < 0)
    sweep += kTwoPi;
  else if (!clockwise && sweep > 0)
    sweep -= kTwoPi;

  appendArc(center, rx, ry, phi, theta1, sweep, end);
}

void Path::arcTo(const Rect& oval, double startAngle, double sweepAngle, bool forceMoveTo) {
  if (!std::isfinite(startAngle) || !std::isfinite(sweepAngle)) return;
  // More than one turn would only draw over itself, but would inflate the length.
  sweepAngle = std::clamp(sweepAngle, -kTwoPi, kTwoPi);
  const Offset center = oval.center();
  const double rx = oval.width() / 2;
  const double ry = oval.height() / 2;
  const Offset start{center.x + rx * std::cos(startAngle), center.y + ry * std::sin(startAngle)};

  const bool nothingDrawn = contours_.empty() || contours_.back().segments.empty();
  if (forceMoveTo || nothingDrawn)
    moveTo(start);
  else if (currentPoint() != start)
    lineTo(start);
  appendArc(center, rx, ry, 0, startAngle, sweepAngle, std::nullopt);
}

void Path::addArc(const Rect& oval, double startAngle, double sweepAngle) {
  arcTo(oval, startAngle, sweepAngle, true);
}

void Path::addRect(const Rect& r) {
  moveTo(r.topLeft());
  lineTo(r.topRight());
  lineTo(r.bottomRight());
  lineTo(r.bottomLeft());
  close();
}

void Path::addOval(const Rect& r) {
  const Offset start = r.centerRight();
  moveTo(start);
  appendArc(r.center(), r.width() / 2, r.height() / 2, 0, 0, kTwoPi, start);
  close();
}

void Path::addRRect(const Rect& rect, double radius) {
  const Rect r = Rect::fromPoints(rect.topLeft(), rect.bottomRight());
  const double rad = std::min(std::abs(radius), std::min(r.width(), r.height()) / 2);
  if (!(rad > 0)) {
    addRect(r);
    return;
  }
  // With the radius at its clamp the straight edges have zero length; leave them out
  // so metrics and flattening do not see degenerate sections.
  auto edgeTo = [this](Offset p) {
    if (currentPoint() != p) lineTo(p);
  };
  const double l = r.left, t = r.top, rt = r.right, b = r.bottom;
  const double q = kPi / 2;
  moveTo({l + rad, t});
  edgeTo({rt - rad, t});
  appendArc({rt - rad, t + rad}, rad, rad, 0, -q, q, Offset{rt, t + rad});
  edgeTo({rt, b - rad});
  appendArc({rt - rad, b - rad}, rad, rad, 0, 0, q, Offset{rt - rad, b});
  edgeTo({l + rad, b});
  appendArc({l + rad, b - rad}, rad, rad, 0, q, q, Offset{l, b - rad});
  edgeTo({l, t + rad});
  appendArc({l + rad, t + rad}, rad, rad, 0, 2 * q, q, Offset{l + rad, t});
  close();
}

void Path::addPolygon(const std::vector<Offset>& points, bool closed) {
  if (points.empty()) return;
  moveTo(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) lineTo(points[i]);
  if (closed) close();
}

void Path::addPath(const Path& other, Offset offset) {
  if (&other == this) {
    const Path copy = other;
    addPath(copy, offset);
    return;
  }
  // A pending moveTo of ours would otherwise end up as an empty contour in the middle.
  if (!contours_.empty() && contours_.back().segments.empty()) contours_.pop_back();
  contours_.reserve(contours_.size() + other.contours_.size());
  for (const Contour& c : other.contours_) {
    Contour copy = c;
    copy.start = copy.start + offset;
    for (Segment& s : copy.segments)
      for (std::size_t i = 0; i < pointCount(s.kind); ++i) s.p[i] = s.p[i] + offset;
    contours_.push_back(std::move(copy));
  }
}

// ---- Path: queries ---------------------------------------------------------------------

std::size_t Path::contourCount() const {
  std::size_t n = contours_.size();
  if (n > 0 && contours_.back().segments.empty()) --n;
  return n;
}

Rect Path::bounds() const {
  bool any = false;
  Rect box;
  auto add = [&](Offset p) {
    if (any) {
      box = box.includePoint(p);
    } else {
      box = Rect{p.x, p.y, p.x, p.y};
      any = true;
    }
  };
  for (const Contour& c : contours_) {
    if (c.segments.empty()) continue;
    add(c.start);
    for (const Segment& s : c.segments) {
      add(s.end());
      double ts[4];
      for (int i = curveExtrema(s, ts); i-- > 0;) add(s.pointAt(ts[i]));
    }
  }
  return any ? box : Rect::zero();
}

Path Path::shifted(Offset d) const {
  return mapPoints(contours_, [d](Offset p) { return p + d; });
}

Path Path::scaled(double sx, double sy) const {
  return mapPoints(contours_, [sx, sy](Offset p) { return Offset{p.x * sx, p.y * sy}; });
}

std::vector<Polyline> Path::flatten(double tolerance) const {
  tolerance = usableTolerance(tolerance);
  std::vector<Polyline> out;
  out.reserve(contourCount());
  for (const Contour& c : contours_) {
    if (c.segments.empty()) continue;
    Polyline line;
    line.closed = c.closed;
    line.points.reserve(c.segments.size() + 1);
    line.points.push_back(c.start);
    for (const Segment& s : c.segments) {
      const int n = curveSections(s, tolerance);
      for (int i = 1; i < n; ++i) line.points.push_back(s.pointAt(static_cast<double>(i) / n));
      line.points.push_back(s.end());
    }
    if (line.closed && line.points.size() > 1 && line.points.back() == line.points.front())
      line.points.pop_back();
    out.push_back(std::move(line));
  }
  return out;
}

std::vector<ContourMetric> Path::computeMetrics(double tolerance) const {
  tolerance = usableTolerance(tolerance);
  std::vector<ContourMetric> out;
  for (std::size_t ci = 0; ci < contours_.size(); ++ci) {
    const Contour& c = contours_[ci];
    if (c.segments.empty()) continue;
    ContourMetric m;
    m.closed_ = c.closed;
    m.contourIndex_ = ci;
    m.segments_.reserve(c.segments.size() + 1);
    m.spans_.reserve(c.segments.size() + 1);

    // Zero-length sections are dropped here so that a distance never lands on a
    // segment without a direction.
    auto measure = [&](const Segment& s) {
      const auto index = static_cast<std::uint32_t>(m.segments_.size());
      const std::size_t firstSpan = m.spans_.size();
      const int n = curveSections(s, tolerance);
      const Speed speed(s);
      double total = m.length_;
      for (int i = 0; i < n; ++i) {
        const double t0 = static_cast<double>(i) / n;
        const double t1 = static_cast<double>(i + 1) / n;
        const double len =
            s.kind == SegmentKind::Line ? Offset::dist(s.p[0], s.p[1]) : arcLength(speed, t0, t1);
        if (!(len > 0)) continue;
        total += len;
        m.spans_.push_back({index, t0, t1, total});
      }
      if (m.spans_.size() == firstSpan) return;
      m.segments_.push_back(s);
      m.length_ = total;
    };

    for (const Segment& s : c.segments) measure(s);
    if (c.closed) {
      Segment edge;
      edge.p[0] = c.segments.back().end();
      edge.p[1] = c.start;
      measure(edge);
    }
    if (m.length_ > 0) out.push_back(std::move(m));
  }
  return out;
}

// ---- ContourMetric ---------------------------------------------------------------------

// Interpolating the parameter linearly within a span is only a first guess: even a
// 45° arc section changes speed by over 1 %, which would put dash ends visibly off.
// A few Newton steps on the integrated length fix that.
ContourMetric::Location ContourMetric::locate(double distance) const {
  const auto it = std::lower_bound(spans_.begin(), spans_.end(), distance,
                                   [](const Span& s, double d) { return s.endDistance < d; });
  const auto span = it == spans_.end() ? spans_.end() - 1 : it;
  const double begin = span == spans_.begin() ? 0.0 : (span - 1)->endDistance;
  const double len = span->endDistance - begin;
  const double target = std::clamp(distance - begin, 0.0, len);
  const double f = len > 0 ? target / len : 0.0;
  double t = span->t0 + f * (span->t1 - span->t0);

  const Segment& s = segments_[span->segment];
  if (s.kind != SegmentKind::Line && f > 0 && f < 1) {
    const Speed speedOf(s);
    for (int i = 0; i < 4; ++i) {
      const double speed = speedOf.at(t);
      if (!(speed > 0)) break;
      const double next =
          std::clamp(t - (arcLength(speedOf, span->t0, t) - target) / speed, span->t0, span->t1);
      const bool converged = std::abs(next - t) <= 1e-12;
      t = next;
      if (converged) break;
    }
  }
  return {span->segment, t, static_cast<std::size_t>(span - spans_.begin())};
}

std::optional<Tangent> ContourMetric::tangentAt(double distance) const {
  if (spans_.empty() || !(distance >= 0 && distance <= length_)) return std::nullopt;
  const Location at = locate(distance);
  const Segment& s = segments_[at.segment];
  Offset dir = s.derivativeAt(at.t);
  double scale = 0;
  for (std::size_t i = 1; i < pointCount(s.kind); ++i) scale += Offset::dist(s.p[i], s.p[0]);
  // A control point sitting on an end point gives a zero derivative there; the chord
  // of the surrounding span still points the right way.
  if (!(dir.distance() > 1e-9 * scale)) {
    const Span& span = spans_[at.span];
    dir = s.pointAt(span.t1) - s.pointAt(span.t0);
  }
  const double len = dir.distance();
  return Tangent{s.pointAt(at.t), len > 0 ? dir / len : Offset{1, 0}};
}

Offset ContourMetric::positionAt(double distance) const {
  if (spans_.empty()) return {};
  if (!(distance >= 0)) distance = 0;
  if (distance > length_) distance = length_;
  const Location at = locate(distance);
  return segments_[at.segment].pointAt(at.t);
}

Path ContourMetric::extract(double start, double end) const {
  Path out;
  if (spans_.empty()) return out;
  start = std::max(start, 0.0);
  end = std::min(end, length_);
  if (!(start < end)) return out;  // also the NaN case
  const Location a = locate(start);
  const Location b = locate(end);
  out.moveTo(segments_[a.segment].pointAt(a.t));
  if (a.segment == b.segment) {
    appendSegment(out, segments_[a.segment].sub(a.t, b.t));
    return out;
  }
  // A boundary distance lands at t = 1 of the earlier segment; skip the empty remnant.
  if (a.t < 1) appendSegment(out, segments_[a.segment].sub(a.t, 1));
  for (std::size_t i = a.segment + 1; i < b.segment; ++i) appendSegment(out, segments_[i]);
  if (b.t > 0) appendSegment(out, segments_[b.segment].sub(0, b.t));
  return out;
}

}  // namespace geom
