// The clock and the periodic timers the controller runs on, behind an interface so that tests
// drive time by hand instead of sleeping.
#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

// A running periodic timer; destroying the handle stops it.
class PeriodicTimer {
 public:
  virtual ~PeriodicTimer() = default;
};

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual QDateTime now() const = 0;
  // Calls tick every interval, on the thread's event loop, until the handle is destroyed.
  virtual std::unique_ptr<PeriodicTimer> every(std::chrono::milliseconds interval,
                                               std::function<void()> tick) = 0;
};

// The wall clock and QTimer; one instance for the process.
Scheduler& systemScheduler();
