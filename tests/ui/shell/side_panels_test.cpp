// The two side panels of the workspace: the docking states and their transitions, the widths, the
// narrow-window start, the rails and floating panels over the canvas, the header buttons and the
// toolbar toggles, on the real workspace.
#include "ui/shell/side_panels.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "workspace_fixture.h"

namespace {

using ui::PanelState;
using ui::Side;
using Shown = PanelState::Shown;

// The flags go in the order open, pinned, peek. All three are plain booleans, so a swapped pair
// compiles and silently describes another state.
PanelState state(bool open, bool pinned, bool peek) { return PanelState{open, pinned, peek}; }

// Each row applies one gesture to a starting state and compares all three flags. That catches
// differences that the visible result hides, such as peek staying set on a docked panel.
TEST(PanelState, TransitionsOfEveryStateAndGesture) {
  const PanelState docked = state(true, true, false);
  // Still open, though only the rail is visible. This is what separates it from the closed states:
  // hovering the rail floats a collapsed panel out but leaves a closed one alone.
  const PanelState collapsed = state(true, false, false);
  const PanelState floating = state(true, false, true);
  // Closing keeps the pin flag, so the panel remembers how to come back: pinned it reopens docked,
  // unpinned it reopens floating.
  const PanelState closedPinned = state(false, true, false);
  const PanelState closedUnpinned = state(false, false, false);
  const struct {
    const char* what;
    PanelState from;
    // A pointer to a member function without arguments, so a row can name its gesture and the loop
    // can call it on the state.
    void (PanelState::*gesture)();
    PanelState to;
  } cases[] = {
      {"docked, pin", docked, &PanelState::pinTapped, collapsed},
      {"docked, hide", docked, &PanelState::hideTapped, closedPinned},
      {"docked, toggle", docked, &PanelState::toolbarToggled, closedPinned},
      {"docked, rail hover", docked, &PanelState::railEntered, docked},
      {"collapsed, rail hover", collapsed, &PanelState::railEntered, floating},
      {"collapsed, rail tap", collapsed, &PanelState::railTapped, floating},
      {"collapsed, toggle", collapsed, &PanelState::toolbarToggled, closedUnpinned},
      {"floating, pointer leaves", floating, &PanelState::floatingLeft, collapsed},
      {"floating, pointer enters", floating, &PanelState::floatingEntered, floating},
      // Docked from floating keeps peek; unpinning again sets it false.
      {"floating, pin", floating, &PanelState::pinTapped, state(true, true, true)},
      {"docked from floating, pin", state(true, true, true), &PanelState::pinTapped, collapsed},
      {"floating, hide", floating, &PanelState::hideTapped, closedUnpinned},
      {"floating, toggle", floating, &PanelState::toolbarToggled, closedUnpinned},
      {"closed pinned, rail tap", closedPinned, &PanelState::railTapped, state(true, true, false)},
      {"closed pinned, toggle", closedPinned, &PanelState::toolbarToggled,
       state(true, true, false)},
      {"closed unpinned, rail tap", closedUnpinned, &PanelState::railTapped, floating},
      {"closed unpinned, toggle", closedUnpinned, &PanelState::toolbarToggled, floating},
      {"closed pinned, rail hover", closedPinned, &PanelState::railEntered, closedPinned},
      {"closed unpinned, rail hover", closedUnpinned, &PanelState::railEntered, closedUnpinned},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The gesture changes the state in place, so it works on a copy of the row's constant starting
    // state.
    PanelState s = c.from;
    (s.*c.gesture)();
    EXPECT_EQ(s, c.to);
  }
}

// An open, pinned panel is docked whatever peek says. Open but unpinned, peek decides between
// floating and rail. A closed panel shows its rail even with peek set.
TEST(PanelState, WhatEachCombinationShows) {
  EXPECT_EQ(state(true, true, false).shown(), Shown::docked);
  EXPECT_EQ(state(true, true, true).shown(), Shown::docked);
  EXPECT_EQ(state(true, false, true).shown(), Shown::floating);
  EXPECT_EQ(state(true, false, false).shown(), Shown::rail);
  EXPECT_EQ(state(false, true, true).shown(), Shown::rail);
  EXPECT_EQ(state(false, false, true).shown(), Shown::rail);
}

// The rows fit 24% of the window for the left panel and 26% for the right, held to 200–300 and
// 240–340. At 1100 that gives 264 and 286; at 800 the shares of 192 and 208 are raised to 200 and
// 240; at 2000 both are cut to their maximum.
TEST(PanelWidths, FollowTheWindowWithinTheirLimits) {
  const struct {
    int window, left, right;
  } cases[] = {{800, 200, 240}, {1000, 240, 260}, {2000, 300, 340}, {1100, 264, 286}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    EXPECT_EQ(ui::leftPanelWidth(c.window), c.left);
    EXPECT_EQ(ui::rightPanelWidth(c.window), c.right);
  }
}

class Workspace : public WorkspaceTest {
 protected:
  // Reduces a side's three flags to what is visible. Tests that care about the flags themselves
  // compare panelState directly.
  Shown shown(Side side) const { return shell->panelState(side).shown(); }
  // Null on the home screen, so call it for geometry or names only while a module is open.
  QWidget* visibleCanvas() const { return shell->canvas(); }
  // The pointer moved onto a side's rail, and onto the middle of the canvas.
  void hoverRail(Side side) const {
    // The point is in the rail's own coordinates: halfway across it and 300 pixels down.
    QTest::mouseMove(shell->rail(side), QPoint(ui::kRailWidth / 2, 300));
  }
  // The middle of the canvas lies outside a floating panel at the sizes used here, so moving there
  // counts as the pointer leaving the panel.
  void hoverCanvasMiddle() const {
    QTest::mouseMove(shell->canvasArea(), shell->canvasArea()->rect().center());
  }
  QAbstractButton* toolbarButton(const char* name) const { return toolbarChild(name); }
};

TEST_F(Workspace, PanelsTakeTheWidthsOfTheWindowAndFollowItsResizes) {
  const struct {
    int window, left, right;
  } cases[] = {{800, 200, 240}, {1000, 240, 260}, {2000, 300, 340}};
  // Wide enough to start with both panels docked. They stay docked when the window later shrinks
  // to 800, where the canvas is left with 800 - 200 - 240 = 360.
  open(1600);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    resize(c.window);
    EXPECT_EQ(shell->_leftPanelWidth(), c.left);
    EXPECT_EQ(shell->_rightPanelWidth(), c.right);
    EXPECT_EQ(shell->panel(Side::left)->width(), c.left);
    EXPECT_EQ(shell->panel(Side::right)->width(), c.right);
    // Docked, the canvas gets what the two panels leave.
    EXPECT_EQ(visibleCanvas()->width(), c.window - c.left - c.right);
  }
}

