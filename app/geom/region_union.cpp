// Union outline of circles and rounded rectangles: every boundary is cut where it crosses another
// shape's boundary, the spans lying inside another shape are dropped, the rest chained into loops.
#include "geom/region_union.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace geom {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

// One edge of a shape's boundary: a straight segment, or an arc of a circle running clockwise on
// screen (with y downwards that is increasing angle) from `angle` through `sweep` > 0.
struct Edge {
  bool arc = false;
  Offset a, b;  // line ends
  Offset center;
  double radius = 0;
  double angle = 0;
  double sweep = 0;

  Offset at(double u) const {
    if (!arc) return lerp(a, b, u);
    const double t = angle + u;
    return {center.x + radius * std::cos(t), center.y + radius * std::sin(t)};
  }
  // The parameter range: [0, 1] for a line, [0, sweep] for an arc.
  double end() const { return arc ? sweep : 1.0; }
  double length(double u0, double u1) const {
    return arc ? radius * (u1 - u0) : Offset::dist(a, b) * (u1 - u0);
  }
};

struct Shape {
  std::vector<Edge> edges;
  // Signed distance: negative inside, positive outside.
  bool circle = true;
  Offset center;
  double radius = 0;
  Offset half;  // box: half size of the inner (corner-centre) rectangle
  double sdf(Offset p) const {
    if (circle) return Offset::dist(p, center) - radius;
    const double dx = std::abs(p.x - center.x) - half.x;
    const double dy = std::abs(p.y - center.y) - half.y;
    const double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0) - radius;
  }
};

Edge lineEdge(Offset a, Offset b) {
  Edge e;
  e.a = a;
  e.b = b;
  return e;
}

Edge arcEdge(Offset c, double r, double angle, double sweep) {
  Edge e;
  e.arc = true;
  e.center = c;
  e.radius = r;
  e.angle = angle;
  e.sweep = sweep;
  return e;
}

// The offset of `angle` after the arc's start, in [0, 2π).
double arcParam(const Edge& e, double angle) {
  double u = std::fmod(angle - e.angle, kTwoPi);
  if (u < 0) u += kTwoPi;
  return u;
}

// Where the circle (c, r) meets edge e, as parameters of e.
void circleCrossings(const Edge& e, Offset c, double r, double eps, std::vector<double>& out) {
  if (!e.arc) {
    const Offset d = e.b - e.a;
    const Offset f = e.a - c;
    const double A = d.distanceSquared();
    if (!(A > 0)) return;
    const double B = 2 * (f.x * d.x + f.y * d.y);
    const double C = f.distanceSquared() - r * r;
    const double disc = B * B - 4 * A * C;
    if (disc < 0) return;
    const double s = std::sqrt(disc);
    for (double t : {(-B - s) / (2 * A), (-B + s) / (2 * A)})
      if (t > 0 && t < 1) out.push_back(t);
    return;
  }
  const Offset d = c - e.center;
  const double dist = d.distance();
  if (!(dist > eps) || dist > e.radius + r || dist < std::abs(e.radius - r)) return;
  const double base = std::atan2(d.y, d.x);
  const double cosA = (e.radius * e.radius + dist * dist - r * r) / (2 * e.radius * dist);
  const double spread = std::acos(std::clamp(cosA, -1.0, 1.0));
  for (double angle : {base - spread, base + spread}) {
    const double u = arcParam(e, angle);
    if (u > 0 && u < e.sweep) out.push_back(u);
  }
}

// Where the segment a-b meets the straight edge e, as parameters of e.
void lineCrossings(const Edge& e, Offset a, Offset b, std::vector<double>& out) {
  if (e.arc) return;  // arcs meet lines through circleCrossings of the line's shape
  const Offset r = e.b - e.a;
  const Offset s = b - a;
  const double den = r.x * s.y - r.y * s.x;
  if (den == 0) return;
  const Offset q = a - e.a;
  const double t = (q.x * s.y - q.y * s.x) / den;
  const double u = (q.x * r.y - q.y * r.x) / den;
  if (t > 0 && t < 1 && u >= 0 && u <= 1) out.push_back(t);
}

// Where the other shape's boundary crosses edge e.
void crossings(const Edge& e, const Shape& other, double eps, std::vector<double>& out) {
  for (const Edge& f : other.edges) {
    if (f.arc) {
      std::vector<double> found;
      circleCrossings(e, f.center, f.radius, eps, found);
      // Keep the crossings that lie on the arc f, not just on its circle.
      for (double u : found) {
        const Offset p = e.at(u);
        const double v = arcParam(f, std::atan2(p.y - f.center.y, p.x - f.center.x));
        if (v <= f.sweep + 1e-12 || v >= kTwoPi - 1e-12) out.push_back(u);
      }
    } else if (e.arc) {
      // The arc against a straight edge: intersect the line with the arc's circle.
      std::vector<double> ts;
      circleCrossings(f, e.center, e.radius, eps, ts);
      for (double t : ts) {
        const Offset p = f.at(t);
        const double u = arcParam(e, std::atan2(p.y - e.center.y, p.x - e.center.x));
        if (u > 0 && u < e.sweep) out.push_back(u);
      }
    } else {
      lineCrossings(e, f.a, f.b, out);
    }
  }
}

// The part of an edge between two crossings, kept when it lies outside every other shape.
struct Span {
  Edge edge;
  double u0 = 0, u1 = 0;
  Offset start, end;
};

