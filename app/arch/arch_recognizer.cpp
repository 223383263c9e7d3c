// Stroke recognition: clean-up, the open-stroke classifiers (line, hooked arrow, polyline,
// curve), the closed-shape classifier, cylinders, two-stroke joins and connector simplification.
#include "arch/arch_recognizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "util/number_format.h"

using geom::Offset;
using geom::Point;
using geom::Rect;

namespace {

constexpr double kDegPerRad = 180.0 / std::numbers::pi;

double len(Offset v) { return v.distance(); }

double diagonalOf(const Rect& r) { return std::hypot(r.width(), r.height()); }

// Direction of a segment reduced into (−90, 90] degrees.
double axisAngle(Offset d) {
  double ang = std::fmod(std::atan2(d.y, d.x) * kDegPerRad, 180.0);
  if (ang < 0) ang += 180.0;
  if (ang > 90.0) ang -= 180.0;
  return ang;
}

// Direction of a side modulo 90° and its deviation from the nearer axis, in [0, 45].
double axisDeviation(Offset d) {
  double ang = std::fmod(std::atan2(d.y, d.x) * kDegPerRad, 90.0);
  if (ang < 0) ang += 90.0;
  if (ang >= 90.0) ang -= 90.0;
  return std::min(ang, 90.0 - ang);
}

ArchPoints pick(const ArchPoints& p, const arch::Indices& idx) {
  ArchPoints out;
  out.reserve(idx.size());
  for (int i : idx) out.append(p[i]);
  return out;
}

ArchPoints reversed(const ArchPoints& p) { return ArchPoints(p.rbegin(), p.rend()); }

bool isBox(ArchShapeType t) { return t == ArchShapeType::rect || t == ArchShapeType::roundRect; }
bool isOval(ArchShapeType t) { return t == ArchShapeType::ellipse || t == ArchShapeType::circle; }

ArchRecognition closedShape(ArchShapeType type, const Rect& box) {
  ArchRecognition r;
  r.type = type;
  r.rect = box;
  return r;
}

// The placement tests shared by both ways of building a cylinder: the lid's box must sit on the
// body's top, about as wide and about centred.
bool lidSitsOnBody(const Rect& body, const Rect& lid) {
  const double w = body.width();
  const Point c = lid.center();
  const double lw = lid.width(), lh = lid.height();
  return std::abs(c.x - body.center().x) <= std::max(0.2 * w, 14.0) &&
         std::abs(lw - w) <= std::max(0.38 * w, 18.0) && c.y <= body.top + 0.9 * lh &&
         lid.bottom >= body.top - 0.6 * lh;
}

// A box-like outline is a rounded rectangle when its corner radius exceeds this share of its
// smaller side, and this many units at least.
constexpr double kRoundShare = 0.075;
constexpr double kRoundMin = 4.0;
// Hairpins: an open stroke that turns back by more than this is scribbling, not a connector.
constexpr double kHairpinDeg = 150.0;
// A vertex of a closed outline that turns by less than this is where a corner was cut round;
// one that turns by more is where the pen went back over its own line.
constexpr double kCornerCutDeg = 30.0;
constexpr double kSpikeDeg = 165.0;
// A polyline's sides may waver off straight by this share of the stroke's diagonal, at most 3.5.
constexpr double kSmallStraightShare = 0.04;
// A polyline turns at its corners: within a stretch of a third of the shorter side either side of
// a corner that turns by kCornerDeg or more, the stroke turns by at least this share of the turn
// between the sides. A curve turns all along, and the stretch sees about its own share of it.
constexpr double kSharpCorner = 0.65;
constexpr double kCornerDeg = 45.0;
constexpr double kCornerStretch = 0.3;
// With its corners sharp, a polyline's sides may waver off straight by this much, or this share
// of the side: a hand's slow drift bows a long side by a few pixels.
constexpr double kSharpSideWaver = 6.0;
constexpr double kSharpSideShare = 0.08;
// Drawn zoomed out, the drift of the hand on the screen is several units: the fixed waver grows
// to this share of the stroke's diagonal.
constexpr double kSharpSideDrift = 0.02;
// A hooked arrow: the shaft is at least this share of the stroke and may bow by this much or
// this share of its length, and the head drawn back from the tip is at most this share of the
// stroke. A head of two barbs (out, back to the tip, out on the other side) drawn by a hand that
// bows the shaft a little needs all three.
constexpr double kArrowShaftShare = 0.45;
constexpr double kArrowShaftWaver = 6.0;
constexpr double kArrowShaftBow = 0.08;
constexpr double kArrowTailShare = 0.5;
// A closed outline of four or five vertices is a triangle with rounded corners when three of
// them follow the stroke within this share of its diagonal, and no worse than this many times
// all of them.
constexpr double kTriangleFitShare = 0.045;
constexpr double kTriangleFitRatio = 2.0;
// A crossing of an open stroke where the pen went back over its own line and on again: the loop
// between the two crossing stretches is a sliver at most this wide on average (its area over
// half its perimeter). A handwritten loop is round.
constexpr double kRetraceWidth = 3.0;
// How much closer a four-corner reading of five or six vertices is taken to fit than it does.
constexpr double kFewerCorners = 1.3;
// A stretch drawn twice goes back by at most this share of the stroke's length.
constexpr double kRetraceShare = 0.15;
// A cloud's scallops take its stroke at least this far off the ellipse of its box (the 90th
// percentile of the relative distances).
constexpr double kCloudOffEllipse = 0.09;
// They also take it, on average, more than this share of its smaller side off the rounded box of
// its own frame; or three of its dips reach this share of the smaller side inside the hull.
constexpr double kCloudOffBox = 0.035;
constexpr double kCloudDipDepth = 0.05;
// Seven vertices of a closed outline are a hexagon, not a cloud, when six of them follow the
// stroke within this share of its diagonal on average.
constexpr double kSevenCornerHexagonFit = 0.009;
// A hook at an end of an open stroke is at most this share of its length, turned off the
// stroke's way by more than this angle.
constexpr double kHookShare = 0.05;
constexpr double kHookTurnDeg = 50.0;
// A curve turns by at most a loop and a bit in all.
constexpr double kMaxCurveTurnDeg = 400.0;
// An open stroke may cross itself close by, where a hook or a stretch drawn twice wavers over
// its own line: crossings of stretches less than this many of the 72 resampled points apart
// (about an eighth of the length) are not counted. Handwriting loops cross much further along.
constexpr qsizetype kNearCrossingPoints = 10;
// A hook that turns right back at an end of an open stroke may be this share of its length, and
// one drawn round this share.
constexpr double kEndHairpinShare = 0.12;
constexpr double kEndHookShare = 0.08;
// An open stroke is tried without a stretch drawn twice or a hook at an end at most this many
// times: a hand draws one or two of them, while a zigzag would otherwise lose one leg per try,
// each try simplifying the whole stroke again.
constexpr int kMaxTrims = 3;
// Strokes of more points than this (after clean-up) are thinned to about kThinnedPoints evenly
// spread along their length before they are judged: recognition goes through the points several
// times, some of it pairwise, and a pen that trembles on a fast tablet, or a stroke kept in a
// file, can bring tens of thousands. A hand's stroke (a few seconds of pointer events at 200 a
// second) stays below the limit, so its points are judged as drawn.
constexpr qsizetype kMaxStrokePoints = 1000;
constexpr qsizetype kThinnedPoints = 800;

// Distance from p to the closed polyline through the points.
double distToRing(Point p, const ArchPoints& ring) {
  double best = std::numeric_limits<double>::infinity();
  const qsizetype n = ring.size();
  for (qsizetype i = 0; i < n; ++i)
    best = std::min(best, archDistToSegment(p, ring[i], ring[(i + 1) % n]));
  return best;
}

// An outline turned into its own frame: its sides level and upright.
struct Frame {
  double angle = 0;  // degrees the outline is turned by on the page
  ArchPoints points;
  Rect box;
};

Point turned(Point p, Point c, double degrees) {
  const double a = degrees / kDegPerRad, cs = std::cos(a), sn = std::sin(a);
  const Offset d = p - c;
  return {c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs};
}

// The direction of the sides modulo 90°: the mean of the segment directions weighted by length,
// taken four times round so that opposite and perpendicular sides count alike. Rounded corners
// sweep through every direction and so leave the mean alone.
Frame ownFrame(const ArchPoints& ring) {
  double sx = 0, sy = 0;
  const qsizetype n = ring.size();
  for (qsizetype i = 0; i < n; ++i) {
    const Offset d = ring[(i + 1) % n] - ring[i];
    const double l = len(d);
    if (l < 1e-9) continue;
    const double a = 4 * std::atan2(d.y, d.x);
    sx += l * std::cos(a);
    sy += l * std::sin(a);
  }
  Frame f;
  // Sides that agree on no direction (a regular pentagon) leave the outline as it lies.
  const double total = arch::_polyLength(ring);
  if (std::hypot(sx, sy) >= 0.2 * total) f.angle = std::atan2(sy, sx) / 4 * kDegPerRad;
  const Point c = arch::_bounds(ring).center();
  f.points.reserve(n);
  for (const Point& p : ring) f.points.append(turned(p, c, -f.angle));
  f.box = arch::_bounds(f.points);
  return f;
}

// Mean distance from the points to the ellipse inscribed in the box, measured along the ray from
// its centre.
double ellipseFit(const ArchPoints& points, const Rect& box) {
  const double a = box.width() / 2, b = box.height() / 2;
  if (a < 1 || b < 1 || points.isEmpty()) return std::numeric_limits<double>::infinity();
  const Point c = box.center();
  double sum = 0;
  for (const Point& p : points) {
    const double dx = p.x - c.x, dy = p.y - c.y, d = std::hypot(dx, dy);
    const double rho = std::hypot(dx / a, dy / b);
    sum += rho > 1e-12 ? std::abs(d - d / rho) : std::min(a, b);
  }
  return sum / double(points.size());
}

// Mean distance from the points to the closed polygon through the vertices.
double polygonFit(const ArchPoints& points, const ArchPoints& vertices) {
  if (points.isEmpty() || vertices.size() < 2) return std::numeric_limits<double>::infinity();
  double sum = 0;
  for (const Point& p : points) sum += distToRing(p, vertices);
  return sum / double(points.size());
}

// Mean distance from the points to the rounded rectangle of the box.
double roundedBoxFit(const ArchPoints& points, const Rect& box, double radius) {
  const double a = box.width() / 2, b = box.height() / 2;
  const double rr = std::clamp(radius, 0.0, std::min(a, b));
  const Point c = box.center();
  double sum = 0;
  for (const Point& p : points) {
    const double dx = std::abs(p.x - c.x) - (a - rr), dy = std::abs(p.y - c.y) - (b - rr);
    const double outside = std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
    sum += std::abs(outside + std::min(std::max(dx, dy), 0.0) - rr);
  }
  return points.isEmpty() ? std::numeric_limits<double>::infinity() : sum / double(points.size());
}

ArchPoints diamondOf(const Rect& r) {
  const Point c = r.center();
  return {{c.x, r.top}, {r.right, c.y}, {c.x, r.bottom}, {r.left, c.y}};
}

// The fraction of points within max(4, 0.05 · smaller side of the box) of the polygon's sides.
double polygonSideFit(const ArchPoints& points, const ArchPoints& vertices, const Rect& box) {
  if (points.isEmpty()) return 0;
  const double tol = std::max(4.0, 0.05 * std::min(box.width(), box.height()));
  int near = 0;
  for (const Point& p : points)
    if (distToRing(p, vertices) <= tol) ++near;
  return double(near) / double(points.size());
}

// Whether every vertex merged away lies near the outline of the vertices kept.
bool mergedOnto(const ArchPoints& points, const arch::Indices& all, const arch::Indices& kept,
                const Rect& box) {
  const ArchPoints outline = pick(points, kept);
  const double tol = 0.08 * std::min(box.width(), box.height());
  for (int i : all)
    if (!kept.contains(i) && distToRing(points[i], outline) > tol) return false;
  return true;
}

// Three of the four or five vertices of a closed outline whose triangle follows the stroke within
// kTriangleFitShare of its diagonal and no worse than kTriangleFitRatio times the outline of all
// of them; the best such three.
std::optional<arch::Indices> roundedTriangle(const ArchPoints& r, const arch::Indices& idx,
                                             double diagonal) {
  const qsizetype n = idx.size();
  const double all = polygonFit(r, pick(r, idx));
  std::optional<arch::Indices> best;
  double bestFit = std::numeric_limits<double>::infinity();
  for (qsizetype a = 0; a < n; ++a)
    for (qsizetype b = a + 1; b < n; ++b)
      for (qsizetype c = b + 1; c < n; ++c) {
        const arch::Indices t{idx[a], idx[b], idx[c]};
        const double fit = polygonFit(r, pick(r, t));
        if (fit < bestFit) {
          bestFit = fit;
          best = t;
        }
      }
  if (!best || bestFit > kTriangleFitRatio * all || bestFit > kTriangleFitShare * diagonal)
    return std::nullopt;
  return best;
}

// The closed simplification always keeps its first point, so a lap is started at its sharpest
// turn: where the pen happened to start, often along a side, would become one more corner.
ArchPoints startAtSharpestTurn(const ArchPoints& ring) {
  const qsizetype n = ring.size();
  if (n < 7) return ring;
  qsizetype at = 0;
  double sharpest = -1;
  for (qsizetype i = 0; i < n; ++i) {
    const double t = arch::_turnDeg(ring[(i + n - 2) % n], ring[i], ring[(i + 2) % n]);
    if (t > sharpest) {
      sharpest = t;
      at = i;
    }
  }
  return ring.mid(at) + ring.mid(0, at);
}

bool segmentsCross(Point a, Point b, Point c, Point d) {
  auto side = [](Point o, Point p, Point q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
  };
  const double d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// The mean width of the loop the points from `from` to `to` close: its area over half its
// perimeter.
double loopWidth(const ArchPoints& v, qsizetype from, qsizetype to) {
  double area = 0, perimeter = 0;
  for (qsizetype k = from; k <= to; ++k) {
    const Point& a = v[k];
    const Point& b = k < to ? v[k + 1] : v[from];
    area += a.x * b.y - b.x * a.y;
    perimeter += Offset::dist(a, b);
  }
  return perimeter > 1e-9 ? std::abs(area) / perimeter : 0;
}

// Whether two segments of the open polyline that do not share a point cross, other than where
// the pen went back over its own line and on again (the loop between them a sliver).
// Segments fewer than `apart` apart along the list are not compared.
bool selfCrossing(const ArchPoints& v, qsizetype apart = 2) {
  for (qsizetype i = 0; i + 1 < v.size(); ++i)
    for (qsizetype j = i + apart; j + 1 < v.size(); ++j)
      if (segmentsCross(v[i], v[i + 1], v[j], v[j + 1]) && loopWidth(v, i + 1, j) > kRetraceWidth)
        return true;
  return false;
}

// The two ends of an open body lie on the lid's rim, one at each end of its width.
bool endsOnRim(Point a, Point b, const Rect& lid) {
  const Point left{lid.left, lid.center().y}, right{lid.right, lid.center().y};
  const double tol = std::max(0.25 * lid.width(), 10.0);
  return (Offset::dist(a, left) <= tol && Offset::dist(b, right) <= tol) ||
         (Offset::dist(a, right) <= tol && Offset::dist(b, left) <= tol);
}

// A polyline or curve drawn as the open U of a cylinder body under the given lid: both ends on
// the lid's rim, and both sides running down (a V would meet in one point at the bottom). The
// simplified points are few, so a side is found by one point near it at least halfway down.
bool isOpenU(const ArchRecognition& body, const Rect& lid) {
  if (body.type != ArchShapeType::polyline && body.type != ArchShapeType::curve) return false;
  if (!body.points || body.points->size() < 3) return false;
  const ArchPoints& pts = *body.points;
  if (!endsOnRim(pts.first(), pts.last(), lid)) return false;
  const Rect& b = body.rect;
  const double tol = 0.15 * b.width(), low = b.top + 0.5 * b.height();
  bool left = false, right = false;
  for (const Point& p : pts) {
    if (p.y < low) continue;
    left = left || p.x - b.left <= tol;
    right = right || b.right - p.x <= tol;
  }
  return left && right;
}

// The stroke without the one short stretch the pen went back over and on again: two hairpins
// next to each other, close together. Scratching out doubles back many times, or far.
std::optional<ArchPoints> withoutRetrace(const ArchPoints& p, const arch::Indices& v,
                                         double length) {
  QList<qsizetype> pins;
  for (qsizetype i = 1; i + 1 < v.size(); ++i)
    if (arch::_turnDeg(p[v[i - 1]], p[v[i]], p[v[i + 1]]) > kHairpinDeg) pins.append(i);
  if (pins.size() != 2 || pins[1] != pins[0] + 1) return std::nullopt;
  const int ahead = v[pins[0]], back = v[pins[1]];
  if (Offset::dist(p[ahead], p[back]) > kRetraceShare * length) return std::nullopt;
  // Where the pen, going on again, passes the point it turned back at.
  const int end = v[pins[1] + 1];
  int past = back;
  for (int j = back; j <= end; ++j)
    if (Offset::dist(p[j], p[ahead]) < Offset::dist(p[past], p[ahead])) past = j;
  return p.mid(0, ahead + 1) + p.mid(past + 1);
}

// The stroke from its end back to the point where a hook at that end begins: the last few
// percent of the length, turned sharply off the way the stroke was going. An arrowhead's barb is
// longer, and is kept.
int hookStart(const ArchPoints& p, double length) {
  const int n = int(p.size());
  if (n < 8) return n - 1;
  int k = n - 1;
  for (double s = 0; k > 0 && s + Offset::dist(p[k - 1], p[k]) <= kHookShare * length; --k)
    s += Offset::dist(p[k - 1], p[k]);
  int before = k;
  for (double s = 0; before > 0 && s < 3 * kHookShare * length; --before)
    s += Offset::dist(p[before - 1], p[before]);
  if (before == k) return n - 1;
  const Offset way = p[k] - p[before];
  const double wl = len(way);
  // The way must be plain: a stretch that turns (an arrow's tip) says nothing of a hook.
  if (wl < 1e-9 || arch::_maxDeviation(p.mid(before, k - before + 1), p[before], p[k]) > 0.1 * wl)
    return n - 1;
  // Where the pen got furthest along its way is where it turned off.
  int turn = k;
  for (int i = k; i < n; ++i)
    if (arch::_dot(p[i] - p[before], way) > arch::_dot(p[turn] - p[before], way)) turn = i;
  const Offset hook = p[n - 1] - p[turn];
  if (len(hook) < 1e-9 || turn <= k || turn >= n - 1) return n - 1;
  const double cosine = arch::_dot(hook, way) / (len(hook) * wl);
  return cosine < std::cos(kHookTurnDeg / kDegPerRad) ? turn : n - 1;
}

// Without a hook at either end, as the pen makes coming down and flicking off.
ArchPoints withoutHooks(const ArchPoints& p, double length) {
  const int end = hookStart(p, length);
  ArchPoints out = p.mid(0, end + 1);
  const ArchPoints back = reversed(out);
  const int start = hookStart(back, length);
  return reversed(back.mid(0, start + 1));
}

// The stroke with its points at least length / kThinnedPoints apart, the last one kept.
ArchPoints thinned(const ArchPoints& p, double length) {
  const double spacing = length / double(kThinnedPoints);
  ArchPoints out;
  out.reserve(kThinnedPoints + 2);
  out.append(p.first());
  for (qsizetype i = 1; i + 1 < p.size(); ++i)
    if (Offset::dist(p[i], out.last()) >= spacing) out.append(p[i]);
  out.append(p.last());
  return out;
}

// The stroke as it is judged: thinned when it has too many points.
ArchPoints capped(const ArchPoints& p) {
  if (p.size() <= kMaxStrokePoints) return p;
  double length = 0;
  for (qsizetype i = 1; i < p.size(); ++i) length += Offset::dist(p[i - 1], p[i]);
  return thinned(p, length);
}

std::optional<ArchRecognition> classifyPolyOrCurve(const ArchPoints& p, double length,
                                                   int trimsLeft);

}  // namespace

namespace arch {

// ---- shared geometry ----------------------------------------------------------------------------

ArchPoints _clean(const ArchPoints& points) {
  ArchPoints out;
  if (points.isEmpty()) return out;
  out.reserve(points.size());
  out.append(points.first());
  for (qsizetype i = 1; i < points.size(); ++i)
    if (Offset::dist(points[i], out.last()) > 0.6) out.append(points[i]);
  return out;
}

Rect _bounds(const ArchPoints& points) {
  if (points.isEmpty()) return Rect::zero();
  Rect r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Point& p : points) {
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  return r;
}

double _polyLength(const ArchPoints& points) {
  double sum = 0;
  for (qsizetype i = 1; i < points.size(); ++i) sum += Offset::dist(points[i - 1], points[i]);
  return sum;
}

double _maxDeviation(const ArchPoints& points, Point s0, Point s1) {
  double best = 0;
  for (const Point& p : points) best = std::max(best, archDistToSegment(p, s0, s1));
  return best;
}

double _dot(Offset u, Offset v) { return u.x * v.x + u.y * v.y; }

double _turnDeg(Point p0, Point p1, Point p2) {
  const Offset u = p1 - p0, v = p2 - p1;
  const double lu = len(u), lv = len(v);
  if (lu < 0.001 || lv < 0.001) return 0;
  return std::acos(std::clamp(_dot(u, v) / (lu * lv), -1.0, 1.0)) * kDegPerRad;
}

Indices _rdpIndices(const ArchPoints& input, double eps, bool closed) {
  ArchPoints pts = input;
  if (closed && !pts.isEmpty()) pts.append(pts.first());
  const int n = int(pts.size());
  if (n == 0) return {};
  if (n == 1) return {0};
  std::vector<char> keep(n, 0);
  keep[0] = keep[n - 1] = 1;
  // An explicit stack: a long stroke would otherwise recurse once per kept vertex.
  std::vector<std::pair<int, int>> stack{{0, n - 1}};
  while (!stack.empty()) {
    const auto [s, e] = stack.back();
    stack.pop_back();
    double best = -1;
    int at = -1;
    for (int i = s + 1; i < e; ++i) {
      const double d = archDistToSegment(pts[i], pts[s], pts[e]);
      if (d > best) {
        best = d;
        at = i;
      }
    }
    if (at >= 0 && best > eps) {
      keep[at] = 1;
      stack.push_back({s, at});
      stack.push_back({at, e});
    }
  }
  Indices out;
  for (int i = 0; i < n; ++i)
    if (keep[i]) out.append(i);
  if (closed && out.size() > 1 && out.last() == n - 1) out.removeLast();
  return out;
}

Indices _mergeOpen(const ArchPoints& points, const Indices& indices) {
  Indices idx = indices;
  bool removed = true;
  while (removed && idx.size() > 2) {
    removed = false;
    for (qsizetype i = 1; i + 1 < idx.size(); ++i) {
      if (_turnDeg(points[idx[i - 1]], points[idx[i]], points[idx[i + 1]]) < 24.0) {
        idx.removeAt(i);
        removed = true;
        break;
      }
    }
  }
  return idx;
}

ArchPoints _resample(const ArchPoints& points) {
  constexpr int kCount = 72;
  const double total = _polyLength(points);
  if (points.size() < 2 || total <= 0.0001) return points;
  const double step = total / (kCount - 1);
  ArchPoints out;
  out.reserve(kCount);
  out.append(points.first());
  double walked = 0;  // distance since the last output point
  for (qsizetype i = 1; i < points.size() && out.size() < kCount; ++i) {
    Point cur = points[i - 1];
    const Point end = points[i];
    double remaining = Offset::dist(cur, end);
    while (remaining > 0.0001 && walked + remaining >= step && out.size() < kCount) {
      const double t = (step - walked) / remaining;
      cur = geom::lerp(cur, end, t);
      out.append(cur);
      remaining -= step - walked;
      walked = 0;
    }
    walked += remaining;
  }
  while (out.size() < kCount) out.append(points.last());
  return out;
}

QList<ArchPoints> _splitOnJumps(const ArchPoints& points, double diagonal) {
  const double jump = std::max(0.18 * diagonal, 14.0);
  QList<ArchPoints> parts;
  ArchPoints cur;
  for (qsizetype i = 0; i < points.size(); ++i) {
    if (i > 0 && Offset::dist(points[i - 1], points[i]) > jump) {
      if (cur.size() >= 4) parts.append(cur);
      cur.clear();
    }
    cur.append(points[i]);
  }
  if (cur.size() >= 4) parts.append(cur);
  return parts;
}

// ---- open strokes -------------------------------------------------------------------------------

ArchRecognition _line(Point a, Point b, bool arrow) {
  const Offset d = b - a;
  if (len(d) > 0.001) {
    const double mag = std::abs(axisAngle(d));
    if (mag <= 8.0) {
      const double y = (a.y + b.y) / 2;
      a.y = b.y = y;
    } else if (90.0 - mag <= 8.0) {
      const double x = (a.x + b.x) / 2;
      a.x = b.x = x;
    }
  }
  ArchRecognition r;
  r.type = ArchShapeType::line;
  r.rect = Rect::fromPoints(a, b);
  r.a = a;
  r.b = b;
  r.arrow = arrow;
  return r;
}

std::optional<ArchRecognition> _classifyOpen(const ArchPoints& drawn, double drawnLength) {
  const ArchPoints p = withoutHooks(drawn, drawnLength);
  const double length = p.size() == drawn.size() ? drawnLength : _polyLength(p);
  const Point first = p.first(), last = p.last();
  const double chord = Offset::dist(first, last);
  if (chord >= 0.72 * length && _maxDeviation(p, first, last) <= std::max(4.0, 0.075 * chord))
    return _line(first, last, false);

  // A hooked arrow: the pen runs to the tip and back along the shaft a little way. The tip is the
  // farthest point of the first stretch that comes within 1 % of the greatest distance from the
  // start: a head of two barbs passes the tip twice, and a hair further the second time would
  // otherwise put the tip after the first barb.
  double c = 0;
  for (const Point& q : p) c = std::max(c, Offset::dist(first, q));
  const double nearTip = c - std::max(1.0, 0.01 * c);
  int tipAt = 0;
  while (tipAt + 1 < p.size() && Offset::dist(first, p[tipAt]) < nearTip) ++tipAt;
  for (qsizetype i = tipAt + 1; i < p.size() && Offset::dist(first, p[i]) >= nearTip; ++i)
    if (Offset::dist(first, p[i]) > Offset::dist(first, p[tipAt])) tipAt = int(i);
  c = Offset::dist(first, p[tipAt]);
  if (tipAt >= 2 && p.size() - 1 - tipAt >= 2 && c >= kArrowShaftShare * length && c >= 14.0) {
    const Point tip = p[tipAt];
    const ArchPoints shaft = p.mid(0, tipAt + 1);
    if (_maxDeviation(shaft, first, tip) <= std::max(kArrowShaftWaver, kArrowShaftBow * c)) {
      const double tail = length - _polyLength(shaft);
      if (tail >= std::max(5.0, 0.035 * length) && tail <= kArrowTailShare * length) {
        const Offset u = (tip - first) / c;
        double reach = c;
        for (qsizetype i = tipAt + 1; i < p.size(); ++i)
          reach = std::min(reach, _dot(p[i] - first, u));
        // The run back is measured against the shaft: a head of two barbs doubles the tail,
        // and against the whole length its barbs would have to reach back further.
        if (reach <= c - std::max(5.0, 0.065 * c)) return _line(first, tip, true);
      }
    }
  }
  return _classifyPolyOrCurve(p, length);
}

std::optional<ArchRecognition> _classifyPolyOrCurve(const ArchPoints& p, double length) {
  if (p.size() > kMaxStrokePoints) {
    const ArchPoints q = capped(p);
    return classifyPolyOrCurve(q, _polyLength(q), kMaxTrims);
  }
  return classifyPolyOrCurve(p, length, kMaxTrims);
}

}  // namespace arch

namespace {

// The index in the stroke of the point nearest to each vertex; none unless they increase.
std::optional<QList<int>> vertexIndices(const ArchPoints& p, const ArchPoints& v) {
  QList<int> at;
  for (const Point& q : v) {
    int best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < p.size(); ++i) {
      const double d = Offset::dist(p[i], q);
      if (d < bestD) {
        bestD = d;
        best = int(i);
      }
    }
    if (!at.isEmpty() && best <= at.last()) return std::nullopt;
    at.append(best);
  }
  return at;
}

// Whether the stroke runs straight between the vertices: no point between two of them (at least
// 6 apart) further from their segment than `steady` or `share` of its length.
bool straightWithin(const ArchPoints& p, const ArchPoints& v, double steady, double share) {
  if (v.size() < 2) return false;
  const auto at = vertexIndices(p, v);
  if (!at) return false;
  for (qsizetype k = 0; k + 1 < v.size(); ++k) {
    const double segLen = Offset::dist(v[k], v[k + 1]);
    if (segLen < 6.0) continue;
    const double tol = std::max(steady, share * segLen);
    for (int i = (*at)[k] + 1; i < (*at)[k + 1]; ++i)
      if (archDistToSegment(p[i], v[k], v[k + 1]) > tol) return false;
  }
  return true;
}

// Whether the corner at vertex k of the simplified stroke (the vertices `vi` of `p`) is sharp, or
// turns by less than kCornerDeg: the stroke within a stretch either side of it turns by at least
// kSharpCorner of the turn between its two sides.
bool sharpCorner(const ArchPoints& p, const arch::Indices& vi, qsizetype k) {
  const int i = vi[k];
  const double turn = arch::_turnDeg(p[vi[k - 1]], p[i], p[vi[k + 1]]);
  if (turn < kCornerDeg) return true;
  const double side = std::min(Offset::dist(p[vi[k - 1]], p[i]), Offset::dist(p[i], p[vi[k + 1]]));
  const double stretch = std::max(kCornerStretch * side, 1.0);
  int a = i, b = i;
  for (double s = 0; a > vi[k - 1] && s < stretch; --a) s += Offset::dist(p[a - 1], p[a]);
  for (double s = 0; b < vi[k + 1] && s < stretch; ++b) s += Offset::dist(p[b], p[b + 1]);
  return arch::_turnDeg(p[a], p[i], p[b]) >= kSharpCorner * turn;
}

// Whether every corner of the simplified stroke is sharp.
bool sharpCorners(const ArchPoints& p, const arch::Indices& vi) {
  for (qsizetype k = 1; k + 1 < vi.size(); ++k)
    if (!sharpCorner(p, vi, k)) return false;
  return true;
}

std::optional<ArchRecognition> classifyPolyOrCurve(const ArchPoints& p, double length,
                                                   int trimsLeft) {
  using namespace arch;
  const double diag = std::max(1.0, diagonalOf(_bounds(p)));
  const Indices vi = _mergeOpen(p, _rdpIndices(p, std::max(3.0, 0.03 * diag)));
  const ArchPoints v = pick(p, vi);
  if (v.size() < 2) return std::nullopt;
  ArchRecognition r;
  if (v.size() == 2) {
    const double chord = Offset::dist(v[0], v[1]);
    if (length < 1.015 * chord || length > 2.2 * chord) return std::nullopt;
    r.type = ArchShapeType::curve;
    r.points = v;
    r.rect = _bounds(v);
    return r;
  }
  double maxTurn = 0, turning = 0;
  for (qsizetype i = 1; i + 1 < v.size(); ++i) {
    const double t = _turnDeg(v[i - 1], v[i], v[i + 1]);
    maxTurn = std::max(maxTurn, t);
    turning += t;
  }
  // Handwriting and scratching out are neither polylines nor curves: they cross themselves or
  // double back, and a curve that turns further than a loop and a bit is not a connector.
  if (maxTurn > kHairpinDeg) {
    if (trimsLeft <= 0) return std::nullopt;
    if (const auto once = withoutRetrace(p, vi, length))
      return classifyPolyOrCurve(*once, _polyLength(*once), trimsLeft - 1);
    // A hook at an end, too long for a flick, that turns right back: the stroke without it.
    const qsizetype n = vi.size();
    if (_turnDeg(p[vi[0]], p[vi[1]], p[vi[2]]) > kHairpinDeg &&
        _polyLength(p.mid(0, vi[1] + 1)) <= kEndHairpinShare * length) {
      const ArchPoints rest = p.mid(vi[1]);
      if (rest.size() >= 5) return classifyPolyOrCurve(rest, _polyLength(rest), trimsLeft - 1);
    }
    if (_turnDeg(p[vi[n - 3]], p[vi[n - 2]], p[vi[n - 1]]) > kHairpinDeg &&
        _polyLength(p.mid(vi[n - 2])) <= kEndHairpinShare * length) {
      const ArchPoints rest = p.mid(0, vi[n - 2] + 1);
      if (rest.size() >= 5) return classifyPolyOrCurve(rest, _polyLength(rest), trimsLeft - 1);
    }
    return std::nullopt;
  }
  if (selfCrossing(_resample(p), kNearCrossingPoints)) return std::nullopt;
  // A polyline has sharp corners and sides about straight between them; a curve drawn small
  // simplifies to short sides that are straight within any tolerance, but its corners are round.
  const bool straight =
      straightWithin(p, v, std::max(kSharpSideWaver, kSharpSideDrift * diag), kSharpSideShare);
  // A hook at an end that the pen drew round, too long or too gentle for a flick, leaves a short
  // end side whose corner is not sharp: the stroke without it. (A curve's ends are no shorter
  // than its other sides, and it stays a curve without one.)
  if (maxTurn >= 55.0 && v.size() >= 4 && v.size() < 10 && straight && trimsLeft > 0) {
    const qsizetype n = vi.size();
    if (!sharpCorner(p, vi, 1) && _polyLength(p.mid(0, vi[1] + 1)) <= kEndHookShare * length) {
      const ArchPoints rest = p.mid(vi[1]);
      if (rest.size() >= 5) return classifyPolyOrCurve(rest, _polyLength(rest), trimsLeft - 1);
    }
    if (!sharpCorner(p, vi, n - 2) && _polyLength(p.mid(vi[n - 2])) <= kEndHookShare * length) {
      const ArchPoints rest = p.mid(0, vi[n - 2] + 1);
      if (rest.size() >= 5) return classifyPolyOrCurve(rest, _polyLength(rest), trimsLeft - 1);
    }
  }
  if (maxTurn >= 55.0 && v.size() < 10 && sharpCorners(p, vi) && straight) {
    const ArchPoints snapped = _snapAxisSegments(v);
    r.type = ArchShapeType::polyline;
    r.points = snapped;
    r.rect = _bounds(snapped);
    return r;
  }
  if (turning > kMaxCurveTurnDeg) return std::nullopt;
  const ArchPoints w = pick(p, _rdpIndices(p, std::max(5.0, 0.07 * diag)));
  if (w.size() < 3) return std::nullopt;
  r.type = ArchShapeType::curve;
  r.points = w;
  r.rect = _bounds(w);
  return r;
}

}  // namespace

