// The circular view as drawn: colours probed at computed places on the dial (bands, the critical
// line, the selection, wrapped parts, the phase ring, the guide) and its texts (action and zone
// labels turned along the rings, lane labels, ticks, marker and dependency labels).
#include "render/circular_painter.h"

#include <gtest/gtest.h>

#include <numbers>
#include <tuple>

#include "core/layout_docs.h"
#include "layout/angles.h"
#include "layout/circular_layout.h"
#include "layout/dep_routes.h"
#include "paint_probe.h"
#include "render/paint_util.h"
#include "render/raster/strip_paint.h"
#include "util/number_format.h"

namespace {

using layout_docs::act;
using layout_docs::doc;
using namespace paint_probe;

struct CircularScene : PainterScene<CircularPainter, CircularLayout, CircularDragState> {
  QPointF at(double r, double a) const { return render::toQt(polar(layout().center(), r, a)); }
};

Action coloured(Action a, quint32 color) {
  a.color = color;
  return a;
}

double distanceBetween(QPointF a, QPointF b) { return QLineF(a, b).length(); }

// The scene painted on an image by a thread of Qt's pool, as the canvas paints it (the painter
// draws lines, bands and labels straight into the pixels), or with a clip, which leaves all the
// drawing to Qt.
QImage paintedOnImage(const CircularScene& s, bool clipped, double ratio = 1) {
  QImage image((s.size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(toQColor(s.tokens.canvas));
  render::paintInStrips(
      image,
      [&](QPainter& p) {
        if (clipped) p.setClipRect(QRectF(QPointF(0, 0), s.size));
        s.paint(p);
      },
      1);
  return image;
}

// --- Colours -------------------------------------------------------------------------------------

TEST(CircularPainter, BandsShowTheirColourTheCriticalLineAndTheSelection) {
  CircularScene s;
  s.project = doc({coloured(act("A1", 20, 100, 0), 0xFFE04040),
                   coloured(act("A2", 200, 100, 1), 0xFF4060E0),
                   coloured(act("A3", 30, 60, 1), 0xFF808080)});
  s.criticalIds = {"A1"};
  s.selectedIds = {"A2"};
  const CircularLayout layout = s.layout();
  const double r0 = layout.radiusFor(0), r1 = layout.radiusFor(1), h = layout.ringWidth();
  const QImage image = s.image();
  const auto px = [&](double r, double a) { return paint_probe::at(image, s.at(r, a)); };
  const QColor dial = QColor::fromRgba(s.tokens.dial);
  const QColor accent = QColor::fromRgba(s.tokens.accent);
  const QColor magenta = QColor::fromRgba(s.tokens.critical);

  EXPECT_LE(distance(px(r1, 34), QColor(0x80, 0x80, 0x80)), 1) << "a band is its colour, opaque";
  EXPECT_GT(tint(px(r0, 30), QColor(0xE0, 0x40, 0x40), magenta), 0.98);
  EXPECT_LT(distance(px(r0, 30), magenta), 70) << "the critical line runs along the band";
  EXPECT_GT(distance(px(r1, 34), magenta), 100);

  EXPECT_LE(distance(px(r1, 200), accent), 2) << "start handle";
  EXPECT_LE(distance(px(r1, 300), accent), 2) << "end handle";
  EXPECT_GT(tint(px(r1 + h / 2 + 8, 250), dial, accent), 0.98) << "selection arc outside";
  EXPECT_LE(distance(px(r1 + h / 2 + 8, 60), dial), 1) << "no arc round an unselected band";
}

TEST(CircularPainter, PartPastTheCycleEndIsFaintAndTheEndHandleStaysAt360) {
  CircularScene s;
  // Lane 1 is odd, so its ring background is laneOdd; the band runs 350° to 380°.
  s.project = doc({act("A0", 100, 20, 0), coloured(act("A1", 350, 30, 1), 0xFFE04040)});
  s.selectedIds = {"A1"};
  const double r = s.layout().radiusFor(1);
  const QImage image = s.image();
  const auto px = [&](double a) { return paint_probe::at(image, s.at(r, a)); };
  EXPECT_LE(distance(px(354), QColor(0xE0, 0x40, 0x40)), 1);
  EXPECT_LE(distance(px(14), over(withAlpha(0xFFE04040, s.tokens.wrapAlpha),
                                  QColor::fromRgba(s.tokens.laneOdd))),
            2);
  EXPECT_LE(distance(px(0), QColor::fromRgba(s.tokens.accent)), 2);
  EXPECT_GT(distance(px(20), QColor::fromRgba(s.tokens.accent)), 60);
}

TEST(CircularPainter, PhaseRingTakesThePaletteInTurnAndSplitsAtTheCycleEnd) {
  CircularScene s;
  s.project = doc({act("A1", 100, 20, 0)});
  s.project.phaseZones = {{"跨零", 300, 400}, {"反", 200, 150}, {"Z1", 100, 110}, {"Z2", 120, 130},
                          {"Z3", 140, 150},   {"Z4", 160, 170}, {"Z5", 180, 190}};
  const CircularLayout layout = s.layout();
  const double R = layout.tickR() - 16;
  const QImage image = s.image();
  const auto px = [&](double r, double a) { return paint_probe::at(image, s.at(r, a)); };
  const QColor track = QColor::fromRgba(s.tokens.track);
  const auto zone = [&](int k) {
    return over(withAlpha(CircularPainter::kPhasePalette[k], 0.85), track);
  };
  EXPECT_LE(distance(px(R, 330), zone(0)), 2);
  EXPECT_LE(distance(px(R, 25), zone(0)), 2) << "the part past 360° from 0°";
  // A zone's name is set across the middle of its arc: probed beside it, within the ring.
  const double beside = R + 6;  // the ring is 16 wide
  EXPECT_LE(distance(px(beside, 105), zone(1)), 2);
  EXPECT_LE(distance(px(beside, 185), zone(0)), 2) << "the sixth zone drawn takes the first colour";
  EXPECT_LE(distance(px(R, 250), track), 1);
  EXPECT_LE(distance(px(R, 175), track), 1) << "a zone ending before it starts is not drawn";
  // Boundary ticks are dashed radial strokes across the ring; their last dash reaches R + 13.
  EXPECT_GT(tint(px(R + 12, 40), QColor::fromRgba(s.tokens.dial),
                 QColor::fromRgba(CircularPainter::kPhasePalette[0])),
            0.98);

  const auto device = s.recorded();
  const DrawnText* name = device->find("跨零");
  ASSERT_NE(name, nullptr);
  EXPECT_LT(distanceBetween(name->centre(), s.at(R, 350)), kTextTol);
  EXPECT_NEAR(name->rotation(), 350, 1e-6);
  EXPECT_EQ(device->find("反"), nullptr);
}

TEST(CircularPainter, GuideRunsFromTheHubToTheTicksWithItsAngleOutside) {
  CircularScene s;
  s.project = doc({act("A1", 10, 40, 0)});
  s.drag.guideAngle = 120.5;
  const double T = s.layout().tickR();
  const auto device = s.recorded();
  const DrawnText* label = device->find("120.5°");
  ASSERT_NE(label, nullptr);
  EXPECT_LT(distanceBetween(label->centre(), s.at(T + 22, 120.5)), kTextTol);
  const QImage image = s.image();
  // The first dash covers radii 34 to 40, over the hub.
  EXPECT_GT(tint(paint_probe::at(image, s.at(37, 120.5)), QColor::fromRgba(s.tokens.dial),
                 QColor::fromRgba(s.tokens.accent)),
            0.98);
}

// --- Texts ---------------------------------------------------------------------------------------

TEST(CircularPainter, ActionLabelsFollowTheRingAndReadUprightBelow) {
  struct Case {
    double start, duration;
    double angle;     // where the label sits
    double rotation;  // how far it is turned
  };
  const Case cases[] = {
      {300, 320, 100, 280},  // wraps: labelled at the middle of the whole range
      {10, 40, 30, 30},     {60, 30, 75, 75}, {150, 60, 180, 0},  // 180 + 180
      {240, 60, 270, 270},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    CircularScene s;
    // Lane 3 of four gives the ring room for the whole label.
    s.project = doc({act("A1", c.start, c.duration, 3)});
    s.project.minLaneCount = 4;
    const double r = s.layout().radiusFor(3);
    const auto device = s.recorded();
    const DrawnText* label = device->find("1. A1 A1");
    ASSERT_NE(label, nullptr) << device->strings().join('|').toStdString();
    EXPECT_LT(distanceBetween(label->centre(), s.at(r, c.angle)), kTextTol);
    EXPECT_NEAR(label->rotation(), c.rotation, 1e-6);
    EXPECT_EQ(label->color.rgba(), s.tokens.onAction);
  }
}

// A frame in strips draws in each strip only the routes and labels that reach into it: a route
// whose arc sweeps far from both its ends must still be drawn by every strip the arc crosses.
TEST(CircularPainter, StripsDrawEveryPartOfARouteTheyCross) {
  CircularScene s;
  // From 300° the long way round, under the bottom, to 60°: the arc reaches far below both ends.
  Action to = act("A2", 60, 20, 2);
  to.deps = {layout_docs::dep("A1", "A2")};
  s.project = doc({act("A1", 280, 20, 0), to});
  s.criticalDeps = {to.deps.front().key()};  // with its halo
  const auto render = [&](int strips) {
    QImage image(s.size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(toQColor(s.tokens.canvas));
    render::paintInStrips(
        image, [&](QPainter& p) { s.paint(p); }, strips);
    return image;
  };
  const QImage whole = render(1), strips = render(12);
  // The arc's chords are flattened from the part each strip reaches, which moves its edges by a
  // few levels; a part left out differs by the whole line.
  int missing = 0;
  for (int y = 0; y < whole.height(); ++y) {
    for (int x = 0; x < whole.width(); ++x) {
      missing +=
          distance(QColor::fromRgba(whole.pixel(x, y)), QColor::fromRgba(strips.pixel(x, y))) > 80;
    }
  }
  EXPECT_EQ(missing, 0);
}

// The first frame of a chart makes its labels' masks on all its strips together and lays each
// label from what was made for it: the frame is the one strips drawing each label themselves
// paint, under a zoom and a pan of fractions of a pixel, with labels cut short on crowded bands
// and labels wholly outside the frame.
TEST(CircularPainter, LabelsMadeTogetherLieWhereEachStripWouldDrawThem) {
  CircularScene s;
  QList<Action> actions;
  for (int i = 0; i < 160; ++i) {
    Action a = act(QStringLiteral("A%1").arg(i + 1), std::fmod(i * 2.25, 350.0), 2 + i % 7, i % 6);
    a.name = QStringLiteral("动作 %1").arg(i + 1);
    if (i > 0) a.deps = {layout_docs::dep(QStringLiteral("A%1").arg(i), a.id)};
    actions.append(a);
  }
  s.project = doc(actions);
  for (const Action& a : actions) {
    if (!a.deps.isEmpty()) s.criticalDeps.insert(a.deps.front().key());
  }
  struct View {
    double zoom, panX, panY;
  };
  for (const View& v : {View{1, 0, 0}, View{1.37, -211.3, -95.71}}) {
    SCOPED_TRACE(v.zoom);
    QTransform toDevice;
    toDevice.translate(v.panX, v.panY);
    toDevice.scale(v.zoom, v.zoom);
    const auto render = [&](bool together) {
      const CircularPainter painter(s.project, s.tokens, s.criticalIds, s.criticalDeps,
                                    s.selectedIds);
      QImage image(s.size.toSize(), QImage::Format_ARGB32_Premultiplied);
      image.fill(toQColor(s.tokens.canvas));
      painter.share(s.size);
      if (together) painter.shareLabels(toDevice, image);
      painter.prepare();
      render::paintInStrips(
          image,
          [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(v.panX, v.panY);
            p.scale(v.zoom, v.zoom);
            painter.paint(p, s.size);
          },
          7);
      return image;
    };
    // The frame made together first: its masks are then the ones the other frame's strips find.
    const QImage together = render(true);
    const QImage alone = render(false);
    int differing = 0;
    for (int y = 0; y < together.height(); ++y) {
      for (int x = 0; x < together.width(); ++x)
        differing += together.pixel(x, y) != alone.pixel(x, y);
    }
    EXPECT_EQ(differing, 0);
  }
}

// A selected action's handles are rings round its ends that reach past its band across the
// radius: a strip or a repainted area whose edge runs through a handle's rim draws the rim too.
TEST(CircularPainter, AHandleCutByAStripEdgeIsDrawnWhole) {
  CircularScene s;
  QList<Action> actions;
  for (int i = 0; i < 8; ++i)
    actions.append(act(QStringLiteral("A%1").arg(i + 1), i * 45.0, 30, i % 3));
  s.project = doc(actions);
  for (const Action& a : actions) s.selectedIds.insert(a.id);
  const CircularLayout layout = s.layout();
  QImage whole(s.size.toSize(), QImage::Format_ARGB32_Premultiplied);
  whole.fill(toQColor(s.tokens.canvas));
  render::paintArea(whole, whole.rect(), [&](QPainter& p) { s.paint(p); });
  int cuts = 0, missing = 0;
  for (const Action& a : actions) {
    const double r = layout.radiusFor(a.layer, layout.slotOf(a));
    for (const double angle : {a.startAngle, a.startAngle + a.durationAngle}) {
      const int cy = int(std::round(s.at(r, angle).y()));
      for (int seam = cy - 7; seam <= cy + 7; seam += 2) {
        QImage split(whole.size(), whole.format());
        split.fill(toQColor(s.tokens.canvas));
        const auto paint = [&](QPainter& p) { s.paint(p); };
        render::paintArea(split, QRect(0, 0, split.width(), seam), paint);
        render::paintArea(split, QRect(0, seam, split.width(), split.height() - seam), paint);
        ++cuts;
        for (int y = std::max(0, seam - 10); y < std::min(whole.height(), seam + 10); ++y) {
          for (int x = 0; x < whole.width(); ++x) {
            missing += distance(QColor::fromRgba(whole.pixel(x, y)),
                                QColor::fromRgba(split.pixel(x, y))) > 80;
          }
        }
      }
    }
  }
  EXPECT_EQ(cuts, 128);
  EXPECT_EQ(missing, 0);
}

TEST(CircularPainter, RouteArcsOnImagesRunWhereQtDrawsThem) {
  // A route between neighbouring lanes turns along an arc in view (short enough that its label
  // stands by the successor's ring). On an image a route goes to the line raster as its straight
  // parts alone only where its arc lies out of view: here the arc is drawn, as Qt draws it.
  CircularScene s;
  Action to = act("A2", 85, 20, 1);
  to.deps = {layout_docs::dep("A1", "A2")};
  s.project = doc({act("A1", 40, 20, 0), to});
  s.criticalDeps = {to.deps.front().key()};  // with its halo
  const QList<ArcDepRoute> routes = buildArcDepRoutes(s.project, s.layout());
  ASSERT_EQ(routes.size(), 1);
  const ArcDepRoute& route = routes.front();
  ASSERT_FALSE(route.radial);
  const QImage ours = paintedOnImage(s, false), qts = paintedOnImage(s, true);
  s.project.viewState.showDeps = false;
  const QImage none = paintedOnImage(s, false);
  int probes = 0, shown = 0, differing = 0;
  for (double a = std::min(route.a0, route.a1) + 4; a < std::max(route.a0, route.a1) - 4;
       a += 0.5) {
    const QPointF p = s.at(route.rRoute, a);
    ++probes;
    // How far the route moves the pixel from the picture without it, on the image and in Qt's.
    const double theirs = distance(paint_probe::at(qts, p), paint_probe::at(none, p));
    const double mine = distance(paint_probe::at(ours, p), paint_probe::at(none, p));
    shown += theirs > 40;
    differing += std::abs(mine - theirs) > 0.3 * theirs;
  }
  ASSERT_GT(probes, 20);
  EXPECT_EQ(shown, probes) << "the arc is in view";
  EXPECT_EQ(differing, 0);
}

// The SVG export dashes SS, FF and SF routes "7 5" along their whole path; the screen does the
// same, the dashes running on from a leg round the arc and onto the last leg, while FS routes
// and the halo under a critical route stay whole.
TEST(CircularPainter, StartAndFinishRoutesAreDashedAlongLegsAndArcAsTheSvgDashesThem) {
  CircularScene s;
  Action to = act("A2", 150, 20, 1);
  to.deps = {layout_docs::dep("A1", "A2", DepType::ss)};
  Action far = act("A3", 200, 20, 3);
  far.deps = {layout_docs::dep("A1", "A3"), layout_docs::dep("A2", "A3", DepType::ff)};
  s.project = doc({act("A1", 40, 20, 0), to, far});
  s.criticalDeps = {"A2->A3"};
  const QList<ArcDepRoute> routes = buildArcDepRoutes(s.project, s.layout());
  ASSERT_EQ(routes.size(), 3);
  const auto device = s.recorded();
  const QColor fs = QColor::fromRgba(s.tokens.depFs), other = QColor::fromRgba(s.tokens.depSs);
  std::vector<const DrawnShape*> lines;
  for (const DrawnShape& shape : device->shapes()) {
    if (shape.stroked() && shape.pen.widthF() < 5 &&
        (shape.pen.color() == fs || shape.pen.color() == other)) {
      lines.push_back(&shape);
    }
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1]->subpaths(), 1) << "A1->A3 is FS: solid";
  for (const int i : {0, 2}) {
    SCOPED_TRACE(i);
    const ArcDepRoute& r = routes[i];
    ASSERT_FALSE(r.radial);
    const double total = std::abs(r.r0 - r.rRoute) +
                         std::abs(r.a1 - r.a0) * r.rRoute * std::numbers::pi / 180 +
                         std::abs(r.rRoute - r.rTip);
    const QList<QPolygonF> dashes = lines[static_cast<size_t>(i)]->path.toSubpathPolygons();
    ASSERT_EQ(dashes.size(), static_cast<qsizetype>(std::ceil(total / 12)));
    // Where a point lies along the route: out along the first leg, round the arc, in along the
    // last leg.
    const QPointF c = render::toQt(r.center);
    const double leg0 = std::abs(r.r0 - r.rRoute);
    const double arc = std::abs(r.a1 - r.a0) * r.rRoute * std::numbers::pi / 180;
    const auto along = [&](QPointF p) {
      if (distanceToSegment(render::fromQt(p), r.p0(), r.p1()) < 1e-6) {
        return QLineF(render::toQt(r.p0()), p).length();
      }
      if (distanceToSegment(render::fromQt(p), r.p2(), r.p3()) < 1e-6) {
        return leg0 + arc + QLineF(render::toQt(r.p2()), p).length();
      }
      EXPECT_NEAR(QLineF(c, p).length(), r.rRoute, 1e-6) << "on the arc";
      return leg0 + std::abs(angleOf(r.center, render::fromQt(p)) - r.a0) * r.rRoute *
                        std::numbers::pi / 180;
    };
    for (qsizetype k = 0; k < dashes.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(along(dashes[k].first()), 12.0 * k, 1e-6);
      EXPECT_NEAR(along(dashes[k].last()), std::min(12.0 * k + 7, total), 1e-6);
    }
  }
  int halos = 0;
  for (const DrawnShape& shape : device->shapes()) {
    if (shape.stroked() && shape.pen.widthF() == 5) {
      ++halos;
      EXPECT_EQ(shape.subpaths(), 1) << "the halo is whole";
    }
  }
  EXPECT_EQ(halos, 1);

  // On an image the raster lays the same dashes: along the arc of the SS route, the pixels move
  // away from the picture without routes as they do where Qt strokes them. The route's label
  // stands on the arc about its middle, and text is drawn by other means on and off an image:
  // the probes keep clear of it.
  const QImage ours = paintedOnImage(s, false), qts = paintedOnImage(s, true);
  s.project.viewState.showDeps = false;
  const QImage none = paintedOnImage(s, false);
  const ArcDepRoute& ss = routes[0];
  int probes = 0, onDash = 0, differing = 0;
  const double labelHalf = 45 / ss.rRoute * 180 / std::numbers::pi;  // degrees either side
  for (double a = std::min(ss.a0, ss.a1) + 2; a < std::max(ss.a0, ss.a1) - 2; a += 0.25) {
    if (std::abs(a - ss.labelAngle) < labelHalf) continue;
    const QPointF p = s.at(ss.rRoute, a);
    const double theirs = distance(paint_probe::at(qts, p), paint_probe::at(none, p));
    const double mine = distance(paint_probe::at(ours, p), paint_probe::at(none, p));
    ++probes;
    onDash += theirs > 60;
    differing += std::abs(mine - theirs) > 100;
  }
  EXPECT_GT(onDash, probes / 4) << "dashes";
  EXPECT_LT(onDash, probes * 3 / 4) << "and gaps";
  ASSERT_GT(probes, 80);
  EXPECT_LT(differing, probes / 20) << "antialiasing at the dashes' ends apart";
}

TEST(CircularPainter, SlotBoundariesAreDashedAlikeOnImagesAndThroughQt) {
  // Lane 0 has two slots: the circle between them is dashed, 6 on and 5 off. On an image without
  // a clip the dashes are filled as ring sectors, elsewhere Qt strokes them; both give the same
  // dashes along the circle.
  CircularScene s;
  s.project = doc({act("A1", 250, 20, 0), act("A2", 300, 20, 0, 1)}, {{0, 2}});
  const CircularLayout layout = s.layout();
  const double r = layout.radiusFor(0, 0) + 0.5 * layout.pitch();
  const QImage ours = paintedOnImage(s, false), qts = paintedOnImage(s, true);
  // Along the circle, away from the bands: how far each point has moved from the ring's band
  // towards the dashes' colour.
  const QColor band = QColor::fromRgba(s.tokens.laneEven);
  const QColor dash = QColor::fromRgba(s.tokens.ringBorder);
  const double contrast = distance(band, dash);
  ASSERT_GT(contrast, 10);
  int on = 0, differing = 0, probes = 0;
  for (double a = 20; a < 220; a += 0.25) {
    const double mine = distance(paint_probe::at(ours, s.at(r, a)), band) / contrast;
    const double theirs = distance(paint_probe::at(qts, s.at(r, a)), band) / contrast;
    ++probes;
    on += theirs > 0.5;
    differing += std::abs(mine - theirs) > 0.25;
  }
  EXPECT_GT(on, probes / 4) << "the circle is dashed";
  EXPECT_LT(on, probes * 3 / 4) << "with gaps";
  ASSERT_GT(probes, 80);
  EXPECT_LT(differing, probes / 20) << "antialiasing at the dashes' ends apart";
}

// Painted on an image by a thread of Qt's pool, a turned label is set upright first and then
// turned as a picture; drawn with a clip the painter draws it turned directly. Both must put the
// same ink in the same place.
TEST(CircularPainter, TurnedLabelsOnImagesLandWhereTurnedTextDoes) {
  for (const double ratio : {1.0, 2.0}) {
    for (const double start : {10.0, 60.0, 150.0, 240.0}) {
      SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", from " << start);
      CircularScene s;
      s.project = doc({act("A1", start, 60, 3)});
      s.project.minLaneCount = 4;
      // Painted on an image without a clip, the label is laid as a turned picture.
      const QImage viaPicture = paintedOnImage(s, false, ratio),
                   direct = paintedOnImage(s, true, ratio);
      // The ink of the label: how far each pixel near it has moved from the band's own colour
      // towards the label's, inside the band: its edges, which blend it with the ring behind,
      // are drawn otherwise where the painter has a clip.
      const double r = s.layout().radiusFor(3), h = s.layout().ringWidth();
      const QPointF dial = render::toQt(s.layout().center()) * ratio;
      const QPointF centre = s.at(r, start + 30) * ratio;
      const QColor band = QColor::fromRgba(s.project.actions[0].color);
      const QColor text = QColor::fromRgba(s.tokens.onAction);
      const double tr = text.red() - band.red(), tg = text.green() - band.green(),
                   tb = text.blue() - band.blue();
      const double tt = tr * tr + tg * tg + tb * tb;
      const auto ink = [&](const QImage& image) {
        double sum = 0, sx = 0, sy = 0;
        for (int y = int(centre.y()) - 40 * int(ratio); y <= int(centre.y()) + 40 * int(ratio);
             ++y) {
          for (int x = int(centre.x()) - 40 * int(ratio); x <= int(centre.x()) + 40 * int(ratio);
               ++x) {
            const QPointF off = QPointF(x + 0.5, y + 0.5) - dial;
            if (std::abs(std::hypot(off.x(), off.y()) - r * ratio) > (h / 2 - 1.5) * ratio) {
              continue;
            }
            const QColor c = image.pixelColor(x, y);
            const double pr = c.red() - band.red(), pg = c.green() - band.green(),
                         pb = c.blue() - band.blue();
            const double f = (pr * tr + pg * tg + pb * tb) / tt;
            const double aside = std::hypot(pr - f * tr, pg - f * tg, pb - f * tb);
            const double w = aside < 30 ? std::clamp(f, 0.0, 1.0) : 0;
            sum += w;
            sx += w * x;
            sy += w * y;
          }
        }
        return std::tuple{sum, sx / sum, sy / sum};
      };
      const auto [a, ax, ay] = ink(viaPicture);
      const auto [b, bx, by] = ink(direct);
      // Qt places turned glyphs to whole pixels, the picture is smoothed: less than a pixel
      // apart, where a wrong scale or place would differ by far more.
      EXPECT_NEAR(a / b, 1.0, 0.2);
      EXPECT_LT(std::hypot(ax - bx, ay - by), 1.0 * ratio);
    }
  }
}

TEST(CircularPainter, LaneLabelsNumberTheDrawnLanesAtTheirFirstFreeAngle) {
  CircularScene s;
  // Lane 1 covers 262° to 278°, so its label moves on to 286°; lane 3 covers all ten places and
  // keeps 270°; lane 2 has two slots, its label between them.
  s.project =
      doc({act("A1", 260, 20, 1), act("A3", 230, 90, 3), act("A2", 10, 20, 2, 1)}, {{2, 2}});
  const CircularLayout layout = s.layout();
  const auto device = s.recorded();
  struct Expect {
    const char* text;
    double r, a;
  };
  const Expect expected[] = {
      {"L1", layout.radiusFor(0), 270},
      {"L2", layout.radiusFor(1), 286},
      {"L3", layout.radiusFor(2) + layout.pitch() / 2, 270},
      {"L4", layout.radiusFor(3), 270},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.text);
    const DrawnText* label = device->find(e.text);
    ASSERT_NE(label, nullptr);
    EXPECT_LT(distanceBetween(label->centre(), s.at(e.r, e.a)), kTextTol);
    EXPECT_EQ(label->color.rgba(), s.tokens.laneLabel);
  }
}

TEST(CircularPainter, TicksReadDegreesWithTheirTimesClearOfThem) {
  for (PhaseUnit unit : {PhaseUnit::deg, PhaseUnit::percent}) {
    CircularScene s;
    s.project = doc({act("A1", 10, 40, 0)});
    s.project.units.phaseUnit = unit;  // the ticks read degrees all the same
    const double T = s.layout().tickR();
    const auto device = s.recorded();
    for (int a = 0; a < 360; a += 30) {
      SCOPED_TRACE(a);
      const DrawnText* angle = device->find(QString::number(a) + "°");
      ASSERT_NE(angle, nullptr);
      EXPECT_LT(distanceBetween(angle->centre(), s.at(T + 34, a)), kTextTol);
      const bool quarter = a % 90 == 0;
      EXPECT_EQ(angle->color.rgba(), quarter ? s.tokens.accent : s.tokens.textMuted);
      EXPECT_EQ(angle->font.weight(), quarter ? QFont::Bold : QFont::Normal);
      // 2,400 ms a cycle in seconds: 30° is 0.2 s.
      const DrawnText* time = device->find(numfmt::fixedQ(a / 360.0 * 2.4, 1));
      ASSERT_NE(time, nullptr);
      const QPointF dir = s.at(1, a) - s.at(0, a);
      const double out = QPointF::dotProduct(time->centre() - s.at(0, a), dir);
      EXPECT_GE(out, T + 48 - kTextTol) << "at least 14 outside the angle";
      const QRectF box1(angle->centre() - QPointF(angle->width / 2, 5), QSizeF(angle->width, 10));
      const QRectF box2(time->centre() - QPointF(time->width / 2, 5), QSizeF(time->width, 10));
      EXPECT_FALSE(box1.intersects(box2));
    }
  }
}

TEST(CircularPainter, MarkerAndArrowSitAboveTheDialWhateverTheCycleDirection) {
  CircularScene s;
  s.project = doc({act("A1", 10, 40, 0)});
  s.project.cycle.direction = CycleDirection::ccw;
  s.project.cycle.origin = CycleOrigin::three;
  const CircularLayout layout = s.layout();
  const QPointF c = render::toQt(layout.center());
  const double T = layout.tickR();
  const auto device = s.recorded();
  const DrawnText* marker = device->find("0° · 12 点钟");
  ASSERT_NE(marker, nullptr);
  EXPECT_LT(distanceBetween(marker->centre(), c - QPointF(0, T + 98)), kTextTol);
  const DrawnText* arrow = device->find("顺时针 CW");
  ASSERT_NE(arrow, nullptr);
  EXPECT_LT(distanceBetween(arrow->centre(), s.at(T + 92, 42)), kTextTol);
  const QImage image = s.image();
  EXPECT_LE(distance(paint_probe::at(image, c - QPointF(0, T + 68 + 8)),
                     QColor::fromRgba(s.tokens.accent)),
            2)
      << "inside the marker's triangle";
}

TEST(CircularPainter, DependencyLabelNamesBothEndsAndMovesOutWhenTaken) {
  CircularScene s;
  s.project = doc({act("A1", 0, 40, 0),
                   act("A2", 60, 40, 1, -1, {Dependency{"A1", "A2", DepType::ss, 12.6, 0}}),
                   act("A3", 60, 40, 1, -1, {Dependency{"A1", "A3", DepType::ss, -10, 0}})});
  const CircularLayout layout = s.layout();
  const QList<ArcDepRoute> routes = buildArcDepRoutes(s.project, layout);
  ASSERT_EQ(routes.size(), 2);
  ASSERT_EQ(routes[0].labelR, routes[1].labelR);
  ASSERT_EQ(routes[0].labelAngle, routes[1].labelAngle);
  const auto device = s.recorded();
  const DrawnText* first = device->find("A1→A2 SS+13°");
  const DrawnText* second = device->find("A1→A3 SS+-10°");
  ASSERT_TRUE(first && second) << device->strings().join('|').toStdString();
  const double d = routes[0].labelR, a = routes[0].labelAngle;
  EXPECT_LT(distanceBetween(first->centre(), s.at(d, a)), kTextTol);
  // The boxes are 14.45 high and 1.5 is kept round each, so 14 further out or in along a ray 50°
  // off the vertical still overlaps; 28 out is the first radius that is clear.
  EXPECT_LT(distanceBetween(second->centre(), s.at(d + 28, a)), kTextTol);
  EXPECT_NEAR(second->rotation(), a, 1e-6);
}

TEST(CircularPainter, ChartWithoutLanesStillHasItsDialMarkerArrowAndTicks) {
  CircularScene s;
  s.project = doc({});
  const CircularLayout layout = s.layout();
  const double T = layout.tickR();
  const auto device = s.recorded();
  EXPECT_NE(device->find("0° · 12 点钟"), nullptr);
  EXPECT_NE(device->find("顺时针 CW"), nullptr);
  EXPECT_EQ(device->texts().size(), 2u + 12u + 12u);
  const QImage image = s.image();
  const auto px = [&](double r, double a) { return paint_probe::at(image, s.at(r, a)); };
  const QColor dial = QColor::fromRgba(s.tokens.dial);
  EXPECT_LE(distance(px(40, 45), dial), 1);
  EXPECT_LE(distance(px(70, 45), dial), 1) << "no ring background";
  EXPECT_LE(distance(px(T + 7, 47), dial), 1);
  EXPECT_LE(distance(px(T + 13, 47), QColor::fromRgba(s.tokens.canvas)), 1) << "off the disc";
}

TEST(CircularPainter, LabelWithNoFreeRadiusGoesSeventyInside) {
  // Six labels on one spot: the first five take the radii 28 apart, the sixth finds all ten of
  // its tries taken and goes to its radius - 70.
  QList<Action> actions{act("A1", 0, 40, 0)};
  for (int i = 2; i <= 7; ++i) {
    actions.append(
        act(QString("A%1").arg(i), 60, 40, 1, -1, {layout_docs::dep("A1", QString("A%1").arg(i))}));
  }
  CircularScene s;
  s.project = doc(actions);
  const QList<ArcDepRoute> routes = buildArcDepRoutes(s.project, s.layout());
  ASSERT_EQ(routes.size(), 6);
  const double d = routes[0].labelR, a = routes[0].labelAngle;
  const auto device = s.recorded();
  const double expected[] = {d, d + 28, d - 28, d + 56, d - 56, d - 70};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(routes[i].labelR, d);
    const DrawnText* label = device->find(QString("A1→A%1 FS").arg(i + 2));
    ASSERT_NE(label, nullptr);
    EXPECT_LT(distanceBetween(label->centre(), s.at(expected[i], a)), kTextTol);
  }
}

