// The architecture panels' tables, glyphs, wrapping layout and controls, see arch_panel_kit.h.
#include "ui/arch/arch_panel_kit.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "arch/arch_outlines.h"
#include "render/paint_util.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/theme.h"
#include "ui/shell/side_panels.h"
#include "ui/shell/workspace_glyphs.h"
#include "util/number_format.h"

namespace ui {

// --- Tables ------------------------------------------------------------------------------------

const QList<double>& archPolarChoices() {
  // Built on the first call and shared from then on, so the reference stays valid for callers. The
  // order is the order of the chips.
  static const QList<double> choices = {5, 10, 15, 22.5, 30, 45};
  return choices;
}

const QList<double>& archGridChoices() {
  // A chip is selected when its value equals the document's grid size exactly.
  static const QList<double> choices = {10, 20, 40, 80};
  return choices;
}

const QList<ArchColor>& archPenPalette() {
  // Opaque colours, with alpha 0xFF in the top byte; archLibraryShape replaces that byte when it
  // derives a fill.
  static const QList<ArchColor> colors = {0xFF4CC9F0, 0xFF34D399, 0xFFFFD166, 0xFFFF8A5C,
                                          0xFFF472B6, 0xFFA78BFA, 0xFF38BDF8, 0xFF94A3B8};
  return colors;
}

const QList<ArchShapeType>& archBasicTiles() {
  using T = ArchShapeType;
  // The panel makes its tiles in this order. A kind listed here needs an entry in archInsertSize,
  // or its tile would have an empty label.
  static const QList<ArchShapeType> kinds = {T::rect,     T::roundRect, T::ellipse, T::circle,
                                             T::triangle, T::diamond,   T::hexagon, T::cylinder,
                                             T::cloud,    T::text};
  return kinds;
}

const QList<ArchShapeType>& archItTiles() {
  using T = ArchShapeType;
  static const QList<ArchShapeType> kinds = {T::server,   T::client,    T::mobile,
                                             T::firewall, T::netSwitch, T::queue};
  return kinds;
}

QString archTileLabel(ArchShapeType type) {
  // The tile names the PC client briefly; the card and the status texts keep the full name.
  if (type == ArchShapeType::client) return QStringLiteral("客户端");
  // Having an insert size is what marks a library kind; lines, polylines, curves and symbols get
  // an empty label.
  if (!archInsertSize(type)) return QString();
  return archShapeTypeLabel(type);
}

// Serves as the test for a library kind as well as its size: archTileLabel leaves the others
// unnamed and iconSample draws them from a fixed box.
std::optional<geom::Size> archInsertSize(ArchShapeType type) {
  switch (type) {
    case ArchShapeType::rect:
    case ArchShapeType::roundRect:
    case ArchShapeType::hexagon:
      return geom::Size{176, 88};
    case ArchShapeType::ellipse:
      return geom::Size{160, 96};
    case ArchShapeType::circle:
      return geom::Size{120, 120};
    case ArchShapeType::triangle:
      return geom::Size{140, 116};
    case ArchShapeType::diamond:
      return geom::Size{160, 116};
    case ArchShapeType::cylinder:
      return geom::Size{132, 136};
    case ArchShapeType::cloud:
      return geom::Size{184, 126};
    case ArchShapeType::text:
      return geom::Size{200, 48};
    case ArchShapeType::server:
      return geom::Size{104, 132};
    case ArchShapeType::client:
      return geom::Size{152, 118};
    case ArchShapeType::mobile:
      return geom::Size{76, 132};
    case ArchShapeType::firewall:
      return geom::Size{160, 76};
    case ArchShapeType::netSwitch:
      return geom::Size{176, 68};
    case ArchShapeType::queue:
      return geom::Size{184, 72};
    // Spelled out rather than left to a default, so that a compiler which checks enum switches can
    // point out a newly added kind.
    case ArchShapeType::line:
    case ArchShapeType::polyline:
    case ArchShapeType::curve:
    case ArchShapeType::symbol:
      return std::nullopt;
  }
  return std::nullopt;
}

QString archPolarChipLabel(double degrees) {
  // Whole angles are written without decimals, others in their shortest form: 45 equals its
  // truncated value and gives 45°, while 22.5 truncates to 22 and so keeps its fraction.
  const QString number = degrees == std::trunc(degrees)
                             ? numfmt::fixedQ(degrees, 0)
                             : QString::fromStdString(numfmt::shortest(degrees));
  return number + QStringLiteral("°");
}

QString archGridChipLabel(double size) { return numfmt::fixedQ(size, 0); }

// --- Glyphs ------------------------------------------------------------------------------------

namespace {

// Sets pen and brush together, as fill does, because the painter keeps both from the step before;
// a leftover brush would fill the outline drawn next.
void stroke(QPainter& p, const QColor& c, double width = 2.0) {
  p.setPen(glyphPen(c, width));
  p.setBrush(Qt::NoBrush);
}

// Without a pen the shape covers its exact rectangle; an outline would thicken it by half the
// pen's width on every side.
void fill(QPainter& p, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
}

void eye(QPainter& p, const QColor& c) {
  stroke(p, c, 1.9);
  QPainterPath lids;
  lids.moveTo(2.5, 12);
  // A quadratic curve goes half way towards its control point: with the ends at y 12 and the
  // control at 1.5, the upper lid peaks at 6.75. The lower lid mirrors it at 17.25.
  lids.quadTo(12, 1.5, 21.5, 12);
  lids.quadTo(12, 22.5, 2.5, 12);
  p.drawPath(lids);
  p.drawEllipse(QPointF(12, 12), 3.4, 3.4);
}

// A padlock; an open one has its shackle lifted out of the right side.
void padlock(QPainter& p, const QColor& c, bool open) {
  stroke(p, c, 2.0);
  p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
  QPainterPath shackle;
  if (open) {
    shackle.moveTo(8.5, 10.5);
    shackle.lineTo(8.5, 6.5);
    // Positive angles run anticlockwise in Qt, so 180 with a sweep of -180 goes from the left end
    // over the top to the right. The arc starts at y 6, and arcTo joins it to the leg that ended
    // at 6.5.
    shackle.arcTo(QRectF(8.5, 2.5, 7, 7), 180, -180);
    // Stops at 7.5, three units above the body's top edge at 10.5, which is the gap that reads as
    // open.
    shackle.lineTo(15.5, 7.5);
  } else {
    shackle.moveTo(8.5, 10.5);
    shackle.lineTo(8.5, 7.5);
    // The arc's middle height is 4 + 3.5 = 7.5, just where the left leg ends, and the right leg
    // then runs down to the body.
    shackle.arcTo(QRectF(8.5, 4, 7, 7), 180, -180);
    shackle.lineTo(15.5, 10.5);
  }
  p.drawPath(shackle);
  fill(p, c);
  p.drawEllipse(QPointF(12, 15.5), 1.5, 1.5);
}

// A guide line with two bars against it, the bars `a` and `b` as rectangles on the grid.
void alignMark(QPainter& p, const QColor& c, QLineF guide, QRectF a, QRectF b) {
  stroke(p, c, 2.0);
  p.drawLine(guide);
  // The bars come after the guide, so they cover it where they cross, as in the two centred marks.
  fill(p, c);
  p.drawRoundedRect(a, 1, 1);
  p.drawRoundedRect(b, 1, 1);
}

// Maps a glyph name to its painter. The painters get no box: they draw in the shared glyph
// coordinates, whose middle is 12, and the box is handed to paintTableGlyph instead.
const GlyphTable& panelGlyphs() {
  static const GlyphTable table = {
      {QStringLiteral("visibility"), [](QPainter& p, const QColor& c) { eye(p, c); }},
      {QStringLiteral("visibility_off"),
       [](QPainter& p, const QColor& c) {
         eye(p, c);
         // Sets the pen again because the eye is drawn with a slightly thinner one of 1.9.
         stroke(p, c, 2.0);
         p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
       }},
      {QStringLiteral("lock"), [](QPainter& p, const QColor& c) { padlock(p, c, false); }},
      {QStringLiteral("lock_open"), [](QPainter& p, const QColor& c) { padlock(p, c, true); }},
      {QStringLiteral("align_horizontal_left"),
       [](QPainter& p, const QColor& c) {
         // Both bars start at x 6.5. The guide at 3.5 is 2 wide and reaches to 4.5, which leaves a
         // gap of 2.
         alignMark(p, c, {3.5, 3, 3.5, 21}, {6.5, 6, 14, 4.5}, {6.5, 13.5, 9, 4.5});
       }},
      {QStringLiteral("align_horizontal_center"),
       [](QPainter& p, const QColor& c) {
         // Both bars are centred on the guide: 5 + 14 / 2 and 7.5 + 9 / 2 both give 12.
         alignMark(p, c, {12, 3, 12, 21}, {5, 6, 14, 4.5}, {7.5, 13.5, 9, 4.5});
       }},
      {QStringLiteral("align_horizontal_right"),
       [](QPainter& p, const QColor& c) {
         // Both bars end at x 17.5, from 3.5 + 14 and 8.5 + 9.
         alignMark(p, c, {20.5, 3, 20.5, 21}, {3.5, 6, 14, 4.5}, {8.5, 13.5, 9, 4.5});
       }},
      {QStringLiteral("align_vertical_top"),
       [](QPainter& p, const QColor& c) {
         // The left mark turned on its side: both bars hang from y 6.5.
         alignMark(p, c, {3, 3.5, 21, 3.5}, {6, 6.5, 4.5, 14}, {13.5, 6.5, 4.5, 9});
       }},
      {QStringLiteral("align_vertical_center"),
       [](QPainter& p, const QColor& c) {
         // The middles agree at y 12, from 5 + 14 / 2 and 7.5 + 9 / 2.
         alignMark(p, c, {3, 12, 21, 12}, {6, 5, 4.5, 14}, {13.5, 7.5, 4.5, 9});
       }},
      {QStringLiteral("align_vertical_bottom"),
       [](QPainter& p, const QColor& c) {
         // Both bars stand on y 17.5, from 3.5 + 14 and 8.5 + 9.
         alignMark(p, c, {3, 20.5, 21, 20.5}, {6, 3.5, 4.5, 14}, {13.5, 8.5, 4.5, 9});
       }},
      {QStringLiteral("horizontal_distribute"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 2.0);
         p.drawLine(QPointF(3.5, 3), QPointF(3.5, 21));
         p.drawLine(QPointF(20.5, 3), QPointF(20.5, 21));
         fill(p, c);
         // The bar spans x 9.5 to 14.5, which is 6 from the lines at 3.5 and 20.5 alike.
         p.drawRoundedRect(QRectF(9.5, 6.5, 5, 11), 1, 1);
       }},
      {QStringLiteral("vertical_distribute"),
       [](QPainter& p, const QColor& c) {
         stroke(p, c, 2.0);
         p.drawLine(QPointF(3, 3.5), QPointF(21, 3.5));
         p.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
         fill(p, c);
         // Spans y 9.5 to 14.5, again 6 from either line.
         p.drawRoundedRect(QRectF(6.5, 9.5, 11, 5), 1, 1);
       }},
      {QStringLiteral("text_fields"),
       [](QPainter& p, const QColor& c) {
         // A large letter T and a smaller one beside it, both standing on y 19.5; the large one
         // has the slightly heavier pen.
         stroke(p, c, 2.2);
         p.drawLine(QPointF(3, 5.5), QPointF(14, 5.5));
         p.drawLine(QPointF(8.5, 5.5), QPointF(8.5, 19.5));
         stroke(p, c, 2.0);
         p.drawLine(QPointF(13.5, 11.5), QPointF(21, 11.5));
         p.drawLine(QPointF(17.25, 11.5), QPointF(17.25, 19.5));
       }},
      {QStringLiteral("extension"),
       [](QPainter& p, const QColor& c) {
         // A puzzle piece: a square body with a knob on top and one on the right.
         stroke(p, c, 1.8);
         QPainterPath piece;
         piece.moveTo(4, 8);
         piece.lineTo(9, 8);
         // The sweep of 220 degrees is more than a half circle, so the knob narrows again at its
         // neck. It starts and ends near y 6.9, and arcTo and the next line join it to the edge at
         // y 8.
         piece.arcTo(QRectF(9, 3.5, 5, 5), 200, -220);
         piece.lineTo(18, 8);
         piece.lineTo(18, 12);
         // The same knob turned to the right side: from 110 degrees clockwise to -110, bulging
         // away from the edge at x 18.
         piece.arcTo(QRectF(17.5, 12, 5, 5), 110, -220);
         piece.lineTo(18, 20.5);
         piece.lineTo(4, 20.5);
         piece.closeSubpath();
         p.drawPath(piece);
       }},
  };
  return table;
}

// The sample a kind's icon is drawn from: the item as the library would insert it, or for the
// kinds without a tile a small line, polyline or curve in a 60 × 60 box.
struct IconSample {
  ArchShape shape;
  QRectF box;
};

// Colours and outline width are left to paintArchKindIcon, which knows the target's size. Library
// kinds return early, and the rest get points inside the fixed box.
IconSample iconSample(ArchShapeType type) {
  IconSample s;
  s.shape.type = type;
  if (const std::optional<geom::Size> size = archInsertSize(type)) {
    s.shape.rect = geom::Rect::fromLTWH(0, 0, size->width, size->height);
    // The same radius as archLibraryShape gives, so that the icon has the corners of the inserted
    // shape.
    if (type == ArchShapeType::roundRect) s.shape.radius = 16;
    s.box = QRectF(0, 0, size->width, size->height);
    return s;
  }
  s.box = QRectF(0, 0, 60, 60);
  s.shape.rect = geom::Rect::fromLTWH(0, 0, 60, 60);
  switch (type) {
    case ArchShapeType::line:
      s.shape.a = geom::Point{4, 30};
      s.shape.b = geom::Point{56, 30};
      s.shape.arrow = true;
      break;
    case ArchShapeType::polyline:
      s.shape.pts = {{4, 46}, {20, 16}, {38, 42}, {56, 12}};
      break;
    case ArchShapeType::curve:
      s.shape.pts = {{4, 36}, {17, 16}, {31, 40}, {45, 18}, {56, 30}};
      break;
    // Other kinds keep the bare box. Symbols would end here, but paintArchKindIcon draws them from
    // a glyph before it asks for a sample.
    default:
      break;
  }
  return s;
}

QPen opPen(const ArchPen& pen) {
  QPen p(toQColor(pen.color), pen.width);
  p.setCapStyle(pen.cap == ArchStrokeCap::round ? Qt::RoundCap : Qt::FlatCap);
  p.setJoinStyle(pen.join == ArchStrokeJoin::round ? Qt::RoundJoin : Qt::MiterJoin);
  // Qt measures dashes in pen widths, so dividing by the width keeps them 8 long with gaps of 6: a
  // pen of width 2 gets {4, 3}. The test on the width avoids dividing by zero.
  if (pen.dashed && pen.width > 0) p.setDashPattern({8 / pen.width, 6 / pen.width});
  return p;
}

}  // namespace

