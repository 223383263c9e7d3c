// What the architecture workspace says and keeps as a user works: the status line names the
// symbol recognised, a batch run stays one undo step though a library shape is inserted while it
// runs, Ctrl+Z after Delete gives the deleted shape back selected, and the zoom box's minus and
// plus come back to the zoom they started from.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMouseEvent>
#include <QTest>

#include "arch_shell_fixture.h"
#include "core/pen_strokes.h"
#include "ui/arch/arch_left_body.h"
#include "ui/arch/arch_panel_kit.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/toolbar.h"

using namespace arch_view_test;
using geom::Point;
using geom::Rect;

namespace {

class ArchHistoryShellTest : public ArchShellTest {
 protected:
  void SetUp() override {
    ArchShellTest::SetUp();
    controller.loadArchDoc(document({}), QStringLiteral("/tmp/arch-history.arch.json"));
    QCoreApplication::processEvents();
  }
  void pickTool(ArchTool tool) {
    for (auto* b : shell->findChildren<ui::SegmentButton*>()) {
      if (b->property("tool").toInt() != static_cast<int>(tool)) continue;
      QTest::mouseClick(b, Qt::LeftButton);
      QCoreApplication::processEvents();
      ASSERT_EQ(controller.archTool(), tool);
      return;
    }
    FAIL() << "no toolbar button for the tool";
  }
  void mouse(QEvent::Type type, Point p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF at(p.x, p.y);
    QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
  }
  // One pen stroke through the points, `afterMs` after whatever came before.
  void draw(const ArchPoints& points, qint64 afterMs = 1000) {
    clock.advance(afterMs);
    mouse(QEvent::MouseButtonPress, points.first(), Qt::LeftButton, Qt::LeftButton);
    for (qsizetype i = 1; i < points.size(); ++i)
      mouse(QEvent::MouseMove, points[i], Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, points.last(), Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, mods);
    QCoreApplication::processEvents();
  }
  // The status line as the status bar shows it: its last item.
  QString shownStatus() const {
    QCoreApplication::processEvents();
    return shell->statusBar()->items().last();
  }
  const ArchDoc& doc() const { return controller.project().arch; }
};

}  // namespace

// A recognised symbol is named in the status line, a plain shape by its type as before.
TEST_F(ArchHistoryShellTest, TheStatusLineNamesTheSymbolRecognised) {
  pickTool(ArchTool::pen);
  draw(pen::box(100, 100, 260, 200));
  clock.advance(300);
  ASSERT_EQ(doc().shapes.size(), 1);
  EXPECT_EQ(shownStatus(), "识别为矩形");

  const QList<ArchPoints> button =
      pen::symbol(QStringLiteral("sb-no"), Rect::fromLTWH(600, 300, 160, 160));
  draw(pen::joined(button, 0, 1), 3000);
  draw(pen::joined(button, 2, 3), 1500);
  clock.advance(300);
  ASSERT_EQ(doc().shapes.size(), 2);
  ASSERT_EQ(doc().shapes[1].symbolId, "sb-no");
  EXPECT_EQ(shownStatus(), "识别为图元「按钮（常开）SB」");
}

// Three kept strokes converted by the recognise button while a cloud is inserted from the
// library after the first has landed: the run is one undo step and the insertion another. The
// first Ctrl+Z takes the cloud away and keeps all three conversions, the second gives the ink
// back; Ctrl+Y twice makes both again.
TEST_F(ArchHistoryShellTest, ABatchRunIsOneUndoStepThoughALibraryShapeIsInsertedDuringIt) {
  controller.setArchAutoRecognize(false);
  pickTool(ArchTool::pen);
  draw(pen::box(100, 100, 260, 200));
  draw(pen::box(400, 100, 560, 200));
  draw(pen::box(700, 100, 860, 200));
  const QList<ArchStroke> ink = doc().strokes;
  ASSERT_EQ(ink.size(), 3);
  const qsizetype steps = controller.undoStack().size();

  QTest::mouseClick(shell->findChild<QAbstractButton*>(QStringLiteral("recognizeButton")),
                    Qt::LeftButton);
  QCoreApplication::processEvents();
  clock.advance(400);
  ASSERT_EQ(doc().shapes.size(), 1) << "the first conversion has landed";
  QTest::mouseClick(shell->archLeftBody()->tile(ArchShapeType::cloud), Qt::LeftButton);
  QCoreApplication::processEvents();
  clock.advance(2000);
  const auto count = [&](ArchShapeType type) {
    return std::count_if(doc().shapes.begin(), doc().shapes.end(),
                         [&](const ArchShape& s) { return s.type == type; });
  };
  ASSERT_EQ(count(ArchShapeType::rect), 3);
  ASSERT_EQ(count(ArchShapeType::cloud), 1);
  ASSERT_TRUE(doc().strokes.isEmpty());
  EXPECT_EQ(controller.undoStack().size(), steps + 2) << "the run and the insertion";

  canvas->setFocus();
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(count(ArchShapeType::cloud), 0) << "the insertion undone";
  EXPECT_EQ(count(ArchShapeType::rect), 3) << "the run stays";
  EXPECT_TRUE(doc().strokes.isEmpty());
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(doc().shapes.isEmpty()) << "the run undone";
  EXPECT_EQ(doc().strokes, ink);
  key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(count(ArchShapeType::rect), 3);
  EXPECT_EQ(count(ArchShapeType::cloud), 0);
  key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(count(ArchShapeType::rect), 3);
  EXPECT_EQ(count(ArchShapeType::cloud), 1);
  EXPECT_TRUE(doc().strokes.isEmpty());
}

