// Recognition at pen-up: one 200-point stroke through the symbol matcher (all fourteen library
// symbols) and the stroke recogniser, as the editor runs them, and each of the two on its own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "arch/arch_recognizer.h"
#include "arch/arch_symbol_recognizer.h"
#include "library/symbol_library.h"

namespace {

// A hand-drawn looking closed stroke of exactly `n` points: a wobbly superellipse (a box with
// round corners), which the recogniser takes through the closed-shape path.
ArchPoints wobblyBox(int n) {
  ArchPoints pts;
  const double w = 180, h = 110;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * std::numbers::pi * i / (n - 1);
    const double c = std::cos(t), s = std::sin(t);
    const double x = std::copysign(std::pow(std::abs(c), 0.4), c) * (w / 2);
    const double y = std::copysign(std::pow(std::abs(s), 0.4), s) * (h / 2);
    pts.append({300 + x + 1.5 * std::sin(7 * t), 200 + y + 1.5 * std::cos(5 * t)});
  }
  return pts;
}

// An open scribble of `n` points, which goes through the open-stroke path.
ArchPoints loops(int n) {
  ArchPoints pts;
  for (int i = 0; i < n; ++i) {
    const double t = 8 * std::numbers::pi * i / (n - 1);
    pts.append({100 + 12 * t + 20 * std::cos(t), 200 + 20 * std::sin(t)});
  }
  return pts;
}

void BM_RecognizeAtPenUp(benchmark::State& state) {
  const ArchPoints stroke = state.range(0) == 0 ? wobblyBox(200) : loops(200);
  const QList<LibSymbol>& symbols = SymbolCache::all();
  for (auto _ : state) {
    auto symbol = recognizeArchSymbol({stroke}, symbols);
    benchmark::DoNotOptimize(symbol);
    auto shape = recognizeArchStroke(stroke);
    benchmark::DoNotOptimize(shape);
  }
  state.SetLabel(state.range(0) == 0 ? "closed box, 200 points" : "open scribble, 200 points");
}
BENCHMARK(BM_RecognizeAtPenUp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MatchSymbols(benchmark::State& state) {
  const ArchPoints stroke = wobblyBox(200);
  const QList<LibSymbol>& symbols = SymbolCache::all();
  for (auto _ : state) {
    auto symbol = recognizeArchSymbol({stroke}, symbols);
    benchmark::DoNotOptimize(symbol);
  }
}
BENCHMARK(BM_MatchSymbols)->Unit(benchmark::kMillisecond);

void BM_RecognizeStroke(benchmark::State& state) {
  const ArchPoints stroke = state.range(0) == 0 ? wobblyBox(200) : loops(200);
  for (auto _ : state) {
    auto shape = recognizeArchStroke(stroke);
    benchmark::DoNotOptimize(shape);
  }
}
BENCHMARK(BM_RecognizeStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
