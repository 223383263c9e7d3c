// The controller's selection, view mode with its refit after the next frame, view fitting of
// the three views, zoom and pan, show flags and theme, none of which is recorded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <functional>
#include <memory>

#include "controller_fixture.h"
#include "layout/flow_layout.h"
#include "layout_docs.h"

namespace {

using ControllerSelection = ControllerTest;
using ControllerViewMode = ControllerTest;
using ControllerFit = ControllerTest;
using ControllerZoom = ControllerTest;
using ControllerTheme = ControllerTest;

// Works on its own copy of the project. The mode is overwritten too, so leaving it out selects the
// bar view whatever the project held.
Project withView(Project p, double zoom, double panX, double panY, ViewMode mode = ViewMode::bar) {
  p.viewState.zoom = zoom;
  p.viewState.panX = panX;
  p.viewState.panY = panY;
  p.viewState.mode = mode;
  return p;
}

// Actions in lanes 0 to lanes - 1.
Project lanes(int count) {
  // Each action starts at 10 with a length of 20 and has a lane of its own, so the lane count
  // alone sets the height of the chart.
  QList<Action> actions;
  for (int i = 0; i < count; ++i) {
    actions.append(layout_docs::act(QStringLiteral("A%1").arg(i + 1), 10, 20, i));
  }
  return layout_docs::doc(actions);
}

// The refit after a view switch waits in the event loop; processing the pending events stands in
// for the next frame.
void runNextFrame() { QCoreApplication::processEvents(); }

// --- selection -----------------------------------------------------------------------------------

TEST_F(ControllerSelection, SelectReplacesTogglesOrEmptiesAndAlwaysNotifies) {
  // Every case starts with A1 selected. Toggling A2 therefore appends it, toggling A1 removes it,
  // and a call without an id empties the selection even when toggle is set.
  struct Case {
    const char* what;
    std::optional<QString> id;
    bool toggle;
    QStringList expected;
  } cases[] = {
      {"none empties", std::nullopt, false, {}},
      {"an id alone", "A2", false, {"A2"}},
      {"the same id again", "A1", false, {"A1"}},
      {"toggle adds", "A2", true, {"A1", "A2"}},
      {"toggle removes", "A1", true, {}},
      {"toggle without an id empties", std::nullopt, true, {}},
  };
  for (const Case& k : cases) {
    Project p = doc({act("A1", 0, 10), act("A2", 20, 10)});
    p.viewState.selectedIds = {"A1"};
    // Loading also restarts the notification count, which is why each case can expect exactly one.
    load(p);
    c.select(k.id, {.toggle = k.toggle});
    EXPECT_EQ(c.project().viewState.selectedIds, k.expected) << k.what;
    EXPECT_EQ(notified, 1) << k.what;
  }
}

TEST_F(ControllerSelection, ToggleTwiceRestoresTheSelection) {
  Project p = doc({act("A1", 0, 10), act("A2", 20, 10), act("A3", 40, 10)});
  p.viewState.selectedIds = {"A3", "A1"};
  load(p);
  // A2 goes to the end, giving A3, A1, A2. The second toggle takes it out again and leaves the
  // other two in their old order.
  c.select(QStringLiteral("A2"), {.toggle = true});
  c.select(QStringLiteral("A2"), {.toggle = true});
  EXPECT_EQ(c.project().viewState.selectedIds, (QStringList{"A3", "A1"}));
  EXPECT_EQ(notified, 2);
}

TEST_F(ControllerSelection, QueriesReadTheFirstSelectedId) {
  Project p = doc({act("A1", 0, 10), act("A2", 20, 10)});
  p.viewState.selectedIds = {"A2", "A1"};
  load(p);
  EXPECT_TRUE(c.isSelected("A1"));
  EXPECT_FALSE(c.isSelected("A3"));
  EXPECT_EQ(c.selectedId(), QStringLiteral("A2"));
  ASSERT_NE(c.selected(), nullptr);
  EXPECT_EQ(c.selected()->startAngle, 20);
  // select does not check that the id exists: selectedId returns it as given, while the lookup in
  // selected finds no action and yields null.
  c.select(QStringLiteral("gone"));
  EXPECT_EQ(c.selectedId(), QStringLiteral("gone"));
  EXPECT_EQ(c.selected(), nullptr);
  c.select(std::nullopt);
  EXPECT_EQ(c.selectedId(), std::nullopt);
}

TEST_F(ControllerSelection, NoViewOperationIsRecordedOrMarksTheDocumentDirty) {
  // Each entry gets the controller as an argument, so one loop can run every operation on a
  // freshly loaded document.
  const std::pair<const char*, std::function<void(AppController&)>> operations[] = {
      {"select", [](AppController& a) { a.select(QStringLiteral("A1")); }},
      {"setViewMode", [](AppController& a) { a.setViewMode(ViewMode::circular); }},
      {"fitView", [](AppController& a) { a.fitView(); }},
      {"resetView", [](AppController& a) { a.resetView(); }},
      {"zoomBy", [](AppController& a) { a.zoomBy(1.1); }},
      {"zoomAt",
       [](AppController& a) {
         a.zoomAt({5, 5}, 0.5);
       }},
      {"panBy",
       [](AppController& a) {
         a.panBy({3, 4});
       }},
      {"setViewTransform", [](AppController& a) { a.setViewTransform(1, 2, 3); }},
      {"setViewFlag", [](AppController& a) { a.setViewFlag({.showRuler = false}); }},
      {"toggleTheme", [](AppController& a) { a.toggleTheme(); }},
      {"setTheme",
       [](AppController& a) {
         // Setting the current brightness would be silent and miss the notification check, so this
         // picks the other one, whatever the entries before it left.
         a.setTheme(a.themeBrightness() == Brightness::dark ? Brightness::light : Brightness::dark);
       }},
  };
  for (const auto& [what, operation] : operations) {
    load(doc({act("A1", 0, 10), act("A2", 20, 10, 1)}));
    // With a size known, fitView really fits and zoomBy works about the centre; without one they
    // take their fallbacks.
    c.setCanvasSize({900, 700});
    operation(c);
    EXPECT_FALSE(c.dirty()) << what;
    EXPECT_FALSE(c.canUndo()) << what;
    EXPECT_FALSE(c.canRedo()) << what;
    // At least one, not exactly one: setViewMode notifies for the new view and again for the fit.
    EXPECT_GE(notified, 1) << what;
  }
  // Runs the refit that setViewMode queued before the test ends.
  runNextFrame();
}

// --- view mode -----------------------------------------------------------------------------------

TEST_F(ControllerViewMode, SwitchingWithoutACanvasShowsTheViewThenResets) {
  load(withView(doc({act("A1", 0, 10)}), 2, 30, 40));
  QStringList statuses;
  // Records the status at every notification, which shows the order of the messages and not just
  // the last one.
  QObject::connect(&c, &AppController::changed, [&] { statuses << c.status(); });
  // No canvas size is known, so the fit turns into a reset: zoom 2 and pan (30, 40) become 1 and
  // (0, 0).
  c.setViewMode(ViewMode::flow);
  EXPECT_EQ(statuses, (QStringList{"流程图视图（只读）", "复位视图"}));
  EXPECT_EQ(c.project().viewState.mode, ViewMode::flow);
  EXPECT_EQ(c.project().viewState.zoom, 1);
  EXPECT_EQ(c.project().viewState.panX, 0);
  EXPECT_EQ(c.project().viewState.panY, 0);
  const struct {
    ViewMode mode;
    const char* status;
  } texts[] = {{ViewMode::bar, "条形节拍视图"}, {ViewMode::circular, "圆周节拍视图"}};
  for (const auto& t : texts) {
    statuses.clear();
    c.setViewMode(t.mode);
    // The reset's text follows in the list, so the view's own text has to be the first.
    EXPECT_EQ(statuses.first(), QString::fromUtf8(t.status));
  }
  // The listener holds statuses by reference, so the queued refits have to run while that list
  // still exists.
  runNextFrame();
}

TEST_F(ControllerViewMode, RefitsOnceMoreWithTheSizeTheNextFrameWrote) {
  load(doc({}));
  c.setViewMode(ViewMode::circular);
  // One notification for the new view and one for the reset. The next count of 3 also shows that
  // setCanvasSize itself does not notify.
  ASSERT_EQ(notified, 2);
  c.setCanvasSize({800, 600});  // the canvas lays out for the new view
  runNextFrame();
  EXPECT_EQ(notified, 3);
  // The empty dial needs 2 * 234.5 = 469, and a height of 600 leaves 480 for it.
  EXPECT_DOUBLE_EQ(c.project().viewState.zoom, 480.0 / 469);
  EXPECT_EQ(c.status(), QStringLiteral("复位视图")) << "the refit is silent";
  runNextFrame();
  EXPECT_EQ(notified, 3) << "only once per switch";
}

TEST_F(ControllerViewMode, RefitIsDroppedWhenAnotherViewWasChosenMeanwhile) {
  load(doc({}));
  c.setCanvasSize({800, 600});
  c.setViewMode(ViewMode::circular);
  c.setViewMode(ViewMode::flow);
  // Two switches with two notifications each. Both queued a refit, but the circular one finds the
  // flowchart showing and gives up.
  ASSERT_EQ(notified, 4);
  runNextFrame();
  EXPECT_EQ(notified, 5) << "the flowchart's refit alone";
  EXPECT_EQ(c.project().viewState.zoom, 1.5);
}

TEST_F(ControllerViewMode, RefitIsDroppedAfterDispose) {
  load(doc({}));
  c.setViewMode(ViewMode::circular);
  // The size arrives after the switch, so a refit that still ran would show up as a zoom of 480 /
  // 469 instead of 1.
  c.setCanvasSize({800, 600});
  c.dispose();
  runNextFrame();
  EXPECT_EQ(c.project().viewState.zoom, 1) << "still the reset of the switch itself";
}

TEST(ControllerViewModeLife, RefitAfterTheControllerIsGoneDoesNothing) {
  // Created by hand and not taken from the fixture, because it has to be destroyed while its refit
  // is still queued.
  auto* controller = new AppController();
  controller->setViewMode(ViewMode::circular);
  delete controller;
  runNextFrame();  // would touch freed memory if the callback were not tied to the controller
  SUCCEED();
}

// --- fitting -------------------------------------------------------------------------------------

// The flowchart is laid out once per change of what it shows, not once per frame or pointer
// event: the selection, the view and the rest of the document leave the layout as it is.
TEST_F(ControllerFit, FlowchartLayoutIsKeptUntilWhatItShowsChanges) {
  load(doc({act("A1", 0, 40), act("A2", 50, 40, 1)}));
  // Holding the first layout keeps its address in use, so a rebuilt layout cannot turn up under
  // the same pointer and pass for the old one.
  const std::shared_ptr<const FlowLayout> first = c.flowLayout();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->nodes().size(), 4);

