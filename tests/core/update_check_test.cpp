// The version comparison and the release-feed check: what a feed's answer offers, and the check
// against a real feed on 127.0.0.1 (404, server errors, bad answers, a dead or silent server).
#include <gtest/gtest.h>

#include <QTcpServer>

#include "support/feed_server.h"
#include "update/update_service.h"
#include "util/app_error.h"

namespace {

TEST(UpdateVersion, TagsNewerThanTheRunningVersion) {
  const struct {
    const char* tag;
    bool newer;
  } cases[] = {
      {"v1.3.13", true},     {"1.4", true},         {"2.0.0+5", true},    {"1.3.12.1", true},
      {"V1.3.13-rc1", true}, {"  v1.3.13  ", true}, {"1.3.12", false},    {"v1.3.12-beta", false},
      {"1.3.9", false},      {"1.3", false},        {"", false},          {"1.3.x", false},
      {"1.10.0", true},      {"vv1.4", false},      {"1.3.12+99", false}, {"1.3.12.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isNewerVersion(c.tag), c.newer) << c.tag;
  // A part that is not a number counts as 0 instead of failing, so 1.3.x ranks as 1.3.0, below the
  // running version.
  EXPECT_EQ(versionNumbers("1.3.x"), (QList<qint64>{1, 3, 0}));
  EXPECT_EQ(versionNumbers("V2.0.0+5"), (QList<qint64>{2, 0, 0}));
}

// --- What a feed's answer offers --------------------------------------------------------------

TEST(ReleaseFeed, OffersTheFirstZipAssetWithItsSignature) {
  // The text file is passed over, the ending is matched in either case, and the first zip wins
  // over other.zip. The signature is the asset named like the package with ".sig" added. The tag
  // loses its spaces and its v on the way to the version.
  const auto info =
      readReleaseFeed(releaseJson(" v1.4.0 ", "修复若干问题",
                                  {{"说明.txt", "http://h/notes.txt", 10},
                                   {"Velquor-1.4.0.ZIP", "http://h/pkg.zip", 3145728},
                                   {"Velquor-1.4.0.ZIP.sig", "http://h/pkg.zip.sig", 64},
                                   {"other.zip", "http://h/other.zip", 5}}));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(*info, (UpdateInfo{"1.4.0", "修复若干问题", "Velquor-1.4.0.ZIP", "http://h/pkg.zip",
                               3145728, "http://h/pkg.zip.sig"}));
}

TEST(ReleaseFeed, MissingValuesTakeTheirDefaults) {
  // No notes, no size, no signature; a size with a fraction is cut to whole bytes.
  auto info = readReleaseFeed(R"({"tag_name":"1.4","assets":[{"name":"a.zip",
      "browser_download_url":"http://h/a.zip","size":null}],"body":null})");
  ASSERT_TRUE(info.has_value());
  // An explicit null in the record is treated like an absent member; a value of the wrong type,
  // such as a size given as text, is an error instead.
  EXPECT_EQ(info->notes, "");
  EXPECT_EQ(info->size, 0);
  EXPECT_EQ(info->signatureUrl, "");
  info = readReleaseFeed(
      R"({"tag_name":"1.4","assets":[{"name":"a.zip","browser_download_url":"u","size":99.9}]})");
  EXPECT_EQ(info->size, 99);
}

TEST(ReleaseFeed, NoUpdateWithoutANewerTagOrAUsablePackage) {
  // None of these is an error: each gives an empty result. The asset's name decides whether it is
  // a package, so an address ending in .zip does not help an asset without a name, and a zip
  // without an address cannot be offered.
  const QByteArray cases[] = {
      releaseJson("v1.3.12", "", {{"a.zip", "http://h/a.zip", 1}}),
      releaseJson("v1.4", "", {}),
      releaseJson("v1.4", "", {{"a.tar.gz", "http://h/a.tgz", 1}, {"", "http://h/x.zip", 1}}),
      releaseJson("v1.4", "", {{"a.zip", "", 1}}),
      R"({"tag_name":"1.4"})",
      // An old tag is not read further: the wrongly typed assets never matter.
      R"({"tag_name":"1.3.12","assets":5})",
  };
  for (const QByteArray& body : cases)
    EXPECT_FALSE(readReleaseFeed(body).has_value()) << body.data();
}