namespace arch {

bool _segmentsStraight(const ArchPoints& p, const ArchPoints& v) {
  // The fixed part of the tolerance is what a steady hand wavers by; on a small stroke it would
  // let a short arc pass for straight, so it shrinks with the stroke.
  return straightWithin(p, v, std::min(3.5, kSmallStraightShare * diagonalOf(_bounds(p))), 0.055);
}

ArchPoints _snapAxisSegments(const ArchPoints& input) {
  ArchPoints v = input;
  for (qsizetype i = 0; i + 1 < v.size(); ++i) {
    const Offset d = v[i + 1] - v[i];
    if (len(d) < 0.001) continue;
    const double mag = std::abs(axisAngle(d));
    if (mag <= 12.0) {
      const double y = (v[i].y + v[i + 1].y) / 2;
      v[i].y = v[i + 1].y = y;
    } else if (90.0 - mag <= 12.0) {
      const double x = (v[i].x + v[i + 1].x) / 2;
      v[i].x = v[i + 1].x = x;
    }
  }
  return v;
}

// ---- closed strokes -----------------------------------------------------------------------------

double _percentile(const QList<double>& values) {
  if (values.isEmpty()) return 1.0;
  QList<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const qsizetype n = sorted.size();
  const auto at = qsizetype(numfmt::roundHalfAway(double(n - 1) * 0.9));
  return sorted[std::clamp<qsizetype>(at, 0, n - 1)];
}

QList<double> _ellipseResiduals(const ArchPoints& points, const Rect& box) {
  const double a = box.width() / 2, b = box.height() / 2;
  if (a < 1 || b < 1 || points.isEmpty()) return {1.0};
  const Point c{box.left + a, box.top + b};
  QList<double> out;
  out.reserve(points.size());
  for (const Point& p : points)
    out.append(std::abs(std::hypot((p.x - c.x) / a, (p.y - c.y) / b) - 1.0));
  return out;
}

ArchRecognition _ellipseFrom(const Rect& box) {
  const double w = box.width(), h = box.height();
  if (w > 0 && h > 0 && std::abs(w - h) <= 0.18 * std::max(w, h)) {
    const double side = (w + h) / 2;
    return closedShape(ArchShapeType::circle, Rect::fromCenter(box.center(), side, side));
  }
  return closedShape(ArchShapeType::ellipse, box);
}

Indices _mergeCollinear(const ArchPoints& points, const Indices& indices, double minSide) {
  Indices idx = indices;
  bool removed = true;
  while (removed && idx.size() >= 4) {
    removed = false;
    const qsizetype n = idx.size();
    for (qsizetype i = 0; i < n; ++i) {
      const Point prev = points[idx[(i + n - 1) % n]];
      const Point cur = points[idx[i]];
      const Point next = points[idx[(i + 1) % n]];
      if (_turnDeg(prev, cur, next) < 13.0 || Offset::dist(prev, cur) < minSide ||
          Offset::dist(cur, next) < minSide) {
        idx.removeAt(i);
        removed = true;
        break;
      }
    }
  }
  return idx;
}

ArchRecognition _triangle(const ArchPoints& points, const Rect& box, const Indices& indices) {
  const Point v[3] = {points[indices[0]], points[indices[1]], points[indices[2]]};
  // The base is the side that lies along one side of the box, the apex the corner opposite it.
  // (The longest side is not: an isosceles triangle taller than 0.87 of its base has longer legs.)
  auto offSide = [&](Point a, Point b) {
    return std::min({std::abs(a.y - box.top) + std::abs(b.y - box.top),
                     std::abs(a.y - box.bottom) + std::abs(b.y - box.bottom),
                     std::abs(a.x - box.left) + std::abs(b.x - box.left),
                     std::abs(a.x - box.right) + std::abs(b.x - box.right)});
  };
  int base = 0;
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i) {
    const double d = offSide(v[i], v[(i + 1) % 3]);
    if (d < best) {
      best = d;
      base = i;
    }
  }
  const Point b0 = v[base], b1 = v[(base + 1) % 3], apex = v[(base + 2) % 3];
  const Point m = (b0 + b1) / 2;
  ArchRecognition r = closedShape(ArchShapeType::triangle, box);
  if (std::abs(b1.x - b0.x) >= std::abs(b1.y - b0.y))
    r.dir = apex.y < m.y ? 0 : 2;
  else
    r.dir = apex.x < m.x ? 3 : 1;
  return r;
}