  c.select(QStringLiteral("A2"));
  c.setViewMode(ViewMode::flow);
  c.zoomBy(2);
  c.setViewFlag({.showDeps = false});
  // Compares pointers, not contents: the very same object must come back.
  EXPECT_EQ(c.flowLayout(), first) << "selection and view are not laid out";

  c.setActionStart(QStringLiteral("A2"), 60);
  const std::shared_ptr<const FlowLayout> moved = c.flowLayout();
  EXPECT_NE(moved, first);
  // A new pointer alone would not show that the layout is current; builtFrom checks it against the
  // project and the critical dependencies.
  EXPECT_TRUE(moved->builtFrom(c.project(), c.criticalDeps()));
  EXPECT_EQ(c.flowLayout(), moved);
  EXPECT_EQ(moved->nodes()[1].subtitle, first->nodes()[1].subtitle);

  c.undo();
  // After an undo the layout must match the restored document; whether it is a new object is left
  // open.
  EXPECT_TRUE(c.flowLayout()->builtFrom(c.project(), c.criticalDeps()));
  EXPECT_FALSE(first->builtFrom(c.project(), {QStringLiteral("A1->A2")}))
      << "another critical set is another layout";
}

TEST_F(ControllerFit, BarViewWhenTheWidthDecidesSitsAtTheLeftAndCentresVertically) {
  load(lanes(3));  // pitch 58: the chart is 1004 x (210 + 174 + 40)
  c.setCanvasSize({1000, 800});
  c.fitView();
  const ViewState& v = c.project().viewState;
  // The width allows 0.996 and the height 800 / 424 = 1.89, so the smaller one, the width,
  // decides. The scaled chart is 422.3 high, which leaves 188.8 above it.
  const double zoom = 1000.0 / 1004;
  EXPECT_DOUBLE_EQ(v.zoom, zoom) << "a little below 1: the plot ends 56 left of the edge";
  EXPECT_NEAR(v.panX, 0, 1e-9);
  EXPECT_DOUBLE_EQ(v.panY, (800 - 424 * zoom) / 2);
  EXPECT_EQ(c.status(), QStringLiteral("适应窗口"));
  EXPECT_EQ(notified, 1);
}

