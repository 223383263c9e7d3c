// Small single-colour glyphs drawn as vector paths, named after the Material icon set the screens
// name them by: module icons, the file chooser's places and the document dialogs' row controls.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace ui {

// Draws the glyph `name` filling the square `box` (drawn on a 24 × 24 grid, like the icon set).
// Returns false and draws nothing for a name it does not know.
bool paintGlyph(QPainter& painter, const QRectF& box, const QString& name, const QColor& color);

// The glyph as an icon of `size` logical pixels, sharp on high-density screens.
QIcon glyphIcon(const QString& name, const QColor& color, int size);

}  // namespace ui
