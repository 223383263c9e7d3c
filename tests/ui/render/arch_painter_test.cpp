// The architecture painter as drawn: grid dots probed at their world points, ruler steps and
// labels, connectors with their arrowheads, dashes and cut labels, shapes and their labels,
// hidden layers, ink and the draft, the conversion's fading, the selection's marks, drag
// previews, and frames painted with a cache, in strips or at a hostile pan that must still end.
#include "render/arch_painter.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <limits>

#include "arch/arch_handles.h"
#include "arch/arch_outlines.h"
#include "arch/arch_routing.h"
#include "paint_probe.h"
#include "render/paint_util.h"
#include "render/raster/strip_paint.h"

namespace {

using namespace paint_probe;
using geom::Offset;
using geom::Point;
using geom::Rect;

// Colours that the probes tell apart from each other and from the canvas.
Tokens archTokens() {
  // The four overrides sit on top of the shared probe tokens, so grid dots, panel fills, strong
  // borders and faint text each have a colour a probe can recognise. Canvas, accent and the other
  // text colours stay as probeTokens gives them.
  Tokens t = probeTokens();
  t.gridDot = 0xFFFF8000;
  t.panel = 0xFF303030;
  t.borderStrong = 0xFF808080;
  t.textFaint = 0xFF606060;
  return t;
}

// One picture to be painted: the document, the inputs, the colours and the view size. It is a
// plain value, so a test can copy a scene, change a field or two and compare the two pictures. The
// copies share whatever cache the pointer names, and the scene does not own that cache, which must
// outlive the painting.
struct ArchScene {
  ArchDoc doc = [] {
    ArchDoc d;
    d.gridSize = 4;  // no grid unless a test asks for one
    return d;
  }();
  // Rulers are off so that their bands and labels don't enter the pixel probes or the counts of
  // recorded texts. A test that replaces the inputs as a whole loses this setting and has to make
  // it again.
  ArchPainterInputs in = [] {
    ArchPainterInputs i;
    i.showRulers = false;
    return i;
  }();
  Tokens tokens = archTokens();
  QSize size{800, 600};
  ArchPaintCache* cache = nullptr;

  // A painter is built from the present fields on each call, so a change made between two calls of
  // image() or recorded() shows in the second one.
  void paint(QPainter& p) const { ArchPainter(doc, tokens, in, cache).paint(p, QSizeF(size)); }
  QImage image() const {
    return renderImage(
        tokens, [this](QPainter& p) { paint(p); }, size);
  }
  // The device is handed over with its recording, and the tests must hold on to it: topLabels and
  // strokesOf return pointers to the texts and shapes stored inside it.
  std::unique_ptr<RecordingDevice> recorded() const {
    auto device = std::make_unique<RecordingDevice>(size);
    record(*device, [this](QPainter& p) { paint(p); });
    return device;
  }
  QColor canvas() const { return QColor::fromRgba(tokens.canvas); }
};

// Outline and fill get the same opaque colour, so a probe anywhere on the shape, edge or middle,
// can expect one value. Tests that need the two to differ overwrite the fill afterwards.
ArchShape box(const char* id, Rect r, ArchShapeType type = ArchShapeType::rect,
              ArchColor colour = 0xFF20C020) {
  ArchShape s;
  s.id = QString::fromLatin1(id);
  s.type = type;
  s.rect = r;
  s.stroke = colour;
  s.fill = colour;
  return s;
}

// Neither end names a shape, so the ends stay at the given points and the route can be worked out
// by hand.
ArchConnector freeConnector(const char* id, Point from, Point to, ArchColor colour = 0xFFE0E040) {
  ArchConnector c;
  c.id = QString::fromLatin1(id);
  c.from = from;
  c.to = to;
  c.color = colour;
  return c;
}

// Both ends carry a shape's id as well as its centre. The id is what lets the route follow the
// shape when a preview or an edit moves it.
ArchConnector joining(const char* id, const ArchShape& a, const ArchShape& b) {
  ArchConnector c;
  c.id = QString::fromLatin1(id);
  c.fromId = a.id;
  c.from = a.rect.center();
  c.toId = b.id;
  c.to = b.rect.center();
  return c;
}

// How strongly the pixels about a point (the four around it) lean towards the colour: the most
// of them, in 0..1 of the way from the canvas to the colour.
double strength(const QImage& image, QPointF p, const QColor& under, const QColor& colour) {
  double best = 0;
  // A point with whole coordinates is the corner shared by four pixels, hence the offsets -1 and
  // 0. For (140, 90) the columns 139 and 140 and the rows 89 and 90 are read.
  for (int dy = -1; dy <= 0; ++dy) {
    for (int dx = -1; dx <= 0; ++dx) {
      const int x = static_cast<int>(std::floor(p.x())) + dx;
      const int y = static_cast<int>(std::floor(p.y())) + dy;
      // Near the edge of the picture some of the four pixels lie outside it; they are passed over,
      // and a point wholly outside gives 0.
      if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) continue;
      const QColor c = image.pixelColor(x, y);
      // Distance is measured on the channel that differs most. With a canvas red of 0.1 and a
      // colour red of 0.9, a pixel red of 0.5 counts as half way, provided no other channel
      // differs more.
      const double full = std::max({std::abs(colour.redF() - under.redF()),
                                    std::abs(colour.greenF() - under.greenF()),
                                    std::abs(colour.blueF() - under.blueF())});
      const double got =
          std::max({std::abs(c.redF() - under.redF()), std::abs(c.greenF() - under.greenF()),
                    std::abs(c.blueF() - under.blueF())});
      // The tint condition demands that the pixel has moved towards this very colour, so a strong
      // mark in another colour scores nothing. The check on full keeps the division from meeting a
      // zero when the colour equals the one beneath it.
      if (tint(c, under, colour) > 0.95 && full > 0) best = std::max(best, got / full);
    }
  }
  return best;
}

bool dotAt(const ArchScene& s, const QImage& image, QPointF screen) {
  // Dots are painted at 0.6 opacity, so the full strength to compare with is the blend over the
  // canvas, not the token itself. Half of that is enough to count as a dot, which leaves room for
  // antialiased edges.
  const QColor dot = withAlpha(s.tokens.gridDot, 0.6);
  return strength(image, screen, s.canvas(), over(dot, s.canvas())) > 0.5;
}

// The sheet's frame runs along the top and left edges of a view at pan (0, 0): the first row and
// column of such a picture are its.
constexpr QRect kInsideTheSheet(1, 1, 799, 599);

bool untouched(const QImage& image, const QRect& area, const QColor& canvas) {
  // Both loops include their upper bound because QRect's bottom() and right() are the last row and
  // column inside: QRect(1, 1, 799, 599) ends at column 799 and row 599. An area reaching past the
  // picture would read invalid pixels, so callers keep it within the view.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      // A difference of one is taken as rounding; anything more counts as paint.
      if (distance(image.pixelColor(x, y), canvas) > 1) return false;
    }
  }
  return true;
}

// Texts written along the top band (not turned), read as numbers, left to right.
std::vector<std::pair<double, const DrawnText*>> topLabels(const RecordingDevice& device) {
  std::vector<std::pair<double, const DrawnText*>> out;
  for (const DrawnText& t : device.texts()) {
    bool ok = false;
    const double v = t.text.toDouble(&ok);
    // The unit label "mm" fails the conversion to a number, the labels of the side bands are
    // turned, and the height limit drops upright numbers lower in the view. What is left is the
    // scale along the top.
    if (ok && t.rotation() == 0 && t.centre().y() < 20) out.emplace_back(v, &t);
  }
  // The order is by place on the screen, not by value, so a scale running the wrong way would give
  // negative steps in the caller instead of being sorted straight.
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.second->left() < b.second->left(); });
  return out;
}

// Recorded strokes of a pen colour (alpha included) and width.
std::vector<const DrawnShape*> strokesOf(const RecordingDevice& device, const QColor& colour,
                                         double width) {
  std::vector<const DrawnShape*> out;
  for (const DrawnShape& s : device.shapes()) {
    // Alpha is part of the comparison, which is how the group frame in 0.6 accent is told from the
    // handles and frames in full accent. The width is the pen's own, in world units: under a zoom
    // of 1.5 a pen of 1.3 pixels is recorded as 1.3 / 1.5.
    if (s.stroked() && s.pen.color() == colour && std::abs(s.pen.widthF() - width) < 1e-9) {
      out.push_back(&s);
    }
  }
  return out;
}

