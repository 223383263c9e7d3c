// The bar view's geometry: row pitch, the angle axis, bar rectangles, the drawing order, hit
// tests and the lane under a height.
#include "layout/bar_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "layout_docs.h"

namespace {

using layout_docs::act;
using layout_docs::doc;

// 986 wide: the angle axis from 210 to 930 is 720 pixels, two per degree.
constexpr geom::Size kView{986, 800};

TEST(BarLayout, EmptyDocumentHasTheLargestPitchAndNoRows) {
  const BarLayout l(doc({}), kView);
  EXPECT_EQ(l.pitch(), 58);
  EXPECT_EQ(l.plotBottom(), 210);
  EXPECT_EQ(l.laneSlotAt(500), (LaneSlot{0, 0}));
  EXPECT_EQ(l.hitTest({300, 215}), nullptr);
}

TEST(BarLayout, PitchSharesTheFreeHeightWithinItsLimits) {
  Project multiOnlyByMap = doc({act("A", 0, 10, 0), act("B", 0, 10, 1)}, {{5, 3}});
  multiOnlyByMap.keepEmptyLanes = false;  // lane 5 with its three slots is not even drawn
  struct Case {
    const char* what;
    Project p;
    double height;
    double pitch;
    double plotBottom;
  } cases[] = {
      {"one lane, tall view", doc({act("A", 0, 10)}), 1080, 58, 268},
      {"five lanes share 240", doc({act("A", 0, 10, 4)}), 800, 48, 450},
      {"eight lanes stop at 44", doc({act("A", 0, 10, 7)}), 800, 44, 562},
      // (60 - 16) / 2 = 22 lies below the multi-slot minimum; the lane gap is added.
      {"multi only by a hidden lane's entry", multiOnlyByMap, 620, 36, 210 + 72 + 16},
  };
  for (const Case& c : cases) {
    const BarLayout l(c.p, {kView.width, c.height});
    EXPECT_DOUBLE_EQ(l.pitch(), c.pitch) << c.what;
    EXPECT_DOUBLE_EQ(l.plotBottom(), c.plotBottom) << c.what;
  }
}

TEST(BarLayout, AngleAxisMapsBothWaysAndClampsToTheCycle) {
  const BarLayout l(doc({}), kView);
  EXPECT_EQ(l.plotRight(), 930);
  EXPECT_EQ(l.span(), 720);
  struct Case {
    double angle, x;
  } cases[] = {{0, 210}, {90, 390}, {360, 930}, {-20, 210}, {400, 930}};
  for (const Case& c : cases) EXPECT_EQ(l.xFor(c.angle), c.x) << c.angle;
  EXPECT_EQ(l.angleAt(390), 90);
  EXPECT_EQ(l.angleAt(100), 0);
  EXPECT_EQ(l.angleAt(2000), 360);
}

// Lanes 0 (2 slots), 1 (1 slot), 2 (3 slots) and gaps of 16: the pitch is 40 at this height.
Project threeMultiLanes() {
  return doc({act("A", 0, 10, 0), act("B", 0, 10, 2)}, {{0, 2}, {2, 3}});
}
constexpr geom::Size kMultiView{986, 560 + 32 + 6 * 40};

TEST(BarLayout, LanesStackTheirSlotRowsWithGapsBetweenLanes) {
  const BarLayout l(threeMultiLanes(), kMultiView);
  ASSERT_EQ(l.pitch(), 40);
  EXPECT_EQ(l.yForLane(0), 210);
  EXPECT_EQ(l.yForLane(1), 210 + 80 + 16);
  EXPECT_EQ(l.yForLane(2), 210 + 120 + 32);
  EXPECT_EQ(l.yForSlot(2, 2), 362 + 80);
  EXPECT_EQ(l.yForLane(9), 210 + 240 + 48) << "a lane not drawn comes after all, gap included";
  EXPECT_EQ(l.laneIndexOf(2), 2);
  EXPECT_EQ(l.laneIndexOf(9), -1);
  EXPECT_EQ(l.plotBottom(), 210 + 240 + 32);
}

TEST(BarLayout, LaneSlotAtSplitsTheGapsAndRoundsToTheNearestRow) {
  const BarLayout l(threeMultiLanes(), kMultiView);
  struct Case {
    double y;
    LaneSlot expected;
  } cases[] = {
      {0, {0, 0}},                         // above the first lane
      {229, {0, 0}},                       // 0.475 of a pitch down
      {231, {0, 1}},                       // 0.525: the next row
      {297.9, {0, 1}},                     // just above the middle of the gap 290..306, last slot
      {298, {1, 0}},                       // the lower half of the gap belongs to the next lane
      {353.9, {1, 0}},                     // lane 1 has one slot
      {362 + 80, {2, 2}}, {5000, {2, 2}},  // far below: the last lane's last slot
  };
  for (const Case& c : cases) {
    EXPECT_EQ(l.laneSlotAt(c.y), c.expected) << c.y;
    EXPECT_EQ(l.laneAt(c.y), c.expected.lane) << c.y;
  }
  EXPECT_EQ(l.laneSlotAt(std::nan("")), (LaneSlot{2, 0})) << "NaN falls through without harm";
}

TEST(BarLayout, BarsAreAtLeastThreeWideAndStopAtTheCycleEnd) {
  const Project p = doc({act("A", 10, 20), act("Z", 40, 0), act("W", 350, 30), act("N", 100, -5)});
  const BarLayout l(p, kView);
  struct Case {
    int index;
    geom::Rect rect;
  } cases[] = {
      {0, geom::Rect::fromLTRB(230, 210, 270, 228)},
      {1, geom::Rect::fromLTRB(290, 210, 293, 228)},  // duration 0
      {2, geom::Rect::fromLTRB(910, 210, 930, 228)},  // wraps: ends at the right plot edge
      {3, geom::Rect::fromLTRB(410, 210, 413, 228)},  // a negative duration is as short
  };
  for (const Case& c : cases) EXPECT_EQ(l.rectFor(p.actions[c.index]), c.rect) << c.index;
}

TEST(BarLayout, SlotOfARowBeyondTheLaneIsItsLastRow) {
  const Project p = doc({act("A", 0, 10, 0, 7), act("B", 0, 10, 1, 3)}, {{0, 2}});
  const BarLayout l(p, kView);
  EXPECT_EQ(l.slotOf(p.actions[0]), 1);
  EXPECT_EQ(l.slotOf(p.actions[1]), 0) << "single-slot lane";
  EXPECT_EQ(l.rectFor(p.actions[0]).top, 210 + l.pitch());
}

TEST(BarLayout, OrderIsLaneStartThenIdInCodeUnitsKeepingDocumentOrderOnTies) {
  const Project p = doc({act("A2", 0, 10, 1), act("A10", 0, 10, 1), act("B", 50, 10, 0),
                         act("C", 20, 10, 1), act("A10", 0, 10, 1)});
  const BarLayout l(p, kView);
  QStringList ids;
  for (const Action& a : l.ordered()) ids << a.id;
  EXPECT_EQ(ids, (QStringList{"B", "A10", "A10", "A2", "C"}));
  EXPECT_EQ(orderActions(p).size(), 5);
  QStringList lane1;
  for (const Action& a : l.actionsInLane(1)) lane1 << a.id;
  EXPECT_EQ(lane1, (QStringList{"A10", "A10", "A2", "C"}));
  EXPECT_TRUE(l.actionsInLane(4).isEmpty());
}

// The order is sorted from small keys (the id's first eight code units packed into numbers): it
// must be the plain rule's, a stable sort of whole actions, for ids that share long starts,
// differ only in their ninth unit or past it, are prefixes of each other or hold units above
// 0x7FFF, and for many ties of lane and start.
TEST(BarLayout, OrderIsThePlainStableSortForIdsThatShareLongStarts) {
  const QString stems[] = {QStringLiteral("Station_A_"), QStringLiteral("Station_"),
                           QStringLiteral("S"), QStringLiteral("动作工位一二三四"),
                           QString(QChar(0xFFEE)) + QStringLiteral("x"), QString()};
  QList<Action> actions;
  quint32 seed = 12345;
  const auto next = [&seed](quint32 n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int i = 0; i < 600; ++i) {
    Action a = act(stems[next(6)] + QString::number(next(40)), next(5) * 7.5, 10, next(3));
    a.name = QString::number(i);  // tells the actions of one id apart
    actions.append(a);
  }
  const Project p = doc(actions);
  QList<Action> plain = p.actions.toList();
  std::stable_sort(plain.begin(), plain.end(), [](const Action& a, const Action& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.startAngle != b.startAngle) return a.startAngle < b.startAngle;
    return a.id < b.id;
  });
  const auto key = [](const QList<Action>& list) {
    QStringList out;
    for (const Action& a : list) {
      out << a.id + QLatin1Char('#') + a.name;
    }
    return out;
  };
  const BarLayout l(p, kView);
  EXPECT_EQ(key(l.ordered()), key(plain));
  EXPECT_EQ(key(orderActions(p)), key(plain));
}

