// Tests for geom::Path: how contours are built, arc conversion, bounds, flattening
// accuracy and the length/position/tangent/extract queries of contour metrics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "geom/path.h"

using geom::ContourMetric;
using geom::Offset;
using geom::Path;
using geom::Rect;

namespace {

// Checks path building, measuring, cutting, flattening and bounds, mostly through tables whose
// rows carry a label, an input path or a lambda that draws one, and the expected numbers. A loop
// in the test runs the rows and attaches the label to a failure. Lengths and points come through
// computeMetrics, polylines through flatten, and most expected values are worked out from plain
// geometry instead of being read back from the path. Comparisons against ideal circles use loose
// tolerances because of the cubic storage, while comparisons of a path with its own pieces are
// held to about 1e-9.
constexpr double kPi = std::numbers::pi;
// Arcs are stored as cubic approximations, which are a few parts per million long.
constexpr double kArcRelTol = 2e-5;

// Adds up the measured contours, so a row that draws several can be checked against one number; a
// path without a measurable contour gives 0.
double totalLength(const Path& p) {
  double sum = 0;
  for (const ContourMetric& m : p.computeMetrics()) sum += m.length();
  return sum;
}

// Ramanujan's approximation; relative error well below 1e-7 for the 2:1 ellipses used here.
double ellipsePerimeter(double a, double b) {
  // For a = 20 and b = 10 this is pi * (90 - sqrt(70 * 50)), about 96.88.
  return kPi * (3 * (a + b) - std::sqrt((3 * a + b) * (a + 3 * b)));
}

// The rect factory takes full width and height, not half extents, hence the doubled radius.
Path circle(Offset c, double r) {
  Path p;
  p.addOval(Rect::fromCenter(c, 2 * r, 2 * r));
  return p;
}

Path square10() {
  Path p;
  p.addRect(Rect::fromLTWH(0, 0, 10, 10));
  return p;
}

// The tolerance applies to each axis on its own, so a point may be off by up to tol * sqrt(2) in
// distance. The checks are non-fatal, so both axes are reported.
void expectNear(Offset got, Offset want, double tol, const char* what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
}

void expectNear(const Rect& got, const Rect& want, double tol, const char* what) {
  EXPECT_NEAR(got.left, want.left, tol) << what;
  EXPECT_NEAR(got.top, want.top, tol) << what;
  EXPECT_NEAR(got.right, want.right, tol) << what;
  EXPECT_NEAR(got.bottom, want.bottom, tol) << what;
}

// ---- building rules ----------------------------------------------------------------------

struct LengthCase {
  // The build function draws into an empty path supplied by the loop. The metrics field is the
  // number of measured contours, and length is their sum.
  const char* what;
  std::function<void(Path&)> build;
  std::size_t metrics;
  double length;
};

TEST(GeomPathLength, ShapesAndBuildingRules) {
  // A circle of radius 10 about the origin: angle 0 is at (10, 0), and a quarter of it is 5 * pi,
  // about 15.7, long.
  const Rect r10 = Rect::fromCenter({0, 0}, 20, 20);
  // In the rounded rect rows, four quarter circles add up to one full circle, and the straight
  // parts make up the rest. A radius of 100 on a 40 by 20 rect is held to 10, half the shorter
  // side, which leaves two straights of 20 plus 20 * pi, about 102.8. The inverted rect must give
  // the same outline length.
  const LengthCase cases[] = {
      {"line",
       [](Path& p) {
         p.moveTo(1, 1);
         p.lineTo(4, 5);
       },
       1, 5},
      {"drawing on a fresh path starts at the origin", [](Path& p) { p.lineTo(3, 4); }, 1, 5},
      {"second moveTo replaces a pending one",
       [](Path& p) {
         // Only the later start may count: from (0, 0) the line is a 3-4-5 triangle's long side,
         // while from (100, 100) it would be about 136.5 long.
         p.moveTo(100, 100);
         p.moveTo(0, 0);
         p.lineTo(3, 4);
       },
       1, 5},
      {"closed rect counts the closing edge",
       [](Path& p) { p.addRect(Rect::fromLTWH(0, 0, 30, 20)); }, 1, 100},
      {"open polygon has no closing edge",
       [](Path& p) {
         // The two drawn edges give 30 + 20 = 50; an edge back to the start would add about 36.
         p.addPolygon({{0, 0}, {30, 0}, {30, 20}}, false);
       },
       1, 50},
      {"closed polygon",
       [](Path& p) {
         p.addPolygon({{0, 0}, {30, 0}, {30, 20}}, true);
       },
       1, 50 + std::hypot(30, 20)},
      {"lineTo after close starts at the closed contour's start",
       [](Path& p) {
         // The triangle measures 10 + 10 + 14.14. The line after close runs from (5, 5) to (5,
         // -5), adding 10 in a contour of its own, hence two metrics.
         p.moveTo(5, 5);
         p.lineTo(15, 5);
         p.lineTo(15, 15);
         p.close();
         p.lineTo(5, -5);
       },
       2, 20 + 10 * std::sqrt(2.0) + 10},
      {"circle",
       [](Path& p) {
         p = circle({5, 5}, 10);
       },
       1, 2 * kPi * 10},
      {"large circle",
       [](Path& p) {
         p = circle({0, 0}, 1000);
       },
       1, 2 * kPi * 1000},
      {"ellipse", [](Path& p) { p.addOval(Rect::fromLTWH(0, 0, 40, 20)); }, 1,
       ellipsePerimeter(20, 10)},
      {"rrect with a normal radius", [](Path& p) { p.addRRect(Rect::fromLTWH(0, 0, 40, 20), 5); },
       1, 2 * (30 + 10) + 10 * kPi},
      {"rrect radius clamped to a stadium",
       [](Path& p) { p.addRRect(Rect::fromLTWH(0, 0, 40, 20), 100); }, 1, 2 * 20 + kPi * 20},
      {"rrect on an inverted rect", [](Path& p) { p.addRRect(Rect::fromLTRB(40, 20, 0, 0), 100); },
       1, 2 * 20 + kPi * 20},
      {"quarter arc via arcToPoint",
       [](Path& p) {
         // The chord from (10, 0) to (0, 10) spans a quarter of a radius 10 circle, and the
         // default flags must pick that short arc rather than the three-quarter one.
         p.moveTo(10, 0);
         p.arcToPoint({0, 10}, 10);
       },
       1, kPi * 10 / 2},
      {"zero radius arc is a line",
       [](Path& p) {
         p.moveTo(0, 0);
         p.arcToPoint({10, 10}, 0);
       },
       1, 10 * std::sqrt(2.0)},
      {"quarter via addArc", [r10](Path& p) { p.addArc(r10, 0, kPi / 2); }, 1, kPi * 10 / 2},
      {"arcTo joins the current point with a line",
       [r10](Path& p) {
         // The arc begins at (10, 0), so the pen first draws 10 from (0, 0) to reach it: 10 + 10 +
         // 15.7, all in one contour.
         p.moveTo(-10, 0);
         p.lineTo(0, 0);
         p.arcTo(r10, 0, kPi / 2);
       },
       1, 10 + 10 + kPi * 10 / 2},
      {"arcTo with forceMoveTo starts a new contour",
       [r10](Path& p) {
         // The same drawing, but the 10 long joining line is missing and the arc counts as a
         // second contour.
         p.moveTo(-10, 0);
         p.lineTo(0, 0);
         p.arcTo(r10, 0, kPi / 2, true);
       },
       2, 10 + kPi * 10 / 2},
      {"arcTo right after moveTo moves instead of drawing a line",
       [r10](Path& p) {
         // The pending start at (-50, -50) must be given up; a joining line from there to (10, 0)
         // would add about 78. The negative sweep still yields a positive length.
         p.moveTo(-50, -50);
         p.arcTo(r10, 0, -kPi / 2);
       },
       1, kPi * 10 / 2},
      {"sweep beyond a turn is clamped", [r10](Path& p) { p.addArc(r10, 1, 3 * kPi); }, 1,
       2 * kPi * 10},
      {"straight quad",
       [](Path& p) {
         p.quadTo({5, 0}, {10, 0});
       },
       1, 10},
      // Control points on the end points make the speed vary wildly along the curve.
      {"straight cubic with eased speed",
       [](Path& p) {
         // Here x(t) = 30t^2 - 20t^3, so the speed 60t(1 - t) is 0 at both ends and 15 in the
         // middle, which a coarse numeric integration would get wrong.
         p.cubicTo({0, 0}, {10, 0}, {10, 0});
       },
       1, 10},
      {"addPath with an offset keeps lengths",
       [](Path& p) {
         p.addPath(circle({0, 0}, 10), {50, 50});
         p.addPath(square10());
       },
       2, 2 * kPi * 10 + 40},
  };
  // A fresh path per row keeps a pending moveTo or current point from leaking into the next one.
  // The tolerance scales with the length: about 0.0013 for the radius 10 circle and about 0.13 for
  // the radius 1000 one.
  for (const LengthCase& c : cases) {
    Path p;
    c.build(p);
    const auto metrics = p.computeMetrics();
    EXPECT_EQ(metrics.size(), c.metrics) << c.what;
    EXPECT_NEAR(totalLength(p), c.length, kArcRelTol * c.length) << c.what;
  }
}

TEST(GeomPath, EmptyAndDegenerateContours) {
  struct Case {
    const char* what;
    std::function<void(Path&)> build;
    // Three different notions: empty means nothing was drawn, contours counts what was drawn even
    // if it has no extent, and metrics counts only contours with a length above zero.
    bool empty;
    std::size_t contours;
    std::size_t metrics;
  };
  const Case cases[] = {
      {"fresh path", [](Path&) {}, true, 0, 0},
      {"lone moveTo", [](Path& p) { p.moveTo(5, 5); }, true, 0, 0},
      {"moveTo twice, then a line",
       [](Path& p) {
         p.moveTo(1, 1);
         p.moveTo(2, 2);
         p.lineTo(3, 3);
       },
       false, 1, 1},
      {"moveTo then close",
       [](Path& p) {
         // Closing a contour that holds only a start point draws nothing, so the path stays empty.
         p.moveTo(5, 5);
         p.close();
       },
       true, 0, 0},
      {"zero-length line is drawn but not measured",
       [](Path& p) {
         // Drawing back onto the same point makes the path non-empty, yet there is no length along
         // which a position could be looked up.
         p.moveTo(5, 5);
         p.lineTo(5, 5);
       },
       false, 1, 0},
      {"trailing moveTo is not a contour",
       [](Path& p) {
         p.lineTo(5, 5);
         p.moveTo(9, 9);
       },
       false, 1, 1},
      {"pending moveTo before addPath is dropped",
       [](Path& p) {
         // The appended square brings its own start, so the waiting point at (1, 1) must not turn
         // into a contour.
         p.moveTo(1, 1);
         p.addPath(square10());
       },
       false, 1, 1},
      {"degenerate rrect", [](Path& p) { p.addRRect(Rect::fromLTWH(0, 0, 0, 0), 4); }, false, 1, 0},
  };
  for (const Case& c : cases) {
    Path p;
    c.build(p);
    EXPECT_EQ(p.isEmpty(), c.empty) << c.what;
    EXPECT_EQ(p.contourCount(), c.contours) << c.what;
    // Flattening gives one polyline per drawn contour, including those of zero length that the
    // metrics leave out.
    EXPECT_EQ(p.flatten().size(), c.contours) << c.what;
    EXPECT_EQ(p.computeMetrics().size(), c.metrics) << c.what;
    if (c.empty) {
      // With no points to enclose, the bounds must be the zero rect rather than some inverted or
      // infinite box.
      EXPECT_EQ(p.bounds(), Rect::zero()) << c.what;
    }
  }
}

// ---- SVG arcs ----------------------------------------------------------------------------

TEST(GeomPathArc, EndpointArcFlagsPickTheRightArc) {
  // About 7.07, the x and y offset of a point at 45 degrees on a radius 10 circle. Two such
  // circles pass through (0, 0) and (10, 10), centred at (10, 0) and (0, 10), and the expected
  // midpoints are these centres plus or minus s.
  const double s = 10 / std::sqrt(2.0);
  struct Case {
    const char* what;
    Offset end;
    // Rotation is in degrees. In the last row 90 turns the 20 radius upright, so the 40 long chord
    // is the whole long axis and the arc is exactly half the ellipse.
    double rx, ry, rotation;
    bool large, clockwise;
    double length;
    Offset mid;  // the point halfway along the arc tells which of the four arcs it is
  };
  // In the two rows with radius 1 the chord is 14.14 long, so the radius has to grow to 7.07
  // before a circle can reach both ends. The arc is then a half circle centred at (5, 5), and the
  // large flag makes no difference to its length.
  const Case cases[] = {
      {"small clockwise", {10, 10}, 10, 10, 0, false, true, 5 * kPi, {s, 10 - s}},
      {"small counter-clockwise", {10, 10}, 10, 10, 0, false, false, 5 * kPi, {10 - s, s}},
      {"large clockwise", {10, 10}, 10, 10, 0, true, true, 15 * kPi, {10 + s, -s}},
      {"large counter-clockwise", {10, 10}, 10, 10, 0, true, false, 15 * kPi, {-s, 10 + s}},
      {"radius too small, clockwise",
       {10, 10},
       1,
       1,
       0,
       false,
       true,
       kPi * 5 * std::sqrt(2.0),
       {10, 0}},
      {"radius too small, counter-clockwise",
       {10, 10},
       1,
       1,
       0,
       true,
       false,
       kPi * 5 * std::sqrt(2.0),
       {0, 10}},
      {"rotated half ellipse",
       {0, 40},
       20,
       10,
       90,
       false,
       true,
       ellipsePerimeter(20, 10) / 2,
       {10, 20}},
  };
  for (const Case& c : cases) {
    Path p;
    p.moveTo(0, 0);
    p.arcToPoint(c.end, c.rx, c.ry, c.rotation, c.large, c.clockwise);
    const auto metrics = p.computeMetrics();
    // This has to be fatal, because front() on an empty vector is undefined.
    ASSERT_EQ(metrics.size(), 1u) << c.what;
    const ContourMetric& m = metrics.front();
    EXPECT_NEAR(m.length(), c.length, kArcRelTol * c.length) << c.what;
    expectNear(m.positionAt(m.length() / 2), c.mid, 1e-4, c.what);
    // Compared exactly: the end must be the point that was passed in, not one recomputed from an
    // angle, so that the next segment joins without a gap.
    EXPECT_EQ(*p.currentPoint(), c.end) << c.what;
  }
}

// ---- metrics -----------------------------------------------------------------------------

TEST(GeomPathMetrics, PositionOnClosedSquareIncludesClosingEdge) {
  // The path is a temporary that is gone after this statement, so the metrics must stay usable
  // without it.
  const auto metrics = square10().computeMetrics();
  ASSERT_EQ(metrics.size(), 1u);
  const ContourMetric& m = metrics.front();
  EXPECT_TRUE(m.isClosed());
  EXPECT_DOUBLE_EQ(m.length(), 40);
  struct Case {
    double distance;
    Offset expected;
  };
  // Corners lie at distances 0, 10, 20 and 30, and the closing edge covers 30 to 40. Distance 31
  // is thus one unit up from (0, 10), at (0, 9). Both clamped ends give (0, 0), because a closed
  // contour ends where it starts.
  const Case cases[] = {
      {0, {0, 0}},  {5, {5, 0}},      {10, {10, 0}}, {25, {5, 10}}, {30, {0, 10}}, {31, {0, 9}},
      {35, {0, 5}}, {39.5, {0, 0.5}}, {40, {0, 0}},  {-5, {0, 0}},  {55, {0, 0}},  // clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    expectNear(m.positionAt(c.distance), c.expected, 1e-12, "positionAt");
  }
}

TEST(GeomPathMetrics, TangentPointsAlongTravel) {
  const double s = 1 / std::sqrt(2.0);
  struct Case {
    const char* what;
    Path path;
    double along;  // fraction of the contour's length
    Offset position, direction;
  };
  // With y growing downwards, (0, 1) points down the screen and the oval runs clockwise as seen.
  // At the very end of the square the direction is that of the closing edge, not of the first edge
  // that starts at the same corner.
  const Case cases[] = {
      {"square top edge", square10(), 5.0 / 40, {5, 0}, {1, 0}},
      {"square right edge", square10(), 15.0 / 40, {10, 5}, {0, 1}},
      {"square closing edge", square10(), 35.0 / 40, {0, 5}, {0, -1}},
      {"square end", square10(), 1, {0, 0}, {0, -1}},
      {"circle start goes down the screen", circle({0, 0}, 10), 0, {10, 0}, {0, 1}},
      {"circle after a quarter", circle({0, 0}, 10), 0.25, {0, 10}, {-1, 0}},
      {"circle at an eighth", circle({0, 0}, 10), 0.125, {10 * s, 10 * s}, {-s, s}},
      {"circle at three eighths", circle({0, 0}, 10), 0.375, {-10 * s, 10 * s}, {-s, -s}},
  };
  for (const Case& c : cases) {
    const auto metrics = c.path.computeMetrics();
    ASSERT_EQ(metrics.size(), 1u) << c.what;
    // The fraction is taken of the measured length, not of 2 * pi * r, so the small excess of the
    // cubic arcs doesn't move the quarter points.
    const auto t = metrics.front().tangentAt(c.along * metrics.front().length());
    ASSERT_TRUE(t.has_value()) << c.what;
    expectNear(t->position, c.position, 1e-4, c.what);
    expectNear(t->vector, c.direction, 1e-5, c.what);
    // The direction may be slightly off on a cubic arc, but its length must be 1 almost exactly.
    EXPECT_NEAR(t->vector.distance(), 1, 1e-12) << c.what;
  }
}

TEST(GeomPathMetrics, TangentOutsideTheContourIsAbsent) {
  const ContourMetric m = square10().computeMetrics().front();
  // Unlike positionAt, which clamps, tangentAt gives no result outside 0 to length, nor for NaN.
  // The end itself, 40, still counts as inside.
  EXPECT_FALSE(m.tangentAt(-0.001).has_value());
  EXPECT_FALSE(m.tangentAt(40.001).has_value());
  EXPECT_FALSE(m.tangentAt(std::nan("")).has_value());
  EXPECT_TRUE(m.tangentAt(40).has_value());
}

TEST(GeomPathMetrics, TangentAtDegenerateControlPoint) {
  // The derivative vanishes at t = 0 when the first control point sits on the start.
  Path p;
  p.cubicTo({0, 0}, {10, 10}, {20, 10});
  const auto t = p.computeMetrics().front().tangentAt(0);
  ASSERT_TRUE(t.has_value());
  EXPECT_NEAR(t->vector.distance(), 1, 1e-12);
  // The curve leaves the start towards (10, 10), the next control point that differs from it, so
  // both components are positive. Normalising the zero derivative instead would fail these checks.
  EXPECT_GT(t->vector.x, 0);
  EXPECT_GT(t->vector.y, 0);
}

TEST(GeomPathMetrics, ExtractSections) {
  // Measured rather than computed as 20 * pi, since the section lengths below are held to a
  // relative 1e-9, far tighter than the arc approximation error.
  const double circleLength = circle({0, 0}, 10).computeMetrics().front().length();
  struct Case {
    const char* what;
    Path path;
    double start, end;
    double length;
    Offset first, last;
  };
  // From 5 to 35 the square gives 5 + 10 + 10 + 5 = 30 across the corners at 10, 20 and 30. On the
  // radius 10 circle a distance of 1 is an angle of 0.1, which gives the cosines and sines in the
  // last row.
  const Case cases[] = {
      {"square across three corners", square10(), 5, 35, 30, {5, 0}, {0, 5}},
      {"square across the closing corner", square10(), 35, 40, 5, {0, 5}, {0, 0}},
      {"square clamped to the whole outline", square10(), -5, 100, 40, {0, 0}, {0, 0}},
      {"square from a corner exactly", square10(), 10, 20, 10, {10, 0}, {10, 10}},
      {"circle first quarter",
       circle({0, 0}, 10),
       0,
       circleLength / 4,
       circleLength / 4,
       {10, 0},
       {0, 10}},
      {"circle half way round",
       circle({0, 0}, 10),
       circleLength / 4,
       circleLength * 3 / 4,
       circleLength / 2,
       {0, 10},
       {0, -10}},
      {"circle inside one arc section",
       circle({0, 0}, 10),
       1,
       2,
       1,
       {10 * std::cos(0.1), 10 * std::sin(0.1)},
       {10 * std::cos(0.2), 10 * std::sin(0.2)}},
  };
  for (const Case& c : cases) {
    const Path section = c.path.computeMetrics().front().extract(c.start, c.end);
    const auto metrics = section.computeMetrics();
    ASSERT_EQ(metrics.size(), 1u) << c.what;
    const ContourMetric& m = metrics.front();
    // A section stays open even when it covers the whole closed outline; its ends then merely
    // coincide.
    EXPECT_FALSE(m.isClosed()) << c.what;
    EXPECT_NEAR(m.length(), c.length, 1e-9 * c.length) << c.what;
    expectNear(m.positionAt(0), c.first, 1e-4, c.what);
    expectNear(m.positionAt(m.length()), c.last, 1e-4, c.what);
  }

  const ContourMetric m = square10().computeMetrics().front();
  // A reversed range, a range of no length and one wholly past the end at 40 all give an empty
  // path, not an error.
  EXPECT_TRUE(m.extract(20, 10).isEmpty());
  EXPECT_TRUE(m.extract(10, 10).isEmpty());
  EXPECT_TRUE(m.extract(50, 60).isEmpty());
}

TEST(GeomPathMetrics, DashesAddUpToTheWholeContour) {
  Path p;
  p.moveTo(0, 0);
  p.cubicTo({30, -40}, {60, 40}, {90, 0});
  p.quadTo({120, 60}, {60, 80});
  const ContourMetric m = p.computeMetrics().front();
  const double dash = 7.3;
  double sum = 0;
  Offset lastEnd = m.positionAt(0);
  // Starting each dash before the end guarantees that it has some length, so front() below is
  // valid. The last dash may reach past the end and relies on extract to clamp it.
  for (double d = 0; d < m.length(); d += dash) {
    const Path section = m.extract(d, d + dash);
    const ContourMetric pm = section.computeMetrics().front();
    sum += pm.length();
    // The end of one section and the start of the next come from separate extract calls, so the
    // same distance must map to the same point in both, also around the joint between the cubic
    // and the quad.
    expectNear(pm.positionAt(0), lastEnd, 1e-9, "dashes join up");
    lastEnd = pm.positionAt(pm.length());
  }
  EXPECT_NEAR(sum, m.length(), 1e-9 * m.length());
  expectNear(lastEnd, {60, 80}, 1e-9, "last dash ends at the end");
}

// ---- flattening --------------------------------------------------------------------------

TEST(GeomPathFlatten, ClosedContoursDoNotRepeatTheirStart) {
  const auto rect = square10().flatten();
  ASSERT_EQ(rect.size(), 1u);
  EXPECT_TRUE(rect[0].closed);
  // The closed flag stands for the last edge, so four corners give four points. Code that walks
  // the outline has to add the edge from last to first itself.
  EXPECT_EQ(rect[0].points, (std::vector<Offset>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));

  const auto oval = circle({0, 0}, 10).flatten();
  ASSERT_EQ(oval.size(), 1u);
  EXPECT_TRUE(oval[0].closed);
  EXPECT_NE(oval[0].points.front(), oval[0].points.back());

  Path open;
  // An open contour that happens to return to its start keeps all three points; dropping the last
  // would lose an edge.
  open.addPolygon({{0, 0}, {10, 0}, {0, 0}}, false);
  const auto lines = open.flatten();
  EXPECT_FALSE(lines[0].closed);
  EXPECT_EQ(lines[0].points.size(), 3u);
}

TEST(GeomPathFlatten, CircleStaysWithinTolerance) {
  const Offset c{50, -20};
  const double r = 100;
  std::size_t previousCount = 0;
  // The order from coarse to fine matters, as each round must yield more points than the one
  // before.
  for (const double tol : {2.0, 0.25, 0.01}) {
    SCOPED_TRACE(tol);
    const auto lines = circle(c, r).flatten(tol);
    ASSERT_EQ(lines.size(), 1u);
    const auto& pts = lines[0].points;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const Offset a = pts[i];
      const Offset b = pts[(i + 1) % pts.size()];  // includes the closing chord
      EXPECT_NEAR(Offset::dist(a, c), r, tol);
      // A chord is furthest from its circle at its midpoint, so checking that one point bounds the
      // error of the whole edge.
      EXPECT_LE(r - Offset::dist((a + b) / 2, c), tol);
    }
    // Finer tolerance must give more points, but not wildly more than the
    // minimum a perfect subdivision would need.
    const double ideal = kPi / std::acos(1 - tol / r);
    EXPECT_GT(pts.size(), previousCount);
    // For a tolerance of 2 on radius 100 the ideal is pi / acos(0.98), about 15.7 points, so fewer
    // than about 47 are allowed.
    EXPECT_LT(static_cast<double>(pts.size()), 3 * ideal);
    previousCount = pts.size();
  }
}

