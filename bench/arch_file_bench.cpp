// Reading and writing a large architecture document: 5,000 (or 10,000) shapes, as many connectors
// and 2,000 ink strokes of 100 points each. Target: each direction well under 100 ms at 5,000.
#include <benchmark/benchmark.h>

#include "arch/arch_models.h"

namespace {

ArchDoc bigDocument(int count) {
  QList<ArchShape> shapes;
  for (int i = 0; i < count; ++i) {
    ArchShape s;
    s.id = QStringLiteral("S%1").arg(i + 1);
    s.type = static_cast<ArchShapeType>(i % kArchShapeTypeCount);
    // Integer division gives the row: shape 250 lands in column 50, row 2, at (575, 32.5). The
    // pitch exceeds the shape size, so neighbours never overlap.
    const double x = (i % 100) * 11.5, y = (i / 100) * 16.25;
    s.rect = geom::Rect::fromLTWH(x, y, 10.5, 8.25);
    s.text = i % 3 == 0 ? QStringLiteral("服务 %1").arg(i) : QString();
    s.layerId = QStringLiteral("L0");
    shapes.append(s);
  }
  QList<ArchConnector> connectors;
  for (int i = 0; i < count; ++i) {
    ArchConnector c;
    c.id = QStringLiteral("C%1").arg(i + 1);
    c.fromId = shapes[i].id;
    // The target index wraps round the list: with 5000 shapes, connector 833 ends at index 834.
    // For an even count, 6i + 3 is odd and never a multiple of it, so no connector joins a shape
    // to itself.
    c.toId = shapes[(i * 7 + 3) % count].id;
    c.from = shapes[i].rect.center();
    c.to = shapes[(i * 7 + 3) % count].rect.center();
    c.route = ArchRoute::ortho;
    // Every fourth connector carries one bend, straight above or below its start and level with
    // its end.
    if (i % 4 == 0) c.mids = {{c.from.x, c.to.y}};
    connectors.append(c);
  }
  QList<ArchStroke> strokes;
  for (int i = 0; i < 2000; ++i) {
    ArchStroke k;
    k.id = QStringLiteral("K%1").arg(i + 1);
    // The first stroke runs from (0, 0) to (100.287, 72.369); later ones shift right and up.
    for (int p = 0; p < 100; ++p) k.pts.append({i * 0.37 + p * 1.013, p * 0.731 - i * 0.11});
    strokes.append(k);
  }
  return ArchDoc().copyWith({.shapes = shapes, .strokes = strokes, .connectors = connectors});
}

void BM_ArchEncode(benchmark::State& state) {
  const ArchDoc d = bigDocument(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    const QString text = d.encode();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ArchEncode)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ArchDecode(benchmark::State& state) {
  // Building and encoding happen before the loop, so only decoding is timed.
  const std::string text = bigDocument(static_cast<int>(state.range(0))).encode().toStdString();
  for (auto _ : state) {
    ArchDoc d = ArchDoc::decode(text);
    benchmark::DoNotOptimize(d.shapes.data());
  }
}
BENCHMARK(BM_ArchDecode)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
