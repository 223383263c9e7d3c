// The architecture canvas's input routing driven by tables of synthetic pointer, wheel and key
// events against the real controller: gestures, the select tool, the eraser and the edit state.
#include <gtest/gtest.h>

#include <cmath>

#include "arch_view_fixture.h"

using namespace arch_view_test;
using geom::Point;
using geom::Rect;
using ui::ArchPointerKind;

namespace {

bool nearRect(const Rect& a, const Rect& b, double eps = 1e-9) {
  return std::abs(a.left - b.left) < eps && std::abs(a.top - b.top) < eps &&
         std::abs(a.right - b.right) < eps && std::abs(a.bottom - b.bottom) < eps;
}

}  // namespace

// A release up to 6 px from its press is a click; beyond that it has moved, for a shape's move
// as for a marquee.
TEST_F(ArchInteractionTest, AReleaseSixPixelsAwayIsATapAndSixPointZeroOneAMove) {
  struct Case {
    double dx;
    bool moved;
  };
  for (const Case c : {Case{5, false}, Case{6, false}, Case{6.01, true}}) {
    load(document({shape("S1", Rect::fromLTWH(100, 100, 100, 60)),
                   shape("S2", Rect::fromLTRB(503, 495, 504, 505))}));
    drag({150, 130}, {150 + c.dx, 130});
    EXPECT_NEAR(shapeOf("S1").rect.left, c.moved ? 100 + c.dx : 100, 1e-9) << c.dx;
    EXPECT_EQ(controller.undoStack().size(), c.moved ? 1 : 0) << c.dx;

    // A marquee that did not move is a click on the empty sheet: it clears the selection.
    controller.selectArchIds({"S1"});
    drag({500, 500}, {500 + c.dx, 500});
    EXPECT_EQ(controller.archSelection(), c.moved ? QStringList{"S2"} : QStringList{}) << c.dx;
  }
}

TEST_F(ArchInteractionTest, AWheelStepOf420PixelsDownZoomsOutByOneOverEAboutThePointer) {
  load(document({}));
  const Point at{300, 200};
  const Point before = canvas._toWorld(at);
  canvas._onScroll(at, 420);
  EXPECT_NEAR(doc().zoom, std::exp(-1.0), 1e-12);
  EXPECT_NEAR(canvas._toWorld(at).x, before.x, 1e-9);
  EXPECT_NEAR(canvas._toWorld(at).y, before.y, 1e-9);
  canvas._onScroll(at, -420);
  EXPECT_NEAR(doc().zoom, 1, 1e-12);
  canvas._onScroll(at, -100000);
  EXPECT_EQ(doc().zoom, 4);
  canvas._onScroll(at, 100000);
  EXPECT_EQ(doc().zoom, 0.15);
}

TEST_F(ArchInteractionTest, ASecondFingerDiscardsThePenStrokeAndPinchesAboutTheFirstMidpoint) {
  load(document({}));
  controller.setArchTool(ArchTool::pen);
  canvas._onPointerDown(at({100, 300}, 1, ArchPointerKind::touch));
  canvas._onPointerMove(at({150, 300}, 1));
  ASSERT_TRUE(canvas.state().draft);
  canvas._onPointerDown(at({250, 300}, 2, ArchPointerKind::touch));
  EXPECT_FALSE(canvas.state().draft);
  EXPECT_TRUE(canvas.state().pinching);

  // 100 px apart about (200, 300), then 200 px apart about (250, 300).
  canvas._onPointerMove(at({350, 300}, 2));
  EXPECT_DOUBLE_EQ(doc().zoom, 2);
  EXPECT_DOUBLE_EQ(doc().panX, -150);
  EXPECT_DOUBLE_EQ(doc().panY, -300);
  EXPECT_NEAR(canvas._toWorld({250, 300}).x, 200, 1e-9);  // the world point of the first midpoint
  canvas._onPointerMove(at({1500, 300}, 2));
  EXPECT_EQ(doc().zoom, 4);

  // One finger lifted: the other does nothing; a finger beside it starts a new pinch.
  canvas._onPointerUp(at({1500, 300}, 2));
  EXPECT_FALSE(canvas.state().pinching);
  const double zoom = doc().zoom;
  canvas._onPointerMove(at({120, 310}, 1));
  EXPECT_EQ(doc().zoom, zoom);
  EXPECT_FALSE(canvas.state().draft);
  canvas._onPointerDown(at({220, 310}, 3, ArchPointerKind::touch));
  EXPECT_TRUE(canvas.state().pinching);
  canvas._onPointerUp(at({220, 310}, 3));
  canvas._onPointerUp(at({120, 310}, 1));
  EXPECT_TRUE(doc().strokes.isEmpty());
  EXPECT_TRUE(controller.undoStack().isEmpty());

  // Only a press with no other finger down starts a stroke.
  canvas._onPointerDown(at({100, 100}, 4, ArchPointerKind::touch));
  EXPECT_TRUE(canvas.state().draft);
}