// A copy of a layout outlives the one it was copied from with its order and hits intact: the
// order points into the document the layouts share.
TEST(BarLayout, ACopyKeepsItsOrderAndHitsWhenTheOriginalIsGone) {
  auto made = std::make_unique<BarLayout>(doc({act("B", 10, 50), act("A", 10, 100, 1)}), kView);
  const geom::Point onB = made->rectFor(made->project().actions[0]).center();
  const BarLayout copy = *made;
  made.reset();
  ASSERT_EQ(copy.ordered().size(), 2);
  EXPECT_EQ(copy.ordered()[0].id, "B");
  ASSERT_NE(copy.hitTest(onB), nullptr);
  EXPECT_EQ(copy.hitTest(onB)->id, "B");
}

TEST(BarLayout, HitTestTakesTheTopmostBarWithinTheSlop) {
  // Both bars start at 10°; "A2" comes after "A10" in code-unit order, so it is drawn on top.
  const Project p = doc({act("A2", 10, 50), act("A10", 10, 100)});
  const BarLayout l(p, kView);  // the bars span x 230..330 and 230..430, y 210..228
  struct Case {
    geom::Point at;
    const char* id;
  } cases[] = {
      {{300, 219}, "A2"},      {{400, 219}, "A10"}, {{226, 206}, "A2"},  // slop edges included
      {{434, 219}, nullptr},                                             // right edge excluded
      {{300, 232}, nullptr},                                             // bottom edge excluded
      {{225.9, 219}, nullptr},
  };
  for (const Case& c : cases) {
    const Action* hit = l.hitTest(c.at);
    if (!c.id) {
      EXPECT_EQ(hit, nullptr) << c.at.x << "," << c.at.y;
    } else {
      ASSERT_NE(hit, nullptr) << c.at.x << "," << c.at.y;
      EXPECT_EQ(hit->id, QString::fromLatin1(c.id));
    }
  }
}

TEST(BarLayout, CentreOfEveryBarHitsItsActionInGeneratedDocuments) {
  for (quint32 seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    const Project p = layout_docs::generated(seed);
    const BarLayout l(p, {1280, 900});
    for (const Action& a : p.actions) {
      const Action* hit = l.hitTest(l.rectFor(a).center());
      ASSERT_NE(hit, nullptr) << a.id.toStdString();
      EXPECT_EQ(hit->id, a.id);
    }
  }
}

}  // namespace
