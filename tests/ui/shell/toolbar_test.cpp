// The workspace's toolbar on the real workspace: its two forms, the enabled states and tooltips
// that follow the controller, the view switcher and architecture tools, zoom, fit, the unit menu,
// the theme switch and sideways scrolling in a narrow window.
#include "ui/shell/toolbar.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include "workspace_fixture.h"

namespace {

// The accessors go through the shell and search again on each call, so they need open() first and
// hold no pointer across a change of the toolbar's contents.
class ToolbarTest : public WorkspaceTest {
 protected:
  ui::Toolbar& toolbar() const { return *shell->toolbar(); }
  QAbstractButton* undo() const { return toolbarChild("undoButton"); }
  QAbstractButton* redo() const { return toolbarChild("redoButton"); }
};

// The limit belongs to the wide form: 1772 is still wide and 1771 compact, in both modes. The
// segment widths show that the layout really changed and not just the flag.
TEST_F(ToolbarTest, TheCompactFormStartsBelow1772AndFollowsResizesAtOnce) {
  const struct {
    AppMode mode;
    const char* segment;
    int width;
    bool compact;
    int segmentWidth;
  } cases[] = {
      {AppMode::sequence, "条形节拍", 1772, false, 118},
      {AppMode::sequence, "条形节拍", 1771, true, 84},
      {AppMode::architecture, "选择", 1772, false, 90},
      {AppMode::architecture, "选择", 1771, true, 74},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    open(c.width, c.mode);
    EXPECT_EQ(toolbar().compact(), c.compact);
    ASSERT_NE(toolbar().segment(c.segment), nullptr);
    EXPECT_EQ(toolbar().segment(c.segment)->width(), c.segmentWidth);
  }

  // One window resized across the limit switches forms both ways; the unit menu loses the gaps
  // around it in the compact form.
  open(1900);
  // Measures from the right edge of the fit button to the left edge of the unit menu, looking both
  // up anew for the form now shown. A button at x 100, 30 wide, with the menu at 138 gives 8.
  const auto gapBeforeUnit = [this] {
    const QWidget* fit = toolbarChild("fitButton");
    const QWidget* unit = toolbarChild<QWidget>("unitMenu");
    return unit->x() - (fit->x() + fit->width());
  };
  EXPECT_EQ(gapBeforeUnit(), 8);
  resize(1700);
  EXPECT_TRUE(toolbar().compact());
  EXPECT_EQ(toolbar().segment("流程图")->width(), 84);
  EXPECT_EQ(gapBeforeUnit(), 0);
  resize(1800);
  EXPECT_FALSE(toolbar().compact());
  EXPECT_EQ(toolbar().segment("流程图")->width(), 118);
}

TEST_F(ToolbarTest, UndoAndRedoFollowTheHistoryAndTheFlowchartViewDisablesThem) {
  open(1920);
  EXPECT_FALSE(undo()->isEnabled()) << "a fresh document has nothing to undo";
  EXPECT_FALSE(redo()->isEnabled());
  EXPECT_EQ(undo()->toolTip(), "撤销 Ctrl+Z");
  EXPECT_EQ(redo()->toolTip(), "重做 Ctrl+Y");

  // Makes a single undo step, which the clicks below move to the redo side and back; that is why
  // one undo is enough to disable the button again.
  controller.addAction(0);
  EXPECT_TRUE(undo()->isEnabled());
  click(undo());
  EXPECT_FALSE(undo()->isEnabled());
  EXPECT_TRUE(redo()->isEnabled());
  click(redo());
  EXPECT_TRUE(undo()->isEnabled());

  click(toolbar().segment("流程图"));
  EXPECT_EQ(controller.project().viewState.mode, ViewMode::flow);
  EXPECT_FALSE(undo()->isEnabled());
  EXPECT_FALSE(redo()->isEnabled());
  EXPECT_EQ(undo()->toolTip(), "撤销（流程图只读）");
  EXPECT_EQ(redo()->toolTip(), "重做（流程图只读）");
  // The history is still there: the buttons are off because the flowchart is read-only, not
  // because there is nothing to undo.
  EXPECT_TRUE(controller.canUndo());
}

TEST_F(ToolbarTest, TheViewSwitcherHighlightsTheCurrentViewAndTapsItAgain) {
  open(1920);
  const struct {
    const char* label;
    ViewMode mode;
  } views[] = {
      {"圆周节拍", ViewMode::circular}, {"流程图", ViewMode::flow}, {"条形节拍", ViewMode::bar}};
  for (const auto& v : views) {
    SCOPED_TRACE(v.label);
    click(toolbar().segment(v.label));
    EXPECT_EQ(controller.project().viewState.mode, v.mode);
    // Checks all three segments after each click, so a highlight left on the previous view fails
    // too.
    for (const auto& other : views)
      EXPECT_EQ(toolbar().segment(other.label)->current(), other.mode == v.mode);
  }
  // Overwrites the message left by the loop's last click, which already chose the bar view; the
  // text can return just if clicking the current segment reaches the controller again.
  controller.setStatus("别的");
  click(toolbar().segment("条形节拍"));
  EXPECT_EQ(controller.status(), "条形节拍视图") << "the current view is set again";
}

TEST_F(ToolbarTest, ZoomAndFitActOnTheViewOfTheModule) {
  open(1920);
  auto* zoom = toolbarChild<ui::ZoomBox>("zoomBox");
  ASSERT_NE(zoom, nullptr);
  controller.setViewTransform(0, 0, 1);
  EXPECT_EQ(zoom->text(), "100%");
  click(zoom->plus());
  EXPECT_DOUBLE_EQ(controller.project().viewState.zoom, 1.1);
  EXPECT_EQ(zoom->text(), "110%");
  // The steps are factors, 1.1 up and 0.9 down, so plus then minus gives 1.1 × 0.9 = 0.99 and not
  // 1. The product is not exact in floating point, hence the tolerance.
  click(zoom->minus());
  EXPECT_NEAR(controller.project().viewState.zoom, 0.99, 1e-9);
  EXPECT_EQ(zoom->text(), "99%");
  controller.setViewTransform(500, 500, 3.5);
  click(toolbarChild("fitButton"));
  // The fitted zoom depends on the window and the document, so the test asks just that it left
  // 3.5.
  EXPECT_NE(controller.project().viewState.zoom, 3.5);

  const double timingZoom = controller.project().viewState.zoom;
  controller.setAppMode(AppMode::architecture);
  // Looked up again because the mode switch changes the toolbar's set of controls.
  zoom = toolbarChild<ui::ZoomBox>("zoomBox");
  controller.archSetView(0, 0, 1);
  EXPECT_EQ(zoom->text(), "100%");
  click(zoom->minus());
  EXPECT_DOUBLE_EQ(controller.project().arch.zoom, 0.9);
  EXPECT_EQ(zoom->text(), "90%");
  EXPECT_DOUBLE_EQ(controller.project().viewState.zoom, timingZoom) << "the timing view stays";
  // Starts above 2.5, so the check below fails if the fit button does nothing or acts on the
  // timing view instead.
  controller.archSetView(0, 0, 3.9);
  click(toolbarChild("fitButton"));
  EXPECT_LE(controller.project().arch.zoom, 2.5);
}

TEST_F(ToolbarTest, TheUnitMenuSetsTheDocumentsTimeUnitAndOnlyInTheTimingChart) {
  open(1920);
  auto* unit = toolbarChild<ui::UnitMenu>("unitMenu");
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->currentText(), "s");
  // The units run ms, s, min: Down from s gives min, and the two Ups below pass s to reach ms.
  QTest::keyClick(unit, Qt::Key_Down);
  EXPECT_EQ(controller.project().units.timeUnit, TimeUnit::min);
  EXPECT_EQ(controller.status(), "单位设置已更新");
  QTest::keyClick(unit, Qt::Key_Up);
  QTest::keyClick(unit, Qt::Key_Up);
  EXPECT_EQ(controller.project().units.timeUnit, TimeUnit::ms);
  // Set elsewhere, the menu shows it on the next notification.
  controller.setUnits(controller.project().units.copyWith({.timeUnit = TimeUnit::s}));
  EXPECT_EQ(unit->currentText(), "s");

