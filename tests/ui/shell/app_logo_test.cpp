// The logo's drawing, checked by its colours at computed points: the rounded square, the open
// ring with its gap straight above the centre, the dot in the gap and the rising step.
#include "ui/shell/app_logo.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

namespace {

constexpr double kSize = 200;

QImage logoImage() {
  QImage image(static_cast<int>(kSize), static_cast<int>(kSize), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  ui::paintLogo(p, kSize);
  return image;
}

// The colour at a point of the logo given relative to its centre, in units of its size.
QRgb at(const QImage& image, double dx, double dy) {
  return image.pixel(static_cast<int>(std::lround(kSize / 2 + dx * kSize)),
                     static_cast<int>(std::lround(kSize / 2 + dy * kSize)));
}

// A point on the ring at a screen angle (y downwards, clockwise).
QRgb onRing(const QImage& image, double degrees) {
  const double a = degrees * M_PI / 180.0;
  return at(image, 0.293 * std::cos(a), 0.293 * std::sin(a));
}

TEST(AppLogo, ColoursAtTheirPlaces) {
  const QImage image = logoImage();
  constexpr QRgb ring = 0xFF4CC9F0, step = 0xFFFFD166, end = 0xFF34D399;
  // The ring runs from -56° clockwise round to 236°; its gap, centred on -90°, stays background.
  for (double deg : {-50.0, 0.0, 90.0, 180.0, 230.0}) EXPECT_EQ(onRing(image, deg), ring) << deg;
  for (double deg : {-110.0, -70.0}) EXPECT_NE(onRing(image, deg), ring) << deg;
  EXPECT_EQ(at(image, 0, -0.293), 0xFFFFFFFF) << "the white dot in the gap";
  EXPECT_EQ(at(image, -0.08, 0.088), step) << "the step's low run";
  EXPECT_EQ(at(image, -0.010, 0.02), step) << "the step's rise";
  EXPECT_EQ(at(image, 0.08, -0.059), step) << "the step's high run";
  EXPECT_EQ(at(image, 0.166, -0.059), end) << "the dot at the end of the step";
  // The rounded corner is empty; the square's fill darkens downwards.
  EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
  const QRgb top = at(image, -0.2, -0.45), bottom = at(image, -0.2, 0.45);
  EXPECT_EQ(qAlpha(top), 255);
  EXPECT_GT(qBlue(top), qBlue(bottom));
}

TEST(AppLogo, WidgetIsASquareOfItsSize) {
  ui::AppLogo logo(46);
  EXPECT_EQ(logo.size(), QSize(46, 46));
  EXPECT_EQ(logo.sizeHint(), QSize(46, 46));
}

}  // namespace
