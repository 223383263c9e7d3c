// CanvasInteraction: what the timing canvas does with its recognised gestures: the view
// transform, hit tests, selection, drags with snapping, wheel zoom and the context menus.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "geom/offset.h"
#include "geom/size.h"
#include "layout/dep_routes.h"
#include "model/models.h"
#include "ui/timing/canvas_gestures.h"

class AppController;
class QWidget;

namespace ui {

enum class DragMode { none, move, resize, resizeStart, dep };
enum class CanvasCursor { arrow, resizeHorizontal };

// Transient interaction state of the canvas; never saved, never in the history.
struct CanvasViewState {
  DragMode dragMode = DragMode::none;
  std::optional<Action> dragAction;  // as it was when the drag started
  geom::Point dragStart;
  double dragStartAngle = 0;
  double dragDuration = 0;
  double grabAngle = 0;  // circular view: the pointer-down angle about the centre
  int zoneIndex = -1;    // the phase zone whose boundary is dragged
  bool zoneStartEdge = false;
  std::optional<double> guideAngle;
  std::optional<QString> selectedDep;
  QString depFrom;
  QString depTo;
  double depBaseOffset = 0;
  geom::Point depStart;
  RouteAxis depAxis = RouteAxis::vertical;
  geom::Offset depNormal;
  geom::Point downPos;
  CanvasCursor cursor = CanvasCursor::arrow;
  std::optional<qint64> dropLane;
  bool dropValid = true;
  bool pinching = false;
  double pinchZoom = 1;
  geom::Point pinchAnchor;
};

// Positions handed in are canvas pixels (screen, before the view transform); the hit tests
// take logical positions. Layouts are built from the controller's project for each call.
class CanvasInteraction : public GestureSink {
 public:
  // `context` is the canvas widget the dialogs open over; null in tests without one.
  explicit CanvasInteraction(AppController& controller, QWidget* context = nullptr);

  const CanvasViewState& state() const { return s_; }
  // Called after a change of the state that shows (the drop target, the guide, the cursor).
  std::function<void()> onStateChanged;

  // GestureSink
  void rawDown(geom::Point pos) override;
  void tap(geom::Point pos, GestureMods mods) override;
  void doubleTap(geom::Point pos, GestureMods mods) override;
  void secondaryTap(geom::Point pos) override;
  void scaleStart(geom::Point focal, int pointers) override;
  void scaleUpdate(geom::Point focal, geom::Offset delta, double scale, int pointers,
                   GestureMods mods) override;
  void scaleEnd() override;

  // A wheel step: `delta` in pixels, positive to the right and downwards.
  void scroll(geom::Point pos, geom::Offset delta, bool ctrl);
  // Hover of a mouse without a button; returns whether the cursor changed.
  bool updateCursor(geom::Point pos);
  // The mouse left the canvas.
  bool leave();

  // --- Hit tests and snapping, on logical positions.
  geom::Point toLogical(geom::Point pos) const;
  struct HandleHit {
    Action action;
    bool isStart = false;
    double distance = 0;
  };
  std::optional<HandleHit> hitHandle(geom::Point p) const;
  struct ZoneEdge {
    int index = -1;
    bool isStart = false;
  };
  std::optional<ZoneEdge> hitZoneBoundary(geom::Point p) const;
  int hitZoneAt(geom::Point p) const;
  std::optional<QString> hitDepKey(geom::Point p) const;
  // The action under p: circular views take `slop` as the ring tolerance.
  std::optional<Action> hitAction(geom::Point p, double slop) const;
  double snapActionAngle(const QString& id, double x) const;
  double snapZoneAngle(qsizetype index, double x) const;
  static bool angleNear(double a, double b, double tolerance);

  void renameZone(int index);

 private:
  geom::Size size() const;
  const Project& project() const;
  ViewMode mode() const;
  void changed();
  // Where a popup for the canvas position opens, in window coordinates.
  QPoint windowPos(geom::Point pos) const;
  bool contextGone() const;

  void beginPinch(geom::Point p);
  void clearDrag();
  void panStart(geom::Point p);
  void panUpdate(geom::Point p, geom::Offset delta, GestureMods mods);
  void remember(const Action& action, geom::Point p);
  void beginDepDrag(const QString& key, geom::Point p);
  void selectDep(const QString& key);

  void actionMenu(geom::Point pos, const Action& action);
  void zoneMenu(geom::Point pos, int index);
  void depMenu(geom::Point pos, const QString& key);
  void laneSlotMenu(geom::Point pos, qint64 lane);

  AppController& controller_;
  QPointer<QWidget> context_;
  bool hadContext_ = false;
  CanvasViewState s_;
};

// The two ids of a dependency key, split at the first "->"; none when it does not occur after
// at least one character.
std::optional<std::pair<QString, QString>> splitDepKey(const QString& key);

}  // namespace ui
