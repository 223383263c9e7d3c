// Recognition of hand-drawn pen strokes: lines (with a hooked arrowhead), polylines, curves,
// closed standard shapes, cylinders and two-stroke joins, and the clean-up of connector paths.
#pragma once

#include <QList>
#include <optional>

#include "arch/arch_models.h"
#include "geom/offset.h"
#include "geom/rect.h"

// What a stroke was recognised as. Fields that do not apply to the type keep their defaults.
struct ArchRecognition {
  ArchShapeType type = ArchShapeType::line;
  geom::Rect rect;                   // the item's box in world units
  double radius = 0;                 // roundRect only
  int dir = 0;                       // triangle apex: 0 up, 1 right, 2 down, 3 left
  std::optional<geom::Point> a;      // line start
  std::optional<geom::Point> b;      // line end (the arrowhead end)
  bool arrow = false;                // line only
  std::optional<ArchPoints> points;  // polyline and curve vertices

  bool operator==(const ArchRecognition&) const = default;
};

// One stroke, as the pen produced it; nothing when the recogniser is not sure.
std::optional<ArchRecognition> recognizeArchStroke(const ArchPoints& points);
// One or two strokes drawn as one item (two are joined at their nearest ends); nothing for
// three or more.
std::optional<ArchRecognition> recognizeArchStrokes(const QList<ArchPoints>& strokes);
// The few axis-snapped vertices of a connector path drawn by hand; never empty for a non-empty
// input.
ArchPoints simplifyArchPolyline(const ArchPoints& points);
// A cylinder from a body (a rect or roundRect, or a polyline or curve drawn as an open U) and a
// lid (an ellipse or circle) on top of it; the caller tries both orders of two recognitions.
std::optional<ArchRecognition> archCylinderFromRecognitions(const ArchRecognition& body,
                                                            const ArchRecognition& lid);
// The new document shape for a recognition, drawn with the pen colour `color`.
ArchShape archShapeFromRecognition(const ArchRecognition& recognition, ArchColor color,
                                   const QString& id);

// The geometry the recognisers share. Public so that each rule can be tested on its own; the
// editor only uses the functions above.
namespace arch {

using Indices = QList<int>;

// Drops every point within 0.6 of the last point kept.
ArchPoints _clean(const ArchPoints& points);
geom::Rect _bounds(const ArchPoints& points);
double _polyLength(const ArchPoints& points);
double _maxDeviation(const ArchPoints& points, geom::Point s0, geom::Point s1);
double _dot(geom::Offset u, geom::Offset v);
// Turning angle at p1 in degrees: 0 straight on, 180 a full reversal.
double _turnDeg(geom::Point p0, geom::Point p1, geom::Point p2);
// Ramer–Douglas–Peucker; ascending indices into `points`. A closed ring never repeats point 0.
Indices _rdpIndices(const ArchPoints& points, double eps, bool closed = false);
// Drops interior vertices that turn by less than 24°.
Indices _mergeOpen(const ArchPoints& points, const Indices& indices);
// 72 points evenly spaced along the stroke.
ArchPoints _resample(const ArchPoints& points);
// Parts between jumps longer than max(0.18 · diagonal, 14); parts under 4 points are dropped.
QList<ArchPoints> _splitOnJumps(const ArchPoints& points, double diagonal);

// Open strokes.
std::optional<ArchRecognition> _classifyOpen(const ArchPoints& p, double length);
// A line from a to b, made level or upright when within 8° of it.
ArchRecognition _line(geom::Point a, geom::Point b, bool arrow);
std::optional<ArchRecognition> _classifyPolyOrCurve(const ArchPoints& p, double length);
bool _segmentsStraight(const ArchPoints& p, const ArchPoints& v);
// Segments within 12° of level or upright are made exactly so, in order.
ArchPoints _snapAxisSegments(const ArchPoints& v);

// Closed strokes.
// One lap of a closed stroke: a tail past the start is cut off, and a short end that cuts a
// corner gets the corner back.
ArchPoints _closeRing(const ArchPoints& points);
// The shape a closed stroke draws. The box and diagonal of the stroke are taken from the lap it
// draws, so the two arguments only tell the caller's view of them.
std::optional<ArchRecognition> _classifyClosed(const ArchPoints& points, const geom::Rect& box,
                                               double diagonal);
double _percentile(const QList<double>& values);
QList<double> _ellipseResiduals(const ArchPoints& points, const geom::Rect& box);
ArchRecognition _ellipseFrom(const geom::Rect& box);
Indices _mergeCollinear(const ArchPoints& points, const Indices& indices, double minSide);
// The apex points away from the side that lies along the box.
ArchRecognition _triangle(const ArchPoints& points, const geom::Rect& box, const Indices& indices);
// A diamond, or a rectangle measured on the lap `ring`; nothing for a side under 0.5.
std::optional<ArchRecognition> _quad(const ArchPoints& points, const geom::Rect& box,
                                     const Indices& indices, const ArchPoints& ring);
std::optional<Indices> _tryMergeToQuad(const ArchPoints& points, const Indices& indices);
double _quadDeviation(const ArchPoints& points, const Indices& indices);
// rect or roundRect with `box`, by the corner radius of the lap `ring`.
ArchRecognition _quadFromRect(const ArchPoints& ring, const geom::Rect& box);
// The corner radius of a box-like closed outline, measured in its own frame.
double _cornerRadiusFromSides(const ArchPoints& ring);
double _sideFit(const ArchPoints& points, const geom::Rect& box);
int _concaveRunCount(const ArchPoints& points);
// The dips of a closed outline that reach `depth` inside its convex hull.
int _deepDipCount(const ArchPoints& ring, double depth);

// Cylinders.
std::optional<ArchRecognition> _recognizeLid(const ArchPoints& points);
bool _hasTwoSideEdges(const ArchPoints& points, const geom::Rect& box);
// Two parts of one stroke; the body may be closed or an open U whose ends meet the lid's rim.
std::optional<ArchRecognition> _cylinderFromParts(const ArchPoints& body, const ArchPoints& lid);

}  // namespace arch
