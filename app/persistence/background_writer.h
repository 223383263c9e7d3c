// BackgroundWriter: one thread of our own that runs the periodic tick's snapshots and document
// autosaves one after another, so that encoding and writing a large document never holds the UI
// thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The jobs never wait for the UI thread (they hand their results back by posting), and only the
// exit and the tests wait for them; what a job writes is kept in order with the saves the user
// makes by Storage's epoch (see Storage::inOrder). Like Storage, one for the process: its thread
// starts with the first job and lasts until the program ends. Not QThreadPool::globalInstance():
// Qt's raster engine hands its own work to that pool and waits for it.
class BackgroundWriter {
 public:
  static BackgroundWriter& shared();

  BackgroundWriter() = default;
  // Runs what is still queued, then ends the thread.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Queues `job`. A replaceable job still waiting when another replaceable one comes is dropped
  // for it: of two snapshots not yet begun, only the newer is worth writing.
  void post(std::function<void()> job, bool replaceable);
  // Waits until every job posted so far has run.
  void waitUntilIdle();
  bool idle() const;
  // Runs every job at once on the thread that posts it, as the tick did before it had a thread
  // of its own. Only the benchmark that weighs the thread against that way turns it on.
  void setRunsOnCaller(bool on);

 private:
  struct Item {
    std::function<void()> job;
    bool replaceable;
  };
  void run();

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Item> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  bool runsOnCaller_ = false;
  std::thread thread_;
};