bool paintArchPanelGlyph(QPainter& painter, const QRectF& box, const QString& name,
                         const QColor& color) {
  // The panel's own table is asked first, so its drawing wins over a workspace glyph of the same
  // name. The result tells whether the name was found in either.
  if (paintTableGlyph(panelGlyphs(), painter, box, name, color)) return true;
  return paintWorkspaceGlyph(painter, box, name, color);
}

void paintArchKindIcon(QPainter& painter, const QRectF& box, ArchShapeType type,
                       const QColor& color) {
  // Text and symbols are drawn from named glyphs, so they need no sample outline.
  if (type == ArchShapeType::text) {
    paintArchPanelGlyph(painter, box, QStringLiteral("text_fields"), color);
    return;
  }
  if (type == ArchShapeType::symbol) {
    paintArchPanelGlyph(painter, box, QStringLiteral("extension"), color);
    return;
  }
  IconSample sample = iconSample(type);
  // The smaller ratio fits the sample inside the box without distorting it. A 176 × 88 rectangle
  // in a 30 × 24 box scales by 30 / 176, about 0.17, and comes out 30 × 15.
  const double scale =
      std::min(box.width() / sample.box.width(), box.height() / sample.box.height());
  // Written as a negation so that NaN is caught too. An empty box stops here, before 1.5 is
  // divided by the scale.
  if (!(scale > 0)) return;
  // Outlines keep about a pixel and a half on screen whatever the sample's size.
  const ArchColor rgb = color.rgba() & 0x00FFFFFFu;
  // Drops the alpha of `color`: the outline is opaque, and the fill has the same 0x26 tint as an
  // inserted shape.
  sample.shape.stroke = 0xFF000000u | rgb;
  sample.shape.fill = 0x26000000u | rgb;
  // Set in sample units, since the painter's scale shrinks it again: at 30 / 176 the width is 8.8,
  // which is drawn as 1.5.
  sample.shape.strokeWidth = 1.5 / scale;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Points pass through these steps from the last to the first: the sample's centre moves to the
  // origin, is scaled there, and then lands on the centre of the box.
  painter.translate(box.center());
  painter.scale(scale, scale);
  painter.translate(-sample.box.center());
  for (const ArchDrawOp& op : archShapeDrawOps(sample.shape)) {
    const auto* path = std::get_if<ArchPathOp>(&op);
    // Operations that are not paths are left out of the icon.
    if (!path) continue;
    const QPainterPath qpath = render::toQPainterPath(path->path);
    // An operation is either a fill or a stroke, so the other half of the painter's state is
    // switched off for it.
    if (path->pen.style == ArchPaintStyle::fill) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(toQColor(path->pen.color));
    } else {
      painter.setPen(opPen(path->pen));
      painter.setBrush(Qt::NoBrush);
    }
    painter.drawPath(qpath);
  }
  painter.restore();
}

