// One HTTP/1.1 exchange over a socket of its own, see http_exchange.h.
//
// Why not QNetworkAccessManager: Qt 6.4.2's HTTP layer keeps the body of a 401 or 407 answer to
// itself (for its own sign-in handling) and reads it whole into memory on its own thread before it
// tells the reply anything: no metaDataChanged, readyRead or downloadProgress arrives, and the read
// buffer size does not apply to it, so a server that answers 401 with an endless body fills the
// memory at the speed of the link and nothing of ours can stop it. Here the status is known as
// soon as the head has arrived and every byte of the body is ours to bound.
#include "net/http_exchange.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>

namespace {

bool isDigits(QByteArrayView s) {
  return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A header name or value that could end the line it stands in, and so add lines of its own.
bool breaksLine(QByteArrayView s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The line that starts at `from` in `bytes`, without its LF (and a CR before it); -1 in `next`
// when the line has not ended yet.
QByteArrayView lineAt(const QByteArray& bytes, qsizetype from, qsizetype* next) {
  const qsizetype lf = bytes.indexOf('\n', from);
  if (lf < 0) {
    *next = -1;
    return {};
  }
  *next = lf + 1;
  qsizetype end = lf;
  if (end > from && bytes[end - 1] == '\r') --end;
  return QByteArrayView(bytes.constData() + from, end - from);
}

}  // namespace

QByteArray HttpHead::header(const QByteArray& lowerName) const {
  for (const auto& [name, value] : headers)
    if (name == lowerName) return value;
  return {};
}

HttpExchange::HttpExchange(HttpRequest request, Handlers handlers, QObject* parent)
    : QObject(parent), request_(std::move(request)), handlers_(std::move(handlers)) {}

HttpExchange::~HttpExchange() {
  *alive_ = false;
  dropSocket();
}

void HttpExchange::start() {
  const QUrl& url = request_.url;
  const QString scheme = url.scheme().toLower();
  QString problem;
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    problem = QStringLiteral("地址无效（只接受 http 或 https 地址）");
  }
  for (const auto& [name, value] : request_.headers) {
    if (name.isEmpty() || breaksLine(name) || breaksLine(value))
      problem = QStringLiteral("请求头含有换行或空字符");
  }
  if (!problem.isEmpty()) {
    // Reported from the event loop, like every other outcome.
    QMetaObject::invokeMethod(
        this, [this, problem] { protocolError(problem); }, Qt::QueuedConnection);
    return;
  }
  // Connected from the event loop too, so that not even a failure the socket reports at once
  // reaches the owner inside this call.
  QMetaObject::invokeMethod(
      this, [this] { if (!ended_) connectTo(request_.url); }, Qt::QueuedConnection);
}

void HttpExchange::connectTo(const QUrl& url) {
  url_ = url;
  const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  const quint16 port = static_cast<quint16>(url.port(tls ? 443 : 80));
  if (tls) {
    auto* secure = new QSslSocket(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!request_.trustedCertificates.isEmpty())
      config.addCaCertificates(request_.trustedCertificates);
    secure->setSslConfiguration(config);
    connect(secure, &QSslSocket::encrypted, this, [this] { sendRequest(); });
    socket_ = secure;
  } else {
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, [this] { sendRequest(); });
  }
  // What the socket may read ahead of us. (For TLS this also bounds the encrypted side.)
  socket_->setReadBufferSize(kSlice);
  connect(socket_, &QTcpSocket::readyRead, this, [this] { schedule(); });
  connect(socket_, &QTcpSocket::disconnected, this, [this] {
    eof_ = true;
    schedule();
  });
  connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
    // The other end closing is the end of a body read to the close, or a body cut short: which
    // one, the bytes still buffered decide.
    if (e == QAbstractSocket::RemoteHostClosedError) {
      eof_ = true;
      schedule();
      return;
    }
    fail(HttpFailure::Kind::network, socket_->errorString());
  });
  if (tls) {
    static_cast<QSslSocket*>(socket_)->connectToHostEncrypted(url.host(), port);
  } else {
    socket_->connectToHost(url.host(), port);
  }
}

