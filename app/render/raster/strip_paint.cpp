// Strip-parallel painting, see strip_paint.h.
#include "render/raster/strip_paint.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

#include "render/paint_util.h"
#include "util/tsan_hand_off.h"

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

// --- The painting threads ----------------------------------------------------------------------

namespace {

constexpr int kMostThreads = 64;
constexpr int kMostByDefault = 16;

int threadsFromEnvironment() {
  bool ok = false;
  const int asked = qEnvironmentVariableIntValue("VELQUOR_PAINT_THREADS", &ok);
  if (ok && asked >= 1 && asked <= kMostThreads) return asked;
  return std::clamp(QThread::idealThreadCount(), 1, kMostByDefault);
}

std::atomic<int>& threadCount() {
  static std::atomic<int> count{threadsFromEnvironment()};
  return count;
}

// Our own pool, never Qt's global one (see the rule in strip_paint.h), made on first use. It has
// one thread less than the painting threads: the thread sharing work out is one of them.
QThreadPool& pool() {
  static QThreadPool* threads = [] {
    // Qt makes the table its raster engine blends text with the first time any thread draws
    // text, without a lock: drawn here first, before any task of this pool draws.
    drawFirstText();
    auto* p = new QThreadPool;
    p->setObjectName(QStringLiteral("velquor-paint"));
    p->setMaxThreadCount(std::max(threadCount().load() - 1, 1));
    // Its threads end with the application, as those of Qt's own pool do: what they keep of the
    // fonts they drew with goes with them while the application's fonts are still there. No task
    // is under way then (each runs while the thread that shared it out waits).
    qAddPostRoutine([] { pool().waitForDone(); });
    return p;
  }();
  return *threads;
}

}  // namespace

int paintThreads() { return threadCount().load(); }

void setPaintThreads(int threads) {
  threads = std::clamp(threads, 1, kMostThreads);
  threadCount() = threads;
  pool().setMaxThreadCount(std::max(threads - 1, 1));
}

void shareOut(size_t count, size_t chunk, const std::function<void(size_t, size_t)>& work) {
  if (count == 0) return;
  chunk = std::max<size_t>(chunk, 1);
  const size_t chunks = (count + chunk - 1) / chunk;
  const int helpers = std::min<size_t>(static_cast<size_t>(paintThreads() - 1), chunks - 1);
  QThreadPool& threads = pool();
  // A task of the pool sharing work out runs it itself: it never waits for the pool's others.
  if (helpers <= 0 || threads.contains(QThread::currentThread())) {
    work(0, count);
    return;
  }
  struct Shared {
    std::atomic<size_t> next{0};
    size_t chunks = 0, chunk = 0, count = 0;
    const std::function<void(size_t, size_t)>* work = nullptr;
    std::mutex lock;
    std::condition_variable finished;
    size_t done = 0;  // under the lock
    size_t failedAt = std::numeric_limits<size_t>::max();
    std::exception_ptr failure;
    // Takes chunks while any is left; never waits. `work` is only touched for a chunk taken,
    // which the caller waits for, so a task that comes after all are taken reads nothing else.
    void take() {
      for (size_t k = next.fetch_add(1); k < chunks; k = next.fetch_add(1)) {
        const size_t begin = k * chunk, end = std::min(begin + chunk, count);
        std::exception_ptr thrown;
        try {
          (*work)(begin, end);
        } catch (...) {
          thrown = std::current_exception();
        }
        const std::lock_guard hold(lock);
        if (thrown && begin < failedAt) {
          failedAt = begin;
          failure = thrown;
        }
        if (++done == chunks) finished.notify_all();
      }
    }
  };
  auto shared = std::make_shared<Shared>();
  shared->chunks = chunks;
  shared->chunk = chunk;
  shared->count = count;
  shared->work = &work;
  for (int h = 0; h < helpers; ++h) util::startHandedOver(threads, [shared] { shared->take(); });
  shared->take();
  std::unique_lock hold(shared->lock);
  // Only chunks a task has begun are left: they wait for nothing of ours.
  shared->finished.wait(hold, [&] { return shared->done == shared->chunks; });
  if (shared->failure) std::rethrow_exception(shared->failure);
}

// --- Strips --------------------------------------------------------------------------------------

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
                   StripBalance* balance) {
  if (image.isNull()) return;
  if (strips <= 0) strips = paintThreads();
  strips = std::clamp(strips, 1, std::max(1, image.height() / kMinStripRows));
  // A strip's pixels must not be shared with another image while the strips write them.
  uchar* pixels = image.bits();

  // A strip, or one of the columns a dear strip is cut into.
  struct Strip {
    int top;
    int rows;
    int left;
    int columns;
    size_t strip;  // the strip of the bounds it lies in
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
      parts.push_back({top, bounds[i + 1] - top, left, image.width() * (k + 1) / n - left, i});
    }
  }
  shareOut(parts.size(), 1, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      Strip& s = parts[i];
      QElapsedTimer clock;
      clock.start();
      paintStrip(image, pixels, s.top, s.rows, s.left, s.columns, paint);
      s.seconds = double(clock.nsecsElapsed()) / 1e9;
    }
  });
  if (balance != nullptr) {
    // A strip cut into columns cost what they took together.
    std::vector<double> times(bounds.size() - 1, 0.0);
    for (const Strip& s : parts) times[s.strip] += s.seconds;
    balance->learn(bounds, times);
  }
}

void paintFrame(QImage& image, const FramePainter& frame, StripBalance* balance) {
  frame.prepare();
  paintInStrips(
      image, [&](QPainter& painter) { frame.paint(painter, visibleArea(painter)); }, 0, balance);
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