// --- WrapLayout --------------------------------------------------------------------------------

WrapLayout::WrapLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {
  // Clears the margins a style would give by default, so that the items line up with the panel's
  // other rows.
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and must delete them itself, taking the first until takeAt returns
// null. Widgets belong to their parent widget and are not deleted with their items.
WrapLayout::~WrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { items_.append(item); }

// QList::value gives null for an index out of range, which is how Qt's layout code finds the end
// of the items.
QLayoutItem* WrapLayout::itemAt(int index) const { return items_.value(index); }

// Ownership passes to the caller, and the later items move down by one.
QLayoutItem* WrapLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

// One walk for both measuring and placing, so that the height promised is the height used. Without
// `apply` no item is moved. Returns the total height for the width of `rect`, margins included.
int WrapLayout::arrange(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  const int width = std::max(1, area.width());
  int x = area.left();
  int y = area.top();
  int rowHeight = 0;
  int column = 0;
  int columns = 1;
  int itemWidth = 0;
  if (uniform_ > 0) {
    // n columns need n - 1 gaps, so one gap is added to the width before dividing. With a width of
    // 216, a least width of 50 and gaps of 6, this gives 222 / 56 = 3 columns of (216 - 12) / 3 =
    // 68.
    columns = std::max(1, (width + hSpacing_) / (uniform_ + hSpacing_));
    itemWidth = (width - hSpacing_ * (columns - 1)) / columns;
  }
  for (QLayoutItem* item : items_) {
    // Hidden widgets count as empty; skipping them lets the rest close up instead of leaving
    // holes.
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    if (uniform_ > 0) {
      // Breaks the row when the next item arrives, not when the row fills, so a full last row adds
      // no empty one below it.
      if (column == columns) {
        y += rowHeight + vSpacing_;
        rowHeight = 0;
        column = 0;
      }
      // The last column takes what the division left over, so the row ends flush.
      const int left = area.left() + column * (itemWidth + hSpacing_);
      // At a width of 217 there are still three columns of 68; the last starts at 148 and gets 69.
      const int w = column == columns - 1 ? area.left() + width - left : itemWidth;
      if (apply) item->setGeometry(QRect(left, y, w, hint.height()));
      rowHeight = std::max(rowHeight, hint.height());
      ++column;
      continue;
    }
    // An item wider than the whole area is narrowed to fit instead of running past the edge.
    const int w = std::min(hint.width(), width);
    // The first item of a row never wraps, since an item as wide as the area would otherwise leave
    // an empty row above it. Three items of 30 with gaps of 5 fill a width of 100 exactly and stay
    // together; a fourth starts the next row.
    if (x > area.left() && x + w > area.left() + width) {
      x = area.left();
      y += rowHeight + vSpacing_;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(x, y, w, hint.height()));
    x += w + hSpacing_;
    rowHeight = std::max(rowHeight, hint.height());
  }
  // y began below the top margin, so the top margin is already counted and the bottom one alone is
  // added. Taking off rect.top() makes the result a height and not a position.
  return y + rowHeight - rect.top() + m.bottom();
}

// The height of 0 does not matter, as arrange uses the position and the width alone.
int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// Asks for the width that holds everything in one row, with gaps between items but none before the
// first. In uniform mode an item counts with the least column width, whatever its own hint says.
QSize WrapLayout::sizeHint() const {
  int w = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    w += (w > 0 ? hSpacing_ : 0) + (uniform_ > 0 ? uniform_ : item->sizeHint().width());
  }
  const QMargins m = contentsMargins();
  w += m.left() + m.right();
  return {w, heightForWidth(w)};
}

