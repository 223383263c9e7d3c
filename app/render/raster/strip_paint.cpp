// Strip-parallel painting, see strip_paint.h.
#include "render/raster/strip_paint.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>
#include <vector>

namespace render {

namespace {

// Strips lower than this cost more in per-strip work (layout, culling) than they save.
constexpr int kMinStripRows = 48;
// A balanced strip may be lower, where its rows are dear, but keeps a few rows for that work.
constexpr int kMinBalancedRows = 16;
// How much of what a row cost in earlier frames the next estimate keeps: the times of one
// frame are noisy (other threads, the scheduler), the cost of a view changes slowly.
constexpr double kKept = 0.5;

// A strip's columns are at least this wide: each paints the whole of what crosses its rows, only
// culled to its width.
constexpr int kMinColumnPixels = 64;

// `pixels` is the image's first row, taken once by the caller: bits() on the image itself would
// detach it from every strip's thread at once. The strip runs from column `left` over `columns`
// of them (the image's width for a whole strip).
void paintStrip(const QImage& image, uchar* pixels, int top, int rows, int left, int columns,
                const std::function<void(QPainter&)>& paint) {
  QImage strip(pixels + static_cast<qsizetype>(top) * image.bytesPerLine() +
                   static_cast<qsizetype>(left) * (image.depth() / 8),
               columns, rows, image.bytesPerLine(), image.format());
  // The strip keeps ratio 1 and takes the image's ratio as a scale after moving up by its top in
  // whole pixels: with the ratio on the strip, the move would be top / ratio in logical units,
  // and its rounding error tips shapes that the raster engine snaps to pixels into other rows.
  QPainter painter(&strip);
  painter.translate(-left, -top);
  const double ratio = image.devicePixelRatio();
  painter.scale(ratio, ratio);
  paint(painter);
}

}  // namespace

std::vector<int> StripBalance::bounds(int height, int strips, int minRows) const {
  strips = std::max(strips, 1);
  minRows = std::clamp(minRows, 0, std::max(height, 0) / strips);
  std::vector<int> b;
  b.reserve(static_cast<size_t>(strips) + 1);
  b.push_back(0);
  if (cost_.size() != static_cast<size_t>(height)) {
    for (int i = 1; i < strips; ++i) b.push_back(height * i / strips);
    b.push_back(height);
    return b;
  }
  const double total = std::accumulate(cost_.begin(), cost_.end(), 0.0);
  double sum = 0;
  int row = 0;
  for (int i = 1; i < strips; ++i) {
    const double target = total * i / strips;
    while (row < height && sum + cost_[static_cast<size_t>(row)] <= target) {
      sum += cost_[static_cast<size_t>(row)];
      ++row;
    }
    // Room for this strip's least rows and for those of every strip after it.
    const int at = std::clamp(row, b.back() + minRows, height - (strips - i) * minRows);
    for (; row < at; ++row) sum += cost_[static_cast<size_t>(row)];
    for (; row > at; --row) sum -= cost_[static_cast<size_t>(row - 1)];
    b.push_back(at);
  }
  b.push_back(height);
  return b;
}

std::vector<int> StripBalance::columns(const std::vector<int>& bounds, int width) const {
  std::vector<int> each(bounds.empty() ? 0 : bounds.size() - 1, 1);
  if (!columns_ || each.empty() || cost_.size() != static_cast<size_t>(bounds.back())) return each;
  const double total = std::accumulate(cost_.begin(), cost_.end(), 0.0);
  const int strips = static_cast<int>(each.size());
  if (!(total > 0) || strips < 2) return each;
  const double fair = total / strips;
  const int most = std::min(strips, std::max(1, width / kMinColumnPixels));
  // A view's guess puts the cost of what a division must not cut on the first row below it (see
  // BarPainter::rowCosts), where the strips then divide: a strip's rows are counted one row
  // down, which for costs learnt from times, the same over a strip's rows, changes next to
  // nothing.
  const int height = bounds.back();
  for (size_t i = 0; i < each.size(); ++i) {
    const auto from = cost_.begin() + std::clamp(bounds[i] + 1, 0, height);
    const auto to = cost_.begin() + std::clamp(bounds[i + 1] + 1, 0, height);
    const double share = from < to ? std::accumulate(from, to, 0.0) / fair : 0.0;
    // Only a strip well over its share, which its rows could not be divided finer for.
    if (share > 1.5) each[i] = std::clamp(static_cast<int>(std::ceil(share)), 1, most);
  }
  return each;
}

void StripBalance::learn(const std::vector<int>& bounds, const std::vector<double>& times) {
  if (bounds.size() < 2 || times.size() + 1 != bounds.size()) return;
  for (const double t : times) {
    if (!(t > 0) || !std::isfinite(t)) return;
  }
  const int height = bounds.back();
  const bool fresh = cost_.size() != static_cast<size_t>(height);
  if (fresh) cost_.assign(static_cast<size_t>(height), 0);
  for (size_t i = 0; i < times.size(); ++i) {
    const int top = std::clamp(bounds[i], 0, height), bottom = std::clamp(bounds[i + 1], 0, height);
    if (bottom <= top) continue;
    const double perRow = times[i] / (bottom - top);
    for (int y = top; y < bottom; ++y) {
      double& c = cost_[static_cast<size_t>(y)];
      c = fresh ? perRow : kKept * c + (1 - kKept) * perRow;
    }
  }
}

void paintInStrips(QImage& image, const std::function<void(QPainter&)>& paint, int strips,
                   const std::function<void()>& alongside, StripBalance* balance) {
  if (image.isNull()) return;
  QThreadPool* pool = QThreadPool::globalInstance();
  const bool inPool = pool->contains(QThread::currentThread());
  if (strips <= 0) {
    // A strip a thread; while this thread works alongside, one strip fewer: with a runnable
    // thread more than the cores, one strip is put off for a while and ends the frame late.
    strips = std::max(1, pool->maxThreadCount() - (alongside && !inPool ? 1 : 0));
  }
  strips = std::clamp(strips, 1, std::max(1, image.height() / kMinStripRows));
  // A strip's pixels must not be shared with another image while the strips write them.
  uchar* pixels = image.bits();

  // A strip, or one of the columns a dear strip is cut into.
  struct Strip {
    int top;
    int rows;
    int left;
    int columns;
    size_t strip;                // the strip of the bounds it lies in
    std::exception_ptr failure;  // what the strip's paint threw, passed on to the caller
    double seconds = 0;
  };
  const std::vector<int> bounds = balance != nullptr
                                      ? balance->bounds(image.height(), strips, kMinBalancedRows)
                                      : StripBalance().bounds(image.height(), strips, 1);
  const std::vector<int> cuts = balance != nullptr ? balance->columns(bounds, image.width())
                                                   : std::vector<int>(bounds.size() - 1, 1);
  std::vector<Strip> parts;
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    const int top = bounds[i];
    const int n = cuts[i];
    for (int k = 0; k < n; ++k) {
      const int left = image.width() * k / n;
      parts.push_back({top, bounds[i + 1] - top, left, image.width() * (k + 1) / n - left, i,
                       nullptr});
    }
  }

