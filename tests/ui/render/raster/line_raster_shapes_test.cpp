// The line raster's shapes of the architecture view: convex polygons, ellipses filled and
// stroked, outlines of rounded rectangles and grid dots covering what Qt's own fill or stroke of
// the same shape covers; chords merged without moving the line; and the coverage buffer handed
// from one raster to the next on a thread.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

#include "render/raster/line_raster.h"

namespace {

QImage blank(QSize size = {120, 100}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(0xFF000000);
  return image;
}

int green(const QImage& image, int x, int y) { return qGreen(image.pixel(x, y)); }

struct InkComparison {
  int worst = 0;
  qint64 ink = 0, otherInk = 0;
};
InkComparison compareInk(const QImage& image, const QImage& other) {
  InkComparison c;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      c.worst = std::max(c.worst, std::abs(green(image, x, y) - green(other, x, y)));
      c.ink += green(image, x, y);
      c.otherInk += green(other, x, y);
    }
  }
  return c;
}

// The same shape drawn by the raster and by Qt with antialiasing, under a scale.
template <typename Ours, typename Qts>
InkComparison drawnBoth(double scale, Ours&& ours, Qts&& qts, QSize size = {120, 100}) {
  QImage a = blank(size), b = blank(size);
  {
    QPainter p(&a);
    p.scale(scale, scale);
    auto raster = render::LineRaster::forPainter(p);
    EXPECT_NE(raster, nullptr);
    if (raster) ours(*raster);
  }
  {
    QPainter p(&b);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    qts(p);
  }
  return compareInk(a, b);
}

const QColor kGreen(0, 255, 0);
const QColor kGlass(0, 255, 0, 140);

TEST(LineRasterShapes, ConvexPolygonsCoverWhatQtsPolygonFillDoes) {
  struct Case {
    const char* what;
    QPolygonF polygon;
    double scale;
  };
  const Case cases[] = {
      {"a diamond", QPolygonF{{50.3, 10.2}, {90.6, 45.5}, {50.3, 80.8}, {10, 45.5}}, 1},
      {"a hexagon",
       QPolygonF{
           {10.5, 50}, {30.25, 20.4}, {80.75, 20.4}, {100.5, 50}, {80.75, 79.6}, {30.25, 79.6}},
       1},
      {"closed, the first point repeated", QPolygonF{{20, 20}, {60, 25}, {40, 70}, {20, 20}}, 1},
      {"the other way round", QPolygonF{{10, 45}, {50, 80}, {90, 45}, {50, 10}}, 1.2},
      {"small and scaled", QPolygonF{{5.1, 5.3}, {9.8, 7.5}, {5.1, 9.9}}, 4},
      {"partly outside", QPolygonF{{-30, 20}, {40, -15}, {60, 60}}, 1},
  };
  for (const Case& c : cases) {
    for (const QColor& colour : {kGreen, kGlass}) {
      SCOPED_TRACE(testing::Message() << c.what << ", alpha " << colour.alpha());
      const InkComparison compared = drawnBoth(
          c.scale, [&](render::LineRaster& r) { r.fillConvex(c.polygon, colour); },
          [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawPolygon(c.polygon);
          });
      // As with triangles: the edges agree, a sharp corner reaches a little further out.
      EXPECT_LE(compared.worst, 80);
      EXPECT_GT(compared.otherInk, 0);
      EXPECT_NEAR(double(compared.ink), double(compared.otherInk),
                  0.03 * double(compared.otherInk) + 255);
    }
  }
  // Not convex, or without area: nothing.
  for (const QPolygonF& none : {QPolygonF{{10, 10}, {60, 10}, {30, 30}, {60, 60}, {10, 60}},
                                QPolygonF{{10, 10}, {20, 20}, {40, 40}}}) {
    QImage image = blank();
    {
      QPainter p(&image);
      render::LineRaster::forPainter(p)->fillConvex(none, kGreen);
    }
    EXPECT_EQ(image, blank());
  }
}

