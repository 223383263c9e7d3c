// Connector routing: attachment on shape borders, slot spreading along a side, stubs and
// elbows, orthogonalisation into exact horizontal and vertical segments, corners and labels.
#include "arch/arch_routing.h"

#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/symbol_library.h"

using geom::Offset;
using geom::Path;
using geom::Point;
using geom::Rect;

namespace {

// The length of the stub with which a route leaves and enters a shape perpendicular to its side.
constexpr double kStub = 14;
// The shortest first and last leg of a sound route with a bend: the arrowhead's length, so that
// the head lies on the leg that enters the shape. A route drawn with shorter stubs than its own
// 14 is left so.
constexpr double kMinLeg = 11;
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

// A lead of a library symbol: where its wire is drawn to the edge of its box, and that edge.
struct Lead {
  Point at;
  ArchConnSide side;
};
// Every built-in symbol has one or two leads; a symbol whose id names no library entry has none
// and is attached to its box like any other shape.
using Leads = QVarLengthArray<Lead, 2>;

Leads leadsOf(const ArchShape& s) {
  Leads out;
  if (s.type != ArchShapeType::symbol || s.symbolId.isEmpty()) return out;
  const LibSymbol* symbol = SymbolCache::byId(s.symbolId);
  if (!symbol) return out;
  for (const SymPin& pin : symbol->pins) {
    const Point at = symPt(s.rect, pin.x, pin.y);
    const ArchConnSide side = pin.dir == QLatin1String("t")   ? ArchConnSide::top
                              : pin.dir == QLatin1String("b") ? ArchConnSide::bottom
                                                              : nearestEdge(s.rect, at);
    out.append({at, side});
  }
  return out;
}

// The lead nearest to p, the first of equals; the leads must not be empty.
const Lead& nearestLead(const Leads& leads, Point p) {
  qsizetype best = 0;
  for (qsizetype i = 1; i < leads.size(); ++i) {
    if (Offset::dist(leads[i].at, p) < Offset::dist(leads[best].at, p)) best = i;
  }
  return leads[best];
}

// Ends on round shapes sit on the poles of the box and ends on symbols on their leads: fixed
// points, never spread along a side.
bool fixedEnds(const ArchShape& s) { return isRound(s) || !leadsOf(s).isEmpty(); }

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

// A hash of an id that costs a few operations a code unit: ids are short, and the hash of Qt's
// own strings costs more than the rest of placing an end.
struct IdHash {
  std::size_t operator()(QStringView id) const noexcept {
    std::uint64_t h = 1469598103934665603ULL;
    for (const QChar c : id) {
      h ^= c.unicode();
      h *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(h);
  }
};

// Whether endTag(a, aStart) sorts before endTag(b, bStart), by code units, without making the
// tags: every end of a crowded side is compared with others, and most of them tie on their key.
bool tagBefore(const QString& a, bool aStart, const QString& b, bool bStart) {
  const qsizetype la = a.size() + 2, lb = b.size() + 2;
  const auto unit = [](const QString& id, bool start, qsizetype i) -> char16_t {
    if (i < id.size()) return id[i].unicode();
    if (i == id.size()) return u'#';
    return start ? u'f' : u't';
  };
  // Where the ids differ, the tags differ there too; the suffixes decide only after that.
  const qsizetype common = std::min(a.size(), b.size());
  const int order =
      QtPrivate::compareStrings(QStringView(a).left(common), QStringView(b).left(common));
  if (order != 0) return order < 0;
  for (qsizetype i = common; i < std::min(la, lb); ++i) {
    const char16_t x = unit(a, aStart, i), y = unit(b, bStart, i);
    if (x != y) return x < y;
  }
  return la < lb;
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

// ---- keeping routes sound ----------------------------------------------------------------------

// A segment this close to a shape counts as touching it.
constexpr double kClear = 0.5;

Rect normalised(const Rect& r) {
  return Rect::fromLTRB(std::min(r.left, r.right), std::min(r.top, r.bottom),
                        std::max(r.left, r.right), std::max(r.top, r.bottom));
}

// Whether the segment a-b meets the closed rectangle.
bool segmentMeets(Point a, Point b, const Rect& r) {
  double t0 = 0;
  double t1 = 1;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const auto clip = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  return clip(-dx, a.x - r.left) && clip(dx, r.right - a.x) && clip(-dy, a.y - r.top) &&
         clip(dy, r.bottom - a.y) && t0 <= t1;
}

bool runsAlong(Point a, Point b, Offset dir) {
  const Offset d = b - a;
  const double length = d.distance();
  return length > 1e-9 && (d.x * dir.x + d.y * dir.y) / length > 0.9999;
}

// The stretch of a side along which ends sit: the side without the margins the slots keep
// clear of the corners.
struct Span {
  double lo;
  double hi;
};

Span sideSpan(const Rect& box, ArchConnSide side) {
  const Rect r = normalised(box);
  const bool horizontal = isHorizontalSide(side);
  const double lo = horizontal ? r.left : r.top;
  const double length = horizontal ? r.width() : r.height();
  double margin = std::min(0.18 * length, 24.0);
  if (length - 2 * margin < 24) margin = std::max(0.1 * length, 0.0);
  return {lo + margin, lo + length - margin};
}

Point onSide(const Rect& box, ArchConnSide side, double along) {
  const Rect r = normalised(box);
  switch (side) {
    case ArchConnSide::top:
      return {along, r.top};
    case ArchConnSide::bottom:
      return {along, r.bottom};
    case ArchConnSide::left:
      return {r.left, along};
    case ArchConnSide::right:
      return {r.right, along};
  }
  return {along, r.top};
}

double alongOf(ArchConnSide side, Point p) { return isHorizontalSide(side) ? p.x : p.y; }

// Whether an end lies on its side clear of the side's ends: an arrow into a corner runs flush
// with the neighbouring side. Poles and leads are fixed points, and a side under 2 has no room.
bool clearOfCorners(const ArchShape& s, ArchConnSide side, Point p) {
  if (fixedEnds(s)) return true;
  const Rect r = normalised(s.rect);
  const bool horizontal = isHorizontalSide(side);
  const double lo = horizontal ? r.left : r.top;
  const double hi = horizontal ? r.right : r.bottom;
  if (hi - lo < 2) return true;
  const double v = alongOf(side, p);
  return v > lo + kClear && v < hi - kClear;
}

}  // namespace

bool arch::_routeIsSound(const ArchPoints& P, const ArchShape* from, const ArchShape* to) {
  const qsizetype n = P.size();
  if (n < 2) return false;
  if (!std::all_of(P.begin(), P.end(), isFinite)) return false;
  if (from) {
    const ArchConnSide side = _connSideOfPoint(*from, P[0]);
    if (!runsAlong(P[0], P[1], archConnSideDirection(side))) return false;
    if (!clearOfCorners(*from, side, P[0])) return false;
    if (n > 2 && Offset::dist(P[0], P[1]) < kMinLeg - 1e-9) return false;
  }
  if (to) {
    const ArchConnSide side = _connSideOfPoint(*to, P[n - 1]);
    if (!runsAlong(P[n - 2], P[n - 1], -archConnSideDirection(side))) return false;
    if (!clearOfCorners(*to, side, P[n - 1])) return false;
    if (n > 2 && Offset::dist(P[n - 2], P[n - 1]) < kMinLeg - 1e-9) return false;
  }
  const Rect fromBox = from ? normalised(from->rect).inflate(kClear) : Rect{};
  const Rect toBox = to ? normalised(to->rect).inflate(kClear) : Rect{};
  for (qsizetype i = 0; i + 1 < n; ++i) {
    // The first segment leaves the start shape from its border and the last enters the end
    // shape; every other segment keeps off both.
    if (from && i > 0 && segmentMeets(P[i], P[i + 1], fromBox)) return false;
    if (to && i + 2 < n && segmentMeets(P[i], P[i + 1], toBox)) return false;
    // Nor does a route turn back on itself.
    if (i > 0) {
      const Offset d1 = P[i] - P[i - 1];
      const Offset d2 = P[i + 1] - P[i];
      if (std::abs(d1.x * d2.y - d1.y * d2.x) < 1e-9 && d1.x * d2.x + d1.y * d2.y < 0) return false;
    }
  }
  return true;
}

ArchPoints arch::_storedRoute(Point start, Point end, const ArchShape* startShape,
                              const ArchShape* endShape, const ArchPoints& mids) {
  const Offset exitDir =
      startShape ? archConnSideDirection(_connSideOfPoint(*startShape, start)) : Offset{};
  const Offset entryDir =
      endShape ? archConnSideDirection(_connSideOfPoint(*endShape, end)) : Offset{};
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
  return orthoRoute(raw, pins);
}

namespace {

// One way a route may meet a shape: a point on its border and the side it leaves by.
struct Port {
  Point at;
  std::optional<ArchConnSide> side;  // none: a free end, which may be left either way
};

// Where a route may meet the shape: for a box, its present end on its own side and on each other
// side the point facing `towards`; for a round shape its four poles; for a symbol the lead it is
// on.
// The present side comes first, so that among equal routes the one the user attached wins.
// Where a drawn path leaves the box when walked from its first point (or, walked back, enters it
// at its end): the side and the point, none when it never crosses the border.
std::optional<std::pair<ArchConnSide, Point>> crossing(const Rect& box, const ArchPoints& path,
                                                       bool fromStart) {
  const Rect r = normalised(box);
  const auto inside = [&](Point p) {
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
  };
  const qsizetype n = path.size();
  for (qsizetype k = 0; k + 1 < n; ++k) {
    const Point a = path[fromStart ? k : n - 1 - k];
    const Point b = path[fromStart ? k + 1 : n - 2 - k];
    if (!inside(a) || inside(b)) continue;
    // The largest t at which a + t (b - a) is still in the box.
    double t = 1;
    const Offset d = b - a;
    if (d.x > 0) t = std::min(t, (r.right - a.x) / d.x);
    if (d.x < 0) t = std::min(t, (r.left - a.x) / d.x);
    if (d.y > 0) t = std::min(t, (r.bottom - a.y) / d.y);
    if (d.y < 0) t = std::min(t, (r.top - a.y) / d.y);
    const Point at = a + d * t;
    return std::pair{nearestEdge(r, at), at};
  }
  return std::nullopt;
}

std::vector<Port> portsOf(const ArchShape& s, Point current, Point towards,
                          const std::optional<std::pair<ArchConnSide, Point>>& drawn = {}) {
  std::vector<Port> out;
  if (const Leads leads = leadsOf(s); !leads.isEmpty()) {
    // A wire belongs on the terminal it was drawn to: the leads of a symbol are not alike.
    const Lead& now = nearestLead(leads, current);
    out.push_back({now.at, now.side});
    return out;
  }
  const ArchConnSide own = arch::_connSideOfPoint(s, current);
  static constexpr ArchConnSide kSides[4] = {ArchConnSide::top, ArchConnSide::bottom,
                                             ArchConnSide::left, ArchConnSide::right};
  const auto portOn = [&](ArchConnSide side, Point near) -> Port {
    if (isRound(s)) return {sideMiddle(s.rect, side), side};
    const Span span = sideSpan(s.rect, side);
    const double v = std::clamp(alongOf(side, near), span.lo, std::max(span.lo, span.hi));
    return {onSide(s.rect, side, v), side};
  };
  out.push_back(portOn(own, drawn && drawn->first == own ? drawn->second : current));
  for (const ArchConnSide side : kSides) {
    if (side != own)
      out.push_back(portOn(side, drawn && drawn->first == side ? drawn->second : towards));
  }
  return out;
}

// Drops repeated points and the middle points of straight runs, in place; false for a path that
// turns back on itself or leaves the axes.
bool tidy(ArchPoints& pts) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < pts.size(); ++i) {
    if (n == 0 || pts[i] != pts[n - 1]) pts[n++] = pts[i];
  }
  pts.resize(n);
  for (qsizetype i = 1; i + 1 < pts.size();) {
    const Point a = pts[i - 1], p = pts[i], b = pts[i + 1];
    if ((a.x == p.x && p.x == b.x) || (a.y == p.y && p.y == b.y)) {
      if ((p.x - a.x) * (b.x - p.x) + (p.y - a.y) * (b.y - p.y) < 0) return false;
      pts.removeAt(i);
    } else {
      ++i;
    }
  }
  for (qsizetype i = 0; i + 1 < pts.size(); ++i) {
    if (pts[i].x != pts[i + 1].x && pts[i].y != pts[i + 1].y) return false;
  }
  return true;
}

double lengthOf(const ArchPoints& pts) {
  double length = 0;
  for (qsizetype i = 1; i < pts.size(); ++i) length += Offset::dist(pts[i - 1], pts[i]);
  return length;
}

// The search for a sound route between two shapes (or a shape and a free point): axis-aligned
// paths of 0 to 4 bends between every pair of ports, their inner runs on a few channels (beside
// the stubs, halfway between the ends, clear of the shapes, halfway across the gap between them).
// Fewer bends come first, then the shorter route, then the earlier candidate.
class Planner {
 public:
  Planner(const ArchShape* a, const ArchShape* b) : a_(a), b_(b) {
    for (const ArchShape* s : {a, b}) {
      if (!s) continue;
      const Rect r = normalised(s->rect);
      outerX_.push_back(r.left - 2 * kStub);
      outerX_.push_back(r.right + 2 * kStub);
      outerY_.push_back(r.top - 2 * kStub);
      outerY_.push_back(r.bottom + 2 * kStub);
    }
    if (a && b) {
      const Rect ra = normalised(a->rect);
      const Rect rb = normalised(b->rect);
      if (ra.right < rb.left) outerX_.push_back((ra.right + rb.left) / 2);
      if (rb.right < ra.left) outerX_.push_back((rb.right + ra.left) / 2);
      if (ra.bottom < rb.top) outerY_.push_back((ra.bottom + rb.top) / 2);
      if (rb.bottom < ra.top) outerY_.push_back((rb.bottom + ra.top) / 2);
    }
  }

