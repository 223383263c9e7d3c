// One HTTP/1.1 request and its response over a connection of its own, with every byte of the
// answer passing through this code: at most one slice of the body is handed over per turn of the
// event loop, and none is read while the owner has paused, so whatever a server sends is held in
// no buffer larger than a slice.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

class QTcpSocket;

struct HttpRequest {
  QByteArray method = "GET";
  QUrl url;  // http or https
  // Sent after Host; Content-Length (with a body) and "Connection: close" are added.
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // A GET answered with 301, 302, 303, 307 or 308 and a Location goes there, this many times at
  // most, and never from https to http. 0: a redirect is an answer like any other.
  int maxRedirects = 0;
  // Certificates trusted besides the system's (a test server's own).
  QList<QSslCertificate> trustedCertificates;
};

struct HttpHead {
  int status = 0;
  QList<std::pair<QByteArray, QByteArray>> headers;  // names lower-case, values trimmed
  qint64 contentLength = -1;                         // -1: the answer states none

  // The first value of a header, "" when there is none.
  QByteArray header(const QByteArray& lowerName) const;
};

struct HttpFailure {
  enum class Kind {
    network,    // no connection, TLS refused, the connection broke before the answer began
    protocol,   // what came is no HTTP answer we can read (the text says what)
    truncated,  // the connection closed before the body it announced was complete
  };
  Kind kind;
  QString text;  // the socket layer's own words for network failures, Chinese for ours
};

class HttpExchange : public QObject {
 public:
  // The most of the body handed over at once, and the most read from the connection ahead of it.
  static constexpr qint64 kSlice = 64 * 1024;
  // Status line and header fields together; likewise the trailer of a chunked body.
  static constexpr qint64 kHeadLimit = 64 * 1024;
  static constexpr int kMaxHeaderFields = 256;
  static constexpr int kChunkLineLimit = 1024;

  // Every handler runs on the event loop and may abort or delete the exchange. After `end` or
  // `failed` (each at most once, and never both) and after abort(), nothing more is called.
  struct Handlers {
    std::function<void()> connected;  // the connection (with TLS) is up; the request goes out
    std::function<void()> activity;   // bytes of the answer arrived, head or body
    std::function<void(const HttpHead&)> head;
    std::function<void(QByteArrayView)> body;  // at most kSlice bytes, once per turn at most
    std::function<void()> end;                 // the body is complete
    std::function<void(const HttpFailure&)> failed;
  };

  HttpExchange(HttpRequest request, Handlers handlers, QObject* parent = nullptr);
  ~HttpExchange() override;

  // Connects and sends; the outcome comes from the event loop, never from inside this call.
  void start();
  // While paused nothing is read from the connection: the socket's small buffer fills and the
  // server is held back by the connection itself.
  void pause();
  void resume();
  // Closes the connection at once; no handler runs afterwards.
  void abort();

  // Bytes read from the connection so far, heads included.
  qint64 received() const { return received_; }
  // The most body bytes handed over in one turn.
  qint64 largestSlice() const { return largestSlice_; }

 private:
  enum class Stage { connecting, head, body, done };
  enum class Framing { none, length, chunked, close };
  enum class Chunk { size, data, dataEnd, trailer };

  void connectTo(const QUrl& url);
  void sendRequest();
  void schedule();
  void pump();
  // Each returns false once the exchange has ended (or was deleted) inside a handler.
  bool readHead();
  bool redirect(const HttpHead& head);
  bool decodeBody(QByteArray& out);
  void complete();
  void fail(HttpFailure::Kind kind, const QString& text);
  void protocolError(const QString& text) { fail(HttpFailure::Kind::protocol, text); }
  void dropSocket();

  HttpRequest request_;
  Handlers handlers_;
  QUrl url_;  // where the request goes now, after any redirects
  int redirects_ = 0;
  QTcpSocket* socket_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  Stage stage_ = Stage::connecting;
  Framing framing_ = Framing::none;
  Chunk chunk_ = Chunk::size;
  qint64 left_ = 0;  // of the stated length, or of the current chunk
  qint64 trailerBytes_ = 0;
  QByteArray raw_;   // read from the connection, not yet taken apart
  bool eof_ = false;  // the other end has closed
  bool paused_ = false;
  bool scheduled_ = false;
  bool ended_ = false;
  qint64 received_ = 0;
  qint64 largestSlice_ = 0;
};
