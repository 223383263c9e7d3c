// The package download from a real server on 127.0.0.1, timed on the hand-driven clock: the
// 320 KiB/s throttle, progress with and without a stated length, cancelling, server errors, a
// transfer that stalls or breaks off, and addresses that are not followed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/feed_server.h"
#include "update/update_service.h"

namespace {

class UpdateDownload : public ::testing::Test {
 protected:
  struct Run {
    bool done = false;
    std::optional<UpdateFailure> failure;
    QList<std::pair<double, qint64>> progress;
    int polls = 0;
    bool cancel = false;
  };

  // Starts the download of `path` into dest; the test drives it.
  std::shared_ptr<Run> start(const QString& path, const QString& into = "pkg/update.zip") {
    auto run = std::make_shared<Run>();
    UpdateService::download(
        feed.url(path), dir.filePath(into),
        [run](double f, qint64 r) {
          run->progress.append({f, r});
        },
        [run] {
          ++run->polls;
          return run->cancel;
        },
        [run](std::optional<UpdateFailure> f) {
          run->done = true;
          run->failure = std::move(f);
        },
        clock);
    return run;
  }

  static QByteArray bytes(qint64 n) {
    QByteArray b(n, '\0');
    for (qint64 i = 0; i < n; ++i) b[i] = char((i * 131) % 251);
    return b;
  }

  // Whether the throttle waits now: a one-shot timer due within a second (the time limits are 8 s
  // and more).
  bool pausing() const {
    for (const auto& t : clock.live())
      if (t->once && clock.now().msecsTo(t->due) <= 1000) return true;
    return false;
  }

