// The release feed check and the throttled download, see update_service.h.
#include "update/update_service.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <algorithm>
#include <memory>

#include "persistence/file_io.h"
#include "state/scheduler.h"
#include "util/app_error.h"
#include "util/json_io.h"

#ifndef VELQUOR_RELEASE_FEED
#define VELQUOR_RELEASE_FEED "http://release.velquor.internal:30000"
#endif

UpdateFailure UpdateFailure::own(const QString& message) { return {message, false}; }

UpdateFailure UpdateFailure::platform(const QString& text) { return {text, false}; }

UpdateFailure UpdateFailure::cancel() { return {QStringLiteral("已取消"), true}; }

// --- Versions -------------------------------------------------------------------------------

QList<qint64> versionNumbers(const QString& text) {
  QString t = text.trimmed();
  if (t.startsWith(QLatin1Char('v')) || t.startsWith(QLatin1Char('V'))) t.remove(0, 1);
  const qsizetype cut = [&] {
    const qsizetype minus = t.indexOf(QLatin1Char('-')), plus = t.indexOf(QLatin1Char('+'));
    if (minus < 0) return plus;
    if (plus < 0) return minus;
    return std::min(minus, plus);
  }();
  if (cut >= 0) t.truncate(cut);
  QList<qint64> numbers;
  for (const QString& piece : t.split(QLatin1Char('.'))) {
    // Decimal digits only: "x", " 3" and "+3" are no numbers and count 0.
    bool digits = !piece.isEmpty();
    for (const QChar c : piece) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool ok = false;
    const qint64 n = digits ? piece.toLongLong(&ok) : 0;
    numbers.append(ok ? n : 0);
  }
  return numbers;
}

bool isNewerVersion(const QString& tag) {
  const QList<qint64> a = versionNumbers(tag), b = versionNumbers(kAppVersion);
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    const qint64 x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

// --- The feed -------------------------------------------------------------------------------

namespace {

QString strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) throw AppError(QStringLiteral("不是有效的 UTF-8 文本"));
  return text;
}

QString versionOf(const QString& tag) {
  QString v = tag.trimmed();
  if (v.startsWith(QLatin1Char('v')) || v.startsWith(QLatin1Char('V'))) v.remove(0, 1);
  return v;
}

}  // namespace

std::optional<UpdateInfo> readReleaseFeed(const QByteArray& body) {
  try {
    const QString text = strictUtf8(body);
    const Json feed = json::parse(text);
    if (!feed.is_object()) throw AppError(QStringLiteral("内容应为一个对象"));
    const QString tag = json::string(feed, "tag_name", QString());
    if (!isNewerVersion(tag)) return std::nullopt;
    const QString notes = json::string(feed, "body", QString());

    struct Asset {
      QString name, url;
      qint64 size;
    };
    QList<Asset> assets;
    if (const Json* list = json::array(feed, "assets")) {
      for (const Json& element : *list) {
        const Json& a = json::elementObject(element, "assets");
        assets.append({json::string(a, "name", QString(), "assets"),
                       json::string(a, "browser_download_url", QString(), "assets"),
                       json::integer(a, "size", 0, "assets")});
      }
    }
    const auto package = std::find_if(assets.begin(), assets.end(), [](const Asset& a) {
      return !a.name.isEmpty() && a.name.toLower().endsWith(QStringLiteral(".zip"));
    });
    if (package == assets.end() || package->url.isEmpty()) return std::nullopt;
    // The signature travels as an asset of its own beside the package.
    QString signatureUrl;
    for (const Asset& a : assets) {
      if (a.name == package->name + QStringLiteral(".sig") && !a.url.isEmpty()) {
        signatureUrl = a.url;
        break;
      }
    }
    return UpdateInfo{versionOf(tag), notes,         package->name,
                      package->url,   package->size, signatureUrl};
  } catch (const AppError& e) {
    throw AppError(QStringLiteral("更新信息有误：") + e.message());
  }
}

QUrl releaseFeedRoot() { return QUrl(QStringLiteral(VELQUOR_RELEASE_FEED)); }

QUrl latestReleaseUrl(const QUrl& feedRoot) {
  QUrl url = feedRoot;
  url.setPath(QStringLiteral("/api/v1/repos/admin/Velquor/releases/latest"));
  return url;
}

