// Tests for the outline geometry of architecture items: corner points, corner radii, cylinder,
// cloud silhouette, curves and ink, arrowheads, and the drawing lists with their pens.
#include "arch/arch_outlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using geom::Offset;
using geom::Path;
using geom::Point;
using geom::Rect;

namespace {

// Fill, stroke and stroke width stay at the defaults of ArchShape. Tests that count fills or
// compare pens set what they depend on, or read it back from the shape.
ArchShape shapeOf(ArchShapeType type, Rect r) {
  ArchShape s;
  s.id = QStringLiteral("S1");
  s.type = type;
  s.rect = r;
  return s;
}

void expectPoint(Point got, Point want, double tol = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

// Order counts, since points are compared index by index. The ASSERT leaves only this helper, not
// the calling test, and keeps the loop from reading past the end of the shorter list.
void expectPoints(const ArchPoints& got, const ArchPoints& want) {
  ASSERT_EQ(got.size(), want.size());
  for (qsizetype i = 0; i < got.size(); ++i) expectPoint(got[i], want[i]);
}

void expectRect(const Rect& got, const Rect& want, double tol = 1e-6) {
  EXPECT_NEAR(got.left, want.left, tol);
  EXPECT_NEAR(got.top, want.top, tol);
  EXPECT_NEAR(got.right, want.right, tol);
  EXPECT_NEAR(got.bottom, want.bottom, tol);
}

// addRRect starts its contour at (left + radius, top), which reads the radius back.
double cornerRadius(const Path& p) { return p.contours().front().start.x - p.bounds().left; }

// Text ops are dropped and the order is kept, so an index into the result counts path ops only.
// The ops are copied, so the result outlives a temporary list passed in.
QList<ArchPathOp> pathOps(const QList<ArchDrawOp>& ops) {
  QList<ArchPathOp> out;
  for (const ArchDrawOp& op : ops)
    if (const auto* p = std::get_if<ArchPathOp>(&op)) out.append(*p);
  return out;
}

// Shoelace sum over the flattened contours. With y pointing down, a contour running clockwise on
// screen counts as positive: (0, 0), (10, 0), (10, 10), (0, 10) gives 100. A contour running the
// other way is subtracted, as a hole should be.
double signedArea(const Path& p) {
  double sum = 0;
  for (const geom::Polyline& line : p.flatten(0.01)) {
    const auto& q = line.points;
    for (std::size_t i = 0; i < q.size(); ++i) {
      // The index wraps round, so the edge from the last point back to the first is included. If
      // the contour already repeats its start, that edge has no length and adds nothing.
      const Offset a = q[i], b = q[(i + 1) % q.size()];
      sum += a.x * b.y - b.x * a.y;
    }
  }
  return sum / 2;
}

}  // namespace

// ---- corner points ------------------------------------------------------------------------------

TEST(ArchOutlinePoints, TriangleByDirectionAndUpForAnythingElse) {
  // The tip sits in the middle of one side: top for 0, right for 1, bottom for 2 and left for 3.
  // Values outside that range, negative ones included, fall back to up.
  const Rect r = Rect::fromLTRB(0, 0, 100, 60);
  const ArchPoints up{{0, 60}, {50, 0}, {100, 60}};
  const struct {
    int dir;
    ArchPoints want;
  } cases[] = {{0, up},
               {1, {{0, 0}, {100, 30}, {0, 60}}},
               {2, {{0, 0}, {100, 0}, {50, 60}}},
               {3, {{100, 0}, {0, 30}, {100, 60}}},
               {7, up},
               {-1, up}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    ArchShape s = shapeOf(ArchShapeType::triangle, r);
    s.dir = c.dir;
    expectPoints(archTrianglePoints(s), c.want);
  }
}

TEST(ArchOutlinePoints, HexagonPointsAlongTheLongerSide) {
  // The slanted parts take a quarter of the longer side, here 25 of 100, and the tips lie halfway
  // along the shorter sides. In the tall box the same figure is turned, starting at the top tip.
  expectPoints(archHexagonPoints(Rect::fromLTRB(0, 0, 100, 60)),
               {{0, 30}, {25, 0}, {75, 0}, {100, 30}, {75, 60}, {25, 60}});
  expectPoints(archHexagonPoints(Rect::fromLTRB(0, 0, 60, 100)),
               {{30, 0}, {60, 25}, {60, 75}, {30, 100}, {0, 75}, {0, 25}});
  EXPECT_EQ(archHexagonPoints(Rect::fromLTRB(0, 0, 50, 50))[0],
            (Point{0, 25}));  // square: sideways
  expectPoints(archDiamondPoints(Rect::fromLTRB(0, 0, 100, 60)),
               {{50, 0}, {100, 30}, {50, 60}, {0, 30}});
}

// ---- rounded outlines ---------------------------------------------------------------------------

TEST(ArchShapePath, CornerRadiusByType) {
  // For roundRect, 0.45 · 60 = 27 wins over the 80 asked for. The tall queue would want half its
  // height, 30, but only half its width, 20, fits. Rows with radius 0 are types whose rounding
  // comes from the box and not from the field.
  const struct {
    const char* what;
    ArchShapeType type;
    double w, h, radius, want;
  } cases[] = {
      {"roundRect clamped to 0.45 of the short side", ArchShapeType::roundRect, 100, 60, 80, 27},
      {"roundRect as asked", ArchShapeType::roundRect, 100, 60, 10, 10},
      {"roundRect negative: sharp", ArchShapeType::roundRect, 100, 60, -5, 0},
      {"symbol frame", ArchShapeType::symbol, 100, 60, 12, 12},
      {"server", ArchShapeType::server, 80, 50, 0, 6},
      {"server capped", ArchShapeType::server, 300, 200, 0, 12},
      {"client", ArchShapeType::client, 100, 50, 0, 4},
      {"mobile", ArchShapeType::mobile, 40, 80, 0, 8.8},
      {"firewall", ArchShapeType::firewall, 100, 50, 0, 5},
      {"netSwitch", ArchShapeType::netSwitch, 100, 30, 0, 6},
      {"queue: capsule", ArchShapeType::queue, 100, 30, 0, 15},
      {"queue taller than wide: fitted to the width", ArchShapeType::queue, 40, 60, 0, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The box starts away from the origin, so a path built without the offset fails the bounds
    // check.
    ArchShape s = shapeOf(c.type, Rect::fromLTWH(10, 20, c.w, c.h));
    s.radius = c.radius;
    const Path p = archShapePath(s);
    // Checked before the radius, because cornerRadius measures from the left edge of these same
    // bounds.
    expectRect(p.bounds(), s.rect);
    EXPECT_NEAR(cornerRadius(p), c.want, 1e-9);
  }
}

TEST(ArchShapePath, OpenShapesAndTheirDefaults) {
  ArchShape line = shapeOf(ArchShapeType::line, Rect::fromLTRB(0, 0, 40, 30));
  // This end lies away from the opposite corner (40, 30), which shows that a given end wins over
  // the rectangle. Only the missing one is taken from the box.
  line.b = Point{5, 5};
  const Path p = archShapePath(line);
  ASSERT_EQ(p.contourCount(), 1u);
  EXPECT_EQ(p.contours()[0].start, (Point{0, 0}));  // missing a: the top-left corner
  EXPECT_EQ(p.contours()[0].segments[0].end(), (Point{5, 5}));
  EXPECT_FALSE(p.contours()[0].closed);

  ArchShape poly = shapeOf(ArchShapeType::polyline, {});
  poly.pts = {{0, 0}, {10, 0}, {10, 10}};
  EXPECT_FALSE(archShapePath(poly).contours()[0].closed);
  // The same points are closed here only because the flag asks for it; the polyline shape above
  // leaves them open. An empty list must give an empty path, not a contour without a start.
  EXPECT_TRUE(arch::_polyPath(poly.pts, true).contours()[0].closed);
  EXPECT_TRUE(arch::_polyPath({}, true).isEmpty());
}

TEST(ArchShapePath, CylinderBodyAndLid) {
  const Rect r = Rect::fromLTRB(0, 0, 100, 200);
  // The smaller of the two limits counts: 32 from the width against 40 from the height. It is half
  // the height of the lid's ellipse, so the lid spans 0 to 64 and the body starts at 32.
  EXPECT_DOUBLE_EQ(archCylinderLidDepth(r), 32);  // 0.32 · 100 < 0.2 · 200
  const ArchCylinderPaths c = archCylinderPaths(r);
  // The body runs down the left side, round the bottom rim and up; its closing chord is the
  // lid's diameter at T + e.
  expectRect(c.body.bounds(), Rect::fromLTRB(0, 32, 100, 200));
  EXPECT_TRUE(c.body.contours()[0].closed);
  EXPECT_EQ(c.body.contours()[0].start, (Point{0, 32}));
  expectRect(c.lid.bounds(), Rect::fromLTRB(0, 0, 100, 64));
  // Body and lid stay two contours in the combined path. Only together do they fill the box, since
  // the body alone starts at y = 32.
  const Path whole = archShapePath(shapeOf(ArchShapeType::cylinder, r));
  EXPECT_EQ(whole.contourCount(), 2u);
  expectRect(whole.bounds(), r);
}

// ---- cloud --------------------------------------------------------------------------------------

// The cloud's five parts as the outline describes them, to check the silhouette against.
double cloudDistance(const Rect& r, Point p) {
  // Signed distance to the union of the parts: negative inside, zero on the silhouette, positive
  // outside. It is the smallest of the distances to the single parts, so where parts overlap the
  // sign is right but the depth may be understated. The tests need only the zero line and the
  // sign.
  const double w = r.width(), h = r.height();
  // Each row holds centre x, centre y and radius. Centre x is a share of the width, the other two
  // are shares of the height, so the puffs stay round in a stretched box. In a box of 100 by 100
  // the first has its centre at (24, 62) and radius 26, and so reaches out to x = -2.
  const double puffs[4][3] = {
      {0.24, 0.62, 0.26}, {0.42, 0.40, 0.30}, {0.64, 0.34, 0.28}, {0.82, 0.58, 0.24}};
  double d = 1e300;
  for (const auto& f : puffs)
    d = std::min(d, Offset::dist(p, {r.left + f[0] * w, r.top + f[1] * h}) - f[2] * h);
  const Rect base =
      Rect::fromLTRB(r.left + 0.06 * w, r.top + 0.55 * h, r.left + 0.94 * w, r.top + 0.86 * h);
  // The corner radius cannot exceed half the shorter side of the base. At 100 by 60 the base is
  // 18.6 high, so 9.3 replaces 0.22 · 60 = 13.2.
  const double rad = std::min(0.22 * h, std::min(base.width(), base.height()) / 2);
  // dx and dy are measured from the centres of the corner arcs. Outside, the positive parts give
  // the distance to the corner; inside, the larger of the two negative values gives the distance
  // to the nearest side. Subtracting rad then moves the result out to the rounded edge.
  const double dx = std::abs(p.x - base.center().x) - (base.width() / 2 - rad);
  const double dy = std::abs(p.y - base.center().y) - (base.height() / 2 - rad);
  const double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0);
  return std::min(d, std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0) - rad);
}

