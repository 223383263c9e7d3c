// The text exports of large documents, which are built while the window waits for nothing: the
// SVG of a 20,000-action chain in each view and its drawio document, and the SVG and DXF of the
// 10,000-shape diagram. Each figure is how long the export's building takes, all of it now off
// the UI thread; the window only waits for the file to be written.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cmath>

#include "bench_arch_docs.h"
#include "export/arch_dxf.h"
#include "export/arch_svg.h"
#include "export/drawio_writer.h"
#include "export/svg_writer.h"
#include "theme/tokens.h"

namespace {

// 20,000 actions over 40 lanes, each depending on the one before.
Project chain() {
  Project p = Project::demo();
  QList<Action> actions;
  actions.reserve(20000);
  for (int i = 0; i < 20000; ++i) {
    Action a;
    a.id = QStringLiteral("A%1").arg(i + 1);
    a.name = QStringLiteral("动作 %1").arg(i + 1);
    a.stationId = p.stations.first().id;
    a.startAngle = std::fmod(i * 0.018, 350.0);
    a.durationAngle = 3;
    a.layer = i % 40;
    if (i > 0) a.deps.append(Dependency{QStringLiteral("A%1").arg(i), a.id, DepType::fs, 0, 0});
    actions.append(a);
  }
  return p.copyWith({.actions = ActionList{actions}});
}

const Project& sharedChain() {
  static const Project p = chain();
  return p;
}

void BM_ChainSvg(benchmark::State& state) {
  const auto mode = static_cast<ViewMode>(state.range(0));
  for (auto _ : state) {
    const QString svg = SvgWriter(mode, sharedChain(), lightTokens).build();
    benchmark::DoNotOptimize(svg.constData());
  }
}
BENCHMARK(BM_ChainSvg)
    ->ArgName("mode")
    ->Arg(static_cast<int>(ViewMode::bar))
    ->Arg(static_cast<int>(ViewMode::circular))
    ->Arg(static_cast<int>(ViewMode::flow))
    ->Unit(benchmark::kMillisecond);

void BM_ChainDrawio(benchmark::State& state) {
  for (auto _ : state) {
    const QString drawio = DrawioWriter(sharedChain(), lightTokens).build();
    benchmark::DoNotOptimize(drawio.constData());
  }
}
BENCHMARK(BM_ChainDrawio)->Unit(benchmark::kMillisecond);

const ArchDoc& sharedDoc() {
  static const ArchDoc doc = bench_arch_docs::largeDoc();
  return doc;
}

void BM_LargeArchSvg(benchmark::State& state) {
  for (auto _ : state) {
    const QString svg = buildArchSvg(lightTokens, sharedDoc());
    benchmark::DoNotOptimize(svg.constData());
  }
}
BENCHMARK(BM_LargeArchSvg)->Unit(benchmark::kMillisecond);

void BM_LargeArchDxf(benchmark::State& state) {
  for (auto _ : state) {
    const QByteArray dxf = buildArchDxfBytes(sharedDoc());
    benchmark::DoNotOptimize(dxf.constData());
  }
}
BENCHMARK(BM_LargeArchDxf)->Unit(benchmark::kMillisecond);

}  // namespace

// Text measures with the platform's fonts: a GUI application first, so this program has its own
// main.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
