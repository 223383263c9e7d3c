// Painted widgets and glyphs of the home screen and the brand menu, see shell_widgets.h.
#include "ui/shell/shell_widgets.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/kit/dialogs.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/theme.h"
#include "ui/update/update_icon.h"

namespace ui {

// Draws the shell's controls by hand instead of through a style. Each widget keeps a ColorRole, a
// member pointer into Tokens, and resolves it through tok(this) in its paintEvent, so no colour is
// cached. The size hints measure the same font that the painting uses, and the two must change
// together. Glyph names from the buttons go through paintShellGlyph, while GlyphButton and
// PlainTextButton share the pointer wash for hover and press; FilledButton shades its own fill
// instead.
QFont shellFont(double px, QFont::Weight weight, double letterSpacing) {
  QFont font = pixelFont(px, weight);
  if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return font;
}

// An opacity outside 0 to 1 is clamped, so 1.3 gives an opaque colour.
QColor withOpacity(quint32 argb, double opacity) {
  QColor c = toQColor(argb);
  c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

// Pressed wins when both flags are set, which is the usual case during a click.
QColor pointerWash(quint32 argb, bool hovered, bool pressed) {
  if (!hovered && !pressed) return Qt::transparent;
  return withOpacity(argb, pressed ? 0.16 : 0.08);
}

// Leaves its own pen and brush on the painter when it draws, so the caller has to set its pen
// again before drawing text.
void paintPointerWash(QPainter& painter, const QRectF& box, double radius, quint32 argb,
                      bool hovered, bool pressed) {
  if (!hovered && !pressed) return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(pointerWash(argb, hovered, pressed));
  painter.drawRoundedRect(box, radius, radius);
}

namespace {

// Built on the first call and kept for the life of the program. Each entry draws in the
// coordinates of the 24 × 24 grid, with y growing downwards, and sets the pen and brush it needs
// itself.
const GlyphTable& glyphTable() {
  static const GlyphTable table = {
      {QStringLiteral("settings"),
       [](QPainter& p, const QColor& c) {
         // Eight teeth around a ring.
         QPainterPath gear;
         const QPointF centre(12, 12);
         for (int i = 0; i < 16; ++i) {
           // Each of the 16 steps covers 22.5 degrees at one radius, even steps the tooth at 9.6
           // and odd ones the gap at 7.4. Step 0 runs from -11.25 to 11.25 degrees and step 1 from
           // 11.25 to 33.75, so the line joining them is the radial flank of a tooth.
           const double a = (i * 22.5 - 11.25) * M_PI / 180.0;
           const double r = (i % 2 == 0) ? 9.6 : 7.4;
           const QPointF q = centre + QPointF(std::cos(a), std::sin(a)) * r;
           const double a2 = (i * 22.5 + 11.25) * M_PI / 180.0;
           const QPointF q2 = centre + QPointF(std::cos(a2), std::sin(a2)) * r;
           if (i == 0)
             gear.moveTo(q);
           else
             gear.lineTo(q);
           gear.lineTo(q2);
         }
         gear.closeSubpath();
         gear.addEllipse(centre, 3.2, 3.2);
         // Odd-even filling leaves the inner circle open as the hub's hole, whatever direction the
         // two outlines run in.
         gear.setFillRule(Qt::OddEvenFill);
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawPath(gear);
       }},
      {QStringLiteral("help_outline"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(12, 12), 9, 9);
         QPainterPath q;
         q.moveTo(9.3, 9.6);
         // The first curve arches from the left end over to the right, the second bends back to
         // the middle and ends at y = 14, above the dot at 17.2.
         q.cubicTo(9.3, 6.4, 14.8, 6.4, 14.8, 9.6);
         q.cubicTo(14.8, 11.6, 12, 11.8, 12, 14);
         p.drawPath(q);
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawEllipse(QPointF(12, 17.2), 1.25, 1.25);
       }},
      {QStringLiteral("home"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         const QPointF roof[] = {{3.5, 11.5}, {12, 4}, {20.5, 11.5}};
         p.drawPolyline(roof, 3);
         const QPointF house[] = {{6, 10}, {6, 20}, {18, 20}, {18, 10}};
         p.drawPolyline(house, 4);
         // The door ends at 14 + 6 = 20, on the floor line of the house.
         p.drawRect(QRectF(10, 14, 4, 6));
       }},
      {QStringLiteral("language"),
       [](QPainter& p, const QColor& c) {
         // A globe: the outline, one meridian and two parallels.
         p.setPen(glyphPen(c, 1.8));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(12, 12), 9, 9);
         p.drawEllipse(QPointF(12, 12), 3.8, 9);
         // At 3 units from the centre a circle of radius 9 is about 8.49 wide to each side, so 3.5
         // to 20.5 ends on the outline.
         p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
         p.drawLine(QPointF(3.5, 15), QPointF(20.5, 15));
       }},
      {QStringLiteral("close"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.drawLine(QPointF(6, 6), QPointF(18, 18));
         p.drawLine(QPointF(18, 6), QPointF(6, 18));
       }},
      {QStringLiteral("check"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c, 2.4));
         const QPointF tick[] = {{5, 12.5}, {10, 17.5}, {19.5, 7}};
         p.drawPolyline(tick, 3);
       }},
      {QStringLiteral("chevron_right"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c, 2.2));
         const QPointF v[] = {{9.5, 6}, {15.5, 12}, {9.5, 18}};
         p.drawPolyline(v, 3);
       }},
      {QStringLiteral("arrow_drop_down"),
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         const QPointF v[] = {{7, 10}, {17, 10}, {12, 15}};
         p.drawPolygon(v, 3);
       }},
      {QStringLiteral("folder_open"),
       [](QPainter& p, const QColor& c) {
         p.setPen(glyphPen(c));
         p.setBrush(Qt::NoBrush);
         const QPointF back[] = {{3, 18.5}, {3, 5.5}, {9, 5.5}, {11, 7.5}, {19, 7.5}, {19, 10}};
         p.drawPolyline(back, 6);
         // Starts and ends at the lower left corner of the back, which closes the flap.
         const QPointF front[] = {{3, 18.5}, {6.5, 10.5}, {21.5, 10.5}, {18, 18.5}, {3, 18.5}};
         p.drawPolyline(front, 5);
       }},
      // The update glyph, the same as the update dialog's header.
      {QStringLiteral("system_update_alt"),
       [](QPainter& p, const QColor& c) { paintUpdateIcon(p, QRectF(0, 0, 24, 24), c); }},
  };
  return table;
}

}  // namespace

