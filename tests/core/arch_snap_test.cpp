// Tests for grid snapping, alignment-guide snapping of a move and the orthogonal and polar drag
// constraints of the architecture editor.
#include "arch/arch_snap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using geom::Offset;
using geom::Point;
using geom::Rect;

namespace {

constexpr double kDeg = std::numbers::pi / 180;

ArchShape box(const char* id, Rect r, ArchShapeType type = ArchShapeType::rect) {
  ArchShape s;
  s.id = QString::fromLatin1(id);
  s.type = type;
  s.rect = r;
  return s;
}

ArchDoc gridDoc(double size, bool on = true) {
  ArchDoc d;
  d.gridSize = size;
  d.gridSnap = on;
  return d;
}

}  // namespace

TEST(ArchSnapPoint, HalvesRoundAwayFromZero) {
  const ArchDoc d = gridDoc(20);
  const struct {
    Point in, want;
  } cases[] = {
      {{29, 31}, {20, 40}}, {{30, 10}, {40, 20}}, {{-30, -10}, {-40, -20}}, {{-9.9, 9.9}, {0, 0}}};
  for (const auto& c : cases) EXPECT_EQ(archSnapPoint(d, c.in), c.want);
  EXPECT_EQ(archSnapPoint(gridDoc(1), {12.3, 4.5}), (Point{12.3, 4.5}));
  EXPECT_EQ(archSnapPoint(gridDoc(20, false), {12.3, 4.5}), (Point{12.3, 4.5}));
}

TEST(ArchConstrainDelta, OrthogonalAndPolar) {
  const struct {
    const char* what;
    bool ortho, polar;
    Offset in;
    double step;
    Offset want;
  } cases[] = {
      {"ortho keeps x", true, false, {10, 10}, 15, {10, 0}},
      {"ortho keeps y", true, false, {3, -7}, 15, {0, -7}},
      {"ortho wins over polar", true, true, {10, 3}, 15, {10, 0}},
      {"polar 15", false, true, {10, 3}, 15, {10.0846, 2.7022}},
      {"polar 15 below the axis", false, true, {10, -8}, 15, {9.0554, -9.0554}},
      {"too short to turn", false, true, {1, 1}, 15, {1, 1}},
      // 16.7° goes to the nearest whole degree.
      {"step 0 acts as 1",
       false,
       true,
       {10, 3},
       0,
       {std::sqrt(109.0) * std::cos(17 * kDeg), std::sqrt(109.0) * std::sin(17 * kDeg)}},
      {"neither", false, false, {3, 4}, 15, {3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Offset got = archConstrainDelta(c.ortho, c.polar, c.in, c.step);
    EXPECT_NEAR(got.x, c.want.x, 1e-4);
    EXPECT_NEAR(got.y, c.want.y, 1e-4);
  }
}

// A still shape at (100, 100)-(160, 140) and the moving one, S1, at (0, 0)-(40, 20).
class ArchSnapMoveDelta : public ::testing::Test {
 protected:
  ArchSnapMoveDelta() {
    doc = gridDoc(20);
    doc.shapes = {box("S1", Rect::fromLTRB(0, 0, 40, 20)),
                  box("S2", Rect::fromLTRB(100, 100, 160, 140))};
  }
  ArchSnapMove move(Offset delta, bool grid = true, QStringList ids = {"S1"}) const {
    const ArchShape* s = doc.shapeById(ids.value(0));
    const Rect moved = (s ? s->rect : Rect::fromLTRB(0, 0, 40, 20)).shift(delta);
    return archSnapMoveDelta(doc, grid, ids, delta, moved, 6);
  }
  ArchDoc doc;
};

TEST_F(ArchSnapMoveDelta, LeftEdgeSnapsAndTheOtherAxisFollowsTheGrid) {
  // The left edge lands at 97, 3 short of S2's left edge; y finds no edge and takes the grid.
  const ArchSnapMove m = move({97, 33});
  EXPECT_EQ(m.delta, (Offset{100, 40}));
  EXPECT_EQ(m.guideX, 100);
  EXPECT_FALSE(m.guideY);
  const ArchSnapMove free = move({97, 33}, false);
  EXPECT_EQ(free.delta, (Offset{100, 33}));
}

TEST_F(ArchSnapMoveDelta, BothAxesAndTheClosestPair) {
  // x: the left edge 97 is 3 from S2's left edge (the right edge 137 is 7 from its centre).
  // y: the top 97 is 3 from S2's top and the bottom 117 as far from its centre: the first met wins.
  const ArchSnapMove m = move({97, 97});
  EXPECT_EQ(m.delta, (Offset{100, 100}));
  EXPECT_EQ(m.guideX, 100);
  EXPECT_EQ(m.guideY, 100);
}

TEST_F(ArchSnapMoveDelta, EqualDistancesGoToTheEarlierShape) {
  doc.shapes.insert(1, box("S3", Rect::fromLTRB(91, 300, 150, 340)));  // left edge 91
  const ArchSnapMove m = move({94, 200}, false);                       // 91 and 100 both 3 away
  EXPECT_EQ(m.guideX, 91);
  EXPECT_EQ(m.delta.x, 91);
}

TEST_F(ArchSnapMoveDelta, MovingShapesAreNoTargetsAndLinesUseTheirBounds) {
  EXPECT_FALSE(move({2, 2}, false).guideX);  // S1 itself is at 0
  // A line's target box is its ends' box grown by 6: its left "edge" sits at 194.
  ArchShape line = box("L", Rect::fromLTRB(200, 300, 300, 300), ArchShapeType::line);
  line.a = Point{200, 300};
  line.b = Point{300, 300};
  doc.shapes.append(line);
  EXPECT_EQ(move({192, 500}, false).guideX, 194);
}

TEST_F(ArchSnapMoveDelta, GridOnlyThroughAShapeLeadingTheMove) {
  // The first moving id is an ink stroke: nothing is grid-snapped.
  EXPECT_EQ(move({33, 57}, true, {"K1", "S1"}).delta, (Offset{33, 57}));
  EXPECT_EQ(move({33, 57}, true, {"S1"}).delta, (Offset{40, 60}));
  // The grid follows the lead shape's corner, not the box: S1 at (5, 5) lands on (40, 60).
  doc.shapes[0].rect = Rect::fromLTRB(5, 5, 45, 25);
  EXPECT_EQ(move({33, 57}).delta, (Offset{35, 55}));
}
