// Painting a frame in strips on several threads gives the picture of one painter over the whole
// image, also at a device pixel ratio and with the strips sharing the arrows' work, and a failure
// inside a strip reaches the caller. What the strips share is made before they start; work
// shared out never runs on Qt's pool nor waits for a thread that has not come. Strips divided
// by what earlier frames cost still paint every row once.
#include "render/raster/strip_paint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "render/bar_painter.h"
#include "render/circular_painter.h"
#include "render/paint_util.h"
#include "render/raster/frame_share.h"
#include "state/critical_path.h"
#include "theme/tokens.h"

namespace {

// The share of pixels of two images of one size that differ by more than 2 in some channel.
double differingShare(const QImage& a, const QImage& b) {
  qint64 differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int d = std::max(
          {std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
           std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
      if (d > 2) ++differing;
    }
  }
  return double(differing) / (double(a.width()) * a.height());
}

// One painter over the whole image, on a thread of its own as the strips are.
void onPoolThread(const std::function<void()>& work) { std::thread(work).join(); }

TEST(StripPaint, StripsGiveThePictureOfOnePainter) {
  Project project = Project::demo();
  const CriticalPath critical = criticalPath(project.actions);
  IdSet selected;
  selected.insert(project.actions.at(0).id);
  struct Case {
    const char* what;
    ViewMode mode;
    QSize logical;
    double ratio;
    int strips;
    // The routes' arcs and the dashed rings are flattened from the part of each that a strip can
    // reach, so their curves are approximated from other starting points and a few edge pixels
    // shade differently; a wrong offset, scale or a missing strip changes far more.
    double allowedShare;
  };
  const Case cases[] = {
      {"bar view, 8 strips", ViewMode::bar, {1280, 720}, 1.0, 8, 0},
      {"circular view, 5 strips of uneven height", ViewMode::circular, {1001, 733}, 1.0, 5, 0.003},
      {"bar view at ratio 2", ViewMode::bar, {640, 400}, 2.0, 6, 0},
      {"bar view at ratio 1.5", ViewMode::bar, {700, 500}, 1.5, 7, 0},
      {"circular view at ratio 1.5", ViewMode::circular, {700, 500}, 1.5, 4, 0.003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    project.viewState.mode = c.mode;
    const QSizeF size(c.logical);
    const auto paint = [&](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      p.translate(15, 30);
      p.scale(0.9, 0.9);
      if (c.mode == ViewMode::bar) {
        BarPainter(project, darkTokens, critical.criticalIds, critical.criticalDeps, selected,
                   {.guideAngle = 123.4})
            .paint(p, size);
      } else {
        CircularPainter(project, darkTokens, critical.criticalIds, critical.criticalDeps, selected,
                        {.guideAngle = 123.4})
            .paint(p, size);
      }
    };
    const QSize pixels = (size * c.ratio).toSize();
    QImage whole(pixels, QImage::Format_ARGB32_Premultiplied);
    whole.setDevicePixelRatio(c.ratio);
    whole.fill(QColor::fromRgba(darkTokens.canvas));
    QImage strips = whole.copy();
    onPoolThread([&] {
      QPainter p(&whole);
      paint(p);
    });
    render::paintInStrips(strips, paint, c.strips);
    EXPECT_LE(differingShare(whole, strips), c.allowedShare);
  }
}

TEST(StripPaint, StripsSharingTheArrowWorkGiveThePictureOfOnePainter) {
  const Project project = Project::demo();
  const CriticalPath critical = criticalPath(project.actions);
  ASSERT_FALSE(critical.criticalDeps.isEmpty());
  const IdSet selected;
  const Action& to = project.actions.at(1);
  ASSERT_FALSE(to.deps.isEmpty());
  const QString chosen = to.deps.front().key();
  const QSizeF size(1200, 700), other(900, 800);

  // A painter of the view for the paint, shared across strips for `size` when asked.
  struct View {
    std::optional<BarPainter> bar;
    std::optional<CircularPainter> circular;
    void paint(QPainter& p, QSizeF at) const {
      p.setRenderHint(QPainter::Antialiasing);
      if (bar) bar->paint(p, at);
      if (circular) circular->paint(p, at);
    }
  };
  const auto make = [&](ViewMode mode, View& view) {
    if (mode == ViewMode::bar) {
      view.bar.emplace(project, darkTokens, critical.criticalIds, critical.criticalDeps, selected,
                       BarDragState{.selectedDep = chosen});
    } else {
      view.circular.emplace(project, darkTokens, critical.criticalIds, critical.criticalDeps,
                            selected, CircularDragState{.selectedDep = chosen});
    }
  };
  for (const ViewMode mode : {ViewMode::bar, ViewMode::circular}) {
    for (const QSizeF at : {size, other}) {
      SCOPED_TRACE(testing::Message()
                   << (mode == ViewMode::bar ? "bar " : "circular ") << at.width());
      QImage whole(size.toSize(), QImage::Format_ARGB32_Premultiplied);
      whole.fill(QColor::fromRgba(darkTokens.canvas));
      QImage strips = whole.copy();
      View one;
      make(mode, one);
      onPoolThread([&] {
        QPainter p(&whole);
        one.paint(p, at);
      });
      View shared;
      make(mode, shared);
      // Shared for one size: painted at another, the strips work it out for themselves.
      if (shared.bar) shared.bar->share(size, &strips);
      if (shared.circular) shared.circular->share(size);
      if (shared.bar) shared.bar->prepare();
      if (shared.circular) shared.circular->prepare();
      render::paintInStrips(strips, [&](QPainter& p) { shared.paint(p, at); }, 6);
      // Arcs are approximated per strip from the part each can reach (see above).
      EXPECT_LE(differingShare(whole, strips), mode == ViewMode::bar ? 0 : 0.003);
    }
  }
}

// What the strips share is made by the thread that paints the frame, stage by stage and once,
// before they start; the strips only read it, and a paint at another size, or before it is made,
// makes its own instead of waiting for it.
TEST(StripPaint, SharedPlansAreMadeOnceBeforeTheStripsAndOnlyReadByThem) {
  struct Plan {
    std::vector<int> made;  // the stages, in the order they were made
  };
  std::atomic<int> makes = 0;
  const auto make = [&](Plan& plan, int stage) {
    ++makes;
    plan.made.push_back(stage);
  };
  render::FrameShare<Plan> share(QSizeF(100, 50));
  // Not made yet: a strip makes its own rather than wait.
  render::StagedPlan<Plan> early(&share, QSizeF(100, 50));
  EXPECT_EQ(early.upTo(0, make).made, std::vector<int>{0});
  EXPECT_FALSE(share.made());
  makes = 0;

  EXPECT_EQ(share.make(make).made, (std::vector<int>{0, 1}));
  EXPECT_EQ(share.make(make).made, (std::vector<int>{0, 1})) << "made once";
  EXPECT_EQ(makes.load(), 2);
  std::vector<std::thread> strips;
  std::atomic<int> sawBoth = 0;
  for (int i = 0; i < 8; ++i) {
    strips.emplace_back([&, i] {
      render::StagedPlan<Plan> staged(&share, QSizeF(100, 50));
      if (staged.upTo(i % 2, make).made == std::vector<int>{0, 1}) ++sawBoth;
    });
  }
  for (std::thread& t : strips) t.join();
  EXPECT_EQ(makes.load(), 2) << "the strips made nothing";
  EXPECT_EQ(sawBoth.load(), 8);

  render::StagedPlan<Plan> elsewhere(&share, QSizeF(120, 50));
  EXPECT_EQ(elsewhere.upTo(1, make).made, (std::vector<int>{0, 1}));
  EXPECT_EQ(elsewhere.upTo(1, make).made, (std::vector<int>{0, 1})) << "made once";
  EXPECT_EQ(makes.load(), 4);
}

// A stage's items are shared out over the painting threads, each worked once, all of them before
// the next stage is made; a chunk that fails still lets the others finish, and its failure
// reaches the maker.
TEST(StripPaint, AStagesItemsAreSharedOutEachOnceAndAFailureReachesTheMaker) {
  constexpr size_t kItems = 5000;  // many chunks
  struct Plan {
    std::vector<int> items;
    bool allBeforeLater = false;
  };
  const auto make = [](Plan& plan, int stage) -> size_t {
    if (stage == 1) {
      plan.allBeforeLater = std::all_of(plan.items.begin(), plan.items.end(),
                                        [n = 0](int v) mutable { return v == ++n; });
      return 0;
    }
    plan.items.assign(kItems, 0);
    return kItems;
  };
  std::vector<std::atomic<int>> worked(kItems);
  const auto spread = [&](Plan& plan, int stage, size_t begin, size_t end) {
    ASSERT_EQ(stage, 0);
    for (size_t i = begin; i < end; ++i) {
      ++worked[i];
      plan.items[i] = static_cast<int>(i) + 1;
    }
  };
  render::FrameShare<Plan> share(QSizeF(100, 50));
  EXPECT_TRUE(share.make(make, spread).allBeforeLater);
  int notOnce = 0;
  for (const std::atomic<int>& w : worked) notOnce += w.load() != 1;
  EXPECT_EQ(notOnce, 0);

  render::FrameShare<Plan> failing(QSizeF(100, 50));
  std::atomic<size_t> workedAfter = 0;
  EXPECT_THROW(failing.make(make,
                            [&](Plan&, int, size_t begin, size_t end) {
                              if (begin == 3 * render::FrameShare<Plan>::kChunk) {
                                throw std::runtime_error("no memory");
                              }
                              workedAfter += end - begin;
                            }),
               std::runtime_error);
  EXPECT_EQ(workedAfter.load(), kItems - render::FrameShare<Plan>::kChunk);
}

// Work shared out never runs on Qt's global pool, and never waits there: a piece whose drawing Qt
// splits over that pool (a turned picture of 96 rows or more) ends even with that pool down to
// one thread, as a machine with one core has it. Shared out on Qt's pool, with the pieces taken
// waiting for one another, this froze.
TEST(StripPaint, SharedWorkNeverRunsOnQtsPoolAndEndsWhateverItsSize) {
  QThreadPool* qt = QThreadPool::globalInstance();
  const int before = qt->maxThreadCount();
  const int threadsBefore = render::paintThreads();
  for (const int qtThreads : {1, QThread::idealThreadCount()}) {
    for (const int ours : {1, 2, 8, 16}) {
      SCOPED_TRACE(testing::Message() << "Qt's pool " << qtThreads << ", ours " << ours);
      qt->setMaxThreadCount(qtThreads);
      render::setPaintThreads(ours);
      QImage label(240, 160, QImage::Format_ARGB32_Premultiplied);
      label.fill(Qt::darkCyan);
      std::atomic<int> onQtsPool = 0, pieces = 0;
      std::mutex threadsLock;
      std::set<std::thread::id> threads;
      render::shareOut(32, 1, [&](size_t begin, size_t end) {
        onQtsPool += qt->contains(QThread::currentThread());
        {
          const std::lock_guard hold(threadsLock);
          threads.insert(std::this_thread::get_id());
        }
        for (size_t i = begin; i < end; ++i) {
          QImage target(400, 400, QImage::Format_ARGB32_Premultiplied);
          target.fill(Qt::white);
          QPainter p(&target);
          p.setRenderHint(QPainter::SmoothPixmapTransform);
          p.translate(200, 200);
          p.rotate(17.0 + double(i));
          p.drawImage(QPointF(-120, -80), label);
          ++pieces;
        }
      });
      EXPECT_EQ(pieces.load(), 32);
      EXPECT_EQ(onQtsPool.load(), 0);
      EXPECT_LE(threads.size(), static_cast<size_t>(ours));
      if (ours == 1) {
        EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()})
            << "one painting thread: the calling one";
      }
    }
  }
  qt->setMaxThreadCount(before);
  render::setPaintThreads(threadsBefore);
}

