// The symbol matcher: samples of the drawing and of every library symbol, compared by chamfer
// distance at five sizes; the close ones then fitted part by part, each part in its own place,
// with an acceptance limit and a margin over the runner-up.
#include "arch/arch_symbol_recognizer.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "arch/arch_recognizer.h"
#include "util/number_format.h"

using geom::Offset;
using geom::Point;
using geom::Rect;

namespace {

constexpr double kTiny = 0.000001;
constexpr int kDrawingSamples = 96;
// Parts of a library symbol closer than this (in units of its larger side) are joined.
constexpr double kJoinedDistance = 0.015;
constexpr int kSymbolIntervals = 128;
constexpr double kVariants[] = {0.7, 0.85, 1.0, 1.2, 1.45};
// Acceptance of the best score with every part in its own place (below), and how much higher
// the runner-up of another outline must score: the parts' moves already tell a resistor from a
// terminal, so a runner-up within 5 % is a drawing between the two.
constexpr double kAcceptScore = 0.06;
constexpr double kRunnerUpRatio = 1.05;
// Every part of the symbol must be drawn and every stroke must lie on the symbol: the mean
// distance of each part from its ink, and of each stroke from the symbol, stays under this. The
// mean over all samples cannot tell: a plain line scores 0.008 against the normally-closed
// contact, but leaves its bar, a tenth of the symbol long, at a mean distance of 0.05.
constexpr double kPartLimit = 0.04;
// Library symbols whose outlines lie this close (a resistor, a fuse and a terminal are boxes on a
// lead of slightly different sizes) are near twins: the better of the two is the answer, however
// close the other scores.
constexpr double kTwinDistance = 0.025;
// Symbols drawn with the same kinds of parts whose outlines lie this close (a resistor, a
// terminal, a coil) and whose fits score within this ratio of the best: what tells them apart is
// the body's size and shape against the drawing, which counts this much per unit of its spread
// (below) besides the fit's score.
constexpr double kBodyTwinDistance = 0.04;
constexpr double kBodyTwinWindow = 1.3;
constexpr double kBodyCost = 0.002;
// Symbols whose outline as a whole lies farther than this from the drawing are not fitted part
// by part; their comparison stops as soon as it is certain to end above it.
constexpr double kShortlistScore = 0.08;
constexpr double kShortlistMargin = 0.03;

double strokeLength(const ArchPoints& p) {
  double sum = 0;
  for (qsizetype i = 1; i < p.size(); ++i) sum += Offset::dist(p[i - 1], p[i]);
  return sum;
}

// The direction of a run of points at each of them (unit, either way along), from its
// neighbours; a run of fewer than 2 distinct points has none (zero).
QList<Offset> directions(const ArchPoints& run) {
  QList<Offset> out;
  out.reserve(run.size());
  for (qsizetype i = 0; i < run.size(); ++i) {
    const Offset d = run[std::min(i + 1, run.size() - 1)] - run[std::max<qsizetype>(i - 1, 0)];
    const double l = d.distance();
    out.append(l > kTiny ? d / l : Offset{});
  }
  return out;
}

// The smallest of dx * dx + dy * dy over n points from (px, py): the same sums and the same
// minimum however many points are taken at a time, since a minimum does not depend on the order it
// is taken in. Where the processor has the wider registers, four points a step and two chains
// (the products and sums are the same operations, never fused).
double scanNearest2(const double* xs, const double* ys, size_t n, double px, double py) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double b0 = inf, b1 = inf, b2 = inf, b3 = inf;
  size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const double dx0 = px - xs[k], dy0 = py - ys[k];
    const double dx1 = px - xs[k + 1], dy1 = py - ys[k + 1];
    const double dx2 = px - xs[k + 2], dy2 = py - ys[k + 2];
    const double dx3 = px - xs[k + 3], dy3 = py - ys[k + 3];
    const double d0 = dx0 * dx0 + dy0 * dy0, d1 = dx1 * dx1 + dy1 * dy1;
    const double d2 = dx2 * dx2 + dy2 * dy2, d3 = dx3 * dx3 + dy3 * dy3;
    b0 = d0 < b0 ? d0 : b0;
    b1 = d1 < b1 ? d1 : b1;
    b2 = d2 < b2 ? d2 : b2;
    b3 = d3 < b3 ? d3 : b3;
  }
  for (; k < n; ++k) {
    const double dx = px - xs[k], dy = py - ys[k];
    const double d = dx * dx + dy * dy;
    b0 = d < b0 ? d : b0;
  }
  return std::min(std::min(b0, b1), std::min(b2, b3));
}

#if defined(__GNUC__) && defined(__x86_64__)
#define VELQUOR_WIDE_SCAN 1
__attribute__((target("avx"))) double scanNearest2Wide(const double* xs, const double* ys, size_t n,
                                                       double px, double py) {
  const __m256d x4 = _mm256_set1_pd(px), y4 = _mm256_set1_pd(py);
  __m256d b0 = _mm256_set1_pd(std::numeric_limits<double>::infinity()), b1 = b0;
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256d dx0 = _mm256_sub_pd(x4, _mm256_loadu_pd(xs + k));
    const __m256d dy0 = _mm256_sub_pd(y4, _mm256_loadu_pd(ys + k));
    const __m256d dx1 = _mm256_sub_pd(x4, _mm256_loadu_pd(xs + k + 4));
    const __m256d dy1 = _mm256_sub_pd(y4, _mm256_loadu_pd(ys + k + 4));
    b0 = _mm256_min_pd(b0, _mm256_add_pd(_mm256_mul_pd(dx0, dx0), _mm256_mul_pd(dy0, dy0)));
    b1 = _mm256_min_pd(b1, _mm256_add_pd(_mm256_mul_pd(dx1, dx1), _mm256_mul_pd(dy1, dy1)));
  }
  for (; k + 4 <= n; k += 4) {
    const __m256d dx = _mm256_sub_pd(x4, _mm256_loadu_pd(xs + k));
    const __m256d dy = _mm256_sub_pd(y4, _mm256_loadu_pd(ys + k));
    b0 = _mm256_min_pd(b0, _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)));
  }
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, _mm256_min_pd(b0, b1));
  double best = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
  for (; k < n; ++k) {
    const double dx = px - xs[k], dy = py - ys[k];
    const double d = dx * dx + dy * dy;
    best = d < best ? d : best;
  }
  return best;
}

// The first of n points at squared distance `best` from (px, py), by the same sums; -1 if none.
__attribute__((target("avx"))) qsizetype firstAtWide(const double* xs, const double* ys, size_t n,
                                                     double px, double py, double best) {
  const __m256d x4 = _mm256_set1_pd(px), y4 = _mm256_set1_pd(py), b4 = _mm256_set1_pd(best);
  size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d dx = _mm256_sub_pd(x4, _mm256_loadu_pd(xs + k));
    const __m256d dy = _mm256_sub_pd(y4, _mm256_loadu_pd(ys + k));
    const __m256d d = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
    if (const int hit = _mm256_movemask_pd(_mm256_cmp_pd(d, b4, _CMP_EQ_OQ)))
      return qsizetype(k) + __builtin_ctz(unsigned(hit));
  }
  for (; k < n; ++k) {
    const double dx = px - xs[k], dy = py - ys[k];
    if (dx * dx + dy * dy == best) return qsizetype(k);
  }
  return -1;
}
#endif

// A point set laid out for nearest-point scans: x and y in two arrays, which the processor can
// scan several points at a time.
struct PointArrays {
  std::vector<double> x;
  std::vector<double> y;

  PointArrays() = default;
  explicit PointArrays(const ArchPoints& points) {
    x.reserve(size_t(points.size()));
    y.reserve(size_t(points.size()));
    for (const Point& p : points) {
      x.push_back(p.x);
      y.push_back(p.y);
    }
  }
  bool empty() const { return x.empty(); }

