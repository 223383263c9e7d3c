// The simulated hand behind the recogniser accuracy tables: ideal outlines are bowed, rounded,
// wobbled, rotated and sampled at an uneven pen speed, and closed ones overshoot or fall short.
#include "ink_generator.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "arch/arch_outlines.h"

using geom::Offset;
using geom::Path;
using geom::Point;
using geom::Rect;

namespace ink {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;
using Ideal = std::vector<Point>;

double norm(Offset v) { return v.distance(); }
Offset unit(Offset v) {
  const double l = norm(v);
  return l > 1e-12 ? v / l : Offset{1, 0};
}
Offset perp(Offset v) { return {-v.y, v.x}; }

// A path walked by its length, as a pen goes along it: where it is, which way it heads and how
// sharply it turns within a few units at a distance along it.
struct PathWalk {
  const Ideal& path;
  std::vector<double> at;  // distance along the path at each point
  double total = 0;

  explicit PathWalk(const Ideal& p) : path(p), at(p.size(), 0) {
    for (std::size_t i = 1; i < p.size(); ++i) at[i] = at[i - 1] + Offset::dist(p[i - 1], p[i]);
    total = p.empty() ? 0 : at.back();
  }
  Point positionAt(double s) const {
    const auto it = std::upper_bound(at.begin(), at.end(), s);
    const std::size_t i =
        std::clamp<std::size_t>(std::size_t(it - at.begin()), 1, path.size() - 1) - 1;
    const double l = at[i + 1] - at[i];
    return geom::lerp(path[i], path[i + 1], l > 0 ? std::clamp((s - at[i]) / l, 0.0, 1.0) : 0);
  }
  Offset directionAt(double s) const {
    return unit(positionAt(std::min(s + 1.0, total)) - positionAt(std::max(s - 1.0, 0.0)));
  }
  double turnAt(double s) const {
    const Offset a = directionAt(std::max(s - 4, 0.0)), b = directionAt(std::min(s + 4, total));
    return std::acos(std::clamp(a.x * b.x + a.y * b.y, -1.0, 1.0)) / kDeg;
  }
};

Point rotateAbout(Point p, Point c, double degrees) {
  const double a = degrees * kDeg, cs = std::cos(a), sn = std::sin(a);
  const Offset d = p - c;
  return {c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs};
}

// Points every `step` along each contour of the path; closed contours come back to their start.
std::vector<Ideal> densePath(const Path& path, double step) {
  std::vector<Ideal> out;
  for (const geom::Polyline& line : path.flatten(0.05)) {
    std::vector<Point> v = line.points;
    if (line.closed && !v.empty()) v.push_back(v.front());
    Ideal d;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
      const double l = Offset::dist(v[i], v[i + 1]);
      const int n = std::max(1, int(std::ceil(l / step)));
      for (int k = 0; k < n; ++k) d.push_back(geom::lerp(v[i], v[i + 1], double(k) / n));
    }
    if (!v.empty()) d.push_back(v.back());
    out.push_back(d);
  }
  return out;
}

Ideal denseOne(const Path& path, double step = 0.5) {
  Ideal all;
  for (const Ideal& c : densePath(path, step)) all.insert(all.end(), c.begin(), c.end());
  return all;
}

// A ring without its repeated closing point.
Ideal ringOf(const Path& path) {
  Ideal d = denseOne(path);
  if (d.size() > 1 && Offset::dist(d.front(), d.back()) < 1e-6) d.pop_back();
  return d;
}

Ideal reversedIdeal(Ideal v) {
  std::reverse(v.begin(), v.end());
  return v;
}

double idealLength(const Ideal& v) {
  double s = 0;
  for (std::size_t i = 1; i < v.size(); ++i) s += Offset::dist(v[i - 1], v[i]);
  return s;
}

// The start of an open path, up to `length` along it.
Ideal headOf(const Ideal& v, double length) {
  Ideal out;
  if (v.empty()) return out;
  out.push_back(v.front());
  double s = 0;
  for (std::size_t i = 1; i < v.size(); ++i) {
    const double l = Offset::dist(v[i - 1], v[i]);
    if (s + l >= length) {
      out.push_back(geom::lerp(v[i - 1], v[i], l > 0 ? (length - s) / l : 0));
      return out;
    }
    s += l;
    out.push_back(v[i]);
  }
  return out;
}

void append(Ideal& to, const Ideal& from) {
  for (const Point& p : from)
    if (to.empty() || Offset::dist(to.back(), p) > 1e-9) to.push_back(p);
}

Ideal segment(Point a, Point b) {
  Path p;
  p.moveTo(a);
  p.lineTo(b);
  return denseOne(p);
}

Ideal polylineIdeal(const std::vector<Point>& corners, double cornerRadius) {
  // Corners are cut by a quadratic through the vertex, as a pen turns without stopping.
  Path p;
  p.moveTo(corners.front());
  for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
    const Point v = corners[i];
    const Offset in = unit(v - corners[i - 1]), out = unit(corners[i + 1] - v);
    const double d = std::min({cornerRadius, 0.4 * Offset::dist(v, corners[i - 1]),
                               0.4 * Offset::dist(v, corners[i + 1])});
    p.lineTo(v - in * d);
    p.quadTo(v, v + out * d);
  }
  p.lineTo(corners.back());
  return denseOne(p);
}

}  // namespace

QString inkKindName(InkKind kind) {
  switch (kind) {
    case InkKind::rect:
      return QStringLiteral("rect");
    case InkKind::roundRect:
      return QStringLiteral("roundRect");
    case InkKind::ellipse:
      return QStringLiteral("ellipse");
    case InkKind::circle:
      return QStringLiteral("circle");
    case InkKind::triangle:
      return QStringLiteral("triangle");
    case InkKind::diamond:
      return QStringLiteral("diamond");
    case InkKind::hexagon:
      return QStringLiteral("hexagon");
    case InkKind::cloud:
      return QStringLiteral("cloud");
    case InkKind::cylinder:
      return QStringLiteral("cylinder (1 stroke)");
    case InkKind::cylinderTwoStrokes:
      return QStringLiteral("cylinder (2 strokes)");
    case InkKind::line:
      return QStringLiteral("line");
    case InkKind::arrow:
      return QStringLiteral("arrow");
    case InkKind::polyline:
      return QStringLiteral("polyline");
    case InkKind::curve:
      return QStringLiteral("curve");
    case InkKind::symbol:
      return QStringLiteral("symbol");
    case InkKind::scribble:
      return QStringLiteral("scribble");
  }
  return {};
}

// ---- the hand -----------------------------------------------------------------------------------

// How one person draws: a slow sideways wobble, a fast tremor and an uneven pen speed that
// slows down in corners. Units are world units unless said otherwise.
struct InkGenerator::Hand {
  double wobble = 0.008;  // fraction of the drawing's size
  double tremor = 0.25;
  double step = 3;                  // mean distance between pen samples
  double speedVar = 0.5;            // 0 steady, 1 very uneven
  double wave[3] = {90, 150, 230};  // wobble wavelengths
  double phase[4] = {0, 0, 0, 0};
  double speedWave = 120;
};

// How a closed outline ends: back on its start, past it, or short of it.
struct InkGenerator::Closure {
  enum Kind { exact, overlap, tail, gap } kind = exact;
  double amount = 0;  // length of the overshoot or the gap
  double drift = 0;   // sideways miss of a short end
};

InkGenerator::InkGenerator(quint32 seed) : rng_(seed) {}

double InkGenerator::uniform(double lo, double hi) {
  return lo + (hi - lo) * rng_.generateDouble();
}
bool InkGenerator::chance(double p) { return rng_.generateDouble() < p; }
int InkGenerator::below(int n) { return int(rng_.bounded(n)); }

InkGenerator::Hand InkGenerator::randomHand() {
  Hand h;
  h.wobble = uniform(0.003, 0.012);
  h.tremor = uniform(0.05, 0.35);
  h.step = uniform(1.6, 5.0);
  h.speedVar = uniform(0.2, 0.8);
  for (double& w : h.wave) w = uniform(50, 260);
  for (double& p : h.phase) p = uniform(0, 2 * kPi);
  h.speedWave = uniform(60, 260);
  return h;
}

ArchPoints InkGenerator::pen(const Ideal& ideal, double size, const Hand& hand) {
  ArchPoints out;
  if (ideal_) return ArchPoints(ideal.begin(), ideal.end());
  if (ideal.size() < 2) return out;
  const PathWalk walk(ideal);
  const double total = walk.total;
  if (total <= 0) return out;
  // A slow drift is slow: a short wave never tilts the stroke by more than about 9°.
  const double amp = hand.wobble * size;
  auto wobbleAt = [&](double s) {
    double w = 0;
    for (int k = 0; k < 3; ++k)
      w += std::min(amp, 0.025 * hand.wave[k]) *
           std::sin(2 * kPi * s / hand.wave[k] + hand.phase[k]) / 3;
    return w;
  };

  double s = 0;
  while (true) {
    const Point base = walk.positionAt(s);
    const Offset nrm = perp(walk.directionAt(s));
    const Point q = base + nrm * wobbleAt(s) +
                    Offset{uniform(-hand.tremor, hand.tremor), uniform(-hand.tremor, hand.tremor)};
    // The editor keeps a point only when it is more than 1.1 from the last one.
    if (out.isEmpty() || Offset::dist(out.last(), q) > 1.1) out.append(q);
    if (s >= total) break;
    const double speed = 1 + hand.speedVar * std::sin(2 * kPi * s / hand.speedWave + hand.phase[3]);
    const double slow = 1 + walk.turnAt(s) / 25;
    s = std::min(total, s + std::max(1.15, hand.step * speed / slow));
  }
  return out;
}

InkGenerator::Closure InkGenerator::randomClosure(double size) {
  Closure c;
  const double r = rng_.generateDouble();
  c.amount = 2 + uniform(0.02, 0.09) * size;
  if (r < 0.25) {
    c.kind = Closure::exact;
  } else if (r < 0.5) {
    c.kind = Closure::overlap;
  } else if (r < 0.7) {
    c.kind = Closure::tail;
    c.amount = 2 + uniform(0.02, 0.06) * size;
  } else {
    c.kind = Closure::gap;
    c.drift = uniform(-0.03, 0.03) * size;
  }
  return c;
}

ArchPoints InkGenerator::closedPen(const Ideal& ringIn, double size, const Hand& hand,
                                   const Closure& closure) {
  // Any start point and either direction.
  Ideal ring = ringIn;
  std::rotate(ring.begin(), ring.begin() + below(int(ring.size())), ring.end());
  if (chance(0.5)) ring = reversedIdeal(ring);
  Ideal path = ring;
  path.push_back(ring.front());
  switch (closure.kind) {
    case Closure::exact:
      break;
    case Closure::overlap:  // the pen runs on over the start, along the outline
      append(path, headOf(ring, closure.amount));
      break;
    case Closure::tail: {  // the pen shoots straight on past the start
      const Offset d = unit(path.back() - path[path.size() - 3]);
      append(path, segment(path.back(), path.back() + d * closure.amount));
      break;
    }
    case Closure::gap: {  // the pen lifts short of the start and a little to one side
      const double keep = idealLength(path) - closure.amount;
      path = headOf(path, keep);
      const std::size_t from = path.size() * 4 / 5;
      const Offset side = perp(unit(path.back() - path[from]));
      for (std::size_t i = from; i < path.size(); ++i)
        path[i] = path[i] + side * (closure.drift * double(i - from) / double(path.size() - from));
      break;
    }
  }
  return pen(path, size, hand);
}