TEST(ReleaseFeed, WrongTypesAndBadTextFailWithAChineseMessage) {
  // Only the beginning of each message is fixed here, since more detail may follow it. The byte
  // 0xFF never occurs in valid UTF-8, so that row has to fail on the encoding, before the JSON is
  // judged.
  const struct {
    QByteArray body;
    const char* says;
  } cases[] = {
      {"[]", "更新信息有误：内容应为一个对象"},
      {R"({"tag_name":1.4})", "更新信息有误：“tag_name”应为文本"},
      {R"({"tag_name":"1.4","body":true})", "更新信息有误：“body”应为文本"},
      {R"({"tag_name":"1.4","assets":{}})", "更新信息有误：“assets”应为数组"},
      {R"({"tag_name":"1.4","assets":["a.zip"]})", "更新信息有误：“assets”的元素应为对象"},
      {R"({"tag_name":"1.4","assets":[{"name":"a.zip","size":"12"}]})",
       "更新信息有误：“assets”的“size”应为数值"},
      {"{\"tag_name\":\"1.4\xff\"}", "更新信息有误：不是有效的 UTF-8 文本"},
      {"{\"tag_name\":", "更新信息有误：不是有效的 JSON"},
  };
  for (const auto& c : cases) {
    // The try sits inside the loop so that one row's exception does not end the others. An
    // exception of another type is not caught and fails the test.
    try {
      (void)readReleaseFeed(c.body);
      ADD_FAILURE() << "accepted " << c.body.data();
    } catch (const AppError& e) {
      EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.says))) << e.message().toStdString();
    }
  }
}

// --- The check against a real feed ------------------------------------------------------------

class UpdateCheck : public ::testing::Test {
 protected:
  const QString latest = "/api/v1/repos/admin/Velquor/releases/latest";

  struct Outcome {
    bool done = false;
    std::optional<UpdateInfo> info;
    std::optional<UpdateFailure> failure;
  };
  // Runs one check to its end and returns what the callback got. The hand-driven clock is not
  // moved here, so the outcome comes from the network traffic and not from a time limit.
  Outcome run(const QUrl& root) {
    Outcome out;
    UpdateService::check(
        [&out](std::optional<UpdateInfo> info, std::optional<UpdateFailure> failure) {
          out = {true, std::move(info), std::move(failure)};
        },
        clock, root);
    // The callback must come later, from the event loop, so a caller can finish its own setup
    // after check() returns.
    EXPECT_FALSE(out.done) << "answered from inside the call";
    EXPECT_TRUE(settle([&] { return out.done; }));
    return out;
  }

  // The fixture is built anew for each test, so the list of requests starts empty and no prepared
  // answer carries over.
  FeedServer feed;
  ManualScheduler clock;
};

TEST_F(UpdateCheck, AsksThePathOfTheLatestReleaseAndOffersIt) {
  feed.answer(latest, {200, releaseJson("v1.3.13", "说明", {{"v.zip", feed.url("/v.zip"), 42}})});
  const Outcome out = run(feed.root());
  EXPECT_FALSE(out.failure.has_value());
  ASSERT_TRUE(out.info.has_value());
  EXPECT_EQ(out.info->version, "1.3.13");
  EXPECT_EQ(out.info->url, feed.url("/v.zip"));
  // Comparing the whole list also proves that the check sends exactly one request.
  EXPECT_EQ(feed.requests, QStringList{latest});
  EXPECT_EQ(latestReleaseUrl(QUrl("http://feed:30000")).toString(),
            "http://feed:30000/api/v1/repos/admin/Velquor/releases/latest");
  EXPECT_EQ(releaseFeedRoot().port(), 30000);
}

TEST_F(UpdateCheck, AnswersOtherThanAReleaseGiveNothingOrAFailure) {
  // A 404 counts as having no release to offer, while other error statuses are failures. The last
  // row shows the order of the tests: a body that is not UTF-8 is reported as such even though the
  // status is 500.
  const struct {
    FeedServer::Answer answer;
    const char* failure;  // nullptr: no update and no failure
  } cases[] = {
      {{404, "<html>not here</html>"}, nullptr},
      {{200, releaseJson("1.3.12", "", {{"a.zip", "http://h/a.zip", 1}})}, nullptr},
      {{500, "boom"}, "服务器返回 500"},
      {{403, "denied"}, "服务器返回 403"},
      {{200, "not json"}, "更新信息有误：不是有效的 JSON"},
      {{500, "\xff\xfe"}, "更新信息不是有效的 UTF-8 文本"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.status);
    feed.answer(latest, c.answer);
    const Outcome out = run(feed.root());
    EXPECT_FALSE(out.info.has_value());
    // Stops on a mismatch, because the text is read below whenever the row expects a failure.
    ASSERT_EQ(out.failure.has_value(), c.failure != nullptr);
    if (c.failure) {
      EXPECT_TRUE(out.failure->text.startsWith(QString::fromUtf8(c.failure)))
          << out.failure->text.toStdString();
    }
  }
}