TEST(LineRasterShapes, EllipsesFillAndStrokeLikeQts) {
  struct Case {
    const char* what;
    QRectF rect;
    double width;
    double scale;
  };
  const Case cases[] = {
      {"an ellipse", {10.3, 20.6, 90.2, 50.7}, 1.8, 1},
      {"a circle", {30.5, 15.5, 60, 60}, 2.4, 1},
      {"flat", {5.2, 40.1, 110, 14.3}, 1.2, 1},
      {"small and scaled", {4.1, 3.2, 10.5, 6.3}, 0.9, 4},
      {"a thick pen", {20.25, 20.75, 70, 55}, 7, 1},
      {"partly outside", {-40, 60, 90, 70}, 2, 1},
  };
  for (const Case& c : cases) {
    for (const QColor& colour : {kGreen, kGlass}) {
      SCOPED_TRACE(testing::Message() << c.what << ", alpha " << colour.alpha());
      const InkComparison filled = drawnBoth(
          c.scale, [&](render::LineRaster& r) { r.fillEllipse(c.rect, colour); },
          [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(c.rect);
          });
      EXPECT_LE(filled.worst, 48);
      EXPECT_NEAR(double(filled.ink), double(filled.otherInk),
                  0.01 * double(filled.otherInk) + 255);
      const InkComparison stroked = drawnBoth(
          c.scale, [&](render::LineRaster& r) { r.strokeEllipse(c.rect, c.width, colour); },
          [&](QPainter& p) {
            p.setPen(QPen(colour, c.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c.rect);
          });
      // Qt offsets its curves for a wide pen by approximation; a pixel or so differs by a third.
      EXPECT_LE(stroked.worst, 90);
      EXPECT_NEAR(double(stroked.ink), double(stroked.otherInk),
                  0.06 * double(stroked.otherInk) + 255);
    }
  }
}

TEST(LineRasterShapes, AWidePenOnAFlatEllipseCoversAllWithinItsReach) {
  // Near the ends of a flat ellipse the pen reaches past the curve's centre of curvature: the
  // points there lie within half the pen of the arcs above and below and are covered, where
  // Qt's offset curves cross and leave them out.
  QImage image = blank();
  {
    QPainter p(&image);
    render::LineRaster::forPainter(p)->strokeEllipse({10.5, 42.5, 100, 12}, 6, kGreen);
  }
  // (106.5, 48.5) lies 2.35 below the upper arc and as far above the lower one.
  EXPECT_GE(green(image, 106, 48), 250);
  EXPECT_GE(green(image, 14, 48), 250);
  // The middle of the hole is clear, 6 from both arcs.
  EXPECT_EQ(green(image, 60, 48), 0);
}

TEST(LineRasterShapes, RoundedRectangleOutlinesStrokeLikeQts) {
  struct Case {
    const char* what;
    QRectF rect;
    double radius, width, scale;
  };
  const Case cases[] = {
      {"a rounded box", {10.3, 20.6, 90.2, 50.7}, 12, 1.8, 1},
      {"square corners, joined round", {20.5, 15.5, 70, 60}, 0, 3, 1},
      {"a capsule", {10, 40, 100, 26}, 13, 2, 1},
      {"a circle", {30.4, 15.2, 60, 60}, 30, 2.2, 1},
      {"small and scaled", {4.1, 3.2, 12.5, 8.3}, 2, 0.8, 4},
      {"partly outside", {-40, 60, 90, 70}, 8, 2, 1},
      {"a box too small for its pen", {50.2, 50.3, 2, 1.5}, 0.5, 3, 1},
  };
  for (const Case& c : cases) {
    for (const QColor& colour : {kGreen, kGlass}) {
      SCOPED_TRACE(testing::Message() << c.what << ", alpha " << colour.alpha());
      const InkComparison compared = drawnBoth(
          c.scale,
          [&](render::LineRaster& r) { r.strokeRoundedRect(c.rect, c.radius, c.width, colour); },
          [&](QPainter& p) {
            QPainterPath path;
            path.addRoundedRect(c.rect, c.radius, c.radius);
            p.strokePath(path, QPen(colour, c.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
          });
      EXPECT_LE(compared.worst, 80);
      EXPECT_NEAR(double(compared.ink), double(compared.otherInk),
                  0.06 * double(compared.otherInk) + 255);
    }
  }
}

TEST(LineRasterShapes, DotsAreTheDiscsOfRoundedSquares) {
  const std::vector<QPointF> centres{{10.5, 10.5}, {30.2, 12.7}, {55.77, 40.01}, {-0.4, 50}};
  for (const double scale : {1.0, 2.5}) {
    QImage dots = blank(), squares = blank();
    {
      QPainter p(&dots);
      p.scale(scale, scale);
      render::LineRaster::forPainter(p)->fillDots(centres, 1.1 / scale, kGlass);
    }
    {
      QPainter p(&squares);
      p.scale(scale, scale);
      auto raster = render::LineRaster::forPainter(p);
      const double r = 1.1 / scale;
      for (const QPointF& c : centres) {
        raster->fillRoundedRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), r, kGlass);
      }
    }
    const InkComparison compared = compareInk(dots, squares);
    EXPECT_LE(compared.worst, 24) << scale;
    EXPECT_NEAR(double(compared.ink), double(compared.otherInk),
                0.05 * double(compared.otherInk) + 64)
        << scale;
  }
}

TEST(LineRasterShapes, MergedChordsMoveTheLineByLessThanTheirLength) {
  // A scribble of ink seen from far off: dozens of points within a few pixels.
  QPainterPath ink;
  ink.moveTo(10, 50);
  for (int k = 1; k < 200; ++k) ink.lineTo(10 + k * 0.45, 50 + 3 * std::sin(k / 5.0));
  QImage whole = blank(), merged = blank();
  for (auto [image, merge] : {std::pair{&whole, 0.0}, std::pair{&merged, 0.25}}) {
    QPainter p(image);
    render::LineRaster::forPainter(p)->stroke(ink, 1.5, kGreen, merge);
  }
  const InkComparison compared = compareInk(merged, whole);
  EXPECT_LE(compared.worst, 64);
  EXPECT_NEAR(double(compared.ink), double(compared.otherInk), 0.02 * double(compared.otherInk));
}

TEST(LineRasterShapes, ARasterAfterAnotherOnTheThreadStartsClean) {
  // The coverage buffer is handed on; whatever the first raster drew, on whichever image, the
  // next one's strokes are its own alone.
  const auto route = [] {
    QPainterPath path;
    path.moveTo(10, 10);
    path.lineTo(100, 10);
    path.quadTo(110, 10, 110, 20);
    path.lineTo(110, 90);
    return path;
  };
  QImage fresh = blank();
  {
    QPainter p(&fresh);
    render::LineRaster::forPainter(p)->stroke(route(), 2, kGreen);
  }
  {
    QImage other = blank({300, 200});
    QPainter p(&other);
    auto first = render::LineRaster::forPainter(p);
    for (int i = 0; i < 20; ++i) {
      QPainterPath scribble;
      scribble.moveTo(5 + i * 7, 5);
      scribble.lineTo(200 - i * 3, 190);
      scribble.lineTo(290, 5 + i * 9);
      first->stroke(scribble, 3.5, kGlass);
    }
  }
  QImage after = blank();
  {
    QPainter p(&after);
    render::LineRaster::forPainter(p)->stroke(route(), 2, kGreen);
  }
  EXPECT_EQ(after, fresh);
}

}  // namespace
