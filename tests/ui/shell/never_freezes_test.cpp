// The program never freezes painting a chart: charts from one action to 20,000, saved in each
// view, opened from the chooser, from the recent list and by recovery, switched between views,
// undone, resized and exported to PNG, each step through the real shell and watched by a clock
// on a thread of its own that ends the run when a step has not returned after 10 seconds (a
// frozen window never would). Done with 1 to 16 painting threads, and with Qt's own pool at one
// thread and at the machine's count.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/raster/strip_paint.h"
#include "shell_fixture.h"
#include "support/user_charts.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/export_commands.h"
#include "ui/shell/home_view.h"

namespace {

// Ends the process when a step runs over its time: the step's own thread is the one that froze,
// so no test code could report it from there.
class Watchdog {
 public:
  // Each step is one frame or one start: the longest, a start on 20,000 actions with one painting
  // thread, took 5 to 6 s at a load of 12 to 15 on 16 cores (the log says it at the end of each run).
  static constexpr auto kLimit = std::chrono::seconds(10);

  Watchdog() : thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      const std::lock_guard hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  template <typename F>
  void step(const std::string& name, F&& f) {
    {
      const std::lock_guard hold(lock_);
      step_ = name;
      since_ = std::chrono::steady_clock::now();
      running_ = true;
    }
    f();
    const std::lock_guard hold(lock_);
    running_ = false;
    const auto took = std::chrono::steady_clock::now() - since_;
    if (took > longest_) {
      longest_ = took;
      longestStep_ = name;
    }
  }

  // The step that took longest, and how long, for the log: the room left under the limit.
  std::string longest() {
    const std::lock_guard hold(lock_);
    return longestStep_ + ": " +
           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(longest_).count()) +
           " ms";
  }

 private:
  void watch() {
    std::unique_lock hold(lock_);
    while (!stop_) {
      wake_.wait_for(hold, std::chrono::milliseconds(100));
      if (running_ && std::chrono::steady_clock::now() - since_ > kLimit) {
        std::fprintf(stderr, "FROZEN: the step \"%s\" has not returned after %lld s\n",
                     step_.c_str(),
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::seconds>(kLimit).count()));
        std::fflush(stderr);
        std::_Exit(3);
      }
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::string step_;
  std::chrono::steady_clock::time_point since_;
  std::chrono::steady_clock::duration longest_{};
  std::string longestStep_;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};

struct Pools {
  int ours;       // the painting threads
  int qtThreads;  // Qt's own pool; 0: the machine's count
};

std::string nameOf(const testing::TestParamInfo<Pools>& info) {
  return "Paint" + std::to_string(info.param.ours) + "QtPool" +
         (info.param.qtThreads == 0 ? std::string("Machine")
                                    : std::to_string(info.param.qtThreads));
}

// Under the sanitizers every step takes many times as long: the charts stay small enough there
// for a step to end well within the watchdog's limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

class NeverFreezes : public ShellTest, public testing::WithParamInterface<Pools> {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    QThreadPool* qt = QThreadPool::globalInstance();
    qtBefore_ = qt->maxThreadCount();
    qt->setMaxThreadCount(GetParam().qtThreads > 0 ? GetParam().qtThreads
                                                   : QThread::idealThreadCount());
    oursBefore_ = render::paintThreads();
    render::setPaintThreads(GetParam().ours);
  }
  void TearDown() override {
    ShellTest::TearDown();
    QThreadPool::globalInstance()->setMaxThreadCount(qtBefore_);
    render::setPaintThreads(oursBefore_);
  }

  // What the window shows now, painted as the screen would be.
  void frame() {
    QCoreApplication::processEvents();
    (void)view->grab();
    QCoreApplication::processEvents();
  }
  QWidget* shellChild(app::LumetraApp& root, const char* name) const {
    return root.shell() ? root.shell()->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
  }
  QAbstractButton* viewButton(app::LumetraApp& root, ViewMode mode) const {
    QWidget* switcher = shellChild(root, "viewSwitcher");
    if (switcher == nullptr) return nullptr;
    for (auto* b : switcher->findChildren<QAbstractButton*>()) {
      if (b->property("view").toInt() == static_cast<int>(mode)) return b;
    }
    return nullptr;
  }

  Watchdog watchdog;

 private:
  int qtBefore_ = 0;
  int oursBefore_ = 0;
};

const ViewMode kViews[] = {ViewMode::bar, ViewMode::circular, ViewMode::flow};
const char* viewName(ViewMode v) {
  return v == ViewMode::bar ? "bar" : v == ViewMode::circular ? "circular" : "flow";
}