std::optional<ArchRecognition> _quad(const ArchPoints& points, const Rect& box,
                                     const Indices& indices, const ArchPoints& ring) {
  double axisSum = 0, diagSum = 0;
  for (int i = 0; i < 4; ++i) {
    const Offset d = points[indices[(i + 1) % 4]] - points[indices[i]];
    if (len(d) < 0.5) return std::nullopt;
    const double c = axisDeviation(d);
    axisSum += c;
    diagSum += 45.0 - c;
  }
  if (diagSum < axisSum) return closedShape(ArchShapeType::diamond, box);
  return _quadFromRect(ring, box);
}

double _quadDeviation(const ArchPoints& points, const Indices& indices) {
  double axisSum = 0, diagSum = 0;
  for (int i = 0; i < 4; ++i) {
    const Offset d = points[indices[(i + 1) % 4]] - points[indices[i]];
    if (len(d) < 0.5) return std::numeric_limits<double>::infinity();
    const double c = axisDeviation(d);
    axisSum += c;
    diagSum += 45.0 - c;
  }
  return std::min(axisSum, diagSum) / 4;
}

std::optional<Indices> _tryMergeToQuad(const ArchPoints& points, const Indices& indices) {
  const qsizetype n = indices.size();
  if (n == 4) return indices;
  if (n < 4 || n > 6) return std::nullopt;
  std::optional<Indices> best;
  double bestScore = 13.0;
  auto consider = [&](const Indices& cand) {
    const double s = _quadDeviation(points, cand);
    if (s < bestScore) {
      bestScore = s;
      best = cand;
    }
  };
  if (n == 5) {
    for (qsizetype i = 0; i < 5; ++i) {
      Indices c = indices;
      c.removeAt(i);
      consider(c);
    }
  } else {
    for (qsizetype i = 0; i < 6; ++i)
      for (qsizetype j = i + 1; j < 6; ++j) {
        Indices c = indices;
        c.removeAt(j);
        c.removeAt(i);
        consider(c);
      }
  }
  return best;
}