// --- One HTTP exchange ----------------------------------------------------------------------

namespace {

int httpStatus(const QNetworkReply* reply) {
  const QVariant v = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  return v.isValid() ? v.toInt() : 0;
}

// An exchange with its own HTTP client, closed with force on every path. Its time limits run on
// the scheduler: a connection that is not made in time, and once connected, a silence without a
// single byte, end it with a message instead of leaving the caller waiting for ever.
class Exchange : public QObject {
 public:
  explicit Exchange(Scheduler& scheduler)
      : scheduler_(scheduler), manager_(new QNetworkAccessManager(this)) {}

 protected:
  void send(QNetworkRequest request, std::chrono::milliseconds connectLimit,
            const QString& connectMessage) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = manager_->get(request);
    watch(connectLimit, connectMessage);
    connect(reply_, &QNetworkReply::requestSent, this, [this] { watchSilence(); });
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
      if (!paused_) watchSilence();
      onHeaders();
    });
    connect(reply_, &QNetworkReply::readyRead, this, [this] { onReadable(); });
    connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
  }

  virtual void onHeaders() {}
  virtual void onReadable() {}
  virtual void onFinished() = 0;
  // Reports the failure to the caller and ends the exchange.
  virtual void fail(const UpdateFailure& failure) = 0;

  void watch(std::chrono::milliseconds limit, const QString& message) {
    watchdog_ = scheduler_.after(limit, [this, message] { fail(UpdateFailure::own(message)); });
  }
  virtual void watchSilence() = 0;
  void unwatch() { watchdog_.reset(); }

  // Stops everything and schedules the object's deletion. Safe to call more than once.
  void shutDown() {
    ended_ = true;
    unwatch();
    pause_.reset();
    if (reply_) {
      disconnect(reply_, nullptr, this, nullptr);
      // Deleting a reply closes its connection at once. Aborting it instead would make the network
      // layer report a second failure for an answer whose failure is on its way already.
      reply_->deleteLater();
      reply_ = nullptr;
    }
    manager_->clearConnectionCache();
    deleteLater();
  }

  Scheduler& scheduler_;
  QNetworkAccessManager* manager_;
  QNetworkReply* reply_ = nullptr;
  std::unique_ptr<TimerHandle> watchdog_;
  std::unique_ptr<TimerHandle> pause_;
  bool paused_ = false;
  bool ended_ = false;
};

class CheckExchange : public Exchange {
 public:
  CheckExchange(Scheduler& scheduler, UpdateService::CheckDone done)
      : Exchange(scheduler), done_(std::move(done)) {}

  void start(const QUrl& feedRoot) {
    send(QNetworkRequest(latestReleaseUrl(feedRoot)), UpdateService::kCheckConnectLimit,
         QStringLiteral("连接更新服务器超时（%1 秒），请检查网络后重试")
             .arg(UpdateService::kCheckConnectLimit.count() / 1000));
  }

 private:
  void watchSilence() override {
    watch(UpdateService::kStallLimit,
          QStringLiteral("检查更新超时（%1 秒无响应），请检查网络后重试")
              .arg(UpdateService::kStallLimit.count() / 1000));
  }

  void onHeaders() override {
    // A repository without a release: no update, and the body is not read.
    if (httpStatus(reply_) == 404) {
      finish(std::nullopt, std::nullopt);
      return;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > UpdateService::kFeedLimit) tooLarge();
  }

  // The answer is held in memory until it is whole, so it may not grow without end: the check
  // runs by itself after every start.
  void onReadable() override {
    if (ended_ || httpStatus(reply_) == 404) return;
    body_ += reply_->read(UpdateService::kFeedLimit + 1 - body_.size());
    if (body_.size() > UpdateService::kFeedLimit) tooLarge();
  }

  void tooLarge() {
    finish(std::nullopt, UpdateFailure::own(QStringLiteral("更新信息有误：内容超过 %1 KB，已停止接收")
                                                .arg(UpdateService::kFeedLimit / 1024)));
  }

