// One HTTP/1.1 exchange against servers of the test's own on 127.0.0.1: bodies in every framing,
// whole and a byte at a time; answers that are no HTTP; bodies cut short; redirects followed only
// where that is safe; and a pause that holds a server back instead of buffering what it sends.
#include "net/http_exchange.h"

#include <gtest/gtest.h>

#include <memory>

#include <QTcpServer>
#include <QTcpSocket>

#include "support/chat_server.h"
#include "support/flood_server.h"

namespace {

// Answers each connection with the next list of raw pieces, the event loop turning between them,
// then closes (or keeps the connection open).
class RawServer : public QObject {
 public:
  struct Answer {
    QList<QByteArray> pieces;
    bool keepOpen = false;
  };
  RawServer() {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) serve(s);
    });
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
  }
  // listen was given no port, so the system picked a free one and it must be asked for here. The
  // path brings its own leading slash.
  QUrl url(const QString& path = QStringLiteral("/")) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
  }
  // Taken from the front, one per request, in the order the requests arrive, whatever the
  // connection. A test queues its answers before it starts the exchange; with none left the reply
  // is a 500.
  std::deque<Answer> answers;
  QList<QByteArray> requests;

 private:
  void serve(QTcpSocket* socket) {
    // The buffer is owned by the readyRead handler, so each connection gathers its request
    // separately and the buffer goes away with that handler.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      // A request may come in several reads; nothing is answered until the blank line that ends
      // its head is in.
      if (!buffer->contains("\r\n\r\n") || buffer->isEmpty()) return;
      requests.append(*buffer);
      buffer->clear();
      const Answer a = answers.empty() ? Answer{{"HTTP/1.1 500 x\r\n\r\n"}} : answers.front();
      if (!answers.empty()) answers.pop_front();
      write(QPointer<QTcpSocket>(socket), a, 0);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
  // Sends one piece per call and queues itself for the next. The QPointer turns null when the
  // client hangs up and the socket is deleted between two turns, which ends the chain.
  void write(QPointer<QTcpSocket> socket, Answer a, qsizetype next) {
    if (!socket) return;
    if (next == a.pieces.size()) {
      // disconnectFromHost still sends what is waiting in the write buffer before it closes, so
      // the last piece is not lost.
      if (!a.keepOpen) socket->disconnectFromHost();
      return;
    }
    socket->write(a.pieces[next]);
    // Flushing and then returning to the event loop lets the pieces leave separately, so the
    // client's parser can meet a cut at each of them; TCP may still join some.
    socket->flush();
    QMetaObject::invokeMethod(
        this, [this, socket, a, next] { write(socket, a, next + 1); }, Qt::QueuedConnection);
  }
  QTcpServer server_;
};

// Filled in by the handlers of one exchange. ended and failure are the two ways it can finish, and
// over() is what the tests wait for; body keeps what arrived even when a failure follows.
struct Outcome {
  std::optional<HttpHead> head;
  QByteArray body;
  bool ended = false;
  std::optional<HttpFailure> failure;
  int connected = 0;
  bool over() const { return ended || failure.has_value(); }
};

// Runs one exchange to its end.
// An exchange and what it reported; the exchange ends with it.
struct Run {
  // The handlers hold shares of the outcome too, so a late call from the exchange still finds it
  // alive.
  std::shared_ptr<Outcome> outcome;
  std::unique_ptr<HttpExchange> exchange;
  Outcome* operator->() const { return outcome.get(); }
};

Run exchange(HttpRequest request) {
  auto o = std::make_shared<Outcome>();
  HttpExchange::Handlers h;
  h.connected = [o] { ++o->connected; };
  h.head = [o](const HttpHead& head) { o->head = head; };
  h.body = [o](QByteArrayView b) { o->body.append(b.data(), b.size()); };
  h.end = [o] { o->ended = true; };
  h.failed = [o](const HttpFailure& f) { o->failure = f; };
  Run run{o, std::make_unique<HttpExchange>(std::move(request), std::move(h))};
  run.exchange->start();
  // Handlers must report from a later turn of the event loop, otherwise the caller would get
  // results before it holds the exchange.
  EXPECT_FALSE(o->over()) << "answered from inside start";
  return run;
}

