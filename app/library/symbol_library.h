// The built-in electrical symbols: fourteen small drawings in a 0..100 box with their pins, the
// lookup by id, their layout in a shape's rectangle and their natural bounds.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "geom/offset.h"
#include "geom/path.h"
#include "geom/rect.h"
#include "util/json_io.h"

enum class SymPrimKind { line, polyline, circle, arc, rect, text };

// "line", "polyline", ... as written in the records' JSON.
QString symPrimKindName(SymPrimKind kind);
// "SymPrimKind.line" and so on: the kind's text form.
QString symPrimKindText(SymPrimKind kind);

struct SymPrim {
  SymPrimKind kind = SymPrimKind::line;
  // By kind: line and polyline x0, y0, x1, y1, ...; circle and arc the centre; rect the top-left
  // corner, width and height; text the anchor (top-left corner of the text).
  QList<double> pts;
  double r = 0;   // circle and arc radius
  QString label;  // text only

  Json toJson() const;
  bool operator==(const SymPrim&) const = default;
};

struct SymPin {
  QString id;
  double x = 0;
  double y = 0;
  QString dir;  // "t" on the top edge, "b" on the bottom edge

  Json toJson() const;
  bool operator==(const SymPin&) const = default;
};

struct LibSymbol {
  QString id;  // stored in ArchShape::symbolId
  QString name;
  QString category;
  QStringList tags;
  QList<SymPrim> prims;  // drawing order
  QList<SymPin> pins;

  Json toJson() const;
  bool operator==(const LibSymbol&) const = default;
};

// The fixed library, built on first use; it holds no instances.
class SymbolCache {
 public:
  SymbolCache() = delete;
  // The fourteen symbols in library order; read-only.
  static const QList<LibSymbol>& all();
  // The symbol with that id, or nullptr.
  static const LibSymbol* byId(const QString& id);
};

// (left + x/100 · width, top + y/100 · height): x and y are stretched independently.
geom::Point symPt(const geom::Rect& rect, double x, double y);
// The primitive laid out in the rectangle; nothing for text and for a primitive with too few
// numbers. A circle's radius scales by the mean of the two stretches so it stays round.
std::optional<geom::Path> symPrimPath(const SymPrim& prim, const geom::Rect& rect);
// The paths of all primitives that have one, in order, in one path.
geom::Path buildSymbolPath(const LibSymbol& symbol, const geom::Rect& rect);
// The box of what the primitives cover in 0..100 units, at least 20 each way, grown by 2.
geom::Rect symbolNaturalBounds(const LibSymbol& symbol);