Ideal InkGenerator::polygonRing(const std::vector<Point>& corners, double size,
                                double cornerRadius) {
  // Sides bow a little and corners are cut by a small turn of the pen.
  const std::size_t n = corners.size();
  Path p;
  std::vector<Point> cutIn(n), cutOut(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point v = corners[i], prev = corners[(i + n - 1) % n], next = corners[(i + 1) % n];
    const double d =
        std::min({cornerRadius, 0.35 * Offset::dist(v, prev), 0.35 * Offset::dist(v, next)});
    cutIn[i] = v - unit(v - prev) * d;
    cutOut[i] = v + unit(next - v) * d;
  }
  p.moveTo(cutOut[0]);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const Point a = cutOut[i], b = cutIn[j];
    const double bow = uniform(-0.02, 0.02) * std::min(Offset::dist(a, b), size);
    p.quadTo((a + b) / 2 + perp(unit(b - a)) * (2 * bow), b);
    p.quadTo(corners[j], cutOut[j]);
  }
  return ringOf(p);
}

QList<ArchPoints> InkGenerator::rotated(QList<ArchPoints> strokes, Point centre, double degrees) {
  for (ArchPoints& s : strokes)
    for (Point& p : s) p = rotateAbout(p, centre, degrees);
  return strokes;
}

Rect InkGenerator::randomBox(double minW, double maxW, double minAspect, double maxAspect) {
  const double w = uniform(minW, maxW);
  const double h = w * std::exp(uniform(std::log(minAspect), std::log(maxAspect)));
  const double x = uniform(50, 600), y = uniform(50, 400);
  return Rect::fromLTWH(x, y, w, h);
}

double InkGenerator::smallTilt(double maxDegrees) {
  // Most people keep boxes level within a few degrees; some drift further.
  return chance(0.7) ? uniform(-3, 3) : uniform(-maxDegrees, maxDegrees);
}

// ---- closed shapes ------------------------------------------------------------------------------

InkSample InkGenerator::closedShape(InkKind kind) {
  InkSample s;
  s.kind = kind;
  const Hand hand = randomHand();
  Rect box;
  Ideal ring;
  double tilt = 0;
  ArchShape shape;
  // The random draws of one drawing are taken one statement at a time: the order in which a
  // call's arguments are worked out is the compiler's, and the same seed must draw the same ink
  // under every compiler.
  double cut = 0;
  auto jitterCorners = [&](ArchPoints pts, double frac) {
    std::vector<Point> out;
    const double size = std::min(box.width(), box.height());
    for (const Point& p : pts)
      out.push_back(p + Offset{uniform(-frac, frac) * size, uniform(-frac, frac) * size});
    return out;
  };
  auto sharpCorner = [&](double m) { return uniform(0, std::min(5.0, 0.06 * m)); };
  switch (kind) {
    case InkKind::rect:
      box = randomBox(50, 280, 0.5, 2);
      cut = sharpCorner(std::min(box.width(), box.height()));
      ring = polygonRing(
          jitterCorners({box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()},
                        0.015),
          box.width(), cut);
      tilt = smallTilt(6);
      s.expected = ArchShapeType::rect;
      break;
    case InkKind::roundRect: {
      box = randomBox(50, 280, 0.5, 2);
      const double m = std::min(box.width(), box.height());
      shape.type = ArchShapeType::roundRect;
      shape.rect = box;
      shape.radius = std::max(12.0, uniform(0.2, 0.4) * m);
      ring = ringOf(archShapePath(shape));
      tilt = smallTilt(6);
      s.expected = ArchShapeType::roundRect;
      break;
    }
    case InkKind::ellipse: {
      const bool wide = chance(0.5);
      box = wide ? randomBox(70, 300, 0.5, 0.72) : randomBox(40, 170, 1.4, 2);
      if (ideal_ && chance(0.3)) maxWorld_ = 45;  // a near miss: a small ellipse
      shape.type = ArchShapeType::ellipse;
      shape.rect = box;
      ring = ringOf(archShapePath(shape));
      tilt = uniform(-4, 4);
      s.expected = ArchShapeType::ellipse;
      break;
    }
    case InkKind::circle:
      box = randomBox(40, 260, 0.93, 1.07);
      shape.type = ArchShapeType::ellipse;
      shape.rect = box;
      ring = ringOf(archShapePath(shape));
      s.expected = ArchShapeType::circle;
      break;
    case InkKind::diamond:
      box = randomBox(60, 260, 0.6, 1.6);
      cut = sharpCorner(std::min(box.width(), box.height()));
      ring = polygonRing(jitterCorners(archDiamondPoints(box), 0.025), box.width(), cut);
      tilt = smallTilt(6);
      s.expected = ArchShapeType::diamond;
      break;
    case InkKind::hexagon:
      box = randomBox(60, 260, 0.6, 1.6);
      cut = sharpCorner(std::min(box.width(), box.height())) / 2;
      ring = polygonRing(jitterCorners(archHexagonPoints(box), 0.02), box.width(), cut);
      tilt = smallTilt(6);
      s.expected = ArchShapeType::hexagon;
      break;
    case InkKind::cloud: {
      box = randomBox(90, 300, 0.5, 0.75);
      if (chance(0.5)) {
        ring = ringOf(archCloudPath(box));
      } else {
        // Scallops round an oval, as most people draw a cloud.
        const int bumps = 5 + below(4);
        const Point c = box.center();
        const double a = box.width() / 2, b = box.height() / 2, start = uniform(0, 2 * kPi);
        Path p;
        for (int i = 0; i <= bumps; ++i) {
          const double t = start + 2 * kPi * i / bumps;
          const Point q{c.x + a * std::cos(t), c.y + b * std::sin(t)};
          if (i == 0) {
            p.moveTo(q);
            continue;
          }
          const double tm = start + 2 * kPi * (i - 0.5) / bumps;
          const double bulge = uniform(1.45, 1.8);
          p.quadTo({c.x + a * bulge * std::cos(tm), c.y + b * bulge * std::sin(tm)}, q);
        }
        ring = ringOf(p);
      }
      tilt = uniform(-5, 5);
      s.expected = ArchShapeType::cloud;
      break;
    }
    default:
      break;
  }
  const Rect rb = Rect::boundingBox(ring);
  const double size = std::max(rb.width(), rb.height());
  const Closure c = randomClosure(std::min(rb.width(), rb.height()));
  s.strokes = rotated({closedPen(ring, size, hand, c)}, rb.center(), tilt);
  s.how = QStringLiteral("%1 %2×%3 tilt %4° closure %5/%6")
              .arg(inkKindName(kind))
              .arg(rb.width(), 0, 'f', 0)
              .arg(rb.height(), 0, 'f', 0)
              .arg(tilt, 0, 'f', 1)
              .arg(int(c.kind))
              .arg(c.amount, 0, 'f', 1);
  return s;
}

InkSample InkGenerator::triangle(int dir) {
  InkSample s;
  s.kind = InkKind::triangle;
  s.expected = ArchShapeType::triangle;
  s.dir = dir;
  const Hand hand = randomHand();
  ArchShape shape;
  shape.type = ArchShapeType::triangle;
  shape.rect = randomBox(60, 240, 0.6, 1.6);
  shape.dir = dir;
  const Rect box = shape.rect;
  const double m = std::min(box.width(), box.height());
  std::vector<Point> corners;
  for (const Point& p : archTrianglePoints(shape))
    corners.push_back(p + Offset{uniform(-0.025, 0.025) * m, uniform(-0.025, 0.025) * m});
  // A near miss: corners rounded off by a quick hand.
  const bool rounded = ideal_ && chance(0.35);
  const double cut = rounded ? uniform(0.08, 0.2) * m : uniform(0, std::min(4.0, 0.04 * m));
  const Ideal ring = polygonRing(corners, std::max(box.width(), box.height()), cut);
  const double tilt = smallTilt(6);
  const Closure c = randomClosure(m);
  s.strokes =
      rotated({closedPen(ring, std::max(box.width(), box.height()), hand, c)}, box.center(), tilt);
  s.how = QStringLiteral("triangle%7 dir %1 %2×%3 tilt %4° closure %5/%6")
              .arg(dir)
              .arg(box.width(), 0, 'f', 0)
              .arg(box.height(), 0, 'f', 0)
              .arg(tilt, 0, 'f', 1)
              .arg(int(c.kind))
              .arg(c.amount, 0, 'f', 1)
              .arg(rounded ? " (rounded corners)" : "");
  return s;
}

// ---- cylinders ----------------------------------------------------------------------------------

InkSample InkGenerator::cylinder(bool twoStrokes) {
  InkSample s;
  s.kind = twoStrokes ? InkKind::cylinderTwoStrokes : InkKind::cylinder;
  s.expected = ArchShapeType::cylinder;
  const Hand hand = randomHand();
  const Rect box = randomBox(60, 200, 0.9, 2.0);
  const double e = archCylinderLidDepth(box);
  const double size = std::max(box.width(), box.height());
  const Rect lidBox = Rect::fromLTRB(box.left, box.top, box.right, box.top + 2 * e);
  Path lidPath;
  lidPath.addOval(lidBox);
  // addOval starts at the right end; the pen usually starts the lid at its left end.
  Ideal lid = ringOf(lidPath);
  std::rotate(lid.begin(), lid.begin() + lid.size() / 2, lid.end());
  const bool clockwise = chance(0.5);
  if (!clockwise) lid = reversedIdeal(lid);
  lid.push_back(lid.front());

  // The body as one open U from the lid's left end round the bottom to its right end.
  Path u;
  u.moveTo(box.left, box.top + e);
  u.lineTo(box.left, box.bottom - e);
  u.arcToPoint({box.right, box.bottom - e}, box.width() / 2, e, 0, false, false);
  u.lineTo(box.right, box.top + e);
  Ideal body = denseOne(u);
  const bool mirrored = chance(0.5);  // from the right end instead
  if (mirrored) body = reversedIdeal(body);
  const double tilt = uniform(-3, 3);

  if (!twoStrokes) {
    Ideal path = lid;
    if (mirrored) std::rotate(path.begin(), path.begin() + path.size() / 2, path.end() - 1);
    path.back() = path.front();
    append(path, segment(path.back(), body.front()));
    append(path, body);
    s.strokes = rotated({pen(path, size, hand)}, box.center(), tilt);
    s.how = QStringLiteral("cylinder %1×%2 lid then body%3")
                .arg(box.width(), 0, 'f', 0)
                .arg(box.height(), 0, 'f', 0)
                .arg(mirrored ? " (mirrored)" : "");
    return s;
  }
  ArchPoints lidInk = closedPen(lid, size, hand, randomClosure(2 * e));
  ArchPoints bodyInk;
  // A closed body is a box, or, drawn the way the cylinder looks, a box with a curved bottom.
  const int bodyKind = ideal_ ? below(3) : (chance(0.4) ? 0 : 2);
  if (bodyKind == 0) {
    const Rect b = Rect::fromLTRB(box.left, box.top + e, box.right, box.bottom);
    const Closure closure = randomClosure(box.width());
    const double cut = uniform(0, 4);
    bodyInk = closedPen(
        polygonRing({b.topLeft(), b.topRight(), b.bottomRight(), b.bottomLeft()}, size, cut), size,
        hand, closure);
  } else if (bodyKind == 1) {
    Path cb;
    cb.moveTo(box.left, box.top + e);
    cb.lineTo(box.left, box.bottom - e);
    cb.arcToPoint({box.right, box.bottom - e}, box.width() / 2, e, 0, false, false);
    cb.lineTo(box.right, box.top + e);
    cb.close();
    bodyInk = closedPen(ringOf(cb), size, hand, randomClosure(box.width()));
  } else {
    bodyInk = pen(body, size, hand);
  }
  const bool lidFirst = chance(0.5);
  s.strokes =
      rotated(lidFirst ? QList<ArchPoints>{lidInk, bodyInk} : QList<ArchPoints>{bodyInk, lidInk},
              box.center(), tilt);
  s.how = QStringLiteral("cylinder %1×%2 %3 body, %4 first")
              .arg(box.width(), 0, 'f', 0)
              .arg(box.height(), 0, 'f', 0)
              .arg(bodyKind == 0   ? "closed"
                   : bodyKind == 1 ? "closed curved"
                                   : "open")
              .arg(lidFirst ? "lid" : "body");
  return s;
}