// --- Grid
// -----------------------------------------------------------------------------------------

TEST(ArchPainterGrid, FourOrLessDrawsNoGrid) {
  ArchScene s;
  s.doc.gridSize = 4;
  // The probe starts at (1, 1) because the sheet's frame occupies the first row and column even
  // when no grid is drawn.
  EXPECT_TRUE(untouched(s.image(), kInsideTheSheet, s.canvas()));
}

TEST(ArchPainterGrid, StepDoublesUntilDotsLieNinePixelsApart) {
  // Each case pairs a world point that must carry a dot with one that must not. Size 5 at zoom 1
  // would put dots 5 pixels apart, so one doubling gives 10; size 20 at zoom 0.3 gives 6, doubled
  // to 12; size 20 at zoom 1 is already wide enough and stays.
  struct Case {
    double gridSize, zoom;
    Point dot, none;  // world points
  };
  // Size 5 at zoom 1 gives dots 10 apart; size 20 at zoom 0.3 dots 40 apart (12 pixels).
  for (const Case& c : {Case{5, 1, {30, 40}, {35, 40}}, Case{5, 1, {10, 10}, {10, 15}},
                        Case{20, 0.3, {40, 80}, {20, 80}}, Case{20, 0.3, {120, 40}, {100, 40}},
                        Case{20, 1, {40, 60}, {30, 60}}}) {
    ArchScene s;
    s.doc.gridSize = c.gridSize;
    s.doc.zoom = c.zoom;
    const QImage image = s.image();
    // The pan is zero here, so scaling alone gives the screen point. World (120, 40) at zoom 0.3
    // lands on (36, 12), and (100, 40) on (30, 12), half way between two dots.
    const auto screen = [&](Point w) { return QPointF(w.x * c.zoom, w.y * c.zoom); };
    EXPECT_TRUE(dotAt(s, image, screen(c.dot))) << c.gridSize << " at " << c.zoom;
    EXPECT_FALSE(dotAt(s, image, screen(c.none))) << c.gridSize << " at " << c.zoom;
  }
}

TEST(ArchPainterGrid, DotOfAWorldPointAtZoomAndPanKeepsItsPixelRadius) {
  ArchScene s;
  s.doc.gridSize = 20;
  s.doc.zoom = 2;
  s.doc.panX = 100;
  s.doc.panY = 50;
  const QImage image = s.image();
  // The world point (20, 20) lands on (140, 90); a radius of 1.1 pixels reaches the four pixels
  // about it and no further.
  EXPECT_TRUE(dotAt(s, image, {140, 90}));
  const QColor dot = over(withAlpha(s.tokens.gridDot, 0.6), s.canvas());
  // The four pixels about the centre are almost covered by a radius of 1.1, so the demand is
  // stricter than the 0.5 that dotAt is content with.
  EXPECT_GT(strength(image, {140, 90}, s.canvas(), dot), 0.8);
  // The dot spans 138.9 to 141.1 across, so columns 138 and 141 may still show a trace of it. The
  // probes stand one pixel further out, at 137 and 142, and likewise at rows 87 and 92. A radius
  // scaled by the zoom would reach 2.2 and touch them.
  for (const QPoint p : {QPoint(142, 90), QPoint(137, 90), QPoint(140, 92), QPoint(140, 87)}) {
    EXPECT_LE(distance(image.pixelColor(p), s.canvas()), 1) << p.x() << "," << p.y();
  }
  // The next dots: world (40, 20) and (20, 40).
  EXPECT_TRUE(dotAt(s, image, {180, 90}));
  EXPECT_TRUE(dotAt(s, image, {140, 130}));
  // Screen (160, 90) is world (30, 20), half way between the dots at 20 and 40.
  EXPECT_FALSE(dotAt(s, image, {160, 90}));
}

TEST(ArchPainterGrid, HostileViewsEndWithoutDrawingAHaze) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double zoom, panX, panY;
    QSizeF size;
  };
  // A zoom below the hairline floor paints dots every 9 world units under a view that puts
  // them hundreds to a pixel; a huge pan; a canvas larger than any screen; no numbers at all.
  for (const Case& c : {Case{0.001, 0, 0, {800, 600}}, Case{1, 1e300, -1e300, {800, 600}},
                        Case{1, 1e17, 1e17, {800, 600}}, Case{1, 0, 0, {1e9, 1e9}},
                        Case{nan, 0, 0, {800, 600}}, Case{1, nan, nan, {800, 600}}}) {
    ArchScene s;
    // Just above the limit of 4 at which the grid disappears, so the grid code does run in these
    // views.
    s.doc.gridSize = 4.5;
    s.doc.zoom = c.zoom;
    s.doc.panX = c.panX;
    s.doc.panY = c.panY;
    s.in.showRulers = true;
    // The picture stays 800 by 600 while the size told to the painter varies, so the view of 1e9
    // by 1e9 can be tried without allocating it.
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(s.canvas());
    QPainter p(&image);
    ArchPainter(s.doc, s.tokens, s.in).paint(p, c.size);
    // Getting here is the result wanted: a loop over dots or ticks without a bound would hang the
    // run instead.
    SUCCEED() << "ended at zoom " << c.zoom << ", pan " << c.panX;
  }
}

// --- Rulers
// ---------------------------------------------------------------------------------------

TEST(ArchPainterRulers, StepFollowsTheZoom) {
  // The steps agree with niceStep applied to 80 divided by the zoom: 80 gives 100, 40 gives 50,
  // 160 gives 200, 20 stays 20 and 533.33 gives 1000.
  struct Case {
    double zoom, step;
  };
  for (const Case& c : {Case{1, 100}, Case{2, 50}, Case{0.5, 200}, Case{4, 20}, Case{0.15, 1000}}) {
    ArchScene s;
    // A wide view leaves several labels even where they lie far apart: at zoom 0.15 a step of 1000
    // is 150 pixels, which fits about twelve times into 1920.
    s.size = {1920, 1080};
    s.doc.zoom = c.zoom;
    // The pan is no multiple of any step, so a label placed without regard to it would miss. At
    // zoom 1 the label 100 starts at 100 + 37 + 2 = 139.
    s.doc.panX = 37;
    s.in.showRulers = true;
    const auto device = s.recorded();
    const auto labels = topLabels(*device);
    ASSERT_GE(labels.size(), 2u) << "zoom " << c.zoom;
    for (size_t i = 0; i < labels.size(); ++i) {
      const auto& [v, text] = labels[i];
      // The first label has no neighbour to its left, so steps are compared from the second on.
      if (i > 0) {
        EXPECT_DOUBLE_EQ(v - labels[i - 1].first, c.step) << "zoom " << c.zoom;
      }
      // The label's top-left corner sits 2 right of its tick.
      EXPECT_NEAR(text->left(), v * c.zoom + 37 + 2, kTextTol) << "zoom " << c.zoom;
      EXPECT_NEAR(text->pixelSize(), 9, 1e-6);
    }
  }
}

TEST(ArchPainterRulers, LabelsReadWholeOrWithOneDecimal) {
  // Gives all the recorded strings for one zoom and horizontal pan. The view is 1920 wide, so at
  // zoom 200 and pan -2400 it shows 12 to 21.6 mm.
  const auto labelsAt = [](double zoom, double panX) {
    ArchScene s;
    s.size = {1920, 1080};
    s.doc.zoom = zoom;
    s.doc.panX = panX;
    s.in.showRulers = true;
    return s.recorded()->strings();
  };
  EXPECT_TRUE(labelsAt(1, 0).contains(QStringLiteral("100")));
  EXPECT_TRUE(labelsAt(0.15, 0).contains(QStringLiteral("1000")));
  // At zoom 200 the step is 0.5: the ticks from 12 mm on read 12, 12.5, 13.
  const QStringList fine = labelsAt(200, -2400);
  EXPECT_TRUE(fine.contains(QStringLiteral("12.5")));
  EXPECT_TRUE(fine.contains(QStringLiteral("13")));
  EXPECT_TRUE(fine.contains(QStringLiteral("mm")));
}

