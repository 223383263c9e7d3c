// Outline paths of the architecture item types, device glyph details, arrowheads and the
// drawing lists the painter and the exports take their numbers from.
#include "arch/arch_outlines.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "arch/arch_placement.h"
#include "geom/region_union.h"
#include "library/symbol_library.h"
#include "util/number_format.h"

using geom::Offset;
using geom::Path;
using geom::Point;
using geom::Rect;

namespace {

std::vector<Offset> toVector(const ArchPoints& pts) { return {pts.begin(), pts.end()}; }

Path polygonPath(const ArchPoints& pts) { return arch::_polyPath(pts, true); }

// The floor at zero matters for clientGlyph, which passes a radius derived from the height without
// a floor of its own; a box whose bottom lies above its top would make it negative.
Path roundedRect(const Rect& r, double radius) {
  Path p;
  p.addRRect(r, std::max(radius, 0.0));
  return p;
}

Path segmentPath(Point a, Point b) {
  Path p;
  p.moveTo(a);
  p.lineTo(b);
  return p;
}

// The corner radius of the types drawn as a rounded rectangle; nothing for the others.
std::optional<double> roundedRadius(const ArchShape& s) {
  const double w = s.rect.width(), h = s.rect.height();
  double r = 0;
  switch (s.type) {
    case ArchShapeType::roundRect:
    case ArchShapeType::symbol:
      // The factor 0.45 keeps a straight piece on every side of a box with positive size: at 100
      // by 40 a radius of 30 is cut to 18, which leaves 4 of the short side straight.
      r = std::min(s.radius, 0.45 * std::min(w, h));
      break;
    case ArchShapeType::server:
      r = std::min(0.12 * std::min(w, h), 12.0);
      break;
    // This radius serves only the outline of the whole box from archShapePath; the drawn monitor
    // gets its own radius in clientGlyph.
    case ArchShapeType::client:
      r = std::min(0.08 * h, 10.0);
      break;
    case ArchShapeType::mobile:
      r = std::min(0.22 * w, 16.0);
      break;
    case ArchShapeType::firewall:
      r = std::min(0.1 * h, 6.0);
      break;
    case ArchShapeType::netSwitch:
      r = std::min(0.2 * h, 10.0);
      break;
    case ArchShapeType::queue:
      // Half the height turns the left and right ends into semicircles when the box is at least as
      // wide as it is high.
      r = 0.5 * h;
      break;
    default:
      // Nothing sends archShapePath on to its own switch, so a type listed in both places would
      // take its outline from here.
      return std::nullopt;
  }
  // An inverted box has a negative width or height and would give a negative radius; it gets
  // square corners instead.
  return std::max(r, 0.0);
}

// Each end falls back on its own, so a line with neither end set runs along the diagonal of its
// rectangle from top left to bottom right.
Point lineStart(const ArchShape& s) { return s.a.value_or(s.rect.topLeft()); }
Point lineEnd(const ArchShape& s) { return s.b.value_or(s.rect.bottomRight()); }

ArchPen strokePen(ArchColor color, double width, bool roundEnds = false) {
  ArchPen pen;
  pen.style = ArchPaintStyle::stroke;
  pen.color = color;
  pen.width = width;
  if (roundEnds) {
    pen.cap = ArchStrokeCap::round;
    pen.join = ArchStrokeJoin::round;
  }
  return pen;
}

// Only the colour is set because a default ArchPen already has the fill style.
ArchPen fillPen(ArchColor color) {
  ArchPen pen;
  pen.color = color;
  return pen;
}

// The fill comes first, since it would otherwise cover the inner half of the outline. With a fill
// of 0 no fill operation is emitted at all.
void fillAndStroke(QList<ArchDrawOp>& ops, const ArchShape& s, const Path& path) {
  if (archIsFilled(s)) ops.append(ArchPathOp{path, archFillPen(s)});
  ops.append(ArchPathOp{path, archOutlinePen(s)});
}

// ---- device glyph details ---------------------------------------------------------------------

void serverDetails(QList<ArchDrawOp>& ops, const ArchShape& s) {
  const Rect& r = s.rect;
  const double w = r.width(), h = r.height();
  Path lines;
  // Three lines cut the box into four equal rows, and the dots below sit in the middle of each
  // row: at a height of 80 the lines are at 20, 40 and 60, the dots at 10, 30, 50 and 70.
  for (int i = 1; i <= 3; ++i) {
    lines.moveTo(r.left + 0.1 * w, r.top + i * h / 4);
    lines.lineTo(r.right - 0.1 * w, r.top + i * h / 4);
  }
  // The alpha is set to 0.8 whatever alpha the stroke colour has. The line is thinner than the
  // outline but never below 1: the default stroke width of 1.8 gives 1.26.
  ops.append(ArchPathOp{
      lines, strokePen(archWithAlpha(s.stroke, 0.8), std::max(0.7 * s.strokeWidth, 1.0))});
  Path dots;
  const double rad = std::min(0.035 * w, 2.4);
  for (int i = 0; i < 4; ++i)
    dots.addOval(
        Rect::fromCenter({r.left + 0.16 * w, r.top + (i + 0.5) * h / 4}, 2 * rad, 2 * rad));
  ops.append(ArchPathOp{dots, fillPen(archWithAlpha(s.stroke, 0.85))});
}

void clientGlyph(QList<ArchDrawOp>& ops, const ArchShape& s) {
  const Rect& r = s.rect;
  const double w = r.width(), h = r.height();
  const double cx = r.center().x;
  // The monitor takes the upper 72 percent and leaves the rest for the stand. At a height of 100
  // it ends at 72, the neck runs from 72 to 90 and the foot lies at 92.
  const Rect monitor = Rect::fromLTRB(r.left, r.top, r.right, r.top + 0.72 * h);
  fillAndStroke(ops, s, roundedRect(monitor, std::min(0.12 * 0.72 * h, 8.0)));
  Path stand = segmentPath({cx, r.top + 0.72 * h}, {cx, r.bottom - 0.1 * h});
  stand.moveTo(cx - 0.18 * w, r.bottom - 0.08 * h);
  stand.lineTo(cx + 0.18 * w, r.bottom - 0.08 * h);
  ops.append(ArchPathOp{stand, archOutlinePen(s)});
}

void mobileDetails(QList<ArchDrawOp>& ops, const ArchShape& s) {
  const Rect& r = s.rect;
  const double w = r.width(), h = r.height();
  const double cx = r.center().x;
  Path p = segmentPath({cx - 0.14 * w, r.top + 0.055 * h}, {cx + 0.14 * w, r.top + 0.055 * h});
  p.moveTo(cx - 0.12 * w, r.bottom - 0.05 * h);
  p.lineTo(cx + 0.12 * w, r.bottom - 0.05 * h);
  ops.append(
      ArchPathOp{p, strokePen(archWithAlpha(s.stroke, 0.85), std::max(0.7 * s.strokeWidth, 1.0))});
}

void firewallDetails(QList<ArchDrawOp>& ops, const ArchShape& s) {
  const Rect& r = s.rect;
  const double w = r.width(), h = r.height();
  Path p;
  for (int i = 1; i <= 2; ++i) {
    p.moveTo(r.left, r.top + i * h / 3);
    p.lineTo(r.right, r.top + i * h / 3);
  }
  // Bricks of the middle course sit half a brick off those above and below.
  for (int course = 0; course < 3; ++course) {
    const double top = r.top + course * h / 3;
    const double bottom = r.top + (course + 1) * h / 3;
    // The middle course gets joints at 0.25 and 0.75 of the width, the outer two a single one at
    // 0.5. The limit of 0.95 stops their next step, 1.0, from drawing a joint on the right edge.
    for (double f = course == 1 ? 0.25 : 0.5; f < 0.95; f += 0.5) {
      p.moveTo(r.left + f * w, top);
      p.lineTo(r.left + f * w, bottom);
    }
  }
  ops.append(
      ArchPathOp{p, strokePen(archWithAlpha(s.stroke, 0.85), std::max(0.7 * s.strokeWidth, 1.0))});
}

void netSwitchDetails(QList<ArchDrawOp>& ops, const ArchShape& s) {
  const Rect& r = s.rect;
  const double w = r.width(), h = r.height();
  const double port = std::min(0.2 * h, 8.0);
  Path p;
  // The spacing follows the width while the size of a port follows the height. At 100 by 30 a port
  // is 8.4 by 6 and the next one starts 13.5 further right, leaving a gap of 5.1.
  for (int i = 0; i < 6; ++i)
    p.addRRect(
        Rect::fromLTWH(r.left + (0.1 + 0.135 * i) * w, r.bottom - 0.42 * h, 1.4 * port, port), 1.5);
  ops.append(ArchPathOp{p, fillPen(archWithAlpha(s.stroke, 0.85))});
}

void queueDetails(QList<ArchDrawOp>& ops, const ArchShape& s) {
  const Rect& r = s.rect;
  const double w = r.width(), h = r.height();
  const double cy = r.center().y;
  Path p;
  // Three chevrons pointing right, centred at 0.30, 0.48 and 0.66 of the width. Their size comes
  // from the height alone, so widening the box spreads them without stretching them.
  for (int i = 0; i < 3; ++i) {
    const double x = r.left + (0.3 + 0.18 * i) * w;
    p.moveTo(x - 0.105 * h, cy - 0.15 * h);
    p.lineTo(x + 0.105 * h, cy);
    p.lineTo(x - 0.105 * h, cy + 0.15 * h);
  }
  ops.append(ArchPathOp{
      p, strokePen(archWithAlpha(s.stroke, 0.9), std::max(0.9 * s.strokeWidth, 1.2), true)});
}

// ---- library symbols --------------------------------------------------------------------------

void symbolOps(QList<ArchDrawOp>& ops, const ArchShape& s) {
  const Rect& r = s.rect;
  // An empty id is not looked up; it ends in the same placeholder frame as an id the cache does
  // not know.
  const LibSymbol* symbol = s.symbolId.isEmpty() ? nullptr : SymbolCache::byId(s.symbolId);
  if (!symbol) {
    // An unknown symbol still shows where it is: a frame with a dashed inner frame.
    ops.append(ArchPathOp{roundedRect(r, 6), archOutlinePen(s)});
    ArchPen inner = strokePen(archWithAlpha(s.stroke, 0.5), 1);
    inner.dashed = true;
    ops.append(ArchPathOp{roundedRect(r.deflate(4), 2), inner});
    return;
  }
  // The letters where they keep clear of the strokes: a small symbol's would lie across them.
  const QList<ArchSymbolLetter> letters = archSymbolLetters(s, *symbol);
  // Counts only the text primitives that pass the test below. That test must pick the same
  // primitives in the same order as archSymbolLetters did, or the letters and this index drift
  // apart; change both together.
  qsizetype letter = 0;
  for (const SymPrim& prim : symbol->prims) {
    if (prim.kind == SymPrimKind::text) {
      if (prim.pts.size() >= 2 && !prim.label.isEmpty()) {
        const ArchSymbolLetter& l = letters[letter++];
        ops.append(ArchTextOp{l.text, l.topLeft, l.size, 600, s.stroke});
      }
      continue;
    }
    const std::optional<Path> path = symPrimPath(prim, r);
    // A primitive that yields no path is skipped and the rest of the symbol is still drawn.
    if (!path || path->isEmpty()) continue;
    // Only rectangles and circles take the fill; every other kind stays an outline. Fill and
    // outline are added primitive by primitive, so a later fill can cover the outline of an
    // earlier primitive.
    if (archIsFilled(s) && (prim.kind == SymPrimKind::rect || prim.kind == SymPrimKind::circle))
      ops.append(ArchPathOp{*path, archFillPen(s)});
    ops.append(ArchPathOp{*path, archOutlinePen(s)});
  }
}

}  // namespace

