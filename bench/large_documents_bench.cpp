// Documents the program accepts that are large in one way, opened into the whole workspace as a
// user opens a file, then the actions a user takes on them: an architecture diagram whose 10,000
// shapes each have a layer of their own; a 2,000-action chart with 20,000 phase zones edited in
// the flowchart view; charts of 10,000 actions in one lane and 20,000 in a chain in every view;
// and the architecture PNG of 10,000 shapes stacked on one spot, timed for how long the caller
// waits before it can go on. Time is the wall clock, CPU the whole process's: the frames are
// painted on Qt's pool, so on a loaded machine the wall clock also waits for cores.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <optional>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "bench_charts.h"
#include "render/raster/strip_paint.h"
#include "support/user_charts.h"
#include "layout/bar_layout.h"
#include "layout/angles.h"
#include "layout/circular_layout.h"
#include "layout/dep_routes.h"
#include "layout/flow_layout.h"
#include "persistence/document_file.h"
#include "render/arch_png.h"
#include "render/export_renderer.h"
#include "state/app_controller.h"
#include "state/critical_path.h"
#include "theme/tokens.h"
#include "ui/shell/app_shell.h"
#include "widget_bench_main.h"

namespace {

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// --- The documents ---------------------------------------------------------------------------

// 10,000 shapes in a 100 x 100 grid, shape i on layer i of 10,000; the last layer active.
QString layeredArchText() {
  ArchDoc d;
  QList<ArchLayer> layers;
  for (int i = 0; i < 10000; ++i) {
    ArchShape s;
    s.id = QStringLiteral("S%1").arg(i + 1);
    s.rect = geom::Rect::fromLTWH(10 + (i % 100) * 110.0, 10 + (i / 100) * 70.0, 60, 40);
    s.layerId = QStringLiteral("LY%1").arg(i + 1);
    s.text = QStringLiteral("服务 %1").arg(i + 1);
    d.shapes.append(s);
    layers.append(ArchLayer{s.layerId, QStringLiteral("图层 %1").arg(i + 1),
                            0xFF000000u | static_cast<quint32>(i * 2654435761u >> 8), true,
                            i % 7 == 0});
  }
  d.layers = layers;
  d.activeLayerId = layers.last().id;
  return d.encode();
}

// The 2,000-action chart with 20,000 phase zones of 0.027° each, every one overlapping the next.
Project zonedChart() {
  Project p = bench_charts::chart(2000);
  QList<PhaseZone> zones;
  for (int z = 0; z < 20000; ++z) {
    const double start = z * 360.0 / 20000;
    zones.append(PhaseZone{QStringLiteral("区 %1").arg(z + 1), start, start + 1.5 * 360.0 / 20000});
  }
  p.phaseZones = zones;
  return p;
}

// kind 0: 10,000 actions in lane 0, one after the other around the cycle, without dependencies;
// kind 1: 20,000 actions over 40 lanes, each depending on the one before, 3° each and short names;
// kind 2: 20,000 actions in a chain as a user draws them, names as long and arcs as wide (up to
// 59°) as a user's: the path a user's document takes (its labels are turned pictures).
Project largeChart(int kind) {
  if (kind == 2) return user_charts::chain(20000);
  const int n = kind == 0 ? 10000 : 20000;
  Project p = Project::demo();
  QList<Action> actions;
  actions.reserve(n);
  for (int i = 0; i < n; ++i) {
    Action a;
    a.id = QStringLiteral("A%1").arg(i + 1);
    a.name = QStringLiteral("动作 %1").arg(i + 1);
    a.stationId = p.stations.first().id;
    a.startAngle = std::fmod(i * 0.036 * (kind == 0 ? 1 : 0.5), 350.0);
    a.durationAngle = 3;
    a.layer = kind == 0 ? 0 : i % 40;
    if (kind == 1 && i > 0) {
      a.deps.append(Dependency{QStringLiteral("A%1").arg(i), a.id, DepType::fs, 0, 0});
    }
    actions.append(a);
  }
  return p.copyWith({.actions = ActionList{actions}});
}

// 10,000 rectangles on one spot.
ArchDoc stackedArch() {
  ArchDoc d;
  for (int i = 0; i < 10000; ++i) {
    ArchShape s;
    s.id = QStringLiteral("S%1").arg(i + 1);
    s.rect = geom::Rect::fromLTWH(400, 300, 176, 88);
    s.text = QStringLiteral("服务");
    d.shapes.append(s);
  }
  return d;
}

// --- The workspace ---------------------------------------------------------------------------

struct Workspace {
  AppController controller;
  QWidget window;
  ui::AppShell* shell;

