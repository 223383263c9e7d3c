// The scheduler of a running program: the system clock and QTimer.
#include "state/scheduler.h"

#include <QTimer>

namespace {

class QtPeriodicTimer : public PeriodicTimer {
 public:
  QtPeriodicTimer(std::chrono::milliseconds interval, std::function<void()> tick) {
    timer_.setInterval(interval);
    QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
    timer_.start();
  }

 private:
  QTimer timer_;
};

class SystemScheduler : public Scheduler {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  std::unique_ptr<PeriodicTimer> every(std::chrono::milliseconds interval,
                                       std::function<void()> tick) override {
    return std::make_unique<QtPeriodicTimer>(interval, std::move(tick));
  }
};

}  // namespace

Scheduler& systemScheduler() {
  static SystemScheduler scheduler;
  return scheduler;
}
