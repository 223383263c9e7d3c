// The shared painting helpers: cycle angles on Qt arcs, dashes measured along a path, the parts
// of strokes that can be seen, placement against what is already placed, colours at an opacity,
// path conversion and wrapped text.
#include "render/paint_util.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextLayout>
#include <numbers>
#include <thread>

#include "layout/angles.h"

namespace {

using namespace render;

double gap(QPointF a, QPointF b) { return QLineF(a, b).length(); }
QPointF polarAt(QPointF c, double r, double a) { return toQt(polar(fromQt(c), r, a)); }

// The dashes of a path as (start, end) lengths along one straight line from `origin`.
std::vector<std::pair<double, double>> piecesAlong(const QPainterPath& dashes, QPointF origin) {
  std::vector<std::pair<double, double>> out;
  for (const QPolygonF& piece : dashes.toSubpathPolygons()) {
    out.emplace_back(gap(origin, piece.first()), gap(origin, piece.last()));
  }
  return out;
}

TEST(PaintUtil, QtArcsRunClockwiseFromTwelveLikeTheCycle) {
  struct Case {
    double a0, a1;
  };
  const Case cases[] = {{0, 90}, {30, 300}, {300, 30}, {350, 380}, {0, 360}, {100, -20}};
  const QPointF c(400, 300);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.a0);
    const QPainterPath arc = arcPath(c, 100, k.a0, k.a1);
    EXPECT_LT(gap(arc.pointAtPercent(0), polarAt(c, 100, k.a0)), 1e-6);
    EXPECT_LT(gap(arc.pointAtPercent(1), polarAt(c, 100, k.a1)), 1e-6);
    for (const QPointF& p : arc.toFillPolygon()) EXPECT_NEAR(gap(p, c), 100, 0.05);
    // Half way along the arc lies the middle angle: the arc went the right way round.
    const double middle = angleOf(fromQt(c), fromQt(arc.pointAtPercent(0.5)));
    const double expected = std::fmod((k.a0 + k.a1) / 2 + 720, 360.0);
    EXPECT_LT(std::abs(std::remainder(middle - expected, 360.0)), 0.5);
    const double length = std::abs(k.a1 - k.a0) / 360 * 2 * std::numbers::pi * 100;
    EXPECT_NEAR(arc.length(), length, length * 5e-3);
  }
  EXPECT_EQ(qtAngle(0), 90);
  EXPECT_EQ(qtAngle(90), 0);
  EXPECT_EQ(qtSweep(30), -30);
}

