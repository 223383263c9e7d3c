// Pen strokes, the recognise button and connectors in the real workspace, through real mouse
// events: strokes turn into shapes and symbols, kept ink is converted one stroke at a time, and
// connectors are drawn between shapes and edited by their handles.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <functional>

#include "arch/arch_routing.h"
#include "arch_shell_fixture.h"
#include "core/pen_strokes.h"
#include "ui/arch/arch_left_body.h"
#include "ui/arch/arch_panel_kit.h"
#include "ui/shell/toolbar.h"

using namespace arch_view_test;
using geom::Point;
using geom::Rect;

namespace {

class ArchInkShellTest : public ArchShellTest {
 protected:
  void SetUp() override {
    ArchShellTest::SetUp();
    // An empty sheet at zoom 1 with its origin at the canvas's corner: world points are pixels.
    controller.loadArchDoc(document({}), QStringLiteral("/tmp/ink.arch.json"));
    QCoreApplication::processEvents();
  }

  // The toolbar's button of a tool, clicked as a user does.
  void pickTool(ArchTool tool) {
    for (QAbstractButton* b : shell->findChildren<QAbstractButton*>()) {
      if (b->property("tool").isValid() && b->property("tool").toInt() == static_cast<int>(tool)) {
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(controller.archTool(), tool);
        return;
      }
    }
    FAIL() << "no button for the tool";
  }

