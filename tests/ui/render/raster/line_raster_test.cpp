// Lines drawn straight into an image: coverage across and along a stroke, one blend per pixel
// where the parts of a polyline overlap, round ends, the painter's transform, and the painters
// it cannot draw for; ring sectors (bands with square or rounded ends, arcs) covering what Qt's
// own fill or stroke of the same shape covers.
#include "render/raster/line_raster.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr QRgb kBackground = 0xFF000000;

QImage blank(QSize size = {100, 60}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(kBackground);
  return image;
}

// Green channel of a pixel: the strokes below are pure green on black.
int green(const QImage& image, int x, int y) { return qGreen(image.pixel(x, y)); }

// How two pictures of one green shape differ: the most in a pixel, and the ink of each.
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

TEST(LineRaster, CoverageAcrossAlongAndAtTheRoundEnds) {
  QImage image = blank();
  {
    QPainter p(&image);
    auto raster = render::LineRaster::forPainter(p);
    ASSERT_NE(raster, nullptr);
    // A horizontal run along y 20.5, 5 wide, from x 20 to x 60: its edges lie on the pixel
    // borders 18 and 23.
    raster->stroke(QPolygonF{{20, 20.5}, {60, 20.5}}, 5, QColor(0, 255, 0, 255));
    // The same along y 40: its edges cut the rows 37 and 42 in half.
    raster->stroke(QPolygonF{{20, 40}, {60, 40}}, 5, QColor(0, 255, 0, 255));
  }
  EXPECT_EQ(green(image, 40, 17), 0);
  EXPECT_EQ(green(image, 40, 18), 255);
  EXPECT_EQ(green(image, 40, 22), 255);
  EXPECT_EQ(green(image, 40, 23), 0);
  EXPECT_NEAR(green(image, 40, 37), 128, 2);
  EXPECT_EQ(green(image, 40, 38), 255);
  EXPECT_NEAR(green(image, 40, 42), 128, 2);
  EXPECT_EQ(green(image, 40, 43), 0);
  // Round ends: straight past the end point the pen still reaches 2.5, towards the corner of a
  // square end only half as far.
  EXPECT_EQ(green(image, 61, 20), 255);
  EXPECT_EQ(green(image, 63, 20), 0);
  EXPECT_NEAR(green(image, 61, 22), 128, 2);  // centre 2.5 from the end point
  EXPECT_EQ(green(image, 62, 22), 0);
  EXPECT_EQ(green(image, 19, 20), 255);
}

TEST(LineRaster, SlantedLinesCoverByTheDistanceToThem) {
  // Every pixel's coverage is its centre's distance to the segment against half the pen,
  // softened over one pixel, whichever way the segment runs and however wide its pen.
  struct Case {
    QPointF a, b;
    double width;
  };
  const Case cases[] = {
      {{10.2, 5.7}, {80.9, 50.3}, 5},     {{70.4, 3.1}, {66.2, 57.8}, 1.1},
      {{5.5, 40.25}, {95.1, 36.6}, 0.85}, {{90.3, 10.8}, {12.7, 52.4}, 2.2},
      {{50, 30}, {52.5, 31}, 5},          {{-30, -20}, {130, 90}, 1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x() << "," << c.a.y() << " width " << c.width);
    QImage image = blank();
    {
      QPainter p(&image);
      auto raster = render::LineRaster::forPainter(p);
      ASSERT_NE(raster, nullptr);
      raster->stroke(QPolygonF{c.a, c.b}, c.width, QColor(0, 255, 0));
    }
    const QPointF d = c.b - c.a;
    const double length2 = QPointF::dotProduct(d, d);
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QPointF p(x + 0.5, y + 0.5);
        const double t = std::clamp(QPointF::dotProduct(p - c.a, d) / length2, 0.0, 1.0);
        const QPointF e = p - (c.a + t * d);
        const double cover = std::clamp(c.width / 2 + 0.5 - std::hypot(e.x(), e.y()), 0.0, 1.0);
        worst = std::max(worst, std::abs(green(image, x, y) - int(cover * 255 + 0.5)));
      }
    }
    EXPECT_LE(worst, 1);
  }
}

