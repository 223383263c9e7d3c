// Routing of dependency arrows in the bar and circular views, corridor fan-out and the
// nearest-route hit tests.
#include "layout/dep_routes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "layout/angles.h"
#include "layout/lane_slots.h"
#include "util/id_set.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// v limited to lo..hi; NaN gives lo.
double limit(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// Routes are rebuilt for every paint and pointer event, so ends are found through a table of
// ids instead of a scan of the action list per dependency: with thousands of dependencies that
// scan alone would take tens of milliseconds.
struct IdEntry {
  qsizetype first = 0;  // document index of the first action with the id
  int lastLanePos = 0;  // lane position of the last action with the id
};

// The ids of the actions in one flat open-addressing table (linear probing, at most half full)
// over views of the actions' own ids: a node-based map would allocate a node and copy a string
// for each of 20,000 actions on every paint. The actions must outlive it.
class IdIndex {
 public:
  IdIndex(const ActionList& actions, const std::function<int(const Action&)>& lanePos) {
    const size_t n = static_cast<size_t>(actions.size());
    size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    mask_ = capacity - 1;
    slots_.assign(capacity, -1);
    entries_.reserve(n);
    qsizetype i = 0;
    for (const Action& a : actions) {
      const int lane = lanePos ? lanePos(a) : 0;
      const size_t hash = IdHash{}(a.id);
      for (size_t s = hash & mask_;; s = (s + 1) & mask_) {
        const int e = slots_[s];
        if (e < 0) {
          slots_[s] = static_cast<int>(entries_.size());
          entries_.push_back({QStringView(a.id), hash, IdEntry{i, lane}});
          break;
        }
        Entry& entry = entries_[static_cast<size_t>(e)];
        if (entry.hash == hash && entry.id == QStringView(a.id)) {
          entry.value.lastLanePos = lane;
          break;
        }
      }
      ++i;
    }
  }

  // The entry of the id, null when no action has it.
  const IdEntry* find(QStringView id) const {
    const size_t hash = IdHash{}(id);
    for (size_t s = hash & mask_;; s = (s + 1) & mask_) {
      const int e = slots_[s];
      if (e < 0) return nullptr;
      const Entry& entry = entries_[static_cast<size_t>(e)];
      if (entry.hash == hash && entry.id == id) return &entry.value;
    }
  }

 private:
  struct Entry {
    QStringView id;
    size_t hash;
    IdEntry value;
  };
  size_t mask_ = 0;
  std::vector<int> slots_;  // index into entries_, -1 for an empty slot
  std::vector<Entry> entries_;
};

// A corridor: routes of one kind between the same two lanes. The kind letters are the ones the
// routes are known by ("S" same row, "A" elbow, "M" detour; "N" near and "K" far arcs).
struct Corridor {
  char kind;
  qint64 from;
  qint64 to;
  bool operator==(const Corridor&) const = default;
};
struct CorridorHash {
  size_t operator()(const Corridor& c) const noexcept {
    quint64 h = static_cast<quint64>(c.kind) * 0x9E3779B97F4A7C15ull;
    h = (h ^ static_cast<quint64>(c.from)) * 0x9E3779B97F4A7C15ull;
    h = (h ^ static_cast<quint64>(c.to)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// Counts the routes built so far in each corridor; next() gives a route its place in the fan.
class Fan {
 public:
  double next(char kind, qint64 from, qint64 to) { return fanOffset(counts_[{kind, from, to}]++); }

 private:
  std::unordered_map<Corridor, int, CorridorHash> counts_;
};

qsizetype depCount(const ActionList& actions) {
  qsizetype n = 0;
  for (const Action& a : actions) n += a.deps.size();
  return n;
}

// The bars' extent over the drawn lanes between two, for the detours that pass them: only the
// lanes that hold actions count, so the lanes in between cost nothing however many lie empty. A
// table of the extremes over every power-of-two stretch of those lanes answers each stretch at
// once.
class LaneExtents {
 public:
  // `right` and `left` by drawn lane position: -inf and inf for a lane without actions.
  LaneExtents(const std::vector<double>& right, const std::vector<double>& left) {
    for (size_t k = 0; k < right.size(); ++k) {
      if (right[k] > -kInf || left[k] < kInf) lanes_.push_back(static_cast<qsizetype>(k));
    }
    const size_t n = lanes_.size();
    right_.emplace_back();
    left_.emplace_back();
    for (qsizetype k : lanes_) {
      right_[0].push_back(right[static_cast<size_t>(k)]);
      left_[0].push_back(left[static_cast<size_t>(k)]);
    }
    for (size_t span = 2, level = 1; span <= n; span *= 2, ++level) {
      const std::vector<double>& r = right_[level - 1];
      const std::vector<double>& l = left_[level - 1];
      std::vector<double> nr(n - span + 1), nl(n - span + 1);
      for (size_t i = 0; i + span <= n; ++i) {
        nr[i] = std::max(r[i], r[i + span / 2]);
        nl[i] = std::min(l[i], l[i + span / 2]);
      }
      right_.push_back(std::move(nr));
      left_.push_back(std::move(nl));
    }
  }

  // The largest right and smallest left edge over the drawn lanes from `from` to before `to`;
  // -inf and inf when none of them holds an action.
  std::pair<double, double> between(qsizetype from, qsizetype to) const {
    const auto first = std::lower_bound(lanes_.begin(), lanes_.end(), from);
    const auto last = std::lower_bound(first, lanes_.end(), to);
    if (first >= last) return {-kInf, kInf};
    const size_t i = static_cast<size_t>(first - lanes_.begin());
    const size_t n = static_cast<size_t>(last - first);
    size_t level = 0;
    while ((size_t{2} << level) <= n) ++level;
    const size_t j = i + n - (size_t{1} << level);
    return {std::max(right_[level][i], right_[level][j]),
            std::min(left_[level][i], left_[level][j])};
  }

 private:
  std::vector<qsizetype> lanes_;  // the drawn positions of the lanes with actions, ascending
  std::vector<std::vector<double>> right_, left_;  // [level][i]: over 2^level lanes from i
};

}  // namespace

double fanOffset(int n) {
  if (n <= 0) return 0;
  const double side = n % 2 == 1 ? -1.0 : 1.0;
  return side * ((n + 1) / 2) * 6.0;
}

// --- bar view ------------------------------------------------------------------------------------

QList<BarDepRoute> buildBarDepRoutes(const Project& project, const BarLayout& layout) {
  const ActionList& actions = project.actions;
  QList<BarDepRoute> routes;
  if (actions.isEmpty()) return routes;
  const IdIndex ids(actions, [&layout](const Action& a) { return layout.laneIndexOf(a.layer); });

  std::vector<geom::Rect> rects;  // by document index
  rects.reserve(static_cast<size_t>(actions.size()));
  for (const Action& a : actions) rects.push_back(layout.rectFor(a));

  // The horizontal extent of the bars of each drawn lane, for the detours that pass it.
  const qsizetype laneCount = layout.lanes().size();
  std::vector<double> laneRight(static_cast<size_t>(laneCount), -kInf);
  std::vector<double> laneLeft(static_cast<size_t>(laneCount), kInf);
  {
    qsizetype i = 0;
    for (const Action& a : actions) {
      const int k = layout.laneIndexOf(a.layer);
      if (k >= 0) {
        laneRight[k] = std::max(laneRight[k], rects[i].right);
        laneLeft[k] = std::min(laneLeft[k], rects[i].left);
      }
      ++i;
    }
  }

  const LaneExtents extents(laneRight, laneLeft);

  const double width = layout.size().width;
  Fan fan;
  routes.reserve(depCount(actions));
  for (const Action* successor : layout.drawOrder()) {
    const Action& t = *successor;
    if (t.deps.isEmpty()) continue;
    const geom::Rect rt = layout.rectFor(t);
    const IdEntry* tEntry = ids.find(t.id);
    const int b = tEntry == nullptr ? 0 : tEntry->lastLanePos;
    for (const Dependency& dep : t.deps) {
      const IdEntry* sEntry = ids.find(dep.fromId);
      if (sEntry == nullptr) continue;
      const geom::Rect& rs = rects[static_cast<size_t>(sEntry->first)];
      const int a = sEntry->lastLanePos;
      const double sy = rs.center().y;
      const double ty = rt.center().y;
      const double d = ty > sy ? 1 : -1;
      const bool fs = dep.type == DepType::fs;

      BarDepRoute r;
      r.dep = dep;
      if (std::abs(ty - sy) < 1) {
        const double y = sy + fan.next('S', a, a) + dep.routeOffset;
        const double x0 = fs ? rs.right + 2 : rs.left - 2;
        double x1 = rt.left - 2;
        if (x0 > x1) x1 = rt.right + 2;  // the successor starts first: enter it from the right
        r.points = {{x0, y}, {x1, y}};
        r.tip = {x1, y};
        r.tipDir = {x1 >= x0 ? 1.0 : -1.0, 0};
        r.labelPos = {(x0 + x1) / 2, y - 18};
        r.axis = RouteAxis::vertical;
        r.runLength = std::abs(x1 - x0);
        r.chipGap = 8;
        r.altLabelAnchor = {x1 + 6, y - 18};
        routes.append(std::move(r));
        continue;
      }

      // Rows differ: the tip stops 3 pixels outside the successor's bar edge that faces the
      // predecessor.
      const double tx = rt.left + 14;
      const double tipY = ty - 12 * d;
      if (std::abs(b - a) > 1) {
        const double xs = fs ? rs.right : rs.left;
        const double vx = fs ? xs - 9 : xs + 9;
        const double w = 2 * fan.next('M', a, b) + dep.routeOffset;
        const auto [rightBetween, leftBetween] = extents.between(
            std::max(0, std::min(a, b) + 1), std::min<qsizetype>(std::max(a, b), laneCount));
        const double maxRight = std::max(0.0, rightBetween);
        const double minLeft = leftBetween;
        // Past everything in between on the right, unless that comes too near the view's
        // right edge; then past everything on the left.
        double x = std::max({xs, tx, maxRight}) + 28 + w;
        if (x > width - 72) x = std::min({xs, tx, minLeft}) - 28 - w;
        r.points = {{vx, sy + 11 * d}, {vx, sy + 23 * d}, {x, sy + 23 * d},
                    {x, ty - 15 * d},  {tx, ty - 15 * d}, {tx, tipY}};
        r.tip = {tx, tipY};
        r.tipDir = {0, d};
        r.labelPos = {(x + tx) / 2, ty - 15 * d - 10};
        r.axis = RouteAxis::horizontal;
        r.runLength = kInf;
        r.chipGap = 0;
        r.altLabelAnchor = {0, 0};
      } else {
        const double y = (sy + ty) / 2 + fan.next('A', a, b) + dep.routeOffset;
        const double vx = fs ? rs.right - 9 : rs.left + 9;
        r.points = {{vx, sy + 11 * d}, {vx, y}, {tx, y}, {tx, tipY}};
        r.tip = {tx, tipY};
        r.tipDir = {0, d};
        r.labelPos = {(vx + tx) / 2, y};
        r.axis = RouteAxis::vertical;
        r.runLength = std::abs(tx - vx);
        r.chipGap = 10;
        r.altLabelAnchor = {tx + 6, y};
      }
      routes.append(std::move(r));
    }
  }
  return routes;
}

// --- circular view -------------------------------------------------------------------------------

geom::Point ArcDepRoute::p0() const { return polar(center, r0, a0); }
geom::Point ArcDepRoute::p1() const { return polar(center, rRoute, a0); }
geom::Point ArcDepRoute::p2() const { return polar(center, rRoute, a1); }
geom::Point ArcDepRoute::p3() const { return polar(center, rTip, a1); }
geom::Point ArcDepRoute::q0() const { return polar(center, rTip > r1 ? rTip + 28 : rTip - 28, a1); }
geom::Offset ArcDepRoute::tipDir() const { return radial ? p3() - q0() : p3() - p2(); }

geom::Path ArcDepRoute::buildPath() const {
  geom::Path path;
  if (radial) {
    path.moveTo(q0());
    path.lineTo(p3());
    return path;
  }
  path.moveTo(p0());
  path.lineTo(p1());
  path.arcToPoint(p2(), rRoute, largeArc, clockwise);
  path.lineTo(p3());
  return path;
}

QList<ArcDepRoute> buildArcDepRoutes(const Project& project, const CircularLayout& layout) {
  const ActionList& actions = project.actions;
  QList<ArcDepRoute> routes;
  if (actions.isEmpty()) return routes;
  const IdIndex ids(actions, {});
  const double rMax = layout.rMax();
  const double ringWidth = layout.ringWidth();
  Fan fan;
  routes.reserve(depCount(actions));
  for (const Action& holder : actions) {
    for (const Dependency& dep : holder.deps) {
      const IdEntry* sEntry = ids.find(dep.fromId);
      const IdEntry* tEntry = ids.find(dep.toId);
      if (sEntry == nullptr || tEntry == nullptr) continue;
      const Action& s = actions.at(sEntry->first);
      const Action& t = actions.at(tEntry->first);

      ArcDepRoute r;
      r.dep = dep;
      r.center = layout.center();
      r.r0 = layout.radiusFor(s.layer, effectiveSlot(project, s));
      r.r1 = layout.radiusFor(t.layer, effectiveSlot(project, t));
      r.a0 = std::min(s.startAngle + s.durationAngle, 360.0);
      r.a1 = t.startAngle;
      // Raw lane numbers, not drawn positions: a hidden empty lane between still makes it far.
      const bool far = std::abs(s.layer - t.layer) > 1;
      const double base = far ? rMax + 24 : (r.r0 + r.r1) / 2;
      r.rRoute = limit(base + 1.5 * fan.next(far ? 'K' : 'N', s.layer, t.layer) + dep.routeOffset,
                       18, rMax + 170);
      // The tip stops 4 pixels short of the successor's ring, on the side the route comes from.
      r.rTip = r.r1 <= r.rRoute ? r.r1 + ringWidth / 2 + 4 : r.r1 - ringWidth / 2 - 4;
      const double delta = r.a1 - r.a0;
      r.clockwise = delta >= 0;
      r.largeArc = std::abs(delta) > 180;
      r.radial = std::abs(delta) < 0.5;
      if (r.radial) {
        r.labelR = (r.r0 + r.r1) / 2;
        r.labelAngle = r.a1;
      } else {
        r.labelR = far || std::abs(delta) >= 30 ? r.rRoute : r.r1 + ringWidth / 2 + 10;
        r.labelAngle = (r.a0 + r.a1) / 2;
      }
      routes.append(std::move(r));
    }
  }
  return routes;
}

// --- distances and hit tests ---------------------------------------------------------------------

double distanceToSegment(geom::Point point, geom::Point a, geom::Point b) {
  const geom::Offset ab = b - a;
  const double len2 = ab.distanceSquared();
  if (len2 == 0) return geom::Offset::dist(point, a);
  const geom::Offset ap = point - a;
  const double t = std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0, 1.0);
  return geom::Offset::dist(point, a + ab * t);
}

double distanceToPolyline(const std::vector<geom::Point>& points, geom::Point point) {
  double best = kInf;
  for (size_t i = 1; i < points.size(); ++i) {
    best = std::min(best, distanceToSegment(point, points[i - 1], points[i]));
  }
  return best;
}

namespace {

// The smallest distance from the point to the path's samples when it is below `limit`; some
// distance of `limit` or more otherwise. The samples are looked at in runs: samples that lie
// within a length s of each other along the path lie within s of each other in the plane, so a
// run whose middle sample is farther from the point than half the run's length plus the best
// distance so far holds no nearer sample and is passed over. The answer is the same as from
// looking at every sample; a long arc whose end is near the point costs a few dozen positions
// rather than thousands.
double sampledDistanceBelow(const geom::Path& path, geom::Point point, double limit) {
  constexpr double kStep = 4;
  constexpr qint64 kRun = 16;
  double best = limit;
  for (const geom::ContourMetric& contour : path.computeMetrics()) {
    const double length = contour.length();
    // The samples at i × kStep below the length, counted rather than summed so that no
    // rounding adds or drops one.
    qint64 samples = 0;
    if (length > 0 && std::isfinite(length)) {
      samples = static_cast<qint64>(std::ceil(length / kStep));
      while (samples > 0 && !(static_cast<double>(samples - 1) * kStep < length)) --samples;
      while (static_cast<double>(samples) * kStep < length) ++samples;
    }
    for (qint64 first = 0; first < samples; first += kRun) {
      const qint64 last = std::min(first + kRun, samples) - 1;
      const qint64 middle = (first + last) / 2;
      // The farthest sample of the run from its middle one, along the path, with room for the
      // rounding of the positions.
      const double reach = static_cast<double>(std::max(middle - first, last - middle)) * kStep;
      const double spread = reach * 1.001 + 0.01;
      const double toMiddle = geom::Offset::dist(contour.positionAt(middle * kStep), point);
      if (toMiddle - spread >= best) continue;
      for (qint64 i = first; i <= last; ++i) {
        best = std::min(best, geom::Offset::dist(contour.positionAt(i * kStep), point));
      }
    }
  }
  return best;
}

}  // namespace

double distanceToPath(const geom::Path& path, geom::Point point) {
  return sampledDistanceBelow(path, point, kInf);
}

const BarDepRoute* hitBarDep(const QList<BarDepRoute>& routes, geom::Point point, double maxDist) {
  const BarDepRoute* hit = nullptr;
  double best = maxDist;
  for (const BarDepRoute& r : routes) {
    const double d = distanceToPolyline(r.points, point);
    if (d < best) {
      best = d;
      hit = &r;
    }
  }
  return hit;
}

namespace {

// Where the point lies about a dial's centre, worked out once for all the routes about it.
struct AboutCentre {
  geom::Point centre;
  double distance;
  double angle;  // the cycle angle, in [0, 360)

  AboutCentre(geom::Point c, geom::Point point)
      : centre(c), distance(geom::Offset::dist(point, c)), angle(angleOf(c, point)) {}
};

// The unit direction of the cycle angle a, as polar() takes it.
geom::Offset dialUnit(double a) {
  const double phi = (a - 90.0) * std::numbers::pi / 180.0;
  return {std::cos(phi), std::sin(phi)};
}

// No sample of the route's path lies nearer the point than this. Every sample lies on one of the
// path's pieces: its straight legs, and the cubic sections of at most 45° that stand for its arc
// and stray from the circle by a few millionths of its radius; the margin covers that and the
// rounding of the points with room to spare. None where the path's arc may not be the one about
// the dial's centre: a sweep of a turn or more, or numbers that are not finite.
std::optional<double> pathDistanceBound(const ArcDepRoute& r, geom::Point point,
                                        const AboutCentre& at) {
  const double sweep = r.a1 - r.a0;
  if (!(std::abs(sweep) < 360) || !std::isfinite(r.rRoute) || !std::isfinite(r.r0) ||
      !std::isfinite(r.rTip) || !std::isfinite(r.a0) || !std::isfinite(r.a1)) {
    return std::nullopt;
  }
  const double margin = 0.01 + 1e-4 * (std::abs(r.rRoute) + std::abs(r.r0) + std::abs(r.rTip));
  const geom::Point c = r.center;
  // The whole route lies in the ring between its smallest and largest radius: most routes are
  // ruled out by that alone, before any of their points is worked out.
  const double start = r.radial ? (r.rTip > r.r1 ? r.rTip + 28 : r.rTip - 28) : r.r0;
  const double inner = std::min({start, r.rRoute, r.rTip});
  const double outer = std::max({start, r.rRoute, r.rTip});
  const double ring = std::max(inner - at.distance, at.distance - outer);
  if (ring > 0) return ring - margin;
  const geom::Offset u1 = dialUnit(r.a1);
  if (r.radial) return distanceToSegment(point, c + u1 * start, c + u1 * r.rTip) - margin;
  const geom::Offset u0 = dialUnit(r.a0);
  const geom::Point p1 = c + u0 * r.rRoute, p2 = c + u1 * r.rRoute;
  // The arc: straight out from the centre where the point's angle lies within it, else at the
  // nearer of its ends.
  const double lo = std::min(r.a0, r.a1), hi = std::max(r.a0, r.a1);
  double a = lo + std::fmod(at.angle - lo, 360.0);
  if (a < lo) a += 360;
  const double arc = a <= hi
                         ? std::abs(at.distance - r.rRoute)
                         : std::min(geom::Offset::dist(point, p1), geom::Offset::dist(point, p2));
  return std::min({distanceToSegment(point, c + u0 * r.r0, p1), arc,
                   distanceToSegment(point, p2, c + u1 * r.rTip)}) -
         margin;
}

}  // namespace

const ArcDepRoute* hitArcDep(const QList<ArcDepRoute>& routes, geom::Point point, double maxDist) {
  const ArcDepRoute* hit = nullptr;
  double best = maxDist;
  std::optional<AboutCentre> at;
  for (const ArcDepRoute& r : routes) {
    if (!at || at->centre != r.center) at.emplace(r.center, point);
    // Sampling a path costs a few dozen microseconds: only routes that could come nearer than
    // the best so far are sampled, which leaves the answer as sampling them all gives it.
    if (const std::optional<double> bound = pathDistanceBound(r, point, *at);
        bound && *bound >= best) {
      continue;
    }
    const double d = sampledDistanceBelow(r.buildPath(), point, best);
    if (d < best) {
      best = d;
      hit = &r;
    }
  }
  return hit;
}
