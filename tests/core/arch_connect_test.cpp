// Connectors drawn by hand and dragged by their ends, corners and segments: the connector a path
// makes, what a press picks, where a drag snaps and what its release records.
#include "arch/arch_connect.h"

#include <gtest/gtest.h>

#include "arch/arch_recognizer.h"
#include "arch/arch_routing.h"
#include "pen_strokes.h"
#include "state/app_controller.h"
#include "support/manual_scheduler.h"

using geom::Point;
using geom::Rect;

namespace {

ArchShape box(const QString& id, double l, double t, double r, double b,
              const QString& layer = QStringLiteral("L0")) {
  ArchShape s;
  s.id = id;
  s.rect = Rect::fromLTRB(l, t, r, b);
  s.layerId = layer;
  return s;
}

ArchConnector wire(const QString& id, std::optional<QString> from, Point fromPt,
                   std::optional<QString> to, Point toPt, ArchPoints mids = {}) {
  ArchConnector c;
  c.id = id;
  c.fromId = std::move(from);
  c.from = fromPt;
  c.toId = std::move(to);
  c.to = toPt;
  c.mids = std::move(mids);
  c.route = ArchRoute::ortho;
  c.layerId = QStringLiteral("L0");
  return c;
}

ArchLayer layer(const QString& id, bool visible, bool locked) {
  return ArchLayer{id, id, 0xFF34D399, visible, locked};
}

// Two boxes side by side, a hidden one and a locked one further down.
ArchDoc twoBoxes() {
  ArchDoc d;
  d.layers = {ArchLayer::defaultLayer(), layer("HID", false, false), layer("LCK", true, true)};
  d.shapes = {box("S1", 0, 0, 100, 60), box("S2", 200, 0, 300, 60),
              box("S3", 400, 300, 500, 360, "HID"), box("S4", 600, 300, 700, 360, "LCK")};
  return d;
}

}  // namespace

// --- drawing -------------------------------------------------------------------------------------

TEST(ArchConnectDraw, PathsTooShortOrWithEndsTooCloseAddNothing) {
  ArchDoc doc = twoBoxes();
  doc.shapes.append(box("S5", 100, 100, 300, 200));
  struct Case {
    const char* what;
    ArchPoints path;
  };
  const Case cases[] = {
      {"one point", {{500, 500}}},
      {"11.9 long", {{500, 500}, {511.9, 500}}},
      // Both ends land on the top edge of S5, 11 apart.
      {"ends 11 apart on one outline", {{110, 104}, {115.5, 108}, {121, 104}}},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(archConnectorFromTrajectory(doc, c.path, std::nullopt)) << c.what;
}

TEST(ArchConnectDraw, AStraightPathBetweenTwoShapesAttachesToBothOutlines) {
  const ArchDoc doc = twoBoxes();
  const auto c = archConnectorFromTrajectory(doc, pen::along({{50, 45}, {250, 45}}), "S1");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->id, "C1");
  EXPECT_EQ(c->fromId, "S1");
  EXPECT_EQ(c->toId, "S2");
  // Both ends lie nearer the bottom edges, but the path crosses the facing sides: it stays one
  // straight segment where it crossed them, not a loop under both boxes.
  EXPECT_EQ(c->from, (Point{100, 45}));
  EXPECT_EQ(c->to, (Point{200, 45}));
  EXPECT_TRUE(c->label.isEmpty());
  EXPECT_FALSE(c->dashed);
  EXPECT_EQ(c->color, 0xFF7C8DA6u);
  EXPECT_EQ(c->route, ArchRoute::ortho);
  EXPECT_TRUE(c->mids.isEmpty());
  EXPECT_TRUE(c->layerId.isEmpty());

  // The controller puts it on the active layer as one step.
  ManualScheduler clock;
  AppController ctl(&clock);
  ArchDoc withLayer = doc;
  withLayer.activeLayerId = QStringLiteral("LCK");
  ctl.loadArchDoc(withLayer, QStringLiteral("/d/a.arch.json"));
  ctl.addArchConnector(*c);
  ASSERT_EQ(ctl.project().arch.connectors.size(), 1);
  EXPECT_EQ(ctl.project().arch.connectors[0].layerId, "LCK");
  EXPECT_EQ(ctl.status(), QStringLiteral("新增连线"));
  EXPECT_EQ(ctl.undoStack().size(), 1);
}