Run get(const QUrl& url, int maxRedirects = 0) {
  HttpRequest r;
  r.url = url;
  r.maxRedirects = maxRedirects;
  return exchange(r);
}

QList<QByteArray> bytewise(const QByteArray& all) {
  QList<QByteArray> out;
  for (const char c : all) out.append(QByteArray(1, c));
  return out;
}

TEST(HttpExchange, BodiesArriveWholeInEveryFramingAndEveryCut) {
  // 315 bytes in UTF-8, with two traps: the first chunk of 5 bytes cuts the second three-byte
  // character, and the CR LF near the end must not be taken for framing. The second chunk is then
  // 310 bytes, stated as 136 in hex.
  const QByteArray body = "第一行\n" + QByteArray(300, 'b') + "\r\nend";
  const struct {
    const char* name;
    QByteArray answer;
  } cases[] = {
      {"stated length",
       "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body},
      {"chunks with extensions and a trailer",
       QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5;x=1\r\n") + body.left(5) +
           "\r\n" + QByteArray::number(body.size() - 5, 16) + "\r\n" + body.mid(5) +
           "\r\n0\r\nX-Trailer: t\r\n\r\n"},
      {"to the close", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n" + body},
      {"after an interim answer",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\ncontent-length:" +
           QByteArray::number(body.size()) + "\r\n\r\n" + body},
      {"lines ended by LF alone",
       "HTTP/1.1 200 OK\ntransfer-encoding: chunked\n\n" + QByteArray::number(body.size(), 16) +
           "\n" + body + "\n0\n\n"},
  };
  RawServer server;
  for (const auto& c : cases) {
    for (const bool split : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (split ? ", a byte at a time" : ", at once"));
      // The server closes after the last piece, which the answer without a length needs as its
      // end.
      server.answers.push_back({split ? bytewise(c.answer) : QList<QByteArray>{c.answer}, false});
      const auto o = get(server.url());
      ASSERT_TRUE(waitUntil([&] { return o->over(); }));
      ASSERT_FALSE(o->failure) << o->failure->text.toStdString();
      ASSERT_TRUE(o->head);
      EXPECT_EQ(o->head->status, 200);
      EXPECT_EQ(o->body, body);
      EXPECT_EQ(o->connected, 1);
    }
  }
  // No body at all: 204, and a stated length of 0.
  server.answers.push_back({{"HTTP/1.1 204 No Content\r\n\r\n"}, true});
  // The connection stays open here, so the exchange has to end by itself from the status or the
  // length; one that waited for the close would time out.
  server.answers.push_back({{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, true});
  for (int i = 0; i < 2; ++i) {
    const auto o = get(server.url());
    ASSERT_TRUE(waitUntil([&] { return o->over(); }));
    EXPECT_TRUE(o->ended);
    EXPECT_TRUE(o->body.isEmpty());
  }
  // What was sent: the request line, Host, Connection: close, and nothing that was not asked for.
  ASSERT_FALSE(server.requests.isEmpty());
  EXPECT_TRUE(server.requests[0].startsWith("GET / HTTP/1.1\r\nHost: 127.0.0.1:")) << server.requests[0].toStdString();
  EXPECT_TRUE(server.requests[0].endsWith("\r\nConnection: close\r\n\r\n"));
}

TEST(HttpExchange, WhatIsNoHttpAnswerFailsAsAProtocolError) {
  const struct {
    const char* name;
    QByteArray answer;
    const char* says;
  } cases[] = {
      {"no status line", "SSH-2.0-OpenSSH\r\n\r\n", "服务器的回答不是有效的 HTTP 响应"},
      {"a status of two digits", "HTTP/1.1 20 OK\r\n\r\n", "服务器的回答不是有效的 HTTP 响应"},
      {"a blank before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 3\r\n\r\nabc", "响应头格式无效"},
      {"a folded line", "HTTP/1.1 200 OK\r\nX: a\r\n b\r\n\r\n", "响应头格式无效"},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
       "响应头中的 Content-Length 无效"},
      {"a negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "响应头中的 Content-Length 无效"},
      {"a chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       "分块长度无效"},
      {"a chunk without its line end",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXY", "分块数据格式无效"},
      {"a head of 70 KB", "HTTP/1.1 200 OK\r\nX: " + QByteArray(70'000, 'h') + "\r\n\r\n",
       "响应头超过 64 KB"},
      {"a chunk size line of 2 KB",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + QByteArray(2048, 'e'), "分块长度行过长"},
      {"a switch of protocols", "HTTP/1.1 101 Switching Protocols\r\n\r\n", "服务器要求切换协议"},
  };
  RawServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept open so that the bytes alone must cause the failure. The 2 KB size line, for example,
    // has no line end, and the exchange must give up without waiting for one.
    server.answers.push_back({{c.answer}, true});
    const auto o = get(server.url());
    ASSERT_TRUE(waitUntil([&] { return o->over(); }));
    ASSERT_TRUE(o->failure.has_value());
    EXPECT_EQ(o->failure->kind, HttpFailure::Kind::protocol);
    EXPECT_EQ(o->failure->text, QString::fromUtf8(c.says));
  }
  // A header that would end its own line is never sent.
  HttpRequest injected;
  injected.url = server.url();
  // Sent as it stands, the CR LF in the value would make X-Evil a header of its own.
  injected.headers = {{"authorization", "Bearer sk\r\nX-Evil: 1"}};
  const auto o = exchange(injected);
  ASSERT_TRUE(waitUntil([&] { return o->over(); }));
  ASSERT_TRUE(o->failure.has_value());
  EXPECT_EQ(o->failure->text, QStringLiteral("请求头含有换行或空字符"));
  // Zero shows the request was refused before a connection was reported, so no part of it went
  // out.
  EXPECT_EQ(o->connected, 0);
}

TEST(HttpExchange, ABodyCutShortIsTruncatedAndOneReadToTheCloseIsWhole) {
  const struct {
    const char* name;
    QByteArray answer;
    bool whole;
  } cases[] = {
      {"half of a stated length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(50, 'x'),
       false},
      {"inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n64\r\nxxxx", false},
      {"before the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nxxxx\r\n",
       false},
      {"to the close", "HTTP/1.1 200 OK\r\n\r\nxxxx", true},
  };
  RawServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The close is the event under test. Chunk sizes are hex, so the 64 in the second case
    // announces 100 bytes, of which 4 arrive.
    server.answers.push_back({{c.answer}, false});
    const auto o = get(server.url());
    ASSERT_TRUE(waitUntil([&] { return o->over(); }));
    EXPECT_EQ(o->ended, c.whole);
    if (!c.whole) {
      ASSERT_TRUE(o->failure.has_value());
      EXPECT_EQ(o->failure->kind, HttpFailure::Kind::truncated);
      EXPECT_TRUE(o->failure->text.contains("closed")) << o->failure->text.toStdString();
    }
  }
  // Closed before any answer: the network's failure.
  server.answers.push_back({{}, false});
  // With no pieces to send, the server closes right after reading the request. No head has arrived
  // that could promise a body, so the kind is network and not truncated.
  const auto o = get(server.url());
  ASSERT_TRUE(waitUntil([&] { return o->over(); }));
  ASSERT_TRUE(o->failure.has_value());
  EXPECT_EQ(o->failure->kind, HttpFailure::Kind::network);
}

TEST(HttpExchange, RedirectsAreFollowedOnlyWhereAskedAndNeverFromHttpsToHttp) {
  RawServer server;
  const QByteArray moved = "HTTP/1.1 302 Found\r\nLocation: /there?x=1\r\nContent-Length: 0\r\n\r\n";
  // The Location has no scheme or host, so it is resolved against the first address and leads back
  // to this server, which then gives the second answer.
  server.answers.push_back({{moved}, true});
  server.answers.push_back({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, true});
  const auto followed = get(server.url("/here"), 3);
  ASSERT_TRUE(waitUntil([&] { return followed->over(); }));
  ASSERT_TRUE(followed->ended) << followed->failure->text.toStdString();
  EXPECT_EQ(followed->body, "ok");
  ASSERT_EQ(server.requests.size(), 2);
  EXPECT_TRUE(server.requests[1].startsWith("GET /there?x=1 HTTP/1.1\r\n"));

  // Without leave, the redirect is the answer.
  server.answers.push_back({{moved}, true});
  const auto kept = get(server.url("/here"));
  ASSERT_TRUE(waitUntil([&] { return kept->over(); }));
  ASSERT_TRUE(kept->head);
  EXPECT_EQ(kept->head->status, 302);

  // A server that sends it round for ever.
  for (int i = 0; i < 4; ++i) server.answers.push_back({{moved}, true});
  // With a limit of 3, the first request and three followed redirects use up the four answers; the
  // fourth redirect is one too many.
  const auto loop = get(server.url("/here"), 3);
  ASSERT_TRUE(waitUntil([&] { return loop->over(); }));
  ASSERT_TRUE(loop->failure.has_value());
  EXPECT_EQ(loop->failure->text, QStringLiteral("重定向次数过多（超过 3 次）"));

  // Without TLS support in Qt the downgrade can't be tried, and the test ends here with its
  // earlier checks done.
  if (!QSslSocket::supportsSsl()) return;
  FloodServer tls({"HTTP/1.1 301 Moved\r\nLocation: " + server.url("/plain").toEncoded() +
                       "\r\nContent-Length: 0\r\n\r\n",
                   QByteArray(), false, 0, -1, true});
  HttpRequest r;
  r.url = tls.url();
  // Redirects are allowed by count, so the refusal has to come from the change of scheme.
  r.maxRedirects = 3;
  // The test server's own certificate has to be trusted for the handshake to succeed; otherwise
  // the exchange would fail before it saw the redirect.
  r.trustedCertificates = {FloodServer::certificate()};
  const auto down = exchange(r);
  ASSERT_TRUE(waitUntil([&] { return down->over(); }));
  ASSERT_TRUE(down->failure.has_value());
  EXPECT_EQ(down->failure->text, QStringLiteral("不安全的重定向：从 https 转到 http"));
}

// While the owner has paused, nothing is read: the server is held back by the connection, and
// what the process holds is a slice, not what the server could have sent meanwhile. Every body
// slice is at most kSlice, one per turn.
TEST(HttpExchange, APauseHoldsTheServerBackAndNoSliceIsLargerThanItsSize) {
  FloodServer flood({"HTTP/1.1 200 OK\r\n\r\n", QByteArray(100'000, 'f')});
  MemoryWatch memory(&flood);
  HttpRequest r;
  r.url = flood.url();
  const auto o = std::make_shared<Outcome>();
  // The body handler refers to this counter, so it must outlive the exchange; x is declared later
  // and is therefore destroyed first.
  qint64 bodyBytes = 0;
  HttpExchange::Handlers h;
  h.body = [&](QByteArrayView b) { bodyBytes += b.size(); };
  h.failed = [o](const HttpFailure& f) { o->failure = f; };
  auto x = std::make_unique<HttpExchange>(r, h);
  x->start();
  ASSERT_TRUE(waitUntil([&] { return bodyBytes > (8 << 20); }, 20'000));
  x->pause();
  // A condition that stays false turns waitUntil into a plain wait with the event loop running, so
  // what was under way at the pause can settle before the counts are taken.
  waitUntil([] { return false; }, 50);
  const qint64 atPause = flood.sent.load();
  const qint64 readAtPause = bodyBytes;
  waitUntil([] { return false; }, 400);
  EXPECT_EQ(bodyBytes, readAtPause) << "nothing is read while paused";
  // The kernel's buffers on both ends take some megabytes; then the server waits.
  EXPECT_LT(flood.sent.load() - atPause, qint64(32) << 20);
  x->resume();
  ASSERT_TRUE(waitUntil([&] { return bodyBytes > readAtPause + (8 << 20); }, 20'000));
  EXPECT_LE(x->largestSlice(), HttpExchange::kSlice);
  EXPECT_FALSE(o->failure.has_value());
  x.reset();
  EXPECT_TRUE(waitUntil([&] { return flood.closedByPeer.load() == 1; })) << "deleting closes it";
  if (kResidentSizeMeaningful) {
    EXPECT_LT(memory.peakGrowth(), qint64(64) << 20);
  }
}

}  // namespace