  void onFinished() override {
    const int status = httpStatus(reply_);
    if (status == 0) {
      finish(std::nullopt, UpdateFailure::platform(reply_->errorString()));
      return;
    }
    if (status == 404) {
      finish(std::nullopt, std::nullopt);
      return;
    }
    // A transfer that broke off is the network's failure, not a bad answer: what arrived of the
    // body is never read as the feed. (Errors past the network's own range stand for the HTTP
    // status, which is reported below.)
    if (reply_->error() != QNetworkReply::NoError &&
        reply_->error() < QNetworkReply::ProxyConnectionRefusedError) {
      finish(std::nullopt, UpdateFailure::platform(reply_->errorString()));
      return;
    }
    onReadable();
    if (ended_) return;
    const QByteArray body = body_;
    try {
      QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      const QString text = decoder(body);
      if (decoder.hasError()) throw AppError(QStringLiteral("更新信息不是有效的 UTF-8 文本"));
      if (status != 200) throw AppError(QStringLiteral("服务器返回 ") + QString::number(status));
      finish(readReleaseFeed(body), std::nullopt);
    } catch (const AppError& e) {
      finish(std::nullopt, UpdateFailure::own(e.message()));
    }
  }

  void fail(const UpdateFailure& failure) override { finish(std::nullopt, failure); }

  void finish(std::optional<UpdateInfo> info, std::optional<UpdateFailure> failure) {
    if (ended_) return;
    shutDown();
    const UpdateService::CheckDone done = std::move(done_);
    if (done) done(std::move(info), std::move(failure));
  }

  UpdateService::CheckDone done_;
  QByteArray body_;
};

// Bytes are read as they come, a chunk being whatever has arrived; after each one the transfer
// waits until its average since the start is back at the limit. While it waits, the reply's read
// buffer fills and the network layer stops reading, so the sender is held back too.
class DownloadExchange : public Exchange {
 public:
  static constexpr qint64 kReadBuffer = 64 * 1024;

  DownloadExchange(Scheduler& scheduler, QString destPath, UpdateService::Progress onProgress,
                   UpdateService::Cancelled isCancelled, UpdateService::DownloadDone done,
                   qint64 maxBytes)
      : Exchange(scheduler),
        maxBytes_(maxBytes),
        destPath_(std::move(destPath)),
        onProgress_(std::move(onProgress)),
        isCancelled_(std::move(isCancelled)),
        done_(std::move(done)) {}

