// Texts laid from kept masks against the same texts drawn by Qt: on light, dark, transparent and
// translucent grounds, in opaque and translucent colours, at fractional positions, under a
// translation, a scale and a device ratio, cut by the image's edges and by a clip; and laid
// again from the kept mask, the same as the first time.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "render/paint_util.h"
#include "render/raster/text_mask.h"

namespace {

using render::HAlign;
using render::TextKit;

struct Case {
  const char* name;
  QRgb ground;
  QColor colour;
  QPointF at;
  QTransform transform;
  double ratio = 1;
  bool clip = false;
};

// How far a text's pixels stand from the ground, summed over the channels: its ink.
int inkOf(QRgb p, QRgb ground) {
  return std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) +
         std::abs(qBlue(p) - qBlue(ground)) + std::abs(qAlpha(p) - qAlpha(ground));
}

struct Ink {
  double total = 0;
  double x = 0, y = 0;  // where it is centred
  int pixels = 0;
};

Ink inkIn(const QImage& image, QRgb ground) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int v = inkOf(image.pixel(x, y), ground);
      ink.total += v;
      ink.x += v * (x + 0.5);
      ink.y += v * (y + 0.5);
      ink.pixels += v > 0 ? 1 : 0;
    }
  }
  if (ink.total > 0) {
    ink.x /= ink.total;
    ink.y /= ink.total;
  }
  return ink;
}

// Pixels where two images differ by more than rounding in any channel.
int differing(const QImage& a, const QImage& b, int rounding) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      n += most > rounding ? 1 : 0;
    }
  }
  return n;
}

// The kit's text against Qt's: blended as Qt blends its glyphs, rounding apart. Where the text's
// origin falls exactly between two of Qt's sub-pixel steps, a glyph may come from the step beside
// it (a quarter of a pixel at most), so a few glyphs' pixels may differ; the ink stays where it
// is and as much of it.
void expectLooksLike(const QImage& kit, const QImage& qt, QRgb ground) {
  const Ink a = inkIn(kit, ground), b = inkIn(qt, ground);
  ASSERT_GT(b.pixels, 100) << "the case draws a text";
  EXPECT_LT(differing(kit, qt, 2), b.pixels / 8);
  EXPECT_NEAR(a.total, b.total, b.total * 0.02);
  EXPECT_NEAR(a.x, b.x, 0.1);
  EXPECT_NEAR(a.y, b.y, 0.1);
}

const QString kText = QStringLiteral("A3 伺服下压 SS+13° Wg");

// The text drawn through the kit, twice into two images when asked, and by Qt itself.
void paint(const Case& c, QImage& image, bool throughKit) {
  image.fill(c.ground);
  QPainter p(&image);
  p.setTransform(c.transform);
  if (c.clip) p.setClipRect(QRectF(c.at.x() + 20, c.at.y() - 20, 40, 40));
  TextKit kit(p);
  if (throughKit) {
    kit.draw(p, kText, c.at, c.colour, 11, 700);
    return;
  }
  // What the kit asks of Qt: the line's box centred on at.y, the baseline an ascent below it.
  const QFontMetricsF& m = kit.metrics(11, 700);
  p.setFont(kit.font(11, 700));
  p.setPen(c.colour);
  p.drawText(QPointF(c.at.x(), c.at.y() - m.height() / 2 + m.ascent()), kText);
}

