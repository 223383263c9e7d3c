// Tests for stroke recognition: clean-up limits, lines, arrows, polylines, curves and scribbles,
// closed shapes drawn by the program and by hand, closing errors, cylinders, two-stroke joins,
// the shapes made from recognitions and connector simplification.
#include "arch/arch_recognizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "arch/arch_outlines.h"

using geom::Offset;
using geom::Point;
using geom::Rect;

namespace {

constexpr double kPi = std::numbers::pi;

// Points every `step` from a to b, both ends included.
ArchPoints segment(Point a, Point b, double step = 2) {
  const int n = std::max(1, int(std::ceil(Offset::dist(a, b) / step)));
  ArchPoints out;
  for (int i = 0; i <= n; ++i) out.append(geom::lerp(a, b, double(i) / n));
  return out;
}

ArchPoints polyline(const ArchPoints& corners, double step = 2) {
  ArchPoints out{corners.first()};
  for (qsizetype i = 1; i < corners.size(); ++i)
    out += segment(corners[i - 1], corners[i], step).mid(1);
  return out;
}

ArchPoints arc(Point c, double r, double fromDeg, double toDeg, double step = 2) {
  const int n = std::max(2, int(std::ceil(std::abs(toDeg - fromDeg) * kPi / 180 * r / step)));
  ArchPoints out;
  for (int i = 0; i <= n; ++i) {
    const double t = (fromDeg + (toDeg - fromDeg) * i / n) * kPi / 180;
    out.append({c.x + r * std::cos(t), c.y + r * std::sin(t)});
  }
  return out;
}

ArchPoints turned(ArchPoints pts, Point c, double degrees) {
  const double a = degrees * kPi / 180, cs = std::cos(a), sn = std::sin(a);
  for (Point& p : pts) {
    const Offset d = p - c;
    p = {c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs};
  }
  return pts;
}

// The outline the program draws for a shape, as one stroke, turned about the shape's centre.
ArchPoints outline(const ArchShape& s, double degrees = 0) {
  ArchPoints all;
  for (const geom::Polyline& line : archShapePath(s).flatten(0.05)) {
    ArchPoints corners(line.points.begin(), line.points.end());
    if (line.closed) corners.append(corners.first());
    all += polyline(corners);
  }
  return turned(all, s.rect.center(), degrees);
}

ArchShape shapeOf(ArchShapeType type, Rect r, double radius = 0, int dir = 0) {
  ArchShape s;
  s.type = type;
  s.rect = r;
  s.radius = radius;
  s.dir = dir;
  return s;
}

ArchRecognition recognised(ArchShapeType type, Rect r, std::optional<ArchPoints> points = {}) {
  ArchRecognition out;
  out.type = type;
  out.rect = r;
  out.points = points;
  return out;
}

std::string describe(const std::optional<ArchRecognition>& r) {
  if (!r) return "none";
  std::string s = archShapeTypeName(r->type).toStdString();
  if (r->type == ArchShapeType::triangle) s += " dir " + std::to_string(r->dir);
  return s;
}

void expectRect(const Rect& got, const Rect& want, double tol) {
  EXPECT_NEAR(got.left, want.left, tol);
  EXPECT_NEAR(got.top, want.top, tol);
  EXPECT_NEAR(got.right, want.right, tol);
  EXPECT_NEAR(got.bottom, want.bottom, tol);
}

}  // namespace

// ---- clean-up and the smallest strokes ----------------------------------------------------------

TEST(ArchStrokeCleanup, DropsPointsWithinSixTenthsOfTheLastKept) {
  const ArchPoints p = arch::_clean({{0, 0}, {0.6, 0}, {0.61, 0}, {1.0, 0}, {1.3, 0}});
  EXPECT_EQ(p, (ArchPoints{{0, 0}, {0.61, 0}, {1.3, 0}}));
}

TEST(ArchStrokeCleanup, StrokesTooSmallToJudgeGiveNothing) {
  ArchPoints dots;
  for (int i = 0; i < 40; ++i) dots.append({100 + 0.01 * i, 100});
  const struct {
    const char* what;
    ArchPoints stroke;
  } cases[] = {
      {"points all within 0.6", dots},
      {"a straight stroke 17 long", segment({0, 0}, {17, 0}, 1)},
      {"a square loop in a 13 x 13 box", polyline({{0, 0}, {13, 0}, {13, 13}, {0, 13}, {0, 0}}, 1)},
      {"a closed loop 50 wide and 8 high",
       polyline({{0, 0}, {50, 0}, {50, 8}, {0, 8}, {0, 0.5}}, 1)},
  };
  for (const auto& c : cases) EXPECT_FALSE(recognizeArchStroke(c.stroke)) << c.what;
  // Just above the limits the same strokes are judged.
  EXPECT_TRUE(recognizeArchStroke(segment({0, 0}, {19, 0}, 1)));
}

TEST(ArchStrokeCleanup, ResamplesToSeventyTwoEvenlySpacedPoints) {
  const ArchPoints r = arch::_resample(polyline({{0, 0}, {100, 0}, {100, 42}}, 7));
  ASSERT_EQ(r.size(), 72);
  EXPECT_EQ(r.first(), (Point{0, 0}));
  EXPECT_NEAR(r.last().x, 100, 1e-6);
  EXPECT_NEAR(r.last().y, 42, 1e-6);
  for (qsizetype i = 1; i < r.size(); ++i) EXPECT_NEAR(Offset::dist(r[i - 1], r[i]), 2, 1e-6);
}

TEST(ArchStrokeCleanup, ClosedSimplificationNeverRepeatsTheFirstPoint) {
  const ArchPoints ring{{0, 0}, {50, 0}, {100, 0}, {100, 50}, {100, 100}, {0, 100}, {0, 50}};
  EXPECT_EQ(arch::_rdpIndices(ring, 1, true), (arch::Indices{0, 2, 4, 5}));
  EXPECT_EQ(arch::_rdpIndices(ring, 1), (arch::Indices{0, 2, 4, 5, 6}));
}

// ---- open strokes -------------------------------------------------------------------------------

