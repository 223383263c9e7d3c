// The pen-up decision, the batch run over kept ink, and the sizing and grid placement of the
// shapes they make.
#include "arch/arch_ink.h"

#include <algorithm>
#include <cmath>

#include "arch/arch_snap.h"
#include "arch/arch_symbol_recognizer.h"

using geom::Point;
using geom::Rect;

namespace {

const QList<LibSymbol>& library(const QList<LibSymbol>* symbols) {
  return symbols ? *symbols : SymbolCache::all();
}

std::optional<LibSymbol> matchSymbol(const QList<ArchPoints>& strokes,
                                     const QList<LibSymbol>& symbols) {
  auto m = recognizeArchSymbol(strokes, symbols);
  if (!m) return std::nullopt;
  return std::move(m->symbol);
}

// Whole seconds, truncated: a stroke 10.9 s after the other still pairs with it.
bool withinPairing(qint64 since, qint64 now) { return (now - since) / 1000 <= kArchPairingSeconds; }

bool isOpenType(ArchShapeType t) {
  return t == ArchShapeType::line || t == ArchShapeType::polyline || t == ArchShapeType::curve;
}

// The recognised shape as it enters the document: pen colour, then onto the grid.
ArchShape shapeFrom(const ArchDoc& doc, const ArchRecognition& r, ArchColor color,
                    const QString& id) {
  return arch::_snapShapeToGrid(doc, archShapeFromRecognition(r, color, id));
}

}  // namespace

