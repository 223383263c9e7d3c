// A release feed for tests: an HTTP server on 127.0.0.1 (a free port) answering each path with
// what the test put there, able to leave out the length, stall, break off or never answer; and
// the helpers that drive the updater's waits on the hand-driven clock while real bytes flow.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "support/manual_scheduler.h"

class FeedServer : public QObject {
 public:
  struct Answer {
    int status = 200;
    QByteArray body;
    bool statesLength = true;  // sends Content-Length
    qint64 stallAfter = -1;    // sends this many body bytes, then nothing, keeping the line open
    qint64 breakAfter = -1;    // sends this many body bytes, then closes the connection
    bool silent = false;       // takes the request and never answers
  };

  FeedServer() {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
    });
    if (!server_.listen(QHostAddress::LocalHost, 0)) qFatal("the test feed cannot listen");
  }
  ~FeedServer() override {
    for (const QPointer<QTcpSocket>& s : sockets_) {
      if (s) s->abort();
    }
  }

  void answer(const QString& path, Answer a) { answers_[path] = std::move(a); }
  QUrl root() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
  }
  QString url(const QString& path) const { return root().toString() + path; }

  // More of the body on the newest connection that is still open (one that stalled).
  void writeMore(const QByteArray& bytes) {
    for (qsizetype i = sockets_.size() - 1; i >= 0; --i) {
      if (sockets_[i] && sockets_[i]->state() == QAbstractSocket::ConnectedState) {
        sockets_[i]->write(bytes);
        sockets_[i]->flush();
        return;
      }
    }
    qWarning("the test feed has no open connection to write to");
  }

  // The paths asked for, in order.
  QStringList requests;

 private:
  void serve(QTcpSocket* socket) {
    sockets_.append(socket);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
      buffer->clear();
      const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
      requests.append(path);
      reply(socket, answers_.value(path, Answer{404, "no such thing"}));
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }

  static void reply(QTcpSocket* socket, const Answer& a) {
    if (a.silent) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " Answer\r\n" +
                      "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    if (a.statesLength) head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    socket->write(head + "\r\n");
    qint64 n = a.body.size();
    if (a.stallAfter >= 0) n = std::min(n, a.stallAfter);
    if (a.breakAfter >= 0) n = std::min(n, a.breakAfter);
    socket->write(a.body.left(n));
    if (a.stallAfter < 0) socket->disconnectFromHost();
  }

  QTcpServer server_;
  QMap<QString, Answer> answers_;
  QList<QPointer<QTcpSocket>> sockets_;
};

// A feed answer: the release with its tag, notes and assets (name, address, size; a size below 0
// is left out).
struct FeedAsset {
  QString name;
  QString url;
  qint64 size = -1;
};
inline QByteArray releaseJson(const QString& tag, const QString& notes,
                              const QList<FeedAsset>& assets) {
  QJsonArray list;
  for (const FeedAsset& a : assets) {
    QJsonObject o{{"name", a.name}, {"browser_download_url", a.url}};
    if (a.size >= 0) o.insert("size", double(a.size));
    list.append(o);
  }
  return QJsonDocument(QJsonObject{{"tag_name", tag}, {"body", notes}, {"assets", list}})
      .toJson(QJsonDocument::Compact);
}

// Lets the event loop run (real sockets, threads, processes) and moves the hand-driven clock on
// to every one-shot timer due within a second, so that the throttle's pauses and short delays pass
// at once while the time limits of 8, 15 and 30 s never fire by themselves. Ends when `done` holds
// or after `wallMs` of real time; returns whether `done` holds.
inline bool drive(ManualScheduler& clock, const std::function<bool()>& done, int wallMs = 20000) {
  const QDeadlineTimer deadline(wallMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents();
    if (done()) break;
    std::shared_ptr<ManualScheduler::Timer> next;
    for (const auto& t : clock.live()) {
      if (t->once && (!next || t->due < next->due)) next = t;
    }
    if (next && clock.now().msecsTo(next->due) <= 1000) {
      clock.advance(std::max<qint64>(0, clock.now().msecsTo(next->due)));
    } else {
      // Waits for the sockets a little, without spinning.
      QEventLoop loop;
      QTimer::singleShot(5, &loop, &QEventLoop::quit);
      loop.exec();
    }
  }
  return true;
}

// Lets the event loop run without moving the clock, until `done` or `wallMs` of real time.
inline bool settle(const std::function<bool()>& done, int wallMs = 10000) {
  const QDeadlineTimer deadline(wallMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}