TEST_F(ControllerFit, BarViewWhenTheHeightDecidesSitsAtTheTopAndCentresHorizontally) {
  load(lanes(10));  // pitch 44: the chart is 1004 x (210 + 440 + 40)
  c.setCanvasSize({1000, 600});
  c.fitView();
  const ViewState& v = c.project().viewState;
  // Here the height allows 0.870 and the width 0.996. The scaled chart is 873 wide, which leaves
  // 63.5 on either side.
  const double zoom = 600.0 / 690;
  EXPECT_DOUBLE_EQ(v.zoom, zoom);
  EXPECT_NEAR(v.panY, 0, 1e-9);
  EXPECT_DOUBLE_EQ(v.panX, (1000 - 1004 * zoom) / 2);
}

TEST_F(ControllerFit, ZoomOfEachViewStaysWithinItsLimits) {
  // The unclamped values lie well outside the limits: the bar chart would need 200 / 1004 = 0.2,
  // and the dial on the huge canvas 7880 / 469 = 16.8.
  struct Case {
    const char* what;
    ViewMode mode;
    Project p;
    geom::Size size;
    double zoom;
  } cases[] = {
      {"bar, tiny canvas", ViewMode::bar, lanes(40), {200, 100}, 0.25},
      {"circular, huge canvas", ViewMode::circular, doc({}), {8000, 8000}, 4},
      {"circular, tiny canvas", ViewMode::circular, lanes(5), {100, 150}, 0.25},
      {"flow, huge canvas", ViewMode::flow, lanes(1), {8000, 8000}, 1.5},
      {"flow, tiny canvas", ViewMode::flow, lanes(8), {200, 200}, 0.25},
  };
  for (const Case& k : cases) {
    load(withView(k.p, 1, 0, 0, k.mode));
    c.setCanvasSize(k.size);
    c.fitView();
    // Exact comparison works because a clamped zoom is the limit itself, not a computed value.
    EXPECT_EQ(c.project().viewState.zoom, k.zoom) << k.what;
  }
}