// ---- open strokes -------------------------------------------------------------------------------

InkSample InkGenerator::line(bool arrow) {
  InkSample s;
  s.kind = arrow ? InkKind::arrow : InkKind::line;
  s.expected = ArchShapeType::line;
  s.arrow = arrow;
  const Hand hand = randomHand();
  const double length = uniform(60, 400);
  // A near miss: a short arrow with a steep, long head.
  const bool steep = arrow && ideal_ && chance(0.3);
  if (steep) maxWorld_ = 90;
  const double r = rng_.generateDouble();
  const double angle = r < 0.35   ? uniform(-6, 6)
                       : r < 0.55 ? 90 + uniform(-6, 6)
                                  : uniform(-180, 180);
  const Point a{uniform(100, 500), uniform(100, 400)};
  const Offset d{std::cos(angle * kDeg), std::sin(angle * kDeg)};
  const Point b = a + d * length;
  // A slight bow, as the wrist swings.
  Path p;
  p.moveTo(a);
  p.quadTo((a + b) / 2 + perp(d) * (2 * uniform(-0.012, 0.012) * length), b);
  Ideal ideal = denseOne(p);
  if (arrow) {
    const double side = chance(0.5) ? 1 : -1;
    const double barbAngle = (steep ? uniform(38, 55) : uniform(20, 38)) * kDeg;
    const Offset back = -d;
    const Offset barbDir =
        unit(back * std::cos(barbAngle) + perp(d) * (side * std::sin(barbAngle)));
    if (chance(0.6)) {
      const double barb = (steep ? uniform(0.2, 0.3) : uniform(0.12, 0.2)) * length;
      append(ideal, segment(b, b + barbDir * barb));
      s.how = QStringLiteral("arrow, one barb");
    } else {
      // Both barbs: out, back to the tip, out on the other side.
      const double barb = (steep ? uniform(0.18, 0.25) : uniform(0.12, 0.16)) * length;
      const Offset other =
          unit(back * std::cos(barbAngle) - perp(d) * (side * std::sin(barbAngle)));
      append(ideal, segment(b, b + barbDir * barb));
      append(ideal, segment(b + barbDir * barb, b));
      append(ideal, segment(b, b + other * barb));
      s.how = QStringLiteral("arrow, two barbs");
    }
  } else {
    s.how = QStringLiteral("line");
  }
  s.how += QStringLiteral(" length %1 angle %2°").arg(length, 0, 'f', 0).arg(angle, 0, 'f', 1);
  s.strokes = {pen(ideal, length, hand)};
  return s;
}

InkSample InkGenerator::polyline() {
  InkSample s;
  s.kind = InkKind::polyline;
  s.expected = ArchShapeType::polyline;
  const Hand hand = randomHand();
  const bool axis = chance(0.6);
  const int segments = 2 + below(3);
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::vector<Point> corners{{uniform(100, 500), uniform(100, 400)}};
    double heading = axis ? 90.0 * below(4) + uniform(-4, 4) : uniform(-180, 180);
    double turned = 0;
    for (int i = 0; i < segments; ++i) {
      const double l = uniform(50, 200);
      corners.push_back(corners.back() +
                        Offset{std::cos(heading * kDeg), std::sin(heading * kDeg)} * l);
      // Alternate the turns mostly, so the path never comes back round to its start.
      double turn = axis ? 90 + uniform(-8, 8) : uniform(60, 130);
      const double sign =
          std::abs(turned) > 100 ? -std::copysign(1.0, turned) : (chance(0.5) ? 1 : -1);
      turn *= sign;
      turned += turn;
      heading += turn;
    }
    const Rect b = Rect::boundingBox(corners);
    const double diag = std::hypot(b.width(), b.height());
    if (Offset::dist(corners.front(), corners.back()) < 0.4 * diag) continue;
    s.strokes = {pen(polylineIdeal(corners, uniform(0, 4)), diag, hand)};
    s.how = QStringLiteral("polyline of %1 segments%2").arg(segments).arg(axis ? ", axis" : "");
    return s;
  }
  return polyline();
}

InkSample InkGenerator::curve() {
  InkSample s;
  s.kind = InkKind::curve;
  s.expected = ArchShapeType::curve;
  const Hand hand = randomHand();
  Ideal ideal;
  if (ideal_ && chance(0.3)) maxWorld_ = 60;  // a near miss: a short curve
  const Point c{uniform(200, 500), uniform(200, 400)};
  const double r = rng_.generateDouble();
  if (r < 0.45) {
    // An arc.
    const double radius = uniform(60, 250), sweep = uniform(60, 190) * kDeg,
                 start = uniform(0, 2 * kPi);
    for (double t = 0; t <= sweep; t += 0.5 / radius)
      ideal.push_back({c.x + radius * std::cos(start + t), c.y + radius * std::sin(start + t)});
    s.how =
        QStringLiteral("arc r %1 sweep %2°").arg(radius, 0, 'f', 0).arg(sweep / kDeg, 0, 'f', 0);
  } else if (r < 0.75) {
    // An S: two arcs turning opposite ways.
    const double radius = uniform(50, 160), sweep = uniform(70, 150) * kDeg,
                 start = uniform(0, 2 * kPi);
    for (double t = 0; t <= sweep; t += 0.5 / radius)
      ideal.push_back({c.x + radius * std::cos(start + t), c.y + radius * std::sin(start + t)});
    const Point joint = ideal.back();
    const Point c2 = joint + (joint - c);
    const double back = start + sweep + kPi;
    for (double t = 0; t <= sweep; t += 0.5 / radius)
      ideal.push_back({c2.x + radius * std::cos(back - t), c2.y + radius * std::sin(back - t)});
    s.how = QStringLiteral("S r %1 sweep %2°").arg(radius, 0, 'f', 0).arg(sweep / kDeg, 0, 'f', 0);
  } else {
    // A gentle wave.
    const double length = uniform(150, 400), amp = uniform(0.12, 0.25) * length,
                 periods = uniform(0.8, 1.5), angle = uniform(-180, 180) * kDeg;
    const Offset d{std::cos(angle), std::sin(angle)};
    for (double t = 0; t <= length; t += 0.5)
      ideal.push_back(c + d * t + perp(d) * (amp * std::sin(2 * kPi * periods * t / length)));
    s.how =
        QStringLiteral("wave length %1 periods %2").arg(length, 0, 'f', 0).arg(periods, 0, 'f', 1);
  }
  const Rect b = Rect::boundingBox(ideal);
  s.strokes = {pen(ideal, std::max(b.width(), b.height()), hand)};
  return s;
}

InkSample InkGenerator::scribble() {
  InkSample s;
  s.kind = InkKind::scribble;
  const Hand hand = randomHand();
  const double r = rng_.generateDouble();
  Ideal ideal;
  if (r < 0.5) {
    // A word in joined-up handwriting: loops, arches, cups and rounds along a slanted baseline.
    const double hx = uniform(14, 30), slant = uniform(-0.1, 0.35);
    const int letters = 3 + below(6);
    ArchPoints ctrl{{0, 0}};
    double x = 0;
    for (int i = 0; i < letters; ++i) {
      const double w = hx * uniform(0.6, 1.1);
      switch (below(5)) {
        case 0:  // l
          ctrl += {{x + 0.6 * w, -1.6 * hx},
                   {x + 0.35 * w, -2.2 * hx},
                   {x + 0.1 * w, -1.6 * hx},
                   {x + 0.4 * w, 0}};
          break;
        case 1:  // e
          ctrl += {{x + 0.7 * w, -0.5 * hx},
                   {x + 0.45 * w, -hx},
                   {x + 0.1 * w, -0.55 * hx},
                   {x + 0.45 * w, 0}};
          break;
        case 2:  // n
          ctrl += {
              {x + 0.1 * w, -hx}, {x + 0.5 * w, -1.05 * hx}, {x + 0.85 * w, -0.6 * hx}, {x + w, 0}};
          break;
        case 3:  // u
          ctrl += {{x + 0.1 * w, -hx},
                   {x + 0.2 * w, -0.1 * hx},
                   {x + 0.6 * w, 0},
                   {x + 0.9 * w, -hx},
                   {x + w, 0}};
          break;
        default:  // o
          ctrl += {{x + 0.5 * w, -hx},        {x + 0.1 * w, -0.5 * hx}, {x + 0.45 * w, 0},
                   {x + 0.85 * w, -0.5 * hx}, {x + 0.5 * w, -hx},       {x + w, -0.2 * hx}};
          break;
      }
      x += w;
    }
    const Point origin{uniform(100, 500), uniform(100, 400)};
    for (Point& p : ctrl) p = origin + Offset{p.x - p.y * slant, p.y};
    ideal = denseOne(archSplinePath(ctrl));
    s.how = QStringLiteral("handwriting of %1 letters").arg(letters);
  } else if (r < 0.75) {
    // A doodle: loop after loop along a wandering line, like a telephone cord.
    const Point o{uniform(150, 450), uniform(150, 400)};
    const double loops = uniform(3, 7), radius = uniform(10, 30), advance = uniform(0.25, 0.7);
    double heading = uniform(0, 2 * kPi);
    const double bend = uniform(-0.3, 0.3);
    Point base = o;
    const double spin = chance(0.5) ? 1 : -1;
    for (double t = 0; t < loops * 2 * kPi; t += 0.02) {
      heading += bend * 0.02 / kPi;
      base = base + Offset{std::cos(heading), std::sin(heading)} * (advance * radius * 0.02);
      ideal.push_back(base + Offset{std::cos(spin * t), std::sin(spin * t)} * radius);
    }
    s.how = QStringLiteral("doodle of %1 loops").arg(loops, 0, 'f', 1);
  } else {
    // Scratching out: back and forth across a band, creeping sideways.
    const int legs = 5 + below(7);
    const double legLen = uniform(40, 120), creep = uniform(5, 14), angle = uniform(-30, 30) * kDeg;
    const Offset d{std::cos(angle), std::sin(angle)}, n = perp(d);
    const Point o{uniform(150, 500), uniform(150, 400)};
    std::vector<Point> corners;
    for (int i = 0; i <= legs; ++i)
      corners.push_back(o + d * ((i % 2) * legLen + uniform(-5, 5)) + n * (i * creep));
    ideal = polylineIdeal(corners, uniform(2, 6));
    s.how = QStringLiteral("scratch of %1 legs").arg(legs);
    if (ideal_ && chance(0.5)) {
      // Cross-hatching: a second band of strokes across the first.
      const Point mid = Rect::boundingBox(corners).center();
      const double turn = uniform(60, 100) * kDeg;
      const Offset d2{std::cos(angle + turn), std::sin(angle + turn)}, n2 = perp(d2);
      const Point o2 = mid - d2 * (legLen / 2) - n2 * (legs * creep / 2);
      std::vector<Point> across;
      for (int i = 0; i <= legs; ++i)
        across.push_back(o2 + d2 * ((i % 2) * legLen + uniform(-5, 5)) + n2 * (i * creep));
      s.strokes = {pen(ideal, legLen, hand),
                   pen(polylineIdeal(across, uniform(2, 6)), legLen, hand)};
      s.how = QStringLiteral("cross-hatching of 2 × %1 legs").arg(legs);
      return s;
    }
  }
  const Rect b = Rect::boundingBox(ideal);
  s.strokes = {pen(ideal, std::max(b.width(), b.height()), hand)};
  return s;
}

