// Dependency arrows of the bar and circular views: route shapes, corridor fan-out, the user's
// route offset, skipped dependencies, distances and the nearest-route hit tests.
#include "layout/dep_routes.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <cmath>
#include <limits>

#include "layout/angles.h"
#include "layout_docs.h"

namespace {

using layout_docs::act;
using layout_docs::dep;
using layout_docs::doc;

using Points = std::vector<geom::Point>;

// Two pixels per degree from x 210; three single-slot lanes 58 apart, bar centres at y 219,
// 277 and 335.
constexpr geom::Size kView{986, 800};

// The layout is built from the same document and is gone when this returns, so the tests read
// coordinates the routes carry themselves.
QList<BarDepRoute> barRoutes(const Project& p, geom::Size size = kView) {
  return buildBarDepRoutes(p, BarLayout(p, size));
}

// Route n of a corridor moves by 6 times n/2 rounded up, odd n to the negative side and even n to
// the positive: n = 3 gives -12, n = 4 gives 12. The first route keeps the middle.
TEST(FanOffset, AlternatesAroundTheCorridorInSixPixelSteps) {
  const double expected[] = {0, -6, 6, -12, 12, -18, 18};
  for (int n = 0; n < 7; ++n) EXPECT_EQ(fanOffset(n), expected[n]) << n;
}

// Actions without links, and a document without actions, give an empty list. A hit test on an
// empty list returns null however wide the reach.
TEST(BarDepRoutes, NothingToRouteOrHit) {
  const Project p = doc({act("A", 0, 10), act("B", 20, 10, 1)});
  EXPECT_TRUE(barRoutes(p).isEmpty());
  EXPECT_TRUE(barRoutes(doc({})).isEmpty());
  EXPECT_EQ(hitBarDep({}, {0, 0}, 100), nullptr);
  EXPECT_EQ(hitArcDep({}, {0, 0}, 100), nullptr);
}

TEST(BarDepRoutes, ElbowsBetweenNeighbouringLanesFanOutAroundTheMidline) {
  // Successors in (lane, start, id) order: S2, S1, S3.
  const Project p = doc({act("P", 0, 20), act("S1", 100, 10, 1, -1, {dep("P", "S1")}),
                         act("S2", 50, 10, 1, -1, {dep("P", "S2")}),
                         act("S3", 150, 10, 1, -1, {dep("P", "S3")})});
  const QList<BarDepRoute> routes = barRoutes(p);
  ASSERT_EQ(routes.size(), 3);
  EXPECT_EQ(routes[0].key(), QStringLiteral("P->S2"));
  // Halfway between the bar centres of lanes 0 and 1, so 248. The fan index counts routes in the
  // order they are built, which is why S2, starting earliest, stays on it and S1 gets -6.
  const double midline = (219 + 277) / 2.0;
  const double runs[] = {midline, midline - 6, midline + 6};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(routes[i].points[1].y, runs[i]) << i;
  const BarDepRoute& r = routes[0];
  // P covers x 210 to 250, hence 241. S2 starts at 310 and the arrow lands 14 inside it, at 324.
  // Vertically the route starts 11 below the bar centre at 219.
  EXPECT_EQ(r.points, (Points{{241, 230}, {241, midline}, {324, midline}, {324, 265}}))
      << "leaves 9 inside the predecessor's end, stops 3 above the successor";
  EXPECT_EQ(r.tip, (geom::Point{324, 265}));
  EXPECT_EQ(r.tipDir, (geom::Offset{0, 1}));
  EXPECT_EQ(r.labelPos, (geom::Point{(241 + 324) / 2.0, midline}));
  EXPECT_EQ(r.axis, RouteAxis::vertical);
  EXPECT_EQ(r.runLength, 83);
  EXPECT_EQ(r.chipGap, 10);
  // The alternative anchor lies 6 right of the tip, at the height of the run.
  EXPECT_EQ(r.altLabelAnchor, (geom::Point{330, midline}));
}

TEST(BarDepRoutes, UpwardElbowAndStartTypesLeaveFromTheBarsStart) {
  // The link's own offset of 5 moves the horizontal run from the midline at 248 down to 253. T
  // starts at x 410, so the tip is at 424, and it stops 12 below the bar centre because the arrow
  // comes from underneath.
  const Project p =
      doc({act("P", 40, 20, 1), act("T", 100, 10, 0, -1, {dep("P", "T", DepType::ss, 5)})});
  const QList<BarDepRoute> routes = barRoutes(p);
  ASSERT_EQ(routes.size(), 1);
  // From lane 1 (y 277) up to lane 0 (y 219): SS leaves 9 inside the start at x 290 + 9.
  EXPECT_EQ(routes[0].points, (Points{{299, 266}, {299, 253}, {424, 253}, {424, 231}}));
  EXPECT_EQ(routes[0].tipDir, (geom::Offset{0, -1}));
}

// P covers x 210 to 410. Ends stay 2 clear of the bars: FS leaves at 412 and reaches a bar
// starting at 510 at 508. The overlapping successor covers 310 to 330, so its arrow ends at 332,
// pointing left. SS leaves at 208, just before P's start.
TEST(BarDepRoutes, SameRowRoutesRunAlongTheRow) {
  struct Case {
    const char* what;
    Action successor;
    DepType type;
    Points points;
    geom::Offset tipDir;
  } cases[] = {
      {"FS ahead", act("T", 150, 10), DepType::fs, {{412, 219}, {508, 219}}, {1, 0}},
      // The successor starts before the predecessor ends: the tip comes in from its right.
      {"FS overlapping", act("T", 50, 10), DepType::fs, {{412, 219}, {332, 219}}, {-1, 0}},
      {"SS", act("T", 150, 10), DepType::ss, {{208, 219}, {508, 219}}, {1, 0}},
  };
  for (Case& c : cases) {
    c.successor.deps = {dep("P", "T", c.type)};
    const QList<BarDepRoute> routes = barRoutes(doc({act("P", 0, 100), c.successor}));
    ASSERT_EQ(routes.size(), 1) << c.what;
    const BarDepRoute& r = routes[0];
    EXPECT_EQ(r.points, c.points) << c.what;
    EXPECT_EQ(r.tip, c.points.back()) << c.what;
    EXPECT_EQ(r.tipDir, c.tipDir) << c.what;
    // The axis is the direction in which a route offset moves the run, not the direction of the
    // run: this one lies flat and moves in y.
    EXPECT_EQ(r.axis, RouteAxis::vertical) << c.what;
    EXPECT_EQ(r.chipGap, 8) << c.what;
    EXPECT_EQ(r.runLength, std::abs(c.points[1].x - c.points[0].x)) << c.what;
    // The label sits 18 above the row's centre, at 219 - 18 = 201.
    EXPECT_EQ(r.labelPos, (geom::Point{(c.points[0].x + c.points[1].x) / 2, 201})) << c.what;
    EXPECT_EQ(r.altLabelAnchor, (geom::Point{c.points[1].x + 6, 201})) << c.what;
  }
}

TEST(BarDepRoutes, SameRowCorridorFansAndTheOffsetShiftsTheRun) {
  // T's link is first in the corridor and moves by its own offset of 4 alone. U's is second and
  // moves by the fan step of -6 alone; T's offset does not carry over to it.
  const Project p = doc({act("P", 0, 20), act("T", 50, 10, 0, -1, {dep("P", "T", DepType::fs, 4)}),
                         act("U", 80, 10, 0, -1, {dep("P", "U")})});
  const QList<BarDepRoute> routes = barRoutes(p);
  ASSERT_EQ(routes.size(), 2);
  EXPECT_EQ(routes[0].points[0].y, 219 + 4);
  EXPECT_EQ(routes[1].points[0].y, 219 - 6);
}

// A predecessor near the right end of lane 0, its successor in lane 2, lane 1 in between.
Project detour(double routeOffset, double predecessorStart) {
  // T starts at 320°, which puts the tip at x 210 + 640 + 14 = 864. M1 and M2 cover 410 to 450 and
  // 610 to 650 in the lane to be passed. The predecessor's start decides on which side the long
  // leg fits.
  return doc({act("P", predecessorStart, 40), act("M1", 100, 20, 1), act("M2", 200, 20, 1),
              act("T", 320, 10, 2, -1, {dep("P", "T", DepType::fs, routeOffset)})});
}

TEST(BarDepRoutes, DetoursPassTheLanesBetweenOnTheRightOrElseOnTheLeft) {
  struct Case {
    const char* what;
    double offset;
    double start;
    double x;
  } cases[] = {
      // Right of the predecessor's end at 890 would be 918, past 986 - 72: turn left of M1.
      {"turns left", 0, 300, 410 - 28},
      {"an offset moves it further left", 10, 300, 410 - 28 - 10},
      // From a predecessor at 40..80 the leg passes right of the tip at 864.
      {"right of everything", 0, 40, 864 + 28},
      {"offset on the right", 10, 40, 864 + 28 + 10},
  };
  for (const Case& c : cases) {
    const QList<BarDepRoute> routes = barRoutes(detour(c.offset, c.start));
    ASSERT_EQ(routes.size(), 1) << c.what;
    const BarDepRoute& r = routes[0];
    // The x where the route leaves: 9 inside the predecessor's end, so 881 for a start of 300 and
    // 361 for a start of 40.
    const double vx = 210 + 2 * (c.start + 40) - 9;
    // Down out of the bar, along the gap below lane 0, past lane 1 on the long leg, back along the
    // gap above lane 2, and 3 down into the tip. Both horizontal runs stay between lanes, so they
    // cross no bar.
    EXPECT_EQ(r.points,
              (Points{{vx, 230}, {vx, 242}, {c.x, 242}, {c.x, 320}, {864, 320}, {864, 323}}))
        << c.what;
    // The offset moves the long vertical leg sideways, so the axis is horizontal here.
    EXPECT_EQ(r.axis, RouteAxis::horizontal) << c.what;
    EXPECT_EQ(r.runLength, std::numeric_limits<double>::infinity()) << c.what;
    EXPECT_EQ(r.chipGap, 0) << c.what;
    EXPECT_EQ(r.altLabelAnchor, (geom::Point{0, 0})) << c.what;
    // The label sits 10 above the lower run at y 320, midway between the leg and the tip.
    EXPECT_EQ(r.labelPos, (geom::Point{(c.x + 864) / 2, 310})) << c.what;
  }
}

TEST(BarDepRoutes, NeighboursAreCountedAmongTheDrawnLanes) {
  // Lanes 0 and 2 only, lane 1 hidden: they are neighbours, so the route is an elbow.
  Project p = doc({act("P", 0, 20), act("T", 100, 10, 2, -1, {dep("P", "T")})});
  p.keepEmptyLanes = false;
  const QList<BarDepRoute> routes = barRoutes(p);
  ASSERT_EQ(routes.size(), 1);
  EXPECT_EQ(routes[0].points.size(), 4u);
  // The same document serves both checks: barRoutes builds a new layout on each call, so the
  // changed flag takes effect.
  p.keepEmptyLanes = true;
  EXPECT_EQ(barRoutes(p)[0].points.size(), 6u) << "with lane 1 drawn it is a detour";
}

TEST(BarDepRoutes, DependenciesWithoutPredecessorAreSkipped) {
  const Project p =
      doc({act("A", 0, 10, 0, -1, {dep("ghost", "A"), dep("A", "A")}), act("B", 50, 10, 1)});
  const QList<BarDepRoute> routes = barRoutes(p);
  ASSERT_EQ(routes.size(), 1) << "only the missing one; a self dependency is still an arrow";
  EXPECT_EQ(routes[0].key(), QStringLiteral("A->A"));
}

TEST(BarDepRoutes, GeneratedDocumentsRouteWithAxisAlignedSegmentsEndingAtTheTip) {
  // The seeds are fixed, so a failure can be repeated, and the trace names the seed it came from.
  for (quint32 seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    const Project p = layout_docs::generated(seed);
    const QList<BarDepRoute> routes = barRoutes(p, {1280, 900});
    for (const BarDepRoute& r : routes) {
      ASSERT_GE(r.points.size(), 2u);
      for (size_t i = 1; i < r.points.size(); ++i) {
        const geom::Point a = r.points[i - 1];
        const geom::Point b = r.points[i];
        // Compared without tolerance: neighbouring points have to share the very same x or y, not
        // merely nearly the same.
        EXPECT_TRUE(a.x == b.x || a.y == b.y)
            << r.key().toStdString() << " segment " << i << ": (" << a.x << "," << a.y << ") to ("
            << b.x << "," << b.y << ")";
      }
      EXPECT_EQ(r.tip, r.points.back());
      // The sum alone would accept (0.5, 0.5). Together with the product being 0 it leaves just
      // the four directions along the axes.
      EXPECT_EQ(std::abs(r.tipDir.x) + std::abs(r.tipDir.y), 1);
      EXPECT_EQ(r.tipDir.x * r.tipDir.y, 0);
    }
  }
}

// --- circular view -------------------------------------------------------------------------------

constexpr geom::Size kDial{800, 800};  // centre (400, 418)

QList<ArcDepRoute> arcRoutes(const Project& p) {
  return buildArcDepRoutes(p, CircularLayout(p, kDial));
}

TEST(ArcDepRoutes, FarRoutesRunOutsideAllRingsCountingRawLaneNumbers) {
  // Lanes 0 and 2 differ by 2, so the route counts as far although the two rings are adjacent. The
  // bar view decides the other way and counts drawn lanes.
  Project p = doc({act("P", 0, 40, 0), act("T", 100, 20, 2, -1, {dep("P", "T")})});
  p.keepEmptyLanes = false;  // lane 1 hidden: two rings 56 apart
  const QList<ArcDepRoute> routes = arcRoutes(p);
  ASSERT_EQ(routes.size(), 1);
  const ArcDepRoute& r = routes[0];
  EXPECT_EQ(r.r0, 58);
  EXPECT_EQ(r.r1, 114);
  // The arc runs 24 outside the outermost ring. The tip then comes inwards and stops 8.5 + 4 from
  // the centre line of the successor's ring, at 126.5.
  EXPECT_EQ(r.rRoute, 114 + 24);
  EXPECT_EQ(r.rTip, 114 + 8.5 + 4) << "arrives from outside the successor's ring";
  EXPECT_EQ(r.a0, 40);
  EXPECT_EQ(r.a1, 100);
  EXPECT_TRUE(r.clockwise);
  EXPECT_FALSE(r.largeArc);
  EXPECT_FALSE(r.radial);
  EXPECT_EQ(r.labelR, r.rRoute);
  // Midway along the arc from 40 to 100. Its sweep of 60° is below half a turn, so the large-arc
  // flag is off.
  EXPECT_EQ(r.labelAngle, 70);
}

TEST(ArcDepRoutes, NearRoutesRunBetweenTheRingsAndFan) {
  // All three links share the corridor between rings 0 and 1. The fan step is 9 here, not the 6 of
  // the bar view, and the link's own offset is added after it: 86 + 9 + 3 = 98.
  const Project p = doc({act("P", 0, 40, 0), act("T", 50, 20, 1, -1, {dep("P", "T")}),
                         act("U", 200, 20, 1, -1, {dep("P", "U")}),
                         act("V", 300, 10, 1, -1, {dep("P", "V", DepType::fs, 3)})});
  const QList<ArcDepRoute> routes = arcRoutes(p);
  ASSERT_EQ(routes.size(), 3);
  EXPECT_EQ(routes[0].rRoute, (58 + 114) / 2.0);
  EXPECT_EQ(routes[1].rRoute, 86 - 9) << "second in corridor N0→1";
  EXPECT_EQ(routes[2].rRoute, 86 + 9 + 3) << "third, with its own offset";
  EXPECT_EQ(routes[0].rTip, 114 - 8.5 - 4) << "comes from inside the successor's ring";
  // The arc from 40 to 50 at radius 86 is about 15 long, so the label moves past the successor's
  // ring instead of sitting on the arc.
  EXPECT_EQ(routes[0].labelR, 114 + 8.5 + 10) << "a short near arc has its chip outside";
  EXPECT_EQ(routes[1].labelR, routes[1].rRoute) << "160° is long enough to carry the chip";
  EXPECT_EQ(routes[1].largeArc, false);
}

TEST(ArcDepRoutes, BackwardsAndLongArcs) {
  // Arcs do not cross 0°. From 320 to 10 the route goes back 310° rather than on by 50°, and from
  // 30 to 330 it goes forward 300° rather than back by 60°. Both exceed half a turn, hence the
  // large-arc flag on each.
  const Project p = doc({act("P", 300, 20, 0), act("T", 10, 20, 1, -1, {dep("P", "T")}),
                         act("U", 330, 5, 1, -1, {dep("T", "U")})});
  const QList<ArcDepRoute> routes = arcRoutes(p);
  ASSERT_EQ(routes.size(), 2);
  EXPECT_FALSE(routes[0].clockwise) << "from 320 back to 10";
  EXPECT_TRUE(routes[0].largeArc);
  EXPECT_TRUE(routes[1].clockwise) << "from 30 on to 330";
  EXPECT_TRUE(routes[1].largeArc);
}

TEST(ArcDepRoutes, SuccessorStartingWhereThePredecessorEndsGetsARadialArrow) {
  // P ends at 90 and T starts at 90, which leaves an arc of no sweep, so a straight arrow along
  // the radius replaces it.
  const Project p = doc({act("P", 0, 90, 0), act("T", 90, 20, 1, -1, {dep("P", "T")})});
  const QList<ArcDepRoute> routes = arcRoutes(p);
  ASSERT_EQ(routes.size(), 1);
  const ArcDepRoute& r = routes[0];
  ASSERT_TRUE(r.radial);
  EXPECT_EQ(r.labelR, (58 + 114) / 2.0);
  EXPECT_EQ(r.labelAngle, 90);
  // The tip 4 short of the successor's inner edge, the arrow 28 long pointing outwards.
  EXPECT_EQ(r.rTip, 114 - 8.5 - 4);
  // Angle 90 points right from the centre at x 400. With a tip radius of 101.5 the arrow runs from
  // x 473.5 to 501.5.
  EXPECT_NEAR(r.q0().x, 400 + r.rTip - 28, 1e-9);
  EXPECT_NEAR(r.p3().x, 400 + r.rTip, 1e-9);
  // The direction has the arrow's full length here, unlike the unit vectors of the bar routes.
  // Code that uses it as a unit vector has to normalise it first.
  EXPECT_NEAR(r.tipDir().x, 28, 1e-9);
  EXPECT_NEAR(r.tipDir().y, 0, 1e-9);
  const auto metrics = r.buildPath().computeMetrics();
  ASSERT_EQ(metrics.size(), 1u);
  EXPECT_NEAR(metrics[0].length(), 28, 1e-9);
}

TEST(ArcDepRoutes, PathRunsOutAlongTheArcAndIn) {
  const Project p = doc({act("P", 0, 90, 0), act("T", 180, 20, 1, -1, {dep("P", "T")})});
  const ArcDepRoute r = arcRoutes(p).at(0);
  const geom::Path path = r.buildPath();
  double length = 0;
  for (const auto& m : path.computeMetrics()) length += m.length();
  const double arc = r.rRoute * 3.14159265358979323846 / 2;
  // The radii are 58, 86 and 101.5, so the legs are 28 and 15.5 long and the quarter turn about
  // 135.1. Both differences are positive because the arc lies between the ring it leaves and the
  // tip.
  EXPECT_NEAR(length, (r.rRoute - r.r0) + arc + (r.rTip - r.rRoute), 1e-3);
  EXPECT_NEAR(r.tipDir().x, 0, 1e-9) << "at 180° the tip points down, away from the arc";
  EXPECT_GT(r.tipDir().y, 0);
}

TEST(ArcDepRoutes, WrappingPredecessorIsRoutedFrom360AndTheRadiusStaysInBounds) {
  struct Case {
    double offset;
    double rRoute;
  } cases[] = {{0, 86}, {-1000, 18}, {1000, 114 + 170}};
  for (const Case& c : cases) {
    // P ends at 400, past the full turn, and the route leaves from 360, not from 40. The radius is
    // 86 plus the offset, held between 18 and 170 beyond the outer ring: -1000 ends at 18 and 1000
    // at 284.
    const Project p = doc(
        {act("P", 300, 100, 0), act("T", 20, 20, 1, -1, {dep("P", "T", DepType::fs, c.offset)})});
    const ArcDepRoute r = arcRoutes(p).at(0);
    EXPECT_EQ(r.a0, 360);
    EXPECT_EQ(r.rRoute, c.rRoute) << c.offset;
  }
}

TEST(ArcDepRoutes, EndsAreFoundByIdAndMissingOnesSkipped) {
  // The successor is the action the dependency names, wherever the dependency is kept.
  const Project p = doc({act("P", 0, 40, 0, -1, {dep("ghost", "P"), dep("P", "ghost")}),
                         act("T", 100, 20, 1), act("X", 0, 10, 2, -1, {dep("P", "T")})});
  // Of the three links, two have an end that no action matches. The third is stored on X in lane 2
  // but names T, so the outer radius has to be that of lane 1.
  const QList<ArcDepRoute> routes = arcRoutes(p);
  ASSERT_EQ(routes.size(), 1);
  EXPECT_EQ(routes[0].r1, CircularLayout(p, kDial).radiusFor(1));
}

// --- distances and hits --------------------------------------------------------------------------

TEST(RouteDistances, SegmentsPolylinesAndSampledPaths) {
  // The nearest point is the foot of the perpendicular, held to the segment. From (13, 4) the foot
  // falls past the end at (10, 0), leaving a distance of 3 across and 4 up, so 5.
  EXPECT_EQ(distanceToSegment({5, 3}, {0, 0}, {10, 0}), 3);
  EXPECT_EQ(distanceToSegment({13, 4}, {0, 0}, {10, 0}), 5) << "beyond the end: to the end";
  EXPECT_EQ(distanceToSegment({-3, 4}, {0, 0}, {10, 0}), 5);
  // A segment without length has no direction to project on, so the distance to its point is
  // taken.
  EXPECT_EQ(distanceToSegment({3, 4}, {0, 0}, {0, 0}), 5) << "no length";
  EXPECT_EQ(distanceToPolyline({{0, 0}, {10, 0}, {10, 10}}, {12, 5}), 2);
  // One point makes no segment, so nothing is near it, not even the point itself.
  EXPECT_EQ(distanceToPolyline({{0, 0}}, {0, 0}), std::numeric_limits<double>::infinity());

  geom::Path line;
  line.moveTo(0, 0);
  line.lineTo(10, 0);
  // The distance to a path is taken to samples 4 apart, not to the curve, so a point lying on the
  // line can still be 1 or 2 away.
  EXPECT_NEAR(distanceToPath(line, {9, 0}), 1, 1e-9) << "samples at 0, 4 and 8";
  EXPECT_NEAR(distanceToPath(line, {10, 0}), 2, 1e-9) << "the end itself is not sampled";
  geom::Path dot;
  dot.moveTo(5, 5);
  dot.lineTo(5, 5);
  // A path of length 0 gets no sample, hence infinity even at its own point.
  EXPECT_EQ(distanceToPath(dot, {5, 5}), std::numeric_limits<double>::infinity());
}

TEST(RouteHits, NearestRouteStrictlyWithinTheDistanceEarlierOnTies) {
  // Only the ends and the points are filled in, which is all these bar hit checks need.
  QList<BarDepRoute> routes(3);
  routes[0].dep = dep("A", "B");
  routes[0].points = {{0, 0}, {100, 0}};
  routes[1].dep = dep("C", "D");
  routes[1].points = {{0, 10}, {100, 10}};
  routes[2].dep = dep("E", "F");
  routes[2].points = {{0, 10}, {100, 10}};
  EXPECT_EQ(hitBarDep(routes, {50, 3}, 7)->key(), QStringLiteral("A->B"));
  // At y 6 the first route is 6 away and the other two are both 4 away; of those two the earlier
  // one is returned.
  EXPECT_EQ(hitBarDep(routes, {50, 6}, 7)->key(), QStringLiteral("C->D")) << "tie: earlier";
  EXPECT_EQ(hitBarDep(routes, {50, 17}, 7), nullptr) << "a distance of 7 is not below 7";
  EXPECT_EQ(hitBarDep(routes, {50, -6.9}, 7)->key(), QStringLiteral("A->B"));

  const Project p = doc({act("P", 0, 40, 0), act("T", 180, 20, 1, -1, {dep("P", "T")})});
  const CircularLayout l(p, kDial);
  const QList<ArcDepRoute> arcs = buildArcDepRoutes(p, l);
  const ArcDepRoute& r = arcs.at(0);
  // The result points into the list that was passed in, so that list has to outlive it. The probe
  // lies halfway along the arc from 40 to 180, 5 outside it.
  EXPECT_EQ(hitArcDep(arcs, polar(l.center(), r.rRoute + 5, 110), 7), &arcs.at(0));
  EXPECT_EQ(hitArcDep(arcs, polar(l.center(), r.rRoute + 8, 110), 7), nullptr);
}

// Every sample of the path, as the hit test was first written: slow on thousands of long arcs,
// but plainly right.
double everySample(const geom::Path& path, geom::Point point) {
  double best = std::numeric_limits<double>::infinity();
  for (const geom::ContourMetric& contour : path.computeMetrics()) {
    // Positions are multiples of 4 strictly below the length: a length of 10 is sampled at 0, 4
    // and 8, a length of 8 at 0 and 4. Each is multiplied out rather than summed up, so rounding
    // does not build up along a long arc.
    for (qint64 i = 0; i * 4.0 < contour.length(); ++i) {
      best = std::min(best, geom::Offset::dist(contour.positionAt(i * 4.0), point));
    }
  }
  return best;
}

const ArcDepRoute* nearestBySampling(const QList<ArcDepRoute>& routes, geom::Point point,
                                     double maxDist) {
  const ArcDepRoute* hit = nullptr;
  // Starting at the limit and comparing with a strict less-than gives both rules at once: a route
  // exactly at the limit is no hit, and a later route at an equal distance does not replace an
  // earlier one.
  double best = maxDist;
  for (const ArcDepRoute& r : routes) {
    const double d = everySample(r.buildPath(), point);
    if (d < best) {
      best = d;
      hit = &r;
    }
  }
  return hit;
}

// Generated dials with every route kind, plus routes with odd angles (negative, past 360°, a
// sweep of a turn or more); points on and beside the routes' own samples, across them, at the
// centre and anywhere. The hit test skips routes that cannot come near: it must pick what
// sampling every route picks, and the sampled distance must not change.
TEST(RouteHits, CircularHitsAsSamplingEveryRouteWould) {
  QRandomGenerator rng(7);
  // Counted so that the checks at the end can show the comparison met both outcomes often enough.
  int hits = 0, misses = 0;
  for (quint32 seed = 1; seed <= 16; ++seed) {
    Project p = layout_docs::generated(seed);
    ActionList actions = p.actions;
    // Two actions are needed because the first two are replaced. This runs for seeds 3, 6, 9, 12
    // and 15, whose remainders by 4 are 3, 2, 1, 0 and 3, so all four odd starts occur.
    if (seed % 3 == 0 && actions.size() >= 2) {
      const double odd[] = {-40, 370, 725, -400};
      actions.replace(0, actions[0].copyWith({.startAngle = odd[seed % 4]}));
      actions.replace(1, actions[1].copyWith({.durationAngle = 700}));
      p = p.copyWith({.actions = actions});
    }
    // Sizes run from 900 by 600 up to just below 1500 by 1100, the same range the probes placed
    // anywhere are drawn from.
    const CircularLayout layout(p, {900 + rng.bounded(600.0), 600 + rng.bounded(500.0)});
    const QList<ArcDepRoute> routes = buildArcDepRoutes(p, layout);
    // Without routes there is none to pick for a probe below.
    if (routes.isEmpty()) continue;
    for (int probe = 0; probe < 120; ++probe) {
      geom::Point at;
      const ArcDepRoute& r = routes.at(rng.bounded(static_cast<int>(routes.size())));
      const std::vector<geom::ContourMetric> contours = r.buildPath().computeMetrics();
      switch (rng.bounded(4)) {
        case 0:  // near a point of a route
          if (!contours.empty()) {
            const geom::ContourMetric& c = contours.front();
            // The shift of up to 12 each way covers both reaches used below, so these probes fall
            // on either side of the limit.
            at = c.positionAt(rng.bounded(c.length() + 1)) +
                 geom::Offset{rng.bounded(24.0) - 12, rng.bounded(24.0) - 12};
          }
          break;
        case 1:  // exactly between two samples
          // Samples lie at multiples of 4, so 4k + 2 is halfway along the path between two of
          // them. There the nearest sample can change with the slightest rounding.
          if (!contours.empty()) at = contours.front().positionAt(4 * rng.bounded(50) + 2.0);
          break;
        case 2:
          // Close to the centre the points of an arc are almost equally far away and the probe's
          // own angle says little, which makes it hard to tell which routes can be skipped.
          at = layout.center() + geom::Offset{rng.bounded(6.0) - 3, rng.bounded(6.0) - 3};
          break;
        default:
          at = {rng.bounded(1500.0), rng.bounded(1100.0)};
      }
      const double reach = rng.bounded(3) == 0 ? 12 : 7;
      const ArcDepRoute* want = nearestBySampling(routes, at, reach);
      // Pointers are compared, so the hit test must return the very same route, with ties settled
      // the same way, and not just one at an equal distance.
      ASSERT_EQ(hitArcDep(routes, at, reach), want) << "seed " << seed << " probe " << probe;
      (want ? hits : misses)++;
      // Compared without tolerance, so a faster distance has to end on the same sample computed in
      // the same way. It is checked on the picked route even when the probe misses it.
      ASSERT_EQ(distanceToPath(r.buildPath(), at), everySample(r.buildPath(), at));
    }
  }
  // At most 16 times 120 = 1920 probes are made. Without these two lines the test would also pass
  // if nearly all of them found nothing.
  EXPECT_GT(hits, 500);
  EXPECT_GT(misses, 500);
}

}  // namespace
