// The architecture canvas under 10,000 shapes: a pointer move dragging one of them (snapping, the
// painter's inputs, the repaint request) and a hover move; the paint is arch_painter_bench's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include "state/app_controller.h"
#include "ui/arch/arch_view.h"
#include "widget_bench_main.h"

namespace {

// 10,000 shapes in a 100 × 100 grid, every fifth pair of neighbours joined by a connector.
ArchDoc bigDocument() {
  ArchDoc d;
  d.gridSnap = true;
  QList<ArchShape> shapes;
  QList<ArchConnector> connectors;
  for (int i = 0; i < 10000; ++i) {
    ArchShape s;
    s.id = QStringLiteral("S%1").arg(i + 1);
    s.rect = geom::Rect::fromLTWH(40.0 + (i % 100) * 90, 40.0 + (i / 100) * 70, 60, 40);
    shapes.append(s);
    if (i % 5 == 0 && i % 100 != 99) {
      ArchConnector c;
      c.id = QStringLiteral("C%1").arg(i + 1);
      c.fromId = s.id;
      c.toId = QStringLiteral("S%1").arg(i + 2);
      c.route = ArchRoute::ortho;
      connectors.append(c);
    }
  }
  d.shapes = shapes;
  d.connectors = connectors;
  return d;
}

void send(ArchView& view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, view.mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&view, &event);
}

struct Canvas {
  AppController controller;
  ArchView view{controller};
  Canvas() {
    controller.setAppMode(AppMode::architecture);
    controller.loadArchDoc(bigDocument(), QStringLiteral("/tmp/bench.arch.json"));
    view.resize(1600, 1000);
    // Shown, so that a repaint request is a real one; the event loop never runs, so nothing
    // is painted.
    view.show();
  }
};

void BM_ArchDragMoveStep(benchmark::State& state) {
  Canvas canvas;
  // Shape S1010 sits at (850, 740)-(910, 780) at zoom 1.
  const QPointF grab(880, 760);
  send(canvas.view, QEvent::MouseButtonPress, grab, Qt::LeftButton);
  int i = 0;
  for (auto _ : state) {
    send(canvas.view, QEvent::MouseMove, grab + QPointF(10 + i % 200, 7 + i % 90), Qt::LeftButton);
    ++i;
  }
  if (!canvas.view.state().moveDeltas) state.SkipWithError("the press did not start a move");
  send(canvas.view, QEvent::MouseButtonRelease, grab, Qt::NoButton);
}
BENCHMARK(BM_ArchDragMoveStep)->Unit(benchmark::kMillisecond);

void BM_ArchHoverMove(benchmark::State& state) {
  Canvas canvas;
  int i = 0;
  for (auto _ : state) {
    send(canvas.view, QEvent::MouseMove, QPointF(300 + (i++ % 600), 400), Qt::NoButton);
  }
}
BENCHMARK(BM_ArchHoverMove)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
