// CanvasView: the timing canvas widget, see canvas_view.h. Painting goes through the view's
// painter, the input through CanvasGestures into CanvasInteraction.
#include "ui/timing/canvas_view.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>
#include <exception>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

#include "layout/flow_layout.h"
#include "render/bar_painter.h"
#include "render/circular_painter.h"
#include "render/flow_painter.h"
#include "render/paint_util.h"
#include "render/raster/strip_paint.h"
#include "state/app_controller.h"
#include "ui/kit/theme.h"
#include "util/app_error.h"

// The chart of the current view for one frame, made once and painted by every strip of it at
// the canvas size, under the view transform; the layouts are the same ones the hit tests build
// for that size.
class ChartFrame : public render::FramePainter {
 public:
  ChartFrame(const AppController& controller, const ui::CanvasViewState& s, QSizeF size)
      : size_(size), view_(controller.project().viewState) {
    const Project& project = controller.project();
    const Tokens& tokens = tok();
    for (const QString& id : project.viewState.selectedIds) selected_.insert(id);
    switch (project.viewState.mode) {
      case ViewMode::bar:
        bar_.emplace(project, tokens, controller.criticalIds(), controller.criticalDeps(),
                     selected_, BarDragState{s.dropLane, s.dropValid, s.guideAngle, s.selectedDep});
        break;
      case ViewMode::circular:
        circular_.emplace(project, tokens, controller.criticalIds(), controller.criticalDeps(),
                          selected_, CircularDragState{s.guideAngle, s.selectedDep});
        break;
      case ViewMode::flow:
        flow_.emplace(project, tokens, controller.criticalIds(), controller.criticalDeps(),
                      selected_, s.selectedDep);
        // The layout the controller keeps while the document stays the same: a flowchart is
        // laid out once per change of it, not once per frame or strip.
        flow_->share(controller.flowLayout());
        break;
    }
  }
  ChartFrame(const ChartFrame&) = delete;
  ChartFrame& operator=(const ChartFrame&) = delete;

  // Lets the strips share the work that does not depend on where they draw, and the bar view's
  // frames after this one what it works out.
  void share(QSizeF size, QPaintDevice* device, BarFrameKeep& keep) const {
    if (bar_) bar_->share(size, device, &keep);
    if (circular_) circular_->share(size);
  }
  void prepare() const override {
    if (bar_) bar_->prepare();
    if (circular_) circular_->prepare();
  }
  // Under the view transform, at the canvas size.
  void paint(QPainter& painter, const QRectF&) const override {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(view_.panX, view_.panY);
    painter.scale(view_.zoom, view_.zoom);
    if (bar_) bar_->paint(painter, size_);
    if (circular_) circular_->paint(painter, size_);
    if (flow_) flow_->paint(painter, size_);
  }

  // The bar or circular view's guess at what each device row of a frame costs (see
  // BarPainter::rowCosts); none in the flowchart view.
  std::vector<double> rowCosts(QSizeF size, const QTransform& toDevice, int rows) const {
    if (bar_) return bar_->rowCosts(size, toDevice, rows);
    if (circular_) return circular_->rowCosts(size, toDevice, rows);
    return {};
  }
  // The strips of the bar and circular views make the masks of the frame's labels together
  // first (see BarPainter::shareLabels).
  void shareLabels(const QTransform& toDevice, const QImage& image) const {
    if (bar_) bar_->shareLabels(toDevice, image);
    if (circular_) circular_->shareLabels(toDevice, image);
  }

  // The circular view's painter, in that view.
  const CircularPainter* circular() const { return circular_ ? &*circular_ : nullptr; }
  bool bar() const { return bar_.has_value(); }

  using render::FramePainter::paint;

 private:
  QSizeF size_;
  ViewState view_;
  IdSet selected_;
  std::optional<BarPainter> bar_;
  std::optional<CircularPainter> circular_;
  std::optional<FlowchartPainter> flow_;
};

namespace {

geom::Point pointOf(QPointF p) { return {p.x(), p.y()}; }

ui::GestureMods modsOf(Qt::KeyboardModifiers m) {
  return {m.testFlag(Qt::ControlModifier), m.testFlag(Qt::ShiftModifier)};
}

ui::PointerButton buttonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return ui::PointerButton::primary;
    case Qt::RightButton:
      return ui::PointerButton::secondary;
    default:
      return ui::PointerButton::other;
  }
}

}  // namespace