void HttpExchange::sendRequest() {
  if (stage_ != Stage::connecting || !socket_) return;
  stage_ = Stage::head;
  QByteArray target = url_.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url_.hasQuery()) target += '?' + url_.query(QUrl::FullyEncoded).toLatin1();
  QByteArray host = url_.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = '[' + host + ']';
  const bool tls = url_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  if (url_.port() >= 0 && url_.port() != (tls ? 443 : 80)) host += ':' + QByteArray::number(url_.port());

  const bool redirected = redirects_ > 0;
  const QByteArray method = redirected ? QByteArray("GET") : request_.method;
  QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  for (const auto& [name, value] : request_.headers) out += name + ": " + value + "\r\n";
  const bool withBody = !redirected && (!request_.body.isEmpty() || method == "POST");
  if (withBody) out += "Content-Length: " + QByteArray::number(request_.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (withBody) out += request_.body;
  socket_->write(out);

  const std::shared_ptr<bool> alive = alive_;
  if (handlers_.connected) handlers_.connected();
  if (!*alive) return;
  schedule();  // an answer may be waiting already
}

void HttpExchange::pause() { paused_ = true; }

void HttpExchange::resume() {
  paused_ = false;
  schedule();
}

void HttpExchange::abort() {
  if (ended_) return;
  ended_ = true;
  dropSocket();
}