TEST_P(NeverFreezes, OpeningSwitchingUndoingResizingAndExportingEveryChart) {
  std::vector<int> counts = {1, 20, 150, 2000, 20000};
  if (kSanitized) counts = {1, 20, 150};
  for (const int count : counts) {
    for (const ViewMode saved : kViews) {
      const std::string what = std::to_string(count) + " actions saved in the " +
                               viewName(saved) + " view";
      SCOPED_TRACE(what);
      const QString file = path(QStringLiteral("chart-%1-%2.seq.json")
                                    .arg(count)
                                    .arg(QString::fromLatin1(viewName(saved))));
      Storage::instance().init();
      Storage::instance().saveProject(file, user_charts::chain(count, saved));

      // From the home screen's chooser.
      app::LumetraApp* root = &start(QSize(1600, 1000));
      watchdog.step(what + ", opened from the chooser", [&] {
        dialogs.documentTypeAnswers = {*moduleById(QStringLiteral("sequence"))};
        dialogs.pickFileAnswers = {file};
        QTest::mouseClick(root->homeView()->findChild<QWidget*>("openDocument"), Qt::LeftButton);
        frame();
      });
      ASSERT_EQ(root->controller().appMode(), AppMode::sequence);
      ASSERT_EQ(root->controller().project().actions.size(), count);
      ASSERT_EQ(root->controller().project().viewState.mode, saved);

      // From the recent list.
      root->controller().goHome();
      frame();
      watchdog.step(what + ", opened from the recent list", [&] {
        root->homeView()->_loadRecent();
        ASSERT_FALSE(root->homeView()->rows().isEmpty());
        QTest::mouseClick(root->homeView()->rows()[0], Qt::LeftButton, Qt::NoModifier,
                          QPoint(60, 20));
        frame();
      });
      ASSERT_EQ(root->controller().project().actions.size(), count);

      // By recovery, at the next start.
      Storage::instance().writeAutosave(user_charts::chain(count, saved), false, file);
      scriptedPrompts.recoveryAnswers = {ui::RecoveryChoice::restoreSnapshot};
      watchdog.step(what + ", restored at the next start", [&] {
        root = &start(QSize(1600, 1000));
        frame();
      });
      ASSERT_EQ(root->controller().appMode(), AppMode::sequence);
      ASSERT_EQ(root->controller().project().actions.size(), count);

      // To each view by its button, then an undo of the last edit and of the view change.
      for (const ViewMode to : kViews) {
        watchdog.step(what + ", switched to the " + viewName(to) + " view", [&] {
          QAbstractButton* button = viewButton(*root, to);
          ASSERT_NE(button, nullptr);
          QTest::mouseClick(button, Qt::LeftButton);
          frame();
        });
        EXPECT_EQ(root->controller().project().viewState.mode, to);
      }
      // Each its own step: a frame of the largest chart on one painting thread takes seconds on a
      // busy machine, and what is watched is that each one ends.
      watchdog.step(what + ", back to the circular view", [&] {
        QTest::mouseClick(viewButton(*root, ViewMode::circular), Qt::LeftButton);
        frame();
      });
      watchdog.step(what + ", an edit in the circular view", [&] {
        root->controller().addAction(90);
        frame();
      });
      EXPECT_EQ(root->controller().project().actions.size(), count + 1);
      watchdog.step(what + ", the edit undone in the circular view", [&] {
        QTest::keyClick(root->shell(), Qt::Key_Z, Qt::ControlModifier);
        frame();
      });
      EXPECT_EQ(root->controller().project().actions.size(), count);

      watchdog.step(what + ", the window made smaller", [&] {
        view->resize(1100, 720);
        root->resize(view->size());
        frame();
      });
      watchdog.step(what + ", the window made larger", [&] {
        view->resize(1920, 1080);
        root->resize(view->size());
        frame();
      });

      // The picture is made off the window's thread: the window answers meanwhile, each turn of
      // its loop watched, however long the picture takes on one painting thread.
      const QString png = path(QStringLiteral("chart-%1.png").arg(count));
      watchdog.step(what + ", exported to PNG", [&] {
        dialogs.exportMenuAnswers = {QStringLiteral("png")};
        dialogs.pickFileAnswers = {png};
        QTest::mouseClick(shellChild(*root, "exportButton"), Qt::LeftButton);
        frame();
      });
      const QDeadlineTimer deadline(std::chrono::minutes(3));
      while (!QFile::exists(png) && !deadline.hasExpired()) {
        watchdog.step(what + ", the window while the PNG is made", [&] {
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
          frame();
        });
      }
      EXPECT_TRUE(QFile::exists(png));
      EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.value(0).text.toStdString();
      root->controller().goHome();
      frame();
    }
  }
  RecordProperty("longest_step", watchdog.longest());
  std::printf("longest step: %s\n", watchdog.longest().c_str());
}

INSTANTIATE_TEST_SUITE_P(Pools, NeverFreezes,
                         testing::Values(Pools{1, 1}, Pools{2, 1}, Pools{8, 1}, Pools{16, 1},
                                         Pools{1, 0}, Pools{2, 0}, Pools{8, 0}, Pools{16, 0}),
                         nameOf);

}  // namespace
