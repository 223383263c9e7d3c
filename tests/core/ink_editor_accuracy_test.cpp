// Recognition accuracy on realistic ink, drawing by drawing as the editor receives it: live (one
// pen release after another, with the time between them) and in a batch run over kept ink.
// Tuned on one seed; the floors are asserted on another that tuning never saw.
#include <gtest/gtest.h>

#include <QMap>
#include <cstdio>

#include "arch/arch_recognizer.h"
#include "arch/arch_symbol_recognizer.h"
#include "ink_generator.h"

using ink::InkDrawing;
using ink::InkKind;
using ink::InkSample;

namespace {

constexpr qint64 kConversionMs = 280;
constexpr qint64 kUpgradeMs = 2500;
constexpr qint64 kPairingS = 10;

std::optional<LibSymbol> matchSymbol(const QList<ArchPoints>& strokes) {
  if (auto m = recognizeArchSymbol(strokes, SymbolCache::all())) return m->symbol;
  return std::nullopt;
}

double inkLength(const ArchPoints& p) {
  double l = 0;
  for (qsizetype i = 1; i < p.size(); ++i) l += geom::Offset::dist(p[i - 1], p[i]);
  return l;
}

geom::Rect ptsBounds(const ArchPoints& p) { return arch::_bounds(p); }

// The symbol as the editor places it: natural aspect, at least 24 wide, covering the drawing.
ArchShape symbolShape(const LibSymbol& symbol, const geom::Rect& d, const QString& id) {
  const geom::Rect n = symbolNaturalBounds(symbol);
  double w = std::max(d.width(), 24.0);
  double h = n.width() > 0 ? n.height() * w / n.width() : w;
  if (d.height() > h) {
    if (n.height() > 0) w = n.width() * d.height() / n.height();
    h = d.height();
  }
  ArchShape s;
  s.id = id;
  s.type = ArchShapeType::symbol;
  s.symbolId = symbol.id;
  s.rect = geom::Rect::fromCenter(d.center(), w, h);
  return s;
}

// One document and the editor's state round it: the running conversions, committed once their
// animation is over, and the memories the next pen release reads.
struct Editor {
  ArchDoc doc;
  QList<ArchConversion> running;
  qint64 now = 100000;

  std::optional<QString> lastConvShapeId;
  ArchPoints lastConvInk;
  std::optional<qint64> lastConvTime;
  std::optional<QString> pendingInkId;
  std::optional<qint64> pendingInkTime;
  std::optional<QString> lastShapeId;
  std::optional<ArchRecognition> lastShapeRecognition;
  std::optional<qint64> lastShapeTime;

  explicit Editor(double zoom) {
    doc.zoom = zoom;
    doc.gridSnap = false;
  }

  QString newShapeId() const {
    QStringList taken = doc.allIds();
    for (const ArchConversion& c : running) taken.append(c.shape.id);
    return archNewId(QStringLiteral("S"), taken);
  }
  void commitDue(bool all = false) {
    for (qsizetype i = 0; i < running.size();) {
      if (all || now - qint64(running[i].startMs) >= kConversionMs) {
        const ArchConversion c = running.takeAt(i);
        doc = doc.removeIds(c.removeIds);
        doc.shapes.append(c.shape);
      } else {
        ++i;
      }
    }
  }
  void convert(const ArchPoints& p, const ArchShape& s, const QSet<QString>& remove, bool live) {
    if (live) {
      lastConvShapeId = s.id;
      lastConvInk = p;
      lastConvTime = now;
    }
    running.append(ArchConversion{p, s, double(now), live, remove});
  }
  QString keepInk(const ArchPoints& p) {
    ArchStroke k;
    k.id = archNewId(QStringLiteral("K"), doc.allIds());
    k.pts = p;
    doc.strokes.append(k);
    return k.id;
  }
  ArchShape shapeOf(const ArchRecognition& r) {
    return archShapeFromRecognition(r, 0xFF000000u, newShapeId());
  }

