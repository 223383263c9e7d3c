// The timing canvas widget with a real controller, driven by real mouse and wheel events: taps
// and pans, resizes with snapping, the start of a wrapping action, wheel zoom and pan, the zone
// band's menus and double taps.
#include "ui/timing/canvas_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <cmath>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <functional>

#include "layout/angles.h"
#include "layout/bar_layout.h"
#include "layout/circular_layout.h"
#include "layout/dep_routes.h"
#include "layout/flow_layout.h"
#include "paint_probe.h"
#include "render/circular_painter.h"
#include "render/raster/strip_paint.h"
#include "scripted_dialog_host.h"
#include "state/app_controller.h"
#include "ui/kit/theme.h"

namespace {

// 1166 wide leaves a 900 px angle axis: 2.5 px a degree, so whole pixels reach tenths.
constexpr int kWidth = 1166;
constexpr double kPxPerDeg = 2.5;
double xOf(double angle) { return BarLayout::kPlotLeft + angle * kPxPerDeg; }
constexpr int kBandY = 110;  // inside the zone band of the bar view

Action act(const QString& id, double start, double duration, qint64 layer) {
  Action a;
  a.id = id;
  a.name = id;
  a.startAngle = start;
  a.durationAngle = duration;
  a.layer = layer;
  return a;
}

class CanvasViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.resize(kWidth, 700);
    view.show();
    load({act("A1", 0, 20, 0), act("A2", 31, 20, 1)});
  }

  // Angles stay as dragged: no rounding to a snap step hides what the canvas snapped to.
  void load(const QList<Action>& actions, const QList<PhaseZone>& zones = defaultPhaseZones()) {
    Project p;
    p.stations = {Station{}};
    p.actions = actions;
    p.phaseZones = zones;
    p.cycle.snapDeg = 0;
    controller.loadProject(p);
  }

  const Action& action(const QString& id) const { return *controller.project().actionById(id); }

  geom::Rect bar(const QString& id) const {
    return BarLayout(controller.project(), controller.canvasSize()).rectFor(action(id));
  }
  static QPoint pt(double x, double y) { return QPoint(qRound(x), qRound(y)); }

  void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
    QTest::mousePress(&view, Qt::LeftButton, mods, from);
    QTest::mouseMove(&view, from + (to - from) / 2);
    QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, Qt::LeftButton, mods, to);
  }

  // What a platform sends for a double click: press, release, double-click press, release, here
  // with timestamps of our own (QTest spaces its clicks apart so that they never pair up).
  void doubleClick(QPoint at) {
    const QPointF local(at), global(view.mapToGlobal(at));
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons, ulong time) {
      QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
      event.setTimestamp(time);
      QApplication::sendEvent(&view, &event);
    };
    clock += 10000;
    send(QEvent::MouseButtonPress, Qt::LeftButton, clock);
    send(QEvent::MouseButtonRelease, Qt::NoButton, clock + 60);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, clock + 150);
    send(QEvent::MouseButtonRelease, Qt::NoButton, clock + 210);
  }

  void wheel(QPoint at, QPoint angleDelta, Qt::KeyboardModifiers mods) {
    QWheelEvent event(QPointF(at), QPointF(view.mapToGlobal(at)), QPoint(), angleDelta,
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
  }

  AppController controller;
  ScriptedDialogHost host;
  ui::ScopedDialogHost scoped{host};
  CanvasView view{controller};
  ulong clock = 0;
};

TEST_F(CanvasViewTest, WritesItsWholeSizeIntoTheControllerOnResize) {
  controller.setViewTransform(30, 40, 2);
  view.resize(900, 500);
  EXPECT_EQ(controller.canvasSize(), (geom::Size{900, 500}));
}

TEST_F(CanvasViewTest, TapSelectsAndAPanKeepsTheSelection) {
  const geom::Rect r = bar("A2");
  QTest::mouseClick(&view, Qt::LeftButton, {}, pt(r.center().x, r.center().y));
  EXPECT_EQ(controller.project().viewState.selectedIds, QStringList{"A2"});

  drag(QPoint(600, 650), QPoint(640, 630));  // below every lane: nothing to drag
  EXPECT_EQ(controller.project().viewState.selectedIds, QStringList{"A2"});
  EXPECT_EQ(controller.project().viewState.panX, 40);
  EXPECT_EQ(controller.project().viewState.panY, -20);

  QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, QPoint(600, 650));
  EXPECT_TRUE(controller.project().viewState.selectedIds.isEmpty());  // Ctrl on nothing clears
}