TEST(ArchPainterRulers, VerticalLabelsReadUpwardsCentredOnTheirTicks) {
  ArchScene s;
  s.size = {1000, 700};
  s.doc.panY = 50;
  s.in.showRulers = true;
  const auto device = s.recorded();
  int turned = 0;
  for (const DrawnText& t : device->texts()) {
    // Upright texts belong to the top and bottom bands or are the unit label; only the turned ones
    // are examined.
    if (t.rotation() == 0) continue;
    ++turned;
    EXPECT_NEAR(t.rotation(), 270, 1e-6) << t.text.toStdString();  // counter-clockwise
    const double v = t.text.toDouble();
    // At zoom 1 with a pan of 50 a tick for v lies at v + 50, and the text's centre has to share
    // that height. The two checks after it place the label within the right-hand band, 16 pixels
    // wide.
    EXPECT_NEAR(t.centre().y(), v + 50, 0.05) << t.text.toStdString();
    EXPECT_GT(t.centre().x(), 1000 - 16);
    EXPECT_LT(t.centre().x(), 1000);
  }
  // The view covers -50 to 650 mm, which holds seven multiples of 100. Asking for at least six
  // keeps the loop from passing because it found nothing to check.
  EXPECT_GE(turned, 6);
}

TEST(ArchPainterRulers, BandsTicksAndTheCursorMarks) {
  ArchScene s;
  s.in.showRulers = true;
  // The half puts the mark on the middle of a pixel at zoom 1 and no pan, so a thin line fills
  // that pixel instead of being shared between two.
  s.in.cursorWorld = Point{250.5, 300.5};
  const QImage image = s.image();
  // The bands are translucent, so their expected colour is the panel at 0.94 blended over the
  // canvas.
  const QColor band = over(withAlpha(s.tokens.panel, 0.94), s.canvas());
  // This probe is clear of the tick at 400, which begins at 11, and of its label, which starts 2
  // to the right. The one after it is 40 below the pointer's mark on the left band.
  EXPECT_LE(distance(at(image, {400, 5}), band), 2);
  EXPECT_LE(distance(at(image, {5, 300.5 + 40}), band), 2);
  const QColor accent = QColor::fromRgba(s.tokens.accent);
  // The pointer is marked on all four bands: its x along the top and bottom, its y along the left
  // and right.
  EXPECT_LE(distance(at(image, {250.5, 8}), accent), 3);
  EXPECT_LE(distance(at(image, {250.5, 595}), accent), 3);
  EXPECT_LE(distance(at(image, {8, 300.5}), accent), 3);
  EXPECT_LE(distance(at(image, {795, 300.5}), accent), 3);
  // A tick at 100 mm from 11 to 16 in the top band.
  EXPECT_GT(tint(at(image, {100.5, 13}), band, QColor::fromRgba(s.tokens.textFaint)), 0.9);
}

TEST(ArchPainterRulers, OffDrawsNothingOutsideTheContent) {
  ArchScene s;
  // A pointer position is given although the rulers are off; its marks belong to the rulers and
  // must vanish with them.
  s.in.cursorWorld = Point{250, 300};
  s.doc.shapes = {box("S1", Rect::fromLTWH(300, 200, 100, 80))};
  const QImage image = s.image();
  EXPECT_TRUE(untouched(image, QRect(1, 1, 799, 19), s.canvas()));
  EXPECT_TRUE(untouched(image, QRect(1, 1, 19, 599), s.canvas()));
  EXPECT_TRUE(untouched(image, QRect(780, 1, 20, 599), s.canvas()));
  EXPECT_TRUE(untouched(image, QRect(1, 580, 799, 20), s.canvas()));
}

TEST(ArchPainterRulers, StepAndLabelText) {
  struct Step {
    double raw, step;
  };
  // A raw value is taken up to the next 1, 2 or 5 times a power of ten, and one already there
  // stays: 11 becomes 20, 533.33 becomes 1000, 100 stays 100. The tolerance is relative because
  // the steps range from 0.5 to 1000.
  for (const Step& c : {Step{80, 100}, Step{40, 50}, Step{160, 200}, Step{20, 20},
                        Step{533.33, 1000}, Step{100, 100}, Step{0.4, 0.5}, Step{11, 20}}) {
    EXPECT_NEAR(ArchPainter::niceStep(c.raw), c.step, c.step * 1e-12) << c.raw;
  }
  struct Label {
    double v;
    const char* text;
  };
  // One decimal is kept only if it is not zero after rounding: 12.96 rounds to 13.0 and reads 13.
  // A small negative value must lose its sign too, and a huge one is written out without an
  // exponent.
  for (const Label& c : {Label{100, "100"}, Label{12.5, "12.5"}, Label{-200, "-200"},
                         Label{0.04, "0"}, Label{-0.04, "0"}, Label{12.96, "13"},
                         Label{12.6000001, "12.6"}, Label{1e20, "100000000000000000000"}}) {
    EXPECT_EQ(ArchPainter::_fmtMm(c.v), QString::fromLatin1(c.text)) << c.v;
  }
}

// --- Connectors
// -----------------------------------------------------------------------------------

TEST(ArchPainterConnectors, EveryConnectorEndsInASolidArrowhead) {
  for (const bool dashed : {false, true}) {
    ArchScene s;
    // The line is 200 long and runs along the middle of pixel row 100, so a distance along it is
    // simply x less 100.5, and the colour is not split between two rows.
    ArchConnector c = freeConnector("C1", {100.5, 100.5}, {300.5, 100.5});
    c.dashed = dashed;
    s.doc.connectors = {c};
    const QImage image = s.image();
    const QColor colour = QColor::fromRgba(c.color);
    // 8 from the tip lies in a gap of the dashes (dash 13 runs 182..190, 14 from 196 on);
    // the head, 11 long, covers it.
    EXPECT_LE(distance(at(image, {292.5, 100.5}), colour), 3) << dashed;
    EXPECT_LE(distance(at(image, {298.5, 100.5}), colour), 3) << dashed;
    // Along the line: a dash, and a gap only when dashed.
    EXPECT_LE(distance(at(image, {104.5, 100.5}), colour), 3) << dashed;
    // Dashes are 8 on and 6 off, starting at the tail. The probe at 104.5 is 4 along and lies in
    // the first dash, 0 to 8; the one at 111.5 is 11 along and lies in the gap, 8 to 14.
    if (dashed) {
      EXPECT_LE(distance(at(image, {111.5, 100.5}), s.canvas()), 3);
    } else {
      EXPECT_LE(distance(at(image, {111.5, 100.5}), colour), 3);
    }
  }
}

TEST(ArchPainterConnectors, LabelSitsOnItsBoxAndIsCutAt180) {
  ArchScene s;
  ArchConnector c = freeConnector("C1", {100, 300}, {700, 300});
  c.label = QStringLiteral("这是一条非常非常长的连线标签，远远超过一百八十个单位的宽度限制");
  ArchConnector shortOne = freeConnector("C2", {100, 100}, {500, 100});
  shortOne.label = QStringLiteral("调用");
  s.doc.connectors = {c, shortOne};
  const auto device = s.recorded();
  // Two texts, one per connector and in document order, so index 0 is the long label. Its centre
  // is expected at (400, 300), the middle of the straight route.
  ASSERT_EQ(device->texts().size(), 2u);
  const DrawnText& cut = device->texts()[0];
  EXPECT_TRUE(cut.text.endsWith(QStringLiteral("…"))) << cut.text.toStdString();
  EXPECT_LE(cut.width, 180 + 1e-6);
  EXPECT_NEAR(cut.centre().x(), 400, 0.05);
  EXPECT_NEAR(cut.centre().y(), 300, 0.5);
  EXPECT_NEAR(cut.pixelSize(), 10.5, 1e-6);
  EXPECT_EQ(cut.color, QColor::fromRgba(s.tokens.textSecondary));
  // Looking for the exact string also shows that the short label was left whole.
  const DrawnText* whole = device->find(QStringLiteral("调用"));
  ASSERT_NE(whole, nullptr);
  // The box: 10 wider and 6 higher than the text, filled with the panel colour, outlined in the
  // strong border colour.
  const QRectF expected(300 - (whole->width + 10) / 2,
                        100 - (whole->ascent + whole->descent + 6) / 2, whole->width + 10,
                        whole->ascent + whole->descent + 6);
  int boxes = 0;
  for (const DrawnShape& sh : device->shapes()) {
    // Panel-filled shapes include the long label's box as well. The test on the centre below
    // leaves only the one about (300, 100).
    if (!sh.filled() || sh.brush.color() != QColor::fromRgba(s.tokens.panel)) continue;
    const QRectF b = sh.path.boundingRect();
    if (std::abs(b.center().x() - 300) < 0.5 && std::abs(b.center().y() - 100) < 0.5) {
      EXPECT_NEAR(b.width(), expected.width(), 0.5);
      EXPECT_NEAR(b.height(), expected.height(), 1.5);
      ++boxes;
    }
  }
  EXPECT_EQ(boxes, 1);
  EXPECT_FALSE(strokesOf(*device, QColor::fromRgba(s.tokens.borderStrong), 1).empty());
}

