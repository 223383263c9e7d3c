// Tests for geom::unionOutline: the outline covers exactly the union (area, every outline point
// on the union's boundary), separate shapes give separate loops and an enclosed gap a hole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "geom/region_union.h"

using geom::Circle;
using geom::Offset;
using geom::Rect;
using geom::RoundedBox;

namespace {

// Applies the shoelace formula to each flattened loop and adds the results, so a hole, which has
// to run against its outer loop, subtracts its area. With y pointing down, a positive total means
// clockwise.
double signedArea(const geom::Path& p) {
  double sum = 0;
  for (const geom::Polyline& line : p.flatten(0.005)) {
    const auto& q = line.points;
    for (std::size_t i = 0; i < q.size(); ++i) {
      const Offset a = q[i], b = q[(i + 1) % q.size()];
      sum += a.x * b.y - b.x * a.y;
    }
  }
  return sum / 2;
}

struct Scene {
  std::vector<Circle> circles;
  std::vector<RoundedBox> boxes;

  // Signed distance to the union: the nearest of the shapes' own distances.
  double distance(Offset p) const {
    double d = 1e300;
    for (const Circle& c : circles) d = std::min(d, Offset::dist(p, c.center) - c.radius);
    for (const RoundedBox& b : boxes) {
      // A corner radius larger than half the shorter side is cut to that half, so an 80 by 25 box
      // takes at most 12.5.
      const double r = std::min(b.radius, std::min(b.rect.width(), b.rect.height()) / 2);
      // Folding the point into one quadrant and shrinking the box by r leaves a plain rectangle's
      // distance, from which r is taken off below. For the box 10..90 by 45..70 with radius 10,
      // the point (95, 57.5) gives dx = 15 and dy = -2.5, so the distance is 15 - 10 = 5.
      const double dx = std::abs(p.x - b.rect.center().x) - (b.rect.width() / 2 - r);
      const double dy = std::abs(p.y - b.rect.center().y) - (b.rect.height() / 2 - r);
      const double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0);
      d = std::min(d, std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0) - r);
    }
    return d;
  }

  // The covered area counted on a fine grid.
  double sampledArea(const Rect& box, int steps) const {
    const double sx = box.width() / steps, sy = box.height() / steps;
    long count = 0;
    for (int i = 0; i < steps; ++i)
      for (int j = 0; j < steps; ++j)
        if (distance({box.left + (i + 0.5) * sx, box.top + (j + 0.5) * sy}) < 0) ++count;
    return count * sx * sy;
  }
};

void expectOutlineOfUnion(const Scene& s, const Rect& box) {
  const geom::Path outline = geom::unionOutline(s.circles, s.boxes);
  for (const geom::Polyline& line : outline.flatten(0.005)) {
    EXPECT_TRUE(line.closed);
    // An arc left over inside another shape would have a clearly negative distance here and fail.
    for (const Offset& p : line.points) ASSERT_NEAR(s.distance(p), 0, 0.01) << p.x << "," << p.y;
  }
  const double sampled = s.sampledArea(box, 800);
  // The points alone would still pass if a whole loop were missing, so the area is compared too,
  // within 0.3 percent. The box must enclose the union or the count falls short.
  EXPECT_NEAR(signedArea(outline), sampled, 0.003 * sampled);
}

}  // namespace

TEST(UnionOutline, OverlappingCirclesAndBoxLeaveOnlyTheSilhouette) {
  Scene s;
  s.circles = {{{30, 40}, 25}, {{60, 30}, 28}};
  s.boxes = {{Rect::fromLTRB(10, 45, 90, 70), 10}};
  const geom::Path outline = geom::unionOutline(s.circles, s.boxes);
  EXPECT_EQ(outline.contourCount(), 1u);
  EXPECT_GT(signedArea(outline), 0);  // clockwise on screen
  expectOutlineOfUnion(s, Rect::fromLTRB(0, 0, 100, 80));
}

TEST(UnionOutline, SeparateShapesKeepTheirOwnLoops) {
  Scene s;
  s.circles = {{{0, 0}, 10}, {{50, 0}, 10}, {{50, 0}, 4}};  // the small one lies inside
  const geom::Path outline = geom::unionOutline(s.circles, {});
  EXPECT_EQ(outline.contourCount(), 2u);
  EXPECT_NEAR(signedArea(outline), 2 * std::numbers::pi * 100, 0.5);  // chords of flattening
}

TEST(UnionOutline, AnEnclosedGapBecomesAHole) {
  Scene s;
  for (int i = 0; i < 8; ++i) {
    const double a = i * std::numbers::pi / 4;
    // Neighbouring centres lie about 22.96 apart, less than two radii of 14, so the ring closes,
    // while a disc of radius 30 - 14 = 16 stays free in the middle.
    s.circles.push_back({{50 + 30 * std::cos(a), 50 + 30 * std::sin(a)}, 14});
  }
  const geom::Path outline = geom::unionOutline(s.circles, {});
  EXPECT_EQ(outline.contourCount(), 2u);
  expectOutlineOfUnion(s, Rect::fromLTRB(0, 0, 100, 100));
}

TEST(UnionOutline, ShapesWithoutAreaAreIgnored) {
  EXPECT_TRUE(geom::unionOutline({{{0, 0}, 0}}, {{Rect::fromLTRB(0, 0, 0, 10), 2}}).isEmpty());
  const geom::Path square = geom::unionOutline({}, {{Rect::fromLTRB(0, 0, 10, 10), 0}});
  // Straight edges lose nothing to flattening, so the tolerance can be tiny.
  EXPECT_NEAR(signedArea(square), 100, 1e-9);
}