TEST_F(CanvasViewTest, ResizedEndSnapsToTheNearestEdgeGridOrZone) {
  struct Case {
    const char* name;
    QList<Action> others;
    double draggedTo;  // where the end would be unsnapped
    double expected;
    QList<PhaseZone> zones{};
  };
  const std::vector<Case> cases = {
      {"another action's start beats the grid", {act("A2", 31, 20, 1)}, 31.2, 31.0},
      {"the grid when nothing else is near", {act("A2", 200, 20, 1)}, 31.2, 30.0},
      {"another action's end", {act("A2", 10, 33.6, 1)}, 42.0, 43.6},
      {"a phase-zone boundary", {act("A2", 200, 20, 1)}, 42.0, 42.8, {PhaseZone{"Z", 0, 42.8}}},
  };
  for (const Case& c : cases) {
    QList<Action> actions{act("A1", 0, 20, 0)};
    actions.append(c.others);
    load(actions, c.zones);
    const geom::Rect r = bar("A1");
    const double cy = r.center().y;
    drag(pt(r.right, cy), pt(r.right + (c.draggedTo - 20) * kPxPerDeg, cy));
    EXPECT_NEAR(action("A1").durationAngle, c.expected, 1e-9) << c.name;
    EXPECT_EQ(action("A1").startAngle, 0) << c.name;
    EXPECT_EQ(controller.project().viewState.selectedIds, QStringList{"A1"}) << c.name;
    EXPECT_FALSE(view.state().guideAngle) << c.name;  // gone with the drag
  }
}

TEST_F(CanvasViewTest, EveryStepOfAMoveIsOneUndoStep) {
  const geom::Rect r = bar("A1");
  const QPoint from = pt(r.center().x, r.center().y);
  QTest::mousePress(&view, Qt::LeftButton, {}, from);
  QTest::mouseMove(&view, from + QPoint(25, 0));
  QTest::mouseMove(&view, from + QPoint(50, 0));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, from + QPoint(50, 0));
  EXPECT_DOUBLE_EQ(action("A1").startAngle, 20);
  EXPECT_EQ(action("A1").durationAngle, 20);
  EXPECT_EQ(controller.undoStack().size(), 2);
}

TEST_F(CanvasViewTest, DraggingTheStartOfAWrappingActionKeepsItWithinTheCycle) {
  load({act("W", 350, 40, 0)});
  const geom::Rect r = bar("W");
  const double cy = r.center().y;
  drag(pt(r.left, cy), pt(r.left + 25 * kPxPerDeg, cy));  // towards 375°
  EXPECT_EQ(action("W").startAngle, 360);
  EXPECT_EQ(action("W").startAngle + action("W").durationAngle, 390);  // the end stays
  EXPECT_EQ(controller.status(), "调整起始角");
}

TEST_F(CanvasViewTest, CtrlWheelZoomsAboutThePointerAndPlainWheelPans) {
  const QPoint at(400, 300);
  const auto logical = [&] { return view.interaction().toLogical({400, 300}); };
  const geom::Point before = logical();
  wheel(at, QPoint(0, 120), Qt::ControlModifier);  // away from the user: in
  EXPECT_DOUBLE_EQ(controller.project().viewState.zoom, 1.08);
  EXPECT_NEAR(logical().x, before.x, 1e-9);
  EXPECT_NEAR(logical().y, before.y, 1e-9);
  wheel(at, QPoint(0, -120), Qt::ControlModifier);
  EXPECT_NEAR(controller.project().viewState.zoom, 1.08 * 0.92, 1e-12);
  EXPECT_NEAR(logical().x, before.x, 1e-9);
  wheel(at, QPoint(120, 0), Qt::ControlModifier);  // sideways only: in
  EXPECT_NEAR(controller.project().viewState.zoom, 1.08 * 0.92 * 1.08, 1e-12);

  controller.setViewTransform(0, 0, 1);
  wheel(at, QPoint(0, -120), {});  // towards the user: the picture moves up
  EXPECT_EQ(controller.project().viewState.panX, 0);
  EXPECT_EQ(controller.project().viewState.panY, -CanvasView::kWheelNotchPixels);
}

