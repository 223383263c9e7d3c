// The bar view as drawn: colours probed at computed places of rendered charts (bars, outlines,
// handles, arrows, halos, wrapped parts, the drop lane and the guide) and the texts it writes
// (ruler, badges, headers, labels, tags and chips), from small documents.
#include "render/bar_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/layout_docs.h"
#include "layout/bar_layout.h"
#include "layout/dep_routes.h"
#include "paint_probe.h"
#include "render/paint_util.h"
#include "render/raster/strip_paint.h"
#include "util/number_format.h"

namespace {

using layout_docs::act;
using layout_docs::doc;
using namespace paint_probe;

using BarScene = PainterScene<BarPainter, BarLayout, BarDragState>;

Action coloured(Action a, quint32 color) {
  a.color = color;
  return a;
}

QPointF centre(const geom::Rect& r) { return render::toQt(r.center()); }

// --- Colours -------------------------------------------------------------------------------------

TEST(BarPainter, BarShowsItsColourHandlesWhenSelectedAndTheCriticalOutline) {
  BarScene s;
  s.project =
      doc({coloured(act("A1", 10, 90, 0), 0xFFE04040), coloured(act("A2", 150, 100, 1), 0xFF40A0E0),
           coloured(act("A3", 280, 50, 1), 0xFF808080)});
  s.criticalIds = {"A1"};
  s.selectedIds = {"A2"};
  const QImage image = s.image();
  const BarLayout layout = s.layout();

  const geom::Rect a1 = layout.rectFor(s.project.actions[0]);
  // Beside the bar only the lane's zebra band lies under it.
  const QColor band = at(image, {layout.xFor(200), a1.center().y});
  EXPECT_LE(distance(at(image, centre(a1)), over(withAlpha(0xFFE04040, 0.92), band)), 2);
  EXPECT_LE(distance(at(image, {a1.center().x, a1.top}), QColor::fromRgba(s.tokens.critical)), 2);

  const geom::Rect a2 = layout.rectFor(s.project.actions[1]);
  const geom::Rect a3 = layout.rectFor(s.project.actions[2]);
  const QColor accent = QColor::fromRgba(s.tokens.accent);
  EXPECT_LE(distance(at(image, render::toQt(a2.centerLeft())), accent), 2);
  EXPECT_LE(distance(at(image, render::toQt(a2.centerRight())), accent), 2);
  EXPECT_GT(distance(at(image, render::toQt(a3.centerLeft())), accent), 60);
  // Neither of the other two is critical.
  EXPECT_GT(distance(at(image, {a2.center().x, a2.top}), QColor::fromRgba(s.tokens.critical)), 60);
}

TEST(BarPainter, CriticalArrowGetsAHaloOfItsTypeColourAndTheSelectedOneIsAccent) {
  BarScene s;
  s.project = doc({act("A1", 10, 50, 0), act("A2", 100, 50, 0, -1, {layout_docs::dep("A1", "A2")}),
                   act("A3", 200, 50, 0, -1, {layout_docs::dep("A2", "A3")}), act("B1", 10, 50, 1),
                   act("B2", 100, 50, 1, -1, {layout_docs::dep("B1", "B2", DepType::ss)})});
  s.criticalDeps = {"A1->A2", "B1->B2"};
  s.drag.selectedDep = "B1->B2";
  const QImage image = s.image();
  const BarLayout layout = s.layout();
  const QList<BarDepRoute> routes = buildBarDepRoutes(s.project, layout);
  ASSERT_EQ(routes.size(), 3);

  // Each route is one horizontal run along its row; probe it half way between the two bars, and
  // a pixel or two above it inside the halo.
  const auto probe = [&](const BarDepRoute& r, double dy) {
    const Action* from = s.project.actionById(r.dep.fromId);
    const Action* to = s.project.actionById(r.dep.toId);
    const double x = (layout.rectFor(*from).right + layout.rectFor(*to).left) / 2;
    return at(image, {x, r.points.front().y + dy});
  };
  const auto under = [&](const BarDepRoute& r) {
    return at(image, {layout.xFor(330), r.points.front().y - 2});
  };
  const BarDepRoute& critical = routes[0];  // A1->A2
  const BarDepRoute& plain = routes[1];     // A2->A3
  const BarDepRoute& chosen = routes[2];    // B1->B2, selected and critical
  EXPECT_LE(distance(probe(critical, -2), over(withAlpha(s.tokens.depFs, 0.18), under(critical))),
            3);
  EXPECT_LE(distance(probe(plain, -2), under(plain)), 2);
  // The lines themselves are thin enough to share their rows of pixels with the background.
  const QColor green = QColor::fromRgba(s.tokens.depFs);
  EXPECT_GT(tint(probe(critical, 0), under(critical), green), 0.99);
  EXPECT_GT(tint(probe(plain, 0), under(plain), green), 0.99);
  EXPECT_GT(probe(plain, 0).green() - under(plain).green(), 80);

  // The selected line is 2 wide in the accent colour, its halo still in the SS colour.
  EXPECT_LE(distance(probe(chosen, -0.5), QColor::fromRgba(s.tokens.accent)), 2);
  EXPECT_LE(distance(probe(chosen, -1.5), over(withAlpha(s.tokens.depSs, 0.18), under(chosen))), 3);
}

TEST(BarPainter, PartPastTheCycleEndIsFaintAndNamedOnlyWithAutoSplit) {
  struct Case {
    const char* what;
    double start, duration;
    bool autoSplit;
    const char* text;  // nullptr: no wrapped part
  };
  const Case cases[] = {
      {"wraps by 20°", 350, 30, true, "跨循环延续 20°"},
      {"auto split off", 350, 30, false, nullptr},
      {"ends at 360° exactly", 330, 30, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BarScene s;
    s.project = doc({coloured(act("A1", c.start, c.duration, 0), 0xFFE04040)});
    s.project.units.autoSplitWrap = c.autoSplit;
    const BarLayout layout = s.layout();
    const geom::Rect bar = layout.rectFor(s.project.actions[0]);
    const QImage image = s.image();
    const QColor band = at(image, {layout.xFor(180), bar.center().y});
    const QColor early = at(image, {layout.xFor(10), bar.center().y});
    const auto device = s.recorded();
    const QStringList texts = device->strings();
    EXPECT_EQ(texts.filter(QStringLiteral("跨循环延续")).size(), c.text ? 1 : 0);
    if (c.text) {
      EXPECT_TRUE(texts.contains(QString::fromUtf8(c.text)));
      EXPECT_LE(distance(early, over(withAlpha(0xFFE04040, s.tokens.wrapAlpha), band)), 2);
      const DrawnText* t = device->find(QString::fromUtf8(c.text));
      EXPECT_NEAR(t->left(), layout.xFor(20) + 18, kTextTol);
    } else {
      EXPECT_LE(distance(early, band), 1);
    }
  }
}

TEST(BarPainter, DropLaneIsTintedByWhetherTheDropIsAllowed) {
  BarScene base;
  base.project = doc({act("A1", 10, 40, 0), act("A2", 10, 40, 1)});
  const BarLayout layout = base.layout();
  // Inside the highlight, on its left edge below the zebra band of lane 1 (an odd lane has none).
  const QPointF edge(20, layout.yForLane(1) + 20);
  const QColor none = at(base.image(), edge);
  const auto probe = [&](std::optional<qint64> lane, bool valid) {
    BarScene s = base;
    s.drag.dropLane = lane;
    s.drag.dropValid = valid;
    return at(s.image(), edge);
  };
  const QColor accent = QColor::fromRgba(base.tokens.accent);
  const QColor danger = QColor::fromRgba(base.tokens.danger);
  const QColor allowed = probe(1, true);
  const QColor refused = probe(1, false);
  EXPECT_LT(distance(allowed, accent), distance(allowed, danger));
  EXPECT_LT(distance(refused, danger), distance(refused, accent));
  EXPECT_GT(distance(allowed, none), 40);
  EXPECT_EQ(probe(7, true), none) << "a lane that is not drawn gets no highlight";
}

// --- Guide ---------------------------------------------------------------------------------------

TEST(BarPainter, GuideIsClampedToTheAxisButLabelledWithItsOwnValue) {
  struct Case {
    double angle;
    double axisAngle;
    const char* label;
  };
  const Case cases[] = {{400, 360, "400.0°"}, {-20, 0, "-20.0°"}, {120.25, 120.25, "120.3°"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BarScene s;
    s.project = doc({act("A1", 100, 40, 0)});
    s.drag.guideAngle = c.angle;
    const double x = s.layout().xFor(c.axisAngle);
    const auto device = s.recorded();
    const DrawnText* label = device->find(QString::fromUtf8(c.label));
    ASSERT_NE(label, nullptr);
    EXPECT_NEAR(label->centre().x(), x, kTextTol);
    EXPECT_NEAR(label->centre().y(), 74, kTextTol);
    // The first dash runs from 84 to 90.
    const QImage image = s.image();
    EXPECT_GT(tint(at(image, {x, 87}), at(image, {x + 8, 87}), QColor::fromRgba(s.tokens.accent)),
              0.99);
  }
}

// --- Texts ---------------------------------------------------------------------------------------

TEST(BarPainter, BadgesCountTheDrawnLanesNotTheLaneNumbers) {
  BarScene s;
  s.project =
      doc({coloured(act("A1", 10, 40, 0), 0xFFE04040), coloured(act("A2", 10, 40, 2), 0xFF40E040),
           coloured(act("A3", 10, 40, 5), 0xFF4040E0)});
  s.project.keepEmptyLanes = false;
  const BarLayout layout = s.layout();
  const auto device = s.recorded();
  const QImage image = s.image();
  const qint64 lanes[] = {0, 2, 5};
  const quint32 colours[] = {0xFFE04040, 0xFF40E040, 0xFF4040E0};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const double y = layout.yForLane(lanes[i]);
    const DrawnText* badge = device->find(QString::number(i + 1));
    ASSERT_NE(badge, nullptr);
    EXPECT_NEAR(badge->centre().x(), 41, kTextTol);
    EXPECT_NEAR(badge->centre().y(), y + 17, kTextTol);
    EXPECT_LE(distance(at(image, {34.5, y + 17}), QColor::fromRgba(colours[i])), 2);
  }
  EXPECT_EQ(device->find("4"), nullptr);
}

TEST(BarPainter, LabelGoesInsideThenRightThenLeftNearThePlotEnd) {
  BarScene s;
  s.project = doc({act("WIDE", 10, 120, 0), act("N1", 200, 2, 1), act("N2", 330, 2, 2)});
  s.project.cycle.durationMs = 3600;  // 1° is 10 ms
  const BarLayout layout = s.layout();
  const auto device = s.recorded();
  const auto label = [&](const char* name, double ms) {
    return device->find(QString::fromUtf8(name) + "  " + numfmt::fixedQ(ms / 1000, 3) + " s");
  };
  const DrawnText* inside = label("WIDE", 1200);
  const DrawnText* right = label("N1", 20);
  const DrawnText* left = label("N2", 20);
  ASSERT_TRUE(inside && right && left);
  const geom::Rect r0 = layout.rectFor(s.project.actions[0]);
  const geom::Rect r1 = layout.rectFor(s.project.actions[1]);
  const geom::Rect r2 = layout.rectFor(s.project.actions[2]);
  EXPECT_NEAR(inside->left(), r0.left + 10, kTextTol);
  EXPECT_EQ(inside->color.rgba(), s.tokens.onAction);
  EXPECT_NEAR(right->left(), r1.right + 10, kTextTol);
  EXPECT_EQ(right->color.rgba(), s.project.actions[1].color);
  EXPECT_NEAR(left->right(), r2.left - 10, kTextTol);
  EXPECT_NEAR(left->centre().y(), r2.center().y, kTextTol);
}

TEST(BarPainter, RulerReadsTheDocumentsPhaseAndTimeUnits) {
  struct Case {
    PhaseUnit phase;
    TimeUnit time;
    const char* at120;      // phase label at 120°
    const char* timeAt120;  // time label at 120° of a 120 s cycle
    const char* phaseCaption;
    const char* timeCaption;
  };
  const Case cases[] = {
      {PhaseUnit::deg, TimeUnit::ms, "120°", "40000", "相位 / °", "时间 / ms"},
      {PhaseUnit::deg, TimeUnit::s, "120°", "40.0", "相位 / °", "时间 / s"},
      {PhaseUnit::percent, TimeUnit::min, "33.33%", "0.7", "相位 / %", "时间 / min"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at120);
    BarScene s;
    s.project = doc({});
    s.project.cycle.durationMs = 120000;
    s.project.units.phaseUnit = c.phase;
    s.project.units.timeUnit = c.time;
    const double x = s.layout().xFor(120);
    const auto device = s.recorded();
    const DrawnText* phase = device->find(QString::fromUtf8(c.at120));
    const DrawnText* time = device->find(QString::fromUtf8(c.timeAt120));
    ASSERT_TRUE(phase && time);
    EXPECT_NEAR(phase->centre().x(), x, kTextTol);
    EXPECT_NEAR(phase->centre().y(), 136, kTextTol);
    EXPECT_NEAR(time->centre().x(), x, kTextTol);
    EXPECT_NEAR(time->centre().y(), 150, kTextTol);
    const DrawnText* caption = device->find(QString::fromUtf8(c.phaseCaption));
    ASSERT_NE(caption, nullptr);
    EXPECT_NEAR(caption->right(), 198, kTextTol);
    EXPECT_NE(device->find(QString::fromUtf8(c.timeCaption)), nullptr);
    // Labels every 60° from 0° to 360°: seven of each.
    EXPECT_EQ(device->texts().size(), 7 * 2 + 2);
  }
}

TEST(BarPainter, PhaseZonesPastTheEndAndNarrowOnesAreBandsOfTheirOwn) {
  BarScene s;
  s.project = doc({});
  s.project.phaseZones = {{"跨零", 300, 400}, {"窄", 100, 100.3}, {"反", 200, 150}};
  const BarLayout layout = s.layout();
  const QImage image = s.image();
  const QColor tint = over(withAlpha(s.tokens.accent, 0.08), QColor::fromRgba(s.tokens.canvas));
  const auto bandAt = [&](double angle) { return at(image, {layout.xFor(angle), 100}); };
  EXPECT_LE(distance(bandAt(330), tint), 2);
  EXPECT_LE(distance(bandAt(20), tint), 2) << "the part past 360° starts again at 0°";
  EXPECT_LE(distance(bandAt(60), QColor::fromRgba(s.tokens.canvas)), 1);
  EXPECT_LE(distance(bandAt(175), QColor::fromRgba(s.tokens.canvas)), 1)
      << "a zone ending before it starts is not drawn";
  // 0.3° is under 2 pixels; the band is drawn 2 wide from its start.
  EXPECT_LE(distance(at(image, {layout.xFor(100) + 1.5, 100}), tint), 12);

  const auto device = s.recorded();
  const DrawnText* name = device->find("跨零");
  ASSERT_NE(name, nullptr);
  EXPECT_NEAR(name->centre().x(), (layout.xFor(300) + layout.plotRight()) / 2, kTextTol);
  EXPECT_NEAR(name->centre().y(), 108, kTextTol);
  EXPECT_EQ(device->all("跨零").size(), 1u) << "the part past 360° has no name";
  EXPECT_EQ(device->find("窄"), nullptr) << "a band of 26 pixels or less has no name";
  EXPECT_EQ(device->find("反"), nullptr);
}

TEST(BarPainter, LaneHeaderNamesItsActionsAndTheFirstOnesStationAndDriver) {
  BarScene s;
  Action a1 = act("A1", 10, 30, 0);
  a1.name = "上料";
  a1.driver = "气缸 Y1";
  Action a2 = act("A2", 60, 30, 0);
  a2.name = "夹紧";
  Action lone = act("B1", 10, 30, 1);
  lone.name = "检测";
  lone.stationId = "STX";  // no such station: its id is shown
  lone.driver = "相机";
  s.project = doc({a2, a1, lone});
  const BarLayout layout = s.layout();
  const auto device = s.recorded();

  const DrawnText* names = device->find("A1 上料 ／ A2 夹紧");
  ASSERT_NE(names, nullptr) << device->strings().join('|').toStdString();
  EXPECT_NEAR(names->left(), 60, kTextTol);
  const DrawnText* station = device->find("工位 · 气缸 Y1 · 共 2 个");
  ASSERT_NE(station, nullptr);
  EXPECT_NEAR(station->left(), 60, kTextTol);
  EXPECT_NEAR(station->centre().y(), layout.yForLane(0) + 32, kTextTol);
  EXPECT_NE(device->find("STX · 相机"), nullptr);
}

TEST(BarPainter, LongHeaderIsCutToTheLinesItsLaneHasRoomFor) {
  QList<Action> actions;
  for (int i = 0; i < 12; ++i) actions.append(act(QString("A%1").arg(i + 1), i * 25, 10, 0));
  for (int i = 0; i < 30; ++i) {
    Action b = act(QString("B%1").arg(i + 1), i * 12, 10, 1, i % 5);
    b.name = "视觉检测工序视觉检测";
    actions.append(b);
  }
  BarScene s;
  s.project = doc(actions, {{1, 5}});
  const BarLayout layout = s.layout();
  const auto device = s.recorded();
  // A header's texts start at x 60: the names block in weight 600, the station line below it.
  const auto headerOf = [&](double top, double bottom, QFont::Weight weight) {
    std::vector<const DrawnText*> lines;
    for (const DrawnText& t : device->texts()) {
      if (std::abs(t.left() - 60) < kTextTol && t.font.weight() == weight && t.centre().y() > top &&
          t.centre().y() < bottom) {
        lines.push_back(&t);
      }
    }
    return lines;
  };
  const auto topOf = [](const DrawnText* t) {
    return t->centre().y() - (t->ascent + t->descent) / 2;
  };
  const auto bottomOf = [](const DrawnText* t) {
    return t->centre().y() + (t->ascent + t->descent) / 2;
  };

  // A single-slot lane: two lines, the last cut, and the station line below them in the lane.
  const double lane0 = layout.yForLane(0), lane1 = layout.yForLane(1);
  const auto single = headerOf(lane0, lane1 - 8, QFont::DemiBold);
  ASSERT_EQ(single.size(), 2u);
  EXPECT_TRUE(single.back()->text.endsWith(QStringLiteral("…")));
  for (const DrawnText* line : single) EXPECT_LE(line->width, 142 + kTextTol);
  const auto station0 = headerOf(lane0, lane1, QFont::Normal);
  ASSERT_EQ(station0.size(), 1u);
  EXPECT_GE(topOf(station0[0]), bottomOf(single.back()) + 2 - kTextTol);
  EXPECT_LE(bottomOf(station0[0]), lane0 + layout.pitch() + kTextTol);

  // A multi-slot lane's header starts half way down the lane (18 above its middle); the block
  // takes the lines that fit from there to the lane's bottom, the last one cut.
  const double h = 5 * layout.pitch();
  const double headerTop = lane1 + h / 2 - 18;
  const auto multi = headerOf(lane1 - 8, lane1 + 2 * h, QFont::DemiBold);
  ASSERT_FALSE(multi.empty());
  const double lineHeight = multi.front()->ascent + multi.front()->descent;
  const int room =
      static_cast<int>(std::floor((lane1 + h - headerTop - lineHeight - 8) / lineHeight));
  EXPECT_EQ(static_cast<int>(multi.size()), room);
  EXPECT_LE(bottomOf(multi.back()), lane1 + h);
  EXPECT_TRUE(multi.back()->text.endsWith(QStringLiteral("…")));
  for (const DrawnText* station : headerOf(lane1 - 8, lane1 + 2 * h, QFont::Normal)) {
    EXPECT_GE(topOf(station), bottomOf(multi.back()) + 2 - kTextTol);
    EXPECT_LE(bottomOf(station), lane1 + h + kTextTol);
  }
}

TEST(BarPainter, StationLineNeverLiesOverTheNamesOfAShortMultiSlotLane) {
  Action a = act("A1", 10, 30, 0, 0);
  a.driver = "伺服 M1";
  BarScene s;
  s.project = doc({a}, {{0, 3}});
  const auto device = s.recorded();
  const DrawnText* names = device->find("A1 A1");
  const DrawnText* station = device->find("工位 · 伺服 M1");
  ASSERT_TRUE(names && station);
  const double namesBottom = names->centre().y() + (names->ascent + names->descent) / 2;
  const double stationTop = station->centre().y() - (station->ascent + station->descent) / 2;
  EXPECT_NEAR(stationTop, namesBottom + 2, kTextTol);
}

TEST(BarPainter, DurationTagsOnlyForActionsAloneInTheirRow) {
  BarScene s;
  s.project = doc({act("A1", 10, 45, 0), act("A2", 100, 55, 0), act("B1", 10, 30, 1),
                   act("C1", 10, 20, 2, 0), act("C2", 100, 25, 2, 1)},
                  {{2, 2}});
  const auto device = s.recorded();
  const QStringList tags = device->strings().filter(QStringLiteral("Δ"));
  EXPECT_EQ(tags, (QStringList{"Δ30°", "Δ20°", "Δ25°"}));
  const DrawnText* tag = device->find("Δ30°");
  EXPECT_NEAR(tag->right(), s.layout().plotRight() - 4, kTextTol);
}

// A first frame's strips are divided by the bar view's guess at its rows' costs: wherever they
// divide, no bar's drawing (10 about its rows) is cut in two, at any zoom and pan and resolution.
TEST(BarPainter, StripsDividedByTheRowCostsNeverCutABar) {
  BarScene s;
  QList<Action> actions;
  for (int lane = 0; lane < 12; ++lane) {
    const int bars = lane % 3 == 0 ? 40 : 4;
    for (int i = 0; i < bars; ++i) {
      actions.append(act(QStringLiteral("A%1_%2").arg(lane).arg(i), i * 8.5, 6, lane));
    }
  }
  s.project = doc(actions);
  s.size = QSizeF(1200, 900);
  const BarLayout layout = s.layout();
  const BarPainter painter(s.project, s.tokens, s.criticalIds, s.criticalDeps, s.selectedIds);
  struct View {
    const char* name;
    double zoom, panX, panY, ratio;
  };
  for (const View& v : {View{"as opened", 1, 0, 0, 1}, View{"zoomed out", 0.55, 30, 12.5, 1},
                        View{"panned, ratio 2", 1.3, -40, -170.25, 2}}) {
    SCOPED_TRACE(v.name);
    QTransform toDevice;
    toDevice.scale(v.ratio, v.ratio);
    toDevice.translate(v.panX, v.panY);
    toDevice.scale(v.zoom, v.zoom);
    const int rows = static_cast<int>(s.size.height() * v.ratio);
    const std::vector<double> costs = painter.rowCosts(s.size, toDevice, rows);
    ASSERT_EQ(costs.size(), static_cast<size_t>(rows));
    std::vector<int> each(static_cast<size_t>(rows) + 1);
    for (int y = 0; y <= rows; ++y) each[static_cast<size_t>(y)] = y;
    render::StripBalance balance;
    balance.learn(each, costs);
    const std::vector<int> bounds = balance.bounds(rows, 5, 16);
    for (const Action& a : s.project.actions) {
      const geom::Rect r = layout.rectFor(a);
      const double top = toDevice.map(QPointF(0, r.top - 10)).y();
      const double bottom = toDevice.map(QPointF(0, r.bottom + 10)).y();
      for (size_t k = 1; k + 1 < bounds.size(); ++k) {
        EXPECT_FALSE(bounds[k] > top && bounds[k] < bottom)
            << a.id.toStdString() << " cut at row " << bounds[k];
      }
    }
    // They divide at all: a strip a few lanes.
    EXPECT_EQ(bounds.size(), 6u);
  }
}

TEST(BarPainter, EmptyChartDrawsTheBandsTheRulerAndTheBoundariesOnly) {
  BarScene s;
  s.project = doc({});
  s.project.phaseZones = defaultPhaseZones();
  const auto device = s.recorded();
  // Four zone names, seven phase and seven time labels, two captions; no badge.
  EXPECT_EQ(device->texts().size(), 4u + 14u + 2u);
  EXPECT_EQ(device->find("1"), nullptr);
  const QImage image = s.image();
  const BarLayout layout = s.layout();
  // The dashed boundaries start at 192 with a dash: the 0° one green, the 360° one amber.
  const QColor canvas = QColor::fromRgba(s.tokens.canvas);
  const QColor green = QColor::fromRgba(s.tokens.success);
  const QColor amber = QColor::fromRgba(s.tokens.warning);
  const QColor start = at(image, {layout.xFor(0), 195});
  const QColor end = at(image, {layout.xFor(360), 195});
  EXPECT_GT(tint(start, canvas, green), 0.99);
  EXPECT_GT(tint(end, canvas, amber), 0.99);
  EXPECT_LT(tint(end, canvas, green), 0.9);
}

// On an image the ruler, the lane lines and the dashed boundaries are filled as the rectangles
// their flat-ended pens cover; through Qt (with a clip) they are stroked. Both give the same
// pixels.
TEST(BarPainter, LinesOnImagesAreTheLinesQtStrokes) {
  BarScene s;
  // Two rows in lane 0, with a dashed line between them; no bar at either boundary.
  s.project =
      doc({act("A1", 30, 60, 0), act("A2", 120, 60, 0, 1), act("A3", 200, 40, 1)}, {{0, 2}});
  s.project.phaseZones = defaultPhaseZones();
  const QImage ours = s.image();
  const QImage qts = renderImage(s.tokens, [&](QPainter& p) {
    p.setClipRect(QRectF(QPointF(0, 0), s.size));
    s.paint(p);
  });
  const BarLayout layout = s.layout();
  // Columns about the 0° and 360° boundaries, and the rows about the plot's lines, away from
  // texts: the whole width right of the lane headers.
  int worst = 0, compared = 0;
  const auto compare = [&](int x, int y) {
    worst = std::max(worst, distance(ours.pixelColor(x, y), qts.pixelColor(x, y)));
    ++compared;
  };
  for (const double angle : {0.0, 360.0}) {
    const int x = static_cast<int>(layout.xFor(angle));
    for (int y = 200; y < static_cast<int>(layout.plotBottom()) - 8; ++y) {
      for (int dx = -3; dx <= 3; ++dx) compare(x + dx, y);
    }
  }
  ASSERT_GT(compared, 500);
  EXPECT_LE(worst, 3);
}

// --- Dashes
// ----------------------------------------------------------------------------------------

// The length of a stroked subpath, and each subpath's start along a polyline.
double lengthOf(const QPolygonF& p) {
  double l = 0;
  for (qsizetype i = 1; i < p.size(); ++i) l += QLineF(p[i - 1], p[i]).length();
  return l;
}
double distanceAlong(const std::vector<geom::Point>& route, QPointF p) {
  double along = 0;
  for (size_t i = 1; i < route.size(); ++i) {
    const QLineF seg(render::toQt(route[i - 1]), render::toQt(route[i]));
    const double to = QLineF(seg.p1(), p).length();
    if (std::abs(to + QLineF(p, seg.p2()).length() - seg.length()) < 1e-6) return along + to;
    along += seg.length();
  }
  return -1;
}

// The legend promises green solid FS and amber dashed SS; the SVG export dashes SS, FF and SF
// "6 4". The screen does the same: dash k runs 6 from 10 k along the route, the last cut at the
// tip; FS routes and the halo under a critical route stay whole.
TEST(BarPainter, StartAndFinishDependenciesAreDashedAsTheSvgDashesThem) {
  BarScene s;
  s.project = doc({act("A1", 10, 40, 0), act("B1", 100, 40, 1, -1, {layout_docs::dep("A1", "B1")}),
                   act("B2", 150, 40, 1, -1, {layout_docs::dep("A1", "B2", DepType::ss)}),
                   act("B3", 200, 40, 1, -1, {layout_docs::dep("A1", "B3", DepType::ff)}),
                   act("C1", 60, 40, 3, -1, {layout_docs::dep("A1", "C1", DepType::sf)})});
  s.criticalDeps = {"A1->B3"};
  const QList<BarDepRoute> routes = buildBarDepRoutes(s.project, s.layout());
  ASSERT_EQ(routes.size(), 4);
  const auto device = s.recorded();
  const QColor fs = withAlpha(s.tokens.depFs, 0.95), other = withAlpha(s.tokens.depSs, 0.95);
  std::vector<const DrawnShape*> lines;
  for (const DrawnShape& shape : device->shapes()) {
    if (shape.stroked() && (shape.pen.color() == fs || shape.pen.color() == other)) {
      lines.push_back(&shape);
    }
  }
  ASSERT_EQ(lines.size(), 4u) << "one line a route, in route order";
  EXPECT_EQ(lines[0]->subpaths(), 1) << "FS is solid";
  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    const BarDepRoute& r = routes[i];
    const QList<QPolygonF> dashes = lines[i]->path.toSubpathPolygons();
    double total = 0;
    for (size_t k = 1; k < r.points.size(); ++k) {
      total += geom::Offset::dist(r.points[k - 1], r.points[k]);
    }
    ASSERT_EQ(dashes.size(), static_cast<qsizetype>(std::ceil(total / 10)));
    for (qsizetype k = 0; k < dashes.size(); ++k) {
      EXPECT_NEAR(distanceAlong(r.points, dashes[k].first()), 10.0 * k, 1e-6);
      EXPECT_NEAR(lengthOf(dashes[k]), std::min(6.0, total - 10.0 * k), 1e-6);
    }
    EXPECT_EQ(lines[i]->pen.capStyle(), Qt::RoundCap);
  }
  const auto halo =
      std::find_if(device->shapes().begin(), device->shapes().end(),
                   [&](const DrawnShape& d) { return d.stroked() && d.pen.widthF() == 5; });
  ASSERT_NE(halo, device->shapes().end());
  EXPECT_EQ(halo->subpaths(), 1) << "the halo under a critical FF route is whole";
}

// On an image the line raster lays the dashes itself; they come out where Qt strokes them.
TEST(BarPainter, DashesOnImagesAreTheDashesQtStrokes) {
  BarScene s;
  s.project = doc({act("A1", 10, 40, 0),
                   act("B2", 150, 40, 1, -1, {layout_docs::dep("A1", "B2", DepType::ss)}),
                   act("C1", 60, 40, 3, -1, {layout_docs::dep("A1", "C1", DepType::sf)})});
  s.project.phaseZones = {};
  s.drag.selectedDep = "A1->C1";  // 2 wide in the accent
  const QImage ours = s.image();
  const QImage qts = renderImage(s.tokens, [&](QPainter& p) {
    p.setClipRect(QRectF(QPointF(0, 0), s.size));
    s.paint(p);
  });
  s.project.viewState.showDeps = false;
  const QImage none = s.image();
  int near = 0, on = 0, worst = 0;
  for (const BarDepRoute& r : buildBarDepRoutes(s.project, s.layout())) {
    for (size_t k = 1; k < r.points.size(); ++k) {
      const QPointF a = render::toQt(r.points[k - 1]), b = render::toQt(r.points[k]);
      const double len = QLineF(a, b).length();
      for (double t = 0; t <= len; t += 0.5) {
        const QPointF p = a + (b - a) * (t / len);
        for (const QPointF off : {QPointF(0, 0), QPointF(0.7, 0.7), QPointF(-0.7, 0.4)}) {
          const QColor mine = paint_probe::at(ours, p + off),
                       theirs = paint_probe::at(qts, p + off);
          ++near;
          on += distance(theirs, paint_probe::at(none, p + off)) > 60;
          worst = std::max(worst, distance(mine, theirs));
        }
      }
    }
  }
  EXPECT_GT(on, near / 5) << "dashes";
  EXPECT_LT(on, near * 4 / 5) << "and gaps";
  EXPECT_LE(worst, 60) << "antialiasing apart";
}

// --- Chips ---------------------------------------------------------------------------------------

TEST(BarPainter, ChipThatWouldCoverAnotherMovesUpARow) {
  // Two routes with the same label place: the second chip takes the first free offset, 17 up.
  BarScene s;
  s.project = doc({act("A1", 10, 20, 0), act("B1", 100, 20, 1, -1, {layout_docs::dep("A1", "B1")}),
                   act("B2", 100, 20, 1, -1, {layout_docs::dep("A1", "B2")})});
  const QList<BarDepRoute> routes = buildBarDepRoutes(s.project, s.layout());
  ASSERT_EQ(routes.size(), 2);
  const auto device = s.recorded();
  const auto chips = device->all("FS");
  ASSERT_EQ(chips.size(), 2u);
  const DrawnText* fs = chips[0];
  const DrawnText* ff = chips[1];
  const auto anchorOf = [&](const BarDepRoute& r, const DrawnText& t) {
    const double cw = t.width + 12;
    return r.runLength >= r.chipGap + cw ? render::toQt(r.labelPos)
                                         : render::toQt(r.altLabelAnchor) + QPointF(cw / 2, 0);
  };
  const QPointF first = anchorOf(routes[0], *fs);
  const QPointF second = anchorOf(routes[1], *ff);
  EXPECT_NEAR(fs->left(), first.x() - (fs->width + 12) / 2 + 6, kTextTol);
  EXPECT_NEAR(fs->centre().y(), first.y(), kTextTol);
  if (std::abs(second.y() - first.y()) < 14 && std::abs(second.x() - first.x()) < 30) {
    EXPECT_NEAR(ff->centre().y(), second.y() - 17, kTextTol);
  } else {
    ADD_FAILURE() << "the fixture no longer puts the two chips on top of each other";
  }
}

// --- Reach of a paint ----------------------------------------------------------------------------

// Dashed lines are walked by a counted index, and only where they can be seen: a canvas of a
// billion pixels or a zoom of a million still ends its paint, with no more dashes than a screen
// shows.
TEST(BarPainter, HugeCanvasesAndZoomsStillEndWithFewDashes) {
  struct Case {
    const char* what;
    QSizeF size;
    double scale;
    QPointF pan;
  };
  const Case cases[] = {
      {"a canvas a billion pixels wide", {1e9, 1e9}, 1, {0, 0}},
      {"zoomed out a millionfold", {1920, 1080}, 1e-6, {0, 0}},
      {"zoomed in a millionfold far along the axis", {1920, 1080}, 1e6, {-1e9, -2e8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BarScene s;
    s.project = doc({act("A1", 10, 40, 0, 0), act("A2", 100, 40, 0, 1)}, {{0, 3}});
    s.size = c.size;
    s.drag.guideAngle = 200;
    RecordingDevice device;
    record(device, [&](QPainter& p) {
      p.translate(c.pan);
      p.scale(c.scale, c.scale);
      s.paint(p);
    });
    int dashes = 0;
    for (const DrawnShape& shape : device.shapes()) dashes += shape.subpaths();
    EXPECT_LT(dashes, 2000) << "no more than a screen can show";
  }
}

}  // namespace
