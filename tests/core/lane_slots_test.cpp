// The slot an action stands in and the modular overlap of two cycle ranges.
#include "layout/lane_slots.h"

#include <gtest/gtest.h>

namespace {

TEST(EffectiveSlot, RowLimitedToTheLanesSlotsAndZeroWithoutOne) {
  Project p;
  p.laneSlots = {{2, 3}, {4, 9}};  // a stored 9 counts as 5
  struct Case {
    qint64 layer;
    qint64 row;
    int expected;
  } cases[] = {
      {2, 1, 1}, {2, 7, 2}, {2, -1, 0},  // three slots
      {4, 6, 4},                         // clamped count
      {0, 3, 0},                         // single-slot lane
  };
  for (const Case& c : cases) {
    Action a;
    a.layer = c.layer;
    a.row = c.row;
    EXPECT_EQ(effectiveSlot(p, a), c.expected) << "lane " << c.layer << " row " << c.row;
  }
}

TEST(AngleRangesOverlap, ModularPiecesWithTolerance) {
  struct Case {
    double a0, a1, b0, b1;
    bool expected;
  } cases[] = {
      {0, 90, 90, 180, false},       // touching ends
      {350, 370, 0, 5, true},        // wraps past 360 into the other
      {0, 360, 100, 120, true},      // a whole cycle overlaps everything
      {10, 20, 20.0005, 30, false},  // within the tolerance
      {10, 20, 19.998, 30, true},    // beyond it
      {300, 360, 0, 10, false},      // ending at 360 leaves an empty [0, 0]
      {-30, -10, 335, 345, true},    // negative angles are taken modulo 360
      {720, 730, 5, 15, true},       // so are angles past a whole cycle
  };
  for (const Case& c : cases) {
    EXPECT_EQ(angleRangesOverlap(c.a0, c.a1, c.b0, c.b1), c.expected)
        << c.a0 << ".." << c.a1 << " vs " << c.b0 << ".." << c.b1;
    EXPECT_EQ(angleRangesOverlap(c.b0, c.b1, c.a0, c.a1), c.expected) << "symmetric";
  }
}

}  // namespace