TEST(GeomPathFlatten, CurvesStayWithinTolerance) {
  struct Case {
    const char* what;
    geom::SegmentKind kind;
    std::vector<Offset> controls;  // after the start point (0,0)
  };
  const Case cases[] = {
      {"quad", geom::SegmentKind::Quad, {{50, 120}, {100, 0}}},
      {"s-shaped cubic", geom::SegmentKind::Cubic, {{0, 100}, {100, -100}, {100, 0}}},
      {"looping cubic", geom::SegmentKind::Cubic, {{150, 100}, {-50, 100}, {100, 0}}},
  };
  const double tol = 0.1;
  for (const Case& c : cases) {
    Path p;
    geom::Segment truth;
    truth.kind = c.kind;
    // The controls fill the slots from 1 on; slot 0 is the start point, which the path gets by
    // drawing without a moveTo.
    std::copy(c.controls.begin(), c.controls.end(), truth.p.begin() + 1);
    if (c.kind == geom::SegmentKind::Quad)
      p.quadTo(c.controls[0], c.controls[1]);
    else
      p.cubicTo(c.controls[0], c.controls[1], c.controls[2]);
    // The points are copied out, because the vector returned by flatten is gone at the end of the
    // statement.
    const auto pts = p.flatten(tol).front().points;
    double worst = 0;
    // Samples the true curve and keeps the largest distance from a sample to its nearest polyline
    // edge.
    for (int i = 0; i <= 1000; ++i) {
      const Offset q = truth.pointAt(i / 1000.0);
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
        const Offset a = pts[k], d = pts[k + 1] - pts[k];
        const double len2 = d.distanceSquared();
        // Projects q onto the edge and clamps to its ends. With a = (0, 0), d = (10, 0) and q =
        // (13, 4) the raw value 1.3 becomes 1, so the distance is 5, to the end point. A
        // zero-length edge falls back to its start, avoiding a division by zero.
        const double u =
            len2 > 0 ? std::clamp(((q.x - a.x) * d.x + (q.y - a.y) * d.y) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, Offset::dist(q, a + d * u));
      }
      worst = std::max(worst, best);
    }
    EXPECT_LE(worst, tol) << c.what;
    EXPECT_EQ(pts.back(), c.controls.back()) << c.what;
  }
}