TEST(ArchConnectDraw, FreeEndsFollowTheGridAndTheShapesUnderTheEndsDecide) {
  struct Case {
    const char* what;
    bool empty;  // no shapes at all
    ArchPoints path;
    std::optional<QString> pressed;
    std::optional<QString> fromId;
    Point from;
    std::optional<QString> toId;
    Point to;
  };
  const Case cases[] = {
      {"free ends on the grid",
       true,
       pen::along({{13, 27}, {113, 27}}),
       std::nullopt,
       std::nullopt,
       {20, 20},
       std::nullopt,
       {120, 20}},
      // The press began on S2 even though the simplified path starts beside it.
      {"the pressed shape wins",
       false,
       pen::along({{250, 90}, {250, 250}}),
       "S2",
       "S2",
       {250, 60},
       std::nullopt,
       {260, 260}},
      {"a hidden shape is not attached",
       false,
       pen::along({{420, 200}, {420, 330}}),
       std::nullopt,
       std::nullopt,
       {420, 200},
       std::nullopt,
       {420, 340}},
      {"a locked shape is",
       false,
       pen::along({{620, 200}, {620, 305}}),
       std::nullopt,
       std::nullopt,
       {620, 200},
       "S4",
       {620, 300}},
  };
  for (const Case& c : cases) {
    const auto w = archConnectorFromTrajectory(c.empty ? ArchDoc{} : twoBoxes(), c.path, c.pressed);
    ASSERT_TRUE(w) << c.what;
    EXPECT_EQ(w->fromId, c.fromId) << c.what;
    EXPECT_EQ(w->from, c.from) << c.what;
    EXPECT_EQ(w->toId, c.toId) << c.what;
    EXPECT_EQ(w->to, c.to) << c.what;
  }
}

TEST(ArchConnectDraw, AnLShapedPathKeepsItsCornerAsABendPoint) {
  ArchDoc doc;
  doc.gridSnap = false;
  const auto c =
      archConnectorFromTrajectory(doc, pen::along({{100, 100}, {300, 102}, {302, 300}}), {});
  ASSERT_TRUE(c);
  EXPECT_EQ(c->from, (Point{100, 101}));
  EXPECT_EQ(c->to, (Point{301, 300}));
  EXPECT_EQ(c->mids, (ArchPoints{{301, 101}}));
}

namespace {

qsizetype bendsOf(const ArchDoc& doc, const ArchConnector& c) {
  ArchDoc with = doc;
  with.connectors.append(c);
  return archConnectorGeometry(with, c).points.size() - 2;
}

}  // namespace

TEST(ArchConnectDraw, StrokesFromShapeToShapeTakeTheFewestBendsThenTheShortestRoute) {
  // A control cabinet: a frame with a supply, a controller and three drives inside, a motor
  // below and a panel beside it; strokes drawn from the middle of one shape to the middle of
  // another, as a person draws them.
  ArchDoc doc;
  doc.gridSnap = false;
  doc.shapes = {box("F", 0, 0, 900, 500),      box("PS", 40, 40, 200, 120),
                box("PLC", 300, 40, 500, 120), box("D1", 40, 260, 180, 340),
                box("D2", 300, 260, 440, 340), box("D3", 560, 260, 700, 340),
                box("M", 300, 600, 440, 680),  box("HMI", 1000, 40, 1120, 120)};
  const auto centre = [&](const char* id) {
    return doc.shapeById(QString::fromLatin1(id))->rect.center();
  };
  const struct {
    const char* from;
    const char* to;
    qsizetype bends;  // the fewest any route between them can have
  } strokes[] = {
      {"PS", "PLC", 0}, {"PLC", "HMI", 0}, {"PS", "D1", 0},  {"PLC", "D2", 0},
      {"D1", "D2", 0},  {"D2", "D3", 0},   {"D2", "M", 0},   {"PLC", "D3", 1},
      {"PS", "D2", 1},  {"D3", "M", 1},    {"PLC", "D1", 1},
  };
  qsizetype total = 0;
  for (const auto& s : strokes) {
    SCOPED_TRACE(std::string(s.from) + " to " + s.to);
    // Started on the shape the press went down on, although the frame lies under it too.
    const auto c = archConnectorFromTrajectory(doc, pen::along({centre(s.from), centre(s.to)}),
                                               QString::fromLatin1(s.from));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->fromId, QString::fromLatin1(s.from));
    EXPECT_EQ(c->toId, QString::fromLatin1(s.to));
    const qsizetype bends = bendsOf(doc, *c);
    EXPECT_EQ(bends, s.bends);
    total += bends;
    doc.connectors.append(*c);
  }
  EXPECT_EQ(total, 4);
}

