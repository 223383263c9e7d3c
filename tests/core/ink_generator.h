// Seeded synthetic hand-drawn ink for the recogniser tests: every shape kind, lines, arrows,
// polylines, curves, cylinders, library symbols and scribbles, drawn by a sloppy simulated hand.
#pragma once

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <optional>

#include "arch/arch_models.h"
#include "library/symbol_library.h"

namespace ink {

enum class InkKind {
  rect,
  roundRect,
  ellipse,
  circle,
  triangle,
  diamond,
  hexagon,
  cloud,
  cylinder,            // one stroke: the lid, then the body without lifting the pen
  cylinderTwoStrokes,  // a lid and a body (open or closed), in either order
  line,
  arrow,
  polyline,
  curve,
  symbol,
  scribble,
};

QString inkKindName(InkKind kind);

// One drawing and what a reader would call it.
struct InkSample {
  InkKind kind = InkKind::rect;
  QList<ArchPoints> strokes;
  // What the recognisers should make of it; nothing for a scribble.
  std::optional<ArchShapeType> expected;
  int dir = 0;  // triangles
  bool arrow = false;
  QString symbolId;  // symbols
  QString how;       // a short note of how it was drawn, for failure messages
};

// A drawing as it reaches the editor: strokes in world units, drawn on a screen at `zoom` and
// rounded to its pixels, released one after another with gapsMs[i] between release i − 1 and
// release i (gapsMs[0] is 0).
struct InkDrawing {
  InkSample sample;
  double zoom = 1;
  QList<qint64> gapsMs;
};

class InkGenerator {
 public:
  explicit InkGenerator(quint32 seed);

  // A drawing of the kind; triangles take a random direction, symbols a random library entry.
  InkSample sample(InkKind kind);
  InkSample triangle(int dir);
  InkSample symbol(const LibSymbol& symbol);

  // The way people really draw: sizes from 20 to 400 world units at zooms from 0.15 to 4, the
  // pen on screen pixels, hooks and flicks at the ends, retraced stretches, sloppier closures and
  // tilts up to about 10°, near-miss variants of each kind, symbols in the strokes their parts
  // join into, cylinders with curved bottoms, hatching in two strokes.
  InkDrawing drawing(InkKind kind);
  InkDrawing drawing(const LibSymbol& symbol);

 private:
  struct Hand;
  struct Closure;

  double uniform(double lo, double hi);
  bool chance(double p);
  int below(int n);

  Hand randomHand();
  ArchPoints pen(const std::vector<geom::Point>& ideal, double size, const Hand& hand);
  ArchPoints closedPen(const std::vector<geom::Point>& ring, double size, const Hand& hand,
                       const Closure& closure);
  Closure randomClosure(double size);
  std::vector<geom::Point> polygonRing(const std::vector<geom::Point>& corners, double size,
                                       double cornerRadius);
  QList<ArchPoints> rotated(QList<ArchPoints> strokes, geom::Point centre, double degrees);
  geom::Rect randomBox(double minW, double maxW, double minAspect, double maxAspect);
  double smallTilt(double maxDegrees);

  InkSample closedShape(InkKind kind);
  InkSample cylinder(bool twoStrokes);
  InkSample line(bool arrow);
  InkSample polyline();
  InkSample curve();
  InkSample scribble();
  QList<ArchPoints> symbolStrokes(const LibSymbol& symbol);
  InkDrawing onScreen(InkSample ideal);

  QRandomGenerator rng_;
  // While a realistic drawing is laid out, pen() hands back the ideal path; the hand is applied
  // afterwards, on screen, to the whole drawing at its final size.
  bool ideal_ = false;
  // The world sizes a near-miss variant asks for (the larger side of the drawing).
  double minWorld_ = 20, maxWorld_ = 400;
};

}  // namespace ink