TEST_F(ArchInteractionTest, OneEraserGestureIsOneUndoStepAndSkipsLockedAndHiddenLayers) {
  ArchDoc d = document({shape("S1", Rect::fromLTWH(0, 0, 100, 60)),
                        shape("S2", Rect::fromLTWH(200, 0, 100, 60), ArchShapeType::rect, "LK"),
                        shape("S3", Rect::fromLTWH(400, 0, 100, 60), ArchShapeType::rect, "LH")},
                       {connector("C1", {0, 300}, {300, 300})},
                       {ink("K1", {{50, 150}, {60, 160}, {70, 150}})});
  ArchLayer locked{.id = "LK", .name = "锁"};
  locked.locked = true;
  ArchLayer hidden{.id = "LH", .name = "隐"};
  hidden.visible = false;
  d.layers.append({locked, hidden});
  load(d);
  controller.setArchTool(ArchTool::eraser);

  down({50, 30});
  move({60, 150});   // the ink
  move({150, 305});  // the connector, 5 from its path
  move({250, 30});   // locked
  move({450, 30});   // hidden
  up({450, 30});
  EXPECT_EQ(doc().shapes.size(), 2);
  EXPECT_TRUE(doc().strokes.isEmpty());
  EXPECT_TRUE(doc().connectors.isEmpty());
  EXPECT_EQ(controller.status(), "橡皮：已擦除 3 项（可一次撤销回退）");
  EXPECT_EQ(controller.undoStack().size(), 1);
  controller.undo();
  EXPECT_EQ(doc().shapes.size(), 3);
  EXPECT_EQ(doc().strokes.size(), 1);
  EXPECT_EQ(doc().connectors.size(), 1);

  // On nothing, or only on what is locked or hidden: nothing goes and nothing is said, but the
  // gesture still takes its step.
  controller.setStatus("前");
  const qsizetype steps = controller.undoStack().size();
  drag({250, 30}, {450, 30});
  drag({700, 700}, {720, 700});
  EXPECT_EQ(doc().shapes.size(), 3);
  EXPECT_EQ(controller.status(), "前");
  EXPECT_EQ(controller.undoStack().size(), steps + 2);
}

TEST_F(ArchInteractionTest, ASecondFingerEndsTheEraserWithWhatItErased) {
  load(document(
      {shape("S1", Rect::fromLTWH(0, 0, 100, 60)), shape("S2", Rect::fromLTWH(200, 0, 100, 60))}));
  controller.setArchTool(ArchTool::eraser);
  canvas._onPointerDown(at({50, 30}, 1, ArchPointerKind::touch));
  canvas._onPointerDown(at({600, 600}, 2, ArchPointerKind::touch));
  EXPECT_FALSE(canvas.state().erasing);
  canvas._onPointerMove(at({250, 30}, 1));  // over S2, now a pinch
  canvas._onPointerUp(at({250, 30}, 1));
  canvas._onPointerUp(at({600, 600}, 2));
  EXPECT_EQ(doc().shapes.size(), 1);
  EXPECT_EQ(controller.undoStack().size(), 1);
  controller.undo();
  EXPECT_EQ(doc().shapes.size(), 2);
}

