// Connectors drawn by hand and their end, corner and segment drags.
#include "arch/arch_connect.h"

#include <algorithm>
#include <cmath>

#include "arch/arch_recognizer.h"
#include "arch/arch_routing.h"
#include "arch/arch_snap.h"

using geom::Offset;
using geom::Point;

namespace {

// Handle tolerances in screen pixels: route points, then segments; touch presses get more.
constexpr double kPointPixels = 10;
constexpr double kPointPixelsTouch = 22;
constexpr double kSegmentPixels = 9;
constexpr double kSegmentPixelsTouch = 20;
// How close a dragged coordinate must come to a candidate to align to it, in pixels.
constexpr double kAlignPixels = 6;
// An end dragged this close to a shape attaches to it: pixels, but never under the world pad.
constexpr double kAttachPixels = 10;
constexpr double kAttachWorld = 6;
// Paths and connectors shorter than this are slips, in world units.
constexpr double kMinConnector = 12;
// Bend points this close to the dragged segment's coordinate move with it.
constexpr double kSegmentSlack = 0.75;
constexpr ArchColor kConnectorColor = 0xFF7C8DA6;

constexpr double kSheetCentreX = 594.5;
constexpr double kSheetCentreY = 420.5;

double pathLength(const ArchPoints& p) {
  double length = 0;
  for (qsizetype i = 1; i < p.size(); ++i) length += Offset::dist(p[i - 1], p[i]);
  return length;
}

// Routes leave and enter attached shapes by a stub of this length.
constexpr double kStub = 14;

// Whether the route point next to an attached end is that end's stub. The route drops the stub
// where it runs on straight into the next segment, and the point next to the end is then a
// corner of the user's, which must stay draggable and keep its place among the bend points.
bool isStub(Point end, Point next) { return std::abs(Offset::dist(end, next) - kStub) < 0.01; }

// A segment (or a pair of points) counts as horizontal when it runs at least as far across as
// down, so a degenerate one is horizontal.
bool isHorizontal(Point a, Point b) { return std::abs(b.x - a.x) >= std::abs(b.y - a.y); }

// --- the route a drawn connector keeps ----------------------------------------------------------

qsizetype bendsOf(const ArchPoints& route) { return std::max<qsizetype>(route.size() - 2, 0); }

// The connector as drawn, when its route keeps the rules every connector keeps and has no more
// bends than the best route between its shapes would; otherwise the best route (the fewest
// bends, then the shortest, each end on any side of its shape): stored by its two ends alone
// when they give it as well, else with its bends. A person draws from one shape into another
// and means the shapes, not the side nearest to where the pen happened to go down.
ArchConnector soundConnector(const ArchDoc& doc, const ArchConnector& drawn,
                             const ArchPoints& path) {
  const ArchShape* from = doc.shapeById(drawn.fromId);
  const ArchShape* to = doc.shapeById(drawn.toId);
  if (!from && !to) return drawn;
  const ArchPoints asDrawn = arch::_storedRoute(drawn.from, drawn.to, from, to, drawn.mids);
  const std::optional<ArchPoints> best = arch::_soundRoute(drawn.from, drawn.to, from, to, path);
  if (!best || best->size() < 2) return drawn;
  if (arch::_routeIsSound(asDrawn, from, to) && bendsOf(asDrawn) <= bendsOf(*best)) return drawn;
  ArchConnector c = drawn;
  c.from = best->first();
  c.to = best->last();
  c.mids.clear();
  // Ends alone follow their shapes best when these move later: kept so when they route as well.
  const ArchPoints byEnds = arch::_storedRoute(c.from, c.to, from, to, {});
  const bool endsSuffice = arch::_routeIsSound(byEnds, from, to) &&
                           bendsOf(byEnds) <= bendsOf(*best) &&
                           pathLength(byEnds) <= pathLength(*best) + 1e-6;
  if (!endsSuffice) c.mids = best->mid(1, best->size() - 2);
  return c;
}

}  // namespace

double archEditorZoom(const ArchDoc& doc) {
  return std::isfinite(doc.zoom) && doc.zoom > 0 ? doc.zoom : 1.0;
}

const ArchShape* archShapeAt(const ArchDoc& doc, Point p, double pad) {
  for (qsizetype i = doc.shapes.size() - 1; i >= 0; --i) {
    const ArchShape& s = doc.shapes[i];
    if (doc.isLayerVisible(s.layerId) && s.hitTest(p, pad)) return &s;
  }
  return nullptr;
}

