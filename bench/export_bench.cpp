// The timing-chart exports of the 2,000-action chart with 4,000 dependencies: the SVG of each
// view, the drawio document of the flowchart and the PNG of each view, encoding included. The
// text exports also of the same chart at 20,000 actions: they are built off the UI thread, so
// these figures are how long the export takes, not how long the window waits.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "bench_charts.h"
#include "export/drawio_writer.h"
#include "export/svg_writer.h"
#include "render/export_renderer.h"
#include "state/critical_path.h"

namespace {

struct Scene {
  Project project;
  CriticalPath critical;

  explicit Scene(ViewMode mode, int actions = 2000)
      : project(bench_charts::chart(actions)), critical(criticalPath(project.actions)) {
    project.viewState.mode = mode;
  }
};

void BM_ExportSvg(benchmark::State& state) {
  const Scene scene(static_cast<ViewMode>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    const QString svg = SvgWriter(scene.project.viewState.mode, scene.project, lightTokens).build();
    benchmark::DoNotOptimize(svg.constData());
  }
}
BENCHMARK(BM_ExportSvg)
    ->ArgNames({"mode", "actions"})
    ->ArgsProduct({{static_cast<int>(ViewMode::bar), static_cast<int>(ViewMode::circular),
                    static_cast<int>(ViewMode::flow)},
                   {2000, 20000}})
    ->Unit(benchmark::kMillisecond);

void BM_ExportDrawio(benchmark::State& state) {
  const Scene scene(ViewMode::flow, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const QString drawio = DrawioWriter(scene.project, lightTokens).build();
    benchmark::DoNotOptimize(drawio.constData());
  }
}
BENCHMARK(BM_ExportDrawio)->ArgName("actions")->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// From the call to the bytes: the page painted in strips, then encoded on the pool.
void BM_ExportPng(benchmark::State& state) {
  const Scene scene(static_cast<ViewMode>(state.range(0)));
  for (auto _ : state) {
    const QByteArray png = renderExportPng(scene.critical.criticalIds, scene.critical.criticalDeps,
                                           scene.project, lightTokens)
                               .result();
    benchmark::DoNotOptimize(png.constData());
  }
}
BENCHMARK(BM_ExportPng)
    ->ArgName("mode")
    ->Arg(static_cast<int>(ViewMode::bar))
    ->Arg(static_cast<int>(ViewMode::circular))
    ->Arg(static_cast<int>(ViewMode::flow))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The two halves of that: painting the page, and encoding it.
void BM_ExportPngPaint(benchmark::State& state) {
  const Scene scene(static_cast<ViewMode>(state.range(0)));
  for (auto _ : state) {
    const QImage image = renderExportImage(scene.critical.criticalIds, scene.critical.criticalDeps,
                                           scene.project, lightTokens);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_ExportPngPaint)
    ->ArgName("mode")
    ->Arg(static_cast<int>(ViewMode::bar))
    ->Arg(static_cast<int>(ViewMode::circular))
    ->Arg(static_cast<int>(ViewMode::flow))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ExportPngEncode(benchmark::State& state) {
  const Scene scene(ViewMode::bar);
  const QImage image = renderExportImage(scene.critical.criticalIds, scene.critical.criticalDeps,
                                         scene.project, lightTokens);
  for (auto _ : state) {
    const QByteArray png = encodeExportPng(image);
    benchmark::DoNotOptimize(png.constData());
  }
}
BENCHMARK(BM_ExportPngEncode)->Unit(benchmark::kMillisecond);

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
