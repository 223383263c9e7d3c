// Frames of the architecture canvas for a large diagram (10,000 shapes of every kind, 3,000
// connectors, 500 ink strokes) at 1920 × 1080, at zoom 1 and at the smallest zoom, where all of
// it is in view: steady frames, frames while a shape with 20 connectors is dragged (the changed
// area repainted, as the canvas does, and the whole frame), the frame after an edit, and the
// first frame of a document, which works everything out.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <ctime>

#include "arch/arch_models.h"
#include "bench_arch_docs.h"
#include "library/symbol_library.h"
#include "render/arch_painter.h"
#include "render/raster/strip_paint.h"
#include "theme/tokens.h"

namespace {

constexpr QSize kCanvas(1920, 1080);
using bench_arch_docs::kHub;
using bench_arch_docs::largeDoc;

const ArchDoc& sharedDoc() {
  static const ArchDoc doc = largeDoc();
  return doc;
}

ArchDoc viewed(double zoom) {
  ArchDoc d = sharedDoc();
  d.zoom = zoom;
  // At zoom 1 the view looks at the hub, in the middle of the diagram.
  const geom::Point hub = d.shapes[kHub].rect.center();
  d.panX = zoom < 1 ? 8 : kCanvas.width() / 2.0 - hub.x * zoom;
  d.panY = zoom < 1 ? 8 : kCanvas.height() / 2.0 - hub.y * zoom;
  return d;
}

// The drag in frame n: the hub a little further each time, as the pointer moves.
ArchPainterInputs dragging(int n) {
  ArchPainterInputs in;
  const QString hub = sharedDoc().shapes[kHub].id;
  in.selectedIds = {hub};
  in.moveDeltas = QHash<QString, geom::Offset>{{hub, {30.0 + n % 40, 12.0 + n % 17}}};
  return in;
}

// A whole frame as the canvas paints it: the background and the painter in a strip on every
// thread of the pool, over the kept picture of the items where the document and the view are
// those of the frame before.
void stripFrame(QImage& image, const ArchPainter& painter, render::StripBalance& balance) {
  painter.paintFrame(image, kCanvas, QColor::fromRgba(darkTokens.canvas), &balance);
}

// The same without the kept picture: what the strips share worked out first (they could draw
// nothing without it), then the background and all of the painter in the strips; what a frame
// after a pan or a zoom costs.
void stripFrameAfresh(QImage& image, const ArchPainter& painter, render::StripBalance& balance) {
  painter.prepare();
  render::paintInStrips(
      image,
      [&](QPainter& p) {
        // The strip's pixels filled directly: a fill this large through the painter is split
        // by Qt over the same pool the strips run on.
        static_cast<QImage*>(p.device())->fill(QColor::fromRgba(darkTokens.canvas));
        painter.paint(p, kCanvas);
      },
      0, &balance);
}

void oneThreadFrame(QImage& image, const ArchPainter& painter) {
  image.fill(QColor::fromRgba(darkTokens.canvas));
  QPainter p(&image);
  painter.paint(p, kCanvas);
}

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

template <typename Frame>
void run(benchmark::State& state, Frame&& frame) {
  const ArchDoc doc = viewed(state.range(0) / 100.0);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  ArchPaintCache cache;
  int n = 0;
  // The canvas has painted the document before the frames measured.
  frame(image, doc, cache, n++);
  const double before = processCpuMs();
  for (auto _ : state) {
    frame(image, doc, cache, n++);
    benchmark::DoNotOptimize(image.constBits());
  }
  // The processor time of all threads per frame: what the frame costs the machine, which a
  // busy one does not inflate as it does the time on the clock.
  state.counters["cpu_ms"] = (processCpuMs() - before) / static_cast<double>(state.iterations());
}

void BM_ArchFrame(benchmark::State& state) {
  render::StripBalance balance;
  run(state, [&](QImage& image, const ArchDoc& doc, ArchPaintCache& cache, int) {
    stripFrame(image, ArchPainter(doc, darkTokens, {}, &cache), balance);
  });
}
BENCHMARK(BM_ArchFrame)->Arg(100)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tap that selects, frame after frame: the selection changes, the document and the view stay.
void BM_ArchFrameSelecting(benchmark::State& state) {
  render::StripBalance balance;
  run(state, [&](QImage& image, const ArchDoc& doc, ArchPaintCache& cache, int n) {
    ArchPainterInputs in;
    in.selectedIds = {doc.shapes[(kHub + 37 * n) % doc.shapes.size()].id};
    stripFrame(image, ArchPainter(doc, darkTokens, in, &cache), balance);
  });
}
BENCHMARK(BM_ArchFrameSelecting)->Arg(100)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pointer moving over the canvas with the rulers shown: its marks on the rulers change the
// whole frame.
void BM_ArchFramePointerMoving(benchmark::State& state) {
  render::StripBalance balance;
  run(state, [&](QImage& image, const ArchDoc& doc, ArchPaintCache& cache, int n) {
    ArchPainterInputs in;
    in.cursorWorld = geom::Point{500.0 + n % 300, 400.0 + n % 200};
    stripFrame(image, ArchPainter(doc, darkTokens, in, &cache), balance);
  });
}
BENCHMARK(BM_ArchFramePointerMoving)
    ->Arg(100)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A drag that pans the view, frame after frame: 24 pixels across and 6 down each frame, as a
// hand moves at 60 frames a second, back and forth.
void BM_ArchFramePanning(benchmark::State& state) {
  render::StripBalance balance;
  run(state, [&](QImage& image, const ArchDoc& doc, ArchPaintCache& cache, int n) {
    ArchDoc panned = doc;
    panned.panX += 24 * (n % 2);
    panned.panY += 6 * (n % 2);
    stripFrame(image, ArchPainter(panned, darkTokens, {}, &cache), balance);
  });
}
BENCHMARK(BM_ArchFramePanning)->Arg(100)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// A wheel zoom, frame after frame: each frame at a scale not seen before, so the labels' kept
// masks are of no use either (zoom 1 and 0.15 stepping up and down by a hundredth of a percent).
void BM_ArchFrameZooming(benchmark::State& state) {
  render::StripBalance balance;
  run(state, [&](QImage& image, const ArchDoc& doc, ArchPaintCache& cache, int n) {
    ArchDoc zoomed = doc;
    zoomed.zoom *= 1 + 1e-4 * (n + 1);
    stripFrame(image, ArchPainter(zoomed, darkTokens, {}, &cache), balance);
  });
}
BENCHMARK(BM_ArchFrameZooming)->Arg(100)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame painted whole without the kept picture.
void BM_ArchFrameAfresh(benchmark::State& state) {
  render::StripBalance balance;
  run(state, [&](QImage& image, const ArchDoc& doc, ArchPaintCache& cache, int) {
    stripFrameAfresh(image, ArchPainter(doc, darkTokens, {}, &cache), balance);
  });
}
BENCHMARK(BM_ArchFrameAfresh)->Arg(100)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArchFrameOneThread(benchmark::State& state) {
  run(state, [&](QImage& image, const ArchDoc& doc, ArchPaintCache& cache, int) {
    oneThreadFrame(image, ArchPainter(doc, darkTokens, {}, &cache));
  });
}
BENCHMARK(BM_ArchFrameOneThread)->Arg(100)->Arg(15)->Unit(benchmark::kMillisecond);

// As the canvas repaints a drag: only the union of this frame's changed area and the last one's,
// over the picture kept from before, on the calling thread.
void BM_ArchDragFrame(benchmark::State& state) {
  const ArchDoc doc = viewed(state.range(0) / 100.0);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  ArchPaintCache cache;
  render::StripBalance balance;
  stripFrame(image, ArchPainter(doc, darkTokens, {}, &cache), balance);
  auto last = std::make_unique<ArchPainter>(doc, darkTokens, dragging(0), &cache);
  int n = 1;
  double pixels = 0;
  for (auto _ : state) {
    auto now = std::make_unique<ArchPainter>(doc, darkTokens, dragging(n++), &cache);
    const QRect area = last->changedArea(kCanvas).united(now->changedArea(kCanvas)).toAlignedRect();
    render::paintArea(image, area, [&](QPainter& p) {
      p.fillRect(area, QColor::fromRgba(darkTokens.canvas));
      now->paint(p, kCanvas);
    });
    pixels += static_cast<double>(area.width()) * area.height();
    last = std::move(now);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["area_share"] =
      pixels / static_cast<double>(state.iterations()) / (kCanvas.width() * kCanvas.height());
}
BENCHMARK(BM_ArchDragFrame)->Arg(100)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole frame while dragging, in strips: what a canvas that repaints everything pays.
void BM_ArchDragFrameWhole(benchmark::State& state) {
  render::StripBalance balance;
  run(state, [&](QImage& image, const ArchDoc& doc, ArchPaintCache& cache, int n) {
    stripFrame(image, ArchPainter(doc, darkTokens, dragging(n), &cache), balance);
  });
}
BENCHMARK(BM_ArchDragFrameWhole)->Arg(100)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// A drag as the canvas paints it with the rulers shown: the pointer's marks change the whole
// frame, which starts from the picture of the document painted before the drag.
void BM_ArchDragFrameWithPointer(benchmark::State& state) {
  render::StripBalance balance;
  run(state, [&](QImage& image, const ArchDoc& doc, ArchPaintCache& cache, int n) {
    ArchPainterInputs in = n == 0 ? ArchPainterInputs{} : dragging(n);
    in.cursorWorld = geom::Point{500.0 + n % 300, 400.0 + n % 200};
    stripFrame(image, ArchPainter(doc, darkTokens, in, &cache), balance);
  });
}
BENCHMARK(BM_ArchDragFrameWithPointer)
    ->Arg(100)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ArchDragFrameWholeOneThread(benchmark::State& state) {
  run(state, [&](QImage& image, const ArchDoc& doc, ArchPaintCache& cache, int n) {
    oneThreadFrame(image, ArchPainter(doc, darkTokens, dragging(n), &cache));
  });
}
BENCHMARK(BM_ArchDragFrameWholeOneThread)->Arg(100)->Arg(15)->Unit(benchmark::kMillisecond);

// The frame after an edit: each one a new document with the hub moved a little further, as the
// end of a drag commits it. Its outline and the routes near it are worked out again.
void BM_ArchFrameAfterAMove(benchmark::State& state) {
  render::StripBalance balance;
  run(state, [&](QImage& image, const ArchDoc& doc, ArchPaintCache& cache, int n) {
    const ArchDoc edited =
        doc.replaceShape(doc.shapes[kHub].translated({10.0 * (n % 7), 5.0 * (n % 5)}));
    stripFrame(image, ArchPainter(edited, darkTokens, {}, &cache), balance);
  });
}
BENCHMARK(BM_ArchFrameAfterAMove)->Arg(100)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// Without a cache, as the PNG export paints: every outline and route worked out.
void BM_ArchFrameUncached(benchmark::State& state) {
  const ArchDoc doc = viewed(state.range(0) / 100.0);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    oneThreadFrame(image, ArchPainter(doc, darkTokens));
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_ArchFrameUncached)->Arg(100)->Arg(15)->Unit(benchmark::kMillisecond);

}  // namespace

// Text needs a GUI application (fonts come from the platform), so this program has its own main.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // --write-doc=PATH: the large diagram as a file, to open in the program.
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (!arg.startsWith(QStringLiteral("--write-doc="))) continue;
    QFile file(arg.mid(12));
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(viewed(0.15).encode().toUtf8());
    return file.error() == QFileDevice::NoError ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
