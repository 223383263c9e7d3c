// What becomes of pen ink when the pen lifts (kept, turned into a shape or symbol, paired with
// an earlier stroke), and the batch run that converts kept ink: pure functions over values.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "arch/arch_models.h"
#include "arch/arch_recognizer.h"
#include "library/symbol_library.h"

// How long a conversion is animated before it is committed, and the pause between the
// conversions of a batch run.
constexpr double kArchConversionMs = 280;
constexpr qint64 kArchBatchStepMs = 230;

// Strokes whose drawn path is shorter than this many screen pixels are taken for a slip of the
// pen and dropped. Measured on the screen, so a small stroke drawn zoomed in still counts.
constexpr double kArchMinStrokePixels = 24;
constexpr qsizetype kArchMinStrokePoints = 5;

// The width of ink strokes made by the pen.
constexpr double kArchInkWidth = 2.2;

// One of the last few things the pen left that a later stroke may still complete into a symbol:
// a stroke that stayed ink, or the shape of a live conversion, with the pen strokes it was made
// of (a symbol drawn in four strokes arrives as leads that read as lines, a box that reads as a
// rectangle and ink that reads as nothing).
// A stroke under the floor for a slip of the pen is no piece of the document but is remembered
// all the same (with an empty id) for the upgrade window: the small bar of a ground symbol drawn
// zoomed out is such a stroke.
struct ArchInkPiece {
  QString id;  // of the ink stroke or of the shape; empty for a stroke too short to keep
  bool shape = false;
  QList<ArchPoints> strokes;
  qint64 time = 0;  // when the ink was kept or the conversion started
  // When the first of its strokes was drawn, for a conversion that took in earlier pieces; 0
  // when that is `time`.
  qint64 firstTime = 0;
  // When the pen came down for the first of its strokes; 0 when not known (then it is taken to
  // have been down for as long as a slow hand takes to draw that stroke).
  qint64 downTime = 0;

  bool operator==(const ArchInkPiece&) const = default;
};

// What the last pen strokes left behind for the next one: the shape of the last live conversion
// (a second stroke may still turn it into a symbol), the last stroke that stayed ink (it may
// pair with the next one) and the last shape recognised by itself (it may become a cylinder's
// body). Items are named by id only, so whatever was deleted, undone or replaced in the meantime
// simply stops answering. Times are wall-clock milliseconds.
struct ArchInkMemory {
  std::optional<QString> lastConvShapeId;
  ArchPoints lastConvInk;
  std::optional<qint64> lastConvTime;

  std::optional<QString> pendingInkId;
  std::optional<qint64> pendingInkTime;

  std::optional<QString> lastShapeId;
  std::optional<ArchRecognition> lastShapeRecognition;
  std::optional<qint64> lastShapeTime;

  // The last pieces, oldest first, at most kArchLookBackPieces of them.
  QList<ArchInkPiece> recent;

  bool operator==(const ArchInkMemory&) const = default;
};

// The time windows of the memories: the symbol upgrade counts whole milliseconds, pairing and
// cylinders whole seconds (so 10.9 s still counts).
constexpr qint64 kArchSymbolUpgradeMs = 2500;
constexpr qint64 kArchPairingSeconds = 10;

// The symbol upgrade's window runs from a conversion to the moment the pen comes down for the
// next stroke: a pen release comes when the pen lifts, and a hand takes a while to draw a stroke
// (a box 200 pixels round drawn after its lead, 2 s more than the pause between them). Where
// the canvas did not say when the pen came down, the stroke is taken to have been drawn by a
// slow hand: 10 ms for every pixel of it on the screen (100 pixels a second), at most 2.5 s.
constexpr double kArchDrawingMsPerPixel = 10;
constexpr qint64 kArchMostDrawingMs = 2500;

// How far a pen release looks back for the rest of a symbol: at most this many recent pieces,
// each one no further from the drawing so far than kArchLookBackReach times the larger side of
// the two together. Every piece costs one more match against the whole library. The most strokes
// a library symbol takes by hand is seven: a thermal relay's box side by side, its two leads and
// its heater.
constexpr qsizetype kArchLookBackPieces = 6;
constexpr double kArchLookBackReach = 0.5;

struct ArchInkOptions {
  bool autoRecognize = true;
  ArchColor color = 0xFF4CC9F0;  // the pen colour
  // The symbols to match against, in order; nullptr means the built-in library.
  const QList<LibSymbol>* symbols = nullptr;
  // When the pen came down for this stroke, on the same clock as the release, if known.
  std::optional<qint64> penDownMs;
};