  // The squared distance from p to the nearest point (infinity when empty).
  double nearest2(const Point& p) const {
#ifdef VELQUOR_WIDE_SCAN
    static const bool wide = __builtin_cpu_supports("avx");
    if (wide) return scanNearest2Wide(x.data(), y.data(), x.size(), p.x, p.y);
#endif
    return scanNearest2(x.data(), y.data(), x.size(), p.x, p.y);
  }

  // The squared distance from p to the nearest point, and that point's index: the first of
  // equally near ones (-1 when empty). The nearest distance first, then the first point at it.
  double nearest(const Point& p, qsizetype* index) const {
    const double best = nearest2(p);
#ifdef VELQUOR_WIDE_SCAN
    static const bool wide = __builtin_cpu_supports("avx");
    if (wide) {
      *index = firstAtWide(x.data(), y.data(), x.size(), p.x, p.y, best);
      return best;
    }
#endif
    *index = -1;
    for (size_t k = 0; k < x.size(); ++k) {
      const double dx = p.x - x[k], dy = p.y - y[k];
      if (dx * dx + dy * dy == best) {
        *index = qsizetype(k);
        break;
      }
    }
    return best;
  }

  qsizetype nearestIndex(const Point& p) const {
    qsizetype i = -1;
    nearest(p, &i);
    return i;
  }
};

// Mean over `from` of the distance to the nearest point of `to`.
double directedMean(const ArchPoints& from, const PointArrays& to) {
  if (from.isEmpty() || to.empty()) return 0;
  double sum = 0;
  for (const Point& p : from) sum += std::sqrt(to.nearest2(p));
  return sum / double(from.size());
}

double directedMean(const ArchPoints& from, const ArchPoints& to) {
  return directedMean(from, PointArrays(to));
}

// _chamfer(a, b), or infinity as soon as the sums so far show that it exceeds `cutoff`. The
// sums only grow, and the test divides and adds them exactly as the full value does, so a
// value that comes back is the chamfer distance to the last bit and a cut one is above cutoff.
double chamferUnless(const ArchPoints& a, const PointArrays& aArrays, const ArchPoints& b,
                     const PointArrays& bArrays, double cutoff) {
  if (a.isEmpty() || b.isEmpty() || aArrays.empty() || bArrays.empty())
    return (directedMean(a, bArrays) + directedMean(b, aArrays)) / 2;
  const double na = double(a.size()), nb = double(b.size());
  double sa = 0;
  for (qsizetype i = 0; i < a.size(); ++i) {
    sa += std::sqrt(bArrays.nearest2(a[i]));
    if ((i & 7) == 7 && sa / na / 2 > cutoff) return std::numeric_limits<double>::infinity();
  }
  const double meanA = sa / na;
  double sb = 0;
  for (qsizetype i = 0; i < b.size(); ++i) {
    sb += std::sqrt(aArrays.nearest2(b[i]));
    if ((i & 7) == 7 && (meanA + sb / nb) / 2 > cutoff)
      return std::numeric_limits<double>::infinity();
  }
  return (meanA + sb / nb) / 2;
}

// Samples of a symbol with the first sample of each of its contours, so that every part of the
// symbol can be checked on its own.
struct SymbolSamples {
  ArchPoints points;
  QList<qsizetype> partStarts;
};

SymbolSamples sampleSymbolParts(const LibSymbol& symbol) {
  const geom::Path path = buildSymbolPath(symbol, Rect::fromLTRB(0, 0, 100, 100));
  const std::vector<geom::ContourMetric> contours = path.computeMetrics();
  double total = 0;
  for (const auto& c : contours) total += c.length();
  SymbolSamples out;
  if (total < kTiny) return out;
  for (const auto& c : contours) {
    const double l = c.length();
    const int n = std::max(int(numfmt::roundHalfAway(l * kSymbolIntervals / total)), 2);
    out.partStarts.append(out.points.size());
    for (int k = 0; k <= n; ++k) out.points.append(c.positionAt(k * l / n));
  }
  return out;
}

// A letter as hands write it, each way its strokes in a unit box (x right, y down). Only the
// letters a hand writes into a symbol's body are here: the motor's "M", its middle a little over
// halfway down or down at the baseline.
QList<QList<ArchPoints>> letterWays(const QString& label) {
  if (label == QStringLiteral("M"))
    return {{{{0, 1}, {0, 0}, {0.5, 0.6}, {1, 0}, {1, 1}}},
            {{{0, 1}, {0, 0}, {0.5, 1}, {1, 0}, {1, 1}}}};
  return {};
}

// The written letters of a symbol's labels that lie inside its box or circle, in the 0..100
// units, written each way a hand writes them (one list a way): a hand writes the motor's "M"
// into its circle, and that ink is part of the symbol.
QList<QList<ArchPoints>> writtenLabels(const LibSymbol& symbol) {
  QList<QList<ArchPoints>> out;
  for (const SymPrim& text : symbol.prims) {
    if (text.kind != SymPrimKind::text || text.pts.size() < 2) continue;
    const QList<QList<ArchPoints>> ways = letterWays(text.label);
    if (ways.isEmpty()) continue;
    const Point anchor{text.pts[0], text.pts[1]};
    bool inside = false;
    for (const SymPrim& body : symbol.prims) {
      if (body.kind == SymPrimKind::circle && body.pts.size() >= 2)
        inside |= Offset::dist(anchor, Point{body.pts[0], body.pts[1]}) < body.r;
      if (body.kind == SymPrimKind::rect && body.pts.size() >= 4)
        inside |=
            Rect::fromLTWH(body.pts[0], body.pts[1], body.pts[2], body.pts[3]).contains(anchor);
    }
    if (!inside) continue;
    // The letter about as tall as the label's text and as wide, from its anchor.
    constexpr double kLetterSize = 16;
    if (out.size() < ways.size()) out.resize(ways.size());
    for (qsizetype w = 0; w < ways.size(); ++w) {
      ArchPoints all;
      for (const ArchPoints& stroke : ways[w]) {
        ArchPoints placed;
        for (const Point& q : stroke) placed.append(anchor + q * kLetterSize);
        const int n = std::max(4, int(numfmt::roundHalfAway(strokeLength(placed) / 1.5)));
        all += arch::_resample(placed, n);
      }
      out[w].append(all);
    }
  }
  return out;
}

// A library symbol's samples, normalised and sorted, made once per symbol: the library does not
// change while the program runs, and a pen release matches against all of it several times.
// A symbol whose drawing differs from the one cached under its id is sampled afresh. Each entry
// is shared, not held in the table itself: adding to the table moves its entries, and a match
// keeps the entries of every symbol it has seen until it is done.
struct PreparedSymbol {
  QList<SymPrim> prims;
  SymbolSamples samples;
  ArchPoints normalised;
  double meanX = 0;  // the mean x of the normalised samples
  double scale = 0;
  PointArrays arrays;
  // Each part of the normalised samples on its own, then the written labels a hand may add, for
  // each way of writing them.
  QList<ArchPoints> parts;
  QList<QList<ArchPoints>> labels;
  QList<QList<Offset>> partDirections;  // along each at each sample
  QList<QList<QList<Offset>>> labelDirections;
  // Where an end of a line part meets another part: (part, sample) on both sides.
  struct Joint {
    qsizetype partA, sampleA, partB, sampleB;
    bool endToEnd;  // an end of both: a lead running on into a blade
  };
  QList<Joint> joints;
};

