// The main screen's glyphs, see workspace_glyphs.h.
#include "ui/shell/workspace_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/shell/shell_widgets.h"

namespace ui {

namespace {

// Turns a glyph name into drawing calls on a QPainter: a table maps each name to a lambda that
// draws in 24-unit grid coordinates with a single colour. paintWorkspaceGlyph resolves the
// "@mirrored" suffix and the names defined as mirror images by calling itself, then tries the
// table, then falls back to paintShellGlyph. The lambdas steer the painter through stroke and
// fill, each of which sets both pen and brush, so the last one called governs the next shape and
// their order within a glyph matters.
void stroke(QPainter& p, const QColor& c, double width = 2.0) {
  p.setPen(glyphPen(c, width));
  p.setBrush(Qt::NoBrush);
}

// Without a pen the shape keeps its exact outline instead of growing by half a pen width. Lines
// and polylines stay invisible after this until stroke runs again, because only the pen paints
// them.
void fill(QPainter& p, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
}

// The pin of the panel headers, filled when the panel is pinned and outlined when it floats.
void pushPin(QPainter& p, const QColor& c, bool filled) {
  QPainterPath head;
  head.moveTo(8, 3.5);
  head.lineTo(16, 3.5);
  head.lineTo(15, 5);
  head.lineTo(15, 10);
  head.lineTo(18, 14);
  head.lineTo(6, 14);
  head.lineTo(9, 10);
  head.lineTo(9, 5);
  head.closeSubpath();
  // The filled head still gets a thin outline, so it needs pen and brush together, which neither
  // stroke nor fill provides.
  if (filled) {
    p.setPen(glyphPen(c, 1.2));
    p.setBrush(c);
  } else {
    stroke(p, c, 1.8);
  }
  p.drawPath(head);
  // Needed in both forms: it replaces the head's pen so that the needle has the same width either
  // way. The needle starts at y 14, the head's lower edge.
  stroke(p, c, 2.0);
  p.drawLine(QPointF(12, 14), QPointF(12, 20.5));
}

// A four-pointed sparkle centred on (x, y) with arms of `r`.
void sparkle(QPainter& p, const QColor& c, double x, double y, double r) {
  QPainterPath s;
  // Distance of the four inner corners from the centre on each axis. For r = 3.2 it is 0.896, so
  // the corner right of and above a centre at (18.5, 5.5) lies at (19.396, 4.604). A larger factor
  // makes the arms fatter.
  const double w = r * 0.28;
  s.moveTo(x, y - r);
  s.lineTo(x + w, y - w);
  s.lineTo(x + r, y);
  s.lineTo(x + w, y + w);
  s.lineTo(x, y + r);
  s.lineTo(x - w, y + w);
  s.lineTo(x - r, y);
  s.lineTo(x - w, y - w);
  s.closeSubpath();
  fill(p, c);
  p.drawPath(s);
}

// Built on the first call and kept for the rest of the run, so later paints only look names up.
const GlyphTable& glyphTable() {
  static const GlyphTable table = {
      {QStringLiteral("note_add_outlined"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c);
         QPainterPath page;
         page.moveTo(14, 2.5);
         page.lineTo(6.5, 2.5);
         page.quadTo(4.5, 2.5, 4.5, 4.5);
         page.lineTo(4.5, 19.5);
         page.quadTo(4.5, 21.5, 6.5, 21.5);
         page.lineTo(17.5, 21.5);
         page.quadTo(19.5, 21.5, 19.5, 19.5);
         page.lineTo(19.5, 8);
         // The closing edge runs from (19.5, 8) back to (14, 2.5) and forms the cut corner; the
         // fold below reuses these two points and must move with them.
         page.closeSubpath();
         p.drawPath(page);
         const QPointF fold[] = {{14, 2.5}, {14, 8}, {19.5, 8}};
         p.drawPolyline(fold, 3);
         p.drawLine(QPointF(12, 11.5), QPointF(12, 18));
         p.drawLine(QPointF(8.75, 14.75), QPointF(15.25, 14.75));
       }},
      {QStringLiteral("save_outlined"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c);
         QPainterPath body;
         body.moveTo(16.5, 3.5);
         body.lineTo(5.5, 3.5);
         body.quadTo(3.5, 3.5, 3.5, 5.5);
         body.lineTo(3.5, 18.5);
         body.quadTo(3.5, 20.5, 5.5, 20.5);
         body.lineTo(18.5, 20.5);
         body.quadTo(20.5, 20.5, 20.5, 18.5);
         body.lineTo(20.5, 7.5);
         body.closeSubpath();
         p.drawPath(body);
         p.drawRect(QRectF(7, 3.5, 8, 4.5));
         p.drawEllipse(QPointF(12, 14.5), 2.6, 2.6);
       }},
      {QStringLiteral("undo"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 2.2);
         QPainterPath curve;
         curve.moveTo(20.5, 17);
         curve.cubicTo(19, 10.5, 10.5, 7.5, 5, 12.5);
         p.drawPath(curve);
         // The curve ends at (5, 12.5), inside this triangle, so the head hides the end of the
         // line.
         fill(p, c);
         const QPointF head[] = {{2.5, 7.5}, {2.5, 16}, {11, 16}};
         p.drawPolygon(head, 3);
       }},
      {QStringLiteral("near_me_outlined"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 1.9);
         const QPointF arrow[] = {{20.5, 3.5}, {3.5, 10.6}, {10.6, 13.4}, {13.4, 20.5}};
         p.drawPolygon(arrow, 4);
       }},
      {QStringLiteral("gesture"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 2.0);
         QPainterPath s;
         s.moveTo(3.5, 8.5);
         s.cubicTo(6, 4.5, 9.5, 5.5, 7.8, 9.8);
         s.cubicTo(6.2, 13.8, 4, 18.5, 7.8, 18);
         s.cubicTo(11, 17.5, 11.5, 11.5, 14.6, 11.5);
         s.cubicTo(17.8, 11.5, 15.5, 17.5, 18.6, 17.5);
         s.lineTo(20.8, 16.8);
         p.drawPath(s);
       }},
      {QStringLiteral("arrow_right_alt"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 2.0);
         p.drawLine(QPointF(3.5, 12), QPointF(16, 12));
         // The shaft runs to x 16 and the head starts at 15.5; the overlap leaves no gap between
         // them.
         fill(p, c);
         const QPointF head[] = {{15.5, 7.5}, {21, 12}, {15.5, 16.5}};
         p.drawPolygon(head, 3);
       }},
      {QStringLiteral("cleaning_services_outlined"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 1.8);
         p.drawRoundedRect(QRectF(10.5, 2.5, 3, 6), 1, 1);
         p.drawRoundedRect(QRectF(6, 8.5, 12, 4), 1, 1);
         QPainterPath bristles;
         bristles.moveTo(6, 12.5);
         bristles.lineTo(4.5, 21);
         bristles.lineTo(19.5, 21);
         // The path stays open at the top, where the lower edge of the rectangle above, at y 12.5,
         // already closes it.
         bristles.lineTo(18, 12.5);
         p.drawPath(bristles);
         p.drawLine(QPointF(9.5, 16.5), QPointF(9, 21));
         p.drawLine(QPointF(14.5, 16.5), QPointF(15, 21));
       }},
      {QStringLiteral("auto_fix_high"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 2.6);
         p.drawLine(QPointF(4, 20), QPointF(14.5, 9.5));
         // The sparkles come after the wand because each leaves the painter without a pen, which
         // would make the line vanish.
         sparkle(p, c, 18.5, 5.5, 3.2);
         sparkle(p, c, 9.5, 4.5, 2.4);
         sparkle(p, c, 19.5, 14.5, 2.4);
       }},
      {QStringLiteral("remove"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 2.2);
         p.drawLine(QPointF(5.5, 12), QPointF(18.5, 12));
       }},
      {QStringLiteral("add"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 2.2);
         p.drawLine(QPointF(5.5, 12), QPointF(18.5, 12));
         p.drawLine(QPointF(12, 5.5), QPointF(12, 18.5));
       }},
      {QStringLiteral("crop_free"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 2.0);
         const QPointF a[] = {{3.5, 8.5}, {3.5, 3.5}, {8.5, 3.5}};
         const QPointF b[] = {{15.5, 3.5}, {20.5, 3.5}, {20.5, 8.5}};
         const QPointF d[] = {{20.5, 15.5}, {20.5, 20.5}, {15.5, 20.5}};
         const QPointF e[] = {{8.5, 20.5}, {3.5, 20.5}, {3.5, 15.5}};
         p.drawPolyline(a, 3);
         p.drawPolyline(b, 3);
         p.drawPolyline(d, 3);
         p.drawPolyline(e, 3);
       }},
      {QStringLiteral("view_sidebar_outlined"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 1.9);
         p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2, 2);
         p.drawLine(QPointF(9.5, 4.5), QPointF(9.5, 19.5));
         p.drawLine(QPointF(5.5, 8.5), QPointF(7, 8.5));
         p.drawLine(QPointF(5.5, 11.5), QPointF(7, 11.5));
       }},
      {QStringLiteral("wb_sunny_outlined"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 1.9);
         p.drawEllipse(QPointF(12, 12), 4, 4);
         for (int i = 0; i < 8; ++i) {
           // Eight rays 45° apart, each from radius 7 to 9.5, clear of the disc of radius 4. For i
           // = 0 the ray runs from (19, 12) to (21.5, 12).
           const double a = i * M_PI / 4;
           const QPointF d(std::cos(a), std::sin(a));
           p.drawLine(QPointF(12, 12) + d * 7, QPointF(12, 12) + d * 9.5);
         }
       }},
      {QStringLiteral("nightlight_round"),
       [](QPainter& p, const QColor& c) {
         QPainterPath moon;
         moon.addEllipse(QPointF(11.5, 12.5), 8.5, 8.5);
         QPainterPath bite;
         bite.addEllipse(QPointF(17, 8.5), 7, 7);
         fill(p, c);
         // Subtracting the second circle leaves that area unpainted, so the crescent shows
         // whatever background lies behind it.
         p.drawPath(moon.subtracted(bite));
       }},
      {QStringLiteral("push_pin"), [](QPainter& p, const QColor& c) { pushPin(p, c, true); }},
      {QStringLiteral("push_pin_outlined"),
       [](QPainter& p, const QColor& c) { pushPin(p, c, false); }},
      {QStringLiteral("keyboard_arrow_down"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 2.2);
         const QPointF v[] = {{7, 9.5}, {12, 14.5}, {17, 9.5}};
         p.drawPolyline(v, 3);
       }},
      {QStringLiteral("lock_outline"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 2.0);
         p.drawRoundedRect(QRectF(5, 10, 14, 10.5), 2, 2);
         QPainterPath shackle;
         shackle.moveTo(8.5, 10);
         shackle.lineTo(8.5, 7.5);
         // Qt counts angles anticlockwise from three o'clock, so 180 starts at (8.5, 7.5), where
         // the left leg ends, and the negative sweep passes over the top to (15.5, 7.5).
         shackle.arcTo(QRectF(8.5, 4, 7, 7), 180, -180);
         shackle.lineTo(15.5, 10);
         p.drawPath(shackle);
         fill(p, c);
         p.drawEllipse(QPointF(12, 15.2), 1.5, 1.5);
       }},
      {QStringLiteral("add_link"),
       [](QPainter& p, const QColor& c) {
         // A chain link whose right half gives way to a plus.
         stroke(p, c, 2.0);
         QPainterPath left;
         left.moveTo(11, 7.5);
         left.lineTo(7.5, 7.5);
         left.arcTo(QRectF(3, 7.5, 9, 9), 90, 180);
         left.lineTo(11, 16.5);
         p.drawPath(left);
         QPainterPath right;
         right.moveTo(13, 7.5);
         right.lineTo(16.5, 7.5);
         // A quarter turn only, from the top to (21, 12); the lower right stays free for the plus
         // centred on (18.5, 17.75).
         right.arcTo(QRectF(12, 7.5, 9, 9), 90, -90);
         p.drawPath(right);
         p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
         p.drawLine(QPointF(18.5, 14), QPointF(18.5, 21.5));
         p.drawLine(QPointF(14.75, 17.75), QPointF(22.25, 17.75));
       }},
  };
  return table;
}

}  // namespace