TEST_F(ArchInteractionTest, TheSecondaryAndMiddleButtonsPanWithEveryTool) {
  for (const ArchTool tool :
       {ArchTool::select, ArchTool::pen, ArchTool::connect, ArchTool::eraser}) {
    for (const int button : {ui::kArchSecondaryButton, ui::kArchMiddleButton}) {
      load(document({shape("S1", Rect::fromLTWH(100, 100, 100, 60))}));
      controller.setArchTool(tool);
      controller.selectArchIds({"S1"});
      drag({150, 130}, {210, 170}, ArchPointerKind::mouse, button);
      EXPECT_EQ(doc().panX, 60) << int(tool) << button;
      EXPECT_EQ(doc().panY, 40) << int(tool) << button;
      EXPECT_EQ(doc().shapes.size(), 1) << int(tool) << button;
      EXPECT_EQ(shapeOf("S1").rect.left, 100) << int(tool) << button;
      EXPECT_TRUE(doc().strokes.isEmpty()) << int(tool) << button;
      EXPECT_EQ(controller.archSelection(), QStringList{"S1"}) << int(tool) << button;

      // The same click without moving clears the selection.
      down({150, 130}, 1, ArchPointerKind::mouse, button);
      up({154, 130});
      EXPECT_TRUE(controller.archSelection().isEmpty()) << int(tool) << button;
    }
  }
}

TEST_F(ArchInteractionTest, KeysActOncePerPressAndSpareAnOpenEdit) {
  load(document({shape("S1", Rect::fromLTWH(100, 100, 100, 60)),
                 shape("S2", Rect::fromLTWH(300, 100, 100, 60))}));
  EXPECT_TRUE(canvas._onKey(Qt::Key_F8, false));
  EXPECT_TRUE(controller.archOrtho());
  EXPECT_FALSE(canvas._onKey(Qt::Key_F8, true));  // held: the repeats do nothing
  EXPECT_TRUE(controller.archOrtho());
  EXPECT_TRUE(canvas._onKey(Qt::Key_F10, false));
  EXPECT_TRUE(controller.archPolar());
  EXPECT_FALSE(canvas._onKey(Qt::Key_F10, true));
  EXPECT_TRUE(controller.archPolar());
  EXPECT_FALSE(canvas._onKey(Qt::Key_A, false));

  // Delete and Backspace: only with a selection and no edit open.
  EXPECT_FALSE(canvas._onKey(Qt::Key_Delete, false));
  controller.selectArchIds({"S1"});
  canvas._beginTextEdit(shapeOf("S1"));
  for (const int key : {Qt::Key_Delete, Qt::Key_Backspace}) {
    EXPECT_FALSE(canvas._onKey(key, false));
    EXPECT_EQ(doc().shapes.size(), 2);
  }
  // Escape keeps the open editor and its selection.
  EXPECT_TRUE(canvas._onKey(Qt::Key_Escape, false));
  EXPECT_TRUE(canvas.editing());
  EXPECT_EQ(controller.archSelection(), QStringList{"S1"});
  canvas._commitTextEdit();
  EXPECT_TRUE(canvas._onKey(Qt::Key_Backspace, false));
  EXPECT_EQ(doc().shapes.size(), 1);
  EXPECT_EQ(controller.status(), "已删除 1 个对象");
  controller.selectArchIds({"S2"});
  EXPECT_TRUE(canvas._onKey(Qt::Key_Escape, false));
  EXPECT_TRUE(controller.archSelection().isEmpty());
}

TEST_F(ArchInteractionTest, EscapeDropsTheGestureWithoutCommittingIt) {
  load(document({shape("S1", Rect::fromLTWH(100, 100, 100, 60))}));
  down({150, 130});
  move({250, 200});
  ASSERT_TRUE(canvas.state().moveDeltas);
  EXPECT_TRUE(canvas._onKey(Qt::Key_Escape, false));
  up({250, 200});
  EXPECT_EQ(shapeOf("S1").rect.left, 100);
  EXPECT_TRUE(controller.undoStack().isEmpty());
}