TEST(LineRaster, RoutesBlendEachPixelOnceAtItsStrongestCoverage) {
  // Orthogonal routes as the bar view draws them, with long vertical and horizontal runs, and the
  // two ends left of a circular view's route whose middle runs out of view, over a background of
  // every shade: each pixel takes the translucent colour once, at the coverage of the part of the
  // route nearest to it, wherever the parts meet, cross or run side by side.
  QImage background = blank({120, 160});
  for (int y = 0; y < background.height(); ++y) {
    for (int x = 0; x < background.width(); ++x) {
      background.setPixel(x, y, qRgba(x * 11 % 256, y * 5 % 256, (x + 3 * y) % 256, 255));
    }
  }
  const QColor colour(40, 200, 90, 46);
  struct Case {
    const char* what;
    QList<QPolygonF> parts;  // more than one: stroked as one path
    double width;
  };
  const Case cases[] = {
      {"down, across and down", {{{20.5, 5}, {20.5, 70}, {80.25, 70}, {80.25, 150}}}, 5},
      {"down and back up beside itself", {{{30.5, 10}, {30.5, 140}, {33.5, 140}, {33.5, 20}}}, 5},
      {"crossing itself", {{{60, 10}, {60, 130}, {90, 130}, {90, 60}, {10, 60}}}, 5},
      {"beyond the top and the bottom", {{{50.3, -40}, {50.3, 400}}}, 1.1},
      {"a thin line doubling back", {{{70.5, 20}, {70.5, 120}, {72, 120}, {72, 30}}}, 1.1},
      {"two ends far apart", {{{10.3, 5}, {40.7, 150}}, {{110.2, 10}, {70.9, 155}}}, 5},
      {"two ends side by side", {{{10.3, 5}, {40.7, 150}}, {{15.1, 5}, {45.2, 148}}}, 5},
      {"two ends crossing", {{{10.3, 5}, {100.7, 150}}, {{110.2, 10}, {5.9, 155}}}, 5},
      {"one end along the other", {{{20.2, 20}, {100.6, 140}}, {{40.3, 50}, {60.4, 80}}}, 1.1},
  };
  // The coverage of a pixel centre by one segment, as the lines define it.
  const auto coverage = [](QPointF p, QPointF a, QPointF b, double width) {
    const QPointF d = b - a;
    const double length2 = QPointF::dotProduct(d, d);
    const double t =
        length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / length2, 0.0, 1.0) : 0.0;
    const QPointF e = p - (a + t * d);
    return std::clamp(width / 2 + 0.5 - std::hypot(e.x(), e.y()), 0.0, 1.0);
  };
  const auto times = [](std::uint32_t x, std::uint32_t a) {  // each byte times a / 255, rounded
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const std::uint32_t t = ((x >> shift) & 0xff) * a;
      out |= (((t + (t >> 8) + 0x80) >> 8) & 0xff) << shift;
    }
    return out;
  };
  const QRgb premultiplied = qPremultiply(colour.rgba());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QImage image = background.copy();
    {
      QPainter p(&image);
      auto raster = render::LineRaster::forPainter(p);
      ASSERT_NE(raster, nullptr);
      if (c.parts.size() == 1) {
        raster->stroke(c.parts.front(), c.width, colour);
      } else {
        QPainterPath path;
        for (const QPolygonF& part : c.parts) path.addPolygon(part);
        raster->stroke(path, c.width, colour);
      }
    }
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        double strongest = 0;
        for (const QPolygonF& part : c.parts) {
          for (qsizetype i = 1; i < part.size(); ++i) {
            strongest = std::max(
                strongest, coverage(QPointF(x + 0.5, y + 0.5), part[i - 1], part[i], c.width));
          }
        }
        const auto cover = static_cast<std::uint32_t>(strongest * 255 + 0.5);
        const std::uint32_t source = times(premultiplied, cover);
        const QRgb expected = source + times(background.pixel(x, y), 255 - qAlpha(source));
        const QRgb got = image.pixel(x, y);
        for (int shift = 0; shift < 32; shift += 8) {
          worst = std::max(worst,
                           std::abs(int((got >> shift) & 0xff) - int((expected >> shift) & 0xff)));
        }
      }
    }
    EXPECT_LE(worst, 1);
    // Ends given as lines are stroked as the path of them.
    if (c.parts.size() > 1) {
      QImage lined = background.copy();
      {
        QPainter p(&lined);
        auto raster = render::LineRaster::forPainter(p);
        std::vector<QLineF> lines;
        for (const QPolygonF& part : c.parts) lines.emplace_back(part[0], part[1]);
        raster->stroke(lines.data(), static_cast<qsizetype>(lines.size()), c.width, colour);
      }
      EXPECT_EQ(lined, image);
    }
  }
}

