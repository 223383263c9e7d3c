// The symbol matcher: samples of the drawing and of every library symbol, compared by chamfer
// distance at five sizes, with an acceptance limit and a margin over the runner-up.
#include "arch/arch_symbol_recognizer.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "util/number_format.h"

using geom::Offset;
using geom::Point;
using geom::Rect;

namespace {

constexpr double kTiny = 0.000001;
constexpr int kDrawingSamples = 96;
constexpr int kSymbolIntervals = 128;
constexpr double kVariants[] = {0.7, 0.85, 1.0, 1.2, 1.45};
// Acceptance, in units of the larger bounding-box side: hand-drawn symbols score under 0.035,
// while a diamond already comes within 0.03 of the motor.
constexpr double kAcceptScore = 0.045;
// The runner-up must score this many times the best. Library symbols differ by a few units
// (terminal, resistor, fuse), so a fixed margin of 0.008 refuses even their exact copies.
constexpr double kRunnerUpRatio = 1.2;
// Every part of the symbol must be drawn and every stroke must lie on the symbol: the mean
// distance of each part from the other side stays under this. The mean over all samples cannot
// tell: a plain line scores 0.008 against the normally-closed contact, but leaves its bar, a
// tenth of the symbol long, at a mean distance of 0.05.
constexpr double kPartLimit = 0.04;
// Library symbols whose outlines lie this close (a resistor, a fuse and a terminal are boxes on a
// lead of slightly different sizes) cannot be told apart by a hand drawing's score.
constexpr double kTwinDistance = 0.025;
constexpr double kCloseCallScore = 0.024;
// A symbol that scores above this can be neither the match (above kAcceptScore) nor a runner-up
// close enough to refuse it (above kRunnerUpRatio times any acceptable best), so its exact
// score is never needed and its comparison stops as soon as it is certain to end above it.
constexpr double kIrrelevantScore = kAcceptScore * kRunnerUpRatio * 1.1;

double strokeLength(const ArchPoints& p) {
  double sum = 0;
  for (qsizetype i = 1; i < p.size(); ++i) sum += Offset::dist(p[i - 1], p[i]);
  return sum;
}

// A point set laid out for nearest-point scans: x and y in two arrays, which the compiler can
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

  // The squared distance from p to the nearest point: the same sums a scan over the points
  // computes, so the same value.
  double nearest2(const Point& p) const {
    // Four running minima: the minimum does not depend on the order it is taken in, and the
    // four chains keep the processor busy.
    constexpr double inf = std::numeric_limits<double>::infinity();
    double b0 = inf, b1 = inf, b2 = inf, b3 = inf;
    const size_t n = x.size();
    const double* xs = x.data();
    const double* ys = y.data();
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
      const double dx0 = p.x - xs[k], dy0 = p.y - ys[k];
      const double dx1 = p.x - xs[k + 1], dy1 = p.y - ys[k + 1];
      const double dx2 = p.x - xs[k + 2], dy2 = p.y - ys[k + 2];
      const double dx3 = p.x - xs[k + 3], dy3 = p.y - ys[k + 3];
      const double d0 = dx0 * dx0 + dy0 * dy0, d1 = dx1 * dx1 + dy1 * dy1;
      const double d2 = dx2 * dx2 + dy2 * dy2, d3 = dx3 * dx3 + dy3 * dy3;
      b0 = d0 < b0 ? d0 : b0;
      b1 = d1 < b1 ? d1 : b1;
      b2 = d2 < b2 ? d2 : b2;
      b3 = d3 < b3 ? d3 : b3;
    }
    for (; k < n; ++k) {
      const double dx = p.x - xs[k], dy = p.y - ys[k];
      const double d = dx * dx + dy * dy;
      b0 = d < b0 ? d : b0;
    }
    return std::min(std::min(b0, b1), std::min(b2, b3));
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

// A library symbol's samples, normalised and sorted, made once per symbol: the library does not
// change while the program runs, and a pen release matches against all of it several times.
// A symbol whose drawing differs from the one cached under its id is sampled afresh. Each entry
// is shared, not held in the table itself: adding to the table moves its entries, and a match
// keeps the entries of every symbol it has seen until it is done.
struct PreparedSymbol {
  QList<SymPrim> prims;
  SymbolSamples samples;
  ArchPoints normalised;
  double scale = 0;
  PointArrays arrays;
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
  p->scale = norm.scale;
  p->arrays = PointArrays(p->normalised);
  cache.insert(symbol.id, p);
  return p;
}

// The worst part: the largest mean distance from one part of `from` to all of `to`.
double worstPart(const ArchPoints& from, const QList<qsizetype>& partStarts, const ArchPoints& to) {
  double worst = 0;
  for (qsizetype i = 0; i < partStarts.size(); ++i) {
    const qsizetype a = partStarts[i];
    const qsizetype b = i + 1 < partStarts.size() ? partStarts[i + 1] : from.size();
    if (b <= a) continue;
    worst = std::max(worst, directedMean(from.mid(a, b - a), to));
  }
  return worst;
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
  };
  QList<Candidate> scored;
  for (const LibSymbol& symbol : symbols) {
    Candidate c;
    c.symbol = &symbol;
    c.prepared = prepared(symbol);
    if (c.prepared->samples.points.size() < 4) continue;
    if (c.prepared->scale < kTiny) continue;
    // The drawing's own size first: it is most often the best, and its score then cuts the
    // other sizes short. Only a score no higher than the best so far (and under the bound) can
    // matter; the first size in the list among equal scores is the one that counts.
    double scores[std::size(kVariants)];
    double bound = kIrrelevantScore;
    for (size_t i : {size_t(2), size_t(0), size_t(1), size_t(3), size_t(4)}) {
      scores[i] = chamferUnless(variants[qsizetype(i)], variantArrays[i], c.prepared->normalised,
                                c.prepared->arrays, bound);
      bound = std::min(bound, scores[i]);
    }
    for (size_t i = 0; i < std::size(kVariants); ++i) {
      if (scores[i] < c.score) {
        c.score = scores[i];
        c.variant = qsizetype(i);
      }
    }
    if (c.variant >= 0) scored.append(c);
  }
  if (scored.isEmpty()) return std::nullopt;

