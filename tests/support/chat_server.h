// A chat-completions server of the tests' own on 127.0.0.1: it records every request and answers
// each with the next scripted reply, streamed in the pieces the test chose, then closes or stalls.
// It can also speak TLS with a self-signed certificate, or accept connections and stay silent.
// Shared by the core and the UI tests; everything runs on the test's own thread.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

// Runs the event loop until `done` holds or `ms` of real time have passed (a guard against a
// test that would otherwise hang; nothing waits for time to pass).
inline bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer wall;
  wall.start();
  while (!done()) {
    if (wall.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

class ChatServer : public QObject {
 public:
  enum class Mode { http, tls, silent };

  struct Request {
    QByteArray method;
    QByteArray target;
    QList<std::pair<QByteArray, QByteArray>> headers;  // names in lower case, in the order sent
    QByteArray body;

    QList<QByteArray> headerValues(const QByteArray& name) const {
      QList<QByteArray> values;
      for (const auto& [n, v] : headers)
        if (n == name) values.append(v);
      return values;
    }
    QByteArray header(const QByteArray& name) const {
      const QList<QByteArray> values = headerValues(name);
      return values.isEmpty() ? QByteArray() : values.first();
    }
    nlohmann::ordered_json json() const {
      return nlohmann::ordered_json::parse(body.toStdString(), nullptr, false);
    }
    // The conversation sent: role and content of every message.
    QList<std::pair<QString, QString>> messages() const {
      QList<std::pair<QString, QString>> out;
      const nlohmann::ordered_json j = json();
      if (!j.is_object() || !j.contains("messages")) return out;
      for (const auto& m : j["messages"])
        out.append({QString::fromStdString(m.value("role", "")),
                    QString::fromStdString(m.value("content", ""))});
      return out;
    }
  };

  struct Reply {
    int status = 200;
    QByteArray contentType = "text/event-stream; charset=utf-8";
    QList<QByteArray> pieces;  // written one after the other, the event loop running in between
    bool stall = false;        // keep the connection open after the last piece
  };

  // One "data:" event carrying answer and reasoning text, with its blank line.
  static QByteArray event(const QString& content, const QString& reasoning = QString()) {
    nlohmann::ordered_json delta = nlohmann::ordered_json::object();
    if (!reasoning.isEmpty()) delta["reasoning_content"] = reasoning.toStdString();
    if (!content.isEmpty()) delta["content"] = content.toStdString();
    nlohmann::ordered_json e = {{"id", "x"}, {"choices", {{{"index", 0}, {"delta", delta}}}}};
    return "data: " + QByteArray::fromStdString(e.dump()) + "\n\n";
  }
  static QByteArray doneEvent() { return "data: [DONE]\n\n"; }
  // A whole answer as events of at most `size` characters each, ended by "[DONE]", in one piece.
  static Reply answer(const QString& content, qsizetype size = 40, bool done = true) {
    QByteArray body;
    for (qsizetype i = 0; i < content.size(); i += size) body += event(content.mid(i, size));
    if (done) body += doneEvent();
    return Reply{200, "text/event-stream; charset=utf-8", {body}, false};
  }

  explicit ChatServer(Mode mode = Mode::http) : mode_(mode) {
    if (mode == Mode::tls) {
      auto* tls = new QSslServer(this);
      QSslConfiguration config = QSslConfiguration::defaultConfiguration();
      config.setLocalCertificate(QSslCertificate(readFixture("selfsigned_cert.pem")));
      config.setPrivateKey(QSslKey(readFixture("selfsigned_key.pem"), QSsl::Rsa));
      config.setPeerVerifyMode(QSslSocket::VerifyNone);
      tls->setSslConfiguration(config);
      connect(tls, &QSslServer::startedEncryptionHandshake, this, [this] { ++connections; });
      server_ = tls;
    } else {
      server_ = new QTcpServer(this);
    }
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* s = server_->nextPendingConnection()) accept(s);
    });
    EXPECT_TRUE(server_->listen(QHostAddress::LocalHost)) << "no port on 127.0.0.1";
  }
  ~ChatServer() override {
    for (const QPointer<QTcpSocket>& s : std::as_const(open_))
      if (s) s->abort();
  }

  QUrl url() const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                    .arg(mode_ == Mode::tls ? "https" : "http")
                    .arg(server_->serverPort()));
  }

  // Connections whose other end went away before the server closed them.
  int closedByClient() const { return closedByClient_; }
  // Connections still open.
  int openConnections() const {
    int n = 0;
    for (const QPointer<QTcpSocket>& s : open_)
      if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
  }

  // More of the body on the newest connection, which a stalled reply keeps open.
  void writeMore(const QByteArray& bytes) {
    for (qsizetype i = open_.size() - 1; i >= 0; --i) {
      if (open_[i] && open_[i]->state() == QAbstractSocket::ConnectedState) {
        open_[i]->write(bytes);
        open_[i]->flush();
        return;
      }
    }
    ADD_FAILURE() << "no connection open to write to";
  }

  std::deque<Reply> replies;
  QList<Request> requests;
  int connections = 0;  // TCP connections (TLS: handshakes begun)

 private:
  static QByteArray readFixture(const char* name) {
    QFile f(QStringLiteral(VELQUOR_FIXTURES_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
  }

  static QByteArray reason(int status) {
    switch (status) {
      case 200:
        return "OK";
      case 401:
        return "Unauthorized";
      case 429:
        return "Too Many Requests";
      default:
        return "Error";
    }
  }

  void accept(QTcpSocket* socket) {
    if (mode_ != Mode::tls) ++connections;
    open_.append(socket);
    if (mode_ == Mode::silent) return;
    auto buffer = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    auto closing = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, answered, closing] {
      buffer->append(socket->readAll());
      if (*answered) return;
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      Request r;
      const QList<QByteArray> lines = buffer->left(end).split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      r.method = first.value(0);
      r.target = first.value(1);
      qsizetype length = 0;
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        r.headers.append({name, value});
        if (name == "content-length") length = value.toLongLong();
      }
      if (buffer->size() < end + 4 + length) return;
      r.body = buffer->mid(end + 4, length);
      *answered = true;
      requests.append(r);
      respond(socket, closing);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, closing] {
      if (!*closing) ++closedByClient_;
      socket->deleteLater();
    });
  }

  void respond(QTcpSocket* socket, const std::shared_ptr<bool>& closing) {
    if (replies.empty()) {
      ADD_FAILURE() << "a request the test did not script a reply for";
      replies.push_back(Reply{500, "text/plain", {"no reply scripted"}, false});
    }
    const Reply reply = replies.front();
    replies.pop_front();
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) +
                  "\r\nContent-Type: " + reply.contentType +
                  "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n");
    writePieces(QPointer<QTcpSocket>(socket), reply, 0, closing);
  }

  void writePieces(QPointer<QTcpSocket> socket, Reply reply, qsizetype next,
                   std::shared_ptr<bool> closing) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
    if (next < reply.pieces.size()) {
      socket->write(reply.pieces[next]);
      socket->flush();
      QMetaObject::invokeMethod(
          this,
          [this, socket, reply, next, closing] { writePieces(socket, reply, next + 1, closing); },
          Qt::QueuedConnection);
      return;
    }
    if (reply.stall) return;
    *closing = true;
    socket->disconnectFromHost();
  }

  Mode mode_;
  QTcpServer* server_ = nullptr;
  QList<QPointer<QTcpSocket>> open_;
  int closedByClient_ = 0;
};
