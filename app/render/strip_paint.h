// Painting a whole frame into an image on several threads at once.
#pragma once

#include <functional>

class QImage;
class QPainter;

namespace render {

// Paints `paint` over the whole of `image` (ARGB32_Premultiplied or another 32-bit format), split
// into horizontal strips that the threads of Qt's global pool paint at the same time. Each strip
// is an image over the same pixels, so a painter sees the device size of its strip; `paint` must
// draw in the image's logical coordinates as it would for the whole image and may cull what lies
// outside the painter's device (render::visibleArea does). It runs once per strip, concurrently,
// so it may only read shared state.
//
// Besides using the cores this avoids a cost of Qt's raster engine: painting on any thread outside
// its pool, it hands every fill of more than 95 spans to the pool and waits for it, which for a
// frame of thousands of long thin lines costs far more than the drawing itself.
//
// `alongside`, when given, runs on the calling thread while the strips paint (before them when
// the caller is itself a thread of the pool): work the strips share, done there instead of
// waiting idle.
void paintInStrips(QImage& image, const std::function<void(QPainter&)>& paint, int strips = 0,
                   const std::function<void()>& alongside = {});

}  // namespace render
