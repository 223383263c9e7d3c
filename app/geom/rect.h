// Rect: an axis-aligned rectangle stored as its four edges (y grows downwards).
// Values are kept as given: a rectangle with right < left reports a negative width.
#pragma once

#include <vector>

#include "geom/offset.h"
#include "geom/size.h"

namespace geom {

struct Rect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  static constexpr Rect fromLTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
  static constexpr Rect fromLTWH(double l, double t, double w, double h) {
    return {l, t, l + w, t + h};
  }
  static constexpr Rect fromCenter(Offset c, double w, double h) {
    return {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
  }
  // Normalised: the result never has a negative size, whichever corners a and b are.
  static Rect fromPoints(Offset a, Offset b);
  static constexpr Rect zero() { return {}; }
  // Smallest rectangle holding every point; zero() for an empty list so callers
  // never see an inverted "nothing" rectangle.
  static Rect boundingBox(const std::vector<Offset>& points);

  constexpr double width() const { return right - left; }
  constexpr double height() const { return bottom - top; }
  constexpr Size size() const { return {width(), height()}; }

  constexpr Offset center() const { return {(left + right) / 2, (top + bottom) / 2}; }
  constexpr Offset topLeft() const { return {left, top}; }
  constexpr Offset topRight() const { return {right, top}; }
  constexpr Offset bottomLeft() const { return {left, bottom}; }
  constexpr Offset bottomRight() const { return {right, bottom}; }
  constexpr Offset centerLeft() const { return {left, (top + bottom) / 2}; }
  constexpr Offset centerRight() const { return {right, (top + bottom) / 2}; }
  constexpr Offset topCenter() const { return {(left + right) / 2, top}; }
  constexpr Offset bottomCenter() const { return {(left + right) / 2, bottom}; }

  // Half-open on purpose: tiling rectangles that share an edge never both claim a point.
  constexpr bool contains(Offset p) const {
    return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
  }

  constexpr Rect inflate(double d) const { return {left - d, top - d, right + d, bottom + d}; }
  constexpr Rect deflate(double d) const { return inflate(-d); }
  constexpr Rect shift(Offset d) const {
    return {left + d.x, top + d.y, right + d.x, bottom + d.y};
  }
  constexpr Rect translate(double dx, double dy) const { return shift({dx, dy}); }

  // The union. An empty or zero rectangle still counts with its edges, so
  // (10,10,20,20) with zero() gives (0,0,20,20); skip empty ones yourself if needed.
  Rect expandToInclude(const Rect& other) const;
  Rect includePoint(Offset p) const;
  // May come out with a negative size when the two do not meet; that is kept so
  // callers can tell "how far apart" from the result.
  Rect intersect(const Rect& other) const;
  // Rectangles that only touch along an edge or at a corner do not overlap.
  constexpr bool overlaps(const Rect& o) const {
    return right > o.left && o.right > left && bottom > o.top && o.bottom > top;
  }

  constexpr bool isEmpty() const { return left >= right || top >= bottom; }
  bool isFinite() const;
};

constexpr bool operator==(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
constexpr bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

}  // namespace geom
