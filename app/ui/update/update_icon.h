// The update glyph: an upward arrow drawn as a band around a hollow centre, inside a ring, over
// two short lines. Shown in the update dialog's header and the home screen's update button.
#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace ui {

// Paints the glyph in `area`; its coordinates are multiples of the area's shorter side.
class _UpdateIconPainter {
 public:
  explicit _UpdateIconPainter(const QColor& color) : color_(color) {}
  void paint(QPainter& painter, const QRectF& area) const;
  // Only a new colour changes what is drawn.
  bool shouldRepaint(const _UpdateIconPainter& old) const { return old.color_ != color_; }
  const QColor& color() const { return color_; }

 private:
  QColor color_;
};

// The glyph as a painting function, for buttons that draw their own.
void paintUpdateIcon(QPainter& painter, const QRectF& area, const QColor& color);

// The glyph in a square of `size` × `size`.
class UpdateIcon : public QWidget {
  Q_OBJECT

 public:
  UpdateIcon(double size, const QColor& color, QWidget* parent = nullptr);
  double iconSize() const { return size_; }
  const QColor& color() const { return painter_.color(); }
  void setColor(const QColor& color);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double size_;
  _UpdateIconPainter painter_;
};

}  // namespace ui
