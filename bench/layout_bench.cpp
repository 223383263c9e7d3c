// The layouts and routes that every paint and pointer event builds anew: the bar and circular
// views of 2,000 actions with 4,000 dependencies, and the flowchart of 500 actions.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "layout/bar_layout.h"
#include "layout/circular_layout.h"
#include "layout/dep_routes.h"
#include "layout/flow_layout.h"

namespace {

// Actions over 40 lanes, some of them with several slots, each depending on the one before it
// and on one further back (so routes of every kind: same row, elbows and detours), with a few
// wrapping past 360°: 2 x (n - 1) - 1 + 3 dependencies, 4,000 for 2,000 actions.
Project chart(int actionCount) {
  QList<Station> stations;
  for (int i = 0; i < 20; ++i) {
    stations.append(Station{QStringLiteral("ST%1").arg(i + 1), QStringLiteral("工位 %1").arg(i + 1),
                            i, 0xFF4CC9F0u});
  }
  LaneSlots slotCounts;
  for (int lane = 0; lane < 40; lane += 5) slotCounts.insert(lane, 3);
  QList<Action> actions;
  actions.reserve(actionCount);
  for (int i = 0; i < actionCount; ++i) {
    Action a;
    a.id = QStringLiteral("A%1").arg(i + 1);
    a.name = QStringLiteral("动作 %1").arg(i + 1);
    a.stationId = stations[i % stations.size()].id;
    a.startAngle = (i * 37) % 350;
    a.durationAngle = 4 + (i % 9) * 3;
    a.layer = (i * 7) % 40;
    a.row = i % 3;
    QList<int> preds;
    if (i >= 1) preds << i - 1;
    if (i >= 2) preds << std::max(0, i - 2 - i % 17);
    if (i >= actionCount - 3) preds << i - 3 - i % 101;
    for (qsizetype k = 0; k < preds.size(); ++k) {
      const DepType type = k == 0 ? DepType::fs : (i % 2 ? DepType::ss : DepType::ff);
      a.deps.append(Dependency{QStringLiteral("A%1").arg(preds[k] + 1), a.id, type, k * 5.0,
                               k == 1 && i % 5 == 0 ? 12.0 : 0.0});
    }
    actions.append(a);
  }
  Project p = Project::demo().copyWith({.stations = stations, .actions = actions});
  p.laneSlots = slotCounts;
  return p;
}

constexpr geom::Size kCanvas{1920, 1080};

void BM_BarLayoutAndRoutes(benchmark::State& state) {
  const Project p = chart(2000);
  for (auto _ : state) {
    const BarLayout layout(p, kCanvas);
    const QList<BarDepRoute> routes = buildBarDepRoutes(p, layout);
    benchmark::DoNotOptimize(routes.constData());
  }
  state.counters["routes"] =
      static_cast<double>(buildBarDepRoutes(p, BarLayout(p, kCanvas)).size());
}
BENCHMARK(BM_BarLayoutAndRoutes)->Unit(benchmark::kMillisecond);

void BM_CircularLayoutAndRoutes(benchmark::State& state) {
  const Project p = chart(2000);
  for (auto _ : state) {
    const CircularLayout layout(p, kCanvas);
    const QList<ArcDepRoute> routes = buildArcDepRoutes(p, layout);
    benchmark::DoNotOptimize(routes.constData());
  }
  state.counters["routes"] =
      static_cast<double>(buildArcDepRoutes(p, CircularLayout(p, kCanvas)).size());
}
BENCHMARK(BM_CircularLayoutAndRoutes)->Unit(benchmark::kMillisecond);

// A pointer event in the bar view: a fresh layout and its hit test.
void BM_BarHitTest(benchmark::State& state) {
  const Project p = chart(2000);
  for (auto _ : state) {
    const BarLayout layout(p, kCanvas);
    benchmark::DoNotOptimize(layout.hitTest({900, 600}));
  }
}
BENCHMARK(BM_BarHitTest)->Unit(benchmark::kMillisecond);

void BM_FlowLayout(benchmark::State& state) {
  const Project p = chart(500);
  for (auto _ : state) {
    const FlowLayout layout(p);
    benchmark::DoNotOptimize(layout.bounds());
  }
}
BENCHMARK(BM_FlowLayout)->Unit(benchmark::kMillisecond);

}  // namespace