namespace arch {

Rect _ptsBounds(const ArchPoints& points) {
  if (points.isEmpty()) return Rect::zero();
  Rect r = Rect::fromLTRB(points[0].x, points[0].y, points[0].x, points[0].y);
  for (const Point& p : points) {
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  return r;
}

ArchShape _symbolShapeFor(const LibSymbol& symbol, const Rect& drawn, ArchColor color,
                          const QString& id) {
  const Rect natural = symbolNaturalBounds(symbol);
  const double nw = natural.width(), nh = natural.height();
  const double dh = drawn.height();
  double w = std::max(drawn.width(), 24.0);
  double h = nw > 0 ? nh * w / nw : w;
  // A drawing taller than the symbol's ratio gives is covered in height instead.
  if (dh > h) {
    if (nh > 0) w = nw * dh / nh;
    h = dh;
  }
  ArchShape s;
  s.id = id;
  s.type = ArchShapeType::symbol;
  s.rect = Rect::fromCenter(drawn.center(), w, h);
  s.fill = (color & 0x00FFFFFFu) | 0x26000000u;
  s.stroke = color;
  s.strokeWidth = 1.8;
  s.symbolId = symbol.id;
  return s;
}

ArchShape _snapShapeToGrid(const ArchDoc& doc, const ArchShape& shape) {
  if (!doc.gridSnap || isOpenType(shape.type)) return shape;
  const Point corner = shape.rect.topLeft();
  const Point snapped = archSnapPoint(doc, corner);
  if (snapped == corner) return shape;
  ArchShape moved = shape;
  moved.rect = shape.rect.shift(snapped - corner);
  return moved;
}

double _inkLength(const ArchPoints& points) {
  double length = 0;
  for (qsizetype i = 1; i < points.size(); ++i) {
    const geom::Offset d = points[i] - points[i - 1];
    length += std::hypot(d.x, d.y);
  }
  return length;
}

}  // namespace arch

QString archConversionShapeId(const ArchDoc& doc, const QSet<QString>& runningShapeIds) {
  QStringList taken = doc.allIds();
  taken.reserve(taken.size() + runningShapeIds.size());
  for (const QString& id : runningShapeIds) taken.append(id);
  return archNewId(QStringLiteral("S"), taken);
}

ArchInkDecision archCommitInk(const ArchDoc& doc, const ArchPoints& points, qint64 nowMs,
                              const ArchInkOptions& options, const QSet<QString>& runningShapeIds,
                              const ArchInkMemory& memory) {
  ArchInkDecision out{memory, {}};
  ArchInkMemory& m = out.memory;
  const QList<LibSymbol>& symbols = library(options.symbols);
  const ArchPoints& p = points;

  // The floor is measured on the screen: a zoomed-in stroke is small in world units but was a
  // deliberate movement of the hand.
  const double zoom = std::isfinite(doc.zoom) && doc.zoom > 0 ? doc.zoom : 1.0;
  if (p.size() < kArchMinStrokePoints || arch::_inkLength(p) < kArchMinStrokePixels / zoom)
    return out;

  auto keepInk = [&]() {
    ArchStroke k;
    k.id = archNewId(QStringLiteral("K"), doc.allIds());
    k.pts = p;
    k.color = options.color;
    k.width = kArchInkWidth;
    ArchInkStep step;
    step.kind = ArchInkStep::Kind::keepInk;
    step.ink = k;
    out.steps.append(step);
    return k.id;
  };
  auto newShapeId = [&] { return archConversionShapeId(doc, runningShapeIds); };
  auto startConversion = [&](const ArchShape& shape, const QSet<QString>& removeIds) {
    m.lastConvShapeId = shape.id;
    m.lastConvInk = p;
    m.lastConvTime = nowMs;
    ArchInkStep step;
    step.kind = ArchInkStep::Kind::convert;
    step.conversion =
        ArchConversion{p, shape, static_cast<double>(nowMs), /*undo=*/true, removeIds};
    out.steps.append(step);
  };
  auto clearPending = [&] {
    m.pendingInkId.reset();
    m.pendingInkTime.reset();
  };

  if (!options.autoRecognize) {
    keepInk();
    ArchInkStep step;
    step.kind = ArchInkStep::Kind::status;
    step.status = QStringLiteral("墨迹已保留（") + QString::number(doc.strokes.size() + 1) +
                  QStringLiteral(" 笔待识别）· 点顶部「识别」确认");
    out.steps.append(step);
    return out;
  }

  // A second stroke soon after a conversion may turn that shape into a symbol.
  if (memory.lastConvShapeId && memory.lastConvTime &&
      nowMs - *memory.lastConvTime <= kArchSymbolUpgradeMs) {
    if (const ArchShape* last = doc.shapeById(*memory.lastConvShapeId)) {
      if (const auto symbol = matchSymbol({memory.lastConvInk, p}, symbols)) {
        const Rect box = last->rect.expandToInclude(arch::_ptsBounds(p));
        startConversion(arch::_symbolShapeFor(*symbol, box, options.color, newShapeId()),
                        {*memory.lastConvShapeId});
        return out;
      }
    }
  }

  // The ink left unrecognised just before, when it may still pair with this stroke.
  const ArchStroke* pending = nullptr;
  if (memory.pendingInkId && memory.pendingInkTime && withinPairing(*memory.pendingInkTime, nowMs))
    pending = doc.strokeById(*memory.pendingInkId);

  if (const auto r = recognizeArchStroke(p)) {
    // Many two-stroke symbols have a second stroke that reads as a line or a curve by itself
    // (a push button's bar, a resistor's lead); taken alone it would never reach the symbol.
    if (pending) {
      if (const auto symbol = matchSymbol({pending->pts, p}, symbols)) {
        const QString pendingId = pending->id;
        clearPending();
        startConversion(
            arch::_symbolShapeFor(*symbol, arch::_ptsBounds(p), options.color, newShapeId()),
            {pendingId});
        return out;
      }
    }
    clearPending();

    if (memory.lastShapeId && memory.lastShapeRecognition && memory.lastShapeTime &&
        withinPairing(*memory.lastShapeTime, nowMs) && doc.shapeById(*memory.lastShapeId)) {
      auto cylinder = archCylinderFromRecognitions(*memory.lastShapeRecognition, *r);
      if (!cylinder) cylinder = archCylinderFromRecognitions(*r, *memory.lastShapeRecognition);
      if (cylinder) {
        const QString bodyId = *memory.lastShapeId;
        startConversion(shapeFrom(doc, *cylinder, options.color, newShapeId()), {bodyId});
        m.lastShapeId.reset();
        m.lastShapeRecognition.reset();
        m.lastShapeTime.reset();
        return out;
      }
    }

    const ArchShape s = shapeFrom(doc, *r, options.color, newShapeId());
    startConversion(s, {});
    m.lastShapeId = s.id;
    m.lastShapeRecognition = *r;
    m.lastShapeTime = nowMs;
    return out;
  }

  // Not recognised by itself: the ink stays, as its own undo step, unless it completes a symbol
  // or a two-stroke shape.
  const QString k = keepInk();
  if (const auto symbol = matchSymbol({p}, symbols)) {
    startConversion(
        arch::_symbolShapeFor(*symbol, arch::_ptsBounds(p), options.color, newShapeId()), {k});
    clearPending();
    return out;
  }
  if (pending) {
    const QString pendingId = pending->id;
    if (const auto symbol = matchSymbol({pending->pts, p}, symbols)) {
      startConversion(
          arch::_symbolShapeFor(*symbol, arch::_ptsBounds(p), options.color, newShapeId()),
          {pendingId, k});
      clearPending();
      return out;
    }
    const auto joined = recognizeArchStrokes({pending->pts, p});
    if (joined && joined->type != ArchShapeType::line) {
      startConversion(shapeFrom(doc, *joined, options.color, newShapeId()), {pendingId, k});
      clearPending();
      return out;
    }
  }
  m.pendingInkId = k;
  m.pendingInkTime = nowMs;
  return out;
}

ArchDueConversions archDueConversions(const QList<ArchConversion>& conversions, double nowMs) {
  ArchDueConversions out;
  for (const ArchConversion& c : conversions) {
    (archConversionProgress(c, nowMs) >= 1 ? out.due : out.running).append(c);
  }
  return out;
}

double archConversionProgress(const ArchConversion& conversion, double nowMs) {
  const double t = (nowMs - conversion.startMs) / kArchConversionMs;
  if (!(t > 0)) return 0;  // NaN too
  return std::min(t, 1.0);
}

// --- the batch run -------------------------------------------------------------------------------

ArchBatchRun archStartBatch(const ArchDoc& doc, qint64 tick) {
  ArchBatchRun run;
  run.tick = tick;
  run.ids.reserve(doc.strokes.size());
  for (const ArchStroke& s : doc.strokes) run.ids.append(s.id);
  return run;
}

ArchBatchStep archBatchStep(const ArchBatchRun& run, const ArchDoc& doc, qint64 currentTick,
                            qint64 nowMs, ArchColor color, const QSet<QString>& runningShapeIds,
                            const QList<LibSymbol>* symbolList) {
  ArchBatchStep out{run, std::nullopt};
  ArchBatchRun& r = out.run;
  const QList<LibSymbol>& symbols = library(symbolList);
  using Queued = ArchBatchRun::Queued;

  // The shape id is made when the conversion starts, so that it skips every conversion started
  // before it, the ones of pen strokes drawn during the pause included.
  auto start = [&](const Queued& q) {
    ArchShape shape = q.shape;
    shape.id = archConversionShapeId(doc, runningShapeIds);
    out.conversion = ArchConversion{q.points, shape, static_cast<double>(nowMs),
                                    /*undo=*/false, q.removeIds};
    return out;
  };
  // Ink erased during a pause is not brought back as a shape.
  auto inkThere = [&](const QSet<QString>& ids) {
    return std::all_of(ids.begin(), ids.end(),
                       [&](const QString& id) { return doc.strokeById(id) != nullptr; });
  };
  // The held stroke converted by itself, when it was recognised by itself.
  auto flushHeld = [&]() -> std::optional<Queued> {
    std::optional<ArchBatchRun::Held> h = std::move(r.held);
    r.held.reset();
    if (!h || !h->recognition || !doc.strokeById(h->id)) return std::nullopt;
    return Queued{shapeFrom(doc, *h->recognition, color, QString()), h->points, {h->id}};
  };

  if (r.queued) {
    const Queued q = *r.queued;
    r.queued.reset();
    if (inkThere(q.removeIds)) return start(q);
  }
  if (r.finished) return out;

  for (;;) {
    if (r.next >= r.ids.size() || currentTick != r.tick) {
      r.finished = true;
      if (const auto f = flushHeld()) return start(*f);
      return out;
    }
    const QString id = r.ids[r.next++];
    const ArchStroke* stroke = doc.strokeById(id);
    if (!stroke) continue;
    const ArchPoints p = stroke->pts;

    std::optional<Queued> decided;
    std::optional<Queued> flushed;
    if (const auto symbol = matchSymbol({p}, symbols)) {
      flushed = flushHeld();
      decided =
          Queued{arch::_symbolShapeFor(*symbol, arch::_ptsBounds(p), color, QString()), p, {id}};
    } else {
      const auto rec = recognizeArchStroke(p);
      const bool pairable =
          !rec || rec->type == ArchShapeType::curve || rec->type == ArchShapeType::polyline;
      if (!pairable) {
        flushed = flushHeld();
        decided = Queued{shapeFrom(doc, *rec, color, QString()), p, {id}};
      } else if (!r.held) {
        r.held = ArchBatchRun::Held{id, p, rec};
        continue;
      } else {
        const ArchBatchRun::Held held = *r.held;
        if (const auto symbol = matchSymbol({held.points, p}, symbols)) {
          const Rect box = arch::_ptsBounds(held.points).expandToInclude(arch::_ptsBounds(p));
          decided = Queued{arch::_symbolShapeFor(*symbol, box, color, QString()), p, {held.id, id}};
          r.held.reset();
        } else if (const auto joined = recognizeArchStrokes({held.points, p});
                   joined && joined->type != ArchShapeType::line) {
          decided = Queued{shapeFrom(doc, *joined, color, QString()), p, {held.id, id}};
          r.held.reset();
        } else {
          flushed = flushHeld();
          r.held = ArchBatchRun::Held{id, p, rec};
          if (flushed) return start(*flushed);
          continue;
        }
      }
    }
    if (flushed) {
      r.queued = decided;
      return start(*flushed);
    }
    return start(*decided);
  }
}