  std::optional<ArchPoints> plan(const std::vector<Port>& from, const std::vector<Port>& to,
                                 bool apart) {
    // Every axis-aligned route between two points is at least as long as their distance along
    // the axes: once a route is found, the pairs of ports too far apart for a shorter one are
    // passed over.
    for (int bends = 0; bends <= (apart ? 4 : 3); ++bends) {
      for (const Port& p : from) {
        for (const Port& q : to) {
          const double reach = std::abs(q.at.x - p.at.x) + std::abs(q.at.y - p.at.y);
          if (best_ && reach >= bestLength_ - 1e-9) continue;
          if (bends == 0) aligned(p, q);
          routes(p, q, bends);
        }
      }
      if (best_) return best_;
    }
    return std::nullopt;
  }

 private:
  static Offset outward(const Port& p) {
    return p.side ? archConnSideDirection(*p.side) : Offset{};
  }

  // A candidate, in the scratch list it was built in (which it changes): kept when it is sound
  // and better than the best so far. What is no shorter is not looked at further, nor is one
  // that folds into fewer bends than `bends`: the search of that many already had it.
  void consider(ArchPoints& pts, qsizetype bends) {
    const double length = lengthOf(pts);
    if (best_ && length >= bestLength_ - 1e-9) return;
    if (!tidy(pts) || pts.size() - 2 < bends) return;
    if (!arch::_routeIsSound(pts, a_, b_)) return;
    best_ = pts;
    bestLength_ = length;
  }
  void consider(std::initializer_list<Point> pts) {
    scratch_.clear();
    for (const Point& p : pts) scratch_.append(p);
    consider(scratch_, 0);
  }