  void start(const QString& url) {
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
      // Reported from the event loop, like every other outcome.
      QMetaObject::invokeMethod(
          this,
          [this, url] {
            fail(UpdateFailure::own(QStringLiteral("下载地址无效（只接受 http 或 https 地址）：") +
                                    url));
          },
          Qt::QueuedConnection);
      return;
    }
    QNetworkRequest request(address);
    // The bytes on disk are the bytes the release's signature and size speak of.
    request.setRawHeader("Accept-Encoding", "identity");
    send(request, UpdateService::kDownloadConnectLimit,
         QStringLiteral("连接下载服务器超时（%1 秒），请检查网络后重试")
             .arg(UpdateService::kDownloadConnectLimit.count() / 1000));
    reply_->setReadBufferSize(kReadBuffer);
  }

 private:
  void watchSilence() override {
    watch(UpdateService::kStallLimit, QStringLiteral("下载超时（%1 秒无数据），请检查网络后重试")
                                          .arg(UpdateService::kStallLimit.count() / 1000));
  }

  // True once the answer is known to be the package itself.
  bool accepted() {
    if (file_) return true;
    const int status = httpStatus(reply_);
    if (status == 0 || (status >= 300 && status < 400)) return false;  // not yet, or redirected
    if (status != 200) {
      fail(UpdateFailure::own(QStringLiteral("下载失败：服务器返回 ") + QString::number(status)));
      return false;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    expected_ = length.isValid() ? length.toLongLong() : -1;
    if (maxBytes_ >= 0 && expected_ > maxBytes_) {
      tooLarge();
      return false;
    }
    try {
      fileio::makeFolder(fileio::folderOf(destPath_));
    } catch (const AppError& e) {
      fail(UpdateFailure::own(e.message()));
      return false;
    }
    file_ = std::make_unique<QFile>(destPath_);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      const QString why = file_->errorString();
      file_.reset();
      fail(UpdateFailure::own(QStringLiteral("无法写入文件 %1：%2").arg(destPath_, why)));
      return false;
    }
    started_ = scheduler_.now();
    return true;
  }

  void onHeaders() override {
    if (!ended_) accepted();
  }

  void onReadable() override { pump(); }

  void onFinished() override {
    finished_ = true;
    if (httpStatus(reply_) == 0 || reply_->error() != QNetworkReply::NoError) {
      if (!accepted() && ended_) return;  // already reported: a status other than 200
      // The network layer's reason ("Connection closed") says nothing of what was going on.
      fail(UpdateFailure::platform(QStringLiteral("下载失败：") + reply_->errorString()));
      return;
    }
    pump();
  }

  void pump() {
    while (!ended_ && !paused_) {
      if (!accepted()) return;
      if (reply_->bytesAvailable() <= 0) {
        if (finished_) complete();
        return;
      }
      const QByteArray chunk = reply_->readAll();
      if (isCancelled_ && isCancelled_()) {
        fail(UpdateFailure::cancel());
        return;
      }
      if (maxBytes_ >= 0 && received_ + chunk.size() > maxBytes_) {
        tooLarge();
        return;
      }
      if (file_->write(chunk) != chunk.size()) {
        fail(UpdateFailure::own(
            QStringLiteral("无法写入文件 %1：%2").arg(destPath_, file_->errorString())));
        return;
      }
      received_ += chunk.size();
      const qint64 target = received_ * 1000 / UpdateService::kBytesPerSecond;
      const qint64 wait = target - started_.msecsTo(scheduler_.now());
      if (wait > 0) {
        paused_ = true;
        unwatch();  // our own pause is no silence of the sender's
        pause_ = scheduler_.after(std::chrono::milliseconds(wait), [this] {
          paused_ = false;
          report();
          if (ended_) return;
          if (!finished_) watchSilence();
          pump();
        });
        return;
      }
      report();
      if (!finished_ && !ended_) watchSilence();
    }
  }

  void tooLarge() {
    fail(UpdateFailure::own(
        QStringLiteral("下载失败：服务器发送的数据超过 %1 字节（发布信息所述的大小），已停止下载")
            .arg(maxBytes_)));
  }

  void report() {
    if (onProgress_)
      onProgress_(expected_ <= 0 ? -1.0 : double(received_) / double(expected_), received_);
  }

  void complete() {
    file_->flush();
    const bool written = file_->error() == QFileDevice::NoError;
    const QString why = file_->errorString();
    file_->close();
    if (!written) {
      fail(UpdateFailure::own(QStringLiteral("无法写入文件 %1：%2").arg(destPath_, why)));
      return;
    }
    // A body that ends short of its stated length is a transfer broken off, said as the network
    // layer's break is said: the network layer itself sometimes ends such a reply as complete
    // (when it sees the data and the close together).
    if (expected_ > 0 && received_ != expected_) {
      fail(UpdateFailure::own(QStringLiteral("下载失败：连接中断（收到 %1 / %2 字节），请重试")
                                  .arg(received_)
                                  .arg(expected_)));
      return;
    }
    finish(std::nullopt);
  }

  void fail(const UpdateFailure& failure) override {
    if (file_ && file_->isOpen()) file_->close();  // a failure here changes nothing
    finish(failure);
  }

  void finish(std::optional<UpdateFailure> failure) {
    if (ended_) return;
    shutDown();
    const UpdateService::DownloadDone done = std::move(done_);
    if (done) done(std::move(failure));
  }

  qint64 maxBytes_;
  QString destPath_;
  UpdateService::Progress onProgress_;
  UpdateService::Cancelled isCancelled_;
  UpdateService::DownloadDone done_;
  std::unique_ptr<QFile> file_;
  QDateTime started_;
  qint64 expected_ = -1;
  qint64 received_ = 0;
  bool finished_ = false;
};

}  // namespace

void UpdateService::check(CheckDone done, Scheduler& scheduler, const QUrl& feedRoot) {
  auto* exchange = new CheckExchange(scheduler, std::move(done));
  exchange->start(feedRoot);
}

void UpdateService::download(const QString& url, const QString& destPath, Progress onProgress,
                             Cancelled isCancelled, DownloadDone done, Scheduler& scheduler,
                             qint64 maxBytes) {
  auto* exchange = new DownloadExchange(scheduler, destPath, std::move(onProgress),
                                        std::move(isCancelled), std::move(done), maxBytes);
  exchange->start(url);
}
