// What the widget benchmarks run in: widgets need an application, but no display to be measured.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>


inline int runWidgetBenchmarks(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Ended as the program ends, through its event loop: work still under way on the program's
  // own threads (a picture painted in the background) is waited for when the loop is left,
  // before the application's fonts go.
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return QCoreApplication::exec();
}