TEST(PaintUtil, DashesAreMeasuredFromTheStartAndTheLastIsCut) {
  const QRectF everywhere(-1e6, -1e6, 2e6, 2e6);
  struct Case {
    double length, on, period;
    std::vector<std::pair<double, double>> pieces;
  };
  const Case cases[] = {
      {20, 6, 12, {{0, 6}, {12, 18}}},
      {15, 6, 12, {{0, 6}, {12, 15}}},
      {12, 6, 12, {{0, 6}}},
      {26, 3, 6, {{0, 3}, {6, 9}, {12, 15}, {18, 21}, {24, 26}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const QPainterPath dashes =
        dashPolyline({QPointF(5, 5), QPointF(5, 5 + c.length)}, c.on, c.period, everywhere);
    const auto pieces = piecesAlong(dashes, {5, 5});
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_NEAR(pieces[i].first, c.pieces[i].first, 1e-9);
      EXPECT_NEAR(pieces[i].second, c.pieces[i].second, 1e-9);
    }
  }
  EXPECT_TRUE(dashPolyline({QPointF(1, 1), QPointF(1, 1)}, 6, 12, everywhere).isEmpty());
  EXPECT_TRUE(dashPolyline({QPointF(0, 0), QPointF(qInf(), 0)}, 6, 12, everywhere).isEmpty());
  EXPECT_TRUE(dashPolyline({QPointF(0, 0), QPointF(qQNaN(), 0)}, 6, 12, everywhere).isEmpty());
}

TEST(PaintUtil, DashesGoRoundCornersAsOnePiece) {
  // 3 along, then down: the first dash, [0, 6], turns the corner at 3.
  const QPainterPath dashes =
      dashPolyline({QPointF(0, 0), QPointF(3, 0), QPointF(3, 20)}, 6, 12, {-50, -50, 100, 100});
  const QList<QPolygonF> pieces = dashes.toSubpathPolygons();
  ASSERT_EQ(pieces.size(), 2);
  EXPECT_EQ(pieces[0], QPolygonF({QPointF(0, 0), QPointF(3, 0), QPointF(3, 3)}));
  EXPECT_EQ(pieces[1], QPolygonF({QPointF(3, 9), QPointF(3, 15)}));
}

TEST(PaintUtil, HugeLinesMakeOnlyTheDashesInViewAndNeverMoreThanTheCap) {
  const QPolygonF line{QPointF(0, 0), QPointF(1e12, 0)};
  // A view a hundred pixels wide half way along: some nine dashes, still in step with the start.
  const QPainterPath seen = dashPolyline(line, 6, 12, {5e11, -10, 100, 20}, 0);
  const QList<QPolygonF> pieces = seen.toSubpathPolygons();
  EXPECT_GE(pieces.size(), 8);
  EXPECT_LE(pieces.size(), 10);
  // At 5 * 10^11 a double holds about a ten-thousandth of a pixel.
  for (const QPolygonF& piece : pieces) {
    EXPECT_NEAR(std::remainder(piece.first().x(), 12.0), 0.0, 1e-3);
    EXPECT_NEAR(piece.last().x() - piece.first().x(), 6.0, 1e-3);
  }
  // Seen whole, a line of 10^11 dashes stops at the cap.
  const QPainterPath whole = dashPolyline(line, 6, 12, {-1, -1e13, 2e12, 2e13});
  EXPECT_EQ(whole.toSubpathPolygons().size(), kMaxDashes);
}

TEST(PaintUtil, DashedCircleIsArcsOnTheCircleFromTwelveOClock) {
  // A circle of radius 53 is 333.0 long: 31 dashes, the last one cut from 6 to 3.
  const QPointF c(100, 100);
  const QPainterPath dashes = dashCircle(c, 53, 6, 11, {0, 0, 200, 200});
  const QList<QPolygonF> pieces = dashes.toSubpathPolygons();
  ASSERT_EQ(pieces.size(), 31);
  EXPECT_LT(gap(pieces.first().first(), QPointF(100, 47)), 1e-6);
  for (const QPolygonF& piece : pieces) {
    for (const QPointF& p : piece) EXPECT_NEAR(gap(p, c), 53, 0.05);
  }
  EXPECT_LT(gap(pieces.last().first(), polarAt(c, 53, 330 / (2 * std::numbers::pi * 53) * 360)),
            1e-6);
  EXPECT_LT(gap(pieces.last().last(), QPointF(100, 47)), 1e-6);
  EXPECT_TRUE(dashCircle(c, 53, 6, 11, {300, 300, 10, 10}).isEmpty());
}

// Only the part of a wide stroke that can be seen is built; what is built must be exactly the
// original arc's part inside the area.
TEST(PaintUtil, VisibleArcIsTheArcsPartInsideTheArea) {
  QRandomGenerator rng(7);
  const QPointF c(500, 400);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const double r = 20 + rng.bounded(600.0);
    const double a0 = rng.bounded(720.0) - 360;
    const double sweep = rng.bounded(720.0) - 360;
    const QRectF area(rng.bounded(1000.0), rng.bounded(800.0), 1 + rng.bounded(700.0),
                      1 + rng.bounded(600.0));
    QPainterPath path;
    addVisibleArc(path, c, r, a0, a0 + sweep, area);

    // The share of the arc inside the area, by sampling.
    const int samples = 4000;
    int inside = 0;
    for (int i = 0; i < samples; ++i) {
      if (area.contains(polarAt(c, r, a0 + sweep * (i + 0.5) / samples))) ++inside;
    }
    const double expected = std::abs(sweep) / 360 * 2 * std::numbers::pi * r * inside / samples;
    EXPECT_NEAR(path.length(), expected,
                2 * std::numbers::pi * r * std::abs(sweep) / 360 / samples * 4 + 0.5);
    for (const QPolygonF& piece : path.toSubpathPolygons()) {
      for (const QPointF& p : piece) {
        // Qt's cubic arcs stray up to some 0.03 % off the circle.
        EXPECT_NEAR(gap(p, c), r, r * 4e-4);
        EXPECT_TRUE(area.adjusted(-0.3, -0.3, 0.3, 0.3).contains(p));
      }
    }
  }
}