TEST(ArchOpenStrokes, LinesWithinEightDegreesOfTheAxesAreMadeLevelOrUpright) {
  const struct {
    double degrees;
    bool snapped;
  } cases[] = {{7, true}, {-7, true}, {9, false}, {83, true}, {81, false}, {180 - 7, true}};
  for (const auto& c : cases) {
    const Point a{100, 100};
    const Point b =
        a + Offset{std::cos(c.degrees * kPi / 180), std::sin(c.degrees * kPi / 180)} * 120;
    const auto r = recognizeArchStroke(segment(a, b));
    ASSERT_TRUE(r && r->type == ArchShapeType::line) << c.degrees;
    EXPECT_FALSE(r->arrow);
    const bool level = std::abs(std::cos(c.degrees * kPi / 180)) > 0.5;
    if (!c.snapped) {
      EXPECT_NEAR(r->a->x, a.x, 1e-9) << c.degrees;
      EXPECT_NEAR(r->b->y, b.y, 1e-9) << c.degrees;
    } else if (level) {
      EXPECT_DOUBLE_EQ(r->a->y, (a.y + b.y) / 2) << c.degrees;
      EXPECT_DOUBLE_EQ(r->b->y, (a.y + b.y) / 2) << c.degrees;
      EXPECT_DOUBLE_EQ(r->b->x, b.x) << c.degrees;
    } else {
      EXPECT_DOUBLE_EQ(r->a->x, (a.x + b.x) / 2) << c.degrees;
      EXPECT_DOUBLE_EQ(r->b->x, (a.x + b.x) / 2) << c.degrees;
    }
    expectRect(r->rect, Rect::fromPoints(*r->a, *r->b), 0);
  }
}

TEST(ArchOpenStrokes, AFlickBackFromTheTipIsAnArrowhead) {
  // A shaft of 200, then 30 back at 25° from the shaft.
  const Point tip{300, 100};
  const Point barb = tip + Offset{-std::cos(25 * kPi / 180), std::sin(25 * kPi / 180)} * 30;
  const auto r = recognizeArchStroke(polyline({{100, 100}, tip, barb}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, ArchShapeType::line);
  EXPECT_TRUE(r->arrow);
  EXPECT_EQ(*r->a, (Point{100, 100}));
  EXPECT_EQ(*r->b, tip);
}

TEST(ArchOpenStrokes, AHeadOfTwoBarbsThroughTheTipIsAnArrowhead) {
  // Out along one barb, back through the tip (a hair further than the first time) and out along the
  // other: the tip is where the pen first got there.
  const Point tip{300, 100};
  const Offset back{-std::cos(30 * kPi / 180), std::sin(30 * kPi / 180)};
  const ArchPoints stroke = polyline(
      {{100, 100}, tip, tip + back * 30, tip + Offset{0.5, 0}, tip + Offset{back.x, -back.y} * 30});
  // A short shaft the wrist bows by 6, with long barbs: the head is almost half the stroke.
  ArchPoints bowed;
  for (double t = 0; t <= 100; t += 1) bowed.append({200 + t, 100 - 6 * std::sin(kPi * t / 100)});
  const Point end{300, 100};
  bowed +=
      polyline({end, end + back * 29, end + Offset{0.5, 0}, end + Offset{back.x, -back.y} * 29})
          .mid(1);
  for (const ArchPoints& s : {stroke, bowed}) {
    const auto r = recognizeArchStroke(s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, ArchShapeType::line);
    EXPECT_TRUE(r->arrow);
    EXPECT_EQ(*r->b, s == stroke ? tip : end);
  }
}

TEST(ArchOpenStrokes, AnLShapeIsAPolylineOfExactlyLevelAndUprightSegments) {
  const auto r = recognizeArchStroke(polyline({{100, 100}, {203, 106}, {209, 220}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, ArchShapeType::polyline);
  ASSERT_TRUE(r->points);
  const ArchPoints& v = *r->points;
  ASSERT_EQ(v.size(), 3);
  EXPECT_DOUBLE_EQ(v[0].y, v[1].y);
  EXPECT_DOUBLE_EQ(v[1].x, v[2].x);
  expectRect(r->rect, arch::_bounds(v), 0);
}

TEST(ArchOpenStrokes, AHookDrawnRoundAtAnEndLeavesAPolyline) {
  // A zigzag whose pen turns round off its last side as it lifts, and runs on a little: the hook
  // is too long and too round to pass for a flick, and its corner is not sharp. The zigzag is
  // still a polyline of its three sides, without the hook.
  const struct {
    double radius, degrees, tail;
  } hooks[] = {{6, 70, 5}, {8, 100, 0}, {8, 100, 5}, {10, 70, 10}, {12, 100, 5}};
  for (const auto& h : hooks) {
    ArchPoints drawn = polyline({{100, 100}, {200, 100}, {200, 180}, {300, 180}});
    drawn += arc({300, 180 + h.radius}, h.radius, -90, -90 + h.degrees, 0.5).mid(1);
    const Offset off = drawn.last() - drawn[drawn.size() - 2];
    if (h.tail > 0)
      drawn += segment(drawn.last(), drawn.last() + off / off.distance() * h.tail).mid(1);
    const auto rec = recognizeArchStroke(drawn);
    ASSERT_TRUE(rec) << h.radius << " " << h.degrees << " " << h.tail;
    EXPECT_EQ(rec->type, ArchShapeType::polyline) << h.radius << " " << h.degrees << " " << h.tail;
    ASSERT_TRUE(rec->points);
    EXPECT_EQ(rec->points->size(), 4) << h.radius << " " << h.degrees << " " << h.tail;
  }
}

TEST(ArchOpenStrokes, AShallowArcIsACurveOfItsTwoEnds) {
  // 40° of a circle of radius 100: too bowed for a line, too straight for more vertices.
  const ArchPoints stroke = arc({0, 0}, 100, -20, 20, 1);
  const auto r = recognizeArchStroke(stroke);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, ArchShapeType::curve);
  EXPECT_EQ(*r->points, (ArchPoints{stroke.first(), stroke.last()}));
}

TEST(ArchOpenStrokes, ArcsAndSCurvesAreCurves) {
  ArchPoints s = arc({100, 100}, 60, 180, 360);
  s += arc({220, 100}, 60, 180, 0).mid(1);
  // A wave drawn small: its sides simplify short and straight, but it turns all along.
  ArchPoints wave;
  for (double t = 0; t <= 80; t += 1) wave.append({100 + t, 100 + 16 * std::sin(2 * kPi * t / 80)});
  for (const ArchPoints& stroke : {arc({200, 200}, 90, 0, 170), s, wave}) {
    const auto r = recognizeArchStroke(stroke);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, ArchShapeType::curve);
    EXPECT_GE(r->points->size(), 3);
  }
}

TEST(ArchOpenStrokes, HandwritingAndScratchingOutStayInk) {
  // Joined-up loops, like a row of "e"s: each one crosses the stroke.
  ArchPoints loops;
  for (double t = 0; t < 10 * kPi; t += 0.05)
    loops.append({100 + 6 * t + 12 * std::cos(t), 200 + 12 * std::sin(t)});
  // Back and forth across a band with hairpin turns, creeping down.
  ArchPoints scratch;
  for (int i = 0; i < 8; ++i) scratch.append({100.0 + (i % 2) * 90, 100.0 + 8 * i});
  // A word of arches ("mmm") that never crosses itself but turns far too much for a curve.
  ArchPoints arches;
  for (double t = 0; t < 6 * kPi; t += 0.05)
    arches.append({100 + 10 * t, 200 - 30 * std::abs(std::sin(t))});
  const struct {
    const char* what;
    ArchPoints stroke;
  } cases[] = {{"loops", loops}, {"scratch", polyline(scratch)}, {"arches", arches}};
  for (const auto& c : cases) EXPECT_FALSE(recognizeArchStroke(c.stroke)) << c.what;
}

// ---- closed shapes ------------------------------------------------------------------------------

TEST(ArchClosedShapes, ACircleBecomesASquareOfTheMeanSideAboutItsCentre) {
  const auto r = recognizeArchStroke(
      outline(shapeOf(ArchShapeType::ellipse, Rect::fromLTWH(100, 100, 100, 90))));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, ArchShapeType::circle);
  expectRect(r->rect, Rect::fromCenter({150, 145}, 95, 95), 0.05);

  const auto e = recognizeArchStroke(
      outline(shapeOf(ArchShapeType::ellipse, Rect::fromLTWH(100, 100, 100, 70))));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, ArchShapeType::ellipse);
  expectRect(e->rect, Rect::fromLTWH(100, 100, 100, 70), 0.05);
}