QSize WrapLayout::minimumSize() const {
  // The narrowest usable layout is a single column: the uniform width if there is one, otherwise
  // the widest minimum among the visible items. The height is the one needed at that width.
  int w = uniform_;
  for (QLayoutItem* item : items_)
    if (!item->isEmpty() && uniform_ == 0) w = std::max(w, item->minimumSize().width());
  const QMargins m = contentsMargins();
  w += m.left() + m.right();
  return {w, heightForWidth(w)};
}

void WrapLayout::setGeometry(const QRect& rect) {
  // The base class records the rectangle, which geometry() reports; placing the items is left to
  // arrange.
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

// --- PanelButton -------------------------------------------------------------------------------

PanelButton::PanelButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  // A click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  // Makes Qt repaint the button as the pointer enters and leaves, which the painting below needs
  // for its underMouse() looks.
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!onTap_) return;
    // Runs a copy because the action may lead to setOnTap, as a panel refresh does, and replacing
    // a function while it runs would destroy its captures.
    const std::function<void()> run = onTap_;
    guarded(this, run);
  });
}

// --- WrappedLabel ------------------------------------------------------------------------------

WrappedLabel::WrappedLabel(const QString& text, double px, ColorRole role, int maxLines,
                           QWidget* parent)
    : QWidget(parent), text_(text), font_(shellFont(px)), role_(role), maxLines_(maxLines) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Tells the parent layout to ask heightForWidth, without which the label would not grow as its
  // text wraps.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void WrappedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // New text may wrap to another number of lines, so the layout has to measure the label again
  // besides repainting it.
  updateGeometry();
  update();
}

