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

// The recognisers' tolerances are what a hand wavers by, and a hand wavers on the screen: zoomed
// out, a pixel of pen rounding is several world units and bends a straight segment past them;
// zoomed in, a whole symbol lead is shorter than the smallest stroke they take. So a stroke is
// recognised as it lies on the screen at the document's zoom, and the answer laid back into the
// world. At zoom 1 nothing changes.
double viewZoom(const ArchDoc& doc) {
  return std::isfinite(doc.zoom) && doc.zoom > 0 ? doc.zoom : 1.0;
}

ArchPoints scaled(const ArchPoints& points, double k) {
  ArchPoints out;
  out.reserve(points.size());
  for (const Point& q : points) out.append({q.x * k, q.y * k});
  return out;
}

ArchRecognition scaled(ArchRecognition r, double k) {
  r.rect = Rect::fromLTRB(r.rect.left * k, r.rect.top * k, r.rect.right * k, r.rect.bottom * k);
  r.radius *= k;
  if (r.a) r.a = Point{r.a->x * k, r.a->y * k};
  if (r.b) r.b = Point{r.b->x * k, r.b->y * k};
  if (r.points) r.points = scaled(*r.points, k);
  return r;
}

std::optional<ArchRecognition> recognizeOnScreen(const ArchPoints& p, double zoom) {
  if (zoom == 1) return recognizeArchStroke(p);
  const auto r = recognizeArchStroke(scaled(p, zoom));
  if (!r) return std::nullopt;
  return scaled(*r, 1 / zoom);
}

std::optional<ArchRecognition> recognizeOnScreen(const QList<ArchPoints>& strokes, double zoom) {
  if (zoom == 1) return recognizeArchStrokes(strokes);
  QList<ArchPoints> onScreen;
  for (const ArchPoints& s : strokes) onScreen.append(scaled(s, zoom));
  const auto r = recognizeArchStrokes(onScreen);
  if (!r) return std::nullopt;
  return scaled(*r, 1 / zoom);
}

// A cylinder from two recognitions, in either order.
std::optional<ArchRecognition> cylinderOnScreen(const ArchRecognition& a, const ArchRecognition& b,
                                                double zoom) {
  const ArchRecognition sa = zoom == 1 ? a : scaled(a, zoom);
  const ArchRecognition sb = zoom == 1 ? b : scaled(b, zoom);
  auto c = archCylinderFromRecognitions(sa, sb);
  if (!c) c = archCylinderFromRecognitions(sb, sa);
  if (!c || zoom == 1) return c;
  return scaled(*c, 1 / zoom);
}

