// Recognition accuracy on realistic ink through the editor's own pen-up unit: live (one pen
// release after another, with the time between them) and in a batch run over kept ink.
// Tuned on one seed; the floors are asserted on another that tuning never saw.
#include <gtest/gtest.h>

#include <QMap>
#include <cstdio>

#include "arch/arch_ink.h"
#include "arch/arch_recognizer.h"
#include "arch/arch_symbol_recognizer.h"
#include "ink_generator.h"

using ink::InkDrawing;
using ink::InkKind;
using ink::InkSample;

namespace {

// One document and the editor round it, as the canvas drives the pen-up unit: each pen release
// goes through archCommitInk with the memory the last one left, kept ink enters the document at
// once, and a conversion is committed (its shape in, what it replaces out) once its 280 ms
// animation is over, as the controller's commitArchConversion does.
struct Editor {
  ArchDoc doc;
  QList<ArchConversion> running;
  ArchInkMemory memory;
  qint64 now = 100000;
  // The drawings each item of the document was made from, by item id: a sheet's drawing is
  // right only when one item holds it and nothing else.
  QHash<QString, QSet<int>> owners;
  int drawing = 0;  // the drawing whose strokes are being drawn now

  QSet<int> ownersOf(const ArchConversion& c) const {
    QSet<int> o;
    for (const QString& id : c.removeIds) o += owners.value(id);
    for (const ArchStroke& k : doc.strokes)
      if (k.pts == c.points) o += owners.value(k.id);
    return o;
  }

  explicit Editor(double zoom) {
    doc.zoom = zoom;
    doc.gridSnap = false;
  }