// One thing the canvas does for a pen stroke, in the order given.
struct ArchInkStep {
  enum class Kind {
    keepInk,  // addArchStroke(ink): its own undo step
    status,   // setStatus(status)
    convert,  // start animating `conversion`, committed after kArchConversionMs
  };
  Kind kind = Kind::keepInk;
  ArchStroke ink;
  QString status;
  ArchConversion conversion;
};

struct ArchInkDecision {
  ArchInkMemory memory;
  QList<ArchInkStep> steps;  // empty: the stroke is dropped
};

// The pen lifted with these points. `runningShapeIds` are the shape ids of the conversions
// still being animated: they are not in the document yet, and new shapes must not take them.
ArchInkDecision archCommitInk(const ArchDoc& doc, const ArchPoints& points, qint64 nowMs,
                              const ArchInkOptions& options, const QSet<QString>& runningShapeIds,
                              const ArchInkMemory& memory);

// "S" and the smallest n >= 1 that neither the document nor a running conversion uses.
QString archConversionShapeId(const ArchDoc& doc, const QSet<QString>& runningShapeIds);

// The conversions of a list whose animation has run its course at nowMs, in list order, and
// the ones still running.
struct ArchDueConversions {
  QList<ArchConversion> due;
  QList<ArchConversion> running;
};
ArchDueConversions archDueConversions(const QList<ArchConversion>& conversions, double nowMs);
// How far a conversion's animation is at nowMs: 0..1.
double archConversionProgress(const ArchConversion& conversion, double nowMs);

// A batch run over the ink strokes the document held when it started. It holds at most one
// stroke that may still pair with the next (the held stroke); a conversion it has decided on but
// not started yet waits in `queued` (after the held stroke's own conversion and its pause).
struct ArchBatchRun {
  qint64 tick = 0;  // the recognise counter the run was started for
  QStringList ids;
  qsizetype next = 0;

  struct Held {
    QString id;
    ArchPoints points;
    std::optional<ArchRecognition> recognition;
  };
  std::optional<Held> held;

  struct Queued {
    ArchShape shape;  // without its id, which is made when it starts
    ArchPoints points;
    QSet<QString> removeIds;
  };
  std::optional<Queued> queued;
  bool finished = false;
};

ArchBatchRun archStartBatch(const ArchDoc& doc, qint64 tick);

struct ArchBatchStep {
  ArchBatchRun run;
  // The conversion to start now (undo off); the next step comes kArchBatchStepMs later. None:
  // the run is over, unless `goOn` is set.
  std::optional<ArchConversion> conversion;
  // No conversion yet, but the run is not over: the next step comes at once, on the next turn
  // of the event loop. A step looks at one stroke and no more, for each stroke is matched
  // against the whole library with every group it may start, and a row of strokes that convert
  // to nothing would otherwise all be matched in one step.
  bool goOn = false;
};

// The next conversion of the run, reading the document as it is now. A recognise counter that
// moved on since the run started ends the run before its next stroke (the held stroke is still
// converted). The colour is the pen colour at this moment.
ArchBatchStep archBatchStep(const ArchBatchRun& run, const ArchDoc& doc, qint64 currentTick,
                            qint64 nowMs, ArchColor color, const QSet<QString>& runningShapeIds,
                            const QList<LibSymbol>* symbols = nullptr);

// The pieces the two paths share. Public so that each rule can be tested on its own.
namespace arch {

// From the smallest to the largest x and y of a non-empty list.
geom::Rect _ptsBounds(const ArchPoints& points);
// The symbol as a shape covering the drawn box: natural aspect ratio, at least 24 wide, at least
// as tall as the drawing, centred on it. Drawn in the pen colour with a faint fill.
ArchShape _symbolShapeFor(const LibSymbol& symbol, const geom::Rect& drawn, ArchColor color,
                          const QString& id);
// A closed shape moved (size kept) so that its top-left corner lies on the grid; lines,
// polylines and curves, and every shape while grid snap is off, come back unchanged.
ArchShape _snapShapeToGrid(const ArchDoc& doc, const ArchShape& shape);
// The path length of a stroke.
double _inkLength(const ArchPoints& points);
// How long a slow hand takes to draw the stroke at the zoom, at most kArchMostDrawingMs.
qint64 _drawingMs(const ArchPoints& stroke, double zoom);

}  // namespace arch
