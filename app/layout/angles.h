// Cycle angles in the plane: polar points, the angle of a point about a centre, arcs of a ring
// and the split of a range that runs past 360° into the next cycle.
#pragma once

#include <QList>
#include <utility>

#include "geom/offset.h"
#include "geom/path.h"

// The point at radius r and cycle angle a (degrees, 0 at 12 o'clock, clockwise) about center.
geom::Point polar(geom::Point center, double r, double a);

// The cycle angle of point about center, in [0, 360).
double angleOf(geom::Point center, geom::Point point);

// The range [start, end] as the arcs to draw: cut at 360 when it runs past it.
QList<std::pair<double, double>> splitArcs(double start, double end);

// The arc of radius r from angle a0 to a1: clockwise when a1 >= a0, else counter-clockwise,
// the long way round beyond 180°. A range of a whole turn or more draws the full ring once.
geom::Path arcPath(geom::Point center, double r, double a0, double a1);