  // The mode switch removes the unit menu and the view switcher from the toolbar altogether, so
  // the lookups give null instead of a disabled control.
  controller.setAppMode(AppMode::architecture);
  EXPECT_EQ(toolbarChild<ui::UnitMenu>("unitMenu"), nullptr);
  EXPECT_EQ(toolbarChild<QWidget>("viewSwitcher"), nullptr);
  EXPECT_NE(toolbarChild<QWidget>("archTools"), nullptr);
}

TEST_F(ToolbarTest, TheThemeSwitchTogglesOnlyFromItsInactiveHalf) {
  open(1920);
  // Fixes the starting theme before the counter is connected, so this change is not counted.
  controller.setTheme(Brightness::light);
  auto* theme = toolbarChild<ui::ThemeToggle>("themeToggle");
  ASSERT_NE(theme, nullptr);
  int notifications = 0;
  QObject::connect(&controller, &AppController::changed, [&] { ++notifications; });
  click(theme->sun());
  EXPECT_EQ(controller.themeBrightness(), Brightness::light);
  EXPECT_EQ(notifications, 0) << "the active half does nothing";
  click(theme->moon());
  EXPECT_EQ(controller.themeBrightness(), Brightness::dark);
  // A plain toggle would go back to light here; the half that is already active must leave dark in
  // place.
  click(theme->moon());
  EXPECT_EQ(controller.themeBrightness(), Brightness::dark);
  click(theme->sun());
  EXPECT_EQ(controller.themeBrightness(), Brightness::light);
}