QStringList WrappedLabel::lines() const {
  // The same wrap as in paintEvent, for the present width. The width is held to at least 1, as a
  // label not laid out yet may have none.
  return render::wrapText(text_, font_, QFontMetricsF(font_), std::max(1, width()), maxLines_)
      .lines;
}

int WrappedLabel::heightForWidth(int width) const {
  const QFontMetricsF metrics(font_);
  const render::WrappedText w =
      render::wrapText(text_, font_, metrics, std::max(1, width), maxLines_);
  // Counts at least one line, so an empty label keeps its place, and rounds up so that the last
  // line is not clipped: three lines of 14.4 need 44.
  return static_cast<int>(std::ceil(std::max<double>(1, w.lines.size()) * w.lineHeight));
}

void WrappedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font_);
  // role_ points to a member of Tokens, so the colour comes from the theme in force at each
  // painting.
  p.setPen(toQColor(tok(this).*role_));
  const QFontMetricsF metrics(font_);
  // Wraps with the same font, width and line cap as heightForWidth, so the lines fit the height
  // the layout reserved.
  const render::WrappedText w =
      render::wrapText(text_, font_, metrics, std::max(1, width()), maxLines_);
  double y = 0;
  for (const QString& line : w.lines) {
    p.drawText(QRectF(0, y, width(), w.lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += w.lineHeight;
  }
}

// --- SwitchRow ---------------------------------------------------------------------------------

namespace {
constexpr double kSwitchWidth = 34;
constexpr double kSwitchHeight = 18;
}  // namespace

SwitchRow::SwitchRow(const QString& label, QWidget* parent) : PanelButton(parent) {
  setText(label);
  setAccessibleName(label);
  setFont(shellFont(12.5));
  // Takes the full width of the row, which puts the switch at the right edge.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The tap asks the setter for the opposite of `value` and leaves value_ alone: the switch moves
// when the owner calls setValue again. A row showing true sends false on every tap until then. The
// action is replaced even when the value is unchanged, since the setter may be new.
void SwitchRow::setValue(bool value, std::function<void(bool)> setter) {
  if (value != value_) {
    value_ = value;
    update();
  }
  setOnTap([setter = std::move(setter), value] {
    if (setter) setter(!value);
  });
}

QSize SwitchRow::sizeHint() const {
  // The 12 covers the 8 kept between label and track and the 1 right of the track, so a label at
  // this width is not shortened.
  const double w = QFontMetricsF(font()).horizontalAdvance(text()) + 12 + kSwitchWidth;
  return QSize(static_cast<int>(std::ceil(w)), 30);
}

void SwitchRow::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(width() - kSwitchWidth - 1, (height() - kSwitchHeight) / 2, kSwitchWidth,
                     kSwitchHeight);
  // Held at 0 for a row narrower than the switch, so that the label's rectangle never gets a
  // negative width.
  const double labelWidth = std::max(0.0, track.left() - 8);
  p.setFont(font());
  p.setPen(toQColor(t.text));
  p.drawText(QRectF(0, 0, labelWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, labelWidth));

  const double r = kSwitchHeight / 2;
  // Draws a halo 3 wider than the track on each side, stronger while pressed; its radius grows by
  // the same 3 to stay parallel to the track.
  if (underMouse() || isDown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.accent, isDown() ? 0.22 : 0.12));
    p.drawRoundedRect(track.adjusted(-3, -3, 3, 3), r + 3, r + 3);
  }
  p.setPen(value_ ? Qt::NoPen : QPen(toQColor(t.borderStrong), 1));
  p.setBrush(value_ ? toQColor(t.accent) : toQColor(t.track));
  // When off, the track has an outline of 1, and the half pixel inset keeps that line inside the
  // track's bounds; when on there is no outline and the full size is filled.
  p.drawRoundedRect(value_ ? track : track.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
  // The radius is 9 - 3 = 6, which leaves a rim of 3 around the thumb. Its centre stays 9 from the
  // end of the track it rests at.
  const double thumbR = r - 3;
  const QPointF thumb(value_ ? track.right() - r : track.left() + r, track.center().y());
  p.setPen(Qt::NoPen);
  p.setBrush(value_ ? toQColor(t.onAccent) : toQColor(t.textFaint));
  p.drawEllipse(thumb, thumbR, thumbR);
}

