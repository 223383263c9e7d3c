// The pen-up decision and the batch run as pure functions: tables of strokes and times against
// documents, without a canvas.
#include "arch/arch_ink.h"

#include <gtest/gtest.h>

#include "arch/arch_symbol_recognizer.h"
#include "pen_strokes.h"

using geom::Point;
using geom::Rect;
using Kind = ArchInkStep::Kind;

namespace {

constexpr qint64 kT0 = 1'800'000'000'000;  // some wall-clock moment, in milliseconds

ArchInkOptions autoOn() { return {true, 0xFF4CC9F0, nullptr}; }
ArchInkOptions autoOff() { return {false, 0xFF4CC9F0, nullptr}; }
// The same, for a stroke whose pen came down at `downMs`.
ArchInkOptions downAt(ArchInkOptions o, qint64 downMs) {
  o.penDownMs = downMs;
  return o;
}

ArchStroke inkStroke(const QString& id, const ArchPoints& pts) {
  ArchStroke k;
  k.id = id;
  k.pts = pts;
  k.layerId = QStringLiteral("L0");
  return k;
}

// What the controller does with the steps of one pen stroke once its conversion has run: the
// kept ink goes in, then the shape replaces what it names.
ArchDoc applied(ArchDoc doc, const ArchInkDecision& d) {
  for (const ArchInkStep& s : d.steps) {
    if (s.kind == Kind::keepInk) {
      doc.strokes.append(s.ink);
    } else if (s.kind == Kind::convert) {
      doc = doc.replaceShape(s.conversion.shape).removeIds(s.conversion.removeIds);
    }
  }
  return doc;
}

QList<Kind> kinds(const ArchInkDecision& d) {
  QList<Kind> out;
  for (const ArchInkStep& s : d.steps) out.append(s.kind);
  return out;
}

const ArchConversion& conversionOf(const ArchInkDecision& d) {
  for (const ArchInkStep& s : d.steps)
    if (s.kind == Kind::convert) return s.conversion;
  ADD_FAILURE() << "no conversion";
  static const ArchConversion none;
  return none;
}

// n points evenly spread along a straight run of the given length.
ArchPoints straight(int n, double length) {
  ArchPoints out;
  for (int i = 0; i < n; ++i) out.append({100 + length * i / (n - 1), 100});
  return out;
}

}  // namespace

TEST(ArchInkFloor, ShortStrokesAreDroppedByPointsAndByScreenLength) {
  struct Case {
    const char* what;
    ArchPoints points;
    double zoom;
    bool kept;
  };
  const Case cases[] = {
      {"4 points, however long", straight(4, 300), 1, false},
      {"5 points, 23.9 long", straight(5, 23.9), 1, false},
      {"5 points, exactly 24 long", straight(5, 24), 1, true},
      // Zoomed in, 23.5 world units are 47 pixels of deliberate movement.
      {"47 px at zoom 2", straight(5, 23.5), 2, true},
      {"23 px at zoom 2", straight(5, 11.5), 2, false},
      // Zoomed out, 40 world units are a 20-pixel flick.
      {"20 px at zoom 0.5", straight(5, 40), 0.5, false},
      {"a zoom that is no number counts as 1", straight(5, 24), std::nan(""), true},
  };
  for (const Case& c : cases) {
    ArchDoc doc;
    doc.zoom = c.zoom;
    const ArchInkDecision d = archCommitInk(doc, c.points, kT0, autoOff(), {}, {});
    EXPECT_EQ(!d.steps.isEmpty(), c.kept) << c.what;
    // A dropped stroke is only remembered, in case the next one starts next to it (the first
    // part of a symbol).
    ArchInkMemory expected;
    if (!c.kept)
      expected.recent = {ArchInkPiece{QString(), false, {c.points}, kT0, 0,
                                      kT0 - arch::_drawingMs(c.points, c.zoom)}};
    EXPECT_EQ(d.memory, expected) << c.what;
  }
}

TEST(ArchInkManual, WithAutomaticRecognitionOffEveryStrokeStaysInkAndTheStatusCountsThem) {
  ArchDoc doc;
  doc.strokes = {inkStroke("K1", straight(6, 80)), inkStroke("K2", straight(6, 90))};
  ArchInkMemory memory;
  memory.pendingInkId = QStringLiteral("K2");
  memory.pendingInkTime = kT0 - 1000;

  const ArchPoints box = pen::box(100, 100, 200, 160);  // would be a rectangle
  const ArchInkDecision d = archCommitInk(doc, box, kT0, autoOff(), {}, memory);

  ASSERT_EQ(kinds(d), (QList<Kind>{Kind::keepInk, Kind::status}));
  const ArchStroke& k = d.steps[0].ink;
  EXPECT_EQ(k.id, "K3");
  EXPECT_EQ(k.pts, box);
  EXPECT_EQ(k.color, 0xFF4CC9F0u);
  EXPECT_EQ(k.width, 2.2);
  EXPECT_TRUE(k.layerId.isEmpty());  // the controller puts it on the active layer
  EXPECT_EQ(d.steps[1].status, QStringLiteral("墨迹已保留（3 笔待识别）· 点顶部「识别」确认"));
  EXPECT_EQ(d.memory, memory);
}

TEST(ArchInkManual, AShortFirstStrokeIsKeptWhenTheNextOneLandsNextToItSoonAfter) {
  // A push button's bar drawn zoomed out: 20 pixels, under the floor, with no ink before it.
  ArchDoc doc;
  doc.zoom = 0.5;
  const ArchPoints bar = pen::along({{300, 300}, {340, 300}});
  const ArchPoints lead = pen::along({{320, 300}, {320, 420}});
  const ArchPoints farLead = pen::along({{900, 300}, {900, 420}});
  struct Case {
    const char* what;
    ArchPoints next;
    qint64 after;
    QList<ArchPoints> kept;
  };
  const Case cases[] = {
      {"next to it soon after", lead, 1500, {bar, lead}},
      {"next to it too late", lead, 2600, {lead}},
      {"far from it", farLead, 1500, {farLead}},
  };
  for (const Case& c : cases) {
    const ArchInkDecision a = archCommitInk(doc, bar, kT0, downAt(autoOff(), kT0), {}, {});
    EXPECT_TRUE(a.steps.isEmpty()) << c.what;  // nothing on the canvas yet
    const ArchInkDecision b = archCommitInk(doc, c.next, kT0 + c.after,
                                            downAt(autoOff(), kT0 + c.after), {}, a.memory);
    QList<ArchPoints> kept;
    QStringList ids;
    for (const ArchInkStep& s : b.steps)
      if (s.kind == Kind::keepInk) {
        kept.append(s.ink.pts);
        ids.append(s.ink.id);
      }
    EXPECT_EQ(kept, c.kept) << c.what;
    EXPECT_EQ(ids.size(), QSet<QString>(ids.begin(), ids.end()).size()) << c.what;
    EXPECT_EQ(b.steps.last().status,
              QStringLiteral("墨迹已保留（%1 笔待识别）· 点顶部「识别」确认").arg(c.kept.size()))
        << c.what;
  }
  // A short stroke by itself is still dropped.
  const ArchInkDecision alone = archCommitInk(doc, bar, kT0, autoOff(), {}, {});
  EXPECT_TRUE(alone.steps.isEmpty());
}