  // Already on a thread of the pool, waiting for queued strips could wait for itself; there the
  // raster engine fills by itself anyway.
  if (inPool) {
    if (alongside) alongside();
    for (const Strip& s : parts) paintStrip(image, pixels, s.top, s.rows, s.left, s.columns, paint);
    return;
  }
  // All strips go to the pool, also when it has fewer threads than strips: painted here, outside
  // the pool, a strip would pay the hand-offs this is meant to avoid.
  QSemaphore done;
  for (Strip& s : parts) {
    pool->start([&image, pixels, &paint, &done, &s] {
      try {
        QElapsedTimer clock;
        clock.start();
        paintStrip(image, pixels, s.top, s.rows, s.left, s.columns, paint);
        s.seconds = double(clock.nsecsElapsed()) / 1e9;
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
  if (balance != nullptr) {
    // A strip cut into columns cost what they took together.
    std::vector<double> times(bounds.size() - 1, 0.0);
    for (const Strip& s : parts) times[s.strip] += s.seconds;
    balance->learn(bounds, times);
  }
}

void paintArea(QImage& image, const QRect& area, const std::function<void(QPainter&)>& paint) {
  const QRect part = area.intersected(image.rect());
  if (part.isEmpty()) return;
  uchar* pixels = image.bits();
  QImage view(pixels + static_cast<qsizetype>(part.top()) * image.bytesPerLine() +
                  static_cast<qsizetype>(part.left()) * (image.depth() / 8),
              part.width(), part.height(), image.bytesPerLine(), image.format());
  view.setDotsPerMeterX(image.dotsPerMeterX());
  view.setDotsPerMeterY(image.dotsPerMeterY());
  QPainter painter(&view);
  painter.translate(-part.left(), -part.top());
  paint(painter);
}

}  // namespace render
