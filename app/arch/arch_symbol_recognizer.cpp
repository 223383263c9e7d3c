// The symbol matcher: samples of the drawing and of every library symbol, compared by chamfer
// distance at five sizes, with an acceptance limit and a margin over the runner-up.
#include "arch/arch_symbol_recognizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

double strokeLength(const ArchPoints& p) {
  double sum = 0;
  for (qsizetype i = 1; i < p.size(); ++i) sum += Offset::dist(p[i - 1], p[i]);
  return sum;
}

// Mean over `from` of the distance to the nearest point of `to`.
double directedMean(const ArchPoints& from, const ArchPoints& to) {
  if (from.isEmpty() || to.isEmpty()) return 0;
  double sum = 0;
  for (const Point& p : from) {
    double best = std::numeric_limits<double>::infinity();
    for (const Point& q : to) {
      const double dx = p.x - q.x, dy = p.y - q.y;
      best = std::min(best, dx * dx + dy * dy);
    }
    sum += std::sqrt(best);
  }
  return sum / double(from.size());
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
  for (double f : kVariants) {
    ArchPoints v;
    v.reserve(drawing.points.size());
    for (const Point& p : drawing.points) v.append(p * f);
    variants.append(v);
  }

  struct Candidate {
    const LibSymbol* symbol = nullptr;
    SymbolSamples samples;  // raw, to tell identical outlines apart
    ArchPoints normalised;
    double score = std::numeric_limits<double>::infinity();
    qsizetype variant = -1;  // the drawing's size that scored
  };
  QList<Candidate> scored;
  for (const LibSymbol& symbol : symbols) {
    Candidate c;
    c.symbol = &symbol;
    c.samples = sampleSymbolParts(symbol);
    if (c.samples.points.size() < 4) continue;
    const _Np norm = _Np::of(c.samples.points);
    if (norm.scale < kTiny) continue;
    c.normalised = norm.points;
    for (qsizetype i = 0; i < variants.size(); ++i) {
      const double d = _chamfer(variants[i], c.normalised);
      if (d < c.score) {
        c.score = d;
        c.variant = i;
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
    return worstPart(c.normalised, c.samples.partStarts, drawn) <= kPartLimit &&
           worstPart(drawn, strokeStarts, c.normalised) <= kPartLimit;
  };
  // The symbols the drawing cannot tell from the best by score alone. Symbols drawn exactly alike
  // (the two coils differ only in their label) are one candidate, the earliest.
  QList<const Candidate*> close{best};
  for (const Candidate& c : scored)
    if (&c != best && c.samples.points != best->samples.points &&
        !_acceptSymbolScore(best->score, c.score)) {
      bool alikeEarlier = false;
      for (const Candidate* o : close) alikeEarlier |= o->samples.points == c.samples.points;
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
    if (c != chosen && _chamfer(c->normalised, chosen->normalised) >= kTwinDistance)
      return std::nullopt;
  return ArchSymbolMatch{*chosen->symbol, chosen->score};
}
