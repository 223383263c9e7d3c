// Connector routing: attachment on shape borders, slot spreading along a side, stubs and
// elbows, orthogonalisation into exact horizontal and vertical segments, corners and labels.
#include "arch/arch_routing.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

using geom::Offset;
using geom::Path;
using geom::Point;
using geom::Rect;

namespace {

// The length of the stub with which a route leaves and enters a shape perpendicular to its side.
constexpr double kStub = 14;
// Segments shorter than this are folded into their neighbours where the route allows it.
constexpr double kMinSegment = 2;
// A bend of the input within this of the previous point's horizontal or vertical is projected.
constexpr double kJog = 6;

bool isRound(const ArchShape& s) {
  return s.type == ArchShapeType::ellipse || s.type == ArchShapeType::circle;
}

bool isFinite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool isHorizontalSide(ArchConnSide side) {
  return side == ArchConnSide::top || side == ArchConnSide::bottom;
}

// The edge of the box nearest to p by the four edge distances; ties go to left, right, top,
// bottom in that order.
ArchConnSide nearestEdge(const Rect& r, Point p) {
  const double d[4] = {std::abs(p.x - r.left), std::abs(r.right - p.x), std::abs(p.y - r.top),
                       std::abs(r.bottom - p.y)};
  static constexpr ArchConnSide kSides[4] = {ArchConnSide::left, ArchConnSide::right,
                                             ArchConnSide::top, ArchConnSide::bottom};
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (d[i] < d[best]) best = i;
  return kSides[best];
}

// Where an end on a round shape sits: the middle of that side of its box.
Point sideMiddle(const Rect& r, ArchConnSide side) {
  const Point c = r.center();
  switch (side) {
    case ArchConnSide::top:
      return {c.x, r.top};
    case ArchConnSide::bottom:
      return {c.x, r.bottom};
    case ArchConnSide::left:
      return {r.left, c.y};
    case ArchConnSide::right:
      return {r.right, c.y};
  }
  return c;
}

// The i-th of n slots along a side of the box. The margin keeps ends off the corners; the
// usable length is never more than the side itself, so even a box narrower than 2 keeps all
// its ends on its border.
Point slotPoint(const Rect& r, ArchConnSide side, qsizetype i, qsizetype n) {
  const bool horizontal = isHorizontalSide(side);
  const double lo = horizontal ? r.left : r.top;
  const double length = horizontal ? r.width() : r.height();
  double margin = std::min(0.18 * length, 24.0);
  if (length - 2 * margin < 24) margin = std::max(0.1 * length, 0.0);
  const double usable = std::max(length - 2 * margin, 0.0);
  const double s = lo + margin + (static_cast<double>(i) + 0.5) * usable / static_cast<double>(n);
  switch (side) {
    case ArchConnSide::top:
      return {s, r.top};
    case ArchConnSide::bottom:
      return {s, r.bottom};
    case ArchConnSide::left:
      return {r.left, s};
    case ArchConnSide::right:
      return {r.right, s};
  }
  return {s, r.top};
}

QString endTag(const ArchConnector& c, bool isStart) {
  return c.id + (isStart ? QStringLiteral("#f") : QStringLiteral("#t"));
}

// One end in a side's slot list: ordered by the other end's position along the side, then by tag.
struct SlotEntry {
  double key = 0;
  QString tag;
};

bool slotLess(const SlotEntry& a, const SlotEntry& b) {
  if (a.key != b.key) return a.key < b.key;
  return a.tag < b.tag;
}

// What decides an end's slot: its side of `shape` (the shape routed against) and its key.
struct EndPlacement {
  ArchConnSide side;
  double key;
};

EndPlacement placeEnd(const ArchShape& shape, Point stored, Point otherRef) {
  const ArchConnSide side =
      arch::_connSideOfPoint(shape, arch::_naturalAttach(shape, stored, otherRef));
  return {side, isHorizontalSide(side) ? otherRef.x : otherRef.y};
}

Point refPoint(const ArchShape* shape, Point stored) {
  return shape ? shape->rect.center() : stored;
}

// ---- orthogonalisation ------------------------------------------------------------------------

struct RoutePins {
  qsizetype exact = -1;       // an inner input point to keep exactly (the entry stub's start)
  bool holdFirstLeg = false;  // the point after the first may not move (an exit stub)
  bool holdLastLeg = false;   // the point before the last may not move (an entry stub)
};

bool sameAxis(Point a, Point b, Point c) {
  return (a.y == b.y && b.y == c.y) || (a.x == b.x && b.x == c.x);
}

// The route as a list of linked points, for folding: a fold moves two points and unlinks the
// ones that become redundant, and the search for the next short segment goes on from just
// before the fold. Erasing from the middle of the list and searching again from its start made
// a staircase of short segments quadratic in its points.
class FoldChain {
 public:
  FoldChain(ArchPoints& q, bool holdFirstLeg, bool holdLastLeg)
      : q_(q),
        n_(q.size()),
        prev_(static_cast<size_t>(n_)),
        next_(static_cast<size_t>(n_)),
        alive_(static_cast<size_t>(n_), true),
        holdFirstLeg_(holdFirstLeg),
        holdLastLeg_(holdLastLeg) {
    for (qsizetype i = 0; i < n_; ++i) {
      prev_[at(i)] = i - 1;
      next_[at(i)] = i + 1 < n_ ? i + 1 : -1;
    }
    tail_ = n_ - 1;
  }

