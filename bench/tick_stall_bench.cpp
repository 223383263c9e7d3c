// The UI thread through the periodic 5-second tick: the real root on the wall clock, a document
// opened from its file as the open command opens it, then left alone or edited a second before
// every tick, while a 1 ms timer on the UI thread notes every moment the event loop comes round.
// The longest the loop stays away in the four seconds from a tick on is the worst stall a user
// meets through that tick. Each document is run three ways, so that the layers the tick relies on
// are weighed in one run: as the program is built (the tick's snapshot encoded and written on the
// writer's thread, an unchanged document's bytes reused), without the reuse, and as the tick was
// before it had a thread (encoded and written on the UI thread, every time). Run with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true to interleave them.
//
// Counters: tick_stall_ms, the worst stall through any tick; tick_call_ms, the longest the tick's
// own call took; edit_stall_ms, the worst stall in the second after an edit (the edit's own, for
// comparison, capped at the second), and edit_call_ms the longest the edit's call took; cpu_ms,
// the CPU time of the whole process per tick, every thread's (the edits and their frames too).
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench_charts.h"
#include "main.h"
#include "modules/module_registry.h"
#include "persistence/background_writer.h"
#include "persistence/storage.h"
#include "state/app_controller.h"
#include "state/scheduler.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/doc_commands.h"
#include "widget_bench_main.h"

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double cpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The wall clock and real timers, noting when the 5-second tick runs and how long its call takes.
class WatchedClock : public Scheduler {
 public:
  struct Tick {
    Clock::time_point start;
    double callMs;
  };
  std::vector<Tick> ticks;
  std::function<void()> afterTick;

  QDateTime now() const override { return systemScheduler().now(); }
  std::unique_ptr<TimerHandle> every(std::chrono::milliseconds interval,
                                     std::function<void()> tick) override {
    if (interval != std::chrono::seconds(5)) return systemScheduler().every(interval, tick);
    return systemScheduler().every(interval, [this, tick] {
      const Clock::time_point start = Clock::now();
      tick();
      ticks.push_back({start, msBetween(start, Clock::now())});
      if (afterTick) afterTick();
    });
  }
  std::unique_ptr<TimerHandle> after(std::chrono::milliseconds delay,
                                     std::function<void()> done) override {
    return systemScheduler().after(delay, std::move(done));
  }
};

// --- The documents -----------------------------------------------------------------------------

enum class Doc { chart5000, longName, longStroke };

// A 5,000-action chart; 50 actions of which the first is named with 100 million characters of
// words (a 100 MB file); a diagram of one pen stroke of 3 million points.
QByteArray documentBytes(Doc doc) {
  if (doc == Doc::chart5000) return bench_charts::chart(5000).encode(false).toUtf8();
  if (doc == Doc::longName) {
    Project p = bench_charts::chart(50);
    Action named = p.actions.at(0);
    const QString words = QStringLiteral("lorem ipsum dolor sit amet ");
    named.name = words.repeated(100'000'000 / words.size());
    p.actions.replace(0, named);
    return p.encode(false).toUtf8();
  }
  ArchDoc d;
  ArchStroke stroke;
  stroke.id = QStringLiteral("K1");
  stroke.layerId = d.activeLayerId;
  stroke.pts.reserve(3'000'000);
  for (int i = 0; i < 3'000'000; ++i)
    stroke.pts.append(geom::Point(200 + (i % 4000) * 0.25, 200 + (i / 4000) * 0.5));
  d.strokes.append(stroke);
  return d.encode().toUtf8();
}

const char* moduleOf(Doc doc) { return doc == Doc::longStroke ? "architecture" : "sequence"; }

// A small change of the kind a user makes: an action moved by a degree, or a box drawn.
void edit(AppController& c, Doc doc, int n) {
  if (doc == Doc::longStroke) {
    ArchShape s;
    s.id = QStringLiteral("S%1").arg(n + 1);
    s.rect = geom::Rect::fromLTWH(40 + n * 30.0, 40, 20, 20);
    s.layerId = c.project().arch.activeLayerId;
    c.addArchShape(s);
    return;
  }
  const Action& first = c.project().actions.first();
  c.setActionStart(first.id, first.startAngle + (n % 2 ? -1 : 1));
}

enum class Way { asBuilt, noReuse, onUiThread };

