// The layouts and routes that every paint and pointer event builds anew: the bar and circular
// views of 2,000 actions with 4,000 dependencies (the bar view also of 20,000 with 40,000, which
// should cost ten times as much, no more), and the flowchart of 500 actions.
#include <benchmark/benchmark.h>

#include "bench_charts.h"
#include "layout/angles.h"
#include "layout/bar_layout.h"
#include "layout/circular_layout.h"
#include "layout/dep_routes.h"
#include "layout/flow_layout.h"

namespace {

using bench_charts::chart;

constexpr geom::Size kCanvas{1920, 1080};

void BM_BarLayoutAndRoutes(benchmark::State& state) {
  const Project p = chart(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const BarLayout layout(p, kCanvas);
    const QList<BarDepRoute> routes = buildBarDepRoutes(p, layout);
    benchmark::DoNotOptimize(routes.constData());
  }
  state.counters["routes"] =
      static_cast<double>(buildBarDepRoutes(p, BarLayout(p, kCanvas)).size());
}
BENCHMARK(BM_BarLayoutAndRoutes)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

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
  const Project p = chart(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const BarLayout layout(p, kCanvas);
    benchmark::DoNotOptimize(layout.hitTest({900, 600}));
  }
}
BENCHMARK(BM_BarHitTest)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A tap or drag start in the circular view: the nearest of the 4,000 routes to the pointer, the
// routes already built. On a route; where nine routes pass within reach and none under the
// pointer; on the empty hub.
void BM_CircularDepHitTest(benchmark::State& state) {
  const Project p = chart(2000);
  const CircularLayout layout(p, kCanvas);
  const QList<ArcDepRoute> routes = buildArcDepRoutes(p, layout);
  const ArcDepRoute& target = routes.at(routes.size() / 2);
  const geom::Point points[] = {polar(layout.center(), target.rRoute, (target.a0 + target.a1) / 2),
                                {40, 40},
                                layout.center() + geom::Offset{10, 10}};
  const geom::Point at = points[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(hitArcDep(routes, at, 8));
  state.counters["routes"] = static_cast<double>(routes.size());
}
BENCHMARK(BM_CircularDepHitTest)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("onRoute_crowded_hub")
    ->Unit(benchmark::kMillisecond);

void BM_FlowLayout(benchmark::State& state) {
  const Project p = chart(500);
  for (auto _ : state) {
    const FlowLayout layout(p);
    benchmark::DoNotOptimize(layout.bounds());
  }
}
BENCHMARK(BM_FlowLayout)->Unit(benchmark::kMillisecond);

// The chart with one dependency loop at its start (the first action also waits for the third):
// the ranks of everything after it grow on every pass up to the pass limit.
Project chartWithLoop(int actions) {
  Project p = chart(actions);
  ActionList list = p.actions;
  QList<Dependency> deps = list[0].deps;
  deps.append(Dependency{QStringLiteral("A3"), list[0].id, DepType::fs, 0, 0});
  list.replace(0, list[0].copyWith({.deps = deps}));
  return p.copyWith({.actions = list});
}

void BM_FlowLayoutWithLoop(benchmark::State& state) {
  const Project p = chartWithLoop(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const FlowLayout layout(p);
    benchmark::DoNotOptimize(layout.bounds());
  }
}
BENCHMARK(BM_FlowLayoutWithLoop)->Arg(2000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
