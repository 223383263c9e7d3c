// The update glyph rendered for real: ring, banded arrow with its hollow centre and the two lines
// at the positions its geometry gives, and the same glyph in the home screen's update button.
#include "ui/update/update_icon.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QPainter>

#include "shell_fixture.h"
#include "ui/kit/theme.h"
#include "ui/shell/home_view.h"

namespace {

QImage render(QWidget& w) {
  QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST(UpdateIconTest, DrawsRingBandedArrowAndTwoLinesInItsColour) {
  ui::UpdateIcon icon(100, QColor(200, 30, 60));
  EXPECT_EQ(icon.size(), QSize(100, 100));
  const QImage image = render(icon);
  const struct {
    const char* where;
    double x, y;
    bool painted;
  } points[] = {
      {"ring, right", 0.9064, 0.5, true},           {"ring, top", 0.5, 0.0936, true},
      {"band, left of the stem", 0.39, 0.52, true}, {"band, the tip", 0.5, 0.235, true},
      {"band, the left wing", 0.28, 0.46, true},    {"hollow centre", 0.5, 0.5, false},
      {"hollow, below the tip", 0.5, 0.33, false},  {"first line", 0.5, 0.6839, true},
      {"second line", 0.5, 0.7739, true},           {"between the lines", 0.5, 0.729, false},
      {"between ring and glyph", 0.2, 0.5, false},  {"outside the ring", 0.04, 0.04, false},
  };
  for (const auto& p : points) {
    const QColor c = image.pixelColor(int(p.x * 100), int(p.y * 100));
    if (p.painted) {
      EXPECT_GT(c.alpha(), 200) << p.where;
      EXPECT_EQ(c.red(), 200) << p.where;
    } else {
      EXPECT_EQ(c.alpha(), 0) << p.where;
    }
  }
}

TEST(UpdateIconTest, PaintsInTheShorterSideOfItsArea) {
  QImage wide(200, 100, QImage::Format_ARGB32_Premultiplied);
  wide.fill(Qt::transparent);
  {
    QPainter p(&wide);
    ui::paintUpdateIcon(p, QRectF(0, 0, 200, 100), Qt::black);
  }
  EXPECT_GT(wide.pixelColor(90, 50).alpha(), 200);  // the ring at 0.9064 of 100
  EXPECT_EQ(wide.pixelColor(150, 50).alpha(), 0);   // nothing beyond the square
}

TEST(UpdateIconTest, TheHomeScreensUpdateButtonShowsTheGlyphInTheMutedTextColour) {
  ui::HomeView home(ui::HomeCallbacks{});
  home.resize(1100, 800);
  QAbstractButton* button = nullptr;
  for (auto* b : home.findChildren<QAbstractButton*>())
    if (b->toolTip() == "检查更新") button = b;
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->size(), QSize(44, 44));
  const QImage shown = render(*button);

  // The glyph alone, 22 px in the button's middle.
  QImage glyph(button->size(), QImage::Format_ARGB32_Premultiplied);
  glyph.fill(Qt::transparent);
  {
    QPainter p(&glyph);
    ui::paintUpdateIcon(p, QRectF(11, 11, 22, 22), Qt::black);
  }
  // Every pixel of the glyph's square is the glyph's coverage of the muted text colour over the
  // button's own background.
  const QColor muted = toQColor(tok(button).textMuted);
  const QColor background = shown.pixelColor(22, 22);  // the hollow centre
  int inked = 0, worst = 0;
  for (int y = 11; y < 33; ++y) {
    for (int x = 11; x < 33; ++x) {
      const double a = glyph.pixelColor(x, y).alphaF();
      const auto mix = [a](int fg, int bg) { return int(std::lround(fg * a + bg * (1 - a))); };
      const QColor c = shown.pixelColor(x, y);
      worst = std::max(worst, std::abs(c.red() - mix(muted.red(), background.red())) +
                                  std::abs(c.green() - mix(muted.green(), background.green())) +
                                  std::abs(c.blue() - mix(muted.blue(), background.blue())));
      if (a > 0.5) ++inked;
    }
  }
  EXPECT_LE(worst, 30);
  EXPECT_GT(inked, 60);
  EXPECT_NE(background, muted);
}

}  // namespace