TEST(ArchCloudPath, OnlyTheSilhouetteRemains) {
  // The proportions differ because puff radii follow the height while their spacing follows the
  // width: a narrow box piles the puffs up, a wide one pulls them apart.
  for (const Rect& r : {Rect::fromLTWH(10, 20, 100, 60), Rect::fromLTWH(0, 0, 60, 60),
                        Rect::fromLTWH(0, 0, 400, 60), Rect::fromLTWH(0, 0, 40, 120)}) {
    SCOPED_TRACE(r.width() / r.height());
    const Path cloud = archCloudPath(r);
    ASSERT_FALSE(cloud.isEmpty());
    // No point of the outline lies inside one of the parts: the inner arcs an overlay of five
    // outlines would show (and the DXF export would sample) are gone.
    for (const geom::Polyline& line : cloud.flatten(0.01))
      for (const Point& p : line.points) ASSERT_NEAR(cloudDistance(r, p), 0, 0.02);
    // And it encloses all of them: its area is the area of the union.
    // The puffs may reach past the box sideways (by up to 0.3 h), never above or below it.
    const Rect around =
        Rect::fromLTRB(r.left - 0.3 * r.height(), r.top, r.right + 0.3 * r.height(), r.bottom);
    // Counts the cells of an 800 by 800 grid whose centre lies inside some part. That gives the
    // area of the union without using the path under test.
    double covered = 0;
    const int n = 800;
    const double sx = around.width() / n, sy = around.height() / n;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (cloudDistance(r, {around.left + (i + 0.5) * sx, around.top + (j + 0.5) * sy}) < 0)
          covered += sx * sy;
    // The distance check alone would pass if a piece of the silhouette were missing; the area
    // would then fall short. The sign matters too: an outline running the other way gives a
    // negative area.
    EXPECT_NEAR(signedArea(cloud), covered, 0.004 * covered);
  }
  EXPECT_EQ(archCloudPath(Rect::fromLTWH(10, 20, 100, 60)).contourCount(), 1u);
  // Circle 1 reaches below the base (0.88 h, not 0.86 h) and, in a square box, past the left
  // edge; circle 4 past the right one.
  expectRect(archCloudPath(Rect::fromLTWH(0, 0, 100, 100)).bounds(), Rect::fromLTRB(-2, 6, 106, 88),
             1e-3);
  // All puff radii are shares of the height, so a flat box leaves nothing to outline.
  EXPECT_TRUE(archCloudPath(Rect::fromLTWH(0, 0, 100, 0)).isEmpty());
}

