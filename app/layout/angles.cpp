// Polar points, angles about a centre, ring arcs and the split of wrapping ranges.
#include "layout/angles.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

double radians(double degrees) { return degrees * kPi / 180.0; }

}  // namespace

geom::Point polar(geom::Point center, double r, double a) {
  const double phi = radians(a - 90.0);
  return {center.x + r * std::cos(phi), center.y + r * std::sin(phi)};
}

double angleOf(geom::Point center, geom::Point point) {
  double a = std::atan2(point.y - center.y, point.x - center.x) * 180.0 / kPi + 90.0;
  if (a < 0) a += 360.0;
  // atan2 of (-0, -x) gives -180, and -180 + 90 + 360 = 270 is fine; only rounding right below
  // 0 can land on 360 itself, which belongs to 0.
  return a >= 360.0 ? 0.0 : a;
}

QList<std::pair<double, double>> splitArcs(double start, double end) {
  if (end > 360.0) return {{start, 360.0}, {0.0, end - 360.0}};
  return {{start, end}};
}

geom::Path arcPath(geom::Point center, double r, double a0, double a1) {
  // Drawn about the centre rather than between the two end points: a 360° action has the same
  // point at both ends, and an arc between equal points would draw nothing at all.
  geom::Path path;
  path.moveTo(polar(center, r, a0));
  const double sweep = std::clamp(a1 - a0, -360.0, 360.0);
  if (sweep == 0 || !std::isfinite(sweep)) return path;
  path.arcTo(geom::Rect::fromCenter(center, 2 * r, 2 * r), radians(a0 - 90.0), radians(sweep));
  return path;
}