TEST(LineRaster, OverlappingPartsOfOnePolylineBlendOnceSeparateStrokesTwice) {
  const QColor halo(0, 255, 0, 46);  // 0.18
  QImage image = blank();
  {
    QPainter p(&image);
    auto raster = render::LineRaster::forPainter(p);
    ASSERT_NE(raster, nullptr);
    // An elbow, and a route that runs back over itself.
    raster->stroke(QPolygonF{{10, 10.5}, {40, 10.5}, {40, 50}}, 5, halo);
    raster->stroke(QPolygonF{{60, 30.5}, {90, 30.5}, {70, 30.5}}, 5, halo);
    // Two separate strokes crossing add up.
    raster->stroke(QPolygonF{{80, 5}, {80, 55}}, 5, halo);
  }
  const int once = green(image, 20, 10);
  EXPECT_NEAR(once, 46, 1);
  EXPECT_EQ(green(image, 40, 10), once);  // the elbow's corner
  EXPECT_EQ(green(image, 75, 30), once);  // run back over
  EXPECT_EQ(green(image, 80, 45), once);
  EXPECT_NEAR(green(image, 80, 30), 46 + 46 * (255 - 46) / 255, 2);  // crossing: two blends
}

// Source-over of a premultiplied colour at full coverage, channel by channel, rounded as the
// raster engine rounds.
QRgb sourceOver(QRgb source, QRgb below) {
  const auto mul = [](int x, int a) {
    const int t = x * a;
    return (t + (t >> 8) + 0x80) >> 8;
  };
  const int keep = 255 - qAlpha(source);
  return qRgba(qRed(source) + mul(qRed(below), keep), qGreen(source) + mul(qGreen(below), keep),
               qBlue(source) + mul(qBlue(below), keep), qAlpha(source) + mul(qAlpha(below), keep));
}

TEST(LineRaster, BlendsEveryChannelOverAMixedBackground) {
  // Every pixel of the row differs, so a mixed-up channel or pixel in a group shows; the run of
  // 37 covers whole groups of four and a remainder.
  QImage image(64, 20, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      image.setPixel(x, y, qPremultiply(qRgba(x * 4, 255 - x * 3, (x * 37) % 256, 128 + x * 2)));
    }
  }
  const QImage before = image;
  const QColor colour(200, 100, 50, 128);
  {
    QPainter p(&image);
    auto raster = render::LineRaster::forPainter(p);
    ASSERT_NE(raster, nullptr);
    raster->stroke(QPolygonF{{10, 10}, {47, 10}}, 6, colour);
  }
  const QRgb source = qPremultiply(colour.rgba());
  for (int x = 10; x < 47; ++x) {
    EXPECT_EQ(image.pixel(x, 9), sourceOver(source, before.pixel(x, 9))) << x;
  }
  EXPECT_EQ(image.pixel(5, 9), before.pixel(5, 9));
  EXPECT_EQ(image.pixel(30, 15), before.pixel(30, 15));
}