// ---- symbols as people draw them ---------------------------------------------------------------

// The symbol's parts in its 0..100 units, each corner moved a little, chained into strokes the
// way a pen goes: on from the end of a part to the part that starts there, across a bar met in
// its middle (to one end, then back over to the other), once round a box or circle met on its
// outline; now and then the pen lifts where it could go on. Strokes come in any order and
// direction.
QList<ArchPoints> InkGenerator::symbolStrokes(const LibSymbol& symbol) {
  struct Part {
    Ideal pts;  // dense; a ring comes back to its start
    bool ring = false;
  };
  const double sx = uniform(0.9, 1.1);
  auto at = [&](double x, double y) { return Point{x * sx + uniform(-2, 2), y + uniform(-2, 2)}; };
  std::vector<Part> parts;
  for (const SymPrim& prim : symbol.prims) {
    switch (prim.kind) {
      case SymPrimKind::line:
      case SymPrimKind::polyline: {
        Path p;
        for (qsizetype i = 0; i + 1 < prim.pts.size(); i += 2) {
          const Point q = at(prim.pts[i], prim.pts[i + 1]);
          if (i == 0)
            p.moveTo(q);
          else
            p.lineTo(q);
        }
        parts.push_back({denseOne(p), false});
        break;
      }
      case SymPrimKind::rect: {
        const double x = prim.pts[0], y = prim.pts[1], w = prim.pts[2], h = prim.pts[3];
        Ideal ring =
            polygonRing({at(x, y), at(x + w, y), at(x + w, y + h), at(x, y + h)}, 100, 1.5);
        ring.push_back(ring.front());
        parts.push_back({ring, true});
        break;
      }
      case SymPrimKind::circle: {
        Path p;
        const Point c = at(prim.pts[0], prim.pts[1]);
        const double r = prim.r * (1 + uniform(-0.08, 0.08));
        p.addOval(Rect::fromCenter(c, 2 * r * sx, 2 * r));
        Ideal ring = ringOf(p);
        ring.push_back(ring.front());
        parts.push_back({ring, true});
        break;
      }
      default:
        break;
    }
  }
  constexpr double kJoin = 6;  // how near the pen must be to carry on without lifting
  std::vector<bool> used(parts.size(), false);
  auto nearest = [](const Ideal& v, Point p) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < v.size(); ++i)
      if (Offset::dist(v[i], p) < Offset::dist(v[best], p)) best = i;
    return best;
  };
  // The pen's way along part j from `from`, or nothing when it cannot get there from `from`.
  auto wayAlong = [&](std::size_t j, Point from) -> std::optional<Ideal> {
    const Part& part = parts[j];
    if (part.ring) {
      Ideal ring(part.pts.begin(), part.pts.end() - 1);
      const std::size_t k = nearest(ring, from);
      if (Offset::dist(ring[k], from) > kJoin) return std::nullopt;
      std::rotate(ring.begin(), ring.begin() + long(k), ring.end());
      if (chance(0.5)) std::reverse(ring.begin() + 1, ring.end());
      ring.push_back(ring.front());
      return ring;
    }
    const Ideal& v = part.pts;
    if (Offset::dist(v.front(), from) <= kJoin) return v;
    if (Offset::dist(v.back(), from) <= kJoin) return reversedIdeal(v);
    const std::size_t k = nearest(v, from);
    if (Offset::dist(v[k], from) > kJoin) return std::nullopt;
    // Met in its middle: out to the nearer end, then back over the whole bar.
    if (k > v.size() / 2) {
      Ideal way(v.begin() + long(k), v.end());
      append(way, reversedIdeal(v));
      return way;
    }
    Ideal way = reversedIdeal(Ideal(v.begin(), v.begin() + long(k) + 1));
    append(way, v);
    return way;
  };
  QList<ArchPoints> strokes;
  for (std::size_t left = parts.size(); left > 0;) {
    std::size_t start = std::size_t(below(int(left)));
    std::size_t j = 0;
    for (std::size_t i = 0, seen = 0; i < parts.size(); ++i)
      if (!used[i] && seen++ == start) j = i;
    used[j] = true;
    --left;
    Ideal path = parts[j].ring || chance(0.5) ? parts[j].pts : reversedIdeal(parts[j].pts);
    // On from either end of what the stroke has drawn so far.
    while (left > 0 && chance(0.9)) {
      std::optional<Ideal> next;
      bool before = false;
      for (std::size_t i = 0; i < parts.size() && !next; ++i) {
        if (used[i]) continue;
        if ((next = wayAlong(i, path.back())) ||
            (before = bool(next = wayAlong(i, path.front())))) {
          used[i] = true;
          --left;
        }
      }
      if (!next) break;
      if (before) {
        Ideal w = reversedIdeal(*next);
        append(w, path);
        path = w;
      } else {
        append(path, *next);
      }
    }
    if (chance(0.5)) path = reversedIdeal(path);
    strokes.insert(below(int(strokes.size()) + 1), ArchPoints(path.begin(), path.end()));
  }
  return strokes;
}

// ---- on the screen -----------------------------------------------------------------------------

InkDrawing InkGenerator::onScreen(InkSample s) {
  InkDrawing d;
  // Zoomed out so far that the variant's largest size is under 40 pixels, nobody draws it.
  const double minZoom = std::max(ArchDoc::kMinZoom, 40 / maxWorld_);
  d.zoom = std::exp(uniform(std::log(minZoom), std::log(ArchDoc::kMaxZoom)));
  // Drawings between about 40 and 360 pixels across, within the sizes the variant asks for.
  ArchPoints all;
  for (const ArchPoints& st : s.strokes) all += st;
  const Rect b = Rect::boundingBox(std::vector<Point>(all.begin(), all.end()));
  const double nominal = std::max({b.width(), b.height(), 1e-6});
  const double lo = std::max(minWorld_, 40 / d.zoom), hi = std::min(maxWorld_, 360 / d.zoom);
  const double size = lo <= hi ? std::exp(uniform(std::log(lo), std::log(hi)))
                               : std::clamp(hi, minWorld_, maxWorld_);
  const double k = size / nominal;
  const double tilt = uniform(-4, 4);
  const Point world{uniform(100, 600), uniform(100, 400)};
  const Hand hand = randomHand();
  const double px = size * d.zoom;

  QList<ArchPoints> out;
  for (const ArchPoints& st : s.strokes) {
    // Into screen pixels, the drawing's centre at the view's world point.
    Ideal v;
    for (const Point& p : st)
      v.push_back(Point{world.x * d.zoom, world.y * d.zoom} +
                  (rotateAbout(p, b.center(), tilt) - b.center()) * (k * d.zoom));
    if (v.size() < 2) continue;
    const double l = idealLength(v);
    // Now and then the pen goes back over a stretch and on again.
    if (l > 30 && chance(0.2)) {
      const Ideal head = headOf(v, uniform(0.25, 0.75) * l);
      const Ideal back = headOf(reversedIdeal(head), uniform(0.04, 0.1) * l);
      Ideal w = head;
      append(w, back);
      append(w, reversedIdeal(back));
      append(w, Ideal(v.begin() + long(head.size()) - 1, v.end()));
      v = w;
    }
    // A hook as the pen comes down or flicks off, a few pixels long.
    auto hook = [&](Point end, Point before) {
      const Offset dir = unit(end - before);
      const double sign = chance(0.5) ? 1 : -1;
      const double turn = sign * uniform(70, 160) * kDeg;
      const Offset h{dir.x * std::cos(turn) - dir.y * std::sin(turn),
                     dir.x * std::sin(turn) + dir.y * std::cos(turn)};
      return segment(end, end + h * uniform(2, 7));
    };
    if (v.size() > 4 && chance(0.3)) {
      Ideal w = reversedIdeal(hook(v.front(), v[std::min<std::size_t>(4, v.size() - 1)]));
      append(w, v);
      v = w;
    }
    if (v.size() > 4 && chance(0.3)) append(v, hook(v.back(), v[v.size() - 5]));
    const ArchPoints inked = pen(v, px, hand);
    // The pen reports whole pixels; the editor keeps a point more than 1.1 world units on.
    ArchPoints stroke;
    for (const Point& q : inked) {
      const Point w{std::round(q.x) / d.zoom, std::round(q.y) / d.zoom};
      if (stroke.isEmpty() || Offset::dist(stroke.last(), w) > 1.1) stroke.append(w);
    }
    if (stroke.size() >= 2) out.append(stroke);
  }
  s.strokes = out;
  for (qsizetype i = 0; i < s.strokes.size(); ++i)
    d.gapsMs.append(i == 0 ? 0 : qint64(chance(0.1) ? uniform(150, 280) : uniform(280, 2000)));
  s.how += QStringLiteral(", %1 units at zoom %2 in %3 strokes")
               .arg(size, 0, 'f', 0)
               .arg(d.zoom, 0, 'f', 2)
               .arg(s.strokes.size());
  d.sample = s;
  return d;
}