TEST(ArchClosedShapes, CornerRoundingDecidesBetweenRectAndRoundRect) {
  const Rect box = Rect::fromLTWH(100, 100, 200, 120);
  const struct {
    const char* what;
    Rect rect;
    double radius;
    ArchShapeType want;
    double wantRadius;
    double tolerance;
  } cases[] = {
      {"sharp corners", box, 0, ArchShapeType::rect, 0, 0},
      {"rounded by 20", box, 20, ArchShapeType::roundRect, 20, 1},
      // Drawn with 54 (0.45 of 120); the straight middles of the short sides are short, so the
      // sides fitted there lie a little inside and the radius reads a little small.
      {"rounded past 0.45 of the smaller side", box, 80, ArchShapeType::roundRect, 51, 3},
      {"rounded by 8 (the 0.075 share of 120 is 9)", box, 8, ArchShapeType::rect, 0, 0},
      // Small boxes: a floor of 9 units would make every one of these a rect.
      {"40 x 40 rounded by 8", Rect::fromLTWH(100, 100, 40, 40), 8, ArchShapeType::roundRect, 8, 1},
      {"60 x 40 rounded by 6", Rect::fromLTWH(100, 100, 60, 40), 6, ArchShapeType::roundRect, 6, 1},
      {"40 x 40 rounded by 2.5", Rect::fromLTWH(100, 100, 40, 40), 2.5, ArchShapeType::rect, 0, 0},
  };
  for (const auto& c : cases) {
    const auto r =
        recognizeArchStroke(outline(shapeOf(ArchShapeType::roundRect, c.rect, c.radius)));
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->type, c.want) << c.what;
    EXPECT_NEAR(r->radius, c.wantRadius, c.tolerance) << c.what;
    EXPECT_LE(r->radius, 0.45 * std::min(c.rect.width(), c.rect.height())) << c.what;
    expectRect(r->rect, c.rect, 0.01);
  }
}

