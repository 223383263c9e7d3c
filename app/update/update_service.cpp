// The release feed check and the throttled download, see update_service.h.
#include "update/update_service.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QStringDecoder>
#include <algorithm>
#include <deque>
#include <memory>

#include "net/http_exchange.h"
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

// An exchange with its own connection, closed with force on every path. Its time limits run on
// the scheduler: a connection that is not made in time, and once connected, a silence without a
// single byte, end it with a message instead of leaving the caller waiting for ever. Every byte
// passes through HttpExchange, a slice at a time, so no answer is held anywhere but here.
class Exchange : public QObject {
 public:
  explicit Exchange(Scheduler& scheduler) : scheduler_(scheduler) {}

 protected:
  void send(HttpRequest request, std::chrono::milliseconds connectLimit,
            const QString& connectMessage) {
    // Redirects are followed, never from https to http.
    request.maxRedirects = UpdateService::kMaxRedirects;
    HttpExchange::Handlers handlers;
    handlers.connected = [this] {
      watchSilence();
      onConnected();
    };
    handlers.activity = [this] {
      if (!paused_) watchSilence();
    };
    handlers.head = [this](const HttpHead& head) { onHead(head); };
    handlers.body = [this](QByteArrayView bytes) { onBody(bytes); };
    handlers.end = [this] { onEnd(); };
    handlers.failed = [this](const HttpFailure& failure) { onFailed(failure); };
    http_ = new HttpExchange(std::move(request), std::move(handlers), this);
    watch(connectLimit, connectMessage);
    http_->start();
  }

  virtual void onConnected() {}
  virtual void onHead(const HttpHead& head) = 0;
  virtual void onBody(QByteArrayView bytes) = 0;
  virtual void onEnd() = 0;
  virtual void onFailed(const HttpFailure& failure) = 0;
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
    if (http_) http_->abort();
    deleteLater();
  }

  Scheduler& scheduler_;
  HttpExchange* http_ = nullptr;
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
    HttpRequest request;
    request.url = latestReleaseUrl(feedRoot);
    request.headers = {{"accept-encoding", "identity"}, {"user-agent", "Velquor"}};
    send(std::move(request), UpdateService::kCheckConnectLimit,
         QStringLiteral("连接更新服务器超时（%1 秒），请检查网络后重试")
             .arg(UpdateService::kCheckConnectLimit.count() / 1000));
    // A release record is a few kilobytes: however slowly it trickles in, the check, which
    // keeps the update button waiting, has a time of its own.
    total_ = scheduler_.after(UpdateService::kCheckTotalLimit, [this] {
      fail(UpdateFailure::own(QStringLiteral("检查更新超时（%1 秒内未能收完更新信息），请检查网络后重试")
                                  .arg(UpdateService::kCheckTotalLimit.count() / 1000)));
    });
  }

 private:
  void watchSilence() override {
    watch(UpdateService::kStallLimit,
          QStringLiteral("检查更新超时（%1 秒无响应），请检查网络后重试")
              .arg(UpdateService::kStallLimit.count() / 1000));
  }

  void onHead(const HttpHead& head) override {
    status_ = head.status;
    // A repository without a release: no update, and the body is not read.
    if (status_ == 404) {
      finish(std::nullopt, std::nullopt);
      return;
    }
    if (head.contentLength > UpdateService::kFeedLimit) tooLarge();
  }

  // The answer is held in memory until it is whole, so it may not grow without end: the check
  // runs by itself after every start.
  void onBody(QByteArrayView bytes) override {
    body_.append(bytes.first(std::min<qint64>(bytes.size(), UpdateService::kFeedLimit + 1 - body_.size())));
    if (body_.size() > UpdateService::kFeedLimit) tooLarge();
  }

  void tooLarge() {
    // An answer that is no release record is refused for its status, whatever its body holds.
    if (status_ != 200) {
      finish(std::nullopt, UpdateFailure::own(QStringLiteral("服务器返回 ") + QString::number(status_)));
      return;
    }
    finish(std::nullopt, UpdateFailure::own(QStringLiteral("更新信息有误：内容超过 %1 KB，已停止接收")
                                                .arg(UpdateService::kFeedLimit / 1024)));
  }

  // A transfer that broke off is the network's failure, not a bad answer: what arrived of the
  // body is never read as the feed.
  void onFailed(const HttpFailure& failure) override {
    finish(std::nullopt, UpdateFailure::platform(failure.text));
  }

  void onEnd() override {
    const QByteArray body = body_;
    try {
      QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      const QString text = decoder(body);
      if (decoder.hasError()) throw AppError(QStringLiteral("更新信息不是有效的 UTF-8 文本"));
      if (status_ != 200) throw AppError(QStringLiteral("服务器返回 ") + QString::number(status_));
      finish(readReleaseFeed(body), std::nullopt);
    } catch (const AppError& e) {
      finish(std::nullopt, UpdateFailure::own(e.message()));
    }
  }

  void fail(const UpdateFailure& failure) override { finish(std::nullopt, failure); }

  void finish(std::optional<UpdateInfo> info, std::optional<UpdateFailure> failure) {
    if (ended_) return;
    total_.reset();
    shutDown();
    const UpdateService::CheckDone done = std::move(done_);
    if (done) done(std::move(info), std::move(failure));
  }

  UpdateService::CheckDone done_;
  std::unique_ptr<TimerHandle> total_;
  int status_ = 0;
  QByteArray body_;
};