TEST_F(ArchInteractionTest, AClickSelectsAndASecondWithin400MsAnd28PxOpensTheText) {
  struct Case {
    qint64 afterMs;
    double dx;
    bool edits;
  };
  for (const Case c :
       {Case{120, 0, true}, Case{399, 27, true}, Case{400, 0, false}, Case{120, 28, false}}) {
    load(document({shape("S1", Rect::fromLTWH(100, 100, 100, 60))}));
    if (canvas.editing()) canvas._commitTextEdit();
    click({120, 130});
    EXPECT_EQ(controller.archSelection(), QStringList{"S1"});
    click({120 + c.dx, 130}, c.afterMs);
    EXPECT_EQ(canvas.editing(), c.edits) << c.afterMs << " " << c.dx;
    EXPECT_EQ(controller.archSelection(), QStringList{"S1"});
  }
}

TEST_F(ArchInteractionTest, AMultipleSelectionMovesItsShapesTogetherAndCtrlClickTakesOneOut) {
  load(document(
      {shape("A", Rect::fromLTWH(100, 100, 50, 50)), shape("B", Rect::fromLTWH(300, 100, 50, 50)),
       shape("C", Rect::fromLTWH(500, 100, 50, 50))},
      {connector("X", {100, 400}, {300, 400})}, {ink("K", {{100, 600}, {200, 600}})}));
  controller.selectArchIds({"A", "B", "X", "K", "C"});
  drag({120, 120}, {160, 150});
  EXPECT_EQ(controller.archSelection(), (QStringList{"A", "B", "X", "K", "C"}));
  for (const char* id : {"A", "B", "C"}) EXPECT_EQ(shapeOf(id).rect.topLeft().y, 130) << id;
  EXPECT_EQ(shapeOf("A").rect.left, 140);
  EXPECT_EQ(doc().connectors[0].from, (Point{100, 400}));
  EXPECT_EQ(doc().strokes[0].pts[0], (Point{100, 600}));

  // Ctrl+click on a selected shape takes it out; the drag that press began moves the rest.
  clock.advance(1000);
  down({360, 140}, 1, ArchPointerKind::mouse, ui::kArchPrimaryButton, true);
  EXPECT_EQ(controller.archSelection(), (QStringList{"A", "X", "K", "C"}));
  move({380, 140});
  move({400, 140});
  up({400, 140});
  EXPECT_EQ(shapeOf("A").rect.left, 180);
  EXPECT_EQ(shapeOf("C").rect.left, 580);
  EXPECT_EQ(shapeOf("B").rect.left, 340);
}

// A shape's edge is hit before connectors, connectors before the shape's interior, and all of
// them before ink; blocked layers never.
TEST_F(ArchInteractionTest, EdgesAreHitBeforeConnectorsBeforeInteriorsBeforeInkAndBlockedNever) {
  ArchDoc d =
      document({shape("S1", Rect::fromLTWH(100, 100, 100, 60)),
                shape("L1", Rect::fromLTWH(400, 100, 100, 60), ArchShapeType::rect, "LK")},
               {connector("C1", {0, 130}, {300, 130}), connector("C2", {0, 300}, {300, 300})},
               {ink("K1", {{0, 300}, {300, 300}}), ink("K2", {{0, 500}, {300, 500}})});
  ArchLayer locked{.id = "LK", .name = "锁"};
  locked.locked = true;
  d.layers.append(locked);
  // Drawn last, so on top in the picture; still below shapes and connectors for the tools.
  load(d);
  struct Case {
    Point p;
    std::optional<QString> id;
  };
  for (const Case& c :
       {Case{{150, 130}, "C1"}, Case{{150, 140}, "C1"}, Case{{150, 150}, "S1"},
        Case{{101, 130}, "S1"}, Case{{150, 104}, "S1"}, Case{{250, 130}, "C1"},
        Case{{150, 300}, "C2"}, Case{{150, 500}, "K2"}, Case{{450, 130}, std::nullopt}}) {
    EXPECT_EQ(canvas._hitTest(c.p, 0).id, c.id) << c.p.x << "," << c.p.y;
  }
  // A double click on the locked shape is a double click on the empty sheet.
  doubleClick({450, 130});
  EXPECT_TRUE(doc().shapeById(QStringLiteral("T1")));
  EXPECT_EQ(canvas.state().editId, QStringLiteral("T1"));
}