TEST(ArchPainterConnectors, PreviewConnectorIsDrawnInsteadOfTheStoredOne) {
  ArchScene s;
  ArchConnector c = freeConnector("C1", {100, 100}, {500, 100});
  c.label = QStringLiteral("存储的");
  s.doc.connectors = {c};
  // The copy keeps the id C1, and that id is what makes it stand in for the stored connector. Only
  // the end and the label differ.
  ArchConnector edited = c.copyWith({.to = Point{500, 400}, .label = QStringLiteral("编辑中")});
  s.in.previewConnector = edited;
  QStringList texts = s.recorded()->strings();
  // Comparing the whole list shows both that the edited label is drawn and that the stored one is
  // not.
  EXPECT_EQ(texts, QStringList{QStringLiteral("编辑中")});
  // One whose id the document does not hold is not drawn.
  edited.id = QStringLiteral("C9");
  s.in.previewConnector = edited;
  texts = s.recorded()->strings();
  EXPECT_EQ(texts, QStringList{QStringLiteral("存储的")});
}

// --- Shapes, labels and layers
// --------------------------------------------------------------------

TEST(ArchPainterShapes, TwoLineLabelIsCentredAndALongLineIsCut) {
  ArchScene s;
  ArchShape shape = box("S1", Rect::fromLTWH(200, 200, 100, 60));
  shape.text = QStringLiteral("网关\n一段很长很长很长很长的第二行文字");
  s.doc.shapes = {shape};
  const auto device = s.recorded();
  ASSERT_EQ(device->texts().size(), 2u);
  const DrawnText& first = device->texts()[0];
  const DrawnText& second = device->texts()[1];
  EXPECT_EQ(first.text, QStringLiteral("网关"));
  EXPECT_TRUE(second.text.endsWith(QStringLiteral("…")));
  // The room for a line is the rectangle's width less 12, here 88, and the ellipsis has to fit
  // within it too.
  EXPECT_LE(second.width, 100 - 12 + 1e-6);
  // Lines 1.25 × 12.5 high, the block centred on the rectangle's centre.
  for (const auto& [text, y] :
       {std::pair{&first, 230 - 7.8125}, std::pair{&second, 230 + 7.8125}}) {
    // A line is 15.625 high, so the block of two is 31.25 high about y = 230. The middles of the
    // lines therefore lie half a line, 7.8125, above and below that centre.
    EXPECT_NEAR(text->centre().x(), 250, 0.05);
    EXPECT_NEAR(text->centre().y(), y, 0.6);
    EXPECT_NEAR(text->pixelSize(), 12.5, 1e-6);
    EXPECT_EQ(text->font.weight(), 600);
    EXPECT_EQ(text->color, QColor::fromRgba(s.tokens.text));
    const QStringList families = text->font.families();
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(families.first(), QStringLiteral("Microsoft YaHei UI"));
    EXPECT_TRUE(families.contains(QStringLiteral("Noto Sans CJK SC")));
  }
}

TEST(ArchPainterShapes, LabelAnchorDependsOnTheKind) {
  const Rect r = Rect::fromLTWH(100, 100, 200, 100);  // centre (200, 150)
  struct Case {
    ArchShapeType type;
    double y;
  };
  // For this rectangle the smaller term is 0.2 × 100 = 20, the other being 64. The cylinder's
  // label thus moves down by 0.8 × 20 to y = 166, clear of its top cap. The remaining cases are
  // plain offsets from the centre at 150.
  const double e = std::min(0.2 * 100, 0.32 * 200);
  for (const Case& c :
       {Case{ArchShapeType::rect, 150}, Case{ArchShapeType::line, 136},
        Case{ArchShapeType::cloud, 162}, Case{ArchShapeType::cylinder, 150 + 0.8 * e},
        Case{ArchShapeType::client, 132}, Case{ArchShapeType::netSwitch, 130},
        Case{ArchShapeType::server, 150}}) {
    ArchScene s;
    ArchShape shape = box("S1", r, c.type);
    shape.text = QStringLiteral("标签");
    s.doc.shapes = {shape};
    const auto device = s.recorded();
    const DrawnText* t = device->find(QStringLiteral("标签"));
    ASSERT_NE(t, nullptr) << static_cast<int>(c.type);
    EXPECT_NEAR(t->centre().x(), 200, 0.05) << static_cast<int>(c.type);
    EXPECT_NEAR(t->centre().y(), c.y, 0.6) << static_cast<int>(c.type);
  }
}

TEST(ArchPainterShapes, TextItemTakesItsStrokeColourAndASizeFromItsHeight) {
  struct Case {
    double height, px;
  };
  // The size is 0.72 of the height, held between 10 and 120: 40 gives 28.8, 10 would give 7.2 and
  // is raised to 10, 400 would give 288 and is cut to 120.
  for (const Case& c : {Case{40, 28.8}, Case{10, 10}, Case{400, 120}}) {
    ArchScene s;
    ArchShape text =
        box("T1", Rect::fromLTWH(100, 100, 500, c.height), ArchShapeType::text, 0xFFAA33CC);
    // The helper filled the item with its stroke colour; a clear fill leaves the letters as the
    // only thing to draw.
    text.fill = 0;
    text.text = QStringLiteral("Aa文本");
    s.doc.shapes = {text};
    const auto device = s.recorded();
    ASSERT_EQ(device->texts().size(), 1u);
    EXPECT_NEAR(device->texts()[0].pixelSize(), c.px, 1e-6);
    EXPECT_EQ(device->texts()[0].color, QColor::fromRgba(0xFFAA33CC));
    // Nothing but the label (and the sheet's frame).
    ASSERT_EQ(device->shapes().size(), 1u);
    // The single recorded shape is the sheet's frame, 1189 by 841. At zoom 1 and no pan its device
    // rectangle equals its world rectangle.
    EXPECT_EQ(device->shapes()[0].path.boundingRect(), QRectF(0, 0, 1189, 841));
  }
}

TEST(ArchPainterShapes, LaterShapesLieOnTopAndAPreviewShapeReplacesTheStoredOne) {
  ArchScene s;
  s.doc.shapes = {box("S1", Rect::fromLTWH(100, 100, 100, 100), ArchShapeType::rect, 0xFFFF0000),
                  box("S2", Rect::fromLTWH(150, 150, 100, 100), ArchShapeType::rect, 0xFF0000FF)};
  QImage image = s.image();
  // The point (175, 175) lies in the overlap, 150 to 200 both ways, where the later shape wins.
  // The point (120, 120) belongs to the first one alone.
  EXPECT_LE(distance(at(image, {175, 175}), QColor(0, 0, 255)), 2);
  EXPECT_LE(distance(at(image, {120, 120}), QColor(255, 0, 0)), 2);
  // It has the id of the first shape, so that one must leave its old place, now bare canvas at
  // (120, 120), and appear as an ellipse about (430, 330).
  s.in.previewShape =
      box("S1", Rect::fromLTWH(400, 300, 60, 60), ArchShapeType::ellipse, 0xFF00FF00);
  image = s.image();
  EXPECT_LE(distance(at(image, {120, 120}), s.canvas()), 1);
  EXPECT_LE(distance(at(image, {430, 330}), QColor(0, 255, 0)), 2);
}

