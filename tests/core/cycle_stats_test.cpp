// The cycle statistics: sampling and cell rules at the ends of the cycle, the tie rules of the
// parallelism and the bottleneck, the critical chain's order and the texts of an empty chart.
#include "state/cycle_stats.h"

#include <gtest/gtest.h>

#include "state/critical_path.h"

namespace {

// Station ST1 is the default because doc() gives its first station that id.
Action act(const char* id, double start, double duration, const char* station = "ST1") {
  Action a;
  a.id = QString::fromUtf8(id);
  a.stationId = QString::fromUtf8(station);
  a.startAngle = start;
  a.durationAngle = duration;
  return a;
}

// Replaces the stations a new Project starts with by ST1 to STn, so the station count is the
// test's alone. Actions may still name a station that is not in the list, as the bottleneck cases
// do with ST2 and ST3.
Project doc(const QList<Action>& actions, int stations = 1) {
  Project p;
  p.stations.clear();
  for (int i = 0; i < stations; ++i) {
    Station s;
    s.id = QStringLiteral("ST%1").arg(i + 1);
    p.stations.append(s);
  }
  p.actions = actions;
  return p;
}

IdSet ids(std::initializer_list<const char*> items) {
  IdSet s;
  for (const char* i : items) s.insert(QString::fromUtf8(i));
  return s;
}

// With no actions the rows are still there, in a fixed order: 2400 ms is written as 2.400 s, the
// three stations are counted although nothing runs on them, and the rows that would name an action
// or a station show a dash.
TEST(CycleStats, ChartWithoutActions) {
  Project p = doc({}, 3);
  p.cycle.durationMs = 2400;
  const QList<stats::CycleStatRow> rows = stats::cycleStatRows(p, {});
  // Has to stop the test on failure, since the loop below indexes six rows.
  ASSERT_EQ(rows.size(), 6);
  const std::pair<const char*, const char*> expected[] = {
      {"循环周期", "2.400 s / 360° / 100%"},
      {"动作数量", "0（3 工位）"},
      {"关键路径", "—"},
      {"最大并行度", "0 个动作同时执行（0° 附近）"},
      {"相位覆盖率", "0%（0°–360°）"},
      {"瓶颈工位", "—"},
  };
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(rows[i].label, QString::fromUtf8(expected[i].first));
    EXPECT_EQ(rows[i].value, QString::fromUtf8(expected[i].second));
  }
}

// The samples lie 5° apart from 0 to 360, both included. In the second case X and Y overlap at 5,
// 10 and 15, which gives 2; folding W's end at 380 back to 20 would make it 3 there.
TEST(CycleStats, MaxParallel) {
  struct Case {
    const char* what;
    QList<Action> actions;
    const char* text;
  };
  const Case cases[] = {
      {"both bounds inclusive: an end and a start meet at 90",
       {act("A", 0, 90), act("B", 90, 90)},
       "2 个动作同时执行（90° 附近）"},
      // The wrapping action counts at 350, 355 and 360 only; its part past 360 never at 0..20.
      {"a wrap counts up to 360 only",
       {act("W", 350, 30), act("X", 0, 20), act("Y", 5, 10)},
       "2 个动作同时执行（5° 附近）"},
      {"the wrap at 360 beats one action",
       {act("W", 350, 30), act("V", 352, 8), act("X", 0, 20)},
       "2 个动作同时执行（355° 附近）"},
      {"the first sample with the most wins",
       {act("A", 10, 10), act("B", 10, 10), act("C", 200, 10), act("D", 200, 10)},
       "2 个动作同时执行（10° 附近）"},
      {"between samples nothing counts", {act("A", 1, 3)}, "0 个动作同时执行（0° 附近）"},
      {"a sample at 0", {act("A", 0, 0)}, "1 个动作同时执行（0° 附近）"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stats::_maxParallel(doc(c.actions)), QString::fromUtf8(c.text)) << c.what;
  }
}