TEST_F(ArchInteractionTest, ResizingByAHandleKeepsTheSidesAtLeast24AndCirclesRound) {
  struct Case {
    const char* name;
    ArchShapeType type;
    Rect rect;
    int handle;
    Point press;
    Point to;
    bool grid;
    Rect expected;
  };
  const Case cases[] = {
      {"bottom-right past the centre",
       ArchShapeType::rect,
       Rect::fromLTRB(0, 0, 100, 60),
       4,
       {100, 60},
       {10, 10},
       false,
       Rect::fromLTRB(-14, -14, 10, 10)},
      {"circle by its right side",
       ArchShapeType::circle,
       Rect::fromLTRB(0, 0, 100, 100),
       3,
       {100, 50},
       {150, 50},
       false,
       Rect::fromLTRB(-25, -25, 125, 125)},
      {"top-left inwards",
       ArchShapeType::rect,
       Rect::fromLTRB(0, 0, 100, 60),
       0,
       {0, 0},
       {20, 10},
       false,
       Rect::fromLTRB(20, 10, 100, 60)},
      {"top past the bottom",
       ArchShapeType::rect,
       Rect::fromLTRB(0, 0, 100, 60),
       1,
       {50, 0},
       {50, 200},
       false,
       Rect::fromLTRB(0, 200, 100, 224)},
      {"bottom-right on the grid",
       ArchShapeType::rect,
       Rect::fromLTRB(0, 0, 100, 60),
       4,
       {100, 60},
       {133, 77},
       true,
       Rect::fromLTRB(0, 0, 140, 80)},
  };
  for (const Case& c : cases) {
    ArchDoc d = document({shape("S1", c.rect, c.type)});
    d.gridSnap = c.grid;
    load(d);
    controller.selectArchIds({"S1"});
    clock.advance(1000);
    down(c.press);
    EXPECT_EQ(canvas.state().resizeHandle, c.handle) << c.name;
    move(c.to);
    up(c.to);
    EXPECT_TRUE(nearRect(shapeOf("S1").rect, c.expected)) << c.name;
    EXPECT_EQ(controller.status(), "调整大小") << c.name;
  }
}

TEST_F(ArchInteractionTest, AHandlePressWithoutAMoveRecordsNothingButAPointPressDoes) {
  load(document({shape("S1", Rect::fromLTRB(0, 0, 100, 60)), line("L1", {300, 0}, {400, 0})}));
  controller.selectArchIds({"S1"});
  click({100, 60});
  EXPECT_TRUE(controller.undoStack().isEmpty());

  controller.selectArchIds({"L1"});
  click({400, 3});
  EXPECT_EQ(controller.undoStack().size(), 1);
  EXPECT_EQ(controller.status(), "编辑折点");

  // The point follows the pointer; the line's box follows its ends.
  clock.advance(1000);
  down({400, 0});
  move({450, 50});
  ASSERT_TRUE(canvas._vertexPreview());
  EXPECT_EQ(canvas._vertexPreview()->b, (Point{450, 50}));
  up({450, 50});
  EXPECT_EQ(shapeOf("L1").b, (Point{450, 50}));
  EXPECT_EQ(shapeOf("L1").rect, Rect::fromLTRB(300, 0, 450, 50));
}

TEST_F(ArchInteractionTest, AFreeMoveSnapsToOtherShapesWithGuidesAndConstrainedMovesShowNone) {
  load(document(
      {shape("S1", Rect::fromLTWH(0, 100, 50, 30)), shape("S2", Rect::fromLTWH(200, 0, 100, 60))}));
  down({10, 110});
  move({207, 110});  // the left edge lands at 197, 3 from S2's
  EXPECT_EQ(canvas.state().guideXs, QList<double>{200});
  EXPECT_EQ(canvas.state().moveDeltas->value("S1").x, 200);
  up({207, 110});
  EXPECT_EQ(shapeOf("S1").rect.left, 200);

  controller.setArchOrtho(true);
  clock.advance(1000);
  down({210, 110});
  move({407, 113});
  EXPECT_TRUE(canvas.state().guideXs.isEmpty());
  EXPECT_TRUE(canvas.state().guideYs.isEmpty());
  EXPECT_EQ(canvas.state().moveDeltas->value("S1"), (geom::Offset{197, 0}));
  up({407, 113});

  // Orthogonal with the grid: only the moving axis snaps, through the first shape's corner.
  ArchDoc d = document({shape("S1", Rect::fromLTWH(13, 27, 50, 30))});
  d.gridSnap = true;
  load(d);
  clock.advance(1000);
  down({20, 30});
  move({57, 35});
  up({57, 35});
  EXPECT_EQ(shapeOf("S1").rect.topLeft(), (Point{60, 27}));
}

