// Offset: a 2D vector / point with the small amount of arithmetic the geometry code needs.
// Point is the same type; the name only tells the reader which meaning is intended.
#pragma once

#include <cmath>

namespace geom {

struct Offset {
  double x = 0;
  double y = 0;

  double distance() const { return std::sqrt(x * x + y * y); }
  constexpr double distanceSquared() const { return x * x + y * y; }

  static double dist(Offset a, Offset b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
  }
};

using Point = Offset;

constexpr Offset operator+(Offset a, Offset b) { return {a.x + b.x, a.y + b.y}; }
constexpr Offset operator-(Offset a, Offset b) { return {a.x - b.x, a.y - b.y}; }
constexpr Offset operator-(Offset a) { return {-a.x, -a.y}; }
constexpr Offset operator*(Offset a, double s) { return {a.x * s, a.y * s}; }
constexpr Offset operator*(double s, Offset a) { return {a.x * s, a.y * s}; }
constexpr Offset operator/(Offset a, double s) { return {a.x / s, a.y / s}; }
constexpr bool operator==(Offset a, Offset b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator!=(Offset a, Offset b) { return !(a == b); }

// Written as a + (b - a) * t so that t == 0 gives a exactly; the curve code relies on
// sub-curves starting precisely where the previous section ended.
constexpr Offset lerp(Offset a, Offset b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

}  // namespace geom