// A release record whose transfer broke off is the network's failure, passed on in the network
// layer's words, never a bad record: what arrived is not read as the feed.
TEST_F(UpdateCheck, AnAnswerThatBreaksOffPassesTheNetworkLayersFailure) {
  const QByteArray body =
      releaseJson("v1.3.13", QString(2000, QChar(u'说')), {{"v.zip", feed.url("/v.zip"), 42}});
  // Cuts before the first byte, after it, halfway and just before the end. Each leaves text that
  // is not valid JSON, so if it were read as a feed, the message checked for below would appear.
  for (const qint64 cut : {qint64(0), qint64(1), body.size() / 2, body.size() - 1}) {
    SCOPED_TRACE(cut);
    FeedServer::Answer broken{200, body};
    broken.breakAfter = cut;
    feed.answer(latest, broken);
    const Outcome out = run(feed.root());
    EXPECT_FALSE(out.info.has_value());
    ASSERT_TRUE(out.failure.has_value());
    EXPECT_FALSE(out.failure->text.contains("更新信息有误")) << out.failure->text.toStdString();
    EXPECT_FALSE(out.failure->text.startsWith("Exception: ")) << out.failure->text.toStdString();
    // The wording belongs to the network layer, so only one telling word is looked for, in either
    // case.
    EXPECT_TRUE(out.failure->text.contains("closed", Qt::CaseInsensitive))
        << out.failure->text.toStdString();
  }
}

// The check runs by itself after every start: a feed that sends more than a release record can
// hold is stopped at 1 MB, whether it states its length or not.
TEST_F(UpdateCheck, AnAnswerOfMoreThanOneMegabyteIsRefused) {
  const QByteArray huge = releaseJson("v1.3.13", QString(3 * 1024 * 1024, QChar('x')),
                                      {{"v.zip", feed.url("/v.zip"), 42}});
  // Without a stated length, only counting the bytes as they arrive can reveal that the answer is
  // too long, so both ways are tried.
  for (const bool statesLength : {true, false}) {
    SCOPED_TRACE(statesLength);
    feed.answer(latest, {200, huge, statesLength});
    const Outcome out = run(feed.root());
    EXPECT_FALSE(out.info.has_value());
    ASSERT_TRUE(out.failure.has_value());
    EXPECT_TRUE(out.failure->text.endsWith("更新信息有误：内容超过 1024 KB，已停止接收"))
        << out.failure->text.toStdString();
  }
  // Just under the limit is still read.
  const QByteArray fits = releaseJson("v1.3.13", QString(1000 * 1000, QChar('x')),
                                      {{"v.zip", feed.url("/v.zip"), 42}});
  // Guards the test's own premise: 1,000,000 characters of notes leave about 48 KB below the 1024
  // KB limit for the rest of the record.
  ASSERT_LT(fits.size(), UpdateService::kFeedLimit);
  feed.answer(latest, {200, fits, false});
  EXPECT_TRUE(run(feed.root()).info.has_value());
}

TEST_F(UpdateCheck, ARefusedConnectionPassesTheNetworkLayersText) {
  // Listening on port 0 lets the system pick a free port, and closing the server leaves that port
  // with no listener, so a connection is refused at once.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  // Has to be read before close(), since a server that is not listening reports port 0.
  const quint16 port = closed.serverPort();
  closed.close();
  const Outcome out = run(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
  ASSERT_TRUE(out.failure.has_value());
  // The network layer's own words, with no type name of ours before them.
  EXPECT_TRUE(out.failure->text.contains("refused", Qt::CaseInsensitive))
      << out.failure->text.toStdString();
  EXPECT_FALSE(out.failure->text.startsWith("Exception"));
}

TEST_F(UpdateCheck, AFeedThatNeverAnswersEndsTheCheckInsteadOfHanging) {
  feed.answer(latest, {.silent = true});
  bool done = false;
  std::optional<UpdateFailure> failure;
  // Calls the check directly instead of through run(), because the clock has to be moved while the
  // check is still waiting.
  UpdateService::check(
      [&](std::optional<UpdateInfo>, std::optional<UpdateFailure> f) {
        done = true;
        failure = f;
      },
      clock, feed.root());
  ASSERT_TRUE(settle([&] { return !feed.requests.isEmpty(); }));
  settle([] { return false; }, 50);  // the request reaches the server; nothing comes back
  // One second short of the limit the check must still be waiting; the next second completes the
  // 30.
  clock.advance(29000);
  EXPECT_FALSE(done);
  clock.advance(1000);
  // No event loop turn is needed in between: the time limit reports from within advance().
  ASSERT_TRUE(done);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->text, "检查更新超时（30 秒无响应），请检查网络后重试");
}

}  // namespace
