// Painting a whole frame into an image on several threads at once.
#pragma once

#include <functional>
#include <vector>

class QImage;
class QPainter;
class QRect;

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
// `strips` 0 paints a strip on each thread of the pool, less one for the calling thread while it
// runs `alongside`.
//
// `alongside`, when given, runs on the calling thread while the strips paint (before them when
// the caller is itself a thread of the pool): work the strips share, done there instead of
// waiting idle.
//
// `balance`, when given, places the strip boundaries by what the strips of earlier frames cost
// and learns from this frame's: a view whose lower rows hold most of the lines gives its upper
// strips more rows, so that all strips end at about the same time. The picture is the same
// wherever the boundaries lie. Where the balance allows it, a strip that costs well over its
// share is also cut into columns, each painted as a strip is, its device the column.
class StripBalance;
void paintInStrips(QImage& image, const std::function<void(QPainter&)>& paint, int strips = 0,
                   const std::function<void()>& alongside = {}, StripBalance* balance = nullptr);

// Paints `paint` over one rectangle of `image` (a 32-bit image of ratio 1) as a paint of the
// whole image would draw there, through an image over the same pixels: the painter's device is
// the rectangle, its coordinates the whole image's, and what lies outside is culled as outside
// any device. A view that changes in a small part (a shape being dragged) repaints that part
// alone, with the line raster and the kept texts that a clip would shut out.
void paintArea(QImage& image, const QRect& area, const std::function<void(QPainter&)>& paint);

// The cost of each row of a frame, learnt from how long the strips over it took to paint, for a
// view painted frame after frame (the canvas keeps one). Used by one thread at a time.
class StripBalance {
 public:
  // The first row of each of `strips` strips over `height` rows, followed by `height`: equal
  // strips while nothing is known for that height, else strips of about equal cost, none lower
  // than `minRows` (strips × minRows must not exceed height).
  std::vector<int> bounds(int height, int strips, int minRows) const;
  // How long the strips between `bounds` took, in any one unit. A height other than the one
  // learnt so far starts over; a time that is not a positive number teaches nothing.
  void learn(const std::vector<int>& bounds, const std::vector<double>& times);
  // How many columns each strip between `bounds` is cut into, on an image `width` pixels wide:
  // one, unless columns are allowed and the rows of a strip cost well over its share (a view
  // whose dear things gather in a few rows, which no division of the rows can share out). Each
  // column paints what crosses its rows, culled to its width.
  std::vector<int> columns(const std::vector<int>& bounds, int width) const;
  // Whether strips may be cut into columns: for a view whose drawing does not depend on where
  // its parts are cut.
  void allowColumns(bool allowed) { columns_ = allowed; }

 private:
  std::vector<double> cost_;  // per row, smoothed over the frames
  bool columns_ = false;
};

}  // namespace render