// The shell's table is asked first, so its glyph wins over a shared one of the same name; the
// shared set is tried only when the table returns false.
bool paintShellGlyph(QPainter& painter, const QRectF& box, const QString& name,
                     const QColor& color) {
  if (name == QLatin1String("update")) {
    paintUpdateIcon(painter, box, color);
    return true;
  }
  // The module icons, the folder and the document come from the shared glyph set.
  return paintTableGlyph(glyphTable(), painter, box, name, color) ||
         paintGlyph(painter, box, name, color);
}

// --- TextLine ----------------------------------------------------------------------------------

TextLine::TextLine(const QString& text, double px, QFont::Weight weight, ColorRole role,
                   QWidget* parent)
    : QWidget(parent), text_(text), font_(shellFont(px, weight)), role_(role) {
  // The height stays at the hint, while the width may shrink below it and the text is then cut.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLine::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // The new text changes the width hint, but the layout may keep the size, so a repaint is
  // requested as well.
  updateGeometry();
  update();
}

void TextLine::setLetterSpacing(double spacing) {
  font_.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  updateGeometry();
}

QSize TextLine::sizeHint() const {
  const QFontMetricsF m(font_);
  // Rounded up with a spare pixel, so that the text is not cut at its own hint: an advance of 41.3
  // gives 42 + 1 = 43.
  return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(text_))) + 1,
               static_cast<int>(std::ceil(m.height())));
}

// A minimum width of 0 lets a layout squeeze the line; paintEvent then shortens the text to the
// width it got.
QSize TextLine::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void TextLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font_);
  p.setPen(toQColor(tok(this).*role_));
  const QString shown = QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, width());
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// --- GlyphButton -------------------------------------------------------------------------------