TEST_F(CanvasViewTest, InsertAfterAZoneRunningIntoTheNextCycle) {
  load({act("A1", 0, 20, 0)}, {PhaseZone{"Z1", 0, 100}, PhaseZone{"Z2", 300, 380}});
  host.popupAnswers.push_back("insert");
  QTest::mouseClick(&view, Qt::RightButton, {}, pt(xOf(320), kBandY));
  ASSERT_EQ(host.popupMenus.size(), 1);
  EXPECT_EQ(host.popupMenus[0].texts(),
            (QStringList{"重命名分区", "在其后插入分区", "删除此分区", "编辑全部…"}));
  const QList<PhaseZone>& zones = controller.project().phaseZones;
  ASSERT_EQ(zones.size(), 3);
  EXPECT_EQ(zones[2], (PhaseZone{"分区 3", 340, 370}));
  EXPECT_EQ(controller.status(), "已插入分区");
  EXPECT_TRUE(controller.undoStack().isEmpty());
}

TEST_F(CanvasViewTest, BandClicksBesideThePlotHitNoZone) {
  // Left of 0° and right of 360° would wrap onto the zones at the far end of the cycle.
  for (const double x : {xOf(-2), xOf(361.2)}) {
    host.laneSlotAnswers.push_back(std::nullopt);
    QTest::mouseClick(&view, Qt::RightButton, {}, pt(x, kBandY));
  }
  EXPECT_TRUE(host.popupMenus.isEmpty());
  EXPECT_EQ(host.laneSlotMenus.size(), 2);  // the empty place's menu instead
  host.popupAnswers.push_back(std::nullopt);
  QTest::mouseClick(&view, Qt::RightButton, {}, pt(xOf(1), kBandY));
  EXPECT_EQ(host.popupMenus.size(), 1);  // inside the plot the first zone answers
}

TEST_F(CanvasViewTest, DoubleTapsRenameAZoneEditAnActionOrAddOne) {
  host.promptAnswers.push_back(QString("  上料  "));
  doubleClick(pt(xOf(100), kBandY));
  ASSERT_EQ(host.textPrompts.size(), 1);
  EXPECT_EQ(host.textPrompts[0].title, "重命名相位分区");
  EXPECT_EQ(host.textPrompts[0].initial, "分区 2");
  EXPECT_EQ(controller.project().phaseZones[1].name, "上料");
  EXPECT_EQ(controller.status(), "分区已重命名为「上料」");

  host.actionAnswers.push_back({});
  const geom::Rect r = bar("A2");
  doubleClick(pt(r.center().x, r.center().y));
  ASSERT_EQ(host.actionDialogs.size(), 1);
  EXPECT_EQ(host.actionDialogs[0].actionId, "A2");
  EXPECT_EQ(host.actionDialogs[0].which, ui::ActionDialog::edit);

  const qsizetype before = controller.project().actions.size();
  doubleClick(pt(xOf(180), 650));
  EXPECT_EQ(controller.project().actions.size(), before + 1);
}

TEST_F(CanvasViewTest, ActionMenuActsOnTheActionUnderThePointer) {
  const geom::Rect r = bar("A1");
  host.popupAnswers.push_back("layer-up");
  QTest::mouseClick(&view, Qt::RightButton, {}, pt(r.center().x, r.center().y));
  ASSERT_EQ(host.popupMenus.size(), 1);
  EXPECT_EQ(host.popupMenus[0].texts(),
            (QStringList{"添加依赖…", "上移一层", "下移一层", "复制动作", "删除动作"}));
  EXPECT_EQ(host.popupMenus[0].position, pt(r.center().x, r.center().y));
  EXPECT_EQ(action("A1").layer, 1);
  EXPECT_EQ(controller.project().viewState.selectedIds, QStringList{"A1"});
}

TEST_F(CanvasViewTest, PaintsTheChartOfTheCurrentView) {
  Action coloured = act("A1", 40, 60, 0);
  coloured.color = 0xFFFF00FF;
  load({coloured});
  const QImage shot = view.grab().toImage();
  const geom::Rect r = bar("A1");
  // Inside the bar, clear of its label, the action's colour (bars are shaded a little); beyond
  // its end the canvas.
  const auto magenta = [](QColor c) { return c.red() > 220 && c.green() < 60 && c.blue() > 220; };
  EXPECT_TRUE(magenta(shot.pixelColor(pt(r.left + 6, r.center().y))));
  EXPECT_FALSE(magenta(shot.pixelColor(pt(r.right + 80, r.center().y))));

  controller.setViewMode(ViewMode::circular);
  const QImage ring = view.grab().toImage();
  EXPECT_NE(ring, shot);
}