std::optional<ArchConnector> archConnectorFromTrajectory(
    const ArchDoc& doc, const ArchPoints& path, const std::optional<QString>& startShapeId) {
  if (path.size() < 2 || pathLength(path) < kMinConnector) return std::nullopt;

  // The vertices: a straight stroke by its two ends, a clean polyline as recognised, anything
  // else simplified into a few axis-snapped points.
  ArchPoints v;
  const auto r = recognizeArchStroke(path);
  if (r && r->type == ArchShapeType::line) {
    v = {r->a.value_or(path.first()), r->b.value_or(path.last())};
  } else if (r && r->type == ArchShapeType::polyline && r->points && r->points->size() >= 2) {
    v = *r->points;
  } else {
    v = simplifyArchPolyline(path);
  }
  if (v.size() < 2) return std::nullopt;

  Point f = v.first();
  Point l = v.last();
  const ArchShape* startShape = startShapeId ? doc.shapeById(*startShapeId) : nullptr;
  if (!startShape) startShape = archShapeAt(doc, f);
  const ArchShape* endShape = archShapeAt(doc, l);
  // A hook at either end of the stroke is trimmed from its vertices, and the vertex left may lie
  // beside the shape the stroke went into: the shape under the stroke's own end counts then.
  if (!startShape) startShape = archShapeAt(doc, path.first());
  if (!endShape) endShape = archShapeAt(doc, path.last());
  f = startShape ? archNearestBorderPoint(*startShape, f) : archSnapPoint(doc, f);
  l = endShape ? archNearestBorderPoint(*endShape, l) : archSnapPoint(doc, l);
  if (Offset::dist(f, l) < kMinConnector) return std::nullopt;

  ArchPoints raw;
  raw.reserve(v.size());
  raw.append(f);
  for (qsizetype i = 1; i + 1 < v.size(); ++i) raw.append(v[i]);
  raw.append(l);
  const ArchPoints route = orthoPolyline(raw);

  ArchConnector c;
  c.id = archNewId(QStringLiteral("C"), doc.allIds());
  if (startShape) c.fromId = startShape->id;
  c.from = f;
  if (endShape) c.toId = endShape->id;
  c.to = l;
  c.color = kConnectorColor;
  c.route = ArchRoute::ortho;
  if (route.size() >= 3) c.mids = route.mid(1, route.size() - 2);
  // Bend points laid from the bare ends know nothing of the stubs with which a route leaves and
  // enters its shapes; where they would drag the route through a shape or turn its arrowhead
  // away, the connector takes a route that keeps the rules.
  return soundConnector(doc, c, path);
}

// --- handles -------------------------------------------------------------------------------------

ArchConnDrag archBeginConnDrag(const ArchConnector& connector, ArchConnDragMode mode) {
  ArchConnDrag d;
  d.connDrag = connector;
  d.mode = mode;
  return d;
}

ArchConnDrag archBeginConnSegmentDrag(const ArchConnector& connector,
                                      const ArchConnGeometry& geometry, Point press, int segment,
                                      bool fromAttached, bool toAttached) {
  const ArchPoints& P = geometry.points;
  const qsizetype n = P.size();
  const int s = fromAttached && n >= 2 && isStub(P[0], P[1]) ? 1 : 0;
  const int t = toAttached && n >= 2 && isStub(P[n - 1], P[n - 2]) ? 1 : 0;
  ArchPoints mids;
  char axis = 'y';
  double coord = 0;
  const bool segInRoute = segment >= 0 && segment + 1 < n;
  const bool pressedHorizontal = !segInRoute || isHorizontal(P[segment], P[segment + 1]);

  if (!connector.mids.isEmpty()) {
    mids = connector.mids;
    const Point pj = segInRoute ? P[segment] : press;
    if (pressedHorizontal) {
      axis = 'y';
      coord = pj.y;
    } else {
      axis = 'x';
      coord = pj.x;
    }
  } else if (1 + s < n - 2 - t) {
    // The route's first two inner points after the start's stub become the bend points,
    // whichever segment was pressed.
    const Point a = P[1 + s];
    const Point b = P[2 + s];
    mids = {a, b};
    if (isHorizontal(a, b)) {
      axis = 'y';
      coord = a.y;
    } else {
      axis = 'x';
      coord = a.x;
    }
  } else if (n > 0) {
    // A straight or single-elbow route: a new middle segment at the pressed place, across the
    // pressed direction.
    const Point p0 = P.first();
    const Point pn = P.last();
    if (pressedHorizontal) {
      mids = {{press.x, p0.y}, {press.x, pn.y}};
      axis = 'x';
      coord = press.x;
    } else {
      mids = {{p0.x, press.y}, {pn.x, press.y}};
      axis = 'y';
      coord = press.y;
    }
  }

  ArchConnDrag d;
  d.connDrag = connector.copyWith({.mids = mids});
  d.previewConnector = d.connDrag;
  d.mode = ArchConnDragMode::segment;
  d.connSegAxis = axis;
  d.connSegCoord = coord;
  return d;
}

