// The logo drawing, see app_logo.h.
#include "ui/shell/app_logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace ui {

// Draws the logo from plain vector shapes whose lengths are all fractions of the side s, so it
// stays sharp at any size, and wraps it in a fixed-size widget. The shapes go on back to front:
// tile, rim, ring, white dot, stepped line, end dot. The painter's state is saved and restored
// around them, so a caller in the middle of its own painting gets its pen, brush and hints back.
void paintLogo(QPainter& p, double s) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(s / 2, s / 2);

  const QRectF square(0, 0, s, s);
  QLinearGradient fill(0, 0, 0, s);
  fill.setColorAt(0, QColor::fromRgba(0xFF18213D));
  fill.setColorAt(1, QColor::fromRgba(0xFF0C1226));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(square, 0.27 * s, 0.27 * s);
  // The outline's pen is centred on the edge, as the fill's; it may bleed half its width.
  QColor rim(Qt::white);
  rim.setAlphaF(0.14f);
  p.setPen(QPen(rim, 0.018 * s));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(square, 0.27 * s, 0.27 * s);

  // The open ring: from -56° sweeping 292° clockwise on screen. Qt counts angles anticlockwise,
  // so both signs turn round.
  const double r = 0.293 * s;
  QPainterPath ring;
  const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
  // The sweep ends at 56 - 292 = -236, which is 124°, leaving a 68° gap centred on the top, where
  // the white dot sits.
  ring.arcMoveTo(circle, 56);
  ring.arcTo(circle, 56, -292);
  p.setPen(QPen(QColor::fromRgba(0xFF4CC9F0), 0.062 * s, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(ring);

  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(c.x(), c.y() - r), 0.042 * s, 0.042 * s);

  const QPointF step[] = {c + QPointF(-0.146 * s, 0.088 * s), c + QPointF(-0.010 * s, 0.088 * s),
                          c + QPointF(-0.010 * s, -0.059 * s), c + QPointF(0.166 * s, -0.059 * s)};
  p.setPen(
      QPen(QColor::fromRgba(0xFFFFD166), 0.057 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(step, 4);

  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(0xFF34D399));
  // Drawn last, with a radius above half the line's width (0.037 against 0.0285), so it covers the
  // round cap.
  p.drawEllipse(step[3], 0.037 * s, 0.037 * s);
  p.restore();
}

AppLogo::AppLogo(double size, QWidget* parent) : QWidget(parent), size_(size) {
  // Rounded up so a fractional size is not cut off: 20.5 gives a 21 pixel widget.
  const int side = static_cast<int>(std::ceil(size));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize AppLogo::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void AppLogo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintLogo(p,
            std::min<double>({size_, static_cast<double>(width()), static_cast<double>(height())}));
}

}  // namespace ui
