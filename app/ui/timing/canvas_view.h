// CanvasView: the timing chart's interactive drawing area. It paints the current document under
// the view transform and hands its mouse, wheel, hover and pinch input to the gesture logic.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "model/models.h"
#include "render/bar_painter.h"
#include "render/circular_painter.h"
#include "render/raster/strip_paint.h"
#include "theme/tokens.h"
#include "ui/timing/canvas_gestures.h"
#include "ui/timing/canvas_interaction.h"

class AppController;
class ChartFrame;

class CanvasView : public QWidget {
 public:
  // Pixels a wheel without fine-grained deltas moves the view per notch (120 units).
  static constexpr double kWheelNotchPixels = 40;

  explicit CanvasView(AppController& controller, QWidget* parent = nullptr);
  ~CanvasView() override;

  const ui::CanvasViewState& state() const { return interaction_->state(); }
  ui::CanvasInteraction& interaction() { return *interaction_; }
  // How many frames the chart has been painted into so far; a repaint that nothing asked for
  // (a widget over the canvas repainting itself) shows the last one again.
  int framesPainted() const { return framesPainted_; }
  // How many of those painted only the parts a change of the selection touched (bar and
  // circular views).
  int partialFrames() const { return partialFrames_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void writeSize();
  void showState();
  // Runs one handler; an error ends in the status line instead of escaping into Qt.
  template <typename F>
  void guarded(F&& handler);

  AppController& controller_;
  std::unique_ptr<ui::CanvasInteraction> interaction_;
  std::unique_ptr<ui::CanvasGestures> gestures_;
  double pinchScale_ = 1;
  // What a frame shows beside the document: a new frame is painted when one of them differs from
  // the last one's, or when the controller has notified since.
  struct FrameInputs {
    QSize pixels;
    double ratio = 1;
    Tokens tokens;
    std::optional<qint64> dropLane;
    bool dropValid = true;
    std::optional<double> guideAngle;
    std::optional<QString> selectedDep;
    bool operator==(const FrameInputs&) const = default;
  };

  // Repaints only the surroundings of the bars or the marks whose selection changed, when that is
  // all that differs from the last frame of the bar or circular view; false where the frame must
  // be painted whole. `share` hands the bar painter what the last frame kept.
  bool paintSelectionChange(const ChartFrame& chart, const FrameInputs& inputs, QSizeF chartSize,
                            const std::function<void()>& share,
                            const std::function<void(QPainter&)>& paint);

  // The frame is painted here first, in strips on the pool, then shown in one copy.
  QImage frame_;
  render::StripBalance stripBalance_;      // where the strips of the next frame divide
  qint64 balancedDocument_ = -1;           // the document whose bars last divided them
  std::optional<FrameInputs> painted_;     // none until painted, and after a notification
  std::optional<FrameInputs> lastInputs_;  // the last frame's, kept past a notification
  Project paintedProject_;                 // the document the last frame showed
  BarFrameKeep barKeep_;            // what the bar view's frames take over from the last one
  CircularFrameMemo circularMemo_;  // the last circular frame's chart
  int framesPainted_ = 0;
  int partialFrames_ = 0;
};