  // Facing sides of two boxes whose stretches overlap: one straight segment, at a height (or
  // place) both share.
  void aligned(const Port& p, const Port& q) {
    if (!p.side || !q.side || !a_ || !b_) return;
    const Offset dp = outward(p), dq = outward(q);
    if (dp.x != -dq.x || dp.y != -dq.y) return;
    const Offset gap = q.at - p.at;
    if (gap.x * dp.x + gap.y * dp.y <= 0) return;
    const auto span = [](const ArchShape& s, const Port& port) {
      if (fixedEnds(s)) {
        const double v = alongOf(*port.side, port.at);
        return Span{v, v};
      }
      return sideSpan(s.rect, *port.side);
    };
    const Span sp = span(*a_, p), sq = span(*b_, q);
    const double lo = std::max(sp.lo, sq.lo), hi = std::min(sp.hi, sq.hi);
    if (lo > hi) return;
    const double v = std::clamp((alongOf(*p.side, p.at) + alongOf(*q.side, q.at)) / 2, lo, hi);
    consider({onSide(a_->rect, *p.side, v), onSide(b_->rect, *q.side, v)});
  }

  // Every path of exactly `bends` bends from p to q whose inner runs lie on the channels.
  void routes(const Port& p, const Port& q, int bends) {
    // Whether a port's first run may be horizontal (axis 0) or vertical (axis 1): across its
    // side, or either way for a free end.
    const auto allows = [](const Port& port, int axis) {
      return !port.side || (isHorizontalSide(*port.side) ? 1 : 0) == axis;
    };
    const Point s = p.at + outward(p) * kStub;
    const Point e = q.at + outward(q) * kStub;
    Channels xs, ys;
    xs.add(s.x);
    xs.add(e.x);
    ys.add(s.y);
    ys.add(e.y);
    if (bends < 4) {
      xs.add((s.x + e.x) / 2);
      ys.add((s.y + e.y) / 2);
    }
    for (const double x : outerX_) xs.add(x);
    for (const double y : outerY_) ys.add(y);
    for (int first = 0; first < 2; ++first) {
      if (!allows(p, first)) continue;
      const int last = bends % 2 == 0 ? first : 1 - first;
      if (!allows(q, last)) continue;
      // The run i lies at a fixed y when horizontal, a fixed x when vertical.
      std::array<double, 6> at{};
      at[0] = first == 0 ? p.at.y : p.at.x;
      at[static_cast<std::size_t>(bends)] = last == 0 ? q.at.y : q.at.x;
      if (bends == 0) {
        if (at[0] == at[static_cast<std::size_t>(bends)]) consider({p.at, q.at});
        continue;
      }
      const auto axisOf = [&](int run) { return run % 2 == 0 ? first : 1 - first; };
      const auto choose = [&](const auto& self, int run) -> void {
        if (run == bends) {
          scratch_.clear();
          scratch_.append(p.at);
          for (int i = 0; i < bends; ++i) {
            const double here = at[static_cast<std::size_t>(i)];
            const double next = at[static_cast<std::size_t>(i) + 1];
            scratch_.append(axisOf(i) == 0 ? Point{next, here} : Point{here, next});
          }
          scratch_.append(q.at);
          consider(scratch_, bends);
          return;
        }
        const Channels& channels = axisOf(run) == 0 ? ys : xs;
        for (int k = 0; k < channels.n; ++k) {
          at[static_cast<std::size_t>(run)] = channels.v[k];
          self(self, run + 1);
        }
      };
      choose(choose, 1);
    }
  }