// ---- curves and ink -----------------------------------------------------------------------------

TEST(ArchSplinePath, CatmullRomAsCubics) {
  // Each section turns into a cubic whose control points lie a sixth of the way along the chord
  // between the neighbours. The first point has no predecessor and stands in for it, so the first
  // control is (10 - 0) / 6 from the start. The second is (10, 0) minus a sixth of (20, 10).
  const Path p = archSplinePath({{0, 0}, {10, 0}, {20, 10}});
  const auto& segs = p.contours()[0].segments;
  ASSERT_EQ(segs.size(), 2u);
  ASSERT_EQ(segs[0].kind, geom::SegmentKind::Cubic);
  expectPoint(segs[0].p[1], {10.0 / 6, 0});
  expectPoint(segs[0].p[2], {10 - 20.0 / 6, -10.0 / 6});
  EXPECT_EQ(segs[1].end(), (Point{20, 10}));
  // The last section repeats the end point as its far neighbour.
  expectPoint(segs[1].p[2], {20 - 10.0 / 6, 10 - 10.0 / 6});

  // Two points give no bend to smooth, so a plain line is used instead of a cubic.
  const Path two = archSplinePath({{0, 0}, {5, 5}});
  EXPECT_EQ(two.contours()[0].segments[0].kind, geom::SegmentKind::Line);
  EXPECT_TRUE(archSplinePath({{3, 3}}).isEmpty());  // a start point only: nothing drawn
  EXPECT_TRUE(archSplinePath({}).isEmpty());
}