TEST(PaintUtil, VisiblePiecesThatMeetStayOneSubpath) {
  const QPointF c(100, 100);
  QPainterPath path;
  addVisibleLine(path, polarAt(c, 10, 30), polarAt(c, 60, 30), {0, 0, 200, 200});
  addVisibleArc(path, c, 60, 30, 200, {0, 0, 200, 200});
  addVisibleLine(path, polarAt(c, 60, 200), polarAt(c, 20, 200), {0, 0, 200, 200});
  EXPECT_EQ(path.toSubpathPolygons().size(), 1);
  // Cut by a narrow view, the same route falls into the pieces that show.
  QPainterPath cut;
  const QRectF strip(0, 95, 200, 10);
  addVisibleLine(cut, polarAt(c, 10, 30), polarAt(c, 60, 30), strip);
  addVisibleArc(cut, c, 60, 30, 200, strip);
  addVisibleLine(cut, polarAt(c, 60, 200), polarAt(c, 20, 200), strip);
  EXPECT_EQ(cut.toSubpathPolygons().size(), 1) << "only the arc crosses the strip, once";
}

TEST(PaintUtil, PlacedBoxesAnswerAsATestAgainstEveryBox) {
  QRandomGenerator rng(11);
  PlacedBoxes placed;
  std::vector<QRectF> all;
  const auto brute = [&](const QRectF& r, double grow) {
    for (const QRectF& b : all) {
      const QRectF g = b.adjusted(-grow, -grow, grow, grow);
      if (g.right() > r.left() && r.right() > g.left() && g.bottom() > r.top() &&
          r.bottom() > g.top()) {
        return true;
      }
    }
    return false;
  };
  for (int i = 0; i < 3000; ++i) {
    // Mostly chip-sized boxes, now and then a long one, on and beside the grid's cells.
    const double w = rng.bounded(8) == 0 ? 100 + rng.bounded(4000.0) : 10 + rng.bounded(60.0);
    const QRectF r(rng.bounded(3000.0) - 1000, rng.bounded(2000.0) - 500, w, 14);
    ASSERT_EQ(placed.collides(r, 1.5), brute(r, 1.5)) << i;
    if (rng.bounded(2) == 0) {
      placed.add(r);
      all.push_back(r);
    }
  }
  // Touching edges do not collide; 1.5 of room makes them.
  PlacedBoxes one;
  one.add({0, 0, 10, 10});
  EXPECT_FALSE(one.collides({10, 0, 10, 10}, 0));
  EXPECT_TRUE(one.collides({11, 0, 10, 10}, 1.5));
  EXPECT_FALSE(one.collides({11.5, 0, 10, 10}, 1.5));
}

TEST(PaintUtil, RoundedOutlineRunsOnTheSidesAndCornerArcsAndCloses) {
  struct Case {
    QRectF rect;
    double radius;
    double used;  // the radius the corners get
  };
  for (const Case& c : {Case{{10, 20, 40, 18}, 3, 3}, Case{{0, 0, 3, 18}, 3, 1.5},
                        Case{{5, 5, 30, 10}, 8, 5}, Case{{0, 0, 20, 10}, 0, 0}}) {
    const QPolygonF outline = render::roundedRectOutline(c.rect, c.radius);
    ASSERT_EQ(outline.size(), 17);
    EXPECT_EQ(outline.front(), outline.back());
    const QRectF inner = c.rect.adjusted(c.used, c.used, -c.used, -c.used);
    for (const QPointF& p : outline) {
      // Each point lies on the rectangle's border and within the used radius of the inner
      // rectangle that the corner centres span, exactly on it in the corners.
      const double dx = std::max({inner.left() - p.x(), 0.0, p.x() - inner.right()});
      const double dy = std::max({inner.top() - p.y(), 0.0, p.y() - inner.bottom()});
      EXPECT_NEAR(std::hypot(dx, dy), c.used, 1e-9) << p.x() << "," << p.y();
      EXPECT_TRUE(c.rect.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(p));
    }
    EXPECT_EQ(outline.boundingRect(), c.rect);
  }
}

