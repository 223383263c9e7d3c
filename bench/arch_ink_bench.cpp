// One pen release and one batch step on 200-point strokes in a busy document (and on strokes of
// thousands of points): recognition, symbol matching and the controller's commit, with the 99th
// percentile of each case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <numbers>
#include <optional>
#include <vector>

#include "arch/arch_ink.h"
#include "ink_generator.h"
#include "state/app_controller.h"

namespace {

using Clock = std::chrono::steady_clock;
using ink::InkDrawing;

constexpr qint64 kNow = 1'800'000'000'000;

// A wobbly box of exactly n points, which reads as a rectangle.
ArchPoints wobblyBox(int n, double x, double y) {
  ArchPoints pts;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * std::numbers::pi * i / (n - 1);
    const double c = std::cos(t), s = std::sin(t);
    pts.append({x + std::copysign(std::pow(std::abs(c), 0.2), c) * 90 + 1.2 * std::sin(7 * t),
                y + std::copysign(std::pow(std::abs(s), 0.2), s) * 55 + 1.2 * std::cos(5 * t)});
  }
  return pts;
}

// A looping scribble of n points, which reads as nothing and matches no symbol.
ArchPoints scribble(int n, double x, double y) {
  ArchPoints pts;
  for (int i = 0; i < n; ++i) {
    const double t = 10 * std::numbers::pi * i / (n - 1);
    pts.append({x + 9 * t + 25 * std::cos(1.7 * t), y + 30 * std::sin(t) * std::cos(0.3 * t)});
  }
  return pts;
}

// A vertical lead of n points, which reads as a line.
ArchPoints lead(int n, double x, double y) {
  ArchPoints pts;
  for (int i = 0; i < n; ++i) pts.append({x + 0.3 * std::sin(i), y + 60.0 * i / (n - 1)});
  return pts;
}

// Scratching out across a band 200 wide, creeping down: `legs` hairpin legs of 6 points each.
ArchPoints longZigzag(int legs, double x, double y) {
  ArchPoints pts;
  for (int leg = 0; leg < legs; ++leg)
    for (int k = 0; k < 6; ++k)
      pts.append({x + (leg % 2 ? 5 - k : k) * 40.0, y + 3.0 * leg + 0.5 * k});
  return pts;
}

// A circle gone round once by a trembling pen: n points, each more than 0.6 from the last.
ArchPoints tremblingCircle(int n, double x, double y) {
  ArchPoints pts;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * std::numbers::pi * i / (n - 1);
    const double r = 120 + (i % 2 ? 0.4 : -0.4);
    pts.append({x + r * std::cos(t), y + r * std::sin(t)});
  }
  return pts;
}

// A drawing of 200 shapes, 60 ink strokes and 120 connectors.
ArchDoc busyDocument() {
  ArchDoc d;
  for (int i = 0; i < 200; ++i) {
    ArchShape s;
    s.id = QStringLiteral("S%1").arg(i + 1);
    s.rect = geom::Rect::fromLTWH(20 + (i % 20) * 55, 20 + (i / 20) * 80, 40, 30);
    s.layerId = QStringLiteral("L0");
    d.shapes.append(s);
  }
  for (int i = 0; i < 60; ++i) {
    ArchStroke k;
    k.id = QStringLiteral("K%1").arg(i + 1);
    k.pts = scribble(80, 30 + (i % 10) * 100, 700 + (i / 10) * 20);
    k.layerId = QStringLiteral("L0");
    d.strokes.append(k);
  }
  for (int i = 0; i < 120; ++i) {
    ArchConnector c;
    c.id = QStringLiteral("C%1").arg(i + 1);
    c.fromId = QStringLiteral("S%1").arg(i + 1);
    c.toId = QStringLiteral("S%1").arg(i + 21);
    c.layerId = QStringLiteral("L0");
    d.connectors.append(c);
  }
  return d;
}

void reportPercentile(benchmark::State& state, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return;
  const size_t at = std::min(ms.size() - 1, static_cast<size_t>(std::ceil(0.99 * ms.size())) - 1);
  state.counters["p99_ms"] = ms[at];
  state.counters["max_ms"] = ms.back();
}

// The controller's own steps for a pen release.
void play(AppController& c, const ArchInkDecision& d) {
  for (const ArchInkStep& s : d.steps) {
    switch (s.kind) {
      case ArchInkStep::Kind::keepInk:
        c.addArchStroke(s.ink);
        break;
      case ArchInkStep::Kind::status:
        c.setStatus(s.status);
        break;
      case ArchInkStep::Kind::convert:
        c.commitArchConversion(s.conversion.shape, s.conversion.removeIds, true);
        break;
    }
  }
}