TEST(ArchInkShapes, ARecognisedStrokeBecomesAShapeOnTheGridWhileLinesKeepTheirPlace) {
  struct Case {
    const char* what;
    ArchPoints points;
    bool gridSnap;
    ArchShapeType type;
    Rect rect;
  };
  const Case cases[] = {
      {"rectangle, grid 20", pen::box(13, 27, 113, 87), true, ArchShapeType::rect,
       Rect::fromLTRB(20, 20, 120, 80)},
      {"rectangle, grid off", pen::box(13, 27, 113, 87), false, ArchShapeType::rect,
       Rect::fromLTRB(13, 27, 113, 87)},
      {"line, grid 20", pen::along({{13, 27}, {173, 27}}), true, ArchShapeType::line,
       Rect::fromLTRB(13, 27, 173, 27)},
  };
  for (const Case& c : cases) {
    ArchDoc doc;
    doc.gridSnap = c.gridSnap;
    doc.shapes = {};
    const ArchInkDecision d = archCommitInk(doc, c.points, kT0, autoOn(), {}, {});
    ASSERT_EQ(kinds(d), QList<Kind>{Kind::convert}) << c.what;
    const ArchConversion& conv = conversionOf(d);
    EXPECT_EQ(conv.shape.type, c.type) << c.what;
    EXPECT_EQ(conv.shape.rect, c.rect) << c.what;
    EXPECT_EQ(conv.shape.id, "S1") << c.what;
    EXPECT_EQ(conv.points, c.points) << c.what;
    EXPECT_EQ(conv.startMs, static_cast<double>(kT0)) << c.what;
    EXPECT_TRUE(conv.undo) << c.what;
    EXPECT_TRUE(conv.removeIds.isEmpty()) << c.what;
    // The shape is remembered as a conversion and as the last shape recognised by itself.
    EXPECT_EQ(d.memory.lastConvShapeId, "S1") << c.what;
    EXPECT_EQ(d.memory.lastConvInk, c.points) << c.what;
    EXPECT_EQ(d.memory.lastConvTime, kT0) << c.what;
    EXPECT_EQ(d.memory.lastShapeId, "S1") << c.what;
    EXPECT_EQ(d.memory.lastShapeTime, kT0) << c.what;
  }
}

TEST(ArchInkShapes, NewShapeIdsSkipTheDocumentAndTheRunningConversions) {
  ArchDoc doc;
  ArchShape s1;
  s1.id = QStringLiteral("S1");
  doc.shapes = {s1};
  EXPECT_EQ(archConversionShapeId(doc, {}), "S2");
  EXPECT_EQ(archConversionShapeId(doc, {"S2", "S4"}), "S3");
  EXPECT_EQ(archConversionShapeId(doc, {"S2", "S3", "S4"}), "S5");

  const ArchInkDecision d =
      archCommitInk(doc, pen::box(100, 100, 200, 160), kT0, autoOn(), {"S2", "S3"}, {});
  EXPECT_EQ(conversionOf(d).shape.id, "S4");
}

