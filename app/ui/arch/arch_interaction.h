// ArchInteraction: the architecture canvas's input without widgets: view transform, routing by
// tool, pan and pinch, eraser, select tool and in-place edit state; fed by the widget or tests.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "arch/arch_connect.h"
#include "arch/arch_ink.h"
#include "arch/arch_models.h"
#include "arch/arch_route_cache.h"
#include "geom/offset.h"
#include "geom/rect.h"
#include "render/arch_painter.h"
#include "state/arch_ink_player.h"

class AppController;

namespace ui {

// What kind of device a pointer belongs to; touch and stylus take the wider touch tolerances.
enum class ArchPointerKind { mouse, touch, stylus, invertedStylus };

// Button flags of a pointer, as the canvas's routing tests them.
inline constexpr int kArchPrimaryButton = 0x01;
inline constexpr int kArchSecondaryButton = 0x02;
inline constexpr int kArchMiddleButton = 0x04;

// One pointer event in canvas pixels (screen points, before the view transform).
struct ArchPointerEvent {
  qint64 id = 0;
  geom::Point pos;
  ArchPointerKind kind = ArchPointerKind::mouse;
  int buttons = kArchPrimaryButton;  // the buttons held at a press
  bool ctrl = false;                 // Control held at a press
};

enum class ArchCursor { arrow, crosshair, grab, grabbing };

// The canvas's transient state; it lives as long as the canvas and is never saved. World points
// are millimetres of the sheet, screen points canvas pixels.
struct ArchViewState {
  // Every pointer that is down, in the order they went down, with its last known position.
  QList<std::pair<qint64, geom::Point>> pointers;
  std::optional<qint64> activePointer;
  geom::Point downScreen;
  qint64 downTime = 0;  // ms on the controller's clock
  bool panPending = false;
  bool touchHold = false;  // the armed pan came from a touch and may still become a marquee
  geom::Point panStartScreen;
  geom::Point panStartPan;
  bool pinching = false;
  double pinchStartDist = 1;
  double pinchStartZoom = 1;
  geom::Point pinchStartMid;
  geom::Point pinchStartPan;
  std::optional<ArchPoints> draft;  // the pen or connector stroke being drawn, world points
  QStringList movingIds;
  std::optional<QHash<QString, geom::Offset>> moveDeltas;
  geom::Point moveStart;
  QList<double> guideXs;
  QList<double> guideYs;
  std::optional<int> resizeHandle;  // 0..7 in the order of archHandleRects
  std::optional<ArchShape> resizeShape;
  std::optional<geom::Rect> resizeRect;
  // From the handle's square to the point of the shape it resizes by: handles outside a small
  // shape drag its sides as though pressed on them.
  geom::Offset resizeGrab;
  std::optional<ArchShape> vertexShape;
  std::optional<ArchPoints> vertexPts;
  int vertexIndex = 0;
  bool marqueeActive = false;
  std::optional<geom::Point> marqueeStart;
  std::optional<geom::Point> marqueeEnd;
  std::optional<geom::Point> cursorWorld;
  bool hoverConnector = false;
  qint64 lastTapMs = 0;
  geom::Point lastTapPos;
  bool erasing = false;
  qint64 eraseCount = 0;

  // Connector drawing and editing: the shape a connect stroke started on, the connector being
  // dragged by a handle and the route shown for it meanwhile.
  std::optional<QString> connStartShapeId;
  std::optional<ArchConnector> connDrag;
  std::optional<ArchConnector> previewConnector;

  // The in-place text editor: the object edited and the text typed so far.
  std::optional<QString> editId;
  std::optional<QString> editText;

  // Ink-to-shape conversions being animated, and the clock they are drawn at.
  QList<ArchConversion> conversions;
  double nowMs = 0;
};

// The in-place editor's box on the canvas and the size of its text.
struct ArchEditorBox {
  geom::Rect rect;  // canvas pixels
  double fontSize = 12.5;
};

// Reads the controller's current values on every use and changes the document only through its
// operations. Hit tests, drafts and edits work in world points; only the pan, the pinch, the tap
// positions and the 6-pixel move test work in screen points.
class ArchInteraction {
 public:
  // A release further than this from its press has moved (screen pixels).
  static constexpr double kMoveSlop = 6;
  // A double click: a press this soon and this close after the last tap.
  static constexpr qint64 kDoubleTapMs = 400;
  static constexpr double kDoubleTapSlop = 28;
  // A touch long press: held longer than this within less than the reach.
  static constexpr qint64 kLongPressMs = 360;
  static constexpr double kLongPressReach = 10;
  // The smallest side a resize leaves a shape with (world units).
  static constexpr double kMinSide = 24;

  explicit ArchInteraction(AppController& controller);
  ~ArchInteraction();
  ArchInteraction(const ArchInteraction&) = delete;
  ArchInteraction& operator=(const ArchInteraction&) = delete;

  const ArchViewState& state() const { return s_; }
  AppController& controller() const { return controller_; }

  // Called after every change of the state that shows (the canvas repaints and places the
  // editor), and when an edit opens and its editor wants the keyboard.
  std::function<void()> onStateChanged;
  std::function<void()> onEditOpened;

