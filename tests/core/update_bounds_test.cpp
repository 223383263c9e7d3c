// What a hostile release server can do to the check and the download: answer 401 or 407 with a
// body that never ends (from a server on a thread of its own, the event loop held up on purpose),
// trickle a package a byte at a time, or trickle the release record. Each ends within its stated
// time with a Chinese reason while the process grows by no more than 64 MiB.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "support/flood_server.h"
#include "support/feed_server.h"
#include "update/update_service.h"

namespace {

constexpr qint64 kMemoryBound = qint64(64) << 20;

QByteArray head(int status, bool chunked) {
  return "HTTP/1.1 " + QByteArray::number(status) +
         " Status\r\nContent-Type: text/html\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
         "Proxy-Authenticate: Basic realm=\"p\"\r\n" +
         (chunked ? "Transfer-Encoding: chunked\r\n" : "Connection: close\r\n") + "\r\n";
}

struct CheckRun {
  bool done = false;
  std::optional<UpdateInfo> info;
  std::optional<UpdateFailure> failure;
};

std::shared_ptr<CheckRun> check(Scheduler& clock, const QUrl& root) {
  auto run = std::make_shared<CheckRun>();
  UpdateService::check(
      [run](std::optional<UpdateInfo> info, std::optional<UpdateFailure> failure) {
        *run = {true, std::move(info), std::move(failure)};
      },
      clock, root);
  return run;
}

struct DownloadRun {
  bool done = false;
  std::optional<UpdateFailure> failure;
  qint64 received = 0;
};

std::shared_ptr<DownloadRun> download(Scheduler& clock, const QString& url, const QString& dest) {
  auto run = std::make_shared<DownloadRun>();
  UpdateService::download(
      url, dest, [run](double, qint64 received) { run->received = received; },
      [] { return false; },
      [run](std::optional<UpdateFailure> f) {
        run->done = true;
        run->failure = std::move(f);
      },
      clock);
  return run;
}

// A sign-in answer whose body never ends is refused for its status at once, by the check that
// runs by itself after every start and by the download alike.
TEST(UpdateBounds, ASignInAnswerWithoutEndIsRefusedForItsStatus) {
  const QByteArray page = "<html>" + QByteArray(60'000, 'e');
  QTemporaryDir dir;
  for (const int status : {401, 407}) {
    for (const bool chunked : {false, true}) {
      for (const bool isCheck : {true, false}) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(status)
                         .arg(chunked ? "chunked" : "to the close")
                         .arg(isCheck ? "check" : "download")
                         .toStdString());
        ManualScheduler clock;
        FloodServer flood({head(status, chunked), page, chunked});
        MemoryWatch memory(&flood);
        BusyLoop busy;
        QString says;
        if (isCheck) {
          const auto run = check(clock, flood.url());
          ASSERT_TRUE(settle([&] { return run->done; }, 30'000));
          ASSERT_TRUE(run->failure.has_value());
          says = run->failure->text;
          EXPECT_EQ(says, QStringLiteral("服务器返回 %1").arg(status));
        } else {
          const auto run = download(clock, flood.url().toString() + "/v.zip", dir.filePath("v.zip"));
          ASSERT_TRUE(settle([&] { return run->done; }, 30'000));
          ASSERT_TRUE(run->failure.has_value());
          EXPECT_EQ(run->failure->text, QStringLiteral("下载失败：服务器返回 %1").arg(status));
          EXPECT_FALSE(QFile::exists(dir.filePath("v.zip")));
        }
        EXPECT_FALSE(flood.stopped.load()) << "the watch had to stop the flood";
        if (kResidentSizeMeaningful) {
          EXPECT_LT(memory.peakGrowth(), kMemoryBound) << memory.peakGrowth();
        }
        EXPECT_TRUE(settle([&] { return flood.closedByPeer.load() == 1; }));
      }
    }
  }
}

class UpdateTrickle : public ::testing::Test {
 protected:
  // Runs the clock on a second at a time for `seconds`, the event loop turning in between;
  // `each` runs before every step with the seconds gone so far.
  void run(int seconds, const std::function<void(int)>& each, const std::function<bool()>& done) {
    for (int s = 0; s < seconds && !done(); ++s) {
      each(s);
      settle([] { return false; }, 3);
      clock.advance(1000);
    }
  }

  QTemporaryDir dir;
  FeedServer feed;
  ManualScheduler clock;
};

// A byte every 20 seconds never lets the 30-second stall limit see a silence: the download ends
// once a minute has brought less than the minimum rate. A slow link above it goes on.
TEST_F(UpdateTrickle, ADownloadBelowTheMinimumRateForAMinuteEnds) {
  FeedServer::Answer slow{200, QByteArray(3 << 20, 'z')};
  slow.stallAfter = 0;
  feed.answer("/slow.zip", slow);
  const auto trickle = download(clock, feed.url("/slow.zip"), dir.filePath("slow.zip"));
  ASSERT_TRUE(settle([&] { return !feed.requests.isEmpty(); }));
  settle([] { return false; }, 50);
  run(
      59, [&](int s) { if (s % 20 == 19) feed.writeMore("z"); }, [&] { return trickle->done; });
  EXPECT_FALSE(trickle->done) << trickle->failure->text.toStdString();
  EXPECT_EQ(trickle->received, 2);
  clock.advance(1000);
  ASSERT_TRUE(trickle->done);
  ASSERT_TRUE(trickle->failure.has_value());
  EXPECT_EQ(trickle->failure->text,
            QStringLiteral("下载速度过慢（60 秒内平均不到 2 KB/s），已停止下载，请检查网络后重试"));

  // Three kilobytes a second, for three minutes: slow, and still a download.
  FeedServer::Answer steady{200, QByteArray(3 * 1024 * 200, 's')};
  steady.stallAfter = 0;
  feed.answer("/steady.zip", steady);
  const auto link = download(clock, feed.url("/steady.zip"), dir.filePath("steady.zip"));
  ASSERT_TRUE(settle([&] { return feed.requests.size() == 2; }));
  settle([] { return false; }, 50);
  run(
      180, [&](int) { feed.writeMore(QByteArray(3 * 1024, 's')); }, [&] { return link->done; });
  EXPECT_FALSE(link->done) << link->failure->text.toStdString();
  EXPECT_GT(link->received, 3 * 1024 * 170);
}

// A release record is a few kilobytes: one that trickles in (a byte every 20 seconds keeps the
// stall limit from ever seeing a silence) ends the check after a minute, so the update button
// does not wait for it for ever.
TEST_F(UpdateTrickle, ACheckWhoseAnswerTricklesEndsAfterAMinute) {
  FeedServer::Answer slow{200, releaseJson("v1.3.13", "说明", {{"v.zip", feed.url("/v.zip"), 42}})};
  slow.stallAfter = 1;
  feed.answer("/api/v1/repos/admin/Velquor/releases/latest", slow);
  const auto trickle = check(clock, feed.root());
  ASSERT_TRUE(settle([&] { return !feed.requests.isEmpty(); }));
  run(
      59, [&](int s) { if (s % 20 == 19) feed.writeMore("\n"); }, [&] { return trickle->done; });
  EXPECT_FALSE(trickle->done) << trickle->failure->text.toStdString();
  clock.advance(1000);
  ASSERT_TRUE(settle([&] { return trickle->done; }, 1000));
  ASSERT_TRUE(trickle->failure.has_value());
  EXPECT_EQ(trickle->failure->text,
            QStringLiteral("检查更新超时（60 秒内未能收完更新信息），请检查网络后重试"));
}

}  // namespace
