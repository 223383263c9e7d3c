// The architecture canvas widget with a real controller, driven by real mouse, wheel, key and
// touch events, with its editor over the sheet, its pixels and the empty-sheet hint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointingDevice>
#include <QTest>
#include <QTextEdit>
#include <cmath>

#include "arch_view_fixture.h"
#include "shell_fixture.h"
#include "ui/kit/theme.h"
#include "util/json_io.h"

using namespace arch_view_test;
using geom::Point;
using geom::Rect;

namespace {

// Creates the touch device on the first call and hands the same one back from then on, so that the
// presses, moves and releases of separate statements count as one device's touches.
QPointingDevice* touchScreen() {
  static QPointingDevice* device = QTest::createTouchDevice();
  return device;
}

// Compares red, green and blue one by one and ignores alpha. A difference of 6 in a channel still
// passes, one of 7 does not.
bool sameColour(QRgb a, QRgb b, int tolerance = 6) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace

// The zoom is multiplied by exp(pixels / 420), so wheel steps add up in the exponent: -420 px
// gives exp(-1), about 0.37, and a notch of 40 px then multiplies that by exp(40 / 420), about
// 1.1.
TEST_F(ArchViewTest, TheWheelZoomsAboutThePointerByPixelsOrNotches) {
  load(document({}));
  const QPointF at(300, 200);
  wheel(at, QPoint(0, -420));  // 420 px downwards
  EXPECT_NEAR(doc().zoom, std::exp(-1.0), 1e-12);
  // The view began at zoom 1 and pan (0, 0), where canvas point (300, 200) is world point (300,
  // 200). It must still be so after zooming, since the point under the pointer is the fixed one.
  EXPECT_NEAR(view->interaction()._toWorld({300, 200}).x, 300, 1e-9);
  EXPECT_NEAR(view->interaction()._toWorld({300, 200}).y, 200, 1e-9);
  // With an empty pixel delta the angle delta counts instead; 120 is one notch.
  wheel(at, QPoint(), QPoint(0, 120));  // one notch away from the user: in by 40 px
  EXPECT_NEAR(doc().zoom, std::exp(-1.0) * std::exp(40.0 / 420), 1e-12);
  wheel(at, QPoint(-300, 0));  // sideways only: nothing
  EXPECT_NEAR(doc().zoom, std::exp(-1.0) * std::exp(40.0 / 420), 1e-12);
  EXPECT_NEAR(view->interaction()._toWorld({300, 200}).x, 300, 1e-9);
}

TEST_F(ArchViewTest, AMouseReleaseSixPixelsAwayStaysAClickAndSixPointZeroOneMoves) {
  // The threshold itself still belongs to the click: at 6.0 the shape stays at 100, at 6.01 it
  // moves by the whole 6.01 and not just by the part beyond 6.
  for (const double dx : {6.0, 6.01}) {
    load(document({shape("S1", Rect::fromLTWH(100, 100, 100, 60))}));
    // Puts a second between the presses on the controller's clock, so that none pairs with the one
    // before into a double click, which would open the editor.
    clock.advance(1000);
    press(QPointF(150, 130));
    moveTo(QPointF(150 + dx, 130));
    release(QPointF(150 + dx, 130));
    EXPECT_NEAR(doc().shapeById(QStringLiteral("S1"))->rect.left, dx > 6 ? 100 + dx : 100, 1e-9);
    // A release reported where no move went first counts from where it is.
    clock.advance(1000);
    press(QPointF(150 + dx, 130));
    release(QPointF(250, 130));
    // In the 6.01 case the shape starts at 106.01 and moves by 250 - 156.01, which gives 200. In
    // the 6.0 case it still starts at 100 and moves by 250 - 156, which gives 194.
    EXPECT_NEAR(doc().shapeById(QStringLiteral("S1"))->rect.left, dx > 6 ? 200 : 200 - dx, 1e-9);
  }
}

// A move changes no size: the widths and heights written after a drag are the ones the shapes
// had, whether they came from a file or were made here, however the moved edges round.
TEST_F(ArchViewTest, DraggedShapesKeepTheirWidthsAndHeightsAsWritten) {
  // One-decimal sizes from a file, at one-decimal places: most of these come out of
  // right − left one digit off after a move by 10.1.
  std::string text = R"({"shapes": [)";
  QStringList ids;
  // Ten columns 60.7 apart and ten rows 70.3 apart. The widest shape is 56.9 and the tallest 59.8,
  // so none overlap and a press at (20, 20) meets S0 only.
  for (int i = 0; i < 100; ++i) {
    const QString id = QStringLiteral("S%1").arg(i);
    ids << id;
    text +=
        (i ? "," : "") + QStringLiteral(R"({"id": "%1", "t": "rect", "x": %2, "y": %3,)"
                                        R"( "w": %4, "h": %5, "ly": "L0"})")
                             .arg(id, QString::number(0.3 + (i % 10) * 60.7),
                                  QString::number(0.1 + (i / 10) * 70.3),
                                  QString::number(47.0 + i * 0.1), QString::number(30.1 + i * 0.3))
                             .toStdString();
  }
  // Without snapping, the drag moves the shapes by exactly (10.1, 7.3) and not to a grid step.
  text += R"(], "gridSnap": false})";
  ArchDoc read = ArchDoc::decode(text);
  // And one drawn here, whose size is right − left of the edges it was made with.
  read.shapes.append(shape("N", Rect::fromLTWH(1000.7, 900.3, 474.7, 88.3)));
  ids << "N";
  load(read);
  // The reference is the loaded document written out again, not the text above, so that both sides
  // of the comparison went through the same encoder.
  const Json before = json::parse(doc().encode().toStdString());
  // With everything selected, the drag that starts on S0 carries all the shapes along.
  controller.selectArchIds(ids);
  dragTo({20, 20}, {30.1, 27.3});
  // S0 goes from 0.3 to 10.4. Had nothing moved, the sizes would match trivially and the test
  // would prove nothing, hence the ASSERT.
  ASSERT_NEAR(doc().shapeById("S0")->rect.left, 10.4, 1e-9) << "the drag did not move the shapes";
  const Json after = json::parse(doc().encode().toStdString());
  int changed = 0;
  for (std::size_t i = 0; i < before["shapes"].size(); ++i) {
    const Json& was = before["shapes"][i];
    const Json& now = after["shapes"][i];
    for (const char* key : {"w", "h"}) {
      // The written numbers are compared exactly, with no tolerance, because a last digit that is
      // off is just what this test looks for.
      if (now[key] != was[key]) {
        ++changed;
        ADD_FAILURE() << was["id"] << " " << key << ": " << was[key] << " written as " << now[key];
      }
    }
  }
  EXPECT_EQ(changed, 0);
}

// Handle positions are in canvas pixels and rectangles in world units, 200 less on both axes. The
// rectangle's corner (100, 60) is dragged to (10, 10): the corner stays at the pointer and the
// size stops at 24, which pushes left and top to -14. The circle's right handle goes from 100 to
// 150: the side becomes 150 about the old centre (50, 50), so the right edge ends at 125 and not
// under the pointer.
TEST_F(ArchViewTest, ResizingByTheHandlesWithTheMouse) {
  struct Case {
    ArchShapeType type;
    Rect rect;
    QPointF handle;
    QPointF to;
    Rect expected;
  };
  // The view panned by (200, 200), so that the world's origin lies inside the canvas.
  for (const Case& c : {Case{ArchShapeType::rect,
                             Rect::fromLTRB(0, 0, 100, 60),
                             {300, 260},
                             {210, 210},
                             Rect::fromLTRB(-14, -14, 10, 10)},
                        Case{ArchShapeType::circle,
                             Rect::fromLTRB(0, 0, 100, 100),
                             {300, 250},
                             {350, 250},
                             Rect::fromLTRB(-25, -25, 125, 125)}}) {
    ArchDoc d = document({shape("S1", c.rect, c.type)});
    d.panX = 200;
    d.panY = 200;
    load(d);
    controller.selectArchIds({"S1"});
    clock.advance(1000);
    dragTo(c.handle, c.to);
    EXPECT_EQ(doc().shapeById(QStringLiteral("S1"))->rect, c.expected);
    EXPECT_EQ(controller.status(), "调整大小");
  }
}

TEST_F(ArchViewTest, ASecondFingerDropsThePenStrokeAndSpreadingTheFingersDoublesTheZoom) {
  load(document({}));
  controller.setArchTool(ArchTool::pen);
  // A touch sequence is sent when its temporary is destroyed, so each of these statements is one
  // touch event.
  QTest::touchEvent(view, touchScreen()).press(0, QPoint(100, 300));
  QTest::touchEvent(view, touchScreen()).move(0, QPoint(150, 300));
  ASSERT_TRUE(view->state().draft);
  // A touch event lists all the fingers on the screen, so the resting first finger has to be named
  // along with the new one.
  QTest::touchEvent(view, touchScreen()).stationary(0).press(1, QPoint(250, 300));
  EXPECT_FALSE(view->state().draft);
  QTest::touchEvent(view, touchScreen()).stationary(0).move(1, QPoint(350, 300));
  // The fingers were 100 px apart (150 and 250) when the second came down and are now 200 px apart
  // (150 and 350), hence zoom 2.
  EXPECT_DOUBLE_EQ(doc().zoom, 2);
  // The midpoint moved from x 200 to x 250, and the world point that lay under it moves along: the
  // pinch pans as well as zooms.
  EXPECT_NEAR(view->interaction()._toWorld({250, 300}).x, 200, 1e-9);
  EXPECT_NEAR(view->interaction()._toWorld({250, 300}).y, 300, 1e-9);
  QTest::touchEvent(view, touchScreen()).release(0, QPoint(150, 300)).release(1, QPoint(350, 300));
  EXPECT_TRUE(doc().strokes.isEmpty());
  EXPECT_FALSE(view->state().pinching);

  // A cancelled touch ends its stroke as a release does: the ink is kept (recognition is off, so
  // that it stays ink).
  controller.setArchAutoRecognize(false);
  QTest::touchEvent(view, touchScreen()).press(0, QPoint(100, 100));
  for (int i = 1; i <= 6; ++i)
    QTest::touchEvent(view, touchScreen()).move(0, QPoint(100 + 12 * i, 100 + 4 * i));
  // The cancel event carries no touch points, so the canvas has to end the pointers it still holds
  // by itself.
  QTouchEvent cancel(QEvent::TouchCancel, touchScreen());
  QApplication::sendEvent(view, &cancel);
  ASSERT_EQ(doc().strokes.size(), 1);
  // One press and six moves make seven points; the cancel adds none.
  EXPECT_EQ(doc().strokes[0].pts.size(), 7);
  EXPECT_TRUE(view->state().pointers.isEmpty());
}

// Qt can turn a touch into mouse events as well. The canvas already handles the touch itself, so
// taking these copies too would draw the same stroke twice.
TEST_F(ArchViewTest, QtsMouseCopiesOfTouchesAreNotInputTwice) {
  load(document({}));
  controller.setArchTool(ArchTool::pen);
  // The fixture's mouse() names no event source, so the event is built here, marked as synthesized
  // by Qt.
  const auto send = [&](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
    QMouseEvent event(type, p, p, view->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier,
                      Qt::MouseEventSynthesizedByQt);
    QApplication::sendEvent(view, &event);
  };
  send(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
  // The pen is active, so a press that was accepted would have started a draft.
  EXPECT_FALSE(view->state().draft);
  for (int i = 1; i <= 6; ++i) send(QEvent::MouseMove, QPointF(100 + 12 * i, 100), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPointF(172, 100), Qt::NoButton);
  EXPECT_TRUE(doc().strokes.isEmpty());
  EXPECT_TRUE(view->state().pointers.isEmpty());
}

TEST_F(ArchViewTest, TheMiddleButtonPansWithThePenAndAClickOfItClearsTheSelection) {
  load(document({shape("S1", Rect::fromLTWH(100, 100, 100, 60))}));
  controller.setArchTool(ArchTool::pen);
  controller.selectArchIds({"S1"});
  dragTo(QPointF(400, 400), QPointF(430, 380), Qt::MiddleButton);
  // The pan follows the pointer by (30, -20) even though the pen is the active tool; no ink is
  // left, and as this was a drag the selection stays.
  EXPECT_EQ(doc().panX, 30);
  EXPECT_EQ(doc().panY, -20);
  EXPECT_TRUE(doc().strokes.isEmpty());
  EXPECT_EQ(controller.archSelection(), QStringList{"S1"});
  press(QPointF(400, 400), Qt::RightButton);
  // The release is about 3.6 px from the press, which still counts as a click, and a click with
  // the right button clears the selection.
  release(QPointF(403, 402), Qt::RightButton);
  EXPECT_TRUE(controller.archSelection().isEmpty());
}

TEST_F(ArchViewTest, F8AndF10ToggleOncePerPressAndDeleteRemovesTheSelection) {
  load(document({shape("S1", Rect::fromLTWH(100, 100, 100, 60))}));
  QTest::keyClick(view, Qt::Key_F8);
  EXPECT_TRUE(controller.archOrtho());
  EXPECT_EQ(controller.status(), "正交：开（移动约束水平 / 垂直）");
  // The last argument marks the event as an auto-repeat, as sent while a key is held down. Had it
  // toggled again, ortho would be off.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(view, &repeat);
  EXPECT_TRUE(controller.archOrtho());
  QTest::keyClick(view, Qt::Key_F10);
  EXPECT_TRUE(controller.archPolar());

  controller.selectArchIds({"S1"});
  QTest::keyClick(view, Qt::Key_Backspace);
  EXPECT_TRUE(doc().shapes.isEmpty());
  EXPECT_EQ(controller.status(), "已删除 1 个对象");
}

// The new text box is 180 by 44 about the click at (500, 300), which gives 410 to 590 and 278 to
// 322. At zoom 1 and pan (0, 0) the editor card has the same numbers in pixels.
TEST_F(ArchViewTest, ADoubleClickOnTheEmptySheetOpensAnEditorWhoseTextIsStoredOnAClickElsewhere) {
  load(document({shape("S1", Rect::fromLTWH(700, 500, 100, 60))}));
  doubleClickAt(QPointF(500, 300));
  ASSERT_TRUE(doc().shapeById(QStringLiteral("T1")));
  EXPECT_EQ(doc().shapeById(QStringLiteral("T1"))->rect, Rect::fromLTRB(410, 278, 590, 322));
  EXPECT_EQ(controller.status(), "新增文本");
  ASSERT_NE(view->editorCard(), nullptr);
  EXPECT_EQ(view->editorCard()->geometry(), QRect(410, 278, 180, 44));
  EXPECT_TRUE(view->editorCard()->isVisible());
  ASSERT_TRUE(view->editorField()->hasFocus());

  typeText(view->editorField(), QStringLiteral("网关"));
  // Keys that act on the sheet elsewhere edit the text here.
  controller.selectArchIds({"T1"});
  for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Escape})
    QTest::keyClick(view->editorField(), key);
  // T1 is selected, so a Delete or Backspace that reached the canvas would have removed it and
  // left one shape.
  EXPECT_EQ(doc().shapes.size(), 2);
  EXPECT_EQ(controller.archSelection(), QStringList{"T1"});
  EXPECT_TRUE(view->isEditing());
  typeText(view->editorField(), QStringLiteral("服务"));
  QTest::keyClick(view->editorField(), Qt::Key_Return);
  typeText(view->editorField(), QStringLiteral("B"));
  // Counted after T1 was added, so that the check below sees only the step made by storing the
  // text.
  const qsizetype steps = controller.undoStack().size();

