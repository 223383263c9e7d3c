// The update glyph, see update_icon.h.
#include "ui/update/update_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Corners are fractions of the glyph's side, with y growing downwards: on a side of 100 the tip
// lands at (50, 20.2).
constexpr QPointF kOuter[] = {{0.5, 0.202},     {0.7638, 0.4284}, {0.7439, 0.4789},
                              {0.6432, 0.4789}, {0.6432, 0.5942}, {0.6146, 0.6234},
                              {0.3892, 0.6234}, {0.36, 0.5942},   {0.36, 0.4789},
                              {0.2575, 0.4789}, {0.2377, 0.4283}};
// Lies wholly inside kOuter, so it can be cut out as the hollow centre.
constexpr QPointF kInner[] = {{0.5022, 0.2637}, {0.3322, 0.4205}, {0.3892, 0.4205},
                              {0.4184, 0.4497}, {0.4184, 0.565},  {0.5848, 0.565},
                              {0.5848, 0.4497}, {0.6146, 0.4205}, {0.6706, 0.4205}};

}  // namespace

void _UpdateIconPainter::paint(QPainter& p, const QRectF& area) const {
  const double s = std::min(area.width(), area.height());
  // Written as a negated test so that a NaN side returns here too, along with zero and negative
  // ones.
  if (!(s > 0)) return;
  // The glyph sits at the top left and is not centred: an area of 40 × 20 gets a glyph of side 20
  // in its left half.
  const QPointF o = area.topLeft();
  const auto at = [&](QPointF q) { return o + q * s; };

  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color_, 0.0584 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The stroke straddles the radius, so the ring reaches 0.4064 + 0.0292 = 0.4356 from the centre
  // and stays inside the square.
  p.drawEllipse(at({0.5, 0.5}), 0.4064 * s, 0.4064 * s);

  QPainterPath arrow;
  // A point inside both outlines is crossed twice and stays empty, whichever way round the corners
  // are listed.
  arrow.setFillRule(Qt::OddEvenFill);
  const auto polygon = [&](const QPointF* points, size_t n) {
    arrow.moveTo(at(points[0]));
    for (size_t i = 1; i < n; ++i) arrow.lineTo(at(points[i]));
    arrow.closeSubpath();
  };
  polygon(kOuter, std::size(kOuter));
  polygon(kInner, std::size(kInner));
  p.fillPath(arrow, color_);

  p.drawLine(at({0.381, 0.6839}), at({0.625, 0.6839}));
  p.drawLine(at({0.381, 0.7739}), at({0.625, 0.7739}));
  p.restore();
}

void paintUpdateIcon(QPainter& painter, const QRectF& area, const QColor& color) {
  _UpdateIconPainter(color).paint(painter, area);
}

UpdateIcon::UpdateIcon(double size, const QColor& color, QWidget* parent)
    : QWidget(parent), size_(size), painter_(color) {
  // Rounded up so that a fractional size is not clipped: 20.5 gives a widget of 21 pixels, while
  // paintEvent still draws at 20.5.
  const int side = static_cast<int>(std::ceil(size));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TranslucentBackground);
}

void UpdateIcon::setColor(const QColor& color) {
  const _UpdateIconPainter next(color);
  if (!next.shouldRepaint(painter_)) return;
  painter_ = next;
  update();
}

QSize UpdateIcon::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void UpdateIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  painter_.paint(p, QRectF(0, 0, size_, size_));
}

}  // namespace ui