TEST_F(ToolbarTest, ArchitectureToolsAndTheRecogniseButtonFollowTheDocument) {
  open(1920, AppMode::architecture);
  auto* recognise = toolbarChild<ui::RecognizeButton>("recognizeButton");
  ASSERT_NE(recognise, nullptr);
  EXPECT_EQ(recognise->text(), "识别（0）");
  EXPECT_FALSE(recognise->isEnabled());
  // The tick counts recognition requests. It must stay put while the button is disabled with no
  // strokes, and rise by exactly one for the click with three strokes.
  const qint64 tick = controller.archRecognizeTick();
  click(recognise);
  EXPECT_EQ(controller.archRecognizeTick(), tick);

  ArchDoc doc;
  doc.strokes = {ArchStroke{}, ArchStroke{}, ArchStroke{}};
  controller.loadArchDoc(doc, data.filePath("ink.arch.json"));
  recognise = toolbarChild<ui::RecognizeButton>("recognizeButton");
  EXPECT_EQ(recognise->text(), "识别（3）");
  EXPECT_TRUE(recognise->isEnabled());
  click(recognise);
  EXPECT_EQ(controller.archRecognizeTick(), tick + 1);

  // This pointer is kept while the flag changes, so the tooltip has to be updated on the existing
  // button.
  ui::SegmentButton* pen = toolbar().segment("手绘");
  EXPECT_EQ(pen->toolTip(), "按住拖动绘制，松手自动识别");
  controller.setArchAutoRecognize(false);
  EXPECT_EQ(pen->toolTip(), "按住拖动绘制；画完点「识别」确认识别");
  // Select comes last, after another tool, so its click has a change to make.
  const struct {
    const char* label;
    ArchTool tool;
  } tools[] = {{"手绘", ArchTool::pen},
               {"连线", ArchTool::connect},
               {"橡皮", ArchTool::eraser},
               {"选择", ArchTool::select}};
  for (const auto& t : tools) {
    click(toolbar().segment(t.label));
    EXPECT_EQ(controller.archTool(), t.tool);
    EXPECT_TRUE(toolbar().segment(t.label)->current());
  }
}

TEST_F(ToolbarTest, ANarrowWindowScrollsTheToolbarSidewaysWithoutDroppingControls) {
  open(700);
  auto* scroll = toolbar().findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  QScrollBar* bar = scroll->horizontalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  for (const char* name : {"newButton", "undoButton", "fitButton", "rightToggle", "helpButton"})
    EXPECT_NE(toolbarChild(name), nullptr) << name;
  EXPECT_NE(toolbarChild<QWidget>("themeToggle"), nullptr);
  // An angle delta of -240 is two notches of 120 downwards, with no sideways part: the strip
  // itself has to turn vertical wheel movement into horizontal scrolling.
  QWheelEvent wheel(QPointF(100, 20), scroll->mapToGlobal(QPointF(100, 20)), QPoint(),
                    QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(scroll->viewport(), &wheel);
  EXPECT_GT(bar->value(), 0) << "the wheel moves the strip sideways";

  // Wide enough, the right group ends at the strip's right edge.
  resize(1920);
  EXPECT_EQ(bar->maximum(), 0);
  // Maps the point at the switch's full width, just past its last pixel, into toolbar coordinates;
  // it must lie kMargin short of the toolbar's width.
  const QWidget* theme = toolbarChild<QWidget>("themeToggle");
  EXPECT_EQ(theme->mapTo(&toolbar(), QPoint(theme->width(), 0)).x(),
            toolbar().width() - ui::Toolbar::kMargin);
}

}  // namespace
