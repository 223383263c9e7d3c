// A document whose only action sits on lane 9,999 with the empty lanes kept: opened into the
// workspace (the canvas in each view, the lane panel and the overlays shown), and the process's
// peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include "state/app_controller.h"
#include "ui/shell/app_shell.h"
#include "widget_bench_main.h"

namespace {

QString emptyLanesText(qint64 lane) {
  Project p = Project::demo();
  Action a = p.actions.first();
  a.layer = lane;
  a.deps.clear();
  p = p.copyWith({.actions = ActionList{QList<Action>{a}}});
  p.keepEmptyLanes = true;
  return p.encode(false);
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_OpenEmptyLanes(benchmark::State& state) {
  const QString text = emptyLanesText(state.range(1));
  const ViewMode mode = static_cast<ViewMode>(state.range(0));
  for (auto _ : state) {
    AppController controller;
    controller.setAppMode(AppMode::sequence);
    QWidget window;
    window.resize(1600, 900);
    auto* layout = new QVBoxLayout(&window);
    auto* shell = new ui::AppShell(controller, &window);
    layout->addWidget(shell);
    window.show();
    QCoreApplication::processEvents();
    Project p = Project::decode(text);
    p.viewState.mode = mode;
    controller.loadProject(p);
    QCoreApplication::processEvents();
    shell->repaint();
    QCoreApplication::processEvents();
  }
  state.counters["peakMB"] = peakMegabytes();
}
// Lane 0 gives what the workspace itself costs, to set the empty lanes' share against. The peak
// is the process's: run one case at a time (--benchmark_filter) for each one's own.
BENCHMARK(BM_OpenEmptyLanes)
    ->ArgsProduct({{0, 1, 2}, {0, 9999}})
    ->ArgNames({"mode", "lane"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
