// The layouts and routes that every paint and pointer event builds anew: the bar and circular
// views of 2,000 actions with 4,000 dependencies, and the flowchart of 500 actions.
#include <benchmark/benchmark.h>

#include "bench_charts.h"
#include "layout/bar_layout.h"
#include "layout/circular_layout.h"
#include "layout/dep_routes.h"
#include "layout/flow_layout.h"

namespace {

using bench_charts::chart;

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