  // The earliest of equally good symbols is the best.
  const Candidate* best = &scored[0];
  for (const Candidate& c : scored)
    if (c.score < best->score) best = &c;
  if (best->score > kAcceptScore) return std::nullopt;

  // Every part of the symbol drawn, and every stroke on the symbol.
  auto partsFit = [&](const Candidate& c) {
    const ArchPoints& drawn = variants[c.variant];
    return worstPart(c.prepared->normalised, c.prepared->samples.partStarts, drawn) <= kPartLimit &&
           worstPart(drawn, strokeStarts, c.prepared->normalised) <= kPartLimit;
  };
  // The symbols the drawing cannot tell from the best by score alone. Symbols drawn exactly alike
  // (the two coils differ only in their label) are one candidate, the earliest.
  QList<const Candidate*> close{best};
  for (const Candidate& c : scored)
    if (&c != best && c.prepared->samples.points != best->prepared->samples.points &&
        !_acceptSymbolScore(best->score, c.score)) {
      bool alikeEarlier = false;
      for (const Candidate* o : close)
        alikeEarlier |= o->prepared->samples.points == c.prepared->samples.points;
      if (!alikeEarlier) close.append(&c);
    }
  // Of those, the ones whose parts the drawing has; the parts tell a resistor from a terminal
  // or a fuse, whose outlines differ by a few units only.
  QList<const Candidate*> fitting;
  for (const Candidate* c : close)
    if (partsFit(*c)) fitting.append(c);
  if (fitting.isEmpty()) return std::nullopt;
  const Candidate* chosen = fitting.first();
  for (const Candidate* c : fitting)
    if (c->score < chosen->score) chosen = c;
  // Told apart by their parts only, a drawing must follow the symbol more closely: a slim
  // diamond comes within 0.028 of the resistor and has everything a fuse or a terminal has.
  if (close.size() > 1 && chosen->score > kCloseCallScore) return std::nullopt;
  // Two different symbols that both fit are refused, unless they are near twins: then the closer
  // one is as good an answer as the drawing allows.
  for (const Candidate* c : fitting)
    if (c != chosen &&
        _chamfer(c->prepared->normalised, chosen->prepared->normalised) >= kTwinDistance)
      return std::nullopt;
  return ArchSymbolMatch{*chosen->symbol, chosen->score};
}
