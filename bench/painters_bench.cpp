// A whole frame of each view, layout, routes, labels and all, for 2,000 actions at 1920 × 1080,
// painted as the canvas paints it: what the strips share made first, then the strips. Each row
// runs with one painting thread (everything on the calling thread) and with the default count
// (`threads` 0), and with the strips divided by what earlier frames cost and without
// (`balanced`), so one run shows what each brings; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true on a shared machine.
// The chart has names as long and arcs as wide as a user's (up to 59°), the path a user's
// document takes; the older generated chart of short names and arcs rows beside it.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <memory>

#include "bench_charts.h"
#include "layout/flow_layout.h"
#include "render/bar_painter.h"
#include "render/circular_painter.h"
#include "render/flow_painter.h"
#include "render/raster/strip_paint.h"
#include "state/critical_path.h"
#include "support/user_charts.h"

namespace {

constexpr QSize kCanvas(1920, 1080);

struct Scene {
  Project project;
  CriticalPath critical;
  IdSet selected;

  explicit Scene(Project p) : project(std::move(p)) {
    critical = criticalPath(project.actions);
    selected.insert(project.actions.at(project.actions.size() / 2).id);
  }
};

const Scene& userScene() {
  static const Scene scene(user_charts::chain(2000));
  return scene;
}
const Scene& shortScene() {
  static const Scene scene(bench_charts::chart(2000));
  return scene;
}

// The painting threads for the row: 1, or the default count for 0.
void useThreads(const benchmark::State& state) {
  static const int byDefault = render::paintThreads();
  render::setPaintThreads(state.range(0) == 0 ? byDefault : static_cast<int>(state.range(0)));
}

// A frame of the bar or the circular view as the canvas paints it after its first: the painter
// shares its routes and places among the strips, the labels' masks kept from the frames before.
template <typename Painter>
void viewFrame(benchmark::State& state, const Scene& scene) {
  useThreads(state);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  render::StripBalance balance;
  for (auto _ : state) {
    image.fill(QColor::fromRgba(darkTokens.canvas));
    const Painter painter(scene.project, darkTokens, scene.critical.criticalIds,
                          scene.critical.criticalDeps, scene.selected, {.guideAngle = 120});
    if constexpr (std::is_same_v<Painter, BarPainter>) {
      painter.share(kCanvas, &image);
      balance.allowColumns(true);
    } else {
      painter.share(kCanvas);
    }
    painter.prepare();
    render::paintInStrips(
        image,
        [&](QPainter& p) {
          p.setRenderHint(QPainter::Antialiasing);
          painter.paint(p, kCanvas);
        },
        0, state.range(1) != 0 ? &balance : nullptr);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["threads"] = render::paintThreads();
}

void BM_BarViewPaint(benchmark::State& state) { viewFrame<BarPainter>(state, userScene()); }
BENCHMARK(BM_BarViewPaint)->ArgsProduct({{1, 0}, {1, 0}})->ArgNames({"threads", "balanced"})->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CircularViewPaint(benchmark::State& state) {
  viewFrame<CircularPainter>(state, userScene());
}
BENCHMARK(BM_CircularViewPaint)->ArgsProduct({{1, 0}, {1, 0}})->ArgNames({"threads", "balanced"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BarViewPaintShortNames(benchmark::State& state) {
  viewFrame<BarPainter>(state, shortScene());
}
BENCHMARK(BM_BarViewPaintShortNames)->ArgsProduct({{1, 0}, {1, 0}})->ArgNames({"threads", "balanced"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CircularViewPaintShortNames(benchmark::State& state) {
  viewFrame<CircularPainter>(state, shortScene());
}
BENCHMARK(BM_CircularViewPaintShortNames)->ArgsProduct({{1, 0}, {1, 0}})->ArgNames({"threads", "balanced"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The flowchart fitted whole into the view, as the picture export frames it, its strips drawing
// the layout the canvas keeps while the document stays the same.
void BM_FlowViewPaint(benchmark::State& state) {
  useThreads(state);
  const Scene& scene = userScene();
  const auto layout =
      std::make_shared<const FlowLayout>(scene.project, scene.critical.criticalDeps);
  const geom::Rect bounds = layout->bounds();
  const double scale =
      std::min(kCanvas.width() / bounds.width(), kCanvas.height() / bounds.height());
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  render::StripBalance balance;
  for (auto _ : state) {
    image.fill(QColor::fromRgba(darkTokens.canvas));
    const FlowchartPainter painter(scene.project, darkTokens, scene.critical.criticalIds,
                                   scene.critical.criticalDeps, scene.selected);
    painter.share(layout);
    render::paintInStrips(
        image,
        [&](QPainter& p) {
          p.setRenderHint(QPainter::Antialiasing);
          p.scale(scale, scale);
          p.translate(-bounds.left, -bounds.top);
          painter.paint(p);
        },
        0, state.range(1) != 0 ? &balance : nullptr);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["threads"] = render::paintThreads();
}
BENCHMARK(BM_FlowViewPaint)->ArgsProduct({{1, 0}, {1, 0}})->ArgNames({"threads", "balanced"})->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
