// What hostile servers cost the program while it reads them: for each, the longest the event
// loop was held by one turn (measured by a 1 ms timer on the loop), the most the resident size
// rose, and how fast the answer was taken in. The servers run on a thread of their own and send
// as fast as the connection takes it; the AI client runs on the wall clock.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "ai/ai_client.h"
#include "state/scheduler.h"
#include "support/flood_server.h"
#include "update/update_service.h"

namespace {

QByteArray head(int status, const QByteArray& type) {
  return "HTTP/1.1 " + QByteArray::number(status) + " S\r\nContent-Type: " + type +
         "\r\nTransfer-Encoding: chunked\r\n\r\n";
}

QByteArray event(const QByteArray& deltaJson) {
  return "data: {\"choices\":[{\"delta\":" + deltaJson + "}]}\n\n";
}

// Runs the event loop until `done` or `ms` of real time, noting the longest gap between the
// ticks of a 1 ms timer: the longest the loop was held by anything.
struct LoopWatch {
  qint64 longestMs = 0;
  void run(const std::function<bool()>& done, int ms) {
    QElapsedTimer wall, gap;
    wall.start();
    gap.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] { longestMs = std::max(longestMs, gap.restart()); });
    tick.start(1);
    while (!done() && wall.elapsed() < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    longestMs = std::max(longestMs, gap.elapsed());
  }
};

void report(benchmark::State& state, const LoopWatch& loop, const MemoryWatch& memory,
            const FloodServer& flood, qint64 ms) {
  state.counters["stall_ms"] = double(loop.longestMs);
  state.counters["rss_growth_MiB"] = double(memory.peakGrowth()) / (1 << 20);
  state.counters["taken_MiB_s"] = ms > 0 ? double(flood.sent.load()) / (1 << 20) / (ms / 1000.0) : 0;
  state.counters["sent_MiB"] = double(flood.sent.load()) / (1 << 20);
}

// One generation against a server that sends `piece` for ever; stopped by its caps, or cancelled
// after `cancelAfterMs` when nothing caps it.
void generation(benchmark::State& state, const QByteArray& headBytes, const QByteArray& piece,
                int cancelAfterMs) {
  for (auto _ : state) {
    FloodServer flood({headBytes, piece, true});
    MemoryWatch memory(&flood, qint64(2) << 30);
    LoopWatch loop;
    auto token = std::make_shared<AiCancelToken>();
    bool ended = false;
    QString message;
    QElapsedTimer wall;
    wall.start();
    AiClient::generate(
        std::nullopt, token, nullptr, QStringLiteral("线"), {"sk", "deepseek-chat", "high"},
        [&](const AiOutcome& o) {
          ended = true;
          if (const auto* e = std::get_if<AiException>(&o)) message = e->message();
        },
        AiEndpoint{flood.url()});
    loop.run([&] { return ended || wall.elapsed() > cancelAfterMs; }, 60'000);
    const qint64 ms = wall.elapsed();
    if (!ended) token->cancel();
    loop.run([&] { return ended; }, 10'000);
    report(state, loop, memory, flood, ms);
    state.SetLabel(message.left(24).toStdString());
  }
}

void BM_Ai401PageWithoutEnd(benchmark::State& state) {
  generation(state, head(401, "text/html"), "<html>" + QByteArray(65'000, 'e'), 3000);
}
void BM_AiEmptyEventsForThreeSeconds(benchmark::State& state) {
  QByteArray piece;
  while (piece.size() < 60'000) piece += event("{}");
  generation(state, head(200, "text/event-stream"), piece, 3000);
}
void BM_AiAnswerTextToItsCap(benchmark::State& state) {
  generation(state, head(200, "text/event-stream"),
             event("{\"content\":\"" + QByteArray(60'000, 'x') + "\"}"), 30'000);
}
void BM_AiSmallAnswerEventsForThreeSeconds(benchmark::State& state) {
  QByteArray piece;
  while (piece.size() < 60'000) piece += event("{\"content\":\"ab\"}");
  generation(state, head(200, "text/event-stream"), piece, 3000);
}
void BM_AiOneLineToItsCap(benchmark::State& state) {
  generation(state, head(200, "text/event-stream"), QByteArray(60'000, 'x'), 30'000);
}

void BM_UpdateCheck407PageWithoutEnd(benchmark::State& state) {
  for (auto _ : state) {
    FloodServer flood({head(407, "text/html"), QByteArray(65'000, 'e'), true});
    MemoryWatch memory(&flood, qint64(2) << 30);
    LoopWatch loop;
    bool done = false;
    QElapsedTimer wall;
    wall.start();
    UpdateService::check([&](auto, auto) { done = true; }, systemScheduler(), flood.url());
    loop.run([&] { return done; }, 3000);
    report(state, loop, memory, flood, wall.elapsed());
  }
}

}  // namespace

BENCHMARK(BM_Ai401PageWithoutEnd)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AiEmptyEventsForThreeSeconds)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AiSmallAnswerEventsForThreeSeconds)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AiAnswerTextToItsCap)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AiOneLineToItsCap)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateCheck407PageWithoutEnd)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
