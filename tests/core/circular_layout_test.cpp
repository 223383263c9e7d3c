// The circular view's geometry and the cycle-angle helpers: polar points, angles about the
// centre, ring arcs, the split of wrapping ranges, ring pitch and radii, hit tests and the lane
// under a radius.
#include "layout/circular_layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "layout/angles.h"
#include "layout_docs.h"

namespace {

using layout_docs::act;
using layout_docs::doc;

constexpr double kPi = 3.14159265358979323846;

// The slack of 1e-9 is there because polar points are computed in floating point and seldom land
// exactly on round coordinates.
void expectNear(geom::Point actual, geom::Point expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

// Adds up every contour, so a path drawn in several pieces still gives its whole length and a path
// without contours gives 0.
double pathLength(const geom::Path& path) {
  double sum = 0;
  for (const auto& m : path.computeMetrics()) sum += m.length();
  return sum;
}

// --- angles --------------------------------------------------------------------------------------

TEST(CycleAngles, TwelveOClockIsZeroAndAnglesGrowClockwise) {
  // y grows downwards here, so (100, 50) is straight above the centre. That is why 0 is at the top
  // and growing angles run clockwise on screen.
  const geom::Point c{100, 100};
  struct Case {
    geom::Point at;
    double angle;
  } cases[] = {{{100, 50}, 0}, {{150, 100}, 90}, {{100, 150}, 180}, {{50, 100}, 270}};
  for (const Case& k : cases) {
    EXPECT_DOUBLE_EQ(angleOf(c, k.at), k.angle) << k.angle;
    expectNear(polar(c, 50, k.angle), k.at, "polar");
  }
  // A hair left of straight up is about 6e-7 degrees short of a full turn: the result has to come
  // out just under 360, neither slightly negative nor rounded up to 360 itself.
  EXPECT_NEAR(angleOf(c, {99.999999, 0}), 360, 1e-5);
  EXPECT_LT(angleOf(c, {99.999999, 0}), 360) << "always below a whole turn";
}

TEST(CycleAngles, SplitArcsCutsOnlyWhatRunsPast360) {
  using Spans = QList<std::pair<double, double>>;
  EXPECT_EQ(splitArcs(350, 380), (Spans{{350, 360}, {0, 20}}));
  // An end of exactly 360 does not count as running past it, so no empty second piece {0, 0}
  // follows.
  EXPECT_EQ(splitArcs(10, 360), (Spans{{10, 360}}));
  EXPECT_EQ(splitArcs(0, 90), (Spans{{0, 90}}));
}

TEST(CycleAngles, ArcPathRunsTheWayTheAnglesSay) {
  const geom::Point c{0, 0};
  struct Case {
    // Radius 10 gives a circumference of 20 pi, about 62.8. The sweep of 790 degrees from 10 to
    // 800 is held at one turn, so it measures the same as 0 to 360.
    double a0, a1, length;
  } cases[] = {
      {0, 90, 10 * kPi / 2},     // clockwise quarter
      {90, 0, 10 * kPi / 2},     // counter-clockwise quarter
      {0, 270, 10 * kPi * 1.5},  // the long way round
      {0, 360, 10 * 2 * kPi},    // a whole action draws the whole ring
      {10, 800, 10 * 2 * kPi},   // never more than once
  };
  for (const Case& k : cases) {
    const geom::Path path = arcPath(c, 10, k.a0, k.a1);
    EXPECT_NEAR(pathLength(path), k.length, 1e-3) << k.a0 << ".." << k.a1;
    const auto start = path.contours().front().start;
    expectNear(start, polar(c, 10, k.a0), "starts at a0");
  }
  // The quarter from 90 to 0 passes 45°, not 225°.
  const auto lines = arcPath(c, 10, 90, 0).flatten(0.01);
  ASSERT_FALSE(lines.empty());
  // On this quarter x falls from 10 to 0, and rounding may leave the last point a trace below 0.
  // The long way round would pass 225°, where x is about -7.07.
  for (const geom::Point& p : lines.front().points) EXPECT_GE(p.x, -1e-9);
  // Equal angles draw nothing while 0 to 360 draws the whole ring, so a sweep must not be reduced
  // modulo 360 before the two are told apart.
  EXPECT_TRUE(arcPath(c, 10, 30, 30).isEmpty());
}

// --- the layout ----------------------------------------------------------------------------------

constexpr geom::Size kView{800, 800};  // centre (400, 418), m / 2 = 400

TEST(CircularLayout, EmptyDocumentRadii) {
  const CircularLayout l(doc({}), kView);
  EXPECT_EQ(l.center(), (geom::Point{400, 418}));
  EXPECT_EQ(l.pitch(), 46);
  EXPECT_EQ(l.ringWidth(), 17);
  EXPECT_EQ(l.th(), 17);
  EXPECT_EQ(l.rMax(), 58);
  // 58 + 17 / 2 + 38 = 104.5: with no rings the ticks are still placed as if one ring lay at 58.
  EXPECT_EQ(l.tickR(), 104.5);
  EXPECT_EQ(l.subRingCount(), 0);
  EXPECT_EQ(l.laneSlotAtRadius(80), (LaneSlot{0, 0}));
}

TEST(CircularLayout, PitchAndRingWidthWithinTheirLimits) {
  Project multiOnlyByMap = doc({act("A", 0, 10, 0), act("B", 0, 10, 1)}, {{5, 3}});
  // Only lanes 0 and 1 are drawn, yet lane 5's entry of three slots still switches on the gap of
  // 18 and the lower multi-slot minimums.
  multiOnlyByMap.keepEmptyLanes = false;
  struct Case {
    const char* what;
    Project p;
    geom::Size size;
    double pitch, ringWidth, rMax;
  } cases[] = {
      {"one ring", doc({act("A", 0, 10)}), kView, 46, 17, 58},
      // (400 - 132) / 1 = 268 is held at 56; 0.42 x 56 = 23.52 at 17.
      {"two rings", doc({act("A", 0, 10, 1)}), kView, 56, 17, 114},
      // (200 - 132) / 4 = 17 rises to 32 and 13.44 to 14.
      {"five rings, small view", doc({act("A", 0, 10, 4)}), {400, 400}, 32, 14, 58 + 4 * 32},
      // (200 - 132 - 18) / 1 = 50 stays; then 21 > 17. With (150 - 132 - 18) the multi minimums.
      {"multi by a hidden lane", multiOnlyByMap, {400, 400}, 50, 17, 58 + 50 + 18},
      {"multi minimums", multiOnlyByMap, {300, 300}, 24, 10.08, 58 + 24 + 18},
  };
  for (const Case& c : cases) {
    const CircularLayout l(c.p, c.size);
    EXPECT_DOUBLE_EQ(l.pitch(), c.pitch) << c.what;
    EXPECT_DOUBLE_EQ(l.ringWidth(), c.ringWidth) << c.what;
    EXPECT_DOUBLE_EQ(l.rMax(), c.rMax) << c.what;
    EXPECT_DOUBLE_EQ(l.tickR(), c.rMax + c.ringWidth / 2 + 38) << c.what;
  }
}

TEST(CircularLayout, RadiiOfLanesAndSlots) {
  // Lanes 0 (2 slots), 1, 2 (3 slots), multi: 6 rings, gaps of 18.
  const Project p = doc({act("A", 0, 10, 0), act("B", 0, 10, 2)}, {{0, 2}, {2, 3}});
  const CircularLayout l(p, {2000, 2000});
  ASSERT_EQ(l.pitch(), 56);
  // 2 + 1 + 3: lane 1 has neither an action nor a map entry and still takes one ring.
  EXPECT_EQ(l.subRingCount(), 6);
  EXPECT_EQ(l.subRingIndexOfLane(2), 3);
  EXPECT_EQ(l.subRingIndexOfLane(7), 6) << "not drawn: past all rings";
  EXPECT_EQ(l.radiusFor(0), 58);
  EXPECT_EQ(l.radiusFor(0, 1), 58 + 56);
  EXPECT_EQ(l.radiusFor(1), 58 + 2 * 56 + 18);
  EXPECT_EQ(l.radiusFor(2, 2), 58 + 5 * 56 + 36);
  EXPECT_EQ(l.radiusFor(2, 9), 58 + 5 * 56 + 36) << "clamped to the last slot";
  EXPECT_EQ(l.radiusFor(0, -3), 58);
  // The two lookups treat a lane that is not drawn differently: its ring index is 6, past the end,
  // but its radius falls back to 58 and the slot is ignored.
  EXPECT_EQ(l.radiusFor(7, 2), 58) << "a lane not drawn sits on the inner ring";
  EXPECT_EQ(l.rMax(), 58 + 5 * 56 + 36);
}

TEST(CircularLayout, LaneSlotAtRadiusWalksOutwardsWithHalfGapsOfNine) {
  const Project p = doc({act("A", 0, 10, 0), act("B", 0, 10, 2)}, {{0, 2}, {2, 3}});
  const CircularLayout l(p, {2000, 2000});
  // Lane 0 from 58: boundary 58 + 112 + 9 = 179; lane 1 from 188: boundary 188 + 56 + 9 = 253.
  struct Case {
    // Within a lane the nearest ring wins: rings at 58 and 114 meet at 86, so 85 and 87 differ.
    // Between lanes the boundary decides, not the distance: 178.9 is 9.1 from lane 1's ring and
    // 64.9 from lane 0's last, yet stays in lane 0. A radius on the boundary belongs to the outer
    // lane.
    double r;
    LaneSlot expected;
  } cases[] = {{0, {0, 0}},     {85, {0, 0}},  {87, {0, 1}},        {178.9, {0, 1}}, {179, {1, 0}},
               {252.9, {1, 0}}, {253, {2, 0}}, {262 + 112, {2, 2}}, {9000, {2, 2}}};
  for (const Case& c : cases) EXPECT_EQ(l.laneSlotAtRadius(c.r), c.expected) << c.r;
}

TEST(CircularLayout, HitTestAcceptsHalfADegreeAroundTheActionAlsoAcrossZero) {
  // The action ends at 380, which is 20 past zero, so with half a degree on each side it is hit
  // from 349.5 through 0 to 20.5.
  const Project p = doc({act("W", 350, 30)});
  const CircularLayout l(p, kView);
  struct Case {
    double angle;
    bool hit;
  } cases[] = {{349.6, true}, {349.4, false}, {359.9, true}, {0.1, true},
               {20.4, true},  {20.6, false},  {180, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(l.hitTest(polar(l.center(), 58, c.angle)) != nullptr, c.hit) << c.angle;
  }
  // Half the ring width, 8.5, plus the default slop of 3 reaches to radius 69.5. Testing 0.01 to
  // either side keeps rounding at the edge itself out of the result.
  EXPECT_NE(l.hitTest(polar(l.center(), 58 + 8.5 + 3 - 0.01, 0)), nullptr) << "radial slop";
  EXPECT_EQ(l.hitTest(polar(l.center(), 58 + 8.5 + 3 + 0.01, 0)), nullptr);
  EXPECT_NE(l.hitTest(polar(l.center(), 58 + 8.5 + 5.9, 0), 6), nullptr) << "a wider slop";
}

TEST(CircularLayout, HitTestPrefersTheNearestRingThenTheEarlierAction) {
  // Two rings 56 apart at this size; a slop of 30 lets a point between them reach both.
  const Project p = doc({act("Inner", 0, 90, 0), act("Outer", 0, 90, 1), act("Twin", 0, 90, 0)});
  const CircularLayout l(p, kView);
  ASSERT_EQ(l.pitch(), 56);
  // Radius 88 is 30 from the inner ring and 26 from the outer one, both within the reach of 8.5 +
  // 30, so the smaller distance decides and not the order of the actions.
  EXPECT_EQ(l.hitTest(polar(l.center(), 58 + 30, 45), 30)->id, QStringLiteral("Outer"));
  // Radius 78 is 20 from the inner ring and 36 from the outer, which is still within reach.
  EXPECT_EQ(l.hitTest(polar(l.center(), 58 + 20, 45), 30)->id, QStringLiteral("Inner"))
      << "Twin lies as near but comes later";
}

TEST(CircularLayout, MiddleOfEveryRingArcHitsItsActionInGeneratedDocuments) {
  for (quint32 seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    const Project p = layout_docs::generated(seed);
    const CircularLayout l(p, {1280, 900});
    for (const Action& a : p.actions) {
      const double r = l.radiusFor(a.layer, l.slotOf(a));
      // The middle may lie past 360, as 365 does for a start of 350 and a duration of 30; polar
      // then gives the same point as for 5.
      const Action* hit = l.hitTest(polar(l.center(), r, a.startAngle + a.durationAngle / 2));
      ASSERT_NE(hit, nullptr) << a.id.toStdString();
      // Comparing ids holds only while no other generated action lies as near to this point and
      // comes earlier.
      EXPECT_EQ(hit->id, a.id);
    }
  }
}

}  // namespace