// ---- outlines -----------------------------------------------------------------------------------

Path archShapePath(const ArchShape& s) {
  const Rect& r = s.rect;
  // The rounded types leave here, so the switch below sees only the others. For client and symbol
  // this gives the plain rounded box, which differs from what archShapeDrawOps draws for them.
  if (const auto radius = roundedRadius(s)) return roundedRect(r, *radius);
  Path p;
  switch (s.type) {
    case ArchShapeType::ellipse:
    case ArchShapeType::circle:
      p.addOval(r);
      break;
    case ArchShapeType::triangle:
      return polygonPath(archTrianglePoints(s));
    case ArchShapeType::diamond:
      return polygonPath(archDiamondPoints(r));
    case ArchShapeType::hexagon:
      return polygonPath(archHexagonPoints(r));
    case ArchShapeType::cylinder: {
      // Body and lid are joined into one path here; archShapeDrawOps keeps them apart because it
      // fills them with different alphas.
      const ArchCylinderPaths c = archCylinderPaths(r);
      p = c.body;
      p.addPath(c.lid);
      break;
    }
    case ArchShapeType::cloud:
      return archCloudPath(r);
    case ArchShapeType::line:
      return segmentPath(lineStart(s), lineEnd(s));
    case ArchShapeType::polyline:
      return arch::_polyPath(s.pts, false);
    case ArchShapeType::curve:
      return archSplinePath(s.pts);
    default:  // rect, text
      p.addRect(r);
      break;
  }
  return p;
}