TEST(ArchPainterLayers, HiddenItemsAreNeitherDrawnNorMarked) {
  ArchScene s;
  ArchLayer hidden;
  hidden.id = QStringLiteral("LY2");
  hidden.visible = false;
  // The order matters for the last check: the visible default layer comes first, and the first
  // layer is where an item with an unknown layer id ends up.
  s.doc.layers = {ArchLayer::defaultLayer(), hidden};
  ArchShape shape = box("S1", Rect::fromLTWH(100, 100, 120, 80));
  shape.text = QStringLiteral("看不见");
  shape.layerId = hidden.id;
  ArchConnector c = freeConnector("C1", {300, 300}, {600, 300});
  c.label = QStringLiteral("也看不见");
  c.layerId = hidden.id;
  ArchStroke ink;
  ink.id = QStringLiteral("K1");
  ink.pts = {{100, 450}, {300, 460}, {500, 450}};
  ink.layerId = hidden.id;
  s.doc.shapes = {shape};
  s.doc.connectors = {c};
  s.doc.strokes = {ink};
  // Everything hidden is selected as well, so frames, handles or dots drawn for hidden items would
  // show up as touched pixels.
  s.in.selectedIds = {QStringLiteral("S1"), QStringLiteral("C1"), QStringLiteral("K1")};
  EXPECT_TRUE(untouched(s.image(), kInsideTheSheet, s.canvas()));
  EXPECT_TRUE(s.recorded()->texts().empty());
  // An id naming a layer that no longer exists falls back to the first layer: drawn.
  s.doc.shapes[0].layerId = QStringLiteral("LY9");
  // The probe lies in the fill, above the label centred at y = 140 and below the handle on the top
  // edge, which reaches down to 104.
  EXPECT_LE(distance(at(s.image(), {160, 120}), QColor::fromRgba(shape.fill)), 2);
}

// --- Ink, draft and conversions
// -------------------------------------------------------------------

TEST(ArchPainterInk, StrokesInTheirColourAndADraftNeedsTwoPoints) {
  ArchScene s;
  ArchStroke ink;
  ink.id = QStringLiteral("K1");
  ink.pts = {{100, 200.5}, {200, 200.5}, {300, 200.5}};
  ink.color = 0xFFFF00FF;
  ink.width = 4;
  s.doc.strokes = {ink};
  s.in.penColor = 0xFF00FF00;
  // A single point is not yet a line. The untouched square about (400, 400) shows that not even a
  // dot is drawn for it.
  s.in.draft = ArchPoints{{400, 400}};
  QImage image = s.image();
  EXPECT_LE(distance(at(image, {150, 200.5}), QColor(255, 0, 255)), 2);
  // A width of 4 about y = 200.5 covers 198.5 to 202.5, so row 201 is inside the line and row 203
  // outside.
  EXPECT_LE(distance(at(image, {150, 201.5}), QColor(255, 0, 255)), 2);  // 4 wide
  EXPECT_LE(distance(at(image, {150, 203.5}), s.canvas()), 1);
  EXPECT_TRUE(untouched(image, QRect(380, 380, 40, 40), s.canvas()));
  // With a second point the draft appears, in the pen colour of the inputs and not in the colour
  // of the stored ink.
  s.in.draft = ArchPoints{{400, 400.5}, {500, 400.5}};
  image = s.image();
  EXPECT_LE(distance(at(image, {450, 400.5}), QColor(0, 255, 0)), 2);
}

TEST(ArchPainterConversions, InkFadesOutWhileTheShapeFadesIn) {
  struct Case {
    double ageMs;
    std::optional<double> inkAlpha;
    double shapeOpacity;
  };
  // The ink starts at 0.9 and has fallen to half of that at 140 ms, when the shape has risen to
  // half; by 300 ms the ink is gone and the shape is whole. The half is written as 128 / 255
  // because 0.5 × 255 = 127.5 rounds up to an eight-bit 128.
  for (const Case& c :
       {Case{140, 0.45, 128 / 255.0}, Case{300, std::nullopt, 1}, Case{0, 0.9, 0}}) {
    ArchScene s;
    ArchConversion conv;
    conv.points = {{100, 100.5}, {300, 100.5}, {500, 100.5}};
    conv.shape = box("S9", Rect::fromLTWH(300, 300, 100, 60), ArchShapeType::rect, 0xFF40E040);
    // A start other than zero shows that the age is counted from it: at an age of 140 the clock
    // reads 1140.
    conv.startMs = 1000;
    s.in.conversions = {conv};
    s.in.nowMs = 1000 + c.ageMs;
    const QImage image = s.image();
    const QColor ink = at(image, {200, 100.5});
    if (c.inkAlpha) {
      // The ink is expected in the colour of the shape it turns into, not in the pen colour. Ink
      // and shape lie far apart here, so neither blends into the other's probe.
      EXPECT_LE(distance(ink, over(withAlpha(0xFF40E040, *c.inkAlpha), s.canvas())), 3) << c.ageMs;
    } else {
      EXPECT_LE(distance(ink, s.canvas()), 1) << c.ageMs;
    }
    EXPECT_LE(
        distance(at(image, {350, 330}), over(withAlpha(0xFF40E040, c.shapeOpacity), s.canvas())), 3)
        << c.ageMs;
  }
}

TEST(ArchPainterConversions, ShapeBlendsAsOneLayer) {
  // A translucent fill under its opaque outline: laid as one layer at half opacity, the outline
  // hides the fill where they meet, as it does at full opacity.
  ArchScene s;
  ArchConversion conv;
  conv.shape = box("S9", Rect::fromLTWH(300.5, 300.5, 100, 60), ArchShapeType::rect, 0xFFFF0000);
  conv.shape.fill = 0x800000FF;
  // An outline 6 wide about y = 300.5 covers 297.5 to 303.5, and its lower half lies over the
  // translucent blue fill. Fading fill and outline one by one would let blue through the red at
  // the probe; fading the finished shape does not.
  conv.shape.strokeWidth = 6;
  conv.startMs = 0;
  s.in.conversions = {conv};
  s.in.nowMs = 140;
  const QImage image = s.image();
  const QColor onOutline = at(image, {350, 300.5});
  EXPECT_LE(distance(onOutline, over(withAlpha(0xFFFF0000, 128 / 255.0), s.canvas())), 3);
}

// --- Selection
// ------------------------------------------------------------------------------------

TEST(ArchPainterSelection, OneShapeHasADashedFrameAndEightHandlesButNoGroupFrame) {
  ArchScene s;
  const Rect r = Rect::fromLTWH(200, 150, 160, 100);
  s.doc.shapes = {box("S1", r)};
  s.doc.zoom = 1.5;
  s.in.selectedIds = {QStringLiteral("S1")};
  const auto device = s.recorded();
  const QColor accent = QColor::fromRgba(s.tokens.accent);
  // The pens are in world units under the zoom: 1.3 pixels.
  const auto pens = strokesOf(*device, accent, 1.3 / 1.5);
  int squares = 0, frames = 0;
  const QList<Rect> handles = archHandleRects(r, 1.5);
  for (const DrawnShape* sh : pens) {
    // The dashed frame is recorded as one path with a subpath per dash, while a handle's square is
    // a single one. More than ten therefore means the frame.
    if (sh->subpaths() > 10) {
      ++frames;  // dashes
      continue;
    }
    const QRectF b = sh->path.boundingRect();
    // Paths are recorded in screen pixels, so a handle measures 8 whatever the zoom, although its
    // pen width is in world units.
    EXPECT_NEAR(b.width(), 8, 1e-6);
    // The running count picks the handle to compare with, so the squares must be drawn in the
    // order in which archHandleRects lists them. The factor of 1.5 takes its world centres to the
    // screen.
    const QPointF c = QPointF(handles[squares].center().x, handles[squares].center().y) * 1.5;
    EXPECT_NEAR(b.center().x(), c.x(), 1e-6);
    EXPECT_NEAR(b.center().y(), c.y(), 1e-6);
    ++squares;
  }
  EXPECT_EQ(squares, 8);
  EXPECT_EQ(frames, 1);
  // The group frame is known by its fainter accent and its width of 1.2; a lone shape must not
  // have one.
  EXPECT_TRUE(strokesOf(*device, withAlpha(s.tokens.accent, 0.6), 1.2 / 1.5).empty());

  // As pixels: a handle's middle in the panel colour, its border in the accent.
  const QImage image = s.image();
  // The top left handle is centred on (300, 225) and spans 296 to 304 by 221 to 229. Its left
  // border lies against the canvas. Its right border lies over the shape's own fill, so there the
  // strength is measured from the handle's panel colour instead.
  const QPointF corner(200 * 1.5, 150 * 1.5);
  EXPECT_LE(distance(at(image, corner + QPointF(0.5, 0.5)), QColor::fromRgba(s.tokens.panel)), 2);
  EXPECT_GT(strength(image, corner + QPointF(-4, 0.5), s.canvas(), accent), 0.5);
  EXPECT_GT(strength(image, corner + QPointF(4.5, 3), QColor::fromRgba(s.tokens.panel), accent),
            0.4);
}