void HttpExchange::schedule() {
  if (scheduled_ || ended_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
}

void HttpExchange::pump() {
  scheduled_ = false;
  if (ended_ || paused_ || !socket_ || stage_ == Stage::connecting) return;
  const std::shared_ptr<bool> alive = alive_;

  if (raw_.size() < kSlice && socket_->bytesAvailable() > 0) {
    const QByteArray more = socket_->read(kSlice - raw_.size());
    if (!more.isEmpty()) {
      received_ += more.size();
      raw_ += more;
      if (handlers_.activity) {
        handlers_.activity();
        if (!*alive || ended_) return;
      }
    }
  }

  bool waiting = false;  // what is buffered cannot be taken apart until more arrives
  if (stage_ == Stage::head) {
    if (!readHead()) return;
    waiting = stage_ == Stage::head;
  }
  if (stage_ == Stage::body) {
    QByteArray out;
    const qsizetype before = raw_.size();
    if (!decodeBody(out)) return;
    if (!out.isEmpty()) {
      largestSlice_ = std::max<qint64>(largestSlice_, out.size());
      if (handlers_.body) {
        handlers_.body(QByteArrayView(out));
        if (!*alive || ended_) return;
      }
    }
    if (stage_ == Stage::done) {
      complete();
      return;
    }
    waiting = out.isEmpty() && raw_.size() == before;
  }

  if (eof_ && socket_->bytesAvailable() == 0 && (waiting || raw_.isEmpty())) {
    if (stage_ == Stage::body && framing_ == Framing::close) {
      complete();
      return;
    }
    const QString why = socket_->error() == QAbstractSocket::RemoteHostClosedError
                            ? socket_->errorString()
                            : QStringLiteral("The remote host closed the connection");
    fail(stage_ == Stage::body ? HttpFailure::Kind::truncated : HttpFailure::Kind::network, why);
    return;
  }
  if (paused_) return;
  // More now: a full buffer of ours, or bytes the socket holds that we have room for.
  if ((!waiting && !raw_.isEmpty()) || (raw_.size() < kSlice && socket_->bytesAvailable() > 0))
    schedule();
}

bool HttpExchange::readHead() {
  for (;;) {
    // A stray empty line before a head (after an interim answer) is no head.
    while (raw_.startsWith("\r\n")) raw_.remove(0, 2);
    while (raw_.startsWith('\n')) raw_.remove(0, 1);
    QList<QByteArrayView> lines;
    qsizetype at = 0, next = 0;
    bool whole = false;
    while (true) {
      const QByteArrayView line = lineAt(raw_, at, &next);
      if (next < 0) break;
      at = next;
      if (line.isEmpty()) {
        whole = true;
        break;
      }
      if (lines.size() > kMaxHeaderFields) {
        protocolError(QStringLiteral("响应头的字段过多"));
        return false;
      }
      lines.append(line);
    }
    if (!whole) {
      if (raw_.size() >= kHeadLimit) {
        protocolError(QStringLiteral("响应头超过 %1 KB").arg(kHeadLimit / 1024));
        return false;
      }
      return true;  // waits for the rest
    }

    HttpHead head;
    const QByteArrayView status = lines.value(0);
    // "HTTP/1.1 200 OK": the version, one blank, three digits, and a reason that is never read.
    if (!status.startsWith("HTTP/1.") || status.size() < 12 || status[8] != ' ' ||
        !isDigits(status.sliced(9, 3)) || (status.size() > 12 && status[12] != ' ')) {
      protocolError(QStringLiteral("服务器的回答不是有效的 HTTP 响应"));
      return false;
    }
    head.status = status.sliced(9, 3).toByteArray().toInt();
    QList<QByteArray> lengths;
    QByteArray encodings;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArrayView line = lines[i];
      const qsizetype colon = line.indexOf(':');
      // A folded line (starting with a blank) or a name with blanks in it is refused, as the
      // standard asks of a client that cannot tell what the sender meant.
      if (colon <= 0 || line[0] == ' ' || line[0] == '\t' ||
          line.first(colon).contains(' ') || line.first(colon).contains('\t')) {
        protocolError(QStringLiteral("响应头格式无效"));
        return false;
      }
      const QByteArray name = line.first(colon).toByteArray().toLower();
      const QByteArray value = line.sliced(colon + 1).toByteArray().trimmed();
      if (name == "content-length") {
        for (const QByteArray& piece : value.split(',')) lengths.append(piece.trimmed());
      } else if (name == "transfer-encoding") {
        encodings += (encodings.isEmpty() ? "" : ",") + value;
      }
      head.headers.append({name, value});
    }
    raw_.remove(0, at);

    // An interim answer (100 Continue and the like) is followed by the real one.
    if (head.status >= 100 && head.status < 200) {
      if (head.status == 101) {
        protocolError(QStringLiteral("服务器要求切换协议"));
        return false;
      }
      continue;
    }

    qint64 length = -1;
    for (const QByteArray& l : lengths) {
      if (!isDigits(l) || l.size() > 18 || (length >= 0 && l.toLongLong() != length)) {
        protocolError(QStringLiteral("响应头中的 Content-Length 无效"));
        return false;
      }
      length = l.toLongLong();
    }
    if (request_.method == "HEAD" || head.status == 204 || head.status == 304) {
      framing_ = Framing::none;
    } else if (!encodings.isEmpty()) {
      // The length does not count when a transfer coding is named; only chunked ends by itself.
      const QList<QByteArray> codings = encodings.split(',');
      framing_ = codings.last().trimmed().toLower() == "chunked" ? Framing::chunked : Framing::close;
      length = -1;
    } else if (length >= 0) {
      framing_ = length == 0 ? Framing::none : Framing::length;
    } else {
      framing_ = Framing::close;
    }
    head.contentLength = length;
    left_ = length;

    if (request_.maxRedirects > 0 && (request_.method == "GET" || request_.method == "HEAD") &&
        isRedirect(head.status) && !head.header("location").isEmpty()) {
      redirect(head);
      return false;
    }

    stage_ = Stage::body;
    const std::shared_ptr<bool> alive = alive_;
    if (handlers_.head) {
      handlers_.head(head);
      if (!*alive || ended_) return false;
    }
    if (framing_ == Framing::none) {
      complete();
      return false;
    }
    return true;
  }
}

bool HttpExchange::redirect(const HttpHead& head) {
  if (++redirects_ > request_.maxRedirects) {
    protocolError(QStringLiteral("重定向次数过多（超过 %1 次）").arg(request_.maxRedirects));
    return false;
  }
  const QUrl next = url_.resolved(QUrl::fromEncoded(head.header("location")));
  const QString scheme = next.scheme().toLower();
  if (!next.isValid() || next.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    protocolError(QStringLiteral("重定向的地址无效"));
    return false;
  }
  if (url_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
      scheme == QLatin1String("http")) {
    protocolError(QStringLiteral("不安全的重定向：从 https 转到 http"));
    return false;
  }
  dropSocket();
  stage_ = Stage::connecting;
  framing_ = Framing::none;
  chunk_ = Chunk::size;
  left_ = 0;
  trailerBytes_ = 0;
  raw_.clear();
  eof_ = false;
  connectTo(next);
  return false;
}