  void mouse(QEvent::Type type, Point p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF at(p.x, p.y);
    QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
  }
  // One pen or connect stroke through the points, a second after whatever came before.
  void draw(const ArchPoints& points, qint64 afterMs = 1000) {
    clock.advance(afterMs);
    mouse(QEvent::MouseButtonPress, points.first(), Qt::LeftButton, Qt::LeftButton);
    for (qsizetype i = 1; i < points.size(); ++i) {
      mouse(QEvent::MouseMove, points[i], Qt::NoButton, Qt::LeftButton);
    }
    mouse(QEvent::MouseButtonRelease, points.last(), Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
  }
  // A pen stroke through the points after a pause, the hand taking `drawMs` over it.
  void drawOver(const ArchPoints& points, qint64 pauseMs, qint64 drawMs) {
    clock.advance(pauseMs);
    mouse(QEvent::MouseButtonPress, points.first(), Qt::LeftButton, Qt::LeftButton);
    qint64 spent = 0;
    for (qsizetype i = 1; i < points.size(); ++i) {
      const qint64 due = drawMs * i / (points.size() - 1);
      clock.advance(due - spent);
      spent = due;
      mouse(QEvent::MouseMove, points[i], Qt::NoButton, Qt::LeftButton);
    }
    mouse(QEvent::MouseButtonRelease, points.last(), Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
  }
  // A press, moves in steps to `to` and the release there.
  void dragTo(Point from, Point to) {
    clock.advance(1000);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i) {
      mouse(QEvent::MouseMove, from + (to - from) * (i / 4.0), Qt::NoButton, Qt::LeftButton);
    }
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
  }

  ui::RecognizeButton* recognizeButton() const {
    return shell->findChild<ui::RecognizeButton*>(QStringLiteral("recognizeButton"));
  }
  // Two boxes side by side joined by the connector C1 (S1 → S2), selected with the select tool.
  ArchConnector selectConnectorBetweenTwoBoxes() {
    ArchConnector c = connector(QStringLiteral("C1"), {260, 150}, {425, 150});
    c.fromId = QStringLiteral("S1");
    c.toId = QStringLiteral("S2");
    controller.loadArchDoc(document({shape("S1", Rect::fromLTWH(100, 100, 160, 100)),
                                     shape("S2", Rect::fromLTWH(425, 100, 110, 110))},
                                    {c}),
                           QStringLiteral("/tmp/ink.arch.json"));
    QCoreApplication::processEvents();
    pickTool(ArchTool::select);
    controller.selectArchIds({QStringLiteral("C1")});
    return c;
  }
  const ArchDoc& doc() const { return controller.project().arch; }
  const ArchShape* shapeOf(const char* id) const { return doc().shapeById(QString::fromUtf8(id)); }
};

}  // namespace

// The scripted drawing session: a rectangle, a circle, an arrow, a two-stroke push button and a
// connector from the rectangle to the circle, each checked as it lands.
TEST_F(ArchInkShellTest, PenStrokesBecomeShapesASymbolAndAConnectorJoinsTwoShapes) {
  pickTool(ArchTool::pen);

  // The rectangle animates for 280 ms before it enters the document, replacing nothing.
  draw(pen::box(100, 100, 260, 200));
  ASSERT_EQ(canvas->state().conversions.size(), 1);
  EXPECT_TRUE(doc().shapes.isEmpty());
  EXPECT_TRUE(doc().strokes.isEmpty());
  clock.advance(270);
  EXPECT_TRUE(doc().shapes.isEmpty());
  clock.advance(30);
  ASSERT_NE(shapeOf("S1"), nullptr);
  EXPECT_EQ(shapeOf("S1")->type, ArchShapeType::rect);
  EXPECT_TRUE(canvas->state().conversions.isEmpty());
  EXPECT_EQ(controller.status(), "识别为" + archShapeTypeLabel(ArchShapeType::rect));
  EXPECT_EQ(controller.undoStack().size(), 1);

  // Three seconds apart, past the window in which a stroke may still make a symbol of the last
  // shape.
  draw(pen::ellipse({480, 150}, 55, 55), 3000);
  clock.advance(300);
  ASSERT_NE(shapeOf("S2"), nullptr);
  EXPECT_EQ(shapeOf("S2")->type, ArchShapeType::circle);

  // A shaft with a flick back at its tip is an arrow.
  draw(pen::along({{100, 400}, {300, 400}, {274, 388}}), 3000);
  clock.advance(300);
  ASSERT_NE(shapeOf("S3"), nullptr);
  EXPECT_EQ(shapeOf("S3")->type, ArchShapeType::line);
  EXPECT_TRUE(shapeOf("S3")->arrow);

  // The push button's two strokes are ink by themselves; the second pairs with the first.
  const QList<ArchPoints> button =
      pen::symbol(QStringLiteral("sb-no"), Rect::fromLTWH(600, 300, 160, 160));
  ASSERT_EQ(button.size(), 4);
  draw(pen::joined(button, 0, 1), 3000);
  ASSERT_EQ(doc().strokes.size(), 1);
  draw(pen::joined(button, 2, 3), 1500);
  clock.advance(300);
  ASSERT_NE(shapeOf("S4"), nullptr);
  EXPECT_EQ(shapeOf("S4")->type, ArchShapeType::symbol);
  EXPECT_EQ(shapeOf("S4")->symbolId, "sb-no");
  EXPECT_TRUE(doc().strokes.isEmpty());
  EXPECT_EQ(doc().shapes.size(), 4);

  // The connector runs from the rectangle's outline to the circle's, attached to both: each end
  // on the outline's point nearest to where the stroke began and ended.
  pickTool(ArchTool::connect);
  draw(pen::along({{250, 150}, {440, 150}}, 6));
  ASSERT_EQ(doc().connectors.size(), 1);
  const ArchConnector& c = doc().connectors[0];
  EXPECT_EQ(c.id, "C1");
  EXPECT_EQ(c.fromId, QStringLiteral("S1"));
  EXPECT_EQ(c.toId, QStringLiteral("S2"));
  EXPECT_NEAR(c.from.x, shapeOf("S1")->rect.right, 1e-9);
  EXPECT_NEAR(c.from.y, 150, 1);
  EXPECT_NEAR(c.to.x, shapeOf("S2")->rect.left, 0.5);
  EXPECT_NEAR(c.to.y, 150, 1);
  EXPECT_EQ(c.color, 0xFF7C8DA6u);
  EXPECT_EQ(controller.status(), "新增连线");
  EXPECT_EQ(controller.archTool(), ArchTool::connect);

  // A connect stroke of 11.9 adds nothing.
  draw(pen::along({{100, 600}, {111.9, 600}}, 2));
  EXPECT_EQ(doc().connectors.size(), 1);

  // Everything drawn is one undo step an item: ink kept, conversions and the connector.
  controller.undo();
  EXPECT_TRUE(doc().connectors.isEmpty());

  const QString dir = qEnvironmentVariable("VELQUOR_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    controller.redo();
    QCoreApplication::processEvents();
    window->grab().save(QDir(dir).filePath(QStringLiteral("arch-ink-session.png")));
  }
}

// A resistor drawn live by a slow hand, lead, box, lead: the box takes 1.2 s to draw after a
// pause of 1.5 s, so the pen lets go of it 2.7 s after the first lead. The pauses are what count:
// the box and the leads become the resistor. With pauses of 2.6 s they stay a line, a rectangle
// and a line.
TEST_F(ArchInkShellTest, ASymbolDrawnSlowlyIsUpgradedLiveWhenItsPausesAreShort) {
  const struct {
    const char* what;
    qint64 pauseMs;
    QStringList kinds;
  } cases[] = {
      {"pauses of 1.5 s", 1500, {"resistor"}},
      {"pauses of 2.6 s", 2600, {"line", "rect", "line"}},
  };
  const QList<ArchPoints> r = pen::symbol(QStringLiteral("resistor"), Rect::fromLTWH(300, 100, 160, 160));
  ASSERT_EQ(r.size(), 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    controller.loadArchDoc(document({}), QStringLiteral("/tmp/ink.arch.json"));
    QCoreApplication::processEvents();
    pickTool(ArchTool::pen);
    drawOver(r[0], 3000, 400);
    drawOver(r[1], c.pauseMs, 1200);
    drawOver(r[2], c.pauseMs, 400);
    clock.advance(300);
    QStringList kinds;
    for (const ArchShape& s : doc().shapes)
      kinds.append(s.type == ArchShapeType::symbol ? s.symbolId : archShapeTypeName(s.type));
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_TRUE(doc().strokes.isEmpty());
  }
}

// Without recognition on release the strokes stay ink and the toolbar counts them; its button
// converts them one after the other, 230 ms apart, as one undo step.
TEST_F(ArchInkShellTest, TheRecognizeButtonConvertsKeptInkOneStrokeEvery230Ms) {
  controller.setArchAutoRecognize(false);
  pickTool(ArchTool::pen);
  draw(pen::box(100, 100, 260, 200));
  draw(pen::ellipse({480, 150}, 55, 55));
  draw(pen::along({{100, 400}, {300, 400}}));
  ASSERT_EQ(doc().strokes.size(), 3);
  EXPECT_TRUE(doc().shapes.isEmpty());
  EXPECT_EQ(controller.status(), "墨迹已保留（3 笔待识别）· 点顶部「识别」确认");
  ui::RecognizeButton* button = recognizeButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "识别（3）");
  const qsizetype steps = controller.undoStack().size();