TEST(ArchSmoothPath, MidpointQuadraticsThenALineToTheEnd) {
  // The middle point becomes the control point, and the curve ends halfway to the next one: (10,
  // 0) and (10, 10) give (10, 5). The closing line covers the rest, so the path still ends at the
  // last point given.
  const Path p = archSmoothPath({{0, 0}, {10, 0}, {10, 10}});
  const auto& segs = p.contours()[0].segments;
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0].kind, geom::SegmentKind::Quad);
  EXPECT_EQ(segs[0].p[1], (Point{10, 0}));
  EXPECT_EQ(segs[0].p[2], (Point{10, 5}));
  EXPECT_EQ(segs[1].kind, geom::SegmentKind::Line);
  EXPECT_EQ(segs[1].end(), (Point{10, 10}));
  // One point: a zero-length segment, which round caps draw as a dot.
  const Path dot = archSmoothPath({{4, 4}});
  ASSERT_EQ(dot.contourCount(), 1u);
  EXPECT_EQ(dot.contours()[0].segments[0].end(), (Point{4, 4}));
  EXPECT_TRUE(archSmoothPath({}).isEmpty());
}

// ---- arrowheads ---------------------------------------------------------------------------------

TEST(ArchArrowHead, ElevenLongElevenWide) {
  // The tip comes first, then the two base corners. The base lies 11 back from the tip, at x = 9,
  // with 5.5 to either side.
  const auto head = archArrowHeadPoints({0, 0}, {20, 0});
  ASSERT_TRUE(head);
  EXPECT_EQ((*head)[0], (Point{20, 0}));
  expectPoint((*head)[1], {9, 5.5});
  expectPoint((*head)[2], {9, -5.5});
  // The direction is (0.6, 0.8), so lengths are checked here instead of coordinates: the base is
  // 11 wide, and its middle lies 11 from the tip.
  const auto slanted = archArrowHeadPoints({0, 0}, {30, 40});
  ASSERT_TRUE(slanted);
  EXPECT_NEAR(Offset::dist((*slanted)[1], (*slanted)[2]), 11, 1e-9);
  EXPECT_NEAR(Offset::dist((*slanted)[0], ((*slanted)[1] + (*slanted)[2]) / 2), 11, 1e-9);
  // Too short to give a dependable direction, so there is no head at all.
  EXPECT_FALSE(archArrowHeadPoints({0, 0}, {0.5, 0}));
}