TEST(ArchClosedShapes, ASharpBoxClosedAcrossItsFirstCornerStaysSharp) {
  // The pen comes down and lifts off short of the first corner and closes across it: one corner
  // cut by 30 of a 200 × 120 box, the other three sharp.
  const auto r = recognizeArchStroke(
      polyline({{130, 100}, {300, 100}, {300, 220}, {100, 220}, {100, 130}, {130, 100}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, ArchShapeType::rect) << describe(r);
}

TEST(ArchClosedShapes, ATiltedSharpRectangleKeepsSharpCorners) {
  // Its box corners lie off the outline by up to 14 (100 · sin 8°); the corners are measured where
  // its own sides meet.
  for (double degrees : {2.0, 3.0, 4.0, 5.0, 6.0, 8.0}) {
    const auto r = recognizeArchStroke(
        outline(shapeOf(ArchShapeType::rect, Rect::fromLTWH(100, 100, 180, 100)), degrees));
    ASSERT_TRUE(r) << degrees;
    EXPECT_EQ(r->type, ArchShapeType::rect) << degrees;
  }
}

TEST(ArchClosedShapes, SquaresTurnedFarAreDiamondsAndTurnedLittleStayBoxes) {
  const ArchShape square = shapeOf(ArchShapeType::rect, Rect::fromLTWH(100, 100, 120, 120));
  EXPECT_EQ(describe(recognizeArchStroke(outline(square, 45))), "diamond");
  EXPECT_EQ(describe(recognizeArchStroke(outline(square, 20))), "rect");
}

TEST(ArchClosedShapes, TheApexPointsAwayFromTheSideAlongTheBox) {
  const struct {
    const char* what;
    ArchPoints corners;
    int dir;
  } cases[] = {
      {"wide, base at the bottom", {{100, 200}, {160, 100}, {220, 200}}, 0},
      {"wide, base on the left", {{100, 100}, {200, 160}, {100, 220}}, 1},
      // Legs longer than the base: the base is still the side along the box.
      {"100 x 100, base at the bottom", {{100, 200}, {150, 100}, {200, 200}}, 0},
      {"60 x 140, base at the top", {{100, 100}, {160, 100}, {130, 240}}, 2},
      {"140 x 60, base on the right", {{240, 100}, {100, 130}, {240, 160}}, 3},
  };
  for (const auto& c : cases) {
    ArchPoints ring = c.corners;
    ring.append(c.corners.first());
    const auto r = recognizeArchStroke(polyline(ring));
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->type, ArchShapeType::triangle) << c.what;
    EXPECT_EQ(r->dir, c.dir) << c.what;
  }
}

TEST(ArchClosedShapes, FiveAndSixCornersWithoutABoxInThem) {
  // A regular pentagon: no four of its corners make a quadrilateral within 13°.
  ArchPoints pentagon;
  for (int i = 0; i <= 5; ++i)
    pentagon.append({200 + 80 * std::cos((-90 + 72 * i) * kPi / 180),
                     200 + 80 * std::sin((-90 + 72 * i) * kPi / 180)});
  EXPECT_EQ(describe(recognizeArchStroke(polyline(pentagon))), "none");
  // The program's hexagon stays within 0.12 of its box's ellipse, yet is a hexagon.
  const auto hex = shapeOf(ArchShapeType::hexagon, Rect::fromLTWH(100, 100, 100, 100));
  EXPECT_EQ(describe(recognizeArchStroke(outline(hex))), "hexagon");
}

TEST(ArchClosedShapes, AnOutlineWithInwardBulgesIsACloud) {
  // Nearly round, so an ellipse would be taken first if bulges did not rule it out.
  ArchPoints scallops;
  for (int i = 0; i < 7; ++i)
    scallops += arc({200 + 70 * std::cos(i * 2 * kPi / 7), 200 + 70 * std::sin(i * 2 * kPi / 7)},
                    32, i * 360.0 / 7 - 80, i * 360.0 / 7 + 80);
  scallops.append(scallops.first());
  EXPECT_EQ(describe(recognizeArchStroke(scallops)), "cloud");
  // The program's cloud in a tall box, whose puffs make a nearly round blob.
  for (const Rect& r : {Rect::fromLTWH(100, 100, 160, 100), Rect::fromLTWH(100, 100, 100, 200)}) {
    const auto cloud = shapeOf(ArchShapeType::cloud, r);
    EXPECT_EQ(describe(recognizeArchStroke(outline(cloud))), "cloud") << r.height();
  }
}

TEST(ArchClosedShapes, ABoxDrawnWithATremblingHandIsNoCloud) {
  // A rounded box whose outline wavers a pixel either way, a dozen times round: its bumps turn
  // inward, but the dips between them stay near its hull, where a cloud's scallops go deep.
  const ArchPoints box =
      outline(shapeOf(ArchShapeType::roundRect, Rect::fromLTWH(100, 100, 160, 100), 30));
  double total = 0;
  for (qsizetype i = 1; i < box.size(); ++i) total += Offset::dist(box[i - 1], box[i]);
  for (int bumps : {12, 16}) {
    ArchPoints wavering;
    double along = 0;
    for (qsizetype i = 0; i < box.size(); ++i) {
      if (i) along += Offset::dist(box[i - 1], box[i]);
      const Offset d = box[(i + 1) % box.size()] - box[i ? i - 1 : box.size() - 1];
      const double l = std::max(d.distance(), 1e-9);
      const double off = 1.2 * std::sin(2 * kPi * bumps * along / total);
      wavering.append({box[i].x - d.y / l * off, box[i].y + d.x / l * off});
    }
    EXPECT_EQ(describe(recognizeArchStroke(wavering)), "roundRect") << bumps;
  }
}

TEST(ArchClosedShapes, ARoundedBoxDrawnWithASwayIsNoCloud) {
  // A hand sways off the outline by a unit or two every few tens of units: the outline bends in
  // and out, but stays on its rounded box, and its dips are shallow. A cloud's leave both.
  const ArchPoints drawn =
      outline(shapeOf(ArchShapeType::roundRect, Rect::fromLTWH(100, 100, 160, 100), 30));
  for (double amplitude : {1.0, 1.5})
    for (double wave : {40.0, 60.0})
      for (double phase : {0.0, 1.0, 2.0}) {
        ArchPoints swayed;
        double s = 0;
        for (qsizetype i = 0; i < drawn.size(); ++i) {
          if (i > 0) s += Offset::dist(drawn[i - 1], drawn[i]);
          const Offset d =
              drawn[std::min(i + 1, drawn.size() - 1)] - drawn[std::max<qsizetype>(i - 1, 0)];
          const Offset normal = Offset{-d.y, d.x} / std::max(d.distance(), 1e-9);
          swayed.append(drawn[i] + normal * (amplitude * std::sin(2 * kPi * s / wave + phase)));
        }
        EXPECT_EQ(describe(recognizeArchStroke(swayed)), "roundRect")
            << amplitude << " every " << wave << " from " << phase;
      }
}

TEST(ArchClosedShapes, ClosingPastOrShortOfTheStartAddsNoCorner) {
  // Drawn from a corner, with the pen running on past it, shooting off, or lifting short of it and
  // a little to the side.
  const ArchPoints triangle{{100, 220}, {170, 100}, {240, 220}};
  const ArchPoints box{{100, 100}, {260, 100}, {260, 200}, {100, 200}};
  auto closedWith = [](ArchPoints corners, int how) {
    const Point start = corners.first();
    ArchPoints path = corners;
    if (how == 0) {  // on along the first side
      path.append(start);
      path.append(geom::lerp(start, corners[1], 0.12));
    } else if (how == 1) {  // straight on past the start
      const Offset d = start - corners.last();
      path.append(start + d / d.distance() * 14);
    } else {  // short of the start, 14 before it and 3 to the side
      const Offset d = start - corners.last();
      const Offset u = d / d.distance();
      path.append(start - u * 14 + Offset{-u.y, u.x} * 3);
    }
    return polyline(path);
  };
  for (int how = 0; how < 3; ++how) {
    const auto t = recognizeArchStroke(closedWith(triangle, how));
    EXPECT_EQ(describe(t), "triangle dir 0") << how;
    const auto b = recognizeArchStroke(closedWith(box, how));
    EXPECT_EQ(describe(b), "rect") << how;
    // The box is that of the lap: a tail past the start does not widen it.
    if (b) expectRect(b->rect, Rect::fromLTRB(100, 100, 260, 200), 1.0);
  }
}

// ---- the outlines the program draws -------------------------------------------------------------

TEST(ArchExactOutlines, EveryOutlineTheProgramDrawsComesBackAsItself) {
  struct Kind {
    ArchShapeType type;
    int dir;
    bool turns;  // axis-aligned kinds are also drawn turned by up to 8°
  };
  const Kind kinds[] = {
      {ArchShapeType::rect, 0, true},     {ArchShapeType::roundRect, 0, true},
      {ArchShapeType::ellipse, 0, true},  {ArchShapeType::circle, 0, false},
      {ArchShapeType::triangle, 0, true}, {ArchShapeType::triangle, 1, true},
      {ArchShapeType::triangle, 2, true}, {ArchShapeType::triangle, 3, true},
      {ArchShapeType::diamond, 0, true},  {ArchShapeType::hexagon, 0, true},
      {ArchShapeType::cloud, 0, true},    {ArchShapeType::cylinder, 0, true},
  };
  const double widths[] = {40, 60, 100, 176, 250, 400};
  const double aspects[] = {0.5, 0.7, 1.0, 1.4, 2.0};
  const double turns[] = {0, 2, 4, 6, 8, -3, -8};
  QStringList failures;
  int cases = 0;
  for (const Kind& k : kinds)
    for (double w : widths)
      for (double aspect : aspects) {
        const double h = w * aspect;
        if (std::min(w, h) < 40 || std::max(w, h) > 400) continue;
        if (k.type == ArchShapeType::circle && aspect != 1.0) continue;
        if (k.type == ArchShapeType::ellipse && aspect > 0.8 && aspect < 1.25) continue;
        const double m = std::min(w, h);
        // The program's own radius 16 (boxes up to 200, where 16 is above 0.075 of the smaller
        // side) and roundings of 0.15, 0.2 and 0.3 of the smaller side.
        QList<double> radii{0};
        if (k.type == ArchShapeType::roundRect) {
          radii = {0.15 * m, 0.2 * m, 0.3 * m};
          if (m <= 200) radii.append(16);
        }
        for (double radius : radii)
          for (double degrees : turns) {
            if (!k.turns && degrees != 0) continue;
            ArchShape s = shapeOf(k.type == ArchShapeType::circle ? ArchShapeType::ellipse : k.type,
                                  Rect::fromLTWH(100, 100, w, h), radius, k.dir);
            const auto r = recognizeArchStroke(outline(s, degrees));
            ++cases;
            const bool ok =
                r && r->type == k.type && (k.type != ArchShapeType::triangle || r->dir == k.dir);
            if (!ok)
              failures << QStringLiteral("%1 dir %2 %3x%4 r%5 at %6° -> %7")
                              .arg(archShapeTypeName(k.type))
                              .arg(k.dir)
                              .arg(w)
                              .arg(h)
                              .arg(radius)
                              .arg(degrees)
                              .arg(QString::fromStdString(describe(r)));
          }
      }
  EXPECT_GT(cases, 1500);
  EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << cases << ":\n"
                                  << failures.join('\n').toStdString();
}

TEST(ArchExactOutlines, LinesPolylinesAndCurvesOfTheProgramComeBackAsThemselves) {
  ArchShape line = shapeOf(ArchShapeType::line, Rect::fromLTWH(100, 100, 200, 0));
  line.a = Point{100, 100};
  line.b = Point{300, 100};
  ArchShape poly = shapeOf(ArchShapeType::polyline, {});
  poly.pts = {{100, 100}, {250, 100}, {250, 200}, {400, 200}};
  ArchShape curve = shapeOf(ArchShapeType::curve, {});
  curve.pts = {{100, 200}, {180, 120}, {280, 140}, {360, 220}};
  EXPECT_EQ(describe(recognizeArchStroke(outline(line))), "line");
  EXPECT_EQ(describe(recognizeArchStroke(outline(poly))), "polyline");
  EXPECT_EQ(describe(recognizeArchStroke(outline(curve))), "curve");
}

// ---- cylinders ----------------------------------------------------------------------------------

namespace {

// The usual one-stroke cylinder: the lid from its left end round to it, then down the left side,
// round the bottom and up the right side to the lid's right end.
ArchPoints lidThenBody(const Rect& box) {
  const double e = archCylinderLidDepth(box);
  const Point c{box.center().x, box.top + e};
  ArchPoints pts;
  for (int i = 0; i <= 120; ++i) {
    const double t = kPi + 2 * kPi * i / 120;
    pts.append({c.x + box.width() / 2 * std::cos(t), c.y + e * std::sin(t)});
  }
  pts += segment({box.left, box.top + e}, {box.left, box.bottom - e}).mid(1);
  for (int i = 1; i <= 60; ++i) {
    const double t = kPi - kPi * i / 60;
    pts.append({c.x + box.width() / 2 * std::cos(t), box.bottom - e + e * std::sin(t)});
  }
  pts += segment({box.right, box.bottom - e}, {box.right, box.top + e}).mid(1);
  return pts;
}

}  // namespace

TEST(ArchCylinders, ABoxTracedTwiceIsACylinderOfTheBox) {
  const ArchPoints lap{{100, 100}, {200, 100}, {200, 250}, {100, 250}, {100, 100}};
  const auto r = recognizeArchStroke(polyline(lap + lap.mid(1)));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, ArchShapeType::cylinder);
  expectRect(r->rect, Rect::fromLTRB(100, 100, 200, 250), 0);
}