  QByteArray written(const QString& into = "pkg/update.zip") const {
    QFile f(dir.filePath(into));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  FeedServer feed;
  ManualScheduler clock;
};

TEST_F(UpdateDownload, ThreeMebibytesTakeNinePointSixSecondsAtTheLimit) {
  const QByteArray package = bytes(3 * 1024 * 1024);
  feed.answer("/pkg.zip", {200, package});
  const QDateTime began = clock.now();
  auto run = start("/pkg.zip");
  ASSERT_TRUE(drive(
      clock, [&] { return run->done; }, 60000));
  EXPECT_FALSE(run->failure.has_value()) << run->failure->text.toStdString();
  EXPECT_EQ(written(), package);
  // The link is fast, so the whole time is the throttle's: 3 MiB at 320 KiB/s.
  EXPECT_NEAR(began.msecsTo(clock.now()), 9600, 5);
  ASSERT_FALSE(run->progress.isEmpty());
  EXPECT_GT(run->progress.size(), 10);  // chunk by chunk, never the whole at once
  EXPECT_EQ(run->progress.last(), (std::pair<double, qint64>{1.0, package.size()}));
  EXPECT_EQ(run->polls, run->progress.size());
  for (qsizetype i = 1; i < run->progress.size(); ++i)
    EXPECT_GT(run->progress[i].second, run->progress[i - 1].second);
}

TEST_F(UpdateDownload, AResponseWithoutALengthReportsMinusOneWhileBytesGrow) {
  const QByteArray package = bytes(400 * 1024);
  feed.answer("/pkg.zip", {200, package, false});
  auto run = start("/pkg.zip");
  ASSERT_TRUE(drive(clock, [&] { return run->done; }));
  EXPECT_FALSE(run->failure.has_value());
  EXPECT_EQ(written(), package);
  ASSERT_FALSE(run->progress.isEmpty());
  for (const auto& [fraction, received] : run->progress) EXPECT_EQ(fraction, -1.0);
  EXPECT_EQ(run->progress.last().second, package.size());
}

TEST_F(UpdateDownload, CancellingDuringAPauseStopsAtTheNextChunkAfterIt) {
  feed.answer("/pkg.zip", {200, bytes(2 * 1024 * 1024)});
  auto run = start("/pkg.zip");
  ASSERT_TRUE(drive(clock, [&] { return run->progress.size() >= 2 && pausing(); }));
  const int polls = run->polls;
  run->cancel = true;
  ASSERT_TRUE(drive(clock, [&] { return run->done; }));
  ASSERT_TRUE(run->failure.has_value());
  EXPECT_TRUE(run->failure->cancelled);
  EXPECT_EQ(run->failure->text, "已取消");
  // The chunk before the pause still counts; the one after it is looked at and not written.
  EXPECT_EQ(run->polls, polls + 1);
  EXPECT_EQ(run->progress.size(), polls);
  EXPECT_EQ(written().size(), run->progress.last().second);  // the partial file stays
}

TEST_F(UpdateDownload, ServerErrorsFailBeforeAnythingIsWritten) {
  feed.answer("/gone.zip", {404, "missing"});
  feed.answer("/err.zip", {503, "busy"});
  for (const auto& [path, says] : {std::pair{"/gone.zip", "下载失败：服务器返回 404"},
                                   std::pair{"/err.zip", "下载失败：服务器返回 503"}}) {
    auto run = start(path, QString("x%1.zip").arg(path + 1));
    ASSERT_TRUE(drive(clock, [&] { return run->done; }));
    ASSERT_TRUE(run->failure.has_value());
    EXPECT_EQ(run->failure->text, says);
    EXPECT_FALSE(QFile::exists(dir.filePath(QString("x%1.zip").arg(path + 1))));
  }
}

TEST_F(UpdateDownload, AStalledTransferEndsAfterThirtySecondsWithoutData) {
  feed.answer("/pkg.zip", {200, bytes(100 * 1024), true, 20 * 1024});
  auto run = start("/pkg.zip");
  ASSERT_TRUE(drive(clock, [&] {
    return !run->progress.isEmpty() && run->progress.last().second == 20 * 1024 && !pausing();
  }));
  settle([] { return false; }, 100);  // nothing more is coming
  ASSERT_FALSE(run->done);
  clock.advance(29000);
  EXPECT_FALSE(run->done);
  clock.advance(1000);
  ASSERT_TRUE(run->done);
  ASSERT_TRUE(run->failure.has_value());
  EXPECT_EQ(run->failure->text, "下载超时（30 秒无数据），请检查网络后重试");
  EXPECT_EQ(written().size(), 20 * 1024);  // the partial file stays
}

// A transfer the server breaks off says that the download failed, with the network layer's own
// reason after it: the reason alone ("Connection closed") reads as nothing the user asked for.
TEST_F(UpdateDownload, ABrokenOffTransferIsNoCompletePackage) {
  feed.answer("/pkg.zip", {200, bytes(100 * 1024), true, -1, 30 * 1024});
  auto run = start("/pkg.zip");
  ASSERT_TRUE(drive(clock, [&] { return run->done; }));
  ASSERT_TRUE(run->failure.has_value());
  EXPECT_FALSE(run->failure->cancelled);
  const QString lead = QStringLiteral("下载失败：");
  EXPECT_TRUE(run->failure->text.startsWith(lead)) << run->failure->text.toStdString();
  EXPECT_GT(run->failure->text.size(), lead.size()) << "the network layer's reason follows";
}

TEST_F(UpdateDownload, OnlyHttpAndHttpsAddressesAreFollowed) {
  for (const QString& url : {QString("file:///etc/passwd"), QString("ftp://127.0.0.1/x.zip"),
                             QString("not an address")}) {
    bool done = false;
    std::optional<UpdateFailure> failure;
    UpdateService::download(
        url, dir.filePath("x.zip"), {}, [] { return false; },
        [&](std::optional<UpdateFailure> f) {
          done = true;
          failure = f;
        },
        clock);
    EXPECT_FALSE(done);
    ASSERT_TRUE(settle([&] { return done; }));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->text, "下载地址无效（只接受 http 或 https 地址）：" + url);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.zip")));
  }
}

}  // namespace