InkDrawing InkGenerator::drawing(InkKind kind) {
  if (kind == InkKind::symbol) {
    const QList<LibSymbol>& all = SymbolCache::all();
    return drawing(all[below(int(all.size()))]);
  }
  ideal_ = true;
  minWorld_ = 20;
  maxWorld_ = 400;
  InkSample s = sample(kind);
  ideal_ = false;
  return onScreen(s);
}

InkDrawing InkGenerator::drawing(const LibSymbol& symbol) {
  minWorld_ = 20;
  maxWorld_ = 400;
  InkSample s;
  s.kind = InkKind::symbol;
  s.expected = ArchShapeType::symbol;
  s.symbolId = symbol.id;
  s.strokes = symbolStrokes(symbol);
  s.how = QStringLiteral("symbol ") + symbol.id;
  return onScreen(s);
}

// ---- symbols ------------------------------------------------------------------------------------

InkSample InkGenerator::symbol(const LibSymbol& symbol) {
  InkSample s;
  s.kind = InkKind::symbol;
  s.expected = ArchShapeType::symbol;
  s.symbolId = symbol.id;
  s.how = QStringLiteral("symbol ") + symbol.id;
  const Hand hand = randomHand();
  const double size = uniform(50, 160);
  const Point origin{uniform(100, 500), uniform(100, 400)};
  const double sx = size * uniform(0.9, 1.1) / 100, sy = size / 100;
  const double noise = 0.025 * size;
  auto place = [&](double x, double y) { return Point{origin.x + x * sx, origin.y + y * sy}; };
  auto wiggle = [&](Point p) { return p + Offset{uniform(-noise, noise), uniform(-noise, noise)}; };

  QList<ArchPoints> strokes;
  // Lines that continue one another are drawn without lifting the pen.
  std::vector<Point> chain;
  Point chainEnd;
  auto flush = [&]() {
    if (chain.size() >= 2) strokes.append(pen(polylineIdeal(chain, 1.5), size, hand));
    chain.clear();
  };
  for (const SymPrim& prim : symbol.prims) {
    switch (prim.kind) {
      case SymPrimKind::line:
      case SymPrimKind::polyline: {
        const Point a{prim.pts[0], prim.pts[1]};
        if (chain.empty() || Offset::dist(a, chainEnd) > 0.5) {
          flush();
          chain.push_back(wiggle(place(a.x, a.y)));
        }
        for (qsizetype i = 2; i + 1 < prim.pts.size(); i += 2) {
          chain.push_back(wiggle(place(prim.pts[i], prim.pts[i + 1])));
          chainEnd = {prim.pts[i], prim.pts[i + 1]};
        }
        break;
      }
      case SymPrimKind::rect: {
        flush();
        const Point tl = wiggle(place(prim.pts[0], prim.pts[1]));
        const Point br = wiggle(place(prim.pts[0] + prim.pts[2], prim.pts[1] + prim.pts[3]));
        const std::vector<Point> corners{tl, {br.x, tl.y}, br, {tl.x, br.y}};
        Closure c;
        c.kind = chance(0.5) ? Closure::overlap : Closure::gap;
        c.amount = uniform(0.5, 2.5);
        strokes.append(closedPen(polygonRing(corners, size, 1.5), size, hand, c));
        break;
      }
      case SymPrimKind::circle: {
        flush();
        const Point c = wiggle(place(prim.pts[0], prim.pts[1]));
        const double rr = prim.r * (sx + sy) / 2 * (1 + uniform(-0.08, 0.08));
        Path p;
        p.addOval(Rect::fromCenter(c, 2 * rr, 2 * rr));
        Closure cl;
        cl.kind = Closure::overlap;
        cl.amount = uniform(0.5, 2);
        strokes.append(closedPen(ringOf(p), size, hand, cl));
        break;
      }
      default:
        break;
    }
  }
  flush();
  s.strokes = rotated(strokes, place(50, 50), uniform(-3, 3));
  return s;
}

// ---- dispatch -----------------------------------------------------------------------------------

InkSample InkGenerator::sample(InkKind kind) {
  switch (kind) {
    case InkKind::triangle:
      return triangle(below(4));
    case InkKind::cylinder:
      return cylinder(false);
    case InkKind::cylinderTwoStrokes:
      return cylinder(true);
    case InkKind::line:
      return line(false);
    case InkKind::arrow:
      return line(true);
    case InkKind::polyline:
      return polyline();
    case InkKind::curve:
      return curve();
    case InkKind::scribble:
      return scribble();
    case InkKind::symbol: {
      const QList<LibSymbol>& all = SymbolCache::all();
      return symbol(all[below(int(all.size()))]);
    }
    default:
      return closedShape(kind);
  }
}

// ---- a pointing device and a real hand ----------------------------------------------------------

// What the canvas receives from one hand on one device: events at a rate, a pen speed in screen
// pixels a second, tremor and a slow sideways drift in pixels.
struct InkGenerator::Device {
  double zoom = 1;
  double rate = 120;
  double speed = 500;
  double tremor = 0.4;
  double drift = 1.5;
  double driftWave = 150;
  double phase = 0;
};

InkGenerator::Device InkGenerator::randomDevice(double zoom) {
  Device d;
  d.zoom = zoom;
  d.rate = uniform(60, 200);
  d.speed = uniform(120, 700);
  // Now and then a shaky hand.
  d.tremor = chance(0.25) ? uniform(0.7, 1.2) : uniform(0.15, 0.7);
  d.drift = uniform(0.3, 2.5);
  d.driftWave = uniform(80, 300);
  d.phase = uniform(0, 2 * kPi);
  return d;
}

// One stroke along a path in screen pixels, as pointer events at the device's rate: the pen
// speeds up from where it comes down, slows in bends and before it lifts; each event is rounded
// to a whole pixel, laid into the world at the zoom, and kept by the canvas only when it lies more
// than 1.1 world units from the last point kept.
ArchPoints InkGenerator::deviceStroke(Ideal path, const Device& dev, double* ms) {
  ArchPoints out;
  *ms = 0;
  if (path.size() < 2) return out;
  const PathWalk walk(path);
  const double total = walk.total;
  if (total <= 0) return out;
  double s = 0;
  while (true) {
    const Point base = walk.positionAt(s);
    const double sway = dev.drift * std::sin(2 * kPi * s / dev.driftWave + dev.phase);
    const double tx = uniform(-dev.tremor, dev.tremor);
    const double ty = uniform(-dev.tremor, dev.tremor);
    const Point q = base + perp(walk.directionAt(s)) * sway + Offset{tx, ty};
    const Point w{std::round(q.x) / dev.zoom, std::round(q.y) / dev.zoom};
    if (out.isEmpty() || Offset::dist(out.last(), w) > 1.1) out.append(w);
    if (s >= total) break;
    const double dt = uniform(0.85, 1.15) / dev.rate;
    *ms += 1000 * dt;
    const double ramp = std::clamp(std::min(s, total - s) / 12, 0.25, 1.0);
    const double v = dev.speed * ramp / (1 + walk.turnAt(s) / 20);
    s = std::min(total, s + std::max(0.3, v * dt));
  }
  return out;
}

