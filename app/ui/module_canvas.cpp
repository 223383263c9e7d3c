// The module canvases of the workspace, see module_canvas.h.
#include "ui/module_canvas.h"

#include <QPainter>
#include <QWidget>

#include "ui/theme.h"

namespace ui {

namespace {

// The canvas colour and nothing on it.
class EmptyCanvas : public QWidget {
 public:
  explicit EmptyCanvas(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), toQColor(tok(this).canvas));
  }
};

}  // namespace

QWidget* makeModuleCanvas(AppController&, AppMode mode, QWidget* parent) {
  auto* canvas = new EmptyCanvas(parent);
  canvas->setObjectName(mode == AppMode::architecture ? QStringLiteral("archCanvas")
                                                      : QStringLiteral("timingCanvas"));
  return canvas;
}

}  // namespace ui