TEST(ArchPainterSelection, AShapeAndAConnectorAddTheGroupFrame) {
  ArchScene s;
  s.doc.shapes = {box("S1", Rect::fromLTWH(200, 150, 160, 100))};
  s.doc.connectors = {freeConnector("C1", {100, 400}, {500, 450})};
  s.in.selectedIds = {QStringLiteral("S1"), QStringLiteral("C1")};
  const auto device = s.recorded();
  const auto group = strokesOf(*device, withAlpha(s.tokens.accent, 0.6), 1.2);
  ASSERT_EQ(group.size(), 1u);
  // The shape's box (its rectangle grown by 4) merged with the connector's ends, grown by 8.
  const QRectF b = group[0]->path.boundingRect();
  // The shape's box grown by 4 is 196 to 364 by 146 to 254. Joined with the connector it becomes
  // 100 to 500 by 146 to 450, and growing that by 8 gives 92, 138, 508 and 458.
  EXPECT_NEAR(b.left(), 100 - 8, 1.5);
  EXPECT_NEAR(b.top(), 146 - 8, 1.5);
  EXPECT_NEAR(b.right(), 500 + 8, 1.5);
  EXPECT_NEAR(b.bottom(), 450 + 8, 1.5);
  // Handle dots at the route's points: the ellipses filled with the panel colour.
  int dots = 0;
  for (const DrawnShape& sh : device->shapes()) {
    // With the rulers off and no label on the connector, handles and route dots are the only
    // things filled in the panel colour, so counting by brush is enough.
    if (sh.filled() && sh.brush.color() == QColor::fromRgba(s.tokens.panel)) ++dots;
  }
  EXPECT_EQ(dots, 8 + 3);  // eight handles; the route (100,400), (500,400), (500,450)
}

TEST(ArchPainterSelection, ASelectedLineShowsTwoDotsAndNoSquares) {
  ArchScene s;
  ArchShape line = box("L1", Rect::fromLTRB(100, 100, 400, 300), ArchShapeType::line);
  // The ends are given on their own besides the rectangle, and the dots are expected at them: the
  // first at a, the second at b.
  line.a = Point{100, 100};
  line.b = Point{400, 300};
  line.fill = 0;
  s.doc.shapes = {line};
  s.in.selectedIds = {QStringLiteral("L1")};
  const auto device = s.recorded();
  std::vector<QPointF> dots;
  for (const DrawnShape& sh : device->shapes()) {
    if (sh.filled() && sh.brush.color() == QColor::fromRgba(s.tokens.panel)) {
      const QRectF b = sh.path.boundingRect();
      EXPECT_NEAR(b.width(), 8, 1e-6);  // radius 4
      dots.push_back(b.center());
    }
  }
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_NEAR(dots[0].x(), 100, 1e-6);
  EXPECT_NEAR(dots[1].y(), 300, 1e-6);
  EXPECT_TRUE(strokesOf(*device, withAlpha(s.tokens.accent, 0.6), 1.2).empty());
}

TEST(ArchPainterSelection, EachIdMarksItsFirstItemHoweverManyAreSelected) {
  for (const int count : {3, 12}) {
    ArchScene s;
    for (int i = 0; i < count; ++i) {
      // The pointer from qPrintable is good only until the end of this statement, which suffices
      // because box copies the characters into a QString. The shapes stand in rows of six, at y =
      // 60 and, for the twelve, at y = 210 too.
      s.doc.shapes.append(box(qPrintable(QStringLiteral("S%1").arg(i)),
                              Rect::fromLTWH(30 + (i % 6) * 120, 60 + (i / 6) * 150, 80, 60)));
      s.in.selectedIds.append(QStringLiteral("S%1").arg(i));
    }
    // A second shape with the first one's id gets no marks of its own.
    s.doc.shapes.append(box("S0", Rect::fromLTWH(400, 450, 80, 60)));
    // An id that nothing carries must add no marks and not upset those of the others.
    s.in.selectedIds.append(QStringLiteral("nothing by this id"));
    const auto device = s.recorded();
    int squares = 0, frames = 0;
    for (const DrawnShape* sh : strokesOf(*device, QColor::fromRgba(s.tokens.accent), 1.3)) {
      if (sh->subpaths() > 10) {
        ++frames;
      } else {
        ++squares;
        // The genuine items end at y = 270 while the repeated S0 starts at 450, so marks below 400
        // could only belong to the repeated one.
        EXPECT_LT(sh->path.boundingRect().top(), 400) << "marks of the second S0";
      }
    }
    EXPECT_EQ(frames, count) << count;
    EXPECT_EQ(squares, 8 * count) << count;
    // One frame goes round the whole selection, whether it holds three shapes or twelve.
    EXPECT_EQ(strokesOf(*device, withAlpha(s.tokens.accent, 0.6), 1.2).size(), 1u) << count;
  }
}

// --- Previews, guides and the marquee
// -------------------------------------------------------------

TEST(ArchPainterPreview, DragResizeAndEditLookLikeTheirResult) {
  const ArchShape a = box("S1", Rect::fromLTWH(100, 100, 100, 60));
  const ArchShape b =
      box("S2", Rect::fromLTWH(500, 300, 100, 60), ArchShapeType::ellipse, 0xFF2060F0);
  ArchScene s;
  s.doc.shapes = {a, b};
  s.doc.connectors = {joining("C1", a, b)};
  struct Case {
    const char* what;
    ArchPainterInputs in;
    ArchShape result;
  };
  // Three separate sets of inputs, each with one kind of preview, so a mismatch points to the kind
  // named in the message.
  ArchPainterInputs move, resize, edit;
  move.moveDeltas = QHash<QString, Offset>{{QStringLiteral("S1"), Offset{40, 200}}};
  resize.resizeId = QStringLiteral("S1");
  resize.resizeRect = Rect::fromLTWH(100, 100, 250, 90);
  edit.previewShape = box("S1", Rect::fromLTWH(20, 400, 80, 80), ArchShapeType::circle);
  for (const Case& c : {Case{"move", move, a.translated({40, 200})},
                        Case{"resize", resize, a.copyWith({.rect = *resize.resizeRect})},
                        Case{"edit", edit, *edit.previewShape}}) {
    ArchScene preview = s;
    preview.in = c.in;
    // The case's inputs replaced the scene's own, and with them the setting that turns the rulers
    // off.
    preview.in.showRulers = false;
    ArchScene committed = s;
    // The same change is written into the document and painted without a preview. The connector
    // names S1 by id, so equal pictures also need its route to follow the previewed rectangle just
    // as it follows the stored one.
    committed.doc = s.doc.replaceShape(c.result);
    EXPECT_EQ(preview.image(), committed.image()) << c.what;
  }
}

TEST(ArchPainterPreview, GuidesAndMarquee) {
  ArchScene s;
  s.in.guideXs = {200.5};
  s.in.guideYs = {100.5};
  s.in.marquee = Rect::fromLTRB(400, 300, 600, 500);
  const QImage image = s.image();
  const QColor accent = QColor::fromRgba(s.tokens.accent);
  // Dashed across the whole view from the first dash on.
  EXPECT_GT(strength(image, {200.5, 3}, s.canvas(), accent), 0.5);
  EXPECT_LE(distance(at(image, {200.5, 11}), s.canvas()), 1);  // the first gap, 8..14
  // Dashes repeat every 14 from the top edge. 590 is 42 × 14 + 2, so this point falls in a dash,
  // as does the one at 3.
  EXPECT_GT(strength(image, {200.5, 590}, s.canvas(), accent), 0.5);
  EXPECT_GT(strength(image, {3, 100.5}, s.canvas(), accent), 0.5);
  // The marquee is a wash of the accent at 0.1 with an outline on top, so the outline's strength
  // is measured from the wash and not from the bare canvas.
  const QColor inside = over(withAlpha(s.tokens.accent, 0.1), s.canvas());
  EXPECT_LE(distance(at(image, {500, 400}), inside), 2);
  EXPECT_GT(strength(image, {404, 300}, inside, accent), 0.3);
}

// --- Frames from a cache and in strips
// ------------------------------------------------------------

