// Items that several threads work through together.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>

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

}  // namespace util