// The limit lies between the two rows: 1499 starts with rails on both sides, 1500 with both panels
// docked.
TEST_F(Workspace, TheNarrowStartIsDecidedOnceAtTheFirstShow) {
  const struct {
    int width;
    Shown shown;
  } cases[] = {{1499, Shown::rail}, {1500, Shown::docked}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // Opening again for each row gives a new first show, which is needed because resizing an
    // existing window does not repeat the decision.
    open(c.width);
    EXPECT_TRUE(shell->layoutInitialised());
    for (const Side side : {Side::left, Side::right}) {
      EXPECT_EQ(shown(side), c.shown);
      EXPECT_EQ(shell->rail(side)->isVisible(), c.shown == Shown::rail);
      EXPECT_EQ(shell->panel(side)->isVisible(), c.shown == Shown::docked);
    }
    EXPECT_EQ(shell->_leftRail(), c.shown == Shown::rail);
    EXPECT_EQ(shell->_rightRail(), c.shown == Shown::rail);
    // Later sizes never apply it again, either way.
    resize(c.width == 1499 ? 2400 : 900);
    EXPECT_EQ(shown(Side::left), c.shown);
    EXPECT_EQ(shown(Side::right), c.shown);
  }
}

// A narrow start leaves the panels closed and unpinned, which explains the sequence: hovering is
// ignored, a tap opens the panel floating, and after the pointer leaves it is merely collapsed, so
// hovering works.
TEST_F(Workspace, AfterANarrowStartHoverDoesNothingUntilARailTapOpensThePanelFloating) {
  open(1280);
  ui::PanelRail* rail = shell->rail(Side::left);
  ui::SidePanel* panel = shell->panel(Side::left);
  hoverRail(Side::left);
  EXPECT_EQ(shown(Side::left), Shown::rail) << "a closed panel does not float out on hover";

  QTest::mouseClick(rail, Qt::LeftButton);
  EXPECT_EQ(shown(Side::left), Shown::floating);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->floating());
  // While floating, the panel is a child of the canvas area, so its geometry is relative to that.
  // The width is 300 because 24% of 1280 is about 307 and the limit cuts it.
  EXPECT_EQ(panel->parentWidget(), shell->canvasArea());
  EXPECT_EQ(panel->geometry(), QRect(0, 0, 300, shell->canvasArea()->height()));
  EXPECT_FALSE(rail->isVisible());
  // The floating panel lies over the canvas, which keeps the whole area.
  EXPECT_EQ(visibleCanvas()->geometry(), shell->canvasArea()->rect()) << "never narrowed";
  EXPECT_EQ(shown(Side::right), Shown::rail) << "the other side stays as it was";

  QTest::mouseMove(panel, QPoint(150, 300));
  EXPECT_EQ(shown(Side::left), Shown::floating) << "moving within the panel keeps it out";
  hoverCanvasMiddle();
  EXPECT_EQ(shown(Side::left), Shown::rail);
  EXPECT_FALSE(panel->isVisible());
  hoverRail(Side::left);
  EXPECT_EQ(shown(Side::left), Shown::floating) << "once open, hovering floats it out";
}