ArchDoc richDoc() {
  ArchDoc d;
  d.gridSize = 20;
  // This zoom puts most edges between pixels, so a picture reused at a slightly wrong place shows
  // up in an exact comparison.
  d.zoom = 1.3;
  d.panX = -40;
  d.panY = 25;
  const ArchShapeType kinds[] = {ArchShapeType::roundRect, ArchShapeType::ellipse,
                                 ArchShapeType::cylinder,  ArchShapeType::cloud,
                                 ArchShapeType::server,    ArchShapeType::firewall,
                                 ArchShapeType::hexagon,   ArchShapeType::symbol};
  // Twenty-four shapes in four rows of six. The kinds repeat after eight, so each of them occurs
  // three times.
  for (int i = 0; i < 24; ++i) {
    ArchShape s = box(qPrintable(QStringLiteral("S%1").arg(i + 1)),
                      Rect::fromLTWH(40 + (i % 6) * 110, 40 + (i / 6) * 120, 80, 60), kinds[i % 8],
                      0xFF3080F0 + static_cast<ArchColor>(i) * 0x00050300);
    // The fill is the stroke's colour at a quarter opacity. Anything painted twice, or left behind
    // beneath it, changes the result.
    s.fill = (s.stroke & 0x00FFFFFF) | 0x40000000;
    s.text = QStringLiteral("节点 %1").arg(i + 1);
    if (s.type == ArchShapeType::symbol) s.symbolId = QStringLiteral("hl-lamp");
    d.shapes.append(s);
  }
  // Joins a shape to the one seven further on, wrapping at the end: i = 18 goes to index 1. The
  // ids follow i and are even, C0 to C22. Those with i divisible by 4 are dashed, and those
  // divisible by 3 carry a label.
  for (int i = 0; i + 1 < 24; i += 2) {
    ArchConnector c =
        joining(qPrintable(QStringLiteral("C%1").arg(i)), d.shapes[i], d.shapes[(i + 7) % 24]);
    c.dashed = i % 4 == 0;
    c.label = i % 3 == 0 ? QStringLiteral("调用") : QString();
    c.color = 0xFFC0A040;
    d.connectors.append(c);
  }
  ArchStroke ink;
  ink.id = QStringLiteral("K1");
  for (int k = 0; k < 30; ++k) ink.pts.append({100 + k * 9.0, 520 + 20 * std::sin(k / 3.0)});
  d.strokes.append(ink);
  return d;
}

TEST(ArchPainterCache, FramesFromTheCacheMatchFreshOnesThroughEdits) {
  // One cache serves all the steps in turn, so what it kept from one document is present when the
  // next, altered one is painted.
  ArchPaintCache cache;
  ArchScene s;
  s.doc = richDoc();
  s.in.showRulers = true;
  s.in.selectedIds = {QStringLiteral("S3"), QStringLiteral("C4")};
  std::vector<std::pair<const char*, ArchDoc>> steps;
  // A working copy that gathers the edits; each step stores a snapshot of it, so later steps
  // contain the earlier changes as well.
  ArchDoc d = s.doc;
  steps.emplace_back("first", d);
  d.shapes[3] = d.shapes[3].translated({30, 40});
  steps.emplace_back("moved", d);
  d.shapes[5].text = QStringLiteral("改名");
  steps.emplace_back("renamed", d);
  // Index 2 is C4, which had no label before, so this edit adds a text and its box, and to a
  // selected connector at that.
  d.connectors[2].label = QStringLiteral("新标签");
  steps.emplace_back("relabelled", d);
  d = d.removeIds({QStringLiteral("S8")});
  steps.emplace_back("removed", d);
  d.strokes[0].color = 0xFFFF3030;
  steps.emplace_back("recoloured ink", d);
  d.zoom = 0.6;
  steps.emplace_back("zoomed", d);
  for (const auto& [what, doc] : steps) {
    ArchScene fresh = s;
    fresh.doc = doc;
    // Both scenes are alike but for the cache, so a differing pixel can only come from what the
    // cache supplied.
    ArchScene kept = fresh;
    kept.cache = &cache;
    EXPECT_EQ(kept.image(), fresh.image()) << what;
    // And again with a drag under way.
    kept.in.moveDeltas = QHash<QString, Offset>{{QStringLiteral("S1"), Offset{12, 7}}};
    fresh.in.moveDeltas = kept.in.moveDeltas;
    EXPECT_EQ(kept.image(), fresh.image()) << what << " while dragging";
  }
}

TEST(ArchPainterChangedArea, RepaintingTheChangedAreasGivesTheWholeFrame) {
  ArchScene s;
  s.doc = richDoc();
  s.in.showRulers = true;
  s.in.selectedIds = {QStringLiteral("S2")};
  // The frames of an editing session: a drag of S2 and its connectors, a resize, an edited
  // connector, a conversion with a stroke being drawn and a marquee, and back to the document.
  std::vector<ArchPainterInputs> frames;
  frames.push_back(s.in);
  for (const Offset d : {Offset{30, 20}, Offset{65, 48}, Offset{-20, 90}}) {
    ArchPainterInputs in = s.in;
    in.moveDeltas = QHash<QString, Offset>{{QStringLiteral("S2"), d}};
    frames.push_back(in);
  }
  ArchPainterInputs resize = s.in;
  resize.resizeId = QStringLiteral("S2");
  resize.resizeRect = Rect::fromLTWH(150, 40, 160, 130);
  frames.push_back(resize);
  ArchPainterInputs edit = s.in;
  // C6 ends at S14 in the document; the empty toId lets go of that shape so that the end can lie
  // at (620, 500).
  edit.previewConnector =
      s.doc.connectors[3].copyWith({.to = Point{620, 500}, .toId = std::optional<QString>{}});
  frames.push_back(edit);
  ArchPainterInputs busy = s.in;
  ArchConversion conv;
  conv.shape = box("S99", Rect::fromLTWH(600, 420, 90, 70), ArchShapeType::diamond);
  conv.points = {{600, 420}, {690, 490}};
  busy.conversions = {conv};
  busy.nowMs = 120;
  busy.draft = ArchPoints{{100, 100}, {180, 140}, {260, 90}};
  busy.marquee = Rect::fromLTRB(300, 300, 420, 380);
  busy.guideXs = {333};
  frames.push_back(busy);
  frames.push_back(s.in);

  // Starts at the second frame because each is built on the picture of the one before it.
  for (size_t i = 1; i < frames.size(); ++i) {
    ArchScene before = s, after = s;
    before.in = frames[i - 1];
    after.in = frames[i];
    QImage kept = before.image();
    const ArchPainter was(before.doc, before.tokens, before.in);
    const ArchPainter now(after.doc, after.tokens, after.in);
    // Both painters are asked: the old one for the places where its marks must go, the new one for
    // the places where marks appear. Rounding outwards takes in pixels that are only partly
    // covered.
    const QRect area =
        was.changedArea(QSizeF(s.size)).united(now.changedArea(QSizeF(s.size))).toAlignedRect();
    render::paintArea(kept, area, [&](QPainter& p) {
      // The canvas colour wipes the area first; otherwise translucent fills would be laid over
      // their own earlier paint and come out stronger.
      p.fillRect(area, s.canvas());
      now.paint(p, QSizeF(s.size));
    });
    EXPECT_EQ(kept, after.image()) << "frame " << i;
    // An area as large as the view would make the comparison above true by repainting everything,
    // so it has to be something less.
    EXPECT_NE(area, QRect(QPoint(0, 0), s.size)) << "frame " << i;
  }
}

TEST(ArchPainterStrips, AFrameInStripsIsTheFrameOnOneThread) {
  ArchScene s;
  s.doc = richDoc();
  s.in.showRulers = true;
  s.in.selectedIds = {QStringLiteral("S2"), QStringLiteral("S9")};
  ArchConversion conv;
  conv.shape = box("S99", Rect::fromLTWH(600, 420, 90, 70), ArchShapeType::cloud);
  conv.points = {{600, 420}, {690, 490}};
  s.in.conversions = {conv};
  s.in.nowMs = 100;
  const QImage whole = s.image();
  // Kept across both rounds: the first starts with it empty, the second with what the first left
  // in it.
  ArchPaintCache cache;
  for (int round = 0; round < 2; ++round) {
    QImage strips(s.size, QImage::Format_ARGB32_Premultiplied);
    strips.fill(s.canvas());
    const ArchPainter painter(s.doc, s.tokens, s.in, &cache);
    // Done before the strips start, because they all share this one painter and its cache.
    painter.prepare();
    render::paintInStrips(strips, [&](QPainter& p) { painter.paint(p, QSizeF(s.size)); }, 5);
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y) {
      for (int x = 0; x < whole.width(); ++x) {
        // A difference of one is allowed for rounding between a strip and the whole picture.
        // Counting the pixels gives one message instead of up to 480,000.
        if (distance(whole.pixelColor(x, y), strips.pixelColor(x, y)) > 1) {
          ++differing;
        }
      }
    }
    EXPECT_EQ(differing, 0) << "round " << round;
  }
}

}  // namespace

