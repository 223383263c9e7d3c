// The flowchart layout: nodes, edges and ranks, card placement with spreading, overlap removal
// and column widening, routed arrows, the phase rail, the bounds and the hit test.
#include "layout/flow_layout.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRandomGenerator>
#include <climits>
#include <functional>
#include <set>

#include "layout/lane_slots.h"
#include "layout_docs.h"
#include "state/app_controller.h"

namespace {

using layout_docs::act;
using layout_docs::dep;
using layout_docs::doc;

using Points = std::vector<geom::Point>;

const FlowNode& node(const FlowLayout& l, const QString& id) {
  for (const FlowNode& n : l.nodes()) {
    if (n.id == id) return n;
  }
  ADD_FAILURE() << "no node " << id.toStdString();
  static const FlowNode none;
  return none;
}

QStringList edgeKeys(const FlowLayout& l) {
  QStringList keys;
  for (const FlowEdge& e : l.edges()) keys << e.from + "->" + e.to;
  return keys;
}

void expectRect(const geom::Rect& r, double left, double top, double width, double height) {
  EXPECT_NEAR(r.left, left, 1e-9);
  EXPECT_NEAR(r.top, top, 1e-9);
  EXPECT_NEAR(r.width(), width, 1e-9);
  EXPECT_NEAR(r.height(), height, 1e-9);
}

TEST(FlowLayout, EmptyDocumentHasNoGraphButKeepsItsLanes) {
  Project p = doc({});
  p.minLaneCount = 2;
  p.phaseZones = defaultPhaseZones();
  const FlowLayout l(p);
  EXPECT_TRUE(l.nodes().isEmpty());
  EXPECT_TRUE(l.edges().isEmpty());
  EXPECT_TRUE(l.routes().isEmpty());
  EXPECT_TRUE(l.phaseSpans().isEmpty());
  EXPECT_EQ(l.bounds(), geom::Rect::zero());
  EXPECT_EQ(l.lanes(), (QList<qint64>{0, 1}));
  EXPECT_TRUE(l.laneStarts().isEmpty());
  // Column positions are still answered from the lanes.
  EXPECT_EQ(l.laneStartX(1), 150 + 216 + 64);
  EXPECT_EQ(l.laneStartX(5), 150 + 2 * (216 + 64)) << "only positions that exist count";
  EXPECT_EQ(l.laneWidth(7), 216);
  EXPECT_EQ(l.slotCenterX(1, 3), 430 + 108) << "a one-slot lane clamps the slot";
}

TEST(FlowLayout, OneActionRunsFromTheStartPillToTheEndPill) {
  Project p = doc({act("A1", 10, 36)});
  p.cycle.durationMs = 2400;
  const FlowLayout l(p);
  ASSERT_EQ(l.nodes().size(), 3);
  const FlowNode& a = l.nodes()[0];
  EXPECT_EQ(a.title, QStringLiteral("1. A1"));
  EXPECT_EQ(a.subtitle, QStringLiteral("0.240 s · 工位"));
  EXPECT_EQ(a.rank, 1);
  expectRect(a.rect, 150, 92 + 106, 216, 58);
  // The column keeps 26 beyond the card, 242 wide, and the pills move to its middle.
  EXPECT_EQ(l.laneWidths()[0], 242);
  const FlowNode& start = l.nodes()[1];
  EXPECT_TRUE(start.isStart);
  EXPECT_EQ(start.id, FlowLayout::kStartId);
  EXPECT_EQ(start.title, QStringLiteral("开始"));
  EXPECT_EQ(start.rank, 0);
  expectRect(start.rect, 150 + 121 - 58, 98, 116, 46);
  const FlowNode& end = l.nodes()[2];
  EXPECT_TRUE(end.isEnd);
  EXPECT_EQ(end.title, QStringLiteral("结束"));
  EXPECT_EQ(end.rank, 2);
  EXPECT_EQ(edgeKeys(l), (QStringList{"__flow_start__->A1", "A1->__flow_end__"}));
  ASSERT_EQ(l.routes().size(), 2);
  for (const FlowEdgeRoute& r : l.routes()) {
    EXPECT_FALSE(r.edge.type.has_value());
    EXPECT_EQ(r.tipDir, (geom::Offset{0, 1}));
    EXPECT_EQ(r.axis, RouteAxis::vertical);
  }
  // Halfway between the pill's bottom (144) and the card's top (198).
  EXPECT_EQ(l.routes()[0].points, (Points{{271, 144}, {271, 171}, {258, 171}, {258, 198}}));
  EXPECT_EQ(l.routes()[0].tip, (geom::Point{258, 198}));
  EXPECT_EQ(l.routes()[0].labelPos, (geom::Point{264.5, 160}));
  EXPECT_EQ(l.bounds(), geom::Rect::fromLTRB(14, 98 - 64, 366 + 64, 356 + 64))
      << "cards, routes and labels with a margin of 64, out to the rail on the left";
  EXPECT_EQ(l.routes()[0].key(), QStringLiteral("__flow_start__->A1"));
}

TEST(FlowLayout, SubtitleNamesTheStationOrElseItsId) {
  Project p = doc({act("A", 0, 90)});
  Action orphan = act("B", 0, 90);
  orphan.stationId = QStringLiteral("ST9");
  p.actions.append(orphan);
  p.units.timeUnit = TimeUnit::ms;
  const FlowLayout l(p);
  EXPECT_EQ(l.nodes()[0].subtitle, QStringLiteral("600 ms · 工位"));
  EXPECT_EQ(l.nodes()[1].subtitle, QStringLiteral("600 ms · ST9"));
  EXPECT_EQ(l.nodes()[1].title, QStringLiteral("2. B"));
}

TEST(FlowLayout, IndependentActionsOfOneLaneSpreadApartAndWidenTheirColumn) {
  // A and B share lane 0 and row 1; C in lane 1 follows A into row 2.
  const Project p =
      doc({act("A", 0, 10, 0), act("B", 20, 10, 0), act("C", 40, 10, 1, -1, {dep("A", "C")})});
  const FlowLayout l(p);
  const double spread = 0.62 * 216 / 2;  // 66.96 either side of the slot centre 258
  const geom::Rect a = node(l, "A").rect;
  const geom::Rect b = node(l, "B").rect;
  EXPECT_NEAR(a.center().x, 258 - spread, 1e-9);
  EXPECT_NEAR(b.left, a.right + 10, 1e-9) << "pushed right to a 10-pixel gap";
  EXPECT_EQ(node(l, "A").rank, 1);
  EXPECT_EQ(node(l, "B").rank, 1);
  const double extra0 = b.right + 26 - (150 + 216);
  EXPECT_NEAR(l.laneWidths()[0], 216 + extra0, 1e-9);
  EXPECT_NEAR(l.laneStarts()[0] + l.laneWidths()[0], b.right + 26, 1e-9);
  // The next column moves by the same amount, then keeps 26 beyond its own card too.
  EXPECT_NEAR(l.laneStarts()[1], 150 + 216 + 64 + extra0, 1e-9);
  EXPECT_NEAR(node(l, "C").rect.left, l.laneStarts()[1], 1e-9);
  EXPECT_NEAR(l.laneWidths()[1], 216 + 26, 1e-9);
  // The pills are centred again on their widened columns.
  EXPECT_NEAR(node(l, FlowLayout::kStartId).rect.center().x, 150 + l.laneWidths()[0] / 2, 1e-9);
  EXPECT_NEAR(node(l, FlowLayout::kEndId).rect.center().x,
              l.laneStarts()[1] + l.laneWidths()[1] / 2, 1e-9)
      << "C ends last, so the end pill sits in its lane";
}

TEST(FlowLayout, CardsInMultiSlotLanesTakeTheirSlotColumns) {
  // Lane 0 has three slots (700 wide); a row of 9 stands in the last one.
  const Project p = doc({act("A", 0, 10, 0, 9), act("C", 0, 10, 1, 1)}, {{0, 3}});
  const FlowLayout l(p);
  EXPECT_EQ(node(l, "A").rect.left, 150 + 2 * 242);
  EXPECT_EQ(l.laneWidths()[0], 700 + 26);
  EXPECT_EQ(l.laneStarts()[1], 150 + 700 + 64 + 26);
  EXPECT_EQ(node(l, "C").rect.left, l.laneStarts()[1]) << "row 1 of a one-slot lane is slot 0";
  EXPECT_EQ(l.slotCenterX(0, 1), 150 + 242 + 108);
  EXPECT_EQ(l.slotCenterX(0, 7), 150 + 2 * 242 + 108);
}

TEST(FlowLayout, ASourcesRunsIntoOneRowShareTheSpaceEvenly) {
  const Project p =
      doc({act("S", 0, 10, 0), act("T1", 20, 10, 0, -1, {dep("S", "T1")}),
           act("T2", 20, 10, 1, -1, {dep("S", "T2")}), act("T3", 20, 10, 2, -1, {dep("S", "T3")})});
  const FlowLayout l(p);
  // From 10 below the source (256 + 10) to 8 above the targets (304 - 8).
  const double lo = 266;
  const double hi = 296;
  for (int i = 0; i < 3; ++i) {
    const FlowEdgeRoute& r = l.routes()[i];
    EXPECT_EQ(r.edge.from, QStringLiteral("S"));
    EXPECT_EQ(r.edge.type, DepType::fs);
    EXPECT_NEAR(r.points[1].y, lo + (hi - lo) * (i + 1) / 4, 1e-9) << i;
  }
}

TEST(FlowLayout, ForwardRunsFollowTheOffsetButStayBetweenTheRows) {
  struct Case {
    double offset;
    double y;
  } cases[] = {{0, 280}, {5, 285}, {100, 296}, {-100, 266}};
  for (const Case& c : cases) {
    const Project p =
        doc({act("S", 0, 10, 0), act("T", 20, 10, 0, -1, {dep("S", "T", DepType::ss, c.offset)})});
    const FlowLayout l(p);
    const FlowEdgeRoute& r = l.routes()[0];
    EXPECT_EQ(r.points[1].y, c.y) << c.offset;
    EXPECT_EQ(r.labelPos.y, c.y - 11) << c.offset;
  }
}

TEST(FlowLayout, LoopsEndAfterThePassLimitAndRouteBackEdgesToTheRight) {
  const Project p = doc({act("A", 0, 10, 0, -1, {dep("B", "A", DepType::fs, 9)}),
                         act("B", 20, 10, 0, -1, {dep("A", "B", DepType::fs, 5)})});
  const FlowLayout l(p);
  EXPECT_EQ(edgeKeys(l), (QStringList{"B->A", "A->B"})) << "no start or end edges in a loop";
  // 4 x 4 + 8 passes, each lifting A and B by two.
  EXPECT_EQ(node(l, "A").rank, 47);
  EXPECT_EQ(node(l, "B").rank, 48);
  const FlowEdgeRoute& back = l.routes()[0];
  const geom::Rect a = node(l, "A").rect;
  const geom::Rect b = node(l, "B").rect;
  const double x = std::max(a.right, b.right) + 22 + 9;
  EXPECT_EQ(
      back.points,
      (Points{
          {b.right, b.center().y}, {x, b.center().y}, {x, a.center().y}, {a.right, a.center().y}}));
  EXPECT_EQ(back.tip, (geom::Point{a.right, a.center().y}));
  EXPECT_EQ(back.tipDir, (geom::Offset{-1, 0}));
  EXPECT_EQ(back.axis, RouteAxis::horizontal);
  EXPECT_EQ(back.labelPos, (geom::Point{x + 16, (a.center().y + b.center().y) / 2}));
  EXPECT_EQ(l.routes()[1].tipDir, (geom::Offset{0, 1}));
  EXPECT_EQ(l.bounds().right, x + 16 + 35 + 64) << "the loop's label reaches farthest right";
}

TEST(FlowLayout, SelfAndDanglingDependenciesAreDroppedAndTheActionStartsFromThePill) {
  const Project p = doc({act("A", 0, 10, 0, -1, {dep("A", "A"), dep("ghost", "A")})});
  const FlowLayout l(p);
  EXPECT_EQ(edgeKeys(l), (QStringList{"__flow_start__->A", "A->__flow_end__"}));
}

TEST(FlowLayout, CriticalEdgesAreMarked) {
  const Project p = doc({act("A", 0, 10), act("B", 20, 10, 0, -1, {dep("A", "B")}),
                         act("C", 20, 10, 1, -1, {dep("A", "C")})});
  const FlowLayout l(p, IdSet{QStringLiteral("A->C")});
  EXPECT_FALSE(l.edges()[0].critical);
  EXPECT_TRUE(l.edges()[1].critical);
  EXPECT_EQ(l.criticalDeps().size(), 1);
}

TEST(FlowLayout, EndPillGoesToTheLatestEndStartingFirstThenSmallerId) {
  struct Case {
    const char* what;
    QList<Action> actions;
    qint64 endLane;
    qint64 startLane;
  } cases[] = {
      {"latest end", {act("A", 0, 100, 0), act("B", 50, 60, 1)}, 1, 0},
      {"same end: the earlier start", {act("B", 50, 50, 1), act("A", 0, 100, 2)}, 2, 2},
      // "A10" comes before "A2" in code-unit order.
      {"same start too: the smaller id", {act("A2", 0, 100, 1), act("A10", 0, 100, 2)}, 2, 2},
  };
  for (const Case& c : cases) {
    const FlowLayout l(doc(c.actions));
    EXPECT_EQ(node(l, FlowLayout::kEndId).lane, c.endLane) << c.what;
    EXPECT_EQ(node(l, FlowLayout::kStartId).lane, c.startLane) << c.what;
  }
}

TEST(FlowLayout, PhaseSpansGoToTheZoneOverlappedMostAndShareTheRail) {
  Project p =
      doc({act("A", 60, 70, 0), act("B", 0, 10, 1), act("C", 315, 60, 2, -1, {dep("B", "C")})});
  p.phaseZones = {PhaseZone{"Z1", 0, 90}, PhaseZone{"Z2", 90, 180}, PhaseZone{"Z3", 300, 320},
                  PhaseZone{"Z4", 200, 250}};
  const FlowLayout l(p);
  // A overlaps Z1 by 30 and Z2 by 40; C overlaps Z3 by 5 and Z1 a cycle later by 15.
  ASSERT_EQ(l.phaseSpans().size(), 3);
  const FlowPhaseSpan& z2 = l.phaseSpans()[1];
  EXPECT_EQ(l.phaseSpans()[0].zone.name, QStringLiteral("Z1"));
  EXPECT_EQ(l.phaseSpans()[0].fromRank, 1);
  EXPECT_EQ(l.phaseSpans()[0].toRank, 2);
  EXPECT_EQ(l.phaseSpans()[0].column, 0);
  EXPECT_EQ(z2.zone.name, QStringLiteral("Z2"));
  EXPECT_EQ(z2.column, 1) << "shares row 1 with Z1";
  // No action prefers Z3, but C touches it; Z4 nobody touches.
  const FlowPhaseSpan& z3 = l.phaseSpans()[2];
  EXPECT_EQ(z3.zone.name, QStringLiteral("Z3"));
  EXPECT_EQ(z3.fromRank, 2);
  EXPECT_EQ(z3.column, 1) << "row 2 is used by Z1 only";
  EXPECT_EQ(l.bounds().left, 14);
}

// Charts with thousands of zones look only at the zones near each action; the spans must be the
// ones the plain rule gives: each action's zone is the first that beats the best so far by more
// than 0.001 in overlap (over the zone and its copies a cycle away), a zone no action prefers
// spans the actions that touch it, and each span takes the first rail column no earlier span over
// a common row holds. Random charts with zones of every kind: wrapping, reversed, empty, longer
// than a cycle, far outside it, and many touching; small ones, and long chains of actions under
// thousands of zones, where most spans share rows with most others and the rail has thousands of
// columns, the low ones taken between them by spans over different rows.
TEST(FlowLayout, PhaseSpansOfManyZonesFollowThePlainRule) {
  QRandomGenerator rng(53);
  const auto angle = [&](double lo, double hi) { return lo + rng.generateDouble() * (hi - lo); };
  struct Size {
    int rounds;
    int actions;  // at most
    int zones;    // at most
    int chainEvery;  // one action in so many follows the one before, 0 for none
    double duration;    // the longest action
    double zoneLength;  // the longest zone of the usual kind
    int inOrder;        // in tenths: the actions that start as far round as they are down the chain
    bool odd;           // with reversed actions and zones of the odd kinds
    bool roundTheCycle;  // the zones listed by their starts
  };
  for (const Size size :
       {Size{30, 60, 300, 0, 80, 25, 0, true, false}, Size{30, 60, 300, 0, 80, 25, 0, true, true},
        Size{30, 60, 300, 0, 80, 25, 0, false, true}, Size{2, 400, 7000, 20, 80, 25, 0, true, false},
        Size{2, 400, 7000, 50, 8, 1, 9, false, true}}) {
  for (int round = 0; round < size.rounds; ++round) {
    SCOPED_TRACE(round);
    QList<Action> actions;
    const int n = 1 + static_cast<int>(rng.bounded(size.actions));
    for (int i = 0; i < n; ++i) {
      QList<Dependency> deps;
      if (i > 0 && size.chainEvery > 0 && rng.bounded(size.chainEvery) != 0) {
        deps.append(dep(QStringLiteral("A%1").arg(i - 1), QStringLiteral("A%1").arg(i)));
      } else if (i > 0 && rng.bounded(3) != 0) {
        deps.append(dep(QStringLiteral("A%1").arg(rng.bounded(i)), QStringLiteral("A%1").arg(i)));
      }
      const double duration =
          size.odd && rng.bounded(10) == 0 ? angle(-20, 0) : angle(0, size.duration);
      const double start = static_cast<int>(rng.bounded(10)) < size.inOrder
                               ? -30 + 430.0 * i / n + angle(0, 5)
                               : angle(-30, 400);
      actions.append(act(QStringLiteral("A%1").arg(i), start, duration,
                         static_cast<qint64>(rng.bounded(4)), -1, deps));
    }
    Project p = doc(actions);
    const int zoneCount = static_cast<int>(rng.bounded(size.zones));
    for (int z = 0; z < zoneCount; ++z) {
      const double start = size.odd && rng.bounded(8) == 0 ? angle(-400, 800) : angle(0, 360);
      const int kind = size.odd ? static_cast<int>(rng.bounded(10)) : 9;
      const double length = kind == 0   ? angle(-30, 0)
                            : kind == 1 ? 0.0
                            : kind == 2 ? angle(360, 500)
                            : kind == 3 ? 0.0005
                                        : angle(0, size.zoneLength);
      p.phaseZones.append(PhaseZone{QStringLiteral("Z%1").arg(z), start, start + length});
    }
    if (size.roundTheCycle) {
      std::stable_sort(p.phaseZones.begin(), p.phaseZones.end(),
                       [](const PhaseZone& x, const PhaseZone& y) {
                         return x.startAngle < y.startAngle;
                       });
    }
    const FlowLayout l(p);

    const QList<PhaseZone>& zones = p.phaseZones;
    std::vector<qint64> from(zones.size(), LLONG_MAX), to(zones.size(), LLONG_MIN);
    std::vector<qint64> touchFrom(zones.size(), LLONG_MAX), touchTo(zones.size(), LLONG_MIN);
    for (const Action& a : actions) {
      const qint64 rank = node(l, a.id).rank;
      const double s = a.startAngle, e = s + a.durationAngle;
      int best = -1;
      double bestLength = 0;
      for (int z = 0; z < zones.size(); ++z) {
        double length = 0;
        for (double k : {-360.0, 0.0, 360.0}) {
          length = std::max(
              length, std::min(e, zones[z].endAngle + k) - std::max(s, zones[z].startAngle + k));
        }
        if (length > bestLength + 0.001) {
          bestLength = length;
          best = z;
        }
        if (angleRangesOverlap(s, e, zones[z].startAngle, zones[z].endAngle)) {
          touchFrom[z] = std::min(touchFrom[z], rank);
          touchTo[z] = std::max(touchTo[z], rank);
        }
      }
      if (best >= 0) {
        from[best] = std::min(from[best], rank);
        to[best] = std::max(to[best], rank);
      }
    }
    QList<FlowPhaseSpan> expected;
    for (int z = 0; z < zones.size(); ++z) {
      if (from[z] <= to[z]) expected.append({zones[z], from[z], to[z], 0});
    }
    for (int z = 0; z < zones.size(); ++z) {
      if (from[z] > to[z] && touchFrom[z] <= touchTo[z])
        expected.append({zones[z], touchFrom[z], touchTo[z], 0});
    }
    // Plain arrays: the checks of every span against every earlier one run into the millions.
    std::vector<qint64> spanFrom, spanTo;
    for (const FlowPhaseSpan& span : expected) {
      spanFrom.push_back(span.fromRank);
      spanTo.push_back(span.toRank);
    }
    std::vector<int> column(expected.size(), 0);
    std::vector<size_t> usedBy(expected.size() + 1, SIZE_MAX);  // the span that last marked it
    for (size_t j = 0; j < column.size(); ++j) {
      for (size_t i = 0; i < j; ++i) {
        if (spanFrom[i] <= spanTo[j] && spanFrom[j] <= spanTo[i]) usedBy[column[i]] = j;
      }
      while (usedBy[column[j]] == j) ++column[j];
      expected[static_cast<qsizetype>(j)].column = column[j];
    }

    ASSERT_EQ(l.phaseSpans().size(), expected.size());
    for (qsizetype j = 0; j < expected.size(); ++j) {
      SCOPED_TRACE(expected[j].zone.name.toStdString());
      EXPECT_EQ(l.phaseSpans()[j].zone, expected[j].zone);
      EXPECT_EQ(l.phaseSpans()[j].fromRank, expected[j].fromRank);
      EXPECT_EQ(l.phaseSpans()[j].toRank, expected[j].toRank);
      EXPECT_EQ(l.phaseSpans()[j].column, expected[j].column);
    }
  }
  }
}

TEST(FlowLayout, HitTestFindsCardsButNeverPills) {
  const Project p = doc({act("A", 0, 10)});
  const FlowLayout l(p);
  EXPECT_EQ(l.hitTest(node(l, "A").rect.center())->id, QStringLiteral("A"));
  EXPECT_EQ(l.hitTest(node(l, FlowLayout::kStartId).rect.center()), nullptr);
  const geom::Rect a = node(l, "A").rect;
  EXPECT_NE(l.hitTest(a.topLeft()), nullptr);
  EXPECT_EQ(l.hitTest(a.bottomRight()), nullptr) << "right and bottom edges are outside";
}

TEST(FlowLayout, BuildingAgainGivesTheSameLayout) {
  FlowLayout l(layout_docs::generated(7));
  const QList<FlowNode> nodes = l.nodes();
  const geom::Rect bounds = l.bounds();
  l._build();
  ASSERT_EQ(l.nodes().size(), nodes.size());
  for (qsizetype i = 0; i < nodes.size(); ++i) EXPECT_EQ(l.nodes()[i].rect, nodes[i].rect);
  EXPECT_EQ(l.bounds(), bounds);
}

// Dragging a route, the flowchart's own edit, routes the last layout's arrows again instead of
// laying the chart out afresh: after every step of a random session (routes dragged and reset,
// actions moved, undo) the controller's layout is the one a fresh build gives, and the offset
// steps did take the short way.
TEST(FlowLayout, ArrowsRoutedAgainAfterARouteDragAreThoseOfAFreshLayout) {
  AppController c;
  c.loadProject(layout_docs::generated(11));
  QList<Dependency> links;
  for (const Action& a : c.project().actions) links.append(a.deps);
  ASSERT_GT(links.size(), 10);
  QRandomGenerator random(1153);
  int rerouted = 0;
  for (int step = 0; step < 120; ++step) {
    const std::shared_ptr<const FlowLayout> before = c.flowLayout();
    const Dependency& d = links[random.bounded(static_cast<int>(links.size()))];
    const int kind = static_cast<int>(random.bounded(6));
    if (kind <= 2) {
      c.setDependencyOffset(d.fromId, d.toId, QStringLiteral("调整依赖走线"),
                            random.bounded(80) - 40);
    } else if (kind == 3) {
      c.resetDependencyOffset(d.fromId, d.toId);
    } else if (kind == 4) {
      c.setActionStart(d.toId, random.bounded(360));
    } else {
      c.undo();
    }
    const bool short_ = before->reroutes(c.project(), c.criticalDeps()) &&
                        !before->builtFrom(c.project(), c.criticalDeps());
    rerouted += short_;
    const std::shared_ptr<const FlowLayout> kept = c.flowLayout();
    const FlowLayout fresh(c.project(), c.criticalDeps());
    ASSERT_EQ(kept->routes().size(), fresh.routes().size()) << step;
    for (qsizetype i = 0; i < fresh.routes().size(); ++i) {
      const FlowEdgeRoute& k = kept->routes()[i];
      const FlowEdgeRoute& f = fresh.routes()[i];
      ASSERT_EQ(k.key(), f.key()) << step;
      ASSERT_EQ(k.points, f.points) << step << " " << f.key().toStdString();
      ASSERT_EQ(k.labelPos, f.labelPos) << step;
      ASSERT_EQ(k.tip, f.tip) << step;
    }
    ASSERT_EQ(kept->nodes().size(), fresh.nodes().size());
    for (qsizetype i = 0; i < fresh.nodes().size(); ++i) {
      ASSERT_EQ(kept->nodes()[i].rect, fresh.nodes()[i].rect) << step;
      ASSERT_EQ(kept->nodes()[i].action, fresh.nodes()[i].action) << step;
    }
    ASSERT_EQ(kept->bounds(), fresh.bounds()) << step;
  }
  EXPECT_GT(rerouted, 40) << "the offset steps route the last layout again";
}

// --- ranks
// ----------------------------------------------------------------------------------------

// The rank passes one by one, as the layout first ran them.
std::vector<qint64> passByPass(const std::vector<int>& from, const std::vector<int>& to,
                               size_t nodes, qint64 passes) {
  std::vector<qint64> rank(nodes, 0);
  for (qint64 pass = 0; pass < passes; ++pass) {
    bool changed = false;
    for (size_t e = 0; e < from.size(); ++e) {
      if (rank[to[e]] < rank[from[e]] + 1) {
        rank[to[e]] = rank[from[e]] + 1;
        changed = true;
      }
    }
    if (!changed) break;
  }
  return rank;
}

// Graphs of a few dozen nodes with loops of every size, loops feeding loops, loops that
// grow at different speeds and chains hanging off them, edges in any order; pass limits short
// of and far beyond where the ranks settle into their rhythm.
TEST(FlowRanks, LoopsGiveTheRanksOfRunningEveryPass) {
  QRandomGenerator rng(29);
  for (int trial = 0; trial < 3000; ++trial) {
    const int nodes = 1 + rng.bounded(30);
    const int edges = rng.bounded(nodes * 3);
    std::vector<int> from, to;
    for (int e = 0; e < edges; ++e) {
      from.push_back(rng.bounded(nodes));
      // Mostly forward, so that chains form; now and then backward, closing loops.
      to.push_back(rng.bounded(5) == 0 ? rng.bounded(nodes)
                                       : std::min(nodes - 1, from.back() + 1 + rng.bounded(3)));
    }
    const qint64 passes = rng.bounded(2) == 0 ? 4 * nodes + 8 : rng.bounded(400);
    ASSERT_EQ(flowPassRanks(from, to, nodes, passes), passByPass(from, to, nodes, passes))
        << "trial " << trial;
  }
}

// Generated documents with dependencies turned back on earlier actions: the layout's rows are
// the ones every pass up to the limit gives.
TEST(FlowRanks, DocumentsWithLoopsTakeTheRowsOfEveryPass) {
  QRandomGenerator rng(31);
  for (quint32 seed = 1; seed <= 200; ++seed) {
    Project p = layout_docs::generated(seed);
    ActionList actions = p.actions;
    for (int k = rng.bounded(4); k > 0 && actions.size() >= 2; --k) {
      const qsizetype a = rng.bounded(static_cast<int>(actions.size()));
      const qsizetype b = rng.bounded(static_cast<int>(actions.size()));
      QList<Dependency> deps = actions[a].deps;
      deps.append(dep(actions[b].id, actions[a].id));
      actions.replace(a, actions[a].copyWith({.deps = deps}));
    }
    p = p.copyWith({.actions = actions});
    const FlowLayout l(p);
    QHash<QString, int> number;
    for (const FlowNode& n : l.nodes()) number.insert(n.id, static_cast<int>(number.size()));
    std::vector<int> from, to;
    for (const FlowEdge& e : l.edges()) {
      from.push_back(number.value(e.from));
      to.push_back(number.value(e.to));
    }
    const std::vector<qint64> want =
        passByPass(from, to, number.size(), 4 * static_cast<qint64>(l.nodes().size()) + 8);
    for (const FlowNode& n : l.nodes()) {
      ASSERT_EQ(n.rank, want[number.value(n.id)])
          << "seed " << seed << " node " << n.id.toStdString();
    }
  }
}

}  // namespace