TEST(ArchArrowHead, RoutesOfAnyLength) {
  EXPECT_FALSE(archRouteArrowHead({}));
  EXPECT_FALSE(archRouteArrowHead({{5, 5}}));
  // Neither segment is long enough on its own, and their lengths are not added up, so no head
  // results.
  EXPECT_FALSE(archRouteArrowHead({{0, 0}, {0.4, 0}, {0.4, 0.4}}));
  // Only the last segment sets the direction: it runs along y = 50, so the base lies at x = 40 -
  // 11 = 29 and one corner at 50 + 5.5.
  const auto plain = archRouteArrowHead({{0, 0}, {0, 50}, {40, 50}});
  ASSERT_TRUE(plain);
  expectPoint((*plain)[1], {29, 55.5});
  // A route ending in a jog shorter than 1 keeps its head, along the segment before the jog.
  const auto jog = archRouteArrowHead({{0, 0}, {100, 0}, {100, 0.3}});
  ASSERT_TRUE(jog);
  EXPECT_EQ((*jog)[0], (Point{100, 0.3}));
  expectPoint((*jog)[1], {89, 5.8});
}

// ---- pens and drawing lists ---------------------------------------------------------------------

TEST(ArchPens, AlphaIsReplacedNotMultiplied) {
  EXPECT_EQ(archWithAlpha(0x264CC9F0, 0.8), 0xCC4CC9F0u);
  EXPECT_EQ(archWithAlpha(0x264CC9F0, 0.85), 0xD94CC9F0u);
  EXPECT_EQ(archWithAlpha(0x004CC9F0, 1.0), 0xFF4CC9F0u);
  EXPECT_EQ(archWithAlpha(0xFF4CC9F0, 0), 0x004CC9F0u);
  ArchShape s = shapeOf(ArchShapeType::rect, Rect::fromLTWH(0, 0, 10, 10));
  s.strokeWidth = 3;
  EXPECT_EQ(archOutlinePen(s), (ArchPen{ArchPaintStyle::stroke, s.stroke, 3, ArchStrokeCap::round,
                                        ArchStrokeJoin::round, false}));
  EXPECT_EQ(archFillPen(s).style, ArchPaintStyle::fill);
  EXPECT_EQ(archFillPen(s).color, s.fill);
}

