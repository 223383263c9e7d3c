// Tests for connector routing: attachment, slot spreading, stubs and elbows, orthogonalisation,
// rounded corners and label points, the faults mended on the way, and invariants of the routes
// of generated documents.
#include "arch/arch_routing.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <cmath>
#include <limits>

#include "arch/arch_outlines.h"

using geom::Offset;
using geom::Point;
using geom::Rect;

namespace {

ArchShape shape(const char* id, Rect r, ArchShapeType type = ArchShapeType::rect) {
  ArchShape s;
  s.id = QString::fromLatin1(id);
  s.type = type;
  s.rect = r;
  return s;
}

ArchConnector conn(const char* id, std::optional<const char*> fromId, Point from,
                   std::optional<const char*> toId, Point to, ArchPoints mids = {}) {
  ArchConnector c;
  c.id = QString::fromLatin1(id);
  if (fromId) c.fromId = QString::fromLatin1(*fromId);
  c.from = from;
  if (toId) c.toId = QString::fromLatin1(*toId);
  c.to = to;
  c.mids = std::move(mids);
  return c;
}

ArchDoc docOf(QList<ArchShape> shapes, QList<ArchConnector> connectors) {
  ArchDoc d;
  d.shapes = std::move(shapes);
  d.connectors = std::move(connectors);
  return d;
}

ArchPoints routeOf(const ArchDoc& d, qsizetype i = 0) {
  return archConnectorGeometry(d, d.connectors[i]).points;
}

void expectPoints(const ArchPoints& got, const ArchPoints& want, double tol = 1e-9) {
  ASSERT_EQ(got.size(), want.size()) << "route of " << got.size() << " points";
  for (qsizetype i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, tol) << "point " << i;
    EXPECT_NEAR(got[i].y, want[i].y, tol) << "point " << i;
  }
}

bool axisAligned(const ArchPoints& pts) {
  for (qsizetype i = 0; i + 1 < pts.size(); ++i)
    if (pts[i].x != pts[i + 1].x && pts[i].y != pts[i + 1].y) return false;
  return true;
}

bool onBorder(const Rect& r, Point p) {
  const bool inX = p.x >= r.left && p.x <= r.right;
  const bool inY = p.y >= r.top && p.y <= r.bottom;
  return ((p.x == r.left || p.x == r.right) && inY) || ((p.y == r.top || p.y == r.bottom) && inX);
}

const Rect kBoxA = Rect::fromLTRB(0, 0, 100, 60);

}  // namespace

// ---- the worked examples ------------------------------------------------------------------------

TEST(ArchRoute, BoxesSideBySideGiveOneStraightSegment) {
  const ArchDoc d = docOf({shape("A", kBoxA), shape("B", Rect::fromLTRB(200, 0, 300, 60))},
                          {conn("C1", "A", {50, 30}, "B", {250, 30})});
  const ArchConnGeometry g = archConnectorGeometry(d, d.connectors[0]);
  expectPoints(g.points, {{100, 30}, {200, 30}});
  EXPECT_EQ(g.labelPoint, (Point{150, 30}));
  EXPECT_EQ(g.end(), (Point{200, 30}));
}

TEST(ArchRoute, FreeEndsTakeOneElbowWithARoundedCorner) {
  const ArchDoc d = docOf({}, {conn("C1", std::nullopt, {0, 0}, std::nullopt, {100, 40})});
  const ArchConnGeometry g = archConnectorGeometry(d, d.connectors[0]);
  expectPoints(g.points, {{0, 0}, {100, 0}, {100, 40}});
  EXPECT_EQ(g.labelPoint, (Point{50, 0}));
  const auto& segs = g.path.contours()[0].segments;
  ASSERT_EQ(segs.size(), 3u);  // line, the corner of radius 8, line
  EXPECT_EQ(segs[0].end(), (Point{92, 0}));
  ASSERT_EQ(segs[1].kind, geom::SegmentKind::Quad);
  EXPECT_EQ(segs[1].p[1], (Point{100, 0}));
  EXPECT_EQ(segs[1].end(), (Point{100, 8}));
  EXPECT_EQ(segs[2].end(), (Point{100, 40}));
}

TEST(ArchRoute, StoredRouteKindDoesNotMatter) {
  ArchDoc d = docOf({shape("A", kBoxA), shape("B", Rect::fromLTRB(200, 100, 300, 160))},
                    {conn("C1", "A", {50, 30}, "B", {250, 130})});
  d.connectors[0].route = ArchRoute::straight;
  const ArchPoints straight = routeOf(d);
  d.connectors[0].route = ArchRoute::ortho;
  EXPECT_EQ(routeOf(d), straight);
  // Right side out, 14-unit stub, one elbow, into the left side of B through its stub.
  expectPoints(straight, {{100, 30}, {186, 30}, {186, 130}, {200, 130}});
}

TEST(ArchRoute, EndOnAMissingShapeIsFree) {
  const ArchDoc d = docOf({shape("B", Rect::fromLTRB(200, 0, 300, 60))},
                          {conn("C1", "gone", {20, 30}, "B", {250, 30})});
  const ArchPoints r = routeOf(d);
  EXPECT_EQ(r.first(), (Point{20, 30}));
  EXPECT_EQ(r.last(), (Point{200, 30}));
}

TEST(ArchRoute, UserBendPointsBetweenTheStubs) {
  const ArchDoc d =
      docOf({shape("A", kBoxA), shape("B", Rect::fromLTRB(200, 200, 300, 260))},
            {conn("C1", "A", {100, 30}, "B", {250, 200}, {{150, 30}, {150, 100}, {250, 100}})});
  expectPoints(routeOf(d), {{100, 30}, {150, 30}, {150, 100}, {250, 100}, {250, 200}});
}

