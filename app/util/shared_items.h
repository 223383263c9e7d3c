// Items that several threads work through together.
#pragma once

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

namespace util {

// Items that every thread asking for them works on together: each takes the next chunk of them
// while any is left, then waits for the chunks the others are still working on. A thread that
// would otherwise wait for them helps make them, and one that comes after all are taken leaves at
// once, so the thread that asks first never waits for a thread that has not come.
class SharedItems {
 public:
  static constexpr size_t kChunk = 128;

  // Before any thread works on them.
  void reset(size_t count) { count_ = count; }
  // work(begin, end) on chunks until none is left; returns once every item is worked.
  template <typename Work>
  void work(Work&& w) {
    for (;;) {
      const size_t begin = next_.fetch_add(kChunk, std::memory_order_relaxed);
      if (begin >= count_) break;
      const size_t end = std::min(begin + kChunk, count_);
      try {
        w(begin, end);
      } catch (...) {
        // Counted anyway, so that no thread waits for it for ever; the failure goes on up.
        finish(end - begin);
        throw;
      }
      finish(end - begin);
    }
    for (size_t done = done_.load(std::memory_order_acquire); done < count_;
         done = done_.load(std::memory_order_acquire)) {
      done_.wait(done, std::memory_order_acquire);
    }
  }

 private:
  void finish(size_t items) {
    if (done_.fetch_add(items, std::memory_order_acq_rel) + items == count_) done_.notify_all();
  }

  size_t count_ = 0;
  std::atomic<size_t> next_{0};
  std::atomic<size_t> done_{0};
};

// work(begin, end) over the items from 0 to count, a chunk at a time, on the calling thread and
// on the threads of Qt's pool that are free meanwhile, each taking the next chunk while any is
// left: the calling thread never waits for a thread of the pool that is busy elsewhere (a PNG
// export painting, say), and the call ends even where no thread of the pool comes (the caller
// may be one). Fewer than `alone` items are worked in one call on the calling thread, where
// starting threads would cost more than it saves. Of the chunks that throw, the first one's
// exception in the items' order is thrown, once every chunk is done: the one working them in
// order would meet first.
template <typename Work>
void workOnPool(size_t count, size_t alone, Work&& work) {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int helpers = std::min<int>(pool->maxThreadCount() - 1,
                                    static_cast<int>(count / SharedItems::kChunk));
  if (count < alone || helpers <= 0) {
    if (count > 0) work(size_t{0}, count);
    return;
  }
  struct Shared {
    SharedItems items;
    std::function<void(size_t, size_t)> chunk;
    std::mutex lock;
    size_t failedAt = std::numeric_limits<size_t>::max();
    std::exception_ptr failure;
  };
  auto shared = std::make_shared<Shared>();
  shared->items.reset(count);
  // Only called on a chunk not yet taken, which the calling thread waits for; a thread that comes
  // after all are taken leaves without calling it.
  shared->chunk = [&work, s = shared.get()](size_t begin, size_t end) {
    try {
      work(begin, end);
    } catch (...) {
      const std::lock_guard hold(s->lock);
      if (begin < s->failedAt) {
        s->failedAt = begin;
        s->failure = std::current_exception();
      }
    }
  };
  for (int h = 0; h < helpers; ++h) {
    pool->start([shared] { shared->items.work(shared->chunk); });
  }
  shared->items.work(shared->chunk);
  if (shared->failure) std::rethrow_exception(shared->failure);
}

}  // namespace util
