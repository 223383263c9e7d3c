// A hostile server of the tests' own on 127.0.0.1, running on a thread of its own so that it keeps
// sending while the program's event loop is busy: one head, then one piece again and again (as a
// chunk each, if asked), as fast as the connection takes it or one piece per pause, for ever or up
// to a number of bytes. It never buffers more than a little ahead of the connection, so what the
// process holds beyond that is the program's. With the memory watch below, a test sees the
// process's resident size while it runs and stops the flood before a fault can exhaust the machine.
// Shared by the core and the UI tests and the network benchmark.
#pragma once

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// The process's resident size in bytes.
inline qint64 residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.value(1).toLongLong() * 4096;
}

// Address and leak checks keep freed memory aside for a while and add their own: there the
// resident size says nothing of what the program holds, and only the exact counters count.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentSizeMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kResidentSizeMeaningful = false;
#else
inline constexpr bool kResidentSizeMeaningful = true;
#endif
#else
inline constexpr bool kResidentSizeMeaningful = true;
#endif

class FloodServer {
 public:
  struct Script {
    QByteArray head;   // "HTTP/1.1 401 Unauthorized\r\n...\r\n\r\n"
    QByteArray piece;  // the body, again and again
    bool chunked = false;
    int pauseMs = 0;      // real time between pieces; 0: as fast as the connection takes them
    qint64 limit = -1;    // body bytes after which the server closes; -1: never
    bool tls = false;     // speaks TLS with the fixtures' certificate for 127.0.0.1
  };

  explicit FloodServer(Script script) : worker_(new Worker(std::move(script), this)) {
    worker_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(worker_, [w = worker_] { w->listen(); },
                              Qt::BlockingQueuedConnection);
  }
  ~FloodServer() {
    QMetaObject::invokeMethod(worker_, [w = worker_] { delete w; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }

  QUrl url() const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? "https" : "http").arg(port_));
  }
  // Stops sending and closes every connection (from any thread).
  void stop() { stopped.store(true); }

  // The fixtures' certificate, for a client that is to trust this server.
  static QSslCertificate certificate() {
    return QSslCertificate(readFixture("selfsigned_cert.pem"));
  }

  std::atomic<qint64> sent{0};       // body bytes written
  std::atomic<int> requests{0};      // requests read whole
  std::atomic<int> closedByPeer{0};  // connections the other end closed
  std::atomic<bool> stopped{false};

 private:
  static QByteArray readFixture(const char* name) {
    QFile f(QStringLiteral(VELQUOR_FIXTURES_DIR "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  class Worker : public QObject {
   public:
    Worker(Script script, FloodServer* owner) : script_(std::move(script)), owner_(owner) {}

    void listen() {
      if (script_.tls) {
        auto* tls = new QSslServer(this);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate());
        config.setPrivateKey(QSslKey(readFixture("selfsigned_key.pem"), QSsl::Rsa));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->setSslConfiguration(config);
        server_ = tls;
      } else {
        server_ = new QTcpServer(this);
      }
      connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* s = server_->nextPendingConnection()) serve(s);
      });
      if (!server_->listen(QHostAddress::LocalHost)) qFatal("the flood server cannot listen");
      owner_->port_ = server_->serverPort();
      owner_->tls_ = script_.tls;
      auto* watch = new QTimer(this);
      connect(watch, &QTimer::timeout, this, [this] {
        if (!owner_->stopped.load()) return;
        for (const QPointer<QTcpSocket>& s : std::as_const(sockets_))
          if (s) s->abort();
      });
      watch->start(5);
    }

   private:
    static qint64 backlog(QTcpSocket* s) {
      qint64 n = s->bytesToWrite();
      if (auto* tls = qobject_cast<QSslSocket*>(s)) n += tls->encryptedBytesToWrite();
      return n;
    }

    void serve(QTcpSocket* socket) {
      sockets_.append(socket);
      auto request = std::make_shared<QByteArray>();
      auto answering = std::make_shared<bool>(false);
      auto closing = std::make_shared<bool>(false);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket, request, answering] {
        request->append(socket->readAll());
        if (*answering) return;
        const qsizetype end = request->indexOf("\r\n\r\n");
        if (end < 0) return;
        qint64 length = 0;
        for (const QByteArray& line : request->left(end).split('\n')) {
          if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        }
        if (request->size() < end + 4 + length) return;
        *answering = true;
        owner_->requests.fetch_add(1);
        socket->write(script_.head);
        next(QPointer<QTcpSocket>(socket));
      });
      connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        if (script_.pauseMs == 0) next(QPointer<QTcpSocket>(socket));
      });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket, closing] {
        if (!*closing) owner_->closedByPeer.fetch_add(1);
        socket->deleteLater();
      });
      closing_[socket] = closing;
    }

    // Writes pieces while the connection keeps up with them, or one per pause.
    void next(QPointer<QTcpSocket> socket) {
      if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
      if (owner_->stopped.load()) return;
      const auto one = [&] {
        QByteArray piece = script_.piece;
        if (script_.limit >= 0) piece.truncate(std::max<qint64>(0, script_.limit - written_));
        if (piece.isEmpty()) {
          if (script_.chunked) socket->write("0\r\n\r\n");
          *closing_[socket.data()] = true;
          socket->disconnectFromHost();
          return false;
        }
        written_ += piece.size();
        owner_->sent.fetch_add(piece.size());
        if (script_.chunked) {
          socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        } else {
          socket->write(piece);
        }
        return true;
      };
      if (script_.pauseMs > 0) {
        if (one())
          QTimer::singleShot(script_.pauseMs, this, [this, socket] { next(socket); });
        return;
      }
      while (backlog(socket) < 256 * 1024)
        if (!one()) return;
    }

    Script script_;
    FloodServer* owner_;
    QTcpServer* server_ = nullptr;
    QList<QPointer<QTcpSocket>> sockets_;
    QHash<QTcpSocket*, std::shared_ptr<bool>> closing_;
    qint64 written_ = 0;
  };

  QThread thread_;
  Worker* worker_;
  std::atomic<quint16> port_{0};
  std::atomic<bool> tls_{false};
};

// Samples the resident size on a thread of its own (the event loop may be the one held up) from
// its construction on; past `hardLimit` above the start it stops the flood, so that a fault is
// reported as a figure instead of exhausting the machine.
class MemoryWatch {
 public:
  explicit MemoryWatch(FloodServer* flood = nullptr, qint64 hardLimit = qint64(512) << 20)
      : base_(residentBytes()), peak_(base_) {
    thread_ = std::thread([this, flood, hardLimit] {
      while (!done_.load()) {
        const qint64 now = residentBytes();
        if (now > peak_.load()) peak_.store(now);
        if (flood && now - base_ > hardLimit) flood->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~MemoryWatch() {
    done_.store(true);
    thread_.join();
  }
  // The most the resident size rose above its level at the start.
  qint64 peakGrowth() const { return std::max<qint64>(0, peak_.load() - base_); }

 private:
  const qint64 base_;
  std::atomic<qint64> peak_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Holds the event loop up on purpose, as painting a large frame does: every `everyMs` of real
// time the loop is kept busy for `busyMs`.
class BusyLoop {
 public:
  BusyLoop(int everyMs = 20, int busyMs = 15) {
    timer_.setInterval(everyMs);
    QObject::connect(&timer_, &QTimer::timeout, [busyMs] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyMs);
      while (std::chrono::steady_clock::now() < until) {
      }
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};
