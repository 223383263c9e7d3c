// The cost of one recorded edit of a large timing chart (the step, the lane-count floor and the
// critical path) and the resident memory of a full 200-step undo history.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QRegularExpression>

#include "state/app_controller.h"
#include "state/critical_path.h"

namespace {

constexpr int kActions = 5000;
constexpr qsizetype kHistory = AppController::kHistoryLimit;

// 5,000 actions (or as many as given) and exactly twice as many dependencies forming one network
// without loops: each action follows the one before it (so the critical path runs through
// thousands of actions) and one or two further back; action 0 has none, action 1 one, the last
// three three.
Project largeProject(int count = kActions) {
  QList<Station> stations;
  for (int i = 0; i < 50; ++i) {
    stations.append(Station{QStringLiteral("ST%1").arg(i + 1), QStringLiteral("工位 %1").arg(i + 1),
                            i, 0xFF4CC9F0u});
  }
  QList<Action> actions;
  actions.reserve(count);
  int depCount = 0;
  for (int i = 0; i < count; ++i) {
    Action a;
    a.id = QStringLiteral("A%1").arg(i + 1);
    a.name = QStringLiteral("动作 %1").arg(i + 1);
    a.stationId = stations[i % stations.size()].id;
    a.driver = QStringLiteral("气缸 Y%1").arg(i % 97);
    a.startAngle = (i * 7) % 300 + 0.25;
    a.durationAngle = 5 + (i % 40) * 1.5;
    a.layer = i % 40;
    a.row = 0;
    QList<int> preds;
    if (i >= 1) preds << i - 1;
    if (i >= 2) preds << std::max(0, i - 2 - i % 37);
    if (i >= count - 3) preds << i - 3 - i % 101;
    for (int k = 0; k < preds.size(); ++k) {
      a.deps.append(Dependency{QStringLiteral("A%1").arg(preds[k] + 1), a.id,
                               k == 1 ? DepType::ss : DepType::fs, k * 2.5, 0});
    }
    depCount += static_cast<int>(preds.size());
    actions.append(a);
  }
  Q_ASSERT(depCount == 2 * count);
  return Project::demo().copyWith({.stations = stations, .actions = actions});
}

// Resident set size in MB, from the kernel's own account.
double residentMB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QString text = QString::fromLatin1(status.readAll());
  const auto m = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB")).match(text);
  return m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : -1;
}

// Spread over the list so that the steps touch different chunks.
QString idOfStep(qsizetype step, int count = kActions) {
  return QStringLiteral("A%1").arg((step * 37) % count + 1);
}

// One step of a varied sequence of edits, as a user's session would record them.
void edit(AppController& c, qsizetype step, int count = kActions) {
  const QString id = idOfStep(step, count);
  switch (step % 4) {
    case 0:
      c.setActionStart(id, static_cast<double>(step % 300));
      break;
    case 1:
      c.setActionDuration(id, 10 + static_cast<double>(step % 50));
      break;
    case 2:
      c.moveActionTo(id, (step + 1) % 40, 0);  // its lane is 37 * step % 40, never this
      break;
    default:
      c.addDependency(idOfStep(step + 1, count), id, DepType::fs, 1);
      break;
  }
}

// Runs first, so that memory freed by the other benchmarks does not hide in its figures.
void BM_HistoryResidentMemory(benchmark::State& state) {
  for (auto _ : state) {
    const double start = residentMB();
    AppController c;
    c.loadProject(largeProject());
    const double loaded = residentMB();
    for (qsizetype step = 0; step < kHistory; ++step) edit(c, step);
    const double full = residentMB();
    state.counters["rss_MB"] = full;
    state.counters["document_MB"] = loaded - start;
    state.counters["history_MB"] = full - loaded;
    state.counters["steps"] = static_cast<double>(c.undoStack().size());
  }
}
BENCHMARK(BM_HistoryResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CriticalPathLargeDocument(benchmark::State& state) {
  const Project p = largeProject(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CriticalPath path = criticalPath(p.actions);
    benchmark::DoNotOptimize(path.criticalIds.size());
  }
  state.counters["path_length"] = static_cast<double>(criticalPath(p.actions).criticalIds.size());
}
BENCHMARK(BM_CriticalPathLargeDocument)
    ->Arg(kActions)
    ->Arg(50000)
    ->ArgName("actions")
    ->Unit(benchmark::kMillisecond);

// The steady state of an editing session: the history is full, so every step also drops the
// oldest value. At 5,000 and 50,000 actions: the cost should grow with the document, no faster.
// The step moves an action's start (the path, made of the network alone, stays as it was) or
// changes its duration (the path is worked out again).
void BM_RecordedEditWithCriticalPath(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool duration = state.range(1) != 0;
  AppController c;
  c.loadProject(largeProject(count));
  qsizetype step = 0;
  for (; step < kHistory; ++step) edit(c, step, count);
  for (auto _ : state) {
    if (duration) {
      c.setActionDuration(idOfStep(step, count), 10 + static_cast<double>(step % 50));
    } else {
      c.setActionStart(idOfStep(step, count), static_cast<double>(step % 300));
    }
    ++step;
  }
  state.counters["history"] = static_cast<double>(c.undoStack().size());
}
BENCHMARK(BM_RecordedEditWithCriticalPath)
    ->ArgsProduct({{kActions, 50000}, {0, 1}})
    ->ArgNames({"actions", "duration"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