  QSet<QString> runningIds() const {
    QSet<QString> ids;
    for (const ArchConversion& c : running) ids.insert(c.shape.id);
    return ids;
  }
  void commitDue(bool all = false) {
    const ArchDueConversions split =
        archDueConversions(running, all ? double(now) + kArchConversionMs : double(now));
    running = split.running;
    for (const ArchConversion& c : split.due)
      doc = doc.replaceShape(c.shape).removeIds(c.removeIds);
  }
  bool trace = false;  // print every step (while tuning, for one drawing)
  static QString what(const ArchConversion& c) {
    QStringList ids(c.removeIds.begin(), c.removeIds.end());
    ids.sort();
    const ArchShape& s = c.shape;
    return QStringLiteral("%1 %2 over {%3}")
        .arg(s.id, s.type == ArchShapeType::symbol ? s.symbolId : archShapeTypeName(s.type),
             ids.join(QLatin1Char(',')));
  }
  void penUp(const ArchPoints& p, bool autoRecognize) {
    const ArchInkOptions options{autoRecognize, 0xFF000000u, nullptr};
    const ArchInkDecision d = archCommitInk(doc, p, now, options, runningIds(), memory);
    memory = d.memory;
    if (trace)
      std::printf("      t=%lld pen up, %lld points, %.0f px:%s\n", (long long)(now % 100000),
                  (long long)p.size(), arch::_inkLength(p) * doc.zoom,
                  d.steps.isEmpty() ? " dropped" : "");
    for (const ArchInkStep& s : d.steps) {
      if (s.kind == ArchInkStep::Kind::keepInk) {
        doc.strokes.append(s.ink);
        owners[s.ink.id] = {drawing};
        if (trace) std::printf("        ink %s\n", qPrintable(s.ink.id));
      }
      if (s.kind == ArchInkStep::Kind::convert) {
        running.append(s.conversion);
        owners[s.conversion.shape.id] = ownersOf(s.conversion) + QSet<int>{drawing};
        if (trace) std::printf("        convert %s\n", qPrintable(what(s.conversion)));
      }
    }
  }
  // The recognise command over all kept ink: one conversion every 230 ms, a step without one
  // followed at once by the next.
  void batch() {
    ArchBatchRun run = archStartBatch(doc, 1);
    for (;;) {
      const ArchBatchStep step = archBatchStep(run, doc, 1, now, 0xFF000000u, runningIds());
      run = step.run;
      if (step.goOn) continue;
      if (!step.conversion) break;
      running.append(*step.conversion);
      owners[step.conversion->shape.id] = ownersOf(*step.conversion);
      if (trace) std::printf("      batch: convert %s\n", qPrintable(what(*step.conversion)));
      now += kArchBatchStepMs;
      commitDue();
    }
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

// While tuning, VELQUOR_INK_TRACE names a drawing (a piece of its description) whose every pen
// release and batch step is printed.
bool traced(const InkDrawing& d) {
  const QString t = qEnvironmentVariable("VELQUOR_INK_TRACE");
  return !t.isEmpty() && d.sample.how.contains(t);
}

Outcome readLive(const InkDrawing& d, bool trace = false) {
  Editor e(d.zoom);
  e.trace = trace;
  if (trace) std::printf("    live: %s\n", qPrintable(d.sample.how));
  for (qsizetype i = 0; i < d.sample.strokes.size(); ++i) {
    e.now += d.gapsMs.value(i);
    e.commitDue();
    e.penUp(d.sample.strokes[i], true);
  }
  e.now += 1000;
  e.commitDue(true);
  return {e.doc.shapes, e.doc.strokes.size()};
}

// The same pen releases with recognition off, then the recognise command.
Outcome readBatch(const InkDrawing& d, bool trace = false) {
  Editor e(d.zoom);
  e.trace = trace;
  if (trace) std::printf("    batch: %s\n", qPrintable(d.sample.how));
  for (qsizetype i = 0; i < d.sample.strokes.size(); ++i) {
    e.now += d.gapsMs.value(i);
    e.penUp(d.sample.strokes[i], false);
  }
  e.batch();
  e.now += 1000;
  e.commitDue(true);
  return {e.doc.shapes, e.doc.strokes.size()};
}

// How many strokes of a drawing fall under the editor's floor for a slip of the pen.
QString tooShort(const InkDrawing& d) {
  int n = 0;
  for (const ArchPoints& p : d.sample.strokes)
    n += p.size() < kArchMinStrokePoints || arch::_inkLength(p) * d.zoom < kArchMinStrokePixels;
  return n ? QStringLiteral(" (%1 too short)").arg(n) : QString();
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

Table measure(quint32 seed, bool tuning) {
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
        // While tuning, the drawings of one class that go wrong, one by one; never those of the
        // held-out seed.
        if (tuning && qEnvironmentVariable("VELQUOR_INK_TUNING") == ink::inkKindName(kind))
          std::printf("    %s%s -> %s\n", qPrintable(d.sample.how), qPrintable(tooShort(d)),
                      qPrintable(live.text()));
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
  // Live floors per class, in percent, held a few points below what the held-out seed reaches,
  // and three in four drawings at least.
  const QMap<InkKind, double> liveFloor{
      {InkKind::rect, 94},     {InkKind::roundRect, 95},
      {InkKind::ellipse, 97},  {InkKind::circle, 97},
      {InkKind::triangle, 92}, {InkKind::diamond, 97},
      {InkKind::hexagon, 84},  {InkKind::cloud, 92},
      {InkKind::cylinder, 94}, {InkKind::cylinderTwoStrokes, 82},
      {InkKind::line, 87},     {InkKind::arrow, 90},
      {InkKind::polyline, 88}, {InkKind::curve, 84},
      {InkKind::symbol, 80},   {InkKind::scribble, 95},
  };
  if (qEnvironmentVariableIsSet("VELQUOR_INK_TUNING"))
    print(measure(kTuningSeed, true), kTuningSeed);
  const Table t = measure(kHeldOutSeed, false);
  print(t, kHeldOutSeed);
  for (const ClassFigures& f : t.classes)
    EXPECT_GE(f.live, liveFloor.value(f.kind)) << ink::inkKindName(f.kind).toStdString();
  EXPECT_GE(t.live, 91);
  EXPECT_GE(t.batch, 91);
  // Scribbles stay ink, and nothing but a symbol is ever taken for one.
  EXPECT_LE(t.scribblesConverted, 10);
  EXPECT_EQ(t.takenForSymbol, 0);
}

// ---- ink as a hand draws it on a real device ----------------------------------------------------

namespace {

struct Rate {
  int right = 0, total = 0;
  void add(bool r) {
    right += r;
    ++total;
  }
  double pct() const { return total ? 100.0 * right / total : 100.0; }
};

struct HandRow {
  QString name;
  Rate live, batch;
  QMap<QString, int> liveMistakes, batchMistakes;
};

struct HandTable {
  QList<HandRow> rows;  // each library symbol, then each other kind
  Rate all[2], symbols[2], manyStrokes[2], small[2], sheets[2];
  // Sheet drawings none of whose strokes went into an item with a neighbour's strokes.
  Rate ownStrokes[2];
  // Why symbols went wrong, live and in batch: what the matcher makes of all the strokes together
  // tells whether the grouping or the matcher lost it.
  QMap<QString, int> causes[2];
  QMap<QString, int> smallCauses[2];  // the same for symbols under 60 pixels
  Rate scribblesConverted;            // live and batch together: right means converted
  int takenForSymbol = 0;
};

constexpr int kHandPerSymbol = 40;
constexpr int kHandPerKind = 16;
constexpr int kSheets = 24;
// Scribbles drawn after the sheets besides the 16 of their row, for how many are converted (one
// in 16 is 6 %, too coarse for a limit of 5 %) and taken for a symbol only.
constexpr int kMoreScribbles = 48;

// The larger side of the drawing's ink on the screen, in pixels.
double screenSize(const InkDrawing& d) {
  ArchPoints all;
  for (const ArchPoints& p : d.sample.strokes) all += p;
  const geom::Rect b = arch::_ptsBounds(all);
  return std::max(b.width(), b.height()) * d.zoom;
}

// A sheet's drawings drawn one after another into one document, live or with recognition off
// and then the recognise command; for each drawing whether it came out as meant, by itself.
struct SheetRead {
  QList<bool> right;       // as meant, by itself
  QList<bool> ownStrokes;  // no item holds its strokes and a neighbour's
};
SheetRead readSheet(const ink::InkSheet& sheet, bool live) {
  Editor e(sheet.zoom);
  for (qsizetype i = 0; i < sheet.drawings.size(); ++i) {
    const InkDrawing& d = sheet.drawings[i];
    e.drawing = int(i);
    for (qsizetype k = 0; k < d.sample.strokes.size(); ++k) {
      e.now += d.gapsMs.value(k);
      if (live) e.commitDue();
      e.penUp(d.sample.strokes[k], live);
    }
  }
  if (!live) e.batch();
  e.now += 1000;
  e.commitDue(true);
  SheetRead read;
  for (qsizetype i = 0; i < sheet.drawings.size(); ++i) {
    const InkSample& s = sheet.drawings[i].sample;
    QList<ArchShape> mine;
    bool alone = true;
    for (const ArchShape& sh : e.doc.shapes) {
      const QSet<int> o = e.owners.value(sh.id);
      if (!o.contains(int(i))) continue;
      mine.append(sh);
      alone &= o.size() == 1;
    }
    int ink = 0;
    for (const ArchStroke& k : e.doc.strokes) ink += e.owners.value(k.id).contains(int(i));
    read.right.append(alone && isRight(s, Outcome{mine, ink}));
    read.ownStrokes.append(alone);
  }
  return read;
}

// Why a symbol drawing came out wrong. The matcher is given the complete group (every stroke of
// the drawing), and the strokes the floor for a slip of the pen keeps: when it takes the
// complete group for the symbol, the grouping lost it.
QString symbolLoss(const InkDrawing& d, const Outcome& o, bool live) {
  const QString want = expectedSymbol(d.sample.symbolId);
  const QList<ArchPoints>& all = d.sample.strokes;
  auto read = [](const QList<ArchPoints>& strokes) {
    const auto m = recognizeArchSymbol(strokes, SymbolCache::all());
    return m ? expectedSymbol(m->symbol.id) : QString();
  };
  auto shortOne = [&](const ArchPoints& p) {
    return p.size() < kArchMinStrokePoints || arch::_inkLength(p) * d.zoom < kArchMinStrokePixels;
  };
  const QString whole = read(all);
  QList<ArchPoints> kept;
  for (const ArchPoints& p : all)
    if (!shortOne(p)) kept.append(p);
  if (whole != want) {
    if (kept.size() < all.size() && read(kept) == want)
      return QStringLiteral("floor: matches only without the short part");
    return whole.isEmpty() ? QStringLiteral("matcher: complete group refused")
                           : QStringLiteral("matcher: complete group read as ") + whole;
  }
  // The matcher takes the whole drawing: the strokes were not put together.
  QStringList why;
  bool wrongSymbol = false;
  for (const ArchShape& s : o.shapes)
    wrongSymbol |= s.type == ArchShapeType::symbol && s.symbolId != want;
  if (wrongSymbol) why << QStringLiteral("a part taken for another symbol");
  if (all.size() > kArchLookBackPieces + 1)
    why << QStringLiteral("more strokes than the look-back");
  // The last stroke, drawn before the conversion of the one before was committed, cannot take
  // that shape in; an earlier one is made up for by the strokes after it.
  if (live && d.gapsMs.size() > 1 && d.gapsMs.last() < kArchConversionMs)
    why << QStringLiteral("the last stroke before the last conversion was in");
  if (std::any_of(all.begin(), all.end(), shortOne))
    why << QStringLiteral("a part under the floor");
  if (why.isEmpty()) why << QStringLiteral("other");
  return QStringLiteral("grouping: ") + why.join(QStringLiteral(", "));
}

HandTable measureHand(quint32 seed, bool tuning) {
  ink::InkGenerator gen(seed);
  HandTable t;
  const bool show = tuning && qEnvironmentVariableIsSet("VELQUOR_INK_TUNING");
  auto score = [&](HandRow& row, const InkDrawing& d) {
    const bool trace = show && traced(d);
    const Outcome o[2] = {readLive(d, trace), readBatch(d, trace)};
    for (int m = 0; m < 2; ++m) {
      const bool r = isRight(d.sample, o[m]);
      (m ? row.batch : row.live).add(r);
      t.all[m].add(r);
      if (d.sample.kind == InkKind::symbol) {
        t.symbols[m].add(r);
        const qsizetype n = d.sample.strokes.size();
        if (n >= 3 && n <= 6) t.manyStrokes[m].add(r);
        if (screenSize(d) < 60) t.small[m].add(r);
      } else if (o[m].hasSymbol()) {
        ++t.takenForSymbol;
      }
      if (d.sample.kind == InkKind::scribble) t.scribblesConverted.add(!o[m].shapes.isEmpty());
      QString cause;
      if (!r && d.sample.kind == InkKind::symbol) {
        ++t.causes[m][cause = symbolLoss(d, o[m], m == 0)];
        if (screenSize(d) < 60) ++t.smallCauses[m][cause];
      }
      if (!r) {
        ++(m ? row.batchMistakes : row.liveMistakes)[o[m].text()];
        // One row's mistakes, or every symbol lost to one cause ("grouping", "floor", "matcher").
        const QString which = qEnvironmentVariable("VELQUOR_INK_TUNING");
        if (show && (which == row.name || (!cause.isEmpty() && cause.startsWith(which))))
          std::printf("    %s %s%s -> %s  [%s]\n", m ? "batch" : "live ", qPrintable(d.sample.how),
                      qPrintable(tooShort(d)), qPrintable(o[m].text()), qPrintable(cause));
      }
    }
  };
  for (const LibSymbol& sym : SymbolCache::all()) {
    HandRow row{sym.id};
    for (int i = 0; i < kHandPerSymbol; ++i) score(row, gen.handDrawn(sym));
    t.rows.append(row);
  }
  for (InkKind kind : kClasses) {
    if (kind == InkKind::symbol) continue;
    HandRow row{ink::inkKindName(kind)};
    for (int i = 0; i < kHandPerKind; ++i) score(row, gen.handDrawn(kind));
    t.rows.append(row);
  }
  for (int i = 0; i < kSheets; ++i) {
    const ink::InkSheet sheet = gen.sheet();
    for (int m = 0; m < 2; ++m) {
      const SheetRead read = readSheet(sheet, m == 0);
      const QList<bool>& right = read.right;
      for (qsizetype k = 0; k < right.size(); ++k) {
        t.sheets[m].add(right[k]);
        t.ownStrokes[m].add(read.ownStrokes[k]);
        if (show && !read.ownStrokes[k] && qEnvironmentVariable("VELQUOR_INK_TUNING") == "sheet")
          std::printf("    sheet %d %s drawing %lld took a neighbour's stroke: %s\n", i,
                      m ? "batch" : "live ", (long long)k,
                      qPrintable(sheet.drawings[k].sample.how));
        if (show && !right[k] && qEnvironmentVariable("VELQUOR_INK_TUNING") == "sheet")
          std::printf("    sheet %d %s drawing %lld: %s\n", i, m ? "batch" : "live ", (long long)k,
                      qPrintable(sheet.drawings[k].sample.how));
      }
    }
  }
  for (int i = 0; i < kMoreScribbles; ++i) {
    const InkDrawing d = gen.handDrawn(InkKind::scribble);
    for (const Outcome& o : {readLive(d, false), readBatch(d, false)}) {
      t.scribblesConverted.add(!o.shapes.isEmpty());
      t.takenForSymbol += o.hasSymbol();
    }
  }
  return t;
}

void printHand(const HandTable& t, quint32 seed, bool causes) {
  std::printf("\n  hand-drawn ink, seed %u\n  %-20s %6s %6s   mistakes (live | batch)\n", seed,
              "class", "live", "batch");
  auto list = [](const QMap<QString, int>& m) {
    QString out;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
      out += QStringLiteral(" %1×%2").arg(it.key()).arg(it.value());
    return out;
  };
  for (const HandRow& r : t.rows)
    std::printf("  %-20s %5.1f%% %5.1f%%  %s |%s\n", qPrintable(r.name), r.live.pct(),
                r.batch.pct(), qPrintable(list(r.liveMistakes)), qPrintable(list(r.batchMistakes)));
  const struct {
    const char* name;
    const Rate* rate;
  } groups[] = {{"all drawings", t.all},
                {"symbols", t.symbols},
                {"symbols in 3-6 strokes", t.manyStrokes},
                {"small symbols", t.small},
                {"sheet drawings", t.sheets},
                {"  none took a neighbour's", t.ownStrokes}};
  for (const auto& g : groups)
    std::printf("  %-22s %5.1f%% %5.1f%%  (%d)\n", g.name, g.rate[0].pct(), g.rate[1].pct(),
                g.rate[0].total);
  std::printf("  scribbles converted %.1f%%, non-symbols taken for a symbol %d\n",
              t.scribblesConverted.pct(), t.takenForSymbol);
  auto printCauses = [](const char* title, const QMap<QString, int>* c) {
    std::printf("  %s (live, batch):\n", title);
    QMap<QString, QPair<int, int>> both;
    for (auto it = c[0].cbegin(); it != c[0].cend(); ++it) both[it.key()].first = it.value();
    for (auto it = c[1].cbegin(); it != c[1].cend(); ++it) both[it.key()].second = it.value();
    for (auto it = both.cbegin(); it != both.cend(); ++it)
      std::printf("    %4d %4d  %s\n", it.value().first, it.value().second, qPrintable(it.key()));
  };
  if (causes) {
    printCauses("why symbols went wrong", t.causes);
    printCauses("why small symbols went wrong", t.smallCauses);
  }
  std::fflush(stdout);
}

constexpr quint32 kHandTuningSeed = 7331;
constexpr quint32 kHandHeldOutSeed = 60617;

}  // namespace

// While tuning the shape and line recognisers: VELQUOR_INK_SHAPES=n draws n more of each kind
// that is no symbol on the tuning seed (a hand's sixteen per kind say little about one kind), and
// VELQUOR_INK_TUNING=<kind> prints the ones that go wrong.
void tuneShapes(int n) {
  ink::InkGenerator gen(kHandTuningSeed ^ 0x5a5a5a5au);
  const QString which = qEnvironmentVariable("VELQUOR_INK_TUNING");
  std::printf("\n  hand-drawn shapes and lines, %d of each, tuning seed\n", n);
  for (InkKind kind : kClasses) {
    if (kind == InkKind::symbol) continue;
    Rate live, batch;
    QMap<QString, int> mistakes;
    for (int i = 0; i < n; ++i) {
      const InkDrawing d = gen.handDrawn(kind);
      const Outcome o = readLive(d);
      const bool r = isRight(d.sample, o);
      live.add(r);
      batch.add(isRight(d.sample, readBatch(d)));
      if (r) continue;
      ++mistakes[o.text()];
      if (which == ink::inkKindName(kind))
        std::printf("    %s -> %s\n", qPrintable(d.sample.how), qPrintable(o.text()));
    }
    QString m;
    for (auto it = mistakes.cbegin(); it != mistakes.cend(); ++it)
      m += QStringLiteral(" %1×%2").arg(it.key()).arg(it.value());
    std::printf("  %-20s %5.1f%% %5.1f%%  %s\n", qPrintable(ink::inkKindName(kind)), live.pct(),
                batch.pct(), qPrintable(m));
  }
  std::fflush(stdout);
}

// While tuning how near twins are told apart: VELQUOR_INK_SYMBOLS=n draws n more of each library
// symbol on the tuning seed and gives the matcher each whole drawing, every stroke at once, so
// that what it reads them as is the matcher's doing alone.
void tuneSymbols(int n) {
  ink::InkGenerator gen(kHandTuningSeed ^ 0x3c3c3c3cu);
  std::printf("\n  hand-drawn symbols, %d of each, whole drawings to the matcher, tuning seed\n",
              n);
  for (const LibSymbol& sym : SymbolCache::all()) {
    const QString want = expectedSymbol(sym.id);
    Rate right;
    QMap<QString, int> mistakes;
    for (int i = 0; i < n; ++i) {
      const auto m = recognizeArchSymbol(gen.handDrawn(sym).sample.strokes, SymbolCache::all());
      const QString got = m ? expectedSymbol(m->symbol.id) : QStringLiteral("refused");
      right.add(got == want);
      if (got != want) ++mistakes[got];
    }
    QString m;
    for (auto it = mistakes.cbegin(); it != mistakes.cend(); ++it)
      m += QStringLiteral(" %1×%2").arg(it.key()).arg(it.value());
    std::printf("  %-20s %5.1f%%  %s\n", qPrintable(sym.id), right.pct(), qPrintable(m));
  }
  std::fflush(stdout);
}

// While tuning the pen-up flow for symbols: VELQUOR_INK_EDITOR=n draws n more of each library
// symbol on the tuning seed and replays them live and in batch, with why each went wrong;
// VELQUOR_INK_TUNING=<symbol id> prints that symbol's losses one by one, or =<cause> (a start of
// one: "grouping", "matcher") every symbol lost to it.
void tuneEditorSymbols(int n) {
  ink::InkGenerator gen(kHandTuningSeed ^ 0x69696969u);
  const QString which = qEnvironmentVariable("VELQUOR_INK_TUNING");
  std::printf("\n  hand-drawn symbols, %d of each, live and in batch, tuning seed\n", n);
  QMap<QString, int> causes[2];
  for (const LibSymbol& sym : SymbolCache::all()) {
    Rate rate[2];
    QMap<QString, int> mistakes[2];
    for (int i = 0; i < n; ++i) {
      const InkDrawing d = gen.handDrawn(sym);
      const bool trace = traced(d);
      const Outcome o[2] = {readLive(d, trace), readBatch(d, trace)};
      for (int m = 0; m < 2; ++m) {
        const bool r = isRight(d.sample, o[m]);
        rate[m].add(r);
        if (r) continue;
        ++mistakes[m][o[m].text()];
        const QString cause = symbolLoss(d, o[m], m == 0);
        ++causes[m][cause];
        if (!which.isEmpty() && (which == sym.id || cause.startsWith(which)))
          std::printf("    %s %s%s -> %s  [%s]\n", m ? "batch" : "live ", qPrintable(d.sample.how),
                      qPrintable(tooShort(d)), qPrintable(o[m].text()), qPrintable(cause));
      }
    }
    QString text[2];
    for (int m = 0; m < 2; ++m)
      for (auto it = mistakes[m].cbegin(); it != mistakes[m].cend(); ++it)
        text[m] += QStringLiteral(" %1×%2").arg(it.key()).arg(it.value());
    std::printf("  %-20s %5.1f%% %5.1f%%  %s |%s\n", qPrintable(sym.id), rate[0].pct(),
                rate[1].pct(), qPrintable(text[0]), qPrintable(text[1]));
  }
  QMap<QString, QPair<int, int>> both;
  for (auto it = causes[0].cbegin(); it != causes[0].cend(); ++it) both[it.key()].first = it.value();
  for (auto it = causes[1].cbegin(); it != causes[1].cend(); ++it)
    both[it.key()].second = it.value();
  std::printf("  why (live, batch):\n");
  for (auto it = both.cbegin(); it != both.cend(); ++it)
    std::printf("    %4d %4d  %s\n", it.value().first, it.value().second, qPrintable(it.key()));
  std::fflush(stdout);
}

TEST(InkEditorAccuracy, HandDrawnInkOnTheHeldOutSeed) {
  if (const int n = qEnvironmentVariableIntValue("VELQUOR_INK_SHAPES"); n > 0) tuneShapes(n);
  if (const int n = qEnvironmentVariableIntValue("VELQUOR_INK_SYMBOLS"); n > 0) {
    tuneSymbols(n);
    // Only the matcher's table, while trying one change after another.
    if (qEnvironmentVariableIsSet("VELQUOR_INK_SYMBOLS_ONLY")) return;
  }
  if (const int n = qEnvironmentVariableIntValue("VELQUOR_INK_EDITOR"); n > 0) {
    tuneEditorSymbols(n);
    if (qEnvironmentVariableIsSet("VELQUOR_INK_EDITOR_ONLY")) return;
  }
  // Floors, live and in batch, held about five points (two drawings of 40) below what the
  // held-out seed reaches on this ink: pauses of up to 2 s besides the time each stroke takes to
  // draw, the groupings people use, parts uneven in size and drawings that lean.
  const QMap<QString, double> symbolFloor{
      {"qf-brk", 75},    {"fu-fuse", 82},  {"km-coil", 85}, {"no-contact", 87}, {"nc-contact", 92},
      {"sb-no", 85},     {"hl-lamp", 92},  {"motor-m", 90}, {"fr-thermal", 87}, {"terminal", 70},
      {"pe-ground", 85}, {"resistor", 80}, {"coil-ka", 77}, {"dc-supply", 85},
  };
  const double kGroupFloor = 84, kAllFloor = 87, kSmallFloor = 72, kSheetFloor = 90,
               kOwnStrokesFloor = 95;
  // Live converts about as well as a batch run afterwards.
  const double kMostLiveBehind = 1.5;
  if (qEnvironmentVariableIsSet("VELQUOR_INK_TUNING"))
    printHand(measureHand(kHandTuningSeed, true), kHandTuningSeed, true);
  const HandTable t = measureHand(kHandHeldOutSeed, false);
  printHand(t, kHandHeldOutSeed, qEnvironmentVariableIsSet("VELQUOR_INK_CAUSES"));
  for (const HandRow& r : t.rows) {
    if (!SymbolCache::byId(r.name)) continue;
    ASSERT_TRUE(symbolFloor.contains(r.name)) << r.name.toStdString();
    EXPECT_GE(r.live.pct(), symbolFloor.value(r.name)) << r.name.toStdString();
    EXPECT_GE(r.batch.pct(), symbolFloor.value(r.name)) << r.name.toStdString();
  }
  for (int m = 0; m < 2; ++m) {
    EXPECT_GE(t.all[m].pct(), kAllFloor) << m;
    EXPECT_GE(t.manyStrokes[m].pct(), kGroupFloor) << m;
    EXPECT_GE(t.small[m].pct(), kSmallFloor) << m;
    EXPECT_GE(t.sheets[m].pct(), kSheetFloor) << m;
    EXPECT_GE(t.ownStrokes[m].pct(), kOwnStrokesFloor) << m;
  }
  EXPECT_GE(t.all[0].pct(), t.all[1].pct() - kMostLiveBehind);
  EXPECT_GE(t.symbols[0].pct(), t.symbols[1].pct() - kMostLiveBehind);
  EXPECT_LE(t.scribblesConverted.pct(), 5);
  EXPECT_EQ(t.takenForSymbol, 0);
}
