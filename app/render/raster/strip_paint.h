// The one door through which the canvases and the picture exports paint on several threads: the
// painting threads, work shared out over them, and a frame painted in strips.
//
// The rule every thread here keeps, and why. The program has one UI thread, and Qt's raster
// engine, painting on any thread that is not one of QThreadPool::globalInstance()'s (Qt 6.4:
// fills of 96 spans or more, turned and scaled images), splits the fill over that global pool
// and waits for it. So:
// - No task of ours ever runs on the global pool: were it to wait there, for anything, the fills
//   Qt hands to that pool could find no free thread and every painter would stop. Our work has
//   a pool of its own (paintThreads()), and nothing here changes the global pool's settings.
// - No task on our pool ever waits: not for the UI thread, not for another task, not for a
//   stage of work that another thread is making. What the strips of a frame share is made before
//   they start, by the thread that starts them; a task only takes the next piece of work not yet
//   taken and leaves when none is left.
// - The thread that shares work out (the UI thread, or an export's own thread) takes pieces too,
//   and waits only for the pieces a task has already begun: those wait for nothing of ours, only
//   for Qt's global pool, which waits for nothing of ours, so the wait always ends. A piece never
//   begun because every thread of the pool was busy (an export painting) is done by the caller.
// Qt upgrades: check again that Qt still hands fills only to its own pool (from 6.6 on it has a
// pool of its own for them, QGuiApplicationPrivate::qtGuiThreadPool, which keeps this sound).
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

class QImage;
class QPainter;
class QRect;
class QRectF;

namespace render {

// How many threads paint a frame, the calling one included: VELQUOR_PAINT_THREADS when it holds
// a number from 1 (everything on the calling thread, with the same pixels) to 64, else the
// machine's cores, at most 16.
int paintThreads();
// Sets that number for the rest of the run (tests and benchmarks compare counts in one run).
// Only between paints: not while a paint is under way on another thread.
void setPaintThreads(int threads);

// work(begin, end) over the items from 0 to count, `chunk` of them at a time, on the calling
// thread and on the painting threads that are free meanwhile, each taking the next chunk not yet
// taken; returns once every item is worked. See the rule above: the pool's tasks never wait, and
// the caller waits only for chunks they have begun. Each item is worked by one thread only. Of
// the chunks that throw, the first one's exception in the items' order is thrown, once all are
// done.
void shareOut(std::size_t count, std::size_t chunk,
              const std::function<void(std::size_t, std::size_t)>& work);

// Paints `paint` over the whole of `image` (ARGB32_Premultiplied or another 32-bit format), split
// into horizontal strips that the painting threads paint at once (shareOut), the calling thread
// with them. Each strip is an image over the same pixels, so a painter sees the device size of
// its strip; `paint` must draw in the image's logical coordinates as it would for the whole image
// and may cull what lies outside the painter's device (render::visibleArea does). It runs once
// per strip, concurrently, so it may only read shared state: what the strips share is made
// before this is called.
//
// `strips` 0 paints a strip for each painting thread.
//
// `balance`, when given, places the strip boundaries by what the strips of earlier frames cost
// and learns from this frame's: a view whose lower rows hold most of the lines gives its upper
// strips more rows, so that all strips end at about the same time. The picture is the same
// wherever the boundaries lie. Where the balance allows it, a strip that costs well over its
// share is also cut into columns, each painted as a strip is, its device the column.
class StripBalance;
class FramePainter;
void paintInStrips(QImage& image, const std::function<void(QPainter&)>& paint, int strips = 0,
                   StripBalance* balance = nullptr);

// What a frame painted through the door hands it: the work its strips share, and the paint of
// one strip. The canvases and the picture exports paint their frames through paintFrame().
class FramePainter {
 public:
  virtual ~FramePainter() = default;
  // Makes what the strips share, on the thread that paints the frame, once, before any strip
  // starts; it may share its own items out (shareOut). Nothing by default.
  virtual void prepare() const {}
  // Paints the frame where it lands in `exposed` (the strip, in the image's logical coordinates)
  // under a painter whose device is the strip: on any painting thread, at once with the other
  // strips, reading only what prepare() made and what stays still meanwhile.
  virtual void paint(QPainter& painter, const QRectF& exposed) const = 0;
};

// The one entry: `frame`'s shared work made, then the frame painted over the whole of `image`
// in strips (see paintInStrips).
void paintFrame(QImage& image, const FramePainter& frame, StripBalance* balance = nullptr);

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
