// The flowchart as drawn: nothing for a chart without actions, cards with their colour and
// outlines, the start and end pills, lane columns with their captions, the phase rail and the
// edges with their pens, dashes and chips.
#include "render/flow_painter.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <memory>
#include <stdexcept>

#include "core/layout_docs.h"
#include "layout/flow_layout.h"
#include "paint_probe.h"
#include "render/paint_util.h"
#include "render/raster/strip_paint.h"

namespace {

using layout_docs::act;
using layout_docs::dep;
using layout_docs::doc;
using namespace paint_probe;

struct FlowScene {
  Project project;
  IdSet criticalIds{};
  IdSet criticalDeps{};
  IdSet selectedIds{};
  std::optional<QString> selectedDep{};
  Tokens tokens = probeTokens();

  FlowLayout layout() const { return FlowLayout(project, criticalDeps); }
  void paint(QPainter& p) const {
    FlowchartPainter(project, tokens, criticalIds, criticalDeps, selectedIds, selectedDep).paint(p);
  }
  QImage image() const {
    return renderImage(tokens, [this](QPainter& p) { paint(p); }, {2400, 1400});
  }
  std::unique_ptr<RecordingDevice> recorded() const {
    auto device = std::make_unique<RecordingDevice>(QSize(2400, 1400));
    record(*device, [this](QPainter& p) { paint(p); });
    return device;
  }
};

const FlowNode& nodeOf(const FlowLayout& layout, const QString& id) {
  for (const FlowNode& n : layout.nodes()) {
    if (n.id == id) return n;
  }
  throw std::runtime_error("no node " + id.toStdString());
}

// The strokes drawn with a pen of this colour (alpha included) and width.
std::vector<const DrawnShape*> strokes(const RecordingDevice& device, const QColor& color,
                                       double width) {
  std::vector<const DrawnShape*> out;
  for (const DrawnShape& s : device.shapes()) {
    if (s.stroked() && s.pen.color() == color && std::abs(s.pen.widthF() - width) < 1e-9) {
      out.push_back(&s);
    }
  }
  return out;
}

TEST(FlowchartPainter, ChartWithoutActionsDrawsNothingAtAll) {
  FlowScene s;
  s.project = doc({});
  s.project.minLaneCount = 3;  // lanes, but nothing in them
  s.project.phaseZones = defaultPhaseZones();
  const auto device = s.recorded();
  EXPECT_TRUE(device->texts().empty());
  EXPECT_TRUE(device->shapes().empty());
}

TEST(FlowchartPainter, CardsShowTheirColourAndBothOutlinesWhenSelectedAndCritical) {
  FlowScene s;
  Action a1 = act("A1", 0, 40, 0);
  a1.color = 0xFFE04040;
  Action a2 = act("A2", 50, 40, 0, -1, {dep("A1", "A2")});
  a2.color = 0xFF4060E0;
  s.project = doc({a1, a2});
  s.selectedIds = {"A1", "A2"};
  s.criticalIds = {"A1"};
  const FlowLayout layout = s.layout();
  const QRectF r1 = render::toQt(nodeOf(layout, "A1").rect);
  const QRectF r2 = render::toQt(nodeOf(layout, "A2").rect);
  const QImage image = s.image();
  // Left of a card inside its lane column only the column lies under it.
  const QColor column = paint_probe::at(image, {r1.left() - 13, r1.center().y()});
  EXPECT_LE(distance(paint_probe::at(image, {r1.left() + 8, r1.center().y()}),
                     over(withAlpha(0xFFE04040, 0.92), column)),
            2);
  // The critical outline (2 wide) lies over the selection outline (1.8 wide) on both sides of
  // the edge; the selected card that is not critical keeps the accent.
  EXPECT_LE(distance(paint_probe::at(image, {r1.center().x(), r1.top() - 0.5}),
                     QColor::fromRgba(s.tokens.critical)),
            2);
  const QColor edge2 = paint_probe::at(image, {r2.center().x() + 30, r2.top() - 0.5});
  EXPECT_GT(tint(edge2, column, QColor::fromRgba(s.tokens.accent)), 0.98);

  const auto device = s.recorded();
  const DrawnText* title = device->find("1. A1");
  ASSERT_NE(title, nullptr);
  EXPECT_LT(QLineF(title->centre(), QPointF(r1.center().x(), r1.top() + 21)).length(), kTextTol);
  EXPECT_EQ(title->color.rgba(), s.tokens.onAction);
}

TEST(FlowchartPainter, PillsOpenAndCloseTheChartAboveTheEdges) {
  FlowScene s;
  s.project = doc({act("A1", 0, 40, 0)});
  const FlowLayout layout = s.layout();
  const auto device = s.recorded();
  for (const auto& [id, title] :
       {std::pair{FlowLayout::kStartId, "开始"}, std::pair{FlowLayout::kEndId, "结束"}}) {
    SCOPED_TRACE(title);
    const DrawnText* t = device->find(QString::fromUtf8(title));
    ASSERT_NE(t, nullptr);
    EXPECT_LT(QLineF(t->centre(), render::toQt(nodeOf(layout, id).rect.center())).length(),
              kTextTol);
    EXPECT_EQ(t->color.rgba(), s.tokens.accent);
  }
  // Start and end edges: solid, muted at 0.7, 1.2 wide, without a chip.
  const QColor muted = withAlpha(s.tokens.textMuted, 0.7);
  const auto edges = strokes(*device, muted, 1.2);
  ASSERT_EQ(edges.size(), 2u);
  for (const DrawnShape* e : edges) EXPECT_EQ(e->subpaths(), 1);
  EXPECT_EQ(device->strings().filter(QRegularExpression("^(FS|SS|FF|SF)")).size(), 0);
}

TEST(FlowchartPainter, SelectedCriticalSsEdgeHasItsHaloUnderADashedAccentLine) {
  FlowScene s;
  s.project = doc({act("A1", 0, 40, 0),
                   act("A2", 50, 40, 0, -1, {Dependency{"A1", "A2", DepType::ss, 12.6, 0}}),
                   act("A3", 100, 40, 0, -1, {dep("A2", "A3")})});
  s.criticalDeps = {"A1->A2", "A2->A3"};
  s.selectedDep = "A1->A2";
  const auto device = s.recorded();
  const auto halos = strokes(*device, withAlpha(s.tokens.depSs, 0.18), 5);
  ASSERT_EQ(halos.size(), 1u) << "the halo keeps the type colour";
  EXPECT_EQ(halos[0]->subpaths(), 1) << "the halo is solid";
  const auto line = strokes(*device, QColor::fromRgba(s.tokens.accent), 2.4);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_GT(line[0]->subpaths(), 3) << "an SS edge stays dashed when selected";
  const auto fs = strokes(*device, withAlpha(s.tokens.depFs, 0.95), 1.8);
  ASSERT_EQ(fs.size(), 1u) << "a critical FS edge is solid and 1.8 wide";
  EXPECT_EQ(fs[0]->subpaths(), 1);
  EXPECT_NE(device->find("SS+13°"), nullptr);
  EXPECT_NE(device->find("FS"), nullptr);
}

TEST(FlowchartPainter, ColumnsAreCaptionedByTheirPositionAndTheRailReadsUpwards) {
  FlowScene s;
  s.project = doc({act("A1", 0, 40, 0), act("A2", 50, 40, 4), act("A3", 100, 40, 7)});
  s.project.keepEmptyLanes = false;
  s.project.phaseZones = {{"上料相位", 0, 360}};
  const FlowLayout layout = s.layout();
  const auto device = s.recorded();
  const DrawnText* third = device->find("轨道 L3");
  ASSERT_NE(third, nullptr);
  const double middle = layout.laneStartX(2) + layout.laneWidth(2) / 2;
  EXPECT_NEAR(third->centre().x(), middle, kTextTol);
  EXPECT_NEAR(third->centre().y(), layout.bounds().top + 36, kTextTol);
  EXPECT_EQ(device->find("轨道 L8"), nullptr);

  ASSERT_EQ(layout.phaseSpans().size(), 1u);
  const FlowPhaseSpan& span = layout.phaseSpans().front();
  const DrawnText* rail = device->find("上料相位");
  ASSERT_NE(rail, nullptr);
  EXPECT_NEAR(rail->rotation(), 270, 1e-6);
  const double top = span.fromRank * 106 + 92 - 6;
  const double bottom = span.toRank * 106 + 92 + 58 + 6;
  EXPECT_LT(QLineF(rail->centre(), QPointF(24 + 12, (top + bottom) / 2)).length(), kTextTol);
}

// The canvas paints the flowchart in strips that share the layout it keeps. Every strip draws
// the cards, edges, dashes and chips that reach into it, as one paint over the whole image does,
// and the fills and lines the painter puts into the pixels itself lie where Qt would draw them.
TEST(FlowchartPainter, StripsSharingOneLayoutDrawWhatOnePaintDraws) {
  FlowScene s;
  s.project = doc({act("A1", 0, 40, 0),
                   act("A2", 50, 40, 1, -1, {Dependency{"A1", "A2", DepType::ss, 12, 0}}),
                   act("A3", 100, 40, 0, -1, {dep("A2", "A3"), dep("A1", "A3", DepType::ff)}),
                   act("A4", 150, 40, 2, -1, {dep("A3", "A4", DepType::sf)})});
  s.project.phaseZones = defaultPhaseZones();
  s.criticalIds = {"A1", "A3"};
  s.criticalDeps = {"A1->A3"};
  s.selectedIds = {"A2"};
  const QSize size(1600, 900);
  const auto painted = [&](int strips, bool shared, bool clipped) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(toQColor(s.tokens.canvas));
    const FlowchartPainter painter(s.project, s.tokens, s.criticalIds, s.criticalDeps,
                                   s.selectedIds, s.selectedDep);
    if (shared) painter.share(std::make_shared<const FlowLayout>(s.layout()));
    render::paintInStrips(
        image,
        [&](QPainter& p) {
          if (clipped) p.setClipRect(QRectF(QPointF(0, 0), QSizeF(size)));
          p.translate(-100, -40);
          painter.paint(p);
        },
        strips);
    return image;
  };
  const QImage whole = painted(1, false, false);
  const QImage strips = painted(9, true, false);
  const QImage qts = painted(1, false, true);
  int missing = 0, unlikeQt = 0;
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      const QColor w = QColor::fromRgba(whole.pixel(x, y));
      missing += distance(w, QColor::fromRgba(strips.pixel(x, y))) > 24;
      unlikeQt += distance(w, QColor::fromRgba(qts.pixel(x, y))) > 40;
    }
  }
  EXPECT_EQ(missing, 0);
  // Antialiasing differs along the edges of shapes and lines; a shape in another place or
  // left out differs over its whole area.
  EXPECT_LT(unlikeQt, 200);
  EXPECT_NE(whole, QImage()) << "something was drawn";
  EXPECT_GT(distance(paint_probe::at(whole, render::toQt(nodeOf(s.layout(), "A1").rect.center()) -
                                                QPointF(100, 40)),
                     toQColor(s.tokens.canvas)),
            40);
}

