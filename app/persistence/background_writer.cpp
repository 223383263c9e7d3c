// The tick's writer thread, see background_writer.h.
#include "persistence/background_writer.h"

// Callers put jobs in queue_ under lock_, and one lazily started thread takes them out in order
// and runs each with the lock released; busy_ covers the job that has left the queue but not
// finished.
BackgroundWriter& BackgroundWriter::shared() {
  static BackgroundWriter writer;
  return writer;
}

BackgroundWriter::~BackgroundWriter() {
  {
    // Set under the lock, so the worker cannot test its wait condition just before the change and
    // then sleep through the notification.
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundWriter::post(std::function<void()> job, bool replaceable) {
  {
    std::unique_lock guard(lock_);
    if (runsOnCaller_) {
      guard.unlock();
      try {
        job();
      } catch (...) {
      }
      return;
    }
    // Only the last entry is compared, which keeps the order: replaceable, fixed, replaceable
    // stays three jobs.
    if (replaceable && !queue_.empty() && queue_.back().replaceable) {
      queue_.back().job = std::move(job);
    } else {
      queue_.push_back({std::move(job), replaceable});
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

void BackgroundWriter::setRunsOnCaller(bool on) {
  waitUntilIdle();
  std::lock_guard guard(lock_);
  runsOnCaller_ = on;
}

void BackgroundWriter::waitUntilIdle() {
  std::unique_lock guard(lock_);
  done_.wait(guard, [this] { return queue_.empty() && !busy_; });
}

bool BackgroundWriter::idle() const {
  std::lock_guard guard(lock_);
  return queue_.empty() && !busy_;
}

void BackgroundWriter::run() {
  std::unique_lock guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, with nothing left to write
    Item item = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // Released so that post() need not wait out a long job, and a job may itself post.
    guard.unlock();
    try {
      item.job();
    } catch (...) {
      // A job reports its own failures; nothing may end the thread.
    }
    guard.lock();
    busy_ = false;
    if (queue_.empty()) done_.notify_all();
  }
}