  // --- Input routing.
  void _onPointerDown(const ArchPointerEvent& e);
  void _onPointerMove(const ArchPointerEvent& e);
  // A release; a cancelled pointer comes here too and commits its gesture the same way.
  void _onPointerUp(const ArchPointerEvent& e);
  // dy in pixels, positive when scrolling down.
  void _onScroll(geom::Point pos, double dy);
  // A key going down (Qt::Key); returns whether the canvas took it. Repeats are never taken.
  bool _onKey(int key, bool repeat);
  // The mouse moving with no button down, and leaving the canvas.
  void hover(geom::Point pos);
  void leave();
  // Drops every gesture, pointer and pinch without committing anything (the canvas is hidden).
  void reset();

  // --- View, hit tests and what the painter is given.
  geom::Point _toWorld(geom::Point screen) const;
  struct Hit {
    std::optional<QString> id;
    std::optional<ArchShape> shape;  // set when the hit is a shape
  };
  // The topmost object under a world point: a shape where its edge is hit, then connectors, then
  // a shape where its interior is, then ink. A tolerance that is not positive means the mouse's
  // 8 / zoom + 4 for connectors.
  Hit _hitTest(geom::Point p, double tolerance) const;
  // The topmost shape on a visible layer under the point (locks are not looked at).
  std::optional<ArchShape> _shapeAt(geom::Point p, double pad = 6) const;
  // The topmost connector on an open layer with a segment within the tolerance.
  std::optional<ArchConnector> _connAt(geom::Point p, double tolerance) const;
  // Selects what the rectangle overlaps (strictly): shapes, then connectors, then ink.
  void _applyMarquee(const geom::Rect& r);
  // The rectangle a resize handle gives at a world point, from the shape as it was at the press.
  geom::Rect _resizeFrom(const ArchShape& s, int handle, geom::Point w) const;
  // The shape whose point is being dragged, with its current points.
  std::optional<ArchShape> _vertexPreview() const;
  void _eraseAt(geom::Point w);
  void _cancelDrafts();
  ArchCursor _mouseCursor() const;
  // Everything the painter takes besides the document and the colours, for this frame.
  ArchPainterInputs painterInputs() const;
  // Whether the empty-sheet hint shows.
  bool showsEmptyHint() const;
  // The smallest rectangle holding the points (seeded with the first one).
  static geom::Rect _ptsBounds(const ArchPoints& points) { return arch::_ptsBounds(points); }

  // --- In-place text editing.
  void _beginTextEdit(const ArchShape& shape);
  void _beginConnLabelEdit(const ArchConnector& connector);
  void _beginEdit(const QString& id, const QString& text);
  // The editor's text as typed so far.
  void setEditText(const QString& text);
  // Stores the typed text as one step when it changed, and closes the editor; a second call
  // does nothing.
  void _commitTextEdit();
  // The editor's box over the edited object, or none when no edit is open or the object is
  // gone.
  std::optional<ArchEditorBox> _textEditorOverlay() const;
  bool editing() const { return s_.editId.has_value(); }

  // --- Pen and connect tools, recognition and connector editing.
  // A finished pen stroke: dropped, kept as ink or recognised (a conversion starts).
  void _commitInk(const ArchPoints& points);
  // A finished connect stroke, from connStartShapeId: a new connector, or nothing.
  void _commitConnectorTrajectory(const ArchPoints& points);
  // A press of the select tool on the only selected connector (on an open layer): whether it
  // started a drag of one of its ends, corners or segments.
  bool _connectorHandlePress(const ArchConnector& connector, geom::Point w, bool touch);
  // The moves and the release of a connector drag (connDrag set).
  void _connDragStep(geom::Point w);
  void _connDragRelease(geom::Point w, bool moved);
  // Converts the document's ink one stroke after the other (the recognise command).
  void _startPlay();
  // The recognition memories, running conversions and batch run behind the pen.
  const ArchInkPlayer& inkPlayer() const { return *player_; }
  // The canvas went out of sight: a batch run stops where it is.
  void stopPlay();

 protected:
  ArchViewState& mutableState() { return s_; }
  const ArchDoc& doc() const;
  double zoom() const;  // the document's zoom, 1 when it is not a positive number
  qint64 nowMs() const;
  void rebuild();
  // Whether an item on this layer is invisible to the tools (hidden or locked).
  bool blocked(const QString& layerId) const;
  // The routes of the document's connectors, in document order.
  const QList<ArchConnGeometry>& routes() const;

 private:
  void selectPress(geom::Point w, geom::Point s, bool touch, bool ctrl);
  void clickSelect(const QString& id, geom::Point w, bool ctrl);
  void moveStep(geom::Point w);
  void resizeRelease();
  void vertexRelease();
  void moveRelease(bool moved, geom::Point pos);
  void marqueeRelease(bool moved, geom::Point w, geom::Point pos);
  void recordTap(geom::Point pos);
  void beginPinch();
  void pinchStep();
  void newTextItem(geom::Point w);
  std::optional<geom::Point> pointerPos(qint64 id) const;

  void showConnDrag();

  AppController& controller_;
  ArchViewState s_;
  mutable ArchRouteCache routeCache_;
  std::unique_ptr<ArchInkPlayer> player_;
  // The connector drag in progress, of which the state shows the connector and its preview.
  std::optional<ArchConnDrag> connDrag_;
};

}  // namespace ui
