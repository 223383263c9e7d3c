// Path metrics on outlines of the sizes the painters and exports sample every frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "geom/path.h"

namespace {

// Times flattening and arc-length sampling on a synthetic closed outline. Each cubic spans 10
// units and ends on y = 0, with sine and cosine control heights varying its bends; closing returns
// to the origin.
geom::Path wavyOutline(int segments) {
  geom::Path path;
  path.moveTo({0, 0});
  for (int i = 1; i <= segments; ++i) {
    const double x = i * 10.0;
    path.cubicTo({x - 7, 8 * std::sin(i)}, {x - 3, -8 * std::cos(i)}, {x, 0});
  }
  path.close();
  return path;
}

void BM_FlattenCubics(benchmark::State& state) {
  const geom::Path path = wavyOutline(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(path.flatten());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlattenCubics)->Arg(100)->Arg(10000);

void BM_MetricsAndSampling(benchmark::State& state) {
  const geom::Path path = wavyOutline(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    double sum = 0;
    // Steps 4 units along each contour, so 100 segments, at least 1,000 units long, take 250
    // samples or more.
    for (const auto& contour : path.computeMetrics())
      for (double d = 0; d < contour.length(); d += 4) sum += contour.positionAt(d).x;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_MetricsAndSampling)->Arg(100)->Arg(1000);

}  // namespace