  QTest::mouseClick(button, Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(canvas->state().conversions.size(), 1);
  clock.advance(229);
  EXPECT_EQ(canvas->state().conversions.size(), 1);
  clock.advance(1);
  EXPECT_EQ(canvas->state().conversions.size(), 2);
  clock.advance(230 + 300);
  EXPECT_TRUE(canvas->state().conversions.isEmpty());
  EXPECT_TRUE(doc().strokes.isEmpty());
  ASSERT_EQ(doc().shapes.size(), 3);
  EXPECT_EQ(doc().shapes[0].id, "S1");
  EXPECT_EQ(doc().shapes[0].type, ArchShapeType::rect);
  EXPECT_EQ(doc().shapes[1].id, "S2");
  EXPECT_EQ(doc().shapes[1].type, ArchShapeType::circle);
  EXPECT_EQ(doc().shapes[2].id, "S3");
  EXPECT_EQ(doc().shapes[2].type, ArchShapeType::line);
  EXPECT_EQ(controller.undoStack().size(), steps + 1) << "the whole run is one step";
  EXPECT_EQ(button->text(), "识别（0）");
  EXPECT_FALSE(button->isEnabled());
}

// Leaving the module in the middle of a run ends it: the strokes it did not reach stay ink.
// Minimising the window is no leaving: the run goes on to the last stroke.
TEST_F(ArchInkShellTest, LeavingTheModuleEndsABatchRunAndMinimisingDoesNot) {
  const struct {
    const char* what;
    bool minimise;
    qsizetype shapes;
  } cases[] = {
      {"leaving the module", false, 1},
      {"minimising the window", true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    controller.setAppMode(AppMode::architecture);
    window->showNormal();
    controller.loadArchDoc(document({}), QStringLiteral("/tmp/ink.arch.json"));
    QCoreApplication::processEvents();
    controller.setArchAutoRecognize(false);
    pickTool(ArchTool::pen);
    draw(pen::box(100, 100, 260, 200));
    draw(pen::box(400, 100, 560, 200));
    draw(pen::box(700, 100, 860, 200));
    QTest::mouseClick(recognizeButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    clock.advance(100);
    if (c.minimise) {
      window->showMinimized();
    } else {
      controller.setAppMode(AppMode::sequence);
    }
    QCoreApplication::processEvents();
    clock.advance(2000);
    // The conversion already running still lands either way.
    EXPECT_EQ(doc().shapes.size(), c.shapes);
    EXPECT_EQ(doc().strokes.size(), 3 - c.shapes);
  }
}

// One Ctrl+Z after a batch run gives back exactly the ink it converted, and takes every shape
// it made; Ctrl+Y makes them again.
TEST_F(ArchInkShellTest, OneUndoTakesBackAWholeBatchRun) {
  controller.setArchAutoRecognize(false);
  pickTool(ArchTool::pen);
  draw(pen::box(100, 100, 260, 200));
  draw(pen::ellipse({480, 150}, 55, 55));
  draw(pen::along({{100, 400}, {300, 400}}));
  const QList<ArchStroke> ink = doc().strokes;
  ASSERT_EQ(ink.size(), 3);
  QTest::mouseClick(recognizeButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  clock.advance(2000);
  ASSERT_EQ(doc().shapes.size(), 3);
  ASSERT_TRUE(doc().strokes.isEmpty());

  canvas->setFocus();
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(doc().shapes.isEmpty());
  EXPECT_EQ(doc().strokes, ink);
  EXPECT_EQ(recognizeButton()->text(), "识别（3）");
  QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(doc().shapes.size(), 3);
  EXPECT_TRUE(doc().strokes.isEmpty());
}

// A library shape inserted while a conversion still animates gets an id of its own: the
// conversion lands beside it instead of over it, live or in a batch run.
TEST_F(ArchInkShellTest, AShapeInsertedDuringAConversionKeepsItsPlace) {
  const struct {
    const char* what;
    bool live;
  } cases[] = {{"live conversion", true}, {"batch run", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    controller.loadArchDoc(document({}), QStringLiteral("/tmp/ink.arch.json"));
    QCoreApplication::processEvents();
    controller.setArchAutoRecognize(c.live);
    pickTool(ArchTool::pen);
    draw(pen::box(100, 100, 260, 200));
    if (!c.live) {
      draw(pen::box(400, 100, 560, 200));
      QTest::mouseClick(recognizeButton(), Qt::LeftButton);
      QCoreApplication::processEvents();
      clock.advance(100);
    }
    ASSERT_FALSE(canvas->state().conversions.isEmpty());
    QTest::mouseClick(shell->archLeftBody()->tile(ArchShapeType::cloud), Qt::LeftButton);
    QCoreApplication::processEvents();
    clock.advance(2000);
    const qsizetype expected = c.live ? 2 : 3;
    ASSERT_EQ(doc().shapes.size(), expected);
    QStringList ids = doc().allIds();
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), doc().allIds().size());
    EXPECT_EQ(std::count_if(doc().shapes.begin(), doc().shapes.end(),
                            [](const ArchShape& s) { return s.type == ArchShapeType::cloud; }),
              1);
  }
}

// A shape or connector deleted (or undone away) while its handle is held stays gone when the
// button comes up, and that release records nothing.
TEST_F(ArchInkShellTest, AnItemDeletedDuringItsDragStaysGone) {
  ArchConnector c1 = connector(QStringLiteral("C1"), {260, 150}, {425, 150});
  c1.fromId = QStringLiteral("S1");
  c1.toId = QStringLiteral("S2");
  const struct {
    const char* what;
    const char* id;
    Point press;
    Qt::Key key;
  } cases[] = {
      {"resize handle, Delete", "S1", {260, 200}, Qt::Key_Delete},
      {"resize handle, Ctrl+Z", "S1", {260, 200}, Qt::Key_Z},
      {"point of a line, Delete", "L1", {700, 400}, Qt::Key_Delete},
      {"end of a connector, Delete", "C1", {425, 150}, Qt::Key_Delete},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.key == Qt::Key_Z) {
      // The shape came by an edit of its own, which the undo takes away.
      controller.loadArchDoc(document({}), QStringLiteral("/tmp/ink.arch.json"));
      controller.addArchShape(shape("S1", Rect::fromLTWH(100, 100, 160, 100)));
    } else {
      controller.loadArchDoc(document({shape("S1", Rect::fromLTWH(100, 100, 160, 100)),
                                       shape("S2", Rect::fromLTWH(425, 100, 110, 110)),
                                       line("L1", {500, 400}, {700, 400})},
                                      {c1}),
                             QStringLiteral("/tmp/ink.arch.json"));
    }
    QCoreApplication::processEvents();
    pickTool(ArchTool::select);
    const QString id = QString::fromLatin1(c.id);
    controller.selectArchIds({id});
    canvas->setFocus();
    clock.advance(1000);
    mouse(QEvent::MouseButtonPress, c.press, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, c.press + geom::Offset{30, 40}, Qt::NoButton, Qt::LeftButton);
    QTest::keyClick(canvas, c.key, c.key == Qt::Key_Z ? Qt::ControlModifier : Qt::NoModifier);
    ASSERT_FALSE(doc().allIds().contains(id)) << "the key did not take it away";
    const qsizetype steps = controller.undoStack().size();
    const QString status = controller.status();
    mouse(QEvent::MouseMove, c.press + geom::Offset{60, 80}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, c.press + geom::Offset{60, 80}, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(doc().allIds().contains(id));
    EXPECT_EQ(controller.undoStack().size(), steps);
    EXPECT_EQ(controller.status(), status);
  }
}

// A connector end dragged away and back to where it was changes nothing and records nothing.
TEST_F(ArchInkShellTest, AConnectorDragThatEndsWhereItBeganRecordsNothing) {
  const ArchConnector c = selectConnectorBetweenTwoBoxes();
  const QString status = controller.status();
  clock.advance(1000);
  mouse(QEvent::MouseButtonPress, {425, 150}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, {470, 420}, Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, {425, 150}, Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {425, 150}, Qt::LeftButton, Qt::NoButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(doc().connectors[0], c);
  EXPECT_TRUE(controller.undoStack().isEmpty());
  EXPECT_FALSE(controller.dirty());
  EXPECT_EQ(controller.status(), status);
}

// The select tool edits the single selected connector by its handles: an end dragged off its
// shape comes free, a corner snaps to the sheet's centre, Escape drops a drag.
TEST_F(ArchInkShellTest, TheSelectedConnectorsEndsAndCornersAreDraggedByTheirHandles) {
  const ArchConnector c = selectConnectorBetweenTwoBoxes();
  const auto route = [&] { return archConnectorGeometry(doc(), doc().connectors[0]).points; };
  const Point end = route().last();

  // The end, pulled into free space and let go: detached, one step with its status.
  const qsizetype steps = controller.undoStack().size();
  dragTo(end, {end.x + 20, 420});
  EXPECT_EQ(controller.status(), "连线端点：已脱离（自由端点）");
  EXPECT_FALSE(doc().connectors[0].toId);
  EXPECT_EQ(controller.undoStack().size(), steps + 1);

  // The free end back onto S2: attached again.
  dragTo(route().last(), {480, 160});
  EXPECT_EQ(controller.status(), "连线端点：已吸附到图形");
  EXPECT_EQ(doc().connectors[0].toId, QStringLiteral("S2"));

  // Escape in the middle of a drag: nothing recorded, no preview left.
  const qsizetype before = controller.undoStack().size();
  clock.advance(1000);
  const Point e = route().last();
  mouse(QEvent::MouseButtonPress, e, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, {e.x + 40, e.y + 200}, Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(canvas->state().previewConnector);
  QTest::keyClick(canvas, Qt::Key_Escape);
  mouse(QEvent::MouseButtonRelease, {e.x + 40, e.y + 200}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(canvas->state().previewConnector);
  EXPECT_FALSE(canvas->state().connDrag);
  EXPECT_EQ(controller.undoStack().size(), before);
  EXPECT_EQ(doc().connectors[0].toId, QStringLiteral("S2"));
}

// A segment pressed and let go in place still records the drag, with explicit bend points.
TEST_F(ArchInkShellTest, ASegmentPressedAndReleasedInPlaceRecordsOneStep) {
  controller.loadArchDoc(document({}, {connector(QStringLiteral("C1"), {100, 300}, {500, 300})}),
                         QStringLiteral("/tmp/ink.arch.json"));
  QCoreApplication::processEvents();
  pickTool(ArchTool::select);
  controller.selectArchIds({QStringLiteral("C1")});
  clock.advance(1000);
  mouse(QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {300, 300}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(controller.status(), "拖动连线路径");
  EXPECT_FALSE(doc().connectors[0].mids.isEmpty());
}

namespace {

// Whether the axis-aligned segment a-b passes through the inside of the rectangle (its border
// left out).
bool crossesInside(Point a, Point b, const Rect& r) {
  const Rect in = r.deflate(0.5);
  const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  return x0 < in.right && x1 > in.left && y0 < in.bottom && y1 > in.top;
}

geom::Offset unit(geom::Offset d) {
  const double l = std::hypot(d.x, d.y);
  return l > 0 ? d * (1 / l) : d;
}

}  // namespace

// A connector drawn between neighbouring boxes leaves its start box and enters its end box at
// right angles to a side, its arrowhead points into the end box, and it never runs through
// either box, wherever in the boxes the stroke began and ended.
TEST_F(ArchInkShellTest, ADrawnConnectorNeverRunsThroughTheBoxesItJoins) {
  const struct {
    const char* what;
    Rect a;
    Rect b;
    Point from;
    Point to;
  } cases[] = {
      {"centre to centre, the target up to the right",
       Rect::fromLTWH(100, 100, 160, 80),
       Rect::fromLTWH(320, 60, 160, 80),
       {180, 140},
       {400, 100}},
      {"centre to centre, the target down to the right",
       Rect::fromLTWH(100, 100, 160, 80),
       Rect::fromLTWH(300, 160, 160, 80),
       {180, 140},
       {380, 200}},
      {"to the far half of a box on the right",
       Rect::fromLTWH(100, 100, 160, 80),
       Rect::fromLTWH(400, 100, 160, 80),
       {180, 140},
       {540, 140}},
      {"down into a box below",
       Rect::fromLTWH(100, 100, 160, 80),
       Rect::fromLTWH(120, 260, 160, 80),
       {180, 140},
       {200, 300}},
      {"from the near edge to the far edge",
       Rect::fromLTWH(100, 100, 160, 80),
       Rect::fromLTWH(360, 100, 160, 80),
       {250, 140},
       {515, 110}},
      {"the target up to the left",
       Rect::fromLTWH(400, 300, 160, 80),
       Rect::fromLTWH(180, 220, 160, 80),
       {480, 340},
       {260, 260}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    controller.loadArchDoc(document({shape("A", c.a), shape("B", c.b)}),
                           QStringLiteral("/tmp/ink.arch.json"));
    QCoreApplication::processEvents();
    pickTool(ArchTool::connect);
    draw(pen::along({c.from, c.to}, 8));
    ASSERT_EQ(doc().connectors.size(), 1);
    const ArchConnector& k = doc().connectors[0];
    EXPECT_EQ(k.fromId, QStringLiteral("A"));
    EXPECT_EQ(k.toId, QStringLiteral("B"));
    const ArchPoints P = archConnectorGeometry(doc(), k).points;
    ASSERT_GE(P.size(), 2);
    const qsizetype n = P.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
      EXPECT_TRUE(P[i].x == P[i + 1].x || P[i].y == P[i + 1].y) << "segment " << i << " slants";
      EXPECT_FALSE(crossesInside(P[i], P[i + 1], c.a)) << "segment " << i << " runs through A";
      EXPECT_FALSE(crossesInside(P[i], P[i + 1], c.b)) << "segment " << i << " runs through B";
    }
    // Leaving: a step back from the start lies in A, a step along the first segment outside it;
    // arriving: the arrowhead's direction carries the last point into B.
    const geom::Offset out = unit(P[1] - P[0]);
    EXPECT_TRUE(c.a.contains(P[0] - out)) << "the start does not leave A across a side";
    EXPECT_FALSE(c.a.inflate(0.01).contains(P[0] + out));
    EXPECT_TRUE(std::abs(out.x) < 1e-9 || std::abs(out.y) < 1e-9);
    const geom::Offset in = unit(P[n - 1] - P[n - 2]);
    EXPECT_TRUE(c.b.contains(P[n - 1] + in)) << "the arrowhead points out of B";
    EXPECT_FALSE(c.b.inflate(0.01).contains(P[n - 1] - in)) << "the end runs along B's side";
  }
}

// Symbols drawn the ways people draw them by the test ink's hand (an earth's bars or a supply's
// plates in one zig-zag, a motor's "M" written into its circle, a drawing that leans), replayed
// pen stroke by pen stroke with the pauses and drawing times they were drawn with: each becomes its library
// symbol as its last stroke lands, with no shape or ink left over.
TEST_F(ArchInkShellTest, SymbolsDrawnByHandBecomeTheirSymbolsLive) {
  QFile file(QStringLiteral(VELQUOR_FIXTURES_DIR "/hand_symbols.ink.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonArray drawings = QJsonDocument::fromJson(file.readAll())["drawings"].toArray();
  ASSERT_FALSE(drawings.isEmpty());
  for (const QJsonValue& drawing : drawings) {
    const QString id = drawing["symbol"].toString();
    SCOPED_TRACE((id + QStringLiteral(" ") + drawing["drawn"].toString()).toStdString());
    controller.loadArchDoc(document({}), QStringLiteral("/tmp/ink.arch.json"));
    QCoreApplication::processEvents();
    pickTool(ArchTool::pen);
    for (const QJsonValue& stroke : drawing["strokes"].toArray()) {
      const QJsonArray xy = stroke["points"].toArray();
      ArchPoints points;
      for (qsizetype i = 0; i + 1 < xy.size(); i += 2)
        points.append({500 + xy[i].toDouble(), 350 + xy[i + 1].toDouble()});
      drawOver(points, stroke["pauseMs"].toInteger(), stroke["drawMs"].toInteger());
    }
    clock.advance(1000);
    QCoreApplication::processEvents();
    QStringList kinds;
    for (const ArchShape& s : doc().shapes)
      kinds.append(s.type == ArchShapeType::symbol ? s.symbolId : archShapeTypeName(s.type));
    EXPECT_EQ(kinds.join(QStringLiteral(" + ")).toStdString(), id.toStdString());
    EXPECT_TRUE(doc().strokes.isEmpty());
  }
}
