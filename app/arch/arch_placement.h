// Where the painter and the exports put what must stay readable: a connector's label clear of
// its arrowhead, a symbol's letters clear of its strokes, a shape's label over the details drawn
// inside the shape; and which items lie too far away to be drawn at all.
#pragma once

#include <QList>
#include <QString>

#include "arch/arch_models.h"
#include "geom/rect.h"

struct LibSymbol;

// ---- reach --------------------------------------------------------------------------------------

// How far from the sheet's origin an item may lie and still be drawn: a thousand sheets in every
// direction. Past it no picture can show the item beside the rest (one point at 1e20 once made
// the whole drawing a single empty pixel), so the pictures and the CAD file leave it out.
constexpr double kArchReach = 1e6;

bool archWithinReach(const geom::Rect& r);
bool archWithinReach(const ArchPoints& points);
bool archShapeWithinReach(const ArchShape& shape);
bool archStrokeWithinReach(const ArchStroke& stroke);
// A connector by its route, as it is drawn.
bool archRouteWithinReach(const ArchConnGeometry& route);

// contentBounds() of the items within reach: what the exports fit to their page or sheet. The
// sheet when nothing within reach is left.
geom::Rect archDrawnBounds(const ArchDoc& doc);

// ---- connector labels ---------------------------------------------------------------------------

// How far a label beside its line keeps from the line's middle: past the arrowhead's wings
// (5.5 to each side), so that neither covers the other wherever the label lies along the line.
constexpr double kArchLabelGap = 7;

// The centre of a connector label's box, w × h: on its label point, where the box hides the
// line behind it; moved beside the line (above a level segment, right of an upright one, on the
// left-hand normal of a slanted one), its near edge kArchLabelGap from the line, when the box
// there would cover the arrowhead.
geom::Point archConnectorLabelCentre(const ArchPoints& route, geom::Point labelPoint, double w,
                                     double h);

// A label written without a box (the CAD file has none): always beside its line. `at` is the
// point the text is aligned on: for a level segment the middle of its bottom edge, else the
// middle of its left edge (`leftAligned`).
struct ArchBesideLabel {
  geom::Point at;
  bool leftAligned = false;
};
ArchBesideLabel archConnectorLabelBeside(const ArchPoints& route, geom::Point labelPoint);

// ---- shapes' own details -------------------------------------------------------------------------

// Where a shape's label is centred, in the painter and in both exports alike: the rectangle's
// centre, except a line's, 14 above it (off the line it names), a cloud's 0.12 h below, a
// cylinder's 0.8 of its lid depth below, a client's in its monitor (0.32 h from the top) and a
// switch's above its ports (0.3 h from the top).
geom::Point archLabelAnchor(const ArchShape& shape);

// One letter group of a library symbol ("QF", "KM") as it is drawn: its top-left corner and its
// font size (the em, the line's height being some 1.45 of it).
struct ArchSymbolLetter {
  QString text;
  geom::Point topLeft;
  double size = 0;
};

// The symbol's letters at clamp(0.14 h, 7, 18) at their primitive's point, or, where that would
// touch one of the symbol's strokes (a small symbol's letters are large for its box), the
// largest of a few smaller sizes, nudged right a little when that clears them, that keeps them
// clear. Letters that nothing clears keep the smallest size.
QList<ArchSymbolLetter> archSymbolLetters(const ArchShape& shape, const LibSymbol& symbol);

// The box of a symbol letter's ink as the faces the program uses draw it (capitals and digits).
geom::Rect archSymbolLetterInk(const ArchSymbolLetter& letter);

// Whether a label whose text covers `box` lies over what the shape draws inside itself besides
// its outline: a server's rails and dots, a switch's ports, a firewall's joints, a phone's bars, a
// queue's chevrons, a symbol's strokes and letters. Such a label is drawn on a plate of its own.
bool archLabelCrossesDetails(const ArchShape& shape, const geom::Rect& box);