// Cubic sections of the arc from the current point to `to`, which must lie on the circle.
void appendArc(Path& path, Offset from, Offset to, Offset c, double r, double a0, double sweep) {
  const int n = std::max(1, static_cast<int>(std::ceil(sweep / (kPi / 4) - 1e-9)));
  const double step = sweep / n;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  Offset p = from;
  for (int i = 0; i < n; ++i) {
    const double t0 = a0 + step * i;
    const double t1 = a0 + step * (i + 1);
    const Offset d0{std::cos(t0), std::sin(t0)};
    const Offset d1{std::cos(t1), std::sin(t1)};
    const Offset q = i == n - 1 ? to : c + d1 * r;
    path.cubicTo(p + Offset{-d0.y, d0.x} * (k * r), q - Offset{-d1.y, d1.x} * (k * r), q);
    p = q;
  }
}

}  // namespace

Path unionOutline(const std::vector<Circle>& circles, const std::vector<RoundedBox>& boxes) {
  std::vector<Shape> shapes;
  double scale = 0;
  for (const Circle& c : circles) {
    if (!(c.radius > 0) || !std::isfinite(c.radius) || !std::isfinite(c.center.x) ||
        !std::isfinite(c.center.y))
      continue;
    Shape s;
    s.circle = true;
    s.center = c.center;
    s.radius = c.radius;
    s.edges.push_back(arcEdge(c.center, c.radius, 0, kTwoPi));
    shapes.push_back(std::move(s));
    scale = std::max({scale, std::abs(c.center.x) + c.radius, std::abs(c.center.y) + c.radius});
  }
  for (const RoundedBox& b : boxes) {
    const Rect r = Rect::fromPoints(b.rect.topLeft(), b.rect.bottomRight());
    if (!(r.width() > 0 && r.height() > 0) || !r.isFinite()) continue;
    const double rad = std::min(std::abs(b.radius), std::min(r.width(), r.height()) / 2);
    Shape s;
    s.circle = false;
    s.center = r.center();
    s.radius = rad;
    s.half = {r.width() / 2 - rad, r.height() / 2 - rad};
    const double l = r.left, t = r.top, rt = r.right, bt = r.bottom;
    auto line = [&](Offset a, Offset z) {
      if (a != z) s.edges.push_back(lineEdge(a, z));
    };
    const double q = kPi / 2;
    line({l + rad, t}, {rt - rad, t});
    if (rad > 0) s.edges.push_back(arcEdge({rt - rad, t + rad}, rad, -q, q));
    line({rt, t + rad}, {rt, bt - rad});
    if (rad > 0) s.edges.push_back(arcEdge({rt - rad, bt - rad}, rad, 0, q));
    line({rt - rad, bt}, {l + rad, bt});
    if (rad > 0) s.edges.push_back(arcEdge({l + rad, bt - rad}, rad, q, q));
    line({l, bt - rad}, {l, t + rad});
    if (rad > 0) s.edges.push_back(arcEdge({l + rad, t + rad}, rad, 2 * q, q));
    shapes.push_back(std::move(s));
    scale = std::max({scale, std::abs(l), std::abs(rt), std::abs(t), std::abs(bt)});
  }
  Path out;
  if (shapes.empty()) return out;
  const double eps = 1e-9 * std::max(scale, 1.0);

  // Cut every edge at the crossings with the other shapes and keep the spans outside them all.
  std::vector<Span> spans;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    for (const Edge& e : shapes[i].edges) {
      std::vector<double> cuts{0.0, e.end()};
      for (std::size_t j = 0; j < shapes.size(); ++j)
        if (j != i) crossings(e, shapes[j], eps, cuts);
      std::sort(cuts.begin(), cuts.end());
      for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double u0 = cuts[k], u1 = cuts[k + 1];
        if (!(e.length(u0, u1) > eps)) continue;
        const Offset mid = e.at((u0 + u1) / 2);
        bool covered = false;
        for (std::size_t j = 0; j < shapes.size() && !covered; ++j)
          covered = j != i && shapes[j].sdf(mid) < eps;
        if (!covered) spans.push_back({e, u0, u1, e.at(u0), e.at(u1)});
      }
    }
  }

  // Chain the spans end to start. Each shape's boundary runs clockwise, so the surviving spans
  // already follow one another around every loop of the union's boundary.
  const double joinTol = 1e-6 * std::max(scale, 1.0);
  std::vector<bool> used(spans.size(), false);
  for (std::size_t first = 0; first < spans.size(); ++first) {
    if (used[first]) continue;
    std::vector<std::size_t> loop{first};
    used[first] = true;
    for (;;) {
      const Offset at = spans[loop.back()].end;
      if (Offset::dist(at, spans[first].start) <= joinTol) break;
      std::optional<std::size_t> next;
      double best = joinTol;
      for (std::size_t k = 0; k < spans.size(); ++k) {
        if (used[k]) continue;
        const double d = Offset::dist(at, spans[k].start);
        if (d <= best) {
          best = d;
          next = k;
        }
      }
      if (!next) break;  // numerically broken chain: close what we have
      used[*next] = true;
      loop.push_back(*next);
    }
    const Offset start = spans[loop.front()].start;
    out.moveTo(start);
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const Span& p = spans[loop[k]];
      // End exactly where the next span starts, so the loop has no hairline gaps.
      const Offset to = k + 1 < loop.size() ? spans[loop[k + 1]].start : start;
      const Offset from = *out.currentPoint();
      if (p.edge.arc)
        appendArc(out, from, to, p.edge.center, p.edge.radius, p.edge.angle + p.u0, p.u1 - p.u0);
      else if (from != to)
        out.lineTo(to);
    }
    out.close();
  }
  return out;
}

}  // namespace geom
