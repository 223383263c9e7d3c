// ArchInteraction: the architecture canvas's input routing, select tool, eraser and in-place
// edit state, see arch_interaction.h.
#include "ui/arch/arch_interaction.h"

#include <QSet>
#include <Qt>
#include <algorithm>
#include <cmath>

#include "arch/arch_handles.h"
#include "arch/arch_outlines.h"
#include "arch/arch_routing.h"
#include "arch/arch_snap.h"
#include "state/app_controller.h"

namespace ui {

namespace {

// Pixels of wheel movement that zoom by the factor e.
constexpr double kWheelZoomPixels = 420;
// A pen or connect stroke takes a point only this far (world units) from its last one.
constexpr double kDraftStep = 1.1;
// A hover that moved less than this (world units) over the same thing repaints nothing.
constexpr double kHoverStep = 0.4;

bool isOpenShape(ArchShapeType t) {
  return t == ArchShapeType::line || t == ArchShapeType::polyline || t == ArchShapeType::curve;
}

// The points a line, polyline or curve is edited by: a line's two ends, else its point list.
ArchPoints editPoints(const ArchShape& s) {
  if (s.type == ArchShapeType::line && s.a && s.b) return {*s.a, *s.b};
  return s.pts;
}

// The shape with its edited points put back: a line's ends and their box, else the list and its.
ArchShape withEditPoints(const ArchShape& shape, const ArchPoints& pts) {
  ArchShape out = shape;
  if (shape.type == ArchShapeType::line && pts.size() >= 2) {
    out.a = pts[0];
    out.b = pts[1];
    out.rect = geom::Rect::fromPoints(pts[0], pts[1]);
  } else if (!pts.isEmpty()) {
    out.pts = pts;
    out.rect = ArchInteraction::_ptsBounds(pts);
  }
  return out;
}

bool nearSegment(const ArchPoints& pts, geom::Point p, double tolerance) {
  for (qsizetype i = 1; i < pts.size(); ++i) {
    if (archDistToSegment(p, pts[i - 1], pts[i]) <= tolerance) return true;
  }
  return false;
}

// Screen pixels either side of a closed shape's outline in which a press takes its edge.
constexpr double kEdgeBand = 6;

// Whether a point the shape is hit at lies on its edge rather than in its interior: lines and
// text are all edge; a closed shape's edge is the band `band` either side of its outline and the
// margin its hit test grants outside it.
bool onEdge(const ArchShape& s, geom::Point p, double band) {
  if (isOpenShape(s.type) || s.type == ArchShapeType::text) return true;
  if (s.type == ArchShapeType::ellipse || s.type == ArchShapeType::circle) {
    const geom::Point c = s.rect.center();
    const double dx = (p.x - c.x) / std::max(s.rect.width() / 2, 1.0);
    const double dy = (p.y - c.y) / std::max(s.rect.height() / 2, 1.0);
    if (dx * dx + dy * dy > 1) return true;
  } else if (!s.rect.contains(p)) {
    return true;
  }
  for (const geom::Polyline& line : archShapePath(s).flatten(0.5)) {
    const std::vector<geom::Offset>& q = line.points;
    for (std::size_t i = 0; i < q.size(); ++i) {
      if (i + 1 == q.size() && !line.closed) break;
      if (archDistToSegment(p, q[i], q[(i + 1) % q.size()]) <= band) return true;
    }
  }
  return false;
}

}  // namespace

ArchInteraction::ArchInteraction(AppController& controller)
    : controller_(controller), player_(std::make_unique<ArchInkPlayer>(controller)) {
  s_.downTime = nowMs();
  // The player follows the recognise counter and the document itself; the canvas shows what it
  // animates.
  QObject::connect(player_.get(), &ArchInkPlayer::frame, player_.get(), [this] {
    s_.conversions = player_->conversions();
    s_.nowMs = player_->nowMs();
    rebuild();
  });
}

ArchInteraction::~ArchInteraction() = default;

const ArchDoc& ArchInteraction::doc() const { return controller_.project().arch; }

double ArchInteraction::zoom() const {
  const double z = doc().zoom;
  return z > 0 && std::isfinite(z) ? z : 1.0;
}

qint64 ArchInteraction::nowMs() const { return controller_.scheduler().now().toMSecsSinceEpoch(); }

void ArchInteraction::rebuild() {
  if (onStateChanged) onStateChanged();
}

bool ArchInteraction::blocked(const QString& layerId) const {
  if (layerId.isEmpty()) return false;
  const ArchDoc& d = doc();
  return !d.isLayerVisible(layerId) || d.isLayerLocked(layerId);
}

const QList<ArchConnGeometry>& ArchInteraction::routes() const { return routeCache_.routes(doc()); }

geom::Point ArchInteraction::_toWorld(geom::Point screen) const {
  const ArchDoc& d = doc();
  const double z = zoom();
  return {(screen.x - d.panX) / z, (screen.y - d.panY) / z};
}

std::optional<geom::Point> ArchInteraction::pointerPos(qint64 id) const {
  for (const auto& [pid, pos] : s_.pointers) {
    if (pid == id) return pos;
  }
  return std::nullopt;
}

// --- Pointer routing -----------------------------------------------------------------------------

void ArchInteraction::_onPointerDown(const ArchPointerEvent& e) {
  bool known = false;
  for (auto& [id, pos] : s_.pointers) {
    if (id == e.id) {
      pos = e.pos;
      known = true;
    }
  }
  if (!known) s_.pointers.append({e.id, e.pos});

  if (s_.pointers.size() >= 2) {
    // A second finger turns whatever the first was doing into a pinch: nothing is committed,
    // and an eraser gesture ends with what it already erased.
    _cancelDrafts();
    s_.erasing = false;
    beginPinch();
    return;
  }

  s_.activePointer = e.id;
  s_.downScreen = e.pos;
  s_.downTime = nowMs();
  s_.touchHold = false;
  const geom::Point w = _toWorld(e.pos);
  const bool touch = e.kind == ArchPointerKind::touch || e.kind == ArchPointerKind::stylus;

  if (e.buttons & (kArchSecondaryButton | kArchMiddleButton)) {
    s_.panPending = true;
    s_.panStartScreen = e.pos;
    s_.panStartPan = {doc().panX, doc().panY};
    return;
  }

  switch (controller_.archTool()) {
    case ArchTool::pen:
      s_.draft = ArchPoints{w};
      rebuild();
      return;
    case ArchTool::eraser:
      s_.erasing = true;
      s_.eraseCount = 0;
      // The whole gesture undoes as one step, recorded even when nothing gets erased.
      controller_.beginArchErase();
      _eraseAt(w);
      return;
    case ArchTool::connect: {
      const std::optional<ArchShape> start = _shapeAt(w);
      s_.connStartShapeId = start ? std::optional<QString>(start->id) : std::nullopt;
      s_.draft = ArchPoints{w};
      rebuild();
      return;
    }
    case ArchTool::select:
      selectPress(w, e.pos, touch, e.ctrl);
      return;
  }
}

void ArchInteraction::beginPinch() {
  s_.pinching = true;
  const geom::Point p0 = s_.pointers[0].second;
  const geom::Point p1 = s_.pointers[1].second;
  s_.pinchStartDist = std::max(geom::Offset::dist(p0, p1), 1.0);
  s_.pinchStartZoom = zoom();
  s_.pinchStartMid = (p0 + p1) / 2;
  s_.pinchStartPan = {doc().panX, doc().panY};
  s_.activePointer.reset();
}

void ArchInteraction::pinchStep() {
  const geom::Point p0 = s_.pointers[0].second;
  const geom::Point p1 = s_.pointers[1].second;
  const double d = std::max(geom::Offset::dist(p0, p1), 1.0);
  const geom::Point mid = (p0 + p1) / 2;
  const double z =
      std::clamp(s_.pinchStartZoom * d / s_.pinchStartDist, ArchDoc::kMinZoom, ArchDoc::kMaxZoom);
  // The world point that lay under the first midpoint stays under the current one.
  const geom::Point anchor = (s_.pinchStartMid - s_.pinchStartPan) / s_.pinchStartZoom;
  const geom::Point pan = mid - anchor * z;
  controller_.archSetView(pan.x, pan.y, z);
}

void ArchInteraction::_onPointerMove(const ArchPointerEvent& e) {
  bool known = false;
  for (auto& [id, pos] : s_.pointers) {
    if (id == e.id) {
      pos = e.pos;
      known = true;
    }
  }
  if (!known) return;

  if (s_.pinching && s_.pointers.size() >= 2) {
    pinchStep();
    return;
  }
  if (s_.activePointer != e.id) return;

  const geom::Point w = _toWorld(e.pos);
  if (s_.erasing) {
    _eraseAt(w);
    return;
  }

  if (s_.panPending && s_.touchHold && !s_.marqueeActive &&
      geom::Offset::dist(e.pos, s_.downScreen) < kLongPressReach &&
      nowMs() - s_.downTime > kLongPressMs) {
    // A finger held still on an empty spot draws a marquee from where it went down.
    s_.panPending = false;
    s_.touchHold = false;
    s_.marqueeActive = true;
    s_.marqueeStart = _toWorld(s_.downScreen);
    s_.marqueeEnd = w;
    rebuild();
    return;
  }

  if (s_.draft) {
    if (s_.draft->isEmpty() || geom::Offset::dist(w, s_.draft->last()) > kDraftStep) {
      s_.draft->append(w);
      rebuild();
    }
  } else if (s_.connDrag) {
    _connDragStep(w);
  } else if (s_.resizeHandle && s_.resizeShape) {
    s_.resizeRect = _resizeFrom(*s_.resizeShape, *s_.resizeHandle, w + s_.resizeGrab);
    rebuild();
  } else if (s_.vertexPts && s_.vertexShape) {
    if (s_.vertexIndex >= 0 && s_.vertexIndex < s_.vertexPts->size()) {
      (*s_.vertexPts)[s_.vertexIndex] = doc().gridSnap ? archSnapPoint(doc(), w) : w;
    }
    rebuild();
  } else if (!s_.movingIds.isEmpty()) {
    moveStep(w);
  } else if (s_.marqueeActive) {
    s_.marqueeEnd = w;
    rebuild();
  } else if (s_.panPending) {
    // The sheet follows the pointer pixel for pixel.
    controller_.archSetView(s_.panStartPan.x + (e.pos.x - s_.panStartScreen.x),
                            s_.panStartPan.y + (e.pos.y - s_.panStartScreen.y));
  }
}

void ArchInteraction::_onPointerUp(const ArchPointerEvent& e) {
  std::optional<geom::Point> stored;
  for (qsizetype i = 0; i < s_.pointers.size(); ++i) {
    if (s_.pointers[i].first == e.id) {
      stored = s_.pointers[i].second;
      s_.pointers.removeAt(i);
      break;
    }
  }

  if (s_.pinching) {
    // A finger left over from a pinch stays without effect until it is lifted.
    if (s_.pointers.size() < 2) s_.pinching = false;
    return;
  }
  if (s_.activePointer != e.id) return;
  s_.activePointer.reset();

  const geom::Point pos = stored.value_or(e.pos);
  const bool moved = geom::Offset::dist(pos, s_.downScreen) > kMoveSlop;
  const geom::Point w = _toWorld(pos);
  if (!moved) recordTap(pos);

  if (s_.erasing) {
    s_.erasing = false;
    if (s_.eraseCount > 0) {
      controller_.setStatus(
          QStringLiteral("橡皮：已擦除 %1 项（可一次撤销回退）").arg(s_.eraseCount));
    }
    rebuild();
  } else if (s_.draft) {
    const ArchPoints points = *s_.draft;
    s_.draft.reset();
    if (controller_.archTool() == ArchTool::connect) {
      _commitConnectorTrajectory(points);
    } else {
      _commitInk(points);
    }
    rebuild();
  } else if (s_.connDrag) {
    _connDragRelease(w, moved);
  } else if (s_.resizeHandle && s_.resizeShape) {
    resizeRelease();
  } else if (s_.vertexPts && s_.vertexShape) {
    vertexRelease();
  } else if (!s_.movingIds.isEmpty()) {
    moveRelease(moved, pos);
  } else if (s_.marqueeActive) {
    marqueeRelease(moved, w, pos);
  } else if (s_.panPending) {
    s_.panPending = false;
    s_.touchHold = false;
    if (!moved) {
      controller_.selectArch(std::nullopt);
      recordTap(pos);
    }
  }
}

void ArchInteraction::recordTap(geom::Point pos) {
  s_.lastTapMs = nowMs();
  s_.lastTapPos = pos;
}

void ArchInteraction::_onScroll(geom::Point pos, double dy) {
  controller_.archZoomAt(pos, std::exp(-dy / kWheelZoomPixels));
}

bool ArchInteraction::_onKey(int key, bool repeat) {
  // A held key acts once.
  if (repeat) return false;
  switch (key) {
    case Qt::Key_F8:
      controller_.setArchOrtho(!controller_.archOrtho());
      return true;
    case Qt::Key_F10:
      controller_.setArchPolar(!controller_.archPolar());
      return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      if (controller_.archSelection().isEmpty() || s_.editId) return false;
      controller_.removeArchSelection();
      return true;
    case Qt::Key_Escape:
      _cancelDrafts();
      // An open editor keeps its object selected.
      if (!s_.editId) controller_.selectArch(std::nullopt);
      return true;
    default:
      return false;
  }
}

void ArchInteraction::hover(geom::Point pos) {
  const geom::Point w = _toWorld(pos);
  const bool over = controller_.archTool() == ArchTool::select && !s_.connDrag &&
                    _connAt(w, 10 / zoom()).has_value();
  if (over == s_.hoverConnector && s_.cursorWorld &&
      geom::Offset::dist(*s_.cursorWorld, w) <= kHoverStep) {
    return;
  }
  s_.cursorWorld = w;
  s_.hoverConnector = over;
  rebuild();
}

void ArchInteraction::leave() {
  if (!s_.cursorWorld) return;
  s_.cursorWorld.reset();
  rebuild();
}

void ArchInteraction::reset() {
  s_.pointers.clear();
  s_.activePointer.reset();
  s_.pinching = false;
  s_.erasing = false;
  s_.cursorWorld.reset();
  _cancelDrafts();
}

// --- The select tool -----------------------------------------------------------------------------

void ArchInteraction::selectPress(geom::Point w, geom::Point s, bool touch, bool ctrl) {
  const ArchDoc& d = doc();
  const double z = zoom();
  const QStringList& selection = controller_.archSelection();
  if (selection.size() == 1) {
    const QString& id = selection.first();
    if (const ArchShape* shape = d.shapeById(id)) {
      if (!isOpenShape(shape->type)) {
        // The handles answer whatever the shape's layer: they are only there while it is
        // selected.
        const double m = (touch ? 12 : 4) / z;
        const QList<geom::Rect> handles = archHandleRects(shape->rect, d.zoom);
        for (int i = 0; i < handles.size(); ++i) {
          const geom::Rect& r = handles[i];
          if (r.left - m <= w.x && w.x < r.right + m && r.top - m <= w.y && w.y < r.bottom + m) {
            s_.resizeHandle = i;
            s_.resizeShape = *shape;
            s_.resizeRect = shape->rect;
            s_.resizeGrab = archHandleAnchors(shape->rect)[i] - r.center();
            s_.moveStart = w;
            return;
          }
        }
      } else {
        const ArchPoints pts = editPoints(*shape);
        const double reach = (touch ? 20 : 10) / z;
        for (int i = 0; i < pts.size(); ++i) {
          if (geom::Offset::dist(pts[i], w) <= reach) {
            s_.vertexIndex = i;
            s_.vertexShape = *shape;
            s_.vertexPts = pts;
            rebuild();
            return;
          }
        }
      }
    } else if (const ArchConnector* c = d.connectorById(id)) {
      if (!blocked(c->layerId) && _connectorHandlePress(*c, w, touch)) return;
    }
  }

  const Hit hit = _hitTest(w, touch ? 20 / z : 0);
  const bool dbl = nowMs() - s_.lastTapMs < kDoubleTapMs &&
                   geom::Offset::dist(s, s_.lastTapPos) < kDoubleTapSlop;
  if (!hit.id) {
    if (dbl) {
      s_.lastTapMs = 0;
      newTextItem(w);
    } else if (touch) {
      // A finger on an empty spot pans, unless it is held still long enough for a marquee.
      s_.panPending = true;
      s_.panStartScreen = s;
      s_.panStartPan = {d.panX, d.panY};
      s_.touchHold = true;
    } else {
      s_.marqueeActive = true;
      s_.marqueeStart = w;
      s_.marqueeEnd = w;
      rebuild();
    }
    return;
  }
  if (dbl && hit.shape) {
    _beginTextEdit(*hit.shape);
    return;
  }
  if (dbl) {
    if (const ArchConnector* c = d.connectorById(*hit.id)) {
      _beginConnLabelEdit(*c);
      return;
    }
  }
  clickSelect(*hit.id, w, ctrl);
}

void ArchInteraction::clickSelect(const QString& id, geom::Point w, bool ctrl) {
  if (!controller_.archSelection().contains(id)) {
    controller_.selectArch(id, {.toggle = ctrl});
  } else if (ctrl) {
    controller_.selectArch(id, {.toggle = true});
  }
  // Only shapes move with the select tool; connectors follow their shapes, ink stays.
  QStringList moving;
  const ArchDoc& d = doc();
  for (const QString& sel : controller_.archSelection()) {
    if (d.shapeById(sel)) moving.append(sel);
  }
  if (!moving.isEmpty()) {
    s_.movingIds = moving;
    s_.moveDeltas.reset();
    s_.moveStart = w;
  }
  rebuild();
}

void ArchInteraction::moveStep(geom::Point w) {
  const ArchDoc& d = doc();
  geom::Offset delta = w - s_.moveStart;
  const bool ortho = controller_.archOrtho();
  const bool polar = controller_.archPolar();
  s_.guideXs.clear();
  s_.guideYs.clear();
  if (!ortho && !polar) {
    std::optional<geom::Rect> box;
    for (const QString& id : std::as_const(s_.movingIds)) {
      const ArchShape* shape = d.shapeById(id);
      if (!shape) continue;
      const geom::Rect b = shape->bounds().shift(delta);
      box = box ? box->expandToInclude(b) : b;
    }
    if (box) {
      const ArchSnapMove snap =
          archSnapMoveDelta(d, d.gridSnap, s_.movingIds, delta, *box, 6 / zoom());
      delta = snap.delta;
      if (snap.guideX) s_.guideXs.append(*snap.guideX);
      if (snap.guideY) s_.guideYs.append(*snap.guideY);
    }
  } else {
    delta = archConstrainDelta(ortho, polar, delta, controller_.archPolarDeg());
    if (ortho && d.gridSnap) {
      if (const ArchShape* first = d.shapeById(s_.movingIds.first())) {
        // Only the axis that moves follows the grid, through the first shape's corner.
        const geom::Point c = first->rect.topLeft();
        const geom::Offset q = archSnapPoint(d, c + delta) - c;
        delta = delta.y != 0 ? geom::Offset{0, q.y} : geom::Offset{q.x, 0};
      }
    }
  }
  QHash<QString, geom::Offset> deltas;
  for (const QString& id : std::as_const(s_.movingIds)) deltas.insert(id, delta);
  s_.moveDeltas = deltas;
  rebuild();
}

geom::Rect ArchInteraction::_resizeFrom(const ArchShape& s, int handle, geom::Point w) const {
  if (doc().gridSnap) w = archSnapPoint(doc(), w);
  geom::Rect r = s.rect;
  switch (handle) {
    case 0:
      r.top = w.y;
      r.left = w.x;
      break;
    case 1:
      r.top = w.y;
      break;
    case 2:
      r.top = w.y;
      r.right = w.x;
      break;
    case 3:
      r.right = w.x;
      break;
    case 4:
      r.bottom = w.y;
      r.right = w.x;
      break;
    case 5:
      r.bottom = w.y;
      break;
    case 6:
      r.bottom = w.y;
      r.left = w.x;
      break;
    case 7:
      r.left = w.x;
      break;
    default:
      break;
  }
  // Too narrow (or turned inside out): the edge at the pointer stays, the other one gives way.
  const geom::Point c = s.rect.center();
  if (r.width() < kMinSide) {
    if (w.x > c.x) {
      r.right = r.left + kMinSide;
    } else {
      r.left = r.right - kMinSide;
    }
  }
  if (r.height() < kMinSide) {
    if (w.y > c.y) {
      r.bottom = r.top + kMinSide;
    } else {
      r.top = r.bottom - kMinSide;
    }
  }
  if (s.type == ArchShapeType::circle) {
    // A circle grows and shrinks about its old centre and stays round.
    const double side = std::max(r.width(), r.height());
    return geom::Rect::fromCenter(c, side, side);
  }
  return r;
}

std::optional<ArchShape> ArchInteraction::_vertexPreview() const {
  if (!s_.vertexShape || !s_.vertexPts) return std::nullopt;
  return withEditPoints(*s_.vertexShape, *s_.vertexPts);
}

void ArchInteraction::resizeRelease() {
  const std::optional<geom::Rect> rect = s_.resizeRect;
  const ArchShape shape = *s_.resizeShape;
  s_.resizeHandle.reset();
  s_.resizeRect.reset();
  s_.resizeShape.reset();
  // Deleted or undone away while the handle was held: the release must not bring it back.
  if (rect && *rect != shape.rect && doc().shapeById(shape.id)) {
    controller_.updateArchShape(shape.copyWith({.rect = *rect}), QStringLiteral("调整大小"));
  }
  rebuild();
}

void ArchInteraction::vertexRelease() {
  const ArchPoints pts = *s_.vertexPts;
  const ArchShape shape = *s_.vertexShape;
  s_.vertexIndex = 0;
  s_.vertexShape.reset();
  s_.vertexPts.reset();
  // Recorded also when no point moved: the press on a point is an edit of its own. A shape
  // deleted or undone away while the point was held stays gone.
  if (doc().shapeById(shape.id))
    controller_.updateArchShape(withEditPoints(shape, pts), QStringLiteral("编辑折点"));
  rebuild();
}

void ArchInteraction::moveRelease(bool moved, geom::Point pos) {
  const std::optional<QHash<QString, geom::Offset>> deltas = s_.moveDeltas;
  s_.movingIds.clear();
  s_.moveDeltas.reset();
  s_.guideXs.clear();
  s_.guideYs.clear();
  if (!moved || !deltas || deltas->isEmpty()) {
    // A press that hardly moved is a click: the shape stays, the click may start a double one.
    recordTap(pos);
  } else {
    // Shapes deleted or undone away during the drag are not moved back into being.
    QHash<QString, geom::Offset> present;
    for (auto it = deltas->cbegin(); it != deltas->cend(); ++it) {
      if (doc().shapeById(it.key())) present.insert(it.key(), it.value());
    }
    if (!present.isEmpty()) controller_.moveArchShapes(present);
  }
  rebuild();
}

void ArchInteraction::marqueeRelease(bool moved, geom::Point w, geom::Point pos) {
  const std::optional<geom::Point> start = s_.marqueeStart;
  s_.marqueeActive = false;
  s_.marqueeStart.reset();
  s_.marqueeEnd.reset();
  if (!moved || !start) {
    controller_.selectArch(std::nullopt);
    recordTap(pos);
  } else {
    _applyMarquee(geom::Rect::fromPoints(*start, w));
  }
  rebuild();
}

void ArchInteraction::_applyMarquee(const geom::Rect& r) {
  const ArchDoc& d = doc();
  QStringList ids;
  for (const ArchShape& s : d.shapes) {
    if (!blocked(s.layerId) && s.bounds().overlaps(r)) ids.append(s.id);
  }
  const QList<ArchConnGeometry>& geometries = routes();
  for (qsizetype i = 0; i < d.connectors.size() && i < geometries.size(); ++i) {
    const ArchConnector& c = d.connectors[i];
    if (blocked(c.layerId) || geometries[i].points.isEmpty()) continue;
    if (_ptsBounds(geometries[i].points).overlaps(r)) ids.append(c.id);
  }
  for (const ArchStroke& k : d.strokes) {
    if (!blocked(k.layerId) && !k.pts.isEmpty() && k.bounds().overlaps(r)) ids.append(k.id);
  }
  controller_.selectArchIds(ids);
}

ArchInteraction::Hit ArchInteraction::_hitTest(geom::Point p, double tolerance) const {
  const ArchDoc& d = doc();
  // The topmost shape under the point answers when the point is on its edge; in its interior a
  // connector near enough goes first, as a connector inside a frame is picked in it.
  const ArchShape* top = nullptr;
  for (qsizetype i = d.shapes.size() - 1; i >= 0 && !top; --i) {
    if (!blocked(d.shapes[i].layerId) && d.shapes[i].hitTest(p)) top = &d.shapes[i];
  }
  if (top && onEdge(*top, p, kEdgeBand / zoom())) return {top->id, *top};
  const double t = tolerance > 0 ? tolerance : 8 / zoom() + 4;
  if (const std::optional<ArchConnector> c = _connAt(p, t)) return {c->id, std::nullopt};
  if (top) return {top->id, *top};
  for (qsizetype i = d.strokes.size() - 1; i >= 0; --i) {
    const ArchStroke& k = d.strokes[i];
    if (!blocked(k.layerId) && k.hitTest(p)) return {k.id, std::nullopt};
  }
  return {};
}

std::optional<ArchShape> ArchInteraction::_shapeAt(geom::Point p, double pad) const {
  const ArchDoc& d = doc();
  for (qsizetype i = d.shapes.size() - 1; i >= 0; --i) {
    const ArchShape& s = d.shapes[i];
    if (d.isLayerVisible(s.layerId) && s.hitTest(p, pad)) return s;
  }
  return std::nullopt;
}

std::optional<ArchConnector> ArchInteraction::_connAt(geom::Point p, double tolerance) const {
  const ArchDoc& d = doc();
  if (d.connectors.isEmpty()) return std::nullopt;
  const QList<ArchConnGeometry>& geometries = routes();
  for (qsizetype i = std::min(d.connectors.size(), geometries.size()) - 1; i >= 0; --i) {
    const ArchConnector& c = d.connectors[i];
    if (!blocked(c.layerId) && nearSegment(geometries[i].points, p, tolerance)) return c;
  }
  return std::nullopt;
}

// --- Eraser and drafts ---------------------------------------------------------------------------

void ArchInteraction::_eraseAt(geom::Point w) {
  const ArchDoc& d = doc();
  const double z = zoom();
  QStringList ids;
  QSet<QString> seen;
  const auto take = [&](const QString& id) {
    if (!seen.contains(id)) {
      seen.insert(id);
      ids.append(id);
    }
  };
  for (const ArchStroke& k : d.strokes) {
    if (!blocked(k.layerId) && k.hitTest(w, 10 / z)) take(k.id);
  }
  for (const ArchShape& s : d.shapes) {
    if (!blocked(s.layerId) && s.hitTest(w, 6 / z)) take(s.id);
  }
  if (!d.connectors.isEmpty()) {
    const QList<ArchConnGeometry>& geometries = routes();
    for (qsizetype i = 0; i < d.connectors.size() && i < geometries.size(); ++i) {
      const ArchConnector& c = d.connectors[i];
      if (!blocked(c.layerId) && nearSegment(geometries[i].points, w, 10 / z + 4)) take(c.id);
    }
  }
  if (ids.isEmpty()) return;
  s_.eraseCount += controller_.eraseArchIds(seen);
  rebuild();
}

void ArchInteraction::_cancelDrafts() {
  s_.draft.reset();
  s_.connStartShapeId.reset();
  connDrag_.reset();
  s_.connDrag.reset();
  s_.previewConnector.reset();
  s_.movingIds.clear();
  s_.moveDeltas.reset();
  s_.guideXs.clear();
  s_.guideYs.clear();
  s_.resizeHandle.reset();
  s_.resizeRect.reset();
  s_.resizeShape.reset();
  s_.vertexShape.reset();
  s_.vertexPts.reset();
  s_.panPending = false;
  s_.touchHold = false;
  s_.marqueeActive = false;
  s_.marqueeStart.reset();
  s_.marqueeEnd.reset();
  rebuild();
}

ArchCursor ArchInteraction::_mouseCursor() const {
  if (s_.connDrag) return ArchCursor::grabbing;
  const ArchTool tool = controller_.archTool();
  if (tool == ArchTool::pen) return ArchCursor::crosshair;
  if (tool == ArchTool::select && s_.hoverConnector) return ArchCursor::grab;
  return ArchCursor::arrow;
}

ArchPainterInputs ArchInteraction::painterInputs() const {
  ArchPainterInputs in;
  in.selectedIds = controller_.archSelection();
  in.conversions = s_.conversions;
  in.nowMs = s_.nowMs;
  in.draft = s_.draft;
  in.penColor = controller_.archColor();
  in.previewConnector = s_.previewConnector;
  in.guideXs = s_.guideXs;
  in.guideYs = s_.guideYs;
  in.cursorWorld = s_.cursorWorld;
  in.showRulers = controller_.archRulers();
  in.moveDeltas = s_.moveDeltas;
  if (s_.resizeHandle && s_.resizeShape) in.resizeId = s_.resizeShape->id;
  in.resizeRect = s_.resizeRect;
  if (s_.marqueeActive && s_.marqueeStart && s_.marqueeEnd) {
    in.marquee = geom::Rect::fromPoints(*s_.marqueeStart, *s_.marqueeEnd);
  }
  in.previewShape = _vertexPreview();
  return in;
}

bool ArchInteraction::showsEmptyHint() const { return doc().isEmpty() && !s_.draft; }

// --- Pen, connect tool and connector editing
// ------------------------------------------------------

void ArchInteraction::_commitInk(const ArchPoints& points) {
  player_->commitInk(points, s_.downTime);
}

void ArchInteraction::_startPlay() { player_->startPlay(); }

void ArchInteraction::stopPlay() { player_->stopPlay(); }

void ArchInteraction::_commitConnectorTrajectory(const ArchPoints& points) {
  const std::optional<ArchConnector> connector =
      archConnectorFromTrajectory(doc(), points, s_.connStartShapeId);
  s_.connStartShapeId.reset();
  if (connector) controller_.addArchConnector(*connector);
}

bool ArchInteraction::_connectorHandlePress(const ArchConnector&, geom::Point w, bool touch) {
  std::optional<ArchConnDrag> drag =
      archPickConnectorHandle(doc(), controller_.archSelection(), w, touch);
  if (!drag) return false;
  connDrag_ = std::move(drag);
  showConnDrag();
  return true;
}

void ArchInteraction::_connDragStep(geom::Point w) {
  if (!connDrag_) return;
  connDrag_ = archConnDragMove(*connDrag_, doc(), w);
  showConnDrag();
}

void ArchInteraction::_connDragRelease(geom::Point, bool) {
  const std::optional<ArchConnCommit> commit =
      connDrag_ ? archConnDragRelease(*connDrag_) : std::nullopt;
  connDrag_.reset();
  showConnDrag();
  // An end or corner pressed and let go where it was records nothing, nor does a drag that
  // leaves the connector as it is, nor one whose connector was deleted or undone away meanwhile.
  if (!commit) return;
  const ArchConnector* stored = doc().connectorById(commit->connector.id);
  if (!stored || *stored == commit->connector) return;
  controller_.updateArchConnector(commit->connector, commit->status);
}

void ArchInteraction::showConnDrag() {
  if (connDrag_) {
    s_.connDrag = connDrag_->connDrag;
    s_.previewConnector = connDrag_->previewConnector;
    s_.guideXs = connDrag_->guideXs;
    s_.guideYs = connDrag_->guideYs;
  } else {
    s_.connDrag.reset();
    s_.previewConnector.reset();
    s_.guideXs.clear();
    s_.guideYs.clear();
  }
  rebuild();
}

// --- In-place text editing -----------------------------------------------------------------------

void ArchInteraction::newTextItem(geom::Point w) {
  ArchShape item;
  item.id = archNewId(QStringLiteral("T"), doc().allIds());
  item.type = ArchShapeType::text;
  item.rect = geom::Rect::fromCenter(w, 180, 44);
  item.fill = 0;
  item.stroke = controller_.archColor();
  item.strokeWidth = 0;
  controller_.addArchShape(item);
  _beginTextEdit(item);
}

void ArchInteraction::_beginTextEdit(const ArchShape& shape) { _beginEdit(shape.id, shape.text); }

void ArchInteraction::_beginConnLabelEdit(const ArchConnector& connector) {
  _beginEdit(connector.id, connector.label);
}

void ArchInteraction::_beginEdit(const QString& id, const QString& text) {
  // Whatever an earlier editor held is dropped here, not stored: only a commit stores.
  s_.editText = text;
  s_.editId = id;
  controller_.selectArch(id);
  rebuild();
  if (onEditOpened) onEditOpened();
}

void ArchInteraction::setEditText(const QString& text) {
  if (s_.editId) s_.editText = text;
}

void ArchInteraction::_commitTextEdit() {
  if (!s_.editId || !s_.editText) return;
  const QString id = *s_.editId;
  s_.editId.reset();
  const QString t = *s_.editText;
  const ArchDoc& d = doc();
  const ArchShape* shape = d.shapeById(id);
  if (shape && shape->text != t) {
    controller_.updateArchShape(shape->copyWith({.text = t}), QStringLiteral("编辑文字"));
  } else if (const ArchConnector* c = d.connectorById(id); c && c->label != t) {
    controller_.updateArchConnector(c->copyWith({.label = t}), QStringLiteral("编辑连线标签"));
  }
  rebuild();
}

std::optional<ArchEditorBox> ArchInteraction::_textEditorOverlay() const {
  if (!s_.editId || !s_.editText) return std::nullopt;
  const ArchDoc& d = doc();
  geom::Rect world;
  if (const ArchShape* shape = d.shapeById(*s_.editId)) {
    world = shape->rect;
  } else if (const ArchConnector* c = d.connectorById(*s_.editId)) {
    world = geom::Rect::fromCenter(archConnectorGeometry(d, *c).labelPoint, 170, 34);
  } else {
    return std::nullopt;  // deleted meanwhile: the box goes, the commit will store nothing
  }
  const double z = zoom();
  ArchEditorBox box;
  box.rect =
      geom::Rect::fromLTWH(world.left * z + d.panX, world.top * z + d.panY,
                           std::max(world.width() * z, 90.0), std::max(world.height() * z, 30.0));
  box.fontSize = 12.5 * std::clamp(z, 0.8, 1.4);
  return box;
}

}  // namespace ui
