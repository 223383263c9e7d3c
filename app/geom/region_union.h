// The outline of the union of circles and rounded rectangles: only the silhouette remains, the
// inner boundaries where the shapes overlap are gone. Used for outlines drawn as one stroke.
#pragma once

#include <vector>

#include "geom/offset.h"
#include "geom/path.h"
#include "geom/rect.h"

namespace geom {

struct Circle {
  Offset center;
  double radius = 0;
};

// A rectangle with circular corners; the radius is clamped to half the shorter side of the
// normalised rectangle, as Path::addRRect does.
struct RoundedBox {
  Rect rect;
  double radius = 0;
};

// One closed contour per boundary loop, each running clockwise on screen around the covered
// area (so a hole, should the shapes enclose one, runs the other way and both fill rules agree).
// Circular stretches of the boundary are written as cubic sections of at most 45°. Shapes without
// area are ignored; with none left the path is empty.
Path unionOutline(const std::vector<Circle>& circles, const std::vector<RoundedBox>& boxes);

}  // namespace geom