GlyphButton::GlyphButton(const QString& glyph, const QString& tooltip, int side, double glyphPx,
                         ColorRole glyphRole, QWidget* parent)
    : QAbstractButton(parent),
      glyph_(glyph),
      side_(side),
      glyphPx_(glyphPx),
      glyphRole_(glyphRole) {
  setToolTip(tooltip);
  // The button has no text, so the tooltip also serves as its name for screen readers.
  setAccessibleName(tooltip);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(side, side);
  // Makes Qt repaint on enter and leave, which the underMouse() test in paintEvent depends on.
  setAttribute(Qt::WA_Hover);
}

void GlyphButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres a 1 px border on the pixels and keeps it inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // From 40 px up the button is a bordered panel with wide corners; below that it is bare until
  // hovered, pressed or focused.
  const double radius = side_ >= 40 ? 12 : 6;
  p.setPen(side_ >= 40 ? QPen(toQColor(t.border), 1) : Qt::NoPen);
  QColor fill = side_ >= 40 ? toQColor(t.panel) : QColor(Qt::transparent);
  // The wash takes the place of the panel fill here and is not laid over it.
  if (underMouse() || isDown()) fill = pointerWash(t.accent, underMouse(), isDown());
  p.setBrush(fill);
  p.drawRoundedRect(box, radius, radius);
  const QRectF glyphBox(QPointF((width() - glyphPx_) / 2, (height() - glyphPx_) / 2),
                        QSizeF(glyphPx_, glyphPx_));
  paintShellGlyph(p, glyphBox, glyph_, toQColor(t.*glyphRole_));
  // Drawn last, so that the focus ring lies over the fill and the border.
  if (hasFocus()) {
    p.setPen(QPen(toQColor(t.accent), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, radius, radius);
  }
}

// --- FilledButton ------------------------------------------------------------------------------

FilledButton::FilledButton(const QString& glyph, const QString& label, ColorRole fill,
                           QSize minimum, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), fill_(fill), minimum_(minimum) {
  setText(label);
  setFont(shellFont(13, QFont::DemiBold));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FilledButton::sizeHint() const {
  const QFontMetricsF m(font());
  // Left margin 18, glyph 18, gap 8, the label, right margin 20: a 60 px label asks for 124. The
  // height comes from minimum_ alone and does not follow the font.
  const int w = static_cast<int>(std::ceil(18 + 18 + 8 + m.horizontalAdvance(text()) + 20));
  return QSize(std::max(w, minimum_.width()), minimum_.height());
}

void FilledButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = toQColor(t.*fill_);
  // Tested before the hover, since a pressed button is usually under the pointer too.
  if (isDown())
    fill = fill.darker(115);
  else if (underMouse())
    fill = fill.lighter(108);
  p.setPen(hasFocus() ? QPen(toQColor(t.text), 1.5) : Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  const QFontMetricsF m(font());
  const double contentWidth = 18 + 8 + m.horizontalAdvance(text());
  // Glyph, gap and label are centred as one block. With a 60 px label in 124 px the block is 86
  // wide and starts at 19.
  const double left = (width() - contentWidth) / 2;
  paintShellGlyph(p, QRectF(left, (height() - 18) / 2.0, 18, 18), glyph_, toQColor(t.onAccent));
  p.setPen(toQColor(t.onAccent));
  p.setFont(font());
  // The offset 26 is the glyph's 18 plus the gap of 8, as in contentWidth.
  p.drawText(QRectF(left + 26, 0, width() - left - 26, height()), Qt::AlignLeft | Qt::AlignVCenter,
             text());
}

// --- PlainTextButton ---------------------------------------------------------------------------

PlainTextButton::PlainTextButton(const QString& label, double px, ColorRole role, QWidget* parent)
    : QAbstractButton(parent), font_(shellFont(px)), role_(role) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PlainTextButton::sizeHint() const {
  // The text is painted centred, so the extra 16 and 10 become 8 px at each side and 5 above and
  // below.
  const QFontMetricsF m(font_);
  return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(text()))) + 16,
               static_cast<int>(std::ceil(m.height())) + 10);
}

void PlainTextButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Keyboard focus borrows the hover wash, as this button draws no focus ring.
  paintPointerWash(p, QRectF(rect()), 6, t.accent, underMouse() || hasFocus(), isDown());
  p.setFont(font_);
  p.setPen(toQColor(t.*role_));
  p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace ui