ArchPoints archTrianglePoints(const ArchShape& s) {
  const Rect& r = s.rect;
  const Point c = r.center();
  switch (s.dir) {
    case 1:
      return {r.topLeft(), {r.right, c.y}, r.bottomLeft()};
    case 2:
      return {r.topLeft(), r.topRight(), {c.x, r.bottom}};
    case 3:
      return {r.topRight(), {r.left, c.y}, r.bottomRight()};
    default:
      return {r.bottomLeft(), {c.x, r.top}, r.bottomRight()};
  }
}

ArchPoints archDiamondPoints(const Rect& r) {
  const Point c = r.center();
  return {{c.x, r.top}, {r.right, c.y}, {c.x, r.bottom}, {r.left, c.y}};
}

ArchPoints archHexagonPoints(const Rect& r) {
  const double w = r.width(), h = r.height();
  const Point c = r.center();
  // A square box takes this first form. At 100 by 60 the corners lie at x = 0, 25, 75 and 100, so
  // the top and bottom edges are 50 long.
  if (w >= h)
    return {{r.left, c.y},  {r.left + w / 4, r.top},     {r.right - w / 4, r.top},
            {r.right, c.y}, {r.right - w / 4, r.bottom}, {r.left + w / 4, r.bottom}};
  return {{c.x, r.top},    {r.right, r.top + h / 4},   {r.right, r.bottom - h / 4},
          {c.x, r.bottom}, {r.left, r.bottom - h / 4}, {r.left, r.top + h / 4}};
}

