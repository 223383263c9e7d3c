// Grid snap, alignment-guide snapping of a move and the orthogonal and polar drag constraints.
#include "arch/arch_snap.h"

#include <QSet>
#include <array>
#include <cmath>
#include <numbers>

#include "util/number_format.h"

using geom::Offset;
using geom::Point;
using geom::Rect;

namespace {

// The best alignment on one axis: the pair met first among the closest within the threshold.
struct AxisSnap {
  std::optional<double> target;
  double moving = 0;
  double best = 0;

  void consider(const std::array<double, 3>& movingValues, const std::array<double, 3>& targets,
                double threshold) {
    for (double m : movingValues)
      for (double t : targets) {
        const double d = std::abs(t - m);
        if (d <= threshold && (!target || d < best)) {
          target = t;
          moving = m;
          best = d;
        }
      }
  }
};

std::array<double, 3> xs(const Rect& r) { return {r.left, r.center().x, r.right}; }
std::array<double, 3> ys(const Rect& r) { return {r.top, r.center().y, r.bottom}; }

}  // namespace

Point archSnapPoint(const ArchDoc& doc, Point p) {
  const double g = doc.gridSize;
  if (!doc.gridSnap || !(g > 1)) return p;
  return {numfmt::roundHalfAway(p.x / g) * g, numfmt::roundHalfAway(p.y / g) * g};
}

ArchSnapMove archSnapMoveDelta(const ArchDoc& doc, bool snapToGrid, const QStringList& movingIds,
                               Offset delta, const Rect& movingBox, double threshold) {
  const QSet<QString> moving(movingIds.begin(), movingIds.end());
  AxisSnap x, y;
  const auto mx = xs(movingBox), my = ys(movingBox);
  for (const ArchShape& s : doc.shapes) {
    if (moving.contains(s.id)) continue;
    const Rect b = s.bounds();
    x.consider(mx, xs(b), threshold);
    y.consider(my, ys(b), threshold);
  }

  ArchSnapMove out{delta, x.target, y.target};
  if (x.target) out.delta.x += *x.target - x.moving;
  if (y.target) out.delta.y += *y.target - y.moving;

  if (snapToGrid && !movingIds.isEmpty() && (!x.target || !y.target)) {
    // The grid applies to the first moving shape's corner, so that a dragged group keeps its
    // own spacing while its lead shape lands on the grid.
    if (const ArchShape* lead = doc.shapeById(movingIds.first())) {
      const Point o = lead->rect.topLeft();
      const Offset g = archSnapPoint(doc, o + delta) - o;
      if (!x.target) out.delta.x = g.x;
      if (!y.target) out.delta.y = g.y;
    }
  }
  return out;
}

Offset archConstrainDelta(bool orthogonal, bool polar, Offset delta, double polarStepDeg) {
  if (orthogonal)
    return std::abs(delta.x) >= std::abs(delta.y) ? Offset{delta.x, 0} : Offset{0, delta.y};
  if (!polar) return delta;
  const double length = delta.distance();
  if (!(length >= 1.5)) return delta;
  const double step = polarStepDeg >= 1 ? polarStepDeg : 1.0;  // also a step that is not a number
  const double theta = std::atan2(delta.y, delta.x) * 180 / std::numbers::pi;
  const double angle = numfmt::roundHalfAway(theta / step) * step * std::numbers::pi / 180;
  return {length * std::cos(angle), length * std::sin(angle)};
}