// ---- attachment ---------------------------------------------------------------------------------

TEST(ArchAttach, RoundShapesEndOnTheirPoles) {
  const Rect circle = Rect::fromLTRB(0, 0, 100, 100);
  QList<ArchConnector> cs;
  for (int i = 0; i < 3; ++i)  // three ends on the right side: no spreading on round shapes
    cs.append(conn(qPrintable(QStringLiteral("C%1").arg(i)), "O", {50, 50}, std::nullopt,
                   {400, -100.0 + 150 * i}));
  const ArchDoc d = docOf({shape("O", circle, ArchShapeType::circle)}, cs);
  for (qsizetype i = 0; i < 3; ++i) EXPECT_EQ(routeOf(d, i).first(), (Point{100, 50}));
  // The nearest point of an ellipse's outline, and the degenerate centre.
  const ArchShape e = shape("E", Rect::fromLTRB(0, 0, 200, 100), ArchShapeType::ellipse);
  const Point p = archNearestBorderPoint(e, {200, 100});
  EXPECT_NEAR((p.x - 100) * (p.x - 100) / 10000 + (p.y - 50) * (p.y - 50) / 2500, 1, 1e-12);
  EXPECT_EQ(archNearestBorderPoint(e, {100, 50}), (Point{200, 50}));
}

TEST(ArchAttach, NearestBorderPointOfABox) {
  const ArchShape box = shape("A", kBoxA);
  const struct {
    Point in, want;
  } cases[] = {
      {{-20, 30}, {0, 30}}, {{120, 80}, {100, 60}}, {{100, 30}, {100, 30}},  // outside: clamped
      {{10, 30}, {0, 30}},  {{95, 30}, {100, 30}},  {{50, 3}, {50, 0}},
      {{50, 58}, {50, 60}}, {{5, 5}, {0, 5}},  // inside: tie between left and top goes left
  };
  for (const auto& c : cases) EXPECT_EQ(archNearestBorderPoint(box, c.in), c.want);
}

TEST(ArchAttach, CentreAttachedDiamondFacesTheOtherEnd) {
  const ArchDoc d = docOf(
      {shape("D", kBoxA, ArchShapeType::diamond), shape("B", Rect::fromLTRB(0, 200, 100, 260))},
      {conn("C1", "D", {50, 30}, "B", {50, 230})});
  expectPoints(routeOf(d), {{50, 60}, {50, 200}});  // the bounding box, not the diamond's tip
}