double _cornerRadiusFromSides(const ArchPoints& ring) {
  // In the outline's own frame each side is fitted by the mean position of its middle half;
  // the corners are where those lines meet. Box corners would not do: a tilted outline leaves
  // them far off, and a wobble that bulges a side out moves them away from every corner.
  const Frame f = ownFrame(ring);
  const Rect& b = f.box;
  double sum[4] = {0, 0, 0, 0};  // top, right, bottom, left
  int count[4] = {0, 0, 0, 0};
  for (const Point& p : f.points) {
    const double d[4] = {std::abs(p.y - b.top), std::abs(p.x - b.right), std::abs(p.y - b.bottom),
                         std::abs(p.x - b.left)};
    const int side = int(std::min_element(d, d + 4) - d);
    const bool level = side % 2 == 0;
    const double along = level ? (p.x - b.left) / std::max(b.width(), 1e-9)
                               : (p.y - b.top) / std::max(b.height(), 1e-9);
    if (along < 0.25 || along > 0.75) continue;
    sum[side] += level ? p.y : p.x;
    ++count[side];
  }
  const double edge[4] = {b.top, b.right, b.bottom, b.left};
  double line[4];
  for (int i = 0; i < 4; ++i) line[i] = count[i] ? sum[i] / count[i] : edge[i];
  const Point corners[4] = {
      {line[3], line[0]}, {line[1], line[0]}, {line[1], line[2]}, {line[3], line[2]}};
  // The three corners the stroke comes nearest: where the pen comes down and lifts off it often
  // cuts the corner or overshoots it, and one such corner would round a sharp box; a rounded box
  // is round at every corner.
  double gaps[4];
  for (int i = 0; i < 4; ++i) gaps[i] = distToRing(corners[i], f.points);
  std::sort(gaps, gaps + 4);
  return (gaps[0] + gaps[1] + gaps[2]) / 3 / 0.4142;
}