  void fold() {
    if (n_ == 0) return;
    for (qsizetype i = 0; i < n_; ++i) pending_.push_back(i);
    lowest_ = 0;
    settle();
    qsizetype from = 0;
    for (;;) {
      lowest_ = n_;
      if (!foldFirstFrom(from)) break;
      settle();
      // Everything a fold changes lies at or after the lowest point it touched: the segments
      // before that point, their lengths and whether they can fold, are as they were, so the
      // first short segment that folds cannot lie more than a few points before it.
      from = lowest_;
      for (int back = 0; back < 3 && prev_[at(from)] >= 0; ++back) from = prev_[at(from)];
    }
    ArchPoints out;
    for (qsizetype i = 0; i >= 0; i = next_[at(i)]) out.append(q_[i]);
    q_ = std::move(out);
  }

 private:
  static size_t at(qsizetype i) { return static_cast<size_t>(i); }

  void touch(qsizetype i) {
    if (i < 0) return;
    pending_.push_back(i);
    lowest_ = std::min(lowest_, i);
  }

  // The point goes; its neighbours meet and are looked at again. The first point never goes:
  // of two equal points the later one is dropped.
  void unlink(qsizetype i) {
    const qsizetype p = prev_[at(i)], n = next_[at(i)];
    next_[at(p)] = n;
    if (n >= 0) {
      prev_[at(n)] = p;
    } else {
      tail_ = p;
    }
    alive_[at(i)] = false;
    touch(p);
    touch(n);
  }

  // Removes repeated points and exactly collinear middle points until none is left. Which of
  // them goes first makes no difference to what is left.
  void settle() {
    while (!pending_.empty()) {
      const qsizetype i = pending_.back();
      pending_.pop_back();
      if (!alive_[at(i)]) continue;
      const qsizetype p = prev_[at(i)], n = next_[at(i)];
      if (p < 0) continue;
      if (q_[i] == q_[p] || (n >= 0 && sameAxis(q_[p], q_[i], q_[n]))) unlink(i);
    }
  }

  bool movable(qsizetype i) const {
    return i >= 0 && i != 0 && i != tail_ && !(holdFirstLeg_ && i == next_[0]) &&
           !(holdLastLeg_ && i == prev_[at(tail_)]);
  }

  // Folds the first short segment from the point `from` on that can be folded; false when there
  // is none.
  bool foldFirstFrom(qsizetype from) {
    for (qsizetype k = from; k >= 0 && next_[at(k)] >= 0; k = next_[at(k)]) {
      const qsizetype b = next_[at(k)];
      if (Offset::dist(q_[k], q_[b]) >= kMinSegment) continue;
      const bool vertical = q_[k].x == q_[b].x;
      auto setAxis = [vertical](Point& p, Point from) {
        if (vertical)
          p.y = from.y;
        else
          p.x = from.x;
      };
      const qsizetype c = next_[at(b)], d = prev_[at(k)];
      if (movable(b) && movable(c)) {
        setAxis(q_[c], q_[k]);
        setAxis(q_[b], q_[k]);
        for (const qsizetype i : {k, b, c, next_[at(c)]}) touch(i);
        return true;
      }
      if (movable(k) && movable(d)) {
        setAxis(q_[d], q_[b]);
        setAxis(q_[k], q_[b]);
        for (const qsizetype i : {prev_[at(d)], d, k, b}) touch(i);
        return true;
      }
    }
    return false;
  }