enum class PenCase {
  rectangle,
  scribbleWithEveryMemory,
  leadCompletingInk,
  longestLookBack,
  longZigzag,
  longClosedStroke,
};

void BM_PenRelease(benchmark::State& state) {
  const auto which = static_cast<PenCase>(state.range(0));
  const ArchDoc base = busyDocument();
  ArchPoints stroke;
  ArchInkMemory memory;
  switch (which) {
    case PenCase::rectangle:
      stroke = wobblyBox(200, 600, 400);
      state.SetLabel("rectangle, 200 points");
      break;
    case PenCase::scribbleWithEveryMemory:
      // The upgrade, the symbol alone and the pairing are all tried before it stays ink.
      stroke = scribble(200, 300, 500);
      memory.lastConvShapeId = QStringLiteral("S5");
      memory.lastConvInk = wobblyBox(200, 200, 100);
      memory.lastConvTime = kNow - 1000;
      memory.pendingInkId = QStringLiteral("K3");
      memory.pendingInkTime = kNow - 2000;
      state.SetLabel("scribble, 200 points, every memory set");
      break;
    case PenCase::leadCompletingInk:
      stroke = lead(200, 320, 520);
      memory.pendingInkId = QStringLiteral("K3");
      memory.pendingInkTime = kNow - 2000;
      state.SetLabel("a line tried with pending ink, 200 points");
      break;
    case PenCase::longestLookBack:
      // As many recent pieces as a release looks back on, all near it and in time, none of
      // them completing a symbol: the matcher runs once for each.
      stroke = scribble(200, 30, 700);
      for (qsizetype i = 0; i < kArchLookBackPieces; ++i) {
        const ArchStroke& k = base.strokes[i];
        memory.recent.append(ArchInkPiece{k.id, false, {k.pts}, kNow - 1000 * (5 - i)});
      }
      memory.pendingInkId = memory.recent.last().id;
      memory.pendingInkTime = memory.recent.last().time;
      state.SetLabel("a scribble looking back on every recent piece, 200 points");
      break;
    case PenCase::longZigzag:
      stroke = longZigzag(500, 300, 300);
      memory.pendingInkId = QStringLiteral("K3");
      memory.pendingInkTime = kNow - 2000;
      state.SetLabel("scratching out, 3000 points");
      break;
    case PenCase::longClosedStroke:
      stroke = tremblingCircle(50000, 600, 400);
      state.SetLabel("a trembling circle, 50,000 points");
      break;
  }

  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    AppController c;
    c.loadArchDoc(base, QStringLiteral("/b/bench.arch.json"));
    state.ResumeTiming();
    const auto t0 = Clock::now();
    const ArchInkDecision d = archCommitInk(c.project().arch, stroke, kNow, {}, {}, memory);
    play(c, d);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(c.project().arch.shapes.size());
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  reportPercentile(state, ms);
}
BENCHMARK(BM_PenRelease)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// A hand-drawn symbol of five strokes, as a pointing device delivers it, drawn live into the busy
// document just after two wires that end on its leads: the first four strokes are played as the
// editor plays them (conversions committed after their animation), and the fifth, which
// completes the symbol, is the release measured. Its look-back holds all six pieces, so the
// matcher runs on seven strokes, then six, then the five that make the symbol (each fitting the
// symbols whose outline comes close). The drawings are the first three of each library symbol
// from one seed that are drawn in five strokes and come out right.
struct LiveScene {
  ArchDoc doc;
  ArchInkMemory memory;
  QList<ArchConversion> running;
  ArchPoints last;
  qint64 now = kNow;
  QString symbolId, how;
};

