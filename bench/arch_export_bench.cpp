// The architecture exports of the large diagram (10,000 shapes of every kind, 3,000 connectors,
// 500 ink strokes): the SVG text, the DXF file's bytes, and the PNG from the call to its bytes.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "bench_arch_docs.h"
#include "export/arch_dxf.h"
#include "export/arch_svg.h"
#include "render/arch_png.h"
#include "render/export_renderer.h"
#include "theme/tokens.h"

namespace {

const ArchDoc& sharedDoc() {
  static const ArchDoc doc = bench_arch_docs::largeDoc();
  return doc;
}

// The program has drawn the diagram on its canvas before anyone exports it: the fonts are loaded
// and the labels' glyphs known. One page painted first does that here.
const ArchDoc& shownDoc() {
  static const bool shown = !renderArchImage(lightTokens, sharedDoc(), QString()).isNull();
  (void)shown;
  return sharedDoc();
}

void BM_ArchSvg(benchmark::State& state) {
  const ArchDoc& doc = sharedDoc();
  for (auto _ : state) {
    const QString svg = buildArchSvg(lightTokens, doc);
    benchmark::DoNotOptimize(svg.constData());
  }
}
BENCHMARK(BM_ArchSvg)->Unit(benchmark::kMillisecond);

void BM_ArchDxf(benchmark::State& state) {
  const ArchDoc& doc = sharedDoc();
  for (auto _ : state) {
    // The bytes the export command writes.
    const QByteArray dxf = buildArchDxfBytes(doc);
    benchmark::DoNotOptimize(dxf.constData());
  }
}
BENCHMARK(BM_ArchDxf)->Unit(benchmark::kMillisecond);

// The page painted in strips, then encoded on the pool.
void BM_ArchPng(benchmark::State& state) {
  const ArchDoc& doc = shownDoc();
  for (auto _ : state) {
    const QByteArray png = renderArchPng(lightTokens, doc, QStringLiteral("大型架构")).result();
    benchmark::DoNotOptimize(png.constData());
  }
}
BENCHMARK(BM_ArchPng)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two halves of that: the page painted, and the image encoded.
void BM_ArchPngPaint(benchmark::State& state) {
  const ArchDoc& doc = shownDoc();
  for (auto _ : state) {
    const QImage image = renderArchImage(lightTokens, doc, QStringLiteral("大型架构"));
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_ArchPngPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArchPngEncode(benchmark::State& state) {
  const QImage image = renderArchImage(lightTokens, shownDoc(), QStringLiteral("大型架构"));
  for (auto _ : state) {
    const QByteArray png = encodeExportPng(image);
    benchmark::DoNotOptimize(png.constData());
  }
}
BENCHMARK(BM_ArchPngEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Text needs a GUI application (fonts come from the platform), so this program has its own main.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
