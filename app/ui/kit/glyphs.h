// Small single-colour glyphs drawn as vector paths, named after the Material icon set the screens
// name them by: module icons, the file chooser's places and the document dialogs' row controls.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPen>
#include <QRectF>
#include <QString>
#include <functional>
#include <map>

class QPainter;

namespace ui {

// A glyph drawn on the 24 × 24 grid in one colour, and a set of them by name.
using GlyphDraw = std::function<void(QPainter&, const QColor&)>;
using GlyphTable = std::map<QString, GlyphDraw>;

// The glyphs' pen: `width` grid units, with round ends and joins.
QPen glyphPen(const QColor& color, double width = 2.0);

// Draws the glyph `name` of `table` filling `box`. Returns false and draws nothing when the table
// does not have it.
bool paintTableGlyph(const GlyphTable& table, QPainter& painter, const QRectF& box,
                     const QString& name, const QColor& color);

// Draws the glyph `name` filling the square `box` (drawn on a 24 × 24 grid, like the icon set).
// Returns false and draws nothing for a name it does not know.
bool paintGlyph(QPainter& painter, const QRectF& box, const QString& name, const QColor& color);

// The glyph as an icon of `size` logical pixels, sharp on high-density screens.
QIcon glyphIcon(const QString& name, const QColor& color, int size);

}  // namespace ui