  // The pen lifts: the rules the canvas follows, in their order.
  void penUp(const ArchPoints& p) {
    if (p.size() < 5 || inkLength(p) < 24 / doc.zoom) return;
    if (lastConvShapeId && lastConvTime && now - *lastConvTime <= kUpgradeMs) {
      if (const ArchShape* last = doc.shapeById(*lastConvShapeId)) {
        if (const auto sym = matchSymbol({lastConvInk, p})) {
          const QString old = *lastConvShapeId;
          convert(p, symbolShape(*sym, last->rect.expandToInclude(ptsBounds(p)), newShapeId()),
                  {old}, true);
          return;
        }
      }
    }
    if (const auto r = recognizeArchStroke(p)) {
      pendingInkId.reset();
      pendingInkTime.reset();
      if (lastShapeId && lastShapeRecognition && lastShapeTime &&
          (now - *lastShapeTime) / 1000 <= kPairingS && doc.shapeById(*lastShapeId)) {
        auto c = archCylinderFromRecognitions(*lastShapeRecognition, *r);
        if (!c) c = archCylinderFromRecognitions(*r, *lastShapeRecognition);
        if (c) {
          const QString body = *lastShapeId;
          convert(p, shapeOf(*c), {body}, true);
          lastShapeId.reset();
          lastShapeRecognition.reset();
          lastShapeTime.reset();
          return;
        }
      }
      const ArchShape s = shapeOf(*r);
      convert(p, s, {}, true);
      lastShapeId = s.id;
      lastShapeRecognition = *r;
      lastShapeTime = now;
      return;
    }
    const QString k = keepInk(p);
    if (const auto sym = matchSymbol({p})) {
      convert(p, symbolShape(*sym, ptsBounds(p), newShapeId()), {k}, true);
      pendingInkId.reset();
      pendingInkTime.reset();
      return;
    }
    if (pendingInkId && pendingInkTime && (now - *pendingInkTime) / 1000 <= kPairingS) {
      if (const ArchStroke* q = doc.strokeById(*pendingInkId)) {
        const QString qid = q->id;
        const ArchPoints qp = q->pts;
        if (const auto sym = matchSymbol({qp, p})) {
          convert(p, symbolShape(*sym, ptsBounds(p), newShapeId()), {qid, k}, true);
          pendingInkId.reset();
          pendingInkTime.reset();
          return;
        }
        const auto joined = recognizeArchStrokes({qp, p});
        if (joined && joined->type != ArchShapeType::line) {
          convert(p, shapeOf(*joined), {qid, k}, true);
          pendingInkId.reset();
          pendingInkTime.reset();
          return;
        }
      }
    }
    pendingInkId = k;
    pendingInkTime = now;
  }

  // The recognise command over all kept ink: symbols first, curves, polylines and unrecognised
  // strokes may pair with the stroke held before them.
  void batch() {
    struct Held {
      QString id;
      ArchPoints pts;
      std::optional<ArchRecognition> r;
    };
    std::optional<Held> held;
    auto step = [&](const ArchPoints& p, const ArchShape& s, const QSet<QString>& ids) {
      convert(p, s, ids, false);
      now += 230;
      commitDue();
    };
    auto flush = [&] {
      std::optional<Held> h = held;
      held.reset();
      if (h && h->r && doc.strokeById(h->id)) step(h->pts, shapeOf(*h->r), {h->id});
    };
    QStringList ids;
    for (const ArchStroke& s : doc.strokes) ids.append(s.id);
    for (const QString& id : ids) {
      const ArchStroke* st = doc.strokeById(id);
      if (!st) continue;
      const ArchPoints p = st->pts;
      if (const auto sym = matchSymbol({p})) {
        flush();
        step(p, symbolShape(*sym, ptsBounds(p), newShapeId()), {id});
        continue;
      }
      const auto r = recognizeArchStroke(p);
      if (r && r->type != ArchShapeType::curve && r->type != ArchShapeType::polyline) {
        flush();
        step(p, shapeOf(*r), {id});
        continue;
      }
      if (!held) {
        held = Held{id, p, r};
        continue;
      }
      const Held h = *held;
      if (const auto sym = matchSymbol({h.pts, p})) {
        held.reset();
        step(p, symbolShape(*sym, ptsBounds(h.pts).expandToInclude(ptsBounds(p)), newShapeId()),
             {h.id, id});
        continue;
      }
      if (const auto j = recognizeArchStrokes({h.pts, p}); j && j->type != ArchShapeType::line) {
        held.reset();
        step(p, shapeOf(*j), {h.id, id});
        continue;
      }
      flush();
      held = Held{id, p, r};
    }
    flush();
  }
};

struct Outcome {
  QList<ArchShape> shapes;
  qsizetype inkLeft = 0;

