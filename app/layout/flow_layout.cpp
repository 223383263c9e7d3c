// The flowchart layout: nodes and edges from the document, ranks by longest path, lane columns,
// card placement with overlap removal, routed arrows, the phase rail and the bounds.
#include "layout/flow_layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

#include "layout/lane_slots.h"
#include "model/units.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A (lane, rank) cell or a (source id, target rank) group, as one hashable key.
struct PairKey {
  qint64 a;
  qint64 b;
  bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
  size_t operator()(const PairKey& k) const noexcept {
    quint64 h = static_cast<quint64>(k.a) * 0x9E3779B97F4A7C15ull;
    h = (h ^ static_cast<quint64>(k.b)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// Length of the common part of [a0, a1] and [b0, b1], 0 when they do not meet.
double overlapLength(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

geom::Rect unite(const geom::Rect& a, const geom::Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

}  // namespace

namespace {

// One relaxation pass over the edges in their order; whether it raised any rank. `raised`, when
// given, marks the edges that raised their target.
bool relaxPass(const std::vector<int>& from, const std::vector<int>& to, std::vector<qint64>& rank,
               std::vector<char>* raised) {
  bool changed = false;
  for (size_t e = 0; e < from.size(); ++e) {
    const qint64 next = rank[from[e]] + 1;
    qint64& target = rank[to[e]];
    if (target < next) {
      target = next;
      changed = true;
      if (raised) (*raised)[e] = 1;
    }
  }
  return changed;
}

// Whether the ranks repeat themselves, raised by `gain` (rank now − rank then), every so many
// passes from now on, given the edges that raised a rank over those passes. A pass is a chain of
// single relaxations, each of which keeps that repetition going when the edge's source gains no
// more than its target and, where the edge raised its target, gains exactly as much: a target
// then follows the same source by the same step again, and one that was not raised is not
// raised later either, its source falling behind or keeping pace.
bool repeats(const std::vector<int>& from, const std::vector<int>& to,
             const std::vector<qint64>& gain, const std::vector<char>& raised) {
  for (size_t e = 0; e < from.size(); ++e) {
    const qint64 source = gain[from[e]], target = gain[to[e]];
    if (source > target || (raised[e] && source != target)) return false;
  }
  return true;
}

}  // namespace

std::vector<qint64> flowPassRanks(const std::vector<int>& from, const std::vector<int>& to,
                                  size_t nodeCount, qint64 passes) {
  std::vector<qint64> rank(nodeCount, 0);
  // Every so many passes the ranks are noted; each pass after that asks whether the ranks since
  // repeat with a gain, trying ever longer repetitions from ever later notes. Once they do, the
  // passes left are the whole repetitions, added at once, and the few passes after them.
  std::vector<qint64> noted = rank;
  std::vector<char> raised(from.size(), 0);
  std::vector<qint64> gain(nodeCount, 0);
  qint64 notedAt = 0;
  qint64 longest = 1;  // the longest repetition tried from the present note
  for (qint64 pass = 1; pass <= passes; ++pass) {
    if (!relaxPass(from, to, rank, &raised)) return rank;
    const qint64 period = pass - notedAt;
    for (size_t v = 0; v < nodeCount; ++v) gain[v] = rank[v] - noted[v];
    if (repeats(from, to, gain, raised)) {
      const qint64 left = passes - pass;
      const qint64 whole = left / period;
      for (size_t v = 0; v < nodeCount; ++v) rank[v] += whole * gain[v];
      for (qint64 k = left % period; k > 0; --k) {
        if (!relaxPass(from, to, rank, nullptr)) break;
      }
      return rank;
    }
    if (period >= longest) {
      noted = rank;
      std::fill(raised.begin(), raised.end(), 0);
      notedAt = pass;
      longest *= 2;
    }
  }
  return rank;
}

FlowLayout::FlowLayout(const Project& project, const IdSet& criticalDeps)
    : project_(project), criticalDeps_(criticalDeps) {
  _build();
}

FlowLayout::FlowLayout(const FlowLayout& before, const Project& project)
    : project_(project),
      criticalDeps_(before.criticalDeps_),
      nodes_(before.nodes_),
      edges_(before.edges_),
      lanes_(before.lanes_),
      phaseSpans_(before.phaseSpans_),
      bounds_(before.bounds_),
      laneStarts_(before.laneStarts_),
      laneWidths_(before.laneWidths_),
      nodeOfId_(before.nodeOfId_),
      rankOfId_(before.rankOfId_),
      firstActionOfId_(before.firstActionOfId_),
      idOfNode_(before.idOfNode_),
      edgeFrom_(before.edgeFrom_),
      edgeTo_(before.edgeTo_),
      forwardGroup_(before.forwardGroup_),
      forwardGroups_(before.forwardGroups_) {
  // The cards hold their actions, whose links carry the offsets: those of the actions whose links
  // changed are brought up to date (the action nodes come first, in document order).
  qsizetype i = 0;
  for (const Action& a : project_.actions) {
    if (i >= nodes_.size()) break;
    const FlowNode& node = nodes_.at(i);
    if (node.action && node.action->deps != a.deps) nodes_[i].action = a;
    ++i;
  }
  if (project_.actions.isEmpty()) return;
  _routeEdges();
  _computeBounds();
}

void FlowLayout::_build() {
  nodes_.clear();
  edges_.clear();
  lanes_.clear();
  phaseSpans_.clear();
  routes_.clear();
  bounds_ = geom::Rect::zero();
  laneStarts_.clear();
  laneWidths_.clear();
  idNumber_.clear();
  nodeOfId_.clear();
  rankOfId_.clear();
  firstActionOfId_.clear();
  idOfNode_.clear();
  edgeFrom_.clear();
  edgeTo_.clear();
  forwardGroup_.clear();
  forwardGroups_.clear();

  // Room for every node and edge at once: a node holds its action, and moving thousands of
  // them each time the lists grow costs more than the rest of building them.
  qsizetype deps = 0;
  for (const Action& a : project_.actions) deps += a.deps.size();
  nodes_.reserve(project_.actions.size() + 2);
  edges_.reserve(deps + 2 * project_.actions.size());
  idNumber_.reserve(static_cast<size_t>(project_.actions.size()) + 2);

  _takeLanes();
  _makeActionNodes();
  if (project_.actions.isEmpty()) return;  // nothing to connect: no edges, columns or spans
  _makeDependencyEdges();
  _makeStartAndEndNodes();
  _makeStartAndEndEdges();
  _rankNodes();
  _makeLaneColumns();
  _placeNodes();
  _removeRowOverlaps();
  _widenColumns();
  _groupForwardEdges();
  _routeEdges();
  _makePhaseSpans();
  _computeBounds();
}

// --- nodes and edges -----------------------------------------------------------------------------

void FlowLayout::_addNode(FlowNode node) {
  const auto [it, added] = idNumber_.try_emplace(node.id, static_cast<int>(nodeOfId_.size()));
  if (added) {
    nodeOfId_.push_back(0);
    rankOfId_.push_back(0);
    firstActionOfId_.push_back(-1);
  }
  const int id = it->second;
  nodeOfId_[id] = static_cast<int>(nodes_.size());
  idOfNode_.push_back(id);
  nodes_.append(std::move(node));
}

void FlowLayout::_addEdge(FlowEdge edge) {
  edgeFrom_.push_back(idNumber_.at(edge.from));
  edgeTo_.push_back(idNumber_.at(edge.to));
  edges_.append(std::move(edge));
}

void FlowLayout::_takeLanes() { lanes_ = project_.renderLanes(); }

void FlowLayout::_makeActionNodes() {
  // A subtitle is the duration's time and the station's name: charts of thousands of actions
  // have few of them, each made once and shared.
  std::unordered_map<PairKey, QString, PairKeyHash> subtitles;
  const auto subtitleOf = [&](const Action& a) {
    const Station* station = project_.stationById(a.stationId);
    const auto make = [&] {
      return tfmt(project_.units, a.durationAngle / 360.0 * project_.cycle.durationMs) +
             QStringLiteral(" · ") + (station ? station->name : a.stationId);
    };
    if (station == nullptr) return make();
    const PairKey key{std::bit_cast<qint64>(a.durationAngle),
                      static_cast<qint64>(station - project_.stations.constData())};
    const auto found = subtitles.find(key);
    if (found != subtitles.end()) return found->second;
    return subtitles.emplace(key, make()).first->second;
  };
  int i = 0;
  for (const Action& a : project_.actions) {
    FlowNode node;
    node.action = a;
    node.id = a.id;
    node.lane = a.layer;
    node.title = QString::number(i + 1) + QStringLiteral(". ") + a.name;
    node.subtitle = subtitleOf(a);
    _addNode(std::move(node));
    int& first = firstActionOfId_[idOfNode_.back()];
    if (first < 0) first = i;
    ++i;
  }
}

void FlowLayout::_makeDependencyEdges() {
  for (const Action& a : project_.actions) {
    for (const Dependency& d : a.deps) {
      if (d.fromId == a.id || !idNumber_.contains(d.fromId)) continue;
      const bool critical = criticalDeps_.contains(d.fromId + QStringLiteral("->") + a.id);
      _addEdge(FlowEdge{d.fromId, a.id, d.type, d.offsetAngle, critical});
    }
  }
}

void FlowLayout::_makeStartAndEndNodes() {
  // Earliest by start, then id; latest by end, the earliest of those by the same order.
  const auto before = [](const Action& x, const Action& y) {
    return x.startAngle < y.startAngle || (x.startAngle == y.startAngle && x.id < y.id);
  };
  const Action* earliest = nullptr;
  const Action* latest = nullptr;
  double latestEnd = 0;
  for (const Action& a : project_.actions) {
    if (!earliest || before(a, *earliest)) earliest = &a;
    const double end = a.startAngle + a.durationAngle;
    if (!latest || end > latestEnd || (end == latestEnd && before(a, *latest))) {
      latest = &a;
      latestEnd = end;
    }
  }
  FlowNode start;
  start.id = kStartId;
  start.isStart = true;
  start.lane = earliest->layer;
  start.title = QStringLiteral("开始");
  FlowNode end;
  end.id = kEndId;
  end.isEnd = true;
  end.lane = latest->layer;
  end.title = QStringLiteral("结束");
  _addNode(std::move(start));
  _addNode(std::move(end));
}

void FlowLayout::_makeStartAndEndEdges() {
  std::vector<bool> isTarget(nodeOfId_.size(), false);
  std::vector<bool> isSource(nodeOfId_.size(), false);
  for (size_t e = 0; e < edgeFrom_.size(); ++e) {
    isSource[edgeFrom_[e]] = true;
    isTarget[edgeTo_[e]] = true;
  }
  for (const Action& a : project_.actions) {
    if (!isTarget[idNumber_.at(a.id)]) _addEdge(FlowEdge{kStartId, a.id, std::nullopt, 0, false});
  }
  for (const Action& a : project_.actions) {
    if (!isSource[idNumber_.at(a.id)]) _addEdge(FlowEdge{a.id, kEndId, std::nullopt, 0, false});
  }
}

// --- rows and columns ----------------------------------------------------------------------------

void FlowLayout::_rankNodes() {
  // Longest path by repeated relaxation. A dependency loop would raise its ranks forever, so the
  // passes are capped; the loop's nodes then come out in very low rows, but the build ends.
  const qint64 maxPasses = 4 * static_cast<qint64>(nodes_.size()) + 8;
  rankOfId_ = flowPassRanks(edgeFrom_, edgeTo_, rankOfId_.size(), maxPasses);
  for (qsizetype i = 0; i < nodes_.size(); ++i) nodes_[i].rank = rankOfId_[idOfNode_[i]];
}

void FlowLayout::_makeLaneColumns() {
  double x = kFirstColumnX;
  for (qsizetype k = 0; k < lanes_.size(); ++k) {
    const qint64 s = _laneSlots(k);
    const double width = s * kNodeWidth + (s - 1) * kSlotGap;
    laneStarts_.append(x);
    laneWidths_.append(width);
    x += width + kLaneGap;
  }
}

void FlowLayout::_placeNodes() {
  std::unordered_map<PairKey, int, PairKeyHash> cellSize;
  for (const FlowNode& n : nodes_) ++cellSize[{n.lane, n.rank}];
  std::unordered_map<PairKey, int, PairKeyHash> cellSeen;
  for (FlowNode& n : nodes_) {
    const PairKey cell{n.lane, n.rank};
    const int u = cellSize[cell];
    const int v = cellSeen[cell]++;
    const qsizetype k = std::max(0, _lanePosition(n.lane));
    double cx;
    double w;
    double h;
    if (n.action) {
      w = kNodeWidth;
      h = kNodeHeight;
      // Nodes sharing a cell spread symmetrically about their slot centre.
      cx = slotCenterX(k, effectiveSlot(project_, *n.action)) + (v - (u - 1) / 2.0) * kCellSpread;
    } else {
      w = kPillWidth;
      h = kPillHeight;
      cx = laneStartX(k) + laneWidth(k) / 2;
    }
    const double top = n.rank * kRowPitch + kFirstRowY + (kNodeHeight - h) / 2;
    n.rect = geom::Rect::fromLTWH(cx - w / 2, top, w, h);
  }
}

void FlowLayout::_removeRowOverlaps() {
  std::vector<int> order(static_cast<size_t>(nodes_.size()));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    const FlowNode& x = nodes_.at(a);
    const FlowNode& y = nodes_.at(b);
    if (x.rank != y.rank) return x.rank < y.rank;
    return x.rect.left < y.rect.left;
  });
  for (size_t i = 1; i < order.size(); ++i) {
    const FlowNode& prev = nodes_.at(order[i - 1]);
    FlowNode& n = nodes_[order[i]];
    if (n.rank != prev.rank) continue;
    const double least = prev.rect.right + kNodeGap;
    if (n.rect.left < least) n.rect = n.rect.translate(least - n.rect.left, 0);
  }
}

void FlowLayout::_widenColumns() {
  const size_t laneCount = static_cast<size_t>(lanes_.size());
  if (laneCount == 0) return;  // every lane is negative: the cards sit at the first column's x
  std::vector<std::vector<int>> nodesAt(laneCount);
  std::vector<double> rightmost(laneCount, -kInf);
  for (qsizetype i = 0; i < nodes_.size(); ++i) {
    const size_t k = static_cast<size_t>(std::max(0, _lanePosition(nodes_.at(i).lane)));
    nodesAt[k].push_back(static_cast<int>(i));
    rightmost[k] = std::max(rightmost[k], nodes_.at(i).rect.right);
  }
  std::vector<double> extra(laneCount, 0);
  bool any = false;
  for (size_t k = 0; k < laneCount; ++k) {
    if (nodesAt[k].empty()) continue;
    extra[k] = std::max(0.0, rightmost[k] + kColumnMargin - (laneStarts_[k] + laneWidths_[k]));
    any = any || extra[k] > 0;
  }
  if (!any) return;
  double shift = 0;
  for (size_t k = 0; k < laneCount; ++k) {
    if (shift != 0) {
      for (int i : nodesAt[k]) nodes_[i].rect = nodes_[i].rect.translate(shift, 0);
      laneStarts_[k] += shift;
    }
    laneWidths_[k] += extra[k];
    if (extra[k] > 0) {
      // The pills keep to the middle of the widened column.
      for (int i : nodesAt[k]) {
        FlowNode& n = nodes_[i];
        if (n.action) continue;
        const double left = laneStarts_[k] + laneWidths_[k] / 2 - n.rect.width() / 2;
        n.rect = n.rect.translate(left - n.rect.left, 0);
      }
    }
    shift += extra[k];
  }
}

// --- routes --------------------------------------------------------------------------------------

void FlowLayout::_groupForwardEdges() {
  std::unordered_map<PairKey, int, PairKeyHash> groupOf;
  forwardGroup_.assign(edgeFrom_.size(), -1);
  for (size_t e = 0; e < edgeFrom_.size(); ++e) {
    const qint64 targetRank = rankOfId_[edgeTo_[e]];
    if (rankOfId_[edgeFrom_[e]] >= targetRank) continue;
    const auto [it, added] = groupOf.try_emplace(PairKey{edgeFrom_[e], targetRank},
                                                 static_cast<int>(forwardGroups_.size()));
    if (added) forwardGroups_.emplace_back();
    forwardGroups_[it->second].push_back(static_cast<int>(e));
    forwardGroup_[e] = it->second;
  }
}

void FlowLayout::_routeEdges() {
  std::vector<int> routedInGroup(forwardGroups_.size(), 0);
  // The highest (top - 8) over the targets of each group.
  std::vector<double> groupHi(forwardGroups_.size(), kInf);
  for (size_t g = 0; g < forwardGroups_.size(); ++g) {
    for (int e : forwardGroups_[g]) {
      const geom::Rect& target = nodes_.at(nodeOfId_[edgeTo_[e]]).rect;
      groupHi[g] = std::min(groupHi[g], target.top - kRunAboveTarget);
    }
  }

  routes_.reserve(edges_.size());
  for (qsizetype e = 0; e < edges_.size(); ++e) {
    const FlowEdge& edge = edges_.at(e);
    double offset = 0;
    if (edge.type) {
      const int holder = firstActionOfId_[edgeTo_[e]];
      if (holder >= 0) {
        for (const Dependency& d : project_.actions.at(holder).deps) {
          if (d.fromId == edge.from) {
            offset = d.routeOffset;
            break;
          }
        }
      }
    }
    const FlowNode& source = nodes_.at(nodeOfId_[edgeFrom_[e]]);
    const FlowNode& target = nodes_.at(nodeOfId_[edgeTo_[e]]);
    const geom::Rect& sr = source.rect;
    const geom::Rect& tr = target.rect;
    const geom::Point sc = sr.center();
    const geom::Point tc = tr.center();

    FlowEdgeRoute r;
    r.edge = edge;
    if (rankOfId_[edgeFrom_[e]] >= rankOfId_[edgeTo_[e]]) {
      // Back or same row: a loop to the right of both, into the target's right side.
      const double x = std::max(sr.right, tr.right) + kLoopOutset + offset;
      r.points = {{sr.right, sc.y}, {x, sc.y}, {x, tc.y}, {tr.right, tc.y}};
      r.tip = {tr.right, tc.y};
      r.tipDir = {-1, 0};
      r.labelPos = {x + 16, (sc.y + tc.y) / 2};
      r.axis = RouteAxis::horizontal;
    } else {
      const int g = forwardGroup_[e];
      const size_t groupSize = forwardGroups_[g].size();
      const int i = routedInGroup[g]++;
      const double lo = sr.bottom + kRunBelowSource;
      const double hi = groupHi[g];
      double y;
      if (groupSize >= 2) {
        // The runs of one source into one row share that row's space evenly.
        y = lo + std::max(hi - lo, 8.0) * (i + 1) / static_cast<double>(groupSize + 1) + offset;
      } else {
        y = std::min((sr.bottom + tr.top) / 2 + offset, tr.top - kRunAboveTarget);
      }
      y = std::min(std::max(y, lo), hi);  // the limit above the target wins
      r.points = {{sc.x, sr.bottom}, {sc.x, y}, {tc.x, y}, {tc.x, tr.top}};
      r.tip = {tc.x, tr.top};
      r.tipDir = {0, 1};
      r.labelPos = {(sc.x + tc.x) / 2, y - 11};
      r.axis = RouteAxis::vertical;
    }
    routes_.append(std::move(r));
  }
}

// --- phase rail and bounds -----------------------------------------------------------------------

namespace {

// The zones that may meet an angle range, for charts with thousands of zones. Every range is
// seen as the arcs it covers on one cycle, a little widened; the zones whose arcs touch the
// range's arcs are the candidates, a superset of those with any overlap or touch, which the
// exact tests then decide in zone order as before.
class ZoneArcs {
 public:
  explicit ZoneArcs(const QList<PhaseZone>& zones) {
    // The zones that wrap or fill the cycle, for orderly() below.
    std::vector<bool> isOdd(static_cast<size_t>(zones.size()), false);
    size_t oddCount = 0;
    for (qsizetype z = 0; z < zones.size(); ++z) {
      Arc pieces[2];
      const int n = arcsOf(zones[z].startAngle, zones[z].endAngle, pieces);
      for (int k = 0; k < n; ++k)
        arcs_.push_back({pieces[k].start, pieces[k].end, static_cast<int>(z)});
      if (n > 1 || (pieces[0].start <= 0 && pieces[0].end >= 360)) {
        isOdd[static_cast<size_t>(z)] = true;
        ++oddCount;
      }
    }
    std::sort(arcs_.begin(), arcs_.end(), [](const Entry& a, const Entry& b) {
      return a.start < b.start || (a.start == b.start && a.zone < b.zone);
    });
    blockEnd_ = blockEnds(arcs_);
    // Zones listed round the cycle, as most charts list them: the zones of one arc each, by
    // start, then come in the order of the list, and the zones that wrap or fill the cycle are
    // few enough to look at one by one.
    orderly_ = oddCount <= kMostOdd;
    int last = -1;
    for (size_t i = 0; i < arcs_.size() && orderly_; ++i) {
      const Entry& arc = arcs_[i];
      if (isOdd[static_cast<size_t>(arc.zone)]) {
        oddArcs_.push_back(arc);
        continue;
      }
      orderly_ = arc.zone > last;
      last = arc.zone;
      run_.push_back(arc);
    }
    if (orderly_) {
      std::sort(oddArcs_.begin(), oddArcs_.end(),
                [](const Entry& a, const Entry& b) { return a.zone < b.zone; });
      runBlockEnd_ = blockEnds(run_);
    } else {
      run_.clear();
      oddArcs_.clear();
    }
  }

  // Whether visitInOrder() can be used.
  bool orderly() const { return orderly_; }

  // Calls visit(zone) for the zones candidates() gives, in the same ascending order, as they
  // are found, until it returns false. For orderly zones only.
  template <typename Visit>
  void visitInOrder(double start, double end, Visit&& visit) const {
    Arc pieces[2];
    const int n = arcsOf(start, end, pieces);
    Cursor cursors[2] = {cursor(pieces[0]), n > 1 ? cursor(pieces[1]) : Cursor{}};
    int next[2] = {advance(cursors[0]), n > 1 ? advance(cursors[1]) : -1};
    size_t odd = 0;
    int nextOdd = nextOddZone(odd, pieces, n);
    while (true) {
      int z = -1;
      for (const int c : {next[0], next[1], nextOdd}) {
        if (c >= 0 && (z < 0 || c < z)) z = c;
      }
      if (z < 0 || !visit(z)) return;
      for (int k = 0; k < 2; ++k) {
        if (next[k] == z) next[k] = advance(cursors[k]);
      }
      if (nextOdd == z) nextOdd = nextOddZone(odd, pieces, n);
    }
  }

  // The numbers of the zones that may meet [start, end], ascending, into `out`.
  void candidates(double start, double end, std::vector<int>& out) const {
    out.clear();
    Arc pieces[2];
    const int n = arcsOf(start, end, pieces);
    for (int k = 0; k < n; ++k) {
      const Arc q = pieces[k];
      const auto past = std::upper_bound(arcs_.begin(), arcs_.end(), q.end,
                                         [](double v, const Entry& e) { return v < e.start; });
      const size_t limit = static_cast<size_t>(past - arcs_.begin());
      for (size_t b = 0; b < limit; b += kBlock) {
        if (blockEnd_[b / kBlock] < q.start) continue;
        for (size_t i = b; i < std::min(limit, b + kBlock); ++i) {
          if (arcs_[i].end >= q.start) out.push_back(arcs_[i].zone);
        }
      }
    }
    // Zones listed around the cycle come out in order already.
    if (n > 1 || !std::is_sorted(out.begin(), out.end())) {
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
    }
  }

 private:
  struct Arc {
    double start;
    double end;
  };
  struct Entry {
    double start;
    double end;
    int zone;
  };
  static constexpr size_t kBlock = 32;
  static constexpr double kWiden = 0.01;

  // The arcs of [start, end] widened by kWiden, within [0, 360]; the whole cycle for a range of
  // a cycle or more, a reversed range or one that is not finite.
  static int arcsOf(double start, double end, Arc out[2]) {
    const double a = start - kWiden;
    const double b = end + kWiden;
    if (!std::isfinite(a) || !std::isfinite(b) || end < start) {
      out[0] = {0.0, 360.0};
      return 1;
    }
    const AnglePieces pieces = anglePieces(a, b);
    for (int i = 0; i < pieces.count; ++i) out[i] = {pieces.start[i], pieces.end[i]};
    return pieces.count;
  }

  // The arcs of run_ meeting a query arc, from the first on.
  struct Cursor {
    Arc q{0, -1};
    size_t i = 0;
    size_t limit = 0;
  };
  Cursor cursor(const Arc& q) const {
    const auto past = std::upper_bound(run_.begin(), run_.end(), q.end,
                                       [](double v, const Entry& e) { return v < e.start; });
    return Cursor{q, 0, static_cast<size_t>(past - run_.begin())};
  }
  // The zone of the next arc of run_ meeting the cursor's arc, or -1.
  int advance(Cursor& c) const {
    while (c.i < c.limit) {
      if (c.i % kBlock == 0 && runBlockEnd_[c.i / kBlock] < c.q.start) {
        c.i += kBlock;
        continue;
      }
      const Entry& arc = run_[c.i++];
      if (arc.end >= c.q.start) return arc.zone;
    }
    return -1;
  }
  // The zone of the next of oddArcs_ from `i` on that meets one of the query arcs, its other
  // arcs passed over, or -1.
  int nextOddZone(size_t& i, const Arc* q, int n) const {
    while (i < oddArcs_.size()) {
      const Entry& arc = oddArcs_[i++];
      for (int k = 0; k < n; ++k) {
        if (arc.start <= q[k].end && arc.end >= q[k].start) {
          while (i < oddArcs_.size() && oddArcs_[i].zone == arc.zone) ++i;
          return arc.zone;
        }
      }
    }
    return -1;
  }
  static std::vector<double> blockEnds(const std::vector<Entry>& arcs) {
    std::vector<double> ends;
    for (size_t b = 0; b < arcs.size(); b += kBlock) {
      double m = -kInf;
      for (size_t i = b; i < std::min(arcs.size(), b + kBlock); ++i) m = std::max(m, arcs[i].end);
      ends.push_back(m);
    }
    return ends;
  }

  static constexpr size_t kMostOdd = 64;

  std::vector<Entry> arcs_;
  std::vector<double> blockEnd_;  // the largest end of each block of kBlock arcs
  bool orderly_ = false;
  std::vector<Entry> run_;  // the arcs of the zones of one arc short of the cycle, by start and
                            // so by zone
  std::vector<double> runBlockEnd_;
  std::vector<Entry> oddArcs_;  // the arcs of the other zones, by zone
};

// The rail columns taken so far, over the rows the spans cover: a segment tree over those rows
// whose nodes keep, as bit sets of columns, the columns of spans that cover the node's rows
// whole (`full`) and of spans that meet any of them (`any`). The columns that a new span
// would share a row with are then the union of a few nodes' sets, however many columns and
// spans there are.
class RailColumns {
 public:
  explicit RailColumns(const QList<FlowPhaseSpan>& spans) {
    for (const FlowPhaseSpan& s : spans) {
      rows_.push_back(s.fromRank);
      rows_.push_back(s.toRank);
    }
    std::sort(rows_.begin(), rows_.end());
    rows_.erase(std::unique(rows_.begin(), rows_.end()), rows_.end());
    while (size_ < rows_.size()) size_ *= 2;
    full_.resize(2 * size_);
    any_.resize(2 * size_);
  }

  // The first column free over the rows from..to, which it then takes.
  int place(qint64 from, qint64 to) {
    const size_t l = index(from), r = index(to);
    sets_.clear();
    collect(1, 0, size_ - 1, l, r);
    // The union of the sets is looked at 64 words at a time, the words of one summary word.
    // A word that one of the sets fills is taken whatever the others hold; the union of the
    // others is worked out, a word at a time in order, only where no set fills the word. Where
    // many such words in a row turn out taken between them, the rest of the 64 are ORed set by
    // set in one run instead.
    for (size_t group = 0;; ++group) {
      quint64 filledByOne = 0;
      for (const Bits* bits : sets_) {
        if (group < bits->full.size()) filledByOne |= bits->full[group];
        if (filledByOne == ~quint64(0)) break;
      }
      const size_t base = group * 64;
      quint64 open = ~filledByOne;
      for (int tried = 0; open != 0 && tried < kFewWords; ++tried, open &= open - 1) {
        const size_t w = base + std::countr_zero(open);
        quint64 taken = 0;
        for (const Bits* bits : sets_) {
          if (w < bits->words.size()) taken |= bits->words[w];
        }
        if (taken != ~quint64(0)) return takeColumn(l, r, w, taken);
      }
      if (open != 0) {
        const size_t from = base + std::countr_zero(open);
        std::array<quint64, 64> taken{};
        for (const Bits* bits : sets_) {
          const size_t stop = std::min(bits->words.size(), base + 64);
          for (size_t w = from; w < stop; ++w) taken[w - base] |= bits->words[w];
        }
        for (; open != 0; open &= open - 1) {
          const int k = std::countr_zero(open);
          if (taken[k] != ~quint64(0)) return takeColumn(l, r, base + k, taken[k]);
        }
      }
      // Past the end of every set no word is taken, so this ends.
    }
  }

 private:
  struct Bits {
    std::vector<quint64> words;
    std::vector<quint64> full;  // bit w % 64 of full[w / 64]: words[w] has every column taken
  };
  static constexpr int kFewWords = 8;

  int takeColumn(size_t l, size_t r, size_t word, quint64 taken) {
    const int column = static_cast<int>(word * 64) + std::countr_one(taken);
    take(1, 0, size_ - 1, l, r, column);
    return column;
  }
  size_t index(qint64 row) const {
    return static_cast<size_t>(std::lower_bound(rows_.begin(), rows_.end(), row) - rows_.begin());
  }
  static void set(Bits& bits, int column) {
    const size_t word = static_cast<size_t>(column) / 64;
    if (bits.words.size() <= word) bits.words.resize(word + 1, 0);
    bits.words[word] |= quint64(1) << (column % 64);
    if (bits.words[word] == ~quint64(0)) {
      if (bits.full.size() <= word / 64) bits.full.resize(word / 64 + 1, 0);
      bits.full[word / 64] |= quint64(1) << (word % 64);
    }
  }
  void add(const Bits& bits) {
    if (!bits.words.empty()) sets_.push_back(&bits);
  }
  void collect(size_t node, size_t lo, size_t hi, size_t l, size_t r) {
    if (r < lo || hi < l) return;
    if (l <= lo && hi <= r) {
      add(any_[node]);  // which holds full_[node]: take() sets both there
      return;
    }
    add(full_[node]);
    const size_t mid = (lo + hi) / 2;
    collect(2 * node, lo, mid, l, r);
    collect(2 * node + 1, mid + 1, hi, l, r);
  }
  void take(size_t node, size_t lo, size_t hi, size_t l, size_t r, int column) {
    if (r < lo || hi < l) return;
    set(any_[node], column);
    if (l <= lo && hi <= r) {
      set(full_[node], column);
      return;
    }
    const size_t mid = (lo + hi) / 2;
    take(2 * node, lo, mid, l, r, column);
    take(2 * node + 1, mid + 1, hi, l, r, column);
  }

  std::vector<qint64> rows_;  // the rows spans start or end on, ascending
  size_t size_ = 1;
  std::vector<Bits> full_;
  std::vector<Bits> any_;
  std::vector<const Bits*> sets_;  // the sets whose union a new span must avoid
};

// The lowest and highest rank of the actions that overlap each of some zones, as piecesOverlap
// has it: a piece of the action's range and one of the zone's with
//   action start < zone end - tolerance  and  zone start < action end - tolerance.
// Worked out for every zone in one sweep instead of a test for each action and zone near it: the
// zones' pieces by their ends, the actions' pieces entering a tree by their ends as their starts
// pass, the tree giving the lowest and highest rank over the ends beyond a zone's start. A piece
// with a bound that is not a number overlaps nothing, as in the test.
class TouchSweep {
 public:
  void addAction(const AnglePieces& pieces, qint64 rank) {
    for (int i = 0; i < pieces.count; ++i) {
      const double end = pieces.end[i] - kPieceOverlapTolerance;
      if (std::isnan(pieces.start[i]) || std::isnan(end)) continue;
      actions_.push_back({pieces.start[i], end, rank});
    }
  }
  void addZone(const AnglePieces& pieces, int zone) {
    for (int i = 0; i < pieces.count; ++i) {
      const double end = pieces.end[i] - kPieceOverlapTolerance;
      if (std::isnan(pieces.start[i]) || std::isnan(end)) continue;
      zones_.push_back({pieces.start[i], end, zone});
    }
  }
  // Calls cover(zone, rank) with the lowest and the highest rank of each zone that overlaps an
  // action, once or more.
  template <typename Cover>
  void run(Cover&& cover) {
    if (actions_.empty() || zones_.empty()) return;
    std::sort(actions_.begin(), actions_.end(),
              [](const ActionPiece& a, const ActionPiece& b) { return a.start < b.start; });
    std::sort(zones_.begin(), zones_.end(),
              [](const ZonePiece& a, const ZonePiece& b) { return a.end < b.end; });
    // The actions' ends, largest first: a tree position for each.
    std::vector<double> ends;
    ends.reserve(actions_.size());
    for (const ActionPiece& a : actions_) ends.push_back(a.end);
    std::sort(ends.begin(), ends.end(), std::greater<>());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    const auto positionOf = [&](double end) {
      return static_cast<size_t>(
          std::lower_bound(ends.begin(), ends.end(), end, std::greater<>()) - ends.begin());
    };
    constexpr qint64 kNone = std::numeric_limits<qint64>::max();
    // Fenwick trees over the positions, of the least rank and of the least negated rank.
    std::vector<qint64> low(ends.size() + 1, kNone), negHigh(ends.size() + 1, kNone);
    size_t entered = 0;
    for (const ZonePiece& z : zones_) {
      for (; entered < actions_.size() && actions_[entered].start < z.end; ++entered) {
        const ActionPiece& a = actions_[entered];
        for (size_t k = positionOf(a.end) + 1; k <= ends.size(); k += k & (~k + 1)) {
          low[k] = std::min(low[k], a.rank);
          negHigh[k] = std::min(negHigh[k], -a.rank);
        }
      }
      // The ends beyond the zone's start are the first `count` positions.
      const size_t count = static_cast<size_t>(
          std::upper_bound(ends.begin(), ends.end(), z.start, std::greater<>()) - ends.begin());
      qint64 least = kNone, negMost = kNone;
      for (size_t k = count; k > 0; k -= k & (~k + 1)) {
        least = std::min(least, low[k]);
        negMost = std::min(negMost, negHigh[k]);
      }
      if (least == kNone) continue;
      cover(z.zone, least);
      cover(z.zone, -negMost);
    }
  }

 private:
  struct ActionPiece {
    double start;
    double end;  // less the tolerance
    qint64 rank;
  };
  struct ZonePiece {
    double start;
    double end;  // less the tolerance
    int zone;
  };
  std::vector<ActionPiece> actions_;
  std::vector<ZonePiece> zones_;
};

}  // namespace

void FlowLayout::_makePhaseSpans() {
  const QList<PhaseZone>& zones = project_.phaseZones;
  if (zones.isEmpty()) return;
  const qsizetype actionCount = project_.actions.size();  // the first nodes, one per action
  const size_t zoneCount = static_cast<size_t>(zones.size());
  const ZoneArcs arcs(zones);
  std::vector<int> near;

  // No overlap with a zone is longer than the zone, allowing for the rounding of its copies a
  // cycle away: a zone whose length cannot beat the best so far is passed over untried, and once
  // no zone can, the rest are. Where the bound is not a number, the zone is always tried.
  std::vector<double> longest(zoneCount);
  double longestOfAll = 0;
  for (size_t z = 0; z < zoneCount; ++z) {
    const PhaseZone& zone = zones[static_cast<qsizetype>(z)];
    longest[z] = zone.endAngle - zone.startAngle +
                 1e-12 * (std::abs(zone.startAngle) + std::abs(zone.endAngle) + 720);
    longestOfAll = std::isnan(longest[z]) ? kInf : std::max(longestOfAll, longest[z]);
  }

  // Each action's zone: the one it overlaps most, over the zone and its copies a cycle away.
  std::vector<int> best(static_cast<size_t>(actionCount), -1);
  for (qsizetype i = 0; i < actionCount; ++i) {
    const Action& a = *nodes_.at(i).action;
    const double s = a.startAngle;
    const double e = s + a.durationAngle;
    double bestLength = 0;
    // Whether any zone after z may still beat the best.
    const auto measure = [&](int z) {
      if (longest[z] <= bestLength + 0.001) return longestOfAll > bestLength + 0.001;
      double length = 0;
      for (double k : {-360.0, 0.0, 360.0}) {
        length =
            std::max(length, overlapLength(s, e, zones[z].startAngle + k, zones[z].endAngle + k));
      }
      if (length > bestLength + 0.001) {
        bestLength = length;
        best[i] = z;
      }
      return longestOfAll > bestLength + 0.001;
    };
    if (arcs.orderly()) {
      arcs.visitInOrder(s, e, measure);
    } else {
      arcs.candidates(s, e, near);
      for (const int z : near) {
        if (!measure(z)) break;
      }
    }
  }

  constexpr qint64 kNone = std::numeric_limits<qint64>::max();
  std::vector<qint64> from(zoneCount, kNone);
  std::vector<qint64> to(zoneCount, std::numeric_limits<qint64>::min());
  const auto cover = [&](size_t z, qint64 rank) {
    from[z] = std::min(from[z], rank);
    to[z] = std::max(to[z], rank);
  };
  for (qsizetype i = 0; i < actionCount; ++i) {
    if (best[i] >= 0) cover(static_cast<size_t>(best[i]), nodes_.at(i).rank);
  }
  std::vector<bool> hasSpan(zoneCount, false);
  bool allHaveSpans = true;
  phaseSpans_.reserve(zones.size());
  for (size_t z = 0; z < zoneCount; ++z) {
    if (from[z] > to[z]) {
      allHaveSpans = false;
      continue;
    }
    phaseSpans_.append(FlowPhaseSpan{zones[static_cast<qsizetype>(z)], from[z], to[z], 0});
    hasSpan[z] = true;
  }
  // A zone that no action prefers still shows over the actions that touch it.
  if (!allHaveSpans) {
    TouchSweep sweep;
    for (size_t z = 0; z < zoneCount; ++z) {
      if (hasSpan[z]) continue;
      const PhaseZone& zone = zones[static_cast<qsizetype>(z)];
      sweep.addZone(anglePieces(zone.startAngle, zone.endAngle), static_cast<int>(z));
    }
    for (qsizetype i = 0; i < actionCount; ++i) {
      const Action& a = *nodes_.at(i).action;
      sweep.addAction(anglePieces(a.startAngle, a.startAngle + a.durationAngle), nodes_.at(i).rank);
    }
    sweep.run([&](int z, qint64 rank) { cover(static_cast<size_t>(z), rank); });
    for (size_t z = 0; z < zoneCount; ++z) {
      if (hasSpan[z] || from[z] > to[z]) continue;
      phaseSpans_.append(FlowPhaseSpan{zones[static_cast<qsizetype>(z)], from[z], to[z], 0});
    }
  }

  // Each span takes the first rail column that no earlier span over a common row holds.
  RailColumns columns(phaseSpans_);
  for (FlowPhaseSpan& span : phaseSpans_) span.column = columns.place(span.fromRank, span.toRank);
}

void FlowLayout::_computeBounds() {
  geom::Rect b = nodes_.first().rect;
  for (const FlowNode& n : nodes_) b = unite(b, n.rect);
  for (const FlowEdgeRoute& r : routes_) {
    for (const geom::Point& p : r.points) b = unite(b, geom::Rect::fromCenter(p, 30, 30));
    b = unite(b, geom::Rect::fromCenter(r.labelPos, 70, 26));
  }
  b = b.inflate(kBoundsMargin);
  int maxColumn = 0;
  for (const FlowPhaseSpan& s : phaseSpans_) maxColumn = std::max(maxColumn, s.column);
  b.left = std::min(b.left, kRailLeft);
  b.right = std::max(b.right, 72 + kRailColumnWidth * maxColumn);
  bounds_ = b;
}

// --- queries -------------------------------------------------------------------------------------

int FlowLayout::_lanePosition(qint64 lane) const {
  const auto it = std::lower_bound(lanes_.cbegin(), lanes_.cend(), lane);
  return it != lanes_.cend() && *it == lane ? static_cast<int>(it - lanes_.cbegin()) : -1;
}

qint64 FlowLayout::_laneSlots(qsizetype position) const {
  return position >= 0 && position < lanes_.size() ? project_.slotsOf(lanes_.at(position)) : 1;
}

double FlowLayout::laneStartX(qsizetype position) const {
  if (position >= 0 && position < laneStarts_.size()) return laneStarts_.at(position);
  double x = kFirstColumnX;
  const qsizetype below = std::min(position, lanes_.size());
  for (qsizetype i = 0; i < below; ++i) x += laneWidth(i) + kLaneGap;
  return x;
}

double FlowLayout::laneWidth(qsizetype position) const {
  if (position >= 0 && position < laneWidths_.size()) return laneWidths_.at(position);
  if (position < 0 || position >= lanes_.size()) return kNodeWidth;
  const qint64 s = _laneSlots(position);
  return s * kNodeWidth + (s - 1) * kSlotGap;
}

double FlowLayout::slotCenterX(qsizetype position, qint64 slot) const {
  const qint64 s = _laneSlots(position);
  return laneStartX(position) + std::clamp<qint64>(slot, 0, s - 1) * kSlotPitch + kNodeWidth / 2;
}

bool FlowLayout::builtFrom(const Project& p, const IdSet& criticalDeps) const {
  // Lists shared with the document the layout was built from compare at once.
  return p.actions == project_.actions && p.stations == project_.stations &&
         p.units == project_.units && p.cycle == project_.cycle &&
         p.phaseZones == project_.phaseZones && p.keepEmptyLanes == project_.keepEmptyLanes &&
         p.minLaneCount == project_.minLaneCount && p.laneSlots == project_.laneSlots &&
         criticalDeps == criticalDeps_;
}

bool FlowLayout::reroutes(const Project& p, const IdSet& criticalDeps) const {
  const auto sameButRoutes = [](const Action& x, const Action& y) {
    if (x.deps.size() != y.deps.size()) return false;
    for (qsizetype k = 0; k < x.deps.size(); ++k) {
      if (x.deps.at(k).copyWith({.routeOffset = y.deps.at(k).routeOffset}) != y.deps.at(k)) {
        return false;
      }
    }
    return x.copyWith({.deps = y.deps}) == y;
  };
  return p.actions.sameInUnsharedChunks(project_.actions, sameButRoutes,
                                        std::max<qsizetype>(4, p.actions.chunkCount() / 8)) &&
         p.stations == project_.stations && p.units == project_.units &&
         p.cycle == project_.cycle && p.phaseZones == project_.phaseZones &&
         p.keepEmptyLanes == project_.keepEmptyLanes && p.minLaneCount == project_.minLaneCount &&
         p.laneSlots == project_.laneSlots && criticalDeps == criticalDeps_;
}

const Action* FlowLayout::hitTest(geom::Point point) const {
  for (const FlowNode& n : nodes_) {
    if (n.action && n.rect.contains(point)) return &*n.action;
  }
  return nullptr;
}
