// Reading objects with many member names through the shared JSON reader: 160,000 names chosen to
// share one hash value, and as many plain ones. Target: each well under 1 s, about alike.
#include <benchmark/benchmark.h>

#include <string>

#include "support/colliding_names.h"
#include "util/json_io.h"

namespace {

void BM_ParseCollidingNames(benchmark::State& state) {
  std::string text;
  if (!colliding::collide(static_cast<std::size_t>(state.range(0)), text)) {
    state.SkipWithError("this library hashes strings otherwise");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseCollidingNames)->Arg(160000)->Unit(benchmark::kMillisecond);

void BM_ParsePlainNames(benchmark::State& state) {
  std::string text = "{";
  for (int64_t i = 0; i < state.range(0); ++i) {
    if (i > 0) text += ',';
    text += "\"name" + std::to_string(i * 7919) + "\":0";
  }
  text += '}';
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
}
BENCHMARK(BM_ParsePlainNames)->Arg(160000)->Unit(benchmark::kMillisecond);

}  // namespace
