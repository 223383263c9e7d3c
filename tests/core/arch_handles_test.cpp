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
  const Rect r = Rect::fromLTWH(0, 0, 4000, 2000);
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

// A shape too small on screen to hold its handles has them outside it, 9 pixels beyond each
// short side, so that the mouse's reach of them (4 pixels round the square) leaves the whole
// shape to be pressed; along a side long enough they stay on its points.
TEST(ArchHandleRects, HandlesStandOutsideASideTooShortOnScreenToHoldThem) {
  struct Case {
    const char* what;
    Rect rect;
    double zoom;
    bool outX, outY;
  } cases[] = {
      {"40 x 30 at 55 %", Rect::fromLTWH(100, 100, 40, 30), 0.55, true, true},
      {"160 x 80 at 100 %", Rect::fromLTWH(100, 100, 160, 80), 1, false, false},
      {"200 x 20 at 100 %", Rect::fromLTWH(100, 100, 200, 20), 1, false, true},
      {"20 x 200 at 100 %", Rect::fromLTWH(100, 100, 20, 200), 1, true, false},
      {"160 x 80 at 20 %", Rect::fromLTWH(100, 100, 160, 80), 0.2, false, true},
      {"32 x 32 at 100 %, just holding them", Rect::fromLTWH(100, 100, 32, 32), 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QList<Rect> handles = archHandleRects(c.rect, c.zoom);
    const QList<Point> anchors = archHandleAnchors(c.rect);
    ASSERT_EQ(handles.size(), 8);
    const double out = 9 / c.zoom, reach = 4 / c.zoom;
    for (qsizetype i = 0; i < 8; ++i) {
      const Point a = anchors[i];
      const double sx = a.x < c.rect.center().x ? -1 : a.x > c.rect.center().x ? 1 : 0;
      const double sy = a.y < c.rect.center().y ? -1 : a.y > c.rect.center().y ? 1 : 0;
      const Point expected{a.x + (c.outX ? sx * out : 0), a.y + (c.outY ? sy * out : 0)};
      EXPECT_NEAR(handles[i].center().x, expected.x, 1e-9) << "handle " << i;
      EXPECT_NEAR(handles[i].center().y, expected.y, 1e-9) << "handle " << i;
      EXPECT_NEAR(handles[i].width(), 8 / c.zoom, 1e-9) << "handle " << i;
    }
    if (c.outX && c.outY) {
      // Within the mouse's reach of no handle: the whole shape.
      for (const Rect& h : handles) EXPECT_FALSE(h.inflate(reach - 1e-9).overlaps(c.rect));
    }
  }
}

TEST(ArchHairline, ZoomOrOneBelowTheFloor) {
  EXPECT_DOUBLE_EQ(archHairline(1.5), 1.5);
  EXPECT_DOUBLE_EQ(archHairline(0.05), 0.05);
  EXPECT_DOUBLE_EQ(archHairline(0.049), 1);
  EXPECT_DOUBLE_EQ(archHairline(std::numeric_limits<double>::quiet_NaN()), 1);
}