// The first frame of a document just opened divides its strips where its bars lie and has them
// make the masks of its new labels together before each lays its own: the same picture, to the
// pixel, as a frame painted once every mask exists.
TEST_F(CanvasViewTest, TheFirstFrameOfADocumentIsTheFrameOfItPaintedAgain) {
  QList<Action> actions;
  for (int i = 0; i < 90; ++i) {
    Action a =
        act(QStringLiteral("A%1").arg(i + 1), std::fmod(i * 11.7, 350), i % 4 == 0 ? 40 : 3, i % 5);
    a.name = QStringLiteral("首帧标签 %1").arg(i + 1);
    actions.append(a);
  }
  load(actions);
  controller.setViewTransform(6.5, -3.25, 0.87);
  const QImage first = view.grab().toImage();
  CanvasView again(controller);
  again.resize(view.size());
  again.show();
  EXPECT_EQ(again.grab().toImage(), first);
}

// Widgets over the canvas repaint it beneath them; that must not paint the whole chart again,
// while anything the picture shows must.
TEST_F(CanvasViewTest, ARepaintNobodyAskedForShowsTheLastFrameAndAnyChangeANewOne) {
  const Tokens themeBefore = tok();
  applyTheme(buildTheme(darkTokens));
  const QPoint blank(kWidth - 4, 696);
  QImage shot = view.grab().toImage();
  const int frames = view.framesPainted();
  EXPECT_EQ(shot.pixel(blank), darkTokens.canvas);

  view.repaint();
  shot = view.grab().toImage();
  EXPECT_EQ(view.framesPainted(), frames);

  // The theme changes without a word from the controller.
  applyTheme(buildTheme(lightTokens));
  shot = view.grab().toImage();
  EXPECT_EQ(view.framesPainted(), frames + 1);
  EXPECT_EQ(shot.pixel(blank), lightTokens.canvas);

  // A document change.
  const geom::Rect r = bar("A1");
  controller.setActionStart("A1", 200);
  const QImage moved = view.grab().toImage();
  EXPECT_EQ(view.framesPainted(), frames + 2);
  EXPECT_NE(moved.pixel(pt(r.left + 6, r.center().y)), shot.pixel(pt(r.left + 6, r.center().y)));

  applyTheme(buildTheme(themeBefore));
}

}  // namespace

