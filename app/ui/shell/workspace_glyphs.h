// The glyphs of the main screen's toolbar, side-panel headers and rails, drawn as vector paths on
// the 24 × 24 grid and named after the matching icons of the Material set.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace ui {

// Draws the glyph `name` filling `box`: the workspace's own glyphs, then those of the home screen
// and the shared set. A name ending in "@mirrored" draws the glyph flipped left to right. Returns
// false and draws nothing for a name none of them knows.
bool paintWorkspaceGlyph(QPainter& painter, const QRectF& box, const QString& name,
                         const QColor& color);

}  // namespace ui