// ---- bounds and copies -------------------------------------------------------------------

TEST(GeomPathBounds, TightAroundCurves) {
  struct Case {
    const char* what;
    std::function<void(Path&)> build;
    Rect expected;
  };
  const Case cases[] = {
      {"oval", [](Path& p) { p.addOval(Rect::fromLTRB(-3, 2, 17, 12)); }, {-3, 2, 17, 12}},
      {"cubic bump is lower than its control points",
       [](Path& p) {
         // The height is 30t(1 - t), which peaks at 7.5 for t = 0.5, although the control points
         // reach 10.
         p.cubicTo({0, 10}, {10, 10}, {10, 0});
       },
       {0, 0, 10, 7.5}},
      {"quad peak",
       [](Path& p) {
         // The height is 20t(1 - t), so the peak is 5, half the height of the control point.
         p.quadTo({5, 10}, {10, 0});
       },
       {0, 0, 10, 5}},
      {"lone trailing moveTo is ignored",
       [](Path& p) {
         p.lineTo(4, 4);
         p.moveTo(100, 100);
       },
       {0, 0, 4, 4}},
  };
  for (const Case& c : cases) {
    Path p;
    c.build(p);
    expectNear(p.bounds(), c.expected, 1e-9, c.what);
  }
}

TEST(GeomPathBounds, ShiftedAndScaledCopies) {
  Path p;
  p.addRRect(Rect::fromLTWH(0, 0, 40, 20), 5);
  // This line also stretches the bounds from 40 by 20 to 50 by 30, the size that the scaled checks
  // start from.
  p.lineTo(50, 30);  // continues from the closed contour's start, a new contour

  const Path moved = p.shifted({3, -4});
  expectNear(moved.bounds(), p.bounds().shift({3, -4}), 1e-9, "shifted");
  EXPECT_EQ(moved.contourCount(), 2u);
  EXPECT_NEAR(totalLength(moved), totalLength(p), 1e-9);
  // The copy must carry over the closed flag as well as the points; otherwise the closing edge
  // would be lost.
  EXPECT_TRUE(moved.contours().front().closed);

  const Path stretched = p.scaled(2, 0.5);
  // Each axis has its own factor: 50 * 2 = 100 and 30 * 0.5 = 15.
  expectNear(stretched.bounds(), Rect::fromLTRB(0, 0, 100, 15), 1e-9, "scaled");
  expectNear(p.bounds(), Rect::fromLTRB(0, 0, 50, 30), 1e-9, "original untouched");
}

}  // namespace