std::optional<LiveScene> handDrawnScene(const InkDrawing& d) {
  const QList<ArchPoints>& strokes = d.sample.strokes;
  if (strokes.size() != 5) return std::nullopt;
  LiveScene s;
  s.doc = busyDocument();
  s.doc.zoom = d.zoom;
  s.doc.gridSnap = false;
  // The drawing moved to an empty part of the document, below the scribbles.
  ArchPoints all;
  for (const ArchPoints& p : strokes) all += p;
  const geom::Rect box = arch::_ptsBounds(all);
  const geom::Offset to = geom::Point{600, 1200} - box.center();
  auto moved = [&](const ArchPoints& p) {
    ArchPoints out;
    for (const geom::Point& q : p) out.append(q + to);
    return out;
  };
  // Two wires, one onto the top of the drawing and one onto its bottom, drawn just before it.
  const geom::Rect b = arch::_ptsBounds(moved(all));
  auto wire = [&](double y0, double y1) {
    ArchPoints w;
    for (int i = 0; i <= 40; ++i)
      w.append({b.center().x + 0.4 * std::sin(i), y0 + (y1 - y0) * i / 40});
    return w;
  };
  QList<ArchPoints> played{wire(b.top - 120, b.top), wire(b.bottom + 120, b.bottom)};
  QList<qint64> gaps{0, 600};
  for (qsizetype i = 0; i < strokes.size(); ++i) {
    played.append(moved(strokes[i]));
    gaps.append(i ? d.gapsMs.value(i) : 700);
  }
  auto commitDue = [&](double at) {
    const ArchDueConversions split = archDueConversions(s.running, at);
    s.running = split.running;
    for (const ArchConversion& c : split.due)
      s.doc = s.doc.replaceShape(c.shape).removeIds(c.removeIds);
  };
  for (qsizetype i = 0; i + 1 < played.size(); ++i) {
    s.now += gaps[i];
    commitDue(double(s.now));
    QSet<QString> ids;
    for (const ArchConversion& c : s.running) ids.insert(c.shape.id);
    const ArchInkDecision r = archCommitInk(s.doc, played[i], s.now, {}, ids, s.memory);
    s.memory = r.memory;
    for (const ArchInkStep& step : r.steps) {
      if (step.kind == ArchInkStep::Kind::keepInk) s.doc.strokes.append(step.ink);
      if (step.kind == ArchInkStep::Kind::convert) s.running.append(step.conversion);
    }
  }
  s.now += gaps.last();
  commitDue(double(s.now));
  s.last = played.last();
  s.symbolId = d.sample.symbolId;
  s.how = d.sample.how;
  return s;
}

// Whether the measured release makes the drawing's symbol out of all five strokes.
bool completesSymbol(const LiveScene& s) {
  QSet<QString> ids;
  for (const ArchConversion& c : s.running) ids.insert(c.shape.id);
  const ArchInkDecision r = archCommitInk(s.doc, s.last, s.now, {}, ids, s.memory);
  for (const ArchInkStep& step : r.steps)
    if (step.kind == ArchInkStep::Kind::convert &&
        step.conversion.shape.type == ArchShapeType::symbol &&
        step.conversion.shape.symbolId == s.symbolId &&
        s.memory.recent.size() == kArchLookBackPieces)
      return true;
  return false;
}

QList<LiveScene> handDrawnScenes() {
  ink::InkGenerator gen(20261217);
  QList<LiveScene> out;
  QHash<QString, int> seen;
  for (int round = 0; round < 80; ++round) {
    for (const LibSymbol& sym : SymbolCache::all()) {
      if (seen.value(sym.id) >= 3) continue;
      const auto s = handDrawnScene(gen.handDrawn(sym));
      if (!s || !completesSymbol(*s)) continue;
      ++seen[sym.id];
      out.append(*s);
    }
  }
  return out;
}

