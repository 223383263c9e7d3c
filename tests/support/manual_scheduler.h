// A scheduler whose time moves only when the test says so, with any number of periodic and
// one-shot timers; the writes a timer hands to a writer's thread are waited for before the next.
// Shared by the core and the UI tests.
#pragma once

#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <vector>

#include "persistence/background_writer.h"
#include "state/scheduler.h"

class ManualScheduler : public Scheduler {
 public:
  struct Timer {
    std::chrono::milliseconds interval;
    QDateTime due;
    std::function<void()> tick;
    bool once = false;
    bool alive = true;
  };
  struct Handle : TimerHandle {
    explicit Handle(std::shared_ptr<Timer> t) : timer(std::move(t)) {}
    ~Handle() override { timer->alive = false; }
    std::shared_ptr<Timer> timer;
  };

  explicit ManualScheduler(QDateTime start = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2)))
      : clock(std::move(start)) {}

  QDateTime now() const override { return clock; }
  std::unique_ptr<TimerHandle> every(std::chrono::milliseconds interval,
                                     std::function<void()> tick) override {
    return add(interval, std::move(tick), false);
  }
  std::unique_ptr<TimerHandle> after(std::chrono::milliseconds delay,
                                     std::function<void()> done) override {
    return add(delay, std::move(done), true);
  }

  // Moves the clock on and runs every timer that falls due on the way, in time order (timers due
  // at the same moment in the order they were started), with the event loop's posted work
  // between them.
  void advance(qint64 ms) {
    const QDateTime end = clock.addMSecs(ms);
    for (;;) {
      std::shared_ptr<Timer> next;
      for (const auto& t : timers) {
        if (t->alive && t->due <= end && (!next || t->due < next->due)) next = t;
      }
      if (!next) break;
      clock = next->due;
      if (next->once) {
        next->alive = false;
      } else {
        next->due = next->due.addMSecs(std::max<qint64>(1, next->interval.count()));
      }
      auto tick = next->tick;  // the tick may stop its own timer
      tick();
      // What the tick handed to a writer's thread would be done by the time a real clock got
      // this far; its results arrive as posted events.
      BackgroundWriter::shared().waitUntilIdle();
      if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
    }
    clock = end;
    std::erase_if(timers, [](const std::shared_ptr<Timer>& t) { return !t->alive; });
  }
  // Moves the clock by ms (either way) without running anything: every live timer's next moment
  // moves with it, as if the program had been asleep.
  void shift(qint64 ms) {
    clock = clock.addMSecs(ms);
    for (const auto& t : timers) t->due = t->due.addMSecs(ms);
  }
  // The timers still running, in the order they were started.
  std::vector<std::shared_ptr<Timer>> live() const {
    std::vector<std::shared_ptr<Timer>> out;
    for (const auto& t : timers) {
      if (t->alive) out.push_back(t);
    }
    return out;
  }

  QDateTime clock;
  std::vector<std::shared_ptr<Timer>> timers;

 private:
  std::unique_ptr<TimerHandle> add(std::chrono::milliseconds interval, std::function<void()> fn,
                                   bool once) {
    auto t = std::make_shared<Timer>(
        Timer{interval, clock.addMSecs(interval.count()), std::move(fn), once});
    timers.push_back(t);
    return std::make_unique<Handle>(t);
  }
};