TEST(ArchBorderPoint, RayLeavesTheBoxAtAFinitePoint) {
  const ArchShape box = shape("A", kBoxA);
  const ArchShape thin = shape("T", Rect::fromLTRB(0, 0, 0.5, 100));
  const struct {
    const char* what;
    const ArchShape& s;
    Point towards, want;
  } cases[] = {
      {"right", box, {150, 30}, {100, 30}},
      {"corner ray", box, {100, 60}, {100, 60}},
      {"the centre itself: +x", box, {50, 30}, {100, 30}},
      {"tiny components on both axes", box, {50.0008, 30.0008}, {80, 60}},
      {"all but vertical", box, {50.0005, 31}, {50.015, 60}},
      {"box narrower than 2", thin, {10, 50}, {0.5, 50}},
      {"not a number", box, {std::nan(""), 0}, {100, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Point p = archBorderPoint(c.s, c.towards);
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_NEAR(p.x, c.want.x, 1e-9);
    EXPECT_NEAR(p.y, c.want.y, 1e-9);
    EXPECT_TRUE(onBorder(c.s.rect, p));
  }
}

// ---- slots --------------------------------------------------------------------------------------

TEST(ArchSlots, EndsSharingASideAreSpreadByTheirOtherEnds) {
  QList<ArchShape> shapes{shape("A", kBoxA), shape("P", Rect::fromCenter({300, -100}, 40, 40)),
                          shape("Q", Rect::fromCenter({300, 160}, 40, 40))};
  // Listed in the opposite order of their targets: the slots follow the targets, not the list.
  const ArchDoc d = docOf(shapes, {conn("C2", "A", {50, 30}, "Q", {300, 160}),
                                   conn("C1", "A", {50, 30}, "P", {300, -100})});
  // Margin min(0.18 · 60, 24) = 10.8, usable 38.4: slots at 10.8 + 9.6 and 10.8 + 28.8.
  EXPECT_NEAR(routeOf(d, 1).first().y, 20.4, 1e-12);
  EXPECT_NEAR(routeOf(d, 0).first().y, 39.6, 1e-12);
  EXPECT_EQ(routeOf(d, 1).first().x, 100);
  // Alone on its side, an end keeps its natural point.
  const ArchDoc single = docOf(shapes, {d.connectors[1]});
  EXPECT_EQ(routeOf(single).first(), (Point{100, 30}));
}

TEST(ArchSlots, ShortSideMarginAndEqualKeysByTag) {
  // Side 30 long: 0.18 · 30 leaves less than 24, so the margin is 3 and the usable length 24.
  const Rect shortBox = Rect::fromLTRB(0, 0, 100, 30);
  const ArchDoc d =
      docOf({shape("A", shortBox)}, {conn("C1", "A", {50, 15}, std::nullopt, {300, -50}),
                                     conn("C2", "A", {50, 15}, std::nullopt, {300, 80})});
  EXPECT_NEAR(routeOf(d, 0).first().y, 9, 1e-12);
  EXPECT_NEAR(routeOf(d, 1).first().y, 21, 1e-12);

  // Three ends with one key (the other end at y 30) are ordered C1#f, C1#t, C2#f.
  const ArchDoc tags =
      docOf({shape("A", kBoxA)}, {conn("C2", "A", {100, 30}, std::nullopt, {300, 30}),
                                  conn("C1", "A", {100, 10}, "A", {100, 50})});
  const ArchPoints c1 = routeOf(tags, 1);
  EXPECT_NEAR(c1.first().y, 10.8 + 38.4 / 6, 1e-12);
  EXPECT_NEAR(c1.last().y, 30, 1e-12);
  EXPECT_NEAR(routeOf(tags, 0).first().y, 10.8 + 5 * 38.4 / 6, 1e-12);
}

TEST(ArchSlots, OverrideMovesTheRouteButNotTheOrder) {
  QList<ArchShape> shapes{shape("A", kBoxA), shape("P", Rect::fromCenter({300, -100}, 40, 40)),
                          shape("Q", Rect::fromCenter({300, 160}, 40, 40))};
  const ArchDoc d = docOf(shapes, {conn("C1", "A", {50, 30}, "P", {300, -100}),
                                   conn("C2", "A", {50, 30}, "Q", {300, 160})});
  // P dragged below Q: its route follows the preview, its slot still reflects the document.
  const ArchShapeOverride preview = [](const ArchShape& s) {
    return s.id == QLatin1String("P") ? s.translated({0, 350}) : s;
  };
  const ArchConnGeometry g = archConnectorGeometry(d, d.connectors[0], preview);
  EXPECT_NEAR(g.points.first().y, 20.4, 1e-12);
  // The stored end stays where P was, so the end lands on the moved P's top, nearest to it.
  EXPECT_EQ(g.points.last(), (Point{300, 230}));
  EXPECT_EQ(archConnectorGeometries(d, preview)[0].points, g.points);
}

TEST(ArchSlots, EndsOnABoxNarrowerThanTwoStayOnIt) {
  const Rect tiny = Rect::fromLTRB(0, 0, 0.5, 40);
  const ArchDoc d =
      docOf({shape("T", tiny)}, {conn("C1", "T", {0.25, 20}, std::nullopt, {0, -300}),
                                 conn("C2", "T", {0.25, 20}, std::nullopt, {1, -300})});
  for (qsizetype i = 0; i < 2; ++i) {
    const Point start = routeOf(d, i).first();
    EXPECT_EQ(start.y, 0);
    EXPECT_TRUE(start.x >= 0 && start.x <= 0.5) << start.x;
  }
}

// ---- mended faults ------------------------------------------------------------------------------

TEST(ArchRouteMends, NearlyAlignedEndsStayExactAndOrthogonal) {
  const struct {
    const char* what;
    double dy;  // offset of the second box
    ArchShapeType type;
  } cases[] = {
      {"0.3 off: within the elbow threshold", 0.3, ArchShapeType::rect},
      {"1.5 off: the jog is shorter than 2", 1.5, ArchShapeType::rect},
      {"4 off", 4, ArchShapeType::rect},
      {"circles 0.3 off", 0.3, ArchShapeType::circle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Rect b = Rect::fromLTRB(200, c.dy, 300, 60 + c.dy);
    const ArchDoc d = docOf({shape("A", kBoxA, c.type), shape("B", b, c.type)},
                            {conn("C1", "A", {50, 30}, "B", {250, 30 + c.dy})});
    const ArchPoints r = routeOf(d);
    EXPECT_TRUE(axisAligned(r));
    EXPECT_EQ(r.first(), (Point{100, 30}));
    EXPECT_EQ(r.last(), (Point{200, b.center().y}));
    // The jog sits outside the stub: the route still enters B horizontally, 14 long.
    EXPECT_EQ(r[r.size() - 2], (Point{186, b.center().y}));
  }
}

TEST(ArchRouteMends, BendPointOffTheStubLineStillEntersThroughTheStub) {
  const Rect b = Rect::fromLTRB(50, 50, 150, 110);
  const struct {
    double midX;
    ArchPoints want;
  } cases[] = {
      // 3 off: the jog stays, 14 above the shape, and the route enters straight down.
      {103, {{0, -50}, {103, -50}, {103, 36}, {100, 36}, {100, 50}}},
      // 1.5 off: too short for a jog, the vertical run slides onto the stub's line.
      {101.5, {{0, -50}, {100, -50}, {100, 50}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.midX);
    const ArchDoc d = docOf({shape("B", b)},
                            {conn("C1", std::nullopt, {0, -50}, "B", {100, 50}, {{c.midX, -50}})});
    expectPoints(routeOf(d), c.want);
  }
}

TEST(ArchRouteMends, FreeEndIsReachedExactly) {
  // Left to itself the last point would be dropped for lying 1 from the elbow.
  const ArchDoc d = docOf({}, {conn("C1", std::nullopt, {0, 0}, std::nullopt, {100, 1})});
  expectPoints(routeOf(d), {{0, 0}, {100, 0}, {100, 1}});
  ASSERT_TRUE(archRouteArrowHead(routeOf(d)));
}

TEST(ArchRouteMends, CollapsedRoutesAreSafeForEveryConsumer) {
  const Rect circle = Rect::fromLTRB(0, 0, 100, 100);
  const ArchDoc d =
      docOf({shape("O", circle, ArchShapeType::circle)},
            {conn("C1", std::nullopt, {10, 10}, std::nullopt, {10, 10}),  // coincident free ends
             conn("C2", "O", {50, 0}, "O", {50, 0}),                      // both on the top pole
             conn("C3", std::nullopt, {0, 0}, std::nullopt, {0, 0}, {{50, 0}})});  // doubles back
  const Point want[] = {{10, 10}, {50, 0}, {0, 0}};
  for (qsizetype i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ArchConnGeometry g = archConnectorGeometry(d, d.connectors[i]);
    ASSERT_EQ(g.points.size(), 1);
    EXPECT_EQ(g.points[0], want[i]);
    EXPECT_EQ(g.labelPoint, want[i]);
    EXPECT_EQ(g.end(), want[i]);
    EXPECT_FALSE(archRouteArrowHead(g.points));
    EXPECT_EQ(g.path.bounds(), Rect::fromLTRB(want[i].x, want[i].y, want[i].x, want[i].y));
  }
  // And a route with no points at all.
  EXPECT_TRUE(arch::_roundedOrthoPath({}).isEmpty());
  EXPECT_EQ(arch::_labelPoint({}), (Point{}));
  EXPECT_EQ(ArchConnGeometry{}.end(), (Point{}));
  EXPECT_FALSE(archRouteArrowHead({}));
}

// ---- orthogonalisation --------------------------------------------------------------------------

TEST(OrthoPolyline, StraightensKeepingBothEnds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    ArchPoints in, want;
  } cases[] = {
      {"fewer than two points", {{3, 4}}, {{3, 4}}},
      {"a jog within 6 is projected away",
       {{0, 0}, {50, 3}, {50, 80}},
       {{0, 0}, {50, 0}, {50, 80}}},
      {"a jog beyond 6 keeps its corner",
       {{0, 0}, {50, 10}, {100, 10}},
       {{0, 0}, {50, 0}, {50, 10}, {100, 10}}},
      {"the last point is reached, not projected",
       {{0, 0}, {100, 3}},
       {{0, 0}, {100, 0}, {100, 3}}},
      {"a segment under 2 folds into its neighbours",
       {{0, 0}, {50, 0}, {50, 1}, {100, 1}, {100, 50}},
       {{0, 0}, {100, 0}, {100, 50}}},
      {"collinear and repeated points go",
       {{0, 0}, {20, 0}, {20, 0}, {60, 0}, {60, 40}},
       {{0, 0}, {60, 0}, {60, 40}}},
      {"points that are not finite are skipped",
       {{0, 0}, {nan, 5}, {40, 0}, {40, 30}},
       {{0, 0}, {40, 0}, {40, 30}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectPoints(orthoPolyline(c.in), c.want);
  }
}

TEST(OrthoPolyline, HandDrawnPathsComeOutAxisAligned) {
  QRandomGenerator rng(7);
  for (int trial = 0; trial < 500; ++trial) {
    ArchPoints in{{rng.bounded(100.0), rng.bounded(100.0)}};
    const int n = 2 + rng.bounded(12);
    for (int i = 1; i < n; ++i)  // a wandering pen: mostly small steps, sometimes big ones
      in.append(in.last() + Offset{rng.bounded(40.0) - 20, rng.bounded(40.0) - 20} *
                                (rng.bounded(4) == 0 ? 0.05 : 1.0));
    const ArchPoints out = orthoPolyline(in);
    SCOPED_TRACE(trial);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out.first(), in.first());
    if (in.last() != in.first()) {
      EXPECT_EQ(out.last(), in.last());
    }
    EXPECT_TRUE(axisAligned(out));
    for (qsizetype i = 0; i + 1 < out.size(); ++i) EXPECT_NE(out[i], out[i + 1]);
  }
}

namespace {

// Folding as it was first written: drop every redundant point, fold the first short segment
// that can fold, and start again from the beginning. Quadratic, but plainly right; the folding
// in use must give exactly what it gives.
bool sameLine(Point a, Point b, Point c) {
  return (a.y == b.y && b.y == c.y) || (a.x == b.x && b.x == c.x);
}

void foldByRescanning(ArchPoints& q, bool holdFirstLeg, bool holdLastLeg) {
  for (;;) {
    for (bool changed = true; changed;) {
      changed = false;
      for (qsizetype i = q.size() - 1; i >= 1; --i)
        if (q[i] == q[i - 1]) {
          q.removeAt(i);
          changed = true;
        }
      for (qsizetype j = q.size() - 2; j >= 1; --j)
        if (j + 1 < q.size() && sameLine(q[j - 1], q[j], q[j + 1])) {
          q.removeAt(j);
          changed = true;
        }
    }
    const qsizetype n = q.size();
    auto movable = [&](qsizetype i) {
      return i > 0 && i < n - 1 && !(holdFirstLeg && i == 1) && !(holdLastLeg && i == n - 2);
    };
    bool folded = false;
    for (qsizetype k = 0; k + 1 < n && !folded; ++k) {
      if (Offset::dist(q[k], q[k + 1]) >= 2) continue;
      const bool vertical = q[k].x == q[k + 1].x;
      auto setAxis = [vertical](Point& p, Point from) {
        (vertical ? p.y : p.x) = vertical ? from.y : from.x;
      };
      if (k + 2 < n && movable(k + 1) && movable(k + 2)) {
        setAxis(q[k + 2], q[k]);
        setAxis(q[k + 1], q[k]);
        folded = true;
      } else if (k >= 1 && movable(k) && movable(k - 1)) {
        setAxis(q[k - 1], q[k + 1]);
        setAxis(q[k], q[k + 1]);
        folded = true;
      }
    }
    if (!folded) return;
  }
}

// An axis-aligned route of small steps on a coarse grid: many segments under 2, repeated
// points, steps back along the same line and cascades of folds.
ArchPoints randomRoute(QRandomGenerator& rng) {
  ArchPoints q{{static_cast<double>(rng.bounded(5)), static_cast<double>(rng.bounded(5))}};
  const int n = 1 + rng.bounded(40);
  bool horizontal = rng.bounded(2) == 0;
  for (int i = 1; i < n; ++i) {
    const double step = rng.bounded(4) == 0 ? rng.bounded(-12, 13) : rng.bounded(-2, 3) * 0.5;
    Point p = q.last();
    (horizontal ? p.x : p.y) += step;
    q.append(p);
    if (rng.bounded(5) != 0) horizontal = !horizontal;
  }
  return q;
}

}  // namespace

TEST(FoldShortSegments, FoldsAsRescanningFromTheStartWould) {
  QRandomGenerator rng(29);
  for (int trial = 0; trial < 40000; ++trial) {
    const ArchPoints in = randomRoute(rng);
    const bool holdFirst = rng.bounded(2) == 0, holdLast = rng.bounded(2) == 0;
    ArchPoints want = in, got = in;
    foldByRescanning(want, holdFirst, holdLast);
    arch::foldShortSegments(got, holdFirst, holdLast);
    ASSERT_EQ(got, want) << "trial " << trial << " holds " << holdFirst << holdLast;
  }
}

TEST(FoldShortSegments, StaircaseOfUnitStepsFoldsToItsEnds) {
  ArchPoints stairs;
  for (int i = 0; i < 3001; ++i) stairs.append({std::floor((i + 1) / 2.0), std::floor(i / 2.0)});
  ArchPoints want = stairs;
  foldByRescanning(want, false, false);
  const ArchPoints got = orthoPolyline(stairs);
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.first(), stairs.first());
  EXPECT_EQ(got.last(), stairs.last());
  EXPECT_TRUE(axisAligned(got));
}

// ---- generated documents ------------------------------------------------------------------------

namespace {

// A document of every shape kind and size (some under 2 wide) with connectors of every kind of
// end: attached at the centre or on a side, to round shapes, to the same shape at both ends, to
// deleted shapes, free, with and without bend points near the stubs' lines.
ArchDoc generatedDoc(quint32 seed) {
  QRandomGenerator rng(seed);
  ArchDoc d;
  const ArchShapeType types[] = {ArchShapeType::rect,    ArchShapeType::circle,
                                 ArchShapeType::ellipse, ArchShapeType::diamond,
                                 ArchShapeType::server,  ArchShapeType::text};
  const int shapes = 4 + rng.bounded(12);
  for (int i = 0; i < shapes; ++i) {
    const double w = rng.bounded(8) == 0 ? rng.bounded(2.0) : 10 + rng.bounded(150.0);
    const double h = rng.bounded(8) == 0 ? rng.bounded(2.0) : 10 + rng.bounded(100.0);
    // Coarse positions make shapes share rows and columns, so nearly aligned routes are common.
    const Rect r = Rect::fromLTWH(rng.bounded(40) * 25 + rng.bounded(3) * 0.3,
                                  rng.bounded(30) * 25 + rng.bounded(3) * 0.3, w, h);
    d.shapes.append(shape(qPrintable(QStringLiteral("S%1").arg(i)), r, types[rng.bounded(6)]));
  }
  auto endOn = [&](std::optional<QString>& id, Point& p) {
    const int kind = rng.bounded(6);
    if (kind == 0) {  // free
      p = {rng.bounded(1000.0), rng.bounded(800.0)};
      return;
    }
    if (kind == 1) {  // a shape that has been deleted
      id = QStringLiteral("gone");
      p = {rng.bounded(1000.0), rng.bounded(800.0)};
      return;
    }
    const ArchShape& s = d.shapes[rng.bounded(static_cast<int>(d.shapes.size()))];
    id = s.id;
    p = kind == 2 ? s.rect.center()
                  : archNearestBorderPoint(s, {s.rect.left + rng.bounded(1.2) * s.rect.width(),
                                               s.rect.top + rng.bounded(1.2) * s.rect.height()});
  };
  const int connectors = 1 + rng.bounded(25);
  for (int i = 0; i < connectors; ++i) {
    ArchConnector c;
    c.id = QStringLiteral("C%1").arg(i);
    endOn(c.fromId, c.from);
    if (rng.bounded(10) == 0) {
      c.toId = c.fromId;
      c.to = c.from;
    } else {
      endOn(c.toId, c.to);
    }
    if (rng.bounded(3) == 0) {
      Point at = c.from;
      for (int m = rng.bounded(1, 4); m > 0; --m) {
        at = rng.bounded(2) == 0 ? Point{at.x + rng.bounded(200.0) - 100, at.y + rng.bounded(4.0)}
                                 : Point{at.x + rng.bounded(4.0), at.y + rng.bounded(200.0) - 100};
        c.mids.append(at);
      }
    }
    d.connectors.append(c);
  }
  return d;
}

}  // namespace

TEST(ArchRouteInvariants, GeneratedDocuments) {
  for (quint32 seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    const ArchDoc d = generatedDoc(seed);
    const QList<ArchConnGeometry> all = archConnectorGeometries(d);
    ASSERT_EQ(all.size(), d.connectors.size());
    for (qsizetype i = 0; i < d.connectors.size(); ++i) {
      const ArchConnector& c = d.connectors[i];
      const ArchPoints& r = all[i].points;
      SCOPED_TRACE(c.id.toStdString());
      EXPECT_EQ(archConnectorGeometry(d, c).points, r);
      ASSERT_FALSE(r.isEmpty());
      for (const Point& p : r) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
      EXPECT_TRUE(axisAligned(r));
      for (qsizetype k = 0; k + 1 < r.size(); ++k) EXPECT_NE(r[k], r[k + 1]);
      const ArchShape* from = d.shapeById(c.fromId);
      const ArchShape* to = d.shapeById(c.toId);
      if (from)
        EXPECT_TRUE(onBorder(from->rect, r.first())) << r.first().x << "," << r.first().y;
      else
        EXPECT_EQ(r.first(), c.from);
      if (to)
        EXPECT_TRUE(onBorder(to->rect, r.last())) << r.last().x << "," << r.last().y;
      else
        EXPECT_EQ(r.last(), c.to);
      EXPECT_EQ(all[i].labelPoint, arch::_labelPoint(r));
    }
  }
}

// Many ends crowded on the sides of a few boxes, their other ends on a coarse grid so that keys
// tie and the tags decide, with ids that are prefixes of each other, sort below "#", repeat, or
// lie outside the basic plane: routing all at once, a few at once (copies and overrides among
// them) and one by one give the same routes.
TEST(ArchRouteInvariants, CrowdedSidesWithAwkwardIdsRouteAsOneByOne) {
  const QStringList ids{QString(),
                        QStringLiteral("C"),
                        QStringLiteral("C1"),
                        QStringLiteral("C10"),
                        QStringLiteral("C1!"),
                        QStringLiteral("C1\""),
                        QStringLiteral("C1#"),
                        QStringLiteral("C1#f"),
                        QStringLiteral(" "),
                        QStringLiteral("é"),
                        QString::fromUcs4(U"\U0001F600"),
                        QString(QChar(0xFFFF)),
                        QStringLiteral("D2"),
                        QStringLiteral("D20")};
  for (quint32 seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    QRandomGenerator rng(seed);
    ArchDoc d;
    const int shapes = 1 + rng.bounded(3);
    for (int i = 0; i < shapes; ++i) {
      d.shapes.append(shape(qPrintable(QStringLiteral("S%1").arg(i)),
                            Rect::fromLTWH(i * 300.0, 0, 80 + rng.bounded(3) * 40, 60),
                            rng.bounded(6) == 0 ? ArchShapeType::circle : ArchShapeType::rect));
    }
    const int connectors = 1 + rng.bounded(40);
    for (int i = 0; i < connectors; ++i) {
      const ArchShape& a = d.shapes[rng.bounded(shapes)];
      ArchConnector c;
      c.id = ids[rng.bounded(ids.size())];
      c.fromId = a.id;
      c.from = rng.bounded(2) ? a.rect.center() : a.rect.topRight();
      if (rng.bounded(3) == 0) {
        const ArchShape& b = d.shapes[rng.bounded(shapes)];
        c.toId = b.id;
        c.to = b.rect.center();
      } else {
        c.to = {rng.bounded(5) * 150.0 - 150, rng.bounded(5) * 100.0 - 200};
      }
      d.connectors.append(c);
    }
    const QList<ArchConnGeometry> all = archConnectorGeometries(d);
    for (qsizetype i = 0; i < d.connectors.size(); ++i)
      ASSERT_EQ(all[i].points, archConnectorGeometry(d, d.connectors[i]).points) << i;
    // Some connectors at once, one of them edited and the first shape dragged.
    const ArchShapeOverride drag = [&](const ArchShape& s) {
      return s.id == d.shapes[0].id ? s.translated({37, -21}) : s;
    };
    QList<ArchConnector> some;
    for (qsizetype i = 0; i < d.connectors.size(); i += 2) some.append(d.connectors[i]);
    some.first().from = some.first().from + Offset{3, 9};
    const QList<ArchConnGeometry> few = archConnectorGeometriesOf(d, some, drag);
    const QList<ArchConnGeometry> allDragged = archConnectorGeometries(d, drag);
    for (qsizetype k = 0; k < some.size(); ++k) {
      ASSERT_EQ(few[k].points, archConnectorGeometry(d, some[k], drag).points) << k;
      if (k > 0) {
        ASSERT_EQ(few[k].points, allDragged[2 * k].points) << k;
      }
    }
  }
}

// ---- routes keep their rules when the shapes move -----------------------------------------------

namespace {

// The outward normal of the side of `box` that p lies on, away from its corners; none when p is
// not on the border or sits on a corner.
std::optional<Offset> sideNormal(const Rect& box, Point p) {
  const bool inX = p.x > box.left + 0.25 && p.x < box.right - 0.25;
  const bool inY = p.y > box.top + 0.25 && p.y < box.bottom - 0.25;
  if (p.x == box.left && inY) return Offset{-1, 0};
  if (p.x == box.right && inY) return Offset{1, 0};
  if (p.y == box.top && inX) return Offset{0, -1};
  if (p.y == box.bottom && inX) return Offset{0, 1};
  return std::nullopt;
}

bool touches(Point a, Point b, const Rect& box) {
  return std::max(a.x, b.x) >= box.left && std::min(a.x, b.x) <= box.right &&
         std::max(a.y, b.y) >= box.top && std::min(a.y, b.y) <= box.bottom;
}

Offset unit(Point a, Point b) {
  const Offset d = b - a;
  const double l = d.distance();
  return l > 0 ? d / l : Offset{};
}

// The rules a connector between two boxes keeps, each checked on its own terms: horizontal and
// vertical segments only; it leaves `from` at right angles out of a side, away from the corners,
// and enters `to` the same way, its last segment pointing into it (where the arrowhead is drawn);
// no other segment touches either box.
::testing::AssertionResult keepsTheRules(const ArchPoints& r, const Rect& from, const Rect& to) {
  if (r.size() < 2) return ::testing::AssertionFailure() << "a route of " << r.size() << " points";
  if (!axisAligned(r)) return ::testing::AssertionFailure() << "a slanted segment";
  const qsizetype n = r.size();
  const std::optional<Offset> out = sideNormal(from, r.first());
  const std::optional<Offset> in = sideNormal(to, r.last());
  if (!out) return ::testing::AssertionFailure() << "does not start on a side of its shape";
  if (!in) return ::testing::AssertionFailure() << "does not end on a side of its shape";
  if (unit(r[0], r[1]) != *out) return ::testing::AssertionFailure() << "leaves along its side";
  if (unit(r[n - 2], r[n - 1]) != -*in)
    return ::testing::AssertionFailure() << "arrives along its side, arrow not pointing in";
  for (qsizetype i = 0; i + 1 < n; ++i) {
    if (i > 0 && touches(r[i], r[i + 1], from))
      return ::testing::AssertionFailure() << "segment " << i << " runs through its start shape";
    if (i + 2 < n && touches(r[i], r[i + 1], to))
      return ::testing::AssertionFailure() << "segment " << i << " runs through its end shape";
  }
  return ::testing::AssertionSuccess();
}

std::string describe(const ArchPoints& r) {
  std::string s;
  for (const Point& p : r) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return s;
}

}  // namespace

TEST(ArchRouteRules, AConnectorDrawnSoundlyStaysSoundWhereverItsTargetGoes) {
  // Drawn as one straight segment from the right side of A to the left side of B.
  const ArchConnector drawn = conn("C1", "A", {100, 30}, "B", {200, 30});
  const struct {
    const char* what;
    Rect b;
    qsizetype bends;
  } cases[] = {
      {"where it was drawn", Rect::fromLTRB(200, 0, 300, 60), 0},
      {"straight below", Rect::fromLTRB(0, 200, 100, 260), 0},
      {"below and to the left", Rect::fromLTRB(-50, 150, 50, 210), 0},
      {"just below, overlapping it across", Rect::fromLTRB(30, 80, 130, 140), 0},
      {"above", Rect::fromLTRB(0, -200, 100, -140), 0},
      {"behind it on the left", Rect::fromLTRB(-300, 0, -200, 60), 0},
      {"below and far to the right", Rect::fromLTRB(300, 300, 400, 360), 1},
      // Its stored end now lies over B's top: the elbow into it keeps the rules and stays.
      {"resized to reach under it", Rect::fromLTRB(50, 100, 300, 160), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ArchDoc d = docOf({shape("A", kBoxA), shape("B", c.b)}, {drawn});
    const ArchPoints r = routeOf(d);
    EXPECT_TRUE(keepsTheRules(r, kBoxA, c.b)) << describe(r);
    EXPECT_EQ(r.size() - 2, c.bends) << describe(r);
    // The drag preview shows the same route before the move is stored.
    const ArchDoc before =
        docOf({shape("A", kBoxA), shape("B", Rect::fromLTRB(200, 0, 300, 60))}, {drawn});
    const ArchShapeOverride preview = [&](const ArchShape& s) {
      if (s.id != QLatin1String("B")) return s;
      ArchShape moved = s;
      moved.rect = c.b;
      return moved;
    };
    EXPECT_EQ(archConnectorGeometry(before, drawn, preview).points, r);
    EXPECT_EQ(archConnectorGeometries(before, preview)[0].points, r);
  }
}

TEST(ArchRouteRules, EveryConnectorOfADiagramStaysSoundAfterAnyMove) {
  // Boxes on a coarse grid with room between them, joined at random, then one of them put
  // somewhere else: whatever the user drew and wherever the box went, every route keeps the
  // rules, and the routes of the document at once are those of each connector alone.
  for (quint32 seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE(seed);
    QRandomGenerator rng(seed);
    ArchDoc d;
    QSet<int> cells;
    const int boxes = 3 + rng.bounded(6);
    while (d.shapes.size() < boxes) {
      const int cell = rng.bounded(48);
      if (cells.contains(cell)) continue;
      cells.insert(cell);
      const double w = 40 + rng.bounded(100.0), h = 30 + rng.bounded(60.0);
      d.shapes.append(shape(qPrintable(QStringLiteral("S%1").arg(cell)),
                            Rect::fromLTWH((cell % 8) * 220.0 + rng.bounded(20.0),
                                           (cell / 8) * 200.0 + rng.bounded(20.0), w, h),
                            rng.bounded(5) == 0 ? ArchShapeType::circle : ArchShapeType::rect));
    }
    for (int i = 0; i < 15; ++i) {
      const ArchShape& a = d.shapes[rng.bounded(boxes)];
      const ArchShape& b = d.shapes[rng.bounded(boxes)];
      if (a.id == b.id) continue;
      const auto onBorderOf = [&](const ArchShape& s) {
        return rng.bounded(3) == 0
                   ? s.rect.center()
                   : archNearestBorderPoint(s, {s.rect.left + rng.bounded(1.0) * s.rect.width(),
                                                s.rect.top + rng.bounded(1.0) * s.rect.height()});
      };
      d.connectors.append(conn(qPrintable(QStringLiteral("C%1").arg(i)), qPrintable(a.id),
                               onBorderOf(a), qPrintable(b.id), onBorderOf(b)));
    }
    // One box to a free cell of its own.
    int cell = rng.bounded(48);
    while (cells.contains(cell)) cell = rng.bounded(48);
    ArchShape& moved = d.shapes[rng.bounded(boxes)];
    moved.rect = Rect::fromLTWH((cell % 8) * 220.0 + rng.bounded(20.0),
                                (cell / 8) * 200.0 + rng.bounded(20.0), moved.rect.width(),
                                moved.rect.height());
    const QList<ArchConnGeometry> all = archConnectorGeometries(d);
    for (qsizetype i = 0; i < d.connectors.size(); ++i) {
      const ArchConnector& c = d.connectors[i];
      SCOPED_TRACE(c.id.toStdString());
      const ArchPoints r = archConnectorGeometry(d, c).points;
      EXPECT_EQ(all[i].points, r);
      EXPECT_TRUE(keepsTheRules(r, d.shapeById(c.fromId)->rect, d.shapeById(c.toId)->rect))
          << describe(r);
    }
  }
}

TEST(ArchRouteRules, ARouteThatKeepsTheRulesIsLeftAsStored) {
  // The user's own bend points, and the stubs and elbow of a route without them, stay as they
  // are while they keep the rules, though fewer bends would do.
  const ArchDoc bent =
      docOf({shape("A", kBoxA), shape("B", Rect::fromLTRB(200, 200, 300, 260))},
            {conn("C1", "A", {100, 30}, "B", {250, 200}, {{150, 30}, {150, 100}, {250, 100}})});
  expectPoints(routeOf(bent), {{100, 30}, {150, 30}, {150, 100}, {250, 100}, {250, 200}});
  const ArchDoc elbow = docOf({shape("A", kBoxA), shape("B", Rect::fromLTRB(200, 100, 300, 160))},
                              {conn("C1", "A", {100, 30}, "B", {200, 130})});
  expectPoints(routeOf(elbow), {{100, 30}, {186, 30}, {186, 130}, {200, 130}});
  // Bend points a little closer to the shapes than the stubs this program draws: up out of A's
  // top, across and down 13 into B's top, which takes the arrowhead.
  const ArchDoc close = docOf({shape("A", kBoxA), shape("B", Rect::fromLTRB(200, -7, 300, 53))},
                              {conn("C1", "A", {50, 0}, "B", {250, -7}, {{50, -20}, {250, -20}})});
  expectPoints(routeOf(close), {{50, 0}, {50, -20}, {250, -20}, {250, -7}});
}

TEST(ArchRouteRules, WhereNoRouteCanKeepThemTheStoredOneIsDrawn) {
  // A box inside another: every way out of the inner one crosses the outer one.
  const Rect frame = Rect::fromLTRB(0, 0, 400, 300);
  const Rect inner = Rect::fromLTRB(100, 100, 200, 160);
  const ArchConnector c = conn("C1", "I", {200, 130}, "F", {400, 130});
  const ArchDoc d = docOf({shape("F", frame), shape("I", inner)}, {c});
  expectPoints(routeOf(d), {{200, 130}, {400, 130}});
}

// ---- symbols are met at their leads -------------------------------------------------------------

TEST(ArchLeads, ConnectorsToASymbolEndOnItsLeads) {
  ArchShape breaker = shape("Q", Rect::fromLTWH(200, 200, 40, 80), ArchShapeType::symbol);
  breaker.symbolId = QStringLiteral("qf-brk");
  ArchShape earth = shape("E", Rect::fromLTWH(500, 200, 40, 40), ArchShapeType::symbol);
  earth.symbolId = QStringLiteral("pe-ground");
  ArchShape unknown = shape("U", Rect::fromLTWH(800, 200, 40, 40), ArchShapeType::symbol);
  unknown.symbolId = QStringLiteral("no-such-symbol");
  const Rect above = Rect::fromLTWH(150, 0, 140, 60);
  const Rect beside = Rect::fromLTWH(0, 220, 60, 40);
  // The leads of the breaker are the middles of its top and bottom; the earth has one on top.
  const Point topLead{220, 200}, bottomLead{220, 280}, earthLead{520, 200};
  const struct {
    const char* what;
    ArchConnector c;
    Point end;  // where the route meets the symbol
  } cases[] = {
      {"stored at the centre, the other end above", conn("C1", "P", {220, 30}, "Q", {220, 240}),
       topLead},
      {"stored at the centre, the other end beside and below",
       conn("C2", "Q", {220, 240}, std::nullopt, {40, 400}), bottomLead},
      {"stored on the side of its box", conn("C3", "L", {60, 240}, "Q", {200, 270}), bottomLead},
      {"a symbol of a single lead", conn("C4", "L", {30, 220}, "E", {540, 225}), earthLead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ArchDoc d =
        docOf({shape("P", above), shape("L", beside), breaker, earth, unknown}, {c.c});
    const ArchPoints r = routeOf(d);
    const bool symbolAtStart = c.c.fromId == QStringLiteral("Q");
    EXPECT_EQ(symbolAtStart ? r.first() : r.last(), c.end) << describe(r);
    EXPECT_TRUE(axisAligned(r));
    // The wire runs on straight from the lead: up out of a top lead, down out of a bottom one.
    const Point next = symbolAtStart ? r[1] : r[r.size() - 2];
    EXPECT_EQ(next.x, c.end.x) << describe(r);
    EXPECT_EQ(next.y < c.end.y, c.end.y == 200) << describe(r);
  }
  // Several wires on one lead all end on it, and an end dragged near the symbol lands on a lead.
  const ArchDoc two = docOf(
      {shape("P", above), shape("L", beside), breaker},
      {conn("C1", "P", {200, 30}, "Q", {220, 240}), conn("C2", "P", {260, 30}, "Q", {220, 240})});
  EXPECT_EQ(routeOf(two, 0).last(), topLead);
  EXPECT_EQ(routeOf(two, 1).last(), topLead);
  EXPECT_EQ(archNearestBorderPoint(breaker, {245, 270}), bottomLead);
  // Without a library entry the symbol is met on its box, as any shape.
  EXPECT_EQ(archNearestBorderPoint(unknown, {845, 220}), (Point{840, 220}));
}