// The expected counts fit one-degree cells from the start rounded down to the end rounded up, held
// within 0 to 360. An action from 10.2 to 10.7 takes cell 10; one from 10.2 to 11.2 takes 10 and
// 11; one from -20 to 18 takes 0 to 17, so 18 cells.
TEST(CycleStats, CoveredCells) {
  struct Case {
    const char* what;
    QList<Action> actions;
    int cells;
  };
  const Case cases[] = {
      {"a wrap marks cells 350 to 359 only", {act("W", 350, 30)}, 10},
      {"the part past 360 is not folded back", {act("W", 350, 30), act("X", 0, 5)}, 15},
      {"a touched cell counts whole", {act("T", 10.2, 0.5)}, 1},
      {"and it is cell 10", {act("T", 10.2, 0.5), act("U", 10, 1)}, 1},
      {"a part of a degree at both ends", {act("T", 10.2, 1.0)}, 2},
      {"overlaps count once", {act("A", 0, 180), act("B", 90, 180)}, 270},
      {"the whole cycle", {act("A", 0, 360)}, 360},
      {"a zero-length action on a whole degree", {act("A", 30, 0)}, 0},
      {"a negative start marks from 0", {act("A", -20, 38)}, 18},
      {"a start beyond the cycle marks nothing", {act("A", 400, 20)}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(stats::coveredCells(doc(c.actions)), c.cells) << c.what;
}

// The percentage is covered cells over 360, rounded: 10 cells are 2.78 and give 3, 270 cells are
// 75.
TEST(CycleStats, CoverageInWholePercent) {
  EXPECT_EQ(stats::_coverage(doc({act("W", 350, 30)})), QStringLiteral("3%（0°–360°）"));
  EXPECT_EQ(stats::_coverage(doc({act("A", 0, 180), act("B", 90, 180)})),
            QStringLiteral("75%（0°–360°）"));
  EXPECT_EQ(stats::_coverage(doc({act("A", 0, 360)})), QStringLiteral("100%（0°–360°）"));
}

// Durations are summed per station before comparing: ST1 gets 40 + 50 = 90 and beats the 80 of
// ST2. A total of 0 still counts as a result, while -5 does not, so the search has to start below
// 0.
TEST(CycleStats, Bottleneck) {
  struct Case {
    const char* what;
    QList<Action> actions;
    const char* text;
  };
  const Case cases[] = {
      {"two small actions beat one larger",
       {act("A", 0, 40, "ST1"), act("B", 0, 80, "ST2"), act("C", 100, 50, "ST1")},
       "ST1 90°"},
      {"equal totals: the station that occurs first wins",
       {act("A", 0, 30, "ST2"), act("B", 0, 60, "ST1"), act("C", 50, 30, "ST2")},
       "ST2 60°"},
      {"a station of 0° beats the start value", {act("A", 0, 0, "ST3")}, "ST3 0°"},
      {"fractions written without decimals", {act("A", 0, 12.5, "ST1")}, "ST1 13°"},
      {"negative lengths only: none stands out", {act("A", 0, -5, "ST1")}, "—"},
  };
  for (const Case& c : cases) {
    // The document lists just ST1 here, so the totals of ST2 and ST3 must come from the actions'
    // own station ids.
    EXPECT_EQ(stats::_bottleneck(doc(c.actions)), QString::fromUtf8(c.text)) << c.what;
  }
}

TEST(CycleStats, CriticalChainInDocumentOrder) {
  const Project p = doc({act("A3", 0, 10), act("A1", 10, 10), act("A2", 20, 10)});
  // Sorting by id would give A2 before A3. X9 belongs to no action and drops out of the text.
  EXPECT_EQ(stats::_criticalChain(p, ids({"A2", "A3", "X9"})), QStringLiteral("A3 → A2"));
  EXPECT_EQ(stats::_criticalChain(p, {}), QStringLiteral("—"));
  // The figures follow the real path of the new document, whose links the row lists.
  Project demo = Project::demo();
  const QString chain = stats::_criticalChain(demo, criticalPath(demo.actions).criticalIds);
  EXPECT_NE(chain, QStringLiteral("—"));
  // The arrow appears between two actions, so this asks for a chain of at least two.
  EXPECT_TRUE(chain.contains(QStringLiteral(" → ")));
}

}  // namespace
