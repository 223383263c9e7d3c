// The module canvases of the workspace, see module_canvas.h.
#include "ui/shell/module_canvas.h"

#include <QWidget>

#include "ui/arch/arch_view.h"
#include "ui/timing/canvas_view.h"

namespace ui {

QWidget* makeModuleCanvas(AppController& controller, AppMode mode, QWidget* parent) {
  if (mode != AppMode::architecture) {
    auto* canvas = new CanvasView(controller, parent);
    canvas->setObjectName(QStringLiteral("timingCanvas"));
    return canvas;
  }
  return new ArchView(controller, parent);
}

}  // namespace ui