TEST(TextMask, LaidTextLooksLikeQtsOwnAndTheSameWhenLaidAgain) {
  const QColor ink(30, 60, 200);
  const Case cases[] = {
      {"dark on light", 0xFFE0E8F0, ink, {10, 20}, {}},
      {"light on dark", 0xFF202830, QColor(255, 255, 255), {10, 20}, {}},
      {"yellow on blue", 0xFF3060C0, QColor(250, 200, 40), {10.3, 20.6}, {}},
      {"translucent colour", 0xFF202830, QColor(30, 60, 200, 128), {10.55, 19.2}, {}},
      {"on transparent", 0x00000000, ink, {10.8, 20}, {}},
      {"on translucent", 0x80402010, QColor(250, 200, 40), {10, 20.4}, {}},
      {"translated", 0xFFE0E8F0, ink, {10, 20}, QTransform::fromTranslate(0.4, -3.2)},
      {"scaled twice", 0xFFE0E8F0, ink, {5.2, 10.3}, QTransform::fromScale(2, 2)},
      {"device ratio 2", 0xFFE0E8F0, ink, {5.2, 10.3}, {}, 2},
      {"cut by the edges", 0xFFE0E8F0, ink, {-12.7, 38}, {}},
      {"cut by a clip", 0xFFE0E8F0, ink, {10, 20}, {}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QSize size(c.ratio > 1 ? 280 : 140, c.ratio > 1 ? 84 : 42);
    QImage kit(size, QImage::Format_ARGB32_Premultiplied), again = kit, qt = kit;
    for (QImage* image : {&kit, &again, &qt}) image->setDevicePixelRatio(c.ratio);
    paint(c, kit, true);
    paint(c, again, true);
    paint(c, qt, false);
    expectLooksLike(kit, qt, c.ground);
    EXPECT_EQ(differing(again, kit, 0), 0) << "laid again from the kept mask";
  }
}

// A text laid before anything measured it is rendered in a box guessed from its length, an em and a
// quarter a character; long dashes run past that guess, and the text is still laid whole, as Qt
// draws it.
TEST(TextMask, TextWiderThanItsGuessedBoxIsLaidWhole) {
  const QString wide = QStringLiteral("⸻⸻⸻ 动作");
  QImage kit(200, 42, QImage::Format_ARGB32_Premultiplied), qt = kit;
  for (QImage* image : {&kit, &qt}) {
    image->fill(0xFFE0E8F0);
    QPainter p(image);
    TextKit text(p);
    if (image == &kit) {
      text.draw(p, wide, {6.3, 20}, QColor(30, 60, 200), 11, 600);
      continue;
    }
    const QFontMetricsF& m = text.metrics(11, 600);
    ASSERT_GT(m.horizontalAdvance(wide), (1.25 * static_cast<double>(wide.size()) + 1) * 11)
        << "the dashes run past the guessed box";
    p.setFont(text.font(11, 600));
    p.setPen(QColor(30, 60, 200));
    p.drawText(QPointF(6.3, 20 - m.height() / 2 + m.ascent()), wide);
  }
  expectLooksLike(kit, qt, 0xFFE0E8F0);
}

// Texts wrapped into lines are laid line by line like single ones.
TEST(TextMask, WrappedLinesAreLaidWhereQtDrawsThem) {
  QImage kit(140, 60, QImage::Format_ARGB32_Premultiplied), qt = kit;
  for (QImage* image : {&kit, &qt}) {
    image->fill(0xFFE0E8F0);
    QPainter p(image);
    TextKit text(p);
    const render::WrappedText block = text.wrap(kText, 11, 600, 90, 3);
    ASSERT_GE(block.lines.size(), 2);
    if (image == &kit) {
      text.drawWrapped(p, block, {6.5, 4.25}, QColor(30, 60, 200), 11, 600);
      continue;
    }
    p.setFont(text.font(11, 600));
    p.setPen(QColor(30, 60, 200));
    for (qsizetype i = 0; i < block.lines.size(); ++i) {
      p.drawText(QPointF(6.5, 4.25 + i * block.lineHeight + text.metrics(11, 600).ascent()),
                 block.lines[i]);
    }
  }
  expectLooksLike(kit, qt, 0xFFE0E8F0);
}

// Turned texts are laid from kept masks of what the painter drew before: the text set upright at
// twice the device's resolution and that picture turned and smoothed onto the image.
TEST(TextMask, TurnedTextLooksLikeItsUprightPictureTurned) {
  struct Turn {
    double angle;
    double scale;
    QPointF centre;
    QColor colour;
    double px = 11;
    int weight = 700;
  };
  const Turn turns[] = {
      {30, 1, {70.3, 60.6}, QColor(30, 60, 200)},
      {100, 1, {70, 60}, QColor(30, 60, 200)},
      {200, 1, {69.8, 61.1}, QColor(250, 200, 40)},
      {300, 1, {70.5, 59.5}, QColor(30, 60, 200, 140)},
      {45, 2, {35.25, 30.4}, QColor(30, 60, 200)},
      // The text set upright once is turned again for the next turns of its size and weight,
      // and only for them.
      {60, 1, {70.2, 60.3}, QColor(30, 60, 200), 14, 700},
      {150, 1, {69.6, 60.2}, QColor(30, 60, 200), 14, 400},
      {250, 1, {70.1, 59.8}, QColor(30, 60, 200), 11, 400},
  };
  constexpr QRgb kGround = 0xFF202830;
  for (const Turn& turn : turns) {
    SCOPED_TRACE(testing::Message() << turn.angle << "° at scale " << turn.scale << ", "
                                    << turn.px << " px, weight " << turn.weight);
    QImage kit(140, 120, QImage::Format_ARGB32_Premultiplied), again = kit, qt = kit;
    for (QImage* image : {&kit, &again, &qt}) {
      image->fill(kGround);
      QPainter p(image);
      p.scale(turn.scale, turn.scale);
      p.translate(turn.centre);
      p.rotate(turn.angle);
      TextKit text(p);
      if (image != &qt) {
        text.drawTurned(p, kText, turn.colour, turn.px, turn.weight);
        continue;
      }
      const double s = turn.scale * 2, w = text.width(kText, turn.px, turn.weight),
                   h = text.height(turn.px, turn.weight);
      QImage upright(static_cast<int>(std::ceil(w * s)) + 4, static_cast<int>(std::ceil(h * s)) + 4,
                     QImage::Format_ARGB32_Premultiplied);
      upright.fill(Qt::transparent);
      {
        QPainter u(&upright);
        u.scale(s, s);
        u.setFont(text.font(turn.px, turn.weight));
        u.setPen(turn.colour);
        const QFontMetricsF& m = text.metrics(turn.px, turn.weight);
        u.drawText(QPointF(2 / s, 2 / s + m.ascent()), kText);
      }
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRectF(-w / 2 - 2 / s, -h / 2 - 2 / s, upright.width() / s, upright.height() / s),
                  upright, QRectF(upright.rect()));
    }
    expectLooksLike(kit, qt, kGround);
    EXPECT_EQ(differing(again, kit, 0), 0) << "laid again from the kept mask";
  }
}