// --- ChoiceChip --------------------------------------------------------------------------------

ChoiceChip::ChoiceChip(const QString& label, QWidget* parent) : PanelButton(parent) {
  setText(label);
  setAccessibleName(label);
  setFont(shellFont(11.5, QFont::Medium));
  // Keeps a chip at the size of its hint, so that chips wrap instead of stretching.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChoiceChip::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

QSize ChoiceChip::sizeHint() const {
  const double w = QFontMetricsF(font()).horizontalAdvance(text()) + 14;
  // Very short labels get a width of 30, so that they remain easy to hit.
  return QSize(std::max(30, static_cast<int>(std::ceil(w))), 24);
}

void ChoiceChip::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A line of width 1 is centred on its path, so moving the path in by half a pixel keeps the
  // whole line inside the widget. The other controls here do the same.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Half the height as radius turns the ends into half circles.
  const double r = box.height() / 2;
  const bool hot = underMouse() || isDown();
  p.setPen(QPen(toQColor(selected_ || hot ? t.accent : t.borderStrong), 1));
  p.setBrush(selected_ ? withOpacity(t.accent, 0.14) : toQColor(t.card));
  p.drawRoundedRect(box, r, r);
  p.setFont(font());
  p.setPen(toQColor(selected_ ? t.accent : t.textSecondary));
  p.drawText(rect(), Qt::AlignCenter, text());
}