std::optional<ArchConnDrag> archPickConnectorHandle(const ArchDoc& doc,
                                                    const QStringList& selection, Point press,
                                                    bool touch) {
  if (selection.size() != 1) return std::nullopt;
  const ArchConnector* found = doc.connectorById(selection.first());
  if (!found) return std::nullopt;
  const ArchConnector c = *found;
  if (!doc.isLayerVisible(c.layerId) || doc.isLayerLocked(c.layerId)) return std::nullopt;

  const double zoom = archEditorZoom(doc);
  const bool fromAttached = doc.shapeById(c.fromId) != nullptr;
  const bool toAttached = doc.shapeById(c.toId) != nullptr;
  const ArchConnGeometry geometry = archConnectorGeometry(doc, c);
  const ArchPoints& P = geometry.points;
  const qsizetype n = P.size();
  const bool fromStub = fromAttached && n >= 2 && isStub(P[0], P[1]);
  const bool toStub = toAttached && n >= 2 && isStub(P[n - 1], P[n - 2]);

  const double pointTol = (touch ? kPointPixelsTouch : kPointPixels) / zoom;
  for (qsizetype i = 0; i < n; ++i) {
    if (Offset::dist(press, P[i]) > pointTol) continue;
    if (i == 0 || i == n - 1) {
      ArchConnDrag d = archBeginConnDrag(c, ArchConnDragMode::endpoint);
      d.connEndIndex = static_cast<int>(i);
      return d;
    }
    // The stub leaving or entering an attached shape is no corner of the user's: its segments
    // are dragged instead.
    if ((i == 1 && fromStub) || (i == n - 2 && toStub)) break;
    ArchPoints bends;
    int before = 0;
    for (qsizetype k = 1; k <= n - 2; ++k) {
      if (k == 1 && fromStub) continue;
      if (k == n - 2 && toStub) continue;
      if (k < i) ++before;
      bends.append(P[k]);
    }
    ArchConnDrag d = archBeginConnDrag(c.copyWith({.mids = bends}), ArchConnDragMode::corner);
    d.connCornerIndex = before;
    return d;
  }

  const double segmentTol = (touch ? kSegmentPixelsTouch : kSegmentPixels) / zoom;
  for (qsizetype j = 0; j + 1 < n; ++j) {
    if (archDistToSegment(press, P[j], P[j + 1]) <= segmentTol)
      return archBeginConnSegmentDrag(c, geometry, press, static_cast<int>(j), fromAttached,
                                      toAttached);
  }
  return std::nullopt;
}

// --- snapping ------------------------------------------------------------------------------------

