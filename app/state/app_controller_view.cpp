// The controller's selection, view mode, zoom and pan, view fitting, show flags and theme: how
// the chart is looked at, never what it says, so nothing here is recorded or marks it dirty.
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "layout/bar_layout.h"
#include "layout/circular_layout.h"
#include "layout/flow_layout.h"
#include "state/app_controller.h"

namespace {

// v limited to lo..hi; NaN gives lo.
double limit(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

Project withView(const Project& p, const ViewState::Changes& changes) {
  return p.copyWith({.viewState = p.viewState.copyWith(changes)});
}

// What the chart looks like fitted into a canvas of the given size.
struct Fit {
  double zoom;
  double panX;
  double panY;
};

Fit fitFlow(const FlowLayout& layout, double w, double h) {
  const geom::Rect b =
      layout.nodes().isEmpty() ? geom::Rect::fromLTWH(0, 0, 420, 300) : layout.bounds();
  // Centred in the band from 72 px below the top to 28 px above the bottom, where the
  // flowchart's captions leave room.
  const double zoom = limit(std::min((w - 96) / b.width(), (h - 100) / b.height()), 0.25, 1.5);
  return {zoom, w / 2 - b.center().x * zoom, (h - 100) / 2 + 72 - b.center().y * zoom};
}

Fit fitCircular(const Project& p, geom::Size size) {
  const CircularLayout layout(p, size);
  const double r = std::max(layout.tickR() + 130, layout.rMax() + 120);
  const double w = size.width;
  const double h = size.height;
  const double zoom = limit(std::min(w - 40, h - 120) / (2 * r), 0.25, 4);
  return {zoom, w / 2 - layout.center().x * zoom, h / 2 - layout.center().y * zoom};
}

Fit fitBar(const Project& p, geom::Size size) {
  const BarLayout layout(p, size);
  const double cw = layout.plotRight() + 60;
  const double ch = layout.plotBottom() + 40;
  const double w = size.width;
  const double h = size.height;
  const double zoom = limit(std::min(w / cw, h / ch), 0.25, 1.0);
  if (zoom == 1) return {1, 0, 0};
  return {zoom, (w - cw * zoom) / 2, (h - ch * zoom) / 2};
}

}  // namespace

std::shared_ptr<const FlowLayout> AppController::flowLayout() const {
  const IdSet& deps = criticalDeps();
  if (!flowLayout_ || !flowLayout_->builtFrom(project_, deps)) {
    // A route dragged, the flowchart's own edit, routes the arrows of the last layout again.
    flowLayout_ = flowLayout_ && flowLayout_->reroutes(project_, deps)
                      ? std::make_shared<const FlowLayout>(*flowLayout_, project_)
                      : std::make_shared<const FlowLayout>(project_, deps);
  }
  return flowLayout_;
}

// --- selection -----------------------------------------------------------------------------------

void AppController::select(const std::optional<QString>& id, const SelectOptions& options) {
  QStringList ids = project_.viewState.selectedIds;
  if (!id) {
    ids.clear();
  } else if (options.toggle) {
    if (!ids.removeOne(*id)) ids.append(*id);
  } else {
    ids = QStringList{*id};
  }
  project_ = withView(project_, {.selectedIds = ids});
  emit changed();
}

// --- view mode and fitting -----------------------------------------------------------------------

void AppController::setViewMode(ViewMode mode) {
  project_ = withView(project_, {.mode = mode});
  switch (mode) {
    case ViewMode::bar:
      status_ = QStringLiteral("条形节拍视图");
      break;
    case ViewMode::circular:
      status_ = QStringLiteral("圆周节拍视图");
      break;
    case ViewMode::flow:
      status_ = QStringLiteral("流程图视图（只读）");
      break;
  }
  emit changed();
  fitView({.silent = true});
  // The canvas lays itself out for the new view in the next frame and only then knows its size
  // for it; a zero-delay timer runs after that frame has been drawn.
  QTimer::singleShot(0, this, [this, mode] {
    if (disposed_ || project_.viewState.mode != mode) return;
    fitView({.silent = true});
  });
}

void AppController::fitView(const FitOptions& options) {
  const double w = canvasSize_.width;
  const double h = canvasSize_.height;
  if (!(w > 0) || !(h > 0)) {
    resetView();  // the canvas has not been laid out: nothing to fit into
    return;
  }
  Fit fit{};
  switch (project_.viewState.mode) {
    case ViewMode::flow:
      fit = fitFlow(*flowLayout(), w, h);
      break;
    case ViewMode::circular:
      fit = fitCircular(project_, canvasSize_);
      break;
    case ViewMode::bar:
      fit = fitBar(project_, canvasSize_);
      break;
  }
  project_ = withView(project_, {.zoom = fit.zoom, .panX = fit.panX, .panY = fit.panY});
  if (!options.silent) status_ = QStringLiteral("适应窗口");
  emit changed();
}

// --- zoom and pan --------------------------------------------------------------------------------

void AppController::resetView() {
  project_ = withView(project_, {.zoom = 1, .panX = 0, .panY = 0});
  status_ = QStringLiteral("复位视图");
  emit changed();
}

void AppController::zoomBy(double factor) {
  const geom::Size s = canvasSize_;
  const geom::Offset focus = s.isEmpty() ? geom::Offset{} : geom::Offset{s.width / 2, s.height / 2};
  zoomAt(focus, factor);
}

void AppController::zoomAt(geom::Offset p, double factor) {
  const ViewState& v = project_.viewState;
  // A document may come with a zoom of 0 or less; there is no chart point under p to keep then,
  // so the zoom starts over from 1 instead of dividing by it.
  const double z0 = std::isfinite(v.zoom) && v.zoom > 0 ? v.zoom : 1.0;
  const double z = limit(factor * z0, kMinZoom, kMaxZoom);
  if (std::abs(z - v.zoom) < 0.0001) return;
  const double panX = p.x - (p.x - v.panX) * z / z0;
  const double panY = p.y - (p.y - v.panY) * z / z0;
  project_ = withView(project_, {.zoom = z, .panX = panX, .panY = panY});
  emit changed();
}

void AppController::panBy(geom::Offset d) {
  const ViewState& v = project_.viewState;
  project_ = withView(project_, {.panX = v.panX + d.x, .panY = v.panY + d.y});
  emit changed();
}

void AppController::setViewTransform(double panX, double panY, double zoom) {
  project_ =
      withView(project_, {.zoom = limit(zoom, kMinZoom, kMaxZoom), .panX = panX, .panY = panY});
  emit changed();
}

// --- show flags and theme ------------------------------------------------------------------------

void AppController::setViewFlag(const ViewFlags& flags) {
  project_ = withView(project_, {.showDeps = flags.showDeps,
                                 .showRuler = flags.showRuler,
                                 .showPhaseBands = flags.showPhaseBands,
                                 .showRingBg = flags.showRingBg,
                                 .showLayerLabels = flags.showLayerLabels});
  emit changed();
}

void AppController::toggleTheme() {
  themeBrightness_ = themeBrightness_ == Brightness::dark ? Brightness::light : Brightness::dark;
  emit changed();
}

void AppController::setTheme(Brightness brightness) {
  if (brightness == themeBrightness_) return;
  themeBrightness_ = brightness;
  emit changed();
}
