// The critical path: earliest starts along the dependency network, the latest finish, and the walk
// back, including loops and links from actions that do not exist.
#include "state/critical_path.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <cmath>
#include <functional>

#include "state/app_controller.h"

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

// The same rules in plain containers, step by step, for the randomised comparison: the ids'
// numbers, in-degrees and successors, the queue in document order, the document-order fallback,
// earliest starts, the end action and the walk back.
CriticalPath plainCriticalPath(const QList<Action>& actions) {
  const int n = static_cast<int>(actions.size());
  QHash<QString, int> lastWith;  // id -> the last action with it
  for (int i = 0; i < n; ++i) lastWith[actions[i].id] = i;
  QHash<QString, int> inDegree;
  QHash<QString, QList<QString>> successors;
  for (const Action& a : actions) {
    for (const Dependency& d : a.deps) {
      if (!lastWith.contains(d.fromId)) continue;
      ++inDegree[a.id];
      successors[d.fromId].append(a.id);
    }
  }
  QList<QString> order;
  for (const Action& a : actions) {
    if (inDegree.value(a.id) == 0) order.append(a.id);
  }
  for (qsizetype head = 0; head < order.size(); ++head) {
    for (const QString& s : successors.value(order[head])) {
      if (--inDegree[s] == 0) order.append(s);
    }
  }
  if (order.size() != n) {
    order.clear();
    for (const Action& a : actions) order.append(a.id);
  }
  QHash<QString, double> earliest;
  QHash<QString, QString> predecessor;
  for (const QString& id : order) {
    const Action& a = actions[lastWith[id]];
    double best = 0;
    QString chosen;
    for (const Dependency& d : a.deps) {
      if (!lastWith.contains(d.fromId)) continue;
      const Action& p = actions[lastWith[d.fromId]];
      const double e = earliest.value(d.fromId);
      double candidate = 0;
      switch (d.type) {
        case DepType::fs:
          candidate = e + p.durationAngle + d.offsetAngle;
          break;
        case DepType::ss:
          candidate = e + d.offsetAngle;
          break;
        case DepType::ff:
          candidate = e + p.durationAngle + d.offsetAngle - a.durationAngle;
          break;
        case DepType::sf:
          candidate = e + d.offsetAngle - a.durationAngle;
          break;
      }
      if (candidate > best) {
        best = candidate;
        chosen = d.fromId;
      }
    }
    earliest[id] = best;
    if (chosen.isNull()) {
      predecessor.remove(id);
    } else {
      predecessor[id] = chosen;
    }
  }
  QString end;
  bool found = false;
  double latest = -1;
  for (const Action& a : actions) {
    const double finish = earliest.value(a.id) + a.durationAngle;
    if (finish > latest) {
      latest = finish;
      end = a.id;
      found = true;
    }
  }
  CriticalPath path;
  QSet<QString> seen;
  for (QString id = end; found && !seen.contains(id);) {
    seen.insert(id);
    path.criticalIds.insert(id);
    if (!predecessor.contains(id)) break;
    const QString q = predecessor[id];
    path.criticalDeps.insert(q + "->" + id);
    id = q;
  }
  return path;
}

// Networks as files may hold them: ids shared by two actions, links from ids no action has,
// links to the action itself, loops, every link type, negative and zero offsets and durations,
// the odd NaN.
QList<Action> randomNetwork(QRandomGenerator& random, int count) {
  const auto pick = [&](int below) { return static_cast<int>(random.bounded(std::max(1, below))); };
  const int idRange = count + count / 8 + 1;  // some ids are used twice, some never
  QList<Action> actions;
  for (int i = 0; i < count; ++i) {
    Action a;
    a.id = QStringLiteral("A%1").arg(pick(idRange));
    a.durationAngle = pick(20) == 0 ? 0.0 : pick(40) - 2 + (pick(4) == 0 ? 0.5 : 0.0);
    if (pick(300) == 0) a.durationAngle = std::nan("");
    const int links = pick(4);
    for (int k = 0; k < links; ++k) {
      Dependency d;
      // Mostly from an action shortly before (a chain), sometimes from anywhere or nowhere.
      const int kind = pick(10);
      d.fromId = kind == 0   ? QStringLiteral("X%1").arg(pick(5))
                 : kind <= 2 ? QStringLiteral("A%1").arg(pick(idRange))
                             : QStringLiteral("A%1").arg(std::max(0, i - 1 - pick(6)));
      d.toId = a.id;
      d.type = static_cast<DepType>(pick(4));
      d.offsetAngle = pick(3) == 0 ? 0.0 : pick(30) - 10;
      a.deps.append(d);
    }
    actions.append(a);
  }
  return actions;
}

TEST(CriticalPath, MatchesThePlainRulesOnRandomNetworks) {
  QRandomGenerator random(53);
  for (int round = 0; round < 400; ++round) {
    const int count = round < 390 ? static_cast<int>(random.bounded(60)) : 3000;
    const QList<Action> actions = randomNetwork(random, count);
    const CriticalPath fast = criticalPath(actions);
    const CriticalPath plain = plainCriticalPath(actions);
    ASSERT_EQ(fast.criticalIds, plain.criticalIds) << "round " << round;
    ASSERT_EQ(fast.criticalDeps, plain.criticalDeps) << "round " << round;
  }
}

