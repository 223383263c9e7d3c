// The resize handles of a shape's rectangle, shared by the painter that draws them and the
// canvas that hits them, and the hairline factor that keeps marks one size on screen.
#pragma once

#include <QList>

#include "geom/rect.h"

// Screen pixels per world unit for widths and marks that keep their size on screen: the zoom,
// or 1 below a zoom of 0.05 (and for a zoom that is not a number).
double archHairline(double zoom);

// The side of a handle square in pixels.
inline constexpr double kArchHandleSide = 8;

// The eight handle squares of a rectangle, each 8 pixels (8 / archHairline(zoom) world units)
// on a side, centred on the top-left, top-centre, top-right, right-middle, bottom-right,
// bottom-centre, bottom-left and left-middle points in that order: a handle's index in the list
// is the handle the canvas drags.
QList<geom::Rect> archHandleRects(const geom::Rect& rect, double zoom);