// --- PanelCard ---------------------------------------------------------------------------------

PanelCard::PanelCard(QWidget* parent) : QWidget(parent) {
  // The card's content goes into this column, whose margins keep it clear of the painted border.
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(10, 10, 10, 12);
  column_->setSpacing(8);
}

void PanelCard::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(toQColor(t.border), 1));
  p.setBrush(toQColor(t.card));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// --- MiniButton --------------------------------------------------------------------------------

MiniButton::MiniButton(const QString& label, bool danger, QWidget* parent)
    : PanelButton(parent), danger_(danger) {
  setFont(shellFont(11.5, QFont::DemiBold));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Goes through setLabel so that text and accessible name are set in one place. The font is set
  // first, as the width depends on it.
  setLabel(label);
}

void MiniButton::setLabel(const QString& label) {
  if (label == text()) return;
  setText(label);
  setAccessibleName(label);
  // The width follows the label, so the layout must hear of the change.
  updateGeometry();
  update();
}

QSize MiniButton::sizeHint() const {
  // Leaves 10 on either side of the label.
  const double w = QFontMetricsF(font()).horizontalAdvance(text()) + 20;
  return QSize(static_cast<int>(std::ceil(w)), 26);
}

void MiniButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const quint32 tone = danger_ ? t.danger : t.accent;
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(toQColor(danger_ ? t.danger : t.borderStrong), 1));
  // Transparent at rest, so the panel behind shows through; the wash appears under the pointer or
  // while pressed.
  p.setBrush(underMouse() || isDown() ? pointerWash(tone, underMouse(), isDown())
                                      : QColor(Qt::transparent));
  p.drawRoundedRect(box, 7, 7);
  p.setFont(font());
  p.setPen(toQColor(danger_ ? t.danger : t.textSecondary));
  p.drawText(rect(), Qt::AlignCenter, text());
}

// --- PanelIconButton ---------------------------------------------------------------------------

PanelIconButton::PanelIconButton(int side, double glyphPx, QWidget* parent)
    : PanelButton(parent), side_(side), glyphPx_(glyphPx) {
  setFixedSize(side, side);
}

void PanelIconButton::setLook(const QString& glyph, ColorRole role, const QString& tooltip) {
  // Repaints only when something differs. The tooltip is compared with the widget's own, as no
  // second copy is kept.
  if (glyph == glyph_ && role == role_ && tooltip == toolTip()) return;
  glyph_ = glyph;
  role_ = role;
  setToolTip(tooltip);
  // The button shows no text, so the tooltip doubles as its name for screen readers.
  setAccessibleName(tooltip);
  update();
}

void PanelIconButton::setFramed(bool framed) {
  framed_ = framed;
  update();
}

void PanelIconButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // A framed button has a border and the card's background at rest; an unframed one shows its
  // glyph with just the pointer wash behind it.
  if (framed_) {
    p.setPen(QPen(toQColor(underMouse() || isDown() ? t.accent : t.borderStrong), 1));
    p.setBrush(underMouse() || isDown() ? pointerWash(t.accent, underMouse(), isDown())
                                        : toQColor(t.card));
    p.drawRoundedRect(box, 7, 7);
  } else {
    paintPointerWash(p, box, 6, t.accent, underMouse(), isDown());
  }
  const QRectF glyph((width() - glyphPx_) / 2, (height() - glyphPx_) / 2, glyphPx_, glyphPx_);
  paintArchPanelGlyph(p, glyph, glyph_, toQColor(t.*role_));
}

// --- LibraryTile -------------------------------------------------------------------------------