namespace arch {

void _alignCandidates(const ArchDoc& doc, const ArchConnector& connector, bool wantX,
                      const std::function<bool(double)>& visit) {
  for (const ArchShape& s : doc.shapes) {
    if (!doc.isLayerVisible(s.layerId)) continue;
    const geom::Rect& r = s.rect;
    const bool more = wantX ? visit(r.left) && visit(r.center().x) && visit(r.right)
                            : visit(r.top) && visit(r.center().y) && visit(r.bottom);
    if (!more) return;
  }
  if (!doc.connectors.isEmpty()) {
    // All routes at once: each end's slot list is then built once, not once per connector.
    const QList<ArchConnGeometry> routes = archConnectorGeometries(doc);
    for (qsizetype i = 0; i < doc.connectors.size() && i < routes.size(); ++i) {
      if (doc.connectors[i].id == connector.id) continue;
      for (const Point& p : routes[i].points) {
        if (!visit(wantX ? p.x : p.y)) return;
      }
    }
  }
  for (const Point& p : connector.mids) {
    if (!visit(wantX ? p.x : p.y)) return;
  }
  visit(wantX ? kSheetCentreX : kSheetCentreY);
}

ConnSnap _snapConnCoord(const ArchDoc& doc, Point p, const ArchConnector& connector, bool onlyX,
                        bool onlyY) {
  const double tolerance = kAlignPixels / archEditorZoom(doc) + 0.0001;
  auto nearest = [&](bool wantX, double v) {
    std::optional<double> best;
    double bestDistance = 0;
    _alignCandidates(doc, connector, wantX, [&](double candidate) {
      const double d = std::abs(candidate - v);
      if (d < tolerance && (!best || d < bestDistance)) {
        best = candidate;
        bestDistance = d;
      }
      return true;
    });
    return best;
  };

  ConnSnap out{std::nullopt, std::nullopt, p.x, p.y};
  if (!onlyY) {
    out.guideX = nearest(true, p.x);
    if (out.guideX) out.x = *out.guideX;
  }
  if (!onlyX) {
    out.guideY = nearest(false, p.y);
    if (out.guideY) out.y = *out.guideY;
  }
  if (doc.gridSnap) {
    const Point g = archSnapPoint(doc, {out.x, out.y});
    if (!out.guideX && !onlyY) out.x = g.x;
    if (!out.guideY && !onlyX) out.y = g.y;
  }
  return out;
}

}  // namespace arch

// --- dragging ------------------------------------------------------------------------------------

namespace {

void setGuides(ArchConnDrag& d, const arch::ConnSnap& s) {
  d.guideXs.clear();
  d.guideYs.clear();
  if (s.guideX) d.guideXs.append(*s.guideX);
  if (s.guideY) d.guideYs.append(*s.guideY);
}

}  // namespace

ArchConnDrag archConnDragMove(const ArchConnDrag& drag, const ArchDoc& doc, Point m) {
  ArchConnDrag d = drag;
  const ArchConnector& c = drag.connDrag;
  switch (drag.mode) {
    case ArchConnDragMode::segment: {
      const bool onlyX = drag.connSegAxis == 'x';
      const arch::ConnSnap s = arch::_snapConnCoord(doc, m, c, onlyX, !onlyX);
      setGuides(d, s);
      const double v = onlyX ? s.x : s.y;
      const double o = drag.connSegCoord.value_or(v);
      ArchPoints mids = c.mids;
      for (Point& p : mids) {
        double& coord = onlyX ? p.x : p.y;
        if (std::abs(coord - o) < kSegmentSlack) coord = v;
      }
      d.previewConnector = c.copyWith({.mids = mids});
      break;
    }
    case ArchConnDragMode::endpoint: {
      const double pad = std::max(kAttachPixels / archEditorZoom(doc), kAttachWorld);
      Point end = m;
      std::optional<QString> attach;
      if (const ArchShape* shape = archShapeAt(doc, m, pad)) {
        end = archNearestBorderPoint(*shape, m);
        attach = shape->id;
        d.guideXs.clear();
        d.guideYs.clear();
      } else {
        const arch::ConnSnap s = arch::_snapConnCoord(doc, m, c);
        end = {s.x, s.y};
        setGuides(d, s);
      }
      d.connAttachId = attach;
      d.previewConnector = drag.connEndIndex != 0 ? c.copyWith({.to = end, .toId = attach})
                                                  : c.copyWith({.from = end, .fromId = attach});
      break;
    }
    case ArchConnDragMode::corner: {
      const arch::ConnSnap s = arch::_snapConnCoord(doc, m, c);
      setGuides(d, s);
      ArchPoints mids = c.mids;
      if (drag.connCornerIndex >= 0 && drag.connCornerIndex < mids.size())
        mids[drag.connCornerIndex] = {s.x, s.y};
      d.previewConnector = c.copyWith({.mids = mids});
      break;
    }
  }
  return d;
}

std::optional<ArchConnCommit> archConnDragRelease(const ArchConnDrag& drag) {
  if (!drag.previewConnector) return std::nullopt;
  QString status;
  switch (drag.mode) {
    case ArchConnDragMode::endpoint:
      status = drag.connAttachId ? QStringLiteral("连线端点：已吸附到图形")
                                 : QStringLiteral("连线端点：已脱离（自由端点）");
      break;
    case ArchConnDragMode::segment:
      status = QStringLiteral("拖动连线路径");
      break;
    case ArchConnDragMode::corner:
      status = QStringLiteral("编辑连线折点");
      break;
  }
  return ArchConnCommit{*drag.previewConnector, status};
}