  ArchPoints& q_;
  qsizetype n_;
  std::vector<qsizetype> prev_;  // -1 before the first point
  std::vector<qsizetype> next_;  // -1 after the last
  std::vector<bool> alive_;
  qsizetype tail_ = -1;
  bool holdFirstLeg_;
  bool holdLastLeg_;
  std::vector<qsizetype> pending_;  // points to look at again for redundancy
  qsizetype lowest_ = 0;            // the first point touched since the last fold began
};

}  // namespace

// Folds segments shorter than kMinSegment into the route. In an axis-aligned route without
// collinear points the segments alternate between horizontal and vertical, so a short segment
// disappears when the next segment slides along the short one's axis onto its start (or the
// previous one onto its end): the segments beyond only change length and stay axis-aligned.
// Where neither is possible without moving an end or a stub, the short jog stays: a route that
// ends loose or runs slanted would be worse than a jog of a unit. The first short segment that
// can fold is folded, and again, until none can.
void arch::foldShortSegments(ArchPoints& points, bool holdFirstLeg, bool holdLastLeg) {
  // Most routes have nothing to drop or fold: then the chain would change nothing.
  bool work = false;
  for (qsizetype i = 1; i < points.size() && !work; ++i) {
    work = points[i] == points[i - 1] || !(Offset::dist(points[i - 1], points[i]) >= kMinSegment) ||
           (i + 1 < points.size() && sameAxis(points[i - 1], points[i], points[i + 1]));
  }
  if (work) FoldChain(points, holdFirstLeg, holdLastLeg).fold();
}