namespace {

// The whole frame as the canvas paints it: the background, then the painter in strips.
QImage canvasFrame(const ArchScene& s, ArchPaintCache* cache) {
  QImage image(s.size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::magenta);  // whatever the last frame left
  // With a null cache this gives the reference frame, painted from nothing; with a cache the
  // painter may start from what the last call kept.
  ArchPainter(s.doc, s.tokens, s.in, cache).paintFrame(image, QSizeF(s.size), s.canvas());
  return image;
}

// Everything painted in the strips at once, without a cache.
QImage allInStrips(const ArchScene& s) {
  QImage image(s.size, QImage::Format_ARGB32_Premultiplied);
  const ArchPainter painter(s.doc, s.tokens, s.in);
  painter.prepare();
  render::paintInStrips(image, [&](QPainter& p) {
    // The picture was created without contents, so the background is laid here, strip by strip.
    // The cast relies on the strip's painter being opened on a QImage, and the fill covers that
    // whole device.
    static_cast<QImage*>(p.device())->fill(s.canvas());
    painter.paint(p, QSizeF(s.size));
  });
  return image;
}

}  // namespace

// A session of frames on one cache: taps that select, the pointer over the rulers, a conversion
// with a draft and a marquee, a drag (the pointer marked too), a resize, an edited connector,
// then edits in place (a move, a rename, a label, a colour,
// a long move), a removal and a reorder, pans by whole pixels and by half a one, a zoom, a hidden layer, another colour set and
// the sheet left out. Each frame, whether it starts from the kept picture of the items or
// not, has the pixels of one painted without a cache, and of everything painted in the strips
// at once.
TEST(ArchPainterFrame, FramesOverTheKeptPictureMatchFreshOnes) {
  ArchScene s;
  s.doc = richDoc();
  s.doc.gridSize = 20;
  s.in.showRulers = true;
  // Each entry is a copy of the scene as it stood at that moment. The list is built first and
  // painted afterwards in the same order, and that order is part of the test, since each frame
  // meets the cache as the one before left it.
  std::vector<std::pair<const char*, ArchScene>> frames;
  frames.emplace_back("first", s);
  s.in.selectedIds = {QStringLiteral("S2")};
  frames.emplace_back("selected", s);
  s.in.selectedIds = {QStringLiteral("S3"), QStringLiteral("C1")};
  frames.emplace_back("selected two", s);
  s.in.cursorWorld = Point{240, 130};
  frames.emplace_back("pointer", s);
  s.in.cursorWorld = Point{251, 147};
  frames.emplace_back("pointer moved", s);
  ArchConversion conv;
  conv.shape = box("S99", Rect::fromLTWH(600, 420, 90, 70), ArchShapeType::cloud);
  conv.points = {{600, 420}, {690, 490}};
  s.in.conversions = {conv};
  s.in.nowMs = 140;
  s.in.draft = ArchPoints{{100, 100}, {180, 140}, {260, 90}};
  s.in.marquee = Rect::fromLTRB(300, 300, 420, 380);
  s.in.guideXs = {333};
  frames.emplace_back("busy", s);
  // Drops the selection, pointer, conversion, draft, marquee and guide at once, so the next frame
  // must show none of them. The ruler setting goes back to its default too.
  s.in = ArchPainterInputs{};
  s.in.moveDeltas = QHash<QString, Offset>{{QStringLiteral("S2"), Offset{30, 20}}};
  frames.emplace_back("dragging", s);
  s.in.cursorWorld = Point{290, 160};
  s.in.moveDeltas = QHash<QString, Offset>{{QStringLiteral("S2"), Offset{45, 32}}};
  frames.emplace_back("dragging, the pointer on the rulers", s);
  s.in.moveDeltas.reset();
  s.in.resizeId = QStringLiteral("S3");
  s.in.resizeRect = Rect::fromLTWH(150, 40, 160, 130);
  frames.emplace_back("resizing", s);
  s.in.resizeId.reset();
  s.in.resizeRect.reset();
  s.in.previewConnector =
      s.doc.connectors[3].copyWith({.to = Point{620, 500}, .toId = std::optional<QString>{}});
  frames.emplace_back("editing a connector", s);
  s.in.previewConnector.reset();
  s.in.cursorWorld.reset();
  s.in.moveDeltas = QHash<QString, Offset>{{QStringLiteral("S2"), Offset{30, 20}}};
  frames.emplace_back("dragging back", s);
  s.in.moveDeltas.reset();
  // The document has not changed since the drag began, so S2 must be back at its stored place with
  // no trace of the dragged one.
  frames.emplace_back("dropped", s);
  s.doc = s.doc.replaceShape(s.doc.shapes[2].translated({30, 20}));
  frames.emplace_back("moved", s);
  s.doc.shapes[5].text = QStringLiteral("改名");
  frames.emplace_back("renamed", s);
  s.doc.connectors[2].label = QStringLiteral("新标签");
  frames.emplace_back("relabelled", s);
  s.doc.strokes[0].color = 0xFFFF3030;
  frames.emplace_back("ink recoloured", s);
  // Carries S2 out of the view: its right edge comes to world -170, which is -261 on the screen.
  // Its old place has to be repainted although nothing new appears in sight.
  s.doc = s.doc.replaceShape(s.doc.shapes[1].translated({-400, 260}));
  frames.emplace_back("moved far", s);
  s.doc = s.doc.removeIds({QStringLiteral("S8")});
  frames.emplace_back("removed", s);
  // Only the order of painting changes; the two shapes keep their ids and contents, so comparing
  // items by id alone would not notice.
  std::swap(s.doc.shapes[0], s.doc.shapes[1]);
  frames.emplace_back("reordered", s);
  s.doc.panX += 1;
  frames.emplace_back("panned", s);
  s.doc.panX -= 37;
  s.doc.panY -= 23;
  frames.emplace_back("panned up and to the left", s);
  s.doc.panY += 150;
  frames.emplace_back("panned far down", s);
  // Shifting kept pixels by whole steps cannot give this frame, since all edges now fall
  // differently on the pixel grid.
  s.doc.panX += 0.5;
  frames.emplace_back("panned by half a pixel", s);
  // The pan itself still has a fraction, at -63.5, but it lies a whole 12 pixels from the previous
  // frame's -75.5. What counts for reuse is the difference between frames.
  s.doc.panX += 12;
  s.in.selectedIds = {QStringLiteral("S4")};
  frames.emplace_back("panned with a selection", s);
  s.in.selectedIds.clear();
  s.doc.zoom = 0.7;
  frames.emplace_back("zoomed", s);
  s.doc.layers[0].visible = false;
  frames.emplace_back("layer hidden", s);
  s.doc.layers[0].visible = true;
  // The background shows through the translucent fills, so pixels kept in the old colour are no
  // use for this frame.
  s.tokens.canvas = 0xFF102030;
  frames.emplace_back("colours", s);
  s.in.showSheet = false;
  frames.emplace_back("no sheet", s);
  // The kept picture is now larger than the view, and the frame must come out at the new size.
  s.size = QSize(640, 500);
  frames.emplace_back("smaller", s);

  ArchPaintCache cache;
  for (const auto& [what, scene] : frames) {
    const QImage kept = canvasFrame(scene, &cache);
    // Equality is exact in this test: a frame helped by the cache may not differ from a fresh one
    // by even a rounding step.
    EXPECT_EQ(kept, canvasFrame(scene, nullptr)) << what;
    EXPECT_EQ(kept, allInStrips(scene)) << what;
    // The same frame again, wholly from the kept picture where nothing is previewed.
    EXPECT_EQ(canvasFrame(scene, &cache), kept) << what << " again";
  }
}
