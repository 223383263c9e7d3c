// The module canvases of the workspace, see module_canvas.h.
#include "ui/shell/module_canvas.h"

#include <QPainter>
#include <QWidget>

#include "ui/kit/theme.h"
#include "ui/timing/canvas_view.h"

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

QWidget* makeModuleCanvas(AppController& controller, AppMode mode, QWidget* parent) {
  if (mode != AppMode::architecture) {
    auto* canvas = new CanvasView(controller, parent);
    canvas->setObjectName(QStringLiteral("timingCanvas"));
    return canvas;
  }
  // The architecture editor takes this place once it exists.
  auto* canvas = new EmptyCanvas(parent);
  canvas->setObjectName(QStringLiteral("archCanvas"));
  return canvas;
}

}  // namespace ui
