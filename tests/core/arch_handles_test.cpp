// The resize handles of a rectangle: their order, which the canvas reads as the handle's index,
// and their size, which stays eight pixels at every zoom (and at the hairline floor).
#include "arch/arch_handles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using geom::Point;
using geom::Rect;

TEST(ArchHandleRects, EightSquaresClockwiseFromTheTopLeft) {
  const Rect r = Rect::fromLTRB(100, 50, 300, 150);
  const QList<Rect> handles = archHandleRects(r, 1);
  const Point centres[] = {{100, 50},  {200, 50},  {300, 50},  {300, 100},
                           {300, 150}, {200, 150}, {100, 150}, {100, 100}};
  ASSERT_EQ(handles.size(), 8);
  for (qsizetype i = 0; i < 8; ++i) {
    EXPECT_EQ(handles[i].center(), centres[i]) << "handle " << i;
    EXPECT_DOUBLE_EQ(handles[i].width(), 8) << "handle " << i;
    EXPECT_DOUBLE_EQ(handles[i].height(), 8) << "handle " << i;
  }
}

TEST(ArchHandleRects, SideIsEightPixelsInWorldUnits) {
  const Rect r = Rect::fromLTWH(0, 0, 40, 20);
  struct Case {
    double zoom;
    double side;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Below a zoom of 0.05 (and for one that is no number) the hairline factor is 1.
  for (const Case& c : {Case{2, 4}, Case{0.5, 16}, Case{4, 2}, Case{0.05, 160}, Case{0.04, 8},
                        Case{0, 8}, Case{-3, 8}, Case{nan, 8}}) {
    const QList<Rect> handles = archHandleRects(r, c.zoom);
    EXPECT_DOUBLE_EQ(handles[0].width(), c.side) << "zoom " << c.zoom;
    EXPECT_EQ(handles[4].center(), r.bottomRight()) << "zoom " << c.zoom;
  }
}

TEST(ArchHairline, ZoomOrOneBelowTheFloor) {
  EXPECT_DOUBLE_EQ(archHairline(1.5), 1.5);
  EXPECT_DOUBLE_EQ(archHairline(0.05), 0.05);
  EXPECT_DOUBLE_EQ(archHairline(0.049), 1);
  EXPECT_DOUBLE_EQ(archHairline(std::numeric_limits<double>::quiet_NaN()), 1);
}