TEST(PaintUtil, OpacityReplacesTheAlphaAndKeepsTheColour) {
  const QColor half = atOpacity(0x80336699, 0.3);
  EXPECT_EQ(half.red(), 0x33);
  EXPECT_EQ(half.green(), 0x66);
  EXPECT_EQ(half.blue(), 0x99);
  EXPECT_NEAR(half.alphaF(), 0.3, 1.0 / 255);
  EXPECT_EQ(opaque(0x20336699).alpha(), 255) << "not 0x20 times anything";
  EXPECT_EQ(atOpacity(0xFF336699, 2).alpha(), 255);
}

TEST(PaintUtil, PathsKeepTheirSegmentsAndClosedContours) {
  geom::Path path;
  path.moveTo(0, 0);
  path.lineTo(10, 0);
  path.quadTo({20, 0}, {20, 10});
  path.cubicTo({20, 20}, {10, 20}, {0, 20});
  path.close();
  path.moveTo(50, 50);
  path.lineTo(60, 50);
  const QPainterPath q = toQPainterPath(path);
  const QList<QPolygonF> contours = q.toSubpathPolygons();
  ASSERT_EQ(contours.size(), 2);
  EXPECT_EQ(contours[0].first(), contours[0].last()) << "the first contour is closed";
  EXPECT_EQ(contours[1], QPolygonF({QPointF(50, 50), QPointF(60, 50)}));
  // A quadratic becomes the cubic with the same curve: its control points two thirds of the way.
  EXPECT_EQ(q.elementAt(2).type, QPainterPath::CurveToElement);
  EXPECT_EQ(QPointF(q.elementAt(2)), QPointF(10 + 20.0 / 3, 0));
  EXPECT_TRUE(q.contains(QPointF(10, 10)));
}

TEST(PaintUtil, WrappedTextKeepsToItsLinesAndEndsInAnEllipsis) {
  QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  TextKit text(painter);
  const QString longText = QStringLiteral("A1 上料 ／ A2 定位夹紧 ／ A3 伺服下压 ／ A4 超声焊接");

  const WrappedText one = text.wrap(QStringLiteral("A1 上料"), 11, 600, 142, 2);
  EXPECT_EQ(one.lines, QStringList{"A1 上料"});
  EXPECT_FALSE(one.cut);
  EXPECT_NEAR(one.height(), text.height(11, 600), 1e-9);

  const WrappedText two = text.wrap(longText, 11, 600, 80, 2);
  ASSERT_EQ(two.lines.size(), 2);
  EXPECT_TRUE(two.cut);
  EXPECT_TRUE(two.lines.last().endsWith(QStringLiteral("…")));
  for (const QString& line : two.lines) EXPECT_LE(text.width(line, 11, 600), 80);
  EXPECT_TRUE(longText.startsWith(two.lines.first()));

  const WrappedText all = text.wrap(longText, 11, 600, 80, 40);
  EXPECT_FALSE(all.cut);
  EXPECT_GT(all.lines.size(), 2);
  EXPECT_EQ(all.lines.join("").remove(' '), QString(longText).remove(' '));

  EXPECT_TRUE(text.wrap(QString(), 11, 600, 80, 2).lines.isEmpty());
  EXPECT_TRUE(text.wrap(longText, 11, 600, 80, 0).cut);
}