ArchRecognition _quadFromRect(const ArchPoints& ring, const Rect& box) {
  const Frame f = ownFrame(ring);
  const double m = std::min(f.box.width(), f.box.height());
  const double r = _cornerRadiusFromSides(ring);
  if (r > std::max(kRoundShare * m, kRoundMin)) {
    ArchRecognition out = closedShape(ArchShapeType::roundRect, box);
    out.radius = std::min(r, 0.45 * m);
    return out;
  }
  return closedShape(ArchShapeType::rect, box);
}

double _sideFit(const ArchPoints& points, const Rect& box) {
  if (points.isEmpty()) return 0;
  const double tol = std::max(4.0, 0.05 * std::min(box.width(), box.height()));
  int near = 0;
  for (const Point& p : points) {
    const double d = std::min({std::abs(p.y - box.top), std::abs(p.y - box.bottom),
                               std::abs(p.x - box.left), std::abs(p.x - box.right)});
    if (d <= tol) ++near;
  }
  return double(near) / double(points.size());
}

int _concaveRunCount(const ArchPoints& points) {
  const int n = int(points.size());
  if (n < 24) return 0;
  const int k = std::max(n / 20, 2);
  std::vector<double> angle(n, 0.0);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const Point p0 = points[i], p1 = points[(i + k) % n], p2 = points[(i + 2 * k) % n];
    const Offset u = p1 - p0, v = p2 - p1;
    const double d1 = len(u), d2 = len(v);
    if (d1 >= 0.001 && d2 >= 0.001)
      angle[i] = std::asin(std::clamp((u.x * v.y - u.y * v.x) / (d1 * d2), -1.0, 1.0)) * kDegPerRad;
    sum += angle[i];
  }
  const double sign = sum >= 0 ? 1.0 : -1.0;
  int count = 0;
  bool prevConcave = false;
  for (int j = 0; j < 2 * n; ++j) {
    const bool concave = angle[j % n] * sign < -10.0;
    if (concave && !prevConcave) ++count;
    prevConcave = concave;
  }
  return int(numfmt::roundHalfAway(count / 2.0));
}

