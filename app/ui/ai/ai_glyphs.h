// The glyphs of the AI generator (its toolbar button and its dialog), drawn as vector paths on the
// 24 × 24 grid and named after the matching icons of the Material set.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace ui {

// "auto_awesome", "vpn_key", "visibility", "visibility_off", "edit_note" and "stop_circle",
// then the shared set. Returns false and draws nothing for a name none of them knows.
bool paintAiGlyph(QPainter& painter, const QRectF& box, const QString& name, const QColor& color);

// The glyph as an icon of `size` logical pixels, sharp on high-density screens.
QIcon aiGlyphIcon(const QString& name, const QColor& color, int size);

}  // namespace ui