LibraryTile::LibraryTile(ArchShapeType kind, QWidget* parent) : PanelButton(parent), kind_(kind) {
  const QString label = archTileLabel(kind);
  setText(label);
  setAccessibleName(label);
  // Holds the full name, since the label may be the brief one or be shortened to fit.
  setToolTip(archShapeTypeLabel(kind));
  setFont(shellFont(11));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LibraryTile::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool hot = underMouse() || isDown();
  p.setPen(QPen(toQColor(hot ? t.accent : t.border), 1));
  p.setBrush(hot ? pointerWash(t.accent, underMouse(), isDown()) : toQColor(t.card));
  p.drawRoundedRect(box, 8, 8);
  // The icon's box is 30 × 24, starts 8 from the top and is centred across the tile, whatever
  // width the grid gives it.
  paintArchKindIcon(p, QRectF((width() - 30) / 2.0, 8, 30, 24), kind_,
                    toQColor(hot ? t.accent : t.textSecondary));
  p.setFont(font());
  p.setPen(toQColor(t.textSecondary));
  // Measured from the bottom: 16 high, ending 6 above the tile's lower edge.
  const QRectF label(3, height() - 22, width() - 6, 16);
  p.drawText(label, Qt::AlignCenter,
             QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, label.width()));
}

// --- ColorDot ----------------------------------------------------------------------------------

ColorDot::ColorDot(ArchColor color, int diameter, QWidget* parent)
    : PanelButton(parent), color_(color), diameter_(diameter) {
  // Can rely on sizeHint here because diameter_ is already set by the initialiser list.
  setFixedSize(sizeHint());
  setAccessibleName(colorHexUpper(color));
}

void ColorDot::setColor(ArchColor color) {
  if (color == color_) return;
  color_ = color;
  setAccessibleName(colorHexUpper(color));
  update();
}

void ColorDot::setRinged(bool ringed) {
  if (ringed == ringed_) return;
  ringed_ = ringed;
  update();
}

// Leaves 4 around the dot for the ring. With a diameter of 20 the ring reaches 10 + 2.2 + 1.25 =
// 13.45 from the centre, inside the 14 available.
QSize ColorDot::sizeHint() const { return {diameter_ + 8, diameter_ + 8}; }

void ColorDot::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(width() / 2.0, height() / 2.0);
  const double r = diameter_ / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(toQColor(color_));
  p.drawEllipse(c, r, r);
  if (ringed_) {
    p.setPen(QPen(toQColor(t.accent), 2.5));
    p.setBrush(Qt::NoBrush);
    // The ring is 2.5 wide and centred 2.2 outside the dot, so just under one pixel of background
    // stays visible between them.
    p.drawEllipse(c, r + 2.2, r + 2.2);
  } else {
    p.setPen(QPen(toQColor(underMouse() ? t.accent : t.border), 1));
    p.setBrush(Qt::NoBrush);
    // Runs half a pixel outside the dot, so that the line's inner edge meets the colour without
    // covering it.
    p.drawEllipse(c, r + 0.5, r + 0.5);
  }
}

// --- DangerTextButton --------------------------------------------------------------------------

DangerTextButton::DangerTextButton(const QString& glyph, const QString& label, QWidget* parent)
    : PanelButton(parent), glyph_(glyph) {
  setText(label);
  setAccessibleName(label);
  setFont(shellFont(12.5, QFont::DemiBold));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DangerTextButton::paintEvent(QPaintEvent*) {
  const Tokens& t = tok(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintPointerWash(p, QRectF(rect()), 8, t.danger, underMouse(), isDown());
  const QColor color = toQColor(t.danger);
  const double glyph = 17;
  // Glyph, gap and label are centred as one block. In a button 200 wide a label of 60 makes the
  // block 83, starting at 58.5; when space is short the start is held at 6.
  const double w = glyph + 6 + QFontMetricsF(font()).horizontalAdvance(text());
  const double x = std::max(6.0, (width() - w) / 2);
  paintArchPanelGlyph(p, QRectF(x, (height() - glyph) / 2, glyph, glyph), glyph_, color);
  p.setFont(font());
  p.setPen(color);
  // The label gets what is left right of the glyph, and never a negative width.
  p.drawText(QRectF(x + glyph + 6, 0, std::max(0.0, width() - x - glyph - 6), height()),
             Qt::AlignLeft | Qt::AlignVCenter, text());
}

// --- Section heading ---------------------------------------------------------------------------

TextLine* _sec(const QString& text, QWidget* parent) {
  TextLine* label = sectionLabel(text, parent);
  // Adds 10 to the height the text needs, which sets the heading apart without extra spacing in
  // the panels.
  label->setMinimumHeight(label->sizeHint().height() + 10);
  return label;
}

}  // namespace ui