std::shared_ptr<const PreparedSymbol> prepared(const LibSymbol& symbol) {
  static QHash<QString, std::shared_ptr<const PreparedSymbol>> cache;
  auto it = cache.find(symbol.id);
  if (it != cache.end() && (*it)->prims == symbol.prims) return *it;
  auto p = std::make_shared<PreparedSymbol>();
  p->prims = symbol.prims;
  p->samples = sampleSymbolParts(symbol);
  const arch::_Np norm = arch::_Np::of(p->samples.points);
  p->normalised = norm.points;
  for (const Point& q : p->normalised) p->meanX += q.x;
  if (!p->normalised.isEmpty()) p->meanX /= double(p->normalised.size());
  p->scale = norm.scale;
  p->arrays = PointArrays(p->normalised);
  const QList<qsizetype>& starts = p->samples.partStarts;
  for (qsizetype i = 0; i < starts.size(); ++i) {
    const qsizetype b = i + 1 < starts.size() ? starts[i + 1] : p->normalised.size();
    p->parts.append(p->normalised.mid(starts[i], b - starts[i]));
    p->partDirections.append(directions(p->parts.last()));
  }
  for (qsizetype a = 0; a < p->parts.size(); ++a) {
    const ArchPoints& part = p->parts[a];
    if (part.size() < 2 || part.first() == part.last()) continue;  // closed: a box or a circle
    for (qsizetype end : {qsizetype(0), part.size() - 1}) {
      for (qsizetype b = 0; b < p->parts.size(); ++b) {
        if (b == a) continue;
        const qsizetype j = PointArrays(p->parts[b]).nearestIndex(part[end]);
        const ArchPoints& other = p->parts[b];
        if (j < 0 || Offset::dist(part[end], other[j]) >= kJoinedDistance) continue;
        const bool open = other.first() != other.last();
        p->joints.append({a, end, b, j, open && (j == 0 || j == other.size() - 1)});
      }
    }
  }
  if (norm.scale >= kTiny) {
    const Rect box =
        Rect::boundingBox(std::vector<Point>(p->samples.points.begin(), p->samples.points.end()));
    for (const QList<ArchPoints>& way : writtenLabels(symbol)) {
      p->labels.append(QList<ArchPoints>{});
      p->labelDirections.append(QList<QList<Offset>>{});
      for (const ArchPoints& label : way) {
        ArchPoints n;
        for (const Point& q : label) n.append((q - box.center()) / norm.scale);
        p->labels.last().append(n);
        p->labelDirections.last().append(directions(n));
      }
    }
  }
  cache.insert(symbol.id, p);
  return p;
}

// ---- each part in its own place -----------------------------------------------------------------
//
// A hand puts each part of a symbol a little off the library's place and size: a lead longer, a
// box taller, a circle that does not meet its leads. So after the drawing is laid over the symbol
// as a whole, every part is moved and scaled on its own (within what a hand does) onto the ink
// nearest to it, and the drawing is scored against the parts where they then lie, plus what the
// moves cost. The cost tells near twins apart: a terminal's box must grow by a third to cover a
// resistor's, a resistor's must shrink for a terminal.

// How far a part may move and by how much it may scale, against the symbol as a whole: a hand
// misplaces a part by up to about 15 % of the symbol and scales it by 0.8 to 1.3.
constexpr double kMostShift = 0.2;
constexpr double kLeastPartScale = 0.65, kMostPartScale = 1.55;
// Ink of a letter that crosses ink of the letter at least this share of its length farther along
// is a cross, not a letter.
constexpr double kLetterCrossApart = 0.5;
constexpr int kFitRounds = 4;
// When ink is given to the nearest part, a part running the other way than the ink counts as
// this much farther per unit of the sine of the angle between them.
constexpr double kDirectionWeight = 0.05;
// A stroke is one part by itself when the part, scaled to the stroke's length and laid on it,
// lies within this of it; its length against the part's counts this much per unit of the
// logarithm of their ratio.
constexpr double kWholeStrokeShape = 0.02;
constexpr double kWholeStrokeLengthCost = 0.15;
// How a drawing leans: its straight runs (corners found to within this share of its height) that
// run within this slope of upright and are at least this share of its height long.
constexpr double kLeanRunDeviation = 0.02;
constexpr double kLeanMostSlope = 0.2;
constexpr double kLeanLeastRun = 0.15;
// A stroke's straight runs: its corners found to within this; a corner that turns by less than
// kCurveTurn degrees, the same way as one next to it, is a bend of a curve.
constexpr double kRunCornerDeviation = 0.025;
constexpr double kCurveTurn = 60;

// What the fitted drawing must be. A part's own ink follows it within this share of the part's
// size (a breaker's small circle, 7 units across, is not a bit of straight lead), and never
// farther than kPartLimit.
constexpr double kPartShare = 0.3;
// The mean sine of the angle between a part and its own ink stays under this; a part a tenth of
// the symbol long, a few pixels on the screen, may turn up to 0.25 more. The mean is taken over
// the straightest kTurnShare of the ink only: a hook where the pen lifts off and the steps of
// the screen's pixels turn a few samples of a short lead every way, while ink that runs another
// way than the part (a diamond's side on a lead) runs so nearly all along.
constexpr double kTurnLimit = 0.45;
constexpr double kTurnShare = 0.8;
// A body's own ink lies round it: seen from the body's centre, in at least kBodyRound of
// kBodySides directions.
constexpr int kBodySides = 8;
constexpr int kBodyRound = 4;
// How far apart the fitted parts may end up where the library joins them end to end (twice
// that where a part meets the middle of another).
constexpr double kJointGap = 0.1;
// Ink farther than this from every part is stray; at most this share of the drawing may be.
constexpr double kStrayDistance = 0.05;
constexpr double kStrayShare = 0.1;
// A stroke closes on itself when its ends meet within 0.15 of its length, or, without a tenth of
// its length at each end, within this share of the rest round a box about as wide as it is high,
// enclosing at least this share of the box (a circle, 0.79).
constexpr double kTrueClosedGap = 0.3;
constexpr double kTrueClosedRound = 0.6;
constexpr double kTrueClosedArea = 0.4;

// The score: the chamfer distance to the fitted parts, plus what the moves cost per unit of
// ln(scale), per unit moved and per unit of ln(width scale / height scale) (a box of another
// shape is another symbol), weighted by the parts' sizes...
constexpr double kScaleCost = 0.05;
constexpr double kShiftCost = 0.06;
constexpr double kAspectCost = 0.08;
// ...plus this times the worst stroke's and the worst part's mean distance (a breaker's small
// circle is a seventh of its ink, and a contact that leaves it out is still close on the mean)...
constexpr double kWorstCost = 0.25;
// ...plus this times the mean sine between the ink and the parts it lies on: the breaker's
// circle lies on a contact's lead, but runs round.
constexpr double kTurnCost = 0.05;
// What a hand varies a body by against the drawing: its size (with the leads' lengths, which
// set the drawing's) by about this in ln(size), its width against its height by about this in
// ln(width / height), far less: a box drawn small is still a box of its own shape.
constexpr double kBodySizeSpread = 0.13;
constexpr double kBodyAspectSpread = 0.07;

// A part's placement: x -> x * scale + shift, scaled on each axis.
struct Placement {
  Offset scale{1, 1};
  Offset shift;
  Point map(Point p) const { return {p.x * scale.x + shift.x, p.y * scale.y + shift.y}; }
  Point unmap(Point p) const { return {(p.x - shift.x) / scale.x, (p.y - shift.y) / scale.y}; }
};

