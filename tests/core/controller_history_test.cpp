// The controller's recorded steps, undo and redo with their limit of 200, changes without a step,
// the lane-count floor, and the document's life: load, new, home and module switching.
#include <gtest/gtest.h>


#include "controller_fixture.h"
#include "state/critical_path.h"

namespace {

using ControllerHistory = ControllerTest;
using ControllerLifecycle = ControllerTest;

// Starts at i: one recorded step per call.
void moveTo(AppController& c, double start) {
  // No status is passed, so the text on display stays. A step is recorded on each call, whether or
  // not the start differs.
  c.updateAction("A1", [start](const Action& a) { return a.copyWith({.startAngle = start}); });
}

TEST_F(ControllerHistory, StartsWithTheExampleDirtyAndNoCriticalPathYet) {
  // A separate controller is used so that nothing but its construction has had an effect on it.
  AppController fresh;
  EXPECT_EQ(fresh.project().name, Project::demo().name);
  EXPECT_EQ(fresh.project().minLaneCount, 3) << "the floor is applied at construction";
  EXPECT_TRUE(fresh.dirty());
  EXPECT_EQ(fresh.status(), QStringLiteral("就绪"));
  EXPECT_EQ(fresh.appMode(), AppMode::sequence);
  EXPECT_EQ(fresh.themeBrightness(), Brightness::light);
  // The example does contain actions, but construction does not work out their path, so the set is
  // still empty.
  EXPECT_TRUE(fresh.criticalIds().isEmpty());
  EXPECT_FALSE(fresh.canUndo());
  EXPECT_FALSE(fresh.canRedo());
}

TEST_F(ControllerHistory, TwoHundredAndOneStepsKeepTheLatestTwoHundred) {
  load(doc({act("A1", 0, 10)}));
  // The stack holds the value before each step, so 201 steps produce the starts 0 to 200. The
  // limit drops the oldest, 0, and leaves 1 as the first entry.
  for (int i = 1; i <= 201; ++i) moveTo(c, i);
  EXPECT_EQ(c.undoStack().size(), 200);
  EXPECT_EQ(c.undoStack().first().actions[0].startAngle, 1) << "the value before step 1 is gone";
  EXPECT_EQ(notified, 201);

  for (int i = 0; i < 200; ++i) c.undo();
  EXPECT_EQ(action("A1").startAngle, 1) << "back to the value after the first step";
  EXPECT_FALSE(c.canUndo());
  EXPECT_EQ(c.redoStack().size(), 200);

  c.undo();  // nothing left: no change, no notification
  // The 201 steps and 200 undos that had an effect make 401. The extra undo does not count.
  EXPECT_EQ(notified, 401);

  for (int i = 0; i < 200; ++i) c.redo();
  EXPECT_EQ(action("A1").startAngle, 201);
  EXPECT_FALSE(c.canRedo());
}

TEST_F(ControllerHistory, UndoAndRedoSwapWholeValuesAndRecomputeThePath) {
  load(doc({act("A1", 0, 50), act("A2", 0, 20)}));
  // Without a link the longer action, 50 against 20, is the path by itself.
  EXPECT_EQ(c.criticalIds(), IdSet{"A1"});
  c.addDependency("A1", "A2", DepType::fs, 0);
  EXPECT_EQ(c.criticalDeps(), IdSet{"A1->A2"});
  EXPECT_TRUE(c.dirty());

  load(c.project());  // clean, no history: undo must set dirty again
  // The same pair is linked again, which replaces the type of the existing link. Undo then has a
  // visible FS to bring back.
  c.addDependency("A1", "A2", DepType::ss, 5);
  notified = 0;
  c.undo();
  EXPECT_EQ(c.status(), QStringLiteral("撤销"));
  EXPECT_TRUE(c.dirty());
  EXPECT_EQ(action("A2").deps[0].type, DepType::fs);
  EXPECT_TRUE(c.canRedo());
  c.redo();
  EXPECT_EQ(c.status(), QStringLiteral("重做"));
  EXPECT_EQ(action("A2").deps[0].type, DepType::ss);
  EXPECT_EQ(notified, 2);
}

TEST_F(ControllerHistory, UndoKeepsPathsAndModeButBringsBackTheSelection) {
  Project p = doc({act("A1", 0, 10), act("A2", 20, 10)});
  p.viewState.selectedIds = {"A1"};
  // The fixture's load() passes no path, so the controller is called directly here.
  c.loadProject(p, {.path = QStringLiteral("/d/x.seq.json")});
  c.setAppMode(AppMode::architecture);
  c.addAction(100);  // selects the new action
  EXPECT_EQ(c.project().viewState.selectedIds, QStringList{"A3"});
  // The selection is part of the recorded document and returns with it. The file path and the mode
  // are held outside it, so undo leaves them alone.
  c.undo();
  EXPECT_EQ(c.project().viewState.selectedIds, QStringList{"A1"});
  EXPECT_EQ(c.seqPath(), QStringLiteral("/d/x.seq.json"));
  EXPECT_EQ(c.appMode(), AppMode::architecture);
}

TEST_F(ControllerHistory, ANewStepAfterUndoEmptiesRedo) {
  load(doc({act("A1", 0, 10)}));
  moveTo(c, 5);
  moveTo(c, 6);
  c.undo();
  ASSERT_TRUE(c.canRedo());
  // The start goes 0, 5, 6 and back to 5. Moving to 7 records 5 on top of 0, giving two undo
  // entries, and drops the 6 that waited for redo.
  moveTo(c, 7);
  EXPECT_FALSE(c.canRedo());
  EXPECT_EQ(c.undoStack().size(), 2);
}

TEST_F(ControllerHistory, EmptyUndoChangesNothingNotEvenTheStatus) {
  load(doc({act("A1", 0, 10)}));
  c.setStatus("x");
  // Setting the marker text has notified, so the count is cleared before the calls that must stay
  // silent.
  notified = 0;
  c.undo();
  c.redo();
  EXPECT_EQ(c.status(), QStringLiteral("x"));
  EXPECT_EQ(notified, 0);
}

TEST_F(ControllerHistory, AStepIsRecordedEvenWhenNothingChanged) {
  load(doc({act("A1", 0, 10)}));
  // No action matches, but the step is recorded without comparing the values before and after.
  c.updateAction("nobody", [](const Action& a) { return a; });
  EXPECT_TRUE(c.canUndo());
  EXPECT_TRUE(c.dirty());
  EXPECT_EQ(c.status(), QStringLiteral("已载入")) << "no status given keeps the text";
  EXPECT_EQ(notified, 1);
  c.undo();
  // The value undone to and the one moved to the redo stack are equal, since the step changed
  // nothing.
  EXPECT_EQ(c.project(), c.redoStack().last());
}

// Changes that mark the document without an undo step must not survive only until the next redo:
// redo would install a value without them.
TEST_F(ControllerHistory, ChangesWithoutAStepEmptyRedo) {
  // Each row pairs a change with a check that it reached the document. An empty redo stack alone
  // would not prove that the change had taken effect.
  struct Direct {
    const char* what;
    std::function<void(AppController&)> change;
    std::function<bool(const Project&)> applied;
  };
  const Direct cases[] = {
      {"phase zones", [](AppController& c) { c.setPhaseZones({}, "z"); },
       [](const Project& p) { return p.phaseZones.isEmpty(); }},
      {"zone boundary", [](AppController& c) { c.movePhaseZoneBoundary(0, false, 45); },
       [](const Project& p) { return p.phaseZones[0].endAngle == 45; }},
      {"name", [](AppController& c) { c.setProjectName("新名"); },
       [](const Project& p) { return p.name == QStringLiteral("新名"); }},
      {"units", [](AppController& c) { c.setUnits(UnitSettings{}.copyWith({.precision = 2})); },
       [](const Project& p) { return p.units.precision == 2; }},
      {"keep empty lanes", [](AppController& c) { c.setKeepEmptyLanes(false); },
       [](const Project& p) { return !p.keepEmptyLanes; }},
      {"autosave", [](AppController& c) { c.setAutoSave({.minutes = 30}); },
       [](const Project& p) { return p.autoSaveMinutes == 30; }},
      {"architecture, direct",
       [](AppController& c) { c._changeArch(ArchDoc{}.copyWith({.gridSize = 40}), "g", false); },
       [](const Project& p) { return p.arch.gridSize == 40; }},
  };
  for (const Direct& d : cases) {
    load(doc({act("A1", 0, 10)}));
    // One step and its undo leave a single redo entry and an empty undo stack. Any undo entry
    // found afterwards would have to come from the change itself.
    moveTo(c, 5);
    c.undo();
    ASSERT_TRUE(c.canRedo());
    notified = 0;

    // These operations bypass the undo stack, so they have to clear the redo entries, mark the
    // document dirty and notify on their own.
    d.change(c);
    EXPECT_TRUE(d.applied(c.project())) << d.what;
    EXPECT_FALSE(c.canRedo()) << d.what;
    EXPECT_FALSE(c.canUndo()) << d.what << ": no step of its own";
    EXPECT_TRUE(c.dirty()) << d.what;
    EXPECT_EQ(notified, 1) << d.what;
  }
}

TEST_F(ControllerHistory, ArchitectureChangeAsAStep) {
  load(doc({act("A1", 0, 10)}));
  // Without the third argument the change is recorded. Passing false, as in the table above,
  // applies it directly.
  c._changeArch(ArchDoc{}.copyWith({.gridSnap = false}), "网格");
  EXPECT_FALSE(c.project().arch.gridSnap);
  EXPECT_EQ(c.status(), QStringLiteral("网格"));
  c.undo();
  EXPECT_TRUE(c.project().arch.gridSnap);
}

TEST_F(ControllerHistory, LaneFloorFollowsTheOutermostLaneOrOnlyGrows) {
  // The lane count is the outermost lane plus one: lanes 0 and 2 give 3. With empty lanes kept,
  // the result is the larger of that and the stored floor, so 7 stays 7 while 2 rises to 5.
  struct Case {
    QList<qint64> layers;
    bool keepEmpty;
    qint64 stored;
    qint64 expected;
  } cases[] = {
      {{0, 2}, false, 7, 3},  // follows down
      {{0, 2}, true, 7, 7},   // only grows
      {{0, 4}, true, 2, 5},   // grows
      {{}, false, 3, 0},      // no actions: lane count 0
      {{-3}, false, 4, 4},    // a negative count is left alone
  };
  for (const Case& k : cases) {
    Project p;
    // All actions share the id "A", which is harmless here because the floor depends on their
    // lanes alone.
    for (qint64 l : k.layers) p.actions.append(act("A", 0, 10, l));
    p.keepEmptyLanes = k.keepEmpty;
    p.minLaneCount = k.stored;
    EXPECT_EQ(AppController::_syncLaneFloor(p).minLaneCount, k.expected)
        << "keep " << k.keepEmpty << " stored " << k.stored;
  }

  // Through the operations: deleting the outermost action lowers the floor only without
  // keepEmptyLanes.
  for (const bool keep : {false, true}) {
    Project p = doc({act("A1", 0, 10, 0), act("A2", 0, 10, 3)});
    p.keepEmptyLanes = keep;
    load(p);
    // Lane 3 needs a floor of 4. The deletion leaves just lane 0, so the floor drops to 1 unless
    // empty lanes are kept.
    ASSERT_EQ(c.project().minLaneCount, 4);
    c.deleteAction("A2");
    EXPECT_EQ(c.project().minLaneCount, keep ? 4 : 1) << keep;
  }
}

TEST_F(ControllerLifecycle, LoadProjectWithAndWithoutPath) {
  struct Case {
    std::optional<QString> path;
    const char* status;
  } cases[] = {
      {std::nullopt, "已载入"},
      {QStringLiteral("C:\\设计\\线体.seq.json"), "已打开 线体.seq.json"},
      {QStringLiteral("/home/u/a\\b/c.seq.json"), "已打开 c.seq.json"},
  };
  for (const Case& k : cases) {
    // The edit leaves a dirty document with an undo step behind, so the clean state and empty
    // history seen after the load are the work of the load.
    moveTo(c, 3);
    notified = 0;
    c.loadProject(doc({act("A1", 0, 10, 2)}), {.path = k.path});
    EXPECT_EQ(c.status(), QString::fromUtf8(k.status));
    EXPECT_EQ(c.seqPath(), k.path);
    EXPECT_FALSE(c.dirty());
    EXPECT_FALSE(c.canUndo());
    EXPECT_EQ(c.project().minLaneCount, 3) << "the floor is applied on load";
    EXPECT_EQ(c.criticalIds(), IdSet{"A1"});
    EXPECT_EQ(notified, 1);
  }
  // A caller can install a document that counts as unsaved from the start.
  c.loadProject(doc({}), {.dirty = true});
  EXPECT_TRUE(c.dirty());
}

// Chains of `count` actions, each after the one before (FS), and a second chain beside them
// from action `spur` on, whose actions last `spurDuration`: the longer chain is the path.
Project chains(int count, int spur, double spurDuration) {
  QList<Action> actions;
  for (int i = 1; i <= count; ++i) {
    Action a;
    a.id = QStringLiteral("A%1").arg(i);
    a.name = a.id;
    // For 6000 actions with the spur at 3000, the 2999 shared ones add up to 149.95. The remaining
    // 3001 give 30.01 along A, against 60.02 along B at 0.02 each or about 15 at 0.005. The spur's
    // duration alone thus decides which branch is the path.
    a.durationAngle = i < spur ? 0.05 : 0.01;
    if (i > 1) a.deps = {Dependency{QStringLiteral("A%1").arg(i - 1), a.id}};
    actions.append(a);
  }
  for (int i = spur; i <= count; ++i) {
    Action a;
    a.id = QStringLiteral("B%1").arg(i);
    a.name = a.id;
    a.durationAngle = spurDuration;
    a.layer = 1;
    // The first B action hangs on the A action just before the spur and later ones on their B
    // predecessor. The spur must be at least 2, or that first link would name A0, which is never
    // created.
    a.deps = {Dependency{i == spur ? QStringLiteral("A%1").arg(spur - 1) : QStringLiteral("B%1").arg(i - 1),
                         a.id}};
    actions.append(a);
  }
  Project p;
  p.stations = {Station{}};
  p.actions = ActionList(actions);
  return p;
}

// Whatever asks for a large chart's path (a paint, the next edit, another chart opened) gets the
// path of the chart as it stands.
TEST_F(ControllerLifecycle, ALargeChartsPathIsAlwaysTheCurrentOne) {
  const auto expectPathOfDocument = [&](const char* when) {
    // The reference is computed afresh from the document at the moment of the call, so it cannot
    // share a stale result with the controller.
    const CriticalPath direct = criticalPath(c.project().actions);
    // Compared whole, told by their sizes: thousands of ids each.
    EXPECT_TRUE(c.criticalIds() == direct.criticalIds)
        << when << ": " << c.criticalIds().size() << " ids against " << direct.criticalIds.size();
    EXPECT_TRUE(c.criticalDeps() == direct.criticalDeps)
        << when << ": " << c.criticalDeps().size() << " links against "
        << direct.criticalDeps.size();
  };
  const Project chain = chains(6000, 3000, 0.02);  // the spur is the longer way
  const Project other = chains(6000, 3000, 0.005);

  load(chain);
  expectPathOfDocument("read after the load");
  EXPECT_TRUE(c.criticalIds().contains(QStringLiteral("B6000")));
  EXPECT_TRUE(c.criticalDeps().contains(QStringLiteral("A2999->B3000")));

  load(chain);
  // The first chart's path is never asked for. Its result, which runs along the B branch, must not
  // show up for the second chart, where the A branch is longer.
  load(other);
  expectPathOfDocument("another chart opened before the first's path was read");
  EXPECT_TRUE(c.criticalIds().contains(QStringLiteral("A6000")));

  load(chain);
  // Cutting this link separates the B branch from the shared part. On its own it lasts 60.02,
  // against 179.96 for the whole A chain, so the path changes sides.
  c.removeDependency(QStringLiteral("A2999"), QStringLiteral("B3000"));
  expectPathOfDocument("an edit before the path was read");
  EXPECT_FALSE(c.criticalIds().contains(QStringLiteral("B6000")));
  c.undo();
  expectPathOfDocument("the edit undone");
  EXPECT_TRUE(c.criticalIds().contains(QStringLiteral("B6000")));

}

TEST_F(ControllerLifecycle, BaseNameCutsAtEitherSeparator) {
  // The cut is at the last separator of either kind, whichever comes later in the text. Mixed
  // paths are tried in both orders.
  EXPECT_EQ(AppController::_baseName("a\\b/c.json"), QStringLiteral("c.json"));
  EXPECT_EQ(AppController::_baseName("a/b\\c.json"), QStringLiteral("c.json"));
  EXPECT_EQ(AppController::_baseName("plain.json"), QStringLiteral("plain.json"));
  EXPECT_EQ(AppController::_baseName("dir/"), QString());
}

TEST_F(ControllerLifecycle, NewProjectIsTheTwoActionDocument) {
  Project current = doc({act("A9", 0, 10)});
  current.units = current.units.copyWith({.timeUnit = TimeUnit::ms});
  // Units, view mode and zoom are all set away from their defaults, so that what survives
  // newProject can be told from what is reset.
  current.viewState = current.viewState.copyWith({.mode = ViewMode::circular, .zoom = 3});
  c.loadProject(current, {.path = QStringLiteral("/x.seq.json")});
  moveTo(c, 1);
  notified = 0;

  c.newProject();
  const Project& p = c.project();
  EXPECT_EQ(p.name, QStringLiteral("未命名设计"));
  ASSERT_EQ(p.actions.size(), 2);
  EXPECT_EQ(p.actions[0], (Action{"A1", "动作 1", "ST1", "气缸 Y1", 0, 70, 0, 0xFF4CC9F0, 0, {}}));
  EXPECT_EQ(p.actions[1].deps, (QList<Dependency>{Dependency{"A1", "A2", DepType::fs, 0, 0}}));
  EXPECT_EQ(p.actions[1].row, 1);
  EXPECT_EQ(p.stations.size(), 2);
  EXPECT_EQ(p.stations[1].color, 0xFFFFD166u);
  EXPECT_EQ(p.phaseZones.size(), 4);
  EXPECT_EQ(p.units.timeUnit, TimeUnit::ms) << "the units stay";
  EXPECT_EQ(p.viewState.mode, ViewMode::circular) << "the view mode stays";
  EXPECT_EQ(p.viewState.zoom, 1);
  // The first action starts out selected, and this replaces whatever selection the previous
  // document had.
  EXPECT_EQ(p.viewState.selectedIds, QStringList{"A1"});
  EXPECT_EQ(p.minLaneCount, 2);
  EXPECT_EQ(p.arch, ArchDoc());

  EXPECT_EQ(c.criticalIds(), (IdSet{"A1", "A2"}));
  EXPECT_EQ(c.criticalDeps(), IdSet{"A1->A2"});
  EXPECT_EQ(c.status(), QStringLiteral("新建项目"));
  EXPECT_EQ(c.seqPath(), std::nullopt);
  // The new document has no file yet and counts as unsaved, but the edit made before it can no
  // longer be undone.
  EXPECT_TRUE(c.dirty());
  EXPECT_FALSE(c.canUndo());
  EXPECT_EQ(notified, 1);
}

TEST_F(ControllerLifecycle, GoHomeNotifiesOnlyWhenSomethingChanges) {
  c.loadProject(doc({act("A1", 0, 10)}), {.path = QStringLiteral("/a.seq.json")});
  moveTo(c, 4);
  notified = 0;
  // The document now has a path, an unsaved edit and a mode other than home, so the call has
  // something to change in all three.
  c.goHome();
  EXPECT_EQ(c.appMode(), AppMode::home);
  EXPECT_FALSE(c.dirty());
  EXPECT_EQ(c.seqPath(), std::nullopt);
  EXPECT_EQ(c.status(), QStringLiteral("首页"));
  EXPECT_TRUE(c.canUndo()) << "the history stays";
  c.setStatus("别的");
  notified = 0;
  // The mode is already home, the document clean and the path empty, so there is no notification
  // even though the text is replaced.
  c.goHome();
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(c.status(), QStringLiteral("首页")) << "the text is set all the same";
}

TEST_F(ControllerLifecycle, SetAppModeTextsAndTheSameModeDoesNothing) {
  // The controller starts in sequence mode, so that row has to come last. Placed first, it would
  // ask for the current mode and nothing would happen.
  struct Case {
    AppMode mode;
    const char* status;
  } cases[] = {
      {AppMode::architecture, "架构图设计 · 手绘识别"},
      {AppMode::home, "首页"},
      {AppMode::sequence, "时序图设计"},
  };
  load(doc({act("A1", 0, 10)}));
  for (const Case& k : cases) {
    notified = 0;
    c.setAppMode(k.mode);
    EXPECT_EQ(c.status(), QString::fromUtf8(k.status));
    EXPECT_EQ(notified, 1);
    c.setStatus("留");
    c.setAppMode(k.mode);
    EXPECT_EQ(c.status(), QStringLiteral("留"));
    // The second notification comes from setStatus. Asking for the same mode again adds none and
    // leaves the marker text in place.
    EXPECT_EQ(notified, 2);
  }
  // Switching modules does not touch the document, so it stays clean through all the rows.
  EXPECT_FALSE(c.dirty());
}

}  // namespace