  QString text() const {
    QStringList parts;
    for (const ArchShape& s : shapes) {
      QString t = s.type == ArchShapeType::symbol ? s.symbolId : archShapeTypeName(s.type);
      if (s.type == ArchShapeType::triangle) t += QString::number(s.dir);
      if (s.arrow) t += QStringLiteral("+arrow");
      parts.append(t);
    }
    if (inkLeft) parts.append(QStringLiteral("ink%1").arg(inkLeft));
    return parts.isEmpty() ? QStringLiteral("ink") : parts.join(QLatin1Char('+'));
  }
  bool hasSymbol() const {
    return std::any_of(shapes.begin(), shapes.end(),
                       [](const ArchShape& s) { return s.type == ArchShapeType::symbol; });
  }
};

Outcome readLive(const InkDrawing& d) {
  Editor e(d.zoom);
  for (qsizetype i = 0; i < d.sample.strokes.size(); ++i) {
    e.now += d.gapsMs.value(i);
    e.commitDue();
    e.penUp(d.sample.strokes[i]);
  }
  e.now += 1000;
  e.commitDue(true);
  return {e.doc.shapes, e.doc.strokes.size()};
}

Outcome readBatch(const InkDrawing& d) {
  Editor e(d.zoom);
  for (const ArchPoints& p : d.sample.strokes)
    if (p.size() >= 5 && inkLength(p) >= 24 / d.zoom) e.keepInk(p);
  e.batch();
  e.now += 1000;
  e.commitDue(true);
  return {e.doc.shapes, e.doc.strokes.size()};
}

// The first library symbol drawn exactly like the one with this id: the coils share an outline.
QString expectedSymbol(const QString& id) {
  const ArchPoints mine = arch::_sampleSymbol(*SymbolCache::byId(id));
  for (const LibSymbol& s : SymbolCache::all())
    if (arch::_sampleSymbol(s) == mine) return s.id;
  return id;
}

// Right means one item of the kind meant and no ink left over; for scribbles, no item at all.
bool isRight(const InkSample& s, const Outcome& o) {
  if (!s.expected) return o.shapes.isEmpty();
  if (o.shapes.size() != 1 || o.inkLeft != 0) return false;
  const ArchShape& got = o.shapes[0];
  if (got.type != *s.expected) return false;
  switch (*s.expected) {
    case ArchShapeType::triangle:
      return got.dir == s.dir;
    case ArchShapeType::line:
      return got.arrow == s.arrow;
    case ArchShapeType::symbol:
      return got.symbolId == expectedSymbol(s.symbolId);
    default:
      return true;
  }
}

constexpr InkKind kClasses[] = {
    InkKind::rect,     InkKind::roundRect,
    InkKind::ellipse,  InkKind::circle,
    InkKind::triangle, InkKind::diamond,
    InkKind::hexagon,  InkKind::cloud,
    InkKind::cylinder, InkKind::cylinderTwoStrokes,
    InkKind::line,     InkKind::arrow,
    InkKind::polyline, InkKind::curve,
    InkKind::symbol,   InkKind::scribble,
};
constexpr int kPerClass = 70;  // five of each of the fourteen symbols

struct ClassFigures {
  InkKind kind;
  double live = 0, batch = 0;
  QMap<QString, int> liveMistakes;
};

struct Table {
  QList<ClassFigures> classes;
  double live = 0, batch = 0;
  double scribblesConverted = 0;  // live, percent
  int takenForSymbol = 0;         // non-symbols that became a symbol, live or batch
};

Table measure(quint32 seed) {
  ink::InkGenerator gen(seed);
  Table t;
  int right = 0, rightBatch = 0, total = 0;
  for (InkKind kind : kClasses) {
    QList<InkDrawing> drawings;
    if (kind == InkKind::symbol) {
      for (int i = 0; i < kPerClass; ++i)
        drawings.append(gen.drawing(SymbolCache::all()[i % SymbolCache::all().size()]));
    } else {
      for (int i = 0; i < kPerClass; ++i) drawings.append(gen.drawing(kind));
    }
    ClassFigures f{kind};
    int r = 0, rb = 0, converted = 0;
    for (const InkDrawing& d : drawings) {
      const Outcome live = readLive(d), batch = readBatch(d);
      if (isRight(d.sample, live)) {
        ++r;
      } else {
        ++f.liveMistakes[live.text()];
        // While tuning, the drawings of one class that go wrong, one by one.
        if (qEnvironmentVariable("VELQUOR_INK_TUNING") == ink::inkKindName(kind))
          std::printf("    %s -> %s\n", qPrintable(d.sample.how), qPrintable(live.text()));
      }
      if (isRight(d.sample, batch)) ++rb;
      if (!live.shapes.isEmpty()) ++converted;
      if (kind != InkKind::symbol && (live.hasSymbol() || batch.hasSymbol())) ++t.takenForSymbol;
    }
    f.live = 100.0 * r / drawings.size();
    f.batch = 100.0 * rb / drawings.size();
    if (kind == InkKind::scribble) t.scribblesConverted = 100.0 * converted / drawings.size();
    right += r;
    rightBatch += rb;
    total += int(drawings.size());
    t.classes.append(f);
  }
  t.live = 100.0 * right / total;
  t.batch = 100.0 * rightBatch / total;
  return t;
}

void print(const Table& t, quint32 seed) {
  std::printf("\n  seed %u\n  %-22s %6s %6s   live mistakes\n", seed, "class", "live", "batch");
  for (const ClassFigures& f : t.classes) {
    QString mistakes;
    for (auto it = f.liveMistakes.cbegin(); it != f.liveMistakes.cend(); ++it)
      mistakes += QStringLiteral(" %1×%2").arg(it.key()).arg(it.value());
    std::printf("  %-22s %5.1f%% %5.1f%%  %s\n", qPrintable(ink::inkKindName(f.kind)), f.live,
                f.batch, qPrintable(mistakes));
  }
  std::printf(
      "  %-22s %5.1f%% %5.1f%%\n  scribbles converted %.1f%%, non-symbols taken for a "
      "symbol %d\n",
      "all", t.live, t.batch, t.scribblesConverted, t.takenForSymbol);
  std::fflush(stdout);
}

constexpr quint32 kTuningSeed = 5150;
constexpr quint32 kHeldOutSeed = 90210;

}  // namespace