  const ArchShape* a_;
  const ArchShape* b_;
  std::vector<double> outerX_;
  std::vector<double> outerY_;
  std::optional<ArchPoints> best_;
  // The places the inner runs of a route may take along one axis: a few, kept on the stack.
  struct Channels {
    std::array<double, 12> v{};
    int n = 0;
    void add(double c) {
      if (n < static_cast<int>(v.size())) v[static_cast<std::size_t>(n++)] = c;
    }
  };
  // Room reused from candidate to candidate.
  ArchPoints scratch_;
  double bestLength_ = 0;
};

}  // namespace

std::optional<ArchPoints> arch::_soundRoute(Point start, Point end, const ArchShape* startShape,
                                            const ArchShape* endShape, const ArchPoints& drawn) {
  if (!startShape && !endShape) return std::nullopt;
  if (startShape && endShape && startShape->id == endShape->id) return std::nullopt;
  const Rect ra = startShape ? normalised(startShape->rect).inflate(kClear) : Rect{};
  const Rect rb = endShape ? normalised(endShape->rect).inflate(kClear) : Rect{};
  const auto holds = [](const Rect& outer, const Rect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  };
  const auto closedContains = [](const Rect& r, Point p) {
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
  };
  // A shape inside the other, or a free end inside the shape: every route crosses a shape.
  if (startShape && endShape && (holds(ra, rb) || holds(rb, ra))) return std::nullopt;
  if (startShape && !endShape && closedContains(ra, end)) return std::nullopt;
  if (endShape && !startShape && closedContains(rb, start)) return std::nullopt;
  if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) ||
      !std::isfinite(end.y))
    return std::nullopt;

  const Point towardsEnd = endShape ? endShape->rect.center() : end;
  const Point towardsStart = startShape ? startShape->rect.center() : start;
  const std::vector<Port> from =
      startShape ? portsOf(*startShape, start, towardsEnd, crossing(startShape->rect, drawn, true))
                 : std::vector<Port>{{start, {}}};
  const std::vector<Port> to =
      endShape ? portsOf(*endShape, end, towardsStart, crossing(endShape->rect, drawn, false))
               : std::vector<Port>{{end, {}}};
  // Shapes that overlap leave too little room for the widest detours to be worth the search.
  const bool apart = !(startShape && endShape && ra.overlaps(rb));
  return Planner(startShape, endShape).plan(from, to, apart);
}

