// The timing-chart values: copies that share what they do not replace, and the derived queries.
#include <gtest/gtest.h>

#include "model/models.h"

namespace {

// Only the id and the layer are set. The other fields keep their defaults, so a failing lane or
// lookup test points at the layer or the id.
Action onLayer(const QString& id, qint64 layer) {
  Action a;
  a.id = id;
  a.layer = layer;
  return a;
}

// Ids run A1, A2 and so on in list order, so they stay unique even when layers repeat. Layers are
// stored exactly as given, unsorted or negative, because the lane queries have to cope with both.
Project withLayers(std::initializer_list<qint64> layers, bool keepEmpty, qint64 minLanes) {
  Project p;
  int n = 0;
  for (qint64 l : layers) p.actions.append(onLayer(QStringLiteral("A%1").arg(++n), l));
  p.keepEmptyLanes = keepEmpty;
  p.minLaneCount = minLanes;
  return p;
}

TEST(ProjectCopyWith, ReplacesOnlyWhatIsGivenAndSharesTheRest) {
  const Project p = Project::demo();
  ActionList actions = p.actions;
  // The local list is a copy that shares its storage with p.actions until this replace detaches
  // it. That is why p still holds startAngle 50 further down, while the copied action shares its
  // texts and deps with the old one.
  actions.replace(1, actions[1].copyWith({.startAngle = 55, .layer = 3}));
  const Project q = p.copyWith({.name = QStringLiteral("新"), .actions = actions});

  EXPECT_EQ(q.name, QStringLiteral("新"));
  EXPECT_EQ(q.actions[1].startAngle, 55);
  EXPECT_EQ(q.actions[1].layer, 3);
  EXPECT_EQ(q.actions[1].durationAngle, p.actions[1].durationAngle);
  EXPECT_EQ(p.actions[1].startAngle, 50) << "the old value must not change";

  // History keeps 200 values: lists that were not replaced must be the same storage, and the
  // untouched parts of a replaced action (its texts, its deps) as well.
  EXPECT_EQ(q.stations.constData(), p.stations.constData());
  // constData() compares addresses, not contents, so an equal but separately allocated list would
  // fail here. Both projects are const, so indexing their lists does not detach them before the
  // comparison.
  EXPECT_EQ(q.phaseZones.constData(), p.phaseZones.constData());
  EXPECT_EQ(q.viewState.selectedIds.constData(), p.viewState.selectedIds.constData());
  EXPECT_EQ(q.actions[1].deps.constData(), p.actions[1].deps.constData());
  EXPECT_EQ(q.actions[1].name.constData(), p.actions[1].name.constData());
  EXPECT_EQ(q.arch.layers.constData(), p.arch.layers.constData());
}

// The schema text is read from the file and is not among the fields given to copyWith, so it has
// to be carried over from the source value and written back by encode.
TEST(ProjectCopyWith, SchemaTravelsThroughEveryEdit) {
  Project p = Project::decode(std::string(R"({"schema": "lumetra/1.2", "project": {}})"));
  p = p.copyWith({.name = QStringLiteral("x"), .stations = {}, .autoSaveMinutes = 3});
  EXPECT_EQ(p.schema, QStringLiteral("lumetra/1.2"));
  EXPECT_EQ(Project::decode(p.encode(false)).schema, QStringLiteral("lumetra/1.2"));
}

// A lane without an entry has one slot, and stored counts are held within 1 to 5: -3 gives 1 and 9
// gives 5. The multi-slot query covers the whole document, so the last case asks for lane 1, gets
// 1 slot, and still reports true because lane 2 stores 3.
TEST(ProjectLanes, SlotCountsAreClampedButMultiSlotLooksAtStoredValues) {
  struct Case {
    LaneSlots stored;
    qint64 lane;
    qint64 expected;
    bool multi;
  } cases[] = {
      {{}, 4, 1, false},      {{{2, 0}}, 2, 1, false}, {{{2, -3}}, 2, 1, false},
      {{{2, 9}}, 2, 5, true}, {{{2, 3}}, 2, 3, true},  {{{2, 1}}, 2, 1, false},
      {{{2, 3}}, 1, 1, true},
  };
  for (const Case& c : cases) {
    Project p;
    p.laneSlots = c.stored;
    EXPECT_EQ(p.slotsOf(c.lane), c.expected) << "lane " << c.lane;
    EXPECT_EQ(p.hasMultiSlotLanes(), c.multi) << "lane " << c.lane;
  }
}

// Without keepEmptyLanes the result is the distinct used layers in ascending order, and
// minLaneCount is ignored. With it, lanes run from 0 to the higher of the top layer and
// minLaneCount - 1: layers 0 and 3 with a floor of 6 give 0 to 5. Negative layers then drop out,
// and no actions with a floor of 0 gives no lanes.
TEST(ProjectLanes, RenderLanesFollowKeepEmptyLanesAndTheFloor) {
  struct Case {
    std::initializer_list<qint64> layers;
    bool keepEmpty;
    qint64 minLanes;
    QList<qint64> lanes;
  } cases[] = {
      {{}, false, 3, {}},
      {{}, true, 0, {}},
      {{}, true, 3, {0, 1, 2}},
      {{0, 3, 3}, false, 0, {0, 3}},
      {{3, 0}, true, 2, {0, 1, 2, 3}},
      {{0, 3}, true, 6, {0, 1, 2, 3, 4, 5}},
      {{1, -2}, false, 0, {-2, 1}},  // a negative layer from a file is drawn like any other
      {{1, -2}, true, 0, {0, 1}},
  };
  for (const Case& c : cases) {
    const Project p = withLayers(c.layers, c.keepEmpty, c.minLanes);
    EXPECT_EQ(p.renderLanes(), c.lanes);
    EXPECT_EQ(p.renderLaneCount(), c.lanes.size());
  }
}

// maxLayer never goes below 0, even when every layer is negative. laneCount counts distinct
// layers, not the range: 2, 0, 2, 5 gives 3 lanes although the top layer is 5.
TEST(ProjectLanes, MaxLayerAndLaneCount) {
  EXPECT_EQ(Project().maxLayer(), 0);
  EXPECT_EQ(Project().laneCount(), 0);
  EXPECT_EQ(withLayers({-4, -1}, true, 0).maxLayer(), 0);
  const Project p = withLayers({2, 0, 2, 5}, true, 0);
  EXPECT_EQ(p.maxLayer(), 5);
  EXPECT_EQ(p.laneCount(), 3);
}

TEST(ProjectLookup, FirstMatchWinsAndNoIdFindsNothing) {
  Project p;
  Action first = onLayer(QStringLiteral("A1"), 1);
  Action twin = onLayer(QStringLiteral("A1"), 2);
  p.actions = {first, twin};
  p.stations = {Station{QStringLiteral("ST1"), QStringLiteral("甲"), 0, 0xFF000000},
                Station{QStringLiteral("ST1"), QStringLiteral("乙"), 1, 0xFF000000}};

  // ASSERT rather than EXPECT, because the next line dereferences the result and must not run on a
  // null pointer.
  ASSERT_NE(p.actionById(QStringLiteral("A1")), nullptr);
  EXPECT_EQ(p.actionById(QStringLiteral("A1"))->layer, 1);
  EXPECT_EQ(p.actionById(QStringLiteral("A9")), nullptr);
  EXPECT_EQ(p.actionById(std::nullopt), nullptr);
  EXPECT_EQ(p.actionById(QString()), nullptr);
  ASSERT_NE(p.stationById(QStringLiteral("ST1")), nullptr);
  EXPECT_EQ(p.stationById(QStringLiteral("ST1"))->name, QStringLiteral("甲"));
  EXPECT_EQ(p.stationById(QStringLiteral("ST2")), nullptr);
}

// An end at exactly 360 does not wrap, and 360.0001 is still within the tolerance, but 361 wraps.
// The extra parentheses keep the macro from splitting its argument at the comma inside the braces.
TEST(ActionWrap, OnlyPastTheToleranceAbove360) {
  EXPECT_FALSE((Action{.startAngle = 300, .durationAngle = 60}.wrap()));
  EXPECT_FALSE((Action{.startAngle = 300, .durationAngle = 60.0001}.wrap()));
  EXPECT_TRUE((Action{.startAngle = 300, .durationAngle = 61}.wrap()));
}

TEST(ViewStateSelection, FirstIdIsThePrimarySelection) {
  const ViewState none;
  EXPECT_EQ(none.selectedId(), std::nullopt);
  EXPECT_FALSE(none.isSelected(QStringLiteral("A1")));
  // The ids are deliberately out of alphabetical order: the primary selection is the first in the
  // list, not the smallest.
  const ViewState two = none.copyWith({.selectedIds = QStringList{"A3", "A1"}});
  EXPECT_EQ(two.selectedId(), QStringLiteral("A3"));
  EXPECT_TRUE(two.isSelected(QStringLiteral("A1")));
  EXPECT_FALSE(two.isSelected(QStringLiteral("A2")));
}

TEST(ProjectDemo, ExampleDocumentIsConsistent) {
  const Project p = Project::demo();
  // Two separate calls must compare equal, so the example cannot hold compared values that differ
  // from call to call, such as random ids.
  EXPECT_EQ(p, Project::demo());
  EXPECT_EQ(p.name, QStringLiteral("装配线节拍"));
  ASSERT_EQ(p.actions.size(), 5);
  ASSERT_EQ(p.stations.size(), 3);
  EXPECT_EQ(p.phaseZones.size(), 3);
  EXPECT_EQ(p.arch, ArchDoc());
  for (const Action& a : p.actions) {
    EXPECT_EQ(a.row, -1);
    EXPECT_NE(p.stationById(a.stationId), nullptr) << a.id.toStdString();
    for (const Dependency& d : a.deps) {
      // A dependency is stored on the action it leads to, so toId repeats the owner's id and
      // fromId must name another entry that can be found in the project.
      EXPECT_EQ(d.toId, a.id);
      EXPECT_NE(p.actionById(d.fromId), nullptr);
    }
  }
  const Dependency& ss = p.actionById(QStringLiteral("A4"))->deps.at(0);
  EXPECT_EQ(ss.key(), QStringLiteral("A3->A4"));
  EXPECT_EQ(ss.type, DepType::ss);
  EXPECT_EQ(ss.offsetAngle, 10);
  EXPECT_EQ(p.renderLanes(), (QList<qint64>{0, 1, 2}));
}

}  // namespace
