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
// release i (gapsMs[0] is 0). For ink drawn on a device that is the pause before stroke i and the
// time its drawing took.
struct InkDrawing {
  InkSample sample;
  double zoom = 1;
  QList<qint64> gapsMs;
  QList<qint64> drawMs;  // how long each stroke took to draw, for ink drawn on a device
};

// Several drawings on one sheet, drawn one after another at one zoom, each in its own place: the
// strokes of drawing i are drawings[i].sample.strokes, and drawings[i].gapsMs[0] is the pause
// before its first stroke (after the last stroke of the drawing before).
struct InkSheet {
  double zoom = 1;
  QList<InkDrawing> drawings;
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

  // The same ink as a pointing device delivers it to the canvas: 60 to 200 pointer events a
  // second at a pen speed that falls in bends, tremor (now and then a shaky hand) and a slow
  // drift in screen pixels, the positions rounded to whole pixels at zooms from 0.4 to 2.5, the
  // canvas's 1.1-unit draft filter, hooks where the pen comes down and lifts off, a slant of up
  // to 8°, and pauses of 0.1 to 2 s between strokes (a quarter of them under 0.3 s) besides the
  // time each stroke takes to draw. A symbol is drawn part by part in the groupings and orders people use (leads first
  // or last, one inner part first, any order; lines that run on from one another in one stroke,
  // a box in one, two or four strokes, a lamp's cross or an earth's bars in one zig-zag, a lead
  // run on into the bar it meets, a breaker's small circle as an open arc, a big circle now and
  // then in two arcs, a motor's "M" written in one stroke), each part misplaced by up to 15 % of
  // the symbol and scaled by 0.75 to 1.35 on its own; one symbol in four is small (under 60
  // pixels on the screen).
  InkDrawing handDrawn(const LibSymbol& symbol);
  InkDrawing handDrawn(InkKind kind);
  // Three to five drawings (symbols, shapes, lines and scribbles) in a row, 30 to 150 pixels apart.
  InkSheet sheet();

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

  struct Device;
  Device randomDevice(double zoom);
  // The stroke's points, and in `ms` how long the hand took to draw it.
  ArchPoints deviceStroke(std::vector<geom::Point> screenPath, const Device& device, double* ms);
  // The drawing at `zoom`, its larger side `pixels` long with its centre at the screen point.
  InkDrawing handDrawnAt(const LibSymbol& symbol, double zoom, double pixels, geom::Point centre);
  InkDrawing handDrawnAt(InkKind kind, double zoom, double pixels, geom::Point centre);
  InkDrawing onDevice(const InkSample& ideal, double zoom, double pixels, geom::Point centre,
                      bool retrace);
  QList<std::vector<geom::Point>> symbolParts(const LibSymbol& symbol, QString& how);

  QRandomGenerator rng_;
  // While a realistic drawing is laid out, pen() hands back the ideal path; the hand is applied
  // afterwards, on screen, to the whole drawing at its final size.
  bool ideal_ = false;
  // The world sizes a near-miss variant asks for (the larger side of the drawing).
  double minWorld_ = 20, maxWorld_ = 400;
};

}  // namespace ink