// This is half the height of the lid ellipse, so the lid reaches down twice as far. A 100 by 60
// box gives min(12, 32) = 12 and a lid 24 high; a 20 by 100 box is limited by its width to 6.4.
// Being at most a fifth of the height, it keeps the two rims apart.
double archCylinderLidDepth(const Rect& r) { return std::min(0.2 * r.height(), 0.32 * r.width()); }

ArchCylinderPaths archCylinderPaths(const Rect& r) {
  const double e = archCylinderLidDepth(r);
  ArchCylinderPaths out;
  // The sides start at the widest level of the lid ellipse, one lid depth below the top, so they
  // meet the lid at its left and right ends.
  out.body.moveTo(r.left, r.top + e);
  out.body.lineTo(r.left, r.bottom - e);
  // The lower half of the rim ellipse, left end through the lowest point to the right end:
  // counter-clockwise on screen.
  out.body.arcToPoint({r.right, r.bottom - e}, r.width() / 2, e, 0, false, false);
  out.body.lineTo(r.right, r.top + e);
  out.body.close();
  out.lid.addOval(Rect::fromLTRB(r.left, r.top, r.right, r.top + 2 * e));
  return out;
}

Path archCloudPath(const Rect& rect) {
  // Proportions of a box with positive size; an inverted box is read as its normalised self.
  const Rect r = Rect::fromPoints(rect.topLeft(), rect.bottomRight());
  const double w = r.width(), h = r.height();
  // Written as a negated test so that a width or height that is not a number also gives the empty
  // path.
  if (!(w > 0 && h > 0)) return {};
  struct Puff {
    double fx, fy, fr;
  };
  // Centre as fractions of width and height, radius as a fraction of the height alone, so the
  // puffs stay circles in a wide box. At 200 by 100 the first one is centred at (48, 62) with
  // radius 26. Together with the base they span 0.06 to 0.88 of the height.
  static constexpr Puff kPuffs[] = {
      {0.24, 0.62, 0.26}, {0.42, 0.40, 0.30}, {0.64, 0.34, 0.28}, {0.82, 0.58, 0.24}};
  std::vector<geom::Circle> circles;
  for (const Puff& p : kPuffs) circles.push_back({{r.left + p.fx * w, r.top + p.fy * h}, p.fr * h});
  const geom::RoundedBox base{
      Rect::fromLTRB(r.left + 0.06 * w, r.top + 0.55 * h, r.left + 0.94 * w, r.top + 0.86 * h),
      0.22 * h};
  return geom::unionOutline(circles, {base});
}

