// CanvasGestures: the timing canvas's recogniser, which turns raw pointer presses, moves,
// releases and pinches into taps, double taps, secondary taps and one combined drag/pinch gesture.
#pragma once

#include <QtGlobal>
#include <optional>

#include "geom/offset.h"

namespace ui {

struct GestureMods {
  bool ctrl = false;
  bool shift = false;
};

enum class PointerButton { primary, secondary, other };

// What the recogniser reports, in the order the user made it. Positions are canvas pixels.
class GestureSink {
 public:
  virtual ~GestureSink() = default;
  // Every press of a button, before anything is decided about it.
  virtual void rawDown(geom::Point pos) = 0;
  // The taps are decided at release, so a press that turns into a drag never becomes one.
  virtual void tap(geom::Point pos, GestureMods mods) = 0;
  virtual void doubleTap(geom::Point pos, GestureMods mods) = 0;
  virtual void secondaryTap(geom::Point pos) = 0;
  // One drag or pinch: start, updates with the focal point's movement since the last update
  // and the scale since the start, and the end.
  virtual void scaleStart(geom::Point focal, int pointers) = 0;
  virtual void scaleUpdate(geom::Point focal, geom::Offset delta, double scale, int pointers,
                           GestureMods mods) = 0;
  virtual void scaleEnd() = 0;
};

// Plain logic without widgets: the canvas feeds it its events, tests feed it tables.
class CanvasGestures {
 public:
  // A press becomes a drag once the pointer has gone further than this from where it went down.
  static constexpr double kDragSlop = 5;
  // The second tap of a double tap lies this close to the first.
  static constexpr double kDoubleTapSlop = 28;

  explicit CanvasGestures(GestureSink& sink, qint64 doubleTapMs = 400)
      : sink_(sink), doubleTapMs_(doubleTapMs) {}

  void press(geom::Point pos, PointerButton button, GestureMods mods, qint64 timeMs);
  void move(geom::Point pos, GestureMods mods);
  void release(geom::Point pos, PointerButton button, GestureMods mods, qint64 timeMs);
  // The pointer was taken away (a popup, the window lost the mouse): a drag ends, no tap.
  void cancel();

  // A two-finger zoom; the scale is the whole factor since pinchBegin.
  void pinchBegin(geom::Point focal);
  void pinchUpdate(geom::Point focal, double scale);
  void pinchEnd();

  bool dragging() const { return phase_ == Phase::dragging || phase_ == Phase::pinching; }
  bool pressed() const { return phase_ != Phase::idle; }

 private:
  enum class Phase { idle, pressed, dragging, pinching, spent };

  GestureSink& sink_;
  qint64 doubleTapMs_;
  Phase phase_ = Phase::idle;
  PointerButton button_ = PointerButton::primary;
  geom::Point downPos_;
  geom::Point lastFocal_;
  // The last primary tap, for a double tap; cleared once a double tap used it.
  std::optional<geom::Point> lastTapPos_;
  qint64 lastTapTime_ = 0;
};

}  // namespace ui