// The placement that best carries the `from` points onto the `to` points pairwise, least
// squares: one scale for both axes when `uniform`, else one per axis. An axis the points do not
// spread along (a vertical lead's x) takes the other axis's scale, or `fallback` when neither
// spreads.
Placement fitPairs(const std::vector<Point>& from, const std::vector<Point>& to, double fallback,
                   bool uniform) {
  const double n = double(from.size());
  Offset fm, tm;
  for (size_t i = 0; i < from.size(); ++i) {
    fm = fm + from[i];
    tm = tm + to[i];
  }
  fm = fm / n;
  tm = tm / n;
  double nx = 0, dx = 0, ny = 0, dy = 0;
  for (size_t i = 0; i < from.size(); ++i) {
    const Offset a = from[i] - fm, b = to[i] - tm;
    nx += a.x * b.x;
    dx += a.x * a.x;
    ny += a.y * b.y;
    dy += a.y * a.y;
  }
  Placement out;
  const double floor = kTiny * kTiny;
  if (uniform || (dx < 0.05 * dy && dy < 0.05 * dx)) {
    const double k = dx + dy > floor ? (nx + ny) / (dx + dy) : fallback;
    out.scale = {k, k};
  } else if (dx < 0.05 * dy) {
    out.scale = {ny / dy, ny / dy};
  } else if (dy < 0.05 * dx) {
    out.scale = {nx / dx, nx / dx};
  } else {
    out.scale = {nx / dx, ny / dy};
  }
  out.shift = {tm.x - fm.x * out.scale.x, tm.y - fm.y * out.scale.y};
  return out;
}

// The pairs each point of `a` makes with its nearest in `b`, and each of `b` with its nearest in
// `a`, appended (a side, b side).
void nearestPairs(const ArchPoints& a, const ArchPoints& b, std::vector<Point>& fromA,
                  std::vector<Point>& toB) {
  if (a.isEmpty() || b.isEmpty()) return;
  const PointArrays aa(a), bb(b);
  fromA.reserve(fromA.size() + size_t(a.size() + b.size()));
  toB.reserve(toB.size() + size_t(a.size() + b.size()));
  for (const Point& p : a) {
    fromA.push_back(p);
    toB.push_back(b[bb.nearestIndex(p)]);
  }
  for (const Point& q : b) {
    fromA.push_back(a[aa.nearestIndex(q)]);
    toB.push_back(q);
  }
}

ArchPoints mapped(const ArchPoints& points, const Placement& t) {
  ArchPoints out;
  out.reserve(points.size());
  for (const Point& p : points) out.append(t.map(p));
  return out;
}

struct PartsFit {
  bool fits = false;
  double score = std::numeric_limits<double>::infinity();
  // How far the bodies (boxes and circles) as drawn are from the library's size and shape against
  // the drawing, in units of what a hand varies them by; -1 when the symbol has none, or a body
  // has too little ink to tell.
  double bodies = -1;
};

