// Documents no editor would produce but a file may hold: every layout, route builder and hit
// test of the three views copes with them, without a crash, a hang or a value that is not finite.
#include <gtest/gtest.h>

#include <cmath>

#include "layout/angles.h"
#include "layout/bar_layout.h"
#include "layout/circular_layout.h"
#include "layout/dep_routes.h"
#include "layout/flow_layout.h"
#include "layout_docs.h"

namespace {

using layout_docs::act;
using layout_docs::dep;
using layout_docs::doc;

// Lays out a set of malformed charts in the bar, dial and flowchart views and checks that the
// geometry that comes back is finite. badDocs builds the charts with act, dep and doc; the first
// test lays out each one at three view sizes, builds the dependency routes from that layout and
// then hit-tests layout and routes together, so the order of those steps matters. The flowchart
// test needs the project alone. Hit-test results are dropped: those calls only have to return. The
// finite overloads reduce a point or rectangle to one verdict.
bool finite(geom::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finite(const geom::Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
         std::isfinite(r.bottom);
}

struct BadDoc {
  const char* what;
  Project project;
};

QList<BadDoc> badDocs() {
  // A waits for C, B for A and C for B, so a walk along predecessors comes back to its start
  // unless it remembers where it has been; S is the shortest such loop, waiting for itself.
  Project loops =
      doc({act("A", 0, 30, 0, -1, {dep("C", "A")}), act("B", 40, 30, 1, -1, {dep("A", "B")}),
           act("C", 80, 30, 2, -1, {dep("B", "C")}), act("S", 100, 10, 0, -1, {dep("S", "S")})});
  Project missing = doc({act("A", 0, 30, 0, -1, {dep("nobody", "A"), dep("A", "nobody")}),
                         act("B", 40, 30, 3, -1, {dep("", "B", DepType::sf)})});
  QList<Action> crowded;
  LaneSlots five;
  for (int lane = 0; lane < 4; ++lane) {
    five.insert(lane, 5);
    // Five slots are numbered 0 to 4, so rows -1 and 99 fall outside them. The starts follow from
    // 10 * (row + 2): 10°, 20°, 60° and, for row 99, 1010°, which is itself beyond a whole cycle.
    for (int row : {-1, 0, 4, 99}) {
      crowded.append(act(QStringLiteral("L%1R%2").arg(lane).arg(row), 10 * (row + 2), 40, lane, row,
                         {dep(QStringLiteral("L0R0"), QString(), DepType::ff)}));
    }
  }
  Project fullTurns = doc({act("W", 0, 360, 0), act("X", 90, 720, 1, -1, {dep("W", "X")}),
                           act("Y", 0, 360, 2, -1, {dep("X", "Y", DepType::ss)})});
  // P ends at 380° and Q at 400°, well past the seam, while R runs from 359.9° to 360.1° and only
  // just crosses it.
  Project wrapping = doc({act("P", 350, 30, 0), act("Q", 300, 100, 1, -1, {dep("P", "Q")}),
                          act("R", 359.9, 0.2, 3, -1, {dep("Q", "R"), dep("P", "R")})});
  Project negativeLanes = doc({act("N", 10, 30, -3), act("M", 50, 30, -1, -1, {dep("N", "M")})});
  negativeLanes.phaseZones = defaultPhaseZones();
  // Two actions share the id D, so a dependency on D, including D's own, does not say which of
  // them is meant.
  Project duplicates = doc({act("D", 10, 30, 0), act("D", 50, 30, 2, -1, {dep("D", "D")}),
                            act("E", 0, 0, 1, 3, {dep("D", "E")})});
  Project odd = doc({act("Z", 10, 0, 0), act("Neg", 100, -50, 1, -1, {dep("Z", "Neg")}),
                     act(FlowLayout::kStartId, 5, 5, 2, -1, {dep(FlowLayout::kEndId, "x")})});
  Project farLane =
      doc({act("F", 10, 30, 0), act("G", 20, 30, Project::kMaxLaneNumber, -1, {dep("F", "G")})});
  return {
      {"dependency loops and a self dependency", loops},
      {"missing predecessors and successors", missing},
      {"5 slots in every lane, rows beyond them", doc(crowded, five)},
      {"actions of 360° and more", fullTurns},
      {"wrapping actions", wrapping},
      {"only negative lanes", negativeLanes},
      {"repeated ids", duplicates},
      {"zero and negative durations, pill ids", odd},
      {"a lane far out", farLane},
  };
}

const geom::Size kSizes[] = {{1280, 800}, {0, 0}, {100, 50}};

// The 0x0 size leaves no room to divide among lanes, which is where a pitch or radius could turn
// infinite or NaN. Each document meets it as well as the larger sizes.
TEST(LayoutBadInput, AngularViewsBuildRouteAndHitTest) {
  for (const BadDoc& d : badDocs()) {
    for (geom::Size size : kSizes) {
      SCOPED_TRACE(testing::Message() << d.what << " at " << size.width << "x" << size.height);
      const BarLayout bar(d.project, size);
      EXPECT_TRUE(std::isfinite(bar.pitch()));
      for (const Action& a : d.project.actions) EXPECT_TRUE(finite(bar.rectFor(a)));
      const QList<BarDepRoute> barRoutes = buildBarDepRoutes(d.project, bar);
      for (const BarDepRoute& r : barRoutes) {
        for (const geom::Point& p : r.points) EXPECT_TRUE(finite(p)) << r.key().toStdString();
      }
      const CircularLayout dial(d.project, size);
      EXPECT_TRUE(std::isfinite(dial.pitch()));
      EXPECT_TRUE(std::isfinite(dial.tickR()));
      const QList<ArcDepRoute> arcRoutes = buildArcDepRoutes(d.project, dial);
      for (const ArcDepRoute& r : arcRoutes) {
        EXPECT_TRUE(finite(r.buildPath().bounds())) << r.key().toStdString();
      }
      for (const Action& a : d.project.actions) {
        EXPECT_TRUE(finite(arcPath(dial.center(), dial.radiusFor(a.layer), a.startAngle,
                                   a.startAngle + a.durationAngle)
                               .bounds()));
      }
      for (const geom::Point p : {geom::Point{300, 230}, geom::Point{640, 300}, geom::Point{0, 0},
                                  geom::Point{1e9, -1e9}}) {
        bar.hitTest(p);
        bar.laneSlotAt(p.y);
        dial.hitTest(p);
        dial.laneSlotAtRadius(p.x);
        hitBarDep(barRoutes, p, 12);
        hitArcDep(arcRoutes, p, 12);
      }
    }
  }
}

TEST(LayoutBadInput, FlowchartBuildsEveryNodeWithFiniteBounds) {
  for (const BadDoc& d : badDocs()) {
    SCOPED_TRACE(d.what);
    const FlowLayout flow(d.project);
    // Two nodes come on top of the actions. Repeated ids must not merge: the chart with D twice
    // and E has three actions and so needs five nodes.
    EXPECT_EQ(flow.nodes().size(), d.project.actions.size() + 2);
    EXPECT_EQ(flow.routes().size(), flow.edges().size());
    EXPECT_TRUE(finite(flow.bounds()));
    for (const FlowNode& n : flow.nodes()) {
      EXPECT_TRUE(finite(n.rect)) << n.id.toStdString();
      // Growing the bounds by a node's rectangle changes nothing only if the rectangle already
      // lies inside them, so this is a containment check.
      EXPECT_TRUE(flow.bounds().expandToInclude(n.rect) == flow.bounds()) << n.id.toStdString();
    }
    for (const FlowEdgeRoute& r : flow.routes()) {
      for (const geom::Point& p : r.points) EXPECT_TRUE(finite(p));
    }
    flow.hitTest({300, 200});
  }
}

}  // namespace