namespace {

ArchPoints orthoRoute(const ArchPoints& input, const RoutePins& pins) {
  // The input without the points that are not finite (nearly always all of it, shared).
  qsizetype exact = pins.exact;
  const ArchPoints pts = [&] {
    if (std::all_of(input.begin(), input.end(), isFinite)) return input;
    ArchPoints finite;
    exact = -1;
    for (qsizetype i = 0; i < input.size(); ++i) {
      if (!isFinite(input[i])) continue;
      if (i == pins.exact) exact = finite.size();
      finite.append(input[i]);
    }
    return finite;
  }();
  if (pts.size() < 2) return pts;

  const qsizetype n = pts.size();
  ArchPoints out;
  out.reserve(n + 4);
  out.append(pts[0]);
  for (qsizetype i = 1; i < n; ++i) {
    const Point p = pts[i];
    const Point last = out.last();
    const double dx = p.x - last.x, dy = p.y - last.y;
    const Point projected = std::abs(dx) >= std::abs(dy) ? Point{p.x, last.y} : Point{last.x, p.y};
    if (i == n - 1 || i == exact) {
      // The end (and a stub's start) is where the route must arrive, not a hint: reach it
      // through its projection rather than replacing it by the projection.
      if (p == last) continue;
      out.append(projected);
      if (projected != p) out.append(p);
      continue;
    }
    if (std::sqrt(dx * dx + dy * dy) < 0.001) continue;
    out.append(projected);
    if (std::abs(dx) >= std::abs(dy) ? std::abs(dy) > kJog : std::abs(dx) > kJog) out.append(p);
  }
  arch::foldShortSegments(out, pins.holdFirstLeg, pins.holdLastLeg);
  return out;
}

// ---- routes -------------------------------------------------------------------------------------

ArchConnGeometry geometryOf(ArchPoints points) {
  ArchConnGeometry g;
  g.path = arch::_roundedOrthoPath(points);
  g.labelPoint = arch::_labelPoint(points);
  g.points = std::move(points);
  return g;
}

// The raw route with stubs and the elbow, orthogonalised.
ArchConnGeometry routeBetween(Point start, Point end, const ArchShape* startShape,
                              const ArchShape* endShape, const ArchPoints& mids) {
  const Offset exitDir =
      startShape ? archConnSideDirection(arch::_connSideOfPoint(*startShape, start)) : Offset{};
  const Offset entryDir =
      endShape ? archConnSideDirection(arch::_connSideOfPoint(*endShape, end)) : Offset{};
  RoutePins pins;
  pins.holdFirstLeg = startShape != nullptr;
  pins.holdLastLeg = endShape != nullptr;

  ArchPoints raw;
  raw.reserve(mids.size() + 5);
  raw.append(start);
  if (!mids.isEmpty()) {
    if (startShape) raw.append(start + exitDir * kStub);
    raw.append(mids);
    if (endShape) {
      pins.exact = raw.size();
      raw.append(end + entryDir * kStub);
    }
  } else {
    const Point p = startShape ? start + exitDir * kStub : start;
    const Point q = endShape ? end + entryDir * kStub : end;
    if (startShape) raw.append(p);
    if (!startShape && !endShape) {
      raw.append(std::abs(p.x - q.x) >= std::abs(p.y - q.y) ? Point{q.x, p.y} : Point{p.x, q.y});
    } else {
      const Offset d = startShape ? exitDir : entryDir;
      if (d.y == 0) {
        if (std::abs(p.y - q.y) > 0.5) raw.append({q.x, p.y});
      } else if (std::abs(p.x - q.x) > 0.5) {
        raw.append({p.x, q.y});
      }
    }
    if (endShape) {
      pins.exact = raw.size();
      raw.append(q);
    }
  }
  raw.append(end);
  return geometryOf(orthoRoute(raw, pins));
}

// All connectors at once: shapes found through a hash, each shape's ends sorted into their
// sides' slot lists once, so that routing a document is linear in its connectors rather than
// quadratic. Each end's place in its list is noted as the list is made, so a connector of the
// document finds its slot without a lookup; an edited copy looks its end up by tag.
class Router {
 public:
  Router(const ArchDoc& doc, const ArchShapeOverride& override) : doc_(doc), override_(override) {
    const qsizetype shapes = doc.shapes.size();
    const qsizetype connectors = doc.connectors.size();
    shapeIndex_.reserve(shapes);
    for (qsizetype i = shapes - 1; i >= 0; --i) shapeIndex_.insert(doc.shapes[i].id, i);
    // Each connector's shapes, looked up once; each shape's ends in one array, in document
    // order, found through the shape's first and one-past-last entry: a list per shape would
    // cost an allocation for each of thousands.
    endShape_.resize(static_cast<std::size_t>(connectors) * 2);
    endsFrom_.assign(static_cast<std::size_t>(shapes) + 1, 0);
    for (qsizetype ci = 0; ci < connectors; ++ci) {
      const ArchConnector& c = doc.connectors[ci];
      const qsizetype from = indexOf(c.fromId), to = indexOf(c.toId);
      endShape_[endAt(ci, true)] = from;
      endShape_[endAt(ci, false)] = to;
      if (from >= 0) ++endsFrom_[static_cast<std::size_t>(from) + 1];
      if (to >= 0) ++endsFrom_[static_cast<std::size_t>(to) + 1];
    }
    for (std::size_t i = 1; i < endsFrom_.size(); ++i) endsFrom_[i] += endsFrom_[i - 1];
    ends_.resize(static_cast<std::size_t>(endsFrom_.back()));
    std::vector<qsizetype> next(endsFrom_.begin(), endsFrom_.end() - 1);
    for (qsizetype ci = 0; ci < connectors; ++ci) {
      for (const bool isStart : {true, false}) {
        const qsizetype s = endShape_[endAt(ci, isStart)];
        if (s >= 0)
          ends_[static_cast<std::size_t>(next[static_cast<std::size_t>(s)]++)] = {ci, isStart};
      }
    }
    tableOf_.assign(static_cast<std::size_t>(shapes), -1);
    centre_.reserve(static_cast<std::size_t>(shapes));
    for (const ArchShape& shape : doc.shapes) centre_.push_back(shape.rect.center());
  }

  // The connector at index ci of the document.
  ArchConnGeometry routeAt(qsizetype ci) {
    const ArchConnector& c = doc_.connectors[ci];
    return route(c, ci, endShape_[endAt(ci, true)], endShape_[endAt(ci, false)]);
  }

  // A connector of the document or a changed copy of one.
  ArchConnGeometry route(const ArchConnector& c) {
    return route(c, -1, indexOf(c.fromId), indexOf(c.toId));
  }

 private:
  struct End {
    qsizetype connector = -1;
    bool isStart = true;
  };
  // One end in a side's slot list: ordered by the other end's position along the side, then by
  // tag (the connector's id with "#f" or "#t").
  struct Entry {
    double key;
    End end;
  };
  struct Side {
    std::vector<Entry> entries;
    // The first entry of each tag, for a long list; a short one is scanned.
    QHash<QString, qsizetype> firstOfTag;
  };
  struct ShapeSlots {
    std::array<Side, 4> sides;
  };
  // Where an end of the document lies in its shape's lists: its side, the first entry there with
  // its tag and how many entries the side has.
  struct EndSlot {
    std::int8_t side = -1;
    qsizetype first = -1;
    qsizetype count = 0;
  };
  static constexpr std::size_t kScanned = 8;

