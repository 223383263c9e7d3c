// The timing-chart editing operations: their limits, snapping, refusals, status texts and
// notifications, and which of them record an undo step.
#include <gtest/gtest.h>

#include "controller_fixture.h"

namespace {

using ControllerActions = ControllerTest;
using ControllerLanes = ControllerTest;
using ControllerDependencies = ControllerTest;
using ControllerDocument = ControllerTest;

// Works on a copy taken by value, so a test can derive a document with another snapping step and
// leave the one passed in unchanged.
Project withSnap(Project p, double snapDeg) {
  p.cycle.snapDeg = snapDeg;
  return p;
}

// The ids are stored unchecked. Tests below rely on this to select an id such as "X" that no
// action has.
Project withSelection(Project p, const QStringList& ids) {
  p.viewState.selectedIds = ids;
  return p;
}

// --- actions -------------------------------------------------------------------------------------

TEST_F(ControllerActions, AddActionTakesTheFirstFreeIdFromTheCountUp) {
  // The id search starts at the count plus one: two actions give A3, which is taken, so the result
  // is A4. The free A2 lies below the starting point and is passed over.
  load(doc({act("A1", 0, 10, 0), act("A3", 0, 10, 2)}));
  c.addAction(500);
  const Action& a = action("A4");
  EXPECT_EQ(a.name, QStringLiteral("动作 3")) << "the name keeps the count-based number";
  EXPECT_EQ(a.startAngle, 359);
  EXPECT_EQ(a.durationAngle, 45);
  // The outermost lane in use is 2, so the new action opens lane 3. Status texts count lanes from
  // 1, hence L4, and the lane floor rises to 3 + 1 = 4.
  EXPECT_EQ(a.layer, 3);
  EXPECT_EQ(a.row, 0);
  EXPECT_EQ(a.color, 0xFFFFD166u) << "palette entry 2: two actions came before";
  EXPECT_EQ(a.stationId, QStringLiteral("ST1"));
  EXPECT_TRUE(a.deps.isEmpty());
  EXPECT_EQ(c.project().viewState.selectedIds, QStringList{"A4"});
  EXPECT_EQ(c.status(), QStringLiteral("新增 A4（最外层 L4）"));
  EXPECT_EQ(c.project().minLaneCount, 4);
  EXPECT_EQ(c.undoStack().size(), 1);
  EXPECT_EQ(notified, 1);
}

TEST_F(ControllerActions, AddActionLimitsTheStartButDoesNotSnapIt) {
  // With a step of 5, snapping would turn 12.3 into 10, so that row shows that no snapping takes
  // place. NaN has to end as 0 rather than reach the document as a start angle.
  struct Case {
    double angle;
    double expected;
  } cases[] = {{-20, 0}, {12.3, 12.3}, {359.5, 359}, {std::nan(""), 0}};
  for (const Case& k : cases) {
    // Loading again in each round keeps A1 as the sole action, so the new one is A2 every time.
    load(withSnap(doc({act("A1", 0, 10)}), 5));
    c.addAction(k.angle);
    EXPECT_EQ(action("A2").startAngle, k.expected) << k.angle;
  }
}

TEST_F(ControllerActions, AddActionTakesTheFirstStationOrST1WithoutAny) {
  Project p = doc({act("A1", 0, 10)});
  p.stations = {};
  load(p);
  c.addAction(0);
  EXPECT_EQ(action("A2").stationId, QStringLiteral("ST1"));

  // S9 stands before S1 in the list, so the expected S9 shows that list order decides and not the
  // order of the ids.
  p.stations = {Station{"S9", "九", 0, 0}, Station{"S1", "一", 1, 0}};
  load(p);
  c.addAction(0);
  EXPECT_EQ(action("A2").stationId, QStringLiteral("S9"));
}

TEST_F(ControllerActions, DeleteActionTakesItsLinksAndSelectionAlong) {
  // The new document holds A1 and A2 with the link A1→A2, and A1 is selected. Deleting A1
  // therefore has both a link and a selection entry to clear.
  c.newProject();
  // Creating the document notifies too, and without load() the count has to be reset by hand.
  notified = 0;
  c.deleteAction("A1");
  ASSERT_EQ(c.project().actions.size(), 1);
  EXPECT_TRUE(action("A2").deps.isEmpty());
  EXPECT_TRUE(c.project().viewState.selectedIds.isEmpty());
  EXPECT_EQ(c.status(), QStringLiteral("删除 A1"));
  // The path is worked out again after the deletion. With its predecessor gone, A2 alone forms it.
  EXPECT_EQ(c.criticalIds(), IdSet{"A2"});
  EXPECT_EQ(notified, 1);

  // A link that names the deleted id as its own successor goes too.
  Dependency stray{"A2", "A1", DepType::fs, 0, 0};
  Action a3 = act("A3", 0, 10);
  // A3 carries a link whose successor is A1, not A3 itself. Removing links by predecessor alone
  // would leave it behind. The second link does not mention A1 and must survive, which gives the
  // expected size of 1.
  a3.deps = {stray, Dependency{"A2", "A3", DepType::ss, 0, 0}};
  load(doc({act("A1", 0, 10), act("A2", 0, 10), a3}));
  c.deleteAction("A1");
  EXPECT_EQ(action("A3").deps.size(), 1);
}

TEST_F(ControllerActions, DeleteActionRefusesTheLastAndIgnoresUnknownIds) {
  load(doc({act("A1", 0, 10)}));
  c.deleteAction("A1");
  // A refusal still reports itself: the new status text accounts for the one notification, while
  // the document gets no step and stays clean.
  EXPECT_EQ(c.status(), QStringLiteral("至少保留一个动作 / 泳道，无法删除"));
  EXPECT_EQ(c.project().actions.size(), 1);
  EXPECT_FALSE(c.canUndo());
  EXPECT_FALSE(c.dirty());
  EXPECT_EQ(notified, 1);

  load(doc({act("A1", 0, 10), act("A2", 0, 10)}));
  // An unknown id is dropped silently, in contrast to the refusal above, which explains itself in
  // the status.
  c.deleteAction("A7");
  EXPECT_FALSE(c.canUndo());
  EXPECT_EQ(notified, 0);
}

TEST_F(ControllerActions, DuplicateSelectedCopiesAboveTheTopLane) {
  Action source = act("A1", 355, 30, 1);
  source.stationId = "ST2";
  source.driver = "气缸 Y7";
  source.color = 0xFF123456;
  source.deps = {Dependency{"A2", "A1", DepType::fs, 0, 0}};
  // Two ids are selected, but a single copy results, taken from the first. The top lane in use is
  // A2's lane 4, so the copy goes to lane 5.
  load(withSelection(doc({source, act("A2", 0, 10, 4)}), {"A1", "A2"}));
  c.duplicateSelected();
  const Action& copy = action("A3");
  EXPECT_EQ(copy.name, QStringLiteral("A1 副本"));
  // The limit here is 359 and takes no account of the duration: the copy runs from 359 for 30
  // degrees, past the end of the cycle. setActionStart, by contrast, limits to 360 minus the
  // duration.
  EXPECT_EQ(copy.startAngle, 359) << "355 + 10, limited";
  EXPECT_EQ(copy.durationAngle, 30);
  EXPECT_EQ(copy.layer, 5);
  EXPECT_EQ(copy.row, 0);
  EXPECT_EQ(copy.stationId, QStringLiteral("ST2"));
  EXPECT_EQ(copy.driver, QStringLiteral("气缸 Y7"));
  EXPECT_EQ(copy.color, 0xFF123456u);
  // The source's incoming link is not carried over, so the copy starts without predecessors.
  EXPECT_TRUE(copy.deps.isEmpty());
  EXPECT_EQ(c.project().viewState.selectedIds, QStringList{"A3"});
  EXPECT_EQ(c.status(), QStringLiteral("复制 A3"));

  load(doc({act("A1", 0, 10)}));
  c.duplicateSelected();
  EXPECT_EQ(notified, 0) << "nothing selected";
}

TEST_F(ControllerActions, UpdateActionChangesEveryActionWithTheId) {
  // Ids are not forced to be unique in a loaded document. The first and third action share A1, and
  // an update has to reach both.
  load(doc({act("A1", 0, 10), act("A2", 0, 10), act("A1", 5, 10)}));
  // A marker text makes it visible that an update without a status argument leaves the current
  // text standing.
  c.setStatus("前");
  c.updateAction("A1", [](const Action& a) { return a.copyWith({.driver = "D"}); });
  EXPECT_EQ(c.project().actions[0].driver, QStringLiteral("D"));
  EXPECT_EQ(c.project().actions[2].driver, QStringLiteral("D"));
  EXPECT_TRUE(c.project().actions[1].driver.isEmpty());
  EXPECT_EQ(c.status(), QStringLiteral("前"));
  c.updateAction(
      "A2", [](const Action& a) { return a.copyWith({.startAngle = 7}); }, "调整起始角");
  EXPECT_EQ(c.status(), QStringLiteral("调整起始角"));
}

TEST_F(ControllerActions, SetActionStartLimitsThenSnaps) {
  // Limiting comes before snapping. With a duration of 47 the latest start is 360 - 47 = 313, and
  // snapping to the step of 5 then gives 315. Swapping the two would give 400 and then 313, which
  // is off the grid.
  struct Case {
    double snapDeg;
    double duration;
    double angle;
    double expected;
  } cases[] = {
      {5, 10, 12.5, 15},                         // halfway goes away from zero
      {5, 10, 12.4, 10},     {5, 10, -12.5, 0},  // limited to 0 first
      {1, 60, 330, 300},                         // limited to 360 - duration
      {5, 47, 400, 315},      // 313 snapped up: the end passes 360 by less than a step
      {0, 10, 12.34, 12.34},  // no step
      {1, 400, 50, 0},        // longer than the cycle: the lower bound wins
  };
  for (const Case& k : cases) {
    load(withSnap(doc({act("A1", 100, k.duration)}), k.snapDeg));
    c.setStatus("前");
    // setStatus notifies by itself, so the count is cleared between placing the marker and the
    // call under test.
    notified = 0;
    c.setActionStart("A1", k.angle);
    EXPECT_DOUBLE_EQ(action("A1").startAngle, k.expected) << k.angle << " step " << k.snapDeg;
    EXPECT_EQ(c.status(), QStringLiteral("前"));
    EXPECT_EQ(c.undoStack().size(), 1);
    EXPECT_EQ(notified, 1);
  }
  // The one step still on the stack belongs to the last row of the table. An unknown id adds none,
  // although updateAction would record one.
  c.setActionStart("nobody", 10);
  EXPECT_EQ(c.undoStack().size(), 1);
}

TEST_F(ControllerActions, SetActionDurationLimitsSnapsAndEndsAt360) {
  // The lower limit of 5 is applied first and the end of the cycle last. At start 358 a request
  // for 40 is cut to 360 - 358 = 2, below that minimum. At start 370 the remainder would be -10,
  // so it is held at 0.
  struct Case {
    double snapDeg;
    double start;
    double angle;
    double expected;
  } cases[] = {
      {1, 0, 3, 5},                                          // at least 5
      {1, 330, 100, 30},                                     // ends at 360 at the latest
      {5, 0, 12.5, 15},  {1, 0, 500, 360}, {1, 358, 40, 2},  // the end rule may go below 5
      {1, 370, 40, 0},  // starts beyond the cycle: no negative duration
  };
  for (const Case& k : cases) {
    load(withSnap(doc({act("A1", k.start, 20)}), k.snapDeg));
    c.setActionDuration("A1", k.angle);
    EXPECT_DOUBLE_EQ(action("A1").durationAngle, k.expected) << k.start << " + " << k.angle;
    EXPECT_EQ(notified, 1);
  }
  c.setActionDuration("nobody", 10);
  EXPECT_EQ(c.undoStack().size(), 1);
}

TEST_F(ControllerActions, AlignPhaseMovesTheSelectionToTheFirstSelectedStart) {
  // The order of the selection matters, not the order in the document: A2 comes first in the list,
  // so its start of 200 is the target. "X" matches no action.
  load(withSelection(doc({act("A1", 10, 20), act("A2", 200, 30), act("A3", 0, 300),
                          act("A4", 0, 400), act("A5", 0, 10)}),
                     {"A2", "A1", "A3", "A4", "X"}));
  c.alignPhase();
  EXPECT_EQ(action("A1").startAngle, 200);
  EXPECT_EQ(action("A3").startAngle, 60) << "limited to 360 - its own duration";
  EXPECT_EQ(action("A4").startAngle, 0) << "longer than the cycle: the lower bound wins";
  EXPECT_EQ(action("A5").startAngle, 0) << "not selected";
  // The number is the size of the selection, so it includes the unknown "X" and also A2, which
  // does not move.
  EXPECT_EQ(c.status(), QStringLiteral("对齐相位（5 个动作）"));
  EXPECT_EQ(notified, 1);

  // Without a start to align to, nothing happens. That holds for an empty selection and also when
  // the first id is unknown, even though A1 behind it exists.
  for (const QStringList& selection : {QStringList{}, QStringList{"X", "A1"}}) {
    load(withSelection(doc({act("A1", 10, 20)}), selection));
    c.alignPhase();
    EXPECT_EQ(notified, 0) << selection.join(',').toStdString();
  }
}

// --- lanes and slots -----------------------------------------------------------------------------

TEST_F(ControllerLanes, ChangeLayerStaysWithin0To63) {
  // The sum is limited to 0 to 63 and then compared with the current lane. 63 + 1 gives 63 again,
  // so nothing happens, while 70 + 1 gives 63 and moves an action that was loaded beyond the
  // range.
  struct Case {
    qint64 lane;
    qint64 delta;
    std::optional<qint64> expected;  // none: nothing happens
  } cases[] = {
      {0, -1, std::nullopt}, {63, 1, std::nullopt}, {1, 2, 3}, {5, 100, 63}, {70, 1, 63},
  };
  for (const Case& k : cases) {
    load(doc({act("A1", 0, 10, k.lane, 2)}));
    c.changeLayer("A1", k.delta);
    if (!k.expected) {
      EXPECT_EQ(notified, 0) << k.lane << " + " << k.delta;
      continue;
    }
    EXPECT_EQ(action("A1").layer, *k.expected);
    EXPECT_EQ(action("A1").row, 2) << "the slot stays";
    EXPECT_EQ(c.status(), QStringLiteral("层 L") + QString::number(*k.expected + 1));
    EXPECT_EQ(notified, 1);
  }
}

TEST_F(ControllerLanes, MoveActionToLimitsLaneAndSlotAndReportsOverlap) {
  // A1 spans 0 to 50 and A2 spans 40 to 70, so they overlap between 40 and 50. A3, from 200 to
  // 230, is clear of both.
  Project p = doc({act("A1", 0, 50, 0), act("A2", 40, 30, 2, 2), act("A3", 200, 30, 2, 0)});
  // Lane 2 gets three slots. Lanes without an entry have one, which is why slot 4 becomes slot 0
  // in the row that ends in lane 63.
  p.laneSlots = {{2, 3}};
  struct Case {
    qint64 lane, slot;
    qint64 layer, row;
    const char* status;
  } cases[] = {
      {2, 7, 2, 2, "移至 L3 · 槽 3（有动作时间重叠）"},  // slot 7 is the last of three
      {2, 1, 2, 1, "移至 L3 · 槽 2"},
      {2, 0, 2, 0, "移至 L3 · 槽 1"},  // A3 shares the slot but not the time
      {99, 4, 63, 0, "移至 L64 · 槽 1"},
  };
  for (const Case& k : cases) {
    // Every row starts again from lane 0, so an earlier move cannot turn a later one into a move
    // to the same place.
    load(p);
    // An overlap does not block the move. The action is placed as asked and the status merely
    // mentions the clash.
    c.moveActionTo("A1", k.lane, k.slot);
    EXPECT_EQ(action("A1").layer, k.layer) << k.status;
    EXPECT_EQ(action("A1").row, k.row) << k.status;
    EXPECT_EQ(c.status(), QString::fromUtf8(k.status));
    EXPECT_EQ(notified, 1);
  }
  // Where it already stands (row -1 in a one-slot lane is slot 0): nothing.
  load(doc({act("A1", 0, 50, 0)}));
  // Slot 3 is limited to 0 before the comparison with the current place, so the request turns out
  // to be no move at all.
  c.moveActionTo("A1", 0, 3);
  EXPECT_EQ(notified, 0);
}

TEST_F(ControllerLanes, CanPlaceInLaneLooksForAnotherActionInTheSlotAtTheSameTime) {
  Project p = doc({act("A1", 0, 50, 0), act("A2", 40, 30, 2, 1), act("A3", 50, 30, 3),
                   act("A1", 0, 360, 4), act("A5", 0, 360, 63)});
  p.laneSlots = {{2, 3}};
  load(p);
  // No action has the id "A2x", so there is no time span to test and the answer is no.
  EXPECT_FALSE(c.canPlaceInLane("A2x", 2));
  EXPECT_FALSE(c.canPlaceInLane("A1", 2, 1));
  EXPECT_TRUE(c.canPlaceInLane("A1", 2, 2));
  EXPECT_TRUE(c.canPlaceInLane("A1", 2)) << "its own slot 0 is free in lane 2";
  // Two actions carry the id A1, and the first one's span, 0 to 50, is used. The second spans the
  // whole cycle and would collide with A3.
  EXPECT_TRUE(c.canPlaceInLane("A1", 3)) << "A3 only touches A1's end";
  EXPECT_TRUE(c.canPlaceInLane("A1", 4)) << "an action with the same id is not another one";
  EXPECT_FALSE(c.canPlaceInLane("A1", 63));
  // moveActionTo would bring lane 200 down to 63, where A5 fills the whole cycle. A yes here
  // therefore does not promise a move without overlap.
  EXPECT_TRUE(c.canPlaceInLane("A1", 200)) << "the lane is compared as given, not as 63";
  EXPECT_EQ(notified, 0);
}

TEST_F(ControllerLanes, SetLaneSlotsWidensToAtMostFiveAndOneRemovesTheEntry) {
  load(doc({act("A1", 0, 10, 2, 4)}));
  // The count is limited to 1 to 5, so 9 is stored as 5. Further down, -4 becomes 1, which is
  // expressed by having no entry for the lane.
  c.setLaneSlots(2, 9);
  EXPECT_EQ(c.project().laneSlots, (LaneSlots{{2, 5}}));
  EXPECT_EQ(c.status(), QStringLiteral("泳道 L3 已加宽为 5 槽（可并列 5 个动作）"));
  c.setLaneSlots(2, 5);
  EXPECT_EQ(notified, 1) << "the same count does nothing";
  c.setLaneSlots(2, -4);
  EXPECT_TRUE(c.project().laneSlots.isEmpty());
  EXPECT_EQ(c.status(), QStringLiteral("泳道 L3 恢复 1 槽"));
  EXPECT_EQ(action("A1").row, 4) << "rows are left as they are";
  // Two of the three calls changed something. The repeated count of 5 recorded no step.
  EXPECT_EQ(c.undoStack().size(), 2);
}

TEST_F(ControllerLanes, KeepEmptyLanesIsNotRecordedAndBringsTheFloorAlong) {
  Project p = doc({act("A1", 0, 10, 1)});
  // A floor of 6 is more than the single action in lane 1 needs. The load leaves it in place
  // because empty lanes are kept.
  p.minLaneCount = 6;
  load(p);
  c.setKeepEmptyLanes(true);
  EXPECT_EQ(notified, 0);
  c.setKeepEmptyLanes(false);
  // Switching the option off lowers the floor at once to the outermost lane plus one, 1 + 1 = 2.
  EXPECT_EQ(c.project().minLaneCount, 2);
  EXPECT_EQ(c.status(), QStringLiteral("已关闭：空泳道自动移除"));
  c.setKeepEmptyLanes(true);
  EXPECT_EQ(c.status(), QStringLiteral("已开启：保留空泳道"));
  EXPECT_FALSE(c.canUndo());
  EXPECT_TRUE(c.dirty());
  EXPECT_EQ(notified, 2);
}

// --- dependencies --------------------------------------------------------------------------------

TEST_F(ControllerDependencies, AddingAgainReplacesTypeAndOffsetAndResetsTheRoute) {
  Action a2 = act("A2", 100, 20);
  // The link to be replaced differs in type and has a route offset of 30, so a leftover of either
  // would show. The link from A9, an id without an action, must come through untouched.
  a2.deps = {Dependency{"A9", "A2", DepType::fs, 0, 0}, Dependency{"A1", "A2", DepType::ss, 0, 30}};
  load(doc({act("A1", 0, 50), a2}));
  c.addDependency("A1", "A2", DepType::fs, 12);
  EXPECT_EQ(action("A2").deps, (QList<Dependency>{Dependency{"A9", "A2", DepType::fs, 0, 0},
                                                  Dependency{"A1", "A2", DepType::fs, 12, 0}}));
  EXPECT_EQ(c.status(), QStringLiteral("添加依赖 A1→A2"));
  EXPECT_EQ(c.criticalDeps(), IdSet{"A1->A2"});

  c.addDependency("Ghost", "A1", DepType::fs, 0);
  EXPECT_EQ(action("A1").deps.size(), 1) << "a missing predecessor is not checked";
  EXPECT_EQ(notified, 2);

  c.addDependency("A1", "A1", DepType::fs, 0);
  c.addDependency("A1", "A7", DepType::fs, 0);
  EXPECT_EQ(notified, 2) << "on itself, or to an action that does not exist: nothing";
}

TEST_F(ControllerDependencies, RemoveIsRecordedEvenWithNothingToRemove) {
  c.newProject();
  // newProject has already notified once, so the count starts over here.
  notified = 0;
  c.removeDependency("A1", "A2");
  EXPECT_TRUE(action("A2").deps.isEmpty());
  EXPECT_EQ(c.status(), QStringLiteral("删除依赖 A1→A2"));
  c.removeDependency("A1", "A2");
  // Neither A5 nor A6 exists, yet this call too adds a step and a notification.
  c.removeDependency("A5", "A6");
  EXPECT_EQ(c.undoStack().size(), 3);
  EXPECT_EQ(notified, 3);
}

TEST_F(ControllerDependencies, RouteOffsetIsLimitedAndLeavesTheTimingAlone) {
  c.newProject();
  notified = 0;
  c.setDependencyOffset("A1", "A2", "调整依赖走线 A1→A2", 250);
  // The route offset is limited to 200 either way and is kept apart from offsetAngle, which
  // belongs to the timing and must stay 0.
  EXPECT_EQ(action("A2").deps[0].routeOffset, 200);
  EXPECT_EQ(action("A2").deps[0].offsetAngle, 0);
  EXPECT_EQ(c.status(), QStringLiteral("调整依赖走线 A1→A2"));
  c.setDependencyOffset("A1", "A2", "x", -999);
  EXPECT_EQ(action("A2").deps[0].routeOffset, -200);
  c.resetDependencyOffset("A1", "A2");
  EXPECT_EQ(action("A2").deps[0].routeOffset, 0);
  EXPECT_EQ(c.status(), QStringLiteral("已复位依赖走线 A1→A2"));
  EXPECT_EQ(notified, 3);

  // Links have a direction: A1→A2 exists, but asking for A2→A1 finds nothing.
  c.setDependencyOffset("A2", "A1", "x", 10);
  c.resetDependencyOffset("A1", "A9");
  EXPECT_EQ(notified, 3) << "no such dependency: nothing";
}

// --- stations, zones and document options --------------------------------------------------------

TEST_F(ControllerDocument, SetStationsMovesOrphanedActionsToTheFirstStation) {
  Action a1 = act("A1", 0, 10);
  a1.stationId = "ST2";
  Action a2 = act("A2", 0, 10);
  a2.stationId = "ST3";
  load(doc({a1, a2}));
  // The new list lacks ST2, so A1 falls back to the first entry, ST3. A2 is in ST3 already and
  // simply stays there.
  c.setStations({Station{"ST3", "三", 0, 0}, Station{"ST4", "四", 1, 0}}, "工位已更新（2 个）");
  EXPECT_EQ(action("A1").stationId, QStringLiteral("ST3"));
  EXPECT_EQ(action("A2").stationId, QStringLiteral("ST3"));
  EXPECT_EQ(c.project().stations.size(), 2);
  EXPECT_EQ(c.status(), QStringLiteral("工位已更新（2 个）"));
  EXPECT_TRUE(c.canUndo());

  // An empty list would leave no station to fall back on, so it is refused. The refusal adds a
  // notification for its text, but no step.
  c.setStations({}, "x");
  EXPECT_EQ(c.status(), QStringLiteral("至少保留一个工位，无法删除"));
  EXPECT_EQ(c.project().stations.size(), 2);
  EXPECT_EQ(c.undoStack().size(), 1);
  EXPECT_EQ(notified, 2);
}

TEST_F(ControllerDocument, ZoneBoundaryIsLimitedTo400AndNotRecorded) {
  load(doc({act("A1", 0, 10)}));
  // The limit lies beyond the 360 of the cycle, so a zone may end past it: 420 is cut to 400.
  c.movePhaseZoneBoundary(3, false, 420);
  EXPECT_EQ(c.project().phaseZones[3].endAngle, 400);
  c.movePhaseZoneBoundary(1, true, -5);
  EXPECT_EQ(c.project().phaseZones[1].startAngle, 0);
  EXPECT_EQ(c.status(), QStringLiteral("调整相位分区"));
  EXPECT_TRUE(c.dirty());
  EXPECT_FALSE(c.canUndo());
  EXPECT_EQ(notified, 2);
  // The default document has four zones, with indexes 0 to 3. Indexes just outside on both sides
  // are ignored.
  c.movePhaseZoneBoundary(4, true, 10);
  c.movePhaseZoneBoundary(-1, true, 10);
  EXPECT_EQ(notified, 2);
}

TEST_F(ControllerDocument, CycleDurationScalesTimeAndKeepsAngles) {
  c.newProject();
  // A copy, not a reference, since the comparison needs the actions as they were before the
  // change.
  const ActionList before = c.project().actions;
  c.setCycleDuration(3000);
  EXPECT_EQ(c.project().cycle.durationMs, 3000);
  EXPECT_EQ(c.project().actions, before);
  EXPECT_EQ(c.status(), QStringLiteral("循环时长 3000 ms"));
  EXPECT_TRUE(c.canUndo());
  c.setCycleDuration(1234.5);
  // The text shows whole milliseconds, and the half in 1234.5 goes up to 1235.
  EXPECT_EQ(c.status(), QStringLiteral("循环时长 1235 ms"));
}

TEST_F(ControllerDocument, CycleDurationRefusesWhatIsNotAFinitePositiveNumber) {
  // Such a cycle would make every time shown meaningless and every later save fail.
  for (double bad : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    load(doc({act("A1", 0, 10)}));
    c.setCycleDuration(bad);
    EXPECT_EQ(c.project().cycle.durationMs, 2400) << bad;
    EXPECT_EQ(c.status(), QStringLiteral("循环时长须为大于 0 的有限数值，未修改"));
    EXPECT_FALSE(c.canUndo());
    EXPECT_FALSE(c.dirty());
    EXPECT_EQ(notified, 1);
    EXPECT_NO_THROW(c.project().encode());
  }
}

TEST_F(ControllerDocument, AutoSaveMinutesAreLimitedAndUnchangedValuesDoNothing) {
  load(doc({act("A1", 0, 10)}));
  // Fields that are not named keep their current value, so this changes the minutes and leaves
  // autosaving switched on.
  c.setAutoSave({.minutes = 0});
  EXPECT_EQ(c.project().autoSaveMinutes, 1);
  EXPECT_EQ(c.status(), QStringLiteral("自动保存：每 1 分钟"));
  c.setAutoSave({.enabled = false, .minutes = 999});
  EXPECT_EQ(c.project().autoSaveMinutes, 240);
  EXPECT_FALSE(c.project().autoSaveEnabled);
  EXPECT_EQ(c.status(), QStringLiteral("自动保存：已关闭"));
  EXPECT_EQ(notified, 2);
  // The first call repeats the stored values and the second names none. Both leave the settings
  // equal, so neither notifies.
  c.setAutoSave({.enabled = false, .minutes = 240});
  c.setAutoSave({});
  EXPECT_EQ(notified, 2);
  EXPECT_FALSE(c.canUndo());
}

TEST_F(ControllerDocument, NameAndUnitsAreNotRecordedAndDoNotTouchThePath) {
  load(doc({act("A1", 0, 10), act("A2", 0, 20)}));
  const IdSet path = c.criticalIds();
  // The name is stored exactly as given, surrounding spaces included.
  c.setProjectName("  新名  ");
  EXPECT_EQ(c.project().name, QStringLiteral("  新名  "));
  EXPECT_EQ(c.status(), QStringLiteral("项目名称已更新"));
  c.setUnits(UnitSettings{}.copyWith({.timeUnit = TimeUnit::ms}));
  EXPECT_EQ(c.project().units.timeUnit, TimeUnit::ms);
  EXPECT_EQ(c.status(), QStringLiteral("单位设置已更新"));
  c.setUnits(UnitSettings{}, "文档设置已应用");
  EXPECT_EQ(c.status(), QStringLiteral("文档设置已应用"));
  c.setPhaseZones({PhaseZone{"z", 10, 20}}, "相位分区已更新");
  EXPECT_EQ(c.project().phaseZones.size(), 1);
  EXPECT_EQ(c.status(), QStringLiteral("相位分区已更新"));
  // None of these calls touches the actions, so the path from before still holds.
  EXPECT_EQ(c.criticalIds(), path);
  EXPECT_FALSE(c.canUndo());
  EXPECT_TRUE(c.dirty());
  EXPECT_EQ(notified, 4);
}

}  // namespace