// A lane's header joins the names of all its actions: tens of thousands of them give a text of a
// million characters of which two lines show. The lines are the ones a layout of the whole text
// gives, for names of every script and width, blanks and none, any width and line limit.
TEST(PaintUtil, AVeryLongWrappedTextGivesTheLinesOfTheWholeText) {
  QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
  QFont font;
  font.setFamilies(viewFontFamilies());
  font.setPixelSize(11);
  font.setWeight(QFont::DemiBold);
  const QFontMetricsF metrics(font, &image);
  // The whole text laid out, as a reference.
  const auto whole = [&](const QString& text, double width, int maxLines) {
    QTextLayout layout(text, font, &image);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    qsizetype lastStart = 0, end = 0;
    while (lines.size() < maxLines) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      lastStart = line.textStart();
      end = line.textStart() + line.textLength();
      lines.append(text.mid(lastStart, line.textLength()).trimmed());
    }
    layout.endLayout();
    if (end < text.size())
      lines.last() = metrics.elidedText(text.mid(lastStart).trimmed(), Qt::ElideRight, width);
    return std::pair{lines, end < text.size()};
  };
  const QString names[] = {QStringLiteral("A%1 上料"), QStringLiteral("B%1 Servo press stroke"),
                           QStringLiteral("长名字没有空格的动作%1号"), QStringLiteral("%1")};
  for (const QString& name : names) {
    for (const int count : {40, 400, 6000}) {
      QStringList parts;
      for (int i = 0; i < count; ++i) parts << name.arg(i);
      const QString text = parts.join(QStringLiteral(" ／ "));
      for (const auto& [width, lines] : {std::pair{142.0, 2}, {60.0, 3}, {300.0, 1}, {142.0, 40}}) {
        SCOPED_TRACE((name + " " + QString::number(count) + " " + QString::number(width) + " " +
                      QString::number(lines)).toStdString());
        const WrappedText got = wrapText(text, font, metrics, width, lines, &image);
        const auto [expected, cut] = whole(text, width, lines);
        EXPECT_EQ(got.lines, expected);
        EXPECT_EQ(got.cut, cut);
      }
    }
  }
}

// Measures are kept from paint to paint: each answer must still be the one for its own text,
// size, weight, width, line limit however the requests before it went.
TEST(PaintUtil, KeptMeasuresAnswerOnlyForTheirOwnTextSizeAndWidth) {
  QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
  const QString label = QStringLiteral("A3 伺服下压 ／ 超声焊接 ／ 保压");
  struct Ask {
    double px;
    int weight;
    double width;
    int lines;
  };
  const Ask asks[] = {
      {11, 600, 80, 2}, {11, 600, 60, 2}, {11, 600, 80, 1},
      {11, 700, 80, 2}, {10, 600, 80, 2}, {11, 600, 500, 3},
  };
  // Twice over, each time in a new paint: the second round is answered from what was kept.
  for (int round = 0; round < 2; ++round) {
    for (const Ask& a : asks) {
      SCOPED_TRACE(testing::Message()
                   << "round " << round << ", " << a.px << " px, weight " << a.weight << ", width "
                   << a.width << ", lines " << a.lines);
      QPainter painter(&image);
      TextKit kit(painter);
      const QFont& font = kit.font(a.px, a.weight);
      const QFontMetricsF fresh(font, &image);
      EXPECT_DOUBLE_EQ(kit.width(label, a.px, a.weight), fresh.horizontalAdvance(label));
      EXPECT_EQ(kit.elided(label, a.px, a.weight, a.width),
                fresh.horizontalAdvance(label) <= a.width
                    ? label
                    : fresh.elidedText(label, Qt::ElideRight, a.width));
      const WrappedText kept = kit.wrap(label, a.px, a.weight, a.width, a.lines);
      const WrappedText made = wrapText(label, font, fresh, a.width, a.lines, &image);
      EXPECT_EQ(kept.lines, made.lines);
      EXPECT_EQ(kept.cut, made.cut);
    }
  }
}

// A text asked to be cut before it was ever measured (a long name on a short band is cut without
// being measured first) comes out as the measure-then-cut rule gives it: whole where it fits, at
// the very width too, and the width asked for afterwards is still its own.
TEST(PaintUtil, TextsCutBeforeTheyAreMeasuredComeOutAsTheRuleGivesThem) {
  QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
  const QString texts[] = {
      QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"),  // long but narrow: fits in little room
      QStringLiteral("12345. A12345 动作 12345"), QStringLiteral("WWWWWWWWWWWWWWWW"),
      QStringLiteral("l1l1l1l1l1l1 ／ ii"), QStringLiteral("A1→A2 FS+1.5°")};
  int fresh = 0;  // every ask a text no kit has seen, so that nothing kept answers it
  for (const QString& base : texts) {
    for (const double px : {8.5, 11.0}) {
      QFont font;
      {
        QPainter painter(&image);
        TextKit kit(painter);
        font = kit.font(px, 700);
      }
      const QFontMetricsF metrics(font, &image);
      const double natural = metrics.horizontalAdvance(base);
      for (const double room : {natural, natural - 1.0 / 128, natural + 1.0 / 128, natural / 2,
                                20.0, 4.0}) {
        // The room is taken about the new text's own width: at it, just under, just over.
        const QString unseen = QString::number(++fresh) + QStringLiteral(" ") + base;
        SCOPED_TRACE((unseen + " at " + QString::number(px) + " px in " + QString::number(room))
                         .toStdString());
        const double width = metrics.horizontalAdvance(unseen);
        const double roomFor = room - natural + width;
        QPainter painter(&image);
        TextKit kit(painter);
        EXPECT_EQ(kit.elided(unseen, px, 700, roomFor),
                  width <= roomFor ? unseen : metrics.elidedText(unseen, Qt::ElideRight, roomFor));
        EXPECT_DOUBLE_EQ(kit.width(unseen, px, 700), width);
      }
    }
  }
}