// A shape clicked and deleted with the Delete key comes back selected with Ctrl+Z, with its
// card in the right panel; an undo that brings nothing back leaves the selection alone.
TEST_F(ArchHistoryShellTest, CtrlZAfterDeleteGivesTheShapeBackSelected) {
  controller.loadArchDoc(document({shape("S1", Rect::fromLTWH(200, 200, 160, 80)),
                                   shape("S2", Rect::fromLTWH(500, 200, 160, 80))}),
                         QStringLiteral("/tmp/arch-history.arch.json"));
  QCoreApplication::processEvents();
  clock.advance(1000);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(580, 240));
  ASSERT_EQ(controller.archSelection(), QStringList{"S2"});
  key(Qt::Key_Delete);
  ASSERT_EQ(doc().shapeById(QStringLiteral("S2")), nullptr);
  EXPECT_TRUE(controller.archSelection().isEmpty());

  key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_NE(doc().shapeById(QStringLiteral("S2")), nullptr);
  EXPECT_EQ(controller.archSelection(), QStringList{"S2"});
  // Selected as a click selects it: Delete takes it again.
  key(Qt::Key_Delete);
  EXPECT_EQ(doc().shapeById(QStringLiteral("S2")), nullptr);
  key(Qt::Key_Z, Qt::ControlModifier);

  // A move undone brings nothing back: what is selected stays so.
  clock.advance(1000);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(280, 240));
  ASSERT_EQ(controller.archSelection(), QStringList{"S1"});
  controller.updateArchShape(doc().shapeById(QStringLiteral("S2"))->translated({0, 100}),
                             QStringLiteral("移动"));
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(controller.archSelection(), QStringList{"S1"});
}

// The zoom box's minus then plus comes back to the zoom it started from, and so does any run of
// minus clicks retraced by as many plus clicks; a first click steps by 0.9 or 1.1.
TEST_F(ArchHistoryShellTest, TheZoomButtonsComeBackToWhereTheyStarted) {
  auto* zoom = shell->toolbar()->findChild<ui::ZoomBox*>();
  ASSERT_NE(zoom, nullptr);
  const auto click = [&](QAbstractButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
    QCoreApplication::processEvents();
  };
  controller.archSetView(30, 40, 0.62);
  QCoreApplication::processEvents();
  EXPECT_EQ(zoom->text(), "62%");
  click(zoom->minus());
  EXPECT_EQ(zoom->text(), "56%");
  EXPECT_DOUBLE_EQ(doc().zoom, 0.62 * 0.9);
  click(zoom->plus());
  EXPECT_EQ(zoom->text(), "62%");
  EXPECT_EQ(doc().zoom, 0.62);
  EXPECT_EQ(doc().panX, 30);
  EXPECT_EQ(doc().panY, 40);

  for (int i = 0; i < 3; ++i) click(zoom->minus());
  for (int i = 0; i < 3; ++i) click(zoom->plus());
  EXPECT_EQ(doc().zoom, 0.62);
  click(zoom->plus());
  click(zoom->minus());
  EXPECT_EQ(doc().zoom, 0.62);

  // The view changed otherwise in between: the next click is a step of its own.
  click(zoom->minus());
  controller.archSetView(0, 0, 0.5);
  click(zoom->plus());
  EXPECT_DOUBLE_EQ(doc().zoom, 0.55);
}
