// Single-colour vector glyphs, see glyphs.h.
#include "ui/kit/glyphs.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ui {

namespace {

// Every glyph draws on the 24 × 24 grid with a 2-unit pen or as a filled path.

const GlyphTable& glyphs() {
  // Built once, on the first call. The names are lookup keys, so renaming one makes every request
  // for the old name draw nothing. The painter arrives with the caller's pen and brush, so each
  // entry sets what it uses; entries made of plain lines alone can leave the brush as it is.
  static const GlyphTable table = {
      {QStringLiteral("account_tree_outlined"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         p.drawRect(QRectF(3, 4, 6, 5));
         p.drawRect(QRectF(15, 3.5, 6, 5));
         p.drawRect(QRectF(15, 15.5, 6, 5));
         // The trunk at x 12 meets each box at half its height: 6.5 for the left box, 6 and 18 for
         // the two on the right.
         p.drawLine(QPointF(9, 6.5), QPointF(12, 6.5));
         p.drawLine(QPointF(12, 6), QPointF(12, 18));
         p.drawLine(QPointF(12, 6), QPointF(15, 6));
         p.drawLine(QPointF(12, 18), QPointF(15, 18));
       }},
      {QStringLiteral("waterfall_chart"),
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         // Bars 3 wide start every 5 units, which leaves gaps of 2 between them.
         p.drawRect(QRectF(3, 4, 3, 16));
         p.drawRect(QRectF(8, 5, 3, 5));
         p.drawRect(QRectF(13, 9, 3, 6));
         p.drawRect(QRectF(18, 4, 3, 16));
       }},
      {QStringLiteral("electric_bolt"),
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         const QPointF bolt[] = {{14, 2}, {5, 14}, {11, 14}, {9, 22}, {19, 10}, {13, 10}, {15, 2}};
         p.drawPolygon(bolt, 7);
       }},
      {QStringLiteral("grid_on"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
         // Lines at 9 and 15 cut the square from 3 to 21 into three equal parts of 6.
         p.drawLine(QPointF(9, 3), QPointF(9, 21));
         p.drawLine(QPointF(15, 3), QPointF(15, 21));
         p.drawLine(QPointF(3, 9), QPointF(21, 9));
         p.drawLine(QPointF(3, 15), QPointF(21, 15));
       }},
      {QStringLiteral("hub_outlined"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         const QPointF centre(12, 13);
         const QPointF ends[] = {{12, 4}, {4.5, 18}, {19.5, 18}};
         for (const QPointF& e : ends) {
           // A third of the way from the outer ring's middle to the centre. For the end (12, 4) it
           // is (0, 3), so the spoke runs from y 6.4, just outside the ring of radius 2.2, to y
           // 10.3, just within the outline of the centre ring.
           const QPointF d = (centre - e) / 3.0;
           p.drawLine(e + d * 0.8, centre - d * 0.9);
           p.drawEllipse(e, 2.2, 2.2);
         }
         p.drawEllipse(centre, 3, 3);
       }},
      {QStringLiteral("plumbing"),
       [](QPainter& p, const QColor& c) {
         QPen pen = glyphPen(c);
         pen.setWidthF(3.0);
         p.setPen(pen);
         p.setBrush(Qt::NoBrush);
         QPainterPath pipe;
         pipe.moveTo(4, 8);
         pipe.lineTo(13, 8);
         // The control point is the corner where both legs would meet, so the bend leaves and
         // joins them without a kink.
         pipe.quadTo(16, 8, 16, 11);
         pipe.lineTo(16, 20);
         p.drawPath(pipe);
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         // The end flanges are centred on the pipe's axes, y 8 and x 16; they have to move along
         // if the path does.
         p.drawRect(QRectF(2, 5, 2.5, 6));
         p.drawRect(QRectF(13, 19.5, 6, 2.5));
       }},
      {QStringLiteral("folder"),
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         QPainterPath folder;
         folder.moveTo(2, 6);
         folder.quadTo(2, 4, 4, 4);
         folder.lineTo(9, 4);
         folder.lineTo(11, 6);
         folder.lineTo(20, 6);
         folder.quadTo(22, 6, 22, 8);
         folder.lineTo(22, 18);
         folder.quadTo(22, 20, 20, 20);
         folder.lineTo(4, 20);
         folder.quadTo(2, 20, 2, 18);
         // Closing draws the left side, from (2, 18) back up to (2, 6).
         folder.closeSubpath();
         p.drawPath(folder);
       }},
      {QStringLiteral("description"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         QPainterPath page;
         page.moveTo(14, 2.5);
         page.lineTo(6, 2.5);
         page.quadTo(4.5, 2.5, 4.5, 4);
         page.lineTo(4.5, 20);
         page.quadTo(4.5, 21.5, 6, 21.5);
         page.lineTo(18, 21.5);
         page.quadTo(19.5, 21.5, 19.5, 20);
         page.lineTo(19.5, 8);
         // The path starts at the fold and runs round by the left, so closing it draws the slanted
         // corner from (19.5, 8) to (14, 2.5). The two lines after it complete the folded
         // triangle.
         page.closeSubpath();
         p.drawPath(page);
         p.drawLine(QPointF(14, 2.5), QPointF(14, 8));
         p.drawLine(QPointF(14, 8), QPointF(19.5, 8));
         p.drawLine(QPointF(8, 13), QPointF(16, 13));
         p.drawLine(QPointF(8, 17), QPointF(16, 17));
       }},
      {QStringLiteral("desktop_windows"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(2.5, 3.5, 19, 13), 1.5, 1.5);
         p.drawLine(QPointF(12, 16.5), QPointF(12, 20.5));
         p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
       }},
      // The row and list controls of the document dialogs.
      {QStringLiteral("add"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.drawLine(QPointF(12, 5), QPointF(12, 19));
         p.drawLine(QPointF(5, 12), QPointF(19, 12));
       }},
      {QStringLiteral("check"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         const QPointF tick[] = {{5, 12.5}, {10, 17.5}, {19, 7}};
         p.drawPolyline(tick, 3);
       }},
      {QStringLiteral("edit_outlined"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         // A polyline does not close itself, so the first point is repeated as the sixth.
         const QPointF pen[] = {{4, 20}, {4.5, 16}, {15.5, 5}, {19, 8.5}, {8, 19.5}, {4, 20}};
         p.drawPolyline(pen, 6);
         // Runs parallel to the pencil's blunt end, both going 3.5 right and 3.5 down.
         p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
       }},
      {QStringLiteral("arrow_upward"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         p.drawLine(QPointF(12, 19.5), QPointF(12, 5));
         const QPointF head[] = {{6, 11}, {12, 5}, {18, 11}};
         p.drawPolyline(head, 3);
       }},
      {QStringLiteral("arrow_downward"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         p.drawLine(QPointF(12, 4.5), QPointF(12, 19));
         // The upward arrow mirrored about y 12: each height h there is 24 - h here, so the tip
         // moves from 5 to 19.
         const QPointF head[] = {{6, 13}, {12, 19}, {18, 13}};
         p.drawPolyline(head, 3);
       }},
      {QStringLiteral("delete_outline"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
         p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
         p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
         p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
         QPainterPath bin;
         // The bin stays open at the top; the lid line at y 6.5 joins its two upper ends.
         bin.moveTo(6, 6.5);
         bin.lineTo(7, 19);
         bin.quadTo(7.2, 20.5, 8.7, 20.5);
         bin.lineTo(15.3, 20.5);
         bin.quadTo(16.8, 20.5, 17, 19);
         bin.lineTo(18, 6.5);
         p.drawPath(bin);
         p.drawLine(QPointF(10.3, 10), QPointF(10.5, 17));
         p.drawLine(QPointF(13.7, 10), QPointF(13.5, 17));
       }},
      // The timing canvas's edit tools, statistics and previews.
      {QStringLiteral("content_copy"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(8.5, 7.5, 11, 13), 1.5, 1.5);
         // Only the left and top edges of the rear sheet are drawn. Nothing is filled, so a full
         // outline would show through the front sheet.
         const QPointF back[] = {{5, 16.5}, {5, 5}, {6, 4}, {15, 4}};
         p.drawPolyline(back, 4);
       }},
      {QStringLiteral("format_align_left"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.drawLine(QPointF(4, 5), QPointF(20, 5));
         p.drawLine(QPointF(4, 10), QPointF(14, 10));
         p.drawLine(QPointF(4, 15), QPointF(20, 15));
         p.drawLine(QPointF(4, 20), QPointF(14, 20));
       }},
      {QStringLiteral("insights"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         const QPointF trend[] = {{3.5, 18}, {9, 11.5}, {13.5, 15}, {20.5, 7}};
         p.drawPolyline(trend, 4);
         // The pen goes off after the trend line, so the dots and the spark are pure fills and
         // keep their small size.
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         for (const QPointF& dot : trend) p.drawEllipse(dot, 2.1, 2.1);
         // The spark above the rising end.
         const QPointF spark[] = {{16, 1.8}, {16.8, 3.7}, {18.7, 4.5}, {16.8, 5.3},
                                  {16, 7.2}, {15.2, 5.3}, {13.3, 4.5}, {15.2, 3.7}};
         p.drawPolygon(spark, 8);
       }},
      {QStringLiteral("bar_chart"),
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         // In each bar top and height add up to 20, the common baseline.
         p.drawRoundedRect(QRectF(4, 11, 4, 9), 1, 1);
         p.drawRoundedRect(QRectF(10, 4, 4, 16), 1, 1);
         p.drawRoundedRect(QRectF(16, 14, 4, 6), 1, 1);
       }},
      {QStringLiteral("factory_outlined"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         // The polygon closes itself, and that last edge from (20.5, 20.5) to (3, 20.5) is the
         // floor.
         const QPointF hall[] = {{3, 20.5},  {3, 10},   {8.5, 13.5}, {8.5, 10},
                                 {14, 13.5}, {14, 3.5}, {20.5, 3.5}, {20.5, 20.5}};
         p.drawPolygon(hall, 8);
         p.drawLine(QPointF(7, 17), QPointF(9, 17));
         p.drawLine(QPointF(12, 17), QPointF(14, 17));
         p.drawLine(QPointF(17, 17), QPointF(17.5, 17));
       }},
      {QStringLiteral("donut_large"),
       [](QPainter& p, const QColor& c) {
         QPen pen = glyphPen(c);
         pen.setWidthF(3.0);
         // Flat ends keep the gaps open. On a radius of 8 a gap of 15 degrees is about 2.1 units
         // long, and round caps of a 3-unit pen would add 1.5 at both sides and close it.
         pen.setCapStyle(Qt::FlatCap);
         p.setPen(pen);
         p.setBrush(Qt::NoBrush);
         const QRectF ring(4, 4, 16, 16);
         // Three arcs with gaps, the zones of one turn; angles in 1/16 degree.
         p.drawArc(ring, 80 * 16, 120 * 16);
         p.drawArc(ring, 215 * 16, 100 * 16);
         // Runs past the full turn: 330 + 95 is 425, that is 65 degrees, which leaves the same gap
         // of 15 before the first arc at 80 as between the others.
         p.drawArc(ring, 330 * 16, 95 * 16);
       }},
  };
  return table;
}

}  // namespace

