// The keep-awake request: counted by its holders on a recording backend, and the real Linux
// inhibitor where this machine has one.
#include "update/keep_awake.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStandardPaths>

#include "support/feed_server.h"

namespace {

// Records every switch; throws on demand, as a failing system call would.
class RecordingKeepAwake : public KeepAwakeBackend {
 public:
  void apply(bool on) override {
    calls.append(on);
    if (failing) throw std::runtime_error("no such service");
  }
  QList<bool> calls;
  bool failing = false;
};

class KeepAwakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KeepAwake::forceOff();
    backend.calls.clear();
  }
  void TearDown() override { KeepAwake::forceOff(); }

  RecordingKeepAwake backend;
  ScopedKeepAwakeBackend scoped{backend};
};

TEST_F(KeepAwakeTest, TheRequestIsOnWhileAnyHolderHoldsIt) {
  KeepAwake::enable();
  KeepAwake::enable();
  KeepAwake::disable();
  EXPECT_EQ(backend.calls, QList<bool>{true});  // the second holder switches nothing
  EXPECT_EQ(KeepAwake::count(), 1);
  KeepAwake::disable();
  EXPECT_EQ(backend.calls, (QList<bool>{true, false}));
  EXPECT_EQ(KeepAwake::count(), 0);
}

TEST_F(KeepAwakeTest, DisableAtZeroSwitchesOffOnceMoreAndStaysAtZero) {
  KeepAwake::disable();
  EXPECT_EQ(KeepAwake::count(), 0);
  EXPECT_EQ(backend.calls, QList<bool>{false});
}

TEST_F(KeepAwakeTest, ForceOffDropsEveryHolderAtOnce) {
  KeepAwake::enable();
  KeepAwake::enable();
  KeepAwake::enable();
  KeepAwake::forceOff();
  EXPECT_EQ(KeepAwake::count(), 0);
  EXPECT_EQ(backend.calls, (QList<bool>{true, false}));
  KeepAwake::disable();
  EXPECT_EQ(KeepAwake::count(), 0);
  // A new holder after that switches it on again.
  KeepAwake::enable();
  EXPECT_EQ(backend.calls, (QList<bool>{true, false, false, true}));
}

TEST_F(KeepAwakeTest, AFailingServiceIsIgnoredAndTheCountStillHolds) {
  backend.failing = true;
  EXPECT_NO_THROW(KeepAwake::enable());
  EXPECT_EQ(KeepAwake::count(), 1);
  EXPECT_NO_THROW(KeepAwake::disable());
  EXPECT_EQ(KeepAwake::count(), 0);
}

TEST(KeepAwakeWindows, DoesNothingWhereKernel32CannotBeBound) {
  // On Windows this switches the real state on and off; elsewhere the library is not there.
  EXPECT_NO_THROW(KeepAwake::_applyWindows(true));
  EXPECT_NO_THROW(KeepAwake::_applyWindows(false));
}

TEST(KeepAwakeLinux, TheInhibitorNeverOutlivesTheRequest) {
  if (QStandardPaths::findExecutable("systemd-inhibit").isEmpty())
    GTEST_SKIP() << "no systemd-inhibit on this machine: the request is a counted no-op";
  InhibitorKeepAwake inhibitor;
  inhibitor.apply(true);
  inhibitor.apply(true);  // a second switch on starts no second lock
  // Without a login manager (a container) systemd-inhibit gives up at once and holds nothing;
  // with one it holds the lock until told to stop.
  settle([&] { return false; }, 200);
  const bool held = inhibitor.active();
  inhibitor.apply(false);
  EXPECT_FALSE(inhibitor.active());
  if (held) {
    inhibitor.apply(true);
    EXPECT_TRUE(inhibitor.active());
  }
  inhibitor.apply(false);
  EXPECT_FALSE(inhibitor.active());
}

}  // namespace