Path archSplinePath(const ArchPoints& pts) {
  Path p;
  const auto n = pts.size();
  if (n == 0) return p;
  p.moveTo(pts[0]);
  if (n == 1) return p;
  if (n == 2) {
    p.lineTo(pts[1]);
    return p;
  }
  // Each pass adds the piece from p1 to p2, with tangents taken from the neighbours p0 and p3. At
  // either end the missing neighbour is replaced by the end point itself. For (0,0), (6,6), (12,0)
  // the first piece has control points (1,1) and (4,6).
  for (qsizetype i = 0; i + 1 < n; ++i) {
    const Point p0 = pts[i == 0 ? 0 : i - 1];
    const Point p1 = pts[i];
    const Point p2 = pts[i + 1];
    const Point p3 = pts[i + 2 == n ? i + 1 : i + 2];
    p.cubicTo(p1 + (p2 - p0) / 6, p2 - (p3 - p1) / 6, p2);
  }
  return p;
}

Path archSmoothPath(const ArchPoints& pts) {
  Path p;
  const auto n = pts.size();
  if (n == 0) return p;
  p.moveTo(pts[0]);
  if (n <= 2) {
    p.lineTo(pts[n - 1]);
    return p;
  }
  // Inner points act as control points and the pieces join at the midpoints, so the curve touches
  // only the first and last point for certain. For (0,0), (10,10), (20,0) it bends towards
  // (10,10), arrives at (15,5) and ends with a straight line to (20,0).
  for (qsizetype i = 1; i + 1 < n; ++i) p.quadTo(pts[i], (pts[i] + pts[i + 1]) / 2);
  p.lineTo(pts[n - 1]);
  return p;
}

Path arch::_polyPath(const ArchPoints& pts, bool closed) {
  Path p;
  p.addPolygon(toVector(pts), closed);
  return p;
}

// ---- arrowheads ---------------------------------------------------------------------------------

std::optional<ArchTriangle> archArrowHeadPoints(Point from, Point tip) {
  const Offset d = tip - from;
  const double len = d.distance();
  // Keeps the division below away from zero, and also turns away a distance that is not a number.
  if (!(len >= 1)) return std::nullopt;
  const Offset u = d / len;
  const Offset n{-u.y, u.x};
  // The size does not depend on the distance: from (0,0) to a tip at (20,0) the corners are
  // (20,0), (9,5.5) and (9,-5.5).
  return ArchTriangle{tip, tip - u * 11 + n * 5.5, tip - u * 11 - n * 5.5};
}

Path archTrianglePath(const ArchTriangle& t) {
  Path p;
  p.addPolygon({t[0], t[1], t[2]}, true);
  return p;
}