TEST(ArchConnectDraw, ADeliberateBendStaysWhenNoRouteHasFewer) {
  // From the right side of A down into the top of B: one bend, as drawn.
  ArchDoc doc;
  doc.gridSnap = false;
  doc.shapes = {box("A", 0, 0, 100, 60), box("B", 300, 200, 400, 260)};
  const auto c =
      archConnectorFromTrajectory(doc, pen::along({{90, 30}, {350, 32}, {352, 210}}), "A");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->from, (Point{100, 31}));
  EXPECT_EQ(c->to, (Point{351, 200}));
  EXPECT_EQ(c->mids, (ArchPoints{{351, 31}}));
  EXPECT_EQ(bendsOf(doc, *c), 1);
}

TEST(ArchConnectDraw, AStrokeThatEndsInAShapeEndsOnItThoughItsHookIsTrimmed) {
  // The pen ran along above B and hooked down into it as it lifted: the stroke is recognised
  // as a straight line without the hook, whose end lies 7 above B, but the stroke ended in B.
  ArchDoc doc;
  doc.gridSnap = false;
  doc.shapes = {box("A", 0, 0, 100, 60), box("B", 300, 48, 400, 108)};
  const ArchPoints path = pen::along({{50, 30}, {350, 30}, {352, 52}});
  const auto line = recognizeArchStroke(path);
  ASSERT_TRUE(line && line->type == ArchShapeType::line && line->b);
  ASSERT_LT(line->b->y, 48 - 6);
  const auto c = archConnectorFromTrajectory(doc, path, "A");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->toId, QStringLiteral("B"));
  ArchDoc with = doc;
  with.connectors.append(*c);
  const ArchPoints r = archConnectorGeometry(with, *c).points;
  ASSERT_GE(r.size(), 2);
  // Into the top of B from above, its arrow pointing down into it.
  EXPECT_EQ(r.last().y, 48);
  EXPECT_EQ(r[r.size() - 2].x, r.last().x);
  EXPECT_LT(r[r.size() - 2].y, 48);
}

// --- snapping ------------------------------------------------------------------------------------

TEST(ArchConnectSnap, DraggedPointsAlignToTheFirstNearestCandidateElseToTheGrid) {
  ArchDoc doc;
  doc.layers = {ArchLayer::defaultLayer(), layer("HID", false, false), layer("LCK", true, true)};
  doc.shapes = {box("A", 100, 100, 200, 160), box("H", 30, 700, 60, 720, "HID"),
                box("L", 900, 800, 940, 820, "LCK")};
  // Another connector whose route runs up x = 104 and along y = 640.
  doc.connectors = {wire("C9", std::nullopt, {104, 400}, std::nullopt, {300, 640})};
  const ArchConnector dragged =
      wire("C1", std::nullopt, {0, 0}, std::nullopt, {50, 50}, {{108, 500}, {590.5, 500}});

  struct Case {
    const char* what;
    Point at;
    double zoom;
    arch::ConnSnap expect;
  };
  const Case cases[] = {
      {"a shape's centre, y on the grid", {148, 293}, 1, {150, std::nullopt, 150, 300}},
      {"the sheet's centre both ways", {596, 419}, 1, {594.5, 420.5, 594.5, 420.5}},
      {"shape edge before a route point at the same distance",
       {102, 293},
       1,
       {100, std::nullopt, 100, 300}},
      {"route point before an own bend point", {106, 293}, 1, {104, std::nullopt, 104, 300}},
      {"own bend point before the sheet's centre",
       {592.5, 293},
       1,
       {590.5, std::nullopt, 590.5, 300}},
      {"a route's y", {700, 637}, 1, {std::nullopt, 640, 700, 640}},
      {"a hidden shape is no candidate", {45, 713}, 1, {std::nullopt, std::nullopt, 40, 720}},
      {"a locked shape is", {943, 893}, 1, {940, std::nullopt, 940, 900}},
      {"6 px at zoom 2 are 3 world units", {152.9, 300}, 2, {150, std::nullopt, 150, 300}},
      {"beyond them", {153.1, 300}, 2, {std::nullopt, std::nullopt, 160, 300}},
  };
  for (const Case& c : cases) {
    doc.zoom = c.zoom;
    EXPECT_EQ(arch::_snapConnCoord(doc, c.at, dragged), c.expect) << c.what;
  }

  doc.zoom = 1;
  // One axis only: the other keeps the pointer's coordinate, grid or not.
  EXPECT_EQ(arch::_snapConnCoord(doc, {148, 293}, dragged, /*onlyX=*/true),
            (arch::ConnSnap{150, std::nullopt, 150, 293}));
  EXPECT_EQ(arch::_snapConnCoord(doc, {148, 293}, dragged, false, /*onlyY=*/true),
            (arch::ConnSnap{std::nullopt, std::nullopt, 148, 300}));
}

