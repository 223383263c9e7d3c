// Connector drawing and editing as geometry: the connector a hand-drawn path makes, the handle a
// press picks on the selected connector, and end, corner and segment drags with their snapping.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "arch/arch_models.h"

// Distances the editor gives in screen pixels are divided by this zoom; a zoom that is not a
// positive number counts as 1.
double archEditorZoom(const ArchDoc& doc);

// The top-most shape (the last in the list) on a visible layer whose hit test with `pad` holds
// the point; locks are not looked at. Null when there is none.
const ArchShape* archShapeAt(const ArchDoc& doc, geom::Point p, double pad = 6);

// The new connector a path drawn with the connect tool makes, or nothing for a path too short,
// or whose ends come out less than 12 apart. `startShapeId` is the shape under the press (it
// wins over whatever lies under the first point); ends on a shape attach to its outline, free
// ends follow the grid. The id is new, the layer is left to the controller.
std::optional<ArchConnector> archConnectorFromTrajectory(
    const ArchDoc& doc, const ArchPoints& path, const std::optional<QString>& startShapeId);

enum class ArchConnDragMode { endpoint, corner, segment };

// One drag of a connector's end, corner or segment, from the press to the release.
struct ArchConnDrag {
  // The connector as it was at the press; for a corner or segment drag with its bend points
  // made explicit. Every move starts again from it.
  ArchConnector connDrag;
  // What a release would commit now; none until an end or corner drag has moved.
  std::optional<ArchConnector> previewConnector;
  ArchConnDragMode mode = ArchConnDragMode::corner;
  int connEndIndex = 0;     // endpoint: 0 the start end, any other value the end end
  int connCornerIndex = 0;  // corner: the index in connDrag's mids
  // segment: 'x' when the segment moves left and right, 'y' when it moves up and down.
  std::optional<char> connSegAxis;
  std::optional<double> connSegCoord;
  std::optional<QString> connAttachId;  // endpoint: the shape the end is attached to now
  QList<double> guideXs;
  QList<double> guideYs;
};

// A press with the select tool on the single selected connector (on a visible, unlocked layer):
// an end, a corner or a segment of its route within the tolerance starts a drag. Touch presses
// get wider tolerances. None: the press goes on to the select tool's hit test.
std::optional<ArchConnDrag> archPickConnectorHandle(const ArchDoc& doc,
                                                    const QStringList& selection, geom::Point press,
                                                    bool touch);

ArchConnDrag archBeginConnDrag(const ArchConnector& connector, ArchConnDragMode mode);
// A segment drag: the route gets explicit bend points so that the pressed segment can move
// across its direction; a straight or single-elbow route gets a new middle segment there.
ArchConnDrag archBeginConnSegmentDrag(const ArchConnector& connector,
                                      const ArchConnGeometry& geometry, geom::Point press,
                                      int segment, bool fromAttached, bool toAttached);

// The drag after a pointer move to the world point m.
ArchConnDrag archConnDragMove(const ArchConnDrag& drag, const ArchDoc& doc, geom::Point m);

// What the release records: the connector and the status of its undo step; none when an end or
// corner was pressed and released without moving.
struct ArchConnCommit {
  ArchConnector connector;
  QString status;
};
std::optional<ArchConnCommit> archConnDragRelease(const ArchConnDrag& drag);

namespace arch {

// The snapped point of a connector drag and the guides it snapped to (at most one each way).
struct ConnSnap {
  std::optional<double> guideX;
  std::optional<double> guideY;
  double x = 0;
  double y = 0;

  bool operator==(const ConnSnap&) const = default;
};
// Each axis snaps to the nearest alignment candidate within 6 screen pixels (the first of
// equals), else to the grid; an axis left out keeps the pointer's coordinate.
ConnSnap _snapConnCoord(const ArchDoc& doc, geom::Point p, const ArchConnector& connector,
                        bool onlyX = false, bool onlyY = false);
// The coordinates a dragged point of `connector` aligns to on one axis, in order: the edges and
// centres of the shapes on visible layers, the route points of every other connector, its own
// bend points, the sheet's centre. Produced one by one; the visitor returns false to stop.
void _alignCandidates(const ArchDoc& doc, const ArchConnector& connector, bool wantX,
                      const std::function<bool(double)>& visit);

}  // namespace arch
