// Out-of-line parts of Rect: the min/max combinations and the bounding box of a point list.
#include "geom/rect.h"

#include <algorithm>
#include <cmath>

namespace geom {

// Taking the smaller and larger value per axis makes the order of the corners irrelevant: (5,1)
// and (2,8) give (2,1,5,8).
Rect Rect::fromPoints(Offset a, Offset b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

Rect Rect::boundingBox(const std::vector<Offset>& points) {
  if (points.empty()) return zero();
  // Seeded from the first point, not from zero(), which would pull the origin into every box. A
  // single point gives a rectangle of zero size at that point.
  Rect r{points.front().x, points.front().y, points.front().x, points.front().y};
  for (const Offset& p : points) {
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  return r;
}

Rect Rect::expandToInclude(const Rect& o) const {
  return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
          std::max(bottom, o.bottom)};
}

Rect Rect::includePoint(Offset p) const {
  return {std::min(left, p.x), std::min(top, p.y), std::max(right, p.x), std::max(bottom, p.y)};
}

// The inner edge wins on each side: (0,0,10,10) with (15,0,20,10) gives left 15 and right 10, so
// the width of -5 is the gap.
Rect Rect::intersect(const Rect& o) const {
  return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
          std::min(bottom, o.bottom)};
}

bool Rect::isFinite() const {
  return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
}

}  // namespace geom