// A cylinder from the ink of two strokes, one the lid and the other the body, either way round:
// as if drawn in one stroke. A body that reads as nothing by itself (an open U whose ends stop at
// the lid's rim) or as a rounded box a little narrower than the lid still has its parts.
std::optional<ArchRecognition> cylinderFromInk(const ArchPoints& a, const ArchPoints& b,
                                               double zoom) {
  const ArchPoints sa = arch::_clean(zoom == 1 ? a : scaled(a, zoom));
  const ArchPoints sb = arch::_clean(zoom == 1 ? b : scaled(b, zoom));
  if (sa.size() < 4 || sb.size() < 4) return std::nullopt;
  auto c = arch::_cylinderFromParts(sa, sb);
  if (!c) c = arch::_cylinderFromParts(sb, sa);
  if (!c || zoom == 1) return c;
  return scaled(*c, 1 / zoom);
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
  // A symbol is laid out in the 0..100 square of its rectangle, one scale per axis, so a
  // rectangle of the symbol's own proportions would squeeze it sideways (a lamp's circle between
  // its leads, a resistor's body a third of what was drawn). The rectangle is that square at one
  // scale for both axes: the smallest at which the symbol's drawn outline (its labels left out)
  // covers the drawing, its natural bounds at least 24 wide, the outline centred on the drawing.
  const Rect natural = symbolNaturalBounds(symbol);
  const geom::Path path = buildSymbolPath(symbol, Rect::fromLTRB(0, 0, 100, 100));
  const Rect outline = path.isEmpty() ? natural : path.bounds();
  const double ow = std::max(outline.width(), 1.0), oh = std::max(outline.height(), 1.0);
  const double k =
      std::max({drawn.width() / ow, drawn.height() / oh, 24.0 / std::max(natural.width(), 1.0)});
  const Point c = drawn.center(), oc = outline.center();
  const Rect square = Rect::fromLTWH(c.x - oc.x * k, c.y - oc.y * k, 100 * k, 100 * k);
  ArchShape s;
  s.id = id;
  s.type = ArchShapeType::symbol;
  s.rect = square;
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

qint64 _drawingMs(const ArchPoints& stroke, double zoom) {
  const double k = std::isfinite(zoom) && zoom > 0 ? zoom : 1.0;
  const double ms = _inkLength(stroke) * k * kArchDrawingMsPerPixel;
  return std::isfinite(ms) ? qint64(std::min(ms, double(kArchMostDrawingMs))) : kArchMostDrawingMs;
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

namespace {

// The gap between two rectangles; 0 when they touch or overlap.
double rectGap(const Rect& a, const Rect& b) {
  const double dx = std::max({0.0, a.left - b.right, b.left - a.right});
  const double dy = std::max({0.0, a.top - b.bottom, b.top - a.bottom});
  return std::hypot(dx, dy);
}

// Whether a stroke lies near enough to what is drawn to be part of it: no further from it than
// kArchLookBackReach times the larger side of the two together.
bool nextTo(const Rect& drawn, const Rect& stroke) {
  const Rect both = drawn.expandToInclude(stroke);
  return rectGap(drawn, stroke) <= kArchLookBackReach * std::max(both.width(), both.height());
}
bool nextTo(const Rect& drawn, const ArchPoints& stroke) {
  return nextTo(drawn, arch::_ptsBounds(stroke));
}

// The recent pieces of a memory, oldest first. A memory put together by hand, with only the
// pending ink and the last conversion, gives those two.
QList<ArchInkPiece> recentPieces(const ArchInkMemory& m, const ArchDoc& doc) {
  if (!m.recent.isEmpty()) return m.recent;
  QList<ArchInkPiece> out;
  if (m.pendingInkId && m.pendingInkTime) {
    if (const ArchStroke* k = doc.strokeById(*m.pendingInkId))
      out.append(ArchInkPiece{k->id, false, {k->pts}, *m.pendingInkTime});
  }
  if (m.lastConvShapeId && m.lastConvTime) {
    ArchInkPiece c{*m.lastConvShapeId, true, {m.lastConvInk}, *m.lastConvTime};
    if (!out.isEmpty() && out[0].time > c.time)
      out.prepend(c);
    else
      out.append(c);
  }
  return out;
}

// The bounds of the ink of a piece: its strokes, not the box of the shape they made (a shape is
// on the grid, a line's box is its ends).
Rect inkBounds(const ArchInkPiece& piece) {
  Rect ink = arch::_ptsBounds(piece.strokes.value(0));
  for (const ArchPoints& s : piece.strokes)
    if (!s.isEmpty()) ink = ink.expandToInclude(arch::_ptsBounds(s));
  return ink;
}

// When a piece's drawing began: its first stroke's time, for a piece that took in earlier ones.
qint64 startedAt(const ArchInkPiece& piece) {
  return piece.firstTime ? std::min(piece.firstTime, piece.time) : piece.time;
}

// When the pen came down for a piece's first stroke: as the canvas saw it, or as long before the
// release as a slow hand takes to draw that stroke.
qint64 downAt(const ArchInkPiece& piece, double zoom) {
  if (piece.downTime) return std::min(piece.downTime, startedAt(piece));
  return startedAt(piece) - arch::_drawingMs(piece.strokes.value(0), zoom);
}

// A piece as it is now: the ink's points as the document holds them, the shape's box; nothing
// once it has gone (deleted, undone, replaced). A shape whose conversion is still running is
// not in the document yet but answers all the same, marked as running.
struct LivePiece {
  ArchInkPiece piece;
  Rect extent;  // the shape's box, or the ink's bounds
  bool running = false;
};

std::optional<LivePiece> livePiece(const ArchInkPiece& piece, const ArchDoc& doc,
                                   const QSet<QString>& runningShapeIds) {
  if (piece.id.isEmpty()) {
    if (piece.strokes.isEmpty()) return std::nullopt;
    return LivePiece{piece, arch::_ptsBounds(piece.strokes[0])};
  }
  if (piece.shape) {
    if (const ArchShape* s = doc.shapeById(piece.id)) return LivePiece{piece, s->rect};
    if (!runningShapeIds.contains(piece.id) || piece.strokes.isEmpty()) return std::nullopt;
    return LivePiece{piece, inkBounds(piece), true};
  }
  const ArchStroke* k = doc.strokeById(piece.id);
  if (!k) return std::nullopt;
  ArchInkPiece now = piece;
  now.strokes = {k->pts};
  return LivePiece{now, arch::_ptsBounds(k->pts)};
}

// The pieces a new stroke may still complete into a symbol, newest first: each in the document
// (or its conversion still running) and within its window of the stroke drawn after it (a shape
// 2500 ms before the pen came down for that stroke, ink ten whole seconds before it was let go).
// The first one that is not ends the walk. Whether they lie together is for each group to tell
// (`joined`).
QList<LivePiece> reachablePieces(const ArchInkMemory& m, const ArchDoc& doc, qint64 nowMs,
                                 qint64 penDownMs, const QSet<QString>& runningShapeIds) {
  const QList<ArchInkPiece> recent = recentPieces(m, doc);
  QList<LivePiece> out;
  qint64 after = nowMs, afterDown = penDownMs;
  for (qsizetype i = recent.size() - 1; i >= 0 && out.size() < kArchLookBackPieces; --i) {
    const ArchInkPiece& piece = recent[i];
    const bool inTime = piece.shape || piece.id.isEmpty()
                            ? afterDown - piece.time <= kArchSymbolUpgradeMs
                            : withinPairing(piece.time, after);
    if (!inTime) break;
    const auto live = livePiece(piece, doc, runningShapeIds);
    if (!live) break;
    // The piece before is timed against the first stroke of this one: a symbol whose last part
    // was drawn long after its first is still one drawing with the lead drawn just before it.
    after = startedAt(piece);
    afterDown = downAt(piece, viewZoom(doc));
    out.append(*live);
  }
  return out;
}

// Which of the boxes lie together with the first one: the drawing grown from it by every box
// next to the drawing so far, in any order, until none is left that is. A lamp's two leads lie
// apart until its circle joins them; a neighbour's drawing across the gap never joins.
QList<bool> joined(const QList<Rect>& boxes) {
  QList<bool> in(boxes.size(), false);
  if (boxes.isEmpty()) return in;
  in[0] = true;
  Rect drawn = boxes[0];
  for (bool grew = true; grew;) {
    grew = false;
    for (qsizetype i = 1; i < boxes.size(); ++i)
      if (!in[i] && nextTo(drawn, boxes[i])) {
        in[i] = true;
        drawn = drawn.expandToInclude(boxes[i]);
        grew = true;
      }
  }
  return in;
}
bool oneDrawing(const QList<Rect>& boxes) {
  const QList<bool> in = joined(boxes);
  return std::all_of(in.begin(), in.end(), [](bool b) { return b; });
}

// Whether a stroke lies next to the drawing the last ink kept belongs to: that stroke and the
// strokes kept just before it that lie together with it, as far back as a pen release looks.
// A small symbol's lead lies a body's length from the other lead drawn just before it, but next
// to the body between them.
bool nextToLastDrawing(const ArchDoc& doc, const ArchPoints& p) {
  const qsizetype n = doc.strokes.size();
  if (n == 0) return false;
  QList<Rect> boxes;
  for (qsizetype i = n - 1; i >= 0 && boxes.size() <= kArchLookBackPieces; --i)
    boxes.append(arch::_ptsBounds(doc.strokes[i].pts));
  const QList<bool> in = joined(boxes);
  Rect drawing = boxes[0];
  for (qsizetype i = 1; i < boxes.size(); ++i)
    if (in[i]) drawing = drawing.expandToInclude(boxes[i]);
  return nextTo(drawing, p);
}

}  // namespace

ArchInkDecision archCommitInk(const ArchDoc& doc, const ArchPoints& points, qint64 nowMs,
                              const ArchInkOptions& options, const QSet<QString>& runningShapeIds,
                              const ArchInkMemory& memory) {
  ArchInkDecision out{memory, {}};
  ArchInkMemory& m = out.memory;
  const QList<LibSymbol>& symbols = library(options.symbols);
  const ArchPoints& p = points;

  // The floor is measured on the screen: a zoomed-in stroke is small in world units but was a
  // deliberate movement of the hand.
  const double zoom = viewZoom(doc);
  const qint64 penDown = options.penDownMs ? std::min(*options.penDownMs, nowMs)
                                           : nowMs - arch::_drawingMs(p, zoom);
  const bool tooShort =
      p.size() < kArchMinStrokePoints || arch::_inkLength(p) < kArchMinStrokePixels / zoom;
  if (tooShort && p.size() < 2) return out;
  // With recognition left for later, a stroke too short to keep is kept all the same when it
  // lies next to the drawing of the last ink kept: it may be a part of it (the small bar of
  // a ground symbol), and the recognise command can only take in what the document holds. So is
  // one of fewer than five points: a quick flick of the hand, a bar drawn zoomed out, is a few
  // pointer events long.
  // One with no ink next to it may be the first part of a symbol (a push button's bar drawn
  // zoomed out): it is remembered, and kept after all when a stroke drawn after it within the
  // symbol upgrade window lands next to it, a short one too (a small supply drawn zoomed out is
  // all short strokes). A slip of the pen lies alone.
  // The remembered short strokes are reached as a pen release reaches the pieces of a symbol:
  // newest first, each within its window of the one drawn after it and next to the drawing so
  // far, through the ink kept since (a lamp's top lead, short, then its bottom lead, then the
  // circle between them that brings the two together).
  QList<ArchPoints> ticksKept;  // remembered short strokes kept now, oldest first
  if (!options.autoRecognize) {
    const QList<LivePiece> reach = reachablePieces(memory, doc, nowMs, penDown, runningShapeIds);
    QList<Rect> boxes{arch::_ptsBounds(p)};
    for (const LivePiece& piece : reach) boxes.append(inkBounds(piece.piece));
    const QList<bool> near = joined(boxes);
    for (qsizetype i = reach.size() - 1; i >= 0; --i) {
      const ArchInkPiece& piece = reach[i].piece;
      if (!near[i + 1] || !piece.id.isEmpty() || piece.strokes.size() != 1) continue;
      ticksKept.append(piece.strokes[0]);
      m.recent.removeOne(piece);
    }
  }
  if (tooShort && !options.autoRecognize && ticksKept.isEmpty() && !nextToLastDrawing(doc, p)) {
    m.recent.append(ArchInkPiece{QString(), false, {p}, nowMs, 0, penDown});
    while (m.recent.size() > kArchLookBackPieces) m.recent.removeFirst();
    return out;
  }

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
  // The recent pieces go on with what the stroke left: the pieces a conversion replaces are
  // folded into the new shape's piece, whose strokes a later one may still complete.
  auto remember = [&](ArchInkPiece piece, const QSet<QString>& replaced,
                      const QList<ArchInkPiece>& ticks = {}) {
    QList<ArchInkPiece> kept;
    QList<ArchPoints> strokes;
    piece.downTime = penDown;
    qint64 firstDown = penDown;
    for (const ArchInkPiece& old : recentPieces(memory, doc)) {
      if (replaced.contains(old.id) || (old.id.isEmpty() && ticks.contains(old))) {
        strokes += old.strokes;
        const qint64 first = startedAt(old);
        if (!piece.firstTime || first < piece.firstTime) {
          piece.firstTime = first;
          firstDown = downAt(old, zoom);
        }
      } else {
        kept.append(old);
      }
    }
    if (piece.firstTime >= piece.time)
      piece.firstTime = 0;
    else if (piece.firstTime)
      piece.downTime = firstDown;
    piece.strokes = strokes + piece.strokes;
    kept.append(piece);
    while (kept.size() > kArchLookBackPieces) kept.removeFirst();
    m.recent = kept;
  };
  auto startConversion = [&](const ArchShape& shape, const QSet<QString>& removeIds,
                             const QList<ArchInkPiece>& ticks = {}) {
    m.lastConvShapeId = shape.id;
    m.lastConvInk = p;
    m.lastConvTime = nowMs;
    ArchInkStep step;
    step.kind = ArchInkStep::Kind::convert;
    step.conversion =
        ArchConversion{p, shape, static_cast<double>(nowMs), /*undo=*/true, removeIds};
    out.steps.append(step);
    remember(ArchInkPiece{shape.id, true, {p}, nowMs}, removeIds, ticks);
  };
  auto clearPending = [&] {
    m.pendingInkId.reset();
    m.pendingInkTime.reset();
  };

  if (!options.autoRecognize) {
    // The short strokes just before, next to this one, are kept first, in the order drawn: the
    // recognise command can then take them into the symbol they start.
    const QList<ArchPoints> keep = ticksKept + QList<ArchPoints>{p};
    QStringList ids = doc.allIds();
    for (const ArchPoints& q : keep) {
      ArchInkStep k;
      k.kind = ArchInkStep::Kind::keepInk;
      k.ink.id = archNewId(QStringLiteral("K"), ids);
      k.ink.pts = q;
      k.ink.color = options.color;
      k.ink.width = kArchInkWidth;
      ids.append(k.ink.id);
      out.steps.append(k);
    }
    // While a short stroke is still remembered, the ink kept after it is remembered too: a later
    // stroke reaches the short one through it.
    const bool tickLeft = std::any_of(m.recent.begin(), m.recent.end(),
                                      [](const ArchInkPiece& piece) { return piece.id.isEmpty(); });
    if (tickLeft) {
      m.recent.append(ArchInkPiece{ids.last(), false, {p}, nowMs, 0, penDown});
      while (m.recent.size() > kArchLookBackPieces) m.recent.removeFirst();
    }
    ArchInkStep step;
    step.kind = ArchInkStep::Kind::status;
    step.status = QStringLiteral("墨迹已保留（") +
                  QString::number(doc.strokes.size() + keep.size()) +
                  QStringLiteral(" 笔待识别）· 点顶部「识别」确认");
    out.steps.append(step);
    return out;
  }

  const auto r = tooShort ? std::nullopt : recognizeOnScreen(p, zoom);

  // A symbol, drawn in this stroke alone (when it reads as nothing by itself) or completed by it:
  // the stroke with every piece it reaches back to, then with one fewer, down to the last piece
  // alone, each group only when its pieces lie together. Parts of a symbol read as lines,
  // rectangles or nothing by themselves, and only all of them together match; and the larger
  // drawing is the better explanation (a lamp's circle with its leads, drawn after the cross,
  // matches the motor by itself).
  {
    const QList<LivePiece> reach = reachablePieces(memory, doc, nowMs, penDown, runningShapeIds);
    QList<Rect> boxes{arch::_ptsBounds(p)};
    for (const LivePiece& piece : reach) boxes.append(inkBounds(piece.piece));
    std::optional<LibSymbol> symbol;
    qsizetype used = -1;  // how many pieces the symbol takes in
    if (!r && !tooShort) {
      if ((symbol = matchSymbol({p}, symbols))) used = 0;
    }
    // A group is counted from its first piece, which must be in the document: a conversion
    // still running is taken in only behind a piece drawn before it. A hand that pauses for a
    // fifth of a second draws the last part of a symbol before the part before it is in; a
    // stroke drawn right after a conversion, with nothing before that, is a drawing of its own.
    // Not so a stroke too short to keep, which is no drawing by itself (a contact's short bar
    // flicked across its lead), nor one after a running conversion that took in strokes drawn
    // before it (a coil's last lead drawn as the rest of it turns into the coil): there the
    // drawing began before the conversion.
    auto mayStartGroup = [&](const LivePiece& first) {
      return !first.running || tooShort || first.piece.strokes.size() > 1;
    };
    for (qsizetype k = reach.size(); !symbol && k > 0; --k) {
      if (!mayStartGroup(reach[k - 1]) || !oneDrawing(boxes.mid(0, k + 1))) continue;
      QList<ArchPoints> strokes{p};
      for (qsizetype j = 0; j < k; ++j) strokes = reach[j].piece.strokes + strokes;
      if ((symbol = matchSymbol(strokes, symbols))) used = k;
    }
    if (symbol) {
      QSet<QString> removeIds;
      bool anyShape = false;
      Rect box = arch::_ptsBounds(p);
      QList<ArchInkPiece> ticks;  // strokes too short to keep, taken in as well
      for (qsizetype k = 0; k < used; ++k) {
        if (reach[k].piece.id.isEmpty())
          ticks.append(reach[k].piece);
        else
          removeIds.insert(reach[k].piece.id);
        anyShape |= reach[k].piece.shape;
      }
      // The symbol lies over the ink it replaces: the strokes of every piece taken in, not the
      // boxes of the shapes they made (a shape is on the grid, a line's box is its ends).
      for (qsizetype k = 0; k < used; ++k)
        for (const ArchPoints& stroke : reach[k].piece.strokes)
          if (!stroke.isEmpty()) box = box.expandToInclude(arch::_ptsBounds(stroke));
      // Ink that never read as anything is kept first (its own undo step) unless the symbol
      // replaces a shape: then the stroke goes straight into the symbol.
      if (!r && !anyShape && !tooShort) removeIds.insert(keepInk());
      if (used == 0 || (m.pendingInkId && removeIds.contains(*m.pendingInkId))) clearPending();
      startConversion(arch::_symbolShapeFor(*symbol, box, options.color, newShapeId()), removeIds,
                      ticks);
      return out;
    }
  }

  // Too short to keep: nothing on the canvas, but the next stroke may still take it in.
  if (tooShort) {
    remember(ArchInkPiece{QString(), false, {p}, nowMs}, {});
    return out;
  }

  // The ink left unrecognised just before, when it may still pair with this stroke.
  const ArchStroke* pending = nullptr;
  if (memory.pendingInkId && memory.pendingInkTime && withinPairing(*memory.pendingInkTime, nowMs))
    pending = doc.strokeById(*memory.pendingInkId);

  // The shape made from the last stroke recognised by itself, when it may still be a cylinder's
  // lid or body, and the ink it was made from. A shape whose conversion is still running counts
  // too: a hand draws the lid right after the body, and the cylinder's conversion, started
  // later, is committed after the body's and replaces it.
  const bool lastShapeThere =
      memory.lastShapeId && memory.lastShapeRecognition && memory.lastShapeTime &&
      withinPairing(*memory.lastShapeTime, nowMs) &&
      (doc.shapeById(*memory.lastShapeId) || runningShapeIds.contains(*memory.lastShapeId));
  auto lastShapeInk = [&]() -> std::optional<ArchPoints> {
    for (const ArchInkPiece& piece : recentPieces(memory, doc))
      if (piece.shape && piece.id == *memory.lastShapeId && piece.strokes.size() == 1)
        return piece.strokes[0];
    return std::nullopt;
  };

  if (r) {
    clearPending();
    // A lid on the body just left as ink: an open U, which reads as nothing by itself.
    if (pending) {
      if (const auto cylinder = cylinderFromInk(pending->pts, p, zoom)) {
        startConversion(shapeFrom(doc, *cylinder, options.color, newShapeId()), {pending->id});
        return out;
      }
    }
    if (lastShapeThere) {
      auto cylinder = cylinderOnScreen(*memory.lastShapeRecognition, *r, zoom);
      if (!cylinder) {
        if (const auto ink = lastShapeInk()) cylinder = cylinderFromInk(*ink, p, zoom);
      }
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

  // Not recognised by itself: the ink stays, as its own undo step, unless it completes a
  // two-stroke shape: the body of a cylinder under the lid just drawn, or a shape with the
  // pending ink.
  const QString k = keepInk();
  if (lastShapeThere) {
    if (const auto ink = lastShapeInk()) {
      if (const auto cylinder = cylinderFromInk(*ink, p, zoom)) {
        const QString lidId = *memory.lastShapeId;
        startConversion(shapeFrom(doc, *cylinder, options.color, newShapeId()), {lidId, k});
        m.lastShapeId.reset();
        m.lastShapeRecognition.reset();
        m.lastShapeTime.reset();
        clearPending();
        return out;
      }
    }
  }
  if (pending) {
    const QString pendingId = pending->id;
    const auto joined = recognizeOnScreen({pending->pts, p}, zoom);
    if (joined && joined->type != ArchShapeType::line) {
      startConversion(shapeFrom(doc, *joined, options.color, newShapeId()), {pendingId, k});
      clearPending();
      return out;
    }
  }
  m.pendingInkId = k;
  m.pendingInkTime = nowMs;
  remember(ArchInkPiece{k, false, {p}, nowMs}, {});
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

namespace {

// A symbol that a stroke of a batch run draws together with the strokes after it.
struct Ahead {
  LibSymbol symbol;
  Rect box;            // all the strokes it takes in
  ArchPoints last;     // the last of them
  QSet<QString> ids;   // all of them
  qsizetype next = 0;  // where the run goes on
};

// The stroke with the strokes after it, as a pen release looks back on its recent pieces: all of
// the next few first, then one fewer, and so on, until a symbol matches. The larger drawing is
// the better explanation: a lamp's circle with its leads matches the motor by itself. A group
// counts only when its strokes lie together.
std::optional<Ahead> symbolAhead(const ArchBatchRun& run, const ArchDoc& doc, const ArchPoints& p,
                                 const QString& id, const QList<LibSymbol>& symbols) {
  struct Next {
    const ArchStroke* stroke;
    qsizetype at;
    Rect bounds;
  };
  QList<Next> after;
  for (qsizetype at = run.next; at < run.ids.size() && after.size() < kArchLookBackPieces; ++at) {
    const ArchStroke* n = doc.strokeById(run.ids[at]);
    if (!n) continue;
    after.append({n, at, arch::_ptsBounds(n->pts)});
  }
  const Rect first = arch::_ptsBounds(p);
  QList<Rect> boxes{first};
  for (const Next& n : after) boxes.append(n.bounds);
  for (qsizetype k = after.size(); k > 0; --k) {
    if (!oneDrawing(boxes.mid(0, k + 1))) continue;
    QList<ArchPoints> group{p};
    Ahead a;
    a.box = first;
    a.ids = {id};
    for (qsizetype j = 0; j < k; ++j) {
      group.append(after[j].stroke->pts);
      a.box = a.box.expandToInclude(after[j].bounds);
      a.ids.insert(after[j].stroke->id);
    }
    if (const auto symbol = matchSymbol(group, symbols)) {
      a.symbol = *symbol;
      a.last = after[k - 1].stroke->pts;
      a.next = after[k - 1].at + 1;
      return a;
    }
  }
  return std::nullopt;
}

}  // namespace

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
  const double zoom = viewZoom(doc);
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

  bool looked = false;  // at a stroke, in this step
  for (;;) {
    if (r.next >= r.ids.size() || currentTick != r.tick) {
      r.finished = true;
      if (const auto f = flushHeld()) return start(*f);
      return out;
    }
    if (looked) {
      out.goOn = true;
      return out;
    }
    const QString id = r.ids[r.next++];
    const ArchStroke* stroke = doc.strokeById(id);
    if (!stroke) continue;
    looked = true;
    const ArchPoints p = stroke->pts;

    std::optional<Queued> decided;
    std::optional<Queued> flushed;
    std::optional<Ahead> ahead;
    // A symbol drawn in several strokes, this one and the next few together, before this one
    // alone, as a pen release does: the larger drawing is the better explanation (a push
    // button's contact, drawn before its bar, is a normally-open contact by itself).
    std::optional<LibSymbol> alone;
    if ((ahead = symbolAhead(r, doc, p, id, symbols))) {
      flushed = flushHeld();
      decided = Queued{arch::_symbolShapeFor(ahead->symbol, ahead->box, color, QString()),
                       ahead->last, ahead->ids};
      r.next = ahead->next;
    } else if ((alone = matchSymbol({p}, symbols))) {
      flushed = flushHeld();
      decided =
          Queued{arch::_symbolShapeFor(*alone, arch::_ptsBounds(p), color, QString()), p, {id}};
    } else {
      const auto rec = recognizeOnScreen(p, zoom);
      const bool pairable =
          !rec || rec->type == ArchShapeType::curve || rec->type == ArchShapeType::polyline;
      // A cylinder drawn as a body and a lid, in either order, one right after the other: with
      // the next stroke of the run still in the document.
      std::optional<ArchRecognition> cylinder;
      const ArchStroke* partner = nullptr;
      qsizetype partnerAt = r.next;
      while (partnerAt < r.ids.size() && !(partner = doc.strokeById(r.ids[partnerAt]))) ++partnerAt;
      if (partner) {
        if (rec) {
          if (const auto other = recognizeOnScreen(partner->pts, zoom))
            cylinder = cylinderOnScreen(*rec, *other, zoom);
        }
        if (!cylinder) cylinder = cylinderFromInk(p, partner->pts, zoom);
      }
      if (cylinder) {
        r.next = partnerAt + 1;
        flushed = flushHeld();
        decided =
            Queued{shapeFrom(doc, *cylinder, color, QString()), partner->pts, {id, partner->id}};
      } else if (!pairable) {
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
        } else if (const auto joined = recognizeOnScreen({held.points, p}, zoom);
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