TEST(LineRaster, SlantedLinesBlendEveryChannelAtTheirCoverage) {
  // A lone slanted segment is blended row by row straight from its coverage: over a background
  // whose every pixel differs, each channel takes the colour at the pixel's own coverage, also
  // where the rows run off the image's right edge (steep and shallow, ending past it).
  struct Case {
    QPointF a, b;
    double width;
  };
  for (const Case& c : {Case{{20.3, 2.2}, {75.1, 37.6}, 5}, Case{{50.7, 1.4}, {66.2, 38.1}, 1.2},
                        Case{{3.5, 30.25}, {70.1, 12.6}, 2.5}}) {
    SCOPED_TRACE(testing::Message() << c.a.x() << "," << c.a.y() << " width " << c.width);
    QImage image(64, 40, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        image.setPixel(x, y,
                       qPremultiply(qRgba((x * 4 + y) % 256, 255 - x * 3, (x * 37 + y * 11) % 256,
                                          128 + x * 2 - y)));
      }
    }
    const QImage before = image;
    const QColor colour(200, 100, 50, 128);
    {
      QPainter p(&image);
      auto raster = render::LineRaster::forPainter(p);
      ASSERT_NE(raster, nullptr);
      raster->stroke(QPolygonF{c.a, c.b}, c.width, colour);
    }
    const QRgb source = qPremultiply(colour.rgba());
    const auto mul = [](int x, int a) {
      const int t = x * a;
      return (t + (t >> 8) + 0x80) >> 8;
    };
    const QPointF d = c.b - c.a;
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QPointF p(x + 0.5, y + 0.5);
        const double t =
            std::clamp(QPointF::dotProduct(p - c.a, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
        const QPointF e = p - (c.a + t * d);
        const double cover = std::clamp(c.width / 2 + 0.5 - std::hypot(e.x(), e.y()), 0.0, 1.0);
        const int k = int(cover * 255 + 0.5);
        const QRgb at = qRgba(mul(qRed(source), k), mul(qGreen(source), k), mul(qBlue(source), k),
                              mul(qAlpha(source), k));
        const QRgb want = sourceOver(at, before.pixel(x, y)), got = image.pixel(x, y);
        for (const int shift : {0, 8, 16, 24}) {
          worst =
              std::max(worst, std::abs(int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF)));
        }
      }
    }
    EXPECT_LE(worst, 1);
  }
}

TEST(LineRaster, LinesFromFarOutsideDrawTheirPartInView) {
  // A huge zoom puts route ends far beyond any integer pixel index.
  QImage image = blank();
  {
    QPainter p(&image);
    auto raster = render::LineRaster::forPainter(p);
    ASSERT_NE(raster, nullptr);
    raster->stroke(QPolygonF{{-1e15, 30.5}, {50, 30.5}}, 5, QColor(0, 255, 0));
    raster->stroke(QPolygonF{{70.5, -1e12}, {70.5, 1e12}}, 5, QColor(0, 255, 0));
    raster->stroke(QPolygonF{{-1e10, -1e10}, {90, 50}}, 3, QColor(0, 255, 0));
  }
  EXPECT_EQ(green(image, 0, 30), 255);
  EXPECT_EQ(green(image, 20, 30), 255);
  EXPECT_EQ(green(image, 56, 30), 0);
  EXPECT_EQ(green(image, 70, 0), 255);
  EXPECT_EQ(green(image, 70, 59), 255);
  EXPECT_EQ(green(image, 89, 49), 255);  // the diagonal's end, coming in from the top left
  EXPECT_EQ(green(image, 95, 10), 0);
}