TEST(CircularPainter, SelectedCriticalRouteKeepsItsTypeHaloUnderTheAccentLine) {
  CircularScene s;
  s.project = doc({act("A1", 0, 40, 0),
                   act("A2", 90, 40, 1, -1, {layout_docs::dep("A1", "A2", DepType::ff)}),
                   act("A3", 200, 40, 1, -1, {layout_docs::dep("A1", "A3")})});
  s.criticalDeps = {"A1->A2", "A1->A3"};
  s.drag.selectedDep = "A1->A2";
  const auto device = s.recorded();
  const auto stroked = [&](const QColor& colour, double width) {
    int n = 0;
    for (const DrawnShape& shape : device->shapes()) {
      if (shape.stroked() && shape.pen.color() == colour &&
          std::abs(shape.pen.widthF() - width) < 1e-9) {
        ++n;
      }
    }
    return n;
  };
  EXPECT_EQ(stroked(withAlpha(s.tokens.depSs, 0.2), 5), 1);
  EXPECT_EQ(stroked(QColor::fromRgba(s.tokens.accent), 2.2), 1);
  EXPECT_EQ(stroked(withAlpha(s.tokens.depFs, 0.2), 5), 1);
  EXPECT_EQ(stroked(QColor::fromRgba(s.tokens.depFs), 1.2), 1) << "critical, not selected";
}