TEST_F(ControllerFit, CircularViewCentresTheDialWithRoomForTheTicks) {
  load(withView(doc({}), 1, 0, 0, ViewMode::circular));
  c.setCanvasSize({800, 600});
  c.fitView({.silent = true});
  // R = max(104.5 + 130, 58 + 120); the dial's centre is (400, 318).
  const double zoom = std::min(760.0, 480.0) / (2 * 234.5);
  const ViewState& v = c.project().viewState;
  EXPECT_DOUBLE_EQ(v.zoom, zoom);
  // The pan puts the dial's centre on the canvas centre: 318 * zoom + panY = 300. With a zoom of
  // 1.0235 the pan is about (-9.4, -25.5).
  EXPECT_DOUBLE_EQ(v.panX, 400 - 400 * zoom);
  EXPECT_DOUBLE_EQ(v.panY, 300 - 318 * zoom);
  // This is still the text from loading, so the silent fit left the status alone.
  EXPECT_EQ(c.status(), QStringLiteral("已载入")) << "silent";
}

TEST_F(ControllerFit, FlowchartCentresItsBoundsInTheBandBelowTheCaptions) {
  load(withView(doc({act("A1", 10, 36)}), 1, 0, 0, ViewMode::flow));
  c.setCanvasSize({1600, 500});
  c.fitView();
  const geom::Rect b = FlowLayout(c.project(), c.criticalDeps()).bounds();
  // The expectations below are computed from these bounds, 416 x 386 with the centre at (222,
  // 227), so a different layout stops the test here.
  ASSERT_EQ(b, geom::Rect::fromLTRB(14, 34, 430, 420));
  // min(1504 / 416, 400 / 386) = 1.036: the height decides.
  const double zoom = std::min((1600 - 96) / b.width(), (500 - 100) / b.height());
  const ViewState& v = c.project().viewState;
  EXPECT_DOUBLE_EQ(v.zoom, zoom);
  EXPECT_DOUBLE_EQ(v.panX, 800 - b.center().x * zoom);
  // The band starts at 72 and is 500 - 100 = 400 high, so its middle is 272. That leaves 28 free
  // below it.
  EXPECT_DOUBLE_EQ(v.panY, 200 + 72 - b.center().y * zoom);
}