// Bytes are read as they come, a chunk being a slice of what has arrived; after each one the
// transfer waits until its average since the start is back at the limit. While it waits nothing
// is read, the connection's buffers fill and the sender is held back too.
class DownloadExchange : public Exchange {
 public:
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
    HttpRequest request;
    request.url = address;
    // The bytes on disk are the bytes the release's signature and size speak of.
    request.headers = {{"accept-encoding", "identity"}, {"user-agent", "Velquor"}};
    send(std::move(request), UpdateService::kDownloadConnectLimit,
         QStringLiteral("连接下载服务器超时（%1 秒），请检查网络后重试")
             .arg(UpdateService::kDownloadConnectLimit.count() / 1000));
  }

 private:
  void watchSilence() override {
    watch(UpdateService::kStallLimit, QStringLiteral("下载超时（%1 秒无数据），请检查网络后重试")
                                          .arg(UpdateService::kStallLimit.count() / 1000));
  }

  // From the moment the connection stands, every second notes how much has arrived; a minute
  // that brought less than the minimum rate ends the transfer, however it trickles.
  void onConnected() override {
    samples_ = {0};
    sampler_ = scheduler_.every(std::chrono::seconds(1), [this] {
      samples_.push_back(http_ ? http_->received() : samples_.back());
      const qsizetype window = UpdateService::kRateWindow.count() / 1000;
      if (samples_.size() > window + 1) samples_.pop_front();
      if (samples_.size() == window + 1 &&
          samples_.back() - samples_.front() < UpdateService::kMinBytesPerSecond * window) {
        fail(UpdateFailure::own(
            QStringLiteral("下载速度过慢（%1 秒内平均不到 %2 KB/s），已停止下载，请检查网络后重试")
                .arg(window)
                .arg(UpdateService::kMinBytesPerSecond / 1024)));
      }
    });
  }

  void onHead(const HttpHead& head) override {
    if (head.status != 200) {
      fail(UpdateFailure::own(QStringLiteral("下载失败：服务器返回 ") + QString::number(head.status)));
      return;
    }
    expected_ = head.contentLength;
    if (maxBytes_ >= 0 && expected_ > maxBytes_) {
      tooLarge();
      return;
    }
    try {
      fileio::makeFolder(fileio::folderOf(destPath_));
    } catch (const AppError& e) {
      fail(UpdateFailure::own(e.message()));
      return;
    }
    file_ = std::make_unique<QFile>(destPath_);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      const QString why = file_->errorString();
      file_.reset();
      fail(UpdateFailure::own(QStringLiteral("无法写入文件 %1：%2").arg(destPath_, why)));
      return;
    }
    started_ = scheduler_.now();
  }

  void onBody(QByteArrayView chunk) override {
    if (!file_) return;
    if (isCancelled_ && isCancelled_()) {
      fail(UpdateFailure::cancel());
      return;
    }
    if (maxBytes_ >= 0 && received_ + chunk.size() > maxBytes_) {
      tooLarge();
      return;
    }
    if (file_->write(chunk.data(), chunk.size()) != chunk.size()) {
      fail(UpdateFailure::own(
          QStringLiteral("无法写入文件 %1：%2").arg(destPath_, file_->errorString())));
      return;
    }
    received_ += chunk.size();
    const qint64 target = received_ * 1000 / UpdateService::kBytesPerSecond;
    const qint64 wait = target - started_.msecsTo(scheduler_.now());
    if (wait > 0) {
      paused_ = true;
      http_->pause();
      unwatch();  // our own pause is no silence of the sender's
      pause_ = scheduler_.after(std::chrono::milliseconds(wait), [this] {
        paused_ = false;
        report();
        if (ended_) return;
        if (finished_) {
          complete();
          return;
        }
        watchSilence();
        http_->resume();
      });
      return;
    }
    report();
  }

  void onEnd() override {
    finished_ = true;
    if (!file_) {
      fail(UpdateFailure::own(QStringLiteral("下载失败：服务器没有发送更新包")));
      return;
    }
    if (!paused_) complete();  // else once the pause is over
  }

  void onFailed(const HttpFailure& failure) override {
    // A body that ends short of its stated length is a transfer broken off; the network layer's
    // reason ("remote host closed the connection") says nothing of what was going on.
    if (failure.kind == HttpFailure::Kind::truncated && expected_ > 0) {
      fail(UpdateFailure::own(QStringLiteral("下载失败：连接中断（收到 %1 / %2 字节），请重试")
                                  .arg(received_)
                                  .arg(expected_)));
      return;
    }
    fail(UpdateFailure::platform(QStringLiteral("下载失败：") + failure.text));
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
    sampler_.reset();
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
  std::unique_ptr<TimerHandle> sampler_;
  std::deque<qint64> samples_;  // bytes arrived by each of the last seconds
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
