// FlowLayout: the flowchart view's geometry. One card per action in rows by longest path from
// a start pill, columns by lane and slot, routed arrows, the phase-zone rail and the bounds.
#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <unordered_map>
#include <vector>

#include "geom/offset.h"
#include "geom/rect.h"
#include "layout/dep_routes.h"
#include "model/models.h"
#include "util/id_set.h"

struct FlowNode {
  std::optional<Action> action;  // none for the start and end pills
  QString id;                    // the action's id, or kStartId / kEndId
  bool isStart = false;
  bool isEnd = false;
  qint64 lane = 0;
  qint64 rank = 0;  // the row
  geom::Rect rect;
  QString title;
  QString subtitle;
};

struct FlowEdge {
  QString from;  // node ids
  QString to;
  std::optional<DepType> type;  // none for start and end edges
  double offsetAngle = 0;       // the dependency's lag in degrees
  bool critical = false;
};

struct FlowEdgeRoute {
  FlowEdge edge;
  std::vector<geom::Point> points;  // the polyline, ending at the tip
  geom::Point tip;
  geom::Offset tipDir;  // (0, 1) into a lower row, (-1, 0) for a loop back
  geom::Point labelPos;
  RouteAxis axis = RouteAxis::vertical;

  QString key() const { return edge.from + QStringLiteral("->") + edge.to; }
};

struct FlowPhaseSpan {
  PhaseZone zone;
  qint64 fromRank = 0;  // first and last row covered, inclusive
  qint64 toRank = 0;
  int column = 0;  // the rail column
};

// The ranks of the flowchart's rows: `passes` passes over the edges in their order, each raising
// an edge's target to its source's rank + 1 where that is more, stopping after a pass that
// changes nothing. Ranks by node number, the edges given by the numbers of their ends. Where a
// dependency loop keeps the ranks growing until the last pass, they are worked out without
// running every pass, to the same values.
std::vector<qint64> flowPassRanks(const std::vector<int>& from, const std::vector<int>& to,
                                  size_t nodeCount, qint64 passes);

// Built in full by the constructor and read-only afterwards; it does not depend on the view
// size. Lengths are chart pixels before zoom and pan.
class FlowLayout {
 public:
  static inline const QString kStartId = QStringLiteral("__flow_start__");
  static inline const QString kEndId = QStringLiteral("__flow_end__");

  static constexpr double kNodeWidth = 216;
  static constexpr double kNodeHeight = 58;
  static constexpr double kPillWidth = 116;
  static constexpr double kPillHeight = 46;
  static constexpr double kSlotGap = 26;
  static constexpr double kSlotPitch = kNodeWidth + kSlotGap;
  static constexpr double kLaneGap = 64;
  static constexpr double kFirstColumnX = 150;
  static constexpr double kRowPitch = 106;
  static constexpr double kFirstRowY = 92;
  static constexpr double kCellSpread = 0.62 * kNodeWidth;  // between nodes sharing a cell
  static constexpr double kNodeGap = 10;                    // least gap between nodes of a row
  static constexpr double kColumnMargin = 26;               // beyond a column's rightmost node
  static constexpr double kRunBelowSource = 10;
  static constexpr double kRunAboveTarget = 8;
  static constexpr double kLoopOutset = 22;
  static constexpr double kBoundsMargin = 64;
  static constexpr double kRailLeft = 14;
  static constexpr double kRailColumnWidth = 24;

  explicit FlowLayout(const Project& project, const IdSet& criticalDeps = {});
  // The layout of `project`, which differs from the document `before` was built from in the
  // dependencies' route offsets alone (see reroutes()): `before`'s rows, columns and cards, the
  // arrows routed again. The same as building it afresh, at a fraction of the cost: dragging a
  // route is the one edit the flowchart view makes.
  FlowLayout(const FlowLayout& before, const Project& project);

  const Project& project() const { return project_; }
  const IdSet& criticalDeps() const { return criticalDeps_; }
  // The action nodes in document order, then the start node, then the end node.
  const QList<FlowNode>& nodes() const { return nodes_; }
  // Dependency edges, then start edges, then end edges.
  const QList<FlowEdge>& edges() const { return edges_; }
  const QList<qint64>& lanes() const { return lanes_; }
  const QList<FlowPhaseSpan>& phaseSpans() const { return phaseSpans_; }
  // One per edge, in edge order.
  const QList<FlowEdgeRoute>& routes() const { return routes_; }
  // Everything drawn; (0, 0, 0, 0) without actions.
  geom::Rect bounds() const { return bounds_; }
  // Left x and width of each lane column, by lane position.
  const QList<double>& laneStarts() const { return laneStarts_; }
  const QList<double>& laneWidths() const { return laneWidths_; }

  double laneStartX(qsizetype position) const;
  double laneWidth(qsizetype position) const;
  double slotCenterX(qsizetype position, qint64 slot) const;

  // Whether this is the layout the document and critical set give: the parts of the document
  // it is made of (actions, stations, units, cycle, phase zones, lanes and slots) and the
  // critical set are the same as the ones it was built from. The selection, the view and the
  // rest of the document do not count.
  bool builtFrom(const Project& project, const IdSet& criticalDeps) const;
  // Whether the document and critical set differ from those the layout was built from in
  // nothing but route offsets, so that the layout-and-reroute constructor gives their layout.
  // False where that is not certain.
  bool reroutes(const Project& project, const IdSet& criticalDeps) const;

  // The action of the first action node whose card holds the point; the pills are never hit.
  // Null for none; the pointer lives as long as this layout.
  const Action* hitTest(geom::Point point) const;

  // Builds everything from the document and the critical set; the constructor runs it, and
  // running it again gives the same layout.
  void _build();

 private:
  // The steps of _build, in their order.
  void _takeLanes();
  void _makeActionNodes();
  void _makeDependencyEdges();
  void _makeStartAndEndNodes();
  void _makeStartAndEndEdges();
  void _rankNodes();
  void _makeLaneColumns();
  void _placeNodes();
  void _removeRowOverlaps();
  void _widenColumns();
  void _groupForwardEdges();
  void _routeEdges();
  void _makePhaseSpans();
  void _computeBounds();

  // Registers a node under its id (a later node with the id takes the id over).
  void _addNode(FlowNode node);
  void _addEdge(FlowEdge edge);
  int _lanePosition(qint64 lane) const;  // -1 when the lane is not drawn
  qint64 _laneSlots(qsizetype position) const;

  Project project_;
  IdSet criticalDeps_;
  QList<FlowNode> nodes_;
  QList<FlowEdge> edges_;
  QList<qint64> lanes_;
  QList<FlowPhaseSpan> phaseSpans_;
  QList<FlowEdgeRoute> routes_;
  geom::Rect bounds_;
  QList<double> laneStarts_;
  QList<double> laneWidths_;

  // Working state of the build. Ids are numbered densely so that the rank passes, which may run
  // thousands of times over the edges, work on plain arrays.
  std::unordered_map<QString, int, IdHash> idNumber_;
  std::vector<int> nodeOfId_;         // by id number: the node that holds the id
  std::vector<qint64> rankOfId_;      // by id number
  std::vector<int> firstActionOfId_;  // by id number: document index of its first action, or -1
  std::vector<int> idOfNode_;         // by node index
  std::vector<int> edgeFrom_;         // by edge index: id numbers of the ends
  std::vector<int> edgeTo_;
  std::vector<int> forwardGroup_;                // by edge index: its group, or -1
  std::vector<std::vector<int>> forwardGroups_;  // edge indexes of each group, in edge order
};
