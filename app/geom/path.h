// Path: contours of lines, quadratic and cubic Béziers built like a 2D canvas path,
// plus flattening to polylines and per-contour length metrics (positions, tangents, dashes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "geom/offset.h"
#include "geom/rect.h"

namespace geom {

enum class SegmentKind : std::uint8_t { Line, Quad, Cubic };

// One section of a contour. p[0] is always the start point, so a segment can be
// measured or split without looking at its neighbours. A line uses p[0..1],
// a quad p[0..2], a cubic p[0..3]; the unused entries are left at zero.
struct Segment {
  SegmentKind kind = SegmentKind::Line;
  std::array<Offset, 4> p{};

  Offset start() const { return p[0]; }
  Offset end() const { return p[static_cast<std::size_t>(kind) + 1]; }
  Offset pointAt(double t) const;
  Offset derivativeAt(double t) const;
  // The part of the segment between parameters t0 <= t1, as a segment of the same kind.
  Segment sub(double t0, double t1) const;
};

// A contour starts at `start`; each segment begins where the previous one ended.
// When `closed`, an implied straight edge runs from the last end point back to start.
struct Contour {
  Offset start;
  std::vector<Segment> segments;
  bool closed = false;
};

struct Polyline {
  std::vector<Offset> points;
  // A closed polyline does not repeat its first point at the end.
  bool closed = false;
};

struct Tangent {
  Offset position;
  Offset vector;  // unit length, pointing in the direction of travel
};

class Path;

// Arc-length view of one contour. Built by Path::computeMetrics(); keeps its own copy
// of the segments, so it stays valid when the path changes or goes away.
class ContourMetric {
 public:
  double length() const { return length_; }
  bool isClosed() const { return closed_; }
  // Index into Path::contours() of the contour this was measured from.
  std::size_t contourIndex() const { return contourIndex_; }

  // nullopt when distance is outside [0, length()] (or NaN); distances do not wrap
  // around closed contours.
  std::optional<Tangent> tangentAt(double distance) const;
  // Like tangentAt().position but with the distance clamped to [0, length()].
  Offset positionAt(double distance) const;
  // The stretch between two distances (each clamped to [0, length()]) as an open
  // single-contour path made of exact sub-curves. Empty when start >= end.
  Path extract(double start, double end) const;

 private:
  friend class Path;

  // A parameter interval of one segment and the distance along the contour at its end.
  // Curves are cut into several spans so that distance -> parameter can be interpolated.
  struct Span {
    std::uint32_t segment;
    double t0, t1;
    double endDistance;
  };
  struct Location {
    std::size_t segment;
    double t;
    std::size_t span;
  };

  Location locate(double distance) const;

  std::vector<Segment> segments_;  // without zero-length sections; includes the closing edge
  std::vector<Span> spans_;
  double length_ = 0;
  bool closed_ = false;
  std::size_t contourIndex_ = 0;
};

class Path {
 public:
  void moveTo(Offset p);
  void moveTo(double x, double y) { moveTo(Offset{x, y}); }
  void lineTo(Offset p);
  void lineTo(double x, double y) { lineTo(Offset{x, y}); }
  void quadTo(Offset c, Offset p);
  void cubicTo(Offset c1, Offset c2, Offset p);

  // SVG-style elliptical arc from the current point to `end`. rotationDeg turns the
  // ellipse's x axis; clockwise is as seen on screen (y down), i.e. SVG's sweep-flag = 1.
  // Radii too small to reach `end` are scaled up; a zero radius gives a straight line.
  void arcToPoint(Offset end, double rx, double ry, double rotationDeg = 0, bool largeArc = false,
                  bool clockwise = true);
  void arcToPoint(Offset end, double radius, bool largeArc = false, bool clockwise = true) {
    arcToPoint(end, radius, radius, 0, largeArc, clockwise);
  }

  // Arc of the ellipse inscribed in `oval`, angles in radians, positive sweep clockwise
  // on screen. Joins the current point with a line unless forceMoveTo is set or the
  // current contour has nothing drawn yet. Sweeps beyond a full turn are clamped to one.
  void arcTo(const Rect& oval, double startAngle, double sweepAngle, bool forceMoveTo = false);
  void addArc(const Rect& oval, double startAngle, double sweepAngle);

  // Closed shapes, each its own contour, running clockwise on screen for a normal rect.
  void addRect(const Rect& r);
  // Starts at the right-middle point, angle 0, and goes in increasing angle.
  void addOval(const Rect& r);
  // Corner radius clamped to half the shorter side (of the normalised rect), so an
  // oversized radius gives a stadium rather than a self-intersecting outline.
  void addRRect(const Rect& r, double radius);
  void addPolygon(const std::vector<Offset>& points, bool closed);
  void addPath(const Path& other, Offset offset = {});

  void close();
  void reset() { contours_.clear(); }
  // Room for `count` more segments in the contour begun last (after a moveTo): a path built
  // segment by segment then grows its storage once.
  void reserveSegments(std::size_t count) {
    if (!contours_.empty())
      contours_.back().segments.reserve(contours_.back().segments.size() + count);
  }

  // The end of the last segment (or the contour start); nullopt for a fresh path.
  std::optional<Offset> currentPoint() const;

  // True when nothing would be drawn: no segments at all (a lone moveTo is empty).
  bool isEmpty() const { return contourCount() == 0; }
  // Contours that have at least one segment.
  std::size_t contourCount() const;
  // Raw storage; only the last entry can be a contour without segments (a pending moveTo).
  const std::vector<Contour>& contours() const { return contours_; }

  // Tight box of the curves themselves (not their control points); zero() when empty.
  Rect bounds() const;
  Path shifted(Offset d) const;
  Path scaled(double sx, double sy) const;

  // Curves are cut so that no chord strays more than `tolerance` from the curve.
  // Contours without segments are left out.
  std::vector<Polyline> flatten(double tolerance = 0.25) const;

  // One metric per contour of non-zero length, in contour order. Contours without
  // segments and contours whose segments all have zero length (e.g. moveTo(a), lineTo(a))
  // are skipped: nothing can be placed along them. `tolerance` controls how finely curves
  // are sampled for distance lookups; lengths themselves are integrated numerically.
  std::vector<ContourMetric> computeMetrics(double tolerance = 0.1) const;

 private:
  Contour& drawingContour();
  // Appends cubic sections of an elliptical arc starting at the current point; the last
  // section ends at exactEnd when given, so arcs meet the next edge without a hairline gap.
  void appendArc(Offset center, double rx, double ry, double rotation, double startAngle,
                 double sweep, std::optional<Offset> exactEnd);

  std::vector<Contour> contours_;
};

}  // namespace geom