std::optional<ArchTriangle> archRouteArrowHead(const ArchPoints& route) {
  if (route.size() < 2) return std::nullopt;
  const Point tip = route.last();
  // A route may end in a short jog onto its exact end; the head then keeps the direction of
  // the segment that leads there, so no connector loses its arrow to a sub-unit step.
  for (qsizetype i = route.size() - 1; i >= 1; --i) {
    const Offset d = route[i] - route[i - 1];
    // Moving the found segment so that it ends on the tip keeps both its direction and the exact
    // end. For (0,0), (50,0), (50,0.4) the last step is too short, so the head points right with
    // its tip at (50,0.4).
    if (d.distance() >= 1) return archArrowHeadPoints(tip - d, tip);
  }
  return std::nullopt;
}

// ---- pens and drawing lists ---------------------------------------------------------------------

ArchColor archWithAlpha(ArchColor color, double alpha) {
  // A value that is not finite counts as opaque. It is replaced before the clamp because a NaN
  // would pass through the clamp unchanged.
  const double a = std::clamp(std::isfinite(alpha) ? alpha : 1.0, 0.0, 1.0);
  const auto byte = static_cast<quint32>(numfmt::roundHalfAway(a * 255));
  return (color & 0x00FFFFFFu) | (byte << 24);
}

bool archIsFilled(const ArchShape& s) { return s.fill != 0; }

ArchPen archFillPen(const ArchShape& s) { return fillPen(s.fill); }

ArchPen archOutlinePen(const ArchShape& s) { return strokePen(s.stroke, s.strokeWidth, true); }

QList<ArchDrawOp> archShapeDrawOps(const ArchShape& s) {
  QList<ArchDrawOp> ops;
  switch (s.type) {
    case ArchShapeType::text:
      break;
    case ArchShapeType::cylinder: {
      const ArchCylinderPaths c = archCylinderPaths(s.rect);
      if (archIsFilled(s)) {
        ops.append(ArchPathOp{c.body, archFillPen(s)});
        // The lid reads as a surface facing up: a touch more opaque than the sides.
        const double a = std::clamp((s.fill >> 24) / 255.0 + 0.1, 0.0, 1.0);
        // With the default fill the alpha byte 0x26 is about 0.149, so the lid gets about 0.249;
        // the clamp holds an already opaque fill at 1.
        ops.append(ArchPathOp{c.lid, fillPen(archWithAlpha(s.fill, a))});
      }
      // Both outlines follow both fills, otherwise the fill of the lid would paint over the top of
      // the body's sides.
      ops.append(ArchPathOp{c.body, archOutlinePen(s)});
      ops.append(ArchPathOp{c.lid, archOutlinePen(s)});
      break;
    }
    case ArchShapeType::line: {
      const Point a = lineStart(s), b = lineEnd(s);
      ops.append(ArchPathOp{segmentPath(a, b), archOutlinePen(s)});
      // A line shorter than 1 is still drawn but gets no head. The head is filled with the stroke
      // colour, so it matches the line.
      if (s.arrow)
        if (const auto head = archArrowHeadPoints(a, b))
          ops.append(ArchPathOp{archTrianglePath(*head), fillPen(s.stroke)});
      break;
    }
    case ArchShapeType::polyline:
    case ArchShapeType::curve:
      // Fewer than two points add no operation, although archShapePath would still return a path
      // for them.
      if (s.pts.size() >= 2) ops.append(ArchPathOp{archShapePath(s), archOutlinePen(s)});
      break;
    case ArchShapeType::client:
      clientGlyph(ops, s);
      break;
    case ArchShapeType::symbol:
      symbolOps(ops, s);
      break;
    default:
      // The base outline goes first so that the glyph details added by the inner switch lie on top
      // of its fill. A type named in neither switch is drawn as its plain outline.
      fillAndStroke(ops, s, archShapePath(s));
      switch (s.type) {
        case ArchShapeType::server:
          serverDetails(ops, s);
          break;
        case ArchShapeType::mobile:
          mobileDetails(ops, s);
          break;
        case ArchShapeType::firewall:
          firewallDetails(ops, s);
          break;
        case ArchShapeType::netSwitch:
          netSwitchDetails(ops, s);
          break;
        case ArchShapeType::queue:
          queueDetails(ops, s);
          break;
        default:
          break;
      }
      break;
  }
  return ops;
}