namespace {

// A selection that changes nothing else paints only the bars it changed over the last frame. What
// shows must be what a whole new frame shows: bars over and under the changed ones, the arrows and
// labels across them, under a zoom and pan off whole pixels; and an edit, a rename or a theme
// after it must leave nothing of the old selection.
TEST_F(CanvasViewTest, ASelectionRepaintsOnlyTheBarsItChangedAndShowsWhatAWholeFrameShows) {
  const Tokens themeBefore = tok();
  QList<Action> actions;
  for (int i = 0; i < 14; ++i) {
    Action a = act(QStringLiteral("A%1").arg(i + 1), std::fmod(i * 27.3, 330), 34, i % 3);
    a.name = QStringLiteral("动作 %1").arg(i + 1);
    if (i > 0) a.deps.append(Dependency{QStringLiteral("A%1").arg(i), a.id, DepType::fs, 0, 0});
    if (i > 2) a.deps.append(Dependency{QStringLiteral("A%1").arg(i - 2), a.id, DepType::ss, 0, 0});
    actions.append(a);
  }
  load(actions);
  controller.setViewTransform(13.37, -7.61, 0.913);
  // A canvas painting the document afresh, of the same size.
  const auto whole = [&] {
    CanvasView fresh(controller);
    fresh.resize(view.size());
    fresh.show();
    return fresh.grab().toImage();
  };
  view.grab();
  const struct Step {
    const char* what;
    std::function<void()> act;
    bool partial;
  } steps[] = {
      {"select", [&] { controller.select(QStringLiteral("A5")); }, true},
      {"select another", [&] { controller.select(QStringLiteral("A6")); }, true},
      {"add one", [&] { controller.select(QStringLiteral("A2"), {.toggle = true}); }, true},
      {"select nothing", [&] { controller.select(std::nullopt); }, true},
      {"select under others", [&] { controller.select(QStringLiteral("A1")); }, true},
      {"rename it",
       [&] {
         controller.updateAction(QStringLiteral("A1"), [](const Action& a) {
           Action b = a;
           b.name = QStringLiteral("改名后的动作");
           return b;
         });
       },
       false},
      {"move it", [&] { controller.setActionStart(QStringLiteral("A1"), 120); }, false},
      {"select again", [&] { controller.select(QStringLiteral("A9")); }, true},
      {"theme",
       [&] { applyTheme(buildTheme(themeBefore == darkTokens ? lightTokens : darkTokens)); },
       false},
      {"select in the new theme", [&] { controller.select(QStringLiteral("A3")); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const QImage before = view.grab().toImage();
    const int partial = view.partialFrames();
    step.act();
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(view.partialFrames(), partial + (step.partial ? 1 : 0));
    EXPECT_NE(shown, before);
    // Strips divide the frame where their balance says, which moves an antialiased edge across
    // a seam by a few levels; a bar left selected or missing differs by far more.
    const QImage fresh = whole();
    ASSERT_EQ(shown.size(), fresh.size());
    int differ = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x)
        differ += paint_probe::distance(shown.pixelColor(x, y), fresh.pixelColor(x, y)) > 60;
    }
    EXPECT_EQ(differ, 0);
  }
  applyTheme(buildTheme(themeBefore));
}

TEST_F(CanvasViewTest, BoundaryDragSnapsMarksChangedAndRecordsNoStep) {
  load({act("A1", 0, 20, 0), act("A2", 31, 20, 1)});
  // The end of "分区 1" (90°), dragged to 101.6° where the grid at 100° catches it.
  drag(pt(xOf(90), kBandY), pt(xOf(101.6), kBandY));
  EXPECT_EQ(controller.project().phaseZones[0].endAngle, 100);
  EXPECT_EQ(controller.project().phaseZones[1].startAngle, 90);  // only the edge under the press
  EXPECT_TRUE(controller.dirty());
  EXPECT_TRUE(controller.undoStack().isEmpty());
  EXPECT_EQ(controller.status(), "调整相位分区");
}

TEST_F(CanvasViewTest, TappingADependencyKeepsTheActionSelection) {
  QList<Action> actions{act("A1", 0, 20, 0), act("A2", 60, 20, 1)};
  actions[1].deps = {Dependency{.fromId = "A1", .toId = "A2"}};
  load(actions);
  controller.select(QString("A1"));
  const BarLayout layout(controller.project(), controller.canvasSize());
  const QList<BarDepRoute> routes = buildBarDepRoutes(controller.project(), layout);
  ASSERT_EQ(routes.size(), 1);
  // The middle of the route's longest segment lies clear of both bars.
  const std::vector<geom::Point>& pts = routes[0].points;
  std::size_t longest = 1;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    if (geom::Offset::dist(pts[i - 1], pts[i]) > geom::Offset::dist(pts[longest - 1], pts[longest]))
      longest = i;
  }
  const geom::Point mid = lerp(pts[longest - 1], pts[longest], 0.5);
  QTest::mouseClick(&view, Qt::LeftButton, {}, pt(mid.x, mid.y));
  EXPECT_EQ(view.state().selectedDep, QString("A1->A2"));
  EXPECT_EQ(controller.project().viewState.selectedIds, QStringList{"A1"});
  EXPECT_EQ(controller.status(), "已选中依赖 A1->A2：拖动可沿法线平移走线，双击复位");

  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(600, 650));
  EXPECT_FALSE(view.state().selectedDep);
  EXPECT_TRUE(controller.project().viewState.selectedIds.isEmpty());
}

TEST_F(CanvasViewTest, HoverShowsTheResizeCursorOnlyAtBarEndsAndBoundaries) {
  const geom::Rect r = bar("A2");
  const double cy = r.center().y;
  struct Case {
    QPoint at;
    Qt::CursorShape expected;
  };
  const std::vector<Case> cases = {
      {pt(r.right - 3, cy), Qt::SizeHorCursor}, {pt(r.left + 2, cy), Qt::SizeHorCursor},
      {pt(r.center().x, cy), Qt::ArrowCursor},  {pt(xOf(180), kBandY), Qt::SizeHorCursor},
      {pt(xOf(140), kBandY), Qt::ArrowCursor},
  };
  for (const Case& c : cases) {
    QTest::mouseMove(&view, c.at);
    EXPECT_EQ(view.cursor().shape(), c.expected) << c.at.x() << "," << c.at.y();
  }
}

