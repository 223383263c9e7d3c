// Tests for geom::Rect: half-open containment, union/intersection rules, kept negative sizes.
#include <gtest/gtest.h>

#include <limits>

#include "geom/rect.h"

using geom::Offset;
using geom::Rect;

namespace {

::testing::AssertionResult sameRect(const Rect& got, const Rect& want) {
  // Compares exactly, without a tolerance, so expected values should be ones that doubles reach
  // without rounding. On failure the message shows all four edges of both rects.
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.left << ", " << got.top << ", " << got.right << ", " << got.bottom
         << "), want (" << want.left << ", " << want.top << ", " << want.right << ", "
         << want.bottom << ")";
}

TEST(GeomRect, ContainsIsHalfOpen) {
  // Left and top belong to the rect, right and bottom don't, so two rects that share an edge never
  // both contain a point on it.
  const Rect r = Rect::fromLTRB(10, 20, 30, 40);
  struct Case {
    const char* what;
    Offset p;
    bool inside;
  };
  const Case cases[] = {
      {"top-left corner", {10, 20}, true},
      {"left edge", {10, 30}, true},
      {"top edge", {20, 20}, true},
      {"interior", {29.999, 39.999}, true},
      {"right edge", {30, 30}, false},
      {"bottom edge", {20, 40}, false},
      {"top-right corner", {30, 20}, false},
      {"bottom-left corner", {10, 40}, false},
      {"bottom-right corner", {30, 40}, false},
      {"just left of left edge", {9.999, 30}, false},
      {"just above top edge", {20, 19.999}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.what;
}

TEST(GeomRect, UnionCountsEveryRectangleIncludingZero) {
  struct Case {
    const char* what;
    Rect a, b, expected;
  };
  // The zero rect isn't neutral in a union: it counts as the point (0, 0) and pulls the result to
  // the origin. Starting an accumulation from it would therefore always include the origin.
  const Case cases[] = {
      {"with zero rect", {10, 10, 20, 20}, Rect::zero(), {0, 0, 20, 20}},
      {"zero rect first", Rect::zero(), {10, 10, 20, 20}, {0, 0, 20, 20}},
      {"disjoint", {0, 0, 1, 1}, {5, -3, 6, 2}, {0, -3, 6, 2}},
      {"contained", {0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}},
  };
  for (const Case& c : cases) EXPECT_TRUE(sameRect(c.a.expandToInclude(c.b), c.expected)) << c.what;

  // The point (25, 5) moves only the right edge, to 25, and the top edge, to 5; a point already
  // inside changes nothing.
  EXPECT_TRUE(sameRect(Rect::fromLTRB(10, 10, 20, 20).includePoint({25, 5}), {10, 5, 25, 20}));
  EXPECT_TRUE(sameRect(Rect::fromLTRB(10, 10, 20, 20).includePoint({15, 15}), {10, 10, 20, 20}));
}

TEST(GeomRect, NegativeSizeIsKeptAsGiven) {
  const Rect r = Rect::fromLTWH(10, 5, -4, 3);
  EXPECT_EQ(r.left, 10);
  // Right is left plus width, 10 - 4 = 6, and the edges aren't swapped.
  EXPECT_EQ(r.right, 6);
  EXPECT_EQ(r.width(), -4);
  EXPECT_EQ(r.height(), 3);
  EXPECT_TRUE(r.isEmpty());
  EXPECT_TRUE(r.size().isEmpty());
  // The point lies between the two vertical edges, but containment would need x >= 10 and x < 6 at
  // once.
  EXPECT_FALSE(r.contains({8, 6}));

  // Disjoint rectangles intersect to an inverted box that says how far apart they are.
  const Rect gap = Rect::fromLTRB(0, 0, 10, 10).intersect(Rect::fromLTRB(14, 2, 20, 8));
  // Left is the larger of 0 and 14, right the smaller of 10 and 20, so the width of -4 is the
  // horizontal gap negated.
  EXPECT_TRUE(sameRect(gap, {14, 2, 10, 8}));
  EXPECT_EQ(gap.width(), -4);
  EXPECT_TRUE(gap.isEmpty());
}

TEST(GeomRect, InflateDeflateAndShift) {
  const Rect r = Rect::fromLTRB(10, 20, 30, 40);
  EXPECT_TRUE(sameRect(r.inflate(2), {8, 18, 32, 42}));
  EXPECT_TRUE(sameRect(r.deflate(2), {12, 22, 28, 38}));
  // Taking 15 off both sides of a width of 20 moves left to 25 and right to 15, leaving a width of
  // -10.
  EXPECT_TRUE(sameRect(r.deflate(15), {25, 35, 15, 25}));  // overshoot inverts, kept
  EXPECT_TRUE(sameRect(r.shift({1, -2}), {11, 18, 31, 38}));
  EXPECT_TRUE(sameRect(r.translate(1, -2), r.shift({1, -2})));

  // A horizontal line's hit box: its two end points grown by half a pick width.
  EXPECT_TRUE(sameRect(Rect::fromPoints({10, 10}, {50, 10}).inflate(6), {4, 4, 56, 16}));
}

TEST(GeomRect, OverlapsNeedsSharedArea) {
  const Rect r = Rect::fromLTRB(0, 0, 10, 10);
  struct Case {
    const char* what;
    Rect other;
    bool overlaps;
  };
  const Case cases[] = {
      {"touching right edge", {10, 0, 20, 10}, false},
      {"touching left edge", {-5, 2, 0, 8}, false},
      {"touching bottom edge", {0, 10, 10, 20}, false},
      {"touching at a corner", {10, 10, 20, 20}, false},
      {"sliver across the edge", {9.5, 0, 20, 10}, true},
      {"inside", {2, 2, 3, 3}, true},
      {"around", {-1, -1, 11, 11}, true},
      {"far away", {50, 50, 60, 60}, false},
  };
  for (const Case& c : cases) {
    // Checked both ways round, since overlap must not depend on which rect is asked.
    EXPECT_EQ(r.overlaps(c.other), c.overlaps) << c.what;
    EXPECT_EQ(c.other.overlaps(r), c.overlaps) << c.what << " (swapped)";
  }
}

TEST(GeomRect, FromPointsNormalises) {
  struct Case {
    Offset a, b;
  };
  // The same box given by either diagonal and in either direction; all four must come out with
  // left <= right and top <= bottom.
  const Case cases[] = {
      {{1, 2}, {5, 7}},
      {{5, 7}, {1, 2}},
      {{1, 7}, {5, 2}},
      {{5, 2}, {1, 7}},
  };
  for (const Case& c : cases) EXPECT_TRUE(sameRect(Rect::fromPoints(c.a, c.b), {1, 2, 5, 7}));
}

TEST(GeomRect, FactoriesAndCorners) {
  const Rect c = Rect::fromCenter({10, 20}, 8, 4);
  // Half the size goes to each side: 10 - 4 = 6 and 10 + 4 = 14 across, 20 - 2 = 18 and 20 + 2 =
  // 22 down.
  EXPECT_TRUE(sameRect(c, {6, 18, 14, 22}));
  EXPECT_EQ(c.center(), (Offset{10, 20}));
  EXPECT_EQ(c.bottomRight(), (Offset{14, 22}));
  EXPECT_EQ(c.centerLeft(), (Offset{6, 20}));
  EXPECT_EQ(Rect::fromLTWH(1, 2, 3, 4), Rect::fromLTRB(1, 2, 4, 6));
}

TEST(GeomRect, BoundingBox) {
  // No points give the zero rect, while a single point gives a box of no size at that point.
  EXPECT_TRUE(sameRect(Rect::boundingBox({}), Rect::zero()));
  EXPECT_TRUE(sameRect(Rect::boundingBox({{5, 5}}), {5, 5, 5, 5}));
  // The edges come from different points: bottom from the first, left and top from the second,
  // right from the third.
  EXPECT_TRUE(sameRect(Rect::boundingBox({{3, 9}, {-1, 4}, {7, 6}}), {-1, 4, 7, 9}));
}

TEST(GeomRect, IsFinite) {
  EXPECT_TRUE(Rect::fromLTRB(0, 0, 1, 1).isFinite());
  // One infinite or NaN edge is enough to make the whole rect non-finite.
  EXPECT_FALSE(Rect::fromLTRB(0, 0, std::numeric_limits<double>::infinity(), 1).isFinite());
  EXPECT_FALSE(Rect::fromLTRB(std::numeric_limits<double>::quiet_NaN(), 0, 1, 1).isFinite());
}

}  // namespace
