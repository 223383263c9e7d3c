// The critical path: earliest starts along the dependency network, the latest finish, and the walk
// back, including loops and links from actions that do not exist.
#include "state/critical_path.h"

#include <gtest/gtest.h>

namespace {

Dependency from(const char* id, DepType type = DepType::fs, double offset = 0) {
  return Dependency{QString::fromUtf8(id), QString(), type, offset, 0};
}

Action act(const char* id, double duration, QList<Dependency> deps = {}) {
  Action a;
  a.id = QString::fromUtf8(id);
  a.startAngle = 123;  // never read: the path follows the network, not the drawn positions
  a.durationAngle = duration;
  for (Dependency& d : deps) d.toId = a.id;
  a.deps = std::move(deps);
  return a;
}

IdSet set(std::initializer_list<const char*> items) {
  IdSet s;
  for (const char* i : items) s.insert(QString::fromUtf8(i));
  return s;
}

struct Case {
  const char* what;
  QList<Action> actions;
  IdSet ids;
  IdSet deps;
};

TEST(CriticalPath, Cases) {
  const Case cases[] = {
      {"no actions", {}, {}, {}},
      {"the new document",
       {act("A1", 70), act("A2", 60, {from("A1")})},
       set({"A1", "A2"}),
       set({"A1->A2"})},
      {"a single action", {act("A1", 30)}, set({"A1"}), {}},
      {"a start-to-start link with candidate 0 is never chosen",
       {act("A", 50), act("B", 100, {from("A", DepType::ss)})},
       set({"B"}),
       {}},
      {"a negative offset leaves the successor without predecessor",
       {act("A", 50), act("B", 60, {from("A", DepType::fs, -60)})},
       set({"B"}),
       {}},
      {"equal finishes: the end action first in document order wins",
       {act("B1", 60), act("A1", 50), act("A2", 50, {from("A1")}), act("B2", 40, {from("B1")})},
       set({"A1", "A2"}),
       set({"A1->A2"})},
      {"equal candidates: the first link of the successor wins",
       {act("A", 50), act("B", 50), act("C", 10, {from("A"), from("B")})},
       set({"A", "C"}),
       set({"A->C"})},
      // A chain written backwards: only a true topological order gives C its start of 50.
      {"document order does not decide the order of computation",
       {act("C", 10, {from("B")}), act("B", 20, {from("A")}), act("A", 30)},
       set({"A", "B", "C"}),
       set({"A->B", "B->C"})},
      // Counted in C's in-degree, the link from X would leave C unreached and force the
      // document-order fallback, which gives C a start of 20 and makes B the end.
      {"a link from a missing action is ignored",
       {act("C", 10, {from("B"), from("X", DepType::fs, 500)}), act("B", 20, {from("A")}),
        act("A", 30)},
       set({"A", "B", "C"}),
       set({"A->B", "B->C"})},
  };
  for (const Case& c : cases) {
    const CriticalPath path = criticalPath(c.actions);
    EXPECT_EQ(path.criticalIds, c.ids) << c.what;
    EXPECT_EQ(path.criticalDeps, c.deps) << c.what;
  }
}

TEST(CriticalPath, EachLinkTypeMeasuresFromTheRightEnds) {
  // C has two predecessors: the link under test from A (100°) and a finish-to-start link from X,
  // whose candidate sits between what the right formula gives and what a slip would give.
  struct TypeCase {
    DepType type;
    double offset;
    double xDuration;
    const char* winner;
  } cases[] = {
      {DepType::ss, 95, 90, "A"},    // 0 + 95 beats 90
      {DepType::ff, 10, 90, "X"},    // 100 + 10 - 30 = 80 loses to 90
      {DepType::sf, 120, 100, "X"},  // 120 - 30 = 90 loses to 100
      {DepType::sf, 150, 100, "A"},  // 150 - 30 = 120 beats 100
  };
  for (const TypeCase& c : cases) {
    const QList<Action> actions = {act("A", 100), act("X", c.xDuration),
                                   act("C", 30, {from("A", c.type, c.offset), from("X")})};
    const QString winner = QString::fromUtf8(c.winner);
    const CriticalPath path = criticalPath(actions);
    EXPECT_EQ(path.criticalIds, (IdSet{winner, "C"})) << static_cast<int>(c.type);
    EXPECT_EQ(path.criticalDeps, IdSet{winner + "->C"}) << static_cast<int>(c.type);
  }
}

TEST(CriticalPath, LoopsFallBackToDocumentOrderAndReturn) {
  // A reads B's start before B is computed (0), so A starts at 40 and B at 40 + 50 = 90; the
  // walk from B goes to A, back to B, and stops there with both links.
  const CriticalPath mutual =
      criticalPath(QList<Action>{act("A", 50, {from("B")}), act("B", 40, {from("A")})});
  EXPECT_EQ(mutual.criticalIds, set({"A", "B"}));
  EXPECT_EQ(mutual.criticalDeps, set({"A->B", "B->A"}));

  // A link of an action on itself, which only a file can hold.
  const CriticalPath self = criticalPath(QList<Action>{act("A", 50, {from("A")}), act("B", 20)});
  EXPECT_EQ(self.criticalIds, set({"A"}));
  EXPECT_EQ(self.criticalDeps, set({"A->A"}));
}

TEST(CriticalPath, NotANumberNeverWins) {
  const double nan = std::nan("");
  // A link whose candidate is NaN is not chosen; an action whose finish is NaN never ends the path.
  const CriticalPath path = criticalPath(
      QList<Action>{act("A", 50), act("B", 20, {from("A", DepType::fs, nan)}), act("N", nan)});
  EXPECT_EQ(path.criticalIds, set({"A"}));
  EXPECT_TRUE(path.criticalDeps.isEmpty());
}

}  // namespace