  static std::size_t endAt(qsizetype ci, bool isStart) {
    return static_cast<std::size_t>(ci) * 2 + (isStart ? 0 : 1);
  }

  qsizetype indexOf(const std::optional<QString>& id) const {
    return id ? shapeIndex_.value(*id, -1) : -1;
  }

  const QString& idOf(const End& e) const { return doc_.connectors[e.connector].id; }

  bool sameTag(const End& e, const QString& id, bool isStart) const {
    return e.isStart == isStart && idOf(e) == id;
  }

  // The order of endTag(a) and endTag(b), without making the tags where the ids tell.
  bool tagLess(const End& a, const End& b) const {
    const QString& x = idOf(a);
    const QString& y = idOf(b);
    if (x.size() == y.size()) {
      const int order = QtPrivate::compareStrings(x, y);
      if (order != 0) return order < 0;
      return a.isStart && !b.isStart;  // "#f" before "#t"
    }
    return endTag(doc_.connectors[a.connector], a.isStart) <
           endTag(doc_.connectors[b.connector], b.isStart);
  }

  ArchConnGeometry route(const ArchConnector& c, qsizetype ci, qsizetype from, qsizetype to) {
    const ArchShape* startShape = from >= 0 ? &routedShape(from) : nullptr;
    const ArchShape* endShape = to >= 0 ? &routedShape(to) : nullptr;
    const Point startRef = refPoint(startShape, c.from);
    const Point endRef = refPoint(endShape, c.to);
    const Point start =
        startShape ? attach(c, ci, from, arch::_naturalAttach(*startShape, c.from, endRef), true)
                   : c.from;
    const Point end =
        endShape ? attach(c, ci, to, arch::_naturalAttach(*endShape, c.to, startRef), false) : c.to;
    return routeBetween(start, end, startShape, endShape, c.mids);
  }

  const ArchShape& routedShape(qsizetype i) {
    if (!override_) return doc_.shapes[i];
    auto found = routed_.find(i);
    if (found == routed_.end()) found = routed_.emplace(i, override_(doc_.shapes[i])).first;
    return found->second;
  }

  // The first entry of the list with the connector's tag, or -1.
  qsizetype firstWithTag(const Side& list, const QString& id, bool isStart) const {
    if (list.entries.size() <= kScanned) {
      for (std::size_t i = 0; i < list.entries.size(); ++i) {
        if (sameTag(list.entries[i].end, id, isStart)) return static_cast<qsizetype>(i);
      }
      return -1;
    }
    return list.firstOfTag.value(id + (isStart ? QStringLiteral("#f") : QStringLiteral("#t")), -1);
  }

  // `ci` is the connector's index in the document, or -1 for a copy.
  Point attach(const ArchConnector& c, qsizetype ci, qsizetype shape, Point natural, bool isStart) {
    const ArchShape& s = routedShape(shape);
    const ArchConnSide side = arch::_connSideOfPoint(s, natural);
    if (isRound(s)) return sideMiddle(s.rect, side);
    if (ci >= 0) {
      // A connector of the document finds its slot where its shape's lists placed it, unless
      // it now lies on another side.
      placeShape(shape);
      const EndSlot& slot = endSlot_[endAt(ci, isStart)];
      if (slot.side == static_cast<std::int8_t>(side)) {
        if (slot.count <= 1) return natural;
        return slotPoint(s.rect, side, slot.first, slot.count);
      }
    }
    const Side& list = slotsOf(shape).sides[static_cast<std::size_t>(side)];
    const auto n = static_cast<qsizetype>(list.entries.size());
    if (n <= 1) return natural;
    const qsizetype i = firstWithTag(list, c.id, isStart);
    if (i < 0) return natural;
    return slotPoint(s.rect, side, i, n);
  }

  // The ends' sorting key and side on the shape routed against; the other end's position comes
  // from the document, not from the override: a dragged shape does not reorder the ends on the
  // shapes it is connected to.
  EndPlacement placement(const ArchShape& s, const End& e) const {
    const ArchConnector& c = doc_.connectors[e.connector];
    const qsizetype other = endShape_[endAt(e.connector, !e.isStart)];
    const Point otherRef =
        other >= 0 ? centre_[static_cast<std::size_t>(other)] : (e.isStart ? c.to : c.from);
    return placeEnd(s, e.isStart ? c.from : c.to, otherRef);
  }

  bool entryLess(const Entry& a, const Entry& b) const {
    if (a.key != b.key) return a.key < b.key;
    return tagLess(a.end, b.end);
  }

