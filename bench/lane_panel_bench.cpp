// The lane panel under a large document: one refresh over 2,000 actions after a selection
// change, after a drag step that moves one action, and with nothing changed, for the actions in
// 40 lanes and for one lane each (2,000 rows); and the rows made and retired when such a document
// replaces a small one and back. The selection and drag steps include the controller's own work.
// And a small chart whose texts run long (an action named with millions of characters, a station
// and a driver as long), laid out and painted after each selection.
#include <benchmark/benchmark.h>

#include "bench_charts.h"
#include "state/app_controller.h"
#include "ui/shell/side_panels.h"
#include "ui/timing/lane_panel.h"
#include "widget_bench_main.h"

namespace {

// The panel in its docked frame at the widest panel width, refreshed on every notification as
// the workspace does, with its layout run after each change.
// The benchmark chart, with its actions in 40 lanes or in one lane each.
Project bigDocument(bool laneEach) {
  Project p = bench_charts::chart(2000);
  if (!laneEach) return p;
  ActionList actions = p.actions;
  for (qsizetype i = 0; i < actions.size(); ++i)
    actions.replace(i, actions[i].copyWith({.layer = i}));
  return p.copyWith({.actions = actions, .laneSlots = LaneSlots{}});
}

struct Panel {
  AppController controller;
  ui::SidePanel frame{ui::Side::left};
  ui::LanePanel panel{controller, &frame};

  explicit Panel(bool laneEach) {
    controller.loadProject(bigDocument(laneEach));
    QObject::connect(&controller, &AppController::changed, &panel, &ui::LanePanel::refresh);
    frame.resize(300, 1000);
    frame.show();
    panel.refresh();
    settle();
  }
  static void settle() { QCoreApplication::processEvents(); }
};

void BM_LanePanelSelect(benchmark::State& state) {
  Panel p(state.range(0) != 0);
  int i = 0;
  for (auto _ : state) {
    p.controller.select(QStringLiteral("A%1").arg(1 + (i++ % 2) * 1000));
    Panel::settle();
  }
  state.counters["rows"] = double(p.panel.laneRows().size());
}
BENCHMARK(BM_LanePanelSelect)->Arg(0)->Arg(1)->ArgName("laneEach")->Unit(benchmark::kMillisecond);

void BM_LanePanelDragStep(benchmark::State& state) {
  Panel p(state.range(0) != 0);
  int i = 0;
  for (auto _ : state) {
    // Back and forth, so that every step changes the action's range and its row's text.
    p.controller.setActionStart(QStringLiteral("A1000"), (i++ % 2) ? 40 : 80);
    Panel::settle();
  }
}
BENCHMARK(BM_LanePanelDragStep)->Arg(0)->Arg(1)->ArgName("laneEach")->Unit(benchmark::kMillisecond);

void BM_LanePanelRefreshUnchanged(benchmark::State& state) {
  Panel p(state.range(0) != 0);
  for (auto _ : state) {
    p.panel.refresh();
    Panel::settle();
  }
}
BENCHMARK(BM_LanePanelRefreshUnchanged)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("laneEach")
    ->Unit(benchmark::kMillisecond);

void BM_LanePanelRowsMadeAndRetired(benchmark::State& state) {
  Panel p(true);
  const Project big = p.controller.project();
  const Project small = Project::demo();
  int i = 0;
  for (auto _ : state) {
    p.controller.loadProject((i++ % 2) ? big : small);
    Panel::settle();
  }
  state.counters["rows"] = double(p.panel.laneRows().size());
}
BENCHMARK(BM_LanePanelRowsMadeAndRetired)->Unit(benchmark::kMillisecond);

// 40 actions, one lane each, the first named with `range(0)` million characters of words, its
// station and driver a million each; every iteration selects another action, which lays the
// rows out again, and paints the panel.
void BM_LanePanelLongTexts(benchmark::State& state) {
  Project p = bench_charts::chart(40);
  ActionList actions = p.actions;
  const QString words = QStringLiteral("lorem ipsum dolor sit amet ");
  for (qsizetype i = 0; i < actions.size(); ++i) {
    Action a = actions[i].copyWith({.layer = i});
    if (i == 0) {
      a.name = words.repeated(state.range(0) * 1'000'000 / words.size());
      a.driver = words.repeated(1'000'000 / words.size());
    }
    actions.replace(i, a);
  }
  QList<Station> stations = p.stations;
  stations[0].name = words.repeated(1'000'000 / words.size());
  Panel panel(false);
  panel.controller.loadProject(
      p.copyWith({.stations = stations, .actions = actions, .laneSlots = LaneSlots{}}));
  Panel::settle();
  int i = 0;
  for (auto _ : state) {
    panel.controller.select(QStringLiteral("A%1").arg(1 + (i++ % 2)));
    Panel::settle();
    benchmark::DoNotOptimize(panel.frame.grab());
  }
}
BENCHMARK(BM_LanePanelLongTexts)->Arg(1)->Arg(100)->ArgName("millions")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