namespace {

// The route as stored (stubs, the elbow or the user's bend points, orthogonalised), unless it
// breaks the rules a route keeps (a shape moved, resized or came back by an undo since it was
// drawn): then the sound route with the fewest bends, then the shortest. Nothing is stored: the
// route is worked out again from the document whenever it is needed.
ArchConnGeometry routeBetween(Point start, Point end, const ArchShape* startShape,
                              const ArchShape* endShape, const ArchPoints& mids) {
  ArchPoints route = arch::_storedRoute(start, end, startShape, endShape, mids);
  if ((startShape || endShape) && !arch::_routeIsSound(route, startShape, endShape)) {
    if (std::optional<ArchPoints> sound = arch::_soundRoute(start, end, startShape, endShape))
      route = std::move(*sound);
  }
  return geometryOf(std::move(route));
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

  // The order of endTag(a) and endTag(b), without making the tags.
  bool tagLess(const End& a, const End& b) const {
    return tagBefore(idOf(a), a.isStart, idOf(b), b.isStart);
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
    if (!leadsOf(s).isEmpty()) return natural;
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
  // A symbol is met where its leads are drawn, not on its invisible box.
  if (const Leads leads = leadsOf(s); !leads.isEmpty()) return nearestLead(leads, p).at;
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
  if (const Leads leads = leadsOf(shape); !leads.isEmpty()) {
    // The lead whose side looks most towards it, the first of equals.
    qsizetype best = 0;
    double bestDot = -std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < leads.size(); ++i) {
      const Offset out = archConnSideDirection(leads[i].side);
      const double dot = out.x * v.x + out.y * v.y;
      if (dot > bestDot) {
        best = i;
        bestDot = dot;
      }
    }
    return leads[best].at;
  }
  const Offset dir = std::abs(v.x) >= std::abs(v.y) ? Offset{v.x >= 0 ? 1.0 : -1.0, 0}
                                                    : Offset{0, v.y >= 0 ? 1.0 : -1.0};
  return archBorderPoint(shape, c + dir * 100000);
}

Point arch::_attachWithSlots(const ArchDoc& doc, const ArchConnector& connector,
                             const ArchShape& shape, Point natural, bool isStart) {
  const ArchConnSide side = _connSideOfPoint(shape, natural);
  if (isRound(shape)) return sideMiddle(shape.rect, side);
  if (!leadsOf(shape).isEmpty()) return natural;
  // The ends on this shape, and the shapes at their other ends: found in one pass over the
  // connectors and one over the shapes, so that an end costs what the document holds rather
  // than a lookup of every other end's shape in the whole list.
  struct End {
    const ArchConnector* c;
    bool start;
  };
  std::vector<End> ends;
  for (const ArchConnector& c : doc.connectors) {
    if (c.fromId && *c.fromId == shape.id) ends.push_back({&c, true});
    if (c.toId && *c.toId == shape.id) ends.push_back({&c, false});
  }
  if (ends.size() <= 1) return natural;
  // The centres of the shapes at the other ends, by id; the first shape of an id is the one a
  // lookup finds.
  std::unordered_map<QStringView, std::optional<Point>, IdHash> others;
  others.reserve(ends.size());
  for (const End& e : ends) {
    if (const std::optional<QString>& other = e.start ? e.c->toId : e.c->fromId)
      others.emplace(QStringView(*other), std::nullopt);
  }
  auto unfound = others.size();
  for (const ArchShape& s : doc.shapes) {
    if (unfound == 0) break;
    const auto it = others.find(QStringView(s.id));
    if (it == others.end() || it->second.has_value()) continue;
    it->second = s.rect.center();
    --unfound;
  }
  struct Pair {
    double key;
    const End* end;
  };
  std::vector<Pair> pairs;
  pairs.reserve(ends.size());
  for (const End& e : ends) {
    const std::optional<QString>& otherId = e.start ? e.c->toId : e.c->fromId;
    const std::optional<Point> otherShape =
        otherId ? others.find(QStringView(*otherId))->second : std::nullopt;
    const Point otherRef = otherShape.value_or(e.start ? e.c->to : e.c->from);
    const EndPlacement p = placeEnd(shape, e.start ? e.c->from : e.c->to, otherRef);
    if (p.side == side) pairs.push_back({p.key, &e});
  }
  if (pairs.size() <= 1) return natural;
  const auto less = [](const Pair& a, const Pair& b) {
    if (a.key != b.key) return a.key < b.key;
    return tagBefore(a.end->c->id, a.end->start, b.end->c->id, b.end->start);
  };
  // The first pair of this end's tag in the sorted list is the one of the smallest key; its
  // place is the number of pairs that sort before it, which a count finds without sorting.
  const Pair* mine = nullptr;
  for (const Pair& p : pairs) {
    if (p.end->start != isStart || p.end->c->id != connector.id) continue;
    if (!mine || p.key < mine->key) mine = &p;
  }
  if (!mine) return natural;
  qsizetype before = 0;
  for (const Pair& p : pairs) {
    if (less(p, *mine)) ++before;
  }
  return slotPoint(shape.rect, side, before, static_cast<qsizetype>(pairs.size()));
}

ArchConnSide arch::_connSideOfPoint(const ArchShape& shape, Point p) {
  if (const Leads leads = leadsOf(shape); !leads.isEmpty()) return nearestLead(leads, p).side;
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
