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
// A side of a shape shorter than this many pixels on screen does not hold the handles at its
// ends: they stand outside it, their centres kArchHandleOutside pixels beyond it, so that the
// shape's middle is still there to be pressed and dragged.
inline constexpr double kArchHandleRoom = 32;
inline constexpr double kArchHandleOutside = 9;

// The points of the rectangle the eight handles resize it by: the top-left, top-centre,
// top-right, right-middle, bottom-right, bottom-centre, bottom-left and left-middle points in
// that order.
QList<geom::Point> archHandleAnchors(const geom::Rect& rect);
// The eight handle squares of a rectangle, each 8 pixels (8 / archHairline(zoom) world units)
// on a side, in the order of archHandleAnchors: a handle's index in the list is the handle the
// canvas drags. Each is centred on its point, except that across a side too short on screen to
// hold them (kArchHandleRoom) the handles stand outside the rectangle.
QList<geom::Rect> archHandleRects(const geom::Rect& rect, double zoom);