int _deepDipCount(const ArchPoints& ring, double depth) {
  const qsizetype n = ring.size();
  if (n < 4 || depth <= 0) return 0;
  // The convex hull, by Andrew's monotone chain.
  ArchPoints pts = ring;
  std::sort(pts.begin(), pts.end(),
            [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto cross = [](Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  ArchPoints hull;
  for (int pass = 0; pass < 2; ++pass) {
    const qsizetype floor = hull.size();
    for (qsizetype k = 0; k < n; ++k) {
      const Point& p = pass == 0 ? pts[k] : pts[n - 1 - k];
      while (hull.size() >= floor + 2 && cross(hull[hull.size() - 2], hull.last(), p) <= 0)
        hull.removeLast();
      hull.append(p);
    }
    hull.removeLast();
  }
  if (hull.size() < 3) return 0;
  // A dip runs between two points on the hull (within a fifth of `depth` of it); it counts when
  // it reaches `depth` inside.
  const double touch = 0.2 * depth;
  QList<double> inside;
  inside.reserve(n);
  for (const Point& p : ring) inside.append(distToRing(p, hull));
  qsizetype start = 0;
  while (start < n && inside[start] > touch) ++start;
  if (start == n) return 0;
  int count = 0;
  double deepest = 0;
  for (qsizetype j = 1; j <= n; ++j) {
    const double d = inside[(start + j) % n];
    if (d > touch) {
      deepest = std::max(deepest, d);
      continue;
    }
    if (deepest >= depth) ++count;
    deepest = 0;
  }
  return count;
}

ArchPoints _closeRing(const ArchPoints& points) {
  const qsizetype n = points.size();
  if (n < 8) return points;
  const double total = _polyLength(points);
  // The pen comes back to its start somewhere in the last sixth of the stroke: the closest
  // approach of that stretch to the first sixth is where the lap closes.
  qsizetype headEnd = 1, tailStart = n - 2;
  for (double s = 0; headEnd < n - 1 && s < total / 6; ++headEnd)
    s += Offset::dist(points[headEnd - 1], points[headEnd]);
  for (double s = 0; tailStart > headEnd && s < total / 6; --tailStart)
    s += Offset::dist(points[tailStart + 1], points[tailStart]);
  qsizetype bi = 0, bj = n - 1;
  double best = Offset::dist(points[0], points[n - 1]);
  for (qsizetype i = 0; i < headEnd; ++i)
    for (qsizetype j = tailStart; j < n; ++j) {
      const double d = Offset::dist(points[i], points[j]);
      if (d < best) {
        best = d;
        bi = i;
        bj = j;
      }
    }
  ArchPoints ring = points.mid(bi, bj - bi + 1);
  // A short end that cuts a corner: the corner is where the first and the last side meet.
  const qsizetype m = ring.size();
  if (m >= 8 && best > 2) {
    const double look = std::max(3 * best, 0.04 * total);
    qsizetype a = 1, b = m - 2;
    for (double s = 0; a < m - 1 && s < look; ++a) s += Offset::dist(ring[a - 1], ring[a]);
    for (double s = 0; b > a && s < look; --b) s += Offset::dist(ring[b + 1], ring[b]);
    const Point p0 = ring.first(), p1 = ring.last();
    const Offset u = p0 - ring[a];  // the first side, pointing back out of the start
    const Offset v = p1 - ring[b];  // the last side, pointing on past the end
    const double cross = u.x * v.y - u.y * v.x;
    if (len(u) > 1e-9 && len(v) > 1e-9 && std::abs(cross) > 0.5 * len(u) * len(v)) {
      // p0 + s·u = p1 + t·v
      const Offset w = p1 - p0;
      const double s = (w.x * v.y - w.y * v.x) / cross;
      const double t = (w.x * u.y - w.y * u.x) / cross;
      const Point x = p0 + u * s;
      if (s > 0 && t > 0 && Offset::dist(x, p0) <= 2 * best && Offset::dist(x, p1) <= 2 * best)
        ring.append(x);
    }
  }
  return ring;
}

std::optional<ArchRecognition> _classifyClosed(const ArchPoints& points, const Rect& /*box*/,
                                               double /*diagonal*/) {
  // The shape is judged on one lap: a tail past the start or a corner cut by a short end
  // would otherwise read as one more vertex.
  const ArchPoints ring = _closeRing(capped(points));
  const Rect box = _bounds(ring);
  const double diagonal = diagonalOf(box);
  const ArchPoints r = startAtSharpestTurn(_resample(ring));
  const double e90 = _percentile(_ellipseResiduals(r, box));
  const bool ellipseOk = e90 <= 0.15;
  Indices idx = _rdpIndices(r, std::max(2.2, 0.016 * diagonal), true);
  idx = _mergeCollinear(r, idx, std::max(3.0, 0.075 * diagonal));
  // Where the pen went back over a stretch and on again, the outline has a spike: a vertex it
  // reverses at. The stretch was drawn over itself, so the spike goes.
  auto turnAt = [&](const Indices& v, qsizetype i) {
    const qsizetype m = v.size();
    return _turnDeg(r[v[(i + m - 1) % m]], r[v[i]], r[v[(i + 1) % m]]);
  };
  // The vertex that turns least, and by how much.
  auto gentlestCorner = [&](const Indices& v) {
    std::pair<qsizetype, double> out{0, std::numeric_limits<double>::infinity()};
    for (qsizetype i = 0; i < v.size(); ++i)
      if (const double t = turnAt(v, i); t < out.second) out = {i, t};
    return out;
  };
  for (bool spiked = true; spiked && idx.size() > 3;) {
    spiked = false;
    for (qsizetype i = 0; i < idx.size(); ++i)
      if (turnAt(idx, i) >= kSpikeDeg) {
        idx.removeAt(i);
        spiked = true;
        break;
      }
    if (spiked) idx = _mergeCollinear(r, idx, std::max(3.0, 0.075 * diagonal));
  }
  // A corner drawn round leaves an extra vertex or two that turn gently, well below the corners
  // of a box, a diamond or a hexagon; they go when the rest still follows the stroke.
  if (idx.size() >= 4 && idx.size() <= 6) {
    Indices fewer = idx;
    while (fewer.size() > 3) {
      const auto [gentlest, least] = gentlestCorner(fewer);
      if (least >= kCornerCutDeg) break;
      fewer.removeAt(gentlest);
    }
    if (fewer.size() < idx.size() && polygonFit(r, pick(r, fewer)) <= 0.03 * diagonal) idx = fewer;
  }
  const qsizetype n = idx.size();

  if (n <= 2) return ellipseOk ? std::optional(_ellipseFrom(box)) : std::nullopt;
  if (n == 3) return _triangle(r, box, idx);
  // A triangle whose corners the pen rounds keeps two vertices for a rounded corner, each turning
  // too far to merge away; but its three sharpest-placed vertices still follow the stroke nearly
  // as well as all four or five. A box or a diamond without one of its corners does not.
  if (n == 4 || n == 5) {
    if (const auto tri = roundedTriangle(r, idx, diagonal)) return _triangle(r, box, *tri);
  }
  if (n == 4) return _quad(r, box, idx, ring);

  // From five vertices on, several readings may apply; the one whose outline follows the stroke
  // most closely wins, earlier ones on a tie. Outlines are laid over the stroke in its own frame,
  // so a slightly turned drawing is judged like a level one.
  const Frame f = ownFrame(r);
  struct Reading {
    ArchRecognition shape;
    double fit;
  };
  std::optional<Reading> best;
  auto offer = [&](const ArchRecognition& shape, double fit) {
    if (!best || fit < best->fit) best = Reading{shape, fit};
  };
  auto boxFit = [&](const ArchRecognition& q) {
    if (q.type == ArchShapeType::diamond) return polygonFit(f.points, diamondOf(f.box));
    return roundedBoxFit(f.points, f.box, q.type == ArchShapeType::rect ? 0 : q.radius);
  };
  const double sides = std::max(_sideFit(r, box), _sideFit(f.points, f.box));
  const bool ellipseLike = ellipseOk || _percentile(_ellipseResiduals(f.points, f.box)) <= 0.15;
  // Inward bulges rule out an ellipse, which is convex all round.
  // A small ellipse drawn with a wobble has inward bulges too, but its stroke keeps close to the
  // ellipse, where a cloud's scallops leave it. A box drawn with a tremor or a hook has them as
  // well, but its stroke keeps close to its rounded box, where a cloud's scallops leave that too,
  // or its dips are shallow, where a cloud's dips run deep between its bulges.
  // A hexagon with one corner drawn as two turns has seven vertices, and a wobble can leave it
  // inward bulges; but six of its vertices follow the stroke more closely than a cloud's do.
  auto withoutGentlest = [&](const Indices& v) {
    Indices fewer = v;
    fewer.removeAt(gentlestCorner(fewer).first);
    return fewer;
  };
  const bool hexagonOfSeven =
      n == 7 && polygonFit(r, pick(r, withoutGentlest(idx))) <= kSevenCornerHexagonFit * diagonal;
  if (n >= 7 && !hexagonOfSeven && e90 > kCloudOffEllipse && _concaveRunCount(r) >= 3) {
    const double m = std::min(f.box.width(), f.box.height());
    if (roundedBoxFit(f.points, f.box, _cornerRadiusFromSides(ring)) > kCloudOffBox * m ||
        _deepDipCount(r, kCloudDipDepth * m) >= 3)
      return closedShape(ArchShapeType::cloud, box);
  }
  if (n >= 6 && ellipseLike) offer(_ellipseFrom(box), ellipseFit(f.points, f.box));
  if (n == 5 || n == 6) {
    // The stroke must lie along the merged quadrilateral itself, the corners merged away
    // included; the box's sides would rule out every diamond, which touches its box only at
    // the corners.
    const auto q = _tryMergeToQuad(r, idx);
    if (q && polygonSideFit(r, pick(r, *q), box) >= 0.45 && mergedOnto(r, idx, *q, box)) {
      // Fewer corners that follow the stroke nearly as well are the better reading: six vertices
      // always fit a little closer than four, even where two of them only round a corner off.
      if (const auto quad = _quad(r, box, *q, ring)) offer(*quad, boxFit(*quad) / kFewerCorners);
    }
  }
  if (n == 6) offer(closedShape(ArchShapeType::hexagon, box), polygonFit(r, pick(r, idx)));
  if (n == 7) {
    // A rounded corner drawn as two gentle turns: the hexagon without the gentlest vertex.
    offer(closedShape(ArchShapeType::hexagon, box), polygonFit(r, pick(r, withoutGentlest(idx))));
  }
  if (sides >= 0.5) {
    // Five or six corners read as a box only when the box follows the stroke closely: its
    // rounded corners were drawn as two turns each, or one corner as two.
    const ArchRecognition q = _quadFromRect(ring, box);
    const double fit = boxFit(q);
    if (n >= 7 || fit <= 0.02 * diagonal) offer(q, fit);
  }
  if (!best) return std::nullopt;
  return best->shape;
}

// ---- cylinders ----------------------------------------------------------------------------------

std::optional<ArchRecognition> _recognizeLid(const ArchPoints& points) {
  const Rect box = _bounds(points);
  if (std::min(box.width(), box.height()) < 10) return std::nullopt;
  // A flat lid tilted a little no longer fits the ellipse of its box; it still fits the
  // ellipse of its own frame.
  const ArchPoints r = _resample(points);
  if (_percentile(_ellipseResiduals(r, box)) > 0.24) {
    const Frame f = ownFrame(r);
    if (_percentile(_ellipseResiduals(f.points, f.box)) > 0.24) return std::nullopt;
  }
  return _ellipseFrom(box);
}

bool _hasTwoSideEdges(const ArchPoints& points, const Rect& box) {
  const double t = std::max(0.04 * std::min(box.width(), box.height()), 3.0);
  auto spread = [&](double x) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Point& p : points)
      if (std::abs(p.x - x) <= t) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
      }
    return hi >= lo ? hi - lo : -1.0;
  };
  const double need = 0.4 * box.height();
  return spread(box.left) >= need && spread(box.right) >= need;
}