  // The slot of every end of the shape, as its side's list places it (see slotsOf), into
  // endSlot_, without keeping the lists.
  void placeShape(qsizetype shape) {
    if (placedShape_.empty()) {
      placedShape_.assign(static_cast<std::size_t>(doc_.shapes.size()), 0);
      endSlot_.resize(endShape_.size());
    }
    char& done = placedShape_[static_cast<std::size_t>(shape)];
    if (done) return;
    done = 1;
    const ArchShape& s = routedShape(shape);
    placing_.clear();
    for (qsizetype k = endsFrom_[static_cast<std::size_t>(shape)];
         k < endsFrom_[static_cast<std::size_t>(shape) + 1]; ++k) {
      const End& e = ends_[static_cast<std::size_t>(k)];
      const EndPlacement p = placement(s, e);
      placing_.push_back({{p.key, e}, static_cast<std::int8_t>(p.side)});
    }
    for (std::int8_t side = 0; side < 4; ++side) {
      side_.clear();
      for (const auto& [entry, at] : placing_) {
        if (at == side) side_.push_back(entry);
      }
      if (side_.empty()) continue;
      if (side_.size() > 1) {
        std::stable_sort(side_.begin(), side_.end(),
                         [&](const Entry& a, const Entry& b) { return entryLess(a, b); });
      }
      const auto count = static_cast<qsizetype>(side_.size());
      QHash<QString, qsizetype> firstOfTag;
      if (side_.size() > kScanned) {
        firstOfTag.reserve(count);
        for (qsizetype i = count - 1; i >= 0; --i) {
          const End& e = side_[static_cast<std::size_t>(i)].end;
          firstOfTag.insert(endTag(doc_.connectors[e.connector], e.isStart), i);
        }
      }
      for (qsizetype i = 0; i < count; ++i) {
        const End& e = side_[static_cast<std::size_t>(i)].end;
        qsizetype first = i;
        if (side_.size() > kScanned) {
          first = firstOfTag.value(endTag(doc_.connectors[e.connector], e.isStart));
        } else {
          for (qsizetype j = 0; j < i; ++j) {
            if (sameTag(side_[static_cast<std::size_t>(j)].end, idOf(e), e.isStart)) {
              first = j;
              break;
            }
          }
        }
        endSlot_[endAt(e.connector, e.isStart)] = {side, first, count};
      }
    }
  }

  ShapeSlots& slotsOf(qsizetype shape) {
    int& at = tableOf_[static_cast<std::size_t>(shape)];
    if (at >= 0) return tables_[static_cast<std::size_t>(at)];
    at = static_cast<int>(tables_.size());
    ShapeSlots& table = tables_.emplace_back();
    const ArchShape& s = routedShape(shape);
    for (qsizetype k = endsFrom_[static_cast<std::size_t>(shape)];
         k < endsFrom_[static_cast<std::size_t>(shape) + 1]; ++k) {
      const End& e = ends_[static_cast<std::size_t>(k)];
      const EndPlacement p = placement(s, e);
      table.sides[static_cast<std::size_t>(p.side)].entries.push_back({p.key, e});
    }
    for (Side& side : table.sides) {
      std::vector<Entry>& entries = side.entries;
      if (entries.size() > 1) {
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const Entry& a, const Entry& b) { return entryLess(a, b); });
      }
      if (entries.size() > kScanned) {
        side.firstOfTag.reserve(static_cast<qsizetype>(entries.size()));
        for (qsizetype i = static_cast<qsizetype>(entries.size()) - 1; i >= 0; --i) {
          const End& e = entries[static_cast<std::size_t>(i)].end;
          side.firstOfTag.insert(endTag(doc_.connectors[e.connector], e.isStart), i);
        }
      }
    }
    return table;
  }

  const ArchDoc& doc_;
  const ArchShapeOverride& override_;
  QHash<QString, qsizetype> shapeIndex_;  // the first shape of each id
  // The shape of each connector end (start ends at even places), or -1.
  std::vector<qsizetype> endShape_;
  // Made as they are needed: a few routes of a large document need few of them.
  std::unordered_map<qsizetype, ArchShape> routed_;  // the override's shapes
  std::vector<int> tableOf_;                         // each shape's table, or -1
  std::deque<ShapeSlots> tables_;
  // Each end's slot, for the shapes placed so far, and the shapes placed.
  std::vector<EndSlot> endSlot_;
  std::vector<char> placedShape_;
  std::vector<std::pair<Entry, std::int8_t>> placing_;  // one shape's ends and their sides
  std::vector<Entry> side_;                             // one side's, sorted
  std::vector<Point> centre_;                           // each shape's centre
  // Every shape's ends, in document order, start end before end end: those of shape i from
  // ends_[endsFrom_[i]] up to ends_[endsFrom_[i + 1]].
  std::vector<End> ends_;
  std::vector<qsizetype> endsFrom_;
};

}  // namespace