// The ring sector of addSector as a Qt path: radians from the x axis towards the y axis, which
// on screen turn clockwise, where Qt's degrees turn counter-clockwise.
QPainterPath sectorPath(QPointF c, double inner, double outer, double from, double to) {
  const double degrees = 180 / M_PI;
  QPainterPath path;
  const QRectF out(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
  const QRectF in(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);
  path.arcMoveTo(out, -from * degrees);
  path.arcTo(out, -from * degrees, -(to - from) * degrees);
  if (inner > 0) {
    path.arcTo(in, -to * degrees, (to - from) * degrees);
  } else {
    path.lineTo(c);
  }
  path.closeSubpath();
  return path;
}

TEST(LineRaster, RingSectorsCoverWhatQtsFillsAndStrokesDo) {
  struct Case {
    const char* what;
    double inner, outer, from, to, round;
    double scale;
    QPointF centre = {60.3, 55.6};
  };
  const Case cases[] = {
      {"a band with square ends", 30, 48, 0.4, 1.9, 0, 1},
      {"a band with rounded ends", 30, 48, 0.4, 1.9, 3, 1},
      {"an arc with round ends", 40, 40, -0.5, 1.2, 2.5, 1},
      {"a thin arc", 40, 40, 2.0, 2.6, 0.55, 1},
      {"more than half a turn", 25, 35, 1.0, 5.2, 0, 1},
      {"a whole ring", 36.3, 44.8, 0, 7, 0, 1},
      {"a disc, no hole at its centre", 0, 20.4, 0, 7, 0, 1},
      {"a wedge from the centre", 0, 30, 0.3, 1.6, 0, 1},
      {"scaled by the painter", 20, 30, 0.2, 1.3, 2, 1.5},
      {"partly outside the image", 60, 75, 3.5, 5.5, 1, 1},
      // Its box starts less than a pixel left of the centre: the column there is still tried.
      {"half a ring right of its centre",
       20,
       30,
       -1.5707963267948966,
       1.5707963267948966,
       0,
       1,
       {59.7, 55.6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QImage ours = blank({120, 110}), qts = blank({120, 110});
    const QColor colour(0, 255, 0, 230);
    {
      QPainter p(&ours);
      p.scale(c.scale, c.scale);
      auto raster = render::LineRaster::forPainter(p);
      ASSERT_NE(raster, nullptr);
      raster->addSector(c.centre, c.inner, c.outer, c.from, c.to, c.round);
      raster->fill(colour);
    }
    {
      // Every point within `round` of the sector: the sector filled, its outline stroked twice
      // as wide with round joins, in one path so that each pixel blends once.
      QPainter p(&qts);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(c.scale, c.scale);
      const bool whole = c.to - c.from >= 2 * M_PI;
      QPainterPath shape;
      if (c.inner == c.outer) {
        shape.arcMoveTo(
            QRectF(c.centre.x() - c.inner, c.centre.y() - c.inner, 2 * c.inner, 2 * c.inner),
            -c.from * 180 / M_PI);
        shape.arcTo(
            QRectF(c.centre.x() - c.inner, c.centre.y() - c.inner, 2 * c.inner, 2 * c.inner),
            -c.from * 180 / M_PI, -(c.to - c.from) * 180 / M_PI);
        QPainterPathStroker stroker(QPen(Qt::black, 2 * c.round, Qt::SolidLine, Qt::RoundCap));
        shape = stroker.createStroke(shape);
      } else if (whole) {
        shape.addEllipse(c.centre, c.outer, c.outer);
        shape.addEllipse(c.centre, c.inner, c.inner);
      } else {
        shape = sectorPath(c.centre, c.inner, c.outer, c.from, c.to);
        if (c.round > 0) {
          QPainterPathStroker stroker(
              QPen(Qt::black, 2 * c.round, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
          shape = shape.united(stroker.createStroke(shape));
        }
      }
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawPath(shape.simplified());
    }
    // Inside, the shares are the same; along the edges coverage is softened from the distance
    // where Qt measures the area, and a pixel may shade a little otherwise. (Qt's stroke of the
    // round-ended arc covers about 2 % less than its true area, which ours meets.)
    const InkComparison compared = compareInk(ours, qts);
    EXPECT_LE(compared.worst, 60);
    EXPECT_NEAR(double(compared.ink), double(compared.otherInk),
                0.025 * double(compared.otherInk) + 255);
  }
}

// How many pixels of two pictures of one size differ at all.
int differingPixels(const QImage& image, const QImage& other) {
  int differing = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) differing += image.pixel(x, y) != other.pixel(x, y);
  }
  return differing;
}

// A background whose every pixel differs, in every channel, translucent: a blend that takes a
// pixel twice or mixes up its channels shows.
QImage mixedBackground() {
  QImage background(120, 110, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < background.height(); ++y) {
    for (int x = 0; x < background.width(); ++x) {
      background.setPixel(
          x, y,
          qPremultiply(qRgba((x * 5 + y) % 256, 255 - x * 2, (y * 7) % 256, 100 + (x + y) % 150)));
    }
  }
  return background;
}

TEST(LineRaster, ALoneSectorBlendsAsOneAddedAndFilled) {
  // fillSector blends a sector's pixels as it covers them: over a background whose every pixel
  // differs, in an opaque and a translucent colour, each pixel comes out as through the coverage
  // buffer, once, also where the row's runs meet (a hole smaller than the softening) and at the
  // image's edges.
  struct Case {
    const char* what;
    double inner, outer, from, to, round;
    QPointF centre = {60.3, 55.6};
  };
  const Case cases[] = {
      {"a band with rounded ends", 30, 48, 0.4, 1.9, 3},
      {"a thin arc", 40, 40, 2.0, 2.6, 0.55},
      {"more than half a turn", 25, 35, 1.0, 5.2, 0},
      {"a whole ring", 36.3, 44.8, 0, 7, 0},
      {"a hole within the softening", 0.6, 20, 0, 7, 1.5},
      // Row 59 passes 4 below the centre, inside the softened hole of radius 5 and outside its
      // reach of 4: its runs meet at the centres of pixels 57 and 63.
      {"runs meeting at a pixel centre", 6, 20, 0, 7, 1.5, {60.5, 55.5}},
      {"partly outside the image", 60, 75, 3.5, 5.5, 1},
  };
  const QImage background = mixedBackground();
  for (const Case& c : cases) {
    for (const QColor& colour : {QColor(30, 200, 90), QColor(200, 100, 50, 128)}) {
      SCOPED_TRACE(testing::Message() << c.what << ", alpha " << colour.alpha());
      QImage added = background, lone = background;
      {
        QPainter p(&added);
        auto raster = render::LineRaster::forPainter(p);
        ASSERT_NE(raster, nullptr);
        raster->addSector(c.centre, c.inner, c.outer, c.from, c.to, c.round);
        raster->fill(colour);
      }
      {
        QPainter p(&lone);
        auto raster = render::LineRaster::forPainter(p);
        ASSERT_NE(raster, nullptr);
        raster->fillSector(c.centre, c.inner, c.outer, c.from, c.to, c.round, colour);
      }
      EXPECT_EQ(differingPixels(added, lone), 0);
      EXPECT_NE(lone, background);
    }
  }
}

TEST(LineRaster, RingsInOnePassAreTheRingsFilledOneAfterTheOther) {
  // A band with its borders, a disc with its rim, translucent rings over each other and a ring
  // reaching out of the image, over a background whose every pixel differs: fillRings leaves
  // each pixel as fillSector of each ring in turn does, also under a scale.
  const QColor band(40, 60, 200), border(220, 220, 220), glass(200, 100, 50, 128);
  struct Case {
    const char* what;
    std::vector<render::LineRaster::Ring> rings;
    QPointF centre = {60.3, 55.6};
    double scale = 1;
  };
  const Case cases[] = {
      {"a band and its borders", {{30, 40, band}, {29.5, 30.5, border}, {39.5, 40.5, border}}},
      {"a disc and its rim", {{0, 35.2, band}, {34.6, 35.8, border}}, {60.5, 55.5}},
      {"translucent over opaque over translucent",
       {{20, 30, glass}, {24, 44, band}, {28.3, 29.1, glass}, {43, 47, glass}}},
      {"reaching out of the image", {{50, 80, band}, {49.5, 50.5, border}}, {20.7, 90.2}},
      {"under a scale", {{12, 20, band}, {11.75, 12.25, border}}, {30.4, 27.9}, 2},
      {"nothing but rims", {{25, 26, border}, {33, 33.6, glass}}},
      {"a translucent disc about a pixel centre", {{0, 20, glass}}, {60.5, 55.5}},
      {"a wide translucent ring within an opaque one", {{10, 40, band}, {12, 38, glass}}},
  };
  const QImage background = mixedBackground();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QImage each = background, together = background;
    {
      QPainter p(&each);
      p.scale(c.scale, c.scale);
      auto raster = render::LineRaster::forPainter(p);
      ASSERT_NE(raster, nullptr);
      for (const auto& ring : c.rings) {
        raster->fillSector(c.centre, ring.inner, ring.outer, 0, 7, 0, ring.color);
      }
    }
    {
      QPainter p(&together);
      p.scale(c.scale, c.scale);
      auto raster = render::LineRaster::forPainter(p);
      ASSERT_NE(raster, nullptr);
      raster->fillRings(c.centre, c.rings);
    }
    EXPECT_EQ(differingPixels(each, together), 0);
    EXPECT_NE(together, background);
  }
}

TEST(LineRaster, RoundedRectanglesCoverWhatQtsFillDoes) {
  // Bars, badges and lane bands: straight edges at any fraction of a pixel, corners of every
  // radius the views use, a radius past half the height, one pixel's worth, under a scale and
  // partly outside the image.
  struct Case {
    const char* what;
    QRectF rect;
    double radius;
    double scale = 1;
  };
  const Case cases[] = {
      {"a bar", {10.3, 20.6, 70.45, 18.2}, 3},
      {"a badge", {40.5, 30.5, 18, 18}, 5},
      {"a lane band", {2.25, 8.75, 110.5, 60.1}, 10},
      {"square corners", {20.3, 40.2, 30.6, 9.55}, 0},
      {"a radius past half the height", {15.2, 50.4, 60, 8.3}, 10},
      {"less than a pixel", {60.4, 10.6, 0.5, 0.7}, 3},
      {"scaled by the painter", {8.1, 12.3, 40.2, 12.6}, 3, 1.5},
      {"partly outside the image", {-20.5, 90.3, 60, 40}, 6},
  };
  for (const Case& c : cases) {
    for (const QColor& colour : {QColor(0, 255, 0), QColor(0, 255, 0, 120)}) {
      SCOPED_TRACE(testing::Message() << c.what << ", alpha " << colour.alpha());
      QImage ours = blank({120, 110}), qts = blank({120, 110});
      {
        QPainter p(&ours);
        p.scale(c.scale, c.scale);
        auto raster = render::LineRaster::forPainter(p);
        ASSERT_NE(raster, nullptr);
        raster->fillRoundedRect(c.rect, c.radius, colour);
      }
      {
        QPainter p(&qts);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(c.scale, c.scale);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // A radius past half the width or height is taken as that half.
        const double radius = std::min({c.radius, c.rect.width() / 2, c.rect.height() / 2});
        p.drawRoundedRect(c.rect, radius, radius);
      }
      const InkComparison compared = compareInk(ours, qts);
      EXPECT_LE(compared.worst, 32);
      EXPECT_NEAR(double(compared.ink), double(compared.otherInk),
                  0.01 * double(compared.otherInk) + 255);
    }
  }
}

TEST(LineRaster, TrianglesCoverWhatQtsPolygonFillDoes) {
  // Arrow heads of every direction and size, either way round, under a scale; and none where
  // the triangle has no area.
  struct Case {
    QPointF a, b, c;
    double scale;
  };
  const Case cases[] = {
      {{50.3, 20.2}, {44.1, 17.0}, {44.1, 23.5}, 1},  {{20.5, 40}, {26.2, 46.9}, {27.8, 33.1}, 1},
      {{60, 50}, {30.4, 58.2}, {41.7, 31.3}, 1},      {{10, 10}, {16.5, 13.25}, {16.5, 6.75}, 2.5},
      {{103.2, 30.6}, {95.1, 26.4}, {95.1, 34.9}, 1},  // off the right edge
      {{50.4, -2.2}, {46.1, 4.3}, {54.6, 4.1}, 1},     // off the top
  };
  for (const Case& c : cases) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.a.x() << "," << c.a.y() << (reversed ? " reversed" : ""));
      QImage ours = blank({100, 70}), qts = blank({100, 70});
      const QColor colour(0, 255, 0, 230);
      {
        QPainter p(&ours);
        p.scale(c.scale, c.scale);
        auto raster = render::LineRaster::forPainter(p);
        ASSERT_NE(raster, nullptr);
        raster->fillTriangle(c.a, reversed ? c.c : c.b, reversed ? c.b : c.c, colour);
      }
      {
        QPainter p(&qts);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(c.scale, c.scale);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        const QPointF points[] = {c.a, c.b, c.c};
        p.drawPolygon(points, 3);
      }
      // The edges agree; at a sharp corner the distance to the nearest edge reaches a little
      // further out than the area there.
      const InkComparison compared = compareInk(ours, qts);
      EXPECT_LE(compared.worst, 70);
      EXPECT_GT(compared.otherInk, 0);
      EXPECT_NEAR(double(compared.ink), double(compared.otherInk),
                  0.03 * double(compared.otherInk) + 255);
    }
  }
  QImage flat = blank();
  {
    QPainter p(&flat);
    auto raster = render::LineRaster::forPainter(p);
    ASSERT_NE(raster, nullptr);
    raster->fillTriangle({10, 10}, {20, 20}, {30, 30}, QColor(0, 255, 0));
  }
  EXPECT_EQ(flat, blank());
}

