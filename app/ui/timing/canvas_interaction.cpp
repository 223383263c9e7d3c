// CanvasInteraction: hit tests, selection, drags with snapping, zoom and the context menus of the
// timing canvas, see canvas_interaction.h.
#include "ui/timing/canvas_interaction.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "layout/angles.h"
#include "layout/bar_layout.h"
#include "layout/circular_layout.h"
#include "layout/flow_layout.h"
#include "layout/lane_slots.h"
#include "state/app_controller.h"
#include "ui/kit/dialog_host.h"
#include "ui/kit/dialogs.h"

namespace ui {

namespace {

// The bar view's band of phase zones above the plot, in logical pixels.
constexpr double kBandTop = 86;
constexpr double kBandBottom = 132;
// Pixels in logical coordinates, used for the distance to an action's end handles and to the bar
// edges when a drag starts.
constexpr double kHandleReach = 8;
constexpr double kCursorReach = 6;
constexpr double kDepReach = 7;
// Degrees, not pixels. It is half the 5° grid step and compared strictly, so on the grid alone
// 12.4 goes to 10 and 12.6 to 15, while exactly 12.5 stays where it is.
constexpr double kSnapReach = 2.5;
// The shortest duration in degrees that a resize leaves.
constexpr double kMinExtent = 5;

// The pixels that stand for 360°: a canvas 986 wide leaves 986 - 210 - 56 = 720, which is 2 px per
// degree.
double barSpan(geom::Size size) {
  return size.width - BarLayout::kPlotLeft - BarLayout::kRightMargin;
}

// The bar view's angle axis, unclamped: x 210 is 0°, width - 56 is 360°.
double barAngleAt(geom::Size size, double x) {
  return (x - BarLayout::kPlotLeft) / barSpan(size) * 360;
}

// The inverse of barAngleAt; the two must change together. On a canvas 986 wide, 90° lies at 210 +
// 0.25 * 720 = 390.
double barXFor(geom::Size size, double angle) {
  return BarLayout::kPlotLeft + angle / 360 * barSpan(size);
}

// The candidate nearest x among those closer than the snap reach; the earliest wins a tie.
double nearest(const QList<double>& candidates, double x) {
  // Starting from x itself means that without a candidate in reach the value comes back unsnapped.
  double best = x;
  double bestDistance = kSnapReach;
  for (double c : candidates) {
    const double d = std::abs(c - x);
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

// Adds or takes off a single turn, so the input must lie within 540° of zero for the result to
// land in -180..180. 350 becomes -10.
double wrapHalfTurn(double d) {
  if (d > 180) return d - 360;
  if (d < -180) return d + 360;
  return d;
}

}  // namespace

// Splits at the first arrow, so "A->B" gives A and B. Below 1 covers both a missing arrow (-1) and
// an empty source id (0); an empty target id is let through.
std::optional<std::pair<QString, QString>> splitDepKey(const QString& key) {
  const qsizetype at = key.indexOf(QStringLiteral("->"));
  if (at < 1) return std::nullopt;
  return std::make_pair(key.left(at), key.mid(at + 2));
}

CanvasInteraction::CanvasInteraction(AppController& controller, QWidget* context)
    : controller_(controller), context_(context), hadContext_(context != nullptr) {}

// Size, project and mode are read from the controller on each call, so a change made by one step
// of a gesture is seen by the next.
geom::Size CanvasInteraction::size() const { return controller_.canvasSize(); }
const Project& CanvasInteraction::project() const { return controller_.project(); }
ViewMode CanvasInteraction::mode() const { return controller_.project().viewState.mode; }

void CanvasInteraction::changed() {
  if (onStateChanged) onStateChanged();
}

// Takes the raw canvas position, not the logical one, because popups are placed in window pixels
// regardless of pan and zoom.
QPoint CanvasInteraction::windowPos(geom::Point pos) const {
  const QPoint local(qRound(pos.x), qRound(pos.y));
  if (!context_) return local;
  return context_->mapTo(context_->window(), local);
}

// Tells a widget that has gone from one that was never given: both leave context_ null, but only
// the first must stop a menu from opening a dialog afterwards.
bool CanvasInteraction::contextGone() const { return hadContext_ && !context_; }

// Undoes screen = logical * zoom + pan: with pan 100 and zoom 2, x 300 is logical 100. A zoom that
// is zero, negative, infinite or NaN counts as 1, so the division stays usable. The hit tests here
// expect points converted this way.
geom::Point CanvasInteraction::toLogical(geom::Point pos) const {
  const ViewState& v = project().viewState;
  const double zoom = v.zoom > 0 && std::isfinite(v.zoom) ? v.zoom : 1.0;
  return {(pos.x - v.panX) / zoom, (pos.y - v.panY) / zoom};
}

// --- Hit tests --------------------------------------------------------------------------------

std::optional<Action> CanvasInteraction::hitAction(geom::Point p, double slop) const {
  // The result is returned as a copy because callers go on to change the project, which could
  // leave a pointer into it dangling. slop matters only in the circular view.
  const Action* hit = nullptr;
  switch (mode()) {
    case ViewMode::bar: {
      const BarLayout layout(project(), size());
      hit = layout.hitTest(p);
      if (hit) return *hit;
      return std::nullopt;
    }
    case ViewMode::circular: {
      const CircularLayout layout(project(), size());
      hit = layout.hitTest(p, slop);
      if (hit) return *hit;
      return std::nullopt;
    }
    case ViewMode::flow: {
      const std::shared_ptr<const FlowLayout> layout = controller_.flowLayout();
      hit = layout->hitTest(p);
      if (hit) return *hit;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Looks at both ends of each action and keeps the closest one nearer than the reach; on a tie the
// earlier one stays. The flow view has no handles and gets nothing.
std::optional<CanvasInteraction::HandleHit> CanvasInteraction::hitHandle(geom::Point p) const {
  std::optional<HandleHit> best;
  double bestDistance = kHandleReach;
  const auto consider = [&](const Action& a, bool isStart, geom::Point handle) {
    const double d = geom::Offset::dist(p, handle);
    if (d < bestDistance) {
      bestDistance = d;
      best = HandleHit{a, isStart, d};
    }
  };
  if (mode() == ViewMode::bar) {
    const BarLayout layout(project(), size());
    for (const Action& a : project().actions) {
      const geom::Rect r = layout.rectFor(a);
      // A bar's handle is the midpoint of its left or right edge, so a press near a corner of a
      // tall bar can miss it; panStart covers the rest of the edge.
      const double cy = (r.top + r.bottom) / 2;
      consider(a, true, {r.left, cy});
      consider(a, false, {r.right, cy});
    }
  } else if (mode() == ViewMode::circular) {
    const CircularLayout layout(project(), size());
    for (const Action& a : project().actions) {
      const double radius = layout.radiusFor(a.layer, effectiveSlot(project(), a));
      consider(a, true, polar(layout.center(), radius, a.startAngle));
      // The end handle stops at 360°: an action from 300° lasting 90° is grabbed at 360° and not
      // at 30°.
      consider(a, false,
               polar(layout.center(), radius, std::min(a.startAngle + a.durationAngle, 360.0)));
    }
  }
  return best;
}

std::optional<CanvasInteraction::ZoneEdge> CanvasInteraction::hitZoneBoundary(geom::Point p) const {
  if (mode() != ViewMode::bar || p.y < kBandTop || p.y > kBandBottom) return std::nullopt;
  std::optional<ZoneEdge> found;
  // The reach in pixels, shrinking to the best distance so far. As the comparison is strict, where
  // one zone ends and the next begins at the same angle, the end edge of the earlier zone is the
  // one taken.
  double best = 9;
  const QList<PhaseZone>& zones = project().phaseZones;
  for (int i = 0; i < zones.size(); ++i) {
    // Clamping puts an edge beyond 360° on the right end of the plot, so a zone ending at 390° can
    // still be grabbed there.
    const double xs = barXFor(size(), std::clamp(zones[i].startAngle, 0.0, 360.0));
    const double xe = barXFor(size(), std::clamp(zones[i].endAngle, 0.0, 360.0));
    if (std::abs(p.x - xs) < best) {
      best = std::abs(p.x - xs);
      found = ZoneEdge{i, true};
    }
    if (std::abs(p.x - xe) < best) {
      best = std::abs(p.x - xe);
      found = ZoneEdge{i, false};
    }
  }
  return found;
}

// Gives the index of the first zone that contains the point, so where zones overlap the earlier
// one in the list answers; -1 means none.
int CanvasInteraction::hitZoneAt(geom::Point p) const {
  if (mode() != ViewMode::bar || p.y < kBandTop || p.y > kBandBottom) return -1;
  const double raw = barAngleAt(size(), p.x);
  // Only the plot carries zones: wrapping a point left of 0° or right of 360° into the cycle
  // would let the lane-header column or the right margin hit the zone at the other end.
  if (!(raw >= 0 && raw <= 360)) return -1;
  // Within the range let through above, this only changes exactly 360, which becomes 0 and so
  // belongs to the zone at the start of the cycle.
  double a = std::fmod(raw, 360.0);
  if (a < 0) a += 360;
  const QList<PhaseZone>& zones = project().phaseZones;
  for (int i = 0; i < zones.size(); ++i) {
    const PhaseZone& z = zones[i];
    // A zone ending past 360° wraps round: 330..390 covers 330 to 360 and also 0 to 30. The 0.001
    // keeps points right on an edge from being lost to rounding.
    const bool inside = z.endAngle > 360
                            ? (a >= z.startAngle - 0.001 || a <= z.endAngle - 360 + 0.001)
                            : (z.startAngle - 0.001 <= a && a <= z.endAngle + 0.001);
    if (inside) return i;
  }
  return -1;
}

// Each view draws its dependencies along different routes, so the test runs on the routes of the
// current view. The key it returns is what splitDepKey takes apart.
std::optional<QString> CanvasInteraction::hitDepKey(geom::Point p) const {
  switch (mode()) {
    case ViewMode::bar: {
      const BarLayout layout(project(), size());
      const QList<BarDepRoute> routes = buildBarDepRoutes(project(), layout);
      if (const BarDepRoute* r = hitBarDep(routes, p, kDepReach)) return r->key();
      return std::nullopt;
    }
    case ViewMode::circular: {
      const CircularLayout layout(project(), size());
      const QList<ArcDepRoute> routes = buildArcDepRoutes(project(), layout);
      if (const ArcDepRoute* r = hitArcDep(routes, p, kDepReach)) return r->key();
      return std::nullopt;
    }
    case ViewMode::flow: {
      const std::shared_ptr<const FlowLayout> layout = controller_.flowLayout();
      // The first route within reach is taken, not the closest one, so the order of the routes
      // decides between lines that run side by side.
      for (const FlowEdgeRoute& route : layout->routes()) {
        if (!route.edge.type) continue;  // the start and end node's edges carry no dependency
        for (std::size_t i = 1; i < route.points.size(); ++i) {
          if (distanceToSegment(p, route.points[i - 1], route.points[i]) < kDepReach) {
            return route.key();
          }
        }
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// fmod brings the difference within one turn, as wrapHalfTurn needs. 359 and 1 differ by 358,
// which wraps to -2, so they are near each other at a tolerance of 2.
bool CanvasInteraction::angleNear(double a, double b, double tolerance) {
  return std::abs(wrapHalfTurn(std::fmod(a - b, 360.0))) <= tolerance;
}

// Candidates are the 5° grid, the ends of the other actions and the zone edges. The grid comes
// first and so wins ties. The result is not limited to the cycle; callers do that where they need
// it.
double CanvasInteraction::snapActionAngle(const QString& id, double x) const {
  QList<double> candidates{0, 360};
  for (int a = 0; a <= 360; a += 5) candidates.append(a);
  for (const Action& a : project().actions) {
    // The dragged action is rewritten on each update, so its own ends as candidates would hold it
    // at the place it reached last.
    if (a.id == id) continue;
    candidates.append(a.startAngle);
    candidates.append(a.startAngle + a.durationAngle);
  }
  for (const PhaseZone& z : project().phaseZones) {
    candidates.append(z.startAngle);
    candidates.append(z.endAngle);
  }
  return nearest(candidates, x);
}

// The grid runs to 400 because a zone may end beyond the cycle. The final clamp is needed because
// an action's end used as a candidate can lie above 400.
double CanvasInteraction::snapZoneAngle(qsizetype index, double x) const {
  QList<double> candidates{0, 360, 400};
  for (int a = 0; a <= 400; a += 5) candidates.append(a);
  for (const Action& a : project().actions) {
    candidates.append(a.startAngle);
    candidates.append(a.startAngle + a.durationAngle);
  }
  const QList<PhaseZone>& zones = project().phaseZones;
  for (qsizetype i = 0; i < zones.size(); ++i) {
    // Leaves out both edges of the dragged zone, so the boundary neither sticks to itself nor
    // snaps to its own opposite edge.
    if (i == index) continue;
    candidates.append(zones[i].startAngle);
    candidates.append(zones[i].endAngle);
  }
  return std::clamp(nearest(candidates, x), 0.0, 400.0);
}

// --- Taps -------------------------------------------------------------------------------------

void CanvasInteraction::rawDown(geom::Point pos) { s_.downPos = toLogical(pos); }

void CanvasInteraction::selectDep(const QString& key) {
  if (s_.selectedDep != key) s_.selectedDep = key;
  changed();
  controller_.setStatus(QStringLiteral("已选中依赖 ") + key +
                        QStringLiteral("：拖动可沿法线平移走线，双击复位"));
}

// An action goes before a dependency here. Handles are tried first because their reach extends
// beyond the bar or arc, so a tap just outside an end still selects its action.
void CanvasInteraction::tap(geom::Point pos, GestureMods mods) {
  const geom::Point p = toLogical(pos);
  std::optional<Action> hit;
  if (mode() == ViewMode::flow) {
    hit = hitAction(p, 4);
  } else if (const auto handle = hitHandle(p)) {
    hit = handle->action;
  } else {
    hit = hitAction(p, 4);
  }
  if (!hit) {
    if (const auto key = hitDepKey(p)) {
      selectDep(*key);
      return;
    }
  }
  // The modifiers count only on an action; a Ctrl or Shift tap on empty canvas passes no id and no
  // toggle, just like a plain one.
  const bool toggle = hit && (mods.ctrl || mods.shift);
  // Read before the reset, so listeners are told only when a dependency selection has really been
  // dropped.
  const bool hadDep = s_.selectedDep.has_value();
  s_.selectedDep.reset();
  controller_.select(hit ? std::optional<QString>(hit->id) : std::nullopt, {.toggle = toggle});
  if (hadDep) changed();
}

// Tries a dependency first, unlike tap, then a zone, a lane header and an action. On empty canvas
// it adds an action at the angle under the pointer.
void CanvasInteraction::doubleTap(geom::Point pos, GestureMods) {
  const geom::Point p = toLogical(pos);
  if (const auto key = hitDepKey(p)) {
    s_.selectedDep = *key;
    changed();
    if (const auto ids = splitDepKey(*key))
      controller_.resetDependencyOffset(ids->first, ids->second);
    return;
  }
  // In the flow view a double tap resets a route and does nothing else: a canvas position there
  // stands for no angle at which an action could be added.
  if (mode() == ViewMode::flow) return;
  if (mode() == ViewMode::bar) {
    const int zone = hitZoneAt(p);
    if (zone >= 0) {
      renameZone(zone);
      return;
    }
    if (p.x < BarLayout::kPlotLeft && project().renderLaneCount() >= 1) {
      // The menu gets the raw position for its place in the window, while the lane is looked up
      // with the logical one.
      laneSlotMenu(pos, BarLayout(project(), size()).laneAt(p.y));
      return;
    }
  }
  if (const auto action = hitAction(p, 4)) {
    dialogHost().actionDialog(context_, controller_, *action, ActionDialog::edit);
    return;
  }
  if (mode() == ViewMode::bar) {
    controller_.addAction(BarLayout(project(), size()).angleAt(p.x));
  } else {
    controller_.addAction(angleOf(CircularLayout(project(), size()).center(), p));
  }
}

// --- Wheel, pinch and hover -------------------------------------------------------------------

void CanvasInteraction::scroll(geom::Point pos, geom::Offset delta, bool ctrl) {
  // The zoom is asked for around the raw pointer position. A step down and a step up do not cancel
  // out exactly: 0.92 * 1.08 is 0.9936.
  if (ctrl) {
    controller_.zoomAt(pos, delta.y > 0 ? 0.92 : 1.08);
  } else {
    controller_.panBy(-delta);
  }
}

// Tells listeners only when the shape changes, so plain pointer movement costs no notification.
// Zone edges go before bars, in the same order as panStart.
bool CanvasInteraction::updateCursor(geom::Point pos) {
  CanvasCursor next = CanvasCursor::arrow;
  if (mode() == ViewMode::bar) {
    const geom::Point p = toLogical(pos);
    if (hitZoneBoundary(p)) {
      next = CanvasCursor::resizeHorizontal;
    } else {
      const BarLayout layout(project(), size());
      if (const Action* a = layout.hitTest(p)) {
        const geom::Rect r = layout.rectFor(*a);
        // Only a pointer inside the bar gets here, and the reach is shorter than kHandleReach, so
        // a drag can resize slightly beyond where the cursor shows it.
        if (std::abs(p.x - r.left) <= kCursorReach || std::abs(p.x - r.right) <= kCursorReach) {
          next = CanvasCursor::resizeHorizontal;
        }
      }
    }
  }
  if (next == s_.cursor) return false;
  s_.cursor = next;
  changed();
  return true;
}

bool CanvasInteraction::leave() {
  if (s_.cursor == CanvasCursor::arrow) return false;
  s_.cursor = CanvasCursor::arrow;
  changed();
  return true;
}

// Leaves the dep fields as they are: they are read only while dragMode is dep, and beginDepDrag
// fills them all before setting out. The selected dependency survives the end of a drag.
void CanvasInteraction::clearDrag() {
  s_.dragMode = DragMode::none;
  s_.dragAction.reset();
  s_.zoneIndex = -1;
  s_.guideAngle.reset();
  s_.dropLane.reset();
}

// Zoom and anchor are taken once and stay fixed for the whole pinch, because the scale in each
// update counts from its start. Clearing the drag lets go of an action that one pointer had begun
// to move.
void CanvasInteraction::beginPinch(geom::Point p) {
  s_.pinching = true;
  s_.pinchZoom = project().viewState.zoom;
  s_.pinchAnchor = p;
  clearDrag();
  changed();
}

void CanvasInteraction::scaleStart(geom::Point focal, int pointers) {
  const geom::Point p = toLogical(focal);
  if (pointers < 2) {
    panStart(p);
  } else {
    beginPinch(p);
  }
}

void CanvasInteraction::scaleUpdate(geom::Point focal, geom::Offset delta, double scale,
                                    int pointers, GestureMods mods) {
  const geom::Point p = toLogical(focal);
  if (pointers >= 2) {
    // A pinch that joins a running drag comes without a scaleStart of its own, so its anchor is
    // taken at the first two-pointer update.
    if (!s_.pinching) beginPinch(p);
    const double z =
        std::clamp(s_.pinchZoom * scale, AppController::kMinZoom, AppController::kMaxZoom);
    // Keeps the anchor under the fingers: focal 300, anchor 100 and zoom 2 give pan 300 - 100 * 2
    // = 100. z is limited beforehand, otherwise the pan would drift once the zoom reaches its
    // limit.
    controller_.setViewTransform(focal.x - s_.pinchAnchor.x * z, focal.y - s_.pinchAnchor.y * z, z);
    return;
  }
  // After a pinch has begun, single-pointer updates are ignored until scaleEnd, so lifting one
  // finger does not make the canvas jump.
  if (s_.pinching) return;
  panUpdate(p, delta, mods);
}

void CanvasInteraction::scaleEnd() {
  s_.pinching = false;
  clearDrag();
  changed();
}

// --- Drags ------------------------------------------------------------------------------------

void CanvasInteraction::remember(const Action& action, geom::Point p) {
  // Takes a snapshot at the start of the drag. Updates work out the total movement from it, so
  // snapping and limits in one step do not add up over the next ones.
  s_.dragAction = action;
  s_.dragStart = p;
  s_.dragStartAngle = action.startAngle;
  s_.dragDuration = action.durationAngle;
  controller_.select(action.id);
}

// Sets up a route drag. A malformed key, a missing target or a missing dependency returns before
// any state is touched, and the gesture then pans the canvas.
void CanvasInteraction::beginDepDrag(const QString& key, geom::Point p) {
  const auto ids = splitDepKey(key);
  if (!ids) return;
  const Action* to = project().actionById(ids->second);
  if (!to) return;
  // Dependencies are stored with the action they lead to and name their source in fromId, so the
  // search runs in the target's list.
  const auto dep = std::find_if(to->deps.begin(), to->deps.end(),
                                [&](const Dependency& d) { return d.fromId == ids->first; });
  if (dep == to->deps.end()) return;
  s_.selectedDep = key;
  s_.dragMode = DragMode::dep;
  s_.dragAction.reset();
  s_.depFrom = ids->first;
  s_.depTo = ids->second;
  s_.depStart = p;
  // Movement is added to the offset the route already has: with 10 stored, a drag of 15 sets 25
  // and does not jump back to 15.
  s_.depBaseOffset = dep->routeOffset;
  s_.depAxis = RouteAxis::vertical;
  s_.depNormal = {0, 0};
  if (mode() == ViewMode::circular) {
    const geom::Offset v = p - CircularLayout(project(), size()).center();
    // In the circular view routes shift along the line from the centre through the grabbed point.
    // Right at the centre there is no direction, so the normal stays zero and panUpdate falls back
    // to the axis.
    if (v.distance() > 0.001) s_.depNormal = v / v.distance();
  } else if (mode() == ViewMode::bar) {
    const BarLayout layout(project(), size());
    const QList<BarDepRoute> routes = buildBarDepRoutes(project(), layout);
    // Uses a wider reach than the hit that led here; if no route is found, the vertical axis set
    // above stays.
    if (const BarDepRoute* r = hitBarDep(routes, p, 12)) s_.depAxis = r->axis;
  } else {
    const std::shared_ptr<const FlowLayout> layout = controller_.flowLayout();
    for (const FlowEdgeRoute& route : layout->routes()) {
      if (route.key() == key) {
        s_.depAxis = route.axis;
        break;
      }
    }
  }
  changed();
  controller_.setStatus(QStringLiteral("已选中依赖 ") + key +
                        QStringLiteral("：拖动可沿法线平移走线，双击复位"));
}

// Decides what the drag will do. Hits are tested at the point of the press, while p is where
// movement is counted from. If nothing is hit, dragMode stays none and dragAction empty, which
// panUpdate takes as panning.
void CanvasInteraction::panStart(geom::Point p) {
  clearDrag();
  const geom::Point down = s_.downPos;
  if (mode() == ViewMode::flow) {
    if (const auto key = hitDepKey(down)) beginDepDrag(*key, p);
    return;
  }
  if (mode() == ViewMode::bar) {
    if (const auto edge = hitZoneBoundary(down)) {
      // A zone drag is recognised by zoneIndex alone; dragMode stays none.
      s_.zoneIndex = edge->index;
      s_.zoneStartEdge = edge->isStart;
      s_.dragStart = p;
      return;
    }
    const BarLayout layout(project(), size());
    if (const auto handle = hitHandle(down)) {
      const QList<BarDepRoute> routes = buildBarDepRoutes(project(), layout);
      // The 1.5 px margin favours the handle: with the handle 5 px away, a route at 3 wins (4.5 <
      // 5) but one at 4 does not (5.5). Even when the route wins, a press inside the bar still
      // goes to the bar below; only one outside reaches the dependency.
      const BarDepRoute* route = hitBarDep(routes, down, kHandleReach);
      // A route that runs closer than the bar end wins: arrows end right at the bars.
      if (!(route && distanceToPolyline(route->points, down) + 1.5 < handle->distance)) {
        s_.dragMode = handle->isStart ? DragMode::resizeStart : DragMode::resize;
        remember(handle->action, p);
        return;
      }
    }
    if (const Action* hit = layout.hitTest(down)) {
      const Action action = *hit;
      const geom::Rect r = layout.rectFor(action);
      const double dr = std::abs(down.x - r.right);
      const double dl = std::abs(down.x - r.left);
      // Measured to the whole edge, not its midpoint, so a press near a bar's corner resizes as
      // well.
      const bool nearEnd = dr <= kHandleReach;
      const bool nearStart = dl <= kHandleReach;
      // On a short bar both ends are in reach, and an end must be over 6 px closer to count. On a
      // 14 px bar, a press 3 px from the left (3 against 11) resizes the start, while one in the
      // middle moves it.
      if (nearEnd && nearStart) {
        s_.dragMode = dr < dl - 6   ? DragMode::resize
                      : dl < dr - 6 ? DragMode::resizeStart
                                    : DragMode::move;
      } else if (nearEnd) {
        s_.dragMode = DragMode::resize;
      } else if (nearStart) {
        s_.dragMode = DragMode::resizeStart;
      } else {
        s_.dragMode = DragMode::move;
      }
      remember(action, p);
      return;
    }
    if (const auto key = hitDepKey(down)) beginDepDrag(*key, p);
    return;
  }
  // Circular view.
  const CircularLayout layout(project(), size());
  const geom::Point center = layout.center();
  if (const auto handle = hitHandle(down)) {
    const QList<ArcDepRoute> routes = buildArcDepRoutes(project(), layout);
    const ArcDepRoute* route = hitArcDep(routes, down, kHandleReach);
    if (!(route && distanceToPath(route->buildPath(), down) + 1.5 < handle->distance)) {
      s_.dragMode = handle->isStart ? DragMode::resizeStart : DragMode::resize;
      remember(handle->action, p);
      // Dragging on the circle is measured as the turn from this angle, so the action does not
      // jump to the pointer at the first update.
      s_.grabAngle = angleOf(center, down);
      return;
    }
  }
  if (const Action* hit = layout.hitTest(down, 4)) {
    const Action action = *hit;
    const double b = angleOf(center, down);
    // Turns the 8 px reach into an angle at this radius, so that arc ends are equally easy to grab
    // on inner and outer rings: 100 px from the centre it is about 4.6°.
    const double tolerance =
        std::atan2(kHandleReach, std::max(geom::Offset::dist(down, center), 1.0)) * 180 /
        std::numbers::pi;
    // The start is checked first, so on an arc so short that both ends are within tolerance the
    // start is resized.
    if (angleNear(b, action.startAngle, tolerance)) {
      s_.dragMode = DragMode::resizeStart;
    } else if (angleNear(b, std::min(action.startAngle + action.durationAngle, 360.0), tolerance)) {
      s_.dragMode = DragMode::resize;
    } else {
      s_.dragMode = DragMode::move;
    }
    remember(action, p);
    s_.grabAngle = b;
    return;
  }
  if (const auto key = hitDepKey(down)) beginDepDrag(*key, p);
}

// The order of the branches matters: route, zone, then panning, and only then the action kinds,
// which rely on dragAction being set. Only panning uses delta; the others work from the start of
// the drag.
void CanvasInteraction::panUpdate(geom::Point p, geom::Offset delta, GestureMods mods) {
  if (s_.dragMode == DragMode::dep) {
    const geom::Offset d = p - s_.depStart;
    double shift = 0;
    if (s_.depNormal != geom::Offset{0, 0}) {
      // Projects the movement onto the normal, so sideways motion has no effect: normal (0.6, 0.8)
      // and movement (10, 5) give 6 + 4 = 10.
      shift = d.x * s_.depNormal.x + d.y * s_.depNormal.y;
    } else {
      shift = s_.depAxis == RouteAxis::vertical ? d.y : d.x;
    }
    controller_.setDependencyOffset(s_.depFrom, s_.depTo,
                                    QStringLiteral("调整依赖走线 ") + s_.depFrom + "→" + s_.depTo,
                                    s_.depBaseOffset + shift);
    return;
  }
  if (s_.zoneIndex >= 0) {
    // The boundary may be pulled past the end of the plot, up to 400, because a zone can run
    // beyond 360°.
    const double a = std::clamp(barAngleAt(size(), p.x), 0.0, 400.0);
    const double snapped = snapZoneAngle(s_.zoneIndex, a);
    s_.guideAngle = snapped;
    controller_.movePhaseZoneBoundary(s_.zoneIndex, s_.zoneStartEdge, snapped);
    return;
  }
  if (!s_.dragAction) {
    controller_.panBy(delta);
    return;
  }
  const QString id = s_.dragAction->id;
  const double start = s_.dragStartAngle;
  // The end as it was at the start of the drag. resizeStart holds it fixed, and the resize
  // branches count from it.
  const double end = start + s_.dragDuration;
  // The start never leaves the cycle: for an action that runs past 360°, end - 5 lies beyond it.
  const auto resizeStart = [&](double shift) {
    // An action from 40° to 100° whose start is pulled to 110° stops at 95°, which leaves the
    // shortest duration of 5; pulled below zero it stops at 0.
    const double s = std::max(
        0.0, std::min(snapActionAngle(id, start + shift), std::min(end - kMinExtent, 360.0)));
    s_.guideAngle = s;
    changed();
    // Start and duration go in as one change. Setting the start alone would shift the end along
    // with it.
    controller_.updateAction(
        id,
        [s, end](const Action& a) {
          return a.copyWith({.startAngle = s, .durationAngle = end - s});
        },
        QStringLiteral("调整起始角"));
  };
  if (mode() == ViewMode::bar) {
    const double dA = (p.x - s_.dragStart.x) / barSpan(size()) * 360;
    switch (s_.dragMode) {
      case DragMode::resize: {
        // The lower bound is applied last and therefore wins over 360: an action starting at 358°
        // is never made shorter than 5°, so its end goes to 363°.
        const double e =
            std::max(start + kMinExtent, std::min(snapActionAngle(id, end + dA), 360.0));
        s_.guideAngle = e;
        changed();
        controller_.setActionDuration(id, e - start);
        return;
      }
      case DragMode::resizeStart:
        resizeStart(dA);
        return;
      case DragMode::move: {
        controller_.setActionStart(id, start + dA);
        const BarLayout layout(project(), size());
        // Looked up again because setActionStart has just changed the project. Lane and slot are
        // compared with the current state, not with the snapshot, or the move would be repeated at
        // each update.
        const Action* now = project().actionById(id);
        const Action& current = now ? *now : *s_.dragAction;
        const qint64 lane = current.layer;
        const int slot = now ? layout.slotOf(*now) : 0;
        const LaneSlot target = layout.laneSlotAt(p.y);
        if (target.lane != lane || target.slot != slot) {
          s_.dropLane = target.lane;
          // Asked before the move, so the answer describes the layout the action is about to
          // enter. Both drop fields keep the last target until the next one or until clearDrag.
          s_.dropValid = controller_.canPlaceInLane(id, target.lane, target.slot);
          changed();
          controller_.moveActionTo(id, target.lane, target.slot);
        }
        return;
      }
      default:
        return;
    }
  }
  if (mode() != ViewMode::circular) return;
  const CircularLayout layout(project(), size());
  // Wrapping lets a drag cross the top: grabbed at 350° with the pointer at 10°, the difference of
  // -340 becomes 20. More than half a turn from the grab point counts as the shorter way round.
  const double da = wrapHalfTurn(angleOf(layout.center(), p) - s_.grabAngle);
  switch (s_.dragMode) {
    case DragMode::resize: {
      // Unlike in the bar view, the end is not held at 360° here; only the duration is limited, to
      // 5..360.
      const double e = snapActionAngle(id, end + da);
      s_.guideAngle = e;
      changed();
      controller_.setActionDuration(id, std::clamp(e - start, kMinExtent, 360.0));
      return;
    }
    case DragMode::resizeStart:
      resizeStart(da);
      return;
    case DragMode::move:
      // With Shift held the distance from the centre picks the lane and slot and the angle is left
      // alone; without it only the start changes.
      if (mods.shift) {
        const LaneSlot target = layout.laneSlotAtRadius(geom::Offset::dist(p, layout.center()));
        controller_.moveActionTo(id, target.lane, target.slot);
      } else {
        controller_.setActionStart(id, start + da);
      }
      return;
    default:
      return;
  }
}

// --- Menus ------------------------------------------------------------------------------------

void CanvasInteraction::secondaryTap(geom::Point pos) {
  const geom::Point p = toLogical(pos);
  // Looked up early because the flow view needs it at once; in the other views zones and actions
  // go first, as arrows end right at the bars.
  const std::optional<QString> key = hitDepKey(p);
  if (mode() == ViewMode::flow) {
    if (key) {
      depMenu(pos, *key);
    } else {
      const auto hit = hitAction(p, 3);
      controller_.select(hit ? std::optional<QString>(hit->id) : std::nullopt);
    }
    return;
  }
  if (mode() == ViewMode::bar) {
    const int zone = hitZoneAt(p);
    if (zone >= 0) {
      zoneMenu(pos, zone);
      return;
    }
  }
  if (const auto action = hitAction(p, 3)) {
    // Selecting first is required, not cosmetic: the duplicate entry of the menu works on the
    // selection and not on an id.
    controller_.select(action->id);
    actionMenu(pos, *action);
    return;
  }
  if (key) {
    depMenu(pos, *key);
  } else if (mode() == ViewMode::bar && project().renderLaneCount() >= 1) {
    // Reached by a secondary tap on any free spot of a row, whereas a double tap opens this menu
    // only over the lane headers.
    laneSlotMenu(pos, BarLayout(project(), size()).laneAt(p.y));
  }
}

void CanvasInteraction::actionMenu(geom::Point pos, const Action& action) {
  const std::optional<QString> value =
      dialogHost().popupMenu(context_, windowPos(pos),
                             {{"add-dep", QStringLiteral("添加依赖…")},
                              {"layer-up", QStringLiteral("上移一层")},
                              {"layer-down", QStringLiteral("下移一层")},
                              {"duplicate", QStringLiteral("复制动作")},
                              {"delete", QStringLiteral("删除动作")}});
  if (!value) return;
  const QString id = action.id;
  if (*value == "add-dep") {
    // Looked up again because the action may have been changed or deleted while the menu was open;
    // the copy made below then holds its present values for the dialog.
    const Action* now = project().actionById(id);
    if (now && !contextGone()) {
      const Action current = *now;
      dialogHost().actionDialog(context_, controller_, current, ActionDialog::addDependency);
    }
  } else if (*value == "layer-up") {
    controller_.changeLayer(id, 1);
  } else if (*value == "layer-down") {
    controller_.changeLayer(id, -1);
  } else if (*value == "duplicate") {
    controller_.duplicateSelected();
  } else if (*value == "delete") {
    controller_.deleteAction(id);
  }
}

void CanvasInteraction::zoneMenu(geom::Point pos, int index) {
  const std::optional<QString> value =
      dialogHost().popupMenu(context_, windowPos(pos),
                             {{"rename", QStringLiteral("重命名分区")},
                              {"insert", QStringLiteral("在其后插入分区")},
                              {"delete", QStringLiteral("删除此分区")},
                              {"edit-all", QStringLiteral("编辑全部…")}});
  if (!value) return;
  // Copied only after the menu has closed, so the index is checked against the zones as they are
  // now and the edit is based on them.
  QList<PhaseZone> zones = project().phaseZones;
  if (index < 0 || index >= zones.size()) return;
  if (*value == "rename") {
    renameZone(index);
  } else if (*value == "insert") {
    const PhaseZone& z = zones[index];
    // The new zone starts in the middle of the chosen one and is 30° long: 60..120 gives 90..120.
    // A middle past 360° is pulled back, so 350..390 gives 360..390. The chosen zone keeps its own
    // angles.
    const double m = std::clamp((z.startAngle + z.endAngle) / 2, 0.0, 360.0);
    PhaseZone added;
    added.name = QStringLiteral("分区 ") + QString::number(zones.size() + 1);
    added.startAngle = m;
    added.endAngle = std::clamp(m + 30, 0.0, 400.0);
    zones.insert(index + 1, added);
    controller_.setPhaseZones(zones, QStringLiteral("已插入分区"));
  } else if (*value == "delete") {
    zones.removeAt(index);
    controller_.setPhaseZones(zones, QStringLiteral("已删除分区"));
  } else if (*value == "edit-all") {
    if (!contextGone())
      dialogHost().documentDialog(context_, controller_, DocumentDialog::phaseZones);
  }
}

void CanvasInteraction::depMenu(geom::Point pos, const QString& key) {
  // Selected before the menu opens, so the route is marked while the user chooses; dismissing the
  // menu or resetting the offset leaves it selected.
  s_.selectedDep = key;
  changed();
  const std::optional<QString> value = dialogHost().popupMenu(
      context_, windowPos(pos),
      {{"reset", QStringLiteral("复位走线偏移")}, {"deselect", QStringLiteral("取消选中连线")}});
  if (!value) return;
  if (*value == "reset") {
    if (const auto ids = splitDepKey(key))
      controller_.resetDependencyOffset(ids->first, ids->second);
  } else if (*value == "deselect" && !contextGone()) {
    s_.selectedDep.reset();
    changed();
  }
}

void CanvasInteraction::laneSlotMenu(geom::Point pos, qint64 lane) {
  showLaneSlotMenu(context_, controller_, windowPos(pos), lane);
}

void CanvasInteraction::renameZone(int index) {
  // Needed before the prompt, because the current name is read from the list to fill it in.
  if (index < 0 || index >= project().phaseZones.size()) return;
  const std::optional<QString> answer =
      dialogHost().textPrompt(context_, QStringLiteral("重命名相位分区"),
                              QStringLiteral("分区名称"), project().phaseZones[index].name);
  if (!answer) return;
  const QString name = answer->trimmed();
  QList<PhaseZone> zones = project().phaseZones;
  // The zones may have changed while the dialog was open.
  if (name.isEmpty() || index >= zones.size()) return;
  // Works on the list fetched after the prompt and replaces only the name, so angles changed in
  // the meantime are kept.
  zones[index] = zones[index].copyWith({.name = name});
  controller_.setPhaseZones(zones,
                            QStringLiteral("分区已重命名为「") + name + QStringLiteral("」"));
}

}  // namespace ui