// --- handles and drags ---------------------------------------------------------------------------

namespace {

// S1 -> S2 straight across, selected.
ArchDoc wired() {
  ArchDoc d = twoBoxes();
  d.connectors = {wire("C1", "S1", {50, 30}, "S2", {250, 30})};
  return d;
}

}  // namespace

TEST(ArchConnectHandles, ThePressPicksAnEndACornerOrASegmentOfTheSelectedConnectorOnly) {
  ArchDoc doc = wired();
  const ArchPoints route = archConnectorGeometry(doc, doc.connectors[0]).points;
  ASSERT_EQ(route, (ArchPoints{{100, 30}, {200, 30}}));

  auto end = archPickConnectorHandle(doc, {"C1"}, {195, 36}, false);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->mode, ArchConnDragMode::endpoint);
  EXPECT_EQ(end->connEndIndex, 1);
  EXPECT_FALSE(end->previewConnector);

  auto segment = archPickConnectorHandle(doc, {"C1"}, {150, 38}, false);
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->mode, ArchConnDragMode::segment);
  // A straight route gets a middle segment across it at the press.
  EXPECT_EQ(segment->connDrag.mids, (ArchPoints{{150, 30}, {150, 30}}));
  EXPECT_EQ(segment->connSegAxis, 'x');
  EXPECT_EQ(segment->connSegCoord, 150);

  EXPECT_FALSE(archPickConnectorHandle(doc, {"C1"}, {150, 40}, false));  // 10 px off the route
  EXPECT_TRUE(archPickConnectorHandle(doc, {"C1"}, {150, 40}, true));    // a finger reaches
  EXPECT_FALSE(archPickConnectorHandle(doc, {"C1", "S1"}, {150, 30}, false));
  EXPECT_FALSE(archPickConnectorHandle(doc, {"S1"}, {150, 30}, false));

  doc.connectors[0].layerId = QStringLiteral("LCK");
  EXPECT_FALSE(archPickConnectorHandle(doc, {"C1"}, {150, 30}, false));
  doc.connectors[0].layerId = QStringLiteral("HID");
  EXPECT_FALSE(archPickConnectorHandle(doc, {"C1"}, {150, 30}, false));
}

TEST(ArchConnectHandles, ACornerDragWorksOnTheExplicitBendPointsWithoutTheStubs) {
  ArchDoc doc = twoBoxes();
  doc.gridSnap = false;
  // From S1's right side down to a free end, with one bend point of the user's.
  doc.connectors = {wire("C1", "S1", {100, 30}, std::nullopt, {400, 200}, {{250, 30}, {250, 200}})};
  const ArchPoints route = archConnectorGeometry(doc, doc.connectors[0]).points;
  ASSERT_EQ(route, (ArchPoints{{100, 30}, {250, 30}, {250, 200}, {400, 200}}));

  const auto corner = archPickConnectorHandle(doc, {"C1"}, {252, 198}, false);
  ASSERT_TRUE(corner);
  EXPECT_EQ(corner->mode, ArchConnDragMode::corner);
  EXPECT_EQ(corner->connDrag.mids, (ArchPoints{{250, 30}, {250, 200}}));
  EXPECT_EQ(corner->connCornerIndex, 1);

  const ArchConnDrag moved = archConnDragMove(*corner, doc, {320, 240});
  EXPECT_EQ(moved.previewConnector->mids, (ArchPoints{{250, 30}, {320, 240}}));
  // Near the sheet's centre both ways, with both guides.
  const ArchConnDrag centred = archConnDragMove(*corner, doc, {596, 419});
  EXPECT_EQ(centred.previewConnector->mids, (ArchPoints{{250, 30}, {594.5, 420.5}}));
  EXPECT_EQ(centred.guideXs, QList<double>{594.5});
  EXPECT_EQ(centred.guideYs, QList<double>{420.5});
  const auto commit = archConnDragRelease(moved);
  ASSERT_TRUE(commit);
  EXPECT_EQ(commit->status, QStringLiteral("编辑连线折点"));
  // Every move starts again from the connector as pressed.
  EXPECT_EQ(archConnDragMove(moved, doc, {330, 250}).previewConnector->mids,
            (ArchPoints{{250, 30}, {330, 250}}));
  // The route leaves S1 straight into the user's first bend point, which is a corner too.
  const auto first = archPickConnectorHandle(doc, {"C1"}, {250, 30}, false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->mode, ArchConnDragMode::corner);
  EXPECT_EQ(first->connCornerIndex, 0);
  // Where the stub stands by itself, it is no corner: pressing it drags its segment.
  doc.connectors[0].mids = {{114, 100}, {400, 100}};
  ASSERT_EQ(archConnectorGeometry(doc, doc.connectors[0]).points[1], (Point{114, 30}));
  const auto stub = archPickConnectorHandle(doc, {"C1"}, {114, 30}, false);
  ASSERT_TRUE(stub);
  EXPECT_EQ(stub->mode, ArchConnDragMode::segment);
  const auto bend = archPickConnectorHandle(doc, {"C1"}, {114, 100}, false);
  ASSERT_TRUE(bend);
  EXPECT_EQ(bend->mode, ArchConnDragMode::corner);
  EXPECT_EQ(bend->connDrag.mids, (ArchPoints{{114, 100}, {400, 100}}));
  EXPECT_EQ(bend->connCornerIndex, 0);

  // An index outside the bend points leaves them as they are.
  ArchConnDrag outside = *corner;
  outside.connCornerIndex = 5;
  EXPECT_EQ(archConnDragMove(outside, doc, {1, 1}).previewConnector->mids, corner->connDrag.mids);
}