TEST_F(ControllerFit, FlowchartWithoutNodesFitsA420By300RectangleAtTheOrigin) {
  load(withView(doc({}), 1, 0, 0, ViewMode::flow));
  c.setCanvasSize({1000, 500});
  c.fitView();
  // min(904 / 420, 400 / 300) = 1.333...
  const double zoom = 400.0 / 300;
  const ViewState& v = c.project().viewState;
  EXPECT_DOUBLE_EQ(v.zoom, zoom);
  // The rectangle's centre is (210, 150), so the pan comes to (220, 72) and its top edge lies
  // right at the start of the band.
  EXPECT_DOUBLE_EQ(v.panX, 500 - 210 * zoom);
  EXPECT_DOUBLE_EQ(v.panY, 200 + 72 - 150 * zoom);
}

TEST_F(ControllerFit, WithoutACanvasSizeItResetsEvenWhenSilent) {
  load(withView(doc({act("A1", 0, 10)}), 2, 5, 6));
  // Silence applies to a real fit. Without a size the call ends in the reset, which reports
  // itself.
  c.fitView({.silent = true});
  EXPECT_EQ(c.project().viewState.zoom, 1);
  EXPECT_EQ(c.project().viewState.panX, 0);
  EXPECT_EQ(c.status(), QStringLiteral("复位视图"));
}

TEST_F(ControllerFit, GeneratedDocumentsFitToFiniteTransformsInEveryView) {
  // The seeds are fixed, so a failure can be repeated from the seed and view printed with it.
  for (quint32 seed = 1; seed <= 40; ++seed) {
    for (ViewMode mode : {ViewMode::bar, ViewMode::circular, ViewMode::flow}) {
      load(withView(layout_docs::generated(seed), 1, 0, 0, mode));
      c.setCanvasSize({1280, 720});
      c.fitView();
      const ViewState& v = c.project().viewState;
      EXPECT_TRUE(std::isfinite(v.zoom) && std::isfinite(v.panX) && std::isfinite(v.panY))
          << seed << " view " << static_cast<int>(mode);
    }
  }
}

// --- zoom and pan --------------------------------------------------------------------------------

TEST_F(ControllerZoom, ZoomAtKeepsThePointUnderTheFocusWithinTheLimits) {
  // The document point under the focus is (100 - pan) / zoom, and the new pan is 100 minus that
  // point times the new zoom. From zoom 2 and pan 0 the point is 50; at the ceiling of 4 the pan
  // becomes 100 - 200 = -100. A factor that is not a number ends at the floor.
  struct Case {
    const char* what;
    double zoom0, factor;
    double zoom, panX, panY;
  } cases[] = {
      {"from 1 by 1.1", 1, 1.1, 1.1, -10, -10},
      {"down to the floor", 1, 0.1, 0.25, 75, 75},
      {"up to the ceiling", 2, 10, 4, -100, -100},
      {"factor not a number", 1, std::nan(""), 0.25, 75, 75},
  };
  for (const Case& k : cases) {
    load(withView(doc({}), k.zoom0, 0, 0));
    c.zoomAt({100, 100}, k.factor);
    const ViewState& v = c.project().viewState;
    EXPECT_DOUBLE_EQ(v.zoom, k.zoom) << k.what;
    EXPECT_NEAR(v.panX, k.panX, 1e-9) << k.what;
    EXPECT_NEAR(v.panY, k.panY, 1e-9) << k.what;
    EXPECT_EQ(notified, 1) << k.what;
  }
}

TEST_F(ControllerZoom, ZoomAtTheCeilingChangesNothingAndStaysQuiet) {
  load(withView(doc({}), 4, 7, 8));
  // 4.4 is clamped back to 4, so nothing changes: the pan stays and no listener is called.
  c.zoomAt({100, 100}, 1.1);
  EXPECT_EQ(c.project().viewState.zoom, 4);
  EXPECT_EQ(c.project().viewState.panX, 7);
  EXPECT_EQ(notified, 0);
  c.zoomAt({100, 100}, 1.00001);
  EXPECT_EQ(notified, 0);
}