  clickAt(QPointF(200, 600));
  EXPECT_FALSE(view->isEditing());
  // Backspace took the second character of the first input, Delete at the end of the text did
  // nothing, and Return became a line break instead of closing the editor.
  EXPECT_EQ(doc().shapeById(QStringLiteral("T1"))->text, "网服务\nB");
  EXPECT_EQ(controller.status(), "编辑文字");
  EXPECT_EQ(controller.undoStack().size(), steps + 1);
  // Editing ends at once, but the card is only expected to be gone after the event loop has run.
  QCoreApplication::processEvents();
  EXPECT_EQ(view->editorCard(), nullptr);
  EXPECT_TRUE(view->hasFocus());
}

TEST_F(ArchViewTest, TheEditorIsAtLeast90By30WithItsTextSizeFollowingTheZoom) {
  ArchDoc d = document({shape("S1", Rect::fromLTWH(100, 100, 100, 40))});
  d.zoom = 0.5;
  load(d);
  controller.selectArchIds({"S1"});
  // Canvas point (65, 60) is world point (130, 120) at zoom 0.5, which lies inside S1.
  doubleClickAt(QPointF(65, 60));
  ASSERT_NE(view->editorCard(), nullptr);
  // At zoom 0.5 the shape covers only 50 by 20 px, so the card keeps the shape's top-left corner
  // and takes the minimum size.
  EXPECT_EQ(view->editorCard()->geometry(), QRect(50, 50, 90, 30));
  EXPECT_EQ(view->editorField()->font().pixelSize(), 10);
  EXPECT_EQ(view->editorField()->font().weight(), QFont::DemiBold);

  // The editor follows the view while it is open.
  controller.archSetView(100, 20, 2);
  QCoreApplication::processEvents();
  // World (100, 100) maps to 100 × 2 + 100 = 300 and 100 × 2 + 20 = 220. The shape is now 200 by
  // 80 px, above the minimum, so the card matches it.
  EXPECT_EQ(view->editorCard()->geometry(), QRect(300, 220, 200, 80));
  // QFontInfo reports whole pixels, so the tolerance lets both 17 and 18 stand for 17.5.
  EXPECT_NEAR(QFontInfo(view->editorField()->font()).pixelSize(), 17.5, 0.6);
}