bool HttpExchange::decodeBody(QByteArray& out) {
  const auto take = [&](qint64 n) {
    out.append(raw_.constData(), n);
    raw_.remove(0, n);
  };
  switch (framing_) {
    case Framing::none:
      stage_ = Stage::done;
      return true;
    case Framing::close:
      take(std::min<qint64>(raw_.size(), kSlice));
      return true;
    case Framing::length: {
      take(std::min<qint64>({left_, raw_.size(), kSlice}));
      left_ -= out.size();
      if (left_ == 0) stage_ = Stage::done;
      return true;
    }
    case Framing::chunked:
      break;
  }
  for (;;) {
    qsizetype next = 0;
    switch (chunk_) {
      case Chunk::size: {
        const QByteArrayView line = lineAt(raw_, 0, &next);
        if (next < 0) {
          if (raw_.size() > kChunkLineLimit) {
            protocolError(QStringLiteral("分块长度行过长"));
            return false;
          }
          return true;
        }
        QByteArrayView digits = line;
        if (const qsizetype semicolon = digits.indexOf(';'); semicolon >= 0)
          digits = digits.first(semicolon);
        digits = digits.trimmed();
        bool ok = !digits.isEmpty() && digits.size() <= 15;
        qint64 size = 0;
        for (const char c : digits) {
          const int v = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
          if (v < 0) ok = false;
          size = size * 16 + std::max(v, 0);
        }
        if (!ok) {
          protocolError(QStringLiteral("分块长度无效"));
          return false;
        }
        raw_.remove(0, next);
        left_ = size;
        chunk_ = size == 0 ? Chunk::trailer : Chunk::data;
        break;
      }
      case Chunk::data: {
        const qint64 n = std::min<qint64>({left_, raw_.size(), kSlice - out.size()});
        if (n <= 0) return true;
        take(n);
        left_ -= n;
        if (left_ == 0) chunk_ = Chunk::dataEnd;
        break;
      }
      case Chunk::dataEnd: {
        if (raw_.startsWith("\r\n")) {
          raw_.remove(0, 2);
        } else if (raw_.startsWith('\n')) {
          raw_.remove(0, 1);
        } else if (raw_.isEmpty() || raw_ == "\r") {
          return true;
        } else {
          protocolError(QStringLiteral("分块数据格式无效"));
          return false;
        }
        chunk_ = Chunk::size;
        break;
      }
      case Chunk::trailer: {
        const QByteArrayView line = lineAt(raw_, 0, &next);
        if (next < 0) {
          if (trailerBytes_ + raw_.size() > kHeadLimit) {
            protocolError(QStringLiteral("响应尾部字段超过 %1 KB").arg(kHeadLimit / 1024));
            return false;
          }
          return true;
        }
        const bool last = line.isEmpty();
        trailerBytes_ += next;
        raw_.remove(0, next);
        if (last) {
          stage_ = Stage::done;
          return true;
        }
        break;
      }
    }
    if (out.size() >= kSlice) return true;
  }
}

void HttpExchange::complete() {
  if (ended_) return;
  ended_ = true;
  dropSocket();
  if (handlers_.end) handlers_.end();
}

void HttpExchange::fail(HttpFailure::Kind kind, const QString& text) {
  if (ended_) return;
  ended_ = true;
  dropSocket();
  if (handlers_.failed) handlers_.failed(HttpFailure{kind, text});
}

void HttpExchange::dropSocket() {
  if (!socket_) return;
  QTcpSocket* socket = std::exchange(socket_, nullptr);
  socket->disconnect(this);
  socket->abort();  // closed at once, whatever state it is in
  socket->deleteLater();
}