// The strokes of a symbol in its 0..100 units, part by part as a hand draws them.
//
// Where the parts go: a box or a circle lands off its place by up to 10 units and 0.75 to 1.35
// times its size (a breaker's small circle, which nobody draws as small as the library's, 1 to
// 2.2 times); what is drawn in it moves with it and a little on its own; a lead starts where the
// hand put the body (a unit or two off) and runs 0.8 to 1.3 times the library's length, and one
// from the middle of a line from where that line went; a bar met in its middle by a line drawn
// before (an earth's top bar on its stem) lies across that line's end, off along itself by up
// to a fifth of its length; a part that touches nothing else (an earth's lower bars, a supply's
// plates) moves with the line above it and is off along itself by up to 15 units, a short one by
// less, and across itself by up to 4.
//
// How the pen goes: lines that run on from one another are drawn without lifting the pen more
// often than not, and people have their own groupings of each symbol: a lamp's cross in one
// zig-zag stroke, an earth's or a supply's bars in one zig-zag, a stem or lead running on into
// the bar it meets (down, out to one end and back across), a thermal relay's box and its heater
// in one, a breaker's circle and its lower lead in one. A box goes in one, two or four strokes; a
// lamp's or motor's circle now and then in two arcs, and a breaker's small circle often as an
// open arc: strokes that read as something else before the rest arrives. The motor's "M", 0.85
// to 1.7 times the library's size, is written in one stroke or as its left stem and then the
// rest, its middle drawn anywhere from halfway down to the baseline.
//
// In what order: top to bottom as the library lists the parts, the body and its marks first and
// the leads last, the leads first, one inner part first (the cross, the "M", the small circle, a
// bar) and then the rest, or any order at all.
QList<Ideal> InkGenerator::symbolParts(const LibSymbol& symbol, QString& how) {
  // Where the hand put the points of the parts drawn so far.
  struct Placed {
    enum Kind { boxed, round, line } kind = line;
    Rect box;      // box: the library's rectangle; circle: its square
    Point a, b;    // line: the library's ends
    Point ma, mb;  // line: where they went
    Point centre;  // box, circle: the library's centre
    double k = 1;  // box, circle: scale
    Offset shift;  // box, circle: shift
    Point map(Point p) const { return centre + (p - centre) * k + shift; }
    bool holds(Point p) const {
      if (kind == line) return Offset::dist(p, a) < 0.5 || Offset::dist(p, b) < 0.5;
      if (kind == round) return std::abs(Offset::dist(p, centre) - box.width() / 2) < 1.5;
      const bool inX = p.x >= box.left - 0.5 && p.x <= box.right + 0.5;
      const bool inY = p.y >= box.top - 0.5 && p.y <= box.bottom + 0.5;
      return inX && inY &&
             (std::abs(p.x - box.left) < 0.5 || std::abs(p.x - box.right) < 0.5 ||
              std::abs(p.y - box.top) < 0.5 || std::abs(p.y - box.bottom) < 0.5);
    }
    Point where(Point p) const {
      if (kind != line) return map(p);
      return Offset::dist(p, a) < 0.5 ? ma : mb;
    }
  };
  // One part as the hand put it, ready to be drawn either way.
  struct Piece {
    enum Kind { line, box, round, letter } kind = line;
    Ideal pts;             // line, letter: the corners in drawing order; box: tl, tr, br, bl
    Point libA, libB;      // line: the library's ends
    Point centre;          // circle
    double r = 0, squash = 1;
    bool lead = false;     // a line from the top or bottom edge
    bool small = false;    // a circle a hand cannot draw as small as the library's
    std::size_t lift = 0;  // a letter: the corner where the pen lifts and comes down again
    qsizetype order = 0;   // the library's order of the part
  };
  std::vector<Placed> placed;
  auto jitter = [&](double r) {
    const double x = uniform(-r, r);
    const double y = uniform(-r, r);
    return Offset{x, y};
  };
  auto freeShift = [&](double most) {
    const double r = most * std::pow(rng_.generateDouble(), 2);
    const double a = uniform(0, 2 * kPi);
    return Offset{std::cos(a), std::sin(a)} * r;
  };
  // The body a point lies on or in, if any.
  auto bodyHolding = [&](Point p, bool inside) -> const Placed* {
    for (const Placed& q : placed) {
      if (q.kind == Placed::line) continue;
      if (q.holds(p)) return &q;
      if (inside && q.box.contains(p)) return &q;
    }
    return nullptr;
  };
  // Where along a placed line the library's point nearest to p lies (0 to 1), and how far off.
  auto alongLine = [](const Placed& q, Point p) {
    const Offset d = q.b - q.a;
    const double l2 = d.x * d.x + d.y * d.y;
    const double t =
        l2 > 0 ? std::clamp(((p - q.a).x * d.x + (p - q.a).y * d.y) / l2, 0.0, 1.0) : 0;
    return std::pair{t, Offset::dist(p, q.a + d * t)};
  };
  // A point on a part placed before goes where that part went: an end, or a point along a line
  // (a supply's lower lead from the middle of its last plate).
  auto jointOf = [&](Point p) -> std::optional<Point> {
    for (const Placed& q : placed)
      if (q.holds(p)) return q.where(p);
    for (const Placed& q : placed) {
      if (q.kind != Placed::line) continue;
      const auto [t, off] = alongLine(q, p);
      if (off < 0.5) return q.ma + (q.mb - q.ma) * t;
    }
    return std::nullopt;
  };
  // How a line placed before and near p moved there: a bar below a bar moves with it.
  auto movedNear = [&](Point p) {
    const Placed* best = nullptr;
    double bestOff = 15, bestT = 0;
    for (const Placed& q : placed) {
      if (q.kind != Placed::line) continue;
      const auto [t, off] = alongLine(q, p);
      if (off < bestOff) {
        best = &q;
        bestOff = off;
        bestT = t;
      }
    }
    if (!best) return Offset{};
    return (best->ma + (best->mb - best->ma) * bestT) - (best->a + (best->b - best->a) * bestT);
  };
  const QList<SymPrim>& prims = symbol.prims;
  auto placeBody = [&](Placed::Kind kind, const Rect& box, bool small) {
    Placed q;
    q.kind = kind;
    q.box = box;
    q.centre = box.center();
    q.k = small ? uniform(1.0, 2.2) : uniform(0.75, 1.35);
    q.shift = freeShift(small ? 4 : 10);
    // Drawn inside a body drawn before (the motor's letter in its circle): with it.
    if (const Placed* outer = bodyHolding(q.centre, true))
      q.shift = q.shift * 0.3 + (outer->map(q.centre) - q.centre);
    placed.push_back(q);
    return q;
  };
  // Boxes and circles are placed first, whatever the order they are drawn in: a lead drawn before
  // its body still ends where the hand then draws the body.
  QHash<qsizetype, Placed> bodies;
  for (qsizetype i = 0; i < prims.size(); ++i) {
    const SymPrim& prim = prims[i];
    if (prim.kind == SymPrimKind::rect && prim.pts.size() >= 4)
      bodies.insert(i, placeBody(Placed::boxed,
                                 Rect::fromLTWH(prim.pts[0], prim.pts[1], prim.pts[2], prim.pts[3]),
                                 false));
    else if (prim.kind == SymPrimKind::circle && prim.pts.size() >= 2)
      bodies.insert(i, placeBody(Placed::round,
                                 Rect::fromCenter({prim.pts[0], prim.pts[1]}, 2 * prim.r, 2 * prim.r),
                                 prim.r < 6));
  }
  auto nearestOnSegment = [](Point p, Point a, Point b) {
    const Offset d = b - a;
    const double l2 = d.x * d.x + d.y * d.y;
    const double t = l2 > 0 ? std::clamp(((p - a).x * d.x + (p - a).y * d.y) / l2, 0.0, 1.0) : 0;
    return a + d * t;
  };
  std::vector<Piece> pieces;
  for (qsizetype i = 0; i < prims.size(); ++i) {
    const SymPrim& prim = prims[i];
    if ((prim.kind == SymPrimKind::line || prim.kind == SymPrimKind::polyline) &&
        prim.pts.size() >= 4) {
      std::vector<Point> pts;
      for (qsizetype k = 0; k + 1 < prim.pts.size(); k += 2)
        pts.push_back({prim.pts[k], prim.pts[k + 1]});
      // Each corner where the hand put what it touches, the rest scaled from the first one that
      // touches something; a part touching nothing, off on its own.
      std::vector<std::optional<Point>> fixed;
      for (const Point& p : pts) {
        auto j = jointOf(p);
        if (j) *j = *j + jitter(1.5);
        fixed.push_back(j);
      }
      std::vector<Point> out(pts.size());
      std::optional<std::size_t> anchor;
      for (std::size_t k = 0; k < pts.size(); ++k)
        if (fixed[k] && !anchor) anchor = k;
      const double scale = uniform(0.8, 1.3);
      // Where a line drawn before ends on this one's middle (an earth's stem on its top bar): the
      // hand puts this one across that end.
      std::optional<std::pair<Point, Point>> across;  // (the library's point, where it went)
      if (!anchor)
        for (const Placed& q : placed) {
          if (q.kind != Placed::line || across) continue;
          for (const auto& [lib, at] : {std::pair{q.a, q.ma}, std::pair{q.b, q.mb}})
            for (std::size_t k = 0; k + 1 < pts.size() && !across; ++k)
              if (Offset::dist(lib, nearestOnSegment(lib, pts[k], pts[k + 1])) < 0.5 &&
                  Offset::dist(lib, pts[k]) > 0.5 && Offset::dist(lib, pts[k + 1]) > 0.5)
                across = std::pair{lib, at};
        }
      if (!anchor) {
        const Point c = Rect::boundingBox(pts).center();
        const Placed* in = bodyHolding(c, true);
        double extent = 0;
        for (std::size_t k = 0; k + 1 < pts.size(); ++k) extent += Offset::dist(pts[k], pts[k + 1]);
        const double span = Offset::dist(pts.back(), pts.front());
        const Offset along = span > 0 ? (pts.back() - pts.front()) / span : Offset{1, 0};
        const Offset side{-along.y, along.x};
        // Off along itself by up to 15 units and a short bar by less, and across itself by up to
        // 4: an earth's last bar, a tenth of the symbol, lands near the bar above it but not on
        // it, or nobody could read it. One met in its middle is off along itself by up to a fifth
        // of its length.
        Offset shift;
        if (in) {
          shift = (in->map(c) - c) + freeShift(5);
        } else if (across) {
          const Point from = across->first, to = across->second;
          for (std::size_t k = 0; k < pts.size(); ++k) out[k] = to + (pts[k] - from) * scale;
          const double off = uniform(-1.5, 1.5);
          const double slide = uniform(-0.2, 0.2) * extent;
          shift = along * slide + side * off;
          for (Point& p : out) p = p + shift;
        } else {
          const double most = std::min(15.0, 0.3 * extent);
          const double offFar = rng_.generateDouble();
          const double off = uniform(-1, 1) * std::min(4.0, 0.3 * extent);
          const double slideFar = rng_.generateDouble();
          const double slide = uniform(-most, most);
          shift = movedNear(c) + along * (slide * slideFar) + side * (off * offFar);
        }
        if (!across)
          for (std::size_t k = 0; k < pts.size(); ++k) out[k] = c + (pts[k] - c) * scale + shift;
      } else {
        const Point from = pts[*anchor], to = *fixed[*anchor];
        for (std::size_t k = 0; k < pts.size(); ++k)
          out[k] = fixed[k] ? *fixed[k] : to + (pts[k] - from) * scale + jitter(1.5);
      }
      for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
        Placed q;
        q.kind = Placed::line;
        q.a = pts[k];
        q.b = pts[k + 1];
        q.ma = out[k];
        q.mb = out[k + 1];
        placed.push_back(q);
      }
      Piece piece;
      piece.kind = Piece::line;
      piece.pts = out;
      piece.libA = pts.front();
      piece.libB = pts.back();
      piece.lead = pts.front().y <= 1 || pts.back().y <= 1 || pts.front().y >= 99 ||
                   pts.back().y >= 99;
      piece.order = i;
      pieces.push_back(piece);
    } else if (prim.kind == SymPrimKind::rect && prim.pts.size() >= 4) {
      const double x = prim.pts[0], y = prim.pts[1], w = prim.pts[2], h = prim.pts[3];
      const Placed q = bodies.value(i);
      Piece piece;
      piece.kind = Piece::box;
      for (const Point& p : std::vector<Point>{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}})
        piece.pts.push_back(q.map(p) + jitter(1));
      piece.order = i;
      pieces.push_back(piece);
    } else if (prim.kind == SymPrimKind::circle && prim.pts.size() >= 2) {
      const Point centre{prim.pts[0], prim.pts[1]};
      const Placed q = bodies.value(i);
      Piece piece;
      piece.kind = Piece::round;
      piece.centre = q.map(centre);
      piece.r = prim.r * q.k;
      piece.squash = uniform(0.9, 1.1);
      piece.small = prim.r < 6;
      piece.order = i;
      pieces.push_back(piece);
      // The motor's letter, written into its circle more often than not, small or filling most
      // of it, in one stroke or as its left stem and then the rest.
      if (symbol.id == QStringLiteral("motor-m") && chance(0.6)) {
        Piece m;
        m.kind = Piece::letter;
        const double lk = uniform(0.85, 1.7);
        m.lift = chance(0.3) ? 1 : 0;
        const Offset off = freeShift(4);
        // The middle anywhere from halfway down to the baseline, the legs upright or splayed.
        const double middle = uniform(50, 59);
        const double splay = uniform(-2, 3);
        for (const Point& l : std::vector<Point>{
                 {43 - splay, 59}, {43, 41}, {50, middle}, {57, 41}, {57 + splay, 59}})
          m.pts.push_back(piece.centre + (l - centre) * (q.k * lk) + off + jitter(0.8));
        m.order = i;
        pieces.push_back(m);
        how += QStringLiteral(" with M");
      }
    }
  }

  // ---- the strokes: which parts the pen draws without lifting -----------------------------------
  // One stroke: pieces drawn one after the other, or a path of its own.
  struct Run {
    std::vector<std::size_t> pieces;
    Ideal path;
    bool lead = false;  // a path: a lead's
    double order = 0;   // a path: where the library lists it
  };
  std::vector<Run> runs;
  std::vector<bool> taken(pieces.size(), false);
  // The pieces of the parts with these library indices, when they are all there and free.
  auto byOrder = [&](std::initializer_list<qsizetype> orders) {
    std::vector<std::size_t> out;
    for (qsizetype o : orders) {
      for (std::size_t k = 0; k < pieces.size(); ++k)
        if (pieces[k].order == o && pieces[k].kind != Piece::letter && !taken[k])
          out.push_back(k);
    }
    return out.size() == orders.size() ? out : std::vector<std::size_t>{};
  };
  // `tee`: the first part runs on into the middle of the second, which the hand then draws
  // through where the pen is.
  auto group = [&](std::initializer_list<qsizetype> orders, const char* name, bool tee = false) {
    const std::vector<std::size_t> run = byOrder(orders);
    if (run.empty()) return;
    if (tee) {
      Piece& bar = pieces[run[1]];
      const std::vector<Point>& lead = pieces[run[0]].pts;
      const Point a = bar.pts.front(), b = bar.pts.back();
      const Point end = Offset::dist(lead.front(), nearestOnSegment(lead.front(), a, b)) <
                                Offset::dist(lead.back(), nearestOnSegment(lead.back(), a, b))
                            ? lead.front()
                            : lead.back();
      const Offset move = end - nearestOnSegment(end, a, b) + jitter(1);
      for (Point& p : bar.pts) p = p + move;
    }
    for (std::size_t k : run) taken[k] = true;
    runs.push_back({run});
    how += QLatin1Char(' ') + QLatin1String(name);
  };
  const QString& id = symbol.id;
  const double way = rng_.generateDouble();
  if (id == QStringLiteral("hl-lamp") && way < 0.4) {
    group({2, 3}, "cross in one stroke");
  } else if (id == QStringLiteral("pe-ground")) {
    if (way < 0.3)
      group({1, 2, 3}, "bars in one zig-zag");
    else if (way < 0.5)
      group({0, 1}, "stem on into its bar", true);
  } else if (id == QStringLiteral("dc-supply")) {
    if (way < 0.2)
      group({1, 2, 3, 4}, "plates in one zig-zag");
    else if (way < 0.45)
      group({0, 1}, "lead on into its plate", true);
  } else if (id == QStringLiteral("nc-contact") && way < 0.3) {
    // Down the top lead to the bar, out to one end of it and back across; the lower lead on
    // from there.
    const std::vector<std::size_t> ps = byOrder({0, 1, 2, 3});
    if (!ps.empty()) {
      const Point top = pieces[ps[0]].pts.front(), bottom = pieces[ps[2]].pts.back();
      const Point a = pieces[ps[3]].pts.front(), b = pieces[ps[3]].pts.back();
      const Point x = nearestOnSegment((a + b) / 2, top, bottom);
      const bool aFirst = chance(0.5);
      runs.push_back({{}, polylineIdeal({top, x, aFirst ? a : b, aFirst ? b : a}, 1.5), false, 0});
      runs.push_back({{}, polylineIdeal({x, bottom}, 1.5), true, 2});
      for (std::size_t k : ps) taken[k] = true;
      how += QStringLiteral(" lead on into the bar");
    }
  } else if (id == QStringLiteral("sb-no") && way < 0.25) {
    group({5, 0}, "lead on into the bar", true);
  } else if (id == QStringLiteral("fr-thermal") && way < 0.3) {
    group({1, 2}, "box and heater in one");
  } else if (id == QStringLiteral("qf-brk") && way < 0.15) {
    group({2, 3}, "circle on into its lead");
  }
  // Lines that run on from one another, more often than not in one stroke.
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (taken[k] || pieces[k].kind != Piece::line) continue;
    std::vector<std::size_t> run{k};
    taken[k] = true;
    for (bool grew = true; grew;) {
      grew = false;
      const Point end = pieces[run.back()].libB, start = pieces[run.front()].libA;
      for (std::size_t j = 0; j < pieces.size() && !grew; ++j) {
        if (taken[j] || pieces[j].kind != Piece::line) continue;
        if (Offset::dist(pieces[j].libA, end) < 0.5 && chance(0.55)) {
          run.push_back(j);
        } else if (Offset::dist(pieces[j].libB, start) < 0.5 && chance(0.55)) {
          run.insert(run.begin(), j);
        } else {
          continue;
        }
        taken[j] = true;
        grew = true;
      }
    }
    runs.push_back({run});
  }
  for (std::size_t k = 0; k < pieces.size(); ++k)
    if (!taken[k]) runs.push_back({{k}});

  // ---- drawing a run ------------------------------------------------------------------------------
  // The corners of a line piece from the end nearer to p.
  auto lineFrom = [&](const Piece& piece, Point p) {
    std::vector<Point> v = piece.pts;
    if (Offset::dist(v.back(), p) < Offset::dist(v.front(), p)) std::reverse(v.begin(), v.end());
    return v;
  };
  auto boxRing = [&](const Piece& piece, std::size_t from, bool back, double on) {
    std::vector<Point> ring;
    for (int k = 0; k <= 4; ++k)
      ring.push_back(piece.pts[std::size_t((int(from) + (back ? -k : k) + 8) % 4)]);
    ring.push_back(ring[4] + (ring[1] - ring[0]) * on);
    return polylineIdeal(ring, 1.5);
  };
  auto circleArc = [&](const Piece& piece, double start, double dir, double turns) {
    Ideal ring;
    const int steps = std::max(24, int(piece.r * 4 * std::abs(turns)));
    for (int k = 0; k <= steps; ++k) {
      const double t = start + dir * 2 * kPi * turns * k / steps;
      ring.push_back(piece.centre + Offset{std::cos(t) * piece.r * piece.squash, std::sin(t) * piece.r});
    }
    return ring;
  };
  auto angleOf = [&](const Piece& piece, Point p) {
    return std::atan2(p.y - piece.centre.y, (p.x - piece.centre.x) / piece.squash);
  };
  // A piece drawn by itself, in one stroke or in the few strokes a hand gives it.
  auto alone = [&](const Piece& piece) -> QList<Ideal> {
    switch (piece.kind) {
      case Piece::line: {
        std::vector<Point> v = piece.pts;
        if (chance(0.3)) std::reverse(v.begin(), v.end());
        return {polylineIdeal(v, 1.5)};
      }
      case Piece::letter:
        if (piece.lift > 0 && piece.lift + 1 < piece.pts.size()) {
          const std::vector<Point> first(piece.pts.begin(),
                                         piece.pts.begin() + long(piece.lift) + 1);
          const std::vector<Point> rest(piece.pts.begin() + long(piece.lift), piece.pts.end());
          how += QStringLiteral(" M in two strokes");
          return {polylineIdeal(first, 1), polylineIdeal(rest, 1)};
        }
        return {polylineIdeal(piece.pts, 1)};
      case Piece::box: {
        const double r = rng_.generateDouble();
        const std::vector<Point>& c = piece.pts;
        if (r < 0.5) {
          const std::size_t from = std::size_t(below(4));
          const bool back = chance(0.5);
          const double on = uniform(0, 0.12);
          how += QStringLiteral(" box1");
          return {boxRing(piece, from, back, on)};
        }
        if (r < 0.8) {
          // Down the left side and along the bottom, then along the top and down the right.
          how += QStringLiteral(" box2");
          return {polylineIdeal({c[0], c[3], c[2]}, 1.5), polylineIdeal({c[0], c[1], c[2]}, 1.5)};
        }
        how += QStringLiteral(" box4");
        return {segment(c[0], c[1]), segment(c[1], c[2]), segment(c[3], c[2]), segment(c[0], c[3])};
      }
      case Piece::round: {
        // Mostly from the top, either way round, a little past the start or short of it.
        const double start = chance(0.6) ? -kPi / 2 + uniform(-0.4, 0.4) : uniform(0, 2 * kPi);
        const double dir = chance(0.6) ? 1 : -1;
        if (piece.small) {
          if (chance(0.45)) {
            how += QStringLiteral(" circle as an arc");
            const double turns = uniform(0.55, 0.85);
            return {circleArc(piece, start, dir, turns)};
          }
          const double turns = 1 + uniform(-0.04, 0.15);
          return {circleArc(piece, start, dir, turns)};
        }
        if (chance(0.12)) {
          // Two arcs, the second from where the first began, round the other way.
          how += QStringLiteral(" circle in two arcs");
          const double split = uniform(0.4, 0.6);
          const double second = 1 - split + uniform(-0.03, 0.05);
          return {circleArc(piece, start, dir, split), circleArc(piece, start, -dir, second)};
        }
        const double turns = 1 + uniform(-0.04, 0.1);
        return {circleArc(piece, start, dir, turns)};
      }
    }
    return {};
  };
  // How far a point is from a piece's outline.
  auto distTo = [&](const Piece& piece, Point p) {
    if (piece.kind == Piece::round)
      return std::abs(Offset::dist(p, piece.centre) - piece.r);
    std::vector<Point> v = piece.pts;
    if (piece.kind == Piece::box) v.push_back(v.front());
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k + 1 < v.size(); ++k)
      best = std::min(best, Offset::dist(p, nearestOnSegment(p, v[k], v[k + 1])));
    return best;
  };
  // Several pieces in one stroke: each from where the last one ended, the pen running straight to
  // it where they do not meet; a bar met in its middle is drawn out to one end and back across.
  auto together = [&](const std::vector<std::size_t>& run) -> Ideal {
    std::vector<Point> corners;
    Ideal path;
    auto flushCorners = [&] {
      if (corners.size() >= 2) append(path, polylineIdeal(corners, 1.5));
      corners.clear();
    };
    // The first piece runs so that it ends where it comes nearest the second.
    const Piece& first = pieces[run[0]];
    const Piece& second = pieces[run[1]];
    Point end;
    if (first.kind == Piece::line) {
      std::vector<Point> v = first.pts;
      if (distTo(second, v.front()) < distTo(second, v.back())) std::reverse(v.begin(), v.end());
      corners = v;
      end = v.back();
    } else if (first.kind == Piece::box) {
      std::size_t from = 0;
      for (std::size_t k = 1; k < 4; ++k)
        if (distTo(second, first.pts[k]) < distTo(second, first.pts[from])) from = k;
      append(path, boxRing(first, from, chance(0.5), 0));
      end = first.pts[from];
    } else {
      // Round the circle from the point nearest the next part's nearer end.
      Point near = second.pts.front();
      for (const Point& q : second.pts)
        if (distTo(first, q) < distTo(first, near)) near = q;
      const double turns = 1 + uniform(0, 0.05);
      append(path, circleArc(first, angleOf(first, near), chance(0.5) ? 1 : -1, turns));
      end = path.back();
    }
    for (std::size_t i = 1; i < run.size(); ++i) {
      const Piece& piece = pieces[run[i]];
      if (piece.kind == Piece::line) {
        const Point a = piece.pts.front(), b = piece.pts.back();
        const Point mid = nearestOnSegment(end, a, b);
        const double toEnd = std::min(Offset::dist(end, a), Offset::dist(end, b));
        if (corners.empty()) corners.push_back(end);
        const std::vector<Point> v = lineFrom(piece, end);
        if (Offset::dist(mid, end) < 4 && toEnd > 4 && piece.pts.size() == 2) {
          // Met in its middle: out to the nearer end, then back across the whole bar.
          corners.push_back(v.front());
          corners.push_back(v.back());
        } else {
          for (const Point& q : v)
            if (Offset::dist(corners.back(), q) > 1e-6) corners.push_back(q);
        }
        end = corners.back();
      } else if (piece.kind == Piece::round) {
        flushCorners();
        if (path.empty()) path.push_back(end);
        append(path, circleArc(piece, angleOf(piece, end), chance(0.5) ? 1 : -1,
                               1 + uniform(0, 0.05)));
        end = path.back();
      } else if (piece.kind == Piece::box) {
        flushCorners();
        std::size_t from = 0;
        for (std::size_t k = 1; k < 4; ++k)
          if (Offset::dist(piece.pts[k], end) < Offset::dist(piece.pts[from], end)) from = k;
        append(path, boxRing(piece, from, chance(0.5), 0));
        end = piece.pts[from];
      }
    }
    flushCorners();
    return path;
  };

  // ---- the order ------------------------------------------------------------------------------------
  auto isLead = [&](const Run& run) {
    if (run.pieces.empty()) return run.lead;
    bool lead = false, other = false;
    for (std::size_t k : run.pieces)
      (pieces[k].lead && pieces[k].kind == Piece::line ? lead : other) = true;
    return lead && !other;
  };
  auto firstOrder = [&](const Run& run) {
    if (run.pieces.empty()) return run.order;
    double o = 1e9;
    for (std::size_t k : run.pieces)
      o = std::min(o, double(pieces[k].order) + (pieces[k].kind == Piece::letter ? 0.5 : 0));
    return o;
  };
  std::stable_sort(runs.begin(), runs.end(), [&](const auto& a, const auto& b) {
    return firstOrder(a) < firstOrder(b);
  });
  const double r = rng_.generateDouble();
  if (r < 0.3) {
    how += QStringLiteral(" in order");
  } else if (r < 0.5) {
    std::stable_partition(runs.begin(), runs.end(), [&](const auto& run) { return !isLead(run); });
    how += QStringLiteral(" leads last");
  } else if (r < 0.7) {
    std::stable_partition(runs.begin(), runs.end(), [&](const auto& run) { return isLead(run); });
    how += QStringLiteral(" leads first");
  } else if (r < 0.85) {
    // One part that is no lead first (the cross, the letter, a circle, a bar), then in order.
    std::vector<std::size_t> inner;
    for (std::size_t k = 0; k < runs.size(); ++k)
      if (!isLead(runs[k])) inner.push_back(k);
    if (!inner.empty()) {
      const std::size_t k = inner[std::size_t(below(int(inner.size())))];
      std::rotate(runs.begin(), runs.begin() + long(k), runs.begin() + long(k) + 1);
    }
    how += QStringLiteral(" an inner part first");
  } else {
    for (std::size_t k = runs.size(); k > 1; --k)
      std::swap(runs[k - 1], runs[std::size_t(below(int(k)))]);
    how += QStringLiteral(" any order");
  }
  QList<Ideal> strokes;
  for (const Run& run : runs) {
    if (run.pieces.empty())
      strokes.append(run.path);
    else if (run.pieces.size() == 1)
      strokes += alone(pieces[run.pieces[0]]);
    else
      strokes.append(together(run.pieces));
  }
  return strokes;
}

