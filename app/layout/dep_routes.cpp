// Routing of dependency arrows in the bar and circular views, corridor fan-out and the
// nearest-route hit tests.
#include "layout/dep_routes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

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
using IdIndex = std::unordered_map<QString, IdEntry, IdHash>;

IdIndex indexIds(const ActionList& actions, const std::function<int(const Action&)>& lanePos) {
  IdIndex index;
  index.reserve(static_cast<size_t>(actions.size()));
  qsizetype i = 0;
  for (const Action& a : actions) {
    const auto [it, added] = index.try_emplace(a.id, IdEntry{i, 0});
    it->second.lastLanePos = lanePos ? lanePos(a) : 0;
    ++i;
  }
  return index;
}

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
  const IdIndex ids =
      indexIds(actions, [&layout](const Action& a) { return layout.laneIndexOf(a.layer); });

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

  const double width = layout.size().width;
  Fan fan;
  routes.reserve(depCount(actions));
  for (const Action& t : layout.ordered()) {
    if (t.deps.isEmpty()) continue;
    const geom::Rect rt = layout.rectFor(t);
    const auto tEntry = ids.find(t.id);
    const int b = tEntry == ids.end() ? 0 : tEntry->second.lastLanePos;
    for (const Dependency& dep : t.deps) {
      const auto sEntry = ids.find(dep.fromId);
      if (sEntry == ids.end()) continue;
      const geom::Rect& rs = rects[static_cast<size_t>(sEntry->second.first)];
      const int a = sEntry->second.lastLanePos;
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
        double maxRight = 0;
        double minLeft = kInf;
        for (int k = std::max(0, std::min(a, b) + 1);
             k < std::min<qsizetype>(std::max(a, b), laneCount); ++k) {
          maxRight = std::max(maxRight, laneRight[k]);
          minLeft = std::min(minLeft, laneLeft[k]);
        }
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
  const IdIndex ids = indexIds(actions, {});
  const double rMax = layout.rMax();
  const double ringWidth = layout.ringWidth();
  Fan fan;
  routes.reserve(depCount(actions));
  for (const Action& holder : actions) {
    for (const Dependency& dep : holder.deps) {
      const auto sEntry = ids.find(dep.fromId);
      const auto tEntry = ids.find(dep.toId);
      if (sEntry == ids.end() || tEntry == ids.end()) continue;
      const Action& s = actions.at(sEntry->second.first);
      const Action& t = actions.at(tEntry->second.first);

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

double distanceToPath(const geom::Path& path, geom::Point point) {
  constexpr double kStep = 4;
  double best = kInf;
  for (const geom::ContourMetric& contour : path.computeMetrics()) {
    const double length = contour.length();
    // Counted rather than summed, so that no rounding adds or drops a sample.
    for (qint64 i = 0; i * kStep < length; ++i) {
      best = std::min(best, geom::Offset::dist(contour.positionAt(i * kStep), point));
    }
  }
  return best;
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

const ArcDepRoute* hitArcDep(const QList<ArcDepRoute>& routes, geom::Point point, double maxDist) {
  const ArcDepRoute* hit = nullptr;
  double best = maxDist;
  for (const ArcDepRoute& r : routes) {
    const double d = distanceToPath(r.buildPath(), point);
    if (d < best) {
      best = d;
      hit = &r;
    }
  }
  return hit;
}
