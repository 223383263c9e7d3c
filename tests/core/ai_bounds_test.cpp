// What a hostile chat-completions server can do to a generation, against a server on a thread of
// its own that keeps sending while the event loop is held up on purpose: an error status with a
// body that never ends (401 and 407 included, over plain http and over TLS), answer or reasoning
// text without end, one line without end, and streams that keep coming without adding a character.
// Each ends with its message while the process grows by no more than 64 MiB.
#include <gtest/gtest.h>

#include "ai/ai_client.h"
#include "support/chat_server.h"
#include "support/flood_server.h"
#include "support/manual_scheduler.h"

namespace {

constexpr qint64 kMemoryBound = qint64(64) << 20;

QByteArray head(int status, const QByteArray& type, bool chunked) {
  return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + type +
         "\r\nWWW-Authenticate: Bearer\r\nProxy-Authenticate: Basic realm=\"p\"\r\n" +
         (chunked ? "Transfer-Encoding: chunked\r\n" : "Connection: close\r\n") + "\r\n";
}

class AiBoundsTest : public ::testing::Test {
 protected:
  struct Run {
    std::optional<AiOutcome> outcome;
    int reports = 0;
    bool ended() const { return outcome.has_value(); }
    QString error() const {
      const auto* e = outcome ? std::get_if<AiException>(&*outcome) : nullptr;
      return e ? e->message() : QStringLiteral("(no error)");
    }
  };

  std::shared_ptr<Run> start(const FloodServer& flood) {
    auto run = std::make_shared<Run>();
    AiEndpoint endpoint{flood.url(), &clock};
    endpoint.trustedCertificates = {FloodServer::certificate()};
    AiClient::generate(
        std::nullopt, std::make_shared<AiCancelToken>(), [run](const AiProgress&) { ++run->reports; },
        QStringLiteral("做一条装配线"), {"sk-test", "deepseek-chat", "high"},
        [run](const AiOutcome& o) { run->outcome = o; }, endpoint);
    return run;
  }

  ManualScheduler clock;
};

// However fast and however long the server sends, the generation ends at the first cap it
// reaches, and what it held on the way is its caps' worth, not the server's.
TEST_F(AiBoundsTest, NoServerGrowsTheProcessPastItsCapsWhateverItSends) {
  const QByteArray page = "<html><body>" + QByteArray(60'000, 'e');
  const QByteArray answer = ChatServer::event(QString(60'000, QChar('x')));
  const QByteArray reasoning = ChatServer::event(QString(), QString(60'000, QChar(u'想')));
  const struct {
    const char* name;
    FloodServer::Script script;
    const char* says;
  } cases[] = {
      {"401 whose page never ends", {head(401, "text/html", false), page}, "接口返回 401：<html>"},
      {"407 in chunks without end", {head(407, "text/html", true), page, true}, "接口返回 407：<html>"},
      {"401 without end over TLS", {head(401, "text/html", true), page, true, 0, -1, true},
       "接口返回 401：<html>"},
      {"500 whose page never ends", {head(500, "text/html", false), page}, "接口返回 500：<html>"},
      {"answer text without end", {head(200, "text/event-stream", true), answer, true},
       "响应格式错误：回答超过"},
      {"reasoning without end", {head(200, "text/event-stream", false), reasoning},
       "响应格式错误：思考内容超过"},
      {"one line without end",
       {head(200, "text/event-stream", false), QByteArray(60'000, 'x')},
       "响应格式错误：单行数据超过"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.script.tls && !QSslSocket::supportsSsl()) continue;
    FloodServer flood(c.script);
    MemoryWatch memory(&flood);
    BusyLoop busy;
    const auto run = start(flood);
    ASSERT_TRUE(waitUntil([&] { return run->ended(); }, 60'000)) << "still running";
    EXPECT_TRUE(run->error().startsWith(QString::fromUtf8(c.says))) << run->error().left(80).toStdString();
    EXPECT_LE(run->error().size(), 220);
    EXPECT_FALSE(flood.stopped.load()) << "the watch had to stop the flood";
    if (kResidentSizeMeaningful) {
      EXPECT_LT(memory.peakGrowth(), kMemoryBound) << memory.peakGrowth();
    }
    EXPECT_TRUE(waitUntil([&] { return flood.closedByPeer.load() == 1; })) << "the connection is closed";
    EXPECT_EQ(flood.requests.load(), 1) << "no second attempt";
  }
}

// Lines that add no text keep nothing alive: empty events at full speed, or a comment every few
// moments, end at the idle limit counted from the last character of text, as silence does.
TEST_F(AiBoundsTest, AStreamThatAddsNoTextEndsAtTheIdleLimit) {
  const struct {
    const char* name;
    FloodServer::Script script;
  } cases[] = {
      {"empty events as fast as they go",
       {head(200, "text/event-stream", true), "data: {\"choices\":[{\"delta\":{}}]}\n\n", true}},
      {"a keep-alive comment every few moments",
       {head(200, "text/event-stream", false), ": keep-alive\n\n", false, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FloodServer flood(c.script);
    MemoryWatch memory(&flood);
    BusyLoop busy;
    const auto run = start(flood);
    ASSERT_TRUE(waitUntil([&] { return flood.sent.load() > 0; }));
    // Eighteen steps of ten seconds, the lines arriving in between, on the last one the limit.
    for (int step = 0; step < 18; ++step) {
      const qint64 before = flood.sent.load();
      waitUntil([&] { return flood.sent.load() > before; }, 2000);
      waitUntil([] { return false; }, 40);
      EXPECT_FALSE(run->ended()) << "ended early, after " << step * 10 << " s: "
                                 << run->error().toStdString();
      clock.advance(step == 17 ? 9'999 : 10'000);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(run->ended());
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return run->ended(); }));
    EXPECT_EQ(run->error(), QStringLiteral("响应超时（180 秒无数据），请检查网络后重试"));
    EXPECT_EQ(run->reports, 0);
    EXPECT_FALSE(flood.stopped.load()) << "the watch had to stop the flood";
    if (kResidentSizeMeaningful) {
      EXPECT_LT(memory.peakGrowth(), kMemoryBound) << memory.peakGrowth();
    }
    EXPECT_TRUE(waitUntil([&] { return flood.closedByPeer.load() == 1; }));
  }
}

}  // namespace