TEST(ArchInkCylinder, ALidDrawnWithinTenWholeSecondsOfTheBodyMakesOneCylinder) {
  const ArchPoints body = pen::box(100, 100, 200, 200);
  const ArchPoints lid = pen::ellipse({150, 100}, 50, 15);
  struct Case {
    const char* what;
    qint64 after;
    bool cylinder;
    bool committed = true;  // the body's conversion has run its 280 ms
  };
  const Case cases[] = {
      {"5 s later", 5000, true},
      {"10.9 s later still counts", 10'900, true},
      {"11 s later", 11'000, false},
      // Drawn right after the body: the cylinder's conversion is committed after the body's.
      {"200 ms later, the body still converting", 200, true, false},
  };
  for (const Case& c : cases) {
    ArchDoc doc;
    const ArchInkDecision first = archCommitInk(doc, body, kT0, autoOn(), {}, {});
    ASSERT_EQ(conversionOf(first).shape.type, ArchShapeType::rect);
    QSet<QString> running{"S1"};
    if (c.committed) {
      doc = applied(doc, first);
      running.clear();
    }

    const ArchInkDecision second =
        archCommitInk(doc, lid, kT0 + c.after, autoOn(), running, first.memory);
    ASSERT_EQ(kinds(second), QList<Kind>{Kind::convert}) << c.what;
    const ArchConversion& conv = conversionOf(second);
    if (c.cylinder) {
      EXPECT_EQ(conv.shape.type, ArchShapeType::cylinder) << c.what;
      EXPECT_EQ(conv.removeIds, QSet<QString>{"S1"}) << c.what;
      // The union of the body and the lid, its corner then put on the grid.
      EXPECT_EQ(conv.shape.rect, Rect::fromLTRB(100, 80, 200, 195)) << c.what;
      EXPECT_FALSE(second.memory.lastShapeId) << c.what;
      EXPECT_FALSE(second.memory.lastShapeRecognition) << c.what;
      EXPECT_FALSE(second.memory.lastShapeTime) << c.what;
      const ArchDoc after = applied(doc, second);
      EXPECT_EQ(after.shapes.size(), 1) << c.what;  // the lid never enters the document
    } else {
      EXPECT_EQ(conv.shape.type, ArchShapeType::ellipse) << c.what;
      EXPECT_TRUE(conv.removeIds.isEmpty()) << c.what;
      EXPECT_EQ(second.memory.lastShapeId, "S2") << c.what;
    }
  }
}

TEST(ArchInkCylinder, ABodyThatIsGoneNoLongerPairs) {
  ArchDoc doc;
  const ArchInkDecision first =
      archCommitInk(doc, pen::box(100, 100, 200, 200), kT0, autoOn(), {}, {});
  // The rectangle was undone (or never committed): its id answers nothing.
  const ArchInkDecision second =
      archCommitInk(doc, pen::ellipse({150, 100}, 50, 15), kT0 + 3000, autoOn(), {}, first.memory);
  EXPECT_EQ(conversionOf(second).shape.type, ArchShapeType::ellipse);
}

TEST(ArchInkSymbolSizing, OneScaleForBothAxesCoversTheDrawingAtLeast24Wide) {
  // A symbol whose natural bounds are 100 x 50 (its outline 96 x 46 and a margin of 2 round it).
  LibSymbol wide;
  wide.id = QStringLiteral("wide");
  wide.prims = {SymPrim{SymPrimKind::rect, {2, 2, 96, 46}, 0, {}}};
  ASSERT_EQ(symbolNaturalBounds(wide).width(), 100);
  ASSERT_EQ(symbolNaturalBounds(wide).height(), 50);

  // The outline as the shape draws it: the library's 0..100 square laid into the rectangle.
  auto outlineIn = [&](const Rect& r) {
    return Rect::fromLTRB(r.left + 0.02 * r.width(), r.top + 0.02 * r.height(),
                          r.left + 0.98 * r.width(), r.top + 0.48 * r.height());
  };
  struct Case {
    double w, h;
    bool widened;  // the drawing is so small that the symbol is made 24 wide
  };
  const Case cases[] = {{60, 20, false}, {10, 40, false}, {10, 5, true}, {200, 200, false}};
  for (const Case& c : cases) {
    const Rect drawn = Rect::fromCenter({300, 200}, c.w, c.h);
    const ArchShape s = arch::_symbolShapeFor(wide, drawn, 0xFF34D399, QStringLiteral("S7"));
    const Rect o = outlineIn(s.rect);
    // One scale for both axes: the outline keeps its 96 : 46.
    EXPECT_DOUBLE_EQ(s.rect.width(), s.rect.height()) << c.w << " x " << c.h;
    EXPECT_NEAR(o.width() / o.height(), 96.0 / 46, 1e-9) << c.w << " x " << c.h;
    EXPECT_NEAR(o.center().x, 300, 1e-9);
    EXPECT_NEAR(o.center().y, 200, 1e-9);
    if (c.widened) {
      EXPECT_NEAR(s.rect.width(), 24, 1e-9) << c.w << " x " << c.h;
    } else {
      // It covers the drawing and meets it on one side.
      EXPECT_GE(o.width(), c.w - 1e-9) << c.w << " x " << c.h;
      EXPECT_GE(o.height(), c.h - 1e-9) << c.w << " x " << c.h;
      EXPECT_TRUE(std::abs(o.width() - c.w) < 1e-9 || std::abs(o.height() - c.h) < 1e-9)
          << c.w << " x " << c.h;
    }
  }

  const ArchShape s =
      arch::_symbolShapeFor(wide, Rect::fromLTWH(0, 0, 60, 20), 0xFF34D399, QStringLiteral("S7"));
  EXPECT_EQ(s.id, "S7");
  EXPECT_EQ(s.type, ArchShapeType::symbol);
  EXPECT_EQ(s.symbolId, "wide");
  EXPECT_EQ(s.fill, 0x2634D399u);
  EXPECT_EQ(s.stroke, 0xFF34D399u);
  EXPECT_EQ(s.strokeWidth, 1.8);
  EXPECT_FALSE(s.a);
  EXPECT_FALSE(s.b);
  EXPECT_FALSE(s.arrow);
  EXPECT_TRUE(s.pts.isEmpty());
  EXPECT_TRUE(s.layerId.isEmpty());
}

TEST(ArchInkSymbolSizing, PointBoundsAreSeededWithTheFirstPoint) {
  EXPECT_EQ(arch::_ptsBounds({{5, 7}}), Rect::fromLTRB(5, 7, 5, 7));
  EXPECT_EQ(arch::_ptsBounds({{5, 7}, {-3, 9}, {4, -1}}), Rect::fromLTRB(-3, -1, 5, 9));
}

TEST(ArchInkConversions, AConversionIsDueOnce280MillisecondsHavePassed) {
  ArchConversion a, b, c;
  a.startMs = 1000;
  b.startMs = 1100;
  c.startMs = 1001;
  EXPECT_EQ(archConversionProgress(a, 1140), 0.5);
  EXPECT_EQ(archConversionProgress(a, 900), 0);
  EXPECT_EQ(archConversionProgress(a, 5000), 1);

  const ArchDueConversions split = archDueConversions({a, b, c}, 1281);
  ASSERT_EQ(split.due.size(), 2);  // in the order they started
  EXPECT_EQ(split.due[0].startMs, 1000);
  EXPECT_EQ(split.due[1].startMs, 1001);
  ASSERT_EQ(split.running.size(), 1);
  EXPECT_EQ(split.running[0].startMs, 1100);
}

// --- the batch run -------------------------------------------------------------------------------

namespace {

// Runs a batch to its end the way the canvas does, one step every 230 ms, every started
// conversion running until the step after next (so that ids are handed out while it runs).
struct BatchTrace {
  QList<ArchConversion> started;
  QList<qint64> times;
  int steps = 0;
};

BatchTrace playBatch(ArchDoc doc, qint64 tick = 1) {
  BatchTrace trace;
  ArchBatchRun run = archStartBatch(doc, tick);
  QList<ArchConversion> running;
  // A step that only goes on is followed by the next at once; one that converts, 230 ms later.
  for (qint64 now = kT0;;) {
    // Conversions started more than 280 ms ago are committed by now.
    const ArchDueConversions split = archDueConversions(running, static_cast<double>(now));
    running = split.running;
    for (const ArchConversion& c : split.due)
      doc = doc.replaceShape(c.shape).removeIds(c.removeIds);
    QSet<QString> ids;
    for (const ArchConversion& c : running) ids.insert(c.shape.id);
    const ArchBatchStep step = archBatchStep(run, doc, tick, now, 0xFF4CC9F0, ids);
    run = step.run;
    ++trace.steps;
    if (step.goOn) continue;
    if (!step.conversion) break;
    trace.started.append(*step.conversion);
    trace.times.append(now);
    running.append(*step.conversion);
    now += kArchBatchStepMs;
  }
  return trace;
}

}  // namespace

TEST(ArchInkBatch, FourRecognisedStrokesBecomeS1ToS4230MillisecondsApart) {
  ArchDoc doc;
  doc.strokes = {inkStroke("K1", pen::box(100, 100, 200, 160)),
                 inkStroke("K2", pen::ellipse({400, 140}, 60, 40)),
                 inkStroke("K3", pen::box(600, 100, 700, 180)),
                 inkStroke("K4", pen::along({{100, 400}, {400, 400}}))};
  const BatchTrace trace = playBatch(doc);
  ASSERT_EQ(trace.started.size(), 4);
  const QStringList ids{"S1", "S2", "S3", "S4"};
  const QStringList ink{"K1", "K2", "K3", "K4"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(trace.started[i].shape.id, ids[i]);
    EXPECT_EQ(trace.started[i].removeIds, QSet<QString>{ink[i]});
    EXPECT_FALSE(trace.started[i].undo);
    EXPECT_EQ(trace.times[i], kT0 + 230 * i);
    EXPECT_EQ(trace.started[i].startMs, static_cast<double>(kT0 + 230 * i));
  }
  EXPECT_EQ(trace.started[1].shape.type, ArchShapeType::ellipse);
  EXPECT_EQ(trace.started[3].shape.type, ArchShapeType::line);
}

TEST(ArchInkBatch, EachStepLooksAtOneStrokeAndStrokesOfNothingGoOnAtOnce) {
  // Strokes that read as nothing, each tried with the ones next to it after it: a step for each,
  // none of them waiting, and the rectangle after them converted as if they were not there.
  ArchDoc doc;
  for (int i = 0; i < 6; ++i) {
    const double x = 100 + 150 * i;  // each next to the one before
    doc.strokes.append(inkStroke(
        QStringLiteral("K%1").arg(i + 1),
        pen::along(
            {{x, 100}, {x + 60, 130}, {x + 5, 140}, {x + 70, 90}, {x + 20, 170}, {x + 75, 150}})));
  }
  doc.strokes.append(inkStroke("K7", pen::box(100, 400, 200, 460)));
  const BatchTrace trace = playBatch(doc);
  ASSERT_EQ(trace.started.size(), 1);
  EXPECT_EQ(trace.started[0].shape.type, ArchShapeType::rect);
  EXPECT_EQ(trace.started[0].removeIds, QSet<QString>{"K7"});
  EXPECT_EQ(trace.times[0], kT0);
  // Six steps that go on, the rectangle's, and the one that ends the run.
  EXPECT_EQ(trace.steps, 8);
}

TEST(ArchInkBatch, AHeldCurveIsConvertedByItselfWhenNothingPairsWithIt) {
  // An arc reads as a curve: it is held in case the next stroke completes it, and converted on
  // its own once the rectangle after it turns out to be a shape by itself.
  ArchPoints arc;
  for (int i = 0; i <= 40; ++i) {
    const double t = std::numbers::pi * i / 40;
    arc.append({300 + 80 * std::cos(t), 300 - 50 * std::sin(t)});
  }
  ArchDoc doc;
  doc.strokes = {inkStroke("K1", arc), inkStroke("K2", pen::box(600, 100, 700, 180))};
  const BatchTrace trace = playBatch(doc);
  ASSERT_EQ(trace.started.size(), 2);
  EXPECT_EQ(trace.started[0].shape.type, ArchShapeType::curve);
  EXPECT_EQ(trace.started[0].removeIds, QSet<QString>{"K1"});
  EXPECT_EQ(trace.started[1].shape.type, ArchShapeType::rect);
  EXPECT_EQ(trace.started[1].removeIds, QSet<QString>{"K2"});
  EXPECT_EQ(trace.started[0].shape.id, "S1");
  EXPECT_EQ(trace.started[1].shape.id, "S2");
}

TEST(ArchInkBatch, StrokesErasedBeforeTheRunReachesThemAreSkipped) {
  ArchDoc doc;
  doc.strokes = {inkStroke("K1", pen::box(100, 100, 200, 160)),
                 inkStroke("K2", pen::box(300, 100, 400, 160)),
                 inkStroke("K3", pen::box(500, 100, 600, 160))};
  ArchBatchRun run = archStartBatch(doc, 1);
  ArchBatchStep step = archBatchStep(run, doc, 1, kT0, 0xFF4CC9F0, {});
  ASSERT_TRUE(step.conversion);
  EXPECT_EQ(step.conversion->removeIds, QSet<QString>{"K1"});
  doc = doc.removeIds({"K2"});  // erased during the pause
  step = archBatchStep(step.run, doc, 1, kT0 + 230, 0xFF4CC9F0, {"S1"});
  ASSERT_TRUE(step.conversion);
  EXPECT_EQ(step.conversion->removeIds, QSet<QString>{"K3"});
  step = archBatchStep(step.run, doc, 1, kT0 + 460, 0xFF4CC9F0, {"S1", "S2"});
  EXPECT_FALSE(step.conversion);
}

TEST(ArchInkBatch, ANewRecogniseCommandEndsTheRunBeforeItsNextStroke) {
  ArchDoc doc;
  doc.strokes = {inkStroke("K1", pen::box(100, 100, 200, 160)),
                 inkStroke("K2", pen::box(300, 100, 400, 160))};
  ArchBatchStep step = archBatchStep(archStartBatch(doc, 4), doc, 4, kT0, 0xFF4CC9F0, {});
  ASSERT_TRUE(step.conversion);
  step = archBatchStep(step.run, doc, 5, kT0 + 230, 0xFF4CC9F0, {"S1"});
  EXPECT_FALSE(step.conversion);  // K2 stays ink
  EXPECT_TRUE(step.run.finished);
}

// --- symbols -------------------------------------------------------------------------------------

namespace {

const Rect kSymbolBox = Rect::fromLTWH(300, 200, 160, 160);

ArchShape expectedSymbol(const QString& id, const Rect& drawn, const QString& shapeId) {
  return arch::_symbolShapeFor(*SymbolCache::byId(id), drawn, 0xFF4CC9F0, shapeId);
}

}  // namespace

TEST(ArchInkSymbols, ASecondStrokeSoonAfterAConversionUpgradesItsShapeToASymbol) {
  // A normally closed contact: its lead reads as a line, then the bar across it. The window runs
  // from the conversion to the moment the pen comes down for the bar; where that is not known,
  // the bar is taken to have been drawn by a slow hand, 10 ms for each of its 32 pixels.
  const QList<ArchPoints> s = pen::symbol(QStringLiteral("nc-contact"), kSymbolBox);
  ASSERT_EQ(s.size(), 2);
  const qint64 bar = arch::_drawingMs(s[1], 1);
  ASSERT_EQ(bar, 320);
  struct Case {
    const char* what;
    qint64 after;
    std::optional<qint64> drawnMs;  // how long the bar took to draw; none: not known
    bool committed;  // the first conversion has run its 280 ms and is in the document
    bool upgrade;
  };
  const Case cases[] = {
      {"2 s later", 2000, 0, true, true},
      {"2500 ms later", 2500, 0, true, true},
      {"2501 ms later", 2501, 0, true, false},
      {"3400 ms later, 900 ms of it drawing", 3400, 900, true, true},
      {"3401 ms later, 900 ms of it drawing", 3401, 900, true, false},
      {"2820 ms later, drawn slowly", 2500 + bar, std::nullopt, true, true},
      {"2821 ms later, drawn slowly", 2501 + bar, std::nullopt, true, false},
      {"before the shape is in the document", 200, 0, false, false},
  };
  for (const Case& c : cases) {
    ArchDoc doc;
    const ArchInkDecision first = archCommitInk(doc, s[0], kT0, downAt(autoOn(), kT0), {}, {});
    ASSERT_EQ(conversionOf(first).shape.type, ArchShapeType::line);
    QSet<QString> running{"S1"};
    if (c.committed) {
      doc = applied(doc, first);
      running.clear();
    }
    const qint64 at = kT0 + c.after;
    const ArchInkOptions options = c.drawnMs ? downAt(autoOn(), at - *c.drawnMs) : autoOn();
    const ArchInkDecision second = archCommitInk(doc, s[1], at, options, running, first.memory);
    ASSERT_EQ(kinds(second), QList<Kind>{Kind::convert}) << c.what;
    const ArchConversion& conv = conversionOf(second);
    if (c.upgrade) {
      const Rect grown = conversionOf(first).shape.rect.expandToInclude(arch::_ptsBounds(s[1]));
      EXPECT_EQ(conv.shape, expectedSymbol("nc-contact", grown, "S2")) << c.what;
      EXPECT_EQ(conv.removeIds, QSet<QString>{"S1"}) << c.what;
      EXPECT_EQ(second.memory.lastConvShapeId, "S2") << c.what;
      EXPECT_EQ(second.memory.lastConvInk, s[1]) << c.what;
    } else {
      EXPECT_EQ(conv.shape.type, ArchShapeType::line) << c.what;
      EXPECT_TRUE(conv.removeIds.isEmpty()) << c.what;
    }
  }
}

TEST(ArchInkSymbols, TwoUnrecognisedStrokesPairWithinTenWholeSeconds) {
  // A push button drawn in two strokes, neither of which reads as anything by itself.
  const QList<ArchPoints> s = pen::symbol(QStringLiteral("sb-no"), kSymbolBox);
  ASSERT_EQ(s.size(), 4);
  const ArchPoints first = pen::joined(s, 0, 1);
  const ArchPoints second = pen::joined(s, 2, 3);
  struct Case {
    const char* what;
    qint64 after;
    bool pairs;
  };
  const Case cases[] = {{"10.9 s apart", 10'900, true}, {"11 s apart", 11'000, false}};
  for (const Case& c : cases) {
    ArchDoc doc;
    const ArchInkDecision a = archCommitInk(doc, first, kT0, autoOn(), {}, {});
    ASSERT_EQ(kinds(a), QList<Kind>{Kind::keepInk}) << c.what;
    EXPECT_EQ(a.memory.pendingInkId, "K1");
    EXPECT_EQ(a.memory.pendingInkTime, kT0);
    doc = applied(doc, a);

    const ArchInkDecision b = archCommitInk(doc, second, kT0 + c.after, autoOn(), {}, a.memory);
    if (c.pairs) {
      // The second stroke is kept first (its own undo step), then replaced with the first.
      ASSERT_EQ(kinds(b), (QList<Kind>{Kind::keepInk, Kind::convert})) << c.what;
      EXPECT_EQ(b.steps[0].ink.id, "K2");
      const ArchConversion& conv = conversionOf(b);
      // Over both strokes: the symbol covers all of what was drawn.
      const Rect both = arch::_ptsBounds(first).expandToInclude(arch::_ptsBounds(second));
      EXPECT_EQ(conv.shape, expectedSymbol("sb-no", both, "S1")) << c.what;
      EXPECT_EQ(conv.removeIds, (QSet<QString>{"K1", "K2"})) << c.what;
      EXPECT_FALSE(b.memory.pendingInkId) << c.what;
      EXPECT_FALSE(b.memory.pendingInkTime) << c.what;
    } else {
      ASSERT_EQ(kinds(b), QList<Kind>{Kind::keepInk}) << c.what;
      EXPECT_EQ(b.memory.pendingInkId, "K2") << c.what;
      EXPECT_EQ(b.memory.pendingInkTime, kT0 + c.after) << c.what;
    }
  }
}

TEST(ArchInkSymbols, ARecognisableSecondStrokeStillCompletesTheSymbolOfThePendingInk) {
  // Resistor, terminal, fuse, thermal relay: the body (with its top lead) stays ink, and the
  // bottom lead, a plain line by itself, is what completes the drawing.
  struct Case {
    const char* id;
    qsizetype cut;  // strokes before it are the first stroke, the rest the second
  };
  const Case cases[] = {{"resistor", 2}, {"terminal", 2}, {"fu-fuse", 2}, {"fr-thermal", 3}};
  for (const Case& c : cases) {
    const QList<ArchPoints> s = pen::symbol(QString::fromUtf8(c.id), kSymbolBox);
    const ArchPoints first = pen::joined(s, 0, c.cut - 1);
    const ArchPoints second = pen::joined(s, c.cut, s.size() - 1);
    ASSERT_TRUE(recognizeArchStroke(second)) << c.id << ": the lead reads as a line by itself";

    ArchDoc doc;
    const ArchInkDecision a = archCommitInk(doc, first, kT0, autoOn(), {}, {});
    ASSERT_EQ(kinds(a), QList<Kind>{Kind::keepInk}) << c.id;
    doc = applied(doc, a);

    const ArchInkDecision b = archCommitInk(doc, second, kT0 + 3000, autoOn(), {}, a.memory);
    ASSERT_EQ(kinds(b), QList<Kind>{Kind::convert}) << c.id;
    const ArchConversion& conv = conversionOf(b);
    EXPECT_EQ(conv.shape.symbolId, QString::fromUtf8(c.id)) << c.id;
    const Rect both = arch::_ptsBounds(first).expandToInclude(arch::_ptsBounds(second));
    EXPECT_EQ(conv.shape, expectedSymbol(c.id, both, "S1")) << c.id;
    EXPECT_EQ(conv.removeIds, QSet<QString>{"K1"}) << c.id;
    EXPECT_FALSE(b.memory.pendingInkId) << c.id;

    // Outside the pairing window the lead is a line of its own and the body stays ink.
    const ArchInkDecision late = archCommitInk(doc, second, kT0 + 11'000, autoOn(), {}, a.memory);
    ASSERT_EQ(kinds(late), QList<Kind>{Kind::convert}) << c.id;
    EXPECT_EQ(conversionOf(late).shape.type, ArchShapeType::line) << c.id;
    EXPECT_TRUE(conversionOf(late).removeIds.isEmpty()) << c.id;
  }
}

TEST(ArchInkBatch, TwoStrokesOfOneSymbolBecomeTheSymbolSizedByBoth) {
  const QList<ArchPoints> s = pen::symbol(QStringLiteral("sb-no"), kSymbolBox);
  const ArchPoints first = pen::joined(s, 0, 1);
  const ArchPoints second = pen::joined(s, 2, 3);
  ArchDoc doc;
  doc.strokes = {inkStroke("K1", first), inkStroke("K2", second)};
  const BatchTrace trace = playBatch(doc);
  ASSERT_EQ(trace.started.size(), 1);
  const Rect both = arch::_ptsBounds(first).expandToInclude(arch::_ptsBounds(second));
  EXPECT_EQ(trace.started[0].shape, expectedSymbol("sb-no", both, "S1"));
  EXPECT_EQ(trace.started[0].removeIds, (QSet<QString>{"K1", "K2"}));
  EXPECT_EQ(trace.started[0].points, second);
}

namespace {

// Pen releases `gapMs` apart (the last one `lastGapMs` after the one before it, when given), as
// the canvas sees them: kept ink goes in at once, and each conversion is committed once its
// 280 ms have run, so a release sooner than that finds the conversion before it still running.
// Each stroke is drawn in `drawMs` of the gap before its release (in an instant by default).
// The decision of the last release is returned, with the document once all is committed.
struct Drawn {
  ArchDoc doc;
  ArchInkDecision last;
};

Drawn drawInTurn(const QList<ArchPoints>& strokes, qint64 gapMs, qint64 lastGapMs = -1,
                 qint64 drawMs = 0) {
  Drawn out;
  ArchInkMemory memory;
  QList<ArchConversion> running;
  auto commitDue = [&](double now) {
    const ArchDueConversions split = archDueConversions(running, now);
    running = split.running;
    for (const ArchConversion& c : split.due)
      out.doc = out.doc.replaceShape(c.shape).removeIds(c.removeIds);
  };
  qint64 t = kT0;
  for (qsizetype i = 0; i < strokes.size(); ++i) {
    if (i > 0) t += i + 1 == strokes.size() && lastGapMs >= 0 ? lastGapMs : gapMs;
    commitDue(double(t));
    QSet<QString> runningIds;
    for (const ArchConversion& c : running) runningIds.insert(c.shape.id);
    out.last = archCommitInk(out.doc, strokes[i], t, downAt(autoOn(), t - drawMs), runningIds,
                             memory);
    memory = out.last.memory;
    for (const ArchInkStep& s : out.last.steps) {
      if (s.kind == Kind::keepInk) out.doc.strokes.append(s.ink);
      if (s.kind == Kind::convert) running.append(s.conversion);
    }
  }
  commitDue(double(t) + kArchConversionMs);
  return out;
}

QStringList shapeKinds(const ArchDoc& doc) {
  QStringList out;
  for (const ArchShape& s : doc.shapes)
    out.append(s.type == ArchShapeType::symbol ? s.symbolId : archShapeTypeName(s.type));
  return out;
}

}  // namespace

TEST(ArchInkSymbols, ARecognisedSymbolLiesOverTheInkItReplaces) {
  // Drawn as the library draws them, in a square: the symbol comes back at the drawing's own
  // scale in both directions, its outline over the ink (a lamp's circle on the drawn circle, a
  // resistor's body on the drawn box), not squeezed into a box of its proportions.
  for (const char* id : {"hl-lamp", "resistor", "pe-ground", "motor-m"}) {
    const Drawn d = drawInTurn(pen::symbol(QString::fromUtf8(id), kSymbolBox), 900);
    ASSERT_EQ(shapeKinds(d.doc), QStringList{QString::fromUtf8(id)}) << id;
    const Rect& r = d.doc.shapes[0].rect;
    EXPECT_NEAR(r.left, kSymbolBox.left, 0.5) << id;
    EXPECT_NEAR(r.top, kSymbolBox.top, 0.5) << id;
    EXPECT_NEAR(r.width(), kSymbolBox.width(), 0.5) << id;
    EXPECT_NEAR(r.height(), kSymbolBox.height(), 0.5) << id;
  }
}

TEST(ArchInkSymbols, TheLastStrokeOfASymbolTakesInEveryPieceDrawnBeforeIt) {
  // A resistor as lead, box, lead: a line, then a rectangle, then the lead that completes it.
  // A lamp as lead, circle, two bars of its cross and lead: nothing matches until the end.
  // A DC supply in five strokes (its top lead and first bar in one) or in all six of its parts
  // is as far as a release looks back. A last stroke drawn a fifth of a second after the one
  // before, whose conversion is still running, takes that one in too. A push button drawn bar
  // first, 1.3 s a stroke: the strokes of its contact are converted together more than 2.5 s
  // after the bar, but the first of them was drawn 1.3 s after it, and the last stroke takes
  // the bar in too. A slow hand that takes 1.2 s over each stroke lets go of them 2.7 s apart
  // after pauses of 1.5 s: the rectangle's conversion is in reach of the pen coming down for the
  // last lead.
  struct Case {
    const char* id;
    qint64 gapMs;
    bool joinFirstTwo;
    bool symbol;
    qint64 lastGapMs = -1;
    qint64 drawMs = 0;
  };
  const Case cases[] = {
      {"resistor", 600, false, true},
      {"resistor", 2400, false, true},
      {"resistor", 2600, false, false},  // the rectangle's conversion is too long ago
      {"hl-lamp", 900, false, true},
      {"dc-supply", 900, true, true},
      {"dc-supply", 900, false, true},
      {"resistor", 900, false, true, 200},
      {"sb-no", 1300, false, true},
      {"resistor", 2700, false, true, -1, 1200},
      {"resistor", 3800, false, false, -1, 1200},  // pauses of 2.6 s
  };
  for (const Case& c : cases) {
    QList<ArchPoints> s = pen::symbol(QString::fromUtf8(c.id), kSymbolBox);
    ASSERT_GE(s.size(), 3) << c.id;
    if (c.joinFirstTwo) s = QList<ArchPoints>{pen::joined(s, 0, 1)} + s.mid(2);
    const Drawn d = drawInTurn(s, c.gapMs, c.lastGapMs, c.drawMs);
    const QString what = QStringLiteral("%1 in %2 strokes %3 ms apart, the last %4 ms, each drawn in %5 ms")
                             .arg(c.id)
                             .arg(s.size())
                             .arg(c.gapMs)
                             .arg(c.lastGapMs < 0 ? c.gapMs : c.lastGapMs)
                             .arg(c.drawMs);
    if (!c.symbol) {
      EXPECT_FALSE(shapeKinds(d.doc).contains(QString::fromUtf8(c.id))) << qPrintable(what);
      continue;
    }
    EXPECT_EQ(shapeKinds(d.doc), QStringList{QString::fromUtf8(c.id)}) << qPrintable(what);
    EXPECT_TRUE(d.doc.strokes.isEmpty()) << qPrintable(what);
    // Drawn over several strokes, the symbol covers all of them.
    ASSERT_EQ(d.doc.shapes.size(), 1);
    Rect all = arch::_ptsBounds(s[0]);
    for (const ArchPoints& p : s) all = all.expandToInclude(arch::_ptsBounds(p));
    EXPECT_TRUE(d.doc.shapes[0].rect.expandToInclude(all) == d.doc.shapes[0].rect ||
                d.doc.shapes[0].rect.height() >= all.height())
        << qPrintable(what);
    // Its conversion remembers the strokes it was made of, for a later one to build on.
    ASSERT_FALSE(d.last.memory.recent.isEmpty());
    EXPECT_EQ(d.last.memory.recent.last().strokes.size(), s.size()) << qPrintable(what);
  }
}

TEST(ArchInkSymbols, AStrokeTooShortToKeepStillCountsAsAPartOfTheSymbol) {
  // The smallest bar of a ground symbol is 16 long: under the floor, it leaves nothing on the
  // canvas, but it is the part without which the other strokes are no symbol.
  const QList<ArchPoints> s = pen::symbol(QStringLiteral("pe-ground"), kSymbolBox);
  ASSERT_EQ(s.size(), 4);
  ASSERT_LT(arch::_inkLength(s[3]), kArchMinStrokePixels);
  const QList<QList<ArchPoints>> orders{s, {s[3], s[0], s[1], s[2]}, {s[0], s[3], s[1], s[2]}};
  for (const QList<ArchPoints>& order : orders) {
    const Drawn d = drawInTurn(order, 700);
    EXPECT_EQ(shapeKinds(d.doc), QStringList{"pe-ground"});
    EXPECT_TRUE(d.doc.strokes.isEmpty());
  }
  // By itself the short bar is dropped as before: nothing is kept and nothing converted.
  const ArchInkDecision alone = archCommitInk({}, s[3], kT0, autoOn(), {}, {});
  EXPECT_TRUE(alone.steps.isEmpty());
  // More than 2500 ms after the rest, it no longer counts.
  const Drawn late = drawInTurn(s, 700, 2600);
  EXPECT_EQ(shapeKinds(late.doc), (QStringList{"line", "line", "line"}));
}

TEST(ArchInkSymbols, PartsThatLieApartComeTogetherOnceTheBodyJoinsThem) {
  // A lamp's two leads drawn first, short as a hand draws them: apart from each other, and only
  // the circle and its cross between them make them one drawing, live and in a batch run.
  const Rect& r = kSymbolBox;
  const ArchPoints top = pen::along({pen::in(r, 50, 9), pen::in(r, 50, 28)});
  const ArchPoints bottom = pen::along({pen::in(r, 50, 72), pen::in(r, 50, 91)});
  const QList<ArchPoints> s = pen::symbol(QStringLiteral("hl-lamp"), r);
  ASSERT_EQ(s.size(), 5);
  const QList<ArchPoints> order{top, bottom, s[1], s[2], s[3]};
  const auto whole = recognizeArchSymbol(order, SymbolCache::all());
  ASSERT_TRUE(whole && whole->symbol.id == "hl-lamp");

  const Drawn live = drawInTurn(order, 900);
  EXPECT_EQ(shapeKinds(live.doc), QStringList{"hl-lamp"});
  EXPECT_TRUE(live.doc.strokes.isEmpty());

  ArchDoc doc;
  for (qsizetype i = 0; i < order.size(); ++i)
    doc.strokes.append(inkStroke(QStringLiteral("K%1").arg(i + 1), order[i]));
  const BatchTrace batch = playBatch(doc);
  ASSERT_EQ(batch.started.size(), 1);
  EXPECT_EQ(batch.started[0].shape.symbolId, "hl-lamp");
  EXPECT_EQ(batch.started[0].removeIds.size(), 5);

  // A neighbour's box across the gap is no part of it: the lamp still comes out by itself.
  ArchPoints neighbour = pen::box(r.right + 120, r.top, r.right + 280, r.bottom);
  const Drawn both = drawInTurn(QList<ArchPoints>{neighbour} + order, 900);
  EXPECT_EQ(shapeKinds(both.doc), (QStringList{"rect", "hl-lamp"}));
}

TEST(ArchInkManual, ASmallSymbolOfShortStrokesIsKeptForTheRecogniseCommand) {
  // A DC supply 40 pixels high: every one of its six strokes is under the floor, but each lands
  // next to the one before it, so all are kept (the first once the second joins it) and the
  // batch run makes the symbol of them, also when a quick hand leaves only three pointer events
  // a stroke. A lamp's two short leads, drawn first and apart from each other, are kept once the
  // circle joins them; drawn last, the bottom one lies a circle away from the top one drawn just
  // before it, but next to the drawing.
  struct Case {
    const char* id;
    QList<ArchPoints> strokes;
  };
  const Rect small = Rect::fromLTWH(300, 200, 40, 40);
  const QList<ArchPoints> supply = pen::symbol(QStringLiteral("dc-supply"), small);
  ASSERT_EQ(supply.size(), 6);
  for (const ArchPoints& p : supply) ASSERT_LT(arch::_inkLength(p), kArchMinStrokePixels);
  const Rect r = Rect::fromLTWH(300, 200, 120, 120);
  const QList<ArchPoints> lamp = pen::symbol(QStringLiteral("hl-lamp"), r);
  const ArchPoints top = pen::along({pen::in(r, 50, 9), pen::in(r, 50, 28)});
  const ArchPoints bottom = pen::along({pen::in(r, 50, 72), pen::in(r, 50, 91)});
  ASSERT_LT(arch::_inkLength(top), kArchMinStrokePixels);
  ASSERT_LT(arch::_inkLength(bottom), kArchMinStrokePixels);
  QList<ArchPoints> quickSupply;
  for (const ArchPoints& p : supply) quickSupply.append({p.first(), p[p.size() / 2], p.last()});
  const Case cases[] = {
      {"dc-supply", supply},
      {"dc-supply", quickSupply},
      {"hl-lamp", {top, bottom, lamp[1], lamp[2], lamp[3]}},
      {"hl-lamp", {lamp[1], lamp[2], lamp[3], top, bottom}},
  };
  for (const Case& c : cases) {
    ArchDoc doc;
    ArchInkMemory memory;
    for (qsizetype i = 0; i < c.strokes.size(); ++i) {
      const ArchInkDecision d =
          archCommitInk(doc, c.strokes[i], kT0 + 700 * i, autoOff(), {}, memory);
      memory = d.memory;
      doc = applied(doc, d);
    }
    ASSERT_EQ(doc.strokes.size(), c.strokes.size()) << c.id;
    const BatchTrace trace = playBatch(doc);
    ASSERT_EQ(trace.started.size(), 1) << c.id;
    EXPECT_EQ(trace.started[0].shape.symbolId, QString::fromUtf8(c.id));
    EXPECT_EQ(trace.started[0].removeIds.size(), c.strokes.size()) << c.id;
  }
}

TEST(ArchInkBatch, AStrokeThatMatchesASymbolByItselfIsFirstTriedWithTheStrokesAfterIt) {
  // A push button drawn contact first: the contact with its leads, in one stroke, is a
  // normally-open contact by itself, and the button's bar after it makes the push button. With
  // nothing next to it, the contact stays a contact.
  const QList<ArchPoints> button = pen::symbol(QStringLiteral("sb-no"), kSymbolBox);
  ASSERT_EQ(button.size(), 4);
  const ArchPoints contact = pen::joined(button, 1, 3);
  struct Case {
    const char* what;
    ArchPoints next;
    QStringList symbols;
  };
  ArchPoints farBar;
  for (const Point& q : button[0]) farBar.append({q.x + 700, q.y + 500});
  const Case cases[] = {
      {"the bar next to it", button[0], {"sb-no"}},
      {"the bar far away", farBar, {"no-contact"}},
  };
  for (const Case& c : cases) {
    ArchDoc doc;
    doc.strokes = {inkStroke("K1", contact), inkStroke("K2", c.next)};
    const BatchTrace trace = playBatch(doc);
    QStringList symbols;
    for (const ArchConversion& k : trace.started)
      if (k.shape.type == ArchShapeType::symbol) symbols.append(k.shape.symbolId);
    EXPECT_EQ(symbols, c.symbols) << c.what;
  }
}

TEST(ArchInkBatch, ASymbolInSeveralStrokesAndACylinderInTwoBecomeOneShapeEach) {
  // A resistor as lead, box and lead (a line, a rectangle and a line by themselves), then a
  // cylinder drawn lid first, then a box far from both that stays a rectangle.
  const QList<ArchPoints> resistor = pen::symbol(QStringLiteral("resistor"), kSymbolBox);
  ASSERT_EQ(resistor.size(), 3);
  ArchDoc doc;
  doc.strokes = {inkStroke("K1", resistor[0]),
                 inkStroke("K2", resistor[1]),
                 inkStroke("K3", resistor[2]),
                 inkStroke("K4", pen::ellipse({650, 100}, 50, 15)),
                 inkStroke("K5", pen::box(600, 100, 700, 200)),
                 inkStroke("K6", pen::box(100, 600, 200, 660))};
  const BatchTrace trace = playBatch(doc);
  ASSERT_EQ(trace.started.size(), 3);
  EXPECT_EQ(trace.started[0].shape.symbolId, "resistor");
  EXPECT_EQ(trace.started[0].removeIds, (QSet<QString>{"K1", "K2", "K3"}));
  Rect all = arch::_ptsBounds(resistor[0]);
  for (const ArchPoints& p : resistor) all = all.expandToInclude(arch::_ptsBounds(p));
  EXPECT_EQ(trace.started[0].shape, expectedSymbol("resistor", all, "S1"));
  EXPECT_EQ(trace.started[1].shape.type, ArchShapeType::cylinder);
  EXPECT_EQ(trace.started[1].removeIds, (QSet<QString>{"K4", "K5"}));
  EXPECT_EQ(trace.started[2].shape.type, ArchShapeType::rect);
  EXPECT_EQ(trace.started[2].removeIds, QSet<QString>{"K6"});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(trace.times[i], kT0 + 230 * i);
}

TEST(ArchInkShapes, StrokesAreRecognisedAsTheyLieOnTheScreen) {
  // The same movement of the hand, with the pen's wobble of a pixel, at three zooms: an L that
  // must stay a polyline zoomed out (a pixel is five world units), and a symbol's lead that is a
  // line zoomed in though it is only 12 world units long.
  auto onScreen = [](const ArchPoints& pixels, double zoom) {
    ArchPoints world;
    for (qsizetype i = 0; i < pixels.size(); ++i) {
      const double wobble = (i % 3) - 1;  // -1, 0, 1 pixel
      world.append({(200 + pixels[i].x + wobble) / zoom, (200 + pixels[i].y - wobble) / zoom});
    }
    return world;
  };
  struct Case {
    const char* what;
    ArchPoints pixels;
    double zoom;
    ArchShapeType type;
  };
  const ArchPoints ell = pen::along({{0, 0}, {0, 150}, {150, 150}}, 4);
  const ArchPoints lead = pen::along({{0, 0}, {0, 36}}, 3);
  const Case cases[] = {
      {"an L at zoom 1", ell, 1, ArchShapeType::polyline},
      {"an L at zoom 0.2", ell, 0.2, ArchShapeType::polyline},
      {"a lead at zoom 1", lead, 1, ArchShapeType::line},
      {"a lead at zoom 3", lead, 3, ArchShapeType::line},
  };
  for (const Case& c : cases) {
    ArchDoc doc;
    doc.zoom = c.zoom;
    const ArchPoints p = onScreen(c.pixels, c.zoom);
    const ArchInkDecision d = archCommitInk(doc, p, kT0, autoOn(), {}, {});
    ASSERT_EQ(kinds(d), QList<Kind>{Kind::convert}) << c.what;
    const ArchShape& s = conversionOf(d).shape;
    EXPECT_EQ(s.type, c.type) << c.what;
    // Laid back into the world where the stroke was drawn.
    const Rect drawn = arch::_ptsBounds(p);
    EXPECT_NEAR(s.rect.center().x, drawn.center().x, 2 / c.zoom) << c.what;
    EXPECT_NEAR(s.rect.center().y, drawn.center().y, 2 / c.zoom) << c.what;
  }
}

TEST(ArchInkManual, AShortStrokeNextToTheLastInkIsKeptForTheRecogniseCommand) {
  // The ground symbol's smallest bar is under the floor: drawn next to the rest of the symbol it
  // is kept as ink, and the batch run makes the symbol of all four strokes; drawn anywhere else
  // it is a slip of the pen and dropped.
  const QList<ArchPoints> s = pen::symbol(QStringLiteral("pe-ground"), kSymbolBox);
  ASSERT_EQ(s.size(), 4);
  ArchDoc doc;
  for (int i = 0; i < 4; ++i)
    doc = applied(doc, archCommitInk(doc, s[i], kT0 + 800 * i, autoOff(), {}, {}));
  ASSERT_EQ(doc.strokes.size(), 4);
  const BatchTrace trace = playBatch(doc);
  ASSERT_EQ(trace.started.size(), 1);
  EXPECT_EQ(trace.started[0].shape.symbolId, "pe-ground");
  EXPECT_EQ(trace.started[0].removeIds, (QSet<QString>{"K1", "K2", "K3", "K4"}));

  ArchPoints farAway;
  for (const geom::Point& q : s[3]) farAway.append({q.x + 600, q.y + 400});
  const ArchInkDecision slip = archCommitInk(doc, farAway, kT0 + 4000, autoOff(), {}, {});
  EXPECT_TRUE(slip.steps.isEmpty());
}

TEST(ArchInkCylinder, ABodyThatIsNoBoxByItselfStillCompletesTheLid) {
  // A body whose bottom the hand draws in bumps reads as a cloud by itself, and a cloud is no
  // cylinder's body; but its two upright sides under the lid drawn just before it make one,
  // live and in a batch run.
  const ArchPoints lid = pen::ellipse({150, 100}, 50, 15);
  ArchPoints body = pen::along({{100, 100}, {100, 190}});
  for (int i = 1; i <= 60; ++i)
    body.append({100 + 100.0 * i / 60, 190 + 8 * std::abs(std::sin(std::numbers::pi * i / 15))});
  body.append(pen::along({{200, 190}, {200, 100}, {100, 100}}));
  const auto asBody = recognizeArchStroke(body);
  const auto asLid = recognizeArchStroke(lid);
  ASSERT_TRUE(asBody && asLid);
  ASSERT_EQ(asBody->type, ArchShapeType::cloud);
  ASSERT_FALSE(archCylinderFromRecognitions(*asBody, *asLid));
  ASSERT_FALSE(archCylinderFromRecognitions(*asLid, *asBody));

  const Drawn live = drawInTurn({lid, body}, 1500);
  ASSERT_EQ(live.doc.shapes.size(), 1);
  EXPECT_EQ(live.doc.shapes[0].type, ArchShapeType::cylinder);
  EXPECT_TRUE(live.doc.strokes.isEmpty());
  // An open body whose bottom bumps reads as nothing by itself: drawn first, it stays ink until
  // the lid comes; drawn after the lid, it completes it.
  ArchPoints open = pen::along({{100, 100}, {100, 190}});
  for (int i = 1; i <= 60; ++i)
    open.append({100 + 100.0 * i / 60, 190 + 8 * std::abs(std::sin(std::numbers::pi * i / 15))});
  open.append(pen::along({{200, 190}, {200, 100}}));
  ASSERT_FALSE(recognizeArchStroke(open));
  for (const QList<ArchPoints>& order : {QList<ArchPoints>{open, lid}, {lid, open}}) {
    const Drawn d = drawInTurn(order, 900);
    ASSERT_EQ(d.doc.shapes.size(), 1);
    EXPECT_EQ(d.doc.shapes[0].type, ArchShapeType::cylinder);
    EXPECT_TRUE(d.doc.strokes.isEmpty());
  }

  ArchDoc doc;
  doc.strokes = {inkStroke("K1", body), inkStroke("K2", lid)};
  const BatchTrace batch = playBatch(doc);
  ASSERT_EQ(batch.started.size(), 1);
  EXPECT_EQ(batch.started[0].shape.type, ArchShapeType::cylinder);
  EXPECT_EQ(batch.started[0].removeIds, (QSet<QString>{"K1", "K2"}));
}

TEST(ArchInkSymbols, ALastPartDrawnWhileTheConversionBeforeItRunsStillCompletesTheSymbol) {
  // The last stroke comes a fifth of a second after the one before, whose conversion is still
  // running. A contact's bar too short to keep, flicked across the lead just converted, is no
  // drawing of its own; a push button's bar or a fuse's lead drawn as the rest of the symbol
  // turns into a contact or a fuse belongs to the drawing begun before that conversion. Either
  // way the last stroke takes the running conversion into the symbol it completes. (A stroke
  // of its own right after a single conversion is a drawing of its own: see
  // ASecondStrokeSoonAfterAConversionUpgradesItsShapeToASymbol.)
  struct Case {
    const char* id;
    double side;
    bool barLast;  // the first stroke (the bar) drawn last, or all strokes in reverse
  };
  const Case cases[] = {
      {"nc-contact", 100, false},  // lead, then a 20-pixel bar
      {"nc-contact", 60, false},
      {"sb-no", 160, true},  // contact and leads, then the bar
      {"sb-no", 100, true},
      {"fu-fuse", 160, false},  // bottom lead, box, then the top lead
  };
  for (const Case& c : cases) {
    const QList<ArchPoints> s =
        pen::symbol(QString::fromUtf8(c.id), Rect::fromLTWH(300, 200, c.side, c.side));
    QList<ArchPoints> order = s;
    if (c.barLast)
      order.move(0, order.size() - 1);
    else if (QString::fromUtf8(c.id) != QStringLiteral("nc-contact"))
      std::reverse(order.begin(), order.end());
    const QString what = QStringLiteral("%1 %2 px").arg(c.id).arg(c.side);
    const Drawn d = drawInTurn(order, 900, 200);
    EXPECT_EQ(shapeKinds(d.doc), QStringList{QString::fromUtf8(c.id)}) << qPrintable(what);
    EXPECT_TRUE(d.doc.strokes.isEmpty()) << qPrintable(what);
  }
}