// The drawing (normalised, at the size that scored best) against the symbol's parts, each in its
// own place: `labelWay`, unless -1, adds the letters a hand writes into the body, written that
// way, as parts of their own.
PartsFit fitParts(const ArchPoints& drawn, const QList<qsizetype>& strokeStarts,
                  const PreparedSymbol& symbol, qsizetype labelWay) {
  QList<ArchPoints> parts = symbol.parts;
  QList<QList<Offset>> partDirections = symbol.partDirections;
  if (labelWay >= 0) {
    parts += symbol.labels[labelWay];
    partDirections += symbol.labelDirections[labelWay];
  }
  const qsizetype count = parts.size();
  if (count == 0 || drawn.isEmpty()) return {};
  // The drawing's direction at each point, along its own stroke.
  QList<Offset> drawnDirections;
  for (qsizetype i = 0; i < strokeStarts.size(); ++i) {
    const qsizetype a = strokeStarts[i];
    const qsizetype b = i + 1 < strokeStarts.size() ? strokeStarts[i + 1] : drawn.size();
    drawnDirections += directions(drawn.mid(a, b - a));
  }

  // The symbol as a whole first, onto the drawing, at one scale.
  Placement whole;
  {
    std::vector<Point> from, to;
    nearestPairs(symbol.normalised, drawn, from, to);
    const Placement t = fitPairs(from, to, 1, true);
    const double k = std::clamp(t.scale.x, 0.85, 1.18);
    Offset shift = t.shift;
    if (shift.distance() > 0.08) shift = shift * (0.08 / shift.distance());
    whole.scale = {k, k};
    whole.shift = shift;
  }
  const double wk = whole.scale.x;

  // Then each part from where the whole put it: its centre moved and its size scaled on each
  // axis against the whole, within what a hand does.
  std::vector<Point> centres;
  for (const ArchPoints& part : parts)
    centres.push_back(Rect::boundingBox(std::vector<Point>(part.begin(), part.end())).center());
  std::vector<Offset> scales(centres.size(), Offset{1, 1});
  std::vector<Offset> shifts(centres.size());
  auto placementOf = [&](qsizetype k) {
    // x -> whole(c) + shift + wk * scale * (x - c)
    const Point c = centres[size_t(k)];
    const Offset sc = scales[size_t(k)];
    const Point to = whole.map(c) + shifts[size_t(k)];
    Placement t;
    t.scale = {wk * sc.x, wk * sc.y};
    t.shift = {to.x - c.x * t.scale.x, to.y - c.y * t.scale.y};
    return t;
  };
  QList<ArchPoints> placed(count);
  std::vector<PointArrays> placedArrays(centres.size());
  auto place = [&] {
    for (qsizetype k = 0; k < count; ++k) {
      placed[k] = mapped(parts[k], placementOf(k));
      placedArrays[size_t(k)] = PointArrays(placed[k]);
    }
  };
  // Each drawn point goes to the part it lies nearest, by distance and by direction: where an
  // earth's stem meets its bar, the stem's ink stays with the stem.
  std::vector<qsizetype> owner(static_cast<size_t>(drawn.size()));
  std::vector<qsizetype> ownSample(static_cast<size_t>(drawn.size()));
  std::vector<double> ownDistance(static_cast<size_t>(drawn.size()));
  // Ink given to a part by hand, below: a stroke moved to a part left without any.
  std::vector<qsizetype> pinned(static_cast<size_t>(drawn.size()), -1);
  std::vector<double> partDistance(static_cast<size_t>(count));
  std::vector<qsizetype> partNearest(static_cast<size_t>(count));
  auto assign = [&] {
    for (qsizetype i = 0; i < drawn.size(); ++i) {
      // The direction adds at most kDirectionWeight: only parts that near need a closer look.
      double nearest = std::numeric_limits<double>::infinity();
      for (qsizetype k = 0; k < count; ++k) {
        if (pinned[size_t(i)] >= 0 && pinned[size_t(i)] != k) continue;
        partDistance[size_t(k)] =
            std::sqrt(placedArrays[size_t(k)].nearest(drawn[i], &partNearest[size_t(k)]));
        nearest = std::min(nearest, partDistance[size_t(k)]);
      }
      double best = std::numeric_limits<double>::infinity();
      for (qsizetype k = 0; k < count; ++k) {
        if (pinned[size_t(i)] >= 0 && pinned[size_t(i)] != k) continue;
        if (partDistance[size_t(k)] > nearest + kDirectionWeight) continue;
        const qsizetype j = partNearest[size_t(k)];
        const Offset a = drawnDirections[i], b = partDirections[k][j];
        const double dist = Offset::dist(drawn[i], placed[k][j]);
        const double d = dist + kDirectionWeight * std::abs(a.x * b.y - a.y * b.x);
        if (d < best) {
          best = d;
          owner[size_t(i)] = k;
          ownSample[size_t(i)] = j;
          ownDistance[size_t(i)] = dist;
        }
      }
    }
  };
  auto inkOf = [&](qsizetype k) {
    ArchPoints ink;
    for (qsizetype i = 0; i < drawn.size(); ++i)
      if (owner[size_t(i)] == k) ink.append(drawn[i]);
    return ink;
  };
  // A part left without ink while a stroke near it went to a part that has other strokes too
  // (an earth's last bar, drawn a little high, lies nearer the bar above): that stroke is its.
  const qsizetype strokes = strokeStarts.size();
  auto strokeEnd = [&](qsizetype s) {
    return s + 1 < strokes ? strokeStarts[s + 1] : drawn.size();
  };
  auto giveStrokesToEmptyParts = [&] {
    for (qsizetype k = 0; k < count; ++k) {
      if (std::find(owner.begin(), owner.end(), k) != owner.end()) continue;
      const Point want =
          Rect::boundingBox(std::vector<Point>(placed[k].begin(), placed[k].end())).center();
      qsizetype bestStroke = -1;
      double bestD = kMostShift;
      for (qsizetype s = 0; s < strokes; ++s) {
        // The stroke's main owner, and whether that part has ink in another stroke too.
        QHash<qsizetype, int> votes;
        for (qsizetype i = strokeStarts[s]; i < strokeEnd(s); ++i) ++votes[owner[size_t(i)]];
        qsizetype main = -1;
        for (auto it = votes.cbegin(); it != votes.cend(); ++it)
          if (main < 0 || it.value() > votes.value(main)) main = it.key();
        if (main < 0) continue;
        bool elsewhere = false;
        for (qsizetype i = 0; i < drawn.size() && !elsewhere; ++i)
          elsewhere = owner[size_t(i)] == main && (i < strokeStarts[s] || i >= strokeEnd(s));
        if (!elsewhere) continue;
        ArchPoints ink = drawn.mid(strokeStarts[s], strokeEnd(s) - strokeStarts[s]);
        const Point c = Rect::boundingBox(std::vector<Point>(ink.begin(), ink.end())).center();
        const double d = Offset::dist(c, want);
        if (d < bestD) {
          bestD = d;
          bestStroke = s;
        }
      }
      if (bestStroke < 0) continue;
      for (qsizetype i = strokeStarts[bestStroke]; i < strokeEnd(bestStroke); ++i) {
        pinned[size_t(i)] = k;
        owner[size_t(i)] = k;
      }
    }
  };
  // A stroke drawn as one part by itself (an earth's bar, a supply's plate, a circle) goes to the
  // part it is most like by length, place and shape, one stroke to a part: bars a few units
  // apart and each a little off its place are not sorted out point by point.
  auto pinWholeStrokes = [&] {
    struct Pair {
      double cost;
      qsizetype run, part;  // a run of the strokes (below), a part
    };
    std::vector<Pair> pairs;
    // Only parts that hang from nothing: a lead or a blade runs on from another part, and a
    // stroke often draws them together.
    std::vector<double> partLength;
    for (qsizetype k = 0; k < count; ++k) partLength.push_back(strokeLength(placed[k]));
    for (const PreparedSymbol::Joint& j : symbol.joints) {
      partLength[size_t(j.partA)] = 0;
      if (j.endToEnd) partLength[size_t(j.partB)] = 0;
    }
    // The strokes, and the straight runs of a stroke that turns at corners: an earth's bars drawn
    // in one zig-zag are bars of their own.
    struct Run {
      qsizetype stroke, from, to;
      bool whole;
    };
    std::vector<Run> runs;
    for (qsizetype s = 0; s < strokes; ++s) {
      const qsizetype a = strokeStarts[s], b = strokeEnd(s);
      runs.push_back({s, a, b, true});
      if (b - a < 6) continue;
      const ArchPoints ink = drawn.mid(a, b - a);
      const arch::Indices corners =
          arch::_mergeOpen(ink, arch::_rdpIndices(ink, kRunCornerDeviation));
      if (corners.size() < 3) continue;
      // A run that ends in a bend of a curve (a circle drawn on from its lead bends the same way,
      // gently, corner after corner) is no straight part of its own.
      const qsizetype m = corners.size();
      std::vector<double> turn(size_t(m), 0);  // signed degrees at each inner corner
      for (qsizetype c = 1; c + 1 < m; ++c) {
        const Point p0 = ink[corners[c - 1]], p1 = ink[corners[c]], p2 = ink[corners[c + 1]];
        const double cross = (p1.x - p0.x) * (p2.y - p1.y) - (p1.y - p0.y) * (p2.x - p1.x);
        turn[size_t(c)] = std::copysign(arch::_turnDeg(p0, p1, p2), cross);
      }
      auto gentle = [&](qsizetype c) {
        return c > 0 && c + 1 < m && std::abs(turn[size_t(c)]) < kCurveTurn;
      };
      std::vector<bool> curved(size_t(m), false);
      for (qsizetype c = 1; c + 1 < m; ++c)
        for (qsizetype n : {c - 1, c + 1})
          if (gentle(c) && gentle(n) && (turn[size_t(c)] > 0) == (turn[size_t(n)] > 0))
            curved[size_t(c)] = true;
      for (qsizetype c = 0; c + 1 < m; ++c) {
        if (curved[size_t(c)] || curved[size_t(c + 1)]) continue;
        runs.push_back({s, a + corners[c], a + corners[c + 1] + 1, false});
      }
    }
    for (qsizetype r = 0; r < qsizetype(runs.size()); ++r) {
      const Run& run = runs[size_t(r)];
      const ArchPoints ink = drawn.mid(run.from, run.to - run.from);
      const double length = strokeLength(ink);
      if (ink.size() < 2 || length < kTiny) continue;
      const Point ic = Rect::boundingBox(std::vector<Point>(ink.begin(), ink.end())).center();
      for (qsizetype k = 0; k < count; ++k) {
        if (partLength[size_t(k)] < kTiny) continue;
        const double ratio = length / partLength[size_t(k)];
        if (ratio < 0.5 || ratio > 2) continue;
        // The part scaled to the stroke's length and laid on its centre: is it the same shape?
        const Rect pb = Rect::boundingBox(std::vector<Point>(placed[k].begin(), placed[k].end()));
        ArchPoints laid;
        for (const Point& q : placed[k]) laid.append(ic + (q - pb.center()) * ratio);
        const double shape = arch::_chamfer(ink, laid);
        if (shape > kWholeStrokeShape) continue;
        const double cost =
            kWholeStrokeLengthCost * std::abs(std::log(ratio)) + Offset::dist(ic, pb.center());
        pairs.push_back({cost, r, k});
      }
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& a, const Pair& b) { return a.cost < b.cost; });
    // A stroke goes to one part as a whole, or its runs each to one.
    std::vector<int> strokeUse(size_t(strokes), 0);  // 1 whole, 2 in runs
    std::vector<bool> partUsed(size_t(count), false);
    for (const Pair& p : pairs) {
      const Run& run = runs[size_t(p.run)];
      const int use = strokeUse[size_t(run.stroke)];
      if (use == 1 || (use == 2 && run.whole) || partUsed[size_t(p.part)] || p.cost > kMostShift)
        continue;
      strokeUse[size_t(run.stroke)] = run.whole ? 1 : 2;
      partUsed[size_t(p.part)] = true;
      for (qsizetype i = run.from; i < run.to; ++i) pinned[size_t(i)] = p.part;
    }
  };
  place();
  pinWholeStrokes();
  for (int round = 0; round < kFitRounds; ++round) {
    assign();
    giveStrokesToEmptyParts();
    // A part still without ink after a round of fitting stays without: no need to go on.
    if (round > 0)
      for (qsizetype k = 0; k < count; ++k)
        if (std::find(owner.begin(), owner.end(), k) == owner.end()) return {};
    for (qsizetype k = 0; k < count; ++k) {
      const ArchPoints ink = inkOf(k);
      if (ink.size() < 2) continue;
      std::vector<Point> from, to;
      nearestPairs(placed[k], ink, from, to);
      const Placement now = placementOf(k);
      for (Point& p : from) p = now.unmap(p);  // back to the part's own units
      const Placement t = fitPairs(from, to, now.scale.x, false);
      // The fitted placement as a scale and a move of the part's centre, within bounds.
      const Point c = centres[size_t(k)];
      scales[size_t(k)] = {std::clamp(t.scale.x / wk, kLeastPartScale, kMostPartScale),
                           std::clamp(t.scale.y / wk, kLeastPartScale, kMostPartScale)};
      Offset moved = t.map(c) - whole.map(c);
      if (moved.distance() > kMostShift) moved = moved * (kMostShift / moved.distance());
      shifts[size_t(k)] = moved;
    }
    place();
  }
  assign();

  PartsFit out;
  ArchPoints all;
  for (const ArchPoints& p : placed) all += p;
  const PointArrays allArrays(all);
  double cost = 0, weight = 0, worstPart = 0, allTurn = 0;
  int allTurns = 0;
  std::vector<double> sines;
  for (qsizetype k = 0; k < count; ++k) {
    // Every part follows its own ink, and has some...
    const ArchPoints ink = inkOf(k);
    if (ink.isEmpty()) {
      return out;
    }
    const Rect b = Rect::boundingBox(std::vector<Point>(placed[k].begin(), placed[k].end()));
    const double size = std::max(b.width(), b.height());
    const double own = directedMean(placed[k], PointArrays(ink));
    if (own > std::min(kPartLimit, kPartShare * size)) {
      return out;
    }
    // A body's ink goes round it: a straight lead laid along a breaker's small circle, and the
    // ends of a contact's blade and lower lead beside it, lie within the circle's share of it but
    // on two or three sides of it only.
    if (parts[k].size() >= 2 && parts[k].first() == parts[k].last()) {
      const Point c = b.center();
      bool side[kBodySides] = {};
      for (const Point& q : ink) {
        const Offset d = q - c;
        if (d.distance() < size / 4) continue;
        const double turn = (std::atan2(d.y, d.x) + std::numbers::pi) / (2 * std::numbers::pi);
        side[std::clamp(int(std::floor(turn * kBodySides)), 0, kBodySides - 1)] = true;
      }
      if (std::count(std::begin(side), std::end(side), true) < kBodyRound) return out;
    }
    // ...and runs the way it does: a lead is not a diamond's side.
    double turn = 0;
    int turns = 0;
    sines.clear();
    for (qsizetype i = 0; i < drawn.size(); ++i) {
      if (owner[size_t(i)] != k) continue;
      const Offset a = drawnDirections[i], d = partDirections[k][ownSample[size_t(i)]];
      sines.push_back(std::abs(a.x * d.y - a.y * d.x));
      turn += sines.back();
      ++turns;
    }
    std::sort(sines.begin(), sines.end());
    const size_t straightest =
        std::max<size_t>(1, size_t(std::ceil(kTurnShare * double(sines.size()))));
    double straightTurn = 0;
    for (size_t q = 0; q < straightest && q < sines.size(); ++q) straightTurn += sines[q];
    // Short parts a few pixels long on the screen run every way the pen rounds them.
    const Rect lb = Rect::boundingBox(std::vector<Point>(parts[k].begin(), parts[k].end()));
    const double librarySize = std::max(lb.width(), lb.height());
    const double turnLimit = kTurnLimit + 0.25 * std::clamp((0.2 - librarySize) / 0.1, 0.0, 1.0);
    allTurn += turn;
    allTurns += turns;
    if (turns && straightTurn / double(straightest) > turnLimit) {
      return out;
    }
    worstPart = std::max(worstPart, own);
    const Offset sc = scales[size_t(k)];
    const double w = double(parts[k].size());
    // A letter is written at any size in its body: only its shape and place cost.
    const bool letter = k >= symbol.parts.size();
    cost += w * ((letter ? 0 : kScaleCost) * std::abs(std::log(sc.x * sc.y) / 2) +
                 kAspectCost * std::abs(std::log(sc.x / sc.y)) +
                 kShiftCost * shifts[size_t(k)].distance());
    weight += w;
  }
  // Every stroke lies on the symbol.
  double worstStroke = 0;
  for (qsizetype i = 0; i < strokeStarts.size(); ++i) {
    const qsizetype a = strokeStarts[i];
    const qsizetype b = i + 1 < strokeStarts.size() ? strokeStarts[i + 1] : drawn.size();
    const double off = b > a ? directedMean(drawn.mid(a, b - a), allArrays) : 0;
    worstStroke = std::max(worstStroke, off);
    if (off > kPartLimit) {
      return out;
    }
  }
  // Parts joined in the library stay near each other: a contact's blade hangs from its lead, not
  // from the end of an arrow's shaft.
  for (const PreparedSymbol::Joint& j : symbol.joints) {
    const double gap = Offset::dist(placed[j.partA][j.sampleA], placed[j.partB][j.sampleB]);
    // A part that only touches the middle of another (an earth's stem its top bar) is placed
    // more freely.
    if (gap > (j.endToEnd ? kJointGap : 2 * kJointGap)) {
      return out;
    }
  }
  // A stroke that closes on itself round a body (a breaker's small circle) is no bit of a line:
  // a symbol that lays it on its straight parts is not what was drawn.
  for (qsizetype st = 0; st < strokes; ++st) {
    const qsizetype a = strokeStarts[st], b = strokeEnd(st);
    if (b - a < 8) continue;
    // Closed as a whole, or along its truest four fifths: a hook where the pen came down or lifted
    // off, or a circle run on past its start, leaves the ends apart. Those four fifths must go
    // round, not back and forth over bars (a supply's plates drawn in one stroke).
    auto closes = [&](const ArchPoints& ink, double gap, double round, double area) {
      const double length = strokeLength(ink);
      const Rect box = Rect::boundingBox(std::vector<Point>(ink.begin(), ink.end()));
      if (length < kTiny || Offset::dist(ink.first(), ink.last()) > gap * length ||
          std::min(box.width(), box.height()) < round * std::max(box.width(), box.height()))
        return false;
      double twice = 0;
      for (qsizetype i = 0; i < ink.size(); ++i) {
        const Point& p = ink[i];
        const Point& q = ink[(i + 1) % ink.size()];
        twice += p.x * q.y - q.x * p.y;
      }
      return std::abs(twice) / 2 >= area * box.width() * box.height();
    };
    // A zig-zag whose runs are parts of their own (an earth's bars) goes round nothing.
    qsizetype firstPinned = -1;
    bool zigZag = false;
    for (qsizetype i = a; i < b && !zigZag; ++i) {
      if (pinned[size_t(i)] < 0) continue;
      if (firstPinned < 0) firstPinned = pinned[size_t(i)];
      zigZag = pinned[size_t(i)] != firstPinned;
    }
    if (zigZag) continue;
    const qsizetype trim = (b - a) / 10;
    if (!closes(drawn.mid(a, b - a), 0.15, 0.3, 0) &&
        !closes(drawn.mid(a + trim, b - a - 2 * trim), kTrueClosedGap, kTrueClosedRound,
                kTrueClosedArea))
      continue;
    // A written letter is no line of the symbol: a hand's "M" may close nearly as a circle.
    qsizetype onLines = 0;
    for (qsizetype i = a; i < b; ++i) {
      const qsizetype k = owner[size_t(i)];
      const ArchPoints& part = parts[k];
      onLines += k < symbol.parts.size() && part.size() >= 2 && part.first() != part.last();
    }
    if (2 * onLines > b - a) return out;
  }
  // A written letter never crosses itself, where a lamp's cross drawn in one zig-zag does: ink
  // of the letter crossing ink of the letter well along its way (not the loop of a shaking
  // pen) is no letter.
  for (qsizetype k = symbol.parts.size(); k < count; ++k) {
    std::vector<std::pair<Point, Point>> segs;
    std::vector<double> at;  // how far along the letter's ink each segment starts
    double along = 0;
    // Only the strokes that are mostly the letter's: where a leg meets the body, the body's ink
    // next to it is no part of the letter.
    for (qsizetype st = 0; st < strokes; ++st) {
      const qsizetype sa = strokeStarts[st], sb = strokeEnd(st);
      if (2 * std::count(owner.begin() + sa, owner.begin() + sb, k) <= sb - sa) continue;
      for (qsizetype i = sa; i + 1 < sb; ++i) {
        if (owner[size_t(i)] != k || owner[size_t(i + 1)] != k) continue;
        segs.push_back({drawn[i], drawn[i + 1]});
        at.push_back(along);
        along += Offset::dist(drawn[i], drawn[i + 1]);
      }
    }
    auto side = [](Point a, Point b, Point p) {
      return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    };
    for (size_t i = 0; i < segs.size(); ++i)
      for (size_t j = i + 1; j < segs.size(); ++j) {
        if (at[j] - at[i] < kLetterCrossApart * along) continue;
        const auto [a, b] = segs[i];
        const auto [c, d] = segs[j];
        if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0) return out;
      }
  }
  // Hardly any ink away from the symbol: an arrow's second barb is not a contact's blade.
  int stray = 0;
  for (double d : ownDistance) stray += d > kStrayDistance;
  if (stray > kStrayShare * double(drawn.size())) {
    return out;
  }
  double sum = 0;
  for (double d : ownDistance) sum += d;
  const double chamfer = (sum / double(drawn.size()) + directedMean(all, PointArrays(drawn))) / 2;
  out.fits = true;
  {
    const Rect db = Rect::boundingBox(std::vector<Point>(drawn.begin(), drawn.end()));
    const double f = std::max(db.width(), db.height());
    double sum = 0;
    int n = 0;
    for (qsizetype k = 0; k < symbol.parts.size(); ++k) {
      const ArchPoints& part = parts[k];
      if (part.size() < 2 || part.first() != part.last() || f < kTiny) continue;
      // The truest four fifths of the body's ink: a hook or a lead's end run into the box does not
      // stretch it.
      std::vector<std::pair<double, qsizetype>> own;
      for (qsizetype i = 0; i < drawn.size(); ++i)
        if (owner[size_t(i)] == k) own.push_back({ownDistance[size_t(i)], i});
      if (own.size() < 8) continue;
      std::sort(own.begin(), own.end());
      own.resize(own.size() - own.size() / 5);
      std::vector<Point> kept;
      for (const auto& [d, i] : own) kept.push_back(drawn[i]);
      const Rect ib = Rect::boundingBox(kept);
      const Rect lb = Rect::boundingBox(std::vector<Point>(part.begin(), part.end()));
      if (ib.width() < kTiny || ib.height() < kTiny || lb.width() < kTiny || lb.height() < kTiny)
        continue;
      const double size =
          std::log(std::sqrt(ib.width() * ib.height() / (lb.width() * lb.height())) / f);
      const double aspect = std::log(ib.width() / ib.height() * lb.height() / lb.width());
      sum += std::pow(size / kBodySizeSpread, 2) + std::pow(aspect / kBodyAspectSpread, 2);
      ++n;
    }
    if (n) out.bodies = sum / n;
  }
  // The worst stroke and the worst part count on their own as well: a breaker's small circle is
  // a seventh of its ink, and a contact that leaves it out is still close on the mean.
  out.score = chamfer + cost / weight + kWorstCost * (worstStroke + worstPart) +
              kTurnCost * (allTurns ? allTurn / allTurns : 0);

  return out;
}

}  // namespace