TEST(ArchConnectHandles, ASegmentDragMovesTheBendPointsOnItsCoordinate) {
  ArchDoc doc;
  doc.gridSnap = false;
  ArchConnDrag d;
  d.connDrag = wire("C1", std::nullopt, {0, 0}, std::nullopt, {400, 400},
                    {{100, 50}, {100.7, 80}, {101, 90}});
  d.mode = ArchConnDragMode::segment;
  d.connSegAxis = 'x';
  d.connSegCoord = 100;
  const ArchConnDrag moved = archConnDragMove(d, doc, {130, 61});
  EXPECT_EQ(moved.previewConnector->mids, (ArchPoints{{130, 50}, {130, 80}, {101, 90}}));
  EXPECT_TRUE(moved.guideXs.isEmpty());
  EXPECT_TRUE(moved.guideYs.isEmpty());
}

TEST(ArchConnectHandles, ReleasesRecordOneStepWithTheStatusOfTheDrag) {
  ManualScheduler clock;
  AppController ctl(&clock);
  auto load = [&] {
    ctl.loadArchDoc(wired(), QStringLiteral("/d/a.arch.json"));
    ctl.selectArch(QStringLiteral("C1"));
  };
  auto doc = [&]() -> const ArchDoc& { return ctl.project().arch; };
  auto release = [&](const std::optional<ArchConnDrag>& d) {
    if (const auto commit = archConnDragRelease(*d))
      ctl.updateArchConnector(commit->connector, commit->status);
  };

  // An end pressed and released without moving records nothing.
  load();
  release(archPickConnectorHandle(doc(), ctl.archSelection(), {200, 30}, false));
  EXPECT_EQ(ctl.undoStack().size(), 0);

  // A segment pressed and released without moving records its explicit bend points.
  load();
  release(archPickConnectorHandle(doc(), ctl.archSelection(), {150, 30}, false));
  EXPECT_EQ(ctl.undoStack().size(), 1);
  EXPECT_EQ(ctl.status(), QStringLiteral("拖动连线路径"));
  EXPECT_EQ(doc().connectors[0].mids, (ArchPoints{{150, 30}, {150, 30}}));

  struct Case {
    const char* what;
    Point to;
    std::optional<QString> toId;
    Point end;
    const char* status;
  };
  const Case cases[] = {
      {"into free space", {260, 180}, std::nullopt, {260, 180}, "连线端点：已脱离（自由端点）"},
      {"onto a locked shape", {650, 292}, "S4", {650, 300}, "连线端点：已吸附到图形"},
      {"over a hidden shape", {450, 345}, std::nullopt, {460, 340}, "连线端点：已脱离（自由端点）"},
  };
  for (const Case& c : cases) {
    load();
    auto d = archPickConnectorHandle(doc(), ctl.archSelection(), {200, 30}, false);
    ASSERT_TRUE(d) << c.what;
    d = archConnDragMove(*d, doc(), c.to);
    release(d);
    EXPECT_EQ(ctl.undoStack().size(), 1) << c.what;
    EXPECT_EQ(ctl.status(), QString::fromUtf8(c.status)) << c.what;
    const ArchConnector& w = doc().connectors[0];
    EXPECT_EQ(w.toId, c.toId) << c.what;
    EXPECT_EQ(w.to, c.end) << c.what;
    EXPECT_EQ(w.fromId, "S1") << c.what;
  }
}