TEST_F(ArchViewTest, TheSheetIsPaintedWithTheDocumentAndTheEditorCardOverIt) {
  ArchShape filled = shape("S1", Rect::fromLTWH(100, 100, 200, 120));
  filled.fill = 0xFFD03030;
  load(document({filled}));
  const Tokens& tokens = tok(view);
  // The canvas fills the window from its top-left corner and the view is at zoom 1 and pan (0, 0),
  // so pixel positions equal sheet positions at a device pixel ratio of 1.
  QImage shot = window->grab().toImage();
  EXPECT_TRUE(sameColour(shot.pixel(200, 160), 0xFFD03030));
  EXPECT_TRUE(sameColour(shot.pixel(611, 509), tokens.canvas));

  controller.selectArchIds({"S1"});
  doubleClickAt(QPointF(200, 160));
  ASSERT_TRUE(view->isEditing());
  QCoreApplication::processEvents();
  shot = window->grab().toImage();
  // The card covers the shape in the panel colour; the sheet around it is as before.
  EXPECT_TRUE(sameColour(shot.pixel(150, 200), tokens.panel));
  EXPECT_TRUE(sameColour(shot.pixel(611, 509), tokens.canvas));
}

TEST_F(ArchViewTest, TheEmptySheetShowsItsHintUntilAStrokeStarts) {
  load(document({}));
  const QString hint =
      QStringLiteral("按住拖动，随手画一个矩形 / 圆 / 箭头 / 折线 / 曲线，松手自动识别");
  EXPECT_TRUE(recordPaint(*view)->drew(hint));
  EXPECT_TRUE(recordPaint(*view)->drew(QStringLiteral("文字：双击空白处或图形直接输入")));
  controller.setArchTool(ArchTool::pen);
  press(QPointF(100, 100));
  EXPECT_FALSE(recordPaint(*view)->drew(hint));
  release(QPointF(100, 100));
  // A press released on the spot leaves no ink, so the sheet is still empty and the hint returns.
  EXPECT_TRUE(recordPaint(*view)->drew(hint));
  load(document({shape("S1", Rect::fromLTWH(100, 100, 100, 60))}));
  EXPECT_FALSE(recordPaint(*view)->drew(hint));
}