namespace arch {

_Np _Np::of(const ArchPoints& points) {
  if (points.isEmpty()) return {};
  double l = points[0].x, t = points[0].y, r = l, b = t;
  for (const Point& p : points) {
    l = std::min(l, p.x);
    t = std::min(t, p.y);
    r = std::max(r, p.x);
    b = std::max(b, p.y);
  }
  const double cx = (l + r) / 2, cy = (t + b) / 2;
  const double s = std::max(r - l, b - t);
  _Np out;
  out.points.reserve(points.size());
  if (s >= kTiny) {
    for (const Point& p : points) out.points.append({(p.x - cx) / s, (p.y - cy) / s});
    out.scale = s;
  } else {
    for (qsizetype i = 0; i < points.size(); ++i) out.points.append({0, 0});
  }
  return out;
}

ArchPoints _resample(const ArchPoints& points, int count) {
  if (points.size() < 2) return points;
  const double total = strokeLength(points);
  if (total < kTiny) return {points.first()};
  ArchPoints out;
  out.reserve(count);
  out.append(points.first());
  qsizetype seg = 0;    // segment points[seg]–points[seg + 1]
  double segStart = 0;  // distance along the stroke where that segment starts
  for (int k = 1; k < count; ++k) {
    const double target = k * total / (count - 1);
    while (seg + 2 < points.size() &&
           segStart + Offset::dist(points[seg], points[seg + 1]) < target) {
      segStart += Offset::dist(points[seg], points[seg + 1]);
      ++seg;
    }
    const double segLen = Offset::dist(points[seg], points[seg + 1]);
    const double f = segLen > 0.000000001 ? std::clamp((target - segStart) / segLen, 0.0, 1.0) : 0;
    out.append(geom::lerp(points[seg], points[seg + 1], f));
  }
  return out;
}

ArchPoints _sampleSymbol(const LibSymbol& symbol) { return sampleSymbolParts(symbol).points; }

bool _acceptSymbolScore(double best, std::optional<double> runnerUp) {
  if (best > kAcceptScore) return false;
  return !runnerUp || *runnerUp >= kRunnerUpRatio * best;
}

double _chamfer(const ArchPoints& a, const ArchPoints& b) {
  return (directedMean(a, b) + directedMean(b, a)) / 2;
}

}  // namespace arch

