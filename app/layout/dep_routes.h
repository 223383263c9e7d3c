// Dependency arrows of the two angular views: orthogonal routes between bars, radial-arc-radial
// routes between rings, the fan-out of routes that share a corridor, and the nearest-route hit
// tests the canvas uses to pick and drag a dependency.
#pragma once

#include <QList>
#include <QString>
#include <vector>

#include "geom/offset.h"
#include "geom/path.h"
#include "layout/bar_layout.h"
#include "layout/circular_layout.h"
#include "model/models.h"

// The direction in which dragging a route changes its routeOffset: vertical moves the middle
// run up and down, horizontal moves the vertical leg left and right.
enum class RouteAxis { horizontal, vertical };

// The shift of the n-th route (from 0) of one corridor: 0, -6, +6, -12, +12, ... pixels, so
// that arrows sharing a corridor lie side by side instead of on top of each other.
double fanOffset(int n);

// One arrow of the bar view, from the predecessor's bar to the tip near the successor's.
struct BarDepRoute {
  Dependency dep;
  std::vector<geom::Point> points;  // the polyline, ending at the tip
  geom::Point tip;
  geom::Offset tipDir;   // (0, ±1) or (±1, 0)
  geom::Point labelPos;  // centre of the type chip when it fits on the run
  RouteAxis axis = RouteAxis::vertical;
  double runLength = 0;  // of the horizontal run that can carry the chip; infinite for detours
  double chipGap = 0;    // margin the chip needs on that run
  geom::Point altLabelAnchor;  // left end of the chip when it does not fit; (0, 0) for detours

  QString key() const { return dep.key(); }
};

// One arrow of the circular view: out of the predecessor's ring, along an arc, into the
// successor's ring; or a short radial arrow when both ends lie at one angle.
struct ArcDepRoute {
  Dependency dep;
  geom::Point center;
  double r0 = 0;      // predecessor's ring
  double r1 = 0;      // successor's ring
  double rRoute = 0;  // the arc
  double rTip = 0;
  double a0 = 0;  // predecessor's end, at most 360
  double a1 = 0;  // successor's start
  bool radial = false;
  bool clockwise = true;
  bool largeArc = false;
  double labelR = 0;
  double labelAngle = 0;

  geom::Point p0() const;
  geom::Point p1() const;
  geom::Point p2() const;
  // The tip.
  geom::Point p3() const;
  // Start of a radial arrow, 28 pixels from the tip away from the successor's ring.
  geom::Point q0() const;
  // Not normalised.
  geom::Offset tipDir() const;
  QString key() const { return dep.key(); }

  // A radial route is the line q0 to p3; any other runs p0, p1, the arc to p2, then p3.
  geom::Path buildPath() const;
};

// Every dependency with a predecessor among the actions, in the order of the successors in
// layout.ordered() and of their deps. The layout is one of the same project.
QList<BarDepRoute> buildBarDepRoutes(const Project& project, const BarLayout& layout);
// Every dependency whose two ends are among the actions, in document order.
QList<ArcDepRoute> buildArcDepRoutes(const Project& project, const CircularLayout& layout);

// Distance to the segment a-b (to a when it has no length).
double distanceToSegment(geom::Point point, geom::Point a, geom::Point b);
// The smallest distance to a segment of the polyline; infinite for fewer than two points.
double distanceToPolyline(const std::vector<geom::Point>& points, geom::Point point);
// The smallest distance to the path's points at arc lengths 0, 4, 8, ... below each contour's
// length; infinite when nothing was sampled.
double distanceToPath(const geom::Path& path, geom::Point point);

// The route nearest the point when nearer than maxDist; ties go to the earlier route. Null for
// none; the pointer is into routes.
const BarDepRoute* hitBarDep(const QList<BarDepRoute>& routes, geom::Point point, double maxDist);
const ArcDepRoute* hitArcDep(const QList<ArcDepRoute>& routes, geom::Point point, double maxDist);