// The recursion ends because each suffix step shortens the name and the aliases lead to names that
// are not aliases themselves. A doubled suffix flips twice and so cancels out.
bool paintWorkspaceGlyph(QPainter& painter, const QRectF& box, const QString& name,
                         const QColor& color) {
  static const QString kMirrored = QStringLiteral("@mirrored");
  if (name.endsWith(kMirrored)) {
    painter.save();
    // Together with the scale this maps x to left + right - x, so the box lands on itself: in a
    // box from 10 to 34, x = 10 becomes 34. Scaling alone would flip the glyph about the painter's
    // origin and out of the box.
    painter.translate(box.left() + box.right(), 0);
    painter.scale(-1, 1);
    // The result is held back so that restore runs for unknown names too.
    const bool drawn = paintWorkspaceGlyph(painter, box, name.chopped(kMirrored.size()), color);
    painter.restore();
    return drawn;
  }
  // Redo is undo turned round.
  if (name == QStringLiteral("redo"))
    return paintWorkspaceGlyph(painter, box, QStringLiteral("undo@mirrored"), color);
  if (name == QStringLiteral("chevron_left"))
    return paintWorkspaceGlyph(painter, box, QStringLiteral("chevron_right@mirrored"), color);
  // The table comes first, so its entry wins over a shell glyph of the same name.
  return paintTableGlyph(glyphTable(), painter, box, name, color) ||
         paintShellGlyph(painter, box, name, color);
}

}  // namespace ui
