// Start-up of the program's root as the entry point builds it: the data folder, the root in a
// view, shown, up to its first frame (what the user waits for to see the home page), and then the
// work the root does once that frame is out. Run in one process, so the fonts and styles are warm
// after the first iteration; the figure is the program's own share of a start.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "main.h"
#include "persistence/storage.h"
#include "widget_bench_main.h"

namespace {

// Starts the program's root into a fresh window for each iteration, timed to the first frame;
// `settled` times the events the first frame lets go as well.
void startups(benchmark::State& state, bool settled) {
  QTemporaryDir dir;
  qputenv("APPDATA", dir.path().toUtf8());
  for (auto _ : state) {
    state.PauseTiming();
    Storage::instance().resetForTests();
    auto view = std::make_unique<QWidget>();
    view->resize(1504, 940);
    state.ResumeTiming();
    app::buildRoot(view.get(), nullptr);
    view->show();
    (void)view->grab();
    benchmark::DoNotOptimize(view.get());
    if (settled) {
      for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    state.PauseTiming();
    if (!settled) {
      for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    view.reset();
    state.ResumeTiming();
  }
}

void BM_StartupToFirstFrame(benchmark::State& state) { startups(state, false); }
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same start, on to the end of the work the first frame lets go (the workspace made behind
// the home page, the update check armed, the recovery check).
void BM_StartupThroughFirstFrameWork(benchmark::State& state) { startups(state, true); }
BENCHMARK(BM_StartupThroughFirstFrameWork)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("VELQUOR_TEST_MODE", "true");
  return runWidgetBenchmarks(argc, argv);
}