TEST_F(CanvasViewTest, APinchJoiningADragZoomsAndLeavesTheActionWhereItWas) {
  const geom::Rect r = bar("A1");
  const QPoint from = pt(r.center().x, r.center().y);
  QTest::mousePress(&view, Qt::LeftButton, {}, from);
  QTest::mouseMove(&view, from + QPoint(25, 0));
  const double reached = action("A1").startAngle;
  EXPECT_DOUBLE_EQ(reached, 10);
  const auto gesture = [&](Qt::NativeGestureType type, double value) {
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(400, 300),
                              QPointF(400, 300), QPointF(400, 300), value, QPointF());
    QApplication::sendEvent(&view, &event);
  };
  gesture(Qt::BeginNativeGesture, 0);
  gesture(Qt::ZoomNativeGesture, 1.0);  // twice the size
  EXPECT_EQ(view.state().dragMode, ui::DragMode::none);
  EXPECT_DOUBLE_EQ(controller.project().viewState.zoom, 2);
  EXPECT_DOUBLE_EQ(view.interaction().toLogical({400, 300}).x, 400);  // the anchor stays put
  gesture(Qt::EndNativeGesture, 0);
  QTest::mouseMove(&view, from + QPoint(80, 0));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, from + QPoint(80, 0));
  EXPECT_DOUBLE_EQ(action("A1").startAngle, reached);
}

}  // namespace

namespace {

TEST_F(CanvasViewTest, CircularResizeSnapsTheEndAndTheCursorStaysAnArrow) {
  controller.setViewMode(ViewMode::circular);
  QCoreApplication::processEvents();  // the second fit after the first frame
  controller.setViewTransform(0, 0, 1);
  const CircularLayout layout(controller.project(), controller.canvasSize());
  const double radius = layout.radiusFor(0, 0);
  const geom::Point end = polar(layout.center(), radius, 20);
  const geom::Point target = polar(layout.center(), radius, 31.3);
  QTest::mouseMove(&view, pt(end.x, end.y));
  EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
  drag(pt(end.x, end.y), pt(target.x, target.y));
  EXPECT_EQ(action("A1").durationAngle, 31);  // A2 starts at 31°
  EXPECT_EQ(action("A1").startAngle, 0);
}

// The flowchart is laid out when the document changes, not on every frame and pointer event:
// frames, hovers and taps all use the layout the controller keeps, and a change lays it out anew.
TEST_F(CanvasViewTest, FlowchartFramesAndTapsShareOneLayoutPerDocument) {
  Action coloured = act("A1", 0, 20, 0);
  coloured.color = 0xFFFF00FF;
  load({coloured, act("A2", 31, 20, 1)});
  controller.setViewMode(ViewMode::flow);
  QCoreApplication::processEvents();
  controller.setViewTransform(0, 0, 1);
  const std::shared_ptr<const FlowLayout> layout = controller.flowLayout();
  const geom::Rect card = layout->nodes()[0].rect;
  const auto magenta = [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() > 200; };
  QImage shot = view.grab().toImage();
  EXPECT_TRUE(magenta(shot.pixelColor(pt(card.left + 8, card.bottom - 6))));

  QTest::mouseMove(&view, pt(card.center().x, card.center().y));
  QTest::mouseClick(&view, Qt::LeftButton, {}, pt(card.center().x, card.center().y));
  EXPECT_EQ(controller.project().viewState.selectedIds, QStringList{"A1"});
  shot = view.grab().toImage();
  EXPECT_TRUE(magenta(shot.pixelColor(pt(card.left + 8, card.bottom - 6))));
  EXPECT_EQ(controller.flowLayout(), layout) << "frames, hovers and taps lay nothing out";

  controller.setActionDuration("A1", 40);
  EXPECT_NE(controller.flowLayout(), layout);
}

// A route dragged routes the kept layout's arrows again: the canvas draws the run where the
// new offset puts it, and nothing is left where it was.
TEST_F(CanvasViewTest, FlowchartDrawsADraggedRouteWhereItNowRuns) {
  Action second = act("A2", 31, 20, 1);
  second.deps = {Dependency{"A1", "A2", DepType::fs, 0, 0}};
  load({act("A1", 0, 20, 0), second});
  controller.setViewMode(ViewMode::flow);
  QCoreApplication::processEvents();
  controller.setViewTransform(0, 0, 1);
  const auto runOf = [&] {
    for (const FlowEdgeRoute& r : controller.flowLayout()->routes()) {
      if (r.key() == "A1->A2") return r.points;
    }
    ADD_FAILURE() << "no route A1->A2";
    return std::vector<geom::Point>{};
  };
  const std::vector<geom::Point> before = runOf();
  ASSERT_EQ(before.size(), 4u);
  // A quarter along the run, clear of its chip in the middle.
  const double x = before[1].x + (before[2].x - before[1].x) / 4;
  const QColor canvas = view.grab().toImage().pixelColor(pt(x, before[1].y + 20));
  const auto inked = [&](const QImage& shot, double y) {
    return QColor(shot.pixelColor(pt(x, y))) != canvas;
  };
  EXPECT_TRUE(inked(view.grab().toImage(), before[1].y));

  controller.setDependencyOffset("A1", "A2", "调整依赖走线", 14);
  const std::vector<geom::Point> after = runOf();
  ASSERT_EQ(after.size(), 4u);
  ASSERT_GT(after[1].y, before[1].y + 6);
  const QImage shot = view.grab().toImage();
  EXPECT_TRUE(inked(shot, after[1].y)) << "the run is drawn where it now runs";
  EXPECT_FALSE(inked(shot, before[1].y)) << "and no longer where it ran";
}

TEST_F(CanvasViewTest, FlowchartDoubleTapOnANodeDoesNothing) {
  controller.setViewMode(ViewMode::flow);
  QCoreApplication::processEvents();
  controller.setViewTransform(0, 0, 1);
  const FlowLayout layout(controller.project());
  const geom::Rect card = layout.nodes()[0].rect;
  const Project before = controller.project();
  doubleClick(pt(card.center().x, card.center().y));
  EXPECT_EQ(controller.project().actions, before.actions);
  EXPECT_TRUE(host.actionDialogs.isEmpty());
  EXPECT_EQ(controller.project().viewState.selectedIds, QStringList{layout.nodes()[0].id});
}

}  // namespace