// A caller whose helpers cannot come, every painting thread busy with other work (an export
// painting), does every piece itself: it never waits for a piece no thread has begun.
TEST(StripPaint, ACallerWhosePoolIsBusyDoesTheWorkItself) {
  const int threadsBefore = render::paintThreads();
  render::setPaintThreads(3);
  std::atomic<bool> release = false;
  std::atomic<int> busy = 0;
  // Another caller's pieces hold the pool's two threads (only this test's own pieces wait).
  std::thread other([&] {
    render::shareOut(3, 1, [&](size_t, size_t) {
      ++busy;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  });
  while (busy < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<int> done = 0;
  const auto mine = std::this_thread::get_id();
  std::atomic<int> elsewhere = 0;
  render::shareOut(20, 1, [&](size_t begin, size_t end) {
    done += static_cast<int>(end - begin);
    elsewhere += std::this_thread::get_id() != mine;
  });
  EXPECT_EQ(done.load(), 20);
  EXPECT_EQ(elsewhere.load(), 0);
  release = true;
  other.join();
  render::setPaintThreads(threadsBefore);
}

// One painting thread paints every strip on the calling thread, and the same pixels as many.
TEST(StripPaint, OnePaintingThreadPaintsOnTheCallerWithTheSamePixels) {
  const int threadsBefore = render::paintThreads();
  Project project = Project::demo();
  project.viewState.mode = ViewMode::circular;
  const CriticalPath critical = criticalPath(project.actions);
  const IdSet selected;
  const QSizeF size(1100, 700);
  const auto frame = [&](int threads, std::set<std::thread::id>& painters) {
    render::setPaintThreads(threads);
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(darkTokens.canvas));
    const CircularPainter painter(project, darkTokens, critical.criticalIds,
                                  critical.criticalDeps, selected);
    painter.share(size);
    painter.shareLabels(QTransform(), image);
    painter.prepare();
    std::mutex lock;
    render::paintInStrips(image, [&](QPainter& p) {
      {
        const std::lock_guard hold(lock);
        painters.insert(std::this_thread::get_id());
      }
      p.setRenderHint(QPainter::Antialiasing);
      painter.paint(p, size);
    });
    return image;
  };
  std::set<std::thread::id> alone, many;
  const QImage one = frame(1, alone);
  const QImage eight = frame(8, many);
  EXPECT_EQ(alone, std::set<std::thread::id>{std::this_thread::get_id()});
  // The arcs are flattened from the part each strip reaches (see above).
  EXPECT_LE(differingShare(one, eight), 0.003);
  render::setPaintThreads(threadsBefore);
}

TEST(StripPaint, EveryRowIsPaintedOnceAndAFailureReachesTheCaller) {
  QImage image(300, 500, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  std::atomic<int> runs = 0;
  // Each strip adds its own translucent white; a row painted twice would come out brighter.
  render::paintInStrips(
      image,
      [&](QPainter& p) {
        ++runs;
        p.fillRect(QRectF(0, 0, 300, 500), QColor(255, 255, 255, 128));
      },
      7);
  EXPECT_EQ(runs.load(), 7);
  const QRgb expected = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y) ASSERT_EQ(image.pixel(150, y), expected) << y;

  EXPECT_THROW(render::paintInStrips(
                   image, [](QPainter&) { throw std::runtime_error("strip failed"); }, 4),
               std::runtime_error);
}

}  // namespace

namespace {

TEST(StripBalance, DividesByWhatTheRowsCost) {
  render::StripBalance balance;
  // Nothing learnt: equal strips.
  EXPECT_EQ(balance.bounds(400, 4, 16), (std::vector<int>{0, 100, 200, 300, 400}));

  // The lower half cost three times the upper: the first of two strips takes the upper half
  // and a third of the lower one.
  balance.learn({0, 200, 400}, {1.0, 3.0});
  const std::vector<int> two = balance.bounds(400, 2, 16);
  ASSERT_EQ(two.size(), 3u);
  EXPECT_NEAR(two[1], 267, 1);
  EXPECT_EQ(two.back(), 400);

  // A cost that lies wholly in the last rows still leaves every strip its least rows, in order.
  render::StripBalance bottom;
  bottom.learn({0, 390, 400}, {1e-9, 5.0});
  const std::vector<int> b = bottom.bounds(400, 8, 16);
  ASSERT_EQ(b.size(), 9u);
  for (size_t i = 1; i < b.size(); ++i) EXPECT_GE(b[i] - b[i - 1], 16) << i;
  EXPECT_EQ(b.back(), 400);

  // What was learnt for one height says nothing of another; times that are not positive numbers
  // teach nothing.
  EXPECT_EQ(balance.bounds(300, 3, 16), (std::vector<int>{0, 100, 200, 300}));
  render::StripBalance untaught;
  untaught.learn({0, 100, 200}, {0.0, 1.0});
  untaught.learn({0, 100, 200}, {std::nan(""), 1.0});
  untaught.learn({0, 100, 200}, {1.0});
  EXPECT_EQ(untaught.bounds(200, 2, 16), (std::vector<int>{0, 100, 200}));
}

TEST(StripBalance, FramesPaintedInStripsLearnWhereTheCostLies) {
  QImage image(200, 480, QImage::Format_ARGB32_Premultiplied);
  render::StripBalance balance;
  std::atomic<int> runs = 0;
  // Only the strips that reach the lowest rows take long, like a view whose lines gather there.
  const auto paint = [&](QPainter& p) {
    ++runs;
    if (render::visibleArea(p).bottom() > 420) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    p.fillRect(QRectF(0, 0, 200, 480), QColor(255, 255, 255, 128));
  };
  for (int frame = 0; frame < 3; ++frame) {
    image.fill(Qt::black);
    render::paintInStrips(image, paint, 4, &balance);
    // Wherever the strips divide, every row is painted once.
    const QRgb expected = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) ASSERT_EQ(image.pixel(100, y), expected) << y;
  }
  EXPECT_EQ(runs.load(), 12);
  const std::vector<int> b = balance.bounds(480, 4, 16);
  ASSERT_EQ(b.size(), 5u);
  // The last strip, which holds the dear rows, has shrunk to few rows; the others share the rest.
  EXPECT_LT(b[4] - b[3], 60);
  EXPECT_GT(b[3], 420);
}


// A lane of hundreds of bars piled on one another lies in a few rows that no division of the
// rows can share out: the strip over it is cut into columns, and the picture stays that of one
// painter, bars, outlines and labels cut anywhere across.
TEST(StripBalance, ADearStripIsCutIntoColumnsThatGiveThePictureOfOnePainter) {
  Project project = Project::demo();
  QList<Action> actions;
  for (int i = 0; i < 600; ++i) {
    Action a;
    a.id = QStringLiteral("A%1").arg(i + 1);
    a.name = QStringLiteral("动作 %1").arg(i + 1);
    a.stationId = project.stations.first().id;
    a.startAngle = i * 0.55;
    a.durationAngle = i % 3 == 0 ? 3 : 17.5;
    a.color = i % 2 == 0 ? 0xFF4CC9F0 : 0xFF7C5CFF;
    actions.append(a);
  }
  project = project.copyWith({.actions = ActionList{actions}});
  project.viewState.mode = ViewMode::bar;
  const CriticalPath critical = criticalPath(project.actions);
  IdSet selected;
  selected.insert(QStringLiteral("A40"));
  for (const double ratio : {1.0, 1.5}) {
    SCOPED_TRACE(ratio);
    const QSizeF size(1000, 600);
    const BarPainter painter(project, darkTokens, critical.criticalIds, critical.criticalDeps,
                             selected);
    const auto paint = [&](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      p.translate(7, 3);
      painter.paint(p, size);
    };
    const QSize pixels = (size * ratio).toSize();
    QImage whole(pixels, QImage::Format_ARGB32_Premultiplied);
    whole.setDevicePixelRatio(ratio);
    whole.fill(QColor::fromRgba(darkTokens.canvas));
    QImage strips = whole.copy();
    onPoolThread([&] {
      QPainter p(&whole);
      paint(p);
    });

    // Nearly all the cost in a few rows of the lane, fewer than two strips' least rows, as a
    // frame over it teaches.
    render::StripBalance balance;
    balance.allowColumns(true);
    const int rows = pixels.height();
    std::vector<int> each(static_cast<size_t>(rows) + 1);
    std::vector<double> costs(static_cast<size_t>(rows), 1e-6);
    for (int y = 0; y <= rows; ++y) each[static_cast<size_t>(y)] = y;
    for (int y = int(220 * ratio); y < int(220 * ratio) + 20; ++y) costs[static_cast<size_t>(y)] = 1e-2;
    balance.learn(each, costs);
    const std::vector<int> bounds = balance.bounds(rows, 6, 16);
    const std::vector<int> columns = balance.columns(bounds, pixels.width());
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_GT(*std::max_element(columns.begin(), columns.end()), 1);
    render::paintInStrips(strips, paint, 6, &balance);
    EXPECT_EQ(differingShare(whole, strips), 0);
    EXPECT_EQ(whole, strips);
  }
  // Unless allowed, or with the cost spread evenly, no strip is cut.
  render::StripBalance even;
  even.learn({0, 100, 200, 300}, {1.0, 1.0, 1.0});
  EXPECT_EQ(even.columns({0, 100, 200, 300}, 900), (std::vector<int>{1, 1, 1}));
  even.allowColumns(true);
  EXPECT_EQ(even.columns({0, 100, 200, 300}, 900), (std::vector<int>{1, 1, 1}));
  render::StripBalance steep;
  steep.learn({0, 100, 200, 300}, {1.0, 20.0, 1.0});
  EXPECT_EQ(steep.columns({0, 100, 200, 300}, 900), (std::vector<int>{1, 1, 1}));
  steep.allowColumns(true);
  const std::vector<int> cut = steep.columns({0, 100, 200, 300}, 900);
  EXPECT_EQ(cut[0], 1);
  EXPECT_EQ(cut[1], 3);  // no more columns than strips
  EXPECT_EQ(cut[2], 1);
}

}  // namespace