TEST(ArchCylinders, LidThenBodyInOneStrokeEitherWay) {
  const Rect box = Rect::fromLTWH(100, 100, 120, 180);
  const ArchPoints stroke = lidThenBody(box);
  for (const ArchPoints& s : {stroke, ArchPoints(stroke.rbegin(), stroke.rend())}) {
    const auto r = recognizeArchStroke(s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, ArchShapeType::cylinder);
    expectRect(r->rect, box, 0.5);
  }
}

TEST(ArchCylinders, ALidOnABodyRecognisedApartMakesOneCylinder) {
  const Rect lid = Rect::fromLTWH(100, 100, 120, 40);
  const ArchRecognition ellipse = recognised(ArchShapeType::ellipse, lid);
  const ArchPoints u{{100, 120}, {100, 260}, {160, 280}, {220, 260}, {220, 120}};
  const ArchPoints v{{100, 120}, {160, 280}, {220, 120}};
  const struct {
    const char* what;
    ArchRecognition body;
    bool cylinder;
  } cases[] = {
      {"a rect under it", recognised(ArchShapeType::rect, Rect::fromLTRB(100, 120, 220, 280)),
       true},
      {"an open U under it", recognised(ArchShapeType::polyline, arch::_bounds(u), u), true},
      {"an open U as a curve", recognised(ArchShapeType::curve, arch::_bounds(u), u), true},
      // A closed body with a curved bottom reads as a hexagon by itself.
      {"a hexagon under it", recognised(ArchShapeType::hexagon, Rect::fromLTRB(100, 120, 220, 280)),
       true},
      {"a hexagon beside it",
       recognised(ArchShapeType::hexagon, Rect::fromLTRB(300, 120, 420, 280)), false},
      {"a V under it", recognised(ArchShapeType::polyline, arch::_bounds(v), v), false},
      {"a rect beside it", recognised(ArchShapeType::rect, Rect::fromLTRB(300, 120, 420, 280)),
       false},
      {"a rect far below it", recognised(ArchShapeType::rect, Rect::fromLTRB(100, 200, 220, 360)),
       false},
  };
  for (const auto& c : cases) {
    // The editor tries both orders, since either stroke may come first.
    auto r = archCylinderFromRecognitions(c.body, ellipse);
    if (!r) r = archCylinderFromRecognitions(ellipse, c.body);
    EXPECT_EQ(bool(r), c.cylinder) << c.what;
    if (r && c.cylinder) {
      EXPECT_EQ(r->type, ArchShapeType::cylinder);
      expectRect(r->rect, lid.expandToInclude(c.body.rect), 0);
    }
  }
}

