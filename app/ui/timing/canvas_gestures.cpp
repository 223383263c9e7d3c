// CanvasGestures: the tap, double-tap, secondary-tap, drag and pinch recogniser of the timing
// canvas, see canvas_gestures.h.
#include "ui/timing/canvas_gestures.h"

namespace ui {

void CanvasGestures::press(geom::Point pos, PointerButton button, GestureMods, qint64) {
  // A second button while one is held belongs to the first gesture.
  if (phase_ != Phase::idle) return;
  phase_ = Phase::pressed;
  button_ = button;
  downPos_ = pos;
  lastFocal_ = pos;
  sink_.rawDown(pos);
}

void CanvasGestures::move(geom::Point pos, GestureMods mods) {
  if (phase_ == Phase::pressed) {
    if (geom::Offset::dist(pos, downPos_) <= kDragSlop) return;
    // Only the primary button drags; a secondary press that wanders is simply no tap.
    if (button_ != PointerButton::primary) {
      phase_ = Phase::spent;
      return;
    }
    phase_ = Phase::dragging;
    // The drag starts where the pointer went down, so the slop is not lost from the movement.
    sink_.scaleStart(downPos_, 1);
  }
  if (phase_ != Phase::dragging) return;
  const geom::Offset delta = pos - lastFocal_;
  lastFocal_ = pos;
  sink_.scaleUpdate(pos, delta, 1.0, 1, mods);
}

void CanvasGestures::release(geom::Point pos, PointerButton button, GestureMods mods,
                             qint64 timeMs) {
  if (phase_ == Phase::idle || button != button_) return;
  const Phase phase = phase_;
  phase_ = Phase::idle;
  if (phase == Phase::dragging || phase == Phase::pinching) {
    sink_.scaleEnd();
    lastTapPos_.reset();
    return;
  }
  if (phase != Phase::pressed) return;
  if (button == PointerButton::secondary) {
    lastTapPos_.reset();
    sink_.secondaryTap(pos);
    return;
  }
  if (button != PointerButton::primary) return;
  if (lastTapPos_ && timeMs - lastTapTime_ <= doubleTapMs_ && timeMs >= lastTapTime_ &&
      geom::Offset::dist(*lastTapPos_, pos) <= kDoubleTapSlop) {
    lastTapPos_.reset();
    sink_.doubleTap(pos, mods);
    return;
  }
  lastTapPos_ = pos;
  lastTapTime_ = timeMs;
  sink_.tap(pos, mods);
}

void CanvasGestures::cancel() {
  const Phase phase = phase_;
  phase_ = Phase::idle;
  lastTapPos_.reset();
  if (phase == Phase::dragging || phase == Phase::pinching) sink_.scaleEnd();
}

void CanvasGestures::pinchBegin(geom::Point focal) {
  if (phase_ == Phase::pinching) return;
  // A pinch joining a drag carries on that gesture; the sink sees the second pointer and
  // turns the drag into a zoom.
  if (phase_ != Phase::dragging) sink_.scaleStart(focal, 2);
  phase_ = Phase::pinching;
  lastFocal_ = focal;
  lastTapPos_.reset();
}

void CanvasGestures::pinchUpdate(geom::Point focal, double scale) {
  if (phase_ != Phase::pinching) pinchBegin(focal);
  const geom::Offset delta = focal - lastFocal_;
  lastFocal_ = focal;
  sink_.scaleUpdate(focal, delta, scale, 2, {});
}

void CanvasGestures::pinchEnd() {
  if (phase_ != Phase::pinching) return;
  sink_.scaleEnd();
  // A button still held after the pinch makes no tap when it comes up.
  phase_ = Phase::idle;
}

}  // namespace ui