Offset archConnSideDirection(ArchConnSide side) {
  switch (side) {
    case ArchConnSide::top:
      return {0, -1};
    case ArchConnSide::bottom:
      return {0, 1};
    case ArchConnSide::left:
      return {-1, 0};
    case ArchConnSide::right:
      return {1, 0};
  }
  return {};
}

ArchConnGeometry archConnectorGeometry(const ArchDoc& doc, const ArchConnector& c,
                                       const ArchShapeOverride& override) {
  std::optional<ArchShape> startShape, endShape;
  if (const ArchShape* s = doc.shapeById(c.fromId)) startShape = override ? override(*s) : *s;
  if (const ArchShape* s = doc.shapeById(c.toId)) endShape = override ? override(*s) : *s;
  const ArchShape* start = startShape ? &*startShape : nullptr;
  const ArchShape* end = endShape ? &*endShape : nullptr;
  const auto [a, b] =
      arch::_orthoEnds(doc, c, start, end, refPoint(start, c.from), refPoint(end, c.to));
  return routeBetween(a, b, start, end, c.mids);
}

QList<ArchConnGeometry> archConnectorGeometries(const ArchDoc& doc,
                                                const ArchShapeOverride& override) {
  Router router(doc, override);
  QList<ArchConnGeometry> out;
  out.reserve(doc.connectors.size());
  for (qsizetype i = 0; i < doc.connectors.size(); ++i) out.append(router.routeAt(i));
  return out;
}

QList<ArchConnGeometry> archConnectorGeometriesOf(const ArchDoc& doc,
                                                  const QList<ArchConnector>& connectors,
                                                  const ArchShapeOverride& override) {
  Router router(doc, override);
  QList<ArchConnGeometry> out;
  out.reserve(connectors.size());
  for (const ArchConnector& c : connectors) out.append(router.route(c));
  return out;
}

ArchPoints orthoPolyline(const ArchPoints& points) { return orthoRoute(points, {}); }

Point archNearestBorderPoint(const ArchShape& s, Point p) {
  const Rect& r = s.rect;
  const Point c = r.center();
  if (isRound(s)) {
    const double rx = std::max(r.width() / 2, 1.0);
    const double ry = std::max(r.height() / 2, 1.0);
    const Offset d = p - c;
    if (!(d.distance() >= 0.001)) return {r.right, c.y};
    return c + d / std::sqrt((d.x / rx) * (d.x / rx) + (d.y / ry) * (d.y / ry));
  }
  if (!r.contains(p))
    return {std::min(std::max(p.x, r.left), r.right), std::min(std::max(p.y, r.top), r.bottom)};
  switch (nearestEdge(r, p)) {
    case ArchConnSide::left:
      return {r.left, p.y};
    case ArchConnSide::right:
      return {r.right, p.y};
    case ArchConnSide::top:
      return {p.x, r.top};
    case ArchConnSide::bottom:
      return {p.x, r.bottom};
  }
  return p;
}

Point archBorderPoint(const ArchShape& s, Point p) {
  const Rect& r = s.rect;
  const Point c = r.center();
  Offset d = p - c;
  if (!isFinite(d) || !(d.distance() >= 0.001)) d = {1, 0};
  if (isRound(s)) {
    const double rx = std::max(r.width() / 2, 1.0);
    const double ry = std::max(r.height() / 2, 1.0);
    return c + d / std::sqrt((d.x / rx) * (d.x / rx) + (d.y / ry) * (d.y / ry));
  }
  // The ray leaves the box through the edge it reaches first. Every component that is not zero
  // counts, however small: a ray that is all but vertical still leaves through the top or
  // bottom, never at infinity. The true half sizes keep the point on a box narrower than 2.
  const double left = std::min(r.left, r.right), right = std::max(r.left, r.right);
  const double top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double tx = d.x != 0 ? (right - left) / 2 / std::abs(d.x) : kInf;
  const double ty = d.y != 0 ? (bottom - top) / 2 / std::abs(d.y) : kInf;
  if (tx <= ty) return {d.x > 0 ? right : left, std::clamp(c.y + tx * d.y, top, bottom)};
  return {std::clamp(c.x + ty * d.x, left, right), d.y > 0 ? bottom : top};
}

