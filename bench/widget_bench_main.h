// What the widget benchmarks run in: widgets need an application, but no display to be measured.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include "util/memory_policy.h"

inline int runWidgetBenchmarks(int argc, char** argv) {
  // The program's own way with freed memory, which the program sets as it starts.
  util::keepFreedMemory();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
