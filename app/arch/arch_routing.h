// Connector routing: where a connector's ends attach to shape borders, how ends sharing a side
// are spread into slots, and the orthogonal route with its stubs, rounded corners and label point.
#pragma once

#include <QList>
#include <functional>
#include <optional>
#include <utility>

#include "arch/arch_models.h"
#include "geom/offset.h"
#include "geom/path.h"

// A side of a shape's box.
enum class ArchConnSide { top, bottom, left, right };
// The outward unit direction of the side: (0, -1), (0, 1), (-1, 0), (1, 0).
geom::Offset archConnSideDirection(ArchConnSide side);

// Gives the shape to route against in place of a document shape (the painter's drag preview).
// It must keep the shape's id.
using ArchShapeOverride = std::function<ArchShape(const ArchShape&)>;

// The route of one connector, computed from the document. Its points run from the start end to
// the end end in axis-aligned segments; an attached end lies exactly on its shape's border and a
// free end exactly on its stored point. A route collapses to a single point when both ends meet.
ArchConnGeometry archConnectorGeometry(const ArchDoc& doc, const ArchConnector& connector,
                                       const ArchShapeOverride& override = {});

// The routes of all connectors in document order, equal to archConnectorGeometry for each, with
// the shape lookups and each side's slot list built once instead of once per end.
QList<ArchConnGeometry> archConnectorGeometries(const ArchDoc& doc,
                                                const ArchShapeOverride& override = {});

// The routes of some connectors, in the order given, each equal to archConnectorGeometry(doc,
// connector, override): connectors of the document, or changed copies of them (a connector being
// edited), routed among the document's shapes and slot lists. The lookups are built once for all
// of them, so a few routes of a large document cost what the lookups cost, not a scan of every
// connector per end.
QList<ArchConnGeometry> archConnectorGeometriesOf(const ArchDoc& doc,
                                                  const QList<ArchConnector>& connectors,
                                                  const ArchShapeOverride& override = {});

// Straightens a path into horizontal and vertical segments: small jogs (within 6) are projected
// away, segments under 2 are folded into their neighbours where that keeps every segment
// axis-aligned, collinear middle points are dropped. The first and the last point are kept
// exactly. Fewer than two points come back as they are; points that are not finite are skipped.
ArchPoints orthoPolyline(const ArchPoints& points);

// The point of the shape's outline nearest to p: the ellipse of a round shape, otherwise its box.
geom::Point archNearestBorderPoint(const ArchShape& shape, geom::Point p);
// Where the ray from the shape's centre towards p leaves its outline (towards +x when p is the
// centre). Always finite; on a box the point lies exactly on the box's edge.
geom::Point archBorderPoint(const ArchShape& shape, geom::Point p);

// The steps the routing is made of, public for the editor and for tests. A global name with a
// leading underscore is reserved in C++, hence the namespace.
namespace arch {

// The two route ends: attached ends from their natural points spread into slots, free ends as
// stored. The shapes are the ones to route against (after any override), or nullptr.
std::pair<geom::Point, geom::Point> _orthoEnds(const ArchDoc& doc, const ArchConnector& connector,
                                               const ArchShape* startShape,
                                               const ArchShape* endShape, geom::Point startRef,
                                               geom::Point endRef);
// The outline point an end attaches to before slots: near the stored point, or, for an end
// stored at the centre, on the side facing the other end.
geom::Point _naturalAttach(const ArchShape& shape, geom::Point stored, geom::Point otherRef);
// The natural point moved into its slot among the ends that share its side of the shape.
geom::Point _attachWithSlots(const ArchDoc& doc, const ArchConnector& connector,
                             const ArchShape& shape, geom::Point natural, bool isStart);
ArchConnSide _connSideOfPoint(const ArchShape& shape, geom::Point p);
// The route from two attachment points as they are stored: stubs out of the attached shapes,
// the elbow or the user's bend points, orthogonalised; nothing mended.
ArchPoints _storedRoute(geom::Point start, geom::Point end, const ArchShape* startShape,
                        const ArchShape* endShape, const ArchPoints& mids);
// Whether a route keeps the rules every connector keeps: it leaves its start shape and enters
// its end shape at right angles to a side, clear of the side's corners, by a leg of at least 11
// (unless it is one straight segment), its last segment pointing into the end shape; no other
// segment touches either shape, and it never turns back on itself. Free ends have no rules.
bool _routeIsSound(const ArchPoints& route, const ArchShape* startShape, const ArchShape* endShape);
// Of the sound routes between the shapes (each end on any side of its box, at its present
// point on its own side and facing the other end on the others; on the poles of a round shape,
// on the lead of a symbol it is on), the one with the fewest bends, then the shortest; none when
// every route crosses a shape (one shape inside the other, a free end inside the shape). With the
// path a user drew, an end on a side the path crosses sits where it crosses.
std::optional<ArchPoints> _soundRoute(geom::Point start, geom::Point end,
                                      const ArchShape* startShape, const ArchShape* endShape,
                                      const ArchPoints& drawn = {});
// The route with its corners rounded (radius up to 8); empty without points.
geom::Path _roundedOrthoPath(const ArchPoints& points);
// The middle of the longest segment (the first of equals); a single point gives itself, no
// points the origin.
geom::Point _labelPoint(const ArchPoints& points);
// For an axis-aligned route: drops repeated and collinear middle points, and folds every segment
// shorter than 2 into its neighbours where that moves neither end (nor, when held, the point after
// the first or before the last), the first foldable one first, until none is left. Linear in the
// points.
void foldShortSegments(ArchPoints& points, bool holdFirstLeg, bool holdLastLeg);

}  // namespace arch