CanvasView::CanvasView(AppController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      interaction_(std::make_unique<ui::CanvasInteraction>(controller, this)),
      gestures_(std::make_unique<ui::CanvasGestures>(
          *interaction_, QGuiApplication::styleHints()->mouseDoubleClickInterval())) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  interaction_->onStateChanged = [this] { showState(); };
  connect(&controller_, &AppController::changed, this, [this] {
    painted_.reset();
    update();
  });
}

CanvasView::~CanvasView() = default;

template <typename F>
void CanvasView::guarded(F&& handler) {
  try {
    handler();
  } catch (const AppError& e) {
    controller_.setFailureStatus(e.message());
  } catch (const std::exception& e) {
    controller_.setFailureStatus(QString::fromUtf8(e.what()));
  } catch (...) {
    controller_.setFailureStatus(QStringLiteral("操作失败"));
  }
}

void CanvasView::writeSize() { controller_.setCanvasSize({double(width()), double(height())}); }

void CanvasView::showState() {
  const Qt::CursorShape shape =
      state().cursor == ui::CanvasCursor::resizeHorizontal ? Qt::SizeHorCursor : Qt::ArrowCursor;
  if (cursor().shape() != shape) setCursor(shape);
  update();
}

void CanvasView::paintEvent(QPaintEvent*) {
  guarded([&] {
    writeSize();
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const ui::CanvasViewState& drag = state();
    const FrameInputs inputs{pixels,         ratio,           tok(),           drag.dropLane,
                             drag.dropValid, drag.guideAngle, drag.selectedDep};
    if (!painted_ || *painted_ != inputs) {
      const Project& project = controller_.project();
      const ViewState& v = project.viewState;
      const QSizeF chartSize(size());
      const ChartFrame chart(controller_, drag, chartSize);
      const auto paint = [&](QPainter& painter) { chart.paint(painter, render::visibleArea(painter)); };
      const auto share = [&] { chart.share(chartSize, &frame_, barKeep_); };
      if (paintSelectionChange(chart, inputs, chartSize, share, paint)) {
        ++partialFrames_;
      } else {
        if (frame_.size() != pixels) frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        frame_.setDevicePixelRatio(ratio);
        frame_.fill(toQColor(inputs.tokens.canvas));
        // Each strip runs this on its own thread; it only reads the document and the drag
        // state, which stay still while this thread waits for the strips.
        share();
        // What a row costs comes from what the view draws there: the strips of another view's
        // frames (the bar view of the chart opened before, say) would divide this one unevenly.
        if (paintedProject_.viewState.mode != v.mode) {
          stripBalance_ = {};
          balancedDocument_ = -1;
        }
        if ((chart.bar() || chart.circular() != nullptr) &&
            balancedDocument_ != controller_.documentEpoch()) {
          // A document just opened, or a view just chosen: the strips are divided by where its
          // bars or its labels lie, not by what the frames of the one before cost, and its
          // labels are all new.
          balancedDocument_ = controller_.documentEpoch();
          QTransform toPixels;
          toPixels.scale(ratio, ratio);
          toPixels.translate(v.panX, v.panY);
          toPixels.scale(v.zoom, v.zoom);
          std::vector<int> rows(static_cast<size_t>(pixels.height()) + 1);
          std::iota(rows.begin(), rows.end(), 0);
          stripBalance_ = render::StripBalance{};
          stripBalance_.learn(rows, chart.rowCosts(chartSize, toPixels, pixels.height()));
          chart.shareLabels(toPixels, frame_);
        }
        // The bar view's shapes and texts come out the same wherever a strip is cut, across as
        // well as along: a lane of thousands of bars is shared out by columns. What the strips
        // share is made before they start: no strip waits for another thread.
        stripBalance_.allowColumns(chart.bar());
        render::paintFrame(frame_, chart, &stripBalance_);
      }
      if (chart.circular() != nullptr) {
        circularMemo_.keep(*chart.circular(), chartSize);
      } else {
        circularMemo_.clear();
      }
      painted_ = inputs;
      lastInputs_ = inputs;
      paintedProject_ = project;
      ++framesPainted_;
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, frame_);
  });
}

