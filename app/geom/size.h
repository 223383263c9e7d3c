// Size: a width/height pair as read from a rectangle; negative values are kept, not fixed up.
#pragma once

namespace geom {

struct Size {
  double width = 0;
  double height = 0;

  // A negative extent is as empty as a zero one: nothing can be drawn into it.
  constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
};

constexpr bool operator==(Size a, Size b) { return a.width == b.width && a.height == b.height; }
constexpr bool operator!=(Size a, Size b) { return !(a == b); }

}  // namespace geom