// The width counts in grid units, because the pen is scaled with the painter: 2 units in a 12 px
// glyph come out 1 px wide. Round caps and joins reach half the width beyond the end points.
QPen glyphPen(const QColor& color, double width) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

bool paintTableGlyph(const GlyphTable& table, QPainter& painter, const QRectF& box,
                     const QString& name, const QColor& color) {
  const auto it = table.find(name);
  // Returns before the painter is touched, so a caller can try another table after a false.
  if (it == table.end()) return false;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Translation has to come before scaling, or the box's offset would be scaled as well. For a box
  // of 48 by 48 at (10, 10) the scale is 2 and the grid point (12, 12) lands on (34, 34). A box
  // that is not square stretches the glyph.
  painter.translate(box.topLeft());
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  it->second(painter, color);
  // Undoes the transform, the antialiasing hint and whatever pen and brush the glyph set, so the
  // caller goes on with its own state.
  painter.restore();
  return true;
}

bool paintGlyph(QPainter& painter, const QRectF& box, const QString& name, const QColor& color) {
  return paintTableGlyph(glyphs(), painter, box, name, color);
}

// `size` is in logical pixels. On a screen with a ratio of 1.5, size 18 gives a pixmap of 27 by 27
// that still paints and lays out as 18, so the glyph stays sharp. An unknown name yields a fully
// transparent icon, as the result of paintGlyph() is not passed on.
QIcon glyphIcon(const QString& name, const QColor& color, int size) {
  const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  // A new pixmap holds undefined content, so it is cleared before anything is painted.
  pixmap.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is copied into the icon; a pixmap should
    // not be copied while it is being painted on.
    QPainter painter(&pixmap);
    paintGlyph(painter, QRectF(0, 0, size, size), name, color);
  }
  return QIcon(pixmap);
}

}  // namespace ui
