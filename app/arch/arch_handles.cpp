// Resize handles and the hairline factor, see arch_handles.h.
#include "arch/arch_handles.h"

double archHairline(double zoom) { return zoom >= 0.05 ? zoom : 1.0; }

QList<geom::Rect> archHandleRects(const geom::Rect& r, double zoom) {
  const double side = kArchHandleSide / archHairline(zoom);
  const geom::Point c = r.center();
  const geom::Point centres[] = {r.topLeft(),     {c.x, r.top},    r.topRight(),   {r.right, c.y},
                                 r.bottomRight(), {c.x, r.bottom}, r.bottomLeft(), {r.left, c.y}};
  QList<geom::Rect> out;
  out.reserve(8);
  for (const geom::Point& p : centres) out.append(geom::Rect::fromCenter(p, side, side));
  return out;
}
