// The scheduler of a running program: the system clock and QTimer.
#include "state/scheduler.h"

#include <QTimer>

namespace {

class QtTimer : public TimerHandle {
 public:
  QtTimer(std::chrono::milliseconds interval, bool once, std::function<void()> tick) {
    timer_.setInterval(interval);
    timer_.setSingleShot(once);
    // No context object is given, so the callback runs in the thread that emits timeout, and the
    // connection lasts as long as timer_ does.
    QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
    timer_.start();
  }

 private:
  // Held by value: destroying the handle destroys the timer, which stops it and drops the
  // callback.
  QTimer timer_;
};

class SystemScheduler : public Scheduler {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  std::unique_ptr<TimerHandle> every(std::chrono::milliseconds interval,
                                     std::function<void()> tick) override {
    return std::make_unique<QtTimer>(interval, false, std::move(tick));
  }
  std::unique_ptr<TimerHandle> after(std::chrono::milliseconds delay,
                                     std::function<void()> done) override {
    return std::make_unique<QtTimer>(delay, true, std::move(done));
  }
};

}  // namespace

Scheduler& systemScheduler() {
  // Built on the first call. Handles keep no reference to it, so their lifetimes are independent
  // of it.
  static SystemScheduler scheduler;
  return scheduler;
}
