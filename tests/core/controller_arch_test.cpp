// The controller's architecture editing: tool options, selection, adding, changing and removing
// items, z-order, alignment and distribution, recognition requests and the eraser.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "arch_controller_fixture.h"

namespace {

using ArchOptions = ArchControllerTest;
using ArchSelection = ArchControllerTest;
using ArchItems = ArchControllerTest;
using ArchAlignment = ArchControllerTest;
using ArchRecognitionOps = ArchControllerTest;

// --- tool options --------------------------------------------------------------------------------

TEST_F(ArchOptions, EachOptionActsOnceWithItsTextAndNeverTouchesTheDocument) {
  // Options outlive loadArch, so each row must ask for a value that differs from what the rows
  // before it left. The order counts as well: the polar row expects the initial step of 15 in its
  // text, so it has to come before the row that sets 30.
  struct Case {
    const char* name;
    std::function<void(AppController&)> set;
    QString status;
  } cases[] = {
      {"pen", [](AppController& c) { c.setArchTool(ArchTool::pen); },
       QStringLiteral("工具：手绘（松手自动识别）")},
      {"connect", [](AppController& c) { c.setArchTool(ArchTool::connect); },
       QStringLiteral("工具：连线（拖到图形自动吸附）")},
      {"eraser", [](AppController& c) { c.setArchTool(ArchTool::eraser); },
       QStringLiteral("工具：橡皮（拖过图形 / 墨迹 / 连线即擦除）")},
      {"ortho on", [](AppController& c) { c.setArchOrtho(true); },
       QStringLiteral("正交：开（移动约束水平 / 垂直）")},
      {"polar on", [](AppController& c) { c.setArchPolar(true); },
       QStringLiteral("极轴：开（15° 倍数吸附）")},
      {"rulers off", [](AppController& c) { c.setArchRulers(false); },
       QStringLiteral("标尺：隐藏")},
      {"manual recognition", [](AppController& c) { c.setArchAutoRecognize(false); },
       QStringLiteral("手绘：手动确认识别（画完点顶部「识别」按钮）")},
      {"polar step", [](AppController& c) { c.setArchPolarDeg(30); },
       QStringLiteral("极轴角度：30°")},
  };
  for (const Case& k : cases) {
    loadArch(sample());
    const ArchDoc before = arch();
    k.set(c);
    EXPECT_EQ(c.status(), k.status) << k.name;
    EXPECT_EQ(notified, 1) << k.name;
    k.set(c);  // the same value again
    EXPECT_EQ(notified, 1) << k.name << ": an unchanged option does nothing";
    EXPECT_FALSE(c.dirty()) << k.name;
    EXPECT_FALSE(c.canUndo()) << k.name;
    EXPECT_EQ(arch(), before) << k.name;
  }
}

// Each option is first moved to its other value, because asking for the current one does nothing
// and would leave an older text in the status.
TEST_F(ArchOptions, OptionsSwitchBackWithTheirOffTexts) {
  c.setArchOrtho(true);
  c.setArchOrtho(false);
  EXPECT_EQ(c.status(), QStringLiteral("正交：关"));
  c.setArchPolar(true);
  c.setArchPolar(false);
  EXPECT_EQ(c.status(), QStringLiteral("极轴：关"));
  c.setArchRulers(false);
  c.setArchRulers(true);
  EXPECT_EQ(c.status(), QStringLiteral("标尺：显示"));
  c.setArchAutoRecognize(false);
  c.setArchAutoRecognize(true);
  EXPECT_EQ(c.status(), QStringLiteral("手绘：松手自动识别"));
  c.setArchTool(ArchTool::pen);
  c.setArchTool(ArchTool::select);
  EXPECT_EQ(c.status(), QStringLiteral("工具：选择"));
}

TEST_F(ArchOptions, PolarStepIsLimitedAndWrittenWithoutNeedlessDecimals) {
  struct Case {
    double deg;
    double stored;
    QString status;
  } cases[] = {
      {200, 90, QStringLiteral("极轴角度：90°")},
      {0, 1, QStringLiteral("极轴角度：1°")},
      {7.5, 7.5, QStringLiteral("极轴角度：7.5°")},
  };
  for (const Case& k : cases) {
    // A new controller for each row, since the step is an option that lasts. It is held between 1
    // and 90: 200 becomes 90 and 0 becomes 1, and the status shows the limited value, not the one
    // asked for.
    AppController fresh;
    fresh.setArchPolarDeg(k.deg);
    EXPECT_EQ(fresh.archPolarDeg(), k.stored) << k.deg;
    EXPECT_EQ(fresh.status(), k.status) << k.deg;
  }

  // The same step is written in two ways: the text for the angle keeps 7.5, while the text for
  // switching the mode on rounds it to 8. Only the text is rounded, the stored step stays 7.5.
  c.setArchPolarDeg(7.5);
  c.setArchPolar(true);
  EXPECT_EQ(c.status(), QStringLiteral("极轴：开（8° 倍数吸附）")) << "a whole number here";

  notified = 0;
  // A NaN compares unequal to everything, itself included, so a check for an unchanged value alone
  // would let it through. It has to be turned away separately.
  c.setArchPolarDeg(std::nan(""));
  c.setArchPolarDeg(7.5);
  EXPECT_EQ(notified, 0) << "neither a NaN nor the current step changes anything";
  EXPECT_EQ(c.archPolarDeg(), 7.5);
}

TEST_F(ArchOptions, ColourRecoloursSelectedShapesAsOneStep) {
  ArchDoc d = sample();
  d.shapes.append(rect("T1", 0, 100, 80, 20, ArchShapeType::text));
  d.shapes.last().fill = 0;
  loadArch(d);
  // The selection mixes all kinds on purpose: only T1 and S1 are shapes, so K1 and C1 must come
  // out unchanged although they are selected.
  c.selectArchIds({"T1", "S1", "K1", "C1"});
  notified = 0;

  c.setArchColor(0xFF112233);
  EXPECT_EQ(c.archColor(), 0xFF112233u);
  EXPECT_EQ(shape("S1").stroke, 0xFF112233u);
  // The fill takes the red, green and blue of the new colour with an alpha of 0x26, so 0xFF112233
  // gives 0x26112233. The outline keeps the colour as passed.
  EXPECT_EQ(shape("S1").fill, 0x26112233u);
  EXPECT_EQ(shape("T1").stroke, 0xFF112233u);
  EXPECT_EQ(shape("T1").fill, 0u) << "text keeps no box";
  EXPECT_EQ(shape("S2").stroke, sample().shapes[1].stroke) << "not selected";
  EXPECT_EQ(arch().strokes, sample().strokes) << "ink is not recoloured";
  EXPECT_EQ(arch().connectors, sample().connectors) << "connectors are not recoloured";
  EXPECT_EQ(c.status(), QStringLiteral("已更新颜色"));
  EXPECT_EQ(c.undoStack().size(), 1);
  EXPECT_TRUE(c.dirty());
  EXPECT_EQ(notified, 1);
}

// With only ink selected there is nothing to recolour, so the call ends after setting the pen.
// That still notifies, since the pen colour changed, but the document, the history and the status
// stay as they were.
TEST_F(ArchOptions, ColourWithoutSelectedShapesOnlyChangesThePen) {
  loadArch(sample());
  c.selectArch("K1");
  const QString status = c.status();
  notified = 0;
  c.setArchColor(0xFF112233);
  EXPECT_EQ(c.archColor(), 0xFF112233u);
  EXPECT_EQ(arch(), sample());
  EXPECT_FALSE(c.canUndo());
  EXPECT_FALSE(c.dirty());
  EXPECT_EQ(c.status(), status);
  EXPECT_EQ(notified, 1);
}

// --- selection -----------------------------------------------------------------------------------

TEST_F(ArchSelection, SelectReplacesTogglesAndEmptiesNotifyingOnlyOnChange) {
  // The steps build on one another and the counts are running totals. Without toggle the id
  // replaces the selection. With toggle a missing id goes to the end and a present one is taken
  // out, so S1 leaves S2 and K1 in their order. No id empties the selection whatever toggle says,
  // and an empty one is not notified again.
  loadArch(sample());
  struct Step {
    std::optional<QString> id;
    bool toggle;
    QStringList expected;
    int notifications;  // running total
  } steps[] = {
      {"S1", false, {"S1"}, 1},      {"S1", false, {"S1"}, 1},  // unchanged
      {"S2", true, {"S1", "S2"}, 2}, {"K1", true, {"S1", "S2", "K1"}, 3},
      {"S1", true, {"S2", "K1"}, 4}, {"C1", false, {"C1"}, 5},
      {std::nullopt, false, {}, 6},  {std::nullopt, true, {}, 6},  // already empty
  };
  for (const Step& s : steps) {
    c.selectArch(s.id, {.toggle = s.toggle});
    EXPECT_EQ(c.archSelection(), s.expected) << s.id.value_or("none").toStdString();
    EXPECT_EQ(notified, s.notifications) << s.id.value_or("none").toStdString();
  }
  EXPECT_FALSE(c.dirty());
  EXPECT_FALSE(c.canUndo());
}

TEST_F(ArchSelection, SelectIdsComparesOrderAndSelectAllTakesShapesConnectorsThenInk) {
  loadArch(sample());
  c.selectArchIds({"S2", "S1"});
  c.selectArchIds({"S2", "S1"});
  EXPECT_EQ(notified, 1);
  c.selectArchIds({"S1", "S2"});
  EXPECT_EQ(notified, 2) << "another order is another selection";
  // The single selected id is the first of the list, which is why the order of the ids counts as a
  // difference and is notified.
  EXPECT_EQ(c.archSelId(), QStringLiteral("S1"));

  c.selectAllArch();
  EXPECT_EQ(c.archSelection(), (QStringList{"S1", "S2", "S3", "C1", "K1"}));
  // The list built the second time is equal to the selection already there, so the total stays at
  // 3: one for each new order and one for selecting all.
  c.selectAllArch();
  EXPECT_EQ(notified, 3);

  c.selectArch(std::nullopt);
  EXPECT_EQ(c.archSelId(), std::nullopt);
}

// --- adding and changing items -------------------------------------------------------------------

TEST_F(ArchItems, NewItemsWithoutALayerJoinTheActiveLayerOneStepEach) {
  ArchDoc d = sample();
  d.activeLayerId = QStringLiteral("LY2");
  loadArch(d);

  ArchShape s = rect("S9", 0, 0, 10, 10, ArchShapeType::cylinder);
  // The layer has to be cleared by hand, because the rect helper fills in L0 and a layer that is
  // given is kept. An empty layer id is what asks for the active layer.
  s.layerId.clear();
  c.addArchShape(s);
  EXPECT_EQ(shape("S9").layerId, QStringLiteral("LY2"));
  EXPECT_EQ(c.status(), QStringLiteral("新增圆柱"));
  EXPECT_EQ(arch().shapes.last().id, QStringLiteral("S9")) << "a new id is drawn on top";

  c.addArchStroke(ink("K2", QString()));
  EXPECT_EQ(arch().strokes.last().layerId, QStringLiteral("LY2"));
  EXPECT_EQ(c.status(), QStringLiteral("手绘墨迹（未识别）"));

  ArchConnector w = wire("C2", "S1", "S3");
  w.layerId.clear();
  c.addArchConnector(w);
  EXPECT_EQ(arch().connectors.last().layerId, QStringLiteral("LY2"));
  EXPECT_EQ(c.status(), QStringLiteral("新增连线"));

  // Adding with a known id works as a replacement: the shape keeps its place in the drawing order,
  // and the call still counts as a step with the text for a new shape.
  c.addArchShape(rect("S1", 5, 5, 10, 10));  // an id that exists: replaced in place
  EXPECT_EQ(shapeIds(), (QStringList{"S1", "S2", "S3", "S9"}));
  EXPECT_EQ(shape("S1").layerId, QStringLiteral("L0")) << "a given layer is kept";
  EXPECT_EQ(c.status(), QStringLiteral("新增矩形"));

  EXPECT_EQ(c.undoStack().size(), 4);
  EXPECT_EQ(notified, 4);
  EXPECT_TRUE(c.dirty());
  // Four additions must take exactly four undos back to the loaded document. The replaced S1 has
  // to return with its old rectangle, not just drop out of the list.
  for (int i = 0; i < 4; ++i) c.undo();
  EXPECT_EQ(arch(), d);
}

// An update replaces the item that has the same id and puts the caller's text in the status. It
// does not report whether the id was found, so an unknown one leaves the document equal but still
// adds an undo step that changes nothing.
TEST_F(ArchItems, UpdatesTakeTheCallersTextAndRecordEvenWithAnUnknownId) {
  loadArch(sample());
  ArchShape s = shape("S2");
  s.text = QStringLiteral("网关");
  c.updateArchShape(s, QStringLiteral("编辑文字"));
  EXPECT_EQ(shape("S2").text, QStringLiteral("网关"));
  EXPECT_EQ(c.status(), QStringLiteral("编辑文字"));

  ArchConnector w = arch().connectors[0];
  w.label = QStringLiteral("HTTP");
  c.updateArchConnector(w, QStringLiteral("连线标签"));
  EXPECT_EQ(arch().connectors[0].label, QStringLiteral("HTTP"));

  const ArchDoc before = arch();
  c.updateArchConnector(wire("C404", "S1", "S2"), QStringLiteral("无此连线"));
  EXPECT_EQ(arch(), before);
  EXPECT_EQ(c.undoStack().size(), 3) << "the step is recorded all the same";
  EXPECT_EQ(c.status(), QStringLiteral("无此连线"));
}

// Where a shape keeps its position depends on its type: S1 in its rectangle, the line in its two
// end points, the polyline in its points and its rectangle, which must shift together. Ids that
// match no shape are skipped without stopping the others.
TEST_F(ArchItems, MoveShiftsTheNamedShapesWholeAndLeavesConnectorsAlone) {
  ArchDoc d = sample();
  d.shapes.append(line("L1", {10, 10}, {50, 10}));
  ArchShape poly = rect("P1", 0, 0, 20, 20, ArchShapeType::polyline);
  poly.pts = {{0, 0}, {20, 20}};
  d.shapes.append(poly);
  loadArch(d);

  c.moveArchShapes({});
  EXPECT_EQ(notified, 0) << "an empty move does nothing";

  c.moveArchShapes({{"S1", {5, -5}}, {"L1", {1, 2}}, {"P1", {3, 3}}, {"nobody", {9, 9}}});
  EXPECT_EQ(shape("S1").rect, geom::Rect::fromLTWH(5, -5, 100, 60));
  EXPECT_EQ(shape("L1").a, (geom::Point{11, 12}));
  EXPECT_EQ(shape("L1").b, (geom::Point{51, 12}));
  EXPECT_EQ(shape("P1").pts, (ArchPoints{{3, 3}, {23, 23}}));
  EXPECT_EQ(shape("P1").rect, geom::Rect::fromLTWH(3, 3, 20, 20));
  EXPECT_EQ(shape("S2").rect, d.shapes[1].rect);
  // The stored connectors stay equal even though S1, which one of them is attached to, has moved.
  // A move writes to the shapes only.
  EXPECT_EQ(arch().connectors, d.connectors);
  EXPECT_EQ(c.status(), QStringLiteral("移动"));
  EXPECT_EQ(c.undoStack().size(), 1);
}

// The target place is held within the list. S1 moved by the largest number ends last, and S3 moved
// by the smallest ends first. If the limited place is the one the shape already has, as for S3
// moved up by 1, or if the id is unknown, no step is recorded and nobody is notified.
TEST_F(ArchItems, ZOrderMovesWithinTheListAndIgnoresWhatWouldNotMove) {
  constexpr qint64 kBig = std::numeric_limits<qint64>::max();
  constexpr qint64 kSmall = std::numeric_limits<qint64>::min();
  struct Case {
    const char* shape;
    qint64 delta;
    QStringList order;  // empty: nothing happens
  } cases[] = {
      {"S3", 1, {}},
      {"S1", -1, {}},
      {"S1", 1, {"S2", "S1", "S3"}},
      {"S3", -1, {"S1", "S3", "S2"}},
      {"S1", kBig, {"S2", "S3", "S1"}},
      {"S3", kSmall, {"S3", "S1", "S2"}},
      {"S2", 0, {}},
      {"S404", 1, {}},
  };
  for (const Case& k : cases) {
    loadArch(sample());
    c.moveArchZ(rect(k.shape, 0, 0, 1, 1), k.delta);
    if (k.order.isEmpty()) {
      EXPECT_EQ(shapeIds(), (QStringList{"S1", "S2", "S3"})) << k.shape << " " << k.delta;
      EXPECT_EQ(notified, 0) << k.shape << " " << k.delta;
      EXPECT_FALSE(c.canUndo());
    } else {
      EXPECT_EQ(shapeIds(), k.order) << k.shape << " " << k.delta;
      EXPECT_EQ(c.status(), QStringLiteral("调整层级"));
      EXPECT_EQ(c.undoStack().size(), 1);
    }
  }
}

// The return value and the status count the selected items only. Removing S1 also takes C1 and C2,
// which end on it, but the result is 1 and not 3, and one undo step covers it all.
TEST_F(ArchItems, RemoveTakesAttachedConnectorsAndCountsTheSelectedItems) {
  ArchDoc d = sample();
  d.connectors.append(wire("C2", "S3", "S1"));
  loadArch(d);
  c.selectArch("S1");
  notified = 0;
  EXPECT_EQ(c.removeArchSelection(), 1);
  EXPECT_EQ(shapeIds(), (QStringList{"S2", "S3"}));
  EXPECT_TRUE(arch().connectors.isEmpty()) << "both connectors hung on S1";
  EXPECT_EQ(c.status(), QStringLiteral("已删除 1 个对象"));
  EXPECT_TRUE(c.archSelection().isEmpty());
  EXPECT_EQ(c.undoStack().size(), 1);
  EXPECT_EQ(notified, 1);

  EXPECT_EQ(c.removeArchSelection(), 0);
  EXPECT_EQ(notified, 1) << "nothing selected: nothing happens";
}

// After an undo the selection may name items that are gone; only the ones still there count.
TEST_F(ArchItems, RemoveReportsOnlyTheItemsReallyRemoved) {
  loadArch(sample());
  c.addArchShape(rect("S9", 0, 0, 10, 10));
  // K1 is named twice and S9 will be gone, so four ids stand for two items. Counting the ids
  // instead of what was found would give 4.
  c.selectArchIds({"S9", "K1", "C1", "K1"});
  c.undo();  // S9 is gone, the selection still names it
  const qsizetype steps = c.undoStack().size();
  EXPECT_EQ(c.removeArchSelection(), 2);
  EXPECT_EQ(c.status(), QStringLiteral("已删除 2 个对象"));
  EXPECT_TRUE(arch().strokes.isEmpty());
  EXPECT_TRUE(arch().connectors.isEmpty());
  EXPECT_EQ(c.undoStack().size(), steps + 1);

  loadArch(sample());
  c.addArchShape(rect("S9", 0, 0, 10, 10));
  c.selectArch("S9");
  c.undo();
  // Adding and undoing left a redo entry and may have marked the document dirty. Loading it again
  // clears both, so the checks below show what the removal itself did.
  load(c.project());  // clean again, no history
  c.selectArch("S9");
  notified = 0;
  EXPECT_EQ(c.removeArchSelection(), 0);
  EXPECT_FALSE(c.canUndo()) << "removing nothing records nothing";
  EXPECT_FALSE(c.dirty());
  EXPECT_TRUE(c.archSelection().isEmpty()) << "the stale ids go";
  // Unlike a call with an empty selection, this one notifies, because dropping the stale ids
  // changes the selection even though the document stays the same.
  EXPECT_EQ(notified, 1);
}

// --- alignment and distribution ------------------------------------------------------------------

TEST_F(ArchAlignment, LeftMovesTheRectangleToTheLinesBoundsAndLeavesTheLine) {
  ArchDoc d;
  d.shapes = {rect("R", 100, 200, 50, 30), line("L", {46, 10}, {90, 10})};  // bounds from 40
  loadArch(d);
  c.selectArchIds({"R", "L"});
  c.alignArchSelection(ArchAlign::left);
  EXPECT_EQ(shape("R").rect, geom::Rect::fromLTWH(40, 200, 50, 30));
  EXPECT_EQ(shape("L"), d.shapes[1]);
  EXPECT_EQ(c.status(), QStringLiteral("左对齐（2 个图形）"));
  EXPECT_EQ(c.undoStack().size(), 1);
  EXPECT_EQ(shapeIds(), (QStringList{"R", "L"}));
}

// Each shape is shifted along one axis until its bounds meet the union. For the horizontal centre
// that is x = 180: A goes to 180 - 50 = 130 and B to 180 - 30 = 150. For the vertical centre it is
// y = 100, which puts A at 80 and B at 50. Sizes and the other axis stay.
TEST_F(ArchAlignment, EachAlignmentPlacesTheBoundsOnTheUnion) {
  // A at (0, 0) 100 x 40, B at (300, 100) 60 x 100; the union is (0, 0)-(360, 200).
  struct Case {
    ArchAlign align;
    const char* label;
    geom::Rect a;
    geom::Rect b;
  } cases[] = {
      {ArchAlign::right, "右对齐", geom::Rect::fromLTWH(260, 0, 100, 40),
       geom::Rect::fromLTWH(300, 100, 60, 100)},
      {ArchAlign::hCenter, "横向居中", geom::Rect::fromLTWH(130, 0, 100, 40),
       geom::Rect::fromLTWH(150, 100, 60, 100)},
      {ArchAlign::top, "顶对齐", geom::Rect::fromLTWH(0, 0, 100, 40),
       geom::Rect::fromLTWH(300, 0, 60, 100)},
      {ArchAlign::bottom, "底对齐", geom::Rect::fromLTWH(0, 160, 100, 40),
       geom::Rect::fromLTWH(300, 100, 60, 100)},
      {ArchAlign::vCenter, "纵向居中", geom::Rect::fromLTWH(0, 80, 100, 40),
       geom::Rect::fromLTWH(300, 50, 60, 100)},
  };
  for (const Case& k : cases) {
    ArchDoc d;
    d.shapes = {rect("A", 0, 0, 100, 40), rect("B", 300, 100, 60, 100)};
    loadArch(d);
    c.selectArchIds({"A", "B"});
    c.alignArchSelection(k.align);
    EXPECT_EQ(shape("A").rect, k.a) << k.label;
    EXPECT_EQ(shape("B").rect, k.b) << k.label;
    EXPECT_EQ(c.status(), QString::fromUtf8(k.label) + QStringLiteral("（2 个图形）"));
  }
}

// The shift comes from the bounds but is applied to the points. P has its right bound at 26 and
// moves by 200 - 26 = 174. L has its at 30 + 6 = 36 and moves by 164. Both end with their last
// point at 194, 6 short of the edge of A.
TEST_F(ArchAlignment, OpenShapesMoveByTheirBoundsWhenAligned) {
  ArchDoc d;
  ArchShape poly = rect("P", 0, 0, 20, 20, ArchShapeType::polyline);
  poly.pts = {{0, 0}, {20, 20}};  // bounds (-6, -6)-(26, 26)
  d.shapes = {rect("A", 0, 0, 200, 40), poly, line("L", {10, 50}, {30, 50})};
  loadArch(d);
  c.selectArchIds({"A", "P", "L"});
  c.alignArchSelection(ArchAlign::right);
  EXPECT_EQ(shape("P").pts, (ArchPoints{{174, 0}, {194, 20}})) << "bounds right at 200";
  EXPECT_EQ(shape("L").a, (geom::Point{174, 50}));
  EXPECT_EQ(shape("L").b, (geom::Point{194, 50}));
  EXPECT_EQ(shape("A").rect, d.shapes[0].rect);
}

TEST_F(ArchAlignment, DistributionSpacesCentresEvenlyBetweenTheOuterShapes) {
  ArchDoc d;
  d.shapes = {rect("A", 0, 0, 20, 20), rect("B", 300, 50, 40, 40), rect("C", 30, 0, 20, 20),
              rect("D", 90, 10, 20, 20)};
  loadArch(d);
  // The selection is deliberately not in order of position, so the shapes have to be sorted by
  // their centres first. S404 matches no shape and is left out, which is why the status speaks of
  // 4 and not 5.
  c.selectArchIds({"B", "C", "A", "D", "S404"});
  c.alignArchSelection(ArchAlign::distributeH);
  // Centres 10 (A), 40 (C), 100 (D), 320 (B): from 10 to 320 in steps of 310 / 3.
  EXPECT_EQ(shape("A").rect, d.shapes[0].rect);
  EXPECT_EQ(shape("B").rect, d.shapes[1].rect);
  // The outer shapes A and B stay, and the centres between them go to about 113.33 and 216.67. The
  // third of 310 has no exact binary value, so the comparison allows for rounding.
  EXPECT_DOUBLE_EQ(shape("C").rect.center().x, 10 + 310.0 / 3);
  EXPECT_DOUBLE_EQ(shape("D").rect.center().x, 10 + 2 * 310.0 / 3);
  EXPECT_EQ(shape("D").rect.top, 10) << "the other axis stays";
  EXPECT_DOUBLE_EQ(shape("D").rect.width(), 20);
  EXPECT_EQ(c.status(), QStringLiteral("横向均布（4 个图形）"));

  // The first call moved the shapes sideways only, so their heights are still those of the setup.
  // The outer centres are 10 and 70, which makes the step (70 - 10) / 3 = 20.
  c.alignArchSelection(ArchAlign::distributeV);
  // Centres 70 (B), 10 (C), 10 (A), 20 (D): C and A tie, and the selection named C first, so
  // C stays the first and A takes the second place.
  EXPECT_DOUBLE_EQ(shape("C").rect.center().y, 10);
  EXPECT_DOUBLE_EQ(shape("A").rect.center().y, 30);
  EXPECT_DOUBLE_EQ(shape("D").rect.center().y, 50);
  EXPECT_DOUBLE_EQ(shape("B").rect.center().y, 70);
  EXPECT_EQ(c.status(), QStringLiteral("纵向均布（4 个图形）"));
}

// The minimum is 2 shapes for aligning and 3 for distributing, and only different shapes count.
// Ink and connectors are ignored, so the second row names four ids but has two shapes, and S1
// named twice is one shape.
TEST_F(ArchAlignment, TooFewShapesAreRefusedWithAText) {
  struct Case {
    ArchAlign align;
    QStringList selection;
    QString status;
  } cases[] = {
      {ArchAlign::distributeH, {"S1", "S2"}, QStringLiteral("均布至少需要选中 3 个图形")},
      {ArchAlign::distributeV,
       {"S1", "K1", "C1", "S2"},
       QStringLiteral("均布至少需要选中 3 个图形")},
      {ArchAlign::left, {"S1", "K1"}, QStringLiteral("对齐至少需要选中 2 个图形")},
      {ArchAlign::top, {"S1", "S1"}, QStringLiteral("对齐至少需要选中 2 个图形")},
  };
  for (const Case& k : cases) {
    loadArch(sample());
    c.selectArchIds(k.selection);
    notified = 0;
    c.alignArchSelection(k.align);
    EXPECT_EQ(c.status(), k.status) << k.selection.join(',').toStdString();
    EXPECT_EQ(arch(), sample());
    EXPECT_FALSE(c.canUndo());
    EXPECT_FALSE(c.dirty());
    // A refusal is notified once so that its text is seen, but it leaves the document, the history
    // and the dirty flag alone.
    EXPECT_EQ(notified, 1);
  }
}

// --- recognition and erasing ---------------------------------------------------------------------

TEST_F(ArchRecognitionOps, RecognizeInkRaisesTheCounterOnlyWhenThereIsInk) {
  ArchDoc empty = sample();
  empty.strokes.clear();
  loadArch(empty);
  c.selectArch("S1");
  notified = 0;
  c.archRecognizeInk();
  EXPECT_EQ(c.status(), QStringLiteral("没有待识别的墨迹（先用「手绘」画几笔）"));
  EXPECT_EQ(c.archRecognizeTick(), 0);
  EXPECT_EQ(c.archSelection(), QStringList{"S1"});
  EXPECT_EQ(notified, 1);

  ArchDoc d = sample();
  d.strokes.append(ink("K2"));
  loadArch(d);
  c.selectArch("S1");
  notified = 0;
  c.archRecognizeInk();
  c.archRecognizeInk();
  // The counter rises with each call, even when the ink is the same as before, so two requests in
  // a row can be told apart.
  EXPECT_EQ(c.archRecognizeTick(), 2);
  EXPECT_EQ(c.status(), QStringLiteral("识别中：逐笔转化（2 笔）…"));
  EXPECT_TRUE(c.archSelection().isEmpty());
  EXPECT_FALSE(c.dirty());
  EXPECT_FALSE(c.canUndo());
  EXPECT_EQ(notified, 2);
}

// The last argument decides whether a conversion can be undone by itself. Both ways put the new
// shape on top, remove the ids it replaces, mark the document dirty and notify once. Only the live
// one adds a step.
TEST_F(ArchRecognitionOps, LiveConversionIsAStepAndBatchConversionIsNot) {
  ArchDoc d = sample();
  d.strokes.append(ink("K2"));
  d.activeLayerId = QStringLiteral("LY2");
  loadArch(d);

  ArchShape s = rect("S9", 0, 0, 50, 50, ArchShapeType::diamond);
  s.layerId.clear();
  c.commitArchConversion(s, {"K1"}, true);
  EXPECT_EQ(shape("S9").layerId, QStringLiteral("LY2"));
  EXPECT_EQ(arch().strokes.size(), 1);
  EXPECT_EQ(c.status(), QStringLiteral("识别为菱形"));
  EXPECT_EQ(c.undoStack().size(), 1);
  EXPECT_EQ(notified, 1);

  ArchShape batch = line("S10", {0, 0}, {9, 9});
  // The replaced ids may name ink and shapes together. Taking out S1 also removes the connector
  // attached to it, as an ordinary removal would.
  c.commitArchConversion(batch, {"K2", "S1"}, false);
  EXPECT_TRUE(arch().strokes.isEmpty());
  EXPECT_EQ(arch().shapeById("S1"), nullptr);
  EXPECT_TRUE(arch().connectors.isEmpty()) << "attached to the replaced S1";
  EXPECT_EQ(c.status(), QStringLiteral("识别为直线"));
  EXPECT_EQ(c.undoStack().size(), 1) << "the batch run adds no step";
  EXPECT_TRUE(c.dirty());
  EXPECT_EQ(notified, 2);

  // With nothing to replace, the conversion comes down to adding the shape.
  c.commitArchConversion(rect("S11", 0, 0, 5, 5), {}, false);
  EXPECT_EQ(arch().shapes.last().id, QStringLiteral("S11"));
}

TEST_F(ArchRecognitionOps, OneEraserGestureIsOneUndoStep) {
  loadArch(sample());
  // Adding and undoing leaves a step to redo, so the later check shows that beginning the gesture
  // throws it away. The document itself is back to the sample.
  c.addArchShape(rect("S9", 0, 0, 10, 10));
  c.undo();
  const ArchDoc before = arch();
  notified = 0;

  // The step is recorded at the start, from the document as it is before anything is erased. The
  // erase calls then add none of their own, so a single undo brings back K1, C1 and S3 together.
  // Calling eraseArchIds without this first would leave nothing to undo it with.
  c.beginArchErase();
  EXPECT_EQ(c.undoStack().size(), 1);
  EXPECT_FALSE(c.canRedo()) << "the gesture is a new step";
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(c.eraseArchIds({"K1"}), 1);
  // An id that matches nothing is skipped and not counted, so the result is 1 for two ids. The
  // call still notifies, because C1 was really removed.
  EXPECT_EQ(c.eraseArchIds({"C1", "nobody"}), 1);
  EXPECT_EQ(c.eraseArchIds({"S3"}), 1);
  EXPECT_EQ(arch().shapes.size(), 2);
  EXPECT_TRUE(arch().strokes.isEmpty());
  EXPECT_TRUE(arch().connectors.isEmpty());
  EXPECT_EQ(c.undoStack().size(), 1);
  EXPECT_EQ(notified, 3);

  c.undo();
  EXPECT_EQ(arch(), before);
  EXPECT_FALSE(c.canUndo());
}

TEST_F(ArchRecognitionOps, ErasingAShapeTakesItsConnectorsAndNothingNamedDoesNothing) {
  loadArch(sample());
  EXPECT_EQ(c.eraseArchIds({"nobody", "LY2"}), 0) << "layer ids are not items";
  EXPECT_EQ(notified, 0);
  EXPECT_FALSE(c.dirty());

  c.beginArchErase();
  // Read after the gesture has begun, so that only the effect of the erasing itself is measured:
  // it leaves the status text as it is.
  const QString status = c.status();
  // The result counts the items that were named. C1 disappears with S2 but is not added to the 1.
  EXPECT_EQ(c.eraseArchIds({"S2"}), 1);
  EXPECT_TRUE(arch().connectors.isEmpty());
  EXPECT_TRUE(c.dirty());
  EXPECT_EQ(c.status(), status);
}

}  // namespace