TEST_F(ControllerZoom, ZoomAtStartsOverFromOneWhenTheStoredZoomIsUnusable) {
  // A file may carry any zoom; dividing by it would spread a zero or NaN into the pan.
  for (double zoom0 : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    // The stored zoom counts as 1, so the point under the focus is (100 - 10, 100 - 20) = (90,
    // 80). At zoom 2 the pan becomes (-80, -60).
    load(withView(doc({}), zoom0, 10, 20));
    c.zoomAt({100, 100}, 2);
    const ViewState& v = c.project().viewState;
    EXPECT_EQ(v.zoom, 2) << zoom0;
    EXPECT_EQ(v.panX, 100 - 90 * 2) << zoom0;
    EXPECT_EQ(v.panY, 100 - 80 * 2) << zoom0;
    EXPECT_EQ(notified, 1) << zoom0;
  }
}

TEST_F(ControllerZoom, ZoomByUsesTheCanvasCentreOrTheOriginWithoutOne) {
  load(withView(doc({}), 1, 10, 10));
  // No canvas size has been set up to here, so the zoom is about the origin and simply doubles the
  // pan.
  c.zoomBy(2);
  EXPECT_EQ(c.project().viewState.panX, 20) << "about (0, 0)";
  load(withView(doc({}), 1, 0, 0));
  c.setCanvasSize({800, 600});
  // About the centre (400, 300): 400 - 400 * 2 = -400 and 300 - 300 * 2 = -300.
  c.zoomBy(2);
  EXPECT_EQ(c.project().viewState.panX, -400);
  EXPECT_EQ(c.project().viewState.panY, -300);
}

TEST_F(ControllerZoom, PanAndTransform) {
  load(withView(doc({}), 1, 1, 2));
  c.panBy({10, -5});
  EXPECT_EQ(c.project().viewState.panX, 11);
  EXPECT_EQ(c.project().viewState.panY, -3);
  struct Case {
    double zoom, stored;
  } cases[] = {{9, 4}, {0.1, 0.25}, {2.5, 2.5}, {std::nan(""), 0.25}};
  for (const Case& k : cases) {
    // The arguments are pan x, pan y, then zoom. The pan is stored as given, while the zoom is
    // held between 0.25 and 4 and becomes 0.25 when it is not a number.
    c.setViewTransform(10, 20, k.zoom);
    EXPECT_EQ(c.project().viewState.zoom, k.stored) << k.zoom;
    EXPECT_EQ(c.project().viewState.panX, 10);
    EXPECT_EQ(c.project().viewState.panY, 20);
  }
  // One for the pan and one for each of the four transforms; a transform that repeats the same pan
  // still notifies.
  EXPECT_EQ(notified, 5);
}

TEST_F(ControllerZoom, ResetView) {
  load(withView(doc({}), 3, 1, 2));
  c.resetView();
  EXPECT_EQ(c.project().viewState.zoom, 1);
  EXPECT_EQ(c.project().viewState.panY, 0);
  EXPECT_EQ(c.status(), QStringLiteral("复位视图"));
}

TEST_F(ControllerZoom, ViewFlagsChangeOnlyWhatIsGiven) {
  load(doc({}));
  // A copy, not a reference, so it keeps the flags from before the calls. Comparing whole view
  // states also catches a change to a flag that was not named.
  const ViewState before = c.project().viewState;
  c.setViewFlag({.showDeps = false});
  ViewState expected = before;
  expected.showDeps = false;
  EXPECT_EQ(c.project().viewState, expected);
  c.setViewFlag({.showLayerLabels = false, .showRingBg = false});
  expected.showLayerLabels = false;
  expected.showRingBg = false;
  EXPECT_EQ(c.project().viewState, expected);
  // An empty set of flags changes nothing but still notifies, which makes the third notification.
  c.setViewFlag({});
  EXPECT_EQ(c.project().viewState, expected);
  EXPECT_EQ(notified, 3);
}

// --- theme ---------------------------------------------------------------------------------------

TEST_F(ControllerTheme, SetThemeNotifiesOnlyOnAChangeToggleAlways) {
  EXPECT_EQ(c.themeBrightness(), Brightness::light);
  // Light is already the current theme, so this call must stay silent.
  c.setTheme(Brightness::light);
  EXPECT_EQ(notified, 0);
  c.setTheme(Brightness::dark);
  EXPECT_EQ(c.themeBrightness(), Brightness::dark);
  EXPECT_EQ(notified, 1);
  c.toggleTheme();
  EXPECT_EQ(c.themeBrightness(), Brightness::light);
  c.toggleTheme();
  EXPECT_EQ(c.themeBrightness(), Brightness::dark);
  // One from the change to dark and one from each of the two toggles.
  EXPECT_EQ(notified, 3);
}

}  // namespace
