// Reach, connector label places, symbol letters and label plates; see arch_placement.h.
#include "arch/arch_placement.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "arch/arch_outlines.h"
#include "library/symbol_library.h"
#include "util/text_estimate.h"

namespace {

using geom::Point;
using geom::Rect;

// Infinity and NaN both count as out of reach, while a value of exactly kArchReach is still within
// it.
bool near(double v) { return std::isfinite(v) && std::abs(v) <= kArchReach; }
bool near(Point p) { return near(p.x) && near(p.y); }

// Whether the segment from a to b passes through the rectangle (edges included).
bool segmentMeets(Point a, Point b, const Rect& r) {
  // The part of the segment still inside, as fractions of its length, is t0 to t1, and each side
  // of the rectangle narrows it. From (0, 5) to (10, 5) against x 4 to 6 and y 0 to 10, the left
  // side raises t0 to 0.4 and the right side lowers t1 to 0.6, so they meet.
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - r.left, r.right - a.x, a.y - r.top, r.bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this side, so it is either outside it throughout or not limited
    // by it; dividing by p would fail here. A segment of no length takes this way four times and
    // becomes a point-in-rectangle test.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

// Whether a path drawn with the pen comes within `clearance` of the box: a stroke by its
// flattened segments and half its width, a fill by its area's bounds.
bool pathMeets(const geom::Path& path, const ArchPen& pen, const Rect& box, double clearance) {
  // A fill's bounds stand in for its area, so a box over an empty corner of a triangle's bounds
  // also counts as met.
  if (pen.style == ArchPaintStyle::fill) {
    const Rect b = path.bounds();
    return b.inflate(clearance).overlaps(box) || (b.isEmpty() && box.contains(b.center()));
  }
  // Growing the box by half the pen's width lets the stroke be tested as a line without width: a
  // pen of 1.8 with a clearance of 0.6 grows it by 1.5 on each side.
  const Rect grown = box.inflate(clearance + pen.width / 2);
  for (const geom::Polyline& line : path.flatten(0.1)) {
    const std::vector<Point>& pts = line.points;
    if (pts.size() == 1 && grown.contains(pts[0])) return true;
    for (size_t i = 1; i < pts.size(); ++i)
      if (segmentMeets(pts[i - 1], pts[i], grown)) return true;
    if (line.closed && pts.size() > 2 && segmentMeets(pts.back(), pts.front(), grown)) return true;
  }
  return false;
}

// The segment of the route the label point lies on: the route's longest, where it was put.
std::optional<std::pair<Point, Point>> labelSegment(const ArchPoints& route, Point labelPoint) {
  std::optional<std::pair<Point, Point>> best;
  double bestDistance = 0;
  for (qsizetype i = 1; i < route.size(); ++i) {
    const Point a = route[i - 1], b = route[i];
    // A segment without length has no direction, and the projection below would divide by zero.
    if (Point::dist(a, b) < 1e-9) continue;
    // The distance of the point from the segment.
    const Point d = b - a;
    // The clamp keeps the nearest point on the segment: from (0, 0) to (10, 0), the point (13, 4)
    // projects to 1.3, is held at 1, and lies 5 away.
    const double t = std::clamp(((labelPoint - a).x * d.x + (labelPoint - a).y * d.y) /
                                    d.distanceSquared(),
                                0.0, 1.0);
    const double dist = Point::dist(a + d * t, labelPoint);
    // On a tie, as for a point on a shared corner, the earlier segment stays.
    if (!best || dist < bestDistance - 1e-9) {
      best = std::pair{a, b};
      bestDistance = dist;
    }
  }
  return best;
}

enum class Lie { level, upright, slanted };
// Level is tested first. A slanted result guarantees that the ends differ in both x and y, which
// the division by d.y in archConnectorLabelBeside relies on.
Lie lieOf(Point a, Point b) {
  if (std::abs(a.y - b.y) < 1e-6) return Lie::level;
  if (std::abs(a.x - b.x) < 1e-6) return Lie::upright;
  return Lie::slanted;
}

// The ink of capitals and digits in the faces the program draws with, laid out from a line's
// top: from 0.4 em below it to the baseline at some 1.16 em.
constexpr double kInkTop = 0.40;
constexpr double kInkBottom = 1.18;

}  // namespace

// ---- reach --------------------------------------------------------------------------------------

bool archWithinReach(const Rect& r) {
  return near(r.left) && near(r.top) && near(r.right) && near(r.bottom);
}

// An empty list counts as within reach.
bool archWithinReach(const ArchPoints& points) {
  return std::all_of(points.begin(), points.end(), [](Point p) { return near(p); });
}

bool archShapeWithinReach(const ArchShape& s) { return archWithinReach(s.bounds()); }

bool archStrokeWithinReach(const ArchStroke& s) { return archWithinReach(s.pts); }

bool archRouteWithinReach(const ArchConnGeometry& g) { return archWithinReach(g.points); }

Rect archDrawnBounds(const ArchDoc& doc) {
  std::optional<Rect> acc;
  // Each box is tested before it joins the union, so one far item is dropped alone instead of
  // stretching the result.
  const auto include = [&acc](const Rect& r) {
    if (archWithinReach(r)) acc = acc ? acc->expandToInclude(r) : r;
  };
  for (const ArchShape& s : doc.shapes) {
    if (doc.isLayerVisible(s.layerId)) include(s.bounds());
  }
  for (const ArchStroke& s : doc.strokes) {
    if (doc.isLayerVisible(s.layerId)) include(s.bounds());
  }
  for (const ArchConnector& c : doc.connectors) {
    if (doc.isLayerVisible(c.layerId)) include(Rect::fromPoints(c.from, c.to));
  }
  // The sketch is one box here, so it is taken or left out as a whole.
  if (const auto sketch = doc.sketch.contentBounds()) include(*sketch);
  return acc ? *acc : kArchSheet;
}

// ---- connector labels ---------------------------------------------------------------------------

Point archConnectorLabelCentre(const ArchPoints& route, Point labelPoint, double w, double h) {
  const std::optional<ArchTriangle> head = archRouteArrowHead(route);
  if (!head) return labelPoint;
  const Rect box = Rect::fromCenter(labelPoint, w, h);
  if (!pathMeets(archTrianglePath(*head), ArchPen{}, box, 0.5)) return labelPoint;
  const auto seg = labelSegment(route, labelPoint);
  if (!seg) return labelPoint;
  switch (lieOf(seg->first, seg->second)) {
    case Lie::level:
      // With the label point at y 20 and h 14 the centre goes to y 6, which puts the box's bottom
      // edge at 13, 7 above the line.
      return {labelPoint.x, labelPoint.y - kArchLabelGap - h / 2};
    case Lie::upright:
      return {labelPoint.x + kArchLabelGap + w / 2, labelPoint.y};
    case Lie::slanted:
      break;
  }
  // Along the left-hand normal, far enough that the box's nearest corner clears the line.
  const Point d = seg->second - seg->first;
  const Point u = d * (1 / d.distance());
  Point n{u.y, -u.x};
  // The flip makes the side independent of the drawing direction: u of (0.6, 0.8) and its opposite
  // both end with n at (0.8, -0.6).
  if (n.y > 0) n = n * -1.0;  // the side above, as for a level line
  // Half the box's extent along the normal: for n (0.8, -0.6) and a box of 40 × 14 it is 16 + 4.2
  // = 20.2, so the centre moves 27.2.
  const double reach = std::abs(n.x) * w / 2 + std::abs(n.y) * h / 2;
  return labelPoint + n * (kArchLabelGap + reach);
}

ArchBesideLabel archConnectorLabelBeside(const ArchPoints& route, Point labelPoint) {
  const auto seg = labelSegment(route, labelPoint);
  // A route with no usable segment is treated like a level one.
  if (!seg || lieOf(seg->first, seg->second) == Lie::level)
    return {{labelPoint.x, labelPoint.y - kArchLabelGap}, false};
  if (lieOf(seg->first, seg->second) == Lie::upright)
    return {{labelPoint.x + kArchLabelGap, labelPoint.y}, true};
  // A slanted line: the text starts right of it, level with the point, clear of the line
  // wherever its height reaches.
  const Point d = seg->second - seg->first;
  // The line's sideways run per unit of height, so flatter lines push the text further: at 45
  // degrees it is 1 and the shift 14.
  const double slope = std::abs(d.x / d.y);
  return {{labelPoint.x + kArchLabelGap * std::max(1.0, 1 + slope), labelPoint.y}, true};
}

// ---- shapes' own details -------------------------------------------------------------------------

Point archLabelAnchor(const ArchShape& s) {
  const Rect& r = s.rect;
  const Point c = r.center();
  const double h = r.height();
  switch (s.type) {
    case ArchShapeType::line:
      return {c.x, c.y - 14};
    case ArchShapeType::cloud:
      return {c.x, c.y + 0.12 * h};
    case ArchShapeType::cylinder:
      return {c.x, c.y + 0.8 * archCylinderLidDepth(r)};
    case ArchShapeType::client:
      return {c.x, r.top + 0.32 * h};
    case ArchShapeType::netSwitch:
      return {c.x, r.top + 0.3 * h};
    default:
      return c;
  }
}

// The right edge comes from an estimated text width, not a measured one. At size 10 the ink runs
// from 4 to 11.8 below the top.
Rect archSymbolLetterInk(const ArchSymbolLetter& l) {
  return Rect::fromLTRB(l.topLeft.x + 0.04 * l.size, l.topLeft.y + kInkTop * l.size,
                        l.topLeft.x + textest::width(l.text, l.size),
                        l.topLeft.y + kInkBottom * l.size);
}

QList<ArchSymbolLetter> archSymbolLetters(const ArchShape& s, const LibSymbol& symbol) {
  const Rect& r = s.rect;
  // All strokes are gathered before any letter is placed, so a letter is also tested against
  // strokes that come later in the symbol's list. Letters are not tested against each other.
  std::vector<geom::Path> strokes;
  for (const SymPrim& prim : symbol.prims) {
    if (prim.kind == SymPrimKind::text) continue;
    if (const std::optional<geom::Path> p = symPrimPath(prim, r)) strokes.push_back(*p);
  }
  const ArchPen pen = archOutlinePen(s);
  const double clearance = 0.6;
  const auto clear = [&](const ArchSymbolLetter& l) {
    const Rect ink = archSymbolLetterInk(l);
    return std::none_of(strokes.begin(), strokes.end(), [&](const geom::Path& p) {
      return pathMeets(p, pen, ink, clearance);
    });
  };
  // A height of 40 would give 5.6 and is raised to 7; 100 gives 14; 200 would give 28 and is held
  // at 18.
  const double size = std::clamp(0.14 * r.height(), 7.0, 18.0);
  QList<ArchSymbolLetter> out;
  for (const SymPrim& prim : symbol.prims) {
    if (prim.kind != SymPrimKind::text || prim.pts.size() < 2 || prim.label.isEmpty()) continue;
    const Point at = symPt(r, prim.pts[0], prim.pts[1]);
    ArchSymbolLetter letter{prim.label, at, size};
    if (!clear(letter)) {
      std::optional<ArchSymbolLetter> found;
      // Every nudge is tried at one size before the next smaller size, so size is given up last.
      // The nudge scales with the tried size: at size 10, factor 0.8 and nudge 0.5 move the letter
      // 4 to the right.
      for (double f : {1.0, 0.9, 0.8, 0.7, 0.6, 0.5}) {
        for (double nudge : {0.0, 0.25, 0.5, 0.75}) {
          const ArchSymbolLetter tried{prim.label, {at.x + nudge * f * size, at.y}, f * size};
          if (clear(tried)) {
            found = tried;
            break;
          }
        }
        if (found) break;
      }
      letter = found.value_or(ArchSymbolLetter{prim.label, at, 0.5 * size});
    }
    out.append(letter);
  }
  return out;
}

bool archLabelCrossesDetails(const ArchShape& s, const Rect& box) {
  // How many leading draw operations are the outline itself and must be skipped, one more when the
  // shape is filled. This depends on the order in which archShapeDrawOps lists them, so the two
  // must change together.
  qsizetype frame = 0;
  switch (s.type) {
    case ArchShapeType::server:
    case ArchShapeType::mobile:
    case ArchShapeType::firewall:
    case ArchShapeType::netSwitch:
    case ArchShapeType::queue:
      frame = archIsFilled(s) ? 2 : 1;
      break;
    // A symbol keeps frame at 0, so its strokes and letters are all tested.
    case ArchShapeType::symbol:
      break;
    default:
      return false;
  }
  const QList<ArchDrawOp> ops = archShapeDrawOps(s);
  for (qsizetype i = frame; i < ops.size(); ++i) {
    if (const auto* path = std::get_if<ArchPathOp>(&ops[i])) {
      if (pathMeets(path->path, path->pen, box, 0.5)) return true;
    } else {
      // Anything that is not a path must be text here: std::get throws on another alternative, so
      // a new kind of operation needs its own branch.
      const auto& text = std::get<ArchTextOp>(ops[i]);
      if (archSymbolLetterInk({text.text, text.topLeft, text.size}).overlaps(box)) return true;
    }
  }
  return false;
}