namespace {

// A hook a few pixels long where the pen comes down or lifts off.
Ideal withHooks(Ideal v, bool atStart, bool atEnd, double turnStart, double turnEnd,
                double lenStart, double lenEnd) {
  auto hook = [](Point end, Point before, double turn, double length) {
    const Offset dir = unit(end - before);
    const Offset h{dir.x * std::cos(turn) - dir.y * std::sin(turn),
                   dir.x * std::sin(turn) + dir.y * std::cos(turn)};
    return segment(end, end + h * length);
  };
  if (v.size() > 4 && atStart) {
    Ideal w = reversedIdeal(
        hook(v.front(), v[std::min<std::size_t>(4, v.size() - 1)], turnStart, lenStart));
    append(w, v);
    v = w;
  }
  if (v.size() > 4 && atEnd) append(v, hook(v.back(), v[v.size() - 5], turnEnd, lenEnd));
  return v;
}

}  // namespace

InkDrawing InkGenerator::onDevice(const InkSample& ideal, double zoom, double pixels, Point centre,
                                  bool retrace) {
  InkDrawing d;
  d.zoom = zoom;
  ArchPoints all;
  for (const ArchPoints& st : ideal.strokes) all += st;
  const Rect b = Rect::boundingBox(std::vector<Point>(all.begin(), all.end()));
  const double k = pixels / std::max({b.width(), b.height(), 1e-6});
  const double sx = uniform(0.92, 1.08);
  const double tilt = uniform(-4, 4);
  // A hand's slant: the drawing leans by up to 8°, its verticals with it.
  const double slant = std::tan(uniform(-8, 8) * kDeg);
  const Device dev = randomDevice(zoom);
  InkSample s = ideal;
  s.strokes.clear();
  for (const ArchPoints& st : ideal.strokes) {
    Ideal v;
    for (const Point& p : st) {
      const Offset o = (rotateAbout(p, b.center(), tilt) - b.center()) * k;
      v.push_back(centre + Offset{o.x * sx - o.y * slant, o.y});
    }
    // Dense enough for the device to follow the path between its corners.
    Ideal dense;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
      const int m = std::max(1, int(std::ceil(Offset::dist(v[i], v[i + 1]) / 0.5)));
      for (int j = 0; j < m; ++j) dense.push_back(geom::lerp(v[i], v[i + 1], double(j) / m));
    }
    if (!v.empty()) dense.push_back(v.back());
    v = dense;
    if (v.size() < 2) continue;
    const double l = idealLength(v);
    if (retrace && l > 30 && chance(0.2)) {
      const Ideal head = headOf(v, uniform(0.25, 0.75) * l);
      const Ideal back = headOf(reversedIdeal(head), uniform(0.04, 0.1) * l);
      Ideal w = head;
      append(w, back);
      append(w, reversedIdeal(back));
      append(w, Ideal(v.begin() + long(head.size()) - 1, v.end()));
      v = w;
    }
    const bool hookStart = chance(0.25);
    const bool hookEnd = chance(0.25);
    const double t0 = (chance(0.5) ? 1 : -1) * uniform(70, 160) * kDeg;
    const double t1 = (chance(0.5) ? 1 : -1) * uniform(70, 160) * kDeg;
    const double l0 = uniform(2, 6);
    const double l1 = uniform(2, 6);
    v = withHooks(v, hookStart, hookEnd, t0, t1, l0, l1);
    double ms = 0;
    const ArchPoints stroke = deviceStroke(v, dev, &ms);
    if (stroke.size() < 2) continue;
    s.strokes.append(stroke);
    d.drawMs.append(qint64(ms));
  }
  // Pauses of 0.1 to 2 s between strokes, a quick hand's a quarter of the time under 0.3 s; from
  // one release to the next the hand also draws the next stroke.
  for (qsizetype i = 0; i < s.strokes.size(); ++i) {
    const double pause = chance(0.25) ? uniform(100, 300) : uniform(300, 2000);
    d.gapsMs.append(i == 0 ? 0 : qint64(pause) + d.drawMs[i]);
  }
  s.how += QStringLiteral(", %1 px at zoom %2 in %3 strokes, %4 events/s")
               .arg(pixels, 0, 'f', 0)
               .arg(zoom, 0, 'f', 2)
               .arg(s.strokes.size())
               .arg(dev.rate, 0, 'f', 0);
  d.sample = s;
  return d;
}

