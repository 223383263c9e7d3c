// Reading and writing a large timing-chart document (5,000 and 20,000 actions), from text and from
// its file as the open command reads it, and the memory an undo history of edited values costs when
// unchanged parts are shared.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <string>
#include <vector>

#include "model/models.h"
#include "persistence/document_file.h"

namespace {

constexpr int kActions = 5000;
constexpr int kDepsPerAction = 2;  // 10,000 dependencies
constexpr int kHistory = 200;

Project largeProject(int count = kActions) {
  Project p = Project::demo();
  QList<Station> stations;
  for (int i = 0; i < 50; ++i) {
    stations.append(Station{QStringLiteral("ST%1").arg(i + 1), QStringLiteral("工位 %1").arg(i + 1),
                            i, 0xFF4CC9F0u + static_cast<quint32>(i)});
  }
  QList<Action> actions;
  actions.reserve(count);
  for (int i = 0; i < count; ++i) {
    Action a;
    a.id = QStringLiteral("A%1").arg(i + 1);
    a.name = QStringLiteral("动作 %1").arg(i + 1);
    a.stationId = stations[i % stations.size()].id;
    a.driver = QStringLiteral("气缸 Y%1").arg(i % 97);
    a.startAngle = (i * 7) % 360 + 0.25;
    a.durationAngle = 5 + (i % 40) * 1.5;
    a.layer = i % 40;
    a.color = (i % 3 == 0) ? 0x80FF8A5Cu : 0xFF7BD88Fu;
    for (int d = 1; d <= kDepsPerAction; ++d) {
      const int from = (i + count - d * 13) % count;
      a.deps.append(Dependency{QStringLiteral("A%1").arg(from + 1), a.id,
                               d == 1 ? DepType::fs : DepType::ss, d * 2.5, d == 2 ? -12.5 : 0});
    }
    actions.append(a);
  }
  return p.copyWith({.stations = stations, .actions = actions});
}

void BM_EncodeLargeDocument(benchmark::State& state) {
  const Project p = largeProject(static_cast<int>(state.range(0)));
  qsizetype bytes = 0;
  for (auto _ : state) {
    const QString text = p.encode(false);
    bytes = text.size();
    benchmark::DoNotOptimize(text.constData());
  }
  state.counters["chars"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeLargeDocument)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_DecodeLargeDocument(benchmark::State& state) {
  const QString text = largeProject(static_cast<int>(state.range(0))).encode(false);
  for (auto _ : state) {
    Project p = Project::decode(text);
    benchmark::DoNotOptimize(&p.actions.first());
  }
  state.counters["MB"] = static_cast<double>(text.toUtf8().size()) / 1e6;
}
BENCHMARK(BM_DecodeLargeDocument)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The file read, checked and decoded as the open command does it.
void BM_OpenLargeDocumentFile(benchmark::State& state) {
  const QString path = QDir::temp().filePath(
      QStringLiteral("model_bench_%1_%2.seq.json").arg(state.range(0)).arg(getpid()));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(largeProject(static_cast<int>(state.range(0))).encode(false).toUtf8()) < 0) {
      state.SkipWithError("the chart could not be written");
      return;
    }
  }
  for (auto _ : state) {
    OpenedDocument opened = openDocumentFile(QStringLiteral("sequence"), path);
    benchmark::DoNotOptimize(&opened);
  }
  QFile::remove(path);
}
BENCHMARK(BM_OpenLargeDocumentFile)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A document whose "laneSlots" object has `entries` members, in the writer's layout (about ten
// bytes a member: 80,000 make 0.8 MB, 320,000 make 3.2 MB). One object with many members is the
// worst case for the reader's repeated-key check.
std::string wideLaneSlots(int entries) {
  std::string text = "{\n  \"schema\": \"zqv/1.3\",\n  \"project\": {\n    \"laneSlots\": {";
  for (int i = 0; i < entries; ++i) {
    text += i == 0 ? "\n      \"" : ",\n      \"";
    text += std::to_string(i);
    text += "\": ";
    text += std::to_string(1 + i % 5);
  }
  text += "\n    }\n  }\n}";
  return text;
}

void BM_DecodeWideLaneSlots(benchmark::State& state) {
  const std::string text = wideLaneSlots(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Project p = Project::decode(text);
    benchmark::DoNotOptimize(&p.laneSlots);
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_DecodeWideLaneSlots)
    ->Arg(20'000)
    ->Arg(80'000)
    ->Arg(160'000)
    ->Arg(320'000)
    ->Unit(benchmark::kMillisecond);

size_t heapInUse() { return mallinfo2().uordblks; }

// 200 successive values, each moving one action, as the controller's history keeps them. The
// changed action list copies only the chunk of the moved action and the chunk index, while texts,
// dependency lists, stations, zones and the architecture part stay shared; compare with one whole
// document.
void BM_HistoryOfOneActionEdits(benchmark::State& state) {
  for (auto _ : state) {
    const size_t before = heapInUse();
    const Project base = Project::decode(largeProject().encode(false));
    const size_t oneDocument = heapInUse() - before;

    std::vector<Project> history;
    history.reserve(kHistory);
    const size_t beforeHistory = heapInUse();
    Project current = base;
    for (int i = 0; i < kHistory; ++i) {
      ActionList actions = current.actions;
      const int k = (i * 37) % kActions;
      actions.replace(k, actions[k].copyWith({.startAngle = actions[k].startAngle + 1}));
      current = current.copyWith({.actions = actions});
      history.push_back(current);
    }
    const size_t historyBytes = heapInUse() - beforeHistory;
    state.counters["document_MB"] = static_cast<double>(oneDocument) / 1e6;
    state.counters["history_MB"] = static_cast<double>(historyBytes) / 1e6;
    state.counters["per_step_KB"] = static_cast<double>(historyBytes) / kHistory / 1e3;
    state.counters["action_bytes"] = sizeof(Action);
    benchmark::DoNotOptimize(history.data());
  }
}
BENCHMARK(BM_HistoryOfOneActionEdits)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