TEST(InkEditorAccuracy, RealisticInkOnTheHeldOutSeed) {
  // Live floors per class, in percent, held a few points below what the held-out seed reaches.
  // Where a class is still short of three in four drawings, its floor keeps it from falling
  // further: symbols drawn in more strokes than the pen-up rules look back on stay lines and ink.
  const QMap<InkKind, double> liveFloor{
      {InkKind::rect, 94},     {InkKind::roundRect, 85},
      {InkKind::ellipse, 94},  {InkKind::circle, 95},
      {InkKind::triangle, 78}, {InkKind::diamond, 95},
      {InkKind::hexagon, 82},  {InkKind::cloud, 85},
      {InkKind::cylinder, 80}, {InkKind::cylinderTwoStrokes, 72},
      {InkKind::line, 88},     {InkKind::arrow, 72},
      {InkKind::polyline, 68}, {InkKind::curve, 68},
      {InkKind::symbol, 10},   {InkKind::scribble, 95},
  };
  if (qEnvironmentVariableIsSet("VELQUOR_INK_TUNING")) print(measure(kTuningSeed), kTuningSeed);
  const Table t = measure(kHeldOutSeed);
  print(t, kHeldOutSeed);
  for (const ClassFigures& f : t.classes)
    EXPECT_GE(f.live, liveFloor.value(f.kind)) << ink::inkKindName(f.kind).toStdString();
  EXPECT_GE(t.live, 80);
  EXPECT_GE(t.batch, 75);
  // Scribbles stay ink, and nothing but a symbol is ever taken for one.
  EXPECT_LE(t.scribblesConverted, 10);
  EXPECT_EQ(t.takenForSymbol, 0);
}
