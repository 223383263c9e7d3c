// Strip-parallel painting, see strip_paint.h.
#include "render/strip_paint.h"

#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <exception>
#include <vector>

namespace render {

namespace {

// Strips lower than this cost more in per-strip work (layout, culling) than they save.
constexpr int kMinStripRows = 48;

// `pixels` is the image's first row, taken once by the caller: bits() on the image itself would
// detach it from every strip's thread at once.
void paintStrip(const QImage& image, uchar* pixels, int top, int rows,
                const std::function<void(QPainter&)>& paint) {
  QImage strip(pixels + static_cast<qsizetype>(top) * image.bytesPerLine(), image.width(), rows,
               image.bytesPerLine(), image.format());
  // The strip keeps ratio 1 and takes the image's ratio as a scale after moving up by its top in
  // whole pixels: with the ratio on the strip, the move would be top / ratio in logical units,
  // and its rounding error tips shapes that the raster engine snaps to pixels into other rows.
  QPainter painter(&strip);
  painter.translate(0, -top);
  const double ratio = image.devicePixelRatio();
  painter.scale(ratio, ratio);
  paint(painter);
}

}  // namespace

void paintInStrips(QImage& image, const std::function<void(QPainter&)>& paint, int strips,
                   const std::function<void()>& alongside) {
  if (image.isNull()) return;
  QThreadPool* pool = QThreadPool::globalInstance();
  if (strips <= 0) strips = std::max(1, pool->maxThreadCount());
  strips = std::clamp(strips, 1, std::max(1, image.height() / kMinStripRows));
  // A strip's pixels must not be shared with another image while the strips write them.
  uchar* pixels = image.bits();

  struct Strip {
    int top;
    int rows;
    std::exception_ptr failure;  // what the strip's paint threw, passed on to the caller
  };
  std::vector<Strip> parts;
  for (int i = 0; i < strips; ++i) {
    const int top = image.height() * i / strips;
    const int bottom = image.height() * (i + 1) / strips;
    parts.push_back({top, bottom - top, nullptr});
  }

  // Already on a thread of the pool, waiting for queued strips could wait for itself; there the
  // raster engine fills by itself anyway.
  if (pool->contains(QThread::currentThread())) {
    if (alongside) alongside();
    for (const Strip& s : parts) paintStrip(image, pixels, s.top, s.rows, paint);
    return;
  }
  // All strips go to the pool, also when it has fewer threads than strips: painted here, outside
  // the pool, a strip would pay the hand-offs this is meant to avoid.
  QSemaphore done;
  for (Strip& s : parts) {
    pool->start([&image, pixels, &paint, &done, &s] {
      try {
        paintStrip(image, pixels, s.top, s.rows, paint);
      } catch (...) {
        s.failure = std::current_exception();
      }
      done.release();
    });
  }
  // The strips wait for what they share rather than fail with it, so a failure here is only
  // passed on once every strip is done with the caller's state.
  std::exception_ptr sideFailure;
  if (alongside) {
    try {
      alongside();
    } catch (...) {
      sideFailure = std::current_exception();
    }
  }
  done.acquire(static_cast<int>(parts.size()));
  if (sideFailure) std::rethrow_exception(sideFailure);
  std::exception_ptr failure;
  for (const Strip& s : parts) {
    if (!failure && s.failure) failure = s.failure;
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace render