// The controller keeps the path while an edit leaves the network alone: after every step of a
// long random session (every kind of edit, undo and redo) the sets it holds are the ones worked
// out afresh.
TEST(CriticalPath, TheControllerKeepsThePathOnlyWhileTheNetworkIsTheSame) {
  QRandomGenerator random(5353);
  QList<Action> actions;
  for (int i = 0; i < 300; ++i) {
    Action a;
    a.id = QStringLiteral("A%1").arg(i + 1);
    a.startAngle = i % 300;
    a.durationAngle = 5 + i % 11;
    a.layer = i % 6;
    if (i > 0) a.deps.append(Dependency{QStringLiteral("A%1").arg(i), a.id, DepType::fs, 0, 0});
    if (i > 5 && i % 3 == 0) {
      a.deps.append(Dependency{QStringLiteral("A%1").arg(i - 4), a.id, DepType::ss, 30, 0});
    }
    actions.append(a);
  }
  AppController c;
  c.loadProject(Project::demo().copyWith({.actions = ActionList{actions}}));
  const auto id = [&] { return QStringLiteral("A%1").arg(random.bounded(320) + 1); };
  for (int step = 0; step < 600; ++step) {
    switch (random.bounded(11)) {
      case 0:
        c.setActionStart(id(), random.bounded(360));
        break;
      case 1:
        c.setActionDuration(id(), 1 + random.bounded(30));
        break;
      case 2:
        c.addDependency(id(), id(), static_cast<DepType>(random.bounded(4)), random.bounded(20));
        break;
      case 3:
        c.removeDependency(id(), id());
        break;
      case 4:
        c.setDependencyOffset(id(), id(), QStringLiteral("偏移"), random.bounded(40));
        break;
      case 5:
        c.deleteAction(id());
        break;
      case 6:
        c.addAction(random.bounded(360));
        break;
      case 7:
        c.moveActionTo(id(), random.bounded(6), 0);
        break;
      case 8: {
        // The id of one action becomes another's: the path follows ids, so it may move.
        const QString to = id();
        c.updateAction(id(), [&](const Action& a) { return a.copyWith({.id = to}); });
        break;
      }
      case 9:
        c.undo();
        break;
      default:
        c.redo();
        break;
    }
    const CriticalPath fresh = criticalPath(c.project().actions);
    ASSERT_EQ(c.criticalIds(), fresh.criticalIds) << "step " << step;
    ASSERT_EQ(c.criticalDeps(), fresh.criticalDeps) << "step " << step;
  }
}

TEST(CriticalPath, SameNetworkTellsTheEditsThatLeaveThePathAlone) {
  QList<Action> base;
  for (int i = 0; i < 200; ++i) {
    Action a =
        act(QStringLiteral("A%1").arg(i).toUtf8().constData(), 10 + i % 7,
            i > 0 ? QList<Dependency>{from(QStringLiteral("A%1").arg(i - 1).toUtf8().constData())}
                  : QList<Dependency>{});
    base.append(a);
  }
  const ActionList list{base};
  struct Edit {
    const char* what;
    std::function<Action(Action)> change;
    bool same;
  } edits[] = {
      {"start", [](Action a) { return a.copyWith({.startAngle = a.startAngle + 5}); }, true},
      {"name", [](Action a) { return a.copyWith({.name = QStringLiteral("新")}); }, true},
      {"lane", [](Action a) { return a.copyWith({.layer = a.layer + 1}); }, true},
      {"route offset",
       [](Action a) {
         a.deps[0].routeOffset += 12;
         return a;
       },
       true},
      {"duration", [](Action a) { return a.copyWith({.durationAngle = a.durationAngle + 1}); },
       false},
      {"id", [](Action a) { return a.copyWith({.id = QStringLiteral("B")}); }, false},
      {"link offset",
       [](Action a) {
         a.deps[0].offsetAngle += 1;
         return a;
       },
       false},
      {"link type",
       [](Action a) {
         a.deps[0].type = DepType::ss;
         return a;
       },
       false},
      {"link source",
       [](Action a) {
         a.deps[0].fromId = QStringLiteral("A3");
         return a;
       },
       false},
      {"one more link",
       [](Action a) {
         a.deps.append(from("A2"));
         return a;
       },
       false},
  };
  for (const Edit& e : edits) {
    ActionList edited = list;
    edited.replace(117, e.change(list.at(117)));
    EXPECT_EQ(sameNetwork(list, edited), e.same) << e.what;
    EXPECT_EQ(sameNetwork(edited, list), e.same) << e.what;
  }
  ActionList longer = list;
  longer.append(act("Z", 5));
  EXPECT_FALSE(sameNetwork(list, longer)) << "an action more";
  EXPECT_TRUE(sameNetwork(list, list));
}

}  // namespace