namespace {

// A dial as crowded as a real one: overlapping bands in lanes of one and of three slots, labels
// cut short, actions wrapping past 360°, and routes of every kind with their labels.
QList<Action> crowdedDial() {
  QList<Action> actions;
  for (int i = 0; i < 160; ++i) {
    Action a = act(QStringLiteral("A%1").arg(i + 1), std::fmod(i * 23.0 + (i % 7) * 3.1, 359),
                   6 + (i % 11) * 4.5, i % 6);
    a.name = QStringLiteral("工序 %1 夹紧定位").arg(i + 1);
    a.row = i % 3;
    a.color = 0xFF000000u | (0x3060A0u + static_cast<quint32>(i) * 0x0B1327u) % 0xFFFFFFu;
    if (i > 0) a.deps.append(Dependency{QStringLiteral("A%1").arg(i), a.id, DepType::fs, 0, 0});
    if (i > 3 && i % 4 == 0) {
      a.deps.append(Dependency{QStringLiteral("A%1").arg(i - 3), a.id, DepType::ss, 0, 4});
    }
    actions.append(a);
  }
  actions[40].startAngle = 340;  // runs 36.0° past the end of the cycle
  actions[40].durationAngle = 56;
  return actions;
}

// A selection change (actions or a dependency) repaints only where the marks it touches lie;
// everything else (the chart, the theme, the size, the zoom) paints the whole frame. Either way
// the frame is the one the painter paints whole for what the canvas shows.
TEST_F(CanvasViewTest, ACircularFrameAfterASelectionChangeIsTheWholeFrameToThePixel) {
  const Tokens themeBefore = tok();
  applyTheme(buildTheme(darkTokens));
  load(crowdedDial());
  controller.setViewMode(ViewMode::circular);
  QCoreApplication::processEvents();  // the second fit after the first frame
  controller.setViewTransform(0, 0, 1);
  view.grab();

  const auto centreOf = [&](const QString& id) {
    const CircularLayout layout(controller.project(), controller.canvasSize());
    const Action& a = action(id);
    const geom::Point p = polar(layout.center(), layout.radiusFor(a.layer, layout.slotOf(a)),
                                a.startAngle + std::min(a.durationAngle, 2.0) / 2);
    return pt(p.x, p.y);
  };
  const auto tap = [&](QPoint at, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(&view, Qt::LeftButton, mods, at);
  };
  // The middle of the arc of the k-th route between lanes far apart, outside every ring.
  const auto farRoute = [&](int k) {
    const CircularLayout layout(controller.project(), controller.canvasSize());
    for (const ArcDepRoute& r : buildArcDepRoutes(controller.project(), layout)) {
      if (r.radial || r.rRoute < layout.rMax() + 20 || std::abs(r.a1 - r.a0) > 90) continue;
      if (k-- > 0) continue;
      const geom::Point p = polar(layout.center(), r.rRoute, (r.a0 + r.a1) / 2);
      return pt(p.x, p.y);
    }
    ADD_FAILURE() << "no such route";
    return QPoint();
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool partial;
  };
  const std::vector<Step> steps = {
      {"a tap selects an action", [&] { tap(centreOf("A7")); }, true},
      {"another tap moves the selection", [&] { tap(centreOf("A8")); }, true},
      {"Ctrl adds one", [&] { tap(centreOf("A13"), Qt::ControlModifier); }, true},
      {"an action past 360°", [&] { controller.select(QString("A41")); }, true},
      {"the selected action moves", [&] { controller.setActionStart("A41", 100); }, false},
      {"a selection on the moved chart", [&] { controller.select(QString("A42")); }, true},
      {"the theme", [&] { applyTheme(buildTheme(lightTokens)); }, false},
      {"a selection in the new theme", [&] { controller.select(QString("A90")); }, true},
      {"the canvas resized", [&] { view.resize(1000, 640); }, false},
      {"a selection at the new size", [&] { controller.select(QString("A91")); }, true},
      {"a tap on a dependency",
       [&] {
         tap(farRoute(0));
         EXPECT_TRUE(view.state().selectedDep);
       },
       true},
      {"a tap on another",
       [&] {
         tap(farRoute(12));
         EXPECT_TRUE(view.state().selectedDep);
       },
       true},
      {"a tap on an action", [&] { tap(centreOf("A92")); }, true},
      {"zoom and pan", [&] { controller.setViewTransform(-260, 90, 1.7); }, false},
      {"an action partly out of view", [&] { controller.select(QString("A3")); }, true},
      {"the ring backgrounds hidden", [&] { controller.setViewFlag({.showRingBg = false}); },
       false},
      {"a selection cleared", [&] { controller.select(std::nullopt); }, true},
  };
  // The frame painted whole by the view's painter, from what the canvas shows: the document, the
  // theme and the dependency the canvas has selected.
  const auto wholeFrame = [&] {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(toQColor(tok().canvas));
    IdSet selected;
    for (const QString& id : controller.project().viewState.selectedIds) selected.insert(id);
    const Tokens tokens = tok();
    const CircularPainter painter(controller.project(), tokens, controller.criticalIds(),
                                  controller.criticalDeps(), selected,
                                  {view.state().guideAngle, view.state().selectedDep});
    const ViewState& v = controller.project().viewState;
    render::paintInStrips(image, [&](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      p.translate(v.panX, v.panY);
      p.scale(v.zoom, v.zoom);
      painter.paint(p, QSizeF(view.size()));
    });
    return image;
  };
  const auto selection = [&] {
    return std::pair(controller.project().viewState.selectedIds, view.state().selectedDep);
  };
  for (const Step& step : steps) {
    const auto before = selection();
    const int frames = view.framesPainted(), partial = view.partialFrames();
    step.change();
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(view.framesPainted(), frames + 1) << step.name;
    EXPECT_EQ(view.partialFrames(), partial + (step.partial ? 1 : 0)) << step.name;
    if (step.partial) {
      EXPECT_NE(selection(), before) << step.name;
    }

    const QImage whole = wholeFrame();
    ASSERT_EQ(shot.size(), whole.size()) << step.name;
    // Arcs are flattened into chords from the part of them a strip or an area reaches, which
    // moves their edges by a few levels; a mark left behind or missing differs by far more.
    int differ = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        differ += paint_probe::distance(shot.pixelColor(x, y), whole.pixelColor(x, y)) > 60;
      }
    }
    EXPECT_EQ(differ, 0) << step.name;
  }
  EXPECT_EQ(controller.project().viewState.selectedIds, QStringList{});
  applyTheme(buildTheme(themeBefore));
}

}  // namespace