TEST(ArchDrawOps, FillOnlyWhenNotExactlyZero) {
  // The whole colour value decides, not its alpha: 0x00FFFFFF is fully transparent and still
  // yields a fill op, while 0 yields none. A filled cylinder has two, one for the body and one for
  // the lid.
  const struct {
    ArchShapeType type;
    ArchColor fill;
    int fills;
  } cases[] = {
      {ArchShapeType::rect, 0, 0},
      {ArchShapeType::rect, 0x00FFFFFF, 1},
      {ArchShapeType::hexagon, 0x264CC9F0, 1},
      {ArchShapeType::cloud, 0, 0},
      {ArchShapeType::cylinder, 0, 0},
      {ArchShapeType::cylinder, 0x264CC9F0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    ArchShape s = shapeOf(c.type, Rect::fromLTWH(0, 0, 100, 60));
    s.fill = c.fill;
    const auto ops = pathOps(archShapeDrawOps(s));
    const auto fills = std::count_if(ops.begin(), ops.end(), [](const ArchPathOp& op) {
      return op.pen.style == ArchPaintStyle::fill;
    });
    EXPECT_EQ(fills, c.fills);
    // The outline comes last, so the fills cannot cover it.
    EXPECT_EQ(ops.last().pen, archOutlinePen(s));
  }
  EXPECT_TRUE(archShapeDrawOps(shapeOf(ArchShapeType::text, Rect::fromLTWH(0, 0, 9, 9))).isEmpty());
}

TEST(ArchDrawOps, CylinderLidALittleMoreOpaque) {
  ArchShape s = shapeOf(ArchShapeType::cylinder, Rect::fromLTWH(0, 0, 100, 100));
  s.fill = 0x80102030;
  auto ops = pathOps(archShapeDrawOps(s));
  ASSERT_EQ(ops.size(), 4);  // body fill, lid fill, body and lid outlines
  // Alpha 128/255 plus 0.1 is 153.5/255: either neighbour of the half is a faithful byte.
  EXPECT_EQ(ops[1].pen.color & 0x00FFFFFFu, 0x102030u);
  EXPECT_NEAR(ops[1].pen.color >> 24, 153.5, 0.5);
  // 242 plus 25.5 would pass 255; the sum has to be capped, or it would spill out of the alpha
  // byte.
  s.fill = 0xF2102030;  // alpha 0.95: the lid is fully opaque
  ops = pathOps(archShapeDrawOps(s));
  EXPECT_EQ(ops[1].pen.color, 0xFF102030u);
}

TEST(ArchDrawOps, LinesArrowsAndPointLists) {
  ArchShape line = shapeOf(ArchShapeType::line, Rect::fromLTRB(0, 0, 20, 0));
  line.a = Point{0, 0};
  line.b = Point{20, 0};
  line.arrow = true;
  auto ops = pathOps(archShapeDrawOps(line));
  ASSERT_EQ(ops.size(), 2);
  // The head is filled with the stroke colour, not the fill colour, so it matches the line it
  // ends.
  EXPECT_EQ(ops[1].pen, (ArchPen{ArchPaintStyle::fill, line.stroke}));
  // Only the head is dropped; the line itself is still drawn.
  line.b = Point{0.5, 0};  // too short for a head
  EXPECT_EQ(pathOps(archShapeDrawOps(line)).size(), 1);

  // One point draws nothing for either type, so no stray dot appears. With two points the curve is
  // a straight line as well, following the two-point rule of archSplinePath.
  for (const ArchShapeType type : {ArchShapeType::polyline, ArchShapeType::curve}) {
    ArchShape s = shapeOf(type, {});
    s.pts = {{1, 1}};
    EXPECT_TRUE(archShapeDrawOps(s).isEmpty());
    s.pts = {{1, 1}, {9, 9}};
    ops = pathOps(archShapeDrawOps(s));
    ASSERT_EQ(ops.size(), 1);
    EXPECT_EQ(ops[0].path.contours()[0].segments[0].kind, geom::SegmentKind::Line);
  }
}

// The detail path of a glyph: the op after its outline.
ArchPathOp detailOf(ArchShapeType type, double strokeWidth = 1.8) {
  // Relies on the detail being the last path op. The box of 120 by 60 also sets the numbers that
  // DetailGeometry expects.
  ArchShape s = shapeOf(type, Rect::fromLTWH(0, 0, 120, 60));
  s.strokeWidth = strokeWidth;
  const auto ops = pathOps(archShapeDrawOps(s));
  return ops.last();
}

TEST(ArchGlyphs, DetailPens) {
  // Detail takes the stroke colour with a new alpha, 0.85 or, for the queue, 0.9. The mobile's
  // 1.26 is 0.7 · 1.8. The firewall and queue rows use an outline of 1.0, where the detail is not
  // drawn any thinner than that.
  const ArchColor stroke = ArchShape().stroke;
  const struct {
    ArchShapeType type;
    double sw;
    ArchPen want;
  } cases[] = {
      {ArchShapeType::mobile, 1.8, {ArchPaintStyle::stroke, archWithAlpha(stroke, 0.85), 1.26}},
      {ArchShapeType::firewall, 1.0, {ArchPaintStyle::stroke, archWithAlpha(stroke, 0.85), 1.0}},
      {ArchShapeType::netSwitch, 1.8, {ArchPaintStyle::fill, archWithAlpha(stroke, 0.85)}},
      {ArchShapeType::queue,
       1.0,
       {ArchPaintStyle::stroke, archWithAlpha(stroke, 0.9), 1.2, ArchStrokeCap::round,
        ArchStrokeJoin::round}},
      {ArchShapeType::server, 1.8, {ArchPaintStyle::fill, archWithAlpha(stroke, 0.85)}},  // dots
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    const ArchPen pen = detailOf(c.type, c.sw).pen;
    EXPECT_EQ(pen.style, c.want.style);
    EXPECT_EQ(pen.color, c.want.color);
    // Compared with a tolerance because the width is a computed product. For the filled details
    // this checks that the width stays at the pen's default.
    EXPECT_NEAR(pen.width, c.want.width, 1e-12);
    EXPECT_EQ(pen.cap, c.want.cap);
  }
}

TEST(ArchGlyphs, DetailGeometry) {
  // Firewall: two full-width joints and four vertical ones (one, two, one per course).
  const Path wall = detailOf(ArchShapeType::firewall).path;
  int horizontal = 0, vertical = 0;
  for (const auto& c : wall.contours()) {
    const Point a = c.start, b = c.segments[0].end();
    // Only a joint that runs from one edge of the wall to the other counts, so one that stops
    // short is missed and the total below fails.
    if (a.y == b.y && a.x == 0 && b.x == 120) ++horizontal;
    if (a.x == b.x) {
      ++vertical;
      // Two joints split the height of 60 into three courses of 20, and each vertical joint spans
      // exactly one. The signed difference also expects it to be drawn downwards.
      EXPECT_NEAR(b.y - a.y, 20, 1e-9);
    }
  }
  EXPECT_EQ(horizontal, 2);
  EXPECT_EQ(vertical, 4);

  EXPECT_EQ(detailOf(ArchShapeType::netSwitch).path.contourCount(), 6u);  // six ports
  EXPECT_EQ(detailOf(ArchShapeType::queue).path.contourCount(), 3u);      // three chevrons
  // Server: three rack lines, then four dots beside the slots.
  ArchShape server = shapeOf(ArchShapeType::server, Rect::fromLTWH(0, 0, 100, 80));
  // With the default fill the order is fill, outline, rack lines, dots, which is why the details
  // start at index 2.
  const auto ops = pathOps(archShapeDrawOps(server));
  ASSERT_EQ(ops.size(), 4);
  EXPECT_EQ(ops[2].path.contourCount(), 3u);
  EXPECT_EQ(ops[3].path.contourCount(), 4u);
  // The dots have radius 2.4 and share x = 16. Three lines split the height of 80 into four slots
  // of 20, so the first dot is centred at y = 10 and the last at y = 70.
  expectRect(ops[3].path.bounds(), Rect::fromLTRB(16 - 2.4, 10 - 2.4, 16 + 2.4, 70 + 2.4));
}

TEST(ArchGlyphs, ClientDrawsItsOwnMonitor) {
  ArchShape client = shapeOf(ArchShapeType::client, Rect::fromLTWH(0, 0, 100, 100));
  const auto ops = pathOps(archShapeDrawOps(client));
  ASSERT_EQ(ops.size(), 3);  // monitor fill and outline, then neck and foot
  // The monitor takes only the upper 72 of 100, so its path differs from a frame round the whole
  // box. Neck and foot start at its lower edge, y = 72, and end at 92.
  expectRect(ops[0].path.bounds(), Rect::fromLTRB(0, 0, 100, 72));
  EXPECT_NEAR(cornerRadius(ops[0].path), 8, 1e-9);  // min(0.12 · 72, 8)
  EXPECT_EQ(ops[2].pen, archOutlinePen(client));
  expectRect(ops[2].path.bounds(), Rect::fromLTRB(32, 72, 68, 92));
}

TEST(ArchSymbolOps, KnownSymbolUnknownSymbolAndTextSizes) {
  ArchShape s = shapeOf(ArchShapeType::symbol, Rect::fromLTRB(0, 0, 200, 100));
  s.symbolId = QStringLiteral("qf-brk");
  s.fill = 0;
  QList<ArchDrawOp> ops = archShapeDrawOps(s);
  // The label is the last op, behind the strokes, which is why index 4 is read as text below.
  ASSERT_EQ(ops.size(), 5);  // four strokes and the label, nothing filled
  const auto* label = std::get_if<ArchTextOp>(&ops[4]);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text, QStringLiteral("QF"));
  EXPECT_EQ(label->topLeft, (Point{144, 26}));
  EXPECT_DOUBLE_EQ(label->size, 14);
  EXPECT_EQ(label->weight, 600);
  EXPECT_EQ(label->color, s.stroke);

  s.fill = 0x264CC9F0;  // only the circle is filled, never the lines
  // Filling adds exactly one op, placed in the middle of the list at index 2. Lines enclose no
  // area, so they must not get a fill of their own.
  EXPECT_EQ(archShapeDrawOps(s).size(), 6);
  EXPECT_EQ(std::get<ArchPathOp>(archShapeDrawOps(s)[2]).pen.style, ArchPaintStyle::fill);

  // The label size follows the height of the box within limits. Plain proportion from 14 at height
  // 100 would give 4.2 at 30 and 28 at 200; 7 and 18 are used instead.
  for (const auto& [h, size] : {std::pair{30.0, 7.0}, std::pair{200.0, 18.0}}) {
    s.rect = Rect::fromLTWH(0, 0, 100, h);
    EXPECT_DOUBLE_EQ(std::get<ArchTextOp>(archShapeDrawOps(s).last()).size, size);
  }

  // An unknown id still draws something that can be seen: the normal outline, and inside it a thin
  // dashed frame inset by 4 at half alpha. The fill colour is still set from above, yet neither of
  // the two path ops is a fill.
  s.symbolId = QStringLiteral("no-such-symbol");
  s.rect = Rect::fromLTWH(0, 0, 100, 60);
  const auto frame = pathOps(archShapeDrawOps(s));
  ASSERT_EQ(frame.size(), 2);
  EXPECT_EQ(frame[0].pen, archOutlinePen(s));
  EXPECT_TRUE(frame[1].pen.dashed);
  EXPECT_EQ(frame[1].pen.width, 1);
  EXPECT_EQ(frame[1].pen.color, archWithAlpha(s.stroke, 0.5));
  expectRect(frame[1].path.bounds(), Rect::fromLTRB(4, 4, 96, 56));
}