// A width one thread measured is taken by the others (the strips of the next frame come to any
// thread), but only for its own text, size and weight.
TEST(PaintUtil, WidthsMeasuredOnOneThreadAnswerOnAnotherOnlyForTheirOwnFace) {
  const QString label = QStringLiteral("动作 17  42.5 ms · 共享");
  std::thread first([&] {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    TextKit kit(&image);
    kit.width(label, 11, 600);
  });
  first.join();
  struct Ask {
    double px;
    int weight;
  };
  for (const Ask& a : {Ask{11, 600}, Ask{11, 700}, Ask{10.5, 600}}) {
    SCOPED_TRACE(testing::Message() << a.px << " px, weight " << a.weight);
    double kept = 0, fresh = 0;
    std::thread other([&] {
      QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
      TextKit kit(&image);
      kept = kit.width(label, a.px, a.weight);
      fresh = QFontMetricsF(kit.font(a.px, a.weight), &image).horizontalAdvance(label);
    });
    other.join();
    EXPECT_DOUBLE_EQ(kept, fresh);
  }
}

TEST(PaintUtil, VisibleAreaIsTheDeviceSeenThroughTheTransform) {
  QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.translate(50, 20);
  painter.scale(2, 2);
  EXPECT_EQ(visibleArea(painter), QRectF(-25, -10, 100, 50));
  painter.setClipRect(QRectF(0, 0, 10, 10));
  EXPECT_EQ(visibleArea(painter), QRectF(0, 0, 10, 10));
  painter.setClipping(false);
  painter.scale(0, 0);
  EXPECT_TRUE(visibleArea(painter).isEmpty()) << "nothing can be seen through a flat transform";
}

}  // namespace

namespace {

using namespace render;

// A name of millions of characters is cut to what a line can show before anything measures it:
// what the painters decide from it (fits or not, where it is cut, its lines) is what the whole
// text would give, and a pair of surrogates at the cut is never split.
TEST(PaintUtil, TextsLongerThanAnyLineAreMeasuredAndCutAsTheirShownPart) {
  QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  TextKit text(painter);
  const QString word = QStringLiteral("动作名称 name ");
  const QString huge = word.repeated(400'000);  // four million code units

  const QString cut = text.elided(huge, 11, 600, 300);
  EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
  EXPECT_TRUE(huge.startsWith(cut.chopped(1)));
  EXPECT_LE(text.width(cut, 11, 600), 300);
  EXPECT_GT(text.width(huge, 11, 600), 10'000);  // far wider than any picture

  const WrappedText lines = text.wrap(huge, 11, 400, 200, 3);
  ASSERT_EQ(lines.lines.size(), 3);
  EXPECT_TRUE(lines.cut);
  EXPECT_TRUE(huge.startsWith(lines.lines.first()));

  // The cut falls inside a surrogate pair: the whole pair goes.
  const QString emoji = QString(kLongestShownText - 1, QLatin1Char('a')) +
                        QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
  const QString shown = shownText(emoji);
  EXPECT_EQ(shown, QString(kLongestShownText - 1, QLatin1Char('a')) + QChar(0x2026));
  EXPECT_EQ(shownText(QStringLiteral("短")), QStringLiteral("短"));
}

}  // namespace