std::optional<ArchRecognition> _cylinderFromParts(const ArchPoints& body, const ArchPoints& lid) {
  const Rect bb = _bounds(body), lb = _bounds(lid);
  if (std::min(bb.width(), bb.height()) < 12 || std::min(lb.width(), lb.height()) < 10)
    return std::nullopt;
  auto nearlyClosed = [](const ArchPoints& part, const Rect& box) {
    return Offset::dist(part.first(), part.last()) <= std::max(0.35 * diagonalOf(box), 20.0);
  };
  if (!nearlyClosed(lid, lb)) return std::nullopt;
  const auto l = _recognizeLid(lid);
  if (!l || !isOval(l->type)) return std::nullopt;
  // The body is closed, or it is the usual open U whose ends meet the lid's rim: the lid's
  // front edge closes it.
  if (!nearlyClosed(body, bb) && !endsOnRim(body.first(), body.last(), l->rect))
    return std::nullopt;
  const auto asBody = _classifyClosed(body, bb, diagonalOf(bb));
  if (!(asBody && isBox(asBody->type)) && !_hasTwoSideEdges(body, bb)) {
    // The sides of a slightly tilted body are upright in its own frame.
    const Frame f = ownFrame(body);
    if (!_hasTwoSideEdges(f.points, f.box)) return std::nullopt;
  }
  if (!lidSitsOnBody(bb, l->rect)) return std::nullopt;
  return closedShape(ArchShapeType::cylinder, l->rect.expandToInclude(bb));
}

}  // namespace arch

