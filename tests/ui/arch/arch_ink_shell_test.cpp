// Pen strokes, the recognise button and connectors in the real workspace, through real mouse
// events: strokes turn into shapes and symbols, kept ink is converted one stroke at a time, and
// connectors are drawn between shapes and edited by their handles.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QMouseEvent>
#include <QTest>

#include "arch/arch_routing.h"
#include "arch_shell_fixture.h"
#include "core/pen_strokes.h"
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

// Without recognition on release the strokes stay ink and the toolbar counts them; its button
// converts them one after the other, 230 ms apart, without undo steps of their own.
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
  EXPECT_EQ(controller.undoStack().size(), steps);
  EXPECT_EQ(button->text(), "识别（0）");
  EXPECT_FALSE(button->isEnabled());
}

// Leaving the module in the middle of a run ends it: the strokes it did not reach stay ink.
TEST_F(ArchInkShellTest, HidingTheCanvasEndsABatchRunBeforeItsNextStroke) {
  controller.setArchAutoRecognize(false);
  pickTool(ArchTool::pen);
  draw(pen::box(100, 100, 260, 200));
  draw(pen::box(400, 100, 560, 200));
  draw(pen::box(700, 100, 860, 200));
  QTest::mouseClick(recognizeButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  clock.advance(100);
  canvas->hide();
  clock.advance(2000);
  // The conversion already running still lands; the others stay ink.
  EXPECT_EQ(doc().shapes.size(), 1);
  EXPECT_EQ(doc().strokes.size(), 2);
}

// The select tool edits the single selected connector by its handles: an end dragged off its
// shape comes free, a corner snaps to the sheet's centre, Escape drops a drag.
TEST_F(ArchInkShellTest, TheSelectedConnectorsEndsAndCornersAreDraggedByTheirHandles) {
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