TEST_F(Workspace, PinningAndUnpinningMoveThePanelBetweenTheRowAndTheCanvas) {
  open(1920);
  ui::SidePanel* panel = shell->panel(Side::right);
  ui::HeaderIcon* pin = panel->pinButton();
  EXPECT_EQ(pin->toolTip(), "取消钉住（改为悬浮）");
  EXPECT_TRUE(pin->active());
  EXPECT_EQ(panel->hideButton()->toolTip(), "隐藏侧栏");

  // Unpinned, the docked panel collapses to its rail at once and the canvas widens.
  QTest::mouseClick(pin, Qt::LeftButton);
  // The panel is now open, unpinned and not peeking, so it shows its rail until the pointer
  // reaches it.
  EXPECT_EQ(shown(Side::right), Shown::rail);
  EXPECT_TRUE(shell->rail(Side::right)->isVisible());
  // QRect's right edge is x + width - 1, so a rail flush with the border ends one less than the
  // area's width.
  EXPECT_EQ(shell->rail(Side::right)->geometry().right(), shell->canvasArea()->width() - 1);
  // Only the docked left panel takes room, 1920 - 300 = 1620. The rail lies over the canvas and
  // costs it nothing.
  EXPECT_EQ(visibleCanvas()->width(), 1920 - 300);

  hoverRail(Side::right);
  // The geometry, tooltip and glyph checked next belong to the floating state, so the test stops
  // here if hovering did not bring it out.
  ASSERT_EQ(shown(Side::right), Shown::floating);
  EXPECT_EQ(panel->geometry(),
            QRect(shell->canvasArea()->width() - 340, 0, 340, shell->canvasArea()->height()));
  EXPECT_EQ(pin->toolTip(), "钉住侧栏");
  EXPECT_FALSE(pin->active());
  EXPECT_EQ(pin->glyph(), "push_pin_outlined");

  // Pinned again from floating it docks, and the canvas gives it room.
  QTest::mouseClick(pin, Qt::LeftButton);
  EXPECT_EQ(shown(Side::right), Shown::docked);
  EXPECT_FALSE(panel->floating());
  // Docking moves the panel back under the shell, so its x is measured in the window again: 1920 -
  // 340 = 1580.
  EXPECT_EQ(panel->parentWidget(), shell);
  EXPECT_EQ(visibleCanvas()->width(), 1920 - 300 - 340);
  EXPECT_EQ(panel->x(), 1920 - 340);

  QTest::mouseClick(panel->hideButton(), Qt::LeftButton);
  // A panel docked from floating still carries peek. Comparing all three flags shows that hiding
  // clears it and keeps the pin.
  EXPECT_EQ(shell->panelState(Side::right), state(false, true, false));
  EXPECT_TRUE(shell->rail(Side::right)->isVisible());
}

TEST_F(Workspace, ToolbarTogglesHideAndReopenEachSide) {
  open(1920);
  QTest::mouseClick(toolbarButton("leftToggle"), Qt::LeftButton);
  EXPECT_EQ(shell->panelState(Side::left), state(false, true, false));
  EXPECT_EQ(shown(Side::right), Shown::docked);
  QTest::mouseClick(toolbarButton("leftToggle"), Qt::LeftButton);
  EXPECT_EQ(shown(Side::left), Shown::docked);

  // Unpinning collapses the panel but leaves it open, so the first toggle closes it and the second
  // reopens it. With the pin off, it returns floating instead of docked.
  QTest::mouseClick(shell->panel(Side::right)->pinButton(), Qt::LeftButton);
  QTest::mouseClick(toolbarButton("rightToggle"), Qt::LeftButton);
  EXPECT_EQ(shell->panelState(Side::right), state(false, false, false));
  QTest::mouseClick(toolbarButton("rightToggle"), Qt::LeftButton);
  EXPECT_EQ(shown(Side::right), Shown::floating) << "an unpinned panel reopens floating";
}

TEST_F(Workspace, PanelStatesSurviveModuleSwitchesAndVisitsHome) {
  open(1920);
  QTest::mouseClick(shell->panel(Side::left)->hideButton(), Qt::LeftButton);
  // A copy taken before the switches; all three flags must equal it in the other module and again
  // after the visit home.
  const PanelState hidden = shell->panelState(Side::left);
  EXPECT_EQ(shell->panel(Side::left)->title(), "文档设置");
  EXPECT_EQ(shell->panel(Side::right)->title(), "属性 · 选中动作");

  controller.setAppMode(AppMode::architecture);
  EXPECT_EQ(shell->panelState(Side::left), hidden);
  EXPECT_EQ(shell->panel(Side::left)->title(), "架构图 · 设计工具");
  EXPECT_EQ(shell->panel(Side::right)->title(), "属性 · 架构图");
  EXPECT_EQ(visibleCanvas()->objectName(), "archCanvas");

  controller.goHome();
  // The home screen has no canvas, so nothing may be read from it until a module is set again.
  EXPECT_EQ(shell->canvas(), nullptr);
  controller.setAppMode(AppMode::sequence);
  EXPECT_EQ(shell->panelState(Side::left), hidden);
  EXPECT_EQ(visibleCanvas()->objectName(), "timingCanvas");
  EXPECT_TRUE(visibleCanvas()->isVisible());
}

}  // namespace
