// The release feed and the package download: the record of a newer release, the version
// comparison, and UpdateService's feed check and throttled, cancellable download.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class Scheduler;

// The version this program is.
inline const QString kAppVersion = QStringLiteral("1.3.12");

// A newer release offered by the feed.
struct UpdateInfo {
  QString version;    // the tag trimmed, without one leading "v" or "V"
  QString notes;      // "" when the feed has none
  QString assetName;  // the package's file name
  QString url;        // the package's download address
  qint64 size = 0;    // the package's length as the feed states it; 0 when it states none
  // The address of the package's detached signature: the asset named after the package with
  // ".sig" added. "" when the release carries none, and then the package is never applied.
  QString signatureUrl;

  bool operator==(const UpdateInfo&) const = default;
};

// A failure as the user gets to read it: the program's own as its Chinese message, the network's
// and the file system's in their own words (after the step they broke, where one is named).
struct UpdateFailure {
  QString text;
  bool cancelled = false;  // the user stopped it ("已取消"): shown in neutral colours

  static UpdateFailure own(const QString& message);
  static UpdateFailure platform(const QString& text);
  static UpdateFailure cancel();
};

// True when the tag names a later version than this program's.
bool isNewerVersion(const QString& tag);
// A version text as numbers: trimmed, one leading "v"/"V" dropped, cut at the first "-" or "+",
// split at "."; a piece that is no decimal number counts 0.
QList<qint64> versionNumbers(const QString& text);

// The feed's answer read as the check reads it: the newer release with a zip package, or nothing.
// Throws AppError for text that is no UTF-8, no JSON, or holds a value of the wrong type.
std::optional<UpdateInfo> readReleaseFeed(const QByteArray& body);

// The built-in release feed: the build setting VELQUOR_RELEASE_FEED (scheme, host and port).
QUrl releaseFeedRoot();
// The address of the latest release under a feed root.
QUrl latestReleaseUrl(const QUrl& feedRoot);

class UpdateService {
 public:
  UpdateService() = delete;

  // The feed's connection limit, and how long the check and the download may go without a byte
  // once connected before they give up instead of hanging.
  static constexpr std::chrono::milliseconds kCheckConnectLimit{8000};
  static constexpr std::chrono::milliseconds kDownloadConnectLimit{15000};
  static constexpr std::chrono::milliseconds kStallLimit{30000};
  // A release record is small: the whole check, however its answer trickles, takes no longer.
  static constexpr std::chrono::milliseconds kCheckTotalLimit{60000};
  // A download that brings less than this in a minute is no download: it ends, whatever the
  // sender keeps trickling, before the stall limit would ever see a silence.
  static constexpr qint64 kMinBytesPerSecond = 2048;
  static constexpr std::chrono::milliseconds kRateWindow{60000};
  // Redirects the check and the download follow (never from https to http).
  static constexpr int kMaxRedirects = 10;
  // The download's average rate limit: 320 KiB per second.
  static constexpr qint64 kBytesPerSecond = 327680;
  // The most that is read of what the servers send: the feed's answer (a release record is a few
  // kilobytes) and a signature. A package may be no longer than the size its release states,
  // which is never above the ceiling.
  static constexpr qint64 kFeedLimit = 1024 * 1024;
  static constexpr qint64 kSignatureLimit = 4096;
  static constexpr qint64 kPackageCeiling = qint64(1) << 30;

  using CheckDone =
      std::function<void(std::optional<UpdateInfo> info, std::optional<UpdateFailure> failure)>;
  // Asks the feed for its latest release. `done` gets the newer release, or nothing when there is
  // none (404, not newer, no zip package); or the failure. Runs on the event loop; `done` is
  // called exactly once, later, never from inside this call.
  static void check(CheckDone done, Scheduler& scheduler, const QUrl& feedRoot = releaseFeedRoot());

  using Progress = std::function<void(double fraction, qint64 receivedBytes)>;
  using Cancelled = std::function<bool()>;
  using DownloadDone = std::function<void(std::optional<UpdateFailure> failure)>;
  // Fetches `url` (http or https only) into `destPath` at no more than kBytesPerSecond on average.
  // `onProgress` follows every chunk (fraction -1 when the response states no length);
  // `isCancelled` is asked once per chunk. `done` gets nothing once the whole body is written and
  // the file closed; a partly written file stays where it is. A body that states or reaches more
  // than `maxBytes` (below 0: no limit) fails at once, and no byte past the limit is written.
  static void download(const QString& url, const QString& destPath, Progress onProgress,
                       Cancelled isCancelled, DownloadDone done, Scheduler& scheduler,
                       qint64 maxBytes = -1);
};