TEST_F(ArchInteractionTest, AMarqueeSelectsWhatItOverlapsEitherWayButNotWhatItTouches) {
  load(document({shape("A", Rect::fromLTRB(100, 100, 150, 150)),
                 shape("B", Rect::fromLTRB(300, 100, 350, 150))},
                {connector("C", {100, 400}, {300, 400})}, {ink("K", {{100, 600}, {200, 620}})}));
  struct Case {
    Point from;
    Point to;
    QStringList selected;
  };
  const Case cases[] = {
      {{90, 90}, {200, 200}, {"A"}},
      {{200, 200}, {90, 90}, {"A"}},
      {{150, 90}, {250, 200}, {}},  // only touches A's right edge
      {{0, 0}, {1000, 1000}, {"A", "B", "C", "K"}},
  };
  for (const Case& c : cases) {
    controller.selectArchIds({"B"});
    clock.advance(1000);
    drag(c.from, c.to);
    EXPECT_EQ(controller.archSelection(), c.selected) << c.from.x << "→" << c.to.x;
  }
  controller.selectArchIds({"A"});
  click({700, 700});
  EXPECT_TRUE(controller.archSelection().isEmpty());
}

TEST_F(ArchInteractionTest, ATouchOnTheEmptySheetPansAndAHeldTouchDrawsAMarquee) {
  load(document({shape("A", Rect::fromLTRB(100, 100, 150, 150))}));
  canvas._onPointerDown(at({400, 400}, 7, ArchPointerKind::touch));
  clock.advance(360);  // not yet held long enough
  canvas._onPointerMove(at({405, 400}, 7));
  canvas._onPointerMove(at({450, 430}, 7));
  canvas._onPointerUp(at({450, 430}, 7));
  EXPECT_EQ(doc().panX, 50);
  EXPECT_EQ(doc().panY, 30);

  controller.archSetView(0, 0, 1);
  canvas._onPointerDown(at({200, 200}, 7, ArchPointerKind::touch));
  clock.advance(361);
  canvas._onPointerMove(at({203, 202}, 7));
  ASSERT_TRUE(canvas.state().marqueeActive);
  EXPECT_EQ(canvas.state().marqueeStart, (Point{200, 200}));
  canvas._onPointerMove(at({90, 90}, 7));
  canvas._onPointerUp(at({90, 90}, 7));
  EXPECT_EQ(doc().panX, 0);
  EXPECT_EQ(controller.archSelection(), QStringList{"A"});

  // A touch tap on the empty sheet clears the selection.
  clock.advance(1000);
  canvas._onPointerDown(at({600, 600}, 7, ArchPointerKind::touch));
  canvas._onPointerUp(at({600, 600}, 7));
  EXPECT_TRUE(controller.archSelection().isEmpty());
}

TEST_F(ArchInteractionTest, ADoubleClickOnTheEmptySheetCreatesATextItemAndOpensIt) {
  struct Case {
    QList<ArchConnector> connectors;
    QString id;
  };
  for (const Case& c : {Case{{}, "T1"}, Case{{connector("T1", {0, 0}, {10, 0})}, "T2"}}) {
    if (canvas.editing()) canvas._commitTextEdit();
    load(document({}, c.connectors));
    doubleClick({500, 300});
    const ArchShape* t = doc().shapeById(c.id);
    ASSERT_TRUE(t) << qPrintable(c.id);
    EXPECT_EQ(t->type, ArchShapeType::text);
    EXPECT_EQ(t->rect, Rect::fromLTRB(410, 278, 590, 322));
    EXPECT_EQ(t->fill, 0u);
    EXPECT_EQ(t->stroke, controller.archColor());
    EXPECT_EQ(t->strokeWidth, 0);
    EXPECT_EQ(t->layerId, "L0");
    EXPECT_EQ(controller.status(), "新增文本");
    EXPECT_EQ(controller.archSelection(), QStringList{c.id});
    ASSERT_TRUE(canvas._textEditorOverlay());
    EXPECT_EQ(canvas._textEditorOverlay()->rect, Rect::fromLTWH(410, 278, 180, 44));
    EXPECT_EQ(canvas.state().lastTapMs != 0, true);  // the release was a tap again
  }

  // Leaving the editor untouched records nothing beyond the item; typed text is one step.
  canvas._commitTextEdit();
  EXPECT_EQ(controller.undoStack().size(), 1);
  clock.advance(1000);
  doubleClick({505, 300});
  EXPECT_EQ(canvas.state().editId, QStringLiteral("T2"));
  canvas.setEditText("网关\n 集群 ");
  canvas._commitTextEdit();
  EXPECT_EQ(shapeOf("T2").text, "网关\n 集群 ");
  EXPECT_EQ(controller.status(), "编辑文字");
  EXPECT_EQ(controller.undoStack().size(), 2);
  canvas._commitTextEdit();  // a second commit does nothing
  EXPECT_EQ(controller.undoStack().size(), 2);
}