TEST(CircularPainter, BandsOfHalfADegreeOrLessAreFourCornersAndLongerOnesAreRounded) {
  struct Case {
    double duration;
    bool curved;
    int corners;  // of the outline without curves, the closing point counted again
  };
  // A band of duration 0 has its two ends on one radius: what is left is a line out and back.
  for (const Case c :
       {Case{0, false, 3}, Case{0.5, false, 5}, Case{0.6, true, 0}, Case{40, true, 0}}) {
    SCOPED_TRACE(c.duration);
    CircularScene s;
    s.project = doc({coloured(act("A1", 100, c.duration, 0), 0xFFE04040)});
    const auto device = s.recorded();
    const DrawnShape* band = nullptr;
    for (const DrawnShape& shape : device->shapes()) {
      if (shape.filled() && shape.brush.color() == QColor(0xE0, 0x40, 0x40)) band = &shape;
    }
    ASSERT_NE(band, nullptr);
    bool curves = false;
    for (int i = 0; i < band->path.elementCount(); ++i) {
      curves = curves || band->path.elementAt(i).isCurveTo();
    }
    EXPECT_EQ(curves, c.curved);
    if (!c.curved) {
      EXPECT_EQ(band->path.toSubpathPolygons().front().size(), c.corners);
    }
  }
}

// --- Reach of a paint ----------------------------------------------------------------------------

TEST(CircularPainter, HugeCanvasesAndZoomsStillEndWithFewDashes) {
  struct Case {
    const char* what;
    QSizeF size;
    double scale;
    QPointF pan;
  };
  const Case cases[] = {
      {"a canvas a billion pixels wide", {1e9, 1e9}, 1, {0, 0}},
      {"zoomed out a millionfold", {1920, 1080}, 1e-6, {0, 0}},
      {"zoomed in a millionfold on a ring", {1920, 1080}, 1e6, {-960e6, -500e6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CircularScene s;
    s.project = doc({act("A1", 10, 40, 0, 0), act("A2", 100, 40, 0, 1)}, {{0, 3}});
    s.project.phaseZones = defaultPhaseZones();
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
