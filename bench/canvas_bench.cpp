// The timing canvas under a large document: one pointer move over 2,000 actions, as a hover
// (hit tests, layout) and as a step of an action drag (hit tests, layouts, controller operation).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include "layout/bar_layout.h"
#include "state/app_controller.h"
#include "ui/timing/canvas_view.h"
#include "widget_bench_main.h"

namespace {

// 2,000 actions in 40 lanes, each lane filled with 50 short actions one after the other.
Project bigDocument() {
  Project p;
  p.stations = {Station{}};
  QList<Action> actions;
  for (int i = 0; i < 2000; ++i) {
    Action a;
    a.id = QStringLiteral("A%1").arg(i + 1);
    a.name = a.id;
    a.layer = i / 50;
    a.startAngle = (i % 50) * 7.0;
    a.durationAngle = 6;
    if (i % 50 > 0) a.deps = {Dependency{.fromId = QStringLiteral("A%1").arg(i)}};
    actions.append(a);
  }
  p.actions = actions;
  return p;
}

void send(CanvasView& view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, view.mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&view, &event);
}

struct Canvas {
  AppController controller;
  CanvasView view{controller};
  Canvas() {
    controller.loadProject(bigDocument());
    view.resize(1600, 2600);
  }
};

void BM_CanvasHoverMove(benchmark::State& state) {
  Canvas canvas;
  int i = 0;
  for (auto _ : state) {
    send(canvas.view, QEvent::MouseMove, QPointF(300 + (i++ % 400), 800), Qt::NoButton);
  }
}
BENCHMARK(BM_CanvasHoverMove)->Unit(benchmark::kMillisecond);

void BM_CanvasDragMoveStep(benchmark::State& state) {
  Canvas canvas;
  const Action& a = *canvas.controller.project().actionById(QStringLiteral("A1010"));
  const geom::Rect r =
      BarLayout(canvas.controller.project(), canvas.controller.canvasSize()).rectFor(a);
  const QPointF from(r.center().x, r.center().y);
  send(canvas.view, QEvent::MouseButtonPress, from, Qt::LeftButton);
  int i = 0;
  for (auto _ : state) {
    // Back and forth, so every step changes the start angle and records a step.
    send(canvas.view, QEvent::MouseMove, from + QPointF((i++ % 2) ? 12 : 24, 0), Qt::LeftButton);
  }
  send(canvas.view, QEvent::MouseButtonRelease, from, Qt::NoButton);
  state.counters["undoSteps"] = double(canvas.controller.undoStack().size());
}
BENCHMARK(BM_CanvasDragMoveStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
