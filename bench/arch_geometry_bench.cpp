// Connector routing on documents the size of a large diagram: all routes at once, one by one (the
// per-end slot scan), and a hub shape where the slot list of one side grows with its connectors.
#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <cmath>

#include "arch/arch_outlines.h"
#include "arch/arch_routing.h"

namespace {

// Shapes on a 50 × 40 grid of cells, mixed boxes and circles; connectors between random shapes,
// attached at the centre or at a border point, a tenth with a free end, a fifth with bend points.
ArchDoc largeDoc(int shapes, int connectors) {
  QRandomGenerator rng(42);
  ArchDoc d;
  for (int i = 0; i < shapes; ++i) {
    ArchShape s;
    s.id = QStringLiteral("S%1").arg(i + 1);
    s.type = i % 7 == 0 ? ArchShapeType::circle : ArchShapeType::rect;
    const double x = (i % 50) * 120, y = (i / 50) * 90;
    s.rect = geom::Rect::fromLTWH(x, y, 40 + rng.bounded(50), 30 + rng.bounded(30));
    d.shapes.append(s);
  }
  for (int i = 0; i < connectors; ++i) {
    ArchConnector c;
    c.id = QStringLiteral("C%1").arg(i + 1);
    const ArchShape& a = d.shapes[rng.bounded(shapes)];
    const ArchShape& b = d.shapes[rng.bounded(shapes)];
    c.fromId = a.id;
    c.from = rng.bounded(2) ? a.rect.center() : a.rect.topRight();
    if (rng.bounded(10) == 0) {
      c.to = b.rect.center() + geom::Offset{200, 0};
    } else {
      c.toId = b.id;
      c.to = b.rect.center();
    }
    if (rng.bounded(5) == 0) c.mids = {{c.from.x + 60, c.from.y}, {c.from.x + 60, c.to.y}};
    d.connectors.append(c);
  }
  return d;
}

// One box with `ends` connectors leaving its right side towards shapes stacked to its right.
ArchDoc hubDoc(int ends) {
  ArchDoc d;
  ArchShape hub;
  hub.id = QStringLiteral("H");
  hub.rect = geom::Rect::fromLTWH(0, 0, 100, 400);
  d.shapes.append(hub);
  for (int i = 0; i < ends; ++i) {
    ArchShape t;
    t.id = QStringLiteral("T%1").arg(i);
    t.rect = geom::Rect::fromLTWH(2000, i * 30.0, 40, 20);
    d.shapes.append(t);
    ArchConnector c;
    c.id = QStringLiteral("C%1").arg(i);
    c.fromId = hub.id;
    c.from = hub.rect.center();
    c.toId = t.id;
    c.to = t.rect.center();
    d.connectors.append(c);
  }
  return d;
}

// What the painter does per frame: route, then look at the head and the label of each route.
void consume(const ArchConnGeometry& g, double& sink) {
  if (const auto head = archRouteArrowHead(g.points)) sink += (*head)[1].x;
  sink += g.labelPoint.x;
}

void BM_RouteAllAtOnce(benchmark::State& state) {
  const ArchDoc d = largeDoc(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    double sink = 0;
    for (const ArchConnGeometry& g : archConnectorGeometries(d)) consume(g, sink);
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_RouteAllAtOnce)
    ->Args({2000, 3000})
    ->Args({20000, 30000})
    ->Unit(benchmark::kMillisecond);

// Each attached end scans every connector for its side's slot list and looks shapes up by a
// linear scan: quadratic in the document, which is what the batch routing avoids.
void BM_RouteAllOneByOne(benchmark::State& state) {
  const ArchDoc d = largeDoc(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    double sink = 0;
    for (const ArchConnector& c : d.connectors) consume(archConnectorGeometry(d, c), sink);
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_RouteAllOneByOne)->Args({200, 300})->Args({2000, 3000})->Unit(benchmark::kMillisecond);

// One connector of the large document, as the editor routes the one it is dragging.
void BM_RouteOneConnector(benchmark::State& state) {
  const ArchDoc d = largeDoc(2000, 3000);
  const ArchConnector& c = d.connectors[1500];
  for (auto _ : state) benchmark::DoNotOptimize(archConnectorGeometry(d, c));
}
BENCHMARK(BM_RouteOneConnector)->Unit(benchmark::kMicrosecond);

// All ends on one side of one shape: one by one each end sorts the whole side (k² log k); at
// once the side is sorted once.
void BM_HubOneByOne(benchmark::State& state) {
  const ArchDoc d = hubDoc(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    double sink = 0;
    for (const ArchConnector& c : d.connectors) consume(archConnectorGeometry(d, c), sink);
    benchmark::DoNotOptimize(sink);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HubOneByOne)
    ->RangeMultiplier(4)
    ->Range(16, 1024)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_HubAtOnce(benchmark::State& state) {
  const ArchDoc d = hubDoc(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    double sink = 0;
    for (const ArchConnGeometry& g : archConnectorGeometries(d)) consume(g, sink);
    benchmark::DoNotOptimize(sink);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HubAtOnce)
    ->RangeMultiplier(4)
    ->Range(16, 1024)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A hand-drawn path that climbs in steps of one unit: every segment is shorter than the shortest
// the routing keeps, so each is folded into its neighbours.
ArchPoints staircase(int points) {
  ArchPoints out;
  out.reserve(points);
  for (int i = 0; i < points; ++i) out.append({std::floor((i + 1) / 2.0), std::floor(i / 2.0)});
  return out;
}

void BM_OrthoStaircase(benchmark::State& state) {
  const ArchPoints in = staircase(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(orthoPolyline(in).size());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OrthoStaircase)
    ->Arg(8000)
    ->Arg(32000)
    ->Arg(128000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