TEST_F(ArchViewTest, TheCursorFollowsTheToolAndTheConnectorUnderTheMouse) {
  load(document({}, {connector("C1", {100, 100}, {300, 100})}));
  // No button is held, so this is plain hovering. The pointer is 4 px below the connector at y 100
  // and still counts as over it.
  moveTo(QPointF(200, 104), Qt::NoButton);
  EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
  moveTo(QPointF(200, 300), Qt::NoButton);
  EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
  controller.setArchTool(ArchTool::pen);
  // The cursor changes with the tool alone, without waiting for the next mouse move.
  EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
}

TEST_F(ArchViewTest, ItWritesItsSizeIntoTheControllerAndDropsGesturesWhenHidden) {
  view->resize(800, 500);
  EXPECT_EQ(controller.archCanvasSize(), (geom::Size{800, 500}));
  load(document({shape("S1", Rect::fromLTWH(100, 100, 100, 60))}));
  press(QPointF(150, 130));
  moveTo(QPointF(250, 130));
  // Hidden in the middle of a drag, the canvas gets no release, so hiding has to drop the held
  // pointer and the pending move. The shape stays at 100 because the move was never committed.
  view->hide();
  EXPECT_FALSE(view->state().moveDeltas);
  EXPECT_TRUE(view->state().pointers.isEmpty());
  EXPECT_EQ(doc().shapeById(QStringLiteral("S1"))->rect.left, 100);
}