TEST(ArchCylinders, TheTwoStrokesOfTheUsualDrawingPairUp) {
  // What the editor sees: the lid and the U each recognised by itself, then paired.
  const Rect box = Rect::fromLTWH(100, 100, 120, 180);
  const ArchPoints stroke = lidThenBody(box);
  const auto lid = recognizeArchStroke(stroke.mid(0, 121));
  const auto body = recognizeArchStroke(stroke.mid(120));
  ASSERT_TRUE(lid && body);
  EXPECT_EQ(lid->type, ArchShapeType::ellipse);
  auto r = archCylinderFromRecognitions(*body, *lid);
  if (!r) r = archCylinderFromRecognitions(*lid, *body);
  ASSERT_TRUE(r);
  expectRect(r->rect, box, 0.5);
}

TEST(ArchCylinders, AScribbleLongForItsBoxIsNoCylinder) {
  // Long against its box and ending where it started, but the ink is all over the inside.
  ArchPoints curls;
  for (double t = 0; t <= 12 * kPi; t += 0.05)
    curls.append({200 + 60 * std::cos(t) + 25 * std::cos(3.3 * t),
                  200 + 60 * std::sin(t) + 25 * std::sin(2.7 * t)});
  curls.append(curls.first());
  const auto r = recognizeArchStroke(curls);
  EXPECT_FALSE(r && r->type == ArchShapeType::cylinder) << describe(r);
}

// ---- two strokes --------------------------------------------------------------------------------

TEST(ArchStrokeJoins, SmallStrokesJoinWithinTwentySixOfEachOther) {
  // An L in a 50 x 50 box (diagonal 71, under 86): the join limit is 26, not 0.3 of 71.
  for (double gap : {20.0, 26.0, 27.0}) {
    const ArchPoints across = segment({100, 100}, {150, 100});
    const ArchPoints down = segment({150, 100 + gap}, {150, 150});
    const ArchPoints up(down.rbegin(), down.rend());
    for (const ArchPoints& second : {down, up}) {
      const auto r = recognizeArchStrokes({across, second});
      if (gap <= 26) {
        ASSERT_TRUE(r) << gap;
        EXPECT_EQ(r->type, ArchShapeType::polyline) << gap;
      } else {
        EXPECT_FALSE(r) << gap;
      }
    }
  }
}

TEST(ArchStrokeJoins, ThreeStrokesGiveNothingAndACrumbIsIgnored) {
  const ArchPoints a = segment({100, 100}, {200, 100});
  EXPECT_FALSE(recognizeArchStrokes({a, a, a}));
  EXPECT_FALSE(recognizeArchStrokes({}));
  // Three points after clean-up do not count as a stroke.
  const ArchPoints crumb{{300, 300}, {301, 300}, {302, 300}};
  EXPECT_EQ(recognizeArchStrokes({a, crumb}), recognizeArchStroke(a));
  EXPECT_EQ(recognizeArchStrokes({crumb, a}), recognizeArchStroke(a));
}

// ---- shapes from recognitions -------------------------------------------------------------------