void BM_PenReleaseCompletingHandDrawnSymbol(benchmark::State& state) {
  static const QList<LiveScene> scenes = handDrawnScenes();
  if (scenes.isEmpty()) {
    state.SkipWithError("no hand-drawn scene");
    return;
  }
  QStringList names;
  for (const LiveScene& s : scenes) names.append(s.symbolId);
  state.SetLabel(
      QStringLiteral("%1 symbols: %2").arg(scenes.size()).arg(names.join(' ')).toStdString());
  std::vector<double> ms;
  qsizetype at = 0;
  for (auto _ : state) {
    const LiveScene& s = scenes[at++ % scenes.size()];
    state.PauseTiming();
    AppController c;
    c.loadArchDoc(s.doc, QStringLiteral("/b/bench.arch.json"));
    QSet<QString> ids;
    for (const ArchConversion& k : s.running) ids.insert(k.shape.id);
    state.ResumeTiming();
    const auto t0 = Clock::now();
    const ArchInkDecision d = archCommitInk(c.project().arch, s.last, s.now, {}, ids, s.memory);
    play(c, d);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(c.project().arch.shapes.size());
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  reportPercentile(state, ms);
}
BENCHMARK(BM_PenReleaseCompletingHandDrawnSymbol)->Unit(benchmark::kMillisecond);

// Every pen release of hand-drawn symbols played live, one drawing after another into the busy
// document, as the editor plays them: the 99th percentile over all of them (wall and thread CPU
// time of archCommitInk), the releases that complete a symbol of four to six strokes included.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

void BM_HandDrawnLiveReleases(benchmark::State& state) {
  static const QList<InkDrawing> drawings = [] {
    ink::InkGenerator gen(4242);
    QList<InkDrawing> out;
    for (int round = 0; round < 4; ++round)
      for (const LibSymbol& sym : SymbolCache::all()) out.append(gen.handDrawn(sym));
    return out;
  }();
  const ArchDoc base = busyDocument();
  std::vector<double> ms, cpu;
  qsizetype at = 0;
  for (auto _ : state) {
    const InkDrawing& d = drawings[at++ % drawings.size()];
    state.PauseTiming();
    ArchDoc doc = base;
    doc.zoom = d.zoom;
    doc.gridSnap = false;
    ArchInkMemory memory;
    QList<ArchConversion> running;
    qint64 now = kNow;
    ArchPoints all;
    for (const ArchPoints& p : d.sample.strokes) all += p;
    const geom::Offset to = geom::Point{600, 1200} - arch::_ptsBounds(all).center();
    state.ResumeTiming();
    for (qsizetype i = 0; i < d.sample.strokes.size(); ++i) {
      state.PauseTiming();
      now += d.gapsMs.value(i);
      const ArchDueConversions split = archDueConversions(running, double(now));
      running = split.running;
      for (const ArchConversion& c : split.due)
        doc = doc.replaceShape(c.shape).removeIds(c.removeIds);
      QSet<QString> ids;
      for (const ArchConversion& c : running) ids.insert(c.shape.id);
      ArchPoints stroke;
      for (const geom::Point& q : d.sample.strokes[i]) stroke.append(q + to);
      state.ResumeTiming();
      const double c0 = threadCpuMs();
      const auto t0 = Clock::now();
      const ArchInkDecision r = archCommitInk(doc, stroke, now, {}, ids, memory);
      const auto t1 = Clock::now();
      cpu.push_back(threadCpuMs() - c0);
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      state.PauseTiming();
      memory = r.memory;
      for (const ArchInkStep& step : r.steps) {
        if (step.kind == ArchInkStep::Kind::keepInk) doc.strokes.append(step.ink);
        if (step.kind == ArchInkStep::Kind::convert) running.append(step.conversion);
      }
      state.ResumeTiming();
    }
  }
  reportPercentile(state, ms);
  std::sort(cpu.begin(), cpu.end());
  if (!cpu.empty()) {
    state.counters["cpu_p99_ms"] =
        cpu[std::min(cpu.size() - 1, static_cast<size_t>(std::ceil(0.99 * cpu.size())) - 1)];
    state.counters["releases"] = double(cpu.size());
  }
  state.SetLabel("every live pen release of 56 hand-drawn symbols");
}
BENCHMARK(BM_HandDrawnLiveReleases)->Unit(benchmark::kMillisecond);

// One step of a batch run whose held stroke is tried with the next: the symbol alone, the pair
// and the two-stroke join, then the commit without an undo step. With the strokes after it near
// enough, it is also tried with each group of them (1). A row of such strokes that all convert
// to nothing, played to its end (2): a step looks at one stroke only, so the slowest step is
// what counts (p99_ms, max_ms), and row_ms is the whole row, which one step once took.
void BM_BatchStep(benchmark::State& state) {
  ArchDoc base = busyDocument();
  base.strokes[0].pts = scribble(200, 300, 500);
  base.strokes[1].pts = scribble(200, 700, 500);
  // (3): the held stroke and the next are a long scratching out and a trembling circle, as a
  // file may keep them.
  if (state.range(0) == 3) {
    base.strokes[0].pts = longZigzag(500, 300, 300);
    base.strokes[1].pts = tremblingCircle(50000, 700, 500);
  }
  std::vector<double> ms;
  std::vector<double> rows;
  for (auto _ : state) {
    state.PauseTiming();
    AppController c;
    c.loadArchDoc(base, QStringLiteral("/b/bench.arch.json"));
    ArchBatchRun run = archStartBatch(c.project().arch, 1);
    run.ids = {QStringLiteral("K1"), QStringLiteral("K2")};
    if (state.range(0) == 1 || state.range(0) == 2)
      for (int i = 3; i <= 2 + kArchLookBackPieces; ++i)
        run.ids.append(QStringLiteral("K%1").arg(i));
    // K1 is held already, K2 is next.
    run.next = 1;
    run.held = ArchBatchRun::Held{QStringLiteral("K1"), base.strokes[0].pts, std::nullopt};
    state.ResumeTiming();
    double row = 0;
    for (;;) {
      const auto t0 = Clock::now();
      const ArchBatchStep step = archBatchStep(run, c.project().arch, 1, kNow, 0xFF4CC9F0, {});
      if (step.conversion)
        c.commitArchConversion(step.conversion->shape, step.conversion->removeIds, false);
      const auto t1 = Clock::now();
      benchmark::DoNotOptimize(step.run.next);
      run = step.run;
      const double took = std::chrono::duration<double, std::milli>(t1 - t0).count();
      ms.push_back(took);
      row += took;
      if (state.range(0) < 2 || (!step.goOn && !step.conversion)) break;
    }
    rows.push_back(row);
  }
  reportPercentile(state, ms);
  if (state.range(0) == 2) state.counters["row_ms"] = *std::max_element(rows.begin(), rows.end());
}
BENCHMARK(BM_BatchStep)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