std::pair<Point, Point> arch::_orthoEnds(const ArchDoc& doc, const ArchConnector& c,
                                         const ArchShape* startShape, const ArchShape* endShape,
                                         Point startRef, Point endRef) {
  const Point start =
      startShape
          ? _attachWithSlots(doc, c, *startShape, _naturalAttach(*startShape, c.from, endRef), true)
          : c.from;
  const Point end = endShape ? _attachWithSlots(doc, c, *endShape,
                                                _naturalAttach(*endShape, c.to, startRef), false)
                             : c.to;
  return {start, end};
}

Point arch::_naturalAttach(const ArchShape& shape, Point stored, Point otherRef) {
  const Point c = shape.rect.center();
  if (Offset::dist(stored, c) >= 4) return archNearestBorderPoint(shape, stored);
  // Attached at the centre: face the other end.
  const Offset v = otherRef - c;
  const Offset dir = std::abs(v.x) >= std::abs(v.y) ? Offset{v.x >= 0 ? 1.0 : -1.0, 0}
                                                    : Offset{0, v.y >= 0 ? 1.0 : -1.0};
  return archBorderPoint(shape, c + dir * 100000);
}

Point arch::_attachWithSlots(const ArchDoc& doc, const ArchConnector& connector,
                             const ArchShape& shape, Point natural, bool isStart) {
  const ArchConnSide side = _connSideOfPoint(shape, natural);
  if (isRound(shape)) return sideMiddle(shape.rect, side);
  std::vector<SlotEntry> pairs;
  for (const ArchConnector& c : doc.connectors) {
    for (const bool start : {true, false}) {
      const std::optional<QString>& id = start ? c.fromId : c.toId;
      if (!id || *id != shape.id) continue;
      const Point otherRef =
          refPoint(doc.shapeById(start ? c.toId : c.fromId), start ? c.to : c.from);
      const EndPlacement p = placeEnd(shape, start ? c.from : c.to, otherRef);
      if (p.side == side) pairs.push_back({p.key, endTag(c, start)});
    }
  }
  if (pairs.size() <= 1) return natural;
  std::stable_sort(pairs.begin(), pairs.end(), slotLess);
  const QString tag = endTag(connector, isStart);
  const auto it =
      std::find_if(pairs.begin(), pairs.end(), [&](const SlotEntry& e) { return e.tag == tag; });
  if (it == pairs.end()) return natural;
  return slotPoint(shape.rect, side, it - pairs.begin(), static_cast<qsizetype>(pairs.size()));
}

ArchConnSide arch::_connSideOfPoint(const ArchShape& shape, Point p) {
  if (isRound(shape)) {
    const Offset d = p - shape.rect.center();
    if (std::abs(d.x) >= std::abs(d.y)) return d.x >= 0 ? ArchConnSide::right : ArchConnSide::left;
    return d.y >= 0 ? ArchConnSide::bottom : ArchConnSide::top;
  }
  return nearestEdge(shape.rect, p);
}

Path arch::_roundedOrthoPath(const ArchPoints& pts) {
  Path path;
  if (pts.isEmpty()) return path;
  path.moveTo(pts.first());
  path.reserveSegments(static_cast<std::size_t>(2 * pts.size()));
  for (qsizetype i = 1; i + 1 < pts.size(); ++i) {
    const Point a = pts[i - 1], p = pts[i], b = pts[i + 1];
    const double l1 = Offset::dist(p, a), l2 = Offset::dist(b, p);
    if (l1 < 0.001 || l2 < 0.001) continue;
    const double r = std::min(0.4 * std::min(l1, l2), 8.0);
    if (r >= 0.5) {
      path.lineTo(p - (p - a) / l1 * r);
      path.quadTo(p, p + (b - p) / l2 * r);
    } else {
      path.lineTo(p);
    }
  }
  path.lineTo(pts.last());
  return path;
}

Point arch::_labelPoint(const ArchPoints& pts) {
  if (pts.isEmpty()) return {};
  Point best = pts.first();
  double longest = -1;
  for (qsizetype i = 0; i + 1 < pts.size(); ++i) {
    const double len = Offset::dist(pts[i], pts[i + 1]);
    if (len > longest) {
      longest = len;
      best = (pts[i] + pts[i + 1]) / 2;
    }
  }
  return best;
}
