// The AI generator's glyphs, see ai_glyphs.h.
#include "ui/ai/ai_glyphs.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/kit/glyphs.h"

namespace ui {

namespace {

// A four-pointed star centred on (x, y) with arms of `r`, its waist `waist` of the arm.
QPainterPath star(double x, double y, double r, double waist = 0.3) {
  QPainterPath s;
  // Each side is a quadratic curve between two tips, its control point close to the centre, which
  // bends the side inwards. For r = 7.5 and waist 0.3, w is 2.25 and the control point lies 0.79
  // from the centre on both axes. A smaller waist gives thinner arms.
  const double w = r * waist;
  s.moveTo(x, y - r);
  s.quadTo(x + w * 0.35, y - w * 0.35, x + r, y);
  s.quadTo(x + w * 0.35, y + w * 0.35, x, y + r);
  s.quadTo(x - w * 0.35, y + w * 0.35, x - r, y);
  s.quadTo(x - w * 0.35, y - w * 0.35, x, y - r);
  s.closeSubpath();
  return s;
}

// The outline of an eye, its corners at the left and right edges of the grid.
QPainterPath eye() {
  QPainterPath e;
  e.moveTo(2, 12);
  // The control points on either side of (12, 5) share its height, so the lid runs smoothly
  // through the top; those at the corners do not line up, which keeps the corners pointed. The
  // lower half mirrors this about y = 12.
  e.cubicTo(5, 6.5, 8.5, 5, 12, 5);
  e.cubicTo(15.5, 5, 19, 6.5, 22, 12);
  e.cubicTo(19, 17.5, 15.5, 19, 12, 19);
  e.cubicTo(8.5, 19, 5, 17.5, 2, 12);
  e.closeSubpath();
  return e;
}

// Built on the first call and then shared. Each entry sets its own pen and brush, as it cannot
// count on what the painter was left with.
const GlyphTable& aiGlyphs() {
  static const GlyphTable table = {
      {QStringLiteral("auto_awesome"),
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawPath(star(9.5, 14, 7.5));
         p.drawPath(star(18.5, 5.5, 3.5));
         p.drawPath(star(19, 17.5, 2.8));
       }},
      {QStringLiteral("vpn_key"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c, 2.2));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(7, 12), 4, 4);
         // The shaft starts at x = 11, the right edge of the circle (7 + 4).
         p.drawLine(QPointF(11, 12), QPointF(21.5, 12));
         p.drawLine(QPointF(17.5, 12), QPointF(17.5, 15.5));
         p.drawLine(QPointF(21, 12), QPointF(21, 15));
       }},
      {QStringLiteral("visibility"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c, 1.9));
         p.setBrush(Qt::NoBrush);
         p.drawPath(eye());
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawEllipse(QPointF(12, 12), 3.4, 3.4);
       }},
      {QStringLiteral("visibility_off"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c, 1.9));
         p.setBrush(Qt::NoBrush);
         p.drawPath(eye());
         p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
         // The stroke is heavier than the outline's 1.9, so the slash stands out across the eye.
         p.setPen(glyphPen(c, 2.2));
         p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
       }},
      {QStringLiteral("edit_note"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c, 2.0));
         p.setBrush(Qt::NoBrush);
         p.drawLine(QPointF(3, 6), QPointF(15, 6));
         p.drawLine(QPointF(3, 11), QPointF(15, 11));
         // Stops at x = 9 to leave room for the pencil, whose tip is at 11.5.
         p.drawLine(QPointF(3, 16), QPointF(9, 16));
         // The pencil, writing towards the bottom left.
         QPainterPath pencil;
         pencil.moveTo(19.2, 10.8);
         pencil.lineTo(21.2, 12.8);
         pencil.lineTo(14, 20);
         pencil.lineTo(11.5, 20.5);
         pencil.lineTo(12, 18);
         pencil.closeSubpath();
         p.setPen(glyphPen(c, 1.6));
         p.drawPath(pencil);
       }},
      {QStringLiteral("stop_circle"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c, 2.0));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(12, 12), 9, 9);
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         // A 7-unit square from 8.5 to 15.5, centred on 12 like the circle.
         p.drawRoundedRect(QRectF(8.5, 8.5, 7, 7), 1, 1);
       }},
  };
  return table;
}

}  // namespace

// The local table is tried first, so its drawing wins if the shared set has the same name.
bool paintAiGlyph(QPainter& painter, const QRectF& box, const QString& name, const QColor& color) {
  return paintTableGlyph(aiGlyphs(), painter, box, name, color) ||
         paintGlyph(painter, box, name, color);
}

QIcon aiGlyphIcon(const QString& name, const QColor& color, int size) {
  const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  // Allocated in device pixels: size 20 at a ratio of 1.5 gives 30 × 30. With the ratio set on the
  // pixmap, painting still uses logical coordinates from 0 to size.
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  // A new pixmap's contents are undefined, so it has to be cleared before drawing. An unknown name
  // then yields a fully transparent icon.
  pixmap.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is handed to the icon.
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintAiGlyph(p, QRectF(0, 0, size, size), name, color);
  }
  return QIcon(pixmap);
}

}  // namespace ui