TEST_F(ArchInteractionTest, TheEditorBoxFollowsTheZoomWithItsMinimumAndTextSize) {
  struct Case {
    double zoom;
    Rect box;
    double font;
  };
  for (const Case& c : {Case{0.5, Rect::fromLTWH(60, 60, 90, 30), 10},
                        Case{1, Rect::fromLTWH(110, 110, 100, 40), 12.5},
                        Case{2, Rect::fromLTWH(210, 210, 200, 80), 17.5}}) {
    ArchDoc d = document({shape("S1", Rect::fromLTWH(100, 100, 100, 40))});
    d.zoom = c.zoom;
    d.panX = 10;
    d.panY = 10;
    load(d);
    canvas._beginTextEdit(shapeOf("S1"));
    ASSERT_TRUE(canvas._textEditorOverlay()) << c.zoom;
    EXPECT_TRUE(nearRect(canvas._textEditorOverlay()->rect, c.box)) << c.zoom;
    EXPECT_DOUBLE_EQ(canvas._textEditorOverlay()->fontSize, c.font) << c.zoom;
    canvas._commitTextEdit();
  }
}

TEST_F(ArchInteractionTest, AConnectorLabelIsEditedInABoxOnItsLongestSegment) {
  load(document({}, {connector("C1", {100, 100}, {300, 100}, "旧")}));
  // Right on the route, the second click of a double click lands on the handles of the
  // connector the first one selected: it starts a segment drag, and no editor opens.
  doubleClick({200, 104});
  EXPECT_FALSE(canvas.state().editId);
  EXPECT_EQ(controller.status(), "拖动连线路径");
  controller.undo();

  // Further than the 9 px the segment handle reaches, but within the hit test's 12 px.
  clock.advance(1000);
  doubleClick({200, 110});
  ASSERT_EQ(canvas.state().editId, QStringLiteral("C1"));
  EXPECT_EQ(canvas._textEditorOverlay()->rect, Rect::fromLTWH(115, 83, 170, 34));
  canvas.setEditText("HTTP");
  canvas._commitTextEdit();
  EXPECT_EQ(doc().connectors[0].label, "HTTP");
  EXPECT_EQ(controller.status(), "编辑连线标签");

  // An object deleted while its editor is open takes the box with it, and the commit stores
  // nothing.
  clock.advance(1000);
  doubleClick({200, 110});
  controller.removeArchSelection();
  EXPECT_FALSE(canvas._textEditorOverlay());
  const qsizetype steps = controller.undoStack().size();
  canvas._commitTextEdit();
  EXPECT_EQ(controller.undoStack().size(), steps);
}