TEST(ArchShapeFromRecognition, FillsAndStrokesByKind) {
  ArchRecognition rect = recognised(ArchShapeType::roundRect, Rect::fromLTWH(10, 20, 100, 60));
  rect.radius = 12;
  ArchRecognition line;
  line.type = ArchShapeType::line;
  line.a = Point{50, 40};
  line.b = Point{10, 90};
  line.arrow = true;
  const ArchPoints pts{{0, 0}, {30, 10}, {60, 0}};
  const ArchRecognition curve = recognised(ArchShapeType::curve, arch::_bounds(pts), pts);
  const ArchColor pen = 0xFF4CC9F0;

  const ArchShape s = archShapeFromRecognition(rect, pen, QStringLiteral("S3"));
  EXPECT_EQ(s.id, QStringLiteral("S3"));
  EXPECT_EQ(s.type, ArchShapeType::roundRect);
  EXPECT_EQ(s.rect, rect.rect);
  EXPECT_EQ(s.radius, 12);
  EXPECT_EQ(s.fill, 0x264CC9F0u);
  EXPECT_EQ(s.stroke, pen);
  EXPECT_EQ(s.strokeWidth, 1.8);
  EXPECT_TRUE(s.pts.isEmpty() && s.text.isEmpty() && s.layerId.isEmpty() && s.symbolId.isEmpty());

  const ArchShape l = archShapeFromRecognition(line, pen, QStringLiteral("S4"));
  EXPECT_EQ(l.rect, Rect::fromLTRB(10, 40, 50, 90));
  EXPECT_EQ(l.a, line.a);
  EXPECT_EQ(l.b, line.b);
  EXPECT_TRUE(l.arrow);
  EXPECT_EQ(l.fill, 0u);
  EXPECT_EQ(l.strokeWidth, 2.4);

  const ArchShape c = archShapeFromRecognition(curve, 0x80123456, QStringLiteral("S5"));
  EXPECT_EQ(c.pts, pts);
  EXPECT_EQ(c.rect, curve.rect);
  EXPECT_FALSE(c.a || c.b || c.arrow);
  EXPECT_EQ(c.fill, 0u);
  EXPECT_EQ(c.stroke, 0x80123456u);
  EXPECT_EQ(c.strokeWidth, 2.4);

  // A line with a missing end spans to the origin.
  line.a.reset();
  EXPECT_EQ(archShapeFromRecognition(line, pen, QStringLiteral("S6")).rect,
            Rect::fromLTRB(0, 0, 10, 90));
}

// ---- connector paths ----------------------------------------------------------------------------

TEST(ArchConnectorPaths, HandDrawnPathsSimplifyToAxisSnappedVertices) {
  EXPECT_EQ(simplifyArchPolyline({{5, 5}}), (ArchPoints{{5, 5}}));
  EXPECT_EQ(simplifyArchPolyline({}), ArchPoints{});
  // A straight drag 10° off level: its two ends, made level.
  const ArchPoints drag =
      segment({100, 100}, {100 + 200 * std::cos(0.1745), 100 + 200 * std::sin(0.1745)});
  const ArchPoints d = simplifyArchPolyline(drag);
  ASSERT_EQ(d.size(), 2);
  EXPECT_DOUBLE_EQ(d[0].y, d[1].y);
  EXPECT_DOUBLE_EQ(d[0].x, 100);
  // A wobbly step: three vertices, level then upright.
  ArchPoints step = polyline({{100, 100}, {200, 104}, {197, 220}});
  for (qsizetype i = 0; i < step.size(); ++i) step[i].y += (i % 3) * 0.8;
  const ArchPoints s = simplifyArchPolyline(step);
  ASSERT_EQ(s.size(), 3);
  EXPECT_DOUBLE_EQ(s[0].y, s[1].y);
  EXPECT_DOUBLE_EQ(s[1].x, s[2].x);
}

TEST(ArchSloppyPen, ShortSlipsOfThePenDoNotChangeTheReading) {
  // An L drawn as it should be, and the same L with the slips a quick hand makes.
  const ArchPoints corners{{100, 100}, {300, 100}, {300, 220}};
  const ArchPoints l = polyline(corners);
  ArchPoints hooked = l;
  hooked += segment({300, 220}, {291, 214}).mid(1);  // flicked off at the end
  ArchPoints retraced = polyline({{100, 100}, {300, 100}, {300, 160}});
  retraced += segment({300, 160}, {301, 140}).mid(1);  // back a little way and on again
  retraced += segment({301, 140}, {300, 220}).mid(1);
  // Back a tenth of the way, two units off the line, and on again across it.
  const ArchPoints crossed =
      polyline({{100, 100}, {200, 100}, {165, 102}, {200, 98}, {300, 100}, {300, 200}});
  // The short side bowed by the wrist, five and a half units off straight.
  ArchPoints bowed;
  for (double t = 0; t <= 80; t += 1) bowed.append({100 + t, 100 + 5.5 * std::sin(kPi * t / 80)});
  bowed += segment({180, 100}, {180, 200}).mid(1);
  // A triangle whose apex the pen rounds off, turning without stopping: the vertices of the
  // rounding turn gently.
  const Point in{186.75, 161.2}, apex{200, 140}, out{213.25, 161.2};
  ArchPoints triangle = segment({100, 300}, in);
  for (int i = 1; i <= 12; ++i) {
    const double t = i / 12.0;
    triangle.append(in * ((1 - t) * (1 - t)) + apex * (2 * t * (1 - t)) + out * (t * t));
  }
  triangle += segment(out, {300, 300}).mid(1);
  triangle += segment({300, 300}, {100, 300}).mid(1);
  // A triangle drawn with every corner rounded by the pen: each rounding leaves two vertices.
  ArchPoints rounded;
  {
    const Point c[3] = {{100, 300}, {200, 130}, {300, 300}};
    for (int k = 0; k < 3; ++k) {
      const Point a = c[k], b = c[(k + 1) % 3], next = c[(k + 2) % 3];
      const Offset in = (b - a) / Offset::dist(a, b), out = (next - b) / Offset::dist(b, next);
      const Point from = b - in * 28, to = b + out * 28;
      if (rounded.isEmpty()) rounded.append(a + in * 28);
      rounded += segment(rounded.last(), from).mid(1);
      for (int i = 1; i <= 10; ++i) {
        const double t = i / 10.0;
        rounded.append(from * ((1 - t) * (1 - t)) + b * (2 * t * (1 - t)) + to * (t * t));
      }
    }
    rounded += segment(rounded.last(), rounded.first()).mid(1);
  }
  // A rectangle with a corner drawn twice: down past it, back round it and on again.
  ArchPoints twice = polyline({{100, 100},
                               {300, 100},
                               {300, 130},
                               {300, 100},
                               {270, 100},
                               {300, 100},
                               {300, 240},
                               {100, 240},
                               {100, 100}});
  // An arc whose pen turns right back at the end, further than a flick: 16 of its 204 units.
  ArchPoints arcHooked = arc({200, 200}, 90, 0, 120);
  arcHooked += segment(arcHooked.last(), {167.4, 288.5}).mid(1);
  const struct {
    const char* what;
    ArchPoints stroke;
    ArchShapeType type;
    int vertices;  // of a polyline; 0 otherwise
  } cases[] = {
      {"an arc with a hook turned back", arcHooked, ArchShapeType::curve, 0},
      {"the L", l, ArchShapeType::polyline, 3},
      {"the L with a hook", hooked, ArchShapeType::polyline, 3},
      {"the L with a stretch drawn twice", retraced, ArchShapeType::polyline, 3},
      {"the L with a stretch drawn twice across itself", crossed, ArchShapeType::polyline, 3},
      {"an L with a bowed side", bowed, ArchShapeType::polyline, 3},
      {"a triangle with its apex rounded", triangle, ArchShapeType::triangle, 0},
      {"a triangle with every corner rounded", rounded, ArchShapeType::triangle, 0},
      {"a rectangle with a corner drawn twice", twice, ArchShapeType::rect, 0},
  };
  for (const auto& c : cases) {
    const auto r = recognizeArchStroke(c.stroke);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->type, c.type) << c.what << ": " << archShapeTypeName(r->type).toStdString();
    if (c.vertices) {
      ASSERT_TRUE(r->points) << c.what;
      EXPECT_EQ(r->points->size(), c.vertices) << c.what;
    }
  }
}

