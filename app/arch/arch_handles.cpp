// Resize handles and the hairline factor, see arch_handles.h.
#include "arch/arch_handles.h"

#include <cmath>

double archHairline(double zoom) { return zoom >= 0.05 ? zoom : 1.0; }

QList<geom::Point> archHandleAnchors(const geom::Rect& r) {
  const geom::Point c = r.center();
  return {r.topLeft(),     {c.x, r.top},    r.topRight(),   {r.right, c.y},
          r.bottomRight(), {c.x, r.bottom}, r.bottomLeft(), {r.left, c.y}};
}

QList<geom::Rect> archHandleRects(const geom::Rect& r, double zoom) {
  const double px = archHairline(zoom);
  const double side = kArchHandleSide / px;
  // Across a short side the handles at its ends step out of the rectangle; the ones at its
  // middle stay there.
  const double outX = std::abs(r.width()) * px < kArchHandleRoom ? kArchHandleOutside / px : 0;
  const double outY = std::abs(r.height()) * px < kArchHandleRoom ? kArchHandleOutside / px : 0;
  const geom::Point c = r.center();
  const QList<geom::Point> anchors = archHandleAnchors(r);
  QList<geom::Rect> out;
  out.reserve(8);
  for (const geom::Point& p : anchors) {
    const double dx = p.x < c.x ? -outX : p.x > c.x ? outX : 0;
    const double dy = p.y < c.y ? -outY : p.y > c.y ? outY : 0;
    out.append(geom::Rect::fromCenter({p.x + dx, p.y + dy}, side, side));
  }
  return out;
}