using namespace arch;

std::optional<ArchSymbolMatch> recognizeArchSymbol(const QList<ArchPoints>& strokes,
                                                   const QList<LibSymbol>& symbols) {
  QList<const ArchPoints*> used;
  QList<double> lengths;
  double total = 0;
  for (const ArchPoints& s : strokes) {
    if (s.size() < 2) continue;
    const double l = strokeLength(s);
    if (l < kTiny) continue;
    used.append(&s);
    lengths.append(l);
    total += l;
  }
  if (used.isEmpty() || total < kTiny || symbols.isEmpty()) return std::nullopt;

  ArchPoints samples;
  QList<qsizetype> strokeStarts;
  for (qsizetype i = 0; i < used.size(); ++i) {
    const int n = std::max(int(numfmt::roundHalfAway(lengths[i] * kDrawingSamples / total)), 4);
    strokeStarts.append(samples.size());
    samples += _resample(*used[i], n);
  }
  if (samples.size() < 4) return std::nullopt;
  // A hand leans its drawing by a few degrees, the library's symbols stand upright: the drawing
  // is set upright by how its near-upright straight runs (the leads, a box's sides) lean.
  {
    const Rect box = Rect::boundingBox(std::vector<Point>(samples.begin(), samples.end()));
    double dx = 0, dy = 0;
    for (qsizetype i = 0; i < strokeStarts.size(); ++i) {
      const qsizetype a = strokeStarts[i];
      const qsizetype b = i + 1 < strokeStarts.size() ? strokeStarts[i + 1] : samples.size();
      const ArchPoints ink = samples.mid(a, b - a);
      const Indices corners = _mergeOpen(ink, _rdpIndices(ink, kLeanRunDeviation * box.height()));
      for (qsizetype c = 0; c + 1 < corners.size(); ++c) {
        Offset d = ink[corners[c + 1]] - ink[corners[c]];
        if (d.y < 0) d = d * -1;
        if (std::abs(d.x) > kLeanMostSlope * d.y || d.y < kLeanLeastRun * box.height()) continue;
        dx += d.x;
        dy += d.y;
      }
    }
    if (dy > kTiny) {
      const double lean = dx / dy;
      const double cy = box.center().y;
      for (Point& q : samples) q.x -= lean * (q.y - cy);
    }
  }
  const _Np drawing = _Np::of(samples);
  if (drawing.scale < kTiny) return std::nullopt;

  QList<ArchPoints> variants;
  std::vector<PointArrays> variantArrays;
  for (double f : kVariants) {
    ArchPoints v;
    v.reserve(drawing.points.size());
    for (const Point& p : drawing.points) v.append(p * f);
    variantArrays.emplace_back(v);
    variants.append(v);
  }

  struct Candidate {
    const LibSymbol* symbol = nullptr;
    std::shared_ptr<const PreparedSymbol> prepared;
    double score = std::numeric_limits<double>::infinity();
    qsizetype variant = -1;  // the drawing's size that scored
    // The outline against the drawing at its own size, moved so that the means meet.
    double centred = std::numeric_limits<double>::infinity();
  };
  // Symbols farther than kShortlistMargin beyond the closest are never fitted (below), so their
  // comparison stops as soon as it is certain to end there. The drawing's own size first, for
  // every symbol: it is most often the best, and the closest of those cuts every other size
  // short. Of equal scores the first size in the list counts.
  QList<Candidate> all;
  double closest = std::numeric_limits<double>::infinity();
  constexpr size_t kOwnSize = 2;
  std::vector<std::array<double, std::size(kVariants)>> scores;
  for (const LibSymbol& symbol : symbols) {
    Candidate c;
    c.symbol = &symbol;
    c.prepared = prepared(symbol);
    if (c.prepared->samples.points.size() < 4) continue;
    if (c.prepared->scale < kTiny) continue;
    std::array<double, std::size(kVariants)> s;
    s.fill(std::numeric_limits<double>::infinity());
    s[kOwnSize] = chamferUnless(variants[qsizetype(kOwnSize)], variantArrays[kOwnSize],
                                c.prepared->normalised, c.prepared->arrays, kShortlistScore);
    closest = std::min(closest, s[kOwnSize]);
    all.append(c);
    scores.push_back(s);
  }
  // The mean x of the drawing at its own size, for the outlines moved sideways onto it (below).
  double drawnMeanX = 0;
  for (const Point& p : variants[qsizetype(kOwnSize)]) drawnMeanX += p.x;
  drawnMeanX /= double(variants[qsizetype(kOwnSize)].size());
  QList<Candidate> scored;
  for (qsizetype n = 0; n < all.size(); ++n) {
    Candidate c = all[n];
    std::array<double, std::size(kVariants)>& s = scores[size_t(n)];
    double bound = std::min({kShortlistScore, closest + kShortlistMargin, s[kOwnSize]});
    for (size_t i : {size_t(0), size_t(1), size_t(3), size_t(4)}) {
      s[i] = chamferUnless(variants[qsizetype(i)], variantArrays[i], c.prepared->normalised,
                           c.prepared->arrays, bound);
      bound = std::min(bound, s[i]);
    }
    for (size_t i = 0; i < std::size(kVariants); ++i) {
      if (s[i] < c.score) {
        c.score = s[i];
        c.variant = qsizetype(i);
      }
    }
    // The outline also against the drawing moved sideways so that the means of their samples
    // meet: a narrow symbol (a contact's blade is a fifth of its height across) lies on the middle
    // of its box, and a hook of a few pixels where the pen lifts off a lead, on a drawing 50 px
    // high, widens that box to one side by a tenth of the symbol (the leads set its height). A
    // symbol that comes so at least as close as the closest outline is fitted too (the fit moves
    // it onto the ink by itself); how close the others must come does not change.
    {
      const ArchPoints& own = variants[qsizetype(kOwnSize)];
      const Offset move{c.prepared->meanX - drawnMeanX, 0};
      if (move.distance() > kTiny) {
        ArchPoints moved;
        moved.reserve(own.size());
        for (const Point& p : own) moved.append(p + move);
        // Only a symbol that comes within the closest outline so far can pass; the rest stop.
        c.centred = chamferUnless(moved, PointArrays(moved), c.prepared->normalised,
                                  c.prepared->arrays, std::min(bound, closest));
      }
    }
    if (c.variant >= 0) closest = std::min(closest, c.score);
    if (c.variant < 0 && std::isfinite(c.centred)) c.variant = qsizetype(kOwnSize);
    if (c.variant >= 0) scored.append(c);
  }
  if (scored.isEmpty()) return std::nullopt;

  // Each symbol close enough as a whole, its parts then each in their own place; of symbols
  // drawn exactly alike only the earliest.
  struct Fitted {
    const Candidate* candidate;
    double score;
    double bodies;
  };
  QList<Fitted> fitted;
  QList<const Candidate*> tried;
  // Only those near the closest outline are worth fitting: what a part's move makes up for is
  // a few hundredths.
  const double shortlist = std::min(kShortlistScore, closest + kShortlistMargin);
  for (const Candidate& c : scored) {
    if (c.score > shortlist && !(c.centred <= closest)) continue;
    bool alikeEarlier = false;
    for (const Candidate* o : tried)
      alikeEarlier |= o->prepared->samples.points == c.prepared->samples.points;
    if (alikeEarlier) continue;
    tried.append(&c);
    const ArchPoints& drawn = variants[c.variant];
    PartsFit f = fitParts(drawn, strokeStarts, *c.prepared, -1);
    for (qsizetype way = 0; way < c.prepared->labels.size(); ++way) {
      const PartsFit g = fitParts(drawn, strokeStarts, *c.prepared, way);
      if (g.fits && g.score < f.score) f = g;
    }
    if (f.fits) fitted.append({&c, f.score, f.bodies});
  }
  if (fitted.isEmpty()) return std::nullopt;
  // The earliest of equally good symbols is the best.
  const Fitted* best = &fitted[0];
  for (const Fitted& f : fitted)
    if (f.score < best->score) best = &f;
  auto outlineDistance = [](const Fitted& a, const Fitted& b) {
    return _chamfer(a.candidate->prepared->normalised, b.candidate->prepared->normalised);
  };
  // Symbols drawn with the same parts (a lead, a box, a lead: a resistor, a terminal, a coil)
  // whose outlines differ little beyond the body's size and shape, and that fit about as well:
  // the body's own size and shape against the drawing decide, not the few thousandths the leads'
  // fits differ by.
  auto partKinds = [](const Fitted& f) {
    QList<SymPrimKind> kinds;
    for (const SymPrim& p : f.candidate->prepared->prims)
      if (p.kind != SymPrimKind::text) kinds.append(p.kind);
    return kinds;
  };
  auto weigh = [&](const Fitted& f) { return f.score + kBodyCost * f.bodies; };
  QList<const Fitted*> weighed;
  if (best->bodies >= 0) {
    const Fitted* byBody = best;
    for (const Fitted& f : fitted) {
      if (&f == best || f.bodies < 0 || f.score > kBodyTwinWindow * best->score) continue;
      if (outlineDistance(f, *best) >= kBodyTwinDistance || partKinds(f) != partKinds(*best))
        continue;
      weighed.append(&f);
      if (weigh(f) < weigh(*byBody)) byBody = &f;
    }
    if (byBody != best) {
      weighed.removeOne(byBody);
      weighed.append(best);
      best = byBody;
    }
  }
  // The runner-up among the symbols that are not near twins of the best nor weighed against it by
  // their bodies: near twins (a resistor and a terminal) are told apart by what their parts'
  // moves cost and their bodies, and the closer one is as good an answer as the drawing allows.
  std::optional<double> runnerUp;
  for (const Fitted& f : fitted) {
    if (&f == best || weighed.contains(&f)) continue;
    if (outlineDistance(f, *best) < kTwinDistance) continue;
    if (!runnerUp || f.score < *runnerUp) runnerUp = f.score;
  }

  if (!_acceptSymbolScore(best->score, runnerUp)) return std::nullopt;
  // The score handed back is the chamfer distance of the drawing and the symbol as a whole.
  return ArchSymbolMatch{*best->candidate->symbol,
                         std::min(best->candidate->score, best->candidate->centred)};
}