TEST(ArchSloppyPen, ScratchingOutIsNoStretchDrawnTwice) {
  // Back and forth across a band, as old ink is struck out: every leg doubles back.
  ArchPoints zigzag;
  for (int i = 0; i < 8; ++i) zigzag.append({i % 2 ? 300.0 : 100.0, 100.0 + 12 * i});
  EXPECT_FALSE(recognizeArchStroke(polyline(zigzag)));
}

// ---- strokes of very many points ----------------------------------------------------------------

// A pen held down for a long time, or a stroke kept in a file, brings thousands of points: it is
// judged like the same ink drawn with fewer, and it comes back at once (bench/arch_ink_bench
// measures how fast).
TEST(ArchLongStrokes, ThousandsOfPointsAreJudgedLikeFewer) {
  // Scratching out across a band 200 wide, creeping down: 500 hairpin legs of 6 points each.
  ArchPoints zigzag;
  for (int leg = 0; leg < 500; ++leg)
    for (int k = 0; k < 6; ++k) {
      const double along = (leg % 2 ? 5 - k : k) * 40.0;
      zigzag.append({100 + along, 100 + 3.0 * leg + 0.5 * k});
    }
  // Old ink struck out slowly: 40 legs of 75 points across a box 80 wide.
  ArchPoints hatch;
  for (int leg = 0; leg < 40; ++leg)
    for (int k = 0; k < 75; ++k) {
      const double along = (leg % 2 ? 74 - k : k) * 80.0 / 74;
      hatch.append({300 + along + 0.3 * (k % 2), 100 + 4.0 * leg + 0.05 * k});
    }
  // A circle and a rectangle gone round once by a pen that trembles on a fast tablet: tens of
  // thousands of points, each more than 0.6 from the last, so clean-up keeps every one.
  auto trembled = [](const ArchPoints& along) {
    ArchPoints out;
    for (qsizetype i = 0; i < along.size(); ++i) {
      const Offset d =
          along[std::min(i + 1, along.size() - 1)] - along[std::max<qsizetype>(i - 1, 0)];
      const double l = std::max(d.distance(), 1e-9), side = i % 2 ? 0.4 : -0.4;
      out.append({along[i].x - d.y / l * side, along[i].y + d.x / l * side});
    }
    return out;
  };
  const ArchPoints trembling = trembled(arc({400, 400}, 120, 0, 360, 2 * kPi * 120 / 49999));
  const ArchPoints box =
      trembled(polyline({{100, 100}, {500, 100}, {500, 360}, {100, 360}, {100, 100}}, 0.1));
  const struct {
    const char* what;
    ArchPoints stroke;
    std::optional<ArchShapeType> expected;
  } cases[] = {
      {"zigzag of 3000 points", zigzag, std::nullopt},
      {"slow scratching out of 3000 points", hatch, std::nullopt},
      {"trembling circle of 50,000 points", trembling, ArchShapeType::circle},
      {"rectangle of many points", box, ArchShapeType::rect},
  };
  for (const auto& c : cases) {
    ASSERT_GT(arch::_clean(c.stroke).size(), 2000) << c.what;
    const auto r = recognizeArchStroke(c.stroke);
    EXPECT_EQ(describe(r), c.expected ? archShapeTypeName(*c.expected).toStdString() : "none")
        << c.what;
    // Through the open-stroke classifier directly, too: it trims a hairpin at an end at most a
    // few times, never once per leg.
    if (!c.expected) {
      EXPECT_FALSE(arch::_classifyPolyOrCurve(c.stroke, arch::_polyLength(c.stroke)));
    }
  }
  // The circle keeps its place and size.
  const auto circle = recognizeArchStroke(trembling);
  ASSERT_TRUE(circle);
  expectRect(circle->rect, Rect::fromLTRB(280, 280, 520, 520), 3);
}
