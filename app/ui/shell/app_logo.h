// The program's logo: a vector drawing in fixed colours, the same in both themes, used by the
// brand button, the home header and the about page.
#pragma once

#include <QWidget>

class QPainter;

namespace ui {

// Paints the logo into the square of side `size` at the painter's origin (the shorter side of an
// area that is not square).
void paintLogo(QPainter& painter, double size);

class AppLogo : public QWidget {
 public:
  explicit AppLogo(double size, QWidget* parent = nullptr);
  double logoSize() const { return size_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double size_;
};

}  // namespace ui