void throughTicks(benchmark::State& state, Doc doc, bool edited, Way way) {
  QTemporaryDir dir;
  qputenv("APPDATA", dir.filePath(QStringLiteral("data")).toUtf8());
  const QString path = dir.filePath(doc == Doc::longStroke ? QStringLiteral("doc.arch.json")
                                                           : QStringLiteral("doc.seq.json"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(documentBytes(doc)) < 0) {
      state.SkipWithError("cannot write the document");
      return;
    }
  }
  Storage::instance().setReusesEncoded(way == Way::asBuilt);
  BackgroundWriter::shared().setRunsOnCaller(way == Way::onUiThread);
  constexpr int kTicks = 3;
  for (auto _ : state) {
    Storage::instance().resetForTests();
    Storage::instance().init();
    WatchedClock clock;
    auto view = std::make_unique<QWidget>();
    view->resize(1504, 940);
    auto* layout = new QVBoxLayout(view.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* root = new app::LumetraApp(nullptr, view.get(), &clock);
    layout->addWidget(root);
    view->show();
    (void)view->grab();
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    AppController& c = root->controller();
    QElapsedTimer opening;
    opening.start();
    root->shell()->commands()._openDocumentAt(*moduleById(QString::fromLatin1(moduleOf(doc))),
                                              path);
    (void)view->grab();
    QCoreApplication::processEvents();
    state.counters["open_ms"] = static_cast<double>(opening.elapsed());

    // Every turn of the event loop, noted from here on.
    std::vector<Clock::time_point> turns;
    turns.reserve(200'000);
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] { turns.push_back(Clock::now()); });
    std::vector<Clock::time_point> edits;
    double editCall = 0;
    QEventLoop loop;
    const std::size_t ticksBefore = clock.ticks.size();
    const double cpuBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    clock.afterTick = [&] {
      const std::size_t seen = clock.ticks.size() - ticksBefore;
      if (seen >= kTicks) {
        QTimer::singleShot(4000, &loop, &QEventLoop::quit);
        return;
      }
      if (edited) {
        QTimer::singleShot(4000, &loop, [&, seen] {
          edits.push_back(Clock::now());
          edit(c, doc, static_cast<int>(seen));
          editCall = std::max(editCall, msBetween(edits.back(), Clock::now()));
        });
      }
    };
    beat.start();
    turns.push_back(Clock::now());
    loop.exec();
    beat.stop();
    clock.afterTick = nullptr;
    BackgroundWriter::shared().waitUntilIdle();
    const double cpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;

    // The longest the loop stayed away within [from, from + span), counted from `from` on.
    const auto worstIn = [&](Clock::time_point from, double span) {
      const Clock::time_point to = from + std::chrono::microseconds(static_cast<long>(span * 1e3));
      double worst = 0;
      for (std::size_t i = 1; i < turns.size(); ++i) {
        if (turns[i] <= from || turns[i - 1] >= to) continue;
        worst = std::max(worst, msBetween(std::max(turns[i - 1], from), std::min(turns[i], to)));
      }
      return worst;
    };
    double tickStall = 0;
    double tickCall = 0;
    for (std::size_t i = ticksBefore; i < clock.ticks.size(); ++i) {
      tickStall = std::max(tickStall, worstIn(clock.ticks[i].start, 3900));
      tickCall = std::max(tickCall, clock.ticks[i].callMs);
    }
    double editStall = 0;
    for (const Clock::time_point& e : edits) editStall = std::max(editStall, worstIn(e, 1000));
    state.counters["tick_stall_ms"] = tickStall;
    state.counters["tick_call_ms"] = tickCall;
    state.counters["edit_stall_ms"] = editStall;
    state.counters["edit_call_ms"] = editCall;
    state.counters["cpu_ms"] = cpu / kTicks;
    state.counters["ticks"] = static_cast<double>(clock.ticks.size() - ticksBefore);
    c.markCleanOnExit();
    view.reset();
  }
  Storage::instance().setReusesEncoded(true);
  BackgroundWriter::shared().setRunsOnCaller(false);
}

#define TICK_CASE(name, doc, edited)                                                            \
  void BM_##name##_AsBuilt(benchmark::State& s) { throughTicks(s, doc, edited, Way::asBuilt); } \
  BENCHMARK(BM_##name##_AsBuilt)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();  \
  void BM_##name##_NoReuse(benchmark::State& s) { throughTicks(s, doc, edited, Way::noReuse); } \
  BENCHMARK(BM_##name##_NoReuse)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();  \
  void BM_##name##_OnUiThread(benchmark::State& s) {                                            \
    throughTicks(s, doc, edited, Way::onUiThread);                                              \
  }                                                                                             \
  BENCHMARK(BM_##name##_OnUiThread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

TICK_CASE(Chart5000Unchanged, Doc::chart5000, false)
TICK_CASE(Chart5000Edited, Doc::chart5000, true)
TICK_CASE(LongNameUnchanged, Doc::longName, false)
TICK_CASE(LongNameEdited, Doc::longName, true)
TICK_CASE(LongStrokeUnchanged, Doc::longStroke, false)
TICK_CASE(LongStrokeEdited, Doc::longStroke, true)

}  // namespace

int main(int argc, char** argv) {
  qputenv("VELQUOR_TEST_MODE", "true");
  return runWidgetBenchmarks(argc, argv);
}
