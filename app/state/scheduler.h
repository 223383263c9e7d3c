// The clock and the timers the program runs on, behind an interface so that tests drive time by
// hand instead of sleeping. Every timed window (delays, animations, idle limits, throttles, the
// 5-second tick) goes through one of these.
#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

// A running timer; destroying the handle stops it (a one-shot that has fired stays harmless).
class TimerHandle {
 public:
  virtual ~TimerHandle() = default;
};

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual QDateTime now() const = 0;
  // Calls tick every interval, on the thread's event loop, until the handle is destroyed.
  virtual std::unique_ptr<TimerHandle> every(std::chrono::milliseconds interval,
                                             std::function<void()> tick) = 0;
  // Calls done once, after delay, on the thread's event loop, unless the handle is destroyed
  // first. The callback may destroy its own handle.
  virtual std::unique_ptr<TimerHandle> after(std::chrono::milliseconds delay,
                                             std::function<void()> done) = 0;
};

// The wall clock and QTimer; one instance for the process.
Scheduler& systemScheduler();