namespace {

// Where a stroke that starts by drawing a loop comes back to its start, or nothing.
std::optional<qsizetype> loopEnd(const ArchPoints& p, double diagonal) {
  const double near = std::max(0.1 * diagonal, 8.0);
  bool away = false;
  for (qsizetype k = 1; k < p.size(); ++k) {
    const double d = Offset::dist(p[k], p[0]);
    if (d > 3 * near) away = true;
    if (away && d <= near) {
      // The closest point of this return.
      while (k + 1 < p.size() && Offset::dist(p[k + 1], p[0]) < Offset::dist(p[k], p[0])) ++k;
      return k;
    }
  }
  return std::nullopt;
}

std::optional<ArchRecognition> cylinderFromLoop(const ArchPoints& p) {
  const Rect box = arch::_bounds(p);
  const double diagonal = diagonalOf(box);
  auto tryParts = [](const ArchPoints& a, const ArchPoints& b) -> std::optional<ArchRecognition> {
    if (a.size() < 4 || b.size() < 4) return std::nullopt;
    if (auto c = arch::_cylinderFromParts(b, a)) return c;
    return arch::_cylinderFromParts(a, b);
  };
  if (const auto k = loopEnd(p, diagonal))
    if (auto c = tryParts(p.mid(0, *k + 1), p.mid(*k))) return c;
  const ArchPoints back = reversed(p);
  if (const auto k = loopEnd(back, diagonal))
    if (auto c = tryParts(back.mid(0, *k + 1), back.mid(*k))) return c;
  return std::nullopt;
}

}  // namespace

using namespace arch;

// ---- entry points -------------------------------------------------------------------------------

std::optional<ArchRecognition> recognizeArchStroke(const ArchPoints& points) {
  const ArchPoints p = capped(_clean(points));
  if (p.size() < 5) return std::nullopt;
  const double length = _polyLength(p);
  if (length < 18) return std::nullopt;
  const Rect box = _bounds(p);
  const double w = box.width(), h = box.height();
  if (std::max(w, h) < 14) return std::nullopt;
  const double gap = Offset::dist(p.first(), p.last());
  const double perimeter = 2 * (w + h);
  const double diagonal = std::hypot(w, h);

  // A lid and a body in one stroke. The parts are tried whenever the pen jumped between them,
  // not only when the stroke is long for its box: a slight tilt widens the box enough to hide
  // an exact cylinder from the length test.
  if (perimeter > 40) {
    const QList<ArchPoints> parts = _splitOnJumps(p, diagonal);
    if (parts.size() == 2) {
      if (auto c = _cylinderFromParts(parts[0], parts[1])) return c;
      if (auto c = _cylinderFromParts(parts[1], parts[0])) return c;
    }
    // The usual way: the lid as a loop, then the body without lifting the pen (or the body
    // first, then the lid).
    if (auto c = cylinderFromLoop(p)) return c;
    // The pen went round more than once and lid and body cannot be told apart, but the ends
    // meet and the ink runs round the box: still a cylinder of the box. (A scribble is long
    // for its box too, but its ink is all over the inside.)
    if (length > 1.38 * perimeter && gap <= 0.45 * diagonal && _sideFit(_resample(p), box) >= 0.5 &&
        _hasTwoSideEdges(p, box))
      return closedShape(ArchShapeType::cylinder, box);
  }
  if (gap > std::max(0.22 * diagonal, 16.0)) return _classifyOpen(p, length);
  if (std::min(w, h) < 10) return std::nullopt;
  return _classifyClosed(p, box, diagonal);
}

std::optional<ArchRecognition> recognizeArchStrokes(const QList<ArchPoints>& strokes) {
  QList<ArchPoints> kept;
  for (const ArchPoints& s : strokes) {
    ArchPoints c = _clean(s);
    if (c.size() >= 4) kept.append(c);
  }
  if (kept.isEmpty() || kept.size() >= 3) return std::nullopt;
  if (kept.size() == 1) return recognizeArchStroke(kept[0]);
  const ArchPoints& a = kept[0];
  const ArchPoints& b = kept[1];
  const double g1 = Offset::dist(a.last(), b.first());
  const double g2 = Offset::dist(a.last(), b.last());
  const double g3 = Offset::dist(a.first(), b.first());
  const double g4 = Offset::dist(a.first(), b.last());
  ArchPoints joined;
  double gap;
  if (g1 <= g2 && g1 <= g3 && g1 <= g4) {
    joined = a + b;
    gap = g1;
  } else if (g2 <= g3 && g2 <= g4) {
    joined = a + reversed(b);
    gap = g2;
  } else if (g3 <= g4) {
    joined = reversed(a) + b;
    gap = g3;
  } else {
    joined = reversed(a) + reversed(b);
    gap = g4;
  }
  if (gap > std::max(0.3 * diagonalOf(_bounds(joined)), 26.0)) return std::nullopt;
  return recognizeArchStroke(joined);
}

ArchPoints simplifyArchPolyline(const ArchPoints& points) {
  const ArchPoints p = _clean(points);
  if (p.size() < 2) return p;
  const double eps = std::max(4.0, 0.035 * diagonalOf(_bounds(p)));
  const ArchPoints v = pick(p, _mergeOpen(p, _rdpIndices(p, eps)));
  if (v.size() >= 2) return _snapAxisSegments(v);
  return {p.first(), p.last()};
}

std::optional<ArchRecognition> archCylinderFromRecognitions(const ArchRecognition& body,
                                                            const ArchRecognition& lid) {
  if (!isOval(lid.type)) return std::nullopt;
  // A closed body drawn with the cylinder's curved bottom reads as a hexagon by itself: its two
  // sides and top are straight and the bottom curve leaves two more corners.
  if (!isBox(body.type) && body.type != ArchShapeType::hexagon && !isOpenU(body, lid.rect))
    return std::nullopt;
  if (!lidSitsOnBody(body.rect, lid.rect)) return std::nullopt;
  return closedShape(ArchShapeType::cylinder, lid.rect.expandToInclude(body.rect));
}

ArchShape archShapeFromRecognition(const ArchRecognition& rec, ArchColor color, const QString& id) {
  ArchShape s;
  s.id = id;
  s.type = rec.type;
  s.stroke = color;
  switch (rec.type) {
    case ArchShapeType::line:
      s.rect = Rect::fromPoints(rec.a.value_or(Point{}), rec.b.value_or(Point{}));
      s.a = rec.a;
      s.b = rec.b;
      s.arrow = rec.arrow;
      s.fill = 0;
      s.strokeWidth = 2.4;
      break;
    case ArchShapeType::polyline:
    case ArchShapeType::curve:
      s.rect = rec.rect;
      s.pts = rec.points.value_or(ArchPoints{});
      s.fill = 0;
      s.strokeWidth = 2.4;
      break;
    default:
      s.rect = rec.rect;
      s.radius = rec.radius;
      s.dir = rec.dir;
      s.fill = (color & 0x00FFFFFFu) | 0x26000000u;
      s.strokeWidth = 1.8;
      break;
  }
  return s;
}