TEST(LineRaster, FollowsThePainterTransformAndDeviceRatio) {
  QImage image = blank({200, 120});
  image.setDevicePixelRatio(2);
  {
    QPainter p(&image);
    p.translate(10, 5);
    p.scale(1.5, 1.5);
    auto raster = render::LineRaster::forPainter(p);
    ASSERT_NE(raster, nullptr);
    // In device pixels: y = (5 + 1.5 × 10) × 2 = 40, x from (10 + 1.5 × 10) × 2 = 50 to
    // (10 + 1.5 × 40) × 2 = 140, the pen 2 × 1.5 × 2 = 6 wide.
    raster->stroke(QPolygonF{{10, 10}, {40, 10}}, 2, QColor(0, 255, 0));
  }
  EXPECT_EQ(green(image, 100, 40), 255);
  EXPECT_EQ(green(image, 100, 42), 255);
  EXPECT_EQ(green(image, 100, 43), 0);
  EXPECT_EQ(green(image, 100, 37), 255);
  EXPECT_EQ(green(image, 100, 36), 0);
  EXPECT_EQ(green(image, 46, 40), 0);
  EXPECT_EQ(green(image, 48, 40), 255);
  EXPECT_GT(green(image, 142, 40), 230);
  EXPECT_EQ(green(image, 144, 40), 0);
}

TEST(LineRaster, LeavesPaintersItCannotDrawForToThemselves) {
  QImage image = blank();
  {
    QPainter p(&image);
    p.rotate(30);
    EXPECT_EQ(render::LineRaster::forPainter(p), nullptr);
  }
  {
    QPainter p(&image);
    p.scale(1, 2);
    EXPECT_EQ(render::LineRaster::forPainter(p), nullptr);
  }
  {
    QPainter p(&image);
    p.setClipRect(QRect(0, 0, 10, 10));
    EXPECT_EQ(render::LineRaster::forPainter(p), nullptr);
  }
  QImage indexed(10, 10, QImage::Format_Grayscale8);
  {
    QPainter p(&indexed);
    EXPECT_EQ(render::LineRaster::forPainter(p), nullptr);
  }
  QPicture picture;
  {
    QPainter p(&picture);
    EXPECT_EQ(render::LineRaster::forPainter(p), nullptr);
  }
}

}  // namespace