  explicit Workspace(AppMode mode) {
    controller.setAppMode(mode);
    window.resize(1600, 1000);
    auto* layout = new QVBoxLayout(&window);
    shell = new ui::AppShell(controller, &window);
    layout->addWidget(shell);
    window.show();
    QCoreApplication::processEvents();
  }
  // The timing chart `kind` of largeChart shown in `view`, every frame painted.
  Workspace(int kind, ViewMode view) : Workspace(AppMode::sequence) {
    Project p = largeChart(kind);
    p.viewState.mode = view;
    controller.loadProject(p);
    settle();
  }
  // Every notification handled and every widget that asked for it painted.
  void settle() {
    QCoreApplication::processEvents();
    window.repaint();
  }
  QWidget* canvas() const { return shell->canvas(); }
  // Taps a second apart: two taps in a row are not a double tap.
  void tap(QPointF at) {
    QWidget* c = canvas();
    clock += 1000;
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, c->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      event.setTimestamp(clock + (type == QEvent::MouseButtonRelease ? 60 : 0));
      QApplication::sendEvent(c, &event);
    }
  }
  ulong clock = 0;
};

// --- Many layers -------------------------------------------------------------------------------

void BM_LayeredArchOpen(benchmark::State& state) {
  const QString text = layeredArchText();
  for (auto _ : state) {
    Workspace w(AppMode::architecture);
    w.controller.loadArchDoc(ArchDoc::decode(text), QStringLiteral("/tmp/layers.arch.json"));
    w.settle();
  }
  state.counters["peakMB"] = peakMegabytes();
}
BENCHMARK(BM_LayeredArchOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

void BM_LayeredArchRepaint(benchmark::State& state) {
  Workspace w(AppMode::architecture);
  w.controller.loadArchDoc(ArchDoc::decode(layeredArchText()), QStringLiteral("/tmp/l.arch.json"));
  w.settle();
  for (auto _ : state) w.canvas()->repaint();
}
BENCHMARK(BM_LayeredArchRepaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A tap on one shape, then on another: each selects, and the panels and the canvas show it.
void BM_LayeredArchTap(benchmark::State& state) {
  Workspace w(AppMode::architecture);
  w.controller.loadArchDoc(ArchDoc::decode(layeredArchText()), QStringLiteral("/tmp/l.arch.json"));
  w.settle();
  int i = 0;
  for (auto _ : state) {
    // S2 at (120, 10)-(180, 50), S3 at (230, 10)-(290, 50) at zoom 1 and no pan; S1's layer is
    // locked.
    w.tap(i++ % 2 == 0 ? QPointF(150, 30) : QPointF(260, 30));
    w.settle();
  }
  if (w.controller.archSelection().size() != 1) {
    state.SkipWithError(("the tap selected nothing on " +
                         std::string(w.canvas()->metaObject()->className()) + ", " +
                         std::to_string(w.controller.archSelection().size()))
                            .c_str());
  }
}
BENCHMARK(BM_LayeredArchTap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// --- Many phase zones --------------------------------------------------------------------------

void BM_ZonedFlowLayout(benchmark::State& state) {
  const Project p = zonedChart();
  int spans = 0, columns = 0;
  for (auto _ : state) {
    FlowLayout layout(p);
    spans = static_cast<int>(layout.phaseSpans().size());
    for (const FlowPhaseSpan& s : layout.phaseSpans()) columns = std::max(columns, s.column + 1);
  }
  state.counters["spans"] = spans;
  state.counters["columns"] = columns;
}
BENCHMARK(BM_ZonedFlowLayout)->Unit(benchmark::kMillisecond);

// A lane's slot count changed, and an action deleted with the Delete key, on the chart with
// 20,000 zones in the bar view: each a recorded edit every screen takes in, then the frame after.
void BM_ZonedLaneSlotChange(benchmark::State& state) {
  Workspace w(AppMode::sequence);
  Project p = zonedChart();
  p.viewState.mode = ViewMode::bar;
  w.controller.loadProject(p);
  w.settle();
  int i = 0;
  for (auto _ : state) {
    w.controller.setLaneSlots(3, 2 + (i++ % 2));
    w.settle();
  }
}
BENCHMARK(BM_ZonedLaneSlotChange)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ZonedDelete(benchmark::State& state) {
  Workspace w(AppMode::sequence);
  Project p = zonedChart();
  p.viewState.mode = ViewMode::bar;
  w.controller.loadProject(p);
  w.settle();
  for (auto _ : state) {
    state.PauseTiming();
    w.controller.select(QStringLiteral("A1000"));
    w.settle();
    state.ResumeTiming();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(w.shell, &press);
    w.settle();
    state.PauseTiming();
    w.controller.undo();
    w.settle();
    state.ResumeTiming();
  }
  if (w.controller.project().actions.size() != 2000) state.SkipWithError("the delete was not undone");
}
BENCHMARK(BM_ZonedDelete)->Unit(benchmark::kMillisecond)->UseRealTime();

// A recorded edit in the flowchart view: an action's start moves, the view lays out and paints.
void BM_ZonedFlowEdit(benchmark::State& state) {
  Workspace w(AppMode::sequence);
  Project p = zonedChart();
  p.viewState.mode = ViewMode::flow;
  w.controller.loadProject(p);
  w.settle();
  int i = 0;
  for (auto _ : state) {
    w.controller.setActionStart(QStringLiteral("A1000"), 100 + (i++ % 2) * 10);
    w.settle();
  }
}
BENCHMARK(BM_ZonedFlowEdit)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The flowchart PNG of that chart: how long the caller waits before it can go on, and the whole
// rendering to its bytes.
void BM_ZonedFlowPngCallerWaits(benchmark::State& state) {
  Project p = zonedChart();
  p.viewState.mode = ViewMode::flow;
  const CriticalPath critical = criticalPath(p.actions);
  for (auto _ : state) {
    QFuture<QByteArray> png =
        renderExportPng(critical.criticalIds, critical.criticalDeps, p, lightTokens);
    state.PauseTiming();
    png.waitForFinished();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ZonedFlowPngCallerWaits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ZonedFlowPngWhole(benchmark::State& state) {
  Project p = zonedChart();
  p.viewState.mode = ViewMode::flow;
  const CriticalPath critical = criticalPath(p.actions);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        renderExportPng(critical.criticalIds, critical.criticalDeps, p, lightTokens).result().size());
  }
}
BENCHMARK(BM_ZonedFlowPngWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// --- Large ordinary charts ---------------------------------------------------------------------

// Each iteration opens a chart with `open` into a workspace that is on the screen before the
// user opens it: making the process's first window (its fonts, its styles) is start-up, timed
// by the start-up benchmark, and closing the chart is not opening it, so both are left out. The
// first open's wall time alone, with nothing of the chart known yet, goes to "firstMs".
// With a third argument, the painting threads: 1, or 0 for the default count. "keyMs" is how long
// the window then takes to answer a key (Ctrl+A, which the timing chart takes and does nothing
// with) and paint the frame after it.
template <typename Open>
void opensIntoAWorkspace(benchmark::State& state, Open&& open) {
  static const int byDefault = render::paintThreads();
  if (state.range(2) >= 0) {
    render::setPaintThreads(state.range(2) == 0 ? byDefault : static_cast<int>(state.range(2)));
  }
  double first = -1;
  double key = -1;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<Workspace> w;
    w.emplace(AppMode::sequence);
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    if (!open(*w)) return;
    w->settle();
    if (first < 0) first = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    state.PauseTiming();
    if (key < 0) {
      QElapsedTimer keyClock;
      keyClock.start();
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
      QApplication::sendEvent(w->shell, &press);
      w->settle();
      key = static_cast<double>(keyClock.nsecsElapsed()) / 1e6;
    }
    w.reset();
    state.ResumeTiming();
  }
  state.counters["firstMs"] = first;
  state.counters["keyMs"] = key;
  state.counters["threads"] = render::paintThreads();
}

// Opening into the view given (0 bar, 1 circular, 2 flowchart) up to its first frame.
void BM_LargeChartFirstFrame(benchmark::State& state) {
  Project p = largeChart(static_cast<int>(state.range(1)));
  p.viewState.mode = static_cast<ViewMode>(state.range(0));
  opensIntoAWorkspace(state, [&](Workspace& w) {
    w.controller.loadProject(p);
    return true;
  });
}
BENCHMARK(BM_LargeChartFirstFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {1, 0}})
    ->ArgNames({"mode", "kind", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same charts opened from their files as the open command opens them: the file read and
// decoded, then shown, every frame painted.
void BM_LargeChartOpenFile(benchmark::State& state) {
  Project p = largeChart(static_cast<int>(state.range(1)));
  p.viewState.mode = static_cast<ViewMode>(state.range(0));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("chart.seq.json"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(p.encode(false).toUtf8()) < 0) {
      state.SkipWithError("the chart could not be written");
      return;
    }
  }
  opensIntoAWorkspace(state, [&](Workspace& w) {
    const OpenedDocument opened = openDocumentFile(QStringLiteral("sequence"), path);
    if (!opened.project) {
      state.SkipWithError("the chart did not open");
      return false;
    }
    w.controller.loadProject(*opened.project, {.dirty = false, .path = path});
    return true;
  });
}
BENCHMARK(BM_LargeChartOpenFile)
    ->ArgsProduct({{0, 1, 2}, {1, 2}, {-1}})
    ->ArgNames({"mode", "kind", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The selection moving between two actions, as a tap on each gives it, and the frame after.
void BM_LargeChartSelect(benchmark::State& state) {
  Workspace w(static_cast<int>(state.range(1)), static_cast<ViewMode>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    w.controller.select(i++ % 2 == 0 ? QStringLiteral("A5") : QStringLiteral("A6"));
    w.settle();
  }
}
BENCHMARK(BM_LargeChartSelect)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"mode", "kind"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// A tap on a bar in the bar view, then on another far from it, as a user selects them: the
// pointer events, the hit tests, the notification and the frames after.
void BM_LargeChartBarTap(benchmark::State& state) {
  Workspace w(static_cast<int>(state.range(0)), ViewMode::bar);
  // The middles of two bars far apart.
  QPointF points[2];
  {
    const Project& now = w.controller.project();
    const BarLayout layout(now, w.controller.canvasSize());
    const ViewState& v = now.viewState;
    const QString ids[2] = {QStringLiteral("A5"), QStringLiteral("A5000")};
    for (int k = 0; k < 2; ++k) {
      const geom::Point c = layout.rectFor(*now.actionById(ids[k])).center();
      points[k] = QPointF(v.panX + v.zoom * c.x, v.panY + v.zoom * c.y);
    }
  }
  const auto tap = [&](QPointF at) {
    w.tap(at);
    w.settle();
  };
  // What each selects: two actions, or the figure is not of a selection that moves.
  std::optional<QString> selects[2];
  for (int k = 0; k < 2; ++k) {
    tap(points[k]);
    selects[k] = w.controller.selectedId();
  }
  if (!selects[0] || !selects[1] || selects[0] == selects[1]) {
    state.SkipWithError("the two taps do not select two actions");
    return;
  }
  int i = 0;
  for (auto _ : state) tap(points[i++ % 2]);
  if (w.controller.selectedId() != selects[(i + 1) % 2]) {
    state.SkipWithError("the last tap did not select its action");
  }
}
BENCHMARK(BM_LargeChartBarTap)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("kind")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// One step of a bar dragged through the real workspace, from the pointer event to the frame after
// it painted, on a chart of `actions` actions as a user draws them: every step is a recorded edit
// that every screen takes in. The painting threads: 1, or 0 for the default count.
void BM_BarDragStepFrame(benchmark::State& state) {
  static const int byDefault = render::paintThreads();
  render::setPaintThreads(state.range(1) == 0 ? byDefault : static_cast<int>(state.range(1)));
  Workspace w(AppMode::sequence);
  w.controller.loadProject(user_charts::chain(static_cast<int>(state.range(0)), ViewMode::bar));
  w.settle();
  const Project& now = w.controller.project();
  const BarLayout layout(now, w.controller.canvasSize());
  const ViewState& v = now.viewState;
  const Action& dragged = now.actions.at(now.actions.size() / 2);
  const geom::Point c = layout.rectFor(dragged).center();
  const QPointF from(v.panX + v.zoom * c.x, v.panY + v.zoom * c.y);
  QWidget* canvas = w.canvas();
  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
    w.clock += 16;
    event.setTimestamp(w.clock);
    QApplication::sendEvent(canvas, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(QEvent::MouseMove, from + QPointF(20, 0), Qt::LeftButton);
  w.settle();
  const qsizetype stepsBefore = w.controller.undoStack().size();
  int i = 0;
  for (auto _ : state) {
    // Back and forth, so every step changes the start angle.
    send(QEvent::MouseMove, from + QPointF((i++ % 2) ? 12 : 28, 0), Qt::LeftButton);
    w.settle();
  }
  send(QEvent::MouseButtonRelease, from, Qt::NoButton);
  if (w.controller.undoStack().size() <= stepsBefore) state.SkipWithError("the bar did not move");
  state.counters["threads"] = render::paintThreads();
}
BENCHMARK(BM_BarDragStepFrame)
    ->ArgsProduct({{2, 300}, {1, 0}})
    ->ArgNames({"actions", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same in the circular view through the canvas, as a user taps: the press and release go
// through the gestures and the hit test to the selection, then the frame after.
void BM_LargeChartCircularTap(benchmark::State& state) {
  Workspace w(static_cast<int>(state.range(0)), ViewMode::circular);
  const Project& shown = w.controller.project();
  const CircularLayout layout(shown, w.controller.canvasSize());
  std::vector<QPointF> taps;
  for (const QString& id : {QStringLiteral("A5"), QStringLiteral("A6")}) {
    const Action& a = *shown.actionById(id);
    const geom::Point at = polar(layout.center(), layout.radiusFor(a.layer, layout.slotOf(a)),
                                 a.startAngle + a.durationAngle / 2);
    const ViewState& v = shown.viewState;
    taps.emplace_back(at.x * v.zoom + v.panX, at.y * v.zoom + v.panY);
  }
  int i = 0;
  QStringList before;
  for (auto _ : state) {
    w.tap(taps[static_cast<size_t>(i++ % 2)]);
    w.settle();
    const QStringList now = w.controller.project().viewState.selectedIds;
    if (now.isEmpty() || now == before) state.SkipWithError("the tap selected nothing new");
    before = now;
  }
}
BENCHMARK(BM_LargeChartCircularTap)
    ->ArgNames({"kind"})
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// A tap on a dependency of the circular view, alternately on two of those between far lanes
// (their arcs run outside every ring), and the frame after.
void BM_LargeChartCircularDepTap(benchmark::State& state) {
  Workspace w(1, ViewMode::circular);
  const Project& shown = w.controller.project();
  const CircularLayout layout(shown, w.controller.canvasSize());
  const ViewState& v = shown.viewState;
  std::vector<QPointF> taps;
  for (const ArcDepRoute& r : buildArcDepRoutes(shown, layout)) {
    if (r.radial || r.rRoute < layout.rMax() + 20 || std::abs(r.a1 - r.a0) > 90) continue;
    const geom::Point at = polar(layout.center(), r.rRoute, (r.a0 + r.a1) / 2);
    taps.emplace_back(at.x * v.zoom + v.panX, at.y * v.zoom + v.panY);
    if (taps.size() == 2) break;
  }
  int i = 0;
  for (auto _ : state) {
    w.tap(taps[static_cast<size_t>(i++ % 2)]);
    w.settle();
  }
}
BENCHMARK(BM_LargeChartCircularDepTap)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The one edit the flowchart view makes itself: a dependency's route dragged to a new offset (a
// recorded step), on the 20,000-action chain, and the frame after.
void BM_LargeChartFlowRouteEdit(benchmark::State& state) {
  Workspace w(1, ViewMode::flow);
  int i = 0;
  for (auto _ : state) {
    w.controller.setDependencyOffset(QStringLiteral("A1"), QStringLiteral("A2"),
                                     QStringLiteral("调整依赖走线"), 10 + (i++ % 2) * 10);
    w.settle();
  }
}
BENCHMARK(BM_LargeChartFlowRouteEdit)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// --- The architecture PNG ----------------------------------------------------------------------

// The architecture canvas with 10,000 shapes stacked on one spot: repainted whole (a pan by a
// fraction of a pixel, so that nothing kept can be moved instead), the frame the user waits for.
void BM_StackedArchRepaint(benchmark::State& state) {
  Workspace w(AppMode::architecture);
  w.controller.loadArchDoc(stackedArch(), QStringLiteral("/tmp/stacked.arch.json"));
  w.settle();
  int i = 0;
  for (auto _ : state) {
    const ArchDoc& d = w.controller.project().arch;
    w.controller.archSetView((i++ % 2) ? 0.5 : 0.0, d.panY);
    w.settle();
  }
}
BENCHMARK(BM_StackedArchRepaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// How long the caller (the window's thread) waits before it can go on; the rendering may go on.
void BM_StackedArchPngCallerWaits(benchmark::State& state) {
  const ArchDoc d = stackedArch();
  for (auto _ : state) {
    QFuture<QByteArray> png = renderArchPng(lightTokens, d, QStringLiteral("堆叠"));
    state.PauseTiming();
    png.waitForFinished();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StackedArchPngCallerWaits)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The whole rendering, to its bytes.
void BM_StackedArchPngWhole(benchmark::State& state) {
  const ArchDoc d = stackedArch();
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderArchPng(lightTokens, d, QStringLiteral("堆叠")).result().size());
  }
}
BENCHMARK(BM_StackedArchPngWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