// The pictures a mask is read off are made over memory a thread keeps from one mask to the
// next: a mask made after larger ones on the same thread must be the one a fresh thread makes,
// with nothing left over from the pictures before it.
TEST(TextMask, AMaskMadeAfterLargerOnesIsTheOneAFreshThreadMakes) {
  QFont font;
  font.setFamilies(render::viewFontFamilies());
  font.setPixelSize(11);
  font.setWeight(QFont::Bold);
  const auto upright = [&](const QString& text, double scale) {
    return render::makeTextMask(font, text, 10, 3, 12.0 * text.size(), scale, 17, 40, 3780, 3780);
  };
  const auto turned = [&](int size) {
    QImage picture(size, size / 3, QImage::Format_ARGB32_Premultiplied);
    picture.fill(0xFFFFFFFF);
    const QRectF target(-size / 4.0, -size / 12.0, size / 2.0, size / 6.0);
    return render::makeTurnedMask(picture, target, QTransform().rotate(33), 21, 5);
  };
  const auto same = [](const render::TextMask& a, const render::TextMask& b) {
    return a.top == b.top && a.coverage == b.coverage &&
           std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), b.rows.end(),
                      [](const render::TextMask::Row& p, const render::TextMask::Row& q) {
                        return p.x == q.x && p.count == q.count && p.offset == q.offset;
                      });
  };
  render::TextMask freshText, freshTurn;
  std::thread([&] {
    freshText = upright(kText, 1);
    freshTurn = turned(60);
  }).join();
  ASSERT_GT(freshText.coverage.size(), 100u);
  ASSERT_GT(freshTurn.coverage.size(), 100u);
  // Larger pictures first, inked all over, then the small ones.
  upright(kText + kText + kText, 3);
  turned(400);
  EXPECT_TRUE(same(upright(kText, 1), freshText));
  EXPECT_TRUE(same(turned(60), freshTurn));
}

}  // namespace