InkDrawing InkGenerator::handDrawnAt(const LibSymbol& symbol, double zoom, double pixels,
                                     Point centre) {
  InkSample s;
  s.kind = InkKind::symbol;
  s.expected = ArchShapeType::symbol;
  s.symbolId = symbol.id;
  s.how = QStringLiteral("hand symbol ") + symbol.id;
  for (const Ideal& v : symbolParts(symbol, s.how))
    s.strokes.append(ArchPoints(v.begin(), v.end()));
  return onDevice(s, zoom, pixels, centre, false);
}

InkDrawing InkGenerator::handDrawnAt(InkKind kind, double zoom, double pixels, Point centre) {
  if (kind == InkKind::symbol) {
    const QList<LibSymbol>& all = SymbolCache::all();
    return handDrawnAt(all[below(int(all.size()))], zoom, pixels, centre);
  }
  ideal_ = true;
  minWorld_ = 20;
  maxWorld_ = 400;
  InkSample s = sample(kind);
  ideal_ = false;
  s.how = QStringLiteral("hand ") + s.how;
  return onDevice(s, zoom, pixels, centre, true);
}

namespace {
double logUniform(double u, double lo, double hi) {
  return std::exp(std::log(lo) + u * (std::log(hi) - std::log(lo)));
}
}  // namespace

InkDrawing InkGenerator::handDrawn(const LibSymbol& symbol) {
  const double zoom = logUniform(rng_.generateDouble(), 0.4, 2.5);
  const double pixels = chance(0.25) ? uniform(38, 60) : uniform(60, 220);
  const double x = uniform(300, 1200);
  const double y = uniform(200, 700);
  return handDrawnAt(symbol, zoom, pixels, {x, y});
}

InkDrawing InkGenerator::handDrawn(InkKind kind) {
  const double zoom = logUniform(rng_.generateDouble(), 0.4, 2.5);
  const double pixels = uniform(50, 320);
  const double x = uniform(300, 1200);
  const double y = uniform(200, 700);
  return handDrawnAt(kind, zoom, pixels, {x, y});
}

InkSheet InkGenerator::sheet() {
  static constexpr InkKind kKinds[] = {
      InkKind::rect,     InkKind::roundRect, InkKind::ellipse,  InkKind::circle, InkKind::triangle,
      InkKind::diamond,  InkKind::hexagon,   InkKind::cylinder, InkKind::line,   InkKind::arrow,
      InkKind::polyline, InkKind::curve,     InkKind::scribble,
  };
  InkSheet sheet;
  sheet.zoom = logUniform(rng_.generateDouble(), 0.4, 2.5);
  const int count = 3 + below(3);
  double left = 80;  // screen pixels
  for (int i = 0; i < count; ++i) {
    const bool symbol = chance(0.5);
    const double pixels = uniform(60, 180);
    const double y = uniform(480, 520);
    InkDrawing d =
        symbol ? handDrawnAt(SymbolCache::all()[below(int(SymbolCache::all().size()))], sheet.zoom,
                             pixels, {1000, y})
               : handDrawnAt(kKinds[below(int(std::size(kKinds)))], sheet.zoom, pixels, {1000, y});
    // Moved along the row by whole pixels, so that the pixel rounding stays as it was.
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX;
    for (const ArchPoints& st : d.sample.strokes)
      for (const Point& p : st) {
        minX = std::min(minX, p.x * sheet.zoom);
        maxX = std::max(maxX, p.x * sheet.zoom);
      }
    const double gap = i == 0 ? 0 : uniform(30, 150);
    const double shift = std::round(left + gap - minX) / sheet.zoom;
    for (ArchPoints& st : d.sample.strokes)
      for (Point& p : st) p.x += shift;
    left = left + gap + (maxX - minX);
    if (!d.gapsMs.isEmpty()) d.gapsMs[0] = i == 0 ? 0 : qint64(uniform(400, 2000)) + d.drawMs[0];
    sheet.drawings.append(d);
  }
  return sheet;
}

}  // namespace ink