TEST_F(ArchInteractionTest, HoveringAConnectorShowsTheGrabHandAndRepaintsOnlyWhenItMatters) {
  load(document({}, {connector("C1", {100, 100}, {300, 100})}));
  int rebuilds = 0;
  canvas.onStateChanged = [&] { ++rebuilds; };
  canvas.hover({200, 105});
  EXPECT_EQ(canvas._mouseCursor(), ui::ArchCursor::grab);
  EXPECT_EQ(rebuilds, 1);
  canvas.hover({200.3, 105});
  EXPECT_EQ(rebuilds, 1);
  canvas.hover({200.5, 105});
  EXPECT_EQ(rebuilds, 2);
  canvas.hover({200.6, 200});
  EXPECT_EQ(canvas._mouseCursor(), ui::ArchCursor::arrow);
  canvas.leave();
  EXPECT_FALSE(canvas.state().cursorWorld);
  EXPECT_FALSE(canvas.painterInputs().cursorWorld);
  controller.setArchTool(ArchTool::pen);
  EXPECT_EQ(canvas._mouseCursor(), ui::ArchCursor::crosshair);
}

TEST_F(ArchInteractionTest, APenStrokeHidesTheEmptyHintAndIsRecognisedOrKeptAsInk) {
  load(document({}));
  controller.setArchTool(ArchTool::pen);
  EXPECT_TRUE(canvas.showsEmptyHint());
  down({100, 100});
  move({101, 100});  // closer than 1.1 to the last point: not taken
  EXPECT_EQ(canvas.state().draft->size(), 1);
  EXPECT_FALSE(canvas.showsEmptyHint());
  move({103, 100});
  up({103, 100});
  EXPECT_TRUE(doc().strokes.isEmpty());  // a tiny scribble is dropped
  EXPECT_TRUE(canvas.showsEmptyHint());

  const auto stroke = [&] {
    clock.advance(3000);
    down({100, 100});
    for (int i = 1; i <= 6; ++i) move({100.0 + 10 * i, 100.0 + 3 * i});
    EXPECT_EQ(canvas.painterInputs().draft->size(), 7);
    EXPECT_EQ(canvas.painterInputs().penColor, controller.archColor());
    up({160, 118});
  };
  // Recognised on release: the line is drawn turning from ink into a shape, then committed.
  stroke();
  EXPECT_TRUE(doc().shapes.isEmpty());
  ASSERT_EQ(canvas.painterInputs().conversions.size(), 1);
  EXPECT_EQ(canvas.painterInputs().conversions[0].shape.type, ArchShapeType::line);
  // The frames come every 16 ms; the shape lands on the first at least 280 ms after the start.
  clock.advance(140);
  EXPECT_EQ(canvas.painterInputs().nowMs - canvas.painterInputs().conversions[0].startMs, 128);
  clock.advance(147);
  EXPECT_TRUE(doc().shapes.isEmpty());
  clock.advance(1);
  ASSERT_EQ(doc().shapes.size(), 1);
  EXPECT_TRUE(canvas.painterInputs().conversions.isEmpty());
  EXPECT_TRUE(doc().strokes.isEmpty());

  // With recognition off the same stroke is kept as ink, waiting for the recognise command.
  controller.setArchAutoRecognize(false);
  stroke();
  ASSERT_EQ(doc().strokes.size(), 1);
  EXPECT_EQ(doc().strokes[0].id, "K1");
  EXPECT_EQ(doc().strokes[0].pts.size(), 7);
  EXPECT_EQ(controller.status(), "墨迹已保留（1 笔待识别）· 点顶部「识别」确认");
}

TEST_F(ArchInteractionTest, ThePainterIsGivenTheGestureInProgress) {
  load(document({shape("S1", Rect::fromLTRB(0, 0, 100, 60)),
                 shape("S2", Rect::fromLTRB(300, 300, 400, 360))}));
  controller.selectArchIds({"S1"});
  clock.advance(1000);
  down({100, 60});
  move({150, 90});
  ArchPainterInputs in = canvas.painterInputs();
  EXPECT_EQ(in.selectedIds, QStringList{"S1"});
  EXPECT_EQ(in.resizeId, QStringLiteral("S1"));
  EXPECT_EQ(in.resizeRect, Rect::fromLTRB(0, 0, 150, 90));
  up({150, 90});
  EXPECT_FALSE(canvas.painterInputs().resizeRect);

  clock.advance(1000);
  down({500, 500});
  move({250, 250});
  EXPECT_EQ(canvas.painterInputs().marquee, Rect::fromLTRB(250, 250, 500, 500));
  up({250, 250});
  EXPECT_FALSE(canvas.painterInputs().marquee);
}