// Texts are drawn while they can be read, down to the canvas's least zoom and beyond; under a
// device pixel to the em (a large chart fitted whole into a picture) they go, and the chips with
// them, while the cards, pills, columns and arrows stay.
TEST(FlowchartPainter, TextsAndChipsGoOnlyWhereTheyCannotBeRead) {
  FlowScene s;
  s.project = doc({act("A1", 0, 40, 0),
                   act("A2", 50, 40, 1, -1, {Dependency{"A1", "A2", DepType::ss, 12, 0}})});
  s.project.phaseZones = {{"上料相位", 0, 360}};
  const FlowLayout layout = s.layout();
  const QString title = nodeOf(layout, "A1").title;
  const QString subtitle = nodeOf(layout, "A1").subtitle;
  struct Case {
    double scale;
    bool titles;     // 12 px: the cards' titles
    bool subtitles;  // 10 to 11 px: subtitles, column captions, the rail
    bool chips;      // 8.5 px
  } cases[] = {
      {1, true, true, true},
      {0.25, true, true, true},
      {0.09, true, false, false},
      {0.02, false, false, false},
  };
  for (const Case& c : cases) {
    RecordingDevice device(QSize(2400, 1400));
    record(device, [&](QPainter& p) {
      p.scale(c.scale, c.scale);
      s.paint(p);
    });
    EXPECT_EQ(device.find(title) != nullptr, c.titles) << c.scale;
    EXPECT_EQ(device.find("开始") != nullptr, c.titles) << c.scale;
    EXPECT_EQ(device.find(subtitle) != nullptr, c.subtitles) << c.scale;
    EXPECT_EQ(device.find("轨道 L1") != nullptr, c.subtitles) << c.scale;
    EXPECT_EQ(device.find("上料相位") != nullptr, c.subtitles) << c.scale;
    EXPECT_EQ(device.find("SS+12°") != nullptr, c.chips) << c.scale;
    // A card: its shadow, fill and outline, however small.
    const QColor fill = withAlpha(act("A1", 0, 40, 0).color, 0.92);
    int cards = 0;
    for (const DrawnShape& shape : device.shapes())
      cards += shape.filled() && shape.brush.color() == fill;
    EXPECT_EQ(cards, 2) << c.scale;
  }
}

}  // namespace
