// A whole frame of the bar and the circular view, layout, routes, labels and all, for 2,000
// actions with 4,000 dependencies at 1920 × 1080, and the flowchart of the same chart.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>

#include "bench_charts.h"
#include "layout/flow_layout.h"
#include "render/bar_painter.h"
#include "render/circular_painter.h"
#include "render/flow_painter.h"
#include "render/raster/strip_paint.h"
#include "state/critical_path.h"

namespace {

constexpr QSize kCanvas(1920, 1080);

struct Scene {
  Project project;
  CriticalPath critical;
  IdSet selected;

  explicit Scene(int actions) : project(bench_charts::chart(actions)) {
    critical = criticalPath(project.actions);
    selected.insert(project.actions.at(actions / 2).id);
  }
};

// The canvas fills its background before the painter draws, so a frame does both.
template <typename Paint>
void frame(QImage& image, const Tokens& tokens, Paint&& paint) {
  image.fill(QColor::fromRgba(tokens.canvas));
  QPainter painter(&image);
  paint(painter);
}

void paintBar(QPainter& painter, const Scene& scene) {
  BarPainter(scene.project, darkTokens, scene.critical.criticalIds, scene.critical.criticalDeps,
             scene.selected, {.guideAngle = 120})
      .paint(painter, kCanvas);
}

void paintCircular(QPainter& painter, const Scene& scene) {
  CircularPainter(scene.project, darkTokens, scene.critical.criticalIds,
                  scene.critical.criticalDeps, scene.selected, {.guideAngle = 120})
      .paint(painter, kCanvas);
}

// A frame as the canvas paints it: the background, then the chart in strips on the pool.
template <typename Paint>
void canvasFrame(benchmark::State& state, Paint&& paint) {
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(QColor::fromRgba(darkTokens.canvas));
    render::paintInStrips(image, paint);
    benchmark::DoNotOptimize(image.constBits());
  }
}

// As the canvas paints a bar view: one painter for the frame, its strips sharing the routes and
// chip places, which this thread works out while they draw the lanes, and divided where the
// frames before found them to cost the same.
void BM_BarViewPaint(benchmark::State& state) {
  const Scene scene(2000);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  render::StripBalance balance;
  for (auto _ : state) {
    image.fill(QColor::fromRgba(darkTokens.canvas));
    const BarPainter bar(scene.project, darkTokens, scene.critical.criticalIds,
                         scene.critical.criticalDeps, scene.selected, {.guideAngle = 120});
    bar.share(kCanvas, &image);
    bar.prepare();
    render::paintInStrips(
        image, [&](QPainter& painter) { bar.paint(painter, kCanvas); }, 0, &balance);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_BarViewPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the canvas paints a circular view, its strips sharing the routes and label places.
void BM_CircularViewPaint(benchmark::State& state) {
  const Scene scene(2000);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  render::StripBalance balance;
  for (auto _ : state) {
    image.fill(QColor::fromRgba(darkTokens.canvas));
    const CircularPainter circular(scene.project, darkTokens, scene.critical.criticalIds,
                                   scene.critical.criticalDeps, scene.selected,
                                   {.guideAngle = 120});
    circular.share(kCanvas);
    circular.prepare();
    render::paintInStrips(
        image, [&](QPainter& painter) { circular.paint(painter, kCanvas); }, 0, &balance);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_CircularViewPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames with one painter on the calling thread, as an export paints them.
void BM_BarViewPaintOneThread(benchmark::State& state) {
  const Scene scene(2000);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    frame(image, darkTokens, [&](QPainter& painter) { paintBar(painter, scene); });
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_BarViewPaintOneThread)->Unit(benchmark::kMillisecond);

void BM_CircularViewPaintOneThread(benchmark::State& state) {
  const Scene scene(2000);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    frame(image, darkTokens, [&](QPainter& painter) { paintCircular(painter, scene); });
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_CircularViewPaintOneThread)->Unit(benchmark::kMillisecond);

// The same two frames painted from a thread of Qt's own pool. On the UI thread the raster engine
// hands every translucent fill of more than 96 spans to that pool and waits for it, which on a
// busy machine costs more than the filling; from inside the pool it fills by itself. The
// difference is what those hand-offs cost. The thread is kept between frames, as the canvas's
// are: waitForDone() would end the pool's threads, and a new thread loads every font afresh.
template <typename Paint>
void inPool(benchmark::State& state, Paint&& paint) {
  QSemaphore done;
  for (auto _ : state) {
    QThreadPool::globalInstance()->start([&] {
      paint();
      done.release();
    });
    done.acquire();
  }
}

void BM_BarViewPaintInQtPool(benchmark::State& state) {
  const Scene scene(2000);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  inPool(state,
         [&] { frame(image, darkTokens, [&](QPainter& painter) { paintBar(painter, scene); }); });
}
BENCHMARK(BM_BarViewPaintInQtPool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CircularViewPaintInQtPool(benchmark::State& state) {
  const Scene scene(2000);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  inPool(state, [&] {
    frame(image, darkTokens, [&](QPainter& painter) { paintCircular(painter, scene); });
  });
}
BENCHMARK(BM_CircularViewPaintInQtPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// The flowchart is as large as its bounds: fitted whole into the view, as the picture export
// frames it, or at the canvas's least zoom, 0.25, showing the middle of the chart.
struct FlowScene {
  Scene scene{2000};
  std::shared_ptr<const FlowLayout> layout =
      std::make_shared<const FlowLayout>(scene.project, scene.critical.criticalDeps);
  geom::Rect bounds = layout->bounds();
  double scale;
  QPointF origin;

  explicit FlowScene(bool whole) {
    if (whole) {
      scale = std::min(kCanvas.width() / bounds.width(), kCanvas.height() / bounds.height());
      origin = QPointF(bounds.left, bounds.top);
    } else {
      scale = 0.25;
      const geom::Point c = bounds.center();
      origin = QPointF(c.x - kCanvas.width() / 2 / scale, c.y - kCanvas.height() / 2 / scale);
    }
  }

  FlowchartPainter painter() const {
    return FlowchartPainter(scene.project, darkTokens, scene.critical.criticalIds,
                            scene.critical.criticalDeps, scene.selected);
  }
  void paint(QPainter& p, const FlowchartPainter& flow) const {
    p.scale(scale, scale);
    p.translate(-origin);
    flow.paint(p);
  }
};

// As the canvas paints it: one painter for the frame, its strips drawing the layout the canvas
// keeps while the document stays the same.
void BM_FlowViewPaint(benchmark::State& state) {
  const FlowScene flow(state.range(0) != 0);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  render::StripBalance balance;
  for (auto _ : state) {
    image.fill(QColor::fromRgba(darkTokens.canvas));
    const FlowchartPainter painter = flow.painter();
    painter.share(flow.layout);
    render::paintInStrips(
        image, [&](QPainter& p) { flow.paint(p, painter); }, 0, &balance);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_FlowViewPaint)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("whole")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One painter on the calling thread laying the chart out itself, as an export paints it.
void BM_FlowViewPaintOneThread(benchmark::State& state) {
  const FlowScene flow(state.range(0) != 0);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    frame(image, darkTokens, [&](QPainter& p) { flow.paint(p, flow.painter()); });
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_FlowViewPaintOneThread)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("whole")
    ->Unit(benchmark::kMillisecond);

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
