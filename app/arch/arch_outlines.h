// Outline geometry of every architecture item type, the six device glyphs, the arrowhead, and
// how each item is filled and stroked, as plain data shared by the painter and the exports.
#pragma once

#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <variant>

#include "arch/arch_models.h"
#include "geom/path.h"
#include "geom/rect.h"

// ---- outlines -----------------------------------------------------------------------------------

// The outline of the shape by its type; lines and point lists give open paths.
geom::Path archShapePath(const ArchShape& shape);

// Corners in polygon-edge order. A triangle's `dir` other than 0..3 points up.
ArchPoints archTrianglePoints(const ArchShape& shape);
ArchPoints archDiamondPoints(const geom::Rect& r);
// Points left and right when the box is at least as wide as high, else top and bottom.
ArchPoints archHexagonPoints(const geom::Rect& r);

struct ArchCylinderPaths {
  geom::Path body;  // the sides, the lower rim and the lid's straight diameter
  geom::Path lid;   // the full top ellipse
};
ArchCylinderPaths archCylinderPaths(const geom::Rect& r);
// The lid depth of a cylinder: min(0.2 h, 0.32 w).
double archCylinderLidDepth(const geom::Rect& r);

// The outer silhouette of four circles and a rounded base, computed as their union: one
// clockwise contour per boundary loop (a hole between the puffs would be a loop of its own).
// A box without area gives an empty path.
geom::Path archCloudPath(const geom::Rect& r);

// Uniform Catmull-Rom through the points as cubics (curve shapes).
geom::Path archSplinePath(const ArchPoints& points);
// Midpoint quadratic smoothing (ink). One point gives a zero-length line, a dot under round caps.
geom::Path archSmoothPath(const ArchPoints& points);

namespace arch {
// Straight segments through the points; closed when asked; empty for no points.
geom::Path _polyPath(const ArchPoints& points, bool closed);
}  // namespace arch

// ---- arrowheads ---------------------------------------------------------------------------------

using ArchTriangle = std::array<geom::Point, 3>;

// The filled head at `tip` pointing away from `from`: 11 long, 11 wide at its base; tip first.
// Nothing when the two points are less than 1 apart.
std::optional<ArchTriangle> archArrowHeadPoints(geom::Point from, geom::Point tip);
geom::Path archTrianglePath(const ArchTriangle& t);

// The head of a connector route, tip on its last point and pointing along its last segment at
// least 1 long. A route that collapsed below two points, or never moves 1, has no head.
std::optional<ArchTriangle> archRouteArrowHead(const ArchPoints& route);

// ---- pens and drawing lists ---------------------------------------------------------------------

enum class ArchPaintStyle { fill, stroke };
enum class ArchStrokeCap { butt, round };
enum class ArchStrokeJoin { miter, round };

struct ArchPen {
  ArchPaintStyle style = ArchPaintStyle::fill;
  ArchColor color = 0;
  double width = 0;  // strokes only
  ArchStrokeCap cap = ArchStrokeCap::butt;
  ArchStrokeJoin join = ArchStrokeJoin::miter;
  bool dashed = false;  // 8 on, 6 off

  bool operator==(const ArchPen&) const = default;
};

// The colour with its alpha replaced (not multiplied) by round(alpha · 255), alpha in 0..1.
ArchColor archWithAlpha(ArchColor color, double alpha);

// The shape's two pens: its fill colour, and its stroke colour at `strokeWidth` with round caps
// and joins. A fill of exactly 0 means "not filled"; any other value is drawn.
ArchPen archFillPen(const ArchShape& shape);
ArchPen archOutlinePen(const ArchShape& shape);
bool archIsFilled(const ArchShape& shape);

struct ArchPathOp {
  geom::Path path;
  ArchPen pen;
};
// A text drawn with its top-left corner at `topLeft` (the symbol primitives' labels).
struct ArchTextOp {
  QString text;
  geom::Point topLeft;
  double size = 0;
  int weight = 600;
  ArchColor color = 0;
};
using ArchDrawOp = std::variant<ArchPathOp, ArchTextOp>;

// Everything drawn for the shape before its label, in drawing order: fills, outlines, glyph
// details, a line's arrowhead, a symbol's primitives. Text items draw nothing here.
QList<ArchDrawOp> archShapeDrawOps(const ArchShape& shape);