bool CanvasView::paintSelectionChange(const ChartFrame& chart, const FrameInputs& inputs,
                                      QSizeF chartSize, const std::function<void()>& share,
                                      const std::function<void(QPainter&)>& paint) {
  if (!lastInputs_ || frame_.size() != inputs.pixels) return false;
  // What the change of the selection touches, in chart units, and how the painter takes over
  // what the last frame worked out.
  std::vector<QRectF> boxes;
  std::function<void()> reuse;
  int margin = 0;
  std::optional<CircularFrameMemo::Change> circular;
  if (const CircularPainter* painter = chart.circular()) {
    // A tap on a dependency selects it in the drag state; the painter tells what that changes.
    FrameInputs before = *lastInputs_;
    before.selectedDep = inputs.selectedDep;
    if (before != inputs) return false;
    circular = circularMemo_.selectionChange(*painter, chartSize);
    if (!circular) return false;
    boxes = circular->areas;
    reuse = [painter, &circular] { painter->reuse(*circular); };
  } else if (chart.bar() && *lastInputs_ == inputs && inputs.ratio == 1) {
    std::optional<std::vector<QRectF>> bars =
        BarPainter::selectionChange(paintedProject_, controller_.project(), chartSize, &barKeep_);
    if (!bars) return false;
    boxes = std::move(*bars);
    // The layout, routes and chips of the last frame, which a selection leaves as they were.
    reuse = share;
    margin = 2;  // a bar's selection ring reaches past its box
  } else {
    return false;
  }
  // The boxes in the frame's pixels, joined where they overlap.
  const ViewState& v = controller_.project().viewState;
  QTransform toPixels;
  toPixels.scale(inputs.ratio, inputs.ratio);
  toPixels.translate(v.panX, v.panY);
  toPixels.scale(v.zoom, v.zoom);
  std::vector<QRect> areas;
  for (const QRectF& box : boxes) {
    QRect area =
        toPixels.mapRect(box).toAlignedRect().adjusted(-margin, -margin, margin, margin) &
        frame_.rect();
    if (area.isEmpty()) continue;
    for (auto it = areas.begin(); it != areas.end();) {
      if (it->intersects(area)) {
        area |= *it;
        it = areas.erase(it);
      } else {
        ++it;
      }
    }
    areas.push_back(area);
  }
  // Past a third of the frame, the strips on the pool paint it all sooner.
  qint64 covered = 0;
  for (const QRect& area : areas) covered += qint64(area.width()) * area.height();
  if (covered * 3 > qint64(frame_.width()) * frame_.height()) return false;
  reuse();
  const QColor background = toQColor(inputs.tokens.canvas);
  for (const QRect& area : areas) {
    render::paintArea(frame_, area, [&](QPainter& painter) {
      painter.fillRect(area, background);
      painter.scale(inputs.ratio, inputs.ratio);
      paint(painter);
    });
  }
  return true;
}

void CanvasView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  writeSize();
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
  guarded([&] {
    gestures_->press(pointOf(event->position()), buttonOf(event->button()),
                     modsOf(event->modifiers()), qint64(event->timestamp()));
  });
  event->accept();
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt reports the second press of a double click here; the recogniser decides at release.
  mousePressEvent(event);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
  guarded([&] {
    if (gestures_->pressed()) {
      gestures_->move(pointOf(event->position()), modsOf(event->modifiers()));
    } else {
      interaction_->updateCursor(pointOf(event->position()));
    }
  });
  event->accept();
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
  guarded([&] {
    gestures_->release(pointOf(event->position()), buttonOf(event->button()),
                       modsOf(event->modifiers()), qint64(event->timestamp()));
  });
  event->accept();
}

void CanvasView::wheelEvent(QWheelEvent* event) {
  guarded([&] {
    // Qt counts upwards and leftwards as positive; the canvas thinks of a wheel movement as the
    // distance the content is scrolled, positive downwards and to the right.
    QPointF qt = event->pixelDelta();
    if (qt.isNull()) qt = QPointF(event->angleDelta()) / 120.0 * kWheelNotchPixels;
    interaction_->scroll(pointOf(event->position()), {-qt.x(), -qt.y()},
                         event->modifiers().testFlag(Qt::ControlModifier));
  });
  event->accept();
}

void CanvasView::leaveEvent(QEvent* event) {
  guarded([&] { interaction_->leave(); });
  QWidget::leaveEvent(event);
}

bool CanvasView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    const geom::Point focal = pointOf(gesture->position());
    guarded([&] {
      switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
          pinchScale_ = 1;
          break;
        case Qt::ZoomNativeGesture:
          // Each step reports the change since the previous one.
          pinchScale_ *= 1 + gesture->value();
          gestures_->pinchUpdate(focal, pinchScale_);
          break;
        case Qt::EndNativeGesture:
          gestures_->pinchEnd();
          break;
        default:
          break;
      }
    });
    return true;
  }
  // A popup that takes the mouse away ends the gesture without a tap.
  if (event->type() == QEvent::UngrabMouse) {
    guarded([&] { gestures_->cancel(); });
  }
  return QWidget::event(event);
}
