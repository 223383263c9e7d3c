// The system scheduler's one-shot timers, and the hand-driven scheduler the other tests trust.
#include "state/scheduler.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "support/manual_scheduler.h"

TEST(SystemScheduler, OneShotFiresOnceAndNotAfterItsHandleIsGone) {
  int fired = 0, cancelled = 0;
  auto kept = systemScheduler().after(std::chrono::milliseconds(5), [&] { ++fired; });
  systemScheduler().after(std::chrono::milliseconds(1), [&] { ++cancelled; }).reset();
  QElapsedTimer wall;
  wall.start();
  while (wall.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(cancelled, 0);
}

TEST(ManualSchedulerTest, TimersRunInTimeOrderAndOneShotsOnce) {
  ManualScheduler s;
  QStringList log;
  auto every = s.every(std::chrono::milliseconds(100), [&] { log << "p"; });
  auto once = s.after(std::chrono::milliseconds(150), [&] { log << "o"; });
  auto gone = s.after(std::chrono::milliseconds(50), [&] { log << "x"; });
  gone.reset();
  s.advance(320);
  EXPECT_EQ(log.join(","), "p,o,p,p");
  s.shift(1000);  // asleep: nothing runs, and the next tick is still 80 ms away
  s.advance(79);
  EXPECT_EQ(log.size(), 4);
  s.advance(1);
  EXPECT_EQ(log.size(), 5);
  EXPECT_EQ(s.live().size(), 1u);
}
